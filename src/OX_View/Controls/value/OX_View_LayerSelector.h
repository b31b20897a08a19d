#pragma once
// OX_View_LayerSelector ("LayerSelector"): a strip of cells, one per layer,
// that shows and switches the layer of up to eight client panes at once
// (position 0 is the reference pane). Bound to an integer parameter it keeps
// value = first value + layer index; a layer-range parameter (minimum and
// default -1) holds the index, -1 meaning "not chosen yet". Without a pane
// it is a row of value buttons labelled with the parameter's value texts.
// Its default view (group = the selector's name, key "default") is stored in
// the editor's preference file.
//
// Threads: GUI thread.
#include <array>
#include <vector>

#include "OX_View/OX_ViewControl.h"

class OX_View_LayerSelector : public OX_ViewControl {
public:
    static constexpr int32_t kMaxClientPanes = 8;
    // Value names of longer integer ranges are not listed.
    static constexpr int32_t kMaxValueNames = 1024;

    OX_View_LayerSelector(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return "LayerSelector"; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2*) override {}
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void timer() override {}
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool begin) override;

    virtual bool selectLayerByName(const char* layerName);
    virtual void attachPane(OX_ViewControl* control, int32_t position);
    virtual bool isThroughMidiLearn() { return throughMidiLearn != 0; }

    OX_ViewControl* getClientPane(int32_t position) const {
        return position >= 0 && position < kMaxClientPanes ? clientPanes[position] : nullptr;
    }
    const std::vector<std::array<char, 32>>& getValueNames() const { return valueNames; }
    bool isLayerRange() const { return layerRange; }
    float getSelectorValue() const { return value; }

private:
    bool boundToParameter();
    bool boundToRealParameter() { return boundToParameter() && !layerRange; }
    void storeDefaultView();
    void restoreDefaultView();
    // Switches every client pane to `index` and, when bound, sends the value.
    void selectEverywhere(int32_t index);

    float firstValue = 0.0f;
    float lastValue = 16.0f;
    float defaultValue = 0.0f;
    float value = 0.0f;
    bool layerRange = false;
    bool skipSelected = false;
    bool vertical = false;
    bool scrolling = false;
    std::vector<std::array<char, 32>> valueNames;
    OX_ViewControl* clientPanes[kMaxClientPanes] = {};
    uint8_t throughMidiLearn = 0;
    uint8_t alwaysSyncToPrefs = 0;
};

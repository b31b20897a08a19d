#pragma once
// OX_View_Slider ("Slider"): a linear fader, vertical or horizontal, editing
// one parameter (port 0). Plain drags are relative on vertical sliders and
// on a horizontal slider's handle, absolute elsewhere; Shift drags fine;
// list parameters step per click in the "Iterative Mode" preference; snap
// points come from a data block (port 2, used with Command on horizontal
// sliders); a meter (port 1) can be drawn as the bar or taken as the value;
// "wantRTZ" springs back to the default on release. The value also picks
// the layer of up to eight attached panes. As a modulation client it shows
// the depth of an attached matrix destination as a line from the handle.
//
// Values: the slider keeps its value in display units (the engine value
// mapped through the parameter's curve); engine values are converted on
// arrival, and every value sent goes through ParameterValueSet, which maps
// it back.
//
// Threads: [main thread] only.
#include <array>
#include <cstdint>
#include <vector>

#include "OX_View/Controls/value/OX_View_LayerSelectionExtension.h"
#include "OX_View/Controls/value/OX_View_ModClient.h"

class OX_View_Slider : public OX_View_ModClient {
public:
    static const char kTypeName[];
    enum : int32_t { kMsgCollectLinkTargets = 191 };
    enum IterativeMode : int32_t { kIterativeOff = 0, kIterativeButtons = 1, kIterativeAll = 2 };
    static constexpr int32_t kMaxSnapPoints = 16;
    // The snap block: 16 entries of 24 bytes (a float position in 0..1, a
    // name of at most 19 characters), then a 64-bit count.
    static constexpr size_t kSnapEntryBytes = 24;
    static constexpr size_t kSnapBlockBytes = kMaxSnapPoints * kSnapEntryBytes + 8;
    struct SnapPoint {
        float position = 0;
        char name[20] = {};
    };

    OX_View_Slider(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void ParameterValueSet(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool wantsMouseMoved() override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void copyStyleTo(OX_ViewControl* other) override;
    void writeControl(FILE* file) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool isMidiLearnable() override { return true; }
    // The value range, default and step an inspecting control gives the
    // slider for what it edits (values are clamped to the range).
    void setValueRange(float min, float max, float defaultTo, float step) {
        minValue = min;
        maxValue = max;
        defaultValue = defaultTo;
        valueStep = step;
    }
    float getRangeMin() const { return minValue; }
    float getRangeMax() const { return maxValue; }
    float getRangeDefault() const { return defaultValue; }
    float getValueStep() const { return valueStep; }
    void notifyPreferenceChanged(const char* name, const char* value) override;
    bool listensToPreference(const char* name) override;
    bool performEditMenu(const vec2* point, bool topLevel) override;
    void addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) override;
    void drawModulationRing(OX_Context* context, int32_t half, OX_Colour* outer, OX_Colour* inner,
                            float amount) override;

    // The value at a pointer position on the track.
    float pointToValue(const vec2& point);
    // Where the value stands on the track, 0..1, upside-down applied.
    float getNormalizedPosition();
    // Value change per pixel of a relative drag.
    float getDragScale();
    void updateHandleRect();
    bool isPointInHandle(const vec2& point);
    // The value snapped to the nearest snap point or range end.
    float snapValue(float v) const;
    // Reads the snap points from port 2's block.
    void loadSnapPoints();

    using OX_View_ModClient::getValue;
    float getValue() const { return value; }
    bool isVertical() const { return vertical; }
    const OX_Rect& getHandleRect() const { return handleRect; }
    int32_t getSnapCount() const { return snapCount; }
    const SnapPoint& getSnapPoint(int32_t i) const { return snapPoints[static_cast<size_t>(i)]; }
    LayerSelectionExtension& getLayerSelection() { return layerSelection; }

private:
    bool iterativeClick() const;
    void fillStatus();
    // The track: the bounds less the insets.
    OX_Rect track() const;
    float handleAlong() const;

    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    float valueStep = 0.0f;
    float value = 0.0f;
    float feedbackValue = 0.0f;
    float gestureValue = 0.0f;
    float gestureStartX = 0.0f;
    float gestureStartY = 0.0f;
    uint8_t feedbackIsValue = 0;
    uint8_t wantRTZ = 0;
    bool vertical = true;
    bool upsideDown = false;
    bool fineDrag = false;
    uint8_t enableRelative = 1;
    bool relativeDrag = false;
    bool discrete = false;
    bool absoluteClick = false;
    int32_t iterativeMode = kIterativeOff;
    float handleLength = 0.0f;
    OX_Rect handleRect{};
    float leftInset = 0.0f;
    float topInset = 0.0f;
    float rightInset = 0.0f;
    float bottomInset = 0.0f;
    std::vector<std::array<char, 32>> valueNames;
    LayerSelectionExtension layerSelection;
    std::array<SnapPoint, kMaxSnapPoints> snapPoints{};
    int32_t snapCount = 0;
    bool snapping = false;
};

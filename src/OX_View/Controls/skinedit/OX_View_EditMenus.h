#pragma once
// OX_View_EditMenus ("EditMenus"): the one-line value field of the skin
// editor's panels. Other components bind a field at run time to one value
// of another object: an integer, a colour, graphic or parameter slot of a
// control, a text buffer, one component of a colour, an item (layer) of a
// container, or a property of a control. The field shows the value as text
// or, for a colour component, as a colour bar; click, drag, wheel,
// double-click and pop-up menus change it; the field writes it back and
// tells its client (message 110). It also takes colours dragged out of a
// palette while it shows a colour slot.
//
// The field never owns what it is bound to: the client keeps the bound
// objects alive while the binding lasts and rebinds the field before they
// go. A bound control that is deleted unbinds the field (message 39).
//
// Threads: [main thread] only.
#include <cstdint>
#include <string>
#include <vector>

#include "OX_View/Controls/skinedit/OX_View_Palette.h"
#include "OX_View/OX_EditValueField.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_PropertyPanelRow.h"
#include "OX_View/OX_ViewControl.h"

class OX_View_EditMenus : public OX_ViewControl,
                          public iInternalPaletteDrag,
                          public OX_InspectorRow,
                          public OX_EditValueField {
public:
    static const char kTypeName[];
    enum Mode : int32_t {
        k_EditmenuMode_Int = 0,
        k_EditmenuMode_Colour = 1,
        k_EditmenuMode_Graphic = 2,
        k_EditmenuMode_Parameter = 3,
        k_EditmenuMode_Text = 4,
        k_EditmenuMode_ColourComponent = 6,
        k_EditmenuMode_Item = 7,
        k_EditmenuMode_Property = 8,
    };
    enum : int32_t { kMsgValueChanged = 110 };
    enum : int32_t { kCommandSlot = 4, kCommandSpecific = 5, kCommandParameter = 6, kCommandModule = 7, kCommandName = 27 };

    OX_View_EditMenus(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_EditMenus() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    // ---- Binding ----------------------------------------------------------------
    void setIntTarget(OX_ViewControl* client, const char* label, int32_t* value, const OX_String32* valueNames,
                      int32_t minimum, int32_t maximum);
    void setColourTarget(OX_ViewControl* control, int32_t colourIndex);
    void setGraphicTarget(OX_ViewControl* control, int32_t graphicIndex);
    void setParameterTarget(OX_ViewControl* control, int32_t portIndex);
    // The entry never writes more than `maximumLength` bytes (zero included).
    void setTextTarget(OX_ViewControl* client, char* textBuffer, int32_t maximumLength, const char* label);
    void setColourComponentTarget(OX_ViewControl* client, OX_Colour* colour, int32_t kind);
    void setItemTarget(OX_ViewControl* control, int32_t itemIndex);
    void setPropertyTarget(OX_ViewControl* control, const OX_PropertyDescriptor& property);
    void updateText();
    void commitValue();
    bool canAcceptPaletteDrag(const char* dragKind, vec2 point) override;
    void acceptPaletteDrop(void* object, const char* dragKind, vec2 point) override;
    int32_t addNameMenuItems();

    // OX_InspectorRow and OX_EditValueField: the inspector's and root view's bindings.
    void bindColourSlot(OX_ViewControl* control, int32_t slot) override { setColourTarget(control, slot); }
    void bindGraphicSlot(OX_ViewControl* control, int32_t slot) override { setGraphicTarget(control, slot); }
    void bindPort(OX_ViewControl* control, int32_t port) override { setParameterTarget(control, port); }
    void bindName(OX_ViewControl* control, char* text, int32_t maxLength, const char* label) override {
        setTextTarget(control, text, maxLength, label);
    }
    void bindProperty(OX_ViewControl* control, const OX_PropertyDescriptor& d) override { setPropertyTarget(control, d); }
    void bindValue(OX_ViewControl* owner, const char* label, int32_t* v, const OX_String32* valueNames,
                   int32_t minimum, int32_t maximum) override {
        setIntTarget(owner, label, v, valueNames, minimum, maximum);
    }
    void releaseValue(const OX_ViewControl* owner) override;

    // ---- Control operations ------------------------------------------------------
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return kTypeName; }
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2*) override {}
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void copyStyleTo(OX_ViewControl* other) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool standalone) override;

    // ---- State (read by the panels and tests) -------------------------------------
    int32_t getMode() const { return mode; }
    int32_t getFieldValue() const { return value; }
    int32_t getMinimum() const { return minimum; }
    int32_t getMaximum() const { return maximum; }
    const char* getShownText() const { return shownText; }
    // The text the field draws (names, numbers, slot names, YES/NO...).
    std::string displayedText();
    // Whether a colour has been copied in this process, and which.
    static bool hasCopiedColour();

    bool iterate = false;
    int32_t alignment = 1, vAlignment = 1;
    float fontSize = 9.0f, textOffset = -2.0f;

private:
    enum Colour : int32_t { kBackground, kBorder, kText, kHiLite };
    void unbind(int32_t newMode);
    void setLabel(const char* label);
    void takeComponentValue();
    float componentScale() const { return componentKind == 5 ? 1.0f : 1.0f / 255.0f; }
    void openColourMenu(const vec2& point, uint32_t modifiers);
    void openGraphicMenu(const vec2& point);
    void openParameterMenu(const vec2& point);
    void copyColour();
    void pasteColour();
    void drawComponentBar(OX_Context* context, const OX_Rect& bar);
    bool boundControlAlive() const;

    int32_t mode = k_EditmenuMode_Int;
    OX_ViewControl* target = nullptr;
    void* boundObject = nullptr;
    char* text = nullptr;
    int32_t maxTextLength = 64;
    int32_t index = 0;
    int32_t* intValue = nullptr;
    float* component = nullptr;
    int32_t minimum = 0, maximum = 16, value = 0;
    char shownText[64] = {};
    std::vector<std::string> names;
    vec2 lastPoint{0, 0};
    OX_PropertyDescriptor descriptor{};
    bool hsv = false;
    int32_t componentKind = 0;
};

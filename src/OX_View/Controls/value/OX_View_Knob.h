#pragma once
// OX_View_Knob ("Knob"): the rotary control of the GUI script. It edits one
// continuous parameter (port 0) over a 300-degree sweep: vertical drags,
// fine drags with Shift, absolute clicks on the ring around the body (with a
// radial extent), the wheel, Option-click and double-click resets, quantised
// and modulo steps and a snap grid. An optional integer list parameter
// (port 1, "Menu", typically a modulation-source selector) gives the knob
// its caption and a popup of its values; its value "none" switches the knob
// off. As a modulation client it shows the depth of an attached matrix
// destination as a ring and edits it in its matrix spot.
//
// Values: the knob keeps its value in display units (the engine value
// mapped through the parameter's curve); every value that goes to the
// engine passes through ParameterValueSet, which maps it back.
//
// Threads: [main thread] only.
#include <array>
#include <cstdint>
#include <vector>

#include "OX_View/Controls/value/OX_View_ModClient.h"

// The knobs' drag step for a parameter's value range: 4 above 190 and 2
// above 130, 10 above 1000 and 40 above 4000 with `wideSteps`; below that 1,
// or with `fineSteps` 0.04 under 8, 0.2 under 16 and 0.4 under 75.
float OX_KnobDragStep(float range, bool wideSteps, bool fineSteps);

class OX_View_Knob : public OX_View_ModClient {
public:
    static const char kTypeName[];
    // The ring polyline's capacity; longer arcs are drawn with fewer points.
    static constexpr int32_t kMaxRingPoints = 200;
    enum : int32_t { kMsgCollectLinkTargets = 191 };
    // Item ids of the native edit menu (kind 5).
    enum : int32_t {
        kItemTouchSelect = 0x10005,
        kItemValueToCustomScale = 0x20005,
        kItemValueToCustomSnap = 0x30005,
        kItemValueToQuantise = 0x40005,
        kItemValueToModulo = 0x50005,
        kItemValueToPointerRadius = 0x60005,
        kItemValueToPointerSize = 0x70005,
    };

    OX_View_Knob(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool wantsMouseMoved() override;
    void mouseExited() override {}
    void timer() override {}
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    bool isRound() override { return true; }
    bool acceptsKeyValueControl() override;
    OX_ViewControl* getControlInPoint(const vec2* point, bool relative, OX_ViewControl* best) override;
    void addSubControl(OX_ViewControl* child, int32_t layerMask, bool relativeBounds) override;
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool isMidiLearnable() override { return true; }
    void collectMidiParameters(std::vector<const OX_parameter*>& out) override;
    bool performEditMenu(const vec2* point, bool topLevel) override;
    void addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) override;
    void drawModulationRing(OX_Context* context, int32_t mode, OX_Colour* outer, OX_Colour* inner,
                            float depth) override;

    // The value the pointer angle at the point stands for.
    float valueFromPoint(const vec2& point);
    // The popup of the menu-port values; true when a menu was shown.
    bool performContextMenu_withMenuInfo(const vec2& point, uint32_t modifiers, const OX_parameter* menuParameter);
    // The right-click menu of a knob without menu parameter; false without a
    // port-0 parameter.
    bool performContextMenu(const vec2& point, uint32_t modifiers);
    // The display position 0..1 the knob draws its value at.
    float displayPosition();
    // Where the value arc starts (property "arcOrigin"): 0 for the start of
    // the sweep; for a range that holds zero inside it ("auto"), the
    // position of zero; 0.5 with "centre".
    enum ArcOrigin : int32_t { kArcAuto = 0, kArcMinimum = 1, kArcCentre = 2 };
    float arcOriginPosition();

    float getDisplayValue() const { return displayValue; }
    float getMinimum() const { return minimum; }
    float getMaximum() const { return maximum; }
    float getDragStep() const { return dragStep; }
    bool isActive() const { return active; }
    // The caption the menu value gives ("..." while inactive); empty without names.
    const char* getCaption() const { return caption; }

private:
    // The angle at a point in degrees from seven o'clock, clockwise (steps
    // 1 to 3 of valueFromPoint).
    float angleAt(const vec2& point);
    // The menu value's name, or null when its index lies outside the names.
    const char* menuValueName() const;
    void applyMenuValue();
    void setValue(float display);
    void applyEditItem(int32_t id);

    float minimum = 0.0f;
    float maximum = 100.0f;
    float defaultValue = 50.0f;
    float displayValue = 50.0f;
    float menuMinimum = 0.0f;
    float menuValue = 0.0f;
    std::vector<std::array<char, 32>> menuNames;
    float dragStartValue = 0.0f;
    vec2 dragStartPoint{};
    vec2 lastPoint{};
    float dragStep = 1.0f;
    float customScale = 0.0f;
    float customSnap = 0.0f;
    float radialExtent = 0.0f;
    float quantizeStep = 0.0f;
    int32_t mouseTravelPercent = 0;
    float pointerSize = 10.0f;
    float pointerRadius = 50.0f;
    int32_t foreGroundBlend = 0;
    int32_t pointerBlend = 0;
    uint8_t snapHoldCount = 0;
    uint8_t useModulo = 0;
    bool fineDrag = false;
    bool active = true;
    uint8_t touchSelect = 1;
    uint8_t pointerNeedsRotation = 1;
    uint8_t backgroundNeedsValue = 0;
    float matrixRingRadius = 95.0f;
    float matrixRingWidth = 4.0f;
    int32_t arcOrigin = kArcAuto;
    char caption[32] = {};
};

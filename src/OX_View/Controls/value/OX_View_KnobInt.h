#pragma once
// OX_View_KnobInt ("Rotary Switch"): the stepped rotary control. It selects
// one value of an integer or list parameter: vertical drags move through the
// values in pixel steps, the wheel steps by one, a right click offers the
// value names, and the graphics show the value between two frame positions.
// Its second port names the parameter a dropped modulation source targets.
//
// Threads: [main thread] only.
#include <array>
#include <cstdint>
#include <vector>

#include "OX_View/OX_ViewControl.h"

class OX_View_KnobInt : public OX_ViewControl {
public:
    static const char kTypeName[];
    // Lists with more values than this get no value items in the menu.
    static constexpr int32_t kMaxMenuValues = 40;
    static constexpr int32_t kDefaultStepSize = 12;

    OX_View_KnobInt(OX_ViewMan* viewMan, const OX_Rect& bounds);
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
    void mouseUp(const vec2*) override {}
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool wantsMouseMoved() override;
    const OX_parameter* findModTargetForDrop(int32_t kind, const char* name, void* info) override;
    void draw(OX_Context* context) override;
    bool isRound() override { return true; }
    void addSubControl(OX_ViewControl* child, int32_t layerMask, bool relativeBounds) override;
    void writeControl(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool isMidiLearnable() override { return true; }
    bool performEditMenu(const vec2* point, bool topLevel) override;

    bool performContextMenu(const vec2& point, uint32_t modifiers);
    // Appends the value items; true when port 0 has a parameter.
    bool addValueMenu(OX_Menu::Menu* menu);
    // The frame position the graphics draw the value at.
    float displayPosition() const;

    using OX_ViewControl::getValue;
    int32_t getValue() const { return value; }
    float pixelsPerStep() const;

private:
    void setTo(float v) { ParameterValueSet(0, &v); }
    float clamp(float v) const;
    // Fills status record 0 with the parameter and the value's text.
    void showStatus(float v);

    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t defaultValue = 50;
    int32_t value = 0;
    std::vector<std::array<char, 32>> valueNames;
    vec2 dragStartPoint{};
    vec2 lastPoint{};
    int32_t dragStartValue = 0;
    int32_t foreGroundBlend = 0;
    int32_t pointerBlend = 0;
    int32_t constSteps = 1;
    // Points of vertical drag per value: short enough that a switch of a
    // dozen values turns within a comfortable stroke, long enough that a
    // step is deliberate.
    int32_t stepSize = kDefaultStepSize;
    float angleValue1 = 0.0f;
    float angleValueN = 100.0f;
};

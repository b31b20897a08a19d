#pragma once
// OX_View_MetaRange ("MetaRange"): shows and edits one meta assignment of the
// core module: the target parameter a meta source drives ("Param", a
// parameter index), how far the target moves at the source's positive end
// ("Upper") and at its negative end ("Lower"), where the target is now and
// where the source currently puts it. The offset markers, the target itself
// drag; double clicks cycle the offsets through three settings (the cycle is
// shared by every meta range control of the process); in skin-edit mode a
// typed two-digit number rebinds the control to another source and slot.
//
// Binding a target rescales both offsets to the target's units: the offset
// parameters' descriptions are changed through the view interface, which
// hands the change to the engine between render blocks.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_MetaRange : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum Port : int32_t { kUpper = 0, kLower = 1, kParam = 2 };
    enum Part : int32_t { kNone = -1, kUpperMarker = 0, kLowerMarker = 1, kTarget = 2 };
    struct Range {
        float min, max, def, value;
    };

    OX_View_MetaRange(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void timer() override;
    void draw(OX_Context* context) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    bool wantsMouseMoved() override { return true; }
    void mouseMoved(const vec2* previous, const vec2* current) override;
    void mouseExited() override { hoverPart = kNone; }
    void addSubControl(OX_ViewControl* child, int32_t layerMask, bool fit) override;

    // The part under a point (kNone when nothing).
    int32_t partAt(const vec2& point);
    // The process-wide double-click cycle (0, 1, 2).
    static int32_t getDoubleClickCycle();
    static void setDoubleClickCycle(int32_t cycle);

    const Range& getUpperRange() const { return upperRange; }
    const Range& getLowerRange() const { return lowerRange; }
    const OX_parameter* getTarget() const { return target; }
    const OX_parameter* getSource() const { return source; }
    float getTargetValue() const { return targetValue; }
    float getSourceValue() const { return sourceValue; }
    int32_t getDragPart() const { return dragPart; }
    bool isBipolar() const { return bipolar != 0; }

private:
    float markerX(const Range& r) const;
    // The rectangle the scale graphic takes (unsnapped); false without one.
    bool scaleRect(OX_Rect* out);
    void setTargetValue(float v);
    void sendOffset(int32_t port, float v);

    Range upperRange{-100, 100, 0, 0};
    Range lowerRange{-100, 100, 0, 0};
    const OX_parameter* target = nullptr;
    float targetValue = 0.0f;
    float targetAtPress = 0.0f;
    int32_t bipolar = 0;
    const OX_parameter* source = nullptr;
    float sourceValue = 0.0f;
    int32_t dragPart = kNone;
    bool fineDrag = false;
    float dragStart = 0.0f, dragMin = 0.0f, dragMax = 0.0f;
    vec2 downPoint{};
    int32_t hoverPart = kNone;
};

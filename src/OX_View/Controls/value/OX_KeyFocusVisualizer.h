#pragma once
// OX_KeyFocusVisualizer ("KeyFocusViz") serves keyboard value control, with
// which key presses act on the focused control. In its own bounds it is a
// switch for the "KeyControl" preference of "AllViews". Over the whole view
// it draws four corner brackets around the focused control from the
// top-layer list, and glides them from control to control when the focus
// moves by keyboard ("Speed" percent of the way per timer tick); a click
// moves them at once. It replaces the per-control focus frames of the view.
//
// The focused control is the view manager's mouse control: it is set by
// every mouse-down and by keyboard navigation, and key presses act on it.
// A deleted control is let go of at once, so the frame never reads it.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_KeyFocusVisualizer : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum Colour : int32_t { kBackgroundOff = 0, kBackgroundOn = 1, kBorderOff = 2, kBorderOn = 3, kFocusFrame = 4 };
    enum Graphic : int32_t { kBackground = 0, kForeground = 1, kOffGraphic = 2, kOnGraphic = 3 };

    OX_KeyFocusVisualizer(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_KeyFocusVisualizer() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    bool acceptsDoubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2*) override {}
    void mouseWheel(int32_t, uint32_t) override {}
    void timer() override;
    void draw(OX_Context* context) override;
    void drawTopLayer(OX_Context* context, const OX_Rect& rect) override;
    void getBoundsCopy(OX_Rect* out) override;
    void getOverlayRect(OX_Rect* out) override;

    // Lets go of the target once the view has no focused control any more.
    virtual void dropLostTarget();

    // The arm lengths of the brackets for the current rectangle.
    vec2 armLengths() const;

    OX_ViewControl* getTarget() const { return target; }
    bool targetTakesKeys() const { return targetAcceptsKeys; }
    const OX_Rect& getCurrentRect() const { return current; }
    const OX_Rect& getDestinationRect() const { return destination; }
    float getProgress() const { return progress; }

private:
    OX_ViewControl* focusedControl() const;
    void leaveTopLayer();
    void glideStep(bool fromMouse);
    void updateCurrent();
    void invalidateCovered();

    OX_ViewControl* target = nullptr;
    bool targetAcceptsKeys = false;
    OX_Rect covered{};
    OX_Rect current{};
    OX_Rect destination{};
    OX_Rect start{};
    float progress = 1.0f;
    float speed = 8.0f;
    float excess = 5.0f;
    float frame = 3.0f;
    float corner = 12.0f;
    float border = 1.0f;
};

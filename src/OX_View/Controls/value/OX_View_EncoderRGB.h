#pragma once
// OX_View_EncoderRGB ("EncoderRGB"): an endless rotary encoder with a push
// button and a coloured light, as on a hardware controller. The wheel steps
// the integer position (port 0) through 24 detents that wrap around; a click
// presses the button (port 4); the light's colour comes from three meters
// (ports 1..3) polled on the view timer.
//
// A plain click is a short press: the button is released at its mouse-up or
// three timer ticks after the press, whichever comes first. A Control-click
// (or right click) latches the button down until the release of the next
// click. Double clicks are refused, so quick repeated clicks are repeated
// presses.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_EncoderRGB : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum Port : int32_t { kPortPosition = 0, kPortRed = 1, kPortGreen = 2, kPortBlue = 3, kPortButton = 4 };
    static constexpr int32_t kDetents = 24;
    static constexpr int32_t kReleaseTicks = 3;
    static constexpr uint32_t kModControl = ::kModControl;

    OX_View_EncoderRGB(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void setParameterValue(int32_t port, const void* value) override;
    bool acceptsDoubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void timer() override;
    void draw(OX_Context* context) override;

    int32_t getPosition() const { return position; }
    float getRed() const { return red; }
    float getGreen() const { return green; }
    float getBlue() const { return blue; }
    bool isPressed() const { return pressed; }
    bool isLatched() const { return latched; }
    bool isPadMode() const { return padMode != 0; }

private:
    void sendButton(bool down);

    int32_t position = 0;
    float red = 0;
    float green = 0;
    float blue = 0;
    int32_t releaseCountdown = 0;
    bool pressed = false;
    bool latched = false;
    uint8_t padMode = 0;
};

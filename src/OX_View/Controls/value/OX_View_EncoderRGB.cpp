/*
 * Turns wheel steps and clicks into parameter changes and paints a light from the values that come
 * back. The input handlers update the fields first and then send them through ParameterValueSet,
 * while setParameterValue and timer bring values in for draw to use. mouseDown, mouseUp and timer
 * share one press state in pressed, latched and releaseCountdown. The timer ends a press by
 * calling mouseUp with a null point, so mouseUp must not read its argument.
 */
#include "OX_View/Controls/value/OX_View_EncoderRGB.h"

#include <cmath>
#include <cstring>

#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_EncoderRGB::kTypeName[] = "EncoderRGB";

namespace {

const int32_t kEncoderRGBIntegerKinds[] = {ParamInfo::kInteger};
const int32_t kEncoderRGBMeterKinds[] = {ParamInfo::kMeter};
// Rows follow the order of the Port enum, whose numbers the methods use to address ports; the
// count of 5 given to initControl must match this table.
const OX_PortType kEncoderRGBPorts[] = {
    {0, "EncoderRGB Position", 1, kEncoderRGBIntegerKinds},
    {1, "EncoderRGB R", 1, kEncoderRGBMeterKinds},
    {2, "EncoderRGB G", 1, kEncoderRGBMeterKinds},
    {3, "EncoderRGB B", 1, kEncoderRGBMeterKinds},
    {4, "EncoderRGB Button", 1, kEncoderRGBIntegerKinds},
};
const OX_String32 kEncoderRGBGraphics[] = {"EncoderRGBBackground"};

OX_Rect insetRect(const OX_Rect& r, float by) { return OX_Rect{r.x + by, r.y + by, r.w - 2 * by, r.h - 2 * by}; }

}  // namespace

OX_View_EncoderRGB::OX_View_EncoderRGB(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_EncoderRGB::create;
    initControl(0, 5, kEncoderRGBPorts, 0, nullptr, 0, nullptr, 1, kEncoderRGBGraphics, true);
}

OX_ViewControl* OX_View_EncoderRGB::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_EncoderRGB(owner, rect);
}

int32_t OX_View_EncoderRGB::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    out[0] = OX_PropertyRows::boolRow("Pad Mode", &padMode, false);
    return 1;
}

void OX_View_EncoderRGB::setParameterValue(int32_t port, const void* value) {
    if (value) {
        float v = 0;
        std::memcpy(&v, value, sizeof v);
        switch (port) {
            // Values arrive as floats, the integer position too, so it is rounded to the nearest
            // whole number: 6.5 becomes 7 and -1.2 becomes -1. It isn't wrapped here.
            case kPortPosition: position = static_cast<int32_t>(std::floor(v + 0.5f)); break;
            case kPortRed: red = v; break;
            case kPortGreen: green = v; break;
            case kPortBlue: blue = v; break;
            default: break;
        }
    }
    OX_ViewControl::setParameterValue(port, value);
}

bool OX_View_EncoderRGB::acceptsDoubleClick(const vec2*, uint32_t) {
    OX_STD::print("NO");
    return false;
}

void OX_View_EncoderRGB::mouseWheel(int32_t amount, uint32_t) {
    // Wrapped for negative sums too; the engine may have set any value.
    const int64_t sum = static_cast<int64_t>(position) + amount;
    // The remainder of a negative sum is negative in C++, hence the added kDetents: one notch back
    // from 0 gives -1, then 23. The 64-bit sum cannot overflow.
    position = static_cast<int32_t>(((sum % kDetents) + kDetents) % kDetents);
    OX_STD::print("OX_View_EncoderRGB::mouseWheel %f", static_cast<double>(position));
    const auto v = static_cast<float>(position);
    ParameterValueSet(kPortPosition, &v);
}

void OX_View_EncoderRGB::sendButton(bool down) {
    const float v = down ? 1.0f : 0.0f;
    ParameterValueSet(kPortButton, &v);
}

// A latched press starts no countdown, and mouseUp returns early while latched is set. The button
// thus stays down until the next click clears the flag and its mouse-up gets through.
bool OX_View_EncoderRGB::mouseDown(const vec2*, uint32_t modifiers) {
    if (latched) {
        // This click unlatches; the button goes up at its release.
        latched = false;
        return true;
    }
    pressed = true;
    if (modifiers & kModControl)
        latched = true;
    else
        releaseCountdown = kReleaseTicks;
    sendButton(true);
    redraw();
    return latched;
}

void OX_View_EncoderRGB::mouseUp(const vec2*) {
    if (latched) return;
    pressed = false;
    sendButton(false);
    redraw();
}

void OX_View_EncoderRGB::timer() {
    // Runs before the interface check, so a press times out even when there is no view interface.
    if (releaseCountdown > 0 && --releaseCountdown == 0) mouseUp(nullptr);

    OX_View_Interface* vi = viewInterface();
    if (!vi) return;
    bool changed = false;
    float* components[] = {&red, &green, &blue};
    for (int32_t port = kPortRed; port <= kPortBlue; ++port) {
        const OX_parameter* p = getParamInfo(port);
        if (!p) continue;
        const auto* value = static_cast<const float*>(vi->getParameterValue(p->ParamID));
        if (!value) continue;
        float v = 0;
        std::memcpy(&v, value, sizeof v);
        float* component = components[port - kPortRed];
        if (v != *component) {
            *component = v;
            changed = true;
        }
    }
    if (changed) redraw();
}

void OX_View_EncoderRGB::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect b = bounds;
    if (OX_Graphic* g = getGraphic(0)) g->draw(context, b, 0, 0, 0, 0, 1.0f);
    if (padMode) {
        if (pressed) {
            context->setColourRGBA(red, green, blue, 1);
            context->fillRect(b);
            return;
        }
        context->setColourRGBA(red, green, blue, 1);
        context->strokeRect(insetRect(b, 2), 4);
        // Two translucent layers towards the centre.
        context->setColourRGBA(red, green, blue, 0.3f);
        context->fillRect(b);
        // The inner area is covered twice: with ordinary alpha blending the colour reaches 1 - 0.7
        // * 0.7 = 0.51 there, against 0.3 around it.
        context->fillRect(insetRect(b, 4));
        return;
    }
    const vec2 centre{b.x + b.w / 2, b.y + b.h / 2};
    // Taken from the width alone: 100 wide gives 45. The ring's path lies 3 further in, half its
    // thickness of 6.
    const float radius = 0.45f * b.w;
    context->setColourRGBA(red, green, blue, 1);
    if (pressed)
        context->fillCircle(centre, radius);
    else
        context->strokeCircle(centre, radius - 3, 6);
}

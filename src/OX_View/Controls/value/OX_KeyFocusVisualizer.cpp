/*
 * Draws an on/off switch in the control's own bounds and, as an overlay, a frame that follows the
 * focused control. timer drives the frame: it compares the focused control with target, sets
 * start, destination and progress on a change, and lets glideStep and updateCurrent move current
 * along. covered remembers the area last framed, so it can be invalidated before the frame leaves
 * it. drawTopLayer then paints the brackets from current, without touching the framed control.
 */
#include "OX_View/Controls/value/OX_KeyFocusVisualizer.h"

#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_KeyFocusVisualizer::kTypeName[] = "KeyFocusViz";

namespace {

// The order follows the Colour enum, whose values are the slots passed to getColour; the graphics
// below follow the Graphic enum in the same way.
const OX_String32 kKeyFocusColours[] = {"Background off", "Background on", "Border off", "Border on", "Focus Frame"};
const OX_String32 kKeyFocusGraphics[] = {"KeyFocusBackground", "KeyFocusForeground", "KeyFocusOff", "KeyFocusOn"};

// A negative amount grows the rectangle: {10, 10, 40, 20} with -5 becomes {5, 5, 50, 30}, which is
// how timer puts the frame outside the control.
OX_Rect inset(const OX_Rect& r, float by) { return OX_Rect{r.x + by, r.y + by, r.w - 2 * by, r.h - 2 * by}; }

}  // namespace

OX_KeyFocusVisualizer::OX_KeyFocusVisualizer(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName("KeyFocusVisualizer");
    factory = &OX_KeyFocusVisualizer::create;
    initControl(0, 0, nullptr, 0, nullptr, 5, kKeyFocusColours, 4, kKeyFocusGraphics, true);
    // The visualiser draws the focus frame itself.
    if (viewMan) viewMan->setDrawsKeyFrames(false);
}

OX_KeyFocusVisualizer::~OX_KeyFocusVisualizer() {
    // Without this the view manager's overlay list could keep a pointer to a destroyed control.
    if (viewMan) viewMan->removeOverlay(this);
}

OX_ViewControl* OX_KeyFocusVisualizer::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_KeyFocusVisualizer(owner, rect);
}

int32_t OX_KeyFocusVisualizer::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using OX_PropertyRows::floatRow;
    out[0] = floatRow("Speed", &speed, 1, 100, 8, 1);
    out[1] = floatRow("Excess", &excess, 0, 20, 5, 1);
    out[2] = floatRow("Frame", &frame, 1, 10, 3, 0.1f);
    out[3] = floatRow("Corner", &corner, 1, 100, 12, 1);
    out[4] = floatRow("Border", &border, 0, 4, 1, 0.1f);
    return 5;
}

intptr_t OX_KeyFocusVisualizer::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // Compares addresses and doesn't read the sender. If target kept the old address, a new
    // control created at the same place would pass for the old one in timer and get no new frame.
    if (message == kMsgControlDeleted && sender && target && sender == static_cast<OX_Object*>(target)) {
        leaveTopLayer();
        invalidateCovered();
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

bool OX_KeyFocusVisualizer::acceptsDoubleClick(const vec2*, uint32_t) {
    OX_STD::print("NO");
    return false;
}

// Changes just the preference; the next timer tick sees it, and with the preference off its
// candidate becomes null and the frame is taken away.
bool OX_KeyFocusVisualizer::mouseDown(const vec2*, uint32_t) {
    if (viewMan) viewMan->setKeyControlPreference(!viewMan->getKeyControlPreference());
    redraw();
    return false;
}

OX_ViewControl* OX_KeyFocusVisualizer::focusedControl() const { return viewMan ? viewMan->getMouseControl() : nullptr; }

// Requests no repaint itself; receive and timer invalidate the covered area afterwards. With
// target null, the next candidate is added as an overlay again and framed without a glide.
void OX_KeyFocusVisualizer::leaveTopLayer() {
    if (viewMan) viewMan->removeOverlay(this);
    target = nullptr;
}

void OX_KeyFocusVisualizer::invalidateCovered() {
    if (viewMan && covered.w > 0 && covered.h > 0) viewMan->invalidateRect(&covered);
}

// Linear interpolation: from x 100 to x 200 at progress 0.25 gives 125. It overwrites covered, so
// callers invalidate the old area first; otherwise the previous frame would stay on screen.
void OX_KeyFocusVisualizer::updateCurrent() {
    current.x = start.x + (destination.x - start.x) * progress;
    current.y = start.y + (destination.y - start.y) * progress;
    current.w = start.w + (destination.w - start.w) * progress;
    current.h = start.h + (destination.h - start.h) * progress;
    covered = current;
    invalidateCovered();
}

void OX_KeyFocusVisualizer::glideStep(bool fromMouse) {
    // At rest a tick ends here and requests no repaint.
    if (progress >= 1.0f) return;
    // speed is a percentage: the default 8 adds 0.08 a tick, so a glide takes 13 ticks, the last
    // one cut from 1.04 to 1.
    progress += speed * 0.01f;
    if (progress > 1.0f || fromMouse) progress = 1.0f;
    invalidateCovered();
    updateCurrent();
}

void OX_KeyFocusVisualizer::timer() {
    if (!viewMan) return;
    OX_ViewControl* focus = focusedControl();
    // Refreshed on each tick with a focused control, even when the target stays the same, since
    // drawTopLayer hides the frame by it.
    if (focus) targetAcceptsKeys = focus->acceptsKeyValueControl();
    OX_ViewControl* candidate =
        focus && focus->isShown(true) && viewMan->getKeyControlPreference() ? focus : nullptr;
    const bool fromMouse = viewMan->isMouseControlClicked();
    if (candidate == target) {
        glideStep(fromMouse);
        return;
    }
    if (candidate) {
        // Starting from current rather than from the old destination lets a focus change in
        // mid-glide carry on from where the frame is.
        start = current;
        destination = inset(*candidate->getRect(), -excess);
        progress = 0;
        if (!target) {
            // The first target is framed at once.
            viewMan->addOverlay(this, true, false);
            current = start = destination;
            progress = 1;
        }
        target = candidate;
    } else {
        leaveTopLayer();
    }
    // After a first target, or a target lost while at rest, progress is 1 and glideStep would
    // return at once, so the repaint is requested directly in the other branch.
    if (progress < 1.0f) {
        glideStep(fromMouse);
    } else {
        invalidateCovered();
        updateCurrent();
    }
}

void OX_KeyFocusVisualizer::draw(OX_Context* context) {
    if (!context) return;
    const bool on = viewMan && viewMan->getKeyControlPreference();
    const OX_Rect b = bounds;
    auto pick = [&](int32_t onSlot, int32_t offSlot) -> OX_Colour* {
        OX_Colour* c = on ? getColour(onSlot) : nullptr;
        // A missing "on" colour falls back to its "off" colour.
        return c ? c : getColour(offSlot);
    };
    if (OX_Colour* c = pick(kBackgroundOn, kBackgroundOff)) {
        context->setColour(c);
        context->fillRect(inset(b, border));
    }
    if (OX_Colour* c = pick(kBorderOn, kBorderOff); c && border > 0) {
        context->setColour(c);
        // The path lies half a border inside the bounds so that the stroke stays within them: a
        // border of 2 runs from 0 to 2 around a path at 1.
        context->strokeRect(inset(b, border / 2), border);
    }
    if (OX_Graphic* g = getGraphic(kBackground)) g->draw(context, b, 0, 0, 0, 0, 1.0f);
    if (OX_Graphic* g = getGraphic(kForeground)) g->draw(context, b, 0, 0, 0, 0, on ? 1.0f : 0.0f);
    if (OX_Graphic* g = getGraphic(kOffGraphic); g && !on) g->draw(context, b, 0, 0, 0, 0, 1.0f);
    if (OX_Graphic* g = getGraphic(kOnGraphic); g && on) g->draw(context, b, 0, 0, 0, 0, 1.0f);
}

void OX_KeyFocusVisualizer::dropLostTarget() {
    // Asks whether there is a focused control at all; a move to another control is left to timer.
    if (target && !focusedControl()) leaveTopLayer();
}

vec2 OX_KeyFocusVisualizer::armLengths() const {
    const OX_Rect inner = inset(current, frame / 2);
    // Each axis is limited by itself so that two arms don't meet. With corner 12 the limit applies
    // below a length of 30: a side of 20 gets arms of 8 and keeps a gap of 4.
    return vec2{2.5f * corner > inner.w ? inner.w / 2.5f : corner, 2.5f * corner > inner.h ? inner.h / 2.5f : corner};
}

void OX_KeyFocusVisualizer::drawTopLayer(OX_Context* context, const OX_Rect&) {
    dropLostTarget();
    OX_Colour* colour = getColour(kFocusFrame);
    if (!context || !colour) return;
    context->setColour(colour);
    // A control that takes no key values keeps the frame, invisibly.
    if (target && !targetAcceptsKeys) context->setColourRGBA(0, 0, 0, 0);
    // Half the line width inward, so the strokes stay inside current, the area that gets
    // invalidated.
    const OX_Rect r = inset(current, frame / 2);
    const vec2 arm = armLengths();
    const float left = r.x, top = r.y, right = r.x + r.w, bottom = r.y + r.h;
    context->drawLine(vec2{left, top}, vec2{left + arm.x, top}, frame);
    context->drawLine(vec2{left, top}, vec2{left, top + arm.y}, frame);
    context->drawLine(vec2{right, top}, vec2{right - arm.x, top}, frame);
    context->drawLine(vec2{right, top}, vec2{right, top + arm.y}, frame);
    context->drawLine(vec2{left, bottom}, vec2{left + arm.x, bottom}, frame);
    context->drawLine(vec2{left, bottom}, vec2{left, bottom - arm.y}, frame);
    context->drawLine(vec2{right, bottom}, vec2{right - arm.x, bottom}, frame);
    context->drawLine(vec2{right, bottom}, vec2{right, bottom - arm.y}, frame);
}

// Reports the framed area, not the switch's own bounds, which draw reads from the member directly.
void OX_KeyFocusVisualizer::getBoundsCopy(OX_Rect* out) {
    if (out) *out = covered;
}

void OX_KeyFocusVisualizer::getOverlayRect(OX_Rect* out) {
    if (out) *out = covered;
}

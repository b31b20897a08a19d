// The value readout: the value a control shows in the status while the
// pointer is on it, drawn beside the control so the user need not look to
// the header. The status record is filled by the controls themselves (a
// knob on entry and while it turns, a switch, a slider, a step editor); the
// mouse dispatch names the control under way, and a status published
// meanwhile becomes its readout.
//
// Threads: GUI thread only.
#include <algorithm>
#include <cmath>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/graphics/OX_Context.h"

namespace {

constexpr float kPadding = 6.0f;  // text to the box's sides
constexpr float kGap = 2.0f;      // box to the control and to the editor's edge

bool touches(const OX_Rect& a, const OX_Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

OX_ViewMan::PointerEventScope::PointerEventScope(OX_ViewMan& viewMan, OX_ViewControl* control)
    : vm(viewMan), previous(viewMan.impl->pointerControl) {
    vm.impl->pointerControl = control ? control->getInstanceId() : -1;
}

OX_ViewMan::PointerEventScope::~PointerEventScope() { vm.impl->pointerControl = previous; }

bool OX_ViewMan::isValueReadoutShown() const { return impl->readoutControl >= 0; }

const std::string& OX_ViewMan::getValueReadoutText() const { return impl->readoutText; }

OX_Rect OX_ViewMan::getValueReadoutRect() const { return impl->readoutControl >= 0 ? impl->readoutRect : OX_Rect{}; }

OX_ViewControl* OX_ViewMan::getValueReadoutControl() {
    return impl->readoutControl >= 0 ? findControlByInstanceId(impl->readoutControl) : nullptr;
}

void OX_ViewMan::hideValueReadout() {
    if (impl->readoutControl < 0) return;
    impl->readoutControl = -1;
    impl->readoutText.clear();
    const OX_Rect old = impl->readoutRect;
    impl->readoutRect = OX_Rect{};
    invalidateRect(&old);
}

void OX_ViewMan::refreshValueReadout(OX_ViewControl* control, int32_t port, const void* value) {
    if (!control || !value || impl->readoutControl != control->getInstanceId()) return;
    // The control publishes its value as it does under the pointer; the
    // status it publishes meanwhile becomes the readout.
    PointerEventScope pointer(*this, control);
    control->displayParameterValue(port, value);
}

void OX_ViewMan::showReadoutMessage(OX_ViewControl* control, const std::string& text) {
    ++impl->readoutMessages;
    showValueReadout(control, text);
}

void OX_ViewMan::showValueReadout(OX_ViewControl* control, const std::string& text) {
    if (!control || text.empty() || !rootControl || control->isInEditMode() ||
        impl->processDescription.controlFlag0 != 0) {
        hideValueReadout();
        return;
    }
    if (impl->readoutControl == control->getInstanceId() && impl->readoutText == text) return;
    float textWidth = 6.0f * static_cast<float>(text.size());
    if (OX_Context* context = getContext()) {
        context->saveState();
        context->setFontSize(kReadoutFontSize);
        textWidth = context->getTextWidth(text);
        context->restoreState();
    }
    const OX_Rect& c = *control->getRect();
    const OX_Rect& root = *rootControl->getRect();
    const float w = std::ceil(textWidth) + 2 * kPadding, h = kReadoutHeight;
    float x = std::round(c.x + c.w / 2 - w / 2);
    float y = c.y + c.h + kGap;
    // Where the editor ends below, above the control; never past an edge.
    if (y + h > root.y + root.h - kGap) y = c.y - h - kGap;
    x = std::max(root.x + kGap, std::min(x, root.x + root.w - kGap - w));
    y = std::max(root.y + kGap, std::min(y, root.y + root.h - kGap - h));
    const OX_Rect old = impl->readoutRect;
    const bool wasShown = impl->readoutControl >= 0;
    impl->readoutControl = control->getInstanceId();
    impl->readoutText = text;
    impl->readoutRect = OX_Rect{x, y, w, h};
    if (wasShown) invalidateRect(&old);
    invalidateRect(&impl->readoutRect);
}

void OX_ViewMan::drawValueReadout(OX_Context* context, const OX_Rect& dirty) {
    if (!context || impl->readoutControl < 0 || !touches(impl->readoutRect, dirty)) return;
    const OX_Rect& r = impl->readoutRect;
    // Light text on a dark, nearly opaque box with a light frame: readable
    // over any panel.
    context->setColourRGBA(0.06f, 0.07f, 0.09f, 0.94f);
    context->fillRect(r);
    context->setColourRGBA(0.75f, 0.78f, 0.82f, 1.0f);
    context->strokeRect(OX_Rect{r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1}, 1.0f);
    context->setColourRGBA(0.96f, 0.96f, 0.96f, 1.0f);
    context->setFontSize(kReadoutFontSize);
    context->drawText(impl->readoutText.c_str(), r, 1, 1);
}

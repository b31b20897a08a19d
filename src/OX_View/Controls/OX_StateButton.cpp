/*
 * Draws a button from the colours and graphic of its current state and hands its input to
 * delegates. The parent fills the menu, mouse and progress delegates that are still empty once the
 * view is initialised or the button is inserted; the key delegate has to be set from outside.
 * State setters ignore indexes out of range, so the number of states must be set before their
 * colours. Hovering announces the button's hint through the view manager, and leaving, dragging,
 * releasing or double-clicking withdraws it.
 */
#include "OX_View/Controls/OX_StateButton.h"

#include <algorithm>
#include <cmath>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"

namespace OX_StateButton {

const char Control::kTypeName[] = "StateButton";

namespace {

// Touching edges count as touching.
bool touches(const OX_Rect& a, const OX_Rect& c) {
    return !(a.x + a.w < c.x || c.y + c.h < a.y || c.x + c.w < a.x || a.y + a.h < c.y);
}

OX_Rect intersection(const OX_Rect& a, const OX_Rect& c) {
    const float left = std::max(a.x, c.x), top = std::max(a.y, c.y);
    const float right = std::min(a.x + a.w, c.x + c.w), bottom = std::min(a.y + a.h, c.y + c.h);
    // Rectangles that do not meet would give a negative size; it is held at 0.
    return OX_Rect{left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top)};
}

}  // namespace

Control::Control(OX_ViewMan* owner, const OX_Rect& rect) : OX_FontControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &Control::create;
    initControl(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
}

OX_ViewControl* Control::create(OX_ViewMan* owner, const OX_Rect& rect) { return new Control(owner, rect); }

intptr_t Control::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgViewInitialized || message == kMsgInsertedInEditMode) resolveDelegates();
    return OX_FontControl::receive(sender, message, argument, data);
}

void Control::resolveDelegates() {
    OX_ViewControl* owner = getParentControl();
    if (!owner) return;
    // A delegate that is already set is kept, so an owner can choose another object before this
    // runs, and repeated calls do no harm.
    if (!menuDelegate) menuDelegate = dynamic_cast<OX_View_MenuDelegate*>(owner);
    if (!mouseDelegate) mouseDelegate = dynamic_cast<OX_View_MouseDelegate*>(owner);
    if (!progressDelegate) progressDelegate = dynamic_cast<OX_View_ProgressDelegate*>(owner);
}

int32_t Control::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    const int32_t n = OX_FontControl::getPropertyDescriptors(out);
    // The resize properties follow directly after the base ones, so the array needs room for both
    // sets.
    return n + getResizeProperties(out + n);
}

void Control::setNumStates(int32_t count) {
    states.resize(static_cast<size_t>(std::max(count, 0)));
    // With three states and the last one current, shrinking to two makes state 0 current, not
    // state 1.
    if (currentState >= count) currentState = 0;
}

void Control::setStateColour(int32_t state, int32_t element, OX_Colour* colour) {
    if (state < 0 || state >= getNumStates() || element < 0 || element >= 4) return;
    states[static_cast<size_t>(state)].colours[static_cast<size_t>(element)] = colour;
}

void Control::setStateGraphic(int32_t state, int32_t element, OX_Graphic* graphic) {
    if (state < 0 || state >= getNumStates() || element != 0) return;
    states[static_cast<size_t>(state)].graphics[0] = graphic;
}

OX_Colour* Control::getStateColour(int32_t state, int32_t element) const {
    if (state < 0 || state >= getNumStates() || element < 0 || element >= 4) return nullptr;
    return states[static_cast<size_t>(state)].colours[static_cast<size_t>(element)];
}

float Control::fitWidthToText(OX_Context* context) {
    if (!context) return bounds.w;
    context->setFontSize(fontSize);
    // A text 41.3 wide with marginX 4 gives 42 + 8 = 50; in icon mode a height of 20 makes it 70.
    // The result is also stored in bounds.w.
    float width = std::ceil(context->getTextWidth(text)) + 2 * marginX;
    if (iconMode == 1) width += bounds.h;
    bounds.w = width;
    return width;
}

std::string Control::getString() {
    const std::string* hint = nullptr;
    try {
        hint = findUserData<std::string>("InfoDisplay");
    } catch (const std::bad_any_cast&) {
        hint = nullptr;
    }
    return hint ? *hint : std::string();
}

void Control::clearHint() {
    // A button without a hint sends nothing, so it does not clear a hint shown for another
    // control.
    if (hasUserData("InfoDisplay") && viewMan) viewMan->send(0, kMsgInfoDisplay, 0, nullptr);
}

bool Control::wantsMouseMoved() {
    if (hasUserData("InfoDisplay") && viewMan)
        viewMan->send(0, kMsgInfoDisplay, 0, static_cast<OX_StringProvider*>(this));
    return true;
}

void Control::mouseExited() { clearHint(); }

void Control::doubleClick(const vec2* point, uint32_t modifiers) {
    clearHint();
    if (mouseDelegate && point) mouseDelegate->mouseDelegate_doubleClick(this, *point, modifiers);
}

bool Control::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    if ((modifiers & 2u) && menuDelegate) {
        const auto [handled, result] = menuDelegate->menuDelegate_performMenu(this, *point, modifiers);
        // A context press that the menu delegate does not handle goes on to the mouse delegate as
        // an ordinary one.
        if (handled) return result;
    }
    return mouseDelegate ? mouseDelegate->mouseDelegate_mouseDown(this, *point, modifiers) : false;
}

void Control::mouseDrag(const vec2* point) {
    clearHint();
    if (mouseDelegate && point) mouseDelegate->mouseDelegate_mouseDrag(this, *point);
}

void Control::mouseUp(const vec2* point) {
    clearHint();
    if (mouseDelegate && point) mouseDelegate->mouseDelegate_mouseUp(this, *point);
}

bool Control::handleKeyEvent(int32_t charCode, uint32_t modifiers) {
    // This test is what makes keyDelegate usable below; an override that answers true without a
    // delegate would lead to a null call.
    if (!acceptsKeyValueControl()) return false;
    return keyDelegate->keyDelegate_handleKey(this, charCode, modifiers);
}

void Control::draw(OX_Context* context) {
    if (!context || states.empty()) return;
    const OX_Rect& b = bounds;
    const OX_Rect clip = context->getClipRect();
    if (!touches(b, clip)) return;
    const OX_Rect v = intersection(b, clip);
    // setState stores any index unchecked, so it is clamped here, which works because an empty
    // list has already returned.
    const State& s = states[static_cast<size_t>(std::clamp(currentState, 0, getNumStates() - 1))];
    OX_Graphic* graphic = s.graphics.empty() ? nullptr : s.graphics[0];
    OX_Colour* background = s.colours[0];
    if (iconMode == 0 && graphic) graphic->drawScaled(context, v, 1.0f);
    if (s.colours[3] && progressDelegate) {
        const float p = progressDelegate->progressDelegate_getProgress(this);
        if (p < 1.0f) {
            // The bar gets whole units of the visible width: at 0.25 of 90 it is 22 wide and the
            // background takes the other 68. Negative progress counts as 0.
            const float n = std::floor(std::max(p, 0.0f) * v.w);
            if (background) {
                context->setColour(background);
                context->fillRect(OX_Rect{v.x + n, v.y, v.w - n, v.h});
            }
            context->setColour(s.colours[3]);
            context->fillRect(OX_Rect{v.x, v.y, n, v.h});
        } else {
            context->setColour(s.colours[3]);
            context->fillRect(v);
        }
    } else if (background) {
        context->setColour(background);
        context->fillRect(v);
    }
    if (OX_Colour* frame = s.colours[1]) {
        context->setColour(frame);
        // The frame uses the full bounds and not the visible part, so a partly clipped button gets
        // no false edge at the clip border.
        context->strokeRect(OX_Rect{b.x + 1, b.y + 1, b.w - 2, b.h - 2}, 1.0f);
    }
    float x = b.x, w = b.w;
    if (iconMode == 1 && graphic) {
        graphic->drawScaled(context, OX_Rect{b.x + 2, b.y + 2, b.h - 4, b.h - 4}, 1.0f);
        // The icon takes a square as wide as the button is high, and the caption gets the rest.
        x = b.x + b.h;
        w = b.w - b.h;
    }
    if (text.empty()) return;
    if (s.colours[2])
        context->setColour(s.colours[2]);
    else
        context->setColourRGBA(0, 0, 0, 1);
    const OX_Rect t{x + marginX, b.y + marginY + vOffset, w - 2 * marginX, (b.h - 2 * marginY) * 1.5f};
    context->setFontSize(fontSize);
    context->saveState();
    // A caption outside the clip gets an empty clip rectangle, so none of it shows; restoreState
    // brings the outer clip back.
    context->setClipRect(touches(t, clip) ? intersection(t, clip) : OX_Rect{t.x, t.y, 0, 0});
    context->drawText(text.c_str(), t, alignment, vAlignment);
    context->restoreState();
}

}  // namespace OX_StateButton

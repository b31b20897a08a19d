/*
 * Implements a button whose look comes from one of several state records and whose input goes to
 * delegates. The setters keep currentState and the records consistent, and draw reads the chosen
 * record together with the caption, margins and icon mode. Delegates are set by the owner or
 * filled in from the parent when receive sees one of two setup messages; until then, clicks have
 * no effect. The hint lives in the user data and is announced and withdrawn by status messages as
 * the mouse comes and goes.
 */
#include "OX_View/Controls/buttons/OX_StateButton.h"

#include <algorithm>
#include <any>
#include <cmath>

#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"

namespace OX_StateButton {

const char Control::kTypeName[] = "StateButton";
const char Control::kHintKey[] = "InfoDisplay";

namespace {

// Edges count as touching, so two rectangles that only share a border pass and give an
// intersection of zero width or height.
bool touches(const OX_Rect& b, const OX_Rect& c) {
    return !(b.x + b.w < c.x || c.y + c.h < b.y || c.x + c.w < b.x || b.y + b.h < c.y);
}

// Call this only after touches() has passed: for separate rectangles the width or height would
// come out negative.
OX_Rect intersection(const OX_Rect& b, const OX_Rect& c) {
    const float left = std::max(b.x, c.x), top = std::max(b.y, c.y);
    const float right = std::min(b.x + b.w, c.x + c.w), bottom = std::min(b.y + b.h, c.y + c.h);
    return OX_Rect{left, top, right - left, bottom - top};
}

}  // namespace

Control::Control(OX_ViewMan* owner, const OX_Rect& rect) : OX_FontControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &Control::create;
    initControl(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
}

OX_ViewControl* Control::create(OX_ViewMan* owner, const OX_Rect& rect) { return new Control(owner, rect); }

int32_t Control::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    // The array must have room for every descriptor the base class writes; n is the number it
    // reports.
    OX_PropertyDescriptor font[8];
    const int32_t n = OX_FontControl::getPropertyDescriptors(font);
    return appendResizeProperties(out, 0, font, n);
}

// ---------------------------------------------------------------------------
// States

void Control::setNumStates(int32_t count) {
    // Existing records keep their contents and added ones start with null colours and graphic. A
    // negative count leaves no states at all.
    states.resize(static_cast<size_t>(std::max(count, 0)));
    // An index that fell off the end returns to the first state: showing state 3 of 4 and
    // shrinking to 2 gives state 0.
    if (currentState >= count) currentState = 0;
}

void Control::setState(int32_t index) {
    if (index >= 0 && index < getNumStates()) currentState = index;
}

// A null colour is accepted and switches that part off in draw, except for the caption, which then
// turns black.
void Control::setStateColour(int32_t state, int32_t element, OX_Colour* colour) {
    if (state < 0 || state >= getNumStates() || element < 0 || element >= State::kNumColours) return;
    states[static_cast<size_t>(state)].colours[static_cast<size_t>(element)] = colour;
}

void Control::setStateGraphic(int32_t state, int32_t element, OX_Graphic* graphic) {
    if (state < 0 || state >= getNumStates() || element != 0) return;
    states[static_cast<size_t>(state)].graphics[0] = graphic;
}

// The pointer refers into the states vector, so don't keep it across setNumStates, which may move
// or remove the records.
const State* Control::getStateRecord(int32_t index) const {
    return index >= 0 && index < getNumStates() ? &states[static_cast<size_t>(index)] : nullptr;
}

float Control::fitWidthToText(OX_Context* context) {
    float measured = 0.0f;
    if (context) {
        // The font size has to be set before measuring, as the width depends on it; draw sets the
        // same size before drawing the text.
        context->setFontSize(fontSize);
        measured = context->getTextWidth(text);
    }
    // With a text width of 40.3, marginX 4 and height 20 in icon mode this gives 41 + 8 + 20 = 69.
    // Without a context the text counts as 0 wide.
    bounds.w = std::ceil(measured) + 2.0f * marginX + (iconMode == 1 ? bounds.h : 0.0f);
    return bounds.w;
}

// ---------------------------------------------------------------------------
// Drawing

void Control::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect b = bounds;
    const OX_Rect clip = context->getClipRect();
    if (!touches(b, clip)) return;
    const OX_Rect v = intersection(b, clip);
    // Stands in when there are no states, where currentState is 0 but no record exists. Its null
    // entries let the code below run without further checks.
    static const State kEmpty;
    const State& s = currentState >= 0 && currentState < getNumStates() ? states[static_cast<size_t>(currentState)]
                                                                         : kEmpty;
    OX_Graphic* graphic = s.graphics.empty() ? nullptr : s.graphics[0];
    OX_Colour* background = s.colours[State::kBackground];
    if (iconMode == 0 && graphic) graphic->drawScaled(context, v, 1.0f);
    // The bar needs both a progress colour and a delegate; if either is missing, the plain
    // background is painted instead.
    if (OX_Colour* progress = s.colours[State::kProgress]; progress && progressDelegate) {
        const float p = progressDelegate->progressDelegate_getProgress(this);
        if (p < 1.0f) {
            // Rounding down puts the border between bar and background on a whole offset: v.w 81
            // and p 0.25 give n = 20, leaving 61 for the background. A negative p counts as 0.
            const float n = std::floor(std::max(p, 0.0f) * v.w);
            if (background) {
                context->setColour(background);
                context->fillRect(OX_Rect{v.x + n, v.y, v.w - n, v.h});
            }
            context->setColour(progress);
            context->fillRect(OX_Rect{v.x, v.y, n, v.h});
        } else {
            context->setColour(progress);
            context->fillRect(v);
        }
    } else if (background) {
        context->setColour(background);
        context->fillRect(v);
    }
    if (OX_Colour* frame = s.colours[State::kFrame]) {
        context->setColour(frame);
        // Uses the full bounds rather than the visible part, so a partly clipped button gets no
        // false edge where the clip cuts it.
        context->strokeRect(OX_Rect{b.x + 1.0f, b.y + 1.0f, b.w - 2.0f, b.h - 2.0f}, 1.0f);
    }
    float x = b.x, w = b.w;
    if (iconMode == 1 && graphic) {
        // The icon is a square inset by 2 on each side: height 20 gives 16 x 16. The caption then
        // starts one button height further right, matching the room fitWidthToText reserves.
        graphic->drawScaled(context, OX_Rect{b.x + 2.0f, b.y + 2.0f, b.h - 4.0f, b.h - 4.0f}, 1.0f);
        x = b.x + b.h;
        w = b.w - b.h;
    }
    if (text.empty()) return;
    if (OX_Colour* caption = s.colours[State::kCaption])
        context->setColour(caption);
    else
        context->setColourRGBA(0, 0, 0, 1);
    // Surfaces here are y-down: the caption is aligned within the inner
    // height, and only the clip reaches half a height further for descenders.
    const OX_Rect t{x + marginX, b.y + marginY + vOffset, w - 2.0f * marginX, b.h - 2.0f * marginY};
    // A text box 12 high gets a clip 18 high, while the alignment still works with 12.
    const OX_Rect reach{t.x, t.y, t.w, t.h * 1.5f};
    context->setFontSize(fontSize);
    context->saveState();
    // If the text area lies outside the old clip, an empty clip hides the caption. The save and
    // restore around it keep this narrower clip from affecting later drawing.
    context->setClipRect(touches(reach, clip) ? intersection(reach, clip) : OX_Rect{t.x, t.y, 0, 0});
    context->drawText(text.c_str(), t, alignment, vAlignment);
    context->restoreState();
}

// ---------------------------------------------------------------------------
// Hint text, mouse and keys

std::string Control::getString() {
    const auto it = userData().find(kHintKey);
    if (it == userData().end()) return {};
    // The pointer form of any_cast gives null for a value of another type instead of throwing, so
    // a hint stored as anything but std::string reads as empty.
    const auto* hint = std::any_cast<std::string>(&it->second);
    return hint ? *hint : std::string();
}

void Control::clearHint() {
    // A null provider withdraws the hint. Buttons without a hint send nothing and so leave the
    // status text alone.
    if (hasUserData(kHintKey)) send(0, kMsgStatusText, 0, nullptr);
}

bool Control::wantsMouseMoved() {
    // The cast matters because the class has several bases: the pointer travels as void*, so the
    // receiver must get the address of the OX_StringProvider part and cast back to exactly that
    // type.
    if (hasUserData(kHintKey)) send(0, kMsgStatusText, 0, static_cast<OX_StringProvider*>(this));
    return true;
}

void Control::mouseExited() { clearHint(); }

void Control::doubleClick(const vec2* point, uint32_t modifiers) {
    clearHint();
    if (mouseDelegate && point) mouseDelegate->mouseDelegate_doubleClick(this, *point, modifiers);
}

bool Control::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    if ((modifiers & kModControl) && menuDelegate) {
        // The menu delegate goes first on a control click; if it reports the click as not handled,
        // the click continues to the mouse delegate like a normal one.
        const auto [handled, result] = menuDelegate->menuDelegate_performMenu(this, *point, modifiers);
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
    // This check also guards the call below, since acceptsKeyValueControl() is true only when
    // keyDelegate is set.
    if (!acceptsKeyValueControl()) return false;
    return keyDelegate->keyDelegate_handleKey(this, charCode, modifiers);
}

// ---------------------------------------------------------------------------
// Delegates from the parent

void Control::resolveDelegates() {
    OX_ViewControl* parentControl = getParentControl();
    if (!parentControl) return;
    // Only empty slots are filled, so a delegate chosen by the owner wins and repeated calls
    // change nothing already set. keyDelegate is not looked up here; the owner must set it.
    if (!menuDelegate) menuDelegate = dynamic_cast<OX_View_MenuDelegate*>(parentControl);
    if (!mouseDelegate) mouseDelegate = dynamic_cast<OX_View_MouseDelegate*>(parentControl);
    if (!progressDelegate) progressDelegate = dynamic_cast<OX_View_ProgressDelegate*>(parentControl);
}

intptr_t Control::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // Both messages are handled because the parent may be known at either point. The message still
    // goes on to the base class afterwards.
    if (message == kMsgViewInitialized || message == kMsgControlInserted) resolveDelegates();
    return OX_FontControl::receive(sender, message, argument, data);
}

}  // namespace OX_StateButton

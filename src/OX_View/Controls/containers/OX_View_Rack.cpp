/*
 * Stacks child controls from top to bottom in up to 32 named units and shows those whose unit is
 * set in unitMask. Commands, wheel and dragging mostly just change unitMask, scrollOffset or
 * speed; arrangeUnits, run by the timer, then moves the children a step closer to their places and
 * measures contentHeight. Scrolling, clamping and the scroll bar rely on that height from the
 * latest pass. Messages from other controls arrive in receive, which can show, hide, select or
 * adopt a child's unit.
 */
#include "OX_View/Controls/containers/OX_View_Rack.h"

#include <cmath>
#include <cstring>

#include "OX_View/Controls/common/OX_CapsuleRect.h"
#include "OX_View/Controls/containers/OX_ContainerKit.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"

namespace {

namespace MF = platform::x11::MenuFlag;

// The order has to match the kRack... indices below, which getColour is called with.
const OX_String32 kRackColours[] = {"Background", "Border", "ScrollBorder", "ScrollBar"};
const OX_String32 kRackGraphics[] = {"RackBackground"};
enum : int32_t { kRackBackground = 0, kRackBorder = 1, kRackScrollBorder = 2, kRackScrollBar = 3 };
// Left margin of the units while they all fit; it drops to 0 when the scroll bar is needed.
constexpr float kFitInset = 6.0f;

}  // namespace

OX_View_Rack::OX_View_Rack(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName("Rack");
    factory = &OX_View_Rack::create;
    container = true;
    // Every possible unit gets a name at once, including those not yet in use, because findUnit
    // searches the whole table.
    OX_ContainerKit::numberNames(unitNames, kMaxUnits, "RackUnit %d");
    numItems = 0;
    currentItem = 0;
    initControl(0, 0, nullptr, 0, nullptr, 4, kRackColours, 1, kRackGraphics, true);
}

OX_ViewControl* OX_View_Rack::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_View_Rack(owner, rect); }

// ---------------------------------------------------------------------------
// Units

int32_t OX_View_Rack::findUnit(const char* unitName) const {
    // Answers -1 for null or an unknown name. Of two units with the same name the lower one is
    // found, so the other cannot be reached by name.
    if (!unitName) return -1;
    for (int32_t i = 0; i < kMaxUnits; ++i)
        if (std::strncmp(unitNames[i], unitName, sizeof(OX_String32)) == 0) return i;
    return -1;
}

const char* OX_View_Rack::getItemName(int32_t item) {
    return item >= 0 && item < kMaxUnits ? unitNames[item] : nullptr;
}

void OX_View_Rack::selectItem(int32_t item) {
    if (item < 0 || item >= kMaxUnits) return;
    currentItem = static_cast<uint8_t>(item);
    // Sent even when the unit was already the current one.
    send(OX_ViewMan::kGuiMask, kMsgItemSelected, item, nullptr);
    redraw();
}

void OX_View_Rack::addItem() {
    // A full rack leaves currentItem alone, so a child added without units then joins whichever
    // unit is current.
    if (numItems >= kMaxUnits) {
        OX_STD::print("ERROR: rack %s has %d units already", name, kMaxUnits);
        return;
    }
    ++numItems;
    selectItem(numItems - 1);
}

void OX_View_Rack::addSubControl(OX_ViewControl* child, int32_t mask, bool relativeBounds) {
    if (!child) return;
    // A child without units gets a unit of its own (the last one once all
    // 32 are taken).
    if (mask == -1) {
        addItem();
        // Shifts an unsigned 1 because unit 31 needs the top bit; the signed mask merely carries
        // the bits.
        mask = static_cast<int32_t>(1u << currentItem);
    }
    OX_ViewControl::addSubControl(child, mask, relativeBounds);
    // A child of a visible unit is placed at once. Another one is hidden here and appears when its
    // unit is switched on and arrangeUnits runs.
    if (shown && (static_cast<uint32_t>(mask) & unitMask))
        arrangeUnits();
    else
        child->setShown(false, kAllLayers, false);
}

void OX_View_Rack::unitCommand(const char* unitName, int32_t op) {
    // Units opened or closed by command glide faster than the resting speed of 0.35.
    speed = 0.75f;
    const int32_t unit = findUnit(unitName);
    if (unit < 0) return;
    const uint32_t bit = 1u << unit;
    switch (op) {
        case 0:
            // Just the bit changes here; the next arrangeUnits hides the children and closes the
            // gap.
            unitMask &= ~bit;
            redraw();
            break;
        case 1:
            unitMask |= bit;
            redraw();
            break;
        case 2:
            // Choosing the selected unit again sends no highlight messages but still brings it
            // into view below.
            if (std::strncmp(selectedUnit, unitNames[unit], sizeof(OX_String32)) != 0) {
                // Has to go out before the copy, since the message points at selectedUnit itself
                // and should still carry the old name.
                if (selectedUnit[0]) send(OX_ViewMan::kGuiMask, kMsgHighlight, 0, selectedUnit);
                OX_STD::Strcpy32(selectedUnit, unitNames[unit]);
                send(OX_ViewMan::kGuiMask, kMsgHighlight, 1, selectedUnit);
            }
            if (arrangeMode != kArrangeNone) bringIntoView(unit);
            break;
        default:
            break;
    }
}

void OX_View_Rack::clampScroll() {
    // Keeps the offset between bounds.h - contentHeight and 0: 500 pixels of content in a rack of
    // 300 allow -200 to 0. It expects content taller than the rack; with 200 in 300 the second
    // test would push the units down by 100.
    if (scrollOffset > 0) scrollOffset = 0;
    if (scrollOffset < bounds.h - contentHeight) scrollOffset = bounds.h - contentHeight;
}

void OX_View_Rack::bringIntoView(int32_t unit) {
    const int32_t bit = static_cast<int32_t>(1u << unit);
    for (OX_ViewControl* c = getFirstChildControl(); c;) {
        // Fetched before moveToFirst relinks the child; read afterwards, it would lead back to the
        // old head of the list and walk the earlier children again.
        OX_ViewControl* following = c->getNextControl();
        if (c->getLayerMask() & bit) {
            const OX_Rect& r = *c->getRect();
            if (arrangeMode == kSelectedOnTop) {
                // The unit goes to the head of the list, so the view returns to the top to show
                // it. The new order is lasting, not just a matter of scrolling.
                scrollOffset = 0;
                c->moveToFirst();
                redraw();
            } else if (arrangeMode == kAutoScroll) {
                const bool inside = r.y >= bounds.y && r.y + r.h <= bounds.y + bounds.h;
                if (!inside && contentHeight > bounds.h) {
                    // Centres the child: in a rack at 0 with height 300, a child of height 100 at
                    // 400 and offset 0 give 100 - 400 + 0 = -300, which puts the child at 100 to
                    // 200. clampScroll then gives up the centring near either end.
                    scrollOffset = (bounds.h - r.h) * 0.5f + (bounds.y - r.y) + scrollOffset;
                    clampScroll();
                    redraw();
                }
            }
        }
        c = following;
    }
}

void OX_View_Rack::arrangeUnits() {
    // Uses the height measured by the previous pass; the end of this one compares it with the new
    // height.
    const bool overflowing = bounds.h < contentHeight;
    float y = bounds.y + scrollOffset;
    bool moved = false;
    for (OX_ViewControl* c = getFirstChildControl(); c; c = c->getNextControl()) {
        const OX_Rect& r = *c->getRect();
        // Children outside the visible units are hidden and take no room in the stack.
        if (!(static_cast<uint32_t>(c->getLayerMask()) & unitMask)) {
            if (c->isShown(false)) c->setShown(false, kAllLayers, false);
            continue;
        }
        // dx and dy are distances still to go, not positions.
        float dy = y - r.y;
        const float dx = bounds.x - r.x + (overflowing ? 0.0f : kFitInset);
        if (dx != 0 || dy != 0) {
            // Longer ways are covered in parts and the last 10 pixels at once. At speed 0.35 a gap
            // of 100 shrinks to 65, 43, 28, 19, 13 and 9, and then closes; without that limit the
            // truncated steps would stall just short of the goal.
            if (dy > 10 || dy < -10) dy *= speed;
            c->setPosition(false, false, std::trunc(dx), std::trunc(dy));
            moved = true;
        }
        // Adds up goals, not present positions, so the children below head for their final places
        // while those above are still moving.
        y += r.h;
        // r refers to the child's live rectangle, so this sees the position after the move. Units
        // scrolled out of the rack are hidden until they touch its edge again.
        const bool visible = r.y + r.h >= bounds.y && r.y <= bounds.y + bounds.h;
        if (visible != c->isShown(false)) c->setShown(visible, kAllLayers, false);
    }
    // Once everything rests, the slow glide returns; wheel and dragging raise speed to 1 so that
    // the units follow at once.
    if (!moved) speed = 0.35f;
    contentHeight = y - (bounds.y + scrollOffset);
    const bool fitsNow = contentHeight <= bounds.h;
    if (fitsNow)
        scrollOffset = 0;
    else if (scrollOffset < bounds.h - contentHeight)
        scrollOffset = bounds.h - contentHeight;
    // Units stand 6 pixels in from the left edge while everything fits and
    // at the edge while the scroll bar shows.
    if (fitsNow == overflowing) {
        if (fits != fitsNow) redraw();
        fits = fitsNow;
        if (OX_ViewControl* first = getFirstChildControl())
            first->setPosition(true, false, fitsNow ? kFitInset : -kFitInset, 0);
    }
}

void OX_View_Rack::setShown(bool show, int32_t mask, bool withSiblings) {
    // The rack's own state changes only if the mask meets its layers; the children below follow
    // shown, not the argument, and so keep to the rack's real state.
    if (layerMask & mask) {
        shown = show;
        editFlags &= ~kEditSelected;
    }
    if (OX_ViewControl* child = getFirstChildControl()) {
        // Hiding comes first: a child on both a hidden and a visible unit is hit by both calls,
        // and the later one has to win.
        child->setShown(false, static_cast<int32_t>(~unitMask), true);
        child->setShown(shown, static_cast<int32_t>(unitMask), true);
    }
    if (withSiblings)
        if (OX_ViewControl* n = getNextControl()) n->setShown(show, mask, true);
    redraw();
}

void OX_View_Rack::timer() {
    // One tick is one step of the glide, so a hidden rack does not move its units.
    if (shown) arrangeUnits();
}

// ---------------------------------------------------------------------------
// Mouse and menus

void OX_View_Rack::mouseWheel(int32_t amount, uint32_t) {
    if (contentHeight <= bounds.h) return;
    // 30 pixels per wheel step: an amount of -2 scrolls the units up by 60, as far as the clamp
    // allows.
    scrollOffset = static_cast<float>(amount) * 30.0f + scrollOffset;
    clampScroll();
    redraw();
    speed = 1.0f;
}

bool OX_View_Rack::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    if (modifiers & kModControl) {
        if (!viewMan) return false;
        viewMan->beginMenu(this, *point, 0);
        // The id holds the argument in the high 16 bits and the kind, 5, in the low 16;
        // handleMenuItem takes it apart the same way.
        viewMan->addMenuItem(0, 1 * 65536 + 5, "auto scroll", nullptr,
                             MF::Checkable | (arrangeMode == kAutoScroll ? MF::Checked : 0u), nullptr);
        viewMan->addMenuItem(0, 2 * 65536 + 5, "selected on top", nullptr,
                             MF::Checkable | (arrangeMode == kSelectedOnTop ? MF::Checked : 0u), nullptr);
        // The menu takes the whole press: nothing is dragged after it.
        viewMan->popupItemMenu();
        return false;
    }
    lastPointer = *point;
    scrollDragging = false;
    // Dragging starts in the strip at the right edge, and only while there is something to scroll;
    // other presses are answered with false.
    if (point->x - bounds.x - bounds.w > -kScrollBarWidth && contentHeight > bounds.h) {
        speed = 1.0f;
        scrollDragging = true;
        return true;
    }
    return false;
}

void OX_View_Rack::mouseDrag(const vec2* point) {
    if (!point) return;
    if (scrollDragging && bounds.h > 0) {
        // The pointer's way is scaled from bar to content and reversed: with 600 pixels in a rack
        // of 300, dragging 10 down changes the offset by -20. The test for a positive height
        // protects the division.
        scrollOffset = std::trunc(scrollOffset - (contentHeight / bounds.h) * (point->y - lastPointer.y));
        clampScroll();
        redraw();
        speed = 1.0f;
    }
    // Kept up to date on every move, so each drag adds just the way since the last one.
    lastPointer = *point;
}

bool OX_View_Rack::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // Without an entry the kind is -1, which matches no command.
    const int32_t kind = entry ? (entry->id & 0xffff) : -1;
    const int32_t argument = entry ? (entry->id >> 16) & 0xffff : 0;
    if (tag == 0) {
        // Both modes share one field, so choosing one ends the other, and choosing the ticked one
        // returns to no arranging.
        if (kind == OX_EditMenuCmd_ControlSpecific && argument == 1)
            arrangeMode = arrangeMode == kAutoScroll ? kArrangeNone : kAutoScroll;
        if (kind == OX_EditMenuCmd_ControlSpecific && argument == 2)
            arrangeMode = arrangeMode == kSelectedOnTop ? kArrangeNone : kSelectedOnTop;
        return true;
    }
    if (tag == kEditMenuTag && kind == OX_EditMenuCmd_ControlSpecific) {
        switch (argument) {
            case 1:
                movable = !movable;
                break;
            case 2:
                if (viewMan && viewMan->getSelection())
                    viewMan->getSelection()->selectionMessage(this, kMsgEmbedToLayer,
                                                              static_cast<int32_t>(1u << currentItem), nullptr);
                break;
            case 3:
                hideOnInit = !hideOnInit;
                break;
            case 4:
                // The name is edited in its own buffer, so the message that ends the input needs
                // no more than a redraw.
                if (viewMan) viewMan->startTextInputInplace(this, 32, unitNames[currentItem], unitNames[currentItem]);
                break;
            default:
                break;
        }
        return true;
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}

bool OX_View_Rack::performEditMenu(const vec2* point, bool begin) {
    if (!viewMan) return false;
    // Only the call that began the menu pops it up; otherwise the caller still adds entries and
    // shows it.
    if (begin) {
        beginEditMenu(point);
    }
    OX_ViewControl::performEditMenu(point, false);
    if (viewMan->getSelection()) {
        viewMan->addMenuItem(0, 0, "-", nullptr, MF::Separator, nullptr);
        const int32_t sub = viewMan->addSubMenu(0, "Selection", nullptr, false);
        viewMan->addMenuItem(sub, 2 * 65536 + 5, "embed to Layer", nullptr, 0, nullptr);
    }
    viewMan->addMenuItem(0, 0, "-", nullptr, MF::Separator, nullptr);
    char title[64];
    std::snprintf(title, sizeof title, "rename %s", unitNames[currentItem]);
    viewMan->addMenuItem(0, 4 * 65536 + 5, title, nullptr, MF::CopyTitle, nullptr);
    viewMan->addMenuItem(0, 0, "-", nullptr, MF::Separator, nullptr);
    viewMan->addMenuItem(0, 1 * 65536 + 5, "movable", nullptr,
                         MF::Checkable | (movable ? MF::Checked : 0u), nullptr);
    viewMan->addMenuItem(0, 3 * 65536 + 5, "hideOnInit", nullptr,
                         MF::Checkable | (hideOnInit ? MF::Checked : 0u), nullptr);
    if (begin) return viewMan->popupItemMenu() != 0;
    return true;
}

// ---------------------------------------------------------------------------
// Messages

void OX_View_Rack::embed(OX_ViewControl* sender, int32_t mask) {
    const float before = sender->getRect()->x;
    sender->redraw();
    // Has to leave the old parent before it joins this one, and is redrawn first so that its old
    // place is repainted.
    sender->unlink();
    addSubControl(sender, mask, false);
    OX_STD::print("OX_Message_PaneEmbedToLayerReply %s - %f %f", sender->getName(), before, sender->getRect()->x);
}

intptr_t OX_View_Rack::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    const bool fromControl = sender && (sender->messageMask & kControlMask);
    auto* control = fromControl ? static_cast<OX_ViewControl*>(sender) : nullptr;
    switch (message) {
        case kMsgUnitCommand:
            // Unknown names are dropped here, before unitCommand would change the speed.
            if (findUnit(static_cast<const char*>(data)) >= 0) unitCommand(static_cast<const char*>(data), argument);
            break;
        case kMsgEmbedToLayer:
            if (control) {
                OX_STD::print("OX_Message_PaneEmbedToLayerReply from %s", control->getName());
                if (OX_ContainerKit::mayEmbed(this, control)) embed(control, argument);
            }
            break;
        case kMsgTextInputDone:
            redraw();
            break;
        case kMsgPreferencesReloaded:
            // A rack marked hideOnInit returns to its hidden start state after a reload.
            if (hideOnInit) setShown(false, kAllLayers, false);
            break;
        case kMsgHighlight:
            // Follows highlights in one of the arranging modes; switching a highlight off scrolls
            // nothing.
            if (argument >= 1 && arrangeMode != kArrangeNone) {
                const int32_t unit = findUnit(static_cast<const char*>(data));
                if (unit >= 0) bringIntoView(unit);
            }
            break;
        case kMsgUnitMask:
            if (control) {
                const int32_t unit = findUnit(static_cast<const char*>(data));
                // Answers a pane that has taken a new module name: its mask becomes the one bit of
                // the unit so named, for example 4 for unit 2. An unknown name leaves the mask as
                // it was.
                if (unit >= 0) control->setLayerMask(static_cast<int32_t>(1u << unit));
            }
            break;
        default:
            break;
    }
    // Every message goes on to the base class, also those handled above, and its answer is the one
    // returned.
    return OX_ViewControl::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_Rack::drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                            bool withSiblings) {
    OX_ContainerKit::drawClipped(this, context, dirty, drawSelf, drawOverlay, withSiblings);
}

void OX_View_Rack::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect& r = bounds;
    OX_ContainerKit::drawBackground(context, r, numGraphics > 0 ? graphics[0] : nullptr, getColour(kRackBackground),
                                    getColour(kRackBorder));
    if (OX_Colour* c = getColour(kRackScrollBorder)) {
        context->setColour(c);
        context->strokeRect(OX_Rect{r.x + r.w - kScrollBarWidth + 0.5f, r.y + 0.5f, kScrollBarWidth, r.h - 1}, 0.8f);
    }
    OX_Colour* bar = getColour(kRackScrollBar);
    if (bar && contentHeight > r.h) {
        // The visible share of the content sets the thumb's length and travel. With 600 pixels in
        // a rack of 300, k is 0.5 and the thumb 148.5 long; at the lowest offset, -300, its top is
        // at 151.5 and it ends exactly at 300.
        const float k = r.h / contentHeight;
        fillCapsuleRect(context, bar,
                        OX_Rect{r.x + r.w - kScrollBarWidth + 0.5f + 1, r.y + 0.5f + 1 - k * scrollOffset, 10,
                                (r.h - 3) * k},
                        true, false);
    }
}

void OX_View_Rack::drawEditOverlay(OX_Context* context) {
    OX_ViewControl::drawEditOverlay(context);
    if (context && isInEditMode()) OX_ContainerKit::drawLayerCaption(context, bounds, name, currentItem);
}

// ---------------------------------------------------------------------------
// Script

void OX_View_Rack::writeControl(FILE* file) {
    OX_ViewControl::writeControl(file);
    if (!file) return;
    // Writes the names of units in use; the index goes along as id, so setProperty puts each back
    // into the same slot.
    for (int32_t i = 0; i < numItems; ++i)
        std::fprintf(file, "\nPROPERTY control='%s' name='layer' id='%d' value='%s'", name, i, unitNames[i]);
    // Flags are written only in the state that setProperty acts on: YES here and below, NO for
    // allowSwapping.
    if (movable) std::fprintf(file, "\nPROPERTY control='%s' name='movable' id='0' value='YES'", name);
    if (hideOnInit) std::fprintf(file, "\nPROPERTY control='%s' name='hideOnInit' id='0' value='YES'", name);
    if (!allowSwapping) std::fprintf(file, "\nPROPERTY control='%s' name='allowSwapping' id='0' value='NO'", name);
}

void OX_View_Rack::setProperty(const char* property, int32_t id, const char* value) {
    OX_ViewControl::setProperty(property, id, value);
    if (!property || !value) return;
    if (std::strcmp(property, "layer") == 0) {
        // The id comes from the script, so it is checked before it indexes unitNames.
        if (id < 0 || id >= kMaxUnits) {
            OX_STD::print("ERROR: rack %s has no unit %d; at most %d units", name, id, kMaxUnits);
            return;
        }
        OX_STD::Strcpy32(unitNames[id], value);
        // Naming a unit also brings it and those before it into use: id 4 in an empty rack makes
        // five units, and the first four keep the names they had.
        if (id >= numItems) numItems = static_cast<uint8_t>(id + 1);
    } else if (std::strcmp(property, "movable") == 0 && std::strcmp(value, "YES") == 0) {
        movable = 1;
    } else if (std::strcmp(property, "hideOnInit") == 0 && std::strcmp(value, "YES") == 0) {
        hideOnInit = 1;
    } else if (std::strcmp(property, "allowSwapping") == 0 && std::strcmp(value, "NO") == 0) {
        allowSwapping = 0;
    }
}

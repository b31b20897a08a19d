/*
 * Keeps an ordered list of its children, the items, and stacks them along one axis with margins
 * and spacing. setItems resolves names to children and works out what came and went; layoutRack
 * then places, slides or hides them and fits the rack's own length. Showing the rack, a new
 * direction and checkLayout go through the same layoutRack, which first finishes running
 * animations so that it measures settled rectangles. An enclosing scroll view supplies the window
 * and direction and is asked to scroll to a single new item. The lists hold plain pointers to
 * children, so a deleted child has to be taken out of them.
 */
#include "OX_View/Controls/containers/OX_View_StackedRack.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "OX_View/Controls/containers/OX_ContainerKit.h"
#include "OX_View/Controls/containers/OX_View_ScrollView.h"
#include "OX_View/OX_Animation.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"

namespace {

const OX_String32 kStackedRackColours[] = {"Background", "Border", "ScrollBorder", "ScrollBar"};
const OX_String32 kStackedRackGraphics[] = {"RackBackground"};
const OX_String32 kDirectionNames[] = {"Vertical", "Horizontal", ""};
enum : int32_t { kStackedRackBackground = 0, kStackedRackBorder = 1 };

bool contains(const std::vector<OX_ViewControl*>& list, const OX_ViewControl* c) {
    return std::find(list.begin(), list.end(), c) != list.end();
}

}  // namespace

OX_View_StackedRack::OX_View_StackedRack(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName("StackedRack");
    factory = &OX_View_StackedRack::create;
    container = true;
    initControl(0, 0, nullptr, 0, nullptr, 4, kStackedRackColours, 1, kStackedRackGraphics, true);
}

OX_View_StackedRack::~OX_View_StackedRack() {
    if (viewMan) {
        // Animations refer to the rack and its children by pointer, so they are dropped here,
        // while the child list can still be walked: this body runs before the base destructor.
        viewMan->getAnimations().cancel(this);
        for (OX_ViewControl* c = getFirstChildControl(); c; c = c->getNextControl()) viewMan->getAnimations().cancel(c);
    }
}

OX_ViewControl* OX_View_StackedRack::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_StackedRack(owner, rect);
}

int32_t OX_View_StackedRack::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    out[0] = intRow("Direction", &direction, kDirectionNames, 0, 1, 0, 1);
    out[1] = floatRow("Margin Left", &marginLeft, 0, 99, 8, 1);
    out[2] = floatRow("Margin Right", &marginRight, 0, 99, 8, 1);
    out[3] = floatRow("Margin Top", &marginTop, 0, 99, 8, 1);
    out[4] = floatRow("Margin Bottom", &marginBottom, 0, 99, 8, 1);
    out[5] = floatRow("Subview Spacing", &spacing, 0, 99, 8, 1);
    return 6;
}

// ---------------------------------------------------------------------------
// Items

std::pair<const char*, size_t> OX_View_StackedRack::itemKey(const char* name, size_t n) {
    // The key is the last word of the name, returned as a pointer into it with a length and not
    // terminated there: "Main Filter" gives "Filter". A name without a space is its own key.
    if (!name) return {"", 0};
    n = strnlen(name, n);
    size_t last = n;
    for (size_t i = n; i-- > 0;)
        if (name[i] == ' ') {
            last = i;
            break;
        }
    if (last == n) return {name, n};
    // A last word of one character brings the word before it along: "Filter Env 2" has 12
    // characters, its last space is at 10, and the key is "Env 2". With no earlier space the
    // single character is dropped instead, so "Env 2" gives "Env".
    if (n >= 2 && last == n - 2) {
        for (size_t j = last; j-- > 0;)
            if (name[j] == ' ') return {name + j + 1, n - j - 1};
        return {name, last};
    }
    return {name + last + 1, n - last - 1};
}

OX_ViewControl* OX_View_StackedRack::findItem(const char* key, size_t length) {
    // The caller's key is compared as it stands, while child names go through itemKey: "Filter"
    // finds a child called "Main Filter", but the full name does not. The first match in child
    // order wins.
    const std::string wanted(key ? key : "", key ? strnlen(key, length) : 0);
    for (OX_ViewControl* c = getFirstChildControl(); c; c = c->getNextControl()) {
        const char* childName = c->getName();
        const auto k = itemKey(childName, strnlen(childName, sizeof(OX_String32)));
        if (k.second == wanted.size() && std::memcmp(k.first, wanted.data(), k.second) == 0) return c;
    }
    OX_STD::print("%s", fmt::format("ERROR: OX_View_StackedRack::findItem('{}') failed.", wanted).c_str());
    return nullptr;
}

std::vector<OX_ViewControl*> OX_View_StackedRack::findItems(const std::vector<std::string>& names) {
    std::vector<OX_ViewControl*> found;
    // Names without a child are left out, so the result can be shorter; the order of the names
    // becomes the stacking order.
    for (const std::string& n : names)
        if (OX_ViewControl* c = findItem(n.c_str(), n.size())) found.push_back(c);
    return found;
}

void OX_View_StackedRack::setItems(const std::vector<std::string>& names, AnimHint hint) {
    std::vector<OX_ViewControl*> fresh = findItems(names);
    // The resolved children are compared in order, so repeating a call restarts no animation,
    // while a mere change of order does lay out again.
    if (fresh == items) return;
    // Starts as the whole old list and loses each item that stays: going from A B C to B D leaves
    // A and C as removed, with D added.
    removedItems = items;
    items = fresh;
    std::vector<OX_ViewControl*> added;
    for (OX_ViewControl* c : items) {
        if (contains(removedItems, c))
            removedItems.erase(std::remove(removedItems.begin(), removedItems.end(), c), removedItems.end());
        else
            added.push_back(c);
    }
    // Several new items offer no single place to scroll to, so focus is then null.
    OX_ViewControl* focus = added.size() == 1 ? added.front() : nullptr;
    layoutRack(items, focus, hint, added, removedItems);
}

void OX_View_StackedRack::checkLayout() {
    const bool vertical = direction == kVertical;
    for (size_t i = 1; i < items.size(); ++i) {
        const OX_Rect& prev = *items[i - 1]->getRect();
        const OX_Rect& r = *items[i]->getRect();
        // Each item should begin one spacing after the end of the one before: y 10, height 50 and
        // spacing 8 put the next at 68. The first mismatch lays out the whole list, so the loop
        // can end there.
        const float expected = vertical ? prev.y + prev.h + spacing : prev.x + prev.w + spacing;
        if ((vertical ? r.y : r.x) != expected) {
            layoutRack(items, nullptr, AnimHint::Default, {}, {});
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Layout

void OX_View_StackedRack::settleAnimations() {
    if (!viewMan) return;
    OX::Animation::Manager& animations = viewMan->getAnimations();
    for (OX_ViewControl* c = getFirstChildControl(); c; c = c->getNextControl()) {
        // The jump to the end comes first; cancelling alone would leave the control halfway, and
        // the next layout would measure from there.
        animations.skipToEnd(c);
        animations.cancel(c);
    }
    animations.skipToEnd(this);
    animations.cancel(this);
}

void OX_View_StackedRack::layoutRack(const std::vector<OX_ViewControl*>& list, OX_ViewControl* focus, AnimHint hint,
                                     const std::vector<OX_ViewControl*>& added,
                                     const std::vector<OX_ViewControl*>& removed) {
    // Copies: the lists may be the rack's own, which the animations do not touch.
    const std::vector<OX_ViewControl*> layoutItems = list, leaving = removed;
    settleAnimations();
    // What an earlier layout was sliding out is hidden now, as its
    // completion would have done.
    for (OX_ViewControl* c = getFirstChildControl(); c; c = c->getNextControl())
        if (!contains(layoutItems, c) && !contains(leaving, c) && c->isShown(false))
            c->setShown(false, kAllLayers, false);

    const bool vertical = direction == kVertical;
    const OX_Rect rack = bounds;
    // pos is relative to the rack's corner, so absolute places add rack.x and rack.y. With margins
    // and spacing of 8 and heights of 100 and 50, the items go to 8 and 116 and the content needs
    // 174.
    vec2 pos{marginLeft, marginTop};
    float focusPosition = 0.0f;
    OX::Animation::Manager* animations = viewMan ? &viewMan->getAnimations() : nullptr;
    for (OX_ViewControl* item : layoutItems) {
        OX_Rect& r = *item->getRect();
        if (contains(added, item)) {
            // In a hidden rack a new item is not shown yet; setShown does that later and lays out
            // again.
            if (shown) item->setShown(true, kAllLayers, false);
            vec2 start{r.x, r.y};
            bool move = true;
            // A slide that fits the direction starts one rack width or height away on the side the
            // item comes from, so SlideLeft starts on the right. Otherwise the item starts just
            // outside the leading edge, by its own size.
            if (vertical) {
                if (hint == AnimHint::SlideLeft)
                    start = {rack.x + pos.x + rack.w, rack.y + pos.y};
                else if (hint == AnimHint::SlideRight)
                    start = {rack.x + pos.x - rack.w, rack.y + pos.y};
                else
                    start = {rack.x + pos.x, rack.y - r.h};
            } else {
                if (hint == AnimHint::Immediate)
                    move = false;
                else if (hint == AnimHint::SlideUp)
                    start = {rack.x + pos.x, rack.y + pos.y + rack.h};
                else if (hint == AnimHint::SlideDown)
                    start = {rack.x + pos.x, rack.y + pos.y - rack.h};
                else
                    start = {rack.x - r.w, rack.y + pos.y};
            }
            if (move) item->moveTo(&start, false);
        }
        // A hidden item gets no slot: pos does not advance, and the items after it close up.
        if (!item->isShown(true)) continue;
        // Read after the move above through the live reference r, so the glide begins at the entry
        // point.
        const vec2 rel{r.x - rack.x, r.y - rack.y};
        if (rel.x != pos.x || rel.y != pos.y) {
            if (hint == AnimHint::Immediate || !animations) {
                const vec2 to{rack.x + pos.x, rack.y + pos.y};
                item->moveTo(&to, false);
            } else {
                animations->add(OX::Animation::Animation(
                    item, OX::Animation::AnimFunc::createTranslateToRelative(rel, pos), OX::Animation::easeOutCubic,
                    nullptr));
            }
        }
        if (item == focus) focusPosition = vertical ? pos.y : pos.x;
        (vertical ? pos.y : pos.x) += (vertical ? r.h : r.w) + spacing;
    }
    for (OX_ViewControl* c : leaving) {
        const OX_Rect& r = *c->getRect();
        const vec2 rel{r.x - rack.x, r.y - rack.y};
        // Only the sideways slides show an item leaving. It has to stay visible on the way, so
        // hiding it is left to the completion.
        if ((hint == AnimHint::SlideRight || hint == AnimHint::SlideLeft) && animations) {
            const vec2 to{rel.x + (hint == AnimHint::SlideRight ? rack.w : -rack.w), rel.y};
            animations->add(OX::Animation::Animation(
                c, OX::Animation::AnimFunc::createTranslateToRelative(rel, to), OX::Animation::easeOutCubic,
                [](OX_ViewControl* target, OX::Animation::Manager*) {
                    if (target) target->setShown(false, kAllLayers, false);
                }));
        } else {
            c->setShown(false, kAllLayers, false);
        }
    }
    if (!layoutItems.empty()) (vertical ? pos.y : pos.x) -= spacing;
    float length = vertical ? pos.y + marginBottom : pos.x + marginRight;
    if (OX_ViewControl* p = getParentControl()) {
        const float parentLength = vertical ? p->getRect()->h : p->getRect()->w;
        // The rack is at least as long as its parent: content of 174 in a parent 400 high gives
        // 400.
        if (parentLength > length) length = parentLength;
    }
    const float current = vertical ? bounds.h : bounds.w;
    if (length != current) {
        // A new item out of sight is scrolled into it while the rack grows.
        auto* scrollView = dynamic_cast<OX_View_ScrollView*>(getParentControl());
        if (focus && scrollView) {
            const float sp = scrollView->getScrollBar().getPosition();
            const OX_Rect& f = *focus->getRect();
            const OX_Rect& window = *scrollView->getRect();
            // Out of sight means starting before the scroll position or ending past the window: at
            // position 0 in a window of 300, an item at 280 with height 100 ends at 380 and is
            // scrolled to.
            if (sp > focusPosition ||
                focusPosition + (vertical ? f.h : f.w) > sp + (vertical ? window.h : window.w))
                scrollView->createScrollAnimator(focusPosition);
        }
        if (animations && hint != AnimHint::Immediate && getParentControl()) {
            animations->add(OX::Animation::Animation(
                this,
                vertical ? OX::Animation::AnimFunc::createSizeVertical(current, length)
                         : OX::Animation::AnimFunc::createSizeHorizontal(current, length),
                OX::Animation::easeOutCubic, nullptr));
        } else {
            (vertical ? bounds.h : bounds.w) = length;
            // Set directly, the new length has to be reported here, or a scroll view would keep
            // the old length in its bar.
            if (OX_ViewControl* p = getParentControl()) p->receive(this, kMsgBoundsChanged, 0, nullptr);
        }
    }
    if (hint == AnimHint::Immediate) settleAnimations();
}

// ---------------------------------------------------------------------------
// Visibility, messages, drawing

void OX_View_StackedRack::setShown(bool show, int32_t mask, bool withSiblings) {
    if (layerMask & mask) {
        if (!show && shown) redraw();
        shown = show;
        editFlags &= ~kEditSelected;
    }
    // Showing the rack brings back only its items; children that setItems took out stay hidden.
    for (OX_ViewControl* c = getFirstChildControl(); c; c = c->getNextControl())
        c->setShown(show && contains(items, c), kAllLayers, false);
    if (withSiblings)
        if (OX_ViewControl* n = getNextControl()) n->setShown(show, mask, true);
    // Layouts made while the rack was hidden passed over the hidden items, so the places are
    // worked out again, without animation.
    if (show) layoutRack(items, nullptr, AnimHint::Immediate, {}, {});
    redraw();
}

intptr_t OX_View_StackedRack::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgViewInitialized) {
        if (auto* scrollView = dynamic_cast<OX_View_ScrollView*>(getParentControl())) {
            const OX_Rect window = scrollView->getContentRect();
            const vec2 to{window.x, window.y};
            moveTo(&to, false);
            bounds.w = window.w;
            bounds.h = window.h;
            boundsChanged();
        }
    } else if (message == kMsgScrollDirection) {
        direction = argument == 0 ? kVertical : kHorizontal;
        layoutRack(items, nullptr, AnimHint::Default, {}, {});
        redraw();
    } else if (message == kMsgControlDeleted && sender && sender != this) {
        // The items point at children; a deleted one leaves both lists.
        auto* gone = static_cast<OX_ViewControl*>(sender);
        items.erase(std::remove(items.begin(), items.end(), gone), items.end());
        removedItems.erase(std::remove(removedItems.begin(), removedItems.end(), gone), removedItems.end());
        // The deleted control serves here only as a pointer to compare and cancel by. This branch
        // starts no layout, so the gap stays until the next one.
        if (viewMan) viewMan->getAnimations().cancel(gone);
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

bool OX_View_StackedRack::performEditMenu(const vec2* point, bool begin) {
    if (!viewMan) return false;
    if (begin) {
        beginEditMenu(point);
    }
    // The base gets false, so beginning and popping up the menu stay with the outermost call.
    OX_ViewControl::performEditMenu(point, false);
    if (begin) return viewMan->popupItemMenu() != 0;
    return true;
}

void OX_View_StackedRack::drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                                   bool withSiblings) {
    OX_ContainerKit::drawClipped(this, context, dirty, drawSelf, drawOverlay, withSiblings);
}

void OX_View_StackedRack::draw(OX_Context* context) {
    OX_ContainerKit::drawBackground(context, bounds, numGraphics > 0 ? graphics[0] : nullptr, getColour(kStackedRackBackground),
                                    getColour(kStackedRackBorder));
}

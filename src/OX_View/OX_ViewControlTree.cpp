// The control tree: adding children, showing and hiding by layers, moving,
// aligning, resizing and scaling with the subtree, the selection and linked
// controls, bounds queries, hit tests and the automatic name label.
//
// Sibling lists are walked in loops and only the descent into children
// recurses, so long sibling lists do not deepen the stack.
#include <cstring>
#include <vector>

#include "OX_View/OX_ControlRoles.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"

namespace {

// All four edges count as inside: with x 10 and w 20, both 10 and 30 match, so two controls that
// share an edge both contain a point on it.
bool containsPoint(const OX_Rect& r, const vec2& p) {
    return r.x <= p.x && p.x <= r.x + r.w && r.y <= p.y && p.y <= r.y + r.h;
}

// Payload of kMsgLinkedResize, with the edge amounts in the sense moveAndResizeBy uses. It lives
// on that method's stack, so a receiver must not keep the pointer.
struct TreeResizeRecord {
    int32_t zero;
    float left, top, right, bottom;
};

}  // namespace

// Links the child, makes its bounds absolute if they were given relative to this control,
// registers it with the manager and gives it this control's shown state. The layer mask has to be
// set before setShown, which tests it.
void OX_ViewControl::addSubControl(OX_ViewControl* child, int32_t mask, bool relativeBounds) {
    if (!child) return;
    addChild(child);
    if (relativeBounds) {
        const vec2 origin{bounds.x, bounds.y};
        // Only the child's subtree: makeAbsolute would also move its siblings.
        child->bounds.x += origin.x;
        child->bounds.y += origin.y;
        if (OX_ViewControl* grandChild = child->getFirstChildControl()) {
            // Taken after the child itself was moved. With this control at x 100, a child at 10
            // goes to 110 and a grandchild at 2 goes to 112.
            const vec2 childOrigin{child->bounds.x, child->bounds.y};
            grandChild->makeAbsolute(&childOrigin);
        }
        child->boundsChanged();
    }
    child->layerMask = mask;
    if (viewMan) viewMan->addControl(child, this);
    child->setShown(shown, kAllLayers, false);
}

// The mask chooses among the controls at this level. A match then takes its subtree along, as the
// children are called with kAllLayers.
void OX_ViewControl::setShown(bool show, int32_t mask, bool withSiblings) {
    for (OX_ViewControl* c = this; c; c = withSiblings ? c->getNextControl() : nullptr) {
        if (c->layerMask & mask) {
            // Must come before shown is cleared, so that the redraw is requested while the control
            // still counts as shown.
            if (!show && c->shown) c->redraw();
            c->shown = show;
            // The selection mark is dropped on showing as well as on hiding.
            c->editFlags &= ~kEditSelected;
            if (OX_ViewControl* child = c->getFirstChildControl()) child->setShown(show, kAllLayers, true);
        }
        c->redraw();
    }
}

// Looks at this control's own state alone; a parent's state reaches it through setShown, not
// through a query here.
bool OX_ViewControl::isShown(bool respectHidden) {
    if (respectHidden && (editFlags & kEditHidden)) return false;
    return shown;
}

// Passes the notice up with this control as the sender, so an ancestor hears of its direct child
// and not of the control where the change began.
void OX_ViewControl::childChanged(OX_ViewControl*, int32_t what, void* data) {
    if (OX_ViewControl* p = getParentControl()) p->childChanged(this, what, data);
}

// A hidden control does not show itself; it asks its parent to do so, and without a parent nothing
// happens.
void OX_ViewControl::ensureVisible() {
    if (isShown(true)) return;
    if (OX_ViewControl* p = getParentControl()) p->receive(this, kMsgEnsureVisible, 0, nullptr);
}

// Bounds are absolute, so the whole subtree has to move by the same amount as the control.
void OX_ViewControl::setPosition(bool withSiblings, bool withSelection, float dx, float dy) {
    for (OX_ViewControl* c = this; c; c = withSiblings ? c->getNextControl() : nullptr) {
        const OX_Rect before = c->bounds;
        c->bounds.x += dx;
        c->bounds.y += dy;
        if (OX_ViewControl* child = c->getFirstChildControl()) child->setPosition(true, withSelection, dx, dy);
        // Siblings are switched off here, so the move follows the selection chain without dragging
        // the neighbours of the linked controls along.
        if (withSelection && c->isSelected() && c->nextSelected) c->nextSelected->setPosition(false, true, dx, dy);
        c->boundsChanged();
        if (c->shown) {
            // The old area has to be repainted from the saved copy, since redraw comes after the
            // bounds have changed.
            if (before.w > 0 && before.h > 0 && c->viewMan) c->viewMan->invalidateRect(&before);
            c->redraw();
        }
    }
}

void OX_ViewControl::moveTo(const vec2* point, bool withSelection) {
    // The target becomes a distance so that the subtree follows: from (40, 20) to (50, 10) is a
    // move by (10, -10).
    if (point) setPosition(false, withSelection, point->x - bounds.x, point->y - bounds.y);
}

// Turns parent-relative bounds into absolute ones for this control, its following siblings and
// their subtrees. Run it once per tree: a second run would add the origins again.
void OX_ViewControl::makeAbsolute(const vec2* origin) {
    if (!origin) return;
    for (OX_ViewControl* c = this; c; c = c->getNextControl()) {
        c->bounds.x += origin->x;
        c->bounds.y += origin->y;
        if (OX_ViewControl* child = c->getFirstChildControl()) {
            // Read after the origin was added, because the children need the absolute position of
            // their parent.
            const vec2 own{c->bounds.x, c->bounds.y};
            child->makeAbsolute(&own);
        }
        c->boundsChanged();
    }
}

void OX_ViewControl::alignTo(const OX_Rect* reference, int32_t alignment, bool withSelection) {
    if (!reference) return;
    std::vector<OX_ViewControl*> visited;
    for (OX_ViewControl* c = this; c; c = withSelection && c->isSelected() ? c->nextSelected : nullptr) {
        // Ends the walk if the selection chain leads back to a control that was already aligned.
        for (OX_ViewControl* v : visited)
            if (v == c) return;
        visited.push_back(c);
        OX_Rect placed = c->bounds;
        placed.alignTo(*reference, alignment);
        // Selection is off because this loop follows the chain itself; otherwise linked controls
        // would be moved a second time.
        c->setPosition(false, false, placed.x - c->bounds.x, placed.y - c->bounds.y);
        c->boundsChanged();
    }
}

// Positive amounts push an edge outwards: with x 100 and w 50, left 5 and right 5 give x 95 and w
// 60. Children keep their place and size.
void OX_ViewControl::moveAndResizeBy(bool withSelection, float left, float top, float right, float bottom) {
    // Redrawn before and after the change, so that both the old and the new area are covered.
    if (shown) redraw();
    bounds.x -= left;
    bounds.y -= top;
    bounds.w += left + right;
    bounds.h += top + bottom;
    // The size stops at 6: a width of 10 with left -8 would come to 2 and is raised to 6.
    if (bounds.w < 6.0f) bounds.w = 6.0f;
    if (bounds.h < 6.0f) bounds.h = 6.0f;
    if (withSelection && nextSelected) nextSelected->moveAndResizeBy(true, left, top, right, bottom);
    if (shown) redraw();
    if (viewMan && viewMan->isLinkPropagationEnabled()) {
        TreeResizeRecord record{0, left, top, right, bottom};
        send(kControlMask, kMsgLinkedResize, 0, &record);
    }
    boundsChanged();
}

// Scales the size and keeps the control's own position; the children are scaled and spread out
// from its top left corner.
void OX_ViewControl::scaleBy(bool withSiblings, bool withSelection, float sx, float sy) {
    for (OX_ViewControl* c = this; c; c = withSiblings ? c->getNextControl() : nullptr) {
        if (c->shown) c->redraw();
        c->bounds.w *= sx;
        c->bounds.h *= sy;
        if (OX_ViewControl* first = c->getFirstChildControl()) {
            first->scaleBy(true, false, sx, sy);
            // The child's distance from its parent grows by the factor: with the parent at 10, a
            // child at 30 and sx 2, it moves by 20 * (2 - 1) to 50. setPosition takes its subtree
            // along, which keeps the inner offsets just scaled.
            for (OX_ViewControl* child = first; child; child = child->getNextControl())
                child->setPosition(false, false, (child->bounds.x - c->bounds.x) * (sx - 1.0f),
                                   (child->bounds.y - c->bounds.y) * (sy - 1.0f));
        }
        if (withSelection && c->isSelected() && c->nextSelected) c->nextSelected->scaleBy(withSiblings, true, sx, sy);
        c->boundsChanged();
        if (c->shown) c->redraw();
    }
}

// Nothing to refresh at this level; the methods above call it once the new bounds are stored.
void OX_ViewControl::boundsChanged() {}

// Hands out the live rectangle: a write through it neither calls boundsChanged nor redraws.
OX_Rect* OX_ViewControl::getBounds() { return &bounds; }

void OX_ViewControl::getBoundsCopy(OX_Rect* out) {
    if (out) *out = bounds;
}

// Returns the distance from the parent, not an absolute position: a child at 130 in a parent at
// 100 gives 30. Without a parent the stored value is returned.
float OX_ViewControl::toAbsoluteX() {
    OX_ViewControl* p = getParentControl();
    return p ? bounds.x - p->getRect()->x : bounds.x;
}

float OX_ViewControl::toAbsoluteY() {
    OX_ViewControl* p = getParentControl();
    return p ? bounds.y - p->getRect()->y : bounds.y;
}

// Without accumulate, out is overwritten with this control's bounds. With it, out must already
// hold a rectangle, which is widened by this control and its following siblings. Children count
// just in edit mode.
void OX_ViewControl::getTotalBounds(OX_Rect* out, bool accumulate) {
    if (!out) return;
    for (OX_ViewControl* c = this; c; c = accumulate ? c->getNextControl() : nullptr) {
        if (accumulate || c != this)
            out->unite(c->bounds);
        else
            *out = c->bounds;
        if (c->isInEditMode()) {
            if (OX_ViewControl* child = c->getFirstChildControl()) child->getTotalBounds(out, true);
        }
    }
}

void OX_ViewControl::setLayerMask(int32_t mask) { layerMask = mask; }
int32_t OX_ViewControl::getLayerMask() { return layerMask; }
int32_t OX_ViewControl::getHitPriority() { return hitPriority; }
void OX_ViewControl::setHitPriority(int32_t priority) { hitPriority = priority; }

// ---------------------------------------------------------------------------
// Hit tests

OX_ViewControl* OX_ViewControl::getControlInPoint(const vec2* point, bool relative, OX_ViewControl* best) {
    if (!point) return nullptr;
    // Step 1 walks the later siblings first (each passing its candidate on);
    // the walk is collected here and unwound from the last sibling back.
    std::vector<std::pair<OX_ViewControl*, OX_ViewControl*>> chain;  // (control, best passed to it)
    OX_ViewControl* passed = best;
    for (OX_ViewControl* c = this; c; c = c->getNextControl()) {
        chain.emplace_back(c, passed);
        // The last sibling is not weighed as a candidate, since it is the first to be asked for
        // its own answer below.
        if (!c->getNextControl()) break;
        const int32_t bestPriority = passed ? passed->hitPriority : 0;
        const bool beats = c->hitPriority > bestPriority ||
                           (c->hitPriority == bestPriority && passed &&
                            (c->viewMan ? c->viewMan->getZOrderIndex(c) : -1) >
                                (passed->viewMan ? passed->viewMan->getZOrderIndex(passed) : -1));
        // A control of priority 0 under the point replaces the candidate without a comparison;
        // others must beat it by priority or, on a tie, by z order.
        if (c->isShown(true) && containsPoint(c->bounds, *point) && (c->hitPriority == 0 || beats)) passed = c;
    }
    // The last sibling answers from steps 2-6; each earlier one returns a
    // later sibling's non-null answer, else its own.
    OX_ViewControl* answer = nullptr;
    // Counts down without wrapping the unsigned index: three entries are visited as 2, 1, 0.
    for (size_t i = chain.size(); i-- > 0;) {
        if (answer) return answer;
        OX_ViewControl* c = chain[i].first;
        OX_ViewControl* given = chain[i].second;
        answer = c->hitSelf(point, relative, given);
    }
    return answer;
}

// Answers for one control and its subtree, with best as the candidate from earlier siblings. A
// hidden control hides its children from the test too.
OX_ViewControl* OX_ViewControl::hitSelf(const vec2* point, bool relative, OX_ViewControl* best) {
    if (!isShown(true)) return nullptr;
    if (relative) OX_STD::print("getControlInPoint RELATIVE");
    const bool inside = containsPoint(bounds, *point);
    OX_ViewControl* child = getFirstChildControl();
    // In edit mode children may lie outside their parent, so a miss on the parent does not end the
    // search there.
    if (!inside && !(child && isInEditMode())) return nullptr;
    const int32_t bestPriority = best ? best->hitPriority : 0;
    // A control without a manager gets -1 and so loses a tie to a registered one with an index of
    // 0 or more.
    auto frontIndex = [](OX_ViewControl* c) { return c && c->viewMan ? c->viewMan->getZOrderIndex(c) : -1; };
    const bool beats =
        hitPriority > bestPriority || (hitPriority == bestPriority && best && frontIndex(this) > frontIndex(best));
    // Outside edit mode this also cuts off the children. With no best to beat, the bar is 0, so a
    // negative priority is turned away.
    if (hitPriority != 0 && !beats && !isInEditMode()) return nullptr;
    if (child) {
        // The children start afresh without a candidate, and a hit among them goes before this
        // control.
        if (OX_ViewControl* hit = child->getControlInPoint(point, relative, nullptr)) return hit;
        return inside ? this : nullptr;
    }
    if (hitPriority != 0) return inside ? this : nullptr;
    OX_ViewControl* p = getParentControl();
    if (best && p) {
        const int32_t parentPriority = p->hitPriority;
        // A leaf of priority 0 gives way to best if its parent ranks lower: a best of 2 wins over
        // a parent of 0.
        if (parentPriority < bestPriority || (parentPriority == bestPriority && frontIndex(p) < frontIndex(best)))
            return best;
    }
    return inside ? this : nullptr;
}

OX_ViewControl* OX_ViewControl::getChildInPoint(const vec2* point) {
    if (!point) return nullptr;
    // Follows the previous links, nearest first; neither this control nor its children are tested.
    for (OX_Tree* t = previous; t; t = t->getPrevious()) {
        auto* c = static_cast<OX_ViewControl*>(t);
        if (c->isShown(true) && containsPoint(c->bounds, *point)) return c;
    }
    return nullptr;
}

// Returns the first overlap in sibling order, or the deeper control found in its subtree. Touching
// edges count: a box from 0 to 10 meets a rectangle that starts at 10.
OX_ViewControl* OX_ViewControl::getControlInRect(const OX_Rect* rect, bool relative) {
    if (!rect) return nullptr;
    for (OX_ViewControl* c = this; c; c = c->getNextControl()) {
        if (!c->isShown(true)) continue;
        OX_Rect box = c->bounds;
        if (relative) OX_STD::print("getControlInRect RELATIVE");
        // In edit mode the box grows to take in the children, so one that lies outside its parent
        // can still be reached.
        if (c->isInEditMode()) c->getTotalBounds(&box, false);
        if (box.x + box.w >= rect->x && rect->y + rect->h >= box.y && box.y + box.h >= rect->y &&
            rect->x + rect->w >= box.x) {
            if (OX_ViewControl* child = c->getFirstChildControl())
                if (OX_ViewControl* hit = child->getControlInRect(rect, relative)) return hit;
            return c;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Name labels

void OX_ViewControl::createNameLabel(uint32_t flags) {
    if (!viewMan) return;
    OX_ViewControl* label = viewMan->createControl(labelTypeName(), nullptr);
    if (!label) return;
    // A label type without this role is still added, but gets no text.
    if (auto* text = dynamic_cast<OX_LabelRole*>(label)) {
        text->setText(name);
        text->setParentLabel(true);
    }
    addSubControl(label, kAllLayers, true);
    // The alignment sits above the low 8 bits: flags 0x0305 give 3. Aligning comes after adding,
    // which would otherwise shift the aligned position by this control's origin.
    label->alignTo(&bounds, static_cast<int32_t>(flags >> 8), false);
    label->setEditMode(true);
    // Needed because addSubControl gave the label this control's shown state, which may be hidden.
    label->setShown(true, kAllLayers, true);
    label->redraw();
}

void OX_ViewControl::setLabelText(const char* text) {
    OX_ViewControl* first = getFirstChildControl();
    // Type names are compared by pointer, so both calls must return the same string object. The
    // cast below relies on controls of that type having the label role.
    if (container || !first || first->getTypeName() != labelTypeName()) return;
    dynamic_cast<OX_LabelRole*>(first)->setText(text);
    first->redraw();
}

// The caption of the nearest ancestor that has one; this control's own caption is not considered.
std::string OX_ViewControl::panelTitle() const {
    for (const OX_ViewControl* c = getParentControl(); c; c = c->getParentControl())
        if (!c->caption.empty()) return c->caption;
    return {};
}

std::string OX_ViewControl::panelName() const {
    if (caption.empty()) return {};
    const std::string title = panelTitle();
    // A caption Cutoff below a panel titled Filter gives 'Filter / Cutoff'; captions further up
    // are not added.
    return title.empty() ? caption : title + " / " + caption;
}

// A label in first place among the children goes before the control's own text, and null means
// that neither is a label.
const char* OX_ViewControl::getLabelText() {
    OX_ViewControl* first = getFirstChildControl();
    if (!container && first && first->getTypeName() == labelTypeName())
        return dynamic_cast<OX_LabelRole*>(first)->getText();
    if (getTypeName() == labelTypeName()) return dynamic_cast<OX_LabelRole*>(this)->getText();
    return nullptr;
}

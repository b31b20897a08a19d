// The control base's mouse and wheel entries and its skin-edit mode: host
// gestures and undo records around the control's own handlers outside edit
// mode; selecting, moving, resizing and deleting controls, with undo, inside
// it.
#include <cstdio>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {

// One bit per edge or move, kept in the low half of editFlags from press to release. Several edge
// bits may be set at once, as at a corner.
constexpr uint32_t kDragMove = 0x1, kDragLeft = 0x2, kDragTop = 0x4, kDragRight = 0x8, kDragBottom = 0x10;
constexpr uint32_t kDragBits = 0x1f;
// Edges that each handle drags, indexed by the result of hitTestHandle, clockwise from the top
// left corner. Handle 0 gives 0x6, left and top; handle 4 gives 0x18, right and bottom.
constexpr int32_t kHandleEdges[8] = {0x6, 0x4, 0xc, 0x8, 0x18, 0x10, 0x12, 0x2};

int32_t kindOf(const ParamInfo* p) { return p ? p->baseKind() : -1; }

// Kinds whose values an undo record can hold.
bool undoableKind(const ParamInfo* p) {
    const int32_t k = kindOf(p);
    // An empty port comes as kind -1 and fails the lower bound, so callers need no null test of
    // their own.
    return k >= 0 && k <= 5 && k != 3;
}

void showBounds(OX_ViewMan* vm, OX_ViewControl* control, uint8_t state) {
    OX_ViewStatusInfo* info = vm ? vm->getStatusInfo(1) : nullptr;
    if (!info) return;
    const OX_Rect& b = *control->getRect();
    char text[64];
    std::snprintf(text, sizeof text, "x/y %.0f/%.0f w/h %.0fx%.0f", static_cast<double>(b.x),
                  static_cast<double>(b.y), static_cast<double>(b.w), static_cast<double>(b.h));
    info->owner = control;
    info->setLabel("Bounds");
    info->setValueTextString(text);
    vm->setStatusInfoState(1, state);
}

}  // namespace

// ---------------------------------------------------------------------------
// Press, drag, release

bool OX_ViewControl::editModeMouseDown(const vec2* point, uint32_t modifiers) {
    // The drag measures its distance from this point, so it is stored before any branch can
    // return.
    if (point) lastMouseDown = *point;
    lastMouseModifiers = modifiers;
    if (isInEditMode()) {
        // Drops drag bits left from an earlier press. Without this an old resize edge would join
        // the new drag.
        editFlags &= ~0xffffu;
        if (modifiers & kModControl) {
            performEditMenu(point, true);
            return false;
        }
        if (editFlags & kEditClickThrough) {
            OX_STD::print("click-through edit mode is not meant for controls");
            mouseDown(point, modifiers);
        }
        // Comes before the lock test, so a locked control still shows its bounds though it can't
        // be dragged.
        editBoundsProperty();
        if (editFlags & kEditLocked) return false;
        // The whole drag is worked out from these bounds, which stay fixed until the next press.
        dragStartBounds = bounds;
        OX_ViewControl* selection = viewMan ? viewMan->getSelection() : nullptr;
        const int32_t handle = point ? bounds.hitTestHandle(*point) : -1;
        if (!(editFlags & kEditNoResize) && viewMan && viewMan->isResizeEnabled() && handle >= 0 && handle < 8) {
            // The record is pushed before the first change, while the bounds are still the old
            // ones. It starts at the head of the selection and follows the chain from there.
            if (selection) selection->pushEditUndo("resize", 0, false, false);
            editFlags |= static_cast<uint32_t>(kHandleEdges[handle]);
            return true;
        }
        if (selection) selection->pushEditUndo("move", 1, false, false);
        editFlags |= kDragMove;
        return true;
    }

    // While this is set, beginWheelEdit opens no gestures or records of its own, as the press has
    // done so.
    mouseHeld = true;
    OX_View_Interface* vi = viewInterface();
    // A press that opens a menu: its gestures wait for a value it sets.
    const bool menu = pressOpensMenu(point, modifiers);
    if (viewMan) viewMan->deferPressGestures(menu ? this : nullptr);
    for (int32_t i = 0; i < numPorts; ++i) {
        const OX_parameter* p = ports[i].parameter;
        if (!p) continue;
        if ((p->flags & ParamInfo::kFlagAutomatable) && vi && !menu && portTakesPressGesture(i))
            vi->setParameterGesture(p->ParamID, true);
        // A single record of the whole state stands in for the parameter records of this port and
        // those after it, so the loop ends here.
        if (p->flags & ParamInfo::kFlagStateUndo) {
            if (viewMan) viewMan->pushUndo(new OX_ViewControl_StateUndo(viewMan, "preset"));
            break;
        }
        if (!(p->flags & ParamInfo::kFlagNoUndo) && undoableKind(p) && portTakesPressUndo(i) && viewMan)
            viewMan->pushUndo(new OX_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", i, this));
    }
    // With mouse input off the press still counts as taken. What was opened above stays open until
    // editModeMouseUp closes it.
    if (!mouseInputEnabled) return true;
    if (mouseDown(point, modifiers)) return true;
    // Refused: no gesture stays open and no record of this press remains.
    if (viewMan) viewMan->commitUndo();
    closePressGestures();
    mouseHeld = false;
    return false;
}

// Ends the gestures a press began. It picks ports by the same flag and the same
// portTakesPressGesture as the press did, so that answer must not change while the button is held,
// or a gesture would stay open.
void OX_ViewControl::closePressGestures() {
    // A secondary press closes only what its values opened.
    if (viewMan && viewMan->closeDeferredGestures(this)) return;
    OX_View_Interface* vi = viewInterface();
    if (!vi) return;
    for (int32_t i = 0; i < numPorts; ++i) {
        const OX_parameter* p = ports[i].parameter;
        if (p && (p->flags & ParamInfo::kFlagAutomatable) && portTakesPressGesture(i))
            vi->setParameterGesture(p->ParamID, false);
    }
}

// In edit mode each call finds where the edge or corner should be from the start bounds plus the
// full pointer distance, then passes on only the difference from the current bounds. With a start
// x of 100, a pointer 30 to the right and a control already at 120, the target is 130 and the step
// 10, if nothing snaps. Snapping therefore doesn't add up over many calls.
void OX_ViewControl::editModeMouseDrag(const vec2* point) {
    if (!isInEditMode()) {
        if (mouseInputEnabled) mouseDrag(point);
        return;
    }
    if (!point) return;
    const vec2 d{point->x - lastMouseDown.x, point->y - lastMouseDown.y};
    const OX_Rect& s = dragStartBounds;
    OX_ViewControl* selection = viewMan ? viewMan->getSelection() : nullptr;
    // With a selection, the step measured on the pressed control is applied from the head of the
    // chain; otherwise the control moves alone.
    OX_ViewControl* target = selection ? selection : this;
    const bool withSelection = selection != nullptr;
    auto snapped = [this](vec2 q) {
        vec2 offset{};
        if (viewMan) viewMan->getSnapOffset(q, offset);
        return vec2{q.x + offset.x, q.y + offset.y};
    };
    if (editFlags & kDragMove) {
        const vec2 q = snapped(vec2{s.x + d.x, s.y + d.y});
        target->setPosition(false, withSelection, q.x - bounds.x, q.y - bounds.y);
    }
    // Edge amounts are positive when the edge goes outwards: a left edge at 100 pulled to 90 gives
    // 10. A corner runs two of these blocks, one for each axis.
    if (editFlags & kDragLeft) {
        const vec2 q = snapped(vec2{s.x + d.x, s.y + d.y});
        target->moveAndResizeBy(withSelection, bounds.x - q.x, 0, 0, 0);
    }
    if (editFlags & kDragTop) {
        const vec2 q = snapped(vec2{s.x + d.x, s.y + d.y});
        target->moveAndResizeBy(withSelection, 0, bounds.y - q.y, 0, 0);
    }
    // Right and bottom snap the lower right corner instead of the origin, since that is the point
    // being dragged.
    if (editFlags & kDragRight) {
        const vec2 q = snapped(vec2{s.x + s.w + d.x, s.y + s.h + d.y});
        target->moveAndResizeBy(withSelection, 0, 0, q.x - (bounds.x + bounds.w), 0);
    }
    if (editFlags & kDragBottom) {
        const vec2 q = snapped(vec2{s.x + s.w + d.x, s.y + s.h + d.y});
        target->moveAndResizeBy(withSelection, 0, 0, 0, q.y - (bounds.y + bounds.h));
    }
    showBounds(viewMan, this, 1);
}

void OX_ViewControl::editModeMouseUp(const vec2* point) {
    if (isInEditMode()) {
        editFlags &= ~kDragBits;
        return;
    }
    // The control's own handler goes first, so a value it sets on release still falls inside the
    // open gesture and before the undo commit.
    if (mouseInputEnabled) mouseUp(point);
    closePressGestures();
    mouseHeld = false;
    if (viewMan) viewMan->commitUndo();
}

// ---------------------------------------------------------------------------
// Wheel gestures

void OX_ViewControl::beginWheelEdit() {
    wheelEditActive = true;
    // A held button has already opened the gestures, and opening them again would nest them.
    if (mouseHeld || !isWheelEditable()) return;
    OX_View_Interface* vi = viewInterface();
    for (int32_t i = 0; i < numPorts; ++i) {
        const OX_parameter* p = ports[i].parameter;
        if (!p) continue;
        // Unlike a press, the wheel asks for neither the automatable flag nor
        // portTakesPressGesture. endWheelEdit walks the ports by the same plain rule.
        if (vi) vi->setParameterGesture(p->ParamID, true);
        if (!(p->flags & ParamInfo::kFlagNoUndo) && undoableKind(p) && portTakesPressUndo(i) && viewMan)
            viewMan->pushUndo(new OX_ViewControl_ParameterUndo(viewMan, "Wheel Parameter", p, this));
    }
}

void OX_ViewControl::endWheelEdit() {
    // Without a beginWheelEdit before it this closes and commits nothing. isWheelEditable is asked
    // again here, so its answer has to hold from begin to end.
    if (wheelEditActive && isWheelEditable()) {
        if (OX_View_Interface* vi = viewInterface()) {
            for (int32_t i = 0; i < numPorts; ++i)
                if (const OX_parameter* p = ports[i].parameter) vi->setParameterGesture(p->ParamID, false);
        }
        if (viewMan) viewMan->commitUndo();
    }
    wheelEditActive = false;
}

// ---------------------------------------------------------------------------
// Edit mode and selection

void OX_ViewControl::setEditMode(bool on) {
    // Siblings iterate; only the descent into children recurses.
    for (OX_ViewControl* c = this; c; c = c->getNextControl()) {
        // The loop also reaches the siblings after the control it is called on, not just its
        // subtree.
        if (on)
            c->editFlags |= kEditMode;
        else
            c->editFlags &= ~kEditMode;
        if (OX_ViewControl* child = c->getFirstChildControl()) child->setEditMode(on);
        c->redraw();
    }
}

// Walks the tree, updates the marks and rebuilds the selection chain through tail, which points at
// the link to fill next. Only the topmost selected controls join: if a selected panel holds a
// selected knob, the panel is chained and the knob is merely highlighted. With a null tail the
// marks change and the old links are cleared, but no chain is built.
void OX_ViewControl::clearEditHighlight(OX_ViewControl*** tail, OX_ViewControl* target, bool insideSelected,
                                        bool clearAll) {
    for (OX_ViewControl* c = this; c; c = c->getNextControl()) {
        // Must come before the target test, or it would wipe the selection just given to the
        // target.
        if (clearAll && (c->editFlags & (kEditSelected | kEditHighlighted))) {
            c->redraw();
            c->editFlags &= ~(kEditSelected | kEditHighlighted);
        }
        if (c == target) {
            c->editFlags |= kEditSelected;
            c->redraw();
            c->buildColourRider();
        }
        if (insideSelected) {
            if (!(c->editFlags & kEditHighlighted)) c->redraw();
            c->editFlags |= kEditHighlighted;
        } else {
            if (c->editFlags & kEditHighlighted) c->redraw();
            c->editFlags &= ~kEditHighlighted;
        }
        // Cleared before the control may be appended, so no stale link survives and the last one
        // in the chain ends it with null.
        c->nextSelected = nullptr;
        if ((c->editFlags & kEditSelected) && !(c->editFlags & kEditHighlighted) && tail && *tail) {
            **tail = c;
            *tail = &c->nextSelected;
        }
        // Once a selected control is passed, insideSelected stays true for all levels below it.
        if (OX_ViewControl* child = c->getFirstChildControl())
            child->clearEditHighlight(tail, target, insideSelected || (c->editFlags & kEditSelected), clearAll);
    }
}

OX_ViewControl* OX_ViewControl::getSelectionTarget() { return nextSelected; }

bool OX_ViewControl::needsRedrawOnFocusLoss() { return false; }

void OX_ViewControl::editBoundsProperty() {
    if (isInEditMode()) showBounds(viewMan, this, 0);
}

// Kind 0 records a resize, 1 a move and 4 a deletion. For a chain A, B, C a call on A records A
// and then calls B, which calls C; followers are recorded without their children.
void OX_ViewControl::pushEditUndo(const char* undoName, int32_t kind, bool withChildren, bool withSiblings) {
    // The records themselves, then the subtree, the followers and the rest
    // of the selection, each without a second walk of what it covers.
    for (OX_ViewControl* c = this; c; c = withSiblings ? c->getNextControl() : nullptr) {
        if (c->viewMan) {
            if (kind == 0 || kind == 1)
                c->viewMan->pushUndo(new OX_ViewControl_BoundsUndo(c->viewMan, undoName, c, kind == 0));
            else if (kind == 4)
                c->viewMan->pushUndo(new OX_ViewControl_DeleteUndo(c->viewMan, undoName, c));
        }
        if (withChildren)
            if (OX_ViewControl* child = c->getFirstChildControl()) child->pushEditUndo(undoName, kind, true, true);
        // The self test keeps a control linked to itself from recursing forever.
        if (c->nextSelected && c->nextSelected != c) c->nextSelected->pushEditUndo(undoName, kind, false, false);
    }
}

// Pushes delete records for this control and those chained after it. The method itself unlinks and
// frees nothing; destroyControl does that.
void OX_ViewControl::deleteControl() { pushEditUndo("delete control", 4, false, false); }

void OX_ViewControl::destroyControl() {
    // Has to precede unlink, because redraw climbs the parents to find the visible area. After the
    // delete the caller must not touch the control, which must have been allocated with new.
    redraw();
    unlink();
    delete this;
}

// Returns true only if a record was pushed. A parameter with state undo is refused here, while a
// press would push a state record for it.
bool OX_ViewControl::pushParameterUndo(int32_t port) {
    OX_ControlPort* p = getPort(port);
    const OX_parameter* parameter = p ? p->parameter : nullptr;
    if (!parameter || parameter->hasAnyFlag(ParamInfo::kFlagNoUndo | ParamInfo::kFlagStateUndo) ||
        !undoableKind(parameter) || !viewMan)
        return false;
    viewMan->pushUndo(new OX_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", port, this));
    return true;
}

void OX_ViewControl::lockPorts(bool lock) {
    OX_View_Interface* vi = viewInterface();
    for (int32_t i = 0; i < numPorts; ++i) {
        const OX_parameter* p = ports[i].parameter;
        if (!p) {
            OX_STD::print("Port %d empty", i);
            continue;
        }
        // Skips just this port; the remaining ones are still handled.
        if (kindOf(p) == 3 || p->hasAnyFlag(ParamInfo::kFlagsNeverSaved | ParamInfo::kFlagExcluded)) {
            OX_STD::print("CAN NOT LOCK %s", p->longName);
            continue;
        }
        OX_STD::print("LOCKING %s", p->longName);
        // The bridge owns the parameter table and keeps the lock flag in it.
        if (vi) vi->setParameterLocked(const_cast<ParamInfo*>(p), lock);
    }
    // The lock marker is drawn from the parameters' flags, so a repaint is needed to show or
    // remove it.
    redraw();
}

void OX_ViewControl::applyColourChange(OX_Colour* colour, int32_t slot) {
    setColour(colour, slot);
    // Follows setColour so that the rider is built with the new colour in place.
    buildColourRider();
}

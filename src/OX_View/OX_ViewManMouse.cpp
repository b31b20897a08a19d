// Mouse dispatch: window points to GUI units, the refusals, the hit test,
// the mouse, hover and wheel-edit controls, the skin editor's selection
// clicks; and the routing of drags over the editor to the drop receiver or
// the drop-target control under the pointer.
//
// Threads: GUI thread only. eventBusy and the drag flag only guard against
// re-entry from inside a handler.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/OX_RootView.h"
#include "OX_View/OX_ArchiveReceiver.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {

// One drag dispatch at a time in the whole process.
bool gDragDispatchRunning = false;

// Half away from zero: add the largest float below 0.5 with the value's
// sign, then truncate toward zero.
float roundHalfAway(float v) {
    const float almostHalf = std::nextafter(0.5f, 0.0f);
    return std::trunc(v + std::copysign(almostHalf, v));
}

bool inside(const OX_Rect& r, vec2 p) { return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h; }

int32_t depthOf(OX_ViewControl* c) {
    int32_t depth = 0;
    for (OX_ViewControl* p = c ? c->getParentControl() : nullptr; p; p = p->getParentControl()) ++depth;
    return depth;
}

// Clears eventBusy on every way out of a handler.
struct BusyScope {
    explicit BusyScope(bool& flag) : busy(flag) { busy = true; }
    ~BusyScope() { busy = false; }
    bool& busy;
};

OX_DragDrop::Receiver* asReceiver(OX_ViewControl* c) { return dynamic_cast<OX_DragDrop::Receiver*>(c); }

}  // namespace

// ---------------------------------------------------------------------------
// Coordinates

vec2 OX_ViewMan::windowToViewPoint(vec2 window) const {
    vec2 p{window.x - rootOrigin.x, window.y - rootOrigin.y};
    if (interfaceScale != 1.0f) {
        p.x *= inverseInterfaceScale;
        p.y *= inverseInterfaceScale;
    }
    return vec2{roundHalfAway(p.x), roundHalfAway(p.y)};
}

vec2 OX_ViewMan::viewToWindowPoint(vec2 view) const { return vec2{view.x + rootOrigin.x, view.y + rootOrigin.y}; }

// ---------------------------------------------------------------------------
// Mouse control and wheel edit

void OX_ViewMan::setMouseControl(OX_ViewControl* control, bool clicked) {
    mouseControlClicked = clicked;
    OX_ViewControl* previous = mouseControl;
    mouseControl = nullptr;
    if (undoGroupOpen || undoGroupHeld) commitUndo();
    mouseControl = rootControl ? control : nullptr;
    if (previous && mouseControl && previous != mouseControl && previous->needsRedrawOnFocusLoss()) previous->redraw();
    if (!mouseControl) return;
    if (getKeyControlPreference() && !mouseControl->isInEditMode()) mouseControl->displayKeyValue();
    mouseControl->editBoundsProperty();
}

namespace {
void endWheelEditOf(OX_ViewControl*& control, int32_t& ticks) {
    if (!control) return;
    ticks = 0;
    OX_ViewControl* c = control;
    control = nullptr;
    c->endWheelEdit();
}
}  // namespace

// ---------------------------------------------------------------------------
// Press

OX_ViewControl* OX_ViewMan::overlayTakingPress(vec2 point, uint32_t modifiers) {
    if (impl->processDescription.controlFlag0 != 0) return nullptr;
    int32_t count = 0;
    while (getOverlay(count)) ++count;
    // Top first: a pane floating over the point hides what lies below it.
    for (int32_t i = count - 1; i >= 0; --i) {
        OX_ViewControl* c = getOverlay(i);
        if (!c || !c->isShown(true)) continue;
        if (c->takesOverlayPress(&point, modifiers)) return c;
        if (inside(*c->getRect(), point)) return nullptr;
    }
    return nullptr;
}

void OX_ViewMan::rebuildEditSelection(OX_ViewControl* target, bool clearAll) {
    editSelection = nullptr;
    OX_ViewControl** link = &editSelection;
    OX_ViewControl** tail = link;
    OX_ViewControl* start = editRoot ? editRoot : rootControl;
    if (start) start->clearEditHighlight(&tail, target, false, clearAll);
}

bool OX_ViewMan::handleMouseDown(vec2* point, uint32_t modifiers) {
    if (modal || !point) return false;
    if (eventBusy) {
        OX_STD::print("not taking handleMouseDown Event");
        return false;
    }
    // With skin editing on, the panel strip along the root's bottom edge is
    // reached in both modes, before anything under it (its marks, the skin)
    // takes the press. Its cells act as keys, so no event is under way.
    if (impl->processDescription.controlFlag0 != 0 && !absolutelyNoDrawing) {
        const vec2 p = windowToViewPoint(*point);
        if (auto* root = dynamic_cast<OX_RootView*>(editRoot); root && root->isInStrip(p)) {
            *point = lastMousePosition = p;
            mouseButtonDown = false;
            setMouseControl(nullptr, true);
            root->pressStrip(p);
            return false;
        }
    }
    BusyScope busy(eventBusy);
    BusyScope pressing(inMouseDown);
    ++mouseDownCount;
    keyTyping.continues = false;
    lastModifiers = modifiers;
    pressWindowPoint = *point;
    *point = windowToViewPoint(*point);
    lastMousePosition = *point;
    endWheelEditOf(wheelEditControl, wheelEditTicksLeft);

    if (excludedRect.w > 0 && inside(excludedRect, *point)) return false;
    if (pendingSetupDoneIndex >= 0) {
        OX_STD::print("omg... handleMouseDown during timed setup");
        return false;
    }
    if (absolutelyNoDrawing) {
        OX_STD::print("omg... handleMouseDown during absolutelyNoDrawing");
        return false;
    }
    if (mouseButtonDown && mouseControl) {
        OX_STD::print("dragging was interrupted. sending mouse up");
        mouseControl->mouseUp(point);
    }
    mouseButtonDown = false;
    editDragActive = false;

    if (rootControl) {
        keyNavigationDirection = 0;
        // An overlay layer that takes presses itself (the cords' bodies) comes
        // before the controls under it.
        OX_ViewControl* hit = overlayTakingPress(*point, modifiers);
        if (!hit) hit = rootControl->getControlInPoint(point, false, nullptr);
        // A press outside an open overlay closes it; only a command button
        // beside the overlay's own button takes it as well (the header's SAVE
        // while the browser is open saves). The control under a press meant
        // to close the overlay is left alone.
        bool passOn = true;
        if (!(modifiers & kModControl)) closeOverlayPanesOutside(hit, &passOn);
        if (!hit || impl->readoutControl != hit->getInstanceId()) hideValueReadout();
        if (!passOn) {
            setMouseControl(nullptr, true);
            return false;
        }
        setMouseControl(hit, true);
    }
    OX_ViewControl* control = mouseControl;
    if (!control) return false;

    const uint32_t flags = control->getEditFlags();
    if (!(flags & OX_ViewControl::kEditMode)) {
        const OX_parameter* p = control->getNumPorts() > 0 ? control->getParamInfo(0) : nullptr;
        if (p && (p->flags & ParamInfo::kFlagAutomatable) && viewInterface &&
            viewInterface->hostRequest(p->ParamID, modifiers))
            return false;
    } else if (modifiers & kModControl) {
        // Control: the control itself is operated (its edit menu). The skin
        // fills the editor, so the background of its top-level pane is where
        // no skin control lies: there the root's menu opens (saving, grid,
        // check out). With Shift the pane's own menu opens instead.
        if (!(modifiers & kModShift) && editRoot && control != editRoot && control->getParentControl() == editRoot) {
            editRoot->performEditMenu(point, true);
            return false;
        }
    } else if (modifiers & kModShift) {
        if (control == editRoot) return false;
        control->setEditFlags(control->getEditFlags() ^ OX_ViewControl::kEditSelected);
        control->redraw();
        rebuildEditSelection(nullptr, false);
        const bool selected = control->isSelected();
        if (selected) control->buildColourRider();
        editDragSelects = selected;
        editDragActive = true;
        return true;
    } else {
        const bool wasSelected = control->isSelected();
        if (!wasSelected) {
            rebuildEditSelection(control, true);
        } else {
            while (control->getParentControl() && (control->getEditFlags() & OX_ViewControl::kEditHighlighted))
                control = control->getParentControl();
            mouseControl = control;
        }
        if ((modifiers & kModOption) && editSelection) {
            cloneWithCommand = (modifiers & kModCommand) != 0;
            OX_ViewControl* copy = editSelection->clone(0, nullptr, 0, 0);
            cloneWithCommand = false;
            rebuildEditSelection(copy, true);
            if (copy) mouseControl = control = copy;
        } else if (firstClickEnabled) {
            if (!wasSelected) {
                editDragActive = editDragSelects = true;
                return true;
            }
            OX_STD::print("firstClickEnabled");
        }
    }

    // Dispatch.
    if (control->isStateBitBClear() && !control->isInEditMode()) rebuildEditSelection(control, true);
    {
        PointerEventScope pointer(*this, control);
        mouseButtonDown = control->editModeMouseDown(point, modifiers);
    }
    if (control->getNumPorts() > 0)
        if (const OX_parameter* p = control->getParamInfo(0)) noteRecentParameter(p);
    return mouseButtonDown;
}

// ---------------------------------------------------------------------------
// Drag, release

void OX_ViewMan::handleMouseDrag(vec2* point) {
    if (!point) return;
    if (editDragActive) {
        const vec2 p = windowToViewPoint(*point);
        OX_ViewControl* hit = rootControl ? rootControl->getControlInPoint(&p, false, nullptr) : nullptr;
        if (hit && mouseControl && hit != mouseControl && depthOf(hit) == depthOf(mouseControl) &&
            hit->isSelected() != editDragSelects) {
            hit->setEditFlags(hit->getEditFlags() ^ OX_ViewControl::kEditSelected);
            hit->redraw();
            rebuildEditSelection(nullptr, false);
        }
        return;
    }
    if (!mouseButtonDown) {
        handleMouseMoved(point);
        return;
    }
    if (modal) return;
    if (gDragDispatchRunning) {
        OX_STD::print("MOUSE DRAGS TWICE");
        return;
    }
    gDragDispatchRunning = true;
    *point = windowToViewPoint(*point);
    lastMousePosition = *point;
    if (mouseControl) {
        PointerEventScope pointer(*this, mouseControl);
        mouseControl->editModeMouseDrag(point);
    }
    gDragDispatchRunning = false;
}

void OX_ViewMan::handleMouseUp(vec2* point) {
    if (!mouseButtonDown) {
        eventBusy = false;
        OX_STD::print("MouseUp Without Tracking\n");
        return;
    }
    if (modal || !point) return;
    *point = windowToViewPoint(*point);
    lastMousePosition = *point;
    const uint64_t messages = impl->readoutMessages;
    if (mouseControl) {
        PointerEventScope pointer(*this, mouseControl);
        mouseControl->editModeMouseUp(point);
    }
    if (pendingUndo) commitUndo();
    mouseButtonDown = false;
    eventBusy = false;
    // Released off the control: its readout goes, unless the release itself
    // put a message there (why a cord went back).
    if (OX_ViewControl* shown = getValueReadoutControl();
        shown && !inside(*shown->getRect(), *point) && impl->readoutMessages == messages)
        hideValueReadout();
}

void OX_ViewMan::cancelPointerGesture() {
    endWheelEditOf(wheelEditControl, wheelEditTicksLeft);
    editDragActive = false;
    if (!mouseButtonDown) return;
    // The menu or dialog a control holds open ends its own way.
    if (modal) return;
    vec2 at = pressWindowPoint;
    handleMouseUp(&at);
}

void OX_ViewMan::endPressWithoutRelease() {
    if (pendingUndo) commitUndo();
    mouseButtonDown = false;
    mouseControl = nullptr;
    eventBusy = false;
    // The pointer's next movement enters the control under it afresh: the
    // control that had the press shows its value again on its own.
    if (hoverControl) {
        if (hoverWantsMoves) hoverControl->mouseExited();
        hoverControl = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Double click

bool OX_ViewMan::acceptsDoubleClick(const vec2* point, uint32_t modifiers) {
    if (modal) return false;
    if (!point || !rootControl) return true;
    const vec2 p = windowToViewPoint(*point);
    OX_ViewControl* hit = rootControl->getControlInPoint(&p, false, nullptr);
    if (hit && !hit->isInEditMode()) return hit->acceptsDoubleClick(&p, modifiers);
    return true;
}

void OX_ViewMan::handleDoubleClick(vec2* point, uint32_t modifiers) {
    if (modal || !point) return;
    if (eventBusy) {
        OX_STD::print("not taking handleDoubleClick Event");
        return;
    }
    BusyScope busy(eventBusy);
    lastModifiers = modifiers;
    *point = windowToViewPoint(*point);
    if (rootControl) {
        if (OX_ViewControl* hit = rootControl->getControlInPoint(point, false, nullptr)) {
            const char* type = hit->getTypeName();
            if (!hit->isInEditMode() || !type || std::strcmp(type, "Label") == 0) {
                PointerEventScope pointer(*this, hit);
                hit->clickThroughDoubleClick(point, modifiers);
            } else {
                // Renaming: the text input writes into the control's name.
                setTextInputTarget(hit, 32, const_cast<char*>(hit->getName()), 0);
            }
        }
    }
    if (pendingUndo) commitUndo();
}

// ---------------------------------------------------------------------------
// Moves and the wheel

void OX_ViewMan::handleMouseMoved(const vec2* point) {
    if (modal || !point) return;
    const vec2 p = windowToViewPoint(*point);
    endWheelEditOf(wheelEditControl, wheelEditTicksLeft);
    if (excludedRect.w > 0 && inside(excludedRect, p)) return;
    if (pendingSetupDoneIndex >= 0) {
        OX_STD::print("omg... handleMouseDown during timed setup");
        return;
    }
    if (absolutelyNoDrawing) {
        OX_STD::print("omg... handleMouseDown during absolutelyNoDrawing");
        return;
    }
    if (mouseButtonDown && mouseControl) {
        OX_STD::print("dragging was interrupted. sending mouse up");
        return;
    }
    OX_ViewControl* hit = rootControl ? rootControl->getControlInPoint(&p, false, nullptr) : nullptr;
    const vec2 previous = hoverPosition;
    hoverPosition = p;
    if (hoverControl) {
        if (hoverControl == hit) {
            PointerEventScope pointer(*this, hit);
            if (hoverWantsMoves) hit->mouseMoved(&previous, &p);
            return;
        }
        if (hoverWantsMoves) hoverControl->mouseExited();
        hoverControl = nullptr;
    }
    // The pointer left the control whose value is shown.
    if (!hit || impl->readoutControl != hit->getInstanceId()) hideValueReadout();
    if (hit) {
        PointerEventScope pointer(*this, hit);
        hoverWantsMoves = hit->wantsMouseMoved();
        hoverControl = hit;
    }
}

void OX_ViewMan::handleMouseExited() {
    if (mouseButtonDown) return;
    if (hoverControl) {
        if (hoverWantsMoves) hoverControl->mouseExited();
        hoverControl = nullptr;
    }
    hideValueReadout();
}

void OX_ViewMan::handleMouseWheel(vec2* point, uint32_t modifiers, float delta) {
    if (modal || eventBusy || !point) return;
    BusyScope busy(eventBusy);
    lastModifiers = modifiers;
    *point = windowToViewPoint(*point);
    lastMousePosition = *point;
    if (excludedRect.w > 0 && inside(excludedRect, *point)) return;
    const auto amount = static_cast<int32_t>(delta);
    if (wheelEditControl) {
        if (inside(*wheelEditControl->getRect(), *point)) {
            PointerEventScope pointer(*this, wheelEditControl);
            wheelEditControl->mouseWheel(amount, modifiers);
            if (wheelEditControl && wheelEditControl->isWheelEditable()) wheelEditTicksLeft = kWheelEditTicks;
            if (pendingUndo && !undoGroupHeld) commitUndo();
            return;
        }
        endWheelEditOf(wheelEditControl, wheelEditTicksLeft);
    }
    if (!rootControl) return;
    if (OX_ViewControl* hit = rootControl->getControlInPoint(point, false, nullptr)) {
        PointerEventScope pointer(*this, hit);
        hit->beginWheelEdit();
        hit->mouseWheel(amount, modifiers);
        if (hit->isWheelEditable()) setWheelEditControl(hit);
    }
    if (pendingUndo && !undoGroupHeld) commitUndo();
}

// ---------------------------------------------------------------------------
// Drag and drop

void OX_ViewMan::setDragSession(OX_DragDrop::Session* session) {
    if (session) setupArchiveReceiver(*session);
    else if (!isArchiveOperationRunning()) releaseDropReceiver();
}

void OX_ViewMan::setupArchiveReceiver(OX_DragDrop::Session& session) {
    // A receiver with a running worker must stay to finish it.
    if (isArchiveOperationRunning()) return;
    if (!OX_ArchiveReceiver::wantsSession(session)) {
        releaseDropReceiver();
        return;
    }
    auto receiver = std::make_unique<OX_ArchiveReceiver>(this);
    OX_ArchiveReceiver* entered = receiver.get();
    setDropReceiver(std::move(receiver));
    entered->dragEntered(session);
}

void OX_ViewMan::releaseDropReceiver() {
    if (impl->iteratingTimerClients) {
        impl->dropReceiverReleasePending = true;
        return;
    }
    impl->dropReceiver.reset();
}

void OX_ViewMan::setDropReceiver(std::unique_ptr<OX_DragDrop::Receiver> receiver) {
    impl->dropReceiver = std::move(receiver);
}

void OX_ViewMan::deleteDropReceiver() { impl->dropReceiver.reset(); }

OX_DragDrop::Receiver* OX_ViewMan::getDropReceiver() const { return impl->dropReceiver.get(); }

int32_t OX_ViewMan::dragUpdated(OX_DragDrop::Session& session) {
    if (OX_DragDrop::Receiver* receiver = impl->dropReceiver.get()) {
        session.setStatus(receiver->validateDrop(session));
        return session.operation();
    }
    OX_DragDrop::Receiver* old = asReceiver(mouseControl);
    const vec2 at = session.location();
    // Without a GUI the drag is over no control.
    OX_ViewControl* hit = rootControl ? rootControl->getControlInPoint(&at, false, nullptr) : nullptr;
    OX_DragDrop::Receiver* target = asReceiver(hit);
    if (hit == mouseControl) {
        if (target)
            session.setStatus(target->validateDrop(session));
        else
            session.resetStatus();
        return session.operation();
    }
    if (old) {
        session.resetStatus();
        old->dragExited(session);
    }
    mouseControl = hit;
    if (!target) {
        session.resetStatus();
        return session.operation();
    }
    target->dragEntered(session);
    session.setStatus(target->validateDrop(session));
    return session.operation();
}

bool OX_ViewMan::performDrop(OX_DragDrop::Session& session) {
    if (OX_DragDrop::Receiver* receiver = impl->dropReceiver.get()) return receiver->performDrop(session);
    const vec2 at = session.location();
    OX_ViewControl* hit = rootControl ? rootControl->getControlInPoint(&at, false, nullptr) : nullptr;
    OX_DragDrop::Receiver* target = asReceiver(hit);
    return target ? target->performDrop(session) : false;
}

int32_t OX_ViewMan::dragExited(OX_DragDrop::Session& session) {
    if (OX_DragDrop::Receiver* receiver = impl->dropReceiver.get()) {
        receiver->dragExited(session);
        // Its drag is over (a drop that started a worker keeps it busy).
        if (!isArchiveOperationRunning()) releaseDropReceiver();
    }
    if (OX_DragDrop::Receiver* target = asReceiver(mouseControl)) target->dragExited(session);
    // The next drag enters afresh: no control stays the target.
    mouseControl = nullptr;
    mouseButtonDown = false;
    session.resetStatus();
    return static_cast<int32_t>(session.clipboard().items().size());
}

void OX_ViewMan::dragSessionEnded(OX_DragDrop::Session& session, vec2 position) {
    // A receiver that started no worker has done its part: later drags
    // (also those starting in the editor) go to the controls again.
    if (impl->dropReceiver && !isArchiveOperationRunning()) releaseDropReceiver();
    mouseButtonDown = false;
    mouseControl = nullptr;
    handleMouseMoved(&position);
    OX_Clipboard::Initiator* initiator = session.clipboard().getInitiator();
    if (!initiator || !viewInterface) return;
    if (auto* named = dynamic_cast<OX_Object*>(initiator)) {
        if (const char* name = named->getName()) viewInterface->refreshPresetFolderList(name);
    }
}

// ---------------------------------------------------------------------------
// Gestures of a secondary press

void OX_ViewMan::deferPressGestures(OX_ViewControl* control) {
    impl->deferredGestureControl = control ? control->getInstanceId() : -1;
    impl->deferredGestures.clear();
}

void OX_ViewMan::openDeferredGesture(OX_ViewControl* control, const ParamInfo* parameter) {
    if (!control || !parameter || !viewInterface || impl->deferredGestureControl != control->getInstanceId()) return;
    if (!(parameter->flags & ParamInfo::kFlagAutomatable)) return;
    std::vector<int32_t>& open = impl->deferredGestures;
    if (std::find(open.begin(), open.end(), parameter->ParamID) != open.end()) return;
    open.push_back(parameter->ParamID);
    viewInterface->setParameterGesture(parameter->ParamID, true);
}

bool OX_ViewMan::closeDeferredGestures(OX_ViewControl* control) {
    if (!control || impl->deferredGestureControl != control->getInstanceId()) return false;
    const std::vector<int32_t> open = std::move(impl->deferredGestures);
    impl->deferredGestures.clear();
    impl->deferredGestureControl = -1;
    if (viewInterface)
        for (int32_t id : open) viewInterface->setParameterGesture(id, false);
    return true;
}

#include "OX_View/OX_ViewControlUndo.h"

#include <cmath>
#include <cstring>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {

int32_t kindOf(const ParamInfo* p) { return p ? p->baseKind() : -1; }

bool isScalarKind(int32_t kind) { return kind == 0 || kind == 1 || kind == 2 || kind == 5; }

// The bytes of a data parameter: its maximum, truncated.
size_t dataLength(const ParamInfo* p) { return p->maxValue > 0 ? static_cast<size_t>(p->maxValue) : 0; }

OX_UndoValue readValue(OX_View_Interface* vi, const ParamInfo* p) {
    OX_UndoValue v;
    if (!vi || !p) return v;
    const int32_t kind = kindOf(p);
    const void* cell = vi->getParameterValue(p->ParamID);
    if (isScalarKind(kind)) {
        v.present = cell != nullptr;
        if (cell) v.scalar = *static_cast<const float*>(cell);
    } else if (kind == ParamInfo::kComplex) {
        const size_t n = dataLength(p);
        if (cell && n > 0) {
            const auto* bytes = static_cast<const uint8_t*>(cell);
            v.bytes.assign(bytes, bytes + n);
            v.present = true;
        }
    }
    return v;
}

bool sameBits(float a, float b) { return a == b && !std::isnan(a) && !std::isnan(b); }

}  // namespace

// ---------------------------------------------------------------------------
// Parameter values

OX_ViewControl_ParameterUndo::OX_ViewControl_ParameterUndo(OX_ViewMan* vm, const char* recordName)
    : OX_UndoObject(vm, recordName) {}

OX_ViewControl_ParameterUndo::OX_ViewControl_ParameterUndo(OX_ViewMan* vm, const char* recordName,
                                                           const ParamInfo* p, OX_ViewControl* control)
    : OX_UndoObject(vm, recordName) {
    parameterId = p ? p->ParamID : -1;
    controlId = control ? control->getInstanceId() : -1;
    before = readValue(undoInterface(), parameter());
}

const ParamInfo* OX_ViewControl_ParameterUndo::parameter() {
    OX_View_Interface* vi = undoInterface();
    return vi && parameterId >= 0 ? vi->getParamInfo(parameterId, false) : nullptr;
}

OX_UndoValue OX_ViewControl_ParameterUndo::readAfter(const ParamInfo* p) { return readValue(undoInterface(), p); }

bool OX_ViewControl_ParameterUndo::captureAfterState() {
    changed = false;
    const ParamInfo* p = parameter();
    if (!p) return false;
    const int32_t kind = kindOf(p);
    if (isScalarKind(kind)) {
        after = readAfter(p);
        // NaN is never equal: a value that became NaN counts as changed.
        changed = !(before.present && after.present && sameBits(before.scalar, after.scalar));
        return changed;
    }
    if (kind == ParamInfo::kComplex) {
        if (dataLength(p) == 0) return false;
        OX_UndoValue now = readAfter(p);
        if (now.bytes == before.bytes) return false;
        after = std::move(now);
        changed = true;
        return true;
    }
    changed = true;
    return true;
}

void OX_ViewControl_ParameterUndo::apply(const OX_UndoValue& value) {
    const ParamInfo* p = parameter();
    OX_View_Interface* vi = undoInterface();
    if (!p || !vi) {
        OX_STD::print("undo: parameter %d is gone, nothing to restore", parameterId);
        return;
    }
    const int32_t kind = kindOf(p);
    if (isScalarKind(kind) && value.present) {
        vi->view_setParameter(p->ParamID, &value.scalar);
    } else if (kind == ParamInfo::kComplex && !value.bytes.empty()) {
        vi->view_setParameter(p->ParamID, value.bytes.data());
    }
    if (OX_ViewControl* c = findControl(controlId)) c->ensureVisible();
}

void OX_ViewControl_ParameterUndo::undo(bool) { apply(before); }

void OX_ViewControl_ParameterUndo::redo(bool) { apply(after); }

OX_ViewControl_ParameterUndoPort::OX_ViewControl_ParameterUndoPort(OX_ViewMan* vm, const char* recordName,
                                                                   int32_t portIndex, OX_ViewControl* control)
    : OX_ViewControl_ParameterUndo(vm, recordName), port(portIndex) {
    controlId = control ? control->getInstanceId() : -1;
    // The parameter bound now is the one edited: the port may be bound to
    // another by the time the step is undone, so the record keeps the
    // parameter and looks it up by itself from here on.
    OX_ControlPort* cell = control ? control->getPort(port) : nullptr;
    const ParamInfo* p = cell ? cell->parameter : nullptr;
    parameterId = p ? p->ParamID : -1;
    if (p && isScalarKind(kindOf(p))) {
        // What the control holds, as the step's end is: the engine may not
        // have taken the control's last edit yet (it waits for the host's
        // next block), and undoing to the engine's older value would skip
        // that edit.
        before.present = true;
        before.scalar = cell->cachedFloat;
    } else {
        before = readValue(undoInterface(), p);
    }
}

OX_UndoValue OX_ViewControl_ParameterUndoPort::readAfter(const ParamInfo* p) {
    if (!isScalarKind(kindOf(p))) return readValue(undoInterface(), p);
    // The port's cached value is what the control last set, while the port
    // is still bound to the edited parameter.
    OX_ViewControl* control = findControl(controlId);
    OX_ControlPort* cell = control ? control->getPort(port) : nullptr;
    if (!cell || !cell->parameter || cell->parameter->ParamID != parameterId) return readValue(undoInterface(), p);
    // Every scalar kind travels as a float, so the cache holds one.
    OX_UndoValue v;
    v.present = true;
    v.scalar = cell->cachedFloat;
    return v;
}

// ---------------------------------------------------------------------------
// Whole state

OX_ViewControl_StateUndo::OX_ViewControl_StateUndo(OX_ViewMan* vm, const char* recordName)
    : OX_UndoObject(vm, recordName) {
    OX_STD::print("OX_ViewControl_StateUndo");
    if (vm) captureState(before);
}

void OX_ViewControl_StateUndo::captureState(Snapshot& snapshot) {
    OX_View_Interface* vi = undoInterface();
    if (!vi) return;
    snapshot.state = vi->getStateInfo("Presets");
    captureName(snapshot);
}

void OX_ViewControl_StateUndo::captureName(Snapshot& snapshot) {
    OX_View_Interface* vi = undoInterface();
    if (!vi) return;
    if (OX_ViewPresetList* list = vi->getModulePresetList("Presets")) {
        snapshot.presetName = list->getCurrentPresetName();
        snapshot.presetExtension = list->getCurrentPresetExtension();
    }
}

bool OX_ViewControl_StateUndo::captureAfterState() {
    // The state after the step is read when the step is undone, not here:
    // until then the engine holds it (a later step is undone first), and
    // reading the whole state is most of a preset load's own work. The name
    // shown is kept now, as the list may show another by then.
    captureName(after);
    // Loading the same preset again is a step of its own: nothing is compared.
    return undoInterface() != nullptr;
}

void OX_ViewControl_StateUndo::apply(const Snapshot& snapshot) {
    OX_View_Interface* vi = undoInterface();
    if (!vi || snapshot.state.empty()) return;
    vi->setStateInfo(snapshot.state.data(), static_cast<int32_t>(snapshot.state.size()), "Presets");
    // The list shows the restored preset's name without loading it.
    if (OX_ViewPresetList* list = vi->getModulePresetList("Presets"))
        list->setPendingPresetFromHost(snapshot.presetName, snapshot.presetExtension);
    if (owner) owner->requestFullRefresh();
}

void OX_ViewControl_StateUndo::undo(bool) {
    // What redo brings back: the state as the step left it, with whatever
    // was changed since without an undo step of its own.
    if (OX_View_Interface* vi = undoInterface()) after.state = vi->getStateInfo("Presets");
    apply(before);
}

void OX_ViewControl_StateUndo::redo(bool) { apply(after); }

// ---------------------------------------------------------------------------
// Bounds

OX_ViewControl_BoundsUndo::OX_ViewControl_BoundsUndo(OX_ViewMan* vm, const char* recordName, OX_ViewControl* control,
                                                     bool isResize)
    : OX_UndoObject(vm, recordName), controlId(control ? control->getInstanceId() : -1), resize(isResize) {
    if (control) before = after = *control->getRect();
}

bool OX_ViewControl_BoundsUndo::captureAfterState() {
    OX_ViewControl* control = findControl(controlId);
    if (!control) return false;
    after = *control->getRect();
    return after.x != before.x || after.y != before.y || after.w != before.w || after.h != before.h;
}

void OX_ViewControl_BoundsUndo::apply(const OX_Rect& target) {
    OX_ViewControl* control = findControl(controlId);
    if (!control) {
        OX_STD::print("undo: control %d is gone, nothing to move", controlId);
        return;
    }
    const OX_Rect c = *control->getRect();
    const float dx = target.x - c.x, dy = target.y - c.y;
    if (resize)
        control->moveAndResizeBy(false, -dx, -dy, (target.w - c.w) + dx, (target.h - c.h) + dy);
    else
        control->setPosition(false, false, dx, dy);
}

void OX_ViewControl_BoundsUndo::undo(bool) { apply(before); }

void OX_ViewControl_BoundsUndo::redo(bool) { apply(after); }

// ---------------------------------------------------------------------------
// Deletion

OX_ViewControl_DeleteUndo::OX_ViewControl_DeleteUndo(OX_ViewMan* vm, const char* recordName, OX_ViewControl* control)
    : OX_UndoObject(vm, recordName),
      controlId(control ? control->getInstanceId() : -1),
      parentId(control && control->getParentControl() ? control->getParentControl()->getInstanceId() : -1),
      previousId(control && control->getPrevious() ? static_cast<OX_ViewControl*>(control->getPrevious())->getInstanceId()
                                                   : -1) {}

OX_ViewControl_DeleteUndo::~OX_ViewControl_DeleteUndo() {
    // Out of the tree, the control belongs to this record.
    delete owned;
}

bool OX_ViewControl_DeleteUndo::removeFromTree() {
    if (owned) return true;
    OX_ViewControl* control = findControl(controlId);
    if (!control) {
        OX_STD::print("undo: control %d is gone, nothing to delete", controlId);
        return false;
    }
    OX_ViewControl* parent = control->getParentControl();
    control->redraw();
    control->unlink();
    control->setNotSaved(true, false);
    if (parent) parent->redraw();
    owned = control;
    if (owner) owner->forgetControlReferences(control);
    return true;
}

bool OX_ViewControl_DeleteUndo::captureAfterState() { return removeFromTree(); }

void OX_ViewControl_DeleteUndo::undo(bool) {
    if (!owned) return;
    OX_ViewControl* parent = findControl(parentId);
    if (parentId >= 0 && !parent) {
        OX_STD::print("undo: the parent of control %d is gone, it stays deleted", controlId);
        return;
    }
    OX_ViewControl* previous = findControl(previousId);
    if (previous && previous->getParentControl() == parent) {
        owned->moveAfter(previous);
    } else if (parent && parent->getFirstChildControl()) {
        owned->moveBefore(parent->getFirstChildControl());
    } else if (parent) {
        parent->addChild(owned);
    } else if (owner) {
        owner->addControl(owned, nullptr);
    }
    OX_ViewControl* control = owned;
    owned = nullptr;
    control->setNotSaved(false, false);
    control->redraw();
}

void OX_ViewControl_DeleteUndo::redo(bool) { removeFromTree(); }

/*
 * Runs a record and its descendants as one undoable step. The static group functions walk the
 * child list depth first and call the virtual capture, undo and redo hooks, which do nothing in
 * this base class. The before-state has to be captured ahead of the change and the after-state
 * behind it. Undo and redo also set the applied marks, from which the two find functions tell the
 * current place in the history.
 */
#include "OX_View/OX_UndoObject.h"

#include <vector>

#include "OX_View/OX_ViewMan.h"

OX_UndoObject::OX_UndoObject(OX_ViewMan* viewMan, const char* recordName) : OX_GuiObject(nullptr), owner(viewMan) {
    if (recordName) setName(recordName);
}

OX_View_Interface* OX_UndoObject::undoInterface() const { return owner ? owner->getViewInterface() : nullptr; }

OX_ViewControl* OX_UndoObject::findControl(int32_t id) const {
    // A negative id counts as no control and is not looked up.
    return owner && id >= 0 ? owner->findControlByInstanceId(id) : nullptr;
}

OX_UndoObject::~OX_UndoObject() = default;

void OX_UndoObject::captureBeforeState() {}
bool OX_UndoObject::captureAfterState() { return false; }
void OX_UndoObject::undo(bool) {}
void OX_UndoObject::redo(bool) {}

namespace {
// Depth first over the children of `record` (each child's children right after it).
template <class F>
void eachChild(OX_UndoObject* record, F f) {
    for (OX_UndoObject* c = record->firstChildRecord(); c; c = c->nextRecord()) {
        f(c);
        eachChild(c, f);
    }
}
}  // namespace

void OX_UndoObject::prepareGroup(OX_UndoObject* record, bool) {
    if (!record) return;
    record->captureBeforeState();
    eachChild(record, [](OX_UndoObject* c) { c->captureBeforeState(); });
}

bool OX_UndoObject::captureGroup(OX_UndoObject* record, bool) {
    if (!record) return false;
    bool changed = record->captureAfterState();
    // The capture stands left of the || so that it runs for each child; the other way round, the
    // first change found would stop later children from storing their after-state.
    eachChild(record, [&changed](OX_UndoObject* c) { changed = c->captureAfterState() || changed; });
    return changed;
}

void OX_UndoObject::undoGroup(OX_UndoObject* record) {
    if (!record) return;
    // Reverse push order: a group with two records of one parameter ends at
    // the first record's before-state.
    std::vector<OX_UndoObject*> pushed;
    eachChild(record, [&pushed](OX_UndoObject* c) { pushed.push_back(c); });
    for (auto it = pushed.rbegin(); it != pushed.rend(); ++it) {
        (*it)->undo(false);
        (*it)->applied = false;
    }
    record->undo(true);
    record->applied = false;
}

void OX_UndoObject::redoGroup(OX_UndoObject* record) {
    if (!record) return;
    record->redo(true);
    record->applied = true;
    eachChild(record, [](OX_UndoObject* c) {
        c->redo(false);
        c->applied = true;
    });
}

OX_UndoObject* OX_UndoObject::findLastDone(OX_UndoObject* first) {
    OX_UndoObject* last = nullptr;
    // Stops at the first record not applied: with applied, applied, undone, applied it returns the
    // second.
    for (OX_UndoObject* r = first; r && r->applied; r = r->nextRecord()) last = r;
    return last;
}

OX_UndoObject* OX_UndoObject::findFirstUndone(OX_UndoObject* first) {
    for (OX_UndoObject* r = first; r; r = r->nextRecord())
        if (!r->applied) return r;
    return nullptr;
}

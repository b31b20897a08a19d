#pragma once
// OX_UndoObject: an undo record. It captures the state before a change when
// it is added to the view manager's pending group, and the state after when
// the group is committed; undo and redo re-apply either. A group is one
// record with the later records of the same gesture as its children; the
// history is the sibling list of committed groups, oldest first.
//
// Records keep ids or copies, never pointers to controls that may go away:
// findControl looks a control up by its instance id when the record runs.
//
// Threads: GUI thread.
#include "OX_View/OX_GuiObject.h"

class OX_View_Interface;
class OX_ViewControl;

class OX_UndoObject : public OX_GuiObject {
public:
    explicit OX_UndoObject(OX_ViewMan* viewMan, const char* name = nullptr);
    ~OX_UndoObject() override;

    virtual void captureBeforeState();
    // True when the state changed since captureBeforeState.
    virtual bool captureAfterState();
    virtual void undo(bool top);
    virtual void redo(bool top);

    bool isApplied() const { return applied; }
    void setApplied(bool on) { applied = on; }

    // captureBeforeState on the record and its children (with `onlyThis`,
    // not its following siblings).
    static void prepareGroup(OX_UndoObject* record, bool onlyThis);
    // captureAfterState on the record and its children; whether any changed.
    static bool captureGroup(OX_UndoObject* record, bool onlyThis);
    // Undo runs the group's records in reverse push order (the last child
    // first, the head last), redo in push order; both mark them.
    static void undoGroup(OX_UndoObject* record);
    static void redoGroup(OX_UndoObject* record);
    // The last applied group of the run at the start of the list, or null.
    static OX_UndoObject* findLastDone(OX_UndoObject* first);
    // The first group that is not applied, or null.
    static OX_UndoObject* findFirstUndone(OX_UndoObject* first);

    OX_UndoObject* nextRecord() const { return static_cast<OX_UndoObject*>(next); }
    OX_UndoObject* firstChildRecord() const { return static_cast<OX_UndoObject*>(firstChild); }

protected:
    OX_View_Interface* undoInterface() const;
    // The control of that instance id in the owner's tree; null when gone.
    OX_ViewControl* findControl(int32_t instanceId) const;

    // Records take no instance id; they keep their view manager here.
    OX_ViewMan* owner = nullptr;
    bool applied = true;
};

#pragma once
// The undo records of the controls: a parameter value (of a parameter, or of
// a control's port), the whole patch state, a control's bounds and a
// control's deletion. Each takes its before-state when made and its
// after-state when the view manager commits the group.
//
// A record names its control by instance id and its parameter by id and
// looks both up when it runs: controls may be deleted or rebuilt while the
// record waits in the history, and a record whose control is gone does
// nothing but log. The delete record owns its control while the deletion is
// in effect (the control is out of the tree then) and only then.
//
// Threads: GUI thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/OX_UndoObject.h"
#include "OrvexFrame/files/OX_Geometry.h"

class OX_ViewControl;
struct ParamInfo;

// A value of a parameter: one float (kinds 0, 1, 2 and 5) or the bytes of a
// data parameter (kind 4, as many as its maximum); other kinds hold nothing.
struct OX_UndoValue {
    bool present = false;
    float scalar = 0.0f;
    std::vector<uint8_t> bytes;
};

class OX_ViewControl_ParameterUndo : public OX_UndoObject {
public:
    // Takes the parameter's current value; `control` (may be null) is shown
    // again when the step is undone or redone.
    OX_ViewControl_ParameterUndo(OX_ViewMan* viewMan, const char* name, const ParamInfo* parameter,
                                 OX_ViewControl* control);
    bool captureAfterState() override;
    void undo(bool top) override;
    void redo(bool top) override;

    int32_t getParameterId() const { return parameterId; }
    // The parameter the step changed, once its after-state is taken; null
    // when it changed nothing (or is gone).
    const ParamInfo* changedParameter() { return changed ? parameter() : nullptr; }

protected:
    OX_ViewControl_ParameterUndo(OX_ViewMan* viewMan, const char* name);
    // The parameter now, or null when it no longer exists.
    virtual const ParamInfo* parameter();
    // The value the step ends with (the port's cached value for the port record).
    virtual OX_UndoValue readAfter(const ParamInfo* p);
    void apply(const OX_UndoValue& value);

    int32_t parameterId = -1;
    int32_t controlId = -1;
    OX_UndoValue before;
    OX_UndoValue after;
    bool changed = false;
};

// The parameter bound to a port of a control when the record is taken; the
// step restores that parameter even when the port is bound to another later.
// Both of its values are the control's (the port's cached value) while the
// port holds the parameter.
class OX_ViewControl_ParameterUndoPort : public OX_ViewControl_ParameterUndo {
public:
    OX_ViewControl_ParameterUndoPort(OX_ViewMan* viewMan, const char* name, int32_t port, OX_ViewControl* control);

    int32_t getPort() const { return port; }

protected:
    OX_UndoValue readAfter(const ParamInfo* p) override;

    int32_t port;
};

// The whole state of the "Presets" list: loading a preset is one step. The
// state before is read when the step opens; the state after only when the
// step is undone.
class OX_ViewControl_StateUndo : public OX_UndoObject {
public:
    struct Snapshot {
        std::vector<uint8_t> state;
        std::string presetName;
        std::string presetExtension;
    };
    OX_ViewControl_StateUndo(OX_ViewMan* viewMan, const char* name);
    bool captureAfterState() override;
    void undo(bool top) override;
    void redo(bool top) override;
    virtual void captureState(Snapshot& snapshot);

protected:
    void apply(const Snapshot& snapshot);
    // The name and extension of the preset the list shows, without the state.
    void captureName(Snapshot& snapshot);

    Snapshot before;
    Snapshot after;
};

// A control's move (or resize).
class OX_ViewControl_BoundsUndo : public OX_UndoObject {
public:
    OX_ViewControl_BoundsUndo(OX_ViewMan* viewMan, const char* name, OX_ViewControl* control, bool resize);
    bool captureAfterState() override;
    void undo(bool top) override;
    void redo(bool top) override;

protected:
    void apply(const OX_Rect& target);

    int32_t controlId;
    OX_Rect before;
    OX_Rect after;
    bool resize;
};

// A control's deletion: it leaves the tree when the group is committed and
// comes back at its old place when the step is undone.
class OX_ViewControl_DeleteUndo : public OX_UndoObject {
public:
    OX_ViewControl_DeleteUndo(OX_ViewMan* viewMan, const char* name, OX_ViewControl* control);
    ~OX_ViewControl_DeleteUndo() override;
    bool captureAfterState() override;
    void undo(bool top) override;
    void redo(bool top) override;

protected:
    bool removeFromTree();

    int32_t controlId;
    int32_t parentId;
    int32_t previousId;
    // Set only while the control is out of the tree: then this record owns it.
    OX_ViewControl* owned = nullptr;
};

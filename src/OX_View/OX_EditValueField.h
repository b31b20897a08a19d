#pragma once
// A skin-editor field that edits an int of another object in place (the
// grid, transform and clone-array settings of the root view, the view
// manager's cloning mode). What the designer chooses is clamped to
// minimum..maximum, written through the pointer, and the owner redraws.
// The edit-mode value fields implement it; the root view binds them by name.
//
// Threads: GUI thread.
#include <cstdint>

#include "OrvexFrame/std/OX_STD.h"

class OX_ViewControl;

class OX_EditValueField {
public:
    virtual ~OX_EditValueField() = default;
    // `names` (may be null) labels the values minimum..maximum in order;
    // `label` (may be null) is the field's caption.
    virtual void bindValue(OX_ViewControl* owner, const char* label, int32_t* value, const OX_String32* names,
                           int32_t minimum, int32_t maximum) = 0;
    // Drops a binding made with `owner` (its ints are about to go); a field
    // bound elsewhere keeps its binding.
    virtual void releaseValue(const OX_ViewControl* owner) = 0;
};

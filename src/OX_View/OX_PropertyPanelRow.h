#pragma once
// A row of the skin editor's inspector panel (the edit-menu row controls of
// the editor's own GUI script implement it): it shows and edits one colour
// slot, graphic slot, port, the name or one property of the inspected
// control. A null control binds the row to nothing.
//
// Threads: GUI thread.
#include <cstdint>

class OX_ViewControl;
struct OX_PropertyDescriptor;

class OX_InspectorRow {
public:
    virtual void bindColourSlot(OX_ViewControl* control, int32_t slot) = 0;
    virtual void bindGraphicSlot(OX_ViewControl* control, int32_t slot) = 0;
    virtual void bindPort(OX_ViewControl* control, int32_t port) = 0;
    // `name` is the control's own name field, `maxLength` its capacity.
    virtual void bindName(OX_ViewControl* control, char* name, int32_t maxLength, const char* label) = 0;
    virtual void bindProperty(OX_ViewControl* control, const OX_PropertyDescriptor& descriptor) = 0;

protected:
    ~OX_InspectorRow() = default;
};

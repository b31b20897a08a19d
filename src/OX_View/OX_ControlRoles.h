#pragma once
// What the view manager and the control base ask of three controls of the
// control library (velorin_viewcontrols) whose classes they do not know: the
// label that shows a control's name, the pane that opens over the panels and
// the button that opens a pane. They make such controls by type name through
// the registrar and reach them through these roles (a dynamic_cast from
// OX_ViewControl), so the framework's core links no control.
//
// Threads: GUI thread.
#include <cstdint>

class OX_ViewControl;

// The label control ("Label", OX_ViewControl::kLabelTypeName): its own text
// and the mark of a name label (the label a control makes of its name).
class OX_LabelRole {
public:
    virtual void setText(const char* text) = 0;
    virtual const char* getText() const = 0;
    virtual void setParentLabel(bool on) = 0;

protected:
    ~OX_LabelRole() = default;
};

// The pane control: whether it opens over the panels as an overlay (see
// OX_ViewMan's overlay panes), and its showing or closing as its button
// would do it.
class OX_PaneRole {
public:
    virtual bool isOverlayPane() = 0;
    virtual void setShownByButton(bool shown, int32_t layerMask) = 0;

protected:
    ~OX_PaneRole() = default;
};

// A button that opens a pane: the pane it opens, null when it opens none.
class OX_PaneOpenerRole {
public:
    virtual OX_ViewControl* getClientPane() const = 0;

protected:
    ~OX_PaneOpenerRole() = default;
};

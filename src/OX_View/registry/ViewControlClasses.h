#pragma once
// The registrar of the GUI framework's controls: gives every control type of
// the view manager's type table whose class lives in the control library
// (velorin_viewcontrols) its class (OX_ViewMan::registerControlClass), so
// scripts and the skin editor make controls by type name while the
// framework's core names no control. Call once per process before the first
// editor reads its script (OX_X11ViewMan::prepareProcess does, with the
// registrations of the libraries above); calling again changes nothing.
//
// Threads: [main thread], before any editor reads a script (the type table
// is not locked).
namespace ViewControlClasses {

void registerControlClasses();

}  // namespace ViewControlClasses

#pragma once
// The spline editor's controls live outside the view library (which may not
// depend on the curve libraries), so the editor start hands their classes to
// the view manager's type table through this one call.
class OX_View_ControlsRegistrar;

namespace UNO_EditorControls {
// Registers "UnoSplineWave", "UnoSplineSelect" and the older "SplineWave";
// types already there are kept.
void registerTypes(OX_View_ControlsRegistrar& registrar);

// Supplies the classes of "UnoSplineWave", "UnoSplineSelect" and "SplineWave"
// to every view manager of the process; their sizes, label flags and groups
// come from the type table. Called once before the first editor opens.
void registerControlClasses();
}  // namespace UNO_EditorControls

#pragma once
// The spline editor's controls live outside the view library (which may not
// depend on the curve libraries), so the editor start adds them to the
// registrar through this one call.
class OX_View_ControlsRegistrar;

namespace UNO_EditorControls {
// Registers "UnoSplineWave", "UnoSplineSelect" and the older "SplineWave";
// types already there are kept.
void registerTypes(OX_View_ControlsRegistrar& registrar);
}  // namespace UNO_EditorControls

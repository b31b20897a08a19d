#pragma once
// The spline editor's controls live outside the view library (which may not
// depend on the curve libraries), so the editor start hands their classes to
// the view manager's type table through this one call.
class OX_View_ControlsRegistrar;
class OX_Graphic;
namespace UnoSpline {
struct Array;
}

namespace UNO_EditorControls {
// Registers "UnoSplineWave", "UnoSplineSelect" and the older "SplineWave";
// types already there are kept.
void registerTypes(OX_View_ControlsRegistrar& registrar);

// Supplies the classes of "UnoSplineWave", "UnoSplineSelect" and "SplineWave"
// to every view manager of the process; their sizes, label flags and groups
// come from the type table. Also hands the generic EQ its band-shape frame
// reader. Called once before the first editor opens.
void registerControlClasses();

// The generic EQ's frame reader: a vector-graphic frame read into a curve;
// false for any other graphic.
bool readEQFrame(OX_Graphic* frame, UnoSpline::Array& out);
}  // namespace UNO_EditorControls

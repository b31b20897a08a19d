/*
 * Plugs the spline controls into the view library from outside it. Type records go to a registrar,
 * while factories and object sizes go to the view manager, so the two functions must cover the
 * same classes. The generic EQ receives its frame reader as a plain function pointer, which lets
 * it read curve shapes without depending on the curve code.
 */
#include "spline/editor/UNO_EditorControls.h"

#include "spline/editor/OX_SplineWaveEditor.h"
#include "spline/editor/OX_UnorderedSplineEditor.h"
#include "spline/editor/OX_View_UnoSplineSelect.h"
#include "OX_View/Controls/eq/OX_View_GenericEQ_View.h"
#include "OX_View/OX_ViewMan.h"
#include "skin/OX_View_SVG.h"
#include "spline/io/UnoSpline_SVGRead.h"

namespace UNO_EditorControls {

bool readEQFrame(OX_Graphic* frame, UnoSpline::Array& out) {
    // A null frame also gives false, since dynamic_cast of null is null; out is then left
    // unchanged.
    const auto* svg = dynamic_cast<const OX_View_SVG*>(frame);
    if (!svg) return false;
    out = UnoSpline::fromSVGShape(*svg);
    return true;
}

void registerTypes(OX_View_ControlsRegistrar& registrar) {
    OX_UnorderedSplineEditor::registerType(registrar);
    OX_View_UnoSplineSelect::registerType(registrar);
    OX_SplineWaveEditor::registerType(registrar);
}

void registerControlClasses() {
    OX_ViewMan::registerControlClass(OX_UnorderedSplineEditor::kTypeName, &OX_UnorderedSplineEditor::create,
                                     sizeof(OX_UnorderedSplineEditor));
    OX_ViewMan::registerControlClass(OX_View_UnoSplineSelect::kTypeName, &OX_View_UnoSplineSelect::create,
                                     sizeof(OX_View_UnoSplineSelect));
    OX_ViewMan::registerControlClass(OX_SplineWaveEditor::kTypeName, &OX_SplineWaveEditor::create,
                                     sizeof(OX_SplineWaveEditor));
    OX_View_GenericEQ_View::setFrameReader(&readEQFrame);
}

}  // namespace UNO_EditorControls

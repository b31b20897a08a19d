#include "spline/editor/UNO_EditorControls.h"

#include "spline/editor/OX_SplineWaveEditor.h"
#include "spline/editor/OX_UnorderedSplineEditor.h"
#include "spline/editor/OX_View_UnoSplineSelect.h"
#include "OX_View/OX_ViewMan.h"

namespace UNO_EditorControls {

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
}

}  // namespace UNO_EditorControls

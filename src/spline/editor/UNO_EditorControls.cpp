#include "spline/editor/UNO_EditorControls.h"

#include "spline/editor/OX_SplineWaveEditor.h"
#include "spline/editor/OX_UnorderedSplineEditor.h"
#include "spline/editor/OX_View_UnoSplineSelect.h"

namespace UNO_EditorControls {

void registerTypes(OX_View_ControlsRegistrar& registrar) {
    OX_UnorderedSplineEditor::registerType(registrar);
    OX_View_UnoSplineSelect::registerType(registrar);
    OX_SplineWaveEditor::registerType(registrar);
}

}  // namespace UNO_EditorControls

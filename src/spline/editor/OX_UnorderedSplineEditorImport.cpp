// Curves brought into the editor from outside: dropped or pasted number
// texts, scripts, SVG and curve texts, and wave files fitted into one curve
// or, when long, cut into a set of curves by the wave analysis.
#include <algorithm>
#include <memory>

#include "OX_View/OX_Dialog.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/script/OX_WavLoader.h"
#include "OrvexFrame/std/OX_STD.h"
#include "spline/editor/OX_UnorderedSplineEditor.h"
#include "spline/editor/UNO_CurveCommands.h"

using Type = OX_Clipboard::Type;

bool Standard_UNO_Edit_ZKM_Handler::pasteScript(const std::string& script, UnoSpline::Array& target) {
    auto loader = std::make_unique<OX_WavLoader>();
    // Text from a drop or the clipboard must not be able to write files.
    loader->allowFileWriting = false;
    if (loader->runWaveScript(1, 2048, script.c_str(), nullptr) != 0) return false;
    OX_STD::print("SUCCESS!");
    const size_t n = loader->curves.size();
    if (n == 1) {
        OX_STD::print("single Curve!");
        UnoSpline::Array curve = *loader->curves.front();
        UnoSpline::sanitize(curve);
        target.pasteIntoSelection(curve, true);
        return true;
    }
    if (n >= 2) {
        OX_STD::print("Set of Curves! - %d", int(n));
        std::vector<const UnoSpline::Array*> set;
        for (const auto& c : loader->curves) set.push_back(c.get());
        editor->loadCurveSet(set, true);
        return true;
    }
    return false;
}

bool Standard_UNO_Edit_ZKM_Handler::pasteWave(const std::string& path, UnoSpline::Array& target) {
    OX_STD::print("Wav: %s into Curve with %d pointsies", path.c_str(), target.numPoints);
    // The file is read on the worker; the drop itself is taken.
    editor->startWaveImport(path, true);
    return true;
}

void OX_UnorderedSplineEditor::startWaveImport(const std::string& path, bool atDropPoint) {
    importAtLocation = atDropPoint;
    auto job = std::make_unique<UNO_CurveImport::ImportJob>(path, importSettings);
    announceProgress(*job);
    jobs.start(std::move(job), [this](UNO_CurveJobs::Job& j) { finishImport(static_cast<UNO_CurveImport::ImportJob&>(j)); });
    redraw();
}

void OX_UnorderedSplineEditor::showImportProblem(const std::string& text) {
    OX_Dialog::showMessageBox(getViewMan(), OX_Dialog::Text{"Wave Import failed", true}, OX_Dialog::Text{text, false},
                              OX_Dialog::ButtonsOK, OX_Dialog::StyleCritical);
}

void OX_UnorderedSplineEditor::finishImport(UNO_CurveImport::ImportJob& job) {
    redraw();
    if (!job.error().empty()) {
        OX_STD::print("importWave: %s", job.error().c_str());
        showImportProblem(job.error());
        return;
    }
    if (!job.wave) {
        // Unreadable, too long or not numbers: nothing to import again.
        wavLoaded = importToggle = false;
        syncPalette();
        if (!job.problem.empty()) showImportProblem(job.problem);
        return;
    }
    loadedWave = job.wave;
    wavLoaded = true;
    multiFrameImport = job.multiFrame;
    if (!job.problem.empty()) {
        // The analysis refuses silence, odd rates and too short waves: the
        // user hears why and every curve stays as it was.
        OX_STD::print("wavefile_2_multiple: %s", job.problem.c_str());
        syncPalette();
        showImportProblem(job.problem);
        return;
    }
    if (job.fitFailed) wavLoaded = importToggle = false;
    syncPalette();
    if (job.multiFrame && job.curves.size() < 2) return;
    if (!job.multiFrame && job.curves.empty()) return;
    // One undoable step: every value the import may change.
    OX_ViewMan* vm = getViewMan();
    if (vm) {
        vm->commitUndo();
        pushDropUndo();
    }
    if (job.multiFrame) {
        OX_STD::print("Set of Curves! - %d", int(job.curves.size()));
        std::vector<const UnoSpline::Array*> curves;
        for (const UnoSpline::Array& c : job.curves) curves.push_back(&c);
        loadCurveSet(curves, true);
    } else {
        prepareController();
        UnoSpline::Array* target = importAtLocation ? currentController->getCurveAt(importLocation) : nullptr;
        *(target ? target : &editCurve) = job.curves.front();
    }
    sendCurvesToEngine();
    if (vm) vm->commitUndo();
}

bool OX_UnorderedSplineEditor::pasteClipboardIntoCurve(const OX_Clipboard::Clipboard& clipboard,
                                                       UnoSpline::Array& target,
                                                       UnoSpline::UNO_Edit_ZKM_Handler* handler) {
    return UNO_CurveCommands::pasteFromClipboard(clipboard, target, handler);
}

OX_DragDrop::DropStatus OX_UnorderedSplineEditor::validateDrop(OX_DragDrop::Session& session) {
    OX_DragDrop::DropStatus status;
    status.chooseOperation(session, 1, false);
    // While a job runs only a wave (which takes its place) may come in.
    if (status.operation != 1 || (jobs.isBusy() && !session.clipboard().getPath(Type::WavAudio))) {
        status.operation = 0;
        return status;
    }
    // The operation stays the chosen one; the count is what may be dropped.
    status.validItemCount = int(UNO_CurveCommands::countPasteItemsOnClipboard(session.clipboard()));
    if (status.validItemCount == 0)
        status.operation = 0;
    else
        status.text = "Load Curve";
    return status;
}

bool OX_UnorderedSplineEditor::performDrop(OX_DragDrop::Session& session) {
    OX_ViewMan* vm = getViewMan();
    if (vm && vm->isPresetSystemBusy()) return false;
    const bool wave = session.clipboard().getPath(Type::WavAudio).has_value();
    // A wave replaces the running work; anything else would be overwritten
    // by its result and waits.
    if (jobs.isBusy() && !wave) return false;
    prepareController();
    const vecT<float> at = session.location();
    const vec2 location{at.x, at.y};
    UnoSpline::Array* curve = currentController->getCurveAt(location);
    if (!curve) return false;
    OX_STD::print("dropCurve NumPoints: %d", curve->numPoints);
    // What was pending is a step of its own; the drop is the next one.
    if (vm) {
        vm->commitUndo();
        pushDropUndo();
    }
    const vec2 lastLocation = importLocation;
    importLocation = location;
    Standard_UNO_Edit_ZKM_Handler handler(this);
    const bool pasted = pasteClipboardIntoCurve(session.clipboard(), *curve, &handler);
    if (pasted) {
        if (wave) {
            importToggle = true;
            syncPalette();
        }
        sendCurvesToEngine();
        redraw();
    }
    if (!pasted || !wave) importLocation = lastLocation;
    // Records of values that did not change are dropped here.
    if (vm) vm->commitUndo();
    return pasted;
}

void OX_UnorderedSplineEditor::pushDropUndo() {
    OX_ViewMan* vm = getViewMan();
    OX_View_Interface* vi = viewInterface();
    if (!vm || !vi) return;
    // A drop may replace the curve under the pointer or, for a script or a
    // long wave, every curve and the positions. The records name the
    // parameters themselves: the edit curve port is bound to another curve
    // once a set has been loaded.
    std::vector<const ParamInfo*> parameters;
    for (int32_t port : {SplinePort_Positions, SplinePort_PreListenCurve, SplinePort_Guide1, SplinePort_Guide2,
                         SplinePort_Guide3})
        if (const OX_ControlPort* p = getPort(port); p && p->parameter) parameters.push_back(p->parameter);
    const std::string module = UNO_CurveSelect::moduleName(descriptor);
    for (int32_t i = 0; i < std::min(numCurvesInUse, descriptorCurveCount()); ++i) {
        const std::string name = UNO_CurveSelect::curveParameterName(descriptor, i);
        if (const ParamInfo* p = vi->findParameter(module.c_str(), name.c_str())) parameters.push_back(p);
    }
    for (const ParamInfo* p : parameters) pushValueUndo(p);
}

bool OX_UnorderedSplineEditor::importAgain() {
    if (!wavLoaded || !loadedWave) {
        OX_STD::print("Import Do without loaded wav file!");
        return false;
    }
    auto job = std::make_unique<UNO_CurveImport::ImportJob>(loadedWave, importSettings);
    announceProgress(*job);
    jobs.start(std::move(job), [this](UNO_CurveJobs::Job& j) { finishImport(static_cast<UNO_CurveImport::ImportJob&>(j)); });
    redraw();
    return true;
}

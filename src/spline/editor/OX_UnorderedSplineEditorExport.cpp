// The editor's wavetable export: curves read from the engine, frames built
// by the morphs, the file written into the product's wavetable folder.
#include <boost/filesystem.hpp>
#include <cstring>
#include <memory>

#include "OX_View/OX_Dialog.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/script/OX_WavLoader.h"
#include "OrvexFrame/std/OX_STD.h"
#include "spline/editor/OX_UnorderedSplineEditor.h"
#include "spline/editor/UNO_WavetableExport.h"

namespace bfs = boost::filesystem;
namespace wx = UNO_WavetableExport;

namespace {

// Serves both as the button's label and as the value the dialog's answer is compared with in
// exportWavetable, so the two stay equal.
const char kShowFolder[] = "Show Export Folder...";

// Creates the folder with its parents; true when it was made now.
bool createFolder(const bfs::path& folder) {
    // False means that something of this name is already there, a plain file included. It does not
    // mean failure: Boost throws filesystem_error for errors, and exportWavetable catches it.
    if (bfs::exists(folder)) return false;
    return bfs::create_directories(folder);
}

}  // namespace

// Both results run in parallel: positionsOut[i] belongs to the curve at i, in the order
// activeCurvesByPosition gives. The engine's value wins, and the editor's own edit curve or morph
// target stands in when the engine has none.
std::vector<UnoSpline::Array> OX_UnorderedSplineEditor::readCurvesForExport(std::vector<float>& positionsOut) {
    std::vector<UnoSpline::Array> curves;
    positionsOut.clear();
    OX_View_Interface* vi = viewInterface();
    const std::string module = UNO_CurveSelect::moduleName(descriptor);
    UnoSpline::Array current;
    for (int32_t index : activeCurvesByPosition(positions, numCurvesInUse)) {
        const std::string name = UNO_CurveSelect::curveParameterName(descriptor, index);
        const ParamInfo* p = vi ? vi->findParameter(module.c_str(), name.c_str()) : nullptr;
        const void* value = p ? vi->getParameterValue(p->ParamID) : nullptr;
        if (value) {
            // The engine hands over an untyped block, so it is copied first and sanitize then
            // works on the copy.
            std::memcpy(&current, value, sizeof current);
            UnoSpline::sanitize(current);
        } else if (index == editCurveIndex) {
            current = editCurve;
        } else if (index == morphTargetIndex) {
            current = morphTarget;
        }
        curves.push_back(current);
        positionsOut.push_back(positions[index].position);
    }
    return curves;
}

// The time goes into nothing but the file name, so the caller can fix the name by passing a time.
std::string OX_UnorderedSplineEditor::exportWavetable() { return exportWavetable(std::time(nullptr)); }

// Returns the path of the written file, or an empty string on failure, after a message box has
// told the user the reason.
std::string OX_UnorderedSplineEditor::exportWavetable(std::time_t when) {
    std::vector<float> at;
    const std::vector<UnoSpline::Array> curves = readCurvesForExport(at);
    std::vector<wx::Curve> order;
    // The entries point into `curves`, which therefore has to stay unchanged and alive until
    // buildFrames has returned.
    for (size_t i = 0; i < curves.size(); ++i) order.push_back({&curves[i], at[i]});
    // One flat buffer for the whole set. The cast comes first so that the product is computed as
    // size_t.
    std::vector<float> frames(size_t(wx::kFrames) * wx::kSamplesPerFrame);
    wx::buildFrames(order, frames.data());

    OX_ViewMan* vm = getViewMan();
    // Returns the empty result itself, so each error path can be a single return statement.
    auto failed = [vm](const std::string& text) {
        OX_Dialog::showMessageBox(vm, OX_Dialog::Text{"Wavetable Export failed", true}, OX_Dialog::Text{text, true},
                                  OX_Dialog::ButtonsOK, OX_Dialog::StyleCritical);
        return std::string();
    };
    // The lookup is asked for the path only. The folders are made below, with a log line for each
    // one created.
    const OX_OptionalPath tables = SFindDirectory(OX_FolderKind::Wavetables, OX_FolderDomain::User, "z-ka", "Velorin",
                                                  "Velorin", OX_FolderCreate::PathOnly);
    if (!tables) return failed("Can't create path to Wavetable Directory.");
    const bfs::path exportFolder = *tables / "Export";
    try {
        if (createFolder(*tables)) OX_STD::print("Created Wavetables Directory");
        if (createFolder(exportFolder)) OX_STD::print("Created Export Directory");
        // createFolder is also satisfied by a file called "Export", so this asks whether the name
        // is really a directory.
        if (!bfs::is_directory(exportFolder)) {
            OX_STD::print("doesn't exist?");
            if (bfs::create_directories(exportFolder)) OX_STD::print("Created Export Directory");
        }
    } catch (const bfs::filesystem_error& e) {
        OX_STD::print("Wavetable Export: %s", e.what());
        return failed("Can't create path to Wavetable Directory.");
    }
    const bfs::path file = exportFolder / wx::fileName(when);
    OX_STD::print("Wavetable Export path: '%s'", file.string().c_str());
    OX_WaveRef ref;
    ref.cycleCount = wx::kFrames;
    ref.samplesPerCycle = wx::kSamplesPerFrame;
    // The size equals cycleCount times samplesPerCycle, because the buffer was allocated from the
    // same two constants.
    ref.totalSamples = uint32_t(frames.size());
    // A failed write is the user's to know, not only the log's.
    if (!OX_WavLoader::writeWavetable(ref, file.string().c_str(), "Exported Wavetable", frames.data()))
        return failed("Could not write '" + file.string() + "'.");
    const std::string chosen = OX_Dialog::showMessageBoxWithButtons(
        vm, OX_Dialog::Text{"Wavetable Exported", true}, OX_Dialog::Text{file.string(), false}, {"OK", kShowFolder}, 1);
    if (chosen == kShowFolder) OX_FilesystemSupport::reveal(exportFolder);
    return file.string();
}

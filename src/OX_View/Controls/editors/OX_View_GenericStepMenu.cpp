// The step editor's context menu (copy and paste through a process-wide
// clipboard, shapes, harmonic resynthesis, the modifier-draw tool, selection
// commands, whole-row transforms, quantising, the step count) and its
// skin-edit menu.
//
// Value actions snapshot the engine's block for undo after changing the local
// copy and before sending it, so the record holds the value from before.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "OX_View/Controls/common/OX_EditMenuKit.h"
#include "OX_View/Controls/common/OX_GuiRandom.h"
#include "OX_View/Controls/editors/OX_View_GenericStep.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"

namespace {


// One clipboard for the whole process, so steps copied in one editor can be pasted into another.
// Copy writes zeros past the source's step count, because Paste later takes the full kMaxSteps
// block, not just the copied part.
float stepClipboard[OX_View_GenericStep::kMaxSteps] = {};
// Decides whether a newly built menu offers Paste at all; a zeroed clipboard alone could not be
// told from a copied row of zeros.
bool stepClipboardFilled = false;
// While this is null, resynthesize() draws its phases from std::rand.
OX_View_GenericStep::RandomSource resynthesisRandom = nullptr;

// A shape turns a phase x, which starts at 0, into a step value from -1 to 1. The spacing gives
// the distance in x between neighbouring steps for a row of n steps.
struct StepShape {
    const char* name;
    float (*shape)(float x);
    float (*spacing)(float n);
};
constexpr float kGenericStepMenuPi = 3.1415927f;
// One-way curves use 1 / (n - 1) so that the last step lands on x = 1: a ramp over 5 steps gives
// -1, -0.5, 0, 0.5, 1. Cyclic curves use 1 / n, because x = 1 would repeat the first step: a
// triangle over 4 steps gives -1, 0, 1, 0.
const StepShape kShapes[] = {
    {"Ramp", [](float x) { return 2 * x - 1; }, [](float n) { return 1 / (n - 1); }},
    {"Triangle", [](float x) { return 1 - 2 * std::fabs(1 - 2 * x); }, [](float n) { return 1 / n; }},
    {"Sine", [](float x) { return std::sin(2 * kGenericStepMenuPi * x); }, [](float n) { return 1 / n; }},
    {"Cosine", [](float x) { return -std::cos(2 * kGenericStepMenuPi * x); }, [](float n) { return 1 / n; }},
    {"Root", [](float x) { return 2 * std::sqrt(x) - 1; }, [](float n) { return 1 / (n - 1); }},
    {"Quadric", [](float x) { return 2 * x * x - 1; }, [](float n) { return 1 / (n - 1); }},
};
// The position in this table is passed to setModifierDrawMode as the mode, so the order has to
// agree with the kErase, kScale, kShift, kWarp and kFine constants that mouseDrag switches on.
const char* const kToolNames[] = {"Erase", "Scale", "Shift", "Warp", "Fine"};
// Grid intervals per unit of value, not per full range: 4 means a grid of 0.25, which is nine
// positions from -1 to 1.
const int32_t kQuantiseSteps[] = {4, 6, 8, 12, 16, 24};

}  // namespace

// Passing null goes back to std::rand. The source may return negative numbers, since
// resynthesize() folds the result into range.
void OX_View_GenericStep::setResynthesisRandomSource(RandomSource source) { resynthesisRandom = source; }

void OX_View_GenericStep::clearStepClipboard() {
    std::fill(std::begin(stepClipboard), std::end(stepClipboard), 0.0f);
    stepClipboardFilled = false;
}

// ---------------------------------------------------------------------------
// Shared steps of the actions

void OX_View_GenericStep::pushStepUndo() {
    // Without a steps parameter or a view manager no record is made, but the callers still send
    // their edit.
    const OX_parameter* p = getParamInfo(kSteps);
    if (p && viewMan) viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
}

// Lets an action compute over the whole block and then puts the unselected steps back. It relies
// on backupSteps having been filled before the action changed anything; otherwise older values
// would come back.
void OX_View_GenericStep::keepUnselected() {
    if (!selectionMode) return;
    for (int32_t i = 0; i < kMaxSteps; ++i)
        if (!selected[i]) steps[i] = backupSteps[i];
}

// The common ending of actions that edit steps directly. Unselected steps must be restored before
// the send, or the engine would receive edits outside the selection. Actions that go through the
// workbench don't need this, because commitWorkbench() writes only selected steps.
void OX_View_GenericStep::finishValueAction() {
    keepUnselected();
    pushStepUndo();
    sendSteps();
}

// ---------------------------------------------------------------------------
// The menu

bool OX_View_GenericStep::performContextMenu(const vec2* point, uint32_t modifiers) {
    if (!viewMan || !point) return false;
    // Lets a workbench action chosen from this menu print its log lines, even after a drag that
    // had already printed its own.
    workbenchLogged = false;
    OX_Menu::Menu menu(viewMan, 0);
    // True when the step count is a connected parameter that carries an index into stepCountTable.
    // Both Spectralize and the list of counts send such an index, so they are offered only then.
    const bool indexChoices = ports[kNumSteps].parameter && stepCountIsIndex;
    // The entries capture this helper by value and run it when they are chosen, so the backup
    // holds the values at that moment and no entry refers to a local of this function.
    auto backup = [this] { std::memcpy(backupSteps, steps, sizeof steps); };

    menu.addSimpleAction("Copy", [this] {
        // The selection plays no part here: the whole row is copied.
        for (int32_t i = 0; i < kMaxSteps; ++i) stepClipboard[i] = i < stepCount ? steps[i] : 0.0f;
        stepClipboardFilled = true;
    });
    if (stepClipboardFilled)
        menu.addSimpleAction("Paste", [this] {
            // Replaces the full block. Pasting a copied 8-step row into a 16-step row sets steps 8
            // to 15 to zero.
            std::memcpy(steps, stepClipboard, sizeof steps);
            pushStepUndo();
            sendSteps();
        });
    menu.addSeparator();
    OX_Menu::Menu* shapes = menu.addSubMenu("Shapes", true, nullptr);
    for (int32_t s = 0; s < static_cast<int32_t>(std::size(kShapes)); ++s)
        shapes->addActionNoData(kShapes[s].name, true, [this, s] { applyShape(s); });
    if (indexChoices) shapes->addActionNoData("Spectralize", true, [this] { resynthesize(); });
    menu.addSeparator();
    OX_Menu::Menu* tools = menu.addSubMenu("Modifier-Draw", false, nullptr);
    // The mode belongs to the process and not to this editor, so the entries capture only their
    // index.
    for (int32_t t = 0; t < static_cast<int32_t>(std::size(kToolNames)); ++t)
        tools->addActionNoData(kToolNames[t], true, [t] { setModifierDrawMode(t); })
            ->setChecked(t == getModifierDrawMode());

    OX_Menu::Menu* selection = menu.addSubMenu("Selection", false, nullptr);
    // These commands change an existing selection. The "Select every" entries below are offered in
    // either case, since they switch selection mode on themselves.
    if (selectionMode) {
        selection->addSimpleAction("Deselect", [this] {
            std::fill(selected, selected + stepCount, 0);
            selectionMode = false;
            redraw();
        });
        selection->addSimpleAction("Invert", [this] {
            // Depends on the flags being exactly 0 or 1. Selection mode stays on even when this
            // leaves no step selected.
            for (int32_t i = 0; i < stepCount; ++i) selected[i] = 1 - selected[i];
            redraw();
        });
        selection->addSimpleAction("Shift Left", [this] {
            // Moves the flags, not the values, and wraps within the row: 1 0 0 0 becomes 0 0 0 1.
            std::rotate(selected, selected + 1, selected + stepCount);
            redraw();
        });
        selection->addSimpleAction("Shift Right", [this] {
            std::rotate(selected, selected + stepCount - 1, selected + stepCount);
            redraw();
        });
    }
    for (int32_t every : {2, 3, 4}) {
        const std::string title = "Select every " + std::to_string(every) + (every == 2 ? "nd" : every == 3 ? "rd" : "th");
        selection->addSimpleAction(title, [this, every] {
            // Replaces the earlier selection, counting from step 0: every 3rd of 8 steps selects
            // 0, 3 and 6.
            for (int32_t i = 0; i < stepCount; ++i) selected[i] = i % every == 0 ? 1 : 0;
            selectionMode = true;
            redraw();
        });
    }

    menu.addSimpleAction("Reverse", [this, backup] {
        // The backup has to come first because prepareWorkbench() reads backupSteps, not steps.
        backup();
        prepareWorkbench();
        // With a selection, the mirror runs over the selected steps alone: with 1, 4 and 6
        // selected, steps 1 and 6 trade values and 4 keeps its own.
        for (int32_t i = 0; i < workbenchCount; ++i) workbenchOut[i] = workbenchIn[workbenchCount - 1 - i];
        commitWorkbench();
        pushStepUndo();
        sendSteps();
    });
    menu.addSimpleAction("Invert", [this, backup] {
        backup();
        for (float& s : steps) s = -s;
        finishValueAction();
    });
    menu.addSimpleAction("Randomize", [this, backup] {
        backup();
        // Moves each value from where it is rather than drawing a new one, and clamps the result
        // to the step range.
        for (float& s : steps) s = std::clamp(s + (OX_GuiRandom::next() - 0.5f), -1.0f, 1.0f);
        finishValueAction();
    });
    menu.addSimpleAction("Soften", [this, backup] {
        backup();
        // Reads from the backup so that a step already softened does not feed into the next one. A
        // lone 1 among zeros becomes 0.6 with 0.2 on either side. The first and last entries of
        // the block have only one neighbour and are left alone.
        for (int32_t i = 1; i < kMaxSteps - 1; ++i)
            steps[i] = 0.2f * (backupSteps[i - 1] + backupSteps[i + 1]) + 0.6f * backupSteps[i];
        finishValueAction();
    });
    menu.addSimpleAction("Normalize", [this, backup] {
        backup();
        normalize(false);
    });
    menu.addSimpleAction("Make Unipolar", [this, backup] {
        backup();
        normalize(true);
    });
    menu.addSimpleAction("Straighten", [this, backup] {
        backup();
        straighten();
    });
    menu.addSimpleAction("Reset", [this, backup] {
        backup();
        std::fill(std::begin(steps), std::end(steps), 0.0f);
        finishValueAction();
    });
    menu.addSeparator();
    // One translated text for every step count: "{steps}" takes the number.
    const std::string quantise = translateText("Quantise {steps}");
    for (int32_t n : kQuantiseSteps) {
        std::string label = quantise;
        // The 7 is the length of "{steps}". A translation without the placeholder is shown as it
        // is.
        if (const size_t at = label.find("{steps}"); at != std::string::npos) label.replace(at, 7, std::to_string(n));
        menu.addActionNoData(label, true, [this, backup, n] {
            backup();
            const auto levels = static_cast<float>(n);
            // Adding 1 makes the value non-negative, so truncating after adding a half rounds to
            // the nearest level. With 4 levels, 0.3 gives 1.3 * 4 + 0.5 = 5.7, cut to 5, and 5 / 4
            // - 1 = 0.25.
            for (float& s : steps) s = std::trunc((s + 1) * levels + 0.5f) / levels - 1;
            pushStepUndo();
            sendSteps();
        });
    }
    if (indexChoices) {
        menu.addSeparator();
        // Each entry passes the table index, not the count shown in its label.
        for (int32_t k = 0; k < kStepCounts; ++k)
            menu.addActionNoData(std::to_string(stepCountTable[k]), true, [this, k] { chooseStepCount(k); });
    }
    menu.addSeparator();
    fillMenuInfo(&menu);
    viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

// ---------------------------------------------------------------------------
// Actions

void OX_View_GenericStep::applyShape(int32_t shape) {
    const StepShape& s = kShapes[shape];
    std::memcpy(backupSteps, steps, sizeof steps);
    const float d = s.spacing(static_cast<float>(stepCount));
    float x = 0;
    // x is built up by adding the spacing. The spacing can be infinite for a one-step row, and a
    // non-finite x gives 0 instead of reaching the shape.
    for (int32_t j = 0; j < stepCount; ++j, x += d) steps[j] = std::isfinite(x) ? s.shape(x) : 0.0f;
    // Repeats the row through the rest of the block: with 8 steps, step 8 takes the value of step
    // 0 and step 9 that of step 1.
    for (int32_t i = stepCount; i < kMaxSteps; ++i) steps[i] = steps[i % stepCount];
    finishValueAction();
}

// Reads the first half of the block as harmonic amplitudes, sums sines of those strengths with
// random phases, and replaces the steps with the resulting waveform.
void OX_View_GenericStep::resynthesize() {
    std::memcpy(backupSteps, steps, sizeof steps);
    float t[kMaxSteps] = {};
    // The result fills the whole block, so the local count goes to the maximum here; the matching
    // parameter is sent at the end.
    stepCount = kMaxSteps;
    const double twoPi = 2.0 * 3.14159265358979323846;
    for (int32_t h = 0; h < kMaxSteps / 2; ++h) {
        const int r = resynthesisRandom ? resynthesisRandom() : std::rand();
        // The second modulo brings negative random numbers into range: -1 becomes kMaxSteps - 1.
        // The phase is then one of kMaxSteps evenly spaced angles.
        const auto phase = static_cast<float>(static_cast<double>(((r % kMaxSteps) + kMaxSteps) % kMaxSteps) * twoPi /
                                              kMaxSteps);
        // Step h drives harmonic h + 1, which runs through h + 1 cycles over the block, so step 0
        // is the fundamental.
        const double amplitude = steps[h];
        for (int32_t j = 0; j < kMaxSteps; ++j)
            t[j] = static_cast<float>(t[j] + std::sin(j * (h + 1) * twoPi / kMaxSteps + phase) * amplitude);
    }
    float peak = 0;
    for (float v : t) peak = std::max(peak, std::fabs(v));
    // A nearly silent sum is left as it is, which avoids dividing by zero or blowing up rounding
    // noise.
    if (peak > 0.001f)
        for (float& v : t) v /= peak;
    std::memcpy(steps, t, sizeof steps);
    finishValueAction();
    // The count follows the resynthesis without an undo step of its own.
    const float all = kStepCounts - 1;
    // The parameter takes an index, so the last table index is sent rather than the count itself.
    ParameterValueSet(kNumSteps, &all);
    if (viewMan) viewMan->commitUndo();
    redraw();
}

// Stretches the row so that its lowest and highest steps reach the ends of the range, -1 to 1 or,
// when unipolar, 0 to 1. In selection mode only the selected steps set those extremes.
void OX_View_GenericStep::normalize(bool unipolar) {
    float hi = -1, lo = 1;
    for (int32_t i = 0; i < stepCount; ++i) {
        if (selectionMode && !selected[i]) continue;
        hi = std::max(hi, steps[i]);
        lo = std::min(lo, steps[i]);
    }
    // A flat row has no span to divide by and keeps its values, though it is still recorded and
    // sent.
    if (hi != lo) {
        const float centre = (hi + lo) / 2, span = hi - lo;
        // With extremes -0.2 and 0.6 the centre is 0.2 and the span 0.8, so 0.6 maps to 1 either
        // way, while -0.2 maps to -1, or to 0 when unipolar. Unselected steps are scaled too,
        // until finishValueAction() restores them.
        for (int32_t i = 0; i < stepCount; ++i)
            steps[i] = unipolar ? (steps[i] - centre) / span + 0.5f : (steps[i] - centre) * 2 / span;
    }
    finishValueAction();
}

// Draws a straight line from the first to the last step being edited; both ends keep their values.
// The caller must have filled backupSteps.
void OX_View_GenericStep::straighten() {
    if (stepCount < 2) return;
    prepareWorkbench();
    const int32_t n = workbenchCount;
    // Fewer than two steps to join (a selection of one) is not a line: the
    // end values would be read before the first sample or divided by zero.
    if (n < 2) return;
    const float a = workbenchIn[0], b = workbenchIn[n - 1];
    // The line runs over positions in the workbench, not in the row: with steps 0, 1 and 7
    // selected and end values 0 and 1, step 1 becomes 0.5.
    for (int32_t i = 0; i < n; ++i) workbenchOut[i] = a + static_cast<float>(i) * (b - a) / static_cast<float>(n - 1);
    commitWorkbench();
    pushStepUndo();
    sendSteps();
}

// The undo record is added before the new index is sent. This leaves stepCount itself untouched.
void OX_View_GenericStep::chooseStepCount(int32_t index) {
    const OX_parameter* p = getParamInfo(kNumSteps);
    if (!p) return;
    if (viewMan) viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
    const auto value = static_cast<float>(index);
    ParameterValueSet(kNumSteps, &value);
}

// ---------------------------------------------------------------------------
// Native menu entries and the skin-edit menu

bool OX_View_GenericStep::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) {
    if (index == 0) return true;
    // Taken before the base class acts, so backupSteps holds the values from before whatever the
    // chosen entry does.
    std::memcpy(backupSteps, steps, sizeof steps);
    return OX_ViewControl::handleMenuItem(point, tag, index, entry);
}

bool OX_View_GenericStep::performEditMenu(const vec2* point, bool asPopup) {
    if (asPopup && !viewMan) return false;
    OX_EditMenuKit::begin(this, point, asPopup);
    // Only the popup form has a result to report; otherwise the call succeeds once the kit has
    // run.
    return !asPopup || viewMan->popupItemMenu() != 0;
}

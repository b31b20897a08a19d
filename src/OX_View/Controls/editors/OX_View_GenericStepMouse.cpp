// The step editor's mouse: freehand drawing, lines, the modifier-draw tools,
// range selection and the hover read-out. Line and tool drags recompute the
// whole edit from the values at the press at every event, so nothing
// accumulates over a gesture; the view manager pushes the gesture's undo
// record before the press arrives.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/Controls/editors/OX_View_GenericStep.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// mouseDown tests these in a fixed order, so with several keys held, control wins over shift,
// shift over option and option over command.
constexpr uint32_t kShiftBit = 1, kControlBit = 2, kOptionBit = 4, kCommandBit = 8;
// One tool setting shared by every step editor in the process.
int32_t gModifierDrawMode = OX_View_GenericStep::kErase;

// Folds a value back into -1 to 1 by whole turns of 2, so 1.3 becomes -0.7, while -1 and 1
// themselves stay put.
float wrapped(float s) {
    // Without this test the loops below would not end for an infinite value.
    if (!std::isfinite(s)) return 0.0f;
    while (s < -1) s += 2;
    while (s > 1) s -= 2;
    return s;
}

}  // namespace

int32_t OX_View_GenericStep::getModifierDrawMode() { return gModifierDrawMode; }
// The value is stored unchecked; mouseDrag's switch ignores a mode it does not know.
void OX_View_GenericStep::setModifierDrawMode(int32_t mode) { gModifierDrawMode = mode; }

// ---------------------------------------------------------------------------
// Pointer geometry

int32_t OX_View_GenericStep::stepAt(float x) const {
    // The result can lie outside the row, which drawing needs in order to follow the pointer past
    // the ends, so callers must check it before indexing. The cast cuts toward zero: with steps 10
    // wide, an x 25 to the right of the edge gives 2, and 5 to the left still gives 0.
    const float s = (x - innerRect.x) / currentStepWidth();
    // A zero step width makes the quotient non-finite and yields 0. The clamp keeps the conversion
    // to an integer within range.
    return std::isfinite(s) ? static_cast<int32_t>(std::clamp(s, -1e6f, 1e6f)) : 0;
}

// Needs at least one step, as std::clamp requires its lower bound not to exceed the upper.
int32_t OX_View_GenericStep::clampedStepAt(float x) const { return std::clamp(stepAt(x), 0, stepCount - 1); }

float OX_View_GenericStep::valueAt(float y) const {
    // The middle of the inner rectangle is 0, its top 1 and its bottom -1. Points above or below
    // go beyond that range, so users of the value clamp it.
    const float half = innerRect.h / 2;
    return half > 0 ? (innerRect.y + half - y) / half : 0.0f;
}

void OX_View_GenericStep::sendSteps() { ParameterValueSet(kSteps, steps); }

// ---------------------------------------------------------------------------
// Press, drag, release

bool OX_View_GenericStep::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point || !showsSteps()) return false;
    // Only a press on an unselected step in selection mode arms the click
    // that ends selection mode.
    pendingClick = false;
    if (modifiers & kControlBit) {
        // The menu's press edits nothing, neither does its release.
        dragMode = kNoDrag;
        return performContextMenu(point, modifiers);
    }
    // -1 means that no step is held and drawing follows the pointer.
    grabbedStep = -1;
    pressPoint = *point;
    if (stepMode == 1) pressPoint.x += currentStepWidth() / 2;  // that style draws a step at its left edge
    int32_t i = stepAt(pressPoint.x);
    // pressStep stays fixed for the click test at release. lastStep and lastValue move along while
    // drawing freehand, but remain the fixed anchor of the gesture for lines, tools and
    // selections.
    lastStep = pressStep = hoverStep = i;
    lastValue = valueAt(point->y);
    workbenchLogged = false;

    if (modifiers & kShiftBit) {
        dragMode = kSelect;
        // The press step is one end of the selection range: keep it on the row.
        lastStep = std::clamp(i, 0, stepCount - 1);
        if (selectionMode) {
            // Pressing a selected step turns the gesture into a deselecting one. Pressing an
            // unselected one starts no change here; the drag handling, which the release runs as
            // well, sets its flag.
            if (i >= 0 && i < stepCount && selected[i]) {
                selected[i] = 0;
                dragMode = kDeselect;
            }
        } else {
            // Flags left over from an earlier selection are dropped before a new one starts.
            std::fill(std::begin(selected), std::end(selected), 0);
            if (i >= 0 && i < stepCount) selected[i] = 1;
            selectionMode = true;
        }
        return true;
    }
    // Every later event of the gesture works from this snapshot. Shift presses return before this
    // point, so a selection gesture has no fresh backup.
    std::memcpy(backupSteps, steps, sizeof steps);
    // The press itself changes nothing in line and tool mode; the first drag or the release
    // applies the edit.
    if (modifiers & kOptionBit) {
        dragMode = kLine;
        lastStep = std::clamp(i, 0, stepCount - 1);
        return true;
    }
    if (modifiers & kCommandBit) {
        dragMode = kModifierDraw;
        lastStep = std::clamp(i, 0, stepCount - 1);
        return true;
    }
    // In this mode a press near the playing step takes hold of it. Steps narrower than 6 are hard
    // to hit, so a press up to 4 steps away and less than 0.5 off in value still counts; wider
    // steps must be hit exactly.
    if (stepMode == 2 && playStep >= 0 && playStep < stepCount) {
        const int32_t d = std::abs(i - playStep);
        const bool snaps = currentStepWidth() < 6 ? d < 5 && std::fabs(lastValue - steps[playStep]) < 0.5f : d < 1;
        // Once held, this step takes the edits of the whole drag, however far the pointer wanders
        // sideways.
        if (snaps) grabbedStep = lastStep = i = playStep;
    }
    // A press outside the selection draws nothing. If the release comes on the same step, mouseUp
    // leaves selection mode.
    if (selectionMode && (i < 0 || i >= kMaxSteps || !selected[i])) {
        pendingClick = true;
        return true;
    }
    if (i >= 0 && i < stepCount) {
        const float c = std::clamp(lastValue, -1.0f, 1.0f);
        // Avoids a send when the press does not change the value.
        if (c != steps[i]) {
            steps[i] = c;
            sendSteps();
        }
    }
    return true;
}

void OX_View_GenericStep::mouseDrag(const vec2* point) {
    if (!point) return;
    if (pendingClick && stepAt(point->x) != pressStep) pendingClick = false;
    // Remembers whether unselected steps must be put back once the edit is done; the selection
    // gestures clear it.
    bool wasSelecting = selectionMode;
    bool send = true;
    switch (dragMode) {
        case kDraw: {
            pressPoint = *point;
            if (stepMode == 1) pressPoint.x += currentStepWidth() / 2;
            const int32_t j = stepAt(pressPoint.x);
            hoverStep = j;
            const float v = valueAt(point->y);
            const int32_t t = grabbedStep >= 0 ? grabbedStep : j;
            // With no step crossed there is nothing to interpolate, and the division below would
            // be by zero.
            if (t == lastStep) {
                if (t >= 0 && t < stepCount) steps[t] = std::clamp(v, -1.0f, 1.0f);
            } else {
                // The walk from the lower end: a clamped value carries on.
                const bool forward = t > lastStep;
                const int32_t from = forward ? lastStep : t, to = forward ? t : lastStep;
                float running = forward ? lastValue : v;
                // Fast movements skip steps, so the gap is filled in evenly: from step 2 at 0 to
                // step 6 at 1 the slope is 0.25, giving 0, 0.25, 0.5, 0.75, 1. For a leftward move
                // the ends swap roles, so the walk still ascends.
                const float slope = (forward ? v - lastValue : lastValue - v) / static_cast<float>(to - from);
                for (int32_t s = from; s <= to; ++s) {
                    // Positions beside the row are not written, but they still advance the running
                    // value, so the line enters the row at the right height.
                    if (s >= 0 && s < stepCount) {
                        running = std::clamp(running, -1.0f, 1.0f);
                        steps[s] = running;
                    }
                    running += slope;
                }
            }
            lastStep = t;
            lastValue = v;
            break;
        }
        case kLine:
        case kModifierDraw: {
            const int32_t j = clampedStepAt(point->x);
            hoverStep = j;
            const int32_t lo = std::min(j, lastStep), hi = std::max(j, lastStep);
            // Steps outside the current span return to their press values, so pulling the pointer
            // back undoes what an earlier event drew there.
            for (int32_t s = 0; s < kMaxSteps; ++s)
                if (s < lo || s > hi) steps[s] = backupSteps[s];
            const float v = valueAt(point->y);
            const float s0 = lastValue;
            if (dragMode == kLine) {
                // A single step has no span to divide by and simply takes the pointer's value.
                if (lo == hi) {
                    steps[lo] = v;
                } else {
                    const float span = static_cast<float>(hi - lo);
                    for (int32_t k = 0; k <= hi - lo; ++k) {
                        // p is 0 at the press and 1 at the pointer, whichever lies further left.
                        // Pressing at step 6 and dragging to step 2 gives p = 1 for k = 0 and p =
                        // 0 for k = 4.
                        const float p = j >= lastStep ? static_cast<float>(k) / span : 1.0f - static_cast<float>(k) / span;
                        steps[lo + k] = s0 + (v - s0) * p;
                    }
                }
                break;
            }
            switch (gModifierDrawMode) {
                case kErase:
                    for (int32_t s = lo; s <= hi; ++s) steps[s] = 0.0f;
                    break;
                case kScale:
                    // Vertical travel sets the factor: half a unit up gives 1.5, one unit down
                    // gives 0, and going further down flips the sign.
                    for (int32_t s = 0; s < stepCount; ++s) steps[s] = backupSteps[s] * (1 + v - s0);
                    break;
                case kShift:
                    shiftWorkbench(j, v);
                    break;
                case kWarp:
                    warpWorkbench(j, v);
                    break;
                case kFine:
                    // Works in hundredths, so one full unit of travel changes a value by only
                    // 0.01: 0.5 becomes 0.51.
                    for (int32_t s = 0; s < stepCount; ++s)
                        steps[s] = std::trunc(backupSteps[s] * 100 + (v - s0)) * 0.01f;
                    break;
                default:
                    break;
            }
            break;
        }
        case kSelect:
        case kDeselect: {
            const int32_t j = stepAt(point->x);
            hoverStep = j;
            // A press or drag beside the row never touches flags beyond it.
            const int32_t lo = std::max(std::min(lastStep, j), 0), hi = std::min(std::max(lastStep, j), stepCount - 1);
            for (int32_t s = lo; s <= hi; ++s) selected[s] = dragMode == kSelect ? 1 : 0;
            // No backup was taken at a shift press, so the restore below must not run and bring
            // back older values.
            wasSelecting = false;
            break;
        }
        default:
            send = false;
            break;
    }
    // Lines and the scale tool can overshoot, so the range is enforced once for all modes before
    // sending.
    for (float& s : steps) s = std::clamp(s, -1.0f, 1.0f);
    if (wasSelecting && selectionMode)
        for (int32_t s = 0; s < kMaxSteps; ++s)
            if (!selected[s]) steps[s] = backupSteps[s];
    if (send) sendSteps();
}

void OX_View_GenericStep::mouseUp(const vec2* point) {
    if (dragMode == kDeselect) selectionMode = std::any_of(std::begin(selected), std::end(selected), [](int32_t f) {
        return f != 0;
    });
    // The release counts as a last drag event, which is what makes a click without movement take
    // effect. It needs dragMode as the gesture left it, so the reset comes afterwards.
    if (point) mouseDrag(point);
    if (point && pendingClick && stepAt(point->x) == pressStep) selectionMode = false;
    pendingClick = false;
    // Drawing is the resting mode: a plain press in mouseDown sets no mode and relies on finding
    // this one.
    dragMode = kDraw;
    workbenchLogged = false;
    redraw();
}

// ---------------------------------------------------------------------------
// Hover

bool OX_View_GenericStep::wantsMouseMoved() { return true; }

void OX_View_GenericStep::mouseMoved(const vec2*, const vec2* current) {
    if (!current || !ports[kSteps].parameter) return;
    const int32_t j = clampedStepAt(current->x);
    showStepStatus(j);
    // The read-out is refreshed at every move, but a redraw is only needed when the pointer
    // reaches another step.
    if (j != hoverStep) {
        hoverStep = j;
        redraw();
    }
}

void OX_View_GenericStep::mouseExited() {
    if (hoverStep == -1) return;
    hoverStep = -1;
    redraw();
}

// ---------------------------------------------------------------------------
// The workbench: the steps an edit works on, in row order

void OX_View_GenericStep::prepareWorkbench() {
    // Values come from backupSteps, so each event of a drag starts again from the press and a menu
    // action must make its backup first.
    int32_t n = 0;
    if (selectionMode) {
        // Selected steps are packed together: with 1, 4 and 6 selected they occupy places 0, 1 and
        // 2. Both buffers get the value, so whatever an edit leaves alone is committed unchanged.
        for (int32_t i = 0; i < stepCount; ++i)
            if (selected[i]) workbenchIn[n] = workbenchOut[n] = backupSteps[i], ++n;
    } else {
        for (int32_t i = 0; i < stepCount; ++i) workbenchIn[i] = workbenchOut[i] = backupSteps[i];
        n = stepCount;
    }
    workbenchCount = n;
    if (!workbenchLogged) OX_STD::print("prepareWorkbench - %d samples", n);
}

// Unpacks in the same ascending order in which prepareWorkbench() packed, so the selection must
// not change between the two calls.
void OX_View_GenericStep::commitWorkbench() {
    int32_t m = 0;
    if (selectionMode) {
        for (int32_t i = 0; i < stepCount && m < workbenchCount; ++i)
            if (selected[i]) steps[i] = workbenchOut[m++];
    } else {
        for (int32_t i = 0; i < stepCount; ++i) steps[i] = workbenchOut[i];
        m = stepCount;
    }
    if (!workbenchLogged) OX_STD::print("commitWorkbench - %d samples", m);
    // A drag logs its lines once per gesture; a menu action is a gesture of
    // its own (mouseDown clears the mark).
    if (dragMode == kModifierDraw) workbenchLogged = true;
}

// Rotates the edited steps by the horizontal travel and offsets them by the vertical travel.
// Values pushed past an end wrap around instead of sticking there.
void OX_View_GenericStep::shiftWorkbench(int32_t j, float v) {
    prepareWorkbench();
    const int32_t n = workbenchCount;
    if (n > 0) {
        int32_t k = lastStep - j;
        // Makes the offset non-negative for either direction. Dragging right by 2 over 8 steps
        // gives k = -2, then 6, so place 2 reads place (6 + 2) % 8 = 0.
        k = ((k % n) + n) % n;
        for (int32_t i = 0; i < n; ++i) workbenchOut[i] = wrapped(workbenchIn[(k + i) % n] + v - lastValue);
    }
    commitWorkbench();
}

// Bends the edited steps with two power curves, one along the row and one in value, chosen so that
// the spot that was pressed follows the pointer.
void OX_View_GenericStep::warpWorkbench(int32_t j, float v) {
    prepareWorkbench();
    const int32_t n = workbenchCount;
    // Values are moved to 0 to 1 and kept off both ends, where the logarithm is infinite or zero
    // and the quotient below would be useless.
    const float a = std::clamp(v * 0.5f + 0.5f, 0.0001f, 0.9999f);
    const float b = std::clamp(lastValue * 0.5f + 0.5f, 0.0001f, 0.9999f);
    // The exponent that carries the press value to the pointer value. From 0 down to -0.5, b is
    // 0.5 and a is 0.25, so the exponent is 2, and 0.5 squared is 0.25.
    const float ve = std::log(a) / std::log(b);
    const float count = static_cast<float>(stepCount);
    const float ps = std::clamp(static_cast<float>(lastStep) / count, 0.0001f, 0.9999f);
    const float pj = std::clamp(static_cast<float>(j) / count, 0.0001f, 0.9999f);
    // The exponent that makes the pointer's position read from the press position. Pressing at
    // step 8 of 16 and dragging to 4 gives log 0.5 / log 0.25 = 0.5, and 0.25 to that power is
    // 0.5, the middle of the row.
    const float warpPhase = std::log(ps) / std::log(pj);
    if (!workbenchLogged) OX_STD::print("warpPhase %f - %d sampels", static_cast<double>(warpPhase), n);
    // One step has no length to warp; it is committed with the value it had at the press.
    if (n > 1) {
        const double step = 1.0 / static_cast<double>(n - 1);
        double x = 0.0;
        for (int32_t i = 0; i < n; ++i, x += step) {
            double w = std::max(0.0, std::pow(x, static_cast<double>(warpPhase)) * (n - 1));
            // Written as a negated comparison so that a NaN is caught as well as a position past
            // the end; i0 must stay a valid index.
            if (!(w < n)) w = n - 1;
            const auto i0 = static_cast<int32_t>(w);
            const int32_t i1 = std::min(i0 + 1, n - 1);
            // The source position usually falls between two steps, so their values are blended
            // linearly before the value curve is applied.
            const auto s = static_cast<float>(workbenchIn[i0] + (workbenchIn[i1] - workbenchIn[i0]) * (w - i0));
            workbenchOut[i] = static_cast<float>(2.0 * std::pow((s + 1.0) / 2.0, static_cast<double>(ve)) - 1.0);
        }
    }
    commitWorkbench();
}

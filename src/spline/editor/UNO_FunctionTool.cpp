/*
 * Runs a stored command on the curve when the tool is pressed, either once, on the hit point or
 * over separate selected runs. The caller sets the hit index first; mouseDown picks the mode,
 * sorts the curve afterwards and clears the indices, so a hit serves one press. The point and run
 * modes narrow the curve's rangeFirst and rangeLast around the command and reset them afterwards.
 */
#include "spline/editor/UNO_FunctionTool.h"

#include <utility>
#include <vector>

#include "OrvexFrame/std/OX_STD.h"

UNO_Function_Tool::UNO_Function_Tool(int32_t mode, Command c, Availability a)
    : runMode(mode), command(std::move(c)), availability(std::move(a)) {}

UNO_Function_Tool::UNO_Function_Tool(int32_t mode, Command c, int32_t key, int32_t modifiers)
    : runMode(mode), shortcutKey(key), shortcutModifiers(modifiers), command(std::move(c)) {}

UNO_Function_Tool::UNO_Function_Tool(int32_t mode, Command c, Availability a, int32_t key, int32_t modifiers)
    : runMode(mode), shortcutKey(key), shortcutModifiers(modifiers), command(std::move(c)), availability(std::move(a)) {}

const char* UNO_Function_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, 0, nullptr, nullptr);
}

void UNO_Function_Tool::setPointIndex(int32_t index) {
    OX_STD::print("setDraggedPoint %d", index);
    pointIndex = index;
    secondIndex = -1;
}

void UNO_Function_Tool::setSegment(int32_t start, int32_t end, float) {
    pointIndex = start;
    secondIndex = end;
}

void UNO_Function_Tool::runCommand() {
    if (command && curve) command(*curve);
}

// Without a test or without a curve the command counts as available.
bool UNO_Function_Tool::testAvailability() { return !availability || !curve || availability(*curve); }

void UNO_Function_Tool::mouseDown(vec2) {
    if (!curve) return;
    switch (runMode) {
        case 1:
            runOnPoint();
            break;
        case 2:
            runPerSelectedRun();
            break;
        default:
            runCommand();
            break;
    }
    curve->sortByX(1);
    pointIndex = secondIndex = -1;
}

void UNO_Function_Tool::runOnPoint() {
    // With no point hit, or a hit on a selected point, the command runs without a narrowed range.
    if (pointIndex < 0 || (validIndex(pointIndex) && (curve->points[pointIndex].flags & UnoSpline::PF_SELECTED))) {
        runCommand();
        return;
    }
    // A stale index from an earlier context: nothing to run on.
    if (!validIndex(pointIndex)) return;
    selectWithTwin(pointIndex);
    // The command may add, remove or reorder points, so the point is found again by its id and not
    // by its index. If it is gone, nothing is deselected.
    const uint16_t id = curve->points[pointIndex].indexUnsorted;
    curve->rangeFirst = curve->rangeLast = pointIndex;
    runCommand();
    for (int32_t i = 0; i < pointCount(); ++i) {
        if (curve->points[i].indexUnsorted == id) {
            deselectWithTwin(i);
            break;
        }
    }
    curve->rangeFirst = 0;
    curve->rangeLast = -1;
}

void UNO_Function_Tool::runPerSelectedRun() {
    std::vector<int32_t> runs;
    if (curve->getSelectedRanges(runs)) {
        runCommand();
        return;
    }
    const auto indexOf = [this](int32_t id) {
        for (int32_t i = 0; i < pointCount(); ++i)
            if (curve->points[i].indexUnsorted == id) return i;
        return -1;
    };
    // The list holds pairs of first and last ids: {4, 6, 9, 9} means the runs 4..6 and 9..9. Ids
    // are turned into indices just before each run, because the command before it may have shifted
    // the points.
    for (size_t r = 0; r + 1 < runs.size(); r += 2) {
        curve->rangeFirst = indexOf(runs[r]);
        curve->rangeLast = indexOf(runs[r + 1]);
        runCommand();
    }
    curve->rangeFirst = 0;
    curve->rangeLast = -1;
}

/*
 * Combines a source curve with a target curve and writes the result into the target.
 * applyGuideOperation is the way in: it turns other codes away, lets withSelectionFallback wrap
 * the work on the source and picks one small command per code. The four pointwise operations share
 * a loop that reads a copy of the source stretched over the target's x span, and printing merges
 * runs of points from such a copy. Adding reads the source unstretched and afterwards brings the
 * target back into 0..1.
 */
#include "spline/editor/UNO_GuideOperations.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "spline/editor/UNO_CurveCommands.h"
#include "spline/editor/UNO_ToolCode.h"

namespace UNO_CurveCommands {

using UnoSpline::Array;
using UnoSpline::PF_SEGMENT_SELECTED;
using UnoSpline::PF_SELECTED;

namespace {

// The source copy's value at x on its applicable segments: between selected
// points when any is selected, else on segments without a mark. The first
// segment that holds x answers.
std::optional<float> applicableValue(const Array& c, bool anySelected, float x) {
    const int32_t n = c.pointsInUse();
    for (int32_t k = 0; k + 1 < n; ++k) {
        const bool marked = (c.points[k].flags & PF_SEGMENT_SELECTED) != 0;
        // With a selection only marked segments count, without one only unmarked ones. The marks
        // therefore have to be current, which is why pointwise recomputes them before it asks.
        if (marked != anySelected) continue;
        const float x0 = c.points[k].XY.x, x1 = c.points[k + 1].XY.x;
        // A segment without width holds no x of its own; its neighbours answer.
        if (!(x0 < x1) || x < x0 || x > x1) continue;
        const UnoSpline::BezierSegment s = c.segment(k);
        // The segment is a parametric cubic, so x must first be turned into t. The Bernstein sum
        // then gives y; at t = 0.5 the four weights are 0.125, 0.375, 0.375 and 0.125.
        const double t = UnoSpline::solveBezierT(s, nullptr, nullptr, x, -1.0, 1e-10);
        const double u = 1.0 - t;
        return static_cast<float>(u * u * u * s.P0.y + 3.0 * u * u * t * s.P1.y + 3.0 * u * t * t * s.P2.y +
                                  t * t * t * s.P3.y);
    }
    return std::nullopt;
}

// Changes y of the target's active points where the source has a value at their x; the others keep
// theirs. Stretching and marking happen on a copy, so the caller's source is left alone. A source
// with fewer than two points has no segment and changes nothing.
void pointwise(int32_t code, const Array& source, Array& target) {
    auto copy = std::make_unique<Array>(source);
    if (copy->pointsInUse() < 2) return;
    copy->matchSpanX(target);
    recomputeSegmentMarks(*copy);
    const bool any = countSelected(*copy) > 0;
    int32_t first, end;
    target.activeRange(first, end);
    for (int32_t i = first; i < end; ++i) {
        float& y = target.points[i].XY.y;
        const auto v = applicableValue(*copy, any, target.points[i].XY.x);
        if (!v) continue;
        switch (code) {
            // The source is a ceiling here, hence the smaller value: at a source of 0.6, a y of
            // 0.8 drops to 0.6 and 0.3 stays. MinTo is the mirror case, a floor.
            case ToolCode::MaxTo: y = std::min(y, *v); break;
            case ToolCode::MinTo: y = std::max(y, *v); break;
            case ToolCode::ScaleBelow: y = y * *v; break;
            // Scales the distance to 1 instead of the distance to 0: y 0.5 with a source of 0.5
            // gives 1 - 0.5 * 0.5 = 0.75, and a source of 0 leaves y unchanged.
            case ToolCode::ScaleAbove: y = 1.0f - (1.0f - y) * (1.0f - *v); break;
            default: break;
        }
    }
}

void printToCommand(const Array& source, Array& target) {
    auto copy = std::make_unique<Array>(source);
    copy->matchSpanX(target);
    const bool any = countSelected(*copy) > 0;
    auto work = std::make_unique<Array>();
    // Merges the run gathered so far and empties work for the next one. An empty run is skipped,
    // so several unselected points in a row cause no merge.
    const auto flush = [&] {
        if (work->numPoints == 0) return;
        target.mergeCurve(*work, true);
        work->numPoints = 0;
    };
    int32_t first, end;
    copy->activeRange(first, end);
    for (int32_t i = first; i < end; ++i) {
        // Without a selection the whole active range is one run. Otherwise an unselected point
        // ends the run: selected, selected, unselected, selected gives two merges, of two points
        // and of one.
        if (!any || (copy->points[i].flags & PF_SELECTED)) work->insertPoint(copy->points[i], -1);
        else flush();
    }
    // A run that reaches the end of the range has no unselected point behind it to flush it.
    flush();
}

// The source's y at x on its selected part: a selected point of the active
// range at exactly x, else the curve between two consecutive selected points.
std::optional<float> selectedValueAt(const Array& s, float x) {
    int32_t first, end;
    s.activeRange(first, end);
    // Exact hits are looked up first because the interval test below is strict at both ends and
    // would miss an x that lies on a selected point.
    for (int32_t i = first; i < end; ++i)
        if ((s.points[i].flags & PF_SELECTED) && s.points[i].XY.x == x) return s.points[i].XY.y;
    for (int32_t i = 0; i + 1 < s.pointsInUse(); ++i) {
        const auto& a = s.points[i];
        const auto& b = s.points[i + 1];
        if ((a.flags & PF_SELECTED) && (b.flags & PF_SELECTED) && a.XY.x < x && x < b.XY.x)
            return s.evaluate(false, x);
    }
    return std::nullopt;
}

void addFittingCommand(const Array& source, Array& target) {
    if (target.pointsInUse() == 0) return;
    float lo = target.points[0].XY.y, hi = lo;
    int32_t first, end;
    target.activeRange(first, end);
    for (int32_t i = first; i < end; ++i) {
        float& y = target.points[i].XY.y;
        // A source of 0.5 is neutral: 0.7 raises the target by 0.2 and 0.3 lowers it by 0.2.
        // Points without a source value are not shifted but still count for lo and hi.
        if (const auto v = selectedValueAt(source, target.points[i].XY.x)) y += *v - 0.5f;
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    if (!(hi > 1.0f || lo < 0.0f)) return;
    for (int32_t i = first; i < end; ++i) {
        float& y = target.points[i].XY.y;
        // A range no taller than 1 is only moved, which keeps its shape: -0.1..0.6 rises by 0.1,
        // and 0.5..1.3 sinks by 0.3.
        if (hi - lo <= 1.0f) y = lo < 0.0f ? y - lo : y - (hi - 1.0f);
        else y = (y - (hi + lo) / 2.0f) / (hi - lo) + 0.5f;
    }
}

void maxToCommand(const Array& source, Array& target) { pointwise(ToolCode::MaxTo, source, target); }
void minToCommand(const Array& source, Array& target) { pointwise(ToolCode::MinTo, source, target); }
void scaleBelowCommand(const Array& source, Array& target) { pointwise(ToolCode::ScaleBelow, source, target); }
void scaleAboveCommand(const Array& source, Array& target) { pointwise(ToolCode::ScaleAbove, source, target); }
// Both cuts pass the source as it is, without a stretched copy; the number picks the side, 0 for
// above and 1 for below.
void cutAboveCommand(const Array& source, Array& target) { target.combineWithGuide(source, 0); }
void cutBelowCommand(const Array& source, Array& target) { target.combineWithGuide(source, 1); }

}  // namespace

bool isGuideOperation(int32_t code) {
    // This relies on the codes from MaxTo to PrintTo being guide operations without a gap. A new
    // operation has to pass this test as well as get a case in applyGuideOperation.
    return (code >= ToolCode::MaxTo && code <= ToolCode::PrintTo) || code == ToolCode::AddFitting;
}

void applyGuideOperation(int32_t code, Array& source, Array& target) {
    // One object cannot serve as both curves, since the commands read the source while they write
    // the target.
    if (!isGuideOperation(code) || &source == &target) return;
    withSelectionFallback(source, 2, [&](Array& s) {
        switch (code) {
            case ToolCode::MaxTo: maxToCommand(s, target); break;
            case ToolCode::MinTo: minToCommand(s, target); break;
            case ToolCode::ScaleBelow: scaleBelowCommand(s, target); break;
            case ToolCode::ScaleAbove: scaleAboveCommand(s, target); break;
            case ToolCode::PrintTo: printToCommand(s, target); break;
            case ToolCode::CutAbove: cutAboveCommand(s, target); break;
            case ToolCode::CutBelow: cutBelowCommand(s, target); break;
            case ToolCode::AddFitting: addFittingCommand(s, target); break;
            default: break;
        }
    });
}

// The edited curve is the source, so while the guide is edited the labels name the main curve as
// the one that changes.
const char* guideOperationLabel(int32_t code, bool editingGuide) {
    switch (code) {
        case ToolCode::MaxTo: return editingGuide ? "Max Curve To Guide" : "Max Guide To Curve";
        case ToolCode::MinTo: return editingGuide ? "Min Curve To Guide" : "Min Guide To Curve";
        case ToolCode::ScaleBelow: return editingGuide ? "Scale Curve Below Guide" : "Scale Guide Below Curve";
        case ToolCode::ScaleAbove: return editingGuide ? "Scale Curve Above Guide" : "Scale Guide Above Curve";
        case ToolCode::CutAbove: return editingGuide ? "Cut Away Curve Above Guide" : "Cut Away Guide Above Curve";
        case ToolCode::CutBelow: return editingGuide ? "Cut Away Curve Below Guide" : "Cut Away Guide Below Curve";
        case ToolCode::PrintTo: return editingGuide ? "Print Guide To Curve" : "Print Curve To Guide";
        case ToolCode::AddFitting: return editingGuide ? "Add Guide To Curve" : "Add Curve To Guide";
        default: return "";
    }
}

}  // namespace UNO_CurveCommands

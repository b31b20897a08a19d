/*
 * Converts a curve into a small SVG document and SVG shapes back into a curve. On the way out
 * toSVG first refreshes PF_SEGMENT_SELECTED, because writeSVGPathData sorts segments into groups
 * by that flag alone, while writeSVGCircles goes by PF_SELECTED. On the way in fromSVGShapes sends
 * paths through addSVGPath into scratch curves, gathers the points in one curve, joins sub-paths
 * where they meet, and only then scales, flips and sorts. The reader depends on the group names
 * and the sub-path layout that the writer produces.
 */
#include "spline/UnoSpline_SVG.h"

#include <fmt/format.h>

#include <cmath>

#include "OrvexFrame/std/OX_STD.h"

namespace UnoSpline {

namespace {

struct Placement {
    float margin, W;
    // SVG's y axis points down, so y is subtracted from the bottom edge. With size 100 and margin
    // 10, W is 80 and (0.25, 0.75) lands at (30, 30).
    Float2 at(Float2 p) const { return {margin + p.x * W, margin + W - p.y * W}; }
};

void appendGroup(std::string& out, const char* id, const char* stroke, const std::string& pathData) {
    out += fmt::format("<g id=\"{}\">\n", id);
    out += fmt::format("\t<path fill=\"none\" stroke=\"{}\" stroke-width=\"{:.2f}\" stroke-miterlimit=\"1\" d=\"", stroke,
                       0.5f);
    out += pathData;
    out += "\"/>\n</g>\n";
}

void appendCircleGroup(std::string& out, const char* id, const std::string& circles) {
    out += fmt::format("<g id=\"{}\">\n", id);
    out += circles;
    out += "</g>\n";
}

inline bool isBreak(Float2 p) { return p.x == -10000.0f && p.y == -10000.0f; }

}  // namespace

std::string writeSVGPathData(const Array& curve, bool selected, float size, float margin) {
    const Placement place{margin, size - 2.0f * margin};
    const int32_t n = curve.pointsInUse();
    std::string d;
    bool previousWritten = false;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const Point& a = curve.points[i];
        const Point& b = curve.points[i + 1];
        // A segment takes its selection from its left point. Skipping one also ends the running
        // sub-path, so the next written segment starts with its own M: flags 0, 1, 0 with selected
        // false give two sub-paths.
        if (((a.flags & PF_SEGMENT_SELECTED) != 0) != selected) {
            previousWritten = false;
            continue;
        }
        if (!previousWritten) {
            const Float2 p = place.at(a.XY);
            d += fmt::format("M{:.5f},{:.5f}", p.x, p.y);
        }
        previousWritten = true;
        // Straight: no extent on one axis, or both handles on the chord.
        const bool straight = a.XY.x == b.XY.x || a.XY.y == b.XY.y || (a.OV.x == a.OV.y && b.IV.x == b.IV.y);
        const Float2 end = place.at(b.XY);
        if (straight) {
            d += fmt::format("L{:.5f},{:.5f}", end.x, end.y);
        } else {
            const BezierSegment s = curve.segment(i);
            const Float2 c1 = place.at(s.P1), c2 = place.at(s.P2);
            d += fmt::format("C{:.5f},{:.5f} {:.5f},{:.5f} {:.5f},{:.5f}", c1.x, c1.y, c2.x, c2.y, end.x, end.y);
        }
    }
    return d;
}

std::string writeSVGCircles(const Array& curve, bool selected, const char* colour, float size, float margin) {
    const Placement place{margin, size - 2.0f * margin};
    std::string out;
    for (int32_t i = 0; i < curve.pointsInUse(); ++i) {
        const Point& p = curve.points[i];
        if (((p.flags & PF_SELECTED) != 0) != selected) continue;
        const Float2 c = place.at(p.XY);
        out += fmt::format("\t<circle cx=\"{:.5f}\" cy=\"{:.5f}\" r=\"0.5\" stroke=\"none\" fill=\"{}\" />\n", c.x,
                           c.y, colour);
    }
    return out;
}

void toSVG(std::string& out, Array& curve, bool skipEmpty, bool withPoints, float size, float margin) {
    out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    out += " <!-- Generator: z-ka SVG support in Velorin -->\n";
    out += "<svg version=\"1.2\" baseProfile=\"tiny\" xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" x=\"0px\" ";
    out += fmt::format("y=\"0px\" viewBox=\"0 0 {} {}\" overflow=\"visible\" xml:space=\"preserve\">\n", size, size);

    const int32_t n = curve.pointsInUse();
    int32_t selectedPoints = 0, selectedSegments = 0;
    for (int32_t i = 0; i < n; ++i) selectedPoints += (curve.points[i].flags & PF_SELECTED) ? 1 : 0;
    // The last point's segment flag is left alone, since no segment starts there and the path
    // writer stops one point earlier. Four points with 1 and 2 selected get the flag on point 1
    // only, so one of three segments counts.
    for (int32_t i = 0; i + 1 < n; ++i) {
        Point& p = curve.points[i];
        if ((p.flags & PF_SELECTED) && (curve.points[i + 1].flags & PF_SELECTED)) {
            p.flags |= PF_SEGMENT_SELECTED;
            ++selectedSegments;
        } else {
            p.flags &= static_cast<uint16_t>(~PF_SEGMENT_SELECTED);
        }
    }
    const int32_t segments = n - 1;
    if (!(selectedSegments == segments && skipEmpty))
        appendGroup(out, "Curve", "#00FF00", writeSVGPathData(curve, false, size, margin));
    const int32_t other = (selectedPoints > 0 || selectedSegments > 0) ? selectedSegments : segments;
    if (other != 0) appendGroup(out, "Segments", "#FF8800", writeSVGPathData(curve, true, size, margin));
    if (withPoints) {
        if (!(other == segments && skipEmpty))
            appendCircleGroup(out, "Points", writeSVGCircles(curve, false, "#00FF00", size, margin));
        if (selectedPoints != 0) appendCircleGroup(out, "Selected", writeSVGCircles(curve, true, "#FF8800", size, margin));
    }
    out += "</svg>\n";
}

void addSVGPath(Array& curve, const std::vector<Float2>& points) {
    const size_t n = points.size();
    if (n == 0) return;
    Float2 pendingIn = {0.5f, 0.5f};
    Float2 pendingEnd = points[0];
    // A point is inserted when the segment leaving it is read, with the in-handle kept from the
    // segment before; the final end point follows after the loop. Seven input points make two
    // segments and so three curve points. One or two surplus points at the end are not read.
    for (size_t i = 0; i + 3 < n; i += 3) {
        if (isBreak(points[i]) || isBreak(points[i + 3])) {
            OX_STD::print("got an end of path, ignoring");
            continue;
        }
        BezierSegment s = {points[i], points[i + 1], points[i + 2], points[i + 3]};
        toRelativeHandles(s, true);
        Point p = Point::makeDefault();
        p.XY = points[i];
        p.IV = pendingIn;
        p.OV = s.P1;
        curve.insertPoint(p, -1);
        pendingIn = s.P2;
        pendingEnd = points[i + 3];
    }
    if (isBreak(pendingEnd)) return;
    Point last = Point::makeDefault();
    last.XY = pendingEnd;
    last.IV = pendingIn;
    curve.insertPoint(last, -1);
}

Array fromSVGShapes(const std::vector<SVGShape>& shapes, float imageHeight) {
    Array curve;
    if (shapes.empty()) return curve;
    // Each path goes in through a scratch curve so its start point can be
    // marked: where two paths meet, the start copy holds the out-handle and
    // the other copy the in-handle of the joint.
    const auto addAll = [&curve](const SVGShape& s) {
        for (const std::vector<Float2>& path : s.paths) {
            if (path.empty() || isBreak(path[0])) continue;
            Array scratch;
            addSVGPath(scratch, path);
            // Insertion goes by x, so the start of a path drawn from right to left is not at index
            // 0 and has to be found by its position.
            for (int32_t i = 0; i < scratch.numPoints; ++i) {
                if (scratch.points[i].XY == path[0]) {
                    scratch.points[i].flags |= PF_MARK;
                    break;
                }
            }
            for (int32_t i = 0; i < scratch.numPoints; ++i) {
                Point p = scratch.points[i];
                p.flags &= static_cast<uint16_t>(PF_MARK);
                curve.insertPoint(p, -1);
            }
        }
    };
    if (shapes[0].name == "Curve" || shapes[0].name == "Segments") {
        // Every path, not just the first: the writer starts a new sub-path
        // after each segment of the other group, so a curve with a selection
        // in the middle comes as several paths.
        addAll(shapes[0]);
        if (shapes.size() >= 2 && shapes[1].name == "Segments") addAll(shapes[1]);
    } else {
        for (const SVGShape& s : shapes) addAll(s);
    }
    // Joints: one point from the meeting end and start copies.
    for (int32_t j = curve.numPoints - 2; j >= 0; --j) {
        Point& a = curve.points[j];
        Point& b = curve.points[j + 1];
        if (a.XY != b.XY || ((a.flags ^ b.flags) & PF_MARK) == 0) continue;
        const Point& start = (a.flags & PF_MARK) ? a : b;
        const Point& end = (a.flags & PF_MARK) ? b : a;
        Point joint = end;
        joint.OV = start.OV;
        a = joint;
        curve.removePoint(j + 1);
    }
    for (int32_t i = 0; i < curve.numPoints; ++i) curve.points[i].flags &= static_cast<uint16_t>(~PF_MARK);
    // A picture without height cannot be scaled: its points stay unscaled.
    const float scale = imageHeight > 0.0f && std::isfinite(imageHeight) ? 1.0f / imageHeight : 1.0f;
    for (int32_t i = 0; i < curve.pointsInUse(); ++i) {
        Float2& p = curve.points[i].XY;
        // Both axes are divided by the height, which keeps the aspect ratio: at height 200, pixel
        // (50, 40) becomes (0.25, 0.8). The handles are already relative to their segment, so only
        // XY changes.
        p = {p.x * scale, 1.0f - p.y * scale};
    }
    curve.sortByX(1);
    if (curve.numPoints > 1) curve.mergeCoincidentPoints();
    return curve;
}

}  // namespace UnoSpline

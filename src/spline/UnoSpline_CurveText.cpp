/*
 * Turns a curve into script text that keeps the exact bits of its floats, or into log lines meant
 * for reading. writeCurveText puts a header in front and joins one writePointText line per point,
 * where the point's flags decide which fields appear.
 */
#include "spline/UnoSpline_CurveText.h"

#include <bit>

#include "OrvexFrame/std/OX_STD.h"

namespace UnoSpline {

namespace {

void appendField(std::string& out, const char* name, Float2 v) {
    char field[64];
    // The bits are printed without padding, so 1.0 becomes 3F800000 and 0.0 just 0. With
    // two-letter names a field takes at most 25 characters, well within the buffer.
    OX_STD::snprintf(field, sizeof field, "%s = '%X/%X' ", name, static_cast<int>(std::bit_cast<uint32_t>(v.x)),
                     static_cast<int>(std::bit_cast<uint32_t>(v.y)));
    out += field;
}

}  // namespace

std::string writePointText(const Point& point) {
    std::string line = "PX ";
    appendField(line, "XY", point.XY);
    if ((point.flags & PF_FIRST) == 0) appendField(line, "IV", point.IV);
    if ((point.flags & PF_LAST) == 0) appendField(line, "OV", point.OV);
    if ((point.flags & PF_MORPH_VECTOR) != 0) appendField(line, "MV", point.MV);
    line += '\n';
    return line;
}

uint32_t writeCurveText(std::string& out, const Array& curve, bool selectedOnly, uint32_t id) {
    char header[80];
    OX_STD::snprintf(header, sizeof header, "// z-ka Bezier Curve\n// Version 1.0\nCurve ID = %u\n",
                     static_cast<int>(id));
    // Set before the empty check, so a curve without points still yields the header.
    out = header;
    const int32_t n = curve.pointsInUse();
    if (n == 0) return 0;
    // If nothing is selected, selectedOnly has no effect and the whole curve is written, so a
    // return of 0 does not mean that no points were written.
    bool anySelected = false;
    for (int32_t i = 0; i < n; ++i) anySelected |= (curve.points[i].flags & PF_SELECTED) != 0;
    if (selectedOnly && anySelected) {
        uint32_t written = 0;
        for (int32_t i = 0; i < n; ++i) {
            if ((curve.points[i].flags & PF_SELECTED) == 0) continue;
            out += writePointText(curve.points[i]);
            ++written;
        }
        return written;
    }
    for (int32_t i = 0; i < n; ++i) out += writePointText(curve.points[i]);
    return 0;
}

// %f rounds to six decimals, so unlike the script text these lines do not preserve every float
// exactly.
void logCurveAsCode(const Array& curve, const char* name) {
    const int32_t n = curve.pointsInUse();
    const auto yesNo = [](bool b) { return b ? "true" : "false"; };
    for (int32_t i = 0; i < n; ++i) {
        const Point& p = curve.points[i];
        OX_STD::print("%s[ %d ].set( vec2(%f,%f), vec2(%f,%f), vec2(%f,%f), vec2(%f,%f), %s, %s, %s, %d );", name, i,
                      double(p.XY.x), double(p.XY.y), double(p.IV.x), double(p.IV.y), double(p.OV.x), double(p.OV.y),
                      double(p.MV.x), double(p.MV.y), yesNo(p.flags & PF_FIRST), yesNo(p.flags & PF_LAST),
                      yesNo(p.flags & PF_MORPH_VECTOR), int(p.indexUnsorted));
    }
    OX_STD::print("%s.numPoints = %d;", name, curve.numPoints);
}

}  // namespace UnoSpline

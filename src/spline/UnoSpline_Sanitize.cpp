// The gate for curve blocks from outside: a block is plain bytes, so a bad
// header means it is not a curve at all, and bad numbers inside a good
// header are repaired instead of reaching the curve operations.
#include <cmath>

#include "OrvexFrame/std/OX_STD.h"
#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

namespace {

// Counts each repaired number.
inline void repair(float& value, float replacement, int32_t& repaired) {
    if (std::isfinite(value)) return;
    value = replacement;
    ++repaired;
}

inline void repair(Float2& value, Float2 replacement, int32_t& repaired) {
    repair(value.x, replacement.x, repaired);
    repair(value.y, replacement.y, repaired);
}

}  // namespace

bool sanitize(Array& a) {
    if (a.tag != Array::kTag || a.version != Array::kVersion || a.byteSize != Array::kByteSize ||
        a.pointStride != Array::kPointStride || a.capacity != uint32_t(Array::kCapacity)) {
        OX_STD::print("ERROR: not a curve block (tag %X version %u size %u stride %u capacity %u); curve kept",
                      a.tag, a.version, a.byteSize, a.pointStride, a.capacity);
        return false;
    }
    int32_t repaired = 0;
    if (a.numPoints < 0 || a.numPoints > Array::kCapacity) {
        OX_STD::print("Warning: curve block with %d points clamped", a.numPoints);
        a.numPoints = a.numPoints < 0 ? 0 : Array::kCapacity;
    }
    for (int32_t i = 0; i < a.numPoints; ++i) {
        Point& p = a.points[i];
        repair(p.XY, {0.0f, 0.0f}, repaired);
        repair(p.IV, {twoThirds(), twoThirds()}, repaired);
        repair(p.OV, {oneThird(), oneThird()}, repaired);
        repair(p.MV, {0.0f, 0.0f}, repaired);
    }
    repair(a.morphEaseOut, 0.0f, repaired);
    repair(a.morphEaseIn, 0.0f, repaired);
    repair(a.loopStartX, 0.0f, repaired);
    repair(a.loopEndX, 0.0f, repaired);
    if (repaired > 0) OX_STD::print("Warning: curve block: %d numbers that were not finite replaced", repaired);
    if (a.rangeFirst < 0) a.rangeFirst = 0;
    if (a.rangeFirst > a.numPoints) a.rangeFirst = a.numPoints;
    if (a.rangeLast < 0) a.rangeLast = -1;
    if (a.rangeLast >= a.numPoints) a.rangeLast = a.numPoints - 1;
    return true;
}

}  // namespace UnoSpline

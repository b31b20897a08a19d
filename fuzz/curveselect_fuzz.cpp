// What the curve selector strip reads from a curve module: the descriptor
// block (its name pattern becomes a parameter name), the "Curve Position"
// records and curve blocks for the previews. The input is cut into a
// descriptor, 32 records and a curve block; the records then go through
// every position edit and the layout, the block (once accepted by
// sanitize) through the preview polyline. Seeds: tests/fixtures/fuzz/curves.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "OrvexFrame/std/OX_STD.h"
#include "spline/UnoSpline_Array.h"
#include "spline/editor/UNO_CurveSelectModel.h"

namespace sel = UNO_CurveSelect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    OX_STD::logMuted = 1;
    uint8_t descriptor[sel::kDescriptorSize] = {};
    std::memcpy(descriptor, data, std::min(size, sizeof descriptor));
    for (int32_t slot = 0; slot < sel::kMaxSlots; ++slot)
        if (sel::curveParameterName(descriptor, slot).size() > 31) std::abort();
    (void)sel::moduleName(descriptor);

    sel::CurvePosition records[sel::kMaxSlots] = {};
    if (size > sizeof descriptor)
        std::memcpy(records, data + sizeof descriptor, std::min(size - sizeof descriptor, sizeof records));
    const size_t curveAt = sizeof descriptor + sizeof records;
    const int32_t n = sel::kMaxSlots;
    std::vector<float> dots;
    for (int32_t s : sel::sortedPresent(records, n)) dots.push_back(records[s].position);
    float width = 0;
    std::vector<float> targets;
    sel::layoutPreviewTargets(dots, 0, 400, 0, 400, 10, 200, width, targets);
    if (sel::nudge(records, n, int32_t(size % n), 0.5f).size() > size_t(n)) std::abort();
    sel::pushAside(records, n, int32_t(size % n), 50, 1);
    sel::distributeEvenly(records, n);
    sel::reverseOrder(records, n);

    auto curve = std::make_unique<UnoSpline::Array>();
    if (size > curveAt)
        std::memcpy(curve.get(), data + curveAt, std::min(size - curveAt, sizeof(UnoSpline::Array)));
    if (UnoSpline::sanitize(*curve)) {
        const std::vector<vec2> line = sel::buildPreviewPolyline(*curve);
        if (line.size() > size_t(curve->pointsInUse()) * 16 + 1) std::abort();
    }
    return 0;
}

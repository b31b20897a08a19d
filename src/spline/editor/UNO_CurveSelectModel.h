#pragma once
// The model of the curve selector strip, apart from the control: the slot
// records of a curve module's "Curve Position" parameter, the names of its
// curve parameters, the preview polylines, the default curves of new slots,
// and the position edits (push aside, nudge, distribute, reverse) and the
// preview layout, all on plain arrays of records.
//
// Threads: the GUI thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

// One slot's record in the "Curve Position" parameter (stored, 8 bytes).
struct CurvePosition {
    float position;  // 0..100 on the curve axis
    uint32_t flags;  // CP_PRESENT, CP_SELECTED; other bits pass through
};
static_assert(sizeof(CurvePosition) == 8, "curve position record is a stored format");

enum CurvePositionFlags : uint32_t { CP_PRESENT = 0x1, CP_SELECTED = 0x2 };

}  // namespace UnoSpline

namespace UNO_CurveSelect {

using UnoSpline::CurvePosition;

// The strip holds at most this many slots, whatever the parameter's size.
constexpr int32_t kMaxSlots = 32;

// The curve module's descriptor block: tag, owner module name at 28
// (char[8], not always terminated), curve name pattern at 36, curve kind at
// 184.
constexpr uint32_t kDescriptorTag = 0x553A4D64u;
constexpr size_t kDescriptorSize = 188;
constexpr size_t kModuleNameOffset = 28, kModuleNameSize = 8;
constexpr size_t kPatternOffset = 36, kPatternSize = 184 - 36;
constexpr size_t kCurveKindOffset = 184;

// The descriptor the strip starts with before the engine's arrives.
void initialDescriptor(uint8_t (&descriptor)[kDescriptorSize]);
std::string moduleName(const uint8_t (&descriptor)[kDescriptorSize]);
int32_t curveKind(const uint8_t (&descriptor)[kDescriptorSize]);
// The parameter name of a slot (0-based), at most 31 characters. The
// pattern is used only when it holds exactly one integer conversion (%d or
// %i, with an optional width of at most 31) and no other '%'; otherwise
// "Crv%d".
std::string curveParameterName(const uint8_t (&descriptor)[kDescriptorSize], int32_t slot);
bool isSafeNamePattern(const char* pattern, size_t size);

// The present slots by ascending position; equal positions keep slot order.
std::vector<int32_t> sortedPresent(const CurvePosition* records, int32_t count);
int32_t countFlag(const CurvePosition* records, int32_t count, uint32_t flag);

// The preview polyline of a curve: the first point as stored, then for each
// curved segment 6..16 steps by its width (straight ones only their end),
// every later vertex as (x / span, y); simplified at 0.002. A curve without
// x extent keeps its x values.
std::vector<vec2> buildPreviewPolyline(const UnoSpline::Array& curve);

// A new slot's curve: the four-point envelope-like curve for curve kind 1,
// else the two-point falling curve.
void makeDefaultCurve(UnoSpline::Array& out, int32_t curveKind);

// Position edits on the records (count slots). Positions stay in 0..100.
// pushAside: the slot goes to `value`; while value lies inside 0..100,
// present slots closer than 1 to it are pushed on by `offset`, each slot at
// most once per call chain.
void pushAside(CurvePosition* records, int32_t count, int32_t slot, float value, float offset);
// The slot moves by delta; present slots it comes closer than 1 to move by
// the same delta, each at most once. Returns the slots moved, in order.
std::vector<int32_t> nudge(CurvePosition* records, int32_t count, int32_t slot, float delta);
// Present slots at 0, 100/(n-1), ... in position order (n > 1 only).
void distributeEvenly(CurvePosition* records, int32_t count);
// position = 100 - position for every present slot.
void reverseOrder(CurvePosition* records, int32_t count);

// Where the previews go: `dotX` holds the dot x of the present slots in
// position order. Returns false (nothing laid out) for fewer than two.
// Otherwise `width` is the preview width and `targets` their x.
bool layoutPreviewTargets(const std::vector<float>& dotX, float areaX, float areaW, float boundsX, float boundsW,
                          float minWidth, float maxWidth, float& width, std::vector<float>& targets);

}  // namespace UNO_CurveSelect

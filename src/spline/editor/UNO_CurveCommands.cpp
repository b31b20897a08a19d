/*
 * Edits a curve array in place and carries curves or single values to and from the clipboard. The
 * commands are driven by the selection flags stored in the points. Several go through
 * withSelectionFallback, which lends them a full selection when too little is selected. copyText
 * and pasteFromClipboard mirror each other: one point's y travels as a short number scaled by 100,
 * anything else as curve text or another curve format. classifyPasteContent turns the clipboard
 * into a kind number, from which pasteLabel picks the menu text.
 */
#include "spline/editor/UNO_CurveCommands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <optional>

#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_Scan.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_CopyPaste.h"
#include "spline/UnoSpline_CurveText.h"
#include "spline/UnoSpline_SVG.h"
#include "spline/editor/UNO_SinOMatic.h"
#include "spline/io/UnoSpline_Paste.h"

namespace UNO_CurveCommands {

using UnoSpline::Array;
using UnoSpline::PF_MARK;
using UnoSpline::PF_SEGMENT_SELECTED;
using UnoSpline::PF_SELECTED;
using OX_Clipboard::Type;

namespace {

// A text of at most 19 characters that is one number, blanks around it
// aside. The scanner's "%f" stores 0 for any text at all, which would turn
// every short word on the clipboard into a value that flattens the selection.
std::optional<float> shortNumber(const std::optional<std::string>& text) {
    if (!text || text->size() > 19) return std::nullopt;
    const char* p = text->c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    float value = 0.0f;
    const int used = OX_STD::parseNumber(p, &value, false);
    // If the parser consumes nothing, the range is empty and the test fails, so blank text and a
    // lone sign are both turned down.
    if (!std::any_of(p, p + used, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        return std::nullopt;
    // Only blanks may follow the number: "50 " passes, "50 apples" does not.
    for (p += used; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p))) return std::nullopt;
    // A NaN would go straight through the std::clamp in pasteFromClipboard, because its
    // comparisons are false for NaN, and would land in the points' y.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// Works on all numPoints points, not just the active range. Selecting sets PF_SELECTED alone and
// leaves the segment marks to the recomputation at the end.
void setSelection(Array& curve, bool selected) {
    for (int32_t i = 0; i < curve.numPoints; ++i) {
        auto& flags = curve.points[i].flags;
        flags = static_cast<uint16_t>(selected ? (flags | PF_SELECTED) : (flags & ~(PF_SELECTED | PF_SEGMENT_SELECTED)));
    }
    recomputeSegmentMarks(curve);
}

}  // namespace

void recomputeSegmentMarks(Array& curve) {
    for (int32_t i = 0; i < curve.numPoints; ++i) {
        auto& flags = curve.points[i].flags;
        // The last point has no right neighbour and so loses its mark. With points 0, 1 and 3 of
        // four selected, only point 0 is marked. The pass reads PF_SELECTED and writes
        // PF_SEGMENT_SELECTED, so earlier steps cannot disturb later ones.
        const bool both = i + 1 < curve.numPoints && (flags & PF_SELECTED) && (curve.points[i + 1].flags & PF_SELECTED);
        flags = static_cast<uint16_t>(both ? (flags | PF_SEGMENT_SELECTED) : (flags & ~PF_SEGMENT_SELECTED));
    }
}

int32_t countSelected(const Array& curve) {
    int32_t n = 0;
    for (int32_t i = 0; i < curve.numPoints; ++i)
        if (curve.points[i].flags & PF_SELECTED) ++n;
    return n;
}

void withSelectionFallback(Array& curve, int32_t minimum, const std::function<void(Array&)>& command) {
    if (countSelected(curve) >= minimum) {
        command(curve);
        return;
    }
    // A selection that is too small is not restored. With minimum 2 and one point selected, the
    // command sees every point selected, and afterwards nothing is selected, not even that one
    // point.
    setSelection(curve, true);
    command(curve);
    setSelection(curve, false);
}

void flipYCommand(Array& curve) {
    withSelectionFallback(curve, 1, [](Array& a) {
        int32_t first, end;
        a.activeRange(first, end);
        for (int32_t i = first; i < end; ++i)
            if (a.points[i].flags & PF_SELECTED) a.points[i].XY.y = 1.0f - a.points[i].XY.y;
    });
}

void flipXCommand(Array& curve) { curve.mirrorX(); }

void selectAllCommand(Array& curve) {
    for (int32_t i = 0; i < curve.pointsInUse(); ++i) curve.points[i].flags |= PF_SELECTED;
}

void invertSelectionCommand(Array& curve) {
    int32_t first, end;
    curve.activeRange(first, end);
    for (int32_t i = first; i < end; ++i) {
        auto& flags = curve.points[i].flags;
        flags = static_cast<uint16_t>((flags & PF_SELECTED) ? (flags & ~(PF_SELECTED | PF_SEGMENT_SELECTED))
                                                            : (flags | PF_SELECTED));
    }
}

void selectSimilarCommand(Array& curve) { curve.modifySelection(4); }

void expandSelectionLeftCommand(Array& curve) { curve.modifySelection(2); }

void expandSelectionRightCommand(Array& curve) { curve.modifySelection(3); }

void sinOMaticCommand(Array& curve) { withSelectionFallback(curve, 2, applySinOMatic); }

void deleteCommand(Array& curve) {
    const int32_t n = curve.pointsInUse();
    // Marks left over from elsewhere must go first, because the removal loop below deletes
    // whatever carries PF_MARK.
    for (int32_t i = 0; i < n; ++i) curve.points[i].flags &= static_cast<uint16_t>(~PF_MARK);
    int32_t first, end;
    curve.activeRange(first, end);
    for (int32_t i = first; i < end; ++i) {
        const uint16_t flags = curve.points[i].flags;
        if ((flags & PF_SELECTED) && !(flags & (UnoSpline::PF_FIRST | UnoSpline::PF_LAST)))
            curve.points[i].flags |= PF_MARK;
    }
    // After a removal the next point sits at the same index, so `at` advances only past points
    // that stay. With five points and 1 and 2 marked, both are removed at index 1. The step limit
    // n ends the loop even if removePoint leaves the count unchanged.
    int32_t at = 0;
    for (int32_t step = 0; step < n && at < curve.pointsInUse(); ++step) {
        if (curve.points[at].flags & PF_MARK) curve.removePoint(at);
        else ++at;
    }
}

namespace {

bool isEnvelope(const Array& curve) { return (curve.options & UnoSpline::OPT_ENVELOPE) != 0; }

// Needs at least one point, so callers test pointsInUse() first. The last point is not assumed to
// have the largest x.
float largestX(const Array& curve) {
    float largest = curve.points[0].XY.x;
    for (int32_t i = 1; i < curve.pointsInUse(); ++i) largest = std::max(largest, curve.points[i].XY.x);
    return largest;
}

// Distance of p from the segment a-b, the projection clamped to the segment.
float distanceToSegment(UnoSpline::Float2 p, UnoSpline::Float2 a, UnoSpline::Float2 b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    // When a and b coincide there is no direction to project on, so t = 0 gives the distance to a.
    float t = length2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
    return std::sqrt(ex * ex + ey * ey);
}

// The first and last selected positions of the active range; false without one.
bool selectedSpan(const Array& curve, int32_t& firstSelected, int32_t& lastSelected) {
    int32_t first, end;
    curve.activeRange(first, end);
    // Both results stay -1 without a selection. With a single selected point both hold its index.
    firstSelected = lastSelected = -1;
    for (int32_t i = first; i < end; ++i) {
        if (!(curve.points[i].flags & PF_SELECTED)) continue;
        if (firstSelected < 0) firstSelected = i;
        lastSelected = i;
    }
    return firstSelected >= 0;
}

}  // namespace

void addToLastX(Array& curve, float amount) {
    const int32_t n = curve.pointsInUse();
    if (!isEnvelope(curve) || n == 0) return;
    float& x = curve.points[n - 1].XY.x;
    // The inner max keeps a point already past the limit where it is instead of pulling it back.
    // Adding 4 to 126 gives 128, while a last point at 130 stays at 130.
    x = std::min(x + amount, std::max(x, kMaxEnvelopeX));
}

void add1Command(Array& curve) { addToLastX(curve, 1.0f); }

void add4Command(Array& curve) { addToLastX(curve, 4.0f); }

void doubleCommand(Array& curve) {
    // A largest x of 64 may still double to exactly 128; 65 is refused and the curve is left
    // unchanged.
    if (!isEnvelope(curve) || curve.pointsInUse() == 0 || largestX(curve) * 2.0f > kMaxEnvelopeX) return;
    int32_t first, end;
    curve.activeRange(first, end);
    for (int32_t i = first; i < end; ++i) curve.points[i].XY.x *= 2.0f;
}

void halfCommand(Array& curve) {
    if (!isEnvelope(curve) || curve.pointsInUse() == 0) return;
    // A curve from 0 to 4 shrinks to 0 to 2, and a second call then does nothing. The negated
    // comparison also refuses a NaN span.
    if (!(largestX(curve) - curve.points[0].XY.x > 2.0f)) return;
    int32_t first, end;
    curve.activeRange(first, end);
    for (int32_t i = first; i < end; ++i) curve.points[i].XY.x *= 0.5f;
}

void setLoopToSelectionCommand(Array& curve) {
    if (!isEnvelope(curve)) return;
    int32_t lowest = -1, highest = -1;
    for (int32_t i = 0; i < curve.pointsInUse(); ++i) {
        if (!(curve.points[i].flags & PF_SELECTED)) continue;
        if (lowest < 0) lowest = i;
        highest = i;
    }
    if (lowest < 0) return;
    // With one point selected, loop start and loop end both go to that point.
    curve.setLoopStartPoint(lowest);
    curve.setLoopEndPoint(highest);
}

void cleanUpCommand(Array& curve) {
    constexpr float kTolerance = 0.001f;
    if (curve.pointsInUse() < 3) return;
    // Going backwards means a removal shifts only points already handled, and the next step sees
    // the true neighbours. For four points on one line, i = 1 removes point 2, then i = 0 compares
    // points 0 and 1 with the old point 3 and removes point 1.
    for (int32_t i = curve.pointsInUse() - 3; i >= 0; --i) {
        const UnoSpline::Point& a = curve.points[i];
        const UnoSpline::Point& m = curve.points[i + 1];
        const UnoSpline::Point& b = curve.points[i + 2];
        // Handles are fractions of the segment's box, so equal x and y fractions put them on its
        // diagonal and the segment is a straight line.
        const bool straight = std::fabs(a.OV.x - a.OV.y) < kTolerance && std::fabs(m.OV.x - m.OV.y) < kTolerance &&
                              std::fabs(m.IV.x - m.IV.y) < kTolerance && std::fabs(b.IV.x - b.IV.y) < kTolerance;
        const bool onLine = straight && distanceToSegment(m.XY, a.XY, b.XY) < kTolerance;
        // Between equal y values the box has no height, so the handles cannot bend the curve and
        // their values need no check.
        const bool level = a.XY.y == m.XY.y && m.XY.y == b.XY.y;
        if (onLine || level) curve.removePoint(i + 1);
    }
}

void lineUpCommand(Array& curve) {
    withSelectionFallback(curve, 2, [](Array& a) {
        int32_t s0, s1;
        if (!selectedSpan(a, s0, s1)) return;
        const UnoSpline::Float2 p0 = a.points[s0].XY, p1 = a.points[s1].XY;
        // A vertical line has no slope to divide out, so the points stay as they are.
        if (p1.x == p0.x) return;
        const float slope = (p1.y - p0.y) / (p1.x - p0.x);
        for (int32_t i = s0; i <= s1; ++i) {
            UnoSpline::Float2& p = a.points[i].XY;
            if (!(a.points[i].flags & PF_SELECTED)) continue;
            // Points lying exactly on either end are skipped, which keeps the ends free of
            // rounding. Between (0, 0) and (4, 1) the slope is 0.25, and a point at x = 1 gets y =
            // 0.25.
            if ((p.x == p0.x && p.y == p0.y) || (p.x == p1.x && p.y == p1.y)) continue;
            p.y = slope * (p.x - p0.x) + p0.y;
        }
    });
}

void distributeXCommand(Array& curve) {
    withSelectionFallback(curve, 2, [](Array& a) {
        int32_t s0, s1;
        if (!selectedSpan(a, s0, s1)) return;
        const float x0 = a.points[s0].XY.x, x1 = a.points[s1].XY.x;
        if (x1 == x0) return;
        // Counts changes of x along the selection, so neighbours sharing an x count once. For x
        // values 0, 1, 1, 4 that makes three positions and a step of 2.
        int32_t distinct = 0;
        float previous = 0.0f;
        for (int32_t i = s0; i <= s1; ++i) {
            if (!(a.points[i].flags & PF_SELECTED)) continue;
            if (distinct == 0 || a.points[i].XY.x != previous) ++distinct;
            previous = a.points[i].XY.x;
        }
        if (distinct < 2) return;
        const float step = (x1 - x0) / float(distinct - 1);
        float f = x0, p = x0;
        for (int32_t i = s0; i <= s1; ++i) {
            if (!(a.points[i].flags & PF_SELECTED)) continue;
            const float x = a.points[i].XY.x;
            // `p` holds the x from before the move, since the stored one has just been
            // overwritten. The values 0, 1, 1, 4 become 0, 2, 2, 4.
            if (x != p) f += step;
            // Points at the far end keep their exact x instead of taking the accumulated sum,
            // which may carry rounding.
            if (x != x1) a.points[i].XY.x = f;
            p = x;
        }
    });
}

void beautifyCommand(Array& curve) {
    withSelectionFallback(curve, 2, [](Array& a) { a.smoothSelectedHandles(0.5f); });
}

void simplifyCommand(Array& curve) {
    withSelectionFallback(curve, 1, [](Array& a) { UnoSpline::simplifyCurve(a); });
}

std::string copyText(const Array& curve) {
    OX_STD::print("Copy!");
    int32_t first, end;
    curve.activeRange(first, end);
    int32_t only = -1;
    if (countSelected(curve) == 1)
        for (int32_t i = 0; i < curve.numPoints; ++i)
            if (curve.points[i].flags & PF_SELECTED) only = i;
    // `only` is -1 unless exactly one point is selected, and a single selected point outside the
    // active range falls through to the curve text. A y of 0.5 is written as "50.00000", short
    // enough for shortNumber to read it back.
    if (only >= first && only < end) {
        char text[64];
        std::snprintf(text, sizeof text, "%.5f", static_cast<double>(curve.points[only].XY.y * 100.0f));
        return text;
    }
    std::string text;
    UnoSpline::writeCurveText(text, curve, true, 1);
    OX_STD::print("%s", text.c_str());
    return text;
}

std::string copySVGText(Array& curve) {
    OX_STD::print("Copy SVG!");
    std::string text;
    UnoSpline::toSVG(text, curve, false, false, 100.0f, 0.0f);
    OX_STD::print("%s", text.c_str());
    return text;
}

void copyToClipboard(OX_ViewMan& viewMan, const std::string& text) {
    OX::Copy copy = viewMan.beginCopy();
    OX_Clipboard::Item item;
    item.addText(text, Type::Text);
    copy.clipboard().addItem(std::move(item));
    // The session commits when `copy`, its last handle, goes.
}

// Counts by type and does not look into the text, so canPaste can be true where
// classifyPasteContent returns 0.
size_t countPasteItemsOnClipboard(const OX_Clipboard::Clipboard& clipboard) {
    OX_Clipboard::Filter filter;
    filter.types = {Type::ZKMScript, Type::SVGImage, Type::Text, Type::WavAudio};
    return clipboard.countItems(filter);
}

bool canPaste(OX_ViewMan& viewMan) {
    OX_STD::print("Paste!");
    OX::Paste paste = viewMan.beginPaste();
    return countPasteItemsOnClipboard(paste.clipboard()) > 0;
}

bool pasteFromClipboard(const OX_Clipboard::Clipboard& clipboard, Array& curve, UnoSpline::UNO_Edit_ZKM_Handler* handler) {
    // A number is handled here for good: true is returned even when no point is selected, and the
    // curve paste is not tried. The text "50" sets y to 0.5, and "250" is clamped to 1.
    if (const auto value = shortNumber(clipboard.getText(Type::Text))) {
        OX_STD::print("has a value of %f", static_cast<double>(*value));
        const float y = std::clamp(*value * 0.01f, 0.0f, 1.0f);
        int32_t first, end;
        curve.activeRange(first, end);
        for (int32_t i = first; i < end; ++i)
            if (curve.points[i].flags & PF_SELECTED) curve.points[i].XY.y = y;
        return true;
    }
    return UnoSpline::pasteFromClipboard(clipboard, curve, handler);
}

bool paste(OX_ViewMan& viewMan, Array& curve) {
    OX_STD::print("Paste!");
    // The session is held in a local so that it outlasts the use of its clipboard reference.
    OX::Paste session = viewMan.beginPaste();
    return pasteFromClipboard(session.clipboard(), curve);
}

int32_t classifyPasteContent(const OX_Clipboard::Clipboard& clipboard) {
    const std::optional<std::string> text = clipboard.getText(Type::Text);
    // Tested first to agree with pasteFromClipboard, which also prefers a number: a clipboard with
    // both a wave file and the text "50" is a value.
    if (shortNumber(text)) return 2;
    if (clipboard.getPath(Type::WavAudio)) return 3;
    if (clipboard.getText(Type::ZKMScript)) return 1;
    // An SVG item whose content fails the check does not end the search; the plain text is still
    // examined.
    if (const auto svg = clipboard.getText(Type::SVGImage); svg && UnoSpline::looksLikeSVG(*svg)) return 4;
    if (text) {
        if (UnoSpline::looksLikeSVG(*text)) return 4;
        if (UnoSpline::looksLikeCurveText(*text) || UnoSpline::looksLikeFitSnippet(*text)) return 1;
    }
    return 0;
}

const char* copyLabel(int32_t selected) {
    return selected == 1 ? "Copy Value" : selected == 0 ? "Copy Curve" : "Copy Selection";
}

const char* copySVGLabel(int32_t selected) {
    return selected == 1 ? "" : selected == 0 ? "Copy Curve As SVG" : "Copy Selection As SVG";
}

// With exactly one point selected only a value can be pasted; curve kinds get no entry then.
const char* pasteLabel(int32_t kind, int32_t selected) {
    switch (kind) {
        case 1:
        case 3:
        case 4: return selected == 1 ? "" : selected == 0 ? "Paste Curve" : "Paste Into Selection";
        case 2: return selected >= 1 ? "Paste Value" : "";
        default: return "";
    }
}

}  // namespace UNO_CurveCommands

// The software drawing primitives of the base context: fills of polygons,
// paths and rectangles through the coverage rasteriser; strokes, circles,
// arcs and outlines through the line outliner; the text layout helpers.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_CoverageRasteriser.h"
#include "OX_View/graphics/OX_LineOutliner.h"
#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OX_View/graphics/OX_SplineArray.h"
#include "OrvexFrame/std/OX_StringUtils.h"

namespace {

// sin(a) for 0 <= a <= pi/2: the Taylor series to the ninth power.
float polynomialSine(float a) {
    constexpr float k9 = 1.0f / 362880.0f, k7 = -1.0f / 5040.0f, k5 = 1.0f / 120.0f, k3 = -1.0f / 6.0f;
    // Nested multiplication starts at the highest power. The series stops after a positive term,
    // so near pi/2 the result is slightly above 1, about 1.0000036.
    const float a2 = a * a;
    return ((((k9 * a2 + k7) * a2 + k5) * a2 + k3) * a2 + 1.0f) * a;
}

float polynomialCosine(float a) {
    constexpr float halfPi = 1.5707964f;
    // The cosine comes from the sine of the complementary angle, so a must also lie in 0..pi/2.
    // The sine can pass 1, and the absolute value folds that excess back below 1.
    return 1.0f - std::fabs(1.0f - polynomialSine(halfPi - a));
}

// Keeps the points a horizontal limit may see: separators, visible points
// and the last hidden point before and the first after a visible run.
template <class Visible>
void cullHorizontally(const std::vector<vec2>& in, std::vector<vec2>& out, Visible&& visible) {
    // in and out must be different vectors, since out is emptied before in is read.
    out.clear();
    if (in.empty()) return;
    bool previousVisible = visible(in[0].x);
    for (size_t i = 0; i < in.size(); ++i) {
        const vec2 p = in[i];
        const bool own = visible(p.x);
        // Hidden neighbours are kept so that segments crossing the limit survive. For hidden,
        // hidden, visible, hidden, hidden, the middle three remain. Where a hidden run is
        // shortened, its replacement segment joins points beyond the same limit and stays out of
        // view.
        const bool nextVisible = i + 1 < in.size() && visible(in[i + 1].x);
        if (isPathSeparator(p) || own || nextVisible || previousVisible) {
            out.push_back(p);
            previousVisible = own;
        } else {
            previousVisible = false;
        }
    }
}

// The byte length of the UTF-8 sequence that starts with `lead` (1 for a
// stray continuation byte, so every byte is consumed).
size_t utf8Length(unsigned char lead) {
    // Only the lead byte is looked at: 0xE2 gives 3, and 0xF8 and above give 1. The sequence may
    // be cut short, so callers limit the length to the bytes they have left.
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

void OX_Context::convertFillPoints(const vec2* points, int32_t count, std::vector<vec2>& work) {
    work.clear();
    vec2 previous = kPathSeparator;
    const float s = scale;
    const float ox = originX * s, oy = originY * s;
    for (int32_t i = 0; i < count; ++i) {
        const vec2 p = points[i];
        if (isPathSeparator(p)) {
            work.push_back(kPathSeparator);
            // After a separator the comparison starts anew, so a sub-path is not measured against
            // the last point of the one before.
            previous = kPathSeparator;
            continue;
        }
        // The origin is added in drawing units, before scaling: point (10, 20) with origin (5, 5)
        // and scale 2 lands at (30, 50).
        const vec2 q{p.x * s + ox, p.y * s + oy};
        const float dx = previous.x - q.x, dy = previous.y - q.y;
        // Points within 0.01 pixels of their predecessor add nothing.
        if (static_cast<double>(dx * dx) > 0.0001 || static_cast<double>(dy * dy) > 0.0001) {
            work.push_back(q);
            // previous moves only when a point is kept, so small steps add up: of two steps of
            // 0.006 along x, the first is dropped and the second, 0.012 away, is kept.
            previous = q;
        }
    }
    simplifyPolygons(work, 0, simplifyTolerance);
    pointsKept += static_cast<int32_t>(work.size());
    pointsDropped += count - static_cast<int32_t>(work.size());
}

void OX_Context::fillPolygon(const vec2* points, int32_t count, PathShader* shader) {
    // The fill is begun even when too few points follow. Without a pixel buffer the points are
    // still converted and counted, but nothing is rasterised.
    beginRasterFill(shader);
    if (!points || count < 3) return;
    convertFillPoints(points, count, fillWork);
    if (pixels) coverageFillPath(*rasteriser, fillWork);
}

void OX_Context::fillPath(const std::vector<vec2>& path) { fillPathSoftware(path); }

// fillArc calls this function directly, while strokes and spline outlines go through fillPath.
void OX_Context::fillPathSoftware(const std::vector<vec2>& path) {
    if (!pixels) {
        OX_STD::print("Context should override void OX_Context::fillPath( std::vector<vec2>&inPath )");
        return;
    }
    if (path.size() < 3) return;
    beginRasterFill(nullptr);
    convertFillPoints(path.data(), static_cast<int32_t>(path.size()), fillWork);
    // A malformed path is only logged, point by point, and is then filled like any other.
    if (hasMalformedSubPath(fillWork)) {
        OX_STD::print("fillPath 2 hasMalFormedSubPath");
        for (const vec2& p : fillWork) OX_STD::print("%.7f %.7f", static_cast<double>(p.x), static_cast<double>(p.y));
    }
    coverageFillPath(*rasteriser, fillWork);
}

void OX_Context::fillRect(const OX_Rect& r) {
    // The limits differ for width and height on purpose.
    if (static_cast<double>(r.w) <= 0.1 || static_cast<double>(r.h) < 0.01) return;
    const vec2 corners[5] = {{r.x, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}, {r.x + r.w, r.y}, {r.x, r.y}};
    fillPolygon(corners, 5, nullptr);
}

void OX_Context::strokePath(const vec2* points, int32_t count, bool closed, float width) {
    if (!points || count < 2) return;
    // strokeCircle passes pathBuffer itself, and a vector must not be assigned from its own
    // elements. In that case the whole buffer is stroked, so count has to equal its size.
    if (points != pathBuffer.data()) pathBuffer.assign(points, points + count);
    strokePathVector(pathBuffer, closed, width);
}

void OX_Context::strokePathVector(std::vector<vec2>& path, bool closed, float width) {
    if (path.size() < 2) return;
    const size_t before = path.size();
    // The caller's vector is simplified in place, so its points may be fewer afterwards. It can
    // shrink below two points, hence the second size check.
    simplifyPolyline(path, 0, simplifyTolerance);
    pointsDropped += static_cast<int32_t>(before - path.size());
    if (path.size() < 2) return;
    // The outliner is created on the first stroke and kept by the context. Its settings are
    // written again before each use.
    if (!outliner) outliner = new OX_LineOutliner();
    outliner->cap = OX_LineOutliner::kButtCap;
    outliner->join = OX_LineOutliner::kMiterJoin;
    outliner->miterLimit = 3.0f;
    outliner->outlinePath(path.data(), static_cast<int32_t>(path.size()), strokeWork, closed, width);
    // A stroke is drawn as the fill of its outline. The points are still in drawing units here;
    // fillPathSoftware scales them through convertFillPoints.
    if (strokeWork.size() >= 4) fillPath(strokeWork);
}

void OX_Context::strokePathWithColour(const vec2* points, int32_t count, bool closed, OX_Colour* colour, float width) {
    OX_Colour* saved = currentColour;
    // Only the pointer is swapped, and it must be put back after the call, or later drawing would
    // use this colour.
    currentColour = colour;  // as it is: a detached colour or a gradient is used unchanged
    strokePath(points, count, closed, width);
    currentColour = saved;
}

void OX_Context::drawLine(vec2 a, vec2 b, float width) {
    // Lines shorter than 0.2 draw nothing (the limit is 0.2 squared in single precision).
    const float dx = a.x - b.x, dy = a.y - b.y;
    const float limit = 0.2f * 0.2f;
    if (dx * dx + dy * dy < limit) return;
    lineWork.assign({a, b});
    strokePathVector(lineWork, false, width);
}

void OX_Context::strokeRect(const OX_Rect& rect, float width) {
    OX_Rect r = rect;
    // Once the line is wider than a side, the inner edges of the stroke would cross, so the outer
    // rectangle is filled instead. A 2 by 10 rectangle at (0, 0) with width 4 becomes 6 by 14 at
    // (-2, -2).
    const bool grown = width > r.w || width > r.h;
    if (grown) {
        r.x -= 0.5f * width;
        r.y -= 0.5f * width;
        r.w += width;
        r.h += width;
    }
    const vec2 corners[5] = {{r.x, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}, {r.x + r.w, r.y}, {r.x, r.y}};
    if (grown)
        fillPolygon(corners, 5, nullptr);
    else
        strokePath(corners, 5, true, width);
}

void OX_Context::reservedOperationB() {}

void OX_Context::fillArc(vec2 centre, float innerRadius, float outerRadius, float startAngle, float endAngle) {
    // A practically full turn without a hole is drawn as a circle, which avoids a seam from the
    // centre to the rim.
    if (innerRadius < 0.01f && std::fabs(startAngle - endAngle) >= 359.6f) {
        fillCircle(centre, outerRadius);
        return;
    }
    constexpr float pi = 3.1415927f;
    const float a = startAngle * pi / 180.0f;
    const float b = endAngle * pi / 180.0f;
    const float span = std::fabs(endAngle - startAngle) * pi / 180.0f;
    // The count follows the arc length, at about 2.6 points per unit. Radius 50 over a quarter
    // turn gives 157, then 204 points; a radius of 0 gives the least, 8.
    const auto pointCount = [span](float radius) {
        const float raw = 2.0f * radius * span;
        const float first = raw < 1.0e6f ? std::trunc(raw) : 1.0e6f;  // NaN ends at the least below
        const float scaled = first * 1.3f;
        const int32_t n = scaled < 1.0e6f ? static_cast<int32_t>(scaled) : 512;
        return std::clamp(n, 8, 512);
    };
    const int32_t nOut = pointCount(outerRadius);
    const int32_t nIn = pointCount(innerRadius);
    const auto at = [&](float angle, float radius) {
        // Angle 0 points towards smaller y and 90 degrees towards larger x.
        return vec2{centre.x + std::sin(angle) * radius, centre.y - std::cos(angle) * radius};
    };
    arcWork.clear();
    arcWork.push_back(at(a, innerRadius));
    arcWork.push_back(at(a, outerRadius));
    // The path runs along the outer arc from a to b, then back along the inner arc. At least 8
    // points keep the divisor above zero.
    const float stepOut = (a - b) / static_cast<float>(nOut - 1);
    float angle = a;
    for (int32_t k = 1; k <= nOut - 2; ++k) {
        angle -= stepOut;
        arcWork.push_back(at(angle, outerRadius));
    }
    // The end is computed from b itself, so rounding collected in angle does not move the corner.
    arcWork.push_back(at(b, outerRadius));
    arcWork.push_back(at(b, innerRadius));
    const float stepIn = (a - b) / static_cast<float>(nIn - 1);
    angle = b;
    // The loop stops one point short of a, because the inner point at a already opened the path.
    for (int32_t k = 1; k <= nIn - 2; ++k) {
        angle += stepIn;
        arcWork.push_back(at(angle, innerRadius));
    }
    fillPathSoftware(arcWork);
}

void OX_Context::buildCirclePath(vec2 centre, float radius) {
    const float truncated = radius < 64.0f ? std::trunc(radius) : 64.0f;  // NaN gives 1
    // n is the number of points in a quarter circle: radius 20.7 gives 20, so 80 in all, and the
    // cap of 64 means at most 256. The drawing scale has no part in it.
    const int32_t n = std::clamp(truncated >= 1.0f ? static_cast<int32_t>(truncated) : 1, 1, 64);
    pathBuffer.resize(static_cast<size_t>(4 * n));
    vec2* p = pathBuffer.data();
    const float step = 1.5707964f / static_cast<float>(n);
    float a = 0.0f;
    for (int32_t i = 0; i < n; ++i, a += step) {
        const float s = polynomialSine(a) * radius;
        const float c = polynomialCosine(a) * radius;
        // One sine and cosine pair serves all four quarters by swapping and negating, so the angle
        // stays within the range of the polynomials. Each quarter fills its own block of n
        // entries, which keeps the points in order around the circle.
        p[i] = vec2{centre.x + s, centre.y + c};
        p[n + i] = vec2{centre.x + c, centre.y - s};
        p[2 * n + i] = vec2{centre.x - s, centre.y - c};
        p[3 * n + i] = vec2{centre.x - c, centre.y + s};
    }
}

void OX_Context::strokeCircle(vec2 centre, float radius, float width) {
    buildCirclePath(centre, radius);
    strokePath(pathBuffer.data(), static_cast<int32_t>(pathBuffer.size()), true, width);
}

void OX_Context::fillCircle(vec2 centre, float radius) {
    buildCirclePath(centre, radius);
    fillPolygon(pathBuffer.data(), static_cast<int32_t>(pathBuffer.size()), nullptr);
}

bool OX_Context::isInvisiblePlainColour() const {
    // A gradient is not judged by the alpha of the colour object, and a missing colour does not
    // count as invisible.
    return currentColour && currentColour->alpha == 0.0f && !currentColour->isGradient();
}

void OX_Context::strokeOutline(std::vector<BezierSegment>& splines, bool closed, float width) {
    if (isInvisiblePlainColour()) return;
    // This works on the caller's splines, which may come back changed.
    closeSplineSubPaths(splines, closed);
    outlineWork.clear();
    flattenSplineArray(outlineWork, splines, closed);
    if (outlineWork.size() < 2) return;
    // The outline has no origin added yet, so the clip edge is moved back by it: clip x 100 with
    // origin 30 gives a limit of 70.
    const float left = clipRect.x - (pixels ? originX : 0.0f);
    const float right = left + clipRect.w;
    // Each side has its own pass. Under one combined test, a segment from beyond the left edge to
    // beyond the right would have two hidden ends and be lost, although it crosses the view.
    cullHorizontally(outlineWork, cullWork, [left](float x) { return x >= left; });
    cullHorizontally(cullWork, outlineWork, [right](float x) { return x <= right; });
    strokePathVector(outlineWork, closed, width);
}

void OX_Context::fillOutline(std::vector<BezierSegment>& splines) {
    if (isInvisiblePlainColour()) return;
    closeSplineSubPaths(splines, true);
    outlineWork.clear();
    flattenSplineArray(outlineWork, splines, true);
    if (outlineWork.size() < 2) return;
    pathBuffer.clear();
    fillPath(outlineWork);
}

const char* OX_Context::fitTextToWidth(const char* text, float maxWidth) {
    // The result lives in a member buffer that the next call overwrites. Clearing it first leaves
    // the copy below terminated, since at most all but one byte is copied.
    std::memset(textBuffer, 0, sizeof textBuffer);
    if (!text) return textBuffer;
    // Widths in drawing units: the measure is in surface pixels.
    const float w = getTextWidth(text) / scale - 8.0f;
    const size_t length = std::strlen(text);
    if (maxWidth >= w) {
        std::memcpy(textBuffer, text, std::min(length, sizeof textBuffer - 1));
        return textBuffer;
    }
    // The length is estimated from the average width and not measured again. A text of 40 bytes
    // with w = 200 and maxWidth 100 is cut to 20 bytes.
    const float share = maxWidth / w * static_cast<float>(length);
    const int32_t n = share > 0.0f ? static_cast<int32_t>(std::min(share, static_cast<float>(kTextBufferSize - 1))) : 0;
    OX_STD::abbreviateMiddle(textBuffer, text, n);
    return textBuffer;
}

std::string OX_Context::fitTextFromLeft(const char* text, float maxWidth) {
    if (!text) return std::string();
    std::string work = text;
    std::string result = work;
    float w = getTextWidth(work.c_str()) / scale;
    // Both the first test and the later ones allow 8 units over maxWidth. work holds the text
    // without dots, so they do not pile up, and it shrinks in each round; if nothing fits, "..."
    // remains.
    while (w - 8.0f > maxWidth && !work.empty()) {
        // One whole character leaves the front.
        work.erase(0, std::min(work.size(), utf8Length(static_cast<unsigned char>(work[0]))));
        result = "..." + work;
        w = getTextWidth(result.c_str()) / scale;
    }
    return result;
}

size_t OX_Context::fittingWordPart(char* word, size_t bytes, float width) {
    // The longest start of the word that fits, in whole characters; at least
    // its first character, so every line takes something.
    size_t fits = std::min(bytes, utf8Length(static_cast<unsigned char>(word[0])));
    for (size_t end = fits; end < bytes;) {
        end = std::min(bytes, end + utf8Length(static_cast<unsigned char>(word[end])));
        const char kept = word[end];
        // The text is cut in place to measure it and restored at once. The last round writes at
        // word[bytes], so the buffer needs room for one byte past the word.
        word[end] = '\0';
        const bool within = getTextWidth(word) / scale <= width;
        word[end] = kept;
        if (!within) break;
        fits = end;
    }
    // The cut moves back to just after the last '/' that fits: "/usr/lo" gives 5, leaving "/usr/".
    // A slash at the very front does not count, as it would leave a line of one character.
    for (size_t at = fits; at > 1; --at)
        if (word[at - 1] == '/') return at;
    return fits;
}

float OX_Context::drawTextWrapped(const char* text, const OX_Rect& rect, int32_t horizontalAlignment, float lineHeight) {
    constexpr size_t kLineBytes = 127;
    constexpr int32_t kMaxLines = 2000;
    // A line is drawn if its top lies above this limit, so that about half of it shows. With
    // height 45 and line height 20, the limit is 35 below the top and two lines are drawn.
    const float bottomLimit = rect.y + rect.h - 0.5f * lineHeight;
    OX_Rect line{rect.x, rect.y, rect.w, lineHeight};
    saveState();
    // The clip is set between saveState and restoreState, so the loop below must be left by break,
    // not by return.
    setClipRect(rect);
    float total = 0.0f;
    const size_t length = text ? std::strlen(text) : 0;
    size_t pos = 0;
    int32_t lines = 0;
    char buffer[kLineBytes + 1];
    while (pos < length) {
        if (lines == kMaxLines) {
            OX_STD::print("lots of iterations...");
            break;
        }
        ++lines;
        size_t used = 0;       // bytes in the buffer
        size_t i = pos;        // the text position reached
        size_t next = pos;     // where the next line starts
        bool more = false;
        size_t lastSpace = 0, afterSpace = 0;
        bool haveSpace = false;
        for (;;) {
            const char ch = text[i];
            bool full = false;
            if (ch != '\0' && ch != '\n' && ch != '\r' && ch != ' ') {
                // Lines end at character boundaries: a character that does not
                // fit whole starts the next line.
                const size_t n = std::min(utf8Length(static_cast<unsigned char>(ch)), length - i);
                if (used + n <= kLineBytes) {
                    std::memcpy(buffer + used, text + i, n);
                    used += n;
                    i += n;
                    continue;
                }
                full = true;
            }
            buffer[used] = '\0';
            // The width is measured only at a space, a line break, the end or a full buffer, not
            // after each character.
            if (getTextWidth(buffer) / scale > rect.w) {
                if (haveSpace) {
                    // The line goes back to its last space, and that space is dropped. If "one
                    // two" fits and "one two three" does not, used becomes 7 and the next line
                    // starts at "three".
                    used = lastSpace;
                    next = afterSpace;
                } else {
                    // One word wider than the line (a long path): it goes on
                    // over the next lines, each broken after its last '/'
                    // that fits, else at its last character that fits; no
                    // part of it is cut off at the edge.
                    used = fittingWordPart(buffer, used, rect.w);
                    // The buffer holds the text from pos byte for byte, so a length in it is also
                    // a distance in the text.
                    next = pos + used;
                }
                more = true;
                break;
            }
            if (full) {
                next = i;
                more = true;
                break;
            }
            if (ch == '\0') {
                next = i;
                break;
            }
            // A pair of different break characters counts as one break, while two equal ones give
            // an empty line between. Reading text[i + 1] at worst meets the terminator.
            if ((ch == '\n' && text[i + 1] == '\r') || (ch == '\r' && text[i + 1] == '\n')) {
                next = i + 2;
                more = true;
                break;
            }
            if (ch == '\n' || ch == '\r') {
                next = i + 1;
                more = true;
                break;
            }
            if (used + 1 > kLineBytes) {
                next = i;
                more = true;
                break;
            }
            haveSpace = true;
            // The position is noted before the space is added, so a line cut here does not end in
            // it.
            lastSpace = used;
            afterSpace = i + 1;
            buffer[used++] = ' ';
            ++i;
        }
        buffer[used] = '\0';
        // This happens when even an empty buffer is wider than the rectangle, as with a negative
        // width. Without the check the loop would repeat at the same place until the line limit.
        if (next == pos) break;  // nothing of the text was used
        if (line.y < bottomLimit) drawText(buffer, line, horizontalAlignment, 0);
        pos = next;
        line.y += lineHeight;
        // Every line taken from the text counts towards the returned height, even one that started
        // too low to be drawn.
        total += lineHeight;
        if (!more || line.y > bottomLimit) break;
    }
    restoreState();
    return total;
}

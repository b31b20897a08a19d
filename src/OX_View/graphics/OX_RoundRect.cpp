/*
 * Draws the rectangle shapes and reads, writes and steps their border, radius and caption values.
 * OX_RoundRect and OX_CaptionRect turn the normalised sizes into pixels with frameSizes, then
 * either paint plain rectangles or take a point list from roundRectPolygon to fill and stroke.
 * Fills come before outlines, so the outline lies on top. Script lines pass through the base class
 * first and then through readFrame or writeFrame, and edits end in reportOwnParameter. The swatch
 * works out its own square and needs neither frameSizes nor the polygon.
 */
#include "OX_View/graphics/OX_RoundRect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"

int32_t roundRectPolygon(vec2* points, const OX_Rect& b, float r) {
    // The negated comparison sends a NaN radius, like a negative one, to the four plain corners.
    if (!(r >= 2.0f)) {
        points[0] = {b.x, b.y};
        points[1] = {b.x, b.y + b.h};
        points[2] = {b.x + b.w, b.y + b.h};
        points[3] = {b.x + b.w, b.y};
        return 4;
    }
    // At least 2 points per arc keep m - 1 below from being zero, and the cap of 63 gives 4 x 63 =
    // 252 points, the size of kMaxPolygonPoints.
    const int32_t m = r >= 63.0f ? 63 : std::max(2, static_cast<int32_t>(r));
    const float t = 1.5707964f / static_cast<float>(m - 1);
    for (int32_t k = 0; k < m; ++k) {
        const float a = static_cast<float>(k) * t;
        const float c = r * std::cos(a), s = r * std::sin(a);
        // At k = 0 the cosine term is r and the sine term 0, so this arc starts on the left edge
        // at b.y + r and ends on the top edge at b.x + r. The next three mirror it, and the
        // straight sides are simply the jumps from one arc's end to the next one's start.
        points[k] = {b.x + r - c, b.y + r - s};
        points[m + k] = {b.x + b.w - r + s, b.y + r - c};
        points[2 * m + k] = {b.x + b.w - r + c, b.y + b.h - r + s};
        points[3 * m + k] = {b.x + r - s, b.y + b.h - r + c};
    }
    return 4 * m;
}

namespace {

// Where the outlines of both rectangle shapes run: a stroke of width b
// centred on the half-inset rectangle stays inside the bounds.
struct FrameSizes {
    float b;       // outline width in pixels
    float rr;      // corner radius in pixels
    OX_Rect half;  // the half-inset rectangle
    float r;       // its corner radius
};

// Caps radius and border at half the height and half the width, so opposite corners and sides
// cannot overlap. For bounds of 100 x 10 with both values at 0.1, the radius drops from 10 to 5,
// the border stays 2.5, the half-inset rectangle measures 97.5 x 7.5 and r is 3.75.
FrameSizes frameSizes(const OX_Rect& bounds, float border, float radius) {
    FrameSizes f{border * 25.0f, radius * 100.0f, {}, 0};
    if (bounds.h < 2.0f * f.rr) f.rr = bounds.h / 2.0f;
    if (bounds.h < 2.0f * f.b) f.b = bounds.h / 2.0f;
    if (bounds.w < 2.0f * f.rr) f.rr = bounds.w / 2.0f;
    if (bounds.w < 2.0f * f.b) f.b = bounds.w / 2.0f;
    f.half = OX_Rect{bounds.x + f.b / 2.0f, bounds.y + f.b / 2.0f, bounds.w - f.b, bounds.h - f.b};
    // The path runs half a border inside the bounds, so its radius is smaller by the same amount.
    // It turns negative when rr is less than half the border; roundRectPolygon answers that with
    // plain corners.
    f.r = f.rr - f.b / 2.0f;
    return f;
}

// One name table serves both shapes; the count hides "caption" from the rounded rectangle, which
// passes 2.
const char* rectParameterName(int32_t index, int32_t count) {
    static constexpr const char* kNames[] = {"border", "radius", "caption"};
    return index >= 0 && index < count ? kNames[index] : "huh?";
}

// A border or radius as read from the script: a text without a number or a
// non-finite one gives 0, anything else is kept within 0..1.
float unitParameter(const char* value) { return std::clamp(OX_Shape::scriptFloat(value), 0.0f, 1.0f); }

// Border and radius move by 0.01 per step (in double precision) within 0..1.
void stepUnit(float& v, float delta) {
    v = static_cast<float>(std::clamp(static_cast<double>(v) + static_cast<double>(delta) * 0.01, 0.0, 1.0));
}

// Names other than these two leave both values alone, so callers can hand over each property they
// receive without sorting it first.
void readFrame(const char* propertyName, const char* value, float& border, float& radius) {
    if (!propertyName) return;
    if (std::strcmp(propertyName, "radius") == 0) radius = unitParameter(value);
    if (std::strcmp(propertyName, "border") == 0) border = unitParameter(value);
}

// Two decimals match the 0.01 step of stepUnit. Each line starts with its line break instead of
// ending with one.
void writeFrame(FILE* file, const char* graphic, float border, float radius) {
    std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='border' id='0' value='%.2f'", graphic,
                 static_cast<double>(border));
    std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='radius' id='0' value='%.2f'", graphic,
                 static_cast<double>(radius));
}

}  // namespace

// ---- OX_RoundRect -------------------------------------------------------------

OX_RoundRect::OX_RoundRect(OX_ViewMan* vm, int32_t scriptIndex) : OX_Shape(vm, scriptIndex) {
    makeDefaultName("Rounded Rect");
}

const char* OX_RoundRect::parameterName(int32_t index) { return rectParameterName(index, 2); }

void OX_RoundRect::editParameter(int32_t index, float delta) {
    float* fields[] = {&border, &radius};
    // An unknown index changes no value but is still reported, with a null name, so the shape's
    // users redraw all the same.
    const bool known = index >= 0 && index < 2;
    if (known) stepUnit(*fields[index], delta);
    reportOwnParameter(known ? parameterName(index) : nullptr, known ? *fields[index] : 0.0f);
}

void OX_RoundRect::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_Shape::setProperty(propertyName, id, value);
    readFrame(propertyName, value, border, radius);
}

void OX_RoundRect::writeGraphic(FILE* file) {
    if (!file) return;
    OX_Shape::writeGraphic(file);
    writeFrame(file, name, border, radius);
}

void OX_RoundRect::drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour* colour1,
                             float, float, float alpha) {
    if (!context) return;
    if (colour0) drawLog("inBG != nullptr");
    // Must outlive the drawing below: fill and outline may point to copies that its destructor
    // deletes.
    Paints paints(context, alpha);
    if (!paints.visible()) return;
    OX_Colour* fill = colour0 ? colour0 : colours[0];
    if (fill && alpha < 1.0f) drawLog("making a copy of BG");
    fill = paints.use(fill);
    OX_Colour* outline = paints.use(colour1 ? colour1 : colours[1]);

    const FrameSizes f = frameSizes(bounds, border, radius);
    // With less than one whole pixel of radius, plain rectangles do. The fill is inset by the full
    // border and so meets the outline's inner edge: at b = 2.5 the stroke covers the outer 2.5
    // pixels and the fill starts right after them.
    if (static_cast<int32_t>(f.rr) == 0) {
        if (fill) {
            context->setColour(fill);
            context->fillRect(OX_Rect{bounds.x + f.b, bounds.y + f.b, bounds.w - 2.0f * f.b, bounds.h - 2.0f * f.b});
        }
        if (outline) {
            context->setColour(outline);
            context->strokeRect(f.half, f.b);
        }
        return;
    }
    vec2 polygon[kMaxPolygonPoints];
    const int32_t n = roundRectPolygon(polygon, f.half, f.r);
    // Unlike the plain case, this fill reaches the centre line of the stroke, so the inner half of
    // the outline lies over it.
    if (fill) {
        context->setColour(fill);
        context->fillPolygon(polygon, n, nullptr);
    }
    if (outline) {
        context->setColour(outline);
        context->strokePath(polygon, n, true, f.b);
    }
}

// ---- OX_ColourSwatch ----------------------------------------------------------

OX_ColourSwatch::OX_ColourSwatch(OX_ViewMan* vm) : OX_RoundRect(vm, 0) { setPixelSizes(1.0f, 2.0f); }

void OX_ColourSwatch::setPixelSizes(float borderPixels, float radiusPixels) {
    border = borderPixels / 25.0f;
    radius = radiusPixels / 100.0f;
}

void OX_ColourSwatch::drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour*, OX_Colour*, float, float,
                                float) {
    if (!context) return;
    // With the default size and top in bounds of 100 x 80, the height is the smaller side: s is
    // 56, the square starts 22 pixels from the left and 4 from the top.
    const float s = bounds.w <= bounds.h ? size * bounds.w / 100.0f : bounds.h * size / 100.0f;
    const float left = bounds.x + (bounds.w - s) / 2.0f;
    const float topEdge = bounds.y + top * bounds.h / 100.0f;
    float b = border * 25.0f;
    // Keeps the inner square from getting a negative size when the swatch is tiny.
    if (s < 2.0f * b) b = s / 2.0f;
    if (colours[0]) {
        const OX_Rect q{left + b, topEdge + b, s - 2.0f * b, s - 2.0f * b};
        // The whole square is filled first, then its top-left and bottom-right quarters in the
        // second colour. Slot 0 comes last, so the pattern shows through as far as that colour is
        // translucent.
        context->setColourComponents(0xFFFFFFFFu);
        context->fillRect(q);
        context->setColourComponents(0x000000FFu);
        context->fillRect(OX_Rect{q.x, q.y, q.w / 2.0f, q.h / 2.0f});
        context->fillRect(OX_Rect{q.x + q.w / 2.0f, q.y + q.h / 2.0f, q.w / 2.0f, q.h / 2.0f});
        context->setColour(colours[0]);
        context->fillRect(q);
    }
    if (colours[1]) {
        context->setColour(colours[1]);
        context->strokeRect(OX_Rect{left + b / 2.0f, topEdge + b / 2.0f, s - b, s - b}, b);
    }
}

// ---- OX_CaptionRect -----------------------------------------------------------

OX_CaptionRect::OX_CaptionRect(OX_ViewMan* vm, int32_t scriptIndex) : OX_Shape(vm, scriptIndex) {
    makeDefaultName("Captioned Rect");
}

const char* OX_CaptionRect::parameterName(int32_t index) { return rectParameterName(index, 3); }

// The caption is held in pixels, not normalised, so it bypasses stepUnit and takes delta unscaled:
// from 12, a delta of -10 stops at 5.
void OX_CaptionRect::editParameter(int32_t index, float delta) {
    float* fields[] = {&border, &radius, &caption};
    if (index == 0 || index == 1)
        stepUnit(*fields[index], delta);
    else if (index == 2)
        caption = std::clamp(caption + delta, 5.0f, 100.0f);
    const bool known = index >= 0 && index < 3;
    reportOwnParameter(known ? parameterName(index) : nullptr, known ? *fields[index] : 0.0f);
}

void OX_CaptionRect::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_Shape::setProperty(propertyName, id, value);
    readFrame(propertyName, value, border, radius);
    // Taken in pixels as the script gives it; the 5..100 range belongs to editing.
    if (propertyName && std::strcmp(propertyName, "caption") == 0) caption = scriptFloat(value);
}

void OX_CaptionRect::writeGraphic(FILE* file) {
    if (!file) return;
    OX_Shape::writeGraphic(file);
    writeFrame(file, name, border, radius);
    std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='caption' id='0' value='%.2f'", name,
                 static_cast<double>(caption));
}

void OX_CaptionRect::drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour* colour1,
                               float, float, float) {
    if (!context) return;
    OX_Colour* body = colour0 ? colour0 : colours[0];
    OX_Colour* band = colour1 ? colour1 : colours[1];
    OX_Colour* line = colours[2];
    OX_Colour* lowerLine = colours[3];
    const FrameSizes f = frameSizes(bounds, border, radius);
    const OX_Rect& h = f.half;

    // Below a corner radius of 2 the polygon has only its 4 plain corners,
    // which the arc indices below do not fit: draw square corners then.
    if (static_cast<int32_t>(f.rr) == 0 || f.r < 2.0f) {
        if (body || band) {
            const OX_Rect inner{bounds.x + f.b, bounds.y + f.b, bounds.w - 2.0f * f.b, bounds.h - 2.0f * f.b};
            // The band may take up the whole inside. At a height of 10 with b = 2.5, inner.h is 5,
            // so a caption of 12 is cut to 5 and no body is drawn.
            const float k = std::min(caption, inner.h);
            if (band) {
                context->setColour(band);
                context->fillRect(OX_Rect{inner.x, inner.y, inner.w, k});
            }
            if (body && inner.h - k > 0.0f) {
                context->setColour(body);
                context->fillRect(OX_Rect{inner.x, inner.y + k, inner.w, inner.h - k});
            }
        }
        if (line) {
            context->setColour(line);
            if (!lowerLine) {
                context->strokeRect(h, f.b);
            } else {
                // Both paths run from the bottom-left to the top-right corner; the lower one is
                // stroked second and so covers the first at the shared ends.
                const vec2 upper[] = {{h.x, h.y + h.h}, {h.x, h.y}, {h.x + h.w, h.y}};
                context->strokePath(upper, 3, false, f.b);
                const vec2 lower[] = {{h.x, h.y + h.h}, {h.x + h.w, h.y + h.h}, {h.x + h.w, h.y}};
                context->setColour(lowerLine);
                context->strokePath(lower, 3, false, f.b);
            }
        }
        return;
    }

    vec2 polygon[OX_RoundRect::kMaxPolygonPoints];
    const int32_t n = roundRectPolygon(polygon, h, f.r);
    if (body || band) {
        // The split stays at least 1 pixel below the upper arcs, so the cut does not run through
        // them. With r = 8.75, a caption of 12 gives 3.25 and puts splitY at h.y + 12, while a
        // caption of 5 gives 1 and puts it at h.y + 9.75.
        const float split = std::max(1.0f, std::min(caption - f.r, bounds.h - f.r));
        const float splitY = h.y + f.r + split;
        // Room for half the outline plus the two ends of the split line.
        vec2 part[OX_RoundRect::kMaxPolygonPoints / 2 + 2];
        int32_t count = 0;
        // The first half of the list is the two upper arcs, ending on the right edge, so the split
        // line is added from right to left to close the band.
        for (int32_t i = 0; i < n / 2; ++i) part[count++] = polygon[i];
        part[count++] = {h.x + h.w, splitY};
        part[count++] = {h.x, splitY};
        if (band) {
            context->setColour(band);
            context->fillPolygon(part, count, nullptr);
        }
        count = 0;
        // The body starts with the same split line from left to right, then follows the two lower
        // arcs back to the left edge.
        part[count++] = {h.x, splitY};
        part[count++] = {h.x + h.w, splitY};
        for (int32_t i = n / 2; i < n; ++i) part[count++] = polygon[i];
        if (body) {
            context->setColour(body);
            context->fillPolygon(part, count, nullptr);
        }
    }
    if (line) {
        context->setColour(line);
        if (!lowerLine) {
            context->strokePath(polygon, n, true, f.b);
        } else {
            // Two open halves meeting about the middles of the lower-left and
            // upper-right arcs.
            const int32_t g = n / 8;
            vec2 half[OX_RoundRect::kMaxPolygonPoints / 2 + 1];
            // For n = 32, g is 4: this half takes points 28 to 31 and 0 to 12, the other 12 to 28.
            // The extra point in each makes the halves share both ends, leaving no gap, and the
            // modulo carries the index past the end of the list.
            for (int32_t i = 0; i <= n / 2; ++i) half[i] = polygon[(n - g + i) % n];
            context->strokePath(half, n / 2 + 1, false, f.b);
            for (int32_t i = 0; i <= n / 2; ++i) half[i] = polygon[(n / 2 - g + i) % n];
            context->setColour(lowerLine);
            context->strokePath(half, n / 2 + 1, false, f.b);
        }
    }
}

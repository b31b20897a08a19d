/*
 * Strokes two figures from a shared set of five points. The base class holds the points and line
 * width, describes them as properties and maps a point into the bounds. The miter test computes
 * its outline itself and fills it, while the ring test leaves the stroking to the context.
 */
#include "skin/OX_StrokeTestShapes.h"

#include "OX_View/graphics/OX_Context.h"

OX_StrokeTestShape::OX_StrokeTestShape(OX_ViewMan* vm, int32_t scriptIndex, float width, float defaultWidth,
                                       float step)
    : OX_Shape(vm, scriptIndex), lineWidth(width), widthDefault(defaultWidth), widthStep(step) {}

int32_t OX_StrokeTestShape::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    int32_t n = 0;
    // The defaults 0, 25, 50, 75, 100 repeat the initial values of x and y in the header, a
    // diagonal, so change both together. With the line width, 11 descriptors are filled.
    for (int32_t k = 0; k < 5; ++k) {
        char label[8];
        std::snprintf(label, sizeof label, "x%d", k + 1);
        describeFloat(out[n++], label, &x[k], 0, 100, static_cast<float>(25 * k), 1);
        std::snprintf(label, sizeof label, "y%d", k + 1);
        describeFloat(out[n++], label, &y[k], 0, 100, static_cast<float>(25 * k), 1);
    }
    describeFloat(out[n++], "Line Width", &lineWidth, 1, 100, widthDefault, widthStep);
    return n;
}

// Turns percent into a position: x 25 in bounds that start at 10 and are 200 wide gives 60. Values
// outside 0..100 land outside the bounds.
vec2 OX_StrokeTestShape::point(const OX_Rect& b, int32_t k) const {
    return vec2{b.x + x[k] * b.w * 0.01f, b.y + y[k] * b.h * 0.01f};
}

// ---- OX_MiterTest -------------------------------------------------------------

OX_MiterTest::OX_MiterTest(OX_ViewMan* vm, int32_t scriptIndex) : OX_StrokeTestShape(vm, scriptIndex, 10, 10, 1) {}

void OX_MiterTest::drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour*, float,
                             float, float alpha) {
    if (!context) return;
    Paints paints(context, alpha);
    if (!paints.visible()) return;
    OX_Colour* colour = paints.use(colour0 ? colour0 : colours[0]);
    vec2 points[5];
    for (int32_t k = 0; k < 5; ++k) points[k] = point(bounds, k);
    if (!colour) return;
    drawLogRect("painting Miter Test", bounds);
    context->setColour(colour);
    outliner.outlinePath(points, 5, outline, false, lineWidth);
    // A single outline point below 20 on both axes, in drawing coordinates and not relative to the
    // bounds, gets the whole outline logged.
    bool nearCorner = false;
    for (const vec2& p : outline) nearCorner = nearCorner || (p.x < 20.0f && p.y < 20.0f);
    if (nearCorner)
        for (const vec2& p : outline) drawLog("%f %f", static_cast<double>(p.x), static_cast<double>(p.y));
    context->fillPath(outline);
    // The outline's own one-pixel outline in orange shows where the joins
    // put their corners.
    context->setColourRGBA(1.0f, 0.5f, 0.0f, 1.0f);
    // Needs its own output vector, since outline is the input here; the path is closed, unlike the
    // polyline above.
    outliner.outlinePath(outline.data(), static_cast<int32_t>(outline.size()), outlineOfOutline, true, 1.0f);
    context->fillPath(outlineOfOutline);
}

// ---- OX_RingTest ----------------------------------------------------------------

OX_RingTest::OX_RingTest(OX_ViewMan* vm, int32_t scriptIndex) : OX_StrokeTestShape(vm, scriptIndex, 1.4f, 1.4f, 0.1f) {}

int32_t OX_RingTest::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    // The base's descriptors come first, so out needs room for 12.
    int32_t n = OX_StrokeTestShape::getPropertyDescriptors(out);
    describeFloat(out[n++], "Radius", &radius, 1, 100, 1, 0.1f);
    return n;
}

void OX_RingTest::drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour*, float,
                            float, float alpha) {
    if (!context) return;
    Paints paints(context, alpha);
    if (!paints.visible()) return;
    OX_Colour* colour = paints.use(colour0 ? colour0 : colours[0]);
    if (!colour) return;
    drawLogRect("painting Ring Test", bounds);
    context->setColour(colour);
    // The centre follows the bounds, but the radius is passed on unscaled.
    context->strokeCircle(point(bounds, 2), radius, lineWidth);
}

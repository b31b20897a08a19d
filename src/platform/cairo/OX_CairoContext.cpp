/*
 * Draws shapes, curves, images and shadows through a Cairo context, which is either adopted for a
 * window or created over the object's own pixel buffer. With a pixel buffer, several flat shapes
 * are passed to the OX_Context base, while gradients, solid rectangles and images go through Cairo
 * into the same memory. Coordinates are scaled and shifted here before they reach Cairo, whose own
 * transform carries the origin and the backing scale. ownsContext decides who destroys the
 * context, and a context must be bound before drawing. Saves, groups and their counterparts have
 * to stay paired on one and the same context.
 */
#include "platform/cairo/OX_CairoContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "OX_View/graphics/OX_PlatformTransfer.h"
#include "OX_View/graphics/OX_SplineArray.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

constexpr double kDegrees = 0.017453292;
constexpr double kTwoPi = 6.2831855;
constexpr double kHalfPi = 1.5707963267948966;
// Stops past this number are ignored by both gradient routines.
constexpr int32_t kMaxGradientStops = 32;
// The drop shadow.
constexpr double kShadowOffset = 3.0;
// A radius, so each blurred pixel averages 2 * 3 + 1 = 7 neighbours in each direction.
constexpr int kShadowBlur = 3;
constexpr double kShadowAlpha = 0.75;

// A point with both coordinates at kSeparator is a break between runs and is never drawn.
bool isSeparator(const vec2& p) { return p.x == OX_CairoContext::kSeparator && p.y == OX_CairoContext::kSeparator; }

// Indexes outside 2 to 10, among them 0 and 1, draw with the normal OVER operator.
cairo_operator_t operatorFor(int32_t index) {
    switch (index) {
        case 2: return CAIRO_OPERATOR_MULTIPLY;
        case 3: return CAIRO_OPERATOR_SCREEN;
        case 4: return CAIRO_OPERATOR_OVERLAY;
        case 5: return CAIRO_OPERATOR_DARKEN;
        case 6: return CAIRO_OPERATOR_LIGHTEN;
        case 7: return CAIRO_OPERATOR_COLOR_DODGE;
        case 8: return CAIRO_OPERATOR_COLOR_BURN;
        case 9: return CAIRO_OPERATOR_DIFFERENCE;
        case 10: return CAIRO_OPERATOR_HSL_COLOR;
        default: return CAIRO_OPERATOR_OVER;
    }
}

// The channels of a colour as Cairo takes them: red and blue exchanged.
void sourceRGBA(cairo_t* cr, float r, float g, float b, float a) { cairo_set_source_rgba(cr, b, g, r, a); }

// A separable box blur of the alpha channel of an ARGB32 surface into an
// A8 surface of the same size.
cairo_surface_t* blurredAlpha(cairo_surface_t* source, int radius) {
    // Cairo may hold back drawing, so it must be flushed before the pixels are read directly.
    cairo_surface_flush(source);
    const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    const int stride = cairo_image_surface_get_stride(source);
    const unsigned char* data = cairo_image_surface_get_data(source);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    // The surface is returned even on failure, so the caller has something to destroy in every
    // case.
    if (!data || cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) return out;
    const int outStride = cairo_image_surface_get_stride(out);
    unsigned char* target = cairo_image_surface_get_data(out);
    // One scratch line serves both passes, so it has the length of the longer side.
    std::vector<int> row(static_cast<size_t>(std::max(w, h)));
    // Packed without row padding; the two surfaces each have a stride of their own.
    std::vector<unsigned char> alpha(static_cast<size_t>(w) * h);
    // Byte 3 of a pixel is its alpha in the little-endian layout of ARGB32.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) alpha[static_cast<size_t>(y) * w + x] = data[y * stride + x * 4 + 3];
    const int span = 2 * radius + 1;
    // A running sum: each step adds the value entering the window and subtracts the one leaving
    // it, so the cost does not grow with the radius. Positions outside the line count as 0 and the
    // divisor stays the full span, which fades the result towards the edges. A single 255 with
    // radius 3 becomes seven values of 255 / 7 = 36.
    auto pass = [&](int length, auto at) {
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? at(i) : 0;
        for (int i = 0; i < length; ++i) {
            // Written to `row`, not in place, because the original values are read again when they
            // leave the window.
            row[static_cast<size_t>(i)] = sum / span;
            const int leaving = i - radius, entering = i + radius + 1;
            if (leaving >= 0) sum -= at(leaving);
            if (entering < length) sum += at(entering);
        }
    };
    // Rows first, back into `alpha`; the column pass then blurs this result and writes it to the
    // target surface.
    for (int y = 0; y < h; ++y) {
        unsigned char* line = &alpha[static_cast<size_t>(y) * w];
        pass(w, [line](int i) { return int(line[i]); });
        for (int x = 0; x < w; ++x) line[x] = static_cast<unsigned char>(row[static_cast<size_t>(x)]);
    }
    for (int x = 0; x < w; ++x) {
        pass(h, [&](int i) { return int(alpha[static_cast<size_t>(i) * w + x]); });
        for (int y = 0; y < h; ++y) target[y * outStride + x] = static_cast<unsigned char>(row[static_cast<size_t>(y)]);
    }
    // Tells Cairo that the pixels were changed behind its back, so that it does not use stale
    // content.
    cairo_surface_mark_dirty(out);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and binding

OX_CairoContext::OX_CairoContext(BeginCallback begin, EndCallback end, void* data)
    : windowForm(true), beginCallback(begin), endCallback(end), callbackData(data) {
    originX = originY = 0.0f;
    // The cast gives null for a destination of another context class, and the transfer then draws
    // nothing.
    OX_PlatformTransfer::setDrawer([](OX_Context* destination, OX_Context* source, const OX_Rect& rect, int32_t mode) {
        if (auto* target = dynamic_cast<OX_CairoContext*>(destination)) target->drawPixelsOf(source, rect, mode);
    });
}

OX_CairoContext::OX_CairoContext(int32_t w, int32_t h) {
    surfaceHeight = static_cast<float>(h);
    setSurfaceSize(w, h);
    originX = originY = 0.0f;
}

OX_CairoContext::~OX_CairoContext() {
    dropKeptPictures();
    // A shadow still switched on has left a group and a saved state open. Both are unwound, and
    // the group thrown away unpainted, because an adopted context lives on after this object.
    if (shadowOn && cgContext) {
        cairo_pattern_destroy(cairo_pop_group(cgContext));
        cairo_restore(cgContext);
    }
    releaseOwnContext();
}

// Destroys only a context created here. An adopted one stays bound, and a second call does
// nothing.
void OX_CairoContext::releaseOwnContext() {
    if (cgContext && ownsContext) cairo_destroy(cgContext);
    if (ownsContext) cgContext = nullptr;
    ownsContext = false;
}

// Wraps the buffer without copying, so it must outlive the surface. `rows` is the row length in
// pixels, times 4 for bytes. The result can still be a surface in an error state, which
// setSurfaceSize checks for.
cairo_surface_t* OX_CairoContext::wrapPixels(OX_PackedColour* buffer, int32_t w, int32_t h, int32_t rows) {
    if (!buffer || w <= 0 || h <= 0) return nullptr;
    return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(buffer), CAIRO_FORMAT_ARGB32, w, h,
                                               rows * 4);
}

void OX_CairoContext::setCGContextRef(cairo_t* context, float aHeight, float aBackingScale) {
    if (!context) OX_STD::print("NULL - setCGContextRef");
    // Also clears ownsContext, so the context bound next is treated as borrowed and never
    // destroyed here.
    releaseOwnContext();
    cgContext = context;
    surfaceHeight = aHeight;
    backingScale = aBackingScale > 0.0f ? aBackingScale : 1.0f;
    // Multiplies into the transform the context already has, so binding the same scaled context
    // again would scale it twice.
    if (cgContext && backingScale != 1.0f) cairo_scale(cgContext, backingScale, backingScale);
}

// The guard at the head of the drawing methods: without a context it logs the name given and the
// caller returns.
bool OX_CairoContext::bound(const char* what) const {
    if (cgContext) return true;
    OX_STD::print("NULL - %s", what);
    return false;
}

void OX_CairoContext::beginDraw(void* argument) {
    if (!beginCallback) return;
    // The callback may supply a context to draw into, which is borrowed; null keeps the one bound
    // before.
    if (cairo_t* adopted = beginCallback(this, callbackData, argument)) {
        releaseOwnContext();
        cgContext = adopted;
    }
}

void OX_CairoContext::endDraw(void* argument) {
    if (endCallback)
        endCallback(cgContext, callbackData, argument);
    else if (cgContext)
        cairo_save(cgContext);
}

void OX_CairoContext::setSurfaceSize(int32_t w, int32_t h) {
    if (windowForm) {
        // The window's surface belongs to the view: a buffer here would take
        // the drawing that must reach the window.
        clipRect = OX_Rect{0.0f, 0.0f, static_cast<float>(std::max(w, 0)), static_cast<float>(std::max(h, 0))};
        surfaceHeight = static_cast<float>(h);
        return;
    }
    // Kept to notice when the base class moves the buffer although the size is the same.
    OX_PackedColour* before = pixels;
    const bool resized = w != width || h != height;
    // The context points into the old buffer, so it has to go before the base class may replace
    // that memory.
    if (resized && pixels && cgContext) releaseOwnContext();
    OX_Context::setSurfaceSize(w, h);
    // A context that still fits its buffer is kept, along with its state.
    if (pixels && (resized || pixels != before || !cgContext)) {
        releaseOwnContext();
        cairo_surface_t* surface = wrapPixels(pixels, width, height, rowLength);
        if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "Context not created!\n");
            if (surface) cairo_surface_destroy(surface);
        } else {
            cgContext = cairo_create(surface);
            cairo_surface_destroy(surface);  // the context holds it
            ownsContext = true;
            // The new Cairo context carries the main origin's translation.
            const float x = originX, y = originY;
            // setOrigin translates by the difference from the stored origin, so that is zeroed
            // first to make the new context receive the full shift.
            originX = originY = 0.0f;
            setOrigin(x, y);
        }
    }
    surfaceHeight = static_cast<float>(h);
}

void OX_CairoContext::setOrigin(float x, float y) {
    // Moves by the difference: from 10 to 25 translates by 15. Without a context the origin is
    // only recorded, and setSurfaceSize applies it when it creates one.
    if (cgContext) cairo_translate(cgContext, x - originX, y - originY);
    originX = x;
    originY = y;
}

// ---------------------------------------------------------------------------
// Conversion, colour, blend modes

vec2 OX_CairoContext::toDevicePoint(vec2 p) const {
    // The secondary origin is already in scaled units: with scale 2, origin 5 and p.x = 10 the
    // result is 25.
    return vec2{secondaryOriginX + p.x * scale, secondaryOriginY + p.y * scale};
}

OX_Rect OX_CairoContext::toDeviceRect(const OX_Rect& r) const {
    // At scale 1 the rectangle is passed on unrounded, so fractional positions stay fractional.
    if (scale == 1.0f) return OX_Rect{secondaryOriginX + r.x, secondaryOriginY + r.y, r.w, r.h};
    // Rounds to whole units, halves upwards for positive values: at scale 1.5, x = 3 becomes 4.5
    // and then 5, and a width of 5 becomes 7.5 and then 8.
    auto snap = [](float v) { return static_cast<float>(static_cast<int64_t>(static_cast<double>(v) + 0.5)); };
    return OX_Rect{snap(secondaryOriginX + r.x * scale), snap(secondaryOriginY + r.y * scale), snap(r.w * scale),
                   snap(r.h * scale)};
}

void OX_CairoContext::applyBlendMode(int32_t index) { applyBlendMode(cgContext, index); }

void OX_CairoContext::applyBlendMode(cairo_t* context, int32_t index) {
    if (context) cairo_set_operator(context, operatorFor(index));
}

void OX_CairoContext::setColourRGBA(float r, float g, float b, float a) {
    OX_Context::setColourRGBA(r, g, b, a);
    if (cgContext) sourceRGBA(cgContext, r, g, b, a);
}

void OX_CairoContext::setSourceColour(const OX_Colour* colour) {
    if (!cgContext) return;
    // No colour means opaque black; keyInCurrentColour assumes the same.
    if (!colour)
        sourceRGBA(cgContext, 0, 0, 0, 1);
    else
        sourceRGBA(cgContext, colour->red, colour->green, colour->blue, colour->alpha);
}

bool OX_CairoContext::currentIsGradient() { return currentColour && currentColour->isGradient(); }

// Fills the path that is current in the context, so the caller builds it first. The fill uses the
// path up, and the restore does not bring it back, as Cairo's saved state excludes the path.
void OX_CairoContext::fillWithGradient(OX_Colour* colour) {
    if (!bound("fillWithGradient")) return;
    if (!colour) colour = currentColour;
    if (!colour) return;
    cairo_save(cgContext);
    double x1, y1, x2, y2;
    // The gradient spans the box of this path: between y 20 and 60, a stop at 0.25 lies at y = 30.
    cairo_path_extents(cgContext, &x1, &y1, &x2, &y2);
    // Location 0 on the box's top edge, 1 on its bottom edge.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(x1, y1, x1, y2);
    const int32_t stops = std::min(colour->getElementCount(), kMaxGradientStops);
    for (int32_t i = 0; i < stops; ++i) {
        const OX_Colour* e = colour->getElement(i);
        if (!e) break;
        // Red and blue change places as in sourceRGBA, or gradients would differ from flat
        // colours.
        cairo_pattern_add_color_stop_rgba(gradient, const_cast<OX_Colour*>(e)->getLocation(), e->blue, e->green,
                                          e->red, e->alpha);
    }
    // Holds the end colours beyond the first and last stop.
    cairo_pattern_set_extend(gradient, CAIRO_EXTEND_PAD);
    cairo_set_source(cgContext, gradient);
    cairo_fill(cgContext);
    cairo_pattern_destroy(gradient);
    cairo_restore(cgContext);
}

// ---------------------------------------------------------------------------
// Point lists

void OX_CairoContext::addPointRuns(const vec2* points, int32_t count, bool closed, bool strokeEach) {
    // Turns the list into one subpath per run between separators: a, b, separator, c, d gives the
    // lines a-b and c-d. With strokeEach every run is stroked on its own, which empties the path
    // for the next.
    bool open = false;
    auto endRun = [&] {
        // Separators at the start or in a row find no open run and add nothing.
        if (!open) return;
        if (closed) cairo_close_path(cgContext);
        if (strokeEach) cairo_stroke(cgContext);
        open = false;
    };
    for (int32_t i = 0; i < count; ++i) {
        if (isSeparator(points[i])) {
            endRun();
            continue;
        }
        const vec2 d = toDevicePoint(points[i]);
        if (!open) {
            cairo_move_to(cgContext, d.x, d.y);
            open = true;
        } else {
            cairo_line_to(cgContext, d.x, d.y);
        }
    }
    // The last run has no separator behind it.
    endRun();
}

void OX_CairoContext::fillPolygon(const vec2* points, int32_t count, PathShader* shader) {
    if (!bound("fillPath")) return;
    // The shader is used only on this way through the base class; the Cairo path below does not
    // look at it.
    if (pixels) {
        OX_Context::fillPolygon(points, count, shader);
        return;
    }
    if (!points || count <= 0) return;
    cairo_save(cgContext);
    // Inside the save, so operator, source and fill rule do not outlast the call.
    applyBlendMode(blendMode);
    cairo_new_path(cgContext);
    addPointRuns(points, count, true, false);
    if (currentIsGradient()) {
        fillWithGradient(currentColour);
    } else {
        setSourceColour(currentColour);
        cairo_set_fill_rule(cgContext, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cgContext);
    }
    cairo_restore(cgContext);
}

void OX_CairoContext::fillPath(const std::vector<vec2>& path) {
    // Fewer than three points enclose no area.
    if (path.size() < 3) return;
    fillPolygon(path.data(), static_cast<int32_t>(path.size()), nullptr);
}

void OX_CairoContext::strokePath(const vec2* points, int32_t count, bool closed, float w) {
    if (!bound("strokePath")) return;
    applyBlendMode(blendMode);
    // Tested before `pixels`, so a gradient stroke goes through Cairo on offscreen contexts too;
    // their context draws into the same buffer.
    if (currentIsGradient()) {
        strokePathWithColour(points, count, closed, currentColour, w);
        return;
    }
    if (pixels) {
        OX_Context::strokePath(points, count, closed, w);
        return;
    }
    if (!points || count <= 0) return;
    setSourceColour(currentColour);
    cairo_set_line_join(cgContext, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_width(cgContext, scale * w);
    // Corners whose miter would exceed three line widths are bevelled, which is the case below an
    // angle of about 39 degrees.
    cairo_set_miter_limit(cgContext, 3.0);
    cairo_new_path(cgContext);
    // Runs are stroked one by one, so where two translucent runs cross, both are blended.
    addPointRuns(points, count, closed, true);
}

void OX_CairoContext::strokePathWithColour(const vec2* points, int32_t count, bool closed, OX_Colour* colour, float w) {
    if (!bound("strokePathWithColour") || !points || count <= 0) return;
    cairo_save(cgContext);
    cairo_new_path(cgContext);
    // All runs stay in one path here, so that a gradient spreads over their common box.
    addPointRuns(points, count, closed, false);
    // Must be set before the extents are taken, which include the width of the line.
    cairo_set_line_width(cgContext, scale * w);
    if (colour && colour->isGradient()) {
        // The stroked outline, filled with the gradient over its own box.
        double x1, y1, x2, y2;
        cairo_stroke_extents(cgContext, &x1, &y1, &x2, &y2);
        cairo_pattern_t* gradient = cairo_pattern_create_linear(x1, y1, x1, y2);
        const int32_t stops = std::min(colour->getElementCount(), kMaxGradientStops);
        for (int32_t i = 0; i < stops; ++i) {
            OX_Colour* e = colour->getElement(i);
            if (!e) break;
            cairo_pattern_add_color_stop_rgba(gradient, e->getLocation(), e->blue, e->green, e->red, e->alpha);
        }
        cairo_pattern_set_extend(gradient, CAIRO_EXTEND_PAD);
        cairo_set_source(cgContext, gradient);
        cairo_stroke(cgContext);
        cairo_pattern_destroy(gradient);
    } else {
        setSourceColour(colour);
        cairo_stroke(cgContext);
    }
    cairo_restore(cgContext);
}

void OX_CairoContext::drawLine(vec2 a, vec2 b, float w) {
    if (!bound("drawLine")) return;
    if (pixels) {
        OX_Context::drawLine(a, b, w);
        return;
    }
    applyBlendMode(blendMode);
    setSourceColour(currentColour);
    const vec2 da = toDevicePoint(a), db = toDevicePoint(b);
    cairo_set_line_width(cgContext, scale * w);
    cairo_new_path(cgContext);
    cairo_move_to(cgContext, da.x, da.y);
    cairo_line_to(cgContext, db.x, db.y);
    cairo_stroke(cgContext);
}

void OX_CairoContext::strokeRect(const OX_Rect& r, float w) {
    if (!bound("strokeRect")) return;
    applyBlendMode(blendMode);
    // The corners run down the left side, along the bottom and up the right; closing the path adds
    // the top edge.
    const vec2 corners[4] = {{r.x, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}, {r.x + r.w, r.y}};
    strokePath(corners, 4, true, w);
}

// Folds the tag, the shape's numbers, the colour and the blend mode byte by byte into one 64-bit
// key. The tag keeps different shapes with equal numbers apart. Anything else that comes to
// influence the pixels has to be mixed in too, or an outdated picture would be found.
uint64_t OX_CairoContext::keyInCurrentColour(uint32_t tag, const float* shape, size_t count) const {
    // A missing colour counts as opaque black, which is what setSourceColour draws for it.
    const float colour[4] = {currentColour ? currentColour->red : 0.0f, currentColour ? currentColour->green : 0.0f,
                             currentColour ? currentColour->blue : 0.0f, currentColour ? currentColour->alpha : 1.0f};
    uint64_t key = 1469598103934665603ull ^ tag;
    const auto mix = [&key](const void* bytes, size_t n) {
        for (size_t i = 0; i < n; ++i) key = (key ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
    };
    mix(shape, sizeof(float) * count);
    mix(colour, sizeof colour);
    mix(&blendMode, sizeof blendMode);
    return key;
}

void OX_CairoContext::fillRect(const OX_Rect& r) {
    if (!bound("fillRect")) return;
    applyBlendMode(blendMode);
    if (currentIsGradient()) {
        const std::vector<vec2> corners{{r.x, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}, {r.x + r.w, r.y}};
        // Through the Cairo path also on offscreen contexts (same pixels).
        cairo_save(cgContext);
        // These corners go through toDevicePoint and are not rounded, while the solid rectangle
        // below is snapped by toDeviceRect when a scale is set.
        cairo_new_path(cgContext);
        addPointRuns(corners.data(), 4, true, false);
        fillWithGradient(currentColour);
        cairo_restore(cgContext);
        return;
    }
    const OX_Rect d = toDeviceRect(r);
    setSourceColour(currentColour);
    cairo_new_path(cgContext);
    cairo_rectangle(cgContext, d.x, d.y, d.w, d.h);
    cairo_fill(cgContext);
}

// A ring segment is a kept picture (a knob's value arc is drawn at the same
// value at every repaint): everything its pixels depend on is in the key.
void OX_CairoContext::fillArc(vec2 centre, float inner, float outer, float start, float end) {
    if (!bound("fillArc")) return;
    if (pixels) {
        OX_Context::fillArc(centre, inner, outer, start, end);
        return;
    }
    // The key covers only the four flat channels, so two gradients could share one; such arcs are
    // drawn directly.
    if (currentColour && currentColour->isGradient()) {
        fillArcNow(centre, inner, outer, start, end);
        return;
    }
    // Carries the arguments through the plain function pointer. It lives on the stack, so its
    // address is good only during this call.
    struct Arc {
        OX_CairoContext* self;
        vec2 centre;
        float inner, outer, start, end;
        static void paint(OX_Context*, void* data, const OX_Rect&) {
            const Arc* a = static_cast<const Arc*>(data);
            a->self->fillArcNow(a->centre, a->inner, a->outer, a->start, a->end);
        }
    } arc{this, centre, inner, outer, start, end};
    const float shape[6] = {centre.x, centre.y, inner, outer, start, end};
    // One unit of margin on each side leaves room for smoothed edges: centre 50 and outer radius
    // 20 give a box from 29 with a size of 42.
    const OX_Rect box{centre.x - outer - 1, centre.y - outer - 1, 2 * outer + 2, 2 * outer + 2};
    // False means no kept picture was drawn, so the arc is drawn directly.
    if (!drawKeptPicture(keyInCurrentColour(0x61726300u, shape, 6), box, &Arc::paint, &arc)) {
        fillArcNow(centre, inner, outer, start, end);
        return;
    }
    // The state a fill leaves behind, as if it had been drawn.
    applyBlendMode(blendMode);
    setSourceColour(currentColour);
}

void OX_CairoContext::fillArcNow(vec2 centre, float inner, float outer, float start, float end) {
    cairo_new_path(cgContext);
    double a0 = start * kDegrees, a1 = end * kDegrees;
    // Brings a negative angle up by one turn: -135 degrees becomes 225.
    if (a0 < 0) a0 += kTwoPi;
    if (a1 < 0) a1 += kTwoPi;
    // Equal angles draw nothing, whereas 0 and 360 stay different and sweep the whole ring.
    if (a0 == a1) return;
    const vec2 c = toDevicePoint(centre);
    // Sine for x and minus cosine for y put 0 degrees at the top and 90 at the right: centre (50,
    // 50) with radius 20 gives (70, 50) for 90 degrees.
    auto at = [&](double a, float r) {
        return toDevicePoint(vec2{centre.x + static_cast<float>(std::sin(a)) * r,
                                  centre.y - static_cast<float>(std::cos(a)) * r});
    };
    // Angles from straight up, clockwise on screen: Cairo's angle is a - pi/2.
    const vec2 i0 = at(a0, inner), o1 = at(a1, outer), i1 = at(a1, inner);
    (void)o1;
    cairo_move_to(cgContext, i0.x, i0.y);
    // Cairo first adds a line from the inner start point to the arc. It also raises an end angle
    // below the start by full turns, so 225 to 135 degrees runs clockwise over the top for 270
    // degrees.
    cairo_arc(cgContext, c.x, c.y, scale * outer, a0 - kHalfPi, a1 - kHalfPi);
    cairo_line_to(cgContext, i1.x, i1.y);
    // With an inner radius of 0 both inner points fall on the centre, and closing the path already
    // gives a pie slice.
    if (inner > 0.0f) cairo_arc_negative(cgContext, c.x, c.y, scale * inner, a1 - kHalfPi, a0 - kHalfPi);
    cairo_close_path(cgContext);
    applyBlendMode(blendMode);
    setSourceColour(currentColour);
    cairo_fill(cgContext);
}

// ---------------------------------------------------------------------------
// Curves

void OX_CairoContext::addCurvePath(const std::vector<BezierSegment>& segments, bool closed) {
    if (!bound("addCurvePath")) return;
    // Cleared before the test for an empty list, so that the caller's fill or stroke then finds no
    // old path to draw.
    cairo_new_path(cgContext);
    if (segments.empty()) return;
    auto device = [this](vec2 p) { return vec2{p.x * scale, p.y * scale}; };
    vec2 start = segments.front().p0, last = start;
    bool fresh = true;
    // Joins the run's last point to its first when they differ, then closes the subpath so that
    // the corner gets a proper join.
    auto closeRun = [&] {
        if (!closed) return;
        if (!isSeparator(last) && (last.x != start.x || last.y != start.y)) {
            const vec2 d = device(start);
            cairo_line_to(cgContext, d.x, d.y);
        }
        cairo_close_path(cgContext);
    };
    for (const BezierSegment& s : segments) {
        // A segment whose p0 is the separator ends the run and is not drawn itself; the next one
        // starts a new subpath.
        if (isSeparator(s.p0)) {
            if (!fresh) closeRun();
            start = last = vec2{kSeparator, kSeparator};
            fresh = true;
            continue;
        }
        if (fresh) {
            const vec2 d = device(s.p0);
            cairo_move_to(cgContext, d.x, d.y);
            start = s.p0;
            fresh = false;
        }
        const vec2 c1 = device(s.c1), c2 = device(s.c2), p3 = device(s.p3);
        // Only the first p0 of a run is used. Later curves start where the previous one ended, so
        // segments within a run must be contiguous.
        cairo_curve_to(cgContext, c1.x, c1.y, c2.x, c2.y, p3.x, p3.y);
        last = s.p3;
    }
    if (!fresh) closeRun();
}

void OX_CairoContext::strokeOutline(std::vector<BezierSegment>& segments, bool closed, float w) {
    if (!bound("strokeOutline")) return;
    if (pixels) {
        OX_Context::strokeOutline(segments, closed, w);
        return;
    }
    addCurvePath(segments, closed);
    setSourceColour(currentColour);
    cairo_set_miter_limit(cgContext, w);
    cairo_set_line_width(cgContext, scale * w);
    cairo_stroke(cgContext);
}

void OX_CairoContext::fillOutline(std::vector<BezierSegment>& segments) {
    if (!bound("fillOutline")) return;
    if (pixels) {
        OX_Context::fillOutline(segments);
        return;
    }
    cairo_save(cgContext);
    applyBlendMode(blendMode);
    // Closed whatever the input, since a fill needs an enclosed area.
    addCurvePath(segments, true);
    if (currentIsGradient()) {
        fillWithGradient(currentColour);
    } else {
        setSourceColour(currentColour);
        cairo_fill(cgContext);
    }
    cairo_restore(cgContext);
}

// ---------------------------------------------------------------------------
// Shadow, clip, state

void OX_CairoContext::setShadow(bool on) {
    // Asking for the state already set does nothing, which keeps each group push matched by one
    // pop.
    if (on == shadowOn || !bound("setShadow")) return;
    if (on) {
        cairo_save(cgContext);
        // From here on drawing collects in a group until the shadow is switched off; the same
        // context must stay bound in between.
        cairo_push_group(cgContext);
    } else {
        cairo_pattern_t* group = cairo_pop_group(cgContext);
        cairo_surface_t* target = cairo_get_target(cgContext);
        // The blur reads pixels directly, which only an image surface allows. On others the group
        // is painted without a shadow.
        if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE) {
            // What was drawn, in device pixels: its blurred alpha is the shadow.
            const int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
            cairo_surface_t* drawn = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
            cairo_t* scratch = cairo_create(drawn);
            cairo_matrix_t matrix;
            cairo_get_matrix(cgContext, &matrix);
            // The popped group is positioned relative to the current transform, so the scratch
            // context needs the same one to put each pixel in its place.
            cairo_set_matrix(scratch, &matrix);
            cairo_set_source(scratch, group);
            cairo_paint(scratch);
            cairo_destroy(scratch);
            cairo_surface_t* shadow = blurredAlpha(drawn, kShadowBlur);
            cairo_save(cgContext);
            // Both surfaces are in device pixels already; the transform would scale and shift them
            // a second time.
            cairo_identity_matrix(cgContext);
            cairo_set_source_rgba(cgContext, 0, 0, 0, kShadowAlpha);
            // Black at 0.75 through the blurred alpha, moved 3 pixels right and down: a mask value
            // of 200 gives an alpha of 150.
            cairo_mask_surface(cgContext, shadow, kShadowOffset, kShadowOffset);
            // Painted after the shadow, so the drawing lies on top of it.
            cairo_set_source_surface(cgContext, drawn, 0, 0);
            cairo_paint(cgContext);
            cairo_restore(cgContext);
            cairo_surface_destroy(shadow);
            cairo_surface_destroy(drawn);
        } else {
            cairo_set_source(cgContext, group);
            cairo_paint(cgContext);
        }
        cairo_pattern_destroy(group);
        // Ends the state saved when the shadow was switched on.
        cairo_restore(cgContext);
    }
    shadowOn = on;
}

void OX_CairoContext::setClipRect(const OX_Rect& r) {
    OX_Context::setClipRect(r);
    if (!bound("setClipRect")) return;
    const OX_Rect d = toDeviceRect(r);
    cairo_new_path(cgContext);
    cairo_rectangle(cgContext, d.x, d.y, d.w, d.h);
    // Cairo intersects with the clip in force, so a later call can only narrow it; widening needs
    // restoreState.
    cairo_clip(cgContext);
}

// The base class and Cairo keep separate stacks that move together, so each save needs one
// restoreState on the same context.
void OX_CairoContext::saveState() {
    OX_Context::saveState();
    if (bound("saveState")) cairo_save(cgContext);
}

int32_t OX_CairoContext::restoreState() {
    const int32_t depth = OX_Context::restoreState();
    if (bound("restoreState")) cairo_restore(cgContext);
    return depth;
}

// ---------------------------------------------------------------------------
// Images and composition

void OX_CairoContext::drawCGImage(cairo_surface_t* image, const OX_Rect& rect) {
    drawCGImageRotated(image, rect, 0.0f, 1.0f);
}

void OX_CairoContext::drawCGImageRotated(cairo_surface_t* image, const OX_Rect& rect, float angle, float alpha) {
    if (!bound("drawCGImage") || !image) return;
    const int iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
    // Guards the divisions below; Cairo also reports a size of 0 for a surface that is not an
    // image.
    if (iw <= 0 || ih <= 0) return;
    applyBlendMode(blendMode);
    const OX_Rect d = toDeviceRect(rect);
    cairo_save(cgContext);
    // The origin goes to the rectangle's centre first, so the rotation turns around it; the second
    // translation moves back to the corner.
    cairo_translate(cgContext, d.x + d.w / 2.0, d.y + d.h / 2.0);
    // Counter-clockwise on screen for positive angles (Cairo turns clockwise).
    if (angle != 0.0f) cairo_rotate(cgContext, -angle * 3.1415927 / 180.0);
    cairo_translate(cgContext, -d.w / 2.0, -d.h / 2.0);
    // Maps image pixels to the rectangle: 100 pixels drawn 50 wide scale by 0.5.
    cairo_scale(cgContext, d.w / iw, d.h / ih);
    cairo_set_source_surface(cgContext, image, 0, 0);
    cairo_paint_with_alpha(cgContext, alpha);
    cairo_restore(cgContext);
}

namespace {

// An image's copies scaled to the sizes it was drawn at, kept as the image's
// user data so that they go with it. The border holds what the filter puts
// just outside the rectangle.
struct ScaledCopies {
    static constexpr int kBorder = 2;
    // Bounds the memory for an image drawn at many sizes; further sizes are scaled at each draw.
    static constexpr size_t kMaxSizes = 8;
    struct Copy {
        // The size without the border; the surface is 2 * kBorder larger each way.
        int w, h;
        cairo_surface_t* surface;
    };
    std::vector<Copy> copies;
    ~ScaledCopies() {
        for (const Copy& c : copies) cairo_surface_destroy(c.surface);
    }
};
// Cairo identifies user data by the address of this key, not by its content.
const cairo_user_data_key_t kScaledCopiesKey{};
// Loaded graphics are shared by the editors of all instances.
std::mutex gScaledCopiesLock;

void destroyScaledCopies(void* data) { delete static_cast<ScaledCopies*>(data); }

// The copy of `image` scaled to w x h device pixels (and the border), made
// on first use; null when none can be made.
cairo_surface_t* scaledCopy(cairo_surface_t* image, int w, int h) {
    // Held through lookup and creation, so two threads cannot both make the same copy. The surface
    // returned belongs to the image's user data and must not be destroyed by the caller.
    std::lock_guard lock(gScaledCopiesLock);
    auto* copies = static_cast<ScaledCopies*>(cairo_surface_get_user_data(image, &kScaledCopiesKey));
    if (!copies) {
        copies = new ScaledCopies;
        if (cairo_surface_set_user_data(image, &kScaledCopiesKey, copies, &destroyScaledCopies) !=
            CAIRO_STATUS_SUCCESS) {
            // Cairo takes ownership only when the call succeeds.
            delete copies;
            return nullptr;
        }
    }
    for (const ScaledCopies::Copy& c : copies->copies)
        if (c.w == w && c.h == h) return c.surface;
    // Null sends the caller to the direct draw.
    if (copies->copies.size() >= ScaledCopies::kMaxSizes) return nullptr;
    const int b = ScaledCopies::kBorder;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w + 2 * b, h + 2 * b);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    // Leaves the border free, so the image's corner lies at (2, 2) and the filter's edge pixels
    // are kept.
    cairo_translate(cr, b, b);
    cairo_scale(cr, static_cast<double>(w) / cairo_image_surface_get_width(image),
                static_cast<double>(h) / cairo_image_surface_get_height(image));
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    copies->copies.push_back({w, h, surface});
    return surface;
}

bool whole(double v) { return v == std::floor(v); }

}  // namespace

// Draws from a copy scaled once where that gives the same pixels, otherwise like
// drawCGImageRotated. A copy is never refreshed, so the image's pixels must not change after its
// first draw.
void OX_CairoContext::drawImmutableCGImage(cairo_surface_t* image, const OX_Rect& rect, float angle, float alpha) {
    if (!bound("drawCGImage") || !image) return;
    const int iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
    const OX_Rect d = toDeviceRect(rect);
    // The rectangle in the surface's pixels, through the transform (the
    // backing scale and the origin's shift).
    cairo_matrix_t m;
    cairo_get_matrix(cgContext, &m);
    // Holds only for a transform without rotation or shear, which `plain` checks below. With a
    // backing scale of 2 and a shift of 10, d.x = 5 lands at 20.
    const double x = m.x0 + m.xx * d.x, y = m.y0 + m.yy * d.y, w = m.xx * d.w, h = m.yy * d.h;
    // Only a plain scale onto whole pixels keeps the filter's sampling as
    // it is; anything else scales at the draw.
    // The filter samples the image where the inverse transform puts each
    // pixel; a copy gives the same samples only when that inverse scale is
    // exact in the rasteriser's 16.16 fixed point (72 to 24 or 48 pixels,
    // not 56 to 26).
    const auto exactRatio = [](int image, double device) {
        // 72 to 24 gives 4718592 % 24 = 0 and passes; 56 to 26 gives 3670016 % 26 = 12 and does
        // not.
        return (static_cast<int64_t>(image) << 16) % static_cast<int64_t>(device) == 0;
    };
    // The order matters: the sizes are known to be whole and above 0 before exactRatio divides by
    // them.
    const bool plain = angle == 0.0f && m.xy == 0.0 && m.yx == 0.0 && m.xx > 0.0 && m.yy > 0.0 && whole(x) &&
                       whole(y) && whole(w) && whole(h) && w > 0 && h > 0 && w < 4096 && h < 4096 &&
                       exactRatio(iw, w) && exactRatio(ih, h);
    // An image already at its device size needs no scaling and so no copy.
    if (!plain || iw <= 0 || ih <= 0 || (static_cast<int>(w) == iw && static_cast<int>(h) == ih)) {
        drawCGImageRotated(image, rect, angle, alpha);
        return;
    }
    cairo_surface_t* copy = scaledCopy(image, static_cast<int>(w), static_cast<int>(h));
    if (!copy) {
        drawCGImageRotated(image, rect, angle, alpha);
        return;
    }
    applyBlendMode(blendMode);
    cairo_save(cgContext);
    // x, y, w and h are device pixels already, so the transform must not apply again.
    cairo_identity_matrix(cgContext);
    const int b = ScaledCopies::kBorder;
    // Shifted back by the border to put the image itself at x, y: for x = 100 and w = 24 the copy
    // covers 98 to 126.
    cairo_set_source_surface(cgContext, copy, x - b, y - b);
    cairo_rectangle(cgContext, x - b, y - b, w + 2 * b, h + 2 * b);
    cairo_clip(cgContext);
    cairo_paint_with_alpha(cgContext, alpha);
    cairo_restore(cgContext);
}

void OX_CairoContext::drawContext(OX_Context* destination, const OX_Rect& rect, int32_t mode) {
    if (!pixels || !destination) return;
    // Between two pixel buffers the base class does the transfer; a destination without one is
    // reached through its Cairo context.
    if (destination->getPixels()) {
        OX_Context::drawContext(destination, rect, mode);
        return;
    }
    if (auto* target = dynamic_cast<OX_CairoContext*>(destination)) target->drawPixelsOf(this, rect, mode);
}

void OX_CairoContext::drawPixelsOf(OX_Context* source, const OX_Rect& rect, int32_t mode) {
    if (!source || !source->getPixels() || !cgContext) return;
    // Wraps the source's buffer for this one draw without copying it.
    cairo_surface_t* image =
        wrapPixels(source->getPixels(), source->getWidth(), source->getHeight(), source->getRowLength());
    if (!image) return;
    const int32_t before = getBlendMode();
    // Mode 0 keeps the destination's current blend mode; any other applies to this draw only and
    // is put back after it.
    if (mode != 0) setBlendMode(mode);
    drawCGImage(image, rect);
    setBlendMode(before);
    // Frees the wrapper alone; the pixels stay with the source.
    cairo_surface_destroy(image);
}

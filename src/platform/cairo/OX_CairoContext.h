#pragma once
// OX_CairoContext: the platform drawing context of the GUI framework, drawing
// with Cairo where the framework's own renderer would draw into its software
// surface. Two kinds:
// - the window context (one per editor): no pixel buffer of its own; the
//   editor view binds the Cairo context of its surface before each paint
//   (setCGContextRef). Because it reports no pixel buffer, controls build the
//   content that only a platform context shows (text and the like).
// - the offscreen context: the software surface of the base, with a Cairo
//   context drawing into the same pixels.
//
// Conventions at the Cairo boundary:
// - Framework buffers are premultiplied R,G,B,A bytes; Cairo's ARGB32 is
//   B,G,R,A in memory. Buffers are handed to Cairo as they are, and red and
//   blue are exchanged in every colour and gradient stop given to Cairo: the
//   one swap, so pixels read back in the framework's order. (Only the
//   "colour" blend mode, which mixes hue and saturation, comes out slightly
//   different by it.)
// - Cairo is y-down like the GUI: a GUI point maps to the device point
//   (secondary origin + point * scale); rectangles are pixel-snapped when the
//   scale is not exactly 1. The main origin is a translation of the Cairo
//   transform, in device units. A window's backing scale is one cairo_scale.
// - Angles of arcs count clockwise from straight up; images rotate
//   counter-clockwise on screen for positive angles.
//
// Threads: one thread at a time (the painting thread); no locks. The display
// colour space and the shadow's scratch surfaces are per context.
#include <cstdint>
#include <string>
#include <vector>

#include "OX_View/graphics/OX_Context.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

class OX_CairoContext : public OX_Context {
public:
    // The separator point between sub-paths of a point list.
    static constexpr float kSeparator = -10000.0f;

    using BeginCallback = cairo_t* (*)(OX_CairoContext* context, void* data, void* argument);
    using EndCallback = void (*)(cairo_t* context, void* data, void* argument);

    // The window context: bound later with setCGContextRef.
    OX_CairoContext(BeginCallback begin, EndCallback end, void* callbackData);
    // The offscreen context over its own pixel buffer.
    OX_CairoContext(int32_t width, int32_t height);
    ~OX_CairoContext() override;

    // ---- OX_Context ---------------------------------------------------------------
    // Both the window's and the offscreen context are the platform's, bound
    // or not: controls that build their content only on the platform context
    // (tag filter, preset inspector) do it in the layout pass, outside a draw.
    bool isPlatformContext() override { return true; }
    void beginDraw(void* argument) override;
    void endDraw(void* argument) override;
    void setSurfaceSize(int32_t width, int32_t height) override;
    void setOrigin(float x, float y) override;
    void setColourRGBA(float red, float green, float blue, float alpha) override;
    void strokePathWithColour(const vec2* points, int32_t count, bool closed, OX_Colour* colour, float width) override;
    void strokePath(const vec2* points, int32_t count, bool closed, float width) override;
    void fillPolygon(const vec2* points, int32_t count, PathShader* shader) override;
    void fillPath(const std::vector<vec2>& path) override;
    void drawLine(vec2 a, vec2 b, float width) override;
    void strokeRect(const OX_Rect& rect, float width) override;
    void fillRect(const OX_Rect& rect) override;
    void fillArc(vec2 centre, float innerRadius, float outerRadius, float startAngle, float endAngle) override;
    void strokeOutline(std::vector<BezierSegment>& segments, bool closed, float width) override;
    void fillOutline(std::vector<BezierSegment>& segments) override;
    void setClipRect(const OX_Rect& rect) override;
    void saveState() override;
    int32_t restoreState() override;
    void drawContext(OX_Context* destination, const OX_Rect& rect, int32_t blendMode) override;
    // Draws the pixels of another context (a control's software offscreen
    // image) through Cairo; the drawer of OX_PlatformTransfer, which every
    // window context registers.
    void drawPixelsOf(OX_Context* source, const OX_Rect& rect, int32_t blendMode);
    // Text (OX_CairoText.cpp): single lines through FreeType faces drawn by
    // Cairo, no shaping. setFont loads the font's face once per process
    // (through the OX_Font loader slot); a font without a face draws in the
    // fallback face at the same pixel size.
    void setFont(OX_Font* font) override;
    void setFontSize(float size) override;
    // The advance width of the whole text in device units; 0 for an empty one.
    float getTextWidth(const char* text) override;
    using OX_Context::getTextWidth;
    void drawText(const char* text, const OX_Rect& box, int32_t horizontalAlignment,
                  int32_t verticalAlignment) override;

    // ---- its own ------------------------------------------------------------------
    // A drop shadow (offset 3, 3 device units, blur 3, black at 0.75) under
    // everything drawn until it is switched off.
    void setShadow(bool on);
    // Fills the current Cairo path with a vertical gradient: location 0 at
    // the top of the path's box, 1 at its bottom. Null: the current colour.
    void fillWithGradient(OX_Colour* gradient);
    // Replaces the current Cairo path with the cubic segments.
    void addCurvePath(const std::vector<BezierSegment>& segments, bool closed);
    OX_Rect toDeviceRect(const OX_Rect& rect) const;
    vec2 toDevicePoint(vec2 point) const;
    // Framework blend-mode index to Cairo operator (2..10; others normal).
    void applyBlendMode(int32_t index);
    // The same on any Cairo context.
    static void applyBlendMode(cairo_t* context, int32_t index);
    // Binds the Cairo context of a paint (not owned) with the surface height
    // and the window's backing scale (one cairo_scale).
    void setCGContextRef(cairo_t* context, float height, float backingScale);
    cairo_t* getCGContext() const { return cgContext; }
    float getSurfaceHeight() const { return surfaceHeight; }
    float getBackingScale() const { return backingScale; }
    bool isShadowOn() const { return shadowOn; }
    // Draws an image (a Cairo surface holding framework R,G,B,A pixels)
    // scaled into the rectangle; the rotated form turns it about the
    // rectangle's centre and draws it with `alpha`.
    void drawCGImage(cairo_surface_t* image, const OX_Rect& rect);
    void drawCGImageRotated(cairo_surface_t* image, const OX_Rect& rect, float angle, float alpha);
    // The same for an image whose pixels never change while it lives (a
    // loaded graphic): an unturned draw onto whole device pixels copies a
    // copy scaled once to that size and kept with the image, which gives
    // the same pixels as scaling it at every draw.
    void drawImmutableCGImage(cairo_surface_t* image, const OX_Rect& rect, float angle, float alpha);
    // Kept pictures live in tiles of device pixels, the empty tiles left
    // out; the least recently used go once they hold more than the budget.
    bool drawKeptPicture(uint64_t key, const OX_Rect& box, PicturePainter paint, void* data) override;
    void dropKeptPictures();
    size_t getKeptPictureBytes() const;

    // The text's start point in a device box for the alignments (0 left or
    // top, 1 centred or middle, 2 right or bottom; others count as 0), its
    // advance width, the face's descent and the pixel size. Y-down: the
    // result's y is the baseline.
    static vec2 textOrigin(const OX_Rect& box, float width, float descent, float pixelSize, int32_t horizontal,
                           int32_t vertical);
    // measureText under its own name.
    float measureText(const char* text) { return getTextWidth(text); }
    // The height of a line (ascent + descent) in the current font and size.
    float getLineHeight();
    // The face a font without its own draws with (DejaVu Sans): by default
    // the file fonts-dejavu-core installs; the editor points it at the copy
    // in the product's "Fonts" folder when there is one. Empty: none.
    static void setFallbackFontPath(const std::string& path);
    static const std::string& getFallbackFontPath();
    // Installs the process-wide font loader into OX_Font and the text engine
    // every software context draws its text with (idempotent).
    static void installFontLoader();

    // A Cairo surface over a framework pixel buffer (not owned, not copied).
    static cairo_surface_t* wrapPixels(OX_PackedColour* pixels, int32_t width, int32_t height, int32_t rowLength);

private:
    void fillArcNow(vec2 centre, float innerRadius, float outerRadius, float startAngle, float endAngle);
    // The key of a kept picture drawn in the current colour and blend mode.
    uint64_t keyInCurrentColour(uint32_t tag, const float* shape, size_t count) const;
    // Adds the point list's sub-paths (separated by the separator point) to
    // the current Cairo path; each one closed when `closed`. With
    // `strokeEach`, every sub-path is stroked on its own instead.
    void addPointRuns(const vec2* points, int32_t count, bool closed, bool strokeEach);
    void setSourceColour(const OX_Colour* colour);
    bool currentIsGradient();
    void releaseOwnContext();
    // The scaled font of one text call (current font or the fallback, at
    // the pixel size, with the antialias switch); null when no face loads.
    // The caller destroys it.
    cairo_scaled_font_t* createTextFont();
    // Logs "NULL - <what>" when nothing is bound; true when something is.
    bool bound(const char* what) const;

    const bool windowForm = false;  // no pixel buffer: the view's surface is bound per paint
    cairo_t* cgContext = nullptr;
    bool ownsContext = false;
    float surfaceHeight = 100.0f;
    float backingScale = 1.0f;
    BeginCallback beginCallback = nullptr;
    EndCallback endCallback = nullptr;
    void* callbackData = nullptr;
    bool shadowOn = false;
    struct KeptPictures;
    KeptPictures* kept = nullptr;  // owned
};

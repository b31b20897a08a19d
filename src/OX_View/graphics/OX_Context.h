#pragma once
// OX_Context: the drawing interface of every control, graphic and filter.
// The base is a software renderer: an optional surface of premultiplied
// R,G,B,A pixels (OX_PackedColour, rows contiguous), a clip rectangle with a
// small save stack, a scale and an origin, the current and a temporary
// colour, font settings and scratch buffers; fills go through the coverage
// rasteriser and strokes through the line outliner.
//
// Drawing coordinates are GUI units, x right and y down; a point maps to
// surface pixels as (point + origin) * scale. The clip is kept in GUI units.
//
// Operations marked (P) are the ones a platform context replaces with native
// drawing; the rest keep the base behaviour everywhere. The virtual
// operations are declared in their fixed table order.
//
// Threads: a context (with its rasteriser) is used by one thread at a time;
// it takes no locks. A worker may draw into a context of its own.
#include <cstdint>
#include <string>
#include <vector>

#include "OX_View/graphics/OX_Colour.h"
#include "OrvexFrame/files/OX_Geometry.h"

class OX_Font;
class OX_LineOutliner;
class PathShader;
struct OX_CoverageRasteriser;
struct BezierSegment;
class OX_Context;

// What a context keeps in its overlay and observer registries; the context
// only stores the pointers and tells the object once when it is added.
class OX_ContextClient {
public:
    virtual void addedAsOverlay(OX_Context* context);
    virtual void addedAsObserver(OX_Context* context);

protected:
    ~OX_ContextClient() = default;
};

// One line of text for a context that draws into its own pixels; the
// platform's text engine renders it, because the base has no fonts.
struct OX_SurfaceText {
    OX_PackedColour* pixels;  // premultiplied R,G,B,A
    int32_t width, height, rowLength;
    OX_Rect clip;  // surface pixels
    OX_Rect box;   // surface pixels
    const OX_Colour* colour;  // null: opaque black
    int32_t blendMode;
    OX_Font* font;  // null: the fallback face
    float pixelSize;
    bool antialias;
    const char* text;
    int32_t horizontal, vertical;
};

// The platform's text drawing, shared by every context with a pixel buffer
// once installed, so offscreen surfaces show the labels a window shows.
struct OX_TextEngine {
    // The advance width in surface pixels.
    float (*measure)(OX_Font* font, float pixelSize, bool antialias, const char* text);
    void (*draw)(const OX_SurfaceText& line);
};

class OX_Context {
public:
    static constexpr int32_t kClipSlots = 8;
    static constexpr int32_t kMaxOverlays = 32;
    static constexpr int32_t kMaxObservers = 256;
    static constexpr int32_t kTextBufferSize = 256;
    static constexpr int32_t kPathBufferReserve = 4000;

    OX_Context();
    OX_Context(const OX_Context&) = delete;
    OX_Context& operator=(const OX_Context&) = delete;

    // ---- Virtual operations, in table order ------------------------------

    /* 1 (P) */ virtual ~OX_Context();
    // Whether the context draws into a native target right now.
    /* 2 (P) */ virtual bool isPlatformContext() = 0;
    /* 3 (P) */ virtual void beginDraw(void* target);
    /* 4 (P) */ virtual void endDraw(void* target);
    // Clip = (0, 0, w, h). The pixel buffer only grows: a smaller or equal
    // area keeps the buffer and its pixels (read with the new row length).
    /* 5 (P) */ virtual void setSurfaceSize(int32_t width, int32_t height);
    // The pixels of `units` at `scale`, truncated, within 0..16384 (NaN 0).
    static int32_t surfaceSide(float units, float scale);
    /* 6 (P) */ virtual void setOrigin(float x, float y);
    /* 7 */ virtual void reservedOperationA();
    /* 8 */ virtual void setScale(float scale);
    /* 9 */ virtual float getScale();
    // 0 leaves the mode as it was.
    /* 10 */ virtual void setBlendMode(int32_t mode);
    /* 11 */ virtual int32_t getBlendMode();
    // A view-manager colour is kept by pointer (a gradient paints as one and
    // later changes show); a detached colour is copied into the temporary
    // colour; null paints opaque black.
    /* 12 */ virtual void setColour(OX_Colour* colour);
    /* 13 */ virtual void setColourFromGradient(OX_Colour* gradient, float position, float alphaFactor);
    // 0xRRGGBBAA, straight.
    /* 14 */ virtual void setColourComponents(uint32_t rgba);
    /* 15 (P) */ virtual void setColourRGBA(float red, float green, float blue, float alpha);
    /* 16 */ virtual void setTintColour(OX_Colour* tint);
    /* 17 */ virtual OX_Colour* getTintedColour(OX_Colour* colour);
    /* 18 (P) */ virtual void strokePathWithColour(const vec2* points, int32_t count, bool closed, OX_Colour* colour,
                                                   float width);
    /* 19 (P) */ virtual void strokePath(const vec2* points, int32_t count, bool closed, float width);
    // Simplifies `path` in place before outlining it.
    /* 20 */ virtual void strokePathVector(std::vector<vec2>& path, bool closed, float width);
    /* 21 (P) */ virtual void fillPolygon(const vec2* points, int32_t count, PathShader* shader);
    /* 22 (P) */ virtual void fillPath(const std::vector<vec2>& path);
    /* 23 (P) */ virtual void drawLine(vec2 a, vec2 b, float width);
    /* 24 (P) */ virtual void strokeRect(const OX_Rect& rect, float width);
    /* 25 (P) */ virtual void fillRect(const OX_Rect& rect);
    /* 26 */ virtual void reservedOperationB();
    // Angles in degrees, 0 straight up, growing clockwise.
    /* 27 (P) */ virtual void fillArc(vec2 centre, float innerRadius, float outerRadius, float startAngle,
                                      float endAngle);
    /* 28 */ virtual void strokeCircle(vec2 centre, float radius, float width);
    /* 29 */ virtual void fillCircle(vec2 centre, float radius);
    // Both close the array's holes in place before drawing it.
    /* 30 (P) */ virtual void strokeOutline(std::vector<BezierSegment>& splines, bool closed, float width);
    /* 31 (P) */ virtual void fillOutline(std::vector<BezierSegment>& splines);
    /* 32 */ virtual vec2* getPathPoints();
    /* 33 */ virtual std::vector<vec2>& getPathVector();
    /* 34 */ virtual int32_t getPointsKept();
    /* 35 */ virtual int32_t getPointsDropped();
    /* 36 */ virtual float getSimplifyTolerance();
    /* 37 */ virtual void setSimplifyTolerance(float tolerance);
    // Pixels painted by the rasteriser since the last reset (0 without one).
    /* 38 */ virtual int32_t getRasterStat();
    /* 39 */ virtual void resetRasterStat();
    /* 40 (P) */ virtual void setFont(OX_Font* font);
    /* 41 (P) */ virtual void setFontSize(float size);
    // fontSize * scale, rounded down.
    /* 42 */ virtual float getFontPixelSize();
    // In surface pixels; 0 in the base without a text engine.
    /* 43 (P) */ virtual float getTextWidth(const char* text);
    // In drawing units.
    /* 44 */ virtual float getTextWidth(const std::string& text);
    // Shortened in the middle; valid until the next call.
    /* 45 */ virtual const char* fitTextToWidth(const char* text, float maxWidth);
    // Shortened from the left with "..." in front.
    /* 46 */ virtual std::string fitTextFromLeft(const char* text, float maxWidth);
    /* 47 */ virtual void setTextPosition(float x, float y);
    /* 48 */ virtual void setTextAntialias(bool antialias);
    // drawText only when the context has no pixel buffer.
    /* 49 */ virtual void drawTextUnlessSurface(const char* text, const OX_Rect& rect, int32_t horizontalAlignment,
                                                int32_t verticalAlignment);
    // Alignment: 0 left/top, 1 centred, 2 right/bottom. The base draws into
    // its pixels through the text engine, else nothing.
    /* 50 (P) */ virtual void drawText(const char* text, const OX_Rect& rect, int32_t horizontalAlignment,
                                       int32_t verticalAlignment);
    // Returns the height of all lines made.
    /* 51 */ virtual float drawTextWrapped(const char* text, const OX_Rect& rect, int32_t horizontalAlignment,
                                           float lineHeight);
    /* 52 */ virtual void setClipRectRaw(const OX_Rect& rect);
    // Intersects the clip with the rectangle.
    /* 53 (P) */ virtual void setClipRect(const OX_Rect& rect);
    /* 54 */ virtual OX_Rect& getClipRect();
    /* 55 (P) */ virtual void saveState();
    // Returns the save depth after the restore.
    /* 56 (P) */ virtual int32_t restoreState();
    /* 57 */ virtual void setIntSetting(int32_t value);
    /* 58 (P) */ virtual void drawContext(OX_Context* destination, const OX_Rect& rect, int32_t blendMode);
    /* 59 */ virtual void blit(OX_Context* destination, const OX_Rect& rect, int32_t blendMode);
    /* 60 */ virtual OX_PackedColour* getPixels();
    /* 61 */ virtual int32_t getWidth();
    /* 62 */ virtual int32_t getRowLength();
    /* 63 */ virtual int32_t getHeight();
    /* 64 */ virtual int32_t getPixelWidth();
    /* 65 */ virtual int32_t getPixelRowLength();
    /* 66 */ virtual int32_t getPixelHeight();
    /* 67 */ virtual void setSecondaryOrigin(float x, float y);
    /* 68 */ virtual void clearSurface();
    /* 69 */ virtual void fadeSurface(float amount);
    /* 70 */ virtual void applyMask(OX_Context* mask, bool invert, float amount);
    /* 71 */ virtual void takeAlphaFrom(OX_Context* source);
    /* 72 */ virtual void nullFilter();
    /* 73 */ virtual void colourMagnitudeToGrey();
    /* 74 */ virtual void redToAlpha();
    /* 75 */ virtual void smoothExponential(float amount, float direction);
    /* 76 */ virtual void smearRamped(float startLeft, float startRight, float startTop, float startBottom,
                                      float endLeft, float endRight, float endTop, float endBottom);
    /* 77 */ virtual void smear(float left, float right, float top, float bottom);
    /* 78 */ virtual void brightnessContrast(float brightness, float contrast);
    /* 79 */ virtual void applyGamma(float gamma);
    /* 80 */ virtual void gaussianBlur(float radius);
    /* 81 */ virtual void highPassRecursive(float amount);
    /* 82 */ virtual void addNoise(float amount, float seed);
    /* 83 */ virtual void addRandomNoise(float amount);
    /* 84 */ virtual void colourize(float hue, float saturation);
    /* 85 */ virtual void shiftHsv(float hueShift, float saturationDelta, float valueDelta);
    /* 86 */ virtual int32_t getOverlayCount();
    /* 87 */ virtual void addOverlay(OX_ContextClient* overlay);
    /* 88 */ virtual OX_ContextClient* getOverlay(int32_t index);
    /* 89 */ virtual void clearOverlays();
    /* 90 */ virtual int32_t getObserverCount();
    /* 91 */ virtual void addObserver(OX_ContextClient* observer);
    /* 92 */ virtual OX_ContextClient* getObserver(int32_t index);
    /* 93 */ virtual void clearObservers();
    // Prepares the rasteriser for one software fill (made on first use).
    /* 94 */ virtual void beginRasterFill(PathShader* shader);
    // A picture kept between paints: `paint` draws it (in this context's
    // coordinates, inside `box`, ignoring the clip); `key` stands for
    // everything its pixels depend on. `paint` is told the part of the box
    // whose pixels must come out right (it may leave out what lies wholly
    // outside it, as a dirty rectangle). A context that keeps pictures
    // draws it once into a kept copy and from then on copies that into the
    // clip, which gives the pixels of drawing it. False when this context
    // keeps none: the caller draws directly.
    using PicturePainter = void (*)(OX_Context* context, void* data, const OX_Rect& area);
    /* 95 */ virtual bool drawKeptPicture(uint64_t key, const OX_Rect& box, PicturePainter paint, void* data);

    // ---- Non-virtual -----------------------------------------------------

    // The process-wide text engine (null: text measures 0 and draws nothing
    // in contexts without their own text drawing). Set once at start-up,
    // before contexts draw.
    static void setTextEngine(const OX_TextEngine* engine);
    static const OX_TextEngine* getTextEngine();

    OX_Colour* getCurrentColour() const { return currentColour; }
    int32_t getBlendMode() const { return blendMode; }
    bool getTextAntialias() const { return textAntialias; }
    OX_Font* getFont() const { return font; }
    float getFontSize() const { return fontSize; }
    vec2 getOrigin() const { return vec2{originX, originY}; }
    int32_t getSaveDepth() const { return saveDepth; }
    OX_CoverageRasteriser* getRasteriser() const { return rasteriser; }
    // While a kept picture's painter runs: the rectangles of its area whose
    // pixels must come out right (the tiles drawn again), in this context's
    // coordinates; the rest of the area is copied or put back afterwards.
    // Empty when the whole area must come out right.
    const std::vector<OX_Rect>& getKeptPictureParts() const { return keptPictureParts; }

protected:
    // The bytes of the start of `word` (`bytes` long) that make the line
    // when the whole word is wider than `width`: through its last '/' that
    // fits, else as many whole characters as fit (at least one).
    size_t fittingWordPart(char* word, size_t bytes, float width);
    // Maps the points to surface pixels (dropping points within 0.01 pixels
    // of their predecessor), simplifies them and counts kept and dropped
    // points. Shared by the software fills.
    void convertFillPoints(const vec2* points, int32_t count, std::vector<vec2>& work);
    // The software path fill, also reached without the table.
    void fillPathSoftware(const std::vector<vec2>& path);
    // The 4n points of a circle (n segments per quarter) in pathBuffer.
    void buildCirclePath(vec2 centre, float radius);
    // A plain current colour of alpha 0: the outline operations draw nothing.
    bool isInvisiblePlainColour() const;

    OX_Font* font = nullptr;
    float fontSize = 9.0f;
    float originX = 0, originY = 0;
    float secondaryOriginX = 0, secondaryOriginY = 0;
    std::vector<vec2> pathBuffer;
    char textBuffer[kTextBufferSize] = {};
    OX_Colour* currentColour = nullptr;
    OX_Colour* tintColour = nullptr;
    OX_Colour temporaryColour;
    OX_Colour tintedColour;
    OX_CoverageRasteriser* rasteriser = nullptr;
    int32_t pointsKept = 0;
    int32_t pointsDropped = 0;
    float simplifyTolerance = 0.125f;
    int32_t intSetting = 0;
    int32_t blendMode = 1;
    OX_PackedColour* pixels = nullptr;
    int32_t width = 0;
    int32_t rowLength = 0;
    int32_t height = 0;
    OX_ContextClient* overlays[kMaxOverlays] = {};
    int32_t overlayCount = 0;
    OX_ContextClient* observers[kMaxObservers] = {};
    int32_t observerCount = 0;
    int32_t clipDepth = 0;            // clip rectangles stored in the stack
    int32_t saveDepth = 0;            // saves outstanding, refused ones included
    OX_Rect* clipStack[kClipSlots] = {};
    OX_Rect clipRect;
    float scale = 1.0f;
    float textPositionX = 0, textPositionY = 0;
    bool textAntialias = true;
    // Work paths of the primitives, kept so frames stop allocating.
    std::vector<vec2> fillWork;
    std::vector<vec2> strokeWork;
    std::vector<vec2> lineWork;
    std::vector<vec2> arcWork;
    std::vector<vec2> outlineWork;
    std::vector<vec2> cullWork;
    std::vector<OX_PackedColour> blurWork;  // one line of the blur, sized per surface
    OX_LineOutliner* outliner = nullptr;  // owned, made by the first stroke
    std::vector<OX_Rect> keptPictureParts;
};

// The base context drawing into its own pixel buffer: the off-screen context
// of controls, filters and tests. Text goes through the text engine.
class OX_SoftwareContext : public OX_Context {
public:
    OX_SoftwareContext() = default;
    bool isPlatformContext() override { return false; }
};

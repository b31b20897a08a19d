// The drawing context's state: surface, clip stack, colours, fonts, text
// settings, registries and the preparation of software fills. The drawing
// primitives, the surface filters and the surface transfer live in their own
// files.
#include "OX_View/graphics/OX_Context.h"

#include <cmath>
#include <cstring>

#include "OX_View/graphics/OX_CoverageRasteriser.h"
#include "OX_View/graphics/OX_LineOutliner.h"
#include "OrvexFrame/std/OX_Memory.h"

void OX_ContextClient::addedAsOverlay(OX_Context*) {}
void OX_ContextClient::addedAsObserver(OX_Context*) {}

OX_Context::OX_Context() {
    // The reserve lets path points be gathered here without moving the storage until the count
    // passes kPathBufferReserve.
    pathBuffer.reserve(kPathBufferReserve);
    for (OX_Rect*& slot : clipStack) slot = new OX_Rect{};
    setScale(1.0f);
}

// Frees only what the context made itself: surface, clip slots, rasteriser and outliner. Fonts,
// colours set by pointer and registered clients are left alone.
OX_Context::~OX_Context() {
    if (pixels) OX_DEALLOCATE(pixels);
    pixels = nullptr;
    for (OX_Rect*& slot : clipStack) {
        delete slot;
        slot = nullptr;
    }
    delete rasteriser;
    rasteriser = nullptr;
    delete outliner;
    outliner = nullptr;
}

void OX_Context::beginDraw(void*) {}
void OX_Context::endDraw(void*) {}

int32_t OX_Context::surfaceSide(float units, float scale) {
    const float pixels = scale * units;
    return !(pixels > 0.0f) ? 0 : (pixels >= 16384.0f ? 16384 : static_cast<int32_t>(pixels));
}

// Also resets the clip to the full new size, so a narrower clip has to be set again afterwards.
// Negative sides count as 0.
void OX_Context::setSurfaceSize(int32_t w, int32_t h) {
    if (w < 0) w = 0;
    if (h < 0) h = 0;
    clipRect = OX_Rect{0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)};
    // The old area comes from the last size set, not the largest one ever used, and must be read
    // before the fields are overwritten. Going from 100x100 to 10x10 keeps the buffer; going on to
    // 20x20 compares 400 with 100 and allocates afresh. The 64-bit products keep large sides from
    // overflowing.
    const int64_t oldCount = static_cast<int64_t>(height) * rowLength;
    const int64_t newCount = static_cast<int64_t>(w) * h;
    width = rowLength = w;
    height = h;
    if (newCount > oldCount) {
        if (pixels) OX_DEALLOCATE(pixels);
        pixels = nullptr;
        if (newCount > 0) {
            pixels = static_cast<OX_PackedColour*>(OX_ALLOCATE(static_cast<uint64_t>(newCount) * 4));
            if (pixels) {
                std::memset(pixels, 0, static_cast<size_t>(newCount) * 4);
            } else {
                // After a failed allocation the sizes drop to zero, so they never describe pixels
                // that do not exist, and the next non-empty size tries again.
                width = rowLength = height = 0;
            }
        }
    }
}

void OX_Context::setOrigin(float x, float y) {
    originX = x;
    originY = y;
}

void OX_Context::reservedOperationA() {}

void OX_Context::setScale(float s) { scale = s; }

float OX_Context::getScale() { return scale; }

void OX_Context::setBlendMode(int32_t mode) {
    if (mode != 0) blendMode = mode;
}

int32_t OX_Context::getBlendMode() { return blendMode; }

// The colour's own channels go through setColourRGBA first, which an override may use to set
// native state. That call points currentColour at temporaryColour, so the final choice of pointer
// has to come after it.
void OX_Context::setColour(OX_Colour* c) {
    if (!c) {
        setColourRGBA(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const float r = c->red, g = c->green, b = c->blue, a = c->alpha;
    temporaryColour.setRGBA(r, g, b, a);
    setColourRGBA(r, g, b, a);
    if (c->isDetachedColour()) {
        if (c->isGradient()) {
            OX_STD::print("temporary colour is gradient, can't paint gradient...");
            OX_STD::printBacktrace();
        }
        currentColour = &temporaryColour;
    } else {
        // Only the pointer is held, so the colour must stay alive for as long as it is the current
        // one.
        currentColour = c;
    }
}

// A null gradient paints black with alphaFactor as its alpha. Otherwise the sample overwrites
// temporaryColour, the same object the other temporary colours use.
void OX_Context::setColourFromGradient(OX_Colour* g, float position, float alphaFactor) {
    if (!g) {
        setColourRGBA(0.0f, 0.0f, 0.0f, alphaFactor);
        return;
    }
    temporaryColour.sampleGradient(g, position, alphaFactor);
    setColourRGBA(temporaryColour.red, temporaryColour.green, temporaryColour.blue, temporaryColour.alpha);
    currentColour = &temporaryColour;
}

// For example, 0xFF800040 becomes red 1.0, green 128/255 (about 0.502), blue 0 and alpha 64/255
// (about 0.251).
void OX_Context::setColourComponents(uint32_t rgba) {
    setColourRGBA(static_cast<float>((rgba >> 24) & 0xFF) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
                  static_cast<float>((rgba >> 8) & 0xFF) / 255.0f, static_cast<float>(rgba & 0xFF) / 255.0f);
}

void OX_Context::setColourRGBA(float r, float g, float b, float a) {
    temporaryColour.setRGBA(r, g, b, a);
    currentColour = &temporaryColour;
}

void OX_Context::setTintColour(OX_Colour* tint) { tintColour = tint; }

// Works on a copy, so the colour passed in is not changed. The same object is returned on every
// call, so a result holds only until the next one; null returns it with its previous contents.
OX_Colour* OX_Context::getTintedColour(OX_Colour* c) {
    if (!c) return &tintedColour;
    tintedColour.setRGBA(c->red, c->green, c->blue, c->alpha);
    if (tintColour) tintedColour.tint(tintColour);
    return &tintedColour;
}

// The pointer goes stale as soon as the vector reallocates, so fetch it again after adding points.
vec2* OX_Context::getPathPoints() { return pathBuffer.data(); }
std::vector<vec2>& OX_Context::getPathVector() { return pathBuffer; }
int32_t OX_Context::getPointsKept() { return pointsKept; }
int32_t OX_Context::getPointsDropped() { return pointsDropped; }
float OX_Context::getSimplifyTolerance() { return simplifyTolerance; }
void OX_Context::setSimplifyTolerance(float tolerance) { simplifyTolerance = tolerance; }

int32_t OX_Context::getRasterStat() { return rasteriser ? rasteriser->paintedPixels : 0; }

void OX_Context::resetRasterStat() {
    if (rasteriser) rasteriser->paintedPixels = 0;
}

void OX_Context::setFont(OX_Font* f) { font = f; }

void OX_Context::setFontSize(float size) { fontSize = size; }

float OX_Context::getFontPixelSize() { return std::floor(fontSize * getScale()); }

namespace {
const OX_TextEngine* gTextEngine = nullptr;
}  // namespace

// Keeps the pointer without copying the table, so the engine must outlive every context that
// measures or draws text.
void OX_Context::setTextEngine(const OX_TextEngine* engine) { gTextEngine = engine; }
const OX_TextEngine* OX_Context::getTextEngine() { return gTextEngine; }

float OX_Context::getTextWidth(const char* text) {
    if (!gTextEngine || !text || !*text) return 0.0f;
    return gTextEngine->measure(font, getFontPixelSize(), textAntialias, text);
}

// The other overload measures in surface pixels; dividing by the scale gives drawing units, so 30
// pixels at scale 2 are 15 units.
float OX_Context::getTextWidth(const std::string& text) { return getTextWidth(text.c_str()) / scale; }

void OX_Context::setTextPosition(float x, float y) {
    textPositionX = x;
    textPositionY = y;
}

void OX_Context::setTextAntialias(bool antialias) { textAntialias = antialias; }

// The base drawText returns at once without pixels, so this has a visible effect only in a context
// that overrides drawText.
void OX_Context::drawTextUnlessSurface(const char* text, const OX_Rect& rect, int32_t h, int32_t v) {
    if (!pixels) drawText(text, rect, h, v);
}

void OX_Context::drawText(const char* text, const OX_Rect& rect, int32_t h, int32_t v) {
    if (!gTextEngine || !pixels || !text || !*text) return;
    // The same mapping as the software fills: (point + origin) * scale, the
    // clip in GUI units from the surface's corner.
    const float s = getScale();
    OX_SurfaceText line{};
    line.pixels = pixels;
    line.width = width;
    line.height = height;
    line.rowLength = rowLength;
    line.clip = OX_Rect{clipRect.x * s, clipRect.y * s, clipRect.w * s, clipRect.h * s};
    // The box includes the origin while the clip does not: with origin 10 and scale 2, a box at x
    // 5 lands on pixel 30, but a clip at x 5 lands on pixel 10.
    line.box = OX_Rect{(rect.x + originX) * s, (rect.y + originY) * s, rect.w * s, rect.h * s};
    line.colour = currentColour ? currentColour : &temporaryColour;
    line.blendMode = blendMode;
    line.font = font;
    line.pixelSize = getFontPixelSize();
    line.antialias = textAntialias;
    line.text = text;
    line.horizontal = h;
    line.vertical = v;
    gTextEngine->draw(line);
}

void OX_Context::setClipRectRaw(const OX_Rect& rect) { clipRect = rect; }

// Can only narrow the clip; widening it takes restoreState or setClipRectRaw. For example, a clip
// of (0, 0, 100, 100) and a rectangle of (80, 50, 50, 20) leave (80, 50, 20, 20). Rectangles that
// merely touch count as meeting and give a zero width or height.
void OX_Context::setClipRect(const OX_Rect& r) {
    OX_Rect& c = clipRect;
    // A comparison with a value that is not a number counts as apart.
    const bool apart = !(c.y + c.h >= r.y) || !(c.x + c.w >= r.x) || !(r.x + r.w >= c.x) || !(r.y + r.h >= c.y);
    if (apart) {
        c.w = 0.0f;
        c.h = 0.0f;
        return;
    }
    // All four edges are worked out before the assignment, because c refers to clipRect itself.
    const float x = c.x > r.x ? c.x : r.x;
    const float y = c.y > r.y ? c.y : r.y;
    const float right = std::fmin(c.x + c.w, r.x + r.w);
    const float bottom = std::fmin(c.y + c.h, r.y + r.h);
    c = OX_Rect{x, y, right - x, bottom - y};
}

OX_Rect& OX_Context::getClipRect() { return clipRect; }

void OX_Context::saveState() {
    // Slot 0 keeps the empty rectangle, so seven saves can be stored.
    if (clipDepth + 1 >= kClipSlots) {
        OX_STD::print("ERROR: OX_Context::saveState nested deeper than %d, clip not saved", kClipSlots - 1);
        // A refused save is still counted, so its matching restore is absorbed instead of popping
        // an outer clip. After eight saves clipDepth is 7 and saveDepth 8: the first restore only
        // lowers saveDepth, the second brings back slot 7.
        ++saveDepth;
        return;
    }
    ++clipDepth;
    *clipStack[clipDepth] = clipRect;
    ++saveDepth;
}

int32_t OX_Context::restoreState() {
    if (saveDepth > clipDepth) {
        // Pairs with a refused save: nothing was stored, the clip stays.
        --saveDepth;
        return saveDepth;
    }
    // A restore without a save reads slot 0, so the clip becomes empty, and both depths stay at 0
    // rather than going negative.
    clipRect = *clipStack[clipDepth];
    if (clipDepth > 0) --clipDepth;
    saveDepth = clipDepth;
    return saveDepth;
}

void OX_Context::setIntSetting(int32_t value) { intSetting = value; }

OX_PackedColour* OX_Context::getPixels() { return pixels; }
int32_t OX_Context::getWidth() { return width; }
int32_t OX_Context::getRowLength() { return rowLength; }
int32_t OX_Context::getHeight() { return height; }
int32_t OX_Context::getPixelWidth() { return width; }
int32_t OX_Context::getPixelRowLength() { return rowLength; }
int32_t OX_Context::getPixelHeight() { return height; }

void OX_Context::setSecondaryOrigin(float x, float y) {
    secondaryOriginX = x;
    secondaryOriginY = y;
}

// Clears the whole current area to transparent black, whatever the clip.
void OX_Context::clearSurface() {
    if (pixels) std::memset(pixels, 0, static_cast<size_t>(height) * static_cast<size_t>(rowLength) * 4);
}

int32_t OX_Context::getOverlayCount() { return overlayCount; }

namespace {

// Stores the client when the registry has room.
bool addToRegistry(OX_ContextClient** registry, int32_t& count, int32_t capacity, OX_ContextClient* client) {
    if (count >= capacity) return false;
    registry[count++] = client;
    return client != nullptr;
}

OX_ContextClient* registryEntry(OX_ContextClient* const* registry, int32_t count, int32_t index) {
    return index >= 0 && index < count ? registry[index] : nullptr;
}

}  // namespace

void OX_Context::addOverlay(OX_ContextClient* overlay) {
    if (addToRegistry(overlays, overlayCount, kMaxOverlays, overlay)) overlay->addedAsOverlay(this);
}

OX_ContextClient* OX_Context::getOverlay(int32_t index) { return registryEntry(overlays, overlayCount, index); }

// Only the count is reset. Old pointers stay in the array, but getOverlay gives null for them
// because it checks the index against the count.
void OX_Context::clearOverlays() { overlayCount = 0; }

int32_t OX_Context::getObserverCount() { return observerCount; }

void OX_Context::addObserver(OX_ContextClient* observer) {
    if (addToRegistry(observers, observerCount, kMaxObservers, observer)) observer->addedAsObserver(this);
}

OX_ContextClient* OX_Context::getObserver(int32_t index) { return registryEntry(observers, observerCount, index); }

void OX_Context::clearObservers() { observerCount = 0; }

bool OX_Context::drawKeptPicture(uint64_t, const OX_Rect&, PicturePainter, void*) { return false; }

void OX_Context::beginRasterFill(PathShader* shader) {
    if (!rasteriser) rasteriser = new OX_CoverageRasteriser();
    // Without a surface the rasteriser exists, but this call leaves its clip, target and colour
    // unset.
    if (!getPixels()) return;
    OX_Rect corners;
    corners.toCorners(clipRect);
    const float s = getScale();
    // After toCorners, w and h hold the right and bottom edges. Rounding the near edges down and
    // the far ones up keeps partly covered pixels: at scale 1, a clip from 1.3 to 4.2 spans pixels
    // 1 up to but excluding 5.
    const double left = std::trunc(static_cast<double>(corners.x * s));
    const double top = std::trunc(static_cast<double>(corners.y * s));
    const double right = std::ceil(static_cast<double>(corners.w * s));
    const double bottom = std::ceil(static_cast<double>(corners.h * s));
    OX_CoverageRasteriser& r = *rasteriser;
    // NaN or huge corners end at the surface's edges.
    r.clipX0 = left > 0.0 ? (left < width ? static_cast<int32_t>(left) : width) : 0;
    r.clipY0 = top > 0.0 ? (top < height ? static_cast<int32_t>(top) : height) : 0;
    r.clipX1 = right < width ? (right > 0.0 ? static_cast<int32_t>(right) : 0) : width;
    r.clipY1 = bottom < height ? (bottom > 0.0 ? static_cast<int32_t>(bottom) : 0) : height;
    // Set again for every fill, since setSurfaceSize may have replaced the buffer.
    r.pixels = reinterpret_cast<uint8_t*>(pixels);
    r.stride = rowLength * 4;
    // Nothing has chosen a colour yet, so temporaryColour, which starts opaque black, becomes the
    // current one and the fill gets a non-null pointer.
    if (!currentColour) setColour(&temporaryColour);
    if (shader)
        coverageFillBeginPath(r, currentColour, shader, 0.5f - originX, 0.5f - originY);
    else
        coverageFillBegin(r, currentColour);
}

/*
 * Turns a PNG file into a premultiplied Cairo surface and draws it, decoding only when something
 * first needs the image or its size. A load builds a key from path, adjustments and gamma factor,
 * takes the surface from the process-wide cache or pre-renders it, then publishes it in the
 * graphic. The cache and each graphic hold separate references, so either can let go without
 * harming the other. Dropping the cache entry before a reload is what forces a fresh decode.
 */
#include "platform/cairo/OX_CairoGraphic.h"

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/cairo/OX_CairoContext.h"
#include "platform/cairo/PngCodec.h"

namespace {

struct CacheEntry {
    cairo_surface_t* surface;  // the cache's reference
    bool alpha;
};

std::mutex gCacheLock;
// Made by the first load and deleted by the destructor that brings gLiveCount to zero; null simply
// means nothing is cached.
std::map<std::string, CacheEntry>* gCache = nullptr;  // guarded by gCacheLock
std::atomic<int32_t> gLiveCount{0};
std::atomic<int32_t> gDecodeCount{0};

// At process exit: how many graphics were never destroyed.
struct ExitReport {
    ~ExitReport() { OX_STD::print("imagesused after destruction of static memory: %d", gLiveCount.load()); }
} gExitReport;

// The caller must already hold gCacheLock, which is not recursive. Only the cache's own references
// are given up here.
void releaseCacheLocked() {
    if (!gCache) return;
    for (auto& [key, entry] : *gCache) cairo_surface_destroy(entry.surface);
    delete gCache;
    gCache = nullptr;
}

// The file's path with everything that changes its pre-render.
std::string keyFor(const std::string& path, OX_Graphic* graphic, float factor) {
    std::string key = path;
    char part[32];
    for (int32_t i = 0; i < OX_Graphic::kAdjustmentCount; ++i) {
        // %a writes the exact binary value, so adjustments differing in the last bit still get
        // different keys. A widened float needs at most six hex digits after the point, so the
        // text fits in 32 bytes.
        std::snprintf(part, sizeof part, "|%a", static_cast<double>(graphic->getEffectiveAdjustment(i)));
        key += part;
    }
    std::snprintf(part, sizeof part, "|g%a", static_cast<double>(factor));
    return key + part;
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

OX_CairoGraphic::OX_CairoGraphic(OX_ViewMan* owner, const std::string& filePath, int32_t setup)
    : OX_PngGraphic(owner, "not yet", setup), path(filePath) {
    ++gLiveCount;
    setFileName(fileNameOf(path).substr(0, kMaxFileNameBytes).c_str());
    const std::string file = fileName;
    std::string shown;
    // "knob.png" has 8 characters and shows as "knob"; a name of four or fewer shows as empty. A
    // 30-character name keeps 26, a 31-character one keeps 30.
    if (file.size() < 31)
        shown = file.size() > 4 ? file.substr(0, file.size() - 4) : std::string();
    else
        shown = file.substr(0, 30);
    OX_GuiObject::setName(shown.c_str());
    // Without an owner the index stays at 2, which means factor 1.0.
    if (owner) gammaIndex.store(owner->getGraphicsGamma());
}

OX_CairoGraphic::OX_CairoGraphic(cairo_surface_t* surface, const std::string& shownName)
    : OX_PngGraphic(nullptr, "not yet", 0) {
    ++gLiveCount;
    OX_GuiObject::setName(shownName.substr(0, 30).c_str());
    // The caller's reference is taken over in either case: kept when the surface is good,
    // destroyed at once when it is in an error state.
    if (surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
        width = static_cast<float>(cairo_image_surface_get_width(surface));
        height = static_cast<float>(cairo_image_surface_get_height(surface));
        image.store(surface, std::memory_order_release);
        imageAlpha.store(true);
    } else if (surface) {
        cairo_surface_destroy(surface);
    }
}

OX_CairoGraphic::~OX_CairoGraphic() {
    dropImage();
    // Cache entries outlive the graphic that loaded them, so a later graphic of the same file
    // needs no decode; the last graphic to go frees them all.
    if (--gLiveCount == 0) {
        std::lock_guard lock(gCacheLock);
        releaseCacheLocked();
    }
}

int32_t OX_CairoGraphic::getLiveCount() { return gLiveCount.load(); }
int32_t OX_CairoGraphic::getDecodeCount() { return gDecodeCount.load(); }
int32_t OX_CairoGraphic::getCacheSize() {
    std::lock_guard lock(gCacheLock);
    return gCache ? static_cast<int32_t>(gCache->size()) : 0;
}

float OX_CairoGraphic::gammaFactor(int32_t index) {
    static constexpr float kFactors[] = {1.3f, 1.15f, 1.0f, 0.9f, 0.8f};
    return index >= 0 && index < 5 ? kFactors[index] : 1.0f;
}

int32_t OX_CairoGraphic::sampledGamma() { return gammaIndex.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// The image

void OX_CairoGraphic::setImage(cairo_surface_t* surface, bool alpha) {
    // Stored before the exchange: a reader that sees the new surface through an acquire load then
    // also sees its alpha flag.
    imageAlpha.store(alpha, std::memory_order_relaxed);
    cairo_surface_t* before = image.exchange(surface, std::memory_order_acq_rel);
    if (before) cairo_surface_destroy(before);
}

void OX_CairoGraphic::dropImage() {
    // The exchange hands the old pointer to one caller only, so a reference cannot be destroyed
    // twice.
    if (cairo_surface_t* before = image.exchange(nullptr, std::memory_order_acq_rel)) cairo_surface_destroy(before);
}

void OX_CairoGraphic::removeCacheEntry() {
    std::lock_guard lock(gCacheLock);
    if (!gCache || cacheKey.empty()) return;
    // Looks up the key saved at load time, since adjustments or gamma may have changed since.
    // Another graphic with the same key may have removed the entry already.
    auto it = gCache->find(cacheKey);
    if (it == gCache->end()) return;
    cairo_surface_destroy(it->second.surface);
    gCache->erase(it);
}

cairo_surface_t* OX_CairoGraphic::PreRenderImage(const std::string& file, OX_PngGraphic* graphic, float factor) {
    platform::cairo::RGBAImage decoded;
    std::string error;
    if (!platform::cairo::readPngFile(file, decoded, &error)) return nullptr;
    ++gDecodeCount;
    const int32_t w = decoded.width, h = decoded.height;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        OX_STD::print("if (!context)");
        cairo_surface_destroy(surface);
        return nullptr;
    }
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    // Cairo expects premultiplied colour, and the adjustments below therefore work on
    // premultiplied values. With a null graphic neither adjustments nor factor are applied.
    platform::cairo::premultiplyPixels(decoded.pixels.data(), count);
    if (graphic) graphic->applyAdjustments(decoded.pixels.data(), static_cast<int32_t>(count), factor);
    // Framework order into Cairo's memory as it is: the context exchanges
    // red and blue of its colours instead (one swap at the boundary).
    cairo_surface_flush(surface);
    unsigned char* target = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Copied row by row because Cairo chooses the stride, while decoded rows are packed: at width
    // 10, decoded row 2 starts at byte 80.
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(target + static_cast<size_t>(y) * stride, decoded.pixels.data() + static_cast<size_t>(y) * w * 4,
                    static_cast<size_t>(w) * 4);
    // Cairo must be told that its pixels were written directly.
    cairo_surface_mark_dirty(surface);
    return surface;
}

bool OX_CairoGraphic::loadImagePNG_withURL(const std::string& file) {
    if (file.empty()) return true;
    const float factor = gammaFactor(sampledGamma());
    // Held through the decode as well, so two threads wanting the same picture decode it once and
    // the second finds the entry. Nothing called from here may take this lock again.
    std::lock_guard lock(gCacheLock);
    if (!gCache) gCache = new std::map<std::string, CacheEntry>;
    const std::string key = keyFor(file, this, factor);
    auto it = gCache->find(key);
    cairo_surface_t* surface = nullptr;
    bool alpha = false;
    if (it != gCache->end()) {
        surface = cairo_surface_reference(it->second.surface);
        alpha = it->second.alpha;
    } else {
        surface = PreRenderImage(file, this, factor);
        // Failures are not cached, so a later request tries the file again.
        if (!surface) {
            OX_STD::print("Error! loading %s failed!", fileNameOf(file).c_str());
            return true;
        }
        alpha = transparent;
        // The cache gets an added reference; the one from creation goes to setImage below.
        gCache->emplace(key, CacheEntry{cairo_surface_reference(surface), alpha});
    }
    cacheKey = key;
    // On a cache hit nothing was decoded, so the flag has to come from the entry.
    transparent = alpha;
    width = static_cast<float>(cairo_image_surface_get_width(surface));
    height = static_cast<float>(cairo_image_surface_get_height(surface));
    // Published last, because getWidth and getHeight read the size as soon as an image is present.
    setImage(surface, alpha);
    return false;
}

bool OX_CairoGraphic::loadIfNeeded() {
    // Returns true for failure, the reverse of ensureImage. After a failed load each call tries
    // again.
    if (!hasLoadFailed() && hasImage()) return false;
    const bool failed = loadImagePNG_withURL(path);
    loadFailed.store(failed, std::memory_order_release);
    return failed;
}

bool OX_CairoGraphic::ensureImage() {
    if (hasImage()) return true;
    if (path.empty()) return false;
    const bool failed = loadImagePNG_withURL(path);
    loadFailed.store(failed, std::memory_order_release);
    return !failed;
}

bool OX_CairoGraphic::reloadBitmap() {
    // Must come before ensureImage, which would otherwise find the old pixels under the unchanged
    // key.
    removeCacheEntry();
    dropImage();
    return ensureImage();
}

cairo_surface_t* OX_CairoGraphic::getCGImage() {
    ensureImage();
    return image.load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------
// OX_Graphic

void OX_CairoGraphic::acquire() {
    OX_PngGraphic::acquire();
    // Affects the next load only; an image already present keeps the gamma it was rendered with.
    if (viewMan) gammaIndex.store(viewMan->getGraphicsGamma());
    // The editor's own setup loads its images at once: no image loader runs
    // for it.
    if (viewMan && viewMan->isEditorSetup() && !hasImage() && !path.empty()) loadIfNeeded();
}

float OX_CairoGraphic::getWidth() {
    ensureImage();
    return width;
}

float OX_CairoGraphic::getHeight() {
    ensureImage();
    return height;
}

// Does not trigger a load: without an image it answers from the base's flag.
bool OX_CairoGraphic::hasTransparency() { return hasImage() ? imageAlpha.load() : transparent; }

bool OX_CairoGraphic::releaseCached(bool withSiblings) {
    removeCacheEntry();
    dropImage();
    return OX_PngGraphic::releaseCached(withSiblings);
}

bool OX_CairoGraphic::purgeCached(bool withSiblings) {
    if (!hasImage()) return OX_PngGraphic::purgeCached(withSiblings);
    removeCacheEntry();
    dropImage();
    // Sampled before loading, since the factor enters both the key and the pixels.
    if (viewMan) gammaIndex.store(viewMan->getGraphicsGamma());
    bool failed = false;
    if (!path.empty()) {
        failed = loadImagePNG_withURL(path);
        loadFailed.store(failed, std::memory_order_release);
    }
    announceChange();
    // The base call stands first so that a failed reload does not short-circuit it.
    return OX_PngGraphic::purgeCached(withSiblings) || failed;
}

void OX_CairoGraphic::draw(OX_Context* context, OX_Rect rect, int32_t, int32_t, float, float rotation, float alpha) {
    cairo_surface_t* surface = getCGImage();
    if (!surface || !context) return;
    if (auto* cg = dynamic_cast<OX_CairoContext*>(context)) {
        cg->drawImmutableCGImage(surface, rect, rotation, alpha);
        return;
    }
    // A software context: through an offscreen platform context over a copy.
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    OX_CairoContext source(w, h);
    if (!source.getPixels()) return;
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    auto* out = reinterpret_cast<unsigned char*>(source.getPixels());
    for (int y = 0; y < h; ++y)
        std::memcpy(out + static_cast<size_t>(y) * source.getRowLength() * 4, data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(w) * 4);
    source.drawContext(context, rect, 0);
}

void OX_CairoGraphic::drawScaled(OX_Context* context, OX_Rect rect, float position) {
    draw(context, rect, 0, 0, position, 0.0f, 1.0f);
}

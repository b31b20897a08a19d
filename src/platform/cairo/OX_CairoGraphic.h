#pragma once
// OX_CairoGraphic: the file-backed bitmap graphic of the platform context. It
// decodes a PNG file (libpng), pre-renders it once with the graphic's colour
// adjustments and the "Graphics Gamma" factor into premultiplied R,G,B,A
// pixels (handed to Cairo as they are, see OX_CairoContext.h) and draws them
// through the platform context.
//
// Pre-rendered images are shared by every editor of the process through one
// cache keyed by the file's path, the effective adjustments and the gamma
// factor, so a graphic with other adjustments or a changed gamma never gets
// another's pre-render. The cache lives while any OX_CairoGraphic does.
//
// Threads: loads run on the GUI thread and on an editor's image-loader
// thread; one process-wide lock guards every cache access (lookup,
// insertion, removal, release), and a graphic publishes its image with one
// release-store, so readers see either no image or a finished one. Releasing
// and purging happen on the GUI thread (the loader is stopped or loads only
// graphics that have none).
#include <atomic>
#include <cstdint>
#include <string>

#include "OX_View/graphics/OX_Graphic.h"

typedef struct _cairo_surface cairo_surface_t;

class OX_CairoGraphic : public OX_PngGraphic {
public:
    // The file names (without folder) longer than this are not made into
    // graphics by the editor's image scan.
    static constexpr size_t kMaxFileNameBytes = 63;

    // A graphic of the file at `path`; nothing is loaded yet. The name is the
    // file name without its last four characters when the file name is
    // shorter than 31 characters, else its first 30 characters.
    OX_CairoGraphic(OX_ViewMan* viewMan, const std::string& path, int32_t setupIndex);
    // A graphic over a finished image (premultiplied R,G,B,A in an ARGB32
    // Cairo surface); takes the caller's reference. It has no file and never
    // loads.
    OX_CairoGraphic(cairo_surface_t* image, const std::string& name);
    ~OX_CairoGraphic() override;

    // ---- OX_Graphic -------------------------------------------------------------
    // Counts the user and samples the gamma preference for later loads.
    void acquire() override;
    float getWidth() override;
    float getHeight() override;
    bool hasTransparency() override;
    // Drops the image and its cache entry, then the base operation.
    bool releaseCached(bool withSiblings) override;
    // Drops the image and its cache entry and loads again at once (with the
    // current adjustments and gamma), tells the users (message 55); true
    // when the reload failed or the base reports so.
    bool purgeCached(bool withSiblings) override;
    // Loads first when there is no image; an image that cannot be loaded
    // draws nothing. The frame position is not used.
    void draw(OX_Context* context, OX_Rect rect, int32_t a, int32_t b, float position, float rotation,
              float alpha) override;
    void drawScaled(OX_Context* context, OX_Rect rect, float position) override;

    // ---- OX_PngGraphic ------------------------------------------------------------
    bool hasBitmap() override { return hasImage(); }
    bool reloadBitmap() override;
    bool ensureLoaded() override { return ensureImage(); }

    // ---- its own ------------------------------------------------------------------
    bool hasImage() const { return image.load(std::memory_order_acquire) != nullptr; }
    // Loads when the last load did not fail or there is no image; true when
    // the load failed.
    bool loadIfNeeded();
    // True when there is an image afterwards (loaded now when there was none
    // and there is a file).
    bool ensureImage();
    // The image, loading first; null when there is none. Not a new reference.
    cairo_surface_t* getCGImage();
    // Loads from `path` through the cache; true when it failed.
    bool loadImagePNG_withURL(const std::string& path);
    const std::string& getPath() const { return path; }

    // The gamma factor of a "Graphics Gamma" index: 0 brighter 1.3, 1 bright
    // 1.15, 2 neutral 1.0, 3 dark 0.9, 4 darker 0.8, others 1.0.
    static float gammaFactor(int32_t index);
    // Decodes and pre-renders: premultiplied R,G,B,A pixels with the
    // adjustments of `graphic` and the factor; sets the graphic's alpha
    // flag. Null when the file cannot be decoded.
    static cairo_surface_t* PreRenderImage(const std::string& path, OX_PngGraphic* graphic, float factor);

    // The process-wide numbers (tests and the exit log).
    static int32_t getLiveCount();
    static int32_t getCacheSize();
    static int32_t getDecodeCount();

private:
    // Publishes `surface` (a new reference) as the image.
    void setImage(cairo_surface_t* surface, bool alpha);
    // Takes the image away and destroys the graphic's reference.
    void dropImage();
    void removeCacheEntry();
    // The gamma index sampled on the GUI thread.
    int32_t sampledGamma();

    std::string path;
    std::atomic<cairo_surface_t*> image{nullptr};
    std::atomic<bool> imageAlpha{false};
    std::atomic<int32_t> gammaIndex{2};
    // The cache key the image was taken under.
    std::string cacheKey;
};

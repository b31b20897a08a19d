/*
 * Gives the tests two graphics: one appends a DrawCall per draw to a log held by the test, the
 * other decodes a PNG and blits it through a temporary software context. The PNG graphic starts
 * empty, so ensureLoaded() must succeed before draw() paints anything or the size getters report
 * the decoded size. Readers load the atomic pointer with acquire, so they see either null or a
 * fully adjusted bitmap.
 */
#pragma once
// Graphics for the tests: one that records how it is drawn, and a bitmap
// graphic over the PNG codec that publishes its pixels the way a platform
// bitmap graphic must (decode and adjust first, then one release-store).
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "platform/cairo/PngCodec.h"

namespace velorin::test {

struct DrawCall {
    std::string graphic;
    float position, rotation, alpha;
};

class RecordingGraphic : public OX_Graphic {
public:
    // The log is borrowed and must outlive the graphic; with null, draw() records nothing.
    RecordingGraphic(OX_ViewMan* vm, const char* graphicName, std::vector<DrawCall>* log, int32_t setup = 0)
        : OX_Graphic(vm, setup), calls(log) {
        setName(graphicName);
    }
    void draw(OX_Context*, OX_Rect, int32_t, int32_t, float position, float rotation, float alpha) override {
        if (calls) calls->push_back(DrawCall{getName(), position, rotation, alpha});
    }
    std::vector<DrawCall>* calls;
};

class CodecPngGraphic : public OX_PngGraphic {
public:
    struct Bitmap {
        int32_t width, height;
        std::vector<uint8_t> pixels;  // premultiplied R,G,B,A
    };

    CodecPngGraphic(OX_ViewMan* vm, const std::string& path, int32_t setup = 0, float displayGamma = 1.0f)
        : OX_PngGraphic(vm, "placeholder", setup), filePath(path), gamma(displayGamma) {
        // Keeps the part after the last slash: in "gfx/a.png" the slash is at 3, so substr(4)
        // gives "a.png". Without a slash the whole path is the name.
        const size_t slash = path.rfind('/');
        setFileName(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    }
    ~CodecPngGraphic() override { delete bitmap.load(std::memory_order_acquire); }

    bool hasBitmap() override { return bitmap.load(std::memory_order_acquire) != nullptr; }
    bool reloadBitmap() override {
        // The old bitmap is freed before the file is read again, so pointers from getBitmap() end
        // here, and a failed read leaves the graphic without a bitmap.
        delete bitmap.exchange(nullptr, std::memory_order_acq_rel);
        return ensureLoaded();
    }
    bool ensureLoaded() override {
        if (hasBitmap()) return true;
        platform::cairo::RGBAImage image;
        if (!platform::cairo::readPngFile(filePath, image)) return false;
        auto* b = new Bitmap{image.width, image.height, std::move(image.pixels)};
        platform::cairo::premultiplyPixels(b->pixels.data(), static_cast<size_t>(b->width) * b->height);
        applyAdjustments(b->pixels.data(), b->width * b->height, gamma);
        bitmap.store(b, std::memory_order_release);
        return true;
    }
    void draw(OX_Context* context, OX_Rect rect, int32_t, int32_t, float, float, float) override {
        const Bitmap* b = bitmap.load(std::memory_order_acquire);
        if (!b || !context) return;
        OX_SoftwareContext source;
        source.setSurfaceSize(b->width, b->height);
        // One flat copy, which needs the source's rows to be exactly b->width four-byte pixels
        // with no padding.
        std::copy(b->pixels.begin(), b->pixels.end(), reinterpret_cast<uint8_t*>(source.getPixels()));
        source.drawContext(context, rect, 0);
    }
    float getWidth() override {
        const Bitmap* b = bitmap.load(std::memory_order_acquire);
        return b ? static_cast<float>(b->width) : OX_PngGraphic::getWidth();
    }
    float getHeight() override {
        const Bitmap* b = bitmap.load(std::memory_order_acquire);
        return b ? static_cast<float>(b->height) : OX_PngGraphic::getHeight();
    }
    const Bitmap* getBitmap() const { return bitmap.load(std::memory_order_acquire); }

private:
    std::string filePath;
    float gamma;
    std::atomic<Bitmap*> bitmap{nullptr};
};

}  // namespace velorin::test

#pragma once
// The drawing tests' stand-in for a window: a surface of framework pixels
// with a window context bound to it, as the editor view binds one per paint.
#include <cairo.h>

#include <vector>

#include "GoldenImage.h"
#include "platform/cairo/OX_CairoContext.h"

namespace velorin::test {

// A surface of framework pixels with a window context bound to it.
struct WindowSurface {
    int w, h;
    std::vector<OX_PackedColour> pixels;
    cairo_surface_t* surface;
    cairo_t* cr;
    OX_CairoContext context{nullptr, nullptr, nullptr};
    WindowSurface(int width, int height, float backing = 1.0f)
        : w(width), h(height), pixels(static_cast<size_t>(width * height * backing * backing), OX_PackedColour{}) {
        const int pw = static_cast<int>(width * backing), ph = static_cast<int>(height * backing);
        surface = OX_CairoContext::wrapPixels(pixels.data(), pw, ph, pw);
        cr = cairo_create(surface);
        context.setCGContextRef(cr, static_cast<float>(ph), backing);
        context.setSurfaceSize(0, 0);  // the window context keeps no buffer
        context.setClipRectRaw(OX_Rect{0, 0, 1e6f, 1e6f});
    }
    ~WindowSurface() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    SurfaceView view() {
        cairo_surface_flush(surface);
        return {reinterpret_cast<const uint8_t*>(pixels.data()), w, h, w};
    }
    // Columns holding any pixel that is not fully transparent.
    int inkedColumns() {
        cairo_surface_flush(surface);
        int count = 0;
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                if (pixels[static_cast<size_t>(y * w + x)].a != 0) {
                    ++count;
                    break;
                }
        return count;
    }
    OX_PackedColour at(int x, int y) {
        cairo_surface_flush(surface);
        return pixels[static_cast<size_t>(y * cairo_image_surface_get_width(surface) + x)];
    }
};

}  // namespace velorin::test

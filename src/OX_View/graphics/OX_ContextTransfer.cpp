// Drawing one context's software surface into another: a direct copy when
// the sizes agree, nearest sampling within 0.2 pixels, bilinear sampling when
// the surface is really stretched; every pixel goes through blendPixel.
#include <algorithm>
#include <cmath>

#include <atomic>

#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_PixelBlend.h"
#include "OX_View/graphics/OX_PlatformTransfer.h"

namespace {

// A float as an int within [low, high] (NaN as low).
int32_t toPixel(double v, int32_t low, int32_t high) {
    if (!(v > low)) return low;
    if (v >= high) return high;
    return static_cast<int32_t>(v);
}

constexpr uint8_t kTransparent[4] = {0, 0, 0, 0};

std::atomic<OX_PlatformTransfer::Drawer> gPlatformDrawer{nullptr};

}  // namespace

void OX_PlatformTransfer::setDrawer(Drawer drawer) { gPlatformDrawer.store(drawer); }
OX_PlatformTransfer::Drawer OX_PlatformTransfer::drawer() { return gPlatformDrawer.load(); }

void OX_Context::drawContext(OX_Context* destination, const OX_Rect& rect, int32_t mode) {
    if (!destination) return;
    // A destination without pixels cannot be blended into here, so the platform drawer takes over;
    // with none set, nothing is drawn. It receives mode as the caller gave it, so 0 has not yet
    // been replaced by the destination's blend mode.
    if (getPixels() && !destination->getPixels()) {
        if (const OX_PlatformTransfer::Drawer draw = OX_PlatformTransfer::drawer()) draw(destination, this, rect, mode);
        return;
    }
    if (mode == 0) mode = destination->getBlendMode();
    if (getPixels() && destination->getPixels()) blit(destination, rect, mode);
}

// Works in destination pixels: the rectangle is shifted by the destination's origin but not
// scaled, while the clip rectangle is multiplied by its scale. Mode 0 is resolved here too, so
// blit also accepts it when called directly.
void OX_Context::blit(OX_Context* d, const OX_Rect& r, int32_t mode) {
    if (!d) return;
    if (mode == 0) mode = d->getBlendMode();
    const OX_Rect target{r.x + d->originX, r.y + d->originY, r.w, r.h};
    OX_Rect clip;
    clip.toCorners(d->getClipRect());
    const float s = d->getScale();
    // After toCorners, w and h hold the right and bottom edges, not sizes.
    const double clipLeft = clip.x * s, clipTop = clip.y * s, clipRight = clip.w * s, clipBottom = clip.h * s;
    double left = target.x, top = target.y, right = target.x + target.w, bottom = target.y + target.h;
    if (clipLeft > left) left = clipLeft;
    if (clipTop > top) top = clipTop;
    if (clipRight < right) right = clipRight;
    if (clipBottom < bottom) bottom = clipBottom;
    constexpr int32_t kFar = 1 << 28;
    // The clipped area grows outwards to whole pixels: left 10.3 and right 14.2 give ax 10 and aw
    // 5. Limiting the edges to kFar keeps the later int32_t sums and differences from overflowing.
    const int32_t ax = toPixel(std::floor(left), -kFar, kFar), ay = toPixel(std::floor(top), -kFar, kFar);
    const int32_t aw = toPixel(std::ceil(right), -kFar, kFar) - ax, ah = toPixel(std::ceil(bottom), -kFar, kFar) - ay;
    if (aw <= 0 || ah <= 0 || !getPixels() || !d->getPixels()) return;

    // The destination pixel that receives source pixel 0. Truncation drops the fraction, so a
    // target at 10.7 is sampled from column 10.
    const int32_t ix = toPixel(std::trunc(static_cast<double>(target.x)), -kFar, kFar);
    const int32_t iy = toPixel(std::trunc(static_cast<double>(target.y)), -kFar, kFar);
    const float sx = static_cast<float>(width) / r.w, sy = static_cast<float>(height) / r.h;
    uint8_t* dst = reinterpret_cast<uint8_t*>(d->getPixels());
    const uint8_t* src = reinterpret_cast<const uint8_t*>(pixels);
    const int32_t dw = d->getWidth(), dh = d->getHeight(), dRow = d->getRowLength();
    const auto srcPixel = [&](int32_t x, int32_t y) -> const uint8_t* {
        // Bilinear sampling asks for neighbours outside the source; reading them as transparent
        // fades the outer edge.
        if (x < 0 || y < 0 || x >= width || y >= height) return kTransparent;
        return src + (static_cast<ptrdiff_t>(y) * rowLength + x) * 4;
    };
    const auto dstPixel = [&](int32_t x, int32_t y) -> uint8_t* {
        return dst + (static_cast<ptrdiff_t>(y) * dRow + x) * 4;
    };

    const bool sameSize = std::fabs(r.w - static_cast<float>(getPixelWidth())) <= 0.2f &&
                          std::fabs(r.h - static_cast<float>(getPixelHeight())) <= 0.2f;
    // The scale test adds to the size test: if width and getPixelWidth() are both 10 and the
    // rectangle is 10.2 wide, sx is about 0.98, so nearest sampling is used.
    if (sameSize && mode == 1 && std::fabs(sx - 1.0f) < 0.01f && std::fabs(sy - 1.0f) < 0.01f) {
        // Direct copy, bounded by both surfaces on every side.
        const int32_t u0 = std::max({ax - ix, 0, -ix});
        // Here u is a source column and u + ix its destination column. With ix -3, ax 0, aw 5,
        // width 10 and dw 5, u runs from 3 up to 8 and fills columns 0 to 4.
        const int32_t u1 = std::min({aw + ax - ix, width, dw - ix});
        const int32_t v0 = std::max({ay - iy, 0, -iy});
        const int32_t v1 = std::min({ah + ay - iy, height, dh - iy});
        for (int32_t v = v0; v < v1; ++v)
            for (int32_t u = u0; u < u1; ++u) blendPixel(dstPixel(u + ix, v + iy), srcPixel(u, v), 1);
        return;
    }
    const int32_t x0 = std::max(ax, 0), x1 = std::min(ax + aw, dw);
    const int32_t y0 = std::max(ay, 0), y1 = std::min(ay + ah, dh);
    if (sameSize) {
        // Nearest sampling from the pixel centres.
        float fy = static_cast<float>(ay - iy) * sy + 0.5f;
        // Rows outside the surface are skipped inside the loop, so fy still advances for them and
        // the sampling stays in step.
        for (int32_t y = ay; y < ay + ah; ++y, fy += sy) {
            if (y < y0 || y >= y1) continue;
            float fx = static_cast<float>(ax - ix) * sx + 0.5f;
            for (int32_t x = ax; x < ax + aw; ++x, fx += sx) {
                if (x < x0 || x >= x1) continue;
                const uint8_t* p = srcPixel(toPixel(std::trunc(fx), -1, width), toPixel(std::trunc(fy), -1, height));
                blendPixel(dstPixel(x, y), p, mode);
            }
        }
        return;
    }
    // Bilinear sampling; the weights sum to 256 in each direction, so an even
    // area of the source keeps its bytes.
    float fy = static_cast<float>(ay - iy) * sy;
    for (int32_t y = ay; y < ay + ah; ++y, fy += sy) {
        if (y < y0 || y >= y1) continue;
        // At the limits -2 and height + 1, both sy0 and sy0 + 1 lie outside the source and read as
        // transparent.
        const int32_t sy0 = toPixel(std::trunc(fy), -2, height + 1);
        const uint32_t wy = static_cast<uint32_t>(toPixel((fy - std::trunc(fy)) * 256.0f, 0, 255));
        float fx = static_cast<float>(ax - ix) * sx;
        for (int32_t x = ax; x < ax + aw; ++x, fx += sx) {
            if (x < x0 || x >= x1) continue;
            const int32_t sx0 = toPixel(std::trunc(fx), -2, width + 1);
            const uint32_t wx = static_cast<uint32_t>(toPixel((fx - std::trunc(fx)) * 256.0f, 0, 255));
            const uint8_t* p00 = srcPixel(sx0, sy0);
            const uint8_t* p10 = srcPixel(sx0 + 1, sy0);
            const uint8_t* p01 = srcPixel(sx0, sy0 + 1);
            const uint8_t* p11 = srcPixel(sx0 + 1, sy0 + 1);
            // The weights sum to 65536, and adding 32768 before the shift rounds to nearest. With
            // wx 64 and wy 0, neighbours of 100 and 200 weigh 49152 and 16384, which gives 125.
            const uint32_t w00 = (256 - wx) * (256 - wy), w10 = wx * (256 - wy), w01 = (256 - wx) * wy, w11 = wx * wy;
            uint8_t sample[4];
            for (int c = 0; c < 4; ++c)
                sample[c] = static_cast<uint8_t>((p00[c] * w00 + p10[c] * w10 + p01[c] * w01 + p11[c] * w11 + 32768) >> 16);
            blendPixel(dstPixel(x, y), sample, mode);
        }
    }
}

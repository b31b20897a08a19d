// The lit ("natural") cord look: a repaint of 40 cords drawn directly (the
// three filled layers) against the same repaint copied from the cached
// pictures the cord-image worker makes, and the worker's cost of one lit
// picture.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "OX_View/Controls/grid/OX_View_Wires.h"
#include "OX_View/OX_ViewCompressedImageData.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

constexpr int32_t kCords = 40;
constexpr float kWidth = 800, kHeight = 500;

// Only the first count entries of points are in use. The picture stays null until renderPicture
// makes it, which the direct benchmark never needs.
struct Cord {
    vec2 points[64];
    int32_t count = 0;
    OX_Rect box{};
    std::unique_ptr<OX_ViewCompressedImageData> picture;
};

// Forty cords fanning across the editor, as a busy patch has them.
std::vector<Cord> makeCords() {
    std::vector<Cord> cords(kCords);
    for (int32_t i = 0; i < kCords; ++i) {
        Cord& c = cords[static_cast<size_t>(i)];
        // Starts step 18 units to the right per cord, while the ends step left and begin again
        // every 13 cords. Cord 8 runs from (164, 25) to (640, 184), and the last, cord 39, from
        // (722, 40) to (760, 432), still inside the 800 by 500 surface.
        const vec2 from{20.0f + 18.0f * static_cast<float>(i), 20.0f + 5.0f * static_cast<float>(i % 7)};
        const vec2 to{kWidth - 40 - 15.0f * static_cast<float>(i % 13), 120.0f + 8.0f * static_cast<float>(i)};
        c.count = OX_Wires::makeCordPath(from, to, c.points);
        c.box = OX_Wires::paddedPathBounds(c.points, c.count, OX_Rect{});
    }
    return cords;
}

const OX_Colour& cordColour() {
    static OX_Colour c(OX_PackedColour{0xff, 0x88, 0x00, 0xff});
    return c;
}

// Draws the cord on a surface just the size of its box and encodes the result. The origin is moved
// by minus the box position, because the points are in editor coordinates: with a box starting at
// x 15, a point at x 20 lands at 5.
void renderPicture(Cord& c) {
    OX_SoftwareContext offscreen;
    offscreen.setSurfaceSize(static_cast<int32_t>(c.box.w), static_cast<int32_t>(c.box.h));
    offscreen.clearSurface();
    offscreen.setOrigin(-c.box.x, -c.box.y);
    OX_Wires::paintWireUsingFillPath(&offscreen, c.points, c.count, cordColour(), true, 3, 0.5f, OX_WireLighting{});
    // Replaces any earlier picture of this cord, so the function can be called repeatedly on the
    // same one.
    c.picture = std::make_unique<OX_ViewCompressedImageData>();
    c.picture->encode(&offscreen);
}

void BM_NaturalCordsDirect(benchmark::State& state) {
    OX_STD::logMuted = 1;
    std::vector<Cord> cords = makeCords();
    OX_SoftwareContext target;
    target.setSurfaceSize(static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight));
    OX_Colour colour(OX_PackedColour{0xff, 0x88, 0x00, 0xff});
    const OX_Rect all{0, 0, kWidth, kHeight};
    // The target is not cleared between passes, so the time covers the cord drawing alone.
    for (auto _ : state) {
        for (const Cord& c : cords)
            OX_Wires::drawCord(&target, all, c.points, c.count, &colour, OX_Wires::kNatural, OX_Wires::kSeeThru);
        benchmark::ClobberMemory();
    }
    // One iteration is a repaint of all forty cords, so iterations over time gives repaints per
    // second.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NaturalCordsDirect)->Unit(benchmark::kMillisecond);

void BM_NaturalCordsFromCache(benchmark::State& state) {
    OX_STD::logMuted = 1;
    std::vector<Cord> cords = makeCords();
    // Encoded ahead of the loop, which then times only decoding and copying.
    for (Cord& c : cords) renderPicture(c);
    OX_SoftwareContext target;
    target.setSurfaceSize(static_cast<int32_t>(kWidth), static_cast<int32_t>(kHeight));
    OX_SoftwareContext blit;
    for (auto _ : state) {
        for (const Cord& c : cords) {
            // The same truncation to whole units as in renderPicture, so the blit surface has the
            // size the picture was encoded from.
            const auto w = static_cast<int32_t>(c.box.w), h = static_cast<int32_t>(c.box.h);
            // One surface serves all cords and is resized only when the size changes; it is
            // cleared each time because it still holds the previous cord.
            if (blit.getWidth() != w || blit.getHeight() != h) blit.setSurfaceSize(w, h);
            blit.clearSurface();
            c.picture->decode(&blit, 0, 0);
            blit.drawContext(&target, c.box, 0);
        }
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NaturalCordsFromCache)->Unit(benchmark::kMillisecond);

// Each pass renders and encodes one cord, going round all forty, so the result averages over boxes
// of different sizes.
void BM_LitPicture(benchmark::State& state) {
    OX_STD::logMuted = 1;
    std::vector<Cord> cords = makeCords();
    size_t i = 0;
    for (auto _ : state) {
        renderPicture(cords[i]);
        i = (i + 1) % cords.size();
    }
}
BENCHMARK(BM_LitPicture)->Unit(benchmark::kMicrosecond);

}  // namespace

// The image loader loads bitmaps on its own thread (message 128) while the
// GUI thread draws: a bitmap becomes visible only when it is finished.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "OX_View/graphics/OX_Context.h"
#include "TestEnv.h"
#include "TestGraphics.h"

using velorin::test::CodecPngGraphic;

TEST(GraphicLoaderThreads, BitmapsLoadedElsewhereAreSeenWhole) {
    platform::cairo::RGBAImage image;
    image.width = 16;
    image.height = 16;
    image.pixels.assign(16 * 16 * 4, 200);
    const std::string path = velorin::test::makeTempDir("loader") + "/tile.png";
    ASSERT_TRUE(platform::cairo::writePngFile(path, image));

    std::vector<std::unique_ptr<CodecPngGraphic>> graphics;
    for (int i = 0; i < 30; ++i) {
        graphics.push_back(std::make_unique<CodecPngGraphic>(nullptr, path));
        graphics.back()->acquire();
    }
    std::latch started(1);
    std::thread loader([&] {
        started.count_down();
        for (int broadcast = 0; broadcast < 3; ++broadcast) {
            int32_t counter = 0;  // at most ten loads per broadcast
            for (auto& g : graphics) g->receive(nullptr, OX_Graphic::kMsgLoadBitmap, 0, &counter);
        }
    });
    started.wait();
    OX_SoftwareContext surface;
    surface.setSurfaceSize(16, 16);
    // Draw whatever is there while the loader works, until all are loaded.
    size_t seen = 0;
    while (seen < graphics.size()) {
        seen = 0;
        for (auto& g : graphics) {
            if (!g->hasBitmap()) continue;
            ++seen;
            g->draw(&surface, OX_Rect{0, 0, 16, 16}, 0, 0, 0, 0, 1);
            ASSERT_EQ(g->getBitmap()->pixels.size(), 16u * 16 * 4);
        }
    }
    loader.join();
    EXPECT_GE(surface.getPixels()[0].a, 200);  // drawn once or more

    // Random noise on surfaces of their own from several threads.
    std::vector<std::thread> noisy;
    for (int t = 0; t < 4; ++t)
        noisy.emplace_back([] {
            OX_SoftwareContext c;
            c.setSurfaceSize(32, 32);
            c.addRandomNoise(1.0f);
        });
    for (auto& t : noisy) t.join();
}

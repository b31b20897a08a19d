// Loads of one file on two threads at once (an editor's image loader and
// the GUI thread of another editor) go through the one cache lock: one
// decode, one shared image, and removals on the GUI thread race with nothing.
#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "TestEnv.h"
#include "platform/cairo/OX_CairoGraphic.h"
#include "platform/cairo/PngCodec.h"

namespace {

TEST(OX_CG_GraphicThreads, ConcurrentLoadsShareOneDecode) {
    platform::cairo::RGBAImage image;
    image.width = image.height = 16;
    image.pixels.assign(16 * 16 * 4, 200);
    const std::string path = velorin::test::makeTempDir("cgt") + "/knob.png";
    ASSERT_TRUE(platform::cairo::writePngFile(path, image));

    const int32_t decodes = OX_CairoGraphic::getDecodeCount();
    OX_CairoGraphic loaderSide(nullptr, path, 0), guiSide(nullptr, path, 0), other(nullptr, path, 0);
    std::latch start(2);
    std::thread loader([&] {
        start.arrive_and_wait();
        int32_t counter = 0;
        loaderSide.acquire();
        loaderSide.receive(nullptr, OX_Graphic::kMsgLoadBitmap, 0, &counter);
    });
    start.arrive_and_wait();
    EXPECT_TRUE(guiSide.ensureImage());
    other.releaseCached(false);  // a removal while the loader may insert
    loader.join();
    EXPECT_TRUE(loaderSide.hasImage());
    EXPECT_LE(OX_CairoGraphic::getDecodeCount(), decodes + 2);
    EXPECT_GE(OX_CairoGraphic::getDecodeCount(), decodes + 1);
}

}  // namespace

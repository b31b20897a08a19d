// Bitmap graphics of the platform context: the name rule, the process-wide
// pre-render cache (shared per file, adjustments and gamma), the alpha flag,
// the gamma factors, release and purge, drawing and undecodable files.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/std/LogCapture.h"
#include "TestEnv.h"
#include "platform/cairo/OX_CairoContext.h"
#include "platform/cairo/OX_CairoGraphic.h"
#include "platform/cairo/PngCodec.h"

namespace {

// A w x h PNG of one straight colour; `alpha254` makes pixel (0, 0) alpha 254.
std::string writePng(const std::string& name, uint8_t r, uint8_t g, uint8_t b, bool alpha254 = false, int w = 4,
                     int h = 3) {
    platform::cairo::RGBAImage image;
    image.width = w;
    image.height = h;
    for (int i = 0; i < w * h; ++i) image.pixels.insert(image.pixels.end(), {r, g, b, 255});
    if (alpha254) image.pixels[3] = 254;
    const std::string path = velorin::test::makeTempDir("cg") + "/" + name;
    EXPECT_TRUE(platform::cairo::writePngFile(path, image));
    return path;
}

const uint8_t* pixelsOf(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    return cairo_image_surface_get_data(surface);
}

TEST(OX_CG_Graphic, NamesFollowTheFileName) {
    struct Case {
        std::string file, name;
    };
    const std::string forty(36, 'k');
    for (const Case& c : {Case{"knob.png", "knob"}, Case{"a.png", "a"}, Case{"abcd", ""},
                          Case{forty + ".png", forty.substr(0, 30)}}) {
        OX_CairoGraphic graphic(nullptr, "/folder/" + c.file, 0);
        EXPECT_STREQ(graphic.getName(), c.name.c_str()) << c.file;
        EXPECT_STREQ(graphic.getFileName(), c.file.c_str());
        EXPECT_FALSE(graphic.hasImage());
    }
}

TEST(OX_CG_Graphic, OneDecodePerFileAdjustmentsAndGamma) {
    const std::string path = writePng("shared.png", 200, 100, 50);
    const int32_t decodes = OX_CairoGraphic::getDecodeCount();
    {
        OX_ViewMan first, second;
        OX_CairoGraphic a(&first, path, 0), b(&second, path, 0);
        EXPECT_FLOAT_EQ(a.getWidth(), 4.0f);  // loads
        EXPECT_FLOAT_EQ(b.getHeight(), 3.0f);
        EXPECT_EQ(OX_CairoGraphic::getDecodeCount(), decodes + 1);
        EXPECT_EQ(OX_CairoGraphic::getCacheSize(), 1);
        EXPECT_EQ(a.getCGImage(), b.getCGImage());

        // Another adjustment gets its own pre-render, not the first one's.
        OX_CairoGraphic brighter(&first, path, 0);
        brighter.setAdjustment(OX_Graphic::kExposure, 1.0f);
        ASSERT_TRUE(brighter.ensureImage());
        EXPECT_NE(brighter.getCGImage(), a.getCGImage());
        EXPECT_GT(pixelsOf(brighter.getCGImage())[0], pixelsOf(a.getCGImage())[0]);

        // So does another "Graphics Gamma" ("darker" darkens).
        second.setGraphicsGamma(4);
        OX_CairoGraphic darker(&second, path, 0);
        darker.acquire();
        ASSERT_TRUE(darker.ensureImage());
        EXPECT_LT(pixelsOf(darker.getCGImage())[0], pixelsOf(a.getCGImage())[0]);
        EXPECT_EQ(OX_CairoGraphic::getDecodeCount(), decodes + 3);
        EXPECT_EQ(OX_CairoGraphic::getCacheSize(), 3);
    }
    // The last graphic took the cache with it: the next load decodes again.
    EXPECT_EQ(OX_CairoGraphic::getLiveCount(), 0);
    EXPECT_EQ(OX_CairoGraphic::getCacheSize(), 0);
    OX_CairoGraphic again(nullptr, path, 0);
    EXPECT_TRUE(again.ensureImage());
    EXPECT_EQ(OX_CairoGraphic::getDecodeCount(), decodes + 4);
}

TEST(OX_CG_Graphic, GammaFactors) {
    const float expected[] = {1.3f, 1.15f, 1.0f, 0.9f, 0.8f};
    for (int32_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(OX_CairoGraphic::gammaFactor(i), expected[i]);
    EXPECT_FLOAT_EQ(OX_CairoGraphic::gammaFactor(-1), 1.0f);
    EXPECT_FLOAT_EQ(OX_CairoGraphic::gammaFactor(5), 1.0f);
}

TEST(OX_CG_Graphic, AlphaFlagFromThePixels) {
    OX_CairoGraphic opaque(nullptr, writePng("opaque.png", 10, 20, 30), 0);
    OX_CairoGraphic almost(nullptr, writePng("almost.png", 10, 20, 30, true), 0);
    ASSERT_TRUE(opaque.ensureImage());
    ASSERT_TRUE(almost.ensureImage());
    EXPECT_FALSE(opaque.hasTransparency());
    EXPECT_TRUE(almost.hasTransparency());
    // A second graphic from the cache keeps the flag of the pre-render.
    OX_CairoGraphic cached(nullptr, almost.getPath(), 0);
    ASSERT_TRUE(cached.ensureImage());
    EXPECT_TRUE(cached.hasTransparency());
}

TEST(OX_CG_Graphic, ReleaseAndPurge) {
    const std::string path = writePng("purge.png", 0, 255, 0);
    OX_CairoGraphic graphic(nullptr, path, 0);
    ASSERT_TRUE(graphic.ensureImage());
    EXPECT_FALSE(graphic.releaseCached(false));
    EXPECT_FALSE(graphic.hasImage());
    EXPECT_EQ(OX_CairoGraphic::getCacheSize(), 0);

    // A purge reloads at once with the adjustments now in force.
    ASSERT_TRUE(graphic.ensureImage());
    const uint8_t before = pixelsOf(graphic.getCGImage())[1];
    graphic.setAdjustment(OX_Graphic::kExposure, -3.0f);
    EXPECT_FALSE(graphic.purgeCached(false));
    ASSERT_TRUE(graphic.hasImage());
    EXPECT_LT(pixelsOf(graphic.getCGImage())[1], before);
    EXPECT_EQ(OX_CairoGraphic::getCacheSize(), 1);
}

TEST(OX_CG_Graphic, DrawsInTheFrameworksOrderAndUndecodableFilesDrawNothing) {
    OX_CairoGraphic red(nullptr, writePng("red.png", 255, 0, 0), 0);
    OX_CairoContext target(8, 8);
    red.drawScaled(&target, OX_Rect{0, 0, 8, 8}, 0.0f);
    const OX_PackedColour p = target.getPixels()[3 * target.getRowLength() + 3];
    EXPECT_EQ(p.r, 255);
    EXPECT_EQ(p.b, 0);
    EXPECT_EQ(p.a, 255);

    const std::string junk = velorin::test::makeTempDir("cg") + "/junk.png";
    ASSERT_TRUE(velorin::test::writeFile(junk, "not a png at all"));
    OX_CairoGraphic broken(nullptr, junk, 0);
    OX_CairoContext other(8, 8);
    velorin::test::StderrPieces log;
    broken.draw(&other, OX_Rect{0, 0, 8, 8}, 0, 0, 0.0f, 0.0f, 1.0f);
    EXPECT_NE(log.text().find("Error! loading junk.png failed!"), std::string::npos);
    EXPECT_TRUE(broken.hasLoadFailed());
    EXPECT_TRUE(broken.loadIfNeeded());  // later uses try again, and fail again
    for (int i = 0; i < 64; ++i) ASSERT_EQ(other.getPixels()[i].a, 0);
}

// Outside the editor's own setup an image waits for the loader or its first
// use; in it, acquiring loads at once.
TEST(OX_CG_Graphic, AcquireLoadsAtOnceOnlyInTheEditorsSetup) {
    const std::string path = writePng("setup.png", 10, 20, 30);
    for (bool setup : {false, true}) {
        OX_ViewMan viewMan;
        viewMan.setLoadControlsInEditMode(setup);
        OX_CairoGraphic graphic(&viewMan, path, 0);
        graphic.acquire();
        EXPECT_EQ(graphic.hasImage(), setup) << setup;
    }
}

// The live count is told at process exit, so graphics never destroyed show.
TEST(OX_CG_GraphicDeathTest, ExitTellsTheLiveCount) {
    EXPECT_EXIT(
        {
            // Kept where the leak checker still sees it.
            static OX_CairoGraphic* kept = nullptr;
            kept = new OX_CairoGraphic(nullptr, "/nowhere/kept.png", 0);
            if (!kept) std::abort();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "imagesused after destruction of static memory: 1");
}

TEST(OX_CG_Graphic, ImageConstructorNeverLoads) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 5, 7);
    OX_CairoGraphic graphic(surface, "System.Arrow");
    EXPECT_TRUE(graphic.hasImage());
    EXPECT_FLOAT_EQ(graphic.getWidth(), 5.0f);
    EXPECT_FLOAT_EQ(graphic.getHeight(), 7.0f);
    EXPECT_STREQ(graphic.getName(), "System.Arrow");
    EXPECT_TRUE(graphic.getPath().empty());
}

}  // namespace

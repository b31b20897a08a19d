/*
 * Checks the graphic tree and its script output, the naming, adjusting and loading of PNG
 * graphics, and how multi-frame graphics pick and blend frames. Script text is obtained by sending
 * a graphic the write message with a temporary file, and bitmaps are loaded by sending message 128
 * with a counter that the receivers share. Frame drawing is checked without pixels: recording
 * graphics log their draw calls into a vector, where names, rotations and alphas are compared.
 * Where a bitmap must really load, a small PNG is written to a temporary directory first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/std/LogCapture.h"
#include "RenderTestKit.h"
#include "TestEnv.h"
#include "TestGraphics.h"

using velorin::test::CodecPngGraphic;
using velorin::test::DrawCall;
using velorin::test::RecordingGraphic;

namespace {

// Returns everything the graphic writes when it gets the write message. A graphic that stays out
// of the script gives an empty string, which several tests rely on.
std::string writeScript(OX_Graphic& g) {
    FILE* f = std::tmpfile();
    {
        velorin::test::StderrFile quiet;  // one log line per descriptor
        g.receive(nullptr, OX_Graphic::kMsgWriteScript, '(', f);
    }
    // The stream was just written to, so it must be repositioned before it may be read; reading
    // then starts at the first byte.
    std::rewind(f);
    std::string text;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

// A 4 x 2 PNG: an opaque row and a translucent row.
std::string samplePng(const std::string& name) {
    platform::cairo::RGBAImage image;
    image.width = 4;
    image.height = 2;
    // Colours are not premultiplied: the first translucent pixel has red 200 above its alpha of
    // 128.
    image.pixels = {10, 20, 30, 255, 100, 150, 200, 255, 255, 0, 0, 255, 0, 255, 0, 255,
                    200, 100, 50, 128, 0, 0, 0, 0, 255, 255, 255, 64, 90, 90, 90, 200};
    const std::string path = velorin::test::makeTempDir("png") + "/" + name;
    platform::cairo::writePngFile(path, image);
    return path;
}

}  // namespace

TEST(OX_Graphic, FreshGraphicScriptBlock) {
    OX_ViewMan vm;
    RecordingGraphic g(&vm, "knob", nullptr);
    g.setPathIndex(3);
    EXPECT_EQ(writeScript(g),
              "\n\nGRAPHIC name='knob' path='3' type='no type'"
              "\nGR_PROPERTY graphic='knob' name='width' id='0' value='256.00'"
              "\nGR_PROPERTY graphic='knob' name='height' id='0' value='256.00'"
              "\nGR_PROPERTY graphic='knob' name='scalable' id='0' value='yes'");
    // Adjustments differing from 0 are written and read back.
    g.setAdjustment(OX_Graphic::kExposure, 45);
    g.setAdjustment(OX_Graphic::kGamma, 0.5f);
    const std::string text = writeScript(g);
    EXPECT_NE(text.find("name='Exposure' id='0' value='45.00'"), std::string::npos) << text;
    EXPECT_NE(text.find("name='Gamma' id='0' value='0.50'"), std::string::npos) << text;
    // Offset was never set, so it is still 0 and gets no line.
    EXPECT_EQ(text.find("Offset"), std::string::npos);

    RecordingGraphic h(&vm, "other", nullptr);
    h.setProperty("width", 0, "40");
    h.setProperty("height", 0, "-3");
    h.setProperty("scalable", 0, "YES");
    h.setProperty("Hue", 0, "0.25");
    h.setProperty("Nothing", 0, "1");
    EXPECT_EQ(h.getWidth(), 40.0f);
    // The negative height is refused and the default of 256 stays.
    EXPECT_EQ(h.getHeight(), 256.0f);
    EXPECT_FALSE(h.isScalable());  // only "yes"
    EXPECT_EQ(h.getAdjustment(OX_Graphic::kHue), 0.25f);
    EXPECT_EQ(writeScript(h).find("Exposure"), std::string::npos);

    // State bit B keeps a graphic out of the script.
    h.setStateBits(false, true, false);
    EXPECT_EQ(writeScript(h), "");
}

// Builds a and b as siblings with c below b, so that a search from a has to go sideways and then
// down.
TEST(OX_Graphic, TreeSearchUseCountsAndAdjustments) {
    OX_ViewMan vm;
    auto* first = new RecordingGraphic(&vm, "a", nullptr, 0);
    auto* second = new RecordingGraphic(&vm, "b", nullptr, 1);
    auto* child = new RecordingGraphic(&vm, "c", nullptr, 0);
    first->appendSibling(second);
    second->addChild(child);
    EXPECT_EQ(first->findGraphic("b", 1), second);
    EXPECT_EQ(first->findGraphic("b", 0), nullptr);  // another setup index misses
    EXPECT_EQ(first->findGraphic("c", 0), child);

    velorin::test::StderrPieces log;
    OX_Colour notAGraphic;
    second->addChild(&notAGraphic);
    EXPECT_NE(log.text().find("TROUBLE in OX_Graphic::add!"), std::string::npos);
    // The colour was refused with a log message, so the object on the stack never enters the tree
    // that is deleted at the end.
    EXPECT_EQ(second->countChildren(), 1);

    second->acquire();
    second->acquire();
    EXPECT_EQ(second->getUseCount(), 2);
    // Two acquires of the parent count once for the child: just the step from 0 to 1 is passed
    // down.
    EXPECT_EQ(child->getUseCount(), 1);

    second->setAdjustment(OX_Graphic::kHue, 10);
    child->setAdjustment(OX_Graphic::kHue, 5);
    // The parent's value is added to the child's own: 10 + 5 = 15.
    EXPECT_EQ(child->getEffectiveAdjustment(OX_Graphic::kHue), 15.0f);
    EXPECT_EQ(child->getEffectiveAdjustment(9), 0.0f);
    EXPECT_TRUE(child->logAdjustments());
    EXPECT_FALSE(first->logAdjustments());
    // b and c hang off the first graphic and are not deleted separately.
    delete first;
}

// A name is the file name without its ending, provided the whole file name has at most 30
// characters. "abcd" is as long as ".png" itself, so cutting four characters without looking at
// them would leave nothing.
TEST(OX_PngGraphic, NamesFromFileNames) {
    struct Case {
        const char* file;
        std::string name;
    } cases[] = {{"knob.png", "knob"},
                 {"abcd", "abcd"},
                 {"a.png", "a"},
                 {"twenty-six-characters-long.png", "twenty-six-characters-long"}};  // 30 in all
    for (const Case& c : cases) {
        CodecPngGraphic g(nullptr, std::string("/nowhere/") + c.file);
        EXPECT_STREQ(g.getName(), c.name.c_str()) << c.file;
        EXPECT_STREQ(g.getFileName(), c.file);
        EXPECT_STREQ(g.getTypeName(), "png");
        EXPECT_EQ(g.getGraphicKind(), OX_Graphic::kKindBitmap);
    }
    CodecPngGraphic longer(nullptr, "/x/" + std::string(27, 'x') + ".png");  // 31 characters
    // The fallback name holds the counter's value from construction, so no other graphic may be
    // created between these two lines.
    EXPECT_EQ(std::string(longer.getName()), "png " + std::to_string(OX_Graphic::getGraphicCounter()));
    auto* a = new CodecPngGraphic(nullptr, "/x/one.png");
    auto* b = new CodecPngGraphic(nullptr, "/x/two.png");
    a->appendSibling(b);
    // The search compares the file name with its ending, not the shortened graphic name, and
    // follows the siblings.
    EXPECT_EQ(a->findByFileName("two.png"), b);
    EXPECT_EQ(a->findByFileName("three.png"), nullptr);
    delete a;
}

// The pass works on buffers supplied by the test, so the sample is never loaded here. The second
// argument counts pixels, not bytes: 3 stands for 12 bytes.
TEST(OX_PngGraphic, AdjustmentPass) {
    CodecPngGraphic g(nullptr, samplePng("sample.png"));
    // An opaque bitmap without adjustments at gamma 1.0 stays byte for byte.
    std::vector<uint8_t> opaque = {10, 20, 30, 255, 100, 150, 200, 255, 255, 0, 0, 255};
    std::vector<uint8_t> before = opaque;
    g.applyAdjustments(opaque.data(), 3, 1.0f);
    EXPECT_EQ(opaque, before);
    EXPECT_FALSE(g.hasTransparency());
    // At gamma 1.15 the table is applied without adjustments.
    g.applyAdjustments(opaque.data(), 3, 1.15f);
    EXPECT_NE(opaque, before);
    // Alpha is left out of the gamma table.
    EXPECT_EQ(opaque[3], 255);

    // Saturation on grey: hue 0, red = v', green and blue (1 - s') v'.
    g.setAdjustment(OX_Graphic::kSaturation, 50);
    std::vector<uint8_t> grey = {100, 100, 100, 255};
    {
        velorin::test::StderrPieces quiet;
        g.applyAdjustments(grey.data(), 1, 1.0f);
    }
    // Grey has no saturation of its own, so 50 gives s' = 0.5: red keeps 100, and green and blue
    // become (1 - 0.5) * 100 = 50.
    EXPECT_EQ(grey[0], 100);
    EXPECT_EQ(grey[1], 50);
    EXPECT_EQ(grey[2], 50);

    // Translucent pixels are un-premultiplied and premultiplied again.
    g.setAdjustment(OX_Graphic::kSaturation, 0);
    g.setAdjustment(OX_Graphic::kExposure, 3);  // doubles
    std::vector<uint8_t> translucent = {40, 20, 10, 128, 0, 0, 0, 0};
    {
        velorin::test::StderrPieces quiet;
        g.applyAdjustments(translucent.data(), 2, 1.0f);
    }
    EXPECT_TRUE(g.hasTransparency());
    EXPECT_EQ(translucent[3], 128);
    EXPECT_LE(translucent[0], 128);
    // Red 40 at alpha 128 is about 80 when un-premultiplied, 159 after doubling and 80 again once
    // premultiplied. The tolerance covers rounding on the way.
    EXPECT_NEAR(translucent[0], 80, 2);
    // With alpha 0 there is nothing to divide by; the pixel has to stay 0.
    EXPECT_EQ(translucent[4], 0);
}

// The counter is shared by the receivers of one broadcast and limits the work done in it. The
// sender must therefore reset it to 0 before each new broadcast.
TEST(OX_PngGraphic, LoadsOnMessage128AtMostTenPerBroadcast) {
    OX_ViewMan vm;
    const std::string path = samplePng("frame.png");
    std::vector<CodecPngGraphic*> graphics;
    // Twelve graphics are two more than one broadcast may load.
    for (int i = 0; i < 12; ++i) {
        graphics.push_back(new CodecPngGraphic(&vm, path));
        graphics.back()->acquire();
    }
    auto* unused = new CodecPngGraphic(&vm, path);
    auto* broken = new CodecPngGraphic(&vm, path + ".missing");
    broken->acquire();
    int32_t counter = 0;
    for (CodecPngGraphic* g : graphics) g->receive(nullptr, OX_Graphic::kMsgLoadBitmap, 0, &counter);
    EXPECT_EQ(counter, 10);
    int loaded = 0;
    for (CodecPngGraphic* g : graphics) loaded += g->hasBitmap();
    EXPECT_EQ(loaded, 10);
    counter = 0;
    for (CodecPngGraphic* g : graphics) g->receive(nullptr, OX_Graphic::kMsgLoadBitmap, 0, &counter);
    unused->receive(nullptr, OX_Graphic::kMsgLoadBitmap, 0, &counter);
    // The ten loaded earlier do not count again, the last two do, and the graphic that was never
    // acquired does not load at all.
    EXPECT_EQ(counter, 2);
    EXPECT_FALSE(unused->hasBitmap());
    // A bitmap that fails to load is tried once, not on every broadcast.
    counter = 0;
    broken->receive(nullptr, OX_Graphic::kMsgLoadBitmap, 0, &counter);
    // A failed attempt uses up one of the ten places as well.
    EXPECT_EQ(counter, 1);
    EXPECT_TRUE(broken->hasLoadFailed());
    counter = 0;
    broken->receive(nullptr, OX_Graphic::kMsgLoadBitmap, 0, &counter);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(graphics[0]->getWidth(), 4.0f);
    // Bitmap graphics are not written to the script; unused ones ignore it.
    EXPECT_EQ(writeScript(*graphics[0]), "");
    for (CodecPngGraphic* g : graphics) delete g;
    delete unused;
    delete broken;
}

TEST(OX_MultiFrameGraphic, FramesSortedAndDrawnByValue) {
    // Declared before the strips, because their frames keep a pointer to it.
    std::vector<DrawCall> calls;
    OX_MultiFrameGraphic strip(nullptr, 0);
    for (const char* n : {"f3", "f0", "f4", "f1", "f2"}) strip.addChild(new RecordingGraphic(nullptr, n, &calls));
    EXPECT_EQ(strip.getFrameCount(), 5);
    EXPECT_STREQ(strip.getFrame(0)->getName(), "f0");
    EXPECT_STREQ(strip.getFrame(4)->getName(), "f4");
    // Indices outside the range are clamped to the last or first frame, whereas a search by name
    // reports a miss with -1.
    EXPECT_STREQ(strip.getFrame(10)->getName(), "f4");
    EXPECT_STREQ(strip.getFrame(-3)->getName(), "f0");
    EXPECT_EQ(strip.indexOfFrame("f2"), 2);
    EXPECT_EQ(strip.indexOfFrame("x"), -1);
    EXPECT_EQ(strip.findFrame("f3"), strip.getFrame(3));
    char frameName[32];
    strip.getFrameName(7, frameName);
    EXPECT_STREQ(frameName, "f4");

    strip.draw(nullptr, OX_Rect{0, 0, 10, 10}, 0, 0, 0.6f, 0, 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].graphic, "f2");  // trunc(4 * 0.6 + 0.5)

    // Rotating cross-fade: "_rot90".
    OX_MultiFrameGraphic rotating(nullptr, 0);
    rotating.setName("dial_rot90");
    EXPECT_EQ(rotating.getRotation(), 90.0f);
    for (const char* n : {"a", "b", "c", "d", "e"}) rotating.addChild(new RecordingGraphic(nullptr, n, &calls));
    calls.clear();
    rotating.draw(nullptr, OX_Rect{}, 0, 0, 0.6f, 0, 1);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].graphic, "c");
    // Five frames over 90 degrees are 22.5 apart. The position is 4 * 0.6 = 2.4, so c turns back
    // by 0.4 * 22.5 = 9 and d is turned by the remaining 0.6 * 22.5 = 13.5. Both thus point the
    // same way while d fades in with alpha 0.4.
    EXPECT_NEAR(calls[0].rotation, -9.0f, 1e-4);
    EXPECT_EQ(calls[1].graphic, "d");
    EXPECT_NEAR(calls[1].rotation, 13.5f, 1e-4);
    EXPECT_NEAR(calls[1].alpha, 0.4f, 1e-5);

    // LED mode draws by the level.
    OX_MultiFrameGraphic led(nullptr, 0);
    led.setName("meter_LED");
    EXPECT_TRUE(led.isLed());
    for (const char* n : {"a", "b", "c"}) led.addChild(new RecordingGraphic(nullptr, n, &calls));
    led.setLevel(0.75f);
    calls.clear();
    led.draw(nullptr, OX_Rect{}, 0, 0, 0.8f, 0, 1);
    ASSERT_EQ(calls.size(), 2u);
    // The level selects the frames: 0.75 * 2 = 1.5 draws b fully and c at half strength. The
    // drawing value 0.8 no longer selects a frame but scales both alphas.
    EXPECT_EQ(calls[0].graphic, "b");
    EXPECT_NEAR(calls[0].alpha, 0.8f, 1e-6);
    EXPECT_NEAR(calls[1].alpha, 0.5f * 0.8f, 1e-6);

    OX_MultiFrameGraphic empty(nullptr, 0);
    EXPECT_EQ(empty.getFrame(0), nullptr);
    empty.getFrameName(0, frameName);
    // The buffer still held "f4", so an empty strip must actively write the empty string.
    EXPECT_STREQ(frameName, "");
    calls.clear();
    // Neither the missing frames nor a value that is not a number may lead to a draw call.
    empty.draw(nullptr, OX_Rect{}, 0, 0, std::nanf(""), 0, 1);
    EXPECT_TRUE(calls.empty());
}

TEST(OX_MultiFrameGraphic, TakesItsSizeFromLoadedFrames) {
    const std::string path = samplePng("frame0.png");
    OX_MultiFrameGraphic strip(nullptr, 0);
    strip.addChild(new CodecPngGraphic(nullptr, path));
    EXPECT_EQ(strip.getWidth(), 256.0f);
    auto* frame = static_cast<CodecPngGraphic*>(strip.getFrame(0));
    // Loads at once, without message 128 and although nothing has acquired the frame yet.
    frame->ensureLoaded();
    EXPECT_EQ(strip.getWidth(), 4.0f);
    EXPECT_EQ(strip.getHeight(), 2.0f);
    strip.acquire();
    // Acquiring the strip is passed on to its frames.
    EXPECT_EQ(frame->getUseCount(), 1);
}

/*
 * Checks OX_Colour on its own, without drawing anything: construction and naming, packed, hex and
 * HSV conversions, adjustments, gradients, copying and script output. Channels are floats while
 * the expected values are mostly bytes, so many checks depend on the truncation from one to the
 * other. The anonymous-namespace helpers supply a two-colour gradient, a packed-byte comparison
 * and a way to read back what a colour writes to a file. Each test builds its own colours, but the
 * name counter is static and has to be set before generated names can be predicted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OrvexFrame/std/LogCapture.h"

namespace {

// Goes through a temporary file because writeColour takes a FILE*. The loop appends by byte count,
// so the text may be longer than the buffer and needs no terminator.
std::string writeToText(OX_Colour& c) {
    FILE* f = std::tmpfile();
    c.writeColour(f);
    // Moves back to the start, and is also required by C between writing and reading on the same
    // update stream.
    std::rewind(f);
    std::string text;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

void expectPacked(OX_PackedColour p, int r, int g, int b, int a) {
    EXPECT_EQ(p.r, r);
    EXPECT_EQ(p.g, g);
    EXPECT_EQ(p.b, b);
    EXPECT_EQ(p.a, a);
}

// A gradient from black (its own location 0) to white at location 1.
struct BlackToWhite {
    OX_Colour g{nullptr, "g", 0x000000ffu};
    // Allocated on the heap and handed to g by addChild, so the fixture has no delete for it. The
    // pointer is kept so that tests can change the element directly.
    OX_Colour* white = new OX_Colour(nullptr, "w", 0xffffffffu);
    BlackToWhite() {
        white->setElement(true);
        white->setLocation(1.0f);
        g.addChild(white);
    }
};

}  // namespace

TEST(OX_Colour, ConstructorsAndGeneratedNames) {
    OX_Colour plain;
    EXPECT_STREQ(plain.getName(), "plain colour");
    EXPECT_TRUE(plain.isDetachedColour());
    EXPECT_EQ(plain.getFlags() & OX_GuiObject::kColourFlag, 0u);
    EXPECT_EQ(plain.getRGBA().alpha, 1.0f);

    OX_ViewMan vm;
    // The counter is shared by all colours, so without this reset the numbers below would depend
    // on which tests ran earlier.
    OX_Colour::setColourCounter(0);
    auto* a = new OX_Colour(&vm, "a");
    vm.addColour(a);
    auto* unnamed = new OX_Colour(&vm, nullptr);
    vm.addColour(unnamed);
    // The number is the counter before this construction: "a" raised it from 0 to 1 although it
    // was given a name. With this colour and the next two it reaches the 4 expected below.
    EXPECT_STREQ(unnamed->getName(), "Colour 1");
    EXPECT_FALSE(unnamed->isDetachedColour());
    EXPECT_NE(unnamed->getFlags() & OX_GuiObject::kColourFlag, 0u);

    // A taken candidate is logged and the next number tried (from 1 on).
    auto* taken = new OX_Colour(&vm, "Gradient 4");
    vm.addColour(taken);
    auto* blocker = new OX_Colour(&vm, "Gradient 1");
    vm.addColour(blocker);
    EXPECT_EQ(OX_Colour::getColourCounter(), 4);
    // Must exist before the next constructor runs, because the message about the taken name is
    // written during construction.
    velorin::test::StderrPieces log;
    auto* generated = new OX_Colour(&vm, "GRADIENT");
    const std::string text = log.text();
    vm.addColour(generated);
    // The counter stands at 4, so "Gradient 4" is tried first and is taken. The search restarts at
    // 1, which the blocker holds, and ends at 2.
    EXPECT_STREQ(generated->getName(), "Gradient 2");
    EXPECT_NE(text.find("Colour 'Gradient 4' already exists!"), std::string::npos) << text;
    EXPECT_EQ(OX_Colour::getColourCounter(), 5);

    // The constructor with a colour takes "GRADIENT" as a plain name.
    OX_Colour withValue(nullptr, "GRADIENT", 0x11223344u);
    EXPECT_STREQ(withValue.getName(), "GRADIENT");
    EXPECT_TRUE(withValue.isDetachedColour());
    // These are straight channel bytes: 0x11 stays 0x11 despite the alpha of 0x44, where getPacked
    // would have multiplied it down.
    expectPacked(OX_PackedColour{colourChannelByte(withValue.red), colourChannelByte(withValue.green),
                                 colourChannelByte(withValue.blue), colourChannelByte(withValue.alpha)},
                 0x11, 0x22, 0x33, 0x44);

    OX_Colour longName(nullptr, "abcdefghijklmnopqrstuvwxyz0123");
    OX_Colour copy(longName, &vm);
    // "Copy of " takes 8 characters and 23 letters of the source name follow, so the result is cut
    // at 31 characters.
    EXPECT_STREQ(copy.getName(), "Copy of abcdefghijklmnopqrstuvw");
}

TEST(OX_Colour, CopiesGradientElements) {
    BlackToWhite bw;
    bw.g.setLocation(0.0f);
    OX_Colour copy(bw.g, nullptr);
    ASSERT_TRUE(copy.isGradient());
    // The base colour counts as element 0, so one child gives a count of 2 and the child has index
    // 1. Indexes on either side of the range give null.
    EXPECT_EQ(copy.getElementCount(), 2);
    EXPECT_STREQ(copy.getElement(1)->getName(), "Copy of w");
    EXPECT_TRUE(copy.getElement(1)->isElementColour());
    EXPECT_EQ(copy.getElement(1)->getLocation(), 1.0f);
    EXPECT_EQ(copy.getElement(2), nullptr);
    EXPECT_EQ(copy.getElement(-1), nullptr);
}

TEST(OX_Colour, PackedConversionsClampAndPremultiply) {
    OX_Colour c;
    c.setRGBA(1.0f, 0.5f, 0.0f, 0.5f);
    // Colour is multiplied by alpha and truncated: red 1.0 * 0.5 * 255 = 127.5 becomes 127, green
    // 0.5 * 0.5 * 255 = 63.75 becomes 63.
    expectPacked(c.getPacked(), 127, 63, 0, 127);
    // Channels outside 0..1 and NaN are clamped, not wrapped.
    c.setRGBA(1.5f, -0.5f, std::nanf(""), 1.0f);
    expectPacked(c.getPacked(), 255, 0, 0, 255);
    c.setRGBA(0.5f, 0.5f, 0.5f, 2.0f);
    expectPacked(c.getPacked(), 127, 127, 127, 255);

    // A packed pixel is premultiplied, so the constructor divides by alpha: 64 / 128 = 0.5 and 32
    // / 128 = 0.25.
    OX_Colour fromPixel(OX_PackedColour{64, 32, 0, 128});
    EXPECT_STREQ(fromPixel.getName(), "");
    EXPECT_NEAR(fromPixel.red, 0.5f, 1e-6f);
    EXPECT_NEAR(fromPixel.green, 0.25f, 1e-6f);
    EXPECT_NEAR(fromPixel.alpha, 128.0f / 255.0f, 1e-6f);
    // With alpha 0 there is nothing to divide by; the channels must still come out as zeros.
    OX_Colour transparent(OX_PackedColour{0, 0, 0, 0});
    expectPacked(transparent.getPacked(), 0, 0, 0, 0);

    BlackToWhite bw;
    expectPacked(bw.g.getPackedAt(0.5f), 127, 127, 127, 255);
    expectPacked(bw.g.getPackedAt(3.0f), 255, 255, 255, 255);
}

TEST(OX_Colour, HexTextRoundTrips) {
    velorin::test::StderrPieces quiet;
    struct Case {
        const char* text;
        uint32_t rgba;
    } cases[] = {
        // One digit d is the byte d * 17, so "000" is black and "fff" white.
        {"abc", 0xAABBCCFFu},
        {"80FF", 0x8800FFFFu},
        {"000", 0x000000FFu},
        {"12345678", 0x12345678u},
        {"a0b0c0", 0xA0B0C0FFu},
        {"a0b0c0 trailing", 0xA0B0C0FFu},
        {"12345", 0x01020304u},   // unchanged
        {"#ffffff", 0x01020304u}, // unchanged
        {"", 0x01020304u},        // unchanged
    };
    for (const Case& k : cases) {
        OX_Colour c;
        // A start value that no accepted case produces, so rejected text shows up as this value
        // left in place.
        c.setRGBAHex(0x01020304u);
        c.setFromHexString(k.text);
        const uint32_t got = (uint32_t(colourChannelByte(c.red)) << 24) | (uint32_t(colourChannelByte(c.green)) << 16) |
                             (uint32_t(colourChannelByte(c.blue)) << 8) | colourChannelByte(c.alpha);
        EXPECT_EQ(got, k.rgba) << k.text;
    }
    OX_Colour red;
    red.setRGBA(1, 0, 0, 1);
    EXPECT_EQ(red.toHexString(), "FF0000FF");
    // Straight bytes: a translucent colour survives copy and paste unchanged.
    OX_Colour half;
    half.setRGBA(1.0f, 0.25f, 0.0f, 0.5f);
    const std::string once = half.toHexString();
    // 0.25 * 255 = 63.75 truncates to 3F and 0.5 * 255 = 127.5 to 7F. Red stays FF; premultiplied
    // it would be 7F.
    EXPECT_EQ(once, "FF3F007F");
    OX_Colour pasted;
    pasted.setFromHexString(once.c_str());
    // The pasted channels are bytes turned into floats. If truncation then lost a step, 3F would
    // become 3E and the colour would drift with each paste.
    EXPECT_EQ(pasted.toHexString(), once);
    OX_Colour again;
    again.setFromHexString(pasted.toHexString().c_str());
    EXPECT_TRUE(again.equalsRGBA(pasted));
}

TEST(OX_Colour, HsvConversionsAndShifts) {
    OX_Colour c;
    c.setRGBA(0, 0, 1, 1);
    c.updateHSV();
    EXPECT_FLOAT_EQ(c.getHue(), 240.0f);
    EXPECT_FLOAT_EQ(c.getSaturation(), 1.0f);
    EXPECT_FLOAT_EQ(c.getValue(), 1.0f);
    c.setRGBA(0.5f, 0.5f, 0.5f, 1);
    c.updateHSV();
    EXPECT_FLOAT_EQ(c.getHue(), 0.0f);
    EXPECT_FLOAT_EQ(c.getSaturation(), 0.0f);
    EXPECT_FLOAT_EQ(c.getValue(), 0.5f);

    // Hue 350 shifted by 30 wraps to 20; 330 + 30 stays 360, read as red.
    c.setRGBA(1.0f, 0.0f, 1.0f / 6.0f, 1);  // hue 350
    c.updateHSV();
    EXPECT_NEAR(c.getHue(), 350.0f, 1e-3f);
    c.adjustHSV(30, 0, 0);
    EXPECT_NEAR(c.getHue(), 20.0f, 1e-3f);
    c.setRGBA(1.0f, 0.0f, 0.5f, 1);  // hue 330
    c.updateHSV();
    // Saturation 1 + 0.5 is limited to 1 and value 1 - 2 to 0, while hue stops at exactly 360.
    c.adjustHSV(30, 0.5f, -2.0f);
    EXPECT_FLOAT_EQ(c.getHue(), 360.0f);
    EXPECT_FLOAT_EQ(c.getSaturation(), 1.0f);
    EXPECT_FLOAT_EQ(c.getValue(), 0.0f);
    // Hue and saturation outlive a value of 0 because the shift works on the stored HSV.
    // Recomputing them from black RGB here would lose both.
    c.adjustHSV(0, 0, 1);
    c.updateRGB();
    EXPECT_FLOAT_EQ(c.red, 1.0f);
    EXPECT_FLOAT_EQ(c.green, 0.0f);
    EXPECT_FLOAT_EQ(c.blue, 0.0f);
}

TEST(OX_Colour, AdjustmentsAndTint) {
    OX_Colour c;
    c.setRGBA(0.2f, 0.6f, 0.9f, 0.7f);
    c.applyAdjustments(0, 0, 0, 0, 0, 0);
    EXPECT_NEAR(c.red, 0.2f, 1e-6f);
    EXPECT_NEAR(c.green, 0.6f, 1e-6f);
    EXPECT_NEAR(c.blue, 0.9f, 1e-6f);
    // Even with all amounts at zero the colour channels are brought into 0..1, with NaN becoming
    // 0. Alpha is left alone.
    c.setRGBA(1.5f, -0.25f, std::nanf(""), 0.7f);
    c.applyAdjustments(0, 0, 0, 0, 0, 0);
    EXPECT_EQ(c.red, 1.0f);
    EXPECT_EQ(c.green, 0.0f);
    EXPECT_EQ(c.blue, 0.0f);
    EXPECT_EQ(c.alpha, 0.7f);
    // Exposure 3 doubles; the elements are adjusted too.
    BlackToWhite bw;
    bw.g.setRGBA(0.25f, 0.25f, 0.25f, 1);
    bw.white->setRGBA(0.3f, 0.3f, 0.3f, 1);
    bw.g.applyAdjustments(3, 0, 0, 0, 0, 0);
    EXPECT_NEAR(bw.g.red, 0.5f, 1e-6f);
    EXPECT_NEAR(bw.white->red, 0.6f, 1e-6f);
    bw.g.applyAdjustments(0, 0, 0, 120, 0, 0);  // grey has no hue to turn
    EXPECT_NEAR(bw.g.green, 0.5f, 1e-6f);

    // Tint keeps the intensity and mixes by the tint's alpha; no channel
    // leaves 0..1.
    OX_Colour grey;
    grey.setRGBA(0.5f, 0.5f, 0.5f, 1);
    OX_Colour red;
    red.setRGBA(1, 0, 0, 1);
    grey.tint(&red);
    // The intensity is the length of the RGB vector, sqrt(3 * 0.25) = 0.866, and it scales the
    // tint colour. The tint's alpha of 1 leaves nothing of the grey.
    EXPECT_NEAR(grey.red, std::sqrt(0.75f), 1e-6f);
    EXPECT_EQ(grey.green, 0.0f);
    OX_Colour bright;
    bright.setRGBA(1, 1, 1, 1);
    bright.tint(&red);  // sqrt(3) times red is limited to 1
    EXPECT_EQ(bright.red, 1.0f);
    OX_Colour dim;
    dim.setRGBA(0.1f, 0.1f, 0.1f, 1);
    OX_Colour halfBlue;
    halfBlue.setRGBA(0, 0, 1, 0.5f);
    dim.tint(&halfBlue);
    EXPECT_NEAR(dim.red, 0.05f, 1e-6f);
    // The length is sqrt(3 * 0.01) = 0.173; half of that plus half of the old 0.1 gives about
    // 0.137.
    EXPECT_NEAR(dim.blue, std::sqrt(0.03f) * 0.5f + 0.05f, 1e-6f);
    OX_Colour nan;
    nan.setRGBA(std::nanf(""), 0, 0, 1);
    nan.tint(&red);
    EXPECT_EQ(nan.red, 0.0f);
}

TEST(OX_Colour, SampleGradient) {
    BlackToWhite bw;
    OX_Colour s;
    struct Case {
        float position;
        float grey;
    } cases[] = {{0.25f, 0.25f}, {-1.0f, 0.0f}, {2.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    for (const Case& c : cases) {
        s.sampleGradient(&bw.g, c.position, 1.0f);
        EXPECT_NEAR(s.red, c.grey, 1e-6f) << c.position;
        EXPECT_NEAR(s.blue, c.grey, 1e-6f) << c.position;
        EXPECT_EQ(s.alpha, 1.0f);
    }
    s.sampleGradient(&bw.g, 0.5f, 0.5f);
    EXPECT_EQ(s.alpha, 0.5f);

    // Two elements at the same location: at and just below it the later one
    // (B), just above it the earlier one (A).
    OX_Colour g(nullptr, "g", 0x000000ffu);
    auto* a = new OX_Colour(nullptr, "A", 0xff0000ffu);
    auto* b = new OX_Colour(nullptr, "B", 0x0000ffffu);
    a->setLocation(0.5f);
    b->setLocation(0.5f);
    g.addChild(a);
    g.addChild(b);
    s.sampleGradient(&g, 0.5f, 1.0f);
    EXPECT_EQ(s.blue, 1.0f);
    s.sampleGradient(&g, 0.4999f, 1.0f);
    // Between black at 0 and B at 0.5 the mix is 0.4999 / 0.5 = 0.9998 of blue, hence the wider
    // tolerance.
    EXPECT_NEAR(s.blue, 1.0f, 1e-3f);
    s.sampleGradient(&g, 0.75f, 1.0f);
    EXPECT_EQ(s.red, 1.0f);
    EXPECT_EQ(s.blue, 0.0f);

    OX_Colour plain(nullptr, "p", 0x336699ffu);
    // Without elements the position has no effect, and only the alpha factor applies.
    s.sampleGradient(&plain, 0.3f, 0.5f);
    EXPECT_TRUE(std::fabs(s.red - plain.red) < 1e-7f && s.alpha == 0.5f);
}

TEST(OX_Colour, CopyFromResizesTheElementList) {
    BlackToWhite source;
    OX_Colour target(nullptr, "t");
    // Base plus three children makes four elements, so the copy has to remove two.
    for (int i = 0; i < 3; ++i) target.addChild(new OX_Colour(nullptr, "extra"));
    target.copyFrom(&source.g, true);  // surplus elements are destroyed, not leaked
    EXPECT_EQ(target.getElementCount(), 2);
    EXPECT_EQ(target.getElement(1)->red, 1.0f);

    OX_Colour growing(nullptr, "grow");
    growing.copyFrom(&source.g, true);
    ASSERT_EQ(growing.getElementCount(), 2);
    // Missing elements are created with the default name; the copy transfers their colour but not
    // the source's name "w".
    EXPECT_STREQ(growing.getElement(1)->getName(), "plain colour");
    EXPECT_EQ(growing.getElement(1)->blue, 1.0f);

    OX_Colour only(nullptr, "only");
    only.copyFrom(&source.g, false);
    EXPECT_FALSE(only.isGradient());
}

TEST(OX_Colour, ScaleAlphaAndTranslucency) {
    BlackToWhite bw;
    auto* third = new OX_Colour(nullptr, "third", 0xffffff80u);
    bw.g.addChild(third);
    // Opaque base and first element: reported opaque whatever comes later.
    EXPECT_FALSE(bw.g.isTranslucent(false));
    bw.white->alpha = 0.5f;
    EXPECT_TRUE(bw.g.isTranslucent(false));
    // Restored to opaque so that the 0.5 expected below can come only from scaleAlpha.
    bw.white->alpha = 1.0f;
    bw.g.scaleAlpha(0.5f);
    EXPECT_EQ(bw.g.alpha, 0.5f);
    EXPECT_EQ(bw.white->alpha, 0.5f);

    OX_Colour first(nullptr, "first");
    auto* second = new OX_Colour(nullptr, "second", 0x00000010u);
    first.appendSibling(second);
    // The argument decides whether siblings are looked at: the first colour is opaque, the second
    // has alpha 0x10.
    EXPECT_TRUE(first.isTranslucent(true));
    EXPECT_FALSE(first.isTranslucent(false));
}

TEST(OX_Colour, ScriptLines) {
    OX_Colour white(nullptr, "white", 0xffffffffu);
    EXPECT_EQ(writeToText(white), "\n\nCOLOUR name='white' rgba='ffffffff'");
    OX_Colour clear(nullptr, "clear", 0x00000000u);
    // The value is hexadecimal without leading zeros, so 0 is a single digit and 0a0b0cff below
    // loses its first zero. A location of 0 is not written.
    EXPECT_EQ(writeToText(clear), "\n\nCOLOUR name='clear' rgba='0'");
    white.setLocation(0.5f);
    EXPECT_EQ(writeToText(white), "\n\nCOLOUR name='white' rgba='ffffffff' location='0.500000'");

    OX_Colour g(nullptr, "g", 0x102030ffu);
    auto* e = new OX_Colour(nullptr, "e", 0x0a0b0cffu);
    e->setElement(true);
    e->setLocation(1.0f);
    g.addChild(e);
    // The gradient's own line does not mention its element, which writes a separate line naming
    // its parent.
    EXPECT_EQ(writeToText(g), "\n\nCOLOUR name='g' rgba='102030ff'");
    EXPECT_EQ(writeToText(*e), "\n\nCOL_ELEMENT name='e' parent='g' rgba='a0b0cff' location='1.000000'");

    // The script writer's message 40 writes the line unless state bit B is set.
    FILE* f = std::tmpfile();
    g.receive(nullptr, OX_Colour::kMsgWriteScript, '(', f);
    g.setStateBits(false, true, false);
    g.receive(nullptr, OX_Colour::kMsgWriteScript, '(', f);
    // The file position equals the length of one line, so the second message added nothing.
    EXPECT_EQ(std::ftell(f), static_cast<long>(std::string("\n\nCOLOUR name='g' rgba='102030ff'").size()));
    std::fclose(f);
}

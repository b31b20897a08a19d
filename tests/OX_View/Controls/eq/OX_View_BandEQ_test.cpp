// The six-band and four-band shape views: band shapes, layouts by EQ mode,
// handle editing, the meter poll, the context menus and their pictures.
#include <string>

#include "OX_View/Controls/eq/EQTestKit.h"
#include "OX_View/Controls/eq/OX_View_BandEQ.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_band_eq_test {

namespace {

using controltest::Quiet;
using eqtest::Bench;

void set(OX_ViewControl* c, int32_t port, float v) { c->setParameterValue(port, &v); }

std::vector<vec2> flat() { return std::vector<vec2>(101, vec2{0, 0}); }

// Points that differ from 0 (the extent of a shape).
std::pair<int32_t, int32_t> extent(const std::vector<vec2>& c) {
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < 101; ++i)
        if (c[static_cast<size_t>(i)].y != 0.0f) {
            if (first < 0) first = i;
            last = i;
        }
    return {first, last};
}

// Handles as 10 x 10 squares, owned by the view manager.
struct Handles {
    Handles(Bench& b, OX_ViewControl* view, int32_t count) {
        for (int32_t i = 1; i <= count; ++i) {
            auto* g = new viewtest::TestGraphic(&b.vm, ("H" + std::to_string(i)).c_str(), 0, 0xe0e0e0ffu);
            g->setWidth(10);
            g->setHeight(10);
            b.vm.addGraphic(g);
            view->setGraphic(g, i);
        }
    }
};

}  // namespace

TEST(BandEQShapes, WidthsSetTheShapeExtents) {
    // Width 0 and 100: peak half-widths 50 and 7; shelf transitions 85 and 18.
    struct Case {
        float width;
        int32_t peakHalf, shelfTransition;
    };
    for (const Case& c : {Case{0, 50, 85}, Case{100, 7, 18}}) {
        auto peak = flat();
        OX_EQBandShapes::addPeak(peak.data(), 101, 50, 10, c.width);
        EXPECT_EQ(extent(peak).second, 50 + c.peakHalf - 1) << "width " << c.width;
        EXPECT_NEAR(peak[50].y, -10.0f, 1e-4f);
        auto shelf = flat();
        OX_EQBandShapes::addLowShelf(shelf.data(), 101, 100, 10, c.width);
        // Full gain below the start, then the transition.
        const float k = 1.0f / (1.0f + 5.0f * (c.width * 0.01f) * (c.width * 0.01f));
        const auto start = static_cast<int32_t>(100 - 5 - 15 * k);
        EXPECT_EQ(extent(shelf).second, std::min(start + c.shelfTransition, 101) - 1) << "width " << c.width;
    }
    // A peak at 0 draws its right half only; at 101 its left half, ending at 100.
    auto low = flat();
    OX_EQBandShapes::addPeak(low.data(), 101, 0, 10, 0);
    EXPECT_EQ(extent(low), (std::pair<int32_t, int32_t>{0, 49}));
    auto high = flat();
    OX_EQBandShapes::addPeak(high.data(), 101, 101, 10, 0);
    EXPECT_EQ(extent(high), (std::pair<int32_t, int32_t>{51, 100}));
    // A high shelf mirrors the low shelf; a high pass mirrors the low pass.
    auto ls = flat(), hs = flat(), lp = flat(), hp = flat();
    OX_EQBandShapes::addLowShelf(ls.data(), 101, 40, 10, 0);
    OX_EQBandShapes::addHighShelf(hs.data(), 101, 60, 10, 0);
    OX_EQBandShapes::addLowPass(lp.data(), 101, 40, 6, 50);
    OX_EQBandShapes::addHighPass(hp.data(), 101, 60, 6, 50);
    for (int32_t i = 0; i < 101; ++i) {
        EXPECT_FLOAT_EQ(ls[static_cast<size_t>(i)].y, hs[static_cast<size_t>(100 - i)].y) << i;
        EXPECT_FLOAT_EQ(lp[static_cast<size_t>(i)].y, hp[static_cast<size_t>(100 - i)].y) << i;
    }
    // The pass band lies 48 + g above the zero line.
    EXPECT_EQ(lp[0].y, -54.0f);
    auto bp = flat();
    OX_EQBandShapes::addBandPass(bp.data(), 101, 50, 0, 0);
    EXPECT_EQ(extent(bp), (std::pair<int32_t, int32_t>{21, 79}));
}

TEST(BandEQ, SixBandLayoutsEditsAndMeters) {
    Quiet quiet;
    Bench b(221, 117);
    auto* eq = b.add<OX_View_EQ6_View>(OX_Rect{0, 0, 221, 117});
    Handles handles(b, eq, 7);
    EXPECT_TRUE(eq->wantsTimer());
    EXPECT_EQ(eq->bandLayout(0).size(), 6u);
    EXPECT_EQ(eq->bandLayout(7), (std::vector<OX_View_BandEQ::Shape>{OX_View_BandEQ::kLowShelf, OX_View_BandEQ::kPeak,
                                                                      OX_View_BandEQ::kPeak, OX_View_BandEQ::kHighShelf}));
    // Modes 2 and up stand on the bottom line, negative ones on the middle.
    set(eq, 38, 7);
    EXPECT_EQ(eq->zeroLine(), 107.0f);
    set(eq, 38, -1);
    EXPECT_EQ(eq->zeroLine(), 58.0f);
    set(eq, 38, 2.5f);  // halves away from zero
    EXPECT_EQ(eq->getMode(), 3);
    set(eq, 38, 0);

    // Output gain 30 puts its handle 56 pixels above the middle.
    set(eq, 18, 30);
    EXPECT_EQ(eq->gainHandleRect().y, 58.0f - 5.0f - 56.0f);
    set(eq, 18, 0);
    // Dragging the output-gain handle up by 10: +5, and it stops at 36.
    b.press(216, 58);
    EXPECT_EQ(eq->getSelection(), 6);
    b.drag(216, 48);
    EXPECT_EQ(eq->value(18), 5.0f);
    b.drag(216, -200);
    EXPECT_EQ(eq->value(18), 36.0f);
    b.release(216, -200);
    EXPECT_EQ(eq->getSelection(), -1);

    // A band handle (band 2 at frequency 40): placed where the pointer is.
    b.press(90, 58);
    EXPECT_EQ(eq->getSelection(), 2);
    b.drag(110, 38);
    EXPECT_EQ(eq->value(2), 50.0f);
    EXPECT_EQ(eq->value(8), 10.0f);
    b.release(110, 38);
    // With the context flag: the width follows the pointer upward.
    b.press(110, 38, 2);
    b.drag(110, 18);
    EXPECT_EQ(eq->value(14), 20.0f);
    b.release(110, 18);

    // Command copies the meter values into the set-points and starts no drag.
    b.bind(eq, 19 + 1, b.vi.freqM[1]);
    b.vi.values[static_cast<size_t>(b.vi.freqM[1])] = 66;
    b.tick();
    EXPECT_EQ(eq->value(20), 66.0f);
    b.press(5, 5, 8);
    EXPECT_EQ(eq->value(1), 66.0f);
    EXPECT_EQ(eq->getSelection(), -1);
}

TEST(BandEQ, SixBandMenuCopiesPastesAndClears) {
    Quiet quiet;
    std::fill(OX_View_EQ6_View::copyStore(), OX_View_EQ6_View::copyStore() + 19, 0.0f);
    Bench b(221, 117);
    auto* eq = b.add<OX_View_EQ6_View>(OX_Rect{0, 0, 221, 117});
    b.bind(eq, 6, b.vi.gain[0]);
    set(eq, 6, 9);
    // Paste before any copy: all 19 set-points become 0.
    b.menus.choose("Paste");
    b.press(5, 5, 2);
    EXPECT_EQ(b.menus.lastMenuText(), "Copy\nPaste\n-\nClear\n");
    for (int32_t p = 0; p < 19; ++p) EXPECT_EQ(eq->value(p), 0.0f) << p;
    set(eq, 6, 9);
    b.menus.choose("Copy");
    b.press(5, 5, 2);
    auto* other = b.add<OX_View_EQ6_View>(OX_Rect{0, 0, 221, 117});
    b.menus.choose("Paste");
    b.press(5, 5, 2);  // the newer view is on top
    EXPECT_EQ(other->value(6), 9.0f);
    b.vi.values[static_cast<size_t>(b.vi.gain[0])] = 9;
    b.bind(other, 38, b.vi.mode);
    b.menus.choose("Clear");
    b.press(5, 5, 2);
    EXPECT_EQ(b.menus.lastMenuText(), "Copy\nPaste\n-\nClear\n-\nEQ\n");
}

TEST(BandEQ, FourBandMenuSwitchesLayouts) {
    Quiet quiet;
    Bench b(221, 117);
    auto* eq = b.add<OX_View_EQView>(OX_Rect{0, 0, 221, 117});
    b.press(5, 5, 2);
    EXPECT_EQ(b.menus.lastMenuText(), "Copy\nPaste\n-\nClear\n");
    b.bind(eq, 26, b.vi.modeMax3);
    set(eq, 26, 2);
    b.press(5, 5, 2);
    EXPECT_EQ(b.menus.lastMenuText(), "Copy\nPaste\n-\nClear\n-\nEQ\nPeaks\nFilter LP-BP-BP-HP [x]\nBandpasses\n");
    b.bind(eq, 26, b.vi.modeMax4);
    b.menus.choose("Panned BPs");
    b.press(5, 5, 2);
    EXPECT_NE(b.menus.lastMenuText().find("Panned BPs\n"), std::string::npos);
    EXPECT_EQ(eq->getMode(), 4);
    EXPECT_EQ(eq->bandLayout(4), eq->bandLayout(3));
    EXPECT_EQ(eq->bandLayout(5), eq->bandLayout(0));
    // "Output Gain" does not raise the set-point curve; band ports do.
    EXPECT_EQ(eq->portOutputGain(), 12);
    EXPECT_EQ(eq->meterOffset(), 13);
}

TEST(BandEQ, DrawsSetPointAndMeterCurves) {
    Quiet quiet;
    Bench b(221, 117);
    auto* eq = b.add<OX_View_EQ6_View>(OX_Rect{0, 0, 221, 117});
    Handles handles(b, eq, 7);
    auto colour = [&](const char* n, uint32_t rgba, int32_t slot) {
        auto* c = new OX_Colour(&b.vm, n, rgba);
        b.vm.addColour(c);
        eq->setColour(c, slot);
    };
    colour("B6Back", 0x20242aff, 0);
    colour("B6Border", 0x606870ff, 1);
    colour("B6Value", 0xf0f0f0ff, 2);
    colour("B6Meter", 0xffa040ff, 3);
    const float gains[6] = {6, -5, 8, -3, 4, -6};
    for (int32_t k = 0; k < 6; ++k) {
        set(eq, 6 + k, gains[k]);
        set(eq, 12 + k, 15.0f * static_cast<float>(k));
        set(eq, 19 + 6 + k, gains[k] * 0.5f);
    }
    EXPECT_TRUE(b.golden("eq6_221.png"));
}

}  // namespace view_band_eq_test

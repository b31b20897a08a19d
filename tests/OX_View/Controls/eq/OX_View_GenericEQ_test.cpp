// The generic EQ: layouts chosen by the names of the mode parameter,
// values and meters, formant presets, handle editing, the context menu,
// band shapes from frames and analytic fallbacks, and its pictures.
#include <cmath>
#include <string>

#include "OX_View/Controls/eq/EQTestKit.h"
#include "OX_View/Controls/eq/OX_View_GenericEQ_View.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_generic_eq_test {

namespace {

using controltest::Quiet;
using eqtest::Bench;
using EQ = OX_View_GenericEQ_View;

EQ* addEq(Bench& b, float w = 221, float h = 117) { return b.add<EQ>(OX_Rect{0, 0, w, h}); }

void set(EQ* eq, int32_t port, float v) { eq->setParameterValue(port, &v); }

std::vector<int32_t> kinds(const EQ* eq) {
    return std::vector<int32_t>(eq->getBandKinds(), eq->getBandKinds() + eq->getBandCount());
}

std::vector<float> sentTo(const Bench& b, int32_t id) {
    std::vector<float> out;
    for (const auto& [who, v] : b.vi.sent)
        if (who == id) out.push_back(v);
    return out;
}

// A frame of a peak: edges at y 100, the peak at y 20, its x given.
UnoSpline::Array peakFrame(float peakX) {
    UnoSpline::Array a;
    for (const vec2& p : {vec2{0, 100}, vec2{peakX, 20}, vec2{100, 100}}) {
        UnoSpline::Point point = UnoSpline::Point::makeDefault();
        point.XY = p;
        a.insertPoint(point, -1);
    }
    return a;
}

// x of the work curve's highest point.
float peakXOf(const UnoSpline::Array& a) {
    int32_t best = 0;
    for (int32_t i = 1; i < a.pointsInUse(); ++i)
        if (a.points[i].XY.y < a.points[best].XY.y) best = i;
    return a.points[best].XY.x;
}

}  // namespace

TEST(GenericEQ, ModeNamesChooseLayoutsAndUnknownNamesFallBack) {
    Quiet quiet;
    Bench b(221, 117);
    EQ* eq = addEq(b);
    b.bind(eq, EQ::kPortMode, b.vi.mode);
    set(eq, EQ::kPortMode, 1);
    ASSERT_TRUE(eq->areConfigurationsBuilt());
    ASSERT_EQ(eq->getConfigurations().size(), 3u);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(eq->getConfigurations()[static_cast<size_t>(i)]->id, i);
    EXPECT_EQ(kinds(eq), (std::vector<int32_t>{2, 0, 0, 0, 0, 4}));
    EXPECT_FALSE(eq->isBandpassFamily());
    set(eq, EQ::kPortMode, 2);
    EXPECT_EQ(kinds(eq), (std::vector<int32_t>{3, 1, 1, 5}));
    EXPECT_TRUE(eq->isBandpassFamily());
    set(eq, EQ::kPortMode, 0.4f);  // rounds to 0
    EXPECT_EQ(kinds(eq), (std::vector<int32_t>{0, 0, 0, 0}));

    EQ* odd = addEq(b);
    Quiet::take();
    b.bind(odd, EQ::kPortMode, b.vi.oddMode);
    set(odd, EQ::kPortMode, 0);
    std::string log = Quiet::take();
    EXPECT_NE(log.find("Error: no configuration found for mode: Sideways."), std::string::npos) << log;
    EXPECT_EQ(odd->getConfigurations().size(), 3u);
    set(odd, EQ::kPortMode, 3);
    log = Quiet::take();
    EXPECT_NE(log.find("no matching filter configuration found for mode: 3. will use 6 band as fallback"),
              std::string::npos)
        << log;
    EXPECT_EQ(kinds(odd), (std::vector<int32_t>{2, 0, 0, 0, 0, 4}));
    // The same mode again changes nothing and logs nothing.
    set(odd, EQ::kPortMode, 3);
    EXPECT_EQ(Quiet::take().find("no matching"), std::string::npos);
}

TEST(GenericEQ, ModeBeforeTheParameterIsRememberedUntilTheFirstDraw) {
    Quiet quiet;
    Bench b(221, 117);
    EQ* eq = addEq(b);
    set(eq, EQ::kPortMode, 2);
    EXPECT_NE(Quiet::take().find("no ports yet?"), std::string::npos);
    EXPECT_FALSE(eq->areConfigurationsBuilt());
    EXPECT_EQ(eq->getPendingMode(), 2);
    EXPECT_EQ(eq->getBandCount(), 6);  // the fallback shows meanwhile
    // The parameter arrives without a value of its own; the first draw
    // builds the list and applies the remembered mode.
    eq->getPort(EQ::kPortMode)->parameter = b.vi.getParamInfo(b.vi.mode, false);
    b.vm.drawRegion(b.root->getRect());
    EXPECT_EQ(eq->getCurrentMode(), 2);
    EXPECT_TRUE(eq->isBandpassFamily());
}

TEST(GenericEQ, MeterValuesAreClampedAndPolledOnceAMeterPortIsBound) {
    Quiet quiet;
    Bench b(221, 117);
    EQ* eq = addEq(b);
    EXPECT_FALSE(eq->wantsTimer());
    b.bind(eq, EQ::kPortFreqM, b.vi.freqM[0]);
    b.bind(eq, EQ::kPortGainM, b.vi.gainM[0]);
    EXPECT_TRUE(eq->wantsTimer());
    set(eq, EQ::kPortFreqM, 150);
    EXPECT_EQ(eq->getCell(EQ::kPortFreqM), 100.0f);
    set(eq, EQ::kPortFreq, 150);  // static values are stored as they come
    EXPECT_EQ(eq->getCell(EQ::kPortFreq), 150.0f);

    b.vi.values[static_cast<size_t>(b.vi.gainM[0])] = 7;
    b.vi.values[static_cast<size_t>(b.vi.freqM[0])] = 30;
    b.tick();
    EXPECT_EQ(eq->getCell(EQ::kPortGainM), 7.0f);
    EXPECT_EQ(eq->getCell(EQ::kPortFreqM), 30.0f);
    // The meter curve follows: the meter band now lifts the response.
    eq->setColour(b.vm.findColour("grey20"), EQ::kMeter);
    b.vm.drawRegion(b.root->getRect());
    float highest = 1000;
    for (const vec2& p : eq->getResponsePoints()) highest = std::min(highest, p.y);
    EXPECT_LT(highest, eq->baseline() - 10.0f);
}

TEST(GenericEQ, FormantPresetWritesFourBandsInOneUndoStep) {
    Quiet quiet;
    Bench b(221, 117);
    EQ* eq = addEq(b);
    b.bind(eq, EQ::kPortMode, b.vi.mode);
    set(eq, EQ::kPortMode, 0);
    for (int32_t k = 0; k < 5; ++k) {
        b.bind(eq, EQ::kPortFreq + k, b.vi.freq[k]);
        b.bind(eq, EQ::kPortGain + k, b.vi.gain[k]);
        b.bind(eq, EQ::kPortQ + k, b.vi.q[k]);
    }
    b.vi.sent.clear();
    b.menus.choose("Preset Formants/Female A");
    b.press(100, 5, 2);
    b.release(100, 5);
    // The fast logarithm's 46.313 (exact log2 gives 46.361), sent in hundredths.
    EXPECT_NEAR(b.value(b.vi.freq[0]), 46.313f, 0.005f);
    EXPECT_EQ(b.value(b.vi.gain[0]), 0.0f);
    EXPECT_EQ(b.value(b.vi.q[0]), 70.0f);
    EXPECT_NEAR(b.value(b.vi.freq[3]), 12.0f * (EQ::fastLog2(3499.77f) - 8.7861328125f) + 36.0f, 0.005f);
    EXPECT_EQ(b.value(b.vi.gain[2]), -12.5f);
    EXPECT_TRUE(sentTo(b, b.vi.freq[4]).empty());
    EXPECT_EQ(b.undoNames().size(), 1u);
    // The menu lists the presets in byte order, children first.
    EXPECT_NE(b.menus.lastMenuText().find("Preset Formants\n  Child A\n"), std::string::npos)
        << b.menus.lastMenuText();

    Quiet::take();
    eq->applyFormantPreset("Robot");
    EXPECT_NE(Quiet::take().find("not in it?!?"), std::string::npos);
}

TEST(GenericEQ, HandleDragsMoveFrequencyGainAndQ) {
    Quiet quiet;
    Bench b(221, 117);
    EQ* eq = addEq(b);
    b.bind(eq, EQ::kPortMode, b.vi.mode);
    set(eq, EQ::kPortMode, 0);  // four peaks at 0, 100, 50 and 33.33
    // Shift: 100 pixels are one unit.
    b.press(110, 58, 1);
    EXPECT_EQ(eq->getActiveBand(), 2);
    b.drag(210, 58);
    EXPECT_FLOAT_EQ(eq->getCell(EQ::kPortFreq + 2), 51.0f);
    EXPECT_EQ(b.vm.getStatusInfo(0)->getLabel(), "Band 3");
    b.release(210, 58);
    EXPECT_EQ(eq->getActiveBand(), -1);
    // Plain: two pixels per unit; up raises the gain.
    b.press(76.67f, 58);
    b.drag(176.67f, 48);
    b.release(176.67f, 48);
    EXPECT_NEAR(eq->getCell(EQ::kPortFreq + 3), 83.333f, 1e-3f);
    EXPECT_FLOAT_EQ(eq->getCell(EQ::kPortGain + 3), 5.0f);
    // Control: 30 pixels up raise Q by 30; with Option every band's Q.
    set(eq, EQ::kPortQ + 0, 10);
    b.press(110 + 2, 58, 2);
    b.drag(112, 28);
    b.release(112, 28);
    EXPECT_FLOAT_EQ(eq->getCell(EQ::kPortQ + 2), 30.0f);
    EXPECT_FLOAT_EQ(eq->getCell(EQ::kPortQ + 0), 10.0f);
    b.press(112, 58, 2 | 4);
    b.drag(112, -100);
    b.release(112, -100);
    EXPECT_FLOAT_EQ(eq->getCell(EQ::kPortQ + 2), 100.0f);
    EXPECT_FLOAT_EQ(eq->getCell(EQ::kPortQ + 0), 100.0f);

    // The output-gain handle: 10 pixels up are 5 dB, it stops at 36.
    b.press(218, 58);
    EXPECT_EQ(eq->getActiveBand(), 4);
    b.drag(218, 48);
    EXPECT_FLOAT_EQ(eq->getCell(EQ::kPortOutputGain), 5.0f);
    b.drag(218, -300);
    EXPECT_FLOAT_EQ(eq->getCell(EQ::kPortOutputGain), 36.0f);
    b.release(218, -300);

    EXPECT_EQ(EQ::bandStatusText(60, 3), "3.00 dB @ 1.76 kHz");
    EXPECT_EQ(EQ::bandStatusText(36, 3), "3.00 dB @ 440 Hz");
}

TEST(GenericEQ, DoubleClickResetsOnlyTheGainInOneStep) {
    Quiet quiet;
    Bench b(221, 117);
    EQ* eq = addEq(b);
    b.bind(eq, EQ::kPortGain + 2, b.vi.gain[2]);
    b.bind(eq, EQ::kPortFreq + 2, b.vi.freq[2]);
    b.vi.values[static_cast<size_t>(b.vi.gain[2])] = 10;
    set(eq, EQ::kPortGain + 2, 10);
    set(eq, EQ::kPortFreq + 2, 50);
    b.doubleClick(110, 58.5f - 20);
    EXPECT_EQ(eq->getCell(EQ::kPortGain + 2), 0.0f);
    EXPECT_EQ(eq->getCell(EQ::kPortFreq + 2), 50.0f);
    EXPECT_EQ(b.undoNames(), (std::vector<std::string>{"Change Parameter"}));
}

TEST(GenericEQ, ContextMenuCopiesAcrossEditorsAndSendsModesAndActions) {
    Quiet quiet;
    EQ::resetCopyBuffer();
    Bench b(221, 117);
    EQ* eq = addEq(b);
    b.bind(eq, EQ::kPortActions, b.vi.actions);
    b.bind(eq, EQ::kPortGain + 1, b.vi.gain[1]);
    b.menus.choose("Paste");  // disabled before any copy: nothing happens
    b.press(100, 5, 2);
    EXPECT_EQ(b.menus.lastMenuText(), "Copy\nPaste\n-\nClear\n-\nB\n-\nC\n");
    EXPECT_TRUE(b.vi.sent.empty());

    b.menus.choose("C");
    b.press(100, 5, 2);
    EXPECT_EQ(sentTo(b, b.vi.actions), (std::vector<float>{3, 0}));

    // A copy in one editor pastes in another.
    set(eq, EQ::kPortGain + 1, 7);
    b.menus.choose("Copy");
    b.press(100, 5, 2);
    Bench other(221, 117);
    EQ* second = addEq(other);
    other.bind(second, EQ::kPortGain + 1, other.vi.gain[1]);
    other.menus.choose("Paste");
    other.press(100, 5, 2);
    EXPECT_EQ(other.value(other.vi.gain[1]), 7.0f);
    // Clear puts bound ports to their defaults.
    b.menus.choose("Clear");
    b.press(100, 5, 2);
    EXPECT_EQ(b.value(b.vi.gain[1]), 0.0f);
    // Command re-sends the static values of bound ports and leaves the click.
    set(eq, EQ::kPortGain + 1, 4);
    b.vi.sent.clear();
    const vec2 at{100, 5};
    EXPECT_FALSE(eq->mouseDown(&at, 8));
    EXPECT_EQ(sentTo(b, b.vi.gain[1]), (std::vector<float>{4}));
    EXPECT_EQ(eq->getActiveBand(), -1);
}

TEST(GenericEQ, ModeEntriesSendTheValueTheyName) {
    Quiet quiet;
    Bench b(221, 117);
    EQ* eq = addEq(b);
    b.bind(eq, EQ::kPortMode, b.vi.fromOne);  // 1 "4 Peaks", 2 "LP-BP-BP-HP"
    set(eq, EQ::kPortMode, 1);
    b.menus.choose("LP-BP-BP-HP");
    b.press(100, 5, 2);
    EXPECT_NE(b.menus.lastMenuText().find("4 Peaks [x]\nLP-BP-BP-HP\n"), std::string::npos)
        << b.menus.lastMenuText();
    EXPECT_EQ(b.value(b.vi.fromOne), 2.0f);
    EXPECT_EQ(eq->getCurrentMode(), 2);
    EXPECT_TRUE(eq->isBandpassFamily());
}

TEST(GenericEQ, QChoosesTheFramesToMorph) {
    struct Case {
        int32_t frames;
        float q;
        int32_t first, second;
        float fraction;
    };
    for (const Case& c : {Case{5, 0, 0, 1, 0}, Case{5, 100, 4, 4, 0}, Case{5, 60, 2, 3, 0.4f}, Case{1, 60, 0, 0, 0},
                          Case{2, 50, 0, 1, 0.5f}}) {
        int32_t first = -1, second = -1;
        float fraction = -1;
        EQ::framePair(c.frames, c.q, &first, &second, &fraction);
        EXPECT_EQ(first, c.first) << c.frames << " frames at Q " << c.q;
        EXPECT_EQ(second, c.second) << c.frames << " frames at Q " << c.q;
        EXPECT_NEAR(fraction, c.fraction, 1e-5f) << c.frames << " frames at Q " << c.q;
    }
}

TEST(GenericEQ, BandCurvesMorphFramesAndFitFrequencyAndGain) {
    Quiet quiet;
    Bench b(221, 117);
    EQ* eq = addEq(b);
    b.bind(eq, EQ::kPortMode, b.vi.mode);
    set(eq, EQ::kPortMode, 0);  // four peaks
    std::vector<UnoSpline::Array> frames;
    for (int32_t j = 0; j < 5; ++j) frames.push_back(peakFrame(40.0f + 5.0f * static_cast<float>(j)));
    frames.push_back(peakFrame(50));
    frames.back().points[1].XY.y = 100;  // flat: dropped
    UnoSpline::Array two;
    two.insertPoint(UnoSpline::Point::makeDefault(), -1);
    frames.push_back(two);  // too short: dropped
    eq->setSourceFrames(EQ::kPeaking, frames);
    ASSERT_EQ(eq->getShapeStore(EQ::kPeaking).frames.size(), 5u);
    EXPECT_EQ(eq->getShapeStore(EQ::kPeaking).edgeLevel[0], 100.0f);
    EXPECT_EQ(eq->getShapeStore(EQ::kPeaking).peakLevel[0], 20.0f);

    // Band 3 at frequency 50 and gain 6: the frame's 200 units of x span
    // f - 100 .. f + 100, the peak stands 12 pixels above the 0 dB line.
    set(eq, EQ::kPortFreq + 2, 50);
    set(eq, EQ::kPortGain + 2, 6);
    set(eq, EQ::kPortQ + 2, 0);
    ASSERT_TRUE(eq->makeSpline(2, false));
    const float left = eq->left();
    EXPECT_NEAR(peakXOf(eq->getWorkCurve()), left + 2 * (50 - 100 + 90), 1e-3f);  // frame 0's peak at 40
    float top = 1000;
    for (int32_t i = 0; i < eq->getWorkCurve().pointsInUse(); ++i) top = std::min(top, eq->getWorkCurve().points[i].XY.y);
    EXPECT_NEAR(top, eq->centreY() - 12.0f, 1e-3f);
    // Cropped to the visible frequencies.
    EXPECT_GE(eq->getWorkCurve().points[0].XY.x, left);
    set(eq, EQ::kPortQ + 2, 60);  // frames 2 and 3 at 0.4: a peak at 52
    ASSERT_TRUE(eq->makeSpline(2, false));
    EXPECT_NEAR(peakXOf(eq->getWorkCurve()), left + 2 * (50 - 100 + 102), 1e-2f);
    set(eq, EQ::kPortQ + 2, 100);
    ASSERT_TRUE(eq->makeSpline(2, false));
    EXPECT_NEAR(peakXOf(eq->getWorkCurve()), left + 2 * (50 - 100 + 110), 1e-3f);
    // A gain of 0 collapses the band onto the 0 dB line.
    set(eq, EQ::kPortGain + 2, 0);
    ASSERT_TRUE(eq->makeSpline(2, false));
    for (int32_t i = 0; i < eq->getWorkCurve().pointsInUse(); ++i)
        EXPECT_NEAR(eq->getWorkCurve().points[i].XY.y, eq->centreY(), 1e-4f);
}

TEST(GenericEQ, WithoutFramesBandsUseTheAnalyticShapes) {
    Quiet quiet;
    Bench b(221, 117);
    EQ* eq = addEq(b);
    EXPECT_FALSE(eq->makeSpline(0, false));
    // A peak at column 50 of 101: full gain at its centre, nothing beyond
    // its half width, symmetric around it.
    std::vector<vec2> columns(101, vec2{0, 0});
    eq->addPeakShape(columns.data(), 101, 50, 10, 0);
    EXPECT_NEAR(columns[50].y, -10.0f, 1e-4f);
    EXPECT_NEAR(columns[40].y, columns[60].y, 0.5f);
    EXPECT_NEAR(columns[0].y, 0.0f, 1e-3f);
    EXPECT_NEAR(columns[100].y, 0.0f, 1e-3f);
    // Shelves hold the full gain on their side.
    std::fill(columns.begin(), columns.end(), vec2{0, 0});
    eq->addLowShelfShape(columns.data(), 101, 50, 10, 0);
    EXPECT_NEAR(columns[0].y, -10.0f, 1e-4f);
    EXPECT_GT(columns[100].y, -0.5f);
    std::fill(columns.begin(), columns.end(), vec2{0, 0});
    eq->addHighShelfShape(columns.data(), 101, 50, 10, 0);
    EXPECT_NEAR(columns[100].y, -10.0f, 1e-4f);
    EXPECT_GT(columns[0].y, -0.5f);
    // Passes stand 48 pixels plus the gain above their floor on the pass side.
    std::fill(columns.begin(), columns.end(), vec2{0, 0});
    eq->addLowPassShape(columns.data(), 101, 50, 0, 0);
    EXPECT_NEAR(columns[0].y, -48.0f, 1e-4f);
    EXPECT_EQ(columns[100].y, 0.0f);
    std::fill(columns.begin(), columns.end(), vec2{0, 0});
    eq->addHighPassShape(columns.data(), 101, 50, 0, 0);
    EXPECT_NEAR(columns[100].y, -48.0f, 1e-4f);
    EXPECT_EQ(columns[0].y, 0.0f);
    std::fill(columns.begin(), columns.end(), vec2{0, 0});
    eq->addAnalyticBandShape(columns.data(), 101, EQ::kBandPass, 50, 0, 0);
    EXPECT_LT(columns[45].y, -40.0f);
    EXPECT_EQ(columns[0].y, 0.0f);
    EXPECT_EQ(columns[100].y, 0.0f);
    std::fill(columns.begin(), columns.end(), vec2{0, 0});
    eq->addAnalyticBandShape(columns.data(), 101, 9, 50, 10, 0);  // no such kind
    EXPECT_EQ(columns[50].y, 0.0f);
}

TEST(GenericEQ, OutlineAlphaFollowsLumaWithoutDividingByZero) {
    EXPECT_EQ(EQ::outlineAlpha(0, 0, 0, 0.8f, true, 0.5f), 0.8f);
    EXPECT_EQ(EQ::outlineAlpha(0, 0, 0, 0.8f, false, 0.5f), 1.0f);  // black: clamped, not infinite
    EXPECT_NEAR(EQ::outlineAlpha(1, 1, 1, 0.8f, false, 0.5f), 0.4f, 1e-5f);
    EXPECT_GT(EQ::outlineAlpha(0.4f, 0.4f, 0.4f, 0.6f, false, 0.5f), EQ::outlineAlpha(0.8f, 0.8f, 0.8f, 0.6f, false, 0.5f));
}

namespace {

void styleEq(Bench& b, EQ* eq) {
    auto colour = [&](const char* n, uint32_t rgba, int32_t slot) {
        auto* c = new OX_Colour(&b.vm, n, rgba);
        b.vm.addColour(c);
        eq->setColour(c, slot);
    };
    colour("EqBack", 0x1c2026ffu, EQ::kBackground);
    colour("EqBorder", 0x5a6270ffu, EQ::kBorder);
    colour("EqValue", 0xf0f0f0ffu, EQ::kValue);
    colour("EqMeter", 0xffb040ffu, EQ::kMeter);
    colour("EqNeutral", 0x707888ffu, EQ::kNeutralLine);
    colour("EqRing", 0xffffffffu, EQ::kHandleOutline);
    colour("EqText", 0x101010ffu, EQ::kHandleText);
    colour("EqGain", 0x40c0ffffu, EQ::kGainHandle);
    const uint32_t fills[6] = {0x3060c060u, 0x30c06060u, 0xc0603060u, 0xc0c03060u, 0x60c0c060u, 0xc060c060u};
    for (int32_t k = 0; k < 6; ++k) {
        const std::string n = std::to_string(k);
        colour(("EqHandle" + n).c_str(), fills[k] | 0xffu, EQ::kHandle1 + k);
        colour(("EqFill" + n).c_str(), fills[k], EQ::kFill1 + k);
        colour(("EqOutline" + n).c_str(), fills[k] | 0xffu, EQ::kOutline1 + k);
    }
    const float gains[6] = {6, -8, 10, -4, 5, -6};
    const float freqs[6] = {10, 28, 45, 62, 78, 92};
    for (int32_t k = 0; k < 6; ++k) {
        set(eq, EQ::kPortFreq + k, freqs[k]);
        set(eq, EQ::kPortGain + k, gains[k]);
        set(eq, EQ::kPortQ + k, 20.0f * static_cast<float>(k));
        set(eq, EQ::kPortFreqM + k, freqs[k] + 3);
        set(eq, EQ::kPortGainM + k, gains[k] * 0.5f);
    }
    set(eq, EQ::kPortOutputGain, 8);
}

}  // namespace

TEST(GenericEQ, DrawsBandsResponsesAndHandlesAtBothScales) {
    Quiet quiet;
    {
        Bench b(221, 117);
        EQ* eq = addEq(b);
        styleEq(b, eq);
        EXPECT_TRUE(b.golden("generic_eq_221.png"));
        EXPECT_EQ(eq->getResolution(), 301);
    }
    {
        Bench b(442, 234);
        EQ* eq = addEq(b, 442, 234);
        styleEq(b, eq);
        EXPECT_TRUE(b.golden("generic_eq_442.png"));
        EXPECT_EQ(eq->getResolution(), 602);
    }
}

TEST(GenericEQ, BandpassLayoutsDrawEachBandOnTheBottomLine) {
    Quiet quiet;
    Bench b(221, 117);
    EQ* eq = addEq(b);
    styleEq(b, eq);
    b.bind(eq, EQ::kPortMode, b.vi.mode);
    set(eq, EQ::kPortMode, 2);  // "LP-BP-BP-HP": no summed curve, outlines of the meter bands
    ASSERT_TRUE(eq->isBandpassFamily());
    EXPECT_EQ(eq->baseline(), 107.0f);
    EXPECT_TRUE(b.golden("generic_eq_bandpass_221.png"));
}

}  // namespace view_generic_eq_test

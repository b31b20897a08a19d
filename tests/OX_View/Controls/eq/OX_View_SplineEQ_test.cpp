// The spline EQ: port values to bands, the axes, the biquad responses
// resampled per pixel column, handles, hover, wheel and its picture.
#include <cmath>
#include <string>

#include "OX_View/Controls/eq/EQTestKit.h"
#include "OX_View/Controls/eq/OX_View_SplineEQ.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_spline_eq_test {

namespace {

using controltest::Quiet;
using eqtest::Bench;
using SEQ = OX_View_SplineEQ;

void set(SEQ* c, int32_t port, float v) { c->setParameterValue(port, &v); }

SEQ* addEq(Bench& b) {
    SEQ* eq = b.add<SEQ>(OX_Rect{0, 0, 221, 117});
    b.vm.drawRegion(b.root->getRect());
    return eq;
}

void draw(Bench& b) { b.vm.drawRegion(b.root->getRect()); }

// The y of a band's stored curve at a plot-relative x.
float curveY(const std::vector<vec2>& curve, float x) {
    for (size_t i = 1; i < curve.size(); ++i)
        if (curve[i].x >= x && curve[i - 1].x <= x && curve[i].x > curve[i - 1].x) {
            const float t = (x - curve[i - 1].x) / (curve[i].x - curve[i - 1].x);
            return curve[i - 1].y + t * (curve[i].y - curve[i - 1].y);
        }
    return NAN;
}

}  // namespace

TEST(SplineEQ, PortValuesSetBandsAndIgnoreTheMissingBands) {
    Quiet quiet;
    Bench b(221, 117);
    SEQ* eq = addEq(b);
    struct QCase {
        float value, q;
    };
    for (const QCase& c : {QCase{50, 4}, QCase{0, 0.1f}, QCase{100, 12}}) {
        set(eq, SEQ::kPortQ + 1, c.value);
        EXPECT_NEAR(eq->band(1).q, c.q, 1e-3f) << "Q value " << c.value;
    }
    set(eq, SEQ::kPortFreq + 2, 36);
    EXPECT_NEAR(eq->band(2).frequency, 440.0f, 1e-3f);
    set(eq, SEQ::kPortGain + 3, -4);
    EXPECT_EQ(eq->band(3).gain, -4.0f);
    // Bands 5 to 8 have no record: their values change nothing.
    for (int32_t port : {4, 7, 12, 15, 20, 23}) set(eq, port, 99);
    for (int32_t k = 0; k < SEQ::kBands; ++k) EXPECT_NE(eq->band(k).frequencyValue, 99.0f);
    EXPECT_EQ(eq->band(0).q, 1.0f);
    Quiet::take();
    set(eq, SEQ::kPortSnapshotMorph, 0.25f);
    const std::string morphLog = Quiet::take();
    EXPECT_NE(morphLog.find("MORPH: 0.25"), std::string::npos) << morphLog;
    // Corners at or above the Nyquist frequency stay finite.
    set(eq, SEQ::kPortFreq + 1, 150);
    EXPECT_TRUE(std::isfinite(eq->magnitudeDb(eq->band(1), 1000)));
}

TEST(SplineEQ, ResponsesLandOnTheirAxes) {
    Quiet quiet;
    Bench b(221, 117);
    SEQ* eq = addEq(b);
    const OX_Rect plot = eq->plot();
    EXPECT_EQ(plot.w, 205.0f);
    EXPECT_EQ(plot.h, 101.0f);
    EXPECT_NEAR(eq->xOfFrequency(10), 0.0f, 1e-4f);  // below 20 Hz: the left edge
    EXPECT_NEAR(eq->frequencyOfX(eq->xOfFrequency(1000)), 1000.0f, 15.0f);
    // A +6 dB peak at 1 kHz plots +6 dB at X(1 kHz) within half a pixel.
    set(eq, SEQ::kPortFreq + 1, 12.0f * std::log2(1000.0f / 55.0f));
    set(eq, SEQ::kPortGain + 1, 6);
    set(eq, SEQ::kPortQ + 1, 50);
    draw(b);
    const float x = eq->xOfFrequency(eq->band(1).frequency);
    const float expected = eq->yOfGain(6) - plot.y - eq->getOffset();
    EXPECT_NEAR(curveY(eq->curves()[1], x), expected, 0.5f);
    // One point per pixel column, inside the plot.
    for (const vec2& p : eq->curves()[1]) {
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, plot.w);
    }
    EXPECT_EQ(eq->mixed().size(), 205u);
    // The handle sits at the band's frequency and gain.
    EXPECT_NEAR(eq->handles()[1].x, x, 1e-4f);
    EXPECT_NEAR(eq->handles()[1].y, eq->yOfGain(6), 1e-4f);

    // Global gain +12 dB lifts every curve, handle and the zero line by H/2.
    const float before = eq->handles()[1].y;
    set(eq, SEQ::kPortGlobalGain, 12);
    EXPECT_NEAR(eq->getOffset(), -plot.h / 2.0f, 1e-4f);
    draw(b);
    EXPECT_NEAR(eq->handles()[1].y, before - plot.h / 2.0f, 1e-4f);
    set(eq, SEQ::kPortGlobalGain, 0);
    EXPECT_NEAR(eq->getOffset(), 0.0f, 1e-4f);
}

TEST(SplineEQ, HandlesDragHoverWheelAndReset) {
    Quiet quiet;
    Bench b(221, 117);
    SEQ* eq = addEq(b);
    b.bind(eq, SEQ::kPortFreq + 1, b.vi.freq[1]);
    b.bind(eq, SEQ::kPortGain + 1, b.vi.gain[1]);
    b.bind(eq, SEQ::kPortQ + 1, b.vi.q[1]);
    draw(b);
    const vec2 h{eq->handles()[1].x + eq->plot().x, eq->handles()[1].y};
    // A wheel step over no handle changes nothing.
    const float q = eq->band(1).q;
    b.wheel(5, 5, 10);
    EXPECT_EQ(eq->band(1).q, q);
    // Hover, then the wheel changes Q along the power law.
    vec2 at = h;
    eq->mouseMoved(nullptr, &at);
    EXPECT_EQ(eq->getHovered(), 1);
    eq->mouseWheel(10, 0);
    EXPECT_GT(eq->band(1).q, q);
    EXPECT_NEAR(eq->band(1).q, eq->qOfValue(eq->band(1).qValue), 1e-4f);
    EXPECT_EQ(b.value(b.vi.q[1]), std::floor(eq->band(1).qValue * 100.0f + 0.5f) / 100.0f);
    // Engine values while hovering are shown.
    set(eq, SEQ::kPortGain + 2, 3);
    EXPECT_EQ(eq->band(2).gain, 3.0f);

    // A drag to the plot's top at 440 Hz's x: 12 dB and frequency value 36.
    draw(b);
    b.press(h.x, h.y);
    ASSERT_TRUE(eq->isDragging());
    const float x440 = eq->xOfFrequency(440) + eq->plot().x;
    b.drag(x440, eq->plot().y);
    EXPECT_NEAR(eq->band(1).gain, 12.0f, 1e-4f);
    EXPECT_NEAR(eq->band(1).frequencyValue, 36.0f, 0.05f);
    EXPECT_NEAR(b.value(b.vi.gain[1]), 12.0f, 1e-4f);
    // While dragging, the dragged band's gain from the engine is ignored, others apply.
    set(eq, SEQ::kPortGain + 1, -3);
    EXPECT_NEAR(eq->band(1).gain, 12.0f, 1e-4f);
    set(eq, SEQ::kPortQ + 1, 50);
    EXPECT_NEAR(eq->band(1).q, 4.0f, 1e-3f);
    b.release(x440, eq->plot().y);
    EXPECT_FALSE(eq->isDragging());

    // A double-click on the handle resets its gain.
    draw(b);
    b.doubleClick(eq->handles()[1].x + eq->plot().x, eq->handles()[1].y);
    EXPECT_EQ(eq->band(1).gain, 0.0f);
    EXPECT_EQ(b.value(b.vi.gain[1]), 0.0f);
}

TEST(SplineEQ, DrawsFilledBandsTheMixAndTheHoverLabel) {
    Quiet quiet;
    Bench b(221, 117);
    SEQ* eq = addEq(b);
    auto colour = [&](const char* n, uint32_t rgba, int32_t slot) {
        auto* c = new OX_Colour(&b.vm, n, rgba);
        b.vm.addColour(c);
        eq->setColour(c, slot);
    };
    b.root->setColour(b.vm.findColour("grey20"), 0);
    colour("SZero", 0x808890ff, SEQ::kZeroLine);
    colour("SMix", 0xffffffff, SEQ::kMixedCurve);
    const uint32_t hues[4] = {0x4080ff00u, 0x40d08000u, 0xffa04000u, 0xd060e000u};
    for (int32_t k = 0; k < 4; ++k) {
        const std::string n = std::to_string(k);
        colour(("SH" + n).c_str(), hues[k] | 0xffu, SEQ::kHandle1 + k);
        colour(("SC" + n).c_str(), hues[k] | 0xffu, SEQ::kCurve1 + k);
        colour(("SF" + n).c_str(), hues[k] | 0x50u, SEQ::kFill1 + k);
        colour(("SHH" + n).c_str(), 0xffffffffu, SEQ::kHoveredHandle1 + k);
        colour(("SHC" + n).c_str(), 0xffffffffu, SEQ::kHoveredCurve1 + k);
        colour(("SHF" + n).c_str(), hues[k] | 0x90u, SEQ::kHoveredFill1 + k);
    }
    const float gains[4] = {4, -6, 7, -3};
    for (int32_t k = 0; k < 4; ++k) set(eq, SEQ::kPortGain + k, gains[k]);
    draw(b);
    vec2 at{eq->handles()[2].x + eq->plot().x, eq->handles()[2].y};
    eq->mouseMoved(nullptr, &at);
    EXPECT_TRUE(b.golden("spline_eq_221.png"));
}

}  // namespace view_spline_eq_test

#include "ObjectLibrary/OX_UnorderedSpline_Morphing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvexFrame/std/LogCapture.h"

namespace {

using UnoSpline::Array;
using UnoSpline::MorphLogics;
using UnoSpline::Point;
using UnoSpline::UNO_MorphLogic;
using Match = UNO_MorphLogic::Match;

Array curveOf(std::initializer_list<std::pair<float, float>> xy) {
    Array a;
    for (const auto& [x, y] : xy) {
        Point p = Point::makeDefault();
        p.XY = {x, y};
        a.insertPoint(p, -1);
    }
    return a;
}

std::vector<float> xs(const Array& a) {
    std::vector<float> v;
    for (int32_t i = 0; i < a.numPoints; ++i) v.push_back(a.points[i].XY.x);
    return v;
}

// The morph data is too large for the stack.
struct Rig {
    std::unique_ptr<UNO_MorphLogic::morphData> data = std::make_unique<UNO_MorphLogic::morphData>();
    std::unique_ptr<MorphLogics> logics = std::make_unique<MorphLogics>(data.get());
    std::unique_ptr<Array> out = std::make_unique<Array>();

    UNO_MorphLogic& load(uint32_t number, const Array& source, const Array& target) {
        data->setCurves(source, target);
        UNO_MorphLogic& logic = *logics->get(number);
        logic.createMatches();
        return logic;
    }
    std::vector<Match> matches() const { return {data->matches, data->matches + data->matchCount}; }
};

Array zigzag(int32_t points, float phase) {
    Array a;
    for (int32_t i = 0; i < points; ++i) {
        Point p = Point::makeDefault();
        p.XY = {float(i) / float(points - 1), 0.5f + 0.4f * std::sin(float(i) * 0.9f + phase) * ((i % 3) ? 1.0f : -0.5f)};
        a.insertPoint(p, -1);
    }
    return a;
}

TEST(CurveMorph, EndsAreTheCurvesThemselves) {
    Array source = curveOf({{0, 0.2f}, {0.3f, 0.9f}, {0.5f, 0.1f}, {1, 0.4f}});
    source.points[1].flags |= UnoSpline::PF_MORPH_VECTOR | UnoSpline::PF_SELECTED;
    source.points[1].MV = {0.4f, 0.5f};
    source.morphEaseIn = 0.3f;
    source.loopEndX = 0.5f;
    Array target = curveOf({{0, 0.8f}, {0.25f, 0.3f}, {0.6f, 0.7f}, {0.8f, 0.2f}, {1, 0.5f}});
    target.morphType = 0;
    target.options = UnoSpline::OPT_ENVELOPE;
    Rig rig;
    for (uint32_t number = 0; number < 5; ++number) {
        UNO_MorphLogic& logic = rig.load(number, source, target);
        // The copies, as they stand after the matching (which may mark them).
        const Array s = rig.data->sourceCopy, t = rig.data->targetCopy;
        logic.morph(*rig.out, 0.0f);
        EXPECT_EQ(std::memcmp(rig.out.get(), &s, sizeof(Array)), 0) << MorphLogics::kNames[number];
        logic.morph(*rig.out, 1.0f);
        EXPECT_EQ(std::memcmp(rig.out.get(), &t, sizeof(Array)), 0) << MorphLogics::kNames[number];
        // In between, a curve of sorted points inside both spans.
        logic.morph(*rig.out, 0.5f);
        ASSERT_GE(rig.out->numPoints, 2) << MorphLogics::kNames[number];
        for (int32_t i = 1; i < rig.out->numPoints; ++i)
            EXPECT_LE(rig.out->points[i - 1].XY.x, rig.out->points[i].XY.x) << MorphLogics::kNames[number];
    }
    // Source and target untouched as given; unknown numbers logged.
    velorin::test::StderrPieces log;
    EXPECT_EQ(rig.logics->get(7), nullptr);
    EXPECT_NE(log.text().find("unknown MorphLogic 7"), std::string::npos);
}

TEST(CurveMorph, PointByPointFansOut) {
    Rig rig;
    rig.load(1, curveOf({{0, 0}, {0.5f, 1}, {1, 0}}), curveOf({{0, 0}, {0.25f, 1}, {0.5f, 0}, {0.75f, 1}, {1, 0}}));
    const std::vector<Match> m = rig.matches();
    ASSERT_EQ(m.size(), 5u);
    const int32_t targets[] = {2, 3, 4};
    const int32_t sourceRoles[] = {UNO_MorphLogic::kFirst, UNO_MorphLogic::kMiddle, UNO_MorphLogic::kLast};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(m[size_t(2 + k)].sourceIndex, 2);
        EXPECT_EQ(m[size_t(2 + k)].targetIndex, targets[k]);
        EXPECT_EQ(m[size_t(2 + k)].sourceRole, sourceRoles[k]);
        EXPECT_EQ(m[size_t(2 + k)].targetRole, UNO_MorphLogic::kOne);
    }
    // At a small amount the fanned-out copies sit near the source's last point.
    rig.logics->get(1)->morph(*rig.out, 0.01f);
    ASSERT_EQ(rig.out->numPoints, 5);
    EXPECT_NEAR(rig.out->points[4].XY.x, 1.0f, 1e-6);
    EXPECT_NEAR(rig.out->points[2].XY.x, 0.995f, 1e-6);

    // An empty curve gives no matches and a morph without points.
    rig.load(1, Array(), curveOf({{0, 0}, {1, 1}}));
    EXPECT_EQ(rig.data->matchCount, 0);
    rig.logics->get(1)->morph(*rig.out, 0.5f);
    EXPECT_EQ(rig.out->numPoints, 0);
}

TEST(CurveMorph, ClosestLogics) {
    Rig rig;
    for (uint32_t number : {2u, 3u}) {
        rig.load(number, curveOf({{0, 0}, {1, 1}}), curveOf({{0, 1}, {1, 0}}));
        const std::vector<Match> m = rig.matches();
        ASSERT_EQ(m.size(), 2u);
        EXPECT_EQ(m[0].sourceIndex, 0);
        EXPECT_EQ(m[1].sourceIndex, 1);
        EXPECT_EQ(m[1].targetIndex, 1);
    }
    // A target point on the source point's x but far in y loses, in X & Y,
    // to a nearer one in y slightly off in x.
    const Array source = curveOf({{0, 0.5f}, {0.5f, 0.9f}, {1, 0.5f}});
    const Array target = curveOf({{0, 0.5f}, {0.45f, 0.85f}, {0.5f, 0.0f}, {1, 0.5f}});
    rig.load(2, source, target);
    EXPECT_EQ(rig.matches()[1].targetIndex, 2);
    rig.load(3, source, target);
    EXPECT_EQ(rig.matches()[1].targetIndex, 1);
    // Every inner point of both curves is matched; at most nW + nT - 2 matches.
    EXPECT_LE(rig.data->matchCount, 3 + 4 - 2);
}

TEST(CurveMorph, MorphVectorsAndEasing) {
    Rig rig;
    Array source = curveOf({{0, 0}, {0.5f, 0.5f}, {1, 0}});
    rig.data->setCurves(source, source);
    UNO_MorphLogic& logic = *rig.logics->get(2);
    logic.applyMorphVectors();
    EXPECT_EQ(std::memcmp(&rig.data->morphVectorCopy, &rig.data->sourceCopy, sizeof(Array)), 0);

    source.points[1].flags |= UnoSpline::PF_MORPH_VECTOR;
    source.points[1].MV = {0.25f, 0.75f};
    rig.data->setCurves(source, source);
    logic.applyMorphVectors();
    const Array& W = rig.data->morphVectorCopy;
    EXPECT_EQ(W.points[0].XY, (UnoSpline::Float2{0, 0}));
    EXPECT_EQ(W.points[1].XY, (UnoSpline::Float2{0.25f, 0.75f}));
    EXPECT_EQ(W.points[2].XY, (UnoSpline::Float2{1, 0}));

    // Easing: the identity without ease amounts, exact at the ends.
    EXPECT_NEAR(logic.morphProgress(0.25f), 0.25f, 0.001f);
    EXPECT_EQ(logic.morphProgress(0.0f), 0.0f);
    EXPECT_EQ(logic.morphProgress(1.0f), 1.0f);
    EXPECT_LT(UNO_MorphLogic::easeCurveY(0.8f, 0.0f, 0.3f), 0.2f);  // slow start
    EXPECT_TRUE(std::isfinite(UNO_MorphLogic::easeCurveY(0.0f, 1.0f, 0.5f)));

    Array target = source;
    source.loopStartX = 0.2f;
    source.loopEndX = 0.4f;
    target.loopStartX = 0.6f;
    target.loopEndX = 1.0f;
    rig.data->setCurves(source, target);
    float start = 0, end = 0;
    logic.morphLoopX(0.5f, start, end);
    EXPECT_NEAR(start, 0.4f, 1e-6);
    EXPECT_NEAR(end, 0.7f, 1e-6);
}

TEST(CurveMorph, PeaksAndValleys) {
    using PV = UnoSpline::PeaksAndValleys_Morph;
    const std::vector<PV::Extremum> flat = PV::findExtrema(curveOf({{0, 0.3f}, {0.5f, 0.3f}, {1, 0.3f}}));
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_TRUE(flat[0].isPeak);
    EXPECT_EQ(flat[0].firstIndex, 0);
    EXPECT_FALSE(flat[1].isPeak);
    EXPECT_EQ(flat[1].firstIndex, 2);

    // One peak and one valley against two of each: the weaker target peak
    // merges away and the strong peaks pair up.
    const Array source = curveOf({{0, 0.5f}, {0.25f, 0.9f}, {0.5f, 0.5f}, {0.75f, 0.1f}, {1, 0.5f}});
    const Array target = curveOf({{0, 0.5f},
                                  {0.15f, 0.9f},
                                  {0.3f, 0.3f},
                                  {0.45f, 0.55f},
                                  {0.6f, 0.35f},
                                  {0.8f, 0.1f},
                                  {1, 0.5f}});
    std::vector<PV::Extremum> t = PV::findExtrema(target);
    const size_t before = t.size();
    PV::removeWeakestExtremum(t);
    EXPECT_EQ(t.size(), before - 2);
    Rig rig;
    rig.load(4, source, target);
    bool peaksPaired = false;
    for (const Match& m : rig.matches()) peaksPaired |= m.sourceIndex == 1 && m.targetIndex == 1;
    EXPECT_TRUE(peaksPaired);

    // A first x other than 0 is moved to 0 in the copy.
    Array late = source;
    late.points[0].XY.x = 0.02f;
    velorin::test::StderrFile log;
    rig.load(4, late, target);
    EXPECT_NE(log.text().find("U[0].x() is 0.0200000"), std::string::npos);
    EXPECT_EQ(rig.data->sourceCopy.points[0].XY.x, 0.0f);

    // Full curves with extrema out of step: a full table, no trap.
    const Array a = zigzag(256, 0.0f), b = zigzag(256, 1.7f);
    for (const auto& [s, g] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        rig.load(4, *s, *g);
        EXPECT_GT(rig.data->matchCount, 255);  // more than the old limit of interconnects
        EXPECT_LE(rig.data->matchCount, UNO_MorphLogic::kMaxMatches);
        for (const Match& m : rig.matches()) {
            EXPECT_GE(m.sourceIndex, 0);
            EXPECT_LT(m.sourceIndex, 256);
            EXPECT_GE(m.targetIndex, 0);
            EXPECT_LT(m.targetIndex, 256);
        }
        rig.logics->get(4)->morph(*rig.out, 0.5f);
        EXPECT_LE(rig.out->numPoints, 256);
    }
}

TEST(CurveMorph, Crossfade) {
    Rig rig;
    UNO_MorphLogic& logic =
        rig.load(0, curveOf({{0, 0.2f}, {0.5f, 0.9f}, {1, 0.2f}}), curveOf({{0, 0.8f}, {0.25f, 0.1f}, {1, 0.8f}}));
    EXPECT_EQ(xs(rig.data->crossfadeSource), (std::vector<float>{0, 0.25f, 0.5f, 1}));
    EXPECT_EQ(xs(rig.data->crossfadeTarget), (std::vector<float>{0, 0.25f, 0.5f, 1}));
    for (float amount : {0.001f, 0.25f, 0.5f, 0.999f}) {
        logic.morph(*rig.out, amount);
        EXPECT_EQ(xs(*rig.out), (std::vector<float>{0, 0.25f, 0.5f, 1})) << amount;
        // The morph stays between the two curves at the shared points.
        EXPECT_NEAR(rig.out->points[1].XY.y, 0.2f + 0.35f + amount * (0.1f - 0.55f), 1e-5);
        for (int32_t i = 0; i < rig.out->numPoints; ++i) {
            EXPECT_TRUE(std::isfinite(rig.out->points[i].IV.x));
            EXPECT_TRUE(std::isfinite(rig.out->points[i].OV.y));
        }
    }
    // Near 0 the result has the source's shape.
    logic.morph(*rig.out, 0.0001f);
    for (float x : {0.1f, 0.4f, 0.7f}) EXPECT_NEAR(rig.out->evaluate(true, x), rig.data->sourceCopy.evaluate(true, x), 2e-3);

    // A vertical step in the source: the target copy gets a point there by
    // insertion and a second one in the pairing pass.
    rig.load(0, curveOf({{0, 0.2f}, {0.5f, 0.2f}, {0.5f, 0.8f}, {1, 0.8f}}), curveOf({{0, 0.5f}, {1, 0.5f}}));
    EXPECT_EQ(xs(rig.data->crossfadeTarget), (std::vector<float>{0, 0.5f, 0.5f, 1}));
}

}  // namespace

// The multi-stage envelope editor: binding and the current envelope, checked
// blocks (oversized counts and loop marks), zoom to fit, insertion and
// removal with the loop marks, snapping, bending, loop-marker drags, menu
// commands with their undo, the process-wide copy buffer, modulator activity,
// play-position polling and the default envelope as a golden.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/editors/OX_View_MultiStage.h"
#include "OX_View/graphics/OX_Colour.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_multi_stage_test {

using namespace controltest;
using controltest::Quiet;

namespace {

constexpr uint32_t kShift = 1, kControl = 2, kOption = 4, kCommand = 8;
using MS = OX_View_MultiStage;

// Eight 560-byte envelope blocks "E1".."E8" and their phase read-outs.
class MsegInterface : public ControlInterface {
public:
    MsegInterface() {
        for (int k = 0; k < 8; ++k) {
            const std::string n = std::to_string(k + 1);
            mseg[k] = addParameter(1, ("E" + n).c_str(), ("Envelope " + n).c_str(), 1284, 0, 560, 0);
            blocks[mseg[k]].assign(560, 0);
            phase[k] = addParameter(1, ("Ph" + n).c_str(), ("Phase " + n).c_str(), ParamInfo::kMeter, 0, 128, 0);
        }
    }
    OX_MSEGEnvelope& block(int k) { return *reinterpret_cast<OX_MSEGEnvelope*>(blocks[mseg[k]].data()); }
    // The engine publishes envelope k's block again.
    void publish(int k) { extern_setParameter(mseg[k], blocks[mseg[k]].data(), 0); }
    int32_t mseg[8] = {};
    int32_t phase[8] = {};
};

// A 200 x 100 editor at (10, 10): the plot is (15, 22, 190, 72); with the
// initial 16-unit view a unit is 11.875 pixels, so the middle of a segment
// is within the point-grab distance of its ends until the view zooms in.
struct MsegBench : BenchOf<MsegInterface> {
    MsegBench() : BenchOf<MsegInterface>(220, 120) {}
    // Envelope k: four segments at times 0..4, levels 0, 1, 0.5, 0.5, 0, loop 1..3.
    void shape(int k) {
        OX_MSEGEnvelope& e = vi.block(k);
        e = OX_MSEGEnvelope{};
        e.reserved0 = 0xA5A5A5A5u;
        std::memset(e.reserved20, 0x5A, sizeof e.reserved20);
        e.numSegments = 4;
        e.loopStart = 1;
        e.loopEnd = 3;
        e.snapWord = 1;
        const float levels[] = {0, 1, 0.5f, 0.5f, 0};
        for (int i = 0; i <= 4; ++i) e.points[i] = OX_MSEGPoint{static_cast<float>(i), levels[i], 0, 0};
    }
    MS* editor(bool bindFirst = true) {
        auto* m = add<MS>(OX_Rect{10, 10, 200, 100}, "Env");
        current = m;
        if (bindFirst) {
            shape(0);
            bind(m, MS::msegPort(0), vi.mseg[0]);
        }
        return m;
    }
    // Screen positions through the editor's own mapping.
    float x(float t) const { return current->timeToX(t); }
    float y(float v) const { return current->levelToY(v); }
    // A place with no point and no segment under it (after the last point).
    void menuAt() { press(190, 40, 2); }
    MS* current = nullptr;
    std::vector<uint8_t> engineBytes(int k) { return vi.blocks[vi.mseg[k]]; }
    void colour(OX_ViewControl* c, const char* slot, uint32_t rgba) {
        auto* colour = new OX_Colour(&vm, (std::string("mseg ") + slot).c_str(), rgba);
        vm.addColour(colour);
        c->setColourByName(colour, slot);
    }
};

TEST(MultiStage, DefaultsPortsAndProperties) {
    MsegBench b;
    MS* m = b.editor(false);
    EXPECT_STREQ(m->getTypeName(), "MultiStage");
    EXPECT_EQ(m->getNumPorts(), 16);
    EXPECT_EQ(m->getNumColours(), 14);
    EXPECT_EQ(m->getNumGraphics(), 5);
    const OX_MSEGEnvelope& e = m->envelope(3);
    EXPECT_EQ(e.numSegments, 16);
    EXPECT_EQ(e.loopStart, 4);
    EXPECT_EQ(e.loopEnd, 12);
    EXPECT_EQ(e.points[31].time, 31);
    EXPECT_EQ(e.points[5].bend, -0.3f);
    EXPECT_EQ(e.points[32].time, 0);
    OX_PropertyDescriptor rows[8];
    EXPECT_EQ(m->getPropertyDescriptors(rows), 5);
    for (int p = 0; p < 16; ++p) {
        const int expected = p <= 3 ? p : (p >= 8 && p <= 11 ? p - 4 : 0);
        Quiet quiet;
        EXPECT_EQ(MS::getMSEGFromPort(p), expected) << p;
    }
}

TEST(MultiStage, CurrentEnvelopeFollowsConnectionsAndLayers) {
    {
        MsegBench b;
        MS* m = b.editor(false);
        b.bind(m, MS::msegPort(2), b.vi.mseg[2]);
        EXPECT_EQ(m->getCurrentEnvelope(), 2);
        b.bind(m, MS::msegPort(0), b.vi.mseg[0]);
        EXPECT_EQ(m->getCurrentEnvelope(), 0);
        b.bind(m, MS::msegPort(2), b.vi.mseg[2]);
        EXPECT_EQ(m->getCurrentEnvelope(), 0);
    }
    MsegBench b;
    MS* m = b.editor(false);
    m->setProperty("layerOffset", 0, "2");
    b.bind(m, MS::msegPort(1), b.vi.mseg[1]);
    b.bind(m, MS::msegPort(0), b.vi.mseg[0]);
    ASSERT_EQ(m->getCurrentEnvelope(), 0);
    m->setShown(true, 1 << 1, false);  // layer 1: below the offset
    EXPECT_EQ(m->getCurrentEnvelope(), 0);
    b.vi.block(1).snapWord = 5 | (4 << 8) | (12 << 16);  // drag bits 5 read as 2
    b.vi.publish(1);
    m->setShown(true, 1 << 3, false);
    EXPECT_EQ(m->getCurrentEnvelope(), 1);
    EXPECT_EQ(m->getDragMode(), 2);
    EXPECT_EQ(m->getUnitSnap(), 4);
    EXPECT_EQ(m->getValueSnap(), 12);
    // A block for another envelope keeps the current envelope's settings.
    b.vi.block(0).snapWord = 0;
    b.vi.publish(0);
    EXPECT_EQ(m->getDragMode(), 2);
    EXPECT_EQ(m->getUnitSnap(), 4);
}

TEST(MultiStage, ReceivedCountsAndLoopMarksStayInsideThePoints) {
    struct Case {
        int32_t segments, loopStart, loopEnd;
        int32_t wantSegments, wantStart, wantEnd;
    };
    const Case cases[] = {
        {40, 4, 12, 32, 4, 12},   // too many segments
        {4, 50, 50, 4, 4, 4},     // loop marks past the last point
        {4, 3, 1, 4, 1, 1},       // start after end
        {-7, -2, -1, 0, 0, 0},    // negative values
    };
    for (const Case& c : cases) {
        MsegBench b;
        MS* m = b.editor();
        OX_MSEGEnvelope& e = b.vi.block(0);
        e.numSegments = c.segments;
        e.loopStart = c.loopStart;
        e.loopEnd = c.loopEnd;
        b.vi.publish(0);
        const OX_MSEGEnvelope& got = m->envelope(0);
        EXPECT_EQ(got.numSegments, c.wantSegments) << c.segments;
        EXPECT_EQ(got.loopStart, c.wantStart) << c.loopStart;
        EXPECT_EQ(got.loopEnd, c.wantEnd) << c.loopEnd;
        // Drawing and every kind of edit stay inside the arrays (ASan).
        b.vm.drawRegion(b.root->getRect());
        b.doubleClick(100, 60);
        b.press(b.x(1), b.y(1));
        b.drag(b.x(30), b.y(0.2f));
        b.release(b.x(30), b.y(0.2f));
        b.press(100, 15);
        b.drag(20, 15);
        b.release(20, 15);
        b.press(120, 60, kCommand);
        b.release(120, 60);
        b.menus.choose("Half Size");
        b.menuAt();
        EXPECT_LE(m->envelope(0).numSegments, 32);
        EXPECT_LE(m->envelope(0).loopStart, m->envelope(0).loopEnd);
        EXPECT_LE(m->envelope(0).loopEnd, m->envelope(0).numSegments);
    }
}

// Numbers outside their ranges (NaN, infinities) arrive inside them, so the
// view's zoom and pixel maths stay finite.
TEST(MultiStage, ReceivedPointsStayInsideTheirRanges) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    MsegBench b;
    MS* m = b.editor();
    OX_MSEGEnvelope& e = b.vi.block(0);
    e.points[1] = OX_MSEGPoint{nan, inf, -inf, nan};
    e.points[4] = OX_MSEGPoint{nan, -2, 3, 0.5f};
    b.vi.publish(0);
    const OX_MSEGEnvelope& got = m->envelope(0);
    EXPECT_EQ(got.points[1].time, 0.0f);
    EXPECT_EQ(got.points[1].level, 1.0f);
    EXPECT_EQ(got.points[1].sCurve, -1.0f);
    EXPECT_EQ(got.points[1].bend, -1.0f);
    EXPECT_EQ(got.points[4].level, 0.0f);
    EXPECT_EQ(got.points[4].sCurve, 1.0f);
    EXPECT_EQ(got.points[4].bend, 0.5f);
    b.doubleClick(100, 60);
    EXPECT_EQ(m->getZoomLength(), 4.0f);
    EXPECT_TRUE(std::isfinite(m->getViewStart()) && std::isfinite(m->getViewLength()));
    b.vm.drawRegion(b.root->getRect());
}

TEST(MultiStage, NullValueGoesToTheLog) {
    MsegBench b;
    MS* m = b.editor();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    m->setParameterValue(MS::msegPort(0), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(err.find("value NULL"), std::string::npos);
    EXPECT_EQ(out.find("value NULL"), std::string::npos);
    EXPECT_EQ(m->envelope(0).numSegments, 4);  // the local block stays
}

TEST(MultiStage, ZoomToFitMakesWholeUnitsOfWholePixels) {
    struct Case {
        float last, units;
    };
    for (const Case& c : {Case{2.3f, 4}, Case{9.6f, 10}, Case{9.4f, 10}, Case{0, 4}, Case{17, 17}}) {
        MsegBench b;
        MS* m = b.editor();
        b.vi.block(0).points[4].time = c.last;
        b.vi.publish(0);
        b.doubleClick(100, 60);
        EXPECT_EQ(m->getZoomLength(), c.units) << c.last;
        EXPECT_EQ(m->getZoomStart(), 0);
        // A unit is a whole number of pixels.
        const float perUnit = 190 / m->getViewLength();
        EXPECT_NEAR(perUnit, std::round(perUnit), 1e-3f) << c.last;
    }
}

TEST(MultiStage, InsertionAndRemovalKeepTheLoopOnItsPoints) {
    MsegBench b;
    MS* m = b.editor();
    b.vi.block(0).points[0].bend = 0.5f;
    b.vi.publish(0);
    // Command-click left of the loop start inserts between points 0 and 1.
    b.press(b.x(0.5f), b.y(0.25f), kCommand);
    const OX_MSEGEnvelope& e = m->envelope(0);
    ASSERT_EQ(e.numSegments, 5);
    EXPECT_NEAR(e.points[1].time, 0.5f, 0.01f);
    EXPECT_NEAR(e.points[1].level, 0.25f, 0.01f);
    EXPECT_EQ(e.points[1].bend, 0.5f);  // both halves keep the split segment's shape
    EXPECT_EQ(e.loopStart, 2);
    EXPECT_EQ(e.loopEnd, 4);
    EXPECT_EQ(b.vi.block(0).numSegments, 5);  // sent
    // Inserting inside the loop moves only its end.
    b.press(b.x(2.5f), b.y(0.9f), kCommand);
    EXPECT_EQ(e.loopStart, 2);
    EXPECT_EQ(e.loopEnd, 5);
    // Command-click on a point removes it; point 0 never goes.
    b.press(b.x(2.5f), b.y(0.9f), kCommand);
    b.release(b.x(2.5f), b.y(0.9f));
    EXPECT_EQ(e.numSegments, 5);
    EXPECT_EQ(e.loopEnd, 4);
    b.press(b.x(0), b.y(0), kCommand);
    b.release(b.x(0), b.y(0));
    EXPECT_EQ(e.numSegments, 5);
    // A full envelope takes no further point.
    MsegBench full;
    MS* f = full.editor();
    full.vi.block(0).numSegments = 32;
    for (int i = 0; i <= 32; ++i) full.vi.block(0).points[i] = OX_MSEGPoint{static_cast<float>(i) * 0.25f, 0, 0, 0};
    full.vi.publish(0);
    full.press(full.x(0.1f), full.y(0.5f), kCommand);
    EXPECT_EQ(f->envelope(0).numSegments, 32);
}

TEST(MultiStage, UnitSnapFourMovesPointsInQuarters) {
    MsegBench b;
    MS* m = b.editor();
    b.menus.choose("Unit snap 4");
    b.menuAt();
    EXPECT_EQ(m->getUnitSnap(), 4);
    EXPECT_EQ(b.vi.block(0).snapWord, 1u + 4u * 256u);
    // Pointer positions are whole pixels: zoom in to 48 pixels per unit.
    b.doubleClick(190, 40);
    for (float target : {2.13f, 2.4f, 2.9f}) {
        b.press(b.x(2), b.y(0.5f));
        b.drag(b.x(target), b.y(0.5f));
        b.release(b.x(target), b.y(0.5f));
        const float t = m->envelope(0).points[2].time;
        EXPECT_FLOAT_EQ(t * 4, std::round(t * 4)) << target;
        EXPECT_NEAR(t, target, 0.15f);
        // Drag mode 1 moves the later points along.
        EXPECT_FLOAT_EQ(m->envelope(0).points[4].time - t, 2);
        b.press(b.x(t), b.y(0.5f));
        b.drag(b.x(2), b.y(0.5f));
        b.release(b.x(2), b.y(0.5f));
    }
    // Shift turns snapping off for the drag.
    b.press(b.x(2), b.y(0.5f), kShift);
    b.drag(b.x(2.13f), b.y(0.5f));
    b.release(b.x(2.13f), b.y(0.5f));
    EXPECT_NEAR(m->envelope(0).points[2].time, 2.13f, 0.03f);
    EXPECT_NE(m->envelope(0).points[2].time * 4, std::round(m->envelope(0).points[2].time * 4));
}

TEST(MultiStage, BendingAndStraighteningASegment) {
    MsegBench b;
    MS* m = b.editor();
    b.doubleClick(190, 40);  // four units: 48 pixels each
    // On the straight segment 2 (level 0.5 to 0.5), half way.
    b.press(b.x(2.5f), b.y(0.5f));
    EXPECT_EQ(m->getMouseMode(), MS::kBend);
    EXPECT_EQ(m->getHitSegment(), 2);
    b.drag(b.x(2.5f), b.y(0.5f) - 20);
    b.release(b.x(2.5f), b.y(0.5f) - 20);
    EXPECT_FLOAT_EQ(b.vi.block(0).points[2].bend, 0.2f);
    EXPECT_EQ(b.vi.block(0).points[1].bend, 0);
    // A click without movement straightens it again.
    b.press(b.x(2.5f), b.y(0.5f));
    b.release(b.x(2.5f), b.y(0.5f));
    EXPECT_EQ(b.vi.block(0).points[2].bend, 0);
    EXPECT_EQ(m->getMouseMode(), MS::kIdle);
    // Option bends every segment.
    b.press(b.x(2.5f), b.y(0.5f), kOption);
    b.drag(b.x(2.5f), b.y(0.5f) + 30);
    b.release(b.x(2.5f), b.y(0.5f) + 30);
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(b.vi.block(0).points[j].bend, -0.3f) << j;
}

TEST(MultiStage, LoopMarkersFollowTheBand) {
    MsegBench b;
    MS* m = b.editor();
    // The end marker (point 3) dragged right to past point 4.
    b.press(b.x(3) + 3, 15);
    EXPECT_EQ(m->getMouseMode(), MS::kLoopEnd);
    b.drag(b.x(4.2f), 15);
    b.release(b.x(4.2f), 15);
    EXPECT_EQ(b.vi.block(0).loopEnd, 4);
    // The start marker (point 1) dragged left before point 1.
    b.press(b.x(1) - 3, 15);
    EXPECT_EQ(m->getMouseMode(), MS::kLoopStart);
    b.drag(b.x(-0.2f), 15);
    b.release(b.x(-0.2f), 15);
    EXPECT_EQ(b.vi.block(0).loopStart, 0);
    // The point menu sets both marks.
    b.menus.choose("loop start");
    b.press(b.x(2), b.y(0.5f), kControl);
    EXPECT_EQ(b.vi.block(0).loopStart, 2);
    b.menus.choose("loop end");
    b.press(b.x(3), b.y(0.5f), kControl);
    EXPECT_EQ(b.vi.block(0).loopEnd, 3);
    EXPECT_EQ(m->getSelectedPoint(), -1);
}

TEST(MultiStage, MenuCommandsSendTheBlockAndOneUndoRestoresIt) {
    struct Case {
        const char* title;
        int point;
        float time, level;
    };
    const Case cases[] = {
        {"Half Size", 4, 3, 0},     {"Double Size", 4, 12, 0},    {"Upside Down", 1, 0.5f, 0},
        {"Unit Spacing", 1, 1, 1},  {"Even Spacing", 2, 3, 0.5f},
    };
    for (const Case& c : cases) {
        MsegBench b;
        MS* m = b.editor();
        b.vi.block(0).points[1].time = 0.5f;
        b.vi.block(0).points[4].time = 6;
        b.vi.publish(0);
        const std::vector<uint8_t> before = b.engineBytes(0);
        b.menus.choose(c.title);
        b.menuAt();
        EXPECT_FLOAT_EQ(b.vi.block(0).points[c.point].time, c.time) << c.title;
        EXPECT_FLOAT_EQ(b.vi.block(0).points[c.point].level, c.level) << c.title;
        EXPECT_EQ(b.vi.block(0).reserved0, 0xA5A5A5A5u);  // unused bytes kept
        ASSERT_EQ(b.undoNames().size(), 1u) << c.title;
        b.vm.undo();
        EXPECT_EQ(b.engineBytes(0), before) << c.title;
        const auto* old = reinterpret_cast<const OX_MSEGEnvelope*>(before.data());
        EXPECT_FLOAT_EQ(m->envelope(0).points[c.point].time, old->points[c.point].time) << c.title;
    }
}

TEST(MultiStage, CopyInOneInstancePastesInAnother) {
    MS::clearCopyBuffer();
    MsegBench a;
    a.editor();
    a.menus.choose("Copy");
    a.menuAt();
    EXPECT_NE(a.menus.lastMenuText().find("Copy"), std::string::npos);
    EXPECT_EQ(a.menus.lastMenuText().find("Paste"), std::string::npos);
    MsegBench other;
    MS* m = other.editor();
    other.vi.block(0).numSegments = 2;
    other.vi.publish(0);
    other.menus.choose("Paste");
    other.menuAt();
    EXPECT_EQ(other.engineBytes(0), a.engineBytes(0));
    EXPECT_EQ(m->envelope(0).numSegments, 4);
    MS::clearCopyBuffer();
}

TEST(MultiStage, ModulatorActivityAndPlayPosition) {
    MsegBench b;
    MS* m = b.editor();
    char second[] = "MSEG2";
    char first[] = "MSEG1";
    m->receive(nullptr, MS::kMsgModulatorActivity, 1, second);  // MSEG2 is not connected
    EXPECT_EQ(m->isSourceActive(1), 0);
    m->receive(nullptr, MS::kMsgModulatorActivity, 1, first);
    EXPECT_EQ(m->isSourceActive(0), 1);
    b.bind(m, MS::phasePort(0), b.vi.phase[0]);
    b.vi.values[static_cast<size_t>(b.vi.phase[0])] = 2.0f;
    b.tick();
    EXPECT_EQ(m->getLastPhase(), 2.0f);
    b.vi.values[static_cast<size_t>(b.vi.phase[0])] = 2.05f;  // below the coarse step
    b.tick();
    EXPECT_EQ(m->getLastPhase(), 2.0f);
    b.menus.choose("Pointer fine");
    b.menuAt();
    b.tick();
    EXPECT_EQ(m->getLastPhase(), 2.05f);
}

TEST(MultiStage, GoldenDefaultEnvelopeWithLoopBand) {
    MsegBench b;
    MS* m = b.editor(false);
    b.colour(m, "Background", 0x1c2026ffu);
    b.colour(m, "Border", 0x8090a0ffu);
    b.colour(m, "Dot", 0xf0f0f0ffu);
    b.colour(m, "Line", 0x40c0ffffu);
    b.colour(m, "Text", 0xa0a0a0ffu);
    b.colour(m, "Grid", 0x404850ffu);
    b.colour(m, "LoopRegion", 0x2c5070ffu);
    b.colour(m, "LoopPoint", 0xffb020ffu);
    b.colour(m, "Fill", 0x40c0ff40u);
    // The constructor's envelope, given some levels so its shape shows.
    OX_MSEGEnvelope& e = m->currentBlock();
    for (int i = 0; i <= 16; ++i) e.points[i].level = (i % 4) * 0.3f;
    EXPECT_TRUE(b.golden("multistage_default.png"));
}

}  // namespace

}  // namespace view_multi_stage_test

// The multipoint wave-set editor: defaults, the Select and Mode values, the
// segment curve per mode, hostile blocks and arguments, rendering and
// thumbnails, the wave-list operations, selection, moves inside the limit
// rectangle, tension drags, insertion that keeps the other waves' shapes,
// removal, wave-table painting, the menu commands, the waveset clipboard
// and a golden per mode.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "OX_View/Controls/editors/MultipointTestKit.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_multipoint_test {

using namespace controltest;
using controltest::Quiet;

namespace {

constexpr uint32_t kShift = 1, kControl = 2, kOption = 4, kCommand = 8;
using MP = OX_View_Multipoint;
using Bench = WaveBench;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Records the straight lines drawn: in the curve modes only the morph curve
// uses them (ten per segment), in the wave-table mode the morph polyline
// (127) and then the value bars (128).
class LineContext : public OX_SoftwareContext {
public:
    LineContext() { setSurfaceSize(220, 140); }
    void drawLine(vec2 a, vec2 b, float width) override {
        lines.push_back({a, b});
        OX_SoftwareContext::drawLine(a, b, width);
    }
    std::vector<std::pair<vec2, vec2>> lines;
};

TEST(Multipoint, DefaultsPortsAndProperties) {
    Bench b;
    auto* m = b.add<MP>(OX_Rect{10, 10, 200, 100}, "Waves");
    EXPECT_STREQ(m->getTypeName(), "MultiPoint");
    EXPECT_EQ(m->getNumPorts(), 4);
    EXPECT_EQ(m->getNumColours(), 8);
    EXPECT_EQ(m->getNumGraphics(), 1);
    EXPECT_STREQ(m->getColourName(7), "Curve Fill");
    OX_PropertyDescriptor rows[4];
    EXPECT_EQ(m->getPropertyDescriptors(rows), 3);
    const OX_MultipointCurve& c = m->getCurve();
    EXPECT_EQ(c.numPoints, 4);
    EXPECT_EQ(c.x[15][3], 0.9f);
    EXPECT_EQ(c.y[7][1], 0.5f);
    EXPECT_EQ(c.x[0][4], 0);
    EXPECT_EQ(m->getMode(), MP::kLooped);
    // The registered factory makes the same control at its default size.
    OX_ViewControl* made = b.vm.createControl("MultiPoint", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getTypeName(), "MultiPoint");
    EXPECT_EQ(made->getRect()->w, 200);
    delete made;
}

TEST(Multipoint, SelectAndModeValues) {
    Bench b;
    MP* m = b.editor();
    struct SelectCase {
        float value;
        int32_t wave;
    };
    for (const SelectCase& c : {SelectCase{3.5f, 4}, {3.49f, 3}, {17, 15}, {15.5f, 15}, {-3, 0}, {kNaN, 0}}) {
        b.vi.set(b.vi.selectId, c.value);
        EXPECT_EQ(m->getSelectedWave(), c.wave) << c.value;
    }
    struct ModeCase {
        float value;
        int32_t mode;
    };
    for (const ModeCase& c : {ModeCase{1, 1}, {2, 2}, {3, 2}, {0, 0}, {4, 0}, {-1, 0}, {kNaN, 0}, {1e30f, 0}}) {
        b.vi.set(b.vi.modeId, c.value);
        EXPECT_EQ(m->getMode(), c.mode) << c.value;
    }
}

TEST(Multipoint, SelectBetweenWavesDrawsTheMorphCurve) {
    Bench b;
    b.vi.curve().y[15][1] = -0.2f;
    b.vi.curve().y[0][1] = 0.8f;
    MP* m = b.editor();
    b.vi.set(b.vi.selectId, 15.5f);
    EXPECT_EQ(m->getSelectedWave(), 15);
    EXPECT_EQ(m->getSelectPosition(), 15.5f);
    LineContext curves;
    m->draw(&curves);
    // Four segments of ten lines; segment 1 starts half way between wave 15
    // and wave 0 (which follows it).
    ASSERT_EQ(curves.lines.size(), 40u);
    EXPECT_FLOAT_EQ(curves.lines[10].first.y, Bench::py(0.3f));
    EXPECT_FLOAT_EQ(curves.lines[10].first.x, Bench::px(0.1f) + 0.5f);
    // The wave-table mode morphs towards wave 15 itself: a flat line at the
    // values of wave 15.
    b.vi.waves().values[15][10] = 0.5f;
    b.vi.waves().values[0][10] = -1;
    b.vi.publish(b.vi.waveId);
    b.vi.set(b.vi.modeId, 2);
    LineContext table;
    m->draw(&table);
    ASSERT_EQ(table.lines.size(), 127u + 128u);
    EXPECT_FLOAT_EQ(table.lines[10].first.y, 60 + 0.5f - 0.5f * 45);
}

TEST(Multipoint, SegmentCurvePerTensionAndMode) {
    Bench b;
    OX_MultipointCurve& c = b.vi.curve();
    // Segment 1 of the default wave runs from (0.1, 0.5) to (0.5, 0).
    struct Case {
        float tension;
        float middle;
    };
    for (const Case& k : {Case{1.0f / 3.0f, 0.3125f}, {0, 0.25f}, {-1, 0.0625f}}) {
        c.tensionOut[2][1] = k.tension;
        c.tensionIn[2][2] = k.tension;
        b.vi.publish(b.vi.curveId);
        MP* m = b.editor();
        EXPECT_NEAR(m->segmentValue(2, 0, 1, 0.5f), k.middle, 1e-6f) << k.tension;
        EXPECT_FLOAT_EQ(m->segmentValue(2, 0, 1, 0), 0.5f);
        EXPECT_FLOAT_EQ(m->segmentValue(2, 0, 1, 1), 0);
    }
    MP* m = b.editor("Second");
    // The last segment ends at x = 1 with the value of point 0, or at the
    // bottom edge (+1) in the one-shot mode.
    EXPECT_FLOAT_EQ(m->segmentValue(0, 0, 3, 1), 0);
    b.vi.set(b.vi.modeId, 1);
    EXPECT_FLOAT_EQ(m->segmentValue(0, 0, 3, 1), 1);
    // ... where the end dot is hit and stands for point 0.
    b.press(Bench::px(1), Bench::py(1));
    b.release(Bench::px(1), Bench::py(1));
    EXPECT_TRUE(m->isPointSelected(0));
    EXPECT_EQ(m->getSelectedCount(), 1);
}

TEST(Multipoint, HostileBlocksAndArgumentsStayInsideTheArrays) {
    struct Case {
        const char* what;
        int32_t numPoints;
        float x;  // written into every point position of every wave
        int32_t wantPoints;
    };
    const Case cases[] = {
        {"too many points", 40, 0.5f, 32},
        {"huge count", 0x7fffffff, 0.2f, 32},
        {"negative count", -5, 0.1f, 0},
        {"positions not numbers", 12, kNaN, 12},
        {"positions beyond the plot", 8, 5, 8},
        {"positions before the plot", 8, -3, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Quiet quiet;
        Bench b;
        OX_MultipointCurve& block = b.vi.curve();
        block.numPoints = c.numPoints;
        for (auto& row : block.x)
            for (float& x : row) x = c.x;
        MP* m = b.editor();
        EXPECT_EQ(m->getCurve().numPoints, c.wantPoints);
        EXPECT_EQ(m->points(), c.wantPoints);
        for (int32_t mode : {0, 1, 2}) {
            b.vi.set(b.vi.modeId, static_cast<float>(mode));
            b.vm.drawRegion(b.root->getRect());
            for (int32_t wave : {-7, 0, 9, 15, 16, 1000}) {
                m->renderWave(wave);
                for (int32_t count : {-3, 0, 1, 20, 256, 257, 100000}) ASSERT_NE(m->getWaveThumbnail(wave, count), nullptr);
            }
            // Gestures of every kind, including insertion and removal.
            b.press(Bench::px(0.3f), Bench::py(0.9f), kControl | kCommand);
            b.release(Bench::px(0.3f), Bench::py(0.9f));
            b.press(Bench::px(0.5f), Bench::py(0), kControl | kCommand);
            b.release(Bench::px(0.5f), Bench::py(0));
            b.press(Bench::px(0), Bench::py(0));
            b.drag(Bench::px(0.7f), Bench::py(-0.5f));
            b.release(Bench::px(0.7f), Bench::py(-0.5f));
            b.press(Bench::px(0.95f), Bench::py(0.95f));
            b.drag(Bench::px(0.02f), Bench::py(-0.95f));
            b.release(Bench::px(0.02f), Bench::py(-0.95f));
            for (const char* title : {"distribute all", "line up selected", "all smooth", "blur", "maximize"}) {
                b.menus.choose(title);
                b.press(Bench::px(0.75f), Bench::py(0.75f), kControl);
                b.release(Bench::px(0.75f), Bench::py(0.75f));
            }
        }
        m->selectWave(99);
        EXPECT_EQ(m->getSelectedWave(), 15);
        m->selectWave(-4);
        EXPECT_EQ(m->getSelectedWave(), 0);
        m->moveWave(-1, 99);
        m->copyWave(99, -4);
        m->interpolateWaves(-10, 40);
        EXPECT_GE(m->getCurve().numPoints, 0);
        EXPECT_LE(m->getCurve().numPoints, 32);
    }
}

TEST(Multipoint, BlocksOfTheWrongSizeAndNullValues) {
    Bench b;
    MP* m = b.editor();
    b.vi.waves().values[3][3] = 0.25f;
    b.vi.publish(b.vi.waveId);
    // A wave-table parameter declaring 100 bytes: logged, 100 bytes copied.
    auto* bytes = reinterpret_cast<float*>(b.vi.blocks[b.vi.shortWaveId].data());
    for (int k = 0; k < 25; ++k) bytes[k] = -0.5f;
    testing::internal::CaptureStderr();
    b.bind(m, MP::kWavePort, b.vi.shortWaveId);
    m->setParameterValue(MP::kCurvePort, nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("oops... Wavevalues size is 100"), std::string::npos);
    EXPECT_NE(log.find("value NULL"), std::string::npos);
    EXPECT_EQ(m->getWaveValues().values[0][24], -0.5f);
    EXPECT_EQ(m->getWaveValues().values[0][25], 0);
    EXPECT_EQ(m->getWaveValues().values[3][3], 0.25f);  // past the copied bytes: kept
    EXPECT_EQ(m->getCurve().numPoints, 4);               // the null value changed nothing
}

TEST(Multipoint, RenderAndThumbnails) {
    Bench b;
    MP* m = b.editor();
    // Wave table: sample s shows column floor(s * 127 / 256).
    for (int k = 0; k < 128; ++k) b.vi.waves().values[6][k] = static_cast<float>(k) / 128;
    b.vi.waves().values[6][64] = -0.9f;
    b.vi.publish(b.vi.waveId);
    b.vi.set(b.vi.modeId, 2);
    m->renderWave(6);
    const float* r = MP::renderBuffer();
    for (int s : {0, 1, 2, 100, 255}) EXPECT_FLOAT_EQ(r[s], b.vi.waves().values[6][s * 127 / 256]) << s;
    // Thumbnails keep the largest magnitude of each run, sign kept.
    const float* t = m->getWaveThumbnail(6, 4);
    EXPECT_FLOAT_EQ(t[0], 31.0f / 128);
    EXPECT_FLOAT_EQ(t[1], 63.0f / 128);
    EXPECT_FLOAT_EQ(t[2], -0.9f);
    EXPECT_FLOAT_EQ(t[3], 126.0f / 128);  // sample 255 shows column 126
    // Curve modes: the stored sample is -y, so the default wave starts
    // upwards-negative (y = 0.5 at x = 0.1 gives -0.5).
    b.vi.set(b.vi.modeId, 0);
    m->renderWave(0);
    EXPECT_FLOAT_EQ(r[0], 0);
    EXPECT_NEAR(r[25], -0.5f, 0.02f);   // x = 0.0977, just before point 1
    EXPECT_NEAR(r[128], 0, 1e-6f);      // x = 0.5: point 2
    EXPECT_NEAR(r[230], 0.5f, 0.01f);   // x = 0.898: at point 3
    const float* twenty = m->getWaveThumbnail(0, 20);
    EXPECT_LT(twenty[1], -0.45f);
    EXPECT_GT(twenty[17], 0.45f);
}

TEST(Multipoint, WaveListOperations) {
    Bench b;
    for (int w = 0; w < 16; ++w)
        for (int k = 0; k < 128; ++k) b.vi.waves().values[w][k] = static_cast<float>(w) / 16 + static_cast<float>(k) / 4096;
    MP* m = b.editor();
    b.vi.set(b.vi.modeId, 2);
    auto tag = [&](int w) { return b.vi.waves().values[w][0] * 16; };
    m->moveWave(2, 5);
    EXPECT_FLOAT_EQ(tag(2), 3);
    EXPECT_FLOAT_EQ(tag(4), 5);
    EXPECT_FLOAT_EQ(tag(5), 2);
    EXPECT_FLOAT_EQ(b.vi.waves().values[5][127], 2.0f / 16 + 127.0f / 4096);  // whole rows moved and sent
    m->moveWave(5, 2);
    m->copyWave(9, 4);
    EXPECT_FLOAT_EQ(tag(4), 9);
    m->interpolateWaves(4, 0);
    EXPECT_FLOAT_EQ(tag(1), 9.0f / 4);
    EXPECT_FLOAT_EQ(tag(2), 9.0f / 2);
    EXPECT_FLOAT_EQ(tag(3), 27.0f / 4);
    const int sets = b.vi.engineSets;
    m->interpolateWaves(3, 4);
    m->copyWave(7, 7);
    EXPECT_EQ(b.vi.engineSets, sets);
    // The curve modes move the point arrays and send the curve block.
    b.vi.set(b.vi.modeId, 0);
    b.vi.curve().y[3][1] = -0.75f;
    b.vi.curve().tensionIn[3][2] = 0.25f;
    b.vi.publish(b.vi.curveId);
    m->moveWave(3, 0);
    EXPECT_EQ(b.vi.curve().y[0][1], -0.75f);
    EXPECT_EQ(b.vi.curve().tensionIn[0][2], 0.25f);
    EXPECT_EQ(b.vi.curve().y[1][1], 0.5f);
    // selectWave sends the index through "Select".
    m->selectWave(6);
    EXPECT_EQ(b.value(b.vi.selectId), 6);
    EXPECT_EQ(m->getSelectedWave(), 6);
}

TEST(Multipoint, SelectionAndRubberBand) {
    Bench b;
    MP* m = b.editor();
    // A click selects one point; shift toggles without starting a drag.
    b.press(Bench::px(0.5f), Bench::py(0));
    b.release(Bench::px(0.5f), Bench::py(0));
    EXPECT_TRUE(m->isPointSelected(2));
    b.press(Bench::px(0.1f), Bench::py(0.5f), kShift);
    b.drag(Bench::px(0.3f), Bench::py(0.5f));
    b.release(Bench::px(0.3f), Bench::py(0.5f));
    EXPECT_TRUE(m->isPointSelected(1));
    EXPECT_EQ(m->getSelectedCount(), 2);
    EXPECT_EQ(b.vi.curve().x[0][1], 0.1f);  // no drag
    b.press(Bench::px(0.5f), Bench::py(0), kShift);
    b.release(Bench::px(0.5f), Bench::py(0));
    EXPECT_FALSE(m->isPointSelected(2));
    EXPECT_EQ(m->getSelectedCount(), 1);
    // A band over points 2, 3 and the end dot selects 2, 3 and point 0.
    b.press(Bench::px(0.45f), Bench::py(-0.9f));
    EXPECT_TRUE(m->isBandOpen());
    b.drag(Bench::px(1) + 3, Bench::py(0.3f));
    b.release(Bench::px(1) + 3, Bench::py(0.3f));
    EXPECT_FALSE(m->isBandOpen());
    EXPECT_TRUE(m->isPointSelected(0));
    EXPECT_FALSE(m->isPointSelected(1));
    EXPECT_TRUE(m->isPointSelected(2));
    EXPECT_TRUE(m->isPointSelected(3));
    EXPECT_EQ(m->getSelectedCount(), 3);
}

TEST(Multipoint, MovesStayInTheLimitRectangle) {
    {
        // Dragged right past its neighbour, point 1 swaps places in the
        // selected wave only.
        Bench b;
        MP* m = b.editor();
        b.press(Bench::px(0.1f), Bench::py(0.5f));
        b.drag(Bench::px(0.6f), Bench::py(0.5f));
        b.release(Bench::px(0.6f), Bench::py(0.5f));
        const OX_MultipointCurve& c = b.vi.curve();
        EXPECT_EQ(c.x[0][1], 0.5f);
        EXPECT_NEAR(c.x[0][2], 0.6f, 1e-5f);
        EXPECT_EQ(c.y[0][2], 0.5f);
        EXPECT_TRUE(m->isPointSelected(2));
        EXPECT_FALSE(m->isPointSelected(1));
        EXPECT_EQ(c.x[3][1], 0.1f);
    }
    Bench b;
    MP* m = b.editor();
    // Point 0 moves only up and down, and not past the top edge.
    b.press(Bench::px(0), Bench::py(0));
    b.drag(Bench::px(0.3f), Bench::py(-1.5f));
    b.release(Bench::px(0.3f), Bench::py(-1.5f));
    EXPECT_EQ(b.vi.curve().x[0][0], 0);
    EXPECT_NEAR(b.vi.curve().y[0][0], -1, 1e-5f);
    // With point 3 selected too, an upward drag stops where point 3 meets
    // the top edge, a rightward one where it meets x = 1.
    b.press(Bench::px(0), Bench::py(-1));
    b.drag(Bench::px(0), Bench::py(0));
    b.release(Bench::px(0), Bench::py(0));
    b.press(Bench::px(0.9f), Bench::py(-0.5f), kShift);
    b.press(Bench::px(0), Bench::py(0));
    b.drag(Bench::px(0.5f), Bench::py(-1.8f));
    b.release(Bench::px(0.5f), Bench::py(-1.8f));
    EXPECT_NEAR(b.vi.curve().y[0][0], -0.5f, 1e-5f);
    EXPECT_NEAR(b.vi.curve().y[0][3], -1, 1e-5f);
    EXPECT_NEAR(b.vi.curve().x[0][3], 1, 1e-5f);
    EXPECT_EQ(b.vi.curve().x[0][0], 0);
    EXPECT_EQ(m->getSelectedCount(), 2);
}

TEST(Multipoint, TensionDrags) {
    struct Case {
        uint32_t modifiers;
        float in, out;
    };
    for (const Case& c : {Case{kOption, -0.1f, 0}, {kOption | kCommand, -0.1f, -0.1f}, {kCommand, 0, -0.1f}}) {
        Bench b;
        MP* m = b.editor();
        b.press(Bench::px(0.1f), Bench::py(0.5f));
        b.release(Bench::px(0.1f), Bench::py(0.5f));
        b.press(Bench::px(0.5f), Bench::py(0), kShift);
        ASSERT_EQ(m->getSelectedCount(), 2);
        // Up by 10 pixels in two steps.
        b.press(Bench::px(0.5f), Bench::py(0), c.modifiers);
        b.drag(Bench::px(0.5f), Bench::py(0) - 4);
        b.drag(Bench::px(0.5f), Bench::py(0) - 10);
        b.release(Bench::px(0.5f), Bench::py(0) - 10);
        for (int i : {1, 2}) {
            EXPECT_NEAR(b.vi.curve().tensionIn[0][i], c.in, 1e-5f) << c.modifiers << " point " << i;
            EXPECT_NEAR(b.vi.curve().tensionOut[0][i], c.out, 1e-5f) << c.modifiers << " point " << i;
        }
        EXPECT_EQ(b.vi.curve().tensionIn[0][3], 0);
        EXPECT_EQ(b.vi.curve().x[0][2], 0.5f);  // a tension drag moves nothing
    }
}

TEST(Multipoint, InsertionKeepsTheOtherWavesShapes) {
    Bench b;
    OX_MultipointCurve& c = b.vi.curve();
    for (int i = 0; i < 4; ++i) c.tensionIn[5][i] = c.tensionOut[5][i] = 1.0f / 3.0f;
    c.y[5][3] = -0.9f;
    MP* m = b.editor();
    const float before = m->segmentValue(5, 0, 2, 0.5f);  // x = 0.7 on wave 5
    const float x = 0.7f, y = 0.2f;
    b.press(Bench::px(x), Bench::py(y), kControl | kCommand);
    b.release(Bench::px(x), Bench::py(y));
    ASSERT_EQ(c.numPoints, 5);  // sent
    EXPECT_NEAR(c.x[0][3], x, 1e-5f);
    EXPECT_NEAR(c.y[0][3], y, 1e-5f);
    EXPECT_EQ(c.x[0][4], 0.9f);
    EXPECT_TRUE(m->isPointSelected(3));
    EXPECT_EQ(m->getSelectedCount(), 1);
    EXPECT_NEAR(c.x[5][3], x, 1e-5f);
    EXPECT_NEAR(c.y[5][3], before, 1e-5f);
    EXPECT_EQ(c.y[5][4], -0.9f);
    // The remove paths: never point 0 (nor the end dot standing for it),
    // never below five points; command-control on point 0 opens the menu,
    // which offers no removal there.
    for (float at : {0.0f, 1.0f}) {
        b.menus.choose("");
        b.press(Bench::px(at), Bench::py(0), kControl | kCommand);
        EXPECT_EQ(c.numPoints, 5);
        EXPECT_NE(b.menus.lastMenuText().find("distribute all"), std::string::npos);
        EXPECT_EQ(b.menus.lastMenuText().find("remove point"), std::string::npos);
    }
    b.press(Bench::px(x), Bench::py(y), kControl | kCommand);
    EXPECT_EQ(c.numPoints, 4);
    EXPECT_EQ(c.x[0][3], 0.9f);
    EXPECT_EQ(c.x[0][4], x);  // the removed entries go to the end
    EXPECT_EQ(m->getSelectedCount(), 0);
    b.menus.choose("");
    b.press(Bench::px(0.5f), Bench::py(0), kControl | kCommand);
    EXPECT_EQ(c.numPoints, 4);
    // The menu's insert point lands where the menu was opened.
    b.menus.choose("insert point");
    b.press(Bench::px(0.3f), Bench::py(0.8f), kControl);
    ASSERT_EQ(c.numPoints, 5);
    EXPECT_NEAR(c.x[0][2], 0.3f, 1e-5f);
    // A full set takes no further point; the menu offers none.
    for (int w = 0; w < 16; ++w)
        for (int i = 0; i < 32; ++i) {
            c.x[w][i] = static_cast<float>(i) / 32;
            c.y[w][i] = 0;
        }
    c.numPoints = 32;
    b.vi.publish(b.vi.curveId);
    b.menus.choose("");
    b.press(Bench::px(0.51f), Bench::py(0.9f), kControl | kCommand);
    EXPECT_EQ(c.numPoints, 32);
    EXPECT_EQ(b.menus.lastMenuText().find("insert point"), std::string::npos);
    m->insertPoint(0.5f, 0);
    EXPECT_EQ(m->points(), 32);
}

TEST(Multipoint, WaveTablePainting) {
    Bench b;
    MP* m = b.editor();
    b.vi.set(b.vi.modeId, 2);
    auto pressX = [](int column) { return 15 + (static_cast<float>(column) + 0.5f) * 190 / 127; };
    auto dragX = [](int column) { return 15 + (static_cast<float>(column) + 0.5f) * 190 / 128; };
    const float* row = b.vi.waves().values[0];
    // A fast stroke fills the columns it skipped (rows 42 and 78 are the
    // values 0.4 and -0.4).
    b.press(pressX(10), 42);
    EXPECT_FLOAT_EQ(row[10], 0.4f);
    b.drag(dragX(20), 78);
    b.release(dragX(20), 78);
    EXPECT_FLOAT_EQ(row[20], -0.4f);
    EXPECT_NEAR(row[15], 0, 1e-6f);
    EXPECT_NEAR(row[11], 0.32f, 1e-6f);
    // Option keeps the line anchored at the press column.
    b.press(pressX(10), 42, kOption);
    b.drag(dragX(20), 78);
    b.drag(dragX(30), 60);
    b.release(dragX(30), 60);
    EXPECT_NEAR(row[20], 0.2f, 1e-6f);
    // Command paints zeros.
    b.press(pressX(40), Bench::py(-1), kCommand);
    b.drag(dragX(44), Bench::py(-1));
    b.release(dragX(44), Bench::py(-1));
    for (int k : {40, 42, 44}) EXPECT_EQ(row[k], 0) << k;
    // Outside the plot nothing changes.
    const OX_MultipointWavevalues before = m->getWaveValues();
    b.press(12, Bench::py(-1));
    b.drag(13, Bench::py(1));
    b.release(13, Bench::py(1));
    EXPECT_EQ(std::memcmp(&before, &m->getWaveValues(), sizeof before), 0);
}

TEST(Multipoint, WaveTableMenuCommands) {
    struct Case {
        const char* title;
        std::vector<float> values;  // repeated over the 128 columns
        int column;
        float want;
    };
    const Case cases[] = {
        {"maximize", {0.1f, 0.3f}, 0, -1.0f / 3.0f},
        {"maximize", {0.1f, 0.3f}, 1, 1},
        {"blur", {}, 0, 1},  // a single 1 at column 0 is scaled back to 1
        {"sharpen", {}, 0, 1},
    };
    for (const Case& c : cases) {
        Bench b;
        MP* m = b.editor();
        float* v = b.vi.waves().values[0];
        for (int k = 0; k < 128; ++k) v[k] = c.values.empty() ? (k == 0 ? 1.0f : 0.0f) : c.values[k % c.values.size()];
        b.vi.publish(b.vi.waveId);
        b.vi.set(b.vi.modeId, 2);
        b.menus.choose(c.title);
        b.press(Bench::px(0.5f), Bench::py(0), kControl);
        EXPECT_NEAR(b.vi.waves().values[0][c.column], c.want, 1e-5f) << c.title;
        if (c.values.empty()) {
            // Symmetric around the spike, the far side untouched.
            EXPECT_NEAR(v[1], v[127], 1e-6f) << c.title;
            EXPECT_NE(v[1], 0) << c.title;
            EXPECT_EQ(v[64], 0) << c.title;
        }
        EXPECT_EQ(m->getWaveValues().values[0][c.column], b.vi.waves().values[0][c.column]);
    }
}

TEST(Multipoint, CurveMenuCommands) {
    struct Case {
        const char* title;
        std::vector<int> selection;  // points clicked (the first plainly, the rest with shift)
        int point;
        float x, y, tensionIn;
    };
    // Point 2 starts at 0.7, every tensionIn at 0.25.
    const Case cases[] = {
        {"line up selected", {0, 2, 3}, 3, 0.9f, 0, 0.25f},
        {"line up selected", {0, 2, 3}, 2, 0.5f, 0, 0.25f},
        {"line up selected", {1, 2, 3}, 2, 0.5f, 0, 0.25f},
        {"clear", {}, 1, 0.1f, 0, 0.25f},
        {"distribute all", {}, 3, 0.75f, -0.5f, 0.25f},
        {"all smooth", {}, 31, 0, 0, 1.0f / 3.0f},
        {"linear selected", {2}, 2, 0.5f, 0.7f, 0},
        {"peaks selected", {2}, 2, 0.5f, 0.7f, -1},
        {"peaks selected", {2}, 1, 0.1f, 0.5f, 0.25f},
    };
    const float xs[] = {0, 0.1f, 0.5f, 0.9f};
    for (const Case& c : cases) {
        Bench b;
        for (int i = 0; i < 32; ++i) b.vi.curve().tensionIn[0][i] = 0.25f;
        b.vi.curve().y[0][2] = 0.7f;
        MP* m = b.editor();
        for (size_t k = 0; k < c.selection.size(); ++k) {
            const int p = c.selection[k];
            b.press(Bench::px(xs[p]), Bench::py(b.vi.curve().y[0][p]), k ? kShift : 0);
            b.release(Bench::px(xs[p]), Bench::py(b.vi.curve().y[0][p]));
        }
        ASSERT_EQ(m->getSelectedCount(), static_cast<int>(c.selection.size())) << c.title;
        b.menus.choose(c.title);
        b.press(Bench::px(0.75f), Bench::py(0.75f), kControl);
        const OX_MultipointCurve& got = b.vi.curve();
        EXPECT_NEAR(got.x[0][c.point], c.x, 1e-5f) << c.title;
        EXPECT_NEAR(got.y[0][c.point], c.y, 1e-5f) << c.title;
        EXPECT_NEAR(got.tensionIn[0][c.point], c.tensionIn, 1e-5f) << c.title;
        EXPECT_EQ(got.y[1][1], 0.5f) << c.title;  // other waves untouched
        // One undo step brings the block back.
        b.vm.undo();
        EXPECT_NEAR(b.vi.curve().tensionIn[0][c.point], 0.25f, 1e-6f) << c.title;
    }
}

TEST(Multipoint, WavesetClipboardCrossesInstances) {
    MP::clearClipboard();
    Bench a;
    a.vi.curve().y[4][2] = 0.75f;
    a.vi.waves().values[9][100] = -0.5f;
    a.editor();
    a.menus.choose("copy waveset");
    a.press(Bench::px(0.75f), Bench::py(0.75f), kControl);
    EXPECT_EQ(a.menus.lastMenuText().find("paste waveset"), std::string::npos);
    Bench other;
    other.vi.curve().numPoints = 2;
    MP* m = other.editor();
    m->insertPoint(0.3f, 0);
    other.menus.choose("paste waveset");
    other.press(Bench::px(0.75f), Bench::py(0.75f), kControl);
    EXPECT_EQ(other.vi.blocks[other.vi.curveId], a.vi.blocks[a.vi.curveId]);
    EXPECT_EQ(other.vi.blocks[other.vi.waveId], a.vi.blocks[a.vi.waveId]);
    EXPECT_EQ(m->getCurve().numPoints, 4);
    EXPECT_EQ(m->getSelectedCount(), 0);
    MP::clearClipboard();
}

// Colours of the goldens: dark plot, light curve, accent dots.
void paint(Bench& b, MP* m) {
    b.colour(m, "Background", 0x1c2026ffu);
    b.colour(m, "Border", 0x8090a0ffu);
    b.colour(m, "Dot", 0xf0f0f0ffu);
    b.colour(m, "Line", 0x40c0ffffu);
    b.colour(m, "Text", 0x3a4250ffu);
    b.colour(m, "SelectDot", 0xffb020ffu);
    b.colour(m, "MorphCurve", 0x8060c0ffu);
    b.colour(m, "Curve Fill", 0x40c0ff40u);
}

TEST(Multipoint, GoldenEachMode) {
    struct Case {
        int mode;
        const char* file;
    };
    for (const Case& c : {Case{0, "multipoint_looped.png"}, {1, "multipoint_oneshot.png"}, {2, "multipoint_table.png"}}) {
        Bench b;
        OX_MultipointCurve& curve = b.vi.curve();
        for (int w = 0; w < 16; ++w) {
            curve.tensionOut[w][1] = curve.tensionIn[w][2] = 1.0f / 3.0f;
            curve.tensionIn[w][3] = -1;
            // Waves differ enough for the morph curve to show beside the wave.
            curve.y[w][1] = 0.5f - static_cast<float>(w) * 0.15f;
            curve.y[w][3] = -0.5f + static_cast<float>(w) * 0.12f;
            for (int k = 0; k < 128; ++k)
                b.vi.waves().values[w][k] =
                    std::sin(static_cast<float>(k) * 6.2831853f / 128) * (1 - static_cast<float>(w) / 16);
        }
        MP* m = b.editor();
        paint(b, m);
        b.vi.set(b.vi.modeId, static_cast<float>(c.mode));
        b.vi.set(b.vi.selectId, 2.5f);  // wave 3 shown, the morph half way from wave 2 to 3
        if (c.mode != 2) {
            b.press(Bench::px(0.5f), Bench::py(0));  // point 2 selected
            b.release(Bench::px(0.5f), Bench::py(0));
        }
        EXPECT_TRUE(b.golden(c.file)) << c.file;
    }
}

}  // namespace

}  // namespace view_multipoint_test

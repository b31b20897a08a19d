// The segment envelope editor: segment shapes with ratchets, the geometry of
// the main and the magnified view, quantised drags by control height, the
// shape tool, the wheel as one undo group, the shape listeners, hostile
// blocks, the magnifier link (script, menu, deletion of either side) and the
// drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/editors/SegmentTestKit.h"
#include "OX_View/Controls/editors/OX_View_SegmentEnvelope.h"
#include "OX_View/graphics/OX_Colour.h"

using namespace controltest;
using Env = OX_View_SegmentEnvelope;

namespace {

class EnvInterface : public ControlInterface {
public:
    EnvInterface() {
        envelope = addParameter(1, "Env", "Envelope", ParamInfo::kComplex, 0, 904, 0);
        // The engine holds eight one-step ramps, as a new editor shows them.
        SegmentEnvelopeData d{};
        for (int s = 0; s < 32; ++s) {
            d.active[s] = s % 4 == 0;
            d.startLevel[s] = 1;
            d.ratchet[s] = 1;
        }
        blocks[envelope].assign(904, 0);
        std::memcpy(blocks[envelope].data(), &d, sizeof d);
        shortBlock = addParameter(1, "EnvS", "Short Envelope", ParamInfo::kComplex, 0, 16, 0);
        blocks[shortBlock].assign(16, 0);
    }
    int32_t envelope, shortBlock;
};

struct EnvBench : BenchOf<EnvInterface> {
    explicit EnvBench(float w = 600, float h = 600) : BenchOf<EnvInterface>(w, h) {}
    Env* envelope(float h = 64, const char* n = "Env1") { return add<Env>(OX_Rect{0, 0, 256, h}, n); }
};

float pieceEnd(const std::vector<BezierSegment>& s, size_t i) { return s[i].p3.x; }

}  // namespace

TEST(SegmentEnvelope, ShapesAndRatchetTable) {
    // Ramp falling 1 -> 0, curve 0, by ratchet.
    struct Row {
        float ratchet;
        size_t pieces;
        std::vector<float> ends;  // x of each piece's end
        std::vector<float> endY;  // y of each piece's end
    };
    const Row rows[] = {
        {1.0f, 1, {1.0f}, {0}},
        {1.5f, 2, {0.5f, 1.0f}, {0, 0}},                      // shape, hold at the end level
        {2.5f, 3, {1 / 3.0f, 2 / 3.0f, 1.0f}, {0, 0, 0}},       // shape, hold, shape in thirds
        {4.0f, 4, {0.25f, 0.5f, 0.75f, 1.0f}, {0, 0, 0, 0}},   // four copies
    };
    for (const Row& r : rows) {
        auto s = Env::buildSegmentShape(0, 1, 0, 0, r.ratchet);
        ASSERT_EQ(s.size(), r.pieces) << r.ratchet;
        for (size_t i = 0; i < r.pieces; ++i) {
            EXPECT_NEAR(pieceEnd(s, i), r.ends[i], 1e-5) << r.ratchet << " piece " << i;
            EXPECT_NEAR(s[i].p3.y, r.endY[i], 1e-5) << r.ratchet << " piece " << i;
        }
    }
    // In 2.5 the middle piece is the flat hold; the third starts at level 1 again.
    auto s = Env::buildSegmentShape(0, 1, 0, 0, 2.5f);
    EXPECT_FLOAT_EQ(s[1].p0.y, 0);
    EXPECT_FLOAT_EQ(s[2].p0.y, 1);
    // 1.75: the second copy is faded half-way towards the end level.
    s = Env::buildSegmentShape(0, 1, 0, 0, 1.75f);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_FLOAT_EQ(s[1].p0.y, 0.5f);

    // Square: curve 1 is one flat piece at the start level, -1 one at the end level.
    s = Env::buildSegmentShape(1, 0.8f, 0.2f, 1, 1);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_FLOAT_EQ(s[0].p0.y, 0.8f);
    s = Env::buildSegmentShape(1, 0.8f, 0.2f, -1, 1);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_FLOAT_EQ(s[0].p0.y, 0.2f);
    // Triangle: end level at both ends, start level in the middle.
    s = Env::buildSegmentShape(2, 1, 0, 0, 1);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_FLOAT_EQ(s[0].p0.y, 0);
    EXPECT_FLOAT_EQ(s[0].p3.y, 1);
    EXPECT_FLOAT_EQ(s[1].p3.y, 0);

    // Hostile ratchets stay within the piece list: clamped to 4, non-finite as 1.
    for (float bad : {1e30f, 100.0f})
        EXPECT_EQ(Env::buildSegmentShape(2, 1, 0, 0, bad).size(), 8u) << bad;
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -5.0f})
        EXPECT_EQ(Env::buildSegmentShape(0, 1, 0, 0, bad).size(), 1u) << bad;
}

TEST(SegmentEnvelope, ConstructorBlockAndSegmentGeometry) {
    Quiet quiet;
    EnvBench b;
    Env* e = b.envelope();
    const SegmentEnvelopeData& d = e->ownEnvelope();
    EXPECT_EQ(d.active[0], 1);
    EXPECT_EQ(d.active[1], 0);
    EXPECT_FLOAT_EQ(d.curve[0], -1);
    EXPECT_FLOAT_EQ(d.curve[31], 0.9375f);
    EXPECT_FLOAT_EQ(d.startLevel[5], 1);
    EXPECT_FLOAT_EQ(d.ratchet[7], 1);

    // Starts at 4 and 6: two segments of two substeps; 5 and 7 belong to them.
    e->envelope().active[6] = 1;
    int32_t n = 0;
    OX_Rect r = e->segmentRect(4, &n);
    EXPECT_EQ(n, 2);
    EXPECT_FLOAT_EQ(r.x, 32);
    EXPECT_FLOAT_EQ(r.w, 16);
    e->segmentRect(6, &n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(e->segmentAt(vec2{44, 10}), 4);
    EXPECT_EQ(e->segmentAt(vec2{60, 10}), 6);
    EXPECT_EQ(e->segmentAt(vec2{300, 10}), -1);

    // Substep 0 starts a segment even when the block says otherwise.
    e->envelope().active[0] = 0;
    EXPECT_EQ(e->segmentAt(vec2{3, 10}), 0);
    e->segmentRect(0, &n);
    EXPECT_EQ(n, 4);
}

TEST(SegmentEnvelope, DragsQuantiseByControlHeight) {
    const struct {
        float height;
        float expected;  // start level 0.5 dragged up by one pixel
    } rows[] = {{150, 0.51f}, {300, 0.505f}, {500, 0.5025f}};
    for (const auto& row : rows) {
        Quiet quiet;
        EnvBench b;
        Env* e = b.envelope(row.height);
        b.bind(e, 0, b.vi.envelope);
        e->setUsageProfile(3);
        e->envelope().startLevel[0] = 0.5f;
        // The start handle of segment 0 at level 0.5.
        const vec2 press{4, (row.height - 10) * 0.5f + 2};
        ASSERT_EQ(e->hitTest(0, press), Env::kStartHandle) << row.height;
        ASSERT_TRUE(e->mouseDown(&press, 0));
        const vec2 up{4, press.y - 1};
        e->mouseUp(&up);
        EXPECT_FLOAT_EQ(e->envelope().startLevel[0], row.expected) << row.height;
        // The edit reached the engine.
        float sent = 0;
        std::memcpy(&sent, b.vi.blocks[b.vi.envelope].data() + 520, 4);
        EXPECT_FLOAT_EQ(sent, row.expected) << row.height;
    }
}

TEST(SegmentEnvelope, LevelDragPaintsAcrossSegmentsOnlyWhenTheProfileFollows) {
    for (int32_t profile : {1, 3}) {
        Quiet quiet;
        EnvBench b;
        Env* e = b.envelope(100);
        e->setUsageProfile(profile);
        const vec2 press{4, 3};  // start handle at level 1
        ASSERT_TRUE(e->mouseDown(&press, 0));
        const vec2 across{100, 53};  // half-way down, over segment 12
        e->mouseDrag(&across);
        const bool follows = profile == 1;
        EXPECT_FLOAT_EQ(e->envelope().startLevel[12], follows ? 0.5f : 1.0f) << profile;
        EXPECT_FLOAT_EQ(e->envelope().startLevel[0], follows ? 1.0f : 0.5f) << profile;
    }
}

TEST(SegmentEnvelope, ShapeToolStepsByVerticalMovement) {
    Quiet quiet;
    EnvBench b;
    Env* e = b.envelope();  // profile 2: tools shown
    e->envelope().startLevel[8] = e->envelope().endLevel[8] = 0;  // handles out of the way
    const OX_Rect tool = e->toolRect(8, Env::kShapeTool);
    const vec2 press{tool.x + 2, tool.y + 2};
    ASSERT_EQ(e->hitTest(8, press), Env::kShapeTool);
    const struct {
        float dy;  // upwards
        int32_t shape;
    } rows[] = {{0, 1}, {3, 1}, {-3, 1}, {20, 2}, {60, 2}, {-20, 0}, {-45, 0}};
    for (const auto& row : rows) {
        e->envelope().shape[8] = 1;
        ASSERT_TRUE(e->mouseDown(&press, 0));
        const vec2 to{press.x, press.y - row.dy};
        e->mouseUp(&to);
        EXPECT_EQ(e->envelope().shape[8], row.shape) << row.dy;
    }
}

TEST(SegmentEnvelope, SquareSelectionWritesTheThreeListenersAndListenersSetShapes) {
    Quiet quiet;
    EnvBench b;
    Env* e = b.envelope();
    b.bind(e, 0, b.vi.envelope);
    Recorder* r[3];
    for (int k = 0; k < 3; ++k) {
        r[k] = b.add<Recorder>(OX_Rect{300.0f + 20 * k, 0, 10, 10});
        e->connectListener(k, r[k]->getPort(0));
    }
    e->envelope().shape[4] = 1;
    e->setSelectedSegment(4);
    e->refreshShapeListeners();
    EXPECT_EQ(r[0]->last, 0.0f);
    EXPECT_EQ(r[1]->last, 1.0f);
    EXPECT_EQ(r[2]->last, 0.0f);

    // Switching on "Triangle Shape" sets the shape; switching a listener off changes nothing.
    const int32_t on = 1, off = 0;
    e->listenerValueChanged(2, &on);
    EXPECT_EQ(e->envelope().shape[4], 2);
    EXPECT_EQ(r[2]->last, 1.0f);
    EXPECT_EQ(r[1]->last, 0.0f);
    e->listenerValueChanged(0, &off);
    EXPECT_EQ(e->envelope().shape[4], 2);
    // Nothing selected: nothing changes.
    e->setSelectedSegment(-1);
    e->listenerValueChanged(0, &on);
    EXPECT_EQ(e->envelope().shape[4], 2);
    EXPECT_EQ(r[2]->last, 0.0f);
}

TEST(SegmentEnvelope, WheelIsOneUndoGroupAndClampsTheRatchet) {
    Quiet quiet;
    EnvBench b;
    Env* e = b.envelope();
    b.bind(e, 0, b.vi.envelope);
    e->setUsageProfile(4);  // wheel ratchet
    for (int k = 0; k < 3; ++k) b.wheel(10, 10, 1);
    EXPECT_NEAR(e->envelope().ratchet[0], 1.3f, 1e-5);
    b.vm.commitUndo();
    EXPECT_EQ(b.undoNames(), (std::vector<std::string>{"Change Parameter"}));
    b.vm.setUndoGroupHeld(false);
    for (int k = 0; k < 40; ++k) b.wheel(10, 10, 1);
    EXPECT_FLOAT_EQ(e->envelope().ratchet[0], 4);
    b.wheel(10, 10, -1, 1);  // Shift: hundredths
    EXPECT_NEAR(e->envelope().ratchet[0], 3.99f, 1e-5);
    for (int k = 0; k < 400; ++k) b.wheel(10, 10, -1);
    EXPECT_FLOAT_EQ(e->envelope().ratchet[0], 1);

    // Profile "mouse all": the wheel cycles the shape both ways.
    e->setUsageProfile(3);
    e->envelope().shape[0] = 2;
    b.wheel(10, 10, 1);
    EXPECT_EQ(e->envelope().shape[0], 0);
    b.wheel(10, 10, -1);
    EXPECT_EQ(e->envelope().shape[0], 2);
}

TEST(SegmentEnvelope, HostileBlocksAreRefusedOrDrawnSafely) {
    Quiet quiet;
    EnvBench b;
    Env* e = b.envelope();
    // A parameter too short for the envelope: its block is never read.
    b.bind(e, 0, b.vi.shortBlock);
    std::vector<uint8_t> tiny(16, 0xff);
    e->setParameterValue(0, tiny.data());
    EXPECT_EQ(e->envelope().active[4], 1);
    EXPECT_FLOAT_EQ(e->envelope().startLevel[4], 1);

    // A full block with wild values: drawn and edited without stepping outside.
    b.bind(e, 0, b.vi.envelope);
    std::vector<uint8_t> block(904, 0);
    SegmentEnvelopeData wild{};
    for (int s = 0; s < 32; ++s) {
        wild.shape[s] = s % 2 ? 1000000 : -7;
        wild.active[s] = s % 3 == 0;
        wild.ratchet[s] = s % 2 ? std::numeric_limits<float>::quiet_NaN() : 1e30f;
        wild.startLevel[s] = 1;
        wild.curve[s] = 0.5f;
    }
    std::memcpy(block.data(), &wild, sizeof wild);
    e->setParameterValue(0, block.data());
    EXPECT_EQ(e->envelope().shape[1], 1000000);
    b.vm.context.clearSurface();
    b.vm.drawRegion(b.root->getRect());
    e->setUsageProfile(3);
    b.wheel(10, 10, 1);
    EXPECT_EQ(e->envelope().shape[0], 1) << "an unknown shape wheels on from the ramp";
}

TEST(SegmentEnvelope, MagnifierGeometryAndScriptLink) {
    Quiet quiet;
    EnvBench b;
    Env* mag = b.add<Env>(OX_Rect{10, 100, 256, 64}, "Mag");
    Env* main = b.envelope();
    main->setProperty("magnifier", 0, "Env1");  // itself: refused
    EXPECT_EQ(main->getMagnifier(), nullptr);
    main->setProperty("magnifier", 0, "Mag");
    ASSERT_EQ(main->getMagnifier(), mag);
    EXPECT_EQ(mag->getMainView(), main);
    EXPECT_EQ(mag->getMagnifyStep(), -1);

    // The first draw binds it to segment 0 and selects that in the main view.
    b.vm.drawRegion(b.root->getRect());
    EXPECT_EQ(mag->getMagnifyStep(), 0);
    EXPECT_EQ(main->getSelectedSegment(), 0);

    // Inset 40 at width 256: substeps 44 wide from x + 40 to x + 216.
    main->moveMagnifier(8);
    EXPECT_EQ(mag->getMagnifyStep(), 8);
    EXPECT_FLOAT_EQ(mag->substepWidth(), 44);
    int32_t n = 0;
    const OX_Rect r = mag->segmentRect(8, &n);
    EXPECT_FLOAT_EQ(r.x, 50);
    EXPECT_FLOAT_EQ(r.x + r.w, 226);
    EXPECT_FLOAT_EQ(mag->segmentRect(4, nullptr).x + 176, 50) << "the step before ends at the left margin";

    // The magnifier edits the main view's block: a double-click resets the curve.
    main->envelope().curve[8] = 0.7f;
    const vec2 inside{120, 130};
    mag->doubleClick(&inside, 0);
    EXPECT_FLOAT_EQ(main->ownEnvelope().curve[8], 0);
    // Option + arrows move the selection through the main view.
    EXPECT_TRUE(mag->handleKeyEvent(29, 4));
    EXPECT_EQ(main->getSelectedSegment(), 12);
    EXPECT_EQ(mag->getMagnifyStep(), 12);

    // Selection scrub in the main view moves the magnifier.
    const vec2 press{250, 32};
    main->setUsageProfile(0);
    ASSERT_TRUE(main->mouseDown(&press, 0));
    EXPECT_EQ(mag->getMagnifyStep(), 28);

    EXPECT_NE(b.writePanel().find("PROPERTY control='Env1' name='magnifier' id='0' value='Mag'"), std::string::npos);
}

TEST(SegmentEnvelope, RelinkingAndDeletingUnbindTheOldPartner) {
    Quiet quiet;
    EnvBench b;
    Env* mag1 = b.add<Env>(OX_Rect{0, 100, 256, 64}, "Mag1");
    Env* mag2 = b.add<Env>(OX_Rect{0, 200, 256, 64}, "Mag2");
    Env* main = b.envelope();
    main->setProperty("magnifier", 0, "Mag1");
    main->moveMagnifier(4);
    ASSERT_EQ(mag1->getMagnifyStep(), 4);

    // Re-picked from the "Magnified View" menu: the old magnifier works alone again.
    main->setEditMode(true);
    b.menus.choose("Magnified View/Mag2");
    const vec2 at{5, 5};
    main->performEditMenu(&at, true);
    EXPECT_EQ(main->getMagnifier(), mag2);
    EXPECT_EQ(mag1->getMainView(), nullptr);
    EXPECT_EQ(mag1->getMagnifyStep(), -1);
    EXPECT_NE(&mag1->envelope(), &main->envelope());
    main->setEditMode(false);
    main->moveMagnifier(8);
    EXPECT_EQ(mag2->getMagnifyStep(), 8);

    // The main view goes away: the orphan keeps a copy and edits it safely.
    main->envelope().curve[8] = 0.25f;
    main->destroyControl();
    EXPECT_EQ(mag2->getMainView(), nullptr);
    EXPECT_FLOAT_EQ(mag2->envelope().curve[8], 0.25f);
    const vec2 click{40, 230};
    mag2->mouseDown(&click, 0);
    mag2->mouseUp(&click);
    mag2->doubleClick(&click, 0);
    b.vm.drawRegion(b.root->getRect());

    // A magnifier going away leaves its main view working alone.
    Env* main2 = b.add<Env>(OX_Rect{300, 0, 256, 64}, "Main2");
    main2->setProperty("magnifier", 0, "Mag1");
    main2->moveMagnifier(0);
    mag1->destroyControl();
    EXPECT_EQ(main2->getMagnifier(), nullptr);
    const vec2 scrub{400, 30};
    main2->setUsageProfile(0);
    EXPECT_FALSE(main2->mouseDown(&scrub, 0));
    b.vm.drawRegion(b.root->getRect());
}

TEST(SegmentEnvelope, Goldens) {
    Quiet quiet;
    for (float clip : {0.0f, 20.0f}) {
        EnvBench b(272, 80);
        Env* e = b.add<Env>(OX_Rect{8, 8, 256, 64}, "Env1");
        e->setHexagonClip(clip);
        const std::pair<const char*, uint32_t> colours[] = {
            {"Background", 0x1c2230ffu}, {"Border", 0x5a6478ffu}, {"SeglineLeft", 0x343c50ffu},
            {"Line", 0x60c0f0ffu},       {"LineSelected", 0xf0c040ffu}, {"Tool", 0x8090a0ffu}};
        for (const auto& [slot, rgba] : colours) {
            auto* c = new OX_Colour(&b.vm, (std::string("Env") + slot).c_str(), rgba);
            b.vm.addColour(c);
            e->setColourByName(c, slot);
        }
        e->setSelectedSegment(12);
        b.vm.context.clearSurface();
        EXPECT_TRUE(b.golden(clip > 0 ? "segment_envelope_hexagon.png" : "segment_envelope.png"));
    }
}

TEST(SegmentEnvelope, ContextClickByProfile) {
    Quiet quiet;
    EnvBench b;
    Env* e = b.envelope();
    b.bind(e, 0, b.vi.envelope);
    const vec2 at{70, 40};  // segment 8, away from handles and tools
    // "mouse+menu": the three-item shape menu sets the pressed segment's shape.
    e->setUsageProfile(4);
    b.menus.choose("Square");
    e->mouseDown(&at, 2);
    EXPECT_EQ(e->envelope().shape[8], 1);
    // "mouse all": a context click drags the ratchet, a plain press the curve.
    e->setUsageProfile(3);
    ASSERT_TRUE(e->mouseDown(&at, 2));
    EXPECT_EQ(e->getDragPart(), Env::kRatchetTool);
    const vec2 up{70, 8};
    e->mouseUp(&up);
    EXPECT_FLOAT_EQ(e->envelope().ratchet[8], 1.5f);
    ASSERT_TRUE(e->mouseDown(&at, 0));
    EXPECT_EQ(e->getDragPart(), Env::kCurveTool);
}

TEST(SegmentEnvelope, HexagonOutlineNeverCrossesItself) {
    const OX_Rect r{0, 0, 256, 64};
    // A shallow clip cuts the tips at the sides: eight points on the edges.
    auto p = Env::hexagonPoints(r, 2);
    ASSERT_EQ(p.size(), 8u);
    EXPECT_FLOAT_EQ(p[6].x, 0);
    EXPECT_FLOAT_EQ(p[7].x, 0);
    EXPECT_GT(p[6].y, p[7].y) << "round the outline: the lower cut comes first";
    EXPECT_GT(p[7].y, 0);
    EXPECT_LT(p[6].y, 64);
    // A deep clip puts the tips inside: they are the corners themselves.
    p = Env::hexagonPoints(r, 20);
    ASSERT_EQ(p.size(), 8u);
    EXPECT_NEAR(p[6].y, 32, 1e-3);
    EXPECT_NEAR(p[6].x, 51.2f - 32 * 0.57735f, 1e-2);
    EXPECT_NEAR(p[2].x, 256 - p[6].x, 1e-3);
}

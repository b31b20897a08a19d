// The curve selector strip bound to a curve module through a view
// interface: the render cycle that fetches previews, curves written for new
// slots, duplicates and morphs read from the engine, undo of key edits and
// keys passed on to the editor bound to the same descriptor.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CurveModuleKit.h"
#include "EditorKit.h"
#include "OX_View/OX_UndoObject.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "spline/editor/OX_View_UnoSplineSelect.h"

namespace {

namespace sel = UNO_CurveSelect;
using UnoSpline::CP_PRESENT;
using UnoSpline::CP_SELECTED;
using UnoSpline::CurvePosition;

// One module "TCrv": descriptor, eight curves "Crv1".."Crv8", the positions
// and CurveMorph. Every value is a block of bytes.
class CurveModuleInterface : public curvekit::ModuleInterface {
public:
    static constexpr int32_t kSlots = 8;
    int32_t descriptorId, positionsId, morphId, firstCurveId;

    CurveModuleInterface() {
        descriptorId = add("CrvDesc", 4, sel::kDescriptorSize);
        firstCurveId = -1;
        for (int32_t i = 0; i < kSlots; ++i) {
            const int32_t id = add(("Crv" + std::to_string(i + 1)).c_str(), 0x204, sizeof(UnoSpline::Array));
            if (i == 0) firstCurveId = id;
            put(id, *editorkit::curveOf({float(i) / 8.0f, 1.0f - float(i) / 8.0f}));
        }
        positionsId = add("Pos", 0xA04, kSlots * 8);
        // CurveMorph is a plain value over the positions' range.
        morphId = addParameter(ParamInfo("CMorph", "CMorph", 1, 0, 0, 100, 0));
        uint8_t d[sel::kDescriptorSize];
        sel::initialDescriptor(d);
        std::memcpy(d + sel::kModuleNameOffset, "TCrv", 5);
        std::memcpy(d + sel::kPatternOffset, "Crv%d", 6);
        std::memcpy(blocks[size_t(descriptorId)].data(), d, sizeof d);
        CurvePosition* r = positions();
        r[0] = {0, CP_PRESENT};
        r[1] = {100, CP_PRESENT | CP_SELECTED};
        r[2] = {50, CP_PRESENT};
    }

    CurvePosition* positions() { return positionsAt(positionsId); }
    const UnoSpline::Array& curve(int32_t slot) { return curveAt(firstCurveId + slot); }
};

// A control bound to the same descriptor that records the keys it gets.
class KeyTaker : public OX_ViewControl {
public:
    static inline const int32_t kKinds[] = {4};
    static inline const OX_PortType kPorts[] = {{0, "ModuleDescriptor", 1, kKinds}};
    KeyTaker(OX_ViewMan* vm) : OX_ViewControl(vm, OX_Rect{0, 0, 10, 10}) {
        initControl(0, 1, kPorts, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "KeyTaker"; }
    bool handleKeyEvent(int32_t key, uint32_t) override {
        keys.push_back(key);
        return true;
    }
    std::vector<int32_t> keys;
};

// The editor's root, holding the strip and the editor stand-in.
class Root : public OX_ViewControl {
public:
    explicit Root(OX_ViewMan* vm) : OX_ViewControl(vm, OX_Rect{0, 0, 600, 200}) {
        initControl(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Root"; }
};

struct Bound {
    CurveModuleInterface vi;
    std::unique_ptr<OX_ViewMan> vm;
    Root* root = nullptr;
    OX_View_UnoSplineSelect* strip = nullptr;

    Bound() {
        vm = std::make_unique<OX_ViewMan>(&vi);
        vm->registerControls();
        root = new Root(vm.get());
        vm->addControl(root, nullptr);
        strip = new OX_View_UnoSplineSelect(vm.get(), OX_Rect{0, 0, 600, 120});
        root->addSubControl(strip, OX_ViewControl::kAllLayers, false);
        strip->connectParameterPort(0, vi.getParamInfo(vi.descriptorId, false));
        strip->connectParameterPort(1, vi.getParamInfo(vi.positionsId, false));
        strip->connectParameterPort(3, vi.getParamInfo(vi.morphId, false));
        // The values as the engine holds them (the base may or may not have
        // delivered them at binding).
        strip->setParameterValue(0, vi.getParameterValue(vi.descriptorId));
        strip->setParameterValue(1, vi.getParameterValue(vi.positionsId));
    }
    // The records as the engine holds them, with `slot` marked selected.
    void selectInEngine(int32_t slot) {
        for (int32_t i = 0; i < CurveModuleInterface::kSlots; ++i) vi.positions()[i].flags &= ~uint32_t(CP_SELECTED);
        vi.positions()[slot].flags |= CP_SELECTED;
        strip->setParameterValue(1, vi.getParameterValue(vi.positionsId));
    }
    float morph() { return *static_cast<const float*>(vi.getParameterValue(vi.morphId)); }
    int32_t undoSteps() {
        int32_t n = 0;
        for (OX_UndoObject* u = vm->getUndoHistory(); u; u = u->nextRecord()) ++n;
        return n;
    }
    size_t ticksUntilPolylines(size_t count, int limit = 200) {
        for (int i = 0; i < limit; ++i) {
            if (strip->previewPolylines().size() >= count) return size_t(i);
            strip->timer();
        }
        return size_t(-1);
    }
};

TEST(CurveSelectEngine, RenderCycleFetchesOneCurvePerStep) {
    Bound b;
    EXPECT_EQ(b.strip->slotCount(), 8);
    EXPECT_EQ(b.strip->selectedSlot(), 1);
    b.strip->timer();
    EXPECT_EQ(b.strip->previewPolylines().size(), 1u);
    // The next curve six ticks later.
    for (int i = 0; i < 5; ++i) b.strip->timer();
    EXPECT_EQ(b.strip->previewPolylines().size(), 1u);
    b.strip->timer();
    EXPECT_EQ(b.strip->previewPolylines().size(), 2u);
    b.ticksUntilPolylines(8);
    ASSERT_EQ(b.strip->previewPolylines().size(), 8u);
    // Slot 3's preview is its falling line from y 5/8 to 3/8.
    const auto& line = b.strip->previewPolylines()[3];
    ASSERT_GE(line.size(), 2u);
    EXPECT_FLOAT_EQ(line.front().y, 3.0f / 8.0f);
    EXPECT_FLOAT_EQ(line.back().y, 5.0f / 8.0f);
    // A preset change re-renders every slot within one tick; port 2 ends
    // bound to the last slot rendered.
    for (int i = 0; i < 20; ++i) b.strip->timer();
    b.strip->receive(nullptr, 71, 0, nullptr);
    b.strip->timer();
    EXPECT_EQ(b.strip->renderSlot(), 7);
    // Later the selected curve stays bound.
    for (int i = 0; i < 12; ++i) b.strip->timer();
    EXPECT_EQ(b.strip->renderSlot(), 1);
}

TEST(CurveSelectEngine, NewCurvesAreWrittenBeforeTheirRecords) {
    Bound b;
    b.vi.engineSets.clear();
    b.strip->createCurve(OX_View_UnoSplineSelect::NewCurve_Empty, 30);
    ASSERT_GE(b.vi.engineSets.size(), 2u);
    EXPECT_EQ(b.vi.engineSets[0], b.vi.firstCurveId + 3);
    EXPECT_EQ(b.vi.engineSets[1], b.vi.positionsId);
    EXPECT_EQ(b.vi.curve(3).numPoints, 2);
    EXPECT_EQ(b.vi.curve(3).points[0].XY.y, 1.0f);
    EXPECT_TRUE(b.vi.positions()[3].flags & CP_PRESENT);
    EXPECT_EQ(b.vi.positions()[3].position, 30.0f);

    // A duplicate of the selected curve (slot 3 now).
    b.strip->createCurve(OX_View_UnoSplineSelect::NewCurve_Duplicate, 60);
    EXPECT_EQ(std::memcmp(&b.vi.curve(4), &b.vi.curve(3), sizeof(UnoSpline::Array)), 0);

    // Morphed at 25 between slot 0 (at 0, rising 0..1) and slot 3 (at 30,
    // the new falling curve): 25/30 of the way.
    b.strip->createCurve(OX_View_UnoSplineSelect::NewCurve_Morphed, 25);
    const UnoSpline::Array& m = b.vi.curve(5);
    ASSERT_GE(m.numPoints, 2);
    const float f = 25.0f / 30.0f;
    EXPECT_NEAR(m.points[0].XY.y, f, 1e-4f);
    EXPECT_NEAR(m.points[m.numPoints - 1].XY.y, 1 - f, 1e-4f);

    // An unknown morph type creates nothing.
    UnoSpline::Array odd = b.vi.curve(0);
    odd.morphType = 9;
    std::memcpy(b.vi.blocks[size_t(b.vi.firstCurveId)].data(), &odd, sizeof odd);
    b.strip->createCurve(OX_View_UnoSplineSelect::NewCurve_Morphed, 20);
    EXPECT_FALSE(b.strip->records()[6].flags & CP_PRESENT);
}

TEST(CurveSelectEngine, MorphedAtEveryCurvesPositionStoresTheDefaultCurve) {
    Bound b;
    for (int32_t i = 0; i < 3; ++i) b.strip->records()[i].position = 40;
    b.strip->createCurve(OX_View_UnoSplineSelect::NewCurve_Morphed, 40);
    EXPECT_EQ(b.vi.curve(3).numPoints, 2);
    EXPECT_EQ(b.vi.curve(3).points[0].XY.y, 1.0f);
}

TEST(CurveSelectEngine, KeyEditsUndoInOneStepAndOtherKeysGoToTheEditor) {
    Bound b;
    b.strip->selectCurve(2);
    EXPECT_TRUE(b.strip->handleKeyEvent(43, 0));  // "+": 50 -> 51
    EXPECT_EQ(b.vi.positions()[2].position, 51.0f);
    b.vm->commitUndo();
    b.vm->undo();
    EXPECT_EQ(b.vi.positions()[2].position, 50.0f);

    // Other keys go to the control bound to the same descriptor.
    auto* taker = new KeyTaker(b.vm.get());
    b.root->addSubControl(taker, OX_ViewControl::kAllLayers, false);
    taker->connectParameterPort(0, b.vi.getParamInfo(b.vi.descriptorId, false));
    EXPECT_TRUE(b.strip->handleKeyEvent('a', 0));
    EXPECT_EQ(taker->keys, (std::vector<int32_t>{'a'}));
}

TEST(CurveSelectEngine, CommandZUndoesDeleteAndReturnInOneStep) {
    constexpr int32_t kDelete = 8, kReturn = 13;
    const struct Row {
        const char* what;
        std::vector<int32_t> keys;
        bool slotLeft;  // slot 2 still present after the keys
        float morph;    // CurveMorph after the keys
    } rows[] = {
        {"Delete", {kDelete}, false, 0},
        {"Return", {kReturn}, true, 50},
        // Keys without a click between them join one step; it restores all.
        {"Return then Delete", {kReturn, kDelete}, false, 50},
    };
    for (const Row& r : rows) {
        Bound b;
        b.selectInEngine(2);  // the curve at 50
        const std::vector<CurvePosition> before(b.vi.positions(), b.vi.positions() + CurveModuleInterface::kSlots);
        for (int32_t key : r.keys) EXPECT_TRUE(b.strip->handleKeyEvent(key, 0)) << r.what;
        EXPECT_EQ((b.vi.positions()[2].flags & CP_PRESENT) != 0, r.slotLeft) << r.what;
        EXPECT_EQ(b.morph(), r.morph) << r.what;

        EXPECT_TRUE(b.vm->handleKeyEvent('z', 8)) << r.what;  // Command-Z
        EXPECT_EQ(b.undoSteps(), 1) << r.what;
        EXPECT_EQ(std::memcmp(b.vi.positions(), before.data(), before.size() * sizeof(CurvePosition)), 0) << r.what;
        EXPECT_EQ(b.morph(), 0.0f) << r.what;
        EXPECT_EQ(b.strip->selectedSlot(), 2) << r.what;
        EXPECT_TRUE(b.strip->records()[2].flags & CP_PRESENT) << r.what;
    }
}

// Every point of every preview is a number inside a sane range.
bool previewsAreSane(OX_View_UnoSplineSelect& strip) {
    for (const auto& line : strip.previewPolylines())
        for (vec2 v : line)
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || std::fabs(v.x) > 1e6f || std::fabs(v.y) > 1e6f)
                return false;
    return true;
}

// Keeps the paths the previews draw.
class PathRecorder : public OX_SoftwareContext {
public:
    void strokePath(const vec2* points, int32_t count, bool closed, float width) override {
        for (int32_t i = 0; i < count; ++i) finite = finite && std::isfinite(points[i].x) && std::isfinite(points[i].y);
        ++paths;
        OX_SoftwareContext::strokePath(points, count, closed, width);
    }
    bool finite = true;
    int paths = 0;
};

TEST(CurveSelectEngine, HostileRenderBlocksLeaveSanePreviews) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    auto wild = [](std::initializer_list<std::pair<float, float>> xy, vec2 handle) {
        UnoSpline::Array a;
        for (auto [x, y] : xy) {
            UnoSpline::Point p = UnoSpline::Point::makeDefault();
            p.XY = {x, y};
            p.IV = handle;
            p.OV = handle;
            a.points[a.numPoints++] = p;
        }
        return a;
    };
    struct Row {
        const char* what;
        UnoSpline::Array block;
    };
    std::vector<Row> rows;
    rows.push_back({"not numbers", wild({{0, nan}, {inf, 1}, {1, -inf}}, {nan, 0.2f})});
    rows.push_back({"the largest floats", wild({{-FLT_MAX, 0}, {FLT_MAX, 1}, {FLT_MAX, -FLT_MAX}}, {0.1f, 0.9f})});
    rows.push_back({"a count past the capacity", wild({{0, 0}, {1, 1}}, {0.1f, 0.9f})});
    rows.back().block.numPoints = 1 << 30;
    rows.push_back({"a negative count", wild({{0, 0}, {1, 1}}, {0.1f, 0.9f})});
    rows.back().block.numPoints = -7;
    UnoSpline::Array garbage;
    std::memset(&garbage.points, 0xFF, sizeof garbage.points);  // every float a NaN
    garbage.numPoints = UnoSpline::Array::kCapacity;
    rows.push_back({"every byte set", garbage});

    for (const Row& r : rows) {
        Bound b;
        ASSERT_NE(b.ticksUntilPolylines(8), size_t(-1));
        const int32_t slot = b.strip->renderSlot();
        ASSERT_GE(slot, 0);
        b.strip->setParameterValue(OX_View_UnoSplineSelect::kPortRenderCurve, &r.block);
        EXPECT_TRUE(previewsAreSane(*b.strip)) << r.what;
        PathRecorder c;
        c.setSurfaceSize(600, 120);
        b.strip->draw(&c);
        EXPECT_TRUE(c.finite) << r.what;
        EXPECT_GT(c.paths, 0) << r.what;
    }

    // Descriptors whose names run to the end of their fields: a module name
    // without an end names no module; a pattern without one falls back to
    // the plain curve names.
    const struct Names {
        const char* what;
        size_t offset, size;
        char fill;
        size_t previews;
    } names[] = {
        {"module name", sel::kModuleNameOffset, sel::kModuleNameSize, 'M', 0},
        {"name pattern", sel::kPatternOffset, sel::kPatternSize, '%', 8},
    };
    for (const Names& n : names) {
        Bound b;
        uint8_t d[sel::kDescriptorSize];
        std::memcpy(d, b.vi.getParameterValue(b.vi.descriptorId), sizeof d);
        std::memset(d + n.offset, n.fill, n.size);
        b.strip->setParameterValue(OX_View_UnoSplineSelect::kPortDescriptor, d);
        b.ticksUntilPolylines(8);
        EXPECT_EQ(b.strip->previewPolylines().size(), n.previews) << n.what;
        EXPECT_TRUE(previewsAreSane(*b.strip)) << n.what;
    }
}

}  // namespace

// The curve selector strip: its model (names, previews, layout, position
// edits) and the control driven as the view drives it, with the records and
// CurveMorph values it sends captured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EditorKit.h"
#include "GoldenImage.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_ControlsRegistrar.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/LogCapture.h"
#include "spline/editor/OX_View_UnoSplineSelect.h"

namespace {

namespace sel = UNO_CurveSelect;
using UnoSpline::CP_PRESENT;
using UnoSpline::CP_SELECTED;
using UnoSpline::CurvePosition;

bool logged(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

TEST(CurveSelectModel, CurveParameterNames) {
    struct Row {
        const char* pattern;
        const char* name;
    };
    const Row rows[] = {
        {"Crv%d", "Crv3"},       {"Curve %02d", "Curve 03"}, {"C%i", "C3"},   {"%s", "Crv3"},
        {"%d%d", "Crv3"},        {"%n", "Crv3"},             {"100%", "Crv3"}, {"", "Crv3"},
        {"Crv%d %x", "Crv3"},    {"%31d", "                              3"},
        // A width beyond the name is refused, not padded (a width of 10^8
        // kept the formatter busy for seconds).
        {"%32d", "Crv3"},        {"%000202763562d", "Crv3"},
    };
    for (const Row& r : rows) {
        uint8_t d[sel::kDescriptorSize];
        sel::initialDescriptor(d);
        std::strcpy(reinterpret_cast<char*>(d + sel::kPatternOffset), r.pattern);
        EXPECT_EQ(sel::curveParameterName(d, 2), r.name) << r.pattern;
    }
    // A pattern field without a terminator, a module name filling its 8 bytes.
    uint8_t d[sel::kDescriptorSize];
    sel::initialDescriptor(d);
    std::memset(d + sel::kPatternOffset, 'A', sel::kPatternSize);
    EXPECT_EQ(sel::curveParameterName(d, 0), "Crv1");
    std::memcpy(d + sel::kModuleNameOffset, "CurveMD1", 8);
    std::memcpy(d + sel::kModuleNameOffset + 8, "Crv%d", 6);
    EXPECT_EQ(sel::moduleName(d), "CurveMD1");
}

TEST(CurveSelectModel, PreviewPolyline) {
    // First point at x 0.25, largest x 1: the first vertex stays as stored,
    // every later one is divided by the span 0.75. Straight segments give
    // only their ends.
    auto c = editorkit::curveOf({0.0f, 1.0f});
    c->points[0].XY.x = 0.25f;
    c->points[0].OV = {0.3f, 0.3f};
    c->points[1].IV = {0.7f, 0.7f};
    const std::vector<vec2> line = sel::buildPreviewPolyline(*c);
    ASSERT_EQ(line.size(), 2u);
    EXPECT_EQ(line[0].x, 0.25f);
    EXPECT_FLOAT_EQ(line[1].x, 1.0f / 0.75f);
    // A curved segment is sampled; its samples lie on the curve's x range.
    c->points[0].OV = {0.0f, 1.0f};
    const std::vector<vec2> curved = sel::buildPreviewPolyline(*c);
    EXPECT_GT(curved.size(), 2u);
    for (size_t i = 1; i < curved.size(); ++i) EXPECT_LE(curved[i - 1].x, curved[i].x + 1e-6f);
    // No x extent: no division.
    auto flat = editorkit::curveOf({0.0f, 1.0f});
    flat->points[1].XY.x = 0.0f;
    for (const vec2 v : sel::buildPreviewPolyline(*flat)) EXPECT_EQ(v.x, 0.0f);
}

TEST(CurveSelectModel, PreviewLayout) {
    float width = 0;
    std::vector<float> xs;
    // Min 100, Max 200, 8 previews on 400 units: side by side, 42.857 apart.
    const std::vector<float> eight(8, 200.0f);
    ASSERT_TRUE(sel::layoutPreviewTargets(eight, 0, 400, 0, 400, 100, 200, width, xs));
    EXPECT_EQ(width, 100.0f);
    EXPECT_NEAR(xs[1] - xs[0], 42.857f, 1e-3f);
    EXPECT_NEAR(xs[7], 300.0f, 1e-3f);
    // Three on 600 with dots at 50, 300, 550: centred under them.
    ASSERT_TRUE(sel::layoutPreviewTargets({50, 300, 550}, 0, 600, 0, 600, 100, 100, width, xs));
    EXPECT_EQ(xs, (std::vector<float>{0, 250, 500}));
    // Two dots one unit apart: pushed apart evenly, inside the control.
    ASSERT_TRUE(sel::layoutPreviewTargets({250, 255}, 0, 600, 0, 600, 100, 100, width, xs));
    EXPECT_GE(xs[1] - xs[0], 100.0f - 1e-3f);
    EXPECT_NEAR((xs[0] + xs[1]) / 2 + 50, 252.5f, 1e-3f);
    // One preview: nothing to lay out (no division by n - 1).
    EXPECT_FALSE(sel::layoutPreviewTargets({100}, 0, 600, 0, 600, 100, 100, width, xs));
}

TEST(CurveSelectModel, PositionEdits) {
    CurvePosition r[8] = {{0, CP_PRESENT}, {66, CP_PRESENT}, {10, CP_PRESENT}, {99, CP_PRESENT}, {5, 0}};
    sel::distributeEvenly(r, 8);
    EXPECT_EQ(r[0].position, 0.0f);
    EXPECT_FLOAT_EQ(r[2].position, 33.333332f);
    EXPECT_FLOAT_EQ(r[1].position, 66.666664f);
    EXPECT_NEAR(r[3].position, 100.0f, 1e-4f);
    EXPECT_EQ(r[4].position, 5.0f);  // absent slots stay

    CurvePosition rev[3] = {{0, CP_PRESENT}, {25, CP_PRESENT}, {100, CP_PRESENT}};
    sel::reverseOrder(rev, 3);
    EXPECT_EQ(rev[0].position, 100.0f);
    EXPECT_EQ(rev[1].position, 75.0f);
    EXPECT_EQ(rev[2].position, 0.0f);

    // Two curves closer than the step move together, each once.
    CurvePosition near[3] = {{40, CP_PRESENT}, {40.5f, CP_PRESENT}, {80, CP_PRESENT}};
    EXPECT_EQ(sel::nudge(near, 3, 0, 1.0f), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(near[0].position, 41.0f);
    EXPECT_EQ(near[1].position, 41.5f);
    // At the end of the axis: clamped, nothing pushed.
    CurvePosition end[2] = {{99.5f, CP_PRESENT}, {100, CP_PRESENT}};
    EXPECT_EQ(sel::nudge(end, 2, 0, 1.0f), (std::vector<int32_t>{0}));
    EXPECT_EQ(end[0].position, 100.0f);

    // Pushed past the end: clamped, and it pushes nothing further.
    CurvePosition push[3] = {{99, CP_PRESENT}, {100, CP_PRESENT}, {10, CP_PRESENT}};
    sel::pushAside(push, 3, 0, 100, 1);
    EXPECT_EQ(push[0].position, 100.0f);
    EXPECT_EQ(push[1].position, 100.0f);
}

// The strip with what it sends captured; 600 x 120 so the select line runs
// from x 50 to 550 (5 units per position) at y 20, previews at y 50..100.
class TestStrip : public OX_View_UnoSplineSelect {
public:
    using OX_View_UnoSplineSelect::OX_View_UnoSplineSelect;
    std::vector<std::vector<CurvePosition>> sent;
    std::vector<float> morphs;
    void ParameterValueSet(int32_t port, const void* value) override {
        if (port == kPortPositions) {
            const auto* r = static_cast<const CurvePosition*>(value);
            sent.emplace_back(r, r + slotCount());
        }
        if (port == kPortCurveMorph) morphs.push_back(*static_cast<const float*>(value));
        OX_ViewControl::ParameterValueSet(port, value);
    }
};

struct CurveSelectRig {
    std::unique_ptr<OX_ViewMan> vm = std::make_unique<OX_ViewMan>();
    std::unique_ptr<TestStrip> strip;
    ParamInfo positionsParam{"CrvPos", "Curve Position", 4, 0, 0, 64, 0};

    explicit CurveSelectRig(std::initializer_list<float> present) {
        vm->registerControls();
        strip = std::make_unique<TestStrip>(vm.get(), OX_Rect{0, 0, 600, 120});
        strip->connectParameterPort(OX_View_UnoSplineSelect::kPortPositions, &positionsParam);
        std::vector<CurvePosition> r(8, CurvePosition{0, 0});
        size_t i = 0;
        for (float p : present) r[i++] = {p, CP_PRESENT};
        strip->setParameterValue(OX_View_UnoSplineSelect::kPortPositions, r.data());
        layout();
    }
    void layout() {
        OX_SoftwareContext c;
        c.setSurfaceSize(600, 120);
        strip->draw(&c);
        for (int k = 0; k < 12; ++k) strip->timer();  // the previews glide into place
    }
    static vec2 dot(float position) { return {50 + position * 5, 20}; }
    float pos(int32_t slot) { return strip->records()[slot].position; }
};

TEST(CurveSelect, SlotsAndSelectionFromTheEngine) {
    CurveSelectRig rig({0, 50, 100});
    EXPECT_EQ(rig.strip->slotCount(), 8);
    std::vector<CurvePosition> r(8, CurvePosition{0, 0});
    r[0] = {0, CP_PRESENT};
    r[3] = {30, CP_PRESENT | CP_SELECTED};
    r[5] = {60, CP_PRESENT};
    velorin::test::StderrPieces log;
    rig.strip->setParameterValue(OX_View_UnoSplineSelect::kPortPositions, r.data());
    EXPECT_TRUE(logged(log.take(), "selectedCurve 3"));
    EXPECT_EQ(rig.strip->selectedSlot(), 3);
    // Several selected: the highest wins and the others lose the flag.
    r[5].flags |= CP_SELECTED;
    rig.strip->setParameterValue(OX_View_UnoSplineSelect::kPortPositions, r.data());
    EXPECT_EQ(rig.strip->selectedSlot(), 5);
    EXPECT_FALSE(rig.strip->records()[3].flags & CP_SELECTED);
    // No present record: slots 0 and 1 are present here, nothing is sent.
    std::vector<CurvePosition> none(8, CurvePosition{0, 0});
    rig.strip->sent.clear();
    rig.strip->setParameterValue(OX_View_UnoSplineSelect::kPortPositions, none.data());
    EXPECT_TRUE(rig.strip->records()[1].flags & CP_PRESENT);
    EXPECT_TRUE(rig.strip->sent.empty());
    EXPECT_EQ(rig.strip->selectedSlot(), -1);

    // A position that is no number reads as 0.
    r[5].position = std::nanf("");
    rig.strip->setParameterValue(OX_View_UnoSplineSelect::kPortPositions, r.data());
    EXPECT_EQ(rig.strip->records()[5].position, 0.0f);

    // A parameter of more than 32 records: 32 slots.
    ParamInfo big("CrvPos", "Curve Position", 4, 0, 0, 8 * 40, 0);
    rig.strip->connectParameterPort(OX_View_UnoSplineSelect::kPortPositions, &big);
    EXPECT_EQ(rig.strip->slotCount(), 32);
}

TEST(CurveSelect, DragPushesNeighboursAsideAndSendsAtPressAndRelease) {
    CurveSelectRig rig({0, 100, 30, 50});
    TestStrip& s = *rig.strip;
    const vec2 press = CurveSelectRig::dot(30);
    s.mouseDown(&press, 0);
    EXPECT_EQ(s.selectedSlot(), 2);
    EXPECT_EQ(s.sent.size(), 1u);
    vec2 p = CurveSelectRig::dot(50);
    s.mouseDrag(&p);
    EXPECT_EQ(rig.pos(2), 50.0f);
    EXPECT_EQ(rig.pos(3), 49.0f);
    p = CurveSelectRig::dot(52);
    s.mouseDrag(&p);
    EXPECT_EQ(rig.pos(2), 52.0f);
    EXPECT_EQ(rig.pos(3), 50.0f);
    p = CurveSelectRig::dot(60);
    s.mouseDrag(&p);
    EXPECT_EQ(s.sent.size(), 1u);  // nothing during the drag
    s.mouseUp(&p);
    ASSERT_EQ(s.sent.size(), 2u);
    EXPECT_EQ(s.sent.back()[2].position, 60.0f);
    // Return sends the selected curve's position as CurveMorph.
    EXPECT_TRUE(s.handleKeyEvent(13, 0));
    EXPECT_EQ(s.morphs, (std::vector<float>{60.0f}));
}

TEST(CurveSelect, Keys) {
    CurveSelectRig rig({0, 100, 40, 20, 22});
    TestStrip& s = *rig.strip;
    s.selectCurve(2);
    EXPECT_TRUE(s.handleKeyEvent(45, 1));  // Shift+minus
    EXPECT_FLOAT_EQ(rig.pos(2), 39.99f);
    s.selectCurve(3);
    s.sent.clear();
    EXPECT_TRUE(s.handleKeyEvent(43, 0));  // 20 -> 21, the curve at 22 stays
    EXPECT_EQ(rig.pos(3), 21.0f);
    EXPECT_EQ(rig.pos(4), 22.0f);
    EXPECT_EQ(s.sent.size(), 1u);
    // Option+arrows walk the selection in position order.
    EXPECT_TRUE(s.handleKeyEvent(29, 4));
    EXPECT_EQ(s.selectedSlot(), 4);
    s.selectCurve(1);
    EXPECT_FALSE(s.handleKeyEvent(29, 4));  // right-most: the base decides
    // Delete needs three curves to leave two.
    EXPECT_TRUE(s.handleKeyEvent(8, 0));
    EXPECT_FALSE(s.records()[1].flags & CP_PRESENT);
    EXPECT_EQ(s.selectedSlot(), 0);  // the first in position order
}

TEST(CurveSelect, DoubleClickAnimationRegistrationAndDescriptor) {
    CurveSelectRig rig({0, 100, 40});
    TestStrip& s = *rig.strip;
    // A double click on a preview sets CurveMorph, the selection stays.
    const OX_Rect& q = s.previewRect(2);
    const vec2 onPreview{q.x + q.w / 2, q.y + q.h / 2};
    s.doubleClick(&onPreview, 0);
    EXPECT_EQ(s.morphs, (std::vector<float>{40.0f}));
    EXPECT_EQ(s.selectedSlot(), -1);
    const vec2 onLine{300, 20};
    s.doubleClick(&onLine, 0);
    EXPECT_EQ(s.morphs.size(), 1u);

    // A moved curve's preview glides half-way each tick and lands once
    // less than half a unit remains.
    s.records()[2].position = 80;
    OX_SoftwareContext c;
    c.setSurfaceSize(600, 120);
    s.draw(&c);
    const float target = s.previewTargetX(2), from = s.previewRect(2).x;
    std::vector<float> seen;
    for (int k = 0; k < 12 && s.previewRect(2).x != target; ++k) {
        s.timer();
        seen.push_back(s.previewRect(2).x);
    }
    ASSERT_GE(seen.size(), 3u);
    EXPECT_FLOAT_EQ(seen[0], from + (target - from) / 2);
    EXPECT_FLOAT_EQ(seen[1], from + (target - from) * 0.75f);
    EXPECT_EQ(seen.back(), target);

    // A descriptor without its tag is refused; the name pattern stays.
    uint8_t bad[sel::kDescriptorSize] = {};
    velorin::test::StderrPieces log;
    s.setParameterValue(OX_View_UnoSplineSelect::kPortDescriptor, bad);
    EXPECT_TRUE(logged(log.take(), "is not an ModuleDescriptor"));

    // The type registers once, and its factory makes the strip.
    OX_View_ControlsRegistrar* registrar = OX_View_ControlsRegistrar::instance();
    OX_View_UnoSplineSelect::registerType(*registrar);
    EXPECT_FALSE(OX_View_UnoSplineSelect::registerType(*registrar));
    OX_ControlTypeInfo* info = registrar->findControlType("UnoSplineSelect");
    ASSERT_NE(info, nullptr);
    std::unique_ptr<OX_ViewControl> made(info->factory(rig.vm.get(), OX_Rect{0, 0, 300, 100}));
    EXPECT_STREQ(made->getTypeName(), "UnoSplineSelect");
    EXPECT_EQ(made->getFactory(), info->factory);
}

// Records texts, lines, rings and rectangles of the strip's drawing.
class StripRecorder : public OX_SoftwareContext {
public:
    std::vector<std::string> texts;
    std::vector<std::pair<vec2, vec2>> lines;
    int rings = 0;
    std::vector<OX_Rect> frames;
    void drawText(const char* text, const OX_Rect&, int32_t, int32_t) override { texts.push_back(text); }
    void drawLine(vec2 a, vec2 b, float) override { lines.push_back({a, b}); }
    void strokeCircle(vec2, float, float) override { ++rings; }
    void strokeRect(const OX_Rect& r, float) override { frames.push_back(r); }
};

TEST(CurveSelect, LegendLineStylesAndFrontPreview) {
    CurveSelectRig rig({0, 100, 40});
    TestStrip& s = *rig.strip;
    s.legendDivisions = 3;
    StripRecorder r;
    s.draw(&r);
    // Whole numbers as "%d", the rest as "%f"; then the previews' numbers.
    ASSERT_GE(r.texts.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(r.texts.begin(), r.texts.begin() + 4),
              (std::vector<std::string>{"0", "33.333332", "66.666664", "100"}));

    // Style 2, ten divisions: ticks 8 R long at 0, 50 and 100, else 6 R,
    // all starting 3 R from the line (R 2, line at y 20).
    s.legendDivisions = 10;
    s.selectLineStyle = 2;
    StripRecorder ticks;
    s.draw(&ticks);
    int longTicks = 0, shortTicks = 0;
    for (const auto& [a, b] : ticks.lines) {
        if (a.x != b.x || (b.y != 20 - 6 && b.y != 20 + 6)) continue;
        if (std::fabs(a.y - 20) == 16) ++longTicks;
        if (std::fabs(a.y - 20) == 12) ++shortTicks;
    }
    EXPECT_EQ(longTicks, 6);
    EXPECT_EQ(shortTicks, 16);
    // Style 3: rings at every tenth position.
    s.selectLineStyle = 3;
    StripRecorder rings;
    s.draw(&rings);
    EXPECT_EQ(rings.rings, 11);

    // The front preview at 110 % next to the left edge starts at the edge.
    const OX_Rect& q = s.previewRect(0);
    const vec2 over{q.x + q.w / 2, q.y + q.h / 2};
    s.mouseMoved(&over, &over);
    s.selectLineStyle = 0;
    StripRecorder front;
    s.draw(&front);
    ASSERT_FALSE(front.frames.empty());
    const OX_Rect& last = front.frames.back();
    EXPECT_EQ(last.x, 1.0f);  // the frame is inset by 1
    EXPECT_NEAR(last.w, q.w * 1.2f - 2, 1e-3f);
    // Leaving the strip shrinks it again.
    s.mouseExited();
    StripRecorder after;
    s.draw(&after);
    EXPECT_NEAR(after.frames.back().w, q.w - 2, 1e-3f);
}

// A parent that would take wheel events passed on to it.
class WheelParent : public OX_ViewControl {
public:
    explicit WheelParent(OX_ViewMan* vm) : OX_ViewControl(vm, OX_Rect{0, 0, 600, 200}) {
        initControl(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "WheelParent"; }
    void mouseWheel(int32_t, uint32_t) override { ++wheels; }
    int wheels = 0;
};

TEST(CurveSelect, TheWheelStopsAtTheStrip) {
    OX_ViewMan vm;
    vm.registerControls();
    auto* parent = new WheelParent(&vm);
    vm.addControl(parent, nullptr);
    auto* strip = new OX_View_UnoSplineSelect(&vm, OX_Rect{0, 0, 600, 120});
    parent->addSubControl(strip, OX_ViewControl::kAllLayers, false);
    const float before = strip->records()[1].position;
    strip->mouseWheel(3, 0);
    EXPECT_EQ(parent->wheels, 0);
    EXPECT_EQ(strip->records()[1].position, before);
}

std::string menuDump(OX_View_UnoSplineSelect& strip, vec2 at, int32_t hit) {
    OX_Menu::Menu menu(OX_Menu::Menu::NoViewMan{});
    strip.fillContextMenu(menu, at, hit);
    std::string out;
    for (const auto& item : menu.items) out += (item->title.empty() ? std::string("-") : item->title) + "|";
    return out;
}

TEST(CurveSelect, ContextMenuAndNewCurves) {
    CurveSelectRig rig({0, 50, 100});
    TestStrip& s = *rig.strip;
    const vec2 at{50 + 0.378f * 500, 20};
    EXPECT_EQ(menuDump(s, at, -1),
              "Add Empty Curve|Add Morphed Curve|Duplicate Selected|Paste From Clipboard|-|Distribute Evenly|"
              "Reverse Order|");
    // On a preview: only the curve entries.
    const OX_Rect& q = s.previewRect(1);
    EXPECT_EQ(menuDump(s, {q.x + q.w / 2, q.y + q.h / 2}, 1), "Delete Curve|Distribute Evenly|Reverse Order|");
    // Near a dot: no creation entries.
    EXPECT_EQ(menuDump(s, CurveSelectRig::dot(50), 1), "Delete Curve|Distribute Evenly|Reverse Order|");

    // "Add Empty Curve" at 37: the first free slot, selected, records sent.
    OX_Menu::Menu menu(OX_Menu::Menu::NoViewMan{});
    s.fillContextMenu(menu, at, -1);
    static_cast<OX_Menu::Action*>(menu.items[0].get())->callback();
    EXPECT_TRUE(s.records()[3].flags & CP_PRESENT);
    EXPECT_EQ(rig.pos(3), 37.0f);
    EXPECT_EQ(s.selectedSlot(), 3);
    ASSERT_FALSE(s.sent.empty());

    // Seven of eight present: no creation entries.
    for (int32_t i = 4; i < 7; ++i) s.createCurve(OX_View_UnoSplineSelect::NewCurve_Empty, float(10 * i));
    EXPECT_EQ(menuDump(s, at, -1), "Distribute Evenly|Reverse Order|");
}

TEST(CurveSelect, RightClickShowsTheMenuAndRunsTheChoice) {
    CurveSelectRig rig({0, 25, 100});
    TestStrip& s = *rig.strip;
    OX_ScriptedMenuPresenter menus;
    rig.vm->setMenuPresenter(&menus);
    s.selectCurve(0);
    menus.choose("Reverse Order");
    const OX_Rect& q = s.previewRect(1);
    const vec2 at{q.x + q.w / 2, q.y + q.h / 2};
    s.mouseDown(&at, 0x2);
    const std::string shown = menus.lastMenuText();
    EXPECT_NE(shown.find("Delete Curve"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Add Empty Curve"), std::string::npos) << shown;
    EXPECT_EQ(rig.pos(0), 100.0f);
    EXPECT_EQ(rig.pos(1), 75.0f);
    EXPECT_EQ(rig.pos(2), 0.0f);
    EXPECT_EQ(s.selectedSlot(), 0);  // a right click selects nothing
    ASSERT_FALSE(s.sent.empty());
    rig.vm->setMenuPresenter(nullptr);
}

TEST(CurveSelect, StripMatchesGoldenWithAndWithoutPreviews) {
    for (const bool fetched : {false, true}) {
        CurveSelectRig rig({0, 100, 40});
        TestStrip& s = *rig.strip;
        s.selectCurve(2);
        // The skin fills the previews, so their connectors end at the frame.
        auto* back = new OX_Colour(rig.vm.get(), "PreviewBack", 0x2A3038FFu);
        rig.vm->addColour(back);
        s.setColour(back, 7);
        if (fetched) {
            const auto falling = editorkit::curveOf({1.0f, 0.0f});
            auto wave = editorkit::curveOf({0.5f, 1.0f, 0.0f, 0.5f});
            wave->points[1].OV = {0.1f, 0.9f};
            auto rising = editorkit::curveOf({0.0f, 0.8f, 1.0f});
            s.receiveCurve(0, falling.get());
            s.receiveCurve(1, rising.get());
            s.receiveCurve(2, wave.get());
        }
        rig.layout();
        OX_SoftwareContext c;
        c.setSurfaceSize(600, 120);
        c.setClipRectRaw(OX_Rect{0, 0, 600, 120});
        c.setColourComponents(0x1C2026FFu);
        c.fillRect(OX_Rect{0, 0, 600, 120});
        s.draw(&c);
        EXPECT_TRUE(velorin::test::matchesGolden(
            velorin::test::SurfaceView{reinterpret_cast<const uint8_t*>(c.getPixels()), c.getWidth(), c.getHeight(),
                                       c.getRowLength()},
            fetched ? "spline/curve_select_previews.png" : "spline/curve_select_empty.png"));
    }
}

}  // namespace

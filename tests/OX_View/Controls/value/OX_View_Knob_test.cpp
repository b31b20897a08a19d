// The knob: drag steps by range, fine drags, ring clicks, quantised and
// modulo steps, the wheel, resets on curved parameters, the menu port and
// its popup, undo per gesture, script lines and drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_Knob.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/PropertyRoundTrip.h"

using namespace controltest;

namespace {

// A knob at (20, 20), 48 x 48: its centre is (44, 44).
struct KnobBench : Bench {
    OX_View_Knob* knob(int32_t id, float engineValue) {
        vi.values[static_cast<size_t>(id)] = engineValue;
        auto* k = add<OX_View_Knob>(OX_Rect{20, 20, 48, 48}, "Knob1");
        bind(k, 0, id);
        return k;
    }
    void dragBy(float dy, uint32_t modifiers = 0) {
        press(44, 44, modifiers);
        drag(44, 44 - dy);
        release(44, 44 - dy);
    }
};

// Hears the selection messages (79) the controls receive.
struct SelectionWatcher : viewtest::TestControl {
    using TestControl::TestControl;
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == 79 && data) heard.push_back(std::to_string(argument) + " " + static_cast<const char*>(data));
        return TestControl::receive(sender, message, argument, data);
    }
    std::vector<std::string> heard;
};

}  // namespace

TEST(Knob, DragsByTheStepOfItsRange) {
    Quiet quiet;
    struct Case {
        float minimum, maximum, start, dy;
        uint32_t modifiers;
        float expected;
    } cases[] = {
        {0, 100, 50, 10, 0, 55},      // 0.5 per pixel
        {0, 100, 50, 10, 1, 50.1f},   // Shift: 0.01 per pixel
        {0, 5000, 0, 10, 0, 200},     // 20 per pixel
        {0, 5000, 100, -10, 1, 90},   // Shift on a wide range: 1 per pixel
        {0, 100, 90, 40, 0, 100},     // clamped at the maximum
        {0, 5, 2, 10, 0, 2.2f},       // small ranges: 0.02 per pixel
    };
    for (const Case& c : cases) {
        KnobBench b;
        ParamInfo* p = b.vi.param(b.vi.wide);
        p->minValue = c.minimum;
        p->maxValue = c.maximum;
        b.knob(b.vi.wide, c.start);
        b.dragBy(c.dy, c.modifiers);
        EXPECT_NEAR(b.value(b.vi.wide), c.expected, 1e-4) << c.maximum << " dy " << c.dy << " mod " << c.modifiers;
    }
}

TEST(Knob, RingClickSetsTheValueAtOnceAndTheGapStartsAFineDrag) {
    Quiet quiet;
    KnobBench b;
    OX_View_Knob* k = b.knob(b.vi.level, 50);
    k->setProperty("radialExtent", 0, "0.5");
    // Three o'clock, outside the body but inside the enlarged round area.
    b.press(74, 44);
    EXPECT_FLOAT_EQ(b.value(b.vi.level), 80.0f);
    // The ring click tracks the angle: twelve o'clock is the middle.
    b.drag(44, 10);
    EXPECT_FLOAT_EQ(b.value(b.vi.level), 50.0f);
    b.release(44, 10);

    // Straight below the knob lies the gap: no change, a fine drag follows.
    b.press(44, 74);
    EXPECT_FLOAT_EQ(b.value(b.vi.level), 50.0f);
    b.drag(44, 64);
    b.release(44, 64);
    EXPECT_NEAR(b.value(b.vi.level), 50.1f, 1e-4);

    // The corners of the rectangle lie outside an extent of -0.5.
    k->setProperty("radialExtent", 0, "-0.5");
    vec2 corner{21, 21};
    EXPECT_EQ(b.root->getControlInPoint(&corner, false, nullptr), b.root);
}

TEST(Knob, QuantisedDragsKeepTheirOffsetFromTheGrid) {
    Quiet quiet;
    KnobBench b;
    OX_View_Knob* k = b.knob(b.vi.bipolar, 45);
    k->setProperty("quantize step", 0, "12");
    b.press(44, 44);
    b.drag(44, 20);  // up to 57, taken back into range by one step
    EXPECT_FLOAT_EQ(b.value(b.vi.bipolar), 45.0f);
    b.drag(44, 68);
    EXPECT_FLOAT_EQ(b.value(b.vi.bipolar), 33.0f);
    b.drag(44, 92);
    EXPECT_FLOAT_EQ(b.value(b.vi.bipolar), 21.0f);
    b.release(44, 92);

    // Below a step of 6 the range clamps instead.
    k->setProperty("quantize step", 0, "1");
    b.vi.values[static_cast<size_t>(b.vi.bipolar)] = 45;
    k->connectParameterPort(0, b.vi.getParamInfo(b.vi.bipolar, false));
    b.dragBy(24);
    EXPECT_FLOAT_EQ(b.value(b.vi.bipolar), 48.0f);
}

TEST(Knob, DisplayPositionOfQuantisedAndModuloKnobs) {
    Quiet quiet;
    KnobBench b;
    OX_View_Knob* k = b.knob(b.vi.bipolar, 45);
    k->setProperty("quantize step", 0, "12");
    EXPECT_FLOAT_EQ(k->displayPosition(), 1.0f);  // 7 steps of 8 positions
    b.vi.values[static_cast<size_t>(b.vi.bipolar)] = -30;
    k->setParameterValue(0, &b.vi.values[static_cast<size_t>(b.vi.bipolar)]);
    EXPECT_FLOAT_EQ(k->displayPosition(), 1.0f / 7.0f);

    // A modulo period of 12: 7 and 19 stand at the same place.
    k->setProperty("modulo", 0, "12");
    float seven = 7, nineteen = 19;
    k->setParameterValue(0, &seven);
    b.vi.values[static_cast<size_t>(b.vi.bipolar)] = 7;
    k->setParameterValue(0, &seven);
    const float at7 = k->displayPosition();
    b.vi.values[static_cast<size_t>(b.vi.bipolar)] = 19;
    k->setParameterValue(0, &nineteen);
    EXPECT_NEAR(k->displayPosition(), at7, 1e-5);

    // Settings without a grid end: a period of 0, fewer than two steps.
    k->setProperty("modulo", 0, "0");
    EXPECT_TRUE(std::isfinite(k->displayPosition()));
    k->setProperty("quantize step", 0, "-3");
    EXPECT_TRUE(std::isfinite(k->displayPosition()));
    b.dragBy(10);  // no endless step loop
    k->setProperty("quantize step", 0, "96");
    EXPECT_TRUE(std::isfinite(k->displayPosition()));
}

TEST(Knob, ModuloDoubleClickBringsTheDefaultIntoTheNearestPeriod) {
    Quiet quiet;
    KnobBench b;
    b.vi.param(b.vi.level)->defaultValue = 5;
    OX_View_Knob* k = b.knob(b.vi.level, 40);
    k->setProperty("modulo", 0, "12");
    b.doubleClick(44, 44);
    EXPECT_FLOAT_EQ(b.value(b.vi.level), 41.0f);  // 5 + 3 periods lies nearest to 40
}

TEST(Knob, ResetsOnACurvedParameterRestoreTheEngineDefault) {
    Quiet quiet;
    for (uint32_t viaOption : {0u, 1u}) {
        KnobBench b;
        b.knob(b.vi.curved, 90);
        if (viaOption)
            b.press(44, 44, 4);
        else
            b.doubleClick(44, 44);
        EXPECT_NEAR(b.value(b.vi.curved), 25.0f, 0.05f) << (viaOption ? "Option-click" : "double-click");
        ASSERT_FALSE(b.undoNames().empty());
        EXPECT_EQ(b.undoNames().front(), "Change Parameter");
        b.vm.undo();
        EXPECT_NEAR(b.value(b.vi.curved), 90.0f, 0.02f);
    }
}

TEST(Knob, OneUndoGroupPerGestureAndUndoRestores) {
    Quiet quiet;
    for (bool curved : {false, true}) {
        KnobBench b;
        const int32_t id = curved ? b.vi.curved : b.vi.level;
        b.knob(id, 30);
        b.press(44, 44);
        for (int y = 43; y > 20; y -= 3) b.drag(44, static_cast<float>(y));
        b.release(44, 20);
        EXPECT_NE(b.value(id), 30.0f);
        EXPECT_EQ(b.undoNames(), (std::vector<std::string>{"Change Parameter"}));
        b.vm.undo();
        EXPECT_NEAR(b.value(id), 30.0f, 0.02f) << curved;
    }
}

TEST(Knob, WheelSteps) {
    Quiet quiet;
    struct Case {
        const char* quantize;
        float start;
        float delta;
        uint32_t modifiers;
        float expected;
    } cases[] = {
        {"0", 50, 1, 0, 51},      // one drag step per notch
        {"0", 50, -2, 0, 48},
        {"0", 50, 1, 1, 50.01f},  // Shift: hundredths
        {"2", 50, 1, 0, 52},      // the quantize step
        {"2", 99, 1, 0, 99},      // a notch that would leave the range is dropped
    };
    for (const Case& c : cases) {
        KnobBench b;
        OX_View_Knob* k = b.knob(b.vi.level, c.start);
        k->setProperty("quantize step", 0, c.quantize);
        b.wheel(44, 44, c.delta, c.modifiers);
        EXPECT_NEAR(b.value(b.vi.level), c.expected, 1e-4) << c.quantize << " " << c.delta;
    }
}

TEST(Knob, MenuPortGivesCaptionActivityAndPopup) {
    Quiet quiet;
    KnobBench b;
    b.vi.values[static_cast<size_t>(b.vi.select)] = 0;
    OX_View_Knob* k = b.knob(b.vi.level, 70);
    b.bind(k, 1, b.vi.select);
    auto* caption = new OX_View_Label(&b.vm, OX_Rect{0, 50, 48, 12});
    k->addSubControl(caption, OX_ViewControl::kAllLayers, true);
    EXPECT_TRUE(caption->isTextLocked());
    EXPECT_FALSE(k->isActive());
    EXPECT_STREQ(caption->getText(), "...");
    EXPECT_FALSE(k->acceptsKeyValueControl());
    // Inactive: the default position, no wheel, a plain click opens the popup.
    EXPECT_FLOAT_EQ(k->displayPosition(), 0.5f);
    b.wheel(44, 44, 1);
    EXPECT_FLOAT_EQ(b.value(b.vi.level), 70.0f);
    b.menus.choose("LFO2");
    b.press(44, 44);
    EXPECT_EQ(b.menus.lastMenuText().find("none [x]\nLFO1\nLFO2\n#hidden\n-\n"), 0u) << b.menus.lastMenuText();
    EXPECT_FLOAT_EQ(b.value(b.vi.select), 2.0f);
    EXPECT_TRUE(k->isActive());
    EXPECT_STREQ(caption->getText(), "LFO2");
    EXPECT_TRUE(caption->isTextLocked());

    // A menu value outside the names changes nothing.
    const float outside = 9;
    k->setParameterValue(1, &outside);
    EXPECT_STREQ(caption->getText(), "LFO2");
    EXPECT_TRUE(k->isActive());
}

TEST(Knob, ClickAnnouncesTheMenuValueAsTouchSelection) {
    Quiet quiet;
    KnobBench b;
    b.vi.values[static_cast<size_t>(b.vi.select)] = 1;
    OX_View_Knob* k = b.knob(b.vi.level, 70);
    b.bind(k, 1, b.vi.select);
    auto* watcher = b.add<SelectionWatcher>(OX_Rect{150, 0, 10, 10});
    b.dragBy(0);
    b.dragBy(0);
    b.vi.values[static_cast<size_t>(b.vi.select)] = 2;
    b.bind(k, 1, b.vi.select);
    b.dragBy(0);
    EXPECT_EQ(watcher->heard, (std::vector<std::string>{"1 LFO1", "1 LFO1", "0 LFO1", "1 LFO2"}));
    EXPECT_STREQ(b.vm.getTouchSelection(), "LFO2");
    // Switched off in the edit menu: clicks announce nothing.
    k->setProperty("touchSelect", 0, "NO");
    b.dragBy(0);
    EXPECT_EQ(watcher->heard.size(), 4u);
}

TEST(Knob, EditMenusOfferTheSameEntriesOnBothPaths) {
    Quiet quiet;
    KnobBench b;
    OX_View_Knob* k = b.knob(b.vi.level, 12);
    b.vm.setEditModeFlag(true);
    k->setEditMode(true);
    b.menus.choose("Value To Quantise");
    k->performEditMenu(nullptr, true);
    const std::string& native = b.menus.lastMenuText();
    EXPECT_NE(native.find("-\ntouchSelect [x]\nValue To CustomScale\nValue To CustomSnap\nValue To Quantise\n"
                          "Value To Modulo\nValue To PointerRadius\nValue To PointerSize\n-\nValue To String\n"),
              std::string::npos)
        << native;
    // The knob's value became the quantize step.
    EXPECT_NE(b.writePanel().find("name='quantize step' id='0' value='12"), std::string::npos);

    OX_Menu::Menu menu(&b.vm, 0);
    k->addEditMenuItems(&menu, nullptr, 0);
    b.menus.choose("touchSelect");
    b.vm.popupMenu(vec2{}, 0, &menu);
    EXPECT_NE(b.menus.lastMenuText().find("touchSelect [x]\nValue To CustomScale\n"), std::string::npos)
        << b.menus.lastMenuText();
    EXPECT_NE(b.writePanel().find("name='touchSelect' id='0' value='NO'"), std::string::npos);
}

TEST(Knob, LinkTargetsAndMidiLearn) {
    Quiet quiet;
    KnobBench b;
    OX_View_Knob* k = b.knob(b.vi.level, 12);
    std::vector<const OX_parameter*> learnable;
    k->collectMidiParameters(learnable);
    ASSERT_EQ(learnable.size(), 1u);
    b.vi.param(b.vi.level)->flags |= ParamInfo::kFlagHiddenFromMidiLearn;
    learnable.clear();
    k->collectMidiParameters(learnable);
    EXPECT_TRUE(learnable.empty());

    // Message 191 appends the knob to the link-target menu under construction.
    b.vm.beginMenu(b.root, vec2{}, 0);
    k->receive(nullptr, OX_View_Knob::kMsgCollectLinkTargets, 0, k);
    b.vm.popupItemMenu();
    EXPECT_EQ(b.menus.lastMenuText(), "Knob1 [x]\n");
}

namespace {

// A value arc that grows from the start of the sweep (seven o'clock) with
// the position, and draws any span of itself: what a bipolar knob draws
// from its zero.
class ArcGraphic : public OX_Graphic {
public:
    explicit ArcGraphic(OX_ViewMan* vm) : OX_Graphic(vm, 0) { setName("Arc"); }
    void draw(OX_Context* context, OX_Rect rect, int32_t, int32_t, float position, float, float) override {
        arc(context, rect, 0.0f, position);
    }
    bool drawSpan(OX_Context* context, OX_Rect rect, float from, float to) override {
        spans.push_back({from, to});
        arc(context, rect, from, to);
        return true;
    }
    static void arc(OX_Context* context, const OX_Rect& r, float from, float to) {
        if (from == to) return;
        const float a = (std::min(from, to) - 0.5f) * 300.0f, b = (std::max(from, to) - 0.5f) * 300.0f;
        context->setColourRGBA(0.91f, 0.58f, 0.23f, 1.0f);
        context->fillArc(vec2{r.x + r.w / 2, r.y + r.h / 2}, r.w * 0.39f, r.w * 0.47f, a, b);
    }
    std::vector<std::pair<float, float>> spans;
};

}  // namespace

// A knob on a range around zero draws its arc from the zero: at zero it
// shows none, below it the arc runs to the left, above it to the right.
// "arcOrigin" "centre" does the same for any range; a plain range grows
// from the start of the sweep.
TEST(Knob, ABipolarKnobGrowsItsArcFromZero) {
    Quiet quiet;
    Bench b(240, 60);
    ArcGraphic arc(&b.vm);
    DiscGraphic face(&b.vm, "Face", 0x353d49ffu);
    const struct {
        int32_t id;
        float value;
        const char* origin;
    } knobs[] = {
        {b.vi.bipolar, -48, nullptr}, {b.vi.bipolar, 0, nullptr}, {b.vi.bipolar, 24, nullptr},
        {b.vi.level, 25, "centre"},   {b.vi.level, 25, nullptr},
    };
    std::vector<OX_View_Knob*> made;
    for (size_t i = 0; i < std::size(knobs); ++i) {
        b.vi.values[static_cast<size_t>(knobs[i].id)] = knobs[i].value;
        auto* k = b.add<OX_View_Knob>(OX_Rect{8.0f + 46.0f * static_cast<float>(i), 10, 40, 40});
        k->setGraphic(&face, 0);
        k->setGraphic(&arc, 1);
        if (knobs[i].origin) k->setProperty("arcOrigin", 0, knobs[i].origin);
        b.bind(k, 0, knobs[i].id);
        made.push_back(k);
    }
    arc.spans.clear();
    EXPECT_TRUE(b.golden("knob_bipolar_arcs.png"));
    for (OX_View_Knob* k : made) k->setGraphic(nullptr, 0), k->setGraphic(nullptr, 1);

    ASSERT_EQ(arc.spans.size(), 4u) << "the plain range draws its whole arc";
    const std::pair<float, float> expected[] = {{0.5f, 0.0f}, {0.5f, 0.5f}, {0.5f, 0.75f}, {0.5f, 0.25f}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(arc.spans[i].first, expected[i].first) << i;
        EXPECT_FLOAT_EQ(arc.spans[i].second, expected[i].second) << i;
    }
    EXPECT_NE(b.writePanel().find("name='arcOrigin' id='0' value='centre'"), std::string::npos);
}

namespace {

// Value texts with a unit: "25.00 Hz".
struct HertzInterface : ControlInterface {
    OX_ValueString getParameterValueText(int32_t index, int32_t fine) override {
        OX_ValueString s = ControlInterface::getParameterValueText(index, fine);
        std::snprintf(s.unit, sizeof s.unit, "Hz");
        std::snprintf(s.format, sizeof s.format, "{value} {unit}");
        return s;
    }
};

}  // namespace

// While the pointer rests on a knob or drags it, its value and unit are
// drawn beside it: below it, above it at the editor's bottom edge, inside
// the editor at its right edge; the box goes when the pointer leaves.
TEST(ValueReadout, ShowsTheValueWithItsUnitBesideTheControlWhileThePointerIsOnIt) {
    Quiet quiet;
    BenchOf<HertzInterface> b(240, 120);
    b.vi.values[static_cast<size_t>(b.vi.level)] = 25;
    auto* knob = b.add<OX_View_Knob>(OX_Rect{20, 20, 40, 40}, "Knob");
    b.bind(knob, 0, b.vi.level);
    auto* low = b.add<OX_View_Knob>(OX_Rect{80, 78, 40, 40}, "Low");
    b.bind(low, 0, b.vi.level);
    auto* right = b.add<OX_View_Knob>(OX_Rect{204, 20, 36, 36}, "Right");
    b.bind(right, 0, b.vi.level);
    const auto move = [&](float x, float y) {
        vec2 p{x, y};
        b.vm.handleMouseMoved(&p);
    };

    move(40, 40);
    ASSERT_TRUE(b.vm.isValueReadoutShown());
    EXPECT_EQ(b.vm.getValueReadoutText(), "25.00 Hz");
    OX_Rect r = b.vm.getValueReadoutRect();
    EXPECT_GE(r.y, 60.0f) << "below the knob";
    EXPECT_NEAR(r.x + r.w / 2, 40.0f, 1.0f) << "centred under it";

    b.press(40, 40);
    b.drag(40, 30);
    EXPECT_EQ(b.vm.getValueReadoutText(), "30.00 Hz") << "follows the drag";
    b.release(40, 30);
    EXPECT_TRUE(b.vm.isValueReadoutShown()) << "released on the knob";

    // Drawn over the panel, readable: light text on a dark box.
    b.vm.context.clearSurface();
    b.vm.drawRegion(b.root->getRect());
    const velorin::test::SurfaceView s{reinterpret_cast<const uint8_t*>(b.vm.context.getPixels()),
                                       b.vm.context.getWidth(), b.vm.context.getHeight(),
                                       b.vm.context.getRowLength()};
    EXPECT_TRUE(velorin::test::matchesGolden(s, "view/controls/value_readout.png"));

    move(150, 60);
    EXPECT_FALSE(b.vm.isValueReadoutShown()) << "the pointer left";

    move(100, 98);
    r = b.vm.getValueReadoutRect();
    EXPECT_LE(r.y + r.h, 78.0f) << "above a knob at the editor's bottom";
    move(222, 38);
    r = b.vm.getValueReadoutRect();
    EXPECT_LE(r.x + r.w, 240.0f) << "inside the editor's right edge";
    EXPECT_GT(r.w, 40.0f);
}

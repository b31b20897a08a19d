// The slider: drag scales, small ranges in hundredths, snap points with
// Command, iterative clicks, springing back, the wheel, resets on curved
// parameters, attached panes following the value, drawing and script lines;
// and the layer selection extension it holds.
#include <gtest/gtest.h>

#include <cstring>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_Slider.h"

using namespace controltest;

namespace {

struct SliderBench : Bench {
    SliderBench() : Bench(200, 140) {}
    // A slider on a spare float with the given range, at engine value `v`.
    OX_View_Slider* slider(OX_Rect rect, float minimum, float maximum, float v, bool vertical = true) {
        // Range, default and value are in place before the bind, because binding is when the
        // slider reads them. The default equals the minimum, so a reset goes to the low end unless
        // a test changes it.
        ParamInfo* p = vi.param(vi.spare[0]);
        p->minValue = minimum;
        p->maxValue = maximum;
        p->defaultValue = minimum;
        vi.values[static_cast<size_t>(vi.spare[0])] = v;
        auto* s = add<OX_View_Slider>(rect, "S");
        s->setProperty("direction", 0, vertical ? "vertical" : "horizontal");
        bind(s, 0, vi.spare[0]);
        return s;
    }
    float spare() { return value(vi.spare[0]); }
    void click(float x, float y, uint32_t modifiers = 0) {
        press(x, y, modifiers);
        release(x, y);
    }
    // Writes snap points into the snap block.
    void snaps(std::initializer_list<std::pair<float, const char*>> points) {
        std::vector<uint8_t>& block = vi.blocks[vi.snapBlock];
        // Clearing the block first removes entries left by an earlier call.
        std::fill(block.begin(), block.end(), 0);
        size_t i = 0;
        for (const auto& [position, pointName] : points) {
            // Each entry takes 24 bytes: a float position, then up to 20 bytes for the name with
            // its terminating zero. The count follows as 64 bits at 384 = 16 * 24, so callers may
            // pass at most 16 points with names of at most 19 characters.
            std::memcpy(block.data() + i * 24, &position, 4);
            std::memcpy(block.data() + i * 24 + 4, pointName, std::strlen(pointName) + 1);
            ++i;
        }
        const uint64_t count = i;
        std::memcpy(block.data() + 384, &count, 8);
    }
};

}  // namespace

TEST(Slider, DragScaleFollowsRangeAndTravel) {
    Quiet quiet;
    struct Row {
        OX_Rect rect;
        bool vertical;
        float minimum, maximum, scale;
    } rows[] = {
        {{10, 10, 24, 103}, true, 0, 127, 1},         {{10, 10, 24, 103}, true, 0, 1000, 10},
        {{10, 10, 80, 20}, false, 0, 1, 1.0f / 200},  {{10, 10, 24, 103}, true, 0, 0, 0},
        {{10, 10, 24, 103}, true, 5, -5, 0},
    };
    for (const Row& row : rows) {
        SliderBench b;
        OX_View_Slider* s = b.slider(row.rect, row.minimum, row.maximum, row.minimum, row.vertical);
        EXPECT_FLOAT_EQ(s->getDragScale(), row.scale) << row.maximum;
    }
}

TEST(Slider, RelativeDragsMoveByTheScaleAndSmallRangesFollowInHundredths) {
    Quiet quiet;
    {
        SliderBench b;
        OX_View_Slider* s = b.slider({10, 10, 24, 103}, 0, 1000, 500);
        b.press(20, 60);
        // Ten pixels up at 10 each add 100 to the 500 at the press. Where the pointer stands on
        // the track plays no part.
        b.drag(20, 50);
        EXPECT_FLOAT_EQ(b.spare(), 600.0f) << "10 per pixel, relative to the press";
        b.release(20, 50);
        // However many moves a drag has, press to release must leave one undo step.
        EXPECT_EQ(b.undoNames(), (std::vector<std::string>{"Change Parameter"}));
        // Shift: 0.01 per pixel from the start value.
        b.press(20, 60, 1);
        b.drag(20, 40);
        // 20 pixels at 0.01 add 0.2 to the 600 left by the first drag.
        EXPECT_FLOAT_EQ(s->getValue(), 600.2f);
        b.release(20, 40);
    }
    {
        // 103 pixels on a range of 1: the pointer sets the value directly.
        SliderBench b;
        OX_View_Slider* s = b.slider({10, 10, 24, 103}, 0, 1, 0);
        b.press(20, 60);
        b.drag(20, 40);
        // The pointer is 73 of 103 pixels above the bottom, about 0.709, which is kept as 0.71. A
        // relative drag would have given 20 / 200 = 0.1.
        EXPECT_FLOAT_EQ(s->getValue(), 0.71f);
        b.release(20, 40);
    }
}

TEST(Slider, HorizontalClicksOffTheHandleJump) {
    Quiet quiet;
    SliderBench b;
    OX_View_Slider* s = b.slider({10, 10, 82, 20}, 0, 10, 0, false);
    // The track is the width less a pixel at each side, 80 in all. At value 0 the handle is at the
    // left end, so this point is clear of it; 0.33 of 10 is 3.3 and becomes 3.
    b.click(10 + 1 + 0.33f * 80, 20);
    EXPECT_FLOAT_EQ(s->getValue(), 3.0f) << "rounded to a whole number";
    EXPECT_NE(Quiet::take().find("click ain't in handle, we set a straight value"), std::string::npos);
}

TEST(Slider, CommandSnapsToTheNearestSnapPointOrEnd) {
    Quiet quiet;
    SliderBench b;
    // Deliberately not in order of position. The slider keeps the block's order, as
    // getSnapPoint(0) shows further down, while the menu sorts its entries.
    b.snaps({{0.5f, "Half"}, {0.25f, "Quarter"}});
    OX_View_Slider* s = b.slider({10, 10, 80, 20}, 0, 1, 0, false);
    b.bind(s, 2, b.vi.snapBlock);
    // Ties go to the lower point; beyond the last point the nearer end wins.
    for (auto [v, snapped] : {std::pair{0.375f, 0.25f}, {0.1f, 0.0f}, {0.9f, 1.0f}, {0.45f, 0.5f}}) {
        b.click(20, 20, 8);  // loads the snap points
        EXPECT_FLOAT_EQ(s->snapValue(v), snapped) << v;
    }
    EXPECT_STREQ(s->getSnapPoint(0).name, "Half");
    // The track position t lies at x = 11 + 78 t (no handle graphic).
    b.click(11 + 78 * 0.3f, 20, 8);
    EXPECT_FLOAT_EQ(s->getValue(), 0.25f);
    b.click(11 + 78 * 0.3f, 20);
    EXPECT_NEAR(s->getValue(), 23.0f / 78, 0.005f) << "no snapping without Command (values keep hundredths)";
    b.vi.values[static_cast<size_t>(b.vi.spare[0])] = 0.7f;
    auto* upright = b.add<OX_View_Slider>({100, 10, 24, 103}, "V");
    b.bind(upright, 0, b.vi.spare[0]);
    b.bind(upright, 2, b.vi.snapBlock);
    // The point is 0.4 of the height above the bottom, nearer to 0.5 than to 0.25, so a slider
    // that did snap here would show exactly 0.5.
    b.click(110, 10 + 103 * 0.6f, 8);
    EXPECT_NE(upright->getValue(), 0.5f) << "vertical sliders do not snap";

    // The context menu lists them from the lowest position up.
    b.menus.choose("set to Half");
    b.press(20, 20, 2);
    EXPECT_NE(b.menus.lastMenuText().find("-\nset to Quarter\nset to Half\n"), std::string::npos)
        << b.menus.lastMenuText();
    EXPECT_FLOAT_EQ(s->getValue(), 0.5f);
}

TEST(Slider, SnapBlocksOfTheWrongSizeOrCountAreBounded) {
    Quiet quiet;
    SliderBench b;
    OX_View_Slider* s = b.slider({10, 10, 80, 20}, 0, 1, 0, false);
    b.bind(s, 2, b.vi.block260);  // 16 bytes: not a snap block
    b.click(40, 20, 8);
    EXPECT_EQ(s->getSnapCount(), 0);
    b.snaps({{0.5f, "Half"}});
    // The count comes from the block and can't be relied on. It must be cut to kMaxSnapPoints
    // before it is used to walk the entries, since the block has room for no more.
    uint64_t many = 1000;
    std::memcpy(b.vi.blocks[b.vi.snapBlock].data() + 384, &many, 8);
    // Fills all 20 name bytes, so there is no zero before the next entry. The copy has to end the
    // name itself, which leaves 19 characters.
    std::memset(b.vi.blocks[b.vi.snapBlock].data() + 4, 'y', 20);  // a name without its end
    b.bind(s, 2, b.vi.snapBlock);
    b.click(40, 20, 8);
    EXPECT_EQ(s->getSnapCount(), OX_View_Slider::kMaxSnapPoints);
    EXPECT_EQ(std::strlen(s->getSnapPoint(0).name), 19u);
}

TEST(Slider, IterativeModeStepsListsPerClick) {
    Quiet quiet;
    SliderBench b;
    // Three states, 0 to 2. The fourth click below therefore shows the step from the last state
    // back to the first and on again.
    b.vi.param(b.vi.lists[4])->maxValue = 2;
    auto* s = b.add<OX_View_Slider>({10, 10, 24, 103}, "S");
    b.bind(s, 0, b.vi.lists[4]);
    s->notifyPreferenceChanged("Iterative Mode", "All");
    std::vector<float> seen;
    for (int i = 0; i < 4; ++i) {
        b.click(20, 100);
        seen.push_back(b.value(b.vi.lists[4]));
    }
    EXPECT_EQ(seen, (std::vector<float>{1, 2, 0, 1}));
    b.doubleClick(20, 100);
    EXPECT_FLOAT_EQ(b.value(b.vi.lists[4]), 2.0f) << "another click";
    // "Only Buttons" steps two-state lists only: this one follows the pointer.
    s->notifyPreferenceChanged("Iterative Mode", "Only Buttons");
    // At y = 100 the pointer is about an eighth of the way up. On a range of 2 that is roughly
    // 0.25, which rounds to 0.
    b.click(20, 100);
    EXPECT_FLOAT_EQ(b.value(b.vi.lists[4]), 0.0f);
    s->notifyPreferenceChanged("Iterative Mode", "Sometimes");
    // Near the top the pointer gives about 1.96, so 2. A step from the current 0 would have given
    // 1, which tells the two modes apart.
    b.click(20, 12);
    EXPECT_FLOAT_EQ(b.value(b.vi.lists[4]), 2.0f) << "unknown texts mean Off";
}

TEST(Slider, ResetsSpringBackAndCurvedDefaultsReachTheEngineUnchanged) {
    Quiet quiet;
    SliderBench b;
    b.vi.values[static_cast<size_t>(b.vi.curved)] = 80;
    auto* s = b.add<OX_View_Slider>({10, 10, 24, 103}, "S");
    b.bind(s, 0, b.vi.curved);
    b.press(20, 60, 4);  // Option: the default
    b.release(20, 60);
    // The reset passes from the engine's default through the curve and back. The tolerance is for
    // that conversion; a default used without it would miss 25 by more.
    EXPECT_NEAR(b.value(b.vi.curved), 25.0f, 0.05f);
    // Puts the parameter away from its default again and binds anew so the slider sees it;
    // otherwise the double click could pass without doing anything.
    b.vi.values[static_cast<size_t>(b.vi.curved)] = 80;
    b.bind(s, 0, b.vi.curved);
    b.doubleClick(20, 60);
    EXPECT_NEAR(b.value(b.vi.curved), 25.0f, 0.05f);
    EXPECT_EQ(b.undoNames().back(), "Change Parameter");

    s->setProperty("wantRTZ", 0, "YES");
    b.press(20, 60);
    b.drag(20, 20);
    // Checked while the button is down, to prove that the drag did move the value before the
    // release brings it back.
    EXPECT_GT(b.value(b.vi.curved), 25.5f);
    b.release(20, 20);
    EXPECT_NEAR(b.value(b.vi.curved), 25.0f, 0.05f) << "springs back to the engine default";
    b.wheel(20, 60, 1);
    EXPECT_NEAR(b.value(b.vi.curved), 25.0f, 0.05f) << "no wheel with return to zero";
}

TEST(Slider, WheelStepsByRangeAndDirection) {
    Quiet quiet;
    struct Row {
        float minimum, maximum;
        bool list, upsideDown;
        uint32_t modifiers;
        float step;
    } rows[] = {
        {0, 1, false, false, 0, 0.01f}, {0, 1, true, false, 0, 1},     {0, 100, false, false, 0, 1},
        {0, 100, false, false, 1, 0.01f}, {0, 100, false, true, 0, -1},
    };
    for (const Row& row : rows) {
        SliderBench b;
        OX_View_Slider* s = nullptr;
        if (row.list) {
            s = b.add<OX_View_Slider>({10, 10, 24, 103}, "S");
            b.bind(s, 0, b.vi.bits[1]);
        } else {
            // Starting in the middle leaves room in both directions, so the step is not cut off at
            // an end of the range.
            s = b.slider({10, 10, 24, 103}, row.minimum, row.maximum, (row.minimum + row.maximum) / 2);
        }
        if (row.upsideDown) s->setProperty("order", 0, "upsideDown");
        const float before = s->getValue();
        b.wheel(20, 60, 3, row.modifiers);
        EXPECT_NEAR(s->getValue() - before, row.step, 1e-5f) << row.maximum << " " << row.modifiers;
    }
}

namespace {
struct Paged : viewtest::TestControl {
    Paged(OX_ViewMan* vm, int32_t layers) : TestControl(vm, OX_Rect{0, 0, 10, 10}, true), layers(layers) {}
    int32_t getNumItems() override { return layers; }
    int32_t getCurrentItem() override { return current; }
    // Stores the index without checking it, so a test sees exactly what was sent, even an index
    // past the last layer.
    void selectItem(int32_t item) override { current = item; }
    int32_t layers;
    // -1 is no valid layer, so a pane that was never told differs from one told to show layer 0.
    int32_t current = -1;
};
}  // namespace

TEST(LayerSelection, RangeIsTheSmallestPaneAndValuesRoundToLayers) {
    Quiet quiet;
    SliderBench b;
    Paged four(&b.vm, 4), six(&b.vm, 6), forty(&b.vm, 40);
    LayerSelectionExtension e;
    EXPECT_EQ(e.getMaximumIndex(), 0);
    EXPECT_TRUE(e.attachPane(&four, -1));
    EXPECT_TRUE(e.attachPane(&six, -1));
    // The highest index has to exist in every pane: four layers allow 0 to 3, though the other
    // pane has six.
    EXPECT_EQ(e.getMaximumIndex(), 3);
    // The fraction is scaled by the highest index, 3, and rounded: 0.5 gives 1.5 and so layer 2.
    for (auto [fraction, layer] : {std::pair{0.0f, 0}, {0.5f, 2}, {1.0f, 3}}) {
        e.setFromFraction(fraction);
        EXPECT_EQ(four.current, layer) << fraction;
        EXPECT_EQ(six.current, layer) << fraction;
    }
    // Detaching the limiting pane widens the range; the index stays.
    EXPECT_TRUE(e.attachPane(&four, -1));
    EXPECT_EQ(e.getMaximumIndex(), 5);
    EXPECT_EQ(e.getCurrentIndex(), 3);
    // A null pane empties the whole list. If the pane of six were still there, the maximum below
    // would be 5.
    e.attachPane(nullptr, -1);
    e.attachPane(&forty, -1);
    // 40 layers would allow 39, but the index stops at 31, for 32 layers.
    EXPECT_EQ(e.getMaximumIndex(), 31);
    // Eight at most.
    std::vector<std::unique_ptr<Paged>> more;
    for (int i = 0; i < 8; ++i) more.push_back(std::make_unique<Paged>(&b.vm, 4));
    // The pane of forty still holds one of the eight places, so seven more fill the list and the
    // next is refused.
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(e.attachPane(more[static_cast<size_t>(i)].get(), -1));
    EXPECT_FALSE(e.attachPane(more[7].get(), -1));
}

TEST(Slider, AttachedPanesFollowTheValueAndRoundTripTheScript) {
    Quiet quiet;
    SliderBench b;
    auto* pane = new Paged(&b.vm, 4);
    pane->setName("Pages");
    b.root->addSubControl(pane, OX_ViewControl::kAllLayers, false);
    OX_View_Slider* s = b.slider({10, 10, 24, 103}, 0, 3, 0);
    s->setProperty("clientpane", 0, "Pages");
    // Range 0..3 on four layers maps each whole value to the layer of that number, and 1.4 rounds
    // to 1.
    for (auto [v, layer] : {std::pair{0.0f, 0}, {1.0f, 1}, {2.0f, 2}, {3.0f, 3}, {1.4f, 1}}) {
        s->ParameterValueSet(0, &v);
        EXPECT_EQ(pane->current, layer) << v;
    }
    s->setProperty("order", 0, "upsideDown");
    s->setProperty("direction", 0, "horizontal");
    const std::string text = b.writePanel();
    // The two lines are searched for as one string, so their order counts as well: direction comes
    // before order.
    EXPECT_NE(text.find("name='direction' id='0' value='horizontal'\nPROPERTY control='S' name='order' id='0' "
                        "value='upsideDown'"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("name='clientpane' id='0' value='Pages'"), std::string::npos) << text;
    // The pane goes away: the slider forgets it.
    pane->destroyControl();
    EXPECT_EQ(s->getLayerSelection().getPane(0), nullptr);
    // With the slot empty no clientpane line may be written, since the name would lead to nothing
    // when the panel is loaded again.
    EXPECT_EQ(b.writePanel().find("clientpane"), std::string::npos);
}

TEST(Slider, Drawing) {
    Quiet quiet;
    SliderBench b;
    b.root->setColour(b.vm.findColour("grey20"), 0);
    auto* well = new OX_Colour(&b.vm, "Well", 0x30343aff);
    auto* edge = new OX_Colour(&b.vm, "Edge", 0x808890ff);
    auto* bar = new OX_Colour(&b.vm, "Bar", 0x4aa0e0ff);
    for (OX_Colour* c : {well, edge, bar}) b.vm.addColour(c);
    auto dress = [&](OX_View_Slider* s) {
        s->setColour(well, 0);
        s->setColour(edge, 1);
        s->setColour(bar, 2);
    };
    // Bipolar, at -0.5: the bar runs down from the middle.
    OX_View_Slider* bipolar = b.slider({10, 10, 24, 103}, -1, 1, -0.5f);
    dress(bipolar);
    OX_View_Slider* upside = b.add<OX_View_Slider>({44, 10, 24, 103}, "U");
    // Bound to the same parameter as the bipolar slider, so both show -0.5 and the picture differs
    // only by the order.
    b.bind(upside, 0, b.vi.spare[0]);
    upside->setProperty("order", 0, "upsideDown");
    dress(upside);
    // Horizontal, showing a meter at half its range.
    b.vi.values[static_cast<size_t>(b.vi.meter)] = 0.5f;
    OX_View_Slider* across = b.add<OX_View_Slider>({80, 20, 100, 16}, "H");
    across->setProperty("direction", 0, "horizontal");
    b.bind(across, 0, b.vi.level);
    b.bind(across, 1, b.vi.meter);
    dress(across);
    // The meter's value reaches the slider on the tick. The picture has to be taken after it, or
    // it would not show the half.
    b.tick();
    EXPECT_TRUE(b.golden("sliders.png"));
}

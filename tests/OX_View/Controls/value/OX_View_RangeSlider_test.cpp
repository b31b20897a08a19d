// The range slider: clients (limits, slots, who hears a new range, lifetime),
// handle and bar drags, page moves on the timer, the full-range double
// click, the wheel, zoom and scroll, pinned values, drawing and script lines.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_RangeSlider.h"

using namespace controltest;

namespace {

// A control that shows a window of 0..maximum.
struct Client : viewtest::TestControl, iRangeSliderClient {
    Client(OX_ViewMan* vm, float maximum = 1.0f, float span = 0.01f)
        : TestControl(vm, OX_Rect{0, 0, 10, 10}), maximum(maximum), span(span) {}
    // The fixed limits make every expected number below a plain function of maximum and span: the
    // lower end may go from 0 to maximum - span, the upper end from span to maximum.
    float getRangeMinimum() override { return 0; }
    float getRangeMaximum() override { return maximum; }
    float getMinimumSpan() override { return span; }
    // Keeps each call in order, so a test can check how often a client was told as well as what it
    // was told.
    void rangeChanged(float lower, float upper) override { heard.push_back({lower, upper}); }
    float maximum, span;
    std::vector<std::pair<float, float>> heard;
};

// A horizontal slider 112 wide at (10, 10): with triangles of 6 the track
// runs from x = 16 for 100 pixels.
struct RangeBench : Bench {
    RangeBench() : Bench(200, 120) {
        slider = add<OX_View_RangeSlider>(OX_Rect{10, 10, 112, 20}, "Range");
        // The property has to be set because the slider starts out vertical; Upright in the
        // drawing test gets its orientation without setting it.
        slider->setProperty("Vertical", 0, "NO");
    }
    Client* client(const char* clientName, float maximum = 1.0f) {
        auto* c = new Client(&vm, maximum);
        // The name, together with the place in the panel, is what lets the client property find
        // this control from a script value.
        c->setName(clientName);
        root->addSubControl(c, OX_ViewControl::kAllLayers, false);
        return c;
    }
    // One pixel is one unit here, because the 100 pixel track shows an extent of 100. Value 60
    // lies at x = 76. The upper triangle sits on the far side of its value, so its centre is 3
    // pixels further on, at 79.
    float x(float v) { return 16 + v; }  // on the default 0..100 extent
    OX_View_RangeSlider* slider = nullptr;
};

}  // namespace

TEST(RangeSlider, AttachingClientsSetsLimitsAndFillsFreeSlots) {
    Quiet quiet;
    RangeBench b;
    Client* first = b.client("A", 10);
    b.slider->connectClient(first, true);
    float limits[4];
    b.slider->getLimits(limits);
    // The four limits are the lowest and highest lower end, then the lowest and highest upper end.
    // With a maximum of 10 and a span of 0.01 the lower end stops at 10 - 0.01 = 9.99 and the
    // upper end at 0 + 0.01, so the two can't meet.
    EXPECT_EQ((std::vector<float>(limits, limits + 4)), (std::vector<float>{0, 9.99f, 0.01f, 10}));
    EXPECT_FLOAT_EQ(b.slider->getLower(), 0);
    EXPECT_FLOAT_EQ(b.slider->getUpper(), 10);
    EXPECT_TRUE(first->heard.empty()) << "not told of its own limits";

    std::vector<Client*> all{first};
    // The first client already holds slot 0, so seven more fill the eight slots, and all[i] ends
    // up in slot i.
    for (int i = 1; i < 8; ++i) {
        all.push_back(b.client(("C" + std::to_string(i)).c_str(), 10));
        b.slider->connectClient(all.back(), true);
    }
    Client* ninth = b.client("Ninth", 10);
    b.slider->connectClient(ninth, true);
    EXPECT_EQ(ninth->getRangeSlider(), nullptr) << "a ninth client is refused";
    // Passing false detaches. This empties slot 1 while slots 0 and 2 to 7 stay taken, so the
    // retry succeeds only if the search looks for a gap instead of appending.
    b.slider->connectClient(all[1], false);
    b.slider->connectClient(ninth, true);
    EXPECT_EQ(b.slider->getClient(1), ninth) << "the free slot between used ones";
}

TEST(RangeSlider, ClientRangesReachTheOthersButNotTheSender) {
    Quiet quiet;
    RangeBench b;
    Client* a = b.client("A");
    Client* c = b.client("C");
    b.slider->connectClient(a, true);
    b.slider->connectClient(c, true);
    // The range goes from the client through its slider to the other slots. The values lie within
    // the 0..1 limits and are wider than the 0.01 span, so they should arrive unchanged.
    a->setRange(0.25f, 0.5f);
    EXPECT_TRUE(a->heard.empty());
    // Exactly one entry also shows that attaching told this client nothing, since both clients
    // have the same limits.
    ASSERT_EQ(c->heard.size(), 1u);
    EXPECT_FLOAT_EQ(c->heard[0].first, 0.25f);
    EXPECT_FLOAT_EQ(c->heard[0].second, 0.5f);
    // Attaching to a second slider leaves the first.
    auto* other = b.add<OX_View_RangeSlider>(OX_Rect{10, 50, 112, 20}, "Other");
    // A client belongs to one slider at a time. The move must also clear the slot in the old
    // slider, or that slider would go on telling a client that now follows another.
    other->connectClient(a, true);
    EXPECT_EQ(a->getRangeSlider(), other);
    EXPECT_EQ(b.slider->getClient(0), nullptr);
}

TEST(RangeSlider, EitherSideGoingAwayDetachesTheOther) {
    Quiet quiet;
    RangeBench b;
    Client* a = b.client("A");
    b.slider->connectClient(a, true);
    // Both sides hold a pointer to the other, so whichever is destroyed first has to clear the
    // pointer in the survivor. The client goes first here, the slider further down.
    a->destroyControl();
    EXPECT_EQ(b.slider->getClient(0), nullptr);
    Client* c = b.client("C");
    b.slider->connectClient(c, true);
    b.slider->destroyControl();
    EXPECT_EQ(c->getRangeSlider(), nullptr);
}

TEST(RangeSlider, DragsMoveHandlesAndTheWholeRangeStopsAtALimit) {
    Quiet quiet;
    RangeBench b;
    b.slider->SetMinMax(nullptr, 20, 60);
    // The press is at x = 16 + 60 + 3 = 79 and the drag ends at 99. Those 20 pixels are 20 units,
    // which takes the upper end from 60 to 80 and leaves the lower one alone.
    b.press(b.x(60) + 3, 20);  // the upper handle's centre
    EXPECT_EQ(b.slider->getDragMode(), OX_View_RangeSlider::kDragUpper);
    b.drag(b.x(80) + 3, 20);
    b.release(b.x(80) + 3, 20);
    EXPECT_FLOAT_EQ(b.slider->getUpper(), 80);
    EXPECT_FLOAT_EQ(b.slider->getLower(), 20);

    // With this property a press between the handles takes hold of both ends at once.
    b.slider->setProperty("Drag Middle", 0, "YES");
    b.press(b.x(50), 20);
    EXPECT_EQ(b.slider->getDragMode(), OX_View_RangeSlider::kDragBoth);
    // The pointer moves 40 units, which would turn 20..80 into 60..120. The move is cut when the
    // upper end reaches 100, and the lower end follows by the same 20 units to 40. Limiting each
    // end by itself would shrink the range to 60..100.
    b.drag(b.x(90), 20);
    b.release(b.x(90), 20);
    EXPECT_FLOAT_EQ(b.slider->getUpper(), 100);
    EXPECT_FLOAT_EQ(b.slider->getLower(), 40) << "the width stays";
}

TEST(RangeSlider, PageMoveLandsOnItsTargetOnTheSeventhTick) {
    Quiet quiet;
    RangeBench b;
    b.slider->setProperty("Slidable", 0, "YES");
    b.slider->SetMinMax(nullptr, 10, 30);
    // The press sets the direction, not the destination: the range moves up by its own width, from
    // 10..30 to 30..50, though the pointer is at 70.
    b.press(b.x(70), 20);  // beyond the upper handle, outside the glue distance
    b.release(b.x(70), 20);
    EXPECT_TRUE(b.slider->isAutoSliding());
    b.tick(6);
    EXPECT_TRUE(b.slider->isAutoSliding());
    // Each of the first six ticks moves 0.16 of the width, 3.2 units, so the upper end is at 49.2.
    // The seventh sets the target itself, which is why the checks after it can ask for exactly 30
    // and 50.
    EXPECT_NEAR(b.slider->getUpper(), 30 + 6 * 0.16f * 20, 1e-4f);
    b.tick();
    EXPECT_FALSE(b.slider->isAutoSliding());
    EXPECT_FLOAT_EQ(b.slider->getLower(), 30);
    EXPECT_FLOAT_EQ(b.slider->getUpper(), 50);

    // Near the limit the move ends there.
    b.slider->SetMinMax(nullptr, 60, 80);
    b.press(b.x(98), 20);
    b.release(b.x(98), 20);
    b.tick(7);
    EXPECT_FLOAT_EQ(b.slider->getUpper(), 100);
    EXPECT_FLOAT_EQ(b.slider->getLower(), 80);
}

TEST(RangeSlider, DoubleClicksOnTheBarToggleTheFullExtent) {
    Quiet quiet;
    RangeBench b;
    b.slider->SetMinMax(nullptr, 20, 40);
    // The first double click has to remember 20..40 before it opens the range to 0..100, because
    // the second one restores those values.
    b.doubleClick(b.x(30), 20);
    EXPECT_FLOAT_EQ(b.slider->getLower(), 0);
    EXPECT_FLOAT_EQ(b.slider->getUpper(), 100);
    b.doubleClick(b.x(30), 20);
    EXPECT_FLOAT_EQ(b.slider->getLower(), 20);
    EXPECT_FLOAT_EQ(b.slider->getUpper(), 40);
    // The wheel moves both ends by a hundredth of the upper span per unit.
    b.wheel(b.x(30), 20, 2);
    EXPECT_FLOAT_EQ(b.slider->getLower(), 22);
    EXPECT_FLOAT_EQ(b.slider->getUpper(), 42);
}

TEST(RangeSlider, ZoomAndScrollDescribeTheRange) {
    Quiet quiet;
    RangeBench b;
    ParamInfo* scroll = b.vi.param(b.vi.spare[1]);
    scroll->minValue = -1;
    scroll->maxValue = 1;
    ParamInfo* zoom = b.vi.param(b.vi.spare[0]);
    zoom->maxValue = 100;  // 20 octaves
    b.bind(b.slider, 2, b.vi.spare[0]);
    b.wheel(b.x(50), 20, 1);
    EXPECT_FLOAT_EQ(b.value(b.vi.spare[0]), 0) << "not sent with only one of them bound";
    b.bind(b.slider, 3, b.vi.spare[1]);
    // One octave, scrolled to the centre of the free space.
    float v = 5;
    // 5 of 100 is a twentieth of 20 octaves, so one octave: the width halves from 100 to 50. That
    // leaves 50 units free, and a scroll of 0, the middle of -1..1, puts half of them below the
    // range: 25..75.
    b.slider->setParameterValue(2, &v);
    v = 0;
    b.slider->setParameterValue(3, &v);
    EXPECT_FLOAT_EQ(b.slider->getLower(), 25);
    EXPECT_FLOAT_EQ(b.slider->getUpper(), 75);
    // The same sum backwards: the wheel moves the range to 26..76. The width is unchanged, so zoom
    // stays at 5, and the scroll becomes 26 / 50 * 2 - 1 = 0.04.
    b.wheel(b.x(50), 20, 1);
    EXPECT_NEAR(b.value(b.vi.spare[0]), 5.0f, 0.01f);
    EXPECT_NEAR(b.value(b.vi.spare[1]), 0.04f, 0.01f);
    // A zoom parameter without range divides by nothing.
    zoom->maxValue = 0;
    v = 3;
    b.slider->setParameterValue(2, &v);
    EXPECT_TRUE(std::isfinite(b.slider->getLower()));
}

TEST(RangeSlider, PinnedMaximumAndBar) {
    Quiet quiet;
    RangeBench b;
    ParamInfo* m = b.vi.param(b.vi.meter);
    m->minValue = -1;
    m->maxValue = 100;
    b.vi.values[static_cast<size_t>(b.vi.meter)] = 80;
    b.bind(b.slider, 4, b.vi.meter);
    b.slider->SetMinMax(nullptr, 10, 30);
    // The pin is checked after a tick, so the slider has had its chance to pick up the meter's 80
    // in place of the 30 just set.
    b.tick();
    EXPECT_FLOAT_EQ(b.slider->getUpper(), 80);
    b.slider->SetMinMax(nullptr, 20, 50);
    EXPECT_FLOAT_EQ(b.slider->getUpper(), 80) << "every set puts the upper end on the pin";
    // This is the centre of the upper handle, where a press in the drag test started kDragUpper.
    // With the upper end pinned it must start nothing.
    b.press(b.x(80) + 3, 20);
    EXPECT_EQ(b.slider->getDragMode(), OX_View_RangeSlider::kDragNothing) << "only the lower handle drags";
    b.release(b.x(80) + 3, 20);
}

TEST(RangeSlider, DrawingAndScript) {
    Quiet quiet;
    RangeBench b;
    b.root->setColour(b.vm.findColour("grey20"), 0);
    const uint32_t rgba[] = {0x30343aff, 0x808890ff, 0xf0c040ff, 0x4aa0e0ff, 0x202226ff};
    for (int32_t i = 0; i < 5; ++i) {
        auto* c = new OX_Colour(&b.vm, ("R" + std::to_string(i)).c_str(), rgba[i]);
        b.vm.addColour(c);
        b.slider->setColour(c, i);
    }
    b.slider->SetMinMax(nullptr, 25, 70);
    auto* upright = b.add<OX_View_RangeSlider>(OX_Rect{140, 10, 20, 100}, "Upright");
    upright->setProperty("Flip Triangles", 0, "YES");
    for (int32_t i = 0; i < 5; ++i) upright->setColour(b.slider->getColour(i), i);
    upright->SetMinMax(nullptr, 10, 60);
    EXPECT_TRUE(b.golden("range_sliders.png"));

    Client* a = b.client("Editor");
    // The id in the line does not choose the slot. The client given with id 3 lands in the first
    // free one, slot 0, and is written back as id 0.
    b.slider->setProperty("client", 3, "Editor");
    EXPECT_EQ(b.slider->getClient(0), a);
    // Upright exists but is a slider, not a client. The lookup by name succeeds, the conversion
    // fails, and the slider logs it and leaves its slots as they are.
    b.slider->setProperty("client", 0, "Upright");
    EXPECT_NE(Quiet::take().find("NULL -> iRangeSliderClient* client"), std::string::npos);
    const std::string text = b.writePanel();
    EXPECT_NE(text.find("PROPERTY control='Range' name='client' id='0' value='Editor'"), std::string::npos) << text;
    EXPECT_NE(text.find("name='Vertical' id='0' value='NO'"), std::string::npos) << text;
    EXPECT_EQ(text.find("Glue Distance"), std::string::npos) << "the starting value is the default";
}

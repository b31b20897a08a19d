/*
 * Tests a control that frames the focused key-editable control and is also a clickable switch for
 * the keyboard value preference. A press or vm.setMouseControl moves the focus, and a tick then
 * lets the frame take it up. Results are read from the target, the progress, the current rectangle
 * and the view manager's overlay list, and the last test compares whole pictures. FocusBench
 * supplies the controls; only the construction test uses a bare Bench, because it has to see the
 * view before a visualiser exists.
 */
#include "OX_View/Controls/value/OX_KeyFocusVisualizer.h"

#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/OX_ViewMan.h"

namespace {

using controltest::Bench;
using viewtest::TestControl;

// A control whose deletion is announced as the editor does before it
// removes the control from the tree.
struct Doomed : TestControl {
    using TestControl::TestControl;
    using OX_ViewControl::announceDeletion;
};

// Two key-editable controls and a plain one, a visualiser switch in the
// corner, keyboard value control on.
struct FocusBench : Bench {
    // The two bound controls stand level and 100 units apart, so a frame gliding between them
    // shows its progress in x alone. The plain one stays unbound and gives the keys no value to
    // edit.
    FocusBench() : Bench(200, 120) {
        a = add<TestControl>(OX_Rect{20, 20, 20, 40});
        c = add<Doomed>(OX_Rect{120, 20, 40, 40});
        plain = add<TestControl>(OX_Rect{120, 80, 40, 20});
        bind(a, 0, vi.level);
        bind(c, 0, vi.spare[0]);
        viz = add<OX_KeyFocusVisualizer>(OX_Rect{170, 90, 24, 24});
        viz->setColour(vm.findColour("orange"), OX_KeyFocusVisualizer::kFocusFrame);
        vm.setKeyControlPreference(true);
    }
    // Focus moved by the keyboard (not a click).
    void keyboardFocus(OX_ViewControl* control) { vm.setMouseControl(control, false); }
    // findOverlay gives an index, so zero already counts as found and a negative result means the
    // visualiser is not among the overlays.
    bool inTopLayer() { return vm.findOverlay(viz) >= 0; }

    TestControl* a = nullptr;
    Doomed* c = nullptr;
    TestControl* plain = nullptr;
    OX_KeyFocusVisualizer* viz = nullptr;
};

// The origin moves out by the margin and each side gains it twice, which keeps the centre in
// place: A, 20 x 40 at (20, 20), grown by 5 becomes 30 x 50 at (15, 15).
OX_Rect grown(OX_ViewControl* c, float by) {
    const OX_Rect& r = *c->getRect();
    return OX_Rect{r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by};
}

void expectRect(const OX_Rect& got, const OX_Rect& want) {
    EXPECT_FLOAT_EQ(got.x, want.x);
    EXPECT_FLOAT_EQ(got.y, want.y);
    EXPECT_FLOAT_EQ(got.w, want.w);
    EXPECT_FLOAT_EQ(got.h, want.h);
}

TEST(KeyFocusVisualizer, ConstructionTakesOverTheFocusFrames) {
    Bench b;
    // Read before the visualiser is added, since its construction alone must turn the view's own
    // frames off.
    EXPECT_TRUE(b.vm.drawsKeyFrames());
    auto* viz = b.add<OX_KeyFocusVisualizer>(OX_Rect{0, 0, 20, 20});
    EXPECT_FALSE(b.vm.drawsKeyFrames());
    EXPECT_STREQ(viz->getTypeName(), "KeyFocusViz");
    EXPECT_EQ(viz->getTarget(), nullptr);
    EXPECT_FLOAT_EQ(viz->getProgress(), 1.0f);
    OX_PropertyDescriptor rows[8]{};
    // Stops the test on a wrong count, because the loop below dereferences the value pointer of
    // each of the five rows.
    ASSERT_EQ(viz->getPropertyDescriptors(rows), 5);
    const char* names[] = {"Speed", "Excess", "Frame", "Corner", "Border"};
    const float defaults[] = {8, 5, 3, 12, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_STREQ(rows[i].name, names[i]);
        EXPECT_FLOAT_EQ(*static_cast<float*>(rows[i].value), defaults[i]);
    }
    // The type name must also work through the factory. The new control gets no parent here, so
    // the test deletes it itself.
    OX_ViewControl* made = b.vm.createControl("KeyFocusViz", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getTypeName(), "KeyFocusViz");
    delete made;
}

TEST(KeyFocusVisualizer, FirstTargetAtOnceKeyboardMoveInThirteenTicks) {
    FocusBench b;
    b.press(30, 40);  // a click focuses A
    b.tick();
    EXPECT_EQ(b.viz->getTarget(), b.a);
    EXPECT_TRUE(b.inTopLayer());
    expectRect(b.viz->getCurrentRect(), grown(b.a, 5));

    b.keyboardFocus(b.c);
    // The default Speed is 8 and a Speed of 100 arrives in one tick, so 12 ticks make 96
    // hundredths of the way and the thirteenth passes 100, where the progress stops at 1.
    b.tick(12);
    EXPECT_EQ(b.viz->getTarget(), b.c);
    EXPECT_LT(b.viz->getProgress(), 1.0f);
    // The glide runs from x = 15 at A to x = 115 at C, so an unfinished frame is still left of its
    // goal.
    EXPECT_LT(b.viz->getCurrentRect().x, grown(b.c, 5).x);
    b.tick();
    EXPECT_FLOAT_EQ(b.viz->getProgress(), 1.0f);
    expectRect(b.viz->getCurrentRect(), grown(b.c, 5));
    // The bounds must follow the frame and not stay at the switch's own 24 x 24 rectangle in the
    // corner.
    OX_Rect covered{};
    b.viz->getBoundsCopy(&covered);
    expectRect(covered, grown(b.c, 5));

    // A click moves the frame at once.
    b.press(30, 40);
    b.tick();
    expectRect(b.viz->getCurrentRect(), grown(b.a, 5));
}

TEST(KeyFocusVisualizer, SpeedOfHundredMovesInOneTick) {
    FocusBench b;
    b.viz->setProperty("Speed", 0, "100");
    // Gives the frame a starting place at A; a first target is framed at once and would not show
    // the effect of Speed.
    b.keyboardFocus(b.a);
    b.tick();
    b.keyboardFocus(b.c);
    b.tick();
    expectRect(b.viz->getCurrentRect(), grown(b.c, 5));
}

TEST(KeyFocusVisualizer, PreferenceOffOrHiddenFocusShowsNoFrame) {
    FocusBench b;
    b.vm.setKeyControlPreference(false);
    // The focus does move to A here, so the missing target comes from the preference alone.
    b.keyboardFocus(b.a);
    b.tick(3);
    EXPECT_EQ(b.viz->getTarget(), nullptr);
    EXPECT_FALSE(b.inTopLayer());
    // Switched on: framed at once, without gliding.
    b.vm.setKeyControlPreference(true);
    b.tick();
    EXPECT_EQ(b.viz->getTarget(), b.a);
    expectRect(b.viz->getCurrentRect(), grown(b.a, 5));
    // Switched off again: the frame goes.
    b.vm.setKeyControlPreference(false);
    b.tick();
    EXPECT_EQ(b.viz->getTarget(), nullptr);
    EXPECT_FALSE(b.inTopLayer());

    b.vm.setKeyControlPreference(true);
    // C is bound and the preference is on again, which leaves the hidden state as the only reason
    // for having no target.
    b.c->setShown(false, OX_ViewControl::kAllLayers, false);
    b.keyboardFocus(b.c);
    b.tick();
    EXPECT_EQ(b.viz->getTarget(), nullptr);
}

TEST(KeyFocusVisualizer, ArmsShortenOnNarrowTargets) {
    FocusBench b;
    b.keyboardFocus(b.a);  // 20 x 40: frame 30 x 50, inner 27 x 47
    b.tick();
    const vec2 arms = b.viz->armLengths();
    // 10.8 is 0.4 of the inner width 27. The same share of the inner height 47 would be 18.8,
    // above the default Corner of 12, so the vertical arm keeps 12.
    EXPECT_NEAR(arms.x, 10.8f, 1e-4f);
    EXPECT_FLOAT_EQ(arms.y, 12.0f);
}

TEST(KeyFocusVisualizer, ClickTogglesKeyControlPreference) {
    FocusBench b;
    // The point lies inside the switch at (170, 90), and the bench starts with the preference on,
    // so the first press turns it off.
    b.press(180, 100);
    EXPECT_FALSE(b.vm.getKeyControlPreference());
    EXPECT_STREQ(b.vm.getPreferenceValue("AllViews", "KeyControl", 0), "NO");
    b.release(180, 100);
    b.press(180, 100);
    EXPECT_TRUE(b.vm.getKeyControlPreference());
    EXPECT_STREQ(b.vm.getPreferenceValue("AllViews", "KeyControl", 0), "YES");
    vec2 p{180, 100};
    EXPECT_FALSE(b.viz->acceptsDoubleClick(&p, 0));
}

TEST(KeyFocusVisualizer, TargetIsDroppedWhenItIsDeletedOrLost) {
    FocusBench b;
    b.keyboardFocus(b.c);
    b.tick();
    ASSERT_EQ(b.viz->getTarget(), b.c);
    // No tick follows: the target has to go during the announcement itself, before the control
    // could be freed.
    b.c->announceDeletion();
    EXPECT_EQ(b.viz->getTarget(), nullptr);
    EXPECT_FALSE(b.inTopLayer());

    // The focus gone between ticks: the next drawing lets go of the target.
    b.keyboardFocus(b.a);
    b.tick();
    ASSERT_EQ(b.viz->getTarget(), b.a);
    b.vm.setMouseControl(nullptr, false);
    b.vm.context.clearSurface();
    b.viz->drawTopLayer(&b.vm.context, *b.root->getRect());
    EXPECT_EQ(b.viz->getTarget(), nullptr);
    EXPECT_FALSE(b.inTopLayer());
}

// An orange frame on a key-editable control, the switch on (green face,
// white border); then the same on a control that takes no key values: no
// frame.
TEST(KeyFocusVisualizer, DrawsBracketsAndSwitch) {
    FocusBench b;
    b.root->setColour(b.vm.findColour("grey20"), 0);
    b.viz->setColour(b.vm.findColour("grey40"), OX_KeyFocusVisualizer::kBackgroundOff);
    b.viz->setColour(b.vm.findColour("green"), OX_KeyFocusVisualizer::kBackgroundOn);
    b.viz->setColour(b.vm.findColour("white"), OX_KeyFocusVisualizer::kBorderOn);
    // The cast gives all three list elements one type; a braced list that mixes TestControl* and
    // Doomed* would not compile in a range for.
    for (TestControl* t : {b.a, static_cast<TestControl*>(b.c), b.plain}) t->setColour(b.vm.findColour("grey60"), 0);
    b.keyboardFocus(b.a);
    b.tick();
    EXPECT_TRUE(b.golden("key_focus_viz.png"));
    b.keyboardFocus(b.plain);
    // With this speed the single tick below completes any move, so the picture cannot catch a
    // frame halfway.
    b.viz->setProperty("Speed", 0, "100");
    b.tick();
    EXPECT_FALSE(b.viz->targetTakesKeys());
    EXPECT_TRUE(b.golden("key_focus_viz_hidden.png"));
}

}  // namespace

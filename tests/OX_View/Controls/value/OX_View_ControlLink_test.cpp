// The control link: mirrored and proportional drags and wheel turns over
// two knobs, Return copying the first value to the second, the highlight
// ticks, MIDI parameters, script lines, and linked controls deleted by
// skin editing.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_ControlLink.h"
#include "OX_View/Controls/value/OX_View_Knob.h"

using namespace controltest;

namespace {

// Two knobs on Level and Wide-free spare 0 (both 0..100), a link at
// (140, 40) 28 x 28 over neither.
struct LinkBench : Bench {
    // Both values start at 50, the middle of their range, so that a move in either direction has
    // room and is not cut off at 0 or 100.
    LinkBench() {
        vi.values[static_cast<size_t>(vi.level)] = 50;
        vi.values[static_cast<size_t>(vi.spare[0])] = 50;
        k1 = add<OX_View_Knob>(OX_Rect{10, 10, 48, 48}, "K1");
        k2 = add<OX_View_Knob>(OX_Rect{70, 10, 48, 48}, "K2");
        bind(k1, 0, vi.level);
        bind(k2, 0, vi.spare[0]);
        link = add<OX_View_ControlLink>(OX_Rect{140, 40, 28, 28}, "Link");
        // The link finds its controls by name, so both knobs must already be in the tree under
        // these names when the properties are set.
        link->setProperty("linkedControl1", 1, "K1");
        link->setProperty("linkedControl2", 1, "K2");
        // Controls placed after the view was built join the timer walk
        // when it is next rebuilt, as after a script is read.
        vm.requestTimerChainUpdate();
    }
    // Read through the parameter id and not from the knob, so the tests see what reached the
    // interface.
    float v1() { return value(vi.level); }
    float v2() { return value(vi.spare[0]); }
    OX_View_Knob* k1 = nullptr;
    OX_View_Knob* k2 = nullptr;
    OX_View_ControlLink* link = nullptr;
};

}  // namespace

TEST(ControlLink, DragsMirroredOrProportionalInOneUndoGroup) {
    Quiet quiet;
    // Mirroring happens when exactly one of the command key and the property is on; with both on
    // they cancel out and the knobs move together.
    struct Case {
        bool command, switched, mirrored;
    } cases[] = {{true, false, true}, {false, false, false}, {false, true, true}, {true, true, false}};
    for (const Case& c : cases) {
        LinkBench b;
        if (c.switched) b.link->setProperty("switchProportionalCtrl", 0, "YES");
        b.press(154, 54, c.command ? 8 : 0);
        // Moves 20 units up from the link's centre. Both parameters run from 0 to 100, so a
        // proportional drag gives equal differences and a mirrored one opposite differences.
        b.drag(154, 34);
        b.release(154, 34);
        const float d1 = b.v1() - 50, d2 = b.v2() - 50;
        // Without this check a drag that moved nothing would pass the comparison below, as 0
        // equals -0.
        ASSERT_NE(d2, 0) << c.command << c.switched;
        EXPECT_FLOAT_EQ(d1, c.mirrored ? -d2 : d2) << c.command << c.switched;
        // One call has to bring back both values, so the changes of the two knobs must share a
        // single undo group.
        b.vm.undo();
        EXPECT_EQ(b.v1(), 50) << "one undo step restores both";
        EXPECT_EQ(b.v2(), 50);
    }
}

TEST(ControlLink, WheelFlipsTheFirstControlOnlyWhenSwitched) {
    Quiet quiet;
    for (bool switched : {false, true}) {
        LinkBench b;
        if (switched) b.link->setProperty("switchProportionalCtrl", 0, "YES");
        // The same 8 is passed in both rounds, so the property alone decides whether the first
        // value runs against the second.
        b.wheel(154, 54, 1, 8);
        const float d1 = b.v1() - 50, d2 = b.v2() - 50;
        ASSERT_NE(d2, 0);
        EXPECT_FLOAT_EQ(d1, switched ? -d2 : d2);
    }
}

TEST(ControlLink, HighlightLastsThreeTicksAfterTheLastEvent) {
    Quiet quiet;
    LinkBench b;
    b.press(154, 54);
    b.release(154, 54);
    // The state is checked before each tick: still lit after none, one and two ticks, and out
    // after the third.
    for (int t = 0; t < 3; ++t) {
        EXPECT_TRUE(b.link->isHighlighted()) << t;
        b.tick();
    }
    EXPECT_FALSE(b.link->isHighlighted());
}

TEST(ControlLink, ReturnCopiesTheFirstValueToTheSecond) {
    Quiet quiet;
    LinkBench b;
    const float v = 80;
    b.k1->ParameterValueSet(0, &v);
    // Empties the log of what setting the first knob wrote, so the search below can only find the
    // line of the key press.
    Quiet::take();
    EXPECT_TRUE(b.link->handleKeyEvent(13, 0));
    // Compared with the first value as the interface holds it, and not with the 80 handed to the
    // knob.
    EXPECT_FLOAT_EQ(b.v2(), b.v1());
    EXPECT_NE(Quiet::take().find("setting Spare to"), std::string::npos);
}

TEST(ControlLink, MidiParametersAndScriptLines) {
    Quiet quiet;
    LinkBench b;
    std::vector<const OX_parameter*> params;
    b.link->collectMidiParameters(params);
    // Must stop the test on a wrong size, as both elements are indexed next. Their order follows
    // the link slots: first control, then second.
    ASSERT_EQ(params.size(), 2u);
    EXPECT_EQ(params[0]->ParamID, b.vi.level);
    EXPECT_EQ(params[1]->ParamID, b.vi.spare[0]);
    // Set with id 0, yet written with id 1 in the script text below. The value keeps its lower
    // case.
    b.link->setProperty("isMidiLearnable", 0, "no");
    EXPECT_FALSE(b.link->isMidiLearnable());
    const std::string text = b.writePanel();
    EXPECT_NE(text.find("name='linkedControl1' id='1' value='K1'"), std::string::npos);
    EXPECT_NE(text.find("name='linkedControl2' id='1' value='K2'"), std::string::npos);
    EXPECT_NE(text.find("name='isMidiLearnable' id='1' value='no'"), std::string::npos);
    // An unknown name does not leave K2 in place: the slot becomes empty and a log line names the
    // missing control.
    b.link->setProperty("linkedControl2", 1, "Gone");
    EXPECT_EQ(b.link->getLinked(2), nullptr);
    EXPECT_NE(Quiet::take().find("WOOOPS... Link wants linkedControl2 Gone, but it doesn't exist..."),
              std::string::npos);
}

TEST(ControlLink, ForgetsADeletedLinkedControl) {
    Quiet quiet;
    LinkBench b;
    // From here on b.k1 must not be used. The drag, the wheel and the Return key below all run
    // with one slot empty, and the drag and wheel must still reach the second knob.
    b.k1->destroyControl();
    EXPECT_EQ(b.link->getLinked(1), nullptr);
    b.press(154, 54);
    b.drag(154, 34);
    b.release(154, 34);
    b.wheel(154, 54, 1);
    b.link->handleKeyEvent(13, 0);
    EXPECT_NE(b.v2(), 50);
    EXPECT_EQ(b.writePanel().find("linkedControl1"), std::string::npos);
}

TEST(ControlLink, EditMenuPicksTheLinkedControlsAmongKnobs) {
    Quiet quiet;
    LinkBench b;
    auto* k3 = b.add<OX_View_Knob>(OX_Rect{10, 70, 48, 48}, "K3");
    b.add<viewtest::TestControl>(OX_Rect{70, 70, 20, 20})->setName("NotAKnob");
    const vec2 at{154, 54};
    // The choice is laid down before the menu opens, because performEditMenu shows the menu and
    // acts on the answer in one call.
    b.menus.choose("Linked Control 2/K3");
    b.link->performEditMenu(&at, true);
    // This text is the menu as it was offered, so K2 still carries the check mark although the
    // link already points to K3.
    const std::string text = b.menus.lastMenuText();
    // Every knob offers itself in both submenus, the linked one checked;
    // other controls are not offered.
    EXPECT_NE(text.find("Linked Control 1\n  K1 [x]\n  K2\n  K3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Linked Control 2\n  K1\n  K2 [x]\n  K3\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("NotAKnob"), std::string::npos);
    EXPECT_EQ(b.link->getLinked(2), k3);
    EXPECT_NE(Quiet::take().find("linked control 2: K3"), std::string::npos);
    EXPECT_NE(b.writePanel().find("name='linkedControl2' id='1' value='K3'"), std::string::npos);
}

TEST(ControlLink, ContextMenuLocksBothLinkedKnobs) {
    Quiet quiet;
    LinkBench b;
    b.menus.choose("Lock");
    b.press(154, 54, 2);
    b.release(154, 54);
    // The count runs on through the whole test: one here, two after the unlocking.
    EXPECT_EQ(b.menus.shownCount(), 1);
    EXPECT_TRUE(b.vi.getParamInfo(b.vi.level, false)->flags & ParamInfo::kFlagLocked);
    EXPECT_TRUE(b.vi.getParamInfo(b.vi.spare[0], false)->flags & ParamInfo::kFlagLocked);
    // Checked now: choosing it again unlocks both.
    b.menus.choose("Locked");
    b.press(154, 54, 2);
    b.release(154, 54);
    EXPECT_FALSE(b.vi.getParamInfo(b.vi.level, false)->flags & ParamInfo::kFlagLocked);
    EXPECT_FALSE(b.vi.getParamInfo(b.vi.spare[0], false)->flags & ParamInfo::kFlagLocked);
    // With nothing linked no menu opens.
    b.link->setLinked(1, nullptr);
    b.link->setLinked(2, nullptr);
    b.press(154, 54, 2);
    b.release(154, 54);
    // Still the two menus from locking and unlocking, so the last press opened none.
    EXPECT_EQ(b.menus.shownCount(), 2);
}

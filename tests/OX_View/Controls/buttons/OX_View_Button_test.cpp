// The on/off button: toggling with an on value, push-only release timing,
// button groups with undo, command codes, script properties, and holders of
// controls that skin editing deletes.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/buttons/OX_View_Button.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "OX_View/OX_ViewStatusInfo.h"

using namespace controltest;

namespace {

// Buttons of 26 x 12 in a row from (10, 10), 30 pixels apart.
struct ButtonBench : Bench {
    // With the default id of -1 the button is bound to no parameter. Any id from 0 up is bound to
    // its slot 0.
    OX_View_Button* button(int i, const char* controlName, int32_t id = -1) {
        auto* b = add<OX_View_Button>(OX_Rect{10.0f + 30.0f * static_cast<float>(i), 10, 26, 12}, controlName);
        if (id >= 0) bind(b, 0, id);
        // Grey when off, orange when on, framed in black.
        b->setColour(vm.findColour("grey"), 0);
        b->setColour(vm.findColour("black"), 1);
        b->setColour(vm.findColour("orange"), 3);
        return b;
    }
    void click(int i, uint32_t modifiers = 0) {
        // Button i covers 10 + 30i to 36 + 30i, so 20 + 30i always falls inside it. For i = 3 that
        // is 110 within 100 to 126.
        const float x = 20.0f + 30.0f * static_cast<float>(i);
        press(x, 15, modifiers);
        release(x, 15);
    }
};

}  // namespace

TEST(Button, TogglesBetweenMinimumAndOnValue) {
    Quiet quiet;
    ButtonBench b;
    const int32_t id = b.vi.lists[4];  // 0..3
    auto* button = b.button(0, "B", id);
    // The value is set away from both ends of the range, so that "on" cannot be mistaken for "any
    // value above the minimum" or for the maximum.
    button->setProperty("onValue", 0, "2");
    b.click(0);
    EXPECT_EQ(b.value(id), 2);
    b.click(0);
    EXPECT_EQ(b.value(id), 0);
    // The engine moves the parameter to 3: not the on value, so off.
    const float three = 3;
    button->setParameterValue(0, &three);
    EXPECT_FALSE(button->isOn());
    // As the button counts as off at 3, the click writes the on value 2 and not the minimum 0.
    b.click(0);
    EXPECT_EQ(b.value(id), 2);
    EXPECT_TRUE(button->isOn());
}

TEST(Button, PushOnlyReleasesAtTheLaterOfReleaseAndThirdTick) {
    Quiet quiet;
    struct Case {
        int ticksBeforeRelease;
        // In the first three cases the two numbers add up to three ticks after the press. In the
        // last, five ticks have already gone by, so the release itself writes the off value.
        int ticksAfterRelease;  // until the off value is written
    } cases[] = {{0, 3}, {1, 2}, {2, 1}, {5, 0}};
    for (const Case& c : cases) {
        // A new bench for each case makes both the parameter and the tick count start afresh.
        ButtonBench b;
        const int32_t id = b.vi.lists[4];
        auto* button = b.button(0, "P", id);
        button->setProperty("PushOnly", 0, "Yes");
        ASSERT_TRUE(button->isPushOnly());
        b.press(20, 15);
        EXPECT_EQ(b.value(id), 1);
        b.tick(c.ticksBeforeRelease);
        EXPECT_EQ(b.value(id), 1) << c.ticksBeforeRelease;
        b.release(20, 15);
        // The value is checked before each tick, so a release that comes too early fails at the
        // exact tick, and one that comes too late fails after the loop.
        for (int t = 0; t < c.ticksAfterRelease; ++t) {
            EXPECT_EQ(b.value(id), 1) << c.ticksBeforeRelease << " tick " << t;
            b.tick();
        }
        EXPECT_EQ(b.value(id), 0) << c.ticksBeforeRelease;
    }
}

TEST(Button, ScriptPropertiesAndTheirLines) {
    Quiet quiet;
    ButtonBench b;
    auto* button = b.button(0, "B");
    button->setProperty("PushOnly", 0, "yes");
    EXPECT_FALSE(button->isPushOnly()) << "only 'Yes' turns push-only on";
    button->setProperty("ActionID", 1, "5F6C6E6B");
    EXPECT_EQ(button->getActionId(), 0x5F6C6E6Bu);
    // A master is looked up by name when the property is read. If none is found, the button keeps
    // no master and says so in the log.
    button->setProperty("master", 1, "Nobody");
    EXPECT_EQ(button->getMaster(), nullptr);
    EXPECT_NE(Quiet::take().find("WOOOPS... B wants master Nobody, but it doesn't exist..."), std::string::npos);
    // A control that is not a pane cannot be switched.
    b.button(1, "NotAPane");
    button->setProperty("clientpane", 1, "NotAPane");
    EXPECT_EQ(button->getClientPane(), nullptr);
    const std::string text = b.writePanel();
    EXPECT_NE(text.find("name='ActionID' id='1' value='5F6C6E6B'"), std::string::npos);
    // Push-only that is off and a master that was not found leave no line, so the unknown name
    // "Nobody" is not carried into the written panel.
    EXPECT_EQ(text.find("PushOnly"), std::string::npos);
    EXPECT_EQ(text.find("name='master'"), std::string::npos);
}

TEST(Button, LinkCommandOpensOnlyWebAddressesAndEndsThePress) {
    Quiet quiet;
    ButtonBench b;
    const int32_t id = b.vi.lists[4];
    auto* button = b.button(0, "L", id);
    // For this command the text is the address to open. A file address is refused with a log
    // entry, and no launcher needs to be replaced for this test.
    button->setAction(0x5F6C6E6Bu, "file:///etc/passwd", true);
    Quiet::take();
    b.click(0);
    const std::string log = Quiet::take();
    EXPECT_NE(log.find("refusing to open 'file:///etc/passwd'"), std::string::npos) << log;
    EXPECT_EQ(log.find("PushOnly"), std::string::npos) << "the link ends the press";
}

TEST(Button, SetActionCutsLongTextsOnACharacterBoundary) {
    ButtonBench b;
    auto* button = b.button(0, "A");
    // 126 bytes, then a two-byte character that would end at byte 128.
    const std::string text = std::string(126, 'a') + "\xc3\xa9" + "tail";
    button->setAction(1, text.c_str(), false);
    // Cutting at 127 bytes would keep half of the two-byte character, so the cut moves back to
    // 126. The one text serves for both the on and the off state.
    EXPECT_EQ(std::string(button->getOnText()), std::string(126, 'a'));
    EXPECT_EQ(std::string(button->getOffText()), std::string(126, 'a'));
    button->setAction(1, "SEARCH", false);
    EXPECT_STREQ(button->getOnText(), "SEARCH");
}

TEST(Button, StatusShowsNoNameBelowTheMinimum) {
    Quiet quiet;
    ButtonBench b;
    const int32_t id = b.vi.lists[4];
    auto* button = b.button(0, "S", id);
    const float two = 2;
    button->setParameterValue(0, &two);
    button->showValueStatus();
    EXPECT_EQ(b.vm.getStatusInfo(0)->getText(), "v2");
    const float below = -1.5f;
    // The parameter runs from 0 to 3, so -1.5 has no value name. The status line is then left
    // alone, which is why it still shows the earlier "v2".
    button->setParameterValue(0, &below);
    button->showValueStatus();
    EXPECT_EQ(b.vm.getStatusInfo(0)->getText(), "v2") << "the value text stays";
    // The argument is a share of the range, so 1 means the top value, 3. Only the button's own
    // value changes; the parameter has stayed at 0 throughout.
    button->applyStoredValue(1);
    EXPECT_EQ(button->getValue(), 3);
    EXPECT_EQ(b.value(id), 0) << "applyStoredValue writes no parameter";
}

TEST(Button, GroupMemberWritesItsOnValueIntoTheMasterInOneUndoGroup) {
    Quiet quiet;
    ButtonBench b;
    const int32_t id = b.vi.lists[4];
    auto* master = b.button(0, "M", id);
    master->setProperty("isMaster", 0, "1");
    std::vector<OX_View_Button*> members;
    for (int i = 0; i < 4; ++i) {
        auto* m = b.button(i + 1, ("G" + std::to_string(i)).c_str());
        // The members are bound to no parameter themselves and reach it through the master, which
        // must already exist here because it is looked up by name.
        m->setProperty("master", 1, "M");
        ASSERT_EQ(m->getMaster(), master);
        // The on values 0 to 3 cover the whole range, so whatever the parameter holds, exactly one
        // member is lit.
        m->setOnValue(static_cast<float>(i));
        members.push_back(m);
    }
    // The master sits in place 0, so place 3 is members[2].
    b.click(3);  // the member with on value 2
    EXPECT_EQ(b.value(id), 2);
    // Two buttons take part in the click, yet there must be a single undo entry, so that one undo
    // brings the parameter back to 0.
    EXPECT_EQ(b.undoNames(), (std::vector<std::string>{"Change Parameter"}));
    EXPECT_TRUE(b.golden("button_group.png")) << "the master and the member with on value 2 lit";
    for (int i = 0; i < 4; ++i) EXPECT_EQ(members[static_cast<size_t>(i)]->isOn(), i == 2) << i;
    b.vm.undo();
    EXPECT_EQ(b.value(id), 0);
    EXPECT_NE(b.writePanel().find("PROPERTY control='G1' name='master' id='1' value='M'"), std::string::npos);
}

TEST(Button, ForgetsADeletedMasterOrPane) {
    Quiet quiet;
    ButtonBench b;
    auto* pane = b.add<OX_View_Pane>(OX_Rect{10, 40, 80, 60}, "Panel");
    auto* master = b.button(0, "M", b.vi.lists[4]);
    master->setProperty("isMaster", 0, "1");
    auto* member = b.button(1, "G");
    member->setProperty("master", 1, "M");
    auto* switcher = b.button(2, "P");
    switcher->setProperty("clientpane", 1, "Panel");
    ASSERT_EQ(switcher->getClientPane(), pane);
    // The member and the switcher each hold a plain pointer to a control that now goes away. Both
    // pointers must be cleared by the deletion itself, before anything uses them.
    master->destroyControl();
    pane->destroyControl();
    EXPECT_EQ(member->getMaster(), nullptr);
    EXPECT_EQ(switcher->getClientPane(), nullptr);
    b.click(1);
    b.click(2);
    // The ticks follow the clicks so that work put off until a tick also runs after the deletion,
    // not just the press and release.
    b.tick(2);
    const std::string text = b.writePanel();
    EXPECT_EQ(text.find("'master'"), std::string::npos);
    EXPECT_EQ(text.find("'clientpane'"), std::string::npos);
}

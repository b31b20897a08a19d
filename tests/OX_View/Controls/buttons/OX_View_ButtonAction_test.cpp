// Button actions: binding a button to a provider's actions by script
// property, performing them on a press, writing them back, the edit menu's
// action list, and providers deleted while buttons point at their actions.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/buttons/OX_View_Button.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewButtonAction.h"

using namespace controltest;

namespace {

// A control with pages, offering "next Page" and "previous Page" under its
// name and "reset" under its type name.
class Pager : public viewtest::TestControl, public View_AbstractButtonActionProvider {
public:
    // A step changes the page of the pager that made it and ignores the client passed in. The last
    // constructor argument decides which name goes before the action: with false the id reads
    // "T1:next Page", with true "Pager:reset".
    struct Step : View_ButtonAction {
        Step(Pager* pager, const char* actionName, int delta, bool typeNamed)
            : View_ButtonAction(pager, actionName, typeNamed), pager(pager), delta(delta) {}
        void executeAction(View_ButtonActionClient*) override { pager->page += delta; }
        Pager* pager;
        int delta;
    };
    // The order of these calls matters to the tests: offered[0] is taken to be "next Page", and
    // the menu tests count on "next Page", "previous Page", "reset" in that order.
    Pager(OX_ViewMan* vm, const OX_Rect& rect) : TestControl(vm, rect) {
        addAction(new Step(this, "next Page", 1, false));
        addAction(new Step(this, "previous Page", -1, false));
        addAction(new Step(this, "reset", 0, true));
    }
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
    std::string getProviderName() override { return getName(); }
    // The type name is the same for every Pager, whatever the control is called. That is why two
    // tables give only one "Pager:reset" entry.
    std::string getProviderTypeName() override { return "Pager"; }
    int page = 0;
};

struct ActionBench : Bench {
    OX_View_Button* button(const char* controlName) {
        return add<OX_View_Button>(OX_Rect{10, 10, 26, 12}, controlName);
    }
    // The entries of the button's action list: title, checked.
    std::vector<std::pair<std::string, bool>> listed(OX_View_Button* b, OX_Menu::Menu& menu) {
        // The creator fills the caller's menu, not a copy, so a test can afterwards run the
        // callbacks of the same entries that it compared here.
        ButtonActionMenuCreator2 creator(b, &menu);
        creator.build(root->getFirstChildControl());
        std::vector<std::pair<std::string, bool>> out;
        // Entries that are not plain actions are left out of the result. Positions in the result
        // and in menu.items therefore agree only while the menu holds nothing but actions.
        for (auto& item : menu.items)
            if (auto* a = dynamic_cast<OX_Menu::Action*>(item.get()))
                out.emplace_back(a->title, (a->flags & OX_Menu::Checked) != 0);
        return out;
    }
};

}  // namespace

TEST(ButtonAction, ScriptBindingPerformsOncePerAttachment) {
    Quiet quiet;
    ActionBench b;
    auto* table = b.add<Pager>(OX_Rect{50, 10, 40, 40}, "ModTable");
    auto* button = b.button("Next");
    button->setProperty("buttonAction", 0, "ModTable->next Page");
    // The same binding is read a second time on purpose: attachments are not merged, so both stay.
    // The third value names a provider that exists but an action that it lacks, and adds nothing,
    // which leaves two.
    button->setProperty("buttonAction", 0, "ModTable->next Page");
    button->setProperty("buttonAction", 0, "ModTable->no such action");
    EXPECT_EQ(button->getAttachedActions().size(), 2u);
    // The point (20, 15) lies inside the button, which covers 10 to 36 across and 10 to 22 down,
    // and clear of the table that starts at 50.
    b.press(20, 15);
    b.release(20, 15);
    EXPECT_EQ(table->page, 2) << "read twice, performed twice per press";
    const std::string text = b.writePanel();
    const std::string line = "PROPERTY control='Next' name='buttonAction' id='0' value='ModTable->next Page'";
    // The second search starts one character after the first match, so it can only succeed on
    // another line. One line per attachment is needed for a reloaded panel to perform the action
    // twice again.
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(line, first + 1), std::string::npos);
}

TEST(ButtonAction, MalformedAndUnknownBindingsAreLoggedAndIgnored) {
    Quiet quiet;
    ActionBench b;
    // 31 characters: only the first 30 are looked up.
    const std::string longName(31, 'P');
    // The control really bears all 31 characters, while the lookup asks for 30, so the two never
    // match and the binding fails although the script gave the exact name.
    b.add<Pager>(OX_Rect{50, 10, 40, 40}, longName.c_str());
    auto* button = b.button("B");
    // The result is dropped to empty the log, so that the next take holds only what the binding
    // itself reports.
    Quiet::take();
    button->setProperty("buttonAction", 0, (longName + "->next Page").c_str());
    std::string log = Quiet::take();
    EXPECT_NE(log.find("Okay.. provider control with name " + longName.substr(0, 30) + " totally not found.."),
              std::string::npos)
        << log;
    button->setProperty("buttonAction", 0, "ModTable next Page");
    log = Quiet::take();
    EXPECT_NE(log.find("no delimiter '->' found, will ignore: ModTable next Page"), std::string::npos) << log;
    EXPECT_TRUE(button->getAttachedActions().empty());
}

TEST(ButtonAction, NamesWithTheDelimiterAreNotWritten) {
    Quiet quiet;
    ActionBench b;
    auto* table = b.add<Pager>(OX_Rect{50, 10, 40, 40}, "A->B");
    auto* button = b.button("B");
    std::vector<View_ButtonAction*> offered;
    table->getActions(offered);
    // The action is attached by pointer, because a script value for it would read "A->B->next
    // Page" and hold the delimiter twice.
    button->addAction(offered[0]);
    Quiet::take();
    // The attachment works in memory but has no written form that could be read back, so the
    // writer leaves the whole line out and logs both names instead.
    EXPECT_EQ(b.writePanel().find("buttonAction"), std::string::npos);
    const std::string log = Quiet::take();
    EXPECT_NE(log.find("button action names must not contain '->'"), std::string::npos);
    EXPECT_NE(log.find("provider: A->B"), std::string::npos);
    EXPECT_NE(log.find("provider: next Page"), std::string::npos);
}

TEST(ButtonAction, MenuListsEachActionOnceAndTogglesAttachment) {
    Quiet quiet;
    ActionBench b;
    b.add<Pager>(OX_Rect{50, 10, 40, 40}, "T1");
    b.add<Pager>(OX_Rect{100, 10, 40, 40}, "T2");
    auto* button = b.button("B");
    button->setProperty("buttonAction", 0, "T2->previous Page");
    {
        OX_Menu::Menu menu(&b.vm, 0);
        // Page actions per table; the type-named action once.
        EXPECT_EQ(b.listed(button, menu), (std::vector<std::pair<std::string, bool>>{{"T1:next Page", false},
                                                                                   {"T1:previous Page", false},
                                                                                   {"Pager:reset", false},
                                                                                   {"T2:next Page", false},
                                                                                   {"T2:previous Page", true}}));
        // Choosing an attached entry detaches it, a free one attaches it.
        dynamic_cast<OX_Menu::Action*>(menu.items[4].get())->callback();
        // Entry 0 is "T1:next Page", which is free, so this attaches it. The call before it ran
        // entry 4, "T2:previous Page", which was attached and is now gone.
        dynamic_cast<OX_Menu::Action*>(menu.items[0].get())->callback();
    }
    // The count goes from one to none to one. The size alone would also fit two callbacks that did
    // nothing, so the id is compared as well.
    ASSERT_EQ(button->getAttachedActions().size(), 1u);
    EXPECT_EQ(button->getAttachedActions()[0]->getFullId(), "T1:next Page");
    // A button named like a provider does not list that provider.
    auto* twin = b.button("T1");
    // "Pager:reset" now comes last: with T1 skipped, it is first met through T2. In the list above
    // it was met through T1 and stood third.
    OX_Menu::Menu menu(&b.vm, 0);
    EXPECT_EQ(b.listed(twin, menu), (std::vector<std::pair<std::string, bool>>{
                                         {"T2:next Page", false}, {"T2:previous Page", false}, {"Pager:reset", false}}));
}

TEST(ButtonAction, NativeEditMenuTogglesAttachment) {
    Quiet quiet;
    ActionBench b;
    b.add<Pager>(OX_Rect{50, 10, 40, 40}, "T1");
    auto* button = b.button("B");
    button->setProperty("buttonAction", 0, "T1->previous Page");
    const vec2 at{20, 15};
    // An attached entry is checked; choosing it detaches it, choosing it
    // again attaches it once.
    b.menus.choose("Button Actions/T1:previous Page");
    button->performEditMenu(&at, true);
    // The recorded text shows the menu as it was opened, so the entry still carries its [x]
    // although the choice has since detached it.
    EXPECT_NE(b.menus.lastMenuText().find("Button Actions\n  T1:next Page\n  T1:previous Page [x]\n  Pager:reset\n"),
              std::string::npos)
        << b.menus.lastMenuText();
    EXPECT_TRUE(button->getAttachedActions().empty());
    b.menus.choose("Button Actions/T1:previous Page");
    button->performEditMenu(&at, true);
    ASSERT_EQ(button->getAttachedActions().size(), 1u);
    EXPECT_EQ(button->getAttachedActions()[0]->getFullId(), "T1:previous Page");
}

// Actions belong to their provider while the button only points at them. Deleting the provider
// must therefore take its actions off each button, or the next press would call into freed memory.
TEST(ButtonAction, DeletedProviderLeavesNoDanglingAction) {
    Quiet quiet;
    ActionBench b;
    auto* table = b.add<Pager>(OX_Rect{50, 10, 40, 40}, "ModTable");
    auto* keep = b.add<Pager>(OX_Rect{100, 10, 40, 40}, "Other");
    auto* button = b.button("B");
    button->setProperty("buttonAction", 0, "ModTable->next Page");
    button->setProperty("buttonAction", 0, "Other->next Page");
    table->destroyControl();
    // Only the action of the deleted table goes; the one from "Other" must survive. The press
    // below then proves that the remaining pointer still works.
    ASSERT_EQ(button->getAttachedActions().size(), 1u);
    b.press(20, 15);
    b.release(20, 15);
    EXPECT_EQ(keep->page, 1);
    const std::string text = b.writePanel();
    EXPECT_EQ(text.find("ModTable"), std::string::npos);
    EXPECT_NE(text.find("value='Other->next Page'"), std::string::npos);
}

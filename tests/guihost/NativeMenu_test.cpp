// The native popup menu layer: the flat table as a tree, the Option-key
// alternates, and what a presenter may answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guihost/NativeMenu.h"

using namespace platform::x11;

namespace {

// Keeps the expected warnings out of the test output. Google Test allows one stderr capture at a
// time, so two of these must not live at once. take ends the running capture and starts another,
// because the destructor needs one to end; it may be called only while a Quiet lives.
struct Quiet {
    Quiet() { ::testing::internal::CaptureStderr(); }
    ~Quiet() { ::testing::internal::GetCapturedStderr(); }
    static std::string take() {
        std::string s = ::testing::internal::GetCapturedStderr();
        ::testing::internal::CaptureStderr();
        return s;
    }
};

// The flags carry the number of the submenu the row belongs to beside the MenuFlag bits: 1 |
// Checked is a checked row in submenu 1. The id is the number a SubMenu row gives to the menu it
// opens. An item's tag is not set here, as it is the row's index in the table.
MenuRow row(const char* title, uint32_t flags, int32_t id = 0) { return MenuRow{title, flags, id, false}; }
// Row 0 opens the root menu under number 0, which is why rows without a submenu number land there.
const MenuRow kRoot = row("MainMenu", MenuFlag::SubMenu, 0);

// Answers a fixed tag, whatever the menu holds.
struct FixedPresenter : MenuPresenter {
    int32_t tag = 0;
    int32_t positioningTag = -1;  // the tag of the item put under the pointer
    int32_t present(NativeMenu&, MenuDelegate&, NativeMenuItem* item, float, float) override {
        // 0 records that no item was given, while the initial -1 would show that present was never
        // called. The tag goes back unchecked, which leaves the judging of it to runNativeMenu.
        positioningTag = item ? item->tag : 0;
        return tag;
    }
};

}  // namespace

TEST(NativeMenu, TheTableBecomesATreeInTableOrder) {
    Quiet quiet;
    // Submenu 1 and 2 rows interleaved, items of submenu 1 after submenu 2 opened.
    const std::vector<MenuRow> rows = {
        kRoot,
        row("Sub", MenuFlag::SubMenu, 1),                 // 1
        row("first", 1),                                  // 2: in Sub
        row("Other", MenuFlag::SubMenu, 2),               // 3
        row("deep", 2),                                   // 4: in Other
        row("second", 1 | MenuFlag::Checked),             // 5: in Sub again
        row(nullptr, 0),                                  // 6: no title
        row("-", MenuFlag::Separator),                    // 7
        row("off", MenuFlag::Disabled | MenuFlag::Checkable),  // 8
        row("stray", 300),                                // 9: above 255
        row("lost", 7),                                   // 10: submenu 7 never made
    };
    FixedPresenter presenter;
    NativeMenuItem* positioning = nullptr;
    // 5 is the tag of the item to put under the pointer, the row "second" inside the first
    // submenu.
    auto root = buildNativeMenus(rows.data(), static_cast<int32_t>(rows.size()), 5, &positioning);
    // Taken after the build, which writes the warnings, and before the checks, so that the log can
    // be shown when one fails.
    const std::string log = Quiet::take();
    EXPECT_NE(log.find("missing submenu 300"), std::string::npos) << log;
    EXPECT_NE(log.find("missing submenu 7"), std::string::npos) << log;
    // Rows whose submenu is missing are reported but not lost: "stray" and "lost" end up in the
    // root, in table order. "second" joins "first" although another submenu was opened between
    // them.
    EXPECT_EQ(menuAsText(*root),
              "Sub\n  first\n  second [x]\nOther\n  deep\n<nullptr>\n-\noff\nstray\nlost\n");
    EXPECT_EQ(root->title, "z-ka Menu");
    EXPECT_FALSE(root->autoenablesItems);
    ASSERT_NE(positioning, nullptr);
    EXPECT_EQ(positioning->title, "second");
    const NativeMenuItem* off = root->findItemWithTag(8);
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->enabled);
    EXPECT_FALSE(off->checked);  // Checkable alone shows no mark
    // Depth first: tag 4 sits in the second submenu.
    ASSERT_NE(root->findItemWithTag(4), nullptr);
    EXPECT_EQ(root->findItemWithTag(4)->title, "deep");
    EXPECT_EQ(root->findItemWithTag(42), nullptr);

    // An empty table is still shown, and nothing is chosen.
    presenter.tag = 0;
    // A count of 1 leaves just the root row. The presenter is still called, as its positioningTag
    // moves from -1 to 0.
    EXPECT_EQ(runNativeMenu(&kRoot, 1, 0, 0, 0, &presenter), 0);
    EXPECT_EQ(presenter.positioningTag, 0);
    // Without a presenter nothing can be chosen, and the result is 0 as well.
    EXPECT_EQ(runNativeMenu(rows.data(), 1, 0, 0, 0, nullptr), 0);
}

TEST(NativeMenu, OnlyAnEnabledVisibleItemCanBeTheAnswer) {
    Quiet quiet;
    const std::vector<MenuRow> rows = {
        kRoot,
        row("Main", MenuFlag::HasAlternate),  // 1
        row("Alt", MenuFlag::IsAlternate),    // 2
        row("Off", MenuFlag::Disabled),       // 3
        row("-", MenuFlag::Separator),        // 4
        row("Sub", MenuFlag::SubMenu, 1),     // 5
        row("Inner", 1),                      // 6
    };
    const int32_t n = static_cast<int32_t>(rows.size());
    struct Case {
        int32_t answer;
        int32_t expected;
    };
    // Tag 2 is refused because the alternate is hidden without Option, and 5 because a submenu's
    // own row is no choice. 7 and -3 lie outside the table, whose last index is 6.
    const Case cases[] = {{1, 1}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 6}, {7, 0}, {-3, 0}};
    for (const Case& c : cases) {
        FixedPresenter presenter;
        presenter.tag = c.answer;
        EXPECT_EQ(runNativeMenu(rows.data(), n, 6, 0, 0, &presenter), c.expected) << c.answer;
        // The item to position is found inside the submenu and passed on, whatever the answer
        // turns out to be.
        EXPECT_EQ(presenter.positioningTag, 6);
    }

    // The scripted presenter: paths, indexes, Option and dismissal.
    ScriptedMenuPresenter scripted;
    struct Scripted {
        const char* choice;
        bool option;
        int32_t expected;
    };
    // Option swaps which of the pair can be chosen: "Alt" gives 2 with it and 0 without, and
    // "Main" the reverse. A slash leads into a submenu, and # picks by tag, yet "#3" still gives 0
    // as that row is disabled.
    const Scripted script[] = {
        {"Main", false, 1}, {"Alt", false, 0},  {"Alt", true, 2}, {"Main", true, 0},  {"Off", false, 0},
        {"Sub/Inner", false, 6}, {"Sub", false, 0}, {"#6", false, 6}, {"#3", false, 0}, {"", false, 0},
        {"Nope", false, 0},
    };
    for (const Scripted& s : script) {
        if (s.option)
            scripted.chooseWithOption(s.choice);
        else
            scripted.choose(s.choice);
        EXPECT_EQ(runNativeMenu(rows.data(), n, 0, 0, 0, &scripted), s.expected) << s.choice << " " << s.option;
    }
    // Without a scripted answer the menu is dismissed.
    EXPECT_FALSE(scripted.hasPendingAnswers());
    EXPECT_EQ(runNativeMenu(rows.data(), n, 0, 0, 0, &scripted), 0);
    // The eleven scripted rounds and the unanswered one: a refused choice or a dismissal counts as
    // shown too.
    EXPECT_EQ(scripted.shownCount(), 12);
    // The text lists both Main and Alt, though only one of the two is visible at a time.
    EXPECT_EQ(scripted.lastMenuText(), "Main\nAlt\nOff\n-\nSub\n  Inner\n");
}

TEST(NativeMenu, OptionSwapsAlternatesWhileOpenAndBack) {
    const std::vector<MenuRow> rows = {
        kRoot,
        row("Sub", MenuFlag::SubMenu, 1),
        row("Main", 1 | MenuFlag::HasAlternate),
        row("Alt", 1 | MenuFlag::IsAlternate),
        row("Plain", 0),
    };
    const int32_t n = static_cast<int32_t>(rows.size());
    auto root = buildNativeMenus(rows.data(), n, 0, nullptr);
    // The result is used without a null check, so the tag has to exist in the tree.
    auto hidden = [&root](int32_t tag) { return root->findItemWithTag(tag)->hidden; };
    // The build itself hides the alternates, before a delegate opens the menu.
    EXPECT_FALSE(hidden(2));
    EXPECT_TRUE(hidden(3));
    MenuDelegate delegate(*root, rows.data(), n);
    delegate.menuWillOpen(false);
    EXPECT_TRUE(delegate.isOpen());
    EXPECT_FALSE(hidden(2));
    EXPECT_TRUE(hidden(3));
    // The pair sits in a submenu, so the swap has to reach below the root. "Plain" has no
    // alternate and stays visible.
    delegate.updateMenu(true);
    EXPECT_TRUE(hidden(2));
    EXPECT_FALSE(hidden(3));
    EXPECT_FALSE(hidden(4));
    delegate.updateMenu(false);
    EXPECT_FALSE(hidden(2));
    EXPECT_TRUE(hidden(3));
    delegate.menuDidClose();
    EXPECT_FALSE(delegate.isOpen());

    // Opened with Option already down, the alternates show at once.
    auto second = buildNativeMenus(rows.data(), n, 0, nullptr);
    // Opened on a tree of its own, so the hidden marks set above cannot affect the result.
    MenuDelegate held(*second, rows.data(), n);
    held.menuWillOpen(true);
    EXPECT_TRUE(second->findItemWithTag(2)->hidden);
    EXPECT_FALSE(second->findItemWithTag(3)->hidden);
}

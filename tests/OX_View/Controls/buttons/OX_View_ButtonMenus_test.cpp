// The on/off button's menus: the help menu of a '_web' button (plain and
// with Shift, build information on the clipboard, the user-guide rule and
// what is opened), and both forms of the edit menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>

#include <boost/filesystem.hpp>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/buttons/OX_View_Button.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "guihost/OX_Menu.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "clipboard/OX_ClipboardTypes.h"
#include "clipboard/OX_CopyPaste.h"
#include "platform/os/Workspace.h"
#include "TestEnv.h"

using namespace controltest;
namespace bfs = boost::filesystem;

namespace {

constexpr uint32_t kWeb = 0x5F776562u;  // '_web'

// A '_web' button at (10, 10) of an editor of the product "Velorin" by
// "z-ka", version 1.1.3; opened addresses and files are recorded.
struct HelpBench : Bench {
    HelpBench() {
        // The braces set the whole description to zero. As each copy stops one byte short of its
        // field, the last byte stays zero and the text is ended even if the name were too long.
        OX_ProcessDescription d{};
        std::strncpy(d.productName, "Velorin", sizeof d.productName - 1);
        std::strncpy(d.productTitle, "Velorin", sizeof d.productTitle - 1);
        std::strncpy(d.makerName, "z-ka", sizeof d.makerName - 1);
        // Each part of the version takes one byte: 01, 01, 03 is shown as 1.1.3, the form that the
        // build information test expects.
        d.versionNumber = 0x010103;
        vm.setProcessDescription(&d);
        button = add<OX_View_Button>(OX_Rect{10, 10, 26, 12}, "Help");
        button->setAction(kWeb, "", false);
        // The environment belongs to the whole process, so the destructor has to take this
        // variable out again for the tests that follow.
        setenv("DISPLAY", ":99", 1);
        // The launcher keeps a pointer to this bench. It must be reset before the bench is gone,
        // which the destructor does first; otherwise a later launch would write into a dead
        // object.
        platform::os::setLauncherForTesting([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        });
    }
    ~HelpBench() {
        platform::os::setLauncherForTesting(nullptr);
        unsetenv("DISPLAY");
        boost::system::error_code error;
        // The overload with an error code does not throw, which matters in a destructor. Most
        // tests that never create the folder pass through here too, and its absence is no failure.
        bfs::remove_all(docs(), error);
    }
    // The variable is used whole as one path, so it must be set and must name a single folder, not
    // a list separated by colons.
    static bfs::path docs() {
        return bfs::path(std::getenv("XDG_DATA_DIRS")) / "doc" / "z-ka" / "Velorin";
    }
    std::string clipboardText() {
        OX::Paste paste = vm.beginPaste();
        // The substitute text keeps a clipboard without text apart from one that holds an empty
        // string.
        return paste.clipboard().getText(OX_Clipboard::Text).value_or("<none>");
    }
    // The modifiers go with the press only, and 1 stands for Shift. The menu has opened and closed
    // by the time this returns, so a choice must be set beforehand.
    void click(uint32_t modifiers = 0) {
        press(20, 15, modifiers);
        release(20, 15);
    }
    OX_View_Button* button = nullptr;
    std::vector<std::vector<std::string>> launched;
};

// Missing parent folders are made as well, so touching a guide also brings its documentation
// folder into being. The same four bytes go into every file, since the tests tell guides apart by
// name.
void touch(const bfs::path& file) {
    bfs::create_directories(file.parent_path());
    std::ofstream(file.string()) << "%PDF";
}

}  // namespace

// The menu offers only what leads somewhere: no documentation folder, no
// entry for it; the product has no web pages, so no links. The button is
// not left lit when its menu closes without a choice.
TEST(ButtonMenus, HelpMenuPlainAndWithShift) {
    Quiet quiet;
    HelpBench b;
    b.click();
    EXPECT_EQ(b.menus.lastMenuText(), "Install Soundset...\n");
    EXPECT_FALSE(b.button->isOn()) << "the button stays lit after its menu";
    // The folder is made but left empty: that is enough for "Docs Folder", while "User Guide"
    // stays away until there is a file to open.
    bfs::create_directories(HelpBench::docs());
    b.click();
    EXPECT_EQ(b.menus.lastMenuText(), "Docs Folder\n-\nInstall Soundset...\n");
    // Shift puts the two copy entries and a separator above the plain menu and changes nothing
    // below them.
    b.click(1);
    EXPECT_EQ(b.menus.lastMenuText(),
              "Copy Build Information\nCopy Commit Full SHA1\n-\nDocs Folder\n-\nInstall Soundset...\n");
    EXPECT_FALSE(b.button->isOn());
    EXPECT_TRUE(OX_View_Button::helpLinks().empty()) << "a link without a real address";
}

TEST(ButtonMenus, CopyBuildInformation) {
    Quiet quiet;
    HelpBench b;
    b.menus.choose("Copy Build Information");
    b.click(1);
    const std::string text = b.clipboardText();
    std::smatch m;
    // The whole text has to match, not just a part, so an added field or a trailing line break
    // fails the test. The two groups catch the short and the full hash.
    ASSERT_TRUE(std::regex_match(text, m,
                                 std::regex("product: Velorin plugin: Velorin version: 1\\.1\\.3 branch: HEAD "
                                            "hash: (\\w+) \\((\\w+)\\)")))
        << text;
    // From a checkout: 10 and 40 hexadecimal digits, the one a prefix of the
    // other; outside one, "unknown" for both.
    const std::string shortHash = m[1], fullHash = m[2];
    if (fullHash != "unknown") {
        EXPECT_TRUE(std::regex_match(fullHash, std::regex("[0-9a-f]{40}"))) << fullHash;
        EXPECT_EQ(shortHash, fullHash.substr(0, 10));
    } else {
        EXPECT_EQ(shortHash, "unknown");
    }
    b.menus.choose("Copy Commit Full SHA1");
    b.click(1);
    // This entry copies the bare hash without labels or brackets, so it must equal the second
    // group taken from the longer text.
    EXPECT_EQ(b.clipboardText(), fullHash);
}

TEST(ButtonMenus, UserGuideRule) {
    // The cases go from certain to uncertain. A guide named after the plug-in wins even beside
    // another; failing that, a single "... user guide.pdf" is taken. With two such files there is
    // no telling which is right, so none is offered.
    const struct {
        const char* what;
        std::vector<std::string> files;
        const char* guide;  // file name, or "" for none
    } cases[] = {
        {"named after the plug-in", {"Velorin user guide.pdf", "Other user guide.pdf"}, "Velorin user guide.pdf"},
        {"the product's own text", {"Velorin user guide.md", "README.md"}, "Velorin user guide.md"},
        {"one candidate", {"Extras user guide.pdf", "notes.txt"}, "Extras user guide.pdf"},
        {"two candidates", {"A user guide.pdf", "B user guide.pdf"}, ""},
        {"none", {"manual.pdf"}, ""},
    };
    for (const auto& c : cases) {
        // Each case works in its own folder, removed at the end of the loop, so that the files of
        // one case cannot count as candidates in the next.
        const bfs::path folder = bfs::path(velorin::test::makeTempDir("guide"));
        for (const std::string& f : c.files) touch(folder / f);
        const std::string found = OX_View_Button::findUserGuide(folder.string(), "Velorin");
        // An empty guide name has to be treated apart: joining it to the folder would give a path
        // instead of the empty string that stands for "none".
        EXPECT_EQ(found, *c.guide ? (folder / c.guide).string() : std::string()) << c.what;
        bfs::remove_all(folder);
    }
    // An empty path and a folder that does not exist both give an empty result rather than an
    // exception, so callers need not check first.
    EXPECT_EQ(OX_View_Button::findUserGuide("", "Velorin"), "");
    EXPECT_EQ(OX_View_Button::findUserGuide("/no/such/folder", "Velorin"), "");
}

// Sound sets install their documentation into the user's folder: the menu
// opens it as "Sound Set Docs" beside the machine's "Docs Folder", and the
// guide named after the plug-in is found in either before a guessed one.
TEST(ButtonMenus, SoundSetDocsBesideTheProductsAndTheGuideOfEither) {
    Quiet quiet;
    HelpBench b;
    const bfs::path user = bfs::path(std::getenv("XDG_DATA_HOME")) / "doc" / "z-ka" / "Velorin";
    // On its own this file would be accepted as the only candidate. It is there to lose against
    // the guide named after the plug-in in the other folder.
    touch(user / "Pads user guide.pdf");
    touch(HelpBench::docs() / "Velorin user guide.md");
    b.click();
    EXPECT_EQ(b.menus.lastMenuText(), "User Guide\nDocs Folder\nSound Set Docs\n-\nInstall Soundset...\n");
    b.menus.choose("User Guide");
    b.click();
    b.menus.choose("Sound Set Docs");
    b.click();
    // Without the machine's folder its entry disappears, but "User Guide" stays, because the guess
    // in the user's folder now takes over.
    bfs::remove_all(HelpBench::docs());
    b.click();
    EXPECT_EQ(b.menus.lastMenuText(), "User Guide\nSound Set Docs\n-\nInstall Soundset...\n");
    b.menus.choose("User Guide");
    b.click();
    // Five clicks give three launches: the first and fourth only read the menu. The entries are
    // the named guide, the user's folder and the guessed guide, in that order.
    ASSERT_EQ(b.launched.size(), 3u);
    EXPECT_EQ(b.launched[0].back(), (HelpBench::docs() / "Velorin user guide.md").string()) << "named beats guessed";
    EXPECT_NE(b.launched[1].back().find(user.string()), std::string::npos) << b.launched[1].back();
    EXPECT_EQ(b.launched[2].back(), (user / "Pads user guide.pdf").string());
    EXPECT_EQ(OX_View_Button::findUserGuide(std::vector<std::string>{"", "/no/such/folder"}, "Velorin"), "");
    boost::system::error_code error;
    // The bench's destructor clears only the machine's folder, so the user's has to go here, or
    // later tests would find "Sound Set Docs" in their menus.
    bfs::remove_all(user, error);
}

TEST(ButtonMenus, HelpEntriesOpenThroughTheLauncher) {
    Quiet quiet;
    HelpBench b;
    touch(HelpBench::docs() / "Velorin user guide.pdf");
    b.click();
    EXPECT_EQ(b.menus.lastMenuText(), "User Guide\nDocs Folder\n-\nInstall Soundset...\n");
    b.menus.choose("User Guide");
    b.click();
    b.menus.choose("Docs Folder");
    b.click();
    ASSERT_EQ(b.launched.size(), 2u);
    // The path is one argument of its own, so the spaces in the file name need no quoting.
    EXPECT_EQ(b.launched[0], (std::vector<std::string>{"xdg-open", (HelpBench::docs() / "Velorin user guide.pdf").string()}));
    EXPECT_EQ(b.launched[1][0], "xdg-open");
    // A button named by an address offers it as the web site.
    b.button->setName("https://example.invalid/help");
    b.menus.choose("Website");
    b.click();
    ASSERT_EQ(b.launched.size(), 3u);
    EXPECT_EQ(b.launched[2][1], "https://example.invalid/help");
}

TEST(ButtonMenus, NativeEditMenu) {
    Quiet quiet;
    HelpBench b;
    auto* pane = b.add<OX_View_Pane>(OX_Rect{10, 40, 80, 60}, "Panel");
    (void)pane;
    // The button starts with no command, so the id checked below can only come from the menu
    // choice.
    b.button->setAction(0, "", false);
    const vec2 at{20, 15};
    b.menus.choose("next preset");
    b.button->performEditMenu(&at, true);
    EXPECT_EQ(b.button->getActionId(), 0x6E657072u);
    // The id is written as hexadecimal digits without a prefix, the same form in which the script
    // property is read.
    EXPECT_NE(b.writePanel().find("name='ActionID' id='1' value='6E657072'"), std::string::npos);
    const std::string text = b.menus.lastMenuText();
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // "Help" is the first entry.
    EXPECT_EQ(text.rfind("Help\n", 0), 0u) << text;
    for (const char* entry : {"Push Only\n", "Attach Pane\n", "  Panel\n", "Button Actions\n", "Value To String\n"})
        EXPECT_NE(text.find(entry), std::string::npos) << entry << "\n" << text;

    b.menus.choose("Push Only");
    b.button->performEditMenu(&at, true);
    EXPECT_TRUE(b.button->isPushOnly());
    b.menus.choose("Attach Pane/Panel");
    b.button->performEditMenu(&at, true);
    // This text belongs to the menu just opened for the pane, so it shows the push-only state left
    // by the choice before.
    EXPECT_NE(b.menus.lastMenuText().find("Push Only [x]"), std::string::npos);
    EXPECT_EQ(b.button->getClientPane(), pane);
    b.menus.choose("Push Only");
    b.button->performEditMenu(&at, true);
    EXPECT_FALSE(b.button->isPushOnly());
    EXPECT_NE(b.menus.lastMenuText().find("  Panel [x]"), std::string::npos) << b.menus.lastMenuText();
}

TEST(ButtonMenus, TreeEditMenu) {
    Quiet quiet;
    HelpBench b;
    b.button->setAction(0, "", false);
    // Here the caller owns the menu and the button only adds its entries; popupMenu then carries
    // out the choice. The menu dies when the helper returns, so the callback must have run by
    // then.
    auto popup = [&b](const char* choice) {
        OX_Menu::Menu menu(&b.vm, 0);
        const vec2 at{20, 15};
        b.button->addEditMenuItems(&menu, &at, 0);
        b.menus.choose(choice);
        b.vm.popupMenu(at, 0, &menu);
    };
    popup("array");
    EXPECT_EQ(b.button->getActionId(), 0x78617272u);  // 'xarr'
    popup("Push Only");
    EXPECT_TRUE(b.button->isPushOnly());
    EXPECT_NE(b.menus.lastMenuText().find("Button Actions"), std::string::npos);
}

// An editor initialising in full: paths, scale, themes, the main pane and
// root view, the fitted editor size, the message pane for a missing GUI; the
// view services (scale, paths, MIDI learn, panes); engine messages and view
// preferences.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>

#include "GoldenImage.h"
#include "InitTestKit.h"
#include "OX_View/OX_RootView.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "ObjectLibrary/OX_Preferences.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/files/OX_AtomicFile.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_man_init_test {

using namespace viewtest;
using viewtest::Quiet;
namespace fs = boost::filesystem;

namespace {

// The search starts at the root control and gives null when nothing bears the name, so a result
// has to be checked before use. The cast is unchecked: a test that needs a certain class, such as
// a label, casts again with dynamic_cast.
OX_ViewControl* named(OX_ViewMan& vm, const char* name) {
    OX_GuiObject* hit = OX_GuiObject::findSiblingByName(vm.getRootControl(), name);
    return hit ? static_cast<OX_ViewControl*>(hit) : nullptr;
}

// Points the editor at the fixture GUI (or a copy of its scripts folder).
void useFixtureGui(OX_ViewMan& vm, const std::string& scripts = guiFixture("Scripts")) {
    // Slot 3 holds the scripts folder and slot 4 the images. Both have to be set before
    // initialize, which builds the script paths in slots 6 and 8 from the folder in slot 3.
    vm.setPath(3, scripts);
    vm.setPath(4, guiFixture("Images"));
}

}  // namespace

// No path is set here, so initialize finds no scripts folder. It still returns true: a missing GUI
// is reported through the message pane and the log, not through the return value.
TEST(ViewManInit, WithoutScriptsFolderShowsTheMessagePane) {
    Quiet quiet;
    RecordingInterface vi;
    InitViewMan vm(&vi, "init-none");
    // The rectangle goes in as the size offered and comes back as the size the editor took, here
    // from 1220 x 720 down to 600 x 400.
    OX_Rect rect{0, 0, 1220, 720};
    EXPECT_TRUE(vm.initialize(&rect));
    for (int32_t i = 6; i <= 9; ++i) EXPECT_TRUE(vm.getPath(i).empty()) << i;
    const std::string log = Quiet::take();
    EXPECT_NE(log.find("image path not set"), std::string::npos);
    EXPECT_EQ(log.find("LOADING"), std::string::npos);

    auto* message = dynamic_cast<OX_View_Label*>(named(vm, "Message"));
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message->getText(), "Installation Issue: No GUI resources");
    EXPECT_STREQ(static_cast<OX_View_Label*>(named(vm, "Message3"))->getText(), "Velorin");
    EXPECT_EQ(static_cast<OX_View_Label*>(named(vm, "Message4"))->getFontSize(), 12.0f);
    EXPECT_EQ(vm.getMessagePane(), named(vm, "Message3"));
    // The answer to this message is written through the data pointer. Starting from 0 shows that
    // the 1 comes from the handler; the key text test starts from 5 to show that a 0 is written
    // too.
    int32_t shown = 0;
    vm.receive(nullptr, OX_ViewMan::kMsgQueryMessagePane, 0, &shown);
    EXPECT_EQ(shown, 1);
    // The editor takes the pane's size.
    EXPECT_EQ(rect.w, 600.0f);
    EXPECT_EQ(rect.h, 400.0f);
    EXPECT_TRUE(vi.hasMessage("AudioMan|COM_VIEW_INITIALIZED|"));

    // The surface holds nothing to compare until a full paint has run, so the paint comes before
    // the golden image check.
    vm.paintAll();
    EXPECT_TRUE(velorin::test::matchesGolden(vm.surface(), "view/message_pane.png"));

    // A null text reads "unspecified error".
    vm.showMessagePane(nullptr, true);
    EXPECT_STREQ(static_cast<OX_View_Label*>(named(vm, "Message"))->getText(), "unspecified error");
}

// A GUI script that gives no panel, or was cut short, opens the message
// pane with the reason instead of an empty (0 x 0) editor or half a panel
// without a word; a whole script, also one without a final line break,
// opens without it.
TEST(ViewManInit, ADamagedGuiScriptShowsTheMessagePane) {
    Quiet quiet;
    const std::string whole = velorin::test::readFile(guiFixture("Scripts/Velorin.txt"));
    const size_t fxPane = whole.find("CONTROL type='Pane' name='FxPane'");
    const size_t firstControl = whole.find("CONTROL");
    // Several cases cut the script at an offset from this position. With npos the sum fxPane + 50
    // would wrap round to 49 and cut somewhere quite different, so the test stops here if the pane
    // is missing.
    ASSERT_NE(fxPane, std::string::npos);
    std::string random(3000, '\0');
    uint32_t seed = 7;
    // A linear congruential generator with a fixed seed gives the same 3000 bytes on each run. The
    // product wraps at 32 bits and the top byte is taken: seed 7 becomes 1025555898, whose top
    // byte is 61, the character '='.
    for (char& c : random) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    std::string noLineBreak = whole;
    while (!noLineBreak.empty() && noLineBreak.back() == '\n') noLineBreak.pop_back();
    // The fixture signed as the product's script is: its count of lines
    // after its first line, its end line last.
    const size_t lineCount = static_cast<size_t>(std::count(whole.begin(), whole.end(), '\n'));
    // Offset of the first character after the first line, where the count line is put in.
    const size_t firstBreak = whole.find('\n') + 1;
    // The two lines added here, the count line and the end line, are part of the declared number:
    // a fixture with 40 line breaks declares 42. Any line added to or dropped from the signature
    // changes the 2.
    const std::string counted = whole.substr(0, firstBreak) + "//#lines " + std::to_string(lineCount + 2) + "\n" +
                                whole.substr(firstBreak) + "//#end\n";
    std::string countedGarbage = counted;
    countedGarbage.replace(counted.find("CONTROL", counted.find("FxPane")), 7, "\x01\xfe\x00\x00\x9c\x02\x03");

    // The message and the panel are judged apart. A cut behind the main panel both keeps that
    // panel and opens the message pane, while a cut inside the first control leaves the message
    // pane alone on the screen.
    struct Case {
        const char* what;
        std::string script;
        const char* message;  // null: no message pane
        bool panel;           // the script's own panel stays
    };
    // The first cut keeps six characters of "20.00 800.00", the "20.00 " of the y position, so
    // width and height are gone. A cut at a line end leaves only whole lines behind, and there the
    // declared count is what tells that lines are missing; hence the signed script for that case.
    const Case cases[] = {
        {"whole", whole, nullptr, true},
        {"whole, no final line break", noLineBreak, nullptr, true},
        // Its bounds stop after the position: a panel of no size.
        {"cut inside the first control's line", whole.substr(0, whole.find("20.00 800.00", firstControl) + 6),
         "Installation Issue: GUI Script cut short", false},
        {"cut after the colours", whole.substr(0, firstControl), "Installation Issue: GUI Script damaged", false},
        {"cut inside a later control's line", whole.substr(0, fxPane + 50), "Installation Issue: GUI Script cut short",
         true},
        {"cut after an attribute's name", whole.substr(0, fxPane) + "CONTROL type='Pane' name",
         "Installation Issue: GUI Script cut short", true},
        {"counted, whole", counted, nullptr, true},
        {"counted, cut at a line end after the panel",
         counted.substr(0, counted.find('\n', counted.find("CONTROL type='Pane' name='FxPane'")) + 1),
         "Installation Issue: GUI Script cut short", true},
        {"counted, garbage after the panel", countedGarbage, "Installation Issue: GUI Script damaged", true},
        {"random bytes", random, "Installation Issue: GUI Script damaged", false},
        {"text that is no script", "Dear user,\nthis file is not a skin.\n", "Installation Issue: GUI Script damaged",
         false},
        {"a panel of no size", "CONTROL type='Pane' name='Main' bounds='0 0 0 0' parent='root'\n",
         "Installation Issue: GUI Script damaged", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the main script, so it works on a folder copy of its own and the
        // shared fixture stays whole for the other tests.
        const std::string scripts = copyFixtureFolder("Scripts");
        velorin::test::writeFile(scripts + "/Velorin.txt", c.script);
        RecordingInterface vi;
        // A maker name per case keeps the preference files apart, since the maker's support folder
        // is where they are kept.
        const std::string maker = "init-damaged-" + std::to_string(n++);
        InitViewMan vm(&vi, maker.c_str());
        useFixtureGui(vm, scripts);
        OX_Rect rect{0, 0, 100, 100};
        // Even a script of random bytes counts as initialised: the caller learns of the damage
        // from the message pane, not from a false result.
        EXPECT_TRUE(vm.initialize(&rect));
        auto* message = dynamic_cast<OX_View_Label*>(named(vm, "Message"));
        if (!c.message) {
            EXPECT_EQ(message, nullptr);
            EXPECT_EQ(vm.getMessagePane(), nullptr);
        } else {
            ASSERT_NE(message, nullptr);
            EXPECT_STREQ(message->getText(), c.message);
            EXPECT_NE(vm.getMessagePane(), nullptr);
        }
        // The editor shows the script's panel, or only the message pane.
        OX_ViewControl* first = vm.getEditRoot()->getFirstChildControl();
        // The first child tells which pane was created first. When a damaged script still gave its
        // panel, "Main" stays in front of the message pane in the list and the search for
        // "Message" finds the label as well.
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->getName(), c.panel ? "Main" : "MsgPane");
        // Never an editor of nothing: the panel's size, or the pane's.
        EXPECT_GE(rect.w, c.panel ? 800.0f : 600.0f);
        EXPECT_GE(rect.h, c.panel ? 600.0f : 400.0f);
    }
}

TEST(ViewManInit, FitsTheEditorToTheGui) {
    Quiet quiet;
    RecordingInterface vi;
    // The last argument is the value, 5 in a range from -5 to 10. The lowest value means 50 % and
    // each step adds 10 %, so ten steps up give 50 + 10 * 10 = 150 %.
    const int32_t scale = vi.addParameter(0, "GScale", "GUI Scale", 0, -5, 10, 5);  // step 10: 150 %
    // With 1 here the scale stored in the instance counts; with 0 the preference "DefaultUISize"
    // would decide.
    vi.addParameter(0, "GScSet", "GUI Scale Set", 0, 0, 1, 1);
    (void)scale;
    InitViewMan vm(&vi, "init-fit");
    useFixtureGui(vm);
    OX_Rect rect{0, 0, 100, 100};
    vm.initialize(&rect);
    EXPECT_EQ(vm.getPath(6), (fs::path(guiFixture("Scripts")) / "Velorin.txt").string());
    EXPECT_EQ(vm.getPath(8), (fs::path(guiFixture("Scripts")) / "PreferencesMenu.txt").string());
    OX_ViewControl* main = named(vm, "Main");
    ASSERT_NE(main, nullptr);
    // The GUI reached from (10, 20) to (810, 620): it now starts at the origin.
    EXPECT_EQ(main->getRect()->x, 0.0f);
    EXPECT_EQ(main->getRect()->y, 0.0f);
    EXPECT_EQ(named(vm, "FxPane")->getRect()->x, 400.0f);
    EXPECT_FLOAT_EQ(vm.getScale(), 1.5f);
    // Only the rectangle for the host is scaled: 800 * 1.5 = 1200 and 600 * 1.5 = 900. The
    // controls keep unscaled coordinates, which is why the main pane below still measures 800.
    EXPECT_FLOAT_EQ(rect.w, 1200.0f);
    EXPECT_FLOAT_EQ(rect.h, 900.0f);
    // The names are easy to mix up: the main pane, which is also the root control, is called
    // "editRootControl", while the control that getEditRoot returns is called "root".
    EXPECT_EQ(vm.getRootControl(), vm.getMainPane());
    EXPECT_STREQ(vm.getMainPane()->getName(), "editRootControl");
    EXPECT_EQ(vm.getMainPane()->getRect()->w, 800.0f);
    EXPECT_STREQ(vm.getEditRoot()->getName(), "root");
    EXPECT_EQ(vm.getEditRoot()->getRect()->h, 600.0f);
    // Nothing of the loaded GUI stays editable.
    EXPECT_FALSE(main->isInEditMode());
    EXPECT_FALSE(vm.getEditRoot()->isInEditMode());
    // The folder from slot 4 comes first with the number 0. Image folders of themes are added
    // behind it, as the theme test shows with the number 1.
    EXPECT_EQ(vm.getImageFolders().front(), std::make_pair(guiFixture("Images"), 0));
    // Initialising only asks for the images. The loader itself is started from a later timer tick.
    EXPECT_TRUE(vm.isImageLoadRequested());

    OX_Rect scaled;
    EXPECT_TRUE(vm.getScaledEditorBounds(&scaled));
    EXPECT_FLOAT_EQ(scaled.w, 1200.0f);
}

TEST(ViewManInit, ScaleComesFromTheInstanceOrTheDefaultSize) {
    Quiet quiet;
    // The expected scale is 1 + value / 10 when the instance's scale is set, held between 0.5 and
    // 2: 40 gives 2.0 and -9 gives 0.5. When it is not set the value is ignored, so 3 with an
    // unreadable preference gives 1.0 and not 1.3.
    struct Case {
        float scaleValue;
        float scaleSet;
        const char* defaultSize;  // null: no preference stored
        float expected;
    };
    const Case cases[] = {
        {0, 1, nullptr, 1.0f},  {0, 0, "150%", 1.5f}, {0, 0, nullptr, 1.0f},  {-5, 1, nullptr, 0.5f},
        {10, 1, nullptr, 2.0f}, {40, 1, nullptr, 2.0f}, {-9, 1, nullptr, 0.5f}, {3, 0, "bogus", 1.0f},
    };
    int n = 0;
    for (const Case& c : cases) {
        RecordingInterface vi;
        vi.addParameter(0, "GScale", "GUI Scale", 0, -5, 10, c.scaleValue);
        vi.addParameter(0, "GScSet", "GUI Scale Set", 0, 0, 1, c.scaleSet);
        const std::string maker = "init-scale-" + std::to_string(n++);
        InitViewMan vm(&vi, maker.c_str());
        // The preference has to be stored before initialize, which is where the scale is chosen.
        // No GUI path is set in this test, so the choice is made for the message pane too.
        if (c.defaultSize) vm.setPreference("AllViews", "DefaultUISize", c.defaultSize, 0, 1, false);
        OX_Rect rect{0, 0, 100, 100};
        vm.initialize(&rect);
        EXPECT_FLOAT_EQ(vm.getScale(), c.expected) << c.scaleValue << " " << c.scaleSet;
    }
}

TEST(ViewManServices, ScaleOriginAndEditorBounds) {
    Quiet quiet;
    RecordingInterface vi;
    InitViewMan vm(&vi, "services-scale");
    OX_Rect bounds;
    // Without a root control there is nothing to measure. The call returns false, yet still fills
    // in 1220 x 720 and writes a line to the log, so a caller that ignores the result gets a
    // usable size.
    EXPECT_FALSE(vm.getScaledEditorBounds(&bounds));
    EXPECT_EQ(bounds.w, 1220.0f);
    EXPECT_EQ(bounds.h, 720.0f);
    EXPECT_NE(Quiet::take().find("didn't get accurate window resolution"), std::string::npos);

    TestControl* root = makeRoot(vm, 1220, 720);
    // One call updates the drawing context, asks the host for the new size and tells the controls.
    // The sizes follow from the root: 1220 * 1.5 = 1830 and 720 * 1.5 = 1080.
    vm.setScale(1.5f);
    EXPECT_EQ(vm.context.getWidth(), 1830);
    EXPECT_EQ(vm.context.getHeight(), 1080);
    EXPECT_FLOAT_EQ(vm.context.getScale(), 1.5f);
    ASSERT_FALSE(vi.resizes.empty());
    EXPECT_EQ(vi.resizes.back(), std::make_pair(1830.0f, 1080.0f));
    EXPECT_FLOAT_EQ(vm.getInverseScale(), 2.0f / 3.0f);
    EXPECT_GE(root->boundsChanges, 1);  // message 76 reaches the controls

    root->getRect()->x = 5;
    // The root's own position is taken off the point given: 25 - 5 = 20 across, and 30 - 0 = 30
    // down.
    vm.setRootOrigin(25, 30);
    EXPECT_EQ(vm.getRootOrigin().x, 20.0f);
    EXPECT_EQ(vm.getRootOrigin().y, 30.0f);
}

TEST(ViewManServices, PathsFilesAndThemes) {
    Quiet quiet;
    InitViewMan vm(nullptr, "services-paths");
    // An empty slot gives null and a log line. Indices outside the table, 10 and -1 below, give
    // null as well, whichever way the file is to be opened.
    EXPECT_EQ(vm.openFile(5, false), nullptr);
    EXPECT_NE(Quiet::take().find("path(5) not defined"), std::string::npos);
    EXPECT_EQ(vm.openFile(10, false), nullptr);
    EXPECT_EQ(vm.openFile(-1, true), nullptr);
    const std::string dir = velorin::test::makeTempDir("paths");
    vm.setPath(7, dir + "/note.txt");
    // With true the file is opened for writing and created if need be. The caller owns the handle
    // and has to close it before the text can be read back.
    FILE* f = vm.openFile(7, true);
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    EXPECT_EQ(velorin::test::readFile(dir + "/note.txt"), "x");

    // The path, not the name, decides whether a theme is already listed. The third call repeats
    // the first path under a new name, so it adds nothing and the first entry keeps its name.
    vm.addTheme("/a/b.txt", "B", 1, 0);
    vm.addTheme("/a/./b.txt", "Again", 2, 0);
    vm.addTheme("/a/b.txt", "Twice", 3, 0);
    EXPECT_EQ(vm.findTheme("Twice"), nullptr);
    EXPECT_EQ(vm.getTheme(0)->name, "B");

    // Both kinds of slash separate folders and the last one of either kind counts. A path that
    // ends in a slash gives an empty text, not null.
    EXPECT_STREQ(OX_ViewMan::fileNameOfPath("a/b\\c/d.txt"), "d.txt");
    EXPECT_STREQ(OX_ViewMan::fileNameOfPath("plain"), "plain");
    EXPECT_STREQ(OX_ViewMan::fileNameOfPath("dir/"), "");
}

TEST(ViewManServices, MidiLearnCommands) {
    Quiet quiet;
    RecordingInterface vi;
    InitViewMan vm(&vi, "services-midi");
    // The list holds eight targets, but a command goes out for each call. Of the ids 10 to 18 the
    // last is therefore sent with command 3 and still not marked as selected.
    for (int32_t i = 0; i < 9; ++i) vm.addMidiLearnTarget(10 + i);
    EXPECT_EQ(vi.midiCommands.size(), 9u);
    EXPECT_EQ(vi.midiCommands.back(), std::make_pair(18, 3));
    EXPECT_EQ(vm.getMidiLearnCount(), 8);
    EXPECT_TRUE(vm.isMidiLearnSelected(17));
    EXPECT_FALSE(vm.isMidiLearnSelected(18));

    // Learning a single target replaces the whole selection, so the count drops from 8 to 1.
    // Cancelling below uses the same command 1 with the id -1.
    vm.learnMidiTarget(4);
    EXPECT_EQ(vi.midiCommands.back(), std::make_pair(4, 1));
    EXPECT_EQ(vm.getMidiLearnCount(), 1);
    vm.cancelMidiLearn();
    EXPECT_EQ(vi.midiCommands.back(), std::make_pair(-1, 1));
    EXPECT_FALSE(vm.isMidiLearnSelected(4));
    vm.sendMidiLearnValue(64);
    EXPECT_EQ(vi.midiCommands.back(), std::make_pair(64, 0));
    vm.clearMidiLearn();
    EXPECT_EQ(vi.midiCommands.back(), std::make_pair(0, 4));
    vm.selectMidiLearnTarget(3);
    // Nine additions, one learn, one cancel, one value and one clear make 13. Selecting a target
    // changes only the view's own list and sends nothing.
    EXPECT_EQ(vi.midiCommands.size(), 13u);
    EXPECT_TRUE(vm.isMidiLearnSelected(3));

    // Without "MidiC" nothing is sent and the selection stays.
    TestViewInterface plain;
    InitViewMan other(&plain, "services-midi2");
    other.selectMidiLearnTarget(7);
    other.cancelMidiLearn();
    EXPECT_TRUE(other.isMidiLearnSelected(7));
}

TEST(ViewManServices, ModalBlockerPreferencesPaneAndSnapping) {
    Quiet quiet;
    RecordingInterface vi;
    InitViewMan vm(&vi, "services-panes");
    vm.registerControls();
    EXPECT_EQ(vm.showModalBlocker(), nullptr);  // no root yet
    TestControl* root = makeRoot(vm, 300, 200);
    EXPECT_EQ(vm.showModalBlocker(), nullptr);  // the root has no child
    // The blocker needs a root that already has a child, which is why the two calls before this
    // line give null.
    addChildControl(root, OX_Rect{0, 0, 300, 200});
    OX_ViewControl* blocker = vm.showModalBlocker();
    ASSERT_NE(blocker, nullptr);
    // A second call hands back the pane that exists instead of stacking another one on top. It is
    // made hidden, as the check below shows.
    EXPECT_EQ(vm.showModalBlocker(), blocker);
    EXPECT_STREQ(blocker->getName(), "ModalMessageBlockerPane");
    EXPECT_EQ(blocker->getHitPriority(), 40);
    EXPECT_FALSE(blocker->isShown(false));
    EXPECT_STREQ(blocker->getColour(0)->getName(), "trans black");

    EXPECT_FALSE(vm.hasMidiLearnPane());
    addChildControl(root, OX_Rect{0, 0, 10, 10})->setName("MidiLearnPane");
    EXPECT_TRUE(vm.hasMidiLearnPane());
    // The pane is not in the GUI and slot 8 names no script to load it from, so the call fails
    // with a log line. Once the slot is filled the same call loads the script, and the placeholder
    // parent in it becomes the root.
    EXPECT_FALSE(vm.showPreferencesPane());
    EXPECT_NE(Quiet::take().find("preferencesPane still not loaded!!"), std::string::npos);
    const std::string dir = velorin::test::makeTempDir("prefs-pane");
    velorin::test::writeFile(dir + "/PreferencesMenu.txt",
                             "CONTROL type='TestControl' name='preferencesPane' bounds='0 0 10 10' "
                             "parent='*placeholder*'\n");
    vm.setPath(8, dir + "/PreferencesMenu.txt");
    EXPECT_TRUE(vm.showPreferencesPane());
    EXPECT_EQ(named(vm, "preferencesPane")->getParentControl(), root);

    // The snap grid of the root view.
    vm.setMainPane(root);
    // This builds the root view that carries the grid, with the main pane already in place.
    vm.resetRootView();
    auto* rootView = dynamic_cast<OX_RootView*>(vm.getEditRoot());
    ASSERT_NE(rootView, nullptr);
    vec2 offset{};
    EXPECT_FALSE(vm.getSnapOffset(vec2{43, 43}, offset));
    rootView->setGridShown(true);
    offset = vec2{9, 9};
    // The grid lines are 20 apart. 43 lies 3 past the line at 40, giving the offset -3; 60 lies on
    // a line, giving 0. The 9s put in beforehand show that both values are written.
    EXPECT_TRUE(vm.getSnapOffset(vec2{43, 60}, offset));
    EXPECT_EQ(offset.x, -3.0f);
    EXPECT_EQ(offset.y, 0.0f);  // on a line
    // 10 and 19 past their lines: neither snaps, the offsets stay.
    offset = vec2{5, 5};
    // 59 is only 1 short of the line at 60 and still does not snap: the distance is measured from
    // the line already passed, here 19. When neither axis snaps the caller's offset is left
    // untouched.
    EXPECT_FALSE(vm.getSnapOffset(vec2{50, 59}, offset));
    EXPECT_EQ(offset.x, 5.0f);
    EXPECT_EQ(offset.y, 5.0f);
}

TEST(ViewManThemes, ScanSwitchAndDefault) {
    Quiet quiet;
    // The themes are installed under the same maker name that the view manager gets below; with
    // another name the scan would look in a different folder and find none.
    installThemes("themes-switch");
    RecordingInterface vi;
    InitViewMan vm(&vi, "themes-switch");
    // Making a theme the default writes into the scripts folder, so the test uses a copy.
    const std::string scripts = copyFixtureFolder("Scripts");
    useFixtureGui(vm, scripts);
    OX_Rect rect{0, 0, 100, 100};
    vm.initialize(&rect);
    ASSERT_NE(vm.findTheme("Dark"), nullptr);
    EXPECT_EQ(vm.findTheme("Broken"), nullptr);
    const fs::path themes = fs::path(std::getenv("XDG_DATA_HOME")) / "themes-switch" / "Themes";
    EXPECT_FALSE(fs::exists(themes / "Broken" / "Scripts"));  // the scan creates nothing
    EXPECT_EQ(vm.findTheme("Dark")->kind, 1);
    EXPECT_EQ(vm.getImageFolders().back(), std::make_pair((themes / "Dark" / "Images").string(), 1));
    // One theme gives no skin choice.
    EXPECT_EQ(vm.getPreferenceValue("AllViews", "DefaultSkin", 0), nullptr);
    EXPECT_EQ(vm.findLoadedTheme(), nullptr);

    // Until now the loaded script had no entry in the list, so no loaded theme was found. The
    // entry is matched by its file name, without a folder.
    vm.addTheme("Velorin.txt", "Standard", 0, 0);
    EXPECT_EQ(vm.findLoadedTheme()->name, "Standard");

    const int32_t dark = 0;
    ASSERT_EQ(vm.getTheme(dark)->name, "Dark");
    vm.requestTheme(dark);
    EXPECT_NE(named(vm, "FxPane"), nullptr);  // nothing happens before the tick
    ::testing::internal::CaptureStdout();
    vm.timerTick();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("done loading '" + vm.getPath(6) + "'"), std::string::npos);
    EXPECT_EQ(named(vm, "FxPane"), nullptr);
    ASSERT_NE(named(vm, "Main"), nullptr);
    EXPECT_EQ(named(vm, "Main")->getRect()->w, 640.0f);
    // The theme was asked for by list position 0 and this reads 1, so the number should not be
    // taken for the position that requestTheme and getTheme expect.
    EXPECT_EQ(vm.getCurrentThemeIndex(), 1);
    EXPECT_EQ(vm.findLoadedTheme()->name, "Dark");
    EXPECT_EQ(vm.getRootControl()->getRect()->w, 640.0f);
    ASSERT_FALSE(vi.resizes.empty());
    EXPECT_EQ(vi.resizes.back(), std::make_pair(640.0f, 400.0f));

    const std::string defaultFile = scripts + "/Velorindefault.txt";
    velorin::test::writeFile(defaultFile, "INCLUDE filename='Velorin.txt'\n");
    EXPECT_TRUE(vm.makeDefaultTheme());
    // A theme from the themes folder is recorded by its name, replacing the INCLUDE line. A script
    // in the main scripts folder is recorded as an INCLUDE of its file, as the next test shows.
    EXPECT_EQ(velorin::test::readFile(defaultFile), "THEME name='Dark'\n");
    EXPECT_STREQ(vm.getPreferenceValue("AllViews", "DefaultSkin", 0), "Dark");
    std::string name;
    EXPECT_TRUE(vm.readDefaultThemeName(name));
    EXPECT_EQ(name, "Dark");

    // An unknown theme index leaves the GUI and drawing as they were.
    vm.requestTheme(7);
    vm.timerTick();
    EXPECT_NE(named(vm, "Main"), nullptr);
    EXPECT_EQ(vm.getRootControl()->getRect()->w, 640.0f);
}

TEST(ViewManThemes, DefaultOnTheMainScriptsFolder) {
    Quiet quiet;
    InitViewMan vm(nullptr, "themes-main");
    // No script is loaded yet, so there is nothing to make the default.
    EXPECT_FALSE(vm.makeDefaultTheme());
    const std::string scripts = copyFixtureFolder("Scripts");
    vm.setPath(3, scripts);
    // Slot 6 names the script that counts as loaded. Its file name has to match a listed theme for
    // the default to be written.
    vm.setPath(6, scripts + "/Alternative.txt");
    vm.addTheme("Alternative.txt", "Alt", 0, 0);
    EXPECT_TRUE(vm.makeDefaultTheme());
    EXPECT_EQ(velorin::test::readFile(scripts + "/Velorindefault.txt"), "INCLUDE filename='Alternative.txt'\n");
    EXPECT_STREQ(vm.getPreferenceValue("AllViews", "DefaultSkin", 0), "Alt");
    std::string name;
    EXPECT_TRUE(vm.readDefaultThemeName(name));
    // The INCLUDE line holds only a file name; the theme list turns it back into the theme's name.
    EXPECT_EQ(name, "Alt");
    // A failed write leaves the old default in place and stores nothing.
    vm.setPreference("AllViews", "DefaultSkin", "Before", 0, 1, false);
    // The hook runs after the temporary file is written and before it takes the place of the old
    // one. Removing it there makes the replacement fail, while the old default has not been
    // touched.
    OX_AtomicFile::setAfterTemporaryWriteHook([](const char* temporary) { std::remove(temporary); });
    EXPECT_FALSE(vm.makeDefaultTheme());
    // The hook is shared by the whole program, so it is taken out again at once; left in, it would
    // make later writes fail too.
    OX_AtomicFile::setAfterTemporaryWriteHook(nullptr);
    EXPECT_EQ(velorin::test::readFile(scripts + "/Velorindefault.txt"), "INCLUDE filename='Alternative.txt'\n");
    EXPECT_STREQ(vm.getPreferenceValue("AllViews", "DefaultSkin", 0), "Before");
    EXPECT_NE(Quiet::take().find("couldn't write: '" + scripts + "/Velorindefault.txt'"), std::string::npos);
    // A theme line with a name longer than any buffer reads safely and matches nothing.
    velorin::test::writeFile(scripts + "/Velorindefault.txt", "THEME name='" + std::string(4000, 'x') + "'\n");
    EXPECT_FALSE(vm.readDefaultThemeName(name));
}

TEST(ViewManMessages, KeyTextsRefreshAndMessagePaneQuery) {
    Quiet quiet;
    struct KeyViewMan : InitViewMan {
        using InitViewMan::InitViewMan;
        std::vector<std::pair<int32_t, uint32_t>> keys;
        bool handleKeyEvent(int32_t key, uint32_t modifiers) override {
            keys.emplace_back(key, modifiers);
            return true;
        }
    } vm(nullptr, "messages-keys");
    const char* texts[] = {"^@z", "@^z", "^^a", "x", ""};
    for (const char* t : texts) vm.receive(nullptr, OX_ViewMan::kMsgKeyText, 0, const_cast<char*>(t));
    vm.receive(nullptr, OX_ViewMan::kMsgKeyText, 0, nullptr);
    // '^' adds 1 and '@' adds 8, so both together give 9 in either order, and a repeated '^' still
    // gives 1. An empty text arrives as key 0, but the null text sent last produces no event: six
    // messages, five entries.
    const std::vector<std::pair<int32_t, uint32_t>> expected{{'z', 9}, {'z', 9}, {'a', 1}, {'x', 0}, {0, 0}};
    EXPECT_EQ(vm.keys, expected);
    EXPECT_FALSE(vm.isFullRefreshRequested());
    vm.receive(nullptr, OX_ViewMan::kMsgRefreshAll, 0, nullptr);
    EXPECT_TRUE(vm.isFullRefreshRequested());
    int32_t shown = 5;
    vm.receive(nullptr, OX_ViewMan::kMsgQueryMessagePane, 0, &shown);
    EXPECT_EQ(shown, 0);
}

TEST(ViewManMessages, HeldPreferenceSavesAreWrittenOnceAtTheTick) {
    // Opening the editor and the engine's first reports ask for dozens of
    // saves, each a synced file write on the main thread: held, they make one.
    Quiet quiet;
    RecordingInterface vi;
    InitViewMan vm(&vi, "prefs-held");
    // The product info has to carry the same maker name as the view manager, or the test would
    // watch a file that nobody writes.
    const OX_ProductInfo info = makeProductInfo("Velorin", "prefs-held", "Velorin", "Velorin");
    const OX_OptionalPath folder =
        SFindDirectoryForProduct(OX_FolderKind::MakerSupport, OX_FolderDomain::User, &info, OX_FolderCreate::CreateMissing);
    ASSERT_TRUE(folder);
    const fs::path file = *folder / OX_Preferences::fileNameFor(&info, false);
    // A file left from an earlier run would make the checks for a missing file fail.
    fs::remove(file);

    vm.holdPreferenceSaves();
    vm.setPreference("AllViews", "KeyControl", "YES", 0, 1, true);
    vm.setPreference("AllViews", "Graphics Gamma", "darker", 0, 1, true);
    vm.receiveCom("COM_AUDIO_PREF_STATE_REPORT", "SmoothMidiCtrls:OFF");
    EXPECT_FALSE(fs::exists(file)) << "held";
    // Letting go does not write by itself here: the three changes stay marked as unsaved until the
    // tick turns them into a single write.
    vm.releasePreferenceSaves(true);
    EXPECT_FALSE(fs::exists(file)) << "left for the tick";
    EXPECT_TRUE(vm.hasUnsavedPreferences());
    vm.timerTick();
    ASSERT_TRUE(fs::exists(file));
    EXPECT_FALSE(vm.hasUnsavedPreferences());
    const std::string text = velorin::test::readFile(file.string());
    EXPECT_NE(text.find("KeyControl"), std::string::npos);
    EXPECT_NE(text.find("darker"), std::string::npos);

    // Not held, a save is written at once as before.
    fs::remove(file);
    vm.setPreference("AllViews", "KeyControl", "NO", 0, 1, true);
    EXPECT_TRUE(fs::exists(file));
    // A save still held when the editor closes is written then.
    fs::remove(file);
    vm.holdPreferenceSaves();
    vm.setPreference("AllViews", "KeyControl", "YES", 0, 1, true);
    // No tick follows once the editor closes, so the closing step itself has to write what is
    // still held.
    vm.beforeDelete();
    EXPECT_TRUE(fs::exists(file));
}

TEST(ViewManMessages, EngineReportsAndTheClipboard) {
    Quiet quiet;
    RecordingInterface vi;
    InitViewMan vm(&vi, "messages-com");
    vm.receiveCom("COM_AUDIO_PREF_STATE_REPORT", "SmoothMidiCtrls:OFF");
    EXPECT_STREQ(vm.getPreferenceValue("AudioPrefs", "SmoothMidiCtrls", 0), "OFF");
    // Without a ':' the report cannot be split into name and value, so it is only logged.
    vm.receiveCom("COM_AUDIO_PREF_STATE_REPORT", "NoColonHere");
    const std::string log = Quiet::take();
    EXPECT_NE(log.find("no delimiter ':' found"), std::string::npos);
    EXPECT_NE(log.find("OX_ViewMan::receiveCom failed to parse COM_AUDIO_PREF_STATE_REPORT NoColonHere"),
              std::string::npos);

    // The emergency report does two things: it switches the larger latency buffer on in the
    // preferences and queues a box that tells the user.
    vm.receiveCom("COM_LATENCY_EMERGENCY", "reset");
    EXPECT_STREQ(vm.getPreferenceValue("AudioPrefs", "BaseLatencyBuffer16", 0), "YES");
    vm.receiveCom("COM_WARNING_DIALOG", "careful");
    vm.receiveCom("SOMETHING_ELSE", "x");
    // A file name that holds the placeholder itself is put in once.
    vm.receiveCom("COM_WAVETABLE_MISSING", "Saw{filename}.wav");
    EXPECT_TRUE(vm.boxes.empty());  // boxes open from the tick
    vm.runQueuedTasks();
    // Four messages went in, but the unknown one opens no box. The others keep the order in which
    // they arrived.
    ASSERT_EQ(vm.boxes.size(), 3u);
    EXPECT_EQ(vm.boxes[0].rfind("Base Latency Reset: ", 0), 0u);
    EXPECT_EQ(vm.boxes[1], "Warning: careful");
    EXPECT_EQ(vm.boxes[2],
              "File Missing: Wavetable file 'Saw{filename}.wav' could not be found in preset or wavetable directory. "
              "Maybe it was moved or renamed.\nPlease check wavetable settings.");

    vm.receiveCom("COPY_STRING_TO_CLIPBOARD", std::string(1000, 'q').c_str());
    vm.receiveCom("REQUEST_STRING_FROM_CLIPBOARD", "TextEdit1");
    ASSERT_FALSE(vi.messages.empty());
    // The answer goes to the control that was named in the request. Of the 1000 characters 959
    // arrive; the rest is cut and the cut is logged.
    EXPECT_EQ(vi.messages.back(), "TextEdit1|STRING_FROM_CLIPBOARD_PASTED|" + std::string(959, 'q'));
    EXPECT_NE(Quiet::take().find("(1000 chars). Will cut after 959 chars."), std::string::npos);
}

TEST(ViewManPreferences, DescriptorsListenersAndEngineMirror) {
    Quiet quiet;
    RecordingInterface vi;
    InitViewMan vm(&vi, "prefs-mirror");
    std::vector<OX_PreferenceDescriptor*> records;
    vm.collectPreferenceDescriptors(records);
    ASSERT_EQ(records.size(), 13u);  // one theme or none: no "DefaultSkin"
    EXPECT_STREQ(records[0]->name, "BaseLatencyBuffer16");
    EXPECT_STREQ(records[2]->defaultValue, "CC 2 Breath");
    EXPECT_STREQ(records[6]->name, "DefaultUISize");
    EXPECT_EQ(records[6]->valueNameCount, 16);
    EXPECT_STREQ(records[12]->name, "ShortModuleName");
    vm.addTheme("/t/a.txt", "First", 1, 0);
    vm.addTheme("/t/b.txt", "Second", 2, 0);
    records.clear();
    vm.collectPreferenceDescriptors(records);
    // With a second theme there is a choice to offer, so the skin record appears in front and
    // moves the others back by one. Its default is the theme added first.
    ASSERT_EQ(records.size(), 14u);
    EXPECT_STREQ(records[0]->name, "DefaultSkin");
    EXPECT_STREQ(records[0]->defaultValue, "First");
    EXPECT_EQ(records[0]->valueNameCount, 2);

    // The preset browser's preferences get their defaults in the same store.
    static OX_PreferenceDescriptor browser{};
    OX_STD::Strcpy32(browser.group, "PresetBrowser");
    OX_STD::Strcpy32(browser.name, "ShowJunk");
    OX_STD::Strcpy32(browser.defaultValue, "NO");
    browser.kind = 1;
    // The source is set for the class, not for one view manager, and so is removed after use. The
    // record is static because a lambda without captures can name it and its address stays valid
    // after the call.
    OX_ViewMan::setPresetBrowserPreferenceSource(
        [](std::vector<const OX_PreferenceDescriptor*>& keys) { keys.push_back(&browser); });
    vm.registerViewPreferences();
    OX_ViewMan::setPresetBrowserPreferenceSource(nullptr);
    EXPECT_STREQ(vm.getPreferenceValue("AllViews", "KeyControl", 0), "NO");
    EXPECT_STREQ(vm.getPreferenceValue("PresetBrowser", "ShowJunk", 0), "NO");
    EXPECT_STREQ(vm.getPreferenceValue("AudioPrefs", "ShortModuleName", 0), "NO");
    EXPECT_TRUE(vi.hasMessage("AudioMan|COM_REQUEST_AUDIO_PREF|SmoothMidiCtrls"));
    EXPECT_TRUE(vm.ownsPreference("Graphics Gamma"));
    EXPECT_TRUE(vm.ownsPreference("NKS Auto Map"));
    // Owning is narrower than having: this preference is stored and read by the view manager, yet
    // it is not reported as owned.
    EXPECT_FALSE(vm.ownsPreference("KeyControl"));

    vi.messages.clear();
    vm.setPreference("AllViews", "KeyControl", "YES", 0, 1, false);
    EXPECT_TRUE(vm.getKeyControlPreference());
    vm.setPreference("AudioPrefs", "ShortModuleName", "YES", 0, 3, false);
    // The comparison covers the whole list, so it also proves that the key control change before
    // it sent nothing: only the audio group is passed on to the engine, as name and value joined
    // by ':'.
    EXPECT_EQ(vi.messages, (std::vector<std::string>{"AudioMan|COM_SET_AUDIO_PREF|ShortModuleName:YES"}));
    vm.setKeyControlPreference(false);
    EXPECT_STREQ(vm.getPreferenceValue("AllViews", "KeyControl", 0), "NO");

    // The skin choice sets the engine's GUI file and asks for the theme at the next tick.
    vm.setPreference("AllViews", "DefaultSkin", "Second", 0, 1, false);
    EXPECT_EQ(vi.strings, (std::vector<std::string>{"PCore/GFile=Second"}));

    struct Unit {
        const char* value;
        int32_t mode;
    } const units[] = {{"display both", 1}, {"converted only", 2}, {"off", 0}};
    EXPECT_EQ(vm.getConvertUnitsMode(), 0);
    for (const Unit& u : units) {
        vm.setPreference("All", "Convert Units", u.value, 0, 1, false);
        EXPECT_EQ(vm.getConvertUnitsMode(), u.mode) << u.value;
    }

    vm.unregisterViewsPreferenceListeners();
    vi.messages.clear();
    vm.setPreference("AudioPrefs", "ShortModuleName", "NO", 0, 3, false);
    // With the listeners gone the value still changes in the store, but the engine is no longer
    // told.
    EXPECT_TRUE(vi.messages.empty());
}

TEST(ViewManPreferences, GraphicsGamma) {
    Quiet quiet;
    struct CountingGraphic : TestGraphic {
        using TestGraphic::TestGraphic;
        int32_t purges = 0;
        bool purgeCached(bool) override {
            ++purges;
            return true;
        }
    };
    InitViewMan vm(nullptr, "prefs-gamma");
    auto* graphic = new CountingGraphic(&vm, "Face");
    vm.addGraphic(graphic);
    EXPECT_EQ(vm.getGraphicsGamma(), 2);  // unset
    // 7 is no known level and falls back to 2, "neutral". The cached images are still dropped this
    // once; setting 2 afterwards counts as no change, so it is logged and the purge count stays at
    // 1.
    vm.setGraphicsGamma(7);
    EXPECT_STREQ(vm.getPreferenceValue("AllViews", "Graphics Gamma", 0), "neutral");
    EXPECT_EQ(graphic->purges, 1);
    vm.setGraphicsGamma(2);
    EXPECT_EQ(graphic->purges, 1);
    EXPECT_NE(Quiet::take().find("inGamma == graphicsGamma - 2"), std::string::npos);
    vm.setGraphicsGamma(4);
    EXPECT_EQ(vm.getGraphicsGamma(), 4);
    EXPECT_EQ(graphic->purges, 2);
    vm.setPreference("AllViews", "Graphics Gamma", "murky", 0, 1, false);
    // A stored word that names no level reads as the neutral 2, even though 4 was in force before.
    EXPECT_EQ(vm.getGraphicsGamma(), 2);
}

}  // namespace view_man_init_test

// The view manager's registry: graphics by theme, controls by type name,
// cursors, path kinds and folders, and the deletion message.
#include <gtest/gtest.h>

#include <filesystem>

#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "TestEnv.h"
#include "ViewTestKit.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_man_registry_test {

using namespace viewtest;

namespace {
// Holds a stderr capture for the length of a test and throws the text away at the end, so the log
// lines that tests provoke on purpose stay out of the output. Only one capture may be open at a
// time.
struct Quiet {
    Quiet() { ::testing::internal::CaptureStderr(); }
    ~Quiet() { ::testing::internal::GetCapturedStderr(); }
};
}  // namespace

TEST(OX_ViewManRegistry, CurrentThemeGraphicWinsOverThemeZero) {
    Quiet quiet;
    TestViewMan vm;
    // The last argument is the theme index: "knob" exists in themes 0 and 2, "only" in theme 0
    // alone.
    auto* base = new TestGraphic(&vm, "knob", 0);
    auto* dark = new TestGraphic(&vm, "knob", 2);
    auto* only = new TestGraphic(&vm, "only", 0);
    vm.addGraphic(base);
    vm.addGraphic(dark);
    vm.addGraphic(only);
    EXPECT_EQ(vm.getFirstGraphic(), base);
    EXPECT_EQ(vm.findGraphic("knob"), base);
    vm.setCurrentThemeIndex(2);
    EXPECT_EQ(vm.findGraphic("knob"), dark);
    EXPECT_EQ(vm.findGraphic("only"), only);  // theme 0 answers when the theme has none
    // Asking for a given theme skips the fall back to theme 0 that findGraphic makes.
    EXPECT_EQ(vm.findGraphicInTheme("only", 2), nullptr);
    EXPECT_EQ(vm.findGraphic("none"), nullptr);
}

TEST(OX_ViewManRegistry, ControlsByTypeNameRootSiblingsAndUnknownTypes) {
    Quiet quiet;
    TestViewMan vm;
    registerTestTypes();
    EXPECT_EQ(vm.createControl("knob", nullptr), nullptr);
    OX_ViewControl* made = vm.createControl(TestControl::kTypeName, nullptr);
    ASSERT_NE(made, nullptr);
    // No rectangle was passed, so the size is the default registered with the type, 20 by 10.
    EXPECT_EQ(made->getRect()->w, 20.0f);
    EXPECT_EQ(made->getRect()->h, 10.0f);
    vm.addControl(made, nullptr);
    EXPECT_EQ(vm.getRootControl(), made);
    const OX_Rect r{5, 6, 7, 8};
    OX_ViewControl* second = vm.createControl(TestControl::kTypeName, &r);
    // With no parent and a root already in place, the control is linked behind the root instead of
    // replacing it.
    vm.addControl(second, nullptr);
    EXPECT_EQ(made->getNextControl(), second);  // a sibling of the root, not a child
    EXPECT_EQ(made->getFirstChildControl(), nullptr);
    EXPECT_TRUE(vm.getObjectHost()->contains(second));
}

TEST(OX_ViewManRegistry, CursorsArrowIsNoneAndUnknownNamesLog) {
    Quiet quiet;
    TestViewMan vm;
    for (int32_t kind : {0, 4, 5}) vm.addCursor(OX_Cursor::initSystem(kind));
    vm.addCursor(OX_Cursor::initSystem(0));  // the first of a name stays
    // Four cursors were added but three names come back, because the second arrow did not make a
    // new entry.
    EXPECT_EQ(vm.getCursorNames(),
              (std::vector<std::string>{"System.Arrow", "System.NotAllowed", "System.ResizeLeftRight"}));
    OX_Cursor* arrow = vm.getDefaultCursor();
    ASSERT_NE(arrow, nullptr);
    OX_Cursor* resize = vm.getCursor("System.ResizeLeftRight");
    // setCursor returns the cursor that was set before, and null stands for the arrow, so the
    // first change returns null.
    EXPECT_EQ(vm.setCursor(resize), nullptr);
    EXPECT_EQ(vm.getCurrentCursor(), resize);
    EXPECT_EQ(vm.setCursor(arrow), resize);  // the arrow is stored as none
    EXPECT_EQ(vm.getCurrentCursor(), nullptr);
    EXPECT_EQ(vm.getCursor("System.Nope"), nullptr);
    EXPECT_EQ(OX_Cursor::initSystem(12), nullptr);
}

TEST(OX_ViewManRegistry, PathKindsAndFolders) {
    Quiet quiet;
    // Index 0 is also the answer for a name that is not known, so a caller cannot tell "Unknown"
    // from "no path" by the index.
    EXPECT_EQ(OX_ViewMan::findPathIndex("no path"), 0);
    EXPECT_EQ(OX_ViewMan::findPathIndex("Unknown"), 0);
    EXPECT_EQ(OX_ViewMan::findPathIndex("Cursors"), 9);
    // An index outside the table, above or below, gives the name of index 0.
    EXPECT_STREQ(OX_ViewMan::getPathName(10), "no path");
    EXPECT_STREQ(OX_ViewMan::getPathName(-1), "no path");
    EXPECT_STREQ(OX_ViewMan::getPathName(5), "Icons");

    TestViewMan vm;
    const std::string base = velorin::test::makeTempDir("folders");
    vm.createFolder(base, "Images", 4);
    EXPECT_TRUE(std::filesystem::is_directory(base + "/Images"));
    EXPECT_EQ(vm.getPath(4), base + "/Images");
    vm.createFolder(base, "Images", 4);  // exists: kept
    EXPECT_EQ(vm.getPath(4), base + "/Images");
    // The parent folders do not exist and are not made along the way, so the call fails and path
    // kind 3 stays empty.
    vm.createFolder(base + "/missing/deeper", "X", 3);  // cannot be made
    EXPECT_EQ(vm.getPath(3), "");
}

TEST(OX_ViewManRegistry, DeletedControlsLeaveEveryListOfTheViewManager) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm);
    TestControl* a = addChildControl(root, OX_Rect{0, 0, 10, 10});
    TestControl* b = addChildControl(root, OX_Rect{20, 0, 10, 10});
    // The control takes on each role first, so that its deletion has something to clear in all of
    // them.
    vm.setMouseControl(a, true);
    vm.setKeyFocusControlField(a);
    vm.setHoverControl(a);
    vm.setWheelEditControl(a);
    vm.setEditSelection(a);
    // With b linked behind a, the selection must move on to b when a goes, not become empty.
    a->setNextSelected(b);
    vm.addOverlay(a, true, false);
    // From here on a is only a value to search for and is no longer dereferenced.
    a->destroyControl();
    EXPECT_EQ(vm.getMouseControl(), nullptr);
    EXPECT_EQ(vm.getKeyFocusControl(), nullptr);
    EXPECT_EQ(vm.getHoverControl(), nullptr);
    EXPECT_EQ(vm.getWheelEditControl(), nullptr);
    EXPECT_EQ(vm.getEditSelection(), b);
    EXPECT_EQ(vm.findOverlay(a), -1);
    EXPECT_EQ(root->getFirstChildControl(), b);
}

namespace {
// Records status messages as slot times 100 plus state, so one number shows both: slot 1 with
// state 2 is 102. The mask is set in the constructor, before the control is added to the tree,
// where the view manager picks it up as its status display.
class StatusDisplay : public TestControl {
public:
    StatusDisplay(OX_ViewMan* vm, const OX_Rect& r) : TestControl(vm, r) { messageMask |= kStatusDisplay; }
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == 61) states.push_back(static_cast<OX_ViewStatusInfo*>(data)->state + argument * 100);
        return TestControl::receive(sender, message, argument, data);
    }
    std::vector<int> states;
};
}  // namespace

TEST(OX_ViewManRegistry, StatusDisplaysAndPages) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm);
    vm.setStatusInfoState(0, 3);  // no display: only stored
    EXPECT_EQ(vm.getStatusInfo(0)->state, 3);
    auto* display = new StatusDisplay(&vm, OX_Rect{0, 0, 10, 10});
    root->addSubControl(display, -1, false);
    EXPECT_EQ(vm.getStatusDisplay(), display);
    vm.setStatusInfoState(1, 1);
    // Slot 9 is brought down to 1, so the display receives 1 * 100 + 2 = 102 and slot 1 now holds
    // state 2.
    vm.setStatusInfoState(9, 2);  // clamped to slot 1
    EXPECT_EQ(display->states, (std::vector<int>{101, 102}));
    EXPECT_EQ(vm.getStatusInfo(1)->state, 2);

    // Listens for message 79, where a nonzero argument means show, zero means hide, and the data
    // is the page name.
    struct PageWatcher : OX_Object {
        std::vector<std::string> seen;
        intptr_t receive(OX_Object* s, int32_t m, int32_t a, void* d) override {
            if (m == 79) seen.push_back((a ? "show " : "hide ") + std::string(static_cast<const char*>(d)));
            return OX_Object::receive(s, m, a, d);
        }
    } watcher;
    watcher.messageMask = OX_ViewMan::kGuiMask;
    watcher.setHost(vm.getObjectHost());
    vm.showPage("One");
    vm.showPage("Two");
    // Showing the current page again sends a second show, but no hide before it.
    vm.showPage("Two");
    EXPECT_EQ(watcher.seen, (std::vector<std::string>{"show One", "hide One", "show Two", "show Two"}));
    // The watcher lives on the stack, so it leaves the host before it goes out of scope.
    watcher.setHost(nullptr);
}

}  // namespace view_man_registry_test

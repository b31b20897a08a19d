// The view manager's small accessors: the recent-parameter ring, the
// press and menu flags, the deferred action of the tick and the plain fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InitTestKit.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Graphic.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_man_accessors_test {

using namespace viewtest;
using viewtest::Quiet;

namespace {

class DeferringViewMan : public TestViewMan {
public:
    using TestViewMan::TestViewMan;
    void deferred() override { ++deferredRuns; }
    int32_t deferredRuns = 0;
};

// A graphic that keeps the last level it was handed.
class LevelGraphic : public OX_Graphic {
public:
    explicit LevelGraphic(OX_ViewMan* vm) : OX_Graphic(vm, 0) {}
    void setLevel(float value) override {
        level = value;
        OX_Graphic::setLevel(value);
    }
    void draw(OX_Context*, OX_Rect, int32_t, int32_t, float, float, float) override {}
    float level = -1.0f;
};

}  // namespace

TEST(OX_ViewManAccessors, RecentEntriesCountBackFromTheNewest) {
    TestViewInterface vi;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < 12; ++i) ids.push_back(vi.addParameter(1, "P", "P", 1, 0, 1, 0));
    TestViewMan vm(&vi);
    EXPECT_EQ(vm.getRecentEntry(0), nullptr);  // nothing noted yet
    for (int32_t id : ids) vm.noteRecentParameter(vi.getParamInfo(id, false));
    struct Case {
        int32_t back;
        int32_t expected;  // index into ids, -1 for none
    };
    for (const Case& c : {Case{0, 11}, Case{1, 10}, Case{9, 2}, Case{10, -1}, Case{-1, -1}}) {
        const ParamInfo* p = vm.getRecentEntry(c.back);
        EXPECT_EQ(p ? p->ParamID : -1, c.expected < 0 ? -1 : ids[static_cast<size_t>(c.expected)]) << c.back;
    }
}

TEST(OX_ViewManAccessors, PressAndMenuFlagsHoldOnlyWhileTheyRun) {
    Quiet quiet;
    TestViewMan vm(nullptr, 100, 100);
    TestControl* root = makeRoot(vm, 100, 100);
    struct Pressed : TestControl {
        using TestControl::TestControl;
        bool sawPress = false;
        bool mouseDown(const vec2*, uint32_t) override {
            sawPress = getViewMan()->isInMouseDown();
            return false;
        }
    };
    auto* target = new Pressed(&vm, OX_Rect{10, 10, 20, 20});
    root->addSubControl(target, OX_ViewControl::kAllLayers, false);
    target->setEditMode(false);
    target->setShown(true, OX_ViewControl::kAllLayers, false);
    vec2 at{15, 15};
    EXPECT_FALSE(vm.isInMouseDown());
    vm.handleMouseDown(&at, 0);
    EXPECT_TRUE(target->sawPress);
    EXPECT_FALSE(vm.isInMouseDown());

    OX_ScriptedMenuPresenter presenter;
    vm.setMenuPresenter(&presenter);
    bool activeInside = false;
    OX_Menu::Menu menu(&vm);
    menu.addSimpleAction("Go", [&] { activeInside = vm.isMenuActive(); });
    presenter.choose("Go");
    EXPECT_FALSE(vm.isMenuActive());
    vm.popupMenu(vec2{}, 0, &menu);
    EXPECT_TRUE(activeInside);
    EXPECT_FALSE(vm.isMenuActive());
}

TEST(OX_ViewManAccessors, TheDeferredActionRunsOnceAtTheNextTick) {
    Quiet quiet;
    DeferringViewMan vm;
    vm.timerTick();
    EXPECT_EQ(vm.deferredRuns, 0);
    vm.requestDeferredAction();
    EXPECT_TRUE(vm.isDeferredActionRequested());
    vm.timerTick();
    vm.timerTick();
    EXPECT_EQ(vm.deferredRuns, 1);
    EXPECT_FALSE(vm.isDeferredActionRequested());
}

TEST(OX_ViewManAccessors, PlainFields) {
    Quiet quiet;
    RecordingInterface vi;
    InitViewMan vm(&vi, "accessors");
    EXPECT_EQ(vm.getProductName(), "Velorin");
    EXPECT_EQ(vm.getByteFlag(), 1);  // set at construction
    vm.setByteFlag(0x1f0);
    EXPECT_EQ(vm.getByteFlag(), 0xf0);  // the low byte
    const uint32_t first = vm.nextObjectInstance();
    EXPECT_EQ(vm.nextObjectInstance(), first + 1);
    int32_t object = 0;
    vm.setCommandObject(&object);
    EXPECT_EQ(vm.getCommandObject(), &object);
    vm.setUserPointer(&object);
    EXPECT_EQ(vm.getUserPointer(), &object);
    vm.setIntSetting(-7);
    EXPECT_EQ(vm.getIntSetting(), -7);
    vm.setFlagB(true);
    EXPECT_TRUE(vm.getFlagB());
    EXPECT_FALSE(vm.getFlagC());
    EXPECT_EQ(vm.getReservedValue(), 0);
    EXPECT_EQ(vm.getStoredDouble(), 0.0);
    EXPECT_EQ(vm.getRegistrarLink(), nullptr);
    EXPECT_FALSE(vm.isEditorSetup());
    EXPECT_EQ(vm.getCurrentKeyFocus(), vm.getKeyFocusControl());
    EXPECT_EQ(vm.updateClipboardChangeCount(), vm.getClipboardChangeCount());
}

// The LED level reaches the first graphic, which passes it along the list;
// without graphics nothing happens. The second root is the edit root, the
// script state the theme the loading chose.
TEST(OX_ViewManAccessors, LevelsRootsAndScriptState) {
    Quiet quiet;
    RecordingInterface vi;
    InitViewMan vm(&vi, "forward");
    OX_ViewMan empty;
    ASSERT_EQ(empty.getGraphics(), nullptr);
    empty.forwardToGraphics(0.25f);  // nothing to reach, nothing happens
    auto* first = new LevelGraphic(&vm);
    auto* second = new LevelGraphic(&vm);
    vm.addGraphic(first);
    vm.addGraphic(second);
    vm.forwardToGraphics(0.75f);
    EXPECT_EQ(first->level, 0.75f);
    EXPECT_EQ(second->level, 0.75f);

    EXPECT_EQ(vm.getSecondRoot(), vm.getEditRoot());
    vm.setCurrentThemeIndex(3);
    EXPECT_EQ(vm.getScriptState(), 3);
}

}  // namespace view_man_accessors_test

// Skin editing switched on: the edit-mode script loads its panels beside
// the product GUI (never written back), the keys and the panel strip open
// them in both modes, and the views and fields find what they edit.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstring>

#include "InitTestKit.h"
#include "OX_View/Controls/skinedit/OX_Edit_Cursors.h"
#include "OX_View/OX_RootView.h"
#include "OX_View/Controls/skinedit/OX_View_EditMenus.h"
#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_ViewMenu.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_man_skin_edit_test {

using namespace viewtest;
using viewtest::Quiet;
namespace fs = boost::filesystem;

namespace {

OX_ViewControl* named(OX_ViewMan& vm, const char* name) {
    OX_GuiObject* hit = OX_GuiObject::findSiblingByName(vm.getRootControl(), name);
    return hit && (hit->getFlags() & OX_ViewControl::kControlMask) ? static_cast<OX_ViewControl*>(hit) : nullptr;
}

// The fixture GUI's scripts folder with the product's edit-mode script in it.
std::string scriptsWithEditorSetup() {
    const std::string scripts = copyFixtureFolder("Scripts");
    const fs::path setup = fs::path(velorin::test::fixturePath("")) / ".." / ".." / "data" / "Scripts" /
                           "EditorSetup.txt";
    fs::copy_file(setup.lexically_normal(), fs::path(scripts) / "EditorSetup.txt");
    return scripts;
}

// An editor of the product with skin editing on, opened on the fixture GUI.
struct SkinEditor {
    explicit SkinEditor(const char* maker) : vm(&vi, maker) {
        OX_ProcessDescription d{};
        std::strncpy(d.productName, "Velorin", sizeof d.productName - 1);
        std::strncpy(d.productTitle, "Velorin", sizeof d.productTitle - 1);
        std::strncpy(d.makerName, maker, sizeof d.makerName - 1);
        d.controlFlag0 = 1;
        vm.setProcessDescription(&d);
        vm.setMenuPresenter(&menus);
        vm.setPath(3, scriptsWithEditorSetup());
        vm.setPath(4, guiFixture("Images"));
        vm.initialize(&rect);
    }
    void press(float x, float y, uint32_t modifiers = 0) {
        vec2 p{x, y};
        vm.handleMouseDown(&p, modifiers);
        vm.handleMouseUp(&p);
    }
    bool shown(const char* name) {
        OX_ViewControl* c = named(vm, name);
        return c && c->isShown(false);
    }

    RecordingInterface vi;
    InitViewMan vm;
    OX_ScriptedMenuPresenter menus;
    OX_Rect rect{};
};

const char* const kPanels[] = {"*i*GradientLab", "editShapeLabPane", "*i*Inspector", "editInfoPane",
                               "*i*XFormTools",  "*i*TreeViewPane",  "editCursorViewPane", "*i*GraphicsLab"};

}  // namespace

TEST(SkinEdit, TheEditScriptLoadsItsPanelsHiddenAndNeverWritten) {
    Quiet quiet;
    SkinEditor e("skin-load");
    EXPECT_TRUE(e.vm.isEditMode());
    EXPECT_FLOAT_EQ(e.rect.w, 800.0f) << "the editor takes the GUI size";
    EXPECT_FLOAT_EQ(e.rect.h, 600.0f);
    for (const char* name : kPanels) {
        OX_ViewControl* panel = named(e.vm, name);
        ASSERT_NE(panel, nullptr) << name;
        EXPECT_FALSE(panel->isShown(false)) << name << " starts hidden";
        EXPECT_FALSE(panel->isStateBitBClear()) << name << " is no part of the skin";
    }
    for (const char* field : {"*i*GridMenu", "*i*GridSwitch", "*i*TF_x", "*i*TF_y", "*i*TF_w", "*i*TF_h",
                              "*i*CloneArray", "*i*CloneMode", "*i*Col_Co1", "*i*Col_Co16", "editCursorHotspotX",
                              "editCursorHotspotY", "editCursorCustomWidth", "editCursorCustomHeight"})
        EXPECT_NE(dynamic_cast<OX_View_EditMenus*>(named(e.vm, field)), nullptr) << field;
    EXPECT_NE(dynamic_cast<OX_Edit_Cursors::ListView*>(named(e.vm, "editCursorListView")), nullptr);
    EXPECT_NE(dynamic_cast<OX_Edit_Cursors::DetailView*>(named(e.vm, "editCursorDetailView")), nullptr);
    // After the load the root view and the cursor view bound their fields.
    auto* gridSwitch = static_cast<OX_View_EditMenus*>(named(e.vm, "*i*GridSwitch"));
    EXPECT_EQ(gridSwitch->getMaximum(), 1);
    EXPECT_EQ(static_cast<OX_View_EditMenus*>(named(e.vm, "editCursorCustomWidth"))->getMaximum(), 999);
    // The skin is edited, the panels are not.
    EXPECT_TRUE(named(e.vm, "Main")->isInEditMode());
    EXPECT_FALSE(named(e.vm, "editCursorListView")->isInEditMode());

    // Saved, the GUI holds the skin and nothing of the panels.
    ASSERT_TRUE(e.vm.saveSetup());
    const std::string saved = velorin::test::readFile(e.vm.getSaveTarget());
    EXPECT_NE(saved.find("name='Main'"), std::string::npos);
    for (const char* word : {"editCursorViewPane", "*i*", "editPanelStrip", "edPanel"})
        EXPECT_EQ(saved.find(word), std::string::npos) << word;
}

TEST(SkinEdit, KeysAndTheStripOpenThePanelsInBothModes) {
    Quiet quiet;
    SkinEditor e("skin-strip");
    EXPECT_TRUE(e.vm.handleKeyEvent('k', 0));
    EXPECT_TRUE(e.shown("editCursorViewPane"));
    EXPECT_TRUE(e.vm.handleKeyEvent('k', 0));
    EXPECT_FALSE(e.shown("editCursorViewPane"));
    // The strip: ten cells of 80 along the bottom 24 pixels of the 800 x 600
    // root; the marks drawn there do not take the press.
    struct {
        int cell;
        const char* panel;
    } const cells[] = {{8, "editCursorViewPane"}, {7, "*i*TreeViewPane"}, {6, "*i*XFormTools"}};
    for (bool editMode : {true, false}) {
        e.vm.setEditMode(editMode);
        for (const auto& c : cells) {
            const float x = 80.0f * static_cast<float>(c.cell) + 40.0f;
            e.press(x, 590);
            EXPECT_TRUE(e.shown(c.panel)) << c.panel << (editMode ? " in edit mode" : " outside it");
            e.press(x, 576);  // the band's top line still belongs to it
            EXPECT_FALSE(e.shown(c.panel)) << c.panel;
        }
    }
    // Cell 0 is the edit mode's switch.
    e.vm.setEditMode(true);
    e.press(10, 595);
    EXPECT_FALSE(e.vm.isEditMode());
    // Above the band the press is the skin's.
    e.press(450, 575);
    EXPECT_FALSE(e.shown("editCursorViewPane"));
}

TEST(SkinEdit, CursorPaneListsAndEditsTheSkinCursors) {
    Quiet quiet;
    SkinEditor e("skin-cursors");
    e.vm.addCursor(OX_Cursor::create("Grab", nullptr, vec2{0, 0}, vec2{0, 0}, false));
    auto* list = static_cast<OX_Edit_Cursors::ListView*>(named(e.vm, "editCursorListView"));
    ASSERT_NE(list, nullptr);
    list->setShowDefined(true);
    EXPECT_TRUE(e.vm.handleKeyEvent('k', 0));
    ASSERT_FALSE(list->getNames().empty());
    list->selectEntry("Grab");
    auto* detail = list->findDetail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->getShownCursor(), e.vm.findCursor("Grab"));
}

}  // namespace view_man_skin_edit_test

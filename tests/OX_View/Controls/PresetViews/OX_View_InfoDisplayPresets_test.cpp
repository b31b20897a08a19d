// The info display over a real "Presets" list: the presets of its menu, a
// dropped preset file (checks, load, copy into the selected folder) and the
// folder steps of the plug-in reset.
#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include "OX_View/Controls/displays/OX_View_InfoDisplay.h"
#include "PresetViewTestKit.h"
#include "clipboard/OX_ClipboardTypes.h"
#include "guihost/AlertPresenter.h"

namespace fs = boost::filesystem;
using presetviewtest::PresetBench;

namespace {

// A drag source of another module's view.
struct OtherModule : OX_Clipboard::Initiator {
    void writeItems(OX_Clipboard::Clipboard&) override {}
    int dragOperations() override { return OX_DragDrop::Generic; }
    std::string getDragLabel() override { return "Osc1"; }
};

// A file folder that takes a dropped file as "Dropped.vxp".
struct TakingFolder : PresetFSFolder {
    using PresetFSFolder::PresetFSFolder;
    std::vector<std::string> handleDrop(OX_DragDrop::Session* session) override {
        const std::string from = session->clipboard().items().at(0).getPath(std::nullopt).value();
        const std::string to = (getDirectory() / "Dropped.vxp").string();
        fs::copy_file(from, to);
        return {to};
    }
};

struct InfoPresets : ::testing::Test {
    PresetBench b{240, 200};
    presetviewtest::DumpingMenus menus;
    platform::x11::HeadlessAlertPresenter alerts;
    ModulePresetList* list = nullptr;
    OX_View_InfoDisplay* display = nullptr;
    std::string outside = velorin::test::makeTempDir("infodrops");

    InfoPresets() {
        b.vm.setMenuPresenter(&menus);
        b.vm.setAlertPresenter(&alerts);
        list = &b.makeList("Presets", {"Local", "User"});
        b.addPresets(*list, "Local", 3);
        display = static_cast<OX_View_InfoDisplay*>(OX_View_InfoDisplay::create(&b.vm, OX_Rect{0, 150, 200, 24}));
        b.root->addSubControl(display, OX_ViewControl::kAllLayers, false);
        display->setEditMode(false);
        display->setShown(true, OX_ViewControl::kAllLayers, false);
    }
    std::string menuOfClick(uint32_t modifiers = 0) {
        b.press(50, 160, modifiers);
        b.release(50, 160);
        b.vm.runQueuedTasks();
        return menus.dump;
    }
    // A preset file outside the library, dragged with the list's identity
    // (as a preset view of this module writes it) or without.
    std::string outsideFile(const std::string& name) {
        const std::string path = outside + "/" + name;
        velorin::test::writeFile(path, "#OX=Velorin\nstate " + name);
        return path;
    }
    void drag(const std::string& path, bool withListInfo = true) {
        OX_Clipboard::Item item;
        item.addFile(path, OX_Clipboard::typeForPath(path, OX_Clipboard::Patch).value_or(OX_Clipboard::File));
        if (withListInfo) item.addPresetListInfo(*list);
        core.clipboard.addItem(std::move(item));
        core.clipboard.setDragOperations(OX_DragDrop::Generic | OX_DragDrop::Copy);
    }

    OX_DragDrop::SessionCore core;
    OX_DragDrop::Session session{&core};
};

}  // namespace

TEST_F(InfoPresets, PlainClickListsTheFolderAndLoadsTheChosenPreset) {
    EXPECT_EQ(menuOfClick(), "P00\nP01\nP02\n-\ninit\n");
    menus.choose("P01");
    menuOfClick();
    EXPECT_EQ(list->getCurrentPresetName(), "P01");
    EXPECT_EQ(b.vi.text("PFile"), "P01.vxp");
    EXPECT_EQ(b.undoNames(), (std::vector<std::string>{"preset"}));
    EXPECT_EQ(menuOfClick(), "P00\nP01 [x]\nP02\n-\ninit\n");

    // Control opens the setup entries instead; an empty folder only "init".
    EXPECT_EQ(menuOfClick(2), "init\n");
    list->setSelectedFolder(list->findFolderByDBPath("/User"), false);
    list->rebuildPresetList(false);
    EXPECT_EQ(menuOfClick(), "init\n");
}

TEST_F(InfoPresets, AMenuEntryWhoseFileWentLoadsNothing) {
    menus.choose("P02");
    fs::remove(b.dir(*list, "Local") + "/P02.vxp");
    menuOfClick();
    EXPECT_NE(list->getCurrentPresetName(), "P02");
}

TEST_F(InfoPresets, DropChecks) {
    OtherModule other;
    const auto check = [&] {
        const OX_DragDrop::DropStatus s = display->validateDrop(session);
        return std::to_string(s.validItemCount) + " " + s.text + " " + s.argument;
    };
    EXPECT_EQ(check(), "0 Not Allowed ") << "nothing dragged";
    const std::string file = outsideFile("Dropped.vxp");
    drag(file);
    EXPECT_EQ(check(), "1 Load Preset '{presetName}' Dropped");
    core.modifierFlags = OX_DragDrop::OptionKey;
    EXPECT_EQ(check(), "1 Load & Copy to '{folderName}' /Local") << "Option copies into the file folder";
    core.modifierFlags = 0;

    core.clipboard.setInitiator(&other);
    EXPECT_EQ(check(), "0 Not Allowed ") << "from another module's view";
    core.clipboard.setInitiator(nullptr);
    drag(outsideFile("Second.vxp"));
    EXPECT_EQ(check(), "0 Not Allowed ") << "two files";
    EXPECT_FALSE(display->performDrop(session));

    core.clipboard.clear();
    drag(file, false);
    EXPECT_EQ(check(), "0 Not Allowed (preset not compatible) ");
    core.clipboard.clear();
    drag(outsideFile("Notes.txt"));
    EXPECT_EQ(check(), "0 Not Allowed ") << "a kind the list does not take";

    // Without a "Presets" list nothing is taken.
    core.clipboard.clear();
    drag(file);
    b.vi.lists.clear();
    EXPECT_EQ(check(), "0 Not Allowed ");
    EXPECT_FALSE(display->performDrop(session));
}

TEST_F(InfoPresets, DropLoadsOrCopiesThenLoads) {
    const std::string file = outsideFile("Dropped.vxp");
    drag(file);
    display->validateDrop(session);
    EXPECT_TRUE(display->performDrop(session));
    EXPECT_EQ(list->getCurrentPresetName(), "Dropped");

    // Copy: the selected folder takes the file and the copy is loaded.
    list->getRoot()->addChild(std::make_unique<TakingFolder>("Taking", b.dir(*list, "User")));
    list->setSelectedFolder(list->findFolderByDBPath("/Taking"), false);
    core.modifierFlags = OX_DragDrop::OptionKey;
    EXPECT_EQ(display->validateDrop(session).argument, "/Taking");
    EXPECT_TRUE(display->performDrop(session));
    EXPECT_TRUE(fs::exists(b.dir(*list, "User") + "/Dropped.vxp"));

    // A file gone before the drop lands: refused with a message, and the
    // result says so.
    core.modifierFlags = 0;
    display->validateDrop(session);
    fs::remove(file);
    EXPECT_FALSE(display->performDrop(session));
    EXPECT_EQ(alerts.unanswered().size(), 1u);
}

TEST_F(InfoPresets, ResetKeepsTheFoldersAndClearsTheMarks) {
    list->markPreset(&list->getItems().front(), false);
    list->setSelectedFolder(list->findFolderByDBPath("/User"), false);
    display->initPluginState();
    EXPECT_EQ(list->getSelectedFolderPath(), "/User") << "the folder chosen before the reset";
    EXPECT_TRUE(list->getMarkedPaths().empty());
    EXPECT_EQ(b.vi.text("PFile"), "initialize.vxp");
    EXPECT_EQ(b.undoNames(), (std::vector<std::string>{"preset"}));

    // Without a "Presets" list the reset skips the folder steps.
    b.vi.lists.clear();
    display->initPluginState();
    EXPECT_EQ(b.vi.state, std::vector<uint8_t>(std::begin("\n#cm=main\nCcOp=100.00\n \n"),
                                               std::end("\n#cm=main\nCcOp=100.00\n \n")));
}

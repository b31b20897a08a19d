// The module grid and its selector with real module preset lists: preset
// files dropped onto cells, and the selector's right-click preset menu.
#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include "OX_View/Controls/grid/GridTestKit.h"
#include "OX_View/Controls/buttons/OX_StateButton.h"
#include "TestEnv.h"
#include "clipboard/OX_ClipboardTypes.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFileFolder.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"

using namespace gridtest;

namespace {

// Cells 40 x 20, lanes 50 apart, rows 40 apart: the centre of cell (r, c)
// is (35 + 50c, 30 + 40r). Filter 1 has a preset list with two presets.
struct GridPresets : GridBench {
    // Builds the grid first, then the preset list for Filter 1. Member initialisers have run by
    // now, so the temporary library folder already exists. Horizontally, the first cell's centre
    // is 10 + 5 + 20 = 35, and a lane takes 40 + 10 = 50.
    GridPresets() : GridBench(300, 280) {
        g = add<OX_View_Grid>(OX_Rect{10, 10, 180, 260}, "Grid");
        for (auto [n, v] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"ModuleWitdh", "40"}, {"ModuleHeight", "20"}, {"DistanceH", "10"}, {"DistanceV", "10"},
                 {"PinWidth", "5"}, {"PinHeight", "4"}, {"PinDistance", "10"}, {"MarginH", "5"}, {"MarginV", "5"}})
            g->setProperty(n, 0, v);
        bind(g, 0, vi.grid);
        // Two lanes and four rows, with entries given as row, lane, name and flags. Row 3 stays
        // empty in both lanes, which the tests use as their empty cell.
        sendGrid(makeGrid(2, 4,
                          {{0, 0, "Osc1", plain(0)},
                           {1, 0, "Filt1", plain(0)},
                           {2, 1, "Env1", OX_Grid_Hidden | plain(1)}}));

        auto host = std::make_unique<OX_ViewPresetListHost>(&vm);
        auto made = std::make_unique<ModulePresetList>(host.get(), "Velo", "Filter 1", "Filt", 2);
        const std::string dir = library + "/Filt/Local";
        boost::filesystem::create_directories(dir);
        made->createRootFolder()->addChild(std::make_unique<PresetFSFolder>("Local", dir));
        // Set before the files are written, because writePreset asks the list for its product
        // name. The pointer stays good after the move below, which hands over ownership but leaves
        // the object where it is.
        list = made.get();
        for (const char* n : {"Warm", "Bright"}) writePreset(dir + "/" + n + ".vxp", "Filt");
        list->setSelectedFolder(list->findFolderByDBPath("/Local"), false);
        // Has to follow the writing of the files, so that both presets are there to be found.
        list->rebuildPresetList(false);
        owned = std::make_unique<OX_ViewModulePresetList>(std::move(host), std::move(made));
        vi.lists["Filter 1"] = owned.get();
    }
    ~GridPresets() {
        // The list leaves the view manager's timer before the manager goes.
        vi.lists.clear();
        // The map held a plain pointer to this wrapper, so it is emptied before the wrapper is
        // destroyed.
        owned.reset();
    }
    // A module preset of this product for `module`.
    void writePreset(const std::string& path, const char* module) {
        // The #cm line decides between the two kinds of drop: Filt matches the module in cell (1,
        // 0), while Env does not.
        velorin::test::writeFile(path, "#OX=" + list->productName() + "\n#cm=" + module + "\nstate\n");
    }
    vec2 at(int r, int c) { return vec2{35.0f + 50.0f * c, 30.0f + 40.0f * r}; }
    // Adds to whatever is already on the clipboard. A test that wants a single file must clear it
    // first, and two calls in a row make a drag of two files.
    void dragFile(const std::string& path) {
        OX_Clipboard::Item item;
        item.addFile(path, OX_Clipboard::ModulePreset);
        core.clipboard.addItem(std::move(item));
        core.clipboard.setDragOperations(OX_DragDrop::Generic);
    }
    // Moves the pointer to the cell, asks the grid about the drop, and joins the item count and
    // the text, as in "0 Not Allowed". The pointer stays there, so a following performDrop acts at
    // this cell.
    std::string check(int r, int c) {
        core.setLocation(at(r, c));
        const OX_DragDrop::DropStatus s = g->validateDrop(session);
        return std::to_string(s.validItemCount) + " " + s.text;
    }

    OX_View_Grid* g = nullptr;
    ModulePresetList* list = nullptr;
    std::unique_ptr<OX_ViewModulePresetList> owned;
    std::string library = velorin::test::makeTempDir("gridpresets");
    OX_DragDrop::SessionCore core;
    // Keeps the address of core, so it is declared after it.
    OX_DragDrop::Session session{&core};
};

}  // namespace

TEST(GridPresetDrops, OneFileOntoAModuleWithAList) {
    GridPresets b;
    const std::string own = b.library + "/Deep.vxp";
    b.writePreset(own, "Filt");
    b.dragFile(own);
    EXPECT_EQ(b.check(1, 0), "1 Replace Module Filt1 with module") << "a preset of that very module";
    EXPECT_EQ(b.g->getInstallTarget(), (GridStructure::ModuleCoord{1, 0}));
    EXPECT_EQ(b.check(0, 0), "0 Not Allowed") << "Osc1 has no preset list";
    EXPECT_EQ(b.check(3, 0), "0 Not Allowed") << "an empty cell";
    EXPECT_EQ(b.check(2, 1), "0 Not Allowed") << "a hidden module";

    // Dropped: the module is installed again in place, then the file loads.
    b.check(1, 0);
    // The check just above brought the pointer back to (1, 0), since the last refusal had left it
    // on the hidden module at (2, 1).
    const int32_t sendsBefore = b.vi.blobSends[b.vi.grid];
    EXPECT_TRUE(b.g->performDrop(b.session));
    EXPECT_EQ(b.vi.blobSends[b.vi.grid], sendsBefore + 1);
    EXPECT_EQ(std::string(b.engineGrid().at(1, 0).name), "Filt1");
    EXPECT_TRUE(b.engineGrid().at(1, 0).flags & OX_Grid_Active);

    // Another module's preset only loads (the grid is left as it is).
    const std::string foreign = b.library + "/Other.vxp";
    b.writePreset(foreign, "Env");
    b.core.clipboard.clear();
    b.dragFile(foreign);
    EXPECT_EQ(b.check(1, 0), "1 Load preset Other");
    // Counted afresh, because the first drop has already sent the grid once. An unchanged count
    // shows that this drop did not send it.
    const int32_t sends = b.vi.blobSends[b.vi.grid];
    b.g->performDrop(b.session);
    EXPECT_EQ(b.vi.blobSends[b.vi.grid], sends);

    // Two files, or one that is gone, are not taken.
    b.dragFile(own);
    // The foreign preset is still on the clipboard, so this drag carries two files.
    EXPECT_EQ(b.check(1, 0), "0 Not Allowed");
    EXPECT_FALSE(b.g->performDrop(b.session));
    b.core.clipboard.clear();
    b.dragFile(b.library + "/Missing.vxp");
    b.check(1, 0);
    EXPECT_FALSE(b.g->performDrop(b.session)) << "the load's result, not a success";
}

TEST(ModuleSelectorPresetMenu, RightClickInstallsWithThePresetChosen) {
    GridPresets b;
    auto* holder = b.add<viewtest::TestControl>(OX_Rect{200, 0, 80, 200}, "Holder");
    auto* selector = new OX_View_ModuleSelector(&b.vm, OX_Rect{200, 0, 80, 200});
    selector->setName("Selector");
    holder->addSubControl(selector, OX_ViewControl::kAllLayers, false);
    b.bind(selector, 0, b.vi.grid);
    b.bind(selector, 1, b.vi.sections);
    // The grid is given its selector by name, so the name set above must match this text.
    b.g->setProperty("clientModuleSelector", 1, "Selector");
    b.vi.texts[b.vi.sections] = "Osc,Filter";
    // The parameter is set to the value it already has: only the text stored above is new.
    b.vi.extern_setParameter(b.vi.sections, b.vi.getParameterValue(b.vi.sections), 0);
    // Filt1 becomes available once hidden; Env1 has no list.
    b.sendGrid(makeGrid(2, 4, {{0, 0, "Osc1", plain(0)}, {1, 0, "Filt1", OX_Grid_Hidden | plain(0)}}));
    // The items must exist before their states can be updated.
    selector->buildContent();
    selector->updateItemStates();
    b.g->setProperty("Multiselection", 0, "NO");
    // This is y = 150, the centre of row 3 in lane 0. The same cell is checked as the install
    // target below.
    b.click(35, 30 + 40 * 3);  // an empty cell: the selector opens in install mode
    ASSERT_EQ(selector->getMode(), OX_View_ModuleSelector::kInstall);

    OX_StateButton::Control* env = selector->findItem("Env1");
    ASSERT_NE(env, nullptr);
    EXPECT_FALSE(selector->mouseDelegate_mouseDown(env, vec2{0, 0}, 2)) << "no preset list";

    OX_StateButton::Control* filter = selector->findItem("Filt1");
    ASSERT_NE(filter, nullptr);
    ASSERT_EQ(filter->getState(), OX_View_ModuleSelector::kItemAvailable);
    // The answer is set before the click, as the menu has to find its choice ready when it opens.
    b.menus.choose("Warm");
    EXPECT_TRUE(selector->mouseDelegate_mouseDown(filter, vec2{0, 0}, 2));
    // The outcome is looked at only after the queued tasks have run.
    b.vm.runQueuedTasks();
    // The files were written as Warm, then Bright, so this order also shows that the menu lists
    // them sorted.
    EXPECT_NE(b.menus.lastMenuText().find("Bright\nWarm\n"), std::string::npos) << b.menus.lastMenuText();
    EXPECT_EQ(std::string(b.engineGrid().at(3, 0).name), "Filt1") << "installed into the target";
    EXPECT_TRUE(b.engineGrid().at(3, 0).flags & OX_Grid_Active);
    EXPECT_TRUE(b.vm.getUndoHistory() == nullptr) << "the preset's state loads without an undo step";
}

TEST(ModuleSelectorPresetMenu, RebuildsWhenTheMainListsRowsChange) {
    GridPresets b;
    auto* holder = b.add<viewtest::TestControl>(OX_Rect{200, 0, 80, 200}, "Holder");
    auto* selector = new OX_View_ModuleSelector(&b.vm, OX_Rect{200, 0, 80, 200});
    holder->addSubControl(selector, OX_ViewControl::kAllLayers, false);
    // The main list, wrapped as the bridge hands it out: its row messages
    // carry the list itself, not the wrapper.
    auto host = std::make_unique<OX_ViewPresetListHost>(&b.vm);
    auto made = std::make_unique<ModulePresetList>(host.get(), "Velo", "Presets", "Velo", 0);
    // Taken before the move, since made is empty afterwards. The test needs the list itself to
    // send its message.
    ModulePresetList* main = made.get();
    auto wrapped = std::make_unique<OX_ViewModulePresetList>(std::move(host), std::move(made));
    b.vi.lists["Presets"] = wrapped.get();

    ASSERT_FALSE(selector->getNeedsRebuild());
    // The other list must send first: once the flag is set, a wrong reaction to this message could
    // no longer be seen.
    b.list->sendPresetListViewUpdate();
    EXPECT_FALSE(selector->getNeedsRebuild()) << "another module's list";
    main->sendPresetListViewUpdate();
    EXPECT_TRUE(selector->getNeedsRebuild()) << "the main list";
    // The map holds a plain pointer to wrapped, which is destroyed before b at the end of the
    // test, so the entry is removed while it is still valid.
    b.vi.lists.erase("Presets");
}

// A save into a folder of many presets while the browser's list shows one:
// the list takes the saved row into its sorted place instead of reading the
// whole folder again, and what the user sees (rows and their order, the
// selection and marks, the list's scroll position, the folder counts) is
// what a full read of the rows gives.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <string>
#include <vector>

#include "OX_View/Controls/PresetViews/OX_View_PresetManager.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetSelector.h"
#include "PresetViewTestKit.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetManager.h"
#include "presets/PresetDatabaseTestKit.h"

namespace fs = boost::filesystem;
using presetviewtest::PresetBench;

namespace {

// What the user sees of the list.
struct Shown {
    std::vector<std::string> rows;  // name, extension, ID, mark, folder of each row in order
    std::string selected;
    std::vector<std::string> marked;
    int32_t scroll = 0;
    std::vector<std::string> folders;  // every folder's name as shown, and its count

    bool operator==(const Shown& o) const {
        return rows == o.rows && selected == o.selected && marked == o.marked && scroll == o.scroll &&
               folders == o.folders;
    }
};

void PrintTo(const Shown& s, std::ostream* os) {
    *os << "selected " << s.selected << ", scroll " << s.scroll << ", rows:";
    for (const std::string& r : s.rows) *os << " [" << r << "]";
    *os << ", marked:";
    for (const std::string& m : s.marked) *os << " " << m;
    *os << ", folders:";
    for (const std::string& f : s.folders) *os << " " << f;
}

// The list as it was before a save could take one row in: every database
// notification of a saved preset reads the selected folder's rows again.
struct ReadingEverything : ModulePresetList {
    using ModulePresetList::ModulePresetList;
    void handlePresetAdded(OX_Presets::Database* d, int64_t) override { handlePresetListChanged(d); }
};

// A browser's list over a library of its own: "/User/Many" holds 60 presets
// whose natural order is not their byte order ("Pad 8" before "Pad 10") and
// one name in a second format; "/User/Other" and "/Local/Bass" lie beside.
struct Library {
    PresetBench b{480, 400};
    velorin::test::PresetLibrary lib;
    std::shared_ptr<OX_Presets::Database> db;
    ModulePresetList* list = nullptr;
    OX_View_PresetSelector* selector = nullptr;

    explicit Library(bool takesRows) {
        for (int i = 1; i <= 60; ++i) lib.add("User/Many/Pad " + std::to_string(i * 2) + ".vxp");
        lib.add("User/Many/Pad 40.fxp");
        lib.add("User/Other/Solo.vxp");
        lib.add("Local/Bass/Bass.vxp");
        db = lib.make();
        EXPECT_TRUE(lib.open(*db));
        db->waitForScan();
        db->timerCallback();
        auto host = std::make_unique<OX_ViewPresetListHost>(&b.vm);
        std::unique_ptr<ModulePresetList> made =
            takesRows ? std::make_unique<ModulePresetList>(host.get(), "Velo", "Presets", "main", 0)
                      : std::make_unique<ReadingEverything>(host.get(), "Velo", "Presets", "main", 0);
        PresetRootFolder* root = made->createRootFolder();
        root->addChild(std::make_unique<PresetDBFolder>("Local", lib.local));
        root->addChild(std::make_unique<PresetDBFolder>("User", lib.user));
        list = made.get();
        b.owned.push_back(std::make_unique<OX_ViewModulePresetList>(std::move(host), std::move(made)));
        b.vi.lists["Presets"] = b.owned.back().get();
        list->setDatabase(db);
        OX_PresetManagerImpl::appendFixedFolders(*list, *db);
        const std::string patch = velorin::test::patchText("Author:\n'Me'\n");
        b.vi.state.assign(patch.begin(), patch.end());
        selector = b.add<OX_View_PresetSelector>(OX_Rect{0, 0, 240, 200});
        selector->receive(nullptr, 75, 0, nullptr);
        // The folder tree beside it: the folders it shows are counted.
        b.add<OX_View_PresetManager>(OX_Rect{240, 0, 240, 400})->receive(nullptr, 75, 0, nullptr);
        // "/User/Many" shown, scrolled down, with a preset of it loaded.
        list->setSelectedFolder(folder("/User/Many"), true);
        for (const PresetListItem& r : list->getItems())
            if (r.getName() == "Pad 60") {
                EXPECT_TRUE(list->loadPreset(&r));
                break;
            }
        tick();
        selector->setScrollOffset(12);
        tick();
    }
    ~Library() {
        if (list) list->setDatabase(nullptr);
    }

    PresetFileFolder* folder(const std::string& path) {
        return dynamic_cast<PresetFileFolder*>(list->findFolderByDBPath(path));
    }
    bool save(const std::string& name, const std::string& into) {
        const bool saved = list->savePatch(name, true, false, folder(into));
        tick();
        return saved;
    }
    // View-timer passes: a paint (the tree marks the folders it shows) and
    // the folder counts brought up to date.
    void tick() {
        for (int i = 0; i < 3; ++i) {
            b.vm.context.clearSurface();
            b.vm.drawRegion(b.root->getRect());
            list->updateFolderCountsStep(true, 1.0);
        }
    }
    Shown shown() {
        Shown s;
        for (const PresetListItem& r : list->getItems())
            s.rows.push_back(r.getName() + "|" + r.getExtension() + "|" + std::to_string(r.getFavouriteMark()) + "|" +
                             r.getDBFolderPath());
        PresetFolder* f = list->getSelectedFolder();
        s.selected = f ? f->getDBPath() : "-";
        for (const std::string& p : list->getMarkedPaths()) s.marked.push_back(fs::path(p).filename().string());
        s.scroll = selector->getScrollOffset();
        list->getRoot()->forEachInTree([&](PresetFolder* folder) {
            s.folders.push_back(folder->getDisplayName() + " " + std::to_string(folder->countPresets()));
        });
        return s;
    }
    // The row before the one of that name ("" when it is first, "-" when
    // there is none of that name).
    std::string rowBefore(const std::string& name) {
        const auto& rows = list->getItems();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].getName() == name) return i == 0 ? std::string() : rows[i - 1].getName();
        return "-";
    }
};

TEST(SavedPresetRows, TheSavedRowTakesItsPlaceAsAFullReadShowsIt) {
    struct Case {
        const char* name;
        const char* into;    // the folder saved into
        const char* before;  // the row before the saved one in the list shown
        int added;           // rows more than before
    };
    const Case cases[] = {
        {"Pad 1", "/User/Many", "", 1},          // first place
        {"Pad 41", "/User/Many", "Pad 40", 1},   // after the two rows of one name
        {"Pad 9", "/User/Many", "Pad 8", 1},     // the natural order, not the bytes'
        {"Zither", "/User/Many", "Pad 120", 1},  // last place
        {"Pad 60", "/User/Many", "Pad 58", 0},   // the loaded preset written again
        {"Pad 7", "/User/Other", "-", 0},        // into a folder other than the one shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Library taking(true), reading(false);
        const size_t before = taking.list->getItems().size();
        ASSERT_TRUE(taking.save(c.name, c.into));
        ASSERT_TRUE(reading.save(c.name, c.into));
        if (std::string(c.into) == "/User/Many") {
            EXPECT_EQ(taking.list->getItems().size(), before + size_t(c.added));
            EXPECT_EQ(taking.rowBefore(c.name), c.before);
        } else {
            EXPECT_EQ(taking.shown().selected, c.into) << "the list follows the save";
        }
        EXPECT_EQ(taking.shown(), reading.shown());
        // And the rows read again once more show nothing else.
        taking.list->rebuildPresetList(false);
        EXPECT_EQ(taking.shown(), reading.shown());
    }
}

TEST(SavedPresetRows, ANameShownTwiceIsReadAgainInTheDatabaseOrder) {
    // "Pad 40" is there in two formats: rows of one name have no order of
    // their own, so a save of that name reads the folder again.
    Library taking(true), reading(false);
    ASSERT_EQ(taking.rowBefore("Pad 40"), "Pad 38");
    ASSERT_TRUE(taking.save("Pad 40", "/User/Many"));
    ASSERT_TRUE(reading.save("Pad 40", "/User/Many"));
    EXPECT_EQ(taking.shown(), reading.shown());
}

}  // namespace

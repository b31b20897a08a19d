// The folder tree view over a real preset list: scroll-bar geometry, clicks
// on rows and triangles, the keys, auto-scroll while a drag is held at an
// edge (on an injected clock), drops from other modules, the context menu
// with its dialogs, messages 74 and setShown, and the picture.
#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include "OX_View/Controls/PresetViews/OX_View_PresetManager.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetSelector.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"
#include "PresetViewTestKit.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetQueryFolder.h"
#include "presets/PresetDatabaseTestKit.h"

namespace fs = boost::filesystem;
using presetviewtest::PresetBench;

namespace {

std::string golden(const std::string& name) { return presetviewtest::goldenText("presetmanager/" + name); }

struct Manager : ::testing::Test {
    PresetBench b{240, 200};
    presetviewtest::DumpingMenus menus;
    OX_ScriptedDialogPresenter dialogs;
    double now = 100;
    ModulePresetList* list = nullptr;

    Manager() {
        b.vm.setMenuPresenter(&menus);
        b.vm.setDialogPresenter(&dialogs);
    }
    // "Local" with the sub-folders A01.. and "User"; Local expanded.
    OX_View_PresetManager* make(OX_Rect rect, int subFolders) {
        list = &b.makeList("Presets", {"Local", "User"});
        for (int i = 1; i <= subFolders; ++i) {
            char n[16];
            std::snprintf(n, sizeof n, "A%02d", i);
            fs::create_directories(b.dir(*list, "Local") + "/" + n);
        }
        list->rebuildFolderTree();
        list->findFolderByDBPath("/Local")->setExpanded(true);
        auto* m = b.add<OX_View_PresetManager>(rect);
        m->setPresetListName("Presets");
        m->setClock([this] { return now; });
        draw();
        return m;
    }
    void draw() {
        b.vm.context.clearSurface();
        b.vm.drawRegion(b.root->getRect());
    }
    std::string selected() {
        PresetFolder* f = list->getSelectedFolder();
        return f ? f->getDBPath() : "-";
    }
    // The library's database opened, scanned and given to the list.
    std::shared_ptr<OX_Presets::Database> useScannedLibrary(velorin::test::PresetLibrary& lib) {
        std::shared_ptr<OX_Presets::Database> db = lib.make();
        EXPECT_TRUE(lib.open(*db));
        db->waitForScan();
        db->timerCallback();
        list->setDatabase(db);
        EXPECT_NE(list->getDatabase(1), nullptr);
        return db;
    }
    // The surface's pixels as they stand.
    std::vector<OX_PackedColour> pixels() {
        const OX_PackedColour* p = b.vm.context.getPixels();
        return std::vector<OX_PackedColour>(p, p + static_cast<size_t>(b.vm.context.getRowLength()) *
                                                       static_cast<size_t>(b.vm.context.getHeight()));
    }
    // What is marked for the next paint (empty: nothing).
    OX_Rect dirtyArea() const {
        OX_Rect area{};
        for (int32_t i = 0; i < OX_ViewMan::kDirtyRegions; ++i) {
            const OX_Rect& r = b.vm.getDirtyRegion(i);
            if (r.w * r.h < 1) continue;
            if (area.w * area.h < 1)
                area = r;
            else
                area.unite(r);
        }
        return area;
    }
    // Folders on screen whose counts are stale.
    int staleOnScreen() const {
        int n = 0;
        list->getRoot()->forEachInTree([&](PresetFolder* f) { n += f->isOnScreen() && f->isCountDirty(); });
        return n;
    }
};

// A counting folder whose number the test sets.
struct SetCount : PresetQueryCountFolder {
    using PresetQueryCountFolder::PresetQueryCountFolder;
    int32_t countPresets() override { return presets; }
    std::string getTypeName() const override { return "SetCount"; }
    int32_t presets = 5;
};

}  // namespace

TEST_F(Manager, ScrollBarGeometry) {
    OX_View_PresetManager* m = make(OX_Rect{0, 0, 200, 100}, 18);  // Local, 18 below it, User
    EXPECT_EQ(m->getRowCount(), 20);
    EXPECT_EQ(m->getVisibleRows(), 6);
    const OX_Rect track = m->getTrackRect();
    EXPECT_FLOAT_EQ(track.x, 186.5f);
    EXPECT_FLOAT_EQ(track.y, 2.5f);
    EXPECT_FLOAT_EQ(track.w, 11);
    EXPECT_FLOAT_EQ(track.h, 95);
    EXPECT_NEAR(m->getThumbRect().h, 28.2, 1e-4);

    m->mouseWheel(-100, 0);
    EXPECT_EQ(m->getFirstRow(), 14) << "the last row at the bottom";
    m->mouseWheel(3, 0);
    EXPECT_EQ(m->getFirstRow(), 11);
    // A taller view pulls the first row back.
    m->setFirstRow(14);
    m->moveAndResizeBy(false, 0, 0, 0, 100);
    draw();
    EXPECT_EQ(m->getFirstRow(), 8);

    // A click below the thumb jumps towards it by whole rows.
    m->moveAndResizeBy(false, 0, 0, 0, -100);
    m->setFirstRow(0);
    draw();
    b.press(190, 90);
    EXPECT_GT(m->getFirstRow(), 0);
    b.release(190, 90);
}

TEST_F(Manager, FewRowsHaveNoScrollBar) {
    OX_View_PresetManager* m = make(OX_Rect{0, 0, 200, 100}, 2);
    EXPECT_EQ(m->getRowCount(), 4);
    EXPECT_EQ(m->getTrackRect().w, 0);
    const vec2 zone{190, 10};
    EXPECT_FALSE(m->mouseDown(&zone, 0)) << "no scroll bar: the zone takes no clicks";
}

TEST_F(Manager, ClicksSelectExpandAndCollapse) {
    make(OX_Rect{0, 0, 200, 100}, 3);
    // Rows: Local (depth 1), A01..A03 (depth 2), User.
    b.press(40, 16 + 8);
    EXPECT_EQ(selected(), "/Local/A01");
    b.press(5, 16 + 8);
    EXPECT_EQ(selected(), "/Local/A01") << "left of the row's indentation: nothing";
    // The triangle of Local collapses it over the selection: Local is selected.
    b.press(6, 8);
    EXPECT_FALSE(list->findFolderByDBPath("/Local")->isExpanded());
    EXPECT_EQ(selected(), "/Local");
    b.press(6, 8);
    EXPECT_TRUE(list->findFolderByDBPath("/Local")->isExpanded());
    // Below the last row nothing happens.
    b.press(40, 95);
    EXPECT_EQ(selected(), "/Local");
}

TEST_F(Manager, ArrowKeysAndExpansionKeys) {
    OX_View_PresetManager* m = make(OX_Rect{0, 0, 200, 48}, 6);  // 8 rows, 3 shown
    // The selection inside a collapsed folder is not shown: Up takes the last row.
    list->setSelectedFolder(list->findFolderByDBPath("/Local/A03"), false);
    list->findFolderByDBPath("/Local")->setExpanded(false);
    EXPECT_TRUE(m->handleKeyEvent(30, 0));
    EXPECT_EQ(selected(), "/User");
    EXPECT_TRUE(m->handleKeyEvent(30, 0));
    EXPECT_EQ(selected(), "/Local");
    EXPECT_TRUE(m->handleKeyEvent('+', 0));
    EXPECT_TRUE(list->findFolderByDBPath("/Local")->isExpanded());
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(m->handleKeyEvent(31, 0));
    EXPECT_EQ(selected(), "/Local/A06");
    EXPECT_EQ(m->getFirstRow(), 6 - 3 + 1) << "scrolled to the selection";
    EXPECT_TRUE(m->handleKeyEvent(31, 0));
    EXPECT_EQ(selected(), "/User");
    EXPECT_FALSE(m->handleKeyEvent(31, 0)) << "nothing below the last row";
    list->setSelectedFolder(list->findFolderByDBPath("/Local"), false);
    EXPECT_TRUE(m->handleKeyEvent(13, 0));
    EXPECT_FALSE(list->findFolderByDBPath("/Local")->isExpanded()) << "Return toggles";
    EXPECT_TRUE(m->handleKeyEvent('-', 0));
}

TEST_F(Manager, InputBeforeAListIsConnectedIsIgnored) {
    auto* m = b.add<OX_View_PresetManager>(OX_Rect{0, 0, 200, 100});
    const vec2 p{20, 8};
    EXPECT_FALSE(m->mouseDown(&p, 0));
    EXPECT_FALSE(m->mouseDown(&p, 2));
    EXPECT_FALSE(m->handleKeyEvent(30, 0));
    m->mouseWheel(3, 0);
    m->doubleClick(&p, 0);
    m->timer();
    draw();
    EXPECT_EQ(menus.shownCount(), 0);
}

TEST_F(Manager, HeldDragAtTheBottomScrollsARowPerTenthOfASecond) {
    OX_View_PresetManager* m = make(OX_Rect{0, 0, 200, 100}, 18);
    OX_DragDrop::SessionCore core;
    OX_DragDrop::Session session(&core);
    core.setLocation({50, 95});  // 5 pixels from the bottom
    EXPECT_EQ(m->validateDrop(session).text, "Not Allowed");
    EXPECT_EQ(m->getAutoScroll(), 2);
    now += 0.05;
    m->timer();
    EXPECT_EQ(m->getFirstRow(), 0);
    for (int step = 1; step <= 20; ++step) {
        now += 0.101;
        m->timer();
    }
    EXPECT_EQ(m->getFirstRow(), 14) << "one row per step, until the end";
    core.setLocation({50, 2});
    m->validateDrop(session);
    now += 0.101;
    m->timer();
    EXPECT_EQ(m->getFirstRow(), 13) << "and back up at the top edge";
    m->dragExited(session);
    EXPECT_EQ(m->getAutoScroll(), 0);
}

TEST_F(Manager, DragsFromAnotherModuleAreRefused) {
    OX_View_PresetManager* m = make(OX_Rect{0, 0, 200, 100}, 2);
    ModulePresetList& osc = b.makeList("Osc1", {"Local"}, 2);
    auto* other = b.add<OX_View_PresetManager>(OX_Rect{0, 120, 100, 50});
    other->setPresetListName("Osc1");
    EXPECT_EQ(other->getDragLabel(), osc.getPresetType());
    EXPECT_NE(other->getDragLabel(), m->getDragLabel());

    OX_DragDrop::SessionCore core;
    OX_DragDrop::Session session(&core);
    OX_Clipboard::Item item;
    item.addFile(b.dir(*list, "Local") + "/A01", OX_Clipboard::Folder);
    core.clipboard.addItem(std::move(item));
    core.setLocation({50, 8});
    core.clipboard.setInitiator(other);
    EXPECT_EQ(m->validateDrop(session).text, "Not Allowed");
    EXPECT_TRUE(m->getDropTargetPath().empty());
    const std::string folderAnswer = list->findFolderByDBPath("/Local")->checkDrop(&session).text;
    core.clipboard.setInitiator(m);
    EXPECT_EQ(m->validateDrop(session).text, folderAnswer) << "from this list the folder under the pointer answers";
    // The preset rows of this list label their drags with the module name.
    auto* rows = b.add<OX_View_PresetSelector>(OX_Rect{0, 180, 100, 50});
    rows->setListName(list->getModuleName(), nullptr);
    ASSERT_NE(rows->getDragLabel(), m->getDragLabel());
    core.clipboard.setInitiator(rows);
    EXPECT_EQ(m->validateDrop(session).text, folderAnswer) << "presets dragged from the list's rows";
}

TEST_F(Manager, ContextMenus) {
    make(OX_Rect{0, 0, 200, 100}, 2);
    list->getRoot()->addChild(std::make_unique<PresetVirtualFolder>("Favourites"));
    b.press(40, 8, 2);  // Local
    EXPECT_EQ(menus.dump, golden("menu_folder.txt"));
    b.press(40, 95, 2);  // below the rows
    EXPECT_EQ(menus.dump, golden("menu_empty.txt"));

    // A database that is not ready: the folder entries are off.
    list->setDatabase(std::make_shared<OX_Presets::Database>(b.library + "/busy.presetsdb"));
    b.press(40, 8, 2);
    EXPECT_EQ(menus.dump, golden("menu_busy.txt"));
}

TEST_F(Manager, MenuChoicesAndDialogs) {
    OX_View_PresetManager* m = make(OX_Rect{0, 0, 200, 100}, 2);
    list->getRoot()->addChild(std::make_unique<PresetVirtualFolder>("Favourites"));

    dialogs.answer("Create", {{"NameText", "  Pads  "}});
    menus.choose("Create New...");
    b.press(40, 8, 2);
    EXPECT_EQ(dialogs.lastDialog(), "OX_View_PresetManager.newFolder");
    EXPECT_TRUE(fs::is_directory(b.dir(*list, "Local") + "/Pads")) << "the name without its blanks";

    // The tree is rebuilt before the rename comes back: found by path again.
    dialogs.answer("Rename", {{"NameText", "Keys"}});
    menus.choose("Rename...");
    b.press(40, 16 + 8, 2);  // A01
    EXPECT_EQ(dialogs.lastValues().at("NameText"), "A01");
    EXPECT_TRUE(fs::is_directory(b.dir(*list, "Local") + "/Keys"));
    dialogs.answer("Rename", {{"NameText", "   "}});
    menus.choose("Rename...");
    b.press(40, 16 + 8, 2);
    EXPECT_EQ(list->getRoot()->countDescendants(true), 6u) << "a blank name changes nothing";

    menus.choose("On Open Expand to/all levels");
    b.press(40, 95, 2);
    EXPECT_EQ(list->getFolderExpansionLevel(), 999);
    menus.choose("Hidden Folders/Favourites");
    b.press(40, 95, 2);
    EXPECT_TRUE(list->findFolderByDBPath("/Favourites")->isHiddenInTree());
    EXPECT_TRUE(m->getMenuFolderPath().empty()) << "the frame goes with the menu";
}

TEST_F(Manager, FolderCountsWaitWhileTheMouseIsBusy) {
    OX_View_PresetManager* m = make(OX_Rect{0, 0, 200, 100}, 2);
    velorin::test::PresetLibrary lib;
    std::shared_ptr<OX_Presets::Database> db = useScannedLibrary(lib);
    if (HasFailure()) return;
    list->setCountClock([] { return 0.0; });  // the budget never runs out
    const vec2 p{190, 50};
    m->mouseDrag(&p);
    draw();
    PresetFolder* local = list->findFolderByDBPath("/Local");
    ASSERT_TRUE(local->isOnScreen());
    EXPECT_TRUE(local->isCountDirty()) << "a paint while the mouse is busy counts nothing";
    m->timer();
    EXPECT_TRUE(local->isCountDirty()) << "paused while the mouse is busy";
    m->mouseUp(&p);
    m->timer();
    EXPECT_FALSE(local->isCountDirty());
    list->setDatabase(nullptr);
}

// The paint that first shows stale folders counts them before it draws
// them, within its own budget; the timer counts what that left. Drawn as
// placeholders, the counts came in at the next tick and the tree was painted
// twice as the browser opened.
TEST_F(Manager, APaintCountsTheStaleFoldersItShowsWithinItsBudget) {
    make(OX_Rect{0, 0, 200, 100}, 2);
    velorin::test::PresetLibrary lib;
    std::shared_ptr<OX_Presets::Database> db = useScannedLibrary(lib);
    if (HasFailure()) return;

    int shown = 0;
    list->getRoot()->forEachInTree([&](PresetFolder* f) { shown += f->isCountDirty(); });
    ASSERT_GT(shown, 2);
    // Each look at the clock 3 ms later: the paint counts the first rows,
    // stops after its budget, and the timer's steps finish the walk.
    double clock = 0;
    list->setCountClock([&clock] { return clock += 0.003; });
    draw();
    PresetFolder* local = list->findFolderByDBPath("/Local");
    ASSERT_TRUE(local->isOnScreen());
    EXPECT_FALSE(local->isCountDirty()) << "counted by the paint";
    EXPECT_EQ(local->getDisplayName().find("(*)"), std::string::npos) << local->getDisplayName();
    EXPECT_GT(staleOnScreen(), 0) << "the paint's budget ran out";
    for (int tick = 0; tick < 20 && staleOnScreen() > 0; ++tick) {
        EXPECT_GE(list->getFolderCountState(), ModulePresetList::kCountsCollect);
        b.vm.timerTick();
    }
    EXPECT_EQ(staleOnScreen(), 0);
    list->setDatabase(nullptr);
}

// Counting and painting share a tick's frame: a tick counts folders either
// in its timer pass or in its paint, never in both. A save marks every count
// stale and redraws the tree; counted in both, its first tick took the timer's
// budget and the paint's together, and the paint besides.
TEST_F(Manager, ATickCountsFoldersInItsTimerPassOrInItsPaintNotBoth) {
    OX_View_PresetManager* m = make(OX_Rect{0, 0, 200, 200}, 8);
    velorin::test::PresetLibrary lib;
    std::shared_ptr<OX_Presets::Database> db = useScannedLibrary(lib);
    if (HasFailure()) return;
    // Each look at the clock 3 ms later: a step counts a few folders.
    double clock = 0;
    list->setCountClock([&clock] { return clock += 0.003; });
    draw();
    const int first = staleOnScreen();
    ASSERT_GT(first, 4) << "more stale rows than a step counts";

    // A paint is due: the timer pass leaves the counting to it.
    m->redraw();
    m->timer();
    EXPECT_EQ(staleOnScreen(), first);
    draw();
    const int painted = staleOnScreen();
    EXPECT_LT(painted, first) << "the paint counted the rows it shows";

    // No paint due: the timer pass counts, and the paint it asks for does not.
    m->timer();
    const int timed = staleOnScreen();
    EXPECT_LT(timed, painted);
    draw();
    EXPECT_EQ(staleOnScreen(), timed);

    for (int tick = 0; tick < 40 && staleOnScreen() > 0; ++tick) {
        m->timer();
        draw();
    }
    EXPECT_EQ(staleOnScreen(), 0) << "the counts all come in";
    list->setDatabase(nullptr);
}

// A save changes one count of the tree: the other rows keep theirs, none
// shows a placeholder, the count comes in the tick after the save's own
// repaint, and only its row is painted again, to the pixels a paint of the
// whole tree gives. Every counting row went to "(*)" and back, and the whole
// tree was painted with each step of the counts.
TEST_F(Manager, ASaveRepaintsOnlyTheRowsWhoseCountChanged) {
    OX_View_PresetManager* m = make(OX_Rect{0, 0, 200, 200}, 2);  // Local, A01, A02, User
    velorin::test::PresetLibrary lib;
    std::shared_ptr<OX_Presets::Database> db = useScannedLibrary(lib);
    if (HasFailure()) return;
    list->setCountClock([] { return 0.0; });  // the budget never runs out
    // A background, as every skin gives the tree: a paint covers what it paints.
    auto* background = new OX_Colour(&b.vm, "bg", 0x20242aff);
    b.vm.addColour(background);  // owned by the view manager
    m->setColour(background, OX_View_PresetManager::kBackground);
    std::vector<SetCount*> counting;
    for (const char* name : {"Ann", "Bob", "Cy"})
        counting.push_back(list->getRoot()->adoptChild(std::make_unique<SetCount>(name)));
    m->redraw();
    for (int tick = 0; tick < 4; ++tick) {
        b.vm.timerTick();
        draw();
    }
    ASSERT_EQ(counting[1]->getDisplayName(), "Bob (5)");
    ASSERT_EQ(staleOnScreen(), 0);
    ASSERT_EQ(dirtyArea().w, 0);

    counting[1]->presets = 6;
    list->handlePresetAdded(db.get(), -1);
    list->handlePresetFoldersRedrawn(db.get());
    for (SetCount* f : counting) {
        EXPECT_TRUE(f->isCountDirty());
        EXPECT_EQ(f->getDisplayName().find("(*)"), std::string::npos) << f->getDisplayName();
    }
    EXPECT_EQ(dirtyArea().w, 0) << "nothing of the tree changed yet";
    m->timer();
    EXPECT_TRUE(counting[1]->isCountDirty()) << "the save's own repaint goes first";
    list->handlePresetFoldersRedrawn(db.get());
    m->timer();  // a change at every tick holds the counts one tick only
    EXPECT_EQ(staleOnScreen(), 0);
    EXPECT_EQ(counting[1]->getDisplayName(), "Bob (6)");
    // Bob's row is the sixth: its line and half a line on either side.
    const OX_Rect area = dirtyArea();
    EXPECT_TRUE(area.holds(OX_Rect{0, 78, 184, 16})) << area.y << " " << area.h;
    EXPECT_LE(area.h, 2 * 16 + 4);

    b.vm.drawRegion(nullptr);  // the marked area only
    const std::vector<OX_PackedColour> partly = pixels();
    EXPECT_EQ(dirtyArea().w, 0);
    draw();
    EXPECT_TRUE(pixels() == partly) << "the row painted alone as in a paint of the whole tree";
    list->setDatabase(nullptr);
}

// The open browser nobody touches: once its counts are shown, the view
// timer's ticks neither count again nor ask the database anything.
TEST_F(Manager, AnUntouchedBrowserTicksWithoutAskingTheDatabase) {
    make(OX_Rect{0, 0, 200, 100}, 2);
    velorin::test::PresetLibrary lib;
    std::shared_ptr<OX_Presets::Database> db = lib.make();
    ASSERT_TRUE(lib.open(*db));
    db->waitForScan();
    db->setPollClock([this] { return now; });
    list->setDatabase(db);
    for (int tick = 0; tick < 10; ++tick) {
        now += 1.0 / 60.0;
        b.vm.timerTick();
        draw();
    }
    PresetFolder* local = list->findFolderByDBPath("/Local");
    ASSERT_TRUE(local->isOnScreen());
    EXPECT_FALSE(local->isCountDirty());
    EXPECT_EQ(list->getFolderCountState(), ModulePresetList::kCountsIdle);

    int statements = 0;
    db->setStatementHook([&](const char*) { ++statements; });
    for (int tick = 0; tick < 50; ++tick) {
        now += 1.0 / 60.0;
        b.vm.timerTick();
    }
    EXPECT_EQ(statements, 0);
    db->setStatementHook(nullptr);
    list->setDatabase(nullptr);
}

// Records the preset messages that reach the controls, with their list name.
class Listener : public OX_ViewControl {
public:
    Listener(OX_ViewMan* vm, const OX_Rect& r) : OX_ViewControl(vm, r) {
        initControl(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Listener"; }
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message >= 71 && message <= 73 && data) heard.push_back(std::to_string(message) + ":" + static_cast<const char*>(data));
        return OX_ViewControl::receive(sender, message, argument, data);
    }
    std::vector<std::string> heard;
};

TEST_F(Manager, AListWhoseDatabaseBecomesUsableIsAnnouncedOnce) {
    list = &b.makeList("Presets", {"Local", "User"});
    velorin::test::PresetLibrary lib;
    std::shared_ptr<OX_Presets::Database> db = lib.make();
    list->setDatabase(db);  // not opened yet: not usable
    auto* m = b.add<OX_View_PresetManager>(OX_Rect{0, 0, 200, 100});
    auto* listener = b.add<Listener>(OX_Rect{0, 120, 10, 10});
    m->setPresetListName("Presets");
    m->timer();
    EXPECT_TRUE(listener->heard.empty());
    ASSERT_TRUE(lib.open(*db));
    db->waitForScan();
    db->timerCallback();
    listener->heard.clear();
    m->timer();
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"73:Presets", "72:Presets", "71:Presets"}));
    listener->heard.clear();
    m->timer();
    EXPECT_TRUE(listener->heard.empty()) << "once";
    list->setDatabase(nullptr);
}

TEST_F(Manager, FolderChangesOnDiskReachTheTreeOnlyThroughTheirMessage) {
    OX_View_PresetManager* m = make(OX_Rect{0, 0, 200, 100}, 2);
    fs::create_directories(b.dir(*list, "Local") + "/New");
    m->setShown(false, OX_ViewControl::kAllLayers, false);
    m->setShown(true, OX_ViewControl::kAllLayers, false);
    EXPECT_EQ(list->findFolderByDBPath("/Local/New"), nullptr) << "showing the view does not go to the disk";
    std::string folderName = list->getPresetFolderName();
    b.root->send(0, 74, 0, folderName.data());
    EXPECT_NE(list->findFolderByDBPath("/Local/New"), nullptr);
}

TEST_F(Manager, Golden) {
    auto colour = [&](const char* name, uint32_t rgba) {
        auto* c = new OX_Colour(&b.vm, name, rgba);
        b.vm.addColour(c);  // owned by the view manager
        return c;
    };
    OX_View_PresetManager* m = make(OX_Rect{4, 4, 200, 120}, 9);
    m->setColour(colour("bg", 0x20242aff), OX_View_PresetManager::kBackground);
    m->setColour(colour("fg", 0xd8dce0ff), OX_View_PresetManager::kText);
    m->setColour(colour("hb", 0x3d6fb0ff), OX_View_PresetManager::kHiliteBack);
    m->setColour(colour("ht", 0xffffffff), OX_View_PresetManager::kHiliteText);
    m->setColour(colour("sb", 0x5a6068ff), OX_View_PresetManager::kScrollBorder);
    m->setColour(colour("sc", 0x8a9098ff), OX_View_PresetManager::kScrollBar);
    fs::create_directories(b.dir(*list, "Local") + "/A02/Deep");
    list->rebuildFolderTree();
    list->findFolderByDBPath("/Local")->setExpanded(true);
    list->setSelectedFolder(list->findFolderByDBPath("/Local/A03"), false);
    draw();
    EXPECT_TRUE(b.golden("presetmanager/tree.png"));
}

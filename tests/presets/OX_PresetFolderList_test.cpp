// The folder list of a preset list: the folders the view shows (a narrowed
// file tree keeps the virtual top-level folders beside it), the counts
// refreshed in small steps, the stale list rebuilt, refreshes coalesced while
// a scan runs, and the preferences the list offers.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "OrvexFrame/files/OX_FilesystemObserver.h"
#include "PresetDatabaseTestKit.h"
#include "PresetListTestKit.h"
#include "presets/OX_PresetBrowserPreferences.h"
#include "presets/OX_Sqlite.h"

namespace fs = boost::filesystem;
using velorin::test::MainList;
using velorin::test::makeTempDir;
using velorin::test::writeFile;

namespace {

// Holds the scan at one of its phases until opened (once; it stays open).
struct ScanGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool open = false;
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        reached = true;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
    }
    void awaitScan() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return reached; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

std::vector<std::string> describe(const std::vector<ModulePresetList::DisplayedFolder>& shown) {
    std::vector<std::string> out;
    for (const auto& s : shown) out.push_back(std::to_string(s.depth) + " " + s.folder->getDBPath());
    return out;
}

}  // namespace

TEST(PresetFolderList, DisplayedFoldersKeepTheVirtualOnesBesideANarrowedTree) {
    MainList m({"Local/A/A1/X.vxp", "Local/A/A2/Y.vxp", "Local/B/Z.vxp", "User/U.vxp"});
    ModulePresetList& list = *m.list;
    PresetFolder* tags = list.getRoot()->addChild(std::make_unique<PresetVirtualFolder>("Tags"));
    tags->addChild(std::make_unique<PresetVirtualFolder>("Bass"));
    tags->setExpanded(true);
    PresetFolder* hidden = list.getRoot()->addChild(std::make_unique<PresetVirtualFolder>("Junk"));
    hidden->setHidden(true);

    list.setDisplayRootFolderByPath("/Local/A", false);
    EXPECT_EQ(describe(list.collectDisplayedFolders(true)),
              (std::vector<std::string>{"1 /Local/A/A1", "1 /Local/A/A2", "1 /Tags", "2 /Tags/Bass"}));
    list.setDisplayRootFolderByPath("/", false);
    m.at("/Local")->setExpanded(false);
    const std::vector<std::string> all = describe(list.collectDisplayedFolders(true));
    EXPECT_EQ(all.front(), "1 /Local");
    EXPECT_NE(std::find(all.begin(), all.end(), "3 /Local/A/A1"), all.end());  // inside a collapsed folder
    EXPECT_EQ(std::find(all.begin(), all.end(), "1 /Junk"), all.end());
    const std::vector<std::string> visible = describe(list.collectDisplayedFolders(false));
    EXPECT_EQ(std::find(visible.begin(), visible.end(), "2 /Local/A"), visible.end());
}

TEST(PresetFolderList, CountsAreRefreshedForShownFoldersWithinABudget) {
    MainList m({"Local/A/X.vxp", "Local/B/Y.vxp", "Local/C/Z.vxp"});
    ModulePresetList& list = *m.list;
    double now = 0;
    list.setCountClock([&] { return now += 0.004; });  // every reading 4 ms later
    list.setDisplayRootFolderByPath("/", false);
    list.getRoot()->forEachInTree([](PresetFolder* f) { f->setOnScreen(true); });
    m.at("/Local/C")->setOnScreen(false);

    EXPECT_FALSE(list.updateFolderCountsStep(false));
    // The budget ends the walk after the third refreshed count (12 ms).
    EXPECT_TRUE(list.updateFolderCountsStep(true));
    int refreshed = 0;
    list.getRoot()->forEachInTree([&](PresetFolder* f) { refreshed += f != list.getRoot() && !f->isCountDirty(); });
    EXPECT_EQ(refreshed, 3);
    EXPECT_EQ(list.getFolderCountState(), 0);  // nothing unshown was passed

    list.handlePresetDisplayChanged(m.db.get());  // a change: counting starts over
    EXPECT_EQ(list.getFolderCountState(), 1);
    while (list.updateFolderCountsStep(true)) {
    }
    EXPECT_TRUE(m.at("/Local/C")->isCountDirty());  // not shown: not counted
    EXPECT_EQ(list.getFolderCountState(), 2);       // and the step stays active
    m.at("/Local/C")->setOnScreen(true);
    EXPECT_TRUE(list.updateFolderCountsStep(true));
    EXPECT_FALSE(m.at("/Local/C")->isCountDirty());
    EXPECT_EQ(list.getFolderCountState(), 0);
}

TEST(PresetFolderList, AStaleListIsRebuiltAndRescanned) {
    MainList m({"Local/A/X.vxp"});
    ModulePresetList& list = *m.list;
    fs::create_directories(m.lib.local + "/New");
    ASSERT_TRUE(list.checkPathExists(m.lib.local + "/Gone.vxp") == false);
    EXPECT_TRUE(list.isFolderListStale());
    list.updateFolderList();
    EXPECT_FALSE(list.isFolderListStale());
    EXPECT_NE(m.db->getState(), OX_Presets::Database::kReady);  // a scan started
    m.db->waitForScan();
    m.db->timerCallback();
    EXPECT_NE(m.at("/Local/New"), nullptr);

    // Nothing changed in the database since the last look: no rebuild.
    list.refreshFolderListIfChanged();
    m.host.takeMessages();
    list.refreshFolderListIfChanged();
    EXPECT_FALSE(m.host.sent(73));
    {
        OX_Sqlite::Database other(m.lib.dbPath);  // another process's write
        other.exec("UPDATE main.globals SET dbcc = dbcc + 1;");
    }
    list.refreshFolderListIfChanged();
    EXPECT_TRUE(m.host.sent(73));
}

TEST(PresetFolderList, PreferenceKeysForTheStoreAndTheMenu) {
    std::vector<const OX_PreferenceDescriptor*> keys;
    ModulePresetList::collectPreferenceKeys(keys);
    ASSERT_EQ(keys.size(), 18u);
    EXPECT_STREQ(keys[0]->name, "ShowJunk");
    EXPECT_STREQ(keys[17]->name, "Hide Duplicate Names Folder");
    const std::vector<const OX_PreferenceDescriptor*> menu = ModulePresetList::makeMenuPreferenceKeys();
    ASSERT_EQ(menu.size(), 15u);
    for (const OX_PreferenceDescriptor* d : menu)
        for (const char* notInMenu : {"Always Save Into User Folder", "Generational Save", "Scan On Startup"})
            EXPECT_STRNE(d->name, notInMenu);
    EXPECT_STREQ(menu[4]->name, "Profile Preset Scan");
}


// Folders appear while the list is refreshed again and again (sets dropped
// one after another, the view finding its list stale): the refreshes and the
// folder events of one scan cost at most one more scan. Before the scan has
// read the disk it finds every change by itself; once it has, the changes it
// may have missed are found by one rescan, never by one per refresh.
TEST(PresetFolderList, RefreshesDuringAScanOweAtMostOneRescan) {
    for (const char* heldAt : {"start", "walk"}) {
        SCOPED_TRACE(heldAt);
        MainList m({"Local/A/X.vxp"});
        ModulePresetList& list = *m.list;
        std::atomic<int> scans{0};
        ScanGate gate;
        m.db->setScanFaultHook([&](const char* phase) {
            if (std::string(phase) == "start") ++scans;
            if (std::string(phase) == heldAt) gate.wait();
        });
        const auto tick = [&] {
            if (list.isFolderListStale()) list.updateFolderList();
            m.db->timerCallback();
        };
        list.updateFolderList();
        gate.awaitScan();  // the scan stands at `heldAt`
        constexpr int kRefreshes = 6;
        std::vector<std::string> added;
        for (int i = 0; i < kRefreshes; ++i) {
            const std::string folder = m.lib.local + "/Set" + std::to_string(i);
            added.push_back(folder + "/P.vxp");
            writeFile(added.back(), "/*@Meta\n\n*/\n#OX=Velorin\n#cm=main\nv=1\n");
            OX_FilesystemObserver::Listener& events = m.db->fileEventListener();
            events.eventBatchBegin();
            events.pathCreated(folder, true);
            events.eventBatchEnd(false);
            list.updateFolderList();
            tick();
        }
        gate.release();
        for (int i = 0; i < 4; ++i) {
            m.db->waitForScan();
            tick();
        }
        EXPECT_EQ(m.db->getState(), OX_Presets::Database::kReady);
        EXPECT_EQ(scans.load(), std::string(heldAt) == "start" ? 1 : 2);
        for (const std::string& file : added) EXPECT_TRUE(m.db->findPresetIDForFile(file).second) << file;
        m.db->setScanFaultHook(nullptr);
    }
}

// A scan on its own thread while the main thread writes rows, marks and
// tags, ticks the timer and follows the change counter; a second instance
// following the first; an install's end on its worker while the main thread
// ticks. Checked for races under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "OrvexFrame/files/LogCapture.h"
#include "PresetDatabaseTestKit.h"
#include "presets/OX_Sqlite.h"

using velorin::test::PresetLibrary;
using velorin::test::RecordingDelegate;

TEST(PresetDatabaseThreads, ScanAndMainThreadWritesDoNotRace) {
    velorin::test::LogCapture quiet;
    PresetLibrary lib;
    for (int i = 0; i < 150; ++i)
        lib.add("Local/Folder" + std::to_string(i % 7) + "/P" + std::to_string(i) + ".vxp",
                velorin::test::patchText("Author:\n'A" + std::to_string(i) + "'\n\nCategories:\n'Bass:Sub, Pads:Warm'\n"));
    lib.add("User/Mine.vxp");
    auto db = lib.make();
    RecordingDelegate d;
    db->addDelegate(&d);
    lib.open(*db);
    auto follower = lib.make();
    lib.open(*follower);
    double now = 0;  // the follower reads the holder's scan flag once a second
    follower->setPollClock([&] { return now; });
    // Whatever the scan is doing, the main thread goes on working.
    for (int round = 0; round < 40; ++round) {
        db->timerCallback();
        follower->timerCallback();
        db->addPresetFile(lib.user + "/Mine.vxp", 0, false);
        const auto mine = db->findPresetIDForFile(lib.user + "/Mine.vxp");
        if (mine.second) {
            db->setFavourite(mine.first, round % 3);
            db->addTag(mine.first, 40000 + round % 4);
        }
        follower->syncChangeCounter();
        (void)db->getCachedFolderTree();
        (void)db->getScanProgress();
    }
    db->waitForScan();
    db->timerCallback();
    now += 1.0;
    follower->timerCallback();
    EXPECT_EQ(db->getState(), OX_Presets::Database::kReady);
    EXPECT_EQ(follower->getState(), OX_Presets::Database::kReady);
    EXPECT_GE(OX_Sqlite::queryInt64(db->getSqlite(), "SELECT count(*) FROM main.presets;"), 150);
    EXPECT_EQ(OX_Sqlite::queryInt64(db->getSqlite(), "SELECT scan FROM main.globals;"), 0);
    ASSERT_TRUE(db->hasCachedFolderTree());
    EXPECT_EQ(db->getCachedFolderTree()->top.children.at(0).children.size(), 7u);
    db->removeDelegate(&d);
}

// An install's end runs on its worker while the main thread ticks the
// timer and reads the trees: afterwards the folders the install made are
// in both trees and the scan flag is down, so the main thread finds the
// database ready with them.
TEST(PresetDatabaseThreads, AnInstallsEndOnItsWorkerBringsFoldersAndFlagInStep) {
    velorin::test::LogCapture quiet;
    PresetLibrary lib;
    lib.add("Local/A.vxp");
    auto db = lib.make();
    RecordingDelegate d;
    db->addDelegate(&d);
    lib.open(*db);
    db->waitForScan();
    db->timerCallback();
    db->markScanRequired();
    EXPECT_EQ(velorin::test::globalsValue(lib.dbPath, "scan"), 2);
    EXPECT_NE(db->getState(), OX_Presets::Database::kReady);
    for (int i = 0; i < 40; ++i) lib.add("User/Installed/Part" + std::to_string(i) + "/P.vxp");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        db->finishInstall();
        done.store(true);
    });
    while (!done.load()) {
        db->timerCallback();
        (void)db->getCachedFolderTree();
        (void)db->getScannedFolderTree();
    }
    worker.join();
    db->timerCallback();
    EXPECT_EQ(velorin::test::globalsValue(lib.dbPath, "scan"), 0);
    EXPECT_EQ(db->getState(), OX_Presets::Database::kReady);
    EXPECT_TRUE(db->containsScannedFolder(lib.user + "/Installed/Part39"));
    ASSERT_TRUE(db->hasCachedFolderTree());
    EXPECT_TRUE(db->getCachedFolderTree()->containsFileSystemPath(lib.user + "/Installed/Part39"));
    db->removeDelegate(&d);
}

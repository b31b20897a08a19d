// A scan on its own thread while the main thread writes rows, marks and
// tags, ticks the timer and follows the change counter; and a second
// instance following the first. Checked for races under ThreadSanitizer.
#include <gtest/gtest.h>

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

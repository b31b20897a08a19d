// The preset database following the disk: batches of file and folder events
// change exactly the rows they concern, events during a scan end in one scan,
// inconclusive batches rescan, and a real folder observer delivers.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <condition_variable>
#include <mutex>

#include "OrvexFrame/files/LogCapture.h"
#include "OrvexFrame/files/OX_FilesystemObserver.h"
#include "PresetDatabaseTestKit.h"
#include "TestEnv.h"
#include "platform/runloop/RunLoop.h"
#include "presets/OX_Sqlite.h"

namespace fs = boost::filesystem;
using OX_Presets::Database;
using OX_Presets::FoundID;
using velorin::test::LogCapture;
using velorin::test::PresetLibrary;
using velorin::test::writeFile;

namespace {

// Builds the text of a small preset for the main list. Tests vary the author to tell whether a
// file was read again. It goes between the quotes unescaped, so use names without a quote
// character.
std::string mainPatch(const std::string& author) {
    return "/*@Meta\n\nAuthor:\n'" + author + "'\n\n*/\n#OX=Velorin\n#cm=main\nv=1\n";
}

// Writes each callback down as text in the order of arrival, so that one comparison checks which
// notices came, how many and in what order.
struct Notices : OX_Presets::DatabaseUpdatesDelegate {
    std::vector<std::string> calls;
    void handleDatabaseState(Database*, int32_t state, bool) override { calls.push_back("state " + std::to_string(state)); }
    void handlePresetDisplayChanged(Database*) override { calls.push_back("display"); }
    void handlePresetListChanged(Database*) override { calls.push_back("list"); }
    void handlePresetFoldersChanged(Database*, bool rebuild) override {
        calls.push_back(rebuild ? "folders rebuilt" : "folders");
    }
    // Returns the calls and empties the list in one step, so each check sees only what came since
    // the previous take().
    std::vector<std::string> take() { return std::exchange(calls, {}); }
};

// A library on disk with an open database whose first scan has finished. The library is declared
// before the database so that it outlives it.
struct Ready {
    PresetLibrary lib;
    std::unique_ptr<Database> db;
    Notices notices;

    explicit Ready(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [name, bytes] : files) lib.add(name, bytes);
        db = lib.make();
        lib.open(*db);
        settle();
        // Registered only after the first scan has settled, so its reports are not recorded. The
        // take() that follows drops anything registering itself may have reported.
        db->addDelegate(&notices);
        notices.take();
    }
    // Members are destroyed in reverse order, so the notices go before the database. They must be
    // unregistered while both still exist.
    ~Ready() { db->removeDelegate(&notices); }
    // Waits for the scan thread first, because it is the timer callback afterwards that reports
    // the finished scan as ready. Called the other way round, the callback could find the scan
    // still running.
    void settle() {
        db->waitForScan();
        db->timerCallback();
    }
    // One batch of events.
    void batch(const std::function<void(OX_FilesystemObserver::Listener&)>& events, bool inconclusive = false) {
        // Events are handed straight to the database's listener, so a test decides what forms one
        // batch and need not wait for the real observer. The change on disk has to be made before
        // the call.
        OX_FilesystemObserver::Listener& l = db->fileEventListener();
        l.eventBatchBegin();
        events(l);
        l.eventBatchEnd(inconclusive);
    }
    // The second part of the result tells whether a row was found, the first is its ID.
    FoundID id(const std::string& relative) { return db->findPresetIDForFile(lib.folder + "/" + relative); }
    int64_t rowCount() {
        // Counts over a connection of its own, so it sees what was committed to the file and not
        // what the database object holds in memory.
        OX_Sqlite::Database check(lib.dbPath);
        return OX_Sqlite::queryInt64(check, "SELECT COUNT(*) FROM main.presets;");
    }
};

}  // namespace

// The row count follows the steps: 2 at the start, 3 with New, unchanged by renaming, moving and
// modifying Bass, 2 when it becomes a .bkp, 3 when it returns, 2 when it leaves the library and 1
// once New is removed. Only Keep is left.
TEST(PresetDatabaseEvents, FileEventsChangeTheirOwnRows) {
    Ready r({{"Local/Bass.vxp", mainPatch("Jo")}, {"Local/Sub/Keep.vxp", mainPatch("Al")}});
    const std::string local = r.lib.local;
    // This ID must survive the rename, the move and the modification below, because marks such as
    // the favourite are looked up by it.
    const int64_t bass = r.id("Local/Bass.vxp").first;
    ASSERT_TRUE(r.id("Local/Bass.vxp").second);

    // A new preset gets one row, however often its creation is reported.
    writeFile(local + "/New.vxp", mainPatch("Mo"));
    r.batch([&](auto& l) {
        l.pathCreated(local + "/New.vxp", false);
        l.pathCreated(local + "/New.vxp", false);
    });
    EXPECT_TRUE(r.id("Local/New.vxp").second);
    EXPECT_EQ(r.rowCount(), 3);
    // Two events in the batch, but one pair of notices: the lists are told per batch, not per
    // event.
    EXPECT_EQ(r.notices.take(), (std::vector<std::string>{"display", "list"}));

    // Renamed in its folder: the same row under the new name; moved: only
    // its folder changes.
    fs::rename(local + "/Bass.vxp", local + "/Lead.vxp");
    r.batch([&](auto& l) { l.pathRenamed(local + "/Bass.vxp", local + "/Lead.vxp", false); });
    EXPECT_EQ(r.id("Local/Lead.vxp"), (FoundID{bass, true}));
    fs::rename(local + "/Lead.vxp", local + "/Sub/Lead.vxp");
    r.batch([&](auto& l) { l.pathMoved(local + "/Lead.vxp", local + "/Sub/Lead.vxp", false); });
    EXPECT_EQ(r.id("Local/Sub/Lead.vxp"), (FoundID{bass, true}));
    // The mark is set so that the modification below can show the row was updated in place. A row
    // deleted and inserted anew would come without it.
    ASSERT_TRUE(r.db->setFavourite(bass, 2));

    // Modified: read again under its ID, its mark kept.
    writeFile(local + "/Sub/Lead.vxp", mainPatch("Zed"));
    r.batch([&](auto& l) { l.pathModified(local + "/Sub/Lead.vxp", false); });
    EXPECT_EQ(r.id("Local/Sub/Lead.vxp"), (FoundID{bass, true}));
    EXPECT_EQ(r.db->getMetaData(bass)->author, "Zed");
    EXPECT_EQ(r.db->getFavourite(bass), (FoundID{2, true}));
    // A file that cannot be read any more keeps its row.
    writeFile(local + "/Sub/Lead.vxp", "");
    r.batch([&](auto& l) { l.pathModified(local + "/Sub/Lead.vxp", false); });
    EXPECT_EQ(r.id("Local/Sub/Lead.vxp"), (FoundID{bass, true}));
    // Whole contents again, without an event, so that the file can be read as a preset when it
    // comes back from its .bkp name below.
    writeFile(local + "/Sub/Lead.vxp", mainPatch("Zed"));
    r.notices.take();

    // Renamed to a name that is no preset: a removal; and back: a creation.
    fs::rename(local + "/Sub/Lead.vxp", local + "/Sub/Lead.vxp.bkp");
    r.batch([&](auto& l) { l.pathRenamed(local + "/Sub/Lead.vxp", local + "/Sub/Lead.vxp.bkp", false); });
    EXPECT_FALSE(r.id("Local/Sub/Lead.vxp").second);
    EXPECT_EQ(r.rowCount(), 2);
    fs::rename(local + "/Sub/Lead.vxp.bkp", local + "/Sub/Lead.vxp");
    r.batch([&](auto& l) { l.pathRenamed(local + "/Sub/Lead.vxp.bkp", local + "/Sub/Lead.vxp", false); });
    // Only the presence of a row is checked, not its ID, since the old row was removed in between.
    EXPECT_TRUE(r.id("Local/Sub/Lead.vxp").second);
    EXPECT_EQ(r.rowCount(), 3);

    // Moved out of every preset folder: gone.
    const std::string outside = velorin::test::makeTempDir("outside") + "/Lead.vxp";
    fs::rename(local + "/Sub/Lead.vxp", outside);
    r.batch([&](auto& l) { l.pathMoved(local + "/Sub/Lead.vxp", outside, false); });
    EXPECT_EQ(r.rowCount(), 2);

    // A removed file without a row still refreshes the lists.
    r.notices.take();
    r.batch([&](auto& l) { l.pathRemoved(local + "/Never.vxp", false); });
    EXPECT_EQ(r.notices.take(), (std::vector<std::string>{"display", "list"}));
    fs::remove(local + "/New.vxp");
    r.batch([&](auto& l) { l.pathRemoved(local + "/New.vxp", false); });
    EXPECT_FALSE(r.id("Local/New.vxp").second);
    EXPECT_EQ(r.rowCount(), 1);
}

TEST(PresetDatabaseEvents, FolderEventsRebuildAndRescan) {
    Ready r({{"Local/Pads/Glass.vxp", mainPatch("Jo")}, {"Local/PadsX/Other.vxp", mainPatch("Jo")}});
    const std::string local = r.lib.local;

    writeFile(local + "/Leads/Saw.vxp", mainPatch("Jo"));
    r.batch([&](auto& l) { l.pathCreated(local + "/Leads", true); });
    // A created folder arrives as one event that names none of its files. The tree is rebuilt at
    // once and a scan started (state 2), and that scan finds Saw.vxp, hence the settle() before
    // looking for it.
    EXPECT_EQ(r.notices.take(), (std::vector<std::string>{"folders rebuilt", "state 2"}));
    r.settle();
    EXPECT_TRUE(r.id("Local/Leads/Saw.vxp").second);

    // A renamed folder takes its rows along, not those of a sibling that
    // only shares the name's beginning.
    fs::rename(local + "/Pads", local + "/Keys");
    // There is no settle() before the checks, so the rows must carry the new path as soon as the
    // batch ends. Matching the bare text "Pads" would also catch "PadsX/Other.vxp" and turn it
    // into "KeysX/Other.vxp".
    r.batch([&](auto& l) { l.pathRenamed(local + "/Pads", local + "/Keys", true); });
    EXPECT_TRUE(r.id("Local/Keys/Glass.vxp").second);
    EXPECT_TRUE(r.id("Local/PadsX/Other.vxp").second);

    fs::remove_all(local + "/Keys");
    r.batch([&](auto& l) { l.pathRemoved(local + "/Keys", true); });
    EXPECT_FALSE(r.id("Local/Keys/Glass.vxp").second);
    EXPECT_TRUE(r.id("Local/PadsX/Other.vxp").second);
}

TEST(PresetDatabaseEvents, EventsDuringAScanEndInOneScan) {
    Ready r({{"Local/A.vxp", mainPatch("Jo")}});
    const std::string path = r.lib.local + "/B.vxp";
    // The scan has read the folders (it waits at the end of its walk until
    // the events are in): the change may have come after it passed.
    std::mutex mutex;
    std::condition_variable changed;
    bool walked = false, eventsIn = false;
    // Runs on the scan's thread. It reports that the walk is over, then holds the scan there;
    // waiting releases the mutex, so the test can take it in the meantime.
    r.db->setScanFaultHook([&](const char* phase) {
        if (std::string(phase) != "walk") return;
        std::unique_lock<std::mutex> lock(mutex);
        walked = true;
        changed.notify_all();
        changed.wait(lock, [&] { return eventsIn; });
    });
    ASSERT_TRUE(r.db->startScan(false, false, false));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Only after this is B.vxp written, so the running scan cannot have met it and a later one
        // has to find it.
        changed.wait(lock, [&] { return walked; });
    }
    LogCapture log;
    writeFile(path, mainPatch("Jo"));
    // The renaming is only reported, not done on disk. It shows that a second kind of event is
    // blocked and logged too, while B.vxp stays in place to be found.
    r.batch([&](auto& l) {
        l.pathCreated(path, false);
        l.pathRenamed(path, path + "x", false);
    });
    EXPECT_TRUE(log.has("-creation of '" + path + "' blocked."));
    EXPECT_TRUE(log.has("-renaming of '" + path + "' to '" + path + "x' blocked."));
    EXPECT_TRUE(log.has("NOTE: file system changes blocked by database scan."));
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so the scan thread cannot miss the wake-up between testing the flag
        // and going to sleep.
        eventsIn = true;
    }
    changed.notify_all();
    r.db->waitForScan();
    // Removed between two scans: the first has ended and the next starts only in the timer
    // callback, so no scan is using the hook or the local variables it refers to.
    r.db->setScanFaultHook(nullptr);
    r.db->timerCallback();  // ready: the blocked changes start one scan
    EXPECT_EQ(r.db->getState(), Database::kScanStarted);
    r.settle();
    EXPECT_TRUE(r.id("Local/B.vxp").second);
    EXPECT_EQ(r.db->getState(), Database::kReady);
    // Two events were blocked, yet the one scan has used them up; a further timer call must not
    // start another.
    r.db->timerCallback();
    EXPECT_EQ(r.db->getState(), Database::kReady);  // no second scan
}

TEST(PresetDatabaseEvents, AnInconclusiveBatchRescans) {
    Ready r({{"Local/A.vxp", mainPatch("Jo")}});
    LogCapture log;
    writeFile(r.lib.local + "/B.vxp", mainPatch("Jo"));
    r.batch([&](auto& l) { l.pathCreated(r.lib.local + "/B.vxp", false); }, true);
    EXPECT_TRUE(log.has("NOTE: Encountered inconclusive filesystem event, rescan is required."));
    // Neither "display" nor "list" appears, so the creation in the batch is not announced by
    // itself. The row comes from the scan.
    EXPECT_EQ(r.notices.take(), (std::vector<std::string>{"state 2"}));
    r.settle();
    EXPECT_TRUE(r.id("Local/B.vxp").second);
}

TEST(PresetDatabaseEvents, TheObserverDeliversRealChanges) {
    Ready r({{"Local/A.vxp", mainPatch("Jo")}});
    ASSERT_NE(r.db->getFileObserver(), nullptr);
    writeFile(r.lib.local + "/Real.vxp", mainPatch("Jo"));
    // The main run loop has to run for the observer's events to arrive, so the test keeps it going
    // until the row exists or the time limit passes.
    EXPECT_TRUE(platform::runloop::RunLoop::main()->runUntil([&] { return r.id("Local/Real.vxp").second; }, 10.0));
}

// The first instance holds the lock on the library, so opening it a second time returns false.
// That follower gets no observer and refuses the batch.
TEST(PresetDatabaseEvents, AnInstanceWithoutTheLockChangesNothing) {
    Ready r({{"Local/A.vxp", mainPatch("Jo")}});
    auto follower = r.lib.make();
    EXPECT_FALSE(r.lib.open(*follower));
    follower->timerCallback();
    EXPECT_EQ(follower->getFileObserver(), nullptr);
    writeFile(r.lib.local + "/B.vxp", mainPatch("Jo"));
    OX_FilesystemObserver::Listener& l = follower->fileEventListener();
    EXPECT_FALSE(l.eventBatchBegin());
    // Sent although the batch was refused, and closed as inconclusive: neither the events nor the
    // request to rescan may have an effect.
    l.pathCreated(r.lib.local + "/B.vxp", false);
    l.pathRemoved(r.lib.local + "/A.vxp", false);
    l.eventBatchEnd(true);
    EXPECT_EQ(r.rowCount(), 1);
    // The count alone would not do: adding B and removing A would also leave 1.
    EXPECT_TRUE(r.id("Local/A.vxp").second);
}

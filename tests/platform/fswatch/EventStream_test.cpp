/*
 * Runs event streams against real folders and checks which records reach the callback. The fixture
 * makes a temporary root, schedules a stream on the main run loop and collects the delivered
 * batches; a test then changes files and pumps the loop until the flags it wants have arrived. A
 * check that something was not reported needs a settle or a later marker change first, or it would
 * pass just because nothing had been delivered yet. The notes of own changes and their time window
 * outlive a single stream, so the tests that use them clear or restore them.
 */
#include "platform/fswatch/EventStream.h"

#include "TestEnv.h"
#include "platform/runloop/RunLoop.h"
#include "platform/fswatch/OwnChanges.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform::fswatch;

namespace {

class EventStreamTest : public ::testing::Test {
protected:
    std::string root = velorin::test::makeTempDir("stream");
    std::shared_ptr<platform::runloop::RunLoop> loop = platform::runloop::RunLoop::main();
    // One entry for each call of the callback, so a test can count batches as well as records.
    std::vector<std::vector<Record>> batches;
    // Declared last and so destroyed first, while the batches its callback writes to and the loop
    // it is scheduled on still exist.
    std::unique_ptr<EventStream> stream;

    // Watches the temporary root unless other paths are given. Scheduling comes before start,
    // because start fails on a stream that has no run loop.
    void startStream(double latency = 0.0, uint32_t flags = kCreateFlagFileEvents | kCreateFlagNoDefer,
                     std::vector<std::string> paths = {}) {
        if (paths.empty()) paths = {root};
        stream = EventStream::create([this](const std::vector<Record>& b) { batches.push_back(b); }, paths, latency,
                                     flags);
        ASSERT_TRUE(stream);
        stream->scheduleWithRunLoop(loop);
        ASSERT_TRUE(stream->start());
    }

    // Flags of every record of `path` seen so far, ORed.
    uint32_t flagsOf(const std::string& path) const {
        uint32_t f = 0;
        for (const auto& b : batches)
            for (const auto& r : b)
                if (r.path == path) f |= r.flags;
        return f;
    }
    // A record without any flag set would count as not seen.
    bool seen(const std::string& path) const { return flagsOf(path) != 0; }

    // Pumps until every path has a record with at least the given flags.
    void expectRecords(const std::map<std::string, uint32_t>& expected) {
        // Flags beyond the wanted ones are accepted, so it does not matter whether changes were
        // merged into one record. The 10 seconds are only a limit: the wait ends as soon as the
        // condition holds.
        const bool ok = loop->runUntil(
            [&] {
                for (const auto& [path, flags] : expected)
                    if ((flagsOf(path) & flags) != flags) return false;
                return true;
            },
            10.0);
        if (!ok) {
            for (const auto& [path, flags] : expected)
                ADD_FAILURE() << path << ": want flags " << std::hex << flags << ", got " << flagsOf(path);
        }
    }

    // Lets whatever is in flight arrive.
    void settle() { loop->runFor(0.1); }

    std::string p(const std::string& rel) const { return root + "/" + rel; }
};

// Creates the file, or empties and rewrites an existing one. The file is closed on return, which
// matters because a stream reports a new file only once it is closed.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace

TEST_F(EventStreamTest, AFileIsCreatedWhenItIsClosedAfterWriting) {
    startStream();
    const std::string path = p("new.vxp");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "x", 1), 1);
    // Gives an early record the time to show up while the descriptor is still open.
    settle();
    EXPECT_FALSE(seen(path)) << "reported before it was closed";
    close(fd);
    expectRecords({{path, kFlagItemCreated | kFlagItemIsFile}});
    EXPECT_FALSE(flagsOf(path) & kFlagItemModified);
}

// The steps share one stream and build on each other, so their order matters: the file made by the
// first is renamed by the third, moved by the fourth and loses its permissions in the ninth.
TEST_F(EventStreamTest, EachKindOfChangeGivesItsRecord) {
    fs::create_directories(p("a"));
    fs::create_directories(p("b"));
    writeFile(p("a/old.vxp"), "1");
    startStream();

    struct Step {
        const char* what;
        std::function<void()> action;
        std::map<std::string, uint32_t> expected;
    };
    const std::vector<Step> steps = {
        {"create", [&] { writeFile(p("a/new.vxp"), "1"); }, {{p("a/new.vxp"), kFlagItemCreated | kFlagItemIsFile}}},
        {"modify", [&] { writeFile(p("a/old.vxp"), "22"); }, {{p("a/old.vxp"), kFlagItemModified | kFlagItemIsFile}}},
        {"rename in place",
         [&] { fs::rename(p("a/new.vxp"), p("a/renamed.vxp")); },
         {{p("a/new.vxp"), kFlagItemRenamed}, {p("a/renamed.vxp"), kFlagItemRenamed | kFlagItemIsFile}}},
        {"move to another folder",
         [&] { fs::rename(p("a/renamed.vxp"), p("b/renamed.vxp")); },
         {{p("a/renamed.vxp"), kFlagItemRenamed}, {p("b/renamed.vxp"), kFlagItemRenamed | kFlagItemIsFile}}},
        {"remove", [&] { fs::remove(p("a/old.vxp")); }, {{p("a/old.vxp"), kFlagItemRemoved}}},
        {"new folder with content",
         [&] {
             // The inner folder and its file can exist before the stream gets to watch the new
             // folder, so their records show that content already there is reported too.
             fs::create_directories(p("c/d"));
             writeFile(p("c/d/deep.vxp"), "1");
         },
         {{p("c"), kFlagItemCreated | kFlagItemIsDir},
          {p("c/d"), kFlagItemCreated | kFlagItemIsDir},
          {p("c/d/deep.vxp"), kFlagItemCreated | kFlagItemIsFile}}},
        {"file in the new folder", [&] { writeFile(p("c/later.vxp"), "1"); },
         {{p("c/later.vxp"), kFlagItemCreated | kFlagItemIsFile}}},
        {"link", [&] { fs::create_directory_symlink(p("b"), p("link")); },
         {{p("link"), kFlagItemCreated | kFlagItemIsSymlink}}},
        {"permissions", [&] { fs::permissions(p("b/renamed.vxp"), fs::perms::owner_read); },
         {{p("b/renamed.vxp"), kFlagItemInodeMetaMod}}},
        {"remove folder", [&] { fs::remove_all(p("c")); },
         {{p("c/d/deep.vxp"), kFlagItemRemoved}, {p("c"), kFlagItemRemoved | kFlagItemIsDir}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Without this a step could pass on records of an earlier one, as several steps touch the
        // same path.
        batches.clear();
        step.action();
        expectRecords(step.expected);
        const std::string what = step.what;
        if (what == "rename in place" || what == "move to another folder") {
            ASSERT_EQ(batches.size(), 1u) << "both halves of a rename belong to one batch";
        }
    }
    // The old half of a rename carries no kind: the item is gone.
    EXPECT_FALSE(flagsOf(p("a/renamed.vxp")) & kFlagItemIsFile);
}

TEST_F(EventStreamTest, AFolderMovedInsideKeepsReportingUnderItsNewPathAndNotOnceMovedOut) {
    fs::create_directories(p("a/sub"));
    fs::create_directories(p("b"));
    const std::string outside = velorin::test::makeTempDir("outside");
    startStream();

    fs::rename(p("a/sub"), p("b/sub"));
    expectRecords({{p("b/sub"), kFlagItemRenamed | kFlagItemIsDir}});
    // A write below the moved folder shows which path the stream now gives it: the new one has to
    // appear and the old one must not.
    writeFile(p("b/sub/f.vxp"), "1");
    expectRecords({{p("b/sub/f.vxp"), kFlagItemCreated}});
    EXPECT_FALSE(seen(p("a/sub/f.vxp")));

    batches.clear();
    fs::rename(p("b/sub"), outside + "/sub");
    expectRecords({{p("b/sub"), kFlagItemRenamed}});
    batches.clear();
    writeFile(outside + "/sub/g.vxp", "1");
    // Written after the file outside, so once this record has arrived, one for g.vxp would have
    // been seen as well.
    writeFile(p("b/marker"), "1");
    expectRecords({{p("b/marker"), kFlagItemCreated}});
    for (const auto& b : batches)
        for (const auto& r : b) EXPECT_EQ(r.path, p("b/marker"));
}

TEST_F(EventStreamTest, OwnChangesAreDroppedOnlyWhenAsked) {
    forgetOwnChanges();
    startStream(0.0, kCreateFlagFileEvents | kCreateFlagNoDefer | kCreateFlagIgnoreSelf);
    // The folder is made before it is noted. Its record is still dropped, since the loop has not
    // run in between.
    fs::create_directories(p("mine"));
    noteOwnChange(p("mine"));
    noteOwnChange(p("own.vxp"));
    writeFile(p("own.vxp"), "1");
    // Not noted itself; the note on the folder covers what lies below it.
    writeFile(p("mine/inner.vxp"), "1");
    writeFile(p("own.vxp.bak"), "1");  // a longer name is not the noted path
    expectRecords({{p("own.vxp.bak"), kFlagItemCreated}});
    settle();
    EXPECT_FALSE(seen(p("own.vxp")));
    EXPECT_FALSE(seen(p("mine")));
    EXPECT_FALSE(seen(p("mine/inner.vxp")));

    // A stream that watches own changes sees them.
    stream.reset();
    batches.clear();
    startStream();
    noteOwnChange(p("own.vxp"));
    // The file is still there from the first half, so this write gives Modified and not Created.
    writeFile(p("own.vxp"), "2");
    expectRecords({{p("own.vxp"), kFlagItemModified}});
    forgetOwnChanges();
}

// Notes in one folder after another, as an install makes them: a folder
// that is a link, or lies below one, is noted in its real form too.
TEST_F(EventStreamTest, NotesBelowLinkedFoldersCoverTheRealFolders) {
    forgetOwnChanges();
    // A long window keeps the notes from expiring during a slow run. The previous value is put
    // back at the end for the tests that follow.
    const double previous = setOwnChangeWindow(60.0);
    fs::create_directories(p("sets/plain"));
    fs::create_directories(p("elsewhere/real"));
    fs::create_directory_symlink(p("elsewhere/real"), p("sets/linked"));
    fs::create_directory_symlink(p("sets"), p("via"));
    noteOwnChange(p("sets/plain/a.vxp"));
    // The folder is a link to elsewhere/real, so this one note has to answer for the path as given
    // and for the real path.
    noteOwnChange(p("sets/linked/b.vxp"));
    noteOwnChange(p("sets/plain/c.vxp"));
    noteOwnChange(p("via/plain/d.vxp"));
    noteOwnChange(p("via/new/e.vxp"));  // a folder not made yet
    const std::string real = fs::canonical(p("elsewhere/real")).string();
    const std::string sets = fs::canonical(p("sets")).string();
    EXPECT_TRUE(isOwnChange(p("sets/linked/b.vxp")));
    EXPECT_TRUE(isOwnChange(real + "/b.vxp"));
    EXPECT_TRUE(isOwnChange(sets + "/plain/d.vxp"));
    // The folder new does not exist, so only the part before it can be resolved: via/new/e.vxp
    // becomes sets/new/e.vxp.
    EXPECT_TRUE(isOwnChange(sets + "/new/e.vxp"));
    // The files a.vxp and c.vxp were noted in plain, just before and just after the note in the
    // linked folder. A real folder carried over from one note to the next would show up here.
    EXPECT_FALSE(isOwnChange(real + "/a.vxp"));
    EXPECT_FALSE(isOwnChange(real + "/c.vxp"));
    EXPECT_FALSE(isOwnChange(sets + "/linked/d.vxp"));
    // Paths in other forms are noted and asked in their normal form.
    noteOwnChange(p("sets//plain/./f.vxp"));
    noteOwnChange(p("sets/plain/g/"));
    EXPECT_TRUE(isOwnChange(p("sets/plain/f.vxp")));
    // The two dots are folded in the text, giving sets/plain/g/h.vxp, which lies below the noted
    // g. Followed through the link they would lead to elsewhere instead, and nothing would match.
    EXPECT_TRUE(isOwnChange(p("sets/linked/../plain/g/h.vxp")));
    EXPECT_FALSE(isOwnChange(p("sets/plain/gh.vxp")));
    forgetOwnChanges();
    setOwnChangeWindow(previous);
}

TEST_F(EventStreamTest, OwnChangeNotesExpire) {
    forgetOwnChanges();
    // A window far longer than any pause of a busy machine while the note is
    // young, then one shorter than the wait that follows.
    const double previous = setOwnChangeWindow(60.0);
    noteOwnChange(p("x"));
    EXPECT_TRUE(isOwnChange(p("x")));
    EXPECT_TRUE(isOwnChange(p("x/y")));
    EXPECT_FALSE(isOwnChange(p("xy")));
    // The new window also applies to notes already made: at 10 ms, the note above has expired
    // after the wait of 50 ms.
    setOwnChangeWindow(0.01);
    loop->runFor(0.05);
    EXPECT_FALSE(isOwnChange(p("x")));
    setOwnChangeWindow(previous);
}

TEST_F(EventStreamTest, ChangesWithinTheLatencyComeAsOneCoalescedBatch) {
    // Without kCreateFlagNoDefer even the first change waits for the latency to pass, so all three
    // writes can land in one batch.
    startStream(0.3, kCreateFlagFileEvents);
    writeFile(p("one"), "1");
    writeFile(p("two"), "1");
    writeFile(p("one"), "2");
    expectRecords({{p("one"), kFlagItemCreated}, {p("two"), kFlagItemCreated}});
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].size(), 2u);
    // In the order first seen, with the flags of every change and the latest id.
    EXPECT_EQ(batches[0][0].path, p("one"));
    EXPECT_EQ(batches[0][0].flags, kFlagItemCreated | kFlagItemModified | kFlagItemIsFile);
    EXPECT_EQ(batches[0][1].flags, kFlagItemCreated | kFlagItemIsFile);
    // The file one was written again after two was made, so its merged record has the higher id
    // although it comes first.
    EXPECT_GT(batches[0][0].id, batches[0][1].id);
    EXPECT_LE(batches[0][0].id, EventStream::currentEventId());
}

TEST_F(EventStreamTest, StartFailsWhenNothingCanBeWatched) {
    // An empty list of paths is refused by create, while a path that does not exist is only
    // noticed by start.
    EXPECT_FALSE(EventStream::create([](const std::vector<Record>&) {}, {}, 0.0, 0));
    auto missing = EventStream::create([](const std::vector<Record>&) {}, {root + "/missing"}, 0.0, 0);
    ASSERT_TRUE(missing);
    missing->scheduleWithRunLoop(loop);
    EXPECT_FALSE(missing->start());
    EXPECT_FALSE(missing->isRunning());

    auto unscheduled = EventStream::create([](const std::vector<Record>&) {}, {root}, 0.0, 0);
    EXPECT_FALSE(unscheduled->start());

    // One folder that exists is enough.
    auto partly = EventStream::create([](const std::vector<Record>&) {}, {root + "/missing", root + "/"}, 0.0, 0);
    partly->scheduleWithRunLoop(loop);
    EXPECT_TRUE(partly->start());
    // The trailing slash is dropped from the stored path. The missing folder stays in the list but
    // is not counted as watched.
    EXPECT_EQ(partly->paths()[1], root);
    EXPECT_EQ(partly->watchedFolderCount(), 1u);
}

TEST_F(EventStreamTest, TheCallbackMayDestroyItsStream) {
    stream = EventStream::create(
        [this](const std::vector<Record>& b) {
            batches.push_back(b);
            // This destroys the stream while its own callback is running, so the batch is stored
            // first, and the stream must not use its members once the call returns.
            stream.reset();
        },
        {root}, 0.0, kCreateFlagNoDefer);
    stream->scheduleWithRunLoop(loop);
    ASSERT_TRUE(stream->start());
    writeFile(p("a"), "1");
    writeFile(p("b"), "1");
    EXPECT_TRUE(loop->runUntil([&] { return !stream; }, 10.0));
    settle();
    // Two files were written, but after the reset nothing more may be delivered.
    EXPECT_EQ(batches.size(), 1u);
}

TEST_F(EventStreamTest, AQueueOverflowAsksForARescanOfEveryWatchedFolder) {
    int limit = 0;
    // The limit stays 0 where this file cannot be read, and the test is then skipped.
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    if (limit <= 0 || limit > 100000) GTEST_SKIP() << "queue limit " << limit << " too large to overflow here";
    fs::create_directories(p("many"));
    startStream();
    // Two events per file (created, closed) overflow the queue while nobody reads it.
    for (int i = 0; i <= limit / 2 + 16; ++i) {
        const int fd = open(p("many/" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    // Made while the queue is already full, so no event announces these folders and the stream has
    // to find them by looking.
    fs::create_directories(p("later/sub"));
    expectRecords({{root, kFlagMustScanSubDirs | kFlagKernelDropped}});
    // Folders that appeared while records were lost are watched again.
    batches.clear();
    writeFile(p("later/sub/f"), "1");
    expectRecords({{p("later/sub/f"), kFlagItemCreated}});
}

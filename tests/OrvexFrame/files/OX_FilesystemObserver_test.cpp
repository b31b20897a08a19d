/*
 * Checks how raw file-system records become listener calls, first in pieces and then with real
 * changes on disk. Synthetic records go through interpretRecords, which asks a table instead of
 * the disk, and the resulting batch goes through deliverBatch to a listener that writes each call
 * as text. The delivery tests feed hand-made batches to listeners that throw or leave. The
 * ObserverTest fixture runs a real observer on a temporary folder, where nothing arrives until the
 * test pumps the main run loop. The last test covers the folder walk that decides what to watch
 * and how real folders map to links.
 */
#include "OrvexFrame/files/OX_FilesystemObserver.h"

#include "TestEnv.h"
#include "platform/runloop/RunLoop.h"
#include "platform/fswatch/EventStream.h"
#include "platform/fswatch/OwnChanges.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <map>
#include <unistd.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace bfs = boost::filesystem;
using namespace OX_FilesystemObserver;
using platform::fswatch::Record;

namespace {

// Writes every call as one line of text.
class RecordingListener : public Listener {
public:
    std::vector<std::string> calls;
    // Tests use this hook to act from inside a delivery: to unregister a listener, refresh the
    // observer or delete it.
    std::function<void(const std::string&)> onCall;  // runs after recording

    void pathCreated(const Path& p, bool dir) override { add("created " + p.string() + kind(dir)); }
    void pathRemoved(const Path& p, bool dir) override { add("removed " + p.string() + kind(dir)); }
    void pathModified(const Path& p, bool dir) override { add("modified " + p.string() + kind(dir)); }
    void pathRenamed(const Path& a, const Path& b, bool dir) override {
        add("renamed " + a.string() + " -> " + b.string() + kind(dir));
    }
    void pathMoved(const Path& a, const Path& b, bool dir) override {
        add("moved " + a.string() + " -> " + b.string() + kind(dir));
    }
    bool eventBatchBegin() override {
        add("begin");
        return true;
    }
    void eventBatchEnd(bool inconclusive) override { add(inconclusive ? "end inconclusive" : "end"); }

    // Matches by prefix, so that "end" and "end inconclusive" both count as a finished batch.
    int batchesEnded() const {
        return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                              [](const std::string& c) { return c.rfind("end", 0) == 0; }));
    }

private:
    static std::string kind(bool dir) { return dir ? " dir" : " file"; }
    void add(const std::string& c) {
        calls.push_back(c);
        if (onCall) onCall(c);
    }
};

// Answers the batch logic's questions from a table: path -> size, -1 for a
// folder, -2 for a file whose size cannot be read. Paths not listed do not exist.
class TableProbe : public detail::PathProbe {
public:
    std::map<std::string, long> entries;
    Status status(const Path& path) override {
        auto it = entries.find(path.string());
        // An unlisted path gives the default Status, which stands for "does not exist". A path
        // listed with -2 still exists here, so a failing size can be told apart from a missing
        // file.
        if (it == entries.end()) return {};
        return {true, it->second == -1};
    }
    std::optional<uint64_t> fileSize(const Path& path, std::string& error) override {
        auto it = entries.find(path.string());
        if (it == entries.end() || it->second == -2) {
            // The batch logic quotes this text in its "error accessing file size" message, which
            // the table of cases expects word for word.
            error = "No such file or directory";
            return std::nullopt;
        }
        return static_cast<uint64_t>(it->second);
    }
};

using namespace platform::fswatch;
constexpr uint32_t kFile = kFlagItemIsFile;
constexpr uint32_t kDir = kFlagItemIsDir;

// Takes records the whole way from interpretation to listener calls. A batch not marked for
// delivery gives an empty list, without even "begin", which is how ignored records are told from a
// batch that ends inconclusive. The link map and the message output are optional.
std::vector<std::string> runBatch(const std::vector<Record>& records, const std::map<std::string, long>& entries,
                                  const SymLinkMap& links = {}, std::vector<std::string>* messages = nullptr) {
    TableProbe probe;
    probe.entries = entries;
    const detail::Batch batch = detail::interpretRecords(records, links, probe);
    if (messages) *messages = batch.messages;
    RecordingListener listener;
    if (batch.deliver) detail::deliverBatch(batch, {&listener}, [](Listener*) { return true; });
    return listener.calls;
}

bool contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
}

}  // namespace

// ---- the batch logic, from synthetic records ----

TEST(FilesystemObserverBatch, RecordsBecomeTheDocumentedListenerCalls) {
    const std::string needRescan = "ERROR: Can not process fs events. Non conclusive or unknown operation. Need rescan!";
    struct Case {
        const char* name;
        // A record is path, flags and a number that log lines show in hex: 7 comes back as "(0x7)"
        // in the inode case.
        std::vector<Record> records;
        // The disk as it stands once the changes are over. It settles what a rename record means:
        // a path that is gone was the source, one that exists is the target. Hence a lone rename
        // of an existing file is reported as created, and of a missing one as removed.
        std::map<std::string, long> entries;
        // Left empty when the batch must not be delivered at all.
        std::vector<std::string> calls;
        std::string message;  // a line the batch must log, when not empty
    };
    // Sources and targets of renames are paired by file name across folders, or by folder when
    // only the name changed. In "two moves in one batch" the targets come as y, x, yet x still
    // goes to /w/b/x. When the counts differ, when both folder and name changed, or when a name
    // fits two targets, no pair is guessed: each rename is delivered with an empty target and the
    // batch ends inconclusive, so the listener knows to rescan. A modification of a file created
    // in the same batch is absorbed by its creation, even with other records in between.
    const std::vector<Case> cases = {
        {"finder metadata file", {{"/w/.DS_Store", kFlagItemModified | kFile, 1}}, {{"/w/.DS_Store", 4}}, {}, ""},
        {"file created", {{"/w/a.vxp", kFlagItemCreated | kFile, 1}}, {{"/w/a.vxp", 10}},
         {"begin", "created /w/a.vxp file", "end"}, ""},
        {"empty file created", {{"/w/a.vxp", kFlagItemCreated | kFile, 1}}, {{"/w/a.vxp", 0}}, {}, ""},
        {"empty file created and modified", {{"/w/a.vxp", kFlagItemCreated | kFlagItemModified | kFile, 1}},
         {{"/w/a.vxp", 0}}, {}, "possible problem observing '/w/a.vxp': file created and modified."},
        {"file gone before its size was read", {{"/w/a.vxp", kFlagItemCreated | kFile, 1}}, {},
         {}, "possible problem observing '/w/a.vxp': error accessing file size - 'No such file or directory'."},
        {"folder created", {{"/w/d", kFlagItemCreated | kDir, 1}}, {{"/w/d", -1}},
         {"begin", "created /w/d dir", "end"}, ""},
        {"created and removed", {{"/w/a.vxp", kFlagItemCreated | kFlagItemRemoved | kFile, 1}}, {}, {}, ""},
        {"link created and removed, still there",
         {{"/w/l", kFlagItemCreated | kFlagItemRemoved | kFlagItemIsSymlink, 1}}, {{"/w/l", -1}},
         {"begin", "created /w/l dir", "end"}, ""},
        {"link created and removed, gone",
         {{"/w/l", kFlagItemCreated | kFlagItemRemoved | kFlagItemIsSymlink, 1}}, {},
         {"begin", "removed /w/l file", "end"}, ""},
        {"cloned", {{"/w/a.vxp", kFlagItemCloned | kFile, 1}}, {{"/w/a.vxp", 3}},
         {"begin", "created /w/a.vxp file", "end"}, ""},
        {"removed, kind from the flags", {{"/w/d", kFlagItemRemoved | kDir, 1}}, {},
         {"begin", "removed /w/d dir", "end"}, ""},
        {"removed, kind unknown", {{"/w/a", kFlagItemRemoved, 1}}, {}, {"begin", "removed /w/a file", "end"}, ""},
        {"modified, kind from the status", {{"/w/d", kFlagItemModified, 1}}, {{"/w/d", -1}},
         {"begin", "modified /w/d dir", "end"}, ""},
        {"rename in place",
         {{"/w/old.vxp", kFlagItemRenamed, 1}, {"/w/new.vxp", kFlagItemRenamed | kFile, 2}}, {{"/w/new.vxp", 5}},
         {"begin", "renamed /w/old.vxp -> /w/new.vxp file", "end"}, ""},
        {"move between folders",
         {{"/w/a/x.vxp", kFlagItemRenamed, 1}, {"/w/b/x.vxp", kFlagItemRenamed | kFile, 2}}, {{"/w/b/x.vxp", 5}},
         {"begin", "moved /w/a/x.vxp -> /w/b/x.vxp file", "end"}, ""},
        {"two moves in one batch",
         {{"/w/a/x", kFlagItemRenamed, 1},
          {"/w/a/y", kFlagItemRenamed, 2},
          {"/w/b/y", kFlagItemRenamed | kFile, 3},
          {"/w/b/x", kFlagItemRenamed | kFile, 4}},
         {{"/w/b/x", 1}, {"/w/b/y", 1}},
         {"begin", "moved /w/a/x -> /w/b/x file", "moved /w/a/y -> /w/b/y file", "end"}, ""},
        {"moved in from outside", {{"/w/x.vxp", kFlagItemRenamed | kFile, 1}}, {{"/w/x.vxp", 5}},
         {"begin", "created /w/x.vxp file", "end"}, ""},
        {"moved out", {{"/w/x.vxp", kFlagItemRenamed, 1}}, {}, {"begin", "removed /w/x.vxp file", "end"}, ""},
        {"created then modified",
         {{"/w/a.vxp", kFlagItemCreated | kFile, 1}, {"/w/b.vxp", kFlagItemModified | kFile, 2},
          {"/w/a.vxp", kFlagItemModified | kFile, 3}},
         {{"/w/a.vxp", 5}, {"/w/b.vxp", 5}},
         {"begin", "created /w/a.vxp file", "modified /w/b.vxp file", "end"}, ""},
        {"several created, modified in another order",
         {{"/w/c.vxp", kFlagItemCreated | kFile, 1}, {"/w/a.vxp", kFlagItemCreated | kFile, 2},
          {"/w/b.vxp", kFlagItemModified | kFile, 3}, {"/w/a.vxp", kFlagItemModified | kFile, 4},
          {"/w/c.vxp", kFlagItemModified | kFile, 5}},
         {{"/w/a.vxp", 5}, {"/w/b.vxp", 5}, {"/w/c.vxp", 5}},
         {"begin", "created /w/c.vxp file", "created /w/a.vxp file", "modified /w/b.vxp file", "end"}, ""},
        {"extended attributes only", {{"/w/a", kFlagItemXattrMod, 1}, {"/w/b", kFlagItemFinderInfoMod, 2}},
         {{"/w/a", 1}, {"/w/b", 1}}, {}, ""},
        {"inode metadata only", {{"/w/a", kFlagItemInodeMetaMod | kFile, 7}}, {{"/w/a", 1}},
         {"begin", "end inconclusive"}, "unprocessed fs event #0:'/w/a' - ItemInodeMetaMod, ItemIsFile (0x7)"},
        {"queue overflow", {{"/w", kFlagMustScanSubDirs | kFlagKernelDropped, 9}}, {{"/w", -1}},
         {"begin", "end inconclusive"}, "unprocessed fs event #0:'/w' - MustScanSubDirs, KernelDropped (0x9)"},
        {"inconclusive record beside a good one",
         {{"/w/a", kFlagItemCreated | kFile, 1}, {"/w/b", kFlagRootChanged, 2}}, {{"/w/a", 1}},
         {"begin", "created /w/a file", "end inconclusive"}, ""},
        {"rename counts differ",
         {{"/w/a", kFlagItemRenamed, 1}, {"/w/b", kFlagItemRenamed, 2}, {"/w/c", kFlagItemRenamed | kFile, 3}},
         {{"/w/c", 1}},
         {"begin", "renamed /w/a ->  file", "renamed /w/b ->  file", "renamed /w/c ->  file", "end inconclusive"},
         needRescan},
        {"rename to another folder under another name",
         {{"/w/a/x", kFlagItemRenamed, 1}, {"/w/b/y", kFlagItemRenamed | kFile, 2}}, {{"/w/b/y", 1}},
         {"begin", "renamed /w/a/x ->  file", "renamed /w/b/y ->  file", "end inconclusive"}, needRescan},
        {"a name that matches twice",
         {{"/w/a/x", kFlagItemRenamed, 1},
          {"/w/q/z", kFlagItemRenamed, 2},
          {"/w/b/x", kFlagItemRenamed | kFile, 3},
          {"/w/c/x", kFlagItemRenamed | kFile, 4}},
         {{"/w/b/x", 1}, {"/w/c/x", 1}},
         {"begin", "renamed /w/a/x ->  file", "renamed /w/q/z ->  file", "renamed /w/b/x ->  file",
          "renamed /w/c/x ->  file", "end inconclusive"},
         needRescan},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> messages;
        EXPECT_EQ(runBatch(c.records, c.entries, {}, &messages), c.calls);
        if (!c.message.empty()) {
            // The wanted line only has to be among the messages, so other lines a case logs do not
            // fail it.
            EXPECT_TRUE(contains(messages, c.message)) << "missing log line: " << c.message;
        }
    }
}

// Records carry the real path. It is translated before the disk is asked, which is why the table
// lists /w/linked/a.vxp and not the path below /real. The removal has no type flag and nothing is
// left to inspect, so "dir" can only come from the link map.
TEST(FilesystemObserverBatch, ChangesBelowALinkedFolderAreReportedUnderTheLink) {
    const SymLinkMap links = {{"/real/presets", "/w/linked"}, {"/real/foo", "/w/foo-link"}};
    // A folder removed at the link's own path is a folder, though it is gone.
    EXPECT_EQ(runBatch({{"/real/presets/a.vxp", kFlagItemCreated | kFile, 1}, {"/w/linked", kFlagItemRemoved, 2}},
                       {{"/w/linked/a.vxp", 1}}, links),
              (std::vector<std::string>{"begin", "created /w/linked/a.vxp file", "removed /w/linked dir", "end"}));
    // Only whole path elements match.
    EXPECT_EQ(runBatch({{"/real/foobar/a.vxp", kFlagItemRemoved | kFile, 1}}, {}, links),
              (std::vector<std::string>{"begin", "removed /real/foobar/a.vxp file", "end"}));
}

// Pairs are tried in order and the first match ends the search, so "/x/foo" hides the longer
// "/x/foo/inner" behind it. A source ending in a slash matches only below itself: "/t/" takes
// "/t/a" but leaves "/tx" to the later "/" pair, which fits any absolute path.
TEST(FilesystemObserverBatch, MapSymLinkPath) {
    const SymLinkMap links = {{"/x/foo", "/home/l"}, {"/x/foo/inner", "/never"}, {"/t/", "/u/"}, {"/", "/root-link"}};
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/x/foo", "/home/l"},
        {"/x/foo/", "/home/l/"},
        {"/x/foo/a/b.vxp", "/home/l/a/b.vxp"},
        {"/x/foo/inner/c", "/home/l/inner/c"},  // the first pair wins
        {"/x/foobar/c", "/root-link/x/foobar/c"},
        {"/t/a", "/u/a"},
        {"/tx", "/root-link/tx"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(detail::mapSymLinkPath(in, links).string(), out) << in;
    // Without a matching pair the path comes back as it was.
    EXPECT_EQ(detail::mapSymLinkPath("/x/foobar", {{"/x/foo", "/l"}}).string(), "/x/foobar");
    EXPECT_EQ(detail::mapSymLinkPath("relative/a", {}).string(), "relative/a");
}

// The names come out in a fixed order that does not follow the order in which the flags were
// combined here.
TEST(FilesystemObserverBatch, FlagNamesAndEventTexts) {
    std::vector<std::string> messages;
    EXPECT_EQ(detail::flagsToString(0, &messages), "");
    EXPECT_EQ(detail::flagsToString(kFlagItemCloned | kFlagItemCreated | kFlagMustScanSubDirs | kFlagItemIsFile, &messages),
              "MustScanSubDirs, ItemCreated, ItemIsFile, ItemCloned");
    EXPECT_TRUE(messages.empty());
    // Bit 0x100 has a name and the top bit has none. The known name is still returned, and only
    // the remainder, 0x80000000, goes into the message.
    EXPECT_EQ(detail::flagsToString(0x80000100u, &messages), "ItemCreated");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "ERROR: flags 0b10000000000000000000000100000000 contain unmapped flags 0x80000000");

    // A fresh Event counts as a file, so the texts below say "file" until isDirectory is set.
    Event e;
    e.path = "/w/a";
    e.toPath = "/w/b";
    const std::vector<std::pair<EventKind, std::string>> texts = {
        {EventKind::Created, "file '/w/a' created."},   {EventKind::Removed, "file '/w/a' removed."},
        {EventKind::Modified, "file '/w/a' modified."}, {EventKind::Renamed, "file '/w/a' renamed to '/w/b'."},
        {EventKind::Moved, "file '/w/a' moved to '/w/b'."},
    };
    for (const auto& [kind, text] : texts) {
        e.kind = kind;
        EXPECT_EQ(detail::describeEvent(e), text);
    }
    e.isDirectory = 1;
    e.kind = EventKind::Created;
    EXPECT_EQ(detail::describeEvent(e), "dir '/w/a' created.");
}

// ---- delivery ----

namespace {

// Records each call before throwing, so a test can see that the call arrived and that later ones
// still follow.
class ThrowingListener : public RecordingListener {
public:
    bool standard = true;
    void pathCreated(const Path& p, bool dir) override {
        RecordingListener::pathCreated(p, dir);
        if (standard) throw std::runtime_error("listener failed");
        // An int is not caught by a handler for std::exception, so delivery also needs one that
        // catches everything.
        throw 42;
    }
    void eventBatchEnd(bool inconclusive) override {
        RecordingListener::eventBatchEnd(inconclusive);
        throw std::runtime_error("end failed");
    }
};

detail::Batch twoCreations() {
    detail::Batch b;
    b.deliver = true;
    Event e;
    e.kind = EventKind::Created;
    e.path = "/w/a";
    b.events.push_back(e);
    e.path = "/w/b";
    b.events.push_back(e);
    // The third event is of a kind that must not reach a listener. The expected lists below have
    // no line for it, so they fail if it is delivered.
    e.kind = EventKind::Dropped;
    e.path = "/w/dropped";
    b.events.push_back(e);
    return b;
}

}  // namespace

TEST(FilesystemObserverDelivery, AThrowingListenerDoesNotKeepTheOthersFromTheBatch) {
    for (bool standard : {true, false}) {
        ThrowingListener bad;
        bad.standard = standard;
        RecordingListener before, after;
        detail::deliverBatch(twoCreations(), {&before, &bad, &after}, [](Listener*) { return true; });
        const std::vector<std::string> all = {"begin", "created /w/a file", "created /w/b file", "end"};
        EXPECT_EQ(before.calls, all);
        // The failing listener itself also gets the full batch: a throw at /w/a must not cost it
        // /w/b or the end, so each call has to be guarded on its own.
        EXPECT_EQ(bad.calls, all);
        EXPECT_EQ(after.calls, all);
    }
}

// Each event goes to the listeners in turn before the next event starts. The membership check has
// to run before every single call: the second listener hears "begin", is removed while the first
// handles /w/a, and then gets neither creation nor an end.
TEST(FilesystemObserverDelivery, EventMajorOrderAndListenersLeavingMidBatch) {
    std::vector<std::string> order;
    RecordingListener first, second;
    std::vector<Listener*> registered = {&first, &second};
    first.onCall = [&](const std::string& c) {
        order.push_back("1 " + c);
        // The first listener sends the second away after the first event.
        if (c == "created /w/a file") registered.pop_back();
    };
    second.onCall = [&](const std::string& c) { order.push_back("2 " + c); };
    detail::deliverBatch(twoCreations(), registered, [&](Listener* l) {
        return std::find(registered.begin(), registered.end(), l) != registered.end();
    });
    EXPECT_EQ(order, (std::vector<std::string>{"1 begin", "2 begin", "1 created /w/a file", "1 created /w/b file", "1 end"}));
}

// ---- the observer ----

namespace {

class ObserverTest : public ::testing::Test {
protected:
    std::string root = velorin::test::makeTempDir("observed");
    std::shared_ptr<platform::runloop::RunLoop> loop = platform::runloop::RunLoop::main();
    RecordingListener listener;
    // Declared last and therefore destroyed first, while the listener and the loop still exist.
    std::unique_ptr<FSEventObserver> observer = FSEventObserver::create(false, 0.0);

    void SetUp() override { observer->addListener(&listener); }
    // Needs a live observer, so a test that deletes it has to put another in its place.
    void TearDown() override { observer->removeListener(&listener); }

    std::string p(const std::string& rel) const { return root + "/" + rel; }

    // Runs `action` and pumps the main loop until one more batch has ended;
    // returns the calls of that batch.
    std::vector<std::string> batchAfter(const std::function<void()>& action) {
        // Cleared before the action, so that an end left over from an earlier batch can't satisfy
        // the wait below at once.
        listener.calls.clear();
        action();
        EXPECT_TRUE(loop->runUntil([&] { return listener.batchesEnded() >= 1; }, 10.0)) << "no batch arrived";
        return listener.calls;
    }
};

// A failed ASSERT leaves only this helper. The calling test goes on and then fails at its own
// expectation.
void write(const std::string& path, const std::string& text) {
    ASSERT_TRUE(velorin::test::writeFile(path, text));
}

}  // namespace

// The steps build on each other: each one changes the file or folder that an earlier one left
// behind, so their order matters. Every step waits for its own batch, which keeps two changes from
// being merged into one.
TEST_F(ObserverTest, RealChangesArriveAsTheDocumentedListenerCalls) {
    bfs::create_directories(p("a"));
    bfs::create_directories(p("b"));
    // Watching starts after the folders are made, so that their creation does not turn up in the
    // first batch.
    ASSERT_TRUE(observer->observe(Path(root)));
    EXPECT_TRUE(observer->isWatching());

    EXPECT_EQ(batchAfter([&] { write(p("a/x.vxp"), "one"); }),
              (std::vector<std::string>{"begin", "created " + p("a/x.vxp") + " file", "end"}));
    EXPECT_EQ(batchAfter([&] { write(p("a/x.vxp"), "two"); }),
              (std::vector<std::string>{"begin", "modified " + p("a/x.vxp") + " file", "end"}));
    EXPECT_EQ(batchAfter([&] { bfs::rename(p("a/x.vxp"), p("a/y.vxp")); }),
              (std::vector<std::string>{"begin", "renamed " + p("a/x.vxp") + " -> " + p("a/y.vxp") + " file", "end"}));
    EXPECT_EQ(batchAfter([&] { bfs::rename(p("a/y.vxp"), p("b/y.vxp")); }),
              (std::vector<std::string>{"begin", "moved " + p("a/y.vxp") + " -> " + p("b/y.vxp") + " file", "end"}));
    EXPECT_EQ(batchAfter([&] { bfs::create_directory(p("c")); }),
              (std::vector<std::string>{"begin", "created " + p("c") + " dir", "end"}));
    // Folder c did not exist when watching began, so this shows that new folders are covered
    // without another observe().
    EXPECT_EQ(batchAfter([&] { write(p("c/z.vxp"), "in a new folder"); }),
              (std::vector<std::string>{"begin", "created " + p("c/z.vxp") + " file", "end"}));
    EXPECT_EQ(batchAfter([&] { bfs::remove(p("b/y.vxp")); }),
              (std::vector<std::string>{"begin", "removed " + p("b/y.vxp") + " file", "end"}));

    EXPECT_TRUE(observer->stop());
    EXPECT_FALSE(observer->isWatching());
    listener.calls.clear();
    write(p("a/after-stop.vxp"), "1");
    // An absent event can't be waited for, so the loop runs for a short while to give a stray one
    // the chance to arrive.
    loop->runFor(0.1);
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(ObserverTest, ALinkedFolderIsWatchedAndReportedUnderItsLink) {
    const std::string outside = velorin::test::makeTempDir("real");
    bfs::create_directories(outside + "/presets");
    bfs::create_directory_symlink(outside + "/presets", p("linked"));
    bfs::create_directory_symlink(root, p("loop"));  // back to the root: walked once
    ASSERT_TRUE(observer->observe(std::vector<Path>{root}));
    // The map holds resolved paths, and the temporary folder may itself lie behind a link, so the
    // expected value is resolved too.
    const std::string real = bfs::canonical(outside + "/presets").string();
    // The link back to the root adds no pair, because its target is already being watched.
    ASSERT_EQ(observer->getSymLinkMap().size(), 1u);
    EXPECT_EQ(observer->getSymLinkMap()[0].first.string(), real);
    EXPECT_EQ(observer->getSymLinkMap()[0].second.string(), p("linked"));

    // The file is written through its real path, outside the observed root, and is still reported
    // under the link.
    EXPECT_EQ(batchAfter([&] { write(outside + "/presets/x.vxp", "1"); }),
              (std::vector<std::string>{"begin", "created " + p("linked/x.vxp") + " file", "end"}));
}

// Adding a listener twice must register it once, or each line of the batch would appear twice.
// Removing one that was never added has no effect on the others.
TEST_F(ObserverTest, ListenerRegistration) {
    RecordingListener other;
    observer->addListener(&listener);  // already there
    observer->removeListener(&other);  // never there
    ASSERT_TRUE(observer->observe(Path(root)));
    EXPECT_EQ(batchAfter([&] { write(p("x"), "1"); }),
              (std::vector<std::string>{"begin", "created " + p("x") + " file", "end"}));
}

TEST_F(ObserverTest, OwnNotedChangesAreNotReported) {
    // Noted changes are kept outside the observer, so they are emptied before and after to keep
    // tests from affecting each other.
    platform::fswatch::forgetOwnChanges();
    ASSERT_TRUE(observer->observe(Path(root)));
    // The note has to come before the write, so that it is in place when the event arrives.
    platform::fswatch::noteOwnChange(p("mine.vxp"));
    EXPECT_EQ(batchAfter([&] {
                  write(p("mine.vxp"), "1");
                  // A foreign change in the same action gives the wait a batch that is reported.
                  // Its lines then show that the noted file was left out.
                  write(p("theirs.vxp"), "1");
              }),
              (std::vector<std::string>{"begin", "created " + p("theirs.vxp") + " file", "end"}));
    platform::fswatch::forgetOwnChanges();

    // An observer that watches its own changes reports them.
    auto watching = FSEventObserver::create(true, 0.0);
    RecordingListener own;
    watching->addListener(&own);
    ASSERT_TRUE(watching->observe(Path(root)));
    platform::fswatch::noteOwnChange(p("mine2.vxp"));
    write(p("mine2.vxp"), "1");
    // Only the presence of the line is checked here, not the whole batch.
    EXPECT_TRUE(loop->runUntil([&] { return own.batchesEnded() >= 1; }, 10.0));
    EXPECT_TRUE(contains(own.calls, "created " + p("mine2.vxp") + " file"));
    watching->removeListener(&own);
    platform::fswatch::forgetOwnChanges();
}

TEST_F(ObserverTest, ObserveFailsWhenNothingCanBeWatched) {
    EXPECT_FALSE(observer->observe(std::vector<Path>{}));
    EXPECT_FALSE(observer->observe(Path(root + "/missing")));
    EXPECT_FALSE(observer->isWatching());
    // Stopping an observer that watches nothing counts as success.
    EXPECT_TRUE(observer->stop());

    // A failed observe ends the previous watch too.
    ASSERT_TRUE(observer->observe(Path(root)));
    EXPECT_FALSE(observer->observe(Path(root + "/missing")));
    EXPECT_FALSE(observer->isWatching());
}

TEST_F(ObserverTest, RefreshFromInsideABatchDropsVanishedFoldersAndKeepsReporting) {
    bfs::create_directories(p("keep"));
    bfs::create_directories(p("gone"));
    // The missing folder is left out, while both spellings of keep stay in the list as separate
    // entries: keep, gone and keep/../keep make three. Even so, a change in keep is reported only
    // once.
    ASSERT_TRUE(observer->observe(std::vector<Path>{p("keep"), p("gone"), p("missing"), p("keep/../keep")}));
    EXPECT_EQ(observer->getObservedDirs().size(), 3u);
    EXPECT_EQ(batchAfter([&] { bfs::remove(p("gone")); }),
              (std::vector<std::string>{"begin", "removed " + p("gone") + " dir", "end"}));

    RecordingListener second;
    observer->addListener(&second);
    // Refreshes while the batch is still being delivered, from the first listener's end call. The
    // second listener has yet to get its own end, so delivery must survive the watch being rebuilt
    // under it.
    listener.onCall = [&](const std::string& c) {
        if (c.rfind("end", 0) == 0) {
            EXPECT_TRUE(observer->refresh());
        }
    };
    EXPECT_EQ(batchAfter([&] { write(p("keep/a"), "1"); }),
              (std::vector<std::string>{"begin", "created " + p("keep/a") + " file", "end"}));
    // Removed before the next batch, which has to arrive through the rebuilt watch without another
    // refresh.
    listener.onCall = nullptr;
    EXPECT_EQ(second.calls, (std::vector<std::string>{"begin", "created " + p("keep/a") + " file", "end"}))
        << "the listener after the refreshing one still ends its batch";
    // The refresh dropped the removed folder, and the two spellings of keep remain.
    EXPECT_EQ(observer->getObservedDirs().size(), 2u);
    EXPECT_EQ(batchAfter([&] { write(p("keep/b"), "1"); }),
              (std::vector<std::string>{"begin", "created " + p("keep/b") + " file", "end"}));
    observer->removeListener(&second);
}

// The observer is destroyed while its own delivery is still running, so what runs after the
// listener returns must not touch it. The first listener gets the creation before the second does,
// so the second may have heard "begin" at most.
TEST_F(ObserverTest, AListenerMayDeleteTheObserverDuringABatch) {
    ASSERT_TRUE(observer->observe(Path(root)));
    RecordingListener second;
    observer->addListener(&second);
    listener.onCall = [&](const std::string& c) {
        // reset() also empties the pointer, which is the sign the loop below waits for, and a
        // second "created" call would then find nothing left to delete.
        if (c.rfind("created", 0) == 0) observer.reset();
    };
    write(p("x"), "1");
    write(p("y"), "1");
    EXPECT_TRUE(loop->runUntil([&] { return !observer; }, 10.0));
    // Runs the loop on after the deletion, so that a callback still queued would show itself here.
    loop->runFor(0.05);
    EXPECT_TRUE(second.calls.empty() || second.calls == std::vector<std::string>{"begin"});
    listener.onCall = nullptr;
    observer = FSEventObserver::create(false, 0.0);  // for TearDown
}

TEST(FilesystemObserverFolders, FilterForDirsAndTheWatchList) {
    const std::string root = velorin::test::makeTempDir("walk");
    const std::string outside = velorin::test::makeTempDir("walk-out");
    bfs::create_directories(root + "/sub/deeper");
    bfs::create_directories(outside + "/real/inner");
    ASSERT_TRUE(velorin::test::writeFile(root + "/file", "1"));
    bfs::create_directory_symlink(outside + "/real", root + "/sub/link");
    bfs::create_directory_symlink(outside + "/real", root + "/sub/same-again");
    bfs::create_directory_symlink(root + "/missing-target", root + "/dangling");
    bfs::create_directory_symlink(root, root + "/up");
    bfs::create_directory_symlink(root + "/sub", outside + "/sub-link");
    const Path real = bfs::canonical(outside + "/real");

    // A link to a folder counts as a folder and is returned as given, not resolved. Plain files
    // and missing paths drop out, and the order is kept.
    EXPECT_EQ(detail::filterForDirs({root, root + "/file", root + "/nothing", root + "/sub", root + "/up"}),
              (std::vector<Path>{root, root + "/sub", root + "/up"}));

    // The real folder behind two links is watched once, for the link met
    // first; the link back up to the root ends the walk there.
    SymLinkMap links = {{"/stale", "/entries"}};
    // Subfolders such as sub/deeper are not listed, as the watch on the root covers them. Only a
    // real folder outside the root, reached through a link, needs an entry. The dangling link is
    // passed over without failing the walk.
    EXPECT_EQ(detail::getSymLinkPathsAndUpdateMapping({root}, links), (std::vector<Path>{root, real}));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].first, real);
    const std::string linkPath = links[0].second.string();
    // Directory iteration has no fixed order, so either of the two links may be met first.
    EXPECT_TRUE(linkPath == root + "/sub/link" || linkPath == root + "/sub/same-again") << linkPath;

    // A watched path that is itself a link is replaced by its real folder.
    SymLinkMap linkedRoot;
    // The walk goes on inside the resolved folder and finds the links to the outer one there. The
    // map therefore gets two pairs: one for the watched path itself and one for the link below it.
    EXPECT_EQ(detail::getSymLinkPathsAndUpdateMapping({outside + "/sub-link"}, linkedRoot),
              (std::vector<Path>{bfs::canonical(root + "/sub"), real}));
    ASSERT_EQ(linkedRoot.size(), 2u);
    EXPECT_EQ(linkedRoot[0].second, Path(outside + "/sub-link"));
    EXPECT_EQ(linkedRoot[1].first, real);

    // An unreadable folder fails the walk: nothing is watched.
    if (geteuid() != 0) {
        bfs::permissions(root + "/sub/deeper", bfs::perms::no_perms);
        SymLinkMap failed = {{"/stale", "/entries"}};
        // One folder that can't be read gives up the whole list, and the map is emptied with it,
        // so that no mapping remains for folders nobody watches.
        EXPECT_TRUE(detail::getSymLinkPathsAndUpdateMapping({root}, failed).empty());
        EXPECT_TRUE(failed.empty());
        // Restores access, so that the temporary folder can be read and deleted again.
        bfs::permissions(root + "/sub/deeper", bfs::perms::owner_all);
    }
}

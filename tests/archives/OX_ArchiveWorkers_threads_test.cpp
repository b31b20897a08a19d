// The unpack and pack workers on their threads, with the main-thread side run
// by ArchiveJobs (or by hand where a test needs to see each step). Nothing
// here waits on time: the main thread sleeps on the workers' state changes.
#include <condition_variable>
#include <mutex>

#include "ArchiveTestKit.h"
#include "OX_View/OX_Dialog.h"
#include "archives/OX_ArchiveJobs.h"
#include "guihost/AlertPresenter.h"

using namespace archivetest;
using platform::x11::HeadlessAlertPresenter;

namespace {

// Runs the main-thread side until no job is left. Questions are shown and answered from inside
// this loop, so a test must queue its alert answers before calling it, and a job that never
// finished would keep it here.
void runAll(fa::ArchiveJobs& jobs) {
    while (jobs.count() > 0) jobs.waitAndPoll();
}

// One entry with its data copied out, so it stays valid after the reader is gone. The defaulted
// comparison covers path, size, checksum, kind and bytes together.
struct Snapshot {
    std::string path;
    uint64_t size;
    uint32_t crc;
    bool isDir;
    std::string bytes;
    bool operator==(const Snapshot&) const = default;
};

// Everything a reader sees of an archive or folder, sorted by path.
std::vector<Snapshot> snapshot(const std::string& path) {
    auto reader = fa::Reader::create(path);
    EXPECT_TRUE(reader && reader->load(path, fa::Reader::RootPathType::Contents));
    std::vector<Snapshot> out;
    for (const auto& e : reader->entries()) {
        // config.json is left out, so a difference in it fails none of the comparisons made with
        // snapshots.
        if (e.path == "config.json") continue;
        const auto view = reader->readFile(e.path);
        // An entry that gives no view keeps its place with a marker text, so it still takes part
        // in the comparison instead of dropping out.
        out.push_back({e.path, e.size, e.crc, e.isDir, view ? std::string(view->text()) : "<unreadable>"});
    }
    // Vectors are compared position by position, and a zip and a folder may list the same entries
    // in different orders.
    std::sort(out.begin(), out.end(), [](const Snapshot& a, const Snapshot& b) { return a.path < b.path; });
    return out;
}

// Records a context's state changes and lets the test wait for one.
struct StateLog {
    // Guards `states`: the callback may run on the worker or on the main thread while the test
    // reads the list.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> states;

    // Attach before the worker starts: the callback is set without a lock, and a state reported
    // earlier would be missing from the list. The callback keeps `this`, so the log must live
    // until the worker has ended.
    void attach(fa::ThreadContext& context) {
        context.onStateChange = [this](fa::ThreadContext::State s) {
            std::lock_guard<std::mutex> lock(mutex);
            states.push_back(s);
            changed.notify_all();
        };
    }
    // Waits until `state` or the end was reported; true when `state` was. A
    // worker that ends without reaching `state` fails the test instead of
    // hanging it.
    bool waitFor(int state) {
        // Reads `states` without locking, so it may be called only while the mutex is held, as in
        // the wait below and in the return after it.
        const auto reported = [&](int s) { return std::find(states.begin(), states.end(), s) != states.end(); };
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate searches all states reported so far and not just the latest, so a state
        // that came and went before this call still counts.
        changed.wait(lock, [&] { return reported(state) || reported(fa::ThreadContext::Finished); });
        return reported(state);
    }
    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    std::vector<int> seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return states;
    }
};

// Writes a set with one listed folder, a preset several folders deep, an empty preset and a longer
// text whose name has a space. The empty file matters because it has to come back as a file and
// not as a folder.
std::string makeSoundSet(const std::string& path) {
    RawZip raw;
    raw.add("config.json", R"({"type": "zka-soundset", "title": "Pads"})");
    raw.add("Presets/", "");
    raw.add("Presets/Velorin/Bass/a.vxp", "#OX=Velorin bass");  // its folders are not listed
    raw.add("Presets/Velorin/empty.vxp", "");
    raw.add("Documentation/read me.txt", std::string(70000, 'r'));
    raw.write(path);
    return path;
}

class ArchiveWorkers : public AnyFreeSpace {};

}  // namespace

TEST_F(ArchiveWorkers, UnpackBesideThenPackBackTheSameTree) {
    const std::string dir = makeTempDir("roundtrip");
    makeSoundSet(dir + "/Pads.zka-soundset");
    RawZip drums;
    drums.add("Presets/d.vxp", "d");
    drums.write(dir + "/Drums.Vol.zip");

    LogCapture log;
    fa::ArchiveJobs jobs;
    auto progress = newProgress();
    // Without a destination each archive is unpacked beside itself, into a folder of its own.
    auto context = jobs.startUnpack({dir + "/Pads.zka-soundset", dir + "/Drums.Vol.zip"}, std::nullopt, fa::Quiet,
                                    progress);
    runAll(jobs);
    EXPECT_EQ(context->getState(), fa::ThreadContext::Finished);
    EXPECT_TRUE(progress->isDone());
    EXPECT_EQ(context->errorCount, 0);
    // The two archives are handled one after the other, with three texts each in the order given.
    EXPECT_EQ(texts(progress),
              (std::vector<std::string>{"preparing unpacking 'Pads'", "unpacking 'Pads'", "soundset 'Pads' unpacked",
                                        "preparing unpacking 'Drums.Vol'", "unpacking 'Drums.Vol'",
                                        "soundset 'Drums.Vol' unpacked"}));
    // Total and current count archives and not files, hence 2 for this run.
    EXPECT_EQ(progress->getTotal(), 2);
    EXPECT_EQ(progress->getCurrent(), 2);
    EXPECT_EQ(readFile(dir + "/Pads/Presets/Velorin/Bass/a.vxp"), "#OX=Velorin bass");
    EXPECT_TRUE(bfs::is_regular_file(dir + "/Pads/Presets/Velorin/empty.vxp"));
    // The folder is expected as 'Drums' although the texts above say 'Drums.Vol': the folder name
    // loses '.Vol' as well as '.zip'.
    EXPECT_EQ(readFile(dir + "/Drums/Presets/d.vxp"), "d");
    // Pack the unpacked folder into another folder and compare the file entries.
    const std::string packed = dir + "/packed";
    auto packProgress = newProgress();
    // The trailing slash on the source folder must not empty the name: the set is still called
    // 'Pads', and so is the archive.
    jobs.startPack(fa::Type::Soundset, {dir + "/Pads/"}, packed, fa::Quiet, packProgress);
    runAll(jobs);
    EXPECT_EQ(texts(packProgress).back(), "soundset 'Pads' packed");
    // Takes its list by value and drops the folder entries, so that only files are compared.
    const auto files = [](std::vector<Snapshot> s) {
        s.erase(std::remove_if(s.begin(), s.end(), [](const Snapshot& e) { return e.isDir; }), s.end());
        return s;
    };
    // The files are the archive's; the folders the zip left out now have entries.
    EXPECT_EQ(files(snapshot(dir + "/Pads")), files(snapshot(dir + "/Pads.zka-soundset")));
    // Packing writes entries for folders too, so here the archive and the folder must agree
    // without the filter.
    EXPECT_EQ(snapshot(packed + "/Pads.zka-soundset"), snapshot(dir + "/Pads"));
    const auto empty = snapshot(packed + "/Pads.zka-soundset");
    EXPECT_TRUE(std::any_of(empty.begin(), empty.end(),
                            [](const Snapshot& s) { return s.path == "Presets/Velorin/empty.vxp" && !s.isDir; }));
}

TEST_F(ArchiveWorkers, PackFlushesEveryHundredFilesAndSkipsHiddenOnes) {
    const std::string dir = makeTempDir("flush");
    // The names run from f1000 to f1249 and each file holds its index, so f1249 contains "249".
    for (int i = 0; i < 250; ++i) writeFile(dir + "/Big/f" + std::to_string(1000 + i), std::to_string(i));
    writeFile(dir + "/Big/.DS_Store", "x");
    // Hidden by its parent folder: the name 'config' has no dot of its own.
    writeFile(dir + "/Big/.git/config", "x");
    LogCapture log;
    fa::ArchiveJobs jobs;
    jobs.startPack(fa::Type::ZIP, {dir + "/Big"}, std::nullopt, fa::Loud, newProgress());
    runAll(jobs);

    const auto lines = log.lines();
    // The log is walked in order: each 'adding file' line raises the count, and each flush line
    // records the count reached by then. 250 files give flushes at 100 and 200, and the last 50 do
    // not fill another hundred. The two hidden files would have made the count 252.
    std::vector<size_t> flushedAfter;  // files added when each flush line came
    size_t added = 0;
    for (const std::string& line : lines) {
        if (line.rfind("pack: adding file '", 0) == 0) ++added;
        if (line.rfind("pack: 100 files written to '" + dir + "/Big.zip'", 0) == 0) flushedAfter.push_back(added);
    }
    EXPECT_EQ(flushedAfter, (std::vector<size_t>{100, 200}));
    EXPECT_EQ(added, 250u);
    fa::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(dir + "/Big.zip", fa::Reader::RootPathType::Contents));
    // The visible files lie directly in the source folder, so there are 250 entries and none for a
    // folder.
    EXPECT_EQ(reader.entries().size(), 250u);
    EXPECT_FALSE(reader.findEntry(".DS_Store"));
    EXPECT_EQ(reader.readFile("f1249")->text(), "249");
}

TEST_F(ArchiveWorkers, AnExistingArchiveIsReplacedOnlyWhenTheUserSaysSo) {
    const std::string dir = makeTempDir("askpack");
    writeFile(dir + "/Pads/a.vxp", "new");
    const std::string archive = dir + "/Pads.zka-soundset";
    // The old archive is plain text, so reading it back shows at once whether it was touched.
    writeFile(archive, "the old archive");

    HeadlessAlertPresenter alerts;
    OX_Dialog::PresenterHost host(nullptr, &alerts);
    fa::ArchiveJobs jobs(&host);
    // Queued before the job starts, because the answer is taken while runAll() shows the alert.
    alerts.answer("Skip");
    auto progress = newProgress();
    LogCapture log;
    jobs.startPack(fa::Type::Soundset, {dir + "/Pads"}, std::nullopt, fa::Quiet, progress);
    runAll(jobs);
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].title, "File already exists");
    EXPECT_EQ(alerts.shown()[0].message, "Soundarchive '" + archive + "' already exists.");
    EXPECT_EQ(alerts.shown()[0].buttons, (std::vector<std::string>{"Replace", "Skip"}));
    EXPECT_EQ(alerts.shown()[0].style, 2);
    EXPECT_EQ(texts(progress).back(), "packing 'Pads' aborted");
    // A skipped archive is not passed over silently: the progress ends with 'aborted' and the log
    // gets an error line.
    EXPECT_TRUE(log.has("ERROR: pack failed, destination archive '" + archive + "' already exists."));
    EXPECT_EQ(readFile(archive), "the old archive");

    // The earlier Skip belonged to the run it was given in. A new run has a context of its own and
    // asks again.
    alerts.answer("Replace");
    jobs.startPack(fa::Type::Soundset, {dir + "/Pads"}, std::nullopt, fa::Quiet, newProgress());
    runAll(jobs);
    fa::ZIP::Reader reader;
    ASSERT_TRUE(reader.load(archive, fa::Reader::RootPathType::Contents));
    EXPECT_EQ(reader.readFile("a.vxp")->text(), "new");
    // The replaced archive is moved to the user's trash and not deleted. XDG_DATA_HOME must be set
    // for this line, since a std::string cannot be built from a null pointer.
    EXPECT_EQ(readFile(std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/Pads.zka-soundset"), "the old archive");
    // The two objects are the source folder Pads and the new Pads.zka-soundset.
    EXPECT_EQ(std::count_if(bfs::directory_iterator(dir), bfs::directory_iterator(), [](const auto&) { return true; }),
              2);  // no temporary archive left beside it
}

TEST_F(ArchiveWorkers, OneQuestionPerUnpackRun) {
    const std::string dir = makeTempDir("askunpack");
    makeSoundSet(dir + "/A.zka-soundset");
    makeSoundSet(dir + "/B.zka-soundset");
    // Both destination folders exist, so both archives run into a conflict and a question for each
    // would show up as two alerts.
    writeFile(dir + "/A/mine.txt", "mine");
    writeFile(dir + "/B/mine.txt", "mine");

    HeadlessAlertPresenter alerts;
    OX_Dialog::PresenterHost host(nullptr, &alerts);
    fa::ArchiveJobs jobs(&host);
    alerts.answer("Skip");
    auto progress = newProgress();
    LogCapture log;
    jobs.startUnpack({dir + "/A.zka-soundset", dir + "/B.zka-soundset"}, std::nullopt, fa::Quiet, progress);
    runAll(jobs);
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].title, "Error");
    // The question names the first archive's folder, and its answer then holds for the second one
    // as well.
    EXPECT_EQ(alerts.shown()[0].message, "Folder '" + dir + "/A' already exists.");
    EXPECT_EQ(readFile(dir + "/A/mine.txt"), "mine");
    EXPECT_EQ(readFile(dir + "/B/mine.txt"), "mine");
    const auto t = texts(progress);
    EXPECT_EQ(std::count(t.begin(), t.end(), "unpacking 'A' aborted") + std::count(t.begin(), t.end(), "unpacking 'B' aborted"), 2);

    alerts.answer("Replace");
    jobs.startUnpack({dir + "/A.zka-soundset", dir + "/B.zka-soundset"}, std::nullopt, fa::Quiet, newProgress());
    runAll(jobs);
    // shown() adds up over both runs: one question from the run that was skipped and one from this
    // run.
    EXPECT_EQ(alerts.shown().size(), 2u);
    // Replace does not merge: the old folder goes as a whole, together with files the archive does
    // not have.
    EXPECT_FALSE(bfs::exists(dir + "/A/mine.txt"));
    EXPECT_EQ(readFile(dir + "/B/Presets/Velorin/Bass/a.vxp"), "#OX=Velorin bass");
    EXPECT_TRUE(alerts.unanswered().empty());
}

TEST_F(ArchiveWorkers, StopAndUnreadableArchivesNeverCostTheDestination) {
    const std::string dir = makeTempDir("keep");
    makeSoundSet(dir + "/Pads.zka-soundset");
    writeFile(dir + "/Pads/mine.txt", "mine");
    writeFile(dir + "/Broken.zip", "not a zip at all");
    writeFile(dir + "/Broken/mine.txt", "mine too");
    LogCapture log;
    fa::ArchiveJobs jobs;
    // The last argument sets the mode beforehand, so the existing folder leads to no question.
    // With Stop the unpack gives up and leaves the folder alone.
    auto stopped = jobs.startUnpack({dir + "/Pads.zka-soundset"}, std::nullopt, fa::Quiet, newProgress(), fa::Stop);
    // Replace would allow the old folder to be cleared, but the source cannot be loaded. The
    // archive therefore has to be opened before the destination is touched; in the other order
    // 'mine too' would be lost.
    auto broken = jobs.startUnpack({dir + "/Broken.zip"}, std::nullopt, fa::Quiet, newProgress(), fa::Replace);
    runAll(jobs);
    EXPECT_EQ(readFile(dir + "/Pads/mine.txt"), "mine");
    EXPECT_FALSE(bfs::exists(dir + "/Pads/Presets"));
    EXPECT_EQ(readFile(dir + "/Broken/mine.txt"), "mine too");
    EXPECT_TRUE(log.has("ERROR: unpack failed, source path '" + dir + "/Broken.zip' could not be loaded."));
}

TEST_F(ArchiveWorkers, UnpackSyncedSkipsHiddenAndStopsAtTheFirstFailure) {
    const std::string dir = makeTempDir("synced");
    RawZip raw;
    raw.add("Piano/a.vxp", "a");
    raw.add("__MACOSX/Piano/._a.vxp", "junk");
    raw.add("Piano/.hidden", "h");
    raw.write(dir + "/Piano.zip");
    LogCapture log;
    ASSERT_TRUE(fa::unpackSynced(dir + "/Piano.zip", dir + "/out", false));
    // The archive's own paths are kept below the given destination, so the file is in out/Piano.
    EXPECT_EQ(readFile(dir + "/out/Piano/a.vxp"), "a");
    EXPECT_FALSE(bfs::exists(dir + "/out/__MACOSX"));
    EXPECT_FALSE(bfs::exists(dir + "/out/Piano/.hidden"));
    // The first call has made the folder, so the second one refuses. The synchronous unpack has no
    // context through which it could ask.
    EXPECT_FALSE(fa::unpackSynced(dir + "/Piano.zip", dir + "/out", false));
    EXPECT_TRUE(log.has("ERROR[OX_FileArchive::unpackSynced]: pack failed, destination '" + dir + "/out' already exists."));

    // The good entry comes first, so a partly written folder could remain. The checks demand that
    // the whole destination is absent after the failure.
    RawZip evil;
    evil.add("ok.txt", "ok");
    evil.add("../../evil.txt", "x");
    evil.write(dir + "/evil.zip");
    EXPECT_FALSE(fa::unpackSynced(dir + "/evil.zip", dir + "/evil", false));
    EXPECT_FALSE(bfs::exists(dir + "/evil"));
    // From <dir>/evil the two steps up lead to the parent of the test folder, where evil.txt would
    // land if the path were followed.
    EXPECT_FALSE(bfs::exists(bfs::path(dir).parent_path() / "evil.txt"));
}

// Too little free space refuses the unpack before the question: the job ends
// without asking and the existing folder stays as it was.
TEST_F(ArchiveWorkers, ANearlyFullDiskRefusesWithoutAQuestion) {
    const std::string dir = makeTempDir("full");
    makeSoundSet(dir + "/Pads.zka-soundset");
    writeFile(dir + "/Pads/mine.txt", "mine");
    fa::Limits full;
    full.freeSpaceReserve = uint64_t(1) << 62;  // no disk has that much free
    // The limits are lowered while this object lives, so it is declared before the jobs and
    // outlives the worker that reads them.
    fa::ScopedArchiveLimits lowered(full);
    HeadlessAlertPresenter alerts;
    OX_Dialog::PresenterHost host(nullptr, &alerts);
    LogCapture log;
    StateLog states;
    fa::ArchiveJobs jobs(&host);
    // The context is made by hand so that the log can be attached before start() runs the function
    // that launches the worker and returns its thread.
    auto context = std::make_shared<fa::PackThreadContext>();
    states.attach(*context);
    auto progress = newProgress();
    jobs.start(context, [&] {
        return fa::unpack({dir + "/Pads.zka-soundset"}, std::nullopt, fa::Quiet, progress, context);
    });
    runAll(jobs);
    // The job has ended by now, so this returns at once. False means that no request was ever
    // reported, and the list below holds just the end state.
    EXPECT_FALSE(states.waitFor(fa::ThreadContext::RequestPending));
    EXPECT_EQ(states.seen(), (std::vector<int>{3}));
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_EQ(texts(progress).back(), "unpacking 'Pads' aborted");
    EXPECT_TRUE(log.hasPart("ERROR: unpack failed, Installing 'Pads' needs "));
    EXPECT_EQ(readFile(dir + "/Pads/mine.txt"), "mine");
    // The synchronous unpack keeps to the same limit and does not even create its destination.
    EXPECT_FALSE(fa::unpackSynced(dir + "/Pads.zka-soundset", dir + "/synced", false));
    EXPECT_FALSE(bfs::exists(dir + "/synced"));
}

// The request protocol step by step: the worker asks (2), the main thread
// answers (1), the worker ends (3).
TEST_F(ArchiveWorkers, RequestStatesRunInOrder) {
    const std::string dir = makeTempDir("states");
    makeSoundSet(dir + "/Pads.zka-soundset");
    writeFile(dir + "/Pads/mine.txt", "mine");
    auto context = std::make_shared<fa::PackThreadContext>();
    // A context starts as Running without reporting it, which is why the recorded list below
    // begins with 2.
    EXPECT_EQ(context->getState(), fa::ThreadContext::Running);
    StateLog states;
    states.attach(*context);
    HeadlessAlertPresenter alerts;
    alerts.answer("Skip");
    LogCapture log;
    // No ArchiveJobs owns this worker, so the test has to join it itself; destroying a std::thread
    // that is still joinable ends the program.
    context->thread = fa::unpack({dir + "/Pads.zka-soundset"}, std::nullopt, fa::Quiet, newProgress(), context);
    // The request exists only once the worker has reported this state, so serving it must wait
    // until then.
    ASSERT_TRUE(states.waitFor(fa::ThreadContext::RequestPending));
    OX_Dialog::PresenterHost host(nullptr, &alerts);
    EXPECT_TRUE(context->serveRequest(host));
    ASSERT_TRUE(states.waitFor(fa::ThreadContext::Finished));
    context->thread.join();
    EXPECT_EQ(states.seen(), (std::vector<int>{2, 1, 3}));
    // The answer is stored as the mode of the context, where later conflicts of the same run find
    // it. That is how one question can serve a whole run.
    EXPECT_EQ(context->mode.load(), fa::Skip);
}

// Cancelling while the worker waits for an answer releases it unanswered; it
// ends without touching anything, and ArchiveJobs joins it on the way out.
TEST_F(ArchiveWorkers, CancellingDuringAQuestionEndsAnsweredAndJoined) {
    const std::string dir = makeTempDir("cancel");
    makeSoundSet(dir + "/Pads.zka-soundset");
    writeFile(dir + "/Pads/mine.txt", "mine");
    HeadlessAlertPresenter alerts;
    LogCapture log;
    StateLog states;
    OX_Dialog::PresenterHost host(nullptr, &alerts);
    {
        // The inner block ends the life of `jobs` while the question is open. Its destructor
        // cancels and joins, so the checks after the block see the finished list, and `states` and
        // `host`, declared outside, are still there for the worker.
        fa::ArchiveJobs jobs(&host);
        auto context = std::make_shared<fa::PackThreadContext>();
        states.attach(*context);
        jobs.start(context, [&] {
            return fa::unpack({dir + "/Pads.zka-soundset"}, std::nullopt, fa::Quiet, newProgress(), context);
        });
        // Without this wait the jobs could be destroyed before the worker asked, and the cancelled
        // question would not be tested.
        ASSERT_TRUE(states.waitFor(fa::ThreadContext::RequestPending));
        // The editor goes away with the question unanswered.
    }
    // The release also puts the state back to Running, so the list is the same as for an answered
    // question. Only the empty list of alerts shows that nobody was asked.
    EXPECT_EQ(states.seen(), (std::vector<int>{2, 1, 3}));
    EXPECT_TRUE(alerts.shown().empty());
    EXPECT_EQ(readFile(dir + "/Pads/mine.txt"), "mine");
}

// Ways out before any pair is handled still finish the job, so the main
// thread joins it (a job that never finishes would hang the editor's poll).
TEST_F(ArchiveWorkers, EveryWayOutFinishesTheJob) {
    const std::string dir = makeTempDir("ways");
    writeFile(dir + "/file", "a file where a folder should be");
    makeSoundSet(dir + "/Pads.zka-soundset");
    LogCapture log;
    fa::ArchiveJobs jobs;
    auto noFolder = newProgress();
    auto noWriter = newProgress();
    // The destination lies below a regular file, so it cannot be created and the run ends before
    // its first archive.
    jobs.startUnpack({dir + "/Pads.zka-soundset"}, dir + "/file/sub", fa::Quiet, noFolder);
    // There is no writer for packing into a plain folder, so the job stops before it looks at the
    // source. The log line gives the type as a number.
    jobs.startPack(fa::Type::DIR, {dir + "/Pads.zka-soundset"}, std::nullopt, fa::Quiet, noWriter);
    runAll(jobs);
    // Done means that the worker has ended and not that it succeeded; both runs failed and still
    // report it.
    EXPECT_TRUE(noFolder->isDone());
    EXPECT_TRUE(noWriter->isDone());
    EXPECT_TRUE(log.hasPart("Error: exception for desintation dir " + dir + "/file/sub - "));
    EXPECT_TRUE(log.has("ERROR: pack failed, no archive writer for archive type 1."));
}

// The install worker on its thread with its one question to the main thread,
// served by ArchiveJobs, and the editor closing while the question is open.
// Nothing waits on time: the test sleeps on the worker's state changes.
#include <condition_variable>
#include <mutex>

#include "ArchiveTestKit.h"
#include "OX_View/OX_Dialog.h"
#include "archives/OX_ArchiveConfig.h"
#include "archives/OX_ArchiveJobs.h"
#include "archives/OX_InstallWorker.h"
#include "guihost/AlertPresenter.h"

using namespace archivetest;
using platform::x11::HeadlessAlertPresenter;

namespace {

// Writes a zip with a config and one preset into a temp folder and returns its path. Title and sub
// go into the JSON unescaped, so neither may hold a quote or a backslash. For "ThrA", "SetThrA"
// and "P/x.vxp" the preset entry is Presets/ThrA/P/x.vxp.
std::string makeSet(const std::string& sub, const std::string& title, const std::string& file,
                    const std::string& bytes) {
    const std::string zip = makeTempDir("set") + "/" + title + ".zka-soundset";
    RawZip raw;
    raw.add("config.json", R"({"type": "zka-soundset", "title": ")" + title + R"(", "sub_product": [")" + sub + "\"]}");
    raw.add("Presets/" + sub + "/" + file, bytes);
    raw.write(zip);
    return zip;
}

// Starts in Ask mode, so that install has to put its question. The answer overwrites the mode, so
// each run needs a fresh context.
std::shared_ptr<fa::InstallThreadContext> newContext() {
    auto context = std::make_shared<fa::InstallThreadContext>();
    context->mode = fa::Ask;
    context->productInfo = {"z-ka", "Velorin", "Velorin", true};
    return context;
}

class InstallThreads : public AnyFreeSpace {
protected:
    LogCapture log_;
};

}  // namespace

TEST_F(InstallThreads, OneQuestionForAllArchivesAndItsAnswerAppliesToEach) {
    // Two sets whose installed files were edited since.
    std::vector<std::string> paths;
    for (const char* sub : {"ThrA", "ThrB"}) {
        writeFile(presetFolder(sub) + "/P/x.vxp", "edited");
        // Later than any install window of this test: the user's edit.
        bfs::last_write_time(presetFolder(sub) + "/P/x.vxp", std::time(nullptr) + 3600);
        paths.push_back(makeSet(sub, std::string("Set") + sub, "P/x.vxp", "new"));
    }
    // Skip has to run first: it leaves the edited files alone, so the Replace round finds the same
    // start state. The other way round, Skip would meet "new".
    for (const auto& [answer, expected] : {std::pair<std::string, std::string>{"Skip", "edited"}, {"Replace", "new"}}) {
        HeadlessAlertPresenter alerts;
        OX_Dialog::PresenterHost host(nullptr, &alerts);
        fa::ArchiveJobs jobs(&host);
        // Set before the job starts, so that the answer is there when the question arrives.
        alerts.answer(answer);
        auto progress = newProgress();
        auto context = newContext();
        int finished = 0;
        jobs.start(context, [&] {
            return fa::install(paths, fa::Quiet, progress, context,
                               [&finished](fa::InstallThreadContext*, OX_DisplayInfo::Progress*) { ++finished; });
        });
        while (jobs.count() > 0) jobs.waitAndPoll();
        ASSERT_EQ(alerts.shown().size(), 1u) << answer;
        EXPECT_EQ(alerts.shown()[0].message, "Replaced files will lose all user defined edits and tags.");
        // The answer replaces Ask in the shared context; "Replace" is stored there as Backup.
        EXPECT_EQ(context->mode.load(), answer == "Skip" ? fa::Skip : fa::Backup);
        // Each set holds one existing file and the log counts them together, hence 2 of 2.
        EXPECT_TRUE(log_.has(answer == "Skip" ? "installing soundset skipping 2 of 2 files, that already exist."
                                              : "installing soundset overwriting 2 of 2 files."));
        for (const char* sub : {"ThrA", "ThrB"}) EXPECT_EQ(readFile(presetFolder(sub) + "/P/x.vxp"), expected) << sub;
        EXPECT_EQ(finished, 1);
        // Keeps this round's lines out of the next round's check.
        log_.clear();
    }
}

TEST_F(InstallThreads, ClosingTheEditorDuringTheQuestionEndsCleanly) {
    writeFile(presetFolder("ThrClose") + "/P/x.vxp", "edited");
    const std::string set = makeSet("ThrClose", "SetClose", "P/x.vxp", "new");
    auto progress = newProgress();
    auto context = newContext();
    std::mutex mutex;
    std::condition_variable changed;
    bool asked = false;
    // Set before the start, so that no state change is missed. Finished counts too: a run that
    // ended without asking would otherwise leave the wait below blocked for good.
    context->onStateChange = [&](fa::ThreadContext::State s) {
        std::lock_guard<std::mutex> lock(mutex);
        if (s == fa::ThreadContext::RequestPending || s == fa::ThreadContext::Finished) asked = true;
        changed.notify_all();
    };
    int finished = 0;
    {
        fa::ArchiveJobs jobs;  // the editor's owner of the job
        jobs.start(context, [&] {
            return fa::install({set}, fa::Quiet, progress, context,
                               [&finished](fa::InstallThreadContext*, OX_DisplayInfo::Progress*) { ++finished; });
        });
        // Declared after jobs and so destroyed before it: the mutex is free again when the
        // destructor of jobs ends the run. Held any longer, it would block the state callback,
        // which takes the same mutex.
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return asked; });
    }  // the editor closes with the question open
    // No wait is needed: destroying jobs has already brought the worker to Finished.
    EXPECT_EQ(context->getState(), fa::ThreadContext::Finished);
    EXPECT_TRUE(progress->isDone());
    // A question left unanswered ends as Stop: the finish callback is not run, the edited file
    // stays and no receipt is written.
    EXPECT_EQ(context->mode.load(), fa::Stop);
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(readFile(presetFolder("ThrClose") + "/P/x.vxp"), "edited");
    EXPECT_FALSE(fa::readReceipt("z-ka", "Velorin", "SetClose"));
}

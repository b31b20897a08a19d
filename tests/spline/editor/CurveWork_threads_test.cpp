// The curve editor's worker against the editor's life: an import cancelled
// midway (by Escape or the "Cancel" button) leaves every curve as it was,
// closing the editor while a wave import runs cancels the worker and joins it
// before the editor is gone, so nothing of the job reaches it, and jobs that
// replace each other never run at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CurveWorkKit.h"
#include "OX_View/OX_UndoObject.h"
#include "spline/editor/UNO_CurveJobs.h"
#include "spline/editor/UNO_ToolCode.h"

namespace {

using curvework::EditorRig;
using UnoSpline::Array;

// The state of the module that an import may change.
std::vector<uint8_t> moduleBytes(curvework::TwoCurves& vi) {
    std::vector<uint8_t> bytes;
    for (int32_t id = 0; id < int32_t(vi.blocks.size()); ++id)
        bytes.insert(bytes.end(), vi.blocks[size_t(id)].begin(), vi.blocks[size_t(id)].end());
    return bytes;
}

int32_t historySteps(OX_ViewMan& vm) {
    int32_t n = 0;
    for (OX_UndoObject* r = vm.getUndoHistory(); r; r = r->nextRecord()) ++n;
    return n;
}

// Waits (on the worker's progress) until an import is in its analysis.
void waitForAnalysis(OX_UnorderedSplineEditor& editor) {
    for (int i = 0; i < 120000; ++i) {
        const UNO_CurveJobs::Job* job = editor.curveJobs().current();
        ASSERT_NE(job, nullptr);
        if (job->progress()->getProgress() > 5.0f) return;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    FAIL() << "the import never got going";
}

TEST(CurveWork, ACancelledImportLeavesEveryCurveAsItWas) {
    const std::string wave = curvework::glidingWave(20);
    const struct Row {
        const char* how;
        std::function<void(OX_UnorderedSplineEditor&)> cancel;
    } rows[] = {
        {"Escape", [](OX_UnorderedSplineEditor& e) { EXPECT_TRUE(e.handleKeyEvent(27, 0)); }},
        {"the Cancel button",
         [](OX_UnorderedSplineEditor& e) {
             const OX_Rect r = e.cancelButtonRect();
             const vec2 p{r.x + r.w / 2, r.y + r.h / 2};
             EXPECT_TRUE(e.mouseDown(&p, 0));
             e.mouseUp(&p);
         }},
    };
    for (const Row& r : rows) {
        EditorRig rig;
        const std::vector<uint8_t> before = moduleBytes(rig.vi);
        rig.editor->startWaveImport(wave, false);
        waitForAnalysis(*rig.editor);
        // Meanwhile the curves take no edits.
        EXPECT_FALSE(rig.editor->handleToolCode(ToolCode::FlipY, 1)) << r.how;
        r.cancel(*rig.editor);
        EXPECT_FALSE(rig.editor->curveJobs().waitAndPoll()) << r.how;
        EXPECT_TRUE(moduleBytes(rig.vi) == before) << r.how;
        EXPECT_EQ(historySteps(*rig.vm), 0) << r.how;
        EXPECT_TRUE(rig.alerts.shown().empty()) << r.how;
    }
}

TEST(CurveWork, ASecondImportReplacesTheRunningOne) {
    EditorRig rig;
    rig.editor->startWaveImport(curvework::glidingWave(20), false);
    waitForAnalysis(*rig.editor);
    // The second waits until the first has stopped: never two at once.
    rig.editor->startWaveImport(curvework::glidingWave(0.2), false);
    EXPECT_TRUE(rig.editor->curveJobs().waitAndPoll()) << "the long one ended, the short one started";
    EXPECT_FALSE(rig.editor->curveJobs().waitAndPoll());
    EXPECT_FALSE(rig.editor->wasMultiFrameImport()) << "only the short wave came in";
    EXPECT_EQ(historySteps(*rig.vm), 1);
    EXPECT_GE(rig.vi.first().numPoints, 3);
}

TEST(CurveWork, ClosingTheEditorDuringAWaveImportStopsAndJoinsTheWorker) {
    const std::string wave = curvework::glidingWave(20);
    EditorRig rig;
    const Array before = rig.vi.first();
    const size_t sent = rig.vi.engineSets.size();

    rig.editor->startWaveImport(wave, false);
    ASSERT_NE(rig.editor->curveJobs().current(), nullptr);
    const std::shared_ptr<OX_DisplayInfo::Progress> progress = rig.editor->curveJobs().current()->progress();
    // The worker is in the middle of its analysis, the editor's timer ticking.
    for (int i = 0; i < 120000 && progress->getProgress() <= 5.0f; ++i) {
        rig.editor->timer();
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    ASSERT_GT(progress->getProgress(), 5.0f);
    ASSERT_FALSE(progress->isDone());

    rig.close();
    EXPECT_TRUE(progress->isDone()) << "the worker ended before the editor was gone";
    EXPECT_EQ(rig.vi.engineSets.size(), sent) << "nothing of the import reached the module";
    EXPECT_EQ(std::memcmp(&rig.vi.first(), &before, sizeof before), 0);
}

// Counts how many of its kind run at once; runs until cancelled or 20 ms.
class Counting : public UNO_CurveJobs::Job {
public:
    Counting(int id, std::atomic<int>& running, std::atomic<int>& most)
        : Job("counting"), id(id), running(running), most(most) {}
    void run() override {
        const int now = ++running;
        int seen = most.load();
        while (seen < now && !most.compare_exchange_weak(seen, now)) {
        }
        struct Leave {
            std::atomic<int>& r;
            ~Leave() { --r; }
        } leave{running};
        for (int i = 0; i < 200; ++i) {
            report(float(i) / 2.0f);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    const int id;
    std::atomic<int>& running;
    std::atomic<int>& most;
};

TEST(CurveWork, JobsThatReplaceEachOtherNeverRunTogether) {
    std::atomic<int> running{0}, most{0};
    std::vector<int> finished;
    {
        UNO_CurveJobs::Runner runner;
        for (int id = 0; id < 20; ++id) {
            runner.start(std::make_unique<Counting>(id, running, most),
                         [&finished](UNO_CurveJobs::Job& j) { finished.push_back(static_cast<Counting&>(j).id); });
            runner.poll();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        while (runner.waitAndPoll()) {
        }
        EXPECT_EQ(most.load(), 1);
        ASSERT_FALSE(finished.empty());
        EXPECT_EQ(finished.back(), 19) << "the last one asked for ran to its end";

        // Going away with one running: it is stopped and joined, its finish never runs.
        const size_t done = finished.size();
        runner.start(std::make_unique<Counting>(20, running, most), [&finished](UNO_CurveJobs::Job&) {
            finished.push_back(20);
        });
        EXPECT_EQ(finished.size(), done);
    }
    EXPECT_EQ(running.load(), 0);
    EXPECT_EQ(finished.back(), 19);
}

}  // namespace

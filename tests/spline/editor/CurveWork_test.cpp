// The editor's long work as the user sees it: Simplify runs as a job whose
// result is what the command gives and comes in as one undoable step, the
// info display is told of the job, and the progress strip shows the step,
// the percentage and the "Cancel" button over the curve.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "CurveWorkKit.h"
#include "GoldenImage.h"
#include "OX_View/OX_UndoObject.h"
#include "OX_View/graphics/OX_Context.h"
#include "spline/editor/UNO_CurveCommands.h"
#include "spline/editor/UNO_ToolCode.h"

namespace {

using curvework::EditorRig;
using Editor = OX_UnorderedSplineEditor;
using UnoSpline::Array;

int32_t historySteps(OX_ViewMan& vm) {
    int32_t n = 0;
    for (OX_UndoObject* r = vm.getUndoHistory(); r; r = r->nextRecord()) ++n;
    return n;
}

TEST(CurveWork, SimplifyRunsAsAJobAndComesInAsOneStep) {
    EditorRig rig;
    // Eight selected points on a wave, sent to the module as the edit curve.
    Array wave;
    for (int32_t i = 0; i < 8; ++i) {
        UnoSpline::Point p = UnoSpline::Point::makeDefault();
        const float x = float(i) / 7.0f;
        p.XY = {x, 0.5f + 0.4f * std::sin(x * 4.0f)};
        p.flags = UnoSpline::PF_SELECTED;
        wave.insertPoint(p, -1);
    }
    rig.vi.put(rig.vi.firstCurveId, wave);
    rig.editor->setParameterValue(Editor::SplinePort_EditCurve, &rig.vi.first());
    const Array before = rig.vi.first();
    Array expected = rig.editor->getEditCurve();
    UNO_CurveCommands::simplifyCommand(expected);
    expected.sortByX(1);
    ASSERT_LT(expected.numPoints, 8);

    rig.editor->handleToolCode(ToolCode::Simplify, 1);
    EXPECT_TRUE(rig.editor->isCurveWorkRunning());
    EXPECT_TRUE(rig.info->hasProgress()) << "the info display shows the job";
    EXPECT_FALSE(rig.editor->curveJobs().waitAndPoll());
    EXPECT_EQ(std::memcmp(&rig.editor->getEditCurve(), &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&rig.vi.first(), &expected, sizeof expected), 0);
    EXPECT_EQ(historySteps(*rig.vm), 1);
    rig.vm->undo();
    EXPECT_EQ(std::memcmp(&rig.vi.first(), &before, sizeof before), 0);
}

// Stands at a step until cancelled.
class Waiting : public UNO_CurveJobs::Job {
public:
    Waiting() : Job("Importing the wave") {}
    void run() override {
        report("Comparing the periods", 42.0f);
        std::unique_lock<std::mutex> lock(mutex);
        at.notify_all();
        reached = true;
        while (!isCancelled()) at.wait_for(lock, std::chrono::milliseconds(1));
        check();
    }
    void waitUntilReached() {
        std::unique_lock<std::mutex> lock(mutex);
        at.wait(lock, [this] { return reached; });
    }
    std::mutex mutex;
    std::condition_variable at;
    bool reached = false;
};

TEST(CurveWork, TheProgressStripShowsTheStepThePercentageAndCancel) {
    EditorRig rig;
    auto job = std::make_unique<Waiting>();
    Waiting* waiting = job.get();
    bool finished = false;
    rig.editor->curveJobs().start(std::move(job), [&finished](UNO_CurveJobs::Job&) { finished = true; });
    waiting->waitUntilReached();
    rig.editor->timer();

    OX_SoftwareContext c;
    c.setSurfaceSize(420, 120);
    c.setClipRectRaw(OX_Rect{0, 0, 420, 120});
    c.setColourComponents(0x181C22FFu);
    c.fillRect(OX_Rect{0, 0, 420, 120});
    rig.editor->draw(&c);
    EXPECT_TRUE(velorin::test::matchesGolden(
        {reinterpret_cast<const uint8_t*>(c.getPixels()), c.getWidth(), c.getHeight(), c.getRowLength()},
        "spline/editor_progress_strip.png"));

    // A click beside the button edits nothing; one on it cancels.
    const OX_Rect button = rig.editor->cancelButtonRect();
    const vec2 beside{button.x - 40, button.y + 4}, on{button.x + button.w / 2, button.y + button.h / 2};
    EXPECT_TRUE(rig.editor->mouseDown(&beside, 0));
    rig.editor->mouseUp(&beside);
    EXPECT_FALSE(waiting->isCancelled());
    EXPECT_TRUE(rig.editor->mouseDown(&on, 0));
    rig.editor->mouseUp(&on);
    EXPECT_FALSE(rig.editor->curveJobs().waitAndPoll());
    EXPECT_FALSE(finished) << "a cancelled job's result is not taken in";
}

}  // namespace

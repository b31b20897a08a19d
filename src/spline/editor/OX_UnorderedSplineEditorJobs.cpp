// The editor's long work: the jobs it starts (wave imports, simplification),
// their progress strip with its "Cancel" button, and the steps that take a
// finished job's result in as one undoable change.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"
#include "spline/editor/OX_UnorderedSplineEditor.h"
#include "spline/editor/UNO_CurveCommands.h"

namespace {

// The info display takes the progress of background work from this message.
constexpr int32_t kMsgProgress = 63;
// Colour slots of the strip: the tool tip's.
constexpr int32_t kToolTipTextColour = 14, kToolTipBackColour = 15, kLineSelectColour = 8;
// These are upper limits: progressRect and cancelButtonRect shrink them when the plot is small.
constexpr float kStripHeight = 22.0f, kCancelWidth = 64.0f;

// Simplify on a copy of the curve; the copy is the result.
class SimplifyJob : public UNO_CurveJobs::Job, private UnoSpline::Watch {
public:
    // Works on its own copy, so the editor's curve can be drawn and changed while the job runs.
    explicit SimplifyJob(const UnoSpline::Array& curve) : Job("Simplifying the curve"), result(curve) {}

    // `finished` starts as false, so a run that was stopped early, or in which the lambda was not
    // called, ends in check().
    void run() override {
        bool finished = false;
        UNO_CurveCommands::withSelectionFallback(result, 1, [&](UnoSpline::Array& a) {
            finished = UnoSpline::simplifyCurve(a, this);
        });
        if (!finished) check();
    }

    UnoSpline::Array result;

private:
    // Called by simplifyCurve with the fraction done: 0.25 is shown as 25 percent. Returning false
    // after a cancel asks it to stop.
    bool keepGoing(float done) override {
        progress()->setProgress(done * 100.0f);
        return !isCancelled();
    }
};

}  // namespace

// Has to be called before the job is moved into jobs.start. The -1 is no possible percentage, so
// the first real one differs from it.
void OX_UnorderedSplineEditor::announceProgress(const UNO_CurveJobs::Job& job) {
    shownPercent = -1;
    OX_ViewMan* vm = getViewMan();
    OX_ViewControl* root = vm ? vm->getRootControl() : nullptr;
    if (!root) return;
    std::shared_ptr<OX_DisplayInfo::Progress> progress = job.progress();
    // The message carries the address of a local shared_ptr, which is valid during this call and
    // no longer.
    root->send(0, kMsgProgress, 0, &progress);
}

// Without running work there is neither a log line nor a redraw.
void OX_UnorderedSplineEditor::cancelCurveWork() {
    if (!jobs.isBusy()) return;
    OX_STD::print("curve work cancelled");
    jobs.cancel();
    redraw();
}

// True means that the work was started. The curve itself changes later, in finishSimplify.
bool OX_UnorderedSplineEditor::startSimplify() {
    if (jobs.isBusy()) return false;
    prepareController();
    UnoSpline::Array* target = currentController->getCurrentEditCurve();
    if (!target) return false;
    auto job = std::make_unique<SimplifyJob>(*target);
    announceProgress(*job);
    // Keeps the curve as it was at the start, so that finishSimplify can tell whether the target
    // has changed since.
    auto before = std::make_shared<UnoSpline::Array>(*target);
    jobs.start(std::move(job), [this, target, before](UNO_CurveJobs::Job& j) {
        if (!j.error().empty()) {
            OX_STD::print("simplifyCurve: %s", j.error().c_str());
            return;
        }
        finishSimplify(target, *before, static_cast<SimplifyJob&>(j).result);
    });
    redraw();
    return true;
}

// Puts the result into the target as one undo step, provided the target still equals `before`.
void OX_UnorderedSplineEditor::finishSimplify(UnoSpline::Array* target, const UnoSpline::Array& before,
                                              const UnoSpline::Array& after) {
    // Comes before the check, so the view is refreshed even when the result is dropped.
    redraw();
    // Another curve came from the engine meanwhile (a preset, an undo): the
    // result belongs to a curve that is no longer there.
    if (curvesDiffer(*target, before)) {
        OX_STD::print("simplifyCurve: the curve changed meanwhile, the result is dropped");
        return;
    }
    OX_ViewMan* vm = getViewMan();
    if (vm) {
        // Closes what was pending, so the simplification becomes a step of its own. The records
        // are pushed while the target still holds its old points. The target may be the edit curve
        // or a guide, hence the four ports.
        vm->commitUndo();
        for (int32_t port : {SplinePort_EditCurve, SplinePort_Guide1, SplinePort_Guide2, SplinePort_Guide3})
            if (const OX_ControlPort* p = getPort(port)) pushValueUndo(p->parameter);
    }
    *target = after;
    target->sortByX(1);
    sendCurvesToEngine();
    syncPalette();
    if (vm) vm->commitUndo();
}

// --- the progress strip ---

OX_Rect OX_UnorderedSplineEditor::progressRect() const {
    // The strip lies along the plot's bottom edge. A plot at y 10 with height 100 gives a strip at
    // y 88, 22 high.
    const OX_Rect plot = plotRect();
    const float h = std::min(kStripHeight, plot.h);
    return OX_Rect{plot.x, plot.y + plot.h - h, plot.w, h};
}

OX_Rect OX_UnorderedSplineEditor::cancelButtonRect() const {
    const OX_Rect strip = progressRect();
    // The button takes at most a third of the strip: 64 wide in a strip of 300, 50 in one of 150.
    const float w = std::min(kCancelWidth, strip.w / 3);
    return OX_Rect{strip.x + strip.w - w - 3, strip.y + 3, w, strip.h - 6};
}

// Invalidates just the visible part of the strip, so a progress update does not repaint the
// curves.
void OX_UnorderedSplineEditor::redrawProgress() {
    OX_ViewMan* vm = getViewMan();
    const OX_Rect visible = getVisibleRect();
    const OX_Rect strip = progressRect();
    const float x0 = std::max(strip.x, visible.x), y0 = std::max(strip.y, visible.y);
    const float x1 = std::min(strip.x + strip.w, visible.x + visible.w);
    const float y1 = std::min(strip.y + strip.h, visible.y + visible.h);
    // Rectangles that do not overlap give an end at or before the start, and there is nothing to
    // repaint.
    if (!vm || x1 <= x0 || y1 <= y0) return;
    const OX_Rect part{x0, y0, x1 - x0, y1 - y0};
    vm->invalidateRect(&part);
}

void OX_UnorderedSplineEditor::drawProgress(OX_Context* context) {
    const UNO_CurveJobs::Job* job = jobs.current();
    if (!job) return;
    const OX_Rect strip = progressRect();
    const OX_Rect button = cancelButtonRect();
    // Takes the skin's colour for the slot, or the fallback where the skin has none.
    const auto colour = [&](int32_t slot, uint32_t fallback) {
        if (OX_Colour* c = getColour(slot))
            context->setColour(c);
        else
            context->setColourComponents(fallback);
    };
    // Keeps the bar inside its track whatever the job reports.
    const float percent = std::clamp(job->progress()->getProgress(), 0.0f, 100.0f);
    colour(kToolTipBackColour, 0x202020E0u);
    context->fillRect(strip);
    // The bar runs under the text, left of the button.
    const float barWidth = std::max(0.0f, button.x - strip.x - 6);
    colour(kLineSelectColour, 0xE8943AFFu);
    // In a strip 300 wide the button starts at 233, so the full bar is 227 long and 50 percent
    // draws 113.5.
    context->fillRect(OX_Rect{strip.x + 3, strip.y + strip.h - 5, barWidth * percent / 100.0f, 2});
    colour(kToolTipTextColour, 0xFFFFFFFFu);
    context->setFontSize(11);
    const char* step = job->progress()->getText();
    char text[160];
    // A job without a step text shows the percentage alone; snprintf cuts a long text to fit the
    // buffer.
    std::snprintf(text, sizeof text, "%s  %d%%", step ? step : "", OX_DisplayInfo::displayedPercent(percent));
    context->drawText(text, OX_Rect{strip.x + 6, strip.y, barWidth - 6, strip.h - 3}, 0, 1);
    context->strokeRect(button, 1.0f);
    context->drawText("Cancel", button, 1, 1);
}

/*
 * Drives an editor's view from a repeating timer and turns dirty rectangles in GUI units into view
 * regions to repaint. setUpGUI registers the folders, builds the GUI and starts the timer, so a
 * manual timer must be chosen before it. drawRegion cuts rectangles around the excluded one,
 * postUpdateRegion scales and pads them for the view, and paintRegion goes the other way, from
 * view units back to the GUI, and draws. The count of posted regions also decides when a quiet
 * editor drops to the slower tick rate.
 */
#include "platform/x11/view/OX_X11ViewMan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "OX_View/Controls/PresetViews/PresetViewControls.h"
#include "OX_View/OX_DialogDelegate.h"
#include "OX_View/OX_DialogShow.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/registry/ViewControlClasses.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "platform/x11/view/OX_X11Sessions.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/RunLoopTimer.h"
#include "platform/cairo/OX_CairoContext.h"
#include "skin/OX_ShapeFactory.h"
#include "skin/OX_SkinControls.h"
#include "spline/editor/UNO_EditorControls.h"

namespace {

constexpr const char* kFallbackFontFile = "DejaVuSans.ttf";

// Every access is on the main thread.
int32_t gLiveViewMans = 0;
OX_X11ViewMan::Clock gClock = &platform::runloop::absoluteTimeNow;

// The process-wide update strategy and its countdown.
int32_t gUpdateStrategy = 0;
// Calls left before the preference is read again, counted over all editors together; 0 makes the
// next call read it.
int32_t gStrategyCountdown = 0;

// The window context is created with this pair: its begin callback yields no cairo_t, so the end
// callback has nothing to undo.
cairo_t* beginNothing(OX_CairoContext*, void*, void*) { return nullptr; }
void endNothing(cairo_t*, void*, void*) {}

}  // namespace

// A null clock puts the run loop's time back. The clock is read only when setUpGUI dates the first
// tick, so a later change does not move a timer that already exists.
void OX_X11ViewMan::setClock(Clock clock) { gClock = clock ? clock : &platform::runloop::absoluteTimeNow; }

int32_t OX_X11ViewMan::getLiveCount() { return gLiveViewMans; }

OX_X11ViewMan::OX_X11ViewMan(OX_View_Interface* vi, int32_t, void* hostEditor, OX_X11EditorView* aView)
    : OX_ViewMan(vi, aView, hostEditor),
      context(std::make_unique<OX_CairoContext>(&beginNothing, &endNothing, aView)),
      view(aView) {
    // The editor starts without a pending image reload.
    imageLoadRequested = false;
    // Dialogs are described ones unless a host sets another presenter.
    describedDialogs = std::make_unique<OX_Dialog::DescribedDialogPresenter>(this);
    setDialogPresenter(describedDialogs.get());
    dataProvider = std::make_shared<OX_X11::DataProvider>(this);
    ++gLiveViewMans;
}

OX_X11ViewMan::~OX_X11ViewMan() {
    // Promises of what this editor copied or dragged answer nothing from now.
    dataProvider.reset();
    // The timer goes first: no tick may reach a view manager being deleted.
    if (viewTimer) {
        viewTimer->invalidate();
        viewTimer.reset();
        OX_STD::print("ViewTimer removed!");
    }
    context.reset();
    --gLiveViewMans;
}

OX_Context* OX_X11ViewMan::getContext() { return context.get(); }

void OX_X11ViewMan::beforeDelete() { OX_ViewMan::beforeDelete(); }

void OX_X11ViewMan::setViewSize(float width, float height) {
    if (!view) return;
    view->setFrame(width, height);
    view->setResized(height);
    // Called last, so an override that resizes its window finds the view at its new size.
    windowResized();
}

float OX_X11ViewMan::getHostScale() const { return view ? view->getBackingScale() : 1.0f; }

void OX_X11ViewMan::setBackingScale(float scale) {
    if (!view) return;
    view->setBackingScale(scale);
    windowResized();
}

// ---------------------------------------------------------------------------
// Set-up and the view timer

void OX_X11ViewMan::setUpGUI(const OX_ProcessDescription* description, OX_Rect* guiBounds) {
    OX_STD::print("setUpGUI");
    prepareProcess();
    if (description) {
        const OX_ProductInfo product = makeProductInfo(description->productTitle, description->makerName,
                                                       description->productName, description->productName);
        const OX_OptionalPath data = SFindDirectoryForProduct(OX_FolderKind::ProductData, OX_FolderDomain::Local,
                                                              &product, OX_FolderCreate::ExistingOnly);
        if (data) {
            // The machine's product data is installed, not made here: a
            // folder it lacks stays missing.
            for (const auto& [name, index] : {std::pair<const char*, int32_t>{"Scripts", 3}, {"Images", 4}, {"Fonts", 5}}) {
                const std::filesystem::path folder = std::filesystem::path(data->string()) / name;
                // The error_code overload makes a folder that cannot be examined count as missing
                // instead of throwing.
                std::error_code missing;
                if (std::filesystem::is_directory(folder, missing))
                    setPath(index, folder.string());
                else
                    clearPath(index);
            }
            // The product's own copy of the fallback face, when it ships one.
            const std::string fallback = (*data / "Fonts" / kFallbackFontFile).string();
            std::error_code error;
            if (std::filesystem::is_regular_file(fallback, error)) OX_CairoContext::setFallbackFontPath(fallback);
        } else {
            OX_STD::print("ERROR(setUpGUI): could not create pathes.");
        }
    } else {
        OX_STD::print("ERROR(setUpGUI): could not create pathes.");
    }
    OX_Rect bounds{};
    // The folders and the fallback face are set before this call, because it builds the GUI.
    initialize(&bounds);
    if (guiBounds) *guiBounds = bounds;
    OX_STD::print("guiBounds: %d %d", static_cast<int32_t>(bounds.w), static_cast<int32_t>(bounds.h));

    const uint32_t rate = getTimerFrameRate();
    // The division is done in single precision and then widened; 60 ticks a second give about
    // 0.01666667 s.
    const double interval = static_cast<double>(1.0f / static_cast<float>(rate));
    const double now = manualTimer ? manualNow : gClock();
    // The callback holds a bare pointer to this object, which is why the destructor has to
    // invalidate the timer.
    viewTimer = platform::runloop::RunLoopTimer::create(now + kFirstTickDelay, interval,
                                         [this](platform::runloop::RunLoopTimer&) { viewTimerCallback(this); });
    if (!manualTimer) platform::runloop::RunLoop::current()->addTimer(viewTimer);
    OX_STD::print("ViewTimer started (%d FPS).", static_cast<int32_t>(rate));
}

void OX_X11ViewMan::setTimerRunning(bool running) {
    if (manualTimer || !viewTimer) return;
    // This is the run loop of the calling thread, so the call must come from the thread that ran
    // setUpGUI, where the timer was added.
    const std::shared_ptr<platform::runloop::RunLoop> loop = platform::runloop::RunLoop::current();
    if (running)
        loop->addTimer(viewTimer);
    else
        loop->removeTimer(viewTimer);
}

void OX_X11ViewMan::prepareProcess() {
    // The script reader must know the skin's graphic types and the control
    // classes of the libraries above the view library (the framework's own
    // controls among them) before the first editor reads its script.
    static std::once_flag once;
    std::call_once(once, [] {
        ViewControlClasses::registerControlClasses();
        registerSkinGraphicTypes();
        registerSkinControlClasses();
        UNO_EditorControls::registerControlClasses();
        PresetViewControls::registerControlClasses();
    });
    // Outside the once block, so it runs again for each editor that is set up.
    OX_CairoContext::installFontLoader();
}

void OX_X11ViewMan::viewTimerCallback(OX_X11ViewMan* viewMan) {
    if (!viewMan) return;
    if (gLiveViewMans == 0) {
        OX_STD::print("BAD TIMER AFTER ALL VIEWS CLOSED");
        return;
    }
    // Left alone, three ticks of four are skipped (the headless clock of
    // tests and test hosts always ticks).
    if (!viewMan->manualTimer && viewMan->isIdle() && ++viewMan->idleSkips % kIdleDivider != 0) {
        viewMan->skippedTick();
        return;
    }
    // Only regions posted during this tick count. One is enough to restart the idle count; a tick
    // without any raises it by one up to 60, which at 60 ticks a second is reached after about a
    // second.
    const uint64_t posted = viewMan->postedRegions;
    viewMan->timerTick();
    if (viewMan->postedRegions != posted)
        viewMan->idleTicks = 0;
    else if (viewMan->idleTicks < kIdleAfterTicks)
        ++viewMan->idleTicks;
}

int32_t OX_X11ViewMan::advanceTimer(double seconds) {
    if (!manualTimer) return 0;
    // Negative steps count as zero, so the manual date does not run backwards.
    manualNow += std::max(0.0, seconds);
    int32_t count = 0;
    // The timer may be removed by a tick (the editor closing itself).
    while (viewTimer && viewTimer->isValid() && viewTimer->nextFireDate() <= manualNow) {
        std::shared_ptr<platform::runloop::RunLoopTimer> keep = viewTimer;
        // The due date moves on before the tick runs, by one interval from the old date rather
        // than from manualNow, so a long step catches up tick by tick. At 20 ticks a second, going
        // from 0 to 0.42 runs the ticks due at 0.3, 0.35 and 0.4 and answers 3.
        keep->setNextFireDate(keep->nextFireDate() + keep->interval());
        viewTimerCallback(this);
        ++count;
    }
    return count;
}

uint32_t OX_X11ViewMan::clampFrameRate(int64_t rate) {
    if (rate < kMinFrameRate) return kMinFrameRate;
    if (rate > kMaxFrameRate) return kMaxFrameRate;
    return static_cast<uint32_t>(rate);
}

uint32_t OX_X11ViewMan::getTimerFrameRate() {
    // No display to ask headless: the common display rate, unless the
    // environment names another.
    int64_t rate = kDefaultFrameRate;
    if (const char* text = std::getenv("VELORIN_UI_FPS")) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        // The text counts only if it is a number right to its end: "30" gives 30, "30fps" leaves
        // the default of 60, and "500" is taken here and then clamped to 120.
        if (end && end != text && *end == 0) rate = value;
    }
    return clampFrameRate(rate);
}

void OX_X11ViewMan::timerTick() {
    OX_ViewMan::timerTick();
    if (view) view->doTimerBasedUpdate();
    // Cleared after the base's tick and the view's update, so regions posted by either do not
    // leave the flag set.
    updatePending = false;
    ++ticks;
}

// ---------------------------------------------------------------------------
// Update regions and painting

void OX_X11ViewMan::invalidateAll() {
    if (rootControl) invalidateRect(nullptr);
}

OX_Rect OX_X11ViewMan::viewRegionOf(const OX_Rect& rect) const {
    const float s = getScale();
    float x1 = rect.x * s, y1 = rect.y * s;
    float x2 = (rect.x + rect.w) * s, y2 = (rect.y + rect.h) * s;
    // The edges are widened to whole units plus one, so that antialiased borders are repainted
    // too. At scale 1.5 the rectangle 10, 10, 20, 20 spans 15 to 45 and becomes 14 to 46, a region
    // 32 units wide; a GUI that ends at 45 trims it to 31.
    x1 = std::max(0.0f, std::floor(x1) - 1.0f);
    y1 = std::max(0.0f, std::floor(y1) - 1.0f);
    x2 = std::floor(x2) + 1.0f;
    y2 = std::floor(y2) + 1.0f;
    if (rootControl) {
        const OX_Rect& root = *rootControl->getRect();
        x2 = std::min(x2, std::ceil((root.x + root.w) * s));
        y2 = std::min(y2, std::ceil((root.y + root.h) * s));
    }
    return OX_Rect{x1, y1, x2 - x1, y2 - y1};
}

void OX_X11ViewMan::postUpdateRegion(const OX_Rect* rect) {
    if (!rect) return;
    // Counted even without a view, because viewTimerCallback compares this number before and after
    // a tick to see whether there was something to paint.
    ++postedRegions;
    OX_Rect region = viewRegionOf(*rect);
    updatePending = true;
    if (view) view->flippedUpdateRegion(&region);
}

void OX_X11ViewMan::forgetDirtyRegionsWithin(const OX_Rect& area) {
    // Slot 0 stands for the whole array here and in drawRegion: while it is null, no slot is
    // looked at.
    if (!hasDirtyRegions || !dirtyRegions[0]) return;
    bool left = false;
    for (OX_Rect* slot : dirtyRegions) {
        // What drawRegion would post (it skips the empty slots).
        if (slot->w * slot->h <= 1.0f) continue;
        // The test uses the padded and clipped region that would be posted, so a slot is dropped
        // only if the paint covers all of it. One that reaches past the area stays and keeps the
        // flag set.
        if (area.holds(viewRegionOf(*slot)))
            *slot = OX_Rect{};
        else
            left = true;
    }
    if (!left) hasDirtyRegions = false;
}

void OX_X11ViewMan::drawRegion(const OX_Rect* rect) {
    const OX_Rect& e = excludedRect;
    auto post = [this, &e](OX_Rect r) {
        // Edges that merely touch count as meeting. An exclusion rectangle without width turns the
        // cutting off.
        const bool meets = e.w > 0 && r.x <= e.x + e.w && e.y <= r.y + r.h && e.x <= r.x + r.w && r.y <= e.y + e.h;
        if (!meets) {
            postUpdateRegion(&r);
            return;
        }
        // The parts outside the exclusion rectangle: above, below, left, right.
        if (e.y > r.y) {
            // The strips above and below take the full width and come off first, so the side
            // strips are no taller than the exclusion. For 0, 0, 100, 100 around 40, 40, 20, 20
            // the posts are 0, 0, 100, 40, then 0, 60, 100, 40, then 0, 40, 40, 20 and last 60,
            // 40, 40, 20.
            const OX_Rect above{r.x, r.y, r.w, e.y - r.y};
            postUpdateRegion(&above);
            r.h -= e.y - r.y;
            r.y = e.y;
        }
        if (r.y + r.h > e.y + e.h) {
            const float cut = r.y + r.h - (e.y + e.h);
            const OX_Rect below{r.x, e.y + e.h, r.w, cut};
            postUpdateRegion(&below);
            r.h -= cut;
        }
        if (r.x < e.x) {
            const OX_Rect left{r.x, r.y, e.x - r.x, r.h};
            postUpdateRegion(&left);
            r.w -= e.x - r.x;
            r.x = e.x;
        }
        if (r.x + r.w > e.x + e.w) {
            const OX_Rect right{e.x + e.w, r.y, r.x + r.w - (e.x + e.w), r.h};
            postUpdateRegion(&right);
        }
    };
    if (rect) {
        // A rectangle given by the caller is posted at once and leaves the pending slots
        // untouched.
        post(*rect);
        return;
    }
    if (!dirtyRegions[0]) return;
    // The loop goes once round the ring from the cursor, emptying each slot as it passes, so the
    // cursor ends where it began. Rectangles with an area of 1 or less are emptied without being
    // posted.
    int32_t index = regionCursor;
    for (int32_t k = 0; k < kDirtyRegions; ++k) {
        OX_Rect& slot = *dirtyRegions[index];
        const OX_Rect taken = slot;
        slot = OX_Rect{};
        index = (index + 1) % kDirtyRegions;
        if (taken.w * taken.h > 1.0f) post(taken);
    }
    regionCursor = index;
    hasDirtyRegions = false;
}

void OX_X11ViewMan::paintRegion(const OX_Rect* region) {
    OX_Context* c = getContext();
    if (c) {
        const char* antialias = getPreferenceValue("AllViews", "Text Antialiasing", 0);
        // Antialiasing is on when the preference is missing or "YES"; any other text turns it off.
        c->setTextAntialias(!antialias || std::strcmp(antialias, "YES") == 0);
        if (region) {
            const float inverse = getInverseScale();
            // View units go back to GUI units here, the reverse of viewRegionOf: at scale 1.5 the
            // region 15, 15, 30, 30 becomes 10, 10, 20, 20.
            const OX_Rect r{region->x * inverse, region->y * inverse, region->w * inverse, region->h * inverse};
            c->setClipRectRaw(r);
            c->setClipRect(r);
            OX_ViewControl* hits[kMaxOverlays];
            int32_t count = 0;
            collectIntersectingOverlays(r, hits, count);
            bool covered = false;
            // One overlay must cover the whole region by itself to spare drawing the control tree;
            // several that cover it only together do not count.
            for (int32_t i = 0; i < count && !covered; ++i) covered = hits[i]->coversRect(r);
            // A region an opaque overlay covers still gets the top layer:
            // that overlay is drawn there.
            if (!covered && rootControl) rootControl->drawTree(c, r, true, true, true);
            // Drawn after the tree, so the overlays lie on top of it, with the value readout above
            // them.
            for (int32_t i = 0; i < count; ++i) hits[i]->drawTopLayer(c, r);
            drawValueReadout(c, r);
            // An open dialog lies above everything of the GUI.
            if (OX_Dialog::Delegate* dialog = getDialogDelegate()) dialog->draw(c);
        }
    }
    if (firstDraw) {
        OX_STD::print("OX_X11ViewMan::paintRegion time since ViewMan started (first paint)");
        firstDraw = false;
    }
}

void OX_X11ViewMan::rereadUpdateStrategy() { gStrategyCountdown = 0; }

int32_t OX_X11ViewMan::getUpdateStrategy() {
    // A reading sets the countdown to 600; the next 599 calls answer the stored strategy and the
    // one after them reads the preference again.
    if (gStrategyCountdown-- > 1) return gUpdateStrategy;
    const char* value = getPreferenceValue("AllViews", "Cocoa View Updates", 0);
    const std::string text = value ? value : "ECO";
    if (text == "SMOOTH") {
        if (gUpdateStrategy != 1) OX_STD::print("Cocoa draws optimized (artifacts? issues?)");
        gUpdateStrategy = 1;
    } else if (text == "ECO" || text == "AUTO") {
        if (gUpdateStrategy == 1) OX_STD::print("Cocoa schedules rectangles itself");
        gUpdateStrategy = 0;
    } else {
        // An unknown text keeps the strategy of the last valid reading, and the countdown restarts
        // all the same, so the message comes once per reading and not on every call.
        OX_STD::print("Unknown COCOA_VIEW_UPDATE_STRATEGY: %s", text.c_str());
    }
    gStrategyCountdown = kStrategyCountdown;
    return gUpdateStrategy;
}

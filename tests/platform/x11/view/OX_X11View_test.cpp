// The editor view and its view manager, headless: the view timer's dates on
// a virtual clock, update regions (posting, exclusion, the strategy-1
// collection with merging and overflow), painting into the view's surface,
// and every input rule of the view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewTask.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/runloop/RunLoopTimer.h"

namespace {

using X11ViewEditorView = OX_X11EditorView;

// The time in seconds that the manager sees under a ClockScope. It moves only when a test assigns
// it, so timer dates can be compared exactly.
double gNow = 1000.0;
double virtualClock() { return gNow; }

struct ClockScope {
    // The clock is set on the class, not on one manager, so it has to go back to null at the end
    // of the test or later managers would read the frozen time.
    ClockScope() { OX_X11ViewMan::setClock(&virtualClock); }
    ~ClockScope() { OX_X11ViewMan::setClock(nullptr); }
};

// Captures stderr for one scope and does not nest, as Google Test allows one capture at a time.
// take() ends the capture early; the caller then sets taken, so that the destructor does not
// collect a second time.
struct X11ViewQuiet {
    X11ViewQuiet() { testing::internal::CaptureStderr(); }
    std::string take() { return testing::internal::GetCapturedStderr(); }
    ~X11ViewQuiet() {
        if (!taken) testing::internal::GetCapturedStderr();
    }
    bool taken = false;
};

// A control that fills its rectangle with one colour.
class Filled : public OX_ViewControl {
public:
    Filled(OX_ViewMan* vm, const OX_Rect& r, float red, float green, float blue)
        : OX_ViewControl(vm, r), red(red), green(green), blue(blue) {}
    const char* getTypeName() override { return "Filled"; }
    void draw(OX_Context* context) override {
        context->setColourRGBA(red, green, blue, 1.0f);
        context->fillRect(bounds);
        // The border is off unless a test turns it on, so plain boxes show nothing but their fill
        // colour.
        if (!border) return;
        context->setColourRGBA(0, 0, 0, 1.0f);
        // A stroke lies half on either side of its path. Moved in by 0.5, the line for bounds
        // 0..10 runs from 0.5 to 9.5 and covers exactly the outermost pixels at scale 1.
        context->strokeRect(OX_Rect{bounds.x + 0.5f, bounds.y + 0.5f, bounds.w - 1, bounds.h - 1}, 1.0f);
    }
    float red, green, blue;
    bool border = false;
};

// A view manager that records the input the view hands it.
class RecordingViewMan : public OX_X11ViewMan {
public:
    explicit RecordingViewMan(X11ViewEditorView* view) : OX_X11ViewMan(nullptr, 0, nullptr, view) {}
    // Called here, while the object is still a RecordingViewMan, so the editor below only has to
    // reset its pointer.
    ~RecordingViewMan() override { beforeDelete(); }
    // The view asks this before it turns a second press into a double click. Answering true lets
    // handleDoubleClick follow, and the log shows both calls in order.
    bool acceptsDoubleClick(const vec2* p, uint32_t m) override {
        log("wants2", p, m);
        return true;
    }
    void handleDoubleClick(vec2* p, uint32_t m) override { log("double", p, m); }
    bool handleMouseDown(vec2* p, uint32_t m) override {
        log("down", p, m);
        // False stands for a press that no control wants; the view must then end the gesture.
        return takePresses;
    }
    void handleMouseDrag(vec2* p) override { log("drag", p, 0); }
    void handleMouseUp(vec2* p) override { log("up", p, 0); }
    void handleMouseWheel(vec2* p, uint32_t m, float d) override {
        // to_string writes six decimals; cut to five characters, a delta of 1 reads "1.000".
        log("wheel " + std::to_string(d).substr(0, 5), p, m);
    }
    bool handleKeyEvent(int32_t key, uint32_t m) override {
        events.push_back("key " + std::to_string(key) + " m" + std::to_string(m));
        return true;
    }
    void windowDidBecomeKey() override { events.push_back("key window"); }
    void windowDidResignKey() override { events.push_back("not key window"); }
    void log(const std::string& what, const vec2* p, uint32_t m) {
        // Positions are cut to whole numbers, so that the expected texts stay short and exact.
        events.push_back(what + " " + std::to_string(int(p->x)) + "," + std::to_string(int(p->y)) + " m" +
                         std::to_string(m));
    }
    std::vector<std::string> events;
    bool takePresses = true;
};

// A view with its recording view manager and a root control.
struct X11ViewEditor {
    std::unique_ptr<X11ViewEditorView> view;
    std::unique_ptr<RecordingViewMan> vm;
    // The view is built first because the manager takes a pointer to it, and it is destroyed last
    // for the same reason. No stderr capture is held here, so a test may have two of these under
    // one X11ViewQuiet.
    explicit X11ViewEditor(float w = 200, float h = 100) : view(std::make_unique<X11ViewEditorView>(w, h)) {
        vm = std::make_unique<RecordingViewMan>(view.get());
        view->setViewMan(vm.get(), false);
        auto* root = new Filled(vm.get(), OX_Rect{0, 0, w, h}, 0.5f, 0.5f, 0.5f);
        vm->addControl(root, nullptr);
        root->setEditMode(false);
        root->setShown(true, OX_ViewControl::kAllLayers, false);
    }
    ~X11ViewEditor() {
        // The view drops its pointer before the manager goes, so it is not left pointing at a
        // destroyed one.
        view->setViewMan(nullptr, false);
        vm.reset();
        view.reset();
    }
    // x and y count surface pixels, not GUI points; the two agree only while scale and backing
    // scale are 1. A pixel has four bytes in the order red, green, blue, alpha. The pointer leads
    // into the live surface and shows later paints too.
    const uint8_t* pixel(int x, int y) { return view->getSurfacePixels() + (y * view->getSurfaceWidth() + x) * 4; }
};

// The preference is stored first, then the strategy is reread and fetched through this manager.
// The reread is static, so the choice is not tied to one editor; tests that pick SMOOTH therefore
// set ECO again at their end.
void useStrategy(OX_X11ViewMan& vm, const char* value) {
    vm.setPreferenceValue("AllViews", "Cocoa View Updates", value, 0, 1, false, false);
    OX_X11ViewMan::rereadUpdateStrategy();
    vm.getUpdateStrategy();
}

TEST(CocoaViewTimer, FirstTickAfterPointThreeSecondsThenAtTheDisplayRate) {
    ClockScope clock;
    X11ViewQuiet quiet;
    auto view = std::make_unique<X11ViewEditorView>(100, 100);
    auto a = std::make_unique<OX_X11ViewMan>(nullptr, 0, nullptr, view.get());
    auto b = std::make_unique<OX_X11ViewMan>(nullptr, 0, nullptr, view.get());
    OX_ProcessDescription description{};
    OX_Rect bounds{1, 2, 3, 4};
    // Set before setUpGUI, which reads the clock to work out the first tick's date.
    gNow = 1000.0;
    a->setUpGUI(&description, &bounds);
    gNow = 2000.0;
    b->setUpGUI(&description, nullptr);
    ASSERT_NE(a->getViewTimer(), nullptr);
    // Exact equality needs the same float widened to double: 0.3f is about 0.30000001, so a plain
    // 0.3 would not match. The interval below is a float in the same way.
    EXPECT_EQ(a->getViewTimer()->nextFireDate(), 1000.0 + static_cast<double>(0.3f));
    EXPECT_EQ(a->getViewTimer()->interval(), static_cast<double>(1.0f / 60.0f));
    // The second editor was set up at 2000, and its first date counts from there. Null bounds are
    // accepted as well.
    EXPECT_EQ(b->getViewTimer()->nextFireDate(), 2000.0 + static_cast<double>(0.3f)) << "each editor its own timer";
    EXPECT_NE(a->getViewTimer(), b->getViewTimer());
    EXPECT_NE(bounds.x, 1.0f) << "the GUI's bounds are written back";

    std::shared_ptr<platform::runloop::RunLoopTimer> kept(a->getViewTimer(), [](platform::runloop::RunLoopTimer*) {});
    platform::runloop::RunLoopTimer* timerOfA = a->getViewTimer();
    // Editor a is closed while b lives on, to show that removing one timer does not stop the
    // other.
    a->beforeDelete();
    a.reset();
    (void)kept;
    EXPECT_TRUE(b->getViewTimer()->isValid()) << "closing one leaves the other ticking";
    (void)timerOfA;
    b->beforeDelete();
    b.reset();
    // Taken only after both managers are gone, because the removal message is logged while a
    // manager closes.
    const std::string log = quiet.take();
    quiet.taken = true;
    EXPECT_NE(log.find("ViewTimer started (60 FPS)."), std::string::npos);
    EXPECT_NE(log.find("ViewTimer removed!"), std::string::npos);
}

TEST(CocoaViewTimer, RatesAreClampedAndNoTimerMeansNoRemoval) {
    // Rates are held between 12 and 120: 144 becomes 120, 0 becomes 12, and 60 passes unchanged.
    EXPECT_EQ(OX_X11ViewMan::clampFrameRate(144), 120u);
    EXPECT_EQ(OX_X11ViewMan::clampFrameRate(0), 12u);
    EXPECT_EQ(OX_X11ViewMan::clampFrameRate(60), 60u);
    X11ViewEditorView view(10, 10);
    {
        setenv("VELORIN_UI_FPS", "144", 1);
        OX_X11ViewMan vm(nullptr, 0, nullptr, &view);
        EXPECT_EQ(vm.getTimerFrameRate(), 120u);
        // The variable is read at each call, not once at construction: the same manager follows
        // the change. A 0 is clamped to 12 like a number, and only an unset variable gives the
        // default of 60.
        setenv("VELORIN_UI_FPS", "0", 1);
        EXPECT_EQ(vm.getTimerFrameRate(), 12u);
        unsetenv("VELORIN_UI_FPS");
        EXPECT_EQ(vm.getTimerFrameRate(), 60u);
        vm.beforeDelete();
        // The capture starts just before the block ends, so it holds what the destructor logs.
        // setUpGUI was not called, so there was no timer and no removal may be reported.
        testing::internal::CaptureStderr();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("ViewTimer removed!"), std::string::npos);
    // The count is kept on the class, so 0 also shows that the managers of earlier tests in this
    // process are gone.
    EXPECT_EQ(OX_X11ViewMan::getLiveCount(), 0);
}

TEST(CocoaViewRegions, PostedRegionsArePaddedClippedAndCutAroundTheExclusion) {
    X11ViewQuiet quiet;
    X11ViewEditor e(200, 100);
    // With SMOOTH the posted areas are collected in a list that the test can read.
    useStrategy(*e.vm, "SMOOTH");
    // Building and showing the editor has already marked areas; this paint removes them so that
    // the counts below start at zero.
    e.view->paint();
    ASSERT_EQ(e.view->getUpdateRectCount(), 0);

    // Padding takes the left edge from 190.5 to 189.5, which goes down to the whole point 189. The
    // right edge would be 211.5 and the bottom 116, so both are cut to the GUI's 200 x 100.
    OX_Rect edge{190.5f, 95, 20, 20};
    e.vm->updateRegion(&edge);
    ASSERT_EQ(e.view->getUpdateRectCount(), 1);
    const OX_Rect posted = e.view->getUpdateRect(0);
    EXPECT_EQ(posted.x, 189.0f) << "padded by one";
    EXPECT_EQ(posted.x + posted.w, 200.0f) << "clipped to the GUI";
    EXPECT_EQ(posted.y + posted.h, 100.0f);
    e.view->paint();  // the bounding box: paints and empties the collection

    OX_Rect corner{0, 0, 3, 3};
    e.vm->updateRegion(&corner);
    EXPECT_EQ(e.view->getUpdateRect(0).x, 0.0f) << "padding never goes below zero";
    e.view->paint();  // the bounding box: paints and empties the collection

    // Covers x 50 to 100 and y 20 to 60. The next area, 60 to 70 by 30 to 40, stays inside even
    // with its padding, so nothing is left to post.
    const OX_Rect exclusion{50, 20, 50, 40};
    e.vm->setExcludedRect(&exclusion);
    OX_Rect inside{60, 30, 10, 10};
    e.vm->updateRegion(&inside);
    EXPECT_EQ(e.view->getUpdateRectCount(), 0) << "nothing inside the exclusion is posted";
    // Runs from y 10 to 25. The exclusion cuts it at 20 and the padding is added afterwards, which
    // gives 21; with the padding first, the edge would end at 20.
    OX_Rect straddling{60, 10, 10, 15};
    e.vm->updateRegion(&straddling);
    ASSERT_EQ(e.view->getUpdateRectCount(), 1);
    EXPECT_EQ(e.view->getUpdateRect(0).y + e.view->getUpdateRect(0).h, 21.0f) << "only the part above, padded";
    e.vm->setExcludedRect(nullptr);
    useStrategy(*e.vm, "ECO");
}

TEST(CocoaViewRegions, TheCollectionMergesOverflowsAndPaints) {
    X11ViewQuiet quiet;
    X11ViewEditor e(400, 300);
    useStrategy(*e.vm, "SMOOTH");
    e.view->paint();  // the bounding box: paints and empties the collection
    // a and b have the same height and touch at x = 10, so together they fill one rectangle
    // exactly; far touches neither. These areas go straight to the view, so the manager's padding
    // does not apply.
    OX_Rect a{0, 0, 10, 10}, b{10, 0, 10, 10}, far{100, 100, 10, 10};
    e.view->flippedUpdateRegion(&a);
    e.view->flippedUpdateRegion(&b);
    e.view->flippedUpdateRegion(&far);
    ASSERT_EQ(e.view->getUpdateRectCount(), 2);
    EXPECT_EQ(e.view->getUpdateRect(0).w, 20.0f) << "merged into (0, 0, 20, 10)";
    EXPECT_EQ(e.view->getUpdateRect(1).x, 100.0f) << "kept apart";
    // The view clamps the caller's rectangle in place, so after the call it holds the clamped size
    // and no longer the one passed in.
    OX_Rect huge{0, 0, 5000, 5000};
    e.view->flippedUpdateRegion(&huge);
    EXPECT_EQ(huge.w, 400.0f) << "clamped to the view";
    e.view->paint();  // the bounding box: paints and empties the collection

    // The squares are 5 wide, and neighbours in one row start 24 apart, so none touch and nothing
    // can merge. The last one ends at 377, inside the 400 wide view, so all 32 entries are kept.
    for (int i = 0; i < 32; ++i) {
        OX_Rect r{static_cast<float>(i * 12), static_cast<float>((i % 2) * 150), 5, 5};
        e.view->flippedUpdateRegion(&r);
    }
    ASSERT_EQ(e.view->getUpdateRectCount(), 32);
    OX_Rect thirtyThird{390, 290, 5, 5};
    e.view->flippedUpdateRegion(&thirtyThird);
    // 32 entries is the most the list holds. One more that cannot merge turns the count into the
    // overflow mark, and the view then paints one dirty rectangle instead of the single areas.
    EXPECT_EQ(e.view->getUpdateRectCount(), X11ViewEditorView::kOverflow);
    const uint32_t paints = e.view->getPaintCount();
    EXPECT_TRUE(e.view->paint());
    EXPECT_EQ(e.view->getPaintCount(), paints + 1) << "one paint of the dirty rectangle";
    EXPECT_EQ(e.view->getUpdateRectCount(), 0);
    EXPECT_FALSE(e.view->paint()) << "nothing left";
    useStrategy(*e.vm, "ECO");
}

TEST(CocoaViewPainting, TicksPaintTheTreeIntoTheSurface) {
    X11ViewQuiet quiet;
    X11ViewEditor e(40, 20);
    auto* red = new Filled(e.vm.get(), OX_Rect{0, 0, 10, 10}, 1, 0, 0);
    red->border = true;
    red->setEditMode(false);
    e.vm->getRootControl()->addSubControl(red, OX_ViewControl::kAllLayers, false);
    red->setShown(true, OX_ViewControl::kAllLayers, false);
    // Sizing the GUI sizes the context: the window's context must still draw
    // into the view's surface, strokes included.
    e.vm->setScale(1.0f);
    e.vm->invalidateAll();
    // The tick turns the marked areas into a paint, which is why the pixels can be read right
    // after it.
    e.vm->timerTick();
    EXPECT_GE(e.view->getPaintCount(), 1u);
    // Column 0 lies under the border, so red is 0 there; without the stroke the fill would give
    // 255. The next pixel, two points in, is past the border and shows the fill.
    const uint8_t* edge = e.pixel(0, 5);
    EXPECT_EQ(edge[0], 0) << "the border is stroked";
    EXPECT_EQ(edge[3], 255);
    const uint8_t* p = e.pixel(2, 2);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[3], 255);
    const uint8_t* grey = e.pixel(30, 15);
    // 0.5 of 255 is 127.5, so either way of rounding is accepted.
    EXPECT_NEAR(grey[0], 128, 1);
    EXPECT_EQ(e.vm->getTickCount(), 1u);

    // At scale 2 the surface has twice the pixels and a window point maps to half.
    X11ViewEditor big(40, 20);
    big.vm->setScale(2.0f);
    // The backing scale is held at 1, so the 80 points of the frame give 80 surface pixels and
    // only the GUI scale of 2 is left to act: window point 10 becomes GUI point 5.
    big.view->setBackingScale(1.0f);
    big.view->setFrame(80, 40);
    EXPECT_EQ(big.view->getSurfaceWidth(), 80);
    const vec2 gui = big.view->globalToLocal(vec2{10, 10});
    EXPECT_EQ(gui.x, 5.0f);
    EXPECT_EQ(gui.y, 5.0f);
}

TEST(CocoaViewPainting, APartialPaintAtAFractionalBackingScaleLeavesThePictureOfAWholePaint) {
    X11ViewQuiet quiet;
    // Rectangles whose edges fall inside a surface pixel at 1.5 pixels per
    // point: each layer drawn there (the root's grey, then the child's red)
    // would be blended with the pixel's old value, leaving a seam.
    const struct {
        // At 1.5 pixels per point an edge at 7 falls on 10.5, in the middle of a pixel, and one at
        // 3.3 falls on 4.95. A partial paint has to widen its area to whole pixels to match the
        // whole paint.
        const char* what;
        OX_Rect region;
    } regions[] = {
        {"an edge at a whole point", {0, 0, 40, 7}},
        {"edges at fractions of a point", {3.3f, 2.7f, 20.1f, 9.9f}},
    };
    for (const auto& c : regions) {
        SCOPED_TRACE(c.what);
        X11ViewEditor e(40, 20);
        e.view->setBackingScale(1.5f);
        auto* red = new Filled(e.vm.get(), OX_Rect{0, 0, 40, 20}, 1, 0, 0);
        red->setEditMode(false);
        e.vm->getRootControl()->addSubControl(red, OX_ViewControl::kAllLayers, false);
        red->setShown(true, OX_ViewControl::kAllLayers, false);
        e.view->drawRect(OX_Rect{0, 0, 40, 20});
        // Copied, because the partial paint below writes into the same surface and would change
        // the reference as well.
        const std::vector<uint8_t> whole(e.view->getSurfacePixels(),
                                         e.view->getSurfacePixels() + e.view->getSurfaceWidth() * e.view->getSurfaceHeight() * 4);
        e.view->drawRect(c.region);
        const std::vector<uint8_t> partial(e.view->getSurfacePixels(),
                                           e.view->getSurfacePixels() + e.view->getSurfaceWidth() * e.view->getSurfaceHeight() * 4);
        // Compared byte by byte; EXPECT_TRUE keeps a failure from printing the whole picture.
        EXPECT_TRUE(partial == whole);
    }
}

// Areas far apart (a label at the top, a list's rows lower down) are painted
// one by one, not as their bounding box with the panel between them, and
// leave the picture a whole paint gives; areas close together still paint
// as one.
TEST(CocoaViewPainting, AreasFarApartPaintOneByOneToThePictureOfAWholePaint) {
    X11ViewQuiet quiet;
    const struct {
        const char* what;
        OX_Rect first, second;
        // The number of separate parts the view should hold; 0 means that it keeps only the
        // bounding box, which still makes one paint.
        int32_t parts;
    } cases[] = {
        {"far apart", {2, 2, 10, 6}, {150, 70, 40, 20}, 2},
        {"side by side", {20, 20, 10, 10}, {30, 20, 10, 10}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        X11ViewEditor e(200, 100);
        e.view->setBackingScale(1.5f);
        std::vector<Filled*> boxes;
        for (const OX_Rect& r : {c.first, c.second}) {
            auto* box = new Filled(e.vm.get(), r, 1, 0, 0);
            box->border = true;
            box->setEditMode(false);
            e.vm->getRootControl()->addSubControl(box, OX_ViewControl::kAllLayers, false);
            box->setShown(true, OX_ViewControl::kAllLayers, false);
            boxes.push_back(box);
        }
        e.vm->setScale(1.0f);
        e.vm->invalidateAll();
        e.vm->timerTick();
        // Empties the record of painted areas, so that the set-up's full paint is not counted
        // below.
        e.view->takePaintedRegions();
        for (Filled* box : boxes) {
            // Changing the colour alone marks nothing. redraw marks each box, and the stale red
            // would show in the comparison if a part were missed.
            box->red = 0;
            box->green = 0.6f;
            box->redraw();
        }
        // Passes the collected marks on to the view without painting yet, so the parts can be
        // counted before paint() uses them up.
        e.vm->drawRegion(nullptr);
        EXPECT_EQ(e.view->getDisplayPartCount(), c.parts);
        ASSERT_TRUE(e.view->paint());
        const std::vector<OX_Rect> painted = e.view->takePaintedRegions();
        EXPECT_EQ(painted.size(), c.parts ? size_t(c.parts) : 1u);
        // The limit is half of 20000, or 10000. The bounding box of the two distant boxes is 188 x
        // 88 = 16544 and would fail, while the boxes alone cover only 60 and 800.
        for (const OX_Rect& r : painted)
            EXPECT_LT(r.w * r.h, 0.5f * 200 * 100) << "the panel between them is not painted";
        const size_t bytes = size_t(e.view->getSurfaceWidth()) * e.view->getSurfaceHeight() * 4;
        const std::vector<uint8_t> parts(e.view->getSurfacePixels(), e.view->getSurfacePixels() + bytes);
        // The reference is drawn last, from the same controls; had the parts left out or blended a
        // pixel, this full paint would change it.
        e.view->drawRect(OX_Rect{0, 0, 200, 100});
        const std::vector<uint8_t> whole(e.view->getSurfacePixels(), e.view->getSurfacePixels() + bytes);
        EXPECT_TRUE(parts == whole);
        EXPECT_FALSE(e.view->paint()) << "nothing left";
    }
}

TEST(CocoaViewPainting, LayoutClientsRunFirstWithThePaintsContextBound) {
    X11ViewQuiet quiet;
    X11ViewEditor e(40, 20);
    // Content that measures text is built by layout clients: they must see
    // the platform context of the paint.
    struct Client : OX_LayoutClient {
        OX_ViewMan* vm = nullptr;
        std::vector<bool> onPlatformContext;
        void updateLayout() override {
            OX_Context* c = vm->getContext();
            // A missing context is recorded as false, so the test fails on it without a crash.
            onPlatformContext.push_back(c && c->isPlatformContext());
        }
    } client;
    client.vm = e.vm.get();
    e.vm->addLayoutClient(&client);
    e.view->drawRect(OX_Rect{0, 0, 40, 20});
    // The client is a local object and the manager keeps a pointer to it, so it has to be taken
    // off before it goes out of scope.
    e.vm->removeLayoutClient(&client);
    // Exactly one entry: a paint runs its layout clients once.
    EXPECT_EQ(client.onPlatformContext, std::vector<bool>{true});
}

// What a layout client marks just before a paint is drawn by that paint
// when the paint's area holds it, current as the client left it, and is not
// painted again at the next tick; what reaches outside is.
TEST(CocoaViewPainting, WhatLayoutClientsMarkInsideThePaintIsNotPaintedAgain) {
    X11ViewQuiet quiet;
    const struct {
        const char* what;
        // The paint below covers x 10 to 30 and y 2 to 14. The first box ends at x 20 and lies
        // inside; the second runs from 25 to 35 and so leaves 5 points unpainted.
        OX_Rect marked;
        bool paintedAgain;
    } cases[] = {
        {"inside the painted area", {12, 4, 8, 6}, false},
        {"reaching outside it", {25, 4, 10, 6}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        X11ViewEditor e(40, 20);
        auto* box = new Filled(e.vm.get(), c.marked, 1, 0, 0);
        box->setEditMode(false);
        e.vm->getRootControl()->addSubControl(box, OX_ViewControl::kAllLayers, false);
        box->setShown(true, OX_ViewControl::kAllLayers, false);
        e.vm->setScale(1.0f);
        e.vm->invalidateAll();
        e.vm->timerTick();
        // The client turns the box blue at the next paint and marks it.
        struct Client : OX_LayoutClient {
            OX_ViewMan* vm = nullptr;
            Filled* box = nullptr;
            bool armed = true;
            void updateLayout() override {
                if (!armed) return;
                // The client acts on one paint only. If it marked its box at each paint, the last
                // tick would find new work in both cases.
                armed = false;
                box->red = 0;
                box->blue = 1;
                vm->invalidateRect(box->getRect());
            }
        } client;
        client.vm = e.vm.get();
        client.box = box;
        // Added after the first tick, so that the set-up's full paint does not use up the client's
        // single turn.
        e.vm->addLayoutClient(&client);
        const OX_Rect area{10, 2, 20, 12};
        e.vm->invalidateRect(&area);
        const uint32_t before = e.view->getPaintCount();
        e.vm->timerTick();
        EXPECT_EQ(e.view->getPaintCount(), before + 1);
        // Two points in from the box's corner: (14, 6) and (27, 6), both within the painted area,
        // so both must be blue after this first paint.
        const uint8_t* p = e.pixel(int(c.marked.x) + 2, int(c.marked.y) + 2);
        EXPECT_EQ(p[0], 0) << "blue, as the client left it";
        EXPECT_EQ(p[2], 255);
        // A second tick with no new marks from the test. It may paint only what the client marked
        // beyond the first area.
        e.vm->timerTick();
        EXPECT_EQ(e.view->getPaintCount() > before + 1, c.paintedAgain);
        e.vm->removeLayoutClient(&client);
    }
}

TEST(CocoaViewInput, MappingRules) {
    struct Wheel {
        float delta;
        bool raster;
        float expected;
    };
    // Without raster the delta is rounded: 0.15 gives 0 and 0.5 gives 1. With raster a small turn
    // still counts as one whole step in its direction, 0.15 as 1 and -0.5 as -1, but zero stays
    // zero.
    for (const Wheel& w : {Wheel{0.15f, false, 0}, Wheel{0.15f, true, 1}, Wheel{0.5f, false, 1}, Wheel{-3, false, -3},
                           Wheel{-0.5f, true, -1}, Wheel{0.0f, true, 0}})
        EXPECT_EQ(X11ViewEditorView::wheelDelta(w.delta, w.raster), w.expected) << w.delta << " " << w.raster;
    struct KeyCase {
        int32_t key;
        int32_t code;
    };
    // Codes above 127 are signed bytes, so 0x8E comes out as -114. Characters without a Mac OS
    // Roman byte give 0: the currency sign has none, as 0xDB belongs to the euro. Delete and
    // BackSpace share code 8.
    for (const KeyCase& k : {KeyCase{X11ViewEditorView::kKeyUp, 30}, KeyCase{X11ViewEditorView::kKeyDown, 31}, KeyCase{X11ViewEditorView::kKeyLeft, 28},
                             KeyCase{X11ViewEditorView::kKeyRight, 29}, KeyCase{X11ViewEditorView::kKeyDelete, 8}, KeyCase{X11ViewEditorView::kKeyBackSpace, 8},
                             KeyCase{X11ViewEditorView::kKeyReturn, 13}, KeyCase{X11ViewEditorView::kKeyEscape, 27}, KeyCase{'a', 'a'},
                             // Beyond ASCII: the Mac OS Roman byte, also for
                             // characters outside Latin-1 (Omega, the euro sign).
                             KeyCase{0xE9, static_cast<int8_t>(0x8E)}, KeyCase{0x3A9, static_cast<int8_t>(0xBD)},
                             KeyCase{0x20AC, static_cast<int8_t>(0xDB)}, KeyCase{0xA4, 0}, KeyCase{0x14B, 0}})
        EXPECT_EQ(X11ViewEditorView::keyCode(k.key), k.code) << k.key;
    // The Control key plays the part of Command, which is why the press with kCtrl below is logged
    // as m8. Several keys combine as flags.
    EXPECT_EQ(X11ViewEditorView::modifierSet(X11ViewEditorView::kCtrl), X11ViewEditorView::kModCommand);
    EXPECT_EQ(X11ViewEditorView::modifierSet(X11ViewEditorView::kAlt | X11ViewEditorView::kShift), X11ViewEditorView::kModOption | X11ViewEditorView::kModShift);
}

TEST(CocoaViewInput, PressesDragsWheelsKeysAndFocus) {
    X11ViewQuiet quiet;
    X11ViewEditor e;
    X11ViewEditorView& v = *e.view;
    // The last argument is the event's time in seconds, passed in so that the double-click rule
    // does not depend on how fast the test runs.
    v.mouseDown(10, 20, X11ViewEditorView::kLeft, X11ViewEditorView::kCtrl, 1.0);
    v.mouseDown(50, 50, X11ViewEditorView::kRight, 0, 1.01);  // ignored: the left button is held
    v.mouseDragged(12, 22, 1.05);
    v.mouseUp(12, 22, 1.1);
    // Right presses use the same handler as left ones and differ only by the 2 in the modifiers.
    v.mouseDown(60, 20, X11ViewEditorView::kRight, 0, 2.0);
    v.mouseUp(60, 20, 2.1);
    // Two presses within 400 ms and 4 pixels: a double click.
    v.mouseDown(30, 30, X11ViewEditorView::kLeft, 0, 3.0);
    v.mouseUp(30, 30, 3.05);
    // 0.3 seconds after the last press and 2 by 1 pixels away. No "down" is logged for it, and no
    // release follows here, yet the next press is accepted: a double click leaves no button held.
    v.mouseDown(32, 31, X11ViewEditorView::kLeft, 0, 3.3);
    v.mouseDown(90, 90, X11ViewEditorView::kLeft, 0, 5.0);
    v.mouseUp(90, 90, 5.1);
    v.mouseDown(91, 90, X11ViewEditorView::kLeft, 0, 5.6);  // too late: a plain press
    v.mouseUp(91, 90, 5.7);
    // The first turn arrives as one full step with Shift's flag. The second, of 0 and 0.1, is too
    // small and sends no event at all.
    v.scrollWheel(5, 5, 0.3f, 0.1f, X11ViewEditorView::kShift);
    v.scrollWheel(5, 5, 0, 0.1f, 0);
    EXPECT_TRUE(v.keyDown(X11ViewEditorView::kKeyUp, 0));
    EXPECT_EQ(e.vm->events, (std::vector<std::string>{
                                "down 10,20 m8", "drag 12,22 m0", "up 12,22 m0", "down 60,20 m2", "up 60,20 m0",
                                "down 30,30 m0", "up 30,30 m0", "wants2 32,31 m0", "double 32,31 m0",
                                "down 90,90 m0", "up 90,90 m0", "down 91,90 m0", "up 91,90 m0", "wheel 1.000 5,5 m1",
                                "key 30 m0"}));

    // Focus of other windows is not the editor's.
    e.vm->events.clear();
    // Makes 77 the window whose focus counts; the change reported for 99 leaves no entry in the
    // log.
    v.embed(77, OX_Rect{0, 0, 200, 100});
    v.windowFocusChanged(99, true);
    v.windowFocusChanged(77, true);
    v.windowFocusChanged(77, false);
    EXPECT_EQ(e.vm->events, (std::vector<std::string>{"key window", "not key window"}));

    // A refused press ends the gesture at once.
    e.vm->takePresses = false;
    e.vm->events.clear();
    v.mouseDown(1, 1, X11ViewEditorView::kLeft, 0, 10.0);
    // With no button held, the release that follows has no gesture to end and is not passed on.
    EXPECT_EQ(v.getCurrentMouseButton(), 0);
    v.mouseUp(1, 1, 10.1);
    EXPECT_EQ(e.vm->events, std::vector<std::string>{"down 1,1 m0"});
}

TEST(CocoaViewInput, SystemDragsNeedDistanceAndTime) {
    struct Case {
        float dx;
        double dt;
        bool starts;
    };
    struct Source : OX_Clipboard::Initiator {
        void writeItems(OX_Clipboard::Clipboard& clipboard) override {
            OX_Clipboard::Item item;
            item.addText("dragged", OX_Clipboard::Text);
            clipboard.addItem(std::move(item));
        }
        int dragOperations() override { return 4; }
    };
    // Both conditions must hold: 9 points are too few even after a second, and 0.2 seconds is too
    // soon even for 20 points. 10 points after 0.25 seconds are enough.
    for (const Case& c : {Case{9, 1.0, false}, Case{20, 0.2, false}, Case{10, 0.25, true}}) {
        // Made anew in each round, so the capture of one round has ended before the next begins.
        X11ViewQuiet quiet;
        X11ViewEditor e;
        Source source;
        e.view->mouseDown(50, 50, X11ViewEditorView::kLeft, 0, 100.0);
        const vec2 at{50, 50};
        // Set after the press, together with its point, from which the distance of the drag is
        // measured.
        e.view->setInitiator(&source, &at);
        e.view->mouseDragged(50 + c.dx, 50, 100.0 + c.dt);
        EXPECT_EQ(e.view->isSystemDragActive(), c.starts) << c.dx << " " << c.dt;
        e.view->mouseUp(50 + c.dx, 50, 101.0 + c.dt);
        // Either way the release leaves the core idle.
        EXPECT_FALSE(e.view->isSystemDragActive());
        // State 0 is idle. It must be reached both after a system drag and after a plain release,
        // or the next gesture would begin in a leftover state.
        EXPECT_EQ(e.view->getSessionCore().state, 0);
    }
}

TEST(CocoaViewGeometry, SafeSizeNeedsAWindow) {
    X11ViewEditorView view(10, 10);
    // -1 stands for an unknown size. Both an embedding window and a screen size are needed, and
    // after that the screen's height is given.
    EXPECT_EQ(view.viewSafeSize().x, -1.0f);
    view.embed(5, OX_Rect{0, 0, 10, 10});
    EXPECT_EQ(view.viewSafeSize().x, -1.0f) << "no screen known";
    view.setScreenSize(1920, 1080);
    EXPECT_EQ(view.viewSafeSize().y, 1080.0f);
}

}  // namespace

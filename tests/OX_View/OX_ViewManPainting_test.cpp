// Dirty regions, painting and overlays of the view manager.
#include <gtest/gtest.h>

#include "ViewTestKit.h"

#include <random>

// Named, not anonymous: the test program is built in unity batches.
namespace view_man_painting_test {

using namespace viewtest;

namespace {

int countRegions(OX_ViewMan& vm) {
    int n = 0;
    for (int32_t i = 0; i < OX_ViewMan::kDirtyRegions; ++i) {
        const OX_Rect& r = vm.getDirtyRegion(i);
        if (r.w * r.h >= 1.0f) ++n;
    }
    return n;
}

struct Quiet {
    Quiet() { ::testing::internal::CaptureStderr(); }
    ~Quiet() { ::testing::internal::GetCapturedStderr(); }
};

}  // namespace

TEST(OX_ViewManPainting, RectanglesMergeByArea) {
    Quiet quiet;
    {
        TestViewMan vm;
        makeRoot(vm, 2000, 2000);
        vm.drawRegion(nullptr);  // no context: the base paints nothing, the region stays
        EXPECT_EQ(countRegions(vm), 1);
    }
    struct Case {
        const char* what;
        std::vector<OX_Rect> rects;
        int regions;
    };
    const Case cases[] = {
        {"same twice", {{10, 10, 10, 10}, {10, 10, 10, 10}}, 1},
        {"5 apart merge", {{10, 10, 10, 10}, {10, 25, 10, 10}}, 1},
        {"100 apart stay", {{10, 10, 10, 10}, {10, 120, 10, 10}}, 2},
        {"outside the root", {{3000, 3000, 10, 10}}, 0},
        {"contained", {{10, 10, 100, 100}, {20, 20, 10, 10}}, 1},
        {"containing", {{20, 20, 10, 10}, {10, 10, 100, 100}}, 1},
    };
    for (const Case& c : cases) {
        TestViewMan fresh(nullptr, 1, 1);
        makeRoot(fresh, 2000, 2000);
        fresh.drawRegion(nullptr);  // drains what building the tree invalidated
        for (const OX_Rect& r : c.rects) fresh.invalidateRect(&r);
        EXPECT_EQ(countRegions(fresh), c.regions) << c.what;
    }
}

// A control's repaint skips its walk over the parents and the overlays when
// its area changes no region: that answer must never be "nothing" for an
// area whose marking moves a region (one that merges first, before the
// region holding it is reached).
TEST(OX_ViewManPainting, AnAreaSaidToChangeNothingLeavesTheRegionsAsTheyWere) {
    Quiet quiet;
    std::mt19937 random(27);
    auto coordinate = [&random](float limit) { return std::uniform_real_distribution<float>(0, limit)(random); };
    auto regions = [](OX_ViewMan& vm) {
        std::vector<float> all;
        for (int32_t i = 0; i < OX_ViewMan::kDirtyRegions; ++i) {
            const OX_Rect& r = vm.getDirtyRegion(i);
            all.insert(all.end(), {r.x, r.y, r.w, r.h});
        }
        return all;
    };
    int nothing = 0;
    for (int trial = 0; trial < 1000; ++trial) {
        TestViewMan vm(nullptr, 1000, 1000);
        makeRoot(vm, 1000, 1000);
        vm.drawRegion(nullptr);
        const int marks = trial % 12;
        for (int k = 0; k < marks; ++k) {
            const OX_Rect r{coordinate(950), coordinate(950), 1 + coordinate(120), 1 + coordinate(120)};
            vm.invalidateRect(&r);
        }
        // Mostly areas inside or across a region, some anywhere.
        OX_Rect area{coordinate(990), coordinate(990), 1 + coordinate(60), 1 + coordinate(60)};
        const OX_Rect& some = vm.getDirtyRegion(trial % OX_ViewMan::kDirtyRegions);
        if (trial % 3 != 0 && some.w > 4 && some.h > 4)
            area = OX_Rect{some.x + coordinate(some.w / 2), some.y + coordinate(some.h / 2),
                           1 + coordinate(some.w / 2), 1 + coordinate(some.h / 2)};
        const std::vector<float> before = regions(vm);
        const bool same = vm.invalidationChangesNothing(area);
        vm.invalidateRect(&area);
        if (same) {
            ++nothing;
            EXPECT_EQ(regions(vm), before) << "trial " << trial;
        }
    }
    EXPECT_GT(nothing, 150) << "areas inside a region are found";

    // The region holding the area comes second; the first one is near
    // enough to merge with it.
    TestViewMan vm(nullptr, 1000, 1000);
    makeRoot(vm, 1000, 1000);
    vm.drawRegion(nullptr);
    const OX_Rect near{385, 400, 14, 10}, holder{400, 400, 300, 300}, inside{400, 400, 10, 10};
    vm.invalidateRect(&near);
    vm.invalidateRect(&holder);
    ASSERT_EQ(countRegions(vm), 2);
    EXPECT_FALSE(vm.invalidationChangesNothing(inside));
    EXPECT_TRUE(vm.invalidationChangesNothing(OX_Rect{500, 500, 10, 10}));
    vm.invalidateRect(&inside);
    EXPECT_EQ(vm.getDirtyRegion(0).w, 25.0f) << "the near region took the area in";
}

TEST(OX_ViewManPainting, ANinthRectangleJoinsTheRegionThatGrowsLeast) {
    Quiet quiet;
    TestViewMan vm(nullptr, 1, 1);
    makeRoot(vm, 2000, 2000);
    vm.drawRegion(nullptr);
    for (int i = 0; i < 8; ++i) {
        const OX_Rect r{static_cast<float>(i) * 200.0f, 0, 10, 10};
        vm.invalidateRect(&r);
    }
    EXPECT_EQ(countRegions(vm), 8);
    const OX_Rect ninth{600, 100, 10, 10};  // nearest to the region at x 600
    vm.invalidateRect(&ninth);
    EXPECT_EQ(countRegions(vm), 8);
    bool grown = false;
    for (int32_t i = 0; i < OX_ViewMan::kDirtyRegions; ++i) {
        const OX_Rect& r = vm.getDirtyRegion(i);
        if (r.x == 600 && r.y == 0 && r.w == 10 && r.h == 110) grown = true;
    }
    EXPECT_TRUE(grown);
}

TEST(OX_ViewManPainting, PaintingDrawsEveryRegionOnceAndEmptiesThem) {
    Quiet quiet;
    TestViewMan vm(nullptr, 100, 50);
    TestControl* root = makeRoot(vm, 100, 50);
    auto* red = new OX_Colour(&vm, "red", 0xff0000ffu);
    vm.addColour(red);
    root->setColour(red, 0);
    vm.drawRegion(nullptr);  // the invalidations of building the tree
    const int before = root->draws;
    const OX_Rect a{0, 0, 10, 10}, b{80, 30, 10, 10};
    vm.invalidateRect(&a);
    vm.invalidateRect(&b);
    vm.drawRegion(nullptr);
    EXPECT_EQ(root->draws - before, 2);
    EXPECT_EQ(countRegions(vm), 0);
    vm.drawRegion(nullptr);
    EXPECT_EQ(root->draws - before, 2);
}

TEST(OX_ViewManPainting, NothingIsDrawnInsideTheExcludedRectangle) {
    Quiet quiet;
    TestViewMan vm(nullptr, 100, 60);
    TestControl* root = makeRoot(vm, 100, 60);
    auto* red = new OX_Colour(&vm, "red", 0xff0000ffu);
    vm.addColour(red);
    root->setColour(red, 0);
    const OX_Rect excluded{30, 20, 40, 20};
    vm.setExcludedRect(&excluded);
    vm.drawRegion(root->getRect());
    OX_Context& c = vm.context;
    auto alpha = [&c](int x, int y) { return c.getPixels()[y * c.getRowLength() + x].a; };
    EXPECT_EQ(alpha(50, 30), 0);   // centre of the excluded rectangle
    EXPECT_EQ(alpha(30, 20), 0);   // its corner
    EXPECT_EQ(alpha(69, 39), 0);
    EXPECT_EQ(alpha(50, 10), 255);  // above
    EXPECT_EQ(alpha(50, 45), 255);  // below
    EXPECT_EQ(alpha(10, 30), 255);  // left
    EXPECT_EQ(alpha(90, 30), 255);  // right
    vm.setExcludedRect(nullptr);
    vm.drawRegion(root->getRect());
    EXPECT_EQ(alpha(50, 30), 255);
}

namespace {
class OverlayControl : public TestControl {
public:
    using TestControl::TestControl;
    void drawTopLayer(OX_Context*, const OX_Rect&) override { ++topDraws; }
    bool coversRect(const OX_Rect&) override { return covers; }
    void overlayListChanged(OX_ViewControl**, void**, bool inserted, bool) override { lastInserted = inserted; }
    int topDraws = 0;
    bool covers = false;
    bool lastInserted = false;
};
}  // namespace

TEST(OX_ViewManPainting, OverlaysSortByPriorityLockAndCover) {
    Quiet quiet;
    TestViewMan vm(nullptr, 100, 100);
    TestControl* root = makeRoot(vm, 100, 100);
    auto* low = new OverlayControl(&vm, OX_Rect{0, 0, 50, 50});
    auto* high = new OverlayControl(&vm, OX_Rect{0, 0, 50, 50});
    root->addSubControl(low, -1, false);
    root->addSubControl(high, -1, false);
    high->setHitPriority(5);
    vm.addOverlay(high, true, false);
    vm.addOverlay(low, true, false);
    EXPECT_TRUE(low->lastInserted);
    EXPECT_EQ(vm.findOverlay(low), 0);  // lower priority first
    EXPECT_EQ(vm.findOverlay(high), 1);
    EXPECT_EQ(vm.getZOrderIndex(root), -1);

    const OX_Rect area{10, 10, 10, 10};
    vm.drawRegion(&area);
    EXPECT_EQ(low->topDraws, 1);
    EXPECT_EQ(high->topDraws, 1);
    // A covering overlay spares the tree below it.
    high->covers = true;
    EXPECT_TRUE(vm.overlaysWantRedraw(area));
    const int rootDraws = root->draws;
    vm.drawRegion(&area);
    EXPECT_EQ(root->draws, rootDraws);

    // Locked twice, unlocked once: still hidden; the second unlock repaints.
    vm.lockOverlays(true);
    vm.lockOverlays(true);
    vm.lockOverlays(false);
    EXPECT_FALSE(vm.overlaysWantRedraw(area));
    vm.drawRegion(&area);
    EXPECT_EQ(low->topDraws, 2);
    const int before = low->topDraws;
    vm.lockOverlays(false);  // repaints everything with overlays back
    EXPECT_EQ(low->topDraws, before + 1);
    vm.lockOverlays(false);  // never below 0
    EXPECT_TRUE(vm.overlaysWantRedraw(area));

    EXPECT_TRUE(vm.removeOverlay(low));
    EXPECT_FALSE(vm.removeOverlay(low));
    EXPECT_EQ(vm.findOverlay(high), 0);
    // A deleted overlay leaves the list (message 39).
    high->destroyControl();
    EXPECT_EQ(vm.getOverlay(0), nullptr);
}

}  // namespace view_man_painting_test

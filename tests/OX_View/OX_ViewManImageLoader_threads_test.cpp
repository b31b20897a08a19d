// The image loader thread: passes of at most ten loads until a pass loads
// nothing, a missing file that does not keep it running, stopping it, and
// the repaint it asks for afterwards.
#include <gtest/gtest.h>

#include "ViewTestKit.h"

using namespace viewtest;

namespace {

struct Quiet {
    Quiet() { ::testing::internal::CaptureStderr(); }
    ~Quiet() { ::testing::internal::GetCapturedStderr(); }
};

// A graphic that counts the passes it saw (message 128 deliveries).
class CountingGraphic : public TestGraphic {
public:
    using TestGraphic::TestGraphic;
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message != 128 || !data) return TestGraphic::receive(sender, message, argument, data);
        const bool wasLoaded = loaded;
        const intptr_t r = TestGraphic::receive(sender, message, argument, data);
        if (loaded && !wasLoaded) loadPass = pass;
        ++pass;
        return r;
    }
    int pass = 0;
    int loadPass = -1;
};

}  // namespace

TEST(OX_ViewManImageLoader, TwentyFiveGraphicsLoadInPassesOfTenAndTheLoaderEnds) {
    Quiet quiet;
    TestViewMan vm;
    vm.setImageLoaderDelays(0, 0);
    std::vector<TestGraphic*> graphics;
    for (int i = 0; i < 25; ++i) {
        auto* g = new TestGraphic(&vm, ("g" + std::to_string(i)).c_str());
        g->acquire();
        vm.addGraphic(g);
        graphics.push_back(g);
    }
    auto* unused = new TestGraphic(&vm, "unused");  // use count 0: never loaded
    vm.addGraphic(unused);
    auto* missing = new TestGraphic(&vm, "missing");
    missing->acquire();
    missing->missing = true;
    vm.addGraphic(missing);

    vm.setPresetsReady(true);
    vm.requestImageLoad();
    vm.timerTick();
    vm.joinImageLoader();
    EXPECT_FALSE(vm.isImageLoaderRunning());
    int loaded = 0;
    for (TestGraphic* g : graphics) loaded += g->loaded ? 1 : 0;
    EXPECT_EQ(loaded, 25);
    EXPECT_EQ(unused->loadAttempts, 0);
    EXPECT_EQ(missing->loadAttempts, 1);  // failed once, then no longer counted
}

TEST(OX_ViewManImageLoader, PassesHoldAtMostTenLoads) {
    Quiet quiet;
    TestViewMan vm;
    vm.setImageLoaderDelays(0, 0);
    std::vector<CountingGraphic*> graphics;
    for (int i = 0; i < 25; ++i) {
        auto* g = new CountingGraphic(&vm, ("c" + std::to_string(i)).c_str());
        g->acquire();
        vm.addGraphic(g);
        graphics.push_back(g);
    }
    vm.setPresetsReady(true);
    vm.requestImageLoad();
    vm.timerTick();
    vm.joinImageLoader();
    int perPass[4] = {};
    for (CountingGraphic* g : graphics) {
        ASSERT_GE(g->loadPass, 0);
        ASSERT_LT(g->loadPass, 4);
        ++perPass[g->loadPass];
    }
    EXPECT_EQ(perPass[0], 10);
    EXPECT_EQ(perPass[1], 10);
    EXPECT_EQ(perPass[2], 5);
    EXPECT_EQ(perPass[3], 0);
}

TEST(OX_ViewManImageLoader, StopWhileIdleReturnsAndARepaintFollowsOnTheNextTick) {
    Quiet quiet;
    TestViewMan vm(nullptr, 40, 20);
    TestControl* root = makeRoot(vm, 40, 20);
    vm.stopImageLoader();  // no loader: returns at once
    vm.setImageLoaderDelays(0, 0);
    vm.timerTick();
    const int draws = root->draws;
    vm.setRedrawAfterImageLoad(true);
    vm.setPresetsReady(true);
    vm.requestImageLoad();
    vm.timerTick();  // starts the loader
    vm.joinImageLoader();
    EXPECT_EQ(root->draws, draws);  // the loader itself paints nothing
    vm.timerTick();
    EXPECT_EQ(root->draws, draws + 1);  // the repaint, on this thread
    vm.timerTick();
    EXPECT_EQ(root->draws, draws + 1);
}

TEST(OX_ViewManImageLoader, BeforeDeleteStopsARunningLoader) {
    Quiet quiet;
    auto* vm = new TestViewMan;
    vm->setImageLoaderDelays(60000, 10);  // would wait a minute before its first pass
    auto* g = new TestGraphic(vm, "g");
    g->acquire();
    vm->addGraphic(g);
    vm->setPresetsReady(true);
    vm->requestImageLoad();
    vm->timerTick();
    EXPECT_TRUE(vm->isImageLoaderRunning());
    delete vm;  // interrupts the wait and joins
}

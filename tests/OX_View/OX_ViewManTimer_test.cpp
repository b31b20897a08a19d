// The timer tick, the deferred task queue, timer clients and animations.
#include <gtest/gtest.h>

#include "OX_View/OX_Animation.h"
#include "OX_View/OX_ViewTask.h"
#include "ViewTestKit.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_man_timer_test {

using namespace viewtest;

namespace {

// Swallows what is logged to stderr for as long as it lives; the captured text is fetched in the
// destructor and dropped. The tests declare it first, so it is destroyed last and output from the
// view manager's destruction is captured as well.
struct Quiet {
    Quiet() { ::testing::internal::CaptureStderr(); }
    ~Quiet() { ::testing::internal::GetCapturedStderr(); }
};

// Builds a task that records its run by appending its tag to the log and then returns the given
// answer. The log is captured by reference, so it must live for as long as the task may still run.
OX_ViewMan::Task task(std::vector<int>& log, int tag, const void* key, int32_t kind,
                      OX_Exec::Repeat answer = OX_Exec::Done) {
    return OX_ViewMan::Task{[&log, tag, answer](OX_ViewMan*) {
                                log.push_back(tag);
                                return answer;
                            },
                            key, kind};
}

}  // namespace

TEST(OX_ViewManTimer, TaskKindsCoalesceGateAndRepeat) {
    Quiet quiet;
    TestViewMan vm;
    std::vector<int> log;
    // A key is passed as a const void pointer, so its address is what identifies it: the two ints
    // both hold 0 and still are different keys.
    static const int keyA = 0, keyB = 0;

    // Three kind-1 tasks with one key: only the third runs.
    vm.enqueueTask(task(log, 1, &keyA, OX_ViewMan::Task::LastPerKey));
    vm.enqueueTask(task(log, 2, &keyA, OX_ViewMan::Task::LastPerKey));
    vm.enqueueTask(task(log, 3, &keyA, OX_ViewMan::Task::LastPerKey));
    // A task without a key takes no part in the coalescing. It runs in queue order after the
    // surviving third task, hence 3, 4.
    vm.enqueueTask(task(log, 4, nullptr, OX_ViewMan::Task::Always));
    vm.timerTick();
    EXPECT_EQ(log, (std::vector<int>{3, 4}));
    EXPECT_EQ(vm.queuedTaskCount(), 0u);

    // A kind-2 task waits until a kind-4 task with its key is queued.
    log.clear();
    vm.enqueueTask(task(log, 5, &keyB, OX_ViewMan::Task::WaitForKey));
    // Two ticks, because one would not show that the task goes on waiting: it must neither run nor
    // be dropped on the second.
    vm.timerTick();
    vm.timerTick();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(vm.queuedTaskCount(), 1u);
    // The releasing task carries no function. It is queued behind the waiting one, yet the same
    // tick runs task 5 and removes both, so the queue ends empty.
    vm.enqueueTask(OX_ViewMan::Task{nullptr, &keyB, OX_ViewMan::Task::ReleaseKey});
    vm.timerTick();
    EXPECT_EQ(log, (std::vector<int>{5}));
    EXPECT_EQ(vm.queuedTaskCount(), 0u);

    // Kind 3: the last of its key, once released.
    log.clear();
    vm.enqueueTask(task(log, 6, &keyA, OX_ViewMan::Task::LastPerKeyWaitForKey));
    vm.enqueueTask(task(log, 7, &keyA, OX_ViewMan::Task::LastPerKeyWaitForKey));
    // Coalescing does not wait for the release: this tick already drops task 6, and one task, 7,
    // stays queued.
    vm.timerTick();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(vm.queuedTaskCount(), 1u);
    vm.enqueueTask(OX_ViewMan::Task{nullptr, &keyA, OX_ViewMan::Task::ReleaseKey});
    vm.timerTick();
    EXPECT_EQ(log, (std::vector<int>{7}));

    // Again repeats on every tick; a task queued by a running task waits a tick.
    log.clear();
    int runs = 0;
    // The counter gives Again at 1 and 2 and Done at 3, so the task runs on the first three ticks
    // below and the fourth leaves runs at 3.
    vm.enqueueTask(OX_ViewMan::Task{[&runs](OX_ViewMan*) { return ++runs < 3 ? OX_Exec::Again : OX_Exec::Done; },
                                    nullptr, OX_ViewMan::Task::Always});
    // On the first tick this task queues the inner one while the queue is being worked through.
    // The log is still empty after that tick and holds 9 after the second.
    vm.enqueueTask(OX_ViewMan::Task{[&log](OX_ViewMan* v) {
                                        v->enqueueTask(OX_ViewMan::Task{[&log](OX_ViewMan*) {
                                                                            log.push_back(9);
                                                                            return OX_Exec::Done;
                                                                        },
                                                                        nullptr, OX_ViewMan::Task::Always});
                                        return OX_Exec::Done;
                                    },
                                    nullptr, OX_ViewMan::Task::Always});
    vm.timerTick();
    EXPECT_TRUE(log.empty());
    vm.timerTick();
    EXPECT_EQ(log, (std::vector<int>{9}));
    vm.timerTick();
    vm.timerTick();
    EXPECT_EQ(runs, 3);
}

namespace {
// With removeSelf set, the callback takes itself off the list and also returns false, so the
// client list changes while the tick is calling it. The owner pointer is borrowed.
class Client : public OX_TimerClient {
public:
    explicit Client(OX_ViewMan* owner) : vm(owner) {}
    bool timerCallback() override {
        ++calls;
        if (removeSelf) vm->removeTimerClient(this);
        return !removeSelf;
    }
    OX_ViewMan* vm;
    bool removeSelf = false;
    int calls = 0;
};
}  // namespace

TEST(OX_ViewManTimer, TimerClientsRemoveThemselvesOnce) {
    Quiet quiet;
    TestViewMan vm;
    Client a(&vm), b(&vm);
    vm.addTimerClient(&a);
    vm.addTimerClient(&a);  // no duplicates
    vm.addTimerClient(&b);
    a.removeSelf = true;
    vm.timerTick();
    vm.timerTick();
    // Client a leaves during the first tick and is not called in the second. Client b, added after
    // it, gets both calls, so removing a in the middle of the walk does not skip its successor.
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 2);
    vm.removeTimerClient(&a);  // not listed any more: nothing happens
    vm.removeTimerClient(&b);
    vm.timerTick();
    EXPECT_EQ(b.calls, 2);
}

TEST(OX_ViewManTimer, TickOrderScaleSetupWheelAndGuards) {
    Quiet quiet;
    TestViewInterface vi;
    TestViewMan vm(&vi);
    // Storing a scale does not apply it: ticks one to four leave scaleCalls at 0, and the sixth
    // shows that the fifth has used the stored value up.
    vm.storeScale(1.5f);
    for (int i = 0; i < 4; ++i) vm.timerTick();
    EXPECT_EQ(vm.scaleCalls, 0);
    vm.timerTick();  // the stored scale is applied on the fifth tick, once
    EXPECT_EQ(vm.scaleCalls, 1);
    EXPECT_FLOAT_EQ(vm.getScale(), 1.5f);
    vm.timerTick();
    EXPECT_EQ(vm.scaleCalls, 1);
    EXPECT_EQ(vi.modulatorUpdates, 1);  // requested at construction, served once

    // The index is handed over by the next tick, not by this call.
    vm.requestSetupDone(3);
    vm.timerTick();
    EXPECT_EQ(vm.setupDoneIndexes, (std::vector<int32_t>{3}));

    TestControl* root = makeRoot(vm);
    vm.setWheelEditControl(root);
    // The count of 20 starts when the control is set. Seven ticks have already passed in this
    // test, and if they counted, the edit would end on the 13th tick here.
    for (int i = 0; i < 19; ++i) vm.timerTick();
    EXPECT_EQ(vm.getWheelEditControl(), root);
    vm.timerTick();  // the 20th tick ends the wheel edit
    EXPECT_EQ(vm.getWheelEditControl(), nullptr);

    vi.ready = false;
    // A request made while ticks are blocked is kept, not lost. Neither the tick with the
    // interface not ready nor the one with drawing forbidden serves it; the first unblocked tick
    // does, and once, hence before + 1.
    const int before = vi.modulatorUpdates;
    vm.requestModulatorActivity(true);
    vm.timerTick();
    EXPECT_EQ(vi.modulatorUpdates, before);
    vi.ready = true;
    vm.setAbsolutelyNoDrawing(true);
    vm.timerTick();
    EXPECT_EQ(vi.modulatorUpdates, before);
    vm.setAbsolutelyNoDrawing(false);
    vm.timerTick();
    EXPECT_EQ(vi.modulatorUpdates, before + 1);
}

TEST(OX_ViewManTimer, ComplexUpdateReReadsOnlyKnownParameters) {
    Quiet quiet;
    TestViewInterface vi;
    vi.addParameter(1, "Vol", "Volume", 1, 0, 1, 0.5f);  // id 0 never counts
    const int32_t target = vi.addParameter(1, "Wave", "Wave", 1, 0, 1, 0.25f);
    const int32_t complex = vi.addParameter(0, "updCplx", "Update", 0, 0, 1000, 0);
    TestViewMan vm(&vi);
    // The number goes into the parameter's value slot as the raw bytes of an int32_t. Assigning it
    // would convert it to the slot's own type and change the bit pattern.
    auto setComplex = [&](int32_t n) { std::memcpy(&vi.values[static_cast<size_t>(complex)], &n, sizeof n); };
    setComplex(target);
    vm.timerTick();
    EXPECT_EQ(vi.externSets, (std::vector<int32_t>{target}));
    // Cleared so that the final check sees just the two ticks with numbers out of range, 5000
    // above and -3 below.
    vi.externSets.clear();
    setComplex(5000);  // beyond the parameter count: ignored
    vm.timerTick();
    setComplex(-3);
    vm.timerTick();
    EXPECT_TRUE(vi.externSets.empty());
}

TEST(OX_ViewManTimer, TimerChainHoldsTheTimerControlsOutsideEditMode) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm);
    // The last argument says whether the control wants the timer: a, c and d do, b does not. b is
    // there to show that the walk still goes down to the children of a control that stays out of
    // the chain.
    auto* a = new TestControl(&vm, OX_Rect{0, 0, 10, 10}, false, true);
    auto* b = new TestControl(&vm, OX_Rect{0, 0, 10, 10}, false, false);
    auto* c = new TestControl(&vm, OX_Rect{0, 0, 10, 10}, false, true);
    auto* d = new TestControl(&vm, OX_Rect{0, 0, 10, 10}, false, true);
    root->addSubControl(a, -1, false);
    root->addSubControl(b, -1, false);
    b->addSubControl(c, -1, false);
    root->addSubControl(d, -1, false);
    root->setEditMode(false);
    d->setEditMode(true);
    vm.rebuildTimerChain();
    std::vector<OX_ViewControl*> chain;
    for (OX_ViewControl* x = vm.getTimerChain(); x; x = x->getNextTimerControl()) chain.push_back(x);
    // d wants the timer but is in edit mode, so it is left out. c is found through b, and the
    // chain keeps the order of the tree.
    EXPECT_EQ(chain, (std::vector<OX_ViewControl*>{a, c}));
    vm.timerTick();
    EXPECT_EQ(a->timerCalls, 1);
    EXPECT_EQ(c->timerCalls, 1);
    EXPECT_EQ(d->timerCalls, 0);

    // A timer control deleting another one: the walk stops, the chain is
    // rebuilt without it on the next tick.
    a->onTimer = [&c](TestControl*) {
        if (c) {
            c->destroyControl();
            c = nullptr;
        }
    };
    vm.timerTick();
    EXPECT_EQ(vm.getTimerChain(), nullptr);
    vm.timerTick();
    EXPECT_EQ(vm.getTimerChain(), a);
    EXPECT_EQ(a->getNextTimerControl(), nullptr);

    // setWantsTimer to the current value asks for no rebuild.
    b->setWantsTimer(false);
    vm.timerTick();
    EXPECT_EQ(vm.getTimerChain(), a);
    // A real change is picked up by the next tick's rebuild, which puts b behind a.
    b->setWantsTimer(true);
    vm.timerTick();
    EXPECT_EQ(a->getNextTimerControl(), b);
}

namespace {
// Time stands still unless the test advances it, so the progress values below do not depend on how
// fast the test runs.
struct FakeClock {
    OX::Animation::TimePoint now{};
    void advance(int ms) { now += std::chrono::milliseconds(ms); }
};
}  // namespace

TEST(OX_ViewManTimer, AnimationEasesFinishesAndCallsBackOnTheNextTick) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm, 400, 400);
    TestControl* child = addChildControl(root, OX_Rect{0, 0, 10, 10});
    FakeClock clock;
    vm.getAnimations().setClock([&clock] { return clock.now; });

    std::vector<float> progress;
    int completions = 0;
    vm.getAnimations().add(OX::Animation::Animation(
        child, [&progress](OX_ViewControl*, float p) { progress.push_back(p); }, OX::Animation::easeOutCubic,
        [&completions](OX_ViewControl*, OX::Animation::Manager*) { ++completions; }));
    // Adding the animation already calls its function with progress 0, before any tick.
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0], 0.0f);
    clock.advance(100);
    // No duration is given, and the steps below show a default of 200 ms: 100 ms is half of it,
    // 199 ms is not yet the end and 200 ms is.
    vm.timerTick();
    EXPECT_FLOAT_EQ(progress.back(), 0.875f);  // 1 - 0.5^3
    clock.advance(99);
    vm.timerTick();
    // At 199 of 200 ms the eased value is 1 - 0.005^3, about 1 - 1.25e-7. That is barely below 1
    // but still a different float.
    EXPECT_LT(progress.back(), 1.0f);
    EXPECT_EQ(vm.getAnimations().activeCount(), 1u);
    clock.advance(1);
    vm.timerTick();
    EXPECT_EQ(progress.back(), 1.0f);
    // The tick that reaches the end reports progress 1 and no more. The completion call comes on
    // the following tick, and the one after that does not repeat it.
    EXPECT_EQ(completions, 0);
    vm.timerTick();
    EXPECT_EQ(completions, 1);
    vm.timerTick();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(vm.getAnimations().finishedCount(), 0u);

    // The factories move and size the target; a target without parent stays.
    vm.getAnimations().add(OX::Animation::Animation(
        child, OX::Animation::AnimFunc::createTranslateTo(vec2{0, 0}, vec2{100, 40}), OX::Animation::easeOutCubic,
        nullptr));
    // Skipping applies the final state at once, without the clock moving or a tick.
    vm.getAnimations().skipToEnd(child);
    EXPECT_EQ(child->getRect()->x, 100.0f);
    EXPECT_EQ(child->getRect()->y, 40.0f);
    vm.getAnimations().add(OX::Animation::Animation(root, OX::Animation::AnimFunc::createSizeHorizontal(10, 50),
                                                    OX::Animation::easeOutCubic, nullptr));
    vm.getAnimations().skipToEnd();
    EXPECT_EQ(root->getRect()->w, 400.0f);

    // A target deleted while animated leaves both lists.
    vm.getAnimations().add(OX::Animation::Animation(child, [](OX_ViewControl* c, float) { c->getRect(); },
                                                    OX::Animation::easeOutCubic, nullptr));
    // The two animations skipped above stay in the active list until a tick takes them out: the
    // child's move, the root's sizing and this new one make three.
    EXPECT_EQ(vm.getAnimations().activeCount(), 3u);
    child->destroyControl();
    EXPECT_EQ(vm.getAnimations().activeCount(), 1u);  // only the root's
    // These ticks carry the root's animation through its end and its completion step, after the
    // child it shared the list with has been deleted.
    clock.advance(1000);
    vm.timerTick();
    vm.timerTick();
}

TEST(OX_ViewManTimer, EngineMessagesOpenTheirBoxesFromTheTick) {
    Quiet quiet;
    TestViewMan vm;
    // The file name itself contains the text {filename}. It has to appear literally in the box, so
    // text that was put in is not expanded a second time.
    vm.receiveCom("COM_WAVETABLE_MISSING", "Saw {filename}.wav");
    vm.receiveCom("COM_WARNING_DIALOG", "careful");
    vm.receiveCom("COM_SOMETHING_ELSE", "x");
    EXPECT_TRUE(vm.boxes.empty());
    vm.timerTick();
    // Three messages came in and two boxes open: the unknown name is dropped. The boxes keep the
    // order in which the messages arrived.
    ASSERT_EQ(vm.boxes.size(), 2u);
    EXPECT_NE(vm.boxes[0].find("File Missing: Wavetable file 'Saw {filename}.wav' could not"), std::string::npos)
        << vm.boxes[0];
    EXPECT_EQ(vm.boxes[1], "Warning: careful");
}

}  // namespace view_man_timer_test

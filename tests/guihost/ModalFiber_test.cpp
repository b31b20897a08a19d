// The modal fiber: a host call's work parks where a popup waits for its
// answer and the call returns; later calls serve the popup and resume the
// work with the answer, in the order the work was written; a closing window
// resumes it at once; outside a host call nothing can wait.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "guihost/ModalFiber.h"
#include "platform/runloop/RunLoop.h"

namespace {

using namespace platform::x11;

// A popup whose "user" answers when the test says so.
struct Popup : modal::Waiter {
    int served = 0, dismissed = 0;
    bool answerNow = false;
    int answer = -1;
    void serve() override {
        ++served;
        if (answerNow) {
            answer = 7;
            modal::answered(*this);
        }
    }
    void dismiss() override {
        ++dismissed;
        answer = -1;
    }
    // What the work's asking looks like: parks, then gives the answer.
    int ask() { return modal::park(*this) ? answer : -100; }
};

TEST(ModalFiber, AParkedCallReturnsAndTheWorkGoesOnWithTheAnswer) {
    Popup popup;
    std::vector<std::string> order;
    int local = 41;  // a local of the work's frame survives the parking
    modal::hostCall([&] {
        order.push_back("before");
        const int answer = popup.ask();
        order.push_back("answer " + std::to_string(answer) + " " + std::to_string(++local));
    });
    order.push_back("host call returned");
    EXPECT_TRUE(modal::isParked());
    EXPECT_EQ(modal::waiter(), &popup);

    // The host's next calls serve the popup; their own work waits.
    bool ran = false, whileParked = false;
    modal::hostCall([&] { ran = true; }, [&] { whileParked = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(whileParked);
    EXPECT_EQ(popup.served, 1);
    EXPECT_TRUE(modal::isParked());

    popup.answerNow = true;
    modal::hostCall({});
    EXPECT_FALSE(modal::isParked());
    EXPECT_EQ(order, (std::vector<std::string>{"before", "host call returned", "answer 7 42"}));

    // Not parked, the work runs as usual, and a host call made from inside
    // the work (the host calling back) runs there.
    int depth = 0;
    modal::hostCall([&] {
        EXPECT_TRUE(modal::onFiber());
        modal::hostCall([&] { depth = 2; });
    });
    EXPECT_EQ(depth, 2);
    EXPECT_FALSE(modal::onFiber());
}

TEST(ModalFiber, OutsideAHostCallNothingWaitsAndAClosingWindowResumesAtOnce) {
    Popup popup;
    EXPECT_EQ(popup.ask(), -100) << "no fiber under the caller: park refuses";
    EXPECT_FALSE(modal::isParked());

    // The window closes while the work waits: dismissed, resumed before
    // dismissAndResume returns; what the work asks meanwhile cannot wait.
    std::vector<int> answers;
    modal::hostCall([&] {
        answers.push_back(popup.ask());
        answers.push_back(popup.ask());
    });
    ASSERT_TRUE(modal::isParked());
    Popup other;
    modal::dismissAndResume(other);  // not the one waiting: nothing
    EXPECT_TRUE(modal::isParked());
    modal::dismissAndResume(popup);
    EXPECT_FALSE(modal::isParked());
    EXPECT_EQ(popup.dismissed, 1);
    EXPECT_EQ(answers, (std::vector<int>{-1, -100}));
}

TEST(ModalFiber, WhatTheWorkThrowsReachesTheHostCallThatRanIt) {
    EXPECT_THROW(modal::hostCall([] { throw std::runtime_error("thrown"); }), std::runtime_error);
    // Parked first, thrown after the answer: the resuming call gets it.
    Popup popup;
    modal::hostCall([&] {
        popup.ask();
        throw std::runtime_error("after the answer");
    });
    ASSERT_TRUE(modal::isParked());
    popup.answerNow = true;
    EXPECT_THROW(modal::hostCall({}), std::runtime_error);
    EXPECT_FALSE(modal::isParked());
    // The fiber serves the next call as before.
    bool ran = false;
    modal::hostCall([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// Two instances share the main run loop. A's timer asks a box in the
// middle of the loop's pass and parks there; meanwhile the host's calls for
// B run B's timers (not A's: A's work waits behind its box), and B may park
// a box of its own; each answer resumes its own caller where it asked, and
// A's held timer runs after A's answer.
TEST(ModalFiber, AnInstanceWaitingForItsBoxLeavesTheOthersWorkRunning) {
    using platform::runloop::RunLoop;
    using platform::runloop::RunLoopTimer;
    const auto loop = RunLoop::current();
    static int instanceA = 0, instanceB = 0;
    const void* const a = &instanceA;
    const void* const b = &instanceB;
    Popup boxA, boxB;
    std::vector<std::string> order;
    const auto tick = [&](const void* owner) { modal::hostCall(owner, [loop] { loop->runOnce(); }); };

    std::vector<std::shared_ptr<RunLoopTimer>> timers;
    int ticksA = 0, ticksB = 0;
    bool askB = false;
    // Each instance adds its timers from a host call of its own.
    modal::hostCall(a, [&] {
        timers.push_back(RunLoopTimer::createAfter(0.0, 0.0, [&](RunLoopTimer&) {
            order.push_back("A asks");
            const int answer = boxA.ask();
            order.push_back("A got " + std::to_string(answer));
        }));
        loop->addTimer(timers.back());
        timers.push_back(RunLoopTimer::createAfter(0.0, 0.001, [&](RunLoopTimer&) { ++ticksA; }));
        loop->addTimer(timers.back());
    });
    modal::hostCall(b, [&] {
        timers.push_back(RunLoopTimer::createAfter(0.0, 0.001, [&](RunLoopTimer&) {
            ++ticksB;
            if (!askB) return;
            askB = false;
            order.push_back("B asks");
            const int answer = boxB.ask();
            order.push_back("B got " + std::to_string(answer));
        }));
        loop->addTimer(timers.back());
    });

    // A's call runs the pass: A's box parks it mid-pass (B's timer, earlier
    // in the pass or not, may have run before it).
    tick(a);
    ASSERT_TRUE(modal::isParked(a));
    EXPECT_FALSE(modal::isParked(b));
    EXPECT_EQ(modal::waiter(a), &boxA);
    EXPECT_EQ(order, (std::vector<std::string>{"A asks"}));
    const int ticksABefore = ticksA;

    // B's calls run B's timer again and again; A's stay held.
    const int ticksBBefore = ticksB;
    for (int i = 0; i < 3; ++i) {
        usleep(2000);
        tick(b);
    }
    EXPECT_GE(ticksB, ticksBBefore + 3);
    EXPECT_EQ(ticksA, ticksABefore);
    EXPECT_FALSE(modal::isParked(b));

    // B parks a box of its own while A still waits.
    askB = true;
    usleep(2000);
    tick(b);
    ASSERT_TRUE(modal::isParked(b));
    EXPECT_EQ(modal::waiter(b), &boxB);
    EXPECT_EQ(order, (std::vector<std::string>{"A asks", "B asks"}));

    // A's host call with its box answered resumes A where it asked, and
    // A's held timer runs on A's next pass.
    boxA.answerNow = true;
    tick(a);
    EXPECT_FALSE(modal::isParked(a));
    EXPECT_TRUE(modal::isParked(b));
    EXPECT_EQ(boxB.served, 0) << "A's calls serve A's box only";
    EXPECT_EQ(order, (std::vector<std::string>{"A asks", "B asks", "A got 7"}));
    usleep(2000);
    tick(a);
    EXPECT_GT(ticksA, ticksABefore);

    // And B's answer resumes B.
    boxB.answerNow = true;
    tick(b);
    EXPECT_FALSE(modal::isParked());
    EXPECT_EQ(order, (std::vector<std::string>{"A asks", "B asks", "A got 7", "B got 7"}));

    for (auto& t : timers) t->invalidate();
    modal::release(a);
    modal::release(b);
    // A released owner's work runs on a new fiber.
    bool ran = false;
    modal::hostCall(a, [&] { ran = modal::onFiber(); });
    EXPECT_TRUE(ran);
    modal::release(a);
}

// The host calls B first: B's pass of the shared loop comes to A's due
// timer, then to A's queued block, and each asks a box. Each parks A's
// work, not B's: B's call goes on and returns free, B's later calls run B's
// timer while A's waits, and A's own calls serve A's box and resume A where
// it asked, with the answer.
TEST(ModalFiber, AnotherOwnersCallbackThatAsksParksItsOwnerNotTheCaller) {
    using platform::runloop::RunLoop;
    using platform::runloop::RunLoopTimer;
    const auto loop = RunLoop::current();
    static int instanceA = 0, instanceB = 0;
    const void* const a = &instanceA;
    const void* const b = &instanceB;
    Popup boxA;
    std::vector<std::string> order;
    const auto tick = [&](const void* owner) { modal::hostCall(owner, [loop] { loop->runOnce(); }); };
    const auto ask = [&](const std::string& what) {
        order.push_back(what + " asks");
        const int answer = boxA.ask();
        order.push_back(what + " got " + std::to_string(answer));
    };

    std::vector<std::shared_ptr<RunLoopTimer>> timers;
    // Whatever fails, no work is left waiting for the later tests.
    struct CleanUp {
        std::vector<std::shared_ptr<RunLoopTimer>>& timers;
        const void* owners[2];
        ~CleanUp() {
            for (auto& t : timers) t->invalidate();
            for (const void* owner : owners) modal::release(owner);
        }
    } cleanUp{timers, {a, b}};
    int ticksA = 0, ticksB = 0;
    modal::hostCall(a, [&] {
        timers.push_back(RunLoopTimer::createAfter(0.0, 0.001, [&](RunLoopTimer&) { ++ticksA; }));
        loop->addTimer(timers.back());
    });
    modal::hostCall(b, [&] {
        timers.push_back(RunLoopTimer::createAfter(0.0, 0.001, [&](RunLoopTimer&) { ++ticksB; }));
        loop->addTimer(timers.back());
    });
    tick(a);
    tick(b);

    struct Round {
        const char* what;
        std::function<void()> queue;  // as A's own, from A's host call
    };
    const Round rounds[] = {
        {"A's timer",
         [&] {
             timers.push_back(RunLoopTimer::createAfter(0.0, 0.0, [&](RunLoopTimer&) { ask("A's timer"); }));
             loop->addTimer(timers.back());
         }},
        {"A's block", [&] { loop->perform([&] { ask("A's block"); }); }},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        order.clear();
        boxA.answerNow = false;
        platform::runloop::OwnerScope owner(a);
        round.queue();
        usleep(2000);
        tick(b);
        ASSERT_TRUE(modal::isParked(a)) << "A's own work waits for A's box";
        EXPECT_FALSE(modal::isParked(b)) << "B's call came to A's callback and parked B";
        EXPECT_EQ(modal::waiter(a), &boxA);
        EXPECT_EQ(order, std::vector<std::string>{std::string(round.what) + " asks"});

        // B's calls run B's timer; A's waits.
        const int ticksABefore = ticksA, ticksBBefore = ticksB;
        for (int i = 0; i < 3; ++i) {
            usleep(2000);
            tick(b);
        }
        EXPECT_GE(ticksB, ticksBBefore + 3);
        EXPECT_EQ(ticksA, ticksABefore);
        EXPECT_FALSE(modal::isParked(b));
        EXPECT_EQ(boxA.served, 0) << "B's calls serve no box of A's";

        // A's call with the box answered resumes A where it asked.
        boxA.answerNow = true;
        tick(a);
        EXPECT_FALSE(modal::isParked());
        EXPECT_EQ(order, (std::vector<std::string>{std::string(round.what) + " asks",
                                                    std::string(round.what) + " got 7"}));
        usleep(2000);
        tick(a);
        EXPECT_GT(ticksA, ticksABefore);
        boxA.served = 0;
    }
}

// What a waiting work's frame owns: freed only when the frame ends.
struct Owned {
    int* freed;
    ~Owned() { ++*freed; }
};

// An instance destroyed while its work waits for a popup: its work goes on
// first, to its end, with the user's answer when one came, else as
// dismissed, and what its frames own is freed; another instance's work
// waiting on the same popup keeps waiting, its popup not dismissed. The
// window that goes resumes every work parked on it.
TEST(ModalFiber, AReleasedOwnersWaitingWorkRunsToItsEndAndAnothersWaitsOn) {
    static int instanceA = 0, instanceB = 0, instanceC = 0;
    const void* const a = &instanceA;
    const void* const b = &instanceB;
    const void* const c = &instanceC;
    Popup shared, own;
    int freed = 0;
    std::vector<std::string> order;
    const auto asker = [&](const std::string& name, Popup& popup) {
        return [&, name] {
            Owned owned{&freed};
            const int first = popup.ask();
            const int second = popup.ask();  // while it is released: answers at once
            order.push_back(name + " " + std::to_string(first) + " " + std::to_string(second));
        };
    };

    modal::hostCall(a, asker("A", shared));
    modal::hostCall(b, asker("B", shared));
    ASSERT_TRUE(modal::isParked(a));
    ASSERT_TRUE(modal::isParked(b));
    modal::release(a);
    EXPECT_FALSE(modal::isParked(a));
    ASSERT_EQ(order, (std::vector<std::string>{"A -1 -100"}));
    EXPECT_EQ(freed, 1) << "the work's frame ended";
    EXPECT_EQ(shared.dismissed, 0) << "B still waits on the popup";
    EXPECT_TRUE(modal::isParked(b));
    EXPECT_EQ(modal::waiter(b), &shared);

    // Answered, and destroyed before a host call took the answer.
    modal::hostCall(c, asker("C", own));
    ASSERT_TRUE(modal::isParked(c));
    own.answer = 5;
    modal::answered(own);
    modal::release(c);
    EXPECT_EQ(own.dismissed, 0);
    EXPECT_EQ(order, (std::vector<std::string>{"A -1 -100", "C 5 -100"}));

    // B alone on its popup now: dismissed.
    modal::release(b);
    EXPECT_EQ(shared.dismissed, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"A -1 -100", "C 5 -100", "B -1 -100"}));
    EXPECT_EQ(freed, 3);
    EXPECT_FALSE(modal::isParked());

    // What the resumed work throws is not thrown out of the release.
    modal::hostCall(a, [&] {
        shared.ask();
        throw std::runtime_error("after the answer");
    });
    ASSERT_TRUE(modal::isParked(a));
    EXPECT_NO_THROW(modal::release(a));
    EXPECT_FALSE(modal::isParked());

    // The popup's window goes with two owners' work parked on it: both go on.
    modal::hostCall(a, asker("A", shared));
    modal::hostCall(b, asker("B", shared));
    modal::dismissAndResume(shared);
    EXPECT_FALSE(modal::isParked(a));
    EXPECT_FALSE(modal::isParked(b));
    EXPECT_EQ(order, (std::vector<std::string>{"A -1 -100", "C 5 -100", "B -1 -100", "A -1 -100", "B -1 -100"}));
    EXPECT_EQ(freed, 5);

    // And when the first of them throws as it goes on: the other goes on
    // too, and nothing is thrown at the window that closes (a destructor).
    modal::hostCall(a, [&] {
        shared.ask();
        throw std::runtime_error("after the dismissal");
    });
    modal::hostCall(b, asker("B", shared));
    EXPECT_NO_THROW(modal::dismissAndResume(shared));
    EXPECT_FALSE(modal::isParked());
    EXPECT_EQ(order.back(), "B -1 -100");
    EXPECT_EQ(freed, 6);

    // Released from inside its own work: the stack it runs on stays.
    bool ran = false;
    modal::hostCall(a, [&] {
        modal::release(a);
        ran = modal::onFiber();
    });
    EXPECT_TRUE(ran);
    for (const void* owner : {a, b, c}) modal::release(owner);
}

}  // namespace

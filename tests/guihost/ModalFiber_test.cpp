// The modal fiber: a host call's work parks where a popup waits for its
// answer and the call returns; later calls serve the popup and resume the
// work with the answer, in the order the work was written; a closing window
// resumes it at once; outside a host call nothing can wait.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "guihost/ModalFiber.h"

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
            modal::answered();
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

}  // namespace

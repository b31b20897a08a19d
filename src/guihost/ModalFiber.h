#pragma once
// Menus and message boxes wait for the user without holding the host's main
// thread.
//
// A host calls the plug-in on its main thread (timers, descriptors,
// callbacks) and waits for each call to return. The work of such a call
// runs on a fiber: a stack of its own beside the host's. A popup that needs
// the user's answer somewhere deep inside that work parks the fiber there,
// and the host's call returns at once. When the popup has its answer, the
// call that finds it resumes the fiber, and the code that asked goes on
// from where it asked, with the answer, in the order it was written.
//
// Each owner (a plug-in instance; null for code that names none) has a
// fiber of its own. While an owner's fiber is parked its own main-thread
// work waits, as everything waits behind a modal panel: the host's later
// calls for it serve only the open popup (its window's events), and the
// shared run loop holds back the timers, sources and blocks it owns
// (platform/runloop/RunLoop.h). The other owners' calls run as usual, on
// their own fibers, and may park in turn. Each call's work runs with its
// owner as the thread's current run-loop owner. A call's work that runs the
// shared loop comes to the other owners' due timers, queued blocks and
// ready sources too: each of those runs on its own owner's fiber, as that
// owner's own call would run it, so a popup it opens parks its owner and
// not the owner whose call the host happened to make first.
//
// Code that asks outside a host's call (no fiber under it) cannot wait:
// `park` refuses, and the popup answers at once.
//
// Threads: the main thread only.
#include <functional>

namespace platform::x11::modal {

// The popup that waits for its answer, served while the fiber is parked.
// Its answer goes to the first work found parked on it: a popup that more
// than one work may wait for at once (two instances' boxes in one window)
// is a waiter of its own for each, so each answer reaches the work that
// asked.
class Waiter {
public:
    virtual void serve() = 0;
    // The popup must go (its window closes): it ends as dismissed.
    virtual void dismiss() = 0;

protected:
    ~Waiter() = default;
};

// Runs the work of one host call for `owner`:
//  - its fiber not parked: `work` on it (directly when the owner's work runs
//    already, the host calling back from inside it); returns when the work
//    ends or parks;
//  - its fiber parked: `whileParked` (what the call must still do so that
//    the host does not call again at once, such as reading its descriptor),
//    then the waiting popup is served, and when it has its answer the parked
//    work resumes and runs until it ends or parks again.
// The work is copied: it may go on after this returns, so it must capture
// by value what it uses after it may have parked (never the caller's
// locals). An exception the work throws reaches the caller of the call that
// ran it.
void hostCall(const void* owner, const std::function<void()>& work, const std::function<void()>& whileParked = {});
// The same for the null owner.
void hostCall(const std::function<void()>& work, const std::function<void()>& whileParked = {});

// True while `owner`'s fiber is parked; for the null owner, while any is.
bool isParked(const void* owner = nullptr);
// True while the caller runs on a fiber (it may park).
bool onFiber();
// The popup that waits for `owner` (for the null owner, any that waits;
// null when none).
Waiter* waiter(const void* owner = nullptr);
// The owner goes: called first as its instance is destroyed, while all of
// it still stands. Work of its that waits for a popup goes on now, before
// this returns, and runs to its end, as when the popup's window closes (the
// popups it opens meanwhile cannot wait and answer at once): the popup is
// dismissed, save when another owner's work waits on the same waiter,
// which keeps its own; the resumed popup then ends unanswered. Then the
// fiber's stack is freed. What the resumed work throws is logged, not
// thrown. Called from inside the owner's own work (the host destroying it
// from one of its callbacks) nothing is done: the stack runs.
void release(const void* owner);

// From a host call's work: parks the caller's fiber until `answered` (or
// `dismissAndResume`) and returns true then; false at once, having waited
// for nothing, when the caller is not on a fiber or while a closing window
// resumes it.
bool park(Waiter& waiter);
// The waiter has its answer: the work parked on it resumes at the end of
// the host call that serves it.
void answered(Waiter& waiter);
// The waiter's window goes: when work waits on it, it is dismissed and
// every work parked on it (one owner's or several) resumes now, before this
// returns, and runs to its end (the popups it opens meanwhile cannot wait
// and answer at once). What a resumed work throws is logged, not thrown:
// the others go on all the same, and a window's destructor may call this.
// Nothing when no work waits on it.
void dismissAndResume(Waiter& waiter);

}  // namespace platform::x11::modal

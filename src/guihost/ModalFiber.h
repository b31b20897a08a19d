#pragma once
// Menus and message boxes wait for the user without holding the host's main
// thread.
//
// A host calls the plug-in on its main thread (timers, descriptors,
// callbacks) and waits for each call to return. The work of such a call
// runs on a fiber: a stack of its own beside the host's. A popup that needs
// the user's answer somewhere deep inside that work parks the fiber there,
// and the host's call returns at once. While it is parked the plug-in's own
// main-thread work waits, as everything waits behind a modal panel: the
// host's later calls serve only the open popup (its window's events). When
// the popup has its answer, the call that finds it resumes the fiber, and
// the code that asked goes on from where it asked, with the answer, in the
// order it was written.
//
// One fiber is parked at a time: nothing else runs meanwhile that could
// park another. Code that asks outside a host's call (no fiber under it)
// cannot wait: `park` refuses, and the popup answers at once.
//
// Threads: the main thread only.
#include <functional>

namespace platform::x11::modal {

// The popup that waits for its answer, served while the fiber is parked.
class Waiter {
public:
    virtual void serve() = 0;
    // The popup must go (its window closes): it ends as dismissed.
    virtual void dismiss() = 0;

protected:
    ~Waiter() = default;
};

// Runs the work of one host call:
//  - nothing parked: `work` on the fiber (directly when the caller is on it
//    already); returns when the work ends or parks;
//  - a fiber parked: `whileParked` (what the call must still do so that the
//    host does not call again at once, such as reading its descriptor), then
//    the waiting popup is served, and when it has its answer the parked work
//    resumes and runs until it ends or parks again.
// The work is copied: it may go on after this returns, so it must capture
// by value what it uses after it may have parked (never the caller's
// locals). An exception the work throws reaches the caller of the call that
// ran it.
void hostCall(const std::function<void()>& work, const std::function<void()>& whileParked = {});

// True while a popup's fiber is parked.
bool isParked();
// True while the caller runs on the fiber (it may park).
bool onFiber();
// The popup that waits (null when none).
Waiter* waiter();

// From a host call's work: parks until `answered` (or `dismissAndResume`)
// and returns true then; false at once, having waited for nothing, when the
// caller is not on the fiber or while a closing window resumes it.
bool park(Waiter& waiter);
// The waiter has its answer: the parked work resumes at the end of this
// host call.
void answered();
// The waiter's window goes: when it is the one waiting it is dismissed and
// the parked work resumes now, before this returns, and runs to its end
// (the popups it opens meanwhile cannot wait and answer at once). Nothing
// when another popup waits.
void dismissAndResume(Waiter& waiter);

}  // namespace platform::x11::modal

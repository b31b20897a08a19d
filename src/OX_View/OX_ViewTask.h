#pragma once
// The deferred task queue of the view manager and the two client interfaces
// its timer tick and native paint walk.
//
// Threads: GUI thread only.
#include <cstdint>
#include <functional>

#include "OX_View/OX_ViewMan.h"

namespace OX_Exec {
// What a task answers: Again keeps it queued for the next tick.
enum Repeat : int32_t { Again = 0, Done = 1 };
}  // namespace OX_Exec

struct OX_ViewMan::Task {
    // Scheduling rules within one run of the queue.
    enum Kind : int32_t {
        Always = 0,                // runs
        LastPerKey = 1,            // only the last of kinds 1 and 3 with its key runs
        WaitForKey = 2,            // runs only when a kind-4 task with its key is queued
        LastPerKeyWaitForKey = 3,  // both rules
        ReleaseKey = 4,            // never runs; releases kinds 2 and 3 of its key
    };

    std::function<OX_Exec::Repeat(OX_ViewMan*)> run;
    const void* key = nullptr;
    int32_t kind = Always;
};

// Polled once per timer tick; false asks to be removed.
class OX_TimerClient {
public:
    virtual bool timerCallback() = 0;

protected:
    ~OX_TimerClient() = default;
};

// Runs at the start of every native paint.
class OX_LayoutClient {
public:
    virtual void updateLayout() = 0;

protected:
    ~OX_LayoutClient() = default;
};

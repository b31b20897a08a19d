#pragma once
// Which thread is inside one instance's block (or audio-thread flush), kept
// by the instance. The engine's callbacks come from that thread and from
// voice workers, pool jobs and the main thread, and only the first may touch
// the block's own lists. A word of the instance rather than a thread_local:
// in a plug-in the host loads with dlopen, every thread_local access is a
// call of __tls_get_addr, two a block and one a callback.
//
// Threads: enter and leave on the thread that runs the block; isCurrent on
// any thread. A thread only ever compares the word with itself, so relaxed
// order suffices: the block's thread reads its own stores, and any other
// thread finds an id that is not its own whichever store it sees.
#include <pthread.h>

#include <atomic>
#include <cstdint>

class OX_ProcessingThread {
public:
    void enter() { thread.store(self(), std::memory_order_relaxed); }
    void leave() { thread.store(0, std::memory_order_relaxed); }
    bool isCurrent() const { return thread.load(std::memory_order_relaxed) == self(); }

private:
    // Never 0 for a running thread.
    static uintptr_t self() { return static_cast<uintptr_t>(pthread_self()); }
    std::atomic<uintptr_t> thread{0};
};

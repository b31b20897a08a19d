#pragma once
// Which thread is inside one instance's block (or audio-thread flush), kept
// by the instance. The engine's callbacks come from that thread and from
// voice workers, pool jobs and the main thread, and only the first may touch
// the block's own lists. A word of the instance rather than a thread_local:
// in a plug-in the host loads with dlopen, every thread_local access is a
// call of __tls_get_addr, two a block and one a callback; and the thread
// pointer rather than pthread_self(), a call into the C library each time.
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
    // Never 0 for a running thread, and different for any two alive at
    // once: the thread pointer, one instruction where the compiler reads it.
    static uintptr_t self() {
#if defined(__x86_64__) || defined(__aarch64__)
        return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
#else
        return static_cast<uintptr_t>(pthread_self());
#endif
    }
    std::atomic<uintptr_t> thread{0};
};

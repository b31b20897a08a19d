#pragma once
// OX_RestLookout: a resting instance's frequent look at its work, on a
// thread of its own, so that the host's main thread wakes only when the
// look finds something.
//
// A host that never answers the instance's requests for the main thread
// leaves what the audio thread hands over (a MIDI program change's preset
// load among it) for the instance's next look, so a resting instance looks
// a few times a second. On the host's main thread every look is a wake-up
// of the host's whole event loop, far dearer than the look itself; here it
// is a wake-up of a thread that runs nothing else. The look answers whether
// the main thread must come; the lookout then makes its descriptor
// readable, which the host watches for the instance.
//
// Threads: arm, disarm, open and close on the main thread; the look runs on
// the lookout's thread, never once disarm or close has returned, so what it
// reads may go away after either.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class OX_RestLookout {
public:
    // Whether the main thread must look now. [lookout thread]
    using Look = bool (*)(void* context);

    OX_RestLookout() = default;
    ~OX_RestLookout() { close(); }
    OX_RestLookout(const OX_RestLookout&) = delete;
    OX_RestLookout& operator=(const OX_RestLookout&) = delete;

    // Makes the descriptor the host watches; false when the system refused.
    // [main thread]
    bool open();
    // Stops the thread and closes the descriptor. [main thread]
    void close();
    // -1 until open. [main thread]
    int descriptor() const { return fd; }

    // Looks with `look` every `periodMs` from now on, the first a period
    // from now; the thread starts at the first arm. Arming again as armed
    // keeps the looks' pace. False (and disarmed) when there is no
    // descriptor or no thread. [main thread]
    bool arm(uint32_t periodMs, Look look, void* context);
    // No look runs once this returns. [main thread]
    void disarm();
    bool isArmed() const { return armedPeriodMs != 0; }
    uint32_t periodMs() const { return armedPeriodMs; }

    // Reads the descriptor once the main thread answers it. [main thread]
    void consume();

    // Looks taken, and those that asked for the main thread. [any thread]
    int64_t looks() const { return lookCount.load(std::memory_order_relaxed); }
    int64_t asks() const { return askCount.load(std::memory_order_relaxed); }

private:
    void run();

    int fd = -1;
    // The main thread's view of what it armed.
    uint32_t armedPeriodMs = 0;
    Look armedLook = nullptr;
    void* armedContext = nullptr;

    // Shared with the thread, under the mutex.
    std::mutex mutex;
    std::condition_variable changed;
    uint32_t period = 0;  // 0: disarmed
    Look look = nullptr;
    void* context = nullptr;
    uint64_t generation = 0;
    bool quit = false;
    std::thread thread;

    std::atomic<int64_t> lookCount{0};
    std::atomic<int64_t> askCount{0};
};

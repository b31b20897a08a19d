#pragma once
// OX_RestLookout: a resting instance's frequent look at its work, on a
// thread of the process's plug-in instances, so that the host's main thread
// wakes only when a look finds something.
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
// One thread serves every lookout of the process, and lookouts of the same
// period look together: a session of many resting instances wakes once a
// look, not once an instance. The thread starts at the first arming and
// ends when the last lookout closes.
//
// Threads: arm, disarm, open and close on the main thread of the lookout's
// instance (instances may have main threads of their own); the look runs
// on the lookouts' thread, never once disarm or close has returned, so what
// it reads may go away after either.
#include <atomic>
#include <chrono>
#include <cstdint>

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
    // Stops the looks and closes the descriptor; the last lookout to close
    // ends the thread. [main thread]
    void close();
    // -1 until open. [main thread]
    int descriptor() const { return fd; }

    // Looks with `look` every `periodMs` from now on, the first one to two
    // periods from now (at the pace of the lookouts armed with the same
    // period, or a period from now when there is none). Arming again as
    // armed keeps the looks' pace. False (and disarmed) when there is no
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

    // Whether the lookouts' thread runs now. [any thread]
    static bool threadRuns();

private:
    friend struct OX_RestLookoutHub;

    int fd = -1;
    // The main thread's view of what it armed.
    uint32_t armedPeriodMs = 0;
    Look armedLook = nullptr;
    void* armedContext = nullptr;

    // The thread's, under the hub's lock: the armed lookouts form a list.
    OX_RestLookout* next = nullptr;
    bool listed = false;
    uint32_t period = 0;
    Look look = nullptr;
    void* context = nullptr;
    std::chrono::steady_clock::time_point due{};

    std::atomic<int64_t> lookCount{0};
    std::atomic<int64_t> askCount{0};
};

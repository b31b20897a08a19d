#pragma once
// When an instance's main-thread service may rest: once it has been awake
// for a while and nothing is pending. Other threads that leave work read
// the flag after their work is visible and wake it; the seq_cst store and
// fence here pair with theirs, so either the check below sees their work or
// they see the flag. Shared by the plug-in formats whose hosts run our
// main-thread work on their own loops.
//
// The audio thread looks at the flag after every block, the main thread
// lays it down a few times a second at most: where the system offers
// process-wide barriers (membarrier), the main thread pays the whole fence
// and the others only keep the compiler from moving their work past the
// look, which is then one relaxed load. Without them both sides fence.
#include <atomic>
#include <cstdint>

class OX_MainThreadRest {
public:
    OX_MainThreadRest() : lightLooks(processBarriers()) {}

    // Something ran or was asked of the service: it stays awake a while.
    // True when it was resting (the caller brings its ticks back). [main thread]
    bool wake(double now) {
        lastWake = now;
        if (!resting.load(std::memory_order_relaxed)) return false;
        resting.store(false, std::memory_order_seq_cst);
        return true;
    }
    // From a quiet tick: true when the service rests (again) and the caller
    // sets its resting timers; `hasWork` is asked after the flag is up.
    // [main thread]
    template <typename HasWork>
    bool quiet(double now, double awakeSeconds, HasWork&& hasWork) {
        // Already resting: activation may have changed since (the host's
        // calls wake it, but a quiet tick may come first).
        if (resting.load(std::memory_order_relaxed)) return true;
        if (now - lastWake < awakeSeconds) return false;
        resting.store(true, std::memory_order_seq_cst);
        restFence();
        if (hasWork()) {
            resting.store(false, std::memory_order_seq_cst);
            return false;
        }
        return true;
    }
    // The service stops (or starts): awake, looked at from `now`. [main thread]
    void reset(double now = 0.0) {
        resting.store(false, std::memory_order_relaxed);
        lastWake = now;
    }
    // Other threads, after leaving their work. [any thread]
    bool restingSeen() const {
        if (lightLooks)
            std::atomic_signal_fence(std::memory_order_seq_cst);
        else
            std::atomic_thread_fence(std::memory_order_seq_cst);
        return resting.load(lightLooks ? std::memory_order_relaxed : std::memory_order_seq_cst);
    }
    bool isResting() const { return resting.load(std::memory_order_relaxed); }

private:
    // Whether this process may pair light looks with restFence (asked once,
    // on the main thread). [main thread]
    static bool processBarriers();
    // A full fence on every thread of the process where lightLooks, else
    // on this one. [main thread]
    void restFence() const;

    std::atomic<bool> resting{false};
    const bool lightLooks;
    double lastWake = 0.0;
};

// Sets a resting beat's timer descriptor to fire every `periodMs` (0:
// disarmed). False when the system refused.
bool armRestBeat(int timerFd, uint32_t periodMs);

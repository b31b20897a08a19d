#include "OX_PluginCore/OX_RestLookout.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// The process's lookouts and their thread. A look runs under the lock, so
// disarm and close, which take it, wait for a look in progress.
struct OX_RestLookoutHub {
    std::mutex mutex;
    std::condition_variable changed;
    OX_RestLookout* armed = nullptr;  // the armed lookouts, a list through `next`
    int32_t opened = 0;
    uint64_t generation = 0;  // counts armings and disarmings
    uint64_t running = 0;     // the number of the thread that runs; 0: none
    uint64_t started = 0;
    std::thread thread;

    // Never destroyed: a host that ends its process without destroying its
    // instances leaves the thread running, which a destroyed std::thread
    // would answer with std::terminate.
    static OX_RestLookoutHub& get() {
        static OX_RestLookoutHub* hub = new OX_RestLookoutHub;
        return *hub;
    }

    void unlist(OX_RestLookout* lookout) {
        if (!lookout->listed) return;
        for (OX_RestLookout** at = &armed; *at; at = &(*at)->next) {
            if (*at != lookout) continue;
            *at = lookout->next;
            break;
        }
        lookout->next = nullptr;
        lookout->listed = false;
        lookout->period = 0;
        ++generation;
    }

    void run(uint64_t me) {
        pthread_setname_np(pthread_self(), "Velorin rest");
        std::unique_lock<std::mutex> lock(mutex);
        while (running == me) {
            if (!armed) {
                changed.wait(lock);
                continue;
            }
            auto first = armed->due;
            for (const OX_RestLookout* l = armed->next; l; l = l->next) first = std::min(first, l->due);
            const uint64_t seen = generation;
            // Woken early by an arming: its pace may bring the next look nearer.
            if (changed.wait_until(lock, first, [&] { return running != me || generation != seen; })) continue;
            // Every lookout due takes its look in this one wake.
            const auto now = std::chrono::steady_clock::now();
            for (OX_RestLookout* l = armed; l; l = l->next) {
                if (l->due > now) continue;
                // On the lookout's own grid, which the lookouts of its period
                // share; a look overdue by a period starts the grid afresh.
                l->due += std::chrono::milliseconds(l->period);
                if (l->due <= now) l->due = now + std::chrono::milliseconds(l->period);
                l->lookCount.fetch_add(1, std::memory_order_relaxed);
                if (!l->look(l->context)) continue;
                l->askCount.fetch_add(1, std::memory_order_relaxed);
                const uint64_t one = 1;
                if (::write(l->fd, &one, sizeof one) < 0) {
                    // Full (the host has not read it for 2^64 - 2 asks): it is readable already.
                }
            }
        }
    }
};

bool OX_RestLookout::threadRuns() {
    OX_RestLookoutHub& hub = OX_RestLookoutHub::get();
    std::lock_guard<std::mutex> lock(hub.mutex);
    return hub.running != 0;
}

bool OX_RestLookout::open() {
    if (fd >= 0) return true;
    fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) return false;
    OX_RestLookoutHub& hub = OX_RestLookoutHub::get();
    std::lock_guard<std::mutex> lock(hub.mutex);
    ++hub.opened;
    return true;
}

void OX_RestLookout::close() {
    disarm();
    if (fd < 0) return;
    OX_RestLookoutHub& hub = OX_RestLookoutHub::get();
    std::thread ending;
    {
        std::lock_guard<std::mutex> lock(hub.mutex);
        // The last lookout ends the thread; one armed meanwhile by another
        // instance starts a thread of its own.
        if (--hub.opened == 0 && hub.running != 0) {
            hub.running = 0;
            ending = std::move(hub.thread);
        }
    }
    if (ending.joinable()) {
        hub.changed.notify_all();
        ending.join();
    }
    ::close(fd);
    fd = -1;
}

bool OX_RestLookout::arm(uint32_t periodMs, Look lookFn, void* lookContext) {
    if (fd < 0 || periodMs == 0 || !lookFn) {
        disarm();
        return false;
    }
    if (periodMs == armedPeriodMs && lookFn == armedLook && lookContext == armedContext) return true;
    OX_RestLookoutHub& hub = OX_RestLookoutHub::get();
    {
        std::lock_guard<std::mutex> lock(hub.mutex);
        if (hub.running == 0) {
            const uint64_t number = hub.started + 1;
            try {
                hub.thread = std::thread([&hub, number] { hub.run(number); });
            } catch (const std::system_error&) {
                hub.unlist(this);
                armedPeriodMs = 0;
                armedLook = nullptr;
                armedContext = nullptr;
                return false;
            }
            hub.started = number;
            hub.running = number;
        }
        // A period from now, or the first look at or after it of another
        // lookout of this period, so that the two look in one wake.
        const auto span = std::chrono::milliseconds(periodMs);
        auto first = std::chrono::steady_clock::now() + span;
        for (const OX_RestLookout* l = hub.armed; l; l = l->next) {
            if (l == this || l->period != periodMs) continue;
            auto at = l->due;
            if (at < first)
                at += ((first - at + span - std::chrono::steady_clock::duration(1)) / span) * span;
            else
                at -= ((at - first) / span) * span;
            first = at;
            break;
        }
        period = periodMs;
        look = lookFn;
        context = lookContext;
        due = first;
        if (!listed) {
            next = hub.armed;
            hub.armed = this;
            listed = true;
        }
        ++hub.generation;
    }
    hub.changed.notify_all();
    armedPeriodMs = periodMs;
    armedLook = lookFn;
    armedContext = lookContext;
    return true;
}

void OX_RestLookout::disarm() {
    if (armedPeriodMs == 0) return;
    {
        // Taken while no look runs: none follows. The thread needs no wake:
        // a look it waits for that is gone finds nothing due.
        OX_RestLookoutHub& hub = OX_RestLookoutHub::get();
        std::lock_guard<std::mutex> lock(hub.mutex);
        hub.unlist(this);
    }
    armedPeriodMs = 0;
    armedLook = nullptr;
    armedContext = nullptr;
}

void OX_RestLookout::consume() {
    uint64_t asked = 0;
    if (fd >= 0 && ::read(fd, &asked, sizeof asked) < 0) asked = 0;
}

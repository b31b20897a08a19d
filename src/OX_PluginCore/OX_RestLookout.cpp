#include "OX_PluginCore/OX_RestLookout.h"

#include <chrono>
#include <pthread.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

bool OX_RestLookout::open() {
    if (fd >= 0) return true;
    fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return fd >= 0;
}

void OX_RestLookout::close() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
        period = 0;
        ++generation;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
    armedPeriodMs = 0;
    armedLook = nullptr;
    armedContext = nullptr;
    if (fd >= 0) ::close(fd);
    fd = -1;
    quit = false;
}

bool OX_RestLookout::arm(uint32_t periodMs, Look lookFn, void* lookContext) {
    if (fd < 0 || periodMs == 0 || !lookFn) {
        disarm();
        return false;
    }
    if (periodMs == armedPeriodMs && lookFn == armedLook && lookContext == armedContext) return true;
    {
        std::lock_guard<std::mutex> lock(mutex);
        period = periodMs;
        look = lookFn;
        context = lookContext;
        ++generation;
        if (!thread.joinable()) {
            try {
                thread = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                period = 0;
                return false;
            }
        }
    }
    changed.notify_all();
    armedPeriodMs = periodMs;
    armedLook = lookFn;
    armedContext = lookContext;
    return true;
}

void OX_RestLookout::disarm() {
    if (armedPeriodMs == 0) return;
    {
        // Taken while no look runs: none follows.
        std::lock_guard<std::mutex> lock(mutex);
        period = 0;
        ++generation;
    }
    changed.notify_all();
    armedPeriodMs = 0;
    armedLook = nullptr;
    armedContext = nullptr;
}

void OX_RestLookout::consume() {
    uint64_t asked = 0;
    if (fd >= 0 && ::read(fd, &asked, sizeof asked) < 0) asked = 0;
}

void OX_RestLookout::run() {
    pthread_setname_np(pthread_self(), "Velorin rest");
    std::unique_lock<std::mutex> lock(mutex);
    while (!quit) {
        if (period == 0) {
            changed.wait(lock);
            continue;
        }
        const uint64_t armedAs = generation;
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(period);
        // Woken early by a change: the new arming sets the pace.
        if (changed.wait_until(lock, due, [&] { return quit || generation != armedAs; })) continue;
        // The look runs under the lock, so disarm waits for it.
        lookCount.fetch_add(1, std::memory_order_relaxed);
        if (look(context)) {
            askCount.fetch_add(1, std::memory_order_relaxed);
            const uint64_t one = 1;
            if (::write(fd, &one, sizeof one) < 0) {
                // Full (the host has not read it for 2^64 - 2 asks): it is readable already.
            }
        }
    }
}

#pragma once
// OX_StopWatch: measures how much of real time the render needs. The render
// starts it before and stops it after every host block; the watch keeps a
// moving CPU load in percent over the last 200 entries of 64 samples, with
// its maximum. Placed in an object tree it measures the modules between a
// start watch and a stop watch that names the start watch as partner.
#include <atomic>
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"

class OX_StopWatch : public OX_AudioObject {
public:
    static constexpr int32_t kHistory = 200;
    enum : int32_t { kStart = 0, kStop = 1 };

    // [engaging thread] mode kStart or kStop; `partner` keeps the record.
    OX_StopWatch(OX_EngineServices* engine, const char* name, int32_t mode, OX_StopWatch* partner);
    // A free-running watch "StopWatch" without engine, running from now.
    OX_StopWatch();
    // Logs "max CPU @ %s: %f".
    ~OX_StopWatch() override;

    // The start (0) or stop (1) event of `samples` rendered at `sampleRate`.
    // [audio thread; allocates nothing]
    void measure(int32_t mode, uint64_t samples, double sampleRate);
    // measure() at a given clock reading.
    void measureAt(int32_t mode, uint64_t samples, double sampleRate, uint64_t nowTicks);
    // Ticks of the running measurement, or of the last one.
    // [any thread; unlocked, a torn read is tolerated]
    uint64_t elapsed();
    // The monotonic clock in nanosecond ticks.
    static uint64_t now();

    double getCurrentLoad() const { return currentLoad; }
    double getMaxLoad() const { return maxLoad; }
    bool isRunning() const { return running.load(std::memory_order_relaxed) != 0; }

    int32_t getStaticStateSize() override { return 0; }
    int32_t getInstanceStateSize() override { return 0; }
    void initState(OX_Globals*) override {}
    // As a module: measure(mode, chunks x 16, sampleRateD) on the record.
    void process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                 OX_Globals* globals) override;

private:
    OX_StopWatch* recordKeeper();

    int32_t mode = kStart;
    OX_StopWatch* partner = nullptr;
    // Read by elapsed() on other threads, hence relaxed atomics.
    std::atomic<uint8_t> running{0};
    std::atomic<uint64_t> startTime{0};
    std::atomic<uint64_t> stopTime{0};
    // A block's stop reads and writes these and one entry of the ring: the
    // sums and the load beside the times above, and each entry's ticks
    // beside its samples, so that it meets three cache lines, not six.
    int32_t slot = 0;
    int64_t totalTicks = 0;
    int64_t totalSamples = 0;
    double currentLoad = 0.0;
    double maxLoad = 0.0;
    struct Entry {
        int64_t ticks = 0;
        int64_t samples = 0;
    };
    Entry history[kHistory] = {};
};

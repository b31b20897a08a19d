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
    // The stop of a block that rests on as the block before it did, at the
    // same length: one in kRestReadEvery reads the clock, the others enter
    // the ticks that one took (a resting block's cost holds still), so the
    // load shown is the resting blocks' own at a fraction of the clock
    // reads. Any other stop reads the clock again at the next rested one.
    // [audio thread; allocates nothing]
    static constexpr int32_t kRestReadEvery = 8;
    void stopRested(uint64_t samples, double sampleRate);
    // The start of a block expected to rest on as the blocks before it:
    // when its stop will enter the last clocked rested stop unclocked, the
    // start reads no clock either (the block is taken to start where the
    // last one stopped); otherwise it is measure(kStart). A block so started
    // that wakes calls clockStart before its work, so that its stop
    // measures the work from there. [audio thread; allocates nothing]
    void startRested(uint64_t samples, double sampleRate);
    void clockStart();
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
    // Enters `spent` ticks for `sampleCount` samples into r's ring.
    static void record(OX_StopWatch* r, int64_t spent, uint64_t sampleCount, double sampleRate);

    // A block's start and stop read the fields from here to the ring: 112
    // bytes, two cache lines from a line's start (three where they followed
    // the base object's fields).
    alignas(64) int32_t mode = kStart;
    OX_StopWatch* partner = nullptr;
    // Read by elapsed() on other threads, hence relaxed atomics.
    std::atomic<uint8_t> running{0};
    // The running measurement's start was not read from the clock.
    uint8_t startUnclocked = 0;
    std::atomic<uint64_t> startTime{0};
    std::atomic<uint64_t> stopTime{0};
    // A block's stop reads and writes these and one entry of the ring: the
    // sums and the load beside the times above, and each entry's ticks
    // beside its samples, so that it meets two lines and the ring's, not six.
    int32_t slot = 0;
    // The last clocked rested stop: its ticks and samples, and how many
    // rested stops may still enter them unclocked.
    int32_t restUnclocked = 0;
    int64_t restTicks = 0;
    uint64_t restSamples = 0;
    int64_t totalTicks = 0;
    int64_t totalSamples = 0;
    double currentLoad = 0.0;
    double maxLoad = 0.0;
    // The load's scales (ticks to microseconds, the rate's divisor), read
    // from beside the sums: as literals they sat on two constant pool pages
    // of their own, which every block's stop touched.
    double ticksToMicros = 0.001;
    double rateDivisor = 10000.0;
    struct Entry {
        int64_t ticks = 0;
        int64_t samples = 0;
    };
    Entry history[kHistory] = {};
};

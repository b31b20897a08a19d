/*
 * Times render blocks and turns the times into a moving load figure. Start and stop events, given
 * directly or through process, go to the last watch of the partner chain; the timing state they
 * use lives there, so a start watch and a stop watch share one record. Events have to alternate: a
 * stop takes its ticks from the stored start and hands them to record, which updates the ring, its
 * sums and the load. The rested variants may put stored ticks in place of clock readings.
 */
#include "OrvexFrame/engine/OX_StopWatch.h"

#include <time.h>

#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/std/OX_HotPath.h"

OX_StopWatch::OX_StopWatch(OX_EngineServices* owner, const char* text, int32_t watchMode, OX_StopWatch* keeper)
    : OX_AudioObject(owner, text), mode(watchMode), partner(keeper) {
    setLayout(perChannelInstances, 0, 2, 0, 0);
    startTime.store(now(), std::memory_order_relaxed);
}

OX_StopWatch::OX_StopWatch() : OX_AudioObject(nullptr, "StopWatch") {
    setLayout(perChannelInstances, 0, 2, 0, 0);
    startTime.store(now(), std::memory_order_relaxed);
    // Already running, so elapsed() counts from construction without a start event; a kStart
    // arriving before the first kStop is only logged.
    running.store(1, std::memory_order_relaxed);
}

OX_StopWatch::~OX_StopWatch() { OX_STD::print("max CPU @ %s: %f", name, maxLoad); }

OX_RESTING_PATH uint64_t OX_StopWatch::now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

OX_RESTING_PATH OX_StopWatch* OX_StopWatch::recordKeeper() {
    // A chain of partners ends at the watch that keeps the record; the bound
    // keeps a partner loop from hanging the render.
    OX_StopWatch* watch = this;
    for (int32_t n = 0; watch->partner && n < 64; ++n) watch = watch->partner;
    return watch;
}

void OX_StopWatch::measure(int32_t watchMode, uint64_t sampleCount, double sampleRate) {
    measureAt(watchMode, sampleCount, sampleRate, now());
}

OX_RESTING_PATH void OX_StopWatch::measureAt(int32_t watchMode, uint64_t sampleCount, double sampleRate, uint64_t nowTicks) {
    OX_StopWatch* r = recordKeeper();
    if (watchMode == kStart) {
        // A second start keeps the first start time, so the measurement under way is not cut
        // short.
        if (r->running.load(std::memory_order_relaxed)) {
            OX_STD::print("StopWatch %s started while running", r->name);
            return;
        }
        r->startTime.store(nowTicks, std::memory_order_relaxed);
        r->running.store(1, std::memory_order_relaxed);
        r->startUnclocked = 0;
        return;
    }
    if (watchMode != kStop) return;
    if (!r->running.load(std::memory_order_relaxed)) {
        OX_STD::print("StopWatch %s stopped while idle", r->name);
        return;
    }
    r->stopTime.store(nowTicks, std::memory_order_relaxed);
    r->running.store(0, std::memory_order_relaxed);
    // An ordinary stop ends the run of unclocked rested stops: the next stopRested has to read the
    // clock and take fresh ticks.
    r->restUnclocked = 0;
    r->startUnclocked = 0;
    record(r, static_cast<int64_t>(nowTicks - r->startTime.load(std::memory_order_relaxed)), sampleCount,
           sampleRate);
}

OX_RESTING_PATH void OX_StopWatch::stopRested(uint64_t sampleCount, double sampleRate) {
    OX_StopWatch* r = recordKeeper();
    const bool running = r->running.load(std::memory_order_relaxed) != 0;
    // A clocked stop sets restUnclocked to 7, so the next seven stops of the same length enter
    // restTicks. The stop time becomes start plus those ticks, which keeps elapsed() and the next
    // startRested in step with what was recorded.
    if (running && r->restUnclocked > 0 && r->restSamples == sampleCount) {
        --r->restUnclocked;
        r->startUnclocked = 0;
        r->stopTime.store(r->startTime.load(std::memory_order_relaxed) + static_cast<uint64_t>(r->restTicks),
                          std::memory_order_relaxed);
        r->running.store(0, std::memory_order_relaxed);
        record(r, r->restTicks, sampleCount, sampleRate);
        return;
    }
    measureAt(kStop, sampleCount, sampleRate, now());
    // A stop while idle was only logged and measured nothing, so there are no ticks to keep for
    // reuse.
    if (!running) return;
    r->restTicks = static_cast<int64_t>(r->stopTime.load(std::memory_order_relaxed) -
                                        r->startTime.load(std::memory_order_relaxed));
    r->restSamples = sampleCount;
    r->restUnclocked = kRestReadEvery - 1;
}

OX_RESTING_PATH void OX_StopWatch::startRested(uint64_t sampleCount, double sampleRate) {
    OX_StopWatch* r = recordKeeper();
    // Tests the count and length that stopRested will test, so the start skips the clock only when
    // a rested stop of this length will too. At count 0 both ends read it.
    if (!r->running.load(std::memory_order_relaxed) && r->restUnclocked > 0 && r->restSamples == sampleCount) {
        r->startTime.store(r->stopTime.load(std::memory_order_relaxed), std::memory_order_relaxed);
        r->running.store(1, std::memory_order_relaxed);
        r->startUnclocked = 1;
        return;
    }
    measureAt(kStart, sampleCount, sampleRate, now());
}

void OX_StopWatch::clockStart() {
    OX_StopWatch* r = recordKeeper();
    // Does nothing after a clocked start, whose time already holds.
    if (!r->startUnclocked) return;
    r->startUnclocked = 0;
    r->startTime.store(now(), std::memory_order_relaxed);
}

OX_RESTING_PATH void OX_StopWatch::record(OX_StopWatch* r, int64_t spent, uint64_t sampleCount, double sampleRate) {
    // One ring step per started 64 samples, dropping the oldest entries.
    const uint64_t steps = (sampleCount + 63) / 64;
    if (steps >= static_cast<uint64_t>(kHistory)) {
        // Every entry is dropped: only the ring position still moves.
        for (Entry& e : r->history) e = Entry{};
        r->totalTicks = 0;
        r->totalSamples = 0;
        r->slot = static_cast<int32_t>((static_cast<uint64_t>(r->slot) + steps) % kHistory);
    }
    // 100 samples take two steps: both slots are emptied and the block goes whole into the second.
    // Subtracting each dropped entry keeps the sums current without adding up the ring again.
    for (uint64_t i = 0; i < steps && steps < static_cast<uint64_t>(kHistory); ++i) {
        r->slot = r->slot + 1 < kHistory ? r->slot + 1 : 0;
        Entry& dropped = r->history[r->slot];
        r->totalTicks -= dropped.ticks;
        r->totalSamples -= dropped.samples;
        dropped = Entry{};
    }
    r->totalTicks += spent;
    r->history[r->slot] = Entry{spent, static_cast<int64_t>(sampleCount)};
    r->totalSamples += static_cast<int64_t>(sampleCount);
    if (r->totalSamples != 0) {
        // Microseconds per sample scaled to percent: 133,333 ticks over 64 samples at 48000 Hz
        // give 133.333 / 64 * 4.8, about 10.
        r->currentLoad = static_cast<double>(r->totalTicks) * r->ticksToMicros / static_cast<double>(r->totalSamples) *
                         (sampleRate / r->rateDivisor);
        if (r->currentLoad > r->maxLoad) r->maxLoad = r->currentLoad;
    }
}

uint64_t OX_StopWatch::elapsed() {
    OX_StopWatch* r = recordKeeper();
    const uint64_t start = r->startTime.load(std::memory_order_relaxed);
    if (r->running.load(std::memory_order_relaxed)) return now() - start;
    return r->stopTime.load(std::memory_order_relaxed) - start;
}

void OX_StopWatch::process(int32_t*, int32_t* chunkCount, OX_ModuleEntry*, OX_Globals* globals) {
    // Without globals the rate is 0: a stop still enters its ticks, but the load comes out as 0
    // and maxLoad stays.
    const double rate = globals ? globals->sampleRateD : 0.0;
    measure(mode, static_cast<uint64_t>(*chunkCount) * 16u, rate);
}

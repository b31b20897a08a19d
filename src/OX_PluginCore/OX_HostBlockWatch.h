#pragma once
// OX_HostBlockWatch: one plug-in instance's watch over its host's blocks,
// the same for every format. A host may stop calling the format's process
// function without deactivating the instance or saying that processing
// stops (a track switched off, a plug-in bypassed by leaving it out). The
// watch lets the format
// - take the editor's edits into the engine on the main thread while no
//   block comes, without racing a block that comes after all: a block and
//   the main thread's hold on the engine exclude each other, and a block
//   that finds the engine held leaves it alone and puts out silence rather
//   than wait;
// - treat the first block after a gap as a new start: whatever note-offs
//   the host had for the gap never arrived, so the format resets the
//   engine, which ends every sounding note, before the block's events.
// A gap is: no block for kStallSeconds while the instance is active (seen
// by the main thread), a block left out for the main thread's hold, the
// host's steady sample counter running past the end of the last block, or
// a playing transport jumping forward beyond it by more than a block (and
// at least 50 ms).
//
// Threads: see each method. The audio-thread methods allocate nothing,
// take no lock and make no system call.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>

class OX_HostBlockWatch {
public:
    // How long an active instance may go without a block before the main
    // thread takes the host for stopped.
    static constexpr double kStallSeconds = 1.0;

    // What the host says about one block's time.
    struct BlockTime {
        int64_t steadyTime = -1;  // the host's steady sample counter at the block's start; -1: none
        uint32_t frames = 0;
        double sampleRate = 0.0;
        bool playing = false;
        double songSeconds = NAN;  // the transport's position on the song's timeline; NaN: unknown
    };

    // --- audio thread -------------------------------------------------------------------
    // Begins a block (or an audio-thread flush): false while the main thread
    // holds the engine; the block must then leave the engine alone, and the
    // next one follows a gap.
    bool enterBlock();
    // Ends what enterBlock began; `counted`: a block of audio (a flush
    // without one is not).
    void leaveBlock(bool counted = true);
    // Once per block, after enterBlock: whether the block follows a gap.
    bool followsGap(const BlockTime& time);

    // --- main thread ---------------------------------------------------------------------
    // The host (re)activated the instance, which starts afresh: no block
    // has come yet and none is expected to follow another. `blockSeconds`
    // is the longest block the host announced. [main thread, no block running]
    void restart(double blockSeconds);
    // Once per idle tick: whether an active instance has had no block for
    // kStallSeconds (of `now`, any steady clock in seconds). The first tick
    // that finds it so makes the next block follow a gap.
    bool checkStalled(bool active, double now);
    // Written by the main thread only; a lookout reads it too. [any thread]
    bool isStalled() const { return stalled.load(std::memory_order_relaxed); }
    // Holds the engine against blocks: false while one runs.
    bool holdEngine();
    void releaseEngine();
    // Waits (sleeping) up to a few of the host's longest blocks for `done`
    // to answer true, at once when the host is known to have stopped: a
    // host that processes takes the editor's edits within that time.
    // Answers `done`'s last answer.
    bool waitUntil(const std::function<bool()>& done);

    // --- any thread -------------------------------------------------------------------------
    uint64_t blockCount() const { return blocks.load(std::memory_order_acquire); }
    // Whether no block came since the count in `seen`, which then takes the
    // count: a lookout's test that the host stopped between two looks.
    bool noBlockSince(uint64_t& seen) const {
        const uint64_t now = blockCount();
        const bool none = now == seen;
        seen = now;
        return none;
    }

private:
    static constexpr uint32_t kInBlock = 1;
    static constexpr uint32_t kHeld = 2;

    // What a block reads and writes first, without holes: the host's audio
    // thread meets these cold.
    std::atomic<uint32_t> gate{0};
    std::atomic<bool> gapPending{false};
    // The audio side's memory of the last block.
    bool lastPlaying = false;
    std::atomic<uint64_t> blocks{0};
    int64_t lastSteadyEnd = -1;
    double lastSongEnd = NAN;
    double lastBlockSeconds = 0.0;

    // The main thread's.
    uint64_t seenBlocks = 0;
    double seenSince = 0.0;
    bool watching = false;
    std::atomic<bool> stalled{false};
    double longestBlock = 0.0;
};

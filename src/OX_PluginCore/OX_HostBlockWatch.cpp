#include "OX_PluginCore/OX_HostBlockWatch.h"

#include "OrvexFrame/engine/OX_ImmediateConstant.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "OrvexFrame/std/OX_HotPath.h"

namespace {

// The shortest jump of a playing transport beyond the last block's end that
// counts as a gap, whatever the block's own length: a host whose positions
// move on unevenly is not taken for one that stopped.
constexpr double kMinTransportJump = 0.05;
// How long a save waits for the host's next block: a few of its longest
// blocks, within these bounds.
constexpr double kMinBlockWait = 0.02;
constexpr double kMaxBlockWait = 0.5;

}  // namespace

OX_RESTING_PATH bool OX_HostBlockWatch::enterBlock() {
    const uint32_t before = gate.fetch_or(kInBlock, std::memory_order_acq_rel);
    if (before & kHeld) {
        gate.fetch_and(~kInBlock, std::memory_order_release);
        gapPending.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

OX_RESTING_PATH void OX_HostBlockWatch::leaveBlock(bool counted) {
    // One block at a time counts: no other writer.
    if (counted) blocks.store(blocks.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    gate.fetch_and(~kInBlock, std::memory_order_release);
}

OX_RESTING_PATH bool OX_HostBlockWatch::followsGap(const BlockTime& time) {
    // Rarely set: looked at before it is taken.
    bool gap = gapPending.load(std::memory_order_relaxed) && gapPending.exchange(false, std::memory_order_acq_rel);
    // The counter must move on by at least the block; more means the host
    // let time pass without calling.
    if (time.steadyTime >= 0 && lastSteadyEnd >= 0 && time.steadyTime > lastSteadyEnd) gap = true;
    const double seconds = time.sampleRate > 0.0 ? static_cast<double>(time.frames) / time.sampleRate : 0.0;
    // A transport that jumps back (a loop, a relocation) lost nothing.
    if (time.playing && lastPlaying && OX_Immediate::isFinite(time.songSeconds) &&
        OX_Immediate::isFinite(lastSongEnd) &&
        time.songSeconds - lastSongEnd > std::max(lastBlockSeconds, kMinTransportJump))
        gap = true;
    lastSteadyEnd = time.steadyTime >= 0 ? time.steadyTime + static_cast<int64_t>(time.frames) : -1;
    lastPlaying = time.playing;
    // Every block: the checks and the NaN read no constant (OX_Immediate).
    lastSongEnd = OX_Immediate::isFinite(time.songSeconds) ? time.songSeconds + seconds
                                                                 : OX_Immediate::fromBits(static_cast<double>(NAN));
    lastBlockSeconds = seconds;
    return gap;
}

void OX_HostBlockWatch::restart(double blockSeconds) {
    gapPending.store(false, std::memory_order_release);
    lastSteadyEnd = -1;
    lastPlaying = false;
    lastSongEnd = NAN;
    lastBlockSeconds = 0.0;
    watching = false;
    stalled.store(false, std::memory_order_relaxed);
    longestBlock = std::isfinite(blockSeconds) && blockSeconds > 0.0 ? blockSeconds : 0.0;
}

bool OX_HostBlockWatch::checkStalled(bool active, double now) {
    if (!active) {
        watching = false;
        stalled.store(false, std::memory_order_relaxed);
        return false;
    }
    const uint64_t count = blockCount();
    if (!watching || count != seenBlocks) {
        watching = true;
        seenBlocks = count;
        seenSince = now;
        stalled.store(false, std::memory_order_relaxed);
        return false;
    }
    if (!isStalled() && now - seenSince >= kStallSeconds) {
        stalled.store(true, std::memory_order_relaxed);
        gapPending.store(true, std::memory_order_release);
    }
    return isStalled();
}

bool OX_HostBlockWatch::holdEngine() {
    const uint32_t before = gate.fetch_or(kHeld, std::memory_order_acq_rel);
    if (before & kInBlock) {
        gate.fetch_and(~kHeld, std::memory_order_release);
        return false;
    }
    return true;
}

void OX_HostBlockWatch::releaseEngine() { gate.fetch_and(~kHeld, std::memory_order_release); }

bool OX_HostBlockWatch::waitUntil(const std::function<bool()>& done) {
    if (isStalled()) return done();
    const double seconds = std::clamp(4.0 * longestBlock, kMinBlockWait, kMaxBlockWait);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

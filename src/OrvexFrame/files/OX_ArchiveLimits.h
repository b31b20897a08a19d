#pragma once
// The bounds every archive reader, planner and worker applies to outside
// archives, in one place. An archive comes from anywhere: these keep a forged
// or hostile one from exhausting memory or disk.
//
// Threads: `archiveLimits()` may be read from any thread. Tests lower the
// values with ScopedArchiveLimits before they start workers.
#include <cstdint>

namespace OX_FileArchive {

struct Limits {
    // "config.json" is a few kilobytes; a larger one is not read.
    uint64_t configBytes = uint64_t(1) << 20;
    // One member's uncompressed size.
    uint64_t memberBytes = uint64_t(512) << 20;
    // Members larger than this may be at most `maxRatio` times their stored
    // size: real sound sets compress ten to one at best, bombs a thousand to one.
    uint64_t ratioFloorBytes = uint64_t(1) << 20;
    uint64_t maxRatio = 200;
    // Members of one archive.
    uint64_t maxEntries = 100000;
    // Bytes one install or unpack may write in total, and the free space it
    // must leave on the destination's file system.
    uint64_t installBytes = uint64_t(8) << 30;
    uint64_t freeSpaceReserve = uint64_t(1) << 30;
};

// Names and elements longer than these are refused whatever the limits say.
constexpr size_t kMaxEntryNameBytes = 4096;
constexpr size_t kMaxEntryElementBytes = 255;

const Limits& archiveLimits();

// Test programs call this once at start, before any thread: how much disk
// the machine has left is not what their cases judge, so the defaults then
// keep no free-space reserve (a case about the reserve sets its own limits).
void keepNoFreeSpaceReserveForTesting();

// Replaces the limits for its lifetime (tests).
class ScopedArchiveLimits {
public:
    explicit ScopedArchiveLimits(const Limits& limits);
    ~ScopedArchiveLimits();
    ScopedArchiveLimits(const ScopedArchiveLimits&) = delete;
    ScopedArchiveLimits& operator=(const ScopedArchiveLimits&) = delete;

private:
    Limits limits_;
    const Limits* previous_;
};

}  // namespace OX_FileArchive

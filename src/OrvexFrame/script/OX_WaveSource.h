#pragma once
// One source of cycles for a wave script's Import: another wave script
// (".zkm", run in a nested loader one import level deeper) or a WAV file of
// one or more single cycles, whose cycle length comes from a marker in its
// file name:
//   "-WT64" 64, "-WT128" 128, "-WT256" 256, "-WT512" 512, "-WT1024" 1024,
//   none 2048
// (searched in that order in the upper-cased file name, first hit wins).
//
// Threads: runs on the thread of the importing script; nothing shared.
#include <cstdint>
#include <string>

#include "OrvexFrame/script/OX_WavFile.h"
#include "OrvexFrame/script/OX_WavLoader.h"

struct OX_WaveSource {
    // Result codes of loadWaveSource.
    enum Result : int32_t {
        kLoaded = 0,
        kMissing = 1,     // the path does not exist or cannot be reached
        kRefused = 2,     // no or unknown extension, not a file, or a WAV the reader refuses
        kTooShort = 5,    // a WAV too short to hold one cycle
        kScriptFailed = 9,
    };
    static constexpr size_t kMaxPathChars = 511;
    static constexpr uint64_t kMaxScriptBytes = 16u * 1024u * 1024u;  // the script and its terminator must fit

    float* samples = nullptr;  // into loader's mainTable (script) or channel 0 of wav (WAV file)
    uint32_t totalSamples = 0;
    uint32_t reserved = 0;
    uint32_t samplesPerCycle = 0;
    uint32_t cycleCount = 0;
    int32_t importDepth = 0;  // handed to the loader before a script runs
    OX_WavData wav;
    OX_WaveRef ref;
    OX_WavLoader loader;
    char displayName[256] = {};  // the WAV's zkWT name, or the script's message
    std::string path;
};

// Loads `path` into the source; samples stay valid while the source lives.
// On success the totals go into `ref` as well.
int32_t loadWaveSource(OX_WaveSource& source, OX_WaveRef& ref, const char* path);

// Reads the script file and runs it in `loader` (its scriptPath becomes the
// path). True when the script ran to its end. Files of 16 MiB or more and
// paths of more than 511 characters are refused.
bool runWaveScriptFile(OX_WavLoader& loader, int32_t frameCapacity, int32_t samplesPerFrame, const char* path,
                       float* progress);

// The cycle length a WAV file's name asks for (2048 without a marker). Only
// the last path component is searched.
uint32_t cycleLengthFromName(const char* path);

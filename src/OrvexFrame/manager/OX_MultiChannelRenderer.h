#pragma once
// Renders the main circuit for host blocks of any length into up to 16
// output channels grouped into buses. The circuit always runs whole 16-sample
// chunks (at most 64 samples a step); the renderer bridges that to the host's
// block with a constant latency of 16 samples, kept in one 16-sample output
// latency buffer per channel.
//
// Invariant between renders: inLatencyCounter + outLatencyCounter == 16 (the
// input samples carried to the next block plus the rendered samples waiting
// in the latency buffers). Every output sample is exactly 16 samples behind
// its input sample.
//
// Everything but construction runs on the audio thread: no allocation, lock,
// log or system call (the progress log is posted to the engine's deferred
// log).
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"

class OX_AudioMan;
struct OX_Globals;

class OX_MultiChannelRenderer {
public:
    static constexpr int32_t kChannels = 16;
    static constexpr int32_t kLatency = 16;
    static constexpr int32_t kMaxChunk = 64;

    OX_MultiChannelRenderer();

    // Kinds: 0 one stereo bus; 1 two stereo buses; 2 one bus of 8 channels;
    // 3 a stereo bus and 15 mono buses; 4 sixteen mono buses. Others change
    // nothing.
    void setLayout(int32_t kind);
    // The layout for the engine's reset, cleared buffers, counters 0 and 16,
    // no gain applied yet; the channel map stays.
    void reset(int32_t layoutKind);

    // Renders one host block of globals->blockLength samples through
    // `callRecord`; answers the samples rendered (a multiple of 16).
    int32_t render(OX_AudioMan* engine, OX_Globals* globals);
    // Copies the chunk just rendered to the host outputs at outputOffset;
    // answers the samples copied.
    int32_t copyBuffers(int32_t chunkSize, OX_Globals* globals);

    // The main circuit's call record, filled by the engine before each block.
    OX_ModuleEntry callRecord{};
    float outLatency[kChannels][kLatency] = {};
    int32_t busChannels[kChannels] = {};
    int32_t channelMap[kChannels] = {};
    int32_t inLatencyCounter = 0;
    int32_t outLatencyCounter = kLatency;
    int32_t outputOffset = 0;
    float lastGain = -1.0f;

private:
    // The output channels of all buses together (at most 16).
    int32_t totalChannels() const;
    int32_t blockLength = 0;
};

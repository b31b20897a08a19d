#pragma once
// The render globals: the record at the start of the engine's shared state
// block through which every module reaches the block's buffers, the
// transport, the modulation sources and the other modules.
#include <atomic>
#include <cstdint>

class OX_AudioObject;
class OX_MidiEventChain;
class OX_GateEventChain;
struct OX_ModSourceName;

// A modulation-matrix slot (control entry), 64 bytes. The parameter core
// writes the first five fields (the matrix slot's parameters); the routing of
// the entries to circuits fills target, minimum, maximum and scale; the
// circuits write the rest while they apply and undo the slot every chunk.
struct OX_ControlEntry {
    int32_t source;        // modulation source number
    int32_t targetIndex;   // internal index of the target parameter, negative for none
    float depth;
    int32_t viaSource;     // 0: none
    float viaAmount;       // percent
    int32_t reserved0;
    float* target;         // the target parameter's float value
    float savedValue;
    float writtenValue;
    int32_t writtenFlag;
    float scale;           // a hundredth of the target's range
    float minimum;
    float maximum;
    int32_t reserved1[2];
};
static_assert(sizeof(OX_ControlEntry) == 64, "a control entry is 64 bytes");

// The matrix slot record as the parameter core names it.
using MatrixSlot = OX_ControlEntry;

// The modulation-source usage of the matrix: two 32-bit words, sources 1-23
// in bits 0-22 of the first, 24-46 in bits 0-22 of the second. The parameter
// core keeps the exponent of 1.0 in both words so that each also reads as a
// float meter in [1, 2); the usage tests only look at the low 23 bits.
union OX_ModUsageWords {
    uint64_t mask;
    uint32_t words[2];
    float meters[2];
};

struct OX_Globals {
    // Sets the rate and the fields derived from it, as every host must
    // before the first block after a rate change.
    void setSampleRate(double rate) {
        sampleRate = static_cast<float>(rate);
        samplePeriod = 1.0f / sampleRate;
        frequencyBasePerSample = frequencyBase / sampleRate;
        sampleRateD = rate;
        samplePeriodD = 1.0 / rate;
        // No rate yet (NaN) or none an int holds: converting it is undefined.
        sampleRateInt = rate >= 0.0 && rate < 2147483648.0 ? static_cast<int32_t>(rate) : 0;
    }

    // The parameter core rewrites the usage words off the render thread
    // (relaxed atomic stores); every reader loads them the same way.
    // [any thread]
    uint32_t modUsageWord(int32_t word) const {
        return std::atomic_ref<uint32_t>(const_cast<uint32_t&>(modUsageMask.words[word]))
            .load(std::memory_order_relaxed);
    }
    // Whether the matrix uses modulation source `source` (1-23 in the first
    // usage word, 24-46 in the second). [any thread]
    bool modSourceInUse(int32_t source) const {
        if (source >= 1 && source <= 23) return (modUsageWord(0) >> (source - 1)) & 1u;
        if (source >= 24 && source <= 46) return (modUsageWord(1) >> (source - 24)) & 1u;
        return false;
    }

    // Sample rate; the first field is the "time" argument of parameter sets.
    float sampleRate;
    float samplePeriod;
    float frequencyBase;
    float frequencyBasePerSample;
    double sampleRateD;
    double samplePeriodD;
    int32_t sampleRateInt;

    // Transport and musical time.
    double tempo;
    double currentQuarter;
    double lastHostQuarter;
    double hostQuarter;
    double previousHostQuarter;
    double nextQuarter;
    double stepQuarters;

    // Swing clock. The parameter core's "SBase", "Swing", "SLite" and
    // "STrig" point at swingGrid, swingAmount, swingSecondHalf and swingSync.
    int32_t swingGrid;
    float swingAmount;
    double swingTempo;
    double swingPosition;
    float swingSecondHalf;
    int32_t swingSync;
    double swingOrigin;
    double swingPhase;
    double swungPhase;

    float quartersPerBar;
    double barStartQuarter;
    double previousBarStartQuarter;
    int32_t idleCountdown;
    int32_t idleCountdownReload;
    int32_t hostPlaying;
    uint8_t transportRestarted;
    double loopStartQuarter;
    double loopEndQuarter;
    int32_t loopActive;

    // Chunks of 16 samples rendered since engagement; the chunk count of the
    // current sub-block is chunksInStep (0 between renders). The render
    // advances it; other threads stamp requests with it, so both sides go
    // through these.
    int64_t chunkCounter;
    // [audio thread]
    void advanceChunkCounter(int64_t chunks) {
        std::atomic_ref<int64_t>(chunkCounter).store(chunkCounter + chunks, std::memory_order_relaxed);
    }
    // [any thread]
    int64_t loadChunkCounter() const {
        return std::atomic_ref<int64_t>(const_cast<int64_t&>(chunkCounter)).load(std::memory_order_relaxed);
    }
    int32_t chunksRemaining;
    uint8_t inRenderStep;
    int32_t chunksInStep;

    // The product's version; the parameter core's patch version.
    int32_t productVersion;

    float* outputs[16];
    float* inputs[16];
    float* sideChain[16];

    float* channelWorkBuffers;  // 64 floats per channel
    float* busBuffers;          // 64-float scratch areas
    float* channelPositionTable;
    float* secondOutputBuffers;  // 16 floats per second output
    float modSourceValues[128];  // current value per modulation source

    OX_AudioObject** objectTable;  // object by object id
    OX_MidiEventChain* midiChainHead;
    OX_GateEventChain* gateChainHead;

    int32_t numSecondOutputs;
    int32_t numChannels;
    int32_t numObjects;
    int32_t numModSources;
    int32_t* secondOutputValues;

    OX_ModUsageWords modUsageMask;
    int32_t* sourceSelectorTable;
    int32_t blockLength;
    int32_t simdLevel;
    int32_t sse3Level;
    int32_t currentVoice;
    int32_t renderOption;  // controller smoothing: 0 plain, 1 light, 2 smooth

    int32_t numControlEntries;
    int32_t numCircuits;
    OX_ControlEntry* controlEntryBuffers;
    int32_t* circuitObjectIds;
    int32_t* circuitValuesA;       // slots applied, per circuit
    int32_t* circuitEntryValuesA;  // numControlEntries entry indexes per circuit
    int32_t* circuitValuesB;       // slots undone, per circuit
    int32_t* circuitEntryValuesB;

    int32_t evenSurroundInput;
    int32_t multichannelInput;
    int32_t monoOutput;
    int32_t monoInput;  // the parameter core's "MonoIn"
    uint8_t barRestarted;
    double restartBarQuarter;
    int64_t lastRestartChunk;

    // Channel settings the parameter core's "ChLay", "SurrO", "ChOC", "LFE"
    // and "Cen" point at.
    int32_t channelLayout;
    int32_t surroundOptions;
    int32_t outputChannelCount;
    int32_t lfeAvailable;
    int32_t centerAvailable;

    // Written by the parameter core's table build.
    uint32_t alwaysUsedSources[2];
    OX_ModSourceName* modSourceNames;
    int32_t* sourceFirstOutputs;
    int32_t* sourceOutputCounts;
    int32_t* filteredSources;
    int32_t numFilteredSources;
    float* parameterValues;

    // Capacities of the two channel areas, in 64-float slots.
    int32_t numChannelWorkBuffers;
    int32_t numBusBuffers;

    // The last finite tempo and positive bar length the musical clock took;
    // a host that sends NaN or a zero time-signature denominator gets these
    // in place of its values (0 until the first valid one).
    double validTempo;
    float validQuartersPerBar;
};

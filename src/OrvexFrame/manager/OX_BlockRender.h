#pragma once
// What the engine's block render keeps from one host block to the next: the
// level ramp, the main circuit's call record, the preset fade's declick
// tail, the meters' peak hold, the channel maps of the chunked render, and
// the flags other threads set for it or read from it.
//
// Plain fields belong to the render thread (the editor may read single
// values as they come); atomics are shared with other threads.
#include <atomic>
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"

// What a render noticed and the idle tick logs or acts on: the render itself
// neither logs nor locks.
namespace OX_RenderNotice {
enum : uint32_t {
    kLatencyEmergency = 0x1,   // a block not a multiple of 16 without the base latency buffer
    kInterruptsPreset = 0x2,   // a block came while a state load ran
    kFadeStageRepaired = 0x4,  // fade gain 1 outside the fade-in stage
    kIncompleteChunk = 0x8,    // a chunked block not a multiple of 16
};
}

// The record through which the render runs the root circuit of a tree: its
// state records, its process function, section 2, context 1, state 3.
OX_ModuleEntry makeRootEntry(OX_AudioObject* root, OX_Globals* globals);

// From a line's start, so that what a resting block reads of it takes the
// same few lines wherever the engine lies.
struct alignas(64) OX_BlockRenderState {
    static constexpr int32_t kChannels = 16;  // host channels of one bus
    static constexpr int32_t kCarry = 16;     // the base latency, in samples
    static constexpr int32_t kSubBlock = 64;  // samples of one render step at most

    // --- render thread ---------------------------------------------------------
    uint8_t firstRender = 1;
    // Input (and side-chain) samples held in their carries; with the engine's
    // pending output count they add up to 16 in base-latency mode.
    int32_t pendingInputCount = 0;
    int32_t pendingSideChainCount = 0;
    // The input and side-chain carries of this many engine channels hold
    // only +0, whole slots: no host buffer fed them since they were cleared
    // (0: not known). The rest check then need not look at them, and a block
    // without host input need not clear them again.
    int32_t carriesSilentFor = 0;
    // The output level gain reached at the end of the last block.
    float outputGain = 0.0f;
    uintptr_t runListGeneration = 0;
    // The record through which the render runs the main circuit.
    OX_ModuleEntry mainEntry{};

    // Rows 0 .. this-1 of held are silence from end to end (a rest's).
    int32_t heldSilentRows = 0;
    // Whether the last sub-block the modules processed put out silence: a
    // block may rest only then.
    uint8_t lastOutputSilent = 0;
    // What the modules' answer that they can rest (OX_AudioObject::restKind)
    // depends on from outside them: the engine's count of changes (events,
    // parameters, switches, resets, hand-overs, matrix routing), the object
    // trees' edits and modulation counts, the run lists' contents, the rate
    // and the host's transport. A resting engine keeps the answer while all
    // of these stay and no call ran in between; within a rest the modules'
    // own moves never wake them (a host block always kept the answer for
    // its whole length).
    struct RestKey {
        uint32_t changes = 0;
        uint64_t shapeEdits = 0;
        uint64_t runListChanges = 0;
        double sampleRate = 0.0;
        double tempo = 0.0;
        float quartersPerBar = 0.0f;
        int32_t hostPlaying = 0;
        int32_t loopActive = 0;
        bool operator==(const RestKey&) const = default;
    };
    uint8_t restAnswerKept = 0;
    RestKey restAnswerKey{};
    // Run list rebuilds that changed a list.
    uint64_t runListChanges = 0;

    // --- shared with other threads ----------------------------------------------
    std::atomic<uint8_t> rendering{0};
    std::atomic<uint8_t> controlEntriesDirty{0};
    // Base-latency mode taken on the render thread at once; the idle tick
    // stores the preference and clears this once the preference holds it.
    std::atomic<uint8_t> latencyEmergency{0};
    std::atomic<uint32_t> notices{0};  // OX_RenderNotice bits
    std::atomic<int32_t> emergencyBlockLength{0};
    std::atomic<int32_t> repairedFadeStage{0};
    // Rest: allowed (tests turn it off to compare), the blocks that rested
    // from start to end, and a count of the events the engine took, which
    // ends a rest within its block.
    std::atomic<uint8_t> restAllowed{1};
    std::atomic<uint64_t> restedBlocks{0};
    std::atomic<uint32_t> eventsTaken{0};
    // How often the modules were asked whether they can rest.
    std::atomic<uint64_t> restDecisions{0};

    // --- render thread ---------------------------------------------------------
    // The loudest output peak of the last block and its hold (linear).
    float outputPeak = 0.0f;
    float outputPeakHold = 0.0f;

    // The last output sample of each channel, where the declick starts (a
    // resting block reads the first channels').
    float lastOutput[kChannels] = {};

    // The preset fade's declick: the tail captured when the output was muted
    // decays by 0.99 per sample on top of the muted output.
    uint8_t tailCaptured = 0;
    float fadeTail[kChannels] = {};

    // Channel maps of the chunked render, rebuilt every block.
    int32_t inputMap[kChannels] = {};     // host input read by engine channel i, -1 none
    int32_t outputMap[kChannels] = {};    // engine channel written to host output i, -1 none
    int32_t passThrough[kChannels] = {};  // host output i receives host input i
    float channelPositions[kChannels] = {};
    float channelPositionCount = 0.0f;

    // A sub-block's scaled output, held until the next sub-block has read its
    // input: hosts that render in place share input and output buffers.
    // Last: a resting block reads none of its 4 KB. What it reads lies
    // together from the start to the last outputs; the declick tail and the
    // channel maps only an awake block reads.
    alignas(16) float held[kChannels][kSubBlock] = {};
};

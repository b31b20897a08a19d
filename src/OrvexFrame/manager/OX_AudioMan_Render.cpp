// The block render: one host block through the main circuit in sub-blocks of
// at most 64 samples (whole 16-sample chunks), each event dispatched at its
// sample offset. A block whose length is not a multiple of 16 goes through
// the 16-sample base latency buffer: the output runs 16 samples behind the
// input, and what does not fit the host block waits in the carries.
//
// Everything here runs on the audio thread and allocates nothing, takes no
// lock and makes no system call; what is worth a log line is posted as a
// notice for the idle tick.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "OrvexFrame/dsp/OX_Vec4.h"
#include "OrvexFrame/engine/OX_DenormalFlushing.h"
#include "OrvexFrame/engine/OX_ImmediateConstant.h"
#include "OrvexFrame/engine/OX_InterComObject.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/engine/OX_StopWatch.h"
#include "OrvexFrame/engine/OX_Transport.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/manager/OX_LevelMeter.h"
#include "OrvexFrame/manager/OX_RestPath.h"
#include "OrvexFrame/std/OX_HotPath.h"

// How one block's engine channels meet the host's buffers.
struct OX_BlockPlan {
    enum Route : uint8_t { kSilence, kEngine, kSum, kThrough };
    struct Output {
        float* target;
        Route route;
        int8_t a;             // engine channel (kEngine, kSum)
        int8_t b;             // second engine channel (kSum)
        const float* source;  // host input (kThrough), null for silence
    };

    // Engine channels fed from the host inputs and carried through the base
    // latency buffer: slots 0 .. K-1 (input), K .. 2K-1 (side chain). Only
    // the first K of each are set and read, and only the first outputCount
    // outputs: the arrays stay unfilled (every block makes a plan).
    int32_t engineChannels = 2;
    const float* input[OX_BlockRenderState::kChannels];
    const float* sideChain[OX_BlockRenderState::kChannels];
    bool hasSideChain = false;
    // Engine channels whose output is scaled and written: slots 0 .. this-1.
    int32_t outputSlots = 2;
    int32_t outputCount = 0;
    Output outputs[OX_BlockRenderState::kChannels];
    float levelTarget = 1.0f;
    bool latency = false;
    int32_t meteredChannels = 2;
};

namespace {

constexpr int32_t kCarry = OX_BlockRenderState::kCarry;
constexpr int32_t kSub = OX_BlockRenderState::kSubBlock;
constexpr int32_t kEngineMessageReset = 32;

int32_t roundUp16(int32_t samples) { return (samples + 15) & ~15; }

// A sample fit for the host: denormals, infinities and NaN become 0.
inline float hostSample(float value) {
    const float magnitude = std::fabs(value);
    return magnitude >= FLT_MIN && magnitude <= FLT_MAX ? value : 0.0f;
}

// held[i] = hostSample(slot[i] * (startGain + gainStep * (first + i))) for
// i in [0, count): the output level's ramp over a sub-block. Four at a time
// where the processor has them, with the same roundings (a product, then a
// sum, then a product; sample indices are exact as floats).
void scaleForHost(float* held, const float* slot, int32_t count, float startGain, float gainStep, int32_t first) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128 start = _mm_set1_ps(startGain);
    const __m128 step = _mm_set1_ps(gainStep);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 smallest = _mm_set1_ps(FLT_MIN);
    const __m128 largest = _mm_set1_ps(FLT_MAX);
    const __m128i four = _mm_set1_epi32(4);
    __m128i index = _mm_setr_epi32(first, first + 1, first + 2, first + 3);
    for (; i + 4 <= count; i += 4) {
        const __m128 gain = _mm_add_ps(start, _mm_mul_ps(step, _mm_cvtepi32_ps(index)));
        const __m128 v = _mm_mul_ps(_mm_loadu_ps(slot + i), gain);
        const __m128 m = _mm_and_ps(v, magnitude);
        const __m128 fit = _mm_and_ps(_mm_cmpge_ps(m, smallest), _mm_cmple_ps(m, largest));
        _mm_storeu_ps(held + i, _mm_and_ps(v, fit));
        index = _mm_add_epi32(index, four);
    }
#endif
    for (; i < count; ++i)
        held[i] = hostSample(slot[i] * (startGain + gainStep * static_cast<float>(first + i)));
}

// Whether samples [0, count) of `samples` are all +0 (a missing buffer is).
bool allZeroBits(const float* samples, int32_t count) {
    if (!samples) return true;
    uint32_t bits = 0;
    int32_t i = 0;
#if defined(__SSE2__)
    // Four samples' bits at a time (every block at rest checks its input and
    // carries).
    __m128i any = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i)));
    bits = _mm_movemask_epi8(_mm_cmpeq_epi32(any, _mm_setzero_si128())) != 0xFFFF ? 1u : 0u;
#endif
    for (; i < count; ++i) bits |= std::bit_cast<uint32_t>(samples[i]);
    return bits == 0;
}

// +0 into `count` whole work rows of a sub-block, stored inline rather than
// through the library's fill: every awake sub-block clears the rows past the
// input's (ten of a stereo engine's twelve).
inline void clearWorkRows(float* rows, int32_t count) {
    static_assert(kSub % 16 == 0);
    OX_Vec4::clearSixteens(rows, kSub * std::max(count, 0));
}

// The first heldSlots work rows scaled for the host into the held rows,
// noting whether all of them came out silent.
void holdScaled(OX_BlockRenderState& state, const float* work, int32_t heldSlots, int32_t sub, float startGain,
                float gainStep, int32_t first) {
    bool silent = true;
    for (int32_t e = 0; e < heldSlots; ++e) {
        float* held = state.held[e];
        scaleForHost(held, work + kSub * e, sub, startGain, gainStep, first);
        silent = silent && allZeroBits(held, sub);
    }
    state.heldSilentRows = 0;
    state.lastOutputSilent = silent ? 1 : 0;
}

// +0 into samples [0, count) of each of the plan's outputs, count a whole
// number of chunks: a few stores each, no call.
OX_RESTING_PATH void zeroOutputs(const OX_BlockPlan& plan, int32_t count) {
    for (int32_t o = 0; o < plan.outputCount; ++o) {
        float* const target = plan.outputs[o].target;
#if defined(__SSE2__)
        const __m128 zero = _mm_setzero_ps();
        for (int32_t i = 0; i < count; i += 16) {
            _mm_storeu_ps(target + i, zero);
            _mm_storeu_ps(target + i + 4, zero);
            _mm_storeu_ps(target + i + 8, zero);
            _mm_storeu_ps(target + i + 12, zero);
        }
#else
        std::memset(target, 0, sizeof(float) * static_cast<size_t>(count));
#endif
    }
}

// +0 into samples [0, count) of `target`, count below a chunk, in stores of
// our own: a resting block of a length that is not whole chunks took the C
// library's memset for these few samples, its code lines and page with them.
// Stores from both ends that overlap in the middle, and no loop (the
// compiler makes a loop of zero stores a call to memset again).
OX_RESTING_PATH void zeroFewSamples(float* target, int32_t count) {
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    if (count >= 8) {
        _mm_storeu_ps(target, zero);
        _mm_storeu_ps(target + 4, zero);
        _mm_storeu_ps(target + count - 8, zero);
        _mm_storeu_ps(target + count - 4, zero);
    } else if (count >= 4) {
        _mm_storeu_ps(target, zero);
        _mm_storeu_ps(target + count - 4, zero);
    } else if (count >= 2) {
        _mm_storel_pi(reinterpret_cast<__m64*>(target), zero);
        _mm_storel_pi(reinterpret_cast<__m64*>(target + count - 2), zero);
    } else if (count == 1) {
        _mm_store_ss(target, zero);
    }
#else
    std::memset(target, 0, sizeof(float) * static_cast<size_t>(std::max(count, 0)));
#endif
}

// The same for a count of any length (a block through the base latency's
// carries): the whole chunks as above, the samples left after them.
OX_RESTING_PATH void zeroOutputsOfAnyLength(const OX_BlockPlan& plan, int32_t count) {
    const int32_t whole = count & ~15;
    if ((count & 15) == 0) {
        zeroOutputs(plan, count);
        return;
    }
    zeroOutputs(plan, whole);
    for (int32_t o = 0; o < plan.outputCount; ++o) zeroFewSamples(plan.outputs[o].target + whole, count - whole);
}

uint64_t packFade(float gain, int32_t stage) {
    uint32_t bits;
    std::memcpy(&bits, &gain, sizeof bits);
    return static_cast<uint64_t>(bits) | (static_cast<uint64_t>(static_cast<uint32_t>(stage)) << 32);
}

float fadeGainOf(uint64_t word) {
    const auto bits = static_cast<uint32_t>(word);
    float gain;
    std::memcpy(&gain, &bits, sizeof gain);
    return gain;
}

int32_t fadeStageOf(uint64_t word) { return static_cast<int32_t>(static_cast<uint32_t>(word >> 32)); }

// fadeGainOf(word) == 1.0f on the bits (1 has one pattern): the short path
// compares with an immediate, not with a line of the constant pool.
bool fadeGainIsOne(uint64_t word) { return static_cast<uint32_t>(word) == std::bit_cast<uint32_t>(1.0f); }

// (The block's plan makes its small constant stores through
// OX_Immediate::value: the compiler merges neighbouring ones into loads from
// the constant pool, two lines, one of them a page, of the resting block.)

// The short path's test settings: bit 0 turns it off, bit 1 counts.
constexpr uint8_t kShortPathOff = 1;
constexpr uint8_t kShortPathCounted = 2;
std::atomic<uint8_t> shortPathMode{0};
std::atomic<uint64_t> shortPathBlocks{0};

}  // namespace

void OX_RestPath::setShortPathAllowed(bool allowed) {
    if (allowed)
        shortPathMode.fetch_and(static_cast<uint8_t>(~kShortPathOff), std::memory_order_relaxed);
    else
        shortPathMode.fetch_or(kShortPathOff, std::memory_order_relaxed);
}

void OX_RestPath::startCounting() {
    shortPathBlocks.store(0, std::memory_order_relaxed);
    shortPathMode.fetch_or(kShortPathCounted, std::memory_order_relaxed);
}

uint64_t OX_RestPath::countedBlocks() { return shortPathBlocks.load(std::memory_order_relaxed); }

OX_ModuleEntry makeRootEntry(OX_AudioObject* root, OX_Globals* globals) {
    OX_ModuleEntry entry{};
    entry.staticRecord = root->getStateRecordFor(0);
    entry.parameters = root->getInstanceState();
    entry.module = root;
    entry.processFunction = root->getProcessFunction(globals);
    entry.section = OX_ModuleEntry::kMainSection;
    entry.contextFlag = OX_ModuleEntry::kCircuitContext;
    entry.state = OX_ModuleEntry::kBuiltRunning;
    entry.fadeTime = OX_CircuitObject::kFadeTime;
    return entry;
}

OX_RESTING_PATH bool OX_AudioMan::isBaseLatencyOn() const {
    return getPreferenceValue(1) != 0 || blockRender.latencyEmergency.load(std::memory_order_relaxed) != 0;
}

void OX_AudioMan::requestControlEntryUpdate() {
    blockRender.controlEntriesDirty.store(1, std::memory_order_release);
}

// --- render ---------------------------------------------------------------------------

OX_RESTING_PATH void OX_AudioMan::render() {
    OX_Globals* g = globals;
    if (!g || !rootCircuit) return;
    g->multichannelInput = 0;
    g->evenSurroundInput = 0;
    if (g->blockLength < 0) g->blockLength = 0;
    const int32_t n = g->blockLength;

    OX_BlockRenderState& state = blockRender;
    applyRequestedMidiProgramOffline();
    RenderBlockScope block(this);
    if (!block.admitted()) {
        block.refuse();
        return;
    }

    if (state.firstRender) {
        if (renderMode.load(std::memory_order_relaxed) == 1) processIdleTick();
        // The first block plays at full level; a load that starts meanwhile
        // keeps its own fade word.
        uint64_t word = presetFade.load(std::memory_order_acquire);
        presetFade.compare_exchange_strong(word, packFade(1.0f, 4), std::memory_order_acq_rel);
        state.tailCaptured = 0;
        std::fill(std::begin(state.fadeTail), std::end(state.fadeTail), 0.0f);
        std::fill(std::begin(state.lastOutput), std::end(state.lastOutput), 0.0f);
    }
    if (takeUpdateRequest()) send(0, kEngineMessageReset, 0, nullptr);

    prepareBlockEvents();

    if (isRenderBypassed()) {
        finishBlockEvents();
        writeBypassOutput();
        return;
    }

    if (state.controlEntriesDirty.load(std::memory_order_acquire)) updateControlEntries();

    bool latency = isBaseLatencyOn();
    if (!latency && n % 16 != 0) {
        // Only whole chunks render: this block and all later ones go through
        // the base latency buffer from now on. The preference store and the
        // editor's message wait for the idle tick.
        state.latencyEmergency.store(1, std::memory_order_relaxed);
        state.emergencyBlockLength.store(n, std::memory_order_relaxed);
        postRenderNotice(OX_RenderNotice::kLatencyEmergency);
        latency = true;
    }

    if (!latency) {
        setRenderValue(0);
        renderChunks(true);
    } else {
        setRenderValue(pendingOutputCount.load(std::memory_order_relaxed));
        if (processDescription.maxChannelsPerBus >= 3) {
            renderChunks(false);
        } else {
            // Stereo (or mono) inline: L and R, a missing R taking L.
            OX_BlockPlan plan;
            plan.engineChannels = 2;
            plan.input[0] = g->inputs[0];
            plan.input[1] = g->inputs[1] ? g->inputs[1] : g->inputs[0];
            plan.sideChain[0] = g->sideChain[0];
            plan.sideChain[1] = g->sideChain[1] ? g->sideChain[1] : g->sideChain[0];
            plan.hasSideChain = plan.sideChain[0] != nullptr;
            plan.outputSlots = OX_Immediate::value(2);
            float* outL = g->outputs[0];
            float* outR = g->outputs[1] ? g->outputs[1] : g->outputs[0];
            const bool mono = outL == outR;
            // The percent scale from the instructions (OX_Immediate): a line
            // of the pool fewer in a resting block.
            plan.levelTarget = static_cast<float>(rootCircuit->getOutputLevel() * OX_Immediate::f64(0.01));
            if (mono) plan.levelTarget *= 0.5f;
            if (outL && mono) {
                plan.outputs[plan.outputCount++] = {outL, OX_BlockPlan::kSum, 0, 1, nullptr};
            } else if (outL) {
                plan.outputs[plan.outputCount++] = {outL, OX_BlockPlan::kEngine, 0, 0, nullptr};
                plan.outputs[plan.outputCount++] = {outR, OX_BlockPlan::kEngine, OX_Immediate::value<int8_t>(1), 0, nullptr};
            }
            plan.latency = true;
            plan.meteredChannels = 2;
            restOrRunBlock(plan);
        }
    }

    applyPresetFade();
    renderSampleCounter += n;
}

OX_RESTING_PATH OX_AudioMan::RenderBlockScope::RenderBlockScope(OX_AudioMan* e) : engine(e) {
    // Marked from the start, so a state request during this block is seen
    // as an interruption.
    engine->blockRender.rendering.store(1, std::memory_order_relaxed);
    savedMode = enableDenormalFlushing();
    admit = engine->beginRenderBlock();
    if (admit) engine->applyParameterRangeChanges();
}

OX_RESTING_PATH OX_AudioMan::RenderBlockScope::~RenderBlockScope() {
    restoreFloatingPointMode(savedMode);
    engine->blockRender.rendering.store(0, std::memory_order_relaxed);
    engine->endRenderBlock();
}

void OX_AudioMan::RenderBlockScope::refuse() {
    OX_Globals* g = engine->globals;
    if (!g) return;
    const int32_t n = std::max(g->blockLength, 0);
    engine->postRenderNotice(OX_RenderNotice::kInterruptsPreset);
    for (float* out : g->outputs)
        if (out && n > 0) std::memset(out, 0, sizeof(float) * static_cast<size_t>(n));
    engine->fadeOutputs(false);
    engine->deferExternalEvents();
}

OX_RESTING_PATH void OX_AudioMan::renderChunks(bool noLatency) {
    OX_Globals* g = globals;
    if (!g || !rootCircuit) return;
    OX_BlockRenderState& state = blockRender;
    handleMultichannelSettings(g->inputs, g->outputs);

    OX_BlockPlan plan;
    // The carries hold 3 x 16 floats per channel in the staging area, which
    // has 192 per channel of the bus it was laid out for.
    const int32_t stagingChannels = std::max(g->numChannelWorkBuffers - g->numChannels, 1);
    const int32_t channels =
        std::clamp(processDescription.maxChannelsPerBus, 1, std::min(OX_BlockRenderState::kChannels, 4 * stagingChannels));
    plan.engineChannels = channels;
    for (int32_t ch = 0; ch < channels; ++ch) {
        const int32_t source = state.inputMap[ch];
        plan.input[ch] = source >= 0 && source < 16 ? g->inputs[source] : nullptr;
        plan.sideChain[ch] = g->sideChain[ch];
        plan.hasSideChain = plan.hasSideChain || g->sideChain[ch] != nullptr;
    }
    // Without carries any engine slot can feed a host output; with them only
    // the carried channels.
    const int32_t slotLimit =
        noLatency ? std::min(OX_BlockRenderState::kChannels, g->numChannelWorkBuffers) : channels;
    plan.outputSlots = channels;
    for (int32_t c = 0; c < OX_BlockRenderState::kChannels; ++c) {
        float* out = g->outputs[c];
        if (!out) continue;
        OX_BlockPlan::Output& route = plan.outputs[plan.outputCount++];
        route = {out, OX_BlockPlan::kSilence, 0, 0, nullptr};
        const int32_t source = state.outputMap[c];
        if (state.passThrough[c]) {
            route.route = OX_BlockPlan::kThrough;
            route.source = g->inputs[c];
        } else if (source >= 0 && source < slotLimit) {
            route.route = OX_BlockPlan::kEngine;
            route.a = static_cast<int8_t>(source);
            plan.outputSlots = std::max(plan.outputSlots, source + 1);
        }
    }
    plan.outputSlots = std::min(plan.outputSlots, std::max(slotLimit, 0));
    plan.levelTarget = static_cast<float>(rootCircuit->getOutputLevel() * 0.01);
    plan.latency = !noLatency;
    plan.meteredChannels = channels;
    restOrRunBlock(plan);
}

// --- the block loop ---------------------------------------------------------------------

bool OX_AudioMan::blockMayRest(const OX_BlockPlan& plan, int32_t pendingInput) const {
    const OX_BlockRenderState& state = blockRender;
    if (!state.restAllowed.load(std::memory_order_relaxed) || !state.lastOutputSilent) return false;
    if (eventBuffers.begin() != eventBuffers.end()) return false;
    const int32_t n = std::max(globals->blockLength, 0);
    const int32_t K = plan.engineChannels;
    // An instrument's host gives no input, and without the base latency
    // nothing is carried: most blocks look at no sample.
    for (int32_t ch = 0; ch < K; ++ch)
        if (plan.input[ch] && !allZeroBits(plan.input[ch], n)) return false;
    if (plan.hasSideChain)
        for (int32_t ch = 0; ch < K; ++ch)
            if (plan.sideChain[ch] && !allZeroBits(plan.sideChain[ch], n)) return false;
    if (pendingInput > 0 && state.carriesSilentFor != K) {
        const float* const sideCarry = outputStaging + kCarry * K;
        const float* const inCarry = outputStaging + 2 * kCarry * K;
        for (int32_t ch = 0; ch < K; ++ch)
            if (!allZeroBits(inCarry + kCarry * ch, pendingInput) ||
                (plan.hasSideChain && !allZeroBits(sideCarry + kCarry * ch, pendingInput)))
                return false;
    }
    return true;
}

inline OX_BlockRenderState::RestKey OX_AudioMan::restKeyNow() const {
    const OX_Globals* g = globals;
    OX_BlockRenderState::RestKey key;
    key.changes = getRestChanges();
    key.shapeEdits = OX_Tree::shapeStamp();
    key.runListChanges = blockRender.runListChanges;
    key.sampleRate = g->sampleRateD;
    key.tempo = g->tempo;
    key.quartersPerBar = g->quartersPerBar;
    key.hostPlaying = g->hostPlaying;
    key.loopActive = g->loopActive;
    return key;
}

// A host block while the engine rests on: the block before rested from
// start to end on an answer still kept, and nothing it depends on moved
// since. The block does what runBlock's loop does for it, in the same order,
// without the loop's set-up for input, carries, held rows and runs of
// silence: the transport steps, the modules' rest runs, the outputs get
// silence once, and the meters, the level, the carries and the books end as
// runBlock leaves them. With the base latency the block may be of any
// length: its output begins with the carried samples (silence, as the rest
// before left them), the engine renders whole chunks past the host block,
// and what lies beyond it is carried (silence again). An event the adapter's
// queue delivers, or a wake from another thread, makes the block sound from
// the sub-block where the wake is seen on, as runBlock does.
OX_RESTING_PATH bool OX_AudioMan::restShortBlock(const OX_BlockPlan& plan) {
    OX_Globals* g = globals;
    OX_BlockRenderState& state = blockRender;
    const int32_t n = g->blockLength;
    if (!state.restAnswerKept || n <= 0 || (!plan.latency && (n & 15) != 0)) return false;
    if (plan.hasSideChain || !state.restAllowed.load(std::memory_order_relaxed) || !state.lastOutputSilent)
        return false;
    if (eventBuffers.begin() != eventBuffers.end()) return false;
    const int32_t K = plan.engineChannels;
    for (int32_t ch = 0; ch < K; ++ch)
        if (plan.input[ch]) return false;
    // With the base latency: the carries add up to the latency, the input
    // carries hold silence for all channels (and keep it: no host input),
    // and the output carry holds the silence the rest before wrote there
    // (from rows it cleared, those of every carried channel).
    int32_t pendOut = 0;
    int32_t pendIn = 0;
    if (plan.latency) {
        pendOut = pendingOutputCount.load(std::memory_order_relaxed);
        pendIn = state.pendingInputCount;
        if (pendOut < 0 || pendIn < 0 || pendOut + pendIn != kCarry || state.carriesSilentFor != K ||
            K > state.heldSilentRows)
            return false;
    }
    // A block within the carried samples renders nothing (runBlock's).
    const int32_t remaining = n - pendOut;
    if (remaining <= 0) return false;
    const int32_t rendered = plan.latency ? roundUp16(remaining) : remaining;
    // Every output written from rows the rest cleared (none passes an input
    // through): the block's output is +0 throughout.
    const int32_t workSlots = g->numChannelWorkBuffers;
    const int32_t heldSlots = std::min(plan.outputSlots, workSlots);
    if (heldSlots > state.heldSilentRows) return false;
    for (int32_t o = 0; o < plan.outputCount; ++o) {
        const OX_BlockPlan::Output& out = plan.outputs[o];
        if (out.route == OX_BlockPlan::kThrough || out.a >= state.heldSilentRows || out.b >= state.heldSilentRows)
            return false;
    }
    const uint64_t fadeWord = presetFade.load(std::memory_order_acquire);
    if (fadeStageOf(fadeWord) != 4 || !fadeGainIsOne(fadeWord)) return false;
    OX_ModuleEntry& entry = state.mainEntry;
    if (!entry.module || !entry.processFunction) return false;
    if (g->transportRestarted || !(restKeyNow() == state.restAnswerKey)) return false;
    // The run list's refresh, where runBlock would make it in this block
    // (before it asks whether the block rests), its countdown stored first
    // (a parameter change during the rebuild asks again) and stepped below.
    // A rebuild that changed a list changes the rest's key: runBlock then
    // takes the block, its countdown step leaving the whole period, and
    // asks the modules again.
    if (refreshCountdown.load(std::memory_order_relaxed) <= remaining) {
        refreshCountdown.store((g->sampleRateInt >> 4) + remaining, std::memory_order_relaxed);
        if (rootCircuit->buildRunList(&entry, ++state.runListGeneration)) {
            ++state.runListChanges;
            return false;
        }
    }

    // Most resting blocks' stops read no clock, nor do their starts.
    if (stopWatch) stopWatch->startRested(static_cast<uint64_t>(n), g->sampleRateD);
    // The meters as meterChannels leaves them, in place where they stand
    // settled (nearly every resting block): an instrument's input meter
    // shows its missing inputs, and the output meter, settled on silence on
    // the same channels, keeps its values; its peak hold ages. Else the
    // general meter, the input's before any output is written.
    const int32_t meteredCount = std::clamp(plan.meteredChannels, 0, OX_BlockRenderState::kChannels);
    const bool inputAbsent = processDescription.numInputBuses == 0 && meterRest[0].absent;
    if (inputAbsent) {
        storeDisplayValue(displayValues.inputVU, OX_LevelMeter::kNoInputDb);
        storeDisplayValue(displayValues.inputPeak, OX_LevelMeter::kNoInputDb);
    } else {
        meterChannels(0, plan.meteredChannels, n);
    }
    const float startGain = state.outputGain;
    // The level ramps over the block, or over what it renders when that is
    // longer (runBlock's span).
    const int32_t span = std::max(n, rendered);
    const float gainStep = (plan.levelTarget - startGain) / static_cast<float>(span);
    OX_Transport::beginRenderBlock(g, static_cast<uint32_t>(remaining));
    refreshCountdown.fetch_sub(remaining, std::memory_order_relaxed);
    const uint32_t eventsBeforeRest = state.eventsTaken.load(std::memory_order_relaxed);

    // Sub-blocks of up to 64 samples: at rest the modules' rest for each;
    // from a wake on each processed, scaled and written to the host at once
    // as runBlock does it (with no host input nothing a later one reads
    // comes from the outputs), from host sample pendOut + position on, what
    // lies past the host block into the output carries. The rested ones'
    // silence is written once for all of them, at the wake or the end.
    int32_t position = 0;
    if (rendered <= kSub) {
        // One sub-block, the small host's every block.
        OX_Transport::advanceRenderStep(g, static_cast<uint32_t>(rendered));
        dispatchEventsInRange(0, rendered);
        if (state.eventsTaken.load(std::memory_order_relaxed) == eventsBeforeRest) [[likely]] {
            int32_t first = 0;
            int32_t chunks = rendered / 16;
            entry.module->rest(first, chunks, &entry, g);
            OX_Transport::endRenderStep(g);
            position = rendered;
        }
    } else {
        // With no host event left for the block (none queued, none the
        // adapter's queue may deliver) the deliveries would find nothing,
        // and the moving modules whose rest takes runs rest once for all
        // the sub-blocks rested, at the wake or the end; the others rest
        // in each sub-block as ever. (A wake from another thread is seen
        // where it was.)
        OX_CircuitObject* const runs = entry.module == rootCircuit && rootCircuit->restsInRuns() &&
                                               !(eventBuffers.externalQueue && eventBuffers.externalQueue->mayDeliver())
                                           ? rootCircuit
                                           : nullptr;
        for (; position < rendered; position += kSub) {
            const int32_t sub = std::min(kSub, rendered - position);
            OX_Transport::advanceRenderStep(g, static_cast<uint32_t>(sub));
            if (!runs) dispatchEventsInRange(position, position + sub);
            if (state.eventsTaken.load(std::memory_order_relaxed) != eventsBeforeRest) [[unlikely]]
                break;
            int32_t first = 0;
            int32_t chunks = sub / 16;
            if (runs)
                runs->restEach(first, chunks, &entry, g);
            else
                entry.module->rest(first, chunks, &entry, g);
            OX_Transport::endRenderStep(g);
        }
        if (runs && position > 0) runs->restRun(std::min(position, rendered) / 16, &entry, g);
    }
    const bool resting = position >= rendered;
    if (!resting) [[unlikely]] {
        // Woken in the sub-block at `position` (its step begun, its events
        // dispatched): from there on each sub-block is processed, scaled and
        // written to the host at once as runBlock does it (with no host
        // input nothing a later one reads comes from the outputs), from host
        // sample pendOut + position on, what lies past the host block into
        // the output carries. Out of line: the resting blocks keep their
        // registers.
        auto sound = [&](int32_t from) __attribute__((noinline)) {
            // The stop measures the work from the wake on.
            if (stopWatch) stopWatch->clockStart();
            if (pendOut + from > 0) zeroOutputsOfAnyLength(plan, pendOut + from);
            for (int32_t at = from; at < rendered; at += kSub) {
                const int32_t sub = std::min(kSub, rendered - at);
                const bool woken = at == from;
                if (!woken) {
                    OX_Transport::advanceRenderStep(g, static_cast<uint32_t>(sub));
                    dispatchEventsInRange(at, at + sub);
                }
                // The slots get what silent input gives: the sub-block of
                // the wake all of them whole; a later one its input
                // channels' samples and the other slots whole.
                float* const work = g->channelWorkBuffers;
                if (woken) {
                    std::fill(work, work + kSub * workSlots, 0.0f);
                } else {
                    const int32_t inputSlots = std::min(K, workSlots);
                    for (int32_t ch = 0; ch < inputSlots; ++ch)
                        std::fill(work + kSub * ch, work + kSub * ch + sub, 0.0f);
                    if (inputSlots < workSlots) std::fill(work + kSub * inputSlots, work + kSub * workSlots, 0.0f);
                }
                int32_t first = 0;
                int32_t chunks = sub / 16;
                entry.processFunction(&first, &chunks, &entry, g);
                holdScaled(state, work, heldSlots, sub, startGain, gainStep, at + 1);
                OX_Transport::endRenderStep(g);
                const int32_t start = pendOut + at;
                const int32_t length = std::min(sub, n - start);
                for (int32_t o = 0; o < plan.outputCount; ++o) {
                    const OX_BlockPlan::Output& out = plan.outputs[o];
                    float* const target = out.target + start;
                    switch (out.route) {
                        case OX_BlockPlan::kEngine:
                            std::memmove(target, state.held[out.a], sizeof(float) * static_cast<size_t>(length));
                            break;
                        case OX_BlockPlan::kSum: {
                            const float* a = state.held[out.a];
                            const float* b = state.held[out.b];
                            for (int32_t i = 0; i < length; ++i) target[i] = hostSample(a[i] + b[i]);
                            break;
                        }
                        default:
                            std::fill(target, target + length, 0.0f);
                            break;
                    }
                }
                for (int32_t i = length; i < sub; ++i)
                    for (int32_t e = 0; e < K; ++e) outputStaging[kCarry * e + (start + i - n)] = state.held[e][i];
            }
        };
        sound(position);
    }
    if (resting) {
        zeroOutputsOfAnyLength(plan, n);
        // The rested samples past the host block: silence carried.
        const int32_t carried = pendOut + rendered - n;
        for (int32_t e = 0; e < K && carried > 0; ++e) zeroFewSamples(outputStaging + kCarry * e, carried);
        // Written by the render thread only: no locked add.
        state.restedBlocks.store(state.restedBlocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        if (shortPathMode.load(std::memory_order_relaxed) & kShortPathCounted)
            shortPathBlocks.fetch_add(1, std::memory_order_relaxed);
    } else {
        state.restAnswerKept = 0;
    }
    state.outputGain = rendered >= n ? plan.levelTarget : startGain + gainStep * static_cast<float>(rendered);
    if (plan.latency) {
        const int32_t nextPendIn = n + pendIn - rendered;
        state.pendingInputCount = nextPendIn;
        state.pendingSideChainCount = nextPendIn;
        pendingOutputCount.store(kCarry - nextPendIn, std::memory_order_relaxed);
    }

    std::atomic_ref<float> activity(displayValues.midiActivity);
    // The decay from the instructions: its line of the constants is one
    // the rest of the block does not read (OX_Immediate).
    activity.store(activity.load(std::memory_order_relaxed) * OX_Immediate::f32(0.97f), std::memory_order_relaxed);
    carryOverEvents(rendered);
    const MeterRest& outputMeter = meterRest[1];
    uint32_t present = 0;
    for (int32_t c = 0; c < meteredCount; ++c) present |= g->outputs[c] ? 1u << c : 0u;
    if (resting && outputMeter.settled && outputMeter.channels == meteredCount && outputMeter.present == present)
        [[likely]] {
        storeDisplayValue(displayValues.outputVU, outputMeter.vuDb);
        storeDisplayValue(displayValues.outputPeak, outputMeter.peakDb);
        state.outputPeak = outputMeter.peak;
        float age = outputPeakHoldAge.load(std::memory_order_relaxed);
        OX_LevelMeter::holdPeak(outputMeter.peak, n * g->samplePeriodD, state.outputPeakHold, age);
        outputPeakHoldAge.store(age, std::memory_order_relaxed);
    } else {
        meterChannels(1, plan.meteredChannels, n, resting);
    }
    if (parameterCore) parameterCore->pollMeters(n);
    if (stopWatch) {
        if (resting)
            stopWatch->stopRested(static_cast<uint64_t>(n), g->sampleRateD);
        else
            stopWatch->measure(1, static_cast<uint64_t>(n), g->sampleRateD);
        if (parameterCore) parameterCore->setCpuLoad(static_cast<float>(stopWatch->getCurrentLoad()));
    }
    return true;
}

OX_RESTING_PATH void OX_AudioMan::restOrRunBlock(const OX_BlockPlan& plan) {
    // Only a block after a whole rest may take the short path.
    if (!blockRender.restAnswerKept || (shortPathMode.load(std::memory_order_relaxed) & kShortPathOff) ||
        !restShortBlock(plan))
        runBlock(plan);
}

void OX_AudioMan::runBlock(const OX_BlockPlan& plan) {
    OX_Globals* g = globals;
    OX_BlockRenderState& state = blockRender;
    const uint32_t savedMode = enableDenormalFlushing();
    const int32_t n = std::max(g->blockLength, 0);
    const int32_t K = plan.engineChannels;

    if (stopWatch) stopWatch->measure(0, static_cast<uint64_t>(n), g->sampleRateD);
    meterChannels(0, plan.meteredChannels, n);

    // The carry area: pending output, then side chain, then input, one slot
    // of 16 per engine channel each.
    float* const outCarry = outputStaging;
    float* const sideCarry = outputStaging + kCarry * K;
    float* const inCarry = outputStaging + 2 * kCarry * K;
    // Whether the carries this block fills get silence only.
    bool noHostInput = !plan.hasSideChain;
    for (int32_t ch = 0; ch < K && noHostInput; ++ch) noHostInput = plan.input[ch] == nullptr;

    int32_t pendOut = 0;
    int32_t pendIn = 0;
    if (plan.latency) {
        pendOut = std::clamp(pendingOutputCount.load(std::memory_order_relaxed), 0, kCarry);
        pendIn = std::clamp(state.pendingInputCount, 0, kCarry);
        if (pendOut + pendIn != kCarry) {
            // Entering base-latency mode: the input gains the missing samples
            // as silence.
            const int32_t wanted = kCarry - pendOut;
            for (int32_t ch = 0; ch < K && wanted > pendIn; ++ch) {
                std::fill(inCarry + kCarry * ch + pendIn, inCarry + kCarry * ch + wanted, 0.0f);
                std::fill(sideCarry + kCarry * ch + pendIn, sideCarry + kCarry * ch + wanted, 0.0f);
            }
            pendIn = wanted;
        }
    }

    int32_t remaining = n - pendOut;
    const int32_t rendered = remaining > 0 ? (plan.latency ? roundUp16(remaining) : remaining) : 0;

    // The level ramps to its target over the block, and never beyond it when
    // the block renders more samples than it is long.
    const float startGain = state.outputGain;
    const int32_t span = std::max(n, rendered);
    const float gainStep = span > 0 ? (plan.levelTarget - startGain) / static_cast<float>(span) : 0.0f;

    // The fade's stage decides how much runs: nothing in stage 0, one chunk
    // per sub-block while a load settles, everything in the fade-in. A gain
    // of 1 outside the fade-in (repaired at the block's end) is audible, so
    // it runs everything too.
    const uint64_t fadeWord = presetFade.load(std::memory_order_acquire);
    const int32_t stage = fadeStageOf(fadeWord);
    const bool fullProcessing = stage == 4 || fadeGainOf(fadeWord) == 1.0f;
    // Meanwhile the engine resets once and runs one chunk per sub-block:
    // a note dispatched now would be wiped by the reset or timed wrongly, so
    // the block's events wait, in order and at their offsets, for the
    // fade-in (a few blocks at most).
    const bool holdEvents = !fullProcessing;
    if (remaining > 0) {
        OX_Transport::beginRenderBlock(g, static_cast<uint32_t>(remaining));
        refreshCountdown.fetch_sub(remaining, std::memory_order_relaxed);
    }
    OX_ModuleEntry& entry = state.mainEntry;
    if (!entry.module || !entry.processFunction) entry = makeRootEntry(rootCircuit, g);
    if (refreshCountdown.load(std::memory_order_relaxed) <= 0 && stage != 0) {
        // Stored first: a parameter change during the rebuild asks again.
        refreshCountdown.store(g->sampleRateInt >> 4, std::memory_order_relaxed);
        if (rootCircuit->buildRunList(&entry, ++state.runListGeneration)) ++state.runListChanges;
    }
    // At rest the modules only move on what runs through a rest (their
    // `rest`); an event taken during the block ends the rest there. Their
    // answer is asked again once the engine woke or anything it depends on
    // changed (OX_BlockRenderState::RestKey), never merely because time
    // passed.
    const uint32_t eventsBeforeRest = state.eventsTaken.load(std::memory_order_relaxed);
    bool resting = stage == 4 && fadeGainOf(fadeWord) == 1.0f && remaining > 0 && blockMayRest(plan, pendIn);
    if (resting) {
        // Read before the modules are asked: a change counted later makes
        // the next block ask again.
        const OX_BlockRenderState::RestKey key = restKeyNow();
        if (!state.restAnswerKept || g->transportRestarted || !(key == state.restAnswerKey)) {
            state.restDecisions.store(state.restDecisions.load(std::memory_order_relaxed) + 1,
                                      std::memory_order_relaxed);
            resting = entry.module->restKind(&entry, g) != OX_AudioObject::kAwake;
            state.restAnswerKept = resting ? 1 : 0;
            state.restAnswerKey = key;
        }
    }
    if (!resting) state.restAnswerKept = 0;
    const bool restStarted = resting;

    // The channel slots: the main circuit's channels and one per host
    // channel of a bus beyond them; those the host does not feed are zeroed.
    float* const work = g->channelWorkBuffers;
    const int32_t workSlots = g->numChannelWorkBuffers;

    // Host output samples [start, start + count) from per-engine-channel
    // sources; the part beyond the host block is not written here.
    auto writeHost = [&](int32_t start, int32_t count, const float* const* sources) {
        const int32_t end = std::min(start + count, n);
        if (start >= end) return;
        // Pass-through first: it reads the host input at the same index.
        for (int32_t o = 0; o < plan.outputCount; ++o) {
            const OX_BlockPlan::Output& out = plan.outputs[o];
            if (out.route != OX_BlockPlan::kThrough) continue;
            if (!out.source)
                std::fill(out.target + start, out.target + end, 0.0f);
            else if (out.source != out.target)
                std::memmove(out.target + start, out.source + start, sizeof(float) * static_cast<size_t>(end - start));
        }
        for (int32_t o = 0; o < plan.outputCount; ++o) {
            const OX_BlockPlan::Output& out = plan.outputs[o];
            float* target = out.target + start;
            const int32_t length = end - start;
            switch (out.route) {
                case OX_BlockPlan::kSilence:
                    std::fill(target, target + length, 0.0f);
                    break;
                case OX_BlockPlan::kEngine:
                    std::memmove(target, sources[out.a], sizeof(float) * static_cast<size_t>(length));
                    break;
                case OX_BlockPlan::kSum: {
                    const float* a = sources[out.a];
                    const float* b = sources[out.b];
                    for (int32_t i = 0; i < length; ++i) target[i] = hostSample(a[i] + b[i]);
                    break;
                }
                case OX_BlockPlan::kThrough:
                    break;
            }
        }
    };

    // The rows the outputs read (writeHost reads engine channels a and b).
    int32_t rows = 0;
    for (int32_t o = 0; o < plan.outputCount; ++o)
        rows = std::max({rows, plan.outputs[o].a + 1, plan.outputs[o].b + 1});
    rows = std::min(rows, OX_BlockRenderState::kChannels);
    const float* heldRows[OX_BlockRenderState::kChannels];
    const float* carryRows[OX_BlockRenderState::kChannels];
    for (int32_t e = 0; e < rows; ++e) {
        heldRows[e] = state.held[e];
        carryRows[e] = e < K ? outCarry + kCarry * e : state.held[e];
    }

    // A held sub-block goes to the host, and what lies beyond the host block
    // into the output carries.
    auto flushHeld = [&](int32_t start, int32_t count) {
        writeHost(start, count, heldRows);
        if (!plan.latency) return;
        const int32_t from = std::max(start, n);
        for (int32_t h = from; h < start + count; ++h)
            for (int32_t e = 0; e < K; ++e) outCarry[kCarry * e + (h - n)] = state.held[e][h - start];
    };

    // Rested sub-blocks' silence, written once for a run of them: what their
    // flushHeld calls would write, the outputs (pass-through first, then +0
    // where the engine's rows, cleared by the rest, would be copied or
    // summed) and +0 into the output carries past the host block. Only while
    // every row those writes read is such a cleared row.
    int32_t silentStart = 0;
    int32_t silentCount = 0;
    auto flushSilence = [&]() {
        const int32_t start = silentStart;
        const int32_t stop = start + silentCount;
        silentCount = 0;
        const int32_t end = std::min(stop, n);
        if (start < end) {
            for (int32_t o = 0; o < plan.outputCount; ++o) {
                const OX_BlockPlan::Output& out = plan.outputs[o];
                if (out.route != OX_BlockPlan::kThrough) continue;
                if (!out.source)
                    std::fill(out.target + start, out.target + end, 0.0f);
                else if (out.source != out.target)
                    std::memmove(out.target + start, out.source + start,
                                 sizeof(float) * static_cast<size_t>(end - start));
            }
            for (int32_t o = 0; o < plan.outputCount; ++o) {
                const OX_BlockPlan::Output& out = plan.outputs[o];
                if (out.route != OX_BlockPlan::kThrough) std::fill(out.target + start, out.target + end, 0.0f);
            }
        }
        if (!plan.latency) return;
        const int32_t from = std::max(start, n);
        for (int32_t e = 0; e < K && from < stop; ++e)
            std::fill(outCarry + kCarry * e + (from - n), outCarry + kCarry * e + (stop - n), 0.0f);
    };
    // A held sub-block to the host; a rested one joins the run of silence.
    auto passHeld = [&](int32_t start, int32_t count, bool restedSilence) {
        if (restedSilence) {
            if (silentCount > 0 && silentStart + silentCount != start) flushSilence();
            if (silentCount == 0) silentStart = start;
            silentCount += count;
            return;
        }
        if (silentCount > 0) flushSilence();
        flushHeld(start, count);
    };

    // The engine's input stream: the carried samples first, then the host's.
    // In three runs (carry, host, silence past the host block), as copies.
    auto readStream = [&](float* slot, const float* carry, const float* host, int32_t position, int32_t count) {
        int32_t i = 0;
        const int32_t fromCarry = std::clamp(pendIn - position, 0, count);
        if (fromCarry > 0) std::memmove(slot, carry + position, sizeof(float) * static_cast<size_t>(fromCarry));
        i = fromCarry;
        const int32_t hostEnd = host ? std::clamp(n + pendIn - position, i, count) : i;
        if (hostEnd > i)
            std::memmove(slot + i, host + (position + i - pendIn), sizeof(float) * static_cast<size_t>(hostEnd - i));
        std::fill(slot + hostEnd, slot + count, 0.0f);
    };

    int32_t position = 0;
    if (remaining <= 0) {
        // The host block lies within samples rendered before: it takes them
        // from the output carry, and its input waits in the input carry.
        if (plan.latency && n > 0) {
            for (int32_t ch = 0; ch < K; ++ch) {
                readStream(inCarry + kCarry * ch + pendIn, inCarry + kCarry * ch, plan.input[ch], pendIn, n);
                if (plan.hasSideChain)
                    readStream(sideCarry + kCarry * ch + pendIn, sideCarry + kCarry * ch, plan.sideChain[ch], pendIn, n);
                else
                    std::fill(sideCarry + kCarry * ch + pendIn, sideCarry + kCarry * ch + pendIn + n, 0.0f);
            }
            writeHost(0, n, carryRows);
            for (int32_t e = 0; e < K; ++e)
                std::memmove(outCarry + kCarry * e, outCarry + kCarry * e + n,
                             sizeof(float) * static_cast<size_t>(pendOut - n));
            pendIn += n;
            pendOut -= n;
            state.carriesSilentFor = state.carriesSilentFor == K && noHostInput ? K : 0;
        }
    } else {
        bool carryWaiting = plan.latency && pendOut > 0;
        int32_t heldStart = 0;
        int32_t heldCount = 0;
        bool heldRested = false;
        while (remaining > 0) {
            int32_t sub;
            int32_t processed;
            if (plan.latency) {
                sub = remaining >= kSub ? kSub : roundUp16(remaining);
                processed = sub;
            } else {
                sub = std::min(kSub, remaining);
                processed = roundUp16(sub);
                if (processed != sub) postRenderNotice(OX_RenderNotice::kIncompleteChunk);
            }
            OX_Transport::advanceRenderStep(g, static_cast<uint32_t>(processed));

            // Input before any output of this block reaches the host: hosts
            // that render in place share the buffers. (A resting block's
            // input is silence: its slots are only filled when it wakes.)
            if (!resting) {
                for (int32_t ch = 0; ch < K && ch < workSlots; ++ch) {
                    float* slot = work + kSub * ch;
                    readStream(slot, inCarry + kCarry * ch, plan.input[ch], position, sub);
                    std::fill(slot + sub, slot + processed, 0.0f);
                }
                int32_t firstFree = K;
                if (plan.hasSideChain) {
                    for (int32_t ch = 0; ch < K && K + ch < workSlots; ++ch) {
                        float* slot = work + kSub * (K + ch);
                        readStream(slot, sideCarry + kCarry * ch, plan.sideChain[ch], position, sub);
                        std::fill(slot + sub, slot + processed, 0.0f);
                    }
                    firstFree = 2 * K;
                }
                if (firstFree < workSlots) clearWorkRows(work + kSub * firstFree, workSlots - firstFree);
            }

            if (carryWaiting) {
                if (silentCount > 0) flushSilence();
                writeHost(0, pendOut, carryRows);
                carryWaiting = false;
            }
            if (heldCount > 0) passHeld(heldStart, heldCount, heldRested);
            heldCount = 0;

            if (!holdEvents) dispatchEventsInRange(position, position + sub);
            // A rest stands for the calls the sub-blocks would make, whatever
            // their length; an event ends it.
            if (resting && state.eventsTaken.load(std::memory_order_relaxed) != eventsBeforeRest) {
                // Woken: the slots get what the reads above give silent input.
                resting = false;
                std::fill(work, work + kSub * workSlots, 0.0f);
            }

            if (stage != 0) {
                int32_t first = 0;
                int32_t chunks = fullProcessing ? processed / 16 : 1;
                if (resting)
                    entry.module->rest(first, chunks, &entry, g);
                else
                    entry.processFunction(&first, &chunks, &entry, g);
            }

            // Scaled by the running level, cleaned, and held until the next
            // sub-block has read its input. At rest it is the silence the
            // modules would have written again.
            const int32_t heldSlots = std::min(plan.outputSlots, workSlots);
            if (resting) {
                // Rows cleared whole by an earlier rest stay clear until a
                // processed sub-block writes them.
                for (int32_t e = state.heldSilentRows; e < heldSlots; ++e)
                    std::fill(state.held[e], state.held[e] + kSub, 0.0f);
                state.heldSilentRows = std::max(state.heldSilentRows, heldSlots);
            } else {
                holdScaled(state, work, heldSlots, sub, startGain, gainStep, position + 1);
            }
            heldStart = pendOut + position;
            heldCount = sub;
            heldRested = resting && rows <= state.heldSilentRows && (!plan.latency || K <= state.heldSilentRows);

            OX_Transport::endRenderStep(g);
            position += sub;
            remaining -= sub;
        }

        int32_t nextPendIn = pendIn;
        if (plan.latency) {
            // The input the loop did not reach waits for the next block.
            nextPendIn = n + pendIn - rendered;
            const int32_t from = rendered - pendIn;
            auto carryOver = [&](float* carry, const float* host) {
                if (nextPendIn <= 0) return;
                if (host)
                    std::memmove(carry, host + from, sizeof(float) * static_cast<size_t>(nextPendIn));
                else
                    std::fill(carry, carry + nextPendIn, 0.0f);
            };
            if (!noHostInput) {
                for (int32_t ch = 0; ch < K; ++ch) {
                    carryOver(inCarry + kCarry * ch, plan.input[ch]);
                    carryOver(sideCarry + kCarry * ch, plan.hasSideChain ? plan.sideChain[ch] : nullptr);
                }
                state.carriesSilentFor = 0;
            } else if (state.carriesSilentFor != K) {
                // Silence carried over: the whole slots, once (what lies
                // past the pending count is written before it is read).
                for (int32_t ch = 0; ch < K; ++ch) {
                    std::fill(inCarry + kCarry * ch, inCarry + kCarry * (ch + 1), 0.0f);
                    std::fill(sideCarry + kCarry * ch, sideCarry + kCarry * (ch + 1), 0.0f);
                }
                state.carriesSilentFor = K;
            }
        }
        // With no run of silence waiting (a block of one sub-block), the
        // last sub-block is written as ever, unless it rested: then its
        // silence is written without reading the cleared rows back (the
        // same bytes; a small block at rest meets those rows cold).
        if (heldCount > 0 && silentCount == 0 && !heldRested)
            flushHeld(heldStart, heldCount);
        else if (heldCount > 0)
            passHeld(heldStart, heldCount, heldRested);
        if (silentCount > 0) flushSilence();
        if (plan.latency) {
            pendIn = nextPendIn;
            pendOut = kCarry - nextPendIn;
        }
    }

    if (plan.latency) {
        state.pendingInputCount = pendIn;
        state.pendingSideChainCount = pendIn;
        pendingOutputCount.store(pendOut, std::memory_order_relaxed);
    }
    if (rendered > 0) state.outputGain = rendered >= n ? plan.levelTarget : startGain + gainStep * rendered;
    if (restStarted && resting)
        state.restedBlocks.store(state.restedBlocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    else
        state.restAnswerKept = 0;

    std::atomic_ref<float> activity(displayValues.midiActivity);
    activity.store(activity.load(std::memory_order_relaxed) * 0.97f, std::memory_order_relaxed);
    carryOverEvents(holdEvents ? 0 : position);
    // A block that rested from start to end wrote silence to every output
    // but one that passes a host input through (the output carry it began
    // with is silent too: a rest starts only after silence).
    bool restedSilence = restStarted && resting;
    for (int32_t o = 0; o < plan.outputCount && restedSilence; ++o)
        restedSilence = plan.outputs[o].route != OX_BlockPlan::kThrough;
    meterChannels(1, plan.meteredChannels, n, restedSilence);
    // The meter parameters report their changes to the adapter's listener;
    // the poll itself only reads values and counts samples.
    if (parameterCore) parameterCore->pollMeters(n);
    if (stopWatch) {
        stopWatch->measure(1, static_cast<uint64_t>(n), g->sampleRateD);
        if (parameterCore) parameterCore->setCpuLoad(static_cast<float>(stopWatch->getCurrentLoad()));
    }
    restoreFloatingPointMode(savedMode);
}

void OX_AudioMan::writeBypassOutput() {
    const int32_t n = std::max(globals->blockLength, 0);
    if (n == 0) return;
    for (int32_t c = 0; c < 16; ++c) {
        float* out = globals->outputs[c];
        if (!out) continue;
        const float* in = processDescription.isInstrument ? nullptr : globals->inputs[c];
        if (!in)
            std::memset(out, 0, sizeof(float) * static_cast<size_t>(n));
        else if (in != out)
            std::memmove(out, in, sizeof(float) * static_cast<size_t>(n));
    }
}

// --- the idle tick's side ----------------------------------------------------------------

void OX_AudioMan::handleRenderNotices() {
    OX_BlockRenderState& state = blockRender;
    if (rangesChanged.exchange(0, std::memory_order_acq_rel)) callHost(OX_HostCode::kParameterInfoChanged, 0);
    const uint32_t notices = state.notices.exchange(0, std::memory_order_acq_rel);
    if (notices & OX_RenderNotice::kInterruptsPreset) OX_STD::print("ALERT RENDER INTERRUPTS PRESET");
    if (notices & OX_RenderNotice::kFadeStageRepaired)
        OX_STD::print("PresetFadeStage != presetFade_FadeIn: %d", state.repairedFadeStage.load());
    if (notices & OX_RenderNotice::kIncompleteChunk) OX_STD::print("ALERT! - Rendering incomplete chunk");
    if (notices & OX_RenderNotice::kLatencyEmergency) {
        OX_STD::print("resetting base latency pref because num samples = %d",
                      state.emergencyBlockLength.load(std::memory_order_relaxed));
        setPreference("BaseLatencyBuffer16", "YES");
        messageToInterCom(OX_InterCom::kViewMan, OX_InterCom::COM_LATENCY_EMERGENCY, "reset");
        // The host learns the 16 samples it now waits for.
        setLatency(lastLatency);
    }
    // Once the preference holds base-latency mode, the preference decides.
    if (state.latencyEmergency.load(std::memory_order_relaxed) && getPreferenceValue(1) != 0)
        state.latencyEmergency.store(0, std::memory_order_relaxed);
}

// --- preset fade and declick ---------------------------------------------------------------

OX_RESTING_PATH void OX_AudioMan::applyPresetFade() { fadeOutputs(true); }

OX_RESTING_PATH void OX_AudioMan::fadeOutputs(bool mayAdvance) {
    OX_Globals* g = globals;
    if (!g) return;
    const int32_t n = g->blockLength;
    if (n <= 0) return;
    OX_BlockRenderState& state = blockRender;
    const int32_t channels = std::clamp(processDescription.maxChannelsPerBus, 0, OX_BlockRenderState::kChannels);

    uint64_t word = presetFade.load(std::memory_order_acquire);
    const float gain = fadeGainOf(word);
    const int32_t stage = fadeStageOf(word);

    // Full level with no fade under way, every block but a preset load's:
    // the last output recorded in place, with nothing of the fade's set up
    // (its code, out of line, stays out of the block's way).
    if (fadeGainIsOne(word) && (stage == 4 || !mayAdvance)) [[likely]] {
        for (int32_t c = 0; c < channels && g->outputs[c]; ++c) state.lastOutput[c] = g->outputs[c][n - 1];
        state.firstRender = 0;
        return;
    }
    auto fade = [&]() __attribute__((noinline)) {
        // The channels with a host buffer of their own (a mono host hands
        // the same buffer twice; it is faded once).
        auto ownBuffer = [&](int32_t c) {
            for (int32_t k = 0; k < c; ++k)
                if (g->outputs[k] == g->outputs[c]) return false;
            return true;
        };
        auto recordLastOutput = [&]() {
            for (int32_t c = 0; c < channels && g->outputs[c]; ++c) state.lastOutput[c] = g->outputs[c][n - 1];
            state.firstRender = 0;
        };
        if (gain == 0.0f) {
            if (!state.tailCaptured)
                for (int32_t c = 0; c < channels; ++c) state.fadeTail[c] = state.lastOutput[c];
            state.tailCaptured = 1;
        }
        if (gain == 1.0f) {
            // Full level in a stage short of the end (the block above took
            // the others): the stage is repaired.
            state.repairedFadeStage.store(stage, std::memory_order_relaxed);
            postRenderNotice(OX_RenderNotice::kFadeStageRepaired);
            presetFade.compare_exchange_strong(word, packFade(1.0f, 4), std::memory_order_acq_rel);
            state.tailCaptured = 0;
            std::fill(std::begin(state.fadeTail), std::end(state.fadeTail), 0.0f);
            std::fill(std::begin(state.lastOutput), std::end(state.lastOutput), 0.0f);
            recordLastOutput();
            return;
        }

        float step = 0.0f;
        if (stage == 4) {
            step = std::min(0.0005f, (1.0f - gain) / static_cast<float>(n));
            state.tailCaptured = 0;
        }
        float reached = 0.0f;
        for (int32_t c = 0; c < channels && g->outputs[c]; ++c) {
            if (!ownBuffer(c)) continue;
            float* out = g->outputs[c];
            float running = gain;
            float tail = state.fadeTail[c];
            for (int32_t i = 0; i < n; ++i) {
                running += step;
                tail *= 0.99f;
                out[i] = hostSample(out[i] * running + tail);
            }
            // Without flushing the tail would decay into denormals.
            state.fadeTail[c] = std::fabs(tail) < 1e-30f ? 0.0f : tail;
            reached = running > 0.99999f ? 1.0f : running;
        }

        int32_t nextStage = stage;
        if (mayAdvance && stage >= 1 && stage <= 3) nextStage = stage + 1;
        if (reached != gain || nextStage != stage) {
            // A load that wrote the word meanwhile wins: its fade starts over.
            const bool advanced =
                presetFade.compare_exchange_strong(word, packFade(reached, nextStage), std::memory_order_acq_rel);
            if (advanced && nextStage == 2) {
                setPresetFadeResetting(true);
                reset();
                setPresetFadeResetting(false);
            }
        }
        recordLastOutput();
    };
    fade();
}

#include "ObjectLibrary/OX_ModMapper.h"

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/dsp/OX_Vec4.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/std/OX_HotPath.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "ObjectLibrary/OX_ModSourceKit.h"
#include "ObjectLibrary/OX_ModuleKit.h"

using namespace OX_ModuleKit;
using namespace OX_ModSourceKit;

namespace {

constexpr size_t kTapMapBytes = 82144;  // the ten levels with room to spare
static_assert(kTapMapBytes >= sizeof(float) * OX_TapMapSlot::kFloats, "the tap-map buffer holds ten levels");
// A band-limited level below this share of level 0's peak holds only the
// transforms' rounding noise.
constexpr float kSilentLevel = 1.0e-4f;
constexpr int32_t kStepCounts[18] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 16, 24, 32, 48, 64, 96, 128};

const OX_String32 kModeNames[4] = {"Key", "Map Smooth", "Map Quantise", "Increment"};
const OX_String32 kNumberNames[18] = {"2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                                      "11", "12", "16", "24", "32", "48", "64", "96", "128"};

constexpr ParameterTable<OX_ModMapper::kParameterCount> kParameters = [] {
    ParameterTable<OX_ModMapper::kParameterCount> t{};
    t[OX_ModMapper::kMode] = intParameter("Mode", "Mode", 0, 3, 3, 0);
    t[OX_ModMapper::kSource] = intParameter("MSrc", "MSrc", 0, 0, 0, kModSourceSelector);
    t[OX_ModMapper::kSteps] = ParamInfo("Stps", "Steps", 0x904, kConvGeneric, 0, 512, 1).withFlags(kReportsChange);
    t[OX_ModMapper::kRunning] = ParamInfo("Run", "Running", ParamInfo::kMeter, kConvGeneric, 0, 127, 0);
    t[OX_ModMapper::kNumber] = intParameter("Num", "Number", 0, 17, 17, kReportsChange);
    return t;
}();
static_assert(isCompleteTable(kParameters));

// A step value as the procedure may use it: finite and within -1..1.
float stepAt(const OX_ModMapper::Parameters* P, int32_t i) { return limit(finiteOr(P->steps[i], 0.0f), -1.0f, 1.0f); }

using I4 = int32_t __attribute__((vector_size(16)));

// limit(finiteOr(v, 0), lo, hi) of four values, each lane the scalar
// comparisons (a value with every exponent bit set is not finite).
[[gnu::always_inline]] inline OX_Vec4::F4 finiteWithin(OX_Vec4::F4 v, float lo, float hi) {
    using OX_Vec4::F4;
    const I4 finite = (reinterpret_cast<I4>(v) & 0x7F800000) != 0x7F800000;
    v = finite ? v : OX_Vec4::splat(0.0f);
    const F4 low = OX_Vec4::splat(lo), high = OX_Vec4::splat(hi);
    return v >= low ? (v <= high ? v : high) : low;
}

// The largest magnitude of one cycle's values, four lanes at a time. The
// values are finite (the table's steps are, and so is every transform of
// them), and a maximum of finite values does not depend on their order:
// the same value as the scalar fmax over the cycle.
float peakOfCycle(const float* x) {
    using OX_Vec4::F4;
    F4 m = OX_Vec4::splat(0.0f);
    for (int32_t i = 0; i < OX_TapMapSlot::kCycle; i += 4) m = OX_Vec4::max(m, OX_Vec4::abs(OX_Vec4::load(x + i)));
    return std::fmax(std::fmax(m[0], m[1]), std::fmax(m[2], m[3]));
}

}  // namespace

// --- OX_TapMapSlot --------------------------------------------------------------------------

OX_TapMapSlot::~OX_TapMapSlot() {
    for (float*& b : buffers)
        if (b) {
            OX_STD::deallocate(b, __FILE__, __LINE__);
            b = nullptr;
        }
}

bool OX_TapMapSlot::allocate() {
    if (buffers[0]) return true;
    for (float*& b : buffers) {
        b = static_cast<float*>(OX_STD::allocate(kTapMapBytes, 16, __FILE__, __LINE__));
        if (!b) return false;
        std::memset(b, 0, kTapMapBytes);
    }
    return true;
}

const float* OX_TapMapSlot::acquire() const {
    if (!buffers[0] || !buffers[1]) return nullptr;
    for (;;) {
        const int32_t i = live.load(std::memory_order_seq_cst);
        readers[i].fetch_add(1, std::memory_order_seq_cst);
        // Still live after the pin: a builder that swaps from now on sees the
        // pin before it writes this buffer again.
        if (live.load(std::memory_order_seq_cst) == i) return buffers[i];
        readers[i].fetch_sub(1, std::memory_order_release);
    }
}

void OX_TapMapSlot::release(const float* maps) const {
    if (!maps) return;
    readers[maps == buffers[1] ? 1 : 0].fetch_sub(1, std::memory_order_release);
}

float* OX_TapMapSlot::beginBuild() {
    if (!buffers[0] || !buffers[1]) return nullptr;
    const int32_t spare = 1 - live.load(std::memory_order_seq_cst);
    // Readers of the spare still hold it from before the last swap; they
    // let go within one render call. One that never does (a reader kept
    // across calls) costs the build, not the builder's thread.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (readers[spare].load(std::memory_order_seq_cst) != 0) {
        if (std::chrono::steady_clock::now() > giveUp) {
            OX_STD::print("ERROR: OX_TapMapSlot: the spare tap maps are still read; build skipped");
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return buffers[spare];
}

void OX_TapMapSlot::publish() {
    live.store(1 - live.load(std::memory_order_seq_cst), std::memory_order_seq_cst);
    generation.fetch_add(1, std::memory_order_release);
}

// --- OX_ModMapper ---------------------------------------------------------------------------

OX_ModMapper::OX_ModMapper(OX_EngineServices* owner, const char* text, bool trigger)
    : OX_AudioObject(owner, text), inputTrigger(trigger) {
    setLayout(modulationSourceOnly | takesGateEvents, kParameterCount, 0, 1, 1);
    for (float& s : shadow) s = 2.0f;
}

OX_ModMapper::~OX_ModMapper() {
    if (work) OX_STD::deallocate(work, __FILE__, __LINE__);
}

namespace {
int32_t stepCountOf(int32_t number) { return kStepCounts[number < 0 ? 0 : (number > 17 ? 17 : number)]; }
}  // namespace

OX_RESTING_PATH int32_t OX_ModMapper::stepCount(int32_t number) { return stepCountOf(number); }

const ParamInfo* OX_ModMapper::getParameterInfo(int32_t index) {
    return index >= 0 && index < kParameterCount ? &kParameters[index] : nullptr;
}

int32_t OX_ModMapper::getValueNames(int32_t index, const OX_String32** names) {
    const OX_String32* list = index == kMode ? kModeNames : index == kNumber ? kNumberNames : nullptr;
    if (names) *names = list;
    return index == kMode ? 4 : index == kNumber ? 18 : 0;
}

void* OX_ModMapper::getParameterPointer(int32_t index) {
    if (index == kRunning) return &running;
    Parameters* P = params();
    if (!P) return nullptr;
    switch (index) {
        case kMode: return &P->mode;
        case kSource: return &P->source;
        case kSteps: return P->steps;
        case kNumber: return &P->number;
        default: return nullptr;
    }
}

bool OX_ModMapper::mayBuildHere() const { return !engine || !engine->isRenderThread(); }

void OX_ModMapper::tableChanged() {
    revision.fetch_add(1, std::memory_order_acq_rel);
    // A patch load sets the table and the step count one after the other
    // (a default table, then the patch's, then the count): the maps are
    // built once, at the load's end, from the final settings. The render
    // leaves the modules alone until then.
    if (!patchLoading.load(std::memory_order_relaxed) && mayBuildHere()) updateTapMaps();
}

void OX_ModMapper::parameterChanged(int32_t* index, float*, float*) {
    Parameters* P = params();
    if (!index || !P) return;
    if (*index == kNumber) {
        if (P->number != lastNumber) {
            lastNumber = P->number;
            tableChanged();
        }
    } else if (*index == kSteps) {
        bool changed = false;
        for (int32_t i = 0; i < kMaxSteps; ++i) {
            const float v = limit(finiteOr(P->steps[i], 0.0f), -1.0f, 1.0f);
            P->steps[i] = v;
            if (v != shadow[i]) changed = true;
            shadow[i] = v;
        }
        if (changed) tableChanged();
    }
}

bool OX_ModMapper::initComplexParameter(int32_t index) {
    if (index != kSteps) return false;
    randomizeMap();
    return true;
}

void OX_ModMapper::randomizeMap() {
    Parameters* P = params();
    if (!P) return;
    for (float& s : P->steps) s = 2.0f * OX_FastMath::quickRandom() - 1.0f;
    for (float& s : shadow) s = 2.0f;
    // The tap maps follow the new table at once (a patch without step data
    // calls this without a change report).
    tableChanged();
}

OX_ProcessFunction OX_ModMapper::getProcessFunction(OX_Globals*) { return &OX_ModMapper::processMap; }

void OX_ModMapper::stateReady() {
    Parameters* P = params();
    if (!P) return;
    P->tapMaps = &tapMaps;
    // The first note after a reset gets step 0.
    noteCounter.store(stepCount(P->number) - 1, std::memory_order_relaxed);
    for (int32_t v = 0; v < voiceRecordCount(this); ++v)
        if (auto* V = static_cast<Voice*>(recordOfVoice(this, v))) V->fresh = 1;
    if (!patchLoading.load(std::memory_order_relaxed) && mayBuildHere()) updateTapMaps();
}

void OX_ModMapper::getModSourceName(int32_t output, OX_ModSourceName* record) {
    OX_AudioObject::getModSourceName(output, record);
    if (!record) return;
    record->flags |= 0xA0003;
    record->outputCount = 1;
}

void OX_ModMapper::initState(OX_Globals* globals) {
    Parameters* P = params();
    if (!P) return;
    const int32_t b = getFirstModSource();
    P->outputIndex = b;
    P->usageWord = nullptr;
    P->outputMask = 0;
    if (globals && b >= 1 && b <= 23) {
        P->usageWord = &globals->modUsageMask.words[0];
        P->outputMask = int32_t(1u << (b - 1));
    } else if (globals && b >= 24 && b <= 46) {
        P->usageWord = &globals->modUsageMask.words[1];
        P->outputMask = int32_t(1u << (b - 24));
    }
    randomizeMap();
}

intptr_t OX_ModMapper::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // A load's start holds the builds back; its end builds what the load
    // changed, with or without a report, before the render plays the patch.
    if (message == kMsgPatchLoad) {
        patchLoading.store(argument == 0, std::memory_order_relaxed);
        if (argument != 0 && mayBuildHere()) updateTapMaps();
    }
    return OX_AudioObject::receive(sender, message, argument, data);
}

void OX_ModMapper::allocateTapMaps() {
    if (!tapMaps.allocate()) {
        OX_STD::print("ERROR: OX_ModMapper %s: no memory for the tap maps", getName());
        return;
    }
    if (!work) {
        work = static_cast<float*>(OX_STD::allocate(sizeof(float) * OX_TapMapSlot::kCycle, 16, __FILE__, __LINE__));
        if (work) std::memset(work, 0, sizeof(float) * OX_TapMapSlot::kCycle);
    }
    if (params() && mayBuildHere()) updateTapMaps();
}

OX_RESTING_PATH bool OX_ModMapper::needsTapMapUpdate() const {
    if (!tapMaps.isAllocated() || !work) return false;
    const Parameters* P = params();
    if (!P) return false;
    return revision.load(std::memory_order_acquire) != builtRevision.load(std::memory_order_acquire) ||
           stepCount(P->number) != builtSteps.load(std::memory_order_relaxed);
}

bool OX_ModMapper::updateTapMaps() {
    if (!tapMaps.isAllocated() || !work) return false;
    std::lock_guard<std::mutex> hold(buildLock);
    const Parameters* P = params();
    if (!P) return false;
    const int32_t rev = revision.load(std::memory_order_acquire);
    const int32_t c = stepCount(P->number);
    if (rev == builtRevision.load(std::memory_order_relaxed) && c == builtSteps.load(std::memory_order_relaxed))
        return false;
    builtRevision.store(rev, std::memory_order_release);
    builtSteps.store(c, std::memory_order_relaxed);

    float* levels = tapMaps.beginBuild();
    if (!levels) {
        builtRevision.store(-1, std::memory_order_release);  // the next update tries again
        return false;
    }
    // Level 0: the staircase of the table, 2048 / c entries per step.
    float q = 0.0f;
    const float advance = float(c) * (1.0f / 2048.0f);
    for (int32_t e = 0; e < OX_TapMapSlot::kCycle; ++e) {
        const int32_t i = int32_t(q);
        levels[e] = stepAt(P, i < c ? i : c - 1);
        q += advance;
    }
    for (int32_t e = 0; e < 4; ++e) levels[OX_TapMapSlot::kCycle + e] = levels[e];
    buildBandLimitedLevels(levels, fft, work);
    // A table changed during the build: the next update builds again.
    if (revision.load(std::memory_order_acquire) != rev) return false;
    tapMaps.publish();
    return true;
}

void OX_ModMapper::buildBandLimitedLevels(float* levels, const OX_FFT& fft, float* work) {
    constexpr int32_t N = OX_TapMapSlot::kCycle;
    const float a = peakOfCycle(levels);
    // One transform of level 0 serves every level: each keeps fewer
    // harmonics than the one before, so its spectrum is the last one's with
    // more of the top cleared (the inverse only reads the spectrum).
    std::memcpy(work, levels, sizeof(float) * N);
    fft.FFT(11, work, work);
    // Keep harmonics 1 .. h: no mean, nothing above h (the Nyquist term
    // included, which would alias first).
    work[0] = 0.0f;
    work[N / 2] = 0.0f;
    int32_t kept = N / 2 - 1;
    for (int32_t j = 1; j < OX_TapMapSlot::kLevels; ++j) {
        float* level = levels + j * OX_TapMapSlot::kLevelStride;
        const int32_t h = 1 << (10 - j);
        for (int32_t k = h + 1; k <= kept; ++k) work[k] = work[N / 2 + k] = 0.0f;
        kept = h;
        fft.inverseFFT(11, work, level);
        const float e = peakOfCycle(level);
        if (e > kSilentLevel * a) {
            const float scale = a / e;
            for (int32_t i = 0; i < N; ++i) level[i] *= scale;
        } else {
            // Nothing but rounding noise is left (a constant table has no
            // harmonics): silence, not noise raised to full scale.
            std::memset(level, 0, sizeof(float) * N);
        }
        for (int32_t i = 0; i < 4; ++i) level[N + i] = level[i];
    }
}

void OX_ModMapper::receiveGateFields(int32_t* voice, int32_t* gateType, float*, float* pitch, OX_Globals* globals) {
    if (voice && gateType) handleGate(*voice, *gateType, pitch ? *pitch : 0.0f, globals);
}

void OX_ModMapper::handleGate(int32_t voice, int32_t gateState, float note, const OX_Globals* g) {
    if (gateState != kGateOn) return;
    auto* V = static_cast<Voice*>(recordOfVoice(this, voice));
    if (!V) return;
    V->note = int32_t(limit(finiteOr(note, 0.0f), -1.0e6f, 1.0e6f) + 0.5f);
    if (!inputTrigger) {
        const uint8_t playing = g && g->hostPlaying > 0 ? 1 : 0;
        const uint8_t was = transportWasPlaying.exchange(playing, std::memory_order_relaxed);
        const bool started = playing && !was;
        if (started) V->callCounter = 0;
        V->restartSmoothing = 1;
        const uint64_t now = g ? renderStep(g) : 0;
        int32_t count;
        if (started && noteCounterReset.load(std::memory_order_relaxed) != now) {
            noteCounterReset.store(now, std::memory_order_relaxed);
            noteCounter.store(0, std::memory_order_relaxed);
            count = 0;
        } else {
            count = noteCounter.fetch_add(1, std::memory_order_relaxed) + 1;
        }
        V->incrementStep = count;
    }
    displayVoice.store(voice, std::memory_order_relaxed);
}

OX_AudioObject::RestKind OX_ModMapper::restKind(OX_ModuleEntry* entry, OX_Globals* g) {
    const auto* P = static_cast<const Parameters*>(entry->parameters);
    const auto* V = static_cast<const Voice*>(entry->staticRecord);
    if (!P || !V || P->outputIndex < 0 || P->outputIndex >= g->numSecondOutputs) return kAwake;
    if (!sourceInUse(g, P->outputIndex)) return kStill;
    if (V->fresh || V->restartSmoothing) return kAwake;
    const int32_t mode = P->mode;
    if (mode < kKey || mode > kIncrement) return kStill;  // silence
    // A map of an input, or a count of its edges, follows its input (which
    // may move through a rest): rest runs the procedure.
    if (mode == kMapSmooth || mode == kMapQuantise || (mode == kIncrement && inputTrigger)) return kMoving;
    // A held step: the count of calls moves on in the note-counted mode.
    const RestKind still = mode == kIncrement ? kMoving : kStill;
    if (!smoothing) return still;
    // The smoother at its rest point for the held step: one step leaves it.
    const uint64_t memo = smootherMemo.load(std::memory_order_relaxed);
    const float fs = usableSampleRate(g->sampleRate) ? g->sampleRate : 48000.0f;
    if (memo == 0 || uint32_t(memo >> 32) != std::bit_cast<uint32_t>(fs)) return kAwake;
    const float k = std::bit_cast<float>(uint32_t(memo));
    const int32_t c = stepCountOf(P->number);
    const int32_t step = mode == kKey ? (V->note & 127) % c : int32_t(uint32_t(V->incrementStep) % uint32_t(c));
    const float x = stepAt(P, step);
    const float low0 = finiteOr(V->low, 0.0f), band0 = finiteOr(V->band, 0.0f);
    const float low = low0 + k * band0;
    const float band = band0 + k * (x - low - band0);
    const bool settled = std::bit_cast<uint32_t>(low) == std::bit_cast<uint32_t>(V->low) &&
                         std::bit_cast<uint32_t>(band) == std::bit_cast<uint32_t>(V->band);
    return settled ? still : kAwake;
}

bool OX_ModMapper::restReadsLastValues(const OX_ModuleEntry* entry) {
    const auto* P = static_cast<const Parameters*>(entry->parameters);
    return P && P->mode == kIncrement && !inputTrigger;
}

OX_RESTING_PATH void OX_ModMapper::rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
    const auto* P = static_cast<const Parameters*>(entry->parameters);
    if (P->mode == kIncrement && !inputTrigger) {
        // A held count at rest: only the count of calls moves.
        ++static_cast<Voice*>(entry->staticRecord)->callCounter;
        return;
    }
    processMap(&firstChunk, &chunkCount, entry, g);
}

void OX_ModMapper::processMap(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
    const int32_t k0 = *firstChunk, n = *chunkCount;
    if (!validChunkRange(k0, n) || n == 0) return;
    auto* M = static_cast<OX_ModMapper*>(entry->module);
    auto* P = static_cast<Parameters*>(entry->parameters);
    auto* V = static_cast<Voice*>(entry->staticRecord);
    const int32_t o = P->outputIndex;
    if (o < 0 || o >= g->numSecondOutputs) return;
    const int32_t c = stepCountOf(P->number);
    // An unused output stays silent (the engine reads every section it asks for).
    if (!sourceInUse(g, o)) {
        writeSilentModulation(g, o, k0, n);
        return;
    }

    // The display follows one voice: this one when it is the display voice,
    // or when the display voice has not rendered for more than 16 chunks.
    const int32_t voice = voiceOf(entry);
    const uint64_t now = renderStep(g);
    bool show = false;
    if (voice == M->displayVoice.load(std::memory_order_relaxed)) {
        M->displayStep.store(now, std::memory_order_relaxed);
        show = true;
    } else if (uint32_t(M->displayStep.load(std::memory_order_relaxed) - now + 16) >= 33u) {
        M->displayVoice.store(voice, std::memory_order_relaxed);
        M->displayStep.store(now, std::memory_order_relaxed);
        show = true;
    }

    const int32_t values = 4 * n;
    float* out = modulationChunk(g, o, k0);
    const int32_t mode = P->mode;
    // Only the level maps and the input-triggered count read the input.
    const bool readsInput = mode == kMapSmooth || mode == kMapQuantise || (mode == kIncrement && M->inputTrigger);
    alignas(16) float input[16];
    float scale = 0.0f, offset = 0.0f;
    if (readsInput) {
        // sourceValue's checks, once for the call's values.
        const int32_t source = P->source;
        const float* lane = source > 0 && g->secondOutputBuffers && source < g->numSecondOutputs
                                ? g->secondOutputBuffers + 16 * source + 4 * k0
                                : nullptr;
        // (A call's values come in whole groups of four.)
        if (lane)
            for (int32_t i = 0; i < values; i += 4)
                OX_Vec4::store(input + i, finiteWithin(OX_Vec4::load(lane + i), -kSourceLimit, kSourceLimit));
        else
            for (int32_t i = 0; i < values; ++i) input[i] = 0.0f;
        const bool bipolar = sourceIsBipolar(g, P->source);
        scale = bipolar ? float(c) * 0.5f : float(c);
        offset = bipolar ? float(c) * 0.5f : 0.0f;
    }

    int32_t shown = 0;
    bool wrote = true;
    // The key and the note-counted modes hold one value for the call: it is
    // written once, by the smoother or by the fill below.
    bool held = false;
    float heldValue = 0.0f;
    switch (mode) {
        case kKey:
            shown = (V->note & 127) % c;
            heldValue = stepAt(P, shown);
            held = true;
            break;
        case kMapSmooth:
            for (int32_t i = 0; i < values; ++i) {
                const float x = input[i] * scale + offset;
                if (x < 0.0f) {
                    out[i] = stepAt(P, 0);
                    shown = 0;
                } else if (x >= float(c)) {
                    out[i] = stepAt(P, c - 1);
                    shown = c - 1;
                } else {
                    const int32_t j = int32_t(x);
                    const float a = stepAt(P, j), b = stepAt(P, j + 1 < c ? j + 1 : c - 1);
                    out[i] = a + (b - a) * (x - float(j));
                    shown = j;
                }
            }
            break;
        case kMapQuantise: {
            // Four values at a time: their steps' indices (only a value
            // between 0 and the last step is truncated, as the scalar
            // choice does; the others convert 0), the steps read one by
            // one, then made usable four at a time.
            using OX_Vec4::F4;
            const F4 a = OX_Vec4::splat(scale), b = OX_Vec4::splat(offset);
            const F4 top = OX_Vec4::splat(float(c - 1)), zero = OX_Vec4::splat(0.0f);
            const I4 last = I4{c - 1, c - 1, c - 1, c - 1};
            alignas(16) int32_t index[16];
            alignas(16) float raw[16];
            I4 differ = I4{0, 0, 0, 0};
            for (int32_t i = 0; i < values; i += 4) {
                const F4 x = OX_Vec4::load(input + i) * a + b;
                const I4 inside = (x > zero) & (x < top);
                const I4 j = x >= top ? last : __builtin_convertvector(inside ? x : zero, I4);
                std::memcpy(index + i, &j, sizeof j);
                differ |= j ^ index[0];
            }
            shown = index[values - 1];
            if ((differ[0] | differ[1] | differ[2] | differ[3]) == 0) {
                // The call's values all on one step (the usual call: a
                // slow source crosses a step seldom): that step's value,
                // made usable once.
                const F4 v = finiteWithin(OX_Vec4::splat(P->steps[index[0]]), -1.0f, 1.0f);
                for (int32_t i = 0; i < values; i += 4) OX_Vec4::store(out + i, v);
                break;
            }
            for (int32_t i = 0; i < values; ++i) raw[i] = P->steps[index[i]];
            for (int32_t i = 0; i < values; i += 4)
                OX_Vec4::store(out + i, finiteWithin(OX_Vec4::load(raw + i), -1.0f, 1.0f));
            break;
        }
        case kIncrement: {
            if (M->inputTrigger && V->fresh) {
                V->incrementStep = 0;
                V->callCounter = 0;
            }
            auto wrap = [c](int32_t s) { return int32_t(uint32_t(s) % uint32_t(c)); };
            float value = stepAt(P, wrap(V->incrementStep));
            if (M->inputTrigger) {
                float p = finiteOr(V->previousInput, 0.0f);
                for (int32_t i = 0; i < values; ++i) {
                    const float x = input[i];
                    if (p > x && x < 0.2f) V->edgeArmed = 1;
                    if (x > p && (p <= 0.0f || V->edgeArmed)) {
                        if (x > 0.0f && V->callCounter >= 11) {
                            ++V->incrementStep;
                            value = stepAt(P, wrap(V->incrementStep));
                        }
                        V->edgeArmed = 0;
                    }
                    p = x;
                    out[i] = value;
                }
                V->previousInput = p;
            } else {
                heldValue = value;
                held = true;
            }
            ++V->callCounter;
            shown = wrap(V->incrementStep);
            break;
        }
        default:
            wrote = false;
            std::memset(out, 0, sizeof(float) * size_t(values));
            break;
    }
    if (show && wrote) std::atomic_ref<float>(M->running).store(float(shown), std::memory_order_relaxed);

    const bool smoothed = M->smoothing && wrote;
    if (held && !smoothed)
        for (int32_t i = 0; i < values; ++i) out[i] = heldValue;
    if (smoothed) {
        const float fs = usableSampleRate(g->sampleRate) ? g->sampleRate : 48000.0f;
        // The smoother's coefficient, held where the filter stays stable.
        const uint64_t memo = M->smootherMemo.load(std::memory_order_relaxed);
        const uint32_t fsBits = std::bit_cast<uint32_t>(fs);
        float k;
        if (memo != 0 && uint32_t(memo >> 32) == fsBits) {
            k = std::bit_cast<float>(uint32_t(memo));
        } else {
            k = limit(2.0f * std::sin(2.0f * std::numbers::pi_v<float> * 1000.0f / fs), 0.0f, 1.0f);
            M->smootherMemo.store(uint64_t(fsBits) << 32 | std::bit_cast<uint32_t>(k), std::memory_order_relaxed);
        }
        float low = finiteOr(V->low, 0.0f), band = finiteOr(V->band, 0.0f);
        if (V->restartSmoothing) {
            low = held ? heldValue : out[0];
            band = 0.0f;
        }
        // A step that leaves both states with the same bits is a rest
        // point: while the input keeps its bits the following steps would
        // give the same bits again, so they are skipped (a held step of the
        // map settles there).
        if (held) {
            const float x = heldValue;
            int32_t i = 0;
            while (i < values) {
                const float low0 = low, band0 = band;
                low += k * band;
                out[i++] = low;
                band += k * (x - low - band);
                if (std::bit_cast<uint32_t>(low) == std::bit_cast<uint32_t>(low0) &&
                    std::bit_cast<uint32_t>(band) == std::bit_cast<uint32_t>(band0))
                    break;
            }
            for (; i < values && (i & 3) != 0; ++i) out[i] = low;
            const OX_Vec4::F4 rest = OX_Vec4::splat(low);
            for (; i < values; i += 4) OX_Vec4::store(out + i, rest);
        } else {
            bool resting = false;
            uint32_t restingInput = 0;
            for (int32_t i = 0; i < values; ++i) {
                const float x = out[i];
                const uint32_t xBits = std::bit_cast<uint32_t>(x);
                if (resting && xBits == restingInput) {
                    // At a rest point: the values up to the next group of
                    // four one by one, then whole groups of four whose
                    // inputs all keep the resting bits at once.
                    out[i] = low;
                    if (((i + 1) & 3) != 0) continue;
                    const I4 same = I4{int32_t(restingInput), int32_t(restingInput), int32_t(restingInput),
                                       int32_t(restingInput)};
                    const OX_Vec4::F4 rest = OX_Vec4::splat(low);
                    while (i + 4 < values) {
                        I4 next;
                        std::memcpy(&next, out + i + 1, sizeof next);
                        const I4 equal = next == same;
                        if ((equal[0] & equal[1] & equal[2] & equal[3]) == 0) break;
                        OX_Vec4::store(out + i + 1, rest);
                        i += 4;
                    }
                    continue;
                }
                const float low0 = low, band0 = band;
                low += k * band;
                out[i] = low;
                band += k * (x - low - band);
                resting = std::bit_cast<uint32_t>(low) == std::bit_cast<uint32_t>(low0) &&
                          std::bit_cast<uint32_t>(band) == std::bit_cast<uint32_t>(band0);
                restingInput = xBits;
            }
        }
        V->low = low;
        V->band = band;
    }
    activityWord(g, o) = 1;
    V->fresh = 0;
    V->restartSmoothing = 0;
}

OX_GroupProcessFunction OX_ModMapper::getGroupProcessFunction(OX_ProcessFunction single) {
    // Only a level map's voices can take each other's calls: the other
    // modes' voices run on their own, without the group's questions. (Either
    // way each voice gets its bits: a mode changed meanwhile only picks the
    // other way.)
    const Parameters* P = params();
    const bool levelMap = P && (P->mode == kMapSmooth || P->mode == kMapQuantise);
    return single == &OX_ModMapper::processMap && levelMap ? &OX_ModMapper::processMapGroup : nullptr;
}

void OX_ModMapper::processMapGroup(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                                   OX_Globals* const* globals, int32_t count) {
    // Each voice's call in voice order, as alone. A level map's values and
    // what it leaves in the record follow from its module and parameter
    // block, its chunk range, its input's values over the call, the sample
    // rate and the kind of its input, once its output is in use, and from
    // the smoother's words of the record (its state and restart mark; the
    // note and the counts are the other modes'); the display takes a part
    // only in the calls it follows. A voice whose map starts from what the
    // last voice to run its own call started from (voices under the same
    // input) takes that call's values and smoother.
    const int32_t k0 = *firstChunk, n = *chunkCount;
    const int32_t values = 4 * n;
    struct Lead {
        bool valid = false;
        const OX_ModMapper* M = nullptr;
        const Parameters* P = nullptr;
        float low = 0.0f, band = 0.0f;  // the smoother it started from
        uint8_t restartSmoothing = 0;
        float lowAfter = 0.0f, bandAfter = 0.0f;
        const float* out = nullptr;
        // Its input's values (the lane of another source: the call writes
        // its own lane alone).
        const float* input = nullptr;
        bool bipolar = false;
        uint32_t sampleRate = 0;
    } lead;
    for (int32_t i = 0; i < count; ++i) {
        OX_ModuleEntry* const entry = entries[i];
        OX_Globals* const g = globals[i];
        auto* P = static_cast<Parameters*>(entry->parameters);
        if (P->mode != kMapSmooth && P->mode != kMapQuantise) {
            processMap(firstChunk, chunkCount, entry, g);
            continue;
        }
        auto* M = static_cast<OX_ModMapper*>(entry->module);
        auto* V = static_cast<Voice*>(entry->staticRecord);
        const int32_t o = P->outputIndex;
        const int32_t source = P->source;
        // processMap's first answers: whether the call maps at all; and a
        // map of its own output is left to it.
        if (!validChunkRange(k0, n) || n == 0 || o < 0 || o >= g->numSecondOutputs || !sourceInUse(g, o) ||
            source == o) {
            processMap(firstChunk, chunkCount, entry, g);
            continue;
        }
        const float* const lane = source > 0 && g->secondOutputBuffers && source < g->numSecondOutputs
                                      ? g->secondOutputBuffers + 16 * source + 4 * k0
                                      : nullptr;
        const bool bipolar = sourceIsBipolar(g, source);
        const uint32_t sampleRate = std::bit_cast<uint32_t>(g->sampleRate);
        // The display's part, as processMap asks it: its loads alone where
        // it does not follow this voice.
        const uint64_t now = renderStep(g);
        const bool shows = voiceOf(entry) == M->displayVoice.load(std::memory_order_relaxed) ||
                           uint32_t(M->displayStep.load(std::memory_order_relaxed) - now + 16) >= 33u;
        if (lead.valid && !shows && M == lead.M && P == lead.P && sampleRate == lead.sampleRate &&
            bipolar == lead.bipolar && (lane != nullptr) == (lead.input != nullptr) &&
            std::bit_cast<uint32_t>(V->low) == std::bit_cast<uint32_t>(lead.low) &&
            std::bit_cast<uint32_t>(V->band) == std::bit_cast<uint32_t>(lead.band) &&
            V->restartSmoothing == lead.restartSmoothing &&
            (!lane || std::memcmp(lane, lead.input, sizeof(float) * size_t(values)) == 0)) {
            float* const out = modulationChunk(g, o, k0);
            for (int32_t q = 0; q < values; q += 4) OX_Vec4::store(out + q, OX_Vec4::load(lead.out + q));
            V->low = lead.lowAfter;
            V->band = lead.bandAfter;
            activityWord(g, o) = 1;
            V->fresh = 0;
            V->restartSmoothing = 0;
            continue;
        }
        lead.low = V->low;
        lead.band = V->band;
        lead.restartSmoothing = V->restartSmoothing;
        processMap(firstChunk, chunkCount, entry, g);
        lead.lowAfter = V->low;
        lead.bandAfter = V->band;
        lead.out = modulationChunk(g, o, k0);
        lead.input = lane;
        lead.M = M;
        lead.P = P;
        lead.bipolar = bipolar;
        lead.sampleRate = sampleRate;
        lead.valid = true;
    }
}

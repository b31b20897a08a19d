#include "product/OX_Oscilloscope.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "OrvexFrame/dsp/OX_Vec4.h"
#include "ObjectLibrary/OX_ModSourceKit.h"
#include "ObjectLibrary/OX_ModuleKit.h"

using namespace OX_ModuleKit;
using namespace OX_ModSourceKit;

namespace {

constexpr ParameterTable<OX_Oscilloscope::kParameterCount> kParameters = [] {
    ParameterTable<OX_Oscilloscope::kParameterCount> t{};
    t[OX_Oscilloscope::kMode] = intParameter("Mode", "Mode", 0, 1, 0, kRefreshesProcess);
    t[OX_Oscilloscope::kFrequency] = floatParameter("frq", "Frequency", -8, 8, -5, 0x1);
    t[OX_Oscilloscope::kScale] = floatParameter("scl", "Scale", -5, 5, 1, 0x1);
    t[OX_Oscilloscope::kUpdate] = ParamInfo("upd", "Update", ParamInfo::kMeter, kConvGeneric, 0, 1, 0);
    t[OX_Oscilloscope::kPlot] = ParamInfo("Plot", "Mag-Phase Plot", 0x104, kConvGeneric, 0, 1536, 1).withFlags2(0x400);
    t[OX_Oscilloscope::kInput] = intParameter("Inp", "Input", 0, 3, 0, kRefreshesProcess);
    t[OX_Oscilloscope::kCrossing1] = floatParameter("cs1", "Crossing1", -100, 100, 0, 0x1);
    t[OX_Oscilloscope::kCrossing2] = floatParameter("cs2", "Crossing2", -100, 100, 0, 0x1);
    t[OX_Oscilloscope::kPitchCrossings] = intParameter("pc", "PitchCrossings", 0, 15, 0, 0);
    t[OX_Oscilloscope::kModSource] = intParameter("Mod", "ModSource", 0, 0, 0, kModSourceSelector);
    return t;
}();
static_assert(isCompleteTable(kParameters));

const OX_String32 kModeNames[2] = {"Continuous", "Buffered"};

void clearPlots(OX_Oscilloscope::Voice* R) { std::memset(R->plot, OX_Oscilloscope::kZeroLine, sizeof R->plot); }

}  // namespace

OX_Oscilloscope::OX_Oscilloscope(OX_EngineServices* owner, const char* text) : OX_AudioObject(owner, text) {
    setLayout(perChannelInstances | takesGateEvents, kParameterCount, 2, 0, 0);
}

OX_Oscilloscope::~OX_Oscilloscope() = default;

const ParamInfo* OX_Oscilloscope::getParameterInfo(int32_t index) {
    return index >= 0 && index < kParameterCount ? &kParameters[index] : nullptr;
}

int32_t OX_Oscilloscope::getValueNames(int32_t index, const OX_String32** names) {
    if (names) *names = index == kMode ? kModeNames : nullptr;
    return index == kMode ? 2 : 0;
}

void* OX_Oscilloscope::getParameterPointer(int32_t index) {
    if (index == kUpdate) return &update;
    if (index == kPlot || !instanceState) return nullptr;
    if (index >= 0 && index <= kScale) return static_cast<uint8_t*>(instanceState) + 4 * index;
    if (index >= kInput && index < kParameterCount) return static_cast<uint8_t*>(instanceState) + 4 * (index - 2);
    return nullptr;
}

void* OX_Oscilloscope::getParameterData(int32_t index) {
    if (index != kPlot) {
        std::printf("OX_Oscilloscope::getParameterData ( int id ) wrong id!!!\n");
        return nullptr;
    }
    auto* R = static_cast<Voice*>(getStateRecordFor(0));
    const Parameters* P = params();
    if (!R || !P) return nullptr;
    std::atomic_ref<float>(update).store(0.0f, std::memory_order_relaxed);
    const int32_t selector = std::atomic_ref<int32_t>(R->selector).load(std::memory_order_acquire);
    return P->mode == kBuffered && selector == 0 ? R->plot[1] : R->plot[0];
}

bool OX_Oscilloscope::readPublishedData(int32_t index, void* out, int32_t size) {
    const Parameters* P = params();
    if (index != kPlot || !out || size <= 0 || !P || published.publishedCount() == 0) return false;
    Plots plots;
    if (!published.read(&plots, sizeof plots)) return false;
    std::atomic_ref<float>(update).store(0.0f, std::memory_order_relaxed);
    const uint8_t* shown = P->mode == kBuffered && plots.selector == 0 ? plots.plot[1] : plots.plot[0];
    std::memcpy(out, shown, size_t(size < kPlotBytes ? size : kPlotBytes));
    return true;
}

void OX_Oscilloscope::publishPlots(const Voice* R) {
    if (!R || R != getStateRecordFor(0)) return;
    // Straight from the record, which holds them as Plots does.
    published.publish(R, sizeof(Plots));
}

void OX_Oscilloscope::parameterChanged(int32_t* index, float* value, float*) {
    if (!index || !value || *index != kMode) return;
    if (Parameters* P = params()) P->mode = int32_t(std::lround(limit(finiteOr(*value, 0.0f), 0.0f, 1.0f)));
}

namespace {

// Whether every one of `count` samples is a zero (of either sign), on the bits.
// Four lanes at a time where the processor has them: an idle engine asks
// this of two whole channels on every call.
// std::fmax and std::fmin as the C library answers them, without its call
// (two per drawn sample): the larger (smaller) of two ordered values, the
// new one of two equal ones, the one that is not a NaN of a NaN and a
// number.
inline float runningMax(float running, float y) { return y != y ? running : (running > y ? running : y); }
inline float runningMin(float running, float y) { return y != y ? running : (running < y ? running : y); }

bool silentAudio(const float* samples, int32_t count) {
    uint32_t any = 0;
    int32_t i = 0;
#if defined(__SSE2__)
    __m128i lanes = _mm_setzero_si128();
    for (; i + 8 <= count; i += 8) {
        lanes = _mm_or_si128(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i)));
        lanes = _mm_or_si128(lanes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i + 4)));
    }
    lanes = _mm_and_si128(lanes, _mm_set1_epi32(0x7FFFFFFF));
    any = _mm_movemask_epi8(_mm_cmpeq_epi32(lanes, _mm_setzero_si128())) != 0xFFFF ? 1u : 0u;
#endif
    for (; i < count; ++i) any |= std::bit_cast<uint32_t>(samples[i]) & 0x7FFFFFFFu;
    return any == 0;
}

}  // namespace

namespace {

// OX_Oscilloscope::plotBytes, inline: the drawing loop hands its points over
// without a call, which would send its running values through memory.
[[gnu::always_inline]] inline void plotBytesInline(const float* y, uint8_t* out, int32_t count) {
    int32_t i = 0;
#if defined(__SSE2__)
    // The same three roundings as plotByte, lane by lane. A lane above 1
    // converts to anything and is replaced by 254; one below -1 (or a NaN)
    // converts to at most 0 or to INT32_MIN, which the saturating packs
    // make 0, as plotByte does.
    const __m128 high = _mm_set1_ps(1.0f);
    const __m128 scale = _mm_set1_ps(127.0f), half = _mm_set1_ps(0.5f);
    const __m128i top = _mm_set1_epi32(254);
    for (; i + 4 <= count; i += 4) {
        const __m128 v = _mm_loadu_ps(y + i);
        const __m128i above = _mm_castps_si128(_mm_cmpgt_ps(v, high));
        __m128i b = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_add_ps(v, high), scale), half));
        b = _mm_or_si128(_mm_andnot_si128(above, b), _mm_and_si128(above, top));
        b = _mm_packs_epi32(b, b);
        b = _mm_packus_epi16(b, b);
        const int32_t word = _mm_cvtsi128_si32(b);
        std::memcpy(out + i, &word, 4);
    }
#endif
    for (; i < count; ++i) out[i] = OX_Oscilloscope::plotByte(y[i]);
}

}  // namespace

void OX_Oscilloscope::plotBytes(const float* y, uint8_t* out, int32_t count) { plotBytesInline(y, out, count); }

OX_ProcessFunction OX_Oscilloscope::getProcessFunction(OX_Globals*) { return &OX_Oscilloscope::processScope; }

void OX_Oscilloscope::requestReset() {
    for (int32_t r = 0; r < recordCount(this); ++r)
        if (auto* R = static_cast<Voice*>(recordAt(this, r))) R->resetRequest = 1;
}

void OX_Oscilloscope::initState(OX_Globals*) {
    for (int32_t r = 0; r < recordCount(this); ++r)
        if (auto* R = static_cast<Voice*>(recordAt(this, r))) {
            clearPlots(R);
            R->resetRequest = 1;
            publishPlots(R);
        }
}

void OX_Oscilloscope::stateReady() { requestReset(); }

void OX_Oscilloscope::receiveGateFields(int32_t*, int32_t* gateType, float*, float*, OX_Globals*) {
    // The scope runs in the main circuit: one record whatever the voice.
    if (gateType && *gateType == kGateOn) requestReset();
}

int32_t OX_Oscilloscope::samplesPerPoint(float frequencyParameter, float sampleRate) {
    const float f = limit(finiteOr(frequencyParameter, -5.0f), -8.0f, 8.0f);
    const float n = std::exp2(f) * sampleRate * (1.0f / 512.0f);
    return n >= 1.0f ? int32_t(std::fmin(n, 1.0e8f)) : 1;
}

void OX_Oscilloscope::reportFrequency() {
    const uint32_t count = getMeasurementCount();
    if (count == reportedMeasurements) return;
    reportedMeasurements = count;
    OX_STD::print("frequency %f", double(getMeasuredFrequency()));
}

OX_AudioObject::RestKind OX_Oscilloscope::restKind(OX_ModuleEntry* entry, OX_Globals* globals) {
    const auto* P = static_cast<const Parameters*>(entry->parameters);
    const auto* R = static_cast<const Voice*>(entry->staticRecord);
    if (!P || !R) return kAwake;
    // Without an editor a call measures, or marks the sweep for a fresh
    // start and then does nothing more.
    if (!isShown()) return P->pitchCrossings > 0 || !R->resetRequest ? kAwake : kStill;
    if (R->resetRequest || P->input == kModulation) return kAwake;
    if (entry->inputChannel + 1 >= globals->numChannelWorkBuffers) return kStill;  // a call does nothing
    const float t1 = limit(finiteOr(P->crossing1, 0.0f), -100.0f, 100.0f) * 0.01f;
    if (R->position != kPoints) return kAwake;
    // A finished sweep waits for a fall through the first threshold, which
    // silence never brings; an armed one waits for a rise through the
    // second, which silence never brings either once the value before it
    // is the silence itself (each value then replaces it with its own bits).
    const bool waiting = R->armed ? std::bit_cast<uint32_t>(R->previous) == 0u : !(R->previous > t1) && !(0.0f > t1);
    if (!waiting) return kAwake;
    return P->pitchCrossings > 0 ? kMoving : kStill;
}

void OX_Oscilloscope::rest(int32_t, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    const auto* P = static_cast<const Parameters*>(entry->parameters);
    auto* R = static_cast<Voice*>(entry->staticRecord);
    if (entry->inputChannel + 1 < globals->numChannelWorkBuffers && P->pitchCrossings > 0) R->samples += 16 * chunkCount;
}

void OX_Oscilloscope::measureFrequency(Voice* R, const float* first, int32_t count, int32_t pitchCrossings, float fs) {
    float before = R->previousFirst;
    // Counted in registers: the published measurement's stores would
    // otherwise send both counters through memory on every sample.
    int32_t seen = R->samples, crossings = R->crossings;
    const uint32_t shift = uint32_t(pitchCrossings > 31 ? 31 : pitchCrossings);
    for (int32_t i = 0; i < count; ++i) {
        const float x = finiteOr(first[i], 0.0f);
        ++seen;
        if (before < 0.0f && x > 1e-8f) {
            ++crossings;
            if ((uint32_t(crossings) >> shift) != 0) {
                measuredFrequency.store(fs / (float(seen) / float(crossings)), std::memory_order_relaxed);
                measurements.fetch_add(1, std::memory_order_relaxed);
                seen = 0;
                crossings = 0;
            }
        }
        before = x;
    }
    R->samples = seen;
    R->crossings = crossings;
    R->previousFirst = before;
}

void OX_Oscilloscope::processScope(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
    const int32_t k0 = *firstChunk, n = *chunkCount;
    if (!validChunkRange(k0, n) || n == 0) return;
    auto* M = static_cast<OX_Oscilloscope*>(entry->module);
    const auto* P = static_cast<const Parameters*>(entry->parameters);
    auto* R = static_cast<Voice*>(entry->staticRecord);
    const float fs = usableSampleRate(g->sampleRate) ? g->sampleRate : 48000.0f;
    if (!M->isShown()) {
        // No editor shows the plot: nothing is drawn or published (the
        // published plots stay the last ones shown), and the sweep starts
        // afresh at the first call an editor shows.
        R->resetRequest = 1;
        if (P->pitchCrossings <= 0) return;
        const int32_t c = entry->inputChannel;
        if (P->input == kModulation) {
            float values[16];
            for (int32_t i = 0; i < 4 * n; ++i) values[i] = sourceValue(g, P->modSource, i);
            M->measureFrequency(R, values, 4 * n, P->pitchCrossings, fs);
        } else if (c + 1 < g->numChannelWorkBuffers) {
            M->measureFrequency(R, audioChunk(g, c, k0), 16 * n, P->pitchCrossings, fs);
        }
        return;
    }
    // However the call ends, plots it changed are published as a whole.
    bool changed = false;
    struct PublishOnExit {
        OX_Oscilloscope* module;
        const Voice* record;
        const bool& changed;
        ~PublishOnExit() {
            if (changed) module->publishPlots(record);
        }
    } publishOnExit{M, R, changed};

    // 1. Settings (the point length and the scale further down, where a
    // call draws).
    const float t1 = limit(finiteOr(P->crossing1, 0.0f), -100.0f, 100.0f) * 0.01f;
    const float t2 = limit(finiteOr(P->crossing2, 0.0f), -100.0f, 100.0f) * 0.01f;
    const bool buffered = P->mode == kBuffered;

    // 2. A requested reset starts a sweep at once.
    if (R->resetRequest) {
        clearPlots(R);
        changed = true;
        R->resetRequest = 0;
        R->armed = 0;
        R->gathered = 0;
        R->position = 0;
        R->maximum = -1.0f;
        R->minimum = 1.0f;
        R->sum = 0.0f;
        R->previous = 0.0f;
    }
    float maximum = R->maximum, minimum = R->minimum, sum = finiteOr(R->sum, 0.0f), previous = R->previous;
    int32_t gathered = R->gathered, position = R->position, selector = R->selector, armed = R->armed;
    if (position < 0 || position > kPoints) position = kPoints;

    // 3. The buffer being drawn.
    uint8_t* drawing = buffered && selector == 1 ? R->plot[1] : R->plot[0];

    // 4. The input of the call. A silent audio input (every sample a zero of
    // either sign) on a finished sweep that waits for its trigger, with the
    // last value at or below the first threshold, cannot arm it, cross zero
    // or draw: the call moves the counters and last values on, as the
    // sample loops below would.
    const int32_t input = P->input;
    if (input != kModulation && position >= kPoints && !armed && !(previous > t1) && !(0.0f > t1)) {
        const int32_t c = entry->inputChannel;
        if (c + 1 >= g->numChannelWorkBuffers) return;
        const float* a = audioChunk(g, c, k0);
        const float* b = audioChunk(g, c + 1, k0);
        const int32_t length = 16 * n;
        if (silentAudio(a, length) && silentAudio(b, length)) {
            const float lastA = a[length - 1], lastB = b[length - 1];
            if (P->pitchCrossings > 0) {
                // No value above 1e-8 follows a negative one: no crossing.
                R->samples += length;
                R->previousFirst = lastA;
            }
            R->maximum = maximum;
            R->minimum = minimum;
            R->sum = sum;
            R->gathered = gathered;
            R->position = position;
            R->previous = input == kFirst ? lastA : (input == kSecond ? lastB : 0.5f * (lastA + lastB));
            R->armed = armed;
            return;
        }
    }
    const int32_t N = samplesPerPoint(P->frequency, fs);
    const float s = std::exp2(limit(finiteOr(P->scale, 1.0f), -5.0f, 5.0f));
    float samples[64];
    int32_t count = 0;
    if (input == kModulation) {
        count = 4 * n;
        for (int32_t i = 0; i < count; ++i) samples[i] = sourceValue(g, P->modSource, i);
    } else {
        count = 16 * n;
        const int32_t c = entry->inputChannel;
        if (c + 1 >= g->numChannelWorkBuffers) return;
        const float* a = audioChunk(g, c, k0);
        const float* b = audioChunk(g, c + 1, k0);
        // finiteOr(x, 0) four values at a time (a call's values come in
        // whole chunks): x where |x| is below infinity (not NaN), else +0.
        using OX_Vec4::F4;
        using I4 = int32_t __attribute__((vector_size(16)));
        const F4 infinity = OX_Vec4::splat(INFINITY);
        const auto finite = [&infinity](F4 x) {
            return reinterpret_cast<F4>((OX_Vec4::abs(x) < infinity) & reinterpret_cast<I4>(x));
        };
        if (input == kFirst || input == kSecond) {
            const float* from = input == kFirst ? a : b;
            for (int32_t i = 0; i < count; i += 4) OX_Vec4::store(samples + i, finite(OX_Vec4::load(from + i)));
        } else {
            for (int32_t i = 0; i < count; i += 4)
                OX_Vec4::store(samples + i, finite(0.5f * (OX_Vec4::load(a + i) + OX_Vec4::load(b + i))));
        }
    }

    // 5. The frequency measurement over the first channel (or the source).
    if (P->pitchCrossings > 0)
        M->measureFrequency(R, input == kModulation ? samples : audioChunk(g, entry->inputChannel, k0), count,
                            P->pitchCrossings, fs);

    // 6. Trigger and drawing. A finished sweep waits for a fall through the
    // first threshold; where no value before the call's last one lies above
    // it (a silent input), the call cannot arm and only moves `previous` on.
    int32_t drawn = count;
    if (position >= kPoints && !armed && count > 0) {
        bool above = previous > t1;
        for (int32_t i = 0; i + 1 < count; ++i) above |= samples[i] > t1;
        if (!above) {
            previous = samples[count - 1];
            drawn = 0;
        }
    }
    bool ready = false;
    // The call's points (at most one a sample) as values, made into bytes
    // together: the run of them that ends at `position` in the buffer being
    // drawn, handed over before a new sweep changes the buffer and at the
    // end. A run reaches the end of its sweep only with its last point, so
    // the update the points announce is known from the run as a whole.
    float pointMean[64], pointMax[64], pointMin[64];
    int32_t pending = 0;
    const auto flush = [&]() __attribute__((always_inline)) {
        if (pending == 0) return;
        const int32_t from = position - pending;
        plotBytesInline(pointMean, drawing + from, pending);
        plotBytesInline(pointMax, drawing + kPoints + from, pending);
        plotBytesInline(pointMin, drawing + 2 * kPoints + from, pending);
        changed = true;
        ready |= !buffered || position == kPoints;
        pending = 0;
    };
    for (int32_t i = 0; i < drawn; ++i) {
        const float x = samples[i];
        if (position >= kPoints) {
            if (!armed) {
                if (x <= t1 && previous > t1)
                    armed = 1;
                else
                    previous = x;
                continue;
            }
            if (!(previous < t2 && t2 <= x)) {
                previous = x;
                continue;
            }
            armed = 0;
            if (previous > 0.0f) {
                previous = x;
                continue;
            }
            // A new sweep starts with this value.
            flush();
            selector ^= 1;
            std::atomic_ref<int32_t>(R->selector).store(selector, std::memory_order_release);
            changed = true;
            drawing = buffered && selector == 1 ? R->plot[1] : R->plot[0];
            position = 0;
            sum = 0.0f;
            maximum = -1.0f;
            minimum = 1.0f;
        }
        const float y = x * s;
        sum += y;
        maximum = runningMax(maximum, y);
        minimum = runningMin(minimum, y);
        ++gathered;
        previous = y;
        if (gathered >= N) {
            pointMean[pending] = limit(sum / float(N), -1.0f, 1.0f);
            pointMax[pending] = maximum;
            pointMin[pending] = minimum;
            ++pending;
            ++position;
            gathered = 0;
            sum = 0.0f;
            maximum = -1.0f;
            minimum = 1.0f;
        }
    }
    flush();
    // Raised once a call: the plot it announces is published as the call ends.
    if (ready) std::atomic_ref<float>(M->update).store(1.0f, std::memory_order_relaxed);

    // 7. The running state.
    R->maximum = maximum;
    R->minimum = minimum;
    R->sum = sum;
    R->gathered = gathered;
    R->position = position;
    R->previous = previous;
    R->armed = armed;
}

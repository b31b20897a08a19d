#include "OrvexFrame/manager/OX_LevelMeter.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/std/OX_HotPath.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

namespace OX_LevelMeter {

namespace {

// sqrt(x) as the processor's reciprocal-square-root estimate times x.
float estimatedSqrt(float x) {
#if defined(__x86_64__) || defined(__i386__)
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))) * x;
#else
    return x / std::sqrt(x);
#endif
}

// Whether the first `count` samples are all zero (either sign), branch-free.
bool silentSamples(const float* x, int32_t count) {
    int32_t i = 0;
    uint32_t any = 0;
#if defined(__SSE2__)
    // Compared as integers: a flushed denormal is not silence here. The
    // bits are gathered first and the sign bit dropped once at the end, in
    // two lanes of accumulation so that sixteen samples take four ORs.
    const auto load = [x](int32_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + at)); };
    __m128i anyA = _mm_setzero_si128();
    __m128i anyB = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        anyA = _mm_or_si128(anyA, _mm_or_si128(load(i), load(i + 4)));
        anyB = _mm_or_si128(anyB, _mm_or_si128(load(i + 8), load(i + 12)));
    }
    for (; i + 4 <= count; i += 4) anyA = _mm_or_si128(anyA, load(i));
    const __m128i anyLanes = _mm_and_si128(_mm_or_si128(anyA, anyB), _mm_set1_epi32(0x7FFFFFFF));
    any = _mm_movemask_epi8(_mm_cmpeq_epi32(anyLanes, _mm_setzero_si128())) != 0xFFFF ? 1u : 0u;
#endif
    for (; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, x + i, sizeof bits);
        any |= bits & 0x7FFFFFFFu;
    }
    return any == 0;
}

}  // namespace

void meterChannel(const float* x, int32_t numSamples, float* level, float* peak) {
    float lanePeak[4];
    float laneSum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (float& p : lanePeak) p = *peak * kBlockPeakDecay;
    const int32_t groups = std::max(numSamples, 0) & ~3;
    // A silent block on a peak that has decayed to nothing leaves both at 0:
    // the per-sample decay chain need not run.
    const bool settled = lanePeak[0] == 0.0f && silentSamples(x, groups);
    for (int32_t i = 0; i < groups && !settled; i += 4) {
        for (int32_t j = 0; j < 4; ++j) {
            const float v = x[i + j];
            laneSum[j] += v * v;
            lanePeak[j] = std::max(lanePeak[j] * kSamplePeakDecay, std::fabs(v));
        }
    }
    float ms = numSamples > 0 ? (laneSum[0] + laneSum[1] + laneSum[2] + laneSum[3]) * 0.03f /
                                    static_cast<float>(numSamples)
                              : 0.0f;
    if (ms == 0.0f) ms = kSilenceFloor;
    float nextLevel = estimatedSqrt(ms) + *level * kLevelDecay;
    float nextPeak = (lanePeak[0] + lanePeak[1] + lanePeak[2] + lanePeak[3]) * 0.25f;
    if (!std::isfinite(nextLevel)) nextLevel = 0.0f;
    // A peak decayed below the smallest normal float is 0, as the render's
    // flush-to-zero mode makes it. Without that mode (a caller's own thread,
    // an emulator that ignores it) the decay would stop at the smallest
    // denormal, which 0.997 times it rounds back to, and a silent meter
    // would never settle.
    if (!std::isfinite(nextPeak) || nextPeak < FLT_MIN) nextPeak = 0.0f;
    *level = nextLevel;
    *peak = nextPeak;
}

float toDecibels(float value) {
    if (!(value >= 1e-8f)) return kSilenceDb;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const auto exponent = static_cast<float>(static_cast<int32_t>((bits >> 23) & 0xFF) - 128);
    const uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;  // into [1, 2)
    float m;
    std::memcpy(&m, &mantissaBits, sizeof m);
    return (exponent + (-m / 3.0f + 2.0f) * m - 2.0f / 3.0f) * 6.0377364f;
}

}  // namespace OX_LevelMeter

OX_RESTING_PATH void OX_AudioMan::meterChannels(int32_t which, int32_t channelCount, int32_t numSamples, bool knownSilent) {
    OX_Globals* g = globals;
    if (!g) return;
    constexpr int32_t kChannels = OX_BlockRenderState::kChannels;
    float* values = which == 0 ? inputMeterValues : outputMeterValues;
    float* levels = values;
    float* peaks = values + kChannels;
    if (which == 0 && processDescription.numInputBuses == 0) {
        storeDisplayValue(displayValues.inputVU, OX_LevelMeter::kNoInputDb);
        storeDisplayValue(displayValues.inputPeak, OX_LevelMeter::kNoInputDb);
        // An instrument's every block: the values and the record stand.
        if (meterRest[0].absent) return;
        std::fill(levels, levels + kChannels, 0.0f);
        std::fill(peaks, peaks + kChannels, -1.0f);
        meterRest[0].settled = false;
        meterRest[0].absent = true;
        publishMeters();
        return;
    }
    float* const* channels = which == 0 ? g->inputs : g->outputs;
    const int32_t count = std::clamp(channelCount, 0, kChannels);
    float maxLevel = 0.0f;
    float maxPeak = 0.0f;
    MeterRest& rest = meterRest[which == 0 ? 0 : 1];
    uint32_t present = 0;
    for (int32_t c = 0; c < count; ++c) present |= channels[c] ? 1u << c : 0u;
    // A settled meter on a silent block: its values, and so the published
    // record, stay as they are (the per-sample work and the record's
    // comparison would find that).
    const int32_t groups = std::max(numSamples, 0) & ~3;
    bool unchanged = rest.settled && rest.channels == count && rest.present == present;
    for (int32_t c = 0; c < count && unchanged && !knownSilent; ++c)
        unchanged = !channels[c] || OX_LevelMeter::silentSamples(channels[c], groups);
    float vuDb = rest.vuDb;
    float peakDb = rest.peakDb;
    if (unchanged) {
        maxLevel = rest.vu;
        maxPeak = rest.peak;
    } else {
        bool settled = true;
        for (int32_t c = 0; c < count; ++c) {
            if (!channels[c]) {
                levels[c] = -1.0f;
                peaks[c] = 0.0f;
                continue;
            }
            const float levelBefore = levels[c];
            const bool silent = peaks[c] == 0.0f && OX_LevelMeter::silentSamples(channels[c], groups);
            OX_LevelMeter::meterChannel(channels[c], numSamples, &levels[c], &peaks[c]);
            settled = settled && silent && peaks[c] == 0.0f &&
                      std::bit_cast<uint32_t>(levels[c]) == std::bit_cast<uint32_t>(levelBefore);
            maxLevel = std::max(maxLevel, levels[c]);
            maxPeak = std::max(maxPeak, peaks[c]);
        }
        for (int32_t c = count; c < kChannels; ++c) {
            levels[c] = -1.0f;
            peaks[c] = 0.0f;
        }
        vuDb = OX_LevelMeter::toDecibels(maxLevel);
        peakDb = OX_LevelMeter::toDecibels(maxPeak);
        rest = {settled, count, present, maxLevel, maxPeak, vuDb, peakDb};
    }
    if (which == 0) {
        storeDisplayValue(displayValues.inputVU, vuDb);
        storeDisplayValue(displayValues.inputPeak, peakDb);
        if (!unchanged) publishMeters();
        return;
    }
    storeDisplayValue(displayValues.outputVU, vuDb);
    storeDisplayValue(displayValues.outputPeak, peakDb);
    if (!unchanged) publishMeters();
    OX_BlockRenderState& state = blockRender;
    state.outputPeak = maxPeak;
    float age = outputPeakHoldAge.load(std::memory_order_relaxed);
    OX_LevelMeter::holdPeak(maxPeak, std::max(numSamples, 0) * g->samplePeriodD, state.outputPeakHold, age);
    outputPeakHoldAge.store(age, std::memory_order_relaxed);
}

void OX_AudioMan::publishMeters() {
    float record[2 * kMeterChannels];
    std::copy(inputMeterValues, inputMeterValues + kMeterChannels, record);
    std::copy(outputMeterValues, outputMeterValues + kMeterChannels, record + kMeterChannels);
    // Readers keep the last record: the same values again (a silent engine's
    // every block) need no new one.
    if (meterRecordPublished && std::memcmp(record, lastMeterRecord, sizeof record) == 0) return;
    std::memcpy(lastMeterRecord, record, sizeof record);
    meterRecordPublished = true;
    publishedMeters.publish(record, sizeof record);
}

bool OX_AudioMan::readMeters(float* input, float* output) {
    float record[2 * kMeterChannels];
    meterRequestCountdown.store(2000, std::memory_order_relaxed);
    if (!publishedMeters.read(record, sizeof record)) return false;
    if (input) std::copy(record, record + kMeterChannels, input);
    if (output) std::copy(record + kMeterChannels, record + 2 * kMeterChannels, output);
    return true;
}

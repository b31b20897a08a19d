#pragma once
// The delay's procedure as it was before its line loop ran the three taps in
// vector lanes: every tap read, the filters and the line write stepped one
// frame at a time in scalar code. The module must give the same bits; only
// the delay's tests include it.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/dsp/OX_Vec4.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "ObjectLibrary/OX_ModuleKit.h"
#include "product/Corella_Delay.h"

namespace delayreference {

using OX_FastMath::fastExp2;
using OX_FastMath::limitRange;
using Record = Corella_Delay::Record;
using Parameters = Corella_Delay::Parameters;
using LineDescriptor = Corella_Delay::LineDescriptor;
constexpr int32_t kLineSize = Corella_Delay::kLineSize;
constexpr int32_t kLineMask = Corella_Delay::kLineMask;
constexpr float kRestLevel = Corella_Delay::kRestLevel;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

inline float peakWith(float peak, float x) {
    const float magnitude = std::fabs(x);
    return magnitude > peak ? magnitude : peak;
}

inline float clampTap(float t) {
    if (!(t >= 1.0f)) return 1.0f;
    return t > float(Corella_Delay::kMaxTap) ? float(Corella_Delay::kMaxTap) : t;
}

inline float sixteenthLength(double sampleRate, double tempo) { return Corella_Delay::sixteenthLength(sampleRate, tempo); }

inline void processDelay(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                 OX_Globals* globals) {
    if (!firstChunk || !chunkCount || !entry || !globals) return;
    const int32_t k0 = *firstChunk;
    const int32_t n = *chunkCount;
    if (!OX_ModuleKit::validChunkRange(k0, n) || n == 0) return;
    auto* rec = static_cast<Record*>(entry->staticRecord);
    const auto* p = static_cast<const Parameters*>(entry->parameters);
    if (!rec || !p || !rec->line || !OX_ModuleKit::usableSampleRate(globals->sampleRate)) {
        OX_ModuleKit::passThrough(globals, entry, k0, n);
        return;
    }
    const int32_t samples = OX_ModuleKit::kChunkSamples * n;
    const int32_t frames = 2 * samples;
    float* inL = OX_ModuleKit::audioChunk(globals, entry->inputChannel, k0);
    float* inR = inL + OX_ModuleKit::kSpanSamples;
    float* outL = OX_ModuleKit::audioChunk(globals, entry->outputChannel, k0);
    float* outR = outL + OX_ModuleKit::kSpanSamples;
    const bool silentLeft = OX_ModuleKit::screenSilent(inL, samples);
    const bool silentRight = OX_ModuleKit::screenSilent(inR, samples);

    const bool resetting = std::atomic_ref<int32_t>(rec->resetFlag).exchange(0, std::memory_order_acq_rel) != 0;
    if (resetting) {
        std::memset(&rec->up, 0, sizeof rec->up);
        std::memset(&rec->down, 0, sizeof rec->down);
        rec->wowPhase = 0.0f;
    }
    const bool silentInput = !resetting && silentLeft && silentRight;
    const bool resting = silentInput && rec->quietFrames >= kLineSize;
    if (!resting) OX_Polyphase::upsample2x(rec->work, inL, inR, samples, rec->up);

    const float sr = globals->sampleRate;
    const float o = sixteenthLength(double(sr), globals->tempo);

    const float g = p->wow * 0.005f;
    float u = rec->wowPhase + (0.2f * g + 0.7f) * float(frames) / sr;
    if (u >= 1.0f) u -= 1.0f;
    if (!(u >= 0.0f && u < 1.0f)) u = 0.0f;
    rec->wowPhase = u;

    // Each tap swings by depth * g * sin(...). Without wow that term is a
    // zero, which leaves a non-zero base as it is: the sines (three library
    // calls per call, resting or not) are taken only when they can count.
    auto wowTap = [g](float base, float depth, float phase) {
        const float swing = depth * g;
        if (swing == 0.0f && base != 0.0f) return clampTap(base);
        return clampTap(base + swing * std::sin(kTwoPi * phase));
    };
    float target[3];
    target[0] = wowTap(p->leftDelay * o, 150.0f, u);
    target[1] = wowTap(p->centerDelay * o, 115.0f, u + 0.33f);
    target[2] = wowTap(p->rightDelay * o, 150.0f, u + 0.66f);

    if (resting) {
        // The taps follow the wow as they would; the line holds still.
        for (int32_t t = 0; t < 3; ++t) rec->tap[t] = target[t];
        std::memset(outL, 0, sizeof(float) * size_t(samples));
        std::memset(outR, 0, sizeof(float) * size_t(samples));
        return;
    }

    const float lp = p->lowPass * 0.01f;
    const float w = std::fmin(kPi, kTwoPi * 110.0f * fastExp2((70.0f * lp + 11.0f) / 12.0f) / sr);
    const float cw = 2.0f - std::cos(w);
    const float a = cw - std::sqrt(cw * cw - 1.0f);
    const float d = lp <= 0.75f ? a : (1.0f - lp) * 4.0f * a;

    const float h = p->highPass * 0.01f;
    const float F = limitRange(110.0f * fastExp2(((1.0f - (1.0f - h) * (1.0f - h)) * 110.0f - 69.0f) / 12.0f), 10.0f,
                               8000.0f);
    const float W = kTwoPi * F;
    const float K = 2.0f * sr;
    const float b1 = (K - W) / (K + W);
    const float b0 = K / (K + W);

    LineDescriptor& line = *rec->line;
    if (resetting) {
        std::memset(line.memory, 0, sizeof(float) * kLineSize);
        rec->lowPassState = rec->highPassIn = rec->highPassOut = 0.0f;
        for (int32_t t = 0; t < 3; ++t) rec->tap[t] = target[t];
    }

    float tap[3], step[3];
    for (int32_t t = 0; t < 3; ++t) {
        tap[t] = rec->tap[t];
        step[t] = (target[t] - tap[t]) / float(frames);
    }
    const float dry = p->dry * 0.01f;
    const float side = p->sideVolume * 0.01f;
    const float centreShare = 0.7071f * p->centerVolume * 0.01f;
    const float feedback = p->feedback * 0.01f;
    float z = rec->lowPassState;
    float hpIn = rec->highPassIn;
    float hpOut = rec->highPassOut;
    line.writeIndex &= kLineMask;
    float* work = rec->work;
    float loudest = 0.0f;
    for (int32_t i = 0; i < frames; ++i) {
        for (int32_t t = 0; t < 3; ++t) tap[t] += step[t];
        const float left = line.read(tap[0]);
        const float centre = line.read(tap[1]);
        const float right = line.read(tap[2]);
        const float c = centre * centreShare;
        const float xl = work[2 * i];
        const float xr = work[2 * i + 1];
        work[2 * i] = dry * xl + left * side + c;
        work[2 * i + 1] = dry * xr + right * side + c;
        const float x = (xl + xr) * 0.7071f + centre * feedback;
        const float zNew = (z - x) * d + x;
        const float y = hpOut * b1 + b0 * (zNew - hpIn);
        z = zNew;
        hpIn = zNew;
        hpOut = y;
        line.write(y);
        loudest = peakWith(loudest, y);
    }
    // Quiet frames: input and line writes below the rest level (an input that
    // is not silent but below it, such as a resting reverb's last tail, leaves
    // nothing above it in the line or the rate changers either). After a
    // reset the line was empty, so a quiet reset call leaves a whole quiet
    // line: the delay rests as soon as its input is silent.
    float inputPeak = 0.0f;
    {
        // Four lanes of running peaks: the largest of the non-NaN magnitudes
        // whatever the order (a NaN sample leaves a lane as it is).
        using OX_Vec4::F4;
        F4 peak = OX_Vec4::splat(0.0f);
        for (int32_t i = 0; i < samples; i += 4) {
            peak = OX_Vec4::max(OX_Vec4::abs(OX_Vec4::load(inL + i)), peak);
            peak = OX_Vec4::max(OX_Vec4::abs(OX_Vec4::load(inR + i)), peak);
        }
        for (int32_t k = 0; k < 4; ++k) inputPeak = peakWith(inputPeak, peak[k]);
    }
    const bool quiet = inputPeak < kRestLevel && loudest < kRestLevel;
    if (!quiet)
        rec->quietFrames = 0;
    else if (resetting)
        rec->quietFrames = kLineSize;
    else
        rec->quietFrames = std::min(rec->quietFrames + frames, kLineSize);
    for (int32_t t = 0; t < 3; ++t) rec->tap[t] = target[t];
    rec->lowPassState = z;
    rec->highPassIn = hpIn;
    rec->highPassOut = hpOut;

    OX_Polyphase::downsample2x(outL, outR, rec->work, samples, rec->down);
}

}  // namespace delayreference

#pragma once
// The phaser's procedure as it was before its four stages were written out
// and a stage's change was picked by masks: the stages as a loop over their
// states, each change multiplied by the sign of the stage's input. The
// module must give the same bits; only the phaser's tests include it.
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/dsp/OX_Polyphase.h"
#include "OrvexFrame/dsp/OX_Vec4.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "ObjectLibrary/OX_ModuleKit.h"
#include "product/Corella_Phaser.h"

namespace phaserreference {

constexpr float kSilence = 1e-7f;

inline float fraction(float x) {
    const float f = x - std::floor(x);
    return (f >= 0.0f && f < 1.0f) ? f : 0.0f;  // NaN, or a rounding up to 1
}

inline float triangle(float p) { return 2.0f * p < 1.0f ? 2.0f * p : 2.0f - 2.0f * p; }

inline float clampUnit(float v, float lo, float hi) {
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// The stage's saturating curve; rises to about 0.836 at 1.2471, where its
// slope reaches 0.
template <typename T>
inline T stageCurve(T t) {
    return t * (1.0f + t * (-0.24f + t * (0.18f - 0.16f * t)));
}

// What both types do around their own processing.
struct Call {
    Corella_Phaser::Record* rec;
    const Corella_Phaser::Parameters* p;
    OX_Globals* globals;
    OX_ModuleEntry* entry;
    int32_t firstChunk, chunks, samples, frames;
    float *inL, *inR, *outL, *outR;
    float sr;
    float f;  // LFO frequency, Hz
    float wetTarget;
    bool resetting;
};

// Steps common to both types before their own work: bypass, wet target,
// reset, LFO frequency, up-sampling. False when the call is already done.
inline bool beginCall(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals, Call& c,
               bool needsLines) {
    if (!firstChunk || !chunkCount || !entry || !globals) return false;
    c.firstChunk = *firstChunk;
    c.chunks = *chunkCount;
    if (!OX_ModuleKit::validChunkRange(c.firstChunk, c.chunks) || c.chunks == 0) return false;
    c.rec = static_cast<Corella_Phaser::Record*>(entry->staticRecord);
    c.p = static_cast<const Corella_Phaser::Parameters*>(entry->parameters);
    c.globals = globals;
    c.entry = entry;
    if (!c.rec || !c.p || (needsLines && (!c.rec->line[0] || !c.rec->line[1])) ||
        !OX_ModuleKit::usableSampleRate(globals->sampleRate)) {
        OX_ModuleKit::passThrough(globals, entry, c.firstChunk, c.chunks);
        return false;
    }
    Corella_Phaser::Record& rec = *c.rec;
    c.samples = OX_ModuleKit::kChunkSamples * c.chunks;
    c.frames = 4 * c.samples;
    c.inL = OX_ModuleKit::audioChunk(globals, entry->inputChannel, c.firstChunk);
    c.inR = c.inL + OX_ModuleKit::kSpanSamples;
    c.outL = OX_ModuleKit::audioChunk(globals, entry->outputChannel, c.firstChunk);
    c.outR = c.outL + OX_ModuleKit::kSpanSamples;
    OX_ModuleKit::screenNonFinite(c.inL, c.samples);
    OX_ModuleKit::screenNonFinite(c.inR, c.samples);

    // A reset puts the module where a new one starts: not resting on
    // silence, the sweep from its start (with "Sync", from the song position
    // below).
    c.resetting = std::atomic_ref<int32_t>(rec.resetFlag).exchange(0, std::memory_order_acq_rel) != 0;
    if (c.resetting) {
        rec.silentCalls = 0;
        rec.lfoPhase = 0.0f;
    }

    // Silence bypass. The absolute sum: a signed sum lets zero-mean input
    // through unprocessed and cuts the tails of a module that just fell quiet.
    const bool wasSilent = rec.silentCalls >= Corella_Phaser::kSilentCalls;
    if (wasSilent && OX_ModuleKit::absoluteSum(c.inL, c.inR, c.samples) < kSilence) {
        OX_ModuleKit::passThrough(globals, entry, c.firstChunk, c.chunks);
        return false;
    }

    c.wetTarget = clampUnit(c.p->wet * 0.01f, -1.0f, 1.0f);
    if (c.resetting) {
        rec.wet = c.wetTarget;
        std::memset(rec.up, 0, sizeof rec.up);
        std::memset(rec.down, 0, sizeof rec.down);
    }

    c.sr = globals->sampleRate;
    if (c.p->sync != 0) {
        double tempo = globals->tempo;
        if (!(tempo >= 1.0)) tempo = 1.0;
        const float q = c.p->rate >= 0.125f ? c.p->rate : 0.125f;
        c.f = float(tempo / (60.0 * double(q)));
        if (c.resetting || wasSilent) rec.lfoPhase = fraction(float(globals->currentQuarter / double(q)));
    } else {
        c.f = Corella_Phaser::freeRate(c.p->rate);
    }

    OX_Polyphase::upsample4x(rec.work, c.inL, c.inR, c.samples, rec.up[0], rec.up[1]);
    return true;
}

inline void endCall(Call& c) {
    Corella_Phaser::Record& rec = *c.rec;
    rec.wet = c.wetTarget;
    OX_Polyphase::downsample4x(c.outL, c.outR, rec.work, c.samples, rec.down[0], rec.down[1]);
    if (OX_ModuleKit::absoluteSum(c.outL, c.outR, c.samples) < kSilence) {
        if (rec.silentCalls < (1 << 30)) ++rec.silentCalls;
    } else {
        rec.silentCalls = 0;
    }
}

inline void advancePhase(Corella_Phaser::Record& rec, float amount) {
    float phase = rec.lfoPhase + amount;
    if (phase > 1.0f) phase -= 1.0f;
    rec.lfoPhase = fraction(phase);
}

inline void processPhaser(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    Call c;
    if (!beginCall(firstChunk, chunkCount, entry, globals, c, false)) return;
    Corella_Phaser::Record& rec = *c.rec;
    const Corella_Phaser::Parameters& p = *c.p;
    if (c.resetting) {
        for (Corella_Phaser::DcBlocker& d : rec.dc) d.previousInput = d.previousOutput = 0.0f;
        for (Corella_Phaser::AllPassStage& s : rec.stage) s.previousInput = s.state = 0.0f;
        rec.feedback[0] = rec.feedback[1] = 0.0f;
    }

    const float fb = clampUnit(p.feedback * 0.01f, -1.0f, 1.0f);
    const float S = p.stereo * 0.01f;
    const float P = p.phase * 0.01f;
    const float depth = p.depth * 0.01f;
    const float centre = p.center / 50.0f - 1.0f;
    const float a = 50.0f + 20.0f * std::fmin(1.0f, 0.2f * c.f);
    const float low = a - 12.0f * fb + 30.0f * centre;
    const float high = 115.0f + 15.0f * fb + 30.0f * centre;
    const float mid = (low + high) * 0.5f;
    const float L = mid + (low - mid) * depth;
    const float H = mid + (high - mid) * depth;
    const float g = 0.9f * fb;

    const float K = 8.0f * c.sr;
    const float w = 86.393814f;
    const float b0 = K / (K + w);
    const float pole = (K - w) / (K + w);
    for (Corella_Phaser::DcBlocker& d : rec.dc) {
        d.b0 = b0;
        d.pole = pole;
    }

    // The two channels run side by side in lanes 0 and 1 of one vector
    // (lanes 2 and 3 carry zeros along): each lane does the operations the
    // channel did alone, in the same order, so the output is the same bits
    // at half the instructions. The sign of a stage's input is taken by
    // comparison masks, not branches on the signal.
    using OX_Vec4::F4;
    using I4 = int32_t __attribute__((vector_size(16)));
    const F4 zero{}, one = OX_Vec4::splat(1.0f), minusOne = OX_Vec4::splat(-1.0f);
    const F4 limit = OX_Vec4::splat(1.2471f);
    const F4 dcPole{rec.dc[0].pole, rec.dc[1].pole, 0.0f, 0.0f};
    const F4 dcB0{rec.dc[0].b0, rec.dc[1].b0, 0.0f, 0.0f};
    F4 previousInput{rec.dc[0].previousInput, rec.dc[1].previousInput, 0.0f, 0.0f};
    F4 previousOutput{rec.dc[0].previousOutput, rec.dc[1].previousOutput, 0.0f, 0.0f};
    F4 feedback{rec.feedback[0], rec.feedback[1], 0.0f, 0.0f};
    F4 stageInput[4], stageState[4];
    for (int32_t s = 0; s < 4; ++s) {
        stageInput[s] = F4{rec.stage[2 * s].previousInput, rec.stage[2 * s + 1].previousInput, 0.0f, 0.0f};
        stageState[s] = F4{rec.stage[2 * s].state, rec.stage[2 * s + 1].state, 0.0f, 0.0f};
    }
    const F4 gain = OX_Vec4::splat(g);

    const float wetStep = (c.wetTarget - rec.wet) / float(c.frames);
    float wet = rec.wet;
    F4 k = zero;
    float* work = rec.work;
    for (int32_t i = 0; i < c.frames; ++i) {
        if ((i & 15) == 0) {
            advancePhase(rec, 4.0f * c.f / c.sr);
            const float phases[2] = {fraction(rec.lfoPhase - S + P), fraction(rec.lfoPhase + S + P)};
            for (int32_t ch = 0; ch < 2; ++ch) {
                const float note = triangle(phases[ch]) * (H - L) + L;
                k[ch] = Corella_Phaser::stageCoefficient(note, c.sr);
            }
        }
        wet += wetStep;
        const F4 m = OX_Vec4::splat(0.5f * wet);
        const F4 x = F4{work[2 * i], work[2 * i + 1], 0.0f, 0.0f} * 0.125f;
        const F4 y = dcPole * previousOutput + dcB0 * (x - previousInput);
        previousInput = x;
        previousOutput = y;
        F4 u = y + gain * feedback;
        for (int32_t s = 0; s < 4; ++s) {
            const F4 v = stageInput[s] + u + stageState[s];
            // min(|v|, limit) as fmin takes it: a NaN gives the limit.
            const F4 magnitude = OX_Vec4::min(OX_Vec4::abs(v), limit);
            const F4 sign = reinterpret_cast<F4>((reinterpret_cast<I4>(v > zero) & reinterpret_cast<I4>(one)) |
                                                 (reinterpret_cast<I4>(v < zero) & reinterpret_cast<I4>(minusOne)));
            stageState[s] -= k * sign * stageCurve(magnitude);
            stageInput[s] = u;
            u = stageState[s] + u;
        }
        feedback = u;
        const F4 out = (u * m + y * (1.0f - m)) * 8.0f;
        work[2 * i] = out[0];
        work[2 * i + 1] = out[1];
    }
    for (int32_t ch = 0; ch < 2; ++ch) {
        rec.dc[ch].previousInput = previousInput[ch];
        rec.dc[ch].previousOutput = previousOutput[ch];
        rec.feedback[ch] = feedback[ch];
        for (int32_t s = 0; s < 4; ++s) {
            rec.stage[2 * s + ch].previousInput = stageInput[s][ch];
            rec.stage[2 * s + ch].state = stageState[s][ch];
        }
    }
    endCall(c);
}

}  // namespace phaserreference

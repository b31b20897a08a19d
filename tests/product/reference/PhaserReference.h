#pragma once
// The phaser's procedure as it was before its four stages were written out
// and a stage's change was picked by masks: the stages as a loop over their
// states, each change multiplied by the sign of the stage's input; and the
// flanger's as it was before its lines and gliding filter coefficients were
// held in locals, every line read and write and every coefficient through the
// record. The module must give the same bits; only the phaser's tests
// include it.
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

// Taps stay inside the line whatever the (unclamped, modulated) parameters.
inline float clampTap(float t) { return clampUnit(t, 0.0f, Corella_Phaser::kMaxTap); }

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

inline void processFlanger(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    Call c;
    if (!beginCall(firstChunk, chunkCount, entry, globals, c, true)) return;
    Corella_Phaser::Record& rec = *c.rec;
    const Corella_Phaser::Parameters& p = *c.p;
    Corella_Phaser::LineDescriptor& left = *rec.line[0];
    Corella_Phaser::LineDescriptor& right = *rec.line[1];
    if (c.resetting) {
        std::memset(rec.lowPassState, 0, sizeof rec.lowPassState);
        std::memset(left.memory, 0, sizeof(float) * Corella_Phaser::kLineSize);
        std::memset(right.memory, 0, sizeof(float) * Corella_Phaser::kLineSize);
    }

    const float fb = clampUnit(p.feedback * 0.01f, -0.68f, 1.0f);
    const float S = p.stereo * 0.0025f;
    const float P = p.phase * 0.01f;
    const float depth = p.depth * 0.01f;
    const float centre = p.center / 50.0f - 1.0f;
    const float spm = 4.0f * c.sr / 1000.0f;

    // The feedback low-pass (note 122, Q 0.71), with polynomial sine and cosine.
    const double w = double(2.0f * std::numbers::pi_v<float>) * 110.0 * std::exp2((122.0 - 69.0) / 12.0) / double(c.sr);
    const double x = w * w;
    const double cosW = ((((-2.605e-7 * x + 2.47609e-5) * x - 0.0013888397) * x + 0.0416666418) * x - 0.4999999963) * x + 1.0;
    const double sinW =
        ((((2.7557318844628753e-6 * x - 0.00019841270113829523) * x + 0.008333333767950535) * x - 0.1666666716337204) * x +
         1.0) *
        w;
    const double alpha = sinW / (0.71 + 0.707);
    const double gain = 1.0 / (1.0 + alpha);
    float design[5];
    design[0] = float((1.0 - cosW) / 2.0 * gain);
    design[1] = float((1.0 - cosW) * gain);
    design[2] = design[0];
    design[3] = float(-2.0 * cosW * gain);
    design[4] = float((1.0 - alpha) * gain);
    for (int32_t i = 0; i < 5; ++i) {
        design[i] = OX_FastMath::clearAbnormal(design[i]);
        if (c.resetting) {
            rec.coefficient[i] = design[i];
            rec.coefficientStep[i] = 0.0f;
        } else {
            rec.coefficient[i] = OX_FastMath::clearAbnormal(rec.coefficient[i]);
            rec.coefficientStep[i] = (rec.coefficient[i] - design[i]) / float(c.frames);
        }
    }
    for (auto& channel : rec.lowPassState)
        for (float& s : channel) s = OX_FastMath::clearAbnormal(s);

    const float Wd = 2.0f * (1.0f - 0.84f * std::fmin(1.0f, 0.2f * c.f));
    const float D = Wd * 0.5f * spm;
    const float m = centre * 0.5f;
    const float lo = -m;
    const float hi = Wd - m;
    const float mid = (lo + hi) * 0.5f;
    const float L = mid + (lo - mid) * depth;
    const float H = mid + (hi - mid) * depth;

    const float wetStep = (c.wetTarget - rec.wet) / float(c.frames);
    float wet = rec.wet;
    Corella_Phaser::LineDescriptor* lines[2] = {&left, &right};
    float* coefficient = rec.coefficient;
    float* work = rec.work;
    // The taps hold still for 64 frames: their whole samples and fractions
    // are worked out when they move, not at every read. The two channels'
    // filters and mixes run in the two lanes of one vector, each lane with
    // its channel's operations in the same order (the mix in double, as
    // before), so the output is the same bits.
    using OX_Vec4::F4;
    int32_t feedbackWhole[2] = {0, 0}, outputWhole[2] = {0, 0};
    F4 feedbackFraction{}, outputFraction{};
    F4 lowPass0{rec.lowPassState[0][0], rec.lowPassState[1][0], 0.0f, 0.0f};
    F4 lowPass1{rec.lowPassState[0][1], rec.lowPassState[1][1], 0.0f, 0.0f};
    const F4 feedbackGain = OX_Vec4::splat(fb);
    for (int32_t i = 0; i < c.frames; ++i) {
        if ((i & 63) == 0) {
            advancePhase(rec, 16.0f * c.f / c.sr);
            const float phases[2] = {fraction(rec.lfoPhase - S + P), fraction(rec.lfoPhase + S + P)};
            for (int32_t ch = 0; ch < 2; ++ch) {
                const float tri = triangle(phases[ch]);
                const float shaped = (0.9f * (tri - 1.0f) + 1.0f) * tri;
                const float d = (shaped * H * depth + L) * spm;
                const float feedbackTap = clampTap(D + d);
                const float outputTap = clampTap(d);
                feedbackWhole[ch] = int32_t(feedbackTap);
                feedbackFraction[ch] = feedbackTap - float(feedbackWhole[ch]);
                outputWhole[ch] = int32_t(outputTap);
                outputFraction[ch] = outputTap - float(outputWhole[ch]);
            }
        }
        for (int32_t j = 0; j < 5; ++j) coefficient[j] -= rec.coefficientStep[j];
        wet += wetStep;
        // LineDescriptor::read of both channels' feedback taps.
        F4 a{}, b{};
        for (int32_t ch = 0; ch < 2; ++ch) {
            const Corella_Phaser::LineDescriptor& line = *lines[ch];
            a[ch] = line.memory[(line.writeIndex - 1 - feedbackWhole[ch]) & line.mask];
            b[ch] = line.memory[(line.writeIndex - 2 - feedbackWhole[ch]) & line.mask];
        }
        const F4 r = a + (b - a) * feedbackFraction;
        const F4 y = coefficient[0] * r + 0.99999f * lowPass0;
        lowPass0 = coefficient[1] * r - coefficient[3] * y + lowPass1;
        lowPass1 = coefficient[2] * r - coefficient[4] * y;
        const F4 input{work[2 * i], work[2 * i + 1], 0.0f, 0.0f};
        const F4 saturated{std::tanh(0.38f * y[0]), std::tanh(0.38f * y[1]), 0.0f, 0.0f};
        const F4 written = input - 2.5f * saturated * feedbackGain;
        for (int32_t ch = 0; ch < 2; ++ch) lines[ch]->write(written[ch]);
        for (int32_t ch = 0; ch < 2; ++ch) {
            const Corella_Phaser::LineDescriptor& line = *lines[ch];
            a[ch] = line.memory[(line.writeIndex - 1 - outputWhole[ch]) & line.mask];
            b[ch] = line.memory[(line.writeIndex - 2 - outputWhole[ch]) & line.mask];
        }
        const F4 o = a + (b - a) * outputFraction;
        const F4 wetOutput = 0.707f * wet * o;
        const double dry = 1.0 - 0.293 * double(wet);
        for (int32_t ch = 0; ch < 2; ++ch) work[2 * i + ch] = float(double(wetOutput[ch]) + dry * double(input[ch]));
    }
    for (int32_t ch = 0; ch < 2; ++ch) {
        rec.lowPassState[ch][0] = lowPass0[ch];
        rec.lowPassState[ch][1] = lowPass1[ch];
    }
    for (int32_t j = 0; j < 5; ++j) {
        rec.coefficient[j] = design[j];
        rec.coefficientStep[j] = 0.0f;
    }
    endCall(c);
}

}  // namespace phaserreference

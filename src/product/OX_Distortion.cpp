#include "product/OX_Distortion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "OrvexFrame/dsp/OX_CpuFeatures.h"
#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/dsp/OX_Vec4.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "ObjectLibrary/OX_ModuleKit.h"

namespace {

constexpr double kDbToLog = 0.11512925464970228;  // ln(10) / 20
constexpr float kMinus12Db = 0.25118864f;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr int32_t kMaxFrames = 256;  // 64 host samples at 4x

// Block position (in 4-byte values) of each table index.
constexpr int32_t kBlockPosition[OX_Distortion::kParameterCount] = {0, 2, 3, 4, 5, 6, 7, 8, 1};

using namespace OX_ModuleKit;
constexpr ParameterTable<OX_Distortion::kParameterCount> kParameters = [] {
    ParameterTable<OX_Distortion::kParameterCount> t{};
    t[OX_Distortion::kType] = intParameter("Type", "Type", 0, 5, 0, kSwitch);
    t[OX_Distortion::kInput] = floatParameter("Input", "Input", -12.0f, 48.0f, 0.0f);
    t[OX_Distortion::kOutput] = floatParameter("Output", "Output", -20.0f, 20.0f, 0.0f);
    t[OX_Distortion::kPreTilt] = floatParameter("PreTilt", "Pre Tilt", -20.0f, 20.0f, 0.0f);
    t[OX_Distortion::kPostTilt] = floatParameter("PstTilt", "Post Tilt", -20.0f, 20.0f, 0.0f);
    t[OX_Distortion::kCenterFreq] = floatParameter("CntFreq", "Center Freq", 30.0f, 150.0f, 100.0f);
    t[OX_Distortion::kLow] = floatParameter("Low", "Low", -18.0f, 18.0f, 0.0f);
    t[OX_Distortion::kHigh] = floatParameter("High", "High", -18.0f, 18.0f, 0.0f);
    t[OX_Distortion::kPostFilter] = intParameter("PostFlt", "Post Filter", 0, 1, 0, kSwitch);
    return t;
}();
static_assert(isCompleteTable(kParameters));

const OX_String32 kTypeNames[] = {"Tube Class A", "Tube Class AB", "Tube 2 Stages", "Hard Clip", "Rectify",
                                  "Foldback"};
const OX_String32 kPostFilterNames[] = {"Dual-Band Shelf", "Guitar Cab 4x12"};

// Rate factor of the fixed corners: 1 at about 44.1 kHz and rising slowly,
// so the filters move less than the rate.
float rateFactor(float rate) { return rate / 44100.0f * 0.33f + 0.67f; }

}  // namespace

// --- shapers --------------------------------------------------------------------

int32_t OX_Distortion::oversamplingFactor(float sampleRate) {
    if (sampleRate < 64000.0f) return 4;
    if (sampleRate < 128000.0f) return 2;
    return 1;
}

// A plain clamp: the same curve as (|s + 1| - |s - 1|) / 2 without that
// form's rounding of small values and its collapse to 0 for huge ones.
float OX_Distortion::hardClip(float s) { return s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s); }

float OX_Distortion::foldback(float s) { return 2.0f * s / (s * s + 1.0f); }

float OX_Distortion::rectify(float s) {
    const float e = 2.0f * s * s;
    return e > 1.0f ? 1.0f : e * (2.0f - e);
}

float OX_Distortion::softClip(float s) {
    const float v = 0.6942f * s;
    if (v > 1.0f) return 1.0f;
    if (v < -1.0f) return -1.0f;
    return 1.5f * (v - v * v * v / 3.0f);
}

// --- tube stage -------------------------------------------------------------------

void OX_Distortion::TubeStage::setSampleRate(float rate) {
    const float a = rateFactor(rate);
    input.setCorner(15000.0f * a, rate);
    biasFilter.setCorner(50.0f * a, rate);
    dc.setCorner(20.0f * a, rate);
}

float OX_Distortion::TubeStage::step(float u) {
    const float v = input.step(u + bias);
    float F;
    if (v < -1.0f) {
        F = -80.0f;
    } else if (v >= 0.0f) {
        F = 0.0f;
    } else {
        const float w = -v * v * v;
        F = -80.0f * w * (2.0f - w);
    }
    bias = 0.0023f * biasFilter.step(F - 280.0f);
    const float D = dc.step(F);
    return (F - D) / 80.0f * 2.1134892f;
}

// --- core ---------------------------------------------------------------------------

void OX_Distortion::DistortionCore::init() {
    rate = 44100.0f;
    inputGain = outputGain = 1.0f;
    feedback[0] = feedback[1] = 0.0f;
    type = 0;
    postMode = 0;
    auto placeholder = [](OnePoleLowpass& f) {
        f.setCorner(1000.0f, 44100.0f);
        f.y = 1e-10f;
    };
    for (TubeStage& t : tube) {
        t.bias = 0.0f;
        placeholder(t.input);
        placeholder(t.biasFilter);
        placeholder(t.dc);
    }
    for (int32_t c = 0; c < 2; ++c) {
        preLow[c] = preHigh[c] = postLow[c] = postHigh[c] = SvfSection();
        for (auto& stage : post) stage[c] = SvfSection();
        placeholder(dcFilter[c]);
        placeholder(highPass[c]);
        placeholder(feedbackFilter[c]);
    }
}

void OX_Distortion::DistortionCore::reset() {
    feedback[0] = feedback[1] = 1e-10f;
    for (int32_t c = 0; c < 2; ++c) {
        preLow[c].clearState();
        preHigh[c].clearState();
        postLow[c].clearState();
        postHigh[c].clearState();
        for (auto& stage : post) stage[c].clearState();
        dcFilter[c].y = highPass[c].y = feedbackFilter[c].y = 1e-10f;
    }
    // Each stage starts close to its resting point with silent input.
    for (TubeStage& t : tube) {
        t.bias = -0.78f;
        t.input.y = -0.78f;
        t.biasFilter.y = -337.25f;
        t.dc.y = -57.25f;
    }
}

void OX_Distortion::DistortionCore::setSampleRate(float oversampledRate) {
    rate = oversampledRate;
    const float a = rateFactor(oversampledRate);
    for (int32_t c = 0; c < 2; ++c) {
        dcFilter[c].setCorner(20.0f * a, oversampledRate);
        highPass[c].setCorner(30.0f * a, oversampledRate);
        feedbackFilter[c].setCorner(300.0f * a, oversampledRate);
    }
    for (TubeStage& t : tube) t.setSampleRate(oversampledRate);
}

void OX_Distortion::DistortionCore::setTilt(SvfSection (&low)[2], SvfSection (&high)[2], float g0, float tiltDb) {
    const float lowGain = float(std::pow(10.0, -double(tiltDb) / 40.0));
    const float highGain = float(std::pow(10.0, double(tiltDb) / 40.0));
    for (int32_t c = 0; c < 2; ++c) {
        low[c].setCoefficients(SvfSection::lowShelf, g0, 0.5f, lowGain);
        high[c].setCoefficients(SvfSection::highShelf, g0, 0.5f, highGain);
    }
}

void OX_Distortion::DistortionCore::setPostFilter(int32_t mode, float lowDb, float highDb) {
    postMode = mode == kGuitarCab ? kGuitarCab : kDualBandShelf;
    struct Row {
        int32_t stage;
        SvfSection::Response response;
        float frequency, q, gain;
    };
    const Row shelf[] = {{0, SvfSection::lowShelf, 100.0f, 0.71f, lowDb},
                         {5, SvfSection::highShelf, 10000.0f, 0.71f, highDb}};
    const Row cabinet[] = {{0, SvfSection::highPass, 60.0f, 0.6f, 0.0f},      {1, SvfSection::bell, 130.0f, 0.6f, lowDb + 10.0f},
                           {2, SvfSection::bell, 1200.0f, 0.13f, -11.0f},     {3, SvfSection::bell, 2700.0f, 0.12f, -13.0f},
                           {4, SvfSection::lowPass, 2800.0f, 5.0f, 0.0f},     {5, SvfSection::bell, 6500.0f, 0.6f, highDb}};
    const Row* rows = postMode == kGuitarCab ? cabinet : shelf;
    const int32_t count = postMode == kGuitarCab ? 6 : 2;
    for (int32_t i = 0; i < count; ++i)
        for (int32_t c = 0; c < 2; ++c)
            post[rows[i].stage][c].design(rows[i].response, rows[i].frequency, rows[i].q, rows[i].gain, rate);
}

// Both channels step by step: their chains are independent, so the
// processor can overlap them.
void OX_Distortion::DistortionCore::processFrame(float* frame) {
    float s[2] = {frame[0], frame[1]};
    for (int32_t c = 0; c < 2; ++c) s[c] -= dcFilter[c].step(s[c]);
    for (int32_t c = 0; c < 2; ++c) s[c] = preLow[c].step(s[c]);
    for (int32_t c = 0; c < 2; ++c) s[c] = preHigh[c].step(s[c]) * inputGain;
    switch (type) {
        case kTubeClassA:
            for (int32_t c = 0; c < 2; ++c) s[c] = tube[c].step(kMinus12Db * s[c]);
            break;
        case kTubeClassAB:
            for (int32_t c = 0; c < 2; ++c) {
                const float up = s[c] > 0.0f ? kMinus12Db * s[c] : 2.5118864e-11f;
                const float down = s[c] < 0.0f ? -kMinus12Db * s[c] : 2.5118864e-11f;
                s[c] = tube[2 * c].step(up) - tube[2 * c + 1].step(down);
            }
            break;
        case kTubeTwoStages:
            for (int32_t c = 0; c < 2; ++c) {
                float x = s[c] - feedback[c];
                x -= highPass[c].step(x);
                const float y1 = tube[c].step(kMinus12Db * x);
                const float y2 = tube[c + 2].step(kMinus12Db * y1);
                feedback[c] = feedbackFilter[c].step(y2);
                s[c] = y2 + feedback[c];
            }
            break;
        case kHardClip:
            for (float& x : s) x = hardClip(x);
            break;
        case kRectify:
            for (int32_t c = 0; c < 2; ++c) {
                const float r = rectify(s[c]);
                s[c] = r - highPass[c].step(r);
            }
            break;
        case kFoldback:
            for (float& x : s) x = foldback(x);
            break;
        default:
            break;  // unshaped
    }
    for (int32_t c = 0; c < 2; ++c) s[c] = postLow[c].step(s[c]);
    for (int32_t c = 0; c < 2; ++c) s[c] = postHigh[c].step(s[c]);
    if (postMode == kGuitarCab) {
        for (auto& stage : post)
            for (int32_t c = 0; c < 2; ++c) s[c] = stage[c].step(s[c]);
    } else {
        for (int32_t c = 0; c < 2; ++c) s[c] = post[0][c].step(s[c]);
        for (int32_t c = 0; c < 2; ++c) s[c] = post[5][c].step(s[c]);
    }
    frame[0] = softClip(s[0] * outputGain);
    frame[1] = softClip(s[1] * outputGain);
}

#if defined(__SSE2__)
namespace {

// The two channels side by side in lanes 0 and 1 of one vector (lanes 2 and
// 3 carry zeros along): every lane takes the operations processFrame takes
// for its channel, in the same order, so the frames come out the same bits
// with half the instructions, and the shapers' choices are made by masks
// instead of branches on the signal.
using OX_Vec4::F4;
using OX_Vec4::splat;

OX_VEC4_INLINE F4 channels(float left, float right) { return F4{left, right, 0.0f, 0.0f}; }

// float(2 b - i) worked out in double, as SvfSection::step does (lanes 0
// and 1). In float, b + b is exact and the difference is rounded once, and a
// float difference rounded through double first is rounded the same (53 bits
// hold twice 24 and two more), so (b + b) - i gives the same bits, with the
// render's denormal flush or without it, but for |b| >= 2^127, where b + b
// overflows and the double form may still give a finite value. That case
// leaves an infinity or a NaN in the section's state, which no later step
// makes finite again: DistortionCore::processFrames runs the float form and
// runs a stretch again in double when a state ends it not finite.
template <bool inFloat>
OX_VEC4_INLINE F4 twiceLess(F4 b, F4 i) {
    if constexpr (inFloat) {
        return (b + b) - i;
    } else {
        const __m128d twice = _mm_mul_pd(_mm_set1_pd(2.0), _mm_cvtps_pd(reinterpret_cast<__m128>(b)));
        return reinterpret_cast<F4>(_mm_cvtpd_ps(_mm_sub_pd(twice, _mm_cvtps_pd(reinterpret_cast<__m128>(i)))));
    }
}

// Whether lanes 0 and 1 are finite.
OX_VEC4_INLINE bool finitePair(F4 v) {
    const F4 zeroIfFinite = v - v;
    return zeroIfFinite[0] == 0.0f && zeroIfFinite[1] == 0.0f;
}

struct SvfLanes {
    F4 ic1, ic2, a1, a2, a3, m0, m1, m2;

    void load(const SvfSection (&f)[2]) {
        ic1 = channels(f[0].ic1, f[1].ic1);
        ic2 = channels(f[0].ic2, f[1].ic2);
        a1 = channels(f[0].a1, f[1].a1);
        a2 = channels(f[0].a2, f[1].a2);
        a3 = channels(f[0].a3, f[1].a3);
        m0 = channels(f[0].m0, f[1].m0);
        m1 = channels(f[0].m1, f[1].m1);
        m2 = channels(f[0].m2, f[1].m2);
    }
    void store(SvfSection (&f)[2]) const {
        for (int32_t c = 0; c < 2; ++c) {
            f[c].ic1 = ic1[c];
            f[c].ic2 = ic2[c];
        }
    }
    template <bool inFloat>
    OX_VEC4_INLINE F4 step(F4 s) {
        const F4 d = s - ic2;
        const F4 band = a1 * ic1 + a2 * d;
        const F4 low = ic2 + a2 * ic1 + a3 * d;
        ic1 = twiceLess<inFloat>(band, ic1);
        ic2 = twiceLess<inFloat>(low, ic2);
        return m0 * s + m1 * band + m2 * low;
    }
    bool finite() const { return finitePair(ic1) && finitePair(ic2); }
};

struct OnePoleLanes {
    F4 y, c;

    void load(const OnePoleLowpass& left, const OnePoleLowpass& right) {
        y = channels(left.y, right.y);
        c = channels(left.c, right.c);
    }
    void store(OnePoleLowpass& left, OnePoleLowpass& right) const {
        left.y = y[0];
        right.y = y[1];
    }
    OX_VEC4_INLINE F4 step(F4 u) {
        y = y + (u - y) * c;
        return y;
    }
};

struct TubeLanes {
    F4 bias;
    OnePoleLanes input, biasFilter, dc;

    void load(const OX_Distortion::TubeStage& left, const OX_Distortion::TubeStage& right) {
        bias = channels(left.bias, right.bias);
        input.load(left.input, right.input);
        biasFilter.load(left.biasFilter, right.biasFilter);
        dc.load(left.dc, right.dc);
    }
    void store(OX_Distortion::TubeStage& left, OX_Distortion::TubeStage& right) const {
        left.bias = bias[0];
        right.bias = bias[1];
        input.store(left.input, right.input);
        biasFilter.store(left.biasFilter, right.biasFilter);
        dc.store(left.dc, right.dc);
    }
    // TubeStage::step per lane.
    OX_VEC4_INLINE F4 step(F4 u) {
        const F4 v = input.step(u + bias);
        const F4 w = -v * v * v;
        const F4 curve = -80.0f * w * (2.0f - w);
        F4 F = v >= 0.0f ? splat(0.0f) : curve;
        F = v < -1.0f ? splat(-80.0f) : F;
        bias = 0.0023f * biasFilter.step(F - 280.0f);
        const F4 D = dc.step(F);
        return (F - D) / 80.0f * 2.1134892f;
    }
};

// OX_Distortion::softClip per lane.
OX_VEC4_INLINE F4 softClipLanes(F4 s) {
    const F4 v = 0.6942f * s;
    const F4 curve = 1.5f * (v - v * v * v / 3.0f);
    return v > 1.0f ? splat(1.0f) : (v < -1.0f ? splat(-1.0f) : curve);
}

using Core = OX_Distortion::DistortionCore;

// The core's states and coefficients in the two channels' lanes.
struct CoreLanes {
    OnePoleLanes dc, highPass, feedbackFilter;
    SvfLanes preLow, preHigh, postLow, postHigh, post[6];
    TubeLanes firstTube, secondTube;
    F4 feedback, inputGains, outputGains;
    int32_t type;
    bool cabinet;

    // Class AB runs a channel's two stages as tube[2c] and tube[2c + 1];
    // the others the channel's first stage as tube[c], a second as tube[c + 2].
    static OX_Distortion::TubeStage& first(Core& core, int32_t c) {
        return core.type == OX_Distortion::kTubeClassAB ? core.tube[2 * c] : core.tube[c];
    }
    static OX_Distortion::TubeStage& second(Core& core, int32_t c) {
        return core.type == OX_Distortion::kTubeClassAB ? core.tube[2 * c + 1] : core.tube[c + 2];
    }

    explicit CoreLanes(Core& core) {
        dc.load(core.dcFilter[0], core.dcFilter[1]);
        highPass.load(core.highPass[0], core.highPass[1]);
        feedbackFilter.load(core.feedbackFilter[0], core.feedbackFilter[1]);
        preLow.load(core.preLow);
        preHigh.load(core.preHigh);
        postLow.load(core.postLow);
        postHigh.load(core.postHigh);
        for (int32_t k = 0; k < 6; ++k) post[k].load(core.post[k]);
        firstTube.load(first(core, 0), first(core, 1));
        secondTube.load(second(core, 0), second(core, 1));
        feedback = channels(core.feedback[0], core.feedback[1]);
        inputGains = splat(core.inputGain);
        outputGains = splat(core.outputGain);
        type = core.type;
        cabinet = core.postMode == OX_Distortion::kGuitarCab;
    }
    void store(Core& core) const {
        dc.store(core.dcFilter[0], core.dcFilter[1]);
        highPass.store(core.highPass[0], core.highPass[1]);
        feedbackFilter.store(core.feedbackFilter[0], core.feedbackFilter[1]);
        preLow.store(core.preLow);
        preHigh.store(core.preHigh);
        postLow.store(core.postLow);
        postHigh.store(core.postHigh);
        for (int32_t k = 0; k < 6; ++k) post[k].store(core.post[k]);
        firstTube.store(first(core, 0), first(core, 1));
        secondTube.store(second(core, 0), second(core, 1));
        core.feedback[0] = feedback[0];
        core.feedback[1] = feedback[1];
    }
    // Whether every filter section's states are finite.
    bool sectionsFinite() const {
        bool finite = preLow.finite() && preHigh.finite() && postLow.finite() && postHigh.finite();
        for (const SvfLanes& section : post) finite = finite && section.finite();
        return finite;
    }
};

// The shaper of type kType on a frame after the input gain.
template <int32_t kType>
OX_VEC4_INLINE F4 shape(CoreLanes& l, F4 s) {
    switch (kType) {
        case OX_Distortion::kTubeClassA:
            return l.firstTube.step(kMinus12Db * s);
        case OX_Distortion::kTubeClassAB: {
            const F4 up = s > 0.0f ? kMinus12Db * s : splat(2.5118864e-11f);
            const F4 down = s < 0.0f ? -kMinus12Db * s : splat(2.5118864e-11f);
            return l.firstTube.step(up) - l.secondTube.step(down);
        }
        case OX_Distortion::kTubeTwoStages: {
            F4 x = s - l.feedback;
            x -= l.highPass.step(x);
            const F4 y1 = l.firstTube.step(kMinus12Db * x);
            const F4 y2 = l.secondTube.step(kMinus12Db * y1);
            l.feedback = l.feedbackFilter.step(y2);
            return y2 + l.feedback;
        }
        case OX_Distortion::kHardClip:
            return s > 1.0f ? splat(1.0f) : (s < -1.0f ? splat(-1.0f) : s);
        case OX_Distortion::kRectify: {
            const F4 e = 2.0f * s * s;
            const F4 r = e > 1.0f ? splat(1.0f) : e * (2.0f - e);
            return r - l.highPass.step(r);
        }
        case OX_Distortion::kFoldback:
            return 2.0f * s / (s * s + 1.0f);
        default:
            return s;  // unshaped
    }
}

// The chain's parts for one frame. Every lane takes processFrame's
// operations for its channel in the same order.

// The DC blocker, the pre tilt, the input gain and the shaper.
template <bool inFloat, int32_t kType>
OX_VEC4_INLINE F4 preChain(CoreLanes& l, F4 s) {
    s -= l.dc.step(s);
    s = l.preLow.step<inFloat>(s);
    s = l.preHigh.step<inFloat>(s) * l.inputGains;
    return shape<kType>(l, s);
}

// The post tilt and the first section of the post filter (the shelf mode).
template <bool inFloat>
OX_VEC4_INLINE F4 postShelfFirst(CoreLanes& l, F4 s) {
    s = l.postLow.step<inFloat>(s);
    s = l.postHigh.step<inFloat>(s);
    return l.post[0].step<inFloat>(s);
}

// The second shelf, the output gain and the clipper into a frame.
template <bool inFloat>
OX_VEC4_INLINE void postShelfLast(CoreLanes& l, F4 s, float* frame) {
    const F4 out = softClipLanes(l.post[5].step<inFloat>(s) * l.outputGains);
    frame[0] = out[0];
    frame[1] = out[1];
}

// The chain over `count` frames in place, a frame at a time.
template <bool inFloat, int32_t kType>
OX_VEC4_INLINE void runFrames(CoreLanes& lanes, float* frames, int32_t count) {
    CoreLanes l = lanes;
    for (int32_t i = 0; i < count; ++i) {
        float* frame = frames + 2 * i;
        F4 s = preChain<inFloat, kType>(l, channels(frame[0], frame[1]));
        if (l.cabinet) {
            s = l.postLow.step<inFloat>(s);
            s = l.postHigh.step<inFloat>(s);
            for (SvfLanes& stage : l.post) s = stage.step<inFloat>(s);
            const F4 out = softClipLanes(s * l.outputGains);
            frame[0] = out[0];
            frame[1] = out[1];
        } else {
            postShelfLast<inFloat>(l, postShelfFirst<inFloat>(l, s), frame);
        }
    }
    lanes = l;
}

// Lanes 0-1 of v, zeros in 2-3, by a mask: the same vector as a shuffle
// with zeros, which the compiler makes a register move (vmovq) that, from a
// high register, the assembler encodes in a form the valgrind tools of
// Debian 12 cannot decode.
OX_VEC4_INLINE F4 lowLanes(F4 v) {
    using I4 = int32_t __attribute__((vector_size(16)));
    return reinterpret_cast<F4>(reinterpret_cast<I4>(v) & I4{-1, -1, 0, 0});
}

// Two filter sections side by side: a's channels in lanes 0-1, b's in 2-3.
OX_VEC4_INLINE SvfLanes pairOf(const SvfLanes& a, const SvfLanes& b) {
    auto both = [](F4 x, F4 y) { return __builtin_shufflevector(x, y, 0, 1, 4, 5); };
    SvfLanes p;
    p.ic1 = both(a.ic1, b.ic1);
    p.ic2 = both(a.ic2, b.ic2);
    p.a1 = both(a.a1, b.a1);
    p.a2 = both(a.a2, b.a2);
    p.a3 = both(a.a3, b.a3);
    p.m0 = both(a.m0, b.m0);
    p.m1 = both(a.m1, b.m1);
    p.m2 = both(a.m2, b.m2);
    return p;
}

// The states of a pair back into its two sections.
OX_VEC4_INLINE void unpair(const SvfLanes& p, SvfLanes& a, SvfLanes& b) {
    const F4 zero{};
    a.ic1 = lowLanes(p.ic1);
    a.ic2 = lowLanes(p.ic2);
    b.ic1 = __builtin_shufflevector(p.ic1, zero, 2, 3, 4, 5);
    b.ic2 = __builtin_shufflevector(p.ic2, zero, 2, 3, 4, 5);
}

// The shelf mode's pipe: how many frames the post tilt's shelves run
// behind the pre tilt's beside them.
constexpr int32_t kPostLag = 3;

// The shelf mode over `count` (at least kPostLag + 2) frames in place, the
// six filter sections in three pairs of a vector's two halves: at frame t
// the pre tilt's low shelf runs frame t beside the post tilt's low shelf on
// frame t - kPostLag, the two high shelves likewise, and the post filter's
// first shelf frame t - kPostLag beside its second on frame
// t - kPostLag - 1, which is then written. Each section still takes its
// frames in order, so every value is the one the frame-at-a-time run makes.
// A pair's step waits for both its halves, so the post shelves' frame, which
// waits on the shaper, holds up the pre shelves' beside it: one frame apart,
// every frame waited on the last one's pre shelves and shaper in a row;
// kPostLag frames apart, that chain spreads over kPostLag frames and the
// shaper's own (its bias and filters) sets the pace. The first frames fill
// the pipe and the last empty it a section at a time.
template <int32_t kType>
OX_VEC4_INLINE void runShelfPiped(CoreLanes& lanes, float* frames, int32_t count) {
    CoreLanes l = lanes;
    auto in = [frames](int32_t t) { return channels(frames[2 * t], frames[2 * t + 1]); };
    // Pre chain of frames 0 .. kPostLag, the first post shelves of frame 0;
    // shaped[j] holds frame t - kPostLag + j at the turn for frame t.
    F4 shaped[kPostLag];
    const F4 shaped0 = preChain<true, kType>(l, in(0));
#pragma GCC unroll 4
    for (int32_t j = 0; j < kPostLag; ++j) shaped[j] = preChain<true, kType>(l, in(1 + j));
    F4 firstPost = postShelfFirst<true>(l, shaped0);

    SvfLanes lowShelves = pairOf(l.preLow, l.postLow);
    SvfLanes highShelves = pairOf(l.preHigh, l.postHigh);
    SvfLanes postShelves = pairOf(l.post[0], l.post[5]);
    for (int32_t t = kPostLag + 1; t < count; ++t) {
        // Lanes 0-1: frame t after the DC blocker; 2-3: frame t - kPostLag shaped.
        F4 x = in(t);
        x -= l.dc.step(x);
        const F4 low = lowShelves.step<true>(__builtin_shufflevector(x, shaped[0], 0, 1, 4, 5));
        const F4 high = highShelves.step<true>(low);
        const F4 next = shape<kType>(l, lowLanes(high) * l.inputGains);
        // Lanes 0-1: frame t - kPostLag into the first post shelf; 2-3:
        // frame t - kPostLag - 1 into the second.
        const F4 post = postShelves.step<true>(__builtin_shufflevector(high, firstPost, 2, 3, 4, 5));
        const F4 out = softClipLanes(post * l.outputGains);
        frames[2 * (t - kPostLag - 1)] = out[2];
        frames[2 * (t - kPostLag - 1) + 1] = out[3];
#pragma GCC unroll 4
        for (int32_t j = 0; j + 1 < kPostLag; ++j) shaped[j] = shaped[j + 1];
        shaped[kPostLag - 1] = next;
        firstPost = post;
    }
    unpair(lowShelves, l.preLow, l.postLow);
    unpair(highShelves, l.preHigh, l.postHigh);
    unpair(postShelves, l.post[0], l.post[5]);
    // Frame count - kPostLag - 1 through the second shelf, the last
    // kPostLag frames through both.
    postShelfLast<true>(l, lowLanes(firstPost), frames + 2 * (count - kPostLag - 1));
#pragma GCC unroll 4
    for (int32_t j = 0; j < kPostLag; ++j)
        postShelfLast<true>(l, postShelfFirst<true>(l, shaped[j]), frames + 2 * (count - kPostLag + j));
    lanes = l;
}

// runFrames with the shaper chosen once for the stretch; in float, the shelf
// mode's stretches of three frames or more through the pipe.
template <bool inFloat, int32_t kType>
OX_VEC4_INLINE void runFramesOf(CoreLanes& lanes, float* frames, int32_t count) {
    if constexpr (inFloat) {
        if (!lanes.cabinet && count >= kPostLag + 2) return runShelfPiped<kType>(lanes, frames, count);
    }
    runFrames<inFloat, kType>(lanes, frames, count);
}

template <bool inFloat>
OX_VEC4_INLINE void runShapedBody(CoreLanes& lanes, float* frames, int32_t count) {
    switch (lanes.type) {
        case OX_Distortion::kTubeClassA: return runFramesOf<inFloat, OX_Distortion::kTubeClassA>(lanes, frames, count);
        case OX_Distortion::kTubeClassAB: return runFramesOf<inFloat, OX_Distortion::kTubeClassAB>(lanes, frames, count);
        case OX_Distortion::kTubeTwoStages:
            return runFramesOf<inFloat, OX_Distortion::kTubeTwoStages>(lanes, frames, count);
        case OX_Distortion::kHardClip: return runFramesOf<inFloat, OX_Distortion::kHardClip>(lanes, frames, count);
        case OX_Distortion::kRectify: return runFramesOf<inFloat, OX_Distortion::kRectify>(lanes, frames, count);
        case OX_Distortion::kFoldback: return runFramesOf<inFloat, OX_Distortion::kFoldback>(lanes, frames, count);
        default: return runFramesOf<inFloat, 99>(lanes, frames, count);  // unshaped
    }
}

// A stretch in the baseline build or, where the processor has AVX, in one
// compiled for it: three-operand instructions without the register copies
// the two-operand ones make; only AVX (no FMA, nothing contracted), so the
// same bits.
template <bool inFloat>
void runShapedBaseline(CoreLanes& lanes, float* frames, int32_t count) {
    runShapedBody<inFloat>(lanes, frames, count);
}
#if defined(__x86_64__)
template <bool inFloat>
__attribute__((target("avx"))) void runShapedAvx(CoreLanes& lanes, float* frames, int32_t count) {
    runShapedBody<inFloat>(lanes, frames, count);
}
const bool kDistortionHasAvx = OX_CpuFeatures::hasAvx();
std::atomic<bool> gDistortionBaselineOnly{false};
#endif

template <bool inFloat>
void runShaped(CoreLanes& lanes, float* frames, int32_t count) {
#if defined(__x86_64__)
    if (kDistortionHasAvx && !gDistortionBaselineOnly.load(std::memory_order_relaxed))
        return runShapedAvx<inFloat>(lanes, frames, count);
#endif
    runShapedBaseline<inFloat>(lanes, frames, count);
}

}  // namespace
#endif

bool OX_Distortion::hasWidePath() {
#if defined(__SSE2__) && defined(__x86_64__)
    return kDistortionHasAvx;
#else
    return false;
#endif
}

void OX_Distortion::useBaselineOnly(bool baselineOnly) {
#if defined(__SSE2__) && defined(__x86_64__)
    gDistortionBaselineOnly.store(baselineOnly, std::memory_order_relaxed);
#else
    (void)baselineOnly;
#endif
}

void OX_Distortion::DistortionCore::processFrames(float* frames, int32_t count) {
#if defined(__SSE2__)
    // Stretches of at most kMaxFrames, so that a stretch's input can be kept
    // for the run in double. The core's records change only when a stretch
    // is done: the lanes hold the states meanwhile.
    alignas(16) float input[2 * kMaxFrames];
    for (int32_t at = 0; at < count; at += kMaxFrames) {
        float* stretch = frames + 2 * at;
        const int32_t length = std::min(kMaxFrames, count - at);
        CoreLanes lanes(*this);
        if (lanes.sectionsFinite()) {
            std::memcpy(input, stretch, sizeof(float) * 2 * size_t(length));
            runShaped<true>(lanes, stretch, length);
            if (lanes.sectionsFinite()) {
                lanes.store(*this);
                continue;
            }
            // A state went out of range in float: the stretch again in double.
            std::memcpy(stretch, input, sizeof(float) * 2 * size_t(length));
            lanes = CoreLanes(*this);
        }
        runShaped<false>(lanes, stretch, length);
        lanes.store(*this);
    }
#else
    for (int32_t i = 0; i < count; ++i) processFrame(frames + 2 * i);
#endif
}

// --- voice ---------------------------------------------------------------------------

void OX_Distortion::DistortionVoice::reset() {
    std::memset(&up1, 0, sizeof up1);
    std::memset(&up2, 0, sizeof up2);
    std::memset(&down1, 0, sizeof down1);
    std::memset(&down2, 0, sizeof down2);
    core.reset();
    quietSamples = 0;
    heldOutput[0] = heldOutput[1] = 0.0f;
}

OX_AudioObject::RestKind OX_Distortion::DistortionVoice::restKind() {
    const float fs = globals->sampleRate;
    return OX_ModuleKit::usableSampleRate(fs) && quietSamples >= int32_t(kRestSeconds * fs) ? kStill : kAwake;
}

void OX_Distortion::DistortionVoice::process(int32_t firstChunk, int32_t chunkCount) {
    if (!OX_ModuleKit::usableSampleRate(globals->sampleRate)) {
        OX_ModuleKit::passThrough(globals, entry, firstChunk, chunkCount);
        return;
    }
    const auto* p = static_cast<const Parameters*>(entry->parameters);
    const int32_t n = OX_ModuleKit::kChunkSamples * chunkCount;
    float* inL = OX_ModuleKit::audioChunk(globals, entry->inputChannel, firstChunk);
    float* inR = inL + OX_ModuleKit::kSpanSamples;
    float* outL = OX_ModuleKit::audioChunk(globals, entry->outputChannel, firstChunk);
    float* outR = outL + OX_ModuleKit::kSpanSamples;
    const bool silentLeft = OX_ModuleKit::screenSilent(inL, n);
    const bool silentRight = OX_ModuleKit::screenSilent(inR, n);

    const float fs = globals->sampleRate;
    const bool silentInput = silentLeft && silentRight;
    const int32_t restAfter = int32_t(kRestSeconds * fs);
    // At rest the output is silence, not the value the chain held: that is
    // the few millionths at which the tube stages' DC filters stop short of
    // their input in float, a constant that would keep everything after the
    // distortion, and the engine, from ever falling silent and resting.
    if (silentInput && quietSamples >= restAfter) {
        std::fill(outL, outL + n, 0.0f);
        std::fill(outR, outR + n, 0.0f);
        return;
    }
    const int32_t N = oversamplingFactor(fs);
    const float R = float(N) * fs;
    core.type = p->type;
    if (!designed || fs != designedRate || std::memcmp(p, &designedFor, sizeof designedFor) != 0) {
        // 110 Hz at 69 on the semitone scale; kept below half the raised rate.
        float fc = 110.0f * OX_FastMath::fastExp2((p->centerFreq - 69.0f) / 12.0f);
        fc = OX_FastMath::limitRange(fc, 0.0f, 0.4999f * R);
        core.setSampleRate(R);
        const float g0 = std::tan(kPi * fc / R);
        core.setTilt(core.preLow, core.preHigh, g0, p->preTilt);
        core.setTilt(core.postLow, core.postHigh, g0, p->postTilt);
        core.setPostFilter(p->postFilter, p->low, p->high);
        core.inputGain = float(std::exp(double(p->input) * kDbToLog));
        const double cabinetTrim = core.postMode == kGuitarCab ? -6.0 : 0.0;
        core.outputGain = float(std::exp((double(p->output) + cabinetTrim) * kDbToLog));
        std::memcpy(&designedFor, p, sizeof designedFor);
        designedRate = fs;
        designed = true;
    }
    if (n <= 0) return;

    alignas(16) float frames[2 * kMaxFrames];
    if (N == 4) {
        OX_Polyphase::upsample4x(frames, inL, inR, n, up1, up2);
    } else if (N == 2) {
        OX_Polyphase::upsample2x(frames, inL, inR, n, up1);
    } else {
        for (int32_t i = 0; i < n; ++i) {
            frames[2 * i] = inL[i];
            frames[2 * i + 1] = inR[i];
        }
    }
    const int32_t total = N * n;
    core.processFrames(frames, total);
    if (N == 4) {
        OX_Polyphase::downsample4x(outL, outR, frames, n, down1, down2);
    } else if (N == 2) {
        OX_Polyphase::downsample2x(outL, outR, frames, n, down1);
    } else {
        for (int32_t i = 0; i < n; ++i) {
            outL[i] = frames[2 * i];
            outR[i] = frames[2 * i + 1];
        }
    }
    // The largest move, NaNs left out (as fmax leaves them), by comparisons
    // the compiler keeps inline instead of two library calls a sample.
    float moved = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float left = std::fabs(outL[i] - heldOutput[0]);
        const float right = std::fabs(outR[i] - heldOutput[1]);
        if (left > moved) moved = left;
        if (right > moved) moved = right;
    }
    if (silentInput && moved < kRestLevel) {
        quietSamples = std::min(quietSamples + n, restAfter);
    } else {
        quietSamples = 0;
        heldOutput[0] = outL[n - 1];
        heldOutput[1] = outR[n - 1];
    }
}

// --- module -----------------------------------------------------------------------

OX_Distortion::OX_Distortion(OX_EngineServices* owner, const char* text) : OX_SimpleAudioObject(owner, text) {
    setLayout(perChannelInstances | takesGateEvents | switchable, kParameterCount, 2, 0, 0);
}

int32_t OX_Distortion::getInstanceStateSize() { return sizeof(Parameters); }

const ParamInfo* OX_Distortion::getParameterInfo(int32_t index) {
    if (index < 0 || index >= kParameterCount) return nullptr;
    return &kParameters[size_t(index)];
}

int32_t OX_Distortion::getValueNames(int32_t index, const OX_String32** names) {
    if (names) *names = nullptr;
    if (index == kType) {
        if (names) *names = kTypeNames;
        return 6;
    }
    if (index == kPostFilter) {
        if (names) *names = kPostFilterNames;
        return 2;
    }
    return 0;
}

void* OX_Distortion::getParameterPointer(int32_t index) {
    if (index < 0 || index >= kParameterCount || !instanceState) return nullptr;
    return static_cast<uint8_t*>(instanceState) + 4 * kBlockPosition[index];
}

OX_SimpleAudioObject::Voice* OX_Distortion::createVoice(void* place) {
    std::memset(place, 0, kVoiceBytes);
    auto* voice = new (place) DistortionVoice();
    voice->core.init();
    return voice;
}

int32_t OX_Distortion::getVoiceSize() {
    static_assert(sizeof(DistortionVoice) <= kVoiceBytes, "the distortion voice fits its 3216 bytes");
    return kVoiceBytes;
}

// The oscillator block against the reference render (its voice procedure as
// it was before the kernels were rewritten): a table of patches that uses
// every oscillator mode, PD wave, fractal type, FM and PM resolution, map,
// filter output, link, high-pass setting, both variants, both qualities and
// several rates and call splits, with moving modulation. After the first
// 100 ms both channels agree within 1e-4 (-80 dBFS).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvexFrame/dsp/OX_FastMath.h"
#include "ObjectLibrary/OX_ModMapper.h"
#include "OscRig.h"
#include "TestEnv.h"
#include "Velorin_OscReference.h"

using producttest::OscRig;
using Osc = Velorin_Osc;

namespace {

constexpr float kTolerance = 1e-4f;

// Moving engine modulation: envelopes, wheels, LFO waves, mappers and ramps
// as smooth or stepped functions of time, written for one 64-sample span.
void driveLanes(OscRig& rig, int32_t span) {
    const double rate = rig.globals()->sampleRate;
    auto fill = [&](int32_t lane, auto f) {
        for (int32_t j = 0; j < 16; ++j) rig.lane(lane)[j] = float(f((double(span) * 64.0 + 4.0 * j) / rate));
    };
    for (int32_t k = 0; k < 4; ++k)
        fill(Osc::kEnvelopeSource + k, [k](double t) {
            return std::min(1.0, t * 20.0 * (k + 1)) * (0.5 + 0.5 * std::exp(-t * (3.0 + k)));
        });
    fill(Osc::kModWheelSource, [](double t) { return 0.5 + 0.5 * std::sin(2.0 * M_PI * 1.5 * t); });
    fill(Osc::kPitchWheelSource, [](double t) { return 0.2 * std::sin(2.0 * M_PI * 0.7 * t); });
    fill(Osc::kBreathSource, [](double t) { return 0.3 + 0.1 * t; });
    fill(Osc::kExpressionSource, [](double) { return 0.6; });
    fill(Osc::kGateSource, [](double) { return 1.0; });
    fill(OscRig::kVelocityLane, [](double) { return 0.8; });
    fill(OscRig::kVelocityLane + 1, [](double t) { return 0.2 + 0.1 * std::sin(2.0 * M_PI * 2.0 * t); });
    fill(OscRig::kRandomLane, [](double) { return 0.37; });
    fill(OscRig::kAlternateLane, [](double) { return 1.0; });
    fill(OscRig::kStackLane, [](double) { return 0.25; });
    auto triangle = [](double t, double f) { return 4.0 * std::fabs(t * f - std::floor(t * f + 0.5)) - 1.0; };
    fill(OscRig::kModMapLane, [&](double t) { return triangle(t, 2.5); });
    fill(OscRig::kModMapLane + 1, [&](double t) { return 0.5 * triangle(t, 0.8); });
    fill(OscRig::kRampLane, [](double t) { return std::min(1.0, 3.0 * t); });
    fill(OscRig::kRampLane + 1, [](double t) { return std::max(0.0, 1.0 - 2.0 * t); });
    for (int32_t l = 0; l < 2; ++l) {
        const double f = l ? 1.3 : 4.5;
        fill(OscRig::kLfoLane + 4 * l, [&](double t) { return triangle(t, f); });
        fill(OscRig::kLfoLane + 4 * l + 1, [&](double t) { return triangle(t, f) >= 0.0 ? 1.0 : -1.0; });
        fill(OscRig::kLfoLane + 4 * l + 2, [&](double t) {
            const uint32_t step = uint32_t(t * 10.0 * f) * 2654435761u + uint32_t(l);
            return double(step >> 8) / double(1u << 24) * 2.0 - 1.0;
        });
        fill(OscRig::kLfoLane + 4 * l + 3, [&](double t) { return std::sin(2.0 * M_PI * f * t); });
    }
}

struct Case {
    std::string name;
    std::function<void(OscRig&)> patch;
    int32_t quality = 1;
    float rate = 48000.0f;
    bool calibrated = true;
    producttest::ChunkPattern pattern = {4};
};

struct Stereo {
    std::vector<float> left, right;
};

// A tap map slot whose ten levels hold a bright waveform (level L with the
// harmonics of its band), as a mapper publishes them.
OX_TapMapSlot& tapMaps() {
    static OX_TapMapSlot slot;
    static const bool built = [] {
        if (!slot.allocate()) return false;
        float* maps = slot.beginBuild();
        for (int32_t level = 0; level < OX_TapMapSlot::kLevels; ++level)
            for (int32_t i = 0; i < OX_TapMapSlot::kLevelStride; ++i) {
                const double x = 2.0 * M_PI * double(i % OX_TapMapSlot::kCycle) / OX_TapMapSlot::kCycle;
                double v = 0.0;
                for (int32_t h = 1; h <= (level ? (1 << (10 - level)) : 64) && h <= 64; ++h)
                    v += std::sin(double(h) * x) / double(h);
                maps[level * OX_TapMapSlot::kLevelStride + i] = float(0.5 * v);
            }
        slot.publish();
        return true;
    }();
    (void)built;
    return slot;
}

// The case's rig with a held key (the case's own patch, or `patch`).
std::unique_ptr<OscRig> caseRig(const Case& c, float key, const std::function<void(OscRig&)>& patch = nullptr) {
    // The catch phases and random resets draw from the process-wide generator.
    OX_FastMath::setQuickRandomState(0, 0);
    auto rig = std::make_unique<OscRig>(c.rate, c.quality);
    rig->osc->setMapTables(&tapMaps(), nullptr);
    rig->holdKey(key);
    (patch ? patch : c.patch)(*rig);
    rig->harness->reset();
    // Random phase resets: the reference draws from the process-wide
    // generator, the block from the voice's own; both start from the same words.
    OX_FastMath::setQuickRandomState(0, 0);
    rig->voice()->phaseRandom[0] = rig->voice()->phaseRandom[1] = 0;
    if (!c.calibrated) rig->harness->entry()->processFunction = &Velorin_OscVoice::renderUncalibrated;
    return rig;
}

// The voice-group tables compare many renders; the sanitizer trees play a
// shorter stretch of each (every path still runs for dozens of spans).
constexpr double kGroupSeconds = velorin::test::kSanitizerTree ? 0.04 : 0.1;

int32_t caseSpans(const Case& c, double seconds) { return int32_t(seconds * c.rate / 64.0); }

Stereo renderCase(const Case& c, bool reference, double seconds, float key = 57.0f,
                  const std::function<void(OscRig&)>& patch = nullptr) {
    std::optional<oscreference::ScopedReference> useReference;
    if (reference) useReference.emplace();
    const std::unique_ptr<OscRig> rig = caseRig(c, key, patch);
    for (int32_t s = 0; s < caseSpans(c, seconds); ++s) {
        driveLanes(*rig, s);
        rig->render(64, c.pattern);
    }
    return {rig->left, rig->right};
}

// --- the patches -----------------------------------------------------------------------

void defaultLike(OscRig& r) { producttest::defaultPatchBlock(r.P); }

// The same with the PD amount of oscillator 1 following envelope 2.
void defaultModulated(OscRig& r) {
    producttest::defaultPatchBlock(r.P);
    r.P->pdModDepth[0] = 30.0f;
    r.P->pdSource[0] = Osc::kAdsr1 + 1;
}

// Oscillators 3 and 4 sounding beside the first two, both through multiple
// 4 into filter 1's second input.
void fourOscillatorsIntoFilter1(Velorin_OscParams* p) {
    p->pdValue[2] = 25.0f;
    p->volume[2] = 30.0f;
    p->tune[2] = 12.0f;
    p->pdWave1[3] = 4;
    p->volume[3] = 45.0f;
    p->tune[3] = -12.0f;
    p->in1A[3] = Osc::kOsc1 + 2;
    p->in1B[3] = Osc::kOsc1 + 3;
    p->filterInputB[0] = Osc::kMultiple1 + 3;
}

// Every oscillator on its own output pair through the multiples: o + 1 on
// the left, the rest mixed on the right.
void allOscillatorsOut(OscRig& r) {
    Velorin_OscParams* p = r.P;
    p->in1A[0] = Osc::kOsc1;
    p->in1B[0] = Osc::kOsc1 + 1;
    p->in2A[0] = Osc::kOsc1 + 2;
    p->in2B[0] = Osc::kOsc1 + 3;
    p->gain12[0] = 60.0f;
    p->gain34[0] = 40.0f;
    p->outSource1 = Osc::kMultiple1;
    p->outSource2 = Osc::kOscRaw1 + 3;
    p->outSource2B = Osc::kOsc1 + 1;
}

// A bell's form: oscillators 1 to 3 heard, oscillator 1 phase-modulated by
// oscillator 2, oscillator 3 quiet and an octave and a half up. A group
// steps two such voices' four oscillators in one eight-lane vector with
// their modulation.
void bell(OscRig& r) {
    Velorin_OscParams* p = r.P;
    producttest::defaultPatchBlock(p);
    p->pmSource[0] = Osc::kOsc1 + 1;
    p->pmDepth[0] = 40.0f;
    p->pmResolution[0] = 1;
    p->tune[1] = 7.0f;
    p->tune[2] = 19.0f;
    p->volume[2] = 20.0f;
    p->in2A[0] = Osc::kOsc1 + 2;
}

// Each modulation input from one source for some oscillators and from
// "none" for the others, every oscillator with a depth for each (the
// factory sounds' usual form, with depths left behind): a step reads the
// source once for the lanes it modulates, and voices sharing oscillator
// vectors read only the lanes that move. An unmodulated lane that took the
// source, a modulated one that missed it, or a lane that took another
// voice's value shows (the PD input is the key, which differs by voice).
void oneSourcePerInput(OscRig& r) {
    Velorin_OscParams* p = r.P;
    producttest::defaultPatchBlock(p);
    for (int32_t o = 0; o < 4; ++o) {
        p->fmDepth[o] = 30.0f;
        p->pdModDepth[o] = 45.0f;
        p->pdValue[o] = 30.0f;
        p->volumeModDepth[o] = 60.0f;
        p->fractalModDepth[o] = 1.5f;
        p->tune[o] = 5.0f * float(o);
    }
    p->fmSource[0] = Osc::kAdsr1 + 1;
    p->pdSource[1] = Osc::kKey1;
    p->volumeSource[0] = Osc::kLfo2Tri;
    for (const int32_t o : {0, 1}) {
        p->fractalType[o] = 2;
        p->fractalValue[o] = 0.8f;
    }
    p->fractalSource[1] = Osc::kAdsr1 + 2;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    all.push_back({"default-like High", defaultLike});
    all.push_back({"default-like, PD modulated", defaultModulated});
    all.push_back({"default-like Good", defaultLike, 0});
    all.push_back({"default-like Good 44100 split", defaultLike, 0, 44100.0f, true, {1, 1, 2}});
    all.push_back({"default-like High 96000 split", defaultLike, 1, 96000.0f, true, {3, 1}});
    all.push_back({"default-like uncalibrated", defaultModulated, 1, 44100.0f, false});
    // A lag reads oscillator 1 before the step's oscillators run: it follows
    // their previous value, also where a group runs two voices' oscillators
    // in one vector.
    all.push_back({"default-like, a lag following oscillator 1", [](OscRig& r) {
                       producttest::defaultPatchBlock(r.P);
                       r.P->lagInput[1] = Osc::kOsc1;
                       r.P->lagTime[0] = 0.2f;
                       r.P->outSource2 = Osc::kLag1A + 1;
                   }});
    // Oscillator 1 follows filter 1's low-pass, which the outputs also
    // read: each step's oscillators see the previous step's filter output,
    // also where a group runs the next step's work between the filters'.
    all.push_back({"default-like, oscillator 1 phase-modulated by filter 1", [](OscRig& r) {
                       producttest::defaultPatchBlock(r.P);
                       r.P->pmSource[0] = Osc::kLowpass1;
                       r.P->pmDepth[0] = 40.0f;
                   }});
    all.push_back({"one source per modulation input, the other oscillators unmodulated", oneSourcePerInput});
    // The engine's noise on the bus through the quantiser into oscillator
    // 1's frequency, and nothing else of the helpers: a group's steps
    // before the filters then leave out the tests for the helpers no voice
    // runs, and must still write the noise and run the quantiser.
    all.push_back({"default-like, quantised noise modulating oscillator 1", [](OscRig& r) {
                       producttest::defaultPatchBlock(r.P);
                       r.P->quantiserSource = Osc::kWhite;
                       r.P->quantiserSteps = 3.0f;
                       r.P->fmSource[0] = Osc::kQuantiser1;
                       r.P->fmDepth[0] = 20.0f;
                   }});
    all.push_back({"tune modes and fine types", [](OscRig& r) {
                       Velorin_OscParams* p = r.P;
                       allOscillatorsOut(r);
                       const float tunes[4] = {-7.0f, 2.0f, 3.0f, 440.0f};
                       const float fines[4] = {30.0f, 15.0f, -12.0f, 0.5f};
                       for (int32_t o = 0; o < 4; ++o) {
                           p->tuneMode[o] = o + 1;
                           p->tune[o] = tunes[o];
                           p->fineType[o] = o;
                           p->fine[o] = fines[o];
                           p->phaseReset[o] = o % 3;
                           p->phase[o] = 10.0f * float(o);
                       }
                       p->tuneMode[3] = 4;  // clocked
                   }});
    for (int32_t wave = 0; wave < 8; wave += 2)
        all.push_back({"PD waves " + std::to_string(wave), [wave](OscRig& r) {
                           Velorin_OscParams* p = r.P;
                           allOscillatorsOut(r);
                           for (int32_t o = 0; o < 4; ++o) {
                               p->pdWave1[o] = (wave + o) % 8;
                               p->pdWave2[o] = o == 0 ? 0 : (wave + 3 * o) % 8 + 1;
                               p->pdValue[o] = 20.0f + 25.0f * float(o);
                               p->pdSource[o] = o < 2 ? int32_t(Osc::kLfo1Tri) : int32_t(Osc::kAdsr1);
                               p->pdModDepth[o] = o < 2 ? 40.0f : -60.0f;
                               p->tune[o] = 12.0f * float(o);
                           }
                       }});
    all.push_back({"fractals with modulation", [](OscRig& r) {
                       Velorin_OscParams* p = r.P;
                       allOscillatorsOut(r);
                       for (int32_t o = 0; o < 4; ++o) {
                           p->fractalType[o] = o;
                           p->fractalValue[o] = 0.5f + 0.6f * float(o);
                           p->fractalSource[o] = o & 1 ? int32_t(Osc::kLfo2Tri) : int32_t(Osc::kAdsr1 + 2);
                           p->fractalModDepth[o] = 1.5f;
                           p->pdValue[o] = 15.0f;
                       }
                   }});
    for (int32_t res = 0; res < 8; res += 2)
        all.push_back({"FM and PM resolutions " + std::to_string(res), [res](OscRig& r) {
                           Velorin_OscParams* p = r.P;
                           allOscillatorsOut(r);
                           for (int32_t o = 0; o < 4; ++o) {
                               p->pmResolution[o] = (res + o) % 8;
                               p->pmSource[o] = Osc::kOsc1 + (o + 1) % 4;
                               p->pmDepth[o] = 35.0f;
                               p->fmResolution[o] = (res / 2 + o) % 3;
                               p->fmSource[o] = o == 3 ? int32_t(Osc::kLfo1Tri) : int32_t(Osc::kOscRaw1 + o + 1);
                               p->fmDepth[o] = 25.0f;
                               p->volumeSource[o] = Osc::kAdsr1 + o;
                               p->volumeModDepth[o] = 50.0f;
                               p->tune[o] = 5.0f * float(o);
                           }
                       }});
    all.push_back({"tap maps and vibrato", [](OscRig& r) {
                       Velorin_OscParams* p = r.P;
                       allOscillatorsOut(r);
                       p->map[0] = 1;
                       p->map[1] = 1;
                       p->map[2] = 2;  // a missing map reads the cosine
                       p->tune[1] = 36.0f;
                       p->vibratoDepth = 40.0f;
                   }});
    // All four oscillators read, nothing modulating them, two multiples
    // into filter 1: a group shares two voices' four oscillators in one
    // vector (with every lane reading the cosine, or one a tap map).
    for (const int32_t map : {0, 1})
        all.push_back({"four still oscillators into filter 1, map " + std::to_string(map), [map](OscRig& r) {
                           Velorin_OscParams* p = r.P;
                           producttest::defaultPatchBlock(p);
                           fourOscillatorsIntoFilter1(p);
                           p->map[3] = map;
                       }});
    all.push_back({"four filters, offset link, engine FM", [](OscRig& r) {
                       Velorin_OscParams* p = r.P;
                       p->pdValue[0] = 60.0f;
                       p->pdWave1[1] = 3;
                       p->tune[1] = 7.0f;
                       for (int32_t f = 0; f < 4; ++f) {
                           p->filterInput[f] = Osc::kOsc1 + (f & 1);
                           p->filterInputB[f] = f == 2 ? int32_t(Osc::kPink) : 0;
                           p->filterInputGain[f] = -20.0f + 15.0f * float(f);
                           p->cutoff[f] = 50.0f + 15.0f * float(f);
                           p->resonance[f] = 20.0f * float(f);
                           p->keyFollow[f] = 25.0f * float(f);
                       }
                       p->cutoff[1] = 12.0f;  // an offset from filter 1
                       p->filterLink = 1;
                       p->filterFmSource1[0] = Osc::kLfo1Tri;
                       p->filterFmDepth1[0] = 20.0f;
                       p->resonanceModSource[0] = Osc::kLfo2Tri;
                       p->resonanceModDepth[0] = 50.0f;
                       p->filterFmSource1[2] = Osc::kEnvelopeSource;  // engine sources for 3 and 4
                       p->filterFmDepth1[2] = 30.0f;
                       p->filterFmSource2[3] = Osc::kModWheelSource;
                       p->filterFmDepth2[3] = -25.0f;
                       p->filterHighPass = 0;
                       p->outSource1 = Osc::kHighpass1;
                       p->outSource1B = Osc::kFilter3LP;
                       p->outSource2 = Osc::kBP2;
                       p->outSource2B = Osc::kFilter4HP;
                   }});
    all.push_back({"spread link, tapped outputs, strong resonance", [](OscRig& r) {
                       Velorin_OscParams* p = r.P;
                       p->pdValue[0] = 80.0f;
                       p->filterInput[0] = Osc::kOsc1;
                       p->filterInput[1] = Osc::kOsc1;
                       p->filterInputB[1] = Osc::kWhite;
                       p->cutoff[0] = 70.0f;
                       p->cutoff[1] = 30.0f;
                       p->resonance[0] = 85.0f;
                       p->resonance[1] = 95.0f;
                       p->filterInputGain[0] = 30.0f;
                       p->filterFmSource2[1] = Osc::kAdsr1;
                       p->filterFmDepth2[1] = 20.0f;
                       p->filterLink = 2;
                       p->filterHighPass = 1;
                       p->in1A[0] = Osc::kLP6_1;
                       p->in1B[0] = Osc::kLP12_2;
                       p->in2A[0] = Osc::kLP18_1;
                       p->in2B[0] = Osc::kBP1;
                       p->outSource1 = Osc::kMultiple1;
                       p->outSource2 = Osc::kLowpass2;
                       p->outSource2B = Osc::kHighpass2;
                   }});
    // Spread link with only filter 1 heard: filter 1's cutoff comes from
    // filter 2's, so filter 2's modulation must reach it although filter 2
    // itself is heard by nobody.
    all.push_back({"spread link, only filter 1 heard, filter 2 modulated", [](OscRig& r) {
                       Velorin_OscParams* p = r.P;
                       p->pdValue[0] = 60.0f;
                       p->filterInput[0] = Osc::kOsc1;
                       p->filterInput[1] = Osc::kOsc1;
                       p->cutoff[0] = 60.0f;
                       p->cutoff[1] = 75.0f;
                       p->resonance[0] = 50.0f;
                       p->filterInputGain[0] = 30.0f;
                       p->filterFmSource1[1] = Osc::kLfo1Tri;
                       p->filterFmDepth1[1] = 40.0f;
                       p->filterFmSource2[1] = Osc::kAdsr1;
                       p->filterFmDepth2[1] = 25.0f;
                       p->resonanceModSource[1] = Osc::kLfo2Tri;
                       p->resonanceModDepth[1] = 30.0f;
                       p->filterLink = 2;
                       p->outSource1 = Osc::kLowpass1;
                       p->outSource2 = Osc::kLowpass1;
                   }});
    // Filters 1 and 2 heard, filter 3 read by a multiple alone (which moves
    // oscillator 2's PD amount), filter 4 fed and modulated but read by
    // nobody: only filters with an output read gather their inputs, and a
    // filter a helper reads is one of them.
    all.push_back({"filters 1 and 2 heard, 3 read by a multiple, 4 unheard", [](OscRig& r) {
                       Velorin_OscParams* p = r.P;
                       p->pdValue[0] = 50.0f;
                       p->tune[1] = 7.0f;
                       for (int32_t f = 0; f < 4; ++f) {
                           p->filterInput[f] = Osc::kOsc1 + (f & 1);
                           p->cutoff[f] = 40.0f + 12.0f * float(f);
                           p->resonance[f] = 30.0f + 10.0f * float(f);
                       }
                       p->filterFmSource1[0] = Osc::kLfo1Tri;
                       p->filterFmDepth1[0] = 15.0f;
                       p->filterFmSource2[1] = Osc::kAdsr1;
                       p->filterFmDepth2[1] = 25.0f;
                       p->filterFmSource1[2] = Osc::kEnvelopeSource;
                       p->filterFmDepth1[2] = 30.0f;
                       p->filterFmSource1[3] = Osc::kModWheelSource;
                       p->filterFmDepth1[3] = 20.0f;
                       p->in1A[1] = Osc::kFilter3LP;
                       p->pdSource[1] = Osc::kMultiple1 + 1;
                       p->pdModDepth[1] = 40.0f;
                       p->outSource1 = Osc::kLowpass1;
                       p->outSource2 = Osc::kLowpass2;
                   }});
    // Filters 1 and 3 heard (a group steps two such voices' four heard
    // filters as one vector), resonance modulated: a lane picked from the
    // wrong filter shows.
    all.push_back({"filters 1 and 3 heard, resonance modulated", [](OscRig& r) {
                       Velorin_OscParams* p = r.P;
                       p->pdValue[0] = 50.0f;
                       p->tune[1] = 7.0f;
                       p->filterInput[0] = Osc::kOsc1;
                       p->filterInput[2] = Osc::kOsc1 + 1;
                       p->filterInputGain[0] = 10.0f;
                       p->filterInputGain[2] = -10.0f;
                       p->cutoff[0] = 55.0f;
                       p->cutoff[2] = 70.0f;
                       p->resonance[0] = 40.0f;
                       p->resonance[2] = 60.0f;
                       p->filterFmSource1[0] = Osc::kLfo1Tri;
                       p->filterFmDepth1[0] = 20.0f;
                       p->filterFmSource1[2] = Osc::kEnvelopeSource;
                       p->filterFmDepth1[2] = 25.0f;
                       p->resonanceModSource[0] = Osc::kLfo2Tri;
                       p->resonanceModDepth[0] = 40.0f;
                       p->outSource1 = Osc::kLowpass1;
                       p->outSource2 = Osc::kFilter3LP;
                   }});
    // Filters 1 and 2 heard by the outputs alone, with oscillator 2 straight
    // to the left as well: a group that moved a step's oscillators on before
    // the step before it had sent its outputs out would play the next
    // step's oscillator.
    all.push_back({"filters 1 and 2 heard, an oscillator straight to an output", [](OscRig& r) {
                       Velorin_OscParams* p = r.P;
                       p->pdValue[0] = 50.0f;
                       p->tune[1] = 7.0f;
                       p->filterInput[0] = Osc::kOsc1;
                       p->filterInput[1] = Osc::kOsc1 + 1;
                       p->cutoff[0] = 60.0f;
                       p->cutoff[1] = 45.0f;
                       p->resonance[0] = 30.0f;
                       p->resonance[1] = 50.0f;
                       p->outSource1 = Osc::kLowpass1;
                       p->outSource1B = Osc::kOsc1 + 1;
                       p->outSource2 = Osc::kLowpass2;
                   }});
    // Two multiples (several factory sounds' form) with every input set and
    // apart, ring modulation and its selector moving: the first into filter
    // 1 (the default patch's), heard on the left, the other on the right. A
    // lane or an input mixed up between the two shows.
    all.push_back({"two multiples, every input, moving ring modulation", [](OscRig& r) {
                       Velorin_OscParams* p = r.P;
                       producttest::defaultPatchBlock(p);
                       p->pdValue[1] = 40.0f;
                       p->tune[1] = 7.0f;
                       p->inRM[0] = Osc::kLfo2Tri;
                       p->in2A[0] = Osc::kOsc1 + 1;
                       p->in2B[0] = Osc::kAdsr1 + 1;
                       p->gain12[0] = 70.0f;
                       p->gain34[0] = 35.0f;
                       p->in1A[2] = Osc::kOsc1 + 1;
                       p->in1B[2] = Osc::kAdsr1;
                       p->inRM[2] = Osc::kLfo1Tri;
                       p->in2A[2] = Osc::kLowpass1;
                       p->in2B[2] = Osc::kPink;
                       p->gain12[2] = 45.0f;
                       p->gain34[2] = 80.0f;
                       p->outSource2 = Osc::kMultiple1 + 2;
                   }});
    // Two multiples whose gains and second pairs hold (a gated sound's
    // form): the first mixes oscillators 1 and 2 into filter 1 with a held
    // second pair (velocity) under the "current" selector, the third rings
    // filter 1's low-pass and an envelope with a lag that follows a mapper
    // (its selector the ring's own cell), its second pair "none"; the left
    // hears the third, the right the first. A step then reads the first
    // pairs and the ring modulation only: a held part, a selector or a lane
    // mixed up shows.
    all.push_back({"two multiples, held second pairs, a lag on a mapper ringing the low-pass", [](OscRig& r) {
                       Velorin_OscParams* p = r.P;
                       producttest::defaultPatchBlock(p);
                       p->in2A[0] = Osc::kVelocity;
                       p->gain12[0] = 80.0f;
                       p->gain34[0] = 60.0f;
                       p->lagInput[1] = Osc::kMap1Signal;
                       p->lagTime[1] = 0.5f;
                       p->in1A[2] = Osc::kLowpass1;
                       p->in1B[2] = Osc::kAdsr1;
                       p->inRM[2] = Osc::kLag1A + 1;
                       p->gain12[2] = 60.0f;
                       p->gain34[2] = 30.0f;
                       p->outSource1 = Osc::kMultiple1 + 2;
                       p->outSource2 = Osc::kMultiple1;
                   }});
    all.push_back({"bell: oscillators 1 to 3, 1 phase-modulated by 2", bell});
    // All four oscillators heard, each phase-modulated by the next, its
    // PD amount and volume following engine signals, oscillator 4 with
    // FM and a tap map of its own: two voices share one eight-lane step
    // whose lanes read their own voice's inputs, controls and tables.
    all.push_back({"four oscillators, phase, PD and volume modulated, a tap map", [](OscRig& r) {
                       Velorin_OscParams* p = r.P;
                       producttest::defaultPatchBlock(p);
                       for (int32_t o = 0; o < 4; ++o) {
                           p->pmSource[o] = Osc::kOsc1 + (o + 1) % 4;
                           p->pmDepth[o] = 20.0f + 5.0f * float(o);
                           p->pdValue[o] = 30.0f + 10.0f * float(o);
                           p->pdSource[o] = o & 1 ? int32_t(Osc::kLfo1Tri) : int32_t(Osc::kAdsr1 + o);
                           p->pdModDepth[o] = 35.0f;
                           p->volumeSource[o] = Osc::kAdsr1 + (3 - o);
                           p->volumeModDepth[o] = 45.0f;
                           p->volume[o] = 40.0f + 10.0f * float(o);
                           p->tune[o] = 7.0f * float(o);
                       }
                       p->fmSource[3] = Osc::kLfo2Tri;
                       p->fmDepth[3] = 20.0f;
                       p->map[3] = 1;
                       p->in1A[3] = Osc::kOsc1 + 2;
                       p->in1B[3] = Osc::kOsc1 + 3;
                       p->filterInputB[0] = Osc::kMultiple1 + 3;
                   }});
    all.push_back({"helpers: lags, sample-and-hold, quantiser, inverters, rectifiers, ring", [](OscRig& r) {
                       Velorin_OscParams* p = r.P;
                       p->lagInput[0] = Osc::kLfo1Sqr;
                       p->lagInput[1] = Osc::kOsc1;
                       p->lagInput[2] = Osc::kSeq4 + 3;
                       p->lagInput[3] = Osc::kLfo2Rnd;
                       p->lagTime[0] = 1.0f;
                       p->lagTime[1] = 2.0f;
                       p->lagTime[3] = 0.5f;
                       p->shSource = Osc::kLfo2Tri;
                       p->shTrigger = Osc::kLfo1Sqr;
                       p->quantiserSource = Osc::kLag1A + 2;
                       p->quantiserSteps = 5.0f;
                       p->inverterSource[0] = Osc::kOsc1;
                       p->inverterSource[1] = Osc::kSampleHold1;
                       p->rectifierSource[0] = Osc::kInverter1;
                       p->rectifierSource[1] = Osc::kLag1A;
                       p->fmSource[1] = Osc::kQuantiser1;
                       p->fmDepth[1] = 60.0f;
                       p->pdSource[1] = Osc::kRectifier1 + 1;
                       p->pdModDepth[1] = 50.0f;
                       p->in1A[1] = Osc::kOsc1 + 1;
                       p->inRM[1] = Osc::kRectifier1;
                       p->in2A[1] = Osc::kPink;
                       p->gain12[1] = 70.0f;
                       p->gain34[1] = 20.0f;
                       p->in1A[2] = Osc::kLag1A + 1;
                       p->in2B[2] = Osc::kInverter1;
                       p->outSource1 = Osc::kMultiple1 + 1;
                       p->outSource2 = Osc::kMultiple1 + 2;
                       p->cvSource[0] = Osc::kLag1A + 3;
                       p->cvSource[1] = Osc::kQuantiser1;
                       p->seqTime = 2;
                       p->seqDivide = 8.0f;
                       for (int32_t k = 0; k < 128; ++k) r.osc->sequencer().stepValues[k] = float((k * 37) % 200 - 100);
                   }});
    return all;
}

}  // namespace

TEST(VelorinOscExactness, EveryPatchOfTheTableAgreesWithTheReferenceAfter100msOnEveryKernelBuild) {
    constexpr double kSeconds = 0.3;
    for (const Case& c : cases()) {
        const Stereo expected = renderCase(c, true, kSeconds);
        const size_t from = size_t(0.1 * c.rate);
        ASSERT_GT(producttest::rms(expected.left, from) + producttest::rms(expected.right, from), 1e-3) << c.name;
        for (Velorin_OscVoice::KernelPath path : Velorin_OscVoice::availableKernelPaths()) {
            oscreference::ScopedKernelPath use(path);
            ASSERT_TRUE(use.ok);
            const Stereo actual = renderCase(c, false, kSeconds);
            EXPECT_LE(oscreference::peakDifference(actual.left, expected.left, from), kTolerance)
                << c.name << ", kernel build " << int(path);
            EXPECT_LE(oscreference::peakDifference(actual.right, expected.right, from), kTolerance)
                << c.name << ", kernel build " << int(path);
        }
    }
}

// Parameters changed while a note sounds, after the first 100 ms: each
// change reaches the sound as the reference's call-by-call set-up gives it
// (waveform and fractal coefficients, lag times, filter drive and
// resonance, gains, a routing that brings a silent oscillator in, then a
// key glide and vibrato), on every kernel build. A set-up kept from before
// a change would go on playing the old patch or pitch.
TEST(VelorinOscExactness, ParameterChangesWhileANoteSoundsAgreeWithTheReference) {
    constexpr double kSeconds = 0.3;
    const Case c{"changed while sounding", [](OscRig& r) {
                     producttest::defaultPatchBlock(r.P);
                     r.P->lagInput[1] = Osc::kOsc1;
                     r.P->lagTime[0] = 0.2f;
                     r.P->outSource2 = Osc::kLag1A + 1;
                 }};
    const std::pair<int32_t, std::function<void(Velorin_OscParams&)>> changes[] = {
        {90, [](Velorin_OscParams& p) {
             p.pdWave1[0] = 3;
             p.pdWave2[0] = 7;
             p.fractalType[0] = 2;
             p.fractalValue[0] = 1.2f;
         }},
        {110, [](Velorin_OscParams& p) {
             p.lagTime[0] = 2.0f;
             p.lagTime[1] = 1.5f;
         }},
        {130, [](Velorin_OscParams& p) {
             p.filterInputGain[0] = 20.0f;
             p.resonance[0] = 70.0f;
             p.gain12[0] = 30.0f;
             p.pmResolution[1] = 2;
         }},
        {150, [](Velorin_OscParams& p) {
             p.outSource2 = Osc::kOsc1 + 2;
             p.tune[2] = 7.0f;
         }},
        {185, [](Velorin_OscParams& p) { p.vibratoDepth = 30.0f; }},
    };
    auto render = [&](bool reference) {
        std::optional<oscreference::ScopedReference> useReference;
        if (reference) useReference.emplace();
        const std::unique_ptr<OscRig> rig = caseRig(c, 57.0f);
        for (int32_t s = 0; s < caseSpans(c, kSeconds); ++s) {
            for (const auto& [span, apply] : changes)
                if (s == span) apply(*rig->P);
            if (s >= 165 && s < 175) rig->holdKey(57.0f + 0.5f * float(s - 164));
            driveLanes(*rig, s);
            rig->render(64, c.pattern);
        }
        return Stereo{rig->left, rig->right};
    };
    const Stereo expected = render(true);
    const size_t from = size_t(0.1 * c.rate);
    for (Velorin_OscVoice::KernelPath path : Velorin_OscVoice::availableKernelPaths()) {
        oscreference::ScopedKernelPath use(path);
        ASSERT_TRUE(use.ok);
        const Stereo actual = render(false);
        EXPECT_LE(oscreference::peakDifference(actual.left, expected.left, from), kTolerance)
            << "kernel build " << int(path);
        EXPECT_LE(oscreference::peakDifference(actual.right, expected.right, from), kTolerance)
            << "kernel build " << int(path);
    }
}

// The sequencer's snapshot pair moves from chunk to chunk with its
// modulation depth (forwards or backwards) or a modulation source, or holds
// without either: in each case the row heard on the right channel agrees
// with the reference, for calls of several chunks and split calls alike.
TEST(VelorinOscExactness, SnapshotsThatMoveOrHoldAgreeWithTheReference) {
    struct Variant {
        const char* name;
        float depth;
        int32_t source;
        float morph;
    };
    const Variant variants[] = {{"held", 0.0f, 0, 2.5f},
                                {"forwards", 40.0f, 0, 0.0f},
                                {"backwards", -25.0f, 0, 7.5f},
                                {"by an LFO", 3.0f, Osc::kLfo1Tri, 1.0f}};
    for (const Variant& v : variants)
        for (const producttest::ChunkPattern& pattern : {producttest::ChunkPattern{4}, {1, 3}}) {
            const Case c{v.name,
                         [v](OscRig& r) {
                             producttest::defaultPatchBlock(r.P);
                             r.globals()->tempo = 120.0;
                             r.P->seqTime = 2;
                             r.P->seqDivide = 2.0f;
                             r.P->snapshotModDepth = v.depth;
                             r.P->snapshotModSource = v.source;
                             r.P->snapshotMorph = v.morph;
                             r.P->outSource2 = Osc::kSeq4 + 3;
                             for (int32_t k = 0; k < 128; ++k)
                                 r.osc->sequencer().stepValues[k] = float((k * 37) % 200 - 100);
                         },
                         1,
                         48000.0f,
                         true,
                         pattern};
            const Stereo expected = renderCase(c, true, 0.3);
            const Stereo actual = renderCase(c, false, 0.3);
            ASSERT_GT(producttest::rms(expected.right), 0.01) << v.name;
            EXPECT_LE(oscreference::peakDifference(actual.right, expected.right, 0), kTolerance)
                << v.name << ", " << pattern.size() << " calls per span";
        }
}

// The keys of the group tests' voices, spread over the range, no two alike.
constexpr float kGroupKeys[16] = {57.0f, 45.0f, 70.0f, 62.0f, 38.0f, 81.0f, 50.0f, 66.0f,
                                  41.0f, 74.0f, 53.0f, 86.0f, 60.0f, 48.0f, 77.0f, 65.0f};

// What a voice's parameters do before span `span` (may be empty).
using SpanHook = std::function<void(OscRig&, int32_t voice, int32_t span)>;

// `voices` voices of case c, each rendered alone through its own four-lane
// step and then all together as one group, span by span; `beforeSpan` runs
// on every voice before it drives its lanes. The group's rigs hold what the
// group played.
std::vector<float> busOf(const OscRig& rig) {
    const float* const bus = rig.voice()->bus;
    return std::vector<float>(bus, bus + Velorin_OscVoice::kBusSize + 1);
}

struct AloneAndGrouped {
    std::vector<Stereo> alone;
    // Each voice's filter-1 note of its last step alone (the tuning capture's).
    std::vector<float> aloneCutoff;
    // Each voice's bus after its last call alone: the signals its steps leave
    // there, which a group's step leaves the same.
    std::vector<std::vector<float>> aloneBus;
    std::vector<std::unique_ptr<OscRig>> group;
};

AloneAndGrouped renderAloneAndGrouped(const Case& c, int32_t voices, double seconds,
                                      const std::function<void(OscRig&)>& patch, const SpanHook& beforeSpan = nullptr) {
    AloneAndGrouped out;
    std::vector<OscRig*> group;
    const int32_t spans = caseSpans(c, seconds);
    for (int32_t i = 0; i < voices; ++i) {
        {
            oscreference::ScopedAloneOwnStep ownStep;
            const std::unique_ptr<OscRig> rig = caseRig(c, kGroupKeys[i], patch);
            for (int32_t s = 0; s < spans; ++s) {
                if (beforeSpan) beforeSpan(*rig, i, s);
                driveLanes(*rig, s);
                rig->render(64, c.pattern);
            }
            out.alone.push_back({rig->left, rig->right});
            out.aloneCutoff.push_back(rig->voice()->lastCutoff);
            out.aloneBus.push_back(busOf(*rig));
        }
        out.group.push_back(caseRig(c, kGroupKeys[i], patch));
        group.push_back(out.group.back().get());
    }
    for (int32_t s = 0; s < spans; ++s) {
        for (int32_t i = 0; i < voices; ++i) {
            if (beforeSpan) beforeSpan(*group[i], i, s);
            driveLanes(*group[i], s);
        }
        producttest::renderGroup(group, 64, c.pattern);
    }
    return out;
}

// What expectGroupsPlayAsAlone plays and checks besides the bits.
struct GroupCheck {
    std::function<void(OscRig&)> patch = nullptr;  // empty: the case's own
    SpanHook vary = nullptr;
    std::string label = {};  // begins each failure's place
    bool aloneSounds = false;     // each voice alone must sound, so silence cannot pass
    bool channelsDiffer = false;  // each voice's channels must differ, so a routing that lost a side shows
};

// Groups of each size in `sizes`, in every kernel build: each voice of the
// group plays the bits it plays alone.
void expectGroupsPlayAsAlone(const Case& c, std::initializer_list<int32_t> sizes, const GroupCheck& check = {}) {
    const std::function<void(OscRig&)>& patch = check.patch ? check.patch : c.patch;
    for (const int32_t voices : sizes) {
        for (Velorin_OscVoice::KernelPath path : Velorin_OscVoice::availableKernelPaths()) {
            oscreference::ScopedKernelPath use(path);
            ASSERT_TRUE(use.ok);
            const AloneAndGrouped run = renderAloneAndGrouped(c, voices, kGroupSeconds, patch, check.vary);
            for (int32_t i = 0; i < voices; ++i) {
                const std::string where = (check.label.empty() ? "" : check.label + ", ") + std::to_string(voices) +
                                          " voices, voice " + std::to_string(i) + ", kernel build " +
                                          std::to_string(int(path));
                if (check.aloneSounds) {
                    ASSERT_GT(producttest::rms(run.alone[i].left), 1e-4) << where;
                }
                EXPECT_EQ(run.group[i]->left, run.alone[i].left) << where;
                EXPECT_EQ(run.group[i]->right, run.alone[i].right) << where;
                if (check.channelsDiffer) {
                    EXPECT_NE(run.group[i]->left, run.group[i]->right) << where;
                }
            }
        }
    }
}

// Voices rendered together share filter vectors where only their filter 1
// is heard: each voice of a group plays the bits it plays alone, on every
// kernel build, whether its own patch can join the shared vectors or not.
// The group holds three voices of the case's patch at different keys and
// three of the default-like patch, which always can: with six voices the
// filters fill one vector and part of a second. "Alone" is the voice's own
// four-lane step, which shares no code with the group step; a voice alone
// that may run the group step as a group of one plays those bits too.
TEST(VelorinOscExactness, EveryPatchOfTheTablePlaysTheSameBitsInAVoiceGroupAsAlone) {
    constexpr double kSeconds = kGroupSeconds;
    constexpr int32_t kVoices = 6;
    const float* const keys = kGroupKeys;
    for (const Case& c : cases()) {
        for (Velorin_OscVoice::KernelPath path : Velorin_OscVoice::availableKernelPaths()) {
            oscreference::ScopedKernelPath use(path);
            ASSERT_TRUE(use.ok);
            std::vector<std::unique_ptr<OscRig>> rigs;
            std::vector<OscRig*> group;
            std::vector<Stereo> alone, groupOfOne;
            for (int32_t i = 0; i < kVoices; ++i) {
                const std::function<void(OscRig&)> patch = i % 2 == 1 ? defaultLike : c.patch;
                {
                    oscreference::ScopedAloneOwnStep ownStep;
                    alone.push_back(renderCase(c, false, kSeconds, keys[i], patch));
                }
                groupOfOne.push_back(renderCase(c, false, kSeconds, keys[i], patch));
                rigs.push_back(caseRig(c, keys[i], patch));
                group.push_back(rigs.back().get());
            }
            for (int32_t s = 0; s < caseSpans(c, kSeconds); ++s) {
                for (OscRig* rig : group) driveLanes(*rig, s);
                producttest::renderGroup(group, 64, c.pattern);
            }
            for (int32_t i = 0; i < kVoices; ++i) {
                EXPECT_EQ(group[i]->left, alone[i].left) << c.name << ", voice " << i << ", kernel build " << int(path);
                EXPECT_EQ(group[i]->right, alone[i].right) << c.name << ", voice " << i << ", kernel build " << int(path);
                EXPECT_EQ(groupOfOne[i].left, alone[i].left)
                    << c.name << ", voice " << i << " as a group of one, kernel build " << int(path);
                EXPECT_EQ(groupOfOne[i].right, alone[i].right)
                    << c.name << ", voice " << i << " as a group of one, kernel build " << int(path);
            }
        }
    }
}

// Full groups of the default-like block whose right channel is not the
// left's: silent throughout ("none"), or silent for the first half and the
// low-pass after it, when both channels name the same signal while their
// blockers and decimation still hold different histories. A group that ran
// only one channel's chains for both would play the left on the right
// (four voices: one chain of lanes where the channels agree, else the
// voices' pairs; eight and sixteen: the eight-lane decimators).
TEST(VelorinOscExactness, FullGroupsWhoseChannelsDifferPlayTheSameBitsAsAlone) {
    constexpr double kSeconds = kGroupSeconds;
    auto silentRight = [](OscRig& r) {
        producttest::defaultPatchBlock(r.P);
        r.P->outSource2 = Osc::kNone;
        r.P->outSource2B = Osc::kNone;
    };
    for (const Case& c : cases()) {
        if (c.name != "default-like High" && c.name != "default-like Good") continue;
        const int32_t spans = caseSpans(c, kSeconds);
        for (const bool rejoin : {false, true}) {
            // The right channel takes the low-pass again from span `from` on.
            const int32_t from = rejoin ? spans / 2 : spans;
            auto rejoinRight = [from](OscRig& rig, int32_t, int32_t span) {
                if (span == from) rig.P->outSource2 = Osc::kLowpass1;
            };
            for (int32_t voices : {4, 8, 16}) {
                for (Velorin_OscVoice::KernelPath path : Velorin_OscVoice::availableKernelPaths()) {
                    oscreference::ScopedKernelPath use(path);
                    ASSERT_TRUE(use.ok);
                    const AloneAndGrouped run = renderAloneAndGrouped(c, voices, kSeconds, silentRight, rejoinRight);
                    for (int32_t i = 0; i < voices; ++i) {
                        const std::string where = c.name + (rejoin ? ", rejoined" : ", silent") + ", " +
                                                  std::to_string(voices) + " voices, voice " + std::to_string(i) +
                                                  ", kernel build " + std::to_string(int(path));
                        EXPECT_EQ(run.group[i]->left, run.alone[i].left) << where;
                        EXPECT_EQ(run.group[i]->right, run.alone[i].right) << where;
                        // The channels do differ (the case shows what it claims).
                        EXPECT_NE(run.group[i]->left, run.group[i]->right) << where;
                    }
                }
            }
        }
    }
}

// Full groups of the default-like block (sixteen voices and four) while
// filter cutoffs move within calls: filters 3 and 4's, unheard, following
// an envelope from call to call, and filter 1's of every voice, of every
// other one or of the last alone (its cutoff set anew from one span on).
// Each voice plays what it plays alone.
TEST(VelorinOscExactness, FullGroupsWithMovingCutoffsPlayTheSameBitsAsAlone) {
    constexpr double kSeconds = kGroupSeconds;
    auto followingFilters = [](OscRig& r) {
        producttest::defaultPatchBlock(r.P);
        for (int32_t f = 2; f < 4; ++f) {
            r.P->filterFmSource1[f] = Osc::kEnvelopeSource + 1;
            r.P->filterFmDepth1[f] = 30.0f;
        }
    };
    // The voices whose filter 1 cutoff moves: none, every other one, all,
    // and the last alone, whose note moves in a lane that is neither the
    // first of its vector nor beside a moving one while the others hold
    // theirs (a group reads the curve again only where a note moved).
    struct Moving {
        const char* name;
        std::function<bool(int32_t voice, int32_t voices)> moves;
    };
    const Moving movings[] = {
        {"none", [](int32_t, int32_t) { return false; }},
        {"every other one", [](int32_t voice, int32_t) { return voice % 2 == 0; }},
        {"all", [](int32_t, int32_t) { return true; }},
        {"the last alone", [](int32_t voice, int32_t voices) { return voice == voices - 1; }},
    };
    for (const Case& c : cases()) {
        if (c.name != "default-like High" && c.name != "default-like Good") continue;
        const int32_t spans = caseSpans(c, kSeconds);
        // Sixteen voices in eight-lane ladders, four in one four-lane ladder.
        for (const int32_t voices : {16, 4})
            for (const Moving& moving : movings) {
                auto retune = [&](OscRig& rig, int32_t voice, int32_t span) {
                    if (moving.moves(voice, voices) && span == spans / 3) rig.P->cutoff[0] += 9.0f;
                };
                for (Velorin_OscVoice::KernelPath path : Velorin_OscVoice::availableKernelPaths()) {
                    oscreference::ScopedKernelPath use(path);
                    ASSERT_TRUE(use.ok);
                    const AloneAndGrouped run = renderAloneAndGrouped(c, voices, kSeconds, followingFilters, retune);
                    for (int32_t i = 0; i < voices; ++i) {
                        const std::string where = c.name + ", " + std::to_string(voices) + " voices, moving " +
                                                  moving.name + ", voice " + std::to_string(i) + ", kernel build " +
                                                  std::to_string(int(path));
                        EXPECT_EQ(run.group[i]->left, run.alone[i].left) << where;
                        EXPECT_EQ(run.group[i]->right, run.alone[i].right) << where;
                    }
                }
            }
    }
}

// Four, eight, twelve and sixteen voices of the default-like block fill whole
// groups of four, whose steps run in vectors across the voices (sixteen: two
// eight-lane ladders side by side; twelve: the second one half at rest);
// eleven leave lanes of a chain empty. Each voice still plays the bits of its
// own step.
TEST(VelorinOscExactness, FullGroupsOfTheDefaultBlockPlayTheSameBitsAsAlone) {
    for (const Case& c : cases()) {
        if (c.name.rfind("default-like", 0) != 0) continue;
        expectGroupsPlayAsAlone(c, {4, 8, 11, 12, 16}, {.label = c.name});
    }
}

// Groups whose voices hear filter 1's high-pass in place of its low-pass
// (four voices, eight and more in eight-lane ladders, eleven with empty
// lanes): where only the outputs read it, the group steps pipeline as they
// do for the low-pass and store the high-pass. Where anything before the
// filters reads it too (filter 1's own input B, or a multiple the outputs
// hear), the steps must not run ahead of it. Each voice plays the bits of
// its own step.
TEST(VelorinOscExactness, GroupsHearingTheHighPassPlayTheSameBitsAsAlone) {
    struct Routing {
        const char* name;
        std::function<void(Velorin_OscParams*)> more;
    };
    const Routing routings[] = {
        {"both outputs", [](Velorin_OscParams* p) { p->outSource1 = p->outSource2 = Osc::kHighpass1; }},
        {"the left output alone", [](Velorin_OscParams* p) { p->outSource1 = Osc::kHighpass1, p->outSource2 = 0; }},
        {"fed back as filter 1's input B",
         [](Velorin_OscParams* p) {
             p->outSource1 = p->outSource2 = Osc::kHighpass1;
             p->filterInputB[0] = Osc::kHighpass1;
         }},
        {"the right output through a multiple",
         [](Velorin_OscParams* p) {
             p->outSource1 = Osc::kHighpass1;
             p->in1A[1] = Osc::kHighpass1;
             p->outSource2 = Osc::kMultiple1 + 1;
         }},
    };
    for (const Case& c : cases()) {
        if (c.name != "default-like High" && c.name != "default-like Good") continue;
        for (const Routing& routing : routings) {
            auto patch = [&routing](OscRig& r) {
                producttest::defaultPatchBlock(r.P);
                r.P->filterHighPass = 2;
                routing.more(r.P);
            };
            expectGroupsPlayAsAlone(c, {4, 8, 11, 16},
                                    {.patch = patch, .label = c.name + ", " + routing.name, .aloneSounds = true});
        }
    }
}

// Full groups of the default-like block whose outputs read a multiple of
// filter 1's low-pass gated by a lag of an envelope: the group steps may
// then run each voice's multiples after the filters and outputs of the step
// before. Also where the filter's input reads its own low-pass through the
// multiple (the order matters there), and the routings that must keep the
// multiples in place: a lag or the outputs reading what the step before
// the filters writes. Each voice plays the bits of its own step.
TEST(VelorinOscExactness, FullGroupsGatedAfterTheFilterPlayTheSameBitsAsAlone) {
    struct Routing {
        const char* name;
        std::function<void(Velorin_OscParams*)> more;
    };
    const Routing routings[] = {
        {"gated", [](Velorin_OscParams*) {}},
        {"filter fed back through the multiple", [](Velorin_OscParams* p) { p->in1B[0] = Osc::kLowpass1; }},
        {"lag of the low-pass", [](Velorin_OscParams* p) { p->lagInput[0] = Osc::kLowpass1, p->inRM[1] = Osc::kLag1A; }},
        {"right channel from oscillator 1", [](Velorin_OscParams* p) { p->outSource2 = Osc::kOsc1; }},
        {"gate from the right channel's multiple", [](Velorin_OscParams* p) { p->outSource2 = Osc::kMultiple1; }},
    };
    for (const Case& c : cases()) {
        if (c.name != "default-like High" && c.name != "default-like Good") continue;
        for (const Routing& routing : routings) {
            auto gated = [&routing](OscRig& r) {
                producttest::defaultPatchBlock(r.P);
                r.P->in1A[1] = Osc::kLowpass1;
                r.P->inRM[1] = Osc::kLag1A + 2;
                r.P->gain12[1] = 0.0f;  // the ring modulation alone: the low-pass times the gate
                r.P->lagInput[2] = Osc::kAdsr1 + 1;
                r.P->lagTime[2] = 5.0f;
                r.P->lagTime[3] = 20.0f;
                r.P->outSource1 = Osc::kMultiple1 + 1;
                r.P->outSource2 = Osc::kMultiple1 + 1;
                r.P->filterFmDepth1[0] = 25.0f;  // the two FM inputs of filter 1 at depths apart
                routing.more(r.P);
            };
            // (Eleven and fifteen: lanes of a chain without a voice.)
            expectGroupsPlayAsAlone(c, {4, 11, 12, 15, 16},
                                    {.patch = gated, .label = c.name + ", " + routing.name, .aloneSounds = true});
        }
    }
}

// Groups of four whose voices take none of the lean forms (an input B on
// filter 1, two multiples, phase-modulated oscillators) work out their
// filter controls four voices at once where every voice reads the same
// kinds of input: a lane that dropped the input B, swapped the FM depths
// or took another voice's cell or noise would show. A group whose voices
// differ (every other voice with an input B, or one with its filters
// linked by spread) takes each voice's own controls. Each voice plays the
// bits of its own step.
TEST(VelorinOscExactness, GroupsOfFourWithTheirFilterControlsInLanesPlayTheSameBitsAsAlone) {
    constexpr double kSeconds = kGroupSeconds;
    struct Routing {
        const char* name;
        std::function<void(Velorin_OscParams*, int32_t voice)> more;
    };
    auto inputB = [](Velorin_OscParams* p) {
        p->in1A[1] = Osc::kOsc1 + 2;
        p->in1B[1] = Osc::kOsc1 + 3;
        p->volume[2] = 60.0f;
        p->volume[3] = 45.0f;
        p->filterInputB[0] = Osc::kMultiple1 + 1;
    };
    const Routing routings[] = {
        {"input B from a second multiple", [&](Velorin_OscParams* p, int32_t) { inputB(p); }},
        {"phase-modulated, FM depths apart",
         [](Velorin_OscParams* p, int32_t) {
             p->pmSource[0] = Osc::kOsc1 + 1;
             p->pmDepth[0] = 40.0f;
             p->tune[1] = 7.0f;
             p->filterFmDepth1[0] = 25.0f;
         }},
        {"input B on every other voice",
         [&](Velorin_OscParams* p, int32_t voice) {
             if (voice % 2 == 1) inputB(p);
         }},
        {"one voice's filters linked by spread",
         [&](Velorin_OscParams* p, int32_t voice) {
             inputB(p);
             if (voice == 2) p->filterLink = 2, p->cutoff[1] = 12.0f;
         }},
    };
    for (const Case& c : cases()) {
        if (c.name != "default-like High" && c.name != "default-like Good") continue;
        for (const Routing& routing : routings) {
            int32_t next = 0;
            // renderAloneAndGrouped patches voice i alone, then voice i of the group.
            auto patch = [&routing, &next](OscRig& r) {
                producttest::defaultPatchBlock(r.P);
                routing.more(r.P, next++ / 2);
            };
            for (Velorin_OscVoice::KernelPath path : Velorin_OscVoice::availableKernelPaths()) {
                oscreference::ScopedKernelPath use(path);
                ASSERT_TRUE(use.ok);
                next = 0;
                const AloneAndGrouped run = renderAloneAndGrouped(c, 4, kSeconds, patch);
                for (int32_t i = 0; i < 4; ++i) {
                    const std::string where = c.name + ", " + routing.name + ", voice " + std::to_string(i) +
                                              ", kernel build " + std::to_string(int(path));
                    ASSERT_GT(producttest::rms(run.alone[i].left), 1e-4) << where;
                    EXPECT_EQ(run.group[i]->left, run.alone[i].left) << where;
                    EXPECT_EQ(run.group[i]->right, run.alone[i].right) << where;
                }
            }
        }
    }
}

// Groups of four whose steps before the filters run in lanes across the
// voices (their ramps and held multiples, their own phases, or, where
// ModQuads step their oscillators, those phases and the phase
// modulation's input) and whose oscillators read a table of their own per
// lane: the forms of the factory's poly sounds. Each voice plays the bits
// it plays alone; a lane that took another voice's ramp, multiple, phase
// or table shows.
TEST(VelorinOscExactness, GroupsOfFourWithTheirStepsInLanesPlayTheSameBitsAsAlone) {
    struct Routing {
        const char* name;
        std::function<void(OscRig&)> more;
    };
    // An LFO through the quantiser into filter 1's second FM input, which
    // keeps the unmodulated voices off the lean steps (those with phase
    // modulation never take them, and step their oscillators in ModQuads
    // only without a quantiser).
    auto quantisedLfo = [](OscRig& r) {
        r.P->quantiserSource = Osc::kLfo1Tri;
        r.P->quantiserSteps = 4.0f;
        r.P->filterFmSource2[0] = Osc::kQuantiser1;
    };
    const Routing routings[] = {
        {"two held multiples, oscillator 4 on a tap map",
         [&](OscRig& r) {
             fourOscillatorsIntoFilter1(r.P);
             r.P->map[3] = 1;
             quantisedLfo(r);
         }},
        {"oscillators 1 and 2 phase-modulated",
         [](OscRig& r) {
             r.P->pmSource[0] = Osc::kOsc1 + 1;
             r.P->pmDepth[0] = 40.0f;
             r.P->tune[1] = 7.0f;
         }},
        {"four oscillators, the first phase-modulated", bell},
        // Cells the filter controls take from the lanes, read by something
        // else before the filters too: the lanes must store them at every
        // step, not only at the chunk's end.
        {"filter 1's envelope phase-modulating oscillator 1 as well",
         [](OscRig& r) {
             r.P->pmSource[0] = Osc::kAdsr1 + 1;
             r.P->pmDepth[0] = 40.0f;
         }},
        {"multiple 1 quantised into filter 1's second FM input as well",
         [](OscRig& r) {
             r.P->quantiserSource = Osc::kMultiple1;
             r.P->quantiserSteps = 4.0f;
             r.P->filterFmSource2[0] = Osc::kQuantiser1;
         }},
        // Modulated oscillators beside a quantiser: the voices step their
        // oscillators in a ModQuad outside the plainMod form, their phases
        // (and their modulation's inputs, read after the step's LFO and
        // quantiser) moved four voices at once.
        {"oscillator 1 frequency-modulated by oscillator 2, an LFO quantised",
         [&](OscRig& r) {
             r.P->fmSource[0] = Osc::kOscRaw1 + 1;
             r.P->fmDepth[0] = 25.0f;
             r.P->tune[1] = 7.0f;
             quantisedLfo(r);
         }},
        {"oscillator 1 phase-modulated by the quantised LFO",
         [&](OscRig& r) {
             quantisedLfo(r);
             r.P->pmSource[0] = Osc::kQuantiser1;
             r.P->pmDepth[0] = 40.0f;
         }},
        // An input that holds for a run of steps, then moves: the lanes keep
        // the frequency factor of a shift that holds and must take the new
        // one when it moves.
        {"oscillator 1 frequency-modulated by the quantised LFO",
         [&](OscRig& r) {
             quantisedLfo(r);
             r.P->fmSource[0] = Osc::kQuantiser1;
             r.P->fmDepth[0] = 30.0f;
         }},
    };
    const Case c{"default-like High", defaultLike};
    for (const Routing& routing : routings) {
        auto patch = [&routing](OscRig& r) {
            producttest::defaultPatchBlock(r.P);
            routing.more(r);
        };
        for (Velorin_OscVoice::KernelPath path : Velorin_OscVoice::availableKernelPaths()) {
            oscreference::ScopedKernelPath use(path);
            ASSERT_TRUE(use.ok);
            const AloneAndGrouped run = renderAloneAndGrouped(c, 4, kGroupSeconds, patch);
            for (int32_t i = 0; i < 4; ++i) {
                const std::string where = std::string(routing.name) + ", voice " + std::to_string(i) +
                                          ", kernel build " + std::to_string(int(path));
                ASSERT_GT(producttest::rms(run.alone[i].left), 1e-4) << where;
                EXPECT_EQ(run.group[i]->left, run.alone[i].left) << where;
                EXPECT_EQ(run.group[i]->right, run.alone[i].right) << where;
            }
        }
    }
}

// Groups of every size, 1 to 16, on both group steps: the default-like
// block (only filter 1 heard) and the same with filter 2 on the right
// channel (two filters heard), once through the low-passes alone and once
// through filter 2's band-pass on the right and filter 1's 12 dB low-pass
// added on the left (a two-filter group step works out only the outputs
// its voices read). Each voice plays the bits of its own step
// whatever the group's size (the sanitizer trees compile the group step for
// a few sizes and run the others on a smaller group and voices alone).
TEST(VelorinOscExactness, GroupsOfEverySizePlayTheSameBitsAsAlone) {
    constexpr int32_t kMost = Velorin_OscKernel::kMaxGroup;
    const Case c{"default-like High", defaultLike};
    const int32_t spans = caseSpans(c, kGroupSeconds);
    const std::function<void(OscRig&)> twoFilters = [](OscRig& r) {
        producttest::defaultPatchBlock(r.P);
        r.P->filterInput[1] = Osc::kMultiple1;
        r.P->cutoff[1] = 60.0f;
        // Filter 2 follows the key too, so that every voice's second lane
        // lies on its own part of the curve: a group step that takes one
        // voice's filter-2 coefficient for another's fails (with one note
        // for all, it passed).
        r.P->keyFollow[1] = 70.0f;
        r.P->resonance[1] = 40.0f;
        r.P->outSource2 = Osc::kLowpass2;
    };
    const std::function<void(OscRig&)> otherOutputs = [&twoFilters](OscRig& r) {
        twoFilters(r);
        r.P->outSource1B = Osc::kLP12_1;
        r.P->outSource2 = Osc::kBP2;
    };
    struct Form {
        const char* name;
        const std::function<void(OscRig&)>& patch;
        bool two;
    };
    for (const Form& form : {Form{"filter 1", c.patch, false}, Form{"two filters", twoFilters, true},
                             Form{"two filters, band-pass and 12 dB", otherOutputs, true}}) {
        const std::function<void(OscRig&)>& patch = form.patch;
        const bool two = form.two;
        for (Velorin_OscVoice::KernelPath path : Velorin_OscVoice::availableKernelPaths()) {
            oscreference::ScopedKernelPath use(path);
            ASSERT_TRUE(use.ok);
            // Voice i alone is the same in every group: rendered once.
            std::vector<Stereo> alone;
            for (int32_t i = 0; i < kMost; ++i) {
                oscreference::ScopedAloneOwnStep ownStep;
                alone.push_back(renderCase(c, false, kGroupSeconds, kGroupKeys[i], patch));
            }
            for (int32_t voices = 1; voices <= kMost; ++voices) {
                std::vector<std::unique_ptr<OscRig>> rigs;
                std::vector<OscRig*> group;
                for (int32_t i = 0; i < voices; ++i) {
                    rigs.push_back(caseRig(c, kGroupKeys[i], patch));
                    group.push_back(rigs.back().get());
                }
                for (int32_t s = 0; s < spans; ++s) {
                    for (OscRig* rig : group) driveLanes(*rig, s);
                    producttest::renderGroup(group, 64, c.pattern);
                }
                for (int32_t i = 0; i < voices; ++i) {
                    const std::string where = std::string(form.name) + ", " +
                                              std::to_string(voices) + " voices, voice " + std::to_string(i) +
                                              ", kernel build " + std::to_string(int(path));
                    EXPECT_EQ(group[i]->left, alone[i].left) << where;
                    EXPECT_EQ(group[i]->right, alone[i].right) << where;
                    // The right channel is filter 2's where two are heard.
                    EXPECT_EQ(group[i]->left != group[i]->right, two) << where;
                }
            }
        }
    }
}

// Four, six and eight voices hearing two filters, their controls held for
// the call or only their cutoffs moving: the two-filter group step works
// out four voices' controls side by side (six: a quad of them, and two that
// work out their own, the held ones filled once all the same).
// Modulation on the filters (an LFO and its inversion: the voices' steps
// before the filters in their plain form), input B, the links, filters 3
// and 4 (whose cutoffs follow engine sources from call to call, and which
// have no FM of their own), an unheard modulated filter 1 and voices whose
// cutoffs move beside voices whose cutoffs hold: each voice plays the bits
// of its own step and hands on its own last filter-1 note (the tuning
// capture's), heard or not.
TEST(VelorinOscExactness, TwoFiltersOfFourVoicesAtOncePlayTheSameBitsAsAlone) {
    using Osc = Velorin_Osc;
    auto second = [](Velorin_OscParams* p, int32_t f, int32_t output) {
        p->filterInput[f] = Osc::kMultiple1;
        p->cutoff[f] = 60.0f;
        // Key-followed, so that each voice's lane of the filter has its own note.
        p->keyFollow[f] = 70.0f;
        p->resonance[f] = 40.0f;
        p->outSource2 = output;
    };
    auto modulated = [](Velorin_OscParams* p) {
        p->filterFmSource1[1] = Osc::kLfo1Tri;
        p->filterFmDepth1[1] = -30.0f;
        p->filterFmSource2[1] = Osc::kAdsr1;
        p->filterFmDepth2[1] = 25.0f;
    };
    // Filter f (3 or 4) on the multiple, swept by an engine source.
    auto swept = [](Velorin_OscParams* p, int32_t f, int32_t source) {
        p->filterInput[f] = Osc::kMultiple1;
        p->cutoff[f] = 55.0f + 5.0f * f;
        p->keyFollow[f] = 40.0f;
        p->resonance[f] = 60.0f;
        p->filterFmSource1[f] = source;
        p->filterFmDepth1[f] = 30.0f;
    };
    struct Form {
        const char* name;
        std::function<void(OscRig&)> patch;
        SpanHook beforeSpan = nullptr;
    };
    const int32_t spans = caseSpans(Case{"", nullptr}, kGroupSeconds);
    const std::vector<Form> forms = {
        {"filters 1 and 2, both modulated",
         [&](OscRig& r) {
             producttest::defaultPatchBlock(r.P);
             second(r.P, 1, Osc::kLowpass2);
             modulated(r.P);
         }},
        {"filters 1 and 2 swept by an LFO and its inversion",
         [&](OscRig& r) {
             producttest::defaultPatchBlock(r.P);
             second(r.P, 1, Osc::kLowpass2);
             r.P->inverterSource[0] = Osc::kLfo1Tri;
             r.P->filterFmSource2[0] = Osc::kLfo1Tri;
             r.P->filterFmDepth2[0] = 25.0f;
             r.P->filterFmSource2[1] = Osc::kInverter1;
             r.P->filterFmDepth2[1] = 25.0f;
         }},
        {"spread link, filter 2 modulated",
         [&](OscRig& r) {
             producttest::defaultPatchBlock(r.P);
             second(r.P, 1, Osc::kBP2);
             r.P->cutoff[1] = 20.0f;
             modulated(r.P);
             r.P->filterLink = 2;
         }},
        {"offset link, filters 1 and 2, input B",
         [&](OscRig& r) {
             producttest::defaultPatchBlock(r.P);
             second(r.P, 1, Osc::kLowpass2);
             r.P->cutoff[1] = 12.0f;
             modulated(r.P);
             r.P->filterLink = 1;
             r.P->filterInputB[0] = Osc::kWhite;
             r.P->filterInputB[1] = Osc::kPink;
         }},
        {"filters 1 and 3, filter 3 swept, offset link on unheard filter 2",
         [&](OscRig& r) {
             producttest::defaultPatchBlock(r.P);
             modulated(r.P);
             r.P->filterFmSource1[0] = Osc::kLfo1Tri;
             r.P->filterFmDepth1[0] = 20.0f;
             swept(r.P, 2, Osc::kEnvelopeSource + 1);
             r.P->outSource2 = Osc::kFilter3LP;
             r.P->filterLink = 1;
         }},
        {"filters 3 and 4 swept, filter 1 modulated unheard, input B",
         [&](OscRig& r) {
             producttest::defaultPatchBlock(r.P);
             r.P->filterFmSource1[0] = Osc::kLfo1Tri;
             r.P->filterFmDepth1[0] = -25.0f;
             swept(r.P, 2, Osc::kEnvelopeSource + 1);
             swept(r.P, 3, Osc::kModWheelSource);
             r.P->filterInputB[3] = Osc::kWhite;
             r.P->outSource1 = Osc::kFilter3BP;
             r.P->outSource2 = Osc::kFilter4BP;
         }},
        {"filters 1 and 2, spread link, every other voice's cutoffs moving",
         [&](OscRig& r) {
             producttest::defaultPatchBlock(r.P);
             second(r.P, 1, Osc::kLowpass2);
             modulated(r.P);
             r.P->filterLink = 2;
         },
         [spans](OscRig& rig, int32_t voice, int32_t span) {
             if (voice % 2 == 0 && (span == spans / 4 || span == spans / 2)) rig.P->cutoff[1] += 7.0f;
         }},
    };
    for (const Form& form : forms) {
        const char* const name = form.name;
        const Case c{name, form.patch};
        for (const int32_t voices : {4, 6, 8}) {
            for (Velorin_OscVoice::KernelPath path : Velorin_OscVoice::availableKernelPaths()) {
                oscreference::ScopedKernelPath use(path);
                ASSERT_TRUE(use.ok);
                const AloneAndGrouped run =
                    renderAloneAndGrouped(c, voices, kGroupSeconds, c.patch, form.beforeSpan);
                for (int32_t i = 0; i < voices; ++i) {
                    const std::string where = std::string(name) + ", " + std::to_string(voices) + " voices, voice " +
                                              std::to_string(i) + ", kernel build " + std::to_string(int(path));
                    EXPECT_EQ(run.group[i]->left, run.alone[i].left) << where;
                    EXPECT_EQ(run.group[i]->right, run.alone[i].right) << where;
                    EXPECT_NE(run.group[i]->left, run.group[i]->right) << where;
                    EXPECT_EQ(run.group[i]->voice()->lastCutoff, run.aloneCutoff[i]) << where;
                    // The filter outputs the group's step leaves on the bus at
                    // a chunk's end (where its decimation takes them from its
                    // lanes, only there).
                    EXPECT_EQ(busOf(*run.group[i]), run.aloneBus[i]) << where;
                }
            }
        }
    }
}

// Two heard filters and oscillators that something modulates per step,
// oscillator 2's frequency among it (from the voice's envelope, so each
// voice's lane has its own value): the two-filter group step advances two
// voices' phases in one vector where frequency modulation alone moves
// them. Groups of two to eight (the odd ones leave a voice to advance its
// own), every third voice phase-modulated as well (which it advances
// itself) and every other voice's FM depth moved mid-note: each voice
// plays the bits of its own step.
// The default block with filter 2 heard as well (on the multiple, key-
// followed so that each voice's lane has its own note) and oscillator 2's
// frequency modulated by the voice's second envelope.
void twoFiltersFrequencyModulated(Velorin_OscParams* p) {
    producttest::defaultPatchBlock(p);
    p->filterInput[1] = Osc::kMultiple1;
    p->cutoff[1] = 60.0f;
    p->keyFollow[1] = 70.0f;
    p->resonance[1] = 40.0f;
    p->outSource2 = Osc::kLowpass2;
    p->fmSource[1] = Osc::kAdsr1 + 1;
    p->fmDepth[1] = 6.0f;
}

TEST(VelorinOscExactness, TwoFiltersWithFrequencyModulatedOscillatorsPlayTheSameBitsAsAlone) {
    const Case c{"two filters, oscillator 2 frequency-modulated", [](OscRig& r) {
                     Velorin_OscParams* p = r.P;
                     twoFiltersFrequencyModulated(p);
                     p->pdSource[1] = Osc::kLfo1Tri;
                     p->pdModDepth[1] = 40.0f;
                     p->pdValue[1] = 10.0f;
                 }};
    const int32_t spans = caseSpans(c, kGroupSeconds);
    const SpanHook vary = [spans](OscRig& rig, int32_t voice, int32_t span) {
        if (span == 0 && voice % 3 == 2) {
            rig.P->pmSource[0] = Osc::kOsc1 + 1;
            rig.P->pmDepth[0] = 30.0f;
        }
        if (voice % 2 == 1 && span == spans / 2) rig.P->fmDepth[1] += 9.0f;
    };
    expectGroupsPlayAsAlone(c, {2, 3, 4, 5, 8}, {.vary = vary, .channelsDiffer = true});
}

// Two heard filters and frequency-modulated oscillators in voices that
// read three ramped signals (envelopes 2 to 4), a lag of
// one of them, sample-and-hold, the quantiser, an inverter and a
// rectifier, each feeding the next: the two-filter group step runs such
// voices' fronts with what they test tested once for the group and, in
// whole quads, their ramps side by side. Every other voice's FM depth moves
// mid-note; each voice plays the bits of its own step.
TEST(VelorinOscExactness, TwoFiltersWithModulatedOscillatorsAndEveryHelperPlayTheSameBitsAsAlone) {
    const Case c{"two filters, oscillator 2 frequency-modulated, three ramps and the helpers", [](OscRig& r) {
                     Velorin_OscParams* p = r.P;
                     twoFiltersFrequencyModulated(p);
                     p->filterFmSource1[0] = Osc::kAdsr1 + 2;
                     p->filterFmDepth1[0] = 20.0f;
                     p->lagInput[0] = Osc::kAdsr1 + 3;
                     p->lagTime[0] = 1.0f;
                     p->shSource = Osc::kLag1A;
                     p->shTrigger = Osc::kLfo1Sqr;
                     p->quantiserSource = Osc::kSampleHold1;
                     p->quantiserSteps = 5.0f;
                     p->inverterSource[0] = Osc::kQuantiser1;
                     p->rectifierSource[0] = Osc::kInverter1;
                     p->filterFmSource2[1] = Osc::kRectifier1;
                     p->filterFmDepth2[1] = 25.0f;
                     p->filterFmSource2[0] = Osc::kLfo1Tri;
                     p->filterFmDepth2[0] = 15.0f;
                 }};
    const int32_t spans = caseSpans(c, kGroupSeconds);
    const SpanHook vary = [spans](OscRig& rig, int32_t voice, int32_t span) {
        if (voice % 2 == 1 && span == spans / 2) rig.P->fmDepth[1] += 9.0f;
    };
    expectGroupsPlayAsAlone(c, {4, 7, 8}, {.vary = vary, .channelsDiffer = true});
}

// Four and eight voices of the one-source form share eight-lane oscillator
// vectors, four voices each, that read per step only the lanes whose
// input moves: each voice plays the bits of its own step.
TEST(VelorinOscExactness, VoicesModulatedFromOneSourcePlayTheSameBitsFourByFourAsAlone) {
    const Case c{"one source per input", oneSourcePerInput};
    expectGroupsPlayAsAlone(c, {4, 8});
}

// Voices that hear oscillator 3 or 4 while something modulates their
// oscillators step two by two in one eight-lane vector where their steps
// agree. Groups of 2, 3, 5, 9 and 16 bell voices, every third with volume
// modulation as well (its own kind of step, paired only with its like)
// and every fifth with a second PD wave (which never pairs): each voice
// plays the bits of its own step, the odd ones out alone beside the pairs.
TEST(VelorinOscExactness, ModulatedVoicesOfFourOscillatorsPlayTheSameBitsTwoByTwoAsAlone) {
    const Case c{"bell", bell};
    auto vary = [](OscRig& rig, int32_t voice, int32_t span) {
        if (span != 0) return;
        if (voice % 3 == 2) {
            rig.P->volumeSource[2] = Osc::kAdsr1 + 1;
            rig.P->volumeModDepth[2] = 60.0f;
        }
        if (voice % 5 == 4) rig.P->pdWave2[1] = 4;
    };
    expectGroupsPlayAsAlone(c, {2, 3, 5, 9, 16}, {.vary = vary});
}

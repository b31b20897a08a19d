#pragma once
// The oscillator block's voice render as it was before its kernels were
// rewritten for speed, kept unchanged as the reference the tests compare the
// block with: renders of the same patch must agree within 1e-4 after the
// first 100 ms on every kernel path. It keeps its own voice record, laid out
// as the block's record was; the places the module's operations write (the
// start-fresh flag, the sequencer rows, the bus and the noise seed) lie
// where the block's record keeps them, which the source file checks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "product/Velorin_OscFilter.h"
#include "product/Velorin_OscVoice.h"

namespace oscreference {

// The ladder state per lane: stage integrators s1..s4 and the high-pass pair.
struct FilterState {
    float s[6][4];
};

struct Record {
    static constexpr int32_t kBusSize = 75;

    // --- fixed places read by the module's operations ----------------------------
    int32_t startFresh;     // set by gate-on, stateReady, initState; cleared by the call
    float rowValue[4];      // current value of each sequencer row (atomic access)
    uint8_t rowGate[4];     // each row's gate state, 0 or 1

    float bus[kBusSize + 1];  // the signal bus (index = signal source), one spare

    // --- noise ----------------------------------------------------------------------
    uint32_t noiseSeed;
    uint32_t pinkCounter;
    float pinkSum, previousWhite;
    float pinkRows[11];  // rows 2..10 used
    float white[64], pink[64];

    // --- oscillators (one lane per oscillator) --------------------------------------
    float accumulator[4];
    float increment[4];  // per host sample
    float phaseOffset[4];
    float pmScale[4], linearFm[4], relativeFm[4];
    float window0[4], window1[4], window2[4];  // fractal window
    float fractalOn[4];                        // 1 when the fractal type is not "off"
    float pdWave[13][4];                       // coefficients of PD wave 1
    float pdWaveDifference[13][4];             // wave 2 - wave 1
    float pmInput[4];                          // latched a step ahead
    int32_t mapLevel[4];

    // --- smoothed controls: their values at the end of the previous call ------------
    float pmDepth[4], fmDepth[4], pdDepth[4], fractalDepth[4], volumeDepth[4];
    float volume[4], pdValue[4], fractalValue[4], gain1[4], gain2[4];
    float filterGain[4], filterCutoff[4], filterResonance[4], filterFmDepth1[4], filterFmDepth2[4];

    // --- filters ---------------------------------------------------------------------
    FilterState filter;
    float highPass;  // H
    float lastCutoff, lastCoefficient;  // filter 1, for the tuning capture
    float calibratedRate;               // the rate and quality of `curve`
    int32_t calibratedQuality;
    Velorin_OscFilter::Segment curve[Velorin_OscFilter::kCurvePoints];

    // --- lags -------------------------------------------------------------------------
    float lag[4], lagAttack[4], lagRelease[4];

    // --- sequencer --------------------------------------------------------------------
    double rowPhase[4];
    double snapshotPosition;
    int32_t rowStep[4];
    int32_t rowRunning[4];
    int32_t rowStart[4];

    // --- the rest ---------------------------------------------------------------------
    float shPreviousTrigger;
    float dcIn[2], dcOut[2];
    float downState[2][7][4];  // the down-sampler's two stages
    float cvPrevious[2];
    uint8_t usage[kBusSize + 1];

};

static_assert(sizeof(Record) <= 5504, "the reference record fits the block's 5504 bytes");

// The two procedures, as the block's were. [audio thread]
void renderCalibrated(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals);
void renderUncalibrated(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals);

// The block's procedures render through the reference while one of these
// lives. [test thread, while no voice renders]
struct ScopedReference {
    ScopedReference() { Velorin_OscVoice::forwardTo(&renderCalibrated, &renderUncalibrated); }
    ~ScopedReference() { Velorin_OscVoice::forwardTo(nullptr, nullptr); }
    ScopedReference(const ScopedReference&) = delete;
    ScopedReference& operator=(const ScopedReference&) = delete;
};

// Selects a kernel build of the block for its lifetime, then the automatic
// choice again; `ok` is false when the processor lacks the build.
struct ScopedKernelPath {
    explicit ScopedKernelPath(Velorin_OscVoice::KernelPath path) : ok(Velorin_OscVoice::selectKernelPath(path)) {}
    ~ScopedKernelPath() { Velorin_OscVoice::selectKernelPath(Velorin_OscVoice::KernelPath::automatic); }
    ScopedKernelPath(const ScopedKernelPath&) = delete;
    ScopedKernelPath& operator=(const ScopedKernelPath&) = delete;
    const bool ok;
};

// A voice rendered on its own runs its own four-lane step while one lives,
// never the group step as a group of one.
struct ScopedAloneOwnStep {
    ScopedAloneOwnStep() { Velorin_OscVoice::setAloneRunsOwnStep(true); }
    ~ScopedAloneOwnStep() { Velorin_OscVoice::setAloneRunsOwnStep(false); }
    ScopedAloneOwnStep(const ScopedAloneOwnStep&) = delete;
    ScopedAloneOwnStep& operator=(const ScopedAloneOwnStep&) = delete;
};

// The largest absolute difference of two renders from sample `from` on
// (infinite when their lengths differ; a NaN counts as a difference).
inline double peakDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from) {
    double worst = a.size() == b.size() ? 0.0 : INFINITY;
    for (size_t i = from; i < std::min(a.size(), b.size()); ++i) {
        const double d = std::fabs(double(a[i]) - double(b[i]));
        if (!(d <= worst)) worst = d;
    }
    return worst;
}

}  // namespace oscreference

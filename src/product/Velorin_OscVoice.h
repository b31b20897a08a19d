#pragma once
// The oscillator block's voice record and its two render procedures. One
// call renders one voice of the whole patchable synthesizer for up to four
// 16-sample chunks: per oversampled step (2x at "Good", 4x at "High") it
// updates the 75-signal bus from noise, the ramped engine modulation, the
// lags, the four oscillators, sample-and-hold, quantiser, inverters,
// rectifiers, the four multiples and the four filters, writes the two
// outputs through a DC blocker and down-samples them to the host rate.
//
// Everything a voice keeps between calls lives in its record, so voices may
// render on different threads at once: the record, the parameter block (read
// only) and the voice's own output section are all a call touches, apart
// from relaxed atomic stores of the module's catch phases, sequencer display
// and tuning-capture values.
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "product/Velorin_OscFilter.h"
#include "product/Velorin_OscKernel.h"
#include "product/Velorin_OscParams.h"

class Velorin_Osc;

struct Velorin_OscVoice {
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
    float pdWaveB[13][4];                      // coefficients of PD wave 2
    float pmInput[4];                          // latched a step ahead
    int32_t mapLevel[4];

    // --- smoothed controls: their values at the end of the previous call ------------
    float pmDepth[4], fmDepth[4], pdDepth[4], fractalDepth[4], volumeDepth[4];
    float volume[4], pdValue[4], fractalValue[4], gain1[4], gain2[4];
    float filterGain[4], filterCutoff[4], filterResonance[4], filterFmDepth1[4], filterFmDepth2[4];

    // --- filters ---------------------------------------------------------------------
    Velorin_OscFilter::State filter;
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
    // The voice's own generator for random phase resets (seeded per voice
    // when the state is ready), so a voice draws the same phases on any
    // thread and in any order of voices.
    uint32_t phaseRandom[2];

    // --- the kept set-up ----------------------------------------------------------------
    // The parameters and rate that the usage counts, waveform and lag
    // coefficients and control targets above and the routing below were last
    // worked out from (setupValid 0: none yet). A call whose inputs are the
    // same bytes reuses them and reads this copy, so one call sees one
    // consistent parameter set.
    int32_t setupValid;
    float setupRate;
    // Within a rest (restCall 1, the engine's count of changes restChanges)
    // nothing writes the parameters but a change the count counts: a rest
    // call under the count the previous rest call compared and kept the
    // set-up at (setupValid 2, setupRestChanges) keeps it without reading
    // both blocks again. Any other call returns setupValid to 1.
    int32_t restCall;
    uint32_t restChanges;
    uint32_t setupRestChanges;
    Velorin_OscParams setupParams;
    int32_t setupTwoWaves;  // some oscillator has a second PD wave
    // What an idle call's control outputs need run (bit 0 the oscillators,
    // bit 1 the filters).
    int32_t setupIdleNeeds;
    // The pitches of the even and odd oscillators (bits) and the tempo the
    // increments came from.
    uint32_t setupPitch[2];
    double setupTempo;
    Velorin_OscKernel::Routing setupRouting;  // the plan's routing
    // The engine signals' lanes in the render globals' buffer (the vibrato,
    // LFO and map sources; the ramped sources), and the buffer and size they
    // were looked up in: a call with the same buffer and kept parameters
    // reads them as they are.
    const float* laneBuffer;
    int32_t laneCount;
    const float* lfoLane[8];
    const float* rampLane[14];
    const float* blockLane[4];     // "Random", "Alternate", "StackIndex", "Velocity"
    const float* filterFmLane[4];  // filters 3 and 4: FM sources 1 and 2
    // The block the entry's module pointer was last found to be: the
    // pointer and its dynamic type give the same answer every time.
    const OX_AudioObject* moduleSeen;
    const std::type_info* moduleType;
    Velorin_Osc* moduleAsBlock;

    // --- the kept rest plan -------------------------------------------------------------
    // What a resting idle call whose steps move the phases only worked out
    // besides the kept set-up: its features, the lags it runs and clears, the
    // sample-and-hold chain it steps, the sequencer's rows and rates. The
    // next call takes it as it is, reading neither the parameters it came
    // from nor the set-up's coefficients, where it rests too and keeps the
    // set-up under the same count of the engine's changes (restCall,
    // setupValid 2), no note starts, the sample period, the tempo, the
    // pitches and the lanes' buffer are the ones it was made under and the
    // same lags hold at 0. Every call marks it unkept first (valid 0) and
    // only such a call, or a resting call that made it anew, marks it kept.
    // The record is the voice's own: no other voice's call writes the mark.
    // The sequencer call's rows and rates, as a call's set-up works them out
    // from the parameters, the sample period and the tempo.
    struct SequencerRates {
        int32_t rows[4];
        int32_t rowCount;
        int32_t length[4];
        double multiplier[4];
        double stepsPerChunk;
        double advance;       // snapshot position per chunk
        int32_t modSource;    // bus index, 0 without one
        float modDepth, morph;
    };
    struct RestPlan {
        int32_t valid;
        uint32_t features;
        int32_t idleChain, chainTriggerSlot, chainSourceSlot;
        int32_t lagZero;     // the lags at 0 when it was made (bit per channel)
        int32_t lagCleared;  // the lags' bus slots the call sets to 0 (bit per channel)
        int32_t lagCount, lagChannel[4], lagInput[4];
        uint64_t periodBits, tempoBits;  // the rate's sample period and the tempo, as given
        SequencerRates sequencer;        // the sequencer call's set-up, as begin works it out
    } restPlan;
    // What the last call that showed the sequencer (the current voice's)
    // showed it from: the display's stamp it wrote, the snapshot pair and
    // weight, the lit steps and the engine's count of changes. A resting
    // call that finds the same, its stamp still the display's (nothing else
    // showed the sequencer since) and the count the same (the step values
    // are parameters: a change is counted), leaves the meters and lights
    // as they are. Only a resting call marks it kept (kept 1).
    struct DisplayShown {
        int64_t stamp;
        int32_t kept, a, b;
        uint32_t weightBits, lit, changes;
    } displayShown;

    // [audio thread] The two procedures: calibrated (normal) and uncalibrated
    // (sample rate below 1: the formula coefficient with the developer
    // correction).
    static void renderCalibrated(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                 OX_Globals* globals);
    static void renderUncalibrated(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                   OX_Globals* globals);
    // [audio thread] The same for several voices of the block over one chunk
    // range, each with its own entry and render globals. Voices whose filter
    // 1 alone is heard share filter vectors, up to eight at a time (see
    // Velorin_OscKernel); each voice renders the bits its own call gives.
    static void renderGroupCalibrated(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                                      OX_Globals* const* globals, int32_t count);
    static void renderGroupUncalibrated(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                                        OX_Globals* const* globals, int32_t count);

    // The build of the per-step kernel the procedures run: the baseline
    // x86-64 build or the x86-64-v3 (AVX2 + FMA) one. At start the block
    // takes v3 where the processor has it (automatic). Selecting v3 on a
    // processor without it changes nothing and answers false. Both builds
    // render within 1e-4 of each other; benchmarks and tests select one.
    // [not while any voice renders]
    enum class KernelPath : int32_t { automatic, baseline, x86_64_v3 };
    static bool selectKernelPath(KernelPath path);
    static KernelPath kernelPath();  // baseline or x86_64_v3
    static std::vector<KernelPath> availableKernelPaths();

    // While set, a voice rendered on its own runs its own four-lane step
    // even where it could run the shared-vector group step as a group of
    // one. Renders keep their bits either way; the tests set it to compare
    // the group step with a path that shares none of its code.
    // [not while any voice renders]
    static void setAloneRunsOwnStep(bool own);

    // While set, an idle voice runs every oversampled step in the kernel in
    // full, also where the kernel would only move its phases, ramps and
    // gains on and run a chunk's last step, or where the voice steps a
    // sample-and-hold and the lags it feeds on its own. Renders keep their
    // bits either way; the tests set it to compare the two.
    // [not while any voice renders]
    static void setIdleStepsInKernel(bool kernel);

    // While set, the two procedures forward every call to another
    // implementation with the same record layout at the places the module
    // writes (null: they render themselves). The tests run an older render
    // through the whole engine this way to compare it with this one.
    // [not while any voice renders]
    static void forwardTo(OX_ProcessFunction calibrated, OX_ProcessFunction uncalibrated);

    // The white-noise generator: seed = seed * 1645983751 - 483207709, the
    // value the float with 2.0's exponent and the seed's low 23 bits, minus 3.
    static float nextWhite(uint32_t& seed);
    // -cos(2 pi i / 2048) for i = 0..2051, built at load.
    static const float* cosineTable();
};

static_assert(sizeof(Velorin_OscVoice) <= 5504, "the voice record fits the block's 5504 bytes");

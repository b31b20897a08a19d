#pragma once
// Velorin_OscParams: the oscillator block's 1000-byte parameter block. The
// block ("Cordx") and its parameter-only views (Osc1..4, Multi1..4,
// Filt1..4, Lag1..2, Seq1) keep every value here; the render procedure reads
// it at each call without a lock (the parameter manager stores single 4-byte
// values).
//
// Fields marked [4] hold one value per oscillator, filter or multiple
// (index 0..3); a view with index i owns element i. A source selector is an
// index into the block's 75 bus signals (0 = "none"); an engine source is a
// position in the engine's modulation-source list.
//
// The layout is stored with every patch through the views' parameter
// addresses only, never as raw bytes, but the views and the sequencer locate
// their fields by name here, so the order below is the one contract.
#include <cstddef>
#include <cstdint>

class OX_TapMapSlot;

struct Velorin_OscParams {
    // --- oscillators ([4] per oscillator) --------------------------------
    int32_t tuneMode[4];      // "TMode"
    float tune[4];            // "Tune"
    int32_t fineType[4];      // "FineTy"
    float fine[4];            // "Fine"
    float phase[4];           // "Phase"
    int32_t phaseReset[4];    // "Reset": 0 random, 1 gate, 2 catch
    int32_t map[4];           // "Map1".."Map4": 0 cosine, 1/2 the mod mappers' tap maps
    int32_t reserved0[4];
    float pmDepth[4];         // "PMDpt"
    int32_t pmResolution[4];  // "PMRes"
    float fmDepth[4];         // "FMDpt"
    int32_t fmResolution[4];  // "FMRes"
    float volume[4];          // "Vol"
    float volumeModDepth[4];  // "VMDpt"
    int32_t pdWave1[4];       // "PDWv1"
    int32_t pdWave2[4];       // "PDWv2": 0 "Same", else wave + 1
    float pdValue[4];         // "PDVal"
    float pdModDepth[4];      // "PDDpt"
    int32_t fractalType[4];   // "FType"
    float fractalValue[4];    // "FVal"
    float fractalModDepth[4];  // "FDpt"

    // --- lags: lag 1 attack, lag 1 release, lag 2 attack, lag 2 release ----
    float lagTime[4];

    // --- multiples ------------------------------------------------------------
    float gain12[4];  // "Gain12"
    float gain34[4];  // "Gain34"

    // --- filters ---------------------------------------------------------------
    float filterInputGain[4];  // "FMDpt" (long name "InputGain")
    float cutoff[4];           // "Cutoff"
    float filterFmDepth1[4];   // "FMDpt1"
    float filterFmDepth2[4];   // "FMDpt2"
    float keyFollow[4];        // "KeyFol"
    float resonance[4];        // "Res"
    float resonanceModDepth[4];  // "ResDpt"

    // --- source selectors (82 fields from pmSource to shTrigger) --------------
    int32_t pmSource[4];        // "PMSrc"
    int32_t fmSource[4];        // "FMSrc"
    int32_t pdSource[4];        // "PDSrc"
    int32_t volumeSource[4];    // "VMSc"
    int32_t fractalSource[4];   // "FSrc"
    int32_t lagInput[4];        // lag 1 "Input", "Input2", lag 2 "Input", "Input2"
    int32_t in1A[4];            // "In1A"
    int32_t in1B[4];            // "In1B"
    int32_t inRM[4];            // "InRM"
    int32_t in2A[4];            // "In2A"
    int32_t in2B[4];            // "In2B"
    int32_t filterInput[4];     // "FMSrc" (long name "Input")
    int32_t filterInputB[4];    // "FBSrc"
    int32_t filterFmSource1[4];  // "FMSrc1": bus signal (filters 1, 2), engine source (3, 4)
    int32_t filterFmSource2[4];  // "FMSrc2": as above
    int32_t resonanceModSource[4];  // "ResSrc"
    int32_t dcBlock[4];         // "DCBlk" (stored, not read by the filters)
    int32_t outSource1, outSource2, outSource1B, outSource2B;  // "OutSrc1", "OutSrc2", "Out1B", "Out2B"
    int32_t cvSource[2];        // "CVSrc1", "CVSrc2"
    int32_t inverterSource[2];  // "InvSrc1", "InvSrc2"
    int32_t rectifierSource[2];  // "RecSrc1", "RecSrc2"
    int32_t snapshotModSource;  // sequencer "SnMS"
    int32_t quantiserSource;    // "Qtz1S"
    int32_t shSource, shTrigger;  // "SHSrc1", "SHTrg1"
    int32_t reserved1[2];

    // --- engine sources and block-wide settings ---------------------------------
    int32_t keySource;        // "KeySrc"; the next source is the second key follow
    int32_t vibratoSource;    // "VtoS": LFO 1 triangle, followed by the other LFO waves
    float vibratoDepth;       // "VtoD"
    int32_t ownFirstOutput;   // written by initState
    int32_t envelopeSource;   // 13: first of four consecutive envelopes
    int32_t modWheelSource;   // 1
    int32_t pitchWheelSource;  // 2
    int32_t velocitySource;   // "VSrc"; the next source is pressure
    int32_t randomSource, alternateSource, stackSource;  // "RandSrc", "AltSrc", "StkSrc"
    int32_t pressureSource;   // velocity source + 1
    int32_t breathSource, expressionSource, gateSource;  // 3, 4, 5
    int32_t modMapSource[2];  // "MM1Src", "MM2Src"
    int32_t rampSource[2];    // "Rp1Src", "Rp2Src"
    int32_t quality;          // "Qly": 0 "Good" (2x), 1 "High" (4x)
    int32_t filterHighPass;   // "FiltHP": 20, 35, 50 Hz
    int32_t filterPreShape;   // "FiltPr"
    float tempFilterTune;     // "FTTmp"
    int32_t filterLink;       // "FiltLk": 0 cutoff, 1 offset, 2 spread
    int32_t filterSaturation;  // "FiltSat"
    int32_t variantMarker;    // 1 uncalibrated procedure, 0 calibrated

    // --- sequencer ----------------------------------------------------------------
    int32_t seqTime;       // "Time": 0 "1/16", 1 "1/1", 2 "1s"
    float seqDivide;       // "Div" (a float: the sequencer publishes it as one)
    int32_t seqGate;       // "gate": 0 free, 1 sync, 2 gate
    int32_t seqMultiply[4];  // "Mul1".."Mul4"
    float snapshotMorph;   // "SnMo"
    float snapshotModDepth;  // "SnMD"

    float quantiserSteps;  // "Qtz1"

    // The mod mappers' published tap maps (ten levels of 2052 floats each),
    // copied from the module by stateReady; null when the mapper is absent.
    // A render call pins the live buffer for as long as it reads it.
    OX_TapMapSlot* mapSlot[2];
    uint8_t reserved2[8];
};

static_assert(sizeof(Velorin_OscParams) == 1000, "the oscillator block's parameter block is 1000 bytes");
static_assert(offsetof(Velorin_OscParams, pmSource) == 496, "source selectors start after the continuous fields");
static_assert(offsetof(Velorin_OscParams, shTrigger) + 4 - offsetof(Velorin_OscParams, pmSource) == 82 * 4,
              "82 source-selector fields");
static_assert(offsetof(Velorin_OscParams, mapSlot) % 8 == 0, "map pointers are naturally aligned");

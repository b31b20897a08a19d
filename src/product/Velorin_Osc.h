#pragma once
// Velorin_Osc: the oscillator block ("Cordx: Velorin"), one module of the
// voice circuit that renders the whole patchable part of a voice: four
// phase-distortion/fractal oscillators, four ladder filters, four multiples,
// two inverters, two rectifiers, two lags of two channels, sample-and-hold,
// quantiser, white and pink noise, the sequencer rows and two audio outputs,
// connected through a bus of 75 signals. The modules "Osc1".."Osc4",
// "Multi1".."Multi4", "Filt1".."Filt4", "Lag1", "Lag2" and "Seq1" are views
// whose values live in this block's parameter block (Velorin_OscParams); a
// patch cord is the value of one of their source selectors.
//
// The block also keeps the cord texts "WSeq" and "Cmap" (never interpreted),
// the sequencer's step values and display, the catch phases of its
// oscillators and the filters' tuning curve for the current rate.
#include <atomic>
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "product/Velorin_OscFilter.h"
#include "product/Velorin_OscParams.h"

struct Velorin_OscVoice;

class Velorin_Osc : public OX_AudioObject {
public:
    enum Parameter : int32_t {
        kKeySource = 0,
        kVibratoSource,
        kVibratoDepth,
        kVelocitySource,
        kQuantiserSteps,
        kQuantiserSource,
        kOutSource1,
        kOutSource2,
        kCVSource1,
        kCVSource2,
        kFilterLink,
        kFilterSaturation,
        kQuality,
        kInverterSource1,
        kInverterSource2,
        kRectifierSource1,
        kRectifierSource2,
        kFilterHighPass,
        kFilterPreShape,
        kTempFilterTune,
        kSHSource,
        kSHTrigger,
        kWireSequence,
        kMap1,
        kMap2,
        kMap3,
        kMap4,
        kModMap1Source,
        kModMap2Source,
        kRamp1Source,
        kRamp2Source,
        kOutSource1B,
        kOutSource2B,
        kRandomSource,
        kAlternateSource,
        kStackSource,
        kWireColorMap,
        kParameterCount
    };

    // Bus positions (the signal-source list).
    enum Signal : int32_t {
        kNone = 0,
        kCurrent = 1,
        kPink = 2,
        kWhite = 3,
        kOscRaw1 = 4,
        kOsc1 = 8,
        kLowpass1 = 12,
        kHighpass1 = 13,
        kLowpass2 = 14,
        kHighpass2 = 15,
        kMultiple1 = 16,
        kInverter1 = 20,
        kRectifier1 = 22,
        kLag1A = 24,
        kSeq4 = 28,
        kAdsr1 = 32,
        kModWheel = 36,
        kPitchWheel = 37,
        kVelocity = 38,
        kKey1 = 39,
        kPressure = 40,
        kBreath = 41,
        kGate = 42,
        kExpression = 43,
        kBP1 = 44,
        kBP2 = 45,
        kLP6_1 = 46,
        kLP6_2 = 47,
        kLP12_1 = 48,
        kLP12_2 = 49,
        kLP18_1 = 50,
        kLP18_2 = 51,
        kLfo1Tri = 52,
        kLfo2Tri = 53,
        kQuantiser1 = 54,
        kSampleHold1 = 55,
        kLfo1Sqr = 56,
        kLfo2Sqr = 57,
        kLfo1Rnd = 58,
        kLfo2Rnd = 59,
        kFilter3LP = 60,
        kFilter4LP = 61,
        kFilter3HP = 62,
        kFilter4HP = 63,
        kFilter3BP = 64,
        kFilter4BP = 65,
        kMap1Signal = 66,
        kMap2Signal = 67,
        kRamp1 = 68,
        kRamp2 = 69,
        kKey2 = 70,
        kNotAvailable = 71,
        kRandom = 72,
        kAlternate = 73,
        kStackIndex = 74,
    };

    static constexpr int32_t kSourceCount = 75;
    static constexpr int32_t kVoiceBytes = 5504;
    static constexpr int32_t kParameterBytes = 1000;
    static constexpr int32_t kTextBytes = 2048;
    static constexpr int32_t kSteps = 16;
    static constexpr int32_t kSnapshots = 8;
    static constexpr float kMinimumCalibrationRate = 36000.0f;

    // The fixed engine source numbers initState writes.
    static constexpr int32_t kEnvelopeSource = 13, kModWheelSource = 1, kPitchWheelSource = 2;
    static constexpr int32_t kBreathSource = 3, kExpressionSource = 4, kGateSource = 5;

    // The sequencer values the render writes and the sequencer view
    // publishes. Meters, lights, the snapshot meter and the stamp are written
    // by the metered voice (possibly a voice-renderer thread) and read
    // elsewhere: relaxed atomic accesses only.
    struct SequencerValues {
        float stepMeters[kSteps];
        float stepLights[kSteps];
        float stepValues[kSteps * kSnapshots];  // snapshot-major
        uint8_t reserved[512];
        int64_t displayStamp;  // chunk counter of the last display update
        float snapshotMeter;
    };

    // [engaging thread]
    Velorin_Osc(OX_EngineServices* engine, const char* name);
    ~Velorin_Osc() override;

    // --- OX_AudioObject -----------------------------------------------------------
    int32_t getStaticStateSize() override { return kVoiceBytes; }
    int32_t getInstanceStateSize() override { return kParameterBytes; }
    const ParamInfo* getParameterInfo(int32_t index) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;
    // Index 18 ("FiltPr") captures a developer tuning row.
    void parameterChanged(int32_t* index, float* value, float* context) override;
    // Calibrates for the globals' rate and picks the render variant.
    OX_ProcessFunction getProcessFunction(OX_Globals* globals) override;
    OX_GroupProcessFunction getGroupProcessFunction(OX_ProcessFunction single) override;
    bool hasModSources() override { return false; }
    // An idle voice is still when its control outputs read only signals
    // that hold still and have reached them; else its idle render runs on
    // through a rest. [audio thread]
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;
    void rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override;
    void stateReady() override;
    void getModSourceName(int32_t output, OX_ModSourceName* record) override;
    int32_t getSharedParameterCount() override { return kSourceCount; }
    const OX_String32* getSharedParameterTable() override { return getSourceNames(); }
    void initState(OX_Globals* globals) override;
    // The gate handler: a gate on restarts the voice (noteStarted).
    void receiveGateFields(int32_t* voice, int32_t* gateType, float* velocity, float* pitch,
                           OX_Globals* globals) override;

    // --- the block's own operations -------------------------------------------------
    int32_t getSourceCount() const { return kSourceCount; }
    static const OX_String32* getSourceNames();

    // "GateOn V:%d|M:%d": stores the current value of row m (mask 1, 2, 4, 8
    // or the row number) of voice v, bit for bit, and answers true. Voices
    // outside the voice count, rows outside 0..3 and other texts are refused
    // without a log line: envelopes ask from the render. [any thread]
    bool gate(const char* text, float* outValue) override;
    // Gate on: closes the voice's open row gates (with messages) and restarts
    // the voice at its next call. Other gate states do nothing. [audio thread]
    void noteStarted(int32_t voice, int32_t gateState);
    // Sends 81 (state 1) or 82 (state 0) with the voice and the row mask when
    // the row's gate state changes. [audio thread]
    void setSequencerGate(int32_t state, int32_t voice, int32_t row);
    void setSequencerGate(int32_t state, int32_t voice, int32_t row, Velorin_OscVoice* record);
    // Rebuilds the tuning curve for a rate and the current quality; false
    // when nothing changed or the rate or block is refused. [not a voice thread]
    bool calibrate(float sampleRate);

    // The mod mappers' published tap maps (null: none); copied into the
    // parameter block by stateReady. [engaging thread]
    void setMapTables(OX_TapMapSlot* map1, OX_TapMapSlot* map2);

    Velorin_OscParams* params() const { return static_cast<Velorin_OscParams*>(instanceState); }
    SequencerValues& sequencer() { return sequencerValues; }
    const Velorin_OscFilter::Segment* tuningCurve() const { return curve; }
    float getCalibratedRate() const { return calibratedRate; }
    int32_t getCalibratedQuality() const { return calibratedQuality; }
    float catchPhase(int32_t oscillator) const;
    void storeCatchPhase(int32_t oscillator, float phase) {
        if (oscillator >= 0 && oscillator < 4) catchPhases[oscillator].store(phase, std::memory_order_relaxed);
    }
    // Voice v's record, or null outside the voices.
    Velorin_OscVoice* voiceRecord(int32_t voice) const;
    const char* wireSequence() const { return wireSequenceText; }
    const char* wireColorMap() const { return wireColorMapText; }

    static int32_t liveObjects();

    // --- the developer tuning table (process-wide) -----------------------------------
    // Row k: (note, value, extra), identity (6k, 6k, 0) after construction.
    static void developerRow(int32_t row, float* note, float* value, float* extra);
    static void developerValues(float (&values)[Velorin_OscFilter::kCurvePoints]);
    // What the render procedures record for a capture: oscillator 1's pitch
    // note, filter 1's cutoff note and coefficient.
    static void recordCapture(float pitchNote, float cutoffNote, float coefficient);

private:
    static void resetDeveloperTable();
    void drawCatchPhases();

    char wireSequenceText[kTextBytes];
    OX_TapMapSlot* mapTables[2] = {nullptr, nullptr};
    std::atomic<float> catchPhases[4];
    SequencerValues sequencerValues;
    Velorin_OscFilter::Segment curve[Velorin_OscFilter::kCurveCapacity];
    float calibratedRate = 0.0f;
    int32_t calibratedQuality = 0;
    char wireColorMapText[kTextBytes];
    OX_Globals* globalsSeen = nullptr;
};

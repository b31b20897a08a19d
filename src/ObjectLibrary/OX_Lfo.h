#pragma once
// OX_Lfo: the framework's low-frequency oscillator, a pure modulation source
// that runs once per voice and writes one value per 4 samples. It follows
// the host tempo or runs free, restarts on note gates by its "Trig" mode,
// fades in after a delay, is scaled by one modulation source and sped up or
// slowed down by another, and reports the rising (81) and falling (82) edges
// of its cycle to the engine so that envelopes can follow it.
//
// Two construction flags choose the configuration: `extended` (13
// parameters with delay, depth and rate modulation, or 7) and `symmetry`
// (four outputs triangle, square, random and sine shaped by "Sym" and
// "Swing", or one output of a chosen waveform with three procedures to
// choose from). The product builds two extended symmetry LFOs.
//
// Threads: the configuration setters run on the engaging thread before
// engagement. Procedures and gates run per voice on the audio thread or a
// voice renderer and touch only that voice's record, except in single mode
// ("Trig" 2), where every voice works on voice 0's record and the shared
// members below; runsAsSingleInstance tells the voice circuit to run such an
// LFO's voices one after the other.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "OrvexFrame/engine/OX_AudioObject.h"

class OX_Lfo : public OX_AudioObject {
public:
    enum Parameter : int32_t {
        kSync = 0,
        kTrig,
        kShape,  // "Sym" in the symmetry configurations, "Wave" in the waveform ones
        kPhase,
        kValueMeter,
        kPolarity,
        kSwing,
        kDelay,
        kDepthSource,
        kDepthAmount,
        kRate,
        kRateSource,
        kRateAmount,
        kExtendedCount,
        kBasicCount = 7
    };
    enum TrigMode : int32_t { kTrigSync = 0, kTrigGate = 1, kTrigSingle = 2, kTrigRandom = 3 };
    enum Wave : int32_t { kSine = 0, kTriangle, kSawUp, kSawDown, kSquareHighLow, kSquareLowHigh, kRandHold, kRandGlide };
    enum Output : int32_t { kTriangleOut = 0, kSquareOut, kRandomOut, kSineOut };

    // The parameter block (80 bytes); the values are not in table order.
    struct Parameters {
        int32_t sync;
        int32_t trig;
        int32_t wave;
        float symmetry;
        float phase;
        int32_t outputIndex;  // first modulation output
        int32_t polarity;
        int32_t unused;
        uint8_t extended, symmetryFlag, pad[2];
        float delay;
        float depthAmount;
        int32_t depthSource;
        float rate;
        float rateAmount;
        int32_t rateSource;
        int32_t fadeCurve;
        float delayTimeScale;
        float delayHoldScale;
        int32_t delayCurve;
        float swing;
    };
    static_assert(sizeof(Parameters) == 80, "the LFO's parameter block is 80 bytes");

    // The voice record (392 bytes). What a resting call of the symmetry
    // procedure reads and writes comes first, together (a resting block
    // meets the record cold), the single mode's history last.
    struct Voice {
        double phase;  // 0..2 in the symmetry procedure (a swing pair), 0..1 otherwise
        double previousPosition;
        double latchedSwing;
        float fade;
        int32_t chunkCounter;  // chunks since the voice's last restart
        float randomStart, randomTarget;
        uint8_t resyncRequest;
        // The part whose edge was last reported (1 the first): on the
        // first line with what a resting call reads besides.
        uint8_t triggerState;
        uint8_t pad[2];
        float latchedSymmetry;
        float outputs[4];
        uint8_t pad2[4];
        int32_t barCounter;
        float lastValue;
        float filter1, filter2;
        float randomNext, randomNext2;
        int32_t halfFlag;
        int64_t lastBarStep;
        // The voice's own random generator: procedures of different voices
        // may run at once, so they never step a shared one.
        uint32_t randomX, randomY;
        // The last rate asked for and its frequency: the rate and tempo
        // seldom change between calls, and the frequency costs an
        // exponential. A zero tempo (a fresh record) never matches.
        int32_t memoSync;
        uint32_t memoRateBits;
        double memoTempo;
        double memoCyclesPerSecond;
        float history[4][16];  // single mode: the render call's values per output
    };
    static_assert(sizeof(Voice) == 392, "the LFO's voice record is 392 bytes");

    // [engaging thread] A free/gate mode is refused (logged, left off) for
    // the waveform configurations, whose procedures do not implement it.
    OX_Lfo(OX_EngineServices* engine, const char* name, bool extended, bool symmetry, bool freeGateMode = false);
    ~OX_Lfo() override;

    // --- OX_AudioObject --------------------------------------------------------------
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getStaticStateSize() override { return int32_t(sizeof(Voice)); }
    int32_t getInstanceStateSize() override { return int32_t(sizeof(Parameters)); }
    const ParamInfo* getParameterInfo(int32_t index) override;
    // "Rate": the frequency in hertz; others: the base text. [any thread]
    OX_ValueString getValueTextInUnit(int32_t index, OX_ParamValue value, int32_t unit, int32_t style) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;
    std::vector<std::string> getParameterNameList() override;
    std::map<std::string, std::string> getParameterNameMap() override;
    OX_ProcessFunction getProcessFunction(OX_Globals* globals) override;
    bool runsAsSingleInstance() override;
    // The cycle runs on through a rest: a resting engine calls the procedure,
    // so that the phase, the random draws, the edges and the meter are what
    // they would be; where only the outputs' last values are read, the
    // symmetry procedure's usual call writes just those.
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;
    void rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override;
    // The rate and depth sources are read at a call's last value.
    bool restReadsLastValues(const OX_ModuleEntry*) override { return true; }
    bool hasModSources() override { return true; }
    void stateReady() override;
    void getModSourceName(int32_t output, OX_ModSourceName* record) override;
    void initState(OX_Globals* globals) override;
    void receiveGateFields(int32_t* voice, int32_t* gateType, float* velocity, float* pitch,
                           OX_Globals* globals) override;

    // --- added operations [engaging thread, before engagement] ------------------------
    void setProcessVariant(int32_t variant) { processVariant = variant; }
    void setFadeCurve(int32_t curve) { fadeCurve = curve; }
    void setSquareSign(uint8_t sign) { squareSign = sign; }
    void setDelayTimeScale(float scale) { delayTimeScale = scale; }
    void setDelayHoldScale(float scale) { delayHoldScale = scale; }
    void setDelayCurve(float curve) { delayCurve = curve; }
    // Refused (logged) for the waveform configurations.
    void setFreeGateMode(int32_t on);

    // Reports an edge: 81 when the cycle enters its first (high) part, 82
    // when it enters its second, each only on a change unless forced.
    // [audio thread, voice renderers]
    void setTriggerState(bool high, int32_t voice, bool forced, const OX_Globals* globals);
    // Restarts or re-synchronises a voice's cycle by "Trig". [audio thread]
    void handleGate(int32_t voice, int32_t gateState, const OX_Globals* globals);

    // --- procedures [audio thread, voice renderers] ------------------------------------
    // Hidden from other shared objects: rest compares an entry's procedure
    // with its address, which a hidden symbol gives without reading the
    // address table (a line a resting block would meet cold).
    __attribute__((visibility("hidden"))) static void processSymmetry(int32_t* firstChunk, int32_t* chunkCount,
                                                                      OX_ModuleEntry* entry, OX_Globals* g);
    // The symmetry procedure for `count` voices at once (one entry and
    // render globals each): every voice gets the bits it gets alone.
    static void processSymmetryGroup(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                                     OX_Globals* const* globals, int32_t count);
    OX_GroupProcessFunction getGroupProcessFunction(OX_ProcessFunction single) override;
    static void processWave(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g);
    static void processWaveBlock(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g);
    static void processWaveSmoothed(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                    OX_Globals* g);

    // --- rates --------------------------------------------------------------------------
    // Cycles per quarter note of a "Sync" value 0..23; 0 outside.
    static double cyclesPerQuarter(int32_t sync);
    // The free rate in hertz of "Sync" -3, -2, -1 (10, 1, 0.1); 0 otherwise.
    static double freeRate(int32_t sync);
    // The frequency "Rate" `value` gives at "Sync" `sync` and `tempo`,
    // without frequency modulation.
    static double frequency(int32_t sync, float value, double tempo);

    Parameters* params() const { return static_cast<Parameters*>(instanceState); }
    bool isExtended() const { return extended; }
    bool hasSymmetry() const { return symmetry; }
    bool isFreeGateMode() const { return freeGate; }
    float getValueMeter() const { return std::atomic_ref<float>(const_cast<float&>(valueMeter)).load(std::memory_order_relaxed); }
    [[nodiscard]] uint64_t getLastRisingEdge() const { return lastRisingEdge.load(std::memory_order_relaxed); }

private:
    struct Call;
    static bool prepareCall(Call& c, int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                            OX_Globals* g, int32_t outputs);
    static void finishCall(Call& c, int32_t outputs);
    static float fadeGain(Call& c, float growth);
    // The symmetry procedure after prepareCall. `lead`, when given, keeps
    // what a voice that starts where this call started (followsLead) takes
    // from it instead of its own call (symmetryTwin): the usual call's
    // positions, shapes and end.
    struct SymmetryLead;
    static void symmetryBody(Call& c, SymmetryLead* lead);
    static bool followsLead(const Call& c, const SymmetryLead& lead);
    static void symmetryTwin(Call& c, const SymmetryLead& lead);
    // prepareCall for a voice that follows the lead by what prepareCall
    // would read: true with the call made as prepareCall makes it; false,
    // with nothing written, where the set-up must run.
    static bool twinSetUp(Call& c, const int32_t* firstChunk, const int32_t* chunkCount, OX_ModuleEntry* entry,
                          OX_Globals* g, const SymmetryLead& lead);
    // A resting call of the symmetry procedure in its usual case, writing
    // the outputs' last values (or, `allValues`, every value); false where
    // the procedure must run.
    static bool restSymmetry(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* g,
                             bool allValues);
    struct RestStart;
    static bool startRest(RestStart& s, int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry,
                          OX_Globals* g, Voice* R, uint32_t changes);
    // rest's calls, each ending the call (the procedure where the resting
    // form turns the call away), with rest's own arguments, so that rest
    // passes them on as they are: every value; and what restKept turns
    // away, or a procedure other than the symmetry one.
    void restSymmetryEveryValue(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* g);
    void restOther(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* g);
    // restSymmetry's last values where the call takes the set-up as the
    // call before left it and reports no edge: false, with nothing written,
    // for any other call.
    static bool restKept(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* g);
    // The per-value waveform procedures' start (resync, the first and fresh
    // marks) and end (edge messages, meter, single-mode history).
    struct WaveEdges;
    static WaveEdges beginWaveCall(Call& c, double inc, double& F);
    static void endWaveCall(Call& c, const WaveEdges& edges, float meter);
    // The waveform value by value (with the fade and depth when asked);
    // answers the last value.
    static float runPerValue(Call& c, double& F, double inc, bool withFade);
    // A draw in -1..1 from the voice's own generator. [the voice's renderer]
    static float drawFor(Voice* R);
    void sendEdge(int32_t message, int32_t voice);
    // setTriggerState(high, voice, false, g) for the procedures, without the
    // call while the part holds (nearly every call).
    void reportPart(bool high, int32_t voice, const OX_Globals* g);
    bool singleMode() const;
    Voice* record(int32_t voice) const;
    float draw(float low, float high);
    void restart(Voice* R);
    void clearFade(Voice* R);
    // The per-value phase step without frequency modulation (gate sync).
    double gateStep(const OX_Globals* g) const;

    bool extended;
    bool symmetry;
    bool freeGate = false;
    uint8_t squareSign = 0;
    uint8_t smoothing = 1;
    // Single mode: the voice that must restart the shared cycle (-1: none)
    // and the last voice that ran it.
    std::atomic<int32_t> restartVoice{-1};
    std::atomic<int32_t> lastSingleVoice{0};
    // What the last resting call of the symmetry procedure worked out from
    // the parameters, the rate and the tempo (its phase step, offset, swing
    // split, symmetry and depth), where no modulation source moves it, and
    // what from: the next resting call of the same record whose parameter
    // block, rate, tempo and frequency memo are those takes it as it is.
    // Once a call of the rest compared them (or made the set-up), the later
    // calls of the same rest under the same count of the engine's changes
    // take it without comparing: within a rest nothing but a change that
    // count counts writes the parameter block, a new rate or tempo ends the
    // rest, and only a call of the procedure moves the memo; restKind,
    // asked before every rest, and every call of a procedure mark the
    // set-up unchecked. Those calls also take the record whose edge state
    // the call's voice reports to (`reported`, of voice `reportedVoice`)
    // as the comparing call found it. [audio thread; `checked` also from
    // the voices' pool threads, which only clear it, hence atomic (relaxed:
    // the pool's join orders it before the next rest)]
    //
    // A resting block meets the object cold: what the usual resting call
    // reads and writes of it lies on the two lines of this record and the
    // words after it. Beside the set-up it keeps what that call would read
    // of the parameter block (unchanged while the set-up is checked), so
    // that the call reads no line of the block: `entry`, where not null, is
    // the entry of a call outside single mode whose set-up those are (the
    // calls that write the last values alone), `valuesEntry` that of any
    // call (those that write every value).
    struct RestSetUp {
        const OX_ModuleEntry* entry = nullptr;
        const Voice* record = nullptr;
        const void* parameters = nullptr;
        const Voice* reported = nullptr;
        const OX_EngineServices* engine = nullptr;  // the module's, kept by startRest
        double inc = 0.0, offset = 0.0, swingSplit = 1.0;
        uint32_t checkedChanges = 0;
        std::atomic<uint8_t> checked = 0;
        uint8_t unipolar = 0;  // "Polar" 1
        uint8_t single = 0;    // "Trig" single
        uint8_t fadeCurve = 0;
        const OX_ModuleEntry* valuesEntry = nullptr;
        int32_t reportedVoice = -1;
        int32_t firstOutput = 0;
        float symmetry01 = 0.5f, depthTerm = 1.0f;
        float squareHigh = -1.0f;  // the square's rising-part value
    };
    alignas(64) RestSetUp restSetUp;
    float valueMeter = 0.0f;  // "VMet"
    std::atomic<uint64_t> lastStep{0};
    // Single mode: the render position up to which the cycle is computed.
    std::atomic<uint64_t> computedUntil{0};
    // What the kept set-up was made from (read only where it is compared).
    struct RestSetUpSource {
        Parameters from{};
        uint64_t tempoBits = 0, periodBits = 0;
        uint32_t rateBits = 0;
        int32_t memoSync = 0;
        uint32_t memoRateBits = 0;
        uint64_t memoTempoBits = 0, memoCyclesBits = 0;
    } restFrom;
    int32_t processVariant = 0;
    int32_t fadeCurve = 0;
    float delayTimeScale = 1.0f;
    float delayHoldScale = 0.0f;
    float delayCurve = 0.0f;
    std::atomic<uint64_t> lastRisingEdge{0};
    std::atomic<int32_t> restartArmed{0};
    const OX_Globals* globalsSeen = nullptr;
    ParamInfo infos[kExtendedCount];  // this instance's table, patched
};

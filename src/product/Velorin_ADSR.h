#pragma once
// Velorin_ADSR: the envelope generator ("ENV1: Env1" .. "ENV4: Env4"). Per
// voice one value per 4 samples from 0 to at most 1: attack, decay, sustain
// with a fall-rise slope, release, velocity scaling, one rate and one level
// modulation input. Three ways of being triggered: the voice's key gate,
// looping, and trigger messages (81 on, 82 off) from another module, the
// LFOs or the oscillator block's sequencer rows.
//
// Threads: the procedure runs per voice on the audio thread or a voice
// renderer and touches only that voice's record. Trigger messages arrive on
// whichever thread renders their sender; they never write a voice record but
// post into the voice's trigger mailbox (one atomic word per voice), which
// the voice's next procedure call empties. The trigger mode is chosen on the
// thread that sets parameters.
#include <atomic>
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"

class Velorin_ADSR : public OX_AudioObject {
public:
    enum Parameter : int32_t {
        kAttack = 0,
        kDecay,
        kSustain,
        kFallRise,
        kRelease,
        kVelocity,
        kVelocitySource,
        kRateMod,
        kRateModSource,
        kLevelMod,
        kLevelModSource,
        kConstantRate,
        kSnappy,
        kFallRiseRange,
        kLabel,
        kAttract,
        kLag,
        kTrigger,
        kParameterCount
    };
    enum Stage : int32_t { kAttackStage = 0, kDecayStage, kSustainStage, kReleaseStage, kIdle };
    enum TriggerMode : int32_t { kKeyGate = 0, kLoop = 2, kObjectTrigger = 3, kMaskedObjectTrigger = 4 };

    // The parameter block (80 bytes).
    struct Parameters {
        float attack, decay, sustain, fallRise, release, velocity;
        int32_t velocitySource;
        float rateMod;
        int32_t rateModSource;
        float levelMod;
        int32_t levelModSource;
        int32_t outputIndex;  // the envelope's own modulation output
        int32_t constantRate;
        int32_t snappy;
        float fallRiseRange;
        float attract;
        float lag;
        int32_t trigger;
        int32_t reserved;
        int32_t triggerMode;
    };
    static_assert(sizeof(Parameters) == 80, "the envelope's parameter block is 80 bytes");

    // The voice record (44 bytes).
    struct Voice {
        float level;   // percent, 0..100
        float output;  // the last value written
        int32_t stage;
        int32_t gate;
        float velocity;
        float amplitude;
        int32_t triggered;
        float triggerVelocity;
        int32_t triggerState;
        uint8_t fresh;
        uint8_t untouched;
        uint8_t reserved[6];
    };
    static_assert(sizeof(Voice) == 44, "the envelope's voice record is 44 bytes");

    // Trigger mailboxes: voices beyond this count ignore trigger messages.
    static constexpr int32_t kMailboxes = 32;

    // [engaging thread] `gatedByKey`: object triggers count only while the
    // key is held and a looping envelope stops at the end of its release
    // once the key is up.
    Velorin_ADSR(OX_EngineServices* engine, const char* name, bool gatedByKey = true);
    ~Velorin_ADSR() override;

    int32_t getStaticStateSize() override { return int32_t(sizeof(Voice)); }
    int32_t getInstanceStateSize() override { return int32_t(sizeof(Parameters)); }
    const ParamInfo* getParameterInfo(int32_t index) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;
    // Index 17 ("Trig") selects the trigger mode. [thread that sets parameters]
    void parameterChanged(int32_t* index, float* value, float* context) override;
    OX_ProcessFunction getProcessFunction(OX_Globals* globals) override;
    // The envelopes of several voices side by side (processEnvelopeGroup).
    OX_GroupProcessFunction getGroupProcessFunction(OX_ProcessFunction single) override;
    bool hasModSources() override { return true; }
    // Every voice record is marked untouched.
    void stateReady() override;
    void getModSourceName(int32_t output, OX_ModSourceName* record) override;
    void initState(OX_Globals* globals) override;
    // 81 and 82 from the trigger source post into the mailboxes. [any thread]
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Gate events of the voice circuit. [audio thread]
    void receiveGateFields(int32_t* voice, int32_t* gateType, float* velocity, float* pitch,
                           OX_Globals* globals) override;

    // --- added operations ---------------------------------------------------------
    // The names "Trig" offers (32-byte entries, not owned). [engaging thread]
    void setTriggerNames(const OX_String32* names, int32_t count);
    // The product's list: "Gate", "Loop", "LFO1", "LFO2", "ModSeq1", "ModSeq2".
    static const OX_String32* productTriggerNames();
    static constexpr int32_t kProductTriggerNames = 6;

    // Obeys the trigger messages of `source` in `mode` (3, or 4 with the
    // payload mask); every voice forgets its current trigger. selectTrigger
    // uses it after a name lookup. [parameter thread]
    void setTriggerSource(OX_AudioObject* source, int32_t mode, int32_t mask);

    void handleGate(int32_t voice, int32_t kind, float value);
    [[nodiscard]] OX_AudioObject* getTriggerSource() const { return triggerSource.load(std::memory_order_acquire); }
    [[nodiscard]] int32_t getTriggerMask() const { return triggerMask.load(std::memory_order_relaxed); }
    [[nodiscard]] int32_t getTriggerMode() const;
    Parameters* params() const { return static_cast<Parameters*>(instanceState); }
    const char* getLabel() const { return label; }
    // Takeover gates ignored in the object-trigger modes.
    [[nodiscard]] int32_t getIgnoredTakeovers() const { return ignoredTakeovers.load(std::memory_order_relaxed); }

    // The procedure. [audio thread, voice renderers]
    static void processEnvelope(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals);
    // An idle envelope that no trigger of another module can reach writes
    // silence and changes nothing; any other runs on through a rest (rest
    // runs the procedure). [audio thread]
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;
    void rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override;
    // The procedure for `count` voices at once (one entry and render globals
    // each): every voice gets the bits it gets alone. [audio thread, voice
    // renderers]
    static void processEnvelopeGroup(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                                     OX_Globals* const* globals, int32_t count);

    // Base time of a stage knob in the envelope's time unit: 2000 (k/100)^3.
    static double baseTime(float knob);
    // Per-value coefficient of a time t at rate `sampleRate`:
    // exp(ln(1e-8) / (t 0.01 rate)), 0 for t = 0.
    static double coefficient(double time, float sampleRate);

private:
    struct Run;
    struct Shared;
    // One voice's call in steps: false from beginRun when the call is done
    // (nothing to render) and from beginChunk when the voice ended. The
    // voices of one group call share what their parameters decode to.
    static bool beginRun(Run& r, int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* g,
                         Shared& shared);
    // beginRun in two parts: the checks and the triggers (false: the call
    // is done), then the set-up of the running values.
    static bool enterRun(Run& r, int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* g,
                         float& velocity);
    static void fillRun(Run& r, float velocity, Shared& shared);
    static bool sameStart(const Run& a, const Run& b);
    static bool beginChunk(Run& r, int32_t chunk);
    static void stepChunk(Run& r);
    static void endChunk(Run& r);
    static void endRun(Run& r);
    static bool sameRun(const Run& a, const Run& b);
    static void copyRun(const Run& a, Run& b);
    // A held sustain: the first chunk's step fills the whole call (and ends it).
    static bool steadySustain(Run& r);

    void selectTriggerMode(int32_t index);
    // Posts a trigger state for one voice or, for -1, every voice.
    void postTrigger(int32_t voice, bool on, float velocity);
    // Empties the voice's mailbox into its record. [the voice's renderer]
    void takeTrigger(int32_t voice, Voice* record);

    OX_String32 label;
    bool gatedByKey;
    std::atomic<OX_AudioObject*> triggerSource{nullptr};
    int32_t triggerNameCount = 0;
    std::atomic<int32_t> triggerMask{0};
    const OX_String32* triggerNames = nullptr;
    ParamInfo triggerInfo;  // row 17 with the maximum of the name list
    // Per voice: 0 when empty, else kPosted | (on ? kOn : 0) with the
    // velocity's bits in the low word.
    std::atomic<uint64_t> mailbox[kMailboxes];
    std::atomic<int32_t> ignoredTakeovers{0};

    // Per voice: the last stage time, sample rate and the per-value
    // coefficient they gave, so that a stage whose time holds computes its
    // exponential once instead of once per chunk; and the setting of the
    // stage last decoded for the voice (-1: none) with the bits of the stage
    // parameters it came from, so that a stage whose parameters hold decodes
    // them once instead of once per call. Touched only by the voice's
    // renderer; whole cache lines each, so that voices rendered on different
    // threads share none.
    struct alignas(64) CoefficientMemo {
        double time = -1.0;
        double coefficient = 0.0;
        float sampleRate = 0.0f;
        int32_t settingStage = -1;
        uint32_t settingInputs[8] = {};
        double settingBase = 0.0;
        float settingTarget = 0.0f, settingLow = 0.0f, settingHigh = 0.0f;
    };
    CoefficientMemo memo[kMailboxes];
};

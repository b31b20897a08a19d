#pragma once
// OX_VoiceCircuit: the polyphonic circuit "VCC: VoiceCircuit". It owns up to
// 16 voices and every per-voice module added to it, decides which voice plays
// which note (voice modes, allocation and stealing), keeps the per-channel
// controller state, declares the voice settings ("VCC"), renders its voices
// on the audio thread, on its renderer workers or as host thread-pool jobs,
// and registers with the external microtuning service.
//
// Threads: construction, destruction, add, the layout setters and initState
// on the thread that builds or deletes the engine; getParameterInfo,
// getValueNames and getParameterPointer on any thread (constant tables and
// configuration only); parameterChanged on the thread that sets parameters
// (the voice settings are queued for the next render pass); events, gates,
// messages and the render pass on the audio thread; a voice's render job on a
// renderer worker or a host pool thread. Render-path messages go to a
// lock-free log that drainLog() empties.
#include <algorithm>
#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "OrvexFrame/engine/OX_CircuitObject.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_PublishedBlock.h"
#include "OrvexFrame/params/OX_ParameterProcessor.h"
#include "OrvexFrame/std/OX_DeferredLog.h"
#include "OrvexFrame/voice/OX_NoteCount.h"
#include "OrvexFrame/voice/OX_VoiceData.h"
#include "OrvexFrame/object/OX_Messages.h"

struct MTSClient;
class note_scheduler;

class OX_VoiceCircuit : public OX_CircuitObject, public iProcessableParamVoiceManager {
public:
    using OX_AudioObject::processEvent;

    static constexpr int32_t kMaxVoices = 16;
    static constexpr int32_t kMidiChannels = 16;
    static constexpr int32_t kHistorySize = 256;
    static constexpr int32_t kStandardSettings = 34;
    static constexpr int32_t kReducedSettings = 15;
    static constexpr int32_t kBaseVoiceBufferFloats = 1088;

    enum Mode : int32_t { kPoly = 0, kMono = 1, kLegato = 2, kArpeggiator = 3, kDuo = 4, kUnison = 5, kPoly2 = 6 };

    // The voice settings, by number.
    enum Setting : int32_t {
        kVoices = 0, kVoicing = 1, kMode = 2, kGlideMode = 3, kGlide = 4, kGlide2 = 5, kGlideRange = 6,
        kPitchBendUp = 7, kPitchBendDown = 8, kDrift = 9, kTuningMode = 10, kTuningName = 11, kTuningTable = 12,
        kTranspose = 13, kFineTune = 14, kVoiceDetune1 = 15, kPriority = 23, kMultiCore = 24, kContinuousEnv = 25,
        kInternalNote = 26, kInternalVelocity = 27, kKeyPressed = 28, kInternalModWheel = 29, kModWheelMeter = 30,
        kInternalPitchWheel = 31, kPitchWheelMeter = 32, kQuantizeKeys = 33,
    };

    // Object messages the circuit sends and answers.
    enum : int32_t {
        kMsgNoVoiceSounds = OX_EngineMessage::kNoVoiceSounds,
        kMsgVoicesReset = OX_EngineMessage::kVoicesReset,
        kMsgVoiceActivityOn = OX_EngineMessage::kVoiceActivityOn,
        kMsgVoiceActivityOff = OX_EngineMessage::kVoiceActivityOff,
    };

    // The host callbacks of the circuit.
    static constexpr int32_t kHostNoteEnded = OX_HostCode::kNoteEnded;
    static constexpr int32_t kHostVoiceSettings = OX_HostCode::kVoiceSettings;

    struct NoteHistoryEntry {
        int32_t channel;
        float note;
        float velocity;  // 0: released
    };

    // What a steal chooses from: per voice state (indexed by
    // voiceData::State, so index 2, no state, stays empty) the oldest and
    // newest lead voice and the count, and apart from them the voice whose
    // note a steal loses least: the oldest of the most doubled note, or
    // else the oldest note only the pedal holds.
    struct StealCandidates {
        static constexpr int32_t kStates = voiceData::idle + 1;
        voiceData* oldest[kStates];
        voiceData* newest[kStates];
        int32_t oldestIndex[kStates];
        int32_t newestIndex[kStates];
        uint32_t newestAge[kStates];
        uint32_t oldestAge[kStates];
        int32_t count[kStates];
        struct {
            voiceData* voice;
            int32_t index;
            uint32_t age;
        } held;
    };

    // The per-voice drift offsets in semitones.
    static const float kDriftTable[kMaxVoices];

    // [main thread] The product passes ("VCC: VoiceCircuit", 16, 1, 2, 2).
    // More than 16 voices are cut to 16; a channelRecordCount of 0 is 1.
    OX_VoiceCircuit(OX_EngineServices* engine, const char* name, int32_t maxVoices, int32_t channelRecordCount,
                    int32_t channels, int32_t extraChannels);
    // Stops and joins the renderer workers before anything they use goes.
    // [main thread]
    ~OX_VoiceCircuit() override;

    // --- OX_AudioObject [engaging thread] ------------------------------------

    // Resets, peer voice activity and patch-read notices. [any thread]
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Refuses a module with more channels than the circuit (printed).
    void add(OX_AudioObject* module) override;
    int32_t getStaticStateSize() override;
    int32_t getInstanceStateSize() override;
    const ParamInfo* getParameterInfo(int32_t index) override;
    // [any thread]
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;
    // "KeyPressed" has no storage the editor may read: the render publishes
    // the bitmap (readPublishedData); this answers a copy of the last one
    // taken for the calling reader. [main thread]
    void* getParameterData(int32_t index) override;
    // A whole copy of the last published pressed-key bitmap for
    // "KeyPressed". [any thread except audio]
    bool readPublishedData(int32_t index, void* out, int32_t size) override;
    // [any thread; the one setting parameters]
    void parameterChanged(int32_t* index, float* value, float* context) override;
    OX_ProcessFunction getProcessFunction(OX_Globals* globals) override;
    // The circuit rests while no voice sounds or waits for an event, the
    // current voice's controllers, pressure and fade hold still and every
    // module its idle render runs can rest; rest moves the voices' release
    // counts on and has the modules that move rest on the current voice's
    // render globals, as its idle render would. [audio thread]
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;
    void rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override;
    // Those modules write the voice's own lanes, never the engine's.
    bool restLeavesOutputLanes() const override { return true; }
    // [audio thread] [engaging thread]
    void stateReady() override;
    void getModSourceName(int32_t output, OX_ModSourceName* record) override;
    // [main thread]
    void printDataDiagnostics() override;
    // [audio thread] [engaging thread]
    void initState(OX_Globals* globals) override;
    // Remembers the host note id of a note event for the field entry below;
    // takes nothing. [audio thread]
    bool receiveEvent(OX_MidiEvent* event, int32_t time) override;
    // The circuit's MIDI chain entry: processEvent. [audio thread]
    void receiveEventFields(int32_t type, int32_t id, int32_t time, float field1, float field2) override;
    // The gate chain entry: voice activity and the gate channel mask.
    // [audio thread]
    void receiveGateFields(int32_t* voice, int32_t* gateType, float* velocity, float* pitch,
                           OX_Globals* globals) override;

    // --- configuration [main thread] -------------------------------------------

    virtual void setStandardLayout();
    virtual void setReducedLayout(bool reduced);
    virtual void setMinimalLayout();
    virtual void setContinuousEnvelopeDefault(int32_t value);
    virtual void setVoiceCountFromTable(bool on) { voiceCountFromTable = on; }
    // `names`: `count` 32-byte mode names, kept by pointer.
    virtual void setVoiceModeNames(const OX_String32* names, int32_t count);
    // A float table (and its length) whose entries lengthen the glides per
    // voice; taken into the record at the next stateReady.
    virtual void setExternalValue(const float* const* table, int32_t count);
    virtual void setVoiceCircuitFlag(bool on) { voiceCircuitFlag = on; }
    virtual void resetVoiceCircuitMark() { voiceCircuitMark = 0; }
    virtual uint32_t* getGateChannelMask() { return &gateChannelMask; }

    // --- note events [audio thread] ------------------------------------------------

    virtual void relayEvent(int32_t type, int32_t channel, int32_t time, float value1, float value2);
    // One engine event. Channels outside 0..15 and note keys outside 0..127
    // are dropped here; `noteId` is the host's note id (-1 none).
    virtual void processEvent(int32_t type, int32_t channel, int32_t time, float value1, float value2,
                              int32_t noteId = -1);
    virtual void pushHeldNote(float note, float velocity, int32_t channel);
    virtual void releaseHeldNote(float note, int32_t channel);
    virtual void clearHeldNoteEntry(NoteHistoryEntry* entry);
    virtual void publishPressedKeys();
    virtual void compactNoteHistory();

    // The tuned distance in semitones from the voice's key (or key2) to the
    // key `semitones` above it. [any thread]
    virtual float getTunedInterval(int32_t semitones, int32_t voice, bool useKey2);

    // --- allocation and stealing [audio thread] -------------------------------------

    virtual int32_t countVoicesOfKey(int32_t channel, int32_t key);
    // The sounding note of `voice` (-1: none); true for a voice.
    virtual bool getVoiceInfo(int32_t voice, int32_t* channel, int32_t* key, int32_t* triggered);
    virtual bool isKeyPlaying(int32_t channel, int32_t key);
    // The note a voice plays, for host modulation per channel and key
    // (OX_ParaMod): getVoiceInfo. [audio thread] [voice workers]
    bool getVoiceChannelAndKey(int32_t voice, int32_t* channel, int32_t* key, int32_t* triggered) override {
        return getVoiceInfo(voice, channel, key, triggered);
    }
    virtual void updateNoteActivity();
    virtual int32_t getMaxVoiceClusters();
    virtual int32_t getActiveVoiceClusters();
    virtual int32_t getVoicesPerCluster();
    virtual int32_t getVoiceLimit();
    virtual NoteHistoryEntry* findPriorityNote(int32_t channel, int32_t* tieCount);
    virtual void releaseIfKeyUp(int32_t voice);
    virtual bool isMonoMode();
    virtual bool isPolyMode();
    virtual void collectVoiceCandidates();
    virtual int32_t findNearestDoubledVoice(int32_t key);
    virtual voiceData* chooseVoiceToSteal(int32_t key);
    virtual voiceData* findMonoVoice(int32_t channel);
    virtual bool getHistoryNoteRange(int32_t channel, float* lowest, float* highest);
    virtual bool getHeldKeyRange(int32_t channel, int32_t* lowest, int32_t* highest);
    virtual bool retriggerPreviousNote(int32_t channel, int32_t sampleOffset, float releasedPitch);
    virtual void releaseOldest(int32_t key);
    virtual void noteOnOff(int32_t channel, int32_t sampleOffset, float pitch, float velocity, int32_t noteId = -1);

    // --- messages [audio thread] ------------------------------------------------

    // Tells peers when the first voice starts and the last one ends.
    virtual void reportVoiceActivity(bool on);
    virtual void clearControllerState();
    // A voice record as a new engine has it: idle, no note, key 69, no event,
    // nothing left of an earlier note. [audio thread] [engaging thread]
    static void startVoiceRecord(voiceData& d, int32_t voice);
    // stateReady's work: releases held notes, idles every voice and clears
    // the note history; `asNew` (an engine reset) also starts every voice
    // record and the current voice as a new engine has them. [audio thread]
    // [engaging thread]
    void resetVoices(bool asNew);

    // --- voice rendering -------------------------------------------------------------

    // The circuit's own modulated parameters for one voice, applied and
    // undone. [audio thread] [voice workers]
    virtual bool processVoiceModulation(OX_ModuleEntry* entry, int32_t valueIndex, OX_Globals* globals);
    virtual void restoreVoiceModulation(OX_ModuleEntry* entry, OX_Globals* globals);
    // The most voices the render pass renders as one group (1 to 16, the
    // default; 1: every voice alone). Grouping changes no bit of any voice; the tests
    // compare the two. [main thread; not while any voice renders]
    static void setVoiceGroupLimit(int32_t voices);
    // Renders one voice over chunks *s .. *s + *n - 1. [audio thread]
    // [voice workers]
    void renderVoice(int32_t* chunkStart, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals,
                     bool idleVoice, bool isCurrentVoice);
    // Runs host-pool job `index` (a voice queued this pass). [host pool]
    void renderHostJob(int32_t index);

    // Writes the messages the render path queued to the log. [main thread]
    int32_t drainLog() { return renderLog.drain(); }

    // --- inspection [any thread; a snapshot for tests and diagnostics] -----------------

    int32_t getMaxVoices() const { return maxVoices; }
    int32_t getBaseParameterCount() const { return baseParameterCount; }
    int32_t getOwnParameterCount() const { return ownParameterCount; }
    int32_t getChannelRecordCount() const { return channelRecordCount; }
    int32_t getActiveClusterCount() const { return activeClusterCount; }
    bool hasRendererThreads() const { return workerCount > 0; }
    // Renderer workers started: one per core the process may run on besides
    // the audio thread's (at least one, at most one per voice but the
    // current one).
    int32_t getRendererThreadCount() const { return workerCount; }
    // How long an idle renderer worker spins for the next pass before it
    // sleeps (100 microseconds: the passes of one block follow each other
    // closer than that). [any thread]
    void setRendererSpinTime(int32_t microseconds) { rendererSpinTime.store(std::max(microseconds, 0)); }
    voiceData* getVoiceData(int32_t voice) const;
    OX_VoiceStateBlock* getStateBlock() const { return stateBlock; }
    OX_VoiceParameters* getVoiceParameters() const;
    note_scheduler* getNoteScheduler() const { return noteScheduler; }
    const NoteHistoryEntry* getNoteHistory() const { return noteHistory; }
    int32_t getNoteHistoryHead() const { return noteHistoryHead; }
    int32_t getKeysDown(int32_t channel, int32_t key) const;
    int32_t getSustainedKeys(int32_t channel, int32_t key) const;
    bool isSustainOn(int32_t channel) const { return channel >= 0 && channel < kMidiChannels && sustainOn[channel]; }
    const StealCandidates& getStealCandidates() const { return stealCandidates; }
    VoiceCircuit_NoteCountOps& getNoteCountOps() { return noteCountOps; }
    // The values of voice v's modulation source `source` in the current span
    // (16 values) as its last render left them; null outside.
    const float* getVoiceLane(int32_t voice, int32_t source) const;
    int32_t getWorkerState(int32_t voice) const;
    // Float slice of voice v in the voice buffers.
    float* getVoiceBuffer(int32_t voice) const;
    int32_t getVoiceBufferStride() const { return voiceBufferStride; }
    uint32_t getEventCounter() const { return eventCounter; }
    OX_DeferredLog& getRenderLog() { return renderLog; }
    int32_t getMonoVoice(int32_t channel) const {
        return channel >= 0 && channel < kMidiChannels ? monoVoice[channel] : -1;
    }

private:
    friend class OX_VoiceCircuitAccess;

    // Tuned pitch of a key (transpose, quantise, tuning table or microtuning,
    // clamp, drift), without the +12.
    float tunedPitch(int32_t key, int32_t channel, int32_t voice, const OX_VoiceParameters* p) const;
    void stampVoice(voiceData& v);
    void advanceState(voiceData& v);
    void sendGate(int32_t voice, int32_t type, float velocity, int32_t key, int32_t channel, float pitch,
                  int32_t noteId);
    void applyVoiceSettings();
    // Applies voice settings changed since the last pass; called before the
    // first event and at the start of every pass, so that a change (and the
    // voice reset it brings) comes before the events that follow it and never
    // wipes a note already received. [audio thread]
    void applyPendingVoiceSettings() {
        if (voiceSettingsPending.exchange(false, std::memory_order_acq_rel)) applyVoiceSettings();
    }
    void sendNoteOffsOfSustained(int32_t channel, int32_t time);
    int32_t findModSourceIndex(const char* name);

    // The render pass.
    static void renderPass(int32_t* chunkStart, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals);
    void runPass(int32_t chunkStart, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals);
    void handleVoiceEvent(int32_t voice, int32_t currentVoice, int32_t* newCurrent);
    void beginVoiceContext(int32_t voice);
    // The lanes among the first 64 (bit k for lane k) whose every value a
    // render of a whole pass writes at its start, before anything reads
    // them: the controllers, the voice's own outputs and the carried
    // sources the matrix reads. The voice's render globals `g` (its lanes
    // and matrix usage) and run entry `entry` as the render gets them.
    uint64_t lanesWrittenAtStart(const OX_Globals& g, const OX_ModuleEntry& entry) const;
    // Sources [start, end) of the voice's render globals carry the voice's
    // last values: their values, and the lanes the matrix reads over values
    // i0 .. iL (as a render's start leaves them for its modules).
    // Only the lanes of the sources in `fill` (bit k - 1 for source k) are
    // filled; their values all carry, unless `values` is false (a voice
    // other than the current one).
    void carrySources(const voiceData& V, OX_Globals* g, int32_t start, int32_t end, int32_t i0, int32_t iL,
                      bool wholePass, uint64_t fill = ~uint64_t(0), bool values = true);
    // The voice's render globals of its last render, with what the engine's
    // globals hold now outside the voice's buffers (transport, tempo) that a
    // resting module may read: not the host's buffers, not the sources'
    // current values. [audio thread, at rest]
    void refreshVoiceContext(int32_t voice, const OX_Globals* globals);
    // The chunks rested so far added to every voice's release count.
    void settleRestedChunks();
    // The entry copy the idle render of `voice` gives the circuit's entry
    // `index` (null when the idle render does not run it).
    bool idleVoiceEntry(int32_t voice, int32_t index, OX_ModuleEntry& copy) const;
    void renderOnThisThread(int32_t voice, int32_t start, int32_t count, bool idle, bool current);
    void applyRenderResults(int32_t voice);
    void dispatchVoiceJob(bool hostPool, int32_t voice);
    // Runs the host pool jobs of the pass (here, where the pool refuses).
    void collectHostJobs();
    // The renderer workers' share of a pass: hands the jobs out, renders
    // what the workers have not taken and waits for the rest. [audio thread]
    void runWorkerJobs(const int32_t* voices, int32_t count, int32_t currentVoice);
    // Takes and renders jobs of pass `pass` until none is left. [audio
    // thread] [voice workers]
    // `worker` is the renderer worker's number, or -1 for the audio thread.
    void takeWorkerJobs(uint32_t pass, int32_t worker);
    void mixBackVoices(const int32_t* order, int32_t orderCount, int32_t currentVoice);
    void runSharedModules(int32_t currentVoice);
    // Whether a module of the circuit runs its voices as one instance.
    // [audio thread]
    bool hasSingleInstanceModule();
    void startWorkers();
    void stopWorkers();
    static void voiceRendererThread(OX_VoiceCircuit* circuit, int32_t worker);
    static void hostPoolJob(void* context, int32_t jobIndex);
    void logOnce(uint32_t bit, const char* text, int32_t a = 0, int32_t b = 0);
    // The circuit's own routing and switch parameters (after the settings).
    int32_t circuitParameterCount() const;
    static int32_t channelSlotOf(int32_t channel) { return channel & (kMidiChannels - 1); }

    // Run one module of a voice, on a copy of its parameters when modulated
    // or targeted by the matrix; `publish` (the current voice): its
    // modulation outputs' values go to the globals' source values.
    struct MatrixWrite {
        float* target;
        float value;
    };
    void runVoiceModule(int32_t* chunkStart, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals,
                        const MatrixWrite* writes, int32_t writeCount, bool publish);
    // Whether one of the writes lands in the entry's parameter block.
    static bool targetsModule(const OX_ModuleEntry& entry, const MatrixWrite* writes, int32_t writeCount);

    // One voice's render in parts, so that the voices of a group run their
    // modules side by side: begin (the voice's own sources and the matrix;
    // false: nothing to run), then per module of the run order prepare (false:
    // the module does not run for this voice), run and finish, then end.
    static constexpr int32_t kMaxMatrixWrites = 64;
    static constexpr int32_t kMaxVoiceGroup = 16;
    struct VoiceRender {
        int32_t* chunkStart = nullptr;
        int32_t* chunkCount = nullptr;
        OX_Globals* g = nullptr;
        int32_t v = 0;
        bool idleVoice = false, isCurrentVoice = false;
        // Set when begin refused the voice for want of a copy of the
        // circuit's parameters (none was offered).
        bool needsCircuitCopy = false;
        OX_ModuleEntry ownEntry{};
        OX_VoiceParameters* P = nullptr;
        MatrixWrite writes[kMaxMatrixWrites];
        int32_t writeCount = 0;
        int32_t carried = 0;
        int32_t sliceWords = 0;
    };
    // `circuitCopy` (kMaxCircuitCopy bytes, or null) holds the circuit's
    // parameters while the voice modulates them.
    bool beginVoiceRender(VoiceRender& r, int32_t* chunkStart, int32_t* chunkCount, OX_ModuleEntry* entry,
                          OX_Globals* globals, bool idleVoice, bool isCurrentVoice, uint8_t* circuitCopy);
    // Called per voice and module: inlined into the renders.
    [[gnu::always_inline]] inline bool prepareVoiceModule(VoiceRender& r, int32_t index, OX_ModuleEntry& copy);
    // The circuit's entry `shared` as voice r's copy (its slice, its voice,
    // its carried end of sound); whether the copy runs or crossfades.
    [[gnu::always_inline]] static inline bool voiceEntry(const VoiceRender& r, const OX_ModuleEntry& shared,
                                                         OX_ModuleEntry& copy);
    // An entry's call with the parameters it holds: its crossfade or its
    // process function.
    [[gnu::always_inline]] static inline void runEntry(int32_t* chunkStart, int32_t* chunkCount, OX_ModuleEntry* entry,
                                                       OX_Globals* globals);
    [[gnu::always_inline]] inline void finishVoiceModule(VoiceRender& r, int32_t index, const OX_ModuleEntry& copy);
    void endVoiceRender(VoiceRender& r);
    // Renders the pending jobs of `voices` (up to kMaxVoiceGroup, one chunk
    // range, none idle) module by module: a module with a group procedure
    // renders them in one call. Each voice renders the bits renderVoice gives
    // it. [audio thread]
    void renderVoiceGroup(const int32_t* voices, int32_t count);
    // The run order's modules over the `started` renders of a group.
    void runGroupModules(VoiceRender* r, int32_t started, const OX_CircuitHeader* header);
    // Renders the pending jobs of `voices`, in groups where they share a
    // chunk range and sound. [audio thread]
    void renderVoicesHere(const int32_t* voices, int32_t count);

    MTSClient* mtsClient = nullptr;
    bool duoMode = true;
    bool reducedLayout = false;
    bool minimalLayout = false;
    int32_t customModeCount = 0;
    const OX_String32* customModeNames = nullptr;
    int32_t continuousEnvDefault = 0;
    int32_t baseParameterCount = 0;
    // The pressed keys, one bit per note (note n: word n / 32, bit n % 32),
    // published by the render whenever the held keys change.
    OX_PublishedBlock<4> pressedKeys;
    uint32_t pressedKeysCopy[4] = {};
    int32_t ownParameterCount = kStandardSettings;
    int32_t channelRecordCount = 1;
    int32_t extraChannels = 0;
    note_scheduler* noteScheduler = nullptr;
    VoiceCircuit_NoteCountOps noteCountOps;
    uint32_t gateChannelMask = 0;
    bool voiceCountFromTable = false;
    bool voiceCircuitFlag = false;
    int32_t voiceCircuitMark = 0;
    const float* const* externalValue = nullptr;
    int32_t externalValueCount = 0;
    float* voiceBufferBlock = nullptr;
    int32_t voiceBufferStride = 0;
    float* voiceBuffers = nullptr;
    // The renderer workers. A pass publishes its number and job count in
    // jobPass, then wakes the workers through jobTicket (the number's low 16
    // bits and the count): workers spin a short while for the next ticket,
    // then sleep on it; the audio thread wakes them only when one sleeps. A
    // job is taken by one compare-and-swap of its claim from an earlier pass
    // number to this one, so a worker late from an earlier pass can never
    // take a job of a new one on stale data.
    static constexpr int32_t kMaxWorkers = kMaxVoices - 1;
    std::atomic<bool> quitWorkers{false};
    std::atomic<uint32_t> jobTicket{0};
    std::atomic<uint64_t> jobPass{0};
    std::atomic<uint64_t> jobClaims[kMaxVoices] = {};
    uint64_t claimPass = 0;
    std::atomic<int32_t> jobsFinished{0};
    std::atomic<int32_t> sleepingWorkers{0};
    std::atomic<int32_t> rendererSpinTime{100};
    int32_t workerJobs[kMaxVoices] = {};
    // The pass's jobs: voice groups, as first place in workerJobs and size.
    int32_t workerGroupStart[kMaxVoices] = {};
    int32_t workerGroupSize[kMaxVoices] = {};
    std::atomic<pthread_t> servedThread{};  // the thread running the passes
    uint32_t workerPass = 0;
    int32_t workerCount = 0;
    // The entries of the current voice's idle render that move while the
    // circuit rests, made by the last restKind. [audio thread] From a line's
    // start, as is what follows up to the voices' records: a resting block
    // meets all of it cold, and a rest call reads the first entries' first
    // fields, the first outputs and the fields after them.
    static constexpr int32_t kMaxRestMoving = 16;
    alignas(64) OX_ModuleEntry restEntries[kMaxRestMoving] = {};
    // Each moving entry's outputs as a rest call hands them on, worked out
    // by restKind from the module and the current voice's context (neither
    // changes while the circuit rests): the lanes [from, both) go to the
    // context and the voice record, [both, published) to the context alone,
    // [both, kept) to the record alone. [audio thread]
    struct RestOutputs {
        int32_t from = 0, both = 0, published = 0, kept = 0;
    };
    RestOutputs restOutputs[kMaxRestMoving] = {};
    // Over the rest: the sources the moving entries write (bit k - 1 for
    // source k, as in the matrix's usage), and the values of a lane (bit i
    // for value i) where the other sources' lanes hold their carried values,
    // filled by an earlier call of the same rest. Nothing else writes them
    // while the circuit rests, so a call within those values carries only
    // the moving sources' lanes. [audio thread]
    uint64_t restMovingSources = 0;
    uint32_t restCarriedValues = 0;
    // The last value of the rest's previous call (-1: none yet): there the
    // moving sources' lanes hold the values the voice carries. [audio thread]
    int32_t restLastValue = -1;
    // Whether every moving entry hands on what it writes of the carried
    // sources (from the voice's own outputs to the record's lanes) to the
    // context and the record alike, made by restKind: the context's values
    // of those sources then stay the record's from one call of the rest to
    // the next. [audio thread]
    bool restValuesMirrored = false;
    // Chunks rested since the voices' release counts last moved on: a rest
    // call adds its chunks here instead of to every voice record (a cache
    // line each), and settleRestedChunks hands them to the records before
    // anything else writes a count. [audio thread]
    int32_t restedChunks = 0;
    // What a rest call reads besides, on the line of the fields above.
    voiceData* voiceDataArray = nullptr;
    int32_t recordOffset = 0;  // bytes from the instance state to the parameter record
    int32_t maxVoices = kMaxVoices;
    // What restKind read of the circuit's header, its voice parameters and
    // its layout for the rest it planned, kept here so that a rest call
    // reads none of their lines (three of the object's own, the header's and
    // the parameters'): the records' count (0: no rest planned), the lanes
    // the voice carries, and the moving entries' count. None of what they
    // come from changes while the circuit rests. [audio thread]
    int32_t restVoiceCount = 0;
    int32_t restCarriedLanes = 0;
    int32_t restEntryCount = 0;
    VoiceAsyncData asyncData[kMaxVoices];
    std::thread workerThreads[kMaxWorkers];
    OX_VoiceStateBlock* stateBlock = nullptr;
    int32_t voiceActivityFromPeer = 0;
    int32_t lastVoices = -1000;
    int32_t lastVoicing = -1000;
    int32_t lastMode = -1000;
    int32_t lastPriority = -1000;
    // The voice settings the render applies; the allocation reads these, not
    // the record the parameter thread writes.
    int32_t appliedVoices = 1;
    int32_t appliedVoicing = 1;
    int32_t appliedPriority = 0;
    std::atomic<bool> voiceSettingsPending{false};
    int32_t activeClusterCount = 8;
    StealCandidates stealCandidates{};
    int32_t monoVoice[kMidiChannels];
    uint32_t eventCounter = 0;
    int32_t noteHistoryHead = 0;
    NoteHistoryEntry noteHistory[kHistorySize] = {};
    bool sustainOn[kMidiChannels] = {};
    int16_t sustainedKeys[kMidiChannels][128] = {};
    int16_t keysDown[kMidiChannels][128] = {};
    float channelModWheel[kMidiChannels] = {};
    float channelPitchWheel[kMidiChannels] = {};
    float channelControlA[kMidiChannels] = {};
    float channelControlB[kMidiChannels] = {};
    float voiceControlA[kMaxVoices] = {};
    float voiceControlB[kMaxVoices] = {};
    float voiceControlC[kMaxVoices] = {};
    float voiceControlD[kMaxVoices] = {};
    float channelKeyPressure[kMidiChannels][128] = {};
    int32_t channelLastVoice[kMidiChannels] = {};
    float channelGlidePitch[kMidiChannels];
    float channelGlidePitch2[kMidiChannels];
    float internalModWheel = 0.0f;
    float modWheelMeter = 0.0f;
    float internalPitchWheel = 0.0f;
    float pitchWheelMeter = 0.0f;
    std::vector<int32_t> jobVoices;

    // The span of the running pass.
    int32_t passStart = 0;
    int32_t passCount = 0;
    // The pass's current voice: the one whose render globals carry the
    // sources' current values to the engine.
    int32_t passCurrent = -1;
    OX_ModuleEntry* passEntry = nullptr;
    OX_Globals* passGlobals = nullptr;

    // The note id of the event record being dispatched, for its field entry.
    int32_t stashedKey = -1;
    int32_t stashedChannel = -1;
    int32_t stashedNoteId = -1;

    // The current voice's module entry states of this pass, written back
    // into the circuit's entries once no other voice renders.
    static constexpr int32_t kMaxEntryStates = 64;
    int32_t currentEntryStates[kMaxEntryStates] = {};
    float currentEntryFades[kMaxEntryStates] = {};
    uint8_t currentEntryCrossfading[kMaxEntryStates] = {};
    uint8_t currentEntryWritten[kMaxEntryStates] = {};

    ParamInfo settingInfos[kStandardSettings];
    OX_DeferredLog renderLog;
    // Set by renders on the audio thread and on renderer workers alike.
    std::atomic<uint32_t> loggedOnce{0};
};

#pragma once
// OX_SimpleAudioObject: the base of effect modules whose processing lives in
// one voice object per static record. The module keeps the parameters; each
// record starts with a 4032-byte header (pending reset, pending gate, queued
// parameter changes) followed by the voice object, which the derived module
// places there with createVoice. Right before a voice renders, the render
// thread hands it what is pending: reset first, then the gate, then every
// queued parameter index in the order it was queued.
//
// Hand-over lock: queued changes arrive on the thread that sets parameters
// while the render drains them. One small lock per module guards the gate
// fields and the queue. It never sleeps: the render side only tries it (what
// it cannot take now reaches the voice at its next call) and holders keep it
// for a bounded scan of at most 1003 indexes, so the render path neither
// blocks nor makes a system call. The reset request is a separate atomic.
#include <atomic>
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"

class OX_SimpleAudioObject : public OX_AudioObject {
public:
    static constexpr int32_t kMaxPendingParameters = 1003;
    static constexpr int32_t kHeaderBytes = 4032;
    // pendingCount when a change arrived with the queue already full: the
    // voice hears of every one of its parameters instead.
    static constexpr int32_t kAllParametersChanged = kMaxPendingParameters + 1;

    // The per-voice processing object, placed behind its record's header.
    class Voice {
    public:
        Voice() = default;
        Voice(const Voice&) = delete;
        Voice& operator=(const Voice&) = delete;
        virtual ~Voice();
        // After initialize: takes the voice's large buffers. [engaging thread]
        virtual void allocate();
        // Frees them; the destructor follows. [engaging thread]
        virtual void release();
        // [engaging thread]
        virtual void initialize(OX_Globals* globals);
        // Renders chunks firstChunk .. firstChunk + chunkCount - 1 of the
        // current 64-sample span. [audio thread]
        virtual void process(int32_t firstChunk, int32_t chunkCount) = 0;
        // [audio thread]
        virtual void reset();
        // A gate event: state 1 key down, 3 key taken over, 0 released;
        // value1 the velocity (0..1), value2 the pitch. [audio thread]
        virtual void gate(int32_t state, float value1, float value2);
        // A parameter with the change flag was set. [audio thread]
        virtual void parameterChanged(int32_t localIndex);
        // The module's rest (OX_AudioObject::restKind and rest) for this
        // voice; `entry` and `globals` are the call's. Base: awake.
        // [audio thread]
        virtual RestKind restKind();
        virtual void rest(int32_t firstChunk, int32_t chunkCount);
        // Whether rest takes runs (OX_AudioObject::restTakesRuns). Base:
        // false.
        virtual bool restTakesRuns() const { return false; }

        OX_ModuleEntry* entry = nullptr;  // of the current call
        OX_Globals* globals = nullptr;
        OX_SimpleAudioObject* owner = nullptr;
    };

    // The first part of every static record.
    struct VoiceHeader {
        std::atomic<int32_t> resetRequested;
        int32_t gateState;  // gate type; -1 when no gate is pending
        float gateValue1;   // velocity
        float gateValue2;   // pitch
        int32_t pendingCount;
        int32_t pendingParameters[kMaxPendingParameters];
    };
    static_assert(sizeof(VoiceHeader) == kHeaderBytes, "the voice header is 4032 bytes");
    static_assert(std::atomic<int32_t>::is_always_lock_free, "the reset request must be lock-free");

    // [engaging thread] Layout flag 0x10 with 2 channels; effect modules set
    // their own layout after this.
    OX_SimpleAudioObject(OX_EngineServices* engine, const char* name);
    // Releases and destroys every voice object made.
    ~OX_SimpleAudioObject() override;

    // --- OX_AudioObject ------------------------------------------------------

    int32_t getStaticStateSize() override;
    int32_t getInstanceStateSize() override;
    // Makes one voice object per record when the number of records changed
    // (the old voices are released and destroyed first). [engaging thread]
    void prepare() override;
    // Asks every voice for a reset before its next call. [any thread]
    void stateReady() override;
    // Queues the index for every voice (once while it is pending); runs the
    // complex-data hook first for a parameter whose second flag word has bit
    // 0x1. [any thread; the one setting parameters]
    void parameterChanged(int32_t* localIndex, float* value, float* context) override;
    // Hands the pending work to the entry's voice, then renders it.
    // [audio thread]
    void process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override;
    // The entry's voice rests while nothing waits for it (reset, gate,
    // changed parameters) and it can rest. [audio thread]
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;
    void rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override;
    bool restTakesRuns(OX_ModuleEntry* entry) override;

    // The gate chain's receiver: queues the gate for its voice.
    // [audio thread]
    void receiveGateFields(int32_t* voice, int32_t* gateType, float* velocity, float* pitch,
                           OX_Globals* globals) override;

    // --- effect base operations ---------------------------------------------

    // Constructs the derived voice object at `place` and answers it; it must
    // be the object's own address (Voice is its first base). [engaging thread]
    virtual Voice* createVoice(void* place) = 0;
    virtual int32_t getVoiceSize() = 0;
    // Stores a pending gate in record `voice`; a later gate replaces one not
    // yet delivered. Out-of-range voices are ignored. [audio thread]
    virtual void setVoiceRouting(int32_t voice, int32_t state, float value1, float value2);
    // Delivers reset, gate and queued changes to the voice of `entry`'s
    // record. [audio thread]
    virtual void updateVoiceParameters(OX_ModuleEntry* entry, OX_Globals* globals);
    // The complex-data hook, run with the hand-over lock held. Base: nothing.
    virtual void parameterChangedLocked(int32_t localIndex);

    // Records (voices x instances) and the voice objects made in them.
    int32_t getRecordCount() const;
    int32_t getCreatedVoices() const { return createdVoices; }
    VoiceHeader* getVoiceHeader(int32_t record) const;
    Voice* getVoice(int32_t record) const;

protected:
    // A spin lock whose holders never block inside it.
    class HandOverLock {
    public:
        void lock();
        bool tryLock() { return !held.exchange(true, std::memory_order_acquire); }
        void unlock() { held.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> held{false};
    };

    // Where records lie: the current layout, or the one the voices were made
    // in (kept so that voices can be destroyed after the layout changed).
    struct RecordLayout {
        uint8_t* base = nullptr;
        int32_t voices = 0;
        int32_t stride = 0;
        int32_t instances = 1;
        int32_t words = 0;
        int32_t count() const { return base ? voices * instances : 0; }
        uint8_t* address(int32_t record) const;
    };
    RecordLayout currentLayout() const;

    void destroyVoices();
    uint8_t* recordAddress(int32_t record) const { return currentLayout().address(record); }

    int32_t createdVoices = 0;
    RecordLayout createdLayout;
    HandOverLock handOver;
};

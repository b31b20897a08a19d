#pragma once
// OX_ModMapper: maps a modulation signal or the note through a table of up
// to 128 steps ("MMap1: MMap1", "MMap2: MMap2"). Per voice it looks a step
// up by key, by the input's level (smoothly or quantised) or by counting
// notes, and writes the step's value, lightly smoothed, to its output. It
// also keeps the table as ten band-limited single-cycle tables, the tap
// maps, that the oscillator block plays as waveforms.
//
// Threads: the procedure and the gate handler run on the audio thread or a
// voice renderer and take no lock. The tap maps are built off the audio
// thread: on the thread that changes the table or the step count (through
// parameterChanged, randomizeMap), once at a patch load's end for all the
// load's changes, and, for changes made on the render thread, by
// updateTapMaps from the engine's idle tick. A build fills
// the buffer nobody reads and then swaps it in with one atomic store; a
// reader pins the buffer it reads (OX_TapMapSlot::Reader), so a build never
// writes a buffer being read.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "OrvexFrame/dsp/OX_FFT.h"
#include "OrvexFrame/engine/OX_AudioObject.h"

// The published tap maps of one mapper: two buffers of ten levels, one live.
class OX_TapMapSlot {
public:
    static constexpr int32_t kLevels = 10;
    static constexpr int32_t kCycle = 2048;       // values of one cycle
    static constexpr int32_t kLevelStride = 2052;  // the cycle and 4 guard values
    static constexpr int32_t kFloats = kLevels * kLevelStride;

    // Pins the live buffer for as long as it exists. [any thread, lock-free]
    class Reader {
    public:
        explicit Reader(const OX_TapMapSlot* slot) : slot(slot), maps(slot ? slot->acquire() : nullptr) {}
        ~Reader() {
            if (maps) slot->release(maps);
        }
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;
        // Level j starts at data() + j * kLevelStride; null without buffers.
        const float* data() const { return maps; }

    private:
        const OX_TapMapSlot* slot;
        const float* maps;
    };

    OX_TapMapSlot() = default;
    ~OX_TapMapSlot();
    OX_TapMapSlot(const OX_TapMapSlot&) = delete;
    OX_TapMapSlot& operator=(const OX_TapMapSlot&) = delete;

    // Allocates both buffers, zero-filled. [engaging thread]
    bool allocate();
    bool isAllocated() const { return buffers[0] != nullptr; }

    // The live buffer, pinned until release. [any thread, lock-free]
    const float* acquire() const;
    void release(const float* maps) const;

    // The buffer nobody reads, once every reader of it has let go (null
    // without buffers, or when a reader still holds it after 2 s). [one
    // builder at a time, never the audio thread]
    float* beginBuild();
    // Makes the buffer of beginBuild the live one. [the builder]
    void publish();
    // Number of swaps so far.
    [[nodiscard]] uint32_t getGeneration() const { return generation.load(std::memory_order_acquire); }

private:
    float* buffers[2] = {nullptr, nullptr};
    std::atomic<int32_t> live{0};
    mutable std::atomic<int32_t> readers[2] = {0, 0};
    std::atomic<uint32_t> generation{0};
};

class OX_ModMapper : public OX_AudioObject {
public:
    enum Parameter : int32_t { kMode = 0, kSource, kSteps, kRunning, kNumber, kParameterCount };
    enum Mode : int32_t { kKey = 0, kMapSmooth, kMapQuantise, kIncrement };
    static constexpr int32_t kMaxSteps = 128;

    // The parameter block (560 bytes).
    struct Parameters {
        int32_t mode;
        int32_t number;  // "Num": index into the step counts
        int32_t source;  // "MSrc"
        float steps[kMaxSteps];
        int32_t outputIndex;
        int32_t outputMask;  // the output's bit in its usage word
        const uint32_t* usageWord;
        OX_TapMapSlot* tapMaps;  // set by stateReady
        uint8_t reserved[8];
    };
    static_assert(sizeof(Parameters) == 560, "the mod mapper's parameter block is 560 bytes");

    struct Voice {
        int32_t note;
        int32_t incrementStep;
        float band, low;
        int32_t fresh;
        float previousInput;
        uint8_t edgeArmed;
        uint8_t restartSmoothing;
        uint8_t pad[2];
        int32_t callCounter;
    };
    static_assert(sizeof(Voice) == 32, "the mod mapper's voice record is 32 bytes");

    // [engaging thread] `inputTrigger`: the "Increment" mode advances on
    // rising edges of the input instead of on notes.
    OX_ModMapper(OX_EngineServices* engine, const char* name, bool inputTrigger = false);
    ~OX_ModMapper() override;

    int32_t getStaticStateSize() override { return int32_t(sizeof(Voice)); }
    int32_t getInstanceStateSize() override { return int32_t(sizeof(Parameters)); }
    const ParamInfo* getParameterInfo(int32_t index) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;
    // 2: limits the steps to -1..1; 2 and 4: a changed table or step count
    // rebuilds the tap maps (on this thread unless it renders; during a
    // patch load, once at its end). [parameter thread]
    void parameterChanged(int32_t* index, float* value, float* context) override;
    // "Stps" missing from a patch: a random table. [parameter thread]
    bool initComplexParameter(int32_t index) override;
    OX_ProcessFunction getProcessFunction(OX_Globals* globals) override;
    bool hasModSources() override { return true; }
    void stateReady() override;
    void getModSourceName(int32_t output, OX_ModSourceName* record) override;
    void initState(OX_Globals* globals) override;
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    void receiveGateFields(int32_t* voice, int32_t* gateType, float* velocity, float* pitch,
                           OX_Globals* globals) override;

    // --- added operations ---------------------------------------------------------
    // Allocates the tap-map buffers (the engine calls it once). [engaging thread]
    void allocateTapMaps();
    // A new random table from the quick generator. [parameter thread]
    void randomizeMap();
    // Builds the tap maps when the table or the step count changed since the
    // last build and publishes them; true when it published. Blocks on the
    // mapper's build lock. [any thread but the audio thread and renderers]
    bool updateTapMaps();
    // Whether updateTapMaps has a build to do. Lock-free. [any thread]
    bool needsTapMapUpdate() const;
    // The mapper's published tap maps, for the oscillator block.
    OX_TapMapSlot* getTapMaps() { return &tapMaps; }
    // Gate state 1: the voice's note and the note counter. [audio thread]
    void handleGate(int32_t voice, int32_t gateState, float note, const OX_Globals* globals);

    // The number of steps "Num" selects (2 .. 128).
    static int32_t stepCount(int32_t number);
    // Keeps harmonics 1 .. h of level 0 in levels 1 to 9 (h = 512 .. 2),
    // each rescaled to level 0's peak, with guard values.
    static void buildBandLimitedLevels(float* levels, const OX_FFT& fft, float* work);

    static void processMap(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g);
    // processMap for `count` voices at once (one entry and render globals
    // each): every voice gets the bits it gets alone.
    static void processMapGroup(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                                OX_Globals* const* globals, int32_t count);
    OX_GroupProcessFunction getGroupProcessFunction(OX_ProcessFunction single) override;
    // A mapper rests when nothing reads its output (it writes silence), or
    // when it holds one step without smoothing or with its smoother at rest
    // (rest counts the call as the procedure does); one that follows its
    // input runs on through the rest.
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;
    // A held count's rest reads no source; a map's reads its input's values.
    bool restReadsLastValues(const OX_ModuleEntry* entry) override;
    void rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override;

    Parameters* params() const { return static_cast<Parameters*>(instanceState); }
    float getRunning() const { return std::atomic_ref<float>(const_cast<float&>(running)).load(std::memory_order_relaxed); }
    [[nodiscard]] int32_t getRevision() const { return revision.load(std::memory_order_acquire); }
    [[nodiscard]] int32_t getBuiltRevision() const { return builtRevision.load(std::memory_order_acquire); }

private:
    bool mayBuildHere() const;
    void tableChanged();

    OX_TapMapSlot tapMaps;
    float* work = nullptr;  // FFT work area of the builds
    OX_FFT fft;
    std::mutex buildLock;  // serialises builds; never taken by the audio side
    float running = 0.0f;  // "Run": the index the display voice shows
    std::atomic<int32_t> displayVoice{0};
    std::atomic<uint64_t> displayStep{0};
    std::atomic<int32_t> noteCounter{0};
    std::atomic<uint64_t> noteCounterReset{~0ull};
    std::atomic<uint8_t> transportWasPlaying{0};
    // Between a patch load's start and end: table changes wait for the end.
    std::atomic<bool> patchLoading{false};
    std::atomic<int32_t> revision{0};
    std::atomic<int32_t> builtRevision{-1};
    std::atomic<int32_t> builtSteps{0};
    // The smoother's coefficient and the rate it was made for, as float bits
    // in one word (rate high, coefficient low) so that voices rendering at
    // once read a matching pair; 0: none yet.
    std::atomic<uint64_t> smootherMemo{0};
    bool inputTrigger;
    uint8_t smoothing = 1;
    int32_t lastNumber = -1;
    float shadow[kMaxSteps];
};

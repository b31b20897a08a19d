#pragma once
// Corella_Delay: the tempo-synced stereo delay of the effect grid ("Delay1:
// Delay"). It runs at twice the sample rate on one line fed with the mono sum
// of the input and a feedback of its centre tap; three taps (left, centre,
// right) read the line at times counted in sixteenth notes of the host tempo,
// each swung slowly ("Wow") by one sine at three phases. A low-pass and a
// high-pass colour what enters the line, so every repeat is filtered again.
// One state record; no voice objects, no gates, no lock. Once the input has
// been silent for as long as the line is and nothing audible was written
// into it, the delay rests (an idle engine pays next to nothing for it).
#include <cstdint>

#include "OrvexFrame/dsp/OX_Polyphase.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "ObjectLibrary/OX_ModuleKit.h"

class Corella_Delay : public OX_AudioObject {
public:
    enum Parameter : int32_t {
        kLeftDelay = 0,
        kCenterDelay,
        kRightDelay,
        kSideVolume,
        kCenterVolume,
        kFeedback,
        kHighPass,
        kLowPass,
        kDry,
        kWow,
        kDiffuse,
        kParameterCount
    };

    struct Parameters {
        float leftDelay, centerDelay, rightDelay, sideVolume, centerVolume, feedback, highPass, lowPass, dry, wow,
            diffuse;
    };

    static constexpr int32_t kLineSize = 262144;
    static constexpr int32_t kLineMask = kLineSize - 1;
    static constexpr int32_t kMaxTap = kLineMask;  // oversampled samples
    static constexpr int32_t kDelayMemoryBytes = 2105344;
    static constexpr int32_t kRecordBytes = 3328;

    // A line over the module's shared memory.
    using LineDescriptor = OX_ModuleKit::LineDescriptor;

    // The one state record.
    struct Record {
        alignas(16) float work[2 * 256];  // interleaved frames at twice the rate
        OX_Polyphase::StageState up, down;
        void* delayMemory;
        LineDescriptor* line;
        int32_t resetFlag;
        float tap[3];  // left, centre, right, oversampled samples
        float wowPhase;
        // A resting call moves the wow's phase on and leaves the taps it
        // points at owed (tapsOwed 1): the taps' times before the swing and
        // the swing's depth it had, for the next call that reads the taps
        // to work them out from (settleTaps), three sines once rather than
        // in every resting block.
        float owedBase[3];
        float owedSwing;
        int32_t tapsOwed;
        float lowPassState;
        float highPassIn, highPassOut;
        // Consecutive frames of input below the rest level that wrote nothing
        // at or above it into the line (up to the line's length; a whole line
        // after a quiet reset call, as the reset emptied the line).
        int32_t quietFrames;
    };

    // With silent input and a line that holds nothing at or above this level
    // (-120 dBFS), the delay rests: its output is silence, the line holds
    // still and the wow oscillator goes on.
    static constexpr float kRestLevel = 1e-6f;

    // The line loop runs a build of its code for AVX where the processor
    // has it (the same bits as the baseline build). For tests: whether that
    // build runs here, and a switch that keeps every call on the baseline
    // build (off again with false).
    static bool hasWidePath();
    static void useBaselineOnly(bool baselineOnly);

    // [engaging thread]
    Corella_Delay(OX_EngineServices* engine, const char* name);

    int32_t getStaticStateSize() override;
    int32_t getInstanceStateSize() override;
    const ParamInfo* getParameterInfo(int32_t index) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;
    // Takes the delay memory from the module's shared memory. [engaging thread]
    void initState(OX_Globals* globals) override;
    // Asks the next call for a clean start; the first call also builds the
    // line over the delay memory and clears it. [engaging thread]
    void stateReady() override;
    OX_ProcessFunction getProcessFunction(OX_Globals* globals) override;
    std::vector<std::string> getParameterNameList() override;
    std::map<std::string, std::string> getParameterNameMap() override;

    // Sixteenth-note length in oversampled samples for a rate and a tempo; a
    // tempo below 1 (or none) counts as 1.
    static float sixteenthLength(double sampleRate, double tempo);
    // The wow oscillator's frequency in cycles per second for "Wow" (0..100).
    static float wowFrequency(float wow);
    // [audio thread]
    static void processDelay(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals);
    // A resting delay (silent input, a quiet line) only moves its wow on.
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;
    void rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override;
    // A run moves the wow as its calls would, one after the other.
    bool restTakesRuns(OX_ModuleEntry*) override { return true; }
    // The taps the last resting call left owed, worked out (nothing when
    // none are owed); every call that reads the taps makes them first, and
    // so do tests.
    static void settleTaps(Record& rec);

private:
    // Moves the wow's phase on over a call of `frames` oversampled frames and
    // gives the taps it points at.
    static void advanceWow(Record& rec, const Parameters& p, const OX_Globals& globals, int32_t frames,
                           float target[3]);

    LineDescriptor descriptor{};
    bool descriptorMade = false;
};

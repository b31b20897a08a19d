#pragma once
// The records of the voice circuit: one voiceData per voice, the voice state
// block (the circuit's static state, shared with the modules), the voice
// parameter record (the circuit's instance state behind its circuit header)
// and the job record of each voice renderer.
#include <climits>
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_Globals.h"

class note_scheduler;

// A note assigned to a voice and not started yet; velocity 0 is a note-off.
struct OX_VoiceEvent {
    int32_t channel;
    int32_t ordinal;
    int32_t key;
    int32_t key2;
    float pitch;
    float pitch2;
    int32_t velocity;
    int32_t noteId;  // the host's note id, -1 when it gave none
};

struct voiceData {
    enum State : int32_t {
        scheduleNoteOn = 0,
        active = 1,
        scheduleRelease = 3,
        releasing = 4,
        scheduleFastRelease = 5,
        fastReleasing = 6,
        idle = 7,
    };
    // chunksTillNextEvent: no event, and the markers kept there.
    static constexpr int32_t kNoEvent = INT_MAX;
    static constexpr int32_t kAfterNoteOff = INT_MAX - 1;
    static constexpr int32_t kAfterNoteStart = INT_MAX - 2;
    static constexpr int32_t kAfterFastRelease = INT_MAX - 3;
    static constexpr int32_t kMonoReleased = INT_MAX - 4;
    static constexpr int32_t kMonoDropped = INT_MAX - 5;
    static constexpr int32_t kAfterReset = INT_MAX - 14;
    static constexpr int32_t kMarkerFloor = 16777214;  // values above are markers
    static constexpr int32_t kRingSize = 16;
    static constexpr int32_t kModValues = 128;
    // What a render leaves for the render pass to apply once no other voice
    // renders: the channel's glide pitches and the end of the voice's sound.
    enum : uint8_t { kGlideOut = 0x1, kGlideOut2 = 0x2, kSoundEnded = 0x4 };

    int32_t index;
    uint32_t age;
    int32_t state;
    int32_t previousState;
    int32_t playing;  // 0 silent, 1 gate on, 2 gate off and fading
    int32_t chunksTillNextEvent;
    int32_t fullRetrigger;
    int32_t triggered;
    int32_t chunksSinceRelease;
    int32_t restartPosition;
    uint8_t legatoHold;
    uint8_t freshStart;
    uint8_t deferredRelease;
    uint8_t pendingUpdates;  // kGlideOut, kGlideOut2, kSoundEnded: left by a render for the pass
    int32_t channel;
    int32_t ordinal;
    int32_t key;
    int32_t key2;
    int32_t glideFromPitch;
    int32_t glideFromPitch2;
    float pitch;
    float pitch2;
    float velocity;
    OX_VoiceEvent ring[kRingSize];
    int32_t ringIndex;
    int32_t fadeLength;
    float alternate;
    float random;
    float stackSpread;
    float glideProgress;
    float glideProgress2;
    float glideStart;
    float glideStart2;
    float level;
    float fadeStep;
    float voiceKeyPressure;
    float channelValues[4];
    int32_t deferredReleaseChunks;
    int32_t noteId;  // the host's note id of the sounding note
    // A voice render's new glide pitches for its channel, applied by the
    // render pass once no other voice renders.
    float glidePitchOut;
    float glidePitchOut2;
    // The last values of the sources after the voice's own (its modules'),
    // which its next render carries in; those below are not kept.
    float modOutputs[kModValues];

    OX_VoiceEvent& current() { return ring[ringIndex & (kRingSize - 1)]; }
    const OX_VoiceEvent& current() const { return ring[ringIndex & (kRingSize - 1)]; }
};

// The start of the voice circuit's addition to its static state.
struct OX_VoiceStateBlock {
    float keyPressure[128];
    float channelPressure;
    int32_t* channelRecords;
    voiceData* voiceDataArray;
    float alternate;
    int32_t voiceActivityReported;
    int32_t sustainState;
    uint8_t heldKeyCount[128];
    int32_t playingVoiceCount;
};

// The voice circuit's addition to its instance state.
struct OX_VoiceParameters {
    static constexpr int32_t kTuningNameBytes = 64;  // the "Tuning" text parameter's size

    int32_t voices;
    int32_t voicing;
    int32_t voiceMode;  // 0 poly, 1 mono, 2 legato, 3 arpeggiator, 4 duo, 5 unison, 6 poly2
    int32_t modeSelection;
    int32_t glideMode;
    float glide;
    float glide2;
    float glideRange;
    int32_t pitchBendUp;
    int32_t pitchBendDown;
    int32_t drift;
    int32_t tuningMode;
    char tuningName[kTuningNameBytes];
    float tuningTable[128];
    int32_t transpose;
    float fineTuneCents;
    float voiceDetune[8];
    int32_t firstVoiceOutput;
    note_scheduler* noteScheduler;
    int32_t voiceRecordCount;
    int32_t voiceStateSize;
    int32_t continuousEnv;
    int32_t notePriority;
    const float* externalValue;
    int32_t externalValueCount;
    int32_t multiCore;
    int32_t internalNote;
    int32_t internalVelocity;
    int32_t modWheelSource;
    float mpePitchBendRange;
    uint32_t keyPressed[4];  // keeps the layout; the bitmap is published by the circuit
    int32_t quantizeKeyBits;
};

// One voice's render job.
struct VoiceAsyncData {
    enum : int32_t { kIdle = 1, kRequested = 2, kRunning = 3, kDone = 4 };

    OX_Globals context;   // the job's own render globals, buffers in the voice's slice
    OX_ModuleEntry entry;  // the voice circuit's run entry, the voice in modulationTag
    int32_t chunkStart;
    int32_t chunkCount;
    int32_t workerState;
    // Set while the voice has its context this pass.
    uint8_t contextReady;
    uint8_t renderPending;
    uint8_t renderIdle;
    uint8_t renderCurrent;
};

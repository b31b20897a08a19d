#pragma once
// What every module of the library and the product does the same way: how a
// process procedure addresses the render buffers in 16-sample chunks, how a
// modulation source writes its lanes and activity word, the parameter flag
// words of module tables, the engine messages modules act on, labels, and the
// screening of the audio a procedure is handed.
//
// Buffer addressing (at most four chunks of 16 samples per call, 64 samples):
//   audio channel c, chunk k:      channel work buffers + 64 c + 16 k floats
//   modulation source s, chunk k:  modulation buffer + 16 s + 4 k floats,
//                                  one value per 4 samples
// A modulation source writes every value of every chunk it is asked for,
// zeros included, and stores 1 in its activity word while it produces a
// signal and 0 while its output is silent. The engine takes a last value of
// exactly -5 in a source's section as a section left unwritten.
#include <array>
#include <cstddef>
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/object/OX_Messages.h"

namespace OX_ModuleKit {

constexpr int32_t kChunkSamples = 16;
constexpr int32_t kMaxChunks = 4;
constexpr int32_t kSpanSamples = kChunkSamples * kMaxChunks;  // 64 per channel and call
constexpr int32_t kModValuesPerChunk = 4;
constexpr int32_t kModValuesPerSpan = kModValuesPerChunk * kMaxChunks;  // 16 per source and call
constexpr float kUnwrittenMarker = -5.0f;

// The flag words module tables are written with: ParamInfo's bits (named
// in OrvexFrame/object/OX_Types.h) under the words of the tables, and the
// usual combinations.
enum ParameterFlags : uint32_t {
    kSmoothed = ParamInfo::kFlagSmoothed,
    kAutomatable = ParamInfo::kFlagAutomatable,
    kMidiLearnable = ParamInfo::kFlagModTarget,
    kModSourceSelector = ParamInfo::kFlagModSource,
    kRefreshesProcess = ParamInfo::kFlagRefreshesProcess,
    kReportsChange = ParamInfo::kFlagReportsChange,
    kWrapsAround = ParamInfo::kFlagWrapsAround,
    kTextParameter = ParamInfo::kFlagRawBytes,
    // The usual combinations.
    kContinuous = ParamInfo::kFlagFineDrag | kSmoothed | kAutomatable | kMidiLearnable,
    kSwitch = kAutomatable,
    kProcessMode = kAutomatable | kRefreshesProcess,
};

// Second flag word: complex data whose change runs the effect modules'
// complex-data hook.
constexpr uint32_t kComplexDataHook = ParamInfo::kFlag2ChangeHook;

// Engine messages modules send or act on.
enum Messages : int32_t {
    kMsgRefreshProcess = OX_EngineMessage::kRefreshProcess,  // re-read process procedures (data: parameter block)
    kMsgTriggerOn = OX_EngineMessage::kTriggerOn,       // argument: voice index; data: row mask or none
    kMsgTriggerOff = OX_EngineMessage::kTriggerOff,
    kMsgFirstKeyDown = OX_EngineMessage::kFirstKeyDown,  // from the voice circuit
    kMsgLastKeyUp = OX_EngineMessage::kLastKeyUp,
    kMsgPatchLoad = OX_EngineMessage::kPatchRead,  // 0 before a patch load, the patch revision after it
};

// Gate event kinds the modules see.
enum GateKinds : int32_t { kGateOff = 0, kGateOn = 1, kGateOffFast = 2, kGateTakeOver = 3 };

// Module layouts the product engine builds (flags, parameters, channels,
// modulation outputs, second outputs).
struct Layout {
    uint32_t flags;
    int32_t parameters, channels, modOutputs, secondOutputs;
};

// --- buffer addressing [audio thread] -----------------------------------------

inline float* audioChunk(OX_Globals* globals, int32_t channel, int32_t chunk) {
    return globals->channelWorkBuffers + kSpanSamples * channel + kChunkSamples * chunk;
}

inline float* modulationChunk(OX_Globals* globals, int32_t source, int32_t chunk) {
    return globals->secondOutputBuffers + kModValuesPerSpan * source + kModValuesPerChunk * chunk;
}

inline int32_t& activityWord(OX_Globals* globals, int32_t source) { return globals->secondOutputValues[source]; }

// A silent modulation source: zeros into every value of the requested chunks
// and 0 into its activity word.
void writeSilentModulation(OX_Globals* globals, int32_t source, int32_t firstChunk, int32_t chunkCount);

// Fills the requested chunks with the unwritten marker (what a circuit may do
// before a call to find sections its source left unwritten).
void markUnwritten(OX_Globals* globals, int32_t source, int32_t firstChunk, int32_t chunkCount);

// True when the last value of the requested section still holds the marker.
bool isUnwritten(OX_Globals* globals, int32_t source, int32_t firstChunk, int32_t chunkCount);

// Whether a call's chunk range is one the procedures accept: first >= 0,
// count >= 0, first + count <= 4.
inline bool validChunkRange(int32_t firstChunk, int32_t chunkCount) {
    return firstChunk >= 0 && chunkCount >= 0 && firstChunk + chunkCount <= kMaxChunks;
}

// Whether a sample rate can drive coefficient designs: an effect handed
// anything else (none yet, NaN) passes its input through untouched.
inline bool usableSampleRate(float rate) { return rate >= 1.0f && rate <= 1.0e7f; }

// Copies the entry's input channel pair to its output pair for the chunks
// (nothing when they are the same pair): what an effect that has nothing to
// do leaves behind. [audio thread]
void passThrough(OX_Globals* globals, const OX_ModuleEntry* entry, int32_t firstChunk, int32_t chunkCount);

// Sum of the absolute values of `count` samples of two channels.
float absoluteSum(const float* left, const float* right, int32_t count);

// Replaces every NaN or infinite sample with 0, so that one bad input sample
// cannot poison a module's filter and delay states for good. [audio thread]
void screenNonFinite(float* samples, int32_t count);

// screenNonFinite, then whether every sample is zero (either sign): the test
// a resting effect makes on each call, in one pass over the samples. [audio thread]
bool screenSilent(float* samples, int32_t count);

// --- state records -------------------------------------------------------------

// The static records of a module: one per voice copy and per instance.
int32_t recordCount(const OX_AudioObject* module);
// Record r (voice r / instances, instance r % instances), or null.
void* recordAt(const OX_AudioObject* module, int32_t r);

// --- delay lines over module memory -----------------------------------------

// A power-of-two line of samples in memory a module owns, read at fractional
// taps: a tap t interpolates between the samples written j + 1 and j + 2
// writes ago (j = t truncated), so line[w - 1] is the newest. Taps must lie
// in 0 .. size - 2 for both samples to be in the line.
struct LineDescriptor {
    float* memory;
    int32_t mask;
    int32_t size;
    int32_t mask2;
    int32_t writeIndex;

    float read(float tap) const {
        const int32_t j = int32_t(tap);
        const float f = tap - float(j);
        const float a = memory[(writeIndex - 1 - j) & mask];
        const float b = memory[(writeIndex - 2 - j) & mask];
        return a + (b - a) * f;
    }
    void write(float x) {
        memory[writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
    }
};

// --- tables, names and labels [any thread] -----------------------------------

// A float parameter: kind 2 turned into kind 1, unit 0, with `flags`.
constexpr ParamInfo floatParameter(const char* shortName, const char* longName, float minimum, float maximum,
                                   float defaultValue, uint32_t flags = kContinuous) {
    ParamInfo info = ParamInfo::ParamInfoKind2(shortName, longName, kConvGeneric);
    info.withFloatRange(minimum, maximum, defaultValue);
    return flags ? info.withFlags(flags) : info;
}
// An integer parameter (switches, modes, selectors), unit 0.
constexpr ParamInfo intParameter(const char* shortName, const char* longName, int32_t minimum, int32_t maximum,
                                 int32_t defaultValue, uint32_t flags = kSwitch) {
    ParamInfo info = ParamInfo::ParamInfoKind2(shortName, longName, kConvGeneric);
    info.withIntRange(minimum, maximum, defaultValue);
    return flags ? info.withFlags(flags) : info;
}
// A text parameter of `bytes` bytes (labels, wire lists).
constexpr ParamInfo textParameter(const char* shortName, const char* longName, int32_t bytes) {
    return ParamInfo(shortName, longName, ParamInfo::kKindText, kConvGeneric, 0.0f, float(bytes), 0.0f)
        .withFlags(kTextParameter);
}

// ParameterTable and isCompleteTable come with ParamInfo (OX_Types.h).

// The address of value `index` in a parameter block of `count` 4-byte values,
// or null past the table.
inline void* parameterAddress(void* block, int32_t index, int32_t count) {
    if (!block || index < 0 || index >= count) return nullptr;
    return static_cast<uint8_t*>(block) + 4 * index;
}

// The value of the last decimal digit in a module name text, or 0 ("ENV3:
// Env3" gives 3).
int32_t lastDigitOf(const char* name);

// Formats a label of at most 31 characters (formats such as "ADSR %d").
void formatLabel(OX_String32 label, const char* format, int32_t number);

}  // namespace OX_ModuleKit

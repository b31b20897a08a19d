#pragma once
// The shared vocabulary of enumerated properties and preferences: fixed
// 32-byte name tables (entry i names value i), the sound-set configuration
// keys and the maths constants of the fast oscillator formulas. One
// definition each, filled by constant initialisation, read-only afterwards:
// any thread may read them, also during static initialisation.
//
// Tables marked "with end entry" carry one empty name after their last value,
// so findEnumIndex can walk them; the others are only indexed. The MIDI
// controller menu names are a growable list: buildMidiControllerMenuNames()
// in OrvexFrame/params/OX_MidiControllerNames.h.
#include <cstdint>

#include "OrvexFrame/std/OX_STD.h"

// Four floats of one 16-byte aligned vector.
struct alignas(16) OX_Float4 {
    float lane[4];
};

struct OX_SharedMathConstants {
    OX_Float4 zero;        // 0
    OX_Float4 half;        // 0.5
    OX_Float4 one;         // 1
    OX_Float4 two;         // 2
    OX_Float4 three;       // 3
    OX_Float4 four;        // 4
    OX_Float4 roundBias;   // 1.5 * 2^23: adding and subtracting it rounds to an integer
    OX_Float4 shapeCoeffs; // 3.2825, -3.2825, 27, 9
    // 1.5 * 2^23, then c1, c2, c3 of 2^f = 1 + f(c1 + f(c2 + f c3)) with
    // 1 + c1 + c2 + c3 = 2.
    OX_Float4 exp2Coeffs;
    OX_Float4 roundBias2;  // 1.5 * 2^23
    OX_Float4 logCoeffs;   // 2/ln 2, 0.5, 1, 2
    float exp2Linear;      // 0.69644666
    float invLn2;          // 1/ln 2
};
extern const OX_SharedMathConstants sharedMathConstants;

// Blend modes of graphics, knobs, panes and filters; 1 ("normal") is the
// default of a drawing context. With end entry.
constexpr int32_t kBlendModeCount = 13;
extern const OX_String32 blendModeNames[kBlendModeCount + 1];

// MIDI-learn assignment modes; the first eight are the value steps a core
// parameter offers.
constexpr int32_t kMidiAssignModeCount = 15;
extern const OX_String32 midiAssignModeNames[kMidiAssignModeCount];

constexpr int32_t kMidiControllerTypeCount = 4;
extern const OX_String32 midiControllerTypeNames[kMidiControllerTypeCount];

constexpr int32_t kMidiChannelNameCount = 16;
extern const OX_String32 midiChannelNames[kMidiChannelNameCount];

// "1" to "127", then the 14-bit pairs "00+32" to "31+63".
constexpr int32_t kMidiControllerNumberNameCount = 159;
extern const OX_String32 midiControllerNumberNames[kMidiControllerNumberNameCount];

constexpr int32_t kSoundSetConfigStringCount = 23;
extern const char* const soundSetConfigStrings[kSoundSetConfigStringCount];

constexpr int32_t kConvertUnitsCount = 3;
extern const OX_String32 convertUnitsNames[kConvertUnitsCount];

// "50%" to "200%" in steps of 10.
constexpr int32_t kUiScaleCount = 16;
extern const OX_String32 uiScaleNames[kUiScaleCount];

// "brighter" to "darker". With end entry.
constexpr int32_t kGraphicsGammaCount = 5;
extern const OX_String32 graphicsGammaNames[kGraphicsGammaCount + 1];

// The value of an enumeration text: the position of the first entry equal to
// `text` (walking to the first empty entry), else the text read as a whole
// decimal integer (leading blanks and a sign allowed; "" gives 0), else -1.
int32_t findEnumIndex(const OX_String32* names, const char* text);

#pragma once
// Texts between the 8-bit strings of the engine and the UTF-16 strings of
// the VST 3 records: one byte per code unit in both directions, the way the
// adapter has always converted them (Latin-1, no UTF-8 decoding). Bounded,
// allocation-free, usable on the audio thread.
#include <cstdint>

#include "platform/vst3/Vst3Abi.h"

namespace vst3 {

// Copies `text` (null: empty) into `out` of `capacity` units, cut to
// capacity - 1 units and terminated.
inline void copyToUtf16(const char* text, TChar* out, int32 capacity) {
    if (!out || capacity <= 0) return;
    int32 n = 0;
    if (text)
        for (; n < capacity - 1 && text[n]; ++n) out[n] = static_cast<TChar>(static_cast<unsigned char>(text[n]));
    out[n] = 0;
}

// Copies at most `maxUnits` units of `text` (up to its terminator) into
// `out` of `outBytes` bytes, cut and terminated; a unit above 255 becomes
// '?'. Answers the bytes written without the terminator.
inline int32 copyFromUtf16(const TChar* text, int32 maxUnits, char* out, int32 outBytes) {
    if (!out || outBytes <= 0) return 0;
    int32 n = 0;
    if (text)
        for (; n < maxUnits && n < outBytes - 1 && text[n]; ++n)
            out[n] = text[n] < 256 ? static_cast<char>(text[n]) : '?';
    out[n] = 0;
    return n;
}

// Copies a C text into a fixed 8-bit field of `size` bytes, cut and
// terminated.
inline void copyText(char* out, int32 size, const char* text) {
    if (!out || size <= 0) return;
    int32 n = 0;
    if (text)
        for (; n < size - 1 && text[n]; ++n) out[n] = text[n];
    out[n] = 0;
}

}  // namespace vst3

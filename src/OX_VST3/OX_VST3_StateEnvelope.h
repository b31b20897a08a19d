#pragma once
// Where the host state text starts inside the bytes a VST 3 host restores.
// Besides the plain text ("#pgm=" line and patch), hosts and converters hand
// over the text wrapped in a "VstW" header and/or a VST 2 program or bank
// record ("CcnK" with "FPCh" or "FBCh", magics in either byte order), or
// behind a 4-byte binary prefix; when none of these fits, the text is
// searched for by its first markers.
//
// The bytes are outside input: every offset is checked against the length
// and a text is measured only up to the end of the bytes.
#include <cstddef>
#include <cstdint>

struct OX_VST3_StateStart {
    enum Envelope { kNone, kBank, kProgram };

    // False when a header points beyond the bytes (nothing may be loaded).
    bool valid = true;
    // Where the state text starts.
    size_t offset = 0;
    Envelope envelope = kNone;
    // The length of the text 60 bytes into a program record (for the log).
    size_t programTextLength = 0;
    // The offset before the fallback search, and the marker it found (null:
    // none, or no search).
    size_t offsetBeforeSearch = 0;
    bool searched = false;
    const char* marker = nullptr;
};

namespace OX_VST3_State {

// A text shorter than this many characters is not taken for a state text.
constexpr size_t kMinTextLength = 100;
// The record headers of the VST 2 envelopes.
constexpr size_t kBankHeaderBytes = 160;
constexpr size_t kProgramHeaderBytes = 60;
// The search leaves out the last bytes.
constexpr size_t kSearchTail = 32;

// The start of the state text in `length` bytes.
OX_VST3_StateStart findStart(const char* data, size_t length);

// The length of the text at `offset` (up to its first zero byte or the end).
size_t textLength(const char* data, size_t length, size_t offset);

}  // namespace OX_VST3_State

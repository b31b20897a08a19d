#pragma once
// Small helpers over the host's streams and text buffers.
#include <cstddef>
#include <cstring>

#include "platform/clap/ClapAbi.h"

// Writes every byte, repeating the stream's write on the rest; false when a
// write fails, writes nothing or claims more than it was given.
bool OX_CLAP_writeAll(const clap_ostream_t* stream, const char* data, size_t length);

// Copies `text` into a buffer of `capacity` bytes, cut when needed, always
// terminated (nothing for a missing buffer or capacity 0).
inline void OX_CLAP_copyText(char* out, size_t capacity, const char* text) {
    if (!out || capacity == 0) return;
    const size_t n = text ? strnlen(text, capacity - 1) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

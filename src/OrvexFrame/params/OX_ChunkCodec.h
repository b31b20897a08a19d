#pragma once
// OX_ChunkCodec: turns the binary data of a patch (its complex-parameter
// records) into printable text that survives a text file, and back.
//
// Text form: "?", ten reference longs (four bytes each, every byte as two
// letters "a".."p", high nibble first, each entry followed by ":"),
// twenty-six reference bytes (two letters each, ":" between them, "!" after
// the last), the body, "=" and the decimal checksum. Body symbols: "q".."z"
// a reference long, "A".."Z" a reference byte, two letters "a".."p" a literal
// byte; each may be followed by a decimal count of further repetitions. The
// checksum is the sum of the byte values of every character from "?" up to
// the "=", leaving out characters of value 32 or less. A line feed follows
// every 64 characters written; the decoder skips characters 1..32 anywhere.
//
// Messages go to standard output, as the format's other tools expect them.
//
// Threads: no shared state; any thread except the audio thread.
#include <cstdint>

// The record of one complex parameter in a patch's binary data, followed by
// `length` data bytes (not padded). A reader finding the tag bytes reversed
// swaps the header words (and the data words of non-raw parameters).
struct OX_ComplexChunk {
    static constexpr uint32_t kTag = 0x4F586263;         // "cbXO" in memory
    static constexpr uint32_t kSwappedTag = 0x6362584F;  // "OXbc"
    static constexpr int32_t kHeaderBytes = 16;

    uint32_t tag;
    int32_t length;
    uint32_t minimumBits;  // the parameter's minimum field, bit for bit
    uint32_t defaultBits;  // the parameter's default field, bit for bit
};
static_assert(sizeof(OX_ComplexChunk) == 16, "a complex chunk header is 16 bytes");

namespace OX_ChunkCodec {

constexpr int32_t kLongTableSize = 10;
constexpr int32_t kByteTableSize = 26;
constexpr int32_t kLineLength = 64;

// The most characters encode can write for `byteCount` bytes.
int64_t maxEncodedSize(int64_t byteCount);

// Encodes `byteCount` bytes into `out`, which must hold at least the larger
// of byteCount and maxEncodedSize(byteCount). Its first bytes (byteCount and
// up to three for alignment) serve as scratch space while the input is
// analysed. Writes no terminating zero; returns the characters written. `in`
// and `out` must not overlap.
int32_t encode(char* out, const uint8_t* in, int32_t byteCount);

// Decodes the text, which may start with anything before its first "?", into
// `out` of `byteCount` bytes (the announced count). Reads at most
// `textLength` characters and stops at a zero byte. True on success; on
// failure `out` holds what was decoded before it. `decodedBytes`, when given,
// receives the number of bytes produced.
bool decode(uint8_t* out, const char* text, int32_t textLength, int32_t byteCount, int32_t* decodedBytes = nullptr);
// The same for a zero-terminated text.
bool decode(uint8_t* out, const char* text, int32_t byteCount);

}  // namespace OX_ChunkCodec

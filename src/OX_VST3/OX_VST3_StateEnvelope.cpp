/*
 * Finds where the plain state text begins in a block of bytes by stepping over its wrappers from
 * the outside in. findStart passes a VstW chunk first, then a CcnK record, then a short binary
 * prefix, and searches for markers only when the text it has reached is too short. The steps share
 * one running offset, each starting where the last one stopped, so their order matters. The bytes
 * are neither copied nor changed.
 */
#include "OX_VST3/OX_VST3_StateEnvelope.h"

#include <cstring>
#include <initializer_list>

namespace OX_VST3_State {

namespace {

// The four bytes at `offset` are `magic`, in either byte order.
bool magicAt(const char* data, size_t length, size_t offset, const char* magic) {
    // The offset is compared first so that the unsigned subtraction cannot wrap.
    if (offset > length || length - offset < 4) return false;
    const char* p = data + offset;
    if (std::memcmp(p, magic, 4) == 0) return true;
    return p[0] == magic[3] && p[1] == magic[2] && p[2] == magic[1] && p[3] == magic[0];
}

uint32_t readLittle(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

uint32_t readBig(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return uint32_t{b[3]} | uint32_t{b[2]} << 8 | uint32_t{b[1]} << 16 | uint32_t{b[0]} << 24;
}

// The first position in [from, to) where `marker` starts, or `to`.
size_t find(const char* data, size_t from, size_t to, const char* marker) {
    // The compare may read beyond `to` by the marker's length less one. findStart stops 32 bytes
    // before the end and its longest marker has 7 characters, so the read stays inside the bytes.
    const size_t n = std::strlen(marker);
    for (size_t p = from; p < to; ++p)
        if (data[p] == marker[0] && std::memcmp(data + p, marker, n) == 0) return p;
    return to;
}

}  // namespace

size_t textLength(const char* data, size_t length, size_t offset) {
    if (!data || offset >= length) return 0;
    const void* zero = std::memchr(data + offset, 0, length - offset);
    return zero ? static_cast<size_t>(static_cast<const char*>(zero) - (data + offset)) : length - offset;
}

OX_VST3_StateStart findStart(const char* data, size_t length) {
    OX_VST3_StateStart r;
    if (!data) {
        r.valid = false;
        return r;
    }
    size_t start = 0;
    if (magicAt(data, length, 0, "VstW")) {
        if (length < 8) {
            r.valid = false;
            return r;
        }
        // Big-endian by definition; a size that reads as little-endian below
        // 2^24 was written the other way round.
        const uint32_t little = readLittle(data + 4);
        const uint64_t size = little >= 16777216u ? readBig(data + 4) : little;
        // The size is held in 64 bits, so adding the 8 header bytes cannot wrap even for a size
        // near 2^32.
        if (size + 8 > length) {
            r.valid = false;
            return r;
        }
        start = static_cast<size_t>(size + 8);
    }
    if (magicAt(data, length, start, "CcnK") && length - start >= 12) {
        if (magicAt(data, length, start + 8, "FBCh")) {
            if (length - start < kBankHeaderBytes) {
                r.valid = false;
                return r;
            }
            start += kBankHeaderBytes;
            r.envelope = OX_VST3_StateStart::kBank;
        } else if (magicAt(data, length, start + 8, "FPCh")) {
            r.envelope = OX_VST3_StateStart::kProgram;
            r.programTextLength = textLength(data, length, start + kProgramHeaderBytes);
            // With 100 characters or fewer at that place the start stays on the record's magic,
            // though the envelope already says kProgram.
            if (r.programTextLength > kMinTextLength) start += kProgramHeaderBytes;
        }
    }
    // Only when no header was skipped: a zero among the first five bytes means binary data, not
    // text.
    if (start == 0 && length > 4 && textLength(data, length, 0) < 5) start = 4;

    r.offsetBeforeSearch = start;
    if (textLength(data, length, start) < kMinTextLength && start + kMinTextLength - 1 < length &&
        length > kSearchTail) {
        r.searched = true;
        const size_t end = length - kSearchTail;
        // The list order decides, not the position: a "#pgm=" far back wins over an earlier
        // "#OX=". With no match the start stays put and the result is still valid.
        for (const char* marker : {"#pgm=", "/*@Meta", "/*@meta", "#OX="}) {
            const size_t at = find(data, start, end, marker);
            if (at < end) {
                start = at;
                r.marker = marker;
                break;
            }
        }
    }
    r.offset = start;
    return r;
}

}  // namespace OX_VST3_State

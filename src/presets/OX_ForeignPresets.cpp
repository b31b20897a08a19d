/*
 * Finds the engine state inside preset files of four foreign formats. Three of the readers answer
 * with a position in the caller's bytes, so those bytes must outlive the use of the result; the
 * Audio Unit reader returns its own copy. The VST 3 reader first has the chunk list read and
 * checked, then picks the component entry from it. On failure a reader returns nothing and puts
 * the reason in `error`, which may be null.
 */
#include "presets/OX_ForeignPresets.h"

#include <fmt/core.h>

#include <cstring>

#include "OrvexFrame/files/OX_PropertyList.h"

namespace OX_ForeignPresets {

namespace {

// Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int. The bytes 00 00 00 38 give 56.
uint32_t readBE32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t readLE32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t readLE64(const uint8_t* p) { return uint64_t(readLE32(p)) | (uint64_t(readLE32(p + 4)) << 32); }

bool fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// Header of a ".vstpreset": tag, version, class id, list offset.
constexpr size_t kVstHeaderBytes = 4 + 4 + 32 + 8;
// 20 bytes per entry: id, offset and size.
constexpr size_t kVstEntryBytes = 4 + 8 + 8;

}  // namespace

std::optional<Span> fxpState(const uint8_t* bytes, size_t size, std::string* error) {
    (void)bytes;
    // A file of exactly 60 bytes is refused; one of 100 bytes gives offset 60 and size 40.
    if (size <= kFxpHeaderBytes) {
        fail(error, fmt::format("the file ({} bytes) holds no state after its {}-byte header", size, kFxpHeaderBytes));
        return std::nullopt;
    }
    return Span{kFxpHeaderBytes, size - kFxpHeaderBytes};
}

std::optional<std::vector<VstChunk>> readVstChunkList(const uint8_t* bytes, size_t size, std::string* error) {
    if (!bytes || size < kVstHeaderBytes || std::memcmp(bytes, "VST3", 4) != 0) {
        fail(error, "not a VST 3 preset");
        return std::nullopt;
    }
    // The list offset follows the tag, version and class id: 4 + 4 + 32 = 40.
    const uint64_t listOffset = readLE64(bytes + 40);
    // The first test keeps the subtraction in the second from wrapping around, and the second
    // makes sure that "List" and the count can be read.
    if (listOffset > size || size - listOffset < 8 || std::memcmp(bytes + listOffset, "List", 4) != 0) {
        fail(error, "no chunk list");
        return std::nullopt;
    }
    const uint32_t count = readLE32(bytes + listOffset + 4);
    const size_t entriesAt = static_cast<size_t>(listOffset) + 8;
    // Dividing the bytes left avoids an overflowing product and limits the allocation below. With
    // 100 bytes left, at most 5 entries pass.
    if (count > (size - entriesAt) / kVstEntryBytes) {
        fail(error, fmt::format("the chunk list's {} entries run past the end of the file", count));
        return std::nullopt;
    }
    std::vector<VstChunk> chunks(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = bytes + entriesAt + size_t(i) * kVstEntryBytes;
        VstChunk& c = chunks[i];
        std::memcpy(c.id, e, 4);
        c.offset = readLE64(e + 4);
        c.size = readLE64(e + 12);
        // Written as a subtraction because offset plus size could wrap past 64 bits and appear to
        // fit.
        if (c.offset > size || c.size > size - c.offset) {
            // The id has no terminating zero, so its length is given.
            fail(error, fmt::format("chunk {} runs past the end of the file", std::string(c.id, 4)));
            return std::nullopt;
        }
    }
    return chunks;
}

// The first "Comp" entry decides; if it is too short the call fails without looking at later ones.
std::optional<Span> vstPresetState(const uint8_t* bytes, size_t size, std::string* error) {
    const std::optional<std::vector<VstChunk>> chunks = readVstChunkList(bytes, size, error);
    if (!chunks) return std::nullopt;
    for (const VstChunk& c : *chunks) {
        if (std::memcmp(c.id, "Comp", 4) != 0) continue;
        // The size is tested first so that an entry under 4 bytes is not read past its end.
        const size_t skip = (c.size >= 4 && std::memcmp(bytes + c.offset, "VstW", 4) == 0) ? kVstWrapperSkip
                                                                                         : kVstPlainSkip;
        if (c.size <= skip) {
            fail(error, fmt::format("the component state ({} bytes) is shorter than its {}-byte head", c.size, skip));
            return std::nullopt;
        }
        // A wrapped entry at offset 48 with 1000 bytes gives offset 224 and size 824.
        return Span{static_cast<size_t>(c.offset) + skip, static_cast<size_t>(c.size) - skip};
    }
    fail(error, "no component state");
    return std::nullopt;
}

// Returns a copy because an XML property list holds its data as encoded text, so the file has no
// run of raw state bytes to point at.
std::optional<std::vector<uint8_t>> auPresetState(const uint8_t* bytes, size_t size, std::string* error) {
    std::string reason;
    const std::optional<OX_PropertyList::Value> list = OX_PropertyList::parse(bytes, size, &reason);
    if (!list) {
        fail(error, "decoding AU preset failed: " + reason);
        return std::nullopt;
    }
    const OX_PropertyList::Value* state = list->find("OX_STATE");
    if (!state || state->kind != OX_PropertyList::Kind::Data || state->data.empty()) {
        fail(error, "could not extract state data from AU preset");
        return std::nullopt;
    }
    return state->data;
}

std::optional<Span> tfxState(const uint8_t* bytes, size_t size, int32_t plugInID, const std::string& path,
                             std::string* error) {
    if (!bytes || size < kTfxHeaderBytes) {
        // A file under 4 bytes has no complete size field, so the message shows 0 for it.
        fail(error, fmt::format("Error reading {}: filesize mismatch. file: {} header: {}.", path, size,
                                size >= 4 ? readBE32(bytes) : 0u));
        return std::nullopt;
    }
    const uint32_t headerSize = readBE32(bytes);
    // The stored size must equal the file size exactly, so both a shortened file and one with
    // extra bytes at the end are refused.
    if (headerSize != size) {
        fail(error, fmt::format("Error reading {}: filesize mismatch. file: {} header: {}.", path, size, headerSize));
        return std::nullopt;
    }
    if (const uint32_t version = readBE32(bytes + 4); version != 1) {
        fail(error, fmt::format("Error reading {}: version mismatch. expected: {} header: {}.", path, 1, version));
        return std::nullopt;
    }
    struct Code {
        size_t offset;
        const char* expected;
        const char* field;
    };
    // Turns an expected four-character code into a number the same way as the header field, so
    // both appear alike in the message.
    const auto code = [](const char* text) { return readBE32(reinterpret_cast<const uint8_t*>(text)); };
    for (const Code& c : {Code{8, "ZKfX", "manufacturer"}, Code{12, "Rt5m", "product"}}) {
        if (std::memcmp(bytes + c.offset, c.expected, 4) != 0) {
            fail(error, fmt::format("Error reading {}: {} mismatch. expected: {} header: {}.", path, c.field,
                                    code(c.expected), readBE32(bytes + c.offset)));
            return std::nullopt;
        }
    }
    // Compared as unsigned bit patterns: a plug-in ID of -1 matches the bytes FF FF FF FF.
    if (const uint32_t id = readBE32(bytes + 16); id != static_cast<uint32_t>(plugInID)) {
        fail(error, fmt::format("Error reading {}: pluginID mismatch. expected: {} header: {}.", path,
                                static_cast<uint32_t>(plugInID), id));
        return std::nullopt;
    }
    if (std::memcmp(bytes + 20, "z-ka", 4) != 0) {
        fail(error, fmt::format("Error reading {}: chunk ID mismatch. expected: {} header: {}.", path, code("z-ka"),
                                readBE32(bytes + 20)));
        return std::nullopt;
    }
    // Shorter files were refused at the start, so equality is the only case left without a state.
    // A 100-byte file gives offset 56 and size 44.
    if (size == kTfxHeaderBytes) {
        fail(error, fmt::format("Error reading {}: no state after the header.", path));
        return std::nullopt;
    }
    return Span{kTfxHeaderBytes, size - kTfxHeaderBytes};
}

}  // namespace OX_ForeignPresets

#pragma once
// The engine state inside preset files that hosts and other tools write for
// the product: VST 2 programs (".fxp"), VST 3 presets (".vstpreset"), Audio
// Unit presets (".aupreset") and Pro Tools presets (".tfx"). Each reader
// takes the whole file's bytes and answers where the state lies in them (or
// the state itself), or nothing with the reason in `error`.
//
// The readers trust nothing in the file: every length is checked before the
// offset it guards, an entry that reaches past the end is refused, and a
// file with no state in it is refused rather than handing the engine
// nothing.
//
// Layouts (all as the formats publish them):
//   .fxp        a 60-byte program header (up to the chunk size), then the state.
//   .vstpreset  "VST3", version (int32), class id (32 ASCII bytes), chunk-list
//               offset (int64); at that offset "List", entry count (int32),
//               entries of id (4 bytes), offset (int64), size (int64);
//               little-endian. The state is the "Comp" entry: from 176 bytes
//               in when it begins "VstW" (a VST 2 wrapper's block and bank
//               header), else from 4 bytes in.
//   .aupreset   an XML property list; the state is the data under "OX_STATE".
//   .tfx        a 56-byte big-endian header (total size, version 1, "ZKfX",
//               "Rt5m", the plug-in ID, "z-ka", a 32-byte name), then the state.
//
// Threads: any; nothing is shared.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OX_ForeignPresets {

// Preset files larger than this are not read (states are a few hundred KB).
constexpr size_t kMaxPresetFileBytes = 64u * 1024u * 1024u;
constexpr size_t kFxpHeaderBytes = 60;
constexpr size_t kTfxHeaderBytes = 56;
constexpr size_t kVstWrapperSkip = 176;
constexpr size_t kVstPlainSkip = 4;

// A run of bytes inside the file.
struct Span {
    size_t offset = 0;
    size_t size = 0;
};

std::optional<Span> fxpState(const uint8_t* bytes, size_t size, std::string* error);

// One entry of a ".vstpreset" chunk list.
struct VstChunk {
    char id[4] = {};
    uint64_t offset = 0;
    uint64_t size = 0;
};

// The chunk list; nothing when the header or the list cannot be read or an
// entry lies outside the file.
std::optional<std::vector<VstChunk>> readVstChunkList(const uint8_t* bytes, size_t size, std::string* error);
// The component state (see above); nothing without a "Comp" entry or when it
// is not longer than the bytes to skip.
std::optional<Span> vstPresetState(const uint8_t* bytes, size_t size, std::string* error);

// The bytes under "OX_STATE"; nothing for a binary or broken property list or
// without that data.
std::optional<std::vector<uint8_t>> auPresetState(const uint8_t* bytes, size_t size, std::string* error);

// The state after the header; nothing, with one of the header lines
// ("Error reading {path}: filesize mismatch. file: {} header: {}." and its
// siblings) in `error`, on the first field that does not match.
std::optional<Span> tfxState(const uint8_t* bytes, size_t size, int32_t plugInID, const std::string& path,
                             std::string* error);

}  // namespace OX_ForeignPresets

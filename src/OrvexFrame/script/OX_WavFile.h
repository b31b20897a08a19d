#pragma once
// Wave files in and out of the wavetable tools.
//
// readWavFile reads a RIFF WAVE file of any common PCM or float layout into a
// named multi-channel float buffer: 8-bit unsigned, 16/24/32-bit signed
// integer and 32/64-bit float samples, plain or in the extensible format.
// Integer samples are scaled by 1 / 2^(bits - 1) (8-bit: (b - 128) / 128), so
// full-scale integer and float files arrive at the same level. A-law, µ-law
// and other encodings are refused with an error. The name comes from the
// file's optional `zkWT` chunk.
//
// writeAudioWavFile writes rendered audio: interleaved 32-bit float frames of
// any channel count and sample rate, with the complete float header (a `fmt `
// of 18 bytes ending in an extension size of 0, and a `fact` chunk with the
// frame count).
//
// writeWavFile writes a table of single-cycle frames as a mono 44100 Hz
// 32-bit float WAVE file with two extra chunks: `zkWT` (checksum, cycle count,
// samples per cycle, name) and `clm ` (the cycle-length marker other
// wavetable tools read).
//
// Layouts (little-endian):
//   fmt   format tag (1 PCM, 3 float, 0xFFFE extensible, 6 A-law, 7 µ-law),
//         channels, rate, bytes per second, block alignment, bits per sample;
//         the extensible form adds its size, valid bits, channel mask and the
//         sub-format GUID whose first two bytes are the real format tag
//   zkWT  272 bytes: checksum u32, cycle count u32, samples per cycle u32,
//         zero u32, name (256 bytes, zero-terminated, zero-filled)
//   clm   48 bytes of text: "<!>2048 00000000 wavetable (<address>)"
//
// Threads: none shared; both run on the caller's thread (never the render
// path: they allocate and do file I/O).
#include <cstddef>
#include <cstdint>

#include "OrvexFrame/dsp/OX_AudioBuffer.h"

// The record readWavFile fills; owned by the caller and reused across reads.
struct OX_WavData {
    char name[256] = {};    // from `zkWT`; empty when the file has none
    OX_AudioBuffer samples;  // replaced as a whole by each successful read
};

// A reference to a wavetable as the loader, the selector and the editor keep
// it. Only the fields named below are used by the wave file code.
struct OX_WaveRef {
    static constexpr uint32_t kTag = 0x53464472;

    char area[512] = {};  // held for the selector and the editor
    uint32_t tag = kTag;
    uint32_t reserved0 = 0;
    uint32_t checksum = 0;
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
    uint32_t totalSamples = 0;
    uint32_t samplesPerCycle = 0;
    uint32_t cycleCount = 0;
};

namespace OX_WavFile {
constexpr uint32_t kZkWTBytes = 272;
constexpr uint32_t kClmBytes = 48;
// The cycle-length marker text; its address keeps the chunk at 48 bytes.
extern const char kClmText[kClmBytes + 1];
}  // namespace OX_WavFile

// Reads the file at `path`. True when a data chunk was found and decoded;
// false (logged) for a missing file, a file that is not RIFF, a missing `fmt `
// or `data` chunk, a zero frame size or an unsupported sample format. On
// failure the previous samples stay in place; the name may already be set.
bool readWavFile(OX_WavData& wav, const char* path);

// The same over bytes in memory (the reader behind readWavFile).
bool readWavBytes(OX_WavData& wav, const uint8_t* bytes, size_t size);

// Writes ref.cycleCount x ref.samplesPerCycle floats from `samples` (one cycle
// after the other) with the checksum of `ref` and `name` (at most 255
// characters). The file is written beside its destination and renamed over
// it, so a failed write leaves an existing file as it was. False (logged)
// when the file could not be written.
bool writeWavFile(const OX_WaveRef& ref, const char* path, const char* name, const float* samples);

// Writes `frames` frames of `channels` interleaved 32-bit float channels at
// `sampleRate` as a plain float WAVE file, written beside its destination and
// renamed over it. False (logged) for a bad layout or a failed write.
bool writeAudioWavFile(const char* path, const float* interleaved, uint64_t frames, int32_t channels,
                       int32_t sampleRate);

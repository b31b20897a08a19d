/*
 * Streams stereo float audio to disk under a temporary name. Opening writes a header for zero
 * frames, which reserves its bytes; each block is then interleaved and appended while `written`
 * counts the frames; finishing rewinds, overwrites the header with the real sizes, closes and
 * renames. A failed write sticks in `failed`, so later blocks are refused and finishing removes
 * the partial file.
 */
#include "WaveStream.h"

#include <cstring>

namespace velorin_render {

namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kFrameBytes = kChannels * sizeof(float);
// The one-shot writer's bound on the data (the format counts in 32 bits).
constexpr uint64_t kMaxDataBytes = 0xFFFFFF00ull - 512;
// 12 for RIFF and WAVE, 8 + 18 for the format chunk, 8 + 4 for "fact" and 8 for the data chunk's
// head: 58 bytes, which the literal offsets in header() must match.
constexpr long kHeaderBytes = 12 + 8 + 18 + 8 + 4 + 8;

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The header for `frames` frames.
void header(uint8_t (&h)[kHeaderBytes], uint32_t rate, uint64_t frames) {
    const auto data = static_cast<uint32_t>(frames * kFrameBytes);
    std::memset(h, 0, sizeof h);
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, static_cast<uint32_t>(kHeaderBytes - 8) + data);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 18);
    uint8_t* f = h + 20;
    f[0] = 3;  // float
    f[2] = kChannels;
    put32(f + 4, rate);
    put32(f + 8, rate * kFrameBytes);
    f[12] = kFrameBytes;
    f[14] = 32;
    std::memcpy(h + 38, "fact", 4);
    put32(h + 42, 4);
    put32(h + 46, static_cast<uint32_t>(frames));
    std::memcpy(h + 50, "data", 4);
    put32(h + 54, data);
}

}  // namespace

WaveStream::~WaveStream() {
    if (!file) return;
    std::fclose(file);
    std::remove(partial.c_str());
}

bool WaveStream::open(const std::string& destination, int32_t sampleRate) {
    if (file || destination.empty() || sampleRate < 1 || sampleRate > 1536000) return false;
    path = destination;
    partial = destination + ".part";
    file = std::fopen(partial.c_str(), "wb");
    if (!file) return false;
    uint8_t h[kHeaderBytes];
    header(h, static_cast<uint32_t>(sampleRate), 0);
    rate = static_cast<uint32_t>(sampleRate);
    failed = std::fwrite(h, 1, sizeof h, file) != sizeof h;
    return !failed;
}

bool WaveStream::write(const float* left, const float* right, int64_t frames) {
    if (!file || failed || frames < 0) return false;
    // Checked before anything is written, because header() casts the byte count to 32 bits and a
    // larger one would wrap.
    if (static_cast<uint64_t>(written + frames) * kFrameBytes > kMaxDataBytes) {
        failed = true;
        return false;
    }
    interleaved.resize(static_cast<size_t>(frames) * kChannels);
    for (int64_t i = 0; i < frames; ++i) {
        interleaved[2 * static_cast<size_t>(i)] = left[i];
        interleaved[2 * static_cast<size_t>(i) + 1] = right[i];
    }
    failed = std::fwrite(interleaved.data(), sizeof(float), interleaved.size(), file) != interleaved.size();
    if (!failed) written += frames;
    return !failed;
}

bool WaveStream::finish() {
    if (!file) return false;
    uint8_t h[kHeaderBytes];
    header(h, rate, static_cast<uint64_t>(written));
    bool ok = !failed && std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file) == sizeof h;
    // fclose stands first so that it runs even when `ok` is already false; it flushes buffered
    // data, so its own failure counts too.
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    if (ok) ok = std::rename(partial.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(partial.c_str());
    return ok;
}

}  // namespace velorin_render

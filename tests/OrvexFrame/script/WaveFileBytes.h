#pragma once
// Builds wave files byte by byte for the tests, so every layout and every
// broken header is made where it is used.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wavebytes {

inline std::string le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
inline std::string le32(uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}

// A chunk with its true size, padded to an even length.
inline std::string chunk(const std::string& id, const std::string& body) {
    std::string c = id + le32(uint32_t(body.size())) + body;
    if (body.size() & 1) c += '\0';
    return c;
}

// A chunk whose header claims `size`, whatever follows.
inline std::string chunkClaiming(const std::string& id, uint32_t size, const std::string& body) {
    return id + le32(size) + body;
}

inline std::string riff(const std::string& chunks) { return "RIFF" + le32(uint32_t(4 + chunks.size())) + "WAVE" + chunks; }

inline std::string fmtBody(int16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int blockAlign = -1) {
    const uint16_t align = blockAlign >= 0 ? uint16_t(blockAlign) : uint16_t((bits + 7) / 8 * channels);
    return le16(uint16_t(tag)) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

// The extensible form: the real format tag leads the sub-format GUID.
inline std::string extensibleFmtBody(uint16_t subTag, uint16_t channels, uint32_t rate, uint16_t bits) {
    static const char tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, char(0x80),
                                  0x00, 0x00, char(0xAA), 0x00, 0x38, char(0x9B), 0x71};
    return fmtBody(-2, channels, rate, bits) + le16(22) + le16(bits) + le32(0x4) + le16(subTag) +
           std::string(tail, sizeof tail);
}

// Samples in -1..1 encoded as the layout stores them; integer full scale is
// 2^(bits - 1), clipped at the largest code.
inline std::string encode(const std::vector<double>& values, int16_t tag, uint16_t bits) {
    std::string out;
    for (double v : values) {
        if (tag == 3 && bits == 32) {
            const float f = float(v);
            out.append(reinterpret_cast<const char*>(&f), 4);
        } else if (tag == 3 && bits == 64) {
            out.append(reinterpret_cast<const char*>(&v), 8);
        } else if (bits == 8) {
            out += char(uint8_t(std::clamp(std::lround(v * 128.0) + 128, 0L, 255L)));
        } else {
            const double full = std::ldexp(1.0, bits - 1);
            const int64_t code = std::clamp<int64_t>(std::llround(v * full), -int64_t(full), int64_t(full) - 1);
            for (int b = 0; b < bits / 8; ++b) out += char(uint8_t(uint64_t(code) >> (8 * b)));
        }
    }
    return out;
}

inline std::string zkwtBody(const std::string& name, uint32_t cycles, uint32_t samplesPerCycle) {
    std::string body = le32(0) + le32(cycles) + le32(samplesPerCycle) + le32(0) + name.substr(0, 256);
    body.resize(272, '\0');
    return body;
}

// A whole file: fmt, an optional zkWT, data.
inline std::string waveFile(int16_t tag, uint16_t bits, uint16_t channels, const std::string& data,
                            const std::string& name = "", uint32_t rate = 44100) {
    std::string chunks = chunk("fmt ", fmtBody(tag, channels, rate, bits));
    if (!name.empty()) chunks += chunk("zkWT", zkwtBody(name, 0, 0));
    return riff(chunks + chunk("data", data));
}

// A mono float file of the given samples.
inline std::string floatFile(const std::vector<float>& samples) {
    std::string data(samples.size() * 4, '\0');
    if (!samples.empty()) std::memcpy(data.data(), samples.data(), data.size());
    return waveFile(3, 32, 1, data);
}

}  // namespace wavebytes

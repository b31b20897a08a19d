// The wave file reader over hostile bytes, two ways: the input as a whole
// file, and the input as edits of a valid file (a template chosen by the
// first byte, cut to a length from the second, then patched at offsets from
// the rest), so the deep paths are reached without a seed corpus.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "OrvexFrame/script/OX_WavFile.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

std::string le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string le32(uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
}
std::string chunk(const std::string& id, const std::string& body) {
    std::string c = id + le32(uint32_t(body.size())) + body;
    if (body.size() & 1) c += '\0';
    return c;
}
std::string fmt(int16_t tag, uint16_t channels, uint16_t bits) {
    const uint16_t align = uint16_t((bits + 7) / 8 * channels);
    return le16(uint16_t(tag)) + le16(channels) + le32(44100) + le32(44100u * align) + le16(align) + le16(bits);
}
std::string extensible(uint16_t sub, uint16_t channels, uint16_t bits) {
    static const char tail[14] = {0, 0, 0, 0, 0x10, 0, char(0x80), 0, 0, char(0xAA), 0, 0x38, char(0x9B), 0x71};
    return fmt(-2, channels, bits) + le16(22) + le16(bits) + le32(3) + le16(sub) + std::string(tail, 14);
}
std::string riff(const std::string& chunks) { return "RIFF" + le32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks; }

const std::string& templateFor(uint8_t selector) {
    static const std::string data(96, '\x5A');
    static const std::string templates[] = {
        riff(chunk("fmt ", fmt(1, 1, 16)) + chunk("data", data)),
        riff(chunk("fmt ", fmt(1, 2, 24)) + chunk("zkWT", std::string(272, 'n')) + chunk("data", data)),
        riff(chunk("fmt ", fmt(3, 1, 32)) + chunk("data", data)),
        riff(chunk("fmt ", fmt(3, 2, 64)) + chunk("data", data)),
        riff(chunk("fmt ", fmt(1, 1, 8)) + chunk("odd", "abc") + chunk("data", data)),
        riff(chunk("fmt ", extensible(1, 2, 16)) + chunk("data", data)),
        riff(chunk("fmt ", extensible(3, 1, 32)) + chunk("clm ", std::string(48, 'c')) + chunk("data", data)),
    };
    return templates[selector % (sizeof templates / sizeof templates[0])];
}

void check(const uint8_t* bytes, size_t size) {
    OX_WavData wav;
    if (!readWavBytes(wav, bytes, size)) return;
    if (std::strlen(wav.name) >= sizeof wav.name) std::abort();
    if (wav.samples.getNumChannels() < 1) std::abort();
    if (uint64_t(wav.samples.getNumFrames()) * uint64_t(wav.samples.getNumChannels()) > size) std::abort();
    for (int c = 0; c < wav.samples.getNumChannels(); ++c)
        for (int64_t i = 0; i < wav.samples.getNumFrames(); ++i)
            if (!std::isfinite(wav.samples.getChannel(c)[i])) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    OX_STD::logMuted = 1;
    check(data, size);

    if (size < 2) return 0;
    std::string file = templateFor(data[0]);
    const size_t keep = size_t(data[1]) * file.size() / 255;
    file.resize(keep ? keep : file.size());
    // Then (offset, value) pairs: offsets beyond the file append.
    for (size_t i = 2; i + 1 < size; i += 2) {
        const size_t at = data[i];
        if (at < file.size()) file[at] = char(data[i + 1]);
        else file.push_back(char(data[i + 1]));
    }
    check(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    return 0;
}

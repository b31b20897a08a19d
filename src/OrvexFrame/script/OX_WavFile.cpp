// The reader walks the RIFF chunks itself over the bytes of the file:
// every chunk header and body is checked against the bytes that are really
// there, so a chunk that claims more than the file holds costs nothing and a
// form size that lies cannot send the walk astray. (The RIFF classes of the
// library trust the form size: a 109-byte file claiming 150 MB keeps them
// busy for minutes.) The writer builds its chunks through the library.
#include "OrvexFrame/script/OX_WavFile.h"

#include <libgig/RIFF.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include "OrvexFrame/std/OX_STD.h"

namespace OX_WavFile {
const char kClmText[kClmBytes + 1] = "<!>2048 00000000 wavetable (www.z-ka.invalid/wt)";
static_assert(sizeof kClmText == kClmBytes + 1, "the clm text is 48 characters");
}  // namespace OX_WavFile

namespace {

// Chunk identifiers as the bytes read little-endian.
constexpr uint32_t chunkId(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | (uint32_t(uint8_t(s[1])) << 8) | (uint32_t(uint8_t(s[2])) << 16) |
           (uint32_t(uint8_t(s[3])) << 24);
}
constexpr uint32_t kRIFF = chunkId("RIFF");
constexpr uint32_t kWAVE = chunkId("WAVE");
constexpr uint32_t kFmt = chunkId("fmt ");
constexpr uint32_t kData = chunkId("data");
constexpr uint32_t kZkWT = chunkId("zkWT");
constexpr uint32_t kClm = chunkId("clm ");
constexpr uint32_t kFact = chunkId("fact");

// What one read may decode (1 GiB of floats, over an hour and a half of
// stereo audio): a larger file would only exhaust the memory.
constexpr uint64_t kMaxDecodedSamples = uint64_t(1) << 28;

// Files are read whole; anything larger is no wavetable.
constexpr uint64_t kMaxFileBytes = uint64_t(1) << 30;

constexpr int16_t kTagPCM = 1;
constexpr int16_t kTagFloat = 3;
constexpr int16_t kTagALaw = 6;
constexpr int16_t kTagMuLaw = 7;
constexpr int16_t kTagExtensible = -2;

// The GUID tail shared by every standard sub-format (after its first two bytes).
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// One chunk as found: where its body starts, what it claims and what the
// file really holds of it.
struct Chunk {
    bool found = false;
    uint64_t offset = 0;
    uint64_t declared = 0;
    uint64_t available = 0;
};

// Values for the log, which takes 32-bit integers.
int logInt(uint64_t v) {
    return v > uint64_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int(v);
}

const char* formatName(int16_t tag) {
    switch (tag) {
        case kTagExtensible: return "SubFormat";
        case kTagPCM: return "PCM";
        case kTagFloat: return "IEEE Float";
        case kTagALaw: return "ALAW";
        case kTagMuLaw: return "MULAW";
        default: return "Unknown";
    }
}

struct Header {
    int16_t formatTag = kTagPCM;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 24;
};

enum class Encoding { None, PCM8, PCM16, PCM24, PCM32, Float32, Float64 };

Encoding encodingOf(int16_t tag, uint16_t bits) {
    if (tag == kTagPCM) {
        switch (bits) {
            case 8: return Encoding::PCM8;
            case 16: return Encoding::PCM16;
            case 24: return Encoding::PCM24;
            case 32: return Encoding::PCM32;
            default: return Encoding::None;
        }
    }
    if (tag == kTagFloat) {
        if (bits == 32) return Encoding::Float32;
        if (bits == 64) return Encoding::Float64;
    }
    return Encoding::None;
}

// One raw sample as a double, before scaling.
template <Encoding E>
double rawSample(const uint8_t* p) {
    if constexpr (E == Encoding::PCM8) return double(int(p[0]) - 128);
    if constexpr (E == Encoding::PCM16) return double(int16_t(read16(p)));
    if constexpr (E == Encoding::PCM24) {
        int32_t v = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
        if (p[2] & 0x80) v -= 0x1000000;
        return double(v);
    }
    if constexpr (E == Encoding::PCM32) return double(int32_t(read32(p)));
    if constexpr (E == Encoding::Float32) {
        float f;
        std::memcpy(&f, p, sizeof f);
        return double(f);
    }
    if constexpr (E == Encoding::Float64) {
        double d;
        std::memcpy(&d, p, sizeof d);
        return d;
    }
    return 0.0;
}

// Integer samples: full scale is 2^(bits - 1), so integer and float files of
// the same level read the same.
double scaleOf(Encoding e) {
    switch (e) {
        case Encoding::PCM8: return 1.0 / 128.0;
        case Encoding::PCM16: return 1.0 / 32768.0;
        case Encoding::PCM24: return 1.0 / 8388608.0;
        case Encoding::PCM32: return 1.0 / 2147483648.0;
        default: return 1.0;
    }
}

// The range of the decoded samples and how many were not finite.
struct Decoded {
    double lo = 1024.0, hi = -1024.0;
    uint64_t notFinite = 0;
};

// Where the interleaved samples lie.
struct Layout {
    const uint8_t* in;
    uint64_t count;  // frames
    uint32_t channels;
    uint32_t frameSize;
    uint32_t bytesPerSample;
};

template <Encoding E>
Decoded decode(OX_AudioBuffer& out, const Layout& layout) {
    const auto [in, count, channels, frameSize, bytesPerSample] = layout;
    const double scale = scaleOf(E);
    double lo = 1024.0, hi = -1024.0;
    uint64_t notFinite = 0;
    for (uint32_t c = 0; c < channels; ++c) {
        float* dst = out.getChannel(int32_t(c));
        const uint8_t* src = in + c * bytesPerSample;
        for (uint64_t i = 0; i < count; ++i, src += frameSize) {
            float v = float(rawSample<E>(src) * scale);
            if (!std::isfinite(v)) {
                // A float file holding NaN or infinity would poison every
                // wave built from it.
                ++notFinite;
                v = 0.0f;
            }
            dst[i] = v;
            lo = std::min(lo, double(v));
            hi = std::max(hi, double(v));
        }
    }
    Decoded d;
    d.lo = lo;
    d.hi = hi;
    d.notFinite = notFinite;
    return d;
}

}  // namespace

bool readWavBytes(OX_WavData& wav, const uint8_t* bytes, size_t size) {
    if (!bytes || size < 12 || read32(bytes) != kRIFF) {
        OX_STD::print("ERROR: RIFF: not a RIFF file");
        return false;
    }
    // The form type is not examined; the chunks run to the end of the bytes,
    // whatever the form's own size field claims.
    Chunk fmt, data, zkwt;
    for (uint64_t pos = 12; pos + 8 <= size;) {
        const uint32_t id = read32(bytes + pos);
        const uint64_t declared = read32(bytes + pos + 4);
        const uint64_t body = pos + 8;
        Chunk* slot = id == kFmt ? &fmt : id == kData ? &data : id == kZkWT ? &zkwt : nullptr;
        if (slot && !slot->found) {  // the first chunk of an identifier counts
            slot->found = true;
            slot->offset = body;
            slot->declared = declared;
            slot->available = std::min<uint64_t>(declared, size - body);
        }
        pos = body + declared + (declared & 1);
    }

    wav.name[0] = 0;
    if (zkwt.found && zkwt.available > 16) {
        const uint64_t n = std::min<uint64_t>(zkwt.available - 16, 255);
        const char* src = reinterpret_cast<const char*>(bytes + zkwt.offset + 16);
        size_t len = 0;
        while (len < n && src[len]) ++len;
        std::memcpy(wav.name, src, len);
        wav.name[len] = 0;
    }

    if (!fmt.found) {
        OX_STD::print("File contains no fmt chunk");
        return false;
    }
    // What a short chunk lacks keeps these presets.
    uint8_t raw[40] = {kTagPCM, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0};
    std::memcpy(raw, bytes + fmt.offset, size_t(std::min<uint64_t>(fmt.available, sizeof raw)));
    Header h;
    h.formatTag = int16_t(read16(raw));
    h.channels = read16(raw + 2);
    h.sampleRate = read32(raw + 4);
    h.byteRate = read32(raw + 8);
    h.blockAlign = read16(raw + 12);
    h.bitsPerSample = read16(raw + 14);

    OX_STD::print("SampleFormat: %s", formatName(h.formatTag));
    OX_STD::print("numChannels: %d", int(h.channels));
    OX_STD::print("sampleRate: %d", int(h.sampleRate));
    OX_STD::print("bitsPerSamples: %d", int(h.bitsPerSample));
    OX_STD::print("dataBlockSize: %d", int(h.blockAlign));

    const uint32_t bytesPerSample = (uint32_t(h.bitsPerSample) + 7) / 8;
    const uint32_t frameSize = bytesPerSample * h.channels;
    if (frameSize != h.blockAlign)
        OX_STD::print("ALERT! Malformed Wavefile dataBlockSize %d != waveHeader.dataBlockSize %d", int(frameSize),
                      int(h.blockAlign));
    if (frameSize == 0) {
        OX_STD::print("ERROR: wave file with a frame size of 0");
        return false;
    }

    int16_t tag = h.formatTag;
    if (tag == kTagExtensible) {
        // The real format is the first two bytes of the sub-format GUID.
        if (fmt.available >= 40 && std::memcmp(raw + 26, kSubFormatTail, sizeof kSubFormatTail) == 0)
            tag = int16_t(read16(raw + 24));
        else
            tag = 0;
    }
    const Encoding encoding = encodingOf(tag, h.bitsPerSample);
    if (encoding == Encoding::None) {
        OX_STD::print("ERROR: unsupported wave sample format: %s (sub-format %d) with %d bits",
                      formatName(h.formatTag), int(tag), int(h.bitsPerSample));
        return false;
    }
    if (encoding == Encoding::PCM32) OX_STD::print("UGH PCM32...");

    if (!data.found) {
        OX_STD::print("File contains no data chunk");
        return false;
    }
    if (data.available != data.declared)
        OX_STD::print("Actual chunk differs in size: %d <-> %d", logInt(data.available), logInt(data.declared));

    const uint64_t sampleCount = data.available / frameSize;
    OX_STD::print("numSamples: %d -> %d", logInt(sampleCount), logInt(sampleCount / 2048));
    if (sampleCount * h.channels > kMaxDecodedSamples) {
        OX_STD::print("ERROR: wave file too large: %d samples in %d channels", logInt(sampleCount), int(h.channels));
        return false;
    }

    OX_AudioBuffer buffer(int64_t(sampleCount), h.channels, int32_t(h.sampleRate));
    if (!buffer.getChannels()) return false;  // logged by the buffer

    const Layout layout{bytes + data.offset, sampleCount, h.channels, frameSize, bytesPerSample};
    Decoded d;
    switch (encoding) {
        case Encoding::PCM8: d = decode<Encoding::PCM8>(buffer, layout); break;
        case Encoding::PCM16: d = decode<Encoding::PCM16>(buffer, layout); break;
        case Encoding::PCM24: d = decode<Encoding::PCM24>(buffer, layout); break;
        case Encoding::PCM32: d = decode<Encoding::PCM32>(buffer, layout); break;
        case Encoding::Float32: d = decode<Encoding::Float32>(buffer, layout); break;
        case Encoding::Float64: d = decode<Encoding::Float64>(buffer, layout); break;
        case Encoding::None: break;
    }
    if (d.notFinite) OX_STD::print("Warning: %d samples were not finite and read as 0", logInt(d.notFinite));
    OX_STD::print("wav import min %.5f max %.5f", double(float(d.lo)), double(float(d.hi)));
    if (sampleCount >= 1028) {
        const float* s = buffer.getChannel(0);
        OX_STD::print("Mid Samples 1023-1027 %.5f, %.5f, %.5f, %.5f, %.5f", double(s[1023]), double(s[1024]),
                      double(s[1025]), double(s[1026]), double(s[1027]));
    }
    wav.samples = std::move(buffer);
    return true;
}

bool readWavFile(OX_WavData& wav, const char* path) {
    if (!path || !*path) {
        OX_STD::print("ERROR: RIFF: no file name");
        return false;
    }
    boost::system::error_code ec;
    const uint64_t size = boost::filesystem::is_regular_file(path, ec) ? boost::filesystem::file_size(path, ec) : 0;
    if (ec || !boost::filesystem::is_regular_file(path, ec)) {
        OX_STD::print("ERROR: RIFF: cannot open %s", path);
        return false;
    }
    if (size > kMaxFileBytes) {
        OX_STD::print("ERROR: wave file %s too large", path);
        return false;
    }
    // Read, not mapped: a file that shrinks while it is read gives fewer
    // bytes instead of a fault, and the bytes arrive without page faults.
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        OX_STD::print("ERROR: no memory to read %s", path);
        return false;
    }
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        OX_STD::print("ERROR: RIFF: cannot open %s", path);
        return false;
    }
    const size_t got = size ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        OX_STD::print("ERROR: RIFF: cannot read %s", path);
        return false;
    }
    return readWavBytes(wav, bytes.data(), got);
}

namespace {

// Saves `file` beside `path` and renames it over `path`, so a failed write
// leaves an existing file as it was. `fill` adds the chunks.
template <typename Fill>
bool saveWave(const char* path, Fill fill) {
    const std::string partial = std::string(path) + ".part";
    try {
        RIFF::File file(kWAVE);
        fill(file);
        file.Save(partial);
        const uint64_t expected = file.GetRequiredFileSize();
        boost::system::error_code ec;
        const uint64_t written = boost::filesystem::file_size(partial, ec);
        if (ec || written != expected) {
            OX_STD::print("ERROR: wave file %s not written: %d of %d bytes", path, logInt(ec ? 0 : written),
                          logInt(expected));
            boost::filesystem::remove(partial, ec);
            return false;
        }
    } catch (RIFF::Exception& e) {
        OX_STD::print("ERROR: RIFF::Exception: %s", e.Message.c_str());
        boost::system::error_code ignored;
        boost::filesystem::remove(partial, ignored);
        return false;
    } catch (const std::exception& e) {
        OX_STD::print("ERROR: writing %s failed: %s", path, e.what());
        boost::system::error_code ignored;
        boost::filesystem::remove(partial, ignored);
        return false;
    }
    boost::system::error_code ec;
    boost::filesystem::rename(partial, path, ec);
    if (ec) {
        OX_STD::print("ERROR: wave file %s not written: %s", path, ec.message().c_str());
        boost::system::error_code ignored;
        boost::filesystem::remove(partial, ignored);
        return false;
    }
    return true;
}

// The 16 bytes of a 32-bit float format chunk.
void putFloatFormat(uint8_t* fmt, uint32_t channels, uint32_t rate) {
    fmt[0] = 3;  // float
    fmt[1] = 0;
    fmt[2] = uint8_t(channels);
    fmt[3] = uint8_t(channels >> 8);
    put32(fmt + 4, rate);
    put32(fmt + 8, rate * channels * 4);
    fmt[12] = uint8_t(channels * 4);
    fmt[13] = uint8_t((channels * 4) >> 8);
    fmt[14] = 32;
    fmt[15] = 0;
}

}  // namespace

bool writeWavFile(const OX_WaveRef& ref, const char* path, const char* name, const float* samples) {
    if (!path || !*path) {
        OX_STD::print("ERROR: wave file without a path not written");
        return false;
    }
    const uint64_t count = uint64_t(ref.cycleCount) * ref.samplesPerCycle;
    const uint64_t dataBytes = count * sizeof(float);
    if (dataBytes > 0xFFFFFF00ull - 512 || (count && !samples)) {
        OX_STD::print("ERROR: wave file %s not written: %d cycles of %d samples", path, int(ref.cycleCount),
                      int(ref.samplesPerCycle));
        return false;
    }
    return saveWave(path, [&](RIFF::File& file) {
        putFloatFormat(static_cast<uint8_t*>(file.AddSubChunk(kFmt, 16)->LoadChunkData()), 1, 44100);

        uint8_t* wt = static_cast<uint8_t*>(file.AddSubChunk(kZkWT, OX_WavFile::kZkWTBytes)->LoadChunkData());
        std::memset(wt, 0, OX_WavFile::kZkWTBytes);
        put32(wt, ref.checksum);
        put32(wt + 4, ref.cycleCount);
        put32(wt + 8, ref.samplesPerCycle);
        if (name) std::memcpy(wt + 16, name, std::min<size_t>(std::strlen(name), 255));

        void* clm = file.AddSubChunk(kClm, OX_WavFile::kClmBytes)->LoadChunkData();
        std::memcpy(clm, OX_WavFile::kClmText, OX_WavFile::kClmBytes);

        RIFF::Chunk* data = file.AddSubChunk(kData, dataBytes);
        if (dataBytes) std::memcpy(data->LoadChunkData(), samples, size_t(dataBytes));
    });
}

bool writeAudioWavFile(const char* path, const float* interleaved, uint64_t frames, int32_t channels,
                       int32_t sampleRate) {
    if (!path || !*path) {
        OX_STD::print("ERROR: wave file without a path not written");
        return false;
    }
    const uint64_t dataBytes = frames * uint64_t(channels > 0 ? channels : 0) * sizeof(float);
    if (channels < 1 || channels > 16 || sampleRate < 1 || sampleRate > 1536000 || dataBytes > 0xFFFFFF00ull - 512 ||
        (frames && !interleaved)) {
        OX_STD::print("ERROR: wave file %s not written: %d channels at %d Hz", path, int(channels), int(sampleRate));
        return false;
    }
    return saveWave(path, [&](RIFF::File& file) {
        // The complete header of a float file: the format's extension size
        // (0) and the frame count in a "fact" chunk, which readers of
        // non-PCM files expect.
        uint8_t* fmt = static_cast<uint8_t*>(file.AddSubChunk(kFmt, 18)->LoadChunkData());
        putFloatFormat(fmt, uint32_t(channels), uint32_t(sampleRate));
        fmt[16] = fmt[17] = 0;
        put32(static_cast<uint8_t*>(file.AddSubChunk(kFact, 4)->LoadChunkData()), uint32_t(frames));
        RIFF::Chunk* data = file.AddSubChunk(kData, dataBytes);
        if (dataBytes) std::memcpy(data->LoadChunkData(), interleaved, size_t(dataBytes));
    });
}

#pragma once
// A stereo 32-bit float WAVE file written as the frames come, so that a long
// render never holds its audio in memory. The bytes are those the engine's
// one-shot writer (writeAudioWavFile) gives for the same frames: the format
// chunk with its extension size, a "fact" chunk with the frame count and the
// data. The file is written beside its destination (".part") and renamed
// over it by finish(), so a failed render leaves an existing file as it was.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace velorin_render {

class WaveStream {
public:
    WaveStream() = default;
    ~WaveStream();
    WaveStream(const WaveStream&) = delete;
    WaveStream& operator=(const WaveStream&) = delete;

    // False when the file cannot be made or the rate is outside the writer's.
    bool open(const std::string& path, int32_t sampleRate);
    // Appends frames of the two channels; false once a write failed or the
    // file would pass the format's 4 GB.
    bool write(const float* left, const float* right, int64_t frames);
    // Puts the sizes into the header and gives the file its name.
    bool finish();
    int64_t frames() const { return written; }

private:
    std::string path;
    std::string partial;
    std::FILE* file = nullptr;
    uint32_t rate = 0;
    int64_t written = 0;
    bool failed = false;
    std::vector<float> interleaved;
};

}  // namespace velorin_render

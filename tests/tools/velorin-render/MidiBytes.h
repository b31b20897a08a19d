#pragma once
// Builds standard MIDI files byte by byte for the reader and host tests.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace miditest {

inline std::string bigEndian(uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// A variable-length quantity as files write it.
inline std::string quantity(uint32_t value) {
    std::string out(1, static_cast<char>(value & 0x7F));
    while (value >>= 7) out.insert(out.begin(), static_cast<char>(0x80 | (value & 0x7F)));
    return out;
}

// A track's events: each a delta time and the event's bytes.
struct Track {
    std::string bytes;
    Track& at(uint32_t delta, std::initializer_list<int> event) {
        bytes += quantity(delta);
        for (int b : event) bytes += static_cast<char>(b);
        return *this;
    }
    Track& tempo(uint32_t delta, uint32_t microsecondsPerQuarter) {
        bytes += quantity(delta) + std::string("\xFF\x51\x03", 3) + bigEndian(microsecondsPerQuarter, 3);
        return *this;
    }
    Track& end(uint32_t delta = 0) { return at(delta, {0xFF, 0x2F, 0x00}); }
    std::string chunk() const { return "MTrk" + bigEndian(static_cast<uint32_t>(bytes.size()), 4) + bytes; }
};

inline std::string file(int format, uint32_t division, const std::vector<Track>& tracks) {
    std::string out = "MThd" + bigEndian(6, 4) + bigEndian(static_cast<uint32_t>(format), 2) +
                      bigEndian(static_cast<uint32_t>(tracks.size()), 2) + bigEndian(division, 2);
    for (const Track& t : tracks) out += t.chunk();
    return out;
}

// A format 0 file at 96 ticks per quarter (120 BPM unless the track says).
inline std::string file(const Track& track) { return file(0, 96, {track}); }

}  // namespace miditest

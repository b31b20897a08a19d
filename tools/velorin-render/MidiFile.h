#pragma once
// The offline host's MIDI input: timed channel messages, and a small bounded
// reader of standard MIDI files that turns one into them. Outside input: the
// reader checks every byte it relies on and refuses a malformed file with one
// message; it never trusts a length, a count or a time it has not checked.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velorin_render {

// One MIDI message (at most three bytes) at an absolute sample frame.
struct TimedMidi {
    int64_t frame = 0;
    uint8_t bytes[3] = {0, 0, 0};
    int32_t length = 0;
};

// Messages sorted by frame, and the length of the piece in seconds.
struct Phrase {
    std::vector<TimedMidi> events;
    double seconds = 0.0;
    // Appends a message at `time` seconds (frames at `sampleRate`).
    void add(double time, int32_t sampleRate, uint8_t status, uint8_t data1, uint8_t data2);
    // Sorts the messages by frame (stable: equal frames keep their order).
    void sort();
};

// The reader's limits.
constexpr size_t kMaxMidiFileBytes = 16 * 1024 * 1024;
constexpr size_t kMaxMidiEvents = 1000000;   // channel messages and tempo changes
constexpr double kMaxMidiSeconds = 3600.0;   // the last channel message

// Reads a standard MIDI file of format 0 or 1 from memory: its channel
// messages at their times in seconds (tempo changes and SMPTE divisions
// honoured; meta and system-exclusive events skipped), the piece two seconds
// longer than its last message. False with `error` set (and `out` untouched)
// on bytes that are not such a file or hold no channel message; `error`
// names what is wrong and where (track and byte offset).
bool readMidiBytes(const uint8_t* data, size_t size, int32_t sampleRate, Phrase* out, std::string* error);

// The same from a file (at most 16 MB); `error` starts with the path.
bool readMidiFile(const std::string& path, int32_t sampleRate, Phrase* out, std::string* error);

}  // namespace velorin_render

// Standard MIDI files, read by a small bounded reader of our own rather than
// a library: the library at hand aborts the process on malformed tracks
// (asserts on a missing end-of-track, on tick counts that overflow), and
// checking every event before it sees the file would mean writing this parser
// anyway, with two parsers that could disagree about where an event ends.
//
// What is accepted: formats 0 and 1 (tracks merged, tempo changes from any
// track applying to all), ticks per quarter note or SMPTE divisions, running
// status (kept across meta and system-exclusive events, as some writers
// assume), chunks of unknown type between the tracks (skipped). Everything
// else is refused with one message naming the track and byte offset.
#include "MidiFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace velorin_render {

void Phrase::add(double time, int32_t sampleRate, uint8_t status, uint8_t data1, uint8_t data2) {
    TimedMidi m;
    m.frame = static_cast<int64_t>(std::llround(time * sampleRate));
    m.bytes[0] = status;
    m.bytes[1] = data1 & 127;
    m.bytes[2] = data2 & 127;
    const int32_t kind = status & 0xF0;
    m.length = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    events.push_back(m);
}

void Phrase::sort() {
    std::stable_sort(events.begin(), events.end(),
                     [](const TimedMidi& a, const TimedMidi& b) { return a.frame < b.frame; });
}

namespace {

constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note: 120 BPM

uint32_t bigEndian(const uint8_t* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// A channel message or a tempo change, at its tick, in file order.
struct RawEvent {
    uint64_t tick;
    uint32_t tempo;  // 0: a channel message
    uint8_t bytes[3];
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p(data), size(size) {}

    bool read(std::vector<RawEvent>* events, double* secondsPerTick, uint32_t* ticksPerQuarter) {
        if (size < 14 || std::memcmp(p, "MThd", 4) != 0) return fail("has no MIDI file header", 0);
        const uint32_t headerLength = bigEndian(p + 4, 4);
        if (headerLength < 6 || headerLength > size - 8) return fail("has a broken MIDI file header", 4);
        const uint32_t format = bigEndian(p + 8, 2);
        const uint32_t tracks = bigEndian(p + 10, 2);
        const uint32_t division = bigEndian(p + 12, 2);
        if (format > 1) {
            char why[96];
            std::snprintf(why, sizeof why, "is a format %u file, which is not played (formats 0 and 1 are)", format);
            return fail(why, 8);
        }
        if (tracks == 0) return fail("declares no track", 10);
        *secondsPerTick = 0.0;
        *ticksPerQuarter = 0;
        if (division & 0x8000) {
            // SMPTE: frames per second (negative in the high byte) and ticks
            // per frame; the tempo does not matter.
            const int32_t fps = -static_cast<int32_t>(static_cast<int8_t>(division >> 8));
            const int32_t ticksPerFrame = static_cast<int32_t>(division & 0xFF);
            if ((fps != 24 && fps != 25 && fps != 29 && fps != 30) || ticksPerFrame == 0)
                return fail("has an invalid SMPTE time division", 12);
            const double frameRate = fps == 29 ? 30000.0 / 1001.0 : fps;
            *secondsPerTick = 1.0 / (frameRate * ticksPerFrame);
        } else {
            if (division == 0) return fail("has a time division of 0 ticks per quarter note", 12);
            *ticksPerQuarter = division;
        }

        size_t at = 8 + size_t(headerLength);
        for (uint32_t track = 1; track <= tracks;) {
            if (size - at < 8) return fail("ends before its last track", at);
            const size_t length = bigEndian(p + at + 4, 4);
            if (length > size - at - 8) return fail("has a chunk longer than the file", at + 4);
            if (std::memcmp(p + at, "MTrk", 4) == 0) {
                if (!readTrack(track, at + 8, at + 8 + length, events)) return false;
                ++track;
            }
            at += 8 + length;
        }
        return true;
    }

    const std::string& error() const { return message; }

private:
    bool fail(const std::string& why, size_t offset, uint32_t track = 0) {
        char where[64];
        if (track > 0)
            std::snprintf(where, sizeof where, " (track %u, byte %zu)", track, offset);
        else
            std::snprintf(where, sizeof where, " (byte %zu)", offset);
        message = why + where;
        return false;
    }

    // A variable-length quantity of at most four bytes before `end`.
    bool readQuantity(size_t& at, size_t end, uint32_t* value, uint32_t track) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            if (at >= end) return fail("ends inside a variable-length number", at, track);
            const uint8_t b = p[at++];
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                *value = v;
                return true;
            }
        }
        return fail("has a variable-length number longer than four bytes", at - 4, track);
    }

    bool readTrack(uint32_t track, size_t at, size_t end, std::vector<RawEvent>* events) {
        uint64_t tick = 0;  // at most 2^28 per event and fewer than 2^24 events: no overflow
        uint8_t running = 0;
        while (at < end) {
            uint32_t delta = 0;
            if (!readQuantity(at, end, &delta, track)) return false;
            tick += delta;
            if (at >= end) return fail("ends inside an event", at, track);
            const size_t eventStart = at;
            uint8_t status = p[at];
            if (status < 0x80) {
                if (!running) return fail("has a data byte where an event should start", at, track);
                status = running;
            } else {
                ++at;
            }

            if (status < 0xF0) {
                running = status;
                const int32_t count = (status & 0xE0) == 0xC0 ? 1 : 2;  // program change, channel pressure
                RawEvent e{tick, 0, {status, 0, 0}};
                for (int32_t i = 1; i <= count; ++i) {
                    if (at >= end) return fail("ends inside a channel message", eventStart, track);
                    if (p[at] & 0x80) return fail("has a channel message cut short by a status byte", at, track);
                    e.bytes[i] = p[at++];
                }
                if (!keep(e, eventStart, track, events)) return false;
            } else if (status == 0xFF) {
                if (at >= end) return fail("ends inside a meta event", eventStart, track);
                const uint8_t type = p[at++];
                uint32_t length = 0;
                if (!readQuantity(at, end, &length, track)) return false;
                if (length > end - at) return fail("has a meta event longer than its track", eventStart, track);
                if (type == 0x2F) return true;  // end of track; anything after it is ignored
                if (type == 0x51) {
                    if (length != 3) return fail("has a tempo event that is not three bytes long", eventStart, track);
                    const uint32_t tempo = bigEndian(p + at, 3);
                    if (tempo == 0) return fail("has a tempo of 0", eventStart, track);
                    if (!keep(RawEvent{tick, tempo, {0, 0, 0}}, eventStart, track, events)) return false;
                }
                at += length;
            } else if (status == 0xF0 || status == 0xF7) {
                uint32_t length = 0;
                if (!readQuantity(at, end, &length, track)) return false;
                if (length > end - at)
                    return fail("has a system-exclusive event longer than its track", eventStart, track);
                at += length;
            } else {
                char why[64];
                std::snprintf(why, sizeof why, "has the status byte 0x%02X, which has no place in a file", status);
                return fail(why, eventStart, track);
            }
        }
        return fail("has a track without its end-of-track event", at, track);
    }

    bool keep(const RawEvent& e, size_t offset, uint32_t track, std::vector<RawEvent>* events) {
        if (events->size() >= kMaxMidiEvents) return fail("holds more than a million events", offset, track);
        events->push_back(e);
        return true;
    }

    const uint8_t* p;
    size_t size;
    std::string message;
};

}  // namespace

bool readMidiBytes(const uint8_t* data, size_t size, int32_t sampleRate, Phrase* out, std::string* error) {
    auto fail = [error](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (!out || sampleRate <= 0) return fail("no phrase to fill");
    if (!data || size == 0) return fail("is empty");
    if (size > kMaxMidiFileBytes) return fail("is larger than 16 MB");

    Reader reader(data, size);
    std::vector<RawEvent> events;
    double secondsPerTick = 0.0;
    uint32_t ticksPerQuarter = 0;
    if (!reader.read(&events, &secondsPerTick, &ticksPerQuarter)) return fail(reader.error());

    // The tracks merged by tick; equal ticks keep track and file order.
    std::stable_sort(events.begin(), events.end(),
                     [](const RawEvent& a, const RawEvent& b) { return a.tick < b.tick; });
    Phrase phrase;
    double seconds = 0.0;  // at `lastTick`
    uint64_t lastTick = 0;
    uint32_t tempo = kDefaultTempo;
    double end = 0.0;
    for (const RawEvent& e : events) {
        const double ticks = static_cast<double>(e.tick - lastTick);
        seconds += ticksPerQuarter ? ticks * tempo / (1e6 * ticksPerQuarter) : ticks * secondsPerTick;
        lastTick = e.tick;
        if (e.tempo) {
            tempo = e.tempo;
            continue;
        }
        if (!(seconds <= kMaxMidiSeconds)) {
            char why[96];
            std::snprintf(why, sizeof why, "plays past one hour (a message at %.1f s)", seconds);
            return fail(why);
        }
        phrase.add(seconds, sampleRate, e.bytes[0], e.bytes[1], e.bytes[2]);
        end = seconds;
    }
    if (phrase.events.empty()) return fail("holds no note or controller to play");
    phrase.sort();
    // The last message plus two seconds for the releases to ring out.
    phrase.seconds = end + 2.0;
    *out = std::move(phrase);
    return true;
}

bool readMidiFile(const std::string& path, int32_t sampleRate, Phrase* out, std::string* error) {
    auto fail = [&](const std::string& text) {
        if (error) *error = path + ": " + text;
        return false;
    };
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return fail("cannot be opened");
    const std::streamoff size = in.tellg();
    if (size < 0) return fail("cannot be read");
    if (static_cast<uint64_t>(size) > kMaxMidiFileBytes) return fail("is larger than 16 MB");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return fail("cannot be read");
    std::string why;
    if (!readMidiBytes(bytes.data(), bytes.size(), sampleRate, out, &why)) return fail(why);
    return true;
}

}  // namespace velorin_render

// Standard MIDI files through libsmf. The file is read whole (bounded) and
// parsed from memory; what comes out is bounded again before it is kept.
// smf.h includes glib inside its extern "C" block; glib first keeps its C++
// parts out of that block.
#include <glib.h>
#include <smf.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <vector>

#include "RenderHost.h"

namespace velorin_render {

namespace {

constexpr std::streamoff kMaxFileBytes = 16 * 1024 * 1024;
constexpr size_t kMaxEvents = 1000000;
constexpr double kMaxSeconds = 3600.0;

uint32_t bigEndian(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
    return v;
}

// The chunk structure, checked before the library sees the bytes: a header
// of at least 6 bytes, then as many track chunks as it declares, each within
// the file. (The library trusts these counts and leaks what it built when it
// gives up half way.)
bool wellFormed(const std::vector<char>& bytes, std::string* why) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t size = bytes.size();
    if (size < 14 || std::memcmp(p, "MThd", 4) != 0) {
        *why = "has no MIDI file header";
        return false;
    }
    const uint32_t headerLength = bigEndian(p + 4, 4);
    if (headerLength < 6 || headerLength > size - 8) {
        *why = "has a broken MIDI file header";
        return false;
    }
    const uint32_t tracks = bigEndian(p + 10, 2);
    if (tracks == 0) {
        *why = "declares no track";
        return false;
    }
    size_t at = 8 + size_t(headerLength);
    uint32_t found = 0;
    while (found < tracks) {
        if (size - at < 8) {
            *why = "ends before its last track";
            return false;
        }
        const size_t length = bigEndian(p + at + 4, 4);
        if (length > size - at - 8) {
            *why = "has a chunk longer than the file";
            return false;
        }
        if (std::memcmp(p + at, "MTrk", 4) == 0) ++found;
        at += 8 + length;
    }
    return true;
}

}  // namespace

bool readMidiFile(const std::string& path, int32_t sampleRate, Phrase* out, std::string* error) {
    auto fail = [error](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    if (!out || sampleRate <= 0) return fail("no phrase to fill");
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return fail("cannot open " + path);
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > kMaxFileBytes) return fail(path + " is empty or larger than 16 MB");
    std::vector<char> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(bytes.data(), size)) return fail("cannot read " + path);

    std::string why;
    if (!wellFormed(bytes, &why)) return fail(path + " " + why);
    smf_t* smf = smf_load_from_memory(bytes.data(), static_cast<int>(size));
    if (!smf) return fail(path + " is not a standard MIDI file");
    Phrase phrase;
    double end = 0.0;
    while (smf_event_t* event = smf_get_next_event(smf)) {
        if (smf_event_is_metadata(event) || !event->midi_buffer || event->midi_buffer_length < 2 ||
            event->midi_buffer_length > 3)
            continue;
        const uint8_t status = event->midi_buffer[0];
        if (status < 0x80 || status >= 0xF0) continue;
        const double time = event->time_seconds;
        if (!std::isfinite(time) || time < 0.0 || time > kMaxSeconds) continue;
        if (phrase.events.size() >= kMaxEvents) {
            smf_delete(smf);
            return fail(path + " holds more than a million events");
        }
        phrase.add(time, sampleRate, status, event->midi_buffer[1],
                   event->midi_buffer_length > 2 ? event->midi_buffer[2] : 0);
        end = std::max(end, time);
    }
    smf_delete(smf);
    if (phrase.events.empty()) return fail(path + " holds no note or controller to play");
    phrase.sort();
    // The last event plus two seconds for the releases to ring out.
    phrase.seconds = end + 2.0;
    *out = std::move(phrase);
    return true;
}

}  // namespace velorin_render

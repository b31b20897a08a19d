// libFuzzer target: the standard MIDI file reader of velorin-render. A file
// it accepts must give messages in time order within the reader's limits.
// Seeds: tests/fixtures/midi and the files that used to abort the process.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "MidiFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velorin_render::Phrase phrase;
    std::string error;
    if (!velorin_render::readMidiBytes(data, size, 48000, &phrase, &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (phrase.events.empty() || phrase.events.size() > velorin_render::kMaxMidiEvents) std::abort();
    if (!std::isfinite(phrase.seconds) || phrase.seconds > velorin_render::kMaxMidiSeconds + 2.0) std::abort();
    int64_t last = 0;
    for (const velorin_render::TimedMidi& m : phrase.events) {
        if (m.frame < last || m.bytes[0] < 0x80 || m.bytes[0] >= 0xF0 || m.bytes[1] > 127 || m.bytes[2] > 127)
            std::abort();
        last = m.frame;
    }
    return 0;
}

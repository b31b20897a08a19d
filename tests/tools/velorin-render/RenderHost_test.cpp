// The whole engine through its offline host: the default patch plays, and
// neither the host's block size nor the voices' worker threads change a bit
// of what it plays.
#include "RenderHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "AllocationCounter.h"
#include "TestEnv.h"

namespace {

using velorin_render::Phrase;
using velorin_render::Result;
using velorin_render::Settings;

constexpr int32_t kRate = 48000;

// The first frame where two renders differ from `from` on (-1: none), the
// second one read `delay` frames later.
int64_t firstDifference(const Result& a, const Result& b, int64_t from, int64_t delay = 0) {
    const int64_t end = std::min(a.frames(), b.frames() - delay);
    for (int64_t i = from; i < end; ++i) {
        const size_t ia = static_cast<size_t>(i), ib = static_cast<size_t>(i + delay);
        if (std::memcmp(&a.left[ia], &b.left[ib], sizeof(float)) != 0 ||
            std::memcmp(&a.right[ia], &b.right[ib], sizeof(float)) != 0)
            return i;
    }
    return -1;
}

// `notes` held notes with (or without) the pitch bend and the wheel sweep.
Phrase heldPhrase(int32_t notes, double seconds, bool controllers) {
    Phrase phrase = velorin_render::heldNotesPhrase(kRate, notes, seconds);
    if (!controllers)
        std::erase_if(phrase.events, [](const velorin_render::TimedMidi& m) {
            return (m.bytes[0] & 0xF0) == 0xB0 || (m.bytes[0] & 0xF0) == 0xE0;
        });
    return phrase;
}

Result renderHeld(const Phrase& phrase, int32_t block, int32_t baseLatency = 0, int32_t multiCore = -1) {
    Settings s;
    s.sampleRate = kRate;
    s.blockSize = block;
    s.baseLatency = baseLatency;
    s.multiCore = multiCore;
    return velorin_render::render(s, phrase);
}

double largestDifference(const Result& a, const Result& b, int64_t from, int64_t delay) {
    double largest = 0.0;
    for (int64_t i = from; i < std::min(a.frames(), b.frames() - delay); ++i)
        largest = std::max(largest, static_cast<double>(std::fabs(a.left[size_t(i)] - b.left[size_t(i + delay)])));
    return largest;
}

// The 60-second render of the acceptance list takes minutes under the
// sanitizers (the engine renders about a second of 16 voices per minute
// there); 2.5 seconds hold every note, the bend and the wheel sweep.
TEST(WholeEngine, DefaultPatchWithSixteenHeldNotesIsFiniteAndAudible) {
    Settings s;
    s.sampleRate = kRate;
    s.blockSize = 512;
    long allocations = 0;
    std::unique_ptr<velorin::test::AllocationProbe> probe;
    s.beforeRender = [&] { probe = std::make_unique<velorin::test::AllocationProbe>(); };
    s.afterRender = [&] { allocations += probe->count(); };
    const Phrase phrase = velorin_render::heldNotesPhrase(kRate, 16, 2.5);
    const Result r = velorin_render::render(s, phrase);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.frames(), int64_t{120000});
    const auto held = velorin_render::measure(r, kRate / 2);
    EXPECT_TRUE(held.finite);
    EXPECT_GT(held.rms, 0.02);
    EXPECT_GT(held.peak, 0.1f);
    EXPECT_EQ(allocations, 0) << "the render allocated";
    // Nothing sounds before the first note.
    const auto before = velorin_render::measure(
        Result{true, "", {r.left.begin(), r.left.begin() + kRate / 4}, {r.right.begin(), r.right.begin() + kRate / 4}});
    EXPECT_EQ(before.peak, 0.0f);
}

// The patch load fades in per host block during the first blocks; after
// that the sound is the same whatever the host's block size, as long as the
// engine renders the same 64-sample sub-blocks.
TEST(WholeEngine, BlockSizeChangesNoBitAfterTheFirstSecond) {
    const Phrase phrase = heldPhrase(3, 1.6, true);
    const Result reference = renderHeld(phrase, 512);
    ASSERT_TRUE(reference.ok);
    ASSERT_GT(velorin_render::measure(reference, kRate).rms, 0.01);
    for (int32_t block : {64, 4096}) {
        const Result other = renderHeld(phrase, block);
        ASSERT_TRUE(other.ok);
        EXPECT_EQ(firstDifference(reference, other, kRate), -1) << "block " << block;
    }
}

// A block that is no multiple of 16 goes through the 16-sample base latency
// buffer, whose sub-blocks end where the host block ends. Modules sample
// their modulation and ramp their levels once per call, so the other
// partition costs rounding-level differences, and controller moves (applied
// per sub-block and smoothed over it) land on other sub-blocks: the held
// notes alone are compared.
TEST(WholeEngine, BlockOf100IsTheSameSoundSixteenSamplesLater) {
    const Phrase phrase = heldPhrase(3, 1.6, false);
    const Result reference = renderHeld(phrase, 512);
    const Result odd = renderHeld(phrase, 100);
    ASSERT_TRUE(reference.ok && odd.ok);
    ASSERT_GT(velorin_render::measure(reference, kRate).rms, 0.01);
    EXPECT_LT(largestDifference(reference, odd, kRate, 16), 1e-5);
    EXPECT_GT(largestDifference(reference, odd, kRate, 0), 1e-3) << "the delay is really there";

    // With the buffer on for every block (the default preference) all block
    // sizes share its partition, and block 100 matches bit for bit.
    const Result buffered = renderHeld(phrase, 512, 1);
    const Result bufferedOdd = renderHeld(phrase, 100, 1);
    EXPECT_EQ(firstDifference(buffered, bufferedOdd, kRate), -1);
}

TEST(WholeEngine, MultiCoreRendersTheSameBits) {
    const Phrase phrase = heldPhrase(6, 1.2, true);
    const Result single = renderHeld(phrase, 256, 0, 0);
    const Result multi = renderHeld(phrase, 256, 0, 1);
    ASSERT_TRUE(single.ok && multi.ok);
    ASSERT_GT(velorin_render::measure(single, kRate / 2).rms, 0.01);
    EXPECT_EQ(firstDifference(single, multi, 0), -1);
}

TEST(WholeEngine, RefusesSettingsItCannotRender) {
    const Phrase phrase = velorin_render::builtInPhrase(kRate);
    for (const auto& [rate, block, seconds] : std::vector<std::tuple<int32_t, int32_t, double>>{
             {0, 512, 1.0}, {48000, 0, 1.0}, {48000, 9000, 1.0}, {48000, 512, 1e9}}) {
        Settings s;
        s.sampleRate = rate;
        s.blockSize = block;
        s.seconds = seconds;
        const Result r = velorin_render::render(s, phrase);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
    }
}

// --- standard MIDI files --------------------------------------------------------

std::string bigEndian(uint32_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// A format 0 file at 96 ticks per quarter (120 BPM by default) with the
// given track bytes (delta times included).
std::string midiFile(const std::string& track) {
    return "MThd" + bigEndian(6, 4) + bigEndian(0, 2) + bigEndian(1, 2) + bigEndian(96, 2) + "MTrk" +
           bigEndian(static_cast<uint32_t>(track.size()), 4) + track;
}

TEST(MidiFile, ReadsChannelMessagesAtTheirTimes) {
    // Note on at 0, a controller at a quarter (0.5 s), note off at half a
    // note (1 s), a text event skipped, end of track.
    const std::string track = std::string("\x00\x90\x3C\x64", 4) + std::string("\x60\xB0\x01\x40", 4) +
                              std::string("\x60\x80\x3C\x00", 4) + std::string("\x00\xFF\x01\x02hi", 6) +
                              std::string("\x00\xFF\x2F\x00", 4);
    const std::string path = velorin::test::makeTempDir("midi") + "/phrase.mid";
    ASSERT_TRUE(velorin::test::writeFile(path, midiFile(track)));
    Phrase phrase;
    std::string error;
    ASSERT_TRUE(velorin_render::readMidiFile(path, kRate, &phrase, &error)) << error;
    ASSERT_EQ(phrase.events.size(), 3u);
    EXPECT_EQ(phrase.events[0].frame, 0);
    EXPECT_EQ(phrase.events[0].bytes[0], 0x90);
    EXPECT_EQ(phrase.events[1].frame, kRate / 2);
    EXPECT_EQ(phrase.events[1].bytes[1], 1);
    EXPECT_EQ(phrase.events[2].frame, kRate);
    EXPECT_EQ(phrase.events[2].bytes[0], 0x80);
    EXPECT_DOUBLE_EQ(phrase.seconds, 3.0);
}

TEST(MidiFile, RefusesWhatIsNoMidiFile) {
    const std::string dir = velorin::test::makeTempDir("badmidi");
    const std::string valid = midiFile(std::string("\x00\x90\x3C\x64\x60\x80\x3C\x00\x00\xFF\x2F\x00", 12));
    const std::vector<std::string> inputs = {
        "",
        "RIFF....WAVE",
        valid.substr(0, 20),                                     // the track is cut short
        "MThd" + bigEndian(6, 4),                                // the header is cut short
        "MThd" + bigEndian(0x7FFFFFF0, 4) + valid.substr(8),     // a header longer than the file
        valid.substr(0, 10) + bigEndian(0, 2) + valid.substr(12),  // no track declared
        valid.substr(0, 10) + bigEndian(3, 2) + valid.substr(12),  // more tracks declared than present
        midiFile(std::string("\x00\xFF\x2F\x00", 4)),            // nothing to play
    };
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string path = dir + "/bad" + std::to_string(i) + ".mid";
        ASSERT_TRUE(velorin::test::writeFile(path, inputs[i]));
        Phrase phrase;
        phrase.seconds = 42.0;
        std::string error;
        EXPECT_FALSE(velorin_render::readMidiFile(path, kRate, &phrase, &error)) << i;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(phrase.seconds, 42.0) << "a refused file leaves the phrase alone";
    }
    Phrase phrase;
    std::string error;
    EXPECT_FALSE(velorin_render::readMidiFile(dir + "/missing.mid", kRate, &phrase, &error));
}

}  // namespace

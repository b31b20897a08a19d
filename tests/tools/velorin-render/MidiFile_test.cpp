// The standard MIDI file reader: what it plays and when, and the malformed
// files it refuses with one message instead of reading past its input.
#include "MidiFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MidiBytes.h"
#include "TestEnv.h"

namespace {

using miditest::bigEndian;
using miditest::Track;
using velorin_render::Phrase;

// At 48000 the times used here fall on whole frames: with 96 ticks to a quarter of half a second,
// one tick is 250 frames, so exact comparison needs no rounding tolerance.
constexpr int32_t kMidiFileRate = 48000;

// The length goes along with the pointer, so zero bytes inside the string reach the reader and an
// empty string arrives as size 0. The rate is fixed, which lets the expected frames below be
// written as fractions of kMidiFileRate.
bool readBytes(const std::string& bytes, Phrase* phrase, std::string* error) {
    return velorin_render::readMidiBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), kMidiFileRate, phrase,
                                        error);
}

// The strings are built with explicit lengths because a delta time of 0 is a zero byte, which
// would end a plain C string early. This test goes through a real file on disk; the tables below
// feed bytes directly.
TEST(MidiFile, ReadsChannelMessagesAtTheirTimes) {
    // Note on at 0, a controller at a quarter (0.5 s), note off at half a
    // note (1 s), a text event skipped, end of track.
    const std::string track = std::string("\x00\x90\x3C\x64", 4) + std::string("\x60\xB0\x01\x40", 4) +
                              std::string("\x60\x80\x3C\x00", 4) + std::string("\x00\xFF\x01\x02hi", 6) +
                              std::string("\x00\xFF\x2F\x00", 4);
    const std::string path = velorin::test::makeTempDir("midi") + "/phrase.mid";
    ASSERT_TRUE(velorin::test::writeFile(path, miditest::file(Track{track})));
    Phrase phrase;
    std::string error;
    ASSERT_TRUE(velorin_render::readMidiFile(path, kMidiFileRate, &phrase, &error)) << error;
    ASSERT_EQ(phrase.events.size(), 3u);
    EXPECT_EQ(phrase.events[0].frame, 0);
    EXPECT_EQ(phrase.events[0].bytes[0], 0x90);
    // Delta 0x60 is 96 ticks, one quarter; with no tempo event a quarter lasts 0.5 s, hence frame
    // 24000.
    EXPECT_EQ(phrase.events[1].frame, kMidiFileRate / 2);
    EXPECT_EQ(phrase.events[1].bytes[1], 1);
    EXPECT_EQ(phrase.events[2].frame, kMidiFileRate);
    EXPECT_EQ(phrase.events[2].bytes[0], 0x80);
    // The last message is at 1 s, so the phrase runs two seconds beyond it.
    EXPECT_DOUBLE_EQ(phrase.seconds, 3.0);
}

// Each file's messages as (frame, status, first data byte).
struct Expected {
    int64_t frame;
    // The full status byte, channel included. Under running status the file omits it, and the
    // reader has to put it back in each message.
    int status;
    int data1;
};

// Deltas count from the previous event of the same track, while tempo holds for all tracks. In the
// tempo change case 96 ticks at 500000 microseconds a quarter give 0.5 s and the next 96 at 250000
// give 0.25 s, so the note lands at 0.75 s, frame 36000. In the SMPTE case the high byte 0xE7 is
// -25 and the low byte 0x28 is 40: 1000 ticks a second, so tick 500 is frame 24000 and no tempo is
// involved.
TEST(MidiFile, ReadsTheShapesFilesComeIn) {
    // A track without messages is valid as long as another one plays something. With the unknown
    // chunk in front of it, it also shows that only real tracks count towards the two the header
    // declares.
    const Track endOnly = Track().end();
    const struct {
        const char* what;
        std::string bytes;
        std::vector<Expected> messages;
    } cases[] = {
        {"format 1: a tempo in the first track times the notes of the second",
         miditest::file(1, 96, {Track().tempo(0, 1000000).end(), Track().at(96, {0x90, 60, 100}).end()}),
         {{kMidiFileRate, 0x90, 60}}},
        {"a tempo change half way",
         miditest::file(1, 96, {Track().tempo(96, 250000).end(), Track().at(192, {0x90, 60, 100}).end()}),
         {{kMidiFileRate * 3 / 4, 0x90, 60}}},
        {"running status, also across a meta event",
         miditest::file(Track()
                            .at(0, {0x90, 60, 100})
                            .at(96, {60, 0})
                            .at(0, {0xFF, 0x01, 0x01, 'x'})
                            .at(96, {62, 90})
                            .at(0, {0xC0, 5})
                            .at(0, {7})
                            .end()),
         {{0, 0x90, 60}, {kMidiFileRate / 2, 0x90, 60}, {kMidiFileRate, 0x90, 62}, {kMidiFileRate, 0xC0, 5}, {kMidiFileRate, 0xC0, 7}}},
        {"system-exclusive events and bytes after the end of track are skipped",
         miditest::file(
             Track{Track().at(0, {0xF0, 0x03, 0x7E, 0x01, 0xF7}).at(0, {0xF7, 0x01, 0x00}).at(48, {0x91, 64, 1}).end().bytes +
                   "trailing"}),
         {{kMidiFileRate / 4, 0x91, 64}}},
        {"SMPTE division: 25 frames of 40 ticks, a millisecond per tick",
         miditest::file(0, 0xE728, {Track().at(500, {0x90, 60, 100}).end()}),
         {{kMidiFileRate / 2, 0x90, 60}}},
        {"a chunk of unknown type between the tracks",
         "MThd" + bigEndian(6, 4) + bigEndian(1, 2) + bigEndian(2, 2) + bigEndian(96, 2) + "XYZW" + bigEndian(3, 4) +
             "abc" + endOnly.chunk() + Track().at(0, {0xE0, 0, 64}).end().chunk(),
         {{0, 0xE0, 0}}},
        {"a header longer than six bytes",
         "MThd" + bigEndian(8, 4) + bigEndian(0, 2) + bigEndian(1, 2) + bigEndian(96, 2) + "zz" +
             Track().at(0, {0xB0, 64, 127}).end().chunk(),
         {{0, 0xB0, 64}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Phrase phrase;
        std::string error;
        ASSERT_TRUE(readBytes(c.bytes, &phrase, &error)) << error;
        // The sizes must match before the loop indexes both lists. A failed ASSERT leaves the
        // whole test, so the cases after it do not run.
        ASSERT_EQ(phrase.events.size(), c.messages.size());
        for (size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(phrase.events[i].frame, c.messages[i].frame) << i;
            EXPECT_EQ(phrase.events[i].bytes[0], c.messages[i].status) << i;
            EXPECT_EQ(phrase.events[i].bytes[1], c.messages[i].data1) << i;
        }
    }
}

// Messages at the same frame must keep the order of the file. With 128 equal times, a sort that is
// not stable can hardly pass by luck, as it might with a chord of a few notes.
TEST(MidiFile, AChordAtTickZeroKeepsItsOrder) {
    Track track;
    for (int key = 0; key < 128; ++key) track.at(0, {0x90, key, 100});
    // Only the first note off carries the 96 ticks; the others follow it with delta 0, so all 128
    // share one tick.
    for (int key = 0; key < 128; ++key) track.at(key == 0 ? 96 : 0, {0x80, key, 0});
    Phrase phrase;
    std::string error;
    ASSERT_TRUE(readBytes(miditest::file(track.end()), &phrase, &error)) << error;
    ASSERT_EQ(phrase.events.size(), 256u);
    for (int key = 0; key < 128; ++key) {
        EXPECT_EQ(phrase.events[size_t(key)].frame, 0);
        EXPECT_EQ(phrase.events[size_t(key)].bytes[1], key);
    }
}

TEST(MidiFile, RefusesMalformedFilesWithOneMessage) {
    // The cases below patch this file by position: the header takes 14 bytes, with the track count
    // in bytes 10 and 11. Cutting at 20 leaves six of the eight bytes that open the track chunk,
    // while dropping the last two bytes leaves a chunk whose declared length no longer fits.
    const std::string valid = miditest::file(Track().at(0, {0x90, 60, 100}).at(96, {0x80, 60, 0}).end());
    Track fifty;
    // 0x0FFFFFFF is the largest delta that four bytes of seven bits can hold. Fifty of them add up
    // to about 13.4 billion ticks, more than 32 bits can count.
    for (int i = 0; i < 50; ++i) fifty.at(0x0FFFFFFF, {0x90, 60, 100});
    const struct {
        const char* what;
        std::string bytes;
        // Only a fragment of the message, searched for anywhere in it, so that each file is
        // refused for its own reason and not for some other one.
        const char* says;
    } cases[] = {
        {"empty", "", "empty"},
        {"another format", "RIFF....WAVE", "no MIDI file header"},
        {"the track cut short", valid.substr(0, 20), "ends before its last track"},
        {"the track cut inside", valid.substr(0, valid.size() - 2), "longer than the file"},
        {"the header cut short", "MThd" + bigEndian(6, 4), "no MIDI file header"},
        {"a header longer than the file", "MThd" + bigEndian(0x7FFFFFF0, 4) + valid.substr(8), "broken MIDI file header"},
        {"no track declared", valid.substr(0, 10) + bigEndian(0, 2) + valid.substr(12), "declares no track"},
        {"more tracks declared than present", valid.substr(0, 10) + bigEndian(3, 2) + valid.substr(12),
         "ends before its last track"},
        {"nothing to play", miditest::file(Track().end()), "no note or controller"},
        {"no end of track", miditest::file(Track().at(0, {0x90, 60, 100}).at(96, {0x80, 60, 0})), "end-of-track"},
        {"fifty notes a quarter of a million quarters apart", miditest::file(fifty.end()), "past one hour"},
        {"a five-byte number", miditest::file(Track{std::string("\x81\x80\x80\x80\x00\x90\x3C\x64", 8)}.end()),
         "longer than four bytes"},
        {"a data byte without a status", miditest::file(Track().at(0, {0x3C, 0x64}).end()), "data byte"},
        {"a message cut short by a status byte", miditest::file(Track().at(0, {0x90, 0x3C, 0x90}).end()),
         "cut short"},
        {"a meta event longer than its track", miditest::file(Track().at(0, {0xFF, 0x01, 0x7F, 'a'})), "meta event"},
        {"a system-exclusive event longer than its track", miditest::file(Track().at(0, {0xF0, 0x7F, 0x01})),
         "system-exclusive"},
        {"a status that has no place in a file", miditest::file(Track().at(0, {0xF4}).end()), "0xF4"},
        {"a tempo of zero", miditest::file(Track().tempo(0, 0).at(0, {0x90, 60, 1}).end()), "tempo of 0"},
        {"a short tempo event", miditest::file(Track().at(0, {0xFF, 0x51, 0x02, 0x07, 0xA1}).end()), "tempo event"},
        {"format 2", miditest::file(2, 96, {Track().at(0, {0x90, 60, 1}).end()}), "format 2"},
        {"an SMPTE rate that does not exist", miditest::file(0, 0xE928, {Track().at(0, {0x90, 60, 1}).end()}), "SMPTE"},
        {"a division of zero", miditest::file(0, 0, {Track().at(0, {0x90, 60, 1}).end()}), "division of 0"},
        {"a track ending inside a message", miditest::file(Track().at(0, {0x90, 0x3C})), "inside a channel message"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Phrase phrase;
        // A marker value set before the call, so that any write to the length by a failed read
        // shows up afterwards.
        phrase.seconds = 42.0;
        std::string error;
        EXPECT_FALSE(readBytes(c.bytes, &phrase, &error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        EXPECT_EQ(phrase.seconds, 42.0) << "a refused file leaves the phrase alone";
    }
    Phrase phrase;
    std::string error;
    EXPECT_FALSE(velorin_render::readMidiFile(velorin::test::makeTempDir("nomidi") + "/missing.mid", kMidiFileRate, &phrase,
                                              &error));
    EXPECT_NE(error.find("missing.mid: cannot be opened"), std::string::npos) << error;
}

// The two files that used to stop the process, as the fuzz seeds keep them.
TEST(MidiFile, RefusesTheFilesThatUsedToAbort) {
    for (const char* name : {"no-end-of-track.mid", "huge-deltas.mid"}) {
        SCOPED_TRACE(name);
        Phrase phrase;
        std::string error;
        EXPECT_FALSE(velorin_render::readMidiFile(velorin::test::fixturePath(std::string("fuzz/midifile/") + name),
                                                  kMidiFileRate, &phrase, &error));
        // A message from readMidiFile has to name the file, which readMidiBytes cannot know.
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
}

// The file mixes running status, a meta event, a system-exclusive event and two-byte deltas (200
// and 0x1234), so cuts fall inside each of these.
TEST(MidiFile, EveryCutOfAValidFileIsRefused) {
    const std::string valid = miditest::file(
        1, 480,
        {Track().tempo(0, 400000).at(0, {0xFF, 0x03, 0x04, 'n', 'a', 'm', 'e'}).end(),
         Track().at(0, {0x90, 60, 100}).at(10, {64, 90}).at(0, {0xF0, 0x02, 0x01, 0xF7}).at(200, {0x80, 60, 0}).at(
             0x1234, {0xE0, 0, 64}).end()});
    Phrase phrase;
    std::string error;
    ASSERT_TRUE(readBytes(valid, &phrase, &error)) << error;
    // The committed file whose cuts velorin-render is given too (there only
    // every third under the sanitizers).
    const std::string committed =
        velorin::test::readFile(velorin::test::fixturePath("midi/format-1-tempo-running-status.mid"));
    // The whole file has to be accepted first; otherwise refusing its cuts would prove nothing.
    ASSERT_TRUE(readBytes(committed, &phrase, &error)) << error;
    for (const std::string& whole : {valid, committed}) {
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            // Without this the text of the previous cut would stay and hide a refusal that gives
            // no message.
            error.clear();
            EXPECT_FALSE(readBytes(whole.substr(0, cut), &phrase, &error)) << cut;
            EXPECT_FALSE(error.empty()) << cut;
        }
    }
}

TEST(MidiFile, AMillionEventsAtMost) {
    Track track;
    track.at(0, {0x90, 60, 100});
    // Running status makes each further event three bytes: delta 0, key, velocity. The loop starts
    // at 1 because the event above already counts, which brings the track exactly to the limit.
    for (size_t i = 1; i < velorin_render::kMaxMidiEvents; ++i) track.bytes += std::string("\x00\x3C\x64", 3);
    Phrase phrase;
    std::string error;
    // The end of track goes onto a copy, so that the original stays open for one more event. Being
    // accepted here also shows that the end of track itself does not count towards the limit.
    EXPECT_TRUE(readBytes(miditest::file(Track(track).end()), &phrase, &error)) << error;
    track.bytes += std::string("\x00\x3C\x64", 3);
    EXPECT_FALSE(readBytes(miditest::file(track.end()), &phrase, &error));
    EXPECT_NE(error.find("more than a million events"), std::string::npos) << error;
}

}  // namespace

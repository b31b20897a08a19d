// Hostile input for the settings readers: seeded mutations of the fixture
// files, and random texts through the preference writer's round-trip rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ObjectLibrary/OX_MIDIAssign.h"
#include "ObjectLibrary/OX_Preferences.h"
#include "ObjectLibrary/OX_PreferencesAudio.h"
#include "OrvexFrame/params/OX_CustomParams.h"
#include "OrvexFrame/std/OX_LineReader.h"
#include "SettingsTestKit.h"
#include "TestEnv.h"
#include "TextMutation.h"

namespace {

// The generator comes in by reference, so successive calls continue one random sequence and give
// different mutations. The character set holds the quotes, separators, comment signs and line ends
// that the readers act on, plus a byte outside ASCII.
std::string mutate(const std::string& seed, std::mt19937& random) {
    return velorin::test::mutateText(seed, random, ":'=/*\\\"\t\r\n ,0-9PV\xff", 300);
}

}  // namespace

// Three readers each get a mutated file per round. Mutated text has no known right answer, so the
// checks are limits that must hold whatever the reader made of it.
TEST(SettingsMutation, ReadersSurviveMutatedFiles) {
    settingstest::MutedLog muted;
    const std::string preferences = velorin::test::readFile(velorin::test::fixturePath("fuzz/preferences/preferences.txt"));
    const std::string midi = velorin::test::readFile(velorin::test::fixturePath("fuzz/preferences/midiassign.txt"));
    const std::string published = velorin::test::readFile(velorin::test::fixturePath("fuzz/preferences/publicparams.txt"));
    // With an empty fixture the rounds would mutate nothing and prove little, so the test stops
    // here.
    ASSERT_FALSE(preferences.empty());
    ASSERT_FALSE(midi.empty());
    ASSERT_FALSE(published.empty());
    settingstest::StandardProvider provider;
    // A fixed seed repeats the same 400 rounds on each run, so a failing round can be reproduced.
    // Adding or reordering mutate() calls changes the inputs that follow.
    std::mt19937 random(20240607);
    for (int round = 0; round < 400; ++round) {
        const std::string p = mutate(preferences, random);
        OX_LineReader reader(p.data(), p.size(), false);
        // One char more than the limit given to readLine, which leaves room for a closing zero.
        char line[OX_Preferences::kMaxLineChars + 1];
        settingstest::RecordingStorage storage;
        for (int32_t n; (n = reader.readLine(line, OX_Preferences::kMaxLineChars)) != 0;)
            OX_Preferences::setPreferencesFromText(line, n, &storage);
        // The limit is on the three texts together, not on each one.
        for (const settingstest::Delivered& d : storage.delivered)
            EXPECT_LE(d.group.size() + d.name.size() + d.value.size(), 254u);

        const std::string m = mutate(midi, random);
        MidiAssignMap map;
        MidiAssignMap::parseText(m.data(), m.size(), &map, &provider);
        for (int32_t i = 0; i < map.getNumberOfMIDIassigns(); ++i) {
            const MidiAssignEntry& e = map.getAssignments()[i];
            EXPECT_LE(e.channel, 16);
            EXPECT_LE(e.controller, 127);
            // The provider has three parameters, so an accepted assignment must point at an index
            // below 3, however the name in the file was damaged.
            EXPECT_LT(e.parameter, provider.getNumParameters());
        }
        EXPECT_LE(map.getNumberOfPages(), 127u);

        const std::string t = mutate(published, random);
        OX_LineReader tableReader(t.data(), t.size(), false);
        char tableLine[CustomParamTable::kMaxLineChars + 1];
        while (tableReader.readLine(tableLine, CustomParamTable::kMaxLineChars) != 0) {
            CustomParamTable::Line parsed;
            if (CustomParamTable::scanLine(tableLine, &parsed)) {
                EXPECT_LE(std::string(parsed.name).size(), 23u);
            }
        }

        char key[32];
        char value[32];
        // Nothing is expected of the result: the call only has to return. It gets a whole mutated
        // file as its message, far from its usual form, with 32-byte outputs whose sizes are
        // passed along.
        OX_PreferencesAudio::decodeIntercomMessage(p.c_str(), key, sizeof key, value, sizeof value);
    }
}

TEST(SettingsMutation, AcceptedTextsReadBackExactly) {
    // Random texts over the characters the reader treats specially: every
    // triple the round-trip rule accepts must come back unchanged from the
    // file, and a fair share of them must be accepted.
    settingstest::MutedLog muted;
    // Six of the 14 characters are plain letters. With special ones alone, too few triples would
    // pass the rule to test the way back.
    static const char kAlphabet[] = "aabbcc:'=/*\\ \t";
    std::mt19937 random(77);
    // Gives 0 to 5 characters, so empty texts turn up about one time in six. The "- 1" keeps the
    // array's closing zero from being picked.
    const auto text = [&] {
        std::string s;
        const size_t length = random() % 6;
        for (size_t i = 0; i < length; ++i) s += kAlphabet[random() % (sizeof kAlphabet - 1)];
        return s;
    };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        // Declarators are initialized from left to right, so the seed fixes which text becomes
        // group, name and value. As function arguments their order would be open.
        const std::string group = text(), name = text(), value = text();
        // The round number doubles as the id, so the id read back below differs from round to
        // round.
        if (!OX_Preferences::preferenceRoundTrips(round, group.c_str(), name.c_str(), value.c_str())) continue;
        ++accepted;
        OX_PreferenceEntry entry;
        OX_STD::Strcpy32(entry.group, group.c_str());
        OX_STD::Strcpy32(entry.name, name.c_str());
        OX_STD::Strcpy32(entry.value, value.c_str());
        entry.id = round;
        const std::string file = OX_Preferences::formatPreferences(&entry, "");
        OX_LineReader reader(file.data(), file.size(), false);
        char line[OX_Preferences::kMaxLineChars + 1];
        settingstest::RecordingStorage storage;
        for (int32_t n; (n = reader.readLine(line, OX_Preferences::kMaxLineChars)) != 0;)
            OX_Preferences::setPreferencesFromText(line, n, &storage);
        // Must stop the test before index 0 is used. It also catches a text that makes the reader
        // drop the entry or split it in two.
        ASSERT_EQ(storage.delivered.size(), 1u) << group << "|" << name << "|" << value;
        EXPECT_EQ(storage.delivered[0].group, group);
        EXPECT_EQ(storage.delivered[0].name, name);
        EXPECT_EQ(storage.delivered[0].value, value);
        EXPECT_EQ(storage.delivered[0].id, round);
    }
    // Without this, a rule that refused every triple would skip all rounds and the test would pass
    // without checking anything.
    EXPECT_GT(accepted, 100);
}

// Runs every input through the settings readers: as preference file lines
// (and one "Preference" value), as a MIDI-learn file and edit payloads, and
// as published-table lines. Seeds: tests/fixtures/fuzz/preferences.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../tests/ObjectLibrary/SettingsTestKit.h"
#include "ObjectLibrary/OX_MIDIAssign.h"
#include "ObjectLibrary/OX_Preferences.h"
#include "ObjectLibrary/OX_PreferencesAudio.h"
#include "OrvexFrame/params/OX_CustomParams.h"
#include "OrvexFrame/std/OX_LineReader.h"

// Pushes one text through several independent parsers in turn: preference lines and a single value
// into a fresh recording storage, a MIDI-learn map and record, published-table lines, and an
// intercom message. No result is checked, so a finding is a crash or a hang.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    OX_STD::logMuted = 1;
    const std::string text(reinterpret_cast<const char*>(data), size);  // zero-terminated copy

    settingstest::RecordingStorage storage;
    OX_LineReader reader(text.data(), text.size(), false);
    // One char beyond the limit given to readLine leaves room for a terminating zero.
    char line[OX_Preferences::kMaxLineChars + 1];
    for (int32_t n; (n = reader.readLine(line, OX_Preferences::kMaxLineChars)) != 0;)
        OX_Preferences::setPreferencesFromText(line, n, &storage);
    OX_Preferences::parsePreferenceValue(0, text.c_str(), &storage);
    OX_Preferences::preferenceRoundTrips(0, text.c_str(), "n", "v");

    static settingstest::StandardProvider provider;
    MidiAssignMap map;
    MidiAssignMap::parseText(text.data(), text.size(), &map, &provider);
    MidiAssignEntry record{};
    MidiAssignMap::parseAssignmentLine(text.c_str(), &record, &provider);
    // Runs whatever parseText returned, so an empty or partly filled map has to format too.
    MidiAssignMap::formatFile(&map, &provider);

    OX_LineReader tableReader(text.data(), text.size(), false);
    char tableLine[CustomParamTable::kMaxLineChars + 1];
    while (tableReader.readLine(tableLine, CustomParamTable::kMaxLineChars) != 0) {
        CustomParamTable::Line parsed;
        CustomParamTable::scanLine(tableLine, &parsed);
    }

    // Far smaller than the 65536 bytes an input may have, so long fields can meet the sizes passed
    // along.
    char key[32];
    char value[64];
    OX_PreferencesAudio::decodeIntercomMessage(text.c_str(), key, sizeof key, value, sizeof value);
    return 0;
}

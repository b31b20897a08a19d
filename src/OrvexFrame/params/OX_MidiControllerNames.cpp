/*
 * Builds the display names of controllers 1 to 119 once and serves them in several forms.
 * makeTable joins each number with the word from functionWord, getMidiControllerNames keeps the
 * result in a function-local static, and the two list builders copy it into fixed 32-byte texts.
 * Those lists are fresh copies, so a caller may change one without touching the shared table.
 */
#include "OrvexFrame/params/OX_MidiControllerNames.h"

#include "OrvexFrame/std/OX_STD.h"

namespace {

// The function word that follows "CC <n>" for controller n; null for none.
// Controller 9 keeps a trailing blank: its name is "CC 9 ".
const char* functionWord(int32_t n) {
    // Indexed by the controller number itself, so entry 0 is just a filler. The tables below count
    // from their own first number: controller 72 reads kSounds[2], Sound 3.
    static const char* const kLow[] = {
        nullptr,      "Mod Wheel",  "Breath",     nullptr,     "Foot Ctrl",  "Portamento",
        nullptr,      "Volume",     "Balance",    "",          "Pan",        "Expression",
        "Effects 1",  "Effects 2",  nullptr,      nullptr,     "General 1",  "General 2",
        "General 3",  "General 4",
    };
    static const char* const kPedals[] = {"Sustain",    "Portamento", "Sostenuto",
                                          "Soft Pedal", "Legato",     "Hold 2"};
    static const char* const kSounds[] = {"Sound 1", "Sound 2", "Sound 3", "Sound 4",
                                          "Sound 5", "Sound 6", "Sound 7", "Sound 8",
                                          "Sound 9", "Sound 10"};
    static const char* const kGeneral[] = {"General 5", "General 6", "General 7", "General 8"};
    static const char* const kDepths[] = {"FX1 Depth", "FX2 Depth", "FX3 Depth", "FX4 Depth",
                                          "FX5 Depth"};
    if (n >= 1 && n <= 19) return kLow[n];
    if (n >= 64 && n <= 69) return kPedals[n - 64];
    if (n >= 70 && n <= 79) return kSounds[n - 70];
    if (n >= 80 && n <= 83) return kGeneral[n - 80];
    if (n == 84) return "Portamento";
    if (n >= 91 && n <= 95) return kDepths[n - 91];
    return nullptr;
}

std::vector<MidiControllerName> makeTable() {
    std::vector<MidiControllerName> table;
    table.reserve(119);
    for (int32_t n = 1; n <= 119; ++n) {
        std::string name = "CC " + std::to_string(n);
        // The test is for null, not for an empty word: controller 3 has null and becomes "CC 3",
        // while 9 has an empty word and so gets the blank.
        if (const char* word = functionWord(n)) {
            name += ' ';
            name += word;
        }
        table.push_back(MidiControllerName{n, std::move(name)});
    }
    return table;
}

std::array<char, 32> toString32(const std::string& text) {
    std::array<char, 32> out{};
    OX_STD::Strcpy32(out.data(), text.c_str());
    return out;
}

}  // namespace

const std::vector<MidiControllerName>& getMidiControllerNames() {
    static const std::vector<MidiControllerName> table = makeTable();
    return table;
}

OX_String32List buildMidiControllerNameList() {
    OX_String32List list;
    list.reserve(119);
    for (const MidiControllerName& entry : getMidiControllerNames())
        list.push_back(toString32(entry.name));
    return list;
}

OX_String32List buildMidiControllerMenuNames() {
    OX_String32List list;
    list.reserve(120);
    // None takes position 0 and shifts the names so that position and controller number agree:
    // entry 7 is "CC 7 Volume".
    list.push_back(toString32("None"));
    const OX_String32List names = buildMidiControllerNameList();
    list.insert(list.end(), names.begin(), names.end());
    return list;
}

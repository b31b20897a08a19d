/*
 * Holds the constant name tables and maths constants, and turns an enumeration text back into its
 * number. In the enumeration tables a name's position is its value, so inserting or reordering
 * names renumbers the values behind them. findEnumIndex walks a table up to its first empty name
 * and then falls back to reading the text as a number.
 */
#include "OrvexFrame/object/OX_SharedTables.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float bits(uint32_t pattern) { return std::bit_cast<float>(pattern); }
constexpr OX_Float4 all(float v) { return OX_Float4{{v, v, v, v}}; }

}  // namespace

// At 1.5 * 2^23 neighbouring floats lie 1 apart, so a small value added to the bias loses its
// fraction: 2.3 gives 12582914, and subtracting the bias leaves 2.
constinit const OX_SharedMathConstants sharedMathConstants = {
    all(0.0f),
    all(0.5f),
    all(1.0f),
    all(2.0f),
    all(3.0f),
    all(4.0f),
    all(12582912.0f),
    {{bits(0x4052147Bu), -bits(0x4052147Bu), 27.0f, 9.0f}},
    {{12582912.0f, bits(0x3F32315Cu), bits(0x3E65E1D8u), bits(0x3DA2B190u)}},
    all(12582912.0f),
    {{bits(0x4038AA3Bu), 0.5f, 1.0f, 2.0f}},
    bits(0x3F324A54u),
    bits(0x3FB8AA3Bu),
};

// The empty name at index 13 stops the walk in findEnumIndex; it is not a mode.
constinit const OX_String32 blendModeNames[kBlendModeCount + 1] = {
    "selected", "normal", "multiply",   "screen",     "overlay", "darken", "lighten",
    "colourdodge", "colourburn", "difference", "colour", "alpha",  "erase",  ""};

// No empty name ends this table, so a walk by findEnumIndex would run past it.
constinit const OX_String32 midiAssignModeNames[kMidiAssignModeCount] = {
    "none", "normal",     "integer",       "fine",     "octaves",   "semitone", "selected", "fineSelected",
    "page", "pageUpDown", "pageLeftRight", "pageLeft", "pageRight", "pageUp",   "pageDown"};

constinit const OX_String32 midiControllerTypeNames[kMidiControllerTypeCount] = {"Encoder127", "Encoder64",
                                                                                  "Continuous7bit", "Continuous14bit"};

constinit const OX_String32 midiChannelNames[kMidiChannelNameCount] = {"1", "2",  "3",  "4",  "5",  "6",  "7",  "8",
                                                                        "9", "10", "11", "12", "13", "14", "15", "16"};

// Index i names controller i + 1 up to index 126 ("127"); pair n follows at index 127 + n, so
// "31+63" is at 158.
constinit const OX_String32 midiControllerNumberNames[kMidiControllerNumberNameCount] = {
    "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19",
    "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31", "32", "33", "34", "35", "36",
    "37", "38", "39", "40", "41", "42", "43", "44", "45", "46", "47", "48", "49", "50", "51", "52", "53",
    "54", "55", "56", "57", "58", "59", "60", "61", "62", "63", "64", "65", "66", "67", "68", "69", "70",
    "71", "72", "73", "74", "75", "76", "77", "78", "79", "80", "81", "82", "83", "84", "85", "86", "87",
    "88", "89", "90", "91", "92", "93", "94", "95", "96", "97", "98", "99", "100", "101", "102", "103",
    "104", "105", "106", "107", "108", "109", "110", "111", "112", "113", "114", "115", "116", "117", "118",
    "119", "120", "121", "122", "123", "124", "125", "126", "127", "00+32", "01+33", "02+34", "03+35",
    "04+36", "05+37", "06+38", "07+39", "08+40", "09+41", "10+42", "11+43", "12+44", "13+45", "14+46",
    "15+47", "16+48", "17+49", "18+50", "19+51", "20+52", "21+53", "22+54", "23+55", "24+56", "25+57",
    "26+58", "27+59", "28+60", "29+61", "30+62", "31+63"};

constinit const char* const soundSetConfigStrings[kSoundSetConfigStringCount] = {
    "type",          "zka-locale",  "zka-soundset", "title",          "author",
    "revision",      "manufacturer", "main_product", "sub_product",    "min_product_version",
    "copyright",     "description", "install_nks_content", "language", "options",
    "presets",       "nks_support", "nks_presets",  "nks_previews",   "config.json",
    ".zka-soundset", "factory_content", ".zka-locale"};

constinit const OX_String32 convertUnitsNames[kConvertUnitsCount] = {"off", "display both", "converted only"};

constinit const OX_String32 uiScaleNames[kUiScaleCount] = {"50%",  "60%",  "70%",  "80%",  "90%",  "100%",
                                                           "110%", "120%", "130%", "140%", "150%", "160%",
                                                           "170%", "180%", "190%", "200%"};

constinit const OX_String32 graphicsGammaNames[kGraphicsGammaCount + 1] = {"brighter", "bright", "neutral",
                                                                           "dark",     "darker", ""};

// Names are tried before numbers, and case matters: with blendModeNames "overlay" gives 4. A
// number is not checked against the table, so "40" gives 40 there and the caller must check the
// range. Null names leave only the number reading.
int32_t findEnumIndex(const OX_String32* names, const char* text) {
    if (text == nullptr) return -1;
    if (names != nullptr) {
        for (int32_t i = 0; names[i][0] != '\0'; ++i)
            if (std::strcmp(names[i], text) == 0) return i;
    }
    // Not a name: a whole decimal number (blanks before it and a sign allowed).
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    // Must come before strtol, which finds no digits in a blank text and would lead to -1.
    if (*p == '\0') return 0;
    // strtol leaves errno alone on success, so an earlier ERANGE would otherwise reject a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    // The first test catches text without digits, the second anything left after them: "12x" and
    // "12 " both give -1.
    if (end == p || *end != '\0') return -1;
    // Where long has 64 bits, 3000000000 raises no ERANGE, yet the cast below could not hold it.
    if (errno == ERANGE || value > INT32_MAX || value < INT32_MIN) return -1;
    return static_cast<int32_t>(value);
}

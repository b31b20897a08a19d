#pragma once
// The names of the MIDI continuous controllers 1 to 119, from which every
// controller menu takes its texts.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct MidiControllerName {
    int32_t number;
    std::string name;
};

// A list of fixed 32-byte names (OX_String32 texts); `data()` of an element
// is what OX_STD::Strcpy32 and the C string functions take.
using OX_String32List = std::vector<std::array<char, 32>>;

// The table: 119 entries, controller numbers 1 to 119 in ascending order.
// Built once on first use (thread-safe), the same object afterwards.
const std::vector<MidiControllerName>& getMidiControllerNames();

// "None" followed by the 119 names: the index of a name is its controller
// number, and 0 means "no controller".
OX_String32List buildMidiControllerMenuNames();

// The 119 names alone, in table order.
OX_String32List buildMidiControllerNameList();

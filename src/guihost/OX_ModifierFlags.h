#pragma once
// OX_ModifierFlags: the modifier word every mouse, wheel and key event of the
// GUI carries. A secondary (right) click arrives as a press with the Control
// bit set, so that bit also means "context click". The platform view builds
// the word from its own key state; controls test it with these names.
//
// Kept below the GUI framework so the platform side and the preset lists
// (which answer whether a shift-drag drags a row) use it without the GUI's
// headers.
#include <cstdint>

using OX_ModifierFlags = uint32_t;

constexpr OX_ModifierFlags kModShift = 0x1;
constexpr OX_ModifierFlags kModControl = 0x2;  // also a secondary click
constexpr OX_ModifierFlags kModOption = 0x4;
constexpr OX_ModifierFlags kModCommand = 0x8;
// Every bit the word can carry.
constexpr OX_ModifierFlags kModAll = kModShift | kModControl | kModOption | kModCommand;

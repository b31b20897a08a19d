/*
 * Checks the MIDI controller names in three shapes: the menu list with "None" in front, the table
 * of numbered entries and the plain list. The menu is read by controller number, so its entry 0 is
 * a placeholder. The table and the plain list start at controller 1, so their entry i belongs to
 * controller i + 1.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "OrvexFrame/params/OX_MidiControllerNames.h"

TEST(MidiControllerNames, MenuListIndexEqualsControllerNumber) {
    const OX_String32List menu = buildMidiControllerMenuNames();
    ASSERT_EQ(menu.size(), 120u);
    struct Case {
        size_t index;
        const char* name;
    };
    const Case cases[] = {
        {0, "None"},           {1, "CC 1 Mod Wheel"},   {2, "CC 2 Breath"},
        {3, "CC 3"},           {4, "CC 4 Foot Ctrl"},   {5, "CC 5 Portamento"},
        {6, "CC 6"},           {7, "CC 7 Volume"},      {8, "CC 8 Balance"},
        {9, "CC 9 "},          {10, "CC 10 Pan"},       {11, "CC 11 Expression"},
        {12, "CC 12 Effects 1"}, {13, "CC 13 Effects 2"}, {14, "CC 14"},
        {15, "CC 15"},         {16, "CC 16 General 1"}, {19, "CC 19 General 4"},
        {20, "CC 20"},         {63, "CC 63"},           {64, "CC 64 Sustain"},
        {65, "CC 65 Portamento"}, {66, "CC 66 Sostenuto"}, {67, "CC 67 Soft Pedal"},
        {68, "CC 68 Legato"},  {69, "CC 69 Hold 2"},    {70, "CC 70 Sound 1"},
        {79, "CC 79 Sound 10"}, {80, "CC 80 General 5"}, {83, "CC 83 General 8"},
        {84, "CC 84 Portamento"}, {85, "CC 85"},        {90, "CC 90"},
        {91, "CC 91 FX1 Depth"}, {95, "CC 95 FX5 Depth"}, {96, "CC 96"},
        {119, "CC 119"},
    };
    for (const Case& c : cases) EXPECT_STREQ(menu[c.index].data(), c.name) << c.index;

    // Every other entry is the bare "CC <n>", and no name needs cutting.
    for (size_t n = 1; n < menu.size(); ++n) {
        const std::string name = menu[n].data();
        const std::string bare = "CC " + std::to_string(n);
        EXPECT_EQ(name.compare(0, bare.size(), bare), 0) << name;
        // The prefix test alone would accept a wrong entry: "CC 10 Pan" at index 1 also begins
        // with "CC 1". The character after the number must therefore be a blank or the end.
        EXPECT_TRUE(name.size() == bare.size() || name[bare.size()] == ' ') << name;
        // "CC 65 Portamento" has exactly 16 characters, so the longest names reach this limit.
        EXPECT_LE(name.size(), 16u);
    }
}

TEST(MidiControllerNames, TableAndPlainListShareTheNames) {
    const auto& table = getMidiControllerNames();
    // Both calls must return the same object, so callers may keep the reference.
    EXPECT_EQ(&table, &getMidiControllerNames());
    ASSERT_EQ(table.size(), 119u);
    const OX_String32List plain = buildMidiControllerNameList();
    ASSERT_EQ(plain.size(), 119u);
    EXPECT_STREQ(plain.front().data(), "CC 1 Mod Wheel");
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].number, static_cast<int32_t>(i + 1));
        EXPECT_EQ(table[i].name, plain[i].data());
    }
    EXPECT_EQ(getMidiControllerNames().size(), 119u);
}

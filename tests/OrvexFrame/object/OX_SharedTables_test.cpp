/*
 * Pins the shared constant tables: the name tables, the text lookup over them and the math
 * constants. Name tables are checked at chosen entries and, for two of them, at the empty string
 * that closes the table. findEnumIndex reads such a table up to that closing entry, so a table
 * that lost it would send the lookup past its end. Some constants are compared by bit pattern,
 * which shows a change in the last bit that a tolerance would hide.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "OrvexFrame/object/OX_SharedTables.h"

TEST(SharedTables, NameTablesHoldTheirNamesAndEndEntries) {
    EXPECT_STREQ(blendModeNames[0], "selected");
    EXPECT_STREQ(blendModeNames[7], "colourdodge");
    EXPECT_STREQ(blendModeNames[12], "erase");
    EXPECT_EQ(blendModeNames[13][0], '\0');
    EXPECT_STREQ(graphicsGammaNames[2], "neutral");
    EXPECT_EQ(graphicsGammaNames[5][0], '\0');
    EXPECT_STREQ(midiAssignModeNames[7], "fineSelected");
    EXPECT_STREQ(midiAssignModeNames[9], "pageUpDown");
    EXPECT_STREQ(midiAssignModeNames[10], "pageLeftRight");
    EXPECT_STREQ(midiControllerTypeNames[2], "Continuous7bit");
    EXPECT_STREQ(midiChannelNames[15], "16");
    EXPECT_STREQ(midiControllerNumberNames[0], "1");
    EXPECT_STREQ(midiControllerNumberNames[126], "127");
    EXPECT_STREQ(midiControllerNumberNames[127], "00+32");
    EXPECT_STREQ(midiControllerNumberNames[158], "31+63");
    EXPECT_STREQ(uiScaleNames[0], "50%");
    EXPECT_STREQ(uiScaleNames[15], "200%");
    EXPECT_STREQ(convertUnitsNames[2], "converted only");
    EXPECT_STREQ(soundSetConfigStrings[0], "type");
    EXPECT_STREQ(soundSetConfigStrings[19], "config.json");
    EXPECT_STREQ(soundSetConfigStrings[22], ".zka-locale");
}

// A name match gives its position, so "erase" gives 12. Other text is read as a whole number: "
// -2" gives -2, while "2x" and "white" give -1 and empty text gives 0. The number is not held to
// the table's size: "+7" gives 7 from a table of five names. A null table leaves just the number
// reading.
TEST(SharedTables, FindEnumIndexWalksToTheEndEntryThenReadsNumbers) {
    struct Case {
        const OX_String32* table;
        const char* text;
        int32_t index;
    } cases[] = {
        {blendModeNames, "erase", 12},      {blendModeNames, "colourdodge", 7}, {blendModeNames, "Normal", -1},
        {graphicsGammaNames, "darker", 4},  {graphicsGammaNames, "white", -1},  {graphicsGammaNames, "3", 3},
        {graphicsGammaNames, " -2", -2},    {graphicsGammaNames, "2x", -1},     {graphicsGammaNames, "", 0},
        {graphicsGammaNames, "+7", 7},      {nullptr, "5", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(findEnumIndex(c.table, c.text), c.index) << c.text;
}

TEST(SharedTables, MathConstantsKeepTheirBitPatterns) {
    EXPECT_EQ(std::bit_cast<uint32_t>(sharedMathConstants.shapeCoeffs.lane[0]), 0x4052147Bu);
    EXPECT_EQ(sharedMathConstants.shapeCoeffs.lane[1], -sharedMathConstants.shapeCoeffs.lane[0]);
    // 12582912 is 1.5 * 2^23, where neighbouring floats lie 1 apart, so adding it to a small float
    // rounds that to a whole number.
    EXPECT_EQ(sharedMathConstants.roundBias.lane[3], 12582912.0f);
    const float* c = sharedMathConstants.exp2Coeffs.lane;
    // With f = 1 the powers of f are all 1, so the polynomial's value is the plain sum of its
    // coefficients.
    EXPECT_NEAR(1.0f + c[1] + c[2] + c[3], 2.0f, 1e-6f);  // 2^f reaches 2 at f = 1
    EXPECT_EQ(std::bit_cast<uint32_t>(sharedMathConstants.invLn2), 0x3FB8AA3Bu);
    EXPECT_EQ(std::bit_cast<uint32_t>(sharedMathConstants.exp2Linear), 0x3F324A54u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&sharedMathConstants.one) % 16, 0u);
}

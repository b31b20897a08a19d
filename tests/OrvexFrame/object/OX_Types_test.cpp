/*
 * Checks parameter records, the converter kind tables and the thread name helper. A ParamInfo is
 * built from names, kind, unit and range, shaped further by the chained builders, and then put
 * into a table slot through copyChecked, which asserts on a bad pairing of kind and flag. Records
 * are compared as raw bytes, so the unused bytes behind their names must hold fixed values. The
 * test of that assertion turns trapping off first and catches the thrown line instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <string>
#include <thread>

#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

using ::testing::HasSubstr;

namespace {

// Assertions throw their line while this lives.
struct ThrowOnAssert {
    // The old setting is read in the initialiser, before the body changes it. The destructor puts
    // it back however the test ends, so later tests in the same process see the setting they would
    // have had.
    ThrowOnAssert() : saved(OX_STD::trapOnAssert()) { OX_STD::setTrapOnAssert(false); }
    ~ThrowOnAssert() { OX_STD::setTrapOnAssert(saved); }
    bool saved;
};

// The explicit size keeps zero bytes in the string; building it from the pointer alone would stop
// at the first one and hide what lies behind the name.
std::string bytes(const char* field, size_t size) { return std::string(field, size); }

}  // namespace

// The two names have different limits. A short name is reported from 8 characters on but keeps 8,
// so "Eight888" is stored whole and still reported, and "Much too long" becomes "Much too". A long
// name keeps 59: 59 characters pass without a report, 60 are cut to 59 and reported.
TEST(ParamInfo, NamesAreStoredCutAndOverlongOnesReported) {
    struct Case {
        std::string shortIn;
        std::string longIn;
        std::string shortField;  // the first 9 bytes of the short-name field
        std::string longStored;
        bool shortReported;
        bool longReported;
    };
    const std::string l59(59, 'L'), l60(60, 'L'), l200(200, 'x');
    const Case cases[] = {
        {"", "", std::string(9, '\0'), "", false, false},
        {"Cutoff", "Filter Cutoff", std::string("Cutoff\0\0\0", 9), "Filter Cutoff", false, false},
        {"Seven77", l59, std::string("Seven77\0\0", 9), l59, false, false},
        {"Eight888", l60, std::string("Eight888\0", 9), l59, true, true},
        {"Much too long", l200, std::string("Much too\0", 9), std::string(59, 'x'), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortIn);
        ::testing::internal::CaptureStderr();
        ParamInfo p(c.shortIn.c_str(), c.longIn.c_str(), 1, 0, 0.0f, 1.0f, 0.5f);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(bytes(p.shortName, 9), c.shortField);
        // The short-name field has 32 bytes. Those behind the name must be zero, or two equal
        // records would differ in a byte comparison.
        EXPECT_EQ(bytes(p.shortName + 9, 23), std::string(23, '\0'));
        EXPECT_EQ(std::string(p.longName), c.longStored);
        EXPECT_EQ(log.find("Error! short name is too long!") != std::string::npos, c.shortReported);
        EXPECT_EQ(log.find("Error! long name is too long!") != std::string::npos, c.longReported);
    }
}

TEST(ParamInfo, FreshRecordDefaults) {
    ParamInfo p("Gain", "Output Gain", 1, kConvDecibel, -60.0f, 12.0f, 0.0f);
    EXPECT_EQ(p.ParamID, 0);
    EXPECT_EQ(p.kind, 1);
    EXPECT_EQ(p.unitKind, 6);
    EXPECT_STREQ(p.unitText, "dB");
    EXPECT_FLOAT_EQ(p.minValue, -60.0f);
    EXPECT_FLOAT_EQ(p.maxValue, 12.0f);
    EXPECT_FLOAT_EQ(p.defaultValue, 0.0f);
    EXPECT_FLOAT_EQ(p.curvation, 0.5f);
    EXPECT_EQ(p.flags, 0u);
    EXPECT_EQ(p.flags2, 0u);
    EXPECT_EQ(p.moduleId, -1);
    EXPECT_EQ(p.localIndex, 0);
    EXPECT_EQ(p.automationIndex, 0);
    EXPECT_EQ(p.automationOrder, 0u);
    // A fresh record has every source bit set while sourceMaskSet is 0, so a full mask by itself
    // does not mean that a mask was chosen.
    for (uint32_t word : p.sourceMask) EXPECT_EQ(word, 0xFFFFFFFFu);
    EXPECT_EQ(p.sourceMaskSet, 0);
    EXPECT_EQ(p.aliasList, 0);
    EXPECT_EQ(p.altUnitCount, 0);
    EXPECT_STREQ(p.partnerName, "");
    EXPECT_EQ(p.spare0, 0);
    EXPECT_EQ(p.spare1, 0);
    EXPECT_EQ(p.spare2, 0);

    // The record travels byte for byte: equal builds give equal bytes, with
    // no stray padding.
    ParamInfo again("Gain", "Output Gain", 1, kConvDecibel, -60.0f, 12.0f, 0.0f);
    EXPECT_EQ(std::memcmp(&p, &again, sizeof p), 0);
    ParamInfo table[2];
    table[1].copyChecked(p);
    // copyChecked has to carry over the whole record, unused bytes included. The slot beside it
    // must keep its defaults, which shows that the copy stays within its own element.
    EXPECT_EQ(std::memcmp(&table[1], &p, sizeof p), 0);
    EXPECT_EQ(table[0].moduleId, -1);
    EXPECT_STREQ(table[0].shortName, "");
}

// Builders work in place and hand back a copy, so a chain passes the changes along while the first
// record changes as well. The range builders also set the kind: withIntRange turns kXYAxis into 0,
// and withFloatRange turns 0 into 1.
TEST(ParamInfo, BuildersChangeTheRecordAndReturnACopy) {
    ParamInfo base = ParamInfo::ParamInfoKind2("Steps", "Sequencer Steps", kConvGeneric);
    EXPECT_EQ(base.kind, ParamInfo::kXYAxis);
    EXPECT_FLOAT_EQ(base.maxValue, 0.0f);

    const ParamInfo ints = base.withIntRange(0, 127, 64);
    EXPECT_EQ(ints.kind, 0);
    EXPECT_FLOAT_EQ(ints.minValue, 0.0f);
    EXPECT_FLOAT_EQ(ints.maxValue, 127.0f);
    EXPECT_FLOAT_EQ(ints.defaultValue, 64.0f);
    EXPECT_EQ(base.kind, 0);  // the record it was called on changed too

    // Flags add up over repeated calls: 0x4 and 0x8 give 0xC, 0x20 and 0x1 give 0x21. The
    // alternative unit does not: the second call replaces the first, so the count stays 1 and
    // kConvNote remains. The main unit text is still the one set by the constructor.
    const ParamInfo chained = ParamInfo("Rate", "LFO Rate", 0, kConvHertz, 0, 0, 0)
                                  .withFloatRange(0.01f, 20.0f, 1.0f)
                                  .withAltUnit(kConvMilliseconds)
                                  .withAltUnit(kConvNote)
                                  .withFlags(0x4)
                                  .withFlags(0x8)
                                  .withFlags2(0x20)
                                  .withFlags2(0x1)
                                  .withAutomationOrder(3500);
    EXPECT_EQ(chained.kind, 1);
    EXPECT_FLOAT_EQ(chained.minValue, 0.01f);
    EXPECT_FLOAT_EQ(chained.maxValue, 20.0f);
    EXPECT_FLOAT_EQ(chained.defaultValue, 1.0f);
    EXPECT_EQ(chained.altUnitCount, 1);
    EXPECT_EQ(chained.altUnitKinds[0], kConvNote);
    EXPECT_EQ(chained.flags, 0xCu);
    EXPECT_EQ(chained.flags2, 0x21u);
    EXPECT_EQ(chained.automationOrder, 3500u);
    EXPECT_STREQ(chained.unitText, "Hz");
}

// The refusal needs both halves: flag 0x10 and a kind other than 0. Kind 1 with flag 0x4 passes,
// and so does kind 0 with 0x10; kind 0x604 with 0x10 is refused just like plain 4.
TEST(ParamInfo, CheckedCopyRefusesModSourceSelectorsThatAreNotIntegers) {
    ThrowOnAssert throwMode;
    struct Case {
        int32_t kind;
        uint32_t flags;
        bool refused;
    };
    const Case cases[] = {
        {0, 0x10, false}, {1, 0x10, true}, {2, 0x10, true}, {4, 0x10, true},
        {0x604, 0x10, true}, {1, 0x4, false}, {5, 0x8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ParamInfo slot;
        const ParamInfo source = ParamInfo("Src", "Mod Source", c.kind, 0, 0, 28, 0).withFlags(c.flags);
        if (c.refused) {
            // The assertion arrives as a thrown const char* because throwMode is alive. Reaching
            // the line after the copy means that nothing was thrown, which has to count as a
            // failure of its own.
            try {
                slot.copyChecked(source);
                ADD_FAILURE() << "copy accepted";
            } catch (const char* line) {
                EXPECT_THAT(line, HasSubstr("\"ModSources must be integers!\""));
                EXPECT_THAT(line, HasSubstr("OX_Types"));
            }
        } else {
            EXPECT_NO_THROW(slot.copyChecked(source));
            EXPECT_STREQ(slot.shortName, "Src");
            EXPECT_EQ(slot.flags, c.flags);
        }
    }
}

// Unit text and name are separate answers: kind 7 has a name but no unit, while 8, 11 and kinds
// far outside the table give empty text for both. The constructor must copy the same unit text
// into the record.
TEST(ParamInfo, ConverterKindTables) {
    struct Case {
        int32_t kind;
        const char* unit;
        const char* name;
    };
    const Case cases[] = {
        {0, "", "Generic"},       {1, ":1", "Ratio"},        {2, "", "Mix"},
        {3, "%", "Percent"},      {4, "Hz", "Hertz"},        {5, "ms", "Milliseconds"},
        {6, "dB", "Decibel"},     {7, "", "InchPerSecond"},  {8, "", ""},
        {9, "", "Balance"},       {10, "", "Custom"},        {11, "", ""},
        {-1, "", ""},             {1 << 30, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_STREQ(unitTextForKind(c.kind), c.unit);
        EXPECT_STREQ(getConverterKindName(c.kind), c.name);
        ParamInfo p("x", "x", 0, c.kind, 0, 1, 0);
        EXPECT_STREQ(p.unitText, c.unit);
        // Starting at -7 shows that a failed lookup writes 0 instead of leaving the variable
        // alone. Since 0 is also the kind of "Generic", a caller has to go by the returned bool
        // and not by the number.
        int32_t found = -7;
        const bool known = *c.name != 0;
        EXPECT_EQ(converterKindFromName(c.name, &found), known);
        EXPECT_EQ(found, known ? c.kind : 0);
    }
    int32_t kind = -7;
    EXPECT_FALSE(converterKindFromName("decibel", &kind));
    EXPECT_EQ(kind, 0);
    EXPECT_FALSE(converterKindFromName(nullptr, &kind));
    EXPECT_TRUE(converterKindFromName("Decibel", &kind));
    EXPECT_EQ(kind, 6);
}

// With aliasList set, the short-name field holds several names one after another, each ended by a
// zero byte, and an empty name closes the list. Names match whole, so "Fre" does not find "Freq",
// and the empty name matches nothing.
TEST(ParamInfo, ShortNameLookupAcceptsEveryAlias) {
    ParamInfo single("Cutoff", "Cutoff", 1, 0, 0, 1, 0);
    ParamInfo aliases("Cutoff", "Cutoff", 1, 0, 0, 1, 0);
    const char list[] = "Cutoff\0Cut\0Freq\0";  // ends with the empty name
    // sizeof counts the literal's own terminator: 7 + 4 + 5 bytes for the three names and 1 more,
    // which is the closing empty name.
    std::memcpy(aliases.shortName, list, sizeof list);
    aliases.aliasList = 1;
    ParamInfo unterminated("x", "x", 1, 0, 0, 1, 0);
    // No zero byte is left in the field, so the lookup has to stop at the field's end by itself
    // and report no match.
    std::memset(unterminated.shortName, 'a', sizeof unterminated.shortName);
    unterminated.aliasList = 1;

    struct Case {
        const ParamInfo* record;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {&single, "Cutoff", true}, {&single, "Cut", false},  {&single, "", false},
        {&aliases, "Cutoff", true}, {&aliases, "Cut", true}, {&aliases, "Freq", true},
        {&aliases, "", false},      {&aliases, "Fre", false}, {&unterminated, "a", false},
        {&single, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(c.record->matchesShortName(c.name), c.matches);
    }
}

// Linux keeps 15 characters and a terminator, and pthread_setname_np refuses a longer name
// outright. The helper therefore has to cut it first: "VoiceRenderer" is 13 characters, so the
// space and the 1 are the last to fit.
TEST(ThreadName, LongNamesAreCutToWhatLinuxKeeps) {
    struct Case {
        std::string name;
        std::string kept;
    };
    const Case cases[] = {
        {"ImageLoader", "ImageLoader"},
        {"VoiceRenderer 12 of 16", "VoiceRenderer 1"},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string seen;
        // A thread of its own takes the name, so the test runner's thread keeps its own. The join
        // comes before seen is read, which orders the write in the thread before the comparison.
        std::thread t([&] {
            OX_STD::setThreadName(c.name.c_str());
            char buf[64] = {};
            pthread_getname_np(pthread_self(), buf, sizeof buf);
            seen = buf;
        });
        t.join();
        EXPECT_EQ(seen, c.kept);
    }
}

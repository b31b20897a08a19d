// The MIDI-learn map: the text form of an assignment, the file, the limits
// of the tables and the revision counter.
#include "ObjectLibrary/OX_MIDIAssign.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <string>
#include <vector>

#include "OrvexFrame/std/LogCapture.h"
#include "SettingsTestKit.h"
#include "TestEnv.h"

using settingstest::StandardProvider;

namespace {

// Value-initialises the record first, so the fields without an argument, such as parsed, stay 0.
// The casts narrow silently, so channel, controller, mode, page and type have to fit a byte;
// parameter keeps its full int so that -1 can stand for "none".
MidiAssignEntry entry(int ch, int cc, int parameter, int mode, int page, int type, bool pageOnly) {
    MidiAssignEntry e{};
    e.channel = static_cast<uint8_t>(ch);
    e.controller = static_cast<uint8_t>(cc);
    e.parameter = parameter;
    e.mode = static_cast<uint8_t>(mode);
    e.page = static_cast<uint8_t>(page);
    e.type = static_cast<uint8_t>(type);
    e.pageOnly = pageOnly ? 1 : 0;
    return e;
}

// Leaves out parsed on purpose: the parser sets it to 1 while entry() leaves it at 0, so a parsed
// record would never equal a hand-built one. Tests check that flag separately.
bool sameFields(const MidiAssignEntry& a, const MidiAssignEntry& b) {
    return a.channel == b.channel && a.controller == b.controller && a.parameter == b.parameter && a.mode == b.mode &&
           a.page == b.page && a.type == b.type && a.pageOnly == b.pageOnly;
}

std::string tempFile(const char* name) { return velorin::test::makeTempDir("midi") + "/" + name; }

// Takes the map's mutex around addAssignment and releases it on return. The result is dropped, so
// a refused entry shows up only in a later count.
void add(MidiAssignMap& map, const MidiAssignEntry& e) {
    std::lock_guard<std::mutex> lock(map.getMutex());
    map.addAssignment(e);
}

}  // namespace

TEST(MidiAssign, EntriesHaveTheirTextForm) {
    StandardProvider provider;
    char line[MidiAssignMap::kLineBytes];
    // The numeric fields come out as words: mode 3 becomes "fine" and type 2 becomes
    // "Continuous7bit". The text after // is the parameter's long name, there for a human reader.
    MidiAssignMap::formatEntry(line, sizeof line, entry(1, 74, provider.cutoff, 3, 0, 2, false), &provider);
    EXPECT_STREQ(line, "1:74=VCF1:Cutoff, fine, 0, Continuous7bit, No //Filter 1:Cutoff Frequency\n");
    MidiAssignMap::formatEntry(line, sizeof line, entry(0, 7, -1, 1, 3, 0, true), &provider);
    EXPECT_STREQ(line, "0:7=none, normal, 3, Encoder127, Yes //no parameter\n");
    // A parameter the provider does not know is written without one.
    MidiAssignMap::formatEntry(line, sizeof line, entry(2, 1, 99, 1, 0, 1, false), &provider);
    EXPECT_STREQ(line, "2:1=none, normal, 0, Encoder64, No //no parameter\n");
    // The buffer bounds the line.
    char small[12];
    // The return value is the number of characters kept, not the length the full line would need:
    // 12 bytes leave room for 11 characters and the terminator.
    EXPECT_EQ(MidiAssignMap::formatEntry(small, sizeof small, entry(1, 74, provider.cutoff, 3, 0, 2, false), &provider),
              11);
    EXPECT_STREQ(small, "1:74=VCF1:C");
}

TEST(MidiAssign, LinesParseAsDocumented) {
    StandardProvider provider;
    struct Case {
        const char* line;
        bool accepted;
        MidiAssignEntry expected;
    };
    // The accepted rows also pin the lenient spots. Text after a blank in the parameter name is
    // dropped ("Fine tail" gives Fine), an unknown type word gives 0, and only "Yes" sets
    // pageOnly, so "yes" leaves it 0. A name with no colon, such as "nowhere", gives parameter -1,
    // whereas a Module:Parameter pair that can't be resolved rejects the line.
    const Case cases[] = {
        {"0:7=none, normal, 0, Continuous7bit, No", true, entry(0, 7, -1, 1, 0, 2, false)},
        {"1:74=VCF1:Cutoff, fine, 0, Continuous7bit, No //Filter 1:Cutoff", true,
         entry(1, 74, provider.cutoff, 3, 0, 2, false)},
        {"16:127=Osc1:Tune, fineSelected, 255, Continuous14bit, Yes", true, entry(16, 127, provider.tune, 7, 255, 3, true)},
        {"3:1=Osc1:Fine tail, page, 2, Encoder64, yes", true, entry(3, 1, provider.fine, 0, 2, 1, false)},
        {"3:1=Osc1:Fine, octaves, 2, Sideways, No", true, entry(3, 1, provider.fine, 4, 2, 0, false)},
        {"3:1=nowhere, octaves, 2, Encoder64, No", true, entry(3, 1, -1, 4, 2, 1, false)},
        {"3:1=Nope:Fine, normal, 0, Encoder64, No", false, {}},     // unknown module
        {"3:1=Osc1:Nope, normal, 0, Encoder64, No", false, {}},     // unknown parameter
        {"17:1=none, normal, 0, Encoder64, No", false, {}},         // channel above 16
        {"-1:1=none, normal, 0, Encoder64, No", false, {}},
        {"1:128=none, normal, 0, Encoder64, No", false, {}},        // controller above 127
        {"1:300=VCF1:Cutoff, normal, 0, Encoder64, No", false, {}},
        {"1:x=none, normal, 0, Encoder64, No", false, {}},          // no controller
        {"1:1=none, normal, 256, Encoder64, No", false, {}},        // page outside a byte
        {"1:1=none, normal", false, {}},                            // too few fields
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // A fresh zeroed record for each row, so a parsed flag of 1 can only come from this call
        // and not from the row before.
        MidiAssignEntry record{};
        EXPECT_EQ(MidiAssignMap::parseAssignmentLine(c.line, &record, &provider), c.accepted) << c.line;
        if (!c.accepted) continue;
        EXPECT_TRUE(sameFields(record, c.expected)) << c.line;
        EXPECT_EQ(record.parsed, 1) << c.line;
    }
}

TEST(MidiAssign, MapsReadBackWhatWasWritten) {
    StandardProvider provider;
    MidiAssignMap map;
    // These three entries are here only to be dropped: the text parsed below holds pages and no
    // assignments, so the count has to fall from 3 to 0.
    add(map, entry(1, 74, provider.cutoff, 3, 0, 2, false));
    add(map, entry(0, 7, -1, 1, 0, 2, false));
    add(map, entry(16, 1, provider.tune, 2, 5, 1, true));
    const std::string pages = "Page1:Main, 0, 2, 0, 0\nPage2:Second, 1, 0, 0, 0\n";
    MidiAssignMap::parseText(pages.c_str(), pages.size(), &map, &provider);  // a text replaces every assignment
    ASSERT_EQ(map.getNumberOfPages(), 2u);
    EXPECT_EQ(map.getNumberOfMIDIassigns(), 0);
    // Added after parseText, because parsing would have cleared them; the pages it read stay in
    // place.
    add(map, entry(1, 74, provider.cutoff, 3, 0, 2, false));
    add(map, entry(0, 7, -1, 1, 0, 2, false));

    const std::string path = tempFile("roundtrip.txt");
    // The counter belongs to the class, not to one map, so other tests may already have moved it.
    // Only the difference is checked.
    const int32_t revision = MidiAssignMap::getGlobalRevision();
    ASSERT_TRUE(MidiAssignMap::writeFile(path, &map, &provider));
    EXPECT_EQ(MidiAssignMap::getGlobalRevision(), revision + 1);
    // Pages are written before assignments, and both keep their table order. The exact text
    // matters, since readFile below has to take it back.
    EXPECT_EQ(velorin::test::readFile(path),
              "// Global MidiCC Map\n\n\n"
              "Page1:Main, 0, 2, 0, 0\n"
              "Page2:Second, 1, 0, 0, 0\n"
              "1:74=VCF1:Cutoff, fine, 0, Continuous7bit, No //Filter 1:Cutoff Frequency\n"
              "0:7=none, normal, 0, Continuous7bit, No //no parameter\n");

    MidiAssignMap back;
    velorin::test::StderrFile capture;
    ASSERT_TRUE(MidiAssignMap::readFile(path, &back, &provider));
    EXPECT_EQ(capture.text().find("not able to parse"), std::string::npos);  // the header is no error
    ASSERT_EQ(back.getNumberOfMIDIassigns(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(sameFields(back.getAssignments()[i], map.getAssignments()[i])) << i;
        // Checked on its own because the source records came from entry() and still have parsed at
        // 0.
        EXPECT_EQ(back.getAssignments()[i].parsed, 1);
    }
    ASSERT_EQ(back.getNumberOfPages(), 2u);
    EXPECT_STREQ(back.getPages()[1].name, "Second");
    // Of the four numbers after a page name, the second is right; the fourth is down, as the next
    // test shows.
    EXPECT_EQ(back.getPages()[0].right, 2);
}

TEST(MidiAssign, BadLinesAreSkippedAndTheirNeighboursRead) {
    StandardProvider provider;
    MidiAssignMap map;
    // Only the first and last lines yield assignments, so an error in between must not end the
    // parse, and the \r before the first \n must not spoil its line. Of the three pages only Page7
    // is kept: Page8 has no numbers and the 300 in Page9 doesn't fit.
    const std::string text =
        "1:1=Osc1:Tune, normal, 0, Encoder64, No\r\n"
        "1:2=Gone:Tune, normal, 0, Encoder64, No\n"
        "garbage line\n"
        "   \n"
        "  // a comment\n"
        "99:2=none, normal, 0, Encoder64, No\n"
        "Page7:" + std::string(30, 'p') + ", 1, 2, 3, 4\n"
        "Page8:short\n"
        "Page9:far, 300, 0, 0, 0\n"
        "1:3=VCF1:Cutoff, normal, 0, Encoder64, No\n";
    velorin::test::StderrFile capture;
    MidiAssignMap::parseText(text.c_str(), text.size(), &map, &provider);
    const std::string log = capture.text();
    ASSERT_EQ(map.getNumberOfMIDIassigns(), 2);
    EXPECT_EQ(map.getAssignments()[0].parameter, provider.tune);
    EXPECT_EQ(map.getAssignments()[1].parameter, provider.cutoff);
    EXPECT_NE(log.find("Error: was not able to parse line: 'garbage line'"), std::string::npos);
    EXPECT_EQ(log.find("not able to parse line: '1:2"), std::string::npos);  // unknown modules are silent
    // A line that is well formed but out of range gets its own message naming the values, unlike
    // the garbage line above.
    EXPECT_NE(log.find("channel 99, controller 2 or page 0 out of range"), std::string::npos);
    ASSERT_EQ(map.getNumberOfPages(), 1u);
    // The 30-character name is cut to 23, yet the numbers behind it are still read in full, hence
    // down is 4 in the next check.
    EXPECT_EQ(std::string(map.getPages()[0].name), std::string(23, 'p'));
    EXPECT_EQ(map.getPages()[0].down, 4);
}

TEST(MidiAssign, TablesKeepTheirLimits) {
    StandardProvider provider;
    MidiAssignMap map;
    std::string text;
    // The modulo keeps each controller within 0 to 127, so no line fails on range and only the
    // table limit can stop them. Channel and controller pairs repeat after 128 lines; repeats are
    // stored as separate entries, or the count could not reach 1023.
    for (int i = 0; i < 2000; ++i) text += "1:" + std::to_string(i % 128) + "=none, normal, 0, Encoder64, No\n";
    for (int i = 0; i < 130; ++i) text += "Page" + std::to_string(i) + ":p, 0, 0, 0, 0\n";
    {
        // Scoped so that this capture ends before the next one starts, which then sees only what
        // addAssignment logs.
        velorin::test::StderrFile capture;
        MidiAssignMap::parseText(text.c_str(), text.size(), &map, &provider);
        EXPECT_NE(capture.text().find("number of assigns is limited to 1024"), std::string::npos);
    }
    EXPECT_EQ(map.getNumberOfMIDIassigns(), 1023);
    // Page0 to Page126 fill the counted slots. Page127, Page128 and Page129 each land in slot 127,
    // outside the count, and the last one wins.
    EXPECT_EQ(map.getNumberOfPages(), 127u);
    EXPECT_EQ(map.getPages()[127].page, 129);  // the spare slot takes the rest

    velorin::test::StderrFile capture;
    // Held to the end of the test. The calls below therefore must not lock this mutex themselves,
    // as a std::mutex can't be taken twice by one thread.
    std::lock_guard<std::mutex> lock(map.getMutex());
    EXPECT_FALSE(map.addAssignment(entry(1, 1, -1, 1, 0, 0, false)));
    EXPECT_NE(capture.text().find("too many midi assigns"), std::string::npos);
    map.setNumberOfMIDIassigns(5000);
    EXPECT_EQ(map.getNumberOfMIDIassigns(), 1023);
    map.setNumberOfMIDIassigns(-1);  // compared as unsigned
    EXPECT_EQ(map.getNumberOfMIDIassigns(), 1023);
    // Shrinking also wipes the records given up: slot 5 held controller 5 from the sixth text line
    // and now reads 0.
    map.setNumberOfMIDIassigns(0);
    EXPECT_EQ(map.getAssignments()[5].controller, 0);
}

TEST(MidiAssign, RemovalsMoveLaterRecordsDown) {
    MidiAssignMap map;
    add(map, entry(1, 1, 4, 1, 0, 0, false));
    add(map, entry(1, 2, 4, 6, 0, 0, false));
    add(map, entry(1, 3, 4, 1, 0, 0, false));
    add(map, entry(1, 4, 5, 1, 0, 0, false));
    add(map, entry(1, 5, 6, 7, 0, 0, false));
    // Three entries carry parameter 4; the search returns the first in table order that qualifies.
    EXPECT_EQ(map.findAssignmentForParameter(4)->controller, 1);
    EXPECT_EQ(map.findAssignmentForParameter(6), nullptr);  // modes 6 and 7 act on the selected parameter

    // The argument is a pointer into the map's own table. Controllers 1, 2, 3, 4, 5 become 1, 3,
    // 4, 5, and the freed slot 4 is zeroed.
    map.removeAssignment(&map.getAssignments()[1]);
    EXPECT_EQ(map.getNumberOfMIDIassigns(), 4);
    EXPECT_EQ(map.getAssignments()[1].controller, 3);
    EXPECT_EQ(map.getAssignments()[4].controller, 0);
    map.removeAssignment(&map.getAssignments()[4]);  // not in use: nothing
    EXPECT_EQ(map.getNumberOfMIDIassigns(), 4);

    // The two entries left for parameter 4 now sit side by side in slots 0 and 1. A loop that
    // moved on after each removal would skip the second, because it slides into the slot just
    // emptied.
    map.removeAssignmentsForParameter(4);
    ASSERT_EQ(map.getNumberOfMIDIassigns(), 2);
    EXPECT_EQ(map.getAssignments()[0].parameter, 5);
    // This entry has mode 7, so findAssignmentForParameter passes over it, but it is still in the
    // table.
    EXPECT_EQ(map.getAssignments()[1].parameter, 6);
    EXPECT_EQ(map.findAssignmentForParameter(4), nullptr);
}

TEST(MidiAssign, FilesLiveInTheMakerFolder) {
    const auto path = MidiAssignMap::getFilePath("z-ka", "Velorin", "Velorin");
    ASSERT_TRUE(path);
    // The first argument appears in the file name as well as choosing the folder.
    EXPECT_EQ(path->string(), settingstest::makerFolder() + "/com.z-ka.Velorin.midiassign.txt");

    // A file standing where the maker folder belongs: no path, no write.
    const std::string blocked =
        SFindDirectory(OX_FolderKind::Library, OX_FolderDomain::User, "", "", "", OX_FolderCreate::PathOnly)->string() +
        "/blocked-maker";
    // With a plain file under that name the folder can't be created, so getFilePath has to return
    // an empty result.
    ASSERT_TRUE(velorin::test::writeFile(blocked, "x"));
    EXPECT_FALSE(MidiAssignMap::getFilePath("blocked-maker", "Velorin", "Velorin"));
}

TEST(MidiAssign, MissingFilesAndFailedWritesChangeNothing) {
    StandardProvider provider;
    MidiAssignMap map;
    // One entry goes in so that a failed read that cleared the map would show as a count of 0.
    add(map, entry(1, 1, -1, 1, 0, 0, false));
    {
        velorin::test::StderrFile capture;
        EXPECT_FALSE(MidiAssignMap::readFile(tempFile("missing.txt"), &map, &provider));
        const std::string empty = tempFile("empty.txt");
        velorin::test::writeFile(empty, "");
        // An empty file counts as a failed read and leaves the map alone, whereas a text handed to
        // parseText replaces the assignments.
        EXPECT_FALSE(MidiAssignMap::readFile(empty, &map, &provider));
        EXPECT_NE(capture.text().find("No midiassign-file"), std::string::npos);
    }
    EXPECT_EQ(map.getNumberOfMIDIassigns(), 1);

    const int32_t revision = MidiAssignMap::getGlobalRevision();
    velorin::test::StderrFile capture;
    // The parent folders don't exist and writeFile doesn't create them, so the open fails. The
    // revision moves only after a successful write, so it must still match the value taken above.
    EXPECT_FALSE(MidiAssignMap::writeFile(tempFile("no-such-folder/x/map.txt"), &map, &provider));
    EXPECT_NE(capture.text().find("Can't open midiAssignFile for writing"), std::string::npos);
    EXPECT_EQ(MidiAssignMap::getGlobalRevision(), revision);
}

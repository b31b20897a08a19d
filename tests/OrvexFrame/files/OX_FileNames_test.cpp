/*
 * Checks the name helpers of OX_STD in two groups. The string helpers (validity and repair,
 * joining and cutting extensions, last component, padding) are fed from tables of literal input
 * and expected output and touch no disk. The numbering helpers depend on what exists in a folder,
 * so the NumberedNames fixture gives each test a fresh directory, and a test creates a file
 * whenever a name has to count as taken. Asking for a name creates nothing, which is why the same
 * answer comes back until touch() makes the file.
 */
#include "OrvexFrame/files/OX_FileNames.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include <cstring>

#include "LogCapture.h"
#include "TestEnv.h"

namespace bfs = boost::filesystem;
using velorin::test::LogCapture;
using velorin::test::makeTempDir;
using velorin::test::writeFile;

// Repair puts one space in place of each forbidden byte, so the length stays the same: "A:B?"
// becomes "A B " and the seven signs of the fifth case become seven spaces. UTF-8 bytes and a tab
// pass unchanged.
TEST(FileNames, ForbiddenCharactersAreRejectedAndRepaired) {
    struct Case {
        const char* name;
        bool valid;
        const char* repaired;
    };
    const Case cases[] = {
        {"A/B", false, "A B"},
        {"50%", false, "50 "},
        {"Bass (soft)", true, "Bass (soft)"},
        {"A:B?", false, "A B "},
        {"\"*<=>\\|", false, "       "},
        {"Gr\xc3\xbc\xc3\x9f\x65\t", true, "Gr\xc3\xbc\xc3\x9f\x65\t"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OX_STD::isValidFileName(c.name), c.valid) << c.name;
        EXPECT_EQ(OX_STD::makeValidFileName(c.name), c.repaired) << c.name;
        // Validator and repair have to agree on the forbidden set, even when only spaces are left
        // of the name.
        EXPECT_TRUE(OX_STD::isValidFileName(OX_STD::makeValidFileName(c.name)));
    }
}

// The point in front of the extension is optional in the argument and is never doubled. An empty
// extension still leaves the point: "N" becomes "N.".
TEST(FileNames, PathWithExtensionInsertsOnePoint) {
    EXPECT_EQ(OX_STD::pathWithExtension("/F", "N", "vxp").string(), "/F/N.vxp");
    EXPECT_EQ(OX_STD::pathWithExtension("/F", "N", ".vxp").string(), "/F/N.vxp");
    EXPECT_EQ(OX_STD::pathWithExtension("/F", "N", "").string(), "/F/N.");
    EXPECT_EQ(OX_STD::pathWithExtension("/F/", "My Pad", "vxp").string(), "/F/My Pad.vxp");
}

// An item matches only with its point and in the same case, so "Padvxp" and "Pad.VXP" stay. After
// a leading comma the rest of the list acts as one item: ",vxp,fxp" cuts "x.vxp,fxp" but leaves
// "x.vxp". The empty item after a trailing comma does not match the bare point of "x.".
TEST(FileNames, RemoveExtensionCutsTheFirstListedMatch) {
    const char* list = "vxp,aupreset,vstpreset,fxp,fxb,nksf,nksfx";
    struct Case {
        const char* path;
        const char* extensions;
        const char* result;
    };
    const Case cases[] = {
        {"Pad.vxp", list, "Pad"},
        {"Pad.VXP", list, "Pad.VXP"},
        {"vxp", list, "vxp"},
        {".vxp", list, ""},
        {"/a/Lead.nksfx", list, "/a/Lead"},
        {"Lead.nksf", list, "Lead"},
        {"Padvxp", list, "Padvxp"},
        {"a.b.fxb", list, "a.b"},
        {"x.vxp,fxp", ",vxp,fxp", "x"},
        {"x.vxp", ",vxp,fxp", "x.vxp"},
        {"x.vxp", "", "x.vxp"},
        {"x.", "vxp,", "x."},
    };
    for (const Case& c : cases) {
        // removeExtension shortens the text in place, so each literal is first copied into
        // writable memory.
        char buf[64];
        std::strcpy(buf, c.path);
        OX_STD::removeExtension(buf, c.extensions);
        EXPECT_STREQ(buf, c.result) << c.path << " / " << c.extensions;
    }
    // Only the first 30 characters of an item count.
    const std::string longExt(40, 'e');
    // The listed item has 40 letters and the path only 30, so a match shows that the item was cut
    // to 30 before comparing.
    std::string path = "a." + longExt.substr(0, 30);
    std::vector<char> buf(path.begin(), path.end());
    buf.push_back(0);
    OX_STD::removeExtension(buf.data(), longExt.c_str());
    EXPECT_STREQ(buf.data(), "a");
}

// A separator in first or last position does not split: "/abc" stays whole and "a/b/" gives "b/".
// A backslash separates like a slash.
TEST(FileNames, FileNameOfFindsTheLastComponent) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"/a/b/c", "c"}, {"/abc", "/abc"}, {"a/b/", "b/"}, {"", ""}, {"abc", "abc"},
        {"a\\b", "b"},   {"/", "/"},       {"a//", "/"},
    };
    for (const Case& c : cases) EXPECT_STREQ(OX_STD::fileNameOf(c.path), c.name) << c.path;
    char writable[] = "/x/y";
    // The result points into the argument, here at the 'y' of "/x/y", so it lives only as long as
    // that buffer.
    EXPECT_EQ(OX_STD::fileNameOf(writable), writable + 3);
}

// The width is a minimum: 1234 at width 3 keeps its four digits.
TEST(FileNames, IntToPaddedString) {
    EXPECT_EQ(OX_STD::intToPaddedString(7, 3, '0'), "007");
    EXPECT_EQ(OX_STD::intToPaddedString(1234, 3, '0'), "1234");
    EXPECT_EQ(OX_STD::intToPaddedString(5, 4, ' '), "   5");
    EXPECT_EQ(OX_STD::intToPaddedString(0, 0, '0'), "0");
}

class NumberedNames : public ::testing::Test {
protected:
    void SetUp() override { dir = makeTempDir("numbered"); }
    void touch(const std::string& name) { ASSERT_TRUE(writeFile(dir + "/" + name, "x")); }
    // The default maximum is the largest size_t, which switches shortening off for tests that
    // don't pass one.
    std::string next(const std::string& name, size_t max = size_t(-1), const std::string& ext = "") {
        return OX_STD::incrementCountStr(dir, name, max, ext, ' ', 2).filename().string();
    }
    std::string dir;
};

// A name that already ends in a number is itself the first candidate, and counting keeps its
// leading zeros: "Take 007", then "Take 008". A trailing space serves as the separator, so "Bass "
// skips the taken 2 and 3 and gives "Bass 4", with no second space.
TEST_F(NumberedNames, CountsOnFromTheNameOrFromTwo) {
    EXPECT_EQ(next("Bass"), "Bass 2");
    touch("Bass 2");
    EXPECT_EQ(next("Bass"), "Bass 3");
    EXPECT_EQ(next("Bass 3"), "Bass 3");
    touch("Bass 3");
    EXPECT_EQ(next("Bass 3"), "Bass 4");
    EXPECT_EQ(next("Take 007"), "Take 007");
    touch("Take 007");
    EXPECT_EQ(next("Take 007"), "Take 008");
    EXPECT_EQ(next("Bass "), "Bass 4");
    EXPECT_EQ(next("Lead "), "Lead 2");
    EXPECT_EQ(next("Bass x"), "Bass x 2");
    EXPECT_EQ(next("Pad", size_t(-1), ".vxp"), "Pad 2.vxp");
    touch("Pad 2.vxp");
    EXPECT_EQ(next("Pad", size_t(-1), ".vxp"), "Pad 3.vxp");
}

// A check that follows links would call "Lead 2" free, because its target is missing, although the
// name is in use.
TEST_F(NumberedNames, DanglingLinkCountsAsTaken) {
    ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (dir + "/Lead 2").c_str()), 0);
    EXPECT_EQ(next("Lead"), "Lead 3");
}

TEST_F(NumberedNames, MaximumShortensTheTextBeforeTheNumber) {
    EXPECT_EQ(next("Soundscape", 8), "Sound 2");
    touch("Sound 2");
    EXPECT_EQ(next("Soundscape", 8), "Sound 3");
    // The cut never ends inside a UTF-8 sequence: "Grü" would split the ü.
    const std::string cut = next("Gr\xc3\xbc\xc3\x9f" "e", 6);
    EXPECT_EQ(cut, "Gr 2");
}

TEST_F(NumberedNames, MaximumShorterThanNumberAndExtensionEnds) {
    // Nothing can meet the maximum: the candidate is number and extension.
    EXPECT_EQ(next("Bass", 3, ".vxp"), "2.vxp");
    // With no text left to shorten, taken names still have to move the number on, or the search
    // would not end.
    touch("2.vxp");
    EXPECT_EQ(next("Bass", 3, ".vxp"), "3.vxp");
    EXPECT_EQ(next("Bass", 0, ""), "2");
    EXPECT_EQ(next("", 1, ""), "2");
}

// The digits exceed an int, so stoi throws. They then count as plain text and a new number is
// appended after them.
TEST_F(NumberedNames, NumberTooLargeIsLoggedAndKept) {
    LogCapture log;
    EXPECT_EQ(next("Bass 99999999999"), "Bass 99999999999 2");
    EXPECT_TRUE(log.has("Can't convert countStr for string 'Bass ':stoi"));
}

TEST_F(NumberedNames, UniquePathTakesAFreeFirstCandidateWithoutNaming) {
    int calls = 0;
    auto name = [&](int n) {
        ++calls;
        return "Copy " + std::to_string(n);
    };
    auto p = OX_STD::uniquePath(dir, bfs::path(dir) / "Pad", name, 1);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->string(), dir + "/Pad");
    EXPECT_EQ(calls, 0);

    touch("Pad");
    touch("Copy 1");
    p = OX_STD::uniquePath(dir, bfs::path(dir) / "Pad", name, 1);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->string(), dir + "/Copy 2");
    // "Copy 1" is taken and "Copy 2" is free, so the callback runs exactly twice.
    EXPECT_EQ(calls, 2);
}

TEST_F(NumberedNames, UniquePathFailuresAreLoggedNotThrown) {
    touch("Pad");
    LogCapture log;
    int last = 0;
    auto p = OX_STD::uniquePath(dir, bfs::path(dir) / "Pad",
                                [&](int n) {
                                    last = n;
                                    // Giving the taken "Pad" for each lower number drives the
                                    // search up to its limit.
                                    return n == 9999 ? std::string("free") : std::string("Pad");
                                },
                                1);
    EXPECT_FALSE(p);  // the name for 9,999 is never accepted, free or not
    EXPECT_EQ(last, 9999);
    EXPECT_TRUE(log.has("ERROR[OX_STD::uniquePath(" + dir + "," + dir + "/Pad)]: too many files '" + dir + "/free'"));

    log.clear();
    p = OX_STD::uniquePath(dir, bfs::path(dir) / "Pad", [](int) -> std::string { throw std::runtime_error("boom"); });
    EXPECT_FALSE(p);
    EXPECT_TRUE(log.has("ERROR[OX_STD::uniquePath(" + dir + "," + dir + "/Pad)]: boom"));
}

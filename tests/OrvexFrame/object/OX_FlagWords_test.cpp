// The flag and kind bits of a parameter are named once, in the header that
// defines ParamInfo: no other source tests a flag word or a kind word
// against a number (the same bit once had a different name in each file
// that tested it). The walk reads the sources under src/, tests/, bench/
// and tools/ and refuses
// "flags & 0x...", "flags2 & 0x...", "kind & 0x..." and the mirrored
// "0x... & flags"; a new bit gets its name beside the others.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "OrvexFrame/object/OX_Types.h"
#include "TestEnv.h"

namespace {

namespace fs = std::filesystem;

// The one file allowed to spell the bits, and this walk's own examples.
constexpr const char* kNamingHeader = "src/OrvexFrame/object/OX_Types.h";
constexpr const char* kThisFile = "tests/OrvexFrame/object/OX_FlagWords_test.cpp";

// Whether a line of source tests a flag or kind word against a number.
bool testsAgainstNumber(const std::string& line) {
    static const std::regex test(R"(\b(flags2?|kind)\)?\s*&\s*\(?\s*0[xX][0-9a-fA-F])"
                                 R"(|0[xX][0-9a-fA-F]+[uU]?\s*\)?\s*&\s*[\w>.\-]*\b(flags2?|kind)\b)");
    // Most lines hold no hexadecimal number: they need no regular expression.
    const bool candidate = (line.find("0x") != std::string::npos || line.find("0X") != std::string::npos) &&
                           (line.find("flags") != std::string::npos || line.find("kind") != std::string::npos);
    return candidate && std::regex_search(line, test);
}

std::vector<std::string> flagTestsAgainstNumbers(const fs::path& root) {
    std::vector<std::string> found;
    for (const char* folder : {"src", "tests", "bench", "tools"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& path = entry.path();
            if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
            const std::string relative = fs::relative(path, root).generic_string();
            if (relative == kNamingHeader || relative == kThisFile) continue;
            std::ifstream in(path);
            std::string line;
            for (int number = 1; std::getline(in, line); ++number)
                if (testsAgainstNumber(line)) found.push_back(relative + ":" + std::to_string(number) + ": " + line);
        }
    }
    return found;
}

TEST(FlagWords, NoSourceTestsAFlagOrKindWordAgainstANumber) {
    // The forms the walk refuses, and names it lets pass.
    for (const char* refused : {"if (info->flags & 0x400) return;", "(p.flags2 & 0x4u)", "p->kind & 0xff",
                                "x = 0x10u & info.flags;", "(d.flags & (0x100u | 0x400u))"})
        EXPECT_TRUE(testsAgainstNumber(refused)) << refused;
    for (const char* allowed : {"info->hasFlag(ParamInfo::kFlagNotSaved)", "p->baseKind() == 4", "flags = 0x80;",
                                "row.number & 0xffff"})
        EXPECT_FALSE(testsAgainstNumber(allowed)) << allowed;

    const fs::path root = fs::path(velorin::test::fixturePath("../.."));
    ASSERT_TRUE(fs::exists(root / kNamingHeader)) << root;
    std::ostringstream lines;
    for (const std::string& line : flagTestsAgainstNumbers(root)) lines << line << "\n";
    EXPECT_EQ(lines.str(), "") << "name the bit in " << kNamingHeader << " and test it by its name";
}

// The predicates test the bits they are named after, and the kind tests
// read the kind's byte only.
TEST(FlagWords, PredicatesReadTheirBits) {
    ParamInfo info = ParamInfo("Sel", "Selector", ParamInfo::kInteger, kConvGeneric, 0, 8, 0)
                         .withFlags(ParamInfo::kFlagModSource | ParamInfo::kFlagAutomatable);
    EXPECT_TRUE(info.isModSourceSelector());
    EXPECT_TRUE(info.isAutomatable());
    EXPECT_FALSE(info.isHidden());
    EXPECT_FALSE(info.isNeverSaved());
    EXPECT_TRUE(info.hasFlag(ParamInfo::kFlagModSource | ParamInfo::kFlagAutomatable));
    EXPECT_FALSE(info.hasFlag(ParamInfo::kFlagModSource | ParamInfo::kFlagHidden));
    EXPECT_TRUE(info.hasAnyFlag(ParamInfo::kFlagModSource | ParamInfo::kFlagHidden));

    info.kind = ParamInfo::kContinuous;  // a selector must be an integer
    EXPECT_FALSE(info.isModSourceSelector());

    const ParamInfo text("Name", "Name", ParamInfo::kKindText, kConvGeneric, 0, 32, 0);
    EXPECT_TRUE(text.isComplex());
    EXPECT_TRUE(text.isText());
    EXPECT_FALSE(ParamInfo("Lvl", "Levels", ParamInfo::kKindLevels, kConvGeneric, 0, 16, 1).isText());

    const ParamInfo live = ParamInfo("KeyP", "Keys", ParamInfo::kKindLevels, kConvGeneric, 0, 16, 1)
                               .withFlags(ParamInfo::kFlagNotSaved)
                               .withFlags2(ParamInfo::kFlag2Immediate);
    EXPECT_TRUE(live.isNeverSaved());
    EXPECT_TRUE(live.isImmediate());
    EXPECT_FALSE(live.isHidden());
}

}  // namespace

/*
 * Checks three things around a sound set: the findings on its config.json, the receipt stored for
 * an installed title, and the turning of a title into a file name. The config cases go through
 * verify(), which builds a real zip around the given text and hands back the report, and the
 * findings are then compared as whole lines. The receipt cases write or damage the file that
 * receiptPath() names and read it back by the same maker, product and title. Receipts are read
 * tolerantly: a missing or damaged one gives an empty result, which lastInstallWindow() turns into
 * 0, 0.
 */
#include "archives/OX_ArchiveConfig.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include "OrvexFrame/files/LogCapture.h"
#include "RawZip.h"
#include "TestEnv.h"

namespace fa = OX_FileArchive;
using velorin::test::LogCapture;
using velorin::test::makeTempDir;
using velorin::test::RawZip;

namespace {

// Makes a zip whose only member is config.json with the given text, loads it and runs checkConfig
// on it. The report is returned by value, so it outlives the reader and the log capture, which end
// with this call.
fa::VerifyReport verify(const std::string& config) {
    const std::string path = makeTempDir("verify") + "/set.zka-soundset";
    RawZip raw;
    raw.add("config.json", config);
    raw.write(path);
    LogCapture quiet;
    fa::ZIP::Reader reader;
    reader.load(path, fa::Reader::RootPathType::Contents);
    fa::VerifyReport report;
    fa::checkConfig(reader, report);
    return report;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const char* kComplete = R"({"type": "zka-soundset", "manufacturer": "z-ka", "main_product": "Velorin",
    "sub_product": ["Velorin", "Strion2"], "min_product_version": "1.2.3", "title": "Pads", "revision": 3,
    "author": "A. Author"})";

}  // namespace

TEST(VerifyConfig, ACompleteFilePassesWithNotes) {
    const auto report = verify(kComplete);
    EXPECT_TRUE(report.errors.empty()) << (report.errors.empty() ? "" : report.errors[0]);
    EXPECT_TRUE(contains(report.notes, "'config.json' found."));
    // An array is told in brackets with each string in single quotes, and the integer 3 in the
    // next check is quoted as its digits.
    EXPECT_TRUE(contains(report.notes, "config: key 'sub_product' has values: ['Velorin', 'Strion2']."));
    EXPECT_TRUE(contains(report.notes, "config: key 'revision' has value '3'."));
    EXPECT_TRUE(contains(report.notes, "config: key 'copyright' not set."));  // optional
}

TEST(VerifyConfig, EachFindingHasItsLine) {
    // `error` is the exact line expected among the report's errors. An empty one selects the
    // malformed branch of the loop, where only the start of the last error is compared.
    struct Case {
        std::string config;
        std::string error;
    };
    const std::vector<Case> cases = {
        {R"({"type": "zka-soundset", "title": " Pads"})",
         "config: key 'title' has value ' Pads' which should be trimmed to 'Pads'."},
        {R"({"title": "Pads"})", "config: missing key 'revision'."},
        {R"({"revision": 3.0})", "config: key 'revision' is not of type integer."},
        {R"({"min_product_version": "1.2.3.4"})",
         "config: key 'min_product_version' value '1.2.3.4' has not the correct format of 'x', 'x.x' or 'x.x.x'"},
        {R"({"min_product_version": "1..2"})",
         "config: key 'min_product_version' value '1..2' has not the correct format of 'x', 'x.x' or 'x.x.x'"},
        {R"({"min_product_version": "1.2."})",
         "config: key 'min_product_version' value '1.2.' has not the correct format of 'x', 'x.x' or 'x.x.x'"},
        {R"({"min_product_version": "1.b"})", "config: key 'min_product_version' has invalid string value '1.b'."},
        {R"({"min_product_version": 2})", "config: key 'min_product_version' is not of type string."},
        {R"({"sub_product": 4})", "config: wrong type of key 'sub_product'."},
        {R"({"sub_product": ["a", 4]})", ""},  // malformed, see below
        {"{not json", ""},
    };
    for (const Case& c : cases) {
        const auto report = verify(c.config);
        if (c.error.empty()) {
            ASSERT_FALSE(report.errors.empty()) << c.config;
            // rfind with position 0 can match only at the start, so this tests a prefix and leaves
            // the reason after the quote open. The last error is taken because other findings may
            // come before the one that ends the check.
            EXPECT_EQ(report.errors.back().rfind("config: file malformed: '", 0), 0u) << report.errors.back();
        } else {
            EXPECT_TRUE(contains(report.errors, c.error)) << c.config;
        }
    }
    // A missing author is a note and not an error, unlike a missing revision in the cases above.
    const auto noAuthor = verify(R"({"title": "T"})");
    EXPECT_TRUE(contains(noAuthor.notes, "config: key 'author' not set."));
    EXPECT_FALSE(contains(noAuthor.errors, "config: key 'author' not set."));

    // A zip without the file; a folder without it (its reader finds an empty view).
    const std::string dir = makeTempDir("nofile");
    RawZip raw;
    raw.add("a.txt", "a");
    raw.write(dir + "/set.zip");
    LogCapture quiet;
    fa::ZIP::Reader zip;
    zip.load(dir + "/set.zip", fa::Reader::RootPathType::Contents);
    fa::VerifyReport report;
    fa::checkConfig(zip, report);
    // The whole list is compared: without the file there is one error, and no lines about missing
    // keys follow it.
    EXPECT_EQ(report.errors, (std::vector<std::string>{"config: file 'config.json' not found"}));
}

TEST(Receipt, WrittenAsTheGoldenFileAndReadBack) {
    // The last argument is the start and end of the install, which lastInstallWindow() gives back
    // below as 100 and 200.
    ASSERT_TRUE(fa::writeReceipt("z-ka", "Velorin", "Velorin", 66051, "Pads \u00fc", 3, {100, 200}));
    const auto path = fa::receiptPath("z-ka", "Velorin", "Pads \u00fc");
    ASSERT_TRUE(path);
    EXPECT_EQ(boost::filesystem::path(*path).filename().string(), "Pads \u00fc.json");
    // The full text is compared, so a changed key order or spacing fails as well as a changed
    // value.
    EXPECT_EQ(velorin::test::readFile(*path), velorin::test::readFile(velorin::test::fixturePath("archives/receipt.json")));
    const auto receipt = fa::readReceipt("z-ka", "Velorin", "Pads \u00fc");
    ASSERT_TRUE(receipt);
    EXPECT_EQ(fa::lastInstallWindow(receipt), (std::pair<uint64_t, uint64_t>{100, 200}));
    // The fallbacks of the window: no receipt gives 0, 0; a start of 100 without an end gives 100,
    // 100; a start that is text instead of a number gives 0, 0 and does not throw.
    EXPECT_EQ(fa::lastInstallWindow(std::nullopt), (std::pair<uint64_t, uint64_t>{0, 0}));
    EXPECT_EQ(fa::lastInstallWindow(nlohmann::json::parse(R"({"LastInstallDateStarted": 100})")),
              (std::pair<uint64_t, uint64_t>{100, 100}));
    EXPECT_EQ(fa::lastInstallWindow(nlohmann::json::parse(R"({"LastInstallDateStarted": "soon"})")),
              (std::pair<uint64_t, uint64_t>{0, 0}));
    EXPECT_FALSE(fa::readReceipt("z-ka", "Velorin", "Never installed"));
}

TEST(Receipt, ADamagedReceiptCountsAsNone) {
    const auto path = fa::receiptPath("z-ka", "Velorin", "Broken");
    ASSERT_TRUE(path);
    // The text stops after the colon, as a file cut off in the middle of writing would.
    velorin::test::writeFile(*path, "{\"LastInstallDateStarted\": ");
    LogCapture log;
    EXPECT_FALSE(fa::readReceipt("z-ka", "Velorin", "Broken"));
    EXPECT_TRUE(log.hasPart("Error: install receipt '" + *path + "' is damaged and is ignored - "));
}

TEST(Receipt, TitlesBecomeSafeFileNames) {
    // Slashes, backslashes and line breaks become underscores, and so does a leading dot.
    // "../../etc/x" first turns into ".._.._etc_x" and then, with its first dot replaced, into
    // "_._.._etc_x"; dots further in stay. An empty title gives "_", so there is still a name to
    // put before ".json".
    const std::pair<std::string, std::string> cases[] = {
        {"Pads", "Pads"},       {"A.B", "A.B"},           {"../../etc/x", "_._.._etc_x"},
        {"a\\b", "a_b"},        {"line\nbreak", "line_break"}, {"", "_"},
        {".hidden", "_hidden"},
    };
    for (const auto& [title, safe] : cases) EXPECT_EQ(fa::fileNameSafeTitle(title), safe) << title;
    // 199 letters and two characters of two bytes make 203 bytes. Half a character would be
    // invalid UTF-8, so the cut moves back to 199 bytes.
    std::string longTitle(199, 'a');
    longTitle += "\u00fc\u00fc";  // the cut falls inside the first two-byte character
    EXPECT_EQ(fa::fileNameSafeTitle(longTitle), std::string(199, 'a'));
    const auto path = fa::receiptPath("z-ka", "Velorin", "../../escape");
    ASSERT_TRUE(path);
    // With its separators replaced the title is a single path component, so the file stays
    // directly in the Receipts folder.
    EXPECT_EQ(boost::filesystem::path(*path).parent_path().filename().string(), "Receipts");
}

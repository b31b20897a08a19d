#include "OrvexFrame/files/OX_FileArchiveConfig.h"

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "RawZip.h"
#include "TestEnv.h"

namespace fa = OX_FileArchive;
using velorin::test::LogCapture;
using velorin::test::makeTempDir;
using velorin::test::RawZip;
using velorin::test::writeFile;

namespace {

// A zip reader over a sound set whose "config.json" is `config`.
std::unique_ptr<fa::ZIP::Reader> loaded(const std::string& config, const std::string& name = "set.zka-soundset") {
    const std::string path = makeTempDir("config") + "/" + name;
    RawZip raw;
    raw.add("config.json", config);
    raw.add("Presets/a.vxp", "#OX=Velorin");
    raw.write(path);
    auto reader = std::make_unique<fa::ZIP::Reader>();
    reader->load(path, fa::Reader::RootPathType::Contents);
    return reader;
}

}  // namespace

TEST(ArchiveConfig, SplitByRegex) {
    const std::regex dot("[.]");
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"1.2.3", {"1", "2", "3"}}, {".5", {"", "5"}}, {"1.2.", {"1", "2"}},
        {"", {}},                   {"7", {"7"}},      {"1..2", {"1", "", "2"}},
    };
    for (const auto& [text, pieces] : cases) EXPECT_EQ(splitStringByRegex(text, dot), pieces) << text;
}

// A version packs into one number; one that cannot be read (another form, a
// part out of range, a number instead of a text) asks for a version no
// product has, so the set is refused rather than installed anyway.
TEST(ArchiveConfig, VersionsPackIntoOneNumber) {
    constexpr uint32_t kNone = fa::kUnreadableVersion;
    struct Case {
        std::string value;  // as written in the JSON
        uint32_t stored;
    };
    const Case cases[] = {
        {"\"2.1\"", 131328},      {"\"1.2.3\"", 66051},       {"\"2\"", 131072},
        {"\"65535.255.254\"", 0xfffffffeu},
        {"\"1.2.3.4\"", kNone},   {"\"1..2\"", kNone},        {"\"x.1\"", kNone},
        {"\"3 beta\"", kNone},    {"\"\"", kNone},            {"\"4000000000\"", kNone},
        {"\"65536\"", kNone},     {"\"1.256\"", kNone},       {"4000000000", kNone},
        {"2", kNone},             {"[2, 1]", kNone},
    };
    for (const Case& c : cases) {
        LogCapture log;
        auto reader = loaded(R"({"type": "zka-soundset", "min_product_version": )" + c.value + "}");
        const uint32_t* stored = reader->findUserData<uint32_t>("min_product_version");
        ASSERT_NE(stored, nullptr) << c.value;
        EXPECT_EQ(*stored, c.stored) << c.value;
        EXPECT_EQ(log.hasPart("no product version satisfies it"), c.stored == kNone) << c.value;
    }
}

TEST(ArchiveConfig, LoaderStoresKeysWithTheirTypes) {
    LogCapture log;
    auto reader = loaded(R"({"type": "zka-soundset", "manufacturer": "z-ka", "main_product": "Velorin",
        "sub_product": ["Velorin", "Strion2"], "min_product_version": "1.2", "title": " Pads",
        "revision": 7, "install_nks_content": "yes"})");
    EXPECT_EQ(reader->getUserData<std::string>("manufacturer"), "z-ka");
    EXPECT_EQ(reader->getUserData<std::vector<std::string>>("sub_product"),
              (std::vector<std::string>{"Velorin", "Strion2"}));
    EXPECT_EQ(reader->getUserData<int32_t>("revision"), 7);
    EXPECT_EQ(reader->getTitle(), " Pads");  // the loader does not judge; the verifier does
    EXPECT_THROW(reader->getUserData<int64_t>("revision"), std::bad_any_cast);
    EXPECT_TRUE(log.has("Warning: " + reader->getPath() + " missed key 'author' in config file."));
    EXPECT_FALSE(reader->hasUserData("author"));

    // One string is a list of one; a revision with a fraction is no integer.
    LogCapture log2;
    auto single = loaded(R"({"type": "zka-soundset", "sub_product": "Velorin", "revision": 3.0})");
    EXPECT_EQ(single->getUserData<std::vector<std::string>>("sub_product"), (std::vector<std::string>{"Velorin"}));
    EXPECT_FALSE(single->hasUserData("revision"));
    EXPECT_TRUE(log2.has("Error: config file of " + single->getPath() + " key 'revision' is not of type integer."));
}

TEST(ArchiveConfig, TypeDecidesWhatIsLoaded) {
    {
        auto locale = loaded(R"({"type": "zka-locale", "language": "de", "revision": 2, "title": "Deutsch"})");
        EXPECT_EQ(locale->getUserData<std::string>("language"), "de");
        EXPECT_FALSE(locale->hasUserData("title"));
        EXPECT_TRUE(locale->loadConfig());
    }
    {
        LogCapture log;
        auto untyped = loaded(R"({"type": 5, "title": "T"})");
        EXPECT_TRUE(log.has("Error: config file of '" + untyped->getPath() + "' hasn't required key 'type'."));
        EXPECT_EQ(untyped->getTitle(), "T");
    }
    {
        auto other = loaded(R"({"type": "something", "title": "T"})");
        EXPECT_FALSE(other->loadConfig());
        EXPECT_EQ(other->getTitle(), "set.zka-soundset");
    }
    {
        // An element that is not a string makes the file malformed; keys read before it stay.
        LogCapture log;
        auto mixed = loaded(R"({"type": "zka-soundset", "manufacturer": "z-ka", "sub_product": ["A", 1]})");
        EXPECT_TRUE(log.hasPart("Error: config file malformed - "));
        EXPECT_EQ(mixed->getUserData<std::string>("manufacturer"), "z-ka");
        EXPECT_FALSE(mixed->hasUserData("sub_product"));
    }
}

TEST(ArchiveConfig, MissingOrOversizedConfigFiles) {
    // A configuration in a sub-folder is none: quiet, and the title is the file name.
    const std::string dir = makeTempDir("noconfig");
    RawZip raw;
    raw.add("sub/config.json", R"({"title": "Hidden"})");
    raw.write(dir + "/set.zip");
    LogCapture log;
    fa::ZIP::Reader zip;
    ASSERT_TRUE(zip.load(dir + "/set.zip", fa::Reader::RootPathType::Contents));
    EXPECT_EQ(zip.getTitle(), "set.zip");
    EXPECT_TRUE(log.lines().empty());

    // A folder without one: the empty view is malformed JSON.
    fa::DIR::Reader folder;
    writeFile(dir + "/folder/a.txt", "a");
    ASSERT_TRUE(folder.load(dir + "/folder", fa::Reader::RootPathType::Contents));
    EXPECT_TRUE(log.hasPart("Error: config file malformed - "));
    EXPECT_TRUE(fa::hasConfigFile(dir + "/folder") == false);

    fa::Limits small;
    small.configBytes = 64;
    fa::ScopedArchiveLimits lowered(small);
    auto big = loaded(R"({"type": "zka-soundset", "title": ")" + std::string(100, 't') + "\"}");
    EXPECT_EQ(big->getTitle(), "set.zka-soundset");
    EXPECT_TRUE(log.has("Error: config file of '" + big->getPath() + "' is larger than 64 bytes."));
}

// Hostile input for the meta-block reader, the tag list builder and the NKS
// map parser: seeded mutations of the fuzz fixtures. Nothing may crash or
// read outside the text; the builder may only refuse with runtime_error.
#include <gtest/gtest.h>

#include <random>

#include "OrvexFrame/files/LogCapture.h"
#include "TestEnv.h"
#include "TextMutation.h"
#include "presets/OX_PresetMeta.h"
#include "presets/OX_PresetSearch.h"
#include "presets/OX_Sqlite.h"
#include "presets/OX_TagsDatabase.h"

namespace {

// In the first test, one mutated text passes through the preset reader, the tag list builder and
// the map parser in turn, whatever format its fixture has. The delegate here takes the reader's
// callbacks without a database; the builder takes them with one. The second test follows mutated
// search text to a prepared and stepped statement.
std::string mutate(const std::string& seed, std::mt19937& random) {
    return velorin::test::mutateText(seed, random, ":'/*\\,\r\n \t@M\xc3\x8e", 200);
}

class Counter : public OX_Parser::Delegate {
public:
    size_t bytes = 0;
    void favouritesCount(int) override {}
    void beginKey(std::string_view k) override { bytes += k.size(); }
    void tagValue(std::string_view, std::string_view g, std::optional<std::string_view> s) override {
        bytes += g.size() + (s ? s->size() : 0);
    }
    void value(std::string_view, std::string_view, std::string_view v, std::optional<std::string_view> s,
               int) override {
        bytes += v.size() + (s ? s->size() : 0);
    }
    bool finish() override { return true; }
    // The parity of the bytes counted so far decides, so the answer varies with the input: after a
    // 4-byte key and a 3-byte value the sum is 7 and list tags are wanted.
    bool wantsListTags() override { return (bytes & 1) != 0; }
    bool requiresMetaHeader() override { return false; }
    void groupsDisplayed(bool) override {}
};

}  // namespace

TEST(PresetsMutation, ReadersSurviveMutatedFiles) {
    velorin::test::LogCapture quiet;
    const std::string seeds[] = {
        velorin::test::readFile(velorin::test::fixturePath("fuzz/presetmeta/canonical.vxp")),
        velorin::test::readFile(velorin::test::fixturePath("fuzz/presetmeta/macroman.vxp")),
        velorin::test::readFile(velorin::test::fixturePath("fuzz/tagsdatabase/Velorin_Presets.tags")),
        velorin::test::readFile(velorin::test::fixturePath("fuzz/tagsdatabase/Velorin_Presets.nksmap")),
    };
    for (const std::string& s : seeds) ASSERT_FALSE(s.empty());
    std::mt19937 random(61);
    for (int round = 0; round < 300; ++round) {
        // Rounds cycle through the four fixtures, 75 each, and start from the unmodified text, so
        // damage does not pile up; round 5 mutates seeds[1].
        const std::string text = mutate(seeds[round % 4], random);
        Counter c;
        OX_Parser::parseMeta(text, c);
        EXPECT_LE(OX_Parser::findMetaBlockEnd(text), text.size());
        OX_Sqlite::Database db(":memory:");
        OX_Tags::createTagTables(db, "Mutated_Presets");
        // The constructor and the parse may both refuse, so both stand inside the try. The map
        // parser below runs outside it, also after a refusal, so an exception from it fails the
        // test.
        try {
            OX_Tags::DatabaseCreationDelegate builder(db);
            OX_Parser::parseMeta(text, builder);
        } catch (const std::runtime_error&) {
        }
        OX_Tags::parseNKSMappingText(text, "m.nksmap", db);
    }
}

// Any search text gives valid SQL: mutated search lines are parsed, turned
// into a text condition and prepared against the presets table.
TEST(PresetsMutation, AnySearchTextGivesValidSql) {
    OX_Sqlite::Database db(":memory:");
    // SQLite resolves column names when it prepares a statement, so the columns must exist; with
    // no rows, step() has to return false.
    db.exec("CREATE TABLE presets(presetID INTEGER, name TEXT, author TEXT, desc TEXT, use TEXT, bank TEXT);");
    const std::string seed = "bass (name:\"lead pad\" OR author=Jo*) NOT desc:x AND ( use: ) #Bass:Sub 'q' %_\\";
    std::mt19937 random(63);
    for (int round = 0; round < 2000; ++round) {
        const std::string text = velorin::test::mutateText(seed, random, "():=\"#* NOTANDOR'%_\\", 40);
        const auto [freeText, tagTerms] = OX_Presets::SearchItem::tokenize(text);
        const OX_Presets::Fragment condition =
            OX_Presets::SearchQuery::textCondition(OX_Presets::SearchQuery::splitTerms(freeText));
        // An empty condition would leave WHERE with nothing after it, a syntax error.
        if (condition.empty()) continue;
        OX_Sqlite::Statement s(db, "SELECT presetID FROM presets WHERE " + condition.sql + ";");
        // SQLite numbers parameters from 1, so params[0] goes to position 1.
        for (size_t i = 0; i < condition.params.size(); ++i) s.bind(static_cast<int>(i + 1), condition.params[i]);
        EXPECT_FALSE(s.step()) << text;
    }
}

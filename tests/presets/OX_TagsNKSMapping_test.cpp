// The NKS map parser: header checks, argument counts, vocabulary checks,
// line numbers with CR LF and arguments too short to hold their quotes.
#include <gtest/gtest.h>

#include "OrvexFrame/files/LogCapture.h"
#include "TagsTestKit.h"

namespace {

// Parses one map text into a database of its own, so rows and errors of one case do not reach the
// next.
struct MapRun {
    velorin::test::LogCapture log;
    std::unique_ptr<OX_Sqlite::Database> db;
    int errors = 0;

    explicit MapRun(const std::string& text) {
        db = std::make_unique<OX_Sqlite::Database>(velorin::test::makeTempDir("nksmap") + "/t.tagsdb");
        OX_Tags::createTagTables(*db, "Velorin_Presets");
        errors = OX_Tags::parseNKSMappingText(text, "m.nksmap", *db);
    }
    int64_t count(const char* table) const {
        return OX_Sqlite::queryInt64(*db, std::string("SELECT count(*) FROM ") + table + ";");
    }
};

}  // namespace

TEST(TagsNKSMapping, WithoutHeaderTwoErrorsAtTheFirstKeyword) {
    MapRun r("Category, 'Bass', 'Sub', 'Bass', 'Synth'\nMode, 'Analog'\n");
    // The header is checked once, not per keyword: two keyword lines without kind and version give
    // 2 errors, not 4.
    EXPECT_EQ(r.errors, 2);
    EXPECT_TRUE(r.log.has("ERROR: NKSMap needs 'Synth' or 'FX' before map keywords."));
    EXPECT_TRUE(r.log.has("ERROR: NKSMap needs 'NKSVersion=1.0' or 'NKSVersion=1.5' before map keywords."));
    EXPECT_TRUE(r.log.has("nksmap file 'm.nksmap' parsed with 2 errors."));
    // Checked as an instrument map of NKS 1.5 all the same.
    EXPECT_EQ(r.count("NKSTypes"), 1);
    EXPECT_EQ(r.count("NKSPreDefinedModes"), 1);
}

TEST(TagsNKSMapping, LinesAndErrors) {
    struct Case {
        const char* name;
        std::string text;
        int errors;
        const char* logLine;  // "" for none expected
        const char* table;
        int64_t rows;
    };
    const std::string head = "Synth\r\nNKSVersion=1.5\r\n";
    // In these cases a line with an error stores no row and a line without one stores exactly one.
    // Category may leave out its fourth argument, MonoCategory may not.
    const Case cases[] = {
        {"CR LF: the second line is line 3", "Synth\r\nbogus\r\n", 1, "ERROR(line 3): keyword bogus not recognized.",
         "NKSTypes", 0},
        {"lower-case keyword", "Synth\nNKSVersion=1.5\ncategory, 'Bass', 'Sub', 'Bass'\n", 1,
         "ERROR(line 3): keyword category not recognized.", "NKSTypes", 0},
        {"comment and blank lines count", "Synth\n\n// c\nNKSVersion=1.5\nMode, 'Nope'\n", 1,
         "ERROR(line 5): ''Nope'' is not a correct predefinded NKS mode!", "NKSPreDefinedModes", 0},
        {"category with three arguments stores an empty sub-type", head + "Category, 'Bass', 'Sub', 'Bass'\n", 0, "",
         "NKSTypes", 1},
        {"mono category with three arguments", head + "MonoCategory, 'Bass', 'Sub', 'Bass'\n", 1,
         "ERROR(line 5): keyword MonoCategory expects 4 arguments.", "NKSTypes", 0},
        {"unknown type pair", head + "Category, 'Bass', 'Sub', 'Bass', 'Sub Bass'\n", 1,
         "ERROR(5): 'Bass':'Sub Bass' is not a correct NKS type! (mapped from 'Bass':'Sub')", "NKSTypes", 0},
        {"feature in an effect", "FX\nNKSVersion=1.5\nFeature, 'Mono', 'Bass'\n", 1,
         "ERROR(line 3): used keyword Feature in an effect! use 'Application' instead.", "NKSFeatureApplicationModes",
         0},
        {"application in an effect", "FX\nNKSVersion=1.5\nApplication, 'Wide', 'Mixbus'\n", 0, "",
         "NKSFeatureApplicationModes", 1},
        {"NKS 1.0 terms", "Synth\nNKSVersion=1.0\nCharacter, 'Slow', 'Slow Attack'\n", 0, "", "NKSCharacterModes", 1},
        {"argument too short for its quotes", head + "Mode, x\n", 1,
         "ERROR(line 5): argument 'x' of keyword Mode is not quoted.", "NKSPreDefinedModes", 0},
        {"empty argument", head + "Type, '', 'Basic'\n", 1, "", "NKSPreDefinedTypes", 0},
        {"hostile text stays a value", head + "CategoryMode, 'x'');DROP TABLE tags;--', 'Warm', 'Analog'\n", 0, "",
         "NKSCategoryModes", 1},
    };
    for (const Case& c : cases) {
        MapRun r(c.text);
        EXPECT_EQ(r.errors, c.errors) << c.name;
        // The empty-argument case expects an error but names no message, so there only the error
        // count and the tables are checked.
        if (*c.logLine) {
            EXPECT_TRUE(r.log.has(c.logLine)) << c.name;
        }
        EXPECT_EQ(r.count(c.table), c.rows) << c.name;
        // One case carries a DROP TABLE inside its quoted argument; the tags table must still
        // exist after its row was stored.
        EXPECT_TRUE(r.db->objectExists("tags", "table")) << c.name;
    }
}

TEST(TagsNKSMapping, HeadersSetKindAndVersion) {
    MapRun r("FX\nNKSVersion=2.0\n");
    // A header with no keywords after it is no error, and 2.0 is accepted beside 1.0 and 1.5; it
    // reads back as 2.
    EXPECT_EQ(r.errors, 0);
    EXPECT_EQ(OX_Sqlite::queryInt64(*r.db, "SELECT NKSKind FROM tagGlobals;"), 1);
    EXPECT_EQ(OX_Sqlite::queryInt64(*r.db, "SELECT NKSVersion FROM tagGlobals;"), 2);
    // Even an empty text leaves a globals row to read, with version 1.
    MapRun none("");
    EXPECT_EQ(OX_Sqlite::queryInt64(*none.db, "SELECT NKSVersion FROM tagGlobals;"), 1);
}

// The loaded tag description: lookups, name renderings, typed tag lists,
// the NKS mapping read back from the tables, and old tags databases.
#include <gtest/gtest.h>

#include <strings.h>

#include <cstring>

#include "OrvexFrame/files/LogCapture.h"
#include "TagsTestKit.h"
#include "presets/tags/NKS_DefaultMapping.h"

using velorin::test::AttachedTags;
using velorin::test::TagFiles;
using OX_Tags::Description;

namespace {

// Builds the tag files and loads them once per test. Members are destroyed in reverse order, so
// the description goes before the files it was read from.
struct Loaded {
    TagFiles files;
    OX_Tags::Description d;
    Loaded() {
        // A fatal ASSERT cannot be used in a constructor, so a failed build is only recorded here
        // and the load below still runs.
        EXPECT_EQ(files.build(), 1);
        // The attached database is a temporary that ends with this statement, so the lookups in
        // the tests must work from the description alone.
        d = AttachedTags(files.tagsdb).load();
    }
};

}  // namespace

TEST(TagsDescription, LookupsAndRenderings) {
    velorin::test::LogCapture quiet;
    Loaded l;
    const Description& d = l.d;
    // Groups: 0 Favourites, 1 Categories, 2 Bass, 3 Pads, 4 Features, 5 Character.
    ASSERT_EQ(d.groups.size(), 6u);
    EXPECT_EQ(d.NKSKind, 0);
    EXPECT_EQ(d.groups[4]->displayName, "Features");  // instrument
    EXPECT_EQ(d.findGroupOfTag(20001)->name, "Bass");
    EXPECT_EQ(d.findGroupOfTag(40000)->name, "Features");
    EXPECT_EQ(d.findGroupOfTag(999999), nullptr);
    // Tag 20000 shares its group's name and renders as plain Bass, while 20001 gets the group
    // prefix. Tag 50000 of the top-level group Character has no prefix either.
    EXPECT_EQ(d.getTagName(20000, Description::kGroupAndName), "Bass");
    EXPECT_EQ(d.getTagName(20001, Description::kGroupAndName), "Bass:Sub");
    EXPECT_EQ(d.getTagName(50000, Description::kGroupAndName), "Dark");
    EXPECT_EQ(d.getTagName(3, Description::kAltName), "3");
    EXPECT_EQ(d.getTagName(0, Description::kAltName), "Junk");
    EXPECT_EQ(d.getTagName(777777, Description::kName), "");
    EXPECT_EQ(d.findGroupByNameOrAlt("Pad Sounds")->name, "Pads");
    // For a group with sub-groups the count is of those, Bass and Pads; for Bass it is of its own
    // tags, 20000 to 20003.
    EXPECT_EQ(d.countEntries(*d.groups[1]), 2);  // sub-groups of Categories
    EXPECT_EQ(d.countEntries(*d.groups[2]), 4);
    EXPECT_EQ(d.maxChildTagIndex(*d.groups[1]), 3);
    EXPECT_EQ(d.joinTagNames({}), "");
    EXPECT_EQ(d.joinTagNames({20001, 30000, 50001}), "Bass:Sub, Pads, Bright");
    // Typed lists: trimmed, deduplicated, sorted; unknown pieces dropped.
    EXPECT_EQ(d.parseTagNames(" Dark , Soft,Dark, nothing", *d.groups[5]), (std::vector<long long>{50000, 50002}));
    // The result is in order of ID, not as typed: Bass:Acid (20003) comes before Pads (30000). A
    // group can be typed by its alternative name, so Pad Sounds:Cold finds 30002.
    EXPECT_EQ(d.parseTagNames("Pads, Bass:Acid, Pad Sounds:Cold", *d.groups[1]),
              (std::vector<long long>{20003, 30000, 30002}));
    // Search paths.
    EXPECT_EQ(d.findTagsByName("cat:bass:sub", &strcasecmp), (std::vector<long long>{20001}));
    EXPECT_EQ(d.findTagsByName("bass:sub", &strcasecmp), (std::vector<long long>{20001}));
    // A path may leave out the top-level part, but a wrong one is not ignored: Kind:Bass:Sub finds
    // nothing although bass:sub alone does.
    EXPECT_TRUE(d.findTagsByName("Kind:Bass:Sub", &strcasecmp).empty());
    EXPECT_EQ(d.findTagsByName("Bass", &std::strcmp), (std::vector<long long>{20000}));
    // Selections of a top-level group.
    const std::map<int64_t, std::vector<long long>> selection{{2, {20000, 20002}}, {5, {50001}}};
    // Group 1 has no entry of its own in the selection; its names come from sub-group 2. The
    // prefix is kept here, so 20000 reads Bass:Bass and not the plain Bass of getTagName.
    const auto cats = d.collectGroupTags(1, selection);
    ASSERT_EQ(cats.size(), 2u);
    EXPECT_EQ(cats[0].name, "Bass:Bass");
    EXPECT_EQ(cats[1].name, "Bass:Synth");
    const auto chars = d.collectGroupTags(5, selection);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].name, "Bright");
    EXPECT_EQ(d.getFavouriteTagID(97), 97);
    EXPECT_EQ(d.getFavouriteTagID(98), -1);
    EXPECT_EQ(d.getFavouriteTagID(-1), -1);
}

TEST(TagsDescription, NKSMappingReadBackFromTheTables) {
    velorin::test::LogCapture quiet;
    Loaded l;
    const NKS_DefaultMapping* m = l.d.getNKSMapping();
    ASSERT_NE(m, nullptr);
    using P = NKS_StringPair;
    EXPECT_EQ(m->typesForCategory(P("Bass", "Sub"), {}, {}, l.d), (std::vector<P>{{"Bass", "Synth"}}));
    // With Mono in the second argument Bass:Acid maps to Bass:Line; the next check makes the same
    // call without it and gets an empty list.
    EXPECT_EQ(m->typesForCategory(P("Bass", "Acid"), {"Mono"}, {}, l.d), (std::vector<P>{{"Bass", "Line"}}));
    EXPECT_TRUE(m->typesForCategory(P("Bass", "Acid"), {}, {}, l.d).empty());
    EXPECT_EQ(m->modesForFeature("Mono", {}, {}, l.d), std::vector<std::string>{"Monophonic"});
    EXPECT_EQ(m->modesForCharacter("Dark", {}, {}, l.d), std::vector<std::string>{"Dark"});
    EXPECT_EQ(m->modesForCategory(P("Pad Sounds", "Warm"), {}, {}, l.d), std::vector<std::string>{"Layered"});
    EXPECT_EQ(m->getPreDefinedTypes(), (std::vector<P>{{"Synth Pad", "Basic"}}));
    EXPECT_EQ(m->getPreDefinedModes(), std::vector<std::string>{"Analog"});
}

TEST(TagsDescription, OldTagsDatabasesLoadWithFallbacks) {
    velorin::test::LogCapture log;
    const std::string path = velorin::test::makeTempDir("oldtags") + "/old.tagsdb";
    {
        // The inner scope destroys this connection before the load opens the same path. The schema
        // lacks displaysGroups, NKSKind and NKSVersion, and tag 5 names a group 77 that has no
        // row.
        OX_Sqlite::Database db(path);
        db.exec("CREATE TABLE tagGlobals(version INT, product TEXT, creation INT);"
                "INSERT INTO tagGlobals VALUES(1,'x',5);"
                "CREATE TABLE tagGroups(tagGroupID INTEGER PRIMARY KEY, name TEXT, mode INTEGER, parentID INTEGER, "
                "alt TEXT);"
                "CREATE TABLE tags(tagID INTEGER PRIMARY KEY, name TEXT, tagGroupID INTEGER, alt TEXT);"
                "INSERT INTO tagGroups VALUES(0,'Favourites',2,NULL,NULL);"
                "INSERT INTO tags VALUES(0,'Junk',0,NULL);"
                "INSERT INTO tags VALUES(5,'Stray',77,NULL);");
    }
    const Description d = AttachedTags(path).load();
    EXPECT_TRUE(log.has("ERROR: .tagsdb file is out of date. The displaysGroups or NKSKind field is missing. Delete "
                        "the .tagsdb file."));
    EXPECT_TRUE(log.has("ERROR: .tagsdb file is out of date. The NKSVersion field is missing. Delete the .tagsdb file."));
    EXPECT_TRUE(d.displaysGroups);
    EXPECT_EQ(d.NKSKind, 0);
    EXPECT_EQ(d.NKSVersion, 1);
    ASSERT_EQ(d.groups.size(), 1u);
    EXPECT_EQ(d.groups[0]->tags.size(), 1u);  // the row of no group is skipped
    EXPECT_EQ(d.getNKSMapping(), nullptr);
}

TEST(TagsDescription, EffectDescriptionShowsFeaturesAsApplication) {
    velorin::test::LogCapture quiet;
    TagFiles f("Favourites: 2\nFeatures:\n'Wide'\n", "FX\nNKSVersion=1.5\n");
    ASSERT_EQ(f.build(), 1);
    const Description d = AttachedTags(f.tagsdb).load();
    EXPECT_EQ(d.NKSKind, 1);
    // The lookup goes by the stored name, which stays Features; only displayName differs with the
    // kind, and the instrument in the first test shows Features.
    const OX_Tags::Group* g = d.findGroupByName("Features", &std::strcmp);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->displayName, "Application");
}

TEST(TagsDescription, SplitAndTrim) {
    EXPECT_TRUE(splitAndTrim("", "[,]").empty());
    EXPECT_EQ(splitAndTrim(" a , b ", "[,]"), (std::vector<std::string>{"a", "b"}));
    // Empty pieces at the start and in the middle are kept, the one after the last comma is
    // dropped: four pieces, not five.
    EXPECT_EQ(splitAndTrim(",a,,b,", "[,]"), (std::vector<std::string>{"", "a", "", "b"}));
    EXPECT_EQ(splitAndTrim("x / y", "[/]"), (std::vector<std::string>{"x", "y"}));
    // One character or a longer pattern: the same pieces.
    for (const char* text : {"a", ",", " , ", "a,", ",a", "a,,b , c,", "  "})
        EXPECT_EQ(splitAndTrim(text, "[,]"), splitAndTrim(text, "[,;]")) << text;
}

// Building the tags database: IDs from a tag list, the favourites group,
// structural errors that keep the previous file, the rebuild decision and
// the predefined searches.
#include <gtest/gtest.h>

#include <cstring>

#include "OrvexFrame/files/LogCapture.h"
#include "KillPoints.h"
#include "SqliteFaults.h"
#include "TagsTestKit.h"

using velorin::test::AttachedTags;
using velorin::test::TagFiles;
namespace kp = velorin::test::killpoints;
namespace sf = velorin::test::sqlitefaults;

namespace {

// Keeps the order in which the tags were loaded, so comparing with range() checks the order and
// the absence of gaps as well as the IDs.
std::vector<int64_t> tagIDs(const OX_Tags::Group& g) {
    std::vector<int64_t> ids;
    for (const auto& t : g.tags) ids.push_back(t.tagID);
    return ids;
}

// Both ends are included: range(0, 97) has 98 values.
std::vector<int64_t> range(int64_t from, int64_t to) {
    std::vector<int64_t> v;
    for (int64_t i = from; i <= to; ++i) v.push_back(i);
    return v;
}

// Opens the file on a connection of its own. A file without a tagGlobals row makes queryInt64
// throw, so a positive result also shows that the settings were written.
int64_t creation(const std::string& tagsdb) {
    OX_Sqlite::Database db(tagsdb);
    return OX_Sqlite::queryInt64(db, "SELECT creation FROM tagGlobals;");
}

// The files of a folder that are a build's temporary ones or their journals.
std::vector<std::string> temporaryFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (boost::filesystem::directory_iterator it(folder), end; it != end; ++it) {
        const std::string name = it->path().filename().string();
        if (name.find(".tmp") != std::string::npos || name.find("-journal") != std::string::npos)
            names.push_back(name);
    }
    return names;
}

}  // namespace

// Each group's tag IDs start at its group number times 10000. Categories is group 1 and holds no
// tags itself, so its sub-categories Bass and Pads start at 20000 and 30000, and Character at
// 40000. A sub-category's own name is its first tag: Bass, Sub, Synth and Acid take 20000 to
// 20003.
TEST(TagsDatabase, TagListGivesGroupsAndTagIDs) {
    TagFiles f("Favourites: 98\n\nCategories:\n'Bass:Sub, Synth, Acid, Pads/Pad Sounds:Warm, Cold'\n\n"
               "Character:\n'Dark, Bright, Soft, Hard'\n");
    ASSERT_EQ(f.build(), 1);
    const OX_Tags::Description d = AttachedTags(f.tagsdb).load();
    ASSERT_EQ(d.groups.size(), 5u);
    const auto& fav = *d.groups[0];
    EXPECT_EQ(fav.name, "Favourites");
    EXPECT_EQ(fav.mode, 0);
    EXPECT_EQ(tagIDs(fav), range(0, 97));
    EXPECT_EQ(fav.tags[0].name, "Junk");
    EXPECT_TRUE(fav.tags[0].altNames.empty());
    EXPECT_EQ(fav.tags[97].name, "Favourite 97");
    EXPECT_EQ(fav.tags[97].altNames, std::vector<std::string>{"97"});
    EXPECT_EQ(d.groups[1]->name, "Categories");
    EXPECT_TRUE(d.groups[1]->tags.empty());
    EXPECT_EQ(d.groups[2]->name, "Bass");
    EXPECT_EQ(d.groups[2]->parentID, 1);
    EXPECT_EQ(tagIDs(*d.groups[2]), range(20000, 20003));
    EXPECT_EQ(d.groups[2]->tags[0].name, "Bass");
    EXPECT_EQ(d.groups[3]->name, "Pads");
    EXPECT_EQ(d.groups[3]->altNames, std::vector<std::string>{"Pad Sounds"});
    EXPECT_EQ(tagIDs(*d.groups[3]), range(30000, 30002));
    EXPECT_EQ(d.groups[4]->mode, 1);
    EXPECT_EQ(tagIDs(*d.groups[4]), range(40000, 40003));
    // Tags of this group are opposites in pairs, in the order of the list: Dark and Bright are
    // 40000 and 40001, Soft and Hard 40002 and 40003.
    EXPECT_EQ(OX_Tags::Group::oppositeTagID(40002), 40003);
    EXPECT_TRUE(d.displaysGroups);
}

// Unlike under "Categories", the sub-category's name does not become a tag. Bass keeps just Sub,
// Synth and Acid, so its IDs end at 20002, and Pads has two tags instead of three.
TEST(TagsDatabase, CategoriesHiddenGivesNoSubCategoryTags) {
    TagFiles f("Favourites: 98\n\nCategoriesHidden:\n'Bass:Sub, Synth, Acid, Pads:Warm, Cold'\n");
    ASSERT_EQ(f.build(), 1);
    const OX_Tags::Description d = AttachedTags(f.tagsdb).load();
    ASSERT_EQ(d.groups.size(), 4u);
    EXPECT_EQ(d.groups[1]->name, "Categories");
    EXPECT_EQ(tagIDs(*d.groups[2]), range(20000, 20002));
    EXPECT_EQ(tagIDs(*d.groups[3]), range(30000, 30001));
    EXPECT_FALSE(d.displaysGroups);
}

TEST(TagsDatabase, FavouritesCountIsClampedAndGroupZeroIsKeptForThem) {
    struct Case {
        const char* list;
        size_t marks;
        const char* secondGroup;
    };
    // The count is held between 2 and 98: 1 becomes 2, 200 becomes 98, and 5 stays as it is.
    const Case cases[] = {
        {"Favourites: 1\nFeatures:\n'A'\n", 2, "Features"},
        {"Favourites: 200\nFeatures:\n'A'\n", 98, "Features"},
        // Not the first key: the marks still are group 0, the first group.
        {"Features:\n'A'\nFavourites: 5\n", 5, "Features"},
        // No favourites key at all: two marks in a group 0 of its own.
        {"Features:\n'A'\n", 2, "Features"},
    };
    for (const Case& c : cases) {
        TagFiles f(c.list);
        ASSERT_EQ(f.build(), 1) << c.list;
        const OX_Tags::Description d = AttachedTags(f.tagsdb).load();
        ASSERT_GE(d.groups.size(), 2u) << c.list;
        EXPECT_EQ(d.groups[0]->tagGroupID, 0) << c.list;
        EXPECT_EQ(d.groups[0]->name, "Favourites") << c.list;
        EXPECT_EQ(d.groups[0]->tags.size(), c.marks) << c.list;
        EXPECT_EQ(d.favouriteMarkCount(), static_cast<int>(c.marks)) << c.list;
        EXPECT_EQ(d.groups[1]->name, c.secondGroup) << c.list;
        EXPECT_EQ(d.groups[1]->tags.at(0).tagID, 10000) << c.list;
        // Marks are numbered from 0, so the count itself is the first index past the end: with 5
        // marks the last valid one is 4, and 5 gives -1.
        EXPECT_EQ(d.getFavouriteTagID(static_cast<int>(c.marks)), -1) << c.list;  // bounded
    }
}

TEST(TagsDatabase, StructuralErrorsThrowAndKeepThePreviousFile) {
    TagFiles f;
    ASSERT_EQ(f.build(), 1);
    const std::string before = velorin::test::readFile(f.tagsdb);
    struct Case {
        const char* list;
        const char* message;
    };
    // Names must be unique within their own scope: tags in a group, groups in the list,
    // sub-categories in a category.
    const Case cases[] = {
        {"Favourites: 2\nFeatures:\n'A, B, A'\n", "tag already registered: A"},
        {"Features:\n'A'\nFeatures:\n'B'\n", "tag list has tag-category with same name: Features"},
        {"Categories:\n'Bass:Sub, Pads:Warm, Bass:Deep'\n", "tag list has sub-category with same name Bass of category Categories"},
    };
    for (const Case& c : cases) {
        velorin::test::writeFile(f.tags, c.list);
        // Writing the list stamps it with the present time, which may equal that of the database
        // just built. Without a clearly newer time the build could take the database as current
        // and never parse the faulty list.
        TagFiles::setTime(f.tags, std::time(nullptr) + 100);  // newer than the database
        try {
            f.build();
            ADD_FAILURE() << "built " << c.list;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Compares the whole file byte by byte, so even a failed build that only touched the
        // settings row would show.
        EXPECT_EQ(velorin::test::readFile(f.tagsdb), before) << c.list;
        EXPECT_EQ(temporaryFiles(f.folder), std::vector<std::string>{});
    }
    // The same name in two groups is fine.
    velorin::test::writeFile(f.tags, "Features:\n'A'\nCharacter:\n'A, B'\n");
    TagFiles::setTime(f.tags, std::time(nullptr) + 200);
    EXPECT_EQ(f.build(), 1);
}

// A build killed before any of its writes leaves the previous file whole
// and nothing beside it that the folder's cleaner does not take: its
// temporary file carries the atomic writer's name and lock, and its journal
// stays in memory.
TEST(TagsDatabase, AKilledBuildLeavesNothingTheCleanerDoesNotTake) {
    velorin::test::LogCapture quiet;
    TagFiles f;
    ASSERT_EQ(f.build(), 1);
    const std::string before = velorin::test::readFile(f.tagsdb);
    TagFiles::setTime(f.tags, std::time(nullptr) + 100);  // to be built again
    const auto watch = [&] { sf::countWrites(f.folder + "/"); };
    // With 0 the child runs to its end. Its number of steps then bounds the loop below, so the
    // test kills the build once at each write, however many there are.
    const kp::Outcome whole = kp::runChild(0, [&] { return f.build() == 1 ? 0 : 1; }, watch);
    ASSERT_EQ(whole.code, 0);
    // With fewer than two writes the loop would hardly test a build interrupted halfway.
    ASSERT_GE(whole.steps, 2);
    for (int at = 1; at <= whole.steps; ++at) {
        SCOPED_TRACE("killed before write " + std::to_string(at));
        // An earlier child may have put a finished database in place, so each round starts from
        // the old bytes again. The file then has the present time, still older than the list set
        // 100 seconds ahead, and the build has work to do.
        velorin::test::writeFile(f.tagsdb, before);
        ASSERT_TRUE(kp::runChild(at, [&] { return f.build() == 1 ? 0 : 1; }, watch).killed);
        const std::string now = velorin::test::readFile(f.tagsdb);
        // Either state is right, depending on whether the kill came before or after the new file
        // took its place. A torn file would fail both checks, or throw when it is opened.
        EXPECT_TRUE(now == before || creation(f.tagsdb) > 0) << "the previous file or a whole new one";
        OX_AtomicFile::removeLeftovers(f.folder);
        EXPECT_EQ(temporaryFiles(f.folder), std::vector<std::string>{});
    }
}

// The names run from t0 to t9999, exactly 10000 tags. Group 1 owns the IDs from 10000 up to group
// 2's start at 20000, and a list that would fill this span completely is already refused.
TEST(TagsDatabase, AGroupOfTenThousandTagsIsAnError) {
    std::string list = "Features:\n'";
    for (int i = 0; i < 10000; ++i) list += (i ? ", t" : "t") + std::to_string(i);
    list += "'\n";
    TagFiles f(list);
    EXPECT_THROW(f.build(), std::runtime_error);
}

// The build's result tells what it did: 0 made a database with the favourites alone, 1 built it
// from the tag list, 2 left the present file as it was.
TEST(TagsDatabase, RebuildDecisionTable) {
    const std::time_t t0 = std::time(nullptr) - 1000;
    struct Case {
        const char* name;
        bool map, list, database;
        int listAge;  // seconds after the database's time; 0 same time
        int want;
        int mapAge = 0;  // the same for the NKS map
    };
    // The map decides whether the list is used at all, and either file being newer than the
    // database is enough for a rebuild. Equal times count as current.
    const Case cases[] = {
        {"no map, no database: created without list", false, true, false, 0, 0},
        {"no map, database present: untouched even when the list is newer", false, true, true, 50, 2},
        {"map, newer list: rebuilt", true, true, true, 50, 1},
        {"map, list of the same time: current", true, true, true, 0, 2},
        {"map newer, list of the same time: rebuilt", true, true, true, 0, 1, 50},
        {"map, database, no list", true, false, true, 0, 2},
        {"map, no database, no list: two marks", true, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        TagFiles f(c.list ? velorin::test::kTagList : "", c.map ? velorin::test::kNKSMap : "");
        if (c.database) {
            // An older database made from another list.
            TagFiles other("Features:\n'X'\n", "");
            // Built without a map, so the result is 0 and this database holds no more than the
            // favourites. That makes it easy to tell from one rebuilt from the list.
            ASSERT_EQ(other.build(), 0);
            boost::filesystem::copy_file(other.tagsdb, f.tagsdb);
            // The times are set after the copy, since copying gives the file its own. Ages count
            // from t0: a listAge of 50 makes the list 50 seconds newer than the database.
            TagFiles::setTime(f.tagsdb, t0);
            if (c.list) TagFiles::setTime(f.tags, t0 + c.listAge);
            if (c.map) TagFiles::setTime(f.nksmap, t0 + c.mapAge);
        }
        // Both values must be taken before the build, which may replace the file.
        const std::string before = c.database ? velorin::test::readFile(f.tagsdb) : "";
        const int64_t creationBefore = c.database ? creation(f.tagsdb) : 0;
        EXPECT_EQ(f.build(), c.want) << c.name;
        // A rebuild tells the preset database to rescan by a new creation,
        // also within the second of the older build.
        if (c.database && c.want == 1) {
            EXPECT_GT(creation(f.tagsdb), creationBefore) << c.name;
        }
        if (c.want == 2) {
            EXPECT_EQ(velorin::test::readFile(f.tagsdb), before) << c.name;
        }
        const OX_Tags::Description d = AttachedTags(f.tagsdb).load();
        ASSERT_FALSE(d.groups.empty()) << c.name;
        EXPECT_EQ(d.groups[0]->name, "Favourites") << c.name;
        // Without a list there is a single group of two marks, 0 and 1, whose mode is 2, not the 0
        // it has when built from a list.
        if (c.want == 0) {
            EXPECT_EQ(d.groups.size(), 1u) << c.name;
            EXPECT_EQ(d.groups[0]->mode, 2) << c.name;
            EXPECT_EQ(tagIDs(*d.groups[0]), range(0, 1)) << c.name;
            EXPECT_EQ(d.groups[0]->tags[1].altNames, std::vector<std::string>{"1"}) << c.name;
            EXPECT_EQ(d.getNKSMapping(), nullptr) << c.name;
            EXPECT_EQ(d.NKSKind, 1) << c.name;
            EXPECT_EQ(d.NKSVersion, 0) << c.name;
        }
        if (c.want == 1) {
            EXPECT_NE(d.getNKSMapping(), nullptr) << c.name;
        }
    }
}

TEST(TagsDatabase, SettingsRowAndProductName) {
    TagFiles f;
    ASSERT_EQ(f.build(), 1);
    OX_Sqlite::Database db(f.tagsdb);
    OX_Sqlite::Statement s(db, "SELECT version, product, creation, displaysGroups, NKSKind, NKSVersion FROM tagGlobals;");
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.columnInt64(0), 1);
    EXPECT_EQ(s.columnText(1), "Velorin");  // the stem without "_Presets"
    EXPECT_GT(s.columnInt64(2), 0);
    EXPECT_EQ(s.columnInt64(3), 1);
    EXPECT_EQ(s.columnInt64(4), 0);  // "Synth"
    EXPECT_EQ(s.columnInt64(5), 1);  // NKS 1.5
    // The settings table holds exactly one row, which lets creation() read it without a WHERE
    // clause.
    EXPECT_FALSE(s.step());
}

// The second search has quotes and a percent sign in its texts. They must reach both the table and
// the log unchanged, so neither SQL nor a format string may interpret them.
TEST(TagsDatabase, PredefinedSearchesFromJson) {
    velorin::test::LogCapture log;
    {
        TagFiles f;
        velorin::test::writeFile(f.folder + "/Velorin_Presets_PredefinedSearches.json",
                                 R"({"predefinedSearches":[{"id":"p1","name":"Basses","search":"#Bass"},)"
                                 R"({"id":"p2","name":"It's 100%","search":"name:'x'"}]})");
        ASSERT_EQ(f.build(), 1);
        OX_Sqlite::Database db(f.tagsdb);
        OX_Sqlite::Statement s(db, "SELECT id, name, search FROM predefinedSearches ORDER BY id;");
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.columnText(2), "#Bass");
        ASSERT_TRUE(s.step());
        EXPECT_EQ(s.columnText(1), "It's 100%");
        EXPECT_FALSE(s.step());
        EXPECT_TRUE(log.has("  2-id:'p2' name:'It's 100%' search:'name:'x''"));
    }
    {
        // The JSON file is optional: without it the build still succeeds and the table is left
        // out, so readers must check that it exists.
        TagFiles f;
        ASSERT_EQ(f.build(), 1);
        EXPECT_TRUE(log.hasPart("Predefined Searches are not created."));
        OX_Sqlite::Database db(f.tagsdb);
        EXPECT_FALSE(db.objectExists("predefinedSearches", "table"));
    }
    // The first text is cut off and the second has a number where the ID must be a string. Both
    // stop the whole build, and as there was no earlier database, none exists afterwards.
    for (const char* bad : {"{", R"({"predefinedSearches":[{"id":1,"name":"n","search":"s"}]})"}) {
        TagFiles f;
        velorin::test::writeFile(f.folder + "/Velorin_Presets_PredefinedSearches.json", bad);
        EXPECT_THROW(f.build(), std::runtime_error) << bad;
        EXPECT_FALSE(boost::filesystem::exists(f.tagsdb)) << bad;
    }
}

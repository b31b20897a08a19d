// Query builders and the database's folder operations: GLOB escapes that
// select exactly one folder and what lies below it, moves and deletes that
// never touch a sibling sharing the prefix, root lookups by whole components.
#include <gtest/gtest.h>

#include <cstring>

#include "OrvexFrame/files/LogCapture.h"
#include "PresetDatabaseTestKit.h"
#include "presets/OX_PresetQuery.h"
#include "presets/OX_Sqlite.h"

using OX_Presets::Fragment;
using velorin::test::PresetLibrary;
namespace Query = OX_Presets::Query;

namespace {

// The rows of a one-column table of paths that a condition selects.
std::vector<std::string> selectPaths(const OX_Sqlite::Database& db, const Fragment& condition) {
    OX_Sqlite::Statement s(db, "SELECT path FROM t WHERE " + condition.sql + " ORDER BY path;");
    for (size_t i = 0; i < condition.params.size(); ++i) s.bind(static_cast<int>(i + 1), condition.params[i]);
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.columnText(0));
    return out;
}

std::vector<std::string> names(const std::vector<std::unique_ptr<OX_Presets::PresetInfo>>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r->dbPath + "/" + r->name);
    return out;
}

}  // namespace

TEST(PresetQuery, EscapesAndFolderFilters) {
    EXPECT_EQ(Query::escapeGlob("a[b]*?c'"), "a[[]b[]][*][?]c'");
    EXPECT_EQ(Query::pathFilter("/", "p.path").sql, "p.path GLOB ?");
    EXPECT_EQ(Query::pathFilter("/", "p.path").params, std::vector<std::string>{"/*"});
    EXPECT_EQ(Query::pathFilter("/U/A/", "path").params, (std::vector<std::string>{"/U/A/*", "/U/A"}));

    OX_Sqlite::Database db(":memory:");
    db.exec("CREATE TABLE t(path TEXT);");
    for (const char* p : {"U/Bob's", "U/Bob's/x", "U/Bob'sX", "U/Pads [Old]", "U/Pads [Old]/y", "U/Pads O",
                          "U/Pads Old", "A*", "A*/in", "AB", "AB/x"}) {
        OX_Sqlite::Statement s(db, "INSERT INTO t VALUES(?);");
        s.bind(1, p).run();
    }
    // The bound forms select what the literal conditions of the old text form select.
    EXPECT_EQ(selectPaths(db, Query::pathFilter("U/Bob's", "path")),
              selectPaths(db, Fragment("(path GLOB 'U/Bob''s/*' OR path = 'U/Bob''s')")));
    EXPECT_EQ(selectPaths(db, Query::pathFilter("U/Pads [Old]", "path")),
              selectPaths(db, Fragment("(path GLOB 'U/Pads [[]Old[]]/*' OR path = 'U/Pads [Old]')")));
    EXPECT_EQ(selectPaths(db, Query::pathFilter("U/Pads [Old]", "path")),
              (std::vector<std::string>{"U/Pads [Old]", "U/Pads [Old]/y"}));
    // A '*' in a folder name is no wildcard any more.
    EXPECT_EQ(selectPaths(db, Query::pathFilter("A*", "path")), (std::vector<std::string>{"A*", "A*/in"}));
}

TEST(PresetQuery, StatementsRunAndCount) {
    velorin::test::LogCapture quiet;
    PresetLibrary lib;
    for (const char* f : {"Local/Pad.vxp", "Local/Bass.vxp", "Local/Keys.vxp", "User/Pad.vxp", "User/Junk.vxp"})
        lib.add(f);
    auto db = lib.make();
    lib.open(*db);
    db->waitForScan();
    db->timerCallback();
    const auto junk = db->findPresetIDForFile(lib.user + "/Junk.vxp");
    const auto pad = db->findPresetIDForFile(lib.local + "/Pad.vxp");
    ASSERT_TRUE(db->setFavourite(junk.first, 0));
    ASSERT_TRUE(db->setFavourite(pad.first, 2));
    EXPECT_EQ(names(db->queryPresets(Query::selectWhere(Fragment(), true, std::nullopt), &std::strcmp)),
              (std::vector<std::string>{"/Local/Bass", "/User/Junk", "/Local/Keys", "/Local/Pad", "/User/Pad"}));
    EXPECT_EQ(db->countPresets(Query::countWhere(Fragment(), false, std::nullopt)), 4);
    EXPECT_EQ(db->countPresets(Query::countWhere(Fragment(), false, std::string("/User"))), 1);
    EXPECT_EQ(db->countPresets(Query::countByTag(2, true, std::nullopt)), 1);
    EXPECT_EQ(names(db->queryPresets(Query::selectByTag(2, false, std::string("/Local")))),
              std::vector<std::string>{"/Local/Pad"});
    // "Pad" is in both roots: each root counts the one it lists.
    EXPECT_EQ(db->countPresets(Query::countDuplicateNames(std::string("/Local"))), 1);
    EXPECT_EQ(db->countPresets(Query::countDuplicateNames(std::nullopt)), 2);
    EXPECT_EQ(names(db->queryPresets(Query::selectDuplicateNames(std::string("/User")))),
              std::vector<std::string>{"/User/Pad"});
    // The author list through the string query, with a bound value.
    EXPECT_EQ(db->queryStrings(Fragment("SELECT DISTINCT author FROM main.presets WHERE author = ?;", {"Jo"})),
              std::vector<std::string>{"Jo"});
    auto info = db->getPresetInfo(pad.first);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->mark, 2);
    EXPECT_EQ(info->extension, ".vxp");
    EXPECT_EQ(info->folder, lib.local);
    EXPECT_EQ(db->getPresetInfo(db->findPresetIDForFile(lib.local + "/Keys.vxp").first)->mark, -1);
    EXPECT_EQ(db->getPresetInfo(9999), nullptr);
}

TEST(PresetQuery, FolderMovesAndDeletesKeepSiblings) {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    for (const char* f : {"Local/A/p1.vxp", "Local/A/x/p2.vxp", "Local/AB/p3.vxp"}) lib.add(f);
    auto db = lib.make();
    lib.open(*db);
    db->waitForScan();
    db->timerCallback();
    EXPECT_EQ(db->toFileSystemPath("/Local/A/x"), lib.local + "/A/x");
    EXPECT_EQ(db->toFileSystemPath("/LocalX/A"), "");  // whole components only
    EXPECT_EQ(db->toFileSystemPath("/Nowhere"), "");

    const int64_t counter = velorin::test::globalsValue(lib.dbPath, "dbcc");
    EXPECT_TRUE(db->movePresetFolder("/Local/A", "/Local/B", false));
    auto all = [&] { return names(db->queryPresets(Query::selectWhere(Fragment(), true, std::nullopt), &std::strcmp)); };
    EXPECT_EQ(all(), (std::vector<std::string>{"/Local/B/p1", "/Local/B/x/p2", "/Local/AB/p3"}));
    EXPECT_TRUE(db->movePresetFolder("/Local/Empty", "/Local/Other", false));  // no rows: still counted
    EXPECT_EQ(velorin::test::globalsValue(lib.dbPath, "dbcc"), counter + 2);

    const auto p1 = db->findPresetIDForFile(lib.local + "/A/p1.vxp");  // the file's folder is A on disk
    EXPECT_FALSE(p1.second);
    const auto p2 = db->queryPresets(Query::selectWhere(Fragment("p.name = ?", {"p2"}), true, std::nullopt));
    ASSERT_EQ(p2.size(), 1u);
    const int64_t id = p2.front()->presetID;
    ASSERT_GE(id, 0);
    ASSERT_TRUE(db->addTag(id, 20001));
    EXPECT_TRUE(db->deletePresetsInFolder("/Local/B"));
    EXPECT_EQ(all(), std::vector<std::string>{"/Local/AB/p3"});
    EXPECT_EQ(OX_Sqlite::queryInt64(db->getSqlite(), "SELECT count(*) FROM main.tagMap;"), 0);
    // The folder records still name A (the move asked for no rebuild): A, A/x and AB.
    EXPECT_EQ(OX_Sqlite::queryInt64(db->getSqlite(), "SELECT count(*) FROM main.dirCache WHERE dbPath LIKE '/Local/A%';"),
              3);
    EXPECT_TRUE(db->deletePresetsInFolder("/Local/A"));
    EXPECT_EQ(OX_Sqlite::queryInt64(db->getSqlite(), "SELECT count(*) FROM main.dirCache WHERE dbPath = '/Local/AB';"),
              1);
    EXPECT_EQ(OX_Sqlite::queryInt64(db->getSqlite(), "SELECT count(*) FROM main.dirCache WHERE dbPath GLOB '/Local/A/*' "
                                                     "OR dbPath = '/Local/A';"),
              0);
    ASSERT_TRUE(db->hasCachedFolderTree());
    const auto* localTree = OX_Presets::FolderCache::findFolder(db->getCachedFolderTree()->top, "Local");
    ASSERT_NE(localTree, nullptr);
    ASSERT_EQ(localTree->children.size(), 1u);
    EXPECT_EQ(localTree->children[0].dbPath, "/Local/AB");

    const int64_t p3 = db->queryPresets(Query::selectWhere(Fragment(), true, std::nullopt)).front()->presetID;
    EXPECT_TRUE(db->setPresetField(p3, kPresetMetaBank, "Factory"));
    EXPECT_EQ(db->getMetaData(p3)->bank, "Factory");
    EXPECT_FALSE(db->setPresetField(p3, kPresetMetaPath, "x"));
    EXPECT_TRUE(log.hasPart("could not change field  to 'x'"));
    EXPECT_TRUE(db->renamePreset(p3, "p3 renamed"));
    EXPECT_TRUE(db->setPresetPath(p3, "/User"));
    EXPECT_EQ(names(db->queryPresets(Query::selectWhere(Fragment(), true, std::nullopt))),
              std::vector<std::string>{"/User/p3 renamed"});
    EXPECT_EQ(db->getPresetPath(p3), "/User");
}

// A folder's count is the number of rows its list shows, with junk in or out,
// under a folder or the whole library: a preset with two marks is listed
// twice (and counted twice), one without a mark once, junk never unless asked.
TEST(PresetQuery, CountsMatchTheListedRows) {
    velorin::test::LogCapture quiet;
    PresetLibrary lib;
    lib.add("Local/Pad.vxp");
    lib.add("Local/Bass.vxp", velorin::test::patchText("Author:\n'Ann'\n"));
    lib.add("Local/Keys.vxp");
    lib.add("User/Lead.vxp");
    lib.add("User/Junk.vxp");
    auto db = lib.make();
    lib.open(*db);
    db->waitForScan();
    db->timerCallback();
    const auto id = [&](const std::string& file) { return db->findPresetIDForFile(file).first; };
    // Pad: two marks; Lead: one mark and a category tag; Junk: junk and a mark.
    ASSERT_TRUE(db->addTag(id(lib.local + "/Pad.vxp"), 2));
    ASSERT_TRUE(db->addTag(id(lib.local + "/Pad.vxp"), 3));
    ASSERT_TRUE(db->addTag(id(lib.user + "/Lead.vxp"), 1));
    ASSERT_TRUE(db->addTag(id(lib.user + "/Lead.vxp"), 20001));
    ASSERT_TRUE(db->addTag(id(lib.user + "/Junk.vxp"), 0));
    ASSERT_TRUE(db->addTag(id(lib.user + "/Junk.vxp"), 4));

    const struct {
        Fragment condition;
        Query::Folder folder;
        int junkOut, junkIn;  // the rows with junk left out and taken in
    } cases[] = {
        {Fragment(), std::nullopt, 5, 7},
        {Fragment(), std::string("/Local"), 4, 4},
        {Fragment(), std::string("/User"), 1, 3},
        {Fragment("p.author = ?", {"Jo"}), std::nullopt, 4, 6},
        {Fragment("p.author = ?", {"Ann"}), std::string("/Local"), 1, 1},
        {Fragment("p.author = ?", {"Nobody"}), std::nullopt, 0, 0},
        {Fragment("p.presetID NOT IN (SELECT m.presetID FROM tagMap m WHERE m.tagID > 19999)"), std::nullopt, 4, 6},
    };
    for (const auto& c : cases) {
        for (const bool junk : {false, true}) {
            SCOPED_TRACE(c.condition.sql + (c.folder ? " in " + *c.folder : "") + (junk ? " with junk" : ""));
            const int listed = static_cast<int>(db->queryPresets(Query::selectWhere(c.condition, junk, c.folder)).size());
            EXPECT_EQ(listed, junk ? c.junkIn : c.junkOut);
            EXPECT_EQ(db->countPresets(Query::countWhere(c.condition, junk, c.folder)), listed);
        }
    }
}

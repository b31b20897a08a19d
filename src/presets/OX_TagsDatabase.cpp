/*
 * Builds the tags database from a tag list and an NKS map, and reads such a database back into a
 * Description. createTagDatabase first decides whether the existing file is still current. If not,
 * it fills a temporary database inside one transaction, with the parser driving
 * DatabaseCreationDelegate, and then renames it over the target. The delegate keeps a current
 * group, a current subgroup and the next free tag ID between calls, so the order of the parser's
 * calls decides where each tag lands. loadDescription works on a connection that has the finished
 * file attached as tagsDB, and loads the globals, groups, tags and mapping in that order, since
 * each later stage uses the earlier ones.
 */
#include "presets/OX_TagsDatabase.h"

#include <unistd.h>

#include <boost/filesystem.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "OrvexFrame/files/OX_AtomicFile.h"
#include "presets/OX_FavouriteMarks.h"
#include "presets/OX_PresetFileRead.h"
#include "presets/OX_PresetsLog.h"
#include "presets/OX_Sqlite.h"
#include "presets/tags/NKS_DefaultMapping.h"
#include "presets/tags/OX_Tags.h"

namespace OX_Tags {

namespace fs = boost::filesystem;

namespace {

// The tag list and the predefined searches are small texts; anything larger
// is not one of them.
constexpr size_t kTagListCap = 16u << 20;
// The shift gives mebibytes: 4 * 1048576 = 4194304 bytes here, and 16777216 for the tag list.
constexpr size_t kJsonCap = 4u << 20;

// A failed look goes into ec instead of throwing and then counts as absent. A directory counts as
// existing, so a caller that needs a file to read must check for that itself.
bool pathExists(const std::string& path) {
    if (path.empty()) return false;
    boost::system::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    return st.type() != fs::file_not_found && st.type() != fs::status_error;
}

// The drops come first so the script also works on a database that already has these tables. A
// NULL parentID marks a top-level group, and alt may be NULL as well. Names carry no UNIQUE
// constraint: the delegate looks for duplicates itself before it inserts.
const char* kTablesScript =
    "DROP TABLE IF EXISTS tagGlobals;"
    "DROP TABLE IF EXISTS tags;"
    "DROP TABLE IF EXISTS tagGroups;"
    "DROP TABLE IF EXISTS NKSTypes;"
    "DROP TABLE IF EXISTS NKSFeatureApplicationModes;"
    "DROP TABLE IF EXISTS NKSCharacterModes;"
    "DROP TABLE IF EXISTS NKSCategoryModes;"
    "DROP TABLE IF EXISTS NKSPreDefinedModes;"
    "DROP TABLE IF EXISTS NKSPreDefinedTypes;"
    "CREATE TABLE NKSPreDefinedModes(mode TEXT NOT NULL);"
    "CREATE TABLE NKSPreDefinedTypes(type TEXT NOT NULL,subtype TEXT NOT NULL);"
    "CREATE TABLE NKSFeatureApplicationModes(feature TEXT NOT NULL,mode TEXT NOT NULL);"
    "CREATE TABLE NKSCharacterModes(character TEXT NOT NULL,mode TEXT NOT NULL);"
    "CREATE TABLE NKSCategoryModes(category TEXT NOT NULL,subcategory TEXT NOT NULL,mode TEXT NOT NULL);"
    "CREATE TABLE NKSTypes(maptype INTEGER NOT NULL,category TEXT NOT NULL,subcategory TEXT NOT NULL,type TEXT NOT "
    "NULL,subtype TEXT NOT NULL);"
    "CREATE TABLE tagGroups(tagGroupID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,mode INTEGER NOT "
    "NULL,parentID INTEGER,alt TEXT);"
    "CREATE TABLE tags(tagID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,tagGroupID INTEGER NOT NULL,alt TEXT);"
    "CREATE TABLE tagGlobals(version INT NOT NULL,product TEXT NOT NULL,creation INT NOT NULL,displaysGroups INT NOT "
    "NULL,NKSKind INT NOT NULL,NKSVersion INT NOT NULL);";

// Statement::bind takes an optional std::string but no optional view, so the view is copied while
// "no value" stays distinct from an empty text.
std::optional<std::string> optionalCopy(std::optional<std::string_view> v) {
    if (!v) return std::nullopt;
    return std::string(*v);
}

// Builds a tags database in a temporary file beside the target (the atomic
// writer's, so a build killed midway leaves nothing a cleaner does not take)
// and renames it over the target on success only.
class TemporaryBuild {
public:
    // The temporary reports a failed creation through valid() and error(), so it is turned into an
    // exception here, before a database is opened on its path.
    explicit TemporaryBuild(const std::string& target) : temporary(target) {
        if (!temporary.valid())
            throw std::runtime_error("could not create a temporary file for " + target + ": " +
                                     std::strerror(temporary.error()));
    }
    const std::string& path() const { return temporary.path(); }
    // Call this after the database on path() has been closed, so that the renamed file is
    // complete. If it is not reached, the target keeps its old content.
    void install() {
        if (const int error = temporary.commit())
            throw std::runtime_error("could not write " + path() + ": " + std::strerror(error));
    }

private:
    OX_AtomicFile::Temporary temporary;
};

using TimeStamp = std::filesystem::file_time_type;

// An unreadable time comes back as no value, which createTagDatabase takes as "not known to be
// current" and answers with a rebuild.
std::optional<TimeStamp> writeTime(const std::string& path) {
    std::error_code ec;
    const TimeStamp t = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return t;
}

// The creation of an existing tags database; none when it cannot be read.
std::optional<int64_t> creationOf(const std::string& tagsDatabasePath) {
    // The file is attached to an in-memory connection with its path bound as a value, so quotes in
    // the path need no escaping. Every exception, for instance from a file without tagGlobals or
    // its creation column, ends as "no previous creation" and does not stop the rebuild.
    try {
        OX_Sqlite::Database db(":memory:");
        OX_Sqlite::Statement attach(db, "ATTACH DATABASE ? AS previous;");
        attach.bind(1, tagsDatabasePath).run();
        OX_Sqlite::Statement s(db, "SELECT creation FROM previous.tagGlobals;");
        if (s.step()) return s.columnInt64(0);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// Looks at top-level groups only, and passes no description so that an alternative name cannot
// match.
bool favouritesGroupExists(const OX_Sqlite::Database& db) {
    return findTagGroupID(db, nullptr, "Favourites", 0, false).second;
}

// A NULL alt gives an empty list, so a group or tag without alternatives needs no special case in
// the loader.
std::vector<std::string> altNamesOf(const std::optional<std::string>& alt) {
    if (!alt) return {};
    return splitAndTrim(*alt, "[/]");
}

}  // namespace

// The product is the name without its last 8 characters: a 12-character name keeps its first 4,
// one of exactly 8 gives an empty product, and a shorter one is kept whole. The single tagGlobals
// row made here is the one later UPDATE statements change, so this must run before the delegate or
// the creation adjustment.
void createTagTables(const OX_Sqlite::Database& db, const std::string& name) {
    try {
        db.exec(kTablesScript);
        const std::string product = name.size() < 8 ? name : name.substr(0, name.size() - 8);
        OX_Sqlite::Statement s(db,
                               "INSERT INTO tagGlobals(version, product, creation, displaysGroups, NKSKind, "
                               "NKSVersion) VALUES(?,?,?,1,1,0);");
        s.bind(1, int64_t{kTagsDatabaseVersion}).bind(2, product).bind(3, static_cast<int64_t>(std::time(nullptr)));
        s.run();
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "sqlite error createing tag database:%s\n", e.what());
    }
}

// An empty parentID makes a top-level group. A tagGroupID already in use breaks the primary key,
// and run() throws.
void insertTagGroup(const OX_Sqlite::Database& db, int64_t tagGroupID, std::string_view name, int64_t mode,
                    std::optional<int64_t> parentID, std::optional<std::string_view> alt) {
    OX_Sqlite::Statement s(db, "INSERT INTO tagGroups(tagGroupID, name, mode, parentID, alt) VALUES(?,?,?,?,?);");
    s.bind(1, tagGroupID).bind(2, name).bind(3, mode).bind(4, parentID).bind(5, optionalCopy(alt));
    s.run();
}

int insertTag(const OX_Sqlite::Database& db, int64_t tagID, std::string_view name, int64_t tagGroupID,
              std::optional<std::string_view> alt) {
    try {
        OX_Sqlite::Statement s(db, "INSERT INTO tags(tagID, name, tagGroupID, alt) VALUES(?,?,?,?);");
        s.bind(1, tagID).bind(2, name).bind(3, tagGroupID).bind(4, optionalCopy(alt));
        // Steps directly instead of through run(), so the outcome is a result code: SQLITE_DONE
        // for an inserted row, or SQLite's error code, for example when the tagID is taken. Only a
        // failed prepare or bind takes the catch path.
        return sqlite3_step(s.get());
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::sqliteError(e);
        return SQLITE_ERROR;
    }
}

// Returns the ID and whether it was found; 0 is a real group ID, so callers must test the flag and
// not the number. An SQLite error is logged and reads as not found.
std::pair<int64_t, bool> findTagGroupID(const OX_Sqlite::Database& db, const Description* description,
                                        std::string_view name, int64_t parentID, bool hasParent) {
    try {
        // In SQL "parentID = NULL" matches no row, so top-level groups need a statement of their
        // own with IS NULL.
        OX_Sqlite::Statement s(db, hasParent ? "SELECT tagGroupID FROM tagGroups WHERE name=? AND parentID=?;"
                                             : "SELECT tagGroupID FROM tagGroups WHERE name=? AND parentID IS NULL;");
        s.bind(1, name);
        if (hasParent) s.bind(2, parentID);
        if (s.step()) return {s.columnInt64(0), true};
        // The alternative names are tried only when the table has no row of that name. This search
        // ignores parentID, so it can give a group at another level.
        if (description)
            if (const Group* g = description->findGroupByAltName(std::string(name))) return {g->tagGroupID, true};
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::sqliteError(e);
    }
    return {0, false};
}

// The name has to match within the one group; the same name may exist in others. Unlike
// findTagGroupID, this lets SQLite errors reach the caller.
std::pair<int64_t, bool> findTagID(const OX_Sqlite::Database& db, std::string_view name, int64_t tagGroupID) {
    OX_Sqlite::Statement s(db, "SELECT tagID FROM tags WHERE name=? AND tagGroupID=?;");
    s.bind(1, name).bind(2, tagGroupID);
    if (s.step()) return {s.columnInt64(0, -1), true};
    return {0, false};
}

void ensureFavouriteTags(const OX_Sqlite::Database& db, int count) {
    // A count of 0 becomes 2 and one of 120 becomes 98, so at least two marks are made.
    const int n = std::clamp(count, 2, 98);
    auto [groupID, found] = findTagGroupID(db, nullptr, "Favourites", 0, false);
    if (!found) {
        // Group 0 is reserved for the favourites, so the mark IDs 0 to n-1 used below fall into
        // that group's own ID range.
        insertTagGroup(db, 0, "Favourites", 2, std::nullopt, std::nullopt);
        groupID = 0;
    }
    for (int i = 0; i < n; ++i) {
        const std::string name = favouriteMarkName(i);
        // Marks that are already there are skipped, so a repeated call with a larger count adds
        // just the missing ones.
        if (findTagID(db, name, groupID).second) continue;
        const std::string number = favouriteMarkNumberText(i);
        // A mark without a number text gets a NULL alt, which loads as no alternative names,
        // instead of an empty string.
        insertTag(db, i, name, groupID, number.empty() ? std::nullopt : std::optional<std::string_view>(number));
    }
}

void DatabaseCreationDelegate::favouritesCount(int count) {
    ensureFavouriteTags(db, count);
    favourites = count;
    favouritesGiven = true;
    // Moves the counter past the marks: with Favourites as the current key and a count of 5, the
    // marks hold IDs 0 to 4 and nextTagID goes from 0 to 5.
    nextTagID += count;
}

// Starts a top-level group and makes it the target of the values that follow. A key that appears
// twice throws, which abandons the whole build.
void DatabaseCreationDelegate::beginKey(std::string_view key) {
    if (findTagGroupID(db, nullptr, key, 0, false).second)
        throw std::runtime_error("tag list has tag-category with same name: " + std::string(key));
    // The favourite marks must be group 0 (the first group of the loaded
    // description) wherever the key stands in the list.
    const bool favouritesKey = key == "Favourites";
    const int64_t number = favouritesKey ? 0 : nextGroupNumber;
    insertTagGroup(db, number, key, key == "Character" ? 1 : 0, std::nullopt, std::nullopt);
    currentGroup = number;
    hasCurrentGroup = true;
    // Without this, values of the new key would still go into the last subgroup of the previous
    // one.
    hasSubGroup = false;
    // The group number fixes the ID range: group 3 starts at 3 * 10000 = 30000. Favourites starts
    // at 0 and does not use up a number from the counter.
    nextTagID = number * kTagsPerGroup;
    if (!favouritesKey) ++nextGroupNumber;
}

// Opens a subgroup under the current key and directs the following values into it until the next
// subgroup or key. The key must be the current one. Subgroups draw their numbers from the same
// counter as keys: if key 3 was the last group made, its first subgroup is 4 and its tags start at
// 40000.
void DatabaseCreationDelegate::tagValue(std::string_view key, std::string_view name,
                                        std::optional<std::string_view> sub) {
    const auto [keyGroup, found] = findTagGroupID(db, nullptr, key, 0, false);
    if (!found)
        throw std::runtime_error("tag list has not tag-category with name " + std::string(key) + " requested by " +
                                 std::string(name));
    if (!hasCurrentGroup || keyGroup != currentGroup)
        throw std::runtime_error("tag list category set to different category");
    if (findTagGroupID(db, nullptr, name, currentGroup, true).second)
        throw std::runtime_error("tag list has sub-category with same name " + std::string(name) + " of category " +
                                 std::string(key));
    insertTagGroup(db, nextGroupNumber, name, 0, currentGroup, sub);
    currentSubGroup = nextGroupNumber;
    hasSubGroup = true;
    nextTagID = nextGroupNumber * kTagsPerGroup;
    ++nextGroupNumber;
    // Unless groups were explicitly switched off earlier, the subgroup's own name becomes its
    // first tag. The setting therefore has to arrive before the subgroups it should affect, and a
    // later value of the same name in this subgroup is rejected as a duplicate.
    if (!(displaysGroupsSet && !displaysGroups)) insertIntoTarget(name, sub);
}

void DatabaseCreationDelegate::value(std::string_view, std::string_view, std::string_view entry,
                                     std::optional<std::string_view> sub, int) {
    if (!hasCurrentGroup) throw std::runtime_error("tag list has a value before its first key");
    const int64_t target = hasSubGroup ? currentSubGroup : currentGroup;
    // Duplicates are looked for in the target group only, so the same tag name may stand under
    // different groups.
    if (findTagID(db, entry, target).second) throw std::runtime_error("tag already registered: " + std::string(entry));
    insertIntoTarget(entry, sub);
}

// Group 3 hands out 30000 to 39998. At 39999 the difference is 9999, which equals kTagsPerGroup -
// 1, and the call throws, so no ID reaches 40000, where group 4 begins.
void DatabaseCreationDelegate::insertIntoTarget(std::string_view name, std::optional<std::string_view> alt) {
    const int64_t target = hasSubGroup ? currentSubGroup : currentGroup;
    // A group's IDs must stay inside its own range of 10000.
    if (nextTagID - target * kTagsPerGroup >= kTagsPerGroup - 1)
        throw std::runtime_error("tag list has more than 9999 tags in group " + std::string(name));
    insertTag(db, nextTagID, name, target, alt);
    ++nextTagID;
}

void DatabaseCreationDelegate::groupsDisplayed(bool displayed) {
    db.exec(displayed ? "UPDATE tagGlobals SET displaysGroups=1;" : "UPDATE tagGlobals SET displaysGroups=0;");
    displaysGroups = displayed;
    // Keeps "not said" apart from "switched off": tagValue leaves out the subgroup's name only
    // when the setting was given and is false.
    displaysGroupsSet = true;
}

void createPredefinedSearches(const OX_Sqlite::Database& db, const std::string& jsonPath) {
    // Dropped before the file is looked for, so a missing file leaves no table at all, while a
    // file without a predefinedSearches entry leaves an empty one.
    db.exec("DROP TABLE IF EXISTS predefinedSearches;");
    if (!pathExists(jsonPath)) {
        OX_PresetsLog::printf("No file @ '%s' - Predefined Searches are not created.", jsonPath.c_str());
        return;
    }
    OX_PresetsLog::printf("Creating Predefined Searches from file '%s':", jsonPath.c_str());
    db.exec("CREATE TABLE predefinedSearches(id TEXT NOT NULL, name TEXT NOT NULL, search TEXT NOT NULL);");
    std::string text;
    if (!OX_PresetFiles::readWhole(jsonPath, kJsonCap, text))
        throw std::runtime_error("could not read predefined searches file " + jsonPath);
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // The JSON library's exceptions do not derive from std::runtime_error, so they are
        // rethrown as one, like the other failures in this function.
        throw std::runtime_error(std::string("predefined searches: ") + e.what());
    }
    if (!doc.is_object()) throw std::runtime_error("predefined searches: the document is not an object");
    const auto list = doc.find("predefinedSearches");
    if (list == doc.end()) return;
    // Both forms work because iterating a JSON object yields its values; the member names are then
    // ignored.
    if (!list->is_array() && !list->is_object())
        throw std::runtime_error("predefined searches: predefinedSearches is no list");
    OX_Sqlite::Statement insert(db, "INSERT INTO predefinedSearches(id, name, search) VALUES(?,?,?);");
    int number = 1;
    for (const nlohmann::json& item : *list) {
        // Reads one required text of the entry. A missing or non-string member throws, so a single
        // bad entry ends the whole import instead of being skipped.
        auto text = [&](const char* key) -> std::string {
            if (!item.is_object()) throw std::runtime_error("predefined searches: an entry is no object");
            const auto it = item.find(key);
            if (it == item.end() || !it->is_string())
                throw std::runtime_error(std::string("predefined searches: missing text '") + key + "'");
            return it->get<std::string>();
        };
        const std::string id = text("id"), name = text("name"), search = text("search");
        OX_PresetsLog::printf("  %d-id:'%s' name:'%s' search:'%s'", number++, id.c_str(), name.c_str(),
                              search.c_str());
        insert.bind(1, id).bind(2, name).bind(3, search);
        insert.run();
        insert.clearBindings();
        // SQLite refuses new binds on a statement that has been stepped and not reset, so this has
        // to happen before the next entry.
        insert.reset();
    }
}

// Returns 2 when the existing database is kept, 1 when a new one was built from the list and the
// map, and 0 when the new one holds just the favourites. Failures that reach this level leave as
// exceptions, before the target is replaced.
int createTagDatabase(const std::string& tagsDatabasePath, const std::string& tagListPath,
                      const std::string& nksMapPath) {
    const bool mapExists = pathExists(nksMapPath);
    const bool databaseExists = pathExists(tagsDatabasePath);
    const bool listExists = pathExists(tagListPath);
    // Without a map, or below without a list, there is nothing to build the tags from. The
    // existing database is kept, since a rebuild would replace it with one holding only
    // favourites.
    if (!mapExists && databaseExists) return 2;
    if (mapExists && databaseExists) {
        if (!listExists) return 2;
        // Current while built after both sources were last written (to the
        // file system's own precision: an edit in the second of a build
        // counts).
        const std::optional<TimeStamp> built = writeTime(tagsDatabasePath);
        const std::optional<TimeStamp> listed = writeTime(tagListPath);
        const std::optional<TimeStamp> mapped = writeTime(nksMapPath);
        // With the list written at 10:00 and the map at 10:05, a database from 10:05 or later is
        // current and one from 10:04 is rebuilt. If one of the three times is unknown, it is
        // rebuilt too.
        if (built && listed && mapped && *built >= std::max(*listed, *mapped)) return 2;
    }
    // Has to be read before install() replaces the file that holds it.
    const std::optional<int64_t> previousCreation = databaseExists ? creationOf(tagsDatabasePath) : std::nullopt;
    const std::string stem = fs::path(tagListPath).stem().string();
    TemporaryBuild build(tagsDatabasePath);
    int result = 0;
    {
        // The surrounding block ends the transaction and closes this connection before install()
        // renames the file.
        OX_Sqlite::Database db(build.path());
        // The rollback journal in memory: a journal file beside the
        // temporary one would outlive a killed build.
        db.exec("PRAGMA journal_mode=MEMORY;");
        // One transaction: the build writes thousands of rows, and the file is
        // private until the rename anyway.
        OX_Sqlite::Transaction transaction(db);
        createTagTables(db, stem);
        // The preset database rescans when the creation differs from the one
        // its rows were made with: a rebuild within the second of the last
        // one still gets a creation of its own.
        if (previousCreation) {
            // If the previous creation was 1000 and the clock still says 1000, the new one becomes
            // 1001. If the clock says 1500, max keeps 1500. A clock that was set back still gives
            // a larger value than before.
            OX_Sqlite::Statement s(db, "UPDATE tagGlobals SET creation = max(creation, ?);");
            s.bind(1, *previousCreation + 1).run();
        }
        boost::system::error_code ec;
        // Both sources are needed: a list without a map also takes the else branch and gives
        // result 0. A directory in place of the list does the same.
        if (mapExists && fs::is_regular_file(tagListPath, ec)) {
            std::string tagList;
            if (!OX_PresetFiles::readWhole(tagListPath, kTagListCap, tagList))
                throw std::runtime_error("could not read tag list " + tagListPath);
            DatabaseCreationDelegate delegate(db);
            OX_Parser::parseMeta(tagList, delegate);
            // A list need not contain a Favourites key, so the group is added here with the
            // minimum of two marks.
            if (!favouritesGroupExists(db)) ensureFavouriteTags(db, 2);
            parseNKSMapping(nksMapPath, db);
            const fs::path map(nksMapPath);
            // The searches are looked for beside the map, under its stem: "dir/map.txt" leads to
            // "dir/map_PredefinedSearches.json".
            createPredefinedSearches(db, (map.parent_path() / (map.stem().string() + "_PredefinedSearches.json")).string());
            result = 1;
        } else {
            ensureFavouriteTags(db, 2);
        }
        // An exception before this point rolls the transaction back and also skips install(), so
        // the target is untouched.
        transaction.commit();
    }
    build.install();
    return result;
}

// Groups are appended to d and not cleared first, so pass a fresh Description. The connection must
// already have the tags file attached as tagsDB.
void loadDescription(Description& d, const OX_Sqlite::Database& db) {
    using OX_Sqlite::Statement;
    try {
        Statement s(db, "SELECT displaysGroups, NKSKind FROM tagsDB.tagGlobals;");
        if (s.step()) {
            d.displaysGroups = s.columnInt64(0) != 0;
            // Any non-zero value becomes 1, so the comparison with 1 for the display name below
            // covers them all.
            d.NKSKind = s.columnInt64(1) != 0 ? 1 : 0;
        }
    } catch (const std::exception&) {
        OX_PresetsLog::printf(
            "ERROR: .tagsdb file is out of date. The displaysGroups or NKSKind field is missing. Delete the .tagsdb "
            "file.");
        d.displaysGroups = true;
        d.NKSKind = 0;
    }
    try {
        // Queried apart from the other globals, so a file that lacks just this column still
        // delivers displaysGroups and NKSKind.
        Statement s(db, "SELECT NKSVersion FROM tagsDB.tagGlobals;");
        if (s.step()) d.NKSVersion = static_cast<int32_t>(s.columnInt64(0));
    } catch (const std::exception&) {
        OX_PresetsLog::printf(
            "ERROR: .tagsdb file is out of date. The NKSVersion field is missing. Delete the .tagsdb file.");
        // This fallback for a missing column differs from the 0 that createTagTables writes into a
        // new file.
        d.NKSVersion = 1;
    }
    {
        Statement s(db, "SELECT tagGroupID, name, mode, parentID, alt FROM tagsDB.tagGroups;");
        while (s.step()) {
            auto g = std::make_unique<Group>();
            g->tagGroupID = s.columnInt64(0);
            g->name = s.columnText(1);
            g->mode = static_cast<int32_t>(s.columnInt64(2));
            // A NULL parent leaves the field as the new Group has it. Reading it as a number would
            // give 0, which is the ID of the favourites group.
            if (!s.isNull(3)) g->parentID = s.columnInt64(3);
            g->altNames = altNamesOf(s.columnOptionalText(4));
            // Only the shown text changes. The name stays "Features", which the mapping below uses
            // to find the group. NKSKind must have been loaded by now.
            g->displayName = d.NKSKind == 1 && g->name == "Features" ? "Application" : g->name;
            d.groups.push_back(std::move(g));
        }
    }
    {
        Statement s(db, "SELECT tagID, name, tagGroupID, alt FROM tagsDB.tags;");
        while (s.step()) {
            // A NULL group would read as -1 and not as 0, so such a tag could not slip into the
            // favourites.
            const int64_t groupID = s.columnInt64(2, -1);
            Group* target = nullptr;
            for (auto& g : d.groups)
                if (g->tagGroupID == groupID) {
                    target = g.get();
                    break;
                }
            if (!target) continue;  // a row of no loaded group is skipped
            Tag t{s.columnInt64(0), s.columnText(1), altNamesOf(s.columnOptionalText(3))};
            // The query has no ORDER BY, so the range is widened by minimum and maximum instead of
            // being taken from the first and last row.
            target->firstTagID = std::min(target->firstTagID, t.tagID);
            target->lastTagID = std::max(target->lastTagID, t.tagID);
            target->tags.push_back(std::move(t));
        }
    }
    // A database with just the favourites group ends here, without creating a mapping, so users of
    // nksMapping must expect it to be null.
    if (d.groups.size() < 2) return;
    d.nksMapping = std::make_unique<NKS_DefaultMapping>();
    NKS_DefaultMapping& m = *d.nksMapping;
    // A failure here costs only the rest of the mapping: it is logged, the entries read so far
    // stay, and the groups and tags loaded above are unaffected.
    try {
        {
            Statement s(db, "SELECT type,subtype FROM tagsDB.NKSPreDefinedTypes;");
            while (s.step()) m.addPreDefinedType(s.columnText(0), s.columnText(1));
        }
        {
            Statement s(db, "SELECT mode FROM tagsDB.NKSPreDefinedModes;");
            while (s.step()) m.addPreDefinedMode(s.columnText(0));
        }
        {
            Statement s(db, "SELECT maptype,category,subcategory,type,subtype FROM tagsDB.NKSTypes;");
            while (s.step())
                m.addTypeMapping(static_cast<int>(s.columnInt64(0)), s.columnText(1), s.columnText(2), s.columnText(3),
                                 s.columnText(4), d);
        }
        {
            // Looked up once for all rows, by the internal name and with strcmp, so case matters.
            const Group* features = d.findGroupByName("Features", &std::strcmp);
            Statement s(db, "SELECT feature,mode FROM tagsDB.NKSFeatureApplicationModes;");
            while (s.step()) m.addFeatureMode(s.columnText(0), s.columnText(1), features);
        }
        {
            const Group* character = d.findGroupByName("Character", &std::strcmp);
            Statement s(db, "SELECT character,mode FROM tagsDB.NKSCharacterModes;");
            while (s.step()) m.addCharacterMode(s.columnText(0), s.columnText(1), character);
        }
        // The table is checked first because preparing a query on a missing one throws. A file
        // without it simply adds no category modes, and no error is logged.
        if (db.objectExists("tagsDB.NKSCategoryModes", "table")) {
            Statement s(db, "SELECT category,subcategory,mode FROM tagsDB.NKSCategoryModes;");
            while (s.step()) m.addCategoryMode(s.columnText(0), s.columnText(1), s.columnText(2), d);
        }
    } catch (const std::exception& e) {
        OX_PresetsLog::printf("ERROR: creating NKS map: %s", e.what());
    }
}

}  // namespace OX_Tags

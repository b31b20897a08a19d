#pragma once
// Building the tags database: a separate SQLite file (".tagsdb") beside the
// preset database, made from the tag list (".tags", meta-block syntax) and
// the NKS map (".nksmap"), with the predefined searches from
// "<nksmap stem>_PredefinedSearches.json". It is built only while the preset
// database opens, before it is attached as "tagsDB", and never edited later.
//
// A build happens in "<tagsdb>.tmp-<pid>" and is renamed over the old file
// only when it succeeds, so a tag list with a structural error leaves the
// previous database in place (and is reported by the exception).
//
// Row IDs: groups 0, 1, 2 ... in order of creation, group 0 always being
// "Favourites" (reserved even when that key is not the first, or is absent);
// the tags of group n are n * 10000 + 0..9999; the favourite marks are 0..N-1.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "presets/OX_PresetMeta.h"

namespace OX_Sqlite {
class Database;
}

namespace OX_Tags {

class Description;

// Tags database file format, recorded in tagGlobals.version.
//   1: tagGlobals, tagGroups, tags, the six NKS tables, predefinedSearches.
constexpr int kTagsDatabaseVersion = 1;

// 2 nothing done, 1 rebuilt from the tag list, 0 created without a tag list.
// An existing database is current while it is at least as new as both the
// tag list and the NKS map; a rebuild gets a creation after the old one's.
// Structural errors of the tag list throw std::runtime_error (old file kept).
int createTagDatabase(const std::string& tagsDatabasePath, const std::string& tagListPath,
                      const std::string& nksMapPath);

// Drops and creates every table, then inserts the settings row. Errors are
// written to standard error, not thrown.
void createTagTables(const OX_Sqlite::Database& db, const std::string& name);

// Makes sure the favourites group and its marks 0..N-1 exist (N = count
// clamped to 2..98).
void ensureFavouriteTags(const OX_Sqlite::Database& db, int count);

void insertTagGroup(const OX_Sqlite::Database& db, int64_t tagGroupID, std::string_view name, int64_t mode,
                    std::optional<int64_t> parentID, std::optional<std::string_view> alt);
int insertTag(const OX_Sqlite::Database& db, int64_t tagID, std::string_view name, int64_t tagGroupID,
              std::optional<std::string_view> alt);
std::pair<int64_t, bool> findTagGroupID(const OX_Sqlite::Database& db, const Description* description,
                                        std::string_view name, int64_t parentID, bool hasParent);
std::pair<int64_t, bool> findTagID(const OX_Sqlite::Database& db, std::string_view name, int64_t tagGroupID);

// Rebuilds the predefinedSearches table from the JSON file. Unreadable JSON
// or non-string members throw.
void createPredefinedSearches(const OX_Sqlite::Database& db, const std::string& jsonPath);

// Builds the tags database rows from the tag list as parseMeta reads it.
class DatabaseCreationDelegate : public OX_Parser::Delegate {
public:
    explicit DatabaseCreationDelegate(const OX_Sqlite::Database& db) : db(db) {}

    void favouritesCount(int count) override;
    void beginKey(std::string_view key) override;
    void tagValue(std::string_view key, std::string_view name, std::optional<std::string_view> sub) override;
    void value(std::string_view key, std::string_view group, std::string_view entry,
               std::optional<std::string_view> sub, int encoding) override;
    bool finish() override { return true; }
    bool wantsListTags() override { return false; }
    bool requiresMetaHeader() override { return false; }
    void groupsDisplayed(bool displayed) override;
    long result() override { return favouritesGiven ? favourites : 0; }

    // The tag list's own limit per group: IDs stay inside the group's range.
    static constexpr int64_t kTagsPerGroup = 10000;

private:
    void insertIntoTarget(std::string_view name, std::optional<std::string_view> alt);

    const OX_Sqlite::Database& db;
    int32_t favourites = 0;
    bool favouritesGiven = false;
    int64_t currentGroup = 0;
    bool hasCurrentGroup = false;
    int64_t currentSubGroup = 0;
    bool hasSubGroup = false;
    int64_t nextGroupNumber = 1;  // 0 is kept for "Favourites"
    int64_t nextTagID = 0;
    bool displaysGroups = true;
    bool displaysGroupsSet = false;
};

// NKS map (".nksmap"): fills the six NKS tables and tagGlobals' NKSKind and
// NKSVersion. Wrong lines are logged and counted, never fatal.
void parseNKSMapping(const std::string& path, const OX_Sqlite::Database& db);
// The same over a text already read; returns the error count.
int parseNKSMappingText(std::string_view text, const std::string& pathForLog, const OX_Sqlite::Database& db);

void setNKSKind(int kind, const OX_Sqlite::Database& db);
void setNKSVersion(int version, const OX_Sqlite::Database& db);

using NKSFields = std::vector<std::string>;
// Row writers over a line's arguments with their quotes removed; 1 for an
// error (logged), 0 for a stored row. addPreDefinedMode takes the argument
// as written, quotes included, for its log line.
int createTypeMap(int line, int mapType, const NKSFields& fields, const OX_Sqlite::Database& db, int kind,
                  int version);
int createFeatureOrApplicationMap(int line, const NKSFields& fields, const OX_Sqlite::Database& db, int which,
                                  int version);
int createCharacterMap(int line, const NKSFields& fields, const OX_Sqlite::Database& db, int kind, int version);
int createCategoryModeMap(int line, const NKSFields& fields, const OX_Sqlite::Database& db, int kind, int version);
int addPreDefinedType(int line, const NKSFields& fields, const OX_Sqlite::Database& db, int kind, int version);
int addPreDefinedMode(int line, const std::string& argument, const OX_Sqlite::Database& db, int kind, int version);

// Appends the groups, tags, settings and NKS mapping of the tags database
// attached as "tagsDB" on `db`. Group and tag read errors propagate.
void loadDescription(Description& description, const OX_Sqlite::Database& db);

}  // namespace OX_Tags

// Queries over preset rows and the operations that change where presets
// live in the database: database paths back to file-system folders, row and
// count queries, renaming, moving and deleting rows and folders, setting a
// metadata column. None touches a file; the caller changes the disk first.
#include <boost/filesystem/path.hpp>

#include <algorithm>

#include "OrvexFrame/files/OX_PlatformConvert.h"
#include "platform/os/LocalizedCompare.h"
#include "presets/OX_PresetDatabaseImpl.h"
#include "presets/OX_PresetsLog.h"

namespace OX_Presets {

namespace {

// The components of a database path ("/Local/Bass" -> "/", "Local", "Bass").
std::vector<std::string> dbComponents(const std::string& path) {
    std::vector<std::string> parts;
    for (const auto& part : boost::filesystem::path(path)) {
        const std::string text = part.string();
        // A trailing slash can show up as an empty or "." component. Without this, "/Local/" and
        // "/Local" would differ.
        if (!text.empty() && text != ".") parts.push_back(text);
    }
    return parts;
}

// The root whose database name owns the path, whole components compared
// ("/U" owns "/U/Pads", not "/UX/Pads"); the rest of the path is returned.
const std::pair<std::string, std::string>* rootOfDatabasePath(
    const std::vector<std::pair<std::string, std::string>>& roots, const std::string& path,
    std::vector<std::string>& rest) {
    const std::vector<std::string> p = dbComponents(path);
    // The first owner in list order wins, which matters if one root lies inside another. The
    // pointer returned refers into `roots` and is valid only while that vector is unchanged.
    for (const auto& root : roots) {
        const std::vector<std::string> r = dbComponents(root.first);
        // The size test has to come first, because this form of std::equal reads as many
        // components from `p` as `r` has. For root "/U" and path "/U/Pads/Warm" the rest is
        // "Pads", "Warm"; for "/U" itself it is empty.
        if (r.size() <= p.size() && std::equal(r.begin(), r.end(), p.begin())) {
            rest.assign(p.begin() + static_cast<std::ptrdiff_t>(r.size()), p.end());
            return &root;
        }
    }
    return nullptr;
}

// Fixes the column order for every query that ends here: presetID, name, path, format, tagID. The
// fallback -1 stands for "no mark", which getPresetInfo() gets as a NULL from its LEFT JOIN.
std::unique_ptr<PresetInfo> readRow(const OX_Sqlite::Statement& s, const Database& db) {
    const std::string path = s.columnText(2);
    return std::make_unique<PresetInfo>(s.columnInt64(0), s.columnText(1),
                                        presetFormatExtension(static_cast<int32_t>(s.columnInt64(3))),
                                        db.toFileSystemPath(path), path, static_cast<int32_t>(s.columnInt64(4, -1)));
}

// SQLite numbers parameters from 1, so params[0] goes to the first placeholder. The list must
// follow the order of the placeholders in the text.
void bindAll(OX_Sqlite::Statement& s, const std::vector<std::string>& params) {
    for (size_t i = 0; i < params.size(); ++i) s.bind(static_cast<int>(i + 1), params[i]);
}

// A column name cannot be bound and has to be put into the SQL text, so setPresetField() takes it
// from this fixed list. A type without a column gives nullptr.
const char* columnOf(OX_PresetMetaDataType type) {
    switch (type) {
        case kPresetMetaAuthor: return "author";
        case kPresetMetaDescription: return "desc";
        case kPresetMetaUsage: return "use";
        case kPresetMetaName: return "name";
        case kPresetMetaBank: return "bank";
        default: return nullptr;
    }
}

}  // namespace

// With a root "/Local" kept in "/data/P", "/Local/Bass" becomes "/data/P/Bass". A path that no
// root owns gives an empty string, which callers must not take for a folder.
std::string Database::toFileSystemPath(const std::string& dbPath) const {
    std::vector<std::string> rest;
    const auto* root = rootOfDatabasePath(impl->roots, dbPath, rest);
    if (!root) return {};
    boost::filesystem::path out(root->second);
    for (const std::string& part : rest) out /= part;
    return out.string();
}

// Without a compare function the rows keep the order of the SQL. Errors are thrown, not logged as
// in queryStrings().
std::vector<std::unique_ptr<PresetInfo>> Database::queryPresetsBound(const std::string& sql,
                                                                     const std::vector<std::string>& params,
                                                                     NameCompare compare) {
    std::vector<std::unique_ptr<PresetInfo>> rows;
    OX_Sqlite::Statement s(*impl->connection, sql);
    bindAll(s, params);
    while (s.step()) rows.push_back(readRow(s, *this));
    if (compare == static_cast<NameCompare>(&OX_PlatformConvert::compareNaturally)) {
        // The natural order folds every name for each comparison: a folder
        // of 2,000 presets folded each name some 20 times. Folded once each,
        // the rows sort in the same order.
        std::vector<std::pair<std::string, std::unique_ptr<PresetInfo>>> keyed;
        keyed.reserve(rows.size());
        for (auto& row : rows) {
            std::string key = localizedSortKey(row->name);
            keyed.emplace_back(std::move(key), std::move(row));
        }
        // "a before b" is asked as "b compares greater than a". Equal names give false both ways,
        // as std::sort requires, and may end up in either order.
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return compareLocalizedSortKeys(b.first, b.second->name, a.first, a.second->name) > 0;
        });
        // The rows were moved out above and are null until they are put back here in sorted order.
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = std::move(keyed[i].second);
    } else if (compare)
        std::sort(rows.begin(), rows.end(), [compare](const auto& a, const auto& b) {
            return compare(b->name.c_str(), a->name.c_str()) > 0;
        });
    return rows;
}

// The rows must already be in the natural order of queryPresetsBound(). The result is the index at
// which to insert `name`: 0 for an empty list, `count` if it belongs after the last row, nothing
// if a row compares equal.
std::optional<size_t> Database::naturalPlace(size_t count, const std::function<const std::string&(size_t)>& nameAt,
                                             const std::string& name) {
    // The sort above, as a binary search: the first row not before `name`.
    const std::string key = localizedSortKey(name);
    size_t low = 0, high = count;
    int atHigh = 1;  // how `name` compares with the row at `high`
    // Rows below `low` sort before `name`, rows from `high` on do not. For "D" in A, C, E: C moves
    // `low` to 2, E moves `high` to 2, and the place is 2. 2,000 rows take at most 11 comparisons.
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        const std::string& other = nameAt(mid);
        const int c = compareLocalizedSortKeys(key, name, localizedSortKey(other), other);
        if (c > 0) {
            low = mid + 1;
        } else {
            high = mid;
            atHigh = c;
        }
    }
    // The comparison kept from the loop saves another one here. Among equal rows no single place
    // is the right one, because the sort leaves their order open.
    if (high < count && atHigh == 0) return std::nullopt;
    return high;
}

std::vector<std::unique_ptr<PresetInfo>> Database::queryPresets(const Fragment& query, NameCompare compare) {
    return queryPresetsBound(query.sql, query.params, compare);
}

int32_t Database::countPresetsBound(const std::string& sql, const std::vector<std::string>& params) {
    OX_Sqlite::Statement s(*impl->connection, sql);
    bindAll(s, params);
    // An aggregate such as SUM over no rows returns one row holding NULL, so both a missing row
    // and a NULL count as 0.
    if (!s.step() || s.isNull(0)) return 0;
    return static_cast<int32_t>(s.columnInt64(0));
}

int32_t Database::countPresets(const Fragment& query) { return countPresetsBound(query.sql, query.params); }

// An error is logged and the strings read before it are returned, so a short or empty list does
// not prove that nothing else matches.
std::vector<std::string> Database::queryStrings(const Fragment& query) {
    std::vector<std::string> out;
    try {
        OX_Sqlite::Statement s(*impl->connection, query.sql);
        bindAll(s, query.params);
        while (s.step()) out.push_back(s.columnText(0));
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::sqliteError(e);
    }
    return out;
}

// Returns the database path, not a folder on disk; toFileSystemPath() converts it. Empty stands
// for an unknown ID as well as for a failed query.
std::string Database::getPresetPath(int64_t presetID) {
    try {
        OX_Sqlite::Statement s(*impl->connection, "SELECT path FROM main.presets WHERE presetID=?;");
        s.bind(1, presetID);
        if (s.step()) return s.columnText(0);
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::sqliteError(e);
    }
    return {};
}

std::unique_ptr<PresetInfo> Database::getPresetInfo(int64_t presetID) {
    // The tagID limit belongs in the ON clause. In a WHERE clause it would drop every preset
    // without a mark, whose tagID is NULL after the join.
    OX_Sqlite::Statement s(*impl->connection,
                           "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p LEFT JOIN tagMap m "
                           "ON m.presetID = p.presetID AND m.tagID < 10000 WHERE p.presetID=?;");
    s.bind(1, presetID);
    if (!s.step()) return nullptr;
    return readRow(s, *this);
}

// An ID without a row changes nothing and still returns true.
bool Database::renamePreset(int64_t presetID, const std::string& name) {
    try {
        OX_Sqlite::Transaction transaction(*impl->connection);
        OX_Sqlite::Statement s(*impl->connection, "UPDATE main.presets SET name=? WHERE presetID=?;");
        s.bind(1, name).bind(2, presetID).run();
        transaction.commit();
    } catch (const std::runtime_error& e) {
        return OX_PresetsLog::sqliteError(e);
    }
    // Counted up after the commit, so whoever reacts to the new counter can already read the new
    // name.
    impl->bumpChangeCounter(*impl->connection);
    return true;
}

// The path is stored as given. It has to begin with the database name of a root, or
// toFileSystemPath() finds no folder for the row.
bool Database::setPresetPath(int64_t presetID, const std::string& dbPath) {
    try {
        OX_Sqlite::Statement s(*impl->connection, "UPDATE main.presets SET path=? WHERE presetID=?;");
        s.bind(1, dbPath).bind(2, presetID).run();
    } catch (const std::runtime_error& e) {
        return OX_PresetsLog::sqliteError(e);
    }
    impl->bumpChangeCounter(*impl->connection);
    return true;
}

bool Database::movePresetFolder(const std::string& oldPath, const std::string& newPath, bool rebuild) {
    // One statement: the folder itself and every path below it, never a
    // sibling that only shares the prefix ("U/A" moves, "U/AB" stays).
    const Fragment inFolder = Query::pathFilter(oldPath, "path");
    // substr counts from 1, so length + 1 is the first character after the old path. Moving "/U/A"
    // to "/U/B" cuts "/U/A/Sub" at 5 and gives "/U/B/Sub"; the folder itself leaves an empty rest
    // and becomes "/U/B". The parameters of the filter are added behind these two, as its
    // placeholders come last.
    Fragment update("UPDATE main.presets SET path = ? || substr(path, length(?) + 1) WHERE ", {newPath, oldPath});
    update += inFolder;
    update += ";";
    bool ok = true;
    try {
        OX_Sqlite::Transaction transaction(*impl->connection);
        OX_Sqlite::Statement s(*impl->connection, update.sql);
        bindAll(s, update.params);
        s.run();
        transaction.commit();
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::sqliteError(e);
        ok = false;
    }
    // The rebuild reads the disk, not the rows, so it also runs after a failed update. It does
    // nothing during an event batch or while a scan holds the mutex.
    if (rebuild) impl->rebuildFolderCache();
    impl->bumpChangeCounter(*impl->connection);
    return ok;
}

bool Database::deletePresetsInFolder(const std::string& dbPath) {
    const Fragment presets = Query::pathFilter(dbPath, "path");
    const Fragment folders = Query::pathFilter(dbPath, "dbPath");
    // The order matters: the tagMap rows are found through the presets rows, so once those were
    // deleted the marks could no longer be matched to the folder.
    const Fragment statements[] = {
        Fragment("DELETE FROM main.tagMap WHERE presetID IN (SELECT presetID FROM main.presets WHERE ") + presets +
            Fragment(");"),
        Fragment("DELETE FROM main.presets WHERE ") + presets + Fragment(";"),
        Fragment("DELETE FROM main.dirCache WHERE ") + folders + Fragment(";"),
    };
    bool ok = true;
    try {
        // All deletions share one transaction, so a failure leaves rows, marks and cached folders
        // as they were.
        OX_Sqlite::Transaction transaction(*impl->connection);
        for (const Fragment& f : statements) {
            // Without a dirCache table the third statement would fail and undo the other two. It
            // is recognised by its position in the array, so keep it at index 2.
            if (&f == &statements[2] && !impl->connection->objectExists("dirCache", "table")) continue;
            OX_Sqlite::Statement s(*impl->connection, f.sql);
            bindAll(s, f.params);
            s.run();
        }
        transaction.commit();
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::printf("could not delete presets in dir '%s', error: %s\n", dbPath.c_str(), e.what());
        ok = false;
    }
    if (ok) impl->bumpChangeCounter(*impl->connection);
    if (!impl->inEventBatch) {
        // Does not wait for a running scan: if the mutex is taken, the reload is left as a pending
        // flag.
        std::unique_lock<std::mutex> guard(impl->scanMutex, std::try_to_lock);
        if (guard.owns_lock()) impl->reloadTreesLocked();
        else impl->pendingTreeReload.store(true);
    }
    return ok;
}

bool Database::setPresetField(int64_t presetID, OX_PresetMetaDataType type, const std::string& value) {
    const char* column = columnOf(type);
    if (!column) {
        OX_PresetsLog::printf("could not change field %s to '%s' for presetID %lld, error: %s\n", "", value.c_str(),
                              static_cast<long long>(presetID), "no such field");
        return false;
    }
    try {
        // Only the column name from columnOf() is joined into the text; the value is bound, so
        // quotes in it do no harm.
        OX_Sqlite::Statement s(*impl->connection, std::string("UPDATE main.presets SET ") + column +
                                                      "=? WHERE presetID=?;");
        s.bind(1, value).bind(2, presetID).run();
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::printf("could not change field %s to '%s' for presetID %lld, error: %s\n", column, value.c_str(),
                              static_cast<long long>(presetID), e.what());
        return false;
    }
    impl->bumpChangeCounter(*impl->connection);
    return true;
}

}  // namespace OX_Presets

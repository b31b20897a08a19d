/*
 * Searches a tree of folder records and keeps it in an SQLite table between runs. Storing writes
 * each folder before its children, with its depth as the level. Restoring depends on that order,
 * because the rows name no parent and the level alone tells where a folder belongs. The canonical
 * path is not stored, so in a restored tree only the top has one.
 */
#include "presets/OX_FolderCache.h"

#include <boost/filesystem/path.hpp>

#include <deque>

#include "presets/OX_PresetsLog.h"
#include "presets/OX_Sqlite.h"

namespace OX_Presets {

// For "/Local/Pads" the name compared is "Pads". The result points into `record` and is valid only
// while its children are unchanged.
const FolderCache::Folder* FolderCache::findFolder(const Folder& record, const std::string& name) {
    for (const Folder& child : record.children)
        if (boost::filesystem::path(child.dbPath).filename().string() == name) return &child;
    return nullptr;
}

bool FolderCache::containsCanonical(const Folder& record, const std::string& path) {
    if (record.canonicalPath == path) return true;
    for (const Folder& child : record.children)
        if (containsCanonical(child, path)) return true;
    return false;
}

namespace {

// The path without trailing separators, so "a/b/" and "a/b" compare equal.
boost::filesystem::path trimmed(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // The loop stops at one character, so the root "/" is kept.
    return boost::filesystem::path(text);
}

}  // namespace

bool FolderCache::containsFileSystemPath(const std::string& path) const {
    const boost::filesystem::path wanted = trimmed(path);
    std::deque<const Folder*> queue{&top};
    while (!queue.empty()) {
        const Folder* f = queue.front();
        queue.pop_front();
        if (trimmed(f->fsPath) == wanted) return true;
        for (const Folder& child : f->children) queue.push_back(&child);
    }
    return false;
}

namespace {

void storeFolder(const FolderCache::Folder& record, OX_Sqlite::Statement& insert, int64_t level) {
    insert.bind(1, level).bind(2, record.fsPath).bind(3, record.dbPath);
    insert.run();
    // SQLite refuses new bindings on a statement that has been stepped until it is reset, and the
    // same statement serves the whole recursion.
    insert.reset();
    insert.clearBindings();
    for (const FolderCache::Folder& child : record.children) storeFolder(child, insert, level + 1);
}

}  // namespace

void storeFolderCache(const FolderCache& tree, const OX_Sqlite::Database& db) {
    OX_Sqlite::Transaction transaction(db);
    if (db.objectExists("dirCache", "table")) db.exec("DELETE FROM dirCache;");
    else db.exec(kDirCacheCreate);
    OX_Sqlite::Statement insert(db, "INSERT INTO main.dirCache (level, fsPath, dbPath) VALUES(?, ?, ?);");
    storeFolder(tree.top, insert, 0);
    transaction.commit();
}

bool restoreFolderCache(FolderCache& tree, const OX_Sqlite::Database& db) {
    tree.clear();
    try {
        OX_Sqlite::Statement s(db, "SELECT level, fsPath, dbPath FROM main.dirCache");
        // path[d] is the record at depth d of the branch being read; a row
        // deeper than one below the previous one is clamped to one below.
        std::vector<FolderCache::Folder*> path{&tree.top};
        while (s.step()) {
            int64_t level = s.columnInt64(0);
            // Level 0 is the stored top, which `tree` already has.
            if (level <= 0) continue;
            if (level > static_cast<int64_t>(path.size())) level = static_cast<int64_t>(path.size());
            // Cuts the branch back to the new folder's ancestors. For levels 1, 2, 1 the path
            // grows to three records, then shrinks to the top alone, which becomes the third row's
            // parent.
            path.resize(static_cast<size_t>(level));
            FolderCache::Folder* parent = path.back();
            // Growing this vector may move the earlier siblings, but the resize has already
            // dropped any pointers to them and to the folders below them.
            parent->children.push_back({s.columnText(1), s.columnText(2), {}, {}});
            path.push_back(&parent->children.back());
        }
        return true;
    } catch (const std::runtime_error& e) {
        return OX_PresetsLog::sqliteError(e);
    }
}

}  // namespace OX_Presets

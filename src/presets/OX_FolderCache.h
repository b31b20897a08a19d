#pragma once
// The preset folders below the preset roots, each with its file-system path
// and its database folder path (the text the "path" column of the preset rows
// holds). Stored in the table main.dirCache, one row per folder, depth first,
// so every instance that shares the database file sees the same tree without
// walking the disk.
//
// Trees are published as std::shared_ptr<const FolderCache>: a reader keeps
// the tree it took while a rebuild publishes a new one.
#include <memory>
#include <string>
#include <vector>

namespace OX_Sqlite {
class Database;
}

namespace OX_Presets {

class FolderCache {
public:
    struct Folder {
        std::string fsPath;
        std::string dbPath;
        std::string canonicalPath;  // links resolved; only the walk sets it
        std::vector<Folder> children;
    };

    // The top record ("/" for all three paths); its children are the roots.
    Folder top{"/", "/", "/", {}};

    void clear() { top.children.clear(); }

    // The first direct child whose database path ends in the component `name`
    // (case-sensitive).
    static const Folder* findFolder(const Folder& record, const std::string& name);
    // The record or one below it has this canonical path.
    static bool containsCanonical(const Folder& record, const std::string& path);
    // Breadth first, the top included: a record with this file-system path
    // (compared component by component).
    bool containsFileSystemPath(const std::string& path) const;
};

// Replaces the rows of main.dirCache by the tree, in one transaction that is
// rolled back on any error (the previous rows stay). Throws the SQLite
// layer's exception on failure.
void storeFolderCache(const FolderCache& tree, const OX_Sqlite::Database& db);

// Reads main.dirCache into `tree` below its top. A level that jumps by more
// than one is clamped to one below the previous row. SQLite errors are logged
// and leave what was read. False when the table is missing or unreadable.
bool restoreFolderCache(FolderCache& tree, const OX_Sqlite::Database& db);

constexpr const char* kDirCacheCreate =
    "CREATE TABLE main.dirCache(level INTEGER NOT NULL,fsPath TEXT NOT NULL,dbPath TEXT NOT NULL);";

}  // namespace OX_Presets

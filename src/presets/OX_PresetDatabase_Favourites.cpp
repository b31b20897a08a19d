// Favourite marks across full rescans (saved by value into main.favDump and
// given back to the rows with the same path, name and format), the one-time
// import of the older favourites text files, and the folder cache checks.
#include <boost/filesystem.hpp>

#include "presets/OX_PresetDatabaseImpl.h"
#include "presets/OX_PresetFileRead.h"
#include "presets/OX_PresetsLog.h"

namespace OX_Presets {

namespace fs = boost::filesystem;

namespace {

double secondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The triple path, name and format stands for the preset because presetID values do not outlive a
// full rescan. A preset with several marks gives one row for each. Tag IDs up to 9999 are marks
// here, the same limit as "tagID < 10000" in getPresetInfo(); higher tags are not saved.
const char* kDumpSelect =
    "SELECT p.path, p.name, p.format, m.tagID FROM main.presets p, main.tagMap m WHERE m.presetID = p.presetID AND "
    "m.tagID <= 9999 ORDER BY p.name COLLATE NOCASE;";

}  // namespace

// open() stores a false result as dumpFailed and then postpones a rescan that would drop the
// marks. True therefore means "no mark is at risk", which includes the early return that writes
// nothing.
bool Database::Impl::dumpFavourites(const OX_Sqlite::Database& db, bool verbose) {
    std::unique_lock<std::mutex> guard(scanMutex, std::try_to_lock);
    if (!guard.owns_lock()) return false;  // a scan is writing the rows
    try {
        // While the rows are missing (a rebuilt file whose first scan was
        // interrupted) there is nothing to save, and the dump keeps the marks
        // it holds for the scan that brings the rows back.
        if (db.objectExists("main.favDump", "table") && db.objectExists("main.presets", "table") &&
            OX_Sqlite::queryInt64(db, "SELECT EXISTS(SELECT 1 FROM main.presets);") == 0)
            return true;
        // One transaction: a failure keeps the previous dump.
        OX_Sqlite::Transaction transaction(db);
        const auto t = std::chrono::steady_clock::now();
        if (db.objectExists("main.favDump", "table")) {
            db.exec("DELETE FROM main.favDump");
            // No column list is given, so the values go in by position. The table was created from
            // this same SELECT, and a change to its columns would no longer fit the tables in
            // existing files.
            db.exec((std::string("INSERT INTO main.favDump ") + kDumpSelect).c_str());
            if (verbose) logTiming("dump favourites", secondsSince(t));
        } else {
            db.exec((std::string("CREATE TABLE main.favDump AS ") + kDumpSelect).c_str());
            if (verbose) logTiming("create & dump favourites", secondsSince(t));
        }
        transaction.commit();
        return true;
    } catch (const std::runtime_error& e) {
        return OX_PresetsLog::sqliteError(e);
    }
}

// Needs rows whose marks are gone: tagMap has no unique index, so running this over rows that
// still have their marks would add them a second time. Errors are not caught here and reach the
// caller.
void Database::Impl::restoreFavourites(const OX_Sqlite::Database& db, bool verbose) {
    const auto t = std::chrono::steady_clock::now();
    if (!db.objectExists("main.favDump", "table")) return;
    const int64_t marks = tagsDescription.favouriteMarkCount();
    OX_Sqlite::Statement rows(db, "SELECT path, name, format, tagID FROM main.favDump;");
    OX_Sqlite::Statement find(db, "SELECT presetID FROM main.presets WHERE path=? AND name=? and format=?;");
    OX_Sqlite::Statement insert(db, "INSERT INTO main.tagMap(presetID, tagID) VALUES(?, ?);");
    while (rows.step()) {
        std::string path = rows.columnText(0);
        const std::string name = rows.columnText(1);
        const int64_t format = rows.columnInt64(2);
        const int64_t tagID = rows.columnInt64(3);
        // Mark IDs count from 0: with 5 marks, tagID 4 is restored and tagID 5 is skipped.
        if (tagID >= marks) continue;  // the tags database has fewer marks now
        // Rows are looked up by exact text with forward slashes, so a dumped "A\B" has to become
        // "A/B" first.
        std::replace(path.begin(), path.end(), '\\', '/');
        find.bind(1, path).bind(2, name).bind(3, format);
        // One step only: if several rows share path, name and format, the first one found gets the
        // mark. A dumped preset that has no row any more is passed over.
        if (find.step()) {
            insert.bind(1, find.columnInt64(0)).bind(2, tagID).run();
            insert.reset();
            insert.clearBindings();
        }
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // must run on both outcomes before the next round.
        find.reset();
        find.clearBindings();
    }
    if (verbose) logTiming("favourites restore", secondsSince(t));
}

void Database::Impl::cleanFavourites(const OX_Sqlite::Database& db, bool verbose) {
    const auto t = std::chrono::steady_clock::now();
    // The table is emptied, not dropped, so the next dumpFavourites() takes its DELETE and INSERT
    // branch.
    if (db.objectExists("main.favDump", "table")) db.exec("DELETE FROM main.favDump");
    if (verbose) logTiming("clean favourites", secondsSince(t));
}

// The text is cut into items, and each item is either a folder or a file in the folder named last
// before it. Files are looked up under /Local and /User, and a match gets the mark markIndex
// through setFavourite().
void Database::Impl::restoreOldFavourites(const OX_Sqlite::Database& db, const std::string& path, int32_t markIndex,
                                          bool verbose) {
    // With an error code the test does not throw, so a missing file simply ends the import.
    boost::system::error_code ec;
    if (!fs::is_regular_file(path, ec)) return;
    const auto t = std::chrono::steady_clock::now();
    std::string text;
    if (!OX_PresetFiles::readWhole(path, 16u << 20, text)) return;
    std::string local, user;
    bool haveFolder = false;
    auto handle = [&](const std::string& item) {
        // Two separators in a row, such as a CR LF pair, produce an empty item. It must be dropped
        // before front() is called on it.
        if (item.empty()) return;
        if (item.front() == '/') {
            // The last character, the closing slash, is cut off: "/Bass/" becomes "/Bass".
            const std::string folder = item.substr(0, item.size() - 1);
            if (verbose) OX_PresetsLog::printf("old favourite path: '%s'", folder.c_str());
            local = (fs::path("/Local") / folder).lexically_normal().string();
            user = (fs::path("/User") / folder).lexically_normal().string();
            while (local.size() > 1 && local.back() == '/') local.pop_back();
            while (user.size() > 1 && user.back() == '/') user.pop_back();
            haveFolder = true;
            return;
        }
        bool found = false;
        // A file item that comes before the first folder item has no path to search and counts as
        // not found.
        if (haveFolder) {
            const int64_t format = presetFormatOfPath(item);
            const std::string stem = fs::path(item).stem().string();
            // /Local is tried before /User and the first match ends the search, so a preset
            // present in both gets its mark in /Local only.
            for (const std::string& folder : {local, user}) {
                OX_Sqlite::Statement s(db, "SELECT presetID FROM main.presets WHERE path=? AND name=? AND format=?;");
                s.bind(1, folder).bind(2, stem).bind(3, format);
                if (s.step()) {
                    setFavourite(db, s.columnInt64(0), markIndex);
                    found = true;
                    break;
                }
            }
        }
        if (verbose) OX_PresetsLog::printf("old favourite file: '%s' %s", item.c_str(), found ? "found" : "not found");
    };
    std::string item;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Printable ASCII, 0x20 to 0x7E, builds up an item and any other byte ends it. "/Bass/", a
        // line feed and "Sub.fxp" give two items.
        if (u >= 0x20 && u < 0x7F) {
            item += c;
        } else {
            handle(item);
            item.clear();
        }
    }
    // The last item has no separator after it when the text ends without one.
    handle(item);
    if (verbose) logTiming("restore old favourites", secondsSince(t));
}

bool Database::Impl::checkFolderCache(bool verbose) {
    std::unique_lock<std::mutex> guard(scanMutex, std::try_to_lock);
    if (!guard.owns_lock()) {
        pendingFolderCheck.store(true);
        return false;
    }
    // Cleared before the check, not after it: a request that finds the mutex taken meanwhile sets
    // the flag again, and clearing it later would lose that request.
    pendingFolderCheck.store(false);
    return checkFolderCacheLocked(verbose);
}

// The caller holds scanMutex. True means that a tree was read from dirCache and published.
bool Database::Impl::checkFolderCacheLocked(bool verbose) {
    try {
        if (!connection->objectExists("dirCache", "table")) return false;
        OX_Sqlite::Statement top(*connection, "SELECT fsPath FROM main.dirCache WHERE level=0");
        // The level 0 row must have "/" as its fsPath; with any other value the whole cache is
        // discarded. An empty table passes, since step() finds no row.
        if (top.step() && top.columnText(0) != "/") {
            connection->exec("DELETE FROM dirCache");
            return false;
        }
        const auto t = std::chrono::steady_clock::now();
        auto tree = std::make_shared<FolderCache>();
        restoreFolderCache(*tree, *connection);
        // Published only once it is filled, so no reader gets a half-restored tree.
        publishCachedTree(tree);
        if (verbose) logTiming("restore directory cache", secondsSince(t));
        return true;
    } catch (const std::runtime_error& e) {
        return OX_PresetsLog::sqliteError(e);
    }
}

bool Database::Impl::rebuildFolderCache() {
    if (inEventBatch) return false;
    return rebuildFolderCache(*connection);
}

// Walks the root folders on disk, stores the resulting tree in the database and publishes it. True
// means the rebuild ran, even if a root or the storing failed and was only logged.
bool Database::Impl::rebuildFolderCache(const OX_Sqlite::Database& db) {
    std::unique_lock<std::mutex> guard(scanMutex, std::try_to_lock);
    if (!guard.owns_lock()) return false;  // the running scan stores a new tree
    publishScannedTree(nullptr);
    auto tree = std::make_shared<FolderCache>();
    for (const auto& root : roots) {
        // Caught for each root, so one unreadable root does not keep the others out of the tree.
        try {
            const fs::path absolute = fs::absolute(root.second);
            boost::system::error_code ec;
            if (fs::is_directory(absolute, ec))
                scanDirectory(tree->top, false, absolute.string(), root.first, absolute.string(), root.first, false,
                              tree->top, nullptr);
        } catch (const std::exception& e) {
            OX_PresetsLog::format("ERROR: during recreating folder cache '{}' - {}", root.second, e.what());
            OX_PresetsLog::printf("       some folders and presets might be missing in the preset browser.");
        }
    }
    try {
        storeFolderCache(*tree, db);
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::sqliteError(e);
    }
    publishScannedTree(tree);
    auto cached = std::make_shared<FolderCache>();
    // Read back from the table instead of reusing the scanned tree, so the cached tree shows what
    // the database really holds, also after a failed store.
    restoreFolderCache(*cached, db);
    publishCachedTree(cached);
    bumpChangeCounter(db);
    return true;
}

}  // namespace OX_Presets

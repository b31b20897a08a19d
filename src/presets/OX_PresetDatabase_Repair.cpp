// Opening the database file with a check of its pages, and the repair of a
// damaged file: the database is an index of the preset files, so a new file
// and a full scan give back every row and every tag the files carry. What
// only the database holds (favourite and junk marks, the search history, the
// saved searches) is read from the damaged file as far as its pages allow.
#include <boost/filesystem.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <ctime>

#include "presets/OX_PresetDatabaseImpl.h"
#include "presets/OX_PresetsLog.h"

namespace OX_Presets {

namespace fs = boost::filesystem;

namespace {

// The file beside the original that keeps a damaged database:
// "<name>.damaged-<date>-<time>", with " 2", " 3", ... when taken.
std::string asideName(const std::string& path) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char stamp[32] = "unknown";
    if (::localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string base = path + ".damaged-" + stamp;
    std::string candidate = base;
    boost::system::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(candidate, ec)); ++n) candidate = base + " " + std::to_string(n);
    return candidate;
}

// Copies the rows of a table of the damaged file one by one until it stops
// giving them: a read error ends the copy and keeps what came before.
// Answers the rows copied (0 when the file has no such table).
int copyRows(const OX_Sqlite::Database& db, const char* table, const std::string& select, const std::string& insert) {
    int copied = 0;
    try {
        OX_Sqlite::Statement exists(db, "SELECT count(*) FROM damaged.sqlite_master WHERE type = 'table' AND name = ?;");
        if (!exists.bind(1, table).step() || exists.columnInt64(0) == 0) return 0;
        OX_Sqlite::Statement from(db, select);
        OX_Sqlite::Statement to(db, insert);
        const int columns = sqlite3_column_count(from.get());
        while (from.step()) {
            for (int c = 0; c < columns; ++c) {
                const int rc = sqlite3_bind_value(to.get(), c + 1, sqlite3_column_value(from.get(), c));
                if (rc != SQLITE_OK) OX_Sqlite::throwResultCode(rc);
            }
            to.run();
            to.reset();
            to.clearBindings();
            ++copied;
        }
    } catch (const std::exception& e) {
        OX_PresetsLog::format("recovery of the preset database stopped at a damaged part: {}", e.what());
    }
    return copied;
}

const char* kSearchColumns =
    "(ID INTEGER PRIMARY KEY NOT NULL,created INT NOT NULL,name TEXT,searchString TEXT,searchPath TEXT,tagsIncluded "
    "TEXT,tagsExcluded TEXT,allInGroup TEXT,userInput TEXT);";

}  // namespace

std::string Database::Impl::quickCheck() const {
    OX_Sqlite::Statement check(*connection, "PRAGMA main.quick_check(5);");
    std::string verdict;
    while (check.step()) {
        std::string line = check.columnText(0);
        if (line == "ok") return {};
        std::replace(line.begin(), line.end(), '\n', ' ');
        verdict += (verdict.empty() ? "" : "; ") + line;
    }
    return verdict;
}

void Database::Impl::openCheckedConnection() {
    std::string damage;
    try {
        connection = std::make_unique<OX_Sqlite::Database>(databasePath);
        configureConnection(*connection, true);
        if (!isMemory()) damage = quickCheck();
    } catch (const OX_Sqlite::exceptions::corrupt& e) {
        damage = e.what();
    } catch (const OX_Sqlite::exceptions::notadb& e) {
        damage = e.what();
    }
    if (damage.empty()) return;
    OX_PresetsLog::format("ERROR: the preset database '{}' is damaged: {}", databasePath, damage);
    // Only with the file to itself may this instance replace it: another
    // process that has it open would go on writing into the old one.
    if (!lock.tryLock()) {
        connection.reset();
        throw DamagedDatabase(fmt::format("the preset database '{}' is damaged ({}) and in use by another process",
                                          databasePath, damage));
    }
    moveAside(damage);
}

void Database::Impl::moveAside(const std::string& damage) {
    connection.reset();
    const std::string aside = asideName(databasePath);
    boost::system::error_code ec;
    fs::rename(databasePath, aside, ec);
    if (ec) {
        lock.unlock();
        throw DamagedDatabase(fmt::format("the damaged preset database '{}' ({}) cannot be moved aside: {}",
                                          databasePath, damage, ec.message()));
    }
    // The write-ahead log belongs to the old file: left in place, it would
    // be replayed into the new one. The shared-memory index is rebuilt.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string from = databasePath + suffix;
        if (!fs::exists(fs::symlink_status(from, ec))) continue;
        fs::rename(from, aside + suffix, ec);
        if (ec) fs::remove(from, ec);
        if (ec) {
            lock.unlock();
            throw DamagedDatabase(fmt::format("the log '{}' of the damaged preset database cannot be moved: {}", from,
                                              ec.message()));
        }
    }
    damagedCopy = aside;
    OX_PresetsLog::format("the damaged preset database was moved to '{}'; a new one is built from the preset files.",
                          aside);
    connection = std::make_unique<OX_Sqlite::Database>(databasePath);
    configureConnection(*connection, true);
    try {
        salvageFrom(aside);
    } catch (const std::exception& e) {
        // What could not be carried over is lost; the rows come from the scan.
        OX_PresetsLog::format("ERROR: recovery from the damaged preset database failed: {}", e.what());
    }
}

void Database::Impl::salvageFrom(const std::string& damagedFile) {
    try {
        attachTagsDatabase(*connection, damagedFile, "damaged");
    } catch (const std::exception& e) {
        OX_PresetsLog::format("the damaged preset database cannot be read: {}", e.what());
        return;
    }
    // The marks go where a full scan takes them from (the favourites dump),
    // keyed by folder, name and format as the scan gives them back. The
    // preset rows are found by their key, never through an index, which may
    // be what is damaged.
    connection->exec("CREATE TABLE IF NOT EXISTS main.favDump(path TEXT, name TEXT, format INT, tagID INT);");
    const std::string insertMark =
        "INSERT INTO main.favDump(path, name, format, tagID) SELECT ?1, ?2, ?3, ?4 WHERE NOT EXISTS (SELECT 1 FROM "
        "main.favDump WHERE path = ?1 AND name = ?2 AND format = ?3 AND tagID = ?4);";
    int marks = copyRows(*connection, "tagMap",
                         "SELECT p.path, p.name, p.format, m.tagID FROM damaged.tagMap m NOT INDEXED, damaged.presets p "
                         "WHERE p.presetID = m.presetID AND m.tagID <= 9999;",
                         insertMark);
    // Marks saved by a scan that never finished.
    marks += copyRows(*connection, "favDump", "SELECT path, name, format, tagID FROM damaged.favDump;", insertMark);
    int searches = 0;
    for (const char* table : {"searchHistory", "savedSearches"}) {
        connection->exec(fmt::format("CREATE TABLE IF NOT EXISTS main.{}{}", table, kSearchColumns).c_str());
        searches += copyRows(*connection, table, fmt::format("SELECT * FROM damaged.{} NOT INDEXED;", table),
                             fmt::format("INSERT OR IGNORE INTO main.{} VALUES(?,?,?,?,?,?,?,?,?);", table));
    }
    connection->exec("CREATE TABLE IF NOT EXISTS main.installedSearches(id TEXT NOT NULL);");
    copyRows(*connection, "installedSearches", "SELECT id FROM damaged.installedSearches;",
             "INSERT INTO main.installedSearches(id) VALUES(?);");
    try {
        connection->exec("DETACH DATABASE damaged;");
    } catch (const std::exception& e) {
        OX_PresetsLog::sqliteError(e);
    }
    OX_PresetsLog::format("recovered {} favourite marks and {} searches from the damaged preset database.", marks,
                          searches);
}

}  // namespace OX_Presets

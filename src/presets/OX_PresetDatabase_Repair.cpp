// Opening the database file with a check of its pages, its tables and its
// write-ahead log, and the repair of a damaged file: the database is an
// index of the preset files, so a new file and a full scan give back every
// row and every tag the files carry. What only the database holds (favourite
// and junk marks, the search history, the saved searches) is read from the
// damaged file as far as its pages allow.
#include <boost/filesystem.hpp>
#include <fmt/format.h>

#include <cctype>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <set>

#include "OrvexFrame/files/OX_AtomicFile.h"
#include "presets/OX_PresetDatabaseImpl.h"
#include "presets/OX_PresetFileRead.h"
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
// giving them: a read error ends the copy, keeps what came before and clears
// `complete`. Answers the rows copied (0 when the file has no such table).
int copyRows(const OX_Sqlite::Database& db, const char* table, const std::string& select, const std::string& insert,
             bool& complete) {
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
        complete = false;
        OX_PresetsLog::format("recovery of the preset database stopped at a damaged part: {}", e.what());
    }
    return copied;
}

// The tables of a file of today's version and the columns this code reads
// and writes in them. The first three are made with the version row; the
// others when first needed.
struct TableShape {
    const char* name;
    std::vector<const char*> columns;
    bool required;
};

const TableShape kTableShapes[] = {
    {"globals", {"version", "product", "creation", "lastUp", "count", "dbcc", "scan", "tagCreate"}, true},
    {"presets", {"presetID", "name", "format", "path", "last", "author", "desc", "use", "bank"}, true},
    {"tagMap", {"presetID", "tagID"}, true},
    {"dirCache", {"level", "fsPath", "dbPath"}, false},
    {"favDump", {"path", "name", "format", "tagID"}, false},
    {"searchHistory",
     {"ID", "created", "name", "searchString", "searchPath", "tagsIncluded", "tagsExcluded", "allInGroup", "userInput"},
     false},
    {"savedSearches",
     {"ID", "created", "name", "searchString", "searchPath", "tagsIncluded", "tagsExcluded", "allInGroup", "userInput"},
     false},
    {"installedSearches", {"id"}, false},
};

bool isTable(const OX_Sqlite::Database& db, const char* name) {
    OX_Sqlite::Statement s(db, "SELECT count(*) FROM main.sqlite_master WHERE type = 'table' AND name = ?;");
    return s.bind(1, name).step() && s.columnInt64(0) > 0;
}

std::set<std::string> columnsOf(const OX_Sqlite::Database& db, const char* table) {
    std::set<std::string> columns;
    OX_Sqlite::Statement s(db, "SELECT name FROM pragma_table_info(?1, 'main');");
    s.bind(1, table);
    while (s.step()) columns.insert(s.columnText(0));
    return columns;
}

// What the globals row says of the file it belongs to.
struct Identity {
    int64_t version = 0;
    int64_t creation = 0;
    std::string product;
    int64_t changeCounter = 0;
};

std::optional<Identity> identityOf(const OX_Sqlite::Database& db) {
    if (!isTable(db, "globals")) return std::nullopt;
    OX_Sqlite::Statement s(db, "SELECT version, creation, product, dbcc FROM main.globals;");
    if (!s.step()) return std::nullopt;
    return Identity{s.columnInt64(0), s.columnInt64(1), s.columnText(2), s.columnInt64(3)};
}

// The path as an SQLite file URI.
std::string fileUri(const std::string& path) {
    std::string uri = "file:";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += fmt::format("%{:02X}", c);
        }
    }
    return uri;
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

std::string Database::Impl::schemaDamage() const {
    // A file without globals is new, or one whose first start never got to
    // its first transaction: it is made anew as it is.
    if (!isTable(*connection, "globals")) return {};
    if (columnsOf(*connection, "globals").count("version") == 0) return "the table globals has no column version";
    OX_Sqlite::Statement version(*connection, "SELECT version FROM main.globals;");
    if (!version.step()) return "the table globals holds no row";
    // The tables of an older file are made anew from its version row on.
    if (version.columnInt64(0) <= 8) return {};
    for (const TableShape& shape : kTableShapes) {
        if (!isTable(*connection, shape.name)) {
            if (shape.required) return fmt::format("the table {} is missing", shape.name);
            continue;
        }
        const std::set<std::string> columns = columnsOf(*connection, shape.name);
        for (const char* column : shape.columns)
            if (columns.count(column) == 0) return fmt::format("the table {} has no column {}", shape.name, column);
    }
    return {};
}

std::string Database::Impl::foreignLogDamage() const {
    // Every write of this code raises the change counter in the globals row,
    // so a log with anything in it carries the globals page of its own
    // database. Its row must name the file it lies beside (the creation time
    // and the path the file was made under) and may only be ahead of the
    // file's own counter, never behind it.
    struct stat log {};
    if (::stat((databasePath + "-wal").c_str(), &log) != 0 || log.st_size <= 32) return {};
    std::optional<Identity> alone;
    try {
        // The file as it is on disk, without its log.
        const std::string uri = fileUri(databasePath) + "?immutable=1";
        const OX_Sqlite::Database file(uri.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
        alone = identityOf(file);
    } catch (const std::exception&) {
        return {};  // the file alone cannot tell; its pages are checked next
    }
    // Without a current globals row the log cannot be told from the file's
    // own first transactions.
    if (!alone || alone->version <= 8) return {};
    std::optional<Identity> withLog;
    try {
        withLog = identityOf(*connection);
    } catch (const std::exception&) {
        return {};
    }
    if (!withLog) return "its write-ahead log holds another database without a globals table";
    if (withLog->creation != alone->creation || withLog->product != alone->product)
        return fmt::format("its write-ahead log belongs to another database ('{}')", withLog->product);
    if (withLog->changeCounter < alone->changeCounter) return "its write-ahead log is older than the file";
    return {};
}

void Database::Impl::openCheckedConnection() {
    std::string damage;
    bool foreignLog = false;
    try {
        connection = std::make_unique<OX_Sqlite::Database>(databasePath);
        configureConnection(*connection, true);
        if (!isMemory()) {
            // The log first: a foreign one would make the rest of the checks
            // read another database's pages.
            damage = foreignLogDamage();
            foreignLog = !damage.empty();
            if (damage.empty()) damage = quickCheck();
            if (damage.empty()) damage = schemaDamage();
        }
    } catch (const OX_Sqlite::exceptions::corrupt& e) {
        damage = e.what();
    } catch (const OX_Sqlite::exceptions::notadb& e) {
        damage = e.what();
    }
    if (!damage.empty()) {
        OX_PresetsLog::format("ERROR: the preset database '{}' is damaged: {}", databasePath, damage);
        // Only with the file to itself may this instance replace it: another
        // process that has it open would go on writing into the old one.
        if (!lock.tryLock()) {
            connection.reset();
            throw DamagedDatabase(fmt::format(
                "the preset database '{}' is damaged ({}) and in use by another process", databasePath, damage));
        }
        moveAside(damage, foreignLog);
    }
    noteReadOnly();
    if (damage.empty() && !isMemory() && !readOnly) finishPendingRepairs();
}

std::string Database::Impl::pendingRepairsPath() const { return databasePath + ".repairing"; }

std::vector<std::string> Database::Impl::pendingRepairs(bool* listed) const {
    std::vector<std::string> copies;
    std::string text;
    boost::system::error_code ec;
    *listed = fs::exists(fs::symlink_status(pendingRepairsPath(), ec));
    if (!*listed) return copies;
    if (!OX_PresetFiles::readWhole(pendingRepairsPath(), 64 * 1024, text)) return copies;
    const std::string folder = fs::path(databasePath).parent_path().string();
    const std::string prefix = fs::path(databasePath).filename().string() + ".damaged-";
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string name = text.substr(start, end - start);
        start = end + 1;
        // Only a copy of this file beside it: the list is never a way to
        // read another file.
        if (name.rfind(prefix, 0) != 0 || name.find('/') != std::string::npos) continue;
        const std::string path = folder + "/" + name;
        if (fs::is_regular_file(fs::symlink_status(path, ec)) &&
            std::find(copies.begin(), copies.end(), path) == copies.end())
            copies.push_back(path);
    }
    return copies;
}

bool Database::Impl::writePendingRepairs(const std::vector<std::string>& copies) const {
    std::string text;
    for (const std::string& copy : copies) text += fs::path(copy).filename().string() + "\n";
    return OX_AtomicFile::replace(pendingRepairsPath(), text);
}

void Database::Impl::finishPendingRepairs() {
    bool listed = false;
    const std::vector<std::string> copies = pendingRepairs(&listed);
    if (!listed) return;
    boost::system::error_code ec;
    if (copies.empty()) {
        // The list of a repair killed before its file was moved: the file
        // was checked again above.
        fs::remove(pendingRepairsPath(), ec);
        return;
    }
    // The process that holds the file carries the copies over; a repair
    // killed midway released it.
    if (!lock.isLocked() && !lock.tryLock()) return;
    OX_PresetsLog::format("finishing the repair of the preset database from '{}'.", copies.front());
    damagedCopy = copies.front();
    salvageFromCopies(copies);
}

void Database::Impl::salvageFromCopies(const std::vector<std::string>& copies) {
    salvagedMarks = 0;
    salvagedSearches = 0;
    salvageComplete = true;
    bool written = true;
    for (const std::string& copy : copies) {
        try {
            salvageFrom(copy);
        } catch (const std::exception& e) {
            salvageComplete = false;
            OX_PresetsLog::format("ERROR: recovery from the damaged preset database failed: {}", e.what());
            // A copy too damaged to be read is done with; one that could not
            // be written into the new file (a full disk, a busy file) stays
            // listed, and the next start reads it again.
            const auto* sqlite = dynamic_cast<const OX_Sqlite::sqlite_exception*>(&e);
            if (!sqlite || (sqlite->primaryCode() != SQLITE_CORRUPT && sqlite->primaryCode() != SQLITE_NOTADB))
                written = false;
        }
    }
    boost::system::error_code ec;
    if (written) fs::remove(pendingRepairsPath(), ec);
}

void Database::Impl::noteReadOnly() {
    readOnly = !isMemory() && sqlite3_db_readonly(connection->get(), "main") == 1;
    if (!readOnly) return;
    OX_PresetsLog::format("ERROR: the preset database '{}' is read-only: marks, tags and searches are not stored.",
                          databasePath);
    // A file that is not a sound one of today's version cannot be made one.
    std::optional<Identity> identity;
    try {
        identity = identityOf(*connection);
    } catch (const std::exception&) {
    }
    if (!identity || identity->version <= 8) {
        connection.reset();
        throw OX_Sqlite::exceptions::readonly("attempt to write a readonly database", SQLITE_READONLY);
    }
}

void Database::Impl::moveAside(const std::string& damage, bool foreignLog) {
    // Closing must not copy the log into the file: the file is kept as it
    // was found (a foreign log would be written into it).
    sqlite3_db_config(connection->get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    connection.reset();
    const std::string aside = asideName(databasePath);
    // The copy is listed before it is made: a repair killed from here on is
    // finished at the next start, which reads the copies the list names
    // until their marks and searches are in the new file.
    bool listed = false;
    std::vector<std::string> copies = pendingRepairs(&listed);
    copies.push_back(aside);
    if (!writePendingRepairs(copies))
        OX_PresetsLog::format("ERROR: the repair of '{}' cannot be noted; a repair killed now loses the marks.",
                              databasePath);
    boost::system::error_code ec;
    fs::rename(databasePath, aside, ec);
    if (ec) {
        lock.unlock();
        throw DamagedDatabase(fmt::format("the damaged preset database '{}' ({}) cannot be moved aside: {}",
                                          databasePath, damage, ec.message()));
    }
    // The write-ahead log belongs to the old file: left in place, it would
    // be replayed into the new one. The shared-memory index is rebuilt. A
    // log of another database is kept apart from the file (under a name
    // SQLite never reads), so the recovery reads the file's own pages.
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string from = databasePath + suffix;
        if (!fs::exists(fs::symlink_status(from, ec))) continue;
        const std::string to = !foreignLog ? aside + suffix : std::string(suffix) == "-wal" ? aside + ".foreign-wal" : "";
        if (!to.empty()) fs::rename(from, to, ec);
        if (to.empty() || ec) fs::remove(from, ec);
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
    // The rows come from the scan; the marks and searches from the copies
    // (this one and any an earlier repair left unread).
    salvageFromCopies(copies);
}

void Database::Impl::salvageFrom(const std::string& damagedFile) {
    try {
        attachTagsDatabase(*connection, damagedFile, "damaged");
    } catch (const std::exception& e) {
        salvageComplete = false;
        OX_PresetsLog::format("the damaged preset database cannot be read: {}", e.what());
        return;
    }
    struct Detach {
        const OX_Sqlite::Database& db;
        ~Detach() {
            try {
                db.exec("DETACH DATABASE damaged;");
            } catch (const std::exception& e) {
                OX_PresetsLog::sqliteError(e);
            }
        }
    } detach{*connection};
    // One transaction: the copy is read again from the start until all of
    // it is in. Every insert keeps what is there, so reading it twice
    // gives nothing twice.
    OX_Sqlite::Transaction transaction(*connection);
    // The marks go where a full scan takes them from (the favourites dump),
    // keyed by folder, name and format as the scan gives them back. The
    // preset rows are found by their key, never through an index, which may
    // be what is damaged.
    connection->exec("CREATE TABLE IF NOT EXISTS main.favDump(path TEXT, name TEXT, format INT, tagID INT);");
    const std::string insertMark =
        "INSERT INTO main.favDump(path, name, format, tagID) SELECT ?1, ?2, ?3, ?4 WHERE NOT EXISTS (SELECT 1 FROM "
        "main.favDump WHERE path = ?1 AND name = ?2 AND format = ?3 AND tagID = ?4);";
    bool complete = true;
    int marks = copyRows(*connection, "tagMap",
                         "SELECT p.path, p.name, p.format, m.tagID FROM damaged.tagMap m NOT INDEXED, damaged.presets p "
                         "WHERE p.presetID = m.presetID AND m.tagID <= 9999;",
                         insertMark, complete);
    // Marks saved by a scan that never finished.
    marks += copyRows(*connection, "favDump", "SELECT path, name, format, tagID FROM damaged.favDump;", insertMark,
                      complete);
    int searches = 0;
    for (const char* table : {"searchHistory", "savedSearches"}) {
        connection->exec(fmt::format("CREATE TABLE IF NOT EXISTS main.{}{}", table, kSearchColumns).c_str());
        searches += copyRows(*connection, table,
                             fmt::format("SELECT ID, created, name, searchString, searchPath, tagsIncluded, "
                                         "tagsExcluded, allInGroup, userInput FROM damaged.{} NOT INDEXED;",
                                         table),
                             fmt::format("INSERT OR IGNORE INTO main.{} VALUES(?,?,?,?,?,?,?,?,?);", table), complete);
    }
    connection->exec("CREATE TABLE IF NOT EXISTS main.installedSearches(id TEXT NOT NULL);");
    copyRows(*connection, "installedSearches", "SELECT id FROM damaged.installedSearches;",
             "INSERT INTO main.installedSearches(id) SELECT ?1 WHERE NOT EXISTS (SELECT 1 FROM "
             "main.installedSearches WHERE id = ?1);",
             complete);
    transaction.commit();
    salvagedMarks += marks;
    salvagedSearches += searches;
    salvageComplete = salvageComplete && complete;
    OX_PresetsLog::format("recovered {} favourite marks and {} searches from the damaged preset database.", marks,
                          searches);
}

}  // namespace OX_Presets

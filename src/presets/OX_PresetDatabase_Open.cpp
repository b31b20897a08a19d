// Opening the preset database: connection settings, the globals record and
// schema, index repair, the tags database, the lock file and the decision
// whether to scan. Runs on the thread that creates the database.
#include <strings.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "presets/OX_PresetDatabaseImpl.h"
#include "presets/OX_PresetsLog.h"
#include "presets/OX_TagsDatabase.h"

namespace OX_Presets {

namespace {

const char* kCreateGlobals =
    "CREATE TABLE main.globals(version INT NOT NULL,product TEXT NOT NULL,creation INT NOT NULL,lastUp INT,count "
    "INT,dbcc INT NOT NULL,scan INT NOT NULL,tagCreate INT NO NULL);";

const char* kCreateRowTables =
    "CREATE TABLE main.presets(presetID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,format INT NOT NULL,path "
    "TEXT NOT NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank TEXT);CREATE TABLE main.tagMap(presetID "
    "INTEGER NOT NULL,tagID INTEGER NOT NULL);CREATE UNIQUE INDEX idi ON presets(presetID);CREATE INDEX idb ON "
    "presets(bank);CREATE INDEX idx ON presets(name, format, path);CREATE INDEX idp ON tagMap(presetID);CREATE "
    "INDEX idt ON tagMap(tagID);";

}  // namespace

namespace {

bool isBusy(const OX_Sqlite::sqlite_exception& e) {
    return e.primaryCode() == SQLITE_BUSY || e.primaryCode() == SQLITE_LOCKED;
}

}  // namespace

void configureConnection(const OX_Sqlite::Database& db, bool setJournal) {
    db.exec("PRAGMA foreign_keys=OFF;");
    db.exec("PRAGMA synchronous=3;");
    if (!setJournal) return;
    // Switching to the write-ahead log needs the file to itself for a moment,
    // and SQLite answers "database is locked" at once, without its busy
    // wait, while another process is reading or switching it as well (two
    // instances starting together). The switch is tried again for a while;
    // one that another process made already is found by the next look.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kJournalSwitchWaitMs);
    for (int attempt = 0;; ++attempt) {
        try {
            std::string current;
            {
                OX_Sqlite::Statement mode(db, "PRAGMA journal_mode;");
                if (mode.step()) current = mode.columnText(0);
            }
            if (strcasecmp(current.c_str(), "WAL") == 0) return;
            OX_Sqlite::Statement set(db, "PRAGMA journal_mode = WAL;");
            while (set.step()) {
            }
            return;
        } catch (const OX_Sqlite::sqlite_exception& e) {
            if (!isBusy(e) || std::chrono::steady_clock::now() >= deadline) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(2 + attempt * 2, 50)));
    }
}

Database::Impl::Impl(Database* owner, const std::string& path) : facade(owner), databasePath(path) {
    if (!isMemory()) lock.path = path + ".lock";
    openCheckedConnection();
    publishCachedTree(nullptr);
    publishScannedTree(nullptr);
}

Database::Impl::~Impl() {
    stopObserver();
    abortScan();
    if (scanThread.joinable()) scanThread.join();
}

std::unique_ptr<OX_Sqlite::Database> Database::Impl::openWorkerConnection() const {
    // An in-memory database exists once per connection: there the workers
    // use the main connection.
    if (isMemory()) return nullptr;
    auto db = std::make_unique<OX_Sqlite::Database>(databasePath);
    configureConnection(*db, false);
    if (!tagsDatabasePath.empty()) attachTagsDatabase(*db, tagsDatabasePath, "tagsDB");
    return db;
}

void Database::Impl::attachTagsDatabase(const OX_Sqlite::Database& db, const std::string& path,
                                        const char* alias) const {
    // The alias is one of this code's constants; the path is bound.
    OX_Sqlite::Statement attach(db, std::string("ATTACH DATABASE ? AS ") + alias + ";");
    attach.bind(1, path).run();
}

int32_t Database::Impl::setupGlobals() {
    if (!connection->objectExists("main.globals", "table")) return 0;
    const int64_t version = OX_Sqlite::queryInt64(*connection, "SELECT version FROM main.globals;");
    if (version <= 8) return 1;
    if (readOnly) return 2;
    try {
        const int64_t count = OX_Sqlite::queryInt64(*connection, "SELECT count FROM main.globals;");
        OX_Sqlite::Statement s(*connection, "UPDATE main.globals SET lastUp=?, count=?;");
        s.bind(1, static_cast<int64_t>(std::time(nullptr))).bind(2, count + 1).run();
    } catch (const OX_Sqlite::sqlite_exception& e) {
        OX_PresetsLog::printf("could not create tables, error: %s\n", e.what());
    }
    return 2;
}

int32_t Database::Impl::createTables() {
    // The version row and the tables it promises are made in one
    // transaction: a file killed during its first start has either nothing
    // (and is made anew) or all of them. What to make is decided inside it,
    // under the write lock: another process starting at the same moment may
    // have made them since this one looked, and then they are kept.
    int32_t found = 0;
    try {
        OX_Sqlite::Transaction transaction(*connection);
        if (connection->objectExists("main.globals", "table")) {
            const int64_t version = OX_Sqlite::queryInt64(*connection, "SELECT version FROM main.globals;");
            if (version > 8) {
                transaction.commit();
                OX_PresetsLog::printf("the preset database was set up by another process.");
                return 2;
            }
            found = 1;
            connection->exec("DROP TABLE IF EXISTS main.globals;");
            if (version <= 2) connection->exec("DROP TABLE IF EXISTS main.tags; DROP TABLE IF EXISTS main.tagGroups;");
        }
        if (connection->objectExists("main.presets", "table")) {
            const double t = scanSeconds();
            connection->exec(
                "DROP TABLE IF EXISTS main.tagMap; DROP TABLE IF EXISTS main.search; DROP TABLE IF EXISTS "
                "main.presets;");
            OX_PresetsLog::printf("%.2f:%s in %.4f sec.", scanSeconds(), "clean old scan tables", scanSeconds() - t);
        }
        const double t = scanSeconds();
        connection->exec(kCreateGlobals);
        const int64_t now = std::time(nullptr);
        OX_Sqlite::Statement insert(*connection,
                                    "INSERT INTO main.globals(version, product, creation, lastUp, count, dbcc, scan, "
                                    "tagCreate) VALUES(?, ?, ?, ?, 1, 0, 1, 0);");
        insert.bind(1, kDatabaseVersion).bind(2, connection->filePath()).bind(3, now).bind(4, now).run();
        connection->exec(kCreateRowTables);
        transaction.commit();
        OX_PresetsLog::printf("%.2f:%s in %.4f sec.", scanSeconds(), "database setup", scanSeconds() - t);
    } catch (const OX_Sqlite::sqlite_exception& e) {
        OX_PresetsLog::printf("could not create tables, error: %s\n", e.what());
        throw;
    }
    return found;
}

void Database::Impl::repairIndexes() {
    struct Index {
        const char* name;
        const char* sql;
    };
    static const Index kIndexes[] = {
        {"idi", "CREATE UNIQUE INDEX idi ON presets(presetID);"},
        {"idx", "CREATE INDEX idx ON presets(name, format, path);"},
        {"idp", "CREATE INDEX idp ON tagMap(presetID);"},
        {"idt", "CREATE INDEX idt ON tagMap(tagID);"},
    };
    for (const Index& index : kIndexes) {
        try {
            if (connection->objectExists(index.name, "index")) continue;
            OX_PresetsLog::printf("WARNING: index %s didn't exist. Trying to create.", index.name);
            connection->exec(index.sql);
        } catch (const std::exception& e) {
            OX_PresetsLog::format("ERROR: could not create index {}. {}", index.name, e.what());
        }
    }
}

int64_t Database::Impl::readScanFlag(const OX_Sqlite::Database& db) const {
    // A file this instance cannot write has no scan of its own to follow or
    // to resume: it is shown as it is.
    if (readOnly) return 0;
    try {
        const int64_t flag = OX_Sqlite::queryInt64(db, "SELECT scan FROM main.globals;");
        return flag >= 1 && flag <= 3 ? flag : 0;
    } catch (const OX_Sqlite::sqlite_exception& e) {
        OX_PresetsLog::printf("sqlite exception: %s", e.what());
        return 1;
    }
}

bool Database::Impl::tagsInSync() const {
    return OX_Sqlite::queryInt64(*connection, "SELECT creation FROM tagsDB.tagGlobals;") ==
           OX_Sqlite::queryInt64(*connection, "SELECT tagCreate FROM main.globals;");
}

void Database::Impl::abortScan() {
    if (!scanThread.joinable() || scanThread.get_id() == std::this_thread::get_id()) return;
    OX_PresetsLog::printf("waiting for preset scan to abort...");
    {
        std::lock_guard<std::mutex> guard(holdMutex);
        abortRequested.store(true);
    }
    holdWake.notify_all();
    scanThread.join();
    abortRequested.store(false);
}

bool Database::Impl::open(const std::string& tagsPath, const std::string& nksMapPath, bool profile,
                          bool scanOnStartup, bool slowScan) {
    resetScanClock();
    if (state.load() != kNotOpened) {
        if (savedSearches) savedSearches->reload();
        if (searchHistory) searchHistory->reload();
        for (DatabaseUpdatesDelegate* d : std::vector<DatabaseUpdatesDelegate*>(delegates))
            d->handleSearchListChanged(facade);
        return false;
    }
    setState(kOpening);
    // 0: a new file, 1: a file of an older version, 2: today's version.
    int32_t globals = setupGlobals();
    if (!readOnly && (globals == 1 || globals == 2)) dumpFailed = !dumpFavourites(*connection, profile);
    bool tablesNew = false;
    if (globals != 2) {
        globals = createTables();
        tablesNew = globals != 2;
    }
    if (globals == 2) {
        if (!readOnly) repairIndexes();
        if (!getCachedTreeComplete()) checkFolderCache(true);
    }

    tagsDatabasePath = tagsPath + "db";
    try {
        OX_Tags::createTagDatabase(tagsDatabasePath, tagsPath, nksMapPath);
    } catch (const std::runtime_error& e) {
        // A broken tag list keeps the previous tags database; without one the
        // database still needs the favourites group.
        OX_PresetsLog::printf("ERROR: the tags database could not be built: %s", e.what());
        if (!boost::filesystem::exists(tagsDatabasePath)) OX_Tags::createTagDatabase(tagsDatabasePath, "", "");
    }
    attachTagsDatabase(*connection, tagsDatabasePath, "tagsDB");
    tagsDescription = OX_Tags::Description();
    OX_Tags::loadDescription(tagsDescription, *connection);

    if (!searchHistory) searchHistory = std::make_shared<SearchHistory>(facade, SearchHistory::kMaxItems);
    if (!savedSearches) savedSearches = std::make_shared<SavedSearches>(facade);

    // Followers learn of changes made after this point only.
    lastSeenChangeCounter.store(OX_Sqlite::queryInt64(*connection, "SELECT dbcc FROM main.globals;"));

    // A file that cannot be written is shown as it is: no scan, no lock.
    if (readOnly) {
        setState(kReady);
        return false;
    }

    // A repair at construction took the lock already.
    const bool holder = lock.path.empty() || lock.isLocked() || lock.tryLock();
    if (!holder) {
        const int64_t flag = readScanFlag(*connection);
        setState(flag == 1 || flag == 3 ? kRowsMissing : kOtherProcessScans);
        return false;
    }

    int32_t chosen = kScanStarted;
    const int64_t flag = readScanFlag(*connection);
    if ((flag == 1 || flag == 2) && globals != 2) {
        // A database made (or remade for a new version) by this opening
        // starts with its scan flag set: its first scan, no recovery.
        OX_PresetsLog::printf("Preset database is new: scanning the presets...");
    } else if (flag == 1 || flag == 2) {
        OX_PresetsLog::printf("ALERT! Recovering database from crash or misbehaving host...");
    } else if (flag == 3) {
        OX_PresetsLog::printf("Recovering database from quitting while scanning...");
    } else if (tagsInSync()) {
        if (!tablesNew && !scanOnStartup) {
            setState(kReady);
            return true;
        }
    } else {
        OX_PresetsLog::printf("TagsDB and PresetDB out of sync (tag creation changed). Requires scanning...");
        chosen = kRowsMissing;
    }
    if (dumpFailed && !tablesNew) {
        // A full scan would drop the marks that could not be saved.
        OX_PresetsLog::printf("ERROR: favourite marks could not be saved; the preset scan is postponed.");
        setState(kReady);
        return true;
    }
    if (tablesNew) {
        connection->exec("UPDATE main.globals SET scan=1;");
        setState(kRowsMissing);
    } else {
        connection->exec("UPDATE main.globals SET scan=2;");
        setState(chosen);
    }
    updateObserverAndState();
    startScanThread(globals, profile, slowScan, 0);
    return true;
}

}  // namespace OX_Presets

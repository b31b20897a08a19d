#pragma once
// The inside of OX_Presets::Database. Private to src/presets.
//
// Locking: `scanMutex` is held by the scan thread from its first to its last
// step and by the operations that rewrite many rows or the folder table. The
// main thread only try-locks it; when that fails the work is remembered in a
// pending flag and done at the next timer tick that finds the database ready.
// Fields read by both threads are atomic; the folder trees are published as
// shared pointers under `treeMutex`, which guards nothing but the pointers.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "OrvexFrame/files/OX_FileLock.h"
#include "OrvexFrame/files/OX_FilesystemObserver.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_SearchLists.h"
#include "presets/OX_Sqlite.h"
#include "presets/tags/OX_Tags.h"

namespace OX_Presets {

// Preset database file format, recorded in main.globals.version.
//   2: had main.tags and main.tagGroups (tags moved to the tags database).
//   8: last version before the globals columns of today.
//   9: globals (version, product, creation, lastUp, count, dbcc, scan,
//      tagCreate), presets, tagMap, dirCache, favDump, the search tables.
constexpr int64_t kDatabaseVersion = 9;

// The database folder path of a file-system folder below a root: the root's
// database name followed by the folder's components behind the root folder
// (whole components only). Empty optional when the folder is not below it.
std::optional<std::string> databaseFolderPath(const std::string& rootName, const std::string& rootFolder,
                                              const std::string& folder);

// The settings every connection to the file gets (the journal mode only by
// the first; its switch is tried again for up to kJournalSwitchWaitMs while
// another process holds the file).
constexpr int kJournalSwitchWaitMs = 10000;
void configureConnection(const OX_Sqlite::Database& db, bool setJournal);

class Database::Impl final : public TimerClient, public OX_FilesystemObserver::Listener {
public:
    struct PresetEntry {
        int32_t format = 0;  // 0: skipped by parse and write
        std::string filePath;
        std::string dbPath;
        int64_t last = 0;
        std::string author, desc, use, bank;
        std::vector<int64_t> tags;
    };

    // Timing of one scan's files; per database.
    struct ScanStatistics {
        double minScan = -1, maxScan = 0, totalScan = 0;
        double minLoad = 0, maxLoad = 0, totalLoad = 0;
        double minParse = 0, maxParse = 0, totalParse = 0;
        int64_t count = 0;
        std::map<std::string, int> droppedTags;
    };

    Impl(Database* facade, const std::string& path);
    ~Impl();

    // The connection to the file, configured and checked: its write-ahead
    // log, its pages (quick check) and its tables. A damaged file is moved
    // aside, with its log (a foreign log apart from it), and a new one is
    // made in its place; the favourite marks and the search lists that can
    // still be read from the damaged one are carried over, and the first
    // scan rebuilds the rest from the preset files. Throws DamagedDatabase
    // when another process holds the file or it cannot be moved, and the
    // SQLite layer's exception when it cannot be opened at all or is
    // read-only without being a sound file of today's version.
    void openCheckedConnection();
    // SQLite's verdict on the file: empty when sound.
    std::string quickCheck() const;
    // A table of a file of today's version that is missing or lacks a
    // column this code uses, or a globals table without its row: empty when
    // none.
    std::string schemaDamage() const;
    // A write-ahead log that belongs to another database (or to an older
    // state of this one): empty when it fits the file or cannot be judged.
    std::string foreignLogDamage() const;
    // Notes whether SQLite opened the file read-only.
    void noteReadOnly();
    void moveAside(const std::string& damage, bool foreignLog);
    // Reads the marks and searches of a damaged copy into the new file, in
    // one transaction; adds to the salvage counts. Throws when the new file
    // cannot be written.
    void salvageFrom(const std::string& damagedFile);
    // The damaged copies whose marks and searches are not yet in the new
    // file: a list beside the database ("<file>.repairing", one copy's name
    // a line), written before a copy is made and removed once every copy
    // it names has been read. A repair killed midway is finished by the
    // next opening that gets the lock.
    std::string pendingRepairsPath() const;
    std::vector<std::string> pendingRepairs(bool* listed) const;  // existing copies
    bool writePendingRepairs(const std::vector<std::string>& copies) const;
    void finishPendingRepairs();
    void salvageFromCopies(const std::vector<std::string>& copies);
    // Runs `body` in one write transaction (BEGIN IMMEDIATE), again while
    // another connection keeps the database busy (a few times), or inside
    // the transaction the connection has open already. Throws the last
    // error; notes it for lastWriteError.
    void inWriteTransaction(const OX_Sqlite::Database& db, const std::function<void()>& body);
    // The favourite marks of the presets, in one write transaction.
    bool setFavourites(const OX_Sqlite::Database& db, const std::vector<int64_t>& presetIDs, int32_t markIndex);

    // Opening (the file, the schema, the lock).
    bool open(const std::string& tagsPath, const std::string& nksMapPath, bool profile, bool scanOnStartup,
              bool slowScan);
    // 0 without a globals table, 1 for a file of an older version, 2 for
    // one of today's (its start counted).
    int32_t setupGlobals();
    // The globals row and the tables, in one transaction (a file of an older
    // version loses its old ones in it), decided under its write lock:
    // answers 0 or 1 as setupGlobals for what it made, 2 when another
    // process made today's tables meanwhile (nothing is made). Throws when
    // that fails.
    int32_t createTables();
    void repairIndexes();
    void attachTagsDatabase(const OX_Sqlite::Database& db, const std::string& path, const char* alias) const;
    int64_t readScanFlag(const OX_Sqlite::Database& db) const;
    bool tagsInSync() const;
    void abortScan();
    // A connection of its own for a writing thread: same settings, tags attached.
    std::unique_ptr<OX_Sqlite::Database> openWorkerConnection() const;

    // State and notification.
    bool timerCallback() override;
    void updateObserverAndState();
    void setState(int32_t s) { state.store(s); }
    bool startScanThread(int32_t importFlag, bool verbose, bool hold, int32_t mode);
    // A full scan of this process is on its way and has not yet read the
    // disk. [main thread]
    bool coveredByStartingScan() const;
    double scanSeconds() const;
    void resetScanClock() { scanClock.store(std::chrono::steady_clock::now().time_since_epoch().count()); }

    // Rows and tags (on the given connection; no scan mutex).
    bool deletePreset(const OX_Sqlite::Database& db, int64_t presetID, bool keepFavourites);
    bool deletePresetRows(const OX_Sqlite::Database& db, int64_t presetID, bool keepFavourites);
    // `oneRow`: no other row changed since the last notification, so the
    // delegates hear of this row alone.
    FoundID addPresetFile(const OX_Sqlite::Database& db, const std::string& path, int64_t presetID, bool keepID,
                          bool oneRow = false);
    FoundID addPresetFileInRoot(const OX_Sqlite::Database& db, const std::string& path, int64_t presetID,
                                bool keepID);
    FoundID addPresetInFolder(const OX_Sqlite::Database& db, const std::string& folder, const std::string& name,
                              const std::string& extension);
    FoundID findPresetID(const OX_Sqlite::Database& db, const std::string& name, const std::string& type,
                         const std::string& dbFolder);
    FoundID findPresetIDForFile(const OX_Sqlite::Database& db, const std::string& filePath);
    std::string toDatabasePath(const std::string& folder) const;
    // The first root owning the path (whole components), or null.
    const std::pair<std::string, std::string>* rootOf(const std::string& path) const;
    void bumpChangeCounter(const OX_Sqlite::Database& db);
    std::unique_ptr<MetaData> getMetaData(const OX_Sqlite::Database& db, int64_t presetID);
    int countSubcategoryTags(const MetaData& meta) const;
    FoundID getFavourite(const OX_Sqlite::Database& db, int64_t presetID);
    bool setFavourite(const OX_Sqlite::Database& db, int64_t presetID, int32_t markIndex);
    bool hasTag(const OX_Sqlite::Database& db, int64_t presetID, int64_t tagID);

    // Scan.
    bool scanThreadMain(int32_t importFlag, bool verbose, bool hold, int32_t mode);
    bool scanBody(const OX_Sqlite::Database& db, int32_t importFlag, bool verbose, bool hold, int32_t mode);
    bool scanDirectory(FolderCache::Folder& parent, bool verbose, const std::string& folder, const std::string& dbPath,
                       const std::string& rootAbsolute, const std::string& rootName, bool collectFiles,
                       const FolderCache::Folder& top, std::vector<PresetEntry>* entries);
    void collectPresetFile(bool verbose, const std::string& filePath, const std::string& rootName,
                           const std::string& rootAbsolute, std::vector<PresetEntry>& entries);
    void parsePresetForScan(const OX_Sqlite::Database& db, std::vector<PresetEntry>& entries, bool verbose);
    // The meta block of the file's head into the entry.
    bool parseEntry(const OX_Sqlite::Database& db, PresetEntry& entry, std::string_view head, bool forScan);
    void insertPresets(const OX_Sqlite::Database& db, std::vector<PresetEntry>& entries, bool verbose, int32_t mode);
    void logLibraryStats(const OX_Sqlite::Database& db);
    FoundID scanPresetFile(const OX_Sqlite::Database& db, const std::string& filePath, const std::string& rootName,
                           const std::string& rootFolder, int64_t presetID, bool keepID, bool refresh);
    int64_t insertPresetRow(const OX_Sqlite::Database& db, const PresetEntry& entry, const std::string& name,
                            int64_t presetID, bool keepID, bool refresh);
    bool tagsNoCheck(const OX_Sqlite::Database& db, int64_t presetID, const std::vector<int64_t>& tags);
    void faultPoint(const char* phase) const;
    void logTiming(const char* what, double seconds) const;

    // Folder cache.
    bool checkFolderCache(bool verbose);
    bool checkFolderCacheLocked(bool verbose);
    bool rebuildFolderCache();
    // The same on `db`, from any thread: the main thread's event batches are
    // not looked at (a batch whose folders changed rebuilds at its end).
    bool rebuildFolderCache(const OX_Sqlite::Database& db);
    void reloadTreesLocked();
    void publishCachedTree(std::shared_ptr<const FolderCache> tree);
    bool getCachedTreeComplete() const {
        std::lock_guard<std::mutex> guard(treeMutex);
        return cachedTree != nullptr;
    }
    bool isMemory() const { return databasePath.empty() || databasePath == ":memory:"; }
    void publishScannedTree(std::shared_ptr<const FolderCache> tree);

    // File-system events (OX_PresetDatabase_Events.cpp). The observer
    // watches the roots from the first ready report on, in the lock holder.
    bool holdsLock() const;
    void startObserver();
    void stopObserver();
    // The guard of every event: false without the lock; false, logged and
    // remembered as blocked while the database is not ready.
    bool eventAllowed(const std::string& message);
    // The sub-product the database file is named after.
    std::string productOfDatabase() const;
    // A file of an indexed format below a root.
    bool isIndexedPreset(const std::string& path) const;
    void addCreatedFile(const std::string& path);
    void addCreatedFiles(const std::vector<std::string>& paths);
    void removeFileRow(const std::string& path);
    void moveOrRename(const OX_FilesystemObserver::Path& from, const OX_FilesystemObserver::Path& to, bool isDirectory, bool rename);
    void pathCreated(const OX_FilesystemObserver::Path& path, bool isDirectory) override;
    void pathRemoved(const OX_FilesystemObserver::Path& path, bool isDirectory) override;
    void pathModified(const OX_FilesystemObserver::Path& path, bool isDirectory) override;
    void pathRenamed(const OX_FilesystemObserver::Path& from, const OX_FilesystemObserver::Path& to, bool isDirectory) override;
    void pathMoved(const OX_FilesystemObserver::Path& from, const OX_FilesystemObserver::Path& to, bool isDirectory) override;
    bool eventBatchBegin() override;
    void eventBatchEnd(bool inconclusive) override;

    // Favourite marks across rescans.
    bool dumpFavourites(const OX_Sqlite::Database& db, bool verbose);
    void restoreFavourites(const OX_Sqlite::Database& db, bool verbose);
    void cleanFavourites(const OX_Sqlite::Database& db, bool verbose);
    void restoreOldFavourites(const OX_Sqlite::Database& db, const std::string& path, int32_t markIndex,
                              bool verbose);

    // Members.
    Database* facade;
    std::string databasePath;
    std::string tagsDatabasePath;
    std::unique_ptr<OX_Sqlite::Database> connection;
    std::vector<std::pair<std::string, std::string>> roots;
    OX_Tags::Description tagsDescription;
    std::shared_ptr<SavedSearches> savedSearches;
    std::shared_ptr<SearchHistory> searchHistory;
    OX_FileLock lock;
    std::atomic<int32_t> state{0};
    int32_t reportedState = 5;
    bool updateFailedFlag = false;
    bool deliveringStateReport = false;
    std::atomic<int64_t> nextPresetID{0};
    std::vector<DatabaseUpdatesDelegate*> delegates;
    std::atomic<int64_t> lastSeenChangeCounter{0};
    std::thread scanThread;

    mutable std::mutex treeMutex;
    std::shared_ptr<const FolderCache> cachedTree;
    std::shared_ptr<const FolderCache> scannedTree;

    std::atomic<float> scanProgress{0.0f};
    std::atomic<bool> scanRunning{false};
    // A full scan of this process has started and not yet begun to read
    // the disk: whatever changed before now, it will find.
    std::atomic<bool> scanYetToWalk{false};
    std::atomic<bool> abortRequested{false};
    std::atomic<bool> pendingTreeReload{false};
    std::atomic<bool> pendingFolderCheck{false};
    bool inEventBatch = false;
    // One rescan owed for when the database is ready again: changes on disk
    // (or a rescan asked for) that came while this process could not apply
    // them and no scan still to read the disk would find them. However many
    // come, one scan; a full scan that starts settles it.
    bool changesBlocked = false;
    // What the batch changed (reset at its start unless changes are blocked).
    bool displayChanged = false;
    bool listChanged = false;
    bool foldersChanged = false;
    bool rescanNeeded = false;
    std::vector<std::string> createdInBatch;  // added at the batch's end
    std::unique_ptr<OX_FilesystemObserver::FSEventObserver> observer;
    bool dumpFailed = false;
    std::optional<std::string> damagedCopy;  // where a damaged file was moved
    int salvagedMarks = 0;                    // read from the damaged file
    int salvagedSearches = 0;
    bool salvageComplete = true;              // no read of it stopped at damage
    std::atomic<bool> readOnly{false};        // SQLite opened the file read-only
    std::atomic<bool> readOnlyReported{false};
    mutable std::mutex errorMutex;            // guards lastWriteError
    std::string lastWriteError;               // of the last failed mark

    std::mutex scanMutex;
    std::mutex holdMutex;
    std::condition_variable holdWake;
    std::atomic<int64_t> scanClock{0};
    ScanStatistics statistics;  // written by the scan thread only
    std::function<void(const char*)> faultHook;

    // The scan flag is read when this instance started a scan or wrote the
    // flag since the last read (once its scan has ended), else once every
    // kScanFlagPollSeconds: only another process's scan changes it then.
    static constexpr double kScanFlagPollSeconds = 1.0;
    std::atomic<bool> scanFlagReadDue{true};
    double lastScanFlagRead = 0.0;
    std::function<double()> pollClock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    std::function<void(const char*)> statementHook;
};

}  // namespace OX_Presets

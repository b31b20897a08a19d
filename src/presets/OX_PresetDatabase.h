#pragma once
// The preset database: one SQLite file (".presetsdb") that indexes every
// preset file below the preset roots, shared by all preset lists of a process
// (one Database object) and by every process of the product on the machine.
//
// Between processes: the lock file (the database path + ".lock") decides
// which instance scans; main.globals.scan (0 done, 1 full scan pending,
// 2 scan running, 3 scan aborted) and main.globals.dbcc (raised by every
// write) are how the others follow.
//
// Threads: every call is made on the main thread, except updatePresetFiles
// and finishInstall (any worker; each opens a connection of its own). One
// scan thread per database ("z-ka preset sca") works on its own connection
// and holds the scan mutex from its first to its last step; the main thread
// never waits for it: work that needs the mutex while a scan runs is deferred
// and done when the database is ready again. Delegates are called on the main thread.
//
// Database states reported to the delegates:
//   0 not opened, 1 opening, 2 scan started, 3 scan parsing, 4 another
//   process scans, 5 rows missing or being rewritten, 6 ready.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "presets/OX_FolderCache.h"
#include "presets/OX_PresetFormats.h"
#include "presets/OX_PresetMeta.h"
#include "presets/OX_PresetQuery.h"

namespace OX_Sqlite {
class Database;
}
namespace OX_FilesystemObserver {
class FSEventObserver;
class Listener;
}  // namespace OX_FilesystemObserver
namespace OX_Tags {
class Description;
}

namespace OX_Presets {

class Database;
class SavedSearches;
class SearchHistory;

// Called on each tick of the timer of whoever hosts it (a view manager).
class TimerClient {
public:
    virtual bool timerCallback() = 0;  // true to stay registered

protected:
    ~TimerClient() = default;
};

class DatabaseUpdatesDelegate {
public:
    virtual void handleDatabaseState(Database* database, int32_t state, bool flag) = 0;
    virtual void handlePresetDisplayChanged(Database*) {}
    virtual void handlePresetListChanged(Database*) {}
    // One preset's row is new or was written again (a save), and no other
    // row changed: a list showing one folder can take that row in instead of
    // reading the whole folder again. By default the rows are read again.
    virtual void handlePresetAdded(Database* db, int64_t /*presetID*/) { handlePresetListChanged(db); }
    virtual void handlePresetFoldersChanged(Database*, bool /*rebuild*/) {}
    // The folders' contents changed but not the folders, and every list's
    // rows are already current (a saved preset): the views redraw the tree.
    virtual void handlePresetFoldersRedrawn(Database*) {}
    virtual void handlePresetTagChanged(Database*) {}
    virtual void handlePresetMetaDataChanged(Database*, OX_PresetMetaDataType) {}
    virtual void handleSearchListChanged(Database*) {}
    virtual void handleSearchItemChanged(Database*) {}
    virtual void handleDatabaseClosing(Database*) {}
    virtual void handleInstallCompleted(Database*) {}
    // The database's timer runs on the delegate's timer host (a view
    // manager adds a client once). Default: no host.
    virtual void addTimerClient(TimerClient*) {}
    virtual void removeTimerClient(TimerClient*) {}
    virtual ~DatabaseUpdatesDelegate() = default;
};

struct PresetInfo {
    PresetInfo(int64_t id, std::string n, std::string ext, std::string dir, std::string path, int32_t m)
        : presetID(id), name(std::move(n)), extension(std::move(ext)), folder(std::move(dir)), dbPath(std::move(path)),
          mark(m) {}
    int64_t presetID;
    std::string name;
    std::string extension;
    std::string folder;  // file-system folder
    std::string dbPath;  // database folder path
    int32_t mark;        // -1 none, 0 junk, 1.. favourite
};

using FoundID = std::pair<int64_t, bool>;

// A damaged database file that cannot be repaired now: another process has
// it open, or it cannot be moved aside (a later opening tries again).
class DamagedDatabase : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Database {
public:
    enum State : int32_t {
        kNotOpened = 0,
        kOpening = 1,
        kScanStarted = 2,
        kScanParsing = 3,
        kOtherProcessScans = 4,
        kRowsMissing = 5,
        kReady = 6,
    };

    // Opens the file (":memory:" for none) and checks it. A damaged file is
    // moved aside and replaced by a new one, which the first scan fills
    // (damagedCopyPath tells where the old one went); DamagedDatabase when
    // that cannot be done now. Throws the SQLite layer's
    // exception when the file cannot be opened or configured.
    explicit Database(const std::string& path);
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    virtual ~Database();

    // The opening sequence; true when this instance holds the lock file.
    bool initialize(const std::string& tagsPath, const std::string& nksMapPath, bool profile, bool scanOnStartup,
                    bool slowScan);

    std::string getFilePath() const;
    // Where the damaged file found at opening was moved; none when the file
    // was sound.
    std::optional<std::string> damagedCopyPath() const;
    // What the repair at opening carried over from the damaged file: the
    // favourite marks and searches read, and whether every read of it
    // reached its end (false: some were lost to the damage).
    struct RepairReport {
        std::string damagedCopy;
        int marks = 0;
        int searches = 0;
        bool complete = true;
    };
    std::optional<RepairReport> repairReport() const;
    const OX_Sqlite::Database& getSqlite() const;
    const OX_Tags::Description& getTagsDescription() const;
    std::shared_ptr<SavedSearches> getSavedSearches() const;
    std::shared_ptr<SearchHistory> getSearchHistory() const;
    void reloadSearchLists();

    // Roots are registered before initialize, "Local" and then "User".
    void addPresetRoot(const std::string& dbName, const std::string& folder);
    const std::vector<std::pair<std::string, std::string>>& getPresetRoots() const;
    std::string toDatabasePath(const std::string& fileSystemFolder) const;

    void addDelegate(DatabaseUpdatesDelegate* delegate);
    void removeDelegate(DatabaseUpdatesDelegate* delegate);
    void detachAllDelegates();
    void notifyPresetDisplayChanged(DatabaseUpdatesDelegate* caller);
    void notifyPresetListChanged(DatabaseUpdatesDelegate* caller);
    void notifyDatabaseMessage(DatabaseUpdatesDelegate* caller);
    void notifyPresetFoldersChanged(bool rebuild);
    void notifyPresetFoldersRedrawn();
    void notifyPresetTagChanged();
    void notifySearchListChanged();
    void notifySearchItemChanged();
    void notifyPresetMetaDataChanged(OX_PresetMetaDataType type);

    // The database's timer tick (also reached through the delegates' host).
    bool timerCallback();

    int32_t getState() const;
    bool startScan(bool profile, bool slowScan, bool incremental);
    // A full scan when none runs. While one runs (or an install or another
    // process keeps the database busy) the request is coalesced: a full scan
    // that has not yet read the disk covers it, else one rescan is owed for
    // when the database is ready, however many requests come meanwhile.
    // True when a scan was started or covers the request.
    bool requestScan(bool profile, bool slowScan);
    bool resumeInterruptedScan(bool profile, bool slowScan);
    bool isScanIdle() const;
    float getScanProgress() const;
    void markScanRequired();
    void clearScanFlag();
    // The end of a sound-set installation, from any thread (the install's
    // worker), on a connection of its own: the folder cache is rebuilt from
    // the disk (unless a running scan holds the database: it stores a new
    // tree), then the scan flag is cleared, so the main thread finds the
    // database ready with the new folders. Each commit waits for the disk:
    // no main thread should wait for this.
    void finishInstall();
    // Waits until this instance's scan thread has ended (for tools and
    // tests; the editor never waits). False when no scan was running.
    bool waitForScan();
    // Stops a running scan and waits for it.
    void abortScan();

    // Batch update after a sound-set installation; the progress function is
    // called (total - 1, count) after each file. On its own connection, in
    // one transaction that is rolled back on the first error.
    void updatePresetFiles(const std::vector<std::string>& changed, const std::vector<std::string>& added,
                           const std::function<void(int, int)>& progress);

    void bumpChangeCounter();
    bool syncChangeCounter();
    bool acquireLock();
    bool holdsLock() const;
    // The receiver of the observer's batches (tests deliver their own) and
    // the observer over the roots (null until the first ready report, in a
    // process without the lock, or when the roots cannot be watched).
    OX_FilesystemObserver::Listener& fileEventListener();
    const OX_FilesystemObserver::FSEventObserver* getFileObserver() const;
    bool updateFailed() const;
    void clearUpdateFailed();
    void deleteTags(const std::optional<std::vector<int32_t>>& tagIDs);
    void copyFavourite(int64_t source, int64_t target);

    bool hasCachedFolderTree() const;
    std::shared_ptr<const FolderCache> getCachedFolderTree() const;
    bool hasScannedFolderTree() const;
    std::shared_ptr<const FolderCache> getScannedFolderTree() const;
    bool rebuildFolderCache();
    bool rescanFolders() { return rebuildFolderCache(); }
    bool containsScannedFolder(const std::string& path) const;

    // Rows and tags.
    bool deletePreset(int64_t presetID, bool keepFavourites);
    FoundID reinsertPreset(int64_t presetID, const std::string& filePath, bool keepFavourites);
    FoundID addPresetFile(const std::string& filePath, int64_t presetID, bool keepID);
    // The row of a file just saved: a new row, or with a `replacedID` other
    // than 0 that file's row written again under its ID, its favourite mark
    // kept. The lists hear of the one row (handlePresetAdded).
    FoundID addSavedPreset(const std::string& filePath, int64_t replacedID);
    void addPresetFiles(const std::string& folder);
    FoundID addPresetInFolder(const std::string& folder, const std::string& name, const std::string& extension);
    std::vector<int64_t> findPresetIDs(const std::string& name, const std::string& fileType);
    FoundID findPresetID(const std::string& name, const std::string& fileType, const std::string& dbFolder);
    FoundID findPresetIDForFile(const std::string& filePath);
    std::unique_ptr<MetaData> getMetaData(int64_t presetID);
    bool hasTag(int64_t presetID, int64_t tagID);
    bool addTag(int64_t presetID, int64_t tagID);
    bool removeTag(int64_t presetID, int64_t tagID);
    bool removeTagRange(int64_t presetID, int64_t first, int64_t last);
    FoundID getFavourite(int64_t presetID);
    // Mark index 0..marks-1, or -1 for none; any mark the preset had goes.
    // Read and written in one write transaction (tried again while another
    // process keeps the file busy), so two processes marking at once leave
    // every preset with one mark. False for an index outside the favourites
    // group or a failed write (lastWriteError tells why).
    bool setFavourite(int64_t presetID, int32_t markIndex);
    // The same for several presets, all in one transaction.
    bool setFavourites(const std::vector<int64_t>& presetIDs, int32_t markIndex);
    // SQLite's text of the last failed write of a mark.
    std::string lastWriteError() const;
    // Whether the file can only be read (found so at opening, or a write was
    // refused so since): marks, tags and searches are then not stored, and
    // no scan runs.
    bool isReadOnly() const;
    // True the first time it is asked while the file is read-only: whoever
    // tells the user asks first, so the user is told once.
    bool takeReadOnlyNotice();
    int64_t countCategoryTags(int64_t presetID);
    void updateBankName(OX_PresetMetaDataType type, const std::string& oldName, const std::string& newName);

    // Queries and folder operations. Rows are (presetID, name, path, format,
    // mark); `compare` (strcmp-like over names) sorts them when given.
    using NameCompare = int (*)(const char*, const char*);
    std::vector<std::unique_ptr<PresetInfo>> queryPresets(const Fragment& query, NameCompare compare = nullptr);
    std::vector<std::unique_ptr<PresetInfo>> queryPresetsBound(const std::string& sql,
                                                               const std::vector<std::string>& params,
                                                               NameCompare compare = nullptr);
    // Where a row named `name` goes among `count` rows in the order
    // queryPresets gives with OX_PlatformConvert::compareNaturally (`nameAt`
    // names the row at an index): the index of the first row after it. None
    // when a row has that very name: rows of one name have no fixed order.
    static std::optional<size_t> naturalPlace(size_t count, const std::function<const std::string&(size_t)>& nameAt,
                                              const std::string& name);
    int32_t countPresets(const Fragment& query);
    int32_t countPresetsBound(const std::string& sql, const std::vector<std::string>& params);
    std::vector<std::string> queryStrings(const Fragment& query);
    std::string getPresetPath(int64_t presetID);
    std::unique_ptr<PresetInfo> getPresetInfo(int64_t presetID);
    // The file-system path of a database folder path; "" when no root owns it.
    std::string toFileSystemPath(const std::string& dbPath) const;
    bool renamePreset(int64_t presetID, const std::string& name);
    bool setPresetPath(int64_t presetID, const std::string& dbPath);
    // Moves the rows of a folder and of every folder below it, in one statement.
    bool movePresetFolder(const std::string& oldPath, const std::string& newPath, bool rebuild);
    // Removes the rows, tags and folder records of a folder and everything below.
    bool deletePresetsInFolder(const std::string& dbPath);
    // Author, description, usage, name or bank; false for any other type.
    bool setPresetField(int64_t presetID, OX_PresetMetaDataType type, const std::string& value);

    // Favourites files (".zka-fav", JSON). Export: the given mark, or every
    // favourite mark (not Junk); false when the file cannot be written.
    bool exportFavourites(const std::string& path, const std::string& manufacturer, const std::string& mainProduct,
                          const std::string& subProduct, std::optional<int> mark = std::nullopt);
    struct FavouritesImportResult {
        std::optional<std::string> error;
    };
    // Checks the header before anything else and applies the marks in one
    // transaction; a malformed entry stops the import, the marks given before
    // it stay. With `replaceMarks` the target mark (without one, every
    // favourite mark but Junk) is emptied first in the same transaction, and
    // a malformed entry undoes the whole import: no mark is lost to a file
    // that cannot be read.
    FavouritesImportResult importFavourites(const std::string& path, const std::string& manufacturer,
                                            const std::string& mainProduct, const std::string& subProduct,
                                            bool countOnly, std::optional<int> sourceMark,
                                            std::optional<int> targetMark, bool replaceMarks = false);

    // Test hook: called with a phase name at fixed points of the scan
    // ("start" once per scan that runs, "walk", "parse", "write"; on the
    // scan's thread) and of a mark ("mark": a preset's old mark
    // taken off, the new one not yet given); an exception thrown there takes
    // the operation's failure path. Null removes it. [before the scan starts]
    void setScanFaultHook(std::function<void(const char* phase)> hook);
    // Test hooks: the clock of the timer's scan-flag poll, in seconds (tests
    // step it), and a call with the text of every statement the main
    // connection runs (null removes it).
    void setPollClock(std::function<double()> clock);
    void setStatementHook(std::function<void(const char* sql)> hook);

    class Impl;

private:
    std::unique_ptr<Impl> impl;
};

using FavouritesImportResult = Database::FavouritesImportResult;

struct FavouritesFileInfo {
    std::string manufacturer;
    std::string mainProduct;
    std::string subProduct;
    std::vector<int> marks;  // per key of "tag-category-fav", in key order
    std::optional<std::string> error;
};

FavouritesFileInfo readFavouritesFileInfo(const std::string& path);

}  // namespace OX_Presets

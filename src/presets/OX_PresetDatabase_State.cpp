// The facade's forwarders, delegate registration and notification, the
// timer that follows the shared scan flag, starting scans, the change
// counter and the batch update after an installation.
#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cstring>

#include "OrvexFrame/object/OX_Types.h"
#include "presets/OX_PresetDatabaseImpl.h"
#include "presets/OX_PresetsLog.h"

namespace OX_Presets {

namespace {
using Delegates = std::vector<DatabaseUpdatesDelegate*>;
}  // namespace

// Ticks become seconds through the clock's own period. The cast to double comes first, so the
// division keeps fractions: with a nanosecond period, 1500000000 ticks give 1.5.
double Database::Impl::scanSeconds() const {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<double>(now - scanClock.load()) * std::chrono::steady_clock::period::num /
           std::chrono::steady_clock::period::den;
}

void Database::Impl::logTiming(const char* what, double seconds) const {
    OX_PresetsLog::printf("%.2f:%s in %.4f sec.", scanSeconds(), what, seconds);
}

// Only the pointer is exchanged under treeMutex. A reader that fetched the former tree keeps it
// alive through its own shared pointer, so a published tree is replaced and not edited.
void Database::Impl::publishCachedTree(std::shared_ptr<const FolderCache> tree) {
    std::lock_guard<std::mutex> guard(treeMutex);
    cachedTree = std::move(tree);
}

void Database::Impl::publishScannedTree(std::shared_ptr<const FolderCache> tree) {
    std::lock_guard<std::mutex> guard(treeMutex);
    scannedTree = std::move(tree);
}

// Reports a state once, when it differs from the last one reported. The flag around the loop makes
// some notify methods answer only their caller while delegates handle the report.
void Database::Impl::updateObserverAndState() {
    deliveringStateReport = true;
    // Read once, so the value compared, recorded and sent is the same. If another thread changes
    // the state meanwhile, the next timer tick sees the difference and reports it.
    const int32_t s = state.load();
    if (reportedState != s) {
        if (s == kReady) {
            checkFolderCache(false);
            startObserver();
        }
        reportedState = s;
        // Iterates over a copy, since a delegate may add or remove entries in the list from its
        // handler, which would invalidate the iterators.
        for (DatabaseUpdatesDelegate* d : Delegates(delegates)) d->handleDatabaseState(facade, s, false);
    }
    deliveringStateReport = false;
}

bool Database::Impl::timerCallback() {
    if (!scanRunning.load()) {
        const double now = pollClock();
        // The exchange consumes a request for an early read; otherwise the flag is read at most
        // once per poll interval. Flag 0 means ready, 1 and 2 mean a scan elsewhere, and other
        // values, such as 3, leave the state as it is.
        if (scanFlagReadDue.exchange(false) || now - lastScanFlagRead >= kScanFlagPollSeconds) {
            lastScanFlagRead = now;
            const int64_t flag = readScanFlag(*connection);
            if (flag == 0) setState(kReady);
            else if (flag == 1 || flag == 2) setState(kOtherProcessScans);
        }
    }
    if (state.load() == kReady) {
        // Joined only after the scan has cleared scanRunning, so the timer does not wait for a
        // scan in progress.
        if (scanThread.joinable() && !scanRunning.load()) scanThread.join();
        // Work the main thread could not do while a scan held the mutex.
        if (pendingFolderCheck.load()) checkFolderCache(false);
        // Changes on disk that arrived during the scan: one scan finds them.
        if (changesBlocked && !scanRunning.load()) {
            changesBlocked = false;
            facade->startScan(false, false, false);
        }
        if (pendingTreeReload.load()) {
            // Tries the mutex without waiting. If a scan still holds it, pendingTreeReload stays
            // set and the next tick tries again.
            std::unique_lock<std::mutex> guard(scanMutex, std::try_to_lock);
            if (guard.owns_lock()) {
                // Cleared before the trees are read, so a request raised during the reload
                // survives for the next tick.
                pendingTreeReload.store(false);
                reloadTreesLocked();
            }
        }
    }
    // Comes last, so a state changed by any step above is reported in this same tick.
    if (state.load() != reportedState) updateObserverAndState();
    return true;
}

// Mode 0 is a full scan, and startScan passes 1 for an incremental one. scanThread must not be
// joinable on entry, because assigning to a joinable std::thread ends the program; startScan joins
// it beforehand.
bool Database::Impl::startScanThread(int32_t importFlag, bool verbose, bool hold, int32_t mode) {
    // Set before the thread exists, so the timer never takes a starting scan
    // for no scan.
    scanRunning.store(true);
    scanYetToWalk.store(mode == 0);
    // A full scan reads every folder after this point: the rescan owed for
    // what happened before is this one.
    if (mode == 0) changesBlocked = false;
    // Makes the first tick after scanRunning falls read the shared flag at once and not wait out
    // the poll interval.
    scanFlagReadDue.store(true);
    try {
        scanThread = std::thread([this, importFlag, verbose, hold, mode] {
            OX_STD::setThreadName("z-ka preset scan");
            scanThreadMain(importFlag, verbose, hold, mode);
        });
        return true;
    } catch (const std::system_error& e) {
        OX_PresetsLog::printf("ERROR: the preset scan could not be started: %s", e.what());
        try {
            // startScan has already written 2, which other processes would take for a running
            // scan. With 3 the database counts as idle again and resumeInterruptedScan can pick
            // the scan up. A failed write is swallowed so that the state below is still reset.
            connection->exec("UPDATE main.globals SET scan=3;");
        } catch (const std::exception&) {
        }
        scanRunning.store(false);
        scanYetToWalk.store(false);
        setState(kReady);
        return false;
    }
}

bool Database::Impl::coveredByStartingScan() const { return scanRunning.load() && scanYetToWalk.load(); }

// Tries up to ten times with 10 ms between attempts, so a briefly locked database does not lose
// the step. After the tenth failure it gives up without a report to the caller.
void Database::Impl::bumpChangeCounter(const OX_Sqlite::Database& db) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        try {
            OX_Sqlite::Statement s(db, "UPDATE main.globals SET dbcc=dbcc+1 RETURNING dbcc;");
            int64_t value = 0;
            if (s.step()) value = s.columnInt64(0);
            // Steps to the end, since SQLite completes an implicit transaction only when its
            // statement has finished.
            while (s.step()) {
            }
            // Our own step only when nobody else moved the counter meanwhile.
            int64_t expected = value - 1;
            // Example: last seen 7, the update returns 8, 7 matches and 8 is stored, so
            // syncChangeCounter sees nothing new. Had another process already made it 8, ours
            // returns 9, 8 does not match 7, and the next sync still reports the foreign change.
            lastSeenChangeCounter.compare_exchange_strong(expected, value);
            return;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

// The caller must hold scanMutex. Both trees are built in full before they are published, so
// readers do not see a half-filled one.
void Database::Impl::reloadTreesLocked() {
    auto cached = std::make_shared<FolderCache>();
    restoreFolderCache(*cached, *connection);
    publishCachedTree(cached);
    auto scanned = std::make_shared<FolderCache>();
    restoreFolderCache(*scanned, *connection);
    publishScannedTree(scanned);
}

// ---------------------------------------------------------------------------
// The facade.

Database::Database(const std::string& path) : impl(std::make_unique<Impl>(this, path)) {}

// Defaulted here because unique_ptr needs the complete Impl type to delete it.
Database::~Database() = default;

bool Database::initialize(const std::string& tagsPath, const std::string& nksMapPath, bool profile,
                          bool scanOnStartup, bool slowScan) {
    return impl->open(tagsPath, nksMapPath, profile, scanOnStartup, slowScan);
}

std::string Database::getFilePath() const { return impl->connection->filePath(); }
std::optional<std::string> Database::damagedCopyPath() const { return impl->damagedCopy; }
std::optional<Database::RepairReport> Database::repairReport() const {
    // The salvage figures mean something only if a damaged copy was set aside, so without one
    // there is no report at all.
    if (!impl->damagedCopy) return std::nullopt;
    return RepairReport{*impl->damagedCopy, impl->salvagedMarks, impl->salvagedSearches, impl->salvageComplete};
}
const OX_Sqlite::Database& Database::getSqlite() const { return *impl->connection; }
const OX_Tags::Description& Database::getTagsDescription() const { return impl->tagsDescription; }
std::shared_ptr<SavedSearches> Database::getSavedSearches() const { return impl->savedSearches; }
std::shared_ptr<SearchHistory> Database::getSearchHistory() const { return impl->searchHistory; }

void Database::reloadSearchLists() {
    if (impl->savedSearches) impl->savedSearches->reload();
    if (impl->searchHistory) impl->searchHistory->reload();
    for (DatabaseUpdatesDelegate* d : Delegates(impl->delegates)) d->handleSearchListChanged(this);
}

void Database::addPresetRoot(const std::string& dbName, const std::string& folder) {
    // Names are compared as paths, element by element, so "a//b" and "a/b" are the same root. The
    // first entry wins and a repeated call leaves its folder unchanged.
    for (const auto& root : impl->roots)
        if (boost::filesystem::path(root.first) == boost::filesystem::path(dbName)) return;
    impl->roots.emplace_back(dbName, folder);
}

const std::vector<std::pair<std::string, std::string>>& Database::getPresetRoots() const { return impl->roots; }
std::string Database::toDatabasePath(const std::string& folder) const { return impl->toDatabasePath(folder); }

void Database::addDelegate(DatabaseUpdatesDelegate* delegate) {
    impl->delegates.push_back(delegate);
    // Sends the last reported state and not the live one. The newcomer starts level with the
    // others, and a change still pending reaches them all together.
    delegate->handleDatabaseState(this, impl->reportedState, false);
    delegate->addTimerClient(impl.get());
}

void Database::removeDelegate(DatabaseUpdatesDelegate* delegate) {
    delegate->removeTimerClient(impl.get());
    auto& list = impl->delegates;
    const auto it = std::find(list.begin(), list.end(), delegate);
    // An unknown delegate is ignored here, as erasing the end iterator would be undefined.
    if (it != list.end()) list.erase(it);
    // A scan does not outlive the last preset list.
    if (list.empty()) impl->abortScan();
}

void Database::detachAllDelegates() {
    // The copy lets each delegate call removeDelegate from its closing handler. This method itself
    // leaves the list as it is.
    for (DatabaseUpdatesDelegate* d : Delegates(impl->delegates)) d->handleDatabaseClosing(this);
}

// During a state report the notice goes to the caller alone, or to nobody if the caller is null.
// If three delegates each notify from their state handler, that makes three calls and not nine.
void Database::notifyPresetDisplayChanged(DatabaseUpdatesDelegate* caller) {
    if (impl->deliveringStateReport) {
        if (caller) caller->handlePresetDisplayChanged(this);
        return;
    }
    for (DatabaseUpdatesDelegate* d : Delegates(impl->delegates)) d->handlePresetDisplayChanged(this);
}

void Database::notifyPresetListChanged(DatabaseUpdatesDelegate* caller) {
    if (impl->deliveringStateReport) {
        if (caller) caller->handlePresetListChanged(this);
        return;
    }
    for (DatabaseUpdatesDelegate* d : Delegates(impl->delegates)) d->handlePresetListChanged(this);
}

// Arrives at the delegates as handleInstallCompleted, with the same restriction during a state
// report as the two methods above.
void Database::notifyDatabaseMessage(DatabaseUpdatesDelegate* caller) {
    if (impl->deliveringStateReport) {
        if (caller) caller->handleInstallCompleted(this);
        return;
    }
    for (DatabaseUpdatesDelegate* d : Delegates(impl->delegates)) d->handleInstallCompleted(this);
}

// Unlike the notices that take a caller, this and the following ones reach every delegate even
// during a state report.
void Database::notifyPresetFoldersChanged(bool rebuild) {
    for (DatabaseUpdatesDelegate* d : Delegates(impl->delegates)) d->handlePresetFoldersChanged(this, rebuild);
}
void Database::notifyPresetFoldersRedrawn() {
    for (DatabaseUpdatesDelegate* d : Delegates(impl->delegates)) d->handlePresetFoldersRedrawn(this);
}
void Database::notifyPresetTagChanged() {
    for (DatabaseUpdatesDelegate* d : Delegates(impl->delegates)) d->handlePresetTagChanged(this);
}
void Database::notifySearchListChanged() {
    for (DatabaseUpdatesDelegate* d : Delegates(impl->delegates)) d->handleSearchListChanged(this);
}
void Database::notifySearchItemChanged() {
    for (DatabaseUpdatesDelegate* d : Delegates(impl->delegates)) d->handleSearchItemChanged(this);
}
void Database::notifyPresetMetaDataChanged(OX_PresetMetaDataType type) {
    for (DatabaseUpdatesDelegate* d : Delegates(impl->delegates)) d->handlePresetMetaDataChanged(this, type);
}

bool Database::timerCallback() { return impl->timerCallback(); }
int32_t Database::getState() const { return impl->state.load(); }

// Refuses unless the state here and the flag in the database both allow a scan. The flag covers
// other processes, whose scans this object's state may not show yet.
bool Database::startScan(bool profile, bool slowScan, bool incremental) {
    const int32_t s = impl->state.load();
    if (s != kReady && s != kOpening) return false;
    const int64_t flag = impl->readScanFlag(*impl->connection);
    if (flag != 0 && flag != 3) return false;
    impl->resetScanClock();
    // A finished thread stays joinable until joined, and startScanThread could not assign over it.
    if (impl->scanThread.joinable() && !impl->scanRunning.load()) impl->scanThread.join();
    if (impl->scanRunning.load()) return false;
    // The marks are saved before anything changes, and a full scan that
    // would lose them does not start.
    if (!incremental && !impl->dumpFavourites(*impl->connection, profile)) {
        OX_PresetsLog::printf("ERROR: favourite marks could not be saved; the full preset scan is not started.");
        return false;
    }
    // Written before the thread starts, so other processes that poll the flag see a scan under
    // way. The delegates are then told directly, without waiting for a tick.
    impl->connection->exec("UPDATE main.globals SET scan=2;");
    impl->setState(kScanStarted);
    impl->updateObserverAndState();
    return impl->startScanThread(2, profile, slowScan, incremental ? 1 : 0);
}

// False does not always mean the request is lost: when busy, the lock holder remembers it in
// changesBlocked. True means a scan has started or a starting one covers the request.
bool Database::requestScan(bool profile, bool slowScan) {
    // A full scan that has not yet read the disk finds every change made
    // before this request.
    if (impl->coveredByStartingScan()) return true;
    const int32_t s = impl->state.load();
    const bool busy = impl->scanRunning.load() || (s != kReady && s != kOpening);
    if (!busy) return startScan(profile, slowScan, false);
    // One rescan owed, however many requests come, started by the timer
    // once the database is ready (or settled by a full scan that starts
    // first). Only the lock holder scans.
    if (impl->holdsLock()) impl->changesBlocked = true;
    return false;
}

// The result says whether flag 3 was found, not whether the new scan could start.
bool Database::resumeInterruptedScan(bool profile, bool slowScan) {
    if (impl->readScanFlag(*impl->connection) != 3) return false;
    startScan(profile, slowScan, false);
    return true;
}

bool Database::isScanIdle() const {
    const int64_t flag = impl->readScanFlag(*impl->connection);
    return flag == 0 || flag == 3;
}

float Database::getScanProgress() const { return impl->scanProgress.load(); }

// Announces a scan without starting a thread. Until clearScanFlag or finishInstall writes 0,
// startScan refuses because of flag 2.
void Database::markScanRequired() {
    impl->connection->exec("UPDATE main.globals SET scan=2;");
    impl->scanFlagReadDue.store(true);
    impl->setState(kScanStarted);
    impl->updateObserverAndState();
}

// Delegates hear of the ready state at the next timer tick, because no report is sent from here.
void Database::clearScanFlag() {
    impl->connection->exec("UPDATE main.globals SET scan=0;");
    impl->scanFlagReadDue.store(true);
    impl->setState(kReady);
}

void Database::finishInstall() {
    auto own = impl->openWorkerConnection();
    const OX_Sqlite::Database& db = own ? *own : *impl->connection;
    // The cache is rebuilt before the flag goes to 0, so a process that sees 0 can count on the
    // rebuild having been run.
    impl->rebuildFolderCache(db);
    db.exec("UPDATE main.globals SET scan=0;");
    impl->scanFlagReadDue.store(true);
    impl->setState(kReady);
}

// Blocks until the scan thread ends. False means there was no thread to join; a finished one not
// yet joined gives true.
bool Database::waitForScan() {
    if (!impl->scanThread.joinable()) return false;
    impl->scanThread.join();
    return true;
}

void Database::abortScan() { impl->abortScan(); }

void Database::updatePresetFiles(const std::vector<std::string>& changed, const std::vector<std::string>& added,
                                 const std::function<void(int, int)>& progress) {
    auto own = impl->openWorkerConnection();
    const OX_Sqlite::Database& db = own ? *own : *impl->connection;
    // Held to the end of the method, also while progress runs. The callback must therefore not
    // call anything that locks scanMutex on this thread.
    std::lock_guard<std::mutex> guard(impl->scanMutex);
    const int total = static_cast<int>(changed.size() + added.size());
    int count = 0;
    try {
        OX_Sqlite::Transaction transaction(db);
        for (const std::string& path : changed) {
            const FoundID found = impl->findPresetIDForFile(db, path);
            if (!found.second) continue;
            // A changed file loses its rows and is added again under the ID it had, while new
            // files pass 0.
            impl->deletePresetRows(db, found.first, true);
            impl->addPresetFileInRoot(db, path, found.first, true);
            // The first argument is the last index: two changed files and one added give (2,0),
            // (2,1), (2,2). A changed file unknown to the database is skipped without a step, so
            // the count may end lower.
            progress(total - 1, count++);
        }
        for (const std::string& path : added) {
            impl->addPresetFileInRoot(db, path, 0, false);
            progress(total - 1, count++);
        }
        transaction.commit();
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::printf("could not rescan presets, error: %s\n", e.what());
        return;
    }
    // Bumped only after the commit, so whoever notices the new number can read the new rows. A
    // failed batch returns earlier and leaves the counter alone.
    impl->bumpChangeCounter(db);
}

void Database::bumpChangeCounter() { impl->bumpChangeCounter(*impl->connection); }

// True means the counter moved by something other than a step bumpChangeCounter has already
// accounted for.
bool Database::syncChangeCounter() {
    const int64_t counter = OX_Sqlite::queryInt64(*impl->connection, "SELECT dbcc FROM main.globals;");
    if (counter == impl->lastSeenChangeCounter.load()) return false;
    impl->lastSeenChangeCounter.store(counter);
    // Within an event batch the change is reported but the trees are not reloaded here.
    if (impl->inEventBatch) return true;
    std::unique_lock<std::mutex> guard(impl->scanMutex, std::try_to_lock);
    if (guard.owns_lock()) impl->reloadTreesLocked();
    else impl->pendingTreeReload.store(true);  // done when the scan has ended
    return true;
}

bool Database::acquireLock() {
    if (impl->holdsLock()) return true;
    return impl->lock.tryLock();
}

bool Database::holdsLock() const { return impl->holdsLock(); }
bool Database::updateFailed() const { return impl->updateFailedFlag; }
void Database::clearUpdateFailed() { impl->updateFailedFlag = false; }

// No list and an empty list differ: without a list the marks from 1 up are cleared, an empty list
// deletes nothing.
void Database::deleteTags(const std::optional<std::vector<int32_t>>& tagIDs) {
    std::vector<int64_t> ids;
    if (tagIDs) {
        ids.assign(tagIDs->begin(), tagIDs->end());
    } else {
        const int marks = impl->tagsDescription.favouriteMarkCount();
        // Starts at 1, so 0 is spared: with six marks the IDs are 1 to 5.
        for (int i = 1; i < marks; ++i) ids.push_back(i);
    }
    for (int64_t id : ids) {
        // Each ID has its own try, so one failed delete is logged and the rest still go ahead.
        try {
            OX_Sqlite::Statement s(*impl->connection, "DELETE FROM main.tagMap WHERE tagID=?;");
            s.bind(1, id).run();
        } catch (const std::runtime_error& e) {
            OX_PresetsLog::sqliteError(e);
        }
    }
    impl->bumpChangeCounter(*impl->connection);
}

void Database::copyFavourite(int64_t source, int64_t target) {
    const FoundID mark = impl->getFavourite(*impl->connection, source);
    // A source without a mark leaves the target's mark as it was.
    if (mark.second) impl->setFavourite(*impl->connection, target, static_cast<int32_t>(mark.first));
}

bool Database::hasCachedFolderTree() const { return impl->getCachedTreeComplete(); }

std::shared_ptr<const FolderCache> Database::getCachedFolderTree() const {
    // The lock covers only copying the pointer. The caller may go on using its tree after a newer
    // one is published.
    std::lock_guard<std::mutex> guard(impl->treeMutex);
    return impl->cachedTree;
}

bool Database::hasScannedFolderTree() const { return getScannedFolderTree() != nullptr; }

std::shared_ptr<const FolderCache> Database::getScannedFolderTree() const {
    std::lock_guard<std::mutex> guard(impl->treeMutex);
    return impl->scannedTree;
}

bool Database::rebuildFolderCache() { return impl->rebuildFolderCache(); }

bool Database::containsScannedFolder(const std::string& path) const {
    // One copy serves both the null test and the search, so a tree published in between cannot
    // come between them.
    const auto tree = getScannedFolderTree();
    return tree && tree->containsFileSystemPath(path);
}

void Database::setScanFaultHook(std::function<void(const char*)> hook) { impl->faultHook = std::move(hook); }

// The clock must return seconds, as timerCallback compares its differences with
// kScanFlagPollSeconds, and it must be callable, since it is called untested.
void Database::setPollClock(std::function<double()> clock) { impl->pollClock = std::move(clock); }

void Database::setStatementHook(std::function<void(const char*)> hook) {
    // Stored in Impl before the connection is looked at, because SQLite receives the address of
    // this member as its context. The hook must therefore stay in place as long as tracing is on.
    impl->statementHook = std::move(hook);
    sqlite3* db = impl->connection ? impl->connection->get() : nullptr;
    if (!db) return;
    if (!impl->statementHook) {
        // An empty hook switches tracing off, so the callback below does not call an empty
        // function.
        sqlite3_trace_v2(db, 0, nullptr, nullptr);
        return;
    }
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void*, void* text) {
            // For a trigger the text is a comment: the statements are what count.
            const auto* sql = static_cast<const char*>(text);
            if (sql && std::strncmp(sql, "--", 2) != 0) (*static_cast<std::function<void(const char*)>*>(context))(sql);
            return 0;
        },
        &impl->statementHook);
}

}  // namespace OX_Presets

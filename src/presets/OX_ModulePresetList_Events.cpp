// ModulePresetList: what the list does when the preset database or the folder
// observer reports a change, and the two small deferred or scoped duties
// around loading and saving (the outdated-preset warning, the instance flag).
#include <boost/filesystem/operations.hpp>

#include <chrono>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "presets/OX_ModulePresetList.h"
#include "presets/OX_ProductCompatibility.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetSearchFolders.h"
#include "presets/OX_PresetsLog.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The key that coalesces the outdated-preset warnings of one idle step.
const char kOutdatedWarningKey = 0;

}  // namespace

// The pointer sent along depends on the message: the list itself for changed rows or marks,
// otherwise the module name, by which a receiver can tell whose message it is. Both belong to this
// list and are valid no longer than it is. Without a host nothing is sent.
void ModulePresetList::send(int32_t message, int32_t integer) const {
    if (!host) return;
    const void* pointer = message == kMessageRowsOrMarksChanged ? static_cast<const void*>(this)
                                                                : static_cast<const void*>(moduleName.c_str());
    host->sendToControls(message, integer, pointer);
}

void ModulePresetList::forEachFolder(const std::function<void(PresetFolder*)>& visit) {
    if (root) root->forEachInTree(visit);
}

void ModulePresetList::sendPresetListViewUpdate() { send(kMessageRowsOrMarksChanged); }

// This and the two methods below go through the database when there is one. Without it they call
// the handler directly with a null database, so those handlers must not use their database
// argument.
void ModulePresetList::notifyPresetListChanged() {
    if (database) database->notifyPresetListChanged(this);
    else handlePresetListChanged(nullptr);
}

void ModulePresetList::notifyDisplayRefresh() {
    if (database) database->notifyPresetDisplayChanged(this);
    else handlePresetDisplayChanged(nullptr);
}

void ModulePresetList::notifyPresetFoldersChanged() {
    if (database) database->notifyPresetFoldersChanged(true);
    else handlePresetFoldersChanged(nullptr, true);
}

// Replays the state the database is in now, as if it had just been reported. `announce` is true,
// so a ready database is reported to the controls even when the tree needs no rebuild.
void ModulePresetList::refreshFromDatabaseState() {
    if (database) handleDatabaseState(database.get(), database->getState(), true);
}

// ---- Database events ---------------------------------------------------------

void ModulePresetList::handleDatabaseState(OX_Presets::Database* db, int32_t state, bool announce) {
    assertMainThread();
    switch (state) {
        case OX_Presets::Database::kScanStarted:
        case OX_Presets::Database::kScanParsing:
        case OX_Presets::Database::kOtherProcessScans:
            // While a scan runs the tree is only marked as out of date. The rebuild waits for the
            // ready state, so several scan states in a row cost one rebuild.
            folderTreeDirty = true;
            // The integer tells the phases apart by their distance from kScanStarted, which itself
            // gives 0. The order of these state constants is therefore part of what the controls
            // receive.
            send(kMessageDatabaseNotReady, state - OX_Presets::Database::kScanStarted);
            break;
        case OX_Presets::Database::kRowsMissing:
            folderTreeDirty = true;
            send(kMessageRescanNeeded);
            break;
        case OX_Presets::Database::kReady: handleDatabaseReady(db, announce); break;
        default: break;
    }
}

// Does the full rebuild only if an earlier state marked the tree dirty; otherwise it sends the
// ready message when asked to announce. The host is told that the database is ready in both cases,
// after the tree and the selection are in place.
void ModulePresetList::handleDatabaseReady(OX_Presets::Database*, bool announce) {
    assertMainThread();
    if (folderTreeDirty && root) {
        const auto start = std::chrono::steady_clock::now();
        // What the user opened stays open, beyond the stored level too.
        MPL_detail::DeflatedFoldersRestore userExpanded(*this);
        // Has to run before the rebuild, which replaces the folders whose open state is sampled.
        // Restoring comes after the stored expansion level is applied, or that level would close
        // them again.
        userExpanded.sample();
        rebuildFolderTree();
        // A copy, because the steps below may change selectedFolderPath before the selection is
        // restored at the end.
        const std::string selection = selectedFolderPath;
        folderTreeDirty = false;
        applyFolderExpansionLevel();
        userExpanded.restore();
        syncFoldersFromAudioMan();

        // Row IDs may differ after a scan, so the current preset's ID is looked up again by name,
        // extension and folder. A preset with the extension "host" is left out of this lookup.
        if (currentPresetExtension != "host" && database) {
            const auto [id, found] =
                database->findPresetID(currentPresetName, currentPresetExtension, selectedFolderPath);
            currentPresetID = id;
            hasCurrentPresetID = found;
            const auto [row, index] = findCurrentPreset();
            // The marks are replaced only when the current preset's row is not among them. A
            // multiple selection that includes the current preset thus survives the update.
            if (row && !isPresetMarked(row)) {
                markedPaths.clear();
                markPreset(row, true);
            }
        }

        // The folders' own updates may rebuild children: keep them expanded.
        std::vector<std::string> expanded;
        forEachFolder([&](PresetFolder* f) {
            if (f->isExpanded()) expanded.push_back(f->getDBPath());
        });
        forEachFolder([](PresetFolder* f) { f->onDatabaseReady(); });
        // Looked up by path again instead of keeping pointers, since the folders may have replaced
        // their children in the loop above. Paths that no longer exist are skipped.
        for (const std::string& path : expanded)
            if (PresetFolder* f = findFolderByDBPath(path)) f->setExpanded(true);

        if (!selection.empty()) {
            // The local folder is the fallback when the old selection is gone after the scan. If
            // that is missing too, the selection is left as it is.
            PresetFolder* f = findFolderByDBPath(selection);
            if (!f) f = findLocalFolder();
            if (f) setSelectedFolder(f, true);
        }
        send(kMessageDatabaseReady);
        if (getProfilePresetScan())
            OX_PresetsLog::printf("database ready update in %.3f sec.\n", secondsSince(start));
    } else if (announce) {
        send(kMessageDatabaseReady);
    }
    if (host) host->setDatabaseReady(true);
    folderCountState = 1;
}

void ModulePresetList::handlePresetDisplayChanged(OX_Presets::Database*) {
    if (host) host->sendDisplayChangeToControls(moduleName.c_str());
    folderCountState = 1;
}

// The rows are rebuilt first, then the folders are told, and the controls get their message last,
// so that they read the new state when they react to it.
void ModulePresetList::handlePresetListChanged(OX_Presets::Database*) {
    rebuildPresetList(false);
    forEachFolder([](PresetFolder* f) { f->onPresetListChanged(); });
    send(kMessagePresetListChanged);
    folderCountState = 1;
}

// Updates the list for the one row instead of rebuilding it, which matters when presets arrive one
// by one. The controls get the same message as for a changed list.
void ModulePresetList::handlePresetAdded(OX_Presets::Database*, int64_t presetID) {
    updatePresetListForRow(presetID);
    forEachFolder([presetID](PresetFolder* f) { f->onPresetAdded(presetID); });
    send(kMessagePresetListChanged);
    folderCountState = 1;
}

// With `rebuild` false the tree keeps its nodes, and only rows and folders are refreshed. When it
// is true the tree comes first, because the rows are rebuilt for the folder selected in it.
void ModulePresetList::handlePresetFoldersChanged(OX_Presets::Database*, bool rebuild) {
    if (rebuild) rebuildFolderTree();
    rebuildPresetList(false);
    forEachFolder([](PresetFolder* f) { f->onPresetListChanged(); });
    send(kMessageFoldersChanged);
    folderCountState = 1;
}

// Asks the controls to draw the folders again; tree and rows stay untouched.
void ModulePresetList::handlePresetFoldersRedrawn(OX_Presets::Database*) {
    send(kMessageFoldersChanged);
    folderCountState = 1;
}

void ModulePresetList::handlePresetTagChanged(OX_Presets::Database*) {
    forEachFolder([](PresetFolder* f) { f->onPresetTagChanged(); });
    notifyDisplayRefresh();
    rebuildPresetList(true);
    folderCountState = 1;
}

// Changed metadata can alter which presets a folder holds, the rows and their display, so all
// three are announced. The folders hear of it first, so that they have reacted to the new type
// before the rows are rebuilt.
void ModulePresetList::handlePresetMetaDataChanged(OX_Presets::Database*, OX_PresetMetaDataType type) {
    forEachFolder([type](PresetFolder* f) { f->onPresetMetaDataChanged(type); });
    notifyPresetFoldersChanged();
    notifyPresetListChanged();
    notifyDisplayRefresh();
    rebuildPresetList(true);
    folderCountState = 1;
}

void ModulePresetList::handleSearchItemChanged(OX_Presets::Database*) {
    forEachFolder([](PresetFolder* f) { f->onSearchItemChanged(); });
    folderCountState = 1;
}

void ModulePresetList::handleSearchListChanged(OX_Presets::Database*) {
    assertMainThread();
    // The search folders rebuild their children: a selected search is found
    // again by its item, or by an item with the same search.
    struct Remembered {
        std::string name;
        int64_t itemID = 0;
        const PresetFolder* parent = nullptr;
        std::shared_ptr<OX_Presets::SearchItem> equivalent;
    };
    std::optional<Remembered> remembered;
    // Filled only when a search folder with an item is selected. Any other selection leaves
    // `remembered` empty and is not touched below.
    if (const auto* selected = dynamic_cast<const PresetSearchItemFolder*>(getSelectedFolder());
        selected && selected->getItem()) {
        Remembered r;
        r.name = selected->getName();
        r.itemID = selected->getItem()->ID;
        r.parent = selected->getParent();
        // The equivalent item is fetched before the folders rebuild, while the selected folder can
        // still be asked for its list. The shared pointer keeps the item alive until the
        // comparison below.
        if (OX_Presets::SearchList* list = selected->getParentList())
            r.equivalent = list->findEquivalentItem(*selected->getItem());
        remembered = std::move(r);
    }
    folderCountState = 1;
    forEachFolder([](PresetFolder* f) { f->onSearchListChanged(); });
    // The browser compares the module name of this message with its list's.
    send(kMessageSearchListsChanged);
    if (remembered && root) {
        // Three tries in order: the same item with the same name under the same parent, then the
        // folder of the equivalent item, then the local folder. The remembered parent is compared
        // as an address only and is not dereferenced, so it may have been replaced in the
        // meantime.
        PresetFolder* found = root->findIf([&](const PresetFolder* f) {
            const auto* item = dynamic_cast<const PresetSearchItemFolder*>(f);
            return item && item->getItem() && item->getItem()->ID == remembered->itemID &&
                   item->getName() == remembered->name && item->getParent() == remembered->parent;
        });
        if (!found && remembered->equivalent) {
            found = root->findIf([&](const PresetFolder* f) {
                const auto* item = dynamic_cast<const PresetSearchItemFolder*>(f);
                return item && item->getItem() == remembered->equivalent;
            });
        }
        if (!found) found = findLocalFolder();
        if (found) setSelectedFolder(found, true);
    }
    folderCountState = 1;
}

void ModulePresetList::handleDatabaseClosing(OX_Presets::Database*) {
    // A second call finds no database and does nothing. Moving the pointer out empties the member
    // first, so anything that asks this list for its database during removeDelegate already finds
    // none.
    if (!database) return;
    // Keep the database alive until removeDelegate has returned.
    const std::shared_ptr<OX_Presets::Database> closing = std::move(database);
    closing->removeDelegate(this);
}

void ModulePresetList::addTimerClient(OX_Presets::TimerClient* client) {
    if (host) host->addTimerClient(client);
}

void ModulePresetList::removeTimerClient(OX_Presets::TimerClient* client) {
    if (host) host->removeTimerClient(client);
}

void ModulePresetList::handleShowJunkChanged(bool) {
    // Junk is a tag: the tag views count again.
    forEachFolder([](PresetFolder* f) { f->onPresetTagChanged(); });
    folderCountState = 1;
    notifyDisplayRefresh();
    rebuildPresetList(true);
}

// ---- Folder observer batches ----------------------------------------------------

void ModulePresetList::pathCreated(const boost::filesystem::path&, bool isDirectory) {
    // The path handlers only raise flags; eventBatchEnd does the work once. A batch that creates
    // 200 preset files thus causes one list update and one display refresh, not 200 of each.
    if (isDirectory) fsFoldersChanged = true;
    else fsListChanged = fsDisplayChanged = true;
}

void ModulePresetList::pathRemoved(const boost::filesystem::path&, bool isDirectory) {
    if (isDirectory) fsFoldersChanged = true;
    else fsListChanged = fsDisplayChanged = true;
}

void ModulePresetList::pathModified(const boost::filesystem::path&, bool isDirectory) {
    // A modified file keeps its row, so only the display is refreshed; the set of rows is the same
    // as before.
    if (isDirectory) fsFoldersChanged = true;
    else fsDisplayChanged = true;
}

void ModulePresetList::pathRenamed(const boost::filesystem::path&, const boost::filesystem::path&, bool isDirectory) {
    if (isDirectory) fsFoldersChanged = true;
    else fsListChanged = fsDisplayChanged = true;
}

void ModulePresetList::pathMoved(const boost::filesystem::path&, const boost::filesystem::path&, bool isDirectory) {
    if (isDirectory) fsFoldersChanged = true;
    else fsListChanged = fsDisplayChanged = true;
}

bool ModulePresetList::eventBatchBegin() {
    // Flags left from an earlier batch would cause updates that have no event behind them, so each
    // batch starts with none.
    fsListChanged = fsDisplayChanged = fsFoldersChanged = false;
    return true;
}

void ModulePresetList::eventBatchEnd(bool inconclusive) {
    // When the observer cannot say exactly what happened, everything counts as changed.
    if (inconclusive) fsListChanged = fsDisplayChanged = fsFoldersChanged = true;
    // Folders come before rows and display, since the later steps work on the tree that is rebuilt
    // here. The database rescans the folders itself; without one the observer is refreshed
    // instead, before the tree is built.
    if (fsFoldersChanged) {
        if (OX_Presets::Database* db = getDatabase(0)) db->rescanFolders();
        else if (observer) observer->refresh();
        rebuildFolderTree();
        notifyPresetFoldersChanged();
    }
    if (fsListChanged) notifyPresetListChanged();
    if (fsDisplayChanged) notifyDisplayRefresh();
}


// ---- Loading and saving ------------------------------------------------------------

void ModulePresetList::_checkIfPresetIsOutdated() {
    if (!host) return;
    const std::optional<double> outdated = host->getCoreParameterValue("outDtd");
    // Both a missing parameter and the value 0 mean that there is nothing to warn about.
    if (!outdated || *outdated == 0.0) return;
    // The task runs after this call, perhaps after the list is gone: it
    // holds the host only.
    OX_PresetListHost* editor = host;
    // The address of the key identifies the task, not its value, so it must be an object that
    // outlives this call. A static constant meets that.
    host->enqueueTask(
        [editor] {
            editor->showMessageBoxWithButtons(
                "Plug-In too old for Preset!",
                "This preset was created with a much newer software version. It may not sound as intended.", {"OK"},
                4);
        },
        &kOutdatedWarningKey, 1);
}

// ---- The folder list and its counts ----------------------------------------------------

void ModulePresetList::updateFolderList() {
    assertMainThread();
    const auto start = std::chrono::steady_clock::now();
    // Cleared first, so that a stale mark set during the rebuild stays in force for the next
    // check.
    folderListStale = false;
    rebuildFolderTree();
    OX_PresetsLog::printf("update folder list in %.3f sec.\n", secondsSince(start));
    if (database) {
        // Coalesced: a call while a scan runs owes at most one rescan.
        database->requestScan(getProfilePresetScan(), getSlowPresetScan());
    } else if (PresetFolder* local = findLocalFolder()) {
        setSelectedFolder(local, true);
    }
    folderCountState = 1;
}

void ModulePresetList::refreshFolderListIfChanged() {
    assertMainThread();
    // The changes looked for here are those recorded in the database's change counter; a list
    // without a database has nothing to compare.
    if (!database) return;
    // Getting the lock allows this list to take up an interrupted scan. If one is resumed or still
    // running, the refresh is left for later, because the rows are still changing. Without the
    // lock only the change counter is consulted.
    if (database->acquireLock()) {
        if (database->resumeInterruptedScan(getProfilePresetScan(), getSlowPresetScan())) return;
        if (!database->isScanIdle()) return;
    }
    // No change in the counter ends the call before the costly rebuild, which makes frequent calls
    // cheap.
    if (!database->syncChangeCounter()) return;
    const auto start = std::chrono::steady_clock::now();
    folderListStale = false;
    rebuildFolderTree();
    OX_PresetsLog::printf("update folder list in %.3f sec.\n", secondsSince(start));
    notifyPresetFoldersChanged();
    notifyPresetListChanged();
    notifyDisplayRefresh();
    database->reloadSearchLists();
}

// Lists the folders in the order shown, each with the depth at which it is drawn. An unset or
// unknown display root gives an empty list. The display root itself is not listed, but is expanded
// as a side effect, as its children could not be seen otherwise.
std::vector<ModulePresetList::DisplayedFolder> ModulePresetList::collectDisplayedFolders(bool includeCollapsed) {
    std::vector<DisplayedFolder> shown;
    if (displayRootPath.empty() || !root) return shown;
    PresetFolder* top = displayRootPath == root->getDBPath() ? root.get() : findFolderByDBPath(displayRootPath);
    if (!top) return shown;
    if (!top->isExpanded()) top->setExpanded(true);
    const int32_t d = top->getDepth();
    // Depths are relative to the display root: if that lies at depth 2, its children at depth 3
    // are listed with 1. The walk runs in tree order, so the first folder at depth `d` or less
    // lies outside the subtree and ends it.
    for (PresetFolder* f = top->next(includeCollapsed); f && f->getDepth() > d; f = f->next(includeCollapsed))
        if (!f->isHiddenInTree()) shown.push_back({f->getDepth() - d, f});
    // At depth 0 the display root is the tree's own root, and the walk above has covered the
    // top-level folders already.
    if (d == 0) return shown;
    // The virtual top-level folders stay in view beside a narrowed file tree.
    for (size_t i = 0; i < root->childCount(); ++i) {
        PresetFolder* h = root->childAt(i);
        // Left out are the display root and the branch that contains it, directories on disk, and
        // hidden folders. What remains keeps its depth in the full tree.
        if (h == top || h->isSelfOrAncestorOf(top) || dynamic_cast<PresetFileFolder*>(h) || h->isHiddenInTree())
            continue;
        shown.push_back({h->getDepth(), h});
        for (PresetFolder* f = h->next(false); f && f->getDepth() > h->getDepth(); f = f->next(false))
            shown.push_back({f->getDepth(), f});
    }
    return shown;
}

// Brings folder counts up to date in small steps and returns whether any count was refreshed. The
// first step of a round collects the paths, later steps go through the same queue and skip folders
// whose count is no longer dirty. Returns false at once when idle, when waiting for folders to
// come into view, or without a database.
bool ModulePresetList::updateFolderCountsStep(bool enabled, double budget, bool placeholdersOnly) {
    assertMainThread();
    if (!enabled || folderCountState == kCountsIdle || folderCountState == kCountsWaitingForView ||
        !getDatabase(1))
        return false;
    if (folderCountState == kCountsCollect) {
        folderCountQueue.clear();
        for (const DisplayedFolder& shown : collectDisplayedFolders(true))
            folderCountQueue.push_back(shown.folder->getDBPath());
        folderCountState = kCountsUpdating;
    }
    // The queue holds paths: a rebuild between two steps may have replaced
    // the folders. One walk of the tree finds them all (the first folder of a
    // path in search order, as findFolderByDBPath answers).
    std::unordered_map<std::string_view, PresetFolder*> byPath;
    if (root) {
        // emplace keeps the first entry for a path and ignores later ones, which gives the search
        // order its meaning. The visitor returns false for each folder so that findIf does not
        // stop early. The map holds bare pointers and is therefore built anew in every step.
        byPath.emplace(root->getDBPath(), root.get());
        root->findIf([&](const PresetFolder* f) {
            byPath.emplace(f->getDBPath(), const_cast<PresetFolder*>(f));
            return false;
        });
    }
    const double start = countClock();
    int pending = 0;
    bool refreshed = false;
    bool outOfTime = false;
    bool passedOver = false;
    for (const std::string& path : folderCountQueue) {
        const auto found = byPath.find(path);
        PresetFolder* folder = found == byPath.end() ? nullptr : found->second;
        if (!folder || !folder->isCountDirty()) continue;
        // Counting is put off for folders that cannot be seen. They are remembered in `pending`,
        // so that the round does not end as finished.
        if (!folder->isOnScreen()) {
            ++pending;
            continue;
        }
        // With placeholdersOnly set, a folder that already shows a number, even an old one, waits
        // in favour of those that show none. passedOver then keeps the round open for a later step
        // without this restriction.
        if (placeholdersOnly && folder->hasShownCount()) {
            passedOver = true;
            continue;
        }
        folder->updateCount();
        refreshed = true;
        // The time is checked after each count, so a step gets at least one count done and
        // overruns by no more than the last one. With a budget of 5 and counts that take 2 each,
        // the readings are 2, 4 and 6, and the step stops after the third.
        if (countClock() - start > budget) {
            outOfTime = true;
            break;
        }
    }
    // The state moves on only after the whole queue was examined and nothing was passed over.
    // Otherwise it stays, and the next step goes on with the same queue.
    if (!outOfTime && !passedOver) folderCountState = pending == 0 ? kCountsIdle : kCountsWaitingForView;
    return refreshed;
}

// ---- Preference keys -------------------------------------------------------------------------

void ModulePresetList::collectPreferenceKeys(std::vector<const OX_PreferenceDescriptor*>& keys) {
    // Appends to what the caller already has in `keys`. The entries are pointers to the
    // descriptors, not copies.
    for (int i = 0; i < kPresetBrowserPreferenceCount; ++i) keys.push_back(&presetBrowserDescriptor(i));
}

std::vector<const OX_PreferenceDescriptor*> ModulePresetList::makeMenuPreferenceKeys() {
    std::vector<const OX_PreferenceDescriptor*> keys;
    // Built by leaving out rather than by naming: a preference added to the range appears in the
    // menu unless it is excluded here.
    for (int i = 0; i < kPresetBrowserPreferenceCount; ++i) {
        // Where saves go and whether the library is scanned at start-up are
        // set elsewhere, not in the menu.
        if (i == kAlwaysSaveIntoUserFolder || i == kGenerationalSave || i == kScanOnStartup) continue;
        keys.push_back(&presetBrowserDescriptor(i));
    }
    return keys;
}

// ---- What the clipboard asks of the list -----------------------------------------------------

std::string ModulePresetList::productName() const {
    return host ? std::string(host->getProcessDescription().product) : std::string();
}

std::string ModulePresetList::subProductName() const {
    return host ? std::string(host->getProcessDescription().subProduct) : std::string();
}

OX_Clipboard::Type ModulePresetList::getClipboardFileType() const {
    // Kinds other than 0, 2 and 4 have no clipboard type and throw, so callers must expect an
    // exception for them.
    switch (presetKind) {
        case 0:
            return OX_Clipboard::Patch;
        case 2:
            return OX_Clipboard::ModulePreset;
        case 4:
            return OX_Clipboard::Tuning;
        default:
            throw std::runtime_error("unsupported type");
    }
}

std::vector<OX_Clipboard::Type> ModulePresetList::getAcceptedFileTypes() const {
    // Only kind 0 accepts more than its own type. The others accept exactly the type they put on
    // the clipboard, and a kind without one throws from the call below.
    if (presetKind == 0) return OX_Clipboard::subTypes(OX_Clipboard::Patch, false);
    return {getClipboardFileType()};
}

int ModulePresetList::compareProductModule(const std::string& expectedProduct, const std::string& foundProduct,
                                           const std::string& expectedModule, const std::string& foundModule) const {
    return OX_Parser::compareProductModule(expectedProduct, foundProduct, expectedModule, foundModule);
}

void ModulePresetList::handleInstallCompleted(OX_Presets::Database*) {
    // Goes to the host directly instead of through send(), so the message carries a null pointer
    // and no module name. Receivers cannot tie it to one list.
    if (host) host->sendToControls(kMessageInstallCompleted, 0, nullptr);
}

void ModulePresetList::notifyInstallCompleted() {
    if (database)
        database->notifyDatabaseMessage(this);
    else
        handleInstallCompleted(nullptr);
}

// ModulePresetList: construction, the folder tree, selection, the displayed
// root, the engine's folder parameters and the marks. The database and
// folder-observer reactions are in OX_ModulePresetList_Events.cpp.
#include "presets/OX_ModulePresetList.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cassert>

#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetManager.h"
#include "presets/OX_PresetsLog.h"
#include "presets/tags/OX_Tags.h"

namespace fs = boost::filesystem;

using MPL_detail::FlagScope;

// ---- MPL_detail --------------------------------------------------------------

namespace MPL_detail {

// Directories are noted as path values rather than folder pointers, so what was sampled stays
// valid even if the rebuild replaces the folder objects. Without a root nothing is noted, and
// restore then has nothing to do.
void DeflatedFoldersRestore::sample() {
    if (!list.getRoot()) return;
    list.getRoot()->forEachInTree([this](PresetFolder* f) {
        if (const auto* file = dynamic_cast<const PresetFileFolder*>(f); file && file->isExpanded())
            directories.push_back(file->getDirectory());
    });
}

// Restoring only ever expands: a folder that is open already, or whose directory was not noted, is
// left as it is. The destructor does not do this, so the caller must call it once the new folders
// exist.
void DeflatedFoldersRestore::restore() {
    if (directories.empty() || !list.getRoot()) return;
    list.getRoot()->forEachInTree([this](PresetFolder* f) {
        auto* file = dynamic_cast<PresetFileFolder*>(f);
        if (!file || file->isExpanded()) return;
        if (std::find(directories.begin(), directories.end(), file->getDirectory()) != directories.end())
            file->setExpanded(true);
    });
    directories.clear();
}

InstanceFlagScope::InstanceFlagScope(OX_PresetListHost* h) : host(h) {
    if (host) host->setInstanceParameter(true);
}

InstanceFlagScope::~InstanceFlagScope() {
    if (host) host->setInstanceParameter(false);
}

}  // namespace MPL_detail

// ---- Construction --------------------------------------------------------------

ModulePresetList::ModulePresetList(OX_PresetListHost* owner, std::string process, std::string module,
                                   std::string type, int32_t kind)
    : moduleName(std::move(module)),
      moduleType(std::move(type)),
      presetFolderName(OX_PresetManagerImpl::presetFolderNameOfModule(moduleName)),
      presetType(OX_PresetManagerImpl::presetTypeOfModule(moduleType)),
      processName(std::move(process)),
      presetKind(kind),
      host(owner),
      ownerThread(std::this_thread::get_id()) {
    // The initialiser list reads the members moduleName and moduleType, not the moved-from
    // arguments, so those two must stay declared before presetFolderName and presetType.
    if (host) host->addTimerClient(this);
    // The listener captures this, so the preferences must not outlive the list. The destructor
    // frees them before the rows and the tree.
    preferences = std::make_unique<PresetBrowserPreferences>(
        host, [this](const bool& showJunk) { handleShowJunkChanged(showJunk); });
}

ModulePresetList::~ModulePresetList() {
    assertMainThread();
    // All three registrations hold a plain pointer to this list, so they are withdrawn before
    // anything is freed. Otherwise a tick or an event could reach a half-destroyed list.
    if (host) host->removeTimerClient(this);
    if (database) database->removeDelegate(this);
    if (observer) observer->removeListener(this);
    preferences.reset();
    items.clear();
    markedPaths.clear();
    database.reset();
    observer.reset();
    root.reset();
}

void ModulePresetList::assertMainThread() const {
    assert(std::this_thread::get_id() == ownerThread && "a preset list is used on its editor's main thread only");
}

PresetRootFolder* ModulePresetList::createRootFolder() {
    assertMainThread();
    // Rows read from the old tree go before the assignment below destroys it. The returned pointer
    // is only borrowed and is valid until the next call or the list's end.
    items.clear();
    root = std::make_unique<PresetRootFolder>(this);
    root->setParent(nullptr);
    selectedFolderPath = root->getDBPath();
    displayRootPath = root->getDBPath();
    return root.get();
}

void ModulePresetList::setDatabase(std::shared_ptr<OX_Presets::Database> db) {
    assertMainThread();
    // Setting the same database again is a no-op, so the list is not registered twice and gets no
    // second report of the state.
    if (database == db) return;
    if (database) database->removeDelegate(this);
    database = std::move(db);
    // The member is assigned before registering because addDelegate reports the state at once, and
    // a handler that asks getDatabase must already find the new database.
    if (database) database->addDelegate(this);
}

void ModulePresetList::setFilesystemObserver(std::shared_ptr<OX_FilesystemObserver::Observer> o) {
    assertMainThread();
    // There is no test for the same observer here: it is removed and added again, which still
    // leaves one registration.
    if (observer) observer->removeListener(this);
    observer = std::move(o);
    if (observer) observer->addListener(this);
}

OX_Presets::Database* ModulePresetList::getDatabase(int mode) const {
    if (!database) return nullptr;
    // The state is read once, so the comparisons below judge the same value even if the database
    // moves on meanwhile. A mode other than 0 or 1 gives null.
    const int32_t state = database->getState();
    if (mode == 1) return state == OX_Presets::Database::kReady ? database.get() : nullptr;
    if (mode == 0)
        return state == OX_Presets::Database::kReady || state == OX_Presets::Database::kScanParsing ||
                       state == OX_Presets::Database::kScanStarted
                   ? database.get()
                   : nullptr;
    return nullptr;
}

const OX_Tags::Description* ModulePresetList::getTagDescription() const {
    return database ? &database->getTagsDescription() : nullptr;
}

int ModulePresetList::getFavouriteMarkCount() const {
    const OX_Tags::Description* d = getTagDescription();
    return d ? d->favouriteMarkCount() : 0;
}

std::vector<PresetFileFolder*> ModulePresetList::getRootFileFolders() const {
    std::vector<PresetFileFolder*> result;
    if (!root) return result;
    // Only the root's own children: a sub-folder that happens to be called
    // "Local" is no preset root.
    for (const char* name : kDomainFolderNames) {
        // The names form the outer loop, so the result follows their order and not that of the
        // tree. A missing folder leaves no gap: with only "User" present, the first element is
        // "User".
        for (PresetFolder* child : root->getChildFolders()) {
            auto* file = dynamic_cast<PresetFileFolder*>(child);
            if (file && file->getName() == name) {
                result.push_back(file);
                break;
            }
        }
    }
    return result;
}

// ---- Folder tree ------------------------------------------------------------------

void ModulePresetList::rebuildFolderTree() {
    assertMainThread();
    if (!root) return;
    MPL_detail::DeflatedFoldersRestore keepExpanded(*this);
    // Sampling has to come before any child is rebuilt, as the expansion state is read from the
    // old folders.
    keepExpanded.sample();
    if (database) {
        const std::vector<PresetFileFolder*> tops = getRootFileFolders();
        for (PresetFileFolder* f : tops) f->createDirectoryIfMissing();
        std::shared_ptr<const OX_Presets::FolderCache> tree;
        // The last walk's tree is preferred, but one without top-level children counts as none and
        // gives way to the cached tree. If that is empty too, the directories are read instead.
        if (database->hasScannedFolderTree()) tree = database->getScannedFolderTree();
        if ((!tree || tree->top.children.empty()) && database->hasCachedFolderTree())
            tree = database->getCachedFolderTree();
        if (tree && tree->top.children.empty()) tree.reset();
        for (PresetFileFolder* f : tops) {
            auto* dbFolder = dynamic_cast<PresetDBFolder*>(f);
            // The disk is also read for a top folder that is no PresetDBFolder, even when there is
            // a tree. A database folder the tree has no record of keeps the children it has.
            if (tree && dbFolder) {
                if (const auto* record = OX_Presets::FolderCache::findFolder(tree->top, f->getName()))
                    dbFolder->rebuildChildren(record);
            } else {
                // No folder tree in the database yet: read the directories.
                f->scanSubfolders();
            }
        }
    } else {
        // A module list: the machine's folder and the user's, each read again.
        for (PresetFileFolder* f : getRootFileFolders()) {
            f->createDirectoryIfMissing();
            f->scanSubfolders();
        }
    }
    // State 1 is kCountsCollect: the displayed folders are collected afresh, since the queue was
    // made from the tree before the rebuild.
    folderCountState = 1;
    keepExpanded.restore();
}

int ModulePresetList::getFolderExpansionLevel() const {
    OX_PreferencesView* store = host ? host->getPreferenceStore() : nullptr;
    const OX_PreferenceDescriptor& d = folderExpansionLevelDescriptor();
    return parseFolderExpansionLevel(store ? store->getPreferenceValue(d.group, d.name, d.id) : nullptr);
}

void ModulePresetList::storeFolderExpansionLevel(int index) {
    OX_PreferencesView* store = host ? host->getPreferenceStore() : nullptr;
    // A store can only come from a host, so this test also covers the use of host below. The index
    // picks one of six entries, and the entry's value is stored, not the index.
    if (!store || index < 0 || index > 5) return;
    const OX_PreferenceDescriptor& d = folderExpansionLevelDescriptor();
    const OX_ProductInfo info = host->getProcessDescription();
    store->setPreference(d.group, d.name, kFolderExpansionLevels[index], d.id, d.kind, &info, true, true);
}

void ModulePresetList::applyFolderExpansionLevel() {
    if (!root) return;
    const int level = getFolderExpansionLevel();
    root->setExpanded(true);
    // With level 1, for example, folders at depth 0 and 1 are expanded and those at depth 2 are
    // collapsed.
    for (PresetFolder* f = root->next(true); f; f = f->next(true)) f->setExpanded(f->getDepth() <= level);
}

// ---- Selection --------------------------------------------------------------------

bool ModulePresetList::isPresent(const PresetFolder* folder) {
    // A null folder also answers true, because the cast gives null, so callers test the pointer
    // first.
    const auto* file = dynamic_cast<const PresetFileFolder*>(folder);
    return !file || file->directoryExists();
}

PresetFolder* ModulePresetList::findFolderByDBPath(const std::string& path) const {
    if (!root || path.empty()) return nullptr;
    if (path == root->getDBPath()) return root.get();
    return root->findDBPathInPresets(path, false);
}

PresetFolder* ModulePresetList::findLocalFolder() const {
    if (!root) return nullptr;
    if (PresetFolder* local = root->find("Local", true)) return local;
    // Without the machine's folder the user's stands in.
    const std::vector<PresetFileFolder*> tops = getRootFileFolders();
    return tops.empty() ? nullptr : tops.front();
}

void ModulePresetList::setSelectedFolder(PresetFolder* folder, bool notify) {
    assertMainThread();
    // Expanding ancestors and sending messages below can lead back here. The flag makes such a
    // nested call do nothing, so the rows are not replaced while they are being filled.
    if (!folder || selectingFolder) return;
    FlagScope selecting(selectingFolder);
    if (const auto* fsFolder = dynamic_cast<const PresetFSFolder*>(folder); fsFolder && !fsFolder->directoryExists()) {
        // The early return leaves the selected path, rows and marks untouched. symlink_status
        // looks at the link itself, so a link whose target is gone does not make the folder list
        // stale.
        boost::system::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(fsFolder->getDirectory(), ec))) folderListStale = true;
        return;
    }
    // This must be worked out before selectedFolderPath is overwritten two lines down.
    const bool changed = folder->getDBPath() != selectedFolderPath;
    items.clear();
    selectedFolderPath = folder->getDBPath();
    folder->expandAncestors();
    items = folder->getPresets();
    ++rowReads;

    if (!changed) {
        keepListedMarks();
    } else {
        // In another folder the old marks mean nothing, so at most the current preset's row is
        // marked. The message at the end of this branch goes out even when notify is false.
        markedPaths.clear();
        if (hasCurrentPresetID) {
            const bool fsFolder = dynamic_cast<const PresetFSFolder*>(folder) != nullptr;
            for (const PresetListItem& row : items) {
                // A file-system folder matches by its own path and the row's name, a query folder
                // by preset ID, since its rows may come from many folders.
                const bool current = fsFolder ? folder->getDBPath() == currentPresetFolderPath &&
                                                    row.getName() == currentPresetName
                                              : row.getPresetID() == currentPresetID;
                if (current) {
                    markedPaths.push_back(row.getFilePath());
                    break;
                }
            }
        }
        // The selected folder's path is what the browser reacts to; it
        // compares the list's module name.
        send(kMessageSelectedFolderChanged);
    }
    if (notify) {
        notifyPresetListChanged();
        notifyDisplayRefresh();
        sendPresetListViewUpdate();
    }
}

PresetFolder* ModulePresetList::getSelectedFolder() const {
    // The selection is kept as a path and looked up on each call, so it survives a rebuild of the
    // tree that replaces the folder objects.
    PresetFolder* f = findFolderByDBPath(selectedFolderPath);
    return f && isPresent(f) ? f : nullptr;
}

void ModulePresetList::keepListedMarks() {
    std::vector<std::string> kept;
    // Walking the marks rather than the rows keeps the marking order, which getLastMarkedPreset
    // relies on.
    for (const std::string& path : markedPaths) {
        const bool listed = std::any_of(items.begin(), items.end(),
                                        [&](const PresetListItem& row) { return row.getFilePath() == path; });
        if (listed) kept.push_back(path);
    }
    markedPaths = std::move(kept);
}

void ModulePresetList::updatePresetListForRow(int64_t presetID) {
    assertMainThread();
    // What rebuildPresetList(false) does for a folder that stays selected,
    // with the one row taken in place of the whole folder's query and sort.
    PresetFolder* f = selectingFolder || !root || (database && !getDatabase(0)) ? nullptr
                                                                                : findFolderByDBPath(selectedFolderPath);
    // f is null while a selection is under way, without a root, with an unusable database or for
    // an unknown path. takePresetRow is tried last because it changes the rows; when it declines,
    // everything is read again.
    if (!f || !isPresent(f) || !f->takePresetRow(items, presetID)) {
        rebuildPresetList(false);
        return;
    }
    f->expandAncestors();
    // Taking one row counts as a read, so a save that compares the counter does not read the rows
    // a second time.
    ++rowReads;
    keepListedMarks();
}

void ModulePresetList::rebuildPresetList(bool notify) {
    assertMainThread();
    // The database is attached but neither ready nor scanning. The selected path is kept, so a
    // later call returns to the same folder.
    if (database && !getDatabase(0)) {
        items.clear();
        hasCurrentPresetID = false;
        return;
    }
    if (!root) return;
    PresetFolder* f = findFolderByDBPath(selectedFolderPath);
    // When the selected folder has vanished, the root's first child is selected instead, or the
    // root itself if it has no children.
    if (!f || !isPresent(f)) f = root->childCount() ? root->childAt(0) : root.get();
    setSelectedFolder(f, notify);
}

bool ModulePresetList::checkPathExists(const boost::filesystem::path& path) {
    boost::system::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    // status follows links, so a dangling link reports file_not_found here, and the check below
    // then finds the link itself. A status that cannot be read counts as missing too.
    if (st.type() != fs::file_not_found && st.type() != fs::status_error) return true;
    if (!fs::is_symlink(fs::symlink_status(path, ec))) folderListStale = true;
    return false;
}

void ModulePresetList::setDisplayRootFolder(PresetFolder* folder, bool notify) {
    assertMainThread();
    if (!folder || !folder->canBeDisplayRoot() || folder->getDBPath() == displayRootPath) return;
    // The path is set first because sendDisplayRootToAudioMan writes the displayed root as
    // "DFold".
    displayRootPath = folder->getDBPath();
    sendDisplayRootToAudioMan();
    if (!folder->isExpanded()) folder->setExpanded(true);
    OX_PresetsLog::format("setDisplayRootFolder('{}')", displayRootPath);
    forEachFolder([](PresetFolder* f) { f->onDisplayRootChanged(); });
    // The rows are always announced; notify only decides about the folder message.
    rebuildPresetList(true);
    if (notify) send(kMessageFoldersChanged);
    folderCountState = 1;
}

void ModulePresetList::setDisplayRootFolderByPath(const std::string& path, bool notify) {
    setDisplayRootFolder(path == "/" ? root.get() : findFolderByDBPath(path), notify);
}

void ModulePresetList::setDisplayRootFolderFromAudioMan(PresetFolder* folder) {
    // Unlike setDisplayRootFolder, this does not write "DFold" back to the engine and does not
    // read the rows again. While a host preset is being applied the displayed root stays.
    if (applyingHostPreset) return;
    if (!folder || !folder->canBeDisplayRoot() || folder->getDBPath() == displayRootPath) return;
    displayRootPath = folder->getDBPath();
    if (!folder->isExpanded()) folder->setExpanded(true);
    OX_PresetsLog::format("setDisplayRootFolderFromAudioMan('{}')", displayRootPath);
    forEachFolder([](PresetFolder* f) { f->onDisplayRootChanged(); });
    folderCountState = 1;
}

PresetFolder* ModulePresetList::getDisplayRootFolder() const { return findFolderByDBPath(displayRootPath); }

void ModulePresetList::syncFoldersFromAudioMan() {
    // A depth above zero means the list is writing these parameters itself, so their echo must not
    // move the selection.
    if (engineWriteDepth > 0 || !root) return;
    const std::string pfold = host ? host->getCoreStringParameter("PFold").value_or(std::string()) : std::string();
    PresetFolder* displayRoot = nullptr;
    if (applyingHostPreset) {
        displayRoot = findFolderByDBPath(displayRootPath);
    } else {
        const std::string dfold = host ? host->getCoreStringParameter("DFold").value_or(std::string()) : std::string();
        displayRoot = dfold.empty() ? nullptr : findFolderByDBPath(dfold);
        // An empty or unknown "DFold" means the whole tree.
        if (!displayRoot) displayRoot = root.get();
    }
    if (!pfold.empty()) {
        // Three attempts: for "Local/Bass/Deep" the text as given, then "/Local/Bass/Deep", then a
        // folder named "Deep".
        PresetFolder* target = findFolderByDBPath(pfold);
        if (!target && pfold.front() != '/') target = findFolderByDBPath("/" + pfold);
        if (!target) target = root->find(fs::path(pfold).filename().string().c_str(), false);
        if (target) {
            // When the target lies outside the displayed root, neither the selection nor the
            // displayed root changes. The same holds for an empty or unresolved "PFold", even if
            // "DFold" names another folder.
            const bool inside = displayRoot && displayRoot->isSelfOrAncestorOf(target);
            PresetFolder* selected = findFolderByDBPath(selectedFolderPath);
            const bool selectedIsPresentFileFolder =
                selected && dynamic_cast<PresetFileFolder*>(selected) && isPresent(selected);
            // A query folder the user selected is never replaced by the
            // engine's folder.
            if (target != selected && selectedIsPresentFileFolder && inside) {
                setSelectedFolder(target, true);
                setDisplayRootFolderFromAudioMan(displayRoot);
            } else if (inside) {
                setDisplayRootFolderFromAudioMan(displayRoot);
            }
        }
    }
    // Marks go whichever branch ran, including one setSelectedFolder has just set for the current
    // preset.
    markedPaths.clear();
    sendPresetListViewUpdate();
}

// ---- Current preset and marks ----------------------------------------------------------

std::pair<PresetListItem*, int> ModulePresetList::findCurrentPreset() {
    for (size_t i = 0; i < items.size(); ++i) {
        PresetListItem& row = items[i];
        if (row.getName() != currentPresetName || row.getExtension() != currentPresetExtension) continue;
        // The ID tells apart rows of equal name and extension, such as two "Bass 01" from
        // different folders. Without an ID the first match wins. The returned pointer points into
        // items and ends with the next read of the rows.
        if (hasCurrentPresetID && row.getPresetID() != currentPresetID) continue;
        return {&row, static_cast<int>(i)};
    }
    return {nullptr, -1};
}

void ModulePresetList::markPreset(const PresetListItem* row, bool notify) {
    if (!row) return;
    const std::string path = row->getFilePath();
    // A path is held once, and marking it again keeps its place in the order. The view update is
    // still sent, whereas unmarkPreset sends none for an unmarked row.
    if (std::find(markedPaths.begin(), markedPaths.end(), path) == markedPaths.end()) markedPaths.push_back(path);
    if (notify) sendPresetListViewUpdate();
}

void ModulePresetList::unmarkPreset(const PresetListItem* row, bool notify) {
    if (!row) return;
    const auto it = std::find(markedPaths.begin(), markedPaths.end(), row->getFilePath());
    if (it == markedPaths.end()) return;
    markedPaths.erase(it);
    if (notify) sendPresetListViewUpdate();
}

bool ModulePresetList::isPresetMarked(const PresetListItem* row) const {
    // Marks compare by file path, so they hold after the row objects have been replaced.
    return row && std::find(markedPaths.begin(), markedPaths.end(), row->getFilePath()) != markedPaths.end();
}

void ModulePresetList::clearMarkedPresets(bool notify) {
    markedPaths.clear();
    if (notify) sendPresetListViewUpdate();
}

// ---- Preferences ---------------------------------------------------------------------

void ModulePresetList::toggleShowJunk() {
    (*preferences)[kShowJunk].set(!getShowJunk());
    rebuildPresetList(true);
}

void ModulePresetList::togglePresetInspector() {
    (*preferences)[kShowPresetInspector].set(!isPresetInspectorShown());
}

void ModulePresetList::toggleTagInspector() {
    (*preferences)[kShowTagInspector].set(!isTagInspectorShown());
    // Sent after the preference is set, so a control that asks isTagInspectorShown in response
    // sees the new value.
    send(kMessageTagInspectorSwitched);
}

bool ModulePresetList::isTagInspectorShown() const {
    // Without a usable database the group count is not consulted and the stored preference alone
    // decides.
    if (getDatabase(0) && database->getTagsDescription().groups.size() < 2) return false;
    return preferences->get(kShowTagInspector);
}

#pragma once
// ModulePresetList: the model behind the preset browsers of one editor for
// one kind of preset content: the main "Presets" list over the preset
// database, the "Tuning" list, and one list per module whose presets a view
// offers. It owns the folder tree, knows the selected folder, the displayed
// root, the current preset, the rows of the selected folder and the marked
// rows, keeps the browser's preferences, and follows the database's events
// and its folder observer's batches.
//
// The preset manager creates every list (OX_PresetManager.h); the editor's
// view interface owns them. The list talks to its editor only through
// OX_PresetListHost and to the controls only by messages (kMessage...),
// whose pointer argument is the list's module name unless said otherwise.
//
// Threads: the editor's main thread only (checked in debug builds), except
// setPendingPresetFromHost. The database calls the handlers on that thread;
// folder batches arrive there.
#include <boost/filesystem/path.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <locale>
#include <memory>
#include <mutex>
#include <string>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "OrvexFrame/files/OX_FilesystemObserver.h"
#include "clipboard/OX_Clipboard.h"
#include "presets/OX_PresetBrowserPreferences.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetFileFolder.h"
#include "presets/OX_PresetFolder.h"
#include "presets/OX_PresetListItem.h"

class OX_PresetListHost;
class ModulePresetList;

// Moves a preset file aside before it is written anew: to "<file>.bak", or
// "<file>.bak1" when that exists; when both exist, the three backup names
// are cleared and "<file>.bak" is used. Empty on success, else the error
// (logged "ERROR: [moveToBackup()] - {}").
std::string moveToBackup(const std::string& filePath);
namespace OX_Tags {
class Description;
}

namespace MPL_detail {

// Keeps the user's expanded file folders expanded across a rebuild of the
// tree: `sample` notes the directory of every expanded file folder, `restore`
// expands the collapsed file folders of the new tree over those directories
// and forgets them. Other folders are not sampled.
class DeflatedFoldersRestore {
public:
    explicit DeflatedFoldersRestore(ModulePresetList& list) : list(list) {}
    void sample();
    void restore();

private:
    ModulePresetList& list;
    std::vector<boost::filesystem::path> directories;
};

// Sets the engine's "Do Not Save Instance" flag for its lifetime: 1 while the
// state for a saved patch is fetched, 0 again on every way out.
class InstanceFlagScope {
public:
    explicit InstanceFlagScope(OX_PresetListHost* host);
    InstanceFlagScope(const InstanceFlagScope&) = delete;
    InstanceFlagScope& operator=(const InstanceFlagScope&) = delete;
    ~InstanceFlagScope();

private:
    OX_PresetListHost* host;
};

}  // namespace MPL_detail

class ModulePresetList : public OX_Presets::DatabaseUpdatesDelegate,
                         public OX_FilesystemObserver::Listener,
                         public OX_Presets::TimerClient,
                         public OX_Clipboard::PresetList {
public:
    // Messages to the editor's controls.
    enum Message : int32_t {
        kMessagePresetNameChanged = 64,  // pointer: the current preset's name (the "Presets" list only)
        kMessagePresetDisplayChanged = 71,
        kMessagePresetListChanged = 72,
        kMessageFoldersChanged = 73,
        kMessageSearchListsChanged = 115,
        kMessageSearchEnded = 116,  // pointer: the module type
        kMessageSelectedFolderChanged = 117,
        kMessageDatabaseReady = 121,
        kMessageDatabaseNotReady = 122,  // integer: 0 scan started, 1 scanning, 2 another instance scans
        kMessageRescanNeeded = 123,
        kMessageRowsOrMarksChanged = 127,  // pointer: the list
    };

    // Preset kinds: 0 (and 1) patches, 2 a module's presets, 4 tuning files.
    ModulePresetList(OX_PresetListHost* host, std::string processName, std::string moduleName,
                     std::string moduleType, int32_t presetKind);
    ModulePresetList(const ModulePresetList&) = delete;
    ModulePresetList& operator=(const ModulePresetList&) = delete;
    // Leaves the editor's timer, the database and the observer, then frees
    // the preferences, rows and tree.
    ~ModulePresetList() override;

    // ---- Construction by the preset manager ------------------------------
    // A new root (the old tree goes); "/" becomes the selected and displayed path.
    PresetRootFolder* createRootFolder();
    // Keeps the database and registers as its delegate (which reports the
    // database's state at once).
    void setDatabase(std::shared_ptr<OX_Presets::Database> database);
    // Keeps the observer and listens to it.
    void setFilesystemObserver(std::shared_ptr<OX_FilesystemObserver::Observer> observer);
    void setMaxNameLength(uint64_t length) { maxNameLength = length; }

    // ---- Queries ----------------------------------------------------------
    // Mode 1: only while ready; mode 0: also while a scan starts or parses.
    OX_Presets::Database* getDatabase(int mode) const;
    const std::shared_ptr<OX_Presets::Database>& getSharedDatabase() const { return database; }
    const std::shared_ptr<OX_FilesystemObserver::Observer>& getFilesystemObserver() const { return observer; }
    // The tag description of the database, or null without one.
    const OX_Tags::Description* getTagDescription() const;
    // The tags of the first tag group (the favourite marks with junk); 0
    // without a database.
    int getFavouriteMarkCount() const;
    // The top-level file folders "Local" and "User", those that exist, in order.
    std::vector<PresetFileFolder*> getRootFileFolders() const;

    PresetRootFolder* getRoot() const { return root.get(); }
    OX_PresetListHost* getHost() const { return host; }
    const std::string& getModuleName() const { return moduleName; }
    const std::string& getModuleType() const { return moduleType; }
    const std::string& getPresetFolderName() const { return presetFolderName; }
    const std::string& getPresetType() const { return presetType; }
    const std::string& getProcessName() const { return processName; }
    int32_t getPresetKind() const { return presetKind; }
    uint64_t getMaxNameLength() const { return maxNameLength; }
    const std::vector<PresetListItem>& getItems() const { return items; }
    const std::string& getSelectedFolderPath() const { return selectedFolderPath; }
    const std::string& getDisplayRootPath() const { return displayRootPath; }
    const std::string& getCurrentPresetName() const { return currentPresetName; }
    const std::string& getCurrentPresetExtension() const { return currentPresetExtension; }
    bool isFolderTreeDirty() const { return folderTreeDirty; }
    bool isFolderListStale() const { return folderListStale; }
    int32_t getFolderCountState() const { return folderCountState; }

    // ---- Folder tree ---------------------------------------------------------
    // Rebuilds the folders below the top-level file folders: from the
    // database's folder tree (the last walk's, else the cached one) when it
    // has one, else from the disk; expanded file folders stay expanded.
    void rebuildFolderTree();
    // "PresetManager"/"Folder Expansion Level" (see parseFolderExpansionLevel).
    int getFolderExpansionLevel() const;
    void storeFolderExpansionLevel(int index);
    // Expands the root and every folder whose depth is at most the level,
    // and collapses the others.
    void applyFolderExpansionLevel();

    // ---- Selection and display root ----------------------------------------
    // Makes the folder the selected one and fills the rows from it. Ignored
    // while a selection of this list is under way; a file-system folder whose
    // directory is gone is not selected (the folder list becomes stale).
    void setSelectedFolder(PresetFolder* folder, bool notify);
    // The folder of the selected path; null when there is none or it is a
    // file folder whose directory is gone.
    PresetFolder* getSelectedFolder() const;
    // The rows again from the selected folder (none while the database is
    // there but not usable).
    void rebuildPresetList(bool notify);
    // True when the path exists; otherwise, unless it is a (dangling) link,
    // the folder list becomes stale.
    bool checkPathExists(const boost::filesystem::path& path);
    void setDisplayRootFolder(PresetFolder* folder, bool notify);
    void setDisplayRootFolderByPath(const std::string& path, bool notify);
    void setDisplayRootFolderFromAudioMan(PresetFolder* folder);
    PresetFolder* getDisplayRootFolder() const;
    // Applies the engine's "PFold" and "DFold" to the selection and the
    // displayed root (a query folder the user selected is kept).
    void syncFoldersFromAudioMan();
    // The folder of a database path ("/" the root), or null.
    PresetFolder* findFolderByDBPath(const std::string& path) const;

    // ---- Current preset and marks ----------------------------------------------
    // {row, index} of the current preset in the rows, or {null, -1}.
    std::pair<PresetListItem*, int> findCurrentPreset();
    void markPreset(const PresetListItem* row, bool notify);
    void unmarkPreset(const PresetListItem* row, bool notify);
    bool isPresetMarked(const PresetListItem* row) const;
    void clearMarkedPresets(bool notify);
    const std::vector<std::string>& getMarkedPaths() const { return markedPaths; }
    void sendPresetListViewUpdate();

    // ---- Telling every list of the database (or this one alone) --------------
    void notifyPresetListChanged();
    void notifyDisplayRefresh();
    void notifyPresetFoldersChanged();
    // The state handler again with the database's current state.
    void refreshFromDatabaseState();

    // ---- Database events ----------------------------------------------------------
    void handleDatabaseState(OX_Presets::Database* db, int32_t state, bool announce) override;
    void handlePresetDisplayChanged(OX_Presets::Database* db) override;
    void handlePresetListChanged(OX_Presets::Database* db) override;
    void handlePresetFoldersChanged(OX_Presets::Database* db, bool rebuild) override;
    void handlePresetTagChanged(OX_Presets::Database* db) override;
    void handlePresetMetaDataChanged(OX_Presets::Database* db, OX_PresetMetaDataType type) override;
    void handleSearchListChanged(OX_Presets::Database* db) override;
    void handleSearchItemChanged(OX_Presets::Database* db) override;
    void handleDatabaseClosing(OX_Presets::Database* db) override;
    void addTimerClient(OX_Presets::TimerClient* client) override;
    void removeTimerClient(OX_Presets::TimerClient* client) override;
    // The ready report: after a scan or a rescan request the tree is rebuilt
    // once, keeping the expanded folders and the selection.
    void handleDatabaseReady(OX_Presets::Database* db, bool announce);
    // The listener of "ShowJunk".
    void handleShowJunkChanged(bool showJunk);

    // ---- Folder observer batches ----------------------------------------------------
    void pathCreated(const boost::filesystem::path& path, bool isDirectory) override;
    void pathRemoved(const boost::filesystem::path& path, bool isDirectory) override;
    void pathModified(const boost::filesystem::path& path, bool isDirectory) override;
    void pathRenamed(const boost::filesystem::path& from, const boost::filesystem::path& to,
                     bool isDirectory) override;
    void pathMoved(const boost::filesystem::path& from, const boost::filesystem::path& to, bool isDirectory) override;
    bool eventBatchBegin() override;
    void eventBatchEnd(bool inconclusive) override;

    // The editor's timer tick: applies a pending hand-over of the host; the
    // list stays registered.
    bool timerCallback() override;

    // ---- Loading ---------------------------------------------------------------------
    // A load hands the engine the state a file holds and then makes the file
    // the current preset. The file is read and checked first: a file that is
    // missing, unreadable or holds no usable state changes nothing (no undo
    // step, no current preset, no "PFile", no message); a missing file also
    // marks the folder list stale.

    // Loads the row's file (undo step "preset"); on success the row becomes
    // current and marked, the selection follows it when the rows do not hold
    // it, "PFile"/"PFold" are written (main list) and the engine is told
    // "PRESET_CHANGED_VIA_GUI". True when the engine took the state.
    bool loadPreset(const PresetListItem* row);
    // The same for a file path (a drop): a listed file loads through its row.
    bool loadPresetByPath(const std::string& path);
    // The loader of the list's kind, under the list's lock; no undo step and
    // no change to the current preset. True when the engine took the state.
    bool loadPresetFile(const std::string& path);
    // The loaders. Kinds 0 and 1 pick by extension, exactly (".VXP" is none).
    bool loadPatchOrForeignPreset(const std::string& path);
    bool loadPatchFile(const std::string& path);
    bool loadModuleDataFile(const std::string& path);
    bool loadTuningFile(const std::string& path);
    bool loadFxpPreset(const std::string& path);
    bool loadVstPreset(const std::string& path);
    bool loadAUPreset(const std::string& path);
    bool loadTfxPreset(const std::string& path);
    bool loadNKSPreset(const std::string& path);
    // The engine parameter that takes the tuning table of the "Tuning" list.
    void setTuneParameter(int32_t parameterID) {
        tuneParameterRef = parameterID;
        tuneParameterSet = true;
    }

    // ---- The engine's preset parameters ----------------------------------------------
    // "PFile" = name + '.' + extension (no second '.'), the current ones
    // when not given.
    void sendPresetNameToAudioMan(const std::string* name = nullptr, const std::string* extension = nullptr);
    // "PFold" = the folder's database path; null: the selected folder's,
    // nothing written when there is none or it is a vanished file folder.
    void sendSelectedFolderToAudioMan(const PresetFolder* folder = nullptr);
    // "DFold" = the displayed root's path, when there is one.
    void sendDisplayRootToAudioMan();
    // Message 71 with the flag; for "Presets" also 64 with the current name.
    void sendPresetChangedToGUI(int32_t flag);

    // ---- The host's preset ------------------------------------------------------------
    // Makes a preset current without loading it (the host or the undo
    // history reported it): folders from the engine, the ID from the
    // database when not given, the row marked. Nothing while the list writes
    // the engine's preset parameters itself.
    void setCurrentPreset(const std::string& name, const std::string& extension, int64_t presetID, bool hasID);
    // The row with that ID; `refresh` first lists the selected folder again.
    PresetListItem* findPresetByID(int64_t presetID, bool refresh);
    // The host's hand-over of the current preset's name. [any thread] The
    // next timerCallback applies the last one given.
    void setPendingPresetFromHost(const std::string& name, const std::string& extension);
    bool hasPendingPreset() const { return pendingPreset.load(); }

    // After a load: when the engine raised "outDtd", one warning is queued
    // for the editor's next idle step (several loads before it show one).
    void _checkIfPresetIsOutdated();

    // ---- What the clipboard asks of the list -------------------------------------------
    std::string productName() const override;
    std::string subProductName() const override;
    // The module type ("main" for the patch list).
    std::string moduleTypeName() const override { return moduleType; }
    // Kind 0: 6 Patch, 2: 8 Module Preset, 4: 16 Tuning; other kinds throw
    // std::runtime_error "unsupported type".
    OX_Clipboard::Type getClipboardFileType() const override;
    // Kind 0: the leaf kinds below Patch; 2: [8]; 4: [16]; others throw.
    std::vector<OX_Clipboard::Type> getAcceptedFileTypes() const override;
    int compareProductModule(const std::string& expectedProduct, const std::string& foundProduct,
                             const std::string& expectedModule, const std::string& foundModule) const override;

    // ---- Stepping through presets -----------------------------------------------------
    // Loads the preset after (before) the current one: the next row, else the
    // first (last) row of the next (previous) folder with rows in display
    // order, each folder on the way selected. Answers the loaded row's index,
    // or -1 when it fell back to the first (last) preset of the library.
    int selectNextPreset();
    int selectPreviousPreset();
    // The fallbacks: from the current preset's folder (or "Local") onwards,
    // the first folder with rows, selected; its first (last) row.
    const PresetListItem* findFirstPreset(bool fromLocal);
    const PresetListItem* findLastPreset(bool fileFoldersOnly);
    // The row at `index`; null outside the rows.
    const PresetListItem* getPresetAt(int index) const;
    bool isCurrentPresetListed() const;
    // The first row with the file name's stem and extension, and its index.
    std::pair<const PresetListItem*, int> findPresetByFileName(const std::string& fileName) const;
    PresetFolder* findFolderOfCurrentPreset() const;
    // The folder of the current preset's row; null when it has none.
    PresetFolder* findFolderOfListedCurrentPreset();
    // The row's file into the engine (the module grid); nothing else changes.
    bool loadPresetItemFile(const PresetListItem* row);

    // ---- Editing presets and folders -------------------------------------------------
    // Each changes the disk first, then the database and the list; a refused
    // name or a failure shows an error box and changes nothing more. A name
    // the user typed may not hold a forbidden character (" % * / : < = > ?
    // \ |) and is used without the blanks around it.

    // Cuts the characters the locale calls space from both ends.
    static void trimName(std::string& name, const std::locale& locale);
    // Renames the row's file (same folder and extension) and its row; the
    // current preset and marks follow. A trimmed name must be shorter than
    // the list's longest name. Letter case alone renames only where the
    // volume does not tell case apart.
    bool renamePreset(const PresetListItem* item, const std::string& newName);
    // Renames a file folder's directory; rows and the selection follow.
    // False when refused, when the name exists, or on a failure.
    bool renameFolder(PresetFolder* folder, const std::string& newName);
    // A new sub-directory of a file folder (named as typed), selected.
    PresetFileFolder* createFolder(PresetFolder* parent, const std::string& name);
    // Moves the files to the trash and deletes their rows; none is moved when
    // one is missing, and a file the trash refused keeps its row.
    bool trashPresets(const std::vector<const PresetListItem*>& items);
    // Moves a file folder's directory to the trash; a selected folder passes
    // the selection to the folder before it (else after it).
    bool deleteFolder(PresetFolder* folder);
    // A file or folder below the list's folders to the trash (clipboard and
    // drag commands); paths outside them are refused, and a file without a
    // row deletes no row.
    bool trashFolderAtPath(const std::string& path);
    // Copies each file under the next free number ("Bass 09" -> "Bass 10"),
    // with "Always Save Into User Folder" into "User"; the copies keep their
    // marks, the first becomes current. False for no items.
    bool duplicatePresets(const std::vector<const PresetListItem*>& items);
    // True unless the main list must save into "User" and an item lies outside.
    bool isInsideUserFolder(const std::vector<const PresetListItem*>& items) const;
    bool onViewFocusChange();

    // ---- The folder list and its counts ---------------------------------------------
    // A folder the view shows, at its depth below the displayed root (the
    // virtual top-level folders at their own depth).
    struct DisplayedFolder {
        int32_t depth;
        PresetFolder* folder;
    };
    // The folders the view shows, in display order: the displayed root's
    // descendants (with `includeCollapsed` also those inside collapsed
    // folders; hidden ones left out), then, when the root is narrowed to a
    // folder, the virtual top-level folders with their visible descendants.
    std::vector<DisplayedFolder> collectDisplayedFolders(bool includeCollapsed);
    // Refreshes stale counts of the folders on screen until 10 ms have
    // passed; true when it refreshed one. It goes idle once nothing it can do
    // is left; any change that may alter counts restarts it.
    bool updateFolderCountsStep(bool enabled);
    static constexpr double kFolderCountBudgetSeconds = 0.010;
    // The clock of the counting budget, in seconds (tests step it).
    void setCountClock(std::function<double()> clock) { countClock = std::move(clock); }
    // The stale folder list again: the tree rebuilt, then a scan (with a
    // database) or "Local" selected (without one).
    void updateFolderList();
    // When the database changed in another process (or an interrupted scan
    // can be resumed): the tree, rows and searches again.
    void refreshFolderListIfChanged();

    // The eighteen "PresetBrowser" preferences, for the product's store; and
    // the fifteen the preferences menu offers.
    static void collectPreferenceKeys(std::vector<const OX_PreferenceDescriptor*>& keys);
    static std::vector<const OX_PreferenceDescriptor*> makeMenuPreferenceKeys();

    // ---- Preferences ---------------------------------------------------------------
    PresetBrowserPreferences& getPreferences() { return *preferences; }
    bool getShowJunk() const { return preferences->get(kShowJunk); }
    void toggleShowJunk();
    bool isPresetInspectorShown() const { return preferences->get(kShowPresetInspector); }
    void togglePresetInspector();
    // False while the database is usable and has fewer than two tag groups.
    bool isTagInspectorShown() const;
    bool getScanOnStartup() const { return preferences->get(kScanOnStartup); }
    bool getProfilePresetScan() const { return preferences->get(kProfilePresetScan); }
    bool getSlowPresetScan() const { return preferences->get(kSlowPresetScan); }
    bool getConsolidateLibrary() const { return preferences->get(kConsolidateLibrary); }
    bool getHideSearchHistoryFolder() const { return preferences->get(kHideSearchHistoryFolder); }
    bool getHideSavedSearchesFolder() const { return preferences->get(kHideSavedSearchesFolder); }
    bool getHideBankFolder() const { return preferences->get(kHideBankFolder); }
    bool getHideFavouritesFolder() const { return preferences->get(kHideFavouritesFolder); }
    bool getHideJunkFolder() const { return preferences->get(kHideJunkFolder); }
    bool getHideTagsFolder() const { return preferences->get(kHideTagsFolder); }
    bool getHideAuthorFolder() const { return preferences->get(kHideAuthorFolder); }
    bool getHideDuplicateNamesFolder() const { return preferences->get(kHideDuplicateNamesFolder); }
    void setHideSearchHistoryFolder(bool hide) { (*preferences)[kHideSearchHistoryFolder].set(hide); }
    void setHideSavedSearchesFolder(bool hide) { (*preferences)[kHideSavedSearchesFolder].set(hide); }
    void setHideBankFolder(bool hide) { (*preferences)[kHideBankFolder].set(hide); }
    void setHideFavouritesFolder(bool hide) { (*preferences)[kHideFavouritesFolder].set(hide); }
    void setHideJunkFolder(bool hide) { (*preferences)[kHideJunkFolder].set(hide); }
    void setHideTagsFolder(bool hide) { (*preferences)[kHideTagsFolder].set(hide); }
    void setHideAuthorFolder(bool hide) { (*preferences)[kHideAuthorFolder].set(hide); }
    void setHideDuplicateNamesFolder(bool hide) { (*preferences)[kHideDuplicateNamesFolder].set(hide); }

private:
    void send(int32_t message, int32_t integer = 0) const;
    // Which reader a file takes (kinds 0 and 1 by extension).
    enum class Loader { None, Patch, ModuleData, Tuning, Fxp, VstPreset, AUPreset, Tfx, NKS };
    Loader loaderFor(const std::string& path) const;
    // What the loader hands over: the engine state, or for the "Tuning" list
    // the file's text. Nothing when the file is missing (the folder list
    // becomes stale unless it is a dangling link), unreadable or carries no
    // state; logged.
    std::optional<std::vector<uint8_t>> readStateAs(Loader loader, const std::string& path);
    PresetFolder* startFolderForFallback(bool fromLocal) const;
    int stepToPreset(bool forward);
    // The missing-path rule for a path that should be there.
    void markFolderListStaleFor(const boost::filesystem::path& path);
    // The folder to select when `folder` goes: the one before it, else after.
    static PresetFolder* folderToSelectInsteadOf(PresetFolder* folder);
    // Strictly below one of the top-level file folders' directories.
    bool isInsideRoots(const boost::filesystem::path& path) const;
    // checkPathExists, logged when the file is not there.
    bool presetFileExists(const std::string& path);
    // Reads the whole file (bounded); the missing-file rule first.
    std::optional<std::string> readPresetFileBytes(const std::string& path);
    // Under the lock: reads, then (with `undoName`) opens the undo step, then
    // hands the state over and checks "outDtd". True when handed over.
    bool runLoader(Loader loader, const std::string& path, const char* undoName);
    // Gives the engine what readStateAs read.
    void handOver(Loader loader, const std::vector<uint8_t>& state);
    // The current preset becomes the file (its row's id and folder), the
    // selection follows it as the loads require, then the engine and views
    // are told.
    void finishLoad();
    void forEachFolder(const std::function<void(PresetFolder*)>& visit);
    // Not a file folder, or a file folder whose directory exists.
    static bool isPresent(const PresetFolder* folder);
    PresetFolder* findLocalFolder() const;
    void assertMainThread() const;

    std::string moduleName;
    std::string moduleType;
    std::string presetFolderName;
    std::string presetType;
    std::string processName;
    int32_t presetKind;
    std::unique_ptr<PresetRootFolder> root;
    std::shared_ptr<OX_Presets::Database> database;
    bool folderTreeDirty = true;
    std::shared_ptr<OX_FilesystemObserver::Observer> observer;
    std::string selectedFolderPath;
    std::string displayRootPath;
    std::string currentPresetName = "...";
    std::string currentPresetExtension = "host";
    std::string currentPresetFolderPath;
    uint64_t maxNameLength = 0;
    int64_t currentPresetID = 0;
    bool hasCurrentPresetID = false;
    OX_PresetListHost* host;
    std::vector<std::string> markedPaths;
    std::vector<PresetListItem> items;
    int32_t engineWriteDepth = 0;
    bool folderListStale = false;
    std::unique_ptr<PresetBrowserPreferences> preferences;
    int32_t folderCountState = 1;
    std::vector<std::string> folderCountQueue;  // database paths of the displayed folders
    std::function<double()> countClock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    bool selectingFolder = false;
    bool applyingHostPreset = false;
    bool fsListChanged = false;
    bool fsDisplayChanged = false;
    bool fsFoldersChanged = false;
    std::thread::id ownerThread;
    // Serialises loading (stepping through presets holds it while it loads).
    std::recursive_mutex mutex;
    // The host's hand-over, written by any thread under `mutex`.
    std::string pendingPresetName;
    std::string pendingPresetExtension;
    std::atomic<bool> pendingPreset{false};
    int32_t tuneParameterRef = -1;
    bool tuneParameterSet = false;
};

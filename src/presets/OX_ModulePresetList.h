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
#include <unordered_set>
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
#include "OrvexFrame/object/OX_Messages.h"

class OX_PresetListHost;
class ModulePresetList;

// The IDs of the ".vxp" rows of the folder and of every folder below it.
void collectPatchPresetIDs(std::unordered_set<int64_t>& ids, PresetFolder* folder);

// Copies a preset file to a backup before it is written anew; the file
// itself stays as it is. Backups keep three names, "<file>.bak" (the oldest),
// "<file>.bak1" and "<file>.bak2" (the newest): the copy takes the first
// free name after the others, and when all three are taken the oldest is
// dropped and the other two move down a name. Every step is a rename, a
// removal or an atomic copy, so a kill at any point loses no backup but the
// one to be dropped. Empty on success (`made` then names the new backup),
// else the error (logged "ERROR: [copyToBackup()] - {}"); `error` gets its
// errno.
std::string copyToBackup(const std::string& filePath, std::string* made = nullptr, int* error = nullptr);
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

// Scoped set-and-clear of a bool, so every way out clears it.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag(flag) { flag = true; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;
    ~FlagScope() { flag = false; }

private:
    bool& flag;
};

// Raises a depth for a scope (the engine's echo of our own writes is ignored
// while it is above zero).
class DepthScope {
public:
    explicit DepthScope(int32_t& depth) : depth(depth) { ++depth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
    ~DepthScope() { --depth; }

private:
    int32_t& depth;
};

}  // namespace MPL_detail

class ModulePresetList : public OX_Presets::DatabaseUpdatesDelegate,
                         public OX_FilesystemObserver::Listener,
                         public OX_Presets::TimerClient,
                         public OX_Clipboard::PresetList,
                         // Dialogs that answer later hold the list through it.
                         public OX_Clipboard::Liveness {
public:
    // Messages to the editor's controls.
    enum Message : int32_t {
        // pointer: the current preset's name (the "Presets" list only)
        kMessagePresetNameChanged = OX_ViewMessage::kPresetNameChanged,
        kMessagePresetDisplayChanged = OX_ViewMessage::kPresetDisplayChanged,
        kMessagePresetListChanged = OX_ViewMessage::kPresetListChanged,
        kMessageFoldersChanged = OX_ViewMessage::kFoldersChanged,
        kMessageSearchListsChanged = OX_ViewMessage::kSearchListsChanged,
        kMessageSearchEnded = OX_ViewMessage::kSearchEnded,  // pointer: the module type
        kMessageSelectedFolderChanged = OX_ViewMessage::kSelectedFolderChanged,
        // pointer: the list; a save selected the folder it wrote into
        kMessageSavedIntoFolder = OX_ViewMessage::kShowSelectedFolder,
        kMessageTagInspectorSwitched = OX_ViewMessage::kTagInspectorSwitched,
        kMessageDatabaseReady = OX_ViewMessage::kDatabaseReady,
        // integer: 0 scan started, 1 scanning, 2 another instance scans
        kMessageDatabaseNotReady = OX_ViewMessage::kDatabaseNotReady,
        kMessageRescanNeeded = OX_ViewMessage::kRescanNeeded,
        kMessageRowsOrMarksChanged = OX_ViewMessage::kRowsOrMarksChanged,  // pointer: the list
        // no pointer; from the editor itself, not its controls
        kMessageInstallCompleted = OX_ViewMessage::kInstallCompleted,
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
    // The current preset's database ID, when it has one.
    std::optional<int64_t> getCurrentPresetID() const {
        return hasCurrentPresetID ? std::optional<int64_t>(currentPresetID) : std::nullopt;
    }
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
    // The rows after the one preset `presetID` was added or written again,
    // as rebuildPresetList(false) would leave them: that row alone is taken
    // from the selected folder into its place when the folder can, else every
    // row is read again.
    void updatePresetListForRow(int64_t presetID);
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

    // ---- What the preset views ask of the marks and rows ------------------------
    // True when the database's scan is idle or over, or without a database.
    bool isDatabaseIdle() const;
    // The row of that full path, or null.
    const PresetListItem* findPresetByPath(const std::string& path) const;
    // The row of the most recently marked path, or null.
    const PresetListItem* getLastMarkedPreset() const;
    // The rows of the marked paths that are listed, in marking order.
    std::vector<const PresetListItem*> getMarkedPresets() const;
    // Marks every row (in row order).
    void setMarkedPresetsFromList(bool notify);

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
    void handlePresetAdded(OX_Presets::Database* db, int64_t presetID) override;
    void handlePresetFoldersChanged(OX_Presets::Database* db, bool rebuild) override;
    void handlePresetFoldersRedrawn(OX_Presets::Database* db) override;
    void handlePresetTagChanged(OX_Presets::Database* db) override;
    void handlePresetMetaDataChanged(OX_Presets::Database* db, OX_PresetMetaDataType type) override;
    void handleSearchListChanged(OX_Presets::Database* db) override;
    void handleSearchItemChanged(OX_Presets::Database* db) override;
    void handleDatabaseClosing(OX_Presets::Database* db) override;
    // A sound-set installation finished: message 199.
    void handleInstallCompleted(OX_Presets::Database* db) override;
    // Tells every list of the database (or this one alone) of a finished installation.
    void notifyInstallCompleted();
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
    // The engine text parameter of a module list that shows the name of the
    // module preset saved last (the preset saver view sets it).
    void setNameParameter(int32_t parameterID) {
        nameParameterRef = parameterID;
        nameParameterSet = true;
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
    // Within a change that leaves the engine's values as they were (a save,
    // a rename: valuesKeptDepth above zero) 71 goes as a display change, which
    // the controls showing presets redraw for; otherwise the editor also
    // reads it as a request to refresh every control from the engine.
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

    // ---- Clipboard operations (OX_ModulePresetList_Clipboard.cpp) ------------------------
    // What a drop of a clipboard onto a file folder can do: `operations` is a
    // mask of OX_DragDrop::Operation bits (1 unpack packed folders, 2 move,
    // 4 copy); the counts say where the counted items lie. All zero when
    // nothing can be dropped.
    struct ClipboardDropInfo {
        int operations = 0;
        int64_t itemCount = 0;
        int64_t inTargetCount = 0;
        int64_t sameVolumeCount = 0;
        int64_t packedCount = 0;
        int64_t targetItselfCount = 0;
    };
    // One item per path, with the list's product and module texts.
    void writeToClipboard(const std::vector<std::string>& paths, OX_Clipboard::Clipboard& clipboard);
    // Pastes the usable files, folders, packed folders and database folders
    // into a file folder, asking about conflicts and reporting failures;
    // where the pasted items went. Nothing without a ready database.
    std::vector<std::string> copyFromClipboard(PresetFolder* target, OX_Clipboard::Clipboard& clipboard);
    // The same as a move (promised and packed content is not moved).
    std::vector<std::string> moveFromClipboard(PresetFolder* target, OX_Clipboard::Clipboard& clipboard);
    ClipboardDropInfo checkClipboardDrop(PresetFolder* target, const OX_Clipboard::Clipboard& clipboard);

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

    // ---- Saving ------------------------------------------------------------------------
    // Every write replaces the file atomically (a temporary file beside it,
    // synced, renamed over it): a failed save leaves the old file, its row,
    // its marks, the current preset and the engine's "PFile"/"PFold" as they
    // were, and says so in a box.

    // Where a save in one format goes: the extension (with its '.', but for
    // the host's own format as the host gives it), the format code (0 the
    // host's format, 1 patch, 3 NKS) and the file's path (empty when the NKS
    // folder cannot be used).
    struct ConvertTarget {
        std::string extension;
        int32_t formatCode = 1;
        std::string targetPath;
    };
    ConvertTarget makeConvertTarget(const std::string& name, const PresetFileFolder* folder, int32_t saveFormat);
    // Saves the engine's state under `name` into the folder (null: the save
    // folder) in the editor's save format. An existing file is replaced only
    // after the user chose "Overwrite" or "Backup and Save" (unless
    // `overwriteWithoutAsking`); the file's row keeps its ID and marks. With
    // `keepSelection` the saved file does not become current and its folder
    // is not selected. True when the file was written.
    bool savePatch(const std::string& name, bool overwriteWithoutAsking, bool keepSelection, PresetFileFolder* folder);
    // The name as typed (refused with a box when it holds a forbidden
    // character, then trimmed), saved by the list's kind: patches through
    // savePatch, a module's state through saveModulePreset.
    bool saveNativePreset(const std::string& name, bool overwriteWithoutAsking, bool keepSelection,
                          PresetFileFolder* folder);
    // A module's state as "<name>.vxp" into the selected file folder.
    bool saveModulePreset(const std::string& name);
    // The folder a save without one goes to: the selected file folder, the
    // current preset's, the displayed root, "User", "Local"; with "Always
    // Save Into User Folder" one outside "User" gives "User".
    PresetFileFolder* findSaveFolder();
    // Keeps the folder the user chose for saving even outside "User".
    void setKeepChosenSaveFolder(bool keep) { keepChosenSaveFolder = keep; }
    // "File already exists": 2 "Overwrite", 1 "Backup and Save", 0 otherwise.
    int askOverwrite();
    // Whether a file can be made beside `path` (a temporary one, removed
    // again; the file at `path` itself is never touched). `error` gets the
    // errno of a failure.
    static bool testWriteFile(const std::string& path, int* error = nullptr);
    // Writes the bytes to `path` atomically; false (logged) for no bytes or
    // a failed write, the old file then untouched. `error` gets the errno of
    // a failed write.
    static bool writeStateFile(const std::string& path, const std::vector<uint8_t>& bytes, int* error = nullptr);
    // Empties the engine's seven meta texts (the host's preset format carries
    // none); nothing when one of them is missing.
    void clearMetaParameters();
    // The author the user's own presets carry: the name the user last gave
    // as author (kept with the preferences), else the account's full name,
    // else its login name; "" when none is known.
    static std::string userAuthorName();
    // The author a save of the patch would write: the user's name in place
    // of a factory preset's author, else the engine's author text. The
    // saver offers it.
    std::string authorForSave();
    // The product's NKS preset folder joined with the file name, when the
    // folder exists and its owner may read, write and search it.
    std::optional<std::string> getNKSPresetPath(const std::string& fileName);
    // Writes an NKS file of the engine's state, its plug-in state "#pgm=" +
    // name + LF + the patch text; "PFold" and "DFold" are blank in the state
    // written and restored afterwards. The database is not told.
    bool saveNKSPreset(const std::string& name, const std::string& targetPath);
    // The name a save proposes: the name (else the preset folder's name, else
    // "..."), with generational saving the next free numbered variant.
    std::string makeSaveName(bool useGenerational, const std::string& name);
    void setNoGenerationalSave(bool off) { noGenerationalSave = off; }

    // ---- Meta blocks, tags and favourite marks -------------------------------------------
    // Tag operations take a mode: 0 the database only; 1 also the meta
    // blocks of the patch files concerned; 2 that, then the engine's meta
    // text of the tag's group (when the current preset is concerned), every
    // list told, and a refused tag shown to the user.

    // The meta block of the patch files from their database rows; other
    // formats keep their files.
    void rewriteMetaOfPreset(int64_t presetID);
    void rewriteMetaOfPatchItems(const std::vector<const PresetListItem*>& items);
    void rewriteMetaOfPatchFiles(const std::vector<std::string>& paths);
    bool addTagToPreset(int64_t presetID, int64_t tagID, int32_t mode);
    bool removeTagFromPreset(int64_t presetID, int64_t tagID, int32_t mode);
    // Sets a tag keeping its group's rules: a pair's partner goes; with
    // categories shown as groups a sub-category's own tag and its single
    // tags exclude each other. Only ".vxp" rows; false when refused (more
    // than ten category tags).
    bool setPresetCategoryTag(int64_t presetID, int64_t tagID, int32_t mode);
    // The tag on every dropped patch file with a row; the number of such files.
    int tagPresetFiles(const std::vector<std::string>& paths, int64_t tagID);
    void untagPresets(const std::vector<const PresetListItem*>& items, int64_t tagID, int32_t mode);
    // Clears the tags first..last (one group) of every patch file with a row.
    int retagPresetFiles(const std::vector<std::string>& paths, int64_t firstTagID, int64_t lastTagID, int32_t mode);
    // The mark (-1 none, 0 junk, 1.. favourites) on every row; ready database only.
    void setFavouriteMark(const std::vector<const PresetListItem*>& rows, int32_t mark);
    // The mark on every preset file in the paths and the folders below them,
    // each file once; the number of presets marked.
    int addFolderToFavourite(const std::vector<std::string>& paths, int32_t mark);
    // The engine's meta text of the tag's (top) group for the current preset.
    void refreshMetaParameterForTag(int64_t tagID);
    void sendCategoriesToAudioMan();
    void sendFeaturesToAudioMan();
    void sendCharacterToAudioMan();
    void sendAuthorToAudioMan();
    void sendBankToAudioMan();

    // ---- Converting, author and bank ----------------------------------------------------------
    // Saves each preset again, under its name and beside it, in the editor's
    // save format (existing targets: "Replace", "Skip" or "Stop"); the engine
    // and the current preset are as before afterwards. False for no items,
    // after "Stop" and when the NKS folder cannot be used.
    bool convertPresets(const std::vector<const PresetListItem*>& items);
    // Types 1 (author) and 7 (bank) only, with a ready database. Renames the
    // name in every row that has it (onto an existing name only after
    // "Merge") and rewrites the meta block of every file whose row changed.
    bool renameAuthorOrBank(int32_t type, const std::string& oldName, const std::string& newName);
    // Gives every patch file in the paths (folders searched at any depth,
    // each file once) the author or bank; an existing name only after "Add"
    // unless `skipCheck`.
    bool assignAuthorOrBank(int32_t type, const std::vector<std::string>& paths, const std::string& name,
                            bool skipCheck);
    // Sets the field of every patch file among the paths that has a row;
    // the number of rows changed.
    int32_t setPresetsMetaField(const std::vector<std::string>& paths, int32_t type, const std::string& value);

    // ---- Drops, favourites files and consolidation ------------------------------------------
    // What a drag carries for this list: directories the tree knows, and
    // files the filter accepts whose directory the tree knows.
    unsigned collectPresetsInPaths(const std::vector<std::string>& paths,
                                   const std::function<bool(const std::string&)>& filter) const;
    bool collectDraggedPresets(const std::optional<std::string>& path,
                               const std::function<bool(const std::string&)>& filter) const;
    // True at the first file below the folder that the filter accepts.
    static bool collectPresetsInFolderTree(const std::string& folder,
                                           const std::function<bool(const std::string&)>& filter);
    // Whether dropped preset files may be loaded by this list: false, after
    // the box "Drag & Drop Error", at the first file of another product or
    // module, of an unknown format or that cannot be read. No paths: true.
    bool checkDroppedPresets(const std::vector<std::string>& paths);
    // The dropped files whose presets carry the tag already (0 unless ready).
    int countTaggablePresets(const std::vector<std::string>& paths, int64_t tagID);
    // Applies a favourites file (ready database only). With `replaceMarks`
    // the target mark (else every favourite mark) is emptied in the same
    // transaction, after the file was found to fit; a file that does not fit
    // shows its error and changes no mark.
    void importFavouritesFile(const std::string& path, bool replaceMarks, std::optional<int> sourceMark,
                              std::optional<int> targetMark);
    // Selects the folder of that name below "User", when there is one.
    void selectFolderUnderUser(const std::string& relativePath);
    // Rewrites the meta block of every patch file listed in the folders and
    // below, each once.
    void consolidatePresetsTask(const std::vector<PresetFolder*>& folders);

    // ---- The revert point ----------------------------------------------------------------
    struct StateSnapshot {
        std::string name;
        std::string extension;
        std::string folderPath;  // the current row's database folder, "" when it was not listed
        int64_t presetID = 0;
        bool hasPresetID = false;
        std::vector<uint8_t> state;
    };
    // A new revert point from the current preset and the engine's state.
    void storeStateSnapshot();
    bool hasStateSnapshot() const { return stateSnapshot != nullptr; }
    const StateSnapshot* getStateSnapshot() const { return stateSnapshot.get(); }
    void clearStateSnapshot() { stateSnapshot.reset(); }
    // Back to the revert point (kept): the engine's state, the current
    // preset, its folder selected, one undo step "preset".
    void restoreStateSnapshot();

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
    // Refreshes stale counts of the folders on screen until `budget` seconds
    // have passed (10 ms unless given); true when it refreshed one. A walk
    // the budget cut short goes on at the next step. Once every count on
    // screen is current the step goes idle, or waits while stale folders are
    // out of view; either way a step then costs nothing. Any change that may
    // alter counts restarts it, and so does the folder view when it is about
    // to draw a stale folder. With `placeholdersOnly` only the folders that
    // show no number yet are counted; the walk stays open for the others.
    bool updateFolderCountsStep(bool enabled, double budget = kFolderCountBudgetSeconds,
                                bool placeholdersOnly = false);
    static constexpr double kFolderCountBudgetSeconds = 0.010;
    // The states of the counting (getFolderCountState).
    enum FolderCountState : int32_t {
        kCountsIdle = 0,
        kCountsCollect = 1,       // collect the displayed folders, then count
        kCountsUpdating = 2,      // walk the collected folders
        kCountsWaitingForView = 3 // stale folders left, none of them on screen
    };
    // Starts the counting over (a folder was expanded, or none is selected).
    void restartFolderCounts() { folderCountState = kCountsCollect; }
    // The clock of the counting budget, in seconds (tests step it).
    void setCountClock(std::function<double()> clock) { countClock = std::move(clock); }
    // The stale folder list again: the tree rebuilt, then a scan (with a
    // database; see Database::requestScan: calls while one runs owe at most
    // one rescan) or "Local" selected (without one).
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
    // The opposite of what isTagInspectorShown answers; message 119.
    void toggleTagInspector();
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
    // The current preset and the engine's "PFile"/"PFold" as they were
    // before an operation that may have to put them back.
    struct CurrentPresetRecord {
        std::string name, extension, folderPath;
        int64_t presetID = 0;
        bool hasPresetID = false;
        std::optional<std::string> file, folder;
    };
    CurrentPresetRecord rememberCurrentPreset() const;
    void restoreCurrentPreset(const CurrentPresetRecord& record);
    // The engine's bank and author texts ("MetaB", "MetaA") before a save
    // changed them; `changed` false when the save left them alone.
    struct SavedMetaRecord {
        bool changed = false;
        std::string bank, author;
    };
    // A patch saved into the user's folders (or as the user's NKS file) is
    // the user's: when it started from a factory preset (its bank is the
    // factory bank "Factory", or the current preset lies in "Local" and the
    // bank is still that preset's), the bank becomes "User" and an author
    // still that of the factory preset becomes the user's name. A bank or
    // author the user gave it stays. Answers what to put back after a
    // failed write. Before the current preset changes to the saved one.
    SavedMetaRecord adoptMetaForUserSave(const PresetFileFolder* folder, int32_t formatCode);
    // The author of the factory preset the patch started from, when its
    // bank says so (see above); none for a patch of the user's or others'.
    std::optional<std::string> factoryOriginAuthor();
    void restoreSavedMeta(const SavedMetaRecord& record);
    // A preset in or below the displayed root carries that author (type 1)
    // or bank (type 7); junk counts only while it is shown.
    bool nameIsShown(OX_Presets::Database& db, int32_t type, const std::string& name);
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
    // Drops the marks of files the rows no longer show.
    void keepListedMarks();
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
    // Above zero while a save or a rename runs: what it changes is the
    // preset's name, file and folder, and the rows that show them.
    int32_t valuesKeptDepth = 0;
    bool folderListStale = false;
    std::unique_ptr<PresetBrowserPreferences> preferences;
    int32_t folderCountState = 1;
    // Counts the times the rows were read from the selected folder: a save
    // reads them again only when the database's notification did not.
    uint64_t rowReads = 0;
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
    int32_t nameParameterRef = -1;
    bool nameParameterSet = false;
    bool keepChosenSaveFolder = false;
    bool noGenerationalSave = false;
    std::unique_ptr<StateSnapshot> stateSnapshot;
    bool snapshotTaken = false;
};

#pragma once
// Folders of the preset tree that stand for a directory on disk. Both kinds
// take their sub-folders from the directory tree; they differ in where their
// presets come from:
//   PresetFSFolder  lists its directory (the module and tuning lists);
//   PresetDBFolder  asks the preset database for the rows whose folder path
//                   is its own (the main list's "Local" and "User").
//
// Scanning follows linked folders, but never one that leads back into the
// branch being scanned (its real folder is, or contains, a folder of the
// branch): such a link would make the tree endless. A directory that cannot
// be listed is logged and keeps the sub-folders found before the failure.
//
// Threads: the editor's main thread.
#include "presets/OX_FolderCache.h"
#include "presets/OX_PresetFolder.h"

class PresetFileFolder : public PresetFolder {
public:
    PresetFileFolder(std::string name, Path directory);

    // Rebuilds the child folders from the directory on disk.
    virtual void scanSubfolders() = 0;
    // A new, unattached folder of the same class for a sub-directory.
    virtual std::unique_ptr<PresetFileFolder> createSubfolder(const std::string& name, const Path& directory) = 0;

    // Modes 0 and 1: the directory itself; mode 2: a promised zip of it.
    void writeToClipboard(OX_Clipboard::Clipboard* clipboard, OX_Clipboard::Promiser* promiser, int dragMode) override;
    // Packs the directory into the zip archive `target`.
    void exportContents(OX_Clipboard::Item* item, int mode, const Path& target) override;
    // A drop of files, folders and packed folders: unpack, move, copy or
    // duplicate into the directory, as the items' places, the source and the
    // option key allow; the text names this folder as "{folder}".
    OX_DragDrop::DropStatus checkDrop(OX_DragDrop::Session* session) override;
    // Pastes (copy, unpack) or moves by the session's chosen operation; where
    // the dropped items went.
    std::vector<std::string> handleDrop(OX_DragDrop::Session* session) override;
    int getDragOperations(int dragMode) override;  // 54 for every mode
    OX_Graphic* getIcon(OX_PresetListHost* host, bool load) override;
    // The directory exists, the folder is no top-level folder and not "MIDI Programs".
    bool canRename() const override;
    bool canModify() const override;            // exists, depth above 1
    bool canCreateSubfolder() const override;   // exists, depth below 6
    bool canMoveToTrash() const override;       // exists, depth above 1
    bool hasContent() override { return true; }
    bool canBeDisplayRoot() const override { return true; }
    std::string getTypeName() const override { return "File Folder"; }

    const Path& getDirectory() const { return directory; }
    // The directory's status is neither "not found" nor an error.
    bool directoryExists() const;
    // Creates the directory and its missing parents.
    void createDirectoryIfMissing();

    // The list's kind test (by extension only; see isPresetFileForKind). A
    // folder without list accepts nothing.
    bool acceptsPresetFile(const Path& file) const;

protected:
    // Lists the directory's sub-directories (links followed, hidden ones
    // included, loops left out), in listing order. False when the listing
    // failed part-way; what was found before stays in `found`.
    bool listSubdirectories(std::vector<Path>& found) const;
    // The children anew: one createSubfolder per sub-directory, attached and
    // sorted by name in the natural order.
    void makeChildrenFromDisk();
    void sortChildrenByName();

    Path directory;
};

class PresetFSFolder : public PresetFileFolder {
public:
    PresetFSFolder(std::string name, Path directory, bool draggable = true);

    // Sets the path and depth, then reads the whole directory tree below.
    void updatePathAndDepth() override;
    int32_t countPresets() override;
    // The accepted files directly in the directory, in the natural order of
    // their display names; none when the directory is gone.
    std::vector<PresetListItem> getPresets() override;
    bool hasPresets() override;
    void scanSubfolders() override;
    std::unique_ptr<PresetFileFolder> createSubfolder(const std::string& name, const Path& directory) override;
};

class PresetDBFolder : public PresetFileFolder {
public:
    PresetDBFolder(std::string name, Path directory);

    void updatePathAndDepth() override;
    void onDatabaseReady() override {}
    int32_t countPresets() override;
    std::vector<PresetListItem> getPresets() override;
    bool takePresetRow(std::vector<PresetListItem>& rows, int64_t presetID) override;
    // Also sets the folder's condition: "p.path = '<path>'" with every single
    // quote doubled (SQLite's own quoting of a text literal).
    void setDBPath(const std::string& path) override;
    void scanSubfolders() override;
    std::unique_ptr<PresetFileFolder> createSubfolder(const std::string& name, const Path& directory) override;

    // Rebuilds the children from a record of the database's folder cache
    // (none: no children). No directory is read.
    void rebuildChildren(const OX_Presets::FolderCache::Folder* record);

    const std::string& getFolderCondition() const { return folderCondition; }

private:
    std::string folderCondition;
};

#pragma once
// What the editor's commands ask of a module's preset list beyond what the
// bridge itself uses (OX_ViewPresetList): stepping through presets and the
// browser's view switches. The view interface hands it out by list name
// (null while there is no such list).
//
// Threads: GUI thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class OX_PresetListOperations {
public:
    virtual void selectNextPreset() = 0;
    virtual void selectPreviousPreset() = 0;
    virtual void toggleShowJunk() = 0;
    // Empty folders are hidden whatever the current setting.
    virtual void hideEmptyFolders() = 0;
    virtual void toggleTagInspector() = 0;

protected:
    ~OX_PresetListOperations() = default;
};

// Mixed into controls that select the presets of one module (the preset
// selector): key "p" gives the focus to the one of module "Presets".
class OX_PresetModuleControl {
public:
    virtual const char* getPresetModuleName() = 0;

protected:
    ~OX_PresetModuleControl() = default;
};

// What a preset saver that points a preset selector at its module's list is
// told: the name of each preset loaded there (port 0). The saver implements it.
class OX_PresetNameTarget {
public:
    virtual bool setPresetName(int32_t port, const std::string& name) = 0;

protected:
    ~OX_PresetNameTarget() = default;
};

namespace OX_DragDrop {
class Session;
}

// What controls outside the preset views ask of a module's preset list: its
// rows for a menu, loading, a dropped preset file and the folder steps of the
// plug-in reset. The presets side implements it on the lists the view
// interface hands out (null while a list offers none).
class OX_PresetListAccess {
public:
    struct Entry {
        std::string name;
        std::string displayName;
        std::string path;
        bool current = false;
    };
    // One entry per row, in list order.
    virtual std::vector<Entry> presetEntries() = 0;
    // Loads the row whose file is `path` as one "preset" undo step; false
    // when the list holds no such row any more.
    virtual bool loadListedPreset(const std::string& path) = 0;
    // Loads a preset file as a drop does (a listed file through its row).
    virtual bool loadPresetByPath(const std::string& path) = 0;
    // Only the state of the file into the module: no undo step, the current
    // preset stays.
    virtual bool loadPresetFile(const std::string& path) = 0;
    // The same for the file of a listed row (false when none holds `path`).
    virtual bool loadPresetItemFile(const std::string& path) = 0;
    // What the file is to this list, read from its name and first bytes:
    // 0 a preset of the list's product and module, 1 another product,
    // 2 another module, 3 another file the list takes, 4 none, 5 unreadable.
    virtual int scanPresetFile(const std::string& path) = 0;
    // A list without a database is always ready.
    virtual bool isDatabaseReady() = 0;

    // The one dragged preset file: kNone unless exactly one file of the
    // kinds the list takes is dragged (from this module when the drag began
    // in the editor); kIncompatible when that file belongs elsewhere.
    // `copyFolder` is the selected file folder's path in the tree (empty when
    // the selected folder holds no files).
    struct DroppedPreset {
        enum Result { kNone, kIncompatible, kFound } result = kNone;
        std::string path;
        std::string copyFolder;
    };
    virtual DroppedPreset findDroppedPreset(OX_DragDrop::Session& session, bool promisedToo) = 0;
    // Whether a dropped file may be loaded: it is a readable file of a kind
    // the list takes. Refusals are shown to the user.
    virtual bool acceptsDroppedPreset(const std::string& path) = 0;
    // Copies the dragged files into the selected file folder; the files made.
    virtual std::vector<std::string> copyDropIntoSelectedFolder(OX_DragDrop::Session& session) = 0;

    // The reset keeps the selected folder (else the "Local" file folder) and
    // the display root; the returned call selects them again and tells the
    // engine. Folders are found again by their path when it runs.
    virtual std::function<void()> keepFoldersForReset() = 0;
    virtual void clearMarkedPresets() = 0;

protected:
    ~OX_PresetListAccess() = default;
};

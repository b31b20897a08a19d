#pragma once
// What the preset saver control asks of a preset list beyond the bridge's
// OX_ViewPresetList: saving, the proposed names, the rows of its menu, loading
// a row or a dropped file, and where its presets live. The preset manager's
// lists implement it; the view library only sees this interface, as it sits
// below the preset library.
//
// Also the small interface of the browser views a saver points at another
// list (the folder view and the module preset list view).
//
// Threads: the editor's main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class OX_ViewControl;
namespace OX_Clipboard {
class PresetList;
}

class OX_PresetSaverList {
public:
    // One row of the list, as the saver's menu shows it.
    struct Row {
        std::string name;         // the preset's name
        std::string displayName;  // the text the list shows
        std::string filePath;     // the file; identifies the row when it is loaded
    };

    // A database is open and ready (saving and tagging need one).
    virtual bool isDatabaseReady() = 0;
    // The longest name, in bytes with its closing zero, the list saves.
    virtual uint64_t maxNameLength() = 0;
    // The proposed name of a save: `name` or, with numbering, its next free variant.
    virtual std::string makeSaveName(bool numbering, const std::string& name) = 0;
    // The author a patch save would write, which the save dialog offers:
    // the user's name in place of a factory preset's author, else `current`.
    virtual std::string authorForSave(const std::string& current) { return current; }
    // Saves the whole patch in the editor's patch format; false when nothing
    // was written (a refused name, a cancelled overwrite question, an error).
    virtual bool savePatch(const std::string& name, bool overwriteWithoutAsking, bool keepSelection) = 0;
    // Saves by the list's kind (patch or module state) under the name as typed.
    virtual bool saveNativePreset(const std::string& name, bool overwriteWithoutAsking, bool keepSelection) = 0;
    // Saves the module's state as a module preset.
    virtual bool saveModulePreset(const std::string& name) = 0;
    // The engine text parameter a module save writes the saved name into.
    virtual void setNameParameter(int32_t parameterId) = 0;
    // The rows after the list was brought up to date (views are told).
    virtual std::vector<Row> refreshedRows() = 0;
    // Loads the row whose file is `row.filePath` (an undo step "preset");
    // false when the list no longer holds it or the load failed.
    virtual bool loadRow(const Row& row) = 0;
    // Loads a file given by path (a drop).
    virtual bool loadPresetByPath(const std::string& path) = 0;
    // The list as the clipboard checks it (accepted kinds, product, module).
    virtual const OX_Clipboard::PresetList& clipboardList() const = 0;
    // The folder name of the module's presets: modules of one kind share it.
    virtual std::string presetFolderName() const = 0;
    // The user's preset folder of the module, when it is known.
    virtual std::optional<std::string> userPresetFolder() = 0;

protected:
    ~OX_PresetSaverList() = default;
};

// A browser view that shows one preset list and can be pointed at another
// one by a module saver (which then owns it until another saver takes it).
class OX_PresetListTarget {
public:
    virtual void setTargetPresetList(const std::string& listName, OX_ViewControl* ownerSaver) = 0;
    virtual OX_ViewControl* getTargetOwnerSaver() const = 0;

protected:
    ~OX_PresetListTarget() = default;
};

#pragma once
// What the editor asks of a module's preset list: stepping through presets,
// the browser's view switches, and the current preset's name. The view
// interface hands it out by list name (null while there is no such list).
//
// Threads: GUI thread.
#include <string>

class OX_PresetListOperations {
public:
    virtual void selectNextPreset() = 0;
    virtual void selectPreviousPreset() = 0;
    virtual void toggleShowJunk() = 0;
    // Empty folders are hidden whatever the current setting.
    virtual void hideEmptyFolders() = 0;
    virtual void toggleTagInspector() = 0;
    // Rebuilds the list's folder tree when its database reports changed folders.
    virtual void refreshFolderListEntry() = 0;
    // Makes a preset current without loading it.
    virtual void setCurrentPreset(const std::string& name, const std::string& extension) = 0;
    virtual std::string currentPresetName() = 0;
    virtual std::string currentPresetExtension() = 0;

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

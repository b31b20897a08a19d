#pragma once
// What the editor's commands ask of a module's preset list beyond what the
// bridge itself uses (OX_ViewPresetList): stepping through presets and the
// browser's view switches. The view interface hands it out by list name
// (null while there is no such list).
//
// Threads: GUI thread.
#include <cstdint>
#include <string>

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

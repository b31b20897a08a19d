// ModulePresetList: stepping to the next or previous preset across folders,
// and the small look-ups around the current preset.
//
// Stepping loads the neighbouring row of the current preset; past either end
// it walks the folder tree in display order (collapsed folders included),
// selecting each folder on the way, to the first folder with rows.
#include <boost/filesystem/path.hpp>

#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetSearchFolders.h"

namespace fs = boost::filesystem;

namespace {

// The stepping answers: the index of the row loaded, or -1 when the step
// fell back to the first or last preset of the library.
constexpr int kFellBack = -1;

}  // namespace

// Any index outside the rows gives null, including the -1 that findPresetByFileName answers for no
// match.
const PresetListItem* ModulePresetList::getPresetAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return nullptr;
    return &items[static_cast<size_t>(index)];
}

// Goes by ID, so a current preset without one counts as not listed even if a row has its name.
bool ModulePresetList::isCurrentPresetListed() const {
    if (!hasCurrentPresetID) return false;
    for (const PresetListItem& row : items)
        if (row.getPresetID() == currentPresetID) return true;
    return false;
}

// Splits at the last dot, "Pad.01.vxp" into "Pad.01" and ".vxp", and compares with case: "Pad.VXP"
// does not match a row whose extension is ".vxp".
std::pair<const PresetListItem*, int> ModulePresetList::findPresetByFileName(const std::string& fileName) const {
    const fs::path name(fileName);
    const std::string stem = name.stem().string();
    const std::string extension = name.extension().string();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].getName() == stem && items[i].getExtension() == extension)
            return {&items[i], static_cast<int>(i)};
    return {nullptr, -1};
}

PresetFolder* ModulePresetList::findFolderOfCurrentPreset() const {
    if (currentPresetFolderPath.empty()) return nullptr;
    return findFolderByDBPath(currentPresetFolderPath);
}

// Unlike findFolderOfCurrentPreset, this needs the preset among the rows and takes the folder from
// its row.
PresetFolder* ModulePresetList::findFolderOfListedCurrentPreset() {
    if (currentPresetFolderPath.empty()) return nullptr;
    const auto [row, index] = findCurrentPreset();
    (void)index;
    return row ? findFolderByDBPath(row->getDBFolderPath()) : nullptr;
}

// Loads the file without an undo record and without making the row current, which loadPreset does.
bool ModulePresetList::loadPresetItemFile(const PresetListItem* row) {
    return row && loadPresetFile(row->getFilePath());
}

// The local folder is the start when asked for or when the current preset's folder is not found.
// The cast lets it through just as a file folder, so the result can be null.
PresetFolder* ModulePresetList::startFolderForFallback(bool fromLocal) const {
    PresetFolder* start = fromLocal ? nullptr : findFolderOfCurrentPreset();
    if (!start) start = dynamic_cast<PresetFileFolder*>(findLocalFolder());
    return start;
}

// Searching has a side effect: each folder tried becomes the selected one, and its rows are then
// read from items.
const PresetListItem* ModulePresetList::findFirstPreset(bool fromLocal) {
    for (PresetFolder* f = startFolderForFallback(fromLocal); f;) {
        setSelectedFolder(f, true);
        if (!items.empty()) return &items.front();
        f = f->next(true);
        // Ends the search at the first folder that is not a file folder, and also at the end of
        // the tree, where the cast of null gives null.
        if (!dynamic_cast<PresetFileFolder*>(f)) return nullptr;
    }
    return nullptr;
}

const PresetListItem* ModulePresetList::findLastPreset(bool fileFoldersOnly) {
    PresetFolder* f = startFolderForFallback(false);
    if (!f) return nullptr;
    if (fileFoldersOnly) {
        // Moves to the last folder of the unbroken run of file folders before the walk back
        // begins.
        while (PresetFolder* n = f->next(true)) {
            if (!dynamic_cast<PresetFileFolder*>(n)) break;
            f = n;
        }
    } else {
        while (PresetFolder* n = f->next(true)) f = n;
    }
    // The root is not tried itself; reaching it, or a folder without a parent, means no rows were
    // found.
    while (f && f != root.get()) {
        setSelectedFolder(f, true);
        if (!items.empty()) return &items.back();
        f = f->getParent() ? f->previous(true) : nullptr;
    }
    return nullptr;
}

int ModulePresetList::stepToPreset(bool forward) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Forward starts over from the local folder; backward takes the last preset among the file
    // folders.
    const auto fallBack = [&] {
        if (const PresetListItem* row = forward ? findFirstPreset(true) : findLastPreset(true)) loadPreset(row);
        return kFellBack;
    };
    if (!findFolderOfCurrentPreset()) return fallBack();
    // The rows may show another folder. Selecting the preset's own folder gives the step
    // neighbours to go to.
    if (!isCurrentPresetListed()) setSelectedFolder(findFolderOfCurrentPreset(), true);
    const auto [current, index] = findCurrentPreset();
    if (!current) return fallBack();
    PresetFolder* selected = getSelectedFolder();
    if (selected && current->getSourceFolder() != selected) setSelectedFolder(selected, true);
    // With 5 rows, index 3 loads row 4 and returns 4; index 4 fails the test and goes on to the
    // following folders.
    if (forward && static_cast<size_t>(index) + 1 < items.size()) {
        loadPreset(&items[static_cast<size_t>(index) + 1]);
        return index + 1;
    }
    // The index was taken before a possible reselection, so its upper end is checked too. With 5
    // rows, index 5 still reaches row 4, while 6 goes on to the folder walk.
    if (!forward && index >= 1 && static_cast<size_t>(index) <= items.size()) {
        loadPreset(&items[static_cast<size_t>(index) - 1]);
        return index - 1;
    }
    if (forward) {
        if (dynamic_cast<PresetSearchItemFolder*>(selected) && host) {
            host->sendToControls(kMessageSearchEnded, 0, moduleType.c_str());
            host->sendToControls(kMessageSelectedFolderChanged, 0, moduleType.c_str());
        }
        for (PresetFolder* f = selected ? selected->next(true) : nullptr; f; f = f->next(true)) {
            setSelectedFolder(f, true);
            if (!items.empty()) {
                loadPreset(&items.front());
                return 0;
            }
        }
        // No later folder had rows, so the step wraps round to the first preset from the local
        // folder on.
        setSelectedFolder(findLocalFolder(), true);
        if (const PresetListItem* row = findFirstPreset(true)) loadPreset(row);
        return kFellBack;
    }
    for (PresetFolder* f = selected && selected->getParent() ? selected->previous(true) : nullptr; f;
         f = f->getParent() ? f->previous(true) : nullptr) {
        setSelectedFolder(f, true);
        if (!items.empty()) {
            // Taken before the load, which may change the rows.
            const int last = static_cast<int>(items.size()) - 1;
            loadPreset(&items.back());
            return last;
        }
    }
    // Nothing before this folder had rows: wrap round to the last preset of the tree, folders of
    // other kinds included.
    if (const PresetListItem* row = findLastPreset(false)) loadPreset(row);
    return kFellBack;
}

int ModulePresetList::selectNextPreset() { return stepToPreset(true); }
int ModulePresetList::selectPreviousPreset() { return stepToPreset(false); }

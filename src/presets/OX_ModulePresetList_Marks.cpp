// The marks and rows as the preset views ask for them, and the list's side
// of copy and paste: writing preset files to a clipboard and copying the
// clipboard's files into a folder.
#include <boost/filesystem.hpp>

#include <algorithm>

#include "OrvexFrame/files/OX_FileNames.h"
#include "OrvexFrame/std/OX_STD.h"
#include "clipboard/OX_ClipboardTypes.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetListHost.h"

namespace fs = boost::filesystem;

bool ModulePresetList::isDatabaseIdle() const { return !database || database->isScanIdle(); }

const PresetListItem* ModulePresetList::findPresetByPath(const std::string& path) const {
    for (const PresetListItem& row : items)
        if (row.getFilePath() == path) return &row;
    return nullptr;
}

const PresetListItem* ModulePresetList::getLastMarkedPreset() const {
    return markedPaths.empty() ? nullptr : findPresetByPath(markedPaths.back());
}

std::vector<const PresetListItem*> ModulePresetList::getMarkedPresets() const {
    std::vector<const PresetListItem*> rows;
    for (const std::string& path : markedPaths)
        if (const PresetListItem* row = findPresetByPath(path)) rows.push_back(row);
    return rows;
}

void ModulePresetList::setMarkedPresetsFromList(bool notify) {
    markedPaths.clear();
    for (const PresetListItem& row : items) markedPaths.push_back(row.getFilePath());
    if (notify) sendPresetListViewUpdate();
}


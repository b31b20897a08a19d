/*
 * Runs a folder's query against database 0 of its preset list, as a number or as list items. Both
 * functions let the build callback make the statement from the list and the database. Without a
 * list, a database or a statement the result is zero or empty.
 */
#include "presets/OX_PresetQueryFolder.h"

#include "OrvexFrame/files/OX_PlatformConvert.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetsLog.h"

namespace OX_PresetQueryFolder {

int32_t count(const PresetFolder& folder, const Build& build) {
    const ModulePresetList* presetList = folder.getPresetList();
    OX_Presets::Database* db = presetList ? presetList->getDatabase(0) : nullptr;
    if (!db) return 0;
    // The callback runs inside the try as well, so a std::exception from building or from querying
    // is logged and gives 0.
    try {
        const std::optional<OX_Presets::Fragment> query = build(*presetList, *db);
        return query ? db->countPresets(*query) : 0;
    } catch (const std::exception& e) {
        OX_PresetsLog::sqliteError(e);
        return 0;
    }
}

std::vector<PresetListItem> list(PresetFolder& folder, const Build& build) {
    const ModulePresetList* presetList = folder.getPresetList();
    OX_Presets::Database* db = presetList ? presetList->getDatabase(0) : nullptr;
    if (!db) return {};
    try {
        const std::optional<OX_Presets::Fragment> query = build(*presetList, *db);
        if (!query) return {};
        OX_Presets::Database::NameCompare compare = &OX_PlatformConvert::compareNaturally;
        return makePresetListItems(db->queryPresets(*query, compare), &folder);
    } catch (const std::exception& e) {
        OX_PresetsLog::sqliteError(e);
        return {};
    }
}

}  // namespace OX_PresetQueryFolder

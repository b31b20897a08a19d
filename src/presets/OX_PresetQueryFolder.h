#pragma once
// What every folder that stands for a database query shares: the list's
// database (mode 0: ready, started or parsing) and its displayed root, a
// count or a naturally ordered list of rows, and a logged 0 or empty list
// when there is no database or the query fails.
//
// Threads: the editor's main thread.
#include <functional>
#include <optional>
#include <vector>

#include "presets/OX_PresetFolder.h"
#include "presets/OX_PresetListItem.h"
#include "presets/OX_PresetQuery.h"

class ModulePresetList;
class PresetFolder;
namespace OX_Presets {
class Database;
}

namespace OX_PresetQueryFolder {

// Builds the query for the list and its database; none: 0 / no rows.
using Build = std::function<std::optional<OX_Presets::Fragment>(const ModulePresetList&, OX_Presets::Database&)>;

int32_t count(const PresetFolder& folder, const Build& build);
// The rows in the natural name order, with `folder` as their source folder.
std::vector<PresetListItem> list(PresetFolder& folder, const Build& build);

}  // namespace OX_PresetQueryFolder

// A counting folder over a query whose result any preset, tag or folder
// change may alter: each of those events, and attaching it, make its count
// pending (the author, bank, favourite-mark, tag and untagged folders).
class PresetQueryCountFolder : public PresetFolderWithCountInName {
public:
    using PresetFolderWithCountInName::PresetFolderWithCountInName;

    void updatePathAndDepth() override {
        PresetFolderWithCountInName::updatePathAndDepth();
        markCountPending();
    }
    void onDatabaseReady() override { markCountPending(); }
    void onPresetTagChanged() override { markCountPending(); }
    void onDisplayRootChanged() override { markCountPending(); }
    void onPresetListChanged() override { markCountPending(); }
};

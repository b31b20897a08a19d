// ModulePresetList: what drags carry for the list, favourites files dropped
// on it, the folder below "User" of a new sound set, and the consolidation
// of the library's meta blocks.
#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <chrono>

#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFileFolder.h"
#include "presets/OX_PresetFileType.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetsLog.h"

namespace fs = boost::filesystem;

// ---- Drags ------------------------------------------------------------------------------------

unsigned ModulePresetList::collectPresetsInPaths(const std::vector<std::string>& paths,
                                                 const std::function<bool(const std::string&)>& filter) const {
    // Counts paths, not the presets in them: a folder of the tree holding fifty presets and one
    // accepted file give 2.
    if (!root) return 0;
    unsigned count = 0;
    for (const std::string& path : paths) {
        boost::system::error_code ec;
        if (fs::is_directory(fs::status(path, ec))) {
            // A folder must itself be in the tree. A file needs a filter that accepts it and a
            // parent folder in the tree, so without a filter only folders count.
            if (root->findFSPathInPresets(path)) ++count;
        } else if (filter && filter(path) && root->findFSPathInPresets(fs::path(path).parent_path())) {
            ++count;
        }
    }
    return count;
}

bool ModulePresetList::collectDraggedPresets(const std::optional<std::string>& path,
                                             const std::function<bool(const std::string&)>& filter) const {
    return path && collectPresetsInPaths({*path}, filter) > 0;
}

// Stops at the first match. The filter sees the paths of folders as well as files, and the folder
// must exist, because an iterator made without an error code throws.
bool ModulePresetList::collectPresetsInFolderTree(const std::string& folder,
                                                  const std::function<bool(const std::string&)>& filter) {
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it)
        if (filter && filter(it->path().string())) return true;
    return false;
}

// Counts the paths whose preset already carries the tag. Files the database does not know add
// nothing, and without a ready database the result is 0.
int ModulePresetList::countTaggablePresets(const std::vector<std::string>& paths, int64_t tagID) {
    OX_Presets::Database* db = database.get();
    if (!db || db->getState() != OX_Presets::Database::kReady) return 0;
    int count = 0;
    for (const std::string& path : paths) {
        const OX_Presets::FoundID found = db->findPresetIDForFile(path);
        if (found.second && db->hasTag(found.first, tagID)) ++count;
    }
    return count;
}

// The first file that does not fit decides: its message is shown and the files after it are not
// scanned. An empty list passes, and without a host the refusal is silent.
bool ModulePresetList::checkDroppedPresets(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        const OX_Parser::CompatibilityResult result = OX_Parser::scanFile(path, processName, moduleType, false, true);
        // Codes 0 and 3 both let the file through; the others are refused with a text that depends
        // on the code.
        if (result.code == 0 || result.code == 3) continue;
        const char* text = result.code == 1   ? "Presets in drag are designed for a different product."
                           : result.code == 2 ? "Presets in drag are designed for a different module."
                           : result.code == 5 ? "Files can't be accessed."
                                              : "Files of unknown format.";
        if (host) host->showMessageBoxWithButtons(host->translate("Drag & Drop Error"), host->translate(text), {"OK"}, 0);
        return false;
    }
    return true;
}

// ---- Favourites files ---------------------------------------------------------------------------

void ModulePresetList::importFavouritesFile(const std::string& path, bool replaceMarks, std::optional<int> sourceMark,
                                            std::optional<int> targetMark) {
    OX_Presets::Database* db = database.get();
    if (!db || db->getState() != OX_Presets::Database::kReady) return;
    const OX_ProductInfo product = host ? host->getProcessDescription() : OX_ProductInfo{};
    // The marks to replace go in the import's own transaction, once the
    // file's header fits this product.
    const OX_Presets::FavouritesImportResult result =
        db->importFavourites(path, product.maker, product.product, product.subProduct, false,
                             targetMark ? sourceMark : std::nullopt, targetMark, replaceMarks);
    if (result.error && host)
        host->showMessageBoxWithButtons(host->translate("Error during importing Favourites file"), *result.error,
                                        {"OK"}, 0);
    // These go out whether or not the import reported an error.
    db->notifyPresetTagChanged();
    db->notifyPresetDisplayChanged(this);
    db->notifyPresetListChanged(this);
}

// ---- Folders below "User" ---------------------------------------------------------------------------

void ModulePresetList::selectFolderUnderUser(const std::string& relativePath) {
    // The path is relative to the "User" folder. If that folder or the one below it is not found,
    // the selection stays as it was.
    if (relativePath.empty() || !root) return;
    auto* user = dynamic_cast<PresetFileFolder*>(root->find("User", true));
    if (!user) return;
    if (PresetFolder* folder = user->find(relativePath.c_str(), false)) setSelectedFolder(folder, true);
}

// ---- Consolidation ---------------------------------------------------------------------------------

void collectPatchPresetIDs(std::unordered_set<int64_t>& ids, PresetFolder* folder) {
    // Walks the folder and everything below it. The set takes each ID once, so overlapping folders
    // do no harm.
    if (!folder) return;
    for (const PresetListItem& row : folder->getPresets())
        if (row.getExtension() == ".vxp") ids.insert(row.getPresetID());
    for (PresetFolder* child : folder->getChildFolders()) collectPatchPresetIDs(ids, child);
}

// Runs only for the list named "Presets" and with a ready database. It gathers all IDs first and
// rewrites afterwards, so a preset reached through several of the folders is rewritten once.
void ModulePresetList::consolidatePresetsTask(const std::vector<PresetFolder*>& folders) {
    if (folders.empty() || moduleName != "Presets") return;
    if (!database || database->getState() != OX_Presets::Database::kReady) return;
    const auto started = std::chrono::steady_clock::now();
    // Measures from the start of the task, so the last figure includes the search: half a second
    // of searching and two of rewriting are logged as 0.5 and 2.5. The steady clock is not
    // affected when the system time is changed.
    const auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    OX_PresetsLog::printf("Starting to consolidate presets...");
    std::unordered_set<int64_t> ids;
    for (PresetFolder* folder : folders) collectPatchPresetIDs(ids, folder);
    OX_PresetsLog::format("Found {} presets to consolidate in {:.6f} seconds.", ids.size(), seconds());
    for (int64_t id : ids) rewriteMetaOfPreset(id);
    OX_PresetsLog::format("Finished consolidating in {:.6f} seconds.", seconds());
}

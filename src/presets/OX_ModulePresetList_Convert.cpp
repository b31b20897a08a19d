// ModulePresetList: converting presets into the editor's save format, and
// renaming and assigning authors and banks (the database first, then the
// meta blocks of the files whose rows changed).
#include <boost/filesystem/operations.hpp>

#include <unordered_set>

#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFormats.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetListMessages.h"
#include "presets/OX_PresetQuery.h"
#include "presets/OX_PresetsLog.h"

namespace fs = boost::filesystem;

using MPL_detail::fillTemplate;

namespace {

// The label and SQL condition of the two editable fields; null for others.
const char* fieldLabel(int32_t type) {
    // Null is also how renameAuthorOrBank and assignAuthorOrBank recognise a field they must
    // refuse.
    return type == kPresetMetaAuthor ? "Author" : type == kPresetMetaBank ? "Bank" : nullptr;
}
// This and fieldColumn take every type other than the author for the bank, so call them only after
// fieldLabel has accepted the type.
const char* fieldCondition(int32_t type) { return type == kPresetMetaAuthor ? "p.author=?" : "p.bank=?"; }
const char* fieldColumn(int32_t type) { return type == kPresetMetaAuthor ? "author" : "bank"; }

// A template filled with named values, not translated.
std::string fill(const std::string& text, const std::vector<std::pair<const char*, std::string>>& values) {
    return fillTemplate(nullptr, text, values);
}

// `path` with the last component `oldName` renamed.
void renameLastComponent(std::string& path, const std::string& oldName, const std::string& newName) {
    // The whole last component has to match. Renaming "Old" to "New" turns "/User/Old" into
    // "/User/New", but leaves "/User/Older", "/User/Old/Sub" and a path without a slash alone.
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.compare(slash + 1, std::string::npos, oldName) != 0) return;
    path = path.substr(0, slash + 1) + newName;
}

}  // namespace

// ---- Converting ----------------------------------------------------------------------------------

bool ModulePresetList::convertPresets(const std::vector<const PresetListItem*>& rows) {
    // Works in two passes. The first finds every target path and settles what to do with existing
    // files, so a refusal comes before anything is loaded or written. The second loads each preset
    // into the engine and saves it in the new format. True means the conversion ran, not that
    // every preset was saved.
    assertMainThread();
    if (rows.empty()) return false;
    const int32_t saveFormat = host ? host->getSaveFormat() : 1;

    // What the conversion puts back at its end.
    const std::vector<uint8_t> engineState = host ? host->getStateInfo(moduleName) : std::vector<uint8_t>();
    // This record and the engine state above must be taken before the first loadPresetFile, since
    // each load replaces what is current.
    const CurrentPresetRecord before = rememberCurrentPreset();

    // IDs are kept instead of the row pointers, because selecting a folder or saving can refill
    // the list's rows and leave such pointers dangling.
    std::vector<int64_t> ids;
    for (const PresetListItem* row : rows)
        if (row) ids.push_back(row->getPresetID());
    const std::string notedFolder = selectedFolderPath;
    // The row of an ID in the noted folder's rows, and its file folder.
    auto locate = [&](int64_t id) -> std::pair<const PresetListItem*, PresetFileFolder*> {
        // Goes back to the noted folder if the selection has moved away in the meantime; otherwise
        // its rows would not be found. The returned row points into items, so it must be located
        // afresh for every preset.
        if (selectedFolderPath != notedFolder) setSelectedFolder(findFolderByDBPath(notedFolder), true);
        for (const PresetListItem& row : items)
            if (row.getPresetID() == id)
                return {&row, root ? dynamic_cast<PresetFileFolder*>(root->findFSPathInPresets(row.getDirectory()))
                                   : nullptr};
        return {nullptr, nullptr};
    };

    std::string targetExtension;
    std::vector<int64_t> existing;
    std::string firstExisting;
    for (int64_t id : ids) {
        const auto [row, folder] = locate(id);
        if (!row) continue;
        const ConvertTarget target = makeConvertTarget(row->getName(), folder, saveFormat);
        targetExtension = target.extension;
        // No target path means the directory cannot be reached. The whole conversion ends here,
        // before any file has been written.
        if (target.targetPath.empty()) {
            if (host)
                host->showMessageBoxWithButtons(host->translate("Error"), host->translate("Can't access NKS directory"),
                                                {"OK"}, 4);
            return false;
        }
        boost::system::error_code ec;
        // Taking the status with an error code keeps a missing target from throwing; it simply
        // counts as free.
        if (fs::exists(fs::status(target.targetPath, ec))) {
            if (existing.empty()) firstExisting = target.targetPath;
            existing.push_back(id);
        }
    }
    if (!existing.empty()) {
        std::vector<std::string> labels = {"Replace", "Skip", "Stop"};
        // When every preset already exists, skipping would leave nothing to convert, so the choice
        // is dropped.
        if (existing.size() == ids.size()) labels = {"Replace", "Stop"};
        std::string title, text;
        if (existing.size() == 1) {
            const fs::path path(firstExisting);
            title = fill("{filename} already exists", {{"filename", path.filename().string()}});
            text = fill("Preset '{filename}' already exists at '{parentPath}'",
                        {{"filename", path.filename().string()}, {"parentPath", path.parent_path().string()}});
        } else {
            title = fill("{count} presets already exist", {{"count", std::to_string(existing.size())}});
            // The {type} placeholder carries the total here: with two of five targets present the
            // text reads "2 of 5 presets already exist".
            text = fill("{count} of {type} presets already exist",
                        {{"count", std::to_string(existing.size())}, {"type", std::to_string(ids.size())}});
        }
        const std::string answer = host ? host->showMessageBoxWithButtons(title, text, labels, 2) : std::string();
        // Without a host the answer is empty and counts as Stop, so existing files are not
        // replaced unasked. "Replace" passes both tests and leaves the IDs as they are.
        if (answer == "Stop" || answer.empty()) return false;
        if (answer == "Skip") {
            const std::unordered_set<int64_t> skipped(existing.begin(), existing.end());
            std::vector<int64_t> remaining;
            for (int64_t id : ids)
                if (!skipped.count(id)) remaining.push_back(id);
            ids = std::move(remaining);
        }
    }

    int processed = 0, saved = 0;
    for (int64_t id : ids) {
        const auto [row, folder] = locate(id);
        if (!row) continue;
        // The name is copied before loading, as the row may no longer be valid afterwards.
        const std::string name = row->getName();
        loadPresetFile(row->getFilePath());
        ++processed;
        if (saveNativePreset(name, true, true, folder)) ++saved;
    }

    // The engine and the list as they were.
    if (host && !engineState.empty()) host->setStateInfo(engineState.data(), engineState.size(), moduleName);
    restoreCurrentPreset(before);
    send(kMessagePresetListChanged);
    send(kMessagePresetDisplayChanged);
    if (saved > 0 && saveFormat == 3 && host) {
        const OX_ProductInfo product = host->getProcessDescription();
        const std::string text =
            processed == 1
                ? fillTemplate(host,
                               "A preset was saved as {presetType}. Please go to preferences page in your NKS host and "
                               "rescan the {pluginName} factory preset directory.",
                               {{"presetType", targetExtension}, {"pluginName", std::string(product.product)}})
                : fillTemplate(host,
                               "{presetCount} presets were saved as {presetType}. Please go to preferences page in "
                               "your NKS host and rescan the {pluginName} factory preset directory.",
                               {{"presetCount", std::to_string(processed)},
                                {"presetType", targetExtension},
                                {"pluginName", std::string(product.product)}});
        host->showMessageBoxWithButtons(host->translate("Preset Conversion"), text, {"OK"}, 0);
    }
    // With a database the change is announced through it; without one the list has to call its own
    // handler.
    if (database)
        database->notifyPresetListChanged(this);
    else
        handlePresetListChanged(nullptr);
    // The display root is looked up again by its path, since the folder object may have been
    // replaced with the tree. If the path is gone, the root is left alone.
    if (root && !displayRootPath.empty())
        if (PresetFolder* displayRoot = findFolderByDBPath(displayRootPath)) setDisplayRootFolder(displayRoot, true);
    return true;
}

// ---- Author and bank -------------------------------------------------------------------------------

bool ModulePresetList::nameIsShown(OX_Presets::Database& db, int32_t type, const std::string& name) {
    // Counts only within the displayed folders and with the list's junk setting, so a name used
    // elsewhere does not count as shown. The name is passed as a bound value, not written into the
    // SQL.
    const OX_Presets::Fragment query = OX_Presets::Query::countWhere(
        OX_Presets::Fragment(fieldCondition(type), {name}), getShowJunk(),
        displayRootPath.empty() ? OX_Presets::Query::Folder() : OX_Presets::Query::Folder(displayRootPath));
    try {
        return db.countPresets(query) >= 1;
    } catch (const std::exception& e) {
        return OX_PresetsLog::sqliteError(e);
    }
}

// Any answer other than "Merge" refuses a name that is already shown, and so does a missing host.
// After a merge both groups carry the same name and can no longer be told apart.
bool ModulePresetList::renameAuthorOrBank(int32_t type, const std::string& oldName, const std::string& newName) {
    OX_Presets::Database* db = database.get();
    const char* label = fieldLabel(type);
    if (!db || db->getState() != OX_Presets::Database::kReady || !label) return false;
    if (nameIsShown(*db, type, newName)) {
        const std::string answer = host ? host->showMessageBoxWithButtons(
                                              fill("Same {type}", {{"type", label}}),
                                              fill("There is already a {type} named '{name}'",
                                                   {{"type", label}, {"name", newName}}),
                                              {"Cancel", "Merge"}, 0)
                                        : std::string();
        if (answer != "Merge") return false;
    }
    // Every row that carries the old name changes, inside the displayed
    // folders or not: each of their files is rewritten.
    const std::string everyRow =
        std::string("SELECT p.presetID FROM main.presets AS p WHERE p.") + fieldColumn(type) + "=?;";
    std::vector<int64_t> changed;
    for (const std::string& id : db->queryStrings(OX_Presets::Fragment(everyRow, {oldName})))
        changed.push_back(std::stoll(id));
    db->updateBankName(static_cast<OX_PresetMetaDataType>(type), oldName, newName);
    // The call gets only the ID and not the new name, so it has to come after the row has changed.
    for (int64_t id : changed) rewriteMetaOfPreset(id);
    // The three remembered paths may end in the old name. Without this they would point to a
    // folder that no longer exists under that name.
    renameLastComponent(displayRootPath, oldName, newName);
    renameLastComponent(selectedFolderPath, oldName, newName);
    renameLastComponent(currentPresetFolderPath, oldName, newName);
    sendBankToAudioMan();
    db->notifyPresetMetaDataChanged(static_cast<OX_PresetMetaDataType>(type));
    return true;
}

// Collects the presets of all files and folders first and changes them afterwards, so that
// rewriting files does not disturb the walk through the directories. With skipCheck the question
// about a name already shown is left out.
bool ModulePresetList::assignAuthorOrBank(int32_t type, const std::vector<std::string>& paths, const std::string& name,
                                          bool skipCheck) {
    OX_Presets::Database* db = database.get();
    const char* label = fieldLabel(type);
    if (!db || db->getState() != OX_Presets::Database::kReady || !label) return false;
    if (!skipCheck) {
        if (nameIsShown(*db, type, name)) {
            const std::string answer =
                host ? host->showMessageBoxWithButtons(
                           fillTemplate(host, "{type} already exists", {{"type", label}}),
                           fillTemplate(host, "A {type} named '{name}' already exists", {{"type", label}, {"name", name}}),
                           {"Cancel", "Add"}, 0)
                     : std::string();
            if (answer != "Add") return false;
        }
    }
    // Each patch file once, however the paths nest.
    std::vector<int64_t> ids;
    std::unordered_set<int64_t> seen;
    // Files that are no patches or are unknown to the database are passed over. The insert
    // succeeds only the first time, so a folder given together with a file inside it yields that
    // file's ID once.
    auto collect = [&](const std::string& file) {
        if (!isPatchFile(file)) return;
        const OX_Presets::FoundID found = db->findPresetIDForFile(file);
        if (found.second && seen.insert(found.first).second) ids.push_back(found.first);
    };
    for (const std::string& path : paths) {
        boost::system::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (fs::is_directory(status)) {
            // An error ends the walk of this folder only: files found so far stay collected, and
            // the next path starts with its own error code.
            for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
                if (fs::is_regular_file(it->status())) collect(it->path().string());
        } else if (fs::is_regular_file(status)) {
            collect(path);
        }
    }
    for (int64_t id : ids) {
        // The row is set before the file is rewritten, as the rewrite is told only the ID.
        db->setPresetField(id, static_cast<OX_PresetMetaDataType>(type), name);
        rewriteMetaOfPreset(id);
    }
    sendBankToAudioMan();
    db->notifyPresetMetaDataChanged(static_cast<OX_PresetMetaDataType>(type));
    return true;
}

// Takes patch files only and does not look into folders, and it asks no question about existing
// names. The result counts the files for which setPresetField reported success; without a database
// it is 0 and nothing is announced.
int32_t ModulePresetList::setPresetsMetaField(const std::vector<std::string>& paths, int32_t type,
                                              const std::string& value) {
    OX_Presets::Database* db = database.get();
    if (!db) return 0;
    int32_t count = 0;
    for (const std::string& path : paths) {
        if (!isPatchFile(path)) continue;
        const OX_Presets::FoundID found = db->findPresetIDForFile(path);
        if (!found.second) continue;
        if (db->setPresetField(found.first, static_cast<OX_PresetMetaDataType>(type), value)) ++count;
    }
    rewriteMetaOfPatchFiles(paths);
    sendBankToAudioMan();
    db->notifyPresetMetaDataChanged(static_cast<OX_PresetMetaDataType>(type));
    return count;
}

#pragma once
// The main list over a small library with the fixed folders (searches,
// banks, favourites, tags, authors, duplicate names), an SQL oracle for what
// a folder must show, and synthetic drags: items as the folder tree writes
// them, and files and folders dragged in from the file system.
#include <algorithm>
#include <string>
#include <vector>

#include "PresetListTestKit.h"
#include "clipboard/OX_DragDrop.h"
#include "presets/OX_PresetFormats.h"
#include "presets/OX_PresetManager.h"
#include "presets/OX_Sqlite.h"

namespace velorin::test {

// "O'Neil" and "[Old] Pads" test quoting and GLOB patterns; "Pad" lies in
// three folders; a folder "Pads 2" must not count as inside "Pads".
inline const std::vector<const char*> kTreeLibrary = {
    "Local/Pads/Pad.vxp",      "Local/Pads/Glass.vxp",   "Local/Pads 2/Pad.vxp", "Local/[Old] Pads/Old.vxp",
    "Local/[Old] Pads/Pad.vxp", "Local/Leads/Lead.vxp",   "Local/Leads/Junky.vxp", "User/Mine.vxp",
    "User/Other.fxp",
};

struct TreeLibrary : MainList {
    explicit TreeLibrary(const std::vector<const char*>& files = kTreeLibrary, const char* tagList = kTagList)
        : MainList(files, tagList) {
        // The library's files name an author; these tests give authors themselves.
        OX_Sqlite::Database(lib.dbPath).exec("UPDATE main.presets SET author = '';");
        OX_PresetManagerImpl::appendFixedFolders(*list, *db);
    }

    int64_t id(const std::string& relative) const {
        const auto found = db->findPresetIDForFile(lib.folder + "/" + relative);
        EXPECT_TRUE(found.second) << relative;
        return found.first;
    }
    std::string file(const std::string& relative) const { return lib.folder + "/" + relative; }
    void setField(const std::string& relative, OX_PresetMetaDataType type, const std::string& value) {
        ASSERT_TRUE(db->setPresetField(id(relative), type, value)) << relative;
    }
    // Every folder's events, as the list's handlers deliver them.
    void presetListChanged() {
        list->getRoot()->forEachInTree([](PresetFolder* f) { f->onPresetListChanged(); });
    }

    // "path/name" of every row the query returns (columns path, name), sorted.
    std::vector<std::string> oracle(const std::string& sql, const std::vector<std::string>& params = {}) const {
        OX_Presets::Fragment query("SELECT p.path || '/' || p.name FROM presets p WHERE " + sql + ";", params);
        std::vector<std::string> rows = db->queryStrings(query);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

// "path/name" of the folder's rows, sorted.
inline std::vector<std::string> shown(PresetFolder* folder) {
    std::vector<std::string> rows;
    if (!folder) return rows;
    for (const PresetListItem& r : folder->getPresets()) rows.push_back(r.getDBFolderPath() + "/" + r.getName());
    std::sort(rows.begin(), rows.end());
    return rows;
}

inline std::vector<std::string> childNames(const PresetFolder* folder) {
    std::vector<std::string> names;
    for (size_t i = 0; folder && i < folder->childCount(); ++i) names.push_back(folder->childAt(i)->getName());
    return names;
}

// A drag as the editor's session carries it.
struct Drag {
    OX_DragDrop::SessionCore core;
    OX_DragDrop::Session session{&core};

    explicit Drag(int operations = 0xff, int modifiers = 0) {
        core.clipboard.setDragOperations(operations);
        core.modifierFlags = modifiers;
    }
    // A folder of the tree, as the tree view writes it when the drag starts.
    Drag& folder(PresetFolder* dragged, int dragMode = 1) {
        dragged->writeToClipboard(&core.clipboard, nullptr, dragMode);
        return *this;
    }
    // A patch file from the file system, typed by its extension.
    Drag& file(const std::string& path, const ModulePresetList& list) {
        OX_Clipboard::Item item;
        item.addFile(path, OX_Clipboard::typeForPath(path, OX_Clipboard::Patch).value_or(OX_Clipboard::File));
        item.addPresetListInfo(list);
        core.clipboard.addItem(std::move(item));
        return *this;
    }
    Drag& directory(const std::string& path) {
        OX_Clipboard::Item item;
        item.addFile(path, OX_Clipboard::Folder);
        core.clipboard.addItem(std::move(item));
        return *this;
    }
    OX_DragDrop::DropStatus check(PresetFolder* target) {
        OX_DragDrop::DropStatus status = target->checkDrop(&session);
        core.setStatus(OX_DragDrop::DropStatus(status));
        return status;
    }
    std::vector<std::string> drop(PresetFolder* target) {
        check(target);
        return target->handleDrop(&session);
    }
};

}  // namespace velorin::test

/*
 * Groups the presets of a list by their author or bank. A parent folder asks the database for the
 * distinct values below the displayed root and keeps one child folder per value, plus one for
 * presets without a value; each child finds its presets with a bound condition on that column.
 * Drops change the metadata: a child assigns its own value, while a parent collects the dropped
 * paths and asks for a new name in a dialog. For banks, checkDrop leaves a suggested name behind
 * that handleDrop reads, so it has to run first. Changes of metadata, display root or presets lead
 * back to rebuildValueFolders.
 */
#include "presets/OX_PresetMetaDataFolders.h"

#include <boost/filesystem/path.hpp>

#include <algorithm>

#include "guihost/OX_Menu.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFolderDrops.h"
#include "presets/OX_PresetFormats.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetListMessages.h"
#include "presets/OX_PresetMeta.h"
#include "presets/OX_PresetQuery.h"
#include "presets/OX_PresetQueryFolder.h"
#include "presets/OX_PresetsLog.h"

namespace fs = boost::filesystem;
using namespace OX_PresetFolderDrops;
using MPL_detail::fillTemplate;

namespace {

// These two numbers must agree with the cases in typeNameOfKind; they are also handed to the list
// as the kind of field to change.
constexpr int kAuthor = 1;
constexpr int kBank = 7;

// Null both for a folder that belongs to no list and for a list without a host, so callers test
// only the result.
OX_PresetListHost* hostOf(const PresetFolder& folder) {
    ModulePresetList* list = folder.getPresetList();
    return list ? list->getHost() : nullptr;
}

std::string translated(const PresetFolder& folder, const std::string& text) {
    OX_PresetListHost* host = hostOf(folder);
    // Without a host the untranslated text is shown.
    return host ? host->translate(text) : text;
}

bool patchFile(const std::string& path) { return isPatchFile(path); }

// A folder from the disk that the list knows and that holds patch files
// somewhere below it.
bool folderHoldsPatchFiles(const ModulePresetList& list, const std::string& dir) {
    // A directory that cannot be listed counts as holding no patches; the error is logged and does
    // not break off the drag in progress.
    try {
        return !dir.empty() && list.collectDraggedPresets(dir, patchFile) &&
               ModulePresetList::collectPresetsInFolderTree(dir, patchFile);
    } catch (const std::exception& e) {
        OX_PresetsLog::format("ERROR: cannot list '{}': {}", dir, e.what());
        return false;
    }
}

OX_Clipboard::Filter fileFilter(std::vector<OX_Clipboard::Type> types) {
    OX_Clipboard::Filter filter;
    filter.flavour = OX_Clipboard::FileFlavour;
    filter.types = std::move(types);
    return filter;
}

// The list's own file type (patches as "Z-Ka Preset") and "Folder".
std::vector<OX_Clipboard::Type> presetAndFolderTypes(const ModulePresetList* list) {
    return dropTypesOfList(list, false);
}

}  // namespace

// ---- PresetMetaDataFolder -------------------------------------------------------------

PresetMetaDataFolder::PresetMetaDataFolder(std::string folderName, std::string folderCondition,
                                           std::vector<std::string> folderParameters, int metaKind)
    : PresetQueryCountFolder(folderName.empty() ? std::string(emptyValueName(metaKind)) : std::move(folderName)),
      condition(std::move(folderCondition)), parameters(std::move(folderParameters)), kind(metaKind) {}

// The constructor puts this name in place of an empty one, and rebuildValueFolders searches the
// children by it, so both must use the same text. Every kind but bank yields the author text.
const char* PresetMetaDataFolder::emptyValueName(int metaKind) { return metaKind == kBank ? "[no Bank]" : "[no Author]"; }

// The result goes into the drop messages as it is, without translation; an unknown kind gives an
// empty string.
std::string PresetMetaDataFolder::typeNameOfKind(int metaKind) {
    switch (metaKind) {
        case 1: return "Author";
        case 2: return "Description";
        case 3: return "Usage";
        case 4: return "Name";
        case 5: return "Path";
        case 6: return "Tag";
        case 7: return "Bank";
        default: return {};
    }
}

OX_Graphic* PresetMetaDataFolder::getIcon(OX_PresetListHost* host, bool load) {
    // Only the folder for presets without a value has an icon of its own; the others show their
    // parent's, or none while they have no parent.
    if (isEmptyValueFolder()) return loadIcon(host, load, "BrowserIcon-UntaggedFolder");
    return parent ? parent->getIcon(host, load) : nullptr;
}

// The label is also the identifier of the menu entry: performMenuEntry compares the chosen text
// with it. Other kinds have no label.
std::string PresetMetaDataFolder::getRecycleLabel() {
    if (kind == kBank) return translated(*this, "Remove Presets from Bank");
    if (kind == kAuthor) return translated(*this, "Remove Author from Presets");
    return {};
}

OX_PresetQueryFolder::Build PresetMetaDataFolder::query(bool count) const {
    // Counting and listing share the same condition, junk setting and display root, so the number
    // shown matches the list. The function captures this folder and must not outlive it.
    return [this, count](const ModulePresetList& list, OX_Presets::Database&) -> std::optional<OX_Presets::Fragment> {
        const OX_Presets::Fragment where(condition, parameters);
        return count ? OX_Presets::Query::countWhere(where, list.getShowJunk(), list.getDisplayRootPath())
                     : OX_Presets::Query::selectWhere(where, list.getShowJunk(), list.getDisplayRootPath());
    };
}

int32_t PresetMetaDataFolder::countPresets() { return OX_PresetQueryFolder::count(*this, query(true)); }

std::vector<PresetListItem> PresetMetaDataFolder::getPresets() { return OX_PresetQueryFolder::list(*this, query(false)); }

void PresetMetaDataFolder::rename(OX_PresetListHost* host, const std::string& newName) {
    ModulePresetList* list = getPresetList();
    // The name check reports to the given host, or to the list's own when none was passed. A
    // rejected name changes nothing.
    if (!list || !PresetMetaDataParentFolder::isValidName(newName, host ? host : list->getHost())) return;
    list->renameAuthorOrBank(kind, name, newName);
}

void PresetMetaDataFolder::addRecycleMenuItem(OX_Menu::Menu* menu, vecT<float>*, unsigned) {
    if (!menu) return;
    // The action captures this folder, so the menu must not trigger it after the folder is gone.
    OX_Menu::Action* action = menu->addActionNoData(getRecycleLabel(), true, [this] { removeValueFromPresets(); });
    if (action) action->setEnabled(getPresetList() && canMoveToTrash());
}

void PresetMetaDataFolder::performMenuEntry(const std::string& text, const std::vector<std::string>&) {
    // The entry is recognised by its translated label, and the permission is tested again here
    // because this path does not go through the menu action's enabled state.
    if (canMoveToTrash() && text == getRecycleLabel()) removeValueFromPresets();
}

void PresetMetaDataFolder::removeValueFromPresets() {
    ModulePresetList* list = getPresetList();
    if (!list || !canMoveToTrash()) return;
    // Removing means writing an empty string into the field of the presets in this folder; their
    // paths are collected before the change.
    list->setPresetsMetaField(getPresetFilePaths(), kind, std::string());
}

// Answers whether a drop would do anything and with which message; nothing is changed here.
// Dragged items are counted, not presets, so a folder with twenty patches adds one.
OX_DragDrop::DropStatus PresetMetaDataFolder::checkDrop(OX_DragDrop::Session* session) {
    OX_DragDrop::DropStatus status;
    ModulePresetList* list = getPresetList();
    if (!list || !session) return status;
    const auto entries = session->clipboard().findEntries(fileFilter(presetAndFolderTypes(list)));
    int sum = 0;
    std::string mergeSource;
    for (const auto& [item, entry] : entries) {
        if (entry->type == OX_Clipboard::Folder && isInternal(*entry)) {
            PresetFolder* dragged = findDraggedFolder(item, list);
            // An internal folder that cannot be found in this list is passed over and does not
            // count.
            if (!dragged) continue;
            ++sum;
            const auto* source = dynamic_cast<const PresetMetaDataFolder*>(dragged);
            // Only a single dragged folder of the same kind is announced as a merge. Dropping bank
            // "Old" on bank "New" names both; "Old" together with a file gives the general
            // message.
            if (source && source->kind == kind && entries.size() == 1) mergeSource = source->getName();
        } else if (entry->type == OX_Clipboard::Folder) {
            if (list->collectDraggedPresets(entryPath(*entry), patchFile)) ++sum;
        } else if (!isInternal(*entry) && item->checkPresetListCompatibility(*list) == 0) {
            // A result of 0 from the compatibility check is the one that lets the item through;
            // internal files are not accepted.
            if (list->collectDraggedPresets(entryPath(*entry), patchFile)) ++sum;
        }
    }
    // With nothing usable the status goes back as it was constructed, without an operation or a
    // text.
    if (sum <= 0) return status;
    status.validItemCount = sum;
    status.chooseOperation(*session, OX_DragDrop::Assign, true);
    const std::string typeName = typeNameOfKind(kind);
    if (!mergeSource.empty())
        status.text = fillTemplate(hostOf(*this), "Merge {metaDataType} '{folderSource}' with '{folderDestination}'",
                                   {{"metaDataType", typeName},
                                    {"folderSource", mergeSource},
                                    {"folderDestination", name}});
    else
        status.text = fillTemplate(hostOf(*this), "Change {metaDataTypeSource} to {metaDataTypeDestination}",
                                   {{"metaDataTypeSource", typeName}, {"metaDataTypeDestination", name}});
    return status;
}

// Goes through the clipboard again by the same rules as checkDrop and does not rely on its result.
// Returns the paths it handed to the list, or none when nothing fitted.
std::vector<std::string> PresetMetaDataFolder::handleDrop(OX_DragDrop::Session* session) {
    std::vector<std::string> paths;
    ModulePresetList* list = getPresetList();
    if (!list || !session) return paths;
    bool merge = false;
    for (const auto& [item, entry] : session->clipboard().findEntries(fileFilter(presetAndFolderTypes(list)))) {
        if (entry->type == OX_Clipboard::Folder && isInternal(*entry)) {
            // An internal folder is resolved to the paths of its presets, whereas a folder from
            // the disk is passed on below as one directory path.
            for (std::string& p : collectDraggedFolderPresetPaths(item, list)) paths.push_back(std::move(p));
            const auto* source = dynamic_cast<const PresetMetaDataFolder*>(findDraggedFolder(item, list));
            // Here the flag only decides whether the destination is selected again after the
            // assignment.
            if (source && source->kind == kind) merge = true;
        } else if (entry->type == OX_Clipboard::Folder) {
            const std::string dir = entryPath(*entry);
            if (list->collectDraggedPresets(dir, patchFile)) paths.push_back(dir);
        } else if (!isInternal(*entry) && item->checkPresetListCompatibility(*list) == 0) {
            const std::string file = entryPath(*entry);
            if (list->collectDraggedPresets(file, patchFile)) paths.push_back(file);
        }
    }
    if (paths.empty()) return paths;
    // The folder without a value shows a placeholder such as "[no Bank]", which must not end up in
    // the presets; dropping there assigns an empty string instead.
    const std::string value = isEmptyValueFolder() ? std::string() : name;
    // The merge source is gone after the assignment (its folder is rebuilt
    // away), so the destination is selected by its own name again.
    const std::string destinationPath = dbPath;
    // The path was copied before this call because the assignment can rebuild the folders. If the
    // destination is no longer found, the selection is left alone.
    if (list->assignAuthorOrBank(kind, paths, value, true) && merge) {
        if (PresetFolder* destination = list->findFolderByDBPath(destinationPath))
            list->setSelectedFolder(destination, true);
    }
    return paths;
}

// ---- The parents ---------------------------------------------------------------------------

PresetMetaDataParentFolder::PresetMetaDataParentFolder(std::string folderName, int metaKind)
    : PresetFolder(std::move(folderName)), kind(metaKind) {
    draggable = false;
}

bool PresetMetaDataParentFolder::isValidName(const std::string& newName, OX_PresetListHost* host) {
    // Only the two path separators are refused; an empty name passes. Without a host the refusal
    // is silent, so callers must look at the result.
    if (newName.find_first_of("/\\") == std::string::npos) return true;
    if (host)
        host->showMessageBoxWithButtons(host->translate("Invalid Characters"),
                                        host->translate("Name can't include / or \\ characters."), {"OK"}, 0);
    return false;
}

// Brings the child folders in line with the values in the database. Folders whose name is still
// present are moved over as the same objects, new names get new folders, and the order follows the
// query.
void PresetMetaDataParentFolder::rebuildValueFolders() {
    ModulePresetList* list = getPresetList();
    OX_Presets::Database* db = list ? list->getDatabase(0) : nullptr;
    if (!db) return;
    // A column name cannot be bound as a parameter, so it is picked from two literals; the values
    // themselves are bound.
    const std::string column = kind == kBank ? "p.bank" : "p.author";
    // The displayed root is a bound GLOB pattern with its metacharacters
    // escaped and anchored at "/": "[Old] Pads" lists its own presets, and
    // "/Local/Pads" never takes in "/Local/Pads 2".
    OX_Presets::Fragment query("SELECT DISTINCT " + column + " FROM presets p WHERE " + column + " <> '' AND ");
    query += OX_Presets::Query::pathFilter(list->getDisplayRootPath(), "p.path");
    query += " ORDER BY " + column + " COLLATE NOCASE;";
    std::vector<std::string> names;
    try {
        names = db->queryStrings(query);
    } catch (const std::exception& e) {
        OX_PresetsLog::sqliteError(e);
        // Neither the name list nor the children have been touched yet, so after a failed query
        // the old folders stay in place.
        return;
    }
    // The query leaves out empty values, so the folder for them is added once by hand and comes
    // last. It also means valueNames is never empty after a successful rebuild, which
    // onPresetAdded relies on.
    names.emplace_back();
    valueNames = names;

    std::vector<std::unique_ptr<PresetFolder>> previous = std::move(children);
    // A moved-from vector has no guaranteed content, so it is emptied before it is filled again.
    children.clear();
    const std::string condition = column + "=?";
    for (const std::string& value : names) {
        const std::string shown = value.empty() ? PresetMetaDataFolder::emptyValueName(kind) : value;
        // Folders already taken over leave null pointers in the old vector, hence the test of f.
        // With A, C and "[no Bank]" before and A, B and the empty value now, A and "[no Bank]" are
        // kept, B is created and C is destroyed at the end.
        auto kept = std::find_if(previous.begin(), previous.end(),
                                 [&](const std::unique_ptr<PresetFolder>& f) { return f && f->getName() == shown; });
        if (kept != previous.end()) {
            children.push_back(std::move(*kept));
            continue;
        }
        // The condition reads "p.bank=?" or "p.author=?" and the real value fills the placeholder,
        // so the folder without a value compares with an empty string and not with its shown name.
        auto folder = std::make_unique<PresetMetaDataFolder>(shown, condition, std::vector<std::string>{value}, kind);
        folder->setParent(this);
        children.push_back(std::move(folder));
    }
    // `previous` destroys the folders of names that are gone.
}

// Avoids a rebuild when the new preset's value already has a folder.
void PresetMetaDataParentFolder::onPresetAdded(int64_t presetID) {
    ModulePresetList* list = getPresetList();
    OX_Presets::Database* db = list ? list->getDatabase(0) : nullptr;
    // An empty valueNames means no rebuild has succeeded yet, so the lookup is skipped and the
    // folders are built below.
    if (db && !valueNames.empty()) {
        const std::string column = kind == kBank ? "p.bank" : "p.author";
        std::vector<std::string> value;
        try {
            value = db->queryStrings(OX_Presets::Fragment("SELECT " + column + " FROM presets p WHERE p.presetID = ?;",
                                                          {std::to_string(presetID)}));
        } catch (const std::exception& e) {
            // A failed lookup leaves value empty; the size test then fails and the full rebuild
            // decides.
            OX_PresetsLog::sqliteError(e);
        }
        // An empty value needs no search since its folder exists after each successful rebuild. A
        // preset of the known bank "Factory" ends here, one of a new bank goes on to the rebuild.
        if (value.size() == 1 &&
            (value[0].empty() || std::find(valueNames.begin(), valueNames.end(), value[0]) != valueNames.end()))
            return;
    }
    rebuildValueFolders();
}

void PresetMetaDataParentFolder::updatePathAndDepth() {
    PresetFolder::updatePathAndDepth();
    rebuildValueFolders();
}

void PresetMetaDataParentFolder::onDisplayRootChanged() {
    // Both the number of presets and the set of values depend on the displayed root, so the count
    // is marked stale along with the rebuild.
    countDirty = true;
    rebuildValueFolders();
}

void PresetMetaDataParentFolder::performMenuEntry(const std::string& text, const std::vector<std::string>& values) {
    ModulePresetList* list = getPresetList();
    // Serves the text-input action, which carries exactly one value: the name to give to the
    // presets of the last drop.
    if (!list || text != textInputLabel() || values.size() != 1) return;
    if (!isValidName(values.front(), list->getHost())) return;
    // The list gets a copy, so a change to droppedPaths during the call cannot disturb the
    // assignment.
    list->assignAuthorOrBank(kind, std::vector<std::string>(droppedPaths), values.front(), false);
}

std::vector<std::string> PresetMetaDataParentFolder::dropAndAskForName(OX_DragDrop::Session* session,
                                                                       const char* dialogName,
                                                                       const std::string& initialName,
                                                                       const char* nameSize) {
    // Cleared before the first exit, so that after a failed drop the text-input action cannot
    // assign a name to the paths of an earlier one.
    droppedPaths.clear();
    ModulePresetList* list = getPresetList();
    if (!list || !session) return {};
    droppedPaths = collectDroppedPresetPaths(session, list, false);
    if (droppedPaths.empty()) return droppedPaths;
    OX_PresetListHost* host = list->getHost();
    // Without a host no dialog appears, but the paths stay stored and performMenuEntry can still
    // assign a name to them.
    if (!host) return droppedPaths;
    OX_PresetListHost::DialogValues values = {{"NameSize", nameSize}};
    // The dialog for banks always gets a name entry, even an empty one; the one for authors only
    // when there is a suggestion.
    if (!initialName.empty() || kind == kBank) values["NameText"] = initialName;
    // Copied so that the callback need not capture this folder, which may be destroyed by a
    // rebuild while the dialog is open.
    const int metaKind = kind;
    // The dialog may be answered after the list is gone: then nothing is assigned.
    host->showDialog(dialogName, values,
                     [list, alive = list->liveness(), metaKind, paths = droppedPaths, host](
                         const std::string& action, const OX_PresetListHost::DialogValues& result) {
                         // Must come before any use of list, which is a plain pointer and dangles
                         // once the list is destroyed.
                         if (alive.expired()) return;
                         const auto text = result.find("NameText");
                         // Any answer other than "Create", or one without a name, leaves the
                         // presets as they are.
                         if (action != "Create" || text == result.end()) return;
                         // The typed name becomes part of file meta blocks
                         // and folder names: the same check as the
                         // text-input action.
                         if (!isValidName(text->second, host)) return;
                         list->assignAuthorOrBank(metaKind, paths, text->second, false);
                     });
    // These are the dropped paths, returned without waiting for the callback; they do not show
    // that a name was assigned.
    return droppedPaths;
}

// ---- Author -------------------------------------------------------------------------------

PresetAuthorParentFolder::PresetAuthorParentFolder(std::string folderName)
    : PresetMetaDataParentFolder(std::move(folderName), kAuthor) {}

void PresetAuthorParentFolder::setHidden(bool hide) {
    // The setting is kept by the list and not by the folder, so a folder outside a list cannot be
    // hidden and reports itself as visible.
    if (ModulePresetList* list = getPresetList()) list->setHideAuthorFolder(hide);
}

bool PresetAuthorParentFolder::isHidden() const {
    const ModulePresetList* list = getPresetList();
    return list && list->getHideAuthorFolder();
}

OX_Graphic* PresetAuthorParentFolder::getIcon(OX_PresetListHost* host, bool load) {
    return loadIcon(host, load, "BrowserIcon-AuthorFolder");
}

void PresetAuthorParentFolder::onPresetMetaDataChanged(int type) {
    if (type != kAuthor) return;
    rebuildValueFolders();
    // Sent after the rebuild and only for a change of authors; other kinds leave at the top.
    if (ModulePresetList* list = getPresetList()) list->sendAuthorToAudioMan();
}

OX_DragDrop::DropStatus PresetAuthorParentFolder::checkDrop(OX_DragDrop::Session* session) {
    OX_DragDrop::DropStatus status;
    ModulePresetList* list = getPresetList();
    if (!list || !session) return status;
    const auto folders = session->clipboard().findEntries(fileFilter({OX_Clipboard::Folder}));
    // Folders take precedence: loose presets are looked at only when the drag holds no folder at
    // all. In this branch the count is the number of presets, in the folder branch the number of
    // folders.
    if (folders.empty()) {
        const std::vector<std::string> items = session->clipboard().collectCompatibleItems(*list);
        const unsigned n = list->collectPresetsInPaths(items, patchFile);
        if (n > 0) {
            status.validItemCount += static_cast<int>(n);
            status.chooseOperation(*session, OX_DragDrop::Assign, true);
            status.text = translated(*this, "Assign New Author to Presets");
        }
        return status;
    }
    for (const auto& [item, entry] : folders) {
        if (isInternal(*entry)) {
            PresetFolder* dragged = findDraggedFolder(item, list);
            // Dropping this folder on itself is passed over.
            if (!dragged || dragged->getDBPath() == dbPath) continue;
            if (dragged->countPresets() < 1) {
                status.text = "Folder empty - Nothing to Do";
                continue;
            }
            ++status.validItemCount;
            status.chooseOperation(*session, OX_DragDrop::Assign, true);
            status.text = translated(*this, "Assign New Author to Folder Content");
        } else {
            const std::string dir = entryPath(*entry);
            if (folderHoldsPatchFiles(*list, dir)) {
                ++status.validItemCount;
                status.chooseOperation(*session, OX_DragDrop::Assign, true);
                status.text = translated(*this, "Assign New Author to Folder Content");
            }
            // Shown only while nothing usable has been found, so an empty directory does not
            // replace the message of a good one before it.
            if (status.validItemCount == 0) status.text = "Folder empty - Nothing to Do";
        }
    }
    return status;
}

std::vector<std::string> PresetAuthorParentFolder::handleDrop(OX_DragDrop::Session* session) {
    // Authors get no suggested name, so the dialog opens without a name entry.
    return dropAndAskForName(session, "OX_PresetFolder.newAuthor", std::string(), "256");
}

// ---- Bank -----------------------------------------------------------------------------------

PresetBankParentFolder::PresetBankParentFolder(std::string folderName)
    : PresetMetaDataParentFolder(std::move(folderName), kBank) {}

void PresetBankParentFolder::setHidden(bool hide) {
    if (ModulePresetList* list = getPresetList()) list->setHideBankFolder(hide);
}

bool PresetBankParentFolder::isHidden() const {
    const ModulePresetList* list = getPresetList();
    return list && list->getHideBankFolder();
}

OX_Graphic* PresetBankParentFolder::getIcon(OX_PresetListHost* host, bool load) {
    if (!load) return nullptr;
    // Loaded at the first request and then kept, so later calls return the same icon.
    if (!icon) icon = loadIcon(host, load, "BrowserIcon-BankFolder");
    return icon;
}

void PresetBankParentFolder::onPresetMetaDataChanged(int type) {
    if (type == kBank) rebuildValueFolders();
}

OX_DragDrop::DropStatus PresetBankParentFolder::checkDrop(OX_DragDrop::Session* session) {
    OX_DragDrop::DropStatus status;
    // Reset for each check, so a suggestion from an earlier drag cannot reach the next dialog.
    suggestedName.clear();
    ModulePresetList* list = getPresetList();
    if (!list || !session) return status;
    const auto entries = session->clipboard().findEntries(fileFilter(presetAndFolderTypes(list)));
    bool hasFolder = false, hasPresets = false;
    for (const auto& [item, entry] : entries) {
        if (entry->type == OX_Clipboard::Folder && isInternal(*entry)) {
            PresetFolder* dragged = findDraggedFolder(item, list);
            if (!dragged) continue;
            // A bank folder of this folder brings nothing new.
            if (fs::path(dragged->getDBPath()).parent_path() == fs::path(dbPath)) continue;
            if (dragged->countPresets() < 1) {
                status.text = "Folder empty - Nothing to Do";
                continue;
            }
            ++status.validItemCount;
            hasFolder = true;
            // The first usable item decides the suggestion; later ones leave it as it is.
            if (suggestedName.empty()) suggestedName = dragged->getFileName();
        } else if (entry->type == OX_Clipboard::Folder) {
            const std::string dir = entryPath(*entry);
            if (folderHoldsPatchFiles(*list, dir)) {
                ++status.validItemCount;
                hasFolder = true;
                // The last part of the path is suggested: "/Sounds/Warm Pads" gives "Warm Pads".
                if (suggestedName.empty()) suggestedName = fs::path(dir).filename().string();
            }
            if (status.validItemCount == 0) status.text = "Folder empty - Nothing to Do";
        } else {
            // Presets dragged within the program cannot create a bank here; only files from
            // outside count.
            if (isInternal(*entry)) continue;
            const std::string file = entryPath(*entry);
            if (file.empty() || !list->collectDraggedPresets(file, patchFile)) continue;
            ++status.validItemCount;
            hasPresets = true;
            // A single file suggests its own name without the extension, several suggest the
            // directory of the first: "Pads/Glass" alone gives "Glass", together with others
            // "Pads".
            if (suggestedName.empty())
                suggestedName = entries.size() == 1 ? fs::path(file).stem().string()
                                                    : fs::path(file).parent_path().filename().string();
        }
    }
    // Leaves without choosing an operation, though the text may still say that the folder was
    // empty.
    if (!hasFolder && !hasPresets) {
        status.validItemCount = 0;
        return status;
    }
    // Chosen once after the loop, because the message depends on whether folders, presets or both
    // were found.
    status.chooseOperation(*session, OX_DragDrop::Assign, true);
    if (hasFolder && hasPresets)
        status.text = translated(*this, "Create New Bank with Presets & Folder Contents");
    else if (hasPresets)
        status.text = translated(*this, "Create New Bank with Presets");
    else
        status.text = translated(*this, "Create New Bank with Folder Content");
    return status;
}

std::vector<std::string> PresetBankParentFolder::handleDrop(OX_DragDrop::Session* session) {
    // Uses the name left by the last checkDrop, while the paths are collected afresh from the
    // session.
    return dropAndAskForName(session, "OX_PresetFolder.newBank", suggestedName, "64");
}

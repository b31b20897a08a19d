// What controls outside the preset views (the info display, the module grid
// and selector) ask of a list: rows for menus, loads, dropped files and the
// folder steps of the plug-in reset.
#include <boost/filesystem.hpp>

#include <algorithm>
#include <exception>

#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_ClipboardTypes.h"
#include "clipboard/OX_DragDrop.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFileFolder.h"
#include "presets/OX_PresetFileType.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"

namespace fs = boost::filesystem;

namespace {

// An exception from the list becomes an empty result, so callers need no handler of their own.
// findDroppedPreset then finds nothing, and acceptsDroppedPreset treats every file as unknown.
std::vector<OX_Clipboard::Type> acceptedTypes(const ModulePresetList& list) {
    try {
        return list.getAcceptedFileTypes();
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::vector<OX_PresetListAccess::Entry> OX_ViewModulePresetList::presetEntries() {
    std::vector<Entry> entries;
    // The current row is recognised by address, so the loop must walk the list's own items by
    // reference; copies would never match. With no current preset the pointer is null and no entry
    // is marked.
    const PresetListItem* current = list->findCurrentPreset().first;
    entries.reserve(list->getItems().size());
    for (const PresetListItem& item : list->getItems())
        entries.push_back(Entry{item.getName(), item.getDisplayName(), item.getFilePath(), &item == current});
    return entries;
}

bool OX_ViewModulePresetList::loadListedPreset(const std::string& path) {
    // The rows may have been rebuilt since the menu was made: find it again.
    const PresetListItem* item = list->findPresetByPath(path);
    // False also when the path has left the list since the menu was made.
    return item && list->loadPreset(item);
}

bool OX_ViewModulePresetList::loadPresetByPath(const std::string& path) { return list->loadPresetByPath(path); }

bool OX_ViewModulePresetList::loadPresetFile(const std::string& path) { return list->loadPresetFile(path); }

// Unlike loadPresetFile, which passes any path on, this one needs the path to be a row of the list
// and returns false otherwise.
bool OX_ViewModulePresetList::loadPresetItemFile(const std::string& path) {
    const PresetListItem* item = list->findPresetByPath(path);
    return item && list->loadPresetItemFile(item);
}

int OX_ViewModulePresetList::scanPresetFile(const std::string& path) {
    return OX_Parser::scanFile(path, list->productName(), list->moduleTypeName(), false, false).code;
}

// A list without a shared database has nothing to wait for and counts as ready; otherwise the
// answer depends on getDatabase(1).
bool OX_ViewModulePresetList::isDatabaseReady() { return !list->getSharedDatabase() || list->getDatabase(1); }

// Each early return hands back the result as built so far, so a caller sees kFound only after
// every check has passed, and then always with a path that isn't empty.
OX_PresetListAccess::DroppedPreset OX_ViewModulePresetList::findDroppedPreset(OX_DragDrop::Session& session,
                                                                              bool promisedToo) {
    DroppedPreset found;
    const OX_Clipboard::Clipboard& clipboard = session.clipboard();
    // A drag from a view of this editor must come from this module's list.
    if (OX_Clipboard::Initiator* initiator = clipboard.getInitiator())
        if (initiator->getDragLabel() != list->getModuleName()) return found;
    OX_Clipboard::Filter filter;
    filter.flavour = OX_Clipboard::FileFlavour;
    filter.types = acceptedTypes(*list);
    if (filter.types.empty()) return found;
    // With promisedToo set, the filter keeps its own default for promised entries.
    if (!promisedToo) filter.promised = false;
    const auto entries = clipboard.findEntries(filter);
    // Exactly one entry must match: two matching files in one drag count as no preset, not as the
    // first of them.
    if (entries.size() != 1 || !isDatabaseReady()) return found;
    const auto [item, entry] = entries.front();
    // Zero means compatible. An incompatible preset is reported without a path, so the caller can
    // tell it from a drag that holds no preset.
    if (item->checkPresetListCompatibility(*list) != 0) {
        found.result = DroppedPreset::kIncompatible;
        return found;
    }
    const std::optional<std::string> path = item->getPath(entry->type);
    if (!path || path->empty()) return found;
    found.result = DroppedPreset::kFound;
    found.path = *path;
    // The copy target is filled in only when the selected folder is a file folder, the same
    // condition copyDropIntoSelectedFolder sets.
    if (auto* folder = dynamic_cast<PresetFileFolder*>(list->getSelectedFolder())) found.copyFolder = folder->getDBPath();
    return found;
}

bool OX_ViewModulePresetList::acceptsDroppedPreset(const std::string& path) {
    boost::system::error_code ec;
    const std::vector<OX_Clipboard::Type> types = acceptedTypes(*list);
    // Only the path is matched against the types here. The result also picks the message below: a
    // matching name that is no regular file, such as a directory, can't be read; any other name is
    // no preset.
    const bool known = std::any_of(types.begin(), types.end(), [&path](OX_Clipboard::Type t) {
        return OX_Clipboard::typeForPath(path, t).has_value();
    });
    // The error_code overload keeps a missing or unreachable file from throwing; it just fails the
    // test.
    if (known && fs::is_regular_file(path, ec)) return true;
    host->showMessageBoxWithButtons(host->translate("Error"),
                                    host->translate(known ? "The preset file can't be read." :
                                                            "This file is no preset of this module."),
                                    {"OK"}, 4);
    return false;
}

std::vector<std::string> OX_ViewModulePresetList::copyDropIntoSelectedFolder(OX_DragDrop::Session& session) {
    auto* folder = dynamic_cast<PresetFileFolder*>(list->getSelectedFolder());
    if (!folder) return {};
    return folder->handleDrop(&session);
}

std::function<void()> OX_ViewModulePresetList::keepFoldersForReset() {
    PresetFolder* folder = list->getSelectedFolder();
    // With nothing selected, the "Local" folder under the root is selected after the reset,
    // provided it is a file folder.
    if (!folder && list->getRoot()) folder = dynamic_cast<PresetFileFolder*>(list->getRoot()->find("Local", true));
    PresetFolder* root = list->getDisplayRootFolder();
    // Paths, not folders: the engine's answers to the reset may rebuild the tree.
    const std::string folderPath = folder ? folder->getDBPath() : std::string();
    const std::string rootPath = root ? root->getDBPath() : std::string();
    // Whether the display root is the top of the tree is noted now, as the top is fetched again
    // through getRoot afterwards and not looked up by path.
    const bool rootIsTop = root && root == list->getRoot();
    // The returned function holds a plain pointer to the list, so it must run while this object is
    // alive.
    ModulePresetList* l = list.get();
    return [l, folderPath, rootPath, rootIsTop] {
        // An empty path, or one the rebuilt tree no longer has, has to be passed on as a null
        // folder.
        PresetFolder* f = folderPath.empty() ? nullptr : l->findFolderByDBPath(folderPath);
        l->setSelectedFolder(f, true);
        l->sendSelectedFolderToAudioMan();
        PresetFolder* r = rootIsTop ? l->getRoot() : rootPath.empty() ? nullptr : l->findFolderByDBPath(rootPath);
        l->setDisplayRootFolder(r, true);
        l->sendDisplayRootToAudioMan();
    };
}

void OX_ViewModulePresetList::clearMarkedPresets() { list->clearMarkedPresets(true); }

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

void ModulePresetList::writeToClipboard(const std::vector<std::string>& paths,
                                        OX_Clipboard::Clipboard& clipboard) const {
    OX_Clipboard::Type type;
    try {
        type = getClipboardFileType();
    } catch (const std::exception& e) {
        OX_STD::print("writeToClipboard: %s", e.what());
        return;
    }
    for (const std::string& path : paths) {
        OX_Clipboard::Type itemType = type;
        if (type == OX_Clipboard::Patch) itemType = OX_Clipboard::typeForPath(path, type).value_or(type);
        OX_Clipboard::Item item;
        item.addFile(path, itemType);
        item.addPresetListInfo(*this);
        clipboard.addItem(std::move(item));
    }
}

ModulePresetList::ClipboardDropCheck ModulePresetList::checkClipboardDrop(
    PresetFolder* folder, const OX_Clipboard::Clipboard& clipboard) const {
    ClipboardDropCheck check;
    const auto* target = dynamic_cast<const PresetFileFolder*>(folder);
    if (!target || (database && !getDatabase(1))) return check;
    std::vector<std::string> paths;
    try {
        paths = clipboard.collectCompatibleItems(*this);
    } catch (const std::exception& e) {
        OX_STD::print("checkClipboardDrop: %s", e.what());
        return check;
    }
    for (const std::string& path : paths) {
        boost::system::error_code ec;
        if (!fs::is_regular_file(path, ec)) continue;
        ++check.items;
        if (fs::path(path).parent_path() == target->getDirectory()) ++check.alreadyHere;
    }
    if (check.items > 0) check.operations = OX_DragDrop::Generic | OX_DragDrop::Copy;
    return check;
}

std::vector<std::string> ModulePresetList::copyFromClipboard(PresetFolder* folder,
                                                             const OX_Clipboard::Clipboard& clipboard) {
    std::vector<std::string> made;
    if (checkClipboardDrop(folder, clipboard).operations == 0) return made;
    auto* target = static_cast<PresetFileFolder*>(folder);
    const size_t limit = maxNameLength > 0 ? static_cast<size_t>(maxNameLength) : size_t(-1);
    for (const std::string& source : clipboard.collectCompatibleItems(*this)) {
        const fs::path from(source);
        boost::system::error_code ec;
        if (!fs::is_regular_file(from, ec)) continue;
        // Never over an existing file (the source itself included).
        fs::path to = target->getDirectory() / from.filename();
        if (OX_STD::pathIsTaken(to))
            to = OX_STD::incrementCountStr(target->getDirectory(), from.stem().string(), limit,
                                           from.extension().string(), ' ', 2);
        fs::copy_file(from, to, fs::copy_options::none, ec);
        if (ec) {
            OX_STD::print("ERROR: could not copy '%s' to '%s': %s", source.c_str(), to.string().c_str(),
                          ec.message().c_str());
            continue;
        }
        if (database)
            database->addPresetInFolder(target->getDirectory().string(), to.stem().string(),
                                        to.extension().string());
        made.push_back(to.string());
    }
    if (!made.empty()) notifyPresetListChanged();
    return made;
}

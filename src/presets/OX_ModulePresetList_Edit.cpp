// ModulePresetList: renaming, trashing, duplicating presets and creating,
// renaming and trashing folders. Every operation changes the disk first and
// then the database and the list; the file events it causes arrive later and
// find the rows already changed.
//
// A name the user typed must not hold a forbidden character and is used
// without the blanks around it (a new folder's name is used as typed). A
// path that should be there and is not marks the folder list stale.
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <fmt/args.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <locale>

#include "OrvexFrame/files/OX_FileNames.h"
#include "OrvexFrame/files/OX_AtomicFile.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetListMessages.h"
#include "presets/OX_PresetsLog.h"

namespace fs = boost::filesystem;

using MPL_detail::fillTemplate;
using MPL_detail::permissionText;
using MPL_detail::showError;

namespace {

// The name rules of a rename: no forbidden character (else the box), then
// trimmed; false when refused or nothing is left.
bool acceptTypedName(OX_PresetListHost* host, const char* title, const std::string& typed, std::string& name) {
    // The check sees the text exactly as typed, so the box can quote it back unchanged. Trimming
    // follows only after the check has passed, which means `name` is not written when the text is
    // refused. Text that passes but consists of blanks alone gives false without a box, so callers
    // must treat false simply as "stop" and show nothing more themselves.
    if (!OX_STD::isValidFileName(typed)) {
        showError(host, title,
                  fillTemplate(host, "The name '{filename}' contains characters that are not allowed.",
                               {{"filename", typed}}));
        return false;
    }
    name = typed;
    ModulePresetList::trimName(name, std::locale());
    return !name.empty();
}

// Uses the overload that reports through an error code, so a path that cannot be queried counts as
// absent instead of throwing. The status follows symbolic links: a link whose target is gone does
// not exist here.
bool pathExists(const fs::path& path) {
    boost::system::error_code ec;
    return fs::exists(fs::status(path, ec));
}

// Whether the volume of `path` tells names apart by letter case: the path
// with the case of its last component's letters flipped names the same file
// on a case-insensitive volume. A name without letters, or no answer, counts
// as case-sensitive (the Linux default).
bool isCaseSensitiveVolume(const fs::path& path) {
    // Flips every ASCII letter of the last component, the extension included: "Pad 2.fx" becomes
    // "pAD 2.FX". The directories above stay as they are, so the probe asks only about the place
    // where the file itself lies.
    std::string flipped = path.filename().string();
    bool changed = false;
    for (char& c : flipped) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isupper(u)) c = static_cast<char>(std::tolower(u)), changed = true;
        else if (std::islower(u)) c = static_cast<char>(std::toupper(u)), changed = true;
    }
    // A name such as "808" flips to itself and would be compared with itself, which would look
    // like a case-insensitive volume. It has to leave before the probe.
    if (!changed) return true;
    struct stat own {}, other {};
    // The usual outcome on a case-sensitive volume is that the flipped name does not exist, so the
    // second stat fails and the answer is true.
    if (::stat(path.c_str(), &own) != 0 || ::stat((path.parent_path() / flipped).c_str(), &other) != 0) return true;
    // Both names can exist as separate files on a case-sensitive volume. Inode numbers are unique
    // only within one device, so the device is compared as well.
    return own.st_ino != other.st_ino || own.st_dev != other.st_dev;
}

bool equalIgnoringAsciiCase(const std::string& a, const std::string& b) {
    // The size test comes first because std::equal reads as many characters from `b` as `a` has.
    // The casts to unsigned char are needed because std::tolower is undefined for negative values,
    // which bytes above 127 become where char is signed.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// `path` with the whole-component prefix `from` replaced by `to`
// ("/Local/Bass/Sub" -> "/Local/Lead/Sub"; "/Local/BassX" stays).
std::string replacePathPrefix(const std::string& path, const std::string& from, const std::string& to) {
    if (path == from) return to;
    // The character after the prefix must be a slash, otherwise a sibling whose name merely starts
    // the same way would be moved too. The size test keeps that index inside the string, and the
    // equal case has already returned above.
    if (path.size() > from.size() && path.compare(0, from.size(), from) == 0 && path[from.size()] == '/')
        return to + path.substr(from.size());
    return path;
}

}  // namespace

void ModulePresetList::trimName(std::string& name, const std::locale& locale) {
    // Works in place with one search from each end: "  Lead A " becomes "Lead A", inner blanks
    // staying. For text of blanks only, `first` reaches the end and `last` the beginning, so
    // `first < last` fails and the result is empty rather than a reversed range.
    const auto isSpace = [&](char c) { return std::isspace(c, locale); };
    const auto first = std::find_if_not(name.begin(), name.end(), isSpace);
    const auto last = std::find_if_not(name.rbegin(), name.rend(), isSpace).base();
    name = first < last ? std::string(first, last) : std::string();
}

bool ModulePresetList::onViewFocusChange() { return false; }

void ModulePresetList::markFolderListStaleFor(const fs::path& path) { checkPathExists(path); }

// Checks everything that can be refused before touching the disk, then renames the file, its
// database row and the current preset's name in that order, and finally rebuilds the list. Returns
// true only when the whole sequence ran; a missing item, a name left unchanged and a vanished file
// return false without a box of their own here.
bool ModulePresetList::renamePreset(const PresetListItem* item, const std::string& typedName) {
    assertMainThread();
    if (!item) return false;
    static const char* const kTitle = "Renaming preset failed!";
    std::string name;
    if (!acceptTypedName(host, kTitle, typedName, name)) return false;
    // The limit is exclusive: with maxNameLength 32 a name of size 31 passes and 32 is refused,
    // which is why the message reports maxNameLength - 1. A limit of 0 or less switches the test
    // off. The size is taken after trimming, so blanks around the name do not count.
    if (maxNameLength > 0 && name.size() >= maxNameLength) {
        showError(host, kTitle,
                  fillTemplate(host, "The name '{filename}' is too long. A maximum of {maxchars} characters are allowed.",
                               {{"filename", typedName}, {"maxchars", std::to_string(maxNameLength - 1)}}));
        return false;
    }
    const fs::path oldPath = item->getFilePath();
    // The extension is taken from the item, so the user edits only the stem and a rename cannot
    // change the preset's format.
    const fs::path newPath = fs::path(item->getDirectory()) / (name + item->getExtension());
    if (!pathExists(oldPath)) {
        markFolderListStaleFor(oldPath);
        return false;
    }
    // Must come before the test for a taken path, since the file's own path is taken and would be
    // reported as an already existing preset.
    if (newPath == oldPath) return false;
    const bool caseSensitive = isCaseSensitiveVolume(oldPath);
    // A rename that changes only letter case, such as "bass" to "Bass", finds the target taken by
    // the very same file on a case-insensitive volume, and must be let through. On a
    // case-sensitive volume the two names are different files, so a taken target is refused
    // whatever its spelling.
    if (OX_STD::pathIsTaken(newPath) && (!equalIgnoringAsciiCase(oldPath.string(), newPath.string()) || caseSensitive)) {
        showError(host, kTitle,
                  fillTemplate(host, "Can not rename preset from '{oldFilename}' to '{newFilename}'. Preset already exists.",
                               {{"oldFilename", item->getName()}, {"newFilename", name}}));
        return false;
    }
    // The row may go with the rebuild below: keep what is needed.
    const std::string oldName = item->getName();
    const std::string extension = item->getExtension();
    const std::string folderPath = item->getDBFolderPath();
    const int64_t presetID = item->getPresetID();
    // The file's name and its row change; every parameter keeps its value.
    const MPL_detail::DepthScope keepingValues(valuesKeptDepth);
    try {
        // Marks are kept by path, so the old path has to leave the set before the file changes its
        // name. The mark is set again under the new path once the rebuilt list holds the new row.
        const auto marked = std::find(markedPaths.begin(), markedPaths.end(), oldPath.string());
        const bool wasMarked = marked != markedPaths.end();
        if (wasMarked) markedPaths.erase(marked);
        // This overload throws on failure, which skips the database and name updates below and
        // leaves the row describing the file that is still there.
        fs::rename(oldPath, newPath);
        if (database) database->renamePreset(presetID, name);
        // The current preset is recognised by its ID when one is known. Otherwise name, extension
        // and folder must all agree, because two folders may hold presets of the same name. The
        // folders are compared as paths rather than as strings.
        if (database && hasCurrentPresetID && currentPresetID == presetID) {
            currentPresetName = name;
            if (moduleName == "Presets") sendPresetNameToAudioMan();
        } else if (oldName == currentPresetName && extension == currentPresetExtension &&
                   fs::path(folderPath) == fs::path(currentPresetFolderPath)) {
            currentPresetName = name;
        }
        rebuildPresetList(true);
        // With a database the change is announced through it. Without one nobody would call back,
        // so the handler is run directly with a null database.
        if (database) {
            database->notifyPresetMetaDataChanged(kPresetMetaName);
            database->notifyPresetDisplayChanged(this);
        } else {
            handlePresetDisplayChanged(nullptr);
        }
        sendPresetChangedToGUI(1);
        if (wasMarked)
            for (const PresetListItem& row : items)
                if (fs::path(row.getFilePath()) == newPath) {
                    // The row is looked up afresh by path because the rebuild above may have
                    // replaced every item, including the one passed in.
                    markPreset(&row, true);
                    break;
                }
        return true;
    } catch (const std::exception& e) {
        OX_PresetsLog::printf("Rename preset from '%s' to '%s' error: %s", oldName.c_str(), name.c_str(), e.what());
        showError(host, kTitle,
                  fillTemplate(host,
                               "Can not rename preset from '{oldFilename}' to '{newFilename}'. OS Error: '{osErrorMessage}'.",
                               {{"oldFilename", oldName}, {"newFilename", name}, {"osErrorMessage", e.what()}}));
        return false;
    }
}

// Only folders that stand for a directory can be renamed; for others the cast gives null and
// nothing happens. The directory is renamed first, then the database paths, the stored selection
// and the tree follow.
bool ModulePresetList::renameFolder(PresetFolder* folder, const std::string& typedName) {
    assertMainThread();
    auto* fileFolder = dynamic_cast<PresetFileFolder*>(folder);
    if (!fileFolder) return false;
    static const char* const kTitle = "Renaming folder failed!";
    std::string name;
    if (!acceptTypedName(host, kTitle, typedName, name)) return false;
    const std::string oldDBPath = folder->getDBPath();
    const fs::path oldDirectory = fileFolder->getDirectory();
    if (!fileFolder->directoryExists()) {
        markFolderListStaleFor(oldDirectory);
        return false;
    }
    const fs::path newDirectory = oldDirectory.parent_path() / name;
    // The database path is changed in its last component just like the directory, but the two are
    // separate paths and are derived separately. Renaming "/Local/Bass" to "Lead" gives
    // "/Local/Lead", whatever the directory above it is called on disk.
    const std::string newDBPath = (fs::path(oldDBPath).parent_path() / name).generic_string();
    if (newDirectory == oldDirectory) return false;
    const bool caseSensitive = isCaseSensitiveVolume(oldDirectory);
    // The same letter-case rule as for presets: a target taken by the folder itself under another
    // spelling is no conflict on a case-insensitive volume.
    if (OX_STD::pathIsTaken(newDirectory) &&
        (!equalIgnoringAsciiCase(oldDirectory.string(), newDirectory.string()) || caseSensitive)) {
        showError(host, kTitle,
                  fillTemplate(host, "Can not rename folder from '{oldFolderName}' to '{newFolderName}'. Folder already exists.",
                               {{"oldFolderName", oldDirectory.filename().string()}, {"newFolderName", typedName}}));
        return false;
    }
    try {
        boost::system::error_code ec;
        // The error-code overload lets a refused permission get its own text. Returning here
        // leaves the database and the selection on the old path. The catch below is for what the
        // later steps throw.
        fs::rename(oldDirectory, newDirectory, ec);
        if (ec) {
            showError(host, kTitle, ec.value() == EACCES ? permissionText(host) : ec.message());
            return false;
        }
        if (database) database->movePresetFolder(oldDBPath, newDBPath, true);
        // The selection must follow before the tree is rebuilt, since it is stored as a path and
        // the old one no longer names a folder. A selected subfolder moves along with its parent;
        // a selection elsewhere is left alone.
        selectedFolderPath = replacePathPrefix(selectedFolderPath, oldDBPath, newDBPath);
        const auto start = std::chrono::steady_clock::now();
        // Cleared before the rebuild, so that a stale mark set while rebuilding is not lost.
        folderListStale = false;
        rebuildFolderTree();
        OX_PresetsLog::printf("update folder list in %.3f sec.\n",
                              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        notifyPresetFoldersChanged();
        return true;
    } catch (const std::exception& e) {
        OX_PresetsLog::printf("Rename preset folder from '%s' to '%s' error: %s", oldDirectory.c_str(),
                              newDirectory.c_str(), e.what());
        return false;
    }
}

// Returns the folder as it stands in the rebuilt tree, already selected, or null. Null does not
// always mean that no directory was made: it also results when the tree does not show the new
// directory.
PresetFileFolder* ModulePresetList::createFolder(PresetFolder* parent, const std::string& name) {
    assertMainThread();
    auto* fileParent = dynamic_cast<PresetFileFolder*>(parent);
    if (!fileParent) return nullptr;
    static const char* const kTitle = "Creating folder failed!";
    if (!OX_STD::isValidFileName(name)) {
        showError(host, kTitle,
                  fillTemplate(host, "The name '{filename}' contains characters that are not allowed.",
                               {{"filename", name}}));
        return nullptr;
    }
    if (name.empty()) return nullptr;
    // Kept as typed: Linux file systems store names as given.
    const fs::path directory = fileParent->getDirectory() / name;
    // Checked beforehand because fs::create_directory does not throw for a directory that already
    // exists; it just returns false, and the existing folder would pass for a new one.
    if (OX_STD::pathIsTaken(directory)) {
        showError(host, kTitle, fillTemplate(host, "Folder '{filename}' already exists.", {{"filename", name}}));
        return nullptr;
    }
    try {
        fs::create_directory(directory);
        // The folder cache is refreshed before the announcement, and the new folder is looked up
        // after it, because the tree built before this call cannot contain it.
        if (database) database->rebuildFolderCache();
        folderCountState = 1;
        notifyPresetFoldersChanged();
        auto* created = dynamic_cast<PresetFileFolder*>(root ? root->findFSPathInPresets(directory) : nullptr);
        if (created) setSelectedFolder(created, true);
        return created;
    } catch (const std::exception& e) {
        OX_PresetsLog::printf("Error: Could not create folder: %s", e.what());
        showError(host, kTitle,
                  fillTemplate(host, "Could not access directory '{filename}'.", {{"filename", parent->getName()}}));
        return nullptr;
    }
}

// Tests the whole selection before trashing anything, so one null or vanished item stops the
// operation with all files in place. After that each file stands alone: a failure does not stop
// the rest, but makes the result false. An empty selection trashes nothing and returns true.
bool ModulePresetList::trashPresets(const std::vector<const PresetListItem*>& selection) {
    assertMainThread();
    for (const PresetListItem* item : selection)
        if (!item || !pathExists(item->getFilePath())) {
            if (item) markFolderListStaleFor(item->getFilePath());
            return false;
        }
    // Copies: the rows go with the rebuilds below.
    struct Doomed {
        std::string path;
        int64_t presetID;
    };
    std::vector<Doomed> doomed;
    for (const PresetListItem* item : selection) doomed.push_back({item->getFilePath(), item->getPresetID()});
    bool allTrashed = true;
    for (const Doomed& d : doomed) {
        if (!OX_FilesystemSupport::trash(d.path, false)) {
            // The file stays, and so does its row.
            allTrashed = false;
            continue;
        }
        if (database) {
            // The current preset loses its ID together with its row, so that no later lookup uses
            // the ID of a deleted row. Its name is left as it is.
            if (hasCurrentPresetID && currentPresetID == d.presetID) hasCurrentPresetID = false;
            database->deletePreset(d.presetID, false);
        }
    }
    // One box for the whole selection, after the loop, instead of one for each file that failed.
    if (!allTrashed) showError(host, "Deleting preset failed!", permissionText(host));
    notifyPresetListChanged();
    notifyPresetFoldersChanged();
    return allTrashed;
}

PresetFolder* ModulePresetList::folderToSelectInsteadOf(PresetFolder* folder) {
    // Prefers the folder before this one and falls back to the one after it. May return null,
    // which both callers take as a reason to refuse the deletion.
    if (PresetFolder* before = folder->getParent() ? folder->previous(false) : nullptr) return before;
    return folder->next(false);
}

// Trashes the directory, then drops its rows, moves the selection and removes the node. The root
// has no parent and is refused.
bool ModulePresetList::deleteFolder(PresetFolder* folder) {
    assertMainThread();
    auto* fileFolder = dynamic_cast<PresetFileFolder*>(folder);
    if (!fileFolder || !folder->getParent()) return false;
    if (!fileFolder->directoryExists()) {
        markFolderListStaleFor(fileFolder->getDirectory());
        return false;
    }
    PresetFolder* chosen = nullptr;
    // The replacement is chosen while the folder is still in the tree, because its neighbours can
    // be reached only from there. Choosing before trashing also means that a refusal for want of
    // another folder leaves the disk untouched.
    if (fs::path(folder->getDBPath()) == fs::path(selectedFolderPath)) {
        chosen = folderToSelectInsteadOf(folder);
        if (!chosen) return false;
    }
    if (!OX_FilesystemSupport::trash(fileFolder->getDirectory(), true)) {
        showError(host, "Deleting folder failed!", permissionText(host));
        return false;
    }
    if (database) database->deletePresetsInFolder(folder->getDBPath());
    if (chosen) setSelectedFolder(chosen, true);
    // Comes after the last use of the folder's database path and after the selection has moved
    // away from it. `folder` must not be used below this line.
    folder->getParent()->removeChild(folder);
    notifyPresetListChanged();
    notifyPresetFoldersChanged();
    return true;
}

bool ModulePresetList::isInsideRoots(const fs::path& path) const {
    // Compares component by component, so "/a/PresetsX/b" does not count as lying in "/a/Presets".
    // The base must be used up while the path still has components left: a top folder itself is
    // therefore not inside, and cannot be trashed through trashFolderAtPath.
    for (size_t i = 0; root && i < root->childCount(); ++i) {
        const auto* top = dynamic_cast<const PresetFileFolder*>(root->childAt(i));
        if (!top) continue;
        const fs::path& base = top->getDirectory();
        auto b = base.begin(), p = path.begin();
        for (; b != base.end() && p != path.end() && *b == *p; ++b, ++p) {
        }
        if (b == base.end() && p != path.end()) return true;
    }
    return false;
}

bool ModulePresetList::trashFolderAtPath(const std::string& pathText) {
    assertMainThread();
    if (database && database->getState() != OX_Presets::Database::kReady) return false;
    const fs::path path(pathText);
    // Nothing at the path means the wanted result is already there, so this counts as success.
    if (!OX_STD::pathIsTaken(path)) return true;
    // Only what lies below the list's own folders is the list's to trash.
    if (!isInsideRoots(path)) {
        OX_PresetsLog::format("Error: '{}' lies outside the preset folders and is not moved to the trash.", pathText);
        return false;
    }
    boost::system::error_code ec;
    // Handles single files as well as directories; a path whose type cannot be determined goes the
    // way of a file. A directory that the tree does not know is still trashed, but then there are
    // no rows or nodes to remove.
    if (fs::is_directory(path, ec)) {
        PresetFolder* folder = root ? root->findFSPathInPresets(path) : nullptr;
        PresetFolder* chosen = nullptr;
        if (folder && fs::path(folder->getDBPath()) == fs::path(selectedFolderPath)) {
            chosen = folderToSelectInsteadOf(folder);
            if (!chosen) return false;
        }
        if (!OX_FilesystemSupport::trash(path, true)) return false;
        if (folder) {
            if (database) database->deletePresetsInFolder(folder->getDBPath());
            if (chosen) setSelectedFolder(chosen, true);
            if (folder->getParent()) folder->getParent()->removeChild(folder);
        }
        // Covers a selection deeper inside the removed folder: its path did not equal the
        // folder's, so nothing was chosen above, yet it can no longer be found in the tree. The
        // local folder takes over.
        if (!chosen && database && !selectedFolderPath.empty() && root &&
            !root->findDBPathInPresets(selectedFolderPath, false))
            setSelectedFolder(findLocalFolder(), true);
        notifyPresetListChanged();
    } else {
        if (!OX_FilesystemSupport::trash(path, false)) {
            showError(host, "Deleting preset failed!", permissionText(host));
            return false;
        }
        if (database) {
            // A file without a row deletes no row.
            if (const OX_Presets::FoundID found = database->findPresetIDForFile(pathText); found.second) {
                if (hasCurrentPresetID && currentPresetID == found.first) hasCurrentPresetID = false;
                database->deletePreset(found.first, false);
            }
        }
        notifyPresetListChanged();
    }
    notifyPresetFoldersChanged();
    return true;
}

bool ModulePresetList::isInsideUserFolder(const std::vector<const PresetListItem*>& selection) const {
    // True also when the rule does not apply: another module, the preference switched off, or an
    // empty selection. Otherwise each item's folder must be found at or below "User"; a single
    // folder that cannot be resolved makes the answer false.
    if (moduleName != "Presets" || !preferences->get(kAlwaysSaveIntoUserFolder) || selection.empty()) return true;
    PresetFolder* user = root ? root->find("User", true) : nullptr;
    for (const PresetListItem* item : selection) {
        PresetFolder* folder = root ? root->findDBPathInPresets(item->getDBFolderPath(), true) : nullptr;
        if (!user || !folder || !user->isSelfOrAncestorOf(folder)) return false;
    }
    return true;
}

bool ModulePresetList::duplicatePresets(const std::vector<const PresetListItem*>& selection) {
    assertMainThread();
    if (selection.empty()) return false;
    struct Source {
        fs::path path;
        std::string name, extension, directory, dbFolderPath;
        int64_t presetID;
    };
    // Copies of all that is needed, because the list is rebuilt before this function ends. Null
    // items are dropped here.
    std::vector<Source> sources;
    for (const PresetListItem* item : selection)
        if (item)
            sources.push_back({item->getFilePath(), item->getName(), item->getExtension(), item->getDirectory(),
                               item->getDBFolderPath(), item->getPresetID()});
    // A limit of 0 or less means no limit, expressed as the largest size_t.
    const size_t limit = maxNameLength > 0 ? static_cast<size_t>(maxNameLength) : size_t(-1);
    PresetFolder* user = root ? root->find("User", true) : nullptr;
    std::vector<std::string> newPaths;
    PresetFileFolder* firstTarget = nullptr;
    bool oneFolder = true;
    for (const Source& s : sources) {
        auto* target = dynamic_cast<PresetFileFolder*>(root ? root->findDBPathInPresets(s.dbFolderPath, true) : nullptr);
        fs::path targetPath = OX_STD::incrementCountStr(s.directory, s.name, limit, s.extension, ' ', 2);
        // With the preference on, a copy of a preset from outside "User" goes into the user folder
        // itself, not into a matching subfolder. The name is worked out a second time there, since
        // a name that is free beside the source may be taken in the user folder.
        if (preferences->get(kAlwaysSaveIntoUserFolder) && moduleName == "Presets" && user &&
            !(target && user->isSelfOrAncestorOf(target))) {
            if (auto* userFolder = dynamic_cast<PresetFileFolder*>(user)) {
                target = userFolder;
                targetPath = OX_STD::incrementCountStr(userFolder->getDirectory(), targetPath.stem().string(), limit,
                                                       targetPath.extension().string(), ' ', 2);
            }
        }
        // Each pass adds exactly one path, so an empty `newPaths` marks the first pass.
        // `oneFolder` stays true only while every copy has the same target as the first.
        if (newPaths.empty()) firstTarget = target;
        else if (target != firstTarget) oneFolder = false;
        if (!pathExists(s.path)) {
            markFolderListStaleFor(s.path);
        } else {
            // Through a temporary file: a kill never leaves part of a preset
            // under the new name.
            int error = 0;
            if (!OX_AtomicFile::copy(s.path, targetPath, false, &error))
                showError(host, "Duplicating preset failed!",
                          error == EACCES ? permissionText(host) : std::string(std::strerror(error ? error : EIO)));
        }
        if (database && target) {
            const OX_Presets::FoundID added = database->addPresetInFolder(
                target->getDirectory().string(), targetPath.stem().string(), targetPath.extension().string());
            // The favourite state is carried over by ID, so it needs the new row's ID and is
            // skipped when no row was added.
            if (added.second) database->copyFavourite(s.presetID, added.first);
        }
        newPaths.push_back(targetPath.string());
    }
    notifyPresetListChanged();
    clearMarkedPresets(true);
    bool first = true;
    // The copies become the new selection: the first one found in the list is loaded, the others
    // are only marked. Old marks were cleared above so that they do not mix with these. A copy
    // that the list does not show is passed over.
    for (const std::string& path : newPaths) {
        const PresetListItem* row = nullptr;
        for (const PresetListItem& r : items)
            if (fs::path(r.getFilePath()) == fs::path(path)) {
                row = &r;
                break;
            }
        if (!row) continue;
        if (first) {
            first = false;
            loadPreset(row);
        } else {
            markPreset(row, true);
        }
    }
    PresetFolder* selected = selectedFolderPath.empty() ? nullptr : findFolderByDBPath(selectedFolderPath);
    auto* selectedFile = dynamic_cast<PresetFileFolder*>(selected);
    // Moves the view to the copies only when all share one folder and the current selection is a
    // real directory. When a virtual folder such as a search is selected, the selection stays and
    // only the rows are rebuilt.
    if (oneFolder && firstTarget && selectedFile && selectedFile->directoryExists())
        setSelectedFolder(firstTarget, true);
    else
        rebuildPresetList(true);
    return true;
}

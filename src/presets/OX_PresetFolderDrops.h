#pragma once
// What a drop onto a folder of the preset tree carries: the folder of this
// tree that was dragged (found again by its database path), the preset files
// of dropped files and folders, and the favourites file of a dragged item
// (written into the process's promise folder when it is only promised).
//
// Threads: the editor's main thread (promise callbacks included).
#include <boost/filesystem/path.hpp>

#include <functional>
#include <string>
#include <vector>

#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_DragDrop.h"

class ModulePresetList;
class PresetFolder;

namespace OX_PresetFolderDrops {

// An entry the tree itself wrote (a folder promise), as opposed to a file
// or folder of the file system.
bool isInternal(const OX_Clipboard::Entry& entry);
// The path an entry holds; empty for entries that hold none.
std::string entryPath(const OX_Clipboard::Entry& entry);
// The number of entries of the drag that match the filter.
size_t countEntries(OX_DragDrop::Session& session, const OX_Clipboard::Filter& filter);

// The folder of the list's tree whose database path the item's
// "FolderDBPath" names; null when the item does not fit the list or names none.
PresetFolder* findDraggedFolder(const OX_Clipboard::Item* item, const ModulePresetList* list);
// The files of the dragged folder's presets, then those of each of its
// direct children.
std::vector<std::string> collectDraggedFolderPresetPaths(const OX_Clipboard::Item* item, const ModulePresetList* list);
// With `allPresetFiles` the list's accepted types, else its own file type
// (patches as "Z-Ka Preset"); "Folder" last in both.
std::vector<OX_Clipboard::Type> dropTypesOfList(const ModulePresetList* list, bool allPresetFiles);
// Every file below the directory, at any depth, that the filter accepts.
std::vector<std::string> listFilesRecursively(const boost::filesystem::path& directory,
                                              const std::function<bool(const std::string&)>& filter);
// The preset files a drop carries: presets shown by dragged tree folders,
// files below dropped directories and dropped files the list knows. With
// `allPresetFiles` every file but "._" files, else patch files only.
std::vector<std::string> collectDroppedPresetPaths(OX_DragDrop::Session* session, const ModulePresetList* list,
                                                   bool allPresetFiles);

// The item of the drag with a favourites file; null when there is none.
OX_Clipboard::Item* findFavouritesItem(OX_DragDrop::Session* session);
// The favourites file of the item: its path, or for a promise the file the
// promise wrote into the promise folder (kept in the item's "PromisedPath").
// Empty when there is none or writing it failed (logged).
boost::filesystem::path favouritesFileOfItem(OX_Clipboard::Item* item);

// A folder, author, bank, tag or search name made safe as one path or zip
// entry component: forbidden characters (the separators among them) become
// blanks, a leading "." becomes "_" (so "." and ".." cannot name a parent
// or hide a file), surrounding white space goes, and an empty result is
// `fallback`.
std::string safeFileComponent(const std::string& name, const std::string& fallback = "folder");

// The process's folder for promised files: made on first use with mkdtemp
// below $TMPDIR (else /tmp), readable by the user only. Empty when it
// cannot be made (logged).
boost::filesystem::path promiseFolder();
// Removes the promise folder with its contents (the plug-in's last unload).
void removePromiseFolder();

}  // namespace OX_PresetFolderDrops

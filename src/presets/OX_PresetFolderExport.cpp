// Folders of the preset tree on the clipboard: what a dragged folder writes
// (the directory itself, a promised folder, a promised zip), and how the
// promise is kept when the system asks for it (a copy of the presets, a zip
// of the folder subtree, a zip of a file folder's directory), with the
// question when the name is taken at the destination.
//
// Every name that becomes a path or zip-entry component goes through
// safeFileComponent: folder names come from directories, but also from
// authors, banks, tags and searches, which presets and users choose.
//
// Threads: the editor's main thread, promise callbacks included.
#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <deque>
#include <set>

#include "OrvexFrame/files/OX_AtomicFile.h"
#include "OrvexFrame/files/OX_FileArchive.h"
#include "OrvexFrame/files/OX_FileNames.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFileFolder.h"
#include "presets/OX_PresetFolder.h"
#include "presets/OX_PresetFolderDrops.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetListMessages.h"
#include "presets/OX_PresetsLog.h"

namespace fs = boost::filesystem;
using OX_PresetFolderDrops::safeFileComponent;

namespace {

// Values of exportTo's `mode`, which has a numbering of its own: the `dragMode` of
// writeToClipboard uses 2 for a packed folder, while mode 2 here is a plain folder.
constexpr int kZipMode = 3;
constexpr int kFolderMode = 2;
// Packing holds the bytes of added files until the writer flushes; this many
// held files trigger a flush, so memory stays bounded for large folders.
constexpr size_t kFlushEveryFiles = 100;

const char* typeWordOfMode(int mode) {
    if (mode == kZipMode) return "ZipArchive";
    if (mode == kFolderMode) return "Folder";
    return "File";
}

// True when `inner` is `outer` or lies below it, comparing the canonical
// paths element by element ("/a/Leads 2" is not inside "/a/Leads").
bool isSameOrInside(const fs::path& inner, const fs::path& outer) {
    // weakly_canonical also accepts a path whose tail does not exist yet, as a destination may
    // not. It resolves links and dots first, so two spellings of one place compare equal.
    boost::system::error_code ec1, ec2;
    const fs::path a = fs::weakly_canonical(inner, ec1);
    const fs::path b = fs::weakly_canonical(outer, ec2);
    if (ec1 || ec2) return false;
    auto ai = a.begin();
    // Walks the elements of `outer`; when they run out without a mismatch, `inner` is the same or
    // deeper. Inner "/a/Leads/Soft" matches all of "/a/Leads" and gives true, while inner "/a"
    // ends first and gives false. The end test must come before `*ai` is read.
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

std::string stemOf(const std::string& name) { return fs::path(name).stem().string(); }
std::string extensionOf(const std::string& name) { return fs::path(name).extension().string(); }

fs::path freeNumbered(const fs::path& folder, const std::string& stem, const std::string& extension,
                      size_t maxLength = size_t(-1)) {
    return OX_STD::incrementCountStr(folder, stem, maxLength, extension, ' ', 2);
}

// Copies the presets of the folder and, folder by folder, of its subtree;
// a name taken in the destination gets the next free number.
void copyPresetsInto(OX_Clipboard::Item* item, const fs::path& targetDirectory, PresetFolder& folder,
                     size_t maxNameLength) {
    fs::create_directories(targetDirectory);
    // Presets whose name is taken wait here until the rest of this folder and its subfolders are
    // placed, so that a numbered copy cannot take a name another preset carries itself. With two
    // "Pad.vxp" and one "Pad 2.vxp", numbering the second "Pad.vxp" at once could claim "Pad
    // 2.vxp" first.
    std::vector<fs::path> kept;
    const auto copyOne = [&](const fs::path& source, const fs::path& destination) {
        // Through a temporary file, so an export cut short leaves no partial
        // preset under its name.
        int error = 0;
        // A failed copy throws, which ends the whole export and is caught in exportTo. When the
        // copy gives no error number, EIO stands in, since a code of 0 would read as success.
        if (!OX_AtomicFile::copy(source, destination, false, &error))
            throw fs::filesystem_error("cannot copy the preset", source, destination,
                                       boost::system::error_code(error ? error : EIO, boost::system::generic_category()));
        if (item) item->setUserData(destination.string(), source.string());
    };
    for (const PresetListItem& row : folder.getPresets()) {
        const fs::path source = row.getFilePath();
        const fs::path destination = targetDirectory / source.filename();
        // Containment both ways means one and the same file: the export goes to the directory the
        // preset already lives in. This must be tested before pathIsTaken, which would find the
        // preset itself there and lead to a numbered duplicate.
        if (isSameOrInside(source, destination) && isSameOrInside(destination, source)) continue;
        if (!OX_STD::pathIsTaken(destination))
            copyOne(source, destination);
        else
            kept.push_back(source);
    }
    for (PresetFolder* child : folder.getChildFolders())
        copyPresetsInto(item, targetDirectory / safeFileComponent(child->getFileName()), *child, maxNameLength);
    // A maxNameLength of 0 stands for no limit and becomes the largest size_t; exportContents
    // passes 0 when there is no list.
    for (const fs::path& source : kept)
        copyOne(source, freeNumbered(targetDirectory, source.stem().string(), source.extension().string(),
                                     maxNameLength ? maxNameLength : size_t(-1)));
}

}  // namespace

// ---- Writing dragged folders ----------------------------------------------------------------

void PresetFolder::writeToClipboard(OX_Clipboard::Clipboard* clipboard, OX_Clipboard::Promiser* promiser,
                                    int dragMode) {
    ModulePresetList* list = getPresetList();
    if (!clipboard || !list) return;
    OX_Clipboard::Item item;
    std::string dropName;
    // No file is written here: the item holds only the promiser, and exportTo makes the files
    // later. A dragMode other than 2 promises a plain folder.
    if (dragMode == 2) {
        item.addPointer(promiser, OX_Clipboard::FileFlavour, OX_Clipboard::PackedFolder);
        dropName = safeFileComponent(getFileName()) + ".zip";
    } else {
        item.addPointer(promiser, OX_Clipboard::FileFlavour, OX_Clipboard::Folder);
        dropName = safeFileComponent(getFileName());
        item.addText(getDBPath(), OX_Clipboard::FolderDBPath);
    }
    // exportTo reads this back as a std::string, so the key and the stored type must match there.
    item.setUserData(OX_Clipboard::kDropName, dropName);
    item.addPresetListInfo(*list);
    clipboard->addItem(std::move(item));
}

// This folder is a directory on disk, so modes 0 and 1 hand over the directory itself and need no
// promise. Mode 2 promises a zip, and another mode leaves the clipboard untouched.
void PresetFileFolder::writeToClipboard(OX_Clipboard::Clipboard* clipboard, OX_Clipboard::Promiser* promiser,
                                        int dragMode) {
    ModulePresetList* list = getPresetList();
    if (!clipboard || !list) return;
    OX_Clipboard::Item item;
    if (dragMode == 0 || dragMode == 1) {
        item.addFile(directory.string(), OX_Clipboard::Folder);
    } else if (dragMode == 2) {
        item.addPointer(promiser, OX_Clipboard::FileFlavour, OX_Clipboard::PackedFolder);
        item.setUserData(OX_Clipboard::kDropName, safeFileComponent(getFileName()) + ".zip");
    } else {
        return;
    }
    item.addPresetListInfo(*list);
    clipboard->addItem(std::move(item));
}

// ---- Keeping the promise ---------------------------------------------------------------------------

PresetFolder::Path PresetFolder::exportTo(OX_Clipboard::Item* item, int mode, const Path& targetFolder) {
    // Called from the system's promise callback: nothing may escape from here.
    try {
        const char* typeWord = typeWordOfMode(mode);
        const std::string* dropName = item ? item->findUserData<std::string>(OX_Clipboard::kDropName) : nullptr;
        // The name proposed at drag time wins over the folder's own. It passes through
        // safeFileComponent again because it is joined to targetFolder just below.
        std::string name = safeFileComponent(dropName ? *dropName : getFileName());
        // Without a proposed name the archive still gets its extension.
        if (mode == kZipMode && extensionOf(name) != ".zip") name += ".zip";
        Path target = targetFolder / name;
        if (OX_STD::pathIsTaken(target)) {
            bool offerReplace = true;
            if (mode == kFolderMode)
                for (const PresetListItem& row : getPresets())
                    if (isSameOrInside(row.getDirectory(), target)) {
                        // Replacing would delete this folder's own presets.
                        offerReplace = false;
                        break;
                    }
            // An archive takes a free number without asking. "Leads.zip" is split into "Leads" and
            // ".zip", so the number stands before the extension.
            if (mode == kZipMode) {
                target = freeNumbered(targetFolder, stemOf(name), extensionOf(name));
            } else {
                ModulePresetList* list = getPresetList();
                OX_PresetListHost* host = list ? list->getHost() : nullptr;
                const std::string title = MPL_detail::fillTemplate(host, "{type} already exists", {{"type", typeWord}});
                const std::string text = MPL_detail::fillTemplate(
                    host, "At '{path}' {type} '{name}' already exists",
                    {{"path", targetFolder.string()}, {"type", typeWord}, {"name", name}});
                std::vector<std::string> buttons;
                if (offerReplace) buttons.push_back("Replace");
                buttons.push_back("Keep Both");
                buttons.push_back("Stop");
                // Without a list or host nobody can be asked, so "Keep Both" is assumed, the
                // answer that deletes nothing.
                const std::string answer = host ? host->showMessageBoxWithButtons(title, text, buttons, 2) : "Keep Both";
                if (answer == "Replace" && offerReplace) {
                    // Moves the old one aside within the same folder, then deletes it. If the
                    // rename fails, it throws while the old one is still complete; deleting in
                    // place could stop halfway with the name still taken.
                    Path aside = targetFolder / (".delete." + name);
                    if (OX_STD::pathIsTaken(aside)) aside = freeNumbered(targetFolder, ".delete." + name, "");
                    fs::rename(target, aside);
                    fs::remove_all(aside);
                } else if (answer == "Keep Both") {
                    // A folder name is numbered as a whole, since a dot in it starts no extension:
                    // "Vol.1" split like a file name would get its number before ".1".
                    target = mode == kFolderMode ? freeNumbered(targetFolder, name, "")
                                                 : freeNumbered(targetFolder, stemOf(name), extensionOf(name));
                } else if (answer == "Stop" || answer.empty()) {
                    // A dismissed question writes nothing either.
                    return {};
                }
            }
        }
        if (mode == kZipMode) {
            if (!writeZipArchive(target)) return {};
        } else {
            exportContents(item, mode, target);
        }
        return target;
    } catch (const std::exception& e) {
        OX_PresetsLog::format("ERROR: export of '{}' to '{}' failed: {}", getName(), targetFolder.string(), e.what());
        return {};
    }
}

void PresetFolder::exportContents(OX_Clipboard::Item* item, int, const Path& target) {
    ModulePresetList* list = getPresetList();
    copyPresetsInto(item, target, *this, list ? static_cast<size_t>(list->getMaxNameLength()) : 0);
}

// Adds one preset and notes its bare name, without the directory, since `namesAdded` covers one
// archive directory at a time. A file that fails is logged and its name stays free for a later
// one.
bool PresetFolder::addFileToArchive(OX_FileArchive::Writer& writer, const std::string& archiveDirectory,
                                    const std::string& entryName, const std::string& source,
                                    std::vector<std::string>& namesAdded) {
    const std::string entry = archiveDirectory.empty() ? entryName : archiveDirectory + "/" + entryName;
    const bool added = writer.addFile(entry, source, false);
    if (added)
        namesAdded.push_back(entryName);
    else
        OX_PresetsLog::format("ERROR: Could not add file '{}' to archive '{}'", source, writer.getPath());
    // Writes out the held bytes after each preset, so they do not pile up over a large tree.
    writer.flush();
    return added;
}

// Walks the folder tree breadth first with a queue and writes each folder as a directory entry
// followed by its presets. The result is false when the archive cannot be created, opened or
// closed; a single folder or preset that fails is logged and left out.
bool PresetFolder::writeZipArchive(const Path& target) {
    std::unique_ptr<OX_FileArchive::Writer> writer = OX_FileArchive::Writer::create(OX_FileArchive::Type::ZIP);
    if (!writer || !writer->open(target.string())) {
        OX_PresetsLog::format("ERROR: could not create zip archive at '{}'.", target.string());
        return false;
    }
    // A folder still to be written, with its full path inside the archive.
    struct Pending {
        PresetFolder* folder;
        std::string directory;
    };
    // The top directory carries the folder's name, so unpacking gives one folder: "Leads", then
    // "Leads/Soft" for its child "Soft".
    std::deque<Pending> queue{{this, safeFileComponent(getName())}};
    while (!queue.empty()) {
        // Copied, because pop_front destroys the element while its values are still needed below.
        const Pending next = queue.front();
        queue.pop_front();
        // A directory that is refused takes its presets and its whole subtree with it, as its
        // children are queued further down; the folders already queued go on.
        if (!writer->addDirectory(next.directory)) {
            OX_PresetsLog::format("ERROR: Could not add dir '{}' to archive '{}'.", next.directory, target.string());
            continue;
        }
        std::vector<std::string> added;
        std::vector<std::string> setAside;
        for (const PresetListItem& row : next.folder->getPresets()) {
            const std::string source = row.getFilePath();
            const std::string entryName = safeFileComponent(fs::path(source).filename().string(), "preset");
            // The first preset of a name keeps it, and later ones wait until every row has been
            // seen. From "Pad.vxp", "Pad.vxp" and "Pad 2.vxp" the second "Pad.vxp" waits, "Pad
            // 2.vxp" goes in unchanged, and the loop below finds n = 2 taken and writes "Pad
            // 3.vxp".
            if (std::find(added.begin(), added.end(), entryName) == added.end())
                addFileToArchive(*writer, next.directory, entryName, source, added);
            else
                setAside.push_back(source);
        }
        for (const std::string& source : setAside) {
            const std::string file = safeFileComponent(fs::path(source).filename().string(), "preset");
            const std::string stem = stemOf(file), extension = extensionOf(file);
            std::string entryName;
            for (int n = 2;; ++n) {
                entryName = stem + " " + std::to_string(n) + extension;
                if (std::find(added.begin(), added.end(), entryName) == added.end()) break;
            }
            addFileToArchive(*writer, next.directory, entryName, source, added);
        }
        for (PresetFolder* child : next.folder->getChildFolders())
            queue.push_back({child, next.directory + "/" + safeFileComponent(child->getName())});
    }
    // A zip's central directory stands at the end of the file, so the archive is complete only
    // once close has succeeded.
    if (!writer->close()) {
        OX_PresetsLog::format("ERROR: could not create zip archive at '{}'.", target.string());
        return false;
    }
    return true;
}

// Packs the directory itself rather than the rows of the list: a reader presents it as an archive,
// and its entries are copied one by one into a zip. A failure to load or open ends the packing; an
// entry that fails is logged and skipped.
void PresetFileFolder::exportContents(OX_Clipboard::Item*, int, const Path& target) {
    try {
        std::unique_ptr<OX_FileArchive::Writer> writer = OX_FileArchive::Writer::create(OX_FileArchive::Type::ZIP);
        if (!writer) {
            OX_PresetsLog::printf("ERROR: pack failed, could not create writer");
            return;
        }
        std::unique_ptr<OX_FileArchive::Reader> reader = OX_FileArchive::Reader::create(directory.string());
        if (!reader) {
            OX_PresetsLog::format("ERROR: pack failed, source dir '{}' has not archive format or doesn't exists.",
                                  directory.string());
            return;
        }
        OX_PresetsLog::format("packing '{}' into '{}'", directory.string(), target.string());
        // The source is listed before the target is opened, so a directory that cannot be loaded
        // leaves no empty archive behind.
        if (!reader->load(directory.string(), OX_FileArchive::Reader::RootPathType::Folder)) {
            OX_PresetsLog::format("ERROR: pack failed, could not load source file list for '{}'.", directory.string());
            return;
        }
        if (!writer->open(target.string())) {
            OX_PresetsLog::format("ERROR: pack failed, writer could not create archive at '{}'.", target.string());
            return;
        }
        for (const OX_FileArchive::Entry& entry : reader->entries()) {
            // The entry's own flag: an empty file stays a file.
            if (entry.isDir) {
                if (!writer->addDirectory(entry.path))
                    OX_PresetsLog::format("Error: could not add dir '{}' to archive '{}'.", entry.path, target.string());
                continue;
            }
            // No value means that the read failed; an empty buffer is a valid empty file.
            std::optional<OX_FileView::Buffer> bytes = reader->readFile(entry.path);
            if (!bytes) {
                OX_PresetsLog::format("Error: could not get file '{}' in archive '{}'.", entry.path, directory.string());
                continue;
            }
            if (!writer->addData(entry.path, std::move(*bytes), false))
                OX_PresetsLog::format("Error: could not write file '{}' to archive '{}'.", entry.path, target.string());
            if (writer->heldCount() >= kFlushEveryFiles) writer->flush();
        }
        if (!writer->close())
            OX_PresetsLog::format("ERROR: pack failed, writer could not create archive at '{}'.", target.string());
    } catch (const std::exception& e) {
        OX_PresetsLog::format("ERROR: pack failed, {}.", e.what());
    }
}

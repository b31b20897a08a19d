// The preset database following the disk: the lock holder's database applies
// the folder observer's batches to its rows, without a full scan. Events that
// arrive while the database is not ready are logged and answered by one scan
// once it is (none when a full scan that has not yet read the disk will find
// them); an inconclusive batch rebuilds the folder cache and rescans the
// folders incrementally.
//
// Every file operation is judged by where the file ends up: a rename or move
// to a name that is no preset, or out of every preset root, removes the row;
// one from an unknown file (or from outside the roots) to a preset adds it; a
// modified file's row is replaced in one transaction under its old ID, so a
// failed read keeps the old row.
//
// Threads: the main thread (the observer delivers on the main run loop, like
// the timer that reports states).
#include <boost/filesystem/path.hpp>

#include <utility>

#include "clipboard/OX_ClipboardTypes.h"
#include "presets/OX_PresetDatabaseImpl.h"
#include "presets/OX_PresetFileType.h"
#include "presets/OX_PresetFormats.h"
#include "presets/OX_PresetsLog.h"

namespace fs = boost::filesystem;
using OX_FilesystemObserver::Path;

namespace OX_Presets {

namespace {

// A database folder path without a trailing "/".
std::string trimmed(std::string path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

bool Database::Impl::holdsLock() const { return lock.path.empty() || lock.isLocked(); }

void Database::Impl::startObserver() {
    if (observer || isMemory() || roots.empty() || !holdsLock()) return;
    std::vector<fs::path> folders;
    for (const auto& root : roots) folders.emplace_back(root.second);
    // Changes this process makes are seen too: every reaction below finds
    // nothing to do for a file whose row the process already changed.
    observer = OX_FilesystemObserver::FSEventObserver::create(true, 0.0);
    if (!observer->observe(folders)) {
        OX_PresetsLog::printf("ERROR: the preset folders cannot be watched; changes on disk need a rescan.");
        observer.reset();
        return;
    }
    observer->addListener(this);
}

void Database::Impl::stopObserver() {
    if (!observer) return;
    observer->removeListener(this);
    observer.reset();
}

bool Database::Impl::eventAllowed(const std::string& message) {
    if (!holdsLock()) return false;
    if (state.load() == kReady) return true;
    OX_PresetsLog::printf("%s", message.c_str());
    // The change was made before its event came: a full scan that has not
    // yet read the disk finds it, and needs no second scan after it.
    if (!coveredByStartingScan()) changesBlocked = true;
    return false;
}

std::string Database::Impl::productOfDatabase() const {
    // The file is named after the sub-product: "<sub>_Presets.presetsdb".
    const std::string stem = fs::path(databasePath).stem().string();
    return stem.size() > 8 ? stem.substr(0, stem.size() - 8) : stem;
}

bool Database::Impl::isIndexedPreset(const std::string& path) const {
    // Only files a row can reopen: by the format's own extension (see the scan).
    const int32_t format = presetFormatOfPath(path);
    return format != 0 && fs::path(path).extension().string() == presetFormatExtension(format) &&
           isNotResourceForkFile(path) && rootOf(fs::path(path).parent_path().string());
}

void Database::Impl::addCreatedFile(const std::string& path) {
    if (!isIndexedPreset(path)) return;
    const int32_t type = OX_Parser::determinteTypeFromFile(path, productOfDatabase()).type;
    const bool preset = type == OX_Clipboard::NativePatch ||
                        (type != 0 && OX_Clipboard::isTypeOf(static_cast<OX_Clipboard::Type>(type), OX_Clipboard::Preset));
    if (!preset) return;
    // Within a batch the new files are added together at its end, in one
    // transaction (a folder of presets copied in is one write, not one per file).
    if (inEventBatch) {
        createdInBatch.push_back(path);
        return;
    }
    addCreatedFiles({path});
}

void Database::Impl::addCreatedFiles(const std::vector<std::string>& paths) {
    int added = 0;
    try {
        OX_Sqlite::Transaction transaction(*connection);
        for (const std::string& path : paths) {
            if (findPresetIDForFile(*connection, path).second) continue;
            const fs::path p(path);
            if (addPresetInFolder(*connection, p.parent_path().string(), p.stem().string(), p.extension().string())
                    .second)
                ++added;
        }
        transaction.commit();
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::sqliteError(e);
        return;
    }
    if (added == 0) return;
    bumpChangeCounter(*connection);
    displayChanged = listChanged = true;
}

void Database::Impl::removeFileRow(const std::string& path) {
    const FoundID found = findPresetIDForFile(*connection, path);
    if (found.second) deletePreset(*connection, found.first, false);
    displayChanged = listChanged = true;
}

void Database::Impl::pathCreated(const Path& path, bool isDirectory) {
    if (!eventAllowed(fmt::format("-creation of '{}' blocked.", path.string()))) return;
    if (isDirectory) {
        foldersChanged = rescanNeeded = true;
        return;
    }
    addCreatedFile(path.string());
}

void Database::Impl::pathRemoved(const Path& path, bool isDirectory) {
    if (!eventAllowed(fmt::format("-removal of '{}' blocked.", path.string()))) return;
    if (isDirectory) {
        const std::string dbPath = trimmed(toDatabasePath(path.string()));
        if (!dbPath.empty()) facade->deletePresetsInFolder(dbPath);
        listChanged = foldersChanged = true;
        return;
    }
    removeFileRow(path.string());
}

void Database::Impl::pathModified(const Path& path, bool isDirectory) {
    if (!eventAllowed(fmt::format("-modification of '{}' blocked.", path.string()))) return;
    if (isDirectory) return;
    const FoundID found = findPresetIDForFile(*connection, path.string());
    if (!found.second) return;
    // The row again from the file, under its ID and with its marks; both
    // steps in one transaction, so a file that cannot be read keeps its row.
    try {
        OX_Sqlite::Transaction transaction(*connection);
        deletePresetRows(*connection, found.first, true);
        if (!addPresetFileInRoot(*connection, path.string(), found.first, true).second) {
            transaction.rollback();
            return;
        }
        transaction.commit();
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::sqliteError(e);
        return;
    }
    bumpChangeCounter(*connection);
    displayChanged = true;
}

void Database::Impl::moveOrRename(const Path& from, const Path& to, bool isDirectory, bool rename) {
    if (isDirectory) {
        const std::string oldPath = trimmed(toDatabasePath(from.string()));
        const std::string newPath = trimmed(toDatabasePath(to.string()));
        if (!oldPath.empty() && !newPath.empty()) facade->movePresetFolder(oldPath, newPath, true);
        else if (!oldPath.empty()) facade->deletePresetsInFolder(oldPath);  // out of every root
        else if (!newPath.empty()) rescanNeeded = true;                     // into a root
        foldersChanged = true;
        if (oldPath.empty() != newPath.empty()) listChanged = true;
        return;
    }
    const FoundID found = findPresetIDForFile(*connection, from.string());
    if (!found.second) {
        addCreatedFile(to.string());  // an unknown file became a preset
        return;
    }
    const bool sameFormat = presetFormatOfPath(from.string()) == presetFormatOfPath(to.string());
    if (!isIndexedPreset(to.string()) || !sameFormat) {
        // "Bass.vxp" -> "Bass.vxp.bkp", or out of every root: no preset any more.
        removeFileRow(from.string());
        addCreatedFile(to.string());
        return;
    }
    // A file renamed over another preset replaced it.
    if (const FoundID replaced = findPresetIDForFile(*connection, to.string());
        replaced.second && replaced.first != found.first)
        deletePreset(*connection, replaced.first, false);
    if (rename)
        facade->renamePreset(found.first, to.stem().string());
    else
        facade->setPresetPath(found.first, trimmed(toDatabasePath(to.parent_path().string())));
    displayChanged = listChanged = true;
}

void Database::Impl::pathRenamed(const Path& from, const Path& to, bool isDirectory) {
    if (!eventAllowed(fmt::format("-renaming of '{}' to '{}' blocked.", from.string(), to.string()))) return;
    moveOrRename(from, to, isDirectory, true);
}

void Database::Impl::pathMoved(const Path& from, const Path& to, bool isDirectory) {
    if (!eventAllowed(fmt::format("-moving of '{}' to '{}' blocked.", from.string(), to.string()))) return;
    moveOrRename(from, to, isDirectory, false);
}

bool Database::Impl::eventBatchBegin() {
    const bool holder = holdsLock();
    if (holder && !changesBlocked) {
        displayChanged = listChanged = foldersChanged = rescanNeeded = false;
        createdInBatch.clear();
        inEventBatch = true;
    }
    return holder;
}

void Database::Impl::eventBatchEnd(bool inconclusive) {
    inEventBatch = false;
    const std::vector<std::string> created = std::exchange(createdInBatch, {});
    if (!holdsLock()) return;
    if (changesBlocked) {
        if (state.load() != kReady) {
            OX_PresetsLog::printf("NOTE: file system changes blocked by database scan.");
            return;
        }
        changesBlocked = false;
        facade->startScan(false, false, false);
        return;
    }
    // Blocked, and the full scan on its way finds them.
    if (state.load() != kReady) return;
    if (inconclusive) {
        // The batch's row changes may be incomplete: find them by scanning.
        OX_PresetsLog::printf("NOTE: Encountered inconclusive filesystem event, rescan is required.");
        rebuildFolderCache();
        facade->startScan(false, false, true);
        return;
    }
    if (!created.empty()) addCreatedFiles(created);
    const std::vector<DatabaseUpdatesDelegate*> targets(delegates);
    if (foldersChanged) {
        rebuildFolderCache();
        for (DatabaseUpdatesDelegate* d : targets) d->handlePresetFoldersChanged(facade, true);
    }
    if (displayChanged)
        for (DatabaseUpdatesDelegate* d : targets) d->handlePresetDisplayChanged(facade);
    if (listChanged)
        for (DatabaseUpdatesDelegate* d : targets) d->handlePresetListChanged(facade);
    if (rescanNeeded) facade->startScan(false, false, true);
}

OX_FilesystemObserver::Listener& Database::fileEventListener() { return *impl; }

const OX_FilesystemObserver::FSEventObserver* Database::getFileObserver() const { return impl->observer.get(); }

}  // namespace OX_Presets

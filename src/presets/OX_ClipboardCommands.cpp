// The copy and move commands of pastes and drops into a preset folder, and
// the message about clipboard items the list cannot use. See the header for
// what is refused and why.
#include "presets/OX_ClipboardCommands.h"

#include <boost/filesystem/operations.hpp>

#include <cstring>
#include <exception>
#include <optional>

#include "guihost/OX_DialogHost.h"
#include "OrvexFrame/files/OX_FileNames.h"
#include "OrvexFrame/files/OX_AtomicFile.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetFolder.h"
#include "presets/OX_PresetListItem.h"
#include "presets/OX_PresetsLog.h"

namespace fs = boost::filesystem;

namespace OX_Clipboard_Detail {

namespace {

// One trailing separator goes ("Bass/" names the folder Bass).
std::string trimSeparator(std::string path) {
    // The size test keeps the root "/" whole. Without the trim, fs::path("Bass/").filename() would
    // not give "Bass", and the target built from it would miss the folder's name.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool exists(const std::string& path) { return OX_STD::pathIsTaken(path); }

// With no list the result is null, and the callers then do the file work alone, without rows or
// favourite marks.
OX_Presets::Database* readyDatabase(ModulePresetList* list) { return list ? list->getDatabase(1) : nullptr; }

// Zero without a list, which uniqueTarget reads as no limit.
uint64_t nameLimit(ModulePresetList* list) { return list ? list->getMaxNameLength() : 0; }

// A folder command whose target lies in its own source would copy (or move)
// the folder into itself without end.
bool intoItself(const CommandItem& command) {
    // Only folder commands are tested: a file has nothing below it, and a database folder has an
    // empty source. The effective target is what counts, so the test belongs after any renaming.
    return command.kind == KindFolder && isSameOrInside(command.effectiveTarget, command.source);
}

}  // namespace

// Compares resolved paths component by component, not as text, so "/P/Bass 2" does not count as
// inside "/P/Bass". Outer must run out first: "/P/Bass/Old" against "/P/Bass" matches all three
// outer components and gives true.
bool isSameOrInside(const std::string& inner, const std::string& outer) {
    boost::system::error_code ec;
    // The weakly canonical form also accepts a path whose last parts do not exist yet, which is
    // normal for a target about to be made.
    const fs::path a = fs::weakly_canonical(inner, ec);
    if (ec) return false;
    const fs::path b = fs::weakly_canonical(outer, ec);
    if (ec) return false;
    auto ia = a.begin();
    for (auto ib = b.begin(); ib != b.end(); ++ib, ++ia) {
        // Inner is the shorter path here, so it is a parent of outer and not inside it. The test
        // also keeps ia from being read past its end.
        if (ia == a.end()) return false;
        if (*ib == "." && std::next(ib) == b.end()) break;  // a trailing separator
        if (*ia != *ib) return false;
    }
    return true;
}

// ---- Commands ----------------------------------------------------------------------------

void CommandItem::uniqueTarget(uint64_t maxNameLength) {
    const fs::path made(effectiveTarget);
    const fs::path folder = made.parent_path();
    switch (kind) {
        case KindFile:
            // Stem and extension go in apart so that the count lands before the extension, as in
            // "Kick 2.vxp". A limit of 0 becomes the largest size_t.
            effectiveTarget = OX_STD::incrementCountStr(folder, made.stem().string(),
                                                        maxNameLength ? size_t(maxNameLength) : size_t(-1),
                                                        made.extension().string(), ' ', 2)
                                  .string();
            break;
        case KindFolder:
            // The whole name is passed with an empty extension, because a dot in a folder name
            // such as "Kit v1.5" starts no extension.
            effectiveTarget =
                OX_STD::incrementCountStr(folder, made.filename().string(), size_t(-1), "", ' ', 2).string();
            break;
        case KindDatabaseFolder: {
            const std::string name = made.filename().string();
            // The number is added to the full original name on each try, so a taken "Bass 2"
            // becomes "Bass 2 1" and does not count on to "Bass 3".
            const auto free =
                OX_STD::uniquePath(folder, made, [&](int n) { return name + " " + std::to_string(n); }, 1);
            if (free) effectiveTarget = free->string();
            break;
        }
    }
}

// Builds one command per path and records what the target looks like now. Nothing is changed on
// disk. Both execute methods look at the disk again, since commands of one batch can take each
// other's names.
void CommandList::addPaths(const std::vector<std::string>& paths, const std::string& targetFolder) {
    OX_Presets::Database* db = readyDatabase(list);
    for (const std::string& given : paths) {
        CommandItem c;
        boost::system::error_code ec;
        // The error code form keeps a missing path from throwing; such a path becomes a file
        // command with no known row. Links are followed here, so a link to a folder counts as a
        // folder.
        const fs::file_status status = fs::status(given, ec);
        c.source = trimSeparator(given);
        if (fs::is_directory(status)) {
            c.kind = KindFolder;
            c.detail = FolderDetail{db ? db->containsScannedFolder(c.source) : false};
        } else {
            c.kind = KindFile;
            FileDetail file;
            if (db && fs::is_regular_file(status)) {
                // The second member tells whether a row was found. It is kept as known, and the ID
                // is used only when known is set.
                const OX_Presets::FoundID found = db->findPresetIDForFile(c.source);
                file = FileDetail{found.first, found.second};
            }
            c.detail = file;
        }
        c.target = trimSeparator((fs::path(targetFolder) / fs::path(c.source).filename()).string());
        c.effectiveTarget = c.target;
        // This test comes before the one for a taken target, because a source pasted into its own
        // folder would find itself there. "/P/Kick.vxp" into "/P" gives the target "/P/Kick.vxp"
        // and so StateSame, which conflicts() does not report.
        if (fs::path(c.target).lexically_normal() == fs::path(c.source).lexically_normal())
            c.state = StateSame;
        else
            c.state = exists(c.target) ? StateExists : StateFree;
        items.push_back(std::move(c));
    }
}

// Source stays empty because the folder exists only in the database. The command keeps the bare
// pointer until executeCopy reads its presets, so the folder must live that long.
void CommandList::addDatabaseFolder(PresetFolder* folder, const std::string& targetFolder) {
    if (!folder) return;
    CommandItem c;
    c.kind = KindDatabaseFolder;
    c.detail = DatabaseFolderDetail{folder};
    c.target = trimSeparator((fs::path(targetFolder) / folder->getDisplayName()).string());
    c.effectiveTarget = c.target;
    c.state = exists(c.target) ? StateExists : StateFree;
    items.push_back(std::move(c));
}

// The pointers lead into items, so adding another command may reallocate the vector and leave them
// dangling.
std::vector<CommandItem*> CommandList::conflicts() {
    std::vector<CommandItem*> found;
    for (CommandItem& c : items)
        if (c.state == StateExists) found.push_back(&c);
    return found;
}

// Turns the user's choice into marks on the commands, before either execute method places
// anything. A command marked unique is held back for a second pass or renamed before it is placed.
void CommandList::prepare(ConflictChoice choice) {
    for (CommandItem& c : items) {
        switch (choice) {
            case ChoiceNone:
            case ChoiceSkip:
                if (c.state == StateSame) c.unique = true;
                break;
            case ChoiceReplace:
                // A source that is its own target must not be trashed as the thing to replace, so
                // it is marked for a new name instead.
                if (c.state == StateSame) c.unique = true;
                // What the command would replace goes to the trash (rows and
                // tree follow); when it stays, the command takes a new name.
                if (c.state == StateExists && list) list->trashFolderAtPath(c.effectiveTarget);
                break;
            case ChoiceKeepBoth:
                if (c.state == StateExists || c.state == StateSame) c.unique = true;
                break;
            case ChoiceStop:
                break;
        }
    }
}

// ---- Copy -------------------------------------------------------------------------------------

bool expandFolder(std::vector<CopyTask>& work, const std::string& source, const std::string& target,
                  OX_Presets::Database* db) {
    // Subfolders are collected and made after the loop, while files only become tasks. The top
    // target itself is left to executeCopy, which also runs the tasks later.
    std::vector<std::string> folders;
    for (fs::directory_iterator it(source), end; it != end; ++it) {
        const fs::path entry = it->path();
        // A linked folder is never entered: it may lead back into the copy.
        if (fs::is_symlink(fs::symlink_status(entry)) && fs::is_directory(fs::status(entry))) continue;
        // The status follows links, so a link to a file is copied as a file. Broken links, sockets
        // and the like match neither branch below and are left out.
        const fs::file_status status = fs::status(entry);
        const std::string into = (fs::path(target) / entry.filename()).string();
        if (fs::is_regular_file(status)) {
            CopyTask task;
            task.item.source = entry.string();
            task.item.target = into;
            task.item.effectiveTarget = into;
            task.item.kind = KindFile;
            task.item.expanded = 1;
            FileDetail file;
            if (db) {
                const OX_Presets::FoundID found = db->findPresetIDForFile(entry.string());
                file = FileDetail{found.first, found.second};
            }
            task.item.detail = file;
            work.push_back(std::move(task));
        } else if (fs::is_directory(status)) {
            folders.push_back(into);
            // The recursion may make a deeper folder before its parent is reached below. For "A/B"
            // it makes "A/B" along with the missing "A", and the later call for "A" then finds it
            // there without an error.
            expandFolder(work, entry.string(), into, db);
        }
    }
    for (const std::string& folder : folders) {
        boost::system::error_code ec;
        fs::create_directories(folder, ec);
        if (ec && !fs::is_directory(folder)) {
            OX_PresetsLog::format("ERROR: Can not create folder '{}' - {}.", folder, ec.message());
            return false;
        }
    }
    return true;
}

// The presets may lie in many folders on disk, and all of them land flat in target. Two with the
// same file name get the same target here; executeCopy sorts that out when it runs the tasks.
void expandDatabaseFolder(std::vector<CopyTask>& work, PresetFolder* folder, const std::string& target) {
    if (!folder) return;
    for (const PresetListItem& row : folder->getPresets()) {
        CopyTask task;
        task.item.source = row.getFilePath();
        task.item.target = (fs::path(target) / fs::path(task.item.source).filename()).string();
        task.item.effectiveTarget = task.item.target;
        task.item.kind = KindFile;
        task.item.expanded = 1;
        // Each preset comes from a database row, so its ID is known without a lookup by path.
        task.item.detail = FileDetail{row.getPresetID(), true};
        work.push_back(std::move(task));
    }
}

// The file is copied first and the row added after, so a failed copy leaves no row without a file.
void copyFileTask(OX_Presets::Database* db, bool& fileCopied, CopyTask& task, CommandItem* origin) {
    // Through a temporary file: a paste cut short leaves no partial preset
    // under the name (which a second paste would then pass over as taken).
    int error = 0;
    if (!OX_AtomicFile::copy(task.item.source, task.item.effectiveTarget, false, &error)) {
        OX_PresetsLog::format("ERROR: Can not copy '{}' to '{}' - {}.", task.item.source, task.item.effectiveTarget,
                              std::strerror(error ? error : EIO));
        if (origin) origin->ok = false;
        return;
    }
    // Set before the database work, since the file is on disk whatever the database then does.
    fileCopied = true;
    if (!db) return;
    const fs::path copied(task.item.effectiveTarget);
    const OX_Presets::FoundID added =
        db->addPresetInFolder(copied.parent_path().string(), copied.stem().string(), copied.extension().string());
    const FileDetail* file = std::get_if<FileDetail>(&task.item.detail);
    // The favourite mark needs a row on both sides: the new one for the copy and a known one for
    // the source.
    if (added.second && file && file->known) db->copyFavourite(file->presetID, added.first);
}

// With a database, every command is first broken down into single file tasks, so that each copy
// can get its row and favourite mark. Without one, whole files and folders are copied directly.
// Either way, names that are free go first and names that need a number go second.
bool CommandList::executeCopy(ConflictChoice choice) {
    prepare(choice);
    OX_Presets::Database* db = readyDatabase(list);
    const uint64_t limit = nameLimit(list);
    bool folderProcessed = false;
    bool fileCopied = false;
    const auto passedOver = [&](CommandItem& c) {
        // This uses the state recorded when the command was added. A target taken only since then
        // is not skipped but gets a new name further down. A skipped command keeps its ok.
        c.skipped = c.state == StateExists && choice == ChoiceSkip;
        return c.skipped;
    };

    if (db) {
        std::vector<CopyTask> work;
        for (CommandItem& c : items) {
            if (passedOver(c)) continue;
            if (c.kind == KindDatabaseFolder) {
                if (exists(c.effectiveTarget)) c.uniqueTarget(limit);
                boost::system::error_code ec;
                fs::create_directory(c.effectiveTarget, ec);
                // An error alone is not a failure as long as the folder is there afterwards.
                if (!ec || fs::is_directory(c.effectiveTarget)) {
                    expandDatabaseFolder(work, c.databaseFolder().folder, c.effectiveTarget);
                    folderProcessed = true;
                } else {
                    c.ok = false;
                }
            } else if (c.kind == KindFolder) {
                // The new name must be settled before expandFolder runs, because the targets of
                // all tasks below are built from effectiveTarget.
                if (c.unique || exists(c.effectiveTarget)) c.uniqueTarget(limit);
                folderProcessed = true;
                // Tested after the renaming, so a folder can be duplicated beside itself:
                // "/P/Bass" pasted into "/P" has become "/P/Bass 2", which is not inside its
                // source.
                if (intoItself(c)) {
                    OX_PresetsLog::format("ERROR: Can not copy folder '{}' into itself.", c.source);
                    c.ok = false;
                    continue;
                }
                // The target folder is made first, so an empty source folder
                // is copied as an empty folder.
                bool expanded = false;
                try {
                    // For a folder the database has not scanned, null saves a row lookup per file.
                    // The copies still get rows, as copyFileTask receives db itself.
                    expanded = expandFolder(work, c.source, c.effectiveTarget, c.folder().inDatabase ? db : nullptr);
                } catch (const std::exception& e) {
                    OX_PresetsLog::format("ERROR: Can not copy folder '{}' - {}.", c.source, e.what());
                }
                if (expanded) {
                    c.ok = OX_FilesystemSupport::createDirectory(c.effectiveTarget);
                } else {
                    c.ok = false;
                }
            } else {
                // The task holds a copy of the command and a pointer back to it, so items must not
                // grow while work is in use.
                work.push_back(CopyTask{c, &c});
            }
        }
        std::vector<CopyTask> setAside;
        for (CopyTask& task : work) {
            // Tested right before each copy, so clashes within the batch show up too. With
            // "/A/Kick.vxp" and "/B/Kick.vxp" going into an empty "/P", the first takes the name,
            // and the second is set aside and becomes "Kick 2.vxp".
            if (task.item.unique || exists(task.item.effectiveTarget)) {
                setAside.push_back(task);
                continue;
            }
            copyFileTask(db, fileCopied, task, task.origin);
        }
        for (CopyTask& task : setAside) {
            task.item.uniqueTarget(limit);
            // The task renamed only its own copy of the command; this hands the final path back to
            // the command the caller sees.
            if (task.origin) task.origin->effectiveTarget = task.item.effectiveTarget;
            copyFileTask(db, fileCopied, task, task.origin);
        }
    } else {
        std::vector<CommandItem*> setAside;
        const auto copyOne = [&](CommandItem& c) {
            if (intoItself(c)) {
                OX_PresetsLog::format("ERROR: Can not copy folder '{}' into itself.", c.source);
                c.ok = false;
                return;
            }
            c.ok = OX_FilesystemSupport::copy(c.source, c.effectiveTarget);
            if (c.ok) (c.kind == KindFile ? fileCopied : folderProcessed) = true;
        };
        for (CommandItem& c : items) {
            if (passedOver(c)) continue;
            if (c.kind == KindDatabaseFolder) continue;  // only with a database
            if (c.unique || exists(c.effectiveTarget)) {
                setAside.push_back(&c);
                continue;
            }
            copyOne(c);
        }
        // The numbers are chosen one at a time, right before each copy, so every choice sees the
        // files placed before it.
        for (CommandItem* c : setAside) {
            c->uniqueTarget(limit);
            copyOne(*c);
        }
    }
    return folderProcessed || fileCopied;
}

// ---- Move -------------------------------------------------------------------------------------

bool CommandList::moveOne(CommandItem& c, OX_Presets::Database* db, bool secondPass, bool& fileMoved,
                          CommandItem*& lastFolder) {
    try {
        if (intoItself(c)) {
            OX_PresetsLog::format("ERROR: Can not move folder '{}' into itself.", c.source);
            c.ok = false;
            return false;
        }
        // The disk goes first. When the move fails, the method returns before any row is touched,
        // and the database still matches the files.
        if (!OX_FilesystemSupport::move(c.source, c.effectiveTarget)) {
            c.ok = false;
            return false;
        }
        const fs::path moved(c.effectiveTarget);
        if (c.kind == KindFolder) {
            if (db) {
                // A scanned folder already has rows, which only need their paths changed and so
                // keep their IDs. The files of any other folder are new to the database.
                if (c.folder().inDatabase)
                    db->movePresetFolder(db->toDatabasePath(c.source), db->toDatabasePath(c.effectiveTarget), false);
                else
                    db->addPresetFiles(c.effectiveTarget);
            }
            lastFolder = &c;
        } else {
            fileMoved = true;
            if (db) {
                const FileDetail& file = c.file();
                if (file.known) {
                    db->setPresetPath(file.presetID, db->toDatabasePath(moved.parent_path().string()));
                    // Only the second pass has given the file a new name; in the first, the folder
                    // alone changes and the row's name still fits.
                    if (secondPass) db->renamePreset(file.presetID, moved.stem().string());
                } else {
                    db->addPresetInFolder(moved.parent_path().string(), moved.stem().string(),
                                          moved.extension().string());
                }
            }
        }
        return true;
    } catch (const std::exception& e) {
        OX_PresetsLog::format("ERROR: Can not move path '{}' to '{}' - {}.", c.source, c.effectiveTarget, e.what());
        return false;
    }
}

// Moves commands with free targets first and renamed ones second, changing the database along with
// each move. A source already in the target folder stays where it is.
bool CommandList::executeMove(ConflictChoice choice) {
    prepare(choice);
    OX_Presets::Database* db = readyDatabase(list);
    const uint64_t limit = nameLimit(list);
    bool fileMoved = false;
    CommandItem* lastFolder = nullptr;
    for (CommandItem& c : items) {
        if (c.kind == KindDatabaseFolder) continue;  // never moved
        // Looks at the disk again, because an earlier move of this loop may have taken a name that
        // was free when the command was added. Such a command then counts as a conflict, so it is
        // skipped under ChoiceSkip and otherwise renamed in the second pass.
        if (c.state != StateSame && exists(c.effectiveTarget)) {
            c.state = StateExists;
            c.unique = true;
        }
        c.skipped = c.state == StateExists && choice == ChoiceSkip;
        if (c.state == StateSame || c.skipped || c.unique) continue;
        moveOne(c, db, false, fileMoved, lastFolder);
    }
    for (CommandItem& c : items) {
        // StateSame needs its own test, because prepare may have marked those commands unique for
        // the sake of copying; without it they would be renamed in place.
        if (c.kind == KindDatabaseFolder || !c.unique || c.state == StateSame) continue;
        if (c.skipped) continue;
        c.uniqueTarget(limit);
        moveOne(c, db, true, fileMoved, lastFolder);
    }
    // The folder set last ends up selected. It is looked up after the rebuild, so the search runs
    // on the new tree.
    if (lastFolder) {
        if (list) {
            if (db) db->rescanFolders();
            list->rebuildFolderTree();
            if (db && list->getRoot())
                if (PresetFolder* folder = list->getRoot()->findFSPathInPresets(lastFolder->effectiveTarget))
                    list->setSelectedFolder(folder, true);
            list->notifyPresetListChanged();
        }
        return true;
    }
    // Files alone leave the folder tree as it was, so only the preset list is refreshed.
    if (fileMoved) {
        if (list) list->notifyPresetListChanged();
        return true;
    }
    return false;
}

// ---- Items the list cannot use ------------------------------------------------------------------

void reportIncompatibleItems(OX_DialogHost* dialogs, const OX_Clipboard::Clipboard& clipboard,
                             const std::vector<OX_Clipboard::Type>& types, const std::string& titleNoneUsable,
                             const std::string& titleSomeUsable) {
    OX_Clipboard::Filter filter;
    filter.types = types;
    bool usable = false;
    // Indexed by the error value, 1 to 3; slot 0 stays unused.
    bool error[4] = {false, false, false, false};
    for (const OX_Clipboard::Item& item : clipboard.items()) {
        // Items with no entry of the wanted types count neither as usable nor as incompatible.
        if (!item.findEntry(filter)) continue;
        const auto* value = item.findUserData<OX_Clipboard::Error>(OX_Clipboard::kClipboardError);
        if (!value) {
            usable = true;
            continue;
        }
        if (*value >= 1 && *value <= 3) error[*value] = true;
    }
    std::string message;
    if (error[3])
        message = "Contains incompatible files.";
    else if (error[1] && error[2])
        message = "Contains incompatible product or modules files.";
    else if (error[1])
        message = "Contains incompatible product files.";
    else if (error[2])
        message = "Contains incompatible module files.";
    // Error 3 outranks the others in the text. One item without an error and one with error 2 give
    // the module message under titleSomeUsable.
    if (message.empty() || !dialogs) return;
    dialogs->showMessageBoxWithButtons(dialogs->translate(usable ? titleSomeUsable : titleNoneUsable),
                                       dialogs->translate(message), {"OK"}, 0);
}

}  // namespace OX_Clipboard_Detail

// ModulePresetList: presets written to a clipboard, and clipboards pasted,
// moved or dropped into a file folder of the list. Clipboard items become
// paths here (packed folders unpacked and promises fulfilled into temporary
// folders that go again when the paste ends); the copying and moving with
// their database updates are the commands of OX_ClipboardCommands. Items the
// list cannot use are marked with their OX_Clipboard::Error and reported
// once at the end.
#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "clipboard/OX_DragDrop.h"
#include "clipboard/OX_PathHelper.h"
#include "presets/OX_ClipboardCommands.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFileFolder.h"
#include "presets/OX_PresetFileType.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetsLog.h"

namespace fs = boost::filesystem;
using namespace OX_Clipboard_Detail;

namespace {

// Picks only the wording of the question and of the failure report. The work itself is chosen by
// calling executeCopy or executeMove, so both calls have to agree with the value passed here.
enum class Operation { Copy, Move };

// The conflict dialog's labels, and what each answer means.
const std::string kReplace = "Replace";
const std::string kKeepBoth = "Keep Both";
const std::string kSkip = "Skip";
const std::string kStop = "Stop";

// Compares with the untranslated labels, so the dialog must be given these same constants and must
// hand back the one that was chosen. Text that matches none of them, an empty answer included,
// becomes ChoiceNone.
ConflictChoice choiceFor(const std::string& answer) {
    if (answer == kReplace) return ChoiceReplace;
    if (answer == kKeepBoth) return ChoiceKeepBoth;
    if (answer == kSkip) return ChoiceSkip;
    if (answer == kStop) return ChoiceStop;
    return ChoiceNone;
}

// Fills a (possibly translated) template; a template that does not fit the
// arguments is shown as it is rather than thrown at the user's paste.
template <class... Args>
std::string fill(const std::string& text, Args&&... args) {
    try {
        // The template is known only at run time, so fmt cannot check it while compiling. A
        // placeholder without a matching named argument throws here instead.
        return fmt::format(fmt::runtime(text), std::forward<Args>(args)...);
    } catch (const fmt::format_error&) {
        return text;
    }
}

// Gives the path only of a real file entry: a null entry, a promised one, another flavour or a
// value that is not the first alternative of the variant gives null. The pointer looks into the
// entry, so it is good only as long as the entry is.
const std::string* entryPath(const OX_Clipboard::Entry* entry) {
    if (!entry || entry->promised || entry->flavour != OX_Clipboard::FileFlavour) return nullptr;
    return std::get_if<0>(&entry->value);
}

// Every entry directly inside `folder` (none when it is no folder).
std::vector<std::string> entriesInside(const std::string& folder) {
    // With the error code, a missing or unreadable path counts as no folder and does not throw.
    boost::system::error_code ec;
    if (!fs::is_directory(folder, ec)) return {};
    return OX_FilesystemSupport::list(folder, 2, true, 0);
}

// Asks about the conflicts of the list; nothing when there are none, ChoiceStop
// when the user stops.
ConflictChoice askAboutConflicts(OX_PresetListHost* host, CommandList& commands, PresetFolder* target,
                                 Operation operation) {
    const std::vector<CommandItem*> conflicting = commands.conflicts();
    if (conflicting.empty()) return ChoiceNone;
    size_t presets = 0, folders = 0;
    // The conditional picks one of the two counters and the increment applies to it. Whatever is
    // not KindFile counts as a folder.
    for (const CommandItem* c : conflicting) (c->kind == KindFile ? presets : folders)++;
    const size_t count = conflicting.size();
    std::string word, titleWord;
    if (count == 1) {
        // With a single conflict, presets is either 1 or 0 and so decides the word, which is
        // capitalised in the title and the sentence alike. The plural forms need a lower-case word
        // for the middle of the sentence.
        word = titleWord = presets ? "Preset" : "Folder";
    } else if (folders == 0) {
        word = "presets", titleWord = "Presets";
    } else if (presets == 0) {
        word = "folders", titleWord = "Folders";
    } else {
        // Both kinds are present: two presets and one folder give "3 items already exist at ...".
        word = "items", titleWord = "Items";
    }
    const bool paste = operation == Operation::Copy;
    // Without a host the text stays as it is, so the wording below can be built before the host is
    // checked.
    const auto tr = [&](const std::string& text) { return host ? host->translate(text) : text; };
    const std::string folder = target->getDBPath();
    std::string title, message;
    if (count == 1) {
        const std::string filename = fs::path(conflicting.front()->target).filename().string();
        title = fill(tr("{type} exists error!"), fmt::arg("type", titleWord));
        // The copy and move templates name the folder differently, {foldername} and {folder}. Each
        // needs its own argument name, or fill would show the raw template.
        message = paste ? fill(tr("{type} '{filename}' already exists at '{foldername}'."), fmt::arg("type", word),
                               fmt::arg("filename", filename), fmt::arg("foldername", folder))
                        : fill("{type} '{filename}' already exists at '{folder}'.", fmt::arg("type", word),
                               fmt::arg("filename", filename), fmt::arg("folder", folder));
    } else {
        title = fill(tr("{type} exist error!"), fmt::arg("type", titleWord));
        const std::string text = "{count} {type} already exist at '{folder}'.";
        message = fill(paste ? tr(text) : text, fmt::arg("count", count), fmt::arg("type", word),
                       fmt::arg("folder", folder));
    }
    std::vector<std::string> labels;
    // Skip is offered only when it would leave something to do. With five commands and two
    // conflicts it comes first in the list; with three commands that all conflict it is left out.
    if (count != commands.commands().size()) labels.push_back(kSkip);
    labels.insert(labels.end(), {kReplace, kKeepBoth, kStop});
    // Nobody can be asked without a host, so the result is the same as when there are no
    // conflicts.
    if (!host) return ChoiceNone;
    return choiceFor(host->showMessageBoxWithButtons(title, message, labels, 2));
}

// Reads the ok flags of the commands, so it belongs after executeCopy or executeMove.
void reportFailures(OX_PresetListHost* host, const CommandList& commands, Operation operation) {
    std::vector<const CommandItem*> failed;
    for (const CommandItem& c : commands.commands())
        if (!c.ok) failed.push_back(&c);
    if (failed.empty() || !host) return;
    const bool copy = operation == Operation::Copy;
    std::string message;
    // One failure is named by its file name without extension, so "Pad.vxp" appears as 'Pad'.
    // Several failures are only counted.
    if (failed.size() == 1)
        message = fill(host->translate(copy ? "'{path}' could not be copied." : "'{path}' could not be moved."),
                       fmt::arg("path", fs::path(failed.front()->effectiveTarget).stem().string()));
    else
        message = fill(host->translate(copy ? "{count} items could not be copied." : "{count} items could not be moved."),
                       fmt::arg("count", failed.size()));
    host->showMessageBoxWithButtons(host->translate(copy ? "Can not Copy!" : "Can not Move!"), message, {"OK"}, 4);
}

// Lists where things ended up, leaving out commands that failed, were skipped or have a non-zero
// expanded count. It takes effectiveTarget, not the target that the conflict question uses, and so
// has to run after the commands.
std::vector<std::string> placedPaths(const CommandList& commands) {
    std::vector<std::string> placed;
    for (const CommandItem& c : commands.commands())
        if (c.ok && !c.skipped && c.expanded == 0) placed.push_back(c.effectiveTarget);
    return placed;
}

// A path the list may take, or the item marked with why not.
bool admit(OX_Clipboard::Item& item, const ModulePresetList& list, const std::string& path) {
    // Code 0 means the path fits the list. Any other code is kept on the item itself, and the
    // caller simply goes on with its next item.
    const int code = OX_Parser::checkPathCompatible(&item, list, path);
    if (code == 0) return true;
    item.setUserData(OX_Clipboard::kClipboardError, OX_Clipboard::Error(code));
    return false;
}

// What a paste, move or drop takes: the list's accepted preset types, then
// folders and (not for moves) packed folders.
std::vector<OX_Clipboard::Type> takenTypes(const ModulePresetList& list, bool packed) {
    std::vector<OX_Clipboard::Type> types = list.getAcceptedFileTypes();
    types.push_back(OX_Clipboard::Folder);
    if (packed) types.push_back(OX_Clipboard::PackedFolder);
    return types;
}

OX_Clipboard::Filter filterOf(const std::vector<OX_Clipboard::Type>& types) {
    OX_Clipboard::Filter filter;
    filter.types = types;
    return filter;
}

}  // namespace

void ModulePresetList::writeToClipboard(const std::vector<std::string>& paths, OX_Clipboard::Clipboard& clipboard) {
    // A list that has no database at all may go on. A list that has one stops when getDatabase(1)
    // does not return it.
    if (database && !getDatabase(1)) return;
    const OX_Clipboard::Type listType = getClipboardFileType();
    for (const std::string& path : paths) {
        OX_Clipboard::Item item;
        OX_Clipboard::Type type = listType;
        // Only a patch list looks at the path to find a more exact type, and falls back to Patch
        // when the path gives none. Other lists give all their items the list's own type.
        if (listType == OX_Clipboard::Patch)
            type = OX_Clipboard::typeForPath(path, OX_Clipboard::Patch).value_or(OX_Clipboard::Patch);
        item.addFile(path, type);
        item.addPresetListInfo(*this);
        clipboard.addItem(std::move(item));
    }
}

// Sorts the clipboard items into database folders, unpacked contents and plain paths, gathers them
// in one CommandList, asks once about conflicts and then copies. The result holds the placed
// paths; it is empty when the target is no file folder, the database is not available or the user
// stops.
std::vector<std::string> ModulePresetList::copyFromClipboard(PresetFolder* target, OX_Clipboard::Clipboard& clipboard) {
    if (database && !getDatabase(1)) return {};
    auto* fileFolder = dynamic_cast<PresetFileFolder*>(target);
    if (!fileFolder) return {};
    const std::string targetPath = fileFolder->getDirectory().string();

    const std::vector<OX_Clipboard::Type> types = takenTypes(*this, true);
    const OX_Clipboard::Filter filter = filterOf(types);

    CommandList commands(this);
    std::vector<std::string> paths;
    std::vector<PathHelper> helpers;  // their temporary folders last until the paste ends
    for (OX_Clipboard::Item& item : clipboard.items()) {
        const OX_Clipboard::Entry* entry = item.findEntry(filter);
        if (!entry) continue;
        const std::optional<std::string> dbPath = item.getText(OX_Clipboard::FolderDBPath, true);
        // This case has to come before the general one for promises, which would have the folder
        // written to a temporary place. A promised folder without a database path, or from a list
        // that does not fit, falls through to that case.
        if (entry->type == OX_Clipboard::Folder && entry->promised && dbPath &&
            item.checkPresetListCompatibility(*this) == 0) {
            // A folder of this tree that exists only in the database.
            if (PresetFolder* folder = root ? root->findDBPathInPresets(*dbPath, false) : nullptr)
                commands.addDatabaseFolder(folder, targetPath);
            else
                OX_PresetsLog::format("ERROR: The folder '{}' is no longer there and is not pasted.", *dbPath);
            continue;
        }
        // The check is made on the temporary folder, but what gets pasted is its contents. Adding
        // the folder itself would place one more level, with the temporary folder's name, in the
        // target.
        if (entry->type == OX_Clipboard::PackedFolder || entry->promised) {
            helpers.emplace_back(&item, entry->type, 1);
            if (const std::optional<std::string> path = helpers.back().path())
                if (admit(item, *this, *path))
                    for (std::string& inside : entriesInside(*path)) paths.push_back(std::move(inside));
            continue;
        }
        if (const std::string* path = entryPath(entry))
            if (admit(item, *this, *path)) paths.push_back(*path);
    }
    // All paths go in with one call, next to the database folders added in the loop, so a single
    // question covers the conflicts of the whole clipboard.
    commands.addPaths(paths, targetPath);

    const ConflictChoice choice = askAboutConflicts(host, commands, target, Operation::Copy);
    // Nothing has been copied yet at this point, so stopping needs no undo, rescan or
    // notification.
    if (choice == ChoiceStop) return {};
    commands.executeCopy(choice);
    std::vector<std::string> placed = placedPaths(commands);
    reportFailures(host, commands, Operation::Copy);

    // The order matters: the copied files are on disk, the database rescans its folders, the tree
    // is rebuilt and only then are listeners told. Telling them earlier would let them read the
    // tree as it was before the paste.
    if (OX_Presets::Database* db = getDatabase(1)) db->rescanFolders();
    rebuildFolderTree();
    notifyPresetFoldersChanged();
    notifyPresetListChanged();
    reportIncompatibleItems(host, clipboard, types, "Can not Copy!", "Can not Copy all Files!");
    return placed;
}

// Takes the same steps as the copy, but accepts only entries that are already files or folders on
// disk: packed folders are not among the types asked for, and promised entries are refused.
std::vector<std::string> ModulePresetList::moveFromClipboard(PresetFolder* target, OX_Clipboard::Clipboard& clipboard) {
    if (database && !getDatabase(1)) return {};
    auto* fileFolder = dynamic_cast<PresetFileFolder*>(target);
    if (!fileFolder) return {};
    const std::string targetPath = fileFolder->getDirectory().string();

    const std::vector<OX_Clipboard::Type> types = takenTypes(*this, false);
    const OX_Clipboard::Filter filter = filterOf(types);

    std::vector<std::string> paths;
    for (OX_Clipboard::Item& item : clipboard.items()) {
        const OX_Clipboard::Entry* entry = item.findEntry(filter);
        if (!entry) continue;
        // A promised entry has no source file that could be moved away. It is logged and passed
        // over, and the other items still move.
        if (entry->promised) {
            OX_PresetsLog::format("ERROR[ModulePresetList::moveFromClipboard]: Can not move promised files.");
            continue;
        }
        // Files are checked like folders: a move must not carry another
        // module's presets into this list.
        if (const std::string* path = entryPath(entry))
            if (admit(item, *this, *path)) paths.push_back(*path);
    }
    CommandList commands(this);
    commands.addPaths(paths, targetPath);

    const ConflictChoice choice = askAboutConflicts(host, commands, target, Operation::Move);
    if (choice == ChoiceStop) return {};
    commands.executeMove(choice);
    reportFailures(host, commands, Operation::Move);
    std::vector<std::string> placed = placedPaths(commands);
    reportIncompatibleItems(host, clipboard, types, "Can not Move!", "Can not Move all Files!");
    return placed;
}

// Looks at a drag without changing anything: promises are not fulfilled and packed folders not
// unpacked. It returns counts and the operations the drop may offer, or an empty result when the
// target is no file folder or no item can be used.
ModulePresetList::ClipboardDropInfo ModulePresetList::checkClipboardDrop(PresetFolder* target,
                                                                         const OX_Clipboard::Clipboard& clipboard) {
    ClipboardDropInfo info;
    if (database && !getDatabase(1)) return info;
    auto* fileFolder = dynamic_cast<PresetFileFolder*>(target);
    if (!fileFolder) return info;
    const fs::path targetPath = fileFolder->getDirectory();

    const std::vector<OX_Clipboard::Type> types = takenTypes(*this, true);
    const OX_Clipboard::Filter filter = filterOf(types);
    OX_Clipboard::Filter moduleType;
    moduleType.types = {OX_Clipboard::ShortModuleType};

    // Has three states: unset until an item decides, true when items may move, and false as soon
    // as one item may not.
    std::optional<bool> move;
    // Asks the file system whether both paths are the same entry, so different spellings and links
    // match too. An error, such as a missing path, counts as not the same.
    const auto equivalent = [](const fs::path& a, const fs::path& b) {
        boost::system::error_code ec;
        return fs::equivalent(a, b, ec) && !ec;
    };
    for (const OX_Clipboard::Item& item : clipboard.items()) {
        const OX_Clipboard::Entry* entry = item.findEntry(filter);
        if (!entry) continue;
        // Only an item that carries a module type is checked here. The first one that does not fit
        // ends the loop, and the items before it keep their counts.
        if (item.findEntry(moduleType) && item.checkPresetListCompatibility(*this) != 0) break;
        ++info.itemCount;
        if (entry->type == OX_Clipboard::PackedFolder) {
            ++info.packedCount;
            move = false;
            continue;
        }
        if (entry->type == OX_Clipboard::Folder && entry->promised) {
            move = false;
            continue;
        }
        const std::string* path = entryPath(entry);
        if (!path) {
            // Nothing on disk to look at: it can be copied, never moved.
            move = false;
            continue;
        }
        const fs::path p(*path);
        // A folder dropped on itself is told apart from an entry that already lies in the target.
        // Neither can be moved there, but they are counted separately.
        if (entry->type == OX_Clipboard::Folder && equivalent(p, targetPath)) {
            ++info.targetItselfCount;
            move = false;
        } else if (equivalent(p.parent_path(), targetPath)) {
            ++info.inTargetCount;
            move = false;
        } else {
            // When the volumes cannot be told, the item is not counted as being on the same one.
            // The count has no influence on whether a move is offered.
            if (OX_FilesystemSupport::pathsOnSameVolume(targetPath, p).value_or(false)) ++info.sameVolumeCount;
            // This tests whether the optional is unset, not whether it holds false, so an earlier
            // refusal stays. For items from elsewhere, from the target and from elsewhere again,
            // the value goes true, false, false, and no move is offered.
            if (!move) move = true;
        }
    }
    if (info.itemCount == 0) return ClipboardDropInfo{};
    // One packed folder alone offers Generic only. One packed folder with two files from elsewhere
    // offers Generic and Copy, but not Move, because the packed folder has ruled it out.
    if (info.packedCount != 0) info.operations |= OX_DragDrop::Generic;
    if (info.packedCount < info.itemCount) info.operations |= OX_DragDrop::Copy;
    if (move.value_or(false)) info.operations |= OX_DragDrop::Move;
    return info;
}

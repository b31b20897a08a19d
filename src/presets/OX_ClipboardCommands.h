#pragma once
// File copy and move commands behind pasting, dropping and moving presets
// and folders into a file folder of a preset list. One command per path (or
// per database-only folder such as a favourites folder): where it goes,
// whether something is already there, and after execution whether it
// worked. Every file operation is followed at once by the matching database
// change: new files get rows, moved files keep theirs (and their favourite
// marks), copies inherit the favourite mark of their source.
//
// Never followed, never allowed: a folder copied or moved into itself or one
// of its own folders (refused, the command fails), links to folders inside a
// copied folder (left out, so a link cycle cannot recurse without end). An
// unreadable source folder fails its command instead of escaping.
//
// Threads: the editor's main thread; file operations are synchronous.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "clipboard/OX_Clipboard.h"

class ModulePresetList;
class OX_DialogHost;
class PresetFolder;
namespace OX_Presets {
class Database;
}

namespace OX_Clipboard_Detail {

enum CommandKind : int { KindFile = 0, KindFolder = 1, KindDatabaseFolder = 2 };
enum TargetState : int { StateFree = 0, StateExists = 1, StateSame = 2 };
enum ConflictChoice : int { ChoiceNone = 0, ChoiceStop = 1, ChoiceReplace = 2, ChoiceKeepBoth = 3, ChoiceSkip = 4 };

struct FileDetail {
    int64_t presetID = 0;
    bool known = false;  // the source has a row; presetID means something only then
};
struct FolderDetail {
    bool inDatabase = false;  // one of the folders the database's last scan found
};
struct DatabaseFolderDetail {
    PresetFolder* folder = nullptr;  // not owned
};

struct CommandItem {
    std::string source;  // empty for a database folder
    std::string target;
    std::string effectiveTarget;  // what every file operation uses
    TargetState state = StateFree;
    bool ok = true;
    CommandKind kind = KindFile;
    bool unique = false;
    bool skipped = false;  // left alone under "Skip": neither placed nor failed
    int expanded = 0;  // 1: generated while expanding a folder
    std::variant<FileDetail, FolderDetail, DatabaseFolderDetail> detail;

    // The detail of the command's kind; another alternative throws
    // std::bad_variant_access.
    FileDetail& file() { return std::get<FileDetail>(detail); }
    const FileDetail& file() const { return std::get<FileDetail>(detail); }
    FolderDetail& folder() { return std::get<FolderDetail>(detail); }
    DatabaseFolderDetail& databaseFolder() { return std::get<DatabaseFolderDetail>(detail); }

    // Replaces the effective target's last component by a free name: files
    // count on ("Bass 2.vxp", "Pad 008.vxp") within `maxNameLength` (0: no
    // limit), folders the same without a limit, database folders by
    // appending " 1", " 2", ... (unchanged when no name is free).
    void uniqueTarget(uint64_t maxNameLength);
};

struct CopyTask {
    CommandItem item;
    CommandItem* origin = nullptr;  // null for a task made by expanding a folder
};

class CommandList {
public:
    explicit CommandList(ModulePresetList* list) : list(list) {}

    void addPaths(const std::vector<std::string>& paths, const std::string& targetFolder);
    void addDatabaseFolder(PresetFolder* folder, const std::string& targetFolder);
    std::vector<CommandItem*> conflicts();
    // True when a folder was processed or a file copied. The caller rebuilds
    // the folder tree afterwards.
    bool executeCopy(ConflictChoice choice);
    // True when a folder or file was moved; refreshes the tree and lists.
    bool executeMove(ConflictChoice choice);

    std::vector<CommandItem>& commands() { return items; }
    const std::vector<CommandItem>& commands() const { return items; }

private:
    void prepare(ConflictChoice choice);
    bool moveOne(CommandItem& command, OX_Presets::Database* db, bool secondPass, bool& fileMoved,
                 CommandItem*& lastFolder);

    ModulePresetList* list;
    std::vector<CommandItem> items;
};

// Appends a task per regular file below `source` (links to files followed,
// links to folders left out) and makes the folders below `target`. True when
// every folder was made (or there was none). Throws the file-system error of
// an unreadable folder.
bool expandFolder(std::vector<CopyTask>& work, const std::string& source, const std::string& target,
                  OX_Presets::Database* db);
void expandDatabaseFolder(std::vector<CopyTask>& work, PresetFolder* folder, const std::string& target);
// Copies the task's file (never over an existing one) and registers the copy;
// a failure clears the origin's ok.
void copyFileTask(OX_Presets::Database* db, bool& fileCopied, CopyTask& task, CommandItem* origin);

// True when `inner` is `outer` or lies below it (links resolved where they exist).
bool isSameOrInside(const std::string& inner, const std::string& outer);

// The one message about items that carry an OX_Clipboard::Error: the first
// title when no item was usable, else the second.
void reportIncompatibleItems(OX_DialogHost* dialogs, const OX_Clipboard::Clipboard& clipboard,
                             const std::vector<OX_Clipboard::Type>& types, const std::string& titleNoneUsable,
                             const std::string& titleSomeUsable);

}  // namespace OX_Clipboard_Detail

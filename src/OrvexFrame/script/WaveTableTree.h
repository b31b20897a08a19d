#pragma once
// The wavetable folder as a tree for the wavetable selector, and the three
// menus built from it.
//
// scanWavetableFolder fills a node with the wavetable files (".wav", ".WAV",
// ".zkm", ".ZKM"; no other letter case) of a folder, in name order, followed
// by its subfolders that hold at least one such file at any depth, in name
// order. Names sort case-insensitively by the current global locale after
// canonical decomposition; names that are not valid UTF-8 follow the valid
// ones, in byte order. Linked folders are followed, but a folder already
// scanned (a link cycle, or a second way into the same folder) is not
// entered again. A folder that cannot be listed counts as empty (logged).
//
// The menu builders add the tree to a pending menu (OX_MenuEntries): every
// item has item id 5, the node's name as title and the node as user data,
// flags kCheckable, plus kChecked for the entry of the current selection.
//
// Threads: the scan and the builders run on the caller's thread; a tree is
// used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "OrvexFrame/object/OX_Object.h"
#include "OrvexFrame/script/OX_MenuEntries.h"

class WaveTableTree : public OX_Tree {
public:
    WaveTableTree() = default;
    // "Wavetables" for a node without a parent, the node's name otherwise.
    const char* getName() override;

    WaveTableTree* parentNode() const { return static_cast<WaveTableTree*>(getParent()); }
    WaveTableTree* firstChildNode() const { return static_cast<WaveTableTree*>(getFirstChild()); }
    WaveTableTree* nextNode() const { return static_cast<WaveTableTree*>(getNext()); }

    std::string name;  // the root: the scanned path; a folder: its own name; a file: its file name
    uint8_t isFolder = 0;

    // The root's name for the root, else the parent's full path joined with
    // the node's name as a file-system path.
    static std::string fullPath(WaveTableTree* node);
    // Empty for the root, the name for a child of the root, else the
    // parent's relative path joined with the name.
    static std::string relativePath(WaveTableTree* node);
    // The first node, in pre-order from `start` (the node, its children, then
    // its following siblings), whose full path equals `path` as file-system
    // paths; null when none does.
    static WaveTableTree* findByPath(WaveTableTree* start, const std::string& path);
};

// The value of an oscillator's wavetable-file parameter: 624 bytes, laid out
// as the engine stores them in patches (little-endian integers).
struct WavetableFileRecord {
    static constexpr uint32_t kTypeTag = 0x53464472;  // "rDFS" in memory order
    static constexpr size_t kPathBytes = 512;
    enum Kind : int32_t { kFile = 0, kFormula = 3, kNothingLoaded = 4 };
    enum Status : int32_t { kNotFound = 0, kChosen = 2, kInPresetFolder = 3, kEmbedded = 6 };

    char path[kPathBytes];  // zero-terminated: the path below the wavetable folder, or the formula
    uint32_t typeTag;
    uint8_t reserved1[8];
    int32_t status;
    int32_t kind;
    uint8_t reserved2[92];

    // All zero but the type tag.
    static WavetableFileRecord empty();
    // A record of `kind` and `status` naming `text`; none when the text does
    // not fit (with its closing zero) into the path field: paths are refused,
    // never cut, as a cut path names another file.
    static bool make(const std::string& text, int32_t status, int32_t kind, WavetableFileRecord& out);
    // The path field up to its first zero, never past the field.
    std::string pathText() const;
};
static_assert(sizeof(WavetableFileRecord) == 624);
static_assert(offsetof(WavetableFileRecord, path) == 0);
static_assert(offsetof(WavetableFileRecord, typeTag) == 512);
static_assert(offsetof(WavetableFileRecord, reserved1) == 516);
static_assert(offsetof(WavetableFileRecord, status) == 524);
static_assert(offsetof(WavetableFileRecord, kind) == 528);
static_assert(offsetof(WavetableFileRecord, reserved2) == 532);

// Fills `node` from `folder`. With isRoot the node is named with the whole
// path and the counters start at 0; every level adds the subfolders and files
// it keeps, so the counters end at the totals of the tree. Counters may be null.
void scanWavetableFolder(WaveTableTree* node, const boost::filesystem::path& folder, bool isRoot,
                         int32_t* folderCount, int32_t* fileCount);

// Fills the root `root` from several folders merged into one tree (the
// user's wavetables and the machine's): a sub-folder name found in any of
// them is one node, and of files with one path below the folders the first
// folder's is kept. The root is named with the first folder's path, so
// fullPath names a node as if everything lay there; findWavetableFile tells
// where a node's file really is. Nothing happens without a folder.
void scanWavetableFolders(WaveTableTree* root, const std::vector<boost::filesystem::path>& folders,
                          int32_t* folderCount, int32_t* fileCount);

// The first of `folders` that holds `relativePath` (a file or folder), as
// that folder joined with the path; "" when none does or the path is empty.
std::string findWavetableFile(const std::vector<boost::filesystem::path>& folders, const std::string& relativePath);

// The name order of the scan: true when a comes before b.
bool lessWavetableName(const std::string& a, const std::string& b);

// Whether a file name carries one of the accepted extensions.
bool isWavetableFileName(const std::string& fileName);

// The whole tree as nested submenus: a folder with children becomes a
// submenu, anything else an item (checked when it is `current`). The chain is
// `first` and, with followSiblings, its next siblings.
void appendWavetableMenu(WaveTableTree* first, int32_t parentMenu, OX_MenuEntries& menu, WaveTableTree* current,
                         bool followSiblings);

// A flat list of all folders with children, depth first, each followed by its
// subfolders; the folder that holds `current` is checked. Files are skipped.
void appendFolderMenu(WaveTableTree* first, int32_t parentMenu, OX_MenuEntries& menu, WaveTableTree* current,
                      bool followSiblings);

// The files of the chain (no recursion), `current` checked; folders skipped.
void appendFileMenu(WaveTableTree* first, int32_t parentMenu, OX_MenuEntries& menu, WaveTableTree* current,
                    bool followSiblings);

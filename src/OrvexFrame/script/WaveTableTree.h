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
#include <cstdint>
#include <string>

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
};

// Fills `node` from `folder`. With isRoot the node is named with the whole
// path and the counters start at 0; every level adds the subfolders and files
// it keeps, so the counters end at the totals of the tree. Counters may be null.
void scanWavetableFolder(WaveTableTree* node, const boost::filesystem::path& folder, bool isRoot,
                         int32_t* folderCount, int32_t* fileCount);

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

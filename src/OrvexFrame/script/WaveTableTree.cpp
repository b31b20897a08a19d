/*
 * Turns one wavetable folder, or several merged ones, into a WaveTableTree, and turns such a tree
 * into menu entries. Both public scans set up a ScanContext and hand over to scanInto, which lists
 * one level, recurses into its subfolders and links the sorted nodes under their parent; the
 * context carries the visited folders and the counters through the whole recursion. Full and
 * relative paths are not stored but rebuilt from the parent links. findWavetableFile maps a
 * relative path back to disk, so it needs the folders in the order the scan had them.
 */
#include "OrvexFrame/script/WaveTableTree.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <locale>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/system/error_code.hpp>

#include "OrvexFrame/std/OX_STD.h"

namespace fs = boost::filesystem;

namespace {

constexpr int32_t kItemId = 5;

// What a name sorts by: its upper-cased canonical decomposition, or, for a
// name that is not valid UTF-8, its bytes (after every valid name).
struct SortKey {
    bool valid = false;
    std::string text;
};

// Upper-cases byte by byte first and decomposes the result. utf8proc_NFD returns null for
// malformed UTF-8, which is how an invalid name is told apart; its key then holds the original
// bytes, not the upper-cased ones.
SortKey sortKeyOf(const std::string& name) {
    // Kept in a variable because the facet reference below is only good while a locale holding the
    // facet lives.
    const std::locale locale;
    const auto& ctype = std::use_facet<std::ctype<char>>(locale);
    std::string upper = name;
    for (char& c : upper) c = ctype.toupper(c);
    SortKey key;
    utf8proc_uint8_t* nfd = utf8proc_NFD(reinterpret_cast<const utf8proc_uint8_t*>(upper.c_str()));
    if (nfd) {
        key.valid = true;
        key.text = reinterpret_cast<const char*>(nfd);
        // utf8proc allocates the result with malloc, so it goes back through free, once the key
        // has its own copy.
        std::free(nfd);
    } else {
        key.text = name;
    }
    return key;
}

// A strict weak order: valid names by the locale's collation (ties by their
// bytes, so equal-looking names still get one order), then invalid names by
// their bytes.
bool lessKey(const SortKey& ka, const std::string& a, const SortKey& kb, const std::string& b) {
    if (ka.valid != kb.valid) return ka.valid;
    if (ka.valid) {
        const auto& collate = std::use_facet<std::collate<char>>(std::locale());
        const int c = collate.compare(ka.text.data(), ka.text.data() + ka.text.size(), kb.text.data(),
                                      kb.text.data() + kb.text.size());
        if (c != 0) return c < 0;
    }
    // "Pad.wav" and "pad.wav" both get the key "PAD.WAV" and collate as equal; the raw bytes then
    // decide, and 'P' (0x50) puts "Pad.wav" first.
    return a < b;
}

// A node waiting to be linked, with its key computed once, as the sort compares each entry several
// times. The node is owned here until sortAndAppend releases it into the tree.
struct Keyed {
    SortKey key;
    std::unique_ptr<WaveTableTree> node;
};

// Sorts the list on its own and puts it behind the children the parent already has. Two calls
// therefore give two sorted runs, not one mixed order.
void sortAndAppend(WaveTableTree* parent, std::vector<Keyed>& list) {
    std::sort(list.begin(), list.end(), [](const Keyed& x, const Keyed& y) {
        return lessKey(x.key, x.node->name, y.key, y.node->name);
    });
    // Finds the tail once; the loop then moves it along, so the sibling chain is not walked again
    // for each node.
    WaveTableTree* last = parent->firstChildNode();
    while (last && last->nextNode()) last = last->nextNode();
    for (Keyed& k : list) {
        // From here the list no longer owns the node; it must be linked right away.
        WaveTableTree* node = k.node.release();
        if (last) last->appendSibling(node);
        else parent->addChild(node);
        last = node;
    }
}

// One context serves one whole scan. The counters belong to the caller and may be null.
struct ScanContext {
    std::set<std::string> visited;  // canonical paths of the folders entered
    int32_t* folderCount;
    int32_t* fileCount;
};

// Fills `node` from `folders`, the ways into one level of the tree (one
// folder, or the same level of several merged trees): a sub-folder name
// found in any of them is one node over all of them, and of files of one
// name the first folder's is kept.
void scanInto(ScanContext& ctx, WaveTableTree* node, const std::vector<fs::path>& folders, bool isRoot) {
    const fs::path& first = folders.front();
    if (isRoot) {
        node->name = first.string();
    } else {
        node->name = first.filename().string();
        OX_STD::print("%s <- %s", node->name.c_str(), first.string().c_str());
    }
    node->isFolder = 1;

    std::map<std::string, std::vector<fs::path>> subfolders;  // by name, in byte order
    std::vector<std::string> fileNames;
    std::set<std::string> seenFiles;
    for (const fs::path& folder : folders) {
        boost::system::error_code ec;
        const fs::path canonical = fs::canonical(folder, ec);
        // A path that cannot be resolved is still remembered, by its cleaned-up spelling.
        const std::string identity = ec ? folder.lexically_normal().string() : canonical.string();
        // Entered into the set before any recursion, which is what ends link cycles: a link in
        // /w/a back to /w resolves to /w, is found here, and leaves its node without children, so
        // the parent drops it.
        if (!ctx.visited.insert(identity).second) {
            OX_STD::print("Warning: %s leads to a folder scanned already", folder.string().c_str());
            continue;
        }

        std::vector<fs::path> entries;
        fs::directory_iterator it(folder, ec);
        if (ec) {
            OX_STD::print("ERROR: cannot list the wavetable folder %s: %s", folder.string().c_str(),
                          ec.message().c_str());
            continue;
        }
        for (const fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) {
                OX_STD::print("ERROR: listing %s stopped: %s", folder.string().c_str(), ec.message().c_str());
                break;
            }
            entries.push_back(it->path());
        }
        // Entries in byte order, so that of two ways into one folder it is
        // always the same one that shows it, whatever order the disk lists.
        std::sort(entries.begin(), entries.end());
        for (const fs::path& entry : entries) {
            boost::system::error_code statusError;
            const fs::file_status status = fs::status(entry, statusError);  // links followed
            const std::string fileName = entry.filename().string();
            if (status.type() == fs::directory_file) {
                // Folders of one name collect in the order of `folders`, so the precedence of the
                // first folder carries on down the tree.
                subfolders[fileName].push_back(entry);
                continue;
            }
            // Anything that is not a folder is judged by its name alone. With a.wav in both the
            // first and second folder, the second insert fails and one node remains.
            if (!isWavetableFileName(fileName) || !seenFiles.insert(fileName).second) continue;
            fileNames.push_back(fileName);
        }
    }

    std::vector<Keyed> files, kept;
    for (auto& [name, ways] : subfolders) {
        auto child = std::make_unique<WaveTableTree>();
        scanInto(ctx, child.get(), ways, false);
        // A subfolder that kept nothing is freed here with its node. It has added 0 to both
        // counters, so the totals stay right.
        if (child->getFirstChild()) {
            SortKey key = sortKeyOf(child->name);
            kept.push_back({std::move(key), std::move(child)});
        }
    }
    for (const std::string& fileName : fileNames) {
        auto child = std::make_unique<WaveTableTree>();
        child->name = fileName;
        files.push_back({sortKeyOf(fileName), std::move(child)});
    }

    const int32_t keptFolders = int32_t(kept.size());
    const int32_t keptFiles = int32_t(files.size());
    // Files go first: the two calls set the order of the children.
    sortAndAppend(node, files);
    sortAndAppend(node, kept);
    // Deeper levels have added theirs by now. A root with 2 files and one subfolder of 3 files
    // gets 3 files from the recursion, then 1 folder and 2 files here: 1 folder, 5 files. The root
    // itself is not counted.
    if (ctx.folderCount) *ctx.folderCount += keptFolders;
    if (ctx.fileCount) *ctx.fileCount += keptFiles;
}

// Used by all three menu builders. The item id is the same for each entry, so the node passed as
// user data is what tells them apart.
void addItem(OX_MenuEntries& menu, int32_t parentMenu, WaveTableTree* node, bool checked) {
    menu.addMenuItem(parentMenu, kItemId, node->getName(), 0,
                     OX_MenuEntries::kCheckable | (checked ? OX_MenuEntries::kChecked : 0), node);
}

}  // namespace

// The root's name holds the scanned path, hence the fixed title. Otherwise the pointer leads into
// `name` and lasts only until that string changes or the node goes.
const char* WaveTableTree::getName() { return getParent() ? name.c_str() : "Wavetables"; }

// Climbs to the root and joins on the way back: root "/w", folder "Pads" and file "a.wav" give
// "/w/Pads/a.wav".
std::string WaveTableTree::fullPath(WaveTableTree* node) {
    if (!node) return std::string();
    if (!node->parentNode()) return node->name;
    return (fs::path(fullPath(node->parentNode())) / node->name).string();
}

std::string WaveTableTree::relativePath(WaveTableTree* node) {
    if (!node || !node->parentNode()) return std::string();
    // Stops one level below the root, so the scanned path never gets in: the same file gives
    // "Pads/a.wav".
    if (!node->parentNode()->parentNode()) return node->name;
    return (fs::path(relativePath(node->parentNode())) / node->name).string();
}

WaveTableTree* WaveTableTree::findByPath(WaveTableTree* start, const std::string& path) {
    const fs::path wanted(path);
    // Iterative pre-order (children before following siblings): deep trees
    // and long sibling chains do not grow the stack.
    std::vector<WaveTableTree*> pending{start};
    while (!pending.empty()) {
        WaveTableTree* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        if (fs::path(fullPath(node)) == wanted) return node;
        // The sibling is pushed before the child so that the child is popped first. Nulls may be
        // pushed, as the loop skips them.
        pending.push_back(node->nextNode());
        pending.push_back(node->firstChildNode());
    }
    return nullptr;
}

WavetableFileRecord WavetableFileRecord::empty() {
    WavetableFileRecord r;
    std::memset(&r, 0, sizeof r);
    r.typeTag = kTypeTag;
    return r;
}

// On refusal `out` is left untouched. The longest text is 511 bytes; one with a zero inside is
// refused because pathText would stop there.
bool WavetableFileRecord::make(const std::string& text, int32_t status, int32_t kind, WavetableFileRecord& out) {
    if (text.size() >= kPathBytes || text.find('\0') != std::string::npos) return false;
    out = empty();
    // The closing zero is already there, from empty().
    std::memcpy(out.path, text.data(), text.size());
    out.status = status;
    out.kind = kind;
    return true;
}

std::string WavetableFileRecord::pathText() const { return std::string(path, strnlen(path, kPathBytes)); }

bool isWavetableFileName(const std::string& fileName) {
    const fs::path extension = fs::path(fileName).extension();
    const std::string e = extension.string();
    return e == ".wav" || e == ".WAV" || e == ".zkm" || e == ".ZKM";
}

// Builds both keys on each call, while the scan keeps them; the resulting order is the same.
bool lessWavetableName(const std::string& a, const std::string& b) {
    return lessKey(sortKeyOf(a), a, sortKeyOf(b), b);
}

void scanWavetableFolder(WaveTableTree* node, const fs::path& folder, bool isRoot, int32_t* folderCount,
                         int32_t* fileCount) {
    if (!node) return;
    if (isRoot) {
        if (folderCount) *folderCount = 0;
        if (fileCount) *fileCount = 0;
    }
    // The visited set starts empty for each call, so separate scans do not know of each other's
    // folders.
    ScanContext ctx{{}, folderCount, fileCount};
    scanInto(ctx, node, {folder}, isRoot);
}

void scanWavetableFolders(WaveTableTree* root, const std::vector<fs::path>& folders, int32_t* folderCount,
                          int32_t* fileCount) {
    // Returns before the counters are reset, so without a folder they keep their old values.
    if (!root || folders.empty()) return;
    if (folderCount) *folderCount = 0;
    if (fileCount) *fileCount = 0;
    ScanContext ctx{{}, folderCount, fileCount};
    scanInto(ctx, root, folders, true);
}

std::string findWavetableFile(const std::vector<fs::path>& folders, const std::string& relativePath) {
    if (relativePath.empty()) return std::string();
    for (const fs::path& folder : folders) {
        const fs::path candidate = folder / relativePath;
        boost::system::error_code ec;
        // An error while looking counts as not found, and the next folder is tried.
        if (fs::exists(candidate, ec)) return candidate.string();
    }
    return std::string();
}

void appendWavetableMenu(WaveTableTree* first, int32_t parentMenu, OX_MenuEntries& menu, WaveTableTree* current,
                         bool followSiblings) {
    for (WaveTableTree* n = first; n; n = followSiblings ? n->nextNode() : nullptr) {
        if (n->isFolder && n->getFirstChild()) {
            const int32_t id = menu.addSubMenu(parentMenu, n->getName(), nullptr, false);
            // When no submenu could be added, its whole content is left out and the chain goes on.
            if (id >= 0) appendWavetableMenu(n->firstChildNode(), id, menu, current, true);
        } else {
            addItem(menu, parentMenu, n, n == current);
        }
    }
}

void appendFolderMenu(WaveTableTree* first, int32_t parentMenu, OX_MenuEntries& menu, WaveTableTree* current,
                      bool followSiblings) {
    for (WaveTableTree* n = first; n; n = followSiblings ? n->nextNode() : nullptr) {
        if (!n->isFolder || !n->getFirstChild()) continue;
        // Only the direct parent of `current` is checked, not the folders above it.
        addItem(menu, parentMenu, n, current && current->getParent() == n);
        // Passing the same parentMenu is what keeps the list flat.
        appendFolderMenu(n->firstChildNode(), parentMenu, menu, current, true);
    }
}

void appendFileMenu(WaveTableTree* first, int32_t parentMenu, OX_MenuEntries& menu, WaveTableTree* current,
                    bool followSiblings) {
    for (WaveTableTree* n = first; n; n = followSiblings ? n->nextNode() : nullptr) {
        if (n->isFolder) continue;
        addItem(menu, parentMenu, n, n == current);
    }
}

/*
 * Finds the sub-folders of a preset folder on disk and lists its presets, either from the
 * directory itself or from database rows. The shared base lists and sorts sub-directories and
 * makes children through the virtual createSubfolder, so they get their parent's class. The
 * file-reading kind scans as soon as it is attached, so attaching one folder reads a whole tree.
 * The database kind waits for scanSubfolders or takes its children from cached records, and its
 * queries find nothing until setDBPath has built their condition. Database errors are logged and
 * not passed on to callers.
 */
#include "presets/OX_PresetFileFolder.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>

#include "OrvexFrame/files/OX_PlatformConvert.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFormats.h"
#include "presets/OX_PresetsLog.h"

namespace fs = boost::filesystem;

namespace {

// Links are followed. An entry whose status can't be read counts as no regular file, so one bad
// entry neither throws nor ends a listing.
bool isRegularFile(const fs::directory_entry& entry) {
    boost::system::error_code ec;
    return fs::is_regular_file(fs::status(entry.path(), ec));
}

// `inner` is `outer` or lies below it (whole components).
bool contains(const fs::path& outer, const fs::path& inner) {
    // Comparing components instead of characters keeps "/a/b" from containing "/a/bc", while
    // "/a/b/c" still lies below it. An `inner` that ends first is the shorter path, so it can't
    // lie below.
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (i == inner.end() || *o != *i) return false;
    }
    return true;
}

void logUnreadable(const fs::path& directory, const boost::system::error_code& ec) {
    OX_PresetsLog::printf("Warning: Can't access directory: %s error: %s\n", directory.string().c_str(),
                          ec.message().c_str());
}

// Bob's becomes 'Bob''s'. Only the single quote needs care, as SQLite gives the backslash no
// special meaning in a text literal.
std::string quoteSqlText(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

}  // namespace

// ---- PresetFileFolder ------------------------------------------------------

PresetFileFolder::PresetFileFolder(std::string folderName, Path dir)
    : PresetFolder(std::move(folderName)), directory(std::move(dir)) {}

int PresetFileFolder::getDragOperations(int) { return 54; }

OX_Graphic* PresetFileFolder::getIcon(OX_PresetListHost* host, bool load) {
    return loadIcon(host, load, "BrowserIcon-FileFolder");
}

bool PresetFileFolder::directoryExists() const {
    boost::system::error_code ec;
    const fs::file_status st = fs::status(directory, ec);
    return st.type() != fs::file_not_found && st.type() != fs::status_error;
}

bool PresetFileFolder::canRename() const {
    if (!directoryExists() || !parent) return false;
    // A direct child of the folder at depth 0 keeps its name. The cast is there because
    // ancestorAtDepth can't be called on a const folder; nothing is changed through it.
    return parent != const_cast<PresetFileFolder*>(this)->ancestorAtDepth(0) && name != "MIDI Programs";
}

bool PresetFileFolder::canModify() const { return directoryExists() && depth > 1; }
// Depth 5 is the last that may take a new sub-folder.
bool PresetFileFolder::canCreateSubfolder() const { return directoryExists() && depth < 6; }
bool PresetFileFolder::canMoveToTrash() const { return directoryExists() && depth > 1; }

void PresetFileFolder::createDirectoryIfMissing() {
    if (!directoryExists()) OX_FilesystemSupport::createDirectory(directory);
}

bool PresetFileFolder::acceptsPresetFile(const Path& file) const {
    // Listed only as spelled in lower case: a row keeps the name without the
    // extension and reopens, renames and saves by the kind's own extension
    // ("Upper.VXP" opens as a preset but is not listed).
    const ModulePresetList* list = getPresetList();
    const std::string extension = file.extension().string();
    return list && isPresetFileForKind(list->getPresetKind(), file.string()) &&
           extension == OX_STD::lowerAscii(extension);
}

bool PresetFileFolder::listSubdirectories(std::vector<Path>& found) const {
    boost::system::error_code ec;
    fs::directory_iterator it(directory, ec);
    if (ec) {
        logUnreadable(directory, ec);
        return false;
    }
    // The real folders of this branch, collected when the first linked
    // folder needs them.
    std::vector<Path> branch;
    bool branchKnown = false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            logUnreadable(directory, ec);
            return false;
        }
        const Path entry = it->path();
        boost::system::error_code sec;
        // This status follows links, so a link to a directory passes and a dangling link is
        // dropped. The symlink_status below looks at the entry itself, which is how the two are
        // told apart.
        if (!fs::is_directory(fs::status(entry, sec))) continue;
        if (fs::is_symlink(fs::symlink_status(entry, sec))) {
            if (!branchKnown) {
                // The branch is this folder and its ancestors, so a folder must already hang below
                // its parent when it is scanned. Ancestors that stand for no directory are stepped
                // over, not taken as the end. Canonical paths are used because an ancestor may
                // itself have been reached through a link.
                for (const PresetFolder* f = this; f; f = f->getParent()) {
                    const auto* file = dynamic_cast<const PresetFileFolder*>(f);
                    if (!file) continue;
                    boost::system::error_code cec;
                    const Path real = fs::canonical(file->directory, cec);
                    if (!cec) branch.push_back(real);
                }
                branchKnown = true;
            }
            boost::system::error_code cec;
            const Path target = fs::canonical(entry, cec);
            if (cec) continue;
            // With a branch of /u/A and /u/A/B, a link in B to /u/A or to /u is left out, since
            // either would bring the scan back to B. A link to the sibling /u/A/C contains no
            // branch folder and is listed; a link inside C back to B is then caught in turn.
            const bool loops =
                std::any_of(branch.begin(), branch.end(), [&](const Path& b) { return contains(target, b); });
            if (loops) {
                OX_PresetsLog::printf("skipping linked folder %s: it leads back to %s", entry.string().c_str(),
                                      target.string().c_str());
                continue;
            }
        }
        found.push_back(entry);
    }
    return true;
}

void PresetFileFolder::makeChildrenFromDisk() {
    removeAllChildren();
    std::vector<Path> found;
    // The result is ignored on purpose: whatever was found still becomes children, and a directory
    // that can't be opened leaves the folder with none.
    listSubdirectories(found);
    for (const Path& sub : found) addChild(createSubfolder(sub.filename().string(), sub));
    sortChildrenByName();
}

void PresetFileFolder::sortChildrenByName() {
    // Being stable, the sort leaves names that compare equal in their listing order.
    std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
        return OX_PlatformConvert::compareNaturally(a->getName(), b->getName()) < 0;
    });
}

// ---- PresetFSFolder ----------------------------------------------------------

PresetFSFolder::PresetFSFolder(std::string folderName, Path dir, bool allowDrag)
    : PresetFileFolder(std::move(folderName), std::move(dir)) {
    draggable = allowDrag;
}

void PresetFSFolder::updatePathAndDepth() {
    // The children are made anew by the scan, so they are not updated first.
    setPathAndDepthFromParent();
    // This closes the recursion: the scan attaches new children, and attaching them brings each
    // one back here for its own directory.
    scanSubfolders();
}

int32_t PresetFSFolder::countPresets() {
    int32_t n = 0;
    boost::system::error_code ec;
    // A directory that can't be opened sets `ec` at once and gives 0; a later error ends the loop
    // with the count so far.
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec))
        if (isRegularFile(*it) && acceptsPresetFile(it->path())) ++n;
    return n;
}

std::vector<PresetListItem> PresetFSFolder::getPresets() {
    std::vector<PresetListItem> rows;
    ModulePresetList* list = getPresetList();
    if (!list || !list->checkPathExists(directory)) return rows;
    boost::system::error_code ec;
    int64_t number = 0;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isRegularFile(*it) || !acceptsPresetFile(it->path())) continue;
        // Numbers follow the listing order and are given before the sort, so they are not
        // positions: files listed as b, a get 0 and 1, and end up as a (1), b (0).
        rows.emplace_back(number++, it->path().string(), dbPath, this);
    }
    std::stable_sort(rows.begin(), rows.end(), presetListItemNaturalOrder);
    return rows;
}

bool PresetFSFolder::hasPresets() {
    ModulePresetList* list = getPresetList();
    if (!list || !list->checkPathExists(directory)) return false;
    boost::system::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec))
        if (isRegularFile(*it) && acceptsPresetFile(it->path())) return true;
    return false;
}

void PresetFSFolder::scanSubfolders() {
    // addChild scans each new folder when this one hangs below a root.
    makeChildrenFromDisk();
}

std::unique_ptr<PresetFileFolder> PresetFSFolder::createSubfolder(const std::string& folderName, const Path& dir) {
    // The default applies here, so sub-folders are draggable whatever this folder's own setting
    // is.
    return std::make_unique<PresetFSFolder>(folderName, dir);
}

// ---- PresetDBFolder ------------------------------------------------------------

PresetDBFolder::PresetDBFolder(std::string folderName, Path dir)
    : PresetFileFolder(std::move(folderName), std::move(dir)) {}

// Unlike the file-reading kind, attaching this folder reads no directory.
void PresetDBFolder::updatePathAndDepth() { PresetFolder::updatePathAndDepth(); }

void PresetDBFolder::setDBPath(const std::string& path) {
    PresetFolder::setDBPath(path);
    // The test is equality, not a prefix, so presets of sub-folders don't count as this folder's
    // own.
    folderCondition = "p.path = " + quoteSqlText(path);
}

int32_t PresetDBFolder::countPresets() {
    ModulePresetList* list = getPresetList();
    OX_Presets::Database* db = list ? list->getDatabase(0) : nullptr;
    if (!db || folderCondition.empty()) return 0;
    try {
        return db->countPresets(OX_Presets::Query::countWhere(folderCondition, list->getShowJunk(), std::nullopt));
    } catch (const std::exception& e) {
        OX_PresetsLog::sqliteError(e);
        return 0;
    }
}

std::vector<PresetListItem> PresetDBFolder::getPresets() {
    ModulePresetList* list = getPresetList();
    OX_Presets::Database* db = list ? list->getDatabase(0) : nullptr;
    // The directory is checked here but not in countPresets, so a folder whose directory is gone
    // can still have a count above 0 while it lists no rows.
    if (!db || folderCondition.empty() || !list->checkPathExists(directory)) return {};
    try {
        OX_Presets::Database::NameCompare compare = &OX_PlatformConvert::compareNaturally;
        return makePresetListItems(
            db->queryPresets(OX_Presets::Query::selectWhere(folderCondition, list->getShowJunk(), std::nullopt),
                             compare),
            this);
    } catch (const std::exception& e) {
        OX_PresetsLog::sqliteError(e);
        return {};
    }
}

// Brings one preset's row up to date in a list read earlier, without reading the rest again. False
// means the row could not be settled this way, and `rows` may by then already have lost it.
bool PresetDBFolder::takePresetRow(std::vector<PresetListItem>& rows, int64_t presetID) {
    ModulePresetList* list = getPresetList();
    OX_Presets::Database* db = list ? list->getDatabase(0) : nullptr;
    if (!db || folderCondition.empty() || !list->checkPathExists(directory)) return false;
    // The folder's own query narrowed to the one preset: its row as a full
    // read would give it, or none when it lies elsewhere or is hidden.
    std::vector<std::unique_ptr<OX_Presets::PresetInfo>> found;
    try {
        found = db->queryPresets(OX_Presets::Query::selectWhere(
            folderCondition + " AND p.presetID = " + std::to_string(presetID), list->getShowJunk(), std::nullopt));
    } catch (const std::exception& e) {
        OX_PresetsLog::sqliteError(e);
        return false;
    }
    // A preset with two marks gives two rows: their order is the query's.
    if (found.size() > 1) return false;
    const auto before = std::count_if(rows.begin(), rows.end(),
                                      [&](const PresetListItem& row) { return row.getPresetID() == presetID; });
    // Two old rows mean the preset had two marks when the list was read. This is tested before the
    // erase, so `rows` is still untouched here.
    if (before > 1) return false;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const PresetListItem& row) { return row.getPresetID() == presetID; }),
               rows.end());
    // The preset has left the folder or is now hidden, so removing its old row was the whole job.
    if (found.empty()) return true;
    // The search relies on `rows` being in natural order, and the old row must be gone first so a
    // renamed preset isn't placed against its former name. With rows A, C, D and C renamed to E,
    // the erase leaves A, D and the place is 2, giving A, D, E.
    const std::optional<size_t> place = OX_Presets::Database::naturalPlace(
        rows.size(), [&](size_t i) -> const std::string& { return rows[i].getName(); },
        found.front()->name);
    if (!place) return false;
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(*place), PresetListItem(std::move(found.front()), this));
    return true;
}

void PresetDBFolder::scanSubfolders() {
    makeChildrenFromDisk();
    // Attaching doesn't scan this kind, so the descent is done by hand. The children are attached
    // by now, which the loop test in listSubdirectories needs to see the whole branch.
    for (auto& child : children)
        if (auto* file = dynamic_cast<PresetFileFolder*>(child.get())) file->scanSubfolders();
}

std::unique_ptr<PresetFileFolder> PresetDBFolder::createSubfolder(const std::string& folderName, const Path& dir) {
    return std::make_unique<PresetDBFolder>(folderName, dir);
}

void PresetDBFolder::rebuildChildren(const OX_Presets::FolderCache::Folder* record) {
    removeAllChildren();
    if (!record) return;
    for (const auto& sub : record->children) {
        auto child = std::make_unique<PresetDBFolder>(Path(sub.fsPath).filename().string(), sub.fsPath);
        // The child's own subtree is filled before it is attached, so addChild receives a complete
        // branch. Each level is sorted by its own call.
        child->rebuildChildren(&sub);
        addChild(std::move(child));
    }
    sortChildrenByName();
}

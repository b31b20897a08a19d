/*
 * Turns the clipboard items of a drag into file paths. collectDroppedPresetPaths picks one entry
 * per item by the list's drop types, then resolves it as a dragged tree folder, a directory on
 * disk or a single file. A dragged favourites file goes its own way: findFavouritesItem finds the
 * item, and favouritesFileOfItem gives its path, having a promise written first where needed.
 * Promises are written into one temporary folder, kept as shared state behind a mutex, made on
 * demand by promiseFolder and deleted by removePromiseFolder.
 */
#include "presets/OX_PresetFolderDrops.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "OrvexFrame/files/OX_FileNames.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFolder.h"
#include "presets/OX_PresetFormats.h"
#include "presets/OX_PresetsLog.h"

namespace fs = boost::filesystem;
using OX_Clipboard::Entry;
using OX_Clipboard::Item;
using OX_Clipboard::Type;

namespace OX_PresetFolderDrops {

namespace {

// Index of the promiser alternative of an entry's value (see EntryValue).
constexpr size_t kPromiserIndex = 3;
// Both indexes must follow the order of the alternatives in EntryValue; reordering that variant
// means changing them here.
constexpr size_t kPathIndex = 0;

// The lambdas capture nothing, so the returned test may outlive this call.
std::function<bool(const std::string&)> fileTest(bool allPresetFiles) {
    if (allPresetFiles) return [](const std::string& p) { return isNotResourceForkFile(p); };
    return [](const std::string& p) { return isPatchFile(p); };
}

// A result of 0 means compatible; every other value refuses the item.
bool itemFitsList(const Item& item, const ModulePresetList& list) {
    return item.checkPresetListCompatibility(list) == 0;
}

}  // namespace

bool isInternal(const Entry& entry) { return entry.value.index() == kPromiserIndex; }

// The index is tested before std::get, which would throw for another alternative. An entry with a
// path but another flavour also gives an empty string.
std::string entryPath(const Entry& entry) {
    if (entry.value.index() == kPathIndex && entry.flavour == OX_Clipboard::FileFlavour)
        return std::get<kPathIndex>(entry.value);
    return {};
}

size_t countEntries(OX_DragDrop::Session& session, const OX_Clipboard::Filter& filter) {
    return session.clipboard().findEntries(filter).size();
}

PresetFolder* findDraggedFolder(const Item* item, const ModulePresetList* list) {
    if (!item || !list || !list->getRoot() || !itemFitsList(*item, *list)) return nullptr;
    const std::optional<std::string> dbPath = item->getText(OX_Clipboard::FolderDBPath, false);
    if (!dbPath) return nullptr;
    // The search below starts with the root's children and never tests the root itself, so a drag
    // of the root is answered here.
    if (*dbPath == "/") return list->getRoot();
    return list->getRoot()->findDBPathInPresets(*dbPath, false);
}

// Duplicates stay: a file that both the folder and one of its children return is listed twice.
std::vector<std::string> collectDraggedFolderPresetPaths(const Item* item, const ModulePresetList* list) {
    std::vector<std::string> paths;
    PresetFolder* folder = findDraggedFolder(item, list);
    if (!folder) return paths;
    for (std::string& p : folder->getPresetFilePaths()) paths.push_back(std::move(p));
    for (PresetFolder* child : folder->getChildFolders())
        for (std::string& p : child->getPresetFilePaths()) paths.push_back(std::move(p));
    return paths;
}

// Without a list only folders are accepted.
std::vector<Type> dropTypesOfList(const ModulePresetList* list, bool allPresetFiles) {
    std::vector<Type> types;
    if (!list) return {OX_Clipboard::Folder};
    try {
        if (allPresetFiles) {
            types = list->getAcceptedFileTypes();
        } else {
            Type own = list->getClipboardFileType();
            // A list whose own type is Patch therefore matches ZKaPreset entries here, not Patch
            // entries.
            types.push_back(own == OX_Clipboard::Patch ? OX_Clipboard::ZKaPreset : own);
        }
    } catch (const std::exception& e) {
        // A list without a clipboard type takes folders only.
        OX_PresetsLog::format("dropTypesOfList: {}", e.what());
    }
    types.push_back(OX_Clipboard::Folder);
    return types;
}

// An empty filter accepts every file. A directory that cannot be opened is logged and gives an
// empty result rather than an exception.
std::vector<std::string> listFilesRecursively(const fs::path& directory,
                                              const std::function<bool(const std::string&)>& filter) {
    std::vector<std::string> files;
    boost::system::error_code ec;
    fs::recursive_directory_iterator it(directory, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) {
        OX_PresetsLog::format("ERROR: cannot list '{}': {}", directory.string(), ec.message());
        return files;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            OX_PresetsLog::format("ERROR: listing '{}' stopped: {}", directory.string(), ec.message());
            break;
        }
        boost::system::error_code statusError;
        // is_directory follows symbolic links while the iterator by default does not enter them,
        // so a linked directory is neither listed nor searched. When the status cannot be read the
        // answer is false, and the path goes on to the filter as a file.
        if (fs::is_directory(it->path(), statusError)) continue;
        const std::string path = it->path().string();
        if (!filter || filter(path)) files.push_back(path);
    }
    return files;
}

// Paths come in item order and are not made unique: dropping a folder together with a file inside
// it can list that file twice.
std::vector<std::string> collectDroppedPresetPaths(OX_DragDrop::Session* session, const ModulePresetList* list,
                                                   bool allPresetFiles) {
    std::vector<std::string> paths;
    if (!session || !list) return paths;
    const auto test = fileTest(allPresetFiles);
    const std::vector<Type> types = dropTypesOfList(list, allPresetFiles);
    for (const Item& item : session->clipboard().items()) {
        // The item's first entry of one of the types.
        const Entry* entry = nullptr;
        // The item's own order of entries decides, not the order of the types. Stopping at the
        // first match keeps an item offered in several forms from counting more than once.
        for (const Entry& e : item.entries()) {
            if (std::find(types.begin(), types.end(), e.type) != types.end()) {
                entry = &e;
                break;
            }
        }
        if (!entry) continue;
        // Compatibility with the list is checked inside findDraggedFolder for this case, and
        // directly in the branch for files.
        if (entry->type == OX_Clipboard::Folder && isInternal(*entry)) {
            for (std::string& p : collectDraggedFolderPresetPaths(&item, list)) paths.push_back(std::move(p));
        } else if (entry->type == OX_Clipboard::Folder) {
            const std::string dir = entryPath(*entry);
            if (!dir.empty() && list->collectDraggedPresets(dir, test))
                for (std::string& p : listFilesRecursively(dir, test)) paths.push_back(std::move(p));
        } else {
            if (isInternal(*entry) || !itemFitsList(item, *list)) continue;
            const std::string file = entryPath(*entry);
            if (!file.empty() && list->collectDraggedPresets(file, test)) paths.push_back(file);
        }
    }
    return paths;
}

std::string safeFileComponent(const std::string& text, const std::string& fallback) {
    std::string out = OX_STD::makeValidFileName(text);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!out.empty() && blank(out.back())) out.pop_back();
    // Trimming comes before the dot test, since it can bring a dot to the front: "  .. " becomes
    // ".." and then "_.". Text of blanks alone ends up empty and gives the fallback, which is
    // returned unchanged.
    size_t start = 0;
    while (start < out.size() && blank(out[start])) ++start;
    out.erase(0, start);
    if (!out.empty() && out.front() == '.') out.front() = '_';
    return out.empty() ? fallback : out;
}

// The result points at the session's own item, not a copy, so that favouritesFileOfItem can store
// the written path in it.
Item* findFavouritesItem(OX_DragDrop::Session* session) {
    if (!session) return nullptr;
    OX_Clipboard::Filter filter;
    filter.flavour = OX_Clipboard::FileFlavour;
    filter.types = {OX_Clipboard::Favourites};
    for (Item& item : session->clipboard().items())
        if (item.findEntry(filter)) return &item;
    return nullptr;
}

// ---- The promise folder ----------------------------------------------------------------

namespace {

// Guards promisePath, which may be touched only with this mutex held. It is not recursive:
// promiseFolder and removePromiseFolder each lock it, so neither may call the other while holding
// it.
std::mutex& promiseMutex() {
    static std::mutex m;
    return m;
}
fs::path& promisePath() {
    static fs::path p;
    return p;
}

}  // namespace

fs::path promiseFolder() {
    std::lock_guard<std::mutex> guard(promiseMutex());
    fs::path& folder = promisePath();
    boost::system::error_code ec;
    // The folder is reused while it exists; if something deleted it in the meantime, a new one is
    // made.
    if (!folder.empty() && fs::is_directory(folder, ec)) return folder;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/com.z-ka.clipboard-promises.XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated copy; the
    // pattern stays intact for the log.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes a fresh folder of mode 0700: no other user can put or
    // swap files where promised files are written.
    if (!::mkdtemp(buffer.data())) {
        OX_PresetsLog::format("ERROR: Can't create temp file {} - {}", pattern, std::strerror(errno));
        folder.clear();
        return {};
    }
    folder = fs::path(buffer.data());
    return folder;
}

void removePromiseFolder() {
    std::lock_guard<std::mutex> guard(promiseMutex());
    fs::path& folder = promisePath();
    if (folder.empty()) return;
    boost::system::error_code ec;
    fs::remove_all(folder, ec);
    if (ec) OX_PresetsLog::format("ERROR: cannot remove '{}': {}", folder.string(), ec.message());
    // The path is forgotten even when removal failed, so the next promiseFolder call starts with a
    // new folder.
    folder.clear();
}

fs::path favouritesFileOfItem(Item* item) {
    if (!item) return {};
    OX_Clipboard::Filter filter;
    filter.types = {OX_Clipboard::Favourites};
    const Entry* entry = item->findEntry(filter);
    if (!entry) return {};
    if (!entry->promised) return entryPath(*entry);
    // A promise already kept is not fulfilled again; later calls get the stored path.
    if (const std::string* written = item->findUserData<std::string>(OX_Clipboard::kPromisedPath))
        return *written;
    const fs::path folder = promiseFolder();
    if (folder.empty()) return {};
    try {
        // The folder holds one promised file at a time: what an earlier
        // promise wrote goes first.
        for (fs::directory_iterator it(folder), end; it != end; ++it) fs::remove_all(it->path());
        const std::optional<std::string> written = item->fulfilPromise(folder.string(), OX_Clipboard::Favourites);
        if (!written) {
            OX_PresetsLog::format("ERROR: Can't create temp file {} - {}", folder.string(), "the promise wrote nothing");
            return {};
        }
        // Stored only after success, so a failed attempt is tried again on the next call.
        item->setUserData(OX_Clipboard::kPromisedPath, *written);
        return *written;
    } catch (const std::exception& e) {
        OX_PresetsLog::format("ERROR: Can't create temp file {} - {}", folder.string(), e.what());
        return {};
    }
}

}  // namespace OX_PresetFolderDrops

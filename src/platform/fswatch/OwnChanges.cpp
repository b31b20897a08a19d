#include "platform/fswatch/OwnChanges.h"

#include "platform/runloop/RunLoopTimer.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <mutex>

namespace platform::fswatch {
namespace {

struct Note {
    std::string key;
    double at;
};

struct Registry {
    std::mutex mutex;
    std::deque<Note> notes;  // in the order noted, so the oldest are in front
    double window = 5.0;
    // The real form of the folder noted last, and when it was found: an
    // install notes two files in the same folder for each of thousands of
    // members, and resolving the folder again for each one (a stat and a
    // readlink per element of the path) made most of its system calls.
    std::string folder, realFolder;
    double folderAt = -1.0;
    // The same for the folder above it: an install goes from folder to
    // sibling folder, and a sibling that is no link is its parent's real
    // form and its own name, found with one lstat.
    std::string parent, realParent;
    double parentAt = -1.0;
};

// How long a folder's real form is taken as found.
constexpr double kRealFolderSeconds = 1.0;

Registry& registry() {
    static Registry* const r = new Registry;  // outlives late writers at exit
    return *r;
}

// A busy writer cannot make the record grow without bound.
constexpr size_t kMaxNotes = 4096;

// Already in normal form: no empty, "." or ".." element, no trailing
// separator. Most paths noted are; an install notes two per member, and
// lexical normalisation was most of its time outside the kernel.
bool isNormal(const std::string& path) {
    if (path.empty()) return false;
    size_t start = path[0] == '/' ? 1 : 0;
    if (start == path.size()) return true;  // "/"
    while (true) {
        const size_t end = std::min(path.find('/', start), path.size());
        const size_t length = end - start;
        if (length == 0) return false;
        if (path[start] == '.' && (length == 1 || (length == 2 && path[start + 1] == '.'))) return false;
        if (end == path.size()) return true;
        start = end + 1;
    }
}

std::string normalise(const std::string& path) {
    if (isNormal(path)) return path;
    std::string p = std::filesystem::path(path).lexically_normal().string();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool covers(const std::string& key, const std::string& path) {
    if (path.size() < key.size() || path.compare(0, key.size(), key) != 0) return false;
    return path.size() == key.size() || key.back() == '/' || path[key.size()] == '/';
}

void purgeLocked(Registry& r, double now) {
    while (!r.notes.empty() && now - r.notes.front().at > r.window) r.notes.pop_front();
}

}  // namespace

void noteOwnChange(const std::string& path) {
    if (path.empty()) return;
    const std::string plain = normalise(path);
    // Records name the folders as they were watched, which may be the real
    // folder behind a link in `path`: note that form as well. The folder is
    // resolved (the file itself is what changes, link or not).
    const size_t slash = plain.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : plain.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? plain : plain.substr(slash + 1);
    const double now = platform::runloop::absoluteTimeNow();
    Registry& r = registry();
    const size_t up = folder.rfind('/');
    const std::string parent = up == std::string::npos || up == 0 ? std::string() : folder.substr(0, up);
    std::string realFolder, realParent;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.folder == folder && now - r.folderAt < kRealFolderSeconds) realFolder = r.realFolder;
        else if (!parent.empty() && r.parent == parent && now - r.parentAt < kRealFolderSeconds)
            realParent = r.realParent;
    }
    std::error_code ec;
    if (realFolder.empty() && !parent.empty()) {
        if (realParent.empty()) {
            realParent = normalise(std::filesystem::weakly_canonical(parent, ec).string());
            if (ec) realParent.clear();
        }
        struct stat st {};
        const bool link = ::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        if (!realParent.empty() && !link)
            realFolder = (realParent.back() == '/' ? realParent : realParent + '/') + folder.substr(up + 1);
    }
    if (realFolder.empty()) {
        realFolder = normalise(std::filesystem::weakly_canonical(folder, ec).string());
        if (ec) realFolder.clear();
    }
    const std::string real = realFolder.empty() || name.empty()
                                 ? std::string()
                                 : (realFolder.back() == '/' ? realFolder : realFolder + '/') + name;
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!realFolder.empty()) {
        r.folder = folder;
        r.realFolder = realFolder;
        r.folderAt = now;
    }
    if (!realParent.empty()) {
        r.parent = parent;
        r.realParent = realParent;
        r.parentAt = now;
    }
    purgeLocked(r, now);
    r.notes.push_back({plain, now});
    if (!real.empty() && real != plain) r.notes.push_back({real, now});
    while (r.notes.size() > kMaxNotes) r.notes.pop_front();
}

bool isOwnChange(const std::string& path) {
    if (path.empty()) return false;
    const std::string p = normalise(path);
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    purgeLocked(r, platform::runloop::absoluteTimeNow());
    for (const Note& n : r.notes) {
        if (covers(n.key, p)) return true;
    }
    return false;
}

double setOwnChangeWindow(double seconds) {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    const double previous = r.window;
    r.window = seconds;
    return previous;
}

void forgetOwnChanges() {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.notes.clear();
}

}  // namespace platform::fswatch

#include "OrvexFrame/files/OX_FileArchive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "OrvexFrame/files/OX_FileNames.h"
#include "OrvexFrame/files/OX_FilesLog.h"
#include "OrvexFrame/std/OX_FileIO.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "platform/fswatch/OwnChanges.h"

namespace OX_FileArchive {

namespace bfs = boost::filesystem;

namespace {

constexpr size_t kBlockBytes = 64 * 1024;

const Limits kDefaultLimits{};
std::atomic<const Limits*> gLimits{&kDefaultLimits};
std::atomic<FileStepHook> gFileStepHook{nullptr};

std::string archiveErrorText(zip_t* archive) {
    zip_error_t* e = archive ? zip_get_error(archive) : nullptr;
    return e ? zip_error_strerror(e) : "unknown error";
}

bool closeArchive(zip_t*& archive, const std::string& path) {
    if (!archive) return false;
    if (zip_close(archive) != 0) {
        OX_FilesLog::format("ERROR: Can't close zip archive `{}'", path);
        // A failed close leaves the handle open: drop it and what it held,
        // or it leaks (the archive cannot be written anyway).
        zip_discard(archive);
        archive = nullptr;
        return false;
    }
    archive = nullptr;
    return true;
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// The checks every member passes before it becomes an entry: the name's
// safety, then the size limits. Logs and counts what it refuses.
bool admitEntry(const Entry& e, const std::string& storedName, const std::string& archive, size_t& refused,
                size_t& oversized) {
    if (!checkEntryPath(e.path)) {
        logUnsafeEntry(storedName, archive);
        ++refused;
        return false;
    }
    if (e.isDir) return true;
    const Limits& limits = archiveLimits();
    if (e.size > limits.memberBytes) {
        OX_FilesLog::format("ERROR: archive entry '{}' in '{}' is too large ({} bytes).", printableName(e.path), archive,
                            e.size);
        ++refused;
        ++oversized;
        return false;
    }
    if (e.size > limits.ratioFloorBytes && (e.compressedSize == 0 || e.size / e.compressedSize > limits.maxRatio)) {
        OX_FilesLog::format("ERROR: archive entry '{}' in '{}' expands too far ({} bytes from {}).",
                            printableName(e.path), archive, e.size, e.compressedSize);
        ++refused;
        ++oversized;
        return false;
    }
    return true;
}

// The name's bytes as the archive stores them, with the same separators the
// entry path gets.
bool checkStoredName(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!name.empty() && name.back() == '/') name.pop_back();
    return checkEntryPath(name);
}

bool tooManyEntries(uint64_t count, const std::string& archive) {
    if (count <= archiveLimits().maxEntries) return false;
    OX_FilesLog::format("ERROR: archive '{}' has more than {} entries.", archive, archiveLimits().maxEntries);
    return true;
}

constexpr char kTemporaryPrefix[] = ".vlr-extract-";
// The bytes of one batch of extractions flushed together.
constexpr uint64_t kBatchBytes = uint64_t(64) << 20;
constexpr char kTemporarySuffix[] = ".part";

// A hidden name of fixed length in `folder` (the destination's own name may
// already use the whole element length).
std::string temporaryNameIn(const std::string& folder) {
    static std::atomic<uint32_t> counter{0};
    thread_local std::mt19937 random(std::random_device{}());
    // Eight hex digits of chance and four of a count, written by hand: a
    // formatted print per member showed in an install's profile.
    const uint64_t digits = (uint64_t(random()) << 16) | (counter.fetch_add(1) & 0xffff);
    std::string name;
    name.reserve(folder.size() + 1 + sizeof kTemporaryPrefix + 12 + sizeof kTemporarySuffix);
    name.append(folder).append(1, '/').append(kTemporaryPrefix);
    for (int shift = 44; shift >= 0; shift -= 4) name += "0123456789abcdef"[(digits >> shift) & 0xf];
    return name.append(kTemporarySuffix);
}

// The last element of a path, as the calls relative to its folder's
// descriptor name it.
const char* leafOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

bool isTemporaryName(const char* name) {
    const size_t n = std::strlen(name);
    const size_t prefix = sizeof kTemporaryPrefix - 1, suffix = sizeof kTemporarySuffix - 1;
    return n > prefix + suffix && std::strncmp(name, kTemporaryPrefix, prefix) == 0 &&
           std::strcmp(name + n - suffix, kTemporarySuffix) == 0;
}

// Creates a temporary file in `folder` (open as `folderFd`) and locks it for
// as long as the descriptor stays open: a file of this pattern that nobody
// holds locked is the leftover of an extraction that was killed. -1 (errno
// set) when none can be made.
int createLockedTemporary(int folderFd, const std::string& folder, std::string& temporary) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        temporary = temporaryNameIn(folder);
        if (const int refused = fileStep("create", temporary)) {
            errno = refused;
            return -1;
        }
        const int fd =
            ::openat(folderFd, leafOf(temporary), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return -1;
        // A file system without locks still extracts; its leftovers stay.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return fd;
        // A sweep may have taken the new file for a leftover between the
        // open and the lock: then it is gone, and another name is tried.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

void setFileStepHookForTesting(FileStepHook hook) { gFileStepHook.store(hook, std::memory_order_release); }

int fileStep(const char* step, const std::string& path) {
    const FileStepHook hook = gFileStepHook.load(std::memory_order_acquire);
    return hook ? hook(step, path) : 0;
}

size_t removeLeftoverTemporaries(const std::string& folder) {
    ::DIR* dir = ::opendir(folder.c_str());
    if (!dir) return 0;
    const int dirFd = ::dirfd(dir);
    size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name)) continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Held locked: an extraction in another editor is writing it.
        const bool leftover = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (leftover) fileStep("remove", folder + "/" + entry->d_name);
        if (leftover && ::unlinkat(dirFd, entry->d_name, 0) == 0) {
            OX_FilesLog::format("removed the leftover of an interrupted extraction '{}/{}' ({} bytes).", folder,
                                entry->d_name, static_cast<uint64_t>(st.st_size));
            ++removed;
        }
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

namespace {

// Renames `from` to `to`, both in the folder open as `folder`; never over
// an existing destination unless `replace`.
int renameIn(int folder, const char* from, const char* to, bool replace) {
    if (::renameat2(folder, from, folder, to, replace ? 0 : RENAME_NOREPLACE) == 0) return 0;
    if (replace || (errno != EINVAL && errno != ENOSYS)) return -1;
    // A file system without the flag: a hard link refuses an existing name too.
    if (::linkat(folder, from, folder, to, 0) != 0) return -1;
    ::unlinkat(folder, from, 0);
    return 0;
}

}  // namespace

const Limits& archiveLimits() { return *gLimits.load(std::memory_order_acquire); }

void keepNoFreeSpaceReserveForTesting() {
    static const Limits noReserve = [] {
        Limits limits;
        limits.freeSpaceReserve = 0;
        return limits;
    }();
    gLimits.store(&noReserve, std::memory_order_release);
}

ScopedArchiveLimits::ScopedArchiveLimits(const Limits& limits)
    : limits_(limits), previous_(gLimits.exchange(&limits_, std::memory_order_acq_rel)) {}

ScopedArchiveLimits::~ScopedArchiveLimits() { gLimits.store(previous_, std::memory_order_release); }

bool checkEntryPath(const std::string& name) {
    if (name.empty() || name.size() > kMaxEntryNameBytes) return false;
    size_t start = 0;
    while (true) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string_view element(name.data() + start, end - start);
        if (element.empty() || element == "." || element == ".." || element.size() > kMaxEntryElementBytes)
            return false;
        if (std::any_of(element.begin(), element.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); }))
            return false;
        if (end == name.size()) return true;
        start = end + 1;
    }
}

std::string printableName(const std::string& name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        if (isControl(static_cast<unsigned char>(c))) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

void logUnsafeEntry(const std::string& name, const std::string& archive) {
    OX_FilesLog::format("ERROR: unsafe archive entry '{}' in '{}'.", printableName(name), archive);
}

std::optional<std::string> containedPath(const std::string& base, const std::string& relative) {
    if (!checkEntryPath(relative)) return std::nullopt;
    bfs::path walked(base);
    size_t start = 0;
    boost::system::error_code ec;
    while (true) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        walked /= relative.substr(start, end - start);
        if (end == relative.size()) return walked.string();
        const auto st = bfs::symlink_status(walked, ec);
        if (ec || st.type() == bfs::file_not_found) {
            // Nothing further exists; what the caller creates below lies inside.
            bfs::path rest = walked;
            rest /= relative.substr(end + 1);
            return rest.string();
        }
        if (st.type() != bfs::directory_file) return std::nullopt;  // a link or a file on the way
        start = end + 1;
    }
}

Type classifyPath(const std::string& path) {
    boost::system::error_code ec;
    if (bfs::is_directory(bfs::status(path, ec)) && !ec) return Type::DIR;
    // Whatever the case of the name: the choosers and drops offer
    // "Pads.ZKA-SOUNDSET" as a set too.
    const std::string ext = OX_STD::lowerAscii(bfs::path(path).extension().string());
    if (ext == ".zka-locale") return Type::Locale;
    if (ext == ".zka-soundset") return Type::Soundset;
    if (ext == ".zip") return Type::ZIP;
    return Type::None;
}

namespace {

// A zip archive read through one descriptor with pread and a read-ahead
// block: libzip's own file source seeks its stream before each read (three
// lseek calls per member), while the members of an archive mostly lie one
// after the other, so a block holds the next member's header and bytes.
// Reads larger than half a block go straight to the caller's buffer.
class PreadSource {
public:
    static zip_source_t* create(const std::string& path, zip_error_t* error) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // The errors libzip's own file source gives for the same cases.
        if (fd < 0) {
            if (errno == ENOENT) zip_error_set(error, ZIP_ER_NOENT, 0);
            else zip_error_set(error, ZIP_ER_OPEN, errno);
            return nullptr;
        }
        struct stat st {};
        const bool statFailed = ::fstat(fd, &st) != 0;
        if (statFailed || !S_ISREG(st.st_mode)) {
            if (statFailed) zip_error_set(error, ZIP_ER_READ, errno);
            else zip_error_set(error, ZIP_ER_OPNOTSUPP, 0);
            ::close(fd);
            return nullptr;
        }
        auto* self = new PreadSource(fd, st);
        zip_source_t* source = zip_source_function_create(&PreadSource::call, self, error);
        if (!source) delete self;
        return source;
    }

private:
    static constexpr size_t kAhead = 256 * 1024;

    PreadSource(int fd, const struct stat& st)
        : fd_(fd), size_(static_cast<zip_uint64_t>(st.st_size)), mtime_(st.st_mtime) {
        zip_error_init(&error_);
    }
    ~PreadSource() {
        ::close(fd_);
        zip_error_fini(&error_);
    }

    // Whole `length` bytes at `at` unless the file ends first; -1 on an error.
    zip_int64_t readAt(uint8_t* out, zip_uint64_t length, zip_uint64_t at) {
        zip_uint64_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(fd_, out + done, static_cast<size_t>(length - done), static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                zip_error_set(&error_, ZIP_ER_READ, errno);
                return -1;
            }
            if (n == 0) break;
            done += static_cast<zip_uint64_t>(n);
        }
        return static_cast<zip_int64_t>(done);
    }

    zip_int64_t read(uint8_t* out, zip_uint64_t length) {
        if (offset_ >= size_ || length == 0) return 0;
        length = std::min(length, size_ - offset_);
        const bool inBlock = offset_ >= blockAt_ && offset_ + length <= blockAt_ + block_.size();
        if (!inBlock && length >= kAhead / 2) {
            const zip_int64_t got = readAt(out, length, offset_);
            if (got > 0) offset_ += static_cast<zip_uint64_t>(got);
            return got;
        }
        if (!inBlock) {
            block_.resize(kAhead);
            const zip_int64_t got = readAt(block_.data(), kAhead, offset_);
            if (got < 0) {
                block_.clear();
                return -1;
            }
            block_.resize(static_cast<size_t>(got));
            blockAt_ = offset_;
            length = std::min<zip_uint64_t>(length, block_.size());
        }
        std::memcpy(out, block_.data() + (offset_ - blockAt_), static_cast<size_t>(length));
        offset_ += length;
        return static_cast<zip_int64_t>(length);
    }

    static zip_int64_t call(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        auto* self = static_cast<PreadSource*>(state);
        switch (command) {
            case ZIP_SOURCE_OPEN: self->offset_ = 0; return 0;
            case ZIP_SOURCE_READ: return self->read(static_cast<uint8_t*>(data), length);
            case ZIP_SOURCE_CLOSE: return 0;
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = self->size_;
                st->mtime = self->mtime_;
                st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&self->error_, data, length);
            case ZIP_SOURCE_FREE: delete self; return 0;
            case ZIP_SOURCE_SEEK: {
                const zip_int64_t to = zip_source_seek_compute_offset(self->offset_, self->size_, data, length, &self->error_);
                if (to < 0) return -1;
                self->offset_ = static_cast<zip_uint64_t>(to);
                return 0;
            }
            case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(self->offset_);
            // An empty file is no archive, as libzip's own file source says.
            case ZIP_SOURCE_ACCEPT_EMPTY: return 0;
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_SEEKABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
            default: zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0); return -1;
        }
    }

    const int fd_;
    const zip_uint64_t size_;
    const time_t mtime_;
    zip_uint64_t offset_ = 0;
    std::vector<uint8_t> block_;
    zip_uint64_t blockAt_ = 0;
    zip_error_t error_;
};

// An archive opened for reading through a PreadSource; logs and gives null
// on failure, as openZip does.
zip_t* openZipForReading(const std::string& path) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = PreadSource::create(path, &error);
    if (!source) {
        OX_FilesLog::format("ERROR: Could not open archive {} - {}", path, zip_error_strerror(&error));
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!archive) {
        OX_FilesLog::format("ERROR: Could not open archive {} - {}", path, zip_error_strerror(&error));
        zip_source_free(source);
    }
    zip_error_fini(&error);
    return archive;
}

}  // namespace

zip_t* openZip(const std::string& path, int flags) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(path.c_str(), 0, -1, &error);
    if (!source) {
        OX_FilesLog::format("ERROR: Could not open archive-file {} - {}", path, zip_error_strerror(&error));
        zip_error_fini(&error);
        return nullptr;
    }
    zip_t* archive = zip_open_from_source(source, flags, &error);
    if (!archive) {
        OX_FilesLog::format("ERROR: Could not open archive {} - {}", path, zip_error_strerror(&error));
        zip_source_free(source);
    }
    zip_error_fini(&error);
    return archive;
}

std::unique_ptr<Reader> Reader::create(const std::string& path) {
    switch (classifyPath(path)) {
        case Type::DIR: return std::make_unique<DIR::Reader>();
        case Type::ZIP:
        case Type::Soundset:
        case Type::Locale: return std::make_unique<ZIP::Reader>();
        default: return nullptr;
    }
}

void Reader::startLoad() {
    entries_.clear();
    byPath_.clear();
    indexed_ = 0;
    refused_ = 0;
    oversized_ = 0;
    loadProblem_ = LoadProblem::None;
    configState_ = ConfigState::Absent;
}

const Entry* Reader::findEntry(const std::string& entryPath) const {
    if (indexed_ > entries_.size()) {
        byPath_.clear();
        indexed_ = 0;
    }
    // Entry paths are stored clean ('/'-separated, no empty elements), so
    // they are their own keys; the first of equal paths wins.
    for (; indexed_ < entries_.size(); ++indexed_) byPath_.emplace(entries_[indexed_].path, indexed_);
    // Element by element, "a//b" is "a/b"; a trailing or leading separator
    // adds an element no entry has.
    const std::string* key = &entryPath;
    std::string collapsed;
    if (entryPath.find("//") != std::string::npos) {
        collapsed.reserve(entryPath.size());
        for (const char c : entryPath)
            if (c != '/' || collapsed.empty() || collapsed.back() != '/') collapsed += c;
        key = &collapsed;
    }
    const auto found = byPath_.find(*key);
    return found == byPath_.end() ? nullptr : &entries_[found->second];
}

std::string Reader::getTitle() const {
    try {
        if (const auto* title = findUserData<std::string>("title")) return *title;
    } catch (const std::bad_any_cast&) {
    }
    return bfs::path(path_).filename().string();
}

Reader::ExtractResult Reader::extractStreamed(const std::string& entryPath, const std::string& destination,
                                              bool replace) {
    ExtractResult result;
    const auto fail = [&](ExtractResult::Stage stage, std::string text) {
        result.stage = stage;
        result.text = text;
        lastError_ = std::move(text);
        return result;
    };
    // A bounded number of system calls per member: the folder is opened
    // (and swept) when the members start going there, each member is made,
    // written, renamed and closed relative to it; an existing destination is
    // refused by the rename itself, which never replaces unless asked to.
    const size_t slash = destination.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : destination.substr(0, slash == 0 ? 1 : slash);
    const std::string folder = parent.empty() ? std::string(".") : parent;
    const auto noParent = [&] {
        return fail(ExtractResult::NoParent, fmt::format("Destination parent directory '{}' does not exist.", parent));
    };
    const bool newFolder = swept_.count(folder) == 0;
    const bool heldBefore = heldFolder_ >= 0 && heldFolderPath_ == folder;
    int folderFd = holdFolder(folder);
    // Outside a batch the folder is held for this member only: between two
    // calls it may be moved or made anew, and the path decides.
    struct ReleaseUnlessBatching {
        Reader& reader;
        ~ReleaseUnlessBatching() {
            if (!reader.batching_) reader.dropHeldFolder();
        }
    } releaseUnlessBatching{*this};
    if (folderFd < 0 && (errno == ENOENT || errno == ENOTDIR)) return noParent();
    if (folderFd < 0) return fail(ExtractResult::OpenFailed, std::strerror(errno));

    std::string openError;
    auto stream = openEntry(entryPath, openError);
    if (!stream) return fail(ExtractResult::NoSource, fmt::format("Could not read file '{}' from archive.", entryPath));
    const Entry* entry = findEntry(entryPath);

    // Once per folder and reader: what a killed extraction left there goes.
    if (newFolder) {
        swept_.insert(folder);
        removeLeftoverTemporaries(folder);
    }
    std::string temporary;
    int fd = createLockedTemporary(folderFd, folder, temporary);
    if (fd < 0 && errno == ENOENT && heldBefore) {
        // The folder held open since an earlier member was removed (and
        // perhaps made again): the path decides, as it did for that member.
        dropHeldFolder();
        folderFd = holdFolder(folder);
        if (folderFd < 0) return noParent();
        fd = createLockedTemporary(folderFd, folder, temporary);
    }
    if (fd < 0 && errno == ENOENT) return noParent();  // the folder went since
    if (fd < 0) return fail(ExtractResult::OpenFailed, std::strerror(errno));
    platform::fswatch::noteOwnChange(temporary);
    platform::fswatch::noteOwnChange(destination);

    // One block for every member the reader extracts: a fresh zeroed one
    // per member showed in an install's profile.
    if (block_.size() != kBlockBytes) block_.resize(kBlockBytes);
    std::vector<uint8_t>& block = block_;
    uint64_t written = 0;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    const uint64_t expected = entry ? entry->size : UINT64_MAX;
    std::string error;
    ExtractResult::Stage stage = ExtractResult::Ok;
    while (true) {
        const int64_t got = stream->read(block.data(), block.size());
        if (got < 0) {
            stage = ExtractResult::Damaged;
            error = fmt::format("Could not read file '{}' from archive - {}", entryPath, stream->errorText());
            break;
        }
        if (got == 0) break;
        if (written + static_cast<uint64_t>(got) > expected) {
            stage = ExtractResult::Damaged;
            error = fmt::format("File '{}' in the archive is longer than its recorded size.", entryPath);
            break;
        }
        const int refused = fileStep("write", temporary);
        if (refused || !OX_STD::writeAll(fd, block.data(), static_cast<size_t>(got))) {
            stage = ExtractResult::WriteFailed;
            error = std::strerror(refused ? refused : errno);
            break;
        }
        crc = ::crc32(crc, block.data(), static_cast<uInt>(got));
        written += static_cast<uint64_t>(got);
    }
    if (stage == ExtractResult::Ok && entry &&
        (written != entry->size || (entry->hasCrc && static_cast<uint32_t>(crc) != entry->crc))) {
        stage = ExtractResult::Damaged;
        error = fmt::format("File '{}' in the archive is damaged (size or CRC-32 differs).", entryPath);
    }
    if (stage == ExtractResult::Ok && batching_) {
        // Placed with the batch, after one flush for all of it. The one
        // descriptor holds the lock up to the rename; a late write error
        // shows in the flush, which must succeed before any file of the
        // batch takes its name.
        pending_.push_back({temporary, destination, replace, fd, folderFd});
        batchBytes_ += written;
        if (pending_.size() >= batchFiles_ || batchBytes_ >= kBatchBytes) placePending();
        return result;
    }
    // The duplicate keeps the lock (shared by both descriptors) up to the
    // rename, while closing the first still reports late write errors.
    const int lockHolder = ::dup(fd);
    if (::close(fd) != 0 && stage == ExtractResult::Ok) {
        stage = ExtractResult::WriteFailed;
        error = std::strerror(errno);
    }
    if (stage == ExtractResult::Ok) {
        fileStep("rename", destination);
        const int rc = renameIn(folderFd, leafOf(temporary), leafOf(destination), replace);
        if (rc != 0) {
            const int err = errno;
            stage = err == EEXIST ? ExtractResult::Exists : ExtractResult::WriteFailed;
            error = err == EEXIST ? fmt::format("Destination file '{}' already exists.", destination)
                                  : std::string(std::strerror(err));
        }
    }
    if (stage != ExtractResult::Ok) {
        fileStep("remove", temporary);
        ::unlinkat(folderFd, leafOf(temporary), 0);
    }
    if (lockHolder >= 0) ::close(lockHolder);
    if (stage != ExtractResult::Ok) return fail(stage, error);
    return result;
}

void Reader::beginBatch(size_t files, PlacementFailed failed) {
    finishBatch();
    batching_ = true;
    batchFiles_ = std::max<size_t>(files, 1);
    batchFailed_ = std::move(failed);
}

void Reader::finishBatch() {
    placePending();
    if (batching_ && !flushedFolders_.empty()) {
        // The renames themselves, once for the batch.
        fileStep("sync", flushedFolders_);
        const int folder = ::open(flushedFolders_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            ::syncfs(folder);
            ::close(folder);
        }
    }
    flushedFolders_.clear();
    batching_ = false;
    batchFailed_ = nullptr;
    // An install ends here: no folder of it stays open.
    dropHeldFolder();
}

void Reader::placePending() {
    if (pending_.empty()) return;
    // One flush of the file system writes every member's bytes before any
    // of them takes its name. A flush that fails (a write error the disk
    // reported late) places none of them: each is told as failed and its
    // temporary file removed.
    int flushError = fileStep("sync", pending_.front().temporary);
    if (flushError == 0 && ::syncfs(pending_.front().lock) != 0) flushError = errno;
    for (const Pending& p : pending_) {
        int rc = -1;
        if (flushError == 0) {
            fileStep("rename", p.destination);
            rc = renameIn(p.folder, leafOf(p.temporary), leafOf(p.destination), p.replace);
        }
        if (rc != 0) {
            const int err = flushError != 0 ? flushError : errno;
            const std::string error = err == EEXIST ? fmt::format("Destination file '{}' already exists.", p.destination)
                                                    : std::string(std::strerror(err));
            fileStep("remove", p.temporary);
            ::unlinkat(p.folder, leafOf(p.temporary), 0);
            OX_FilesLog::format("ERROR: Could not write file '{}' - {}", p.destination, error);
            if (batchFailed_) batchFailed_(p.destination, error);
        }
        ::close(p.lock);
    }
    flushedFolders_ = bfs::path(pending_.back().destination).parent_path().string();
    pending_.clear();
    batchBytes_ = 0;
    for (const int folder : retiredFolders_) ::close(folder);
    retiredFolders_.clear();
}

int Reader::holdFolder(const std::string& folder) {
    if (heldFolder_ >= 0 && heldFolderPath_ == folder) return heldFolder_;
    dropHeldFolder();
    // Only a path to walk through: the members are made relative to it.
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    heldFolder_ = fd;
    heldFolderPath_ = folder;
    return fd;
}

void Reader::dropHeldFolder() {
    if (heldFolder_ < 0) return;
    // Pending members of one folder come one after another, the last ones.
    if (!pending_.empty() && pending_.back().folder == heldFolder_) retiredFolders_.push_back(heldFolder_);
    else ::close(heldFolder_);
    heldFolder_ = -1;
    heldFolderPath_.clear();
}

void Reader::releaseFolders() {
    placePending();
    dropHeldFolder();
}

bool Reader::extractFile(const std::string& entryPath, const std::string& destination, bool replace) {
    const ExtractResult r = extractStreamed(entryPath, destination, replace);
    if (r.stage == ExtractResult::OpenFailed)
        OX_FilesLog::format("ERROR: Could not open file for writing at '{}' - {}", destination, r.text);
    else if (r.stage == ExtractResult::WriteFailed || r.stage == ExtractResult::Damaged)
        OX_FilesLog::format("ERROR: Could not write file '{}' - {}", destination, r.text);
    return r.stage == ExtractResult::Ok;
}

namespace DIR {

namespace {

struct Walk {
    const bfs::path& root;
    const bfs::path canonicalRoot;
    const Reader::Filter& filter;
    const std::string& archive;
    std::vector<Entry>& out;
    size_t& refused;
    bool overflow = false;

    // A link counts only when what it leads to lies inside the loaded folder.
    bool linkStaysInside(const bfs::path& link) const {
        boost::system::error_code ec;
        const bfs::path target = bfs::canonical(link, ec);
        if (ec) return false;
        const bfs::path rel = target.lexically_relative(canonicalRoot);
        return !rel.empty() && *rel.begin() != "..";
    }

    // Depth first, a folder before its contents, siblings by name so that
    // every load of the same folder lists the same order. Linked folders are
    // listed but not entered.
    void run(const bfs::path& dir) {
        std::vector<bfs::path> children;
        boost::system::error_code ec;
        for (bfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
        std::sort(children.begin(), children.end());
        for (const bfs::path& child : children) {
            if (overflow) return;
            const bool skipped = filter && filter(child.string());
            const bool isLink = bfs::is_symlink(bfs::symlink_status(child, ec));
            const auto st = bfs::status(child, ec);
            const bool isDir = !ec && bfs::is_directory(st);
            const std::string rel = child.lexically_relative(root).generic_string();
            if (!skipped) {
                if (!checkEntryPath(rel) || (isLink && !linkStaysInside(child))) {
                    logUnsafeEntry(rel, archive);
                    ++refused;
                    continue;
                }
                Entry e;
                e.path = rel;
                if (isDir) {
                    e.isDir = true;
                    out.push_back(e);
                } else if (!ec && bfs::is_regular_file(st)) {
                    OX_FileView::FileMap view(child);
                    e.size = e.compressedSize = static_cast<uint64_t>(bfs::file_size(child, ec));
                    e.crc = view.crc32();
                    e.hasCrc = true;
                    out.push_back(e);
                }
                if (tooManyEntries(out.size(), archive)) {
                    overflow = true;
                    return;
                }
            }
            if (isDir && !isLink) run(child);
        }
    }
};

class FileStream : public OX_FileArchive::Reader::EntryStream {
public:
    explicit FileStream(int fd) : fd_(fd) {}
    ~FileStream() override { ::close(fd_); }
    int64_t read(uint8_t* buffer, size_t size) override {
        while (true) {
            const ssize_t n = ::read(fd_, buffer, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) error_ = errno;
            return n;
        }
    }
    std::string errorText() const override { return std::strerror(error_); }

private:
    int fd_;
    int error_ = 0;
};

}  // namespace

bool Reader::load(const std::string& path, RootPathType rootType, const Filter& filter) {
    startLoad();
    path_ = path;
    bfs::path folder(path);
    if (folder.filename() == ".") folder = folder.parent_path();  // a trailing separator
    if (rootType == RootPathType::Folder) {
        rootPath_ = folder.parent_path().string();
        Entry self;
        self.path = folder.filename().string();
        self.isDir = true;
        entries_.push_back(self);
    } else {
        rootPath_ = folder.string();
    }
    boost::system::error_code ec;
    Walk walk{bfs::path(rootPath_), bfs::canonical(folder, ec), filter, path_, entries_, refused_};
    walk.run(folder);
    if (walk.overflow) {
        loadProblem_ = LoadProblem::TooLarge;
        return false;
    }
    loadConfig();
    return true;
}

std::optional<OX_FileView::Buffer> Reader::readFile(const std::string& entryPath) {
    if (!checkEntryPath(entryPath)) {
        logUnsafeEntry(entryPath, path_);
        return std::nullopt;
    }
    return OX_FileView::Buffer(OX_FileView::FileMap(bfs::path(rootPath_) / entryPath));
}

std::unique_ptr<OX_FileArchive::Reader::EntryStream> Reader::openEntry(const std::string& entryPath,
                                                                      std::string& error) {
    if (!checkEntryPath(entryPath)) {
        error = "unsafe entry name";
        return nullptr;
    }
    const std::string source = (bfs::path(rootPath_) / entryPath).string();
    const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = "not a regular file";
        return nullptr;
    }
    return std::make_unique<FileStream>(fd);
}

bool Reader::extractFile(const std::string& entryPath, const std::string& destination, bool replace) {
    const ExtractResult r = extractStreamed(entryPath, destination, replace);
    if (r.stage == ExtractResult::Ok) return true;
    OX_FilesLog::format("ERROR: Could not copy file {} to {} - {}", (bfs::path(rootPath_) / entryPath).string(),
                        destination, r.text);
    return false;
}

}  // namespace DIR

namespace ZIP {

namespace {

class MemberStream : public OX_FileArchive::Reader::EntryStream {
public:
    explicit MemberStream(zip_file_t* file) : file_(file) {}
    ~MemberStream() override { zip_fclose(file_); }
    int64_t read(uint8_t* buffer, size_t size) override { return zip_fread(file_, buffer, size); }
    std::string errorText() const override { return zip_file_strerror(file_); }

private:
    zip_file_t* file_;
};

}  // namespace

Reader::~Reader() {
    if (archive_) closeArchive(archive_, path_);
}

bool Reader::load(const std::string& path, RootPathType, const Filter& filter) {
    if (archive_) closeArchive(archive_, path_);
    startLoad();
    indices_.clear();
    archive_ = openZipForReading(path);
    if (!archive_) {
        loadProblem_ = LoadProblem::Damaged;
        return false;
    }
    path_ = path;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (tooManyEntries(static_cast<uint64_t>(std::max<zip_int64_t>(count, 0)), path)) {
        closeArchive(archive_, path_);
        loadProblem_ = LoadProblem::TooLarge;
        return false;
    }
    for (zip_int64_t n = 0; n < count; ++n) {
        const auto i = static_cast<zip_uint64_t>(n);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !st.name) continue;
        // A name without the UTF-8 flag comes back converted from code page
        // 437, where control bytes turn into printable glyphs: the name is
        // judged as stored first, then as converted.
        if (filter && filter(st.name)) continue;
        const char* stored = zip_get_name(archive_, i, ZIP_FL_ENC_RAW);
        if (!stored || !checkStoredName(stored)) {
            logUnsafeEntry(stored ? stored : st.name, path_);
            ++refused_;
            continue;
        }
        Entry e;
        e.path = st.name;
        std::replace(e.path.begin(), e.path.end(), '\\', '/');
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        if (!e.path.empty() && e.path.back() == '/') {
            e.path.pop_back();
            e.isDir = true;
        }
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        e.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
        e.hasCrc = (st.valid & ZIP_STAT_CRC) != 0;
        // Only files and folders: a member a Unix zip stores as a link (or a
        // device, a pipe) would come out as a file holding its target's name.
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive_, i, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
            const mode_t type = static_cast<mode_t>(attributes >> 16) & S_IFMT;
            if (type != 0 && type != S_IFREG && type != S_IFDIR) {
                OX_FilesLog::format("ERROR: archive entry '{}' in '{}' is {}, not a file: left out.",
                                    printableName(e.path), path_, type == S_IFLNK ? "a symbolic link" : "a special file");
                ++refused_;
                continue;
            }
        }
        if (!admitEntry(e, st.name, path_, refused_, oversized_)) continue;
        entries_.push_back(e);
        indices_.push_back(i);
    }
    loadConfig();
    return true;
}

bool Reader::close() {
    if (!closeArchive(archive_, path_)) return false;
    path_.clear();
    return true;
}

std::unique_ptr<OX_FileArchive::Reader::EntryStream> Reader::openEntry(const std::string& entryPath,
                                                                      std::string& error) {
    const Entry* entry = findEntry(entryPath);
    if (!entry || !archive_ || entry->isDir) {
        error = "no such file in the archive";
        return nullptr;
    }
    zip_file_t* file = zip_fopen_index(archive_, indices_[static_cast<size_t>(entry - entries_.data())], 0);
    if (!file) {
        error = archiveErrorText(archive_);
        OX_FilesLog::format("ERROR: Can't open file {} in zip archive `{}'", entryPath, path_);
        return nullptr;
    }
    return std::make_unique<MemberStream>(file);
}

std::optional<OX_FileView::Buffer> Reader::readFile(const std::string& entryPath) {
    const Entry* entry = findEntry(entryPath);
    if (!entry || !archive_) return std::nullopt;
    if (entry->isDir) return OX_FileView::Buffer();
    const uint64_t size = entry->size;
    const uint32_t expectedCrc = entry->crc;
    const bool hasCrc = entry->hasCrc;
    std::string error;
    auto stream = openEntry(entryPath, error);
    if (!stream) return std::nullopt;
    // Grows with the bytes that actually arrive: a forged size costs nothing.
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>(size, kBlockBytes)));
    std::vector<uint8_t> block(kBlockBytes);
    int64_t total = 0;
    uLong crc = ::crc32(0L, Z_NULL, 0);
    while (static_cast<uint64_t>(total) < size) {
        const auto want = static_cast<size_t>(std::min<uint64_t>(block.size(), size - static_cast<uint64_t>(total)));
        const int64_t got = stream->read(block.data(), want);
        if (got < 0) {
            OX_FilesLog::format("ERROR: while loading file {} in zip archive `{}': {}.", entryPath, path_,
                                stream->errorText());
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.insert(bytes.end(), block.data(), block.data() + got);
        crc = ::crc32(crc, block.data(), static_cast<uInt>(got));
        total += got;
    }
    if (static_cast<uint64_t>(total) != size) {
        OX_FilesLog::format("ERROR: while loading file {} in zip archive `{}'. Decompressed lenght is {} but expected {}.",
                            entryPath, path_, total, size);
        return std::nullopt;
    }
    if (hasCrc && static_cast<uint32_t>(crc) != expectedCrc) {
        OX_FilesLog::format("ERROR: file {} in zip archive `{}' fails its CRC-32 check.", entryPath, path_);
        return std::nullopt;
    }
    stream.reset();
    return OX_FileView::Buffer(OX_FileView::Buffered(std::move(bytes)));
}

}  // namespace ZIP

std::unique_ptr<Writer> Writer::create(Type type) {
    switch (type) {
        case Type::ZIP: return std::make_unique<ZIP::Writer>(".zip");
        case Type::Soundset: return std::make_unique<ZIP::Writer>(".zka-soundset");
        case Type::Locale: return std::make_unique<ZIP::Writer>(".zka-locale");
        default: return nullptr;
    }
}

namespace ZIP {

Writer::~Writer() {
    if (archive_) closeArchive(archive_, path_);
}

bool Writer::open(const std::string& path) {
    if (archive_) {
        OX_FilesLog::format("ERROR: Zip archive already open at {}.", path_);
        return false;
    }
    if (OX_STD::pathIsTaken(path)) {
        OX_FilesLog::format("ERROR: Archive {} already exists.", path);
        return false;
    }
    archive_ = openZip(path, ZIP_CREATE | ZIP_EXCL);
    if (!archive_) {
        OX_FilesLog::format("ERROR: Could not create archive at {}.", path);
        return false;
    }
    path_ = path;
    return true;
}

bool Writer::close() {
    if (!closeArchive(archive_, path_)) return false;
    path_.clear();
    held_.clear();
    return true;
}

bool Writer::flush() {
    if (!archive_) return false;
    if (zip_close(archive_) != 0) {
        OX_FilesLog::format("ERROR: Can't close zip archive `{}'", path_);
        return false;
    }
    held_.clear();
    archive_ = openZip(path_, ZIP_CREATE | ZIP_CHECKCONS);
    if (!archive_) {
        OX_FilesLog::format("ERROR: Could not create archive at {}.", path_);
        return false;
    }
    return true;
}

bool Writer::addData(const std::string& name, const void* data, uint64_t size, bool overwrite) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> copy(bytes, bytes + (data ? size : 0));
    return addData(name, OX_FileView::Buffer(OX_FileView::Buffered(std::move(copy))), overwrite);
}

bool Writer::addData(const std::string& name, OX_FileView::Buffer&& view, bool overwrite) {
    if (!archive_) return false;
    if (!checkEntryPath(name)) {
        OX_FilesLog::format("ERROR: Could not add file {} to archive, unsafe entry name.", printableName(name));
        return false;
    }
    held_.push_back(std::move(view));
    const OX_FileView::Buffer& kept = held_.back();
    zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
    if (!source) {
        OX_FilesLog::format("ERROR: Could not add file {} to archive, zip_source_buffer failed. - {}.", name,
                            archiveErrorText(archive_));
        held_.pop_back();
        return false;
    }
    const zip_flags_t flags = ZIP_FL_ENC_UTF_8 | (overwrite ? ZIP_FL_OVERWRITE : 0);
    if (zip_file_add(archive_, name.c_str(), source, flags) < 0) {
        OX_FilesLog::format("ERROR: Could not add file {} to archive, zip_file_add failed - {}.", name,
                            archiveErrorText(archive_));
        zip_source_free(source);
        held_.pop_back();
        return false;
    }
    return true;
}

bool Writer::addFile(const std::string& name, const std::string& source, bool overwrite) {
    boost::system::error_code ec;
    if (bfs::is_regular_file(source, ec)) {
        OX_FileView::FileMap view;
        if (!view.load(source) && bfs::file_size(source, ec) != 0) {
            OX_FilesLog::format("ERROR: Could not add file {} to archive, could not load file {}.", name, source);
            return false;
        }
        return addData(name, std::move(view), overwrite);
    }
    if (classifyPath(source) == Type::None) {
        OX_FilesLog::format("ERROR: Could not add file {} to archive, no reader for source file {}.", name, source);
        return false;
    }
    OX_FilesLog::format("ERROR: Could not add file {} to archive, could not load file {}.", name, source);
    return false;
}

bool Writer::addDirectory(const std::string& name) {
    if (!archive_) return false;
    if (!checkEntryPath(name)) {
        OX_FilesLog::format("ERROR: Could not add directory {} to archive, unsafe entry name.", printableName(name));
        return false;
    }
    if (zip_dir_add(archive_, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
        OX_FilesLog::format("ERROR: Could not add directory {} to archive, zip_dir_add failed - {}.", name,
                            archiveErrorText(archive_));
        return false;
    }
    return true;
}

}  // namespace ZIP

}  // namespace OX_FileArchive

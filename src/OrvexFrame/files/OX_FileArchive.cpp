#include "OrvexFrame/files/OX_FileArchive.h"

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>

#include "OrvexFrame/files/OX_FileNames.h"
#include "OrvexFrame/files/OX_FilesLog.h"

namespace OX_FileArchive {

namespace bfs = boost::filesystem;

namespace {

// "config.json" is a few kilobytes; a larger one is not read for the title.
constexpr uint64_t kMaxConfigBytes = 1 << 20;

std::string zipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

std::string archiveErrorText(zip_t* archive) {
    zip_error_t* e = archive ? zip_get_error(archive) : nullptr;
    return e ? zip_error_strerror(e) : "unknown error";
}

bool closeArchive(zip_t*& archive, const std::string& path) {
    if (!archive) return false;
    if (zip_close(archive) != 0) {
        OX_FilesLog::format("ERROR: Can't close zip archive `{}'", path);
        return false;
    }
    archive = nullptr;
    return true;
}

}  // namespace

Type classifyPath(const std::string& path) {
    boost::system::error_code ec;
    if (bfs::is_directory(bfs::status(path, ec)) && !ec) return Type::DIR;
    const std::string ext = bfs::path(path).extension().string();
    if (ext == ".zka-locale") return Type::Locale;
    if (ext == ".zka-soundset") return Type::Soundset;
    if (ext == ".zip") return Type::ZIP;
    return Type::None;
}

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

const Entry* Reader::findEntry(const std::string& entryPath) const {
    const bfs::path wanted(entryPath);
    for (const Entry& e : entries_)
        if (bfs::path(e.path) == wanted) return &e;
    return nullptr;
}

std::string Reader::getTitle() const {
    if (!title_.empty()) return title_;
    return bfs::path(path_).filename().string();
}

void Reader::loadConfig() {
    const Entry* config = findEntry("config.json");
    if (!config || config->size == 0 || config->size > kMaxConfigBytes) return;
    auto view = readFile("config.json");
    if (!view || view->empty()) return;
    const auto root = nlohmann::json::parse(view->begin(), view->end(), nullptr, false);
    if (root.is_object() && root.contains("title") && root["title"].is_string()) title_ = root["title"];
}

namespace DIR {

namespace {

// Depth first, a folder before its contents, siblings by name so that every
// build of the same folder lists the same order. Linked folders are listed
// but not entered.
void walk(const bfs::path& dir, const bfs::path& root, const Reader::Filter& filter, std::vector<Entry>& out) {
    std::vector<bfs::path> children;
    boost::system::error_code ec;
    for (bfs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
    std::sort(children.begin(), children.end());
    for (const bfs::path& child : children) {
        const bool skipped = filter && filter(child.string());
        const auto st = bfs::status(child, ec);
        const bool isDir = !ec && bfs::is_directory(st);
        if (!skipped) {
            Entry e;
            e.path = child.lexically_relative(root).generic_string();
            if (isDir) {
                out.push_back(e);
            } else if (!ec && bfs::is_regular_file(st)) {
                OX_FileView::FileMap view(child);
                e.size = e.compressedSize = static_cast<uint64_t>(bfs::file_size(child, ec));
                e.crc = view.crc32();
                e.hasCrc = true;
                out.push_back(e);
            }
        }
        if (isDir && !bfs::is_symlink(bfs::symlink_status(child, ec))) walk(child, root, filter, out);
    }
}

}  // namespace

bool Reader::load(const std::string& path, RootPathType rootType, const Filter& filter) {
    path_ = path;
    bfs::path folder(path);
    if (folder.filename() == ".") folder = folder.parent_path();  // a trailing separator
    if (rootType == RootPathType::Folder) {
        rootPath_ = folder.parent_path().string();
        entries_.push_back(Entry{folder.filename().string(), 0, 0, 0, false});
    } else {
        rootPath_ = folder.string();
    }
    walk(folder, bfs::path(rootPath_), filter, entries_);
    loadConfig();
    return true;
}

std::optional<OX_FileView::Buffer> Reader::readFile(const std::string& entryPath) {
    return OX_FileView::Buffer(OX_FileView::FileMap(bfs::path(rootPath_) / entryPath));
}

}  // namespace DIR

namespace ZIP {

Reader::~Reader() {
    if (archive_) closeArchive(archive_, path_);
}

bool Reader::load(const std::string& path, RootPathType, const Filter& filter) {
    if (archive_) closeArchive(archive_, path_);
    archive_ = openZip(path, 0);
    if (!archive_) return false;
    path_ = path;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t n = 0; n < count; ++n) {
        const auto i = static_cast<zip_uint64_t>(n);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive_, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !st.name) continue;
        if (filter && filter(st.name)) continue;
        Entry e;
        e.path = st.name;
        std::replace(e.path.begin(), e.path.end(), '\\', '/');
        e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        if (e.size == 0 && !e.path.empty() && e.path.back() == '/') e.path.pop_back();
        e.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        e.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
        e.hasCrc = true;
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

std::optional<OX_FileView::Buffer> Reader::readFile(const std::string& entryPath) {
    const Entry* entry = findEntry(entryPath);
    if (!entry || !archive_) return std::nullopt;
    const zip_uint64_t index = indices_[static_cast<size_t>(entry - entries_.data())];
    if (entry->size > kMaxEntryBytes) {
        OX_FilesLog::format("ERROR: file {} in zip archive `{}' is too large ({} bytes).", entryPath, path_,
                            entry->size);
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (!file) {
        OX_FilesLog::format("ERROR: Can't open file {} in zip archive `{}'", entryPath, path_);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(entry->size));
    const zip_int64_t got = bytes.empty() ? 0 : zip_fread(file, bytes.data(), bytes.size());
    if (got < 0 || static_cast<uint64_t>(got) != entry->size) {
        OX_FilesLog::format("ERROR: while loading file {} in zip archive `{}'. Decompressed lenght is {} but expected {}.",
                            entryPath, path_, static_cast<long long>(got), entry->size);
        zip_fclose(file);
        return std::nullopt;
    }
    if (const int rc = zip_fclose(file); rc != 0)
        OX_FilesLog::format("ERROR: while closing file {} in zip archive `{}': {}.", entryPath, path_, zipErrorText(rc));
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
    return true;
}

bool Writer::flush() {
    if (!archive_) return false;
    if (zip_close(archive_) != 0) {
        OX_FilesLog::format("ERROR: Can't close zip archive `{}'", path_);
        return false;
    }
    archive_ = openZip(path_, ZIP_CREATE | ZIP_CHECKCONS);
    if (!archive_) {
        OX_FilesLog::format("ERROR: Could not create archive at {}.", path_);
        return false;
    }
    return true;
}

bool Writer::addData(const std::string& name, const void* data, uint64_t size, bool overwrite) {
    if (!archive_) return false;
    zip_source_t* source = zip_source_buffer(archive_, data, size, 0);
    if (!source) {
        OX_FilesLog::format("ERROR: Could not add file {} to archive, zip_source_buffer failed. - {}.", name,
                            archiveErrorText(archive_));
        return false;
    }
    const zip_flags_t flags = ZIP_FL_ENC_UTF_8 | (overwrite ? ZIP_FL_OVERWRITE : 0);
    if (zip_file_add(archive_, name.c_str(), source, flags) < 0) {
        OX_FilesLog::format("ERROR: Could not add file {} to archive, zip_file_add failed - {}.", name,
                            archiveErrorText(archive_));
        zip_source_free(source);
        return false;
    }
    return true;
}

}  // namespace ZIP

}  // namespace OX_FileArchive

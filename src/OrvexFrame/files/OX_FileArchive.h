#pragma once
// The access layer for archives: a folder or a zip file read as a flat list of
// entries, and zip files written from named byte blocks. This holds what the
// locale archives need (classify, read folders and zips, write zips); the
// sound-set archives build on the same classes.
#include <zip.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_FileView.h"

namespace OX_FileArchive {

enum class Type { None = 0, DIR = 1, ZIP = 2, Soundset = 3, Locale = 4 };

// An existing folder is DIR; otherwise by extension, case-sensitively:
// ".zka-locale", ".zka-soundset", ".zip"; anything else None.
Type classifyPath(const std::string& path);

struct Entry {
    std::string path;  // inside the archive, '/'-separated, no trailing separator
    uint64_t size = 0;  // 0 marks a folder entry
    uint64_t compressedSize = 0;
    uint32_t crc = 0;
    bool hasCrc = false;
};

// Opens a zip archive with libzip flags; logs and gives null on failure.
zip_t* openZip(const std::string& path, int flags);

class Reader {
public:
    // 0: entry paths relative to the folder itself; 1: relative to its parent,
    // the folder itself first. Zip readers ignore it.
    enum class RootPathType { Contents = 0, Folder = 1 };
    // True for an entry that load leaves out.
    using Filter = std::function<bool(const std::string& path)>;
    static bool defaultFilter(const std::string&) { return false; }

    // A folder reader for an existing folder, a zip reader for the zip kinds,
    // null for anything else. Empty until load.
    static std::unique_ptr<Reader> create(const std::string& path);

    virtual ~Reader() = default;
    virtual bool load(const std::string& path, RootPathType rootType, const Filter& filter = defaultFilter) = 0;
    virtual bool close() = 0;
    // The entry's bytes; empty when it cannot be read.
    virtual std::optional<OX_FileView::Buffer> readFile(const std::string& entryPath) = 0;

    std::string getPath() const { return path_; }
    const std::vector<Entry>& entries() const { return entries_; }
    const Entry* findEntry(const std::string& entryPath) const;
    // The "title" of the archive's "config.json" when it has one, else the
    // file name of the archive's path.
    std::string getTitle() const;

protected:
    // Reads "title" from "config.json"; quiet about everything else.
    void loadConfig();

    std::string path_;
    std::vector<Entry> entries_;
    std::string title_;
};

namespace DIR {
class Reader : public OX_FileArchive::Reader {
public:
    bool load(const std::string& path, RootPathType rootType, const Filter& filter = defaultFilter) override;
    bool close() override { return true; }
    std::optional<OX_FileView::Buffer> readFile(const std::string& entryPath) override;

private:
    std::string rootPath_;
};
}  // namespace DIR

namespace ZIP {
class Reader : public OX_FileArchive::Reader {
public:
    ~Reader() override;
    bool load(const std::string& path, RootPathType rootType, const Filter& filter = defaultFilter) override;
    bool close() override;
    std::optional<OX_FileView::Buffer> readFile(const std::string& entryPath) override;

    // Entries larger than this are refused: a forged size must not make the
    // reader allocate without bound.
    static constexpr uint64_t kMaxEntryBytes = uint64_t(1) << 30;

private:
    zip_t* archive_ = nullptr;
    std::vector<zip_uint64_t> indices_;  // archive position of each entry
};
}  // namespace ZIP

class Writer {
public:
    // A zip writer for the zip kinds (with their extension), null otherwise.
    static std::unique_ptr<Writer> create(Type type);

    virtual ~Writer() = default;
    // Creates the archive; false when something exists at the path.
    virtual bool open(const std::string& path) = 0;
    // Writes and closes the archive.
    virtual bool close() = 0;
    // Writes everything handed over so far and reopens the archive, so that
    // the data handed over may be released.
    virtual bool flush() = 0;
    // The bytes are not copied: they must stay valid until the next flush or close.
    virtual bool addData(const std::string& name, const void* data, uint64_t size, bool overwrite) = 0;
    bool addData(const std::string& name, const OX_FileView::Buffer& view, bool overwrite) {
        return addData(name, view.data(), view.size(), overwrite);
    }
    std::string getPath() const { return path_; }
    std::string getExtension() const { return extension_; }

protected:
    std::string path_;
    std::string extension_;
};

namespace ZIP {
class Writer : public OX_FileArchive::Writer {
public:
    explicit Writer(std::string extension) { extension_ = std::move(extension); }
    ~Writer() override;
    bool open(const std::string& path) override;
    bool close() override;
    bool flush() override;
    bool addData(const std::string& name, const void* data, uint64_t size, bool overwrite) override;
    using OX_FileArchive::Writer::addData;

private:
    zip_t* archive_ = nullptr;
};
}  // namespace ZIP

}  // namespace OX_FileArchive

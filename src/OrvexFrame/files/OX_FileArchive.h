#pragma once
// The access layer for archives: a folder or a zip file read as a flat list of
// entries, and zip files written from named byte blocks. The locale archives,
// the sound-set workers and the clipboard's packed folders all go through it.
//
// Archives are outside input. Every member name is checked before it becomes
// an entry (checkEntryPath): absolute names, "..", "." and empty elements,
// control characters and overlong names are left out with a log line and
// counted in refusedEntries(). Members beyond the size, ratio or count limits
// (OX_ArchiveLimits.h) are left out the same way, and so are members stored
// as symbolic links (or devices, pipes): a link is never installed, neither
// as a link that could lead out of the destination nor as a file holding its
// target's name. Extraction streams a member
// in 64 KiB blocks into a temporary file beside the destination, checks its
// size and CRC-32 and only then renames it into place, so a failed or damaged
// member never leaves a half-written file and never costs an existing one.
// The temporary file is locked while it is written; the first extraction
// into a folder removes the unlocked ones, which a killed process left.
//
// Readers and writers have no locks: one thread at a time uses each.
#include <zip.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "OrvexFrame/files/OX_ArchiveLimits.h"
#include "OrvexFrame/files/OX_FileView.h"
#include "OrvexFrame/object/OX_UserDataMixIn.h"

namespace OX_FileArchive {

enum class Type { None = 0, DIR = 1, ZIP = 2, Soundset = 3, Locale = 4 };

// How much the workers log: Loud (0) writes the detailed lines as well, any
// other value only the failures and the summaries.
enum Verbose : int { Loud = 0, Quiet = 1 };

// An existing folder is DIR; otherwise by extension, whatever its case:
// ".zka-locale", ".zka-soundset", ".zip"; anything else None.
Type classifyPath(const std::string& path);

struct Entry {
    std::string path;  // inside the archive, '/'-separated, no trailing separator
    uint64_t size = 0;  // uncompressed bytes
    uint64_t compressedSize = 0;
    uint32_t crc = 0;
    bool hasCrc = false;
    // A folder: a zip member stored with a trailing '/', a folder of a folder
    // reader. An empty file has size 0 and stays a file.
    bool isDir = false;
};

// True when `name` may become a path below a destination folder: relative,
// '/'-separated, without empty, "." or ".." elements, without control
// characters, elements of at most 255 bytes and at most 4,096 bytes in all.
bool checkEntryPath(const std::string& name);

// `name` with control characters written as \xNN, for log lines.
std::string printableName(const std::string& name);

// Logs "ERROR: unsafe archive entry '{}' in '{}'.".
void logUnsafeEntry(const std::string& name, const std::string& archive);

// base / relative when `relative` passes checkEntryPath and no existing
// element below `base` on the way is a link or (except the last) something
// other than a folder; nothing otherwise. The last element may be missing or
// anything (the caller decides what to do with an existing one).
std::optional<std::string> containedPath(const std::string& base, const std::string& relative);

// Removes, with a log line, the temporary files of extractions into `folder`
// that were killed before they finished (no process holds them any more);
// those of running extractions stay. Answers how many went.
size_t removeLeftoverTemporaries(const std::string& folder);

// Opens a zip archive with libzip flags; logs and gives null on failure.
zip_t* openZip(const std::string& path, int flags);

// Every step of an extraction or an install that changes the disk (making a
// folder or a temporary file, writing a block, linking, renaming, removing)
// announces itself here first, with the step's name and the path it changes.
// Tests set a hook to stop the process at a chosen step, or to fail a
// "create" or "write" step as a full disk would (the hook answers the errno
// value, 0 to go on). Without a hook (the default) a step costs one load of
// a pointer and answers 0.
using FileStepHook = int (*)(const char* step, const std::string& path);
void setFileStepHookForTesting(FileStepHook hook);
int fileStep(const char* step, const std::string& path);

class Reader : public OX_UserDataMixIn {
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

    ~Reader() override {
        finishBatch();
        releaseFolders();
    }
    // Lists the entries and loads "config.json" into the user data.
    virtual bool load(const std::string& path, RootPathType rootType, const Filter& filter = defaultFilter) = 0;
    virtual bool close() = 0;
    virtual std::string getPath() const { return path_; }
    virtual const std::vector<Entry>& entries() const { return entries_; }
    // The first entry whose path equals `entryPath` element by element. The
    // entries are indexed by path at the first look-up after a load, so an
    // archive of many members is not searched once per member.
    virtual const Entry* findEntry(const std::string& entryPath) const;
    // The entry's bytes; empty when it cannot be read.
    virtual std::optional<OX_FileView::Buffer> readFile(const std::string& entryPath) = 0;
    // Writes the entry to `destination`, which must not exist unless
    // `replace` is set (then it is replaced in one rename once the new bytes
    // are complete and checked). On false `lastError` says why.
    virtual bool extractFile(const std::string& entryPath, const std::string& destination, bool replace = false);

    // Extraction in batches (installs): each member's bytes go to its locked
    // temporary file as above, but the renames wait until `files` members
    // (or 64 MiB) are written; then the file system is flushed once (syncfs)
    // and every one is renamed into place, so a power loss never leaves a
    // name with an empty or partial file behind it, without a flush per
    // file. A member that cannot be placed then (or whose batch's flush
    // fails) is handed to `failed` with its destination and the reason; its
    // temporary file goes. finishBatch() places what waits and
    // flushes the renames; it also runs when the reader is destroyed.
    // Without a batch, extractFile places each file at once, unflushed.
    using PlacementFailed = std::function<void(const std::string& destination, const std::string& error)>;
    void beginBatch(size_t files, PlacementFailed failed);
    void finishBatch();

    // `folder` was just made for the extractions to come: it is known to be
    // a folder and holds no leftovers, so the first extraction into it
    // neither looks at it nor sweeps it.
    void noteFolderMade(const std::string& folder) { swept_.insert(folder); }

    // The "title" of the archive's "config.json" when it has one, else the
    // file name of the archive's path.
    std::string getTitle() const;
    const std::string& lastError() const { return lastError_; }
    // Members left out by the safety checks and limits during load.
    size_t refusedEntries() const { return refused_; }
    // Of those, the ones larger than one member may be (or expanding too
    // far): the archive is then too large as a whole.
    size_t oversizedEntries() const { return oversized_; }

    // Why the last load failed: nothing could be read (not an archive, or a
    // damaged one), or the archive holds more members than the limits allow.
    enum class LoadProblem { None, Damaged, TooLarge };
    LoadProblem loadProblem() const { return loadProblem_; }
    // What the last load found of "config.json": none, one that was read, or
    // one that is there but cannot be read (malformed JSON, a value of the
    // wrong type, a member that fails its check, over the size cap).
    enum class ConfigState { Absent, Read, Damaged };
    ConfigState configState() const { return configState_; }

    // Reads "config.json" into the user data (see OX_FileArchiveConfig.h);
    // true when it was found, parsed and its "type" accepted or absent.
    bool loadConfig();

    // The bytes of one entry, read in blocks.
    class EntryStream {
    public:
        virtual ~EntryStream() = default;
        // Bytes read (0 at the end); -1 on an error, described by errorText.
        virtual int64_t read(uint8_t* buffer, size_t size) = 0;
        virtual std::string errorText() const = 0;
    };

protected:
    // Opens an entry for reading; null (with `error`) when it cannot.
    virtual std::unique_ptr<EntryStream> openEntry(const std::string& entryPath, std::string& error) = 0;

    struct ExtractResult {
        enum Stage { Ok, Exists, NoParent, NoSource, OpenFailed, WriteFailed, Damaged } stage = Ok;
        std::string text;
    };
    // Streams the entry into a temporary file beside `destination` and
    // renames it into place; sets lastError on failure, logs nothing.
    ExtractResult extractStreamed(const std::string& entryPath, const std::string& destination, bool replace);

    // Loads call this first: forgets the index and the last load's findings.
    void startLoad();

    std::string path_;
    std::vector<Entry> entries_;
    std::string lastError_;
    size_t refused_ = 0;
    size_t oversized_ = 0;
    LoadProblem loadProblem_ = LoadProblem::None;
    ConfigState configState_ = ConfigState::Absent;
    std::unordered_set<std::string> swept_;  // folders cleared of leftovers

    // A member written and checked, waiting for its rename.
    struct Pending {
        std::string temporary, destination;
        bool replace;
        int lock;    // the descriptor that holds the temporary file's lock
        int folder;  // the descriptor of the folder both names lie in
    };
    void placePending();
    bool batching_ = false;
    size_t batchFiles_ = 0;
    uint64_t batchBytes_ = 0;
    PlacementFailed batchFailed_;
    std::vector<Pending> pending_;
    std::string flushedFolders_;  // a folder of the last batch placed (its file system is flushed at the end)
    std::vector<uint8_t> block_;  // the bytes of a member on their way to its file

    // The folder the last member of a batch went into, held open: its
    // members are made, renamed and removed relative to it, so the kernel
    // walks the whole path once per folder instead of three times per
    // member. Folders that pending renames still need stay open until the
    // batch is placed; none stays open after the batch, nor after an
    // extraction outside one.
    // The folder's descriptor (opened unless it is the one held); -1 with
    // errno set when it cannot be opened.
    int holdFolder(const std::string& folder);
    void dropHeldFolder();  // kept open while pending renames need it
    void releaseFolders();  // places what waits and closes every folder
    std::string heldFolderPath_;
    int heldFolder_ = -1;
    std::vector<int> retiredFolders_;

private:
    // Entry paths to their first position; built on demand (one thread uses a reader).
    mutable std::unordered_map<std::string, size_t> byPath_;
    mutable size_t indexed_ = 0;  // entries_ covered by byPath_
};

namespace DIR {
class Reader : public OX_FileArchive::Reader {
public:
    bool load(const std::string& path, RootPathType rootType, const Filter& filter = defaultFilter) override;
    bool close() override { return true; }
    std::optional<OX_FileView::Buffer> readFile(const std::string& entryPath) override;
    bool extractFile(const std::string& entryPath, const std::string& destination, bool replace = false) override;
    const std::string& rootPath() const { return rootPath_; }

protected:
    std::unique_ptr<EntryStream> openEntry(const std::string& entryPath, std::string& error) override;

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

protected:
    std::unique_ptr<EntryStream> openEntry(const std::string& entryPath, std::string& error) override;

private:
    zip_t* archive_ = nullptr;
    std::vector<zip_uint64_t> indices_;  // archive position of each entry
};
}  // namespace ZIP

class Writer : public OX_UserDataMixIn {
public:
    // A zip writer for the zip kinds (with their extension), null otherwise.
    static std::unique_ptr<Writer> create(Type type);

    ~Writer() override = default;
    // Creates the archive; false when something exists at the path.
    virtual bool open(const std::string& path) = 0;
    // Writes and closes the archive.
    virtual bool close() = 0;
    // Writes everything added so far and reopens the archive, releasing the
    // bytes the writer held for it.
    virtual bool flush() = 0;
    // The writer keeps its own copy of the bytes until the next flush or close.
    virtual bool addData(const std::string& name, const void* data, uint64_t size, bool overwrite) = 0;
    virtual bool addData(const std::string& name, const std::vector<uint8_t>& bytes, bool overwrite) {
        return addData(name, bytes.data(), bytes.size(), overwrite);
    }
    virtual bool addData(const std::string& name, const OX_FileView::Buffer& view, bool overwrite) {
        return addData(name, view.data(), view.size(), overwrite);
    }
    // Takes the view over instead of copying it.
    virtual bool addData(const std::string& name, OX_FileView::Buffer&& view, bool overwrite) = 0;
    // Adds the bytes of a regular file.
    virtual bool addFile(const std::string& name, const std::string& source, bool overwrite) = 0;
    virtual bool addDirectory(const std::string& name) = 0;
    virtual std::string getExtension() const { return extension_; }

    std::string getPath() const { return path_; }
    // Added blocks the writer holds until the next flush or close.
    size_t heldCount() const { return held_.size(); }

protected:
    std::string path_;
    std::string extension_;
    std::vector<OX_FileView::Buffer> held_;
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
    bool addData(const std::string& name, OX_FileView::Buffer&& view, bool overwrite) override;
    using OX_FileArchive::Writer::addData;
    bool addFile(const std::string& name, const std::string& source, bool overwrite) override;
    bool addDirectory(const std::string& name) override;

private:
    zip_t* archive_ = nullptr;
};
}  // namespace ZIP

}  // namespace OX_FileArchive

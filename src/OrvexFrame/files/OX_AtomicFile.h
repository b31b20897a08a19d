#pragma once
// Writing a file as one step: the new contents go to a hidden temporary file
// in the same folder (".<name>.tmp-XXXXXX"), which is flushed to disk and
// then renamed to the final name. A crash or a kill during the write leaves
// the old file whole (or no file at all); readers never see a half-written
// file.
//
// The writer holds an advisory lock (flock) on its temporary file for the
// file's whole life under that name. Every write first removes the
// temporary files that a killed writer left in its folder: those whose lock
// is free (a writer that died released it) and that are not brand new and
// empty (a writer between creating and locking its file).
//
// Threads: any thread; callers serialise writes of one path themselves.
#include <boost/filesystem/path.hpp>

#include <string>
#include <string_view>

namespace OX_AtomicFile {

// Writes `bytes` to `path`. An existing file keeps its permission bits, a new
// one gets 0644. False, with a log line, when the temporary file cannot be
// made, written or renamed; the old file is then untouched and the temporary
// file removed. `error` (when given) receives the errno of the failed step
// (0 on success). Notes the changed paths for the folder observers.
bool replace(const boost::filesystem::path& path, std::string_view bytes, int* error = nullptr);

// Copies the regular file `from` to `to` the same way: its bytes go to a
// temporary file beside `to`, which then takes the final name. The copy gets
// the permission bits of `from`. With `replaceExisting` false an existing
// `to` is kept and the copy fails with EEXIST (no window in which another
// writer's file could be replaced). False, with a log line, on any failure;
// `to` is then as it was and no temporary file stays. Without `flush` the
// bytes are not forced to the disk before the rename (a kill still never
// leaves a partial file; a power loss may): for copies of many files.
bool copy(const boost::filesystem::path& from, const boost::filesystem::path& to, bool replaceExisting,
          int* error = nullptr, bool flush = true);

// Removes the temporary files of writes that died in `folder` (see above).
// Answers how many were removed. Every write calls it for its folder.
int removeLeftovers(const boost::filesystem::path& folder);

// A hidden temporary name of this writer ("." + name + ".tmp-" + six
// characters of [A-Za-z0-9]).
bool isTemporaryName(std::string_view fileName);

// A temporary file beside `target` under this writer's name and lock, for a
// writer that fills it through its path (a database engine): a cleaner
// removes it once its writer has died. commit() flushes it and gives it the
// final name (replacing what is there); destroyed without a commit, it is
// removed. The filler must leave no companion files beside it (an SQLite
// journal in memory, not on disk).
class Temporary {
public:
    explicit Temporary(const boost::filesystem::path& target);
    ~Temporary();
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    // False when it could not be made (error() tells why).
    bool valid() const { return fd >= 0; }
    int error() const { return createError; }
    const std::string& path() const { return temporary; }
    // 0, or the errno of the failed step (the file is then removed).
    int commit();

private:
    std::string target;
    std::string temporary;
    int fd = -1;
    int createError = 0;
};

// Renaming and removing a file as steps of this writer: the step hook sees
// them (a rotation of backups that must be killable at every step in tests).
// Answer 0 or the errno of the failure.
int renameFile(const boost::filesystem::path& from, const boost::filesystem::path& to);
int removeFile(const boost::filesystem::path& path);

// Test hook: called before each file operation of a write with the step and
// the path it concerns. Answering 0 lets the step run; an errno makes the
// step fail with that error (a full disk, a refused rename). A hook may also
// end the process there, which is how tests kill a writer at each step.
enum class Step { Create, Write, Sync, Rename, SyncFolder, Remove };
using StepHook = int (*)(Step step, const char* path);
void setStepHook(StepHook hook);
const char* stepName(Step step);

// Test hook: called with the temporary file's path once it is complete and
// flushed, right before the rename. Null removes it.
using Hook = void (*)(const char* temporaryPath);
void setAfterTemporaryWriteHook(Hook hook);

}  // namespace OX_AtomicFile

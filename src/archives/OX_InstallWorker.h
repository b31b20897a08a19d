#pragma once
// The install worker: copies one or more sound sets (zip archives or folders)
// into the product's folders on a thread of its own. It plans every archive
// first, asks the user once, through the main thread, what to do with
// existing files that differ, keeps a timestamped backup of what it replaces
// (in the user's Backups folder, whoever owns the replaced file), extracts
// each archive, writes its install receipt (in the user's Receipts folder)
// and reports through the shared progress object. A set refused whole (a
// damaged "config.json", the size limits, too little free space) is told as
// such and gets no receipt; only what was installed is reported installed. The caller's finish callback runs on the worker
// after the last archive, the context's `ending` on the worker as it ends
// (however it ends); the context's completion runs on the main thread once
// the worker has been joined.
//
// However the worker ends (return, exception, an archive that cannot be
// opened) the progress is marked done and the context reaches state 3, so the
// main thread never waits for a worker that is gone.
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OrvexFrame/files/OX_FileArchive.h"
#include "archives/OX_ArchiveContexts.h"
#include "archives/OX_ArchiveWorkers.h"

namespace OX_FileArchive {

using InstallContextPtr = std::shared_ptr<InstallThreadContext>;
// Runs on the worker after the last archive (may be empty).
using InstallFinish = std::function<void(InstallThreadContext*, OX_DisplayInfo::Progress*)>;

// [main thread] Starts the worker; throws std::system_error when no thread
// can be made. The caller stores the thread in the context.
std::thread install(std::vector<std::string> paths, Verbose verbose, ProgressPtr progress, InstallContextPtr context,
                    InstallFinish finish);
// The thread body: opens a reader per path, then runs __install.
void installThreadMain(const std::vector<std::string>& paths, Verbose verbose, ProgressPtr progress,
                       InstallContextPtr context, const InstallFinish& finish);
// The whole installation on the calling thread.
void __install(std::vector<std::unique_ptr<Reader>>& readers, Verbose verbose, ProgressPtr progress,
               InstallContextPtr context, const InstallFinish& finish);

// Creates "<parent>/Y{year}M{month}D{day}h{hour}m{minute}s{second}-{kind}-{title}"
// (local time, numbers without leading zeros; " 2", " 3", ... when taken);
// nothing when it cannot be created. `now` is for tests.
std::optional<std::string> makeBackupFolder(const std::string& parent, const std::string& kind,
                                            const std::string& title, std::optional<std::time_t> now = std::nullopt);

// The install window a receipt records, in whole seconds since 1970: every
// file the install writes between the two calls carries a modification time
// within [installWindowStart(), installWindowEnd()]. File times may be finer
// than the coarse clock `std::time` reads (a file written a moment before a
// second begins on that clock can already be stamped in it), so the start is
// read from the coarse clock and the end from the precise one.
uint64_t installWindowStart();
uint64_t installWindowEnd();

// The outcome when files failed: "2 of 5 files could not be installed".
std::string failedFilesText(int failed, int total);
// The outcome when some sets were refused: "1 of 2 soundsets installed".
std::string someSetsInstalledText(int installed, int total);

// The outcome texts of an installation.
inline constexpr const char* kInstallAborted = "soundset installation aborted";
inline constexpr const char* kInstallFailed = "could not install soundset";
inline constexpr const char* kInstallDone = "soundsets installed";
inline constexpr const char* kAlreadyInstalled = "soundset already installed";

}  // namespace OX_FileArchive

// A sound-set install under the faults a user's machine has: the process
// killed at any step that changes the disk, a file system that fills during
// the install, and a user who does not own the machine's folders. Each case
// runs the install in a child process with folders of its own (the child
// points the user's and the machine's folders there), so the test program's
// own folders and environment stay as they are.
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <utility>
#include <sstream>

#include "ArchiveTestKit.h"
#include "OrvexFrame/files/OX_AtomicFile.h"
#include "OrvexFrame/files/OX_FileArchive.h"
#include "OrvexFrame/std/OX_STD.h"
#include "archives/OX_ArchiveConfig.h"
#include "archives/OX_InstallWorker.h"

using namespace archivetest;

namespace {

// Runs `body` in a child process; its exit code, or minus the signal that
// ended it. The child never returns into the test program.
int inChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1000;
    if (pid == 0) {
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        std::fflush(nullptr);
        std::_Exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

// The user's and the machine's folders of one child, below `root`.
void useFolders(const std::string& root) {
    ::setenv("XDG_DATA_HOME", (root + "/user").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root + "/machine").c_str(), 1);
}

std::string zipOf(const std::string& title, const std::vector<std::pair<std::string, std::string>>& members,
                  const std::string& folder = makeTempDir("faultset")) {
    const std::string zip = folder + "/" + title + ".zka-soundset";
    RawZip raw;
    raw.add("config.json", R"({"type": "zka-soundset", "title": ")" + title +
                               R"(", "main_product": "Velorin", "sub_product": ["Velorin"], "revision": 2})");
    for (const auto& [name, data] : members) raw.add(name, data);
    raw.write(zip);
    return zip;
}

// The install as the receiver starts it once the user said "Replace"; the
// final progress text.
std::string installNow(const std::string& zip) {
    auto progress = newProgress();
    auto context = std::make_shared<fa::InstallThreadContext>();
    context->mode = fa::Backup;
    context->productInfo = {"z-ka", "Velorin", "Velorin", true};
    fa::installThreadMain({zip}, fa::Quiet, progress, context, nullptr);
    return progress->getText();
}

// Every regular file below `root`, relative to it, with its bytes.
std::map<std::string, std::string> filesBelow(const std::string& root) {
    std::map<std::string, std::string> files;
    boost::system::error_code ec;
    for (bfs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (bfs::is_regular_file(it->symlink_status()))
            files[it->path().lexically_relative(root).generic_string()] = readFile(it->path().string());
    return files;
}

bool hiddenName(const std::string& relative) { return bfs::path(relative).filename().string()[0] == '.'; }

// --- kill points ------------------------------------------------------------------------------------------------

std::atomic<int> gStep{0};
int gKillAt = 0;

int countOrKill(const char*, const std::string&) {
    if (++gStep == gKillAt) ::raise(SIGKILL);
    return 0;
}
void countOrKillBeforeRename(const char*) { countOrKill("atomic", ""); }

const std::string kUser = "user/Audio/Presets/z-ka/Velorin/Kit/";
const std::string kTables = "user/z-ka/Velorin/Wavetables/";

struct KillSet {
    std::string v1, v2;
    // Final path (relative to a run's root) -> bytes before and after the
    // second install ("" before: the file is new).
    std::map<std::string, std::pair<std::string, std::string>> files;
    KillSet() {
        const std::string big(200 * 1024, 'b');  // several blocks to write
        v1 = zipOf("Kit", {{"Presets/Velorin/Kit/Warm.vxp", "#OX warm 1"},
                           {"Presets/Velorin/Kit/Cold.vxp", "#OX cold"},
                           {"Wavetables/Saw.wav", "saw 1"}});
        v2 = zipOf("Kit", {{"Presets/Velorin/Kit/Warm.vxp", "#OX warm 2"},
                           {"Presets/Velorin/Kit/Cold.vxp", "#OX cold"},
                           {"Presets/Velorin/Kit/New/Fresh.vxp", "#OX fresh"},
                           {"Presets/Velorin/Kit/Big.vxp", big},
                           {"Wavetables/Saw.wav", "saw 2"}});
        files = {{kUser + "Warm.vxp", {"edited by the user", "#OX warm 2"}},
                 {kUser + "Cold.vxp", {"#OX cold", "#OX cold"}},
                 {kUser + "New/Fresh.vxp", {"", "#OX fresh"}},
                 {kUser + "Big.vxp", {"", big}},
                 {kTables + "Saw.wav", {"saw 1", "saw 2"}}};
    }
};

// The state a run starts from: the first revision installed, one of its
// presets edited by the user since.
std::string startingState(const KillSet& set) {
    const std::string root = makeTempDir("killrun");
    bfs::create_directories(root + "/machine/z-ka/Velorin");
    const int code = inChild([&] {
        OX_STD::logMuted = 1;
        useFolders(root);
        return installNow(set.v1) == fa::kInstallDone ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    writeFile(root + "/" + kUser + "Warm.vxp", "edited by the user");
    bfs::last_write_time(root + "/" + kUser + "Warm.vxp", std::time(nullptr) + 3600);
    return root;
}

// What a run left after it was killed: every file under a final name is
// whole (the old or the new bytes), the user's edit is in place or kept in
// a backup, and a receipt, when there is one, reads.
void expectNothingLost(const KillSet& set, const std::string& root, int step) {
    SCOPED_TRACE("killed at file step " + std::to_string(step));
    const std::map<std::string, std::string> now = filesBelow(root);
    std::vector<std::string> backupsOfTheEdit;
    for (const auto& [path, bytes] : now) {
        if (hiddenName(path) || path.rfind("state/", 0) == 0) continue;  // temporaries of the cut step, logs
        if (const auto known = set.files.find(path); known != set.files.end()) {
            EXPECT_TRUE(bytes == known->second.second || (!known->second.first.empty() && bytes == known->second.first))
                << path << " holds " << bytes.size() << " bytes";
        } else if (path.find("/Backups/") != std::string::npos) {
            EXPECT_NE(path.find("-install-Kit/Presets/Velorin/Kit/Warm.vxp"), std::string::npos) << path;
            EXPECT_EQ(bytes, "edited by the user") << path;
            backupsOfTheEdit.push_back(path);
        } else if (path.find("/Receipts/") != std::string::npos) {
            EXPECT_NO_THROW((void)nlohmann::json::parse(bytes)) << path;
        } else {
            ADD_FAILURE() << "a file nobody planned: " << path;
        }
    }
    const auto warm = now.find(kUser + "Warm.vxp");
    ASSERT_NE(warm, now.end()) << "the edited preset is always under its name";
    if (warm->second != "edited by the user") EXPECT_FALSE(backupsOfTheEdit.empty()) << "replaced without a backup";
}

// --- a file system that fills -------------------------------------------------------------------------------------

// A tmpfs of `bytes` mounted on `folder` in a mount namespace of this process
// (and a user namespace when it is not root); false where that is not allowed.
bool mountSmallFileSystem(const std::string& folder, uint64_t bytes) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS | (uid == 0 ? 0 : CLONE_NEWUSER)) != 0) return false;
    if (uid != 0) {
        const auto put = [](const char* file, const std::string& text) {
            std::ofstream f(file);
            f << text;
            return static_cast<bool>(f);
        };
        put("/proc/self/setgroups", "deny");
        if (!put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    return ::mount("velorin-full", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Where the file system cannot be mounted, a full disk is told by the
// extraction's writes: every block after the first few fails with ENOSPC.
std::atomic<int> gWritesLeft{0};
int refuseWritesWhenFull(const char* step, const std::string&) {
    if (std::strcmp(step, "write") == 0 && gWritesLeft.fetch_sub(1) <= 0) return ENOSPC;
    return 0;
}

// On the small file system: once the install has planned (the free-space
// check passed) and makes its first file, the disk fills up to `gLeave`
// free bytes, as if another program had written meanwhile.
std::string gFillFolder;
uint64_t gLeave = 0;
int fillAtFirstFile(const char* step, const std::string&) {
    if (std::strcmp(step, "create") != 0 || gFillFolder.empty()) return 0;
    const std::string folder = std::exchange(gFillFolder, std::string());
    const bfs::space_info space = bfs::space(folder);
    if (space.available <= gLeave) return 0;
    std::ofstream f(folder + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    for (uint64_t left = space.available - gLeave; left >= block.size(); left -= block.size())
        f.write(block.data(), static_cast<std::streamsize>(block.size()));
    return 0;
}

}  // namespace

// The install killed at each step that changes the disk, one run per step
// from the same starting state, until a run gets through: nothing is lost and
// no half-written file is left under a final name. An install run again
// afterwards completes and leaves no temporary file where it extracted.
TEST(InstallWorkerFaults, KilledAtAnyFileStepLosesNothing) {
    const KillSet set;
    int step = 1;
    for (; step < 400; ++step) {
        const std::string root = startingState(set);
        const int code = inChild([&] {
            OX_STD::logMuted = 1;
            useFolders(root);
            gKillAt = step;
            fa::setFileStepHookForTesting(countOrKill);
            OX_AtomicFile::setAfterTemporaryWriteHook(countOrKillBeforeRename);
            return installNow(set.v2) == fa::kInstallDone ? 0 : 1;
        });
        if (code == 0) break;  // this run had fewer steps: all were cut once
        ASSERT_EQ(code, -SIGKILL) << "step " << step;
        expectNothingLost(set, root, step);

        const int again = inChild([&] {
            OX_STD::logMuted = 1;
            useFolders(root);
            // Killed after the last file, only the receipt was missing.
            const std::string outcome = installNow(set.v2);
            return outcome == fa::kInstallDone || outcome == fa::kAlreadyInstalled ? 0 : 1;
        });
        EXPECT_EQ(again, 0) << "a later install completes after a kill at step " << step;
        for (const auto& [path, bytes] : set.files) EXPECT_EQ(readFile(root + "/" + path), bytes.second) << path;
        for (const std::string folder : {kUser, kUser + "New/", kTables})
            for (const auto& [path, bytes] : filesBelow(root + "/" + folder))
                EXPECT_EQ(path.find(".vlr-extract-"), std::string::npos) << folder << path << " after step " << step;
        if (HasFatalFailure()) return;
    }
    // Folders, temporary files, blocks, renames, the backup and the receipt.
    RecordProperty("FileSteps", step - 1);
    EXPECT_GT(step, 15) << "the install announces its file steps";
    EXPECT_LT(step, 400);
}

// The disk fills while the files are written (after the free-space check
// passed): the files that fit arrive whole, the others fail without a
// half-written file, the user's edited preset stays under its name (its
// backup is made, but not needed), and the outcome says how many failed.
TEST(InstallWorkerFaults, AFileSystemThatFillsKeepsEveryFileWhole) {
    const std::string root = makeTempDir("fills");
    const std::string big(100 * 1024, 'x'), keep2(100 * 1024, 'k');
    const std::string v1 = zipOf("Full", {{"Presets/Velorin/Full/Keep.vxp", "#OX keep 1"}});
    const std::string v2 = zipOf("Full", {{"Presets/Velorin/Full/A.vxp", big},
                                          {"Presets/Velorin/Full/B.vxp", big},
                                          {"Presets/Velorin/Full/Keep.vxp", keep2},
                                          {"Presets/Velorin/Full/C.vxp", big}});
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const int code = inChild([&] {
        ::close(pipeEnds[0]);
        OX_STD::logMuted = 1;
        fa::Limits limits;
        limits.freeSpaceReserve = 0;
        fa::ScopedArchiveLimits noReserve(limits);
        const bool mounted = mountSmallFileSystem(root, 1024 * 1024);
        useFolders(root);
        bfs::create_directories(root + "/machine/z-ka/Velorin");
        std::ostringstream report;
        report << "mounted\t" << mounted << "\n";
        report << "first\t" << installNow(v1) << "\n";
        const std::string keep = root + "/" + "user/Audio/Presets/z-ka/Velorin/Full/Keep.vxp";
        writeFile(keep, "edited");
        bfs::last_write_time(keep, std::time(nullptr) + 3600);
        // Room for the first file and a little: the rest of the set fails.
        if (mounted) {
            gFillFolder = root + "/user";
            gLeave = 140 * 1024;
            fa::setFileStepHookForTesting(fillAtFirstFile);
        } else {
            gWritesLeft = 2;  // two 64 KiB blocks: the first file
            fa::setFileStepHookForTesting(refuseWritesWhenFull);
        }
        auto progress = newProgress();
        auto context = std::make_shared<fa::InstallThreadContext>();
        context->mode = fa::Backup;
        context->productInfo = {"z-ka", "Velorin", "Velorin", true};
        fa::installThreadMain({v2}, fa::Quiet, progress, context, nullptr);
        fa::setFileStepHookForTesting(nullptr);
        report << "outcome\t" << progress->getText() << "\n";
        report << "error\t" << context->firstError << "\n";
        for (const auto& [path, bytes] : filesBelow(root + "/user/Audio/Presets/z-ka/Velorin/Full"))
            report << "file\t" << path << "\t" << bytes.size() << "\t" << (bytes == big || bytes == "edited") << "\n";
        // With the space back, the same install completes.
        bfs::remove(root + "/user/filler");
        gWritesLeft = 1 << 20;
        report << "again\t" << installNow(v2) << "\n";
        report << "keep\t" << (readFile(keep) == keep2) << "\n";
        const std::string text = report.str();
        return ::write(pipeEnds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
    });
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    ASSERT_EQ(code, 0) << text;

    std::map<std::string, std::string> values;
    std::vector<std::string> files;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t tab = line.find('\t');
        if (line.compare(0, tab, "file") == 0) files.push_back(line.substr(tab + 1));
        else values[line.substr(0, tab)] = line.substr(tab + 1);
    }
    RecordProperty("FullFileSystem", values["mounted"] == "1" ? "tmpfs" : "injected ENOSPC");
    EXPECT_EQ(values["first"], fa::kInstallDone);
    EXPECT_EQ(values["outcome"], "3 of 4 files could not be installed") << text;
    EXPECT_NE(values["error"].find("No space left on device"), std::string::npos) << values["error"];
    // Whole files only: A arrived, B and C did not, Keep is the user's.
    EXPECT_EQ(files, (std::vector<std::string>{"A.vxp\t102400\t1", "Keep.vxp\t6\t1"})) << text;
    EXPECT_EQ(values["again"], fa::kInstallDone);
    EXPECT_EQ(values["keep"], "1") << "the second install replaced the edit";
}

// "Replace" for a user who does not own the machine's folders: the edited
// preset is replaced, its backup and the set's receipt go to the user's own
// folders, and nothing is written into the machine's.
TEST(InstallWorkerFaults, ReplaceWorksForAUserWhoDoesNotOwnTheMachineFolders) {
    // Outside the test program's private folder, which another user cannot enter.
    char made[] = "/tmp/velorin-otheruser-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string root = made;
    ::chmod(made, 0755);
    bfs::create_directories(root + "/machine/z-ka/Velorin");
    bfs::create_directories(root + "/user");
    bfs::create_directories(root + "/state");
    const bool root_ = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (root_) {
        // A real other user: the machine's folders stay root's.
        for (const char* own : {"/user", "/state"}) ASSERT_EQ(::chown((root + own).c_str(), kNobody, kNobody), 0);
    } else {
        // This user is the other one: the machine's folders become read-only.
        ::chmod((root + "/machine/z-ka/Velorin").c_str(), 0555);
        ::chmod((root + "/machine/z-ka").c_str(), 0555);
        ::chmod((root + "/machine").c_str(), 0555);
    }
    // The sets lie where the other user may read them.
    bfs::create_directories(root + "/sets/1");
    bfs::create_directories(root + "/sets/2");
    const std::string v1 = zipOf("Own", {{"Presets/Velorin/Own/Pad.vxp", "#OX pad 1"}}, root + "/sets/1");
    const std::string v2 = zipOf("Own", {{"Presets/Velorin/Own/Pad.vxp", "#OX pad 2"}}, root + "/sets/2");
    const std::string pad = root + "/user/Audio/Presets/z-ka/Velorin/Own/Pad.vxp";

    const int code = inChild([&] {
        OX_STD::logMuted = 1;
        if (root_ && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return 20;
        ::setenv("HOME", (root + "/user").c_str(), 1);
        useFolders(root);
        if (installNow(v1) != fa::kInstallDone) return 21;
        writeFile(pad, "edited");
        bfs::last_write_time(pad, std::time(nullptr) + 3600);
        return installNow(v2) == fa::kInstallDone ? 0 : 22;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(readFile(pad), "#OX pad 2");
    std::vector<std::string> kept;
    for (const auto& [path, bytes] : filesBelow(root + "/user/z-ka/Velorin/Backups"))
        if (path.find("-install-Own/Presets/Velorin/Own/Pad.vxp") != std::string::npos) kept.push_back(bytes);
    EXPECT_EQ(kept, (std::vector<std::string>{"edited"}));
    EXPECT_TRUE(bfs::is_regular_file(root + "/user/z-ka/Velorin/Receipts/Own.json"));
    EXPECT_TRUE(filesBelow(root + "/machine").empty()) << "nothing in the machine's folders";
    EXPECT_FALSE(bfs::exists(root + "/machine/z-ka/Velorin/Backups"));

    for (const char* folder : {"/machine", "/machine/z-ka", "/machine/z-ka/Velorin"})
        ::chmod((root + folder).c_str(), 0755);
    boost::system::error_code ec;
    bfs::remove_all(root, ec);
}

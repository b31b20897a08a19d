/*
 * Runs the file helpers on real files, folders and links, then checks the returned value, what is
 * on disk afterwards and, in some tests, what was logged. Tests that need files build them in a
 * folder from makeTempDir, and snapshot() turns a whole tree into a map so that two trees compare
 * in one step. Conditions the machine may not offer are injected: a rename that returns a chosen
 * error, or a launcher that records its command line. The launcher and DISPLAY outlive a single
 * test, so the test that sets them also resets them.
 */
#include "OrvexFrame/files/OX_FilesystemSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>

#include "LogCapture.h"
#include "TestEnv.h"
#include "platform/os/Workspace.h"

namespace bfs = boost::filesystem;
namespace fss = OX_FilesystemSupport;
using velorin::test::LogCapture;
using velorin::test::makeTempDir;
using velorin::test::readFile;
using velorin::test::writeFile;

namespace {

// Relative path -> "F:<content>", "D" or "L:<target>" for every entry below root.
std::map<std::string, std::string> snapshot(const std::string& root) {
    // A sorted map makes the comparison independent of the order in which the file system lists
    // entries.
    std::map<std::string, std::string> out;
    for (bfs::recursive_directory_iterator it(root), end; it != end; ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        // Links are tested first because status() follows them: a link to a folder would otherwise
        // be recorded as "D". The iterator does not enter linked folders by default, so a link to
        // a parent cannot make this loop endless.
        if (bfs::is_symlink(it->symlink_status())) out[rel] = "L:" + bfs::read_symlink(it->path()).string();
        else if (bfs::is_directory(it->status())) out[rel] = "D";
        else out[rel] = "F:" + readFile(it->path().string());
    }
    return out;
}

// Permission bits including set-uid, set-gid and sticky, or -1 when stat fails, a value no real
// mode can equal.
int modeOf(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

// A failed stat also gives false, so true means that both paths exist and lie on different
// devices.
bool otherDevice(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev != sb.st_dev;
}

}  // namespace

TEST(FilesystemSupport, CopyTreeTakesHiddenFilesAndEmptyFolders) {
    const std::string dir = makeTempDir("copy");
    writeFile(dir + "/src/a.vxp", "A");
    writeFile(dir + "/src/.hidden", "H");
    writeFile(dir + "/src/sub/b.vxp", "B");
    writeFile(dir + "/src/sub/deeper/.x/c", "C");
    // Holds no file, so only its own "D" entry in the snapshot can show that it was copied.
    bfs::create_directories(dir + "/src/empty");
    // ASSERT, because snapshot() would throw on a destination that was never created.
    ASSERT_TRUE(fss::copy(dir + "/src", dir + "/dst"));
    EXPECT_EQ(snapshot(dir + "/dst"), snapshot(dir + "/src"));

    // An existing destination is refused and left unchanged.
    writeFile(dir + "/other/keep", "K");
    EXPECT_FALSE(fss::copy(dir + "/src", dir + "/other"));
    EXPECT_EQ(snapshot(dir + "/other"), (std::map<std::string, std::string>{{"keep", "F:K"}}));
    // A single file, a missing source, a file onto a file.
    EXPECT_TRUE(fss::copy(dir + "/src/a.vxp", dir + "/a2.vxp"));
    EXPECT_EQ(readFile(dir + "/a2.vxp"), "A");
    EXPECT_FALSE(fss::copy(dir + "/missing", dir + "/m2"));
    // Relies on a2.vxp from the single-file copy above: an existing file is refused as a
    // destination just like an existing folder.
    EXPECT_FALSE(fss::copy(dir + "/src/a.vxp", dir + "/a2.vxp"));
}

TEST(FilesystemSupport, CopyFollowsLinksButNotLoops) {
    const std::string dir = makeTempDir("copyloop");
    writeFile(dir + "/src/a", "A");
    writeFile(dir + "/shared/s", "S");
    bfs::create_directories(dir + "/src/sub");
    bfs::create_symlink("..", dir + "/src/sub/up");           // back to the root being copied
    bfs::create_symlink(dir + "/shared", dir + "/src/linked");  // a folder elsewhere: copied as content
    bfs::create_symlink(dir + "/src/a", dir + "/src/alink");    // a file link: copied as content
    ASSERT_TRUE(fss::copy(dir + "/src", dir + "/dst"));
    const auto copied = snapshot(dir + "/dst");
    // "linked" is "D" and "alink" is "F:A", so those links were replaced by what they point to.
    // Only "sub/up" stays a link, with its relative target unchanged, so inside the copy it leads
    // to dst and not back to src.
    const std::map<std::string, std::string> expected = {
        {"a", "F:A"},  {"alink", "F:A"}, {"linked", "D"}, {"linked/s", "F:S"},
        {"sub", "D"},  {"sub/up", "L:.."},
    };
    EXPECT_EQ(copied, expected);
}

TEST(FilesystemSupport, MoveRenamesOrCopiesAcrossDevices) {
    const std::string dir = makeTempDir("move");
    writeFile(dir + "/f", "F");
    // The resulting /g is the source for the failure cases further down.
    ASSERT_TRUE(fss::move(dir + "/f", dir + "/g"));
    EXPECT_FALSE(bfs::exists(dir + "/f"));
    EXPECT_EQ(readFile(dir + "/g"), "F");

    // The cross-device branch, forced: copy, then remove the source.
    writeFile(dir + "/tree/x/y", "Y");
    writeFile(dir + "/tree/.z", "Z");
    // Taken before the move, since the source tree is gone afterwards.
    const auto before = snapshot(dir + "/tree");
    // Touches nothing and only reports EXDEV, so the tree can reach its destination solely through
    // the copying branch.
    auto exdev = [](const bfs::path&, const bfs::path&) {
        return boost::system::error_code(EXDEV, boost::system::generic_category());
    };
    ASSERT_TRUE(fss::detail::moveWith(dir + "/tree", dir + "/moved", exdev));
    EXPECT_FALSE(bfs::exists(dir + "/tree"));
    EXPECT_EQ(snapshot(dir + "/moved"), before);

    // Any other rename failure leaves the source.
    auto denied = [](const bfs::path&, const bfs::path&) {
        return boost::system::error_code(EACCES, boost::system::generic_category());
    };
    EXPECT_FALSE(fss::detail::moveWith(dir + "/g", dir + "/h", denied));
    EXPECT_TRUE(bfs::exists(dir + "/g"));
    EXPECT_FALSE(bfs::exists(dir + "/h"));
    // A failed copy leaves the source too.
    writeFile(dir + "/occupied", "O");
    // EXDEV selects the copy, and the copy fails because the destination already exists. Removing
    // the source without checking that result would lose "F".
    EXPECT_FALSE(fss::detail::moveWith(dir + "/g", dir + "/occupied", exdev));
    EXPECT_EQ(readFile(dir + "/g"), "F");
}

TEST(FilesystemSupport, MoveToAnotherFileSystem) {
    const std::string dir = makeTempDir("movedev");
    // otherDevice() is also false when a stat fails, so an unreadable path skips the test instead
    // of failing it.
    if (!bfs::is_directory("/dev/shm") || !otherDevice(dir, "/dev/shm"))
        GTEST_SKIP() << "no second file system to move to";
    const std::string target = "/dev/shm/velorin-move-" + std::to_string(getpid());
    // Process ids are reused, and a folder left by an earlier run would be an existing
    // destination.
    bfs::remove_all(target);
    writeFile(dir + "/p/file", "P");
    // The optional must hold false: an empty one would mean that the devices could not be
    // compared.
    EXPECT_EQ(fss::pathsOnSameVolume(dir, "/dev/shm"), std::optional<bool>(false));
    LogCapture log;
    EXPECT_TRUE(fss::move(dir + "/p", target));
    // A move across devices is a normal case and must log nothing; any line that does appear is
    // shown as its own failure.
    for (const auto& l : log.lines()) ADD_FAILURE() << l;
    EXPECT_FALSE(bfs::exists(dir + "/p"));
    EXPECT_EQ(readFile(target + "/file"), "P");
    // The target lies outside the temporary folder, so it is removed by hand.
    bfs::remove_all(target);
}

TEST(FilesystemSupport, CreateDirectoryAndPermissions) {
    const std::string dir = makeTempDir("perm");
    writeFile(dir + "/file", "x");
    LogCapture log;
    // A file in the way is reported by the return value alone; the next check requires an empty
    // log.
    EXPECT_FALSE(fss::createDirectory(dir + "/file"));
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(fss::createDirectory(dir + "/a/b/c"));
    EXPECT_TRUE(bfs::is_directory(dir + "/a/b/c"));

    bfs::create_directories(dir + "/ro");
    ::chmod((dir + "/ro").c_str(), 0500);
    // Only missing owner bits are added: 0500 lacks write (0200) and becomes 0700.
    EXPECT_TRUE(fss::fixPermissions(dir + "/ro"));
    EXPECT_EQ(modeOf(dir + "/ro"), 0700);
    ::chmod((dir + "/ro").c_str(), 0755);
    // 0755 already gives the owner everything, so the mode stays as it is and the call still
    // succeeds.
    EXPECT_TRUE(fss::fixPermissions(dir + "/ro"));
    EXPECT_EQ(modeOf(dir + "/ro"), 0755);
    ::chmod((dir + "/ro").c_str(), 0044);
    // An existing folder counts as success and has its permissions repaired on the way: 0044 gains
    // 0700 and becomes 0744, with the group and other bits kept.
    EXPECT_TRUE(fss::createDirectory(dir + "/ro"));
    EXPECT_EQ(modeOf(dir + "/ro"), 0744);

    EXPECT_FALSE(fss::fixPermissions(dir + "/missing"));
    // Only the start of the message is compared, as the system's error text follows it.
    EXPECT_TRUE(log.hasPart("Error: Failed to fix permissions for '" + dir + "/missing': "));
}

TEST(FilesystemSupport, PermissionsToString) {
    // A full triple collapses into one "_all" name, otherwise its bits are named singly: in 0755
    // the 7 gives "owner_all" and each 5 gives read and exe. Names end in a space, while the two
    // whole-value answers do not. The long case adds up to 0x7FFF and is still listed bit by bit;
    // 0xFFFF is one answer of its own.
    const std::pair<int, const char*> cases[] = {
        {0644, "owner_read owner_write group_read others_read "},
        {0755, "owner_all group_read group_exe others_read others_exe "},
        {0xFFFF, "perms_not_known"},
        {0, "no_perms"},
        {0777 | 07000 | 0x1000 | 0x2000 | 0x4000,
         "owner_all group_all others_all symlink_perms set_uid_on_exe set_gid_on_exe sticky_bit add_perms "
         "remove_perms "},
        {0300, "owner_write owner_exe "},
    };
    for (const auto& [bits, text] : cases) EXPECT_EQ(fss::permissionsToString(bits), text) << bits;
}

TEST(FilesystemSupport, ListSkipsHiddenEntriesAndSortsNaturally) {
    const std::string dir = makeTempDir("list");
    for (const char* name : {".DS_Store", "__MACOSX", "b.vxp", "a 10.vxp", "a 2.vxp", "A 3.vxp"})
        writeFile(dir + "/" + name, "x");
    bfs::create_directories(dir + "/Sub");
    // The second argument picks the form of the results: 2 gives full paths, 1 file names, 0 names
    // without extension. The third decides whether folders are included. Case is ignored and
    // digits compare as numbers, so the order is 2, 3, 10; plain byte order would put "A 3" first
    // and "a 10" before "a 2".
    EXPECT_EQ(fss::list(dir, 2, false, 1),
              (std::vector<std::string>{dir + "/a 2.vxp", dir + "/A 3.vxp", dir + "/a 10.vxp", dir + "/b.vxp"}));
    EXPECT_EQ(fss::list(dir, 1, true, 1),
              (std::vector<std::string>{"a 2.vxp", "A 3.vxp", "a 10.vxp", "b.vxp", "Sub"}));
    auto stems = fss::list(dir, 0, false, 1);
    EXPECT_EQ(stems, (std::vector<std::string>{"a 2", "A 3", "a 10", "b"}));
    // Seven entries exist. Leaving out ".DS_Store" gives 6, and leaving out the folder "Sub" as
    // well gives 5.
    EXPECT_EQ(fss::countEntries(dir, true), 6u);  // "__MACOSX" only escapes listing
    EXPECT_EQ(fss::countEntries(dir, false), 5u);

    LogCapture log;
    // A missing folder, or a file given as the folder, yields an empty result without a log line,
    // so callers cannot tell it from an empty folder.
    EXPECT_TRUE(fss::list(dir + "/missing", 2, true, 1).empty());
    EXPECT_TRUE(fss::list(dir + "/b.vxp", 2, true, 1).empty());
    EXPECT_EQ(fss::countEntries(dir + "/missing", true), 0u);
    EXPECT_TRUE(log.lines().empty());
}

TEST(FilesystemSupport, PathsOnSameVolume) {
    const std::string dir = makeTempDir("vol");
    writeFile(dir + "/a", "x");
    bfs::create_directories(dir + "/b");
    EXPECT_EQ(fss::pathsOnSameVolume(dir + "/a", dir + "/b"), std::optional<bool>(true));
    LogCapture log;
    // A path that cannot be examined gives nullopt and a log line, which keeps "unknown" apart
    // from "different volumes".
    EXPECT_EQ(fss::pathsOnSameVolume(dir + "/a", dir + "/missing"), std::nullopt);
    EXPECT_TRUE(log.hasPart("Error-pathsOnSameVolume: "));
}

TEST(FilesystemSupport, WalkRecordsLinksAndRepeatsAndEnds) {
    const std::string dir = makeTempDir("walk");
    bfs::create_directories(dir + "/root/a/b");
    bfs::create_directories(dir + "/root/c");
    bfs::create_directories(dir + "/outside/o");
    // This link closes a cycle, so the walk ends only if it recognises folders it has already
    // visited.
    bfs::create_symlink(dir + "/root", dir + "/root/a/b/toRoot");
    bfs::create_symlink(dir + "/outside", dir + "/root/c/out");
    writeFile(dir + "/root/file", "f");

    boost::system::error_code ec;
    const auto all = fss::walkDirectories({dir + "/root"}, ec);
    ASSERT_FALSE(ec);
    std::vector<std::string> seen;
    for (const auto& e : all)
        seen.push_back(e.path.lexically_relative(dir).string() + (e.isSymlink ? " link" : "") +
                       (e.isRepeat ? " repeat" : ""));
    // Breadth first; the link to the root is recorded once as a repeat and not entered.
    const std::vector<std::string> expectedSorted = {
        "root", "root/a", "root/a/b", "root/a/b/toRoot link repeat", "root/c", "root/c/out link",
        "root/c/out/o",
    };
    // Sorted in a copy because the order of siblings is not fixed; the original order is still
    // needed to check that the root comes first.
    auto sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expectedSorted);
    EXPECT_EQ(seen.front(), "root");
    for (const auto& e : all) {
        if (e.path == bfs::path(dir + "/root/c/out/o")) {
            // The entry keeps the path it was reached by, through the link, while canonicalPath
            // has the link resolved.
            EXPECT_EQ(e.canonicalPath, bfs::canonical(dir + "/outside/o"));
        }
    }

    // The filter decides what is returned, not where the walk goes: it rejects "root" and
    // "root/c", yet the link below them is found.
    const auto links = fss::walkDirectories({dir + "/root"}, ec, [](const fss::DirEntry& e) {
        return e.isSymlink && !e.isRepeat;
    });
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].path, bfs::path(dir + "/root/c/out"));

    // Two roots naming one folder: the second is a repeat. Files as roots are ignored.
    const auto twice = fss::walkDirectories({dir + "/outside", dir + "/root/c/out", dir + "/root/file"}, ec);
    // The three are "outside", the link as a repeat, and "outside/o". The repeat is not entered,
    // so "o" appears once.
    ASSERT_EQ(twice.size(), 3u);
    EXPECT_FALSE(twice[0].isRepeat);
    EXPECT_TRUE(twice[1].isRepeat);
    EXPECT_EQ(twice[1].path, bfs::path(dir + "/root/c/out"));

    // One missing root fails the whole walk: entries from the valid root are not returned either,
    // and ec is set.
    EXPECT_TRUE(fss::walkDirectories({dir + "/root", dir + "/missing"}, ec).empty());
    EXPECT_TRUE(ec);
}

TEST(FilesystemSupport, RevealAndOpenGoThroughTheDesktopOpener) {
    const std::string dir = makeTempDir("reveal");
    writeFile(dir + "/folder/file.vxp", "x");
    // No graphical session in tests: nothing is launched.
    EXPECT_FALSE(fss::openWithDefaultApp(dir + "/folder/file.vxp"));
    EXPECT_FALSE(fss::reveal(dir + "/folder"));

    std::vector<std::vector<std::string>> launched;
    // Records the command line and reports success, so no program starts.
    platform::os::setLauncherForTesting([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    setenv("DISPLAY", ":99", 1);
    EXPECT_TRUE(fss::openWithDefaultApp(dir + "/folder/file.vxp"));
    EXPECT_TRUE(fss::reveal(dir + "/folder"));
    // Selecting a folder opens its parent, which is why the third expected command names dir
    // itself.
    EXPECT_TRUE(fss::revealSelecting(dir + "/folder"));
    // A missing file falls back to the folder that would hold it. In the next call that folder is
    // missing too, so the result is false and nothing is launched: six calls leave five commands.
    EXPECT_TRUE(fss::reveal(dir + "/folder/missing.vxp"));
    EXPECT_FALSE(fss::reveal(dir + "/nofolder/missing.vxp"));
    EXPECT_TRUE(fss::revealSelecting(dir + "/folder/file.vxp"));
    unsetenv("DISPLAY");
    // The recorder refers to the local vector, so it must be replaced before this test returns.
    platform::os::setLauncherForTesting({});
    const std::vector<std::vector<std::string>> expected = {
        {"xdg-open", dir + "/folder/file.vxp"},
        {"xdg-open", dir + "/folder"},
        {"xdg-open", dir},
        {"xdg-open", dir + "/folder"},
        {"xdg-open", dir + "/folder"},
    };
    EXPECT_EQ(launched, expected);
}

TEST(FilesystemSupport, TrashMovesIntoTheUserTrash) {
    const std::string dir = makeTempDir("trash");
    writeFile(dir + "/Pad.vxp", "x");
    ASSERT_TRUE(fss::trash(dir + "/Pad.vxp", false));
    EXPECT_FALSE(bfs::exists(dir + "/Pad.vxp"));
    // XDG_DATA_HOME must be set when this runs, because a std::string cannot be built from the
    // null that getenv would return.
    const std::string trash = std::string(std::getenv("XDG_DATA_HOME")) + "/Trash";
    EXPECT_EQ(readFile(trash + "/files/Pad.vxp"), "x");
    // The file has already gone to the trash, so this covers a missing source.
    EXPECT_FALSE(fss::trash(dir + "/Pad.vxp"));
}

TEST(FilesystemSupport, SystemLinksAreThePathsThemselves) {
    const std::string dir = makeTempDir("alias");
    writeFile(dir + "/file", "x");
    // Both flags start at the opposite of the expected result, so a call that leaves one unwritten
    // fails the checks.
    bool changed = true, isDirectory = false;
    EXPECT_EQ(fss::resolveSystemLink(dir, changed, isDirectory), std::optional<bfs::path>(dir));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(isDirectory);
    changed = isDirectory = true;
    EXPECT_EQ(fss::resolveSystemLink(dir + "/file", changed, isDirectory), std::optional<bfs::path>(dir + "/file"));
    EXPECT_FALSE(changed);
    EXPECT_FALSE(isDirectory);
    LogCapture log;
    EXPECT_EQ(fss::resolveSystemLink(dir + "/missing", changed, isDirectory), std::nullopt);
    EXPECT_TRUE(log.has("Error: Could not resolveSystemLink, file '" + dir + "/missing' does not exist."));
}

TEST(FilesystemSupport, DescribeErrorAndSystemNames) {
    platform::os::PlatformError e;
    // With neither text set, a question mark is shown; a failure reason adds the parentheses and
    // the second quoted part.
    EXPECT_EQ(fss::describeError(e), "'?'");
    e.localizedDescription = "Cannot move";
    EXPECT_EQ(fss::describeError(e), "'Cannot move'");
    e.localizedFailureReason = "Disk full";
    EXPECT_EQ(fss::describeError(e), "('Cannot move':'Disk full')");

    // The test program's own name must start with these characters, so renaming the program breaks
    // this check.
    EXPECT_EQ(fss::processName(), "velorin_files_t");  // the kernel keeps 15 characters
    EXPECT_NE(fss::osVersionString().find("Linux"), std::string::npos);
}

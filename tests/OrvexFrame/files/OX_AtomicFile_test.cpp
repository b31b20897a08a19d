// The atomic writer: a write or a copy killed at any step leaves the old
// file whole (or none) under the name, the next write to the folder removes
// what a dead writer left and never what a live one is writing; copies that
// must not replace keep what is there; a full disk is told as such.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <set>

#include "KillPoints.h"
#include "OrvexFrame/files/OX_AtomicFile.h"
#include "TestEnv.h"

namespace fs = boost::filesystem;
namespace kp = velorin::test::killpoints;
using velorin::test::makeTempDir;
using velorin::test::readFile;
using velorin::test::writeFile;

namespace {

// The names in the folder, hidden ones included.
std::set<std::string> names(const std::string& folder) {
    std::set<std::string> out;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
    return out;
}

int temporaries(const std::string& folder) {
    int n = 0;
    for (const std::string& name : names(folder)) n += OX_AtomicFile::isTemporaryName(name) ? 1 : 0;
    return n;
}

}  // namespace

TEST(AtomicFile, TemporaryNames) {
    for (const char* name : {".a.vxp.tmp-Ab3xZ9", ".x.tmp-000000"}) EXPECT_TRUE(OX_AtomicFile::isTemporaryName(name));
    for (const char* name : {"a.vxp.tmp-Ab3xZ9", ".a.vxp.tmp-Ab3xZ", ".a.vxp.tmp-Ab3x.9", ".tmp-Ab3xZ9", ".a.vxp",
                             "Velorin.tagsdb.tmp-123456"})
        EXPECT_FALSE(OX_AtomicFile::isTemporaryName(name)) << name;
}

// A replace and a copy killed before each of their steps: the name holds the
// old bytes or the new ones, never a part; a leftover is removed by the next
// write into the folder.
TEST(AtomicFile, AKillAtAnyStepLeavesTheOldOrTheNewFile) {
    const std::string next(70000, 'n');  // more than one copy buffer
    struct Case {
        const char* what;
        std::function<bool(const std::string& folder)> write;
    };
    const Case cases[] = {
        {"replace", [&](const std::string& folder) { return OX_AtomicFile::replace(folder + "/P.vxp", next); }},
        {"copy", [&](const std::string& folder) {
             return OX_AtomicFile::copy(folder + "/source", folder + "/P.vxp", true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = kp::memoryTempDir("atomic");
        writeFile(folder + "/source", next);
        const kp::Outcome whole = kp::runChild(0, [&] { return c.write(folder) ? 0 : 1; });
        ASSERT_EQ(whole.code, 0);
        ASSERT_GE(whole.steps, 4) << "create, write, sync, rename, sync folder";
        for (int at = 1; at <= whole.steps; ++at) {
            SCOPED_TRACE("killed before step " + std::to_string(at));
            writeFile(folder + "/P.vxp", "old");
            const kp::Outcome killed = kp::runChild(at, [&] { return c.write(folder) ? 0 : 1; });
            EXPECT_TRUE(killed.killed);
            const std::string now = readFile(folder + "/P.vxp");
            EXPECT_TRUE(now == "old" || now == next) << now.size() << " bytes";
            // The next write of anything into the folder clears the leftover.
            ASSERT_TRUE(OX_AtomicFile::replace(folder + "/Other.vxp", "x"));
            EXPECT_EQ(temporaries(folder), 0);
        }
    }
}

// A writer at work in another process keeps its temporary file; once it has
// died, the next write removes it.
TEST(AtomicFile, OnlyTheLeftoversOfDeadWritersAreRemoved) {
    const std::string folder = makeTempDir("atomic");
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Waits at its sync step until the parent has written beside it.
        static int in, out;
        in = toChild[0];
        out = fromChild[1];
        OX_AtomicFile::setStepHook([](OX_AtomicFile::Step step, const char*) {
            if (step == OX_AtomicFile::Step::Sync) {
                char c = 'w';
                (void)!::write(out, &c, 1);
                (void)!::read(in, &c, 1);
            }
            return 0;
        });
        ::_exit(OX_AtomicFile::replace(folder + "/Slow.vxp", "slow") ? 0 : 1);
    }
    char c;
    ASSERT_EQ(::read(fromChild[0], &c, 1), 1);
    ASSERT_EQ(temporaries(folder), 1);
    // A dead writer's file beside it: unlocked, as a killed process leaves it.
    writeFile(folder + "/.Dead.vxp.tmp-abcDEF", "half");
    writeFile(folder + "/.Empty.vxp.tmp-000000", "");
    writeFile(folder + "/.hidden-user-file", "mine");
    EXPECT_EQ(OX_AtomicFile::removeLeftovers(folder), 2);
    EXPECT_EQ(temporaries(folder), 1) << "the live writer's file stays";
    EXPECT_TRUE(fs::exists(folder + "/.hidden-user-file"));
    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "its rename found its file";
    EXPECT_EQ(readFile(folder + "/Slow.vxp"), "slow");
    EXPECT_EQ(temporaries(folder), 0);
}

TEST(AtomicFile, ACopyThatMustNotReplaceKeepsWhatIsThere) {
    const std::string folder = makeTempDir("atomic");
    writeFile(folder + "/a", "new");
    writeFile(folder + "/b", "kept");
    ::chmod((folder + "/a").c_str(), 0640);
    int error = 0;
    EXPECT_FALSE(OX_AtomicFile::copy(folder + "/a", folder + "/b", false, &error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(readFile(folder + "/b"), "kept");
    EXPECT_TRUE(OX_AtomicFile::copy(folder + "/a", folder + "/c", false, &error));
    EXPECT_EQ(readFile(folder + "/c"), "new");
    EXPECT_EQ(fs::status(folder + "/c").permissions() & 0777, 0640);
    EXPECT_TRUE(OX_AtomicFile::copy(folder + "/a", folder + "/b", true, &error));
    EXPECT_EQ(readFile(folder + "/b"), "new");
    EXPECT_FALSE(OX_AtomicFile::copy(folder + "/missing", folder + "/d", true, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(OX_AtomicFile::copy(folder, folder + "/d", true, &error)) << "only regular files";
    EXPECT_EQ(temporaries(folder), 0);
    EXPECT_FALSE(fs::exists(folder + "/d"));
}

// A disk that fills: a real small file system where the system allows one
// (in a child of its own), else the same error injected at the write step.
TEST(AtomicFile, AFullDiskIsReportedAndKeepsTheOldFile) {
    const std::string folder = makeTempDir("small");
    const kp::Outcome run = kp::runChild(0, [&] {
        kp::uninstall();
        const bool real = kp::mountSmallDisk(folder, 64 * 1024);
        if (!OX_AtomicFile::replace(folder + "/P.vxp", "old")) return 10;
        if (!real) kp::failSteps(OX_AtomicFile::Step::Write, ENOSPC, 1);
        int error = 0;
        if (OX_AtomicFile::replace(folder + "/P.vxp", std::string(256 * 1024, 'x'), &error)) return 11;
        if (error != ENOSPC) return 12;
        if (readFile(folder + "/P.vxp") != "old") return 13;
        if (temporaries(folder) != 0) return 14;
        if (OX_AtomicFile::copy(folder + "/P.vxp", folder + "/Q.vxp", false, &error) == false && real) return 15;
        return real ? 0 : 1;
    });
    EXPECT_TRUE(run.code == 0 || run.code == 1) << "child answered " << run.code;
    if (run.code == 1) std::printf("note: no small file system allowed here; the full disk was injected\n");
}

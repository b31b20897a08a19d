#include "OrvexFrame/files/OX_FileLock.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/filesystem/operations.hpp>

#include "TestEnv.h"

using velorin::test::makeTempDir;
using velorin::test::writeFile;

TEST(FileLock, OneHolderPerPathWithinAProcess) {
    const std::string path = makeTempDir("lock") + "/db.presetsdb.lock";
    OX_FileLock a(path), b(path);
    EXPECT_TRUE(a.tryLock());
    EXPECT_FALSE(a.tryLock());  // already held: no change
    EXPECT_TRUE(a.isLocked());
    EXPECT_FALSE(b.tryLock());
    EXPECT_FALSE(b.isLocked());
    EXPECT_TRUE(boost::filesystem::exists(path));
    a.unlock();
    EXPECT_FALSE(a.isLocked());
    EXPECT_FALSE(boost::filesystem::exists(path));
    EXPECT_TRUE(b.tryLock());
    {
        OX_FileLock c(path);
        EXPECT_FALSE(c.tryLock());
    }
    EXPECT_TRUE(b.isLocked());  // destroying a non-holder does not release or delete
    EXPECT_TRUE(boost::filesystem::exists(path));
}

TEST(FileLock, LeftOverFilesAndPermissions) {
    const std::string dir = makeTempDir("lockfile");
    // Left by a holder that crashed: no obstacle.
    ASSERT_TRUE(writeFile(dir + "/stale.lock", ""));
    ::chmod((dir + "/stale.lock").c_str(), 0444);
    OX_FileLock stale(dir + "/stale.lock");
    EXPECT_TRUE(stale.tryLock());
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/stale.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    OX_FileLock nowhere(dir + "/missing/folder.lock");
    EXPECT_FALSE(nowhere.tryLock());
    EXPECT_FALSE(nowhere.isLocked());
}

// Three processes take and drop the lock as fast as they can, each with a fresh
// lock object every round (so every unlock deletes the file a contender may
// have just opened). At no moment may two hold it, and each gets it.
TEST(FileLock, ProcessesNeverHoldAtOnce) {
    const std::string path = makeTempDir("lockrace") + "/shared.lock";
    struct Shared {
        std::atomic<int> holders;
        std::atomic<int> overlaps;
        std::atomic<int> wins[3];
        std::atomic<int> go;
    };
    void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mem, MAP_FAILED);
    auto* shared = new (mem) Shared{};

    pid_t children[3];
    for (int c = 0; c < 3; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            while (!shared->go.load()) {
            }
            // Every process keeps trying until it has won once: with a lock
            // that frees, the last contender left always wins.
            for (int i = 0; i < 10000 || (shared->wins[c].load() == 0 && i < 100000000); ++i) {
                OX_FileLock lock(path);
                if (!lock.tryLock()) continue;
                if (shared->holders.fetch_add(1) != 0) shared->overlaps.fetch_add(1);
                shared->wins[c].fetch_add(1);
                for (int spin = 0; spin < 50; ++spin) shared->go.load();
                shared->holders.fetch_sub(1);
                lock.unlock();
            }
            _exit(0);
        }
    }
    shared->go.store(1);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(shared->overlaps.load(), 0);
    EXPECT_GT(shared->wins[0].load(), 0);
    EXPECT_GT(shared->wins[1].load(), 0);
    EXPECT_GT(shared->wins[2].load(), 0);
    munmap(mem, sizeof(Shared));
}

/*
 * Moves real files, folders and links to the trash and checks where they land and what is recorded
 * about them, then checks that opening a path starts nothing when it cannot work. The trash lies
 * below XDG_DATA_HOME, which has to be set before these tests run.
 */
#include "platform/os/Trash.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "TestEnv.h"
#include "platform/os/Workspace.h"

namespace fs = std::filesystem;
using namespace platform::os;
using velorin::test::makeTempDir;
using velorin::test::readFile;
using velorin::test::writeFile;

TEST(Trash, ItemsGoToTheFreedesktopTrashWithARecord) {
    const std::string dir = makeTempDir("trash");
    const std::string trash = userTrashFolder();
    ASSERT_EQ(trash, std::string(std::getenv("XDG_DATA_HOME")) + "/Trash");
    writeFile(dir + "/My Pad.vxp", "1");
    std::string where;
    ASSERT_TRUE(moveToTrash(dir + "/My Pad.vxp", nullptr, &where));
    EXPECT_FALSE(fs::exists(dir + "/My Pad.vxp"));
    EXPECT_EQ(where, trash + "/files/My Pad.vxp");
    EXPECT_EQ(readFile(where), "1");
    const std::string info = readFile(trash + "/info/My Pad.vxp.trashinfo");
    // Searching backwards from position 0 compares only the start of the text, which leaves out
    // the date that differs on each run. The path is percent-encoded in the record, while the
    // names in the files and info folders are not.
    EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + dir + "/My%20Pad.vxp\nDeletionDate=", 0), 0u) << info;

    // A second item of that name gets its own slot; folders go whole.
    writeFile(dir + "/My Pad.vxp", "2");
    ASSERT_TRUE(moveToTrash(dir + "/My Pad.vxp", nullptr, &where));
    // The number goes before the extension, so the item keeps its type.
    EXPECT_EQ(where, trash + "/files/My Pad.2.vxp");
    EXPECT_EQ(readFile(where), "2");
    EXPECT_TRUE(fs::exists(trash + "/info/My Pad.2.vxp.trashinfo"));
    writeFile(dir + "/folder/inner", "i");
    ASSERT_TRUE(moveToTrash(dir + "/folder", nullptr, &where));
    EXPECT_EQ(readFile(where + "/inner"), "i");

    // A link is trashed, not what it points to.
    writeFile(dir + "/target", "t");
    fs::create_symlink(dir + "/target", dir + "/link");
    ASSERT_TRUE(moveToTrash(dir + "/link", nullptr, &where));
    EXPECT_TRUE(fs::is_symlink(where));
    EXPECT_EQ(readFile(dir + "/target"), "t");

    PlatformError error;
    EXPECT_FALSE(moveToTrash(dir + "/missing", &error));
    EXPECT_TRUE(error.localizedDescription.has_value());
}

TEST(Trash, AcrossFileSystemsTheItemIsCopiedThenRemoved) {
    struct stat a {}, b {};
    const std::string trashBase = std::string(std::getenv("XDG_DATA_HOME"));
    fs::create_directories(trashBase);
    // A plain rename cannot cross file systems, so the test needs two and tells them apart by
    // device number.
    if (::stat("/dev/shm", &b) != 0 || ::stat(trashBase.c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system";
    // The process id keeps test runs at the same time from sharing an item.
    const std::string item = "/dev/shm/velorin-trash-" + std::to_string(getpid());
    fs::remove_all(item);
    writeFile(item + "/x", "X");
    std::string where;
    ASSERT_TRUE(moveToTrash(item, nullptr, &where));
    EXPECT_FALSE(fs::exists(item));
    EXPECT_EQ(readFile(where + "/x"), "X");
}

TEST(Workspace, NothingOpensWithoutAGraphicalSession) {
    ASSERT_FALSE(hasGraphicalSession());
    bool launched = false;
    // This launcher reports success, so the false below has to come from the missing session.
    setLauncherForTesting([&](const std::vector<std::string>&) { return launched = true; });
    EXPECT_FALSE(openWithDefaultApp("/tmp"));
    EXPECT_FALSE(launched);
    // The launcher refers to a local variable, so it is taken out before the test ends.
    setLauncherForTesting({});

    // With a session but a PATH without xdg-open there is nothing to start.
    const char* path = std::getenv("PATH");
    // Copied, because the setenv below may invalidate the pointer.
    const std::string keep = path ? path : "";
    setenv("PATH", makeTempDir("emptybin").c_str(), 1);
    setenv("WAYLAND_DISPLAY", "wayland-99", 1);
    EXPECT_EQ(findXdgOpen(), "");
    EXPECT_FALSE(openWithDefaultApp("/tmp"));
    unsetenv("WAYLAND_DISPLAY");
    setenv("PATH", keep.c_str(), 1);
}

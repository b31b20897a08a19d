/*
 * Checks how a PathHelper turns a clipboard item into a path on disk. Packed folders and promised
 * files get a fresh private folder, which the helper owns and deletes when it is destroyed; a
 * plain file's path is handed out as it is. A path once found is remembered, while a promise that
 * gave none is asked again. Deletion covers the fresh folder only, so a user's own file survives
 * even when a promise answers with it.
 */
#include "clipboard/OX_PathHelper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>

#include "OrvexFrame/files/LogCapture.h"
#include "RawZip.h"
#include "TestEnv.h"

using namespace OX_Clipboard;
namespace bfs = boost::filesystem;

namespace {

// A failed stat leaves the zeroed struct, so a missing path gives 0 and cannot pass for 0700. The
// mask drops the file type bits.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

}  // namespace

TEST(PathHelper, PackedFoldersUnpackIntoAFreshPrivateFolder) {
    const std::string dir = velorin::test::makeTempDir("packed");
    velorin::test::RawZip zip;
    zip.add("Bass/a.vxp", "a");
    zip.write(dir + "/Piano.zip");
    Item item;
    item.addFile(dir + "/Piano.zip", PackedFolder);

    std::string folder;
    {
        PathHelper helper(&item, PackedFolder, 1);
        const auto path = helper.path();
        ASSERT_TRUE(path);
        EXPECT_EQ(bfs::path(*path).filename(), "Piano");
        EXPECT_EQ(velorin::test::readFile(*path + "/Bass/a.vxp"), "a");
        // The archive unpacks into a subfolder named after it, fresh folder/Piano/Bass/a.vxp, so
        // the private folder is the parent of the returned path.
        folder = bfs::path(*path).parent_path().string();
        EXPECT_EQ(bfs::path(folder).filename().string().rfind("com.z-ka.clipboard-promises.", 0), 0u);
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(helper.path(), path);  // not unpacked again

        // Moving hands over the path and the duty to delete; were both helpers to keep it, the
        // first one destroyed would take the files from the other.
        PathHelper moved(std::move(helper));
        EXPECT_EQ(moved.path(), path);
    }  // the moved-from helper deletes nothing, the other the whole fresh folder
    EXPECT_FALSE(bfs::exists(folder));
    EXPECT_TRUE(bfs::exists(dir + "/Piano.zip"));

    // With 0 as the last argument the archive is not unpacked and its own path comes back.
    PathHelper asIs(&item, PackedFolder, 0);
    EXPECT_EQ(asIs.path(), dir + "/Piano.zip");
    // A null item is accepted and simply has no path.
    PathHelper none(nullptr, PackedFolder, 1);
    EXPECT_FALSE(none.path());
}

TEST(PathHelper, PromisesAreFulfilledOnceAndOnlyTheFreshFolderGoes) {
    const std::string dir = velorin::test::makeTempDir("promise");
    velorin::test::writeFile(dir + "/source/Bass.vxp", "the user's preset");

    // A promise that answers with the source itself (it needs no copy).
    int asked = 0;
    Item own;
    own.addPromisedFile(
        [&](const Item&, const std::string&) {
            ++asked;
            return std::optional<std::string>(dir + "/source/Bass.vxp");
        },
        ModulePreset);
    {
        PathHelper helper(&own, ModulePreset, 1);
        EXPECT_EQ(helper.path(), dir + "/source/Bass.vxp");
        EXPECT_EQ(helper.path(), dir + "/source/Bass.vxp");
        EXPECT_EQ(asked, 1);
    }
    EXPECT_EQ(velorin::test::readFile(dir + "/source/Bass.vxp"), "the user's preset");

    // A promise that writes into the fresh folder, and one that answers nothing.
    std::string written;
    Item writes;
    writes.addPromisedFile(
        [&](const Item&, const std::string& folder) {
            written = folder + "/Lead.vxp";
            velorin::test::writeFile(written, "lead");
            return std::optional<std::string>(written);
        },
        ModulePreset);
    {
        PathHelper helper(&writes, ModulePreset, 1);
        EXPECT_EQ(helper.path(), written);
        EXPECT_TRUE(bfs::exists(written));
    }
    // The helper's end removes the written file together with the folder it was given.
    EXPECT_FALSE(bfs::exists(bfs::path(written).parent_path()));

    std::vector<std::string> folders;
    Item silent;
    silent.addPromisedFile(
        [&](const Item&, const std::string& folder) {
            folders.push_back(folder);
            return std::optional<std::string>();
        },
        ModulePreset);
    PathHelper helper(&silent, ModulePreset, 1);
    EXPECT_FALSE(helper.path());
    EXPECT_FALSE(helper.path());  // asked again, in a new folder
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_NE(folders[0], folders[1]);
    for (const auto& f : folders) EXPECT_FALSE(bfs::exists(f));  // empty folders go at once

    // A plain file needs no fresh folder, even with 1 as the last argument.
    Item plain;
    plain.addFile(dir + "/source/Bass.vxp", ModulePreset);
    PathHelper plainHelper(&plain, ModulePreset, 1);
    EXPECT_EQ(plainHelper.path(), dir + "/source/Bass.vxp");
}

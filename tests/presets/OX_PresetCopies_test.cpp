// Every copy that gives a preset-side file its final name goes through a
// temporary file beside it (the atomic writer), so a kill never leaves part
// of a file under the name, where it would be passed over as taken from then
// on: pasting, "Copy to User Folder", exporting a folder, and the user's
// copies of the product's tag list and NKS map.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "OrvexFrame/files/LogCapture.h"
#include "OrvexFrame/files/OX_AtomicFile.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "PresetFolderTreeTestKit.h"
#include "PresetListTestKit.h"

namespace fs = boost::filesystem;
using velorin::test::LogCapture;
using velorin::test::MainList;
using velorin::test::TreeLibrary;
using velorin::test::readFile;
using velorin::test::writeFile;

namespace {

// The final names the atomic writer gave files while it lived; with
// `failRenames` every one of them fails (as a kill before it would).
struct Placements {
    static std::vector<std::string>& names() {
        static std::vector<std::string> n;
        return n;
    }
    static bool& failing() {
        static bool f = false;
        return f;
    }
    explicit Placements(bool failRenames = false) {
        names().clear();
        failing() = failRenames;
        OX_AtomicFile::setStepHook([](OX_AtomicFile::Step step, const char* path) {
            if (step != OX_AtomicFile::Step::Rename) return 0;
            names().push_back(fs::path(path).lexically_normal().string());
            return failing() ? EIO : 0;
        });
    }
    ~Placements() { OX_AtomicFile::setStepHook(nullptr); }
    bool placed(const std::string& path) const {
        const std::string p = fs::path(path).lexically_normal().string();
        return std::find(names().begin(), names().end(), p) != names().end();
    }
};

bool noHiddenFiles(const std::string& folder) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.path().filename().string().front() == '.') return false;
    return true;
}

}  // namespace

TEST(PresetCopies, EveryCopyReachesItsNameThroughATemporaryFile) {
    LogCapture quiet;
    TreeLibrary t;
    ModulePresetList& list = *t.list;
    const std::string bass = t.lib.local + "/Bass/Sub.vxp";
    writeFile(bass, velorin::test::patchText("Author:\n'Ann'\n"));
    t.db->addPresetFile(bass, 0, false);
    t.setField("Local/Bass/Sub.vxp", kPresetMetaAuthor, "Ann");
    t.presetListChanged();
    t.select("/Local/Bass");

    {
        // Paste.
        Placements p;
        OX_Clipboard::Clipboard clipboard;
        list.writeToClipboard({bass}, clipboard);
        const std::vector<std::string> pasted = list.copyFromClipboard(t.at("/User"), clipboard);
        ASSERT_EQ(pasted.size(), 1u);
        EXPECT_TRUE(p.placed(pasted[0])) << pasted[0];
        EXPECT_EQ(readFile(pasted[0]), readFile(bass));
    }
    {
        // "Copy to User Folder".
        list.getPreferences()[kAlwaysSaveIntoUserFolder].set(true);
        t.select("/Local/Bass");
        Placements p;
        const PresetListItem* row = velorin::test::row(list, "Sub");
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(list.duplicatePresets({row}));
        EXPECT_TRUE(p.placed(t.lib.user + "/Sub 2.vxp")) << testing::PrintToString(Placements::names());
    }
    {
        // A folder exported.
        Placements p;
        const fs::path out = velorin::test::makeTempDir("export");
        const fs::path written = t.at("/Author/Ann")->exportTo(nullptr, 2, out);
        ASSERT_FALSE(written.empty());
        EXPECT_TRUE(p.placed((written / "Sub.vxp").string()));
    }
    {
        // The user's copy of the product's tag list.
        const OX_ProductInfo& product = t.host.product;
        const OX_OptionalPath machine =
            SFindDirectory(OX_FolderKind::ProductData, OX_FolderDomain::Local, product.maker, product.product,
                           product.subProduct, OX_FolderCreate::CreateMissing);
        ASSERT_TRUE(machine);
        writeFile((*machine / "Mine.tags").string(), "tags");
        const std::string user = velorin::test::makeTempDir("user") + "/Mine.tags";
        Placements p;
        OX_PresetManagerImpl::updateFromMachine(product, {user});
        EXPECT_TRUE(p.placed(user));
        EXPECT_EQ(readFile(user), "tags");
    }
}

// A copy that fails at its last step (as one killed there) leaves nothing
// under the name and no temporary file; the next paste copies it whole.
TEST(PresetCopies, ACopyThatDiesLeavesNoPartFileAndIsCopiedAgain) {
    LogCapture quiet;
    MainList m({"Local/Bass/Bass.vxp", "User/Mine/A.vxp"});
    const std::string bass = m.lib.local + "/Bass/Bass.vxp";
    OX_Clipboard::Clipboard clipboard;
    m.list->writeToClipboard({bass}, clipboard);
    {
        Placements failing(true);
        m.list->copyFromClipboard(m.at("/User/Mine"), clipboard);
    }
    EXPECT_FALSE(fs::exists(m.lib.user + "/Mine/Bass.vxp"));
    EXPECT_TRUE(noHiddenFiles(m.lib.user));
    const std::vector<std::string> pasted = m.list->copyFromClipboard(m.at("/User/Mine"), clipboard);
    EXPECT_EQ(pasted, std::vector<std::string>{m.lib.user + "/Mine/Bass.vxp"});
    EXPECT_EQ(readFile(m.lib.user + "/Mine/Bass.vxp"), readFile(bass));
}

// Converting presets into the save format, and renaming and assigning
// authors and banks: the database first, then every file whose row changed.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "PresetDatabaseTestKit.h"
#include "PresetListTestKit.h"
#include "presets/OX_PresetMeta.h"

namespace fs = boost::filesystem;
using velorin::test::MainList;
using velorin::test::row;
using velorin::test::patchText;
using velorin::test::readFile;
using velorin::test::writeFile;

// One.vxp has a target in the way and Two.vxp has none, so one batch covers both the conflict and
// the plain write.
TEST(PresetConverting, ExistingTargetsAreReplacedSkippedOrStopAll) {
    MainList m({"Local/A/One.vxp", "Local/A/Two.vxp"});
    ModulePresetList& list = *m.list;
    m.select("/Local/A");
    ASSERT_TRUE(list.loadPreset(row(list, "Two")));
    // Set after the load so it differs from nativeState, the bytes expected in converted files.
    // Finding it as the last state handed over shows that converting put the engine back.
    m.host.engineState = "the engine's own state";
    m.host.saveFormat = 0;
    m.host.hostExtension = "tfx";
    writeFile(m.lib.local + "/A/One.tfx", "old");
    const std::vector<const PresetListItem*> both = {row(list, "One"), row(list, "Two")};

    // An empty selection returns false and asks nothing: the count of one alert below belongs to
    // the "Stop" call alone.
    EXPECT_FALSE(list.convertPresets({}));
    m.host.answers = {"Stop"};
    EXPECT_FALSE(list.convertPresets(both));
    ASSERT_EQ(m.host.alerts.size(), 1u);
    EXPECT_EQ(m.host.alerts[0].title, "One.tfx already exists");
    EXPECT_EQ(m.host.alerts[0].message, "Preset 'One.tfx' already exists at '" + m.lib.local + "/A'");
    EXPECT_EQ(m.host.alerts[0].labels, (std::vector<std::string>{"Replace", "Skip", "Stop"}));
    EXPECT_FALSE(fs::exists(m.lib.local + "/A/Two.tfx")) << "Stop writes nothing";

    m.host.answers = {"Skip"};
    // Drops the states recorded so far, so that back() below can come only from this conversion.
    m.host.states.clear();
    ASSERT_TRUE(list.convertPresets(both));
    EXPECT_EQ(readFile(m.lib.local + "/A/One.tfx"), "old");
    EXPECT_EQ(readFile(m.lib.local + "/A/Two.tfx"), m.host.nativeState);
    ASSERT_FALSE(m.host.states.empty());
    EXPECT_EQ(m.host.states.back().bytes, "the engine's own state") << "the engine as before";
    // Two stays the current preset under its .vxp name, although Two.tfx has just been written.
    EXPECT_EQ(list.getCurrentPresetName(), "Two");
    EXPECT_EQ(list.getCurrentPresetExtension(), ".vxp");
    EXPECT_EQ(m.host.texts["PFile"], "Two.vxp");

    // Every target there: no "Skip".
    m.host.answers = {"Replace"};
    ASSERT_TRUE(list.convertPresets({row(list, "One")}));
    EXPECT_EQ(m.host.alerts.back().labels, (std::vector<std::string>{"Replace", "Stop"}));
    EXPECT_EQ(readFile(m.lib.local + "/A/One.tfx"), m.host.nativeState);
}

TEST(PresetAuthors, RenamingOntoAnExistingAuthorMergesEveryFile) {
    MainList m({"Local/A/One.vxp", "Local/B/Two.vxp"});
    // MainList is already built here, so the new file needs addPresetFile to get its row. It
    // brings in the author 'Al' that the rename of 'Jo' collides with.
    m.lib.add("Local/B/Three.vxp", patchText("Author:\n'Al'\n"));
    ASSERT_TRUE(m.db->addPresetFile(m.lib.local + "/B/Three.vxp", 0, false).second);
    ModulePresetList& list = *m.list;
    list.setDisplayRootFolderByPath("/Local/B", false);  // One lies outside the displayed folders
    const int64_t one = m.db->findPresetIDForFile(m.lib.local + "/A/One.vxp").first;

    // A description is not a name that can be renamed this way: the call fails before any
    // question, which the single alert after "Cancel" confirms.
    EXPECT_FALSE(list.renameAuthorOrBank(kPresetMetaDescription, "Jo", "Al"));
    m.host.answers = {"Cancel"};
    EXPECT_FALSE(list.renameAuthorOrBank(kPresetMetaAuthor, "Jo", "Al"));
    ASSERT_EQ(m.host.alerts.size(), 1u);
    EXPECT_EQ(m.host.alerts[0].title, "Same Author");
    EXPECT_EQ(m.host.alerts[0].message, "There is already a Author named 'Al'");
    EXPECT_EQ(m.host.alerts[0].labels, (std::vector<std::string>{"Cancel", "Merge"}));
    // "Cancel" is answered before anything is written, so the row still has the old author.
    EXPECT_EQ(m.db->getMetaData(one)->author, "Jo");

    m.host.answers = {"Merge"};
    ASSERT_TRUE(list.renameAuthorOrBank(kPresetMetaAuthor, "Jo", "Al"));
    EXPECT_EQ(m.db->getMetaData(one)->author, "Al");
    // Both files of 'Jo' must carry the new author on disk, including One, which the displayed
    // root leaves out.
    for (const char* file : {"/A/One.vxp", "/B/Two.vxp"})
        EXPECT_NE(readFile(m.lib.local + file).find("Author:\n'Al'"), std::string::npos) << file;

    // Assigning: each file once, however the folders nest.
    m.host.answers = {"Add"};
    // The second folder lies inside the first, so A/One.vxp is reachable through both.
    ASSERT_TRUE(list.assignAuthorOrBank(kPresetMetaBank, {m.lib.local, m.lib.local + "/A"}, "Vol 1", false));
    EXPECT_EQ(m.db->getMetaData(one)->bank, "Vol 1");
    EXPECT_NE(readFile(m.lib.local + "/A/One.vxp").find("Bank:\n'Vol 1'"), std::string::npos);
    // The result counts the presets changed: Two.vxp gives 1, and the path with no file behind it
    // adds nothing and does not fail the call.
    EXPECT_EQ(list.setPresetsMetaField({m.lib.local + "/B/Two.vxp", m.lib.local + "/nothing.vxp"},
                                       kPresetMetaDescription, "warm"),
              1);
}

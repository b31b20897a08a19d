// Editing presets and folders from a list: renames with their name rules,
// folders created, renamed and trashed, presets trashed and duplicated; the
// disk first, then the database and the list.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "OrvexFrame/files/LogCapture.h"
#include "PresetDatabaseTestKit.h"
#include "PresetListTestKit.h"
#include "presets/OX_Sqlite.h"

namespace fs = boost::filesystem;
using velorin::test::LogCapture;
using velorin::test::MainList;
using velorin::test::row;
using velorin::test::writeFile;

namespace {

std::string lastAlert(velorin::test::FakeListHost& host) {
    return host.alerts.empty() ? std::string() : host.alerts.back().message;
}

}  // namespace

TEST(PresetEditing, RenamingAPreset) {
    MainList m({"Local/Bass/Bass.vxp", "Local/Bass/bass.vxp", "Local/Bass/Lead.vxp"});
    ModulePresetList& list = *m.list;
    list.setMaxNameLength(8);
    m.select("/Local/Bass");
    const int64_t leadID = row(list, "Lead")->getPresetID();

    EXPECT_FALSE(list.renamePreset(row(list, "Lead"), "Lead"));  // its own name
    EXPECT_FALSE(list.renamePreset(row(list, "Lead"), "  "));
    EXPECT_TRUE(m.host.alerts.empty());

    struct Refused {
        const char* typed;
        const char* message;
    };
    for (const Refused& r : std::vector<Refused>{
             {"Le:ad", "The name 'Le:ad' contains characters that are not allowed."},
             {" 12345678", "The name ' 12345678' is too long. A maximum of 7 characters are allowed."},
             {"bass", "Can not rename preset from 'Bass' to 'bass'. Preset already exists."}}) {
        const PresetListItem* target = r.typed == std::string("bass") ? row(list, "Bass") : row(list, "Lead");
        EXPECT_FALSE(list.renamePreset(target, r.typed)) << r.typed;
        EXPECT_EQ(lastAlert(m.host), r.message);
    }
    EXPECT_TRUE(fs::exists(m.lib.local + "/Bass/Lead.vxp"));

    // The current, marked preset: renamed on disk, in the database, in the
    // engine's name parameter, and still marked.
    ASSERT_TRUE(list.loadPreset(row(list, "Lead")));
    EXPECT_TRUE(list.renamePreset(row(list, "Lead"), " 1234567 "));
    EXPECT_TRUE(fs::exists(m.lib.local + "/Bass/1234567.vxp"));
    EXPECT_FALSE(fs::exists(m.lib.local + "/Bass/Lead.vxp"));
    EXPECT_EQ(m.db->findPresetIDForFile(m.lib.local + "/Bass/1234567.vxp"), (OX_Presets::FoundID{leadID, true}));
    EXPECT_EQ(list.getCurrentPresetName(), "1234567");
    EXPECT_EQ(m.host.texts["PFile"], "1234567.vxp");
    EXPECT_EQ(list.getMarkedPaths(), std::vector<std::string>{m.lib.local + "/Bass/1234567.vxp"});

    // A file deleted outside: nothing but the stale mark.
    fs::remove(m.lib.local + "/Bass/bass.vxp");
    EXPECT_FALSE(list.renamePreset(row(list, "bass"), "Other"));
    EXPECT_TRUE(list.isFolderListStale());
}

TEST(PresetEditing, RenamingAndCreatingFolders) {
    MainList m({"Local/Bass/Sub/A.vxp", "Local/BassX/B.vxp", "Local/Pads/C.vxp"});
    ModulePresetList& list = *m.list;
    m.select("/Local/Bass/Sub");
    EXPECT_TRUE(list.renameFolder(m.at("/Local/Bass"), " Low "));
    EXPECT_TRUE(fs::exists(m.lib.local + "/Low/Sub/A.vxp"));
    EXPECT_EQ(list.getSelectedFolderPath(), "/Local/Low/Sub");
    EXPECT_TRUE(m.db->findPresetIDForFile(m.lib.local + "/Low/Sub/A.vxp").second);
    EXPECT_NE(m.at("/Local/Low/Sub"), nullptr);

    // A sibling that only shares the beginning of the name keeps its selection.
    m.select("/Local/BassX");
    EXPECT_TRUE(list.renameFolder(m.at("/Local/Low"), "Bass"));
    EXPECT_EQ(list.getSelectedFolderPath(), "/Local/BassX");

    EXPECT_FALSE(list.renameFolder(m.at("/Local/Bass"), "Pads"));
    EXPECT_EQ(lastAlert(m.host), "Can not rename folder from 'Bass' to 'Pads'. Folder already exists.");
    EXPECT_FALSE(list.renameFolder(m.at("/Local/Bass"), "   "));
    EXPECT_FALSE(list.renameFolder(m.at("/Local/Bass"), "A/B"));
    EXPECT_EQ(lastAlert(m.host), "The name 'A/B' contains characters that are not allowed.");

    PresetFileFolder* created = list.createFolder(m.at("/Local"), "New Sounds");
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(fs::is_directory(m.lib.local + "/New Sounds"));
    EXPECT_EQ(list.getSelectedFolderPath(), "/Local/New Sounds");
    const size_t alerts = m.host.alerts.size();
    EXPECT_EQ(list.createFolder(m.at("/Local"), ""), nullptr);
    EXPECT_EQ(m.host.alerts.size(), alerts);
    EXPECT_EQ(list.createFolder(m.at("/Local"), "Pads"), nullptr);
    EXPECT_EQ(lastAlert(m.host), "Folder 'Pads' already exists.");
}

TEST(PresetEditing, TrashingPresetsAndFolders) {
    MainList m({"Local/A/One.vxp", "Local/A/Two.vxp", "Local/A/Three.vxp", "Local/B/Four.vxp", "Local/C/Five.vxp"});
    ModulePresetList& list = *m.list;
    m.select("/Local/A");
    auto rows = [&] {
        OX_Sqlite::Database check(m.lib.dbPath);
        return OX_Sqlite::queryInt64(check, "SELECT COUNT(*) FROM main.presets;");
    };

    // One missing file among several: none is moved.
    fs::remove(m.lib.local + "/A/Three.vxp");
    EXPECT_FALSE(list.trashPresets({row(list, "One"), row(list, "Three")}));
    EXPECT_TRUE(fs::exists(m.lib.local + "/A/One.vxp"));
    EXPECT_TRUE(list.isFolderListStale());
    EXPECT_TRUE(list.trashPresets({row(list, "One"), row(list, "Two")}));
    EXPECT_FALSE(fs::exists(m.lib.local + "/A/One.vxp"));
    EXPECT_FALSE(m.db->findPresetIDForFile(m.lib.local + "/A/Two.vxp").second);
    EXPECT_EQ(rows(), 3);  // Three's row stays until the disk says so

    // A file without a row deletes no row; a path outside the folders is refused.
    writeFile(m.lib.local + "/B/notes.txt", "x");
    EXPECT_TRUE(list.trashFolderAtPath(m.lib.local + "/B/notes.txt"));
    EXPECT_FALSE(fs::exists(m.lib.local + "/B/notes.txt"));
    EXPECT_EQ(rows(), 3);
    const std::string outside = velorin::test::makeTempDir("outside") + "/keep.vxp";
    writeFile(outside, "x");
    EXPECT_FALSE(list.trashFolderAtPath(outside));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(list.trashFolderAtPath(m.lib.local + "/B/Four.vxp"));
    EXPECT_EQ(rows(), 2);

    // The selected folder goes: the one before it is selected.
    m.select("/Local/C");
    EXPECT_TRUE(list.deleteFolder(m.at("/Local/C")));
    EXPECT_FALSE(fs::exists(m.lib.local + "/C"));
    EXPECT_EQ(list.getSelectedFolderPath(), "/Local/B");
    EXPECT_EQ(m.at("/Local/C"), nullptr);
    EXPECT_FALSE(m.db->findPresetIDForFile(m.lib.local + "/C/Five.vxp").second);
}

TEST(PresetEditing, DuplicatesTakeTheNextFreeNumber) {
    MainList m({"Local/A/Lead 1.vxp", "Local/A/Lead 2.vxp", "Local/A/Bass 09.vxp", "Local/A/Bass 007.vxp"});
    ModulePresetList& list = *m.list;
    list.setMaxNameLength(64);
    list.getPreferences()[kAlwaysSaveIntoUserFolder].set(false);
    m.select("/Local/A");
    ASSERT_TRUE(m.db->setFavourite(row(list, "Lead 1")->getPresetID(), 3));
    EXPECT_FALSE(list.duplicatePresets({}));
    EXPECT_TRUE(list.duplicatePresets({row(list, "Lead 1"), row(list, "Bass 09"), row(list, "Bass 007")}));
    for (const char* name : {"Lead 3", "Bass 10", "Bass 008"})
        EXPECT_TRUE(fs::exists(m.lib.local + "/A/" + name + ".vxp")) << name;
    // The first copy is current, the others marked; the copy keeps the mark.
    EXPECT_EQ(list.getCurrentPresetName(), "Lead 3");
    EXPECT_EQ(list.getMarkedPaths().size(), 3u);
    const OX_Presets::FoundID copy = m.db->findPresetIDForFile(m.lib.local + "/A/Lead 3.vxp");
    ASSERT_TRUE(copy.second);
    EXPECT_EQ(m.db->getFavourite(copy.first), (OX_Presets::FoundID{3, true}));

    // "Always Save Into User Folder": the copy goes to "User".
    list.getPreferences()[kAlwaysSaveIntoUserFolder].set(true);
    EXPECT_FALSE(list.isInsideUserFolder({row(list, "Lead 2")}));
    EXPECT_TRUE(list.duplicatePresets({row(list, "Lead 2")}));
    EXPECT_TRUE(fs::exists(m.lib.user + "/Lead 4.vxp"));
}

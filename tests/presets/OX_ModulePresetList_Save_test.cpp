// Saving presets from a list: new files, the overwrite and backup answers, a
// failed write that must leave everything as it was, the save formats (host
// format without meta texts, NKS), the save folder, proposed names, the
// revert point, backups that rotate, saves killed at each file step and a
// full disk.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "KillPoints.h"
#include "OrvexFrame/files/LogCapture.h"
#include "OrvexFrame/files/OX_AtomicFile.h"
#include "PresetDatabaseTestKit.h"
#include "PresetListTestKit.h"
#include "nks/NKS_File.h"

namespace fs = boost::filesystem;
using velorin::test::LogCapture;
using velorin::test::makeTempDir;
using velorin::test::MainList;
using velorin::test::row;
using velorin::test::patchText;
using velorin::test::readFile;
using velorin::test::writeFile;

namespace {


// The alert text expected when a write fails for a reason other than a full disk. It is compared
// as a whole string, line break included, so a change of wording in the list must be repeated
// here.
const char* const kPermission = "Sorry, this didn't work.\nPlease check your permissions or contact z-ka support.";

// Makes every atomic write fail after its temporary file is complete.
struct FailingWrites {
    // The hook is static and so reaches each atomic write of the process, not just those of one
    // list. Holding it in a scoped object lets the destructor clear it even when a failed ASSERT
    // leaves the test early; otherwise the tests that follow would fail too.
    FailingWrites() {
        // With the finished temporary file deleted, the step that should move it into place finds
        // nothing to move, so the target is not replaced.
        OX_AtomicFile::setAfterTemporaryWriteHook([](const char* temporary) { std::remove(temporary); });
    }
    ~FailingWrites() { OX_AtomicFile::setAfterTemporaryWriteHook(nullptr); }
};

}  // namespace

// Follows one new name through each place a save must reach: the file, the state request, the
// database row, the list's row, the current preset and the engine's file and folder texts.
TEST(PresetSaving, ANewPatchEntersTheFolderTheDatabaseAndTheEngine) {
    MainList m({"Local/Bass/Bass.vxp"});
    ModulePresetList& list = *m.list;
    // With this preference on, a save made while a folder of "Local" is selected goes to "/User"
    // instead, so the tests that expect files in the selected folder switch it off first.
    list.getPreferences()[kAlwaysSaveIntoUserFolder].set(false);
    m.select("/Local/Bass");
    m.host.engineState = patchText("Author:\n'Me'\n");

    // The name is refused before anything is written. This gives the single alert that the count
    // further down allows for; the good save adds none.
    EXPECT_FALSE(list.saveNativePreset("Le:ad", false, false, nullptr));
    EXPECT_EQ(m.host.alerts.back().message, "The name 'Le:ad' contains characters that are not allowed.");
    EXPECT_FALSE(fs::exists(m.lib.local + "/Bass/Le:ad.vxp"));

    // Blanks around the name are cut off before the file name is built: "  Lead " becomes
    // Lead.vxp, and "Lead" is also the name of the row and of the current preset.
    ASSERT_TRUE(list.saveNativePreset("  Lead ", false, false, nullptr));
    EXPECT_EQ(readFile(m.lib.local + "/Bass/Lead.vxp"), m.host.engineState);
    EXPECT_EQ(m.host.stateRequests.back(), "Presets");
    EXPECT_EQ(m.host.instanceFlag, (std::vector<int>{1, 0})) << "only while the state is fetched";
    const OX_Presets::FoundID id = m.db->findPresetIDForFile(m.lib.local + "/Bass/Lead.vxp");
    ASSERT_TRUE(id.second);
    ASSERT_NE(row(list, "Lead"), nullptr);
    EXPECT_EQ(list.getCurrentPresetName(), "Lead");
    EXPECT_EQ(m.host.texts["PFile"], "Lead.vxp");
    EXPECT_EQ(m.host.texts["PFold"], "/Local/Bass");
    EXPECT_EQ(m.host.alerts.size(), 1u);
    for (const fs::directory_entry& e : fs::directory_iterator(m.lib.local + "/Bass"))
        EXPECT_NE(e.path().filename().string().front(), '.') << "no test file left: " << e.path();
}

// Runs the same save four times on one file, so each step starts from what the one before left:
// Cancel keeps the old text, Overwrite writes 'New', the backup answer writes 'Third', and the
// save without a question writes 'Fourth'.
TEST(PresetSaving, AnExistingFileIsReplacedOnlyAsTheUserChose) {
    MainList m({"Local/Bass/Bass.vxp"});
    ModulePresetList& list = *m.list;
    list.getPreferences()[kAlwaysSaveIntoUserFolder].set(false);
    m.select("/Local/Bass");
    const std::string path = m.lib.local + "/Bass/Bass.vxp";
    const std::string old = readFile(path);
    // The ID and the mark are taken before any save. If an overwrite removed the row and entered a
    // new one, the ID would change and the mark kept under it would be lost.
    const int64_t id = row(list, "Bass")->getPresetID();
    ASSERT_TRUE(m.db->setFavourite(id, 1));

    // The scripted answer to the question that the save asks about the existing file. It is set
    // anew before each save that will ask.
    m.host.answers = {"Cancel"};
    EXPECT_FALSE(list.savePatch("Bass", false, false, nullptr));
    EXPECT_EQ(m.host.alerts.back().title, "File already exists");
    EXPECT_EQ(readFile(path), old);

    m.host.engineState = patchText("Author:\n'New'\n");
    m.host.answers = {"Overwrite"};
    ASSERT_TRUE(list.savePatch("Bass", false, false, nullptr));
    EXPECT_EQ(readFile(path), m.host.engineState);
    EXPECT_EQ(m.db->findPresetIDForFile(path), (OX_Presets::FoundID{id, true})) << "the row keeps its ID";
    EXPECT_EQ(m.db->getFavourite(id), (OX_Presets::FoundID{1, true})) << "and its mark";

    // The backup must hold 'New', the text of the save just before, and not the first content of
    // the file: the copy is taken from the file as it stands when the answer is given.
    m.host.engineState = patchText("Author:\n'Third'\n");
    m.host.answers = {"Backup and Save"};
    ASSERT_TRUE(list.savePatch("Bass", false, false, nullptr));
    EXPECT_EQ(readFile(path), m.host.engineState);
    EXPECT_EQ(readFile(path + ".bak"), patchText("Author:\n'New'\n"));

    // Without asking, the file is replaced all the same.
    const size_t alerts = m.host.alerts.size();
    m.host.engineState = patchText("Author:\n'Fourth'\n");
    // The second argument, true, leaves the question out, which the unchanged alert count proves.
    // The row is still updated in place under its old ID.
    ASSERT_TRUE(list.savePatch("Bass", true, false, nullptr));
    EXPECT_EQ(readFile(path), m.host.engineState);
    EXPECT_EQ(m.host.alerts.size(), alerts);
    EXPECT_EQ(m.db->findPresetIDForFile(path), (OX_Presets::FoundID{id, true}));
}

// A failed save must have no effect beyond its alert. "Lead" is loaded first so that a current
// preset exists which a save of another name could wrongly replace.
TEST(PresetSaving, AFailedWriteLeavesTheFileTheRowAndTheCurrentPreset) {
    MainList m({"Local/Bass/Bass.vxp", "Local/Bass/Lead.vxp"});
    ModulePresetList& list = *m.list;
    list.getPreferences()[kAlwaysSaveIntoUserFolder].set(false);
    m.select("/Local/Bass");
    ASSERT_TRUE(list.loadPreset(row(list, "Lead")));
    const std::string path = m.lib.local + "/Bass/Bass.vxp";
    const std::string old = readFile(path);
    const int64_t id = row(list, "Bass")->getPresetID();
    ASSERT_TRUE(m.db->setFavourite(id, 2));
    // Emptied so that the check in the loop sees the entries of the saves alone. A save may fail
    // before it raises the flag, but once raised it must be lowered again, so the last entry has
    // to be 0.
    m.host.instanceFlag.clear();

    FailingWrites failing;
    // "Bass" exists and takes the way through the question and the backup, while "Fresh" is a new
    // file. Both must end with the same alert, and the backup asked for "Bass" must not be left
    // behind either.
    for (const char* name : {"Bass", "Fresh"}) {
        m.host.answers = {name == std::string("Bass") ? "Backup and Save" : "Overwrite"};
        EXPECT_FALSE(list.savePatch(name, false, false, nullptr)) << name;
        EXPECT_EQ(m.host.alerts.back().title, "Saving preset failed!");
        EXPECT_EQ(m.host.alerts.back().message, kPermission);
        EXPECT_EQ(list.getCurrentPresetName(), "Lead");
        EXPECT_EQ(m.host.texts["PFile"], "Lead.vxp");
        EXPECT_TRUE(m.host.instanceFlag.empty() || m.host.instanceFlag.back() == 0);
    }
    EXPECT_EQ(readFile(path), old) << "the preset was never touched";
    EXPECT_FALSE(fs::exists(path + ".bak"));
    EXPECT_FALSE(fs::exists(m.lib.local + "/Bass/Fresh.vxp"));
    EXPECT_FALSE(m.db->findPresetIDForFile(m.lib.local + "/Bass/Fresh.vxp").second) << "no row for a file not there";
    EXPECT_EQ(m.db->findPresetIDForFile(path), (OX_Presets::FoundID{id, true}));
    EXPECT_EQ(m.db->getFavourite(id), (OX_Presets::FoundID{2, true}));
}

// makeConvertTarget works out the path and format without writing, so it can be checked by itself;
// savePatch then has to write to that same path.
TEST(PresetSaving, FormatsAndTheirTargets) {
    MainList m({"Local/Bass/Bass.vxp"});
    ModulePresetList& list = *m.list;
    list.getPreferences()[kAlwaysSaveIntoUserFolder].set(false);
    m.select("/Local/Bass");
    auto folder = [&] { return dynamic_cast<PresetFileFolder*>(m.at("/Local/Bass")); };  // a save rebuilds the tree
    ASSERT_NE(folder(), nullptr);

    // The host's own format: its extension and bytes, and no meta texts.
    const char* meta[] = {"MetaA", "MetaD", "MetaH", "MetaB", "MetaCat", "MetaF", "MetaCha"};
    // Filled beforehand so that the empty texts after the save show that the save cleared them,
    // not that they had been empty from the start.
    for (const char* name : meta) m.host.texts[name] = "something";
    m.host.saveFormat = 0;
    m.host.hostExtension = "tfx";
    // The extension comes from the host and not from the list: "tfx" with the name "Pad" gives
    // Pad.tfx in the given folder.
    EXPECT_EQ(list.makeConvertTarget("Pad", folder(), 0).targetPath, m.lib.local + "/Bass/Pad.tfx");
    ASSERT_TRUE(list.savePatch("Pad", false, false, nullptr));
    EXPECT_EQ(readFile(m.lib.local + "/Bass/Pad.tfx"), m.host.nativeState);
    for (const char* name : meta) EXPECT_EQ(m.host.texts[name], "") << name;

    // The device patch format of another program is not available.
    LogCapture log;
    // Format 45 is asked for, but the answer carries the format really used: code 1 with the
    // extension .vxp. A caller must therefore go by the returned code and path and not by the
    // number it passed in.
    const ModulePresetList::ConvertTarget device = list.makeConvertTarget("Pad", folder(), 45);
    EXPECT_EQ(device.formatCode, 1);
    EXPECT_EQ(device.targetPath, m.lib.local + "/Bass/Pad.vxp");
    EXPECT_TRUE(log.has("device patch format not available, saving as .vxp"));
}

// An NKS save leaves the selected folder aside, so it must change neither the engine's folder
// texts nor the database. The file is read back through the NKS classes to check the state inside
// its container.
TEST(PresetSaving, AnNksPresetGoesToTheNksFolderWithItsHeaderAndLeavesTheFolders) {
    MainList m({"Local/Bass/Bass.vxp"});
    ModulePresetList& list = *m.list;
    list.getPreferences()[kAlwaysSaveIntoUserFolder].set(false);
    m.select("/Local/Bass");
    m.host.saveFormat = 3;
    // Known values for both folder texts, so that the comparison after the save can tell "left
    // alone" from "written again".
    m.host.texts["PFold"] = "/Local/Bass";
    m.host.texts["DFold"] = "/Local";

    EXPECT_FALSE(list.savePatch("Pad", false, false, nullptr)) << "no NKS folder yet";
    EXPECT_EQ(m.host.alerts.back().message, "Can't access NKS directory");

    // Between the refused save and the one that passes, this request is the step that gives the
    // host its NKS folder. The refused save must therefore come first.
    const std::string nks = m.host.folder(OX_FolderKind::NKSPresets, OX_FolderDomain::User);
    m.host.engineState = patchText("Author:\n'Me'\n");
    LogCapture log;
    ASSERT_TRUE(list.savePatch("Pad", false, false, nullptr)) << testing::PrintToString(log.lines());
    NKS_Riff riff = NKS_Riff::read(nks + "/Pad.nksf");
    NKS_Data data;
    data.pluginInfo.setValue(&PluginInfoChunkProperty::VSTMagic, m.host.plugInID);
    NKS_File file(&riff, &data);
    file.load();
    // Inside the container the engine's state is preceded by one line with the preset's name, here
    // "#pgm=Pad", and otherwise follows byte for byte. A plain patch file holds the state without
    // that line.
    EXPECT_EQ(std::string(data.pluginState.begin(), data.pluginState.end()), "#pgm=Pad\n" + m.host.engineState);
    EXPECT_EQ(m.host.texts["PFold"], "/Local/Bass");
    EXPECT_EQ(m.host.texts["DFold"], "/Local");
    EXPECT_FALSE(m.db->findPresetIDForFile(nks + "/Pad.nksf").second) << "not entered into the database";

    // For a host that is not an instrument the extension changes from .nksf to .nksfx. The null
    // folder is fine here because the NKS target does not depend on the folder passed in.
    m.host.instrument = false;
    EXPECT_EQ(list.makeConvertTarget("Pad", nullptr, 3).targetPath, nks + "/Pad.nksfx");
}

// The first half checks which folder a save without a given folder goes to, the second which name
// the saver proposes when generations are kept.
TEST(PresetSaving, TheSaveFolderAndTheProposedName) {
    MainList m({"Local/Bass/Bass.vxp", "Local/Bass/Bass 07.vxp", "User/Mine/A.vxp"});
    ModulePresetList& list = *m.list;
    list.getPreferences()[kAlwaysSaveIntoUserFolder].set(false);
    m.select("/Local/Bass");
    list.getPreferences()[kAlwaysSaveIntoUserFolder].set(false);
    // Three outcomes: with the preference off the selected folder is used; with it on, a selection
    // under "Local" falls back to the root "/User", but a selection already under "/User", such as
    // "/User/Mine", is kept.
    EXPECT_EQ(list.findSaveFolder(), m.at("/Local/Bass"));
    list.getPreferences()[kAlwaysSaveIntoUserFolder].set(true);
    EXPECT_EQ(list.findSaveFolder(), m.at("/User"));
    m.select("/User/Mine");
    EXPECT_EQ(list.findSaveFolder(), m.at("/User/Mine"));

    m.select("/Local/Bass");
    list.getPreferences()[kAlwaysSaveIntoUserFolder].set(false);
    list.getPreferences()[kGenerationalSave].set(true);
    struct Case {
        const char* name;
        const char* proposed;
    };
    // Bass.vxp is there, so "Bass" moves on to "Bass 2". "Bass 07" is there too and its number is
    // raised with its width kept, giving "Bass 08". No file is called Lead, so that name stays as
    // it is.
    for (const Case& c : {Case{"Bass", "Bass 2"}, Case{"Bass 07", "Bass 08"}, Case{"Lead", "Lead"}})
        EXPECT_EQ(list.makeSaveName(true, c.name), c.proposed) << c.name;
    // With false as the first argument the name comes back unchanged although Bass.vxp exists and
    // the generation preference is on.
    EXPECT_EQ(list.makeSaveName(false, "Bass"), "Bass");
    // An empty name is replaced by the folder's name, or by "..." when that is empty as well, so
    // the proposal is never blank.
    EXPECT_EQ(list.makeSaveName(true, ""), list.getPresetFolderName().empty() ? "..." : list.getPresetFolderName());
}

// Both refusals show up in the log, not in an alert. The second save still has no folder selected,
// yet the empty state is reported.
TEST(PresetSaving, ModulePresetsNeedAStateAndASelectedFolder) {
    velorin::test::FakeListHost host;
    ModulePresetList list(&host, "Velo", "Osc 1", "Osc", 2);
    list.createRootFolder();
    LogCapture log;
    EXPECT_FALSE(list.saveNativePreset("Saw", false, false, nullptr));
    EXPECT_TRUE(log.has("Error can't save module preset: no target folder selected."));
    host.engineState.clear();
    EXPECT_FALSE(list.saveNativePreset("Saw", false, false, nullptr));
    EXPECT_TRUE(log.has("Error can't save module preset: state empty."));
}

// The revert point is taken once, with the first current preset, and holds the engine's state and
// the preset's name. Restoring it must bring back the sound, the folder, the texts and the marked
// row together.
TEST(PresetSaving, TheRevertPointBringsBackTheFirstPresetShown) {
    MainList m({"Local/Bass/Bass.vxp", "Local/Pads/Pad.vxp"});
    ModulePresetList& list = *m.list;
    list.getPreferences()[kAlwaysSaveIntoUserFolder].set(false);
    m.select("/Local/Bass");
    // Must be set before the preset becomes current, because the revert point copies the engine's
    // state at that moment.
    m.host.engineState = "bass state";
    EXPECT_FALSE(list.hasStateSnapshot());
    list.setCurrentPreset("Bass", "vxp", 0, false);  // the host's preset when the editor opens
    ASSERT_TRUE(list.hasStateSnapshot()) << "taken with the first current preset";
    EXPECT_EQ(list.getStateSnapshot()->state, std::vector<uint8_t>({'b', 'a', 's', 's', ' ', 's', 't', 'a', 't', 'e'}));
    // Read while "/Local/Bass" is still the selected folder, as the list shows the rows of the
    // selected folder and the next selection changes them.
    const int64_t bassID = row(list, "Bass")->getPresetID();

    m.select("/Local/Pads");
    ASSERT_TRUE(list.loadPreset(row(list, "Pad")));
    EXPECT_EQ(list.getStateSnapshot()->name, "Bass") << "later presets keep the first revert point";
    // Loading "Pad" may have sent a state and an undo record of its own. With both records
    // emptied, what is checked below comes from the restore alone, which must add exactly one undo
    // step.
    m.host.undoRecords.clear();
    m.host.states.clear();
    list.restoreStateSnapshot();

    ASSERT_FALSE(m.host.states.empty());
    EXPECT_EQ(m.host.states.back().bytes, "bass state");
    EXPECT_EQ(m.host.undoRecords, std::vector<std::string>{"preset"});
    EXPECT_EQ(list.getCurrentPresetName(), "Bass");
    EXPECT_EQ(list.getSelectedFolderPath(), "/Local/Bass");
    EXPECT_EQ(m.host.texts["PFile"], "Bass.vxp");
    EXPECT_EQ(m.host.texts["PFold"], "/Local/Bass");
    ASSERT_NE(row(list, "Bass"), nullptr);
    EXPECT_EQ(row(list, "Bass")->getPresetID(), bassID);
    EXPECT_TRUE(list.isPresetMarked(row(list, "Bass")));
    EXPECT_TRUE(list.hasStateSnapshot()) << "kept for another revert";
    // Restoring does not use the revert point up; it stays until it is cleared by this call.
    list.clearStateSnapshot();
    EXPECT_FALSE(list.hasStateSnapshot());
}

// Module lists save through the same calls as the main list, but their presets lie in the module's
// own folder, and a successful save also writes the preset's name to a text parameter once one has
// been set.
TEST(PresetSaving, AModulePresetGoesIntoTheSelectedFolderAndIsMarked) {
    // The list is made by the manager's single instance, which outlives the test. Declared first,
    // this object is destroyed last, after the host and the list.
    velorin::test::ManagerReset reset;
    velorin::test::FakeListHost host;
    const std::string osc = host.moduleFolder(OX_FolderDomain::Local, "Osc");
    // Written before the list is made, so that the list finds the folder "Mine" and starts with it
    // selected; the saves below rely on that selection.
    writeFile(osc + "/Mine/Saw.vxp", "old saw");
    auto list = OX_PresetManagerImpl::getInstance().createModulePresetList(&host, "Osc 1", "Osc1", 2, 31);
    ASSERT_EQ(list->getSelectedFolderPath(), "/Local/Mine");
    host.engineState = "osc state";
    ASSERT_TRUE(list->saveNativePreset(" Square ", false, false, nullptr));
    EXPECT_EQ(readFile(osc + "/Mine/Square.vxp"), "osc state");
    EXPECT_EQ(host.stateRequests.back(), "Osc 1");
    EXPECT_EQ(list->getCurrentPresetName(), "Square");
    EXPECT_EQ(list->getMarkedPaths(), std::vector<std::string>{osc + "/Mine/Square.vxp"});
    EXPECT_TRUE(host.textsById.empty()) << "no name parameter given yet";

    using Written = std::vector<std::pair<int32_t, std::string>>;
    // From here on a successful save sends the name to parameter 77. The record is not cleared
    // between the steps, so a name sent by the cancelled or the failed save would show as an extra
    // entry.
    list->setNameParameter(77);
    host.answers = {"Cancel"};
    EXPECT_FALSE(list->saveNativePreset("Saw", false, false, nullptr));
    EXPECT_EQ(readFile(osc + "/Mine/Saw.vxp"), "old saw");
    EXPECT_TRUE(host.textsById.empty()) << "a refused save names nothing";
    host.answers = {"Backup and Save"};
    EXPECT_TRUE(list->saveNativePreset("Saw", false, false, nullptr));
    EXPECT_EQ(readFile(osc + "/Mine/Saw.vxp"), "osc state");
    EXPECT_EQ(readFile(osc + "/Mine/Saw.vxp.bak"), "old saw");
    EXPECT_EQ(host.textsById, (Written{{77, "Saw"}}));

    // Stays in force to the end of the test, so saves that are meant to succeed have to come
    // before it.
    FailingWrites failing;
    EXPECT_FALSE(list->saveNativePreset("Triangle", false, false, nullptr));
    EXPECT_EQ(host.textsById, (Written{{77, "Saw"}})) << "a failed write keeps the name shown";
}

// ---- Backups, kills and a full disk ------------------------------------------------------------

namespace {

// The alert for a write that fails with ENOSPC, also compared as a whole. The user can act on this
// cause, so it must not be reported with the general text of kPermission.
const char* const kDiskFull =
    "There is not enough space left on the disk to save the preset.\nPlease free some space and try again.";

// The backup names of a file and what they hold ("" for none).
std::vector<std::string> backups(const std::string& file) {
    // The names run from the oldest copy to the newest. An empty backup file reads the same as one
    // that is not there, so the tests give each backup some content.
    std::vector<std::string> out;
    for (const char* suffix : {".bak", ".bak1", ".bak2"})
        out.push_back(fs::exists(file + suffix) ? readFile(file + suffix) : std::string());
    return out;
}

// A patch list over a folder, without a database (a forked child must not
// use its parent's connection): saves go into the folder "Local".
struct FolderOnlyList {
    // The list is given the host's address, so the host has to be declared first: members are
    // built in this order and destroyed in reverse.
    velorin::test::FakeListHost host;
    ModulePresetList list{&host, "Velo", "Presets", "main", 0};
    // Not owned: the root folder of the list owns the child. The pointer is good as long as the
    // list keeps that folder tree.
    PresetFileFolder* local = nullptr;
    explicit FolderOnlyList(const std::string& folder) {
        PresetRootFolder* root = list.createRootFolder();
        local = dynamic_cast<PresetFileFolder*>(root->addChild(std::make_unique<PresetDBFolder>("Local", folder)));
    }
};

}  // namespace

// Backups keep the three newest copies: a new one takes the name after the
// others, the oldest alone is dropped, and gaps close in order.
TEST(PresetSaving, BackupsRotateKeepingTheNewestAndDroppingOnlyTheOldest) {
    // Calls copyToBackup directly, without a list, from each starting pattern of taken and free
    // names that matters.
    const std::string dir = makeTempDir("backup");
    const std::string file = dir + "/x.vxp";
    using Names = std::vector<std::string>;  // .bak, .bak1, .bak2 ("" none)
    struct Case {
        Names before;
        Names after;
        const char* made;
    };
    // With A, B and C all taken, A is dropped, B moves to .bak, C to .bak1, and the new copy
    // becomes .bak2. With A and C and a gap between them nothing is dropped: C moves down to .bak1
    // and the new copy again takes .bak2.
    const Case cases[] = {
        {{"", "", ""}, {"now", "", ""}, ".bak"},
        {{"A", "", ""}, {"A", "now", ""}, ".bak1"},
        {{"A", "B", ""}, {"A", "B", "now"}, ".bak2"},
        {{"A", "B", "C"}, {"B", "C", "now"}, ".bak2"},
        {{"", "B", ""}, {"B", "now", ""}, ".bak1"},
        {{"A", "", "C"}, {"A", "C", "now"}, ".bak2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.before));
        const char* suffixes[] = {".bak", ".bak1", ".bak2"};
        // The names are shared by the cases, so what the last case left is removed first; an empty
        // string in the table means that the file does not exist.
        for (int i = 0; i < 3; ++i) {
            fs::remove(file + suffixes[i]);
            if (!c.before[i].empty()) writeFile(file + suffixes[i], c.before[i]);
        }
        writeFile(file, "now");
        std::string made;
        // An empty return value means success, and the path of the new copy comes back through the
        // second argument.
        EXPECT_EQ(copyToBackup(file, &made), "");
        EXPECT_EQ(made, file + c.made);
        EXPECT_EQ(backups(file), c.after);
        EXPECT_EQ(readFile(file), "now") << "the file itself stays";
    }
    int error = 0;
    // A source that does not exist gives a message and the system's error number. The argument for
    // the new path may be null.
    EXPECT_NE(copyToBackup(dir + "/missing.vxp", nullptr, &error), "");
    EXPECT_EQ(error, ENOENT);
}

// "Backup and Save" killed before each of its file steps, with the backup
// names all taken: the preset is the old or the new one, never gone or cut;
// of the backups only the oldest may be gone, and they stay in order; what
// a kill left is cleared by the next save into the folder.
TEST(PresetSaving, BackupAndSaveKilledAtAnyStepLosesNothingButTheOldestBackup) {
    namespace kp = velorin::test::killpoints;
    const std::string dir = kp::memoryTempDir("killsave");
    const std::string file = dir + "/Bass.vxp";
    // The versions sort as text in the order of their age, 'v1' before 'v2' and so on. The order
    // check below compares the strings and depends on this.
    const std::string v[] = {patchText("Author:\n'v1'\n"), patchText("Author:\n'v2'\n"), patchText("Author:\n'v3'\n"),
                             patchText("Author:\n'v4'\n"), patchText("Author:\n'v5'\n")};
    // Each run needs the full set again: v1 to v3 as backups from oldest to newest and v4 as the
    // preset. Emptying the folder also removes what the run before left after its kill.
    auto prepare = [&] {
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        writeFile(file + ".bak", v[0]);
        writeFile(file + ".bak1", v[1]);
        writeFile(file + ".bak2", v[2]);
        writeFile(file, v[3]);
    };
    std::unique_ptr<FolderOnlyList> child;
    // The list is built here, by the child, and not in the parent. The pointer is captured by
    // reference so that the save can reach the list made by the setup.
    const auto setup = [&] {
        child = std::make_unique<FolderOnlyList>(dir);
        child->host.engineState = v[4];
        child->host.answers = {"Backup and Save"};
    };
    // The result becomes the child's exit code, hence 0 for a save that worked.
    const auto save = [&] { return child->list.savePatch("Bass", false, false, child->local) ? 0 : 1; };

    prepare();
    // With 0 no step is killed. This run shows the finished result, v5 in place with v2, v3 and v4
    // as backups, and counts the steps, which sets the range of the loop below.
    const kp::Outcome whole = kp::runChild(0, save, setup);
    ASSERT_EQ(whole.code, 0);
    EXPECT_EQ(readFile(file), v[4]);
    EXPECT_EQ(backups(file), (std::vector<std::string>{v[1], v[2], v[3]}));
    ASSERT_GE(whole.steps, 8) << "drop, two renames, the copy's steps, the write's steps";

    for (int at = 1; at <= whole.steps; ++at) {
        SCOPED_TRACE("killed before step " + std::to_string(at));
        prepare();
        EXPECT_TRUE(kp::runChild(at, save, setup).killed);
        const std::string now = readFile(file);
        // The replacement happens as a whole, so a reader finds either v4 or v5 at any moment. An
        // empty or cut text would match neither.
        EXPECT_TRUE(now == v[3] || now == v[4]) << now;
        // The backups that are there, in name order, keep the versions' order.
        std::vector<std::string> kept;
        for (const std::string& b : backups(file))
            if (!b.empty()) kept.push_back(b);
        for (size_t i = 1; i < kept.size(); ++i) EXPECT_LT(kept[i - 1], kept[i]) << "order";
        // These are v2 and v3. The oldest backup, v1, is left out because dropping it is the first
        // thing a full rotation does.
        for (const std::string& version : {v[1], v[2]})
            EXPECT_NE(std::find(kept.begin(), kept.end(), version), kept.end()) << version;
        // v4 is still somewhere: the preset or its newest backup.
        EXPECT_TRUE(now == v[3] || (!kept.empty() && kept.back() == v[3]));
        // The next save clears what the kill left.
        ASSERT_TRUE(OX_AtomicFile::replace(dir + "/Other.vxp", v[0]));
        // A name with a leading dot marks a file of an unfinished write; the save of another
        // preset just before must have cleared those left by the kill.
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
    }
}

// A disk that fills: a small file system of its own where the system allows
// it (in a child), else the same error injected; the user is told the disk
// is full, for the write and for the backup, and the preset stays.
TEST(PresetSaving, AFullDiskIsToldAsSuchAndKeepsThePreset) {
    namespace kp = velorin::test::killpoints;
    const std::string dir = makeTempDir("fulldisk");
    std::unique_ptr<FolderOnlyList> child;
    bool real = false;
    const auto setup = [&] {
        // The mount has to come before the preset is written, since files put into the folder
        // earlier would be hidden beneath it. The size is 65536 bytes, or 16 blocks of 4096.
        real = kp::mountSmallDisk(dir, 64 * 1024);
        writeFile(dir + "/Bass.vxp", "old");
        child = std::make_unique<FolderOnlyList>(dir);
        child->host.engineState = patchText("Author:\n'New'\n");
        if (real) {
            // Fill what is left.
            const int fd = ::open((dir + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
            // Written until a write returns 0 or -1. A short write still counts as progress, so
            // the last partial block is used up as well.
            const std::string block(4096, 'f');
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            ::close(fd);
        }
    };
    // A failed EXPECT in the child would not reach the parent's test result, so the checks are
    // gathered as bits in the exit code. For example, 6 is 2 + 4: a wrong alert and a changed
    // preset. The six bits add up to at most 63, which fits into an exit code.
    const kp::Outcome run = kp::runChild(
        0,
        [&] {
            kp::uninstall();
            if (!real) kp::failSteps(OX_AtomicFile::Step::Write, ENOSPC);
            int failures = 0;
            for (const char* answer : {"Overwrite", "Backup and Save"}) {
                child->host.answers = {answer};
                if (child->list.savePatch("Bass", false, false, child->local)) failures |= 1;
                if (child->host.alerts.back().message != kDiskFull) failures |= 2;
                if (readFile(dir + "/Bass.vxp") != "old") failures |= 4;
            }
            // A new name: the test write or the write itself fails.
            if (child->list.savePatch("Fresh", false, false, child->local)) failures |= 8;
            if (child->host.alerts.back().message != kDiskFull) failures |= 16;
            // Besides the preset and the filler nothing may remain: no temporary file, no partial
            // backup and no Fresh.vxp.
            for (const auto& e : fs::directory_iterator(dir)) {
                const std::string name = e.path().filename().string();
                if (name != "Bass.vxp" && name != "filler") failures |= 32;
            }
            return failures;
        },
        setup);
    EXPECT_EQ(run.code, 0) << "failures (bits): " << run.code;
}

namespace {

// Name and ID are joined, so that one comparison finds a wrong order, a missing row and a row with
// the right name but a stale ID.
std::vector<std::string> rowNames(const std::vector<PresetListItem>& rows) {
    std::vector<std::string> names;
    for (const PresetListItem& r : rows) names.push_back(r.getName() + "#" + std::to_string(r.getPresetID()));
    return names;
}

// What the list shows against what reading its selected folder afresh gives.
void expectRowsAsReadAfresh(ModulePresetList& list, const char* which) {
    // getItems gives the rows the list holds, getPresets reads those of the folder anew. If the
    // list missed a notification, the two differ.
    PresetFolder* folder = list.getSelectedFolder();
    // A failed ASSERT leaves this helper alone; the calling test goes on with its next line.
    ASSERT_NE(folder, nullptr) << which;
    EXPECT_EQ(rowNames(list.getItems()), rowNames(folder->getPresets())) << which;
}

// Takes the messages out of the host while looking, so a second call sees just what was sent since
// the first, even when asked for a different message.
bool sent(velorin::test::FakeListHost& host, int32_t message) {
    for (const auto& m : host.takeMessages())
        if (m.message == message) return true;
    return false;
}

}  // namespace

// A save reads no folder again beyond what the database's notification of the
// new row does: every list, this editor's and another's, must still show the
// rows a fresh read gives, in their order, with the saved one current here.
TEST(PresetSaving, EveryListShowsTheSavedPresetAsAFreshReadWould) {
    // The names are chosen for their order: case is ignored and numbers count by value, so "Bass
    // 3" belongs between "bass 2" and "Bass 10". Compared as plain text, "Bass 10" would come
    // before "Bass 3", and "bass 2" last.
    MainList m({"Local/Bass/Bass.vxp", "Local/Bass/bass 2.vxp", "Local/Bass/Bass 10.vxp", "Local/Keys/Keys.vxp"});
    ModulePresetList& list = *m.list;
    list.getPreferences()[kAlwaysSaveIntoUserFolder].set(false);
    m.select("/Local/Bass");
    m.host.engineState = patchText("Author:\n'Me'\n");
    // A second editor showing the same folder, a third showing another.
    velorin::test::FakeListHost otherHost(m.host), thirdHost(m.host);
    // Builds a list with the same two roots as the first and on the same database. That shared
    // database is how a save made in one list becomes known to the others.
    auto makeList = [&](velorin::test::FakeListHost& host, const char* path) {
        auto l = std::make_unique<ModulePresetList>(&host, "Velo", "Presets", "main", 0);
        PresetRootFolder* root = l->createRootFolder();
        root->addChild(std::make_unique<PresetDBFolder>("Local", m.lib.local));
        root->addChild(std::make_unique<PresetDBFolder>("User", m.lib.user));
        l->setDatabase(m.db);
        l->setSelectedFolder(l->findFolderByDBPath(path), true);
        return l;
    };
    std::unique_ptr<ModulePresetList> other = makeList(otherHost, "/Local/Bass");
    std::unique_ptr<ModulePresetList> third = makeList(thirdHost, "/Local/Keys");
    // Kept as a pointer and compared after the save: the same address means that the folder object
    // is still the one from before.
    PresetFolder* keysBefore = list.findFolderByDBPath("/Local/Keys");
    // Drops the messages from the setup, so that the folder message looked for at the end must
    // come from the save.
    for (auto* h : {&m.host, &otherHost, &thirdHost}) h->takeMessages();

    ASSERT_TRUE(list.savePatch("Bass 3", false, false, nullptr));
    std::vector<std::string> names;
    for (const PresetListItem& r : list.getItems()) names.push_back(r.getName());
    EXPECT_EQ(names, (std::vector<std::string>{"Bass", "bass 2", "Bass 3", "Bass 10"}));
    const OX_Presets::FoundID id = m.db->findPresetIDForFile(m.lib.local + "/Bass/Bass 3.vxp");
    ASSERT_TRUE(id.second);
    ASSERT_NE(row(list, "Bass 3"), nullptr);
    EXPECT_EQ(row(list, "Bass 3")->getPresetID(), id.first);
    ASSERT_NE(row(*other, "Bass 3"), nullptr) << "the other editor's list has the new row too";
    // Compares the addresses and not the names: the current preset has to be the very row that the
    // list shows, not a copy of it.
    EXPECT_EQ(row(list, "Bass 3"), list.findCurrentPreset().first) << "the saved preset is the current one";
    EXPECT_EQ(list.findFolderByDBPath("/Local/Keys"), keysBefore) << "the folder tree was kept, not rebuilt";
    expectRowsAsReadAfresh(list, "this editor");
    expectRowsAsReadAfresh(*other, "the other editor");
    expectRowsAsReadAfresh(*third, "the editor showing another folder");
    for (auto* h : {&m.host, &otherHost, &thirdHost})
        EXPECT_TRUE(sent(*h, ModulePresetList::kMessageFoldersChanged)) << "every editor's tree redraws";

    // Saved over an existing preset the row keeps its ID and place.
    const int64_t bassID = row(list, "Bass")->getPresetID();
    ASSERT_TRUE(list.savePatch("Bass", true, false, nullptr));
    EXPECT_EQ(row(list, "Bass")->getPresetID(), bassID);
    expectRowsAsReadAfresh(list, "after an overwrite");
    expectRowsAsReadAfresh(*other, "the other editor after an overwrite");

    // Into a folder the list does not show: its rows stay those of its own
    // folder, and the saved folder shows the preset once selected.
    ASSERT_TRUE(list.savePatch("Elsewhere", false, false,
                               dynamic_cast<PresetFileFolder*>(list.findFolderByDBPath("/Local/Keys"))));
    expectRowsAsReadAfresh(*other, "the other editor after a save elsewhere");
    // This list had "/Local/Keys" selected all along, so it must pick up the new row without being
    // selected again.
    expectRowsAsReadAfresh(*third, "the editor showing the saved folder");
    ASSERT_NE(row(*third, "Elsewhere"), nullptr);
    // The lists go before the hosts whose addresses they were given.
    third.reset();
    other.reset();
}

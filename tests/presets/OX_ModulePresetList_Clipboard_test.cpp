// Pasting, moving and dropping clipboards into a preset folder: names that
// count on, the conflict question and its answers, failures and items of
// another module reported once, packed folders unpacked into a temporary
// folder that goes again, and folders never copied into themselves.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "OrvexFrame/files/LogCapture.h"
#include "PresetDatabaseTestKit.h"
#include "PresetListTestKit.h"
#include "RawZip.h"
#include "presets/OX_ClipboardCommands.h"

namespace fs = boost::filesystem;
using OX_Clipboard::Clipboard;
using OX_Clipboard::Item;
using velorin::test::LogCapture;
using velorin::test::MainList;
using velorin::test::writeFile;

namespace {

// Pastes, moves and drop-checks clipboards on a preset list, then compares the returned paths, the
// disk, the database rows and the alerts. A test fills a Clipboard through the list's
// writeToClipboard or item by item with listItem, and hands it over with a target folder found by
// m.at. Answers to conflict questions are queued in m.host.answers before the call that asks, and
// what was shown is read from m.host.alerts. Two tests go below the list to CommandList: addPaths
// comes first and settles states and conflicts, then executeCopy runs with one choice for the
// whole list.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An item as another editor of the same product writes it, of any type.
Item listItem(const ModulePresetList& list, const std::string& path, OX_Clipboard::Type type) {
    Item item;
    item.addFile(path, type);
    // Stamps the item with facts of the list it claims to come from; an item with another module
    // type is turned away by paste and move.
    item.addPresetListInfo(list);
    return item;
}

// Looks through the system's temporary folder, which other programs share, so a caller should
// compare a count before with one after instead of expecting zero.
int countPromiseFolders() {
    int count = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::temp_directory_path()))
        if (e.path().filename().string().rfind("com.z-ka.clipboard-promises", 0) == 0) ++count;
    return count;
}

}  // namespace

TEST(PresetListClipboard, PastingIntoTheSameFolderCountsOn) {
    // One name without a number and one with leading zeros, to show both ways of counting on.
    MainList m({"Local/Bass/Bass.vxp", "Local/Bass/Pad 007.vxp"});
    const std::string bass = m.lib.local + "/Bass/Bass.vxp";
    const int64_t bassID = m.db->findPresetIDForFile(bass).first;
    ASSERT_TRUE(m.db->setFavourite(bassID, 1));

    Clipboard clipboard;
    m.list->writeToClipboard({bass, m.lib.local + "/Bass/Pad 007.vxp"}, clipboard);
    ASSERT_EQ(clipboard.items().size(), 2u);
    EXPECT_EQ(clipboard.items()[0].entries()[0].type, OX_Clipboard::ZKaPreset);

    // "Bass" has no number, so its copy starts at 2; "Pad 007" counts on to "Pad 008" and keeps
    // its three digits.
    const auto placed = m.list->copyFromClipboard(m.at("/Local/Bass"), clipboard);
    EXPECT_EQ(placed, (std::vector<std::string>{m.lib.local + "/Bass/Bass 2.vxp", m.lib.local + "/Bass/Pad 008.vxp"}));
    EXPECT_TRUE(m.host.alerts.empty());  // the same place is no conflict
    // The copy has a row and the favourite mark of its source.
    const OX_Presets::FoundID copy = m.db->findPresetIDForFile(placed[0]);
    ASSERT_TRUE(copy.second);
    EXPECT_EQ(m.db->getFavourite(copy.first), (OX_Presets::FoundID{1, true}));

    // A second paste counts on again.
    EXPECT_EQ(m.list->copyFromClipboard(m.at("/Local/Bass"), clipboard)[0], m.lib.local + "/Bass/Bass 3.vxp");
}

TEST(PresetListClipboard, ConflictQuestionAndAnswers) {
    struct Case {
        const char* answer;
        // Adds Target/Lead.vxp, so that both pasted presets meet an existing file. With nothing
        // left to place beside the conflicts, "Skip" is no longer offered.
        bool bothConflict;
        std::vector<std::string> labels;
        std::vector<std::string> placed;  // relative to the target folder
        const char* bassInTarget;         // what Target/Bass.vxp holds afterwards
        bool keptCopy;                    // Target/Bass 2.vxp exists
    };
    const std::vector<std::string> four{"Skip", "Replace", "Keep Both", "Stop"};
    const std::vector<Case> cases{
        {"Skip", false, four, {"Lead.vxp"}, "old", false},  // the skipped preset is not reported as placed
        {"Replace", false, four, {"Bass.vxp", "Lead.vxp"}, "new", false},
        {"Keep Both", false, four, {"Bass 2.vxp", "Lead.vxp"}, "old", true},
        {"Stop", false, four, {}, "old", false},
        {"Stop", true, {"Replace", "Keep Both", "Stop"}, {}, "old", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + (c.bothConflict ? " (all conflict)" : ""));
        // Each case gets a new library, as the files and alerts of one would spoil the next.
        MainList m({"Local/A/Lead.vxp", "Local/Target/Other.vxp"});
        writeFile(m.lib.local + "/A/Bass.vxp", "new");
        writeFile(m.lib.local + "/Target/Bass.vxp", "old");
        if (c.bothConflict) writeFile(m.lib.local + "/Target/Lead.vxp", "old");
        // The files above were written directly, after the list was made, so its tree is rebuilt
        // to take them in.
        m.list->rebuildFolderTree();
        Clipboard clipboard;
        m.list->writeToClipboard({m.lib.local + "/A/Bass.vxp", m.lib.local + "/A/Lead.vxp"}, clipboard);
        m.host.answers.push_back(c.answer);

        const auto placed = m.list->copyFromClipboard(m.at("/Local/Target"), clipboard);
        // One question covers the whole paste, even when both presets conflict.
        ASSERT_EQ(m.host.alerts.size(), 1u);
        EXPECT_EQ(m.host.alerts[0].labels, c.labels);
        if (!c.bothConflict) {
            EXPECT_EQ(m.host.alerts[0].title, "Preset exists error!");
            EXPECT_EQ(m.host.alerts[0].message, "Preset 'Bass.vxp' already exists at '/Local/Target'.");
        } else {
            EXPECT_EQ(m.host.alerts[0].title, "Presets exist error!");
            EXPECT_EQ(m.host.alerts[0].message, "2 presets already exist at '/Local/Target'.");
        }
        std::vector<std::string> expected;
        for (const std::string& p : c.placed) expected.push_back(m.lib.local + "/Target/" + p);
        // Placed paths come in clipboard order, and a kept copy is listed under its new name.
        EXPECT_EQ(placed, expected);
        // Only "Replace" may change the target file. Under "Keep Both" the old text stays here and
        // the new one goes to Bass 2.vxp.
        EXPECT_EQ(readAll(m.lib.local + "/Target/Bass.vxp"), c.bassInTarget);
        EXPECT_EQ(fs::exists(m.lib.local + "/Target/Bass 2.vxp"), c.keptCopy);
    }
}

TEST(PresetListClipboard, AMoveUnderSkipReportsOnlyWhatItMoved) {
    MainList m({"Local/A/Lead.vxp", "Local/Target/Other.vxp"});
    writeFile(m.lib.local + "/A/Bass.vxp", "new");
    writeFile(m.lib.local + "/Target/Bass.vxp", "old");
    m.list->rebuildFolderTree();
    Clipboard clipboard;
    m.list->writeToClipboard({m.lib.local + "/A/Bass.vxp", m.lib.local + "/A/Lead.vxp"}, clipboard);
    m.host.answers.push_back("Skip");
    const auto placed = m.list->moveFromClipboard(m.at("/Local/Target"), clipboard);
    // Skipping holds for both ends of the move: the target keeps "old", the source keeps "new",
    // and only Lead is returned.
    EXPECT_EQ(placed, std::vector<std::string>{m.lib.local + "/Target/Lead.vxp"});
    EXPECT_EQ(readAll(m.lib.local + "/Target/Bass.vxp"), "old");
    EXPECT_EQ(readAll(m.lib.local + "/A/Bass.vxp"), "new");
}

TEST(PresetListClipboard, ConflictWordsForFoldersAndMixtures) {
    MainList m({"Local/A/Pads/P.vxp", "Local/A/Keys/K.vxp", "Local/A/Bass.vxp", "Local/T/Pads/P.vxp",
                "Local/T/Keys/K.vxp", "Local/T/Bass.vxp", "Local/T/Free.vxp"});
    Clipboard folders;
    folders.addItem(listItem(*m.list, m.lib.local + "/A/Pads", OX_Clipboard::Folder));
    folders.addItem(listItem(*m.list, m.lib.local + "/A/Keys", OX_Clipboard::Folder));
    // One answer for each of the two calls below.
    m.host.answers = {"Stop", "Stop"};
    m.list->copyFromClipboard(m.at("/Local/T"), folders);
    ASSERT_EQ(m.host.alerts.size(), 1u);
    // The wording follows the kinds in conflict: folders alone give "Folders", a folder with a
    // preset gives "Items".
    EXPECT_EQ(m.host.alerts[0].title, "Folders exist error!");
    EXPECT_EQ(m.host.alerts[0].message, "2 folders already exist at '/Local/T'.");

    Clipboard mixed;
    mixed.addItem(listItem(*m.list, m.lib.local + "/A/Pads", OX_Clipboard::Folder));
    mixed.addItem(listItem(*m.list, m.lib.local + "/A/Bass.vxp", OX_Clipboard::ZKaPreset));
    // A move asks the same question as a copy, and "Stop" ends it before the first item.
    m.list->moveFromClipboard(m.at("/Local/T"), mixed);
    ASSERT_EQ(m.host.alerts.size(), 2u);
    EXPECT_EQ(m.host.alerts[1].title, "Items exist error!");
    EXPECT_EQ(m.host.alerts[1].message, "2 items already exist at '/Local/T'.");
    EXPECT_TRUE(fs::exists(m.lib.local + "/A/Bass.vxp"));  // stopped: nothing moved
}

TEST(PresetListClipboard, FoldersAreCopiedWholeButNeverIntoThemselves) {
    MainList m({"Local/Bass/Deep/A.vxp", "Local/Bass/B.vxp", "Local/Other/C.vxp"});
    // A link back up the tree would make the copy endless if it were followed.
    fs::create_directory_symlink(m.lib.local + "/Bass", m.lib.local + "/Bass/Deep/Loop");
    // A folder without files shows that the copy follows the directories themselves and not just
    // the presets in them.
    fs::create_directory(m.lib.local + "/Bass/Empty");
    m.list->rebuildFolderTree();
    Clipboard clipboard;
    clipboard.addItem(listItem(*m.list, m.lib.local + "/Bass", OX_Clipboard::Folder));

    // Beside itself: a numbered copy with everything but the link.
    EXPECT_EQ(m.list->copyFromClipboard(m.at("/Local"), clipboard),
              std::vector<std::string>{m.lib.local + "/Bass 2"});
    EXPECT_TRUE(fs::exists(m.lib.local + "/Bass 2/Deep/A.vxp"));
    EXPECT_TRUE(fs::exists(m.lib.local + "/Bass 2/B.vxp"));
    EXPECT_TRUE(fs::is_directory(m.lib.local + "/Bass 2/Empty"));
    EXPECT_FALSE(fs::exists(m.lib.local + "/Bass 2/Deep/Loop"));
    // Presets deep inside the copied folder get database rows too.
    EXPECT_TRUE(m.db->findPresetIDForFile(m.lib.local + "/Bass 2/Deep/A.vxp").second);

    // Into itself or one of its own folders: refused and reported.
    for (const char* into : {"/Local/Bass", "/Local/Bass/Deep"}) {
        SCOPED_TRACE(into);
        // Alerts pile up over calls, so they are cleared for the count of one below to mean this
        // paste alone.
        m.host.alerts.clear();
        EXPECT_TRUE(m.list->copyFromClipboard(m.at(into), clipboard).empty());
        ASSERT_EQ(m.host.alerts.size(), 1u);
        EXPECT_EQ(m.host.alerts[0].title, "Can not Copy!");
        EXPECT_EQ(m.host.alerts[0].message, "'Bass' could not be copied.");
    }
    // The refusal must come before anything is created, or an empty or partial folder would be
    // left here.
    EXPECT_FALSE(fs::exists(m.lib.local + "/Bass/Bass"));
    EXPECT_FALSE(fs::exists(m.lib.local + "/Bass/Deep/Bass"));

    // Moving it into its own folder is refused as well.
    m.host.alerts.clear();
    EXPECT_TRUE(m.list->moveFromClipboard(m.at("/Local/Bass/Deep"), clipboard).empty());
    ASSERT_EQ(m.host.alerts.size(), 1u);
    EXPECT_EQ(m.host.alerts[0].message, "'Bass' could not be moved.");
    EXPECT_TRUE(fs::exists(m.lib.local + "/Bass/B.vxp"));
}

// A source folder that cannot be read fails its command instead of throwing
// out of the paste.
TEST(PresetListClipboard, UnreadableSourceFolderFailsItsCommand) {
    MainList m({"Local/Gone/A.vxp", "Local/T/X.vxp"});
    // The folder must still exist while addPaths looks at it. It is removed only afterwards, so
    // that the failure arises in executeCopy when the source is read.
    OX_Clipboard_Detail::CommandList commands(m.list.get());
    commands.addPaths({m.lib.local + "/Gone"}, m.lib.local + "/T");
    fs::remove_all(m.lib.local + "/Gone");
    bool done = false;
    EXPECT_NO_THROW(done = commands.executeCopy(OX_Clipboard_Detail::ChoiceNone));
    EXPECT_TRUE(done);  // a folder was processed, though it failed
    // The failure shows in the command's own flag, not in the return value, so a caller has to
    // look at both.
    EXPECT_FALSE(commands.commands()[0].ok);
    EXPECT_FALSE(fs::exists(m.lib.local + "/T/Gone"));
}

TEST(PresetListClipboard, PackedFolderIsUnpackedAndItsTemporaryFolderGoes) {
    MainList m({"Local/T/X.vxp"});
    velorin::test::RawZip zip;
    // The archive holds a folder "Pads" with one preset. That folder, not the zip file, is what
    // should arrive in the target.
    zip.add("Pads/Warm.vxp", velorin::test::patchText("Author:\n'Jo'\n"));
    const std::string archive = m.lib.folder + "/Pads.zip";
    ASSERT_TRUE(zip.write(archive));
    Clipboard clipboard;
    clipboard.addItem(listItem(*m.list, archive, OX_Clipboard::PackedFolder));

    const int before = countPromiseFolders();
    // The drop check counts the archive as one item and one packed item, whatever number of files
    // it holds.
    const ModulePresetList::ClipboardDropInfo info = m.list->checkClipboardDrop(m.at("/Local/T"), clipboard);
    EXPECT_EQ(info.operations, 1);
    EXPECT_EQ(info.itemCount, 1);
    EXPECT_EQ(info.packedCount, 1);

    EXPECT_EQ(m.list->copyFromClipboard(m.at("/Local/T"), clipboard),
              std::vector<std::string>{m.lib.local + "/T/Pads"});
    EXPECT_TRUE(fs::exists(m.lib.local + "/T/Pads/Warm.vxp"));
    // The new folder is found in the tree without the test rebuilding it, so the paste has done
    // that itself.
    EXPECT_NE(m.at("/Local/T/Pads"), nullptr);
    // An equal count before and after means that the paste removed the folder it unpacked into.
    EXPECT_EQ(countPromiseFolders(), before);
}

TEST(PresetListClipboard, ItemsOfAnotherModuleAreReportedOnce) {
    MainList m({"Local/A/Bass.vxp", "Local/A/Lead.vxp", "Local/T/X.vxp"});
    Clipboard clipboard;
    m.list->writeToClipboard({m.lib.local + "/A/Bass.vxp"}, clipboard);
    Item foreign;
    foreign.addFile(m.lib.local + "/A/Lead.vxp", OX_Clipboard::ZKaPreset);
    // The sub product is the list's own, but the module type is set by hand to a foreign one,
    // which is enough to have the item refused.
    foreign.addText(m.list->subProductName(), OX_Clipboard::SubProduct);
    foreign.addText("Osc", OX_Clipboard::ShortModuleType);
    clipboard.addItem(std::move(foreign));

    // Two items are on the clipboard, but only the one that fits this module is counted.
    EXPECT_EQ(m.list->checkClipboardDrop(m.at("/Local/T"), clipboard).itemCount, 1);
    EXPECT_EQ(m.list->copyFromClipboard(m.at("/Local/T"), clipboard),
              std::vector<std::string>{m.lib.local + "/T/Bass.vxp"});
    // The fitting preset is pasted all the same, and the refused one leads to a single alert with
    // "all Files" in its title.
    ASSERT_EQ(m.host.alerts.size(), 1u);
    EXPECT_EQ(m.host.alerts[0].title, "Can not Copy all Files!");
    EXPECT_EQ(m.host.alerts[0].message, "Contains incompatible module files.");
    EXPECT_FALSE(fs::exists(m.lib.local + "/T/Lead.vxp"));

    // A move checks its files the same way: nothing of the other module moves.
    Clipboard onlyForeign;
    Item again;
    again.addFile(m.lib.local + "/A/Lead.vxp", OX_Clipboard::ZKaPreset);
    again.addText(m.list->subProductName(), OX_Clipboard::SubProduct);
    again.addText("Osc", OX_Clipboard::ShortModuleType);
    onlyForeign.addItem(std::move(again));
    EXPECT_TRUE(m.list->moveFromClipboard(m.at("/Local/T"), onlyForeign).empty());
    EXPECT_TRUE(fs::exists(m.lib.local + "/A/Lead.vxp"));
    // Here nothing at all could be moved, so the title is the plain "Can not Move!", unlike the
    // partly successful paste above.
    EXPECT_EQ(m.host.alerts.back().title, "Can not Move!");
    EXPECT_EQ(m.host.alerts.back().message, "Contains incompatible module files.");
}

TEST(PresetListClipboard, DropInfoByWhereTheItemsLie) {
    MainList m({"Local/A/Bass.vxp", "Local/T/Own.vxp"});
    struct Case {
        const char* name;
        std::string path;
        OX_Clipboard::Type type;
        int operations;
        // Each item falls into just one of these groups, so in every case below they add up to 1.
        int64_t inTarget, sameVolume, targetItself;
    };
    // The target is /Local/T throughout. The operations go from 6 to 4 when the item already lies
    // in the target or is the target. Dropping T on T counts as the target itself, and neither as
    // in the target nor as on the same volume.
    const std::vector<Case> cases{
        {"from another folder", m.lib.local + "/A/Bass.vxp", OX_Clipboard::ZKaPreset, 6, 0, 1, 0},
        {"from its own folder", m.lib.local + "/T/Own.vxp", OX_Clipboard::ZKaPreset, 4, 1, 0, 0},
        {"the folder itself", m.lib.local + "/T", OX_Clipboard::Folder, 4, 0, 0, 1},
        {"a folder from elsewhere", m.lib.local + "/A", OX_Clipboard::Folder, 6, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clipboard clipboard;
        clipboard.addItem(listItem(*m.list, c.path, c.type));
        const auto info = m.list->checkClipboardDrop(m.at("/Local/T"), clipboard);
        EXPECT_EQ(info.operations, c.operations);
        EXPECT_EQ(info.itemCount, 1);
        EXPECT_EQ(info.inTargetCount, c.inTarget);
        EXPECT_EQ(info.sameVolumeCount, c.sameVolume);
        EXPECT_EQ(info.targetItselfCount, c.targetItself);
    }
    // Not a file folder: nothing can be dropped.
    Clipboard clipboard;
    clipboard.addItem(listItem(*m.list, m.lib.local + "/A/Bass.vxp", OX_Clipboard::ZKaPreset));
    // The root stands above the file folders such as /Local and is no place on disk to drop into.
    EXPECT_EQ(m.list->checkClipboardDrop(m.list->getRoot(), clipboard).operations, 0);
}

TEST(PresetListClipboard, MovingKeepsRowsAndLeavesPromisesAlone) {
    MainList m({"Local/A/Bass.vxp", "Local/A/Sub/Deep.vxp", "Local/T/X.vxp"});
    // The ids are taken before the move, to be compared with the rows found at the new paths.
    const int64_t bassID = m.db->findPresetIDForFile(m.lib.local + "/A/Bass.vxp").first;
    const int64_t deepID = m.db->findPresetIDForFile(m.lib.local + "/A/Sub/Deep.vxp").first;
    Clipboard clipboard;
    clipboard.addItem(listItem(*m.list, m.lib.local + "/A/Bass.vxp", OX_Clipboard::ZKaPreset));
    clipboard.addItem(listItem(*m.list, m.lib.local + "/A/Sub", OX_Clipboard::Folder));
    Item promised;
    // This item carries a callback in place of a path, so there is no source file that a move
    // could take along.
    promised.addPromisedFile([](const Item&, const std::string&) { return std::optional<std::string>(); },
                             OX_Clipboard::ZKaPreset);
    clipboard.addItem(std::move(promised));

    LogCapture log;
    const auto placed = m.list->moveFromClipboard(m.at("/Local/T"), clipboard);
    // The promised item is passed over with a log line and no alert, and the two items before it
    // still move.
    EXPECT_EQ(placed, (std::vector<std::string>{m.lib.local + "/T/Bass.vxp", m.lib.local + "/T/Sub"}));
    EXPECT_TRUE(log.has("ERROR[ModulePresetList::moveFromClipboard]: Can not move promised files."));
    // The row keeps its id and only its path changes. Marks are set by id, so deleting and adding
    // the row again would lose them.
    EXPECT_EQ(m.db->findPresetIDForFile(m.lib.local + "/T/Bass.vxp"), (OX_Presets::FoundID{bassID, true}));
    // The same holds for presets inside a moved folder, whose paths change with it.
    EXPECT_EQ(m.db->findPresetIDForFile(m.lib.local + "/T/Sub/Deep.vxp"), (OX_Presets::FoundID{deepID, true}));
    EXPECT_NE(m.at("/Local/T/Sub"), nullptr);
    // The list selects the moved folder at its new place.
    EXPECT_EQ(m.list->getSelectedFolderPath(), "/Local/T/Sub");
    EXPECT_TRUE(m.host.alerts.empty());
}

// The commands alone, without a list or database: what the file system shows.
TEST(ClipboardCommands, UniqueNamesAndSkipWithoutDatabase) {
    const std::string dir = velorin::test::makeTempDir("commands");
    writeFile(dir + "/Bass.vxp", "a");
    writeFile(dir + "/Bass 7.vxp", "b");
    fs::create_directories(dir + "/Leads");
    fs::create_directories(dir + "/Favourite 3");
    fs::create_directories(dir + "/Src");
    writeFile(dir + "/Src/Bass.vxp", "src");

    struct Case {
        OX_Clipboard_Detail::CommandKind kind;
        const char* name;
        const char* unique;
    };
    // Files and folders count on from a number at the end of the name, or start at 2. A database
    // folder keeps its number as part of the name and gets a new one behind it, so "Favourite 3"
    // becomes "Favourite 3 1" and not "Favourite 4".
    for (const Case& c : std::vector<Case>{{OX_Clipboard_Detail::KindFile, "Bass.vxp", "Bass 2.vxp"},
                                           {OX_Clipboard_Detail::KindFile, "Bass 7.vxp", "Bass 8.vxp"},
                                           {OX_Clipboard_Detail::KindFolder, "Leads", "Leads 2"},
                                           {OX_Clipboard_Detail::KindDatabaseFolder, "Favourite 3", "Favourite 3 1"}}) {
        OX_Clipboard_Detail::CommandItem item;
        item.kind = c.kind;
        item.effectiveTarget = dir + "/" + c.name;
        // Rewrites effectiveTarget in place after looking at what exists on disk, which is why the
        // files and folders were made first.
        item.uniqueTarget(0);
        EXPECT_EQ(item.effectiveTarget, dir + "/" + c.unique);
    }
    OX_Clipboard_Detail::CommandItem folder;
    folder.kind = OX_Clipboard_Detail::KindFolder;
    // The detail is a variant with one alternative at a time. Asking for the file part while the
    // folder part is held throws, so code must go by the kind before it calls file().
    folder.detail = OX_Clipboard_Detail::FolderDetail{};
    EXPECT_THROW(folder.file(), std::bad_variant_access);

    // Under skip, an existing target is left alone and not a failure.
    OX_Clipboard_Detail::CommandList skip(nullptr);
    skip.addPaths({dir + "/Src/Bass.vxp"}, dir);
    ASSERT_EQ(skip.conflicts().size(), 1u);
    // False means that nothing was processed, while ok stays true because a skip is no failure.
    // The unreadable folder gives the reverse, true with ok false.
    EXPECT_FALSE(skip.executeCopy(OX_Clipboard_Detail::ChoiceSkip));
    EXPECT_TRUE(skip.commands()[0].ok);
    EXPECT_EQ(readAll(dir + "/Bass.vxp"), "a");

    // A folder pasted beside itself gets a number; pasted into itself it fails.
    OX_Clipboard_Detail::CommandList folders(nullptr);
    // The same folder is added twice, once with a slash at the end. The slash is dropped from the
    // source; otherwise the name to be numbered would be empty.
    folders.addPaths({dir + "/Src/", dir + "/Src"}, dir);
    // This third command aims the folder at itself and must fail without stopping the two before
    // it.
    folders.addPaths({dir + "/Src"}, dir + "/Src");
    EXPECT_EQ(folders.commands()[0].state, OX_Clipboard_Detail::StateSame);
    EXPECT_EQ(folders.commands()[0].source, dir + "/Src");
    EXPECT_TRUE(folders.executeCopy(OX_Clipboard_Detail::ChoiceNone));
    EXPECT_EQ(folders.commands()[0].effectiveTarget, dir + "/Src 2");
    // "Src 2" already exists when the second command runs, so the free name is looked for at that
    // moment and comes out as "Src 3".
    EXPECT_EQ(folders.commands()[1].effectiveTarget, dir + "/Src 3");
    EXPECT_FALSE(folders.commands()[2].ok);
    EXPECT_EQ(readAll(dir + "/Src 2/Bass.vxp"), "src");
    EXPECT_FALSE(fs::exists(dir + "/Src/Src"));
}

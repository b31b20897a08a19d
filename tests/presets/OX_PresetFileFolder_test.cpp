// Folders over directories: what a folder at each depth may do, which files
// a module list shows and in what order, sub-folders (hidden ones, links
// that would loop, unreadable ones), and database folders listing the rows
// of exactly their own directory.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <unistd.h>

#include "OrvexFrame/files/LogCapture.h"
#include "PresetDatabaseTestKit.h"
#include "PresetListTestKit.h"

namespace fs = boost::filesystem;
using velorin::test::FakeListHost;

namespace {

// The names keep the order of the rows, so comparing them checks the sorting as well as the
// contents.
std::vector<std::string> rowNames(const std::vector<PresetListItem>& rows) {
    std::vector<std::string> names;
    for (const auto& row : rows) names.push_back(row.getDisplayName());
    return names;
}

std::vector<std::string> fileFolderChildNames(const PresetFolder* folder) {
    std::vector<std::string> names;
    for (const PresetFolder* child : folder->getChildFolders()) names.push_back(child->getName());
    return names;
}

// A module list over a fresh directory on disk. Tests fill dir first and then call attach(),
// because sub-folders are read while the folder is being added; until then local is null and at()
// has no tree to search. The host is declared ahead of the list, so it is built before the list
// that is given its address and destroyed after it.
struct ModuleTree {
    FakeListHost host;
    std::string dir = velorin::test::makeTempDir("module");
    ModulePresetList list{&host, "Velo", "Osc", "Osc", 2};
    PresetFolder* local = nullptr;

    // The root takes ownership of the new folder; local is a borrowed pointer into the tree.
    void attach() { local = list.createRootFolder()->addChild(std::make_unique<PresetFSFolder>("Local", dir)); }
    // A folder that is no PresetFileFolder comes back as null, and a null from the search passes
    // through the cast as null.
    PresetFileFolder* at(const std::string& dbPath) const {
        return dynamic_cast<PresetFileFolder*>(list.getRoot()->findDBPathInPresets(dbPath, true));
    }
};

}  // namespace

TEST(PresetFileFolder, WhatAFolderMayDoByDepth) {
    ModuleTree t;
    fs::create_directories(t.dir + "/A/B/C/D/E");
    fs::create_directories(t.dir + "/MIDI Programs");
    fs::create_directories(t.dir + "/MIDI Programs 2");
    t.attach();
    struct Case {
        const char* path;
        int depth;
        bool rename, trash, modify, subfolder;
    };
    // Depth counts from /Local as 1, so A is 2, D is 5 and E is 6. At depth 1 renaming, trashing
    // and modifying are refused, and at depth 6 no further sub-folder may be made. MIDI Programs
    // is refused a rename by its whole name: MIDI Programs 2 beside it may be renamed.
    for (const Case& c : std::vector<Case>{{"/Local", 1, false, false, false, true},
                                           {"/Local/A", 2, true, true, true, true},
                                           {"/Local/A/B/C/D", 5, true, true, true, true},
                                           {"/Local/A/B/C/D/E", 6, true, true, true, false},
                                           {"/Local/MIDI Programs", 2, false, true, true, true},
                                           {"/Local/MIDI Programs 2", 2, true, true, true, true}}) {
        const PresetFileFolder* f = t.at(c.path);
        ASSERT_NE(f, nullptr) << c.path;
        EXPECT_EQ(f->getDepth(), c.depth) << c.path;
        EXPECT_EQ(f->canRename(), c.rename) << c.path;
        EXPECT_EQ(f->canMoveToTrash(), c.trash) << c.path;
        EXPECT_EQ(f->canModify(), c.modify) << c.path;
        EXPECT_EQ(f->canCreateSubfolder(), c.subfolder) << c.path;
        EXPECT_EQ(const_cast<PresetFileFolder*>(f)->getDragOperations(1), 54);
        EXPECT_EQ(f->getTypeName(), "File Folder");
    }
    EXPECT_EQ(t.list.getRoot()->findFSPathInPresets(t.dir + "/A/B"), t.at("/Local/A/B"));
    EXPECT_EQ(t.list.getRoot()->findFSPathInPresets(t.dir + "/A/B/"), nullptr);  // paths compare element by element

    // Icons: the editor's graphic by name, ".svg" first; none when not loading.
    EXPECT_EQ(t.local->getIcon(&t.host, false), nullptr);
    // Without loading, the host is not even asked.
    EXPECT_TRUE(t.host.graphicsAsked.empty());
    t.local->getIcon(&t.host, true);
    EXPECT_EQ(t.host.graphicsAsked, (std::vector<std::string>{"BrowserIcon-FileFolder.svg",
                                                              "BrowserIcon-FileFolder.SVG", "BrowserIcon-FileFolder"}));

    // A vanished directory: the folder stays until the next rebuild, but may
    // do nothing more.
    PresetFileFolder* gone = t.at("/Local/A/B/C/D/E");
    // fs::remove takes away an empty directory, and E is the innermost one. No rebuild comes
    // between, so the pointer still leads to a live folder, whose answers now have to follow the
    // disk.
    fs::remove(t.dir + "/A/B/C/D/E");
    EXPECT_FALSE(gone->canRename());
    EXPECT_FALSE(gone->canMoveToTrash());
    EXPECT_FALSE(gone->canCreateSubfolder());
}

TEST(PresetFileFolder, ModuleFolderListsItsPresetsInNaturalOrder) {
    ModuleTree t;
    // writeFile makes the parent directories too, which is how Sub, .hidden, Sub 9 and Sub 10 come
    // to exist. Of the files directly in the directory five are listed: notes.txt and Pad.fxp have
    // other extensions, and Upper.VXP is left out because the case of the extension matters here.
    for (const char* file : {"Lead 10.vxp", "Lead 2.vxp", "alpha.vxp", "Beta.vxp", "._Res.vxp", "notes.txt",
                             "Upper.VXP", "Pad.fxp", "Sub/Deep.vxp", ".hidden/Secret.vxp", "Sub 10/x.txt",
                             "Sub 9/y.txt"})
        velorin::test::writeFile(t.dir + "/" + file, "/*@Meta\n\n*/\n");
    t.attach();
    // Numbers compare by value and letters without regard to case: Lead 2 precedes Lead 10, and
    // alpha precedes Beta, where plain byte order would put the capital B first. A leading dot
    // does not hide a file.
    EXPECT_EQ(rowNames(t.local->getPresets()),
              (std::vector<std::string>{"._Res", "alpha", "Beta", "Lead 2", "Lead 10"}));
    // Deep.vxp in Sub is not counted: a folder answers for its own directory alone.
    EXPECT_EQ(t.local->countPresets(), 5);
    EXPECT_TRUE(t.local->hasPresets());
    EXPECT_EQ(fileFolderChildNames(t.local), (std::vector<std::string>{".hidden", "Sub", "Sub 9", "Sub 10"}));
    EXPECT_EQ(t.local->getPresets().front().getDBFolderPath(), "/Local");
    EXPECT_EQ(rowNames(t.at("/Local/Sub")->getPresets()), std::vector<std::string>{"Deep"});
    EXPECT_FALSE(t.at("/Local/Sub 9")->hasPresets());

    // The directory is gone: no rows, and the list asks for a rescan.
    fs::remove_all(t.dir);
    EXPECT_TRUE(t.local->getPresets().empty());
    EXPECT_TRUE(t.list.isFolderListStale());
}

TEST(PresetFileFolder, LinksThatLeadBackAreNotFollowed) {
    // Capturing starts before attach(), since the skipped link is logged during the scan that
    // attach() sets off.
    velorin::test::LogCapture log;
    ModuleTree t;
    const std::string outside = velorin::test::makeTempDir("outside");
    fs::create_directories(outside + "/Shared");
    fs::create_directories(t.dir + "/A");
    fs::create_symlink(t.dir, t.dir + "/A/Loop");                            // to an ancestor
    fs::create_symlink(fs::path(t.dir).parent_path(), t.dir + "/A/Up");      // to a folder holding the branch
    fs::create_symlink(outside, t.dir + "/A/Elsewhere");                     // a plain second way
    t.attach();
    // Loop and Up are left out altogether, not shown as empty folders. Following either would lead
    // back into the same directories again and again.
    EXPECT_EQ(fileFolderChildNames(t.at("/Local/A")), std::vector<std::string>{"Elsewhere"});
    EXPECT_EQ(fileFolderChildNames(t.at("/Local/A/Elsewhere")), std::vector<std::string>{"Shared"});
    EXPECT_TRUE(log.hasPart("skipping linked folder " + t.dir + "/A/Loop"));

    // A database folder scanning the same directories stops the same way.
    auto* db = dynamic_cast<PresetDBFolder*>(
        t.list.getRoot()->addChild(std::make_unique<PresetDBFolder>("Other", t.dir)));
    db->scanSubfolders();
    EXPECT_EQ(fileFolderChildNames(t.list.getRoot()->findDBPathInPresets("/Other/A", false)),
              std::vector<std::string>{"Elsewhere"});
}

TEST(PresetFileFolder, UnreadableSubfolderIsLoggedAndTheRestKept) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
    velorin::test::LogCapture log;
    ModuleTree t;
    fs::create_directories(t.dir + "/Closed/Inside");
    fs::create_directories(t.dir + "/Open/Inside");
    fs::permissions(t.dir + "/Closed", fs::no_perms);
    t.attach();
    // Closed is locked just while attach() scans. Nothing rescans the tree afterwards, so Inside
    // stays missing although it could be read again.
    fs::permissions(t.dir + "/Closed", fs::owner_all);
    // Closed itself is still listed, since its name is read from the parent directory.
    EXPECT_EQ(fileFolderChildNames(t.local), (std::vector<std::string>{"Closed", "Open"}));
    EXPECT_TRUE(t.at("/Local/Closed")->getChildFolders().empty());
    EXPECT_EQ(fileFolderChildNames(t.at("/Local/Open")), std::vector<std::string>{"Inside"});
    EXPECT_TRUE(log.hasPart("Warning: Can't access directory: " + t.dir + "/Closed"));
}

TEST(PresetDBFolder, ListsTheRowsOfItsOwnDirectory) {
    velorin::test::PresetLibrary lib;
    lib.add("Local/Tom's Leads/Lead 10.vxp");
    lib.add("Local/Tom's Leads/Lead 2.vxp");
    lib.add("Local/Tom's Leads/Sub/Deep.vxp");
    lib.add("Local/[Brackets]*/Odd.vxp");
    std::shared_ptr<OX_Presets::Database> db = lib.make();
    lib.open(*db);
    // The scan has to be finished before the tree is built, because folders and rows come from the
    // database.
    db->waitForScan();
    db->timerCallback();

    FakeListHost host;
    ModulePresetList list(&host, "Velo", "Presets", "main", 0);
    PresetRootFolder* root = list.createRootFolder();
    auto* local = root->adoptChild(std::make_unique<PresetDBFolder>("Local", lib.local));
    list.setDatabase(db);
    list.rebuildFolderTree();  // from the database's folder tree

    // The path is looked up anew on each call, so no sub-folder pointer from before
    // scanSubfolders() is used after it.
    auto folder = [&](const std::string& path) {
        return dynamic_cast<PresetDBFolder*>(root->findDBPathInPresets(path, true));
    };
    ASSERT_NE(folder("/Local/Tom's Leads"), nullptr);
    // The quote in the name is doubled, as an SQL string literal needs; a single one would end the
    // literal after Tom. The condition tests for equality, so the row in Sub does not match and
    // the count below is 2, not 3.
    EXPECT_EQ(folder("/Local/Tom's Leads")->getFolderCondition(), "p.path = '/Local/Tom''s Leads'");
    EXPECT_EQ(rowNames(folder("/Local/Tom's Leads")->getPresets()), (std::vector<std::string>{"Lead 2", "Lead 10"}));
    EXPECT_EQ(folder("/Local/Tom's Leads")->countPresets(), 2);
    EXPECT_EQ(rowNames(folder("/Local/Tom's Leads/Sub")->getPresets()), std::vector<std::string>{"Deep"});
    // Brackets and star are ordinary characters in an equality test, while a GLOB pattern would
    // read them as wildcards.
    EXPECT_EQ(rowNames(folder("/Local/[Brackets]*")->getPresets()), std::vector<std::string>{"Odd"});
    EXPECT_TRUE(local->getPresets().empty());

    // From the disk, the same tree.
    const std::vector<std::string> cached = fileFolderChildNames(local);
    local->scanSubfolders();
    EXPECT_EQ(fileFolderChildNames(local), cached);
    EXPECT_EQ(fileFolderChildNames(folder("/Local/Tom's Leads")), std::vector<std::string>{"Sub"});
    // The list lets go of the database while both still exist.
    list.setDatabase(nullptr);
}

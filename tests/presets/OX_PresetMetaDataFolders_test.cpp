// The author and bank folders: rebuilding keeps the folders of names still
// there, drops write the author or bank (merging one author into another,
// clearing it on the empty-value folder), the new-name dialogs and the
// text-input action with their name check, renaming and removing.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "OX_View/OX_DialogDescription.h"
#include "OrvexFrame/files/LogCapture.h"
#include "PresetFolderTreeTestKit.h"
#include "presets/OX_PresetMeta.h"
#include "presets/OX_PresetMetaDataFolders.h"

using namespace velorin::test;

namespace {

// Reads the author from the database, not from the preset file. A preset without metadata gives
// "?" and not an empty text, so a check for a cleared author cannot pass just because the preset
// has gone missing.
std::string authorOf(TreeLibrary& t, const std::string& relative) {
    auto meta = t.db->getMetaData(t.id(relative));
    return meta ? meta->author : "?";
}
// The bank counterpart of authorOf, with the same "?" for missing metadata.
std::string bankOf(TreeLibrary& t, const std::string& relative) {
    auto meta = t.db->getMetaData(t.id(relative));
    return meta ? meta->bank : "?";
}

}  // namespace

TEST(PresetMetaDataFolders, RebuildKeepsFoldersOfNamesStillThere) {
    LogCapture quiet;
    TreeLibrary t;
    t.setField("Local/Pads/Pad.vxp", kPresetMetaAuthor, "Ann");
    t.presetListChanged();
    PresetFolder* ann = t.at("/Author/Ann");
    ASSERT_NE(ann, nullptr);
    ann->setExpanded(true);
    // The second change adds another preset for a listed name and a first one for a new name, so
    // the next rebuild has to keep Ann's folder and create Bea's in the same pass.
    t.setField("Local/Pads/Glass.vxp", kPresetMetaAuthor, "Ann");
    t.setField("Local/Leads/Lead.vxp", kPresetMetaAuthor, "Bea");
    t.presetListChanged();
    // Comparing the pointers is the point here: a new folder with the same name would lose the
    // expanded state set above.
    EXPECT_EQ(t.at("/Author/Ann"), ann);
    EXPECT_TRUE(ann->isExpanded());
    // The folder of presets without an author comes after the names. It stays because some presets
    // of the library still have none.
    EXPECT_EQ(childNames(t.at("/Author")), (std::vector<std::string>{"Ann", "Bea", "[no Author]"}));

    // "[no Author]" cannot be renamed and offers no remove action.
    PresetFolder* none = t.at("/Author/[no Author]");
    EXPECT_FALSE(none->canRename());
    EXPECT_FALSE(none->canMoveToTrash());
    EXPECT_EQ(ann->getRecycleLabel(), "Remove Author from Presets");
    EXPECT_EQ(t.at("/Bank/[no Bank]")->getTypeName(), "Bank");
    EXPECT_EQ(ann->getTypeName(), "Author");

    // Removing: the author goes from the folder's presets (database and files).
    ann->performMenuEntry("Remove Author from Presets", {});
    // The author is now the empty text, which shows that the preset still has its metadata and
    // lost just this value.
    EXPECT_EQ(authorOf(t, "Local/Pads/Pad.vxp"), "");
    EXPECT_EQ(readFile(t.file("Local/Pads/Pad.vxp")).find("Ann"), std::string::npos);
    // The folder list is refreshed from the presets. No preset names Ann any longer, so her folder
    // leaves the tree and the pointer to it must not be used from here on.
    t.presetListChanged();
    EXPECT_EQ(childNames(t.at("/Author")), (std::vector<std::string>{"Bea", "[no Author]"}));
}

// A preset added with a value the folders list already (or none) leaves
// the folders as they are; a new value gets its folder.
TEST(PresetMetaDataFolders, APresetAddedBuildsTheFoldersAgainOnlyForANewName) {
    LogCapture quiet;
    TreeLibrary t;
    t.setField("Local/Pads/Pad.vxp", kPresetMetaAuthor, "Ann");
    t.setField("Local/Pads/Pad.vxp", kPresetMetaBank, "Old");
    t.presetListChanged();
    // The cases share one library and run in order: the presets changed by one are still changed
    // in the next. The new author has to come last, since from then on "Cy" would be listed for
    // every later case.
    const struct {
        const char* what;
        const char* preset;
        const char* author;
        std::vector<std::string> authors;
        // True when no folder for "Cy" may exist after the case. The check that the old folders
        // are the same objects runs for either value.
        bool same;
    } cases[] = {
        {"a listed author", "Local/Pads/Glass.vxp", "Ann", {"Ann", "[no Author]"}, true},
        {"no author", "Local/Leads/Lead.vxp", "", {"Ann", "[no Author]"}, true},
        {"a new author", "Local/Leads/Junky.vxp", "Cy", {"Ann", "Cy", "[no Author]"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew in each round and compared by pointer, so folders rebuilt under equal names
        // would fail. A path that isn't there gives a null pointer; the name lists checked below
        // rule out two nulls passing as equal.
        const std::vector<PresetFolder*> before = {t.at("/Author/Ann"), t.at("/Author/[no Author]"), t.at("/Bank/Old")};
        t.setField(c.preset, kPresetMetaAuthor, c.author);
        // Calls the handler for a single added preset instead of presetListChanged, so the new
        // folder has to come from this path. The field is set first, so the database already holds
        // the author when the handler runs.
        t.list->handlePresetAdded(t.db.get(), t.id(c.preset));
        EXPECT_EQ(childNames(t.at("/Author")), c.authors);
        // No case touches a bank, so a new author must leave the bank folders as they were.
        EXPECT_EQ(childNames(t.at("/Bank")), (std::vector<std::string>{"Old", "[no Bank]"}));
        const std::vector<PresetFolder*> after = {t.at("/Author/Ann"), t.at("/Author/[no Author]"), t.at("/Bank/Old")};
        EXPECT_EQ(after, before) << "the folders of names still there are the same objects";
        if (c.same) EXPECT_EQ(t.at("/Author/Cy"), nullptr);
    }
}

TEST(PresetMetaDataFolders, RenameChecksTheName) {
    LogCapture quiet;
    TreeLibrary t;
    t.setField("Local/Pads/Pad.vxp", kPresetMetaBank, "Old");
    t.presetListChanged();
    PresetFolder* old = t.at("/Bank/Old");
    ASSERT_NE(old, nullptr);
    // Folder paths such as "/Bank/Old" use the slash as separator, so a name containing one would
    // read as two levels.
    old->rename(&t.host, "A/B");
    // An assertion and not an expectation, because the next lines index the first alert.
    ASSERT_EQ(t.host.alerts.size(), 1u);
    EXPECT_EQ(t.host.alerts[0].title, "Invalid Characters");
    EXPECT_EQ(t.host.alerts[0].message, "Name can't include / or \\ characters.");
    EXPECT_EQ(t.host.alerts[0].labels, std::vector<std::string>{"OK"});
    // A refused name leaves the old value in place. The folder object also stays usable, as the
    // second rename goes through the same pointer.
    EXPECT_EQ(bankOf(t, "Local/Pads/Pad.vxp"), "Old");
    old->rename(&t.host, "New");
    EXPECT_EQ(bankOf(t, "Local/Pads/Pad.vxp"), "New");
    // The rename has to reach the preset file as well as the database.
    EXPECT_NE(readFile(t.file("Local/Pads/Pad.vxp")).find("New"), std::string::npos);
}

// The three blocks build on each other. After the merge Pad, Glass and Lead have author B; the
// second block clears Lead, and Pad and Glass keep B's folder alive for the third.
TEST(PresetMetaDataFolders, DropsOnAuthorFolders) {
    LogCapture quiet;
    TreeLibrary t;
    t.setField("Local/Pads/Pad.vxp", kPresetMetaAuthor, "A");
    t.setField("Local/Pads/Glass.vxp", kPresetMetaAuthor, "A");
    t.setField("Local/Leads/Lead.vxp", kPresetMetaAuthor, "B");
    t.presetListChanged();

    // Author A onto author B: a merge; B is selected afterwards.
    {
        Drag drag;
        drag.folder(t.at("/Author/A"));
        const OX_DragDrop::DropStatus status = drag.check(t.at("/Author/B"));
        EXPECT_EQ(status.text, "Merge Author 'A' with 'B'");
        // Counts the dragged folder as one item, although two presets, Pad and Glass, lie under
        // author A.
        EXPECT_EQ(status.validItemCount, 1);
        EXPECT_EQ(status.operation, OX_DragDrop::Assign);
        drag.drop(t.at("/Author/B"));
        EXPECT_EQ(authorOf(t, "Local/Pads/Pad.vxp"), "B");
        EXPECT_EQ(authorOf(t, "Local/Pads/Glass.vxp"), "B");
        // The dragged folder vanishes with the merge, so the selection has to end on a folder that
        // still exists.
        EXPECT_EQ(t.list->getSelectedFolderPath(), "/Author/B");
        // The test does not call presetListChanged here: the drop itself must bring the tree up to
        // date.
        EXPECT_EQ(t.at("/Author/A"), nullptr);
    }
    // Presets onto "[no Author]": their author is cleared.
    {
        Drag drag;
        drag.file(t.file("Local/Leads/Lead.vxp"), *t.list);
        EXPECT_EQ(drag.check(t.at("/Author/[no Author]")).text, "Change Author to [no Author]");
        drag.drop(t.at("/Author/[no Author]"));
        // The preset gets an empty author, not the folder's label "[no Author]" as a text.
        EXPECT_EQ(authorOf(t, "Local/Leads/Lead.vxp"), "");
    }
    // Only ".fxp" files: not allowed, on a value folder and on "Author".
    {
        writeFile(t.file("User/Other.fxp"), "CcnK");
        Drag drag;
        drag.file(t.file("User/Other.fxp"), *t.list);
        EXPECT_EQ(drag.check(t.at("/Author/B")).text, "Not Allowed");
        EXPECT_EQ(drag.check(t.at("/Author")).text, "Not Allowed");
        // The refusal has to hold in the drop too, not just in the status shown while hovering: no
        // paths are taken over and no dialog asks for a name.
        EXPECT_TRUE(drag.drop(t.at("/Author")).empty());
        EXPECT_TRUE(t.host.dialogs.empty());
    }
}

TEST(PresetMetaDataFolders, NewAuthorAndBankAskForTheName) {
    LogCapture quiet;
    TreeLibrary t;
    // A tree folder onto "Author": "Assign New Author to Folder Content".
    {
        Drag drag;
        drag.folder(t.at("/Local/Pads"));
        // A file folder is dragged as its directory: a folder from the disk.
        const OX_DragDrop::DropStatus status = drag.check(t.at("/Author"));
        EXPECT_EQ(status.text, "Assign New Author to Folder Content");
        // The answer is queued before the drop because the dialog opens during it. Without a
        // queued answer the dialog would stay open, which a later test makes use of.
        t.host.dialogAnswers.push_back({"Create", {{"NameText", "Zed"}}});
        const std::vector<std::string> paths = drag.drop(t.at("/Author"));
        // The dropped directory is resolved to the presets inside it, here Pad and Glass.
        EXPECT_EQ(paths.size(), 2u);
        ASSERT_EQ(t.host.dialogs.size(), 1u);
        EXPECT_EQ(t.host.dialogs[0].name, "OX_PresetFolder.newAuthor");
        // The size is passed to the dialog as text and limits the length of the name; a bank gets
        // 64 instead of 256.
        EXPECT_EQ(t.host.dialogs[0].values.at("NameSize"), "256");
        EXPECT_EQ(authorOf(t, "Local/Pads/Pad.vxp"), "Zed");
        EXPECT_EQ(authorOf(t, "Local/Pads/Glass.vxp"), "Zed");
    }
    // The dialog's name goes through the same check as the text-input action.
    {
        Drag drag;
        drag.file(t.file("Local/Leads/Lead.vxp"), *t.list);
        EXPECT_EQ(drag.check(t.at("/Author")).text, "Assign New Author to Presets");
        t.host.dialogAnswers.push_back({"Create", {{"NameText", "A/B"}}});
        drag.drop(t.at("/Author"));
        EXPECT_EQ(authorOf(t, "Local/Leads/Lead.vxp"), "");
        EXPECT_EQ(t.host.alerts.back().title, "Invalid Characters");
        EXPECT_EQ(t.at("/Author")->getTextInputAction(), std::optional<std::string>("New Author..."));
        // The paths of the drop outlive the refused name, so the text-input action below can still
        // assign an author to them without a second drag.
        EXPECT_EQ(t.at("/Author")->getDroppedPaths(), std::vector<std::string>{t.file("Local/Leads/Lead.vxp")});
        // The C++ escape stands for a single backslash, so this covers the other forbidden
        // character.
        t.at("/Author")->performMenuEntry("New Author...", {"X\\Y"});
        EXPECT_EQ(authorOf(t, "Local/Leads/Lead.vxp"), "");
        // Assigns to the remembered paths: no new drop has happened since the refused names.
        t.at("/Author")->performMenuEntry("New Author...", {"Quinn"});
        EXPECT_EQ(authorOf(t, "Local/Leads/Lead.vxp"), "Quinn");
    }
    // A bank: named after the single dropped preset; cancelling writes nothing.
    {
        Drag drag;
        drag.file(t.file("Local/Pads 2/Pad.vxp"), *t.list);
        EXPECT_EQ(drag.check(t.at("/Bank")).text, "Create New Bank with Presets");
        // The cancelled answer carries a valid name on purpose, so it is the button and not an
        // empty name that prevents the write.
        t.host.dialogAnswers.push_back({"Cancel", {{"NameText", "Pad"}}});
        drag.drop(t.at("/Bank"));
        EXPECT_EQ(t.host.dialogs.back().name, "OX_PresetFolder.newBank");
        // The suggested name is the file name without its extension.
        EXPECT_EQ(t.host.dialogs.back().values.at("NameText"), "Pad");
        EXPECT_EQ(t.host.dialogs.back().values.at("NameSize"), "64");
        EXPECT_EQ(bankOf(t, "Local/Pads 2/Pad.vxp"), "");
        // Cancelling keeps the dropped paths too, so the action can still give them a bank.
        t.at("/Bank")->performMenuEntry("New Bank...", {"Pad Bank"});
        EXPECT_EQ(bankOf(t, "Local/Pads 2/Pad.vxp"), "Pad Bank");
    }
    // Two presets of one folder and a folder: named after the first folder.
    {
        Drag drag;
        drag.file(t.file("Local/Pads/Pad.vxp"), *t.list).file(t.file("Local/Pads/Glass.vxp"), *t.list);
        drag.directory(t.file("Local/Leads"));
        EXPECT_EQ(drag.check(t.at("/Bank")).text, "Create New Bank with Presets & Folder Contents");
        // Pads is the folder holding the first dropped presets; the dragged directory Leads comes
        // later and does not count. Hovering is enough to set the suggestion, as nothing is
        // dropped here. The cast is unchecked and relies on "/Bank" being of this class.
        EXPECT_EQ(static_cast<PresetBankParentFolder*>(t.at("/Bank"))->suggestedBankName(), "Pads");
    }
    // An empty folder from the disk: nothing to do.
    {
        boost::filesystem::create_directories(t.file("Local/Empty"));
        // The directory was made behind the list's back, so the tree is rebuilt before the drag.
        t.list->rebuildFolderTree();
        Drag drag;
        drag.directory(t.file("Local/Empty"));
        EXPECT_EQ(drag.check(t.at("/Bank")).text, "Folder empty - Nothing to Do");
        EXPECT_EQ(drag.check(t.at("/Author")).text, "Folder empty - Nothing to Do");
    }
}

TEST(PresetMetaDataFolders, ANameDialogAnsweredAfterItsListIsGoneDoesNothing) {
    LogCapture quiet;
    TreeLibrary t;
    // Queues no answer, so the dialog is still open when this returns, while the drag object is
    // already gone. Whatever the dialog needs later cannot live in the drag.
    auto dropOnAuthor = [&t](const char* relative) {
        Drag drag;
        drag.file(t.file(relative), *t.list);
        drag.drop(t.at("/Author"));
    };
    // An open dialog answered later still assigns while its list lives.
    dropOnAuthor("Local/Leads/Lead.vxp");
    ASSERT_EQ(t.host.openDialogs.size(), 1u);
    t.host.answerOpenDialog("Create", {{"NameText", "Later"}});
    EXPECT_EQ(authorOf(t, "Local/Leads/Lead.vxp"), "Later");

    dropOnAuthor("Local/Pads/Pad.vxp");
    ASSERT_EQ(t.host.openDialogs.size(), 1u);
    // Destroys the list while its dialog is open. The database and the host live on, so the late
    // answer can be given and its effect checked.
    t.list.reset();
    // The answer is a valid name with the accepting button, so nothing but the missing list can
    // keep it from being written.
    t.host.answerOpenDialog("Create", {{"NameText", "Gone"}});
    EXPECT_EQ(authorOf(t, "Local/Pads/Pad.vxp"), "");
    EXPECT_EQ(readFile(t.file("Local/Pads/Pad.vxp")).find("Gone"), std::string::npos);
}

TEST(PresetMetaDataFolders, NewNameDialogsTakeTheNameAndEndWithCreate) {
    LogCapture quiet;
    for (const char* file : {"OX_PresetFolder.newAuthor", "OX_PresetFolder.newBank"}) {
        // Loads the dialog files from the data directory, found relative to the fixtures, and not
        // a copy made for the test.
        const std::string path = std::string(VELORIN_FIXTURES) + "/../../data/dialogs/" + file + ".json";
        std::ifstream in(path);
        ASSERT_TRUE(in) << path;
        const nlohmann::json document = nlohmann::json::parse(in);
        const OX_Dialog::DialogDescription d =
            OX_Dialog::parseDialogDescription(document, file, {{"NameText", "Pads"}, {"NameSize", "64"}}, nullptr);
        // Points into the parsed description, which lives until the end of the loop round, so it
        // must not be kept beyond that.
        const OX_Dialog::ControlDescription* name = nullptr;
        bool create = false;
        // A std::function because the walk calls itself for the children, which may nest to any
        // depth.
        std::function<void(const OX_Dialog::ControlDescription&)> walk = [&](const OX_Dialog::ControlDescription& c) {
            if (c.tag == std::optional<std::string>("Name")) name = &c;
            // Joined with the earlier result, so a later control without the action does not undo
            // a match.
            create = create || c.action == std::optional<std::string>("Create");
            for (const auto& child : c.children) walk(child);
        };
        walk(d.root);
        ASSERT_NE(name, nullptr) << file;
        EXPECT_EQ(name->text, std::optional<std::string>("Pads")) << file;
        // The placeholder value is the text "64", and the parsed control must hold it as a number.
        EXPECT_EQ(name->maxTextSize, std::optional<int32_t>(64)) << file;
        EXPECT_TRUE(create) << file;
    }
}

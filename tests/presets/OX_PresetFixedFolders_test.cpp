// The fixed folders of the main tree: their order, which of them a tag
// description leaves out, the counts shown in their names, and every query
// folder's presets against an SQL oracle (a quote in an author, GLOB
// characters in a folder name, one preset name in three folders).
#include <gtest/gtest.h>

#include "OrvexFrame/files/LogCapture.h"
#include "guihost/OX_Menu.h"
#include "PresetFolderTreeTestKit.h"
#include "presets/OX_PresetFavouriteFolders.h"
#include "presets/OX_PresetMetaDataFolders.h"
#include "presets/OX_PresetSearchFolders.h"
#include "presets/OX_PresetTagFolders.h"

using namespace velorin::test;

namespace {

// The tree as indented lines of display names, below `folder`.
void dump(PresetFolder* folder, int depth, int maxDepth, std::vector<std::string>& lines) {
    // Visits the folders depth first, each parent before its children, with two spaces of indent
    // per level. The display name is used so that counts show up in the lines. A maxDepth equal to
    // the starting depth lists the direct children alone.
    for (size_t i = 0; i < folder->childCount(); ++i) {
        PresetFolder* child = folder->childAt(i);
        lines.push_back(std::string(depth * 2, ' ') + child->getDisplayName());
        if (depth < maxDepth) dump(child, depth + 1, maxDepth, lines);
    }
}

// These are plain names without the count: "[no Tags]" here is "[no Tags] (*)" in the lines from
// dump.
std::vector<std::string> topLevel(const TreeLibrary& t) { return childNames(t.list->getRoot()); }

}  // namespace

TEST(PresetFixedFolders, MainTreeOrderAndPendingCounts) {
    LogCapture quiet;
    TreeLibrary t;
    EXPECT_EQ(topLevel(t), (std::vector<std::string>{"Local", "User", "Search History", "Saved Searches", "Bank",
                                                     "Favourites", "Junk", "Tags", "Author", "Duplicate Names"}));
    PresetFolder* favourites = t.at("/Favourites");
    // 98 tags in the marks group: Junk beside, marks 1..97 below.
    ASSERT_EQ(t.db->getTagsDescription().favouriteMarkCount(), 98);
    // The 98 marks run from 0 to 97. Mark 0 is the Junk folder, which leaves 97 children, and the
    // child at index i holds mark i + 1: index 96 is "Favourite 97".
    ASSERT_EQ(favourites->childCount(), 97u);
    EXPECT_EQ(favourites->childAt(0)->getName(), "Favourite 1");
    EXPECT_EQ(favourites->childAt(96)->getName(), "Favourite 97");
    EXPECT_EQ(childNames(t.at("/Tags")), (std::vector<std::string>{"Categories", "Features", "Character", "[no Tags]"}));
    EXPECT_EQ(childNames(t.at("/Tags/Categories")), (std::vector<std::string>{"Bass", "Pads"}));
    // The category has a child of its own name ahead of its other tags, so "Pads" is both a folder
    // and an entry within it.
    EXPECT_EQ(childNames(t.at("/Tags/Categories/Pads")), (std::vector<std::string>{"Pads", "Warm", "Cold"}));
    EXPECT_EQ(childNames(t.at("/Tags/Features")), (std::vector<std::string>{"Mono", "Poly"}));

    // Dragging: the parents and grouping folders stay put; Character may go.
    for (const char* path : {"/Search History", "/Bank", "/Favourites", "/Tags", "/Tags/Categories", "/Tags/Features",
                             "/Tags/[no Tags]", "/Author", "/Duplicate Names"})
        EXPECT_FALSE(t.at(path)->isDraggable(0)) << path;
    EXPECT_TRUE(t.at("/Tags/Character")->isDraggable(0));
    EXPECT_TRUE(t.at("/Favourites")->isDraggable(1));  // only with Shift
    for (size_t i = 2; i < t.list->getRoot()->childCount(); ++i)  // after "Local" and "User"
        EXPECT_FALSE(t.list->getRoot()->childAt(i)->isExpanded()) << t.list->getRoot()->childAt(i)->getName();

    // The author folders come from the presets' fields, so "/Author/Ann" can be looked up only
    // after the field is set and the tree has been told of the change.
    t.setField("Local/Pads/Pad.vxp", kPresetMetaAuthor, "Ann");
    t.presetListChanged();
    PresetFolder* ann = t.at("/Author/Ann");
    ASSERT_NE(ann, nullptr);
    // The star stands for a count that has not been made yet; updateCount replaces it with the
    // number.
    EXPECT_EQ(ann->getDisplayName(), "Ann (*)");
    ann->updateCount();
    EXPECT_EQ(ann->getDisplayName(), "Ann (1)");
    PresetFolder* cold = t.at("/Tags/Categories/Pads/Cold");
    cold->updateCount();
    EXPECT_EQ(cold->getDisplayName(), "Cold (0)");
    // A tag change marks the count as outdated but does not recount. The star does not return
    // either: a folder that was counted once keeps showing its old number.
    t.list->getRoot()->forEachInTree([](PresetFolder* f) { f->onPresetTagChanged(); });
    EXPECT_TRUE(cold->isCountDirty());
    EXPECT_EQ(cold->getDisplayName(), "Cold (0)") << "the last count shown until the next";

    std::vector<std::string> lines;
    dump(t.at("/Tags"), 0, 0, lines);
    // The grouping folders carry no count at all, while "[no Tags]" lists presets itself and still
    // waits for its first count.
    EXPECT_EQ(lines, (std::vector<std::string>{"Categories", "Features", "Character", "[no Tags] (*)"}));
}

TEST(PresetFixedFolders, TagDescriptionDecidesTheTagFolders) {
    LogCapture quiet;
    struct Case {
        const char* tagList;
        std::vector<std::string> tags;  // children of "Tags"; empty: no "Tags" at all
    };
    // A group missing from the description gets no folder. "[no Tags]" appears as soon as one tag
    // group exists, and with none the whole "Tags" parent is left out, since the favourites alone
    // do not call for it.
    const std::vector<Case> cases = {
        {"Favourites: 3\n", {}},
        {"Favourites: 3\n\nCategories:\n'Bass:Sub'\n\nCharacter:\n'Dark'\n", {"Categories", "Character", "[no Tags]"}},
        {"Favourites: 3\n\nCategories:\n'Bass:Sub'\n\nFeatures:\n'Mono'\n", {"Categories", "Features", "[no Tags]"}},
        // A damaged tags database without "Categories": the others still work.
        {"Favourites: 3\n\nFeatures:\n'Mono'\n", {"Features", "[no Tags]"}},
    };
    for (const Case& c : cases) {
        TreeLibrary t({"Local/A.vxp"}, c.tagList);
        // Three marks are 0, 1 and 2; mark 0 goes to Junk, which leaves 2 folders here.
        EXPECT_EQ(t.at("/Favourites")->childCount(), 2u) << c.tagList;
        ASSERT_NE(t.at("/Junk"), nullptr);
        if (c.tags.empty()) {
            EXPECT_EQ(topLevel(t), (std::vector<std::string>{"Local", "User", "Search History", "Saved Searches",
                                                             "Bank", "Favourites", "Junk", "Author", "Duplicate Names"}));
        } else {
            EXPECT_EQ(childNames(t.at("/Tags")), c.tags) << c.tagList;
        }
    }
}

TEST(PresetFixedFolders, EveryQueryFolderShowsWhatTheDatabaseHolds) {
    LogCapture quiet;
    TreeLibrary t;
    // The values are spread so that the query folders below have something to show: one author
    // with a quote on two presets, authors differing in the case of their first letter, and a bank
    // name with brackets.
    t.setField("Local/Pads/Pad.vxp", kPresetMetaAuthor, "O'Neil");
    t.setField("Local/[Old] Pads/Old.vxp", kPresetMetaAuthor, "O'Neil");
    t.setField("Local/Leads/Lead.vxp", kPresetMetaAuthor, "ann");
    t.setField("Local/Pads 2/Pad.vxp", kPresetMetaAuthor, "Bob");
    t.setField("Local/Pads/Glass.vxp", kPresetMetaBank, "Glass [1]");
    t.setField("Local/[Old] Pads/Pad.vxp", kPresetMetaBank, "Glass [1]");
    t.setField("User/Mine.vxp", kPresetMetaBank, "Mine");
    // Favourites are stored as tags too: mark 0 makes this preset junk, which the author, bank and
    // tag folders then leave out.
    ASSERT_TRUE(t.db->setFavourite(t.id("Local/Leads/Junky.vxp"), 0));
    ASSERT_TRUE(t.db->setFavourite(t.id("Local/Pads/Pad.vxp"), 3));
    ASSERT_TRUE(t.db->setFavourite(t.id("User/Mine.vxp"), 3));
    ASSERT_TRUE(t.db->addTag(t.id("Local/Pads/Glass.vxp"), 30001));
    ASSERT_TRUE(t.db->addTag(t.id("Local/Leads/Lead.vxp"), 40000));
    // This tag has no row of its own below; being at least 20000, it takes the preset out of "[no
    // Tags]". Favourite 3 is below that limit, so "Local/Pads/Pad.vxp" has a tag row and still
    // counts as untagged.
    ASSERT_TRUE(t.db->addTag(t.id("Local/Pads 2/Pad.vxp"), 20001));
    t.presetListChanged();

    // Added to the rows whose folders hide junk. The favourite, Junk and duplicate rows go without
    // it, so a junk preset still counts there.
    const std::string noJunk = " AND p.presetID NOT IN (SELECT presetID FROM tagMap WHERE tagID = 0)";
    // The bracket is left open on purpose; each row appends the tag's number and closes it.
    const std::string tagged = "p.presetID IN (SELECT presetID FROM tagMap WHERE tagID = ";
    struct Case {
        std::string folder;
        std::string sql;
        std::vector<std::string> params;
    };
    const std::vector<Case> cases = {
        {"/Author/O'Neil", "p.author = ?" + noJunk, {"O'Neil"}},
        {"/Author/ann", "p.author = ?" + noJunk, {"ann"}},
        {"/Author/[no Author]", "(p.author IS NULL OR p.author = '')" + noJunk, {}},
        {"/Bank/Glass [1]", "p.bank = ?" + noJunk, {"Glass [1]"}},
        {"/Bank/[no Bank]", "(p.bank IS NULL OR p.bank = '')" + noJunk, {}},
        {"/Favourites/Favourite 3", tagged + "3)", {}},
        {"/Junk", tagged + "0)", {}},
        {"/Tags/Categories/Pads/Warm", tagged + "30001)" + noJunk, {}},
        {"/Tags/Features/Mono", tagged + "40000)" + noJunk, {}},
        {"/Tags/[no Tags]", "p.presetID NOT IN (SELECT presetID FROM tagMap WHERE tagID >= 20000)" + noJunk, {}},
        {"/Duplicate Names", "p.name IN (SELECT name FROM presets GROUP BY name HAVING COUNT(*) > 1)", {}},
    };
    // Authors are listed without regard to case; the empty one is last.
    EXPECT_EQ(childNames(t.at("/Author")), (std::vector<std::string>{"ann", "Bob", "O'Neil", "[no Author]"}));
    EXPECT_EQ(childNames(t.at("/Bank")), (std::vector<std::string>{"Glass [1]", "Mine", "[no Bank]"}));
    for (const Case& c : cases) {
        PresetFolder* folder = t.at(c.folder);
        ASSERT_NE(folder, nullptr) << c.folder;
        const std::vector<std::string> expected = t.oracle(c.sql, c.params);
        // Without this check a row would also pass when folder and oracle both found nothing.
        EXPECT_FALSE(expected.empty()) << c.folder;
        EXPECT_EQ(shown(folder), expected) << c.folder;
        // The count is asked for separately from the list, and the two must not drift apart.
        EXPECT_EQ(folder->countPresets(), static_cast<int32_t>(expected.size())) << c.folder;
    }

    // Narrowed to a folder whose name holds GLOB characters: its own presets
    // only, and "/Local/Pads" leaves "/Local/Pads 2" out.
    for (const std::string root : {"/Local/[Old] Pads", "/Local/Pads"}) {
        t.list->setDisplayRootFolderByPath(root, false);
        // The folders are told of the new root by hand before they are queried again.
        t.list->getRoot()->forEachInTree([](PresetFolder* f) { f->onDisplayRootChanged(); });
        // The oracle compares the path for equality, so brackets have no meaning in it. In a GLOB
        // pattern "[Old]" matches a single character, O, l or d, so an unescaped "/Local/[Old]
        // Pads" would match "/Local/O Pads" and not itself.
        const std::string inRoot = " AND p.path = '" + root + "'";
        for (const Case& c : cases) {
            // The folder is looked up anew for each root, because narrowing can remove it: "ann"
            // has a preset in "Leads" alone and is gone under "/Local/Pads".
            PresetFolder* folder = t.at(c.folder);
            if (!folder || c.folder == "/Duplicate Names") continue;  // a vanished author, or a whole-database rule
            const std::vector<std::string> expected = t.oracle("(" + c.sql + ")" + inRoot, c.params);
            // An empty list is a valid result here, unlike above: the one junk preset lies in
            // "Leads", so "/Junk" is empty under both roots.
            EXPECT_EQ(shown(folder), expected) << root << " " << c.folder;
            EXPECT_EQ(folder->countPresets(), static_cast<int32_t>(expected.size())) << root << " " << c.folder;
        }
    }
    t.list->setDisplayRootFolderByPath("/Local/Pads", false);
    t.list->getRoot()->forEachInTree([](PresetFolder* f) { f->onDisplayRootChanged(); });
    EXPECT_EQ(childNames(t.at("/Author")), (std::vector<std::string>{"O'Neil", "[no Author]"}));
    // Duplicates below the root: names that occur more than once anywhere.
    EXPECT_EQ(shown(t.at("/Duplicate Names")), std::vector<std::string>{"/Local/Pads/Pad"});
    EXPECT_EQ(t.at("/Duplicate Names")->countPresets(), 1);
}

TEST(PresetFixedFolders, ContextMenuActions) {
    LogCapture quiet;
    TreeLibrary t;
    // Adds one search, so that the row "/Search History/0" has a folder to find.
    t.db->getSearchHistory()->addItem("pad", {}, {}, std::nullopt);
    struct Case {
        const char* folder;
        bool recycle;  // addRecycleMenuItem, else addFolderMenuItems
        std::vector<std::string> titles;
        // Checked only when the menu has an item, so the value has no effect in rows with an empty
        // title list.
        bool enabled;
        // Rows that go through addRecycleMenuItem must say false, because the variable keeps its
        // starting value there.
        bool answer;  // of addFolderMenuItems
    };
    const std::vector<Case> cases = {
        {"/Author/[no Author]", true, {"Remove Author from Presets"}, false, false},
        {"/Junk", true, {"Remove All Junk Marks"}, true, false},
        {"/Tags", true, {"Move to Trash"}, false, false},
        {"/Search History", false, {"Clear"}, true, true},
        {"/Saved Searches", false, {}, true, false},
        {"/Search History/0", false, {"Save Search"}, true, true},
        {"/Bank", false, {}, true, false},
    };
    for (const Case& c : cases) {
        PresetFolder* folder = t.at(c.folder);
        ASSERT_NE(folder, nullptr) << c.folder;
        OX_Menu::Menu menu(OX_Menu::Menu::NoViewMan{});
        bool answer = false;
        if (c.recycle)
            folder->addRecycleMenuItem(&menu, nullptr, 0);
        else
            answer = folder->addFolderMenuItems(&menu, nullptr, 0);
        std::vector<std::string> titles;
        for (const auto& item : menu.items) titles.push_back(item->title);
        EXPECT_EQ(titles, c.titles) << c.folder;
        EXPECT_EQ(answer, c.answer) << c.folder;
        // Calling front on an empty vector is undefined, and some rows expect an empty menu.
        if (!menu.items.empty()) {
            const auto* action = dynamic_cast<const OX_Menu::Action*>(menu.items.front().get());
            ASSERT_NE(action, nullptr);
            // Only the Disabled bit of the first item is tested, so other flags may change without
            // breaking the row.
            EXPECT_EQ((action->flags & OX_Menu::Disabled) == 0, c.enabled) << c.folder;
        }
    }
}

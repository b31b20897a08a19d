// Search folders: item folders count and list what their search finds below
// the displayed root; saving a history search (by its action or a drag onto
// the saved searches), deleting and renaming saved searches, and "Clear".
#include <gtest/gtest.h>

#include "OrvexFrame/files/LogCapture.h"
#include "PresetFolderTreeTestKit.h"
#include "presets/OX_PresetSearchFolders.h"
#include "presets/OX_SearchLists.h"

using namespace velorin::test;

namespace {

// Stores one search under a chosen ID, with a creation time made from that ID, so ID 9 gets
// 1700000009 and can be recognised after a move. The insert is checked with EXPECT because a
// failing ASSERT would return without a value, which a function with a result doesn't allow.
std::shared_ptr<OX_Presets::SearchItem> storeSearch(OX_Presets::SearchList& list, int64_t id, const std::string& name,
                                                    const std::string& words) {
    auto item = std::make_shared<OX_Presets::SearchItem>();
    item->ID = id;
    item->created = 1700000000 + id;
    item->name = name;
    item->criteria.searchString = words;
    EXPECT_TRUE(list.insertItem(item));
    return item;
}

// Sorted, so the comparisons below don't depend on the order in which the list keeps its items.
std::vector<int64_t> ids(const OX_Presets::SearchList& list) {
    std::vector<int64_t> out;
    for (const auto& item : list.items()) out.push_back(item->ID);
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(PresetSearchFolders, ItemFoldersShowTheirSearch) {
    LogCapture quiet;
    TreeLibrary t;
    auto& history = *t.db->getSearchHistory();
    // Neither search has a name, so the folder's label has to come from its words, or from a fixed
    // text when there are no words either.
    storeSearch(history, 4, "", "pad");
    storeSearch(history, 5, "", "");
    PresetFolder* pad = t.at("/Search History/4");
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->getBaseDisplayName(), "pad");
    // Until updateCount() has run, the label carries "(*)" in place of a number.
    EXPECT_EQ(pad->getDisplayName(), "pad (*)");
    EXPECT_EQ(shown(pad), t.oracle("p.name LIKE '%pad%'"));
    pad->updateCount();
    EXPECT_EQ(pad->getDisplayName(), "pad (" + std::to_string(t.oracle("p.name LIKE '%pad%'").size()) + ")");
    // No words, path or tags: every preset not junk.
    ASSERT_TRUE(t.db->setFavourite(t.id("Local/Leads/Junky.vxp"), 0));
    // Mark 0 is stored as tag 0, the one the comparison query below excludes, so Junky must be
    // missing from the count.
    PresetFolder* all = t.at("/Search History/5");
    EXPECT_EQ(all->getBaseDisplayName(), "all presets");
    EXPECT_EQ(all->countPresets(),
              static_cast<int32_t>(t.oracle("p.presetID NOT IN (SELECT presetID FROM tagMap WHERE tagID = 0)").size()));
    EXPECT_FALSE(pad->canRename());
    EXPECT_EQ(pad->getMenuEntries(), std::vector<std::string>{"Save Search"});
}

TEST(PresetSearchFolders, SaveSearchMovesAHistorySearchAndSelectsIt) {
    LogCapture quiet;
    TreeLibrary t;
    auto& history = *t.db->getSearchHistory();
    auto& saved = *t.db->getSavedSearches();
    // Taking IDs 0 to 2 makes the ID a moved search receives predictable: the next one is 3.
    for (int64_t id : {0, 1, 2}) storeSearch(saved, id, "Kept " + std::to_string(id), "k");
    storeSearch(history, 9, "Dark pads", "dark");
    storeSearch(history, 8, "", "bright");

    // A saved search cannot be saved again.
    t.at("/Saved Searches/1")->performMenuEntry("Save Search", {});
    EXPECT_EQ(ids(saved), (std::vector<int64_t>{0, 1, 2}));

    t.at("/Search History/9")->performMenuEntry("Save Search", {});
    // The search arrives as 3 and leaves the history; its old ID 9 isn't kept, while name and
    // creation time are.
    EXPECT_EQ(ids(saved), (std::vector<int64_t>{0, 1, 2, 3}));
    EXPECT_EQ(ids(history), std::vector<int64_t>{8});
    const auto stored = saved.findItem(3);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->name, "Dark pads");
    EXPECT_EQ(stored->created, 1700000009);
    // The selection follows the search to its new folder, so the path uses the new ID.
    EXPECT_EQ(t.list->getSelectedFolderPath(), "/Saved Searches/3");
    EXPECT_TRUE(t.at("/Saved Searches/3")->canRename());

    // Dragging: one history search onto the saved searches only.
    {
        Drag drag;
        drag.folder(t.at("/Search History/8"));
        drag.check(t.at("/Saved Searches"));
        // Search 8 was stored without a name, so the drag text quotes its words.
        EXPECT_EQ(drag.core.displayText(), "Save Search 'bright'");
        EXPECT_EQ(drag.check(t.at("/Search History")).text, "Not Allowed");
        Drag saved2;
        saved2.folder(t.at("/Saved Searches/1"));
        EXPECT_EQ(saved2.check(t.at("/Saved Searches")).text, "Not Allowed");
        Drag two;
        // Stored only now, so that a drag of two history searches can be tried; it also stays
        // behind as the one history entry after the drop of search 8.
        storeSearch(history, 7, "", "soft");
        two.folder(t.at("/Search History/8")).folder(t.at("/Search History/7"));
        EXPECT_EQ(two.check(t.at("/Saved Searches")).text, "Not Allowed");
        drag.drop(t.at("/Saved Searches"));
        EXPECT_EQ(ids(history), std::vector<int64_t>{7});
        // Five are 0, 1 and 2, the search saved by the menu and the one just dropped.
        EXPECT_EQ(saved.items().size(), 5u);
    }

    // Renaming and deleting saved searches.
    t.at("/Saved Searches/3")->rename(&t.host, "Darker");
    // Renaming changes the name only. The ID, and with it the folder path used for the delete
    // below, stays 3.
    EXPECT_EQ(saved.findItem(3)->name, "Darker");
    t.at("/Saved Searches/3")->performMenuEntry("Delete", {});
    EXPECT_EQ(saved.findItem(3), nullptr);
    // With its folder gone, the deleted search leaves the parent folder selected.
    EXPECT_EQ(t.list->getSelectedFolderPath(), "/Saved Searches");

    // "Clear" empties the history and nothing else.
    t.at("/Search History")->performMenuEntry("Clear", {});
    EXPECT_TRUE(history.items().empty());
    EXPECT_EQ(t.at("/Search History")->childCount(), 0u);
    EXPECT_EQ(saved.items().size(), 4u);
    // The saved searches ignore "Clear": the four left after the delete are still there.
    t.at("/Saved Searches")->performMenuEntry("Clear", {});
    EXPECT_EQ(saved.items().size(), 4u);
}

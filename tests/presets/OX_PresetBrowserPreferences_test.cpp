// The preset browser's preferences: defaults of a fresh installation, exact
// texts, listeners told only of real changes, and the expansion level.
#include <gtest/gtest.h>

#include "PresetListTestKit.h"
#include "presets/OX_PresetBrowserPreferences.h"

using velorin::test::FakeListHost;

// Nothing is stored in the fake host beforehand, so each value read here is the default that
// applies when a preference has no text yet. Changing a default changes what users without a
// stored choice see.
TEST(PresetBrowserPreferences, FreshInstallationDefaults) {
    FakeListHost host;
    ModulePresetList list(&host, "Velo", "Presets", "main", 0);
    EXPECT_TRUE(list.isPresetInspectorShown());
    EXPECT_TRUE(list.isTagInspectorShown());
    EXPECT_FALSE(list.getShowJunk());
    EXPECT_TRUE(list.getPreferences().get(kAlwaysSaveIntoUserFolder));
    EXPECT_TRUE(list.getPreferences().get(kGenerationalSave));
    EXPECT_TRUE(list.getScanOnStartup());
    EXPECT_FALSE(list.getProfilePresetScan());
    EXPECT_TRUE(list.getHideDuplicateNamesFolder());
    // These seven folders are shown by default, unlike the duplicate names folder checked just
    // above, which starts hidden.
    for (bool hidden : {list.getHideSearchHistoryFolder(), list.getHideSavedSearchesFolder(), list.getHideBankFolder(),
                        list.getHideFavouritesFolder(), list.getHideJunkFolder(), list.getHideTagsFolder(),
                        list.getHideAuthorFolder()})
        EXPECT_FALSE(hidden);
    EXPECT_EQ(list.getFolderExpansionLevel(), 1);
    EXPECT_STREQ(presetBrowserDescriptor(kHideDuplicateNamesFolder).name, "Hide Duplicate Names Folder");
    EXPECT_STREQ(presetBrowserDescriptor(kShowJunk).group, "PresetBrowser");
}

// The texts are stored before the list is built, so this covers the first read at construction,
// not a later change notice.
TEST(PresetBrowserPreferences, StoredTextsCompareExactly) {
    FakeListHost host;
    host.setPreference("PresetBrowser", "ShowPresetInspector", "yes", 0);
    host.setPreference("PresetBrowser", "ShowJunk", "YES", 0);
    ModulePresetList list(&host, "Velo", "Presets", "main", 0);
    // The default here is true, so a text other than "YES" counts as off and does not fall back to
    // the default.
    EXPECT_FALSE(list.isPresetInspectorShown());  // "yes" is not "YES"
    EXPECT_TRUE(list.getShowJunk());
}

// Two values share one host and one descriptor. Setting either has to go through the host, since
// that is how the other one learns of it.
TEST(PresetBrowserPreferences, ListenersHearRealChangesOnly) {
    FakeListHost host;
    const OX_PreferenceDescriptor& d = presetBrowserDescriptor(kHideBankFolder);
    std::vector<bool> heard, heardByOther;
    PreferencesSyncedValue<bool> value(&host, &d, [&](const bool& v) { heard.push_back(v); });
    PreferencesSyncedValue<bool> other(&host, &d, [&](const bool& v) { heardByOther.push_back(v); });
    EXPECT_TRUE(heard.empty());  // not at construction
    EXPECT_TRUE(value.isListeningTo("Hide Bank Folder"));
    EXPECT_FALSE(value.isListeningTo("Hide Tags Folder"));

    // The value in effect is already false by default, so storing "NO" for the first time is no
    // change and calls nobody.
    host.setPreference("PresetBrowser", "Hide Bank Folder", "NO", 0);  // unchanged
    EXPECT_TRUE(heard.empty());
    value.set(true);  // saved and announced: both values follow, each once
    EXPECT_EQ(heard, std::vector<bool>{true});
    EXPECT_EQ(heardByOther, std::vector<bool>{true});
    EXPECT_STREQ(host.store->getPreferenceValue("PresetBrowser", "Hide Bank Folder", 0), "YES");
    // The notice is delivered by hand with a foreign key. Its "NO" would switch the value off if
    // the key were not compared first.
    value.preferenceChanged("Hide Tags Folder", "NO");  // another key
    EXPECT_TRUE(value.get());
    value.set(true);
    EXPECT_EQ(heard.size(), 1u);
}

// Words and digits lead to the same levels: "one down" and "2" both give 2, "three down" and "4"
// both give 4. A large number such as "7" means all levels, 999, and one too long for an int must
// end there as well instead of overflowing. Nothing stored gives the default 1, while unreadable
// text gives -1.
TEST(PresetBrowserPreferences, ExpansionLevels) {
    struct Case {
        const char* text;
        int level;
    };
    for (const Case& c : std::vector<Case>{{nullptr, 1},
                                           {"none", 0},
                                           {"top level only", 1},
                                           {"one down", 2},
                                           {"three down", 4},
                                           {"all levels", 999},
                                           {"2", 2},
                                           {"4", 4},
                                           {"7", 999},
                                           {"123456789012345678901234567890", 999},
                                           {"abc", -1},
                                           {"2a", -1},
                                           {"-1", -1},
                                           {"", -1}})
        EXPECT_EQ(parseFolderExpansionLevel(c.text), c.level) << (c.text ? c.text : "(nothing stored)");
}

TEST(PresetBrowserPreferences, StoredLevelOpensTheTree) {
    FakeListHost host;
    const std::string dir = velorin::test::makeTempDir("levels");
    boost::filesystem::create_directories(dir + "/A/B/C/D");
    ModulePresetList list(&host, "Velo", "Osc", "Osc", 2);
    list.createRootFolder()->addChild(std::make_unique<PresetFSFolder>("Local", dir));
    // The depths are sorted so that the comparison does not depend on the order in which the tree
    // is walked.
    auto expandedDepths = [&] {
        std::vector<int> depths;
        list.getRoot()->forEachInTree([&](PresetFolder* f) {
            if (f->isExpanded()) depths.push_back(f->getDepth());
        });
        std::sort(depths.begin(), depths.end());
        return depths;
    };
    list.storeFolderExpansionLevel(2);  // "one down"
    list.applyFolderExpansionLevel();
    // The tree is a single chain: root 0, "Local" 1, A 2, B 3, C 4, D 5. Level 2 therefore opens
    // root, "Local" and A.
    EXPECT_EQ(expandedDepths(), (std::vector<int>{0, 1, 2}));
    // "abc" parses to -1, yet the root stays open. Applying the level also closes "Local" and A,
    // which the previous step had opened.
    host.setPreference("PresetManager", "Folder Expansion Level", "abc", 1);
    list.applyFolderExpansionLevel();
    EXPECT_EQ(expandedDepths(), std::vector<int>{0});
    list.storeFolderExpansionLevel(5);
    list.applyFolderExpansionLevel();
    EXPECT_EQ(expandedDepths(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

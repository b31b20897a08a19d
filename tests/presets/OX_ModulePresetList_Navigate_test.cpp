// Stepping through presets: within the rows, across folders in display
// order (empty folders passed over), and the fallbacks to the first or last
// preset of the library.
#include <gtest/gtest.h>

#include <algorithm>

#include "PresetDatabaseTestKit.h"
#include "PresetListTestKit.h"
#include "presets/OX_PresetSearchFolders.h"

using velorin::test::MainList;

TEST(PresetStepping, NextAndPreviousWalkTheFolders) {
    MainList m({"Local/A/One.vxp", "Local/A/Two.vxp", "Local/B/Three.vxp", "Local/C/notes.txt", "Local/D/Four.vxp"});
    ModulePresetList& list = *m.list;
    struct Step {
        bool forward;
        int answer;
        const char* current;
        const char* folder;
    };
    // No current preset yet: the first of "Local".
    for (const Step& s : std::vector<Step>{{true, -1, "One", "/Local/A"},
                                           {true, 1, "Two", "/Local/A"},
                                           {true, 0, "Three", "/Local/B"},
                                           {true, 0, "Four", "/Local/D"},  // C has no presets
                                           {false, 0, "Three", "/Local/B"},
                                           {false, 1, "Two", "/Local/A"},
                                           {false, 0, "One", "/Local/A"},
                                           {false, -1, "Four", "/Local/D"}}) {  // wraps to the last
        const int answer = s.forward ? list.selectNextPreset() : list.selectPreviousPreset();
        EXPECT_EQ(answer, s.answer) << s.current;
        EXPECT_EQ(list.getCurrentPresetName(), s.current);
        EXPECT_EQ(list.getSelectedFolderPath(), s.folder) << s.current;
    }
    // Past the last preset of the library: back to the first of "Local".
    EXPECT_EQ(list.selectNextPreset(), -1);
    EXPECT_EQ(list.getCurrentPresetName(), "One");

    EXPECT_EQ(list.getPresetAt(-1), nullptr);
    EXPECT_EQ(list.getPresetAt(static_cast<int>(list.getItems().size())), nullptr);
    EXPECT_EQ(list.getPresetAt(1)->getName(), "Two");
    EXPECT_EQ(list.findPresetByFileName("Two.vxp").second, 1);
    EXPECT_EQ(list.findPresetByFileName("Two.fxp").second, -1);
    EXPECT_TRUE(list.isCurrentPresetListed());
    EXPECT_EQ(list.findFolderOfListedCurrentPreset(), m.at("/Local/A"));
    EXPECT_TRUE(list.loadPresetItemFile(list.getPresetAt(1)));
    EXPECT_EQ(list.getCurrentPresetName(), "One");  // the grid's load leaves the current preset
}

namespace {

// A search folder whose results are the rows of another folder.
class ListingSearch : public PresetSearchItemFolder {
public:
    ListingSearch(PresetFolder* source)
        : PresetSearchItemFolder(std::make_shared<OX_Presets::SearchItem>(OX_Presets::SearchItem{77, 0, "q", {}, "q"})),
          source(source) {}
    std::vector<PresetListItem> getPresets() override { return source->getPresets(); }

private:
    PresetFolder* source;
};

}  // namespace

TEST(PresetStepping, TheEndOfASearchIsAnnouncedBeforeMovingOn) {
    MainList m({"Local/A/One.vxp", "Local/A/Two.vxp"});
    ModulePresetList& list = *m.list;
    PresetFolder* search = list.getRoot()->addChild(std::make_unique<ListingSearch>(m.at("/Local/A")));
    list.setSelectedFolder(search, true);
    ASSERT_EQ(list.getItems().size(), 2u);
    ASSERT_TRUE(list.loadPreset(&list.getItems()[1]));
    m.host.takeMessages();

    EXPECT_EQ(list.selectNextPreset(), -1) << "nothing follows the search: the library's first preset";
    EXPECT_EQ(list.getCurrentPresetName(), "One");
    const std::vector<velorin::test::SentMessage> sent = m.host.takeMessages();
    const auto ended = std::find(sent.begin(), sent.end(),
                                 velorin::test::SentMessage{ModulePresetList::kMessageSearchEnded, 0, "main"});
    ASSERT_NE(ended, sent.end());
    ASSERT_NE(ended + 1, sent.end());
    EXPECT_EQ(ended[1], (velorin::test::SentMessage{ModulePresetList::kMessageSelectedFolderChanged, 0, "main"}));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), *ended), 1);
}

// Tag folders: "[no Tags]" and what counts as a tag there, adding and
// changing tags by drops (database and files agreeing afterwards), drops of
// presets that carry the tag already, removing a tag from selected rows, and
// group folders hiding tags without presets.
#include <gtest/gtest.h>

#include "OrvexFrame/files/LogCapture.h"
#include "PresetFolderTreeTestKit.h"
#include "presets/OX_PresetTagFolders.h"

using namespace velorin::test;

namespace {

bool hasTag(TreeLibrary& t, const std::string& relative, int64_t tag) { return t.db->hasTag(t.id(relative), tag); }

}  // namespace

TEST(PresetTagFolders, UntaggedFolderCountsTagsFromTheSecondCategoryGroupOn) {
    LogCapture quiet;
    TreeLibrary t;
    ASSERT_TRUE(t.db->addTag(t.id("Local/Pads/Pad.vxp"), 10005));
    ASSERT_TRUE(t.db->setFavourite(t.id("Local/Pads/Pad.vxp"), 2));
    ASSERT_TRUE(t.db->addTag(t.id("Local/Pads/Glass.vxp"), 30001));
    PresetFolder* untagged = t.at("/Tags/[no Tags]");
    const std::vector<std::string> rows = shown(untagged);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "/Local/Pads/Pad"), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "/Local/Pads/Glass"), rows.end());

    // A preset with a first-group tag counts as tagged for the drop, which
    // removes every tag from 10000 up and keeps the favourite mark.
    Drag drag;
    drag.file(t.file("Local/Pads/Pad.vxp"), *t.list).file(t.file("Local/Pads/Glass.vxp"), *t.list);
    const OX_DragDrop::DropStatus status = drag.check(untagged);
    EXPECT_EQ(status.text, "Remove All Tags");
    EXPECT_EQ(status.validItemCount, 2);
    drag.drop(untagged);
    EXPECT_FALSE(hasTag(t, "Local/Pads/Pad.vxp", 10005));
    EXPECT_FALSE(hasTag(t, "Local/Pads/Glass.vxp", 30001));
    EXPECT_EQ(t.db->getPresetInfo(t.id("Local/Pads/Pad.vxp"))->mark, 2);

    // Nothing tagged any more: nothing to remove.
    EXPECT_EQ(drag.check(untagged).text, "Not Allowed");
}

TEST(PresetTagFolders, AddAndChangeDrops) {
    LogCapture quiet;
    TreeLibrary t;
    PresetFolder* sub = t.at("/Tags/Categories/Bass/Sub");
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->getTagID(), std::optional<int64_t>(20001));
    ASSERT_TRUE(t.db->addTag(t.id("Local/Pads/Pad.vxp"), 20001));
    ASSERT_TRUE(t.db->addTag(t.id("Local/Pads/Glass.vxp"), 20001));

    // Both carry the tag already: explained, nothing allowed.
    {
        Drag drag;
        drag.file(t.file("Local/Pads/Pad.vxp"), *t.list).file(t.file("Local/Pads/Glass.vxp"), *t.list);
        const OX_DragDrop::DropStatus status = drag.check(sub);
        EXPECT_EQ(status.validItemCount, 0);
        EXPECT_EQ(status.operation, 0);
        EXPECT_EQ(drag.core.displayText(), "Presets have already Tag Sub");
    }
    // Add: other tags stay.
    ASSERT_TRUE(t.db->addTag(t.id("Local/Leads/Lead.vxp"), 20002));
    {
        Drag drag;
        drag.file(t.file("Local/Leads/Lead.vxp"), *t.list);
        drag.check(sub);
        EXPECT_EQ(drag.core.displayText(), "Add Tag Sub");
        drag.drop(sub);
        EXPECT_TRUE(hasTag(t, "Local/Leads/Lead.vxp", 20001));
        EXPECT_TRUE(hasTag(t, "Local/Leads/Lead.vxp", 20002));
    }
    // Change (the Option key): the other tags of the sibling groups under
    // "Categories" go, tags of other parents stay; the file follows the rows.
    ASSERT_TRUE(t.db->addTag(t.id("Local/Pads 2/Pad.vxp"), 20002));
    ASSERT_TRUE(t.db->addTag(t.id("Local/Pads 2/Pad.vxp"), 30002));
    ASSERT_TRUE(t.db->addTag(t.id("Local/Pads 2/Pad.vxp"), 40000));
    {
        Drag drag(0xff, OX_DragDrop::OptionKey);
        drag.file(t.file("Local/Pads 2/Pad.vxp"), *t.list);
        drag.check(sub);
        EXPECT_EQ(drag.core.displayText(), "Change Tag To Sub");
        drag.drop(sub);
        EXPECT_TRUE(hasTag(t, "Local/Pads 2/Pad.vxp", 20001));
        EXPECT_FALSE(hasTag(t, "Local/Pads 2/Pad.vxp", 20002));
        EXPECT_FALSE(hasTag(t, "Local/Pads 2/Pad.vxp", 30002));
        EXPECT_TRUE(hasTag(t, "Local/Pads 2/Pad.vxp", 40000));
        const std::string text = readFile(t.file("Local/Pads 2/Pad.vxp"));
        EXPECT_NE(text.find("Sub"), std::string::npos) << text;
        EXPECT_EQ(text.find("Synth"), std::string::npos) << text;
        EXPECT_EQ(text.find("Cold"), std::string::npos) << text;
    }
    // Removing the tag from selected rows.
    t.list->setSelectedFolder(sub, true);
    std::vector<PresetListItem*> selected;
    for (const PresetListItem& row : t.list->getItems())
        if (row.getName() == "Pad") selected.push_back(const_cast<PresetListItem*>(&row));
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(sub->getRemoveLabel(), "Remove Tag 'Sub'");
    sub->removePresets(selected);
    EXPECT_FALSE(hasTag(t, "Local/Pads/Pad.vxp", 20001));
    EXPECT_TRUE(hasTag(t, "Local/Pads/Glass.vxp", 20001));
}

TEST(PresetTagFolders, GroupShownAsTagFolderHidesEmptyTags) {
    LogCapture quiet;
    TreeLibrary t;
    auto group = PresetTagFolder::constructWithTagId(30000, "Pads");
    const OX_Tags::Description& description = t.db->getTagsDescription();
    for (const OX_Tags::Tag& tag : description.findGroup(3)->tags) group->addChild(std::make_unique<PresetTagFolder>(tag, false));
    PresetFolder* folder = t.list->getRoot()->addChild(std::move(group));
    ASSERT_TRUE(t.db->addTag(t.id("Local/Pads/Glass.vxp"), 30001));
    for (PresetFolder* child : std::vector<PresetFolder*>{folder->childAt(0), folder->childAt(1), folder->childAt(2)})
        child->updateCount();
    std::vector<std::string> names;
    for (PresetFolder* f : folder->getChildFolders()) names.push_back(f->getName());
    EXPECT_EQ(names, std::vector<std::string>{"Warm"});
    EXPECT_EQ(folder->childCount(), 3u);
}

TEST(PresetTagFolders, DuplicateNamesFollowNameChangesOnly) {
    LogCapture quiet;
    TreeLibrary t;
    PresetFolder* duplicates = t.at("/Duplicate Names");
    duplicates->updateCount();
    EXPECT_EQ(duplicates->getDisplayName(), "Duplicate Names (3)");
    duplicates->onPresetTagChanged();
    EXPECT_FALSE(duplicates->isCountDirty());
    duplicates->onPresetMetaDataChanged(kPresetMetaAuthor);
    EXPECT_FALSE(duplicates->isCountDirty());
    duplicates->onPresetMetaDataChanged(kPresetMetaName);
    EXPECT_TRUE(duplicates->isCountDirty());
    EXPECT_EQ(duplicates->getDisplayName(), "Duplicate Names (3)") << "the last count shown until the next";
    duplicates->setHidden(true);
    EXPECT_TRUE(t.list->getHideDuplicateNamesFolder());
}

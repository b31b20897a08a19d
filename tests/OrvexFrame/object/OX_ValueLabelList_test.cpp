// Value label lists: found by list name and owner, an unowned list serving
// every owner, lookups by value.
#include "OrvexFrame/object/OX_ValueLabelList.h"

#include <gtest/gtest.h>

TEST(ValueLabelList, FindByNameAndOwner) {
    const OX_ValueLabelList* shared = OX_ValueLabelList::registerList("", "VLShared", {{-1, "Head"}, {4, "Four"}});
    const OX_ValueLabelList* mine = OX_ValueLabelList::registerList("VLProduct", "VLShared", {{1, "One"}});
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(OX_ValueLabelList::find("VLShared", "VLProduct"), mine);
    EXPECT_EQ(OX_ValueLabelList::find("VLShared", "OtherProduct"), shared);
    EXPECT_EQ(OX_ValueLabelList::find("VLShared", nullptr), shared);
    EXPECT_EQ(OX_ValueLabelList::find("vlshared", "VLProduct"), nullptr);  // exact names
    EXPECT_EQ(OX_ValueLabelList::find(nullptr, "VLProduct"), nullptr);
    EXPECT_EQ(OX_ValueLabelList::find("VLNone", "VLProduct"), nullptr);
    ASSERT_NE(shared->findByValue(4), nullptr);
    EXPECT_EQ(shared->findByValue(4)->label, "Four");
    EXPECT_EQ(shared->findByValue(5), nullptr);
    EXPECT_EQ(mine->getOwner(), "VLProduct");
}

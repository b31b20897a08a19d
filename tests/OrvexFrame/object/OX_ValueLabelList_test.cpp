// Value label lists: found by list name and owner, an unowned list serving
// every owner, lookups by value.
#include "OrvexFrame/object/OX_ValueLabelList.h"

#include <gtest/gtest.h>

#include <string>

#include "OrvexFrame/std/OX_Abbreviation.h"

// The list of the asking owner wins although the shared one was registered first under the same
// name. Another owner, or a null one, falls back to the shared list; a null or unknown list name
// finds nothing.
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

// Negative values are headings: the neighbour lookups step over them, yet an abbreviation can
// still find one, as "b" finds Basic. Letters must appear in order, beginning with the label's
// first, and case is ignored. Where several labels fit, the earlier match wins: "sa" fits Saw with
// its a at position 1 and Square with its a at 3, so Saw is taken.
TEST(ValueLabelList, AbbreviationsAndSelectableNeighbours) {
    const OX_ValueLabelList* waves = OX_ValueLabelList::registerList(
        "", "VLWaves", {{-1, "Basic"}, {0, "Sine"}, {1, "Saw"}, {-2, "More"}, {2, "Square"}, {-3, "End"}});
    ASSERT_NE(waves, nullptr);
    struct Case {
        const char* typed;
        const char* label;  // null: none
    };
    const Case cases[] = {
        {"s", "Sine"}, {"sa", "Saw"}, {"se", "Sine"}, {"sq", "Square"}, {"SQ", "Square"},
        {"i", nullptr},  // "i" is in Sine, but not first
        {"sz", nullptr}, {"b", "Basic"},
    };
    for (const Case& c : cases) {
        const OX_ValueLabelList::Entry* e = waves->findByAbbreviation(c.typed);
        if (c.label) {
            ASSERT_NE(e, nullptr) << c.typed;
            EXPECT_EQ(e->label, c.label) << c.typed;
        } else {
            EXPECT_EQ(e, nullptr) << c.typed;
        }
    }
    // The e of Square stands at position 5, behind the e of Sine at 3, which is why "se" finds
    // Sine.
    EXPECT_EQ(OX_STD::abbreviationScore("Square", "se"), 5);
    EXPECT_EQ(OX_STD::abbreviationScore("", ""), 1);
    EXPECT_EQ(OX_STD::abbreviationScore("a", ""), 0);
    // A match landing at position 64 or later does not count.
    const std::string longLabel = "x" + std::string(62, '-') + "yz";
    // The x is at position 0 and the 62 dashes fill 1 to 62, which puts y at 63 and z at 64, one
    // on each side of the limit.
    const OX_ValueLabelList* longList = OX_ValueLabelList::registerList("", "VLLong", {{0, longLabel}});
    EXPECT_NE(longList->findByAbbreviation("xy"), nullptr);  // position 63
    EXPECT_EQ(longList->findByAbbreviation("xz"), nullptr);  // position 64

    EXPECT_EQ(waves->nextSelectable(1)->value, 2);  // skips the heading
    EXPECT_EQ(waves->nextSelectable(2), nullptr);   // no wrap-around
    // 7 is not in the list, so there is no place to step on from and the answer is null.
    EXPECT_EQ(waves->nextSelectable(7), nullptr);
    EXPECT_EQ(waves->previousSelectable(2)->value, 1);
    // Sine has just the heading Basic before it, so nothing selectable is left in that direction.
    EXPECT_EQ(waves->previousSelectable(0), nullptr);
    EXPECT_EQ(waves->toOptionalLabel(1)->label, "Saw");
    EXPECT_FALSE(waves->toOptionalLabel(9).has_value());
}

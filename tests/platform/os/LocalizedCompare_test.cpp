#include "platform/os/LocalizedCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(LocalizedCompare, OrdersNamesTheWayAFileBrowserDoes) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"a 2.vxp", "a 10.vxp", -1},
        {"a 10.vxp", "a 2.vxp", 1},
        {"Bass", "bass", -1},             // equal but for case: ordered by bytes, never 0
        {"bass", "Bass", 1},
        {"Bass", "Bass", 0},
        {"apple", "Banana", -1},          // case-insensitive
        {"x007", "x7", 1},                // equal values: fewer leading zeros first
        {"x7", "x007", -1},
        {"x99999999999999999999", "x100000000000000000000", -1},  // longer than any integer
        {"\xef\xbc\xa1", "A", 1},         // full-width A equals A, bytes break the tie
        {"\xef\xbc\xa1" "1", "B", -1},    // ...and sorts among the plain letters
        {"file", "file 2", -1},
        {"", "a", -1},
        {"\xff", "a", 1},                 // invalid UTF-8 still compares
    };
    for (const Case& c : cases) {
        const int r = compareLocalizedStandard(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
        // Sorting with keys folded once gives the same answer.
        EXPECT_EQ(compareLocalizedSortKeys(localizedSortKey(c.a), c.a, localizedSortKey(c.b), c.b), r)
            << c.a << " vs " << c.b;
    }
    std::vector<std::string> names = {"b.vxp", "a 10.vxp", "A 3.vxp", "a 2.vxp", "a 1.vxp"};
    std::sort(names.begin(), names.end(),
              [](const std::string& x, const std::string& y) { return compareLocalizedStandard(x, y) < 0; });
    EXPECT_EQ(names, (std::vector<std::string>{"a 1.vxp", "a 2.vxp", "A 3.vxp", "a 10.vxp", "b.vxp"}));
}

// The natural name order the preset rows and folders are sorted by.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_PlatformConvert.h"

TEST(CompareNaturally, OrdersAsTheFileBrowser) {
    std::vector<std::string> names = {"Lead 10", "lead 2", "Beta", "alpha", "Ｌｅａｄ 3", "Lead 2", "Lead 02", ""};
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return OX_PlatformConvert::compareNaturally(a, b) < 0; });
    // Digit runs by value, case and width folded, ties by the bytes.
    EXPECT_EQ(names, (std::vector<std::string>{"", "alpha", "Beta", "Lead 2", "lead 2", "Lead 02", "Ｌｅａｄ 3",
                                               "Lead 10"}));
    EXPECT_EQ(OX_PlatformConvert::compareNaturally("Lead", "Lead"), 0);
    EXPECT_LT(OX_PlatformConvert::compareNaturally(nullptr, "a"), 0);
    EXPECT_EQ(OX_PlatformConvert::compareNaturally(static_cast<const char*>(nullptr), ""), 0);
}

// The built-in default patch is data/Default.vxp byte for byte: the file the
// factory presets start from and the one users read to see what a patch
// file holds.
#include "product/Velorin_DefaultPatch.h"

#include <gtest/gtest.h>

#include <string>

#include "TestEnv.h"

TEST(DefaultPatch, TheBuiltInTextIsTheDataFile) {
    const std::string file = velorin::test::readFile(velorin::test::dataPath("Default.vxp"));
    ASSERT_FALSE(file.empty()) << velorin::test::dataPath("Default.vxp");
    const std::string builtIn(Velorin_DefaultPatch::text(), static_cast<size_t>(Velorin_DefaultPatch::length()));
    EXPECT_EQ(file, builtIn);
    EXPECT_EQ(Velorin_DefaultPatch::text()[Velorin_DefaultPatch::length()], '\0');
}

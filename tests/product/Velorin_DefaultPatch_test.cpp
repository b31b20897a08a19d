// The built-in default patch and its copy among the fixtures, which seeds
// the patch reader's fuzz target and shows users what a patch file holds.
#include "product/Velorin_DefaultPatch.h"

#include <gtest/gtest.h>

#include <string>

#include "TestEnv.h"

TEST(DefaultPatch, TheFixtureIsTheBuiltInText) {
    const std::string fixture = velorin::test::readFile(velorin::test::fixturePath("patches/default.vxp"));
    const std::string builtIn(Velorin_DefaultPatch::text(), static_cast<size_t>(Velorin_DefaultPatch::length()));
    EXPECT_EQ(fixture, builtIn) << "copy the new default patch to tests/fixtures/patches/default.vxp";
}

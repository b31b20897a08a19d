// The golden comparison's update mode, which scripts/regen runs: a golden it
// cannot write fails rather than passing as regenerated.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "GoldenImage.h"
#include "TestEnv.h"

TEST(GoldenImage, AGoldenThatCannotBeWrittenFailsWhenUpdating) {
    const char* was = std::getenv("VELORIN_UPDATE_GOLDEN");
    const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
    setenv("VELORIN_UPDATE_GOLDEN", "1", 1);
    uint8_t pixels[4 * 4 * 4] = {};
    // Its folder's parent is missing, and the writer makes the last folder only.
    const ::testing::AssertionResult written =
        velorin::test::matchesGolden({pixels, 4, 4, 4}, "no-such-folder/none/golden.png");
    if (saved)
        setenv("VELORIN_UPDATE_GOLDEN", saved->c_str(), 1);
    else
        unsetenv("VELORIN_UPDATE_GOLDEN");
    EXPECT_FALSE(written);
    EXPECT_NE(std::string(written.message()).find("could not write golden"), std::string::npos) << written.message();
    EXPECT_FALSE(std::filesystem::exists(velorin::test::fixturePath("no-such-folder")));
}

#include "presets/OX_ProductCompatibility.h"

#include <gtest/gtest.h>

TEST(ProductCompatibility, ProductsAndModulesFitByTheTables) {
    struct Case {
        const char *expectedProduct, *fileProduct, *expectedModule, *fileModule;
        int result;
    };
    const Case cases[] = {
        {"Velorin", "Velorin", "main", "main", 0},
        {"Velorin", "VelorinSE", "main", "main", 0},     // an edition's patch loads in the full product
        {"VelorinSE", "Velorin", "main", "main", 1},     // not the other way round
        {"StrionDK", "Strion2", "main", "main", 0},
        {"Velorin", "Other", "main", "main", 1},
        {"Velorin", "Velorin", "Filter", "Filter", 0},
        {"Velorin", "Velorin", "Filter", "Osc", 2},
        {"Velorin", "Velorin", "Filter", "main", 2},     // a patch is no module preset
        {"Velorin", "Velorin", "main", "Filter", 2},
        {"Strion2", "Strionify", "Env", "Env", 0},       // sibling products share module presets
        {"Strion2", "Strionify", "Env", "LFO", 2},
        {"Velorin", "StrionDK", "Tuning", "Tuning", 0},  // any product's tunings
        {"Velorin", "VelorinSE", "Filter", "Filter", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OX_Parser::compareProductModule(c.expectedProduct, c.fileProduct, c.expectedModule, c.fileModule),
                  c.result)
            << c.expectedProduct << "/" << c.expectedModule << " <- " << c.fileProduct << "/" << c.fileModule;
}

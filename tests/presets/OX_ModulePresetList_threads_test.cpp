// The main list reads its rows and counts on the main thread while the
// database's scan thread rewrites them; the ready report then shows them all.
#include <gtest/gtest.h>

#include "PresetListTestKit.h"

TEST(ModulePresetListThreads, RowsAreReadWhileAScanRuns) {
    std::vector<std::string> files;
    for (int folder = 0; folder < 4; ++folder)
        for (int preset = 0; preset < 40; ++preset)
            files.push_back("Local/F" + std::to_string(folder) + "/P" + std::to_string(preset) + ".vxp");
    std::vector<const char*> names;
    for (const std::string& f : files) names.push_back(f.c_str());
    velorin::test::MainList m(names);
    m.select("/Local/F1");
    ASSERT_EQ(m.list->getItems().size(), 40u);

    ASSERT_TRUE(m.db->startScan(false, false, false));
    // Whatever the scan has written so far, the list stays consistent.
    for (int round = 0; round < 20; ++round) {
        m.list->rebuildPresetList(false);
        for (const char* path : {"/Local/F0", "/Local/F2", "/Local/F3"}) {
            if (PresetFolder* f = m.at(path)) {
                EXPECT_LE(f->countPresets(), 40);
            }
        }
        EXPECT_LE(m.list->getItems().size(), 40u);
    }
    m.db->waitForScan();
    m.db->timerCallback();
    EXPECT_EQ(m.list->getSelectedFolderPath(), "/Local/F1");
    EXPECT_EQ(m.list->getItems().size(), 40u);
    EXPECT_EQ(m.at("/Local/F3")->countPresets(), 40);
}

// A preset list following its database: states as messages, the one rebuild
// at the end of a scan that keeps what the user expanded and selected, the
// fallback to "Local", searches found again after the lists changed, folder
// batches, the re-entrancy guard of selection, the outdated-preset warning
// and the instance flag around saving.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "PresetDatabaseTestKit.h"
#include "PresetListTestKit.h"
#include "presets/OX_PresetSearchFolders.h"

namespace fs = boost::filesystem;
using velorin::test::FakeListHost;
using velorin::test::MainList;
using velorin::test::SentMessage;
using Messages = std::vector<SentMessage>;

TEST(ModulePresetList, FreshList) {
    FakeListHost host;
    ModulePresetList list(&host, "Velo", "Presets", "main", 0);
    EXPECT_EQ(list.getCurrentPresetName(), "...");
    EXPECT_EQ(list.getCurrentPresetExtension(), "host");
    EXPECT_EQ(host.timerClients, std::vector<OX_Presets::TimerClient*>{&list});
    PresetRootFolder* root = list.createRootFolder();
    EXPECT_EQ(list.getSelectedFolderPath(), "/");
    EXPECT_EQ(list.getDisplayRootFolder(), root);
    EXPECT_TRUE(list.getItems().empty());
    EXPECT_TRUE(list.timerCallback());
}

TEST(ModulePresetList, DatabaseStatesBecomeMessages) {
    MainList m({"Local/Bass/Sub.vxp"});
    ModulePresetList& list = *m.list;
    m.host.takeMessages();
    struct Case {
        int32_t state;
        Messages sent;
    };
    for (const Case& c : std::vector<Case>{{0, {}},
                                           {1, {}},
                                           {2, {{122, 0, "Presets"}}},
                                           {3, {{122, 1, "Presets"}}},
                                           {4, {{122, 2, "Presets"}}},
                                           {5, {{123, 0, "Presets"}}}}) {
        list.handleDatabaseState(m.db.get(), c.state, false);
        EXPECT_EQ(m.host.takeMessages(), c.sent) << c.state;
    }
    EXPECT_TRUE(list.isFolderTreeDirty());
    m.host.databaseReady = false;
    list.handleDatabaseState(m.db.get(), 6, false);
    EXPECT_FALSE(list.isFolderTreeDirty());
    EXPECT_EQ(m.host.takeMessages().back(), (SentMessage{121, 0, "Presets"}));
    EXPECT_TRUE(m.host.databaseReady);
    // Nothing to rebuild: 121 only when announced; the flag is set either way.
    list.handleDatabaseState(m.db.get(), 6, false);
    EXPECT_EQ(m.host.takeMessages(), Messages{});
    list.handleDatabaseState(m.db.get(), 6, true);
    EXPECT_EQ(m.host.takeMessages(), (Messages{{121, 0, "Presets"}}));
}

TEST(ModulePresetList, AScanEndsInOneRebuildThatKeepsExpansionAndSelection) {
    MainList m({"Local/A/A1/Deep.vxp", "Local/B/Bass.vxp", "Local/C/C1/Pad.vxp", "User/Mine.vxp"});
    ModulePresetList& list = *m.list;
    m.select("/Local/B");
    m.at("/Local/A/A1")->setExpanded(true);
    m.at("/Local/A")->setExpanded(true);
    // A rebuilt tree is told by a mark on the old folder that a new one lacks
    // (not by its address: a new folder may well take the freed one's).
    const bool unmarked = m.at("/Local/A")->isDraggable(0);
    m.at("/Local/A")->setDraggable(!unmarked);
    m.host.takeMessages();

    ASSERT_TRUE(m.db->startScan(false, false, false));  // reports 2 at once
    list.handleDatabaseState(m.db.get(), 3, false);     // as the timer reports parsing
    EXPECT_EQ(m.at("/Local/A")->isDraggable(0), !unmarked);  // no rebuild while scanning
    m.db->waitForScan();
    m.db->timerCallback();  // reports 6

    const Messages sent = m.host.takeMessages();
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], (SentMessage{122, 0, "Presets"}));
    EXPECT_EQ(sent[1], (SentMessage{122, 1, "Presets"}));
    EXPECT_EQ(sent.back(), (SentMessage{121, 0, "Presets"}));
    EXPECT_EQ(m.at("/Local/A")->isDraggable(0), unmarked);  // rebuilt
    EXPECT_TRUE(m.at("/Local/A/A1")->isExpanded());  // opened by the user, deeper than the level
    EXPECT_TRUE(m.at("/Local")->isExpanded());        // the level ("top level only")
    EXPECT_FALSE(m.at("/Local/C")->isExpanded());
    EXPECT_EQ(list.getSelectedFolderPath(), "/Local/B");
    ASSERT_EQ(list.getItems().size(), 1u);
    EXPECT_EQ(list.getItems()[0].getName(), "Bass");

    m.at("/Local/A")->setDraggable(!unmarked);
    m.db->timerCallback();  // nothing new: no second rebuild
    EXPECT_EQ(m.at("/Local/A")->isDraggable(0), !unmarked);
}

TEST(ModulePresetList, AVanishedSelectionFallsBackToLocal) {
    MainList m({"Local/A/a.vxp", "Local/B/b.vxp"});
    m.select("/Local/B");
    fs::remove_all(m.lib.local + "/B");
    ASSERT_TRUE(m.db->startScan(false, false, false));
    m.db->waitForScan();
    m.db->timerCallback();
    EXPECT_EQ(m.at("/Local/B"), nullptr);
    EXPECT_EQ(m.list->getSelectedFolderPath(), "/Local");
}

TEST(ModulePresetList, ASelectedSearchIsFoundAgainAfterTheListsChanged) {
    MainList m({"Local/Bass.vxp"});
    ModulePresetList& list = *m.list;
    auto history = m.db->getSearchHistory();
    list.getRoot()->addChild(std::make_unique<PresetSearchFolder>(history, PresetSearchFolder::kSearchHistory));
    const auto first = history->addItem("bass", {}, {}, std::nullopt);
    ASSERT_NE(first, nullptr);
    const std::string path = "/Search History/" + std::to_string(first->ID);
    ASSERT_NE(m.at(path), nullptr);  // the folder followed the list
    m.select(path);
    m.host.takeMessages();

    // Another search: the selected one keeps its folder.
    history->addItem("pad", {}, {}, std::nullopt);
    EXPECT_EQ(list.getSelectedFolderPath(), path);
    EXPECT_NE(std::find(m.host.messages.begin(), m.host.messages.end(), SentMessage{115, 0, "Presets"}),
              m.host.messages.end());

    // The same search run again moves to a new item (the browser drops the
    // older duplicate): the new item's folder is selected.
    const auto again = history->addItem("bass", {}, {}, std::nullopt);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->ID, first->ID);
    history->removeDuplicatesOf(again->ID);
    ASSERT_EQ(history->findItem(first->ID), nullptr);
    EXPECT_EQ(list.getSelectedFolderPath(), "/Search History/" + std::to_string(again->ID));

    // The search is gone altogether: "Local".
    history->removeItem(again->ID);
    m.db->notifySearchListChanged();
    EXPECT_EQ(list.getSelectedFolderPath(), "/Local");
}

TEST(ModulePresetList, FolderBatchesRefreshWhatChanged) {
    FakeListHost host;
    const std::string dir = velorin::test::makeTempDir("module");
    ModulePresetList list(&host, "Velo", "Osc", "Osc", 2);
    list.createRootFolder()->addChild(std::make_unique<PresetFSFolder>("Local", dir));
    list.setSelectedFolder(list.findFolderByDBPath("/Local"), false);
    using Event = std::function<void(ModulePresetList&)>;
    struct Case {
        const char* what;
        Event event;
        std::vector<int32_t> sent;
    };
    const fs::path p = dir + "/x";
    for (const Case& c : std::vector<Case>{
             {"file modified", [&](ModulePresetList& l) { l.pathModified(p, false); }, {71}},
             {"file created", [&](ModulePresetList& l) { l.pathCreated(p, false); }, {72, 71}},
             {"file moved", [&](ModulePresetList& l) { l.pathMoved(p, p, false); }, {72, 71}},
             {"folder removed", [&](ModulePresetList& l) { l.pathRemoved(p, true); }, {73}},
             {"nothing", [](ModulePresetList&) {}, {}}}) {
        host.takeMessages();
        list.eventBatchBegin();
        c.event(list);
        list.eventBatchEnd(false);
        std::vector<int32_t> codes;
        for (const auto& m : host.takeMessages())
            if (m.message != ModulePresetList::kMessageRowsOrMarksChanged) codes.push_back(m.message);
        EXPECT_EQ(codes, c.sent) << c.what;
    }
    list.eventBatchBegin();
    list.eventBatchEnd(true);  // inconclusive: everything
    std::vector<int32_t> codes;
    for (const auto& m : host.takeMessages()) codes.push_back(m.message);
    EXPECT_EQ(codes, (std::vector<int32_t>{73, 72, 71}));

    // A folder made on disk appears after the batch.
    fs::create_directories(dir + "/New");
    list.eventBatchBegin();
    list.pathCreated(dir + "/New", true);
    list.eventBatchEnd(false);
    EXPECT_NE(list.findFolderByDBPath("/Local/New"), nullptr);
}

TEST(ModulePresetList, ASelectionDuringASelectionIsIgnored) {
    class Nested : public PresetVirtualFolder {
    public:
        using PresetVirtualFolder::PresetVirtualFolder;
        std::vector<PresetListItem> getPresets() override {
            if (other) getPresetList()->setSelectedFolder(other, true);
            return {};
        }
        PresetFolder* other = nullptr;
    };
    FakeListHost host;
    ModulePresetList list(&host, "Velo", "Presets", "main", 0);
    PresetRootFolder* root = list.createRootFolder();
    auto* nested = root->adoptChild(std::make_unique<Nested>("Nested"));
    nested->other = root->addChild(std::make_unique<PresetVirtualFolder>("Other"));
    list.setSelectedFolder(nested, true);
    EXPECT_EQ(list.getSelectedFolderPath(), "/Nested");
    list.setSelectedFolder(nested->other, false);  // the guard is gone again
    EXPECT_EQ(list.getSelectedFolderPath(), "/Other");
    // Without a database the notifications reach the list itself.
    EXPECT_TRUE(host.sent(ModulePresetList::kMessagePresetListChanged));
    EXPECT_TRUE(host.sent(ModulePresetList::kMessageSelectedFolderChanged));
}

TEST(ModulePresetList, ShowJunkFollowsEveryListOfTheProduct) {
    FakeListHost host;
    FakeListHost otherEditor(host);
    ModulePresetList mine(&host, "Velo", "Presets", "main", 0);
    ModulePresetList theirs(&otherEditor, "Velo", "Presets", "main", 0);
    mine.createRootFolder();
    theirs.createRootFolder();
    host.takeMessages();
    theirs.toggleShowJunk();
    EXPECT_TRUE(mine.getShowJunk());
    EXPECT_TRUE(host.sent(ModulePresetList::kMessagePresetDisplayChanged));
    host.takeMessages();
    otherEditor.setPreference("PresetBrowser", "ShowJunk", "YES", 0);  // unchanged: nothing
    EXPECT_EQ(host.takeMessages(), Messages{});
}

TEST(ModulePresetList, OutdatedPresetsWarnOncePerIdleStep) {
    FakeListHost host;
    ModulePresetList list(&host, "Velo", "Presets", "main", 0);
    list._checkIfPresetIsOutdated();  // no such parameter
    host.numbers["outDtd"] = 0;
    list._checkIfPresetIsOutdated();
    EXPECT_TRUE(host.tasks.empty());
    host.numbers["outDtd"] = 1;
    list._checkIfPresetIsOutdated();
    list._checkIfPresetIsOutdated();
    ASSERT_EQ(host.tasks.size(), 1u);
    EXPECT_EQ(host.tasks[0].kind, 1);
    host.runIdleStep();
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0].title, "Plug-In too old for Preset!");
    EXPECT_EQ(host.alerts[0].message,
              "This preset was created with a much newer software version. It may not sound as intended.");
    list._checkIfPresetIsOutdated();
    EXPECT_EQ(host.tasks.size(), 1u);  // the next idle step warns again
}

TEST(ModulePresetList, InstanceFlagIsClearedOnEveryWayOut) {
    FakeListHost host;
    { MPL_detail::InstanceFlagScope saving(&host); }
    EXPECT_EQ(host.instanceFlag, (std::vector<int>{1, 0}));
    host.instanceFlag.clear();
    try {
        MPL_detail::InstanceFlagScope saving(&host);
        EXPECT_EQ(host.instanceFlag, std::vector<int>{1});
        throw std::runtime_error("the engine gave no state");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(host.instanceFlag, (std::vector<int>{1, 0}));
}

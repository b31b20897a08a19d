// The search history and the saved searches: limits, IDs, stored NULLs,
// predefined searches installed once, order after reloading and renaming.
#include <gtest/gtest.h>

#include "OrvexFrame/files/LogCapture.h"
#include "PresetDatabaseTestKit.h"
#include "presets/OX_SearchLists.h"
#include "presets/OX_Sqlite.h"

using velorin::test::PresetLibrary;

namespace {

struct Boxes : OX_Presets::UserMessages {
    std::vector<std::string> shown;
    void showMessageBox(const std::string& title, const std::string& text, int, int) override {
        shown.push_back(title + "|" + text);
    }
};

std::unique_ptr<OX_Presets::Database> opened(const PresetLibrary& lib) {
    auto db = lib.make();
    lib.open(*db);
    db->waitForScan();
    db->timerCallback();
    return db;
}

void writeSearches(const PresetLibrary& lib, const std::string& items) {
    velorin::test::writeFile(lib.folder + "/Velorin_Presets_PredefinedSearches.json",
                             R"({"predefinedSearches":[)" + items + "]}");
    // A newer tag list rebuilds the tags database with the searches.
    boost::filesystem::last_write_time(lib.tags, std::time(nullptr) + 100);
}

}  // namespace

TEST(SearchLists, HistoryKeepsTenAndReusesIDs) {
    velorin::test::LogCapture quiet;
    PresetLibrary lib;
    auto db = opened(lib);
    auto history = db->getSearchHistory();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->nextID(), 0);
    for (int i = 0; i < 11; ++i) ASSERT_NE(history->addItem("word" + std::to_string(i), {}, {}, std::nullopt), nullptr);
    EXPECT_EQ(history->items().size(), 10u);
    EXPECT_EQ(history->findItem(0), nullptr);  // the oldest went, also within one second
    history->removeItem(3);
    EXPECT_EQ(history->nextID(), 0);
    EXPECT_NE(history->addItem("again", {}, {}, std::nullopt), nullptr);
    EXPECT_EQ(history->nextID(), 3);
    // Empty tag lists are stored as NULL, the typed text always as text.
    auto item = history->addItem("", {}, {}, std::nullopt);
    ASSERT_NE(item, nullptr);
    OX_Sqlite::Statement s(db->getSqlite(), "SELECT tagsIncluded IS NULL AND tagsExcluded IS NULL AND allInGroup IS "
                                            "NULL AND userInput = '' FROM main.searchHistory WHERE ID=?;");
    s.bind(1, item->ID);
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.columnInt64(0), 1);
    // A new search removes the empty ones, never itself.
    history->addItem("x", {}, {}, std::nullopt);
    EXPECT_EQ(history->findItem(item->ID), nullptr);
    // The same search again: the older entry goes.
    const auto first = history->addItem("dup", {20001}, {}, std::nullopt);
    const auto second = history->addItem("dup", {20001}, {}, std::nullopt);
    EXPECT_TRUE(history->removeDuplicatesOf(second->ID));
    EXPECT_EQ(history->findItem(first->ID), nullptr);
    EXPECT_EQ(history->findEquivalentItem(*second), nullptr);
    // "Clear" empties the list and its table, and other instances hear of it.
    const int64_t counter = velorin::test::globalsValue(lib.dbPath, "dbcc");
    EXPECT_FALSE(history->resetIfReservedName("clear"));
    EXPECT_TRUE(history->resetIfReservedName("Clear"));
    EXPECT_TRUE(history->items().empty());
    EXPECT_EQ(OX_Sqlite::queryInt64(db->getSqlite(), "SELECT count(*) FROM main.searchHistory;"), 0);
    EXPECT_GT(velorin::test::globalsValue(lib.dbPath, "dbcc"), counter);
}

TEST(SearchLists, SavedSearchesOrderAndRenaming) {
    velorin::test::LogCapture quiet;
    PresetLibrary lib;
    auto db = opened(lib);
    auto saved = db->getSavedSearches();
    for (const char* name : {"beta", "Alpha", "alp"}) saved->addItem("x", {}, {}, std::string(name));
    auto order = [&] {
        std::vector<std::string> out;
        for (const auto& i : saved->items()) out.push_back(i->name);
        return out;
    };
    EXPECT_EQ(order(), (std::vector<std::string>{"Alpha", "alp", "beta"}));  // byte order after insertion
    saved->reload();
    EXPECT_EQ(order(), (std::vector<std::string>{"alp", "Alpha", "beta"}));  // NOCASE after reload
    Boxes boxes;
    const auto beta = saved->items().back();
    saved->renameItem(&boxes, beta, "a/b");
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Renaming folder failed!|The name 'a/b' can't be used."});
    EXPECT_EQ(beta->name, "beta");
    saved->renameItem(&boxes, beta, "Gamma");
    EXPECT_EQ(beta->name, "Gamma");
    saved->reload();
    EXPECT_EQ(order(), (std::vector<std::string>{"alp", "Alpha", "Gamma"}));
    EXPECT_TRUE(saved->getMenuEntries().empty());
    EXPECT_FALSE(saved->resetIfReservedName("Clear"));
}

TEST(SearchLists, PredefinedSearchesAreInstalledOnce) {
    velorin::test::LogCapture quiet;
    PresetLibrary lib;
    writeSearches(lib, R"({"id":"p1","name":"Basses","search":"#Bass"})");
    {
        auto db = opened(lib);
        auto saved = db->getSavedSearches();
        ASSERT_EQ(saved->items().size(), 1u);
        EXPECT_EQ(saved->items()[0]->name, "Basses");
        EXPECT_EQ(saved->items()[0]->criteria.tagsIncluded, std::vector<int64_t>{20000});
        saved->removeItem(saved->items()[0]->ID);  // the user removes it
    }
    writeSearches(lib, R"({"id":"p1","name":"Basses","search":"#Bass"},{"id":"p2","name":"Pads","search":"pad"})");
    auto db = opened(lib);
    auto saved = db->getSavedSearches();
    ASSERT_EQ(saved->items().size(), 1u);  // p1 stays removed, p2 is new
    EXPECT_EQ(saved->items()[0]->name, "Pads");
    EXPECT_EQ(saved->items()[0]->criteria.searchString, "pad");
}

#pragma once
// The stored search lists of the preset database: the search history (at
// most 10 entries, table main.searchHistory) and the saved searches (table
// main.savedSearches). This part owns their tables; the lists' entries,
// editing and predefined searches build on it.
#include <memory>
#include <string>

namespace OX_Sqlite {
class Database;
}

namespace OX_Presets {

class Database;

class SearchList {
public:
    SearchList(Database* owner, std::string table, int maxItems)
        : facade(owner), tableName(std::move(table)), maxItems(maxItems) {}
    virtual ~SearchList() = default;

    // Creates the table when missing.
    void createTable(const OX_Sqlite::Database& db) const;
    // Reads the entries again from the table.
    virtual void reload() {}

    const std::string& table() const { return tableName; }
    int capacity() const { return maxItems; }

protected:
    Database* facade;
    std::string tableName;  // fixed by the subclasses, never from outside
    int maxItems;           // 0: unbounded
};

class SearchHistory : public SearchList {
public:
    static constexpr int kMaxItems = 10;
    explicit SearchHistory(Database* owner) : SearchList(owner, "searchHistory", kMaxItems) {}
};

class SavedSearches : public SearchList {
public:
    explicit SavedSearches(Database* owner) : SearchList(owner, "savedSearches", 0) {}
};

}  // namespace OX_Presets

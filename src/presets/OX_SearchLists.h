#pragma once
// The stored search lists of the preset database: the search history (the
// last searches, newest first, at most 10; table main.searchHistory) and the
// saved searches (kept searches and the product's predefined searches, by
// name; table main.savedSearches). Items are shared pointers: a folder or
// the browser may keep one after it left its list.
//
// Threads: the editor's main thread, one call at a time; no locks.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "presets/OX_PresetSearch.h"

namespace OX_Sqlite {
class Database;
}

namespace OX_Presets {

class Database;

// What the lists show the user; the editor answers with its own dialogs.
class UserMessages {
public:
    virtual ~UserMessages() = default;
    virtual std::string translate(const std::string& text) { return text; }
    // Button set 1 is one OK button; style 4 is the critical alert.
    virtual void showMessageBox(const std::string& title, const std::string& text, int buttonSet, int style) = 0;
};

class SearchList {
public:
    using ItemPtr = std::shared_ptr<SearchItem>;

    SearchList(Database* owner, int maxItems) : database(owner), maxItems(maxItems) {}
    virtual ~SearchList() = default;

    virtual const std::string& getTitle() const = 0;
    virtual const std::vector<std::string>& getMenuEntries() const = 0;
    virtual bool removeDuplicatesOf(int64_t) { return false; }
    virtual void sortItems() = 0;
    virtual const std::string& getTableName() const = 0;
    virtual const std::string& getOrderBy() const = 0;
    virtual void trimToLimit() {}
    virtual void removeIfEmpty(int64_t) {}

    ItemPtr addItem(const std::string& userText, const std::vector<int64_t>& tagIDs,
                    const std::vector<int64_t>& groupIDs, const std::optional<std::string>& name);
    bool insertItem(const ItemPtr& item);
    bool updateItem(const ItemPtr& item);
    bool assignAndUpdate(const ItemPtr& item, const std::string& userText, const std::vector<int64_t>& tagIDs,
                         const std::vector<int64_t>& groupIDs);
    void removeItem(int64_t id);
    void renameItem(UserMessages* messages, const ItemPtr& item, const std::string& newName);
    void clear();
    void reload();
    int64_t nextID() const;
    ItemPtr findItem(int64_t id) const;
    ItemPtr findEquivalentItem(const SearchItem& item) const;
    bool resetIfReservedName(const std::string& text);
    void createTable() const;

    const std::vector<ItemPtr>& items() const { return list; }
    int capacity() const { return maxItems; }

protected:
    const OX_Sqlite::Database& sql() const;

    std::vector<ItemPtr> list;
    Database* database;
    int maxItems;
};

class SearchHistory : public SearchList {
public:
    static constexpr int kMaxItems = 10;
    explicit SearchHistory(Database* owner, int maxItems = kMaxItems);

    const std::string& getTitle() const override;
    const std::vector<std::string>& getMenuEntries() const override;
    bool removeDuplicatesOf(int64_t id) override;
    void sortItems() override;
    const std::string& getTableName() const override;
    const std::string& getOrderBy() const override;
    void trimToLimit() override;
    void removeIfEmpty(int64_t id) override;
};

class SavedSearches : public SearchList {
public:
    explicit SavedSearches(Database* owner);

    const std::string& getTitle() const override;
    const std::vector<std::string>& getMenuEntries() const override;
    void sortItems() override;
    const std::string& getTableName() const override;
    const std::string& getOrderBy() const override;

    // Adds the predefined searches of the tags database that this database
    // has not installed yet; each is installed once, ever.
    bool installPredefinedSearches();
};

}  // namespace OX_Presets

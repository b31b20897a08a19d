/*
 * Keeps lists of searches in memory and in tables of the preset database at the same time.
 * SearchList does the shared SQL work; the two subclasses supply the table name, the order and the
 * clean-up hooks. addItem builds an item and hands it to insertItem, which writes the row, appends
 * to the list, trims, sorts and then tells the database. Adding, removing and clearing change the
 * table first, so a failed write leaves the list as it was.
 */
#include "presets/OX_SearchLists.h"

#include <fmt/args.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "OrvexFrame/files/OX_FileNames.h"
#include "presets/tags/OX_Tags.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetsLog.h"
#include "presets/OX_Sqlite.h"

namespace OX_Presets {

namespace {

// The order is a contract: bindItem binds these as parameters 1 to 9 and reload reads them as
// columns 0 to 8, so a new column has to go into both, and into updateItem and createTable.
const char* kColumns = "ID, created, name, searchString, searchPath, tagsIncluded, tagsExcluded, allInGroup, userInput";

// Texts as text or NULL when empty; ID lists joined with ",", NULL when empty.
void bindItem(OX_Sqlite::Statement& s, const SearchItem& item) {
    auto text = [](const std::string& t) { return t.empty() ? std::nullopt : std::optional<std::string>(t); };
    auto ids = [](const std::vector<int64_t>& v) {
        return v.empty() ? std::nullopt : std::optional<std::string>(SearchQuery::joinIDs(v, ","));
    };
    s.bind(1, item.ID).bind(2, item.created).bind(3, text(item.name)).bind(4, text(item.criteria.searchString));
    s.bind(5, text(item.criteria.searchPath)).bind(6, ids(item.criteria.tagsIncluded));
    s.bind(7, ids(item.criteria.tagsExcluded)).bind(8, ids(item.criteria.allInGroup)).bind(9, item.userInput);
}

// A stored ID list; a piece that is no base-10 integer throws.
std::vector<int64_t> splitAndConvert(const std::string& text) {
    std::vector<int64_t> ids;
    for (const std::string& piece : splitAndTrim(text, "[,]")) {
        size_t used = 0;
        const long long value = std::stoll(piece, &used, 10);
        // stoll stops quietly at the first character it can't use: for "12x" it gives 12 with used
        // at 2, and only the compare with the size 3 rejects the piece.
        if (used != piece.size()) throw std::invalid_argument("not an ID: " + piece);
        ids.push_back(value);
    }
    return ids;
}

}  // namespace

const OX_Sqlite::Database& SearchList::sql() const { return database->getSqlite(); }

void SearchList::createTable() const {
    try {
        sql().exec(("CREATE TABLE " + getTableName() +
                    "(ID INTEGER PRIMARY KEY NOT NULL,created INT NOT NULL,name TEXT,searchString TEXT,searchPath "
                    "TEXT,tagsIncluded TEXT,tagsExcluded TEXT,allInGroup TEXT,userInput TEXT);")
                       .c_str());
    } catch (const std::exception& e) {
        OX_PresetsLog::sqliteError(e);
    }
}

// Gives the smallest ID not in the list, so IDs of removed items are used again. With IDs 0, 1 and
// 3 there are four flags and the first clear one is 2; with 0, 1 and 2 no flag is clear and the
// answer is 3.
int64_t SearchList::nextID() const {
    if (list.empty()) return 0;
    int64_t largest = 0;
    for (const ItemPtr& item : list) largest = std::max(largest, item->ID);
    std::vector<bool> used(static_cast<size_t>(largest) + 1, false);
    for (const ItemPtr& item : list)
        if (item->ID >= 0) used[static_cast<size_t>(item->ID)] = true;
    for (size_t i = 0; i < used.size(); ++i)
        if (!used[i]) return static_cast<int64_t>(i);
    return largest + 1;
}

SearchList::ItemPtr SearchList::findItem(int64_t id) const {
    for (const ItemPtr& item : list)
        if (item->ID == id) return item;
    return nullptr;
}

SearchList::ItemPtr SearchList::findEquivalentItem(const SearchItem& other) const {
    for (const ItemPtr& item : list)
        if (item.get() != &other && !item->isEmpty() && item->sameSearch(other)) return item;
    return nullptr;
}

SearchList::ItemPtr SearchList::addItem(const std::string& userText, const std::vector<int64_t>& tagIDs,
                                        const std::vector<int64_t>& groupIDs, const std::optional<std::string>& name) {
    auto item = std::make_shared<SearchItem>();
    item->ID = nextID();
    item->created = static_cast<int64_t>(std::time(nullptr));
    SearchItem::assign(*item, userText, tagIDs, groupIDs, database->getTagsDescription());
    if (name) item->name = *name;
    return insertItem(item) ? item : nullptr;
}

// False means the INSERT step failed and the list is untouched; an error while preparing or
// binding throws instead.
bool SearchList::insertItem(const ItemPtr& item) {
    OX_Sqlite::Statement s(sql(), "INSERT INTO " + getTableName() + "(" + kColumns + ") VALUES(?,?,?,?,?,?,?,?,?);");
    bindItem(s, *item);
    if (sqlite3_step(s.get()) != SQLITE_DONE) {
        OX_PresetsLog::printf("Failed to add search item with ID:%d", static_cast<int>(item->ID));
        return false;
    }
    list.push_back(item);
    // The order matters: trimToLimit takes the last element for the new item, which holds only
    // until sortItems moves it. removeIfEmpty gets the new ID as the one to spare, so a fresh
    // empty item survives its own insertion.
    trimToLimit();
    removeIfEmpty(item->ID);
    sortItems();
    database->notifySearchListChanged();
    database->bumpChangeCounter();
    return true;
}

// Expects the item to be changed already. The list is sorted and listeners are told even when the
// step fails; the result reports only how the statement ended, and an ID without a row also ends
// in SQLITE_DONE.
bool SearchList::updateItem(const ItemPtr& item) {
    OX_Sqlite::Statement s(sql(), "UPDATE " + getTableName() +
                                      " SET  created = ?2, name = ?3, searchString = ?4, searchPath = ?5, tagsIncluded "
                                      "= ?6, tagsExcluded = ?7, allInGroup = ?8, userInput = ?9 WHERE ID = ?1;");
    bindItem(s, *item);
    const bool done = sqlite3_step(s.get()) == SQLITE_DONE;
    sortItems();
    database->bumpChangeCounter();
    database->notifySearchItemChanged();
    return done;
}

bool SearchList::assignAndUpdate(const ItemPtr& item, const std::string& userText, const std::vector<int64_t>& tagIDs,
                                 const std::vector<int64_t>& groupIDs) {
    SearchItem::assign(*item, userText, tagIDs, groupIDs, database->getTagsDescription());
    return updateItem(item);
}

// Deletes the row before the list entry, so after an SQL error the item is still in both. Notices
// and the change counter are left to the caller, as in removeDuplicatesOf. Holders of the shared
// pointer keep a valid item.
void SearchList::removeItem(int64_t id) {
    const auto it = std::find_if(list.begin(), list.end(), [id](const ItemPtr& i) { return i->ID == id; });
    if (it == list.end()) return;
    try {
        OX_Sqlite::Statement s(sql(), "DELETE FROM " + getTableName() + " WHERE ID=?;");
        s.bind(1, id).run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error:%s\n", e.what());
        return;
    }
    list.erase(it);
}

// Checks the name before the item; with null messages a refused name is dropped silently. The item
// takes the new name only once its row has it.
void SearchList::renameItem(UserMessages* messages, const ItemPtr& item, const std::string& newName) {
    if (!OX_STD::isValidFileName(newName)) {
        if (messages) {
            std::string text;
            try {
                // The pattern is a translation, known only at run time. One with a wrong
                // placeholder makes fmt throw, and the English text below is used.
                text = fmt::format(fmt::runtime(messages->translate("The name '{searchName}' can't be used.")),
                                   fmt::arg("searchName", newName));
            } catch (const fmt::format_error&) {
                text = "The name '" + newName + "' can't be used.";
            }
            messages->showMessageBox("Renaming folder failed!", text, 1, 4);
        }
        return;
    }
    const std::string name = OX_STD::makeValidFileName(newName);
    if (!item) return;
    try {
        OX_Sqlite::Statement s(sql(), "UPDATE " + getTableName() + " SET name = ? WHERE ID = ?;");
        s.bind(1, name).bind(2, item->ID);
        if (sqlite3_step(s.get()) == SQLITE_DONE) {
            item->name = name;
            sortItems();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error:%s\n", e.what());
    }
}

void SearchList::clear() {
    try {
        sql().exec(("DELETE FROM " + getTableName() + ";").c_str());
    } catch (const std::exception& e) {
        OX_PresetsLog::sqliteError(e);
        return;
    }
    list.clear();
    // Other instances sharing the file reload the emptied list.
    database->bumpChangeCounter();
    try {
        database->notifySearchListChanged();
    } catch (const std::exception& e) {
        OX_PresetsLog::sqliteError(e);
    }
}

// Replaces the list with the table's rows. Preparing comes before list.clear(), so a missing table
// leaves the old list in place. A row that can't be converted ends the loop: the rows before it
// stay in the list and no notice goes out.
void SearchList::reload() {
    std::unique_ptr<OX_Sqlite::Statement> s;
    try {
        s = std::make_unique<OX_Sqlite::Statement>(
            sql(), std::string("SELECT ") + kColumns + " FROM " + getTableName() + " ORDER BY " + getOrderBy() + ";");
    } catch (const std::exception& e) {
        OX_PresetsLog::sqliteError(e);
        return;
    }
    list.clear();
    ItemPtr newest;
    try {
        while (s->step()) {
            auto item = std::make_shared<SearchItem>();
            item->ID = s->columnInt64(0);
            item->created = s->columnInt64(1);
            item->name = s->columnText(2);
            item->criteria.searchString = s->columnText(3);
            item->criteria.searchPath = s->columnText(4);
            item->criteria.tagsIncluded = splitAndConvert(s->columnText(5));
            item->criteria.tagsExcluded = splitAndConvert(s->columnText(6));
            item->criteria.allInGroup = splitAndConvert(s->columnText(7));
            item->userInput = s->columnText(8);
            if (!newest || item->created > newest->created) newest = item;
            list.push_back(std::move(item));
        }
    } catch (const std::exception& e) {
        OX_PresetsLog::sqliteError(e);
        return;
    }
    // removeDuplicatesOf sends the notice itself when it removed something, so listeners hear of
    // the reload once either way.
    if (!newest || !removeDuplicatesOf(newest->ID)) database->notifySearchListChanged();
}

bool SearchList::resetIfReservedName(const std::string& text) {
    // Only a list that offers "Clear" in its menu can be cleared by it.
    const auto& entries = getMenuEntries();
    if (text != "Clear" || std::find(entries.begin(), entries.end(), text) == entries.end()) return false;
    clear();
    return true;
}

// ---------------------------------------------------------------------------

SearchHistory::SearchHistory(Database* owner, int max) : SearchList(owner, max) {
    // Loading sits in this constructor and not in the base one: getTableName is pure virtual in
    // SearchList and can be called only once this class is under construction. The owner must be
    // able to hand out its connection by now.
    if (sql().objectExists(getTableName(), "table")) reload();
    else createTable();
}

const std::string& SearchHistory::getTitle() const {
    static const std::string title = "Search History";
    return title;
}

const std::vector<std::string>& SearchHistory::getMenuEntries() const {
    static const std::vector<std::string> entries = {"Clear"};
    return entries;
}

bool SearchHistory::removeDuplicatesOf(int64_t id) {
    const ItemPtr item = findItem(id);
    if (!item) return false;
    bool removed = false;
    // Backwards, because removeItem erases from the list being walked: taking out index 2 shifts
    // only the entries after it, which have been seen.
    for (size_t i = list.size(); i-- > 0;) {
        const ItemPtr other = list[i];
        if (other->ID != id && !other->isEmpty() && other->sameSearch(*item)) {
            removeItem(other->ID);
            removed = true;
        }
    }
    if (removed) {
        database->bumpChangeCounter();
        database->notifySearchListChanged();
    }
    return removed;
}

void SearchHistory::sortItems() {
    std::stable_sort(list.begin(), list.end(), [](const ItemPtr& a, const ItemPtr& b) { return a->created > b->created; });
}

const std::string& SearchHistory::getTableName() const {
    static const std::string table = "main.searchHistory";
    return table;
}

const std::string& SearchHistory::getOrderBy() const {
    static const std::string order = "created DESC";
    return order;
}

// Removes at most one item, which is enough with one call per insertion. At a limit of 10 the
// eleventh item is last, the search covers the ten before it, and the oldest of those goes.
void SearchHistory::trimToLimit() {
    if (static_cast<int>(list.size()) <= maxItems) return;
    // The oldest by creation time; within one second the one inserted first
    // (list order), never the item just added (the last one).
    const auto end = list.end() - 1;
    const auto oldest = std::min_element(list.begin(), end, [](const ItemPtr& a, const ItemPtr& b) {
        return a->created < b->created;
    });
    if (oldest != end) removeItem((*oldest)->ID);
}

// The ID is the item to spare; the other empty items are removed, from the back as in
// removeDuplicatesOf.
void SearchHistory::removeIfEmpty(int64_t id) {
    for (size_t i = list.size(); i-- > 0;)
        if (list[i]->ID != id && list[i]->isEmpty()) removeItem(list[i]->ID);
}

// The limit of 0 has no effect, since this class keeps the base's empty trimToLimit.
SavedSearches::SavedSearches(Database* owner) : SearchList(owner, 0) {
    if (sql().objectExists(getTableName(), "table")) {
        installPredefinedSearches();
        reload();
    } else {
        createTable();
        installPredefinedSearches();
    }
}

const std::string& SavedSearches::getTitle() const {
    static const std::string title = "Saved Searches";
    return title;
}

const std::vector<std::string>& SavedSearches::getMenuEntries() const {
    static const std::vector<std::string> none;
    return none;
}

void SavedSearches::sortItems() {
    std::stable_sort(list.begin(), list.end(), [](const ItemPtr& a, const ItemPtr& b) { return a->name < b->name; });
}

const std::string& SavedSearches::getTableName() const {
    static const std::string table = "main.savedSearches";
    return table;
}

const std::string& SavedSearches::getOrderBy() const {
    static const std::string order = "name COLLATE NOCASE";
    return order;
}

// main.installedSearches remembers the ids handled so far, so a search the user deletes later
// doesn't come back. False when the tags database has no such table or nothing new.
bool SavedSearches::installPredefinedSearches() {
    if (!sql().objectExists("tagsDB.predefinedSearches", "table")) return false;
    // NOT NULL matters to the query below: one NULL in the subquery would make NOT IN true for no
    // row.
    if (!sql().objectExists("main.installedSearches", "table"))
        sql().exec("CREATE TABLE main.installedSearches(id TEXT NOT NULL);");
    struct Row {
        std::string id, name, search;
    };
    // Collected first, so the SELECT that reads installedSearches is finished before the loop
    // writes to that table.
    std::vector<Row> rows;
    try {
        OX_Sqlite::Statement s(sql(), "SELECT id, name, search FROM tagsDB.predefinedSearches WHERE id NOT IN (SELECT "
                                      "id FROM main.installedSearches);");
        while (s.step()) rows.push_back({s.columnText(0), s.columnText(1), s.columnText(2)});
    } catch (const std::runtime_error& e) {
        return OX_PresetsLog::sqliteError(e);
    }
    if (rows.empty()) return false;
    OX_Sqlite::Statement record(sql(), "INSERT INTO main.installedSearches(id) VALUES(?);");
    for (const Row& row : rows) {
        OX_PresetsLog::printf("Creating Saved Search: '%s'-'%s'-'%s'", row.id.c_str(), row.name.c_str(),
                              row.search.c_str());
        addItem(row.search, {}, {}, row.name);
        try {
            record.bind(1, row.id).run();
        } catch (const std::runtime_error& e) {
            OX_PresetsLog::sqliteError(e);
        }
        // Needed after success and failure alike: SQLite refuses to bind to a statement that has
        // been stepped and not reset.
        record.reset();
        record.clearBindings();
    }
    return true;
}

}  // namespace OX_Presets

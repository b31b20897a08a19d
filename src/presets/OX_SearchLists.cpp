#include "presets/OX_SearchLists.h"

#include "presets/OX_Sqlite.h"

namespace OX_Presets {

void SearchList::createTable(const OX_Sqlite::Database& db) const {
    if (db.objectExists("main." + tableName, "table")) return;
    db.exec(("CREATE TABLE main." + tableName +
             "(ID INTEGER PRIMARY KEY NOT NULL,created INT NOT NULL,name TEXT,searchString TEXT,searchPath TEXT,"
             "tagsIncluded TEXT,tagsExcluded TEXT,allInGroup TEXT,userInput TEXT);")
                .c_str());
}

}  // namespace OX_Presets

// Runs every input through the search line reader and the text condition,
// and prepares the condition: any input must give valid SQL.
// Seeds: tests/fixtures/fuzz/presetsearch.
#include <cstddef>
#include <cstdint>
#include <string>

#include "presets/OX_PresetSearch.h"
#include "presets/OX_Sqlite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static OX_Sqlite::Database* db = [] {
        auto* d = new OX_Sqlite::Database(":memory:");
        d->exec("CREATE TABLE presets(presetID INTEGER, name TEXT, author TEXT, desc TEXT, use TEXT, bank TEXT);");
        return d;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto [freeText, tagTerms] = OX_Presets::SearchItem::tokenize(text);
    (void)OX_Presets::SearchQuery::removeStars(text);
    const auto condition = OX_Presets::SearchQuery::textCondition(OX_Presets::SearchQuery::splitTerms(freeText));
    if (condition.empty()) return 0;
    OX_Sqlite::Statement s(*db, "SELECT presetID FROM presets WHERE " + condition.sql + ";");
    for (size_t i = 0; i < condition.params.size(); ++i) s.bind(static_cast<int>(i + 1), condition.params[i]);
    s.step();
    return 0;
}

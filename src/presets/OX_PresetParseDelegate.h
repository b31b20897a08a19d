#pragma once
// Reads the meta block of one patch file into one scan entry: the texts
// (decoded from the block's code page and unescaped) and the category tags,
// resolved against the tags database. Favourite marks never come from files.
#include <map>
#include <string>

#include "presets/OX_PresetDatabaseImpl.h"

namespace OX_Presets {

class PresetParseDelegate : public OX_Parser::Delegate {
public:
    PresetParseDelegate(const OX_Sqlite::Database& db, const OX_Tags::Description& description,
                        Database::Impl::PresetEntry* entry, std::map<std::string, int>* droppedTags)
        : db(db), description(description), entry(entry), droppedTags(droppedTags) {}

    void favouritesCount(int) override;
    void beginKey(std::string_view key) override;
    void tagValue(std::string_view key, std::string_view group, std::optional<std::string_view> sub) override;
    void value(std::string_view key, std::string_view group, std::string_view value,
               std::optional<std::string_view> sub, int encoding) override;
    bool finish() override { return true; }
    bool wantsListTags() override { return false; }
    bool requiresMetaHeader() override { return true; }
    void groupsDisplayed(bool) override {}

private:
    void addTag(std::string_view key, std::string_view group, std::string_view text);

    const OX_Sqlite::Database& db;
    const OX_Tags::Description& description;
    Database::Impl::PresetEntry* entry;
    std::map<std::string, int>* droppedTags;
    int64_t categoryID = 0;
    bool categoryFound = false;
    int64_t subGroupID = 0;
    bool subGroupFound = false;
    int fieldKind = 0;  // 1 author, 2 usage, 3 description, 4 bank, 5 tag category
};

}  // namespace OX_Presets

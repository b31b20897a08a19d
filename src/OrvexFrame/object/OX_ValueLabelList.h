#pragma once
// Value label lists: named lists of labelled integer values, such as the
// modulation-source menu of a product. Entries with a negative value are
// headings or separators and cannot be selected. Lists live in one
// process-wide registry and are found by list name and owner (the product
// name; an empty owner serves every product).
//
// Threads: a registered list never changes and lives until the process ends;
// lookups take no lock and make no allocation, so the audio thread may use
// them. Registering takes a mutex.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class OX_ValueLabelList {
public:
    struct Entry {
        int32_t value;  // negative: not selectable
        std::string label;
    };

    // The lists the registry keeps at most; further ones are refused.
    static constexpr int32_t kMaxLists = 64;

    // The first list of that name whose owner is `owner`, else the first one
    // of that name without an owner; null when there is none. [any thread]
    static const OX_ValueLabelList* find(const char* name, const char* owner);
    // Adds a list to the registry and answers it; null (logged) when the
    // registry is full. [any thread except audio]
    static const OX_ValueLabelList* registerList(std::string owner, std::string name, std::vector<Entry> entries);

    const std::string& getOwner() const { return owner; }
    const std::string& getName() const { return name; }
    const std::vector<Entry>& getEntries() const { return entries; }
    // The first entry with that value, or null.
    const Entry* findByValue(int32_t value) const;
    // The entry whose label the typed text abbreviates best (the smallest
    // abbreviation score from 1 to 63, the earlier entry on a tie), or null.
    const Entry* findByAbbreviation(const char* typed) const;
    // The selectable entry after (before) the first entry with that value;
    // null at the end (start) or when no entry has the value. No wrap-around.
    const Entry* nextSelectable(int32_t value) const;
    const Entry* previousSelectable(int32_t value) const;
    // A copy of the first entry with that value.
    std::optional<Entry> toOptionalLabel(int32_t value) const;

private:
    OX_ValueLabelList(std::string listOwner, std::string listName, std::vector<Entry> listEntries)
        : owner(std::move(listOwner)), name(std::move(listName)), entries(std::move(listEntries)) {}

    std::string owner;
    std::string name;
    std::vector<Entry> entries;
};

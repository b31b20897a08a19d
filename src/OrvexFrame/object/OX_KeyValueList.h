#pragma once
// A small ordered map from text keys to text values with a fixed maximum
// size and a one-line text form: "key>value:key>value", keys in bytewise
// order, ">" and ":" inside keys and values escaped with a backslash.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class OX_KeyValueList {
public:
    explicit OX_KeyValueList(int32_t maxEntries);

    // Replaces the value of a present key; adds a new key unless the list is
    // full, which is logged and changes nothing.
    void set(const std::string& key, const std::string& value);
    // The key's value; "" when absent.
    std::string get(const std::string& key) const;
    bool contains(const std::string& key) const;
    bool containsValue(const std::string& value) const;
    // The first key, in key order, whose value equals `value`; "" when none.
    std::string findKeyOf(const std::string& value) const;
    void remove(const std::string& key);
    void clear();
    std::vector<std::string> keys() const;
    int32_t size() const { return static_cast<int32_t>(entries.size()); }
    int32_t getMaxEntries() const { return maxEntries; }

    std::string toString() const;
    // Clears the list and fills it from a text form. Bad items are logged and
    // skipped; every well-formed item is kept.
    void fromString(std::string_view text);

private:
    void parseItem(std::string_view item);

    std::map<std::string, std::string> entries;  // std::string orders bytes unsigned
    int32_t maxEntries;
};

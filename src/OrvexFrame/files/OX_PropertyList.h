#pragma once
// A reader of XML property lists (the text form of "plist" files, such as
// ".aupreset" presets): a tree of dictionaries, arrays, strings, data,
// numbers, booleans and dates. Binary property lists are refused.
//
// The input is treated as hostile: its size and nesting are bounded, no
// network or external entity is ever loaded, entity references are refused,
// and every failure is reported as an error text, never as a crash.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class OX_PropertyList {
public:
    enum class Kind : uint8_t { String, Data, Integer, Real, Boolean, Date, Array, Dictionary };

    struct Value {
        Kind kind = Kind::String;
        std::string text;           // String and Date
        std::vector<uint8_t> data;  // Data, decoded
        int64_t integer = 0;
        double real = 0.0;
        bool boolean = false;
        // Array: the items. Dictionary: the values, with their keys in `keys`
        // at the same positions, in file order.
        std::vector<Value> items;
        std::vector<std::string> keys;

        // The value of the first entry named `key` of a dictionary; null for
        // any other kind or a missing key.
        const Value* find(const char* key) const;
    };

    // Larger inputs are refused unread.
    static constexpr size_t kMaxBytes = 64u * 1024u * 1024u;
    // Containers nested deeper are refused.
    static constexpr int32_t kMaxDepth = 64;

    // Parses a whole property-list file. Nothing (and the reason in *error)
    // when it is binary, not well-formed XML or not a property list.
    // [any thread]
    static std::optional<Value> parse(const void* bytes, size_t size, std::string* error);
};

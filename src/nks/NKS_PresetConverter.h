#pragma once
// Turns a preset's descriptive data into the sound information of an NKS
// file: the meta block of its patch text gives bank, author, comment and
// tags; the tags map to NKS types and modes through the tag description's
// NKS mapping, and whatever the vocabulary of the configured NKS version and
// kind does not allow is dropped.
//
// Threads: the caller's; no state between calls.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "presets/tags/NKS_DefaultMapping.h"
#include "nks/NKS_File.h"

namespace OX_Tags {
class Description;
}

class NKS_PresetConverter {
public:
    struct PresetInfo {
        std::string name;
        std::string vendor;                  // the maker
        std::string deviceType;              // exactly "INST" or "FX"
        std::vector<std::string> bankChain;  // the product's plug-in name; the preset's bank is appended
    };

    // Fills the data's sound information and plug-in state from the patch
    // text (`length` bytes, a final zero counted or not). False, writing
    // nothing, when the data is null or the identity incomplete (no name or
    // vendor, another device type, a bank chain not of 1 to 3 entries or
    // with an empty first one).
    static bool convert(NKS_Data* data, PresetInfo info, const NKS_Mapping* mapping, const char* text, size_t length,
                        const OX_Tags::Description* description);
    // The same with the description's own mapping; the shared description
    // (which the tags loader may replace meanwhile) stays alive for the call.
    static bool convert(NKS_Data* data, PresetInfo info, const char* text, size_t length,
                        const std::shared_ptr<const OX_Tags::Description>& description);

    // The quoted value of `key` in the text's meta block, escapes as written;
    // empty when absent.
    static std::string getMetaValue(const char* key, const char* text);
    // "Type:Sub, Type2" into pairs; effects (kind 1) take only entries of two
    // distinct parts, others are skipped with a warning.
    static std::vector<NKS_StringPair> parseCategories(const std::string& text, int kind,
                                                       const std::string& presetName);
    // "\r", "\n", "\t" become their characters; any other backslash is dropped
    // and the character behind it kept.
    static void unescape(std::string& text);
    static void replaceAll(std::string& text, const std::string& search, const std::string& replacement);
};

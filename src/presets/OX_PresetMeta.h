#pragma once
// The preset meta block: the comment block "/*@Meta" ... "*/" at the head of
// every patch file, which holds author, bank, usage, description and tag
// lists. The tag list file (".tags") uses the same syntax.
//
// Canonical form (what the writers produce; every line ends with LF):
//     /*@Meta
//
//     Bank:
//     'Factory'
//
//     Categories:
//     'Bass:Sub, Pads:Warm'
//
//     */
// "/*@Meta" declares UTF-8 values; the older "/*@meta" declares Mac OS Roman.
// The reader accepts more than the writers produce: keys end in a colon,
// values stand in single quotes at line edges, list entries are separated by
// commas, "//" starts a line comment, the part after a '/' is a sub part.
// Word characters are ASCII letters and digits and every byte >= 0x80, so
// UTF-8 letters stay whole and no locale is consulted.
//
// The reader walks the bytes once, allocates nothing and hands out views into
// the text; delegates copy what they keep and decode escapes themselves.
// Threads: no shared state; any thread.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace OX_Parser {

// Receiver of parseMeta. Text arguments are views valid during the call.
class Delegate {
public:
    virtual ~Delegate() = default;
    // Once per "Favourites" key, with the number after it (saturated at int32).
    virtual void favouritesCount(int number) = 0;
    virtual void beginKey(std::string_view key) = 0;
    virtual void tagValue(std::string_view key, std::string_view group, std::optional<std::string_view> sub) = 0;
    // encoding: 1 for "/*@meta" (Mac OS Roman), 3 for "/*@Meta", 0 without header.
    virtual void value(std::string_view key, std::string_view group, std::string_view value,
                       std::optional<std::string_view> sub, int encoding) = 0;
    virtual bool finish() = 0;
    virtual bool wantsListTags() = 0;
    virtual bool requiresMetaHeader() = 0;
    virtual void groupsDisplayed(bool displayed) = 0;
    virtual long result() { return 0; }
};

enum Encoding : int { kEncodingNone = 0, kEncodingMacRoman = 1, kEncodingUtf8 = 3 };

// Reads the meta block at the start of `text`. False when the text has no
// header and the delegate requires one, or has no header and holds "*/";
// otherwise calls finish and answers true. Delegate exceptions pass through.
bool parseMeta(std::string_view text, Delegate& delegate);

// Where the meta block ends: just behind the first "*/" and the line end
// after it. 0 when the text does not start with a meta header or holds no
// "*/" (so a rewriter never drops patch text that is no meta block).
size_t findMetaBlockEnd(std::string_view text);

// The header's encoding code, or kEncodingNone.
int metaHeaderEncoding(std::string_view text);

}  // namespace OX_Parser

namespace OX_Presets {

// The metadata of one preset. Built from a text, the texts are raw (escapes
// and the legacy code page untouched) and `tags` stays empty; filled from the
// database the texts are decoded and `tags` maps group IDs to tag IDs.
struct MetaData {
    MetaData() = default;
    explicit MetaData(std::string_view text);

    std::string author;
    std::string usage;
    std::string description;
    std::string bank;
    std::map<int64_t, std::vector<int64_t>> tags;
};

}  // namespace OX_Presets

namespace OX_Parser {

// Fills a MetaData with the four text fields; ignores everything else.
class MetaDelegate : public Delegate {
public:
    explicit MetaDelegate(OX_Presets::MetaData* target) : meta(target) {}
    void favouritesCount(int) override {}
    void beginKey(std::string_view) override {}
    void tagValue(std::string_view, std::string_view, std::optional<std::string_view>) override {}
    void value(std::string_view key, std::string_view group, std::string_view value,
               std::optional<std::string_view> sub, int encoding) override;
    bool finish() override { return true; }
    bool wantsListTags() override { return true; }
    bool requiresMetaHeader() override { return true; }
    void groupsDisplayed(bool) override {}

private:
    OX_Presets::MetaData* meta;
};

}  // namespace OX_Parser

// The meta-block reader: exact delegate call logs for canonical and odd
// texts, the header and "*/" rules, and where a block ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presets/OX_PresetMeta.h"

namespace {

// Records every call as one line: "op key|group|value|sub|encoding".
class Recorder : public OX_Parser::Delegate {
public:
    // Both switches are off by default, so a plain recorder accepts texts without a header and
    // gets no separate tag for a category without a colon.
    explicit Recorder(bool listTags = false, bool requireHeader = false)
        : listTags(listTags), requireHeader(requireHeader) {}
    // Holds the calls in the order they came, so a comparison checks their sequence as well as
    // their content. The texts are copied, because the parser hands over views that need not
    // outlive the call.
    std::vector<std::string> calls;

    void favouritesCount(int n) override { calls.push_back("fav " + std::to_string(n)); }
    void beginKey(std::string_view key) override { calls.push_back("key " + std::string(key)); }
    void tagValue(std::string_view key, std::string_view group, std::optional<std::string_view> sub) override {
        calls.push_back("tag " + std::string(key) + "|" + std::string(group) + subText(sub));
    }
    // The group's place is kept even when it is empty, which gives two bars in a row, as in "val
    // Author||Jo Doe|3".
    void value(std::string_view key, std::string_view group, std::string_view v, std::optional<std::string_view> sub,
               int encoding) override {
        calls.push_back("val " + std::string(key) + "|" + std::string(group) + "|" + std::string(v) + subText(sub) +
                        "|" + std::to_string(encoding));
    }
    // Logged like the other calls, so a test can tell whether the parser got as far as finishing.
    bool finish() override {
        calls.push_back("finish");
        return true;
    }
    bool wantsListTags() override { return listTags; }
    bool requiresMetaHeader() override { return requireHeader; }
    void groupsDisplayed(bool b) override { calls.push_back(b ? "groups shown" : "groups hidden"); }

private:
    // A sub part is joined with a slash, so the value Dark with the sub part Very reads
    // "Dark/Very". Without a sub part nothing is added.
    static std::string subText(std::optional<std::string_view> sub) { return sub ? "/" + std::string(*sub) : ""; }
    bool listTags;
    bool requireHeader;
};

// Uses a new recorder for each text, so no calls carry over from one run to the next. The parser's
// return value is handed out only if the caller passes a pointer for it.
std::vector<std::string> run(const std::string& text, bool listTags = false, bool requireHeader = false,
                             bool* result = nullptr) {
    Recorder r(listTags, requireHeader);
    const bool ok = OX_Parser::parseMeta(text, r);
    if (result) *result = ok;
    return r.calls;
}

using Calls = std::vector<std::string>;

}  // namespace

TEST(PresetMeta, CategoriesListWithAndWithoutListTags) {
    const std::string text = "/*@Meta\n\nCategories:\n'Bass:Sub, Mono, Pads:Warm'\n\n*/\n#OX=x\n";
    // Without list tags an entry that has no colon falls under the group before it: Mono becomes a
    // value of Bass.
    EXPECT_EQ(run(text, false), (Calls{"key Categories", "tag Categories|Bass", "val Categories|Bass|Sub|3",
                                       "val Categories|Bass|Mono|3", "tag Categories|Pads",
                                       "val Categories|Pads|Warm|3", "finish"}));
    // With list tags the same entry opens a tag of its own and is also that tag's value, so Mono
    // appears as both group and value.
    EXPECT_EQ(run(text, true),
              (Calls{"key Categories", "tag Categories|Bass", "val Categories|Bass|Sub|3", "tag Categories|Mono",
                     "val Categories|Mono|Mono|3", "tag Categories|Pads", "val Categories|Pads|Warm|3", "finish"}));
}

TEST(PresetMeta, TableOfTexts) {
    // The number at the end of each expected value follows the header: 3 for "@Meta", 1 for
    // "@meta" and 0 when neither is found.
    struct Case {
        const char* name;
        std::string text;
        Calls want;
        // False just for the text that has an end marker but no header. Its log also lacks the
        // "finish" line.
        bool result;
    };
    // Two texts are easy to misread. In the one with key and value on one line, the first quote is
    // followed by a letter and does not open a value; the quote after A stands at the line end and
    // does, so the value is a line break plus "rest". In the backslash cases C++ halves the count:
    // four in the source are two in the text, which escape each other and leave the quote free to
    // close the value.
    const Case cases[] = {
        {"author on its own line", "/*@Meta\n\nAuthor:\n'Jo Doe'\n\n*/\n",
         {"key Author", "val Author||Jo Doe|3", "finish"}, true},
        {"legacy header", "/*@meta\nBank:\n'B'\n*/", {"key Bank", "val Bank||B|1", "finish"}, true},
        {"empty and one-character values", "/*@Meta\nUsage:\n''\nBank:\n'x'\n*/",
         {"key Usage", "val Usage|||3", "key Bank", "val Bank||x|3", "finish"}, true},
        {"key and value on one line: only the quote at the line end opens",
         "/*@Meta\nAuthor: 'A'\nrest'\n*/", {"key Author", "val Author||\nrest|3", "finish"}, true},
        {"escaped quote stays in the value", "/*@Meta\nDescription:\n'it\\'s'\n*/",
         {"key Description", "val Description||it\\'s|3", "finish"}, true},
        {"two backslashes do not escape the closing quote", "/*@Meta\nDescription:\n'a\\\\'\n*/",
         {"key Description", "val Description||a\\\\|3", "finish"}, true},
        {"*/ inside a value ends the block", "/*@Meta\nDescription:\n'a */ b'\n",
         {"key Description", "finish"}, true},
        {"line comment skipped, slashes kept in a value", "/*@Meta\n// Bank: 'x' */\nUsage:\n'a//b'\n*/",
         {"key Usage", "val Usage||a//b|3", "finish"}, true},
        {"CR LF lines", "/*@Meta\r\n\r\nBank:\r\n'B'\r\n\r\n*/\r\n", {"key Bank", "val Bank||B|3", "finish"}, true},
        {"favourites number", "/*@Meta\nFavourites: 3\n*/", {"key Favourites", "fav 3", "finish"}, true},
        {"favourites without a number", "/*@Meta\nFavourites:\nBank:\n'B'\n*/", {"key Favourites", "fav 0", "key ank", "val ank||B|3", "finish"},
         true},
        {"favourites number saturates", "/*@Meta\nFavourites:99999999999999\n*/",
         {"key Favourites", "fav 2147483647", "finish"}, true},
        {"categories hidden", "/*@Meta\nCategoriesHidden:\n'A:b'\n*/",
         {"groups hidden", "key Categories", "tag Categories|A", "val Categories|A|b|3", "finish"}, true},
        {"plain list keeps colons and splits sub parts", "/*@Meta\nFeatures:\n'Mono, Dark/Very, a:b'\n*/",
         {"key Features", "val Features||Mono|3", "val Features||Dark/Very|3", "val Features||a:b|3", "finish"},
         true},
        {"no header, no */: read to the end", "Features:\n'A'\n", {"key Features", "val Features||A|0", "finish"}, true},
        {"no header with */", "Features:\n'A'\n*/", {"key Features", "val Features||A|0"}, false},
        {"header in capitals is no header: its word joins the key", "/*@META\nBank:\n'B'\n",
         {"key META\nBank", "val META\nBank||B|0", "finish"}, true},
        {"unterminated value ends with the text", "/*@Meta\nBank:\n'open", {"key Bank", "finish"}, true},
        {"UTF-8 letters stay in a token", "/*@Meta\nFeatures:\n'Über, \xC3\xA9t\xC3\xA9'\n*/",
         {"key Features", "val Features||Über|3", "val Features||\xC3\xA9t\xC3\xA9|3", "finish"}, true},
    };
    for (const Case& c : cases) {
        bool result = false;
        // Expectations and not assertions, so one failing text does not hide the others; the case
        // name tells them apart.
        EXPECT_EQ(run(c.text, false, false, &result), c.want) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST(PresetMeta, HeaderRequiredRefusesTextsWithoutIt) {
    // Starts as true, so the first check for false proves that the parser reported the refusal.
    bool result = true;
    // The header must be the very first bytes: a UTF-8 byte order mark in front is enough to
    // refuse the text, as is the single space below. The log stays empty, without even a "finish".
    EXPECT_EQ(run("\xEF\xBB\xBF/*@Meta\nBank:\n'B'\n*/", false, true, &result), Calls{});
    EXPECT_FALSE(result);
    EXPECT_EQ(run(" /*@Meta\nBank:\n'B'\n*/", false, true, &result), Calls{});
    EXPECT_FALSE(result);
    // MetaData asks for the header as well, so an otherwise well-formed block leaves the author
    // empty.
    OX_Presets::MetaData none(" /*@Meta\nAuthor:\n'A'\n*/");
    EXPECT_EQ(none.author, "");
}

TEST(PresetMeta, MetaDataKeepsRawTexts) {
    OX_Presets::MetaData m("/*@Meta\n\nBank:\n'Factory'\n\nAuthor:\n'J\\'o'\n\nDescription:\n'line\\none'\n\n"
                           "Usage:\n'Mod wheel'\n\nCategories:\n'Bass:Sub'\n\n*/\n#OX=Velorin\n");
    EXPECT_EQ(m.bank, "Factory");
    // The backslash stays in the stored text; escapes are not resolved on reading. The description
    // below likewise keeps a backslash and an n instead of a line break.
    EXPECT_EQ(m.author, "J\\'o");
    EXPECT_EQ(m.description, "line\\none");
    EXPECT_EQ(m.usage, "Mod wheel");
    // The Categories entry of the block does not end up in the tags here.
    EXPECT_TRUE(m.tags.empty());
}

TEST(PresetMeta, FindMetaBlockEnd) {
    const std::string block = "/*@Meta\n\nBank:\n'B'\n\n*/\n";
    // The result is the offset of the first byte after the block, with the line break behind the
    // end marker counted in, so the patch text starts exactly there.
    EXPECT_EQ(OX_Parser::findMetaBlockEnd(block + "#OX=x\n"), block.size());
    // Zero stands for "no block", so a caller that cuts at this offset keeps the whole text.
    EXPECT_EQ(OX_Parser::findMetaBlockEnd("/*@Meta\nBank:\n'B'\n"), 0u);  // no end marker
    // A patch without meta block keeps all its text, comment blocks included.
    EXPECT_EQ(OX_Parser::findMetaBlockEnd("#OX=x\n/* section */\nA=1\n"), 0u);
    // The header line takes 8 bytes with its line break and the marker 2, which makes 10, the
    // length of the text.
    EXPECT_EQ(OX_Parser::findMetaBlockEnd("/*@Meta\n*/"), 10u);  // never past the end
    // A CR LF pair after the marker is skipped as a whole: 10 plus 2 gives 12.
    EXPECT_EQ(OX_Parser::findMetaBlockEnd("/*@Meta\n*/\r\n#OX"), 12u);
    // Shorter than an end marker, so the search must cope with a text in which no pair of
    // characters exists.
    EXPECT_EQ(OX_Parser::findMetaBlockEnd("*"), 0u);
}

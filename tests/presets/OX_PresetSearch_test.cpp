// The search: terms, the text condition on a fixture library, tag terms of
// the input line, and criteria rendered back to text.
#include <gtest/gtest.h>

#include "OrvexFrame/files/LogCapture.h"
#include "PresetDatabaseTestKit.h"
#include "presets/OX_PresetSearch.h"
#include "presets/tags/OX_Tags.h"

using OX_Presets::SearchCriteria;
using OX_Presets::SearchItem;
using velorin::test::PresetLibrary;
using velorin::test::patchText;
namespace SearchQuery = OX_Presets::SearchQuery;

namespace {

// The order of this text decides the tag IDs used below. Each category is a group with its own
// block of 10000: Bass is 20000 and its Sub 20001, Keys:Piano is 30001, Lead 40000 and Sub Bass
// 40002. Features start at 50000 with Mono, and Bright is 60001. Moving an entry shifts the
// expected numbers.
const char* kSearchTags =
    "Favourites: 9\n\nCategories:\n'Bass:Sub, Synth, Keys:Piano, Organ, Lead:Mono Lead, Sub Bass'\n\n"
    "Features:\n'Mono, Poly'\n\nCharacter:\n'Dark, Bright'\n";

// A scanned library of eight presets, each there for particular searches. Members are destroyed in
// reverse order, so the database goes before the library it was made from.
struct SearchLibrary {
    velorin::test::LogCapture quiet;
    PresetLibrary lib;
    std::unique_ptr<OX_Presets::Database> db;

    SearchLibrary() {
        // Tags and preset files are written before the database is opened, so that its scan finds
        // them.
        velorin::test::writeFile(lib.tags, kSearchTags);
        // The word "bass" is only in the author here, which shows that a plain term looks beyond
        // the name.
        lib.add("Local/Lead One.vxp", patchText("Author:\n'bass guy'\n"));
        lib.add("Local/Lead Two.vxp", patchText("Author:\n'Jo'\n\nCategories:\n'Keys:Piano'\n"));
        lib.add("Local/Bass Drop.vxp", patchText("Author:\n'John'\n\nCategories:\n'Bass:Sub'\n\nFeatures:\n'Mono'\n"));
        lib.add("Local/Other.vxp", patchText("Author:\n'Bjorn'\n\nDescription:\n'100% pure'\n"));
        // Pairs with the author 'axb' below: an unescaped '_' in a LIKE pattern matches any
        // character and would find both.
        lib.add("Local/It's.vxp", patchText("Author:\n'a_b'\n"));
        lib.add("Local/Caf\xC3\xA9.vxp", patchText("Bank:\n'x'\n"));           // precomposed
        lib.add("User/Cafe\xCC\x81.vxp", patchText("Categories:\n'Bass:Sub'\n"));  // decomposed
        lib.add("User/axb.vxp", patchText("Author:\n'axb'\n"));
        db = lib.make();
        lib.open(*db);
        db->waitForScan();
        db->timerCallback();
    }

    // Takes the same path as typed input: assign() splits the text into words and tags, then the
    // criteria become a query over the whole library. Each call also checks that the count query
    // agrees with the number of rows. Names are returned in query order, so the expected lists
    // depend on that order too.
    std::vector<std::string> find(const std::string& text, const std::vector<int64_t>& tags = {},
                                  const std::vector<int64_t>& groups = {}, bool showJunk = true) {
        SearchItem item;
        SearchItem::assign(item, text, tags, groups, db->getTagsDescription());
        const auto fragment = SearchQuery::selectResults(item.criteria, db->getTagsDescription(), 0, false,
                                                         std::string("/"), showJunk);
        std::vector<std::string> out;
        for (const auto& row : db->queryPresets(fragment)) out.push_back(row->name);
        const auto count = SearchQuery::countResults(item.criteria, db->getTagsDescription(), 0, false,
                                                     std::string("/"), showJunk);
        EXPECT_EQ(db->countPresets(count), static_cast<int32_t>(out.size())) << text;
        return out;
    }
};

using Names = std::vector<std::string>;

}  // namespace

TEST(PresetSearch, SplitTerms) {
    struct Case {
        const char* text;
        std::vector<std::string> terms;
    };
    // A field name keeps its term only when the value follows directly; with a space between them
    // the field is dropped. An unclosed bracket or a doubled colon yields no terms at all.
    const Case cases[] = {
        {"name:lead", {"name:", "lead"}},
        {"name: lead", {"lead"}},
        {"(a OR b", {}},
        {"x::y", {}},
        {"bass \"warm pad\"", {"bass", "\"warm pad\""}},
        {"(NOT bass)", {"(", "NOT", "bass", ")"}},
        {"author=Jo*", {"author=", "Jo*"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SearchQuery::splitTerms(c.text), c.terms) << c.text;
    EXPECT_EQ(SearchQuery::joinIDs({5, 3, 5}, ","), "5,3,5");
    // The backslash is doubled as well, since otherwise a typed one would act as the escape for
    // the character after it.
    EXPECT_EQ(SearchQuery::escapeLike("50%_a\\b'"), "50\\%\\_a\\\\b'");
    // Stars survive inside quotes and after '=', where they work as a wildcard, as "author=Jo*"
    // shows below.
    EXPECT_EQ(SearchQuery::removeStars("a*b \"c*\" x=y* *z"), "ab \"c*\" x=y* z");
}

TEST(PresetSearch, TextConditionsOnALibrary) {
    SearchLibrary s;
    // Both terms must match: Bass Drop fails on the name, and Lead Two has no "bass" anywhere.
    EXPECT_EQ(s.find("bass name:lead"), Names{"Lead One"});
    EXPECT_EQ(s.find("name: lead"), (Names{"Lead One", "Lead Two"}));
    EXPECT_EQ(s.find("author=Jo*"), (Names{"Bass Drop", "Lead Two"}));
    // '=' compares the whole value without regard to case, so "jo" finds Jo but not John.
    EXPECT_EQ(s.find("author=jo"), Names{"Lead Two"});
    EXPECT_EQ(s.find("'"), Names{"It's"});
    EXPECT_EQ(s.find("%"), Names{"Other"});
    EXPECT_EQ(s.find("a_b"), Names{"It's"});
    EXPECT_EQ(s.find("caf\xC3\xA9").size(), 2u);  // precomposed search finds both forms
    EXPECT_EQ(s.find("lead NOT two"), Names{"Lead One"});
    // Without "lead" the bracket would also let in Bass Drop and Other, whose author Bjorn
    // contains "jo".
    EXPECT_EQ(s.find("(bass OR jo) lead"), (Names{"Lead One", "Lead Two"}));
    EXPECT_EQ(s.find("\"Lead T\""), Names{"Lead Two"});
    // Whatever the user types, the statement is valid SQL.
    for (const char* text : {"a (b)", "AND x", "()", "x OR", "NOT", "( )", ") x (", "name:", "a:b:", "OR AND NOT",
                             "\"", "'; DROP TABLE presets; --"})
        EXPECT_NO_THROW(s.find(text)) << text;
    EXPECT_EQ(s.find("AND bjorn"), Names{"Other"});
    EXPECT_EQ(s.find(""), (s.find("   ")));
    EXPECT_EQ(s.find("").size(), 8u);
}

TEST(PresetSearch, TagTermsAndTagConditions) {
    SearchLibrary s;
    const OX_Tags::Description& d = s.db->getTagsDescription();
    SearchItem item;
    SearchItem::assign(item, "bass #Lead", {}, {}, d);
    EXPECT_EQ(item.criteria.searchString, "bass");
    EXPECT_EQ(item.criteria.tagsIncluded, std::vector<int64_t>{40000});
    // The whole name "Sub Bass" is matched, blank included, instead of stopping at the shorter tag
    // Sub.
    SearchItem::assign(item, "#Sub Bass", {}, {}, d);
    EXPECT_EQ(item.criteria.searchString, "");
    EXPECT_EQ(item.criteria.tagsIncluded, std::vector<int64_t>{40002});
    for (const char* text : {"#Keys:any", "#Keys:ALL", "#Keys:*"}) {
        SearchItem::assign(item, std::string("#Piano ") + text, {}, {}, d);
        // The list holds the group number 3, not a tag ID. Asking for the whole group makes the
        // single Piano tag redundant, so it is dropped.
        EXPECT_EQ(item.criteria.allInGroup, std::vector<int64_t>{3}) << text;
        EXPECT_TRUE(item.criteria.tagsIncluded.empty()) << text;
    }
    // A '#' inside a word or quotes starts no tag term.
    SearchItem::assign(item, "a#b \"x #y\"", {}, {}, d);
    EXPECT_EQ(item.criteria.searchString, "a#b \"x #y\"");
    // Exclusive pairs and sub-category tags.
    SearchItem::assign(item, "#Dark #Bright", {}, {}, d);
    // Of an exclusive pair the later term stays.
    EXPECT_EQ(item.criteria.tagsIncluded, std::vector<int64_t>{60001});
    SearchItem::assign(item, "#Bass:Sub #Bass", {}, {}, d);
    // The category's own tag 20000 replaces its sub-category tag 20001.
    EXPECT_EQ(item.criteria.tagsIncluded, std::vector<int64_t>{20000});
    SearchItem::assign(item, "", {5, 5, 3}, {}, d);
    // Repeated IDs are dropped and the first occurrence keeps its place.
    EXPECT_EQ(item.criteria.tagsIncluded, (std::vector<int64_t>{5, 3}));
    // Rendering in mode 1 and reading back give the same criteria.
    SearchItem::assign(item, "lead name=x* #Bass:Sub #Keys:any", {}, {}, d);
    const std::string rendered = SearchItem::toSearchString(item.criteria, d, 1);
    // The text may differ from what was typed: "any" becomes "*" and groups come before single
    // tags. Only the criteria have to be equal after reading it back.
    EXPECT_EQ(rendered, "lead name=x* #Keys:* #Bass:Sub");
    SearchItem again;
    SearchItem::assign(again, rendered, {}, {}, d);
    EXPECT_EQ(again.criteria, item.criteria);
    // Mode 0 leaves the tags out.
    EXPECT_EQ(SearchItem::toSearchString(item.criteria, d, 0), "lead name=x*");

    EXPECT_EQ(s.find("#Bass:Sub"), (Names{"Bass Drop", "Cafe\xCC\x81"}));
    EXPECT_EQ(s.find("", {30001}), Names{"Lead Two"});
    EXPECT_EQ(s.find("", {}, {3}), Names{"Lead Two"});               // any tag of Keys
    EXPECT_EQ(s.find("", {20001, 50000}), Names{"Bass Drop"});       // Features from their first tag on: all required
    // Words and tags narrow each other: 20001 alone matches two presets, and only one of them has
    // John as author.
    EXPECT_EQ(s.find("john", {20001}), Names{"Bass Drop"});
    // Inside a tag folder only presets with that folder's tag are found.
    SearchItem none;
    const auto count = SearchQuery::countResults(none.criteria, d, 20001, true, std::string("/"), true);
    EXPECT_EQ(s.db->countPresets(count), 2);
    // The criteria are empty, so the folder's tag is the only one required and each preset has to
    // match exactly one.
    EXPECT_NE(count.sql.find("HAVING COUNT(tm.presetID)=1"), std::string::npos);
}

TEST(PresetSearch, JunkIsHiddenUnlessShown) {
    SearchLibrary s;
    const auto other = s.db->findPresetIDForFile(s.lib.local + "/Other.vxp");
    ASSERT_TRUE(s.db->setFavourite(other.first, 0));
    EXPECT_EQ(s.find("bjorn", {}, {}, false), Names{});
    EXPECT_EQ(s.find("bjorn", {}, {}, true), Names{"Other"});
    SearchItem none;
    // With no words, tags, root or junk filter there is nothing to restrict, and a constant true
    // condition keeps the statement valid.
    EXPECT_NE(SearchQuery::countResults(none.criteria, s.db->getTagsDescription(), 0, false, std::nullopt, true)
                  .sql.find("WHERE 1;"),
              std::string::npos);
}

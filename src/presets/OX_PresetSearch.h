#pragma once
// The preset search: a line typed by the user (words, quoted phrases,
// key:value and key=value terms, the operators NOT AND OR ( ), and tag
// terms beginning with '#') becomes search criteria, and criteria become the
// SQL that counts and lists the matching presets.
//
// Free text stays text in the criteria and is translated each time a
// statement is built; every word reaches SQLite as a bound LIKE pattern
// (escaped for ESCAPE '\'), never as SQL text. The terms go through a small
// parser: neighbouring conditions are joined by AND, dangling operators and
// empty parentheses are dropped, so any input gives valid SQL.
//
// Case: keys fold ASCII case only, and SQLite's LIKE folds ASCII letters
// only ("É" does not find "é"); precomposed and decomposed accents are both
// searched (NFC and NFD forms).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "presets/OX_PresetQuery.h"

namespace OX_Tags {
class Description;
}

namespace OX_Presets {

struct SearchCriteria {
    std::string searchString;  // free text: everything before the first tag term
    std::string searchPath;    // a stored folder restriction (only from stored rows)
    std::vector<int64_t> tagsIncluded;
    std::vector<int64_t> tagsExcluded;  // only from stored rows
    std::vector<int64_t> allInGroup;    // group IDs: any tag of the group

    bool operator==(const SearchCriteria& o) const {
        return searchString == o.searchString && searchPath == o.searchPath && tagsIncluded == o.tagsIncluded &&
               tagsExcluded == o.tagsExcluded && allInGroup == o.allInGroup;
    }
    bool isEmpty() const {
        return searchString.empty() && searchPath.empty() && tagsIncluded.empty() && tagsExcluded.empty() &&
               allInGroup.empty();
    }
};

namespace SearchQuery {

// Field codes: 1 any of name/author/desc/use/bank, 2 name, 3 author,
// 4 bank, 5 desc, 6 use.
const std::map<std::string, int>& fieldKeywords();
const std::vector<std::string>& operatorWords();

std::vector<std::string> splitTerms(const std::string& text);
std::string escapeLike(const std::string& text);
Fragment containsToLike(int fieldCode, const std::string& term);
Fragment wildcardsToLike(int fieldCode, const std::string& term);
Fragment termConditionNormalized(int fieldCode, const std::string& pattern);
Fragment termCondition(int fieldCode, const std::string& pattern);
Fragment textCondition(const std::vector<std::string>& terms);
std::string tagCondition(const SearchCriteria& criteria, const OX_Tags::Description& description, int64_t rootTagID,
                         bool restrictToRootTag, bool& needAnd);
Fragment countResults(const SearchCriteria& criteria, const OX_Tags::Description& description, int64_t rootTagID,
                      bool restrictToRootTag, const std::optional<std::string>& folderPath, bool showJunk);
Fragment selectResults(const SearchCriteria& criteria, const OX_Tags::Description& description, int64_t rootTagID,
                       bool restrictToRootTag, const std::optional<std::string>& folderPath, bool showJunk);
std::string joinIDs(const std::vector<int64_t>& ids, const std::string& separator);
std::string removeStars(const std::string& text);

}  // namespace SearchQuery

// One stored search, shared by the lists, the folder tree and the browser.
struct SearchItem {
    int64_t ID = 0;
    int64_t created = 0;
    std::string name;
    SearchCriteria criteria;
    std::string userInput;

    bool isEmpty() const { return criteria.isEmpty(); }
    bool sameSearch(const SearchItem& other) const { return criteria == other.criteria; }

    // Parsing user input into criteria.
    static void assign(SearchItem& item, const std::string& userText, const std::vector<int64_t>& tagIDs,
                       const std::vector<int64_t>& groupIDs, const OX_Tags::Description& description);
    static bool parseUserInput(const std::string& userText, SearchCriteria& criteria,
                               const OX_Tags::Description& description);
    static std::pair<std::string, std::vector<std::string>> tokenize(const std::string& userText);
    using KeywordHandler = bool (*)(const std::vector<std::string>& parts, SearchCriteria& criteria,
                                    const OX_Tags::Description& description);
    static const std::map<std::string, KeywordHandler>& keywordHandlers();
    static bool applyKeyword(const std::string& key, const std::vector<std::string>& parts, SearchCriteria& criteria,
                             const OX_Tags::Description& description);
    static bool applyTagTerm(const std::vector<std::string>& parts, SearchCriteria& criteria,
                             const OX_Tags::Description& description);
    static void includeTag(SearchCriteria& criteria, int64_t tagID, const OX_Tags::Description& description);
    // Mode 1 includes the tag terms; any other mode gives text and path only.
    static std::string toSearchString(const SearchCriteria& criteria, const OX_Tags::Description& description,
                                      int mode);
};

}  // namespace OX_Presets

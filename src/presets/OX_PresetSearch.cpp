/*
 * Turns a typed search line into criteria, and criteria into the SQL that counts or lists presets.
 * On the input side SearchItem::assign() seeds the tag lists, then parseUserInput() cuts the line
 * into free text and tag terms and merges those terms into the lists. On the output side results()
 * assembles one WHERE clause: free text goes through splitTerms() and TextParser, tags through
 * tagCondition(), and a needAnd flag handed along tells a part whether it has to begin with AND.
 * SearchCriteria is what links the two sides.
 */
#include "presets/OX_PresetSearch.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "OrvexFrame/std/OX_StringUtils.h"
#include "presets/tags/OX_Tags.h"

namespace OX_Presets {

namespace SearchQuery {

namespace {

// Operators match only in capitals and without quotes: or is an ordinary word, and the phrase "OR"
// keeps its quotes as a term, so it does not match either.
bool isOperator(const std::string& term) {
    const auto& ops = operatorWords();
    return std::find(ops.begin(), ops.end(), term) != ops.end();
}

// Expects terms as splitTerms() leaves them: a key keeps its : or = as last character, which later
// tells unary() which kind of match to build.
bool isKeyTerm(const std::string& term) {
    return !term.empty() && term.front() != '"' && (term.back() == ':' || term.back() == '=');
}

// Bytes above 127 pass unchanged, so UTF-8 letters stay whole. The keys in fieldKeywords() are
// lower case, which is why Name: and NAME: find the same entry.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A closed phrase is stored with both quotes, so "bass line" with its 11 characters gives the 9
// from index 1. The length test keeps size() - 2 from wrapping round for a term that is a single
// quote.
std::string unquoted(const std::string& term) {
    if (!term.empty() && term.front() == '"') return term.size() >= 2 ? term.substr(1, term.size() - 2) : "";
    return term;
}

// The operator is written only between two non-empty sides. For the terms bass OR the right side
// is empty, and the result is the condition for bass alone.
Fragment joined(Fragment a, const Fragment& b, const char* op) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    a += op;
    a += b;
    return a;
}

// Code 1 has no single column and gives null like an unknown code; termCondition() and
// termConditionNormalized() handle it before they ask here.
const char* columnOf(int fieldCode) {
    switch (fieldCode) {
        case 2: return "name";
        case 3: return "author";
        case 4: return "bank";
        case 5: return "desc";
        case 6: return "use";
        default: return nullptr;
    }
}

// The loops over this array count to a fixed 5, so a change in its length needs the same change in
// termCondition() and termConditionNormalized().
const char* const kAllColumns[] = {"name", "author", "desc", "use", "bank"};

// The terms as a small grammar: or := and ("OR" and)*; and := unary (["AND"]
// unary)*; unary := "NOT" unary | "(" or ")" | key value | word. Empty parts
// vanish with their operator, so the result is always valid SQL.
class TextParser {
public:
    explicit TextParser(const std::vector<std::string>& terms) : t(terms) {}

    // orExpression() stops at a closing parenthesis that nothing opened. Stepping over it keeps
    // the loop from running forever and lets the terms behind it count: the terms a, ) and b give
    // a AND b.
    Fragment parse() {
        Fragment all;
        while (pos < t.size()) {
            const size_t before = pos;
            all = joined(all, orExpression(), " AND ");
            if (pos == before) ++pos;  // a stray ")" or operator
        }
        return all;
    }

private:
    // Tests the range first, so callers may ask at the end of the terms.
    bool at(const char* word) const { return pos < t.size() && t[pos] == word; }
    bool startsOperand() const { return pos < t.size() && (at("NOT") || at("(") || !isOperator(t[pos])); }

    // AND binds tighter than OR here as in SQL, so a OR b c can be written as a OR b AND c without
    // extra parentheses.
    Fragment orExpression() {
        Fragment left = andExpression();
        while (at("OR")) {
            ++pos;
            left = joined(left, andExpression(), " OR ");
        }
        return left;
    }

    // startsOperand() is what makes a missing AND work: in bass warm the second word can begin an
    // operand, so it is joined like bass AND warm. OR and a closing parenthesis cannot, and are
    // left to the callers.
    Fragment andExpression() {
        Fragment left = unary();
        for (;;) {
            if (at("AND")) {
                ++pos;
                left = joined(left, unary(), " AND ");
            } else if (startsOperand()) {
                const size_t before = pos;
                Fragment right = unary();
                if (pos == before) break;
                left = joined(left, right, " AND ");
            } else {
                break;
            }
        }
        return left;
    }

    Fragment unary() {
        if (pos >= t.size()) return {};
        const std::string& term = t[pos];
        if (term == "NOT") {
            ++pos;
            // NOT takes just the next operand, so NOT a b means (NOT a) AND b. With an empty
            // operand the NOT has to go too, since it would be invalid SQL on its own.
            Fragment operand = unary();
            return operand.empty() ? operand : Fragment("NOT ") + operand;
        }
        if (term == "(") {
            ++pos;
            Fragment inner = orExpression();
            // A missing closing parenthesis is tolerated. The pair in the SQL is written here and
            // not copied from the terms, so it stays balanced.
            if (at(")")) ++pos;
            return inner.empty() ? inner : Fragment("(") + inner + Fragment(")");
        }
        // pos stays where it is, because the operator belongs to the caller: the expression loops
        // take AND and OR, the branch above takes the closing parenthesis.
        if (isOperator(term)) return {};
        ++pos;
        if (!isKeyTerm(term)) return containsToLike(1, term);
        if (pos >= t.size()) return {};  // a key without value adds nothing
        // The term after a key is its value whatever it is, so name:OR looks for the text OR.
        const std::string& value = t[pos++];
        const std::string key = lowerAscii(term.substr(0, term.size() - 1));
        // An unknown key is no error; its term is put together again and searched as text. For
        // ratio:2 there is no entry, so code is 1 and the pattern becomes %ratio:2%, while
        // name:bass gives code 2 and %bass%.
        const auto it = fieldKeywords().find(key);
        const int code = it != fieldKeywords().end() ? it->second : 1;
        const std::string text = it != fieldKeywords().end() ? value : term + value;
        return term.back() == ':' ? containsToLike(code, text) : wildcardsToLike(code, text);
    }

    // A reference, not a copy: the terms must outlive the parser, as they do in textCondition(),
    // which uses it within one expression.
    const std::vector<std::string>& t;
    size_t pos = 0;
};

}  // namespace

const std::map<std::string, int>& fieldKeywords() {
    static const std::map<std::string, int> keywords = {
        {"*", 1},    {"any", 1}, {"all", 1},  {"name", 2},        {"author", 3},
        {"bank", 4}, {"desc", 5}, {"description", 5}, {"use", 6}, {"usage", 6},
    };
    return keywords;
}

const std::vector<std::string>& operatorWords() {
    static const std::vector<std::string> words = {"NOT", "AND", "OR", "(", ")"};
    return words;
}

// Splits free text into the terms TextParser reads, so name:bass (warm) gives name: then bass then
// ( then warm then ). An empty result means that there were no terms or that the text was refused,
// for example for unequal numbers of opening and closing parentheses; results() then adds no text
// condition.
std::vector<std::string> splitTerms(const std::string& text) {
    std::vector<std::string> result;
    std::string current;
    // open says that current holds an unfinished term, keyWaits that a key was stored and no
    // character of its value has come yet.
    bool open = false, quoted = false, keyWaits = false;
    int depth = 0;
    auto store = [&] {
        result.push_back(current);
        current.clear();
    };
    for (char c : text) {
        if (quoted) {
            if (c != ' ' && c != '"') keyWaits = false;
            current += c;
            if (c == '"') {
                store();
                open = false;
                quoted = false;
            }
            continue;
        }
        switch (c) {
            case ' ':
                if (open) {
                    store();
                    open = false;
                } else if (keyWaits) {
                    // A space right after a key cancels the key: name: bass leaves only bass,
                    // which is then searched in the five columns.
                    if (!result.empty()) result.pop_back();
                    keyWaits = false;
                }
                break;
            case '"':
                if (open) store();
                quoted = true;
                current = "\"";
                open = true;
                break;
            case '(':
            case ')': {
                const bool wasOpen = open;
                if (open) {
                    store();
                    open = false;
                }
                // A parenthesis cannot be a key's value, so name:( refuses the whole text.
                if (!wasOpen && keyWaits) return {};
                result.emplace_back(1, c);
                depth += c == '(' ? 1 : -1;
                break;
            }
            case ':':
            case '=':
                current += c;
                // Two marks with nothing between them, as in name:=, refuse the whole text. a:b:c
                // passes and gives a: then b: then c.
                if (keyWaits) return {};
                store();
                open = false;
                keyWaits = true;
                break;
            default:
                current += c;
                open = true;
                keyWaits = false;
        }
    }
    if (open && !current.empty()) store();
    // A key at the very end gets no value and goes, so bass name: searches for bass alone.
    if (keyWaits && !result.empty()) result.pop_back();
    if (depth != 0) return {};
    return result;
}

// The backslash is escaped along with the two wildcards, so 50%_a becomes 50\%\_a. The result is
// right only in a LIKE that names the backslash as its ESCAPE character.
std::string escapeLike(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

Fragment containsToLike(int fieldCode, const std::string& term) {
    return termConditionNormalized(fieldCode, "%" + escapeLike(unquoted(term)) + "%");
}

Fragment wildcardsToLike(int fieldCode, const std::string& term) {
    std::string pattern = escapeLike(unquoted(term));
    // Escaping has to come before the replacements: 50%* becomes 50\%% with a plain percent sign
    // and then a wildcard. The other way round the new % and _ would be escaped too. No % is put
    // around the pattern, so it has to fit the whole column.
    std::replace(pattern.begin(), pattern.end(), '*', '%');
    std::replace(pattern.begin(), pattern.end(), '?', '_');
    return termConditionNormalized(fieldCode, pattern);
}

// Each question mark gets one parameter, in the same order. The parentheses hold the ORs together
// when the result follows NOT or stands beside AND. A code without a column gives an empty
// fragment, which joined() drops.
Fragment termCondition(int fieldCode, const std::string& pattern) {
    if (fieldCode == 1) {
        Fragment f("(");
        for (size_t i = 0; i < 5; ++i) {
            f += std::string(i ? " OR " : "") + kAllColumns[i] + " LIKE ? ESCAPE '\\'";
            f.params.push_back(pattern);
        }
        f += ")";
        return f;
    }
    const char* column = columnOf(fieldCode);
    if (!column) return {};
    return Fragment(std::string(column) + " LIKE ? ESCAPE '\\'", {pattern});
}

// One form is enough when both are equal, as for plain ASCII, or when a conversion comes back
// empty. For a pattern with é, code 1 gives ten comparisons, two for each of the five columns, and
// the parameters are pushed in the order of the question marks.
Fragment termConditionNormalized(int fieldCode, const std::string& pattern) {
    const std::string nfc = OX_STD::normalizeNFC(pattern);
    const std::string nfd = OX_STD::normalizeNFD(pattern);
    if (nfc.empty() || nfd.empty() || nfc == nfd) return termCondition(fieldCode, pattern);
    // Stored texts may be precomposed or decomposed: test both forms.
    if (fieldCode == 1) {
        Fragment f("(");
        for (size_t i = 0; i < 5; ++i) {
            f += std::string(i ? " OR " : "") + kAllColumns[i] + " LIKE ? ESCAPE '\\' OR " + kAllColumns[i] +
                 " LIKE ? ESCAPE '\\'";
            f.params.push_back(nfc);
            f.params.push_back(nfd);
        }
        f += ")";
        return f;
    }
    const char* column = columnOf(fieldCode);
    if (!column) return {};
    const std::string c(column);
    return Fragment("(" + c + " LIKE ? ESCAPE '\\' OR " + c + " LIKE ? ESCAPE '\\')", {nfc, nfd});
}

Fragment textCondition(const std::vector<std::string>& terms) { return TextParser(terms).parse(); }

std::string joinIDs(const std::vector<int64_t>& ids, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) out += separator;
        out += std::to_string(ids[i]);
    }
    return out;
}

// Sorts the wanted tags into three lists by ID: up to the end of Favourites, then up to the start
// of Features, then the rest. One match is enough within each of the first two, while the third
// needs them all. The tags of whole groups join the second list. needAnd comes in from the
// caller's WHERE clause and goes back updated.
std::string tagCondition(const SearchCriteria& criteria, const OX_Tags::Description& description, int64_t rootTagID,
                         bool restrictToRootTag, bool& needAnd) {
    if (!restrictToRootTag && criteria.tagsIncluded.empty() && criteria.allInGroup.empty()) return {};
    const OX_Tags::Group* fav = description.findGroupByName("Favourites", &std::strcmp);
    const OX_Tags::Group* feat = description.findGroupByName("Features", &std::strcmp);
    // The defaults stand for a missing group: -1 puts no ID from 0 upwards among the favourites,
    // and 0 sends the remaining ones to allOf.
    const int64_t favLast = fav ? fav->lastTagID : -1;
    const int64_t featFirst = feat ? feat->firstTagID : 0;
    std::vector<int64_t> favourites, anyOf, allOf;
    for (int64_t id : criteria.tagsIncluded) {
        if (id <= favLast) favourites.push_back(id);
        else if (id < featFirst) anyOf.push_back(id);
        else allOf.push_back(id);
    }
    for (int64_t groupID : criteria.allInGroup)
        if (const OX_Tags::Group* g = description.findGroup(groupID))
            for (int64_t id = g->firstTagID; id <= g->lastTagID; ++id) anyOf.push_back(id);
    // The HAVING below compares a row count with allOf.size(), so the root tag must not be added
    // twice. With 40 and 41 a preset needs two rows; a repeated 41 would ask for three.
    if (restrictToRootTag && std::find(allOf.begin(), allOf.end(), rootTagID) == allOf.end())
        allOf.push_back(rootTagID);
    std::string sql;
    auto clause = [&](const std::string& body) {
        sql += needAnd ? " AND" : "";
        sql += body;
        needAnd = true;
    };
    if (!favourites.empty())
        clause(" p.presetID IN (SELECT DISTINCT(tm.presetID) FROM main.tagMap tm WHERE tm.tagID IN (" +
               joinIDs(favourites, ",") + "))");
    if (!anyOf.empty())
        clause(" p.presetID IN (SELECT DISTINCT(tm.presetID) FROM main.tagMap tm WHERE tm.tagID IN (" +
               joinIDs(anyOf, ",") + "))");
    if (!allOf.empty())
        clause(" p.presetID IN (SELECT tm.presetID FROM main.tagMap tm WHERE tm.tagID IN (" + joinIDs(allOf, ",") +
               ") GROUP BY tm.presetID HAVING COUNT(tm.presetID)=" + std::to_string(allOf.size()) + ")");
    return sql;
}

namespace {

// Counting and listing share this function so that both apply the same conditions. In the listing,
// the limit on m.tagID belongs in the join: a preset without such a tag still gives a row, with a
// null tagID, whereas a test in WHERE would lose it.
Fragment results(bool listing, const SearchCriteria& criteria, const OX_Tags::Description& description,
                 int64_t rootTagID, bool restrictToRootTag, const std::optional<std::string>& folderPath,
                 bool showJunk) {
    Fragment f(listing ? "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p LEFT JOIN "
                         "main.tagMap m ON m.presetID = p.presetID AND m.tagID < 10000 WHERE"
                       : "SELECT COUNT(p.presetID) FROM main.presets p WHERE");
    bool needAnd = false;
    auto clause = [&](const Fragment& body) {
        f += needAnd ? " AND " : " ";
        f += body;
        needAnd = true;
    };
    if (folderPath) clause(Query::pathFilter(*folderPath, "path"));
    f += tagCondition(criteria, description, rootTagID, restrictToRootTag, needAnd);
    if (!criteria.tagsExcluded.empty() || !showJunk) {
        // Tag 0 marks the presets left out while showJunk is off. With 5 and 7 excluded the list
        // is 0,5,7, or 5,7 when junk is shown.
        const std::string list = criteria.tagsExcluded.empty()
                                     ? "tm.tagID=0"
                                     : "tm.tagID IN (" + std::string(showJunk ? "" : "0,") +
                                           joinIDs(criteria.tagsExcluded, ",") + ")";
        clause(Fragment(listing ? "p.presetID NOT IN (SELECT tm.presetID FROM main.tagMap tm WHERE " + list +
                                      " GROUP BY tm.presetID)"
                                : "p.presetID NOT IN (SELECT DISTINCT(tm.presetID) FROM main.tagMap tm WHERE " +
                                      list + ")"));
    }
    if (!criteria.searchString.empty()) {
        // Text made of operators alone gives an empty fragment and no clause. Otherwise the inner
        // SELECT encloses the condition, so an OR at its top level cannot split the ANDs around
        // it.
        const Fragment text = textCondition(splitTerms(criteria.searchString));
        if (!text.empty())
            clause(Fragment("p.presetID IN (SELECT presetID FROM main.presets WHERE ") + text + Fragment(" )"));
    }
    // A stored folder restriction: the presets in that folder or below it.
    if (!criteria.searchPath.empty()) clause(Query::pathFilter(criteria.searchPath, "path"));
    // Without a condition the statement would break off after WHERE; the constant 1 lets every
    // preset through.
    if (!needAnd) f += " 1";
    f += listing ? " ORDER BY p.name COLLATE NOCASE;" : ";";
    return f;
}

}  // namespace

Fragment countResults(const SearchCriteria& criteria, const OX_Tags::Description& description, int64_t rootTagID,
                      bool restrictToRootTag, const std::optional<std::string>& folderPath, bool showJunk) {
    return results(false, criteria, description, rootTagID, restrictToRootTag, folderPath, showJunk);
}

Fragment selectResults(const SearchCriteria& criteria, const OX_Tags::Description& description, int64_t rootTagID,
                       bool restrictToRootTag, const std::optional<std::string>& folderPath, bool showJunk) {
    return results(true, criteria, description, rootTagID, restrictToRootTag, folderPath, showJunk);
}

// Drops the stars that are no wildcards, those outside quotes and outside a value after =. bass*
// name=Ba* becomes bass name=Ba*, and the next space ends the value.
std::string removeStars(const std::string& text) {
    std::string out;
    bool quoted = false, afterEquals = false;
    for (char c : text) {
        if (c == ' ') afterEquals = false;
        if (c == '"') quoted = !quoted;
        if (c == '=') afterEquals = true;
        if (c == '*' && !quoted && !afterEquals) continue;
        out += c;
    }
    return out;
}

}  // namespace SearchQuery

// ---------------------------------------------------------------------------
// Search input.

namespace {

void removeFirst(std::vector<int64_t>& list, int64_t id) {
    const auto it = std::find(list.begin(), list.end(), id);
    if (it != list.end()) list.erase(it);
}

// Both ends belong to the range, and the remaining IDs keep their order.
void removeRange(std::vector<int64_t>& list, int64_t first, int64_t last) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](int64_t id) { return id >= first && id <= last; }),
               list.end());
}

// std::unique compares neighbours only and keeps the order: 3,3,5 becomes 3,5.
std::vector<int64_t> withoutAdjacentRepeats(std::vector<int64_t> ids) {
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

bool asciiEqualNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

// Replaces the criteria and leaves ID, created and name alone. The tag lists are set before the
// text is parsed, because its tag terms are merged into them and may push out conflicting IDs.
// Empty text needs its own branch, as parseUserInput() returns at once and would leave the former
// searchString.
void SearchItem::assign(SearchItem& item, const std::string& userText, const std::vector<int64_t>& tagIDs,
                        const std::vector<int64_t>& groupIDs, const OX_Tags::Description& description) {
    item.userInput = userText;
    SearchCriteria& c = item.criteria;
    c.tagsExcluded.clear();
    c.searchPath.clear();
    c.tagsIncluded = withoutAdjacentRepeats(tagIDs);
    c.allInGroup = withoutAdjacentRepeats(groupIDs);
    if (!userText.empty()) parseUserInput(userText, c, description);
    else c.searchString.clear();
}

// Cuts at a # that begins the line or follows a space: bass #warm pad #dark gives the text bass
// and the tags warm pad and dark, while C#7 stays text. What precedes the first cut is the free
// text even when it is empty; later empty pieces are dropped.
std::pair<std::string, std::vector<std::string>> SearchItem::tokenize(const std::string& userText) {
    std::string freeText;
    std::vector<std::string> tags;
    bool first = true, quoted = false, printable = false;
    std::string piece;
    auto finish = [&] {
        std::string trimmed = OX_STD::trim(piece, true);
        if (first) {
            freeText = std::move(trimmed);
            first = false;
        } else if (!trimmed.empty()) {
            tags.push_back(std::move(trimmed));
        }
        piece.clear();
    };
    for (size_t i = 0; i < userText.size(); ++i) {
        const char c = userText[i];
        const bool last = i + 1 == userText.size();
        if (quoted && !last) {
            piece += c;
            if (c == '"') quoted = false;
            continue;
        }
        // The last character closes the piece even inside quotes, so the text after an unclosed
        // quote is not lost.
        if (last || (c == '#' && !printable)) {
            if (last) piece += c;
            finish();
            continue;
        }
        piece += c;
        if (c == '"') quoted = true;
        const auto u = static_cast<unsigned char>(c);
        printable = u >= 33 && u <= 127;
    }
    return {freeText, tags};
}

const std::map<std::string, SearchItem::KeywordHandler>& SearchItem::keywordHandlers() {
    static const std::map<std::string, KeywordHandler> handlers = {{"tag", &SearchItem::applyTagTerm}};
    return handlers;
}

// A term without a known keyword is itself the tag: #warm arrives with warm as both key and only
// part, finds no handler and goes to applyTagTerm(), as #tag=warm does.
bool SearchItem::applyKeyword(const std::string& key, const std::vector<std::string>& parts, SearchCriteria& criteria,
                              const OX_Tags::Description& description) {
    const auto it = keywordHandlers().find(key);
    const KeywordHandler handler = it != keywordHandlers().end() ? it->second : &SearchItem::applyTagTerm;
    return handler(parts, criteria, description);
}

// Replaces searchString but adds to the tag lists. A term that cannot be applied makes the result
// false without stopping the terms after it. An exception ends the parsing, and what was applied
// before it stays.
bool SearchItem::parseUserInput(const std::string& userText, SearchCriteria& criteria,
                                const OX_Tags::Description& description) {
    if (userText.empty()) return false;
    try {
        auto [freeText, terms] = tokenize(userText);
        criteria.searchString = freeText;
        bool all = true;
        for (const std::string& term : terms) {
            const std::vector<std::string> parts = splitAndTrim(term, "[=]");
            if (parts.empty() || parts.size() > 3) {
                all = false;
                continue;
            }
            std::string key = parts.front();
            for (char& ch : key)
                if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
            if (!applyKeyword(key, parts, criteria, description)) all = false;
        }
        return all;
    } catch (const std::exception&) {
        return false;
    }
}

bool SearchItem::applyTagTerm(const std::vector<std::string>& parts, SearchCriteria& criteria,
                              const OX_Tags::Description& description) {
    if (parts.size() > 2) return false;
    // The last part is the tag's text for warm as well as for tag=warm.
    const std::string& text = parts.back();
    const std::vector<long long> ids = description.findTagsByName(text, &strcasecmp);
    if (ids.size() == 1) {
        includeTag(criteria, ids.front(), description);
        return true;
    }
    // Among several hits the last is taken, and only if its ID is 12000 or more; otherwise the
    // text is tried as a group.
    if (ids.size() >= 2 && ids.back() >= 12000) {
        includeTag(criteria, ids.back(), description);
        return true;
    }
    const std::vector<std::string> pieces = splitAndTrim(text, "[:]");
    if (pieces.size() == 2 && (asciiEqualNoCase(pieces[1], "any") || asciiEqualNoCase(pieces[1], "all") ||
                               (!pieces[1].empty() && pieces[1].front() == '*'))) {
        if (const OX_Tags::Group* g = description.findGroupByName(pieces[0], &strcasecmp)) {
            // The group entry covers its tags, so single ones leave both lists. toSearchString()
            // writes this same form with :* after the group name.
            criteria.allInGroup.push_back(g->tagGroupID);
            removeRange(criteria.tagsIncluded, g->firstTagID, g->lastTagID);
            removeRange(criteria.tagsExcluded, g->firstTagID, g->lastTagID);
        }
    }
    return false;
}

// Adds a tag and clears out what conflicts with it. A tag already in either list changes nothing,
// so an excluded one stays excluded, and a tag without a group is ignored.
void SearchItem::includeTag(SearchCriteria& criteria, int64_t tagID, const OX_Tags::Description& description) {
    auto& in = criteria.tagsIncluded;
    auto& out = criteria.tagsExcluded;
    if (std::find(in.begin(), in.end(), tagID) != in.end() || std::find(out.begin(), out.end(), tagID) != out.end())
        return;
    const OX_Tags::Group* g = description.findGroupOfTag(tagID);
    if (!g) return;
    if (g->mode == 1) {
        const int64_t partner = OX_Tags::Group::oppositeTagID(tagID);
        const auto it = std::find(in.begin(), in.end(), partner);
        if (it != in.end()) in.erase(it);
        else removeFirst(out, partner);
    } else if (g->hasParent()) {
        // The first tag of such a group and the others displace each other. In a group from 200 to
        // 205, adding 200 removes 201 to 205, while adding 203 removes 200 and keeps 204.
        if (tagID == g->firstTagID) {
            removeRange(in, g->firstTagID, g->lastTagID);
            removeRange(out, g->firstTagID, g->lastTagID);
        } else {
            removeFirst(in, g->firstTagID);
            removeFirst(out, g->firstTagID);
        }
    }
    // A single tag is narrower than the whole group, so the group entry goes. The new ID is pushed
    // last, because the range removal above would take it out again.
    removeFirst(criteria.allInGroup, g->tagGroupID);
    in.push_back(tagID);
}

std::string SearchItem::toSearchString(const SearchCriteria& criteria, const OX_Tags::Description& description,
                                       int mode) {
    std::string text = SearchQuery::removeStars(criteria.searchString);
    auto append = [&](const char* mark, const std::string& part) {
        // mark + 1 skips the leading space when nothing stands before it, so a first tag term
        // begins with # directly.
        text += text.empty() ? mark + 1 : mark;
        text += part;
    };
    if (!criteria.searchPath.empty()) append(" @", criteria.searchPath);
    if (mode == 1) {
        for (int64_t groupID : criteria.allInGroup)
            if (const OX_Tags::Group* g = description.findGroup(groupID)) append(" #", g->name + ":*");
        for (int64_t tagID : criteria.tagsIncluded)
            append(" #", description.getTagName(tagID, OX_Tags::Description::kGroupAndName));
    }
    return text;
}

}  // namespace OX_Presets

/*
 * Parses the comment block at the head of a preset text in one forward walk and reports what it
 * finds to a delegate. Reader is a small state machine: a colon turns the collected token into a
 * key, the key picks how its value is read, and the closing quote or the end of a number sends it
 * back to looking for keys. Token, slash and quote positions are kept as offsets, so pieces are
 * cut out of the text as views. MetaDelegate is the receiver that copies four text fields into a
 * MetaData, whose constructor starts the walk.
 */
#include "presets/OX_PresetMeta.h"

#include <climits>

namespace OX_Parser {

namespace {

constexpr std::string_view kHeaderUtf8 = "/*@Meta";
constexpr std::string_view kHeaderMacRoman = "/*@meta";

bool isWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80;
}

bool isLineEnd(char c) { return c == '\n' || c == '\r'; }

// The state decides which bytes have a meaning: a colon ends a key or names a group, a comma
// splits only the two list kinds, and a backslash counts only in SingleValue.
enum class State { Key, SingleValue, TagList, PlainList, Number };

// One walk over one text; all positions are offsets into it.
class Reader {
public:
    Reader(std::string_view t, Delegate& d) : text(t), delegate(d) {}

    bool run() {
        encoding = metaHeaderEncoding(text);
        const bool hasHeader = encoding != kEncodingNone;
        if (delegate.requiresMetaHeader() && !hasHeader) return false;
        const size_t n = text.size();
        // Both headers are seven bytes long, so the length of one serves to skip either.
        for (size_t i = hasHeader ? kHeaderUtf8.size() : 0; i < n; ++i) {
            const char c = text[i];
            if (inComment) {
                if (c == '\n') inComment = false;
                continue;
            }
            // Tested before quotes and tokens, so a comment end closes the block even inside an
            // open value; that value is then not delivered, but finish still runs.
            if (c == '*' && i + 1 < n && text[i + 1] == '/') {
                if (!hasHeader) return false;
                break;
            }
            if (state == State::Number) {
                i = readNumber(i);
                continue;
            }
            if (c == ':' && state == State::Key) {
                takeKey();
                continue;
            }
            if (c == ':' && state == State::TagList) {
                takeGroup();
                continue;
            }
            if (c == ',' && (state == State::TagList || state == State::PlainList)) {
                if (hasToken()) deliverEntry(true);
                continue;
            }
            if (c == '\\' && state == State::SingleValue) {
                // A backslash that is itself escaped is not recorded. With two backslashes before
                // a quote only the first is, so the quote can end the value; with three the third
                // is recorded as well and the quote is content.
                if (!(lastEscape >= 0 && static_cast<size_t>(lastEscape) + 1 == i)) lastEscape = static_cast<long>(i);
                continue;
            }
            if (c == '\'') {
                if (isDelimitingQuote(i)) handleQuote(i);
                continue;
            }
            if (c == '/' && state != State::SingleValue) {
                // The first slash marks a possible sub part; a second one directly behind it makes
                // the pair a line comment. Single values never get here, so "//" in a description
                // stays text.
                if (slash < 0) {
                    slash = static_cast<long>(i);
                } else if (static_cast<size_t>(slash) + 1 == i) {
                    inComment = true;
                    slash = -1;
                }
                continue;
            }
            if (isWordByte(static_cast<unsigned char>(c))) {
                // Only word bytes move the token's ends, so blanks and punctuation survive inside
                // a token but are trimmed at its edges: " Lead Synth " becomes "Lead Synth".
                if (tokenStart < 0) tokenStart = static_cast<long>(i);
                tokenLast = static_cast<long>(i);
            }
        }
        delegate.finish();
        return true;
    }

private:
    bool hasToken() const { return tokenStart >= 0; }
    void clearToken() { tokenStart = tokenLast = -1; }

    // The token, cut before a slash recorded inside it; the sub part runs
    // from behind the slash to the token's last word character. A slash
    // recorded before the token began is ignored.
    void splitToken(std::string_view& head, std::optional<std::string_view>& sub) const {
        // Needs a token. "Bass/Sub" gives head "Bass" and sub "Sub"; "Bass/" gives an empty sub,
        // which differs from no sub at all.
        const size_t start = static_cast<size_t>(tokenStart);
        const size_t last = static_cast<size_t>(tokenLast);
        if (slash >= tokenStart && slash >= 0) {
            size_t end = static_cast<size_t>(slash);
            while (end > start && !isWordByte(static_cast<unsigned char>(text[end - 1]))) --end;
            head = text.substr(start, end - start);
            const size_t subStart = static_cast<size_t>(slash) + 1;
            sub = subStart <= last ? text.substr(subStart, last + 1 - subStart) : std::string_view();
        } else {
            head = text.substr(start, last + 1 - start);
            sub.reset();
        }
    }

    // Skips blanks and line ends first. When no digit follows, the count is reported as 0.
    size_t readNumber(size_t i) {
        const size_t n = text.size();
        while (i < n && (text[i] == ' ' || text[i] == '\t' || isLineEnd(text[i]))) ++i;
        long long number = 0;
        while (i < n && text[i] >= '0' && text[i] <= '9') {
            number = number * 10 + (text[i] - '0');
            if (number > INT_MAX) number = INT_MAX;  // saturate, never overflow
            ++i;
        }
        delegate.favouritesCount(static_cast<int>(number));
        key = {};
        clearToken();
        state = State::Key;
        // The byte right behind the number is consumed unexamined (the loop's
        // increment steps over it).
        return i;
    }

    void takeKey() {
        if (!hasToken()) return;
        std::optional<std::string_view> sub;
        splitToken(key, sub);
        // The hidden variant is reported first and then cut to its first ten characters,
        // "Categories", so from here on it is read as the ordinary tag list.
        if (key == "CategoriesHidden") {
            delegate.groupsDisplayed(false);
            key = key.substr(0, 10);
        }
        delegate.beginKey(key);
        group = {};
        clearToken();
        if (key == "Author" || key == "Bank" || key == "Usage" || key == "Description") state = State::SingleValue;
        else if (key == "Categories") state = State::TagList;
        else if (key == "Favourites") state = State::Number;
        else state = State::PlainList;
    }

    void takeGroup() {
        if (hasToken()) {
            std::string_view name;
            std::optional<std::string_view> sub;
            splitToken(name, sub);
            // A group that is still current is not announced a second time.
            if (name != group) {
                group = name;
                delegate.tagValue(key, group, sub);
            }
        }
        clearToken();
        slash = -1;
    }

    void deliverEntry(bool commaSeparated) {
        std::string_view entry;
        std::optional<std::string_view> sub;
        splitToken(entry, sub);
        // For a delegate that wants list tags, an entry without a group becomes its own group:
        // "Bass" arrives as tagValue with group "Bass" and then as a value in that group.
        if (state == State::TagList && delegate.wantsListTags() && group.empty()) {
            group = entry;
            delegate.tagValue(key, group, sub);
        }
        delegate.value(key, group, entry, sub, encoding);
        // The comma ends the group for such delegates. For others "Bass:Sub, Deep" delivers Deep
        // under Bass too.
        if (commaSeparated && delegate.wantsListTags()) group = {};
        slash = -1;
        clearToken();
    }

    bool isDelimitingQuote(size_t i) const {
        if (state != State::SingleValue && state != State::TagList && state != State::PlainList) return false;
        if (state == State::SingleValue && lastEscape >= 0 && static_cast<size_t>(lastEscape) + 1 == i) return false;
        const size_t n = text.size();
        // Only a quote that touches a line end or is the last byte delimits, so an apostrophe in
        // the middle of a line is plain content.
        return (i > 0 && isLineEnd(text[i - 1])) || (i + 1 < n && isLineEnd(text[i + 1])) || i + 1 == n;
    }

    void handleQuote(size_t i) {
        if (!quoteOpen) {
            quoteOpen = true;
            if (state == State::SingleValue) {
                valueStart = i + 1;
                clearToken();
            }
            return;
        }
        if (state == State::SingleValue) {
            // The bytes go out raw, escapes included. An empty pair of quotes still delivers an
            // empty value, whereas an empty list delivers nothing.
            delegate.value(key, group, text.substr(valueStart, i - valueStart), std::nullopt, encoding);
        } else if (hasToken()) {
            deliverEntry(false);
        }
        clearToken();
        slash = -1;
        quoteOpen = false;
        state = State::Key;
    }

    std::string_view text;
    Delegate& delegate;
    int encoding = kEncodingNone;
    State state = State::Key;
    std::string_view key;
    std::string_view group;
    long tokenStart = -1;
    long tokenLast = -1;
    long slash = -1;
    long lastEscape = -1;
    size_t valueStart = 0;
    bool quoteOpen = false;
    bool inComment = false;
};

}  // namespace

int metaHeaderEncoding(std::string_view text) {
    if (text.substr(0, kHeaderMacRoman.size()) == kHeaderMacRoman) return kEncodingMacRoman;
    if (text.substr(0, kHeaderUtf8.size()) == kHeaderUtf8) return kEncodingUtf8;
    return kEncodingNone;
}

bool parseMeta(std::string_view text, Delegate& delegate) { return Reader(text, delegate).run(); }

size_t findMetaBlockEnd(std::string_view text) {
    if (metaHeaderEncoding(text) == kEncodingNone) return 0;
    const size_t at = text.find("*/");
    if (at == std::string_view::npos) return 0;
    size_t end = at + 2;
    // Step over the line end the writers put behind "*/", and only over it.
    if (end < text.size() && text[end] == '\r') ++end;
    // Run one after the other, the two tests accept CR, LF or CR LF; a further blank line stays
    // with the patch text.
    if (end < text.size() && text[end] == '\n') ++end;
    return end;
}

void MetaDelegate::value(std::string_view key, std::string_view, std::string_view v,
                         std::optional<std::string_view>, int) {
    // List entries arrive here too and match none of the names. A key that occurs twice keeps its
    // last text.
    if (key == "Author") meta->author.assign(v);
    else if (key == "Usage") meta->usage.assign(v);
    else if (key == "Description") meta->description.assign(v);
    else if (key == "Bank") meta->bank.assign(v);
}

}  // namespace OX_Parser

namespace OX_Presets {

// The delegate requires a header, so a text without one leaves the fields empty and the result of
// parseMeta needs no check.
MetaData::MetaData(std::string_view text) {
    OX_Parser::MetaDelegate delegate(this);
    OX_Parser::parseMeta(text, delegate);
}

}  // namespace OX_Presets

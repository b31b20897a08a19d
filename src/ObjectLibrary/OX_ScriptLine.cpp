/*
 * Cuts script text into words, one statement at a time, and looks up values among them. The
 * tokenizer scans the bytes and hands word text to a small writer, which packs it into the
 * record's buffer and marks the record when something does not fit. The lookups then take the word
 * after a matching key and, for numeric kinds, parse it into the record's arrays. The word
 * pointers aim into the record's own buffer, so a copied record still points at the first one's
 * text.
 */
#include "ObjectLibrary/OX_ScriptLine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_Scan.h"

void OX_ScriptLine::clear() {
    text[0] = 0;
    wordCount = 0;
    textUsed = 0;
    dropped = false;
}

namespace {

bool endsStatement(char c) { return c == 0 || c == '\n' || c == '\r'; }
bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '='; }

// Characters that are word text wherever they stand, quoted or not: a run
// of them is copied at once (a skin has hundreds of thousands).
struct PlainCharacters {
    bool plain[256];
    constexpr PlainCharacters() : plain() {
        // The excluded characters are those the tokenizer's main loop handles one by one; a
        // character given a meaning there must be excluded here too, or a run would swallow it.
        for (int c = 0; c < 256; ++c)
            plain[c] = !(c == 0 || c == '\n' || c == '\r' || c == '/' || c == '\'' || c == ' ' || c == '\t' || c == '=');
    }
    bool operator()(char c) const { return plain[static_cast<unsigned char>(c)]; }
};
constexpr PlainCharacters isPlain;

// Collects the words of one statement into a record, dropping what does not
// fit.
class WordWriter {
public:
    explicit WordWriter(OX_ScriptLine* record) : out(record) {}

    void startWord() {
        if (inWord) return;
        // Set even when the word is refused below, so the rest of that word is dropped as a whole
        // and the next word gets its own try.
        inWord = true;
        // A word needs room for at least its terminator.
        if (out->wordCount >= OX_ScriptLine::kMaxWords || out->textUsed >= OX_ScriptLine::kTextBytes) {
            dropping = true;
            out->dropped = true;
            return;
        }
        dropping = false;
        out->words[out->wordCount++] = out->text + out->textUsed;
    }
    void append(char c) {
        startWord();
        // Keep one byte for the terminator.
        if (!dropping && out->textUsed < OX_ScriptLine::kTextBytes - 1)
            out->text[out->textUsed++] = c;
        else
            out->dropped = true;
    }
    // append() of each of the `count` characters.
    void append(const char* run, int32_t count) {
        startWord();
        // Text stops at byte 1023 of 1024, which leaves the last byte for the terminator that
        // endWord() writes without a check.
        const int32_t room = dropping ? 0 : std::max(0, OX_ScriptLine::kTextBytes - 1 - out->textUsed);
        const int32_t kept = std::min(count, room);
        std::memcpy(out->text + out->textUsed, run, static_cast<size_t>(kept));
        out->textUsed += kept;
        if (kept < count) out->dropped = true;
    }
    void endWord() {
        if (!inWord) return;
        inWord = false;
        if (!dropping) out->text[out->textUsed++] = 0;
        dropping = false;
    }

private:
    OX_ScriptLine* out;
    bool inWord = false;
    bool dropping = false;
};

}  // namespace

int32_t tokenizeScriptLine(int32_t* position, const char* line, int32_t length, OX_ScriptLine* out,
                           bool emptyQuotedIsWord) {
    out->clear();
    if (!position) return 0;
    int32_t pos = *position;
    // Moving the position to the end lets a caller that loops while the position is below the
    // length stop.
    if (!line || pos < 0) {
        *position = length;
        return 0;
    }
    WordWriter writer(out);
    bool quoted = false;
    while (pos < length) {
        const char c = line[pos];
        if (isPlain(c)) {
            int32_t end = pos + 1;
            while (end < length && isPlain(line[end])) ++end;
            writer.append(line + pos, end - pos);
            pos = end;
            continue;
        }
        // One ending byte is consumed, so the line feed of a CR LF pair is read by the next call
        // as a statement of no words.
        if (endsStatement(c)) {
            ++pos;
            break;
        }
        const char next = pos + 1 < length ? line[pos + 1] : 0;
        if (c == '/' && next == '/') {
            while (pos < length && !endsStatement(line[pos])) ++pos;
            continue;  // the line end is handled above
        }
        // A comment does not end the word around it: with one between ab and cd the result is the
        // single word abcd. Line breaks inside are skipped, but a NUL stops the scan and then ends
        // the statement.
        if (c == '/' && next == '*') {
            pos += 2;
            while (pos < length && line[pos] && !(line[pos] == '*' && pos + 1 < length && line[pos + 1] == '/')) ++pos;
            if (pos < length && line[pos] == '*') pos += 2;
            continue;
        }
        ++pos;
        if (c == '\'') {
            quoted = !quoted;
            // Without this call a quoted value begins its word with its first character, so ''
            // adds nothing.
            if (emptyQuotedIsWord) writer.startWord();
            continue;
        }
        if (isSeparator(c)) {
            if (quoted)
                writer.append(' ');
            else
                writer.endWord();
            continue;
        }
        writer.append(c);
    }
    writer.endWord();
    *position = pos;
    return out->wordCount;
}

namespace {

struct AttributeEntry {
    const char* key;
    OX_ScriptAttr::Type type;
};

// The position in the table is the index callers pass; an entry without a key makes the lookup
// return null.
constexpr AttributeEntry kAttributes[OX_ScriptAttr::Count] = {
    {nullptr, OX_ScriptAttr::Text}, {nullptr, OX_ScriptAttr::Text}, {nullptr, OX_ScriptAttr::Text},
    {nullptr, OX_ScriptAttr::Text}, {nullptr, OX_ScriptAttr::Text}, {nullptr, OX_ScriptAttr::Text},
    {nullptr, OX_ScriptAttr::Text}, {nullptr, OX_ScriptAttr::Text}, {nullptr, OX_ScriptAttr::Text},
    {nullptr, OX_ScriptAttr::Text}, {nullptr, OX_ScriptAttr::Text}, {nullptr, OX_ScriptAttr::Text},
    {nullptr, OX_ScriptAttr::Text}, {nullptr, OX_ScriptAttr::Text}, {nullptr, OX_ScriptAttr::Text},
    {nullptr, OX_ScriptAttr::Text}, {"name", OX_ScriptAttr::Text},  {"id", OX_ScriptAttr::Ints},
    {"value", OX_ScriptAttr::Text},
};

// One decimal integer at the start of `part` (optional "-", digits),
// saturated to 32 bits; false when the part starts with no number.
bool readInt(const char* part, int32_t* value) {
    const char* p = part;
    const bool negative = *p == '-';
    if (negative) ++p;
    if (*p < '0' || *p > '9') return false;
    int64_t v = 0;
    // Digits past the 32-bit range are still consumed but no longer added, so v cannot overflow 64
    // bits. The text 99999999999 stops growing at 9999999999 and is clamped to 2147483647.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v <= INT32_MAX) v = v * 10 + (*p - '0');
    if (negative) v = -v;
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    *value = static_cast<int32_t>(v);
    return true;
}

// Reads the blank-separated parts of one word into the array of the given type. A part that starts
// with no number is skipped and takes no slot, so as Ints the word "4 x 7" stores 4 and 7 and
// returns 2. Slots from the returned count on keep what they held.
int32_t parseNumbers(OX_ScriptLine* line, const char* word, OX_ScriptAttr::Type type) {
    int32_t n = 0;
    const char* p = word;
    while (*p && n < OX_ScriptLine::kMaxNumbers) {
        while (*p == ' ') ++p;
        if (!*p) break;
        bool read = false;
        switch (type) {
            case OX_ScriptAttr::Ints: read = readInt(p, &line->ints[n]); break;
            case OX_ScriptAttr::Uints: {
                int32_t v = 0;
                // A minus sign is refused before readInt(), which also limits unsigned values to
                // 2147483647.
                read = *p != '-' && readInt(p, &v);
                if (read) line->uints[n] = static_cast<uint32_t>(v);
                break;
            }
            case OX_ScriptAttr::Floats: read = OX_STD::parseNumber(p, &line->floats[n], false) > 0; break;
            case OX_ScriptAttr::Hex: {
                char* end = nullptr;
                const unsigned long v = std::strtoul(p, &end, 16);
                read = end != p;
                if (read) line->hex[n] = static_cast<uint32_t>(v);
                break;
            }
            default: break;
        }
        if (read) ++n;
        while (*p && *p != ' ') ++p;
    }
    return n;
}

}  // namespace

const char* scriptAttributeKey(int32_t attribute) {
    return attribute >= 0 && attribute < OX_ScriptAttr::Count ? kAttributes[attribute].key : nullptr;
}

const char* findScriptWordAfter(const OX_ScriptLine& line, const char* key) {
    if (!key) return nullptr;
    // A key that is the last word has no value and is not found. Comparing the first character
    // avoids a strcmp call for words that start differently.
    for (int32_t i = 0; i + 1 < line.wordCount; ++i)
        if (line.words[i][0] == key[0] && std::strcmp(line.words[i], key) == 0) return line.words[i + 1];
    return nullptr;
}

const char* findScriptAttribute(OX_ScriptLine* line, int32_t attribute, int32_t* count) {
    if (count) *count = 0;
    const char* key = scriptAttributeKey(attribute);
    if (!line || !key) return nullptr;
    const char* word = findScriptWordAfter(*line, key);
    if (!word) return nullptr;
    const OX_ScriptAttr::Type type = kAttributes[attribute].type;
    if (type != OX_ScriptAttr::Text) {
        const int32_t n = parseNumbers(line, word, type);
        if (count) *count = n;
    }
    return word;
}

// ---------------------------------------------------------------------------
// The GUI script form

void OX_ScriptLine::parse(int32_t* position, const char* source, int32_t length, OX_ScriptLine* line) {
    if (!line) return;
    tokenizeScriptLine(position, source, length, line, false);
    // Zeroed after tokenizing, so values of an earlier line cannot show through in slots that this
    // line does not fill.
    std::memset(line->ints, 0, sizeof line->ints);
    std::memset(line->uints, 0, sizeof line->uints);
    std::memset(line->floats, 0, sizeof line->floats);
    std::memset(line->hex, 0, sizeof line->hex);
    if (line->wordCount > kMaxGuiWords || line->dropped) {
        OX_STD::print("script line '%s' is longer than a line holds; the rest of it is dropped",
                      line->wordCount > 0 ? line->words[0] : "");
        // The tokenizer keeps up to 64 words; lookups see the first 32 from here on.
        if (line->wordCount > kMaxGuiWords) line->wordCount = kMaxGuiWords;
    }
}

const char* OX_ScriptLine::getAttribute(OX_ScriptLine* line, const OX_ScriptAttribute& attribute, int32_t* count) {
    if (count) *count = 0;
    if (!line) return nullptr;
    const char* word = findScriptWordAfter(*line, attribute.name);
    if (!word) return nullptr;
    // Maps the attribute's kind to the parser's type, since the two enums number them differently.
    // A kind not listed stays Text, for which parseNumbers() reads nothing and the count ends at
    // 0.
    OX_ScriptAttr::Type type = OX_ScriptAttr::Text;
    switch (attribute.kind) {
        case OX_ScriptAttribute::Int: type = OX_ScriptAttr::Ints; break;
        case OX_ScriptAttribute::UInt: type = OX_ScriptAttr::Uints; break;
        case OX_ScriptAttribute::Float: type = OX_ScriptAttr::Floats; break;
        case OX_ScriptAttribute::Hex: type = OX_ScriptAttr::Hex; break;
        case OX_ScriptAttribute::Text:
            if (count) *count = 1;
            return word;
    }
    const int32_t n = parseNumbers(line, word, type);
    if (count) *count = n;
    return word;
}

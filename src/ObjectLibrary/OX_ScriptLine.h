#pragma once
// The statement tokenizer of the GUI-script line form, shared by the GUI
// script reader and the preference files (whose lines are "V_PROPERTY"
// statements).
//
// A statement is cut into words:
// - outside single quotes a tab, a blank or "=" separates words; a run of
//   separators counts once and separators at the start are skipped;
// - a single quote switches quoting on and off and is not part of a word; it
//   starts a word, so '' is an empty word;
// - inside quotes a tab, a blank or "=" is stored as one blank;
// - "//" skips to the end of the line and "/*" to the next "*/", inside
//   quotes as well; comment characters belong to no word;
// - a NUL, line feed or carriage return ends the statement.
// At most kTextBytes - 1 bytes of word text (terminators included) and
// kMaxWords words are kept; the rest of the statement is read and dropped.
//
// Threads: plain functions over caller-owned records.
#include <cstdint>

struct OX_ScriptAttribute;

struct OX_ScriptLine {
    static constexpr int32_t kTextBytes = 1024;
    static constexpr int32_t kMaxWords = 64;
    static constexpr int32_t kMaxNumbers = 32;
    // A GUI script line holds its keyword and at most 31 further tokens.
    static constexpr int32_t kMaxGuiWords = 32;

    char text[kTextBytes];          // the words, each ended by a zero byte
    const char* words[kMaxWords];   // word starts inside `text`
    int32_t wordCount;
    int32_t textUsed;               // bytes of `text` in use
    int32_t ints[kMaxNumbers];      // numbers parsed by findScriptAttribute
    uint32_t uints[kMaxNumbers];
    float floats[kMaxNumbers];
    uint32_t hex[kMaxNumbers];

    bool dropped;                   // words or bytes of the statement did not fit

    void clear();
    // The word at `index`, or null outside 0 .. wordCount - 1.
    const char* word(int32_t index) const { return index >= 0 && index < wordCount ? words[index] : nullptr; }

    // The GUI script form of a line: like tokenizeScriptLine, except that an
    // empty quoted value ('') makes no token (the next token takes its
    // place), the numeric arrays are zeroed, and tokens past the 31st after
    // the keyword are dropped with a log line.
    static void parse(int32_t* position, const char* text, int32_t length, OX_ScriptLine* line);
    // The value token of the attribute (the token after the first token equal
    // to its name), or null. `count`: 0 when absent, 1 for a Text attribute,
    // else the numbers read into the kind's array from index 0.
    static const char* getAttribute(OX_ScriptLine* line, const OX_ScriptAttribute& attribute, int32_t* count);
};

// An attribute of the GUI script: its name and how its value is read.
struct OX_ScriptAttribute {
    enum Kind : int32_t { Int = 0, UInt = 1, Float = 2, Text = 3, Hex = 4 };
    char name[36];
    Kind kind;
};

// Reads one statement of `line` (of `length` bytes; a NUL before it ends the
// text too) from *position into `out` (cleared first) and moves *position
// past the statement's end. Always advances while *position < length.
// Returns the number of words.
// `emptyQuotedIsWord`: a quote starts a word, so '' is an empty word (the
// preference files); false gives the GUI script's rule.
int32_t tokenizeScriptLine(int32_t* position, const char* line, int32_t length, OX_ScriptLine* out,
                           bool emptyQuotedIsWord = true);

// The attribute table of the GUI script: index -> key and how its value is
// parsed. The preference lines use the three entries below; the GUI script
// reader adds its own keys to the table.
namespace OX_ScriptAttr {
enum : int32_t { Name = 16, Id = 17, Value = 18, Count = 19 };
enum Type : int32_t { Text = 0, Ints = 1, Uints = 2, Floats = 3, Hex = 4 };
}  // namespace OX_ScriptAttr

// The key of a table entry, or null for an index without one.
const char* scriptAttributeKey(int32_t attribute);

// Looks the attribute's key up in the words: the word after the first word
// equal to the key, or null when absent. Number attributes also parse the
// word's blank-separated parts into the record's arrays (ints for "id") and
// report how many were read through `count` (0 for text attributes and when
// the attribute is absent). `count` may be null.
const char* findScriptAttribute(OX_ScriptLine* line, int32_t attribute, int32_t* count);

// The word after the first word equal to `key`, or null.
const char* findScriptWordAfter(const OX_ScriptLine& line, const char* key);

#pragma once
// The line reader of the patch text: cuts the text into key=value lines by
// the format's rules and stops at script blocks and at the binary section.
//
// - LF and CR end a line; a line holds at most 251 characters (the rest
//   starts the next line).
// - Outside single quotes blanks and tabs are dropped; a single quote
//   toggles the quoted state and is kept. A double quote is an ordinary
//   character.
// - "//" starts a comment to the end of the line, "/*" one to the next "*/"
//   (a byte of 128 or more also ends it, right after that byte); both also
//   inside quotes.
// - "$$" followed by two characters other than "$" ends the text part; any
//   other "$" is dropped. "<?" starts a script block; any other "<" is
//   dropped.
// The first "=" of a line separates key and value.
//
// Threads: an object is used by one thread.
#include <cstdint>

class OX_PatchLineReader {
public:
    static constexpr int32_t kMaxLine = 251;

    enum class Item { kLine, kScript, kEnd };

    // Reads `text` from `start` up to `length` or its first zero byte.
    OX_PatchLineReader(const char* text, int32_t length, int32_t start);

    // The next line, the start of a script block (position() is at its
    // "<"), or the end of the text part.
    Item next();

    // Of the last line: key and value (empty when the line had no "="),
    // and whether it had an "=".
    const char* key() const { return key_; }
    const char* value() const { return value_; }
    bool hasEquals() const { return hasEquals_; }
    // The whole last line.
    const char* line() const { return line_; }

    int32_t position() const { return pos_; }
    void setPosition(int32_t position) { pos_ = position < 0 ? 0 : position; }
    int32_t lineNumber() const { return lineNumber_; }
    // The number of the line the last line item started on.
    int32_t itemLineNumber() const { return keyLine_; }
    void setLineNumber(int32_t line) { lineNumber_ = line; }
    int32_t length() const { return length_; }

private:
    Item finishLine();

    const char* text_;
    int32_t length_;
    int32_t pos_;
    int32_t lineNumber_ = 1;
    int32_t keyLine_ = 1;
    bool ended_ = false;
    char line_[kMaxLine + 1] = {};
    int32_t lineLength_ = 0;
    char key_[kMaxLine + 1] = {};
    char value_[kMaxLine + 1] = {};
    bool hasEquals_ = false;
};

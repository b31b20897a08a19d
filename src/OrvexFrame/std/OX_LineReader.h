#pragma once
// A cursor that hands out the lines of a text one at a time.
//
// A line ends at a line feed, a carriage return or the end of the text, and
// one line feed or carriage return after it is consumed, so a CR-LF pair
// yields an extra empty line: callers skip empty lines. With skipComments
// set, blanks and tabs at the start of a line are skipped, "//" ends the line
// (the rest of the physical line is dropped) and "/*" ends it too: the reader
// skips to the closing "*/" and the text after it comes back as a line of its
// own. Line feeds inside a block comment advance currentLine.
//
// The reader never reads beyond the text's end: a zero-terminated text ends at
// its terminator, a text given with a length ends there (or at a zero byte
// before it), so a file view without a terminator can be read directly.
#include <cstddef>
#include <cstdint>

class OX_LineReader {
public:
    OX_LineReader() = default;
    OX_LineReader(const char* text, bool skipComments) { init(text, skipComments); }
    OX_LineReader(const char* text, size_t length, bool skipComments) { init(text, length, skipComments); }

    // Starts at the beginning of the text (not owned; it must outlive the
    // reader) and counts its lines: 1 + the number of line feeds.
    void init(const char* text, bool skipComments);
    void init(const char* text, size_t length, bool skipComments);

    // Copies the next line into `buffer`, at most `maxChars` characters (the
    // rest of a longer line is read and dropped), and terminates it: the
    // buffer holds maxChars + 1 bytes. Returns 0 at the end of the text,
    // otherwise the number of characters stored + 1.
    int readLine(char* buffer, int maxChars);

    const char* text = nullptr;
    int32_t position = 0;      // index of the next unread character
    int32_t currentLine = 0;   // lines handed out so far, plus line feeds inside block comments
    int32_t skipComments = 0;
    int32_t lineCount = 0;     // 1 + the number of line feeds in the whole text
    int32_t length = 0;        // end of the text

private:
    bool atEnd() const { return position >= length; }
    char peek(int32_t ahead = 0) const { return position + ahead < length ? text[position + ahead] : 0; }
    void skipBlockComment();
};

#include "OrvexFrame/std/OX_LineReader.h"

#include <climits>
#include <cstring>

void OX_LineReader::init(const char* newText, bool skip) {
    init(newText, newText ? std::strlen(newText) : 0, skip);
}

void OX_LineReader::init(const char* newText, size_t newLength, bool skip) {
    text = newText;
    position = 0;
    currentLine = 0;
    skipComments = skip ? 1 : 0;
    if (!newText) newLength = 0;
    // A zero byte ends the text as well; positions are 32-bit.
    const void* zero = newLength ? std::memchr(newText, 0, newLength) : nullptr;
    if (zero) newLength = static_cast<size_t>(static_cast<const char*>(zero) - newText);
    if (newLength > static_cast<size_t>(INT32_MAX)) newLength = INT32_MAX;
    length = static_cast<int32_t>(newLength);
    lineCount = 1;
    for (int32_t i = 0; i < length; ++i)
        if (text[i] == '\n') ++lineCount;
}

// Called with the position just after "/*". The closing pair may start right
// there, so "/**/" closes. Without a closing pair the rest of the text goes.
void OX_LineReader::skipBlockComment() {
    while (!atEnd()) {
        if (peek() == '*' && peek(1) == '/') {
            position += 2;
            return;
        }
        if (peek() == '\n') ++currentLine;
        ++position;
    }
}

int OX_LineReader::readLine(char* buffer, int maxChars) {
    // With -1 no character is stored and no terminator written, so a null buffer skips a line.
    if (!buffer) maxChars = -1;
    if (skipComments)
        while (peek() == ' ' || peek() == '\t') ++position;
    // Tested after the blanks, so trailing blanks with comment skipping on give 0, not an empty
    // line.
    if (atEnd()) {
        if (buffer && maxChars >= 0) buffer[0] = 0;
        return 0;
    }
    int stored = 0;
    while (!atEnd()) {
        const char c = peek();
        if (c == '\n' || c == '\r') break;
        if (skipComments && c == '/') {
            if (peek(1) == '/') {
                while (!atEnd() && peek() != '\n' && peek() != '\r') ++position;
                break;
            }
            if (peek(1) == '*') {
                position += 2;
                skipBlockComment();
                break;
            }
        }
        if (stored < maxChars) buffer[stored++] = c;
        ++position;
    }
    ++currentLine;
    if (peek() == '\n' || peek() == '\r') ++position;
    if (maxChars >= 0) buffer[stored] = 0;
    // The extra 1 tells an empty line (1) from the end (0).
    return stored + 1;
}

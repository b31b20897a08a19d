/*
 * Collects characters into a fixed line buffer and hands out one item per call, splitting each
 * finished line into key and value. next() drops comments and blanks as it goes and keeps its
 * place in pos_, which a caller may move between calls. The line, key and value buffers are
 * reused, so their texts must be copied before the next line is read.
 */
#include "OrvexFrame/params/OX_PatchLineReader.h"

#include <cstring>

// A null text reads as an empty one, and a start behind the end gives kEnd at once.
OX_PatchLineReader::OX_PatchLineReader(const char* text, int32_t length, int32_t start)
    : text_(text ? text : ""), length_(text ? length : 0), pos_(start) {
    if (length_ < 0) length_ = 0;
    // The text part ends at its first zero byte.
    length_ = static_cast<int32_t>(strnlen(text_, static_cast<size_t>(length_)));
    if (pos_ < 0) pos_ = 0;
}

// Needs lineLength_ of at most kMaxLine, which leaves room for the terminator. Later equals signs
// stay in the value: "A=B=C" gives "A" and "B=C".
OX_PatchLineReader::Item OX_PatchLineReader::finishLine() {
    line_[lineLength_] = 0;
    const char* equals = static_cast<const char*>(std::memchr(line_, '=', static_cast<size_t>(lineLength_)));
    hasEquals_ = equals != nullptr;
    if (equals) {
        const size_t keyLength = static_cast<size_t>(equals - line_);
        std::memcpy(key_, line_, keyLength);
        key_[keyLength] = 0;
        const size_t valueLength = static_cast<size_t>(lineLength_) - keyLength - 1;
        std::memcpy(value_, equals + 1, valueLength);
        value_[valueLength] = 0;
    } else {
        std::memcpy(key_, line_, static_cast<size_t>(lineLength_) + 1);
        value_[0] = 0;
    }
    return Item::kLine;
}

OX_PatchLineReader::Item OX_PatchLineReader::next() {
    lineLength_ = 0;
    bool quoted = false;
    auto at = [this](int32_t i) { return i < length_ ? text_[i] : '\0'; };
    while (!ended_ && pos_ < length_) {
        const char c = text_[pos_];
        if (c == '\n' || c == '\r') {
            // CR LF counts as one line break: the CR is passed over here and the LF counts.
            if (c == '\n' || at(pos_ + 1) != '\n') ++lineNumber_;
            ++pos_;
            if (lineLength_ > 0) return finishLine();
            quoted = false;
            continue;
        }
        if (c == '/' && at(pos_ + 1) == '/') {
            while (pos_ < length_ && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
            continue;
        }
        if (c == '/' && at(pos_ + 1) == '*') {
            pos_ += 2;
            while (pos_ < length_) {
                const char d = text_[pos_];
                if (d == '*' && at(pos_ + 1) == '/') {
                    pos_ += 2;
                    break;
                }
                ++pos_;
                if (static_cast<uint8_t>(d) >= 128) break;
                if (d == '\n' || (d == '\r' && at(pos_) != '\n')) ++lineNumber_;
            }
            continue;
        }
        if (c == '$') {
            // In "$$$$xy" the first two signs are dropped one by one, and the third ends the text
            // with pos_ on it.
            if (pos_ + 3 < length_ && text_[pos_ + 1] == '$' && text_[pos_ + 2] != '$' && text_[pos_ + 3] != '$') {
                ended_ = true;
                break;
            }
            ++pos_;
            continue;
        }
        if (c == '<') {
            if (at(pos_ + 1) == '?') {
                // The pending line goes out first with pos_ still at the "<", so the following
                // call reports the script. The caller must then move the position, or the same
                // script is reported again.
                if (lineLength_ > 0) return finishLine();
                return Item::kScript;
            }
            ++pos_;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t')) {
            ++pos_;
            continue;
        }
        // The character is not consumed yet, so it starts the next line.
        if (lineLength_ == kMaxLine) return finishLine();
        if (lineLength_ == 0) keyLine_ = lineNumber_;
        if (c == '\'') quoted = !quoted;
        line_[lineLength_++] = c;
        ++pos_;
    }
    if (lineLength_ > 0) return finishLine();
    return Item::kEnd;
}

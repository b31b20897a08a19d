/*
 * Holds text as a zero-terminated UTF-16 buffer on the C heap, converts it to and from UTF-8, and
 * reads and writes raw numbers on binary streams. A null buffer means an invalid string, which is
 * distinct from an empty one: reading its length or units asserts, while appending to it starts a
 * new text. Appends measure the old text, enlarge the buffer through grow, then write the new
 * units and the terminator. A failed allocation leaves the string invalid instead of throwing.
 */
#include "OrvexFrame/std/OX_String.h"

#include <utf8cpp/utf8.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <sstream>
#include <utility>

#include "OrvexFrame/std/OX_STD.h"

size_t utf16Length(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

// Fills exactly `count` units, padding with zeros: "ab" with count 4 gives a, b, 0, 0. A source of
// `count` units or more leaves no terminator.
void utf16Copy(char16_t* dst, const char16_t* src, size_t count) {
    size_t i = 0;
    for (; i < count; ++i) {
        dst[i] = src[i];
        if (!src[i]) break;
    }
    for (; i < count; ++i) dst[i] = 0;
}

namespace {

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Grows `buffer` to hold `units` units and a terminator. On failure the old
// buffer is released and null returned: the string becomes invalid.
char16_t* grow(char16_t* buffer, size_t units) {
    // A null buffer makes realloc act as malloc, so a first append needs no case of its own. The
    // added unit is room for the terminator, which the caller writes.
    auto* grown = static_cast<char16_t*>(std::realloc(buffer, (units + 1) * sizeof(char16_t)));
    if (!grown) std::free(buffer);
    return grown;
}

}  // namespace

OX_String::OX_String(const char* text) {
    OX_ASSERT(text != nullptr, "parameter error");
    appendBytes(text, std::strlen(text));
}

OX_String::OX_String(const OX_String& other) {
    if (!other.buffer_) return;
    const size_t n = utf16Length(other.buffer_);
    buffer_ = static_cast<char16_t*>(std::malloc((n + 1) * sizeof(char16_t)));
    if (buffer_) std::memcpy(buffer_, other.buffer_, (n + 1) * sizeof(char16_t));
}

OX_String::OX_String(OX_String&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = nullptr; }

OX_String& OX_String::operator=(const OX_String& other) {
    if (this != &other) {
        // The copy is made before the old text is given up; after the swap its destructor frees
        // the old buffer.
        OX_String copy(other);
        std::swap(buffer_, copy.buffer_);
    }
    return *this;
}

OX_String& OX_String::operator=(OX_String&& other) noexcept {
    // The old text moves into `other` and is freed with it; assigning a string to itself changes
    // nothing.
    std::swap(buffer_, other.buffer_);
    return *this;
}

OX_String::~OX_String() { std::free(buffer_); }

OX_String OX_String::fromStdString(const std::string& utf8) {
    std::u16string units;
    // The checked conversion throws on malformed UTF-8, where appendBytes would store question
    // marks.
    utf8::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(units));
    OX_String s;
    s.appendUnitsN(units.data(), units.size());
    return s;
}

size_t OX_String::length() const {
    OX_ASSERT(buffer_ != nullptr, "string not valid");
    return utf16Length(buffer_);
}

const char16_t* OX_String::units() const {
    OX_ASSERT(buffer_ != nullptr, "string not valid");
    return buffer_;
}

// `out` needs maxBytes + 1 bytes, since the terminator is not counted in the limit. A character
// that does not fit whole ends the copy, so no sequence is cut.
size_t OX_String::toSystemBytes(char* out, size_t maxBytes, size_t firstUnit) const {
    OX_ASSERT(buffer_ != nullptr, "string not valid");
    const size_t n = utf16Length(buffer_);
    size_t written = 0;
    for (size_t i = firstUnit; i < n;) {
        uint32_t cp = buffer_[i++];
        if (isHighSurrogate(static_cast<char16_t>(cp)) && i < n && isLowSurrogate(buffer_[i])) {
            // For the pair D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (buffer_[i++] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = '?';  // a lone surrogate has no UTF-8 form
        }
        char bytes[4];
        const size_t len = static_cast<size_t>(utf8::unchecked::append(cp, bytes) - bytes);
        if (written + len > maxBytes) break;
        std::memcpy(out + written, bytes, len);
        written += len;
    }
    out[written] = 0;
    return written;
}

std::string OX_String::toUtf8() const {
    const size_t n = length();
    // Three bytes per unit is enough: a single unit takes at most three, and a surrogate pair
    // takes four for its two units.
    std::string text(n * 3, '\0');
    text.resize(toSystemBytes(text.data(), text.size(), 0));
    return text;
}

void OX_String::appendBytes(const char* bytes, size_t length) {
    OX_ASSERT(bytes != nullptr || length == 0, "parameter error");
    const size_t old = buffer_ ? utf16Length(buffer_) : 0;
    // One malformed byte turns the whole run into question marks, its valid characters included.
    if (utf8::find_invalid(bytes, bytes + length) != bytes + length) {
        // Not text in the system encoding: one "?" per byte.
        buffer_ = grow(buffer_, old + length);
        if (!buffer_) return;
        for (size_t i = 0; i < length; ++i) buffer_[old + i] = u'?';
        buffer_[old + length] = 0;
        return;
    }
    size_t added = 0;
    // Counts the units first, two for each code point above 0xFFFF, so that the buffer fits
    // exactly what utf8to16 writes below. The unchecked calls rely on the validation above.
    for (const char* p = bytes; p < bytes + length;) added += utf8::unchecked::next(p) > 0xFFFF ? 2 : 1;
    buffer_ = grow(buffer_, old + added);
    if (!buffer_) return;
    utf8::unchecked::utf8to16(bytes, bytes + length, buffer_ + old);
    buffer_[old + added] = 0;
}

void OX_String::appendUnits(const char16_t* units) {
    OX_ASSERT(units != nullptr, "parameter error");
    appendUnitsN(units, utf16Length(units));
}

void OX_String::appendUnitsN(const char16_t* units, size_t count) {
    const size_t old = buffer_ ? utf16Length(buffer_) : 0;
    buffer_ = grow(buffer_, old + count);
    if (!buffer_) return;
    std::memcpy(buffer_ + old, units, count * sizeof(char16_t));
    buffer_[old + count] = 0;
}

void OX_String::appendString(const OX_String& other) { appendUnits(other.units()); }

const char* OX_String::describe() const {
    static constexpr char kPrefix[] = "OX_String:";
    // Shared by all calls on a thread: the next call there overwrites the text returned before.
    // sizeof kPrefix already counts a terminator, leaving 32 bytes for the string's start.
    static thread_local char text[sizeof kPrefix + 32];
    std::memcpy(text, kPrefix, sizeof kPrefix);
    if (buffer_) toSystemBytes(text + sizeof kPrefix - 1, 32, 0);
    return text;
}

std::ostringstream makeBinaryOutputStream() { return std::ostringstream(std::ios::out | std::ios::binary); }

namespace {

// Writes the value's bytes in the machine's own order, so a reader must share that byte order.
template <class T>
void writeRaw(std::ostream& out, T value) {
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.write(bytes, sizeof bytes);
}

template <class T>
bool readRaw(std::istream& in, T& value) {
    char bytes[sizeof value];
    // A short read returns before the copy, so `value` keeps what it held.
    if (!in.read(bytes, sizeof bytes)) return false;
    std::memcpy(&value, bytes, sizeof value);
    return true;
}

}  // namespace

void writeInt32ToStream(std::ostream& out, int32_t value) { writeRaw(out, value); }
void writeInt32(std::ostream& out, int32_t value) { writeRaw(out, value); }
void writeFloat32(std::ostream& out, float value) { writeRaw(out, value); }

size_t streamBufferSize(std::ostream& out) {
    // tellp gives -1 on a failed stream, reported here as 0. Otherwise the result is the write
    // position, which a seek would move.
    const std::streamoff pos = out.tellp();
    return pos < 0 ? 0 : static_cast<size_t>(pos);
}

bool readUInt32(std::istream& in, uint32_t& value) { return readRaw(in, value); }
bool readInt32(std::istream& in, int32_t& value) { return readRaw(in, value); }
bool readFloat32(std::istream& in, float& value) { return readRaw(in, value); }

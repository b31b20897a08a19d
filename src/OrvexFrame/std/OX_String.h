#pragma once
// OX_String: the small growable string of 16-bit code units (UTF-16) used
// where texts cross into platform string services; and the binary stream
// helpers that pack 32-bit values in the machine's byte order.
//
// The "system 8-bit encoding" of this string is UTF-8. Characters it cannot
// represent (lone surrogates) become "?".
//
// Threads: a string is used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

// Units before the terminating zero.
size_t utf16Length(const char16_t* text);

// Copies up to `count` units, stopping after a zero unit; fills the rest of
// the `count` units with zeros.
void utf16Copy(char16_t* dst, const char16_t* src, size_t count);

class OX_String {
public:
    // A string without a buffer (not valid): reading it asserts.
    OX_String() = default;
    // The bytes of `text` in the system encoding; invalid UTF-8 becomes one
    // "?" per byte.
    explicit OX_String(const char* text);
    OX_String(const OX_String& other);
    OX_String(OX_String&& other) noexcept;
    OX_String& operator=(const OX_String& other);
    OX_String& operator=(OX_String&& other) noexcept;
    virtual ~OX_String();

    // The UTF-8 text decoded to UTF-16. Strict: an invalid sequence throws
    // utf8::invalid_utf8 (a std::exception).
    static OX_String fromStdString(const std::string& utf8);

    bool isValid() const { return buffer_ != nullptr; }
    // Units before the terminator; asserts "string not valid" without a buffer.
    size_t length() const;
    // The zero-terminated units; asserts "string not valid" without a buffer.
    const char16_t* units() const;

    // Writes the text from unit `firstUnit` on in the system encoding: at most
    // `maxBytes` bytes (never a partial character), then a terminating zero,
    // so `out` needs maxBytes + 1 bytes. Returns the bytes before the zero.
    size_t toSystemBytes(char* out, size_t maxBytes, size_t firstUnit = 0) const;

    // The whole text in UTF-8: the form that Linux string services take.
    std::string toUtf8() const;

    void appendBytes(const char* bytes, size_t length);
    // Asserts "parameter error" on a null argument.
    void appendUnits(const char16_t* units);
    void appendString(const OX_String& other);

    // "OX_String:" and up to 32 bytes of the text, in a per-thread buffer that
    // the next call on the same thread overwrites.
    virtual const char* describe() const;

private:
    void appendUnitsN(const char16_t* units, size_t count);

    char16_t* buffer_ = nullptr;
};

// Binary stream helpers: 32-bit values in the machine's (little-endian) byte
// order. A short read sets the stream's error state and returns false.
std::ostringstream makeBinaryOutputStream();
void writeInt32ToStream(std::ostream& out, int32_t value);
void writeInt32(std::ostream& out, int32_t value);
void writeFloat32(std::ostream& out, float value);
size_t streamBufferSize(std::ostream& out);
bool readUInt32(std::istream& in, uint32_t& value);
bool readInt32(std::istream& in, int32_t& value);
bool readFloat32(std::istream& in, float& value);

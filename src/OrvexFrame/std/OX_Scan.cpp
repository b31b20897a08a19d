#include "OrvexFrame/std/OX_Scan.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace OX_STD {

namespace {

constexpr size_t kUnbounded = SIZE_MAX;

inline bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void* nextPointer(ArgList& list) {
    if (list.readCursor >= list.count) throw "Error in getNextPtr";
    return reinterpret_cast<void*>(static_cast<uintptr_t>(list.slots[list.readCursor++]));
}

// Length of a precision form ".Nf" that the collector accepts (and packs a
// pointer for), counted from the '.'; 0 when it does not parse. The scanner
// must take the same slots as the collector packed, or every destination
// after it would shift.
int precisionFormLength(const char* dot) {
    const char* q = dot + 1;
    const bool negative = *q == '-';
    if (negative) ++q;
    const char* digits = q;
    bool nonZero = false;
    while (isDigit(*q)) nonZero |= *q++ != '0';
    if (*q != 'f' || (q == digits && !negative) || (negative && nonZero)) return 0;
    return static_cast<int>(q + 1 - dot);
}

void storeInt(void* destination, uint32_t value) {
    *static_cast<int32_t*>(destination) = static_cast<int32_t>(value);
}

// One conversion of a digit run; returns the characters consumed.
const char* scanSigned(const char* text, void* destination) {
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    uint32_t value = 0;
    const char* digits = p;
    while (isDigit(*p)) value = value * 10u + static_cast<uint32_t>(*p++ - '0');
    if (p == digits && !negative) return text;  // nothing read, nothing stored
    storeInt(destination, negative ? 0u - value : value);  // a lone "-" stores 0
    return p;
}

const char* scanUnsigned(const char* text, void* destination) {
    uint32_t value = 0;
    const char* p = text;
    while (isDigit(*p)) value = value * 10u + static_cast<uint32_t>(*p++ - '0');
    if (p != text) storeInt(destination, value);
    return p;
}

const char* scanHex(const char* text, void* destination) {
    uint32_t value = 0;
    const char* p = text;
    for (int v; (v = hexValue(*p)) >= 0; ++p) value = (value << 4) | static_cast<uint32_t>(v);
    if (p != text) storeInt(destination, value);
    return p;
}

// Copies the field up to `terminator` (not consumed) or the end of the text.
// At most capacity - 1 characters are stored; the rest of the field is read
// and dropped.
const char* scanString(const char* text, char terminator, char* destination, size_t capacity) {
    size_t stored = 0;
    for (; *text && *text != terminator; ++text)
        if (stored + 1 < capacity) destination[stored++] = *text;
    if (capacity > 0) destination[stored] = 0;
    return text;
}

int scan(const char* text, const char* format, ArgList& list, size_t stringCapacity) {
    if (!text || !format) return 0;
    const char* const start = text;
    while (isBlankOrTab(*format)) ++format;
    while (isBlankOrTab(*text)) ++text;
    int count = 0;
    for (;;) {
        if (!*format || !*text) return count;
        if (*format != '%') {
            // Literals are not compared: each one skips one text character.
            ++format;
            ++text;
            continue;
        }
        while (isBlankOrTab(*text)) ++text;
        char letter = format[1];
        int formatStep = 2;
        if (letter == '.') {
            const int length = precisionFormLength(format + 1);
            if (length > 0) {
                letter = 'f';
                formatStep = 1 + length;
            }
        }
        switch (letter) {
            case 0:
                return count;
            case 'd': case 'u': case 'x': case 'X': case 'f': case 'c': case 's': case 'S': {
                void* destination = nextPointer(list);
                if (!destination) break;  // skipped: nothing read, nothing counted
                switch (letter) {
                    case 'd': text = scanSigned(text, destination); break;
                    case 'u': text = scanUnsigned(text, destination); break;
                    case 'x': case 'X': text = scanHex(text, destination); break;
                    case 'f': text += parseNumber(text, static_cast<float*>(destination), true); break;
                    case 'c':
                        if (*text) *static_cast<char*>(destination) = *text++;
                        break;
                    case 's':
                        text = scanString(text, format[2], static_cast<char*>(destination), stringCapacity);
                        break;
                    case 'S': {
                        print("percent-S not supported in SScanf!");
                        const char terminator = format[2];
                        while (*text && *text != terminator) ++text;
                        break;
                    }
                }
                if (letter != 'S') ++count;
                break;
            }
            case 'm': case 'M': case 'v':
                // The collector packed a pointer for these; drop it so later
                // destinations stay in step.
                if (list.readCursor < list.count) ++list.readCursor;
                [[fallthrough]];
            default:
                // Not a scan conversion: nothing taken, nothing counted, and
                // the text steps back one character (never before its start).
                if (text > start) --text;
                break;
        }
        if (!*text) return count;
        format += formatStep;
    }
}

// Exact powers of ten as doubles (10^22 is the last exact one).
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kExactPowers = sizeof kPowersOfTen / sizeof kPowersOfTen[0];

double powerOfTen(int n) { return n < kExactPowers ? kPowersOfTen[n] : std::pow(10.0, n); }

}  // namespace

int parseNumber(const char* text, float* destination, bool acceptComma) {
    float dummy;
    if (!destination) destination = &dummy;
    *destination = 0.0f;
    if (!text) return 0;
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    double value = 0.0;
    int digits = 0;
    for (; isDigit(*p); ++p, ++digits) value = value * 10.0 + (*p - '0');
    if (*p == '.' || (acceptComma && *p == ',')) {
        ++p;
        int fractionDigits = 0;
        for (; isDigit(*p); ++p, ++fractionDigits) value = value * 10.0 + (*p - '0');
        if (fractionDigits > 0) value /= powerOfTen(fractionDigits);
        digits += fractionDigits;
    }
    if (digits == 0) return 0;  // no number: nothing consumed, 0 stored
    if (p - text >= 2 && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = *p == '-';
        if (negativeExponent) ++p;
        int exponent = 0;
        for (; isDigit(*p); ++p)
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        // Zero stays zero whatever the exponent (avoids 0 x infinity).
        if (value != 0.0 && exponent != 0) {
            const double scale = powerOfTen(exponent);
            value = negativeExponent ? value / scale : value * scale;
        }
    }
    if (negative) value = -value;
    if (value > FLT_MAX) *destination = HUGE_VALF;
    else if (value < -FLT_MAX) *destination = -HUGE_VALF;
    else *destination = static_cast<float>(value);
    return static_cast<int>(p - text);
}

int sscanv(const char* text, const char* format, ArgList args) {
    return scan(text, format, args, kUnbounded);
}

int sscanvBounded(const char* text, const char* format, ArgList args, size_t stringCapacity) {
    return scan(text, format, args, stringCapacity);
}

int SScanf(const char* text, const char* format, ...) {
    ArgList list;
    va_list ap;
    va_start(ap, format);
    collectArgs(list, format, &ap, true);
    va_end(ap);
    return scan(text, format, list, kUnbounded);
}

int SScanfBounded(const char* text, size_t stringCapacity, const char* format, ...) {
    ArgList list;
    va_list ap;
    va_start(ap, format);
    collectArgs(list, format, &ap, true);
    va_end(ap);
    return scan(text, format, list, stringCapacity);
}

}  // namespace OX_STD

int SScanf(const char* text, const char* format, ...) {
    OX_STD::ArgList list;
    va_list ap;
    va_start(ap, format);
    OX_STD::collectArgs(list, format, &ap, true);
    va_end(ap);
    return OX_STD::sscanv(text, format, list);
}

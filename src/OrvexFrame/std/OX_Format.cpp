// The printf engine: fixed names, number texts and the formatter.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "OrvexFrame/std/OX_FormatEngine.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_String.h"

namespace OX_STD {

namespace {

constexpr char kNoteNames[12][3] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr char kHexLower[] = "0123456789abcdef";
constexpr char kHexUpper[] = "0123456789ABCDEF";
// Indexed by the number of decimals in one group of formatDouble, hence no entry beyond seven
// digits.
constexpr uint32_t kPow10[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Copies the text of one conversion into a caller-sized target; `limit` is
// the number of characters the target may still take (SIZE_MAX: unbounded).
struct BufferSink {
    char* out;
    size_t limit;
    size_t n = 0;

    void put(const char* s, size_t len) {
        // The count n never exceeds limit, so the subtraction cannot wrap; text that does not fit
        // is cut, not refused.
        if (len > limit - n) len = limit - n;
        std::memcpy(out + n, s, len);
        n += len;
    }
    void ordinary(char c) {
        if (n < limit) out[n++] = c;
    }
    void text(const char* s, int len) { put(s, static_cast<size_t>(len)); }
    void string(const char* s) {
        while (*s && n < limit) out[n++] = *s++;
    }
    void wide(const OX_String* s) {
        size_t len = 0;
        if (char* t = detail::wideText(s, &len)) {
            put(t, len);
            detail::releaseWideText(t);
        }
    }
    void number(double d, int decimals) {
        char t[detail::kMaxNumberText + 1];
        put(t, static_cast<size_t>(formatDouble(t, &d, decimals)));
    }
    // Not a conversion any caller gives the formatter; it prints what the log
    // prints, without the log's float checks.
    void vec(const float* v) {
        for (int i = 0; i < 4; ++i) {
            float f;
            std::memcpy(&f, v + i, sizeof f);
            if (i) ordinary(' ');
            number(f, 2);
        }
    }
    // What was written so far stays, terminated, when the arguments run out.
    void beforeThrow() { out[n] = 0; }
};

// The terminating zero is written beyond limit, so a bounded caller must pass one less than its
// capacity. The result counts the characters stored, not those an unlimited target would have
// received.
int formatWith(char* target, size_t limit, const char* format, ArgList& args) {
    BufferSink sink{target, limit};
    detail::walkFormat(sink, format, args);
    target[sink.n] = 0;
    return static_cast<int>(sink.n);
}

}  // namespace

namespace detail {

int formatUnsigned(char* out, uint32_t value) {
    // Ten digits hold the largest value, 4294967295. Digits come out lowest first and are reversed
    // below; the do loop makes zero print as one digit.
    char rev[10];
    int k = 0;
    do {
        rev[k++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    for (int i = 0; i < k; ++i) out[i] = rev[k - 1 - i];
    return k;
}

int formatSigned(char* out, int32_t value) {
    if (value >= 0) return formatUnsigned(out, static_cast<uint32_t>(value));
    out[0] = '-';
    // Negate in unsigned arithmetic so the most negative value prints too.
    return 1 + formatUnsigned(out + 1, 0u - static_cast<uint32_t>(value));
}

int formatHex(char* out, uint32_t value, bool upper) {
    const char* digits = upper ? kHexUpper : kHexLower;
    char rev[8];
    int k = 0;
    do {
        rev[k++] = digits[value & 15];
        value >>= 4;
    } while (value);
    for (int i = 0; i < k; ++i) out[i] = rev[k - 1 - i];
    return k;
}

// The octave is the plain quotient by 12, so 61 gives "C#5" (remainder 1, quotient 5) and 0 gives
// "C0".
int formatNote(char* out, int32_t value, bool upperCaseNA) {
    if (value < 0) {
        std::memcpy(out, upperCaseNA ? "N/A-1" : "n/a-1", 5);
        return 5;
    }
    const char* name = kNoteNames[value % 12];
    const int len = name[1] ? 2 : 1;
    std::memcpy(out, name, static_cast<size_t>(len));
    return len + formatSigned(out + len, value / 12);
}

char* wideText(const OX_String* s, size_t* length) {
    const size_t units = s->length();
    // A null result makes the sink print nothing for this conversion.
    if (units < 1 || units > 10000) return nullptr;
    // UTF-8 needs up to 3 bytes per unit (a surrogate pair: 4 bytes for 2).
    const size_t capacity = units * 3;
    auto* text = static_cast<char*>(std::malloc(capacity + 1));
    if (!text) return nullptr;
    *length = s->toSystemBytes(text, capacity, 0);
    return text;
}

void releaseWideText(char* text) { std::free(text); }

// The exceptions are string literals, so a handler has to catch const char*. The pointer case
// leaves the switch to reach the last throw, which keeps the function from ever returning.
[[noreturn]] void throwMissing(SlotKind kind) {
    switch (kind) {
        case SlotKind::Int: throw "Error in getNextInt";
        case SlotKind::Double: throw "Error in getNextDouble";
        case SlotKind::Ptr: break;
    }
    throw "Error in getNextPtr";
}

}  // namespace detail

// Copies at most 31 characters and terminates the result. It returns 0 when the source's
// terminator was reached within them, otherwise the last character copied, so a source of exactly
// 31 characters also gives a nonzero result.
char Strcpy32(OX_String32 dst, const char* src) {
    char last = 0;
    for (int i = 0; i < 31; ++i) {
        last = src[i];
        dst[i] = last;
        if (!last) return 0;
    }
    dst[31] = 0;
    return last;
}

// Writes the text without a terminating zero and returns its length. The integer part and the
// decimals are produced separately, then a carry from rounding may run back through both.
int formatDouble(char* out, const double* value, int decimals) {
    double x = *value;
    if (std::isnan(x)) {
        std::memcpy(out, "NaN", 3);
        return 3;
    }
    int n = 0;
    // Negative zero is not below zero and prints without a sign, whereas -0.001 with two decimals
    // prints "-0.00".
    if (x < 0) {
        out[n++] = '-';
        x = -x;
    }
    // Keeps the cast to uint32_t below in range; infinities end here too, with their sign already
    // written.
    if (x > 2147483647.0) {
        std::memcpy(out + n, "beyond", 6);
        return n + 6;
    }
    if (decimals < 0) decimals = 0;
    if (decimals > detail::kMaxDecimals) decimals = detail::kMaxDecimals;

    // Scratch text: a placeholder "0" that absorbs a rounding carry, the
    // integer digits, then the point and the decimals.
    char s[32];
    int k = 0;
    s[k++] = '0';
    const auto whole = static_cast<uint32_t>(x);
    k += detail::formatUnsigned(s + k, whole);
    if (decimals >= 1) {
        s[k++] = '.';
        double frac = x - static_cast<double>(whole);
        for (int remaining = decimals; remaining > 0;) {
            // Seven digits at a time keep each group within uint32_t; 19 decimals are taken as 7,
            // 7 and 5. What remains in frac after the last group decides the rounding.
            const int g = remaining < 7 ? remaining : 7;
            frac *= kPow10[g];
            uint32_t group = static_cast<uint32_t>(frac);
            // The multiplication can round up to the full power of ten, which would need one digit
            // too many.
            if (group >= kPow10[g]) group = kPow10[g] - 1;
            frac -= group;
            for (int i = g - 1; i >= 0; --i) {
                s[k + i] = static_cast<char>('0' + group % 10);
                group /= 10;
            }
            k += g;
            remaining -= g;
        }
        // Round half to even on the last digit; the carry skips the point.
        if (frac > 0.5 || (frac == 0.5 && ((s[k - 1] - '0') & 1))) {
            // For 9.996 with two decimals the scratch text is "09.99" and about 0.6 remains, so
            // the carry turns it into "10.00". The leading placeholder guarantees that the loop
            // finds a digit below 9. On an exact half, 0.125 stays "0.12" but 0.375 becomes
            // "0.38".
            for (int i = k - 1;; --i) {
                if (s[i] == '.') continue;
                if (s[i] == '9') {
                    s[i] = '0';
                    continue;
                }
                ++s[i];
                break;
            }
        }
    }
    // Drops the unused placeholder but keeps one digit before the point: "00.50" becomes "0.50",
    // and "00" becomes "0".
    int start = 0;
    while (start < k - 1 && s[start] == '0' && s[start + 1] != '.') ++start;
    std::memcpy(out + n, s + start, static_cast<size_t>(k - start));
    return n + (k - start);
}

// The list is taken by value, so the walk moves the read cursor of this copy and leaves the
// caller's list unread. The target must have room for the whole text, as nothing limits it here.
int sprintv(char* target, const char* format, ArgList args) {
    if (!target) {
        print("OX_STD::sprintv target NULL");
        return 0;
    }
    if (!format) {
        print("OX_STD::sprintv format NULL");
        return 0;
    }
    return formatWith(target, SIZE_MAX, format, args);
}

int sprintvBounded(char* target, size_t capacity, const char* format, ArgList args) {
    if (!target) {
        print("OX_STD::sprintv target NULL");
        return 0;
    }
    if (capacity == 0) return 0;  // no room even for the terminating zero
    if (!format) {
        print("OX_STD::sprintv format NULL");
        // Leaves a valid empty string, unlike sprintv, which does not touch the target on a null
        // format.
        target[0] = 0;
        return 0;
    }
    return formatWith(target, capacity - 1, format, args);
}

int sprintf(char* target, const char* format, ...) {
    // Null arguments go on with an empty list, so the report is made in one place and no variable
    // argument is read.
    if (!target || !format) return sprintv(target, format, ArgList{});
    ArgList list;
    va_list ap;
    va_start(ap, format);
    collectArgs(list, format, &ap, false);
    va_end(ap);
    return sprintv(target, format, list);
}

int snprintf(char* target, size_t capacity, const char* format, ...) {
    // A zero capacity also takes this path and returns 0 without writing to the target.
    if (!target || capacity == 0 || !format) return sprintvBounded(target, capacity, format, ArgList{});
    ArgList list;
    va_list ap;
    va_start(ap, format);
    collectArgs(list, format, &ap, false);
    va_end(ap);
    return sprintvBounded(target, capacity, format, list);
}

}  // namespace OX_STD

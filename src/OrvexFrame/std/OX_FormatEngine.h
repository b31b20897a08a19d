#pragma once
// Private to the text kit: the one conversion walker that the formatter and
// the log writer share, so both read the grammar exactly as the collector
// packed it. Included only by the kit's own sources.
#include <cstdint>
#include <cstring>

#include "OrvexFrame/std/OX_STD.h"

class OX_String;

namespace OX_STD::detail {

// Decimals beyond this no longer fit the number's 31-character scratch text
// (placeholder, 10 integer digits, point, decimals); larger ones are clamped.
inline constexpr int kMaxDecimals = 19;

// Longest text of one number conversion: sign, 10 digits, point, decimals.
inline constexpr int kMaxNumberText = 1 + 10 + 1 + kMaxDecimals;

// "%." precision: an optional minus, decimal digits, then 'f'. `afterDot`
// points just past the point. On success `end` is the 'f'; on a mismatch it
// is the first character after the digits, where the walk resumes. "%.f"
// (no digits, no minus) is a mismatch for the collector and formatter alike.
struct Precision {
    bool valid;
    int decimals;
    const char* end;
};
Precision parsePrecision(const char* afterDot);

// Writes the standard-output line of a malformed precision.
void reportFormatMismatch();

// Integer texts without a terminating zero; each returns its length.
int formatSigned(char* out, int32_t value);
int formatUnsigned(char* out, uint32_t value);
int formatHex(char* out, uint32_t value, bool upper);
int formatNote(char* out, int32_t value, bool upperCaseNA);

// %S: the string in UTF-8 in a temporary heap buffer (the one heap use of the
// formatter and the log), or null for an empty string or one over 10,000
// units. Release with releaseWideText. Asserts on a string without a buffer.
char* wideText(const OX_String* s, size_t* length);
void releaseWideText(char* text);

enum class SlotKind { Int, Double, Ptr };

// Throws the text exception for an exhausted argument list.
[[noreturn]] void throwMissing(SlotKind kind);

// Walks `format` and hands every piece to `sink`, consuming `args` in format
// order. A Sink provides:
//   ordinary(char)            one character of the format's own text
//   text(const char*, int)    the whole text of one conversion
//   string(const char*)       a %s argument (never null)
//   wide(const OX_String*)    a %S argument (never null)
//   number(double, int)       %f / %.Nf
//   vec(const float*)         %v (never null)
//   beforeThrow()             called before an exhausted list throws
template <class Sink>
void walkFormat(Sink& sink, const char* format, ArgList& args) {
    auto next = [&](SlotKind kind) -> uint64_t {
        if (args.readCursor >= args.count || args.readCursor < 0) {
            sink.beforeThrow();
            throwMissing(kind);
        }
        return args.slots[args.readCursor++];
    };
    auto nextInt = [&] { return static_cast<int32_t>(static_cast<uint32_t>(next(SlotKind::Int))); };
    auto nextDouble = [&] {
        const uint64_t bits = next(SlotKind::Double);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    };
    auto nextPtr = [&] { return reinterpret_cast<const void*>(static_cast<uintptr_t>(next(SlotKind::Ptr))); };

    char tmp[16];
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            sink.ordinary(*p);
            continue;
        }
        switch (p[1]) {
            case 0:
                return;  // a percent sign at the very end is dropped
            case '%':
                sink.text("%", 1);
                ++p;
                break;
            case 'c': {
                const char c = static_cast<char>(nextInt());
                sink.text(&c, 1);
                ++p;
                break;
            }
            case 'd':
                sink.text(tmp, formatSigned(tmp, nextInt()));
                ++p;
                break;
            case 'u':
                sink.text(tmp, formatUnsigned(tmp, static_cast<uint32_t>(nextInt())));
                ++p;
                break;
            case 'x':
            case 'X':
                sink.text(tmp, formatHex(tmp, static_cast<uint32_t>(nextInt()), p[1] == 'X'));
                ++p;
                break;
            case 'm':
            case 'M':
                sink.text(tmp, formatNote(tmp, nextInt(), p[1] == 'M'));
                ++p;
                break;
            case 'f':
                sink.number(nextDouble(), 2);
                ++p;
                break;
            case '.': {
                const Precision prec = parsePrecision(p + 2);
                if (prec.valid) {
                    sink.number(nextDouble(), prec.decimals);
                    p = prec.end;
                } else {
                    reportFormatMismatch();
                    p = prec.end - 1;  // resume at the character after the digits
                }
                break;
            }
            case 's': {
                const char* s = static_cast<const char*>(nextPtr());
                sink.string(s ? s : "NULL");
                ++p;
                break;
            }
            case 'S': {
                const auto* s = static_cast<const OX_String*>(nextPtr());
                if (s) sink.wide(s);
                else sink.string("NULL");
                ++p;
                break;
            }
            case 'v': {
                const auto* v = static_cast<const float*>(nextPtr());
                if (v) sink.vec(v);
                else sink.string("NULL");
                ++p;
                break;
            }
            default:
                break;  // the percent sign is dropped; the next character is ordinary text
        }
    }
}

}  // namespace OX_STD::detail

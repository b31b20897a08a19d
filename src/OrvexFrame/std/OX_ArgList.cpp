#include <cstdio>
#include <cstring>

#include "OrvexFrame/std/OX_FormatEngine.h"
#include "OrvexFrame/std/OX_STD.h"

namespace OX_STD {

namespace detail {

Precision parsePrecision(const char* afterDot) {
    const char* q = afterDot;
    const bool negative = *q == '-';
    if (negative) ++q;
    const char* digits = q;
    int value = 0;
    for (; *q >= '0' && *q <= '9'; ++q) {
        // Saturate: any count beyond the clamp prints the same.
        if (value < 1000) value = value * 10 + (*q - '0');
    }
    const bool hasDigits = q > digits;
    if (*q == 'f' && (hasDigits || negative) && !(negative && value > 0)) return {true, value, q};
    return {false, 0, q};
}

void reportFormatMismatch() { std::puts("format mismatch error"); }

}  // namespace detail

// Walks the format once and packs the arguments in format order. Packing
// stops when the list is full: a format with more conversions than slots
// packs the first ones only, and the formatter then reports the missing
// arguments instead of the collector writing past the list.
ArgList& collectArgs(ArgList& list, const char* format, va_list* args, bool scanMode) {
    list.count = 0;
    list.readCursor = 0;
    if (!format) return list;
    auto put = [&](uint64_t v) { list.slots[list.count++] = v; };
    auto takePointer = [&] { put(reinterpret_cast<uintptr_t>(va_arg(*args, void*))); };
    auto takeDouble = [&] {
        if (scanMode) return takePointer();
        const double d = va_arg(*args, double);
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        put(bits);
    };
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        if (list.count >= ArgList::kMaxSlots) break;
        switch (p[1]) {
            case 'c': case 'd': case 'u': case 'x': case 'X': case 'm': case 'M':
                if (scanMode) takePointer();
                else put(static_cast<uint32_t>(va_arg(*args, int)));
                ++p;
                break;
            case 'f':
                takeDouble();
                ++p;
                break;
            case 's': case 'S': case 'v':
                takePointer();
                ++p;
                break;
            case '.': {
                const detail::Precision prec = detail::parsePrecision(p + 2);
                if (prec.valid) {
                    takeDouble();
                    p = prec.end;
                } else {
                    detail::reportFormatMismatch();
                    p = prec.end - 1;  // resume at the character after the digits
                }
                break;
            }
            case '%':
                ++p;
                break;
            case 0:
                return list;
            default:
                break;  // the percent sign is dropped; the character is ordinary text
        }
    }
    return list;
}

}  // namespace OX_STD

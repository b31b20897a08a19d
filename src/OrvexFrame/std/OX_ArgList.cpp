#include <cstdio>

#include "OrvexFrame/std/OX_STD.h"

namespace OX_STD {

// Walks the format once and packs the arguments in format order. The slot
// count is capped at the list's size: a format with more conversions than
// slots packs the first ones only, and the formatter then reports the missing
// arguments instead of the collector writing past the list.
ArgList& collectArgs(ArgList& list, const char* format, va_list* args, bool scanMode) {
    list.count = 0;
    list.readCursor = 0;
    if (!format) return list;
    auto put = [&](uint64_t v) {
        if (list.count < ArgList::kMaxSlots) list.slots[list.count++] = v;
    };
    auto takePointer = [&] { put(reinterpret_cast<uintptr_t>(va_arg(*args, void*))); };
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        if (list.count >= ArgList::kMaxSlots) break;
        const char c = p[1];
        switch (c) {
            case 'c': case 'd': case 'u': case 'x': case 'X': case 'm': case 'M':
                if (scanMode) takePointer();
                else put(static_cast<uint32_t>(va_arg(*args, int)));
                ++p;
                break;
            case 'f':
                if (scanMode) takePointer();
                else { double d = va_arg(*args, double); uint64_t bits; __builtin_memcpy(&bits, &d, 8); put(bits); }
                ++p;
                break;
            case 's': case 'S': case 'v':
                takePointer();
                ++p;
                break;
            case '.': {
                const char* q = p + 2;
                if (*q == '-') ++q;
                const char* digits = q;
                while (*q >= '0' && *q <= '9') ++q;
                const bool negative = p[2] == '-';
                int value = 0;
                for (const char* d = digits; d < q; ++d) value = value * 10 + (*d - '0');
                if (*q == 'f' && (q > digits || negative) && !(negative && value > 0)) {
                    if (scanMode) takePointer();
                    else { double d = va_arg(*args, double); uint64_t bits; __builtin_memcpy(&bits, &d, 8); put(bits); }
                    p = q;
                } else {
                    std::puts("format mismatch error");
                    p = q - 1;  // resume at the character after the digits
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

// Placeholder implementation so the tree builds while the text kit is written;
// replaced by the real formatter and log.
#include "OrvexFrame/std/OX_STD.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace OX_STD {

volatile uint8_t logMuted = 0;
static bool gTrap = true;

// Returns 0 as soon as the terminator is copied, leaving the bytes after it as they were. A source
// of 31 or more characters runs the loop to its end, and the result is then src[30], the last one
// that fitted.
char Strcpy32(OX_String32 dst, const char* src) {
    char last = 0;
    int i = 0;
    for (; i < 31; ++i) {
        last = src[i];
        dst[i] = last;
        if (!last) return 0;
    }
    dst[31] = 0;
    return last;
}

int sprintv(char* target, const char* format, ArgList) {
    if (!target || !format) return 0;
    std::strcpy(target, format);
    return static_cast<int>(std::strlen(target));
}

int sprintvBounded(char* target, size_t capacity, const char* format, ArgList) {
    if (!target || !format || capacity == 0) return 0;
    std::snprintf(target, capacity, "%s", format);
    // Measured on the target because std::snprintf answers the untruncated length: "abcdef" with
    // capacity 4 stores "abc" and must give 3, not 6.
    return static_cast<int>(std::strlen(target));
}

int formatDouble(char* out, const double* value, int decimals) {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, *value);
    std::memcpy(out, buf, static_cast<size_t>(n));
    return n;
}

int sprintf(char* target, const char* format, ...) { return sprintv(target, format, ArgList{}); }

int snprintf(char* target, size_t capacity, const char* format, ...) {
    return sprintvBounded(target, capacity, format, ArgList{});
}

void logv(const char* format, ArgList) { std::fprintf(stderr, "%s\n", format); }

bool trapOnAssert() { return gTrap; }
void setTrapOnAssert(bool trap) { gTrap = trap; }
void printBacktrace() {}

void assertFailed(const char* line) {
    print("%s", line);
    if (gTrap) __builtin_trap();
    // Reached when the trap is switched off. The pointer itself is thrown, so a handler has to
    // catch const char*, and the text is not copied.
    throw line;
}

}  // namespace OX_STD

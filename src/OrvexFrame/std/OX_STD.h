#pragma once
// The framework's text kit: fixed 32-byte names, the printf engine with its
// packed argument list, the debug log and the assertion convention.
//
// The conversion grammar shared by the collector, the formatter and the log:
// "%c %d %u %x %X %m %M" take a 32-bit int, "%f" and "%.Nf" a double, "%s"
// a C string, "%S" a pointer to an OX_String, "%v" (log only) a pointer to
// four floats; "%%" is a percent sign. There are no flags, widths or length
// modifiers. "%m"/"%M" print a note name and octave (60 -> "C5"). A percent
// sign before any other character is dropped. Precisions above 19 print 19
// decimals.
//
// Threads: everything here may be called from any thread. The log takes no
// lock and, apart from "%S", uses no heap; it is safe on the audio thread
// (though the render path should not log).
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// A fixed name field: at most 31 characters and a terminating zero.
using OX_String32 = char[32];

namespace OX_STD {

// A packed printf argument list that can be handed on by value.
struct ArgList {
    static constexpr int kMaxSlots = 100;
    uint64_t slots[kMaxSlots];
    int32_t readCursor = 0;
    int32_t count = 0;
};

// Copies at most 31 characters and always terminates. Returns the last
// character copied: non-zero exactly when 31 characters were copied.
char Strcpy32(OX_String32 dst, const char* src);

// Packs the arguments of `format` in format order (scan mode packs pointers).
// Packing stops at kMaxSlots; a conversion beyond them finds no slot, and the
// formatter or scanner then throws instead of reading past the list.
ArgList& collectArgs(ArgList& list, const char* format, va_list* args, bool scanMode);

// Formats into `target`, which the caller sizes; returns the bytes written
// before the terminating zero. Throws a const char* text ("Error in
// getNextInt", "Error in getNextDouble", "Error in getNextPtr") when the
// format asks for more arguments than were packed; the target then holds
// what was written so far, terminated. Null target or format: logged, 0.
int sprintv(char* target, const char* format, ArgList args);

// Bounded form, for every text that comes from outside or has no known
// length: never writes more than `capacity` bytes, terminating zero included
// (it truncates). Returns the bytes written before the zero.
int sprintvBounded(char* target, size_t capacity, const char* format, ArgList args);

// Writes `value` with `decimals` decimals (no terminating zero); returns the
// number of characters written: at most 31. Magnitudes above 2,147,483,647
// print "beyond" ("-beyond"), NaN prints "NaN"; decimals are clamped to 0..19.
int formatDouble(char* out, const double* value, int decimals);

// Variadic entries of sprintv and sprintvBounded; 0 for a null target or format.
int sprintf(char* target, const char* format, ...);
int snprintf(char* target, size_t capacity, const char* format, ...);

// Inline copy every source file compiles in; requires a non-null format.
inline int sprintfInline(char* target, const char* format, ...) {
    ArgList list;
    va_list ap;
    va_start(ap, format);
    collectArgs(list, format, &ap, false);
    va_end(ap);
    return sprintv(target, format, list);
}

// The mute flag of the log; the system itself never sets it.
extern volatile uint8_t logMuted;

// At most this many log calls are written per process; later ones are dropped.
constexpr int32_t kLogCallLimit = 100001;

// Writes one formatted line to the log destination: standard error, or the
// "Velorin.log" file that the first call of the process finds on the desktop
// (or inside a "z-ka-log" entry there). Pieces of at most 256 bytes, each one
// write call; every call ends with a line break.
void logv(const char* format, ArgList args);

// Log calls accepted so far (at most kLogCallLimit).
int32_t logCallCount();

// The debug log entry of every subsystem.
inline void print(const char* format, ...) {
    if (logMuted) return;
    ArgList list;
    va_list ap;
    va_start(ap, format);
    collectArgs(list, format, &ap, false);
    va_end(ap);
    logv(format, list);
}

// The assertion switch: true traps, false throws the assertion line.
bool trapOnAssert();
void setTrapOnAssert(bool trap);

// Logs the calling thread's stack, one frame per line.
void printBacktrace();

// Logs `line` and then traps or throws it (as a const char*), as
// trapOnAssert() says. `line` must outlive the throw: pass a literal.
[[noreturn]] void assertFailed(const char* line);

}  // namespace OX_STD

// Hands a float-check message and its one text argument to the log.
void printFloatCheck(const char* format, const char* text);

#define OX_STD_STRINGIFY2(x) #x
#define OX_STD_STRINGIFY(x) OX_STD_STRINGIFY2(x)

// OX_ASSERT(condition, "text"): on failure logs
// "Assert failed at <file> line <n>: \"text\"" and traps or throws that line.
#define OX_ASSERT(cond, text)                                                              \
    do {                                                                                   \
        if (!(cond))                                                                       \
            ::OX_STD::assertFailed("Assert failed at " __FILE__ " line " OX_STD_STRINGIFY( \
                __LINE__) ": \"" text "\"");                                               \
    } while (0)

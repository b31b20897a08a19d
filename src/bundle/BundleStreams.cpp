// What the code inside the bundle prints to standard output or error goes to
// the plug-in's log instead: a host's streams are the host's console or
// message panel. The bundle links with --wrap for these functions (see
// CMakeLists.txt), so every call from its own objects lands here; writes to
// any other stream go on to the C library unchanged. Libraries the bundle
// loads from the system keep their own streams.
#include <errno.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "OrvexFrame/std/OX_HostedLog.h"

extern "C" {
int __real_vfprintf(FILE* stream, const char* format, va_list args);
int __real_fputs(const char* text, FILE* stream);
int __real_fputc(int c, FILE* stream);
int __real_putc(int c, FILE* stream);
size_t __real_fwrite(const void* data, size_t size, size_t count, FILE* stream);
int __real___vfprintf_chk(FILE* stream, int flag, const char* format, va_list args);
}

namespace {

bool console(FILE* stream) { return stream == stdout || stream == stderr; }

int logFormatted(const char* format, va_list args) {
    if (!format) return -1;
    char line[1024];
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(line, sizeof line, format, args);
    if (length >= static_cast<int>(sizeof line)) {
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, again);
        OX_STD::logText(text.data(), static_cast<size_t>(length));
    } else if (length > 0) {
        OX_STD::logText(line, static_cast<size_t>(length));
    }
    va_end(again);
    return length;
}

int logCharacter(int c) {
    const char text = static_cast<char>(c);
    OX_STD::logText(&text, 1);
    return static_cast<unsigned char>(c);
}

}  // namespace

extern "C" {

int __wrap_vprintf(const char* format, va_list args) { return logFormatted(format, args); }

int __wrap_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = logFormatted(format, args);
    va_end(args);
    return length;
}

int __wrap_vfprintf(FILE* stream, const char* format, va_list args) {
    return console(stream) ? logFormatted(format, args) : __real_vfprintf(stream, format, args);
}

int __wrap_fprintf(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = __wrap_vfprintf(stream, format, args);
    va_end(args);
    return length;
}

// The checked forms a fortified build calls instead.
int __wrap___vprintf_chk(int, const char* format, va_list args) { return logFormatted(format, args); }

int __wrap___printf_chk(int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = logFormatted(format, args);
    va_end(args);
    return length;
}

int __wrap___vfprintf_chk(FILE* stream, int flag, const char* format, va_list args) {
    return console(stream) ? logFormatted(format, args) : __real___vfprintf_chk(stream, flag, format, args);
}

int __wrap___fprintf_chk(FILE* stream, int flag, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int length = __wrap___vfprintf_chk(stream, flag, format, args);
    va_end(args);
    return length;
}

int __wrap_puts(const char* text) {
    if (text) OX_STD::logText(text, std::strlen(text));
    return 1;
}

int __wrap_putchar(int c) { return logCharacter(c); }

int __wrap_fputs(const char* text, FILE* stream) {
    if (!console(stream)) return __real_fputs(text, stream);
    if (text) OX_STD::logText(text, std::strlen(text));
    return 1;
}

int __wrap_fputc(int c, FILE* stream) { return console(stream) ? logCharacter(c) : __real_fputc(c, stream); }

int __wrap_putc(int c, FILE* stream) { return console(stream) ? logCharacter(c) : __real_putc(c, stream); }

size_t __wrap_fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    if (!console(stream)) return __real_fwrite(data, size, count, stream);
    if (data && size && count) OX_STD::logText(static_cast<const char*>(data), size * count);
    return count;
}

void __wrap_perror(const char* text) {
    const std::string line = (text && *text ? std::string(text) + ": " : std::string()) + std::strerror(errno);
    OX_STD::logText(line.data(), line.size());
}

}  // extern "C"

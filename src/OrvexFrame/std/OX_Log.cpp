// The debug log, its destination, the float checks and the assertion switch.
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "OrvexFrame/std/OX_Desktop.h"
#include "OrvexFrame/std/OX_FormatEngine.h"
#include "OrvexFrame/std/OX_STD.h"

namespace OX_STD {

volatile uint8_t logMuted = 0;

namespace {

// Calls numbered above this are dropped: 100,001 calls per process are written.
constexpr int32_t kLastCall = kLogCallLimit - 1;

// Lines are written out at a line break or at this many buffered characters.
constexpr int kPieceMark = 251;

std::atomic<int32_t> gCalls{0};
std::once_flag gLookupOnce;
std::atomic<int> gLogFd{-1};  // -1: standard error
std::atomic<bool> gTrap{true};

void writeRaw(int fd, const char* text, size_t length) {
    // Write errors are ignored: the log has nowhere to report them.
    [[maybe_unused]] const ssize_t written = ::write(fd, text, length);
}

int destination() {
    const int fd = gLogFd.load(std::memory_order_acquire);
    return fd >= 0 ? fd : STDERR_FILENO;
}

void diagnostic(const std::string& line) { writeRaw(STDERR_FILENO, line.data(), line.size()); }

// Composes "<folder>/Velorin.log" into `path` and opens it for writing
// (creating or emptying it) or for reading. Returns the descriptor or -1.
int openLogFile(const std::string& folder, std::string& path, bool write) {
    path = folder + "/Velorin.log";
    diagnostic("log path:'" + path + "'\n");
    if (write) return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// Runs once per process, on the first accepted call. A log file on the
// desktop wins; else a "z-ka-log" entry there holds the file; else the log
// stays on standard error.
void lookUpLogFile() {
    const std::string desktop = userDesktopFolder();
    if (desktop.empty()) return;
    std::string path;
    int fd = openLogFile(desktop, path, false);
    diagnostic("checking deskTopFile at: " + path + "\n");
    if (fd >= 0) {
        ::close(fd);
        // Every process starts a fresh log.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        diagnostic("deskTopFile found at: " + path + "\n");
        if (fd < 0) {
            diagnostic("deskTopFile write protected\n");
            return;
        }
        gLogFd.store(fd, std::memory_order_release);
        return;
    }
    const std::string marker = desktop + "/z-ka-log";
    struct stat st;
    if (::lstat(marker.c_str(), &st) != 0) return;
    fd = openLogFile(marker, path, true);
    if (fd >= 0) gLogFd.store(fd, std::memory_order_release);
    diagnostic("no deskTopFile found\n");
}

// Classifies `value` as a 32-bit float and logs what is unusual about it.
// Returns the text to print instead of the number, or null.
const char* floatCheck(double value, const char* check) {
    float f;
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) f = value < 0 ? -INFINITY : INFINITY;
    else f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    const uint32_t exponent = (bits >> 23) & 0xFF;
    const uint32_t fraction = bits & 0x7FFFFF;
    if (exponent == 0 && fraction != 0) {
        printFloatCheck("test_Float denormal at check %s", check);
        return nullptr;
    }
    if (exponent == 0xFF) {
        if (fraction != 0) {
            printFloatCheck("test_Float NaN at check %s", check);
            return "NaN";
        }
        printFloatCheck("test_Float infinity at check %s", check);
        return "inf";
    }
    if (std::fabs(f) > 100000.0f) {
        char text[128];
        // Six decimals, independent of the locale; a float needs at most 46.
        char* end = std::to_chars(text, text + 64, static_cast<double>(f), std::chars_format::fixed, 6).ptr;
        const size_t room = static_cast<size_t>(text + sizeof text - 1 - end);
        const size_t checkLen = std::min(std::strlen(check), room > 3 ? room - 3 : 0);
        if (room >= 3) {
            std::memcpy(end, " - ", 3);
            end += 3;
            std::memcpy(end, check, checkLen);
            end += checkLen;
        }
        *end = 0;
        printFloatCheck("test_Float BIGZAHL at %s", text);
    }
    return nullptr;
}

// Gathers one call's text in a fixed stack buffer and writes it out piece by
// piece, each piece with one write call. The buffer is written out before a
// conversion text that would not fit, so a piece never exceeds 256 bytes and
// the closing line feed always has room.
struct LogSink {
    char buf[256];
    int n = 0;
    bool wrote = false;
    char lastWritten = 0;

    void writeOut() {
        if (n == 0) return;
        writeRaw(destination(), buf, static_cast<size_t>(n));
        wrote = true;
        lastWritten = buf[n - 1];
        n = 0;
    }
    void ordinary(char c) {
        buf[n++] = c;
        if (c == '\n' || c == '\r' || n >= kPieceMark) writeOut();
    }
    void text(const char* s, int len) {
        if (n + len > static_cast<int>(sizeof buf) - 1) writeOut();
        std::memcpy(buf + n, s, static_cast<size_t>(len));
        n += len;
    }
    void string(const char* s) {
        while (*s) ordinary(*s++);
    }
    void wide(const OX_String* s) {
        size_t len = 0;
        if (char* t = detail::wideText(s, &len)) {
            for (size_t i = 0; i < len; ++i) ordinary(t[i]);
            detail::releaseWideText(t);
        }
    }
    void checkedNumber(double value, int decimals, const char* check) {
        if (const char* special = floatCheck(value, check)) {
            text(special, static_cast<int>(std::strlen(special)));
            return;
        }
        char t[detail::kMaxNumberText + 1];
        text(t, formatDouble(t, &value, decimals));
    }
    void number(double value, int decimals) { checkedNumber(value, decimals, "printfdouble"); }
    void vec(const float* v) {
        for (int i = 0; i < 4; ++i) {
            float f;
            std::memcpy(&f, v + i, sizeof f);
            if (i) text(" ", 1);
            checkedNumber(f, 2, "logging");
        }
    }
    void beforeThrow() {}  // the text gathered for this call is dropped

    // Every call ends its output with a line break, also when its text ended
    // exactly at a piece mark.
    void finish() {
        if (n > 0) {
            if (buf[n - 1] != '\n') buf[n++] = '\n';
            writeOut();
        } else if (wrote && lastWritten != '\n' && lastWritten != '\r') {
            writeRaw(destination(), "\n", 1);
        }
    }
};

}  // namespace

void logv(const char* format, ArgList args) {
    if (gCalls.load(std::memory_order_relaxed) > kLastCall) return;
    if (gCalls.fetch_add(1, std::memory_order_relaxed) > kLastCall) return;
    std::call_once(gLookupOnce, lookUpLogFile);
    if (!format) return;
    LogSink sink;
    detail::walkFormat(sink, format, args);
    sink.finish();
}

int32_t logCallCount() {
    const int32_t calls = gCalls.load(std::memory_order_relaxed);
    return calls < kLogCallLimit ? calls : kLogCallLimit;
}

bool trapOnAssert() { return gTrap.load(std::memory_order_relaxed); }
void setTrapOnAssert(bool trap) { gTrap.store(trap, std::memory_order_relaxed); }

void printBacktrace() {
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    char** symbols = ::backtrace_symbols(frames, count);
    if (!symbols) return;
    for (int i = 0; i < count; ++i) print("%s", symbols[i]);
    std::free(symbols);
}

void assertFailed(const char* line) {
    print("%s", line);
    if (trapOnAssert()) __builtin_trap();
    throw line;
}

}  // namespace OX_STD

void printFloatCheck(const char* format, const char* text) { OX_STD::print(format, text); }

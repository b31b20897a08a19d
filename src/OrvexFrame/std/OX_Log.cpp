// The debug log, its destination, the float checks and the assertion switch.
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OrvexFrame/std/OX_Desktop.h"
#include "OrvexFrame/std/OX_FormatEngine.h"
#include "OrvexFrame/std/OX_HostedLog.h"
#include "OrvexFrame/std/OX_STD.h"

namespace OX_STD {

volatile uint8_t logMuted = 0;

namespace {

// Calls numbered above this are dropped: 100,001 calls per process are written.
constexpr int32_t kLastCall = kLogCallLimit - 1;

// Lines are written out at a line break or at this many buffered characters.
constexpr int kPieceMark = 251;

std::atomic<int32_t> gCalls{0};
std::atomic<int> gLogFd{-1};  // -1: standard error (or nowhere, see gDiscard)
std::atomic<bool> gTrap{true};

// The destination is chosen by the first accepted call, or again when a
// plug-in's entry switches to the hosted log after something logged. The
// mutex guards only that choice, never a log call.
std::mutex gChoiceMutex;
std::atomic<bool> gLookedUp{false};
bool gHosted = false;            // guarded by gChoiceMutex
bool gConsoleByDefault = false;  // guarded: the choice fell back to standard error
std::atomic<bool> gDiscard{false};  // hosted, with no file to write: the log is dropped

// The hosted log's own file: its path, and what this process wrote into it,
// for the size cap. The path is written once, under the choice mutex, before
// gLogFd publishes the file.
constexpr int64_t kHostedLogCap = 1 << 20;
char gHostedPath[4096];
std::atomic<bool> gHostedFile{false};  // set (release) once gHostedPath holds the file's path
std::atomic<int64_t> gHostedBytes{0};
std::atomic<bool> gRotating{false};

void writeRaw(int fd, const char* text, size_t length) {
    // Write errors are ignored: the log has nowhere to report them.
    [[maybe_unused]] const ssize_t written = ::write(fd, text, length);
}

int destination() {
    const int fd = gLogFd.load(std::memory_order_acquire);
    return fd >= 0 ? fd : STDERR_FILENO;
}

// A full hosted file becomes the older one and a fresh file takes its place
// under the same descriptor, so writers on other threads never see it closed.
void rotateHostedFile(int fd) {
    bool idle = false;
    if (!gRotating.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) return;
    const std::string path = gHostedPath;
    if (!path.empty() && ::rename(path.c_str(), (path + ".1").c_str()) == 0) {
        const int fresh = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (fresh >= 0) {
            ::dup2(fresh, fd);
            ::close(fresh);
            ::flock(fd, LOCK_EX | LOCK_NB);
        }
    }
    gHostedBytes.store(0, std::memory_order_relaxed);
    gRotating.store(false, std::memory_order_release);
}

void writePiece(const char* text, size_t length) {
    if (gDiscard.load(std::memory_order_relaxed)) return;
    const int fd = destination();
    writeRaw(fd, text, length);
    if (fd != STDERR_FILENO && gHostedFile.load(std::memory_order_acquire) &&
        gHostedBytes.fetch_add(static_cast<int64_t>(length), std::memory_order_relaxed) > kHostedLogCap)
        rotateHostedFile(fd);
}

void diagnostic(const std::string& line, bool loud) {
    if (loud) writeRaw(STDERR_FILENO, line.data(), line.size());
}

// Composes "<folder>/Velorin.log" into `path` and opens it for writing
// (creating or emptying it) or for reading. Returns the descriptor or -1.
int openLogFile(const std::string& folder, std::string& path, bool write, bool loud) {
    path = folder + "/Velorin.log";
    diagnostic("log path:'" + path + "'\n", loud);
    if (write) return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

// A log file on the desktop wins; else a "z-ka-log" entry there holds the
// file. Answers the descriptor, or -1 when neither marker is there. `loud`
// reports the search on standard error (not in a host).
int desktopLogFile(bool loud) {
    const std::string desktop = userDesktopFolder();
    if (desktop.empty()) return -1;
    std::string path;
    int fd = openLogFile(desktop, path, false, loud);
    diagnostic("checking deskTopFile at: " + path + "\n", loud);
    if (fd >= 0) {
        ::close(fd);
        // Every process starts a fresh log.
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        diagnostic("deskTopFile found at: " + path + "\n", loud);
        if (fd < 0) diagnostic("deskTopFile write protected\n", loud);
        return fd;
    }
    const std::string marker = desktop + "/z-ka-log";
    struct stat st;
    if (::lstat(marker.c_str(), &st) != 0) return -1;
    fd = openLogFile(marker, path, true, loud);
    diagnostic("no deskTopFile found\n", loud);
    return fd;
}

// Makes `folder` and its missing parents (owner-only, as the state folders
// of the desktop's conventions are).
bool makeFolders(const std::string& folder) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at < folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The process's name as a file-name part: letters, digits, ".", "-" and "_".
std::string processNamePart() {
    std::string name = program_invocation_short_name ? program_invocation_short_name : "";
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
    return name.empty() ? std::string("host") : name;
}

// The hosted log's own file, "<state folder>/velorin/Velorin-<process>.log":
// one per process. The previous process's file becomes "<name>.1" (the
// older one); while another live process of the same name holds the file,
// this one writes "Velorin-<process>-<pid>.log" instead.
int openHostedFile() {
    std::string state;
    if (const char* s = std::getenv("XDG_STATE_HOME"); s && *s == '/')
        state = s;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        state = std::string(home) + "/.local/state";
    else
        return -1;
    const std::string folder = state + "/velorin";
    if (!makeFolders(folder)) return -1;
    std::string path = folder + "/Velorin-" + processNamePart() + ".log";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        path = folder + "/Velorin-" + processNamePart() + "-" + std::to_string(::getpid()) + ".log";
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return -1;
    } else {
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_size > 0 && ::rename(path.c_str(), (path + ".1").c_str()) == 0) {
            const int fresh = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
            if (fresh >= 0) {
                ::close(fd);
                fd = fresh;
                ::flock(fd, LOCK_EX | LOCK_NB);
            }
        }
    }
    if (path.size() < sizeof gHostedPath) {
        std::memcpy(gHostedPath, path.c_str(), path.size() + 1);
        gHostedFile.store(true, std::memory_order_release);
    }
    return fd;
}

// The destination of a plug-in in a host: never the host's console unless
// VELORIN_LOG=stderr asks for it. VELORIN_LOG=<absolute path> names the
// file; else a desktop marker, else the plug-in's own file; with none of
// them writable the log is dropped.
void chooseHosted() {
    const char* setting = std::getenv("VELORIN_LOG");
    const std::string wanted = setting ? setting : "";
    if (wanted == "stderr") {
        gLogFd.store(desktopLogFile(true), std::memory_order_release);
        return;
    }
    int fd = -1;
    if (!wanted.empty() && wanted[0] == '/')
        fd = ::open(wanted.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) fd = desktopLogFile(false);
    if (fd < 0) fd = openHostedFile();
    if (fd >= 0) gLogFd.store(fd, std::memory_order_release);
    gDiscard.store(fd < 0, std::memory_order_release);
}

// Runs once per process, on the first accepted call. Outside a host the log
// goes to the desktop marker's file, else to standard error.
void lookUpLogFile() {
    std::lock_guard<std::mutex> choice(gChoiceMutex);
    if (gLookedUp.load(std::memory_order_acquire)) return;
    if (gHosted) {
        chooseHosted();
    } else {
        const int fd = desktopLogFile(true);
        if (fd >= 0) gLogFd.store(fd, std::memory_order_release);
        gConsoleByDefault = fd < 0;
    }
    gLookedUp.store(true, std::memory_order_release);
}

// --- warnings and errors for the host's log -------------------------------------------

struct Forward {
    void* context;
    LogForward function;
};
std::mutex gForwardMutex;                   // guards gForwards; never taken by a log call
std::vector<Forward> gForwards;             // registered, oldest first
std::atomic<Forward*> gActiveForward{nullptr};  // the newest, read by log calls
std::atomic<int32_t> gForwardsInFlight{0};

// -1 for an ordinary line, else the severity its first word says.
int severityOf(const char* line) {
    while (*line == ' ' || *line == '\t') ++line;
    static constexpr const char* kErrors[] = {"ERROR", "Error", "error:", "ALERT", "Assert failed"};
    static constexpr const char* kWarnings[] = {"Warning", "WARNING", "warning:"};
    for (const char* prefix : kErrors)
        if (std::strncmp(line, prefix, std::strlen(prefix)) == 0) return kLogError;
    for (const char* prefix : kWarnings)
        if (std::strncmp(line, prefix, std::strlen(prefix)) == 0) return kLogWarning;
    return -1;
}

// A host's log panel hears each kind of message once: a kind is the format
// of the log call (the same warning about a hundred parameters is one kind),
// or the text itself when the format carries none ("%s", printed text). At
// most kForwardKinds kinds per process; the rest is in the log file.
constexpr int kForwardKinds = 64;
std::atomic<uint64_t> gForwardedKinds[kForwardKinds];

uint64_t kindOf(const char* format, const char* line) {
    const char* text = format && std::strcmp(format, "%s") != 0 ? format : line;
    uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (const char* c = text; *c; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    return hash | 1;  // never the empty slot's 0
}

bool firstOfItsKind(uint64_t kind) {
    for (std::atomic<uint64_t>& slot : gForwardedKinds) {
        uint64_t held = slot.load(std::memory_order_acquire);
        if (held == 0 && slot.compare_exchange_strong(held, kind, std::memory_order_acq_rel)) return true;
        if (held == kind) return false;
    }
    return false;
}

void forwardLine(const char* line, const char* format) {
    if (!gActiveForward.load(std::memory_order_relaxed)) return;
    const int severity = severityOf(line);
    if (severity < 0 || !firstOfItsKind(kindOf(format, line))) return;
    gForwardsInFlight.fetch_add(1, std::memory_order_seq_cst);
    if (const Forward* f = gActiveForward.load(std::memory_order_seq_cst)) f->function(f->context, severity, line);
    gForwardsInFlight.fetch_sub(1, std::memory_order_seq_cst);
}

// Publishes the newest registration (or none) and frees the one it replaces
// once no log call uses it any more.
void publishForward() {
    Forward* next = gForwards.empty() ? nullptr : new Forward(gForwards.back());
    Forward* old = gActiveForward.exchange(next, std::memory_order_seq_cst);
    while (gForwardsInFlight.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    delete old;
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
    // The start of the call's text and its format, for the host's log.
    char line[256];
    int lineLength = 0;
    const char* format = nullptr;

    void writeOut() {
        if (n == 0) return;
        writePiece(buf, static_cast<size_t>(n));
        wrote = true;
        lastWritten = buf[n - 1];
        n = 0;
    }
    void keep(const char* s, int len) {
        const int room = static_cast<int>(sizeof line) - 1 - lineLength;
        if (len > room) len = room;
        if (len <= 0) return;
        std::memcpy(line + lineLength, s, static_cast<size_t>(len));
        lineLength += len;
    }
    void ordinary(char c) {
        keep(&c, 1);
        buf[n++] = c;
        if (c == '\n' || c == '\r' || n >= kPieceMark) writeOut();
    }
    void text(const char* s, int len) {
        keep(s, len);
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
            writePiece("\n", 1);
        }
        while (lineLength > 0 && (line[lineLength - 1] == '\n' || line[lineLength - 1] == '\r')) --lineLength;
        line[lineLength] = 0;
        forwardLine(line, format);
    }
};

}  // namespace

void logv(const char* format, ArgList args) {
    if (gCalls.load(std::memory_order_relaxed) > kLastCall) return;
    if (gCalls.fetch_add(1, std::memory_order_relaxed) > kLastCall) return;
    if (!gLookedUp.load(std::memory_order_acquire)) lookUpLogFile();
    if (!format) return;
    LogSink sink;
    sink.format = format;
    detail::walkFormat(sink, format, args);
    sink.finish();
}

void logText(const char* text, size_t length) {
    if (logMuted || !text) return;
    if (gCalls.load(std::memory_order_relaxed) > kLastCall) return;
    if (gCalls.fetch_add(1, std::memory_order_relaxed) > kLastCall) return;
    if (!gLookedUp.load(std::memory_order_acquire)) lookUpLogFile();
    LogSink sink;
    for (size_t i = 0; i < length; ++i) sink.ordinary(text[i]);
    sink.finish();
}

void useHostedLog() {
    std::lock_guard<std::mutex> choice(gChoiceMutex);
    if (gHosted) return;
    gHosted = true;
    // Something logged before the plug-in's entry ran: move on now.
    if (gLookedUp.load(std::memory_order_acquire) && gConsoleByDefault) {
        gConsoleByDefault = false;
        chooseHosted();
    }
}

std::string hostedLogPath() {
    return gHostedFile.load(std::memory_order_acquire) ? std::string(gHostedPath) : std::string();
}

void addLogForward(void* context, LogForward function) {
    if (!function) return;
    std::lock_guard<std::mutex> lock(gForwardMutex);
    gForwards.push_back({context, function});
    publishForward();
}

void removeLogForward(void* context) {
    std::lock_guard<std::mutex> lock(gForwardMutex);
    const size_t before = gForwards.size();
    gForwards.erase(std::remove_if(gForwards.begin(), gForwards.end(),
                                   [context](const Forward& f) { return f.context == context; }),
                    gForwards.end());
    if (gForwards.size() != before) publishForward();
}

int32_t logCallCount() {
    const int32_t calls = gCalls.load(std::memory_order_relaxed);
    return calls < kLogCallLimit ? calls : kLogCallLimit;
}

void resetLogLimitsForTesting() {
    gCalls.store(0, std::memory_order_relaxed);
    for (std::atomic<uint64_t>& slot : gForwardedKinds) slot.store(0, std::memory_order_release);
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

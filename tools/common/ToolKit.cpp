/*
 * Gives command-line tools their argument handling, output checks and log redirection. Registering
 * an option stores a closure that checks one value and writes it to the caller's variable, so
 * parse only splits arguments, finds the option and runs its closure; an empty string from the
 * closure means accepted, other text is the reason for refusal. EngineLog swaps descriptors 1 and
 * 2 for the log file, or for a pipe that a thread copies to log and terminal, and its close drains
 * that thread before giving up the log descriptor. Variables bound to options must outlive parse.
 */
#include "ToolKit.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

namespace velorin_tool {

namespace fs = std::filesystem;

// --- options -----------------------------------------------------------------------

std::string rangeText(double low, double high) {
    char text[64];
    // %g drops trailing zeros, so 8000.0 and 384000.0 read 8000..384000.
    std::snprintf(text, sizeof text, "%g..%g", low, high);
    return text;
}

Options::Options(const char* program, const char* usageLine, const char* summary)
    : program(program), usageLine(usageLine), summary(summary) {}

void Options::add(const char* name, const char* valueName, const char* help,
                  std::function<std::string(const std::string&)> set) {
    // A null valueName is what marks a flag: parse then neither fetches nor accepts a value for
    // it.
    options.push_back({name, valueName ? valueName : "", help, valueName != nullptr, std::move(set)});
}

void Options::text(const char* name, const char* valueName, const char* help, std::string* out) {
    add(name, valueName, help, [out](const std::string& value) {
        *out = value;
        return std::string();
    });
}

// The bounds are checked in 64 bits before the value is narrowed, so low and high must themselves
// fit int32_t.
void Options::integer(const char* name, const char* valueName, const char* help, const char* what, int64_t low,
                      int64_t high, int32_t* out) {
    add(name, valueName, help, [=](const std::string& value) {
        // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
        // refuse a good value.
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(value.c_str(), &end, 10);
        // The empty test is needed because strtoll on "" stops at the terminator, which *end alone
        // would take for a complete number; a nonzero *end catches trailing text such as "48k".
        if (value.empty() || *end || errno == ERANGE || v < low || v > high)
            return std::string(what) + " must be " + rangeText(double(low), double(high));
        *out = static_cast<int32_t>(v);
        return std::string();
    });
}

void Options::number(const char* name, const char* valueName, const char* help, const char* what, double low,
                     double high, double* out) {
    add(name, valueName, help, [=](const std::string& value) {
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        // strtod also reads "nan" and "inf". NaN compares false with both bounds, so the range
        // tests alone would let it through.
        if (value.empty() || *end || !std::isfinite(v) || v < low || v > high)
            return std::string(what) + " must be " + rangeText(low, high);
        *out = v;
        return std::string();
    });
}

// Matches the value exactly, case included, and stores its index. The closure copies the pointers,
// not the characters, so the choice strings must stay alive as long as the options do; literals
// do.
void Options::choice(const char* name, const char* help, const char* what, std::vector<const char*> choices,
                     int32_t* out) {
    std::string valueName;
    for (const char* c : choices) valueName += (valueName.empty() ? "" : "|") + std::string(c);
    const std::string names = valueName;
    options.push_back({name, valueName, help, true, [=](const std::string& value) {
                           for (size_t i = 0; i < choices.size(); ++i)
                               if (value == choices[i]) {
                                   *out = static_cast<int32_t>(i);
                                   return std::string();
                               }
                           std::string list;
                           // Joins the names as prose: a, b and c give "a, b or c", two give "a or
                           // b", and a single one stands alone.
                           for (size_t i = 0; i < choices.size(); ++i)
                               list += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + std::string(choices[i]);
                           return std::string(what) + " must be " + list;
                       }});
}

void Options::custom(const char* name, const char* valueName, const char* help,
                     std::function<std::string(const std::string&)> parse) {
    add(name, valueName, help, std::move(parse));
}

void Options::flag(const char* name, const char* help, bool* out) {
    add(name, nullptr, help, [out](const std::string&) {
        *out = true;
        return std::string();
    });
}

bool Options::given(const char* name) const {
    for (const Option& o : options)
        if (o.name == name) return o.seen;
    return false;
}

std::string Options::usage() const {
    std::string text = std::string("usage: ") + program + " " + usageLine + "\n" + summary + "\n\noptions:\n";
    // The --help line is added by hand below and is not in options, so its length is the smallest
    // column width.
    size_t width = std::strlen("--help");
    for (const Option& o : options)
        width = std::max(width, o.name.size() + (o.takesValue ? o.valueName.size() + 1 : 0));
    auto line = [&](const std::string& left, const std::string& help) {
        // Help texts may hold line breaks: later lines line up with the first.
        std::string body = help;
        // Continuation lines are indented by the two leading spaces, the column and the gap of
        // two. With "--rate HZ" as the widest entry the column is 9, so they start after 13
        // spaces.
        for (size_t at = body.find('\n'); at != std::string::npos; at = body.find('\n', at + 1))
            body.insert(at + 1, width + 4, ' ');
        text += "  " + left + std::string(width - left.size() + 2, ' ') + body + "\n";
    };
    for (const Option& o : options) line(o.takesValue ? o.name + " " + o.valueName : o.name, o.help);
    line("--help", "show this and exit");
    return text;
}

// Skips argv[0], so argc must be at least 1. The exit code tells the two early endings apart:
// usage goes out as it is, an error gets the program name in front.
bool Options::parse(int argc, char** argv, FILE* out, FILE* err, int* exitCode) {
    std::string message;
    if (parse(std::vector<std::string>(argv + 1, argv + argc), &message, exitCode)) return true;
    if (*exitCode == kExitOk)
        std::fputs(message.c_str(), out);
    else
        std::fprintf(err, "%s: %s\n", program, message.c_str());
    return false;
}

// Works left to right and stops at the first refusal or --help. Variables set by earlier arguments
// keep their new values even when a later one is refused.
bool Options::parse(const std::vector<std::string>& args, std::string* message, int* exitCode) {
    auto refuse = [&](const std::string& why) {
        *message = why;
        *exitCode = kExitUsage;
        return false;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--help" || arg == "-h") {
            *message = usage();
            *exitCode = kExitOk;
            return false;
        }
        // Only a leading "--" makes an option, so "-x" or a lone "-" counts as positional. A bare
        // "--" is refused even when positionals are accepted.
        if (arg.rfind("--", 0) != 0 || arg == "--") {
            if (!positionals || arg == "--")
                return refuse("unexpected argument '" + arg + "' (" + program + " --help lists the options)");
            positionals->push_back(arg);
            continue;
        }
        std::string value;
        bool inlineValue = false;
        // Splits at the first equals sign, so the value may contain more of them: "--name=a=b"
        // gives the value "a=b". An empty value after the sign still counts as given.
        if (const size_t equals = arg.find('='); equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
            inlineValue = true;
        }
        Option* option = nullptr;
        for (Option& o : options)
            if (o.name == arg) option = &o;
        if (!option) return refuse("unknown option " + arg + " (" + program + " --help lists the options)");
        if (!option->takesValue) {
            if (inlineValue) return refuse(arg + " takes no value");
        } else if (!inlineValue) {
            if (i + 1 >= args.size()) return refuse(arg + " needs a value (" + option->valueName + ")");
            // The next argument is taken whatever it looks like, so a negative number works as a
            // value, and "--help" in this place is a value too. Advancing i keeps the loop from
            // reading it again.
            value = args[++i];
        }
        const std::string why = option->set(value);
        if (!why.empty()) return refuse(arg + (option->takesValue ? " " + value : "") + ": " + why);
        // Reached only once the value was accepted, so given() is not true for a refused one.
        option->seen = true;
    }
    return true;
}

// --- files -------------------------------------------------------------------------

std::string whyNotWritable(const std::string& path) {
    // The checks run from the path itself to its folder, and the first obstacle found is the
    // answer. The filesystem calls take ec so that an error reads as false instead of throwing.
    if (path.empty()) return "no file name given";
    std::error_code ec;
    const fs::path p(path);
    if (fs::is_directory(p, ec)) return "it is a folder";
    // Files are written beside their destination and renamed over it: only
    // a regular file may be replaced (never a device such as /dev/null).
    if (fs::exists(p, ec) && !fs::is_regular_file(p, ec)) return "it is not a regular file";
    if (fs::exists(p, ec)) {
        if (::access(path.c_str(), W_OK) != 0) return std::string("it cannot be replaced: ") + std::strerror(errno);
        return {};
    }
    // A bare name such as "out.wav" has no parent path; it would be created in the current folder.
    const fs::path folder = p.has_parent_path() ? p.parent_path() : fs::path(".");
    if (!fs::exists(folder, ec)) return "the folder " + folder.string() + " does not exist";
    if (!fs::is_directory(folder, ec)) return folder.string() + " is not a folder";
    // Creating an entry in a folder takes search permission as well as write permission.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "the folder " + folder.string() + " is not writable: " + std::strerror(errno);
    return {};
}

std::string defaultLogPath(const char* tool) {
    fs::path base;
    // Only absolute values count; an unset, empty or relative variable falls through to the next
    // choice. With HOME=/home/me and the tool "probe" the result is
    // /home/me/.local/state/velorin/probe.log.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        base = state;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = fs::path(home) / ".local" / "state";
    else
        base = fs::temp_directory_path();
    const fs::path folder = base / "velorin";
    std::error_code ec;
    // A failure here is not reported; the path is returned all the same, and opening the log then
    // gives the error.
    fs::create_directories(folder, ec);
    return (folder / (std::string(tool) + ".log")).string();
}

// --- the engine's log --------------------------------------------------------------

namespace {

// Takes the lowest free descriptor from 3 up, so a copy cannot land on a standard stream's number
// even if that one is closed. Close-on-exec keeps it out of programs the process starts.
int duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 3); }

// write may accept only part of the data, so the rest is retried. Any error but an interruption
// drops the remainder silently, which lets the mirror carry on with its other target.
void writeAll(int fd, const char* data, ssize_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(length));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= n;
    }
}

}  // namespace

bool EngineLog::open(const std::string& path, bool mirror, std::string* error) {
    close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = "cannot write the log " + path + ": " + std::strerror(errno);
        return false;
    }
    int pipeEnds[2] = {-1, -1};
    if (mirror && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        if (error) *error = std::string("cannot mirror the log: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Text still buffered belongs to the old destination; without the flush it would come out in
    // the log after the switch.
    std::fflush(stdout);
    std::fflush(stderr);
    logFd = fd;
    savedOut = duplicate(STDOUT_FILENO);
    savedErr = duplicate(STDERR_FILENO);
    // The tool's streams get duplicates of their own, so close() can close the saved descriptors
    // while userOut and userErr stay usable.
    userOut = ::fdopen(duplicate(savedOut), "w");
    userErr = ::fdopen(duplicate(savedErr), "w");
    if (userErr) std::setvbuf(userErr, nullptr, _IONBF, 0);
    const int target = mirror ? pipeEnds[1] : logFd;
    ::dup2(target, STDOUT_FILENO);
    ::dup2(target, STDERR_FILENO);
    // Closing this write end leaves descriptors 1 and 2 as the pipe's writers here, so the thread
    // sees the end of input once close() points both elsewhere. The thread owns source and
    // terminal and closes them; log is only borrowed.
    if (mirror) {
        ::close(pipeEnds[1]);
        const int source = pipeEnds[0], log = logFd, terminal = duplicate(savedErr);
        mirrorThread = std::thread([source, log, terminal] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(source, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                writeAll(log, buffer, n);
                writeAll(terminal, buffer, n);
            }
            ::close(source);
            ::close(terminal);
        });
    }
    return true;
}

void EngineLog::close() {
    // logFd doubles as the "is open" mark, which makes a second call, or the destructor after an
    // explicit close, do nothing. The flushes must precede the dup2 calls so that buffered text
    // still passes through the mirror.
    if (logFd < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    // The standard streams stay on the log to the end of the process, for
    // what static objects print as they go; pointing them at the file itself
    // closes the mirror's pipe, and its thread ends.
    ::dup2(logFd, STDOUT_FILENO);
    ::dup2(logFd, STDERR_FILENO);
    // The thread may still be copying the last of the pipe into logFd, so it has to finish before
    // that descriptor is closed. Its writes and the redirected streams share one file offset and
    // do not overwrite each other.
    if (mirrorThread.joinable()) mirrorThread.join();
    for (int* fd : {&savedOut, &savedErr, &logFd}) {
        ::close(*fd);
        *fd = -1;
    }
    // The tool's streams stay open to the end as well; exit flushes them.
    if (userOut) std::fflush(userOut);
}

// --- progress ----------------------------------------------------------------------

Progress::Progress(FILE* terminal, const char* label)
    : terminal(terminal), label(label), active(terminal && ::isatty(::fileno(terminal))) {}

void Progress::update(double fraction) {
    if (!active) return;
    // Truncates, so 0.999 shows 99 and 100 appears only at 1.0; out-of-range fractions are
    // clamped. Comparing whole percentages limits a run of rising fractions to 101 redraws.
    const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0);
    if (percent == shown) return;
    shown = percent;
    constexpr int kWidth = 40;
    char bar[kWidth + 1];
    // At 50 percent, 50 * 40 / 100 fills 20 of the 40 cells.
    const int filled = percent * kWidth / 100;
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = 0;
    std::fprintf(terminal, "\r%s [%s] %3d%%", label, bar, percent);
    std::fflush(terminal);
}

void Progress::finish() {
    if (!active || shown < 0) return;
    // Overwrites the line with blanks: besides the label it holds " [" (2), the bar (40), "] "
    // (2), the number (3) and the percent sign (1), 48 in all. Changing kWidth or the format means
    // changing this too.
    std::fprintf(terminal, "\r%*s\r", static_cast<int>(std::strlen(label)) + 48, "");
    std::fflush(terminal);
    // Back to the undrawn state: another finish does nothing, and a later update draws the bar
    // afresh.
    shown = -1;
}

double decibels(double level) {
    // A level of 1 gives 0 dB and 0.5 about -6.02. Negative levels and NaN fail the test as well
    // and give -inf, so log10 sees positive input only.
    return level > 0.0 ? 20.0 * std::log10(level) : -std::numeric_limits<double>::infinity();
}

}  // namespace velorin_tool

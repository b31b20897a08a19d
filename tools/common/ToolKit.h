#pragma once
// What every command-line tool of the project shares, so they behave alike:
//
// - Options: checked up front. A bad argument ends the run with exit code 2
//   and one line that names it and says why ("--rate 7000: the rate must be
//   8000..384000"); --help prints the usage to standard output, exit 0.
// - EngineLog: the engine's log (and whatever else the libraries print) goes
//   to a log file, not to the terminal; --verbose mirrors it to standard
//   error. The tool's own report and messages use out() and err().
// - Progress: a one-line progress bar on standard error when it is a
//   terminal, nothing otherwise.
// - Exit codes: 0 done, 1 failed (a file, the engine), 2 a bad command line.
//
// Threads: everything here runs on the tool's main thread; EngineLog's
// mirror copies on a thread of its own.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace velorin_tool {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

class Options {
public:
    // `usageLine` follows "usage: <program> "; `summary` is one paragraph.
    Options(const char* program, const char* usageLine, const char* summary);

    // An option with a value. `what` names the value in messages ("the
    // rate"); `help` is the line shown by --help.
    void text(const char* name, const char* valueName, const char* help, std::string* out);
    void integer(const char* name, const char* valueName, const char* help, const char* what, int64_t low,
                 int64_t high, int32_t* out);
    void number(const char* name, const char* valueName, const char* help, const char* what, double low,
                double high, double* out);
    // One of `choices`; `out` gets its position.
    void choice(const char* name, const char* help, const char* what, std::vector<const char*> choices, int32_t* out);
    // A value checked by `parse`, which answers "" or why the value is wrong.
    void custom(const char* name, const char* valueName, const char* help,
                std::function<std::string(const std::string& value)> parse);
    // An option without a value.
    void flag(const char* name, const char* help, bool* out);
    // Positional arguments (shown in the usage line only); without one, any
    // is refused.
    void positional(std::vector<std::string>* out) { positionals = out; }

    // Parses argv. False when the run ends here: `exitCode` is 0 after
    // --help (usage on `out`), 2 after a bad argument (one line on `err`).
    // Options given twice keep the last value.
    bool parse(int argc, char** argv, FILE* out, FILE* err, int* exitCode);
    // The same over arguments without the program name; the usage or the
    // error line (without the program's name) goes to `message`.
    bool parse(const std::vector<std::string>& args, std::string* message, int* exitCode);
    // Whether the option was on the command line.
    bool given(const char* name) const;
    std::string usage() const;
    const char* programName() const { return program; }

private:
    struct Option {
        std::string name, valueName, help;
        bool takesValue;
        std::function<std::string(const std::string&)> set;  // "" or why the value is wrong
        bool seen = false;
    };
    void add(const char* name, const char* valueName, const char* help,
             std::function<std::string(const std::string&)> set);
    const char* program;
    const char* usageLine;
    const char* summary;
    std::vector<Option> options;
    std::vector<std::string>* positionals = nullptr;
};

// "<low>..<high>" as messages write a range.
std::string rangeText(double low, double high);

// Why `path` cannot be written as a new or replaced regular file (its folder
// missing or not writable, the path a folder or a device, the file
// read-only); "" when it can. Nothing is created.
std::string whyNotWritable(const std::string& path);

// Points the process's standard output and error (where the engine and the
// libraries print) at a log file, keeping the terminal's for the tool.
class EngineLog {
public:
    EngineLog() = default;
    ~EngineLog() { close(); }
    EngineLog(const EngineLog&) = delete;
    EngineLog& operator=(const EngineLog&) = delete;

    // Truncates or creates `path`. With `mirror` every line also reaches the
    // original standard error. False with `error` set when the file cannot
    // be opened; then nothing changed.
    bool open(const std::string& path, bool mirror, std::string* error);
    // Ends the mirror; the standard streams stay on the log file to the end
    // of the process (static objects print as they go). Idempotent.
    void close();
    // The terminal's streams, for the tool's report and messages (stdout
    // and stderr before open).
    FILE* out() const { return userOut ? userOut : stdout; }
    FILE* err() const { return userErr ? userErr : stderr; }

private:
    FILE* userOut = nullptr;
    FILE* userErr = nullptr;
    int logFd = -1;
    int savedOut = -1, savedErr = -1;
    std::thread mirrorThread;
};

// The default log of a tool: "<XDG state folder>/velorin/<tool>.log"
// ($XDG_STATE_HOME, else ~/.local/state), its folder created.
std::string defaultLogPath(const char* tool);

// A one-line progress bar on `terminal` while a long job runs; silent when
// `terminal` is not a terminal.
class Progress {
public:
    Progress(FILE* terminal, const char* label);
    ~Progress() { finish(); }
    // fraction 0..1; redraws when the shown percentage changes.
    void update(double fraction);
    // Clears the line. Idempotent.
    void finish();

private:
    FILE* terminal;
    const char* label;
    bool active;
    int shown = -1;
};

// 20 log10(level), or -inf for 0.
double decibels(double level);

// A std::ostream over a FILE* (EngineLog's out() and err()), for code that
// reports to streams.
class FileStream : public std::ostream {
public:
    explicit FileStream(FILE* file) : std::ostream(&buffer), buffer(file) {}

private:
    struct Buffer : std::streambuf {
        explicit Buffer(FILE* file) : file(file) {}
        int_type overflow(int_type c) override {
            return traits_type::eq_int_type(c, traits_type::eof()) || std::fputc(c, file) != EOF ? traits_type::not_eof(c)
                                                                                               : traits_type::eof();
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override {
            return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), file));
        }
        int sync() override { return std::fflush(file) == 0 ? 0 : -1; }
        FILE* file;
    } buffer;
};

}  // namespace velorin_tool

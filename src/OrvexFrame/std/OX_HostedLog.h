#pragma once
// The log of a plug-in inside a host. A host's standard output and error are
// the host's own (its console or message panel): once the plug-in's entry
// calls useHostedLog(), the log goes to a file of the plug-in's own,
// "<state folder>/velorin/Velorin-<process>.log" ($XDG_STATE_HOME, else
// ~/.local/state), one per process, capped at 1 MiB: a full file, and the
// file a previous process left, becomes "<name>.1". While another live
// process of the same name writes the file, a process uses
// "Velorin-<process>-<pid>.log". A "Velorin.log" or "z-ka-log" marker on the
// desktop still wins. VELORIN_LOG=stderr restores standard error (and the
// desktop markers); VELORIN_LOG=<absolute path> writes that file instead.
// Warnings and errors (lines whose first word is "Warning"/"WARNING" or
// "ERROR"/"Error"/"ALERT"/"Assert failed") also reach the host's log
// through the forward the plug-in registers: each kind of message (the
// format of its log call, or its text when the format is only "%s") once
// per process, at most 64 kinds; the log file keeps every line.
#include <cstddef>
#include <string>

namespace OX_STD {

// Test programs only: the log's per-process limits start again, as in a
// fresh process (at most kLogCallLimit calls are written; each kind of
// warning or error is forwarded once, at most 64 kinds). A test program
// running many cases in one process calls it before each case, so no case's
// log or forward is cut short because of what earlier cases wrote.
void resetLogLimitsForTesting();

// Switches this process's log to the hosted destination; a choice already
// made for standard error moves on at once. Idempotent. [any thread]
void useHostedLog();

// The hosted log's file, "" when there is none (yet). [any thread]
std::string hostedLogPath();

// Writes `length` bytes of plain text (no conversions) as one log call, in
// pieces as the log writes them, ending with a line break: for text that
// was meant for standard output or error. [any thread]
void logText(const char* text, size_t length);

enum : int { kLogWarning = 0, kLogError = 1 };
// Receives a warning or error line (without its line break) on the thread
// that logged it.
using LogForward = void (*)(void* context, int severity, const char* line);

// Registers a forward for warnings and errors; the newest registered one
// receives them. [main thread]
void addLogForward(void* context, LogForward function);
// Removes the forwards of `context`; when it returns, no log call is inside
// one of them any more. [main thread, never from inside a forward]
void removeLogForward(void* context);

}  // namespace OX_STD

/*
 * Provides header-only fixtures that put code under test into a controlled desktop session.
 * PrivateSessionBus must start first, because it sets the environment variable through which
 * ServedConnection, and so StandInPortal, finds the bus. From then on the main run loop drives the
 * portal: readable data leads to pump, which dispatches to the static handlers, which record the
 * call and may answer it. StandInHelper and ScopedPath work without the bus, through script files
 * and the process-wide PATH. Failing start and open calls return false and put the reason in why.
 */
#pragma once
// A desktop session's bus for tests: a private dbus-daemon of the test's own
// (its own configuration: no services of the machine can start on it), and
// stand-ins on it for the desktop portal's file chooser and the file
// manager, served by the main run loop the code under test runs on, so a
// test pumps one loop and decides itself when (and whether) a stand-in
// answers.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestEnv.h"
#include "platform/os/ChildProcess.h"
#include "platform/runloop/RunLoop.h"

namespace desktop_test {

// The session bus of one test. The previous DBUS_SESSION_BUS_ADDRESS comes
// back when it stops.
class PrivateSessionBus {
public:
    ~PrivateSessionBus() { stop(); }

    // Writes a configuration, forks the daemon and waits for the address it prints to a pipe. The
    // environment changes only after the address has arrived.
    bool start(std::string& why) {
        const std::string program = platform::os::findExecutable("dbus-daemon");
        // The comma operator sets why and then returns false; the other failure exits use the same
        // form.
        if (program.empty()) return why = "dbus-daemon is not installed", false;
        const std::string dir = velorin::test::makeTempDir("bus");
        const std::string config = dir + "/session.conf";
        velorin::test::writeFile(config, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                                         "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                         "<busconfig><type>session</type><listen>unix:dir=" +
                                             dir +
                                             "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow "
                                             "eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        int fds[2];
        // Close-on-exec keeps both ends out of programs started elsewhere. The child clears the
        // flag on the write end alone, so the daemon inherits that descriptor under the number
        // given in --print-address.
        if (::pipe2(fds, O_CLOEXEC) != 0) return why = "pipe failed", false;
        const std::string printTo = "--print-address=" + std::to_string(fds[1]);
        // With --nofork the daemon keeps the forked process id, so stop signals and reaps the
        // daemon itself.
        std::vector<std::string> args{program, "--config-file=" + config, "--nofork", printTo};
        // Built before the fork so that the child has little left to do than exec. The pointers
        // refer to the strings in args, which must not change from here on; execv needs the
        // closing null.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid = ::fork();
        if (pid < 0) return why = "fork failed", false;
        if (pid == 0) {
            ::fcntl(fds[1], F_SETFD, 0);
            const int devNull = ::open("/dev/null", O_RDWR);
            if (devNull >= 0) ::dup2(devNull, 0), ::dup2(devNull, 1), ::dup2(devNull, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent has closed its own write end by now, so a child that dies or fails to exec
        // ends the pipe and read returns 0 instead of blocking.
        std::string text;
        pollfd p{fds[0], POLLIN, 0};
        // The address may arrive in pieces; the newline marks it as complete.
        while (text.find('\n') == std::string::npos) {
            // The minute applies to each wait, not to the whole start.
            if (::poll(&p, 1, 60000) <= 0) break;
            char buffer[256];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        if (text.find('\n') == std::string::npos) return why = "dbus-daemon did not start", false;
        address = text.substr(0, text.find('\n'));
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) saved = old;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        return true;
    }

    void stop() {
        // Makes a second stop, or one without a start, do nothing. It also keeps -1 away from
        // kill, which would signal every process this user may signal.
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        // Waiting until the daemon has exited leaves no zombie behind.
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        if (saved)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    std::string address;

private:
    pid_t pid = -1;
    // Empty when the variable was not set, so that stop removes it rather than leaving an empty
    // string.
    std::optional<std::string> saved;
};

// A connection of a stand-in, served by the main run loop.
class ServedConnection {
public:
    ~ServedConnection() {
        // The source watches the connection's descriptor and its callback uses this object, so it
        // goes before the bus is closed.
        if (source) source->invalidate();
        if (bus) sd_bus_flush_close_unref(bus);
    }
    // A null name opens the connection without claiming one. With flags 0 the claim fails if
    // another connection already owns the name.
    bool open(const char* name, std::string& why) {
        int r = sd_bus_open_user(&bus);
        if (r < 0) return why = std::string("connect: ") + std::strerror(-r), false;
        if (name && (r = sd_bus_request_name(bus, name, 0)) < 0)
            return why = std::string("name: ") + std::strerror(-r), false;
        // The callback holds this, so the object must stay at its address while the source is
        // live. Only reading is watched; writing is left to explicit flushes.
        source = platform::runloop::FileDescriptorSource::create(
            sd_bus_get_fd(bus), platform::runloop::FileDescriptorSource::kRead,
            [this](platform::runloop::FileDescriptorSource&, short) { pump(); });
        platform::runloop::RunLoop::main()->addSource(source);
        return true;
    }
    void pump() {
        // sd-bus can read several messages at once and keep them in its own queue, where the
        // descriptor no longer shows them as readable. Stopping after one could leave the rest
        // waiting, so this goes on until nothing is processed or an error comes back.
        while (sd_bus_process(bus, nullptr) > 0) {
        }
        // Sends the replies queued by the handlers, since no write event would do it later.
        sd_bus_flush(bus);
    }
    sd_bus* bus = nullptr;

private:
    std::shared_ptr<platform::runloop::FileDescriptorSource> source;
};

// The portal's file chooser: records every OpenFile and every Close of a
// request, and answers as told (at once, or later through respond).
class StandInPortal {
public:
    // Never only records the call, leaving the test to call respond when it likes.
    enum class Mode { Answer, Cancel, Never };
    struct Filter {
        std::string label;
        std::vector<std::string> globs;
        bool operator==(const Filter&) const = default;
    };
    // One OpenFile call as received. The optional members stay empty when the caller left the
    // option out.
    struct Call {
        std::string parent, title, token, handle;
        std::optional<std::string> folder;
        std::vector<Filter> filters;
        std::optional<Filter> currentFilter;
        // The values that stand when an option is missing. A false multiple or directory, or a
        // true modal, therefore proves that the caller sent it.
        bool modal = false, multiple = true, directory = true;
    };

    // Handlers run only from pump, so a request that arrives between claiming the name and adding
    // the tables waits in the queue.
    bool start(std::string& why) {
        if (!connection.open("org.freedesktop.portal.Desktop", why)) return false;
        // Static because sd-bus keeps a pointer to the table instead of copying it.
        static const sd_bus_vtable chooser[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", &StandInPortal::onOpenFile, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END};
        static const sd_bus_vtable request[] = {
            SD_BUS_VTABLE_START(0), SD_BUS_METHOD("Close", "", "", &StandInPortal::onClose, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END};
        int r = sd_bus_add_object_vtable(connection.bus, nullptr, "/org/freedesktop/portal/desktop",
                                         "org.freedesktop.portal.FileChooser", chooser, this);
        // A fallback table answers for every path below the prefix, so each request's own handle
        // reaches onClose without being registered.
        if (r >= 0)
            r = sd_bus_add_fallback_vtable(connection.bus, nullptr, "/org/freedesktop/portal/desktop/request",
                                           "org.freedesktop.portal.Request", request, nullptr, this);
        if (r < 0) return why = std::string("vtable: ") + std::strerror(-r), false;
        return true;
    }

    // The Response of the last request: 0 with a URI chosen, 1 cancelled.
    void respond(uint32_t code, const std::optional<std::string>& uri) {
        if (calls.empty()) return;
        const char* path = calls.back().handle.c_str();
        // The variable arguments spell out the a{sv} results: one entry, its key, the variant type
        // "as", an array length of 1 and the URI. The other branch sends zero entries.
        if (uri)
            sd_bus_emit_signal(connection.bus, path, "org.freedesktop.portal.Request", "Response", "ua{sv}", code, 1,
                               "uris", "as", 1, uri->c_str());
        else
            sd_bus_emit_signal(connection.bus, path, "org.freedesktop.portal.Request", "Response", "ua{sv}", code, 0);
        // A test may call respond outside pump, so the signal is pushed out here.
        sd_bus_flush(connection.bus);
    }

    Mode mode = Mode::Never;
    std::string answerUri;
    std::vector<Call> calls;
    std::vector<std::string> closed;  // the request paths Close was called on

private:
    static std::optional<Filter> readFilter(sd_bus_message* m) {
        Filter f;
        const char* label = nullptr;
        // At the end of an array there is nothing left to enter, and the empty result ends the
        // loop that collects filters.
        if (sd_bus_message_enter_container(m, 'r', "sa(us)") <= 0) return std::nullopt;
        sd_bus_message_read(m, "s", &label);
        f.label = label ? label : "";
        sd_bus_message_enter_container(m, 'a', "(us)");
        uint32_t kind = 0;
        const char* glob = nullptr;
        while (sd_bus_message_read(m, "(us)", &kind, &glob) > 0) f.globs.push_back(glob);
        // Leaves the glob array and then the struct, so that the next read starts at the following
        // filter.
        sd_bus_message_exit_container(m);
        sd_bus_message_exit_container(m);
        return f;
    }

    static int onOpenFile(sd_bus_message* m, void* data, sd_bus_error*) {
        // The pointer registered with the tables in start.
        auto* self = static_cast<StandInPortal*>(data);
        Call call;
        const char *parent = nullptr, *title = nullptr;
        sd_bus_message_read(m, "ss", &parent, &title);
        call.parent = parent, call.title = title;
        sd_bus_message_enter_container(m, 'a', "{sv}");
        // Each dictionary entry is entered, read and left in turn; the loop ends when no entry
        // remains.
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = nullptr;
            sd_bus_message_read(m, "s", &key);
            const std::string k = key;
            // sd-bus stores a boolean through an int pointer, so a bool variable here would be
            // overrun.
            int flag = 0;
            if (k == "handle_token") {
                const char* token = nullptr;
                sd_bus_message_read(m, "v", "s", &token);
                call.token = token;
            } else if (k == "modal" || k == "multiple" || k == "directory") {
                sd_bus_message_read(m, "v", "b", &flag);
                (k == "modal" ? call.modal : k == "multiple" ? call.multiple : call.directory) = flag != 0;
            } else if (k == "current_folder") {
                sd_bus_message_enter_container(m, 'v', "ay");
                const void* bytes = nullptr;
                size_t size = 0;
                sd_bus_message_read_array(m, 'y', &bytes, &size);
                // Built with an explicit length, so a NUL byte the caller includes, even a closing
                // one, stays in folder.
                call.folder = std::string(static_cast<const char*>(bytes), size);
                sd_bus_message_exit_container(m);
            } else if (k == "filters") {
                sd_bus_message_enter_container(m, 'v', "a(sa(us))");
                sd_bus_message_enter_container(m, 'a', "(sa(us))");
                while (std::optional<Filter> f = readFilter(m)) call.filters.push_back(*f);
                sd_bus_message_exit_container(m);
                sd_bus_message_exit_container(m);
            } else if (k == "current_filter") {
                sd_bus_message_enter_container(m, 'v', "(sa(us))");
                call.currentFilter = readFilter(m);
                sd_bus_message_exit_container(m);
            } else {
                // The unknown value must still be consumed, because sd-bus refuses to leave a
                // container that has unread content.
                sd_bus_message_skip(m, "v");
            }
            sd_bus_message_exit_container(m);
        }
        // Builds the request path from the caller's unique name without its colon and with dots
        // replaced: sender ":1.42" and token "t1" give a path ending in "/1_42/t1". The caller can
        // work out the same path and listen before the reply comes.
        std::string sender = sd_bus_message_get_sender(m) + 1;
        for (char& c : sender)
            if (c == '.') c = '_';
        call.handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + call.token;
        // Must come before any answer, since respond takes the path from the last recorded call.
        self->calls.push_back(call);
        // Queued ahead of the Response signal, so the caller gets its handle before the result
        // even when the answer is immediate.
        const int r = sd_bus_reply_method_return(m, "o", call.handle.c_str());
        if (self->mode == Mode::Answer) self->respond(0, self->answerUri);
        if (self->mode == Mode::Cancel) self->respond(1, std::nullopt);
        return r;
    }

    static int onClose(sd_bus_message* m, void* data, sd_bus_error*) {
        // The call is addressed to the request object itself, so the message path is the handle.
        // No Response follows a Close.
        static_cast<StandInPortal*>(data)->closed.push_back(sd_bus_message_get_path(m));
        return sd_bus_reply_method_return(m, "");
    }

    // Declared last and so destroyed first: its source is gone before the lists that the handlers
    // fill.
    ServedConnection connection;
};

// A helper program on PATH, written as a script: it records its arguments
// (NUL-separated) and its process id, then prints `answer` and exits with
// `code`, or waits to be ended.
struct StandInHelper {
    std::string folder, record, pidFile;

    explicit StandInHelper(const std::string& name, const std::optional<std::string>& answer, int code = 0,
                           bool wait = false) {
        folder = velorin::test::makeTempDir("helpers");
        record = folder + "/arguments";
        pidFile = folder + "/pid";
        const std::string answerFile = folder + "/answer";
        if (answer) velorin::test::writeFile(answerFile, *answer + "\n");
        // The process id is written first, and the record is emptied before the loop, so a start
        // without arguments leaves an empty record and a new start replaces the old one.
        std::string script = "#!/bin/sh\necho $$ > '" + pidFile + "'\n: > '" + record + "'\n" +
                             "for a in \"$@\"; do printf '%s\\0' \"$a\" >> '" + record + "'; done\n";
        // exec keeps the process id, so a signal to the recorded pid reaches sleep directly. The
        // lines after it never run, which means a waiting helper prints no answer and ignores
        // code.
        if (wait) script += "exec /bin/sleep 1000\n";
        // The full path works even when PATH holds nothing but the helper's folder.
        if (answer) script += "/bin/cat '" + answerFile + "'\n";
        script += "exit " + std::to_string(code) + "\n";
        const std::string program = folder + "/" + name;
        velorin::test::writeFile(program, script);
        ::chmod(program.c_str(), 0755);
    }
    // The arguments it was started with (without its own name).
    std::vector<std::string> arguments() const {
        const std::string bytes = velorin::test::readFile(record);
        std::vector<std::string> out;
        size_t at = 0;
        // Each NUL ends one argument: "a", NUL, NUL gives "a" and an empty string. Bytes after the
        // last NUL are dropped, as they may be an argument still being written.
        while (at < bytes.size()) {
            const size_t end = bytes.find('\0', at);
            if (end == std::string::npos) break;
            out.push_back(bytes.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }
    // Empty text gives 0. Check for that before signalling, since kill with 0 reaches the caller's
    // whole process group.
    pid_t pid() const { return static_cast<pid_t>(std::atoi(velorin::test::readFile(pidFile).c_str())); }
};

// PATH set for the life of a test (the helpers' folder, or an empty one).
class ScopedPath {
public:
    // Replaces PATH instead of adding to it, so programs in the usual folders are no longer found
    // by name.
    explicit ScopedPath(const std::string& path) {
        if (const char* old = std::getenv("PATH")) saved = old;
        ::setenv("PATH", path.c_str(), 1);
    }
    ~ScopedPath() {
        if (saved)
            ::setenv("PATH", saved->c_str(), 1);
        else
            ::unsetenv("PATH");
    }

private:
    // Tells an unset PATH from an empty one, so that the destructor restores either exactly.
    std::optional<std::string> saved;
};

}  // namespace desktop_test

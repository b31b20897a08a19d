#pragma once
// The X server of the real-window tests: a private Xvfb found on the PATH,
// and the fixture every such test starts from. Included after the product's
// headers, whose names Xlib's macros (None, Status) would change.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace x11_test {

// Seconds the server may take to accept connections.
constexpr double kStartBound = 60.0;

// A program on the PATH ("Xvfb"), or empty.
inline std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (end > at && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return {};
}

// A private X server with a screen of the given size ("1920x1200x24"). It
// picks a free display number itself and writes it to a pipe once it
// accepts connections, so parallel tests never collide.
class XServer {
public:
    ~XServer() { stop(); }

    bool start(const std::string& program, const std::string& screen, std::string& why) {
        int fds[2];
        if (::pipe(fds) != 0) return why = "pipe failed", false;
        ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::vector<std::string> args{program, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                      "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid = ::fork();
        if (pid < 0) {
            ::close(fds[0]), ::close(fds[1]);
            return why = "fork failed", false;
        }
        if (pid == 0) {
            const int devNull = ::open("/dev/null", O_RDWR);
            if (devNull >= 0) ::dup2(devNull, 0), ::dup2(devNull, 1), ::dup2(devNull, 2);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos) {
            if (::poll(&p, 1, static_cast<int>(kStartBound * 1000)) <= 0) break;
            char buffer[32];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            number.append(buffer, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) return why = "Xvfb did not start", false;
        name = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    void stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }

    std::string name;

private:
    pid_t pid = -1;
};

// A test with its own X server (skipped where Xvfb is not installed),
// $DISPLAY pointing at it as under a desktop, and the host's connection
// with XTest. Xlib's default handler ends the process on any protocol
// error; here an error fails the test instead.
class RealDisplayTest : public ::testing::Test {
protected:
    explicit RealDisplayTest(const char* screen = "1920x1200x24") : screenSize(screen) {}

    void SetUp() override {
        const std::string program = findOnPath("Xvfb");
        if (program.empty()) GTEST_SKIP() << "Xvfb is not installed";
        std::string why;
        ASSERT_TRUE(server.start(program, screenSize, why)) << why;
        if (const char* old = std::getenv("DISPLAY")) oldDisplay = old, hadDisplay = true;
        ::setenv("DISPLAY", server.name.c_str(), 1);
        errors() = 0;
        oldHandler = XSetErrorHandler(&countError);
        display = XOpenDisplay(server.name.c_str());
        ASSERT_NE(display, nullptr) << "cannot open " << server.name;
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
    }

    void TearDown() override {
        if (display) {
            if (parent) XDestroyWindow(display, parent);
            XCloseDisplay(display);
        }
        XSetErrorHandler(oldHandler);
        EXPECT_EQ(errors(), 0) << "X protocol errors";
        server.stop();
        if (hadDisplay)
            ::setenv("DISPLAY", oldDisplay.c_str(), 1);
        else
            ::unsetenv("DISPLAY");
    }

    // Protocol errors since the test began (main thread).
    static int& errors() {
        static int count = 0;
        return count;
    }
    static int countError(Display*, XErrorEvent*) {
        ++errors();
        return 0;
    }

    std::string screenSize;
    XServer server;
    XErrorHandler oldHandler = nullptr;
    Display* display = nullptr;
    Window parent = 0;  // the host's top-level window, destroyed at the end
    std::string oldDisplay;
    bool hadDisplay = false;
};

}  // namespace x11_test

/*
 * Runs a plug-in editor in a real X11 window and plays user input into it, optionally on a private
 * Xvfb server started as a child process. PrivateXServer learns its display number through a pipe;
 * RealWindow connects to whatever DISPLAY names, so the caller has to point that at the private
 * server before open. The input methods send XTest events over the host's own connection and then
 * pump the host's loop, which gives the editor time to react. The Host and its plug-in must
 * outlive the window, since close still calls into both.
 */
#include "RealWindow.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ClapHost.h"

// Xlib's names after everything else.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace claphost {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }
}  // namespace

bool PrivateXServer::start(const std::string& screen, std::string& why) {
    stop();
    std::string program;
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    // Tries each PATH entry until one holds an executable Xvfb. For "/usr/bin:/bin" (13
    // characters) the first pass takes 0 to 8, the second 9 to 13, and at = 14 ends the loop.
    // Empty entries are skipped.
    for (size_t at = 0; at <= dirs.size() && program.empty();) {
        const size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, end - at) + "/Xvfb";
        if (end > at && ::access(candidate.c_str(), X_OK) == 0) program = candidate;
        at = end + 1;
    }
    if (program.empty()) return why = "Xvfb is not installed", false;
    int fds[2];
    if (::pipe(fds) != 0) return why = "pipe failed", false;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // It writes its display number to the pipe once it takes connections.
    std::vector<std::string> args{program, "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                                  "-nolisten", "tcp"};
    // These pointers reach into the strings of args, which must therefore stay unchanged until
    // execv. Building them before the fork leaves the child with system calls alone.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(fds[0]), ::close(fds[1]);
        return why = "fork failed", false;
    }
    if (pid_ == 0) {
        // Keeps the server's messages out of the tool's output. The pipe's write end is untouched
        // and stays open across execv, as it has no close-on-exec flag.
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) ::dup2(devNull, 0), ::dup2(devNull, 1), ::dup2(devNull, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // With the parent's copy of the write end closed, a child that dies or fails to exec makes
    // read return 0, so the wait ends at once instead of timing out.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos) {
        // The 60 seconds bound each wait, not the whole start; the number may arrive in several
        // pieces, up to the newline.
        if (::poll(&p, 1, 60000) <= 0) break;
        char buffer[32];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        stop();
        return why = "Xvfb did not start", false;
    }
    // "7\n" becomes ":7".
    display_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

void PrivateXServer::stop() {
    // The guard matters beyond saving work: kill with pid 0 or -1 would signal a whole group of
    // processes.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting reaps the child, so no zombie remains and the server is gone on return.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    display_.clear();
}

bool RealWindow::open(double scale, std::string* error, int x, int y) {
    close();
    // Any failed step goes through close, which undoes just the parts already made.
    const auto fail = [&](const std::string& why) {
        if (error) *error = why;
        close();
        return false;
    };
    Display* d = XOpenDisplay(nullptr);
    if (!d) return fail("no X display (DISPLAY is not set or cannot be opened)");
    display_ = d;
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &event, &errorBase, &major, &minor)) return fail("the display has no XTest");
    const auto* gui = host_.extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    const clap_plugin_t* plugin = host_.plugin();
    if (!gui || !plugin) return fail("the plug-in has no editor");
    if (!gui->is_api_supported(plugin, CLAP_WINDOW_API_X11, false)) return fail("the editor does not embed in X11");
    if (!gui->set_scale(plugin, scale)) return fail("the editor refused the scale");
    if (!gui->create(plugin, CLAP_WINDOW_API_X11, false)) return fail("the editor could not be created");
    // Set only after create succeeds, so close never destroys an editor that was not created.
    editor_ = true;
    if (!gui->get_size(plugin, &width_, &height_) || !width_ || !height_) return fail("the editor has no size");
    const int screen = DefaultScreen(d);
    // Kept to turn window coordinates into screen coordinates for XTest and shot.
    x_ = x, y_ = y;
    window_ = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, width_, height_, 0, BlackPixel(d, screen),
                                  WhitePixel(d, screen));
    XStoreName(d, window_, "velorin-claphost");
    XMapWindow(d, window_);
    // The server must have the window before the editor is given its id, which it may use over
    // another connection.
    XSync(d, False);
    clap_window_t parent{};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = window_;
    if (!gui->set_parent(plugin, &parent)) return fail("set_parent failed");
    if (!gui->show(plugin)) return fail("show failed");
    host_.pump(0.2);
    return true;
}

// The editor goes before the window it is embedded in, and the connection last. Each part is
// checked, so calling this twice or after a half-finished open works.
void RealWindow::close() {
    if (editor_) {
        if (const auto* gui = host_.extension<clap_plugin_gui_t>(CLAP_EXT_GUI)) {
            gui->hide(host_.plugin());
            gui->destroy(host_.plugin());
        }
        editor_ = false;
    }
    if (display_) {
        if (window_) XDestroyWindow(dpy(display_), window_);
        XCloseDisplay(dpy(display_));
    }
    display_ = nullptr;
    window_ = 0;
}

void RealWindow::move(int x, int y, double settle) {
    if (!display_) return;
    // XTest takes screen coordinates: with the window at x 100, a move to 20 goes to 120.
    // CurrentTime is 0, here meaning no delay.
    XTestFakeMotionEvent(dpy(display_), DefaultScreen(dpy(display_)), x_ + x, y_ + y, CurrentTime);
    // Xlib buffers requests, so without the flush the event could still be unsent while the loop
    // runs.
    XFlush(dpy(display_));
    host_.pump(settle);
}

void RealWindow::click(int x, int y, int button, double settle) {
    if (!display_) return;
    move(x, y);
    XTestFakeButtonEvent(dpy(display_), static_cast<unsigned>(button), True, CurrentTime);
    XFlush(dpy(display_));
    // Lets the editor handle the press before the release arrives.
    host_.pump(0.03);
    XTestFakeButtonEvent(dpy(display_), static_cast<unsigned>(button), False, CurrentTime);
    XFlush(dpy(display_));
    host_.pump(settle);
}

void RealWindow::button(int button, bool down, double settle) {
    if (!display_) return;
    XTestFakeButtonEvent(dpy(display_), static_cast<unsigned>(button), down ? True : False, CurrentTime);
    XFlush(dpy(display_));
    host_.pump(settle);
}

void RealWindow::key(const std::string& name, double settle) {
    if (!display_) return;
    const KeySym sym = XStringToKeysym(name.c_str());
    const KeyCode code = sym ? XKeysymToKeycode(dpy(display_), sym) : 0;
    // An unknown name, or a keysym the keyboard lacks, sends nothing and skips the settle time.
    if (!code) return;
    XTestFakeKeyEvent(dpy(display_), code, True, CurrentTime);
    XTestFakeKeyEvent(dpy(display_), code, False, CurrentTime);
    XFlush(dpy(display_));
    host_.pump(settle);
}

bool RealWindow::shot(const std::string& path) {
    if (!display_ || !window_) return false;
    Display* d = dpy(display_);
    XSync(d, False);
    // Reads from the root window, so the rectangle must lie wholly on the screen, or the server
    // answers with an X error.
    XImage* image = XGetImage(d, RootWindow(d, DefaultScreen(d)), x_, y_, width_, height_, AllPlanes, ZPixmap);
    if (!image) return false;
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<size_t>(width_) * height_ * 3);
    for (uint32_t y = 0; y < height_; ++y)
        for (uint32_t x = 0; x < width_; ++x) {
            // Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0x336699
            // gives 0x33, 0x66, 0x99. This expects a 24-bit colour screen.
            const unsigned long p = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            rgb.push_back(static_cast<unsigned char>(p >> 16)), rgb.push_back(static_cast<unsigned char>(p >> 8));
            rgb.push_back(static_cast<unsigned char>(p));
        }
    XDestroyImage(image);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%u %u\n255\n", width_, height_);
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    // fclose comes first so that the file is closed even after a short write; its result counts
    // because buffered data may fail to reach the disk only then.
    return std::fclose(file) == 0 && ok;
}

}  // namespace claphost

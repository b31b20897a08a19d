#pragma once
// The test host's real-window mode: the plug-in's editor embedded in a
// top-level X11 window of the host's own display connection, as a Linux
// host shows it (create, get_size, a mapped top-level of that size,
// set_parent, show). The host's own loop (Host::pump) serves the editor's
// timers and descriptors, and its stall detector tells how long each
// callback held the loop. Input comes through XTest, as from the user.
//
// The display connection is kept behind an opaque pointer: Xlib's macros
// (None, Status, Bool) must not meet the product's headers.
//
// Threads: the host's main thread.
#include <cstdint>
#include <string>

namespace claphost {

class Host;

// A private X server (Xvfb from the PATH) on a display number it picks
// itself: benchmarks and tests run the real-window mode on it, never on the
// user's display.
class PrivateXServer {
public:
    ~PrivateXServer() { stop(); }
    // Starts it with one screen ("1920x1200x24"); false with `why` set (no
    // Xvfb, or it did not come up).
    bool start(const std::string& screen, std::string& why);
    void stop();
    const std::string& display() const { return display_; }  // ":N"

private:
    int pid_ = -1;
    std::string display_;
};

class RealWindow {
public:
    explicit RealWindow(Host& host) : host_(host) {}
    ~RealWindow() { close(); }
    RealWindow(const RealWindow&) = delete;
    RealWindow& operator=(const RealWindow&) = delete;

    // Opens $DISPLAY, makes the top-level at (x, y) and embeds the editor at
    // `scale`; false with `error` set.
    bool open(double scale, std::string* error, int x = 0, int y = 0);
    // Hides and destroys the editor, then the window (also at destruction).
    void close();
    bool isOpen() const { return window_ != 0; }

    unsigned long window() const { return window_; }
    void* display() const { return display_; }  // Display*
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

    // The user, through XTest, at window coordinates; each step serves the
    // host's loop for `settle` seconds after it.
    void move(int x, int y, double settle = 0.03);
    void click(int x, int y, int button = 1, double settle = 0.1);
    // A button pressed or released where the pointer is (a drag between).
    void button(int button, bool down, double settle = 0.03);
    // A key by its keysym name ("Escape", "Return", "Down").
    void key(const std::string& name, double settle = 0.1);
    // What the screen shows over the window (popups included) as a binary
    // PPM file; false when it cannot be read or written.
    bool shot(const std::string& path);

private:
    Host& host_;
    void* display_ = nullptr;
    unsigned long window_ = 0;
    uint32_t width_ = 0, height_ = 0;
    int x_ = 0, y_ = 0;
    bool editor_ = false;
};

}  // namespace claphost

/*
 * Lets window code that talks to a display through Connection run with no X server behind it. A
 * test owns a Screen and hands it to a FakeConnection, whose calls write what they receive into
 * that Screen, while events the test puts in the public queue go out through nextEvent, oldest
 * first. The Screen lives outside the connection, so a test can still read it after the connection
 * is gone.
 */
#pragma once
// A stand-in X display for the window's tests: it records the child window,
// keeps a framebuffer the window's image puts land in, and hands out queued
// events.
#include <cstdint>
#include <vector>

#include "platform/cocoa/view/X11Window.h"

namespace velorin::test {

using platform::x11::Connection;
using platform::x11::Event;
using platform::x11::Visual;

// What the stand-in display saw.
struct Screen {
    int fd = 42;
    unsigned long parent = 0;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    std::vector<std::vector<int>> puts;  // x, y, w, h
    std::vector<uint32_t> cursors;
    int focusTaken = 0;
    bool destroyed = false;
    bool closed = false;
};

class FakeConnection : public Connection {
public:
    FakeConnection(Screen& s, Visual v) : screen(s), shown(v) {}
    // Writes through the reference, so the Screen has to outlive the connection.
    ~FakeConnection() override { screen.closed = true; }
    int fileDescriptor() override { return screen.fd; }
    Visual visual() override { return shown; }
    unsigned long createWindow(unsigned long parent, int w, int h) override {
        screen.parent = parent, screen.width = w, screen.height = h;
        screen.pixels.assign(static_cast<size_t>(w * h), 0xDEADBEEF);
        return 900;
    }
    // Only the handle createWindow gave out counts.
    void destroyWindow(unsigned long window) override { screen.destroyed = window == 900; }
    void resizeWindow(unsigned long, int, int) override {}
    void putImage(unsigned long, int x, int y, int w, int h, const uint32_t* p) override {
        screen.puts.push_back({x, y, w, h});
        // Source rows lie w apart and target rows screen.width apart: a 2 by 2 image put at (1, 1)
        // on a window 10 wide fills pixels 11, 12, 21 and 22.
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) screen.pixels[static_cast<size_t>((y + r) * screen.width + x + c)] = p[r * w + c];
    }
    void defineCursor(unsigned long, uint32_t shape) override { screen.cursors.push_back(shape); }
    void takeFocus(unsigned long) override { ++screen.focusTaken; }
    bool nextEvent(Event& e) override {
        if (events.empty()) return false;
        e = events.front();
        events.erase(events.begin());
        return true;
    }
    void flush() override {}
    std::vector<Event> events;

private:
    Screen& screen;
    Visual shown;
};

inline Visual trueColor24() {
    Visual v;
    v.trueColor = true;
    v.depth = 24;
    v.bitsPerPixel = 32;
    v.redMask = 0xff0000, v.greenMask = 0x00ff00, v.blueMask = 0x0000ff;
    return v;
}

}  // namespace velorin::test

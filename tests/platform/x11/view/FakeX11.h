/*
 * Replaces the X connection with one that works in memory, so window code can be run and checked
 * without a server. A test owns a Screen and gives it to a FakeConnection, which writes what the
 * window asks for into it: pixels, popups, cursors, properties and messages. In the other
 * direction the test fills in the Screen's geometry and window maps and pushes events, which the
 * window takes in order. The Screen is held by reference and written to even by the connection's
 * destructor, so it must outlive the connection. Handles are plain numbers from separate ranges:
 * atoms from 100, the window 900, popups from 1000, image cursors from 5001.
 */
#pragma once
// A stand-in X display for the window's tests: it records the child window,
// keeps a framebuffer the window's image puts land in, and hands out queued
// events.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/x11/view/X11Window.h"

namespace velorin::test {

using platform::x11::Connection;
using platform::x11::Event;
using platform::x11::Visual;

// A popup window (menus, alerts) and what was put into it.
struct Popup {
    unsigned long id = 0;
    int x = 0, y = 0, width = 0, height = 0;  // in the owner's coordinates
    bool grab = false;
    // Only marked, never removed from the list, so a test can still look at a closed popup's place
    // and pixels.
    bool destroyed = false;
    // Rows from top to bottom with no padding: the pixel (x, y) is at y * width + x.
    std::vector<uint32_t> pixels;
};

// What the stand-in display saw.
struct Screen {
    // Just a number to hand back; no descriptor is opened for it.
    int fd = 42;
    unsigned long parent = 0;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // Puts into the main window only; those into popups change just the popup's pixels.
    std::vector<std::vector<int>> puts;  // x, y, w, h
    std::vector<uint32_t> cursors;
    int focusTaken = 0;
    // Set when the main window is destroyed, whereas `closed` is set when the connection object
    // itself goes.
    bool destroyed = false;
    bool closed = false;
    std::vector<Popup> popups;
    int grabsReleased = 0;
    // The display's size and where the editor's window lies on it (0 x 0:
    // the connection cannot tell).
    int displayWidth = 0, displayHeight = 0;
    int windowX = 0, windowY = 0;

    // Selections: atoms, owners, window properties, and what was asked and
    // answered.
    std::map<std::string, unsigned long> atoms;
    // Selection to owning window. A missing entry and a stored 0 both read as no owner.
    std::map<unsigned long, unsigned long> owners;
    // Keyed by window, then property atom.
    std::map<std::pair<unsigned long, unsigned long>, platform::x11::Property> properties;
    struct Conversion {
        unsigned long selection, target, property, requestor;
    };
    std::vector<Conversion> conversions;
    std::vector<Conversion> notified;  // requestor, selection, target, property as sent

    // Other clients' windows: the child holding a screen point (by parent),
    // parents, window origins on the screen, and the client messages sent.
    std::map<unsigned long, unsigned long> childAtPoint;
    std::map<unsigned long, unsigned long> parents;
    // Where a window's top left corner lies on the screen; a window without an entry counts as
    // lying at (0, 0).
    std::map<unsigned long, std::pair<int, int>> origins;
    struct Message {
        unsigned long destination, window;
        std::string type;
        long data[5];
    };
    std::vector<Message> messages;
    std::vector<platform::x11::CursorImage> imageCursors;
    // Handles as createImageCursor returned them: 5001 stands for imageCursors[0].
    std::vector<unsigned long> imageCursorsShown;

    // Gives a new name the next number: the first atom is 100, the second 101. Names are not
    // removed here, so numbers stay unique and a test asking for the same name gets the window's
    // own atom.
    unsigned long atom(const std::string& name) {
        auto it = atoms.find(name);
        if (it == atoms.end()) it = atoms.emplace(name, 100 + atoms.size()).first;
        return it->second;
    }
    // Searches by value; a number that was not handed out gives an empty string.
    std::string nameOf(unsigned long value) const {
        for (const auto& [name, id] : atoms)
            if (id == value) return name;
        return std::string();
    }
};

class FakeConnection : public Connection {
public:
    FakeConnection(Screen& s, Visual v) : screen(s), shown(v) {}
    ~FakeConnection() override { screen.closed = true; }
    int fileDescriptor() override { return screen.fd; }
    Visual visual() override { return shown; }
    unsigned long createWindow(unsigned long parent, int w, int h) override {
        screen.parent = parent, screen.width = w, screen.height = h;
        // The filler makes pixels that no put has reached stand out from drawn ones.
        screen.pixels.assign(static_cast<size_t>(w * h), 0xDEADBEEF);
        return 900;
    }
    void destroyWindow(unsigned long window) override {
        if (window == 900) screen.destroyed = true;
        if (Popup* popup = find(window)) popup->destroyed = true;
    }
    // The old picture is dropped, not kept or scaled, so the window has to put its image again
    // after a resize. The main window gets the filler, a popup gets zeros.
    void resizeWindow(unsigned long window, int w, int h) override {
        if (window == 900) {
            screen.width = w, screen.height = h;
            screen.pixels.assign(static_cast<size_t>(w * h), 0xDEADBEEF);
            return;
        }
        if (Popup* popup = find(window)) {
            popup->width = w, popup->height = h;
            popup->pixels.assign(static_cast<size_t>(w * h), 0);
        }
    }
    // Copies a packed w by h image into the target, whose own width sets the row step. In a main
    // window 10 wide, a put at (2, 1) with w = 3 writes p[0] to index 12 and p[3], the start of
    // the next row, to 22. There is no clipping, so the rectangle must fit. An id that is not a
    // popup's means the main window.
    void putImage(unsigned long window, int x, int y, int w, int h, const uint32_t* p) override {
        if (Popup* popup = find(window)) {
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c)
                    popup->pixels[static_cast<size_t>((y + r) * popup->width + x + c)] = p[r * w + c];
            return;
        }
        // Noted before the hook below runs, so a put made from inside the hook is listed after
        // this one. The hook is cleared before it is called and so cannot start itself again.
        screen.puts.push_back({x, y, w, h});
        // Xlib reads what arrives while it waits to write.
        if (duringPut) std::exchange(duringPut, nullptr)(*this);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) screen.pixels[static_cast<size_t>((y + r) * screen.width + x + c)] = p[r * w + c];
    }
    unsigned long createPopup(unsigned long, int x, int y, int w, int h, bool grab) override {
        Popup popup;
        // Popups stay in the list, so the id is unique and equals 1000 plus the popup's index.
        popup.id = 1000 + screen.popups.size();
        popup.x = x, popup.y = y, popup.width = w, popup.height = h, popup.grab = grab;
        popup.pixels.assign(static_cast<size_t>(w * h), 0);
        screen.popups.push_back(popup);
        return popup.id;
    }
    void releaseGrab() override { ++screen.grabsReleased; }
    bool screenSize(int& w, int& h) override {
        // The sizes are written even when the answer is false, as with the default 0 x 0.
        w = screen.displayWidth, h = screen.displayHeight;
        return w > 0 && h > 0;
    }
    bool screenPosition(unsigned long, int& x, int& y) override {
        x = screen.windowX, y = screen.windowY;
        // The display's width decides, because (0, 0) is a valid window position and cannot mean
        // unknown.
        return screen.displayWidth > 0;
    }
    // The queue stands for the user: when it is empty, nothing more comes.
    bool waitEvent(Event& e) override { return nextEvent(e); }
    void defineCursor(unsigned long, uint32_t shape) override { screen.cursors.push_back(shape); }
    void takeFocus(unsigned long) override { ++screen.focusTaken; }
    // First in, first out. On an empty queue `e` is left as it was.
    bool nextEvent(Event& e) override {
        if (events.empty()) return false;
        e = events.front();
        events.erase(events.begin());
        return true;
    }
    void flush() override {}
    // What the test queued and the window has not taken yet.
    bool hasQueuedEvents() override { return !events.empty(); }
    unsigned long internAtom(const std::string& name) override { return screen.atom(name); }
    std::string atomName(unsigned long atom) override { return screen.nameOf(atom); }
    void setSelectionOwner(unsigned long selection, unsigned long window, unsigned long) override {
        screen.owners[selection] = window;
    }
    unsigned long getSelectionOwner(unsigned long selection) override {
        auto it = screen.owners.find(selection);
        return it == screen.owners.end() ? 0 : it->second;
    }
    void convertSelection(unsigned long selection, unsigned long target, unsigned long property, unsigned long requestor,
                          unsigned long) override {
        screen.conversions.push_back({selection, target, property, requestor});
    }
    // Replaces the whole value; nothing is appended to an earlier one.
    void changeProperty(unsigned long window, unsigned long property, const platform::x11::Property& value) override {
        screen.properties[{window, property}] = value;
    }
    void deleteProperty(unsigned long window, unsigned long property) override {
        screen.properties.erase({window, property});
    }
    // Reads and removes in one step. A value larger than maxBytes is refused and stays in place,
    // so a later call with a higher limit can still take it.
    bool takeProperty(unsigned long window, unsigned long property, size_t maxBytes,
                      platform::x11::Property& value) override {
        auto it = screen.properties.find({window, property});
        if (it == screen.properties.end() || it->second.bytes.size() > maxBytes) return false;
        value = it->second;
        screen.properties.erase(it);
        return true;
    }
    void sendSelectionNotify(unsigned long requestor, unsigned long selection, unsigned long target,
                             unsigned long property, unsigned long) override {
        screen.notified.push_back({selection, target, property, requestor});
    }
    unsigned long rootWindow() override { return 1; }
    // The point is ignored: a test sets one child per parent, and 0 ends the descent.
    unsigned long childAt(unsigned long window, int, int) override {
        auto it = screen.childAtPoint.find(window);
        return it == screen.childAtPoint.end() ? 0 : it->second;
    }
    unsigned long parentOf(unsigned long window) override {
        auto it = screen.parents.find(window);
        return it == screen.parents.end() ? 0 : it->second;
    }
    // Takes the window's origin off the screen point: with the origin (100, 50), the point (130,
    // 70) becomes (30, 20).
    bool translateFromRoot(unsigned long window, int rootX, int rootY, int& x, int& y) override {
        const auto it = screen.origins.find(window);
        const std::pair<int, int> origin = it == screen.origins.end() ? std::pair<int, int>{0, 0} : it->second;
        x = rootX - origin.first, y = rootY - origin.second;
        return true;
    }
    // Like takeProperty, with the same size limit, but the property stays.
    bool readProperty(unsigned long window, unsigned long property, size_t maxBytes,
                      platform::x11::Property& value) override {
        auto it = screen.properties.find({window, property});
        if (it == screen.properties.end() || it->second.bytes.size() > maxBytes) return false;
        value = it->second;
        return true;
    }
    void sendClientMessage(unsigned long destination, unsigned long window, unsigned long type,
                           const long (&data)[5]) override {
        // The type is stored by name, so tests compare text and not atom numbers.
        Screen::Message m{destination, window, screen.nameOf(type), {}};
        for (int i = 0; i < 5; ++i) m.data[i] = data[i];
        screen.messages.push_back(m);
    }
    unsigned long createImageCursor(const platform::x11::CursorImage& image) override {
        screen.imageCursors.push_back(image);
        // Counted after the push, so the first handle is 5001.
        return 5000 + screen.imageCursors.size();
    }
    void defineImageCursor(unsigned long, unsigned long cursor) override { screen.imageCursorsShown.push_back(cursor); }
    // The test appends here; nextEvent takes from the front.
    std::vector<Event> events;
    // Runs once at the next image put.
    std::function<void(FakeConnection&)> duringPut;

private:
    // Finds destroyed popups too. The pointer holds only until the next createPopup, which may
    // move the list.
    Popup* find(unsigned long window) {
        for (Popup& popup : screen.popups)
            if (popup.id == window) return &popup;
        return nullptr;
    }
    Screen& screen;
    Visual shown;
};

// The common layout: 8 bits per colour in a 32-bit pixel, red highest, with the top byte in no
// mask.
inline Visual trueColor24() {
    Visual v;
    v.trueColor = true;
    v.depth = 24;
    v.bitsPerPixel = 32;
    v.redMask = 0xff0000, v.greenMask = 0x00ff00, v.blueMask = 0x0000ff;
    return v;
}

}  // namespace velorin::test

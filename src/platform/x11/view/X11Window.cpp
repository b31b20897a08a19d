/*
 * Shows the editor in a child window of a given X11 window and carries events and pixels between
 * them. XlibConnection turns Xlib calls and XEvents into plain Connection and Event types, on
 * which OX_X11Window works. open() connects and attaches; then dispatch() drains events into
 * handle(), which offers them to popups, drag and drop and the clipboard before the view, and
 * paintAndPut() converts painted regions to the display's pixel format and uploads them. While the
 * owner's work is parked, input is kept from the view. Helpers and window must go before the
 * connection they use.
 */
#include "platform/x11/view/X11Window.h"

#include <X11/Xcursor/Xcursor.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>

#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/cairo/OX_CairoContext.h"
#include "guihost/ModalFiber.h"
#include "platform/runloop/RunLoop.h"
#include "platform/x11/DesktopFileChooser.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/X11Alert.h"
#include "platform/x11/view/X11Clipboard.h"
#include "platform/x11/view/X11Dnd.h"
#include "platform/x11/view/X11Menu.h"

namespace platform::x11 {

namespace {

// X font cursor shapes (cursorfont.h).
enum : uint32_t {
    kXcXCursor = 0,
    kXcCrosshair = 34,
    kXcExchange = 50,
    kXcFleur = 52,
    kXcHand1 = 58,
    kXcHand2 = 60,
    kXcLeftPtr = 68,
    kXcPlus = 90,
    kXcSbHDoubleArrow = 108,
    kXcSbVDoubleArrow = 116,
};

// Requests about other clients' windows may meet a window that has just
// gone; their errors are caught here instead of reaching the process's
// handler (which would end a host). The handler is the process's while the
// trap is set: the trap lasts one round trip on the main thread.
int gTrappedErrors = 0;
// Counts the error and goes on. Xlib ignores the returned value, and a handler that returns lets
// the program continue, where the default one would exit.
int trapError(Display*, XErrorEvent*) {
    ++gTrappedErrors;
    return 0;
}
// Scope guard for requests that may fail. Xlib sends requests and learns of errors asynchronously,
// so the trap syncs at both ends to catch the errors of the requests made inside it. Traps must
// not be nested: the count is shared, and an inner trap would set the outer one's count back to
// zero.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* d) : display(d) {
        // Flushes out errors of earlier requests first, so that they reach the handler they belong
        // to and are not counted here.
        XSync(display, False);
        gTrappedErrors = 0;
        previous = XSetErrorHandler(&trapError);
    }
    ~ErrorTrap() {
        // The handler may be put back after the server has answered the trapped requests; without
        // this round trip a late error would reach the previous handler.
        XSync(display, False);
        XSetErrorHandler(previous);
    }
    // Tells whether a request since the trap was set has failed. The sync is needed because an
    // error may still be on its way when a call has returned.
    bool failed() {
        XSync(display, False);
        return gTrappedErrors != 0;
    }

private:
    Display* display;
    XErrorHandler previous = nullptr;
};

// The Connection over a real display. It owns the Display and the cursors made through it, and
// keeps Xlib's types behind plain integers, Event and Property. Most calls only queue a request,
// which leaves with the next flush, round trip or wait for events.
class XlibConnection : public Connection {
public:
    explicit XlibConnection(Display* d) : display(d) {}
    ~XlibConnection() override {
        // Cursors are freed through the display, so both lists go before it is closed.
        for (const auto& [shape, cursor] : cursors) XFreeCursor(display, cursor);
        for (const Cursor cursor : imageCursors) XFreeCursor(display, cursor);
        XCloseDisplay(display);
    }
    // The socket of the display, for an event loop to watch. Events that Xlib has already read
    // into its queue do not make it readable again; see hasQueuedEvents().
    int fileDescriptor() override { return ConnectionNumber(display); }
    Visual visual() override {
        Visual v;
        const int screen = DefaultScreen(display);
        ::Visual* x = DefaultVisual(display, screen);
        v.depth = DefaultDepth(display, screen);
        // The channel masks are meaningful for packing only with a TrueColor visual, so attach()
        // refuses others.
        v.trueColor = x && x->c_class == TrueColor;
        if (x) v.redMask = static_cast<uint32_t>(x->red_mask), v.greenMask = static_cast<uint32_t>(x->green_mask),
               v.blueMask = static_cast<uint32_t>(x->blue_mask);
        // Depth and storage size differ: a visual of depth 24 is commonly stored in 32 bits a
        // pixel. The size comes from the display's list of formats, by matching the depth.
        int count = 0;
        if (XPixmapFormatValues* formats = XListPixmapFormats(display, &count)) {
            for (int i = 0; i < count; ++i)
                if (formats[i].depth == v.depth) v.bitsPerPixel = formats[i].bits_per_pixel;
            XFree(formats);
        }
        return v;
    }
    unsigned long createWindow(unsigned long parent, int width, int height) override {
        XSetWindowAttributes attributes{};
        // Key releases and pointer entry are not asked for. StructureNotifyMask brings the unmap
        // event, on which handle() cancels a press in progress.
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                LeaveWindowMask | KeyPressMask | FocusChangeMask | StructureNotifyMask;
        attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
        // Client messages (XDND) reach a window whatever its event mask.
        const Window w = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(std::max(width, 1)),
                                       static_cast<unsigned>(std::max(height, 1)), 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWEventMask | CWBackPixel, &attributes);
        if (w) XMapWindow(display, w);
        XFlush(display);
        return w;
    }
    void destroyWindow(unsigned long window) override {
        XDestroyWindow(display, window);
        XFlush(display);
    }
    void resizeWindow(unsigned long window, int width, int height) override {
        XResizeWindow(display, window, static_cast<unsigned>(std::max(width, 1)),
                      static_cast<unsigned>(std::max(height, 1)));
    }
    // Uploads tightly packed pixels, one uint32_t each and already in the visual's layout, so a
    // row is width * 4 bytes. This relies on the check for 32 bits per pixel in attach().
    void putImage(unsigned long window, int x, int y, int width, int height, const uint32_t* pixels) override {
        const int screen = DefaultScreen(display);
        XImage* image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
                                     0, reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)),
                                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
        if (!image) return;
        XPutImage(display, window, DefaultGC(display, screen), image, 0, 0, x, y, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
        // XDestroyImage frees the image's data along with the structure, so the pointer is taken
        // out first; otherwise the caller's buffer would be freed.
        image->data = nullptr;  // the pixels are the caller's
        XDestroyImage(image);
    }
    void defineCursor(unsigned long window, uint32_t shape) override {
        // A font cursor is made once for each shape and kept until the connection goes, so
        // changing back and forth between shapes creates nothing new on the server.
        auto it = cursors.find(shape);
        if (it == cursors.end()) it = cursors.emplace(shape, XCreateFontCursor(display, shape)).first;
        XDefineCursor(display, window, it->second);
        XFlush(display);
    }
    // When the window goes, the focus falls back to its parent. Nothing is flushed here; the
    // request leaves with the next flush or read of events.
    void takeFocus(unsigned long window) override { XSetInputFocus(display, window, RevertToParent, CurrentTime); }
    // Takes one event without waiting and returns false when there is none. XPending also flushes
    // the output and reads what has arrived on the socket, so a loop over this call sees new
    // events too.
    bool nextEvent(Event& out) override {
        if (XPending(display) <= 0) return false;
        XEvent e;
        XNextEvent(display, &e);
        translate(e, out);
        return true;
    }
    // Blocks until an event arrives; XNextEvent flushes the queued requests before it waits.
    bool waitEvent(Event& out) override {
        XEvent e;
        XNextEvent(display, &e);
        translate(e, out);
        return true;
    }
    // Makes a top-level popup at a point given in the owner's pixels. Returns 0 when the window
    // cannot be made or, with grab set, when either grab is refused; in that case nothing stays
    // behind on the server.
    unsigned long createPopup(unsigned long owner, int x, int y, int width, int height, bool grab) override {
        const int screen = DefaultScreen(display);
        const Window root = RootWindow(display, screen);
        int rootX = x, rootY = y;
        Window child = 0;
        // Popups are children of the root, so the point is converted to root coordinates. With the
        // owner's corner at (300, 200) on the root, the point (10, 20) becomes (310, 220).
        XTranslateCoordinates(display, owner, root, x, y, &rootX, &rootY, &child);
        XSetWindowAttributes attributes{};
        // The window manager leaves such a window alone: no frame, no placement of its own and no
        // focus handling. The popup therefore appears where it was asked for, and gets keys
        // through the keyboard grab.
        attributes.override_redirect = True;
        attributes.event_mask =
            ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
        attributes.background_pixel = WhitePixel(display, screen);
        const Window w = XCreateWindow(display, root, rootX, rootY, static_cast<unsigned>(std::max(width, 1)),
                                       static_cast<unsigned>(std::max(height, 1)), 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect | CWEventMask | CWBackPixel, &attributes);
        if (!w) return 0;
        XMapRaised(display, w);
        if (grab) {
            // The grabs need the window viewable: mapped first, then asked.
            XSync(display, False);
            // The third argument (owner_events) is False, so pointer events are reported to the
            // grabbing window, even those over a submenu or over the editor.
            const int pointer = XGrabPointer(display, w, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                             GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
            // Both grabs are asked for before either is judged, so the branch below may have to
            // give back one that succeeded.
            const int keyboard = XGrabKeyboard(display, w, False, GrabModeAsync, GrabModeAsync, CurrentTime);
            if (pointer != GrabSuccess || keyboard != GrabSuccess) {
                // Another client holds the pointer (its own menu, a drag):
                // a menu that cannot follow the pointer is not shown.
                if (pointer == GrabSuccess) XUngrabPointer(display, CurrentTime);
                if (keyboard == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
                XDestroyWindow(display, w);
                XFlush(display);
                return 0;
            }
        }
        XFlush(display);
        return w;
    }
    // Makes a box inside the owner's window rather than on the root. It moves with the owner and
    // is clipped to it, x and y need no conversion, and no grab is taken.
    unsigned long createBox(unsigned long owner, int x, int y, int width, int height) override {
        const int screen = DefaultScreen(display);
        XSetWindowAttributes attributes{};
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
        attributes.background_pixel = WhitePixel(display, screen);
        const Window w = XCreateWindow(display, owner, x, y, static_cast<unsigned>(std::max(width, 1)),
                                       static_cast<unsigned>(std::max(height, 1)), 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWEventMask | CWBackPixel, &attributes);
        if (!w) return 0;
        XMapRaised(display, w);
        XFlush(display);
        return w;
    }
    // Starts or stops hearing focus and structure events of a window that may belong to another
    // client. X keeps a separate event mask for each client, so that client's own selection is not
    // changed. A window that has gone raises an error, which the trap absorbs.
    void watchWindow(unsigned long window, bool watch) override {
        if (!window) return;
        ErrorTrap trap(display);
        XSelectInput(display, window, watch ? (FocusChangeMask | StructureNotifyMask) : NoEventMask);
    }
    // The size of the whole X screen, which may span several monitors.
    bool screenSize(int& width, int& height) override {
        const int screen = DefaultScreen(display);
        width = DisplayWidth(display, screen);
        height = DisplayHeight(display, screen);
        return width > 0 && height > 0;
    }
    // Finds the root position of the window's top left corner by translating its point (0, 0).
    // False for window 0 or when the translation fails.
    bool screenPosition(unsigned long window, int& x, int& y) override {
        Window child = 0;
        return window && XTranslateCoordinates(display, window, RootWindow(display, DefaultScreen(display)), 0, 0, &x,
                                               &y, &child);
    }
    // Ungrabbing does nothing when this client holds no grab. The flush makes the pointer and
    // keyboard free for other clients at once.
    void releaseGrab() override {
        XUngrabPointer(display, CurrentTime);
        XUngrabKeyboard(display, CurrentTime);
        XFlush(display);
    }

    void flush() override { XFlush(display); }
    // Looks at Xlib's own queue without reading the socket or flushing, so it costs no system
    // call. dispatch() and present() use it to find events that the descriptor no longer
    // announces.
    bool hasQueuedEvents() override { return XEventsQueued(display, QueuedAlready) > 0; }

    // Creates the atom if the server does not have it yet, so a name yields an atom whether or not
    // another client has used it.
    unsigned long internAtom(const std::string& name) override { return XInternAtom(display, name.c_str(), False); }
    // Asks the server, a round trip, and copies the name because Xlib's string has to be freed.
    // Atom 0 and a failed lookup give an empty string.
    std::string atomName(unsigned long atom) override {
        if (!atom) return std::string();
        char* name = XGetAtomName(display, atom);
        if (!name) return std::string();
        std::string out(name);
        XFree(name);
        return out;
    }
    void setSelectionOwner(unsigned long selection, unsigned long window, unsigned long time) override {
        XSetSelectionOwner(display, selection, window, time);
    }
    unsigned long getSelectionOwner(unsigned long selection) override { return XGetSelectionOwner(display, selection); }
    // Asks the selection's owner to convert it. The answer comes later, as a SelectionNotify event
    // to the requestor, with the data in the given property.
    void convertSelection(unsigned long selection, unsigned long target, unsigned long property,
                          unsigned long requestor, unsigned long time) override {
        XConvertSelection(display, selection, target, property, requestor, time);
    }
    void changeProperty(unsigned long window, unsigned long property, const Property& value) override {
        // Where long has 8 bytes, each 32-bit item still takes a whole long in the array, so
        // handing over an array of 4-byte items would make Xlib read past its end.
        if (value.format == 32) {
            // Xlib takes 32-bit items as longs.
            std::vector<long> items(value.atoms.begin(), value.atoms.end());
            XChangeProperty(display, window, property, value.type, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
        } else {
            XChangeProperty(display, window, property, value.type, 8, PropModeReplace, value.bytes.data(),
                            static_cast<int>(value.bytes.size()));
        }
    }
    // Brings the windows of another process to the front: finds those whose _NET_WM_PID is pid,
    // raises them and asks the window manager to activate them. Windows may vanish during the
    // walk, so one trap covers all of it.
    void raiseWindowsOfProcess(int pid) override {
        ErrorTrap trap(display);
        const Atom netPid = XInternAtom(display, "_NET_WM_PID", False);
        const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        const Window root = RootWindow(display, DefaultScreen(display));
        // The root's children, and one level below them: a window manager's
        // frames hold the clients.
        std::vector<std::pair<Window, Window>> windows;  // the window, the root's child holding it
        // Copies the child list, since the array from XQueryTree must be freed. A window that has
        // gone in the meantime gives an empty list.
        const auto childrenOf = [&](Window w) {
            Window r = 0, p = 0, *children = nullptr;
            unsigned int count = 0;
            std::vector<Window> out;
            if (XQueryTree(display, w, &r, &p, &children, &count) && children) out.assign(children, children + count);
            if (children) XFree(children);
            return out;
        };
        for (const Window top : childrenOf(root)) {
            windows.emplace_back(top, top);
            for (const Window inner : childrenOf(top)) windows.emplace_back(inner, top);
        }
        for (const auto& [w, top] : windows) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // Asks for one item. With format 32 Xlib hands the value back as a long, whatever the
            // size of long, hence the cast. A window without the property, or with one of another
            // type, does not match.
            const bool named = XGetWindowProperty(display, w, netPid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                                  &after, &data) == Success &&
                               data && format == 32 && count == 1 && *reinterpret_cast<long*>(data) == pid;
            if (data) XFree(data);
            if (!named) continue;
            // The frame is raised, not the client inside it: stacking among the root's children
            // decides what is in front.
            XRaiseWindow(display, top);
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w;
            e.xclient.message_type = active;
            e.xclient.format = 32;
            e.xclient.data.l[0] = 2;  // from a pager: the user asked for it
            e.xclient.data.l[1] = CurrentTime;
            // Activation requests go to the root window with these two masks, which is how the
            // window manager receives them. The window to activate is named in the event itself.
            XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        }
    }
    void deleteProperty(unsigned long window, unsigned long property) override {
        ErrorTrap trap(display);
        XDeleteProperty(display, window, property);
    }
    // Reads a property and deletes it in the same request. The server deletes it when the read
    // reached its end, so one that is too large stays in place. Returns false when there is no
    // such property, when its format is neither 8 nor 32, or when it exceeds the limit.
    bool takeProperty(unsigned long window, unsigned long property, size_t maxBytes, Property& value) override {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Lengths are in 32-bit units; one more than allowed tells a larger property.
        const long units = static_cast<long>(maxBytes / 4 + 1);
        if (XGetWindowProperty(display, window, property, 0, units, True, AnyPropertyType, &type, &format, &count,
                               &after, &data) != Success)
            return false;
        // A type of None means that the property does not exist. A remainder in after means that
        // it did not fit.
        const bool ok = type != None && after == 0 && (format == 8 || format == 32);
        if (ok) {
            value.type = type;
            value.format = format;
            if (format == 32) {
                const long* items = reinterpret_cast<const long*>(data);
                value.atoms.assign(items, items + count);
            } else {
                value.bytes.assign(data, data + count);
            }
        }
        if (data) XFree(data);
        // The extra unit lets a byte property slightly over the limit be read whole: with a limit
        // of 100, one of 102 bytes leaves nothing in after and is refused here. The value has been
        // filled by then, so callers must look at the result first.
        return ok && value.bytes.size() <= maxBytes;
    }
    // Answers another client's request for a selection. By the selection protocol, property 0
    // tells the requestor that the conversion was refused.
    void sendSelectionNotify(unsigned long requestor, unsigned long selection, unsigned long target,
                             unsigned long property, unsigned long time) override {
        XEvent e{};
        e.xselection.type = SelectionNotify;
        e.xselection.display = display;
        e.xselection.requestor = requestor;
        e.xselection.selection = selection;
        e.xselection.target = target;
        e.xselection.property = property;
        e.xselection.time = time;
        XSendEvent(display, requestor, False, NoEventMask, &e);
    }

    unsigned long rootWindow() override { return RootWindow(display, DefaultScreen(display)); }
    // The direct child of window that holds the root point, or 0 when there is none or the window
    // has gone. Repeated with its own result, it walks down to the innermost window under the
    // pointer.
    unsigned long childAt(unsigned long window, int rootX, int rootY) override {
        ErrorTrap trap(display);
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(display, rootWindow(), window, rootX, rootY, &x, &y, &child)) return 0;
        return trap.failed() ? 0 : child;
    }
    // Returns 0 at the end of the climb, when the parent is the root, and also when the window has
    // gone, so a caller's loop stops in both cases.
    unsigned long parentOf(unsigned long window) override {
        ErrorTrap trap(display);
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        const Status ok = XQueryTree(display, window, &root, &parent, &children, &count);
        if (children) XFree(children);
        if (!ok || trap.failed() || parent == root) return 0;
        return parent;
    }
    // Converts a root point to the window's own pixels. The window may be another client's and may
    // have gone, so x and y count only when the result is true.
    bool translateFromRoot(unsigned long window, int rootX, int rootY, int& x, int& y) override {
        ErrorTrap trap(display);
        Window child = 0;
        if (!XTranslateCoordinates(display, rootWindow(), window, rootX, rootY, &x, &y, &child)) return false;
        return !trap.failed();
    }
    // Like takeProperty(), but leaves the property in place and traps errors, so it suits windows
    // of other clients. The value may have been filled even when false is returned.
    bool readProperty(unsigned long window, unsigned long property, size_t maxBytes, Property& value) override {
        ErrorTrap trap(display);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const long units = static_cast<long>(maxBytes / 4 + 1);
        const int status = XGetWindowProperty(display, window, property, 0, units, False, AnyPropertyType, &type,
                                              &format, &count, &after, &data);
        bool ok = status == Success && !trap.failed() && type != None && after == 0 && (format == 8 || format == 32);
        if (ok) {
            value.type = type;
            value.format = format;
            if (format == 32) {
                const long* items = reinterpret_cast<const long*>(data);
                value.atoms.assign(items, items + count);
                // Counts 4 bytes an item, as in the protocol, not the size of a long. With a limit
                // of 64 bytes, 17 units are asked for: 16 items pass, while 17 are read whole and
                // refused here.
                ok = value.atoms.size() * 4 <= maxBytes;
            } else {
                value.bytes.assign(data, data + count);
                ok = value.bytes.size() <= maxBytes;
            }
        }
        if (data) XFree(data);
        return ok;
    }
    // Sends a message of five longs. With an empty event mask it goes to the client that created
    // the destination window. The window named inside the event may differ from the destination.
    void sendClientMessage(unsigned long destination, unsigned long window, unsigned long type,
                           const long (&data)[5]) override {
        ErrorTrap trap(display);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = display;
        e.xclient.window = window;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        for (int i = 0; i < 5; ++i) e.xclient.data.l[i] = data[i];
        XSendEvent(display, destination, False, NoEventMask, &e);
    }
    // Uploads a picture as a cursor and returns its id, or 0 for an empty image or a failure. The
    // picture must hold width * height premultiplied ARGB pixels, and the hot spot must lie inside
    // it; renderCursorImage() sees to both.
    unsigned long createImageCursor(const CursorImage& image) override {
        if (image.width <= 0 || image.height <= 0) return 0;
        XcursorImage* picture = XcursorImageCreate(image.width, image.height);
        if (!picture) return 0;
        picture->xhot = static_cast<XcursorDim>(image.hotX);
        picture->yhot = static_cast<XcursorDim>(image.hotY);
        std::copy(image.argb.begin(), image.argb.end(), picture->pixels);
        const Cursor cursor = XcursorImageLoadCursor(display, picture);
        XcursorImageDestroy(picture);
        // Kept for the destructor, which frees it; callers hold the id without owning it.
        if (cursor) imageCursors.push_back(cursor);
        return cursor;
    }
    void defineImageCursor(unsigned long window, unsigned long cursor) override {
        XDefineCursor(display, window, cursor);
        XFlush(display);
    }

private:
    // Rewrites an XEvent as the plain Event. The output is reset first, so fields that a type does
    // not carry keep their defaults and nothing of the previous event remains.
    static void translate(XEvent& e, Event& out) {
        out = Event{};
        out.window = e.xany.window;
        switch (e.type) {
            case ButtonPress:
            case ButtonRelease:
                out.type = e.type == ButtonPress ? Event::kButtonPress : Event::kButtonRelease;
                out.x = e.xbutton.x, out.y = e.xbutton.y, out.button = e.xbutton.button, out.state = e.xbutton.state;
                out.rootX = e.xbutton.x_root, out.rootY = e.xbutton.y_root;
                // The server's clock counts milliseconds and the view is given seconds: 1500
                // becomes 1.5. The raw value stays in serverTime, because selection requests need
                // the server's own number.
                out.time = static_cast<double>(e.xbutton.time) / 1000.0;
                out.serverTime = e.xbutton.time;
                break;
            case MotionNotify:
                out.type = Event::kMotion;
                out.x = e.xmotion.x, out.y = e.xmotion.y, out.state = e.xmotion.state;
                out.rootX = e.xmotion.x_root, out.rootY = e.xmotion.y_root;
                out.time = static_cast<double>(e.xmotion.time) / 1000.0;
                out.serverTime = e.xmotion.time;
                break;
            case KeyPress: {
                out.type = Event::kKeyPress;
                out.state = e.xkey.state;
                out.serverTime = e.xkey.time;
                char text[8];
                KeySym keysym = 0;
                // Called for the keysym, which takes Shift and the lock keys into account; the
                // text it writes is not used.
                XLookupString(&e.xkey, text, sizeof text, &keysym, nullptr);
                out.keysym = static_cast<uint32_t>(keysym);
                break;
            }
            case SelectionRequest:
                out.type = Event::kSelectionRequest;
                out.requestor = e.xselectionrequest.requestor, out.selection = e.xselectionrequest.selection;
                out.target = e.xselectionrequest.target, out.property = e.xselectionrequest.property;
                out.serverTime = e.xselectionrequest.time;
                break;
            case SelectionNotify:
                out.type = Event::kSelectionNotify;
                out.requestor = e.xselection.requestor, out.selection = e.xselection.selection;
                out.target = e.xselection.target, out.property = e.xselection.property;
                out.serverTime = e.xselection.time;
                break;
            case SelectionClear:
                out.type = Event::kSelectionClear;
                out.selection = e.xselectionclear.selection;
                out.serverTime = e.xselectionclear.time;
                break;
            case LeaveNotify:
                // A mode other than NotifyNormal means that the crossing came from a grab starting
                // or ending, not from the pointer moving.
                out.grabChange = e.xcrossing.mode != NotifyNormal;
                // With NotifyInferior the pointer went into a child window, such as one from
                // createBox(), and is still within the editor. That is no leave, unless a grab
                // caused it.
                out.type = e.xcrossing.detail == NotifyInferior && !out.grabChange ? Event::kOther : Event::kLeave;
                out.x = e.xcrossing.x, out.y = e.xcrossing.y, out.state = e.xcrossing.state;
                out.serverTime = e.xcrossing.time;
                break;
            case ClientMessage:
                // Messages with 8- or 16-bit items are not translated, since the five longs read
                // below are valid for format 32.
                if (e.xclient.format != 32) break;
                out.type = Event::kClientMessage;
                out.window = e.xclient.window;
                out.messageType = e.xclient.message_type;
                for (int i = 0; i < 5; ++i) out.data[i] = e.xclient.data.l[i];
                break;
            case FocusIn:
            case FocusOut:
                out.type = e.type == FocusIn ? Event::kFocusIn : Event::kFocusOut;
                out.mode = e.xfocus.mode, out.detail = e.xfocus.detail;
                break;
            case UnmapNotify:
                out.type = Event::kUnmap;
                out.window = e.xunmap.window;
                break;
            case Expose:
                out.type = Event::kExpose;
                out.x = e.xexpose.x, out.y = e.xexpose.y, out.width = e.xexpose.width, out.height = e.xexpose.height;
                break;
            default: out.type = Event::kOther; break;
        }
    }

    Display* display;
    std::map<uint32_t, Cursor> cursors;
    // Ids from createImageCursor(), kept so that the destructor can free them.
    std::vector<Cursor> imageCursors;
};


}  // namespace

namespace {
ConnectionFactory gFactory = nullptr;  // main thread
}  // namespace

// Sets what openDisplay() uses in place of a real display; null brings Xlib's back. It affects
// connections opened afterwards, not those already open.
void setConnectionFactory(ConnectionFactory factory) { gFactory = factory; }

// Opens a connection of its own to the display named by the DISPLAY variable. Null when there is
// none, and a factory's result is passed on as it is.
std::unique_ptr<Connection> openDisplay() {
    if (gFactory) return gFactory();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return nullptr;
    return std::make_unique<XlibConnection>(display);
}

// Maps a system cursor kind to a font cursor shape by its place in the table: kind 7 gives
// kXcHand2. Kinds below 0 or above 11 give the arrow, so the table's length and the bound 12 must
// change together.
uint32_t fontCursorFor(int32_t kind) {
    static constexpr uint32_t kShapes[] = {kXcLeftPtr, kXcLeftPtr, kXcPlus,  kXcExchange, kXcXCursor, kXcSbHDoubleArrow,
                                           kXcSbVDoubleArrow, kXcHand2, kXcCrosshair, kXcLeftPtr, kXcFleur, kXcHand1};
    return kind >= 0 && kind < 12 ? kShapes[kind] : kXcLeftPtr;
}

// Derives shift and width of each channel from the visual's masks. 0x00FF0000 gives shift 16 and 8
// bits; 0xF800 gives shift 11 and 5 bits.
PixelFormat PixelFormat::of(const Visual& v) {
    PixelFormat f;
    const uint32_t masks[3] = {v.redMask, v.greenMask, v.blueMask};
    f.bytes = true;
    for (int c = 0; c < 3; ++c) {
        // A channel without a mask stays 0: no bits at all.
        f.shift[c] = masks[c] ? std::countr_zero(masks[c]) : 0;
        f.bits[c] = std::popcount(masks[c]);
        // Stays true if red, green and blue have 8 bits each, which lets packRow() skip the
        // scaling.
        f.bytes = f.bytes && f.bits[c] == 8;
    }
    return f;
}

// Packs one R,G,B,A pixel into the visual's layout. The alpha byte is not read and bits outside
// the masks stay 0.
uint32_t PixelFormat::pack(const uint8_t* rgba) const {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
        const int b = bits[c];
        if (b == 0) continue;
        const uint32_t value = rgba[c];
        // Fits 8 bits to the channel's width, keeping the top bits. In 5 bits, 255 >> 3 is 31,
        // which shift 11 turns into 0xF800; in 10 bits, 255 << 2 is 1020.
        const uint32_t scaled = b >= 8 ? value << (b - 8) : value >> (8 - b);
        out |= scaled << shift[c];
    }
    return out;
}

void PixelFormat::packRow(const uint8_t* rgba, uint32_t* out, int count) const {
    // Premultiplied: over black, which is what the window's background is.
    if (bytes) {
        // Every 24- and 32-bit TrueColor visual in use: plain shifts, which
        // the compiler turns into vector code.
        const int r = shift[0], g = shift[1], b = shift[2];
        // Each byte is widened before the shift, since an int could overflow when a channel sits
        // in the top byte.
        for (int i = 0; i < count; ++i, rgba += 4)
            out[i] = (uint32_t{rgba[0]} << r) | (uint32_t{rgba[1]} << g) | (uint32_t{rgba[2]} << b);
        return;
    }
    for (int i = 0; i < count; ++i, rgba += 4) out[i] = pack(rgba);
}

// For single pixels: it works out the format anew on each call, so whole rows should go through a
// PixelFormat kept by the caller, as putPixels() does.
uint32_t packPixel(const uint8_t* rgba, const Visual& v) { return PixelFormat::of(v).pack(rgba); }

// Draws a cursor's graphic into an ARGB picture at the given scale. The result is empty (width and
// height 0) for a system cursor, for one without a graphic and for a scale that is not positive;
// the comparison is written so that NaN is refused too. createImageCursor() turns an empty picture
// into 0.
CursorImage renderCursorImage(::OX_Cursor& cursor, float scale) {
    CursorImage image;
    OX_Graphic* graphic = cursor.isSystemCursor() ? nullptr : cursor.getGraphic();
    if (!graphic || !(scale > 0.0f)) return image;
    const vec2 size = cursor.getSize();
    constexpr int kMaxSide = 256;
    // Points to pixels: 20 points at scale 1.5 make 30 pixels. Each side is held to 256 on its
    // own, so a larger picture is cut there rather than shrunk.
    image.width = std::clamp(static_cast<int>(std::lround(size.x * scale)), 0, kMaxSide);
    image.height = std::clamp(static_cast<int>(std::lround(size.y * scale)), 0, kMaxSide);
    if (image.width <= 0 || image.height <= 0) {
        image.width = image.height = 0;
        return image;
    }
    const vec2 hot = cursor.getHotSpot();
    // Rounding or a hot spot on the far edge may land one past the picture: 20 points at scale 1.5
    // give 30, which becomes 29 in a picture 30 pixels wide. Both sides are at least 1 here, so
    // the range is valid.
    image.hotX = std::clamp(static_cast<int>(std::lround(hot.x * scale)), 0, image.width - 1);
    image.hotY = std::clamp(static_cast<int>(std::lround(hot.y * scale)), 0, image.height - 1);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    cairo_t* cr = cairo_create(surface);
    {
        // Drawn in the cursor's points, scaled as the editor's pixels are.
        OX_CairoContext context(nullptr, nullptr, nullptr);
        // The height is passed in points, so the pixel height is divided by the scale again: 30 /
        // 1.5 = 20.
        context.setCGContextRef(cr, static_cast<float>(image.height) / scale, scale);
        context.setSurfaceSize(image.width, image.height);
        graphic->drawScaled(&context, OX_Rect{0.0f, 0.0f, size.x, size.y}, 0.0f);
    }
    // The drawing context's scope has ended above, so it is gone before the cairo_t it was given.
    cairo_destroy(cr);
    // Cairo may hold back drawing; the flush completes it before the pixel memory is read
    // directly.
    cairo_surface_flush(surface);
    // The context writes the framework's byte order (R,G,B,A, premultiplied).
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo may pad rows, so they are found by the stride and not by width * 4.
    const int stride = cairo_image_surface_get_stride(surface);
    image.argb.resize(static_cast<size_t>(image.width) * static_cast<size_t>(image.height));
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = data + y * stride + x * 4;
            // Reorders the bytes R,G,B,A into 0xAARRGGBB: 10 20 30 FF (hex) becomes 0xFF102030.
            image.argb[static_cast<size_t>(y) * image.width + x] =
                (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | uint32_t{p[2]};
        }
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace platform::x11

using namespace platform::x11;
using View = OX_X11EditorView;

// Takes over the connection but creates no window yet; attach() does that. The run loop's current
// owner is stored here and parked() asks about it later, so the object must be constructed while
// that owner is current. The view is not owned and is used up to the end of the destructor.
OX_X11Window::OX_X11Window(std::unique_ptr<Connection> aConnection, View* aView)
    : connection(std::move(aConnection)), view(aView), owner(platform::runloop::currentOwner()), texts(aView) {}

// True while work of this window's owner is parked, for instance behind an open menu. handle(),
// dispatch() and present() then keep away from the view, whose call has not finished.
bool OX_X11Window::parked() const { return platform::x11::modal::isParked(owner); }

// Takes everything down in an order that matters. Popups close first, because their waiting
// callers go on from there and still need the view, the window and the connection. Then the
// helpers go, then the window, and the connection last.
OX_X11Window::~OX_X11Window() {
    closePopups();
    // The chooser first: what it has open is cancelled, and the view
    // manager no longer reaches it.
    if (chooser && view)
        if (OX_X11ViewMan* viewMan = view->getViewMan())
            if (viewMan->getFileChooserPresenter() == chooser.get()) viewMan->setFileChooserPresenter(nullptr);
    // The helpers hold references to the connection or call back into this window, so each is gone
    // before the connection is.
    chooser.reset();
    dnd.reset();
    menus.reset();
    alerts.reset();
    clipboard.reset();
    if (connection && window) connection->destroyWindow(window);
    window = 0;
    connection.reset();  // closes the display
    // Takes back the painting budget that attach() gave the view, which outlives this window.
    if (view) view->setPaintBudget(0.0);
}

// Connects and builds the window inside parent. Null when there is no display or attach() fails;
// the half-built object is destroyed on return, which closes the display again.
std::unique_ptr<OX_X11Window> OX_X11Window::open(unsigned long parent, View* view) {
    std::unique_ptr<Connection> connection = openDisplay();
    if (!connection) {
        OX_STD::print("ERROR(X11): no display to show the editor on");
        return nullptr;
    }
    auto window = std::make_unique<OX_X11Window>(std::move(connection), view);
    if (!window->attach(parent)) return nullptr;
    return window;
}

// Checks the display, creates the window and then the helpers that need its id, and puts the first
// picture up. On false the object cannot be used for showing anything and is meant to be dropped,
// as open() does.
bool OX_X11Window::attach(unsigned long parent) {
    if (!connection || !view) return false;
    visual = connection->visual();
    format = PixelFormat::of(visual);
    // The upload path writes one uint32_t for each pixel, so other storage sizes are refused here
    // rather than shown garbled.
    if (!visual.trueColor || (visual.depth != 24 && visual.depth != 32) || visual.bitsPerPixel != 32) {
        OX_STD::print("ERROR(X11): the display's visual (depth %d, %d bits per pixel%s) cannot show the editor",
                      visual.depth, visual.bitsPerPixel, visual.trueColor ? "" : ", not TrueColor");
        return false;
    }
    window = connection->createWindow(parent, view->getSurfaceWidth(), view->getSurfaceHeight());
    if (!window) {
        OX_STD::print("ERROR(X11): could not create the editor's window");
        return false;
    }
    clipboard = std::make_unique<OX_X11Clipboard>(*connection, window);
    dnd = std::make_unique<OX_X11Dnd>(*connection, window, view);
    dnd->proxyTopLevel(topLevelWindow());
    chooser = std::make_unique<platform::x11::DesktopFileChooser>(topLevelWindow(), getAlertPresenter());
    // The chooser calls this with a process id to bring that process's windows forward. The
    // callback holds this object, which is why the destructor drops the chooser while the
    // connection still exists.
    chooser->setRaiser([this](int pid) {
        if (!connection) return;
        connection->raiseWindowsOfProcess(pid);
        connection->flush();
    });
    if (OX_X11ViewMan* viewMan = view->getViewMan()) viewMan->setFileChooserPresenter(chooser.get());
    view->setPaintBudget(kPaintSeconds);
    // Whatever was painted before the window existed goes up whole.
    view->takePaintedRegions();
    // The rectangle is in the view's units; putRect() scales it to pixels. It covers the whole
    // view, so the regions taken just before need not be put one by one.
    putRect(OX_Rect{0, 0, view->getWidth(), view->getHeight()});
    connection->flush();
    return true;
}

// Climbs from the editor's window towards the root and returns the outermost ancestor that carries
// WM_STATE, the mark a window manager puts on the windows it manages. For editor, host panel, host
// window (marked) and frame it returns the host window, not the frame. Without a marked ancestor
// the outermost window below the root is returned.
unsigned long OX_X11Window::topLevelWindow() {
    if (!connection || !window) return window;
    unsigned long top = window, managed = 0;
    const unsigned long wmState = connection->internAtom("WM_STATE");
    // A window manager's frames sit between; a host's tree is not deep.
    for (int depth = 0; depth < 64; ++depth) {
        const unsigned long up = connection->parentOf(top);
        if (!up) break;
        top = up;
        Property state;
        // Only the presence of the property counts. The limit of 64 bytes leaves ample room, as
        // WM_STATE has two 32-bit items.
        if (connection->readProperty(top, wmState, 64, state)) managed = top;
    }
    return managed ? managed : top;
}

// Tells drag and drop which top-level window to stand in for, or 0 while the editor is hidden. The
// window is looked up afresh at each showing, since the editor's ancestors may have changed. Does
// nothing before attach() has made dnd.
void OX_X11Window::setShown(bool shown) {
    if (!dnd) return;
    dnd->proxyTopLevel(shown ? topLevelWindow() : 0);
    connection->flush();
}

// Expects event coordinates in the editor window's pixels. The far edges are outside: in a width
// of 800, x 799 is inside and 800 is not.
bool OX_X11Window::outside(const Event& e) const {
    return e.x < 0 || e.y < 0 || e.x >= getPixelWidth() || e.y >= getPixelHeight();
}

// Made on first use and kept until the destructor. The caller gets a pointer it does not own.
platform::x11::MenuPresenter* OX_X11Window::getMenuPresenter() {
    if (!menus) menus = std::make_unique<OX_X11MenuPresenter>(*this);
    return menus.get();
}

// As with the menus, made once and kept. attach() already asks for it on behalf of the file
// chooser.
platform::x11::AlertPresenter* OX_X11Window::getAlertPresenter() {
    if (!alerts) alerts = std::make_unique<OX_X11AlertPresenter>(*this);
    return alerts.get();
}

int OX_X11Window::getPixelWidth() const { return view ? view->getSurfaceWidth() : 0; }
int OX_X11Window::getPixelHeight() const { return view ? view->getSurfaceHeight() : 0; }

// Pixels per view unit, greater than zero even without a view or with an unset scale, so callers
// may divide by it.
float OX_X11Window::getScale() const {
    const float s = view ? view->getBackingScale() : 1.0f;
    return s > 0.0f ? s : 1.0f;
}

// Follows the view's surface, which must have its new size before this is called. The request is
// not flushed here.
void OX_X11Window::resize() {
    if (connection && window) connection->resizeWindow(window, view->getSurfaceWidth(), view->getSurfaceHeight());
}

// Translates a keysym to the view's key code or to a character's code point; 0 means that the key
// is not for the editor, and handle() drops it.
int32_t OX_X11Window::keyFor(uint32_t keysym) {
    switch (keysym) {
        case kXkLeft: return View::kKeyLeft;
        case kXkRight: return View::kKeyRight;
        case kXkUp: return View::kKeyUp;
        case kXkDown: return View::kKeyDown;
        case kXkDelete: return View::kKeyDelete;
        case kXkBackSpace: return View::kKeyBackSpace;
        case kXkReturn:
        // The keypad's Enter counts as Return. Below, the keysym that Shift with Tab produces
        // counts as Tab; the Shift itself reaches the view through the modifiers.
        case kXkKpEnter: return View::kKeyReturn;
        case kXkEscape: return View::kKeyEscape;
        case kXkTab:
        case kXkIsoLeftTab: return View::kKeyTab;
        default: break;
    }
    // Latin-1 keysyms are their characters, Unicode keysyms carry theirs;
    // the view turns characters into the core's Mac OS Roman bytes.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) return static_cast<int32_t>(keysym);
    // Unicode keysyms are the code point plus 0x1000000, so 0x10020AC gives 0x20AC. The bounds
    // admit code points from 0xA0 to 0x10FFFF.
    if (keysym >= 0x10000a0 && keysym <= 0x110ffff) return static_cast<int32_t>(keysym - 0x1000000);
    // The older keysyms of characters Mac OS Roman has.
    switch (keysym) {
        case 0x20ac: return 0x20AC;  // EuroSign
        case 0x13bc: return 0x0152;  // OE
        case 0x13bd: return 0x0153;  // oe
        case 0x13be: return 0x0178;  // Ydiaeresis
        default: return 0;
    }
}

// Translates X's modifier bits to the view's. Other bits of the state, such as the lock keys and
// held buttons, are dropped, so Caps Lock or Num Lock does not look like a modifier.
uint32_t OX_X11Window::modifiersFor(uint32_t state) {
    uint32_t physical = 0;
    if (state & kShiftMask) physical |= View::kShift;
    if (state & kControlMask) physical |= View::kCtrl;
    if (state & kMod1Mask) physical |= View::kAlt;
    return physical;
}

void OX_X11Window::closePopups(bool final) {
    if (menus) menus->closeAll(final);
    if (alerts) alerts->closeAll(final);
}

// To be called when a popup has ended. It matters if the popup was opened from inside mouseDown():
// the popup may have taken the button's release, so the press is ended here and the view is told.
// A popup opened in another way changes nothing.
void OX_X11Window::popupClosed() {
    if (!handlingPress) return;
    buttonDown = false;
    if (view) view->popupEndedPress();
}

// Serves what cannot wait while the view's call is parked: drags from other programs are refused,
// clipboard requests are answered and exposed parts are put back from the existing surface. Other
// input is dropped, apart from the release of a button that the view saw pressed; it is stored,
// and dispatch() replays it once the work has resumed.
void OX_X11Window::handleWhileParked(const Event& e) {
    const float s = view->getBackingScale() > 0.0f ? view->getBackingScale() : 1.0f;
    if (e.type == Event::kButtonRelease && (e.button == 1 || e.button == 3) && buttonDown &&
        (e.window == 0 || e.window == window))
        releaseWhileParked = e;
    if (dnd && dnd->refuseWhileBusy(e)) return;
    if (clipboard && clipboard->handle(e)) return;
    if (e.type == Event::kExpose && (e.window == 0 || e.window == window))
        putRect(OX_Rect{static_cast<float>(e.x) / s, static_cast<float>(e.y) / s, static_cast<float>(e.width) / s,
                        static_cast<float>(e.height) / s});
}

// Routes one event. The order is part of the behaviour: popups, then the parked case, then the
// test whose window it is, then drag and drop, then the clipboard, and the view last. A handler
// that returns true ends the journey.
void OX_X11Window::handle(const Event& e) {
    const float s = view->getBackingScale() > 0.0f ? view->getBackingScale() : 1.0f;
    const float x = static_cast<float>(e.x) / s, y = static_cast<float>(e.y) / s;
    const uint32_t modifiers = modifiersFor(e.state);
    // Events without a time leave the last one standing. It goes along when the clipboard is
    // claimed or requested, because X judges selection changes by server time.
    if (e.serverTime) lastServerTime = e.serverTime;
    // The popups' own events first (theirs are in their coordinates).
    if (menus && menus->handle(e)) return;
    if (alerts && alerts->handle(e)) return;
    if (parked()) {
        handleWhileParked(e);
        return;
    }
    // Window 0 counts as the editor's own. Messages and selection events pass for other windows
    // too, since drag and drop or the clipboard may be concerned with those.
    const bool mine = e.window == 0 || e.window == window;
    if (!mine && e.type != Event::kClientMessage && e.type != Event::kSelectionRequest &&
        e.type != Event::kSelectionNotify && e.type != Event::kSelectionClear)
        return;
    if (e.type == Event::kButtonPress || e.type == Event::kButtonRelease || e.type == Event::kMotion)
        pointer = vec2{static_cast<float>(e.x), static_cast<float>(e.y)};
    // Input wakes an editor whose ticks idle.
    if (e.type != Event::kOther && e.type != Event::kExpose)
        if (OX_X11ViewMan* viewMan = view->getViewMan()) viewMan->noteActivity();
    // Drag and drop's selection comes before the clipboard's.
    if (dnd && dnd->handle(e)) return;
    if (clipboard && clipboard->handle(e)) return;
    switch (e.type) {
        case Event::kButtonPress:
            if (e.button == 1 || e.button == 3) {
                // An embedded window is not given the keyboard by the window manager, so a click
                // asks for it.
                connection->takeFocus(window);
                buttonDown = true;
                // A release left from an earlier press must not be replayed into this one.
                releaseWhileParked.reset();
                // Set for the length of mouseDown(), which may park inside a popup. popupClosed()
                // reads the flag to tell that the popup belongs to this press.
                handlingPress = true;
                view->mouseDown(x, y, e.button == 3 ? View::kRight : View::kLeft, modifiers, e.time);
                handlingPress = false;
            } else if (e.button >= 4 && e.button <= 7) {
                // 4 up, 5 down, 6 left, 7 right: one raster step each.
                const float dy = e.button == 4 ? 1.0f : (e.button == 5 ? -1.0f : 0.0f);
                const float dx = e.button == 6 ? 1.0f : (e.button == 7 ? -1.0f : 0.0f);
                view->scrollWheel(x, y, dx, dy, modifiers);
            }
            break;
        case Event::kButtonRelease:
            if ((e.button == 1 || e.button == 3) && buttonDown) {
                // Cleared before the view is called, so the press is over for whatever mouseUp()
                // sets off. A release with no press on record, ended by a popup or cancelled, does
                // not get here.
                buttonDown = false;
                // A drag released over another program's window drops there.
                const bool dragging = dnd && view->isSystemDragActive();
                if (dragging) {
                    if (outside(e))
                        view->setOutsideDropOperation(dnd->sourceReleased(e.serverTime));
                    else
                        dnd->sourceReturned();
                }
                // The outcome of a drop outside is handed over before this call, so the view knows
                // it when it ends the drag. The dragging flag was read earlier, so the source side
                // is closed below even if mouseUp() has ended the drag.
                view->mouseUp(x, y, e.time);
                if (dragging) dnd->sourceDragEnded();
            }
            break;
        case Event::kMotion:
            // A drag reads the modifiers held at every movement.
            view->flagsChanged(modifiers);
            if (buttonDown) {
                // The button's grab brings every movement here: outside the
                // view the editor's drag goes to other programs' windows.
                if (dnd && view->isSystemDragActive()) {
                    if (outside(e))
                        dnd->sourceMoved(e.rootX, e.rootY, e.serverTime);
                    else
                        dnd->sourceReturned();
                }
                // The view gets the movement even outside its bounds, with coordinates that may be
                // negative or past its size.
                view->mouseDragged(x, y, e.time);
            } else {
                view->mouseMoved(x, y);
            }
            break;
        case Event::kKeyPress:
            // Keys that map to 0 are not passed on.
            if (const int32_t key = keyFor(e.keysym)) view->keyDown(key, modifiers);
            break;
        case Event::kLeave:
            // A drag keeps its control (and its readout) until the release,
            // unless another client took the pointer: then no release comes.
            if (buttonDown && e.grabChange) {
                buttonDown = false;
                view->mouseCancelled();
            }
            // Also reached after the cancellation above, so the view first loses the press and
            // then the pointer.
            if (!buttonDown) view->mouseExited();
            break;
        case Event::kUnmap:
            // An unmapped window loses the button's grab, so the release may not arrive; the press
            // is cancelled instead of staying open.
            if (buttonDown) {
                buttonDown = false;
                view->mouseCancelled();
            }
            break;
        case Event::kFocusIn:
        case Event::kFocusOut:
            view->windowFocusChanged(view->getParentWindow(), e.type == Event::kFocusIn);
            // Coming back, the editor takes in what another client copied meanwhile.
            if (e.type == Event::kFocusIn && clipboard) clipboard->requestFromOwner(lastServerTime);
            break;
        case Event::kExpose:
            // The surface still holds the pixels: put the exposed part back.
            putRect(OX_Rect{static_cast<float>(e.x) / s, static_cast<float>(e.y) / s, static_cast<float>(e.width) / s,
                            static_cast<float>(e.height) / s});
            break;
        default: break;
    }
}

// Serves the connection until its queue is empty or the rounds are used up, and shows the result.
// Each round drains the events, offers a changed clipboard to the desktop and paints; painting may
// bring new events into the queue, hence the loop.
void OX_X11Window::dispatch() {
    if (!connection || !window) return;
    if (parked()) {
        // Only the popups and what the desktop asks are served; the view
        // waits with the parked work.
        Event event;
        while (connection->nextEvent(event)) handle(event);
        connection->flush();
        return;
    }
    // Xlib reads the events that arrive while it waits to write a large
    // image: they are in its queue, not on the descriptor the host watches,
    // so they are served here before the host waits again.
    if (releaseWhileParked) {
        // Copied and cleared before it is handled: the release may itself lead to work that parks,
        // and a stored one would then be replayed a second time.
        const Event release = *releaseWhileParked;
        releaseWhileParked.reset();
        handle(release);
    }
    bool handled = false;
    // The bound keeps a steady stream of events from holding the host's thread. What is left in
    // the queue is found by present(), which checks for it.
    for (int round = 0; round < kDispatchRounds; ++round) {
        Event event;
        while (connection->nextEvent(event)) {
            handle(event);
            handled = true;
        }
        // A copy the input made goes to the desktop's clipboard.
        if (clipboard) clipboard->claimIfChanged(lastServerTime);
        paintAndPut();
        if (!connection->hasQueuedEvents()) break;
    }
    // What the events' answers wrote goes out.
    if (handled) connection->flush();
}

// The regular tick: paints and uploads, then picks up events. While work is parked there is no
// painting, and the tick serves events instead, so that an open popup stays alive.
void OX_X11Window::present() {
    if (!connection || !window) return;
    if (parked()) {
        dispatch();
        return;
    }
    paintAndPut();
    // Covers two things the descriptor will not announce: a stored release after the parked work
    // has ended, and events that Xlib read while it was writing images.
    if (releaseWhileParked || connection->hasQueuedEvents()) dispatch();
}

// Lets the view paint for a limited time and uploads the regions it reports. Painting that did not
// fit into the time is left to later calls.
void OX_X11Window::paintAndPut() {
    // A whole panel paints over a few ticks rather than in one long call.
    view->paintWithin(kPaintSeconds);
    const std::vector<OX_Rect> regions = view->takePaintedRegions();
    for (const OX_Rect& region : regions) putRect(region);
    // An idle tick puts nothing: no flush (a flush reads the connection
    // too, a system call or two 30 times a second for nothing).
    if (!regions.empty()) connection->flush();
}

// Uploads a popup's whole surface to its window, through the same conversion as the editor's own
// pixels. Does nothing for window 0 or a surface without pixels.
void OX_X11Window::putPopup(unsigned long popup, OX_Context& surface) {
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(surface.getPixels());
    if (!connection || !popup || !pixels) return;
    putPixels(popup, pixels, surface.getRowLength(), 0, 0, surface.getWidth(), surface.getHeight(), 0, 0);
    connection->flush();
}

// Converts a rectangle of R,G,B,A pixels to the display's format and puts it at (toX, toY) in the
// target. The rectangle must lie inside the source, with w and h above zero, as nothing is checked
// here. rowLength counts pixels, not bytes.
void OX_X11Window::putPixels(unsigned long target, const uint8_t* pixels, int rowLength, int x0, int y0, int w, int h,
                             int toX, int toY) {
    // One buffer serves each upload and keeps its memory between calls. It may be overwritten next
    // time, because XPutImage is done with the pixels when it returns.
    scratch.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        // With rowLength 800, x0 10 and y0 2 the row starts at (2 * 800 + 10) * 4 = 6440 bytes.
        const uint8_t* row = pixels + (static_cast<size_t>(y0 + y) * rowLength + x0) * 4;
        format.packRow(row, scratch.data() + static_cast<size_t>(y) * w, w);
    }
    connection->putImage(target, toX, toY, w, h, scratch.data());
}

// Puts a rectangle, given in view units, from the view's surface to the same place in the window.
void OX_X11Window::putRect(const OX_Rect& rect) {
    const int sw = view->getSurfaceWidth(), sh = view->getSurfaceHeight();
    const uint8_t* pixels = view->getSurfacePixels();
    if (!pixels || sw <= 0 || sh <= 0) return;
    const float s = view->getBackingScale() > 0.0f ? view->getBackingScale() : 1.0f;
    // Rounds outwards, so that partly covered pixels are included. At scale 1.5, x 10.3 and width
    // 5 give 15.45 and 22.95, so columns 15 to 22 are put. Clamping keeps the copy inside the
    // surface.
    const int x0 = std::clamp(static_cast<int>(std::floor(rect.x * s)), 0, sw);
    const int y0 = std::clamp(static_cast<int>(std::floor(rect.y * s)), 0, sh);
    const int x1 = std::clamp(static_cast<int>(std::ceil((rect.x + rect.w) * s)), 0, sw);
    const int y1 = std::clamp(static_cast<int>(std::ceil((rect.y + rect.h) * s)), 0, sh);
    if (x1 <= x0 || y1 <= y0) return;
    putPixels(window, pixels, sw, x0, y0, x1 - x0, y1 - y0, x0, y0);
}

// Sets the window's cursor. One with a graphic is rendered and uploaded once for each look and
// then reused; a system cursor, a null one or a picture that cannot be made is shown as a font
// cursor. Null counts as kind 0, the arrow.
void OX_X11Window::show(OX_Cursor* cursor) {
    if (!connection || !window) return;
    if (cursor && !cursor->isSystemCursor() && cursor->getGraphic()) {
        // What the picture is made from: a changed hot spot, size, graphic or
        // scale makes another.
        const float scale = getScale();
        const vec2 size = cursor->getSize(), hot = cursor->getHotSpot();
        char key[256];
        // The name comes last, so if a long one is cut to fit the buffer, the addresses, sizes and
        // scale before it are still whole.
        std::snprintf(key, sizeof key, "%p %p %.3f %.3f %.3f %.3f %.3f %s", static_cast<void*>(cursor),
                      static_cast<void*>(cursor->getGraphic()), size.x, size.y, hot.x, hot.y, scale,
                      cursor->getName().c_str());
        auto made = std::find_if(imageCursors.begin(), imageCursors.end(), [&](const auto& c) { return c.first == key; });
        unsigned long handle = made != imageCursors.end() ? made->second : 0;
        if (made == imageCursors.end()) {
            handle = connection->createImageCursor(renderCursorImage(*cursor, scale));
            if (!handle) OX_STD::print("X11: cursor '%s' cannot be shown; the arrow instead", cursor->getName().c_str());
            // A failure is stored too, as 0, so the same cursor is neither rendered nor reported
            // again each time it is shown.
            imageCursors.emplace_back(key, handle);
        }
        if (handle) {
            connection->defineImageCursor(window, handle);
            return;
        }
    }
    connection->defineCursor(window, fontCursorFor(cursor ? cursor->getSystemKind() : 0));
}

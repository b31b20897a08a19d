#pragma once
// The editor's window on X11: a child of the host's window showing the
// editor view's surface. It paints the rectangles each paint of the view
// drew (XPutImage; only 24- and 32-bit TrueColor visuals, anything else is
// refused with a log line), turns the window's events into the view's input
// by the view's rules (buttons 1 and 3 press, 4 to 7 the wheel, Ctrl as the
// Command modifier, FocusIn and FocusOut as the window's activation),
// shows the editor's system cursors as X font cursors and its cursors drawn
// from skin graphics as ARGB cursors (Xcursor) at the view's scale, shows
// its popup menus and message boxes in popups of the same display (X11Menu,
// X11Alert), connects the process's pasteboard with the CLIPBOARD selection
// (X11Clipboard), takes drops from other programs and drags files out to
// them (XDND, X11Dnd), and shows the desktop's file chooser for the editor
// (DesktopFileChooser: the view manager's chooser while the window lives).
//
// The display connection is behind X11Connection: Xlib for a real display,
// a recording stand-in for tests, so every rule here is tested without a
// display. The host learns the connection's file descriptor and calls
// dispatch when it is readable.
//
// Threads: the main thread only (one connection per window, used nowhere
// else).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"
#include "guihost/AlertPresenter.h"
#include "guihost/NativeMenu.h"
#include "platform/x11/view/CursorPresenter.h"
#include "platform/x11/view/DrawnTextInput.h"

class OX_X11EditorView;
class OX_Context;
class OX_X11MenuPresenter;
class OX_X11AlertPresenter;
class OX_X11Clipboard;
class OX_X11Dnd;
namespace platform::x11 {
class DesktopFileChooser;
}

namespace platform::x11 {

// X's own numbers, so the stand-in speaks the same language as Xlib.
enum : uint32_t {
    kShiftMask = 1u << 0,
    kLockMask = 1u << 1,
    kControlMask = 1u << 2,
    kMod1Mask = 1u << 3,  // Alt
};

// X keysyms the editor knows (keysymdef.h).
enum : uint32_t {
    kXkBackSpace = 0xff08,
    kXkTab = 0xff09,
    kXkReturn = 0xff0d,
    kXkEscape = 0xff1b,
    kXkLeft = 0xff51,
    kXkUp = 0xff52,
    kXkRight = 0xff53,
    kXkDown = 0xff54,
    kXkKpEnter = 0xff8d,
    kXkIsoLeftTab = 0xfe20,
    kXkAltL = 0xffe9,
    kXkAltR = 0xffea,
    kXkDelete = 0xffff,
};

struct Visual {
    bool trueColor = false;
    int depth = 0;
    int bitsPerPixel = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
};

struct Event {
    enum Type {
        kButtonPress,
        kButtonRelease,
        kMotion,
        kKeyPress,
        kFocusIn,
        kFocusOut,
        kExpose,
        kSelectionRequest,
        kSelectionNotify,
        kSelectionClear,
        kLeave,  // the pointer left the window (not into a child of it)
        kClientMessage,
        kUnmap,  // a window this client watches was unmapped
        kOther
    };
    Type type = kOther;
    int x = 0, y = 0, width = 0, height = 0;
    int rootX = 0, rootY = 0;  // pointer events: the position on the screen
    uint32_t button = 0;
    // kLeave: the crossing came from a pointer grab starting or ending
    // (another client took the pointer, or the grab window went away).
    bool grabChange = false;
    uint32_t state = 0;       // modifier mask
    uint32_t keysym = 0;      // X keysym of a key press
    double time = 0.0;        // seconds
    unsigned long serverTime = 0;  // the server's milliseconds (0: none)
    // Selection events: who asks (or answered), for which selection, in
    // which form (target) and into which property (0: refused, or an old
    // client that names none).
    unsigned long requestor = 0, selection = 0, target = 0, property = 0;
    // The window the event is about (0: the editor's own, for stand-ins
    // that do not tell); client messages (format 32) also carry their type
    // and five items.
    unsigned long window = 0, messageType = 0;
    // Focus events: X's mode (0 normal, 1 grab, 2 ungrab, 3 while grabbed)
    // and detail (2 inferior, 5 pointer...).
    int mode = 0, detail = 0;
    long data[5] = {0, 0, 0, 0, 0};
};

// A cursor's picture: premultiplied ARGB pixels, rows of `width`, with the
// hot spot in pixels.
struct CursorImage {
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<uint32_t> argb;
};

// A window property as read.
struct Property {
    unsigned long type = 0;
    int format = 8;                   // 8 bytes, 32 atoms
    std::vector<uint8_t> bytes;       // format 8
    std::vector<unsigned long> atoms; // format 32
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual int fileDescriptor() = 0;
    virtual Visual visual() = 0;
    // A mapped child of `parent` selecting the events the window reads; 0
    // when it cannot be made.
    virtual unsigned long createWindow(unsigned long parent, int width, int height) = 0;
    virtual void destroyWindow(unsigned long window) = 0;
    virtual void resizeWindow(unsigned long window, int width, int height) = 0;
    // Rows of `width` pixels as the visual stores them (32 bits each).
    virtual void putImage(unsigned long window, int x, int y, int width, int height, const uint32_t* pixels) = 0;
    virtual void defineCursor(unsigned long window, uint32_t fontShape) = 0;
    virtual void takeFocus(unsigned long window) = 0;
    // The next pending event; false when none is waiting.
    virtual bool nextEvent(Event& event) = 0;
    // Popups (menus, alerts): a mapped override-redirect window at (x, y) of
    // `owner`'s coordinates. With `grab` it takes the pointer and keyboard
    // grabs, so every pointer event arrives in its coordinates until
    // releaseGrab. 0 when it cannot be made.
    // 0 also when the grabs were asked for and another client holds them.
    virtual unsigned long createPopup(unsigned long owner, int x, int y, int width, int height, bool grab) = 0;
    virtual void releaseGrab() = 0;
    // A message box's window: a mapped child of `owner` at (x, y), reading
    // pointer and key events without any grab, so the rest of the desktop
    // keeps its pointer. 0 when it cannot be made.
    virtual unsigned long createBox(unsigned long owner, int x, int y, int width, int height) {
        return createPopup(owner, x, y, width, height, false);
    }
    // Hears (or stops hearing) focus changes and the unmapping of another
    // client's window: an open menu ends when the host's window loses the
    // focus or goes.
    virtual void watchWindow(unsigned long window, bool watch) { (void)window, (void)watch; }
    // The screen's size in pixels, and where `window`'s origin lies on it;
    // false when the connection cannot tell.
    virtual bool screenSize(int& width, int& height) {
        (void)width, (void)height;
        return false;
    }
    virtual bool screenPosition(unsigned long window, int& x, int& y) {
        (void)window, (void)x, (void)y;
        return false;
    }
    // Waits for the next event; false when no more will come.
    virtual bool waitEvent(Event& event) = 0;
    virtual void flush() = 0;
    // Events read already (while waiting to write) and not yet taken: the
    // descriptor no longer shows them.
    virtual bool hasQueuedEvents() { return false; }

    // Selections (the desktop's clipboard). A connection without them
    // answers nothing.
    virtual unsigned long internAtom(const std::string& name) {
        (void)name;
        return 0;
    }
    virtual std::string atomName(unsigned long atom) {
        (void)atom;
        return std::string();
    }
    virtual void setSelectionOwner(unsigned long selection, unsigned long window, unsigned long time) {
        (void)selection, (void)window, (void)time;
    }
    virtual unsigned long getSelectionOwner(unsigned long selection) {
        (void)selection;
        return 0;
    }
    // Asks the owner for the selection as `target`, into `property` of
    // `requestor`; the answer comes as a selection notify event.
    virtual void convertSelection(unsigned long selection, unsigned long target, unsigned long property,
                                  unsigned long requestor, unsigned long time) {
        (void)selection, (void)target, (void)property, (void)requestor, (void)time;
    }
    // Replaces a property of another client's window with bytes (format 8)
    // or atoms (format 32).
    virtual void changeProperty(unsigned long window, unsigned long property, const Property& value) {
        (void)window, (void)property, (void)value;
    }
    // Raises the top-level windows another process shows (_NET_WM_PID),
    // asking the window manager to activate them where there is one.
    virtual void raiseWindowsOfProcess(int pid) { (void)pid; }
    // Removes a property of any window (nothing when it has gone).
    virtual void deleteProperty(unsigned long window, unsigned long property) { (void)window, (void)property; }
    // Reads and deletes a property of one of this client's windows, at most
    // `maxBytes` of it; false when it is missing or larger.
    virtual bool takeProperty(unsigned long window, unsigned long property, size_t maxBytes, Property& value) {
        (void)window, (void)property, (void)maxBytes, (void)value;
        return false;
    }
    // Tells the requestor its conversion is done (property 0: refused).
    virtual void sendSelectionNotify(unsigned long requestor, unsigned long selection, unsigned long target,
                                     unsigned long property, unsigned long time) {
        (void)requestor, (void)selection, (void)target, (void)property, (void)time;
    }

    // Other clients' windows (drag and drop between programs). Calls on a
    // window that has gone answer nothing and raise no error.
    virtual unsigned long rootWindow() { return 0; }
    // The mapped child of `window` that holds the screen point; 0 for none.
    virtual unsigned long childAt(unsigned long window, int rootX, int rootY) {
        (void)window, (void)rootX, (void)rootY;
        return 0;
    }
    // The window's parent; 0 for the root or a window that has gone.
    virtual unsigned long parentOf(unsigned long window) {
        (void)window;
        return 0;
    }
    // A screen point in the window's coordinates.
    virtual bool translateFromRoot(unsigned long window, int rootX, int rootY, int& x, int& y) {
        (void)window, (void)rootX, (void)rootY, (void)x, (void)y;
        return false;
    }
    // Reads a property of any window without deleting it, at most `maxBytes`;
    // false when it is missing or larger.
    virtual bool readProperty(unsigned long window, unsigned long property, size_t maxBytes, Property& value) {
        (void)window, (void)property, (void)maxBytes, (void)value;
        return false;
    }
    // A client message of `type` about `window`, sent to `destination`.
    virtual void sendClientMessage(unsigned long destination, unsigned long window, unsigned long type,
                                   const long (&data)[5]) {
        (void)destination, (void)window, (void)type, (void)data;
    }

    // Cursors drawn from pictures: made once, then shown by their handle (0:
    // none could be made).
    virtual unsigned long createImageCursor(const CursorImage& image) {
        (void)image;
        return 0;
    }
    virtual void defineImageCursor(unsigned long window, unsigned long cursor) { (void)window, (void)cursor; }
};

// Xlib's connection to the display of $DISPLAY; null when there is none.
// With a factory set (tests), the factory's connection instead.
std::unique_ptr<Connection> openDisplay();
using ConnectionFactory = std::unique_ptr<Connection> (*)();
void setConnectionFactory(ConnectionFactory factory);

// The X font cursor of a system cursor kind (0..11); custom cursors show
// the arrow.
uint32_t fontCursorFor(int32_t systemKind);

// How a visual stores a pixel: each channel's shift and width, worked out
// once per surface from the visual's masks (never per pixel).
struct PixelFormat {
    int shift[3] = {16, 8, 0};  // red, green, blue
    int bits[3] = {8, 8, 8};
    // Eight bits a channel: a channel is its byte shifted into place.
    bool bytes = true;
    static PixelFormat of(const Visual& visual);
    uint32_t pack(const uint8_t* rgba) const;
    // `count` view pixels (premultiplied R,G,B,A) as the visual's values.
    void packRow(const uint8_t* rgba, uint32_t* out, int count) const;
};

// A pixel of the view (premultiplied R,G,B,A) as the visual's 32-bit value.
uint32_t packPixel(const uint8_t* rgba, const Visual& visual);

// The picture of a cursor drawn from a graphic at `scale` pixels per point:
// the cursor's size (its own or its graphic's) times the scale, at most 256
// pixels a side, the hot spot scaled and kept inside. Empty (width 0) for a
// system cursor or one without a graphic.
CursorImage renderCursorImage(::OX_Cursor& cursor, float scale);

}  // namespace platform::x11

class OX_X11Window : public CursorPresenter {
public:
    OX_X11Window(std::unique_ptr<platform::x11::Connection> connection, OX_X11EditorView* view);
    ~OX_X11Window() override;
    OX_X11Window(const OX_X11Window&) = delete;
    OX_X11Window& operator=(const OX_X11Window&) = delete;

    // A window for `view` under `parent` on the display (openDisplay); null,
    // with a log line, without a display or a visual it can paint.
    static std::unique_ptr<OX_X11Window> open(unsigned long parent, OX_X11EditorView* view);
    // Creates the child window of the view's surface size under `parent`;
    // false (with a log line) for a visual it cannot paint or no window.
    bool attach(unsigned long parent);
    unsigned long getWindow() const { return window; }
    // Text input drawn in this window (the editor's view manager shows its
    // text fields through it).
    platform::x11::TextInputPresenter* getTextInputPresenter() { return &texts; }
    int fileDescriptor() { return connection ? connection->fileDescriptor() : -1; }
    // The desktop's clipboard as this window sees it (null before attach).
    OX_X11Clipboard* getClipboard() { return clipboard.get(); }
    // Drag and drop with other programs (null before attach).
    OX_X11Dnd* getDnd() { return dnd.get(); }
    // The desktop's file chooser for this editor (null before attach).
    platform::x11::DesktopFileChooser* getFileChooser() { return chooser.get(); }
    // The host's top-level window: the highest window above this one that
    // the window manager manages (WM_STATE), else the child of the screen's
    // root above it (no window manager); never a window manager's frame.
    // The window itself when none is known.
    unsigned long topLevelWindow();
    // The host shows or hides the editor: drops reach it through the host's
    // top-level only while it is shown.
    void setShown(bool shown);
    // Menus and alerts shown in popups of this window's display.
    platform::x11::MenuPresenter* getMenuPresenter();
    platform::x11::AlertPresenter* getAlertPresenter();
    // What the popups need: the connection, its visual, the backing scale
    // and the pointer's last position in the window (pixels).
    platform::x11::Connection* getConnection() { return connection.get(); }
    const platform::x11::Visual& getVisual() const { return visual; }
    float getScale() const;
    vec2 getPointer() const { return pointer; }
    int getPixelWidth() const;
    int getPixelHeight() const;
    // Puts a drawn surface (the popup's size) into a popup and flushes.
    void putPopup(unsigned long popup, OX_Context& surface);
    // Reads every pending event into the view, then presents, until no
    // event waits in the connection's queue.
    void dispatch();
    // Paints what the view needs painted and puts those rectangles on
    // screen; events the connection read meanwhile are dispatched.
    void present();
    // Follows the view's surface size.
    void resize();
    // A popup the editor waited for has closed. Opened by a press, it took
    // that press's release (a menu holds the pointer; a box's editor is
    // modal): the editor's button is up again, its control hears no release
    // (as a native menu leaves it), and the pointer's rest shows values again.
    void popupClosed();
    // Closes the open menu and message boxes before the window goes: one
    // waited for is dismissed and its caller goes on before this returns;
    // none opens again (`final`; else, the editor hidden, later ones open).
    void closePopups(bool final = true);

    // Window-side mapping rules (pure).
    // The view's key for a keysym: a character, one of the view's key codes,
    // or 0 when the key means nothing to the editor.
    static int32_t keyFor(uint32_t keysym);
    // X modifier mask to the view's physical modifiers (Shift 1, Ctrl 2, Alt 4).
    static uint32_t modifiersFor(uint32_t state);

protected:
    void show(OX_Cursor* cursor) override;

private:
    void handle(const platform::x11::Event& event);
    // True while this editor's instance waits for a popup's answer (its work
    // parked); another instance's popup leaves it working.
    bool parked() const;
    // While a popup's fiber is parked the editor is modal: its pictures are
    // put back when exposed, the desktop's selection requests and drags are
    // answered, and its input waits for nothing (dropped).
    void handleWhileParked(const platform::x11::Event& event);
    void putRect(const OX_Rect& rect);
    // Packs a block of view pixels (rows of rowLength) for the visual and
    // puts it at (toX, toY) of `target`.
    void putPixels(unsigned long target, const uint8_t* pixels, int rowLength, int x0, int y0, int w, int h, int toX,
                   int toY);

    std::unique_ptr<platform::x11::Connection> connection;
    OX_X11EditorView* view;
    // The instance whose editor this is: the run-loop owner current when
    // the window was made (null: any parked popup makes it modal).
    const void* owner;
    platform::x11::Visual visual;
    platform::x11::PixelFormat format;
    unsigned long window = 0;
    bool buttonDown = false;
    bool handlingPress = false;  // inside the view's mouseDown
    // The release of a held button that came while a popup opened by a
    // timer was up: delivered when the editor takes input again.
    std::optional<platform::x11::Event> releaseWhileParked;
    vec2 pointer{0.0f, 0.0f};
    std::vector<uint32_t> scratch;
    DrawnTextInputPresenter texts;
    std::unique_ptr<OX_X11MenuPresenter> menus;
    std::unique_ptr<OX_X11AlertPresenter> alerts;
    std::unique_ptr<OX_X11Clipboard> clipboard;
    std::unique_ptr<OX_X11Dnd> dnd;
    std::unique_ptr<platform::x11::DesktopFileChooser> chooser;
    unsigned long lastServerTime = 0;
    // ARGB cursors made so far, by what they were made from.
    std::vector<std::pair<std::string, unsigned long>> imageCursors;
    bool outside(const platform::x11::Event& event) const;
    void paintAndPut();
    // Rounds of events and painting one dispatch serves at most.
    static constexpr int kDispatchRounds = 8;
    // Painting one call does at most (after the band that reaches it).
    static constexpr double kPaintSeconds = 0.015;
};

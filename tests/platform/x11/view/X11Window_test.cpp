// The editor's X11 window over a stand-in display connection: the child
// window under the host's, what reaches the screen (the view's pixels, only
// the painted rectangles), refused visuals, the event rules (buttons,
// wheel, keys with Ctrl as Command, focus), font cursors and teardown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/graphics/OX_Context.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/X11Alert.h"
#include "platform/x11/view/X11Menu.h"
#include "platform/x11/view/X11Window.h"
#include "guihost/ModalFiber.h"
#include "GoldenImage.h"
#include "platform/x11/view/FakeX11.h"

namespace {

using namespace platform::x11;
using velorin::test::FakeConnection;
using velorin::test::Popup;
using velorin::test::Screen;
using velorin::test::trueColor24;
using WindowEditorView = OX_X11EditorView;

struct WindowQuiet {
    WindowQuiet() { testing::internal::CaptureStderr(); }
    ~WindowQuiet() { testing::internal::GetCapturedStderr(); }
};


class Fill : public OX_ViewControl {
public:
    Fill(OX_ViewMan* vm, const OX_Rect& r, float red, float green, float blue)
        : OX_ViewControl(vm, r), r(red), g(green), b(blue) {}
    const char* getTypeName() override { return "Fill"; }
    void draw(OX_Context* context) override {
        context->setColourRGBA(r, g, b, 1.0f);
        context->fillRect(bounds);
    }
    float r, g, b;
};

// A view manager recording what reaches it.
class Recorder : public OX_X11ViewMan {
public:
    explicit Recorder(WindowEditorView* v) : OX_X11ViewMan(nullptr, 0, nullptr, v) {}
    ~Recorder() override { beforeDelete(); }
    bool handleMouseDown(vec2* p, uint32_t m) override {
        log("down", p, m);
        if (onPress) std::exchange(onPress, nullptr)();
        return true;
    }
    void handleMouseMoved(const vec2* p) override {
        if (logMoves) log("move", p, 0);
    }
    // Runs inside the next press (a control opening its menu).
    std::function<void()> onPress;
    bool logMoves = false;
    void handleMouseDrag(vec2* p) override { log("drag", p, 0); }
    void handleMouseUp(vec2* p) override { log("up", p, 0); }
    void handleMouseWheel(vec2* p, uint32_t m, float d) override {
        log("wheel " + std::to_string(static_cast<int>(d)), p, m);
    }
    bool handleKeyEvent(int32_t key, uint32_t m) override {
        events.push_back("key " + std::to_string(key) + " m" + std::to_string(m));
        return true;
    }
    void handleMouseExited() override { events.push_back("left"); }
    void windowDidBecomeKey() override { events.push_back("active"); }
    void windowDidResignKey() override { events.push_back("inactive"); }
    void log(const std::string& what, const vec2* p, uint32_t m) {
        events.push_back(what + " " + std::to_string(int(p->x)) + "," + std::to_string(int(p->y)) + " m" +
                         std::to_string(m));
    }
    std::vector<std::string> events;
};

struct WindowEditor {
    WindowQuiet quiet;
    Screen screen;
    std::unique_ptr<WindowEditorView> view = std::make_unique<WindowEditorView>(40, 30);
    std::unique_ptr<Recorder> vm;
    FakeConnection* connection = nullptr;
    std::unique_ptr<OX_X11Window> window;
    explicit WindowEditor(Visual visual = trueColor24(), float backing = 1.0f) {
        view->setBackingScale(backing);
        vm = std::make_unique<Recorder>(view.get());
        view->setViewMan(vm.get(), false);
        auto* root = new Fill(vm.get(), OX_Rect{0, 0, 40, 30}, 0.2f, 0.4f, 0.6f);
        vm->addControl(root, nullptr);
        auto* red = new Fill(vm.get(), OX_Rect{5, 5, 10, 10}, 1, 0, 0);
        root->addSubControl(red, OX_ViewControl::kAllLayers, false);
        for (OX_ViewControl* c : {static_cast<OX_ViewControl*>(root), static_cast<OX_ViewControl*>(red)}) {
            c->setEditMode(false);
            c->setShown(true, OX_ViewControl::kAllLayers, false);
        }
        view->embed(77, OX_Rect{0, 0, 40, 30});
        auto fake = std::make_unique<FakeConnection>(screen, visual);
        connection = fake.get();
        window = std::make_unique<OX_X11Window>(std::move(fake), view.get());
        vm->invalidateAll();
        vm->timerTick();  // paints the whole view
    }
    ~WindowEditor() {
        window.reset();
        view->setViewMan(nullptr, false);
        vm.reset();
    }
    void send(Event::Type type, int x, int y, uint32_t button = 0, uint32_t state = 0, uint32_t keysym = 0) {
        Event e;
        e.type = type, e.x = x, e.y = y, e.button = button, e.state = state, e.keysym = keysym;
        e.time = 10.0 + 0.01 * static_cast<double>(connection->events.size());
        connection->events.push_back(e);
    }
};

// The screen's pixel as straight bytes R, G, B.
std::vector<int> rgbAt(const Screen& s, int x, int y) {
    const uint32_t p = s.pixels[static_cast<size_t>(y * s.width + x)];
    return {static_cast<int>(p >> 16 & 0xff), static_cast<int>(p >> 8 & 0xff), static_cast<int>(p & 0xff)};
}

TEST(X11Window, TheChildWindowShowsTheViewsPixels) {
    for (float backing : {1.0f, 2.0f}) {
        WindowEditor e(trueColor24(), backing);
        ASSERT_TRUE(e.window->attach(77));
        EXPECT_EQ(e.screen.parent, 77u);
        EXPECT_EQ(e.screen.width, e.view->getSurfaceWidth());
        EXPECT_EQ(e.screen.height, static_cast<int>(30 * backing));
        EXPECT_EQ(e.window->fileDescriptor(), 42);
        // Every pixel equals the view's surface (opaque here, so exactly).
        const uint8_t* surface = e.view->getSurfacePixels();
        int differing = 0;
        for (int y = 0; y < e.screen.height; ++y)
            for (int x = 0; x < e.screen.width; ++x) {
                const std::vector<int> shown = rgbAt(e.screen, x, y);
                const uint8_t* p = surface + (y * e.screen.width + x) * 4;
                for (int c = 0; c < 3; ++c) differing += std::abs(shown[static_cast<size_t>(c)] - p[c]) > 1;
            }
        EXPECT_EQ(differing, 0) << backing;
        EXPECT_EQ(rgbAt(e.screen, static_cast<int>(8 * backing), static_cast<int>(8 * backing)),
                  (std::vector<int>{255, 0, 0}));
    }
}

TEST(X11Window, OnlyPaintedRectanglesGoToTheScreen) {
    WindowEditor e;
    ASSERT_TRUE(e.window->attach(77));
    e.screen.puts.clear();
    e.window->present();
    EXPECT_TRUE(e.screen.puts.empty()) << "nothing painted, nothing put";
    const OX_Rect changed{20, 20, 4, 4};
    e.vm->invalidateRect(&changed);
    e.vm->timerTick();
    e.window->present();
    ASSERT_EQ(e.screen.puts.size(), 1u);
    EXPECT_LT(e.screen.puts[0][2] * e.screen.puts[0][3], 40 * 30 / 4);
}

TEST(X11Window, VisualsItCannotPaintAreRefused) {
    Visual sixteen = trueColor24();
    sixteen.depth = 16, sixteen.bitsPerPixel = 16;
    Visual indexed = trueColor24();
    indexed.trueColor = false;
    for (const Visual& v : {sixteen, indexed}) {
        WindowEditor e(v);
        testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(e.window->attach(77));
        const std::string log = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        EXPECT_NE(log.find("cannot show the editor"), std::string::npos) << log;
        EXPECT_EQ(e.screen.parent, 0u);
    }
    // 32-bit TrueColor is fine, and a BGR order is honoured.
    Visual bgr = trueColor24();
    bgr.depth = 32, bgr.redMask = 0x0000ff, bgr.blueMask = 0xff0000;
    const uint8_t red[4] = {255, 0, 0, 255};
    EXPECT_EQ(packPixel(red, bgr), 0x0000ffu);
    EXPECT_EQ(packPixel(red, trueColor24()), 0xff0000u);
}

// A row packs as each pixel would, whatever the masks: bytes in place, and
// channels narrower or wider than a byte scaled into theirs.
TEST(X11Window, RowsPackForEveryChannelLayout) {
    struct Case {
        const char* what;
        uint32_t red, green, blue;
        uint32_t expected[3];  // the three pixels below
    };
    // (255, 128, 1), (0, 255, 0), (16, 32, 64)
    const uint8_t rgba[] = {255, 128, 1, 255, 0, 255, 0, 255, 16, 32, 64, 255};
    const Case cases[] = {
        {"RGB", 0xff0000, 0x00ff00, 0x0000ff, {0xff8001, 0x00ff00, 0x102040}},
        {"BGR", 0x0000ff, 0x00ff00, 0xff0000, {0x0180ff, 0x00ff00, 0x402010}},
        {"5-6-5", 0xf800, 0x07e0, 0x001f, {0xfc00, 0x07e0, 0x1108}},
        {"10 bits", 0x3ff00000, 0x000ffc00, 0x000003ff, {0x3fc80004, 0x000ff000, 0x04020100}},
    };
    for (const Case& c : cases) {
        Visual v = trueColor24();
        v.redMask = c.red, v.greenMask = c.green, v.blueMask = c.blue;
        const PixelFormat format = PixelFormat::of(v);
        uint32_t row[3] = {};
        format.packRow(rgba, row, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(row[i], c.expected[i]) << c.what << " pixel " << i;
            EXPECT_EQ(packPixel(rgba + 4 * i, v), c.expected[i]) << c.what << " pixel " << i;
        }
    }
}

TEST(X11Window, EventsBecomeTheViewsInput) {
    WindowEditor e;
    ASSERT_TRUE(e.window->attach(77));
    e.send(Event::kFocusIn, 0, 0);
    e.send(Event::kButtonPress, 10, 12, 1);
    e.send(Event::kMotion, 14, 12);
    e.send(Event::kButtonRelease, 14, 12, 1);
    e.send(Event::kButtonPress, 3, 4, 4);  // wheel up
    e.send(Event::kButtonPress, 3, 4, 5);  // wheel down
    e.send(Event::kButtonPress, 3, 4, 2);  // the middle button means nothing
    e.send(Event::kKeyPress, 0, 0, 0, kControlMask, 'z');
    e.send(Event::kKeyPress, 0, 0, 0, kShiftMask, 0xff52);  // Up
    e.send(Event::kKeyPress, 0, 0, 0, 0, 0xfc);             // u with diaeresis: Mac OS Roman 0x9f
    e.send(Event::kKeyPress, 0, 0, 0, 0, 0x20ac);           // the euro sign: 0xdb
    e.send(Event::kKeyPress, 0, 0, 0, 0, 0xffe1);           // Shift alone
    e.send(Event::kFocusOut, 0, 0);
    e.window->dispatch();
    EXPECT_EQ(e.vm->events, (std::vector<std::string>{"active", "down 10,12 m0", "drag 14,12 m0", "up 14,12 m0",
                                                       "wheel 1 3,4 m0", "wheel -1 3,4 m0", "key 122 m8", "key 30 m1",
                                                       "key -97 m0", "key -37 m0", "inactive"}));
    EXPECT_EQ(e.screen.focusTaken, 1);
}

// The pointer leaving the window ends the hover (and the value readout
// beside a control), but not a drag, which keeps its control to the release.
// Events Xlib read while it waited to put a large image are in its queue,
// not on the descriptor: they are served before the host waits again.
TEST(X11Window, EventsReadWhileAnImageWentOutAreServedAtOnce) {
    WindowEditor e;
    ASSERT_TRUE(e.window->attach(77));
    for (const bool fromTimer : {false, true}) {
        SCOPED_TRACE(fromTimer);
        e.vm->events.clear();
        e.vm->invalidateAll();
        e.vm->timerTick();
        e.connection->duringPut = [](FakeConnection& c) {
            Event key;
            key.type = Event::kKeyPress;
            key.keysym = 'q';
            c.events.push_back(key);
        };
        if (fromTimer)
            e.window->present();
        else
            e.window->dispatch();
        EXPECT_TRUE(e.connection->events.empty());
        EXPECT_EQ(e.vm->events, std::vector<std::string>{"key 113 m0"});
    }
}

TEST(X11Window, ThePointerLeavingEndsTheHoverButNotADrag) {
    WindowEditor e;
    ASSERT_TRUE(e.window->attach(77));
    e.send(Event::kButtonPress, 10, 12, 1);
    e.send(Event::kLeave, 50, 12);
    e.send(Event::kButtonRelease, 50, 12, 1);
    e.send(Event::kLeave, 50, 12);
    e.window->dispatch();
    EXPECT_EQ(e.vm->events, (std::vector<std::string>{"down 10,12 m0", "up 50,12 m0", "left"}));
}

// Another client takes the pointer grab while a button is held (the
// crossing carries the grab), or the window is unmapped: no release will
// come, so the press under way ends, and the next press is a press again
// instead of being swallowed as a second button.
TEST(X11Window, ALostGrabOrAnUnmapEndsThePressUnderWay) {
    for (const Event::Type ending : {Event::kLeave, Event::kUnmap}) {
        SCOPED_TRACE(ending == Event::kLeave ? "grab" : "unmap");
        WindowEditor e;
        ASSERT_TRUE(e.window->attach(77));
        e.send(Event::kButtonPress, 10, 12, 1);
        e.send(Event::kMotion, 14, 12);
        Event lost;
        lost.type = ending, lost.x = 14, lost.y = 12, lost.grabChange = true;
        e.connection->events.push_back(lost);
        e.send(Event::kButtonPress, 20, 12, 1);
        e.send(Event::kButtonRelease, 20, 12, 1);
        e.window->dispatch();
        std::vector<std::string> expected{"down 10,12 m0", "drag 14,12 m0"};
        if (ending == Event::kLeave) expected.push_back("left");
        expected.insert(expected.end(), {"down 20,12 m0", "up 20,12 m0"});
        EXPECT_EQ(e.vm->events, expected);
    }
}

TEST(X11Window, KeyAndModifierTables) {
    struct Case {
        uint32_t keysym;
        int32_t key;
    };
    for (const Case& c : {Case{0xff51, WindowEditorView::kKeyLeft}, Case{0xff54, WindowEditorView::kKeyDown}, Case{0xff0d, WindowEditorView::kKeyReturn},
                          Case{0xff8d, WindowEditorView::kKeyReturn}, Case{0xff1b, WindowEditorView::kKeyEscape}, Case{0xff08, WindowEditorView::kKeyBackSpace},
                          Case{0xffff, WindowEditorView::kKeyDelete}, Case{0xfe20, WindowEditorView::kKeyTab}, Case{'a', 'a'},
                          Case{0xe9, 0xe9}, Case{0x7f, 0}, Case{0xffbe, 0}, Case{0x20ac, 0x20ac},
                          Case{0x13bd, 0x153}, Case{0x10003a9, 0x3a9}, Case{0x1000000, 0}})
        EXPECT_EQ(OX_X11Window::keyFor(c.keysym), c.key) << std::hex << c.keysym;
    EXPECT_EQ(OX_X11Window::modifiersFor(kShiftMask | kControlMask | kMod1Mask | kLockMask),
              WindowEditorView::kShift | WindowEditorView::kCtrl | WindowEditorView::kAlt);
}

TEST(X11Window, CursorsAreFontCursorsAndTeardownClosesTheDisplay) {
    Screen seen;
    {
        WindowEditor e;
        ASSERT_TRUE(e.window->attach(77));
        for (int32_t kind = 0; kind < OX_Cursor::kSystemKinds; ++kind) e.vm->addCursor(OX_Cursor::initSystem(kind));
        e.vm->setCursorPresenter(e.window.get());
        e.vm->setCursorByName("System.PointingHand");
        e.vm->setCursorByName("System.PointingHand");
        e.vm->setCursorByName("System.ResizeUpDown");
        e.vm->setCursor(nullptr);
        EXPECT_EQ(e.screen.cursors, (std::vector<uint32_t>{60, 116, 68}));
        e.window.reset();
        seen = e.screen;
    }
    EXPECT_TRUE(seen.destroyed);
    EXPECT_TRUE(seen.closed);
    EXPECT_EQ(fontCursorFor(1), fontCursorFor(0));  // DragMove shows the arrow
    EXPECT_EQ(fontCursorFor(-1), 68u);
}

// ---------------------------------------------------------------------------
// Popup menus and alerts in popups of the window's display

using platform::x11::MenuFlag::Checked;
using platform::x11::MenuFlag::Disabled;
using platform::x11::MenuFlag::HasAlternate;
using platform::x11::MenuFlag::IsAlternate;
using platform::x11::MenuFlag::Separator;
using platform::x11::MenuFlag::SubMenu;

// Cut, Copy (disabled), a separator, More (submenu: Deep), Save with its
// Option alternate Save As, Grid (checked). At scale 1 the rows of the first
// menu start at y 4 (Cut), 24 (Copy), 44 (separator), 53 (More), 73 (Save
// or Save As) and 93 (Grid), 20 pixels each.
const platform::x11::MenuRow kMenu[] = {
    {"", 0, 0},          {"Cut", 0, 0},           {"Copy", Disabled, 0}, {nullptr, Separator, 0},
    {"More", SubMenu, 1}, {"Deep", 1, 0},          {"Save", HasAlternate, 0},
    {"Save As", IsAlternate, 0}, {"Grid", Checked, 0},
};

struct MenuEditor : WindowEditor {
    MenuEditor() {
        EXPECT_TRUE(window->attach(77));
        // The click that opens the menu: the menu opens where it happened.
        send(Event::kButtonPress, 10, 12, 3);
        window->dispatch();
    }
    // Events in the first menu's coordinates, as the grab reports them.
    int32_t run(const std::vector<Event>& script) { return runMenu(*window, *connection, kMenu, 9, script); }

    // Opens the menu in a host call, which returns at once with the menu
    // open; the next call reads the script, and an answer resumes the
    // opener. A menu still open then is dismissed (0).
    static int32_t runMenu(OX_X11Window& window, FakeConnection& connection, const platform::x11::MenuRow* rows,
                           int32_t count, const std::vector<Event>& script) {
        int32_t tag = -1;
        bool returned = false;
        modal::hostCall([&] {
            tag = platform::x11::runNativeMenu(rows, count, 0, 0, 0, window.getMenuPresenter());
            returned = true;
        });
        if (returned) return tag;
        EXPECT_TRUE(modal::isParked()) << "the host call came back with the menu open";
        connection.events = script;
        modal::hostCall({});
        if (!returned) window.closePopups(false);
        EXPECT_TRUE(returned);
        EXPECT_FALSE(modal::isParked());
        return tag;
    }
};

Event ev(Event::Type type, int x, int y, uint32_t state = 0, uint32_t keysym = 0) {
    Event e;
    e.type = type, e.x = x, e.y = y, e.state = state, e.keysym = keysym;
    if (type == Event::kButtonPress || type == Event::kButtonRelease) e.button = 1;
    return e;
}

Event focusOut(unsigned long window, int mode, int detail) {
    Event e;
    e.type = Event::kFocusOut, e.window = window, e.mode = mode, e.detail = detail;
    return e;
}

// A popup's pixels (the 24-bit visual's 0xRRGGBB) against a golden image.
::testing::AssertionResult matchesPopup(const Popup& popup, const std::string& fixture) {
    std::vector<uint8_t> rgba(popup.pixels.size() * 4);
    for (size_t i = 0; i < popup.pixels.size(); ++i) {
        const uint32_t p = popup.pixels[i];
        rgba[i * 4 + 0] = static_cast<uint8_t>(p >> 16), rgba[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
        rgba[i * 4 + 2] = static_cast<uint8_t>(p), rgba[i * 4 + 3] = 255;
    }
    return velorin::test::matchesGolden({rgba.data(), popup.width, popup.height, popup.width}, fixture);
}

TEST(X11Menu, PointerAndKeysChooseWhatANativeMenuWould) {
    struct Case {
        const char* what;
        std::vector<Event> script;
        int32_t tag;
    };
    const Case cases[] = {
        {"move onto Cut, release", {ev(Event::kMotion, 20, 14), ev(Event::kButtonRelease, 20, 14)}, 1},
        {"the opening click's release is no choice",
         {ev(Event::kButtonRelease, 20, 14), ev(Event::kKeyPress, 0, 0, 0, kXkEscape)},
         0},
        {"a disabled item is no choice, a press outside dismisses",
         {ev(Event::kMotion, 20, 30), ev(Event::kButtonRelease, 20, 30), ev(Event::kButtonPress, -40, -40)},
         0},
        {"a separator is no choice", {ev(Event::kMotion, 20, 48), ev(Event::kButtonRelease, 20, 48)}, 0},
        {"Down skips what cannot be chosen, Right opens, Return chooses",
         {ev(Event::kKeyPress, 0, 0, 0, kXkDown), ev(Event::kKeyPress, 0, 0, 0, kXkDown),
          ev(Event::kKeyPress, 0, 0, 0, kXkRight), ev(Event::kKeyPress, 0, 0, 0, kXkReturn)},
         5},
        {"Left closes the submenu again",
         {ev(Event::kKeyPress, 0, 0, 0, kXkDown), ev(Event::kKeyPress, 0, 0, 0, kXkDown),
          ev(Event::kKeyPress, 0, 0, 0, kXkReturn), ev(Event::kKeyPress, 0, 0, 0, kXkLeft),
          ev(Event::kKeyPress, 0, 0, 0, kXkDown), ev(Event::kKeyPress, 0, 0, 0, kXkReturn)},
         6},
        {"Alt shows the alternate in its main's place",
         {ev(Event::kMotion, 20, 80, kMod1Mask), ev(Event::kButtonRelease, 20, 80, kMod1Mask)},
         7},
        {"without Alt the main", {ev(Event::kMotion, 20, 80), ev(Event::kButtonRelease, 20, 80)}, 6},
        {"still open when the editor hides: dismissed", {ev(Event::kMotion, 20, 14)}, 0},
        {"the host's window loses the focus", {ev(Event::kMotion, 20, 14), focusOut(900, 0, 0), ev(Event::kButtonRelease, 20, 14)}, 0},
        {"the grab's own focus change is no loss",
         {ev(Event::kMotion, 20, 14), focusOut(900, 1, 0), ev(Event::kButtonRelease, 20, 14)},
         1},
    };
    for (const Case& c : cases) {
        MenuEditor e;
        EXPECT_EQ(e.run(c.script), c.tag) << c.what;
        // Every popup is gone and the grab given back.
        ASSERT_FALSE(e.screen.popups.empty()) << c.what;
        for (const Popup& p : e.screen.popups) EXPECT_TRUE(p.destroyed) << c.what;
        EXPECT_EQ(e.screen.grabsReleased, 1) << c.what;
    }
}

TEST(X11Menu, OpensAtTheClickAndSubmenusBesideTheirItem) {
    int firstWidth = 0;
    {
        MenuEditor e;
        // Onto More: its submenu opens.
        EXPECT_EQ(e.run({ev(Event::kMotion, 20, 60)}), 0);
        ASSERT_EQ(e.screen.popups.size(), 2u);
        const Popup& first = e.screen.popups[0];
        EXPECT_EQ(first.x, 10);
        EXPECT_EQ(first.y, 12);
        EXPECT_TRUE(first.grab);
        EXPECT_EQ(first.height, 4 + 20 + 20 + 9 + 20 + 20 + 20 + 4);
        EXPECT_GE(first.width, OX_X11MenuPresenter::kMinimumWidth);
        const Popup& sub = e.screen.popups[1];
        EXPECT_FALSE(sub.grab);
        EXPECT_EQ(sub.x, first.x + first.width - 2);
        EXPECT_EQ(sub.y, first.y + 53 - 4);
        firstWidth = first.width;
    }
    // Into the submenu (grab coordinates: right of the first menu) onto Deep.
    MenuEditor f;
    EXPECT_EQ(f.run({ev(Event::kMotion, 20, 60), ev(Event::kMotion, firstWidth + 10, 60),
                     ev(Event::kButtonRelease, firstWidth + 10, 60)}),
              5);
}

// A menu a press opened takes that press's release: afterwards the
// pointer's rest is a rest again (values show) and the next press counts,
// also when the menu was dismissed.
TEST(X11Menu, AfterAMenuThePointersRestAndTheNextPressCountAgain) {
    for (const bool choose : {true, false}) {
        WindowEditor e;
        ASSERT_TRUE(e.window->attach(77));
        e.vm->logMoves = true;
        int32_t tag = -1;
        e.vm->onPress = [&] { tag = platform::x11::runNativeMenu(kMenu, 9, 0, 0, 0, e.window->getMenuPresenter()); };
        e.send(Event::kButtonPress, 10, 12, 3);
        modal::hostCall([&] { e.window->dispatch(); });
        ASSERT_TRUE(modal::isParked());
        e.connection->events = choose ? std::vector<Event>{ev(Event::kMotion, 20, 14), ev(Event::kButtonRelease, 20, 14)}
                                      : std::vector<Event>{ev(Event::kKeyPress, 0, 0, 0, kXkEscape)};
        modal::hostCall({});
        ASSERT_FALSE(modal::isParked());
        EXPECT_EQ(tag, choose ? 1 : 0);
        e.vm->events.clear();
        e.send(Event::kMotion, 25, 20);
        e.send(Event::kButtonPress, 30, 20, 1);
        e.send(Event::kButtonRelease, 30, 20, 1);
        modal::hostCall([&] { e.window->dispatch(); });
        EXPECT_EQ(e.vm->events, (std::vector<std::string>{"move 25,20 m0", "down 30,20 m0", "up 30,20 m0"}))
            << (choose ? "chosen" : "dismissed");
    }
}

// A value menu of 49 entries (a transposition's -24..24) at scale 2 is 1968
// pixels of rows: on a 1080-line screen it goes on in columns, all of it on
// the screen, and an entry of a later column is chosen where it is drawn.
TEST(X11Menu, AMenuTallerThanTheScreenGoesOnInColumnsOnTheScreen) {
    std::vector<std::string> titles;
    std::vector<platform::x11::MenuRow> rows{{"", 0, 0}};
    for (int v = -24; v <= 24; ++v) titles.push_back(std::to_string(v));
    for (const std::string& t : titles) rows.push_back({t.c_str(), 0, 0});
    WindowEditor e(trueColor24(), 2.0f);
    e.screen.displayWidth = 1920, e.screen.displayHeight = 1080;
    e.screen.windowX = 100, e.screen.windowY = 600;  // low on the screen
    ASSERT_TRUE(e.window->attach(77));
    e.send(Event::kButtonPress, 10, 12, 3);
    e.window->dispatch();
    // Onto the first entry of the second column (grab coordinates: the
    // menu's own), then released there.
    const auto choose = [&](int x, int y) {
        e.screen.popups.clear();
        return MenuEditor::runMenu(*e.window, *e.connection, rows.data(), static_cast<int32_t>(rows.size()),
                                   {ev(Event::kMotion, x, y), ev(Event::kButtonRelease, x, y)});
    };
    choose(-1000, -1000);  // nothing chosen: the layout is seen
    ASSERT_EQ(e.screen.popups.size(), 1u);
    const Popup first = e.screen.popups[0];
    EXPECT_LE(first.height, 1080) << "the menu fits the screen's height";
    EXPECT_GE(first.width, 2 * OX_X11MenuPresenter::kMinimumWidth * 2) << "in two columns or more";
    EXPECT_GE(e.screen.windowY + first.y, 0) << "not above the screen";
    EXPECT_LE(e.screen.windowY + first.y + first.height, 1080) << "moved up onto the screen";
    EXPECT_LE(e.screen.windowX + first.x + first.width, 1920);
    // Rows of 40 pixels from 8: a column holds (1080 - 16) / 40 = 26 of them.
    const int perColumn = (1080 - 16) / 40;
    const int columnWidth = first.width / ((49 + perColumn - 1) / perColumn);
    const int32_t tag = choose(columnWidth + 20, 8 + 20);
    EXPECT_EQ(tag, perColumn + 1) << "the first entry of the second column (tags count from 1)";
}

TEST(X11Menu, TheMenuIsDrawnWithItsLabels) {
    MenuEditor e;
    // Leaves More lit (its submenu open) when the events run out.
    e.run({ev(Event::kMotion, 20, 60)});
    ASSERT_GE(e.screen.popups.size(), 1u);
    EXPECT_TRUE(matchesPopup(e.screen.popups[0], "x11/popup_menu.png"));
}

// Asks in a host call, which returns with the box open; the next call
// reads the script (pointer events in the box's window), and an answer
// resumes the asker. A box still open then is dismissed (-1).
int ask(WindowEditor& e, OX_X11AlertPresenter& alerts, const platform::x11::Alert& alert, std::vector<Event> script) {
    int answer = -2;
    bool returned = false;
    modal::hostCall([&] {
        answer = alerts.present(alert);
        returned = true;
    });
    EXPECT_FALSE(returned) << "the host call came back with the box open";
    const unsigned long box = e.screen.popups.back().id;
    for (Event& event : script)
        if (event.type != Event::kKeyPress) event.window = box;
    e.connection->events = script;
    modal::hostCall({});
    if (!returned) e.window->closePopups(false);
    EXPECT_TRUE(returned);
    return answer;
}

TEST(X11Alert, ButtonsReturnAndEscapeAnswer) {
    const platform::x11::Alert alert{"Delete preset", "The preset \"Warm Pad\" will be moved to the trash.",
                                       {"Delete", "Cancel"}, 0};
    WindowEditor e;
    ASSERT_TRUE(e.window->attach(77));
    auto* alerts = static_cast<OX_X11AlertPresenter*>(e.window->getAlertPresenter());
    // Escape: no button. The layout is known afterwards.
    EXPECT_EQ(ask(e, *alerts, alert, {ev(Event::kKeyPress, 0, 0, 0, kXkEscape)}), -1);
    const std::vector<OX_Rect> buttons = alerts->getButtonRects();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_GT(buttons[0].x, buttons[1].x);  // the default rightmost
    const Popup& shown = e.screen.popups[0];
    EXPECT_FALSE(shown.grab) << "the rest of the desktop keeps its pointer";
    EXPECT_TRUE(shown.destroyed);
    // Centred across the editor's window (40 pixels wide: at its left edge).
    EXPECT_EQ(shown.x, 0);
    EXPECT_TRUE(matchesPopup(shown, "x11/alert.png"));

    const auto at = [](const OX_Rect& r) { return std::pair{static_cast<int>(r.x + r.w / 2), static_cast<int>(r.y + r.h / 2)}; };
    const auto [cx, cy] = at(buttons[1]);
    const auto [dx, dy] = at(buttons[0]);
    struct Case {
        std::vector<Event> script;
        int answer;
    };
    const Case cases[] = {
        {{ev(Event::kButtonPress, cx, cy), ev(Event::kButtonRelease, cx, cy)}, 1},
        // Pressed on one button, released elsewhere: nothing; then Return.
        {{ev(Event::kButtonPress, dx, dy), ev(Event::kButtonRelease, 1, 1), ev(Event::kKeyPress, 0, 0, 0, kXkReturn)},
         0},
        // Still open when the editor hides: dismissed.
        {{ev(Event::kButtonPress, 1, 1), ev(Event::kButtonRelease, cx, cy)}, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(ask(e, *alerts, alert, c.script), c.answer);
    EXPECT_EQ(e.screen.grabsReleased, 0) << "no box took a grab";
    EXPECT_EQ(alerts->openCount(), 0u);
}

// While a box waits, the editor is modal: its clicks and keys reach no
// control (a key goes to the box), its exposed pictures are put back; the
// asker goes on only with the answer.
TEST(X11Alert, TheEditorWaitsBehindTheBoxAndGoesOnWithItsAnswer) {
    const platform::x11::Alert alert{"Replace?", "Replace it?", {"Replace", "Skip"}, 0};
    WindowEditor e;
    ASSERT_TRUE(e.window->attach(77));
    auto* alerts = static_cast<OX_X11AlertPresenter*>(e.window->getAlertPresenter());
    std::vector<std::string> order;
    modal::hostCall([&] {
        order.push_back("ask");
        order.push_back("answer " + std::to_string(alerts->present(alert)));
    });
    order.push_back("host goes on");
    ASSERT_TRUE(modal::isParked());
    e.vm->events.clear();
    const size_t puts = e.screen.puts.size();
    e.send(Event::kButtonPress, 10, 10, 1);
    e.send(Event::kButtonRelease, 10, 10, 1);
    e.send(Event::kExpose, 0, 0);
    e.connection->events.back().width = 40, e.connection->events.back().height = 30;
    modal::hostCall([&] { order.push_back("not while parked"); });
    EXPECT_TRUE(e.vm->events.empty()) << "the editor's input waits with the asker";
    EXPECT_GT(e.screen.puts.size(), puts) << "the exposed editor is put back";
    EXPECT_TRUE(modal::isParked());
    e.send(Event::kKeyPress, 0, 0, 0, 0, kXkReturn);
    modal::hostCall({});
    EXPECT_FALSE(modal::isParked());
    EXPECT_EQ(order, (std::vector<std::string>{"ask", "host goes on", "answer 0"}));
    EXPECT_TRUE(e.vm->events.empty());

    // Outside a host call nothing can wait: the box is shown, -1 comes at
    // once, and the box closes when the user answers it.
    EXPECT_EQ(alerts->present(alert), -1);
    EXPECT_EQ(alerts->openCount(), 1u);
    Event press = ev(Event::kButtonPress, 0, 0), release = ev(Event::kButtonRelease, 0, 0);
    const OX_Rect b = alerts->getButtonRects()[1];
    press.x = release.x = static_cast<int>(b.x + 2), press.y = release.y = static_cast<int>(b.y + 2);
    press.window = release.window = e.screen.popups.back().id;
    e.connection->events = {press, release};
    e.window->dispatch();
    EXPECT_EQ(alerts->openCount(), 0u);
    EXPECT_TRUE(e.screen.popups.back().destroyed);
}

}  // namespace

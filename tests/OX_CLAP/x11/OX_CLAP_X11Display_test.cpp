// The editor in a real X window: each test starts its own Xvfb, plays the
// host (a top-level window the editor is embedded in, the host's main loop
// serving the editor's descriptor and timers) and checks what a user would
// see and do: the picture on the screen, a drag on a knob and Ctrl+Z.
//
// Nothing here waits for a fixed time: every check polls the display and
// pumps the host until the condition holds, with a generous bound.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "XServer.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "platform/cairo/PngCodec.h"

namespace {

using x11_test::RealDisplayTest;

using clap_test::Rig;

constexpr double kBound = 60.0;  // seconds any awaited condition may take

// The English strings in the machine's data folder. Without them the editor
// shows an installation alert, a real popup here that would wait for a click
// and cover the window.
void installEnglishLocale() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    ASSERT_NE(dirs, nullptr);
    const std::string machine = std::string(dirs).substr(0, std::string(dirs).find(':'));
    const boost::filesystem::path folder =
        boost::filesystem::path(machine) / "z-ka" / "Velorin" / "Locale" / "en.zka-locale";
    boost::filesystem::create_directories(folder);
    const std::pair<const char*, const char*> files[] = {
        {"config.json", R"({"type": "zka-locale", "language": "en", "revision": 1})"}, {"strings.json", "{}"}};
    for (const auto& [name, text] : files) {
        FILE* f = std::fopen((folder / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text, f);
        std::fclose(f);
    }
}

// The knob draws nothing without the product's images: colour the main pane
// and a translucent box on it, so the picture has something to compare.
void paintPanes() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    ASSERT_NE(dirs, nullptr);
    const std::string machine = std::string(dirs).substr(0, std::string(dirs).find(':'));
    FILE* f = std::fopen((machine + "/z-ka/Velorin/Scripts/Velorin.txt").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("COLOUR name='brick' rgba='b03a2eff'\n"
               "COLOUR name='glass' rgba='40c0f080'\n"
               "CONTROL type='Pane' name='Box' bounds='20.00 20.00 51.00 33.00' parent='Main' layerMask='ffffffff'\n"
               "PROPERTY value='brick' id='0' name='colours' control='Main'\n"
               "PROPERTY value='glass' id='0' name='colours' control='Box'\n",
               f);
    std::fclose(f);
}

// The host's side of the display: its own connection and the top-level
// window the editor is embedded in.
class X11Host : public RealDisplayTest {
protected:
    X11Host() : RealDisplayTest("1280x1024x24") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(RealDisplayTest::SetUp());
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(installEnglishLocale());
        ASSERT_NO_FATAL_FAILURE(clap_test::installKnobScript());
        ASSERT_NO_FATAL_FAILURE(paintPanes());
    }


    // A mapped top-level window at the screen's origin (there is no window
    // manager, so root and window coordinates agree).
    Window makeParent(uint32_t width, uint32_t height) {
        const int screen = DefaultScreen(display);
        parent = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                     BlackPixel(display, screen), WhitePixel(display, screen));
        XMapWindow(display, parent);
        XSync(display, False);
        return parent;
    }

    // The editor's window: the only child of the host's window.
    Window editorWindow() {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display, parent, &root, &up, &children, &count) && count == 1) found = children[0];
        if (children) XFree(children);
        return found;
    }

    // Opens the editor in the host's window through the gui extension.
    void embed(Rig& rig, uint32_t& width, uint32_t& height, double scale = 1.0) {
        const auto* gui = rig.ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
        ASSERT_NE(gui, nullptr);
        const clap_plugin_t* p = rig.host->plugin();
        ASSERT_TRUE(gui->set_scale(p, scale));
        ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
        ASSERT_TRUE(gui->get_size(p, &width, &height));
        ASSERT_LE(width, 1280u);
        ASSERT_LE(height, 1024u);
        attach(rig, width, height);
    }

    // Embeds the editor created already in a host window of `width` x
    // `height` pixels and shows it.
    void attach(Rig& rig, uint32_t width, uint32_t height) {
        const auto* gui = rig.ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
        const clap_plugin_t* p = rig.host->plugin();
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = makeParent(width, height);
        ASSERT_TRUE(gui->set_parent(p, &window));
        ASSERT_TRUE(gui->show(p));
        // Pointer events reach a window only once it is viewable: a busy
        // machine may still be mapping it when the window first exists.
        ASSERT_TRUE(rig.host->pumpUntil([&] { return editorViewable(); }, kBound));
    }

    bool editorViewable() {
        const Window editor = editorWindow();
        XWindowAttributes attributes{};
        return editor != 0 && XGetWindowAttributes(display, editor, &attributes) &&
               attributes.map_state == IsViewable;
    }

    void destroy(Rig& rig) {
        const auto* gui = rig.ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
        gui->destroy(rig.host->plugin());
    }

    // The largest per-channel difference between the editor's window on the
    // screen and `expected` (premultiplied R,G,B,A: the window shows the
    // surface over black); 256 when the window cannot be read.
    int differenceFrom(const platform::cairo::RGBAImage& expected, std::string& where) {
        const Window window = editorWindow();
        XWindowAttributes attributes{};
        if (!window || !XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
            return 256;
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(expected.width),
                                  static_cast<unsigned>(expected.height), AllPlanes, ZPixmap);
        if (!image) return 256;
        auto shiftOf = [](unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) mask >>= 1, ++shift;
            return shift;
        };
        const unsigned long masks[3] = {image->red_mask, image->green_mask, image->blue_mask};
        int worst = 0;
        for (int y = 0; y < expected.height; ++y)
            for (int x = 0; x < expected.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                const uint8_t* want = &expected.pixels[(static_cast<size_t>(y) * expected.width + x) * 4];
                for (int c = 0; c < 3; ++c) {
                    const int got = static_cast<int>((pixel & masks[c]) >> shiftOf(masks[c]));
                    const int d = std::abs(got - want[c]);
                    if (d > worst) {
                        worst = d;
                        where = "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                                std::to_string(c) + ": screen " + std::to_string(got) + ", headless " +
                                std::to_string(want[c]);
                    }
                }
            }
        XDestroyImage(image);
        return worst;
    }

    // A pointer or key event as the server's input devices would send it.
    // Each step is flushed and the host's loop runs a little before the next,
    // as under a hand: a busy editor would otherwise read the press and the
    // release in one go and see no movement between them.
    void fakeDrag(Rig& rig, int x, int fromY, int toY) {
        const auto settle = [&] {
            XFlush(display);
            rig.host->pumpUntil([] { return false; }, 0.03);
        };
        XTestFakeMotionEvent(display, DefaultScreen(display), x, fromY, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        settle();
        const int step = fromY < toY ? 10 : -10;
        for (int y = fromY + step; step > 0 ? y <= toY : y >= toY; y += step) {
            XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
            settle();
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        settle();
    }

    void fakeChord(KeySym modifier, KeySym key) {
        const KeyCode m = XKeysymToKeycode(display, modifier), k = XKeysymToKeycode(display, key);
        ASSERT_NE(m, 0);
        ASSERT_NE(k, 0);
        XTestFakeKeyEvent(display, m, True, CurrentTime);
        XTestFakeKeyEvent(display, k, True, CurrentTime);
        XTestFakeKeyEvent(display, k, False, CurrentTime);
        XTestFakeKeyEvent(display, m, False, CurrentTime);
        XFlush(display);
    }
};

// The picture the headless editor draws of the same script at that host
// scale, as the window would show it.
platform::cairo::RGBAImage headlessPicture(double scale = 1.0) {
    platform::cairo::RGBAImage picture;
    Rig rig;
    const auto* editor = rig.ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
    if (!editor) return picture;
    const clap_plugin_t* p = rig.host->plugin();
    uint32_t w = 0, h = 0;
    if (!editor->open(p, scale, &w, &h)) return picture;
    for (int i = 0; i < 40; ++i) editor->advance(p, 1.0 / 60.0);
    const std::string path = ::testing::TempDir() + "/x11-headless.png";
    if (editor->write_png(p, path.c_str()) && platform::cairo::readPngFile(path, picture))
        platform::cairo::premultiplyPixels(picture.pixels.data(), picture.pixels.size() / 4);
    ::unlink(path.c_str());
    return picture;
}

TEST_F(X11Host, TheEmbeddedEditorShowsTheHeadlessPicture) {
    const platform::cairo::RGBAImage expected = headlessPicture();
    ASSERT_GT(expected.width, 0) << "the headless editor drew nothing";
    // A blank picture would match a window that shows nothing.
    size_t differing = 0;
    for (size_t i = 4; i < expected.pixels.size(); i += 4)
        differing += std::memcmp(&expected.pixels[i], &expected.pixels[0], 4) != 0;
    ASSERT_GT(differing, 0u) << "the headless picture is one colour";

    Rig rig;
    uint32_t width = 0, height = 0;
    ASSERT_NO_FATAL_FAILURE(embed(rig, width, height));
    EXPECT_EQ(static_cast<int32_t>(width), expected.width);
    EXPECT_EQ(static_cast<int32_t>(height), expected.height);

    std::string where;
    int worst = 256;
    rig.host->pumpUntil([&] { return (worst = differenceFrom(expected, where)) <= 1; }, kBound);
    EXPECT_LE(worst, 1) << "worst pixel " << where;
    destroy(rig);
    EXPECT_EQ(editorWindow(), 0u) << "destroy takes the editor's window away";
}

// At host scale 2 the editor asks for, answers and opens a window of its
// panel's size in the host's pixels, and the window shows all of the panel.
TEST_F(X11Host, AtHostScaleTwoTheWindowShowsTheWholePanel) {
    const platform::cairo::RGBAImage expected = headlessPicture(2.0);
    ASSERT_EQ(expected.width, 800) << "the 400 x 300 point panel in pixels";
    ASSERT_EQ(expected.height, 600);
    Rig rig;
    uint32_t width = 0, height = 0;
    ASSERT_NO_FATAL_FAILURE(embed(rig, width, height, 2.0));
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    std::string where;
    int worst = 256;
    rig.host->pumpUntil([&] { return (worst = differenceFrom(expected, where)) <= 1; }, kBound);
    EXPECT_LE(worst, 1) << "worst pixel " << where;
    // The editor's first ticks ask the host for its size.
    ASSERT_TRUE(rig.host->pumpUntil([&] { return rig.host->resizeRequests.load() > 0; }, kBound));
    rig.host->pumpUntil([] { return false; }, 0.1);
    EXPECT_EQ(rig.host->requestedWidth, width) << "request_resize in the host's pixels";
    EXPECT_EQ(rig.host->requestedHeight, height);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, editorWindow(), &attributes));
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);
    destroy(rig);
}

// A host that changes the scale of an open editor (its window moved to a
// screen of another scale) finds the editor's window at the new size and is
// asked for its own; once it has grown its window, the panel shows whole.
TEST_F(X11Host, ASetScaleOnAnOpenEditorResizesItsWindowAndAsksTheHost) {
    const platform::cairo::RGBAImage expected = headlessPicture(2.0);
    ASSERT_EQ(expected.width, 800) << "the 400 x 300 point panel in pixels";
    ASSERT_EQ(expected.height, 600);
    Rig rig;
    uint32_t width = 0, height = 0;
    ASSERT_NO_FATAL_FAILURE(embed(rig, width, height, 1.0));
    ASSERT_EQ(width, 400u);
    // The editor's first ticks ask for the size it has: let them pass.
    ASSERT_TRUE(rig.host->pumpUntil([&] { return rig.host->resizeRequests.load() > 0; }, kBound));

    const auto* gui = rig.ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
    const clap_plugin_t* p = rig.host->plugin();
    ASSERT_TRUE(gui->set_scale(p, 2.0));
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    EXPECT_TRUE(rig.host->pumpUntil([&] { return rig.host->requestedWidth == 800u; }, kBound))
        << "the host was not asked for the new size";
    EXPECT_EQ(rig.host->requestedHeight, 600u);
    XWindowAttributes attributes{};
    EXPECT_TRUE(rig.host->pumpUntil(
        [&] {
            return XGetWindowAttributes(display, editorWindow(), &attributes) && attributes.width == 800 &&
                   attributes.height == 600;
        },
        kBound))
        << "the editor's window stayed " << attributes.width << " x " << attributes.height;

    XResizeWindow(display, parent, 800, 600);
    XSync(display, False);
    std::string where;
    int worst = 256;
    rig.host->pumpUntil([&] { return (worst = differenceFrom(expected, where)) <= 1; }, kBound);
    EXPECT_LE(worst, 1) << "worst pixel " << where;
    destroy(rig);
}

// The knob's parameter as the host sees it after a flush.
struct Tune {
    const clap_plugin_params_t* params = nullptr;
    clap_param_info_t info{};

    explicit Tune(const Rig& rig) {
        params = rig.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
        if (!params) return;
        const clap_plugin_t* p = rig.host->plugin();
        for (uint32_t i = 0; i < params->count(p); ++i)
            if (params->get_info(p, i, &info) && std::string(info.name) == "Osc1 | Tune") return;
        info = clap_param_info_t{};
    }
    double value(const Rig& rig) const {
        rig.host->flushParams(claphost::EventList());
        double now = 0.0;
        return params->get_value(rig.host->plugin(), info.id, &now) ? now : -1e300;
    }
};

// A drag up from the knob's centre, made by the server's own pointer, turns
// the knob; Ctrl+Z, which the editor reads as Command-Z, takes it back.
TEST_F(X11Host, AKnobDragTurnsTheKnobAndCtrlZUndoesIt) {
    Rig rig;
    const Tune tune(rig);
    ASSERT_STREQ(tune.info.name, "Osc1 | Tune");
    const platform::cairo::RGBAImage expected = headlessPicture();
    ASSERT_GT(expected.width, 0) << "the headless editor drew nothing";
    uint32_t width = 0, height = 0;
    ASSERT_NO_FATAL_FAILURE(embed(rig, width, height));
    // Input is sent once the editor shows its picture: a busy machine may
    // map the window before the editor has set up its controls.
    std::string where;
    ASSERT_TRUE(rig.host->pumpUntil([&] { return differenceFrom(expected, where) <= 1; }, kBound)) << where;
    const double before = tune.value(rig);
    EXPECT_DOUBLE_EQ(before, tune.info.default_value);

    // The knob is 60 x 60 points at (100, 100); scale 1, window at the origin.
    fakeDrag(rig, 130, 130, 90);
    double turned = before;
    EXPECT_TRUE(rig.host->pumpUntil([&] { return (turned = tune.value(rig)) != before; }, kBound))
        << "the drag did not move the parameter";
    // The gesture's undo step is closed on the editor's own ticks after the
    // release: let a few run before the key.
    rig.host->pumpUntil([] { return false; }, 0.2);

    fakeChord(XK_Control_L, XK_z);
    double now = turned;
    EXPECT_TRUE(rig.host->pumpUntil([&] { return (now = tune.value(rig)) == before; }, kBound))
        << "Ctrl+Z left the parameter at " << now << " (before the drag " << before << ")";
    destroy(rig);
}

// The desktop's resources as xrdb leaves them on the root window, read by
// every client that connects afterwards.
void setDesktopResources(Display* display, const std::string& resources) {
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.data()), static_cast<int>(resources.size()));
    XSync(display, False);
}

// A Qt 6 host on a desktop at Xft.dpi 192: Qt's library in the process (it
// stays, harmless to the other tests, whose displays have no resolution
// set) and the resolution on this test's display.
class QtHostAtScaleTwo : public X11Host {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(X11Host::SetUp());
        if (IsSkipped()) return;
        if (!dlopen("libQt6Gui.so.6", RTLD_LAZY | RTLD_LOCAL)) GTEST_SKIP() << "Qt 6 is not installed";
        setDesktopResources(display, "Xft.antialias:\t1\nXft.dpi:\t192\n");
    }

    // The editor's window has the picture's size and, once the editor has
    // painted, shows it.
    void expectWindowShows(Rig& rig, const platform::cairo::RGBAImage& expected) {
        XWindowAttributes attributes{};
        ASSERT_TRUE(XGetWindowAttributes(display, editorWindow(), &attributes));
        EXPECT_EQ(attributes.width, expected.width);
        EXPECT_EQ(attributes.height, expected.height);
        std::string where;
        int worst = 256;
        rig.host->pumpUntil([&] { return (worst = differenceFrom(expected, where)) <= 1; }, kBound);
        EXPECT_LE(worst, 1) << "worst pixel " << where;
    }
};

// The host never calls set_scale and makes its window twice the size it
// hears, as Qt at scale 2 does: the editor reports its size in view points
// and fills that window with its panel drawn at scale 2.
TEST_F(QtHostAtScaleTwo, WithoutAHostScaleTheEditorFillsTheScaledWindowSharp) {
    const platform::cairo::RGBAImage expected = headlessPicture(2.0);
    ASSERT_EQ(expected.width, 800) << "the 400 x 300 point panel in pixels";
    ASSERT_EQ(expected.height, 600);
    Rig rig;
    const auto* gui = rig.ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    const clap_plugin_t* p = rig.host->plugin();
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    EXPECT_EQ(width, 400u);
    EXPECT_EQ(height, 300u);
    ASSERT_NO_FATAL_FAILURE(attach(rig, 2 * width, 2 * height));
    expectWindowShows(rig, expected);
    destroy(rig);
}

// The host's set_scale wins over its toolkit's scale, also when it comes
// after create has taken the toolkit's: the host then speaks device pixels.
TEST_F(QtHostAtScaleTwo, TheHostsScaleWins) {
    const platform::cairo::RGBAImage expected = headlessPicture(1.0);
    ASSERT_EQ(expected.width, 400);
    Rig rig;
    const auto* gui = rig.ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    const clap_plugin_t* p = rig.host->plugin();
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(gui->set_scale(p, 1.0));
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    EXPECT_EQ(width, 400u);
    EXPECT_EQ(height, 300u);
    ASSERT_NO_FATAL_FAILURE(attach(rig, width, height));
    expectWindowShows(rig, expected);
    destroy(rig);

    // A second editor of the same instance keeps the host's scale, and a
    // host's scale of 2 is heard in device pixels.
    ASSERT_TRUE(gui->set_scale(p, 2.0));
    ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE(gui->get_size(p, &width, &height));
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    destroy(rig);
}

}  // namespace

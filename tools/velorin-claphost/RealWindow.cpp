#include "RealWindow.h"

#include <cstdio>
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

bool RealWindow::open(double scale, std::string* error, int x, int y) {
    close();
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
    editor_ = true;
    if (!gui->get_size(plugin, &width_, &height_) || !width_ || !height_) return fail("the editor has no size");
    const int screen = DefaultScreen(d);
    x_ = x, y_ = y;
    window_ = XCreateSimpleWindow(d, RootWindow(d, screen), x, y, width_, height_, 0, BlackPixel(d, screen),
                                  WhitePixel(d, screen));
    XStoreName(d, window_, "velorin-claphost");
    XMapWindow(d, window_);
    XSync(d, False);
    clap_window_t parent{};
    parent.api = CLAP_WINDOW_API_X11;
    parent.x11 = window_;
    if (!gui->set_parent(plugin, &parent)) return fail("set_parent failed");
    if (!gui->show(plugin)) return fail("show failed");
    host_.pump(0.2);
    return true;
}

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
    XTestFakeMotionEvent(dpy(display_), DefaultScreen(dpy(display_)), x_ + x, y_ + y, CurrentTime);
    XFlush(dpy(display_));
    host_.pump(settle);
}

void RealWindow::click(int x, int y, int button, double settle) {
    if (!display_) return;
    move(x, y);
    XTestFakeButtonEvent(dpy(display_), static_cast<unsigned>(button), True, CurrentTime);
    XFlush(dpy(display_));
    host_.pump(0.03);
    XTestFakeButtonEvent(dpy(display_), static_cast<unsigned>(button), False, CurrentTime);
    XFlush(dpy(display_));
    host_.pump(settle);
}

void RealWindow::key(const std::string& name, double settle) {
    if (!display_) return;
    const KeySym sym = XStringToKeysym(name.c_str());
    const KeyCode code = sym ? XKeysymToKeycode(dpy(display_), sym) : 0;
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
    XImage* image = XGetImage(d, RootWindow(d, DefaultScreen(d)), x_, y_, width_, height_, AllPlanes, ZPixmap);
    if (!image) return false;
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<size_t>(width_) * height_ * 3);
    for (uint32_t y = 0; y < height_; ++y)
        for (uint32_t x = 0; x < width_; ++x) {
            const unsigned long p = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
            rgb.push_back(static_cast<unsigned char>(p >> 16)), rgb.push_back(static_cast<unsigned char>(p >> 8));
            rgb.push_back(static_cast<unsigned char>(p));
        }
    XDestroyImage(image);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%u %u\n255\n", width_, height_);
    const bool ok = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace claphost

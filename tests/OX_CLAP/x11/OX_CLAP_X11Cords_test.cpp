// A patch cord drawn in the real X window: the product skin embedded in a
// host's top-level window on a private Xvfb, the server's own pointer
// dragged from Oscillator 1's output socket to Filter 2's input socket.
//
// Nothing waits for a fixed time: every check pumps the host until the
// condition holds, with a generous bound.
#include <gtest/gtest.h>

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

#include "ClapTestKit.h"
#include "XServer.h"
#include "OX_View/Controls/grid/OX_View_Wires.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "platform/x11/view/OX_X11ViewMan.h"

namespace x11_cords {
namespace {

using x11_test::RealDisplayTest;

using clap_test::MachineFolder;
using clap_test::Rig;

constexpr double kBound = 60.0;  // seconds any awaited condition may take

class X11Cords : public RealDisplayTest {
protected:
    // The editor in a mapped top-level window at the screen's origin (no
    // window manager: root and window coordinates agree), at scale 1.
    void embed(Rig& rig) {
        const auto* gui = rig.ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
        ASSERT_NE(gui, nullptr);
        const clap_plugin_t* p = rig.host->plugin();
        ASSERT_TRUE(gui->set_scale(p, 1.0));
        ASSERT_TRUE(gui->create(p, CLAP_WINDOW_API_X11, false));
        uint32_t width = 0, height = 0;
        ASSERT_TRUE(gui->get_size(p, &width, &height));
        ASSERT_LE(width, 1920u);
        ASSERT_LE(height, 1200u);
        const int screen = DefaultScreen(display);
        parent = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                     BlackPixel(display, screen), WhitePixel(display, screen));
        XMapWindow(display, parent);
        XSync(display, False);
        clap_window_t window{};
        window.api = CLAP_WINDOW_API_X11;
        window.x11 = parent;
        ASSERT_TRUE(gui->set_parent(p, &window));
        ASSERT_TRUE(gui->show(p));
        ASSERT_TRUE(rig.host->pumpUntil([&] { return editorViewable(); }, kBound));
    }

    bool editorViewable() {
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        Window editor = 0;
        if (XQueryTree(display, parent, &root, &up, &children, &count) && count == 1) editor = children[0];
        if (children) XFree(children);
        XWindowAttributes attributes{};
        return editor != 0 && XGetWindowAttributes(display, editor, &attributes) &&
               attributes.map_state == IsViewable;
    }

    // The server's pointer pressed at one point, moved in steps and released
    // at another; the host's loop runs between the steps, as under a hand.
    void fakeDrag(Rig& rig, int x0, int y0, int x1, int y1) {
        const auto settle = [&] {
            XFlush(display);
            rig.host->pumpUntil([] { return false; }, 0.03);
        };
        XTestFakeMotionEvent(display, DefaultScreen(display), x0, y0, CurrentTime);
        settle();
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        settle();
        constexpr int kSteps = 16;
        for (int i = 1; i <= kSteps; ++i) {
            XTestFakeMotionEvent(display, DefaultScreen(display), x0 + (x1 - x0) * i / kSteps,
                                 y0 + (y1 - y0) * i / kSteps, CurrentTime);
            settle();
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        settle();
    }
};

TEST_F(X11Cords, ACordDrawnWithThePointerSetsTheInputsSource) {
    MachineFolder machine;
    Rig rig;
    ASSERT_NE(rig.plugin, nullptr);
    Velorin_AudioMan& engine = rig.engine();
    const int32_t input = engine.findParameterIndex("Filt2", "FMSrc");
    ASSERT_GE(input, 0);
    ASSERT_EQ(engine.getParameterValue(input, false), 0.0f);
    ASSERT_NO_FATAL_FAILURE(embed(rig));

    // The sockets' places once the editor has built its controls.
    const auto find = [&](const char* name) -> OX_ViewControl* {
        OX_X11ViewMan* vm = rig.plugin->getEditorViewMan();
        OX_ViewControl* root = vm ? vm->getRootControl() : nullptr;
        return root ? dynamic_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(root, name)) : nullptr;
    };
    ASSERT_TRUE(rig.host->pumpUntil([&] { return find("Wire@Osc1") && find("Filt2FMSrc"); }, kBound));
    // Let the first paint and the wire boss's set-up ticks run.
    rig.host->pumpUntil([] { return false; }, 0.5);
    const OX_Rect from = *find("Wire@Osc1")->getRect(), to = *find("Filt2FMSrc")->getRect();

    fakeDrag(rig, static_cast<int>(from.x + from.w / 2), static_cast<int>(from.y + from.h / 2),
             static_cast<int>(to.x + to.w / 2), static_cast<int>(to.y + to.h / 2));
    // The host's flushes apply the editor's value to the engine.
    float now = 0.0f;
    EXPECT_TRUE(rig.host->pumpUntil(
        [&] {
            rig.host->flushParams(claphost::EventList());
            return (now = engine.getParameterValue(input, false)) == 8.0f;
        },
        kBound))
        << "Filter 2's input source is " << now << ", not Osc1 (8)";
    auto* socket = dynamic_cast<OX_View_WireIn*>(find("Filt2FMSrc"));
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->getSource(), find("Wire@Osc1")) << "no cord is drawn from Osc1's socket";
    rig.ext<clap_plugin_gui_t>(CLAP_EXT_GUI)->destroy(rig.host->plugin());
}

}  // namespace
}  // namespace x11_cords

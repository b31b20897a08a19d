// The product editor's size as a HiDPI host sees it, through the gui
// extension and the test hook: at host scales 1, 1.5 and 2, for the size the
// editor opens at, a size chosen from the background menu and one chosen
// with the header's GUI SIZE knob, the size the editor asks the host for,
// the size it answers and its surface are the same host pixels, and a host
// that grants the request shows the whole panel. The knob's size is kept
// when the editor opens again.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "ClapTestKit.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_View/Controls/value/OX_View_KnobInt.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_SharedTables.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/OX_X11ViewMan.h"

// Named, not anonymous: the test program is built in unity batches.
namespace clap_editor_size {


using clap_test::MachineFolder;
using clap_test::Rig;

constexpr double kTick = 1.0 / 60.0;

struct HiDpiEditor {
    explicit HiDpiEditor(double hostScale) : scale(hostScale) {
        rig = std::make_unique<Rig>();
        if (!rig->plugin) return;
        editor = rig->ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
        gui = rig->ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
        p = rig->host->plugin();
        open();
    }
    void open() {
        opened = editor && gui && editor->open(p, scale, nullptr, nullptr);
        if (opened) advance(0.5);
    }
    void close() { gui->destroy(p); }
    void advance(double seconds) {
        // As a host does: the flushes the plug-in asks for are served.
        for (double left = seconds; left > 1e-9; left -= kTick) {
            editor->advance(p, std::min(left, kTick));
            rig->host->pumpOnce();
            rig->host->flushParams(claphost::EventList());
        }
    }
    OX_X11ViewMan* vm() const { return rig->plugin->getEditorViewMan(); }
    OX_X11EditorView* view() const { return rig->plugin->getEditorView(); }
    // The host pixels of the panel at the editor's interface scale `f`.
    std::pair<uint32_t, uint32_t> pixelsAt(float f) const {
        const OX_Rect& r = *vm()->getRootControl()->getRect();
        const auto side = [&](float units) {
            return static_cast<uint32_t>(std::floor(std::floor(units * f) * scale + 1e-3));
        };
        return {side(r.w), side(r.h)};
    }
    // A surface pixel (x, y) in host pixels of a point of the GUI.
    std::pair<double, double> pixel(float x, float y) const {
        const double s = vm()->getScale() * scale;
        return {x * s, y * s};
    }
    void press(double x, double y, uint32_t button = 1) {
        editor->mouse(p, VELORIN_TEST_EDITOR_PRESS, x, y, button, 0);
    }
    void release(double x, double y, uint32_t button = 1) {
        editor->mouse(p, VELORIN_TEST_EDITOR_RELEASE, x, y, button, 0);
        advance(4 * kTick);
    }

    double scale;
    std::unique_ptr<Rig> rig;
    const velorin_test_editor_t* editor = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
    const clap_plugin_t* p = nullptr;
    bool opened = false;
};

// A point of the editor's background: the main pane with no control on it.
bool backgroundPoint(HiDpiEditor& ed, float& x, float& y) {
    OX_ViewControl* root = ed.vm()->getRootControl();
    for (float py = 200; py < 900; py += 7)
        for (float px = 1; px < 12; px += 1) {
            const vec2 at{px, py};
            OX_ViewControl* hit = root->getControlInPoint(&at, false, nullptr);
            if (hit && std::string(hit->getName()) == "Main") {
                x = px, y = py;
                return true;
            }
        }
    return false;
}

// The control the header's GUI SIZE knob is: the one bound to the GUI size step.
OX_View_KnobInt* guiSizeKnob(HiDpiEditor& ed) {
    OX_View_Interface* vi = ed.vm()->getViewInterface();
    const ParamInfo* step = vi->findParameter("PCore", "GScale");
    if (!step) return nullptr;
    for (const auto& [control, port] : vi->getConnectedControls(step->ParamID, false))
        if (auto* knob = dynamic_cast<OX_View_KnobInt*>(control); knob && port == 0) return knob;
    return nullptr;
}

// The size the editor asked for, answers and shows agree with the panel at
// interface scale `f`, and the panel reaches every edge of the surface.
void expectWholePanel(HiDpiEditor& ed, float f, const std::string& when) {
    SCOPED_TRACE(when + " at host scale " + std::to_string(ed.scale));
    EXPECT_FLOAT_EQ(ed.vm()->getScale(), f);
    const auto [w, h] = ed.pixelsAt(f);
    uint32_t gw = 0, gh = 0;
    ASSERT_TRUE(ed.gui->get_size(ed.p, &gw, &gh));
    EXPECT_EQ(gw, w);
    EXPECT_EQ(gh, h);
    EXPECT_EQ(static_cast<uint32_t>(ed.view()->getSurfaceWidth()), w);
    EXPECT_EQ(static_cast<uint32_t>(ed.view()->getSurfaceHeight()), h);
    EXPECT_EQ(ed.rig->host->requestedWidth, w) << "request_resize in the host's pixels";
    EXPECT_EQ(ed.rig->host->requestedHeight, h);
    clap_gui_resize_hints_t hints{};
    ASSERT_TRUE(ed.gui->get_resize_hints(ed.p, &hints)) << "the host learns what the editor allows";
    EXPECT_FALSE(hints.can_resize_horizontally);
    EXPECT_FALSE(hints.can_resize_vertically);
    EXPECT_EQ(hints.aspect_ratio_width, w);
    EXPECT_EQ(hints.aspect_ratio_height, h);
    uint32_t aw = 2 * w + 7, ah = h / 2;
    EXPECT_TRUE(ed.gui->adjust_size(ed.p, &aw, &ah));
    EXPECT_EQ(aw, w);
    EXPECT_EQ(ah, h);
    // The whole panel is painted: its corners are opaque.
    const uint8_t* pixels = ed.view()->getSurfacePixels();
    const auto alpha = [&, w = w](uint32_t x, uint32_t y) { return pixels[(static_cast<size_t>(y) * w + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 255);
    EXPECT_EQ(alpha(w - 1, 0), 255);
    EXPECT_EQ(alpha(0, h - 1), 255);
    EXPECT_EQ(alpha(w - 1, h - 1), 255);
}

std::string sizeEntry(HiDpiEditor& ed, int32_t step) {
    const auto [w, h] = ed.pixelsAt(OX_ViewMan::scaleOfSizeStep(step));
    char text[64];
    std::snprintf(text, sizeof text, "%s - %u x %u", uiScaleNames[step + 5], w, h);
    return text;
}


TEST(ClapEditorSize, HostPixelsAgreeAtEveryHostScaleForTheMenuAndTheGuiSizeKnob) {
    MachineFolder machine;
    for (const double hostScale : {1.0, 1.5, 2.0}) {
        // Each is an editor session: the sanitizer trees take the fractional
        // host scale, whose rounding reaches the most pixel edges; the
        // optimised tree takes all three.
        if (velorin::test::kSanitizerTree && hostScale != 1.5) continue;
        HiDpiEditor ed(hostScale);
        ASSERT_TRUE(ed.opened);
        expectWholePanel(ed, 1.0f, "as it opens");

        // The background menu's entry names the window's size in host pixels.
        float bx = 0, by = 0;
        ASSERT_TRUE(backgroundPoint(ed, bx, by));
        const std::string entry = sizeEntry(ed, 5);  // 150%
        ASSERT_TRUE(ed.editor->answer(ed.p, VELORIN_TEST_EDITOR_MENU, entry.c_str()));
        const auto [mx, my] = ed.pixel(bx, by);
        ed.press(mx, my, 2);
        ed.release(mx, my, 2);
        expectWholePanel(ed, 1.5f, "after the menu's " + entry);

        // GUI SIZE: eight steps down from 150 % is 70 %, shown as such.
        OX_View_KnobInt* knob = guiSizeKnob(ed);
        ASSERT_NE(knob, nullptr) << "the header has a GUI SIZE knob";
        const OX_Rect r = *knob->getRect();
        const float cx = r.x + r.w / 2, cy = r.y + r.h / 2;
        const auto [kx, ky] = ed.pixel(cx, cy);
        const double down = (8 * OX_View_KnobInt::kDefaultStepSize + 4) * 1.5 * hostScale;
        ed.press(kx, ky);
        ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_DRAG, kx, ky + down / 2, 1, 0);
        ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_DRAG, kx, ky + down, 1, 0);
        EXPECT_FLOAT_EQ(ed.vm()->getScale(), 1.5f) << "not while the knob is held";
        EXPECT_EQ(ed.vm()->getStatusInfo(0)->getText(), "70%") << "the knob reads as a size";
        ed.release(kx, ky + down);
        expectWholePanel(ed, 0.7f, "after GUI SIZE");
        EXPECT_EQ(knob->getValue(), -3);
    }
}

TEST(ClapEditorSize, TheGuiSizeKnobsChoiceIsKeptWhenTheEditorOpensAgain) {
    MachineFolder machine;
    HiDpiEditor ed(1.5);
    ASSERT_TRUE(ed.opened);
    OX_View_KnobInt* knob = guiSizeKnob(ed);
    ASSERT_NE(knob, nullptr);
    const OX_Rect r = *knob->getRect();
    const auto [kx, ky] = ed.pixel(r.x + r.w / 2, r.y + r.h / 2);
    const double up = (2 * OX_View_KnobInt::kDefaultStepSize + 4) * 1.5;
    ed.press(kx, ky);
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_DRAG, kx, ky - up, 1, 0);
    ed.release(kx, ky - up);
    expectWholePanel(ed, 1.2f, "after GUI SIZE");

    ed.close();
    ed.open();
    ASSERT_TRUE(ed.opened);
    EXPECT_FLOAT_EQ(ed.vm()->getScale(), 1.2f) << "the instance keeps the size chosen";
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(ed.gui->get_size(ed.p, &w, &h));
    EXPECT_EQ(std::make_pair(w, h), ed.pixelsAt(1.2f));
}

}  // namespace clap_editor_size

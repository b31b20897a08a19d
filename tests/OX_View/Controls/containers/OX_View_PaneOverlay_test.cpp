// A pane whose hit priority is raised makes itself an overlay: drawn after
// the tree. Raised while shown, as an edit panel is when its key opens it,
// it must reach the screen through the ordinary dirty-region painting.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include <functional>
#include <string>

#include "OX_View/Controls/buttons/OX_View_Button.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "OX_View/graphics/OX_Colour.h"

using namespace controltest;

TEST(PaneOverlay, APaneRaisedWhileShownIsPaintedByTheNextPaints) {
    Quiet quiet;
    Bench b(200, 100);
    auto* pane = static_cast<OX_View_Pane*>(OX_View_Pane::create(&b.vm, OX_Rect{20, 20, 60, 40}));
    b.root->addSubControl(pane, OX_ViewControl::kAllLayers, false);
    pane->setEditMode(false);
    auto* green = new OX_Colour(&b.vm, "green", 0x00ff00ffu);
    b.vm.addColour(green);  // owned by the view manager
    pane->setColour(green, 0);  // the background
    pane->setShown(false, OX_ViewControl::kAllLayers, false);
    b.vm.drawRegion(nullptr);
    b.vm.context.clearSurface();

    // Shown the way the edit-panel keys do it: last, shown, raised, redrawn.
    pane->moveToLast();
    pane->setShown(true, OX_ViewControl::kAllLayers, false);
    pane->setHitPriority(100);
    pane->redraw();
    for (int paint = 0; paint < 2; ++paint) b.vm.drawRegion(nullptr);

    OX_SoftwareContext& c = b.vm.context;
    const auto pixel = c.getPixels()[50 * c.getRowLength() + 50];
    EXPECT_EQ(pixel.g, 255);
    EXPECT_EQ(pixel.a, 255);
    EXPECT_GE(b.vm.findOverlay(pane), 0);

    // Lowered again, it is painted with the tree once more.
    pane->setHitPriority(0);
    pane->redraw();
    b.vm.context.clearSurface();
    for (int paint = 0; paint < 2; ++paint) b.vm.drawRegion(nullptr);
    EXPECT_EQ(b.vm.findOverlay(pane), -1);
    EXPECT_EQ(c.getPixels()[50 * c.getRowLength() + 50].g, 255);
}

// Panes a skin hides at start and opens with buttons (the preset browser,
// the MIDI table) are overlays: one open at a time, closed by Escape, by a
// press outside and by their close box.
namespace {

struct OverlayBench : Bench {
    OverlayBench() : Bench(400, 240) {
        for (int i = 0; i < 2; ++i) {
            const std::string n = i == 0 ? "A" : "B";
            panes[i] = add<OX_View_Pane>(OX_Rect{20.0f + 190.0f * static_cast<float>(i), 40, 170, 160},
                                          ("Over" + n).c_str());
            panes[i]->setProperty("hideOnInit", 0, "YES");
            panes[i]->setShown(false, OX_ViewControl::kAllLayers, false);
            // A control inside each overlay.
            inner[i] = new OX_View_Pane(&vm, OX_Rect{30.0f + 190.0f * static_cast<float>(i), 150, 40, 40});
            inner[i]->setName(("Inner" + n).c_str());
            panes[i]->addSubControl(inner[i], OX_ViewControl::kAllLayers, false);
            inner[i]->setEditMode(false);
            openers[i] = add<OX_View_Button>(OX_Rect{20.0f + 60.0f * static_cast<float>(i), 10, 50, 20},
                                             ("Open" + n).c_str());
            openers[i]->setProperty("clientpane", 1, ("Over" + n).c_str());
        }
    }
    void click(float x, float y) {
        press(x, y);
        release(x, y);
        tick();
    }
    void open(int i) { click(45.0f + 60.0f * static_cast<float>(i), 20); }
    bool shown(int i) { return panes[i]->isShown(true); }

    OX_View_Pane* panes[2] = {};
    OX_View_Pane* inner[2] = {};
    OX_View_Button* openers[2] = {};
};

}  // namespace

TEST(PaneOverlay, OneOverlayIsOpenAtATimeAndEscapeAPressOutsideOrItsCloseBoxClosesIt) {
    Quiet quiet;
    OverlayBench b;
    ASSERT_TRUE(b.panes[0]->isOverlayPane());
    EXPECT_FALSE(b.shown(0) || b.shown(1)) << "hidden at start";

    b.open(0);
    ASSERT_TRUE(b.shown(0));
    b.open(1);
    EXPECT_TRUE(b.shown(1));
    EXPECT_FALSE(b.shown(0)) << "opening the second closed the first";
    b.open(1);
    EXPECT_FALSE(b.shown(1)) << "its button closes it again";

    const struct {
        const char* way;
        std::function<void(OverlayBench&, int)> close;
    } ways[] = {
        {"Escape",
         [](OverlayBench& bench, int) {
             EXPECT_TRUE(bench.vm.handleKeyEvent(27, 0));
             bench.tick();
         }},
        {"a press outside", [](OverlayBench& bench, int) { bench.click(200, 225); }},
        {"the close box",
         [](OverlayBench& bench, int i) {
             const OX_Rect box = bench.panes[i]->closeBoxRect();
             bench.click(box.x + box.w / 2, box.y + box.h / 2);
         }},
    };
    for (const auto& w : ways)
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(std::string(w.way) + (i == 0 ? " on A" : " on B"));
            b.open(i);
            ASSERT_TRUE(b.shown(i));
            // A press inside, on its own control, leaves it open.
            b.click(50.0f + 190.0f * static_cast<float>(i), 170);
            EXPECT_TRUE(b.shown(i));
            w.close(b, i);
            EXPECT_FALSE(b.shown(i));
            EXPECT_FALSE(b.openers[i]->isOn()) << "the button follows";
        }
    EXPECT_FALSE(b.vm.handleKeyEvent(27, 0)) << "Escape with nothing open is not taken";

    // A press outside still reaches what it landed on.
    b.open(0);
    auto* other = b.add<OX_View_Button>(OX_Rect{300, 10, 50, 20}, "Other");
    other->setProperty("onValue", 0, "1");
    b.click(325, 20);
    EXPECT_FALSE(b.shown(0));
    EXPECT_TRUE(other->isOn());
}

TEST(PaneOverlay, AnOpenOverlayDrawsItsCloseBoxOverItsChildren) {
    Quiet quiet;
    OverlayBench b;
    auto* dark = new OX_Colour(&b.vm, "dark", 0x202020ffu);
    auto* edge = new OX_Colour(&b.vm, "edge", 0x808080ffu);
    b.vm.addColour(dark);
    b.vm.addColour(edge);
    b.panes[0]->setColour(dark, 0);
    b.panes[0]->setColour(edge, 1);
    b.inner[0]->setColour(edge, 0);
    *b.inner[0]->getRect() = OX_Rect{150, 40, 40, 40};  // under the close box
    b.open(0);
    EXPECT_TRUE(b.golden("overlay_close_box.png"));
    const OX_Rect box = b.panes[0]->closeBoxRect();
    const vec2 centre{box.x + box.w / 2, box.y + box.h / 2};
    EXPECT_EQ(b.root->getControlInPoint(&centre, false, nullptr), b.panes[0]);
}

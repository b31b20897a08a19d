// A pane whose hit priority is raised makes itself an overlay: drawn after
// the tree. Raised while shown, as an edit panel is when its key opens it,
// it must reach the screen through the ordinary dirty-region painting.
#include <gtest/gtest.h>

#include "ControlTestKit.h"
#include "OX_View/Controls/OX_View_Pane.h"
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

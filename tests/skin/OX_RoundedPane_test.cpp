// The "RoundedPane" control type: a pane framed by the editor's shared
// rounded-rectangle shape, made on first use in the skin's default colours.
#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Shape.h"
#include "OrvexFrame/std/LogCapture.h"
#include "skin/OX_ShapeFactory.h"

// Two panes are made through the control factory by type name, and the frame is then looked up by
// its graphic name to show that both panes hold the same pointer.
TEST(RoundedPane, SharesOneFrameShapeInTheDefaultColours) {
    registerSkinGraphicTypes();
    velorin::test::StderrFile quiet;
    OX_ViewMan vm;
    vm.registerControls();
    // Both colours are defined before the first createControl, so they already exist by name when
    // the frame is made.
    vm.readScriptText("COLOUR name='defaultBackground' rgba='3a4458ff'\n"
                      "COLOUR name='defaultBorder' rgba='d0a040ff'\n",
                      1, nullptr);
    // The panes cover x 10 to 130 and 150 to 210, both y 10 to 80, which leaves a 10 px margin on
    // the 220 x 90 surface below.
    const OX_Rect left{10, 10, 120, 70}, right{150, 10, 60, 70};
    OX_ViewControl* a = vm.createControl("RoundedPane", &left);
    OX_ViewControl* b = vm.createControl("RoundedPane", &right);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The cast gives null both for a missing graphic and for one that is no shape, so the next
    // assertion covers both cases.
    auto* frame = dynamic_cast<OX_Shape*>(vm.findGraphic("defaultRoundRect"));
    ASSERT_NE(frame, nullptr);
    EXPECT_STREQ(frame->getTypeName(), "rounded rect");
    EXPECT_EQ(a->getGraphic(0), frame);
    EXPECT_EQ(b->getGraphic(0), frame);  // one shape for every rounded pane
    EXPECT_EQ(frame->getColour(0), vm.findColour("defaultBackground"));
    EXPECT_EQ(frame->getColour(1), vm.findColour("defaultBorder"));
    EXPECT_STREQ(a->getTypeName(), "Pane");

    OX_SoftwareContext c;
    c.setSurfaceSize(220, 90);
    c.setColourComponents(0xE8E4DAFFu);
    c.fillRect(OX_Rect{0, 0, 220, 90});
    a->draw(&c);
    b->draw(&c);
    const velorin::test::SurfaceView view{reinterpret_cast<const uint8_t*>(c.getPixels()), c.getWidth(),
                                          c.getHeight(), c.getRowLength()};
    EXPECT_TRUE(velorin::test::matchesGolden(view, "skin/rounded_panes.png"));
    delete a;
    delete b;
    quiet.text();
}

// A panel of the display, the sliders, the fader box and the record knob
// written, read back and written again.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/displays/OX_View_Display.h"
#include "OX_View/Controls/value/OX_View_FaderBox.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "OX_View/Controls/value/OX_View_RangeSlider.h"
#include "OX_View/Controls/value/OX_View_Rec_Knob.h"
#include "OX_View/Controls/value/OX_View_Slider.h"

using namespace controltest;

// The first panel is built, written to a string and destroyed with its Bench before a second Bench
// reads that string, so the text is the only thing passed between them. Comparing the two written
// texts catches any property that is lost, altered or reordered on the way.
TEST(ValuePanel, EveryValueControlWritesReadsAndWritesAlike) {
    Quiet quiet;
    std::string first;
    {
        Bench b(300, 200);
        // The slider's clientpane property refers to this pane by its name "Pages", so the two
        // strings must stay equal.
        auto* pages = b.add<OX_View_Pane>(OX_Rect{200, 100, 60, 60}, "Pages");
        (void)pages;
        auto* d = b.add<OX_View_Display>(OX_Rect{10, 10, 64, 12}, "Mode");
        b.bind(d, 0, b.vi.lists[4]);
        d->setProperty("iterate", 0, "yes");
        d->setProperty("normedMouseTravel", 0, "30");
        auto* t = b.add<OX_View_Display>(OX_Rect{10, 30, 64, 12}, "Target");
        b.bind(t, 0, b.vi.target[0]);
        auto* s = b.add<OX_View_Slider>(OX_Rect{90, 10, 103, 16}, "Fader");
        b.bind(s, 0, b.vi.level);
        s->setProperty("direction", 0, "horizontal");
        s->setProperty("order", 0, "upsideDown");
        s->setProperty("leftInset", 0, "3");
        s->setProperty("wantRTZ", 0, "YES");
        s->setProperty("enableRelative", 0, "NO");
        s->setProperty("clientpane", 0, "Pages");
        auto* r = b.add<OX_View_RangeSlider>(OX_Rect{90, 40, 103, 16}, "Window");
        r->setProperty("Vertical", 0, "NO");
        r->setProperty("Slidable", 0, "YES");
        r->setProperty("Glue Distance", 0, "6");
        auto* f = b.add<OX_View_FaderBox>(OX_Rect{10, 60, 161, 103}, "Steps");
        f->setProperty("direction", 0, "horizontal");
        auto* k = b.add<OX_View_Rec_Knob>(OX_Rect{200, 10, 28, 28}, "Rec");
        b.bind(k, 2, b.vi.steps[0]);
        k->setProperty("recParamOffset", 0, "2");
        first = b.writePanel();
    }
    // The fader box is looked for as FaderBox16, the type name in the text, which differs from its
    // class name.
    for (const char* type : {"Display", "Slider", "RangeSlider", "FaderBox16", "Rec_Knob"})
        EXPECT_NE(first.find(std::string("CONTROL type='") + type + "'"), std::string::npos) << type;
    // The quote after the 6 is left out on purpose, so both '6' and '6.000000' match.
    EXPECT_NE(first.find("name='Glue Distance' id='0' value='6"), std::string::npos) << "differs from the default";
    Bench again(300, 200);
    again.vm.readScriptText(first.c_str(), 1, nullptr);
    // The walk follows the root's direct children, so a control nested inside the pane would not
    // be switched to edit mode here.
    for (OX_ViewControl* c = again.root->getFirstChildControl(); c; c = c->getNextControl()) c->setEditMode(true);
    EXPECT_EQ(again.writePanel(), first);
}

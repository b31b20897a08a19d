// The target display: the beam onto a modulation target, the target context
// menu (recent targets, not assigned / unassign, modules by page, the slot's
// options), the slot reset, and the overlay panes hidden during the beam.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/displays/OX_View_Display.h"
#include "OX_View/Controls/containers/OX_View_OverlayPanes.h"

using namespace controltest;

namespace {

// A target display at (10, 10) on slot 1's target and a display whose
// "target" port holds Level at (120, 70).
struct TargetBench : Bench {
    // The two displays carry the target parameter on different ports: source holds it as its own
    // value on port 0, while level offers Level through port 2, which is where the beam looks for
    // something to assign. Neither rectangle touches the other, so a drag between them crosses
    // empty ground.
    TargetBench() : Bench(200, 120) {
        source = add<OX_View_Display>(OX_Rect{10, 10, 40, 12}, "Tgt");
        bind(source, 0, vi.target[0]);
        level = add<OX_View_Display>(OX_Rect{120, 70, 40, 12}, "Lvl");
        bind(level, 2, vi.level);
    }
    // Answers the menu before opening it, because the presenter needs its reply ready when the
    // press brings the menu up. With no choice the menu is dismissed and the value stays. The
    // returned text is the menu as it was built, so its check marks show the state before the
    // choice took effect.
    std::string contextMenu(const std::string& choice = "") {
        if (choice.empty())
            menus.dismiss();
        else
            menus.choose(choice);
        // Modifier 2 is the Control click that opens the context menu; (20, 15) lies inside
        // source, which spans 10 to 50 by 10 to 22.
        press(20, 15, 2);
        release(20, 15);
        return menus.lastMenuText();
    }
    OX_View_Display* source = nullptr;
    OX_View_Display* level = nullptr;
};

}  // namespace

TEST(DisplayTarget, BeamFramesAModulationTargetAndReleaseAssignsIt) {
    Quiet quiet;
    TargetBench b;
    b.root->setColour(b.vm.findColour("grey20"), 0);
    auto* face = new OX_Colour(&b.vm, "Face", 0x505860ffu);
    // No control is given this colour; it is only registered with the view manager, so the beam
    // has to find it by name.
    auto* over = new OX_Colour(&b.vm, "ModMatrixBeamOver", 0xff8800ffu);
    b.vm.addColour(face);
    b.vm.addColour(over);
    auto* ink = new OX_Colour(&b.vm, "Ink", 0xe8e8e8ffu);
    b.vm.addColour(ink);
    b.source->setColour(face, 0);
    b.source->setColour(ink, 2);
    b.level->setColour(face, 0);
    EXPECT_EQ(b.source->valueText(), "none");
    // (30, 16) is the centre of source and (140, 76) below is the centre of level.
    b.press(30, 16);
    ASSERT_TRUE(b.source->isBeamActive());
    b.drag(140, 76);
    // The target has to be read while the button is still down, since the release clears it.
    EXPECT_EQ(b.source->getBeamTarget(), b.level);
    // The beam rectangle holds both ends, the marker and the framed target.
    const OX_Rect& r = b.source->getBeamRect();
    // The far bounds lie outside level itself, which ends at x 160 and y 82: the rectangle must
    // reach at least 163 and 92 so that the frame and marker are repainted too.
    EXPECT_LE(r.x, 10.0f);
    EXPECT_GE(r.x + r.w, 163.0f);
    EXPECT_GE(r.y + r.h, 92.0f);
    EXPECT_TRUE(b.golden("display_beam.png"));
    b.release(140, 76);
    EXPECT_FALSE(b.source->isBeamActive());
    EXPECT_EQ(b.source->getBeamTarget(), nullptr);
    // A target is stored as the parameter id of Level, converted to float. Both the display and
    // the engine must hold it after the release.
    EXPECT_FLOAT_EQ(b.source->getValue(), static_cast<float>(b.vi.level));
    EXPECT_FLOAT_EQ(b.value(b.vi.target[0]), static_cast<float>(b.vi.level));
    EXPECT_EQ(b.source->valueText(), "Osc1: Level");
}

TEST(DisplayTarget, BeamReleasedOverNothingOrItselfChangesNothing) {
    Quiet quiet;
    // (100, 40) lies on neither display and (20, 15) is inside source itself. Each end gets a
    // fresh bench, so the first beam cannot affect the second.
    for (vec2 end : {vec2{100, 40}, vec2{20, 15}}) {
        TargetBench b;
        b.press(30, 16);
        b.drag(end.x, end.y);
        EXPECT_EQ(b.source->getBeamTarget(), nullptr);
        b.release(end.x, end.y);
        // -1 is the value of an unassigned target.
        EXPECT_FLOAT_EQ(b.source->getValue(), -1.0f);
        EXPECT_EQ(b.vm.findOverlay(b.source), -1) << "left the top layer";
    }
}

TEST(DisplayTarget, UnassignedMenuOffersRecentTargetsAndModulesByPage) {
    Quiet quiet;
    TargetBench b;
    std::string menu = b.contextMenu();
    EXPECT_NE(menu.find("not assigned [x]\n"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("Unassign"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("Assign Recent"), std::string::npos) << "no recent target yet";
    // Only the offered module's float targets, in a submenu of its own.
    EXPECT_NE(menu.find("Oscillator 1\n  Level\n  Cutoff\n"), std::string::npos) << menu;

    // This one is noted as recent but must not be listed: the menu expected below has Cutoff as
    // the single entry under Assign Recent.
    b.vm.noteRecentParameter(b.vi.getParamInfo(b.vi.wide, false));  // no modulation target
    b.vm.noteRecentParameter(b.vi.getParamInfo(b.vi.curved, false));
    // The slash leads into a submenu. The text still has "not assigned" checked because it was
    // built before Cutoff was chosen; the next menu shows the new state.
    menu = b.contextMenu("Assign Recent/Oscillator 1: Cutoff");
    EXPECT_NE(menu.find("Assign Recent\n  Oscillator 1: Cutoff\nnot assigned [x]\n"), std::string::npos) << menu;
    EXPECT_FLOAT_EQ(b.source->getValue(), static_cast<float>(b.vi.curved));
    menu = b.contextMenu();
    // An assigned target is checked in both places where it is listed, among the recent ones and
    // in its module's submenu.
    EXPECT_NE(menu.find("  Oscillator 1: Cutoff [x]\n"), std::string::npos) << menu;
    EXPECT_NE(menu.find("  Cutoff [x]\n"), std::string::npos) << menu;
}

TEST(DisplayTarget, UnassignResetsExactlyTheSlotsIntegerOptions) {
    Quiet quiet;
    TargetBench b;
    // The value goes into the engine first and the port is bound again, so that the display starts
    // out assigned to Level.
    b.vi.values[static_cast<size_t>(b.vi.target[0])] = static_cast<float>(b.vi.level);
    b.bind(b.source, 0, b.vi.target[0]);
    const int32_t depth = b.vi.targetSource + 1;
    // 3 differs from both defaults checked below, 2 for the source and 1 for the via source, so a
    // reset cannot be mistaken for a value left alone. The next slot's target gets 3 as well, to
    // show where the reset ends.
    for (int32_t id : {b.vi.targetSource, depth, b.vi.targetVia, b.vi.target[1]}) b.vi.values[static_cast<size_t>(id)] = 3;
    const std::string menu = b.contextMenu("Unassign Oscillator 1:Level");
    // Two option submenus, the "#<digit> " marker cut from the via name.
    EXPECT_EQ(menu.find("Source\n  0.00\n  1.00\n  2.00\n  3.00 [x]\n  4.00\nVia Source\n  0.00\n  1.00\n  2.00\n  "
                        "3.00 [x]\n-\nUnassign Oscillator 1:Level\n"), 0u) << menu;
    EXPECT_FLOAT_EQ(b.source->getValue(), -1.0f);
    EXPECT_FLOAT_EQ(b.value(b.vi.targetSource), 2.0f) << "default";
    EXPECT_FLOAT_EQ(b.value(b.vi.targetVia), 1.0f) << "default";
    EXPECT_FLOAT_EQ(b.value(depth), 3.0f) << "floats keep their values";
    EXPECT_FLOAT_EQ(b.value(b.vi.target[1]), 3.0f) << "the walk stops at the next target";
}

TEST(DisplayTarget, OptionItemsSetTheAlienParameterAndSkipBoundOnes) {
    Quiet quiet;
    TargetBench b;
    // The chosen item belongs to another parameter of the slot, so it has to write targetVia and
    // leave the target on port 0 as it was.
    b.contextMenu("Via Source/2.00");
    EXPECT_FLOAT_EQ(b.value(b.vi.targetVia), 2.0f);
    EXPECT_FLOAT_EQ(b.source->getValue(), -1.0f) << "the display's own value stays";
    // Once a control is bound to targetSource, the context menu leaves out its submenu, as the
    // option can already be reached there.
    auto* own = b.add<OX_View_Display>(OX_Rect{10, 60, 40, 12}, "Src");
    b.bind(own, 0, b.vi.targetSource);
    const std::string menu = b.contextMenu();
    EXPECT_EQ(menu.find("Via Source\n"), 0u) << "Source has a control of its own: " << menu;
    // The line break in front keeps the search from matching the end of "Via Source".
    EXPECT_EQ(menu.find("\nSource\n"), std::string::npos) << menu;
}

TEST(DisplayTarget, ValueNamingNoParameterStillOffersUnassign) {
    Quiet quiet;
    TargetBench b;
    // No parameter has the id 4000, so the item has no name to show and reads plain "Unassign". It
    // still has to be offered, or the value could not be cleared from here.
    b.vi.values[static_cast<size_t>(b.vi.target[0])] = 4000;
    b.bind(b.source, 0, b.vi.target[0]);
    const std::string menu = b.contextMenu("Unassign");
    EXPECT_NE(menu.find("\nUnassign\n"), std::string::npos) << menu;
    EXPECT_FLOAT_EQ(b.source->getValue(), -1.0f);
}

TEST(DisplayTarget, NonSlotParameterGetsNoOptionsAndLogs) {
    Quiet quiet;
    TargetBench b;
    // Without these two flag bits the parameter no longer counts as a slot's target. Binding again
    // makes the display work from the changed flags.
    b.vi.param(b.vi.target[0])->flags &= ~0x30000u;
    b.bind(b.source, 0, b.vi.target[0]);
    b.source->defaultAlienParameters();
    EXPECT_NE(Quiet::take().find("Not a Modmatrix target Target 1"), std::string::npos);
    // "not assigned" is now at the very start, where a slot's option submenus would otherwise
    // stand.
    EXPECT_EQ(b.contextMenu().find("not assigned [x]"), 0u);
}

TEST(DisplayTarget, BeamHidesOverlayPanesItShowsAgain) {
    Quiet quiet;
    TargetBench b;
    auto* browser = b.add<OX_View_Display>(OX_Rect{0, 100, 10, 10}, "PresetBrowserOVL");
    auto* tags = b.add<OX_View_Display>(OX_Rect{20, 100, 10, 10}, "TagPane");
    // Hidden before the beam starts, so that the end of the beam can be seen to restore only what
    // the beam itself hid.
    tags->setShown(false, OX_ViewControl::kAllLayers, false);
    b.press(30, 16);
    b.drag(60, 50);
    EXPECT_FALSE(browser->isShown(true));
    b.release(60, 50);
    EXPECT_TRUE(browser->isShown(true));
    EXPECT_FALSE(tags->isShown(true)) << "hidden before: left alone";

    // Shown again by someone else meanwhile: not touched on the way back.
    OX_OverlayMemory memory;
    // With true the call hides the panes and notes them in memory; with false it brings back the
    // noted ones, so both calls need the same memory object.
    hideOverlayPanesTemporarily(memory, true, &b.vm);
    EXPECT_FALSE(browser->isShown(true));
    browser->setShown(true, OX_ViewControl::kAllLayers, false);
    hideOverlayPanesTemporarily(memory, false, &b.vm);
    EXPECT_TRUE(browser->isShown(true));
}

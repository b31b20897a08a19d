// The modulation assigner over the three fixture matrix slots "MM1".."MM3":
// activation and detaching, the change hash, the slot search and routing by
// drop, the script line of its source, and the plate and beam drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_Knob.h"
#include "OX_View/Controls/buttons/OX_View_ModAssigner.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"

using namespace controltest;

namespace {

// The fixture's five modulation sources, known to drop targets too.
class AssignerInterface : public ControlInterface {
public:
    AssignerInterface() { numModSources = static_cast<int32_t>(modulators.size()); }
};

// "LFO1" is source 2 of the fixture's list; knobs on Level and Cutoff.
struct AssignerBench : BenchOf<AssignerInterface> {
    AssignerBench() {
        lfo = add<OX_View_ModAssigner>(OX_Rect{10, 10, 64, 12}, "LFO1 plate");
        lfo->setProperty("ModSource", 0, "LFO1");
        env = add<OX_View_ModAssigner>(OX_Rect{10, 30, 64, 12}, "Env plate");
        env->setProperty("ModSource", 0, "Env1");
        level = add<OX_View_Knob>(OX_Rect{100, 10, 48, 48}, "Level");
        bind(level, 0, vi.level);
        cutoff = add<OX_View_Knob>(OX_Rect{100, 60, 48, 48}, "Cutoff");
        bind(cutoff, 0, vi.curved);
        vi.param(vi.curved)->flags |= ParamInfo::kFlagModTarget;
    }
    int32_t slotId(int m, const char* n) {
        const std::string module = "MM" + std::to_string(m);
        return vi.findParameter(module.c_str(), n)->ParamID;
    }
    void set(int m, const char* n, float v) { vi.values[static_cast<size_t>(slotId(m, n))] = v; }
    float get(int m, const char* n) { return value(slotId(m, n)); }
    OX_View_ModAssigner* lfo = nullptr;
    OX_View_ModAssigner* env = nullptr;
    OX_View_Knob* level = nullptr;
    OX_View_Knob* cutoff = nullptr;
};

}  // namespace

TEST(ModAssigner, ActivationAttachesDestinationsAndDeactivates) {
    Quiet quiet;
    AssignerBench b;
    b.vi.route(1, 1, 2, b.vi.level, 10);  // LFO1 -> Level
    b.vi.route(2, 2, 1, b.vi.curved, 5);  // Env1 -> Cutoff
    b.press(20, 15);
    b.release(20, 15);
    EXPECT_TRUE(b.lfo->isActive());
    EXPECT_EQ(b.lfo->getClientCount(), 1);
    EXPECT_EQ(b.level->getAssigner(), b.lfo);
    EXPECT_EQ(b.cutoff->getMatrixTarget(), nullptr);

    // Another assigner takes over; its spots replace the first's.
    b.press(20, 35);
    b.release(20, 35);
    EXPECT_FALSE(b.lfo->isActive());
    EXPECT_TRUE(b.env->isActive());
    EXPECT_EQ(b.level->getMatrixTarget(), nullptr);
    EXPECT_EQ(b.cutoff->getAssigner(), b.env);

    // A click on the background detaches everything.
    b.root->send(0, OX_View_ModAssigner::kMsgBackgroundClick, 0, nullptr);
    EXPECT_FALSE(b.env->isActive());
    EXPECT_EQ(b.cutoff->getMatrixTarget(), nullptr);

    // A matrix knob's press (29 with its source, no parameter) activates.
    b.level->send(OX_ViewControl::kControlMask, OX_View_ModClient::kMsgModAttach, 2, nullptr);
    EXPECT_TRUE(b.lfo->isActive());
    // A destroyed client is forgotten.
    b.level->destroyControl();
    EXPECT_EQ(b.lfo->getClientCount(), 0);
    b.tick();
}

TEST(ModAssigner, HashOrdersDestinationsAndReattachesOnChange) {
    Quiet quiet;
    AssignerBench b;
    b.vi.route(1, 1, 2, 5, 0);
    b.lfo->attachClients();
    EXPECT_EQ(b.lfo->computeMatrixHash(), 5060255u);
    b.set(1, "Dest1", 0);
    b.set(1, "Dest2", 5);
    EXPECT_NE(b.lfo->computeMatrixHash(), 5060255u);
    // A new destination of the source attaches at the next tick.
    b.vi.route(3, 1, 2, b.vi.level, 1);
    b.tick();
    EXPECT_EQ(b.level->getAssigner(), b.lfo);
}

TEST(ModAssigner, SlotSearchReusesTheSourcesSlotAndRefusesWhenFull) {
    AssignerBench b;
    // MM1 free, MM2 carries LFO1 with Dest1 taken: Dest2 of MM2 wins.
    b.vi.route(2, 1, 2, b.vi.wide, 30);
    b.set(2, "Depth2", 40);
    const ParamInfo* cut = b.vi.getParamInfo(b.vi.curved, false);
    b.lfo->connectAMatrix(cut);
    EXPECT_EQ(b.get(2, "Dest2"), b.vi.curved);
    EXPECT_EQ(b.get(2, "Depth2"), 0);
    EXPECT_EQ(b.get(1, "Dest1"), 0);
    b.vm.commitUndo();
    EXPECT_EQ(b.undoNames().back(), "Change Modulation Dest");

    // Every slot occupied by other sources: nothing changes, no undo.
    b.vi.route(1, 1, 3, b.vi.bipolar, 1);
    b.vi.route(3, 1, 4, b.vi.bipolar, 1);
    b.set(2, "Source", 1);
    const size_t undos = b.undoNames().size();
    ::testing::internal::CaptureStderr();
    b.lfo->connectAMatrix(b.vi.getParamInfo(b.vi.level, false));
    b.vm.commitUndo();
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("MatrixTarget is nullptr :-("), std::string::npos);
    EXPECT_EQ(b.undoNames().size(), undos);

    // A free slot is claimed: reset, source written, Dest1 taken.
    b.set(3, "Dest1", 0);
    b.set(3, "Via", 3);
    ::testing::internal::CaptureStderr();
    b.lfo->connectAMatrix(b.vi.getParamInfo(b.vi.level, false));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.get(3, "Source"), 2);
    EXPECT_EQ(b.get(3, "Via"), 0);
    EXPECT_EQ(b.get(3, "Dest1"), b.vi.level);
    EXPECT_EQ(b.get(3, "Dest2"), -1);
}

TEST(ModAssigner, DropOnAModulatableControlRoutesTheSource) {
    Quiet quiet;
    AssignerBench b;
    b.press(20, 15);
    b.drag(120, 80);
    EXPECT_EQ(b.lfo->getDropTarget(), b.cutoff);
    b.release(120, 80);
    b.vm.commitUndo();
    EXPECT_EQ(b.get(1, "Source"), 2);
    EXPECT_EQ(b.get(1, "Dest1"), b.vi.curved);
    EXPECT_EQ(b.cutoff->getAssigner(), b.lfo);
    EXPECT_TRUE(b.lfo->isActive());
    // One step undoes the claim: the slot is free again.
    b.vm.undo();
    EXPECT_EQ(b.get(1, "Source"), 0);
    EXPECT_LE(b.get(1, "Dest1"), 0);
}

TEST(ModAssigner, TheBeamHidesTheOverlayPanesWhileItIsDragged) {
    Quiet quiet;
    AssignerBench b;
    auto* browser = b.add<OX_View_Pane>(OX_Rect{0, 110, 10, 10}, "PresetBrowserOVL");
    b.press(20, 15);
    b.drag(120, 80);
    EXPECT_FALSE(browser->isShown(true));
    b.release(120, 80);
    EXPECT_TRUE(browser->isShown(true));
}

TEST(ModAssigner, MenusRemoveModulationAndPickTheSource) {
    Quiet quiet;
    AssignerBench b;
    b.vi.route(1, 1, 2, b.vi.level, 30);
    b.vi.route(1, 2, 2, b.vi.curved, 20);
    b.menus.choose("remove modulation/Oscillator 1 Level (MM1:1)");
    b.press(20, 15, 2);
    EXPECT_EQ(b.get(1, "Dest1"), 0);
    EXPECT_EQ(b.get(1, "Depth1"), 0);
    EXPECT_EQ(b.get(1, "Dest2"), b.vi.curved);
    EXPECT_TRUE(b.lfo->isActive());
    // Without destinations the root menu is empty.
    b.menus.dismiss();
    b.press(20, 35, 2);
    EXPECT_EQ(b.menus.lastMenuText().find("remove modulation"), std::string::npos);

    // The skin-edit menu lists the sources, the current one checked.
    const vec2 at{20, 15};
    b.menus.choose("ModWhl");
    b.lfo->performEditMenu(&at, true);
    EXPECT_STREQ(b.lfo->getSourceName(), "ModWhl");
    EXPECT_EQ(b.lfo->lookUpSourceIndex(), 4);
}

TEST(ModAssigner, SourceNameIsBoundedAndWrittenAsItsOwnLine) {
    Quiet quiet;
    AssignerBench b;
    const std::string longName(50, 'x');
    b.env->setProperty("ModSource", 0, longName.c_str());
    EXPECT_EQ(std::strlen(b.env->getSourceName()), 31u);
    EXPECT_EQ(b.env->lookUpSourceIndex(), 0);
    b.env->setProperty("Display Text", 0, longName.c_str());
    EXPECT_EQ(std::strlen(b.env->getDisplayText()), 31u);
    b.lfo->setProperty("ModSource", 0, "ModWhl");
    EXPECT_EQ(b.lfo->lookUpSourceIndex(), 4);
    const std::string script = b.writePanel();
    EXPECT_NE(script.find("PROPERTY control='LFO1 plate' name='ModSource' id='0' value='ModWhl'"),
              std::string::npos);
}

namespace {
// A graphic that fills its rectangle, for the plate's highlight.
class BarGraphic : public OX_Graphic {
public:
    BarGraphic(OX_ViewMan* vm, uint32_t rgba) : OX_Graphic(vm, 0), colour(rgba) { setName("Bar"); }
    void draw(OX_Context* context, OX_Rect rect, int32_t, int32_t, float, float, float) override {
        context->setColourComponents(colour);
        context->fillRect(OX_Rect{rect.x + 2, rect.y + 2, rect.w - 4, rect.h - 4});
    }
    uint32_t colour;
};
}  // namespace

TEST(ModAssigner, PlatesAndBeam) {
    Quiet quiet;
    AssignerBench b;
    b.root->setColour(b.vm.findColour("grey20"), 0);
    auto* face = new DiscGraphic(&b.vm, "Face", 0x505860ffu);
    auto* glow = new BarGraphic(&b.vm, 0xffa03080u);
    b.vm.addGraphic(face);
    b.vm.addGraphic(glow);
    b.level->setGraphic(face, 0);
    b.cutoff->setGraphic(face, 0);
    auto* unknown = b.add<OX_View_ModAssigner>(OX_Rect{10, 50, 64, 12}, "No source");
    for (OX_View_ModAssigner* a : {b.lfo, b.env, unknown}) {
        a->setProperty("colours", 0, "grey40");
        a->setProperty("colours", 3, "orange");
        a->setProperty("colours", 4, "white");
        a->setProperty("colours", 1, "greyC0");
        a->setProperty("colours", 2, "white");
        a->setGraphic(glow, 2);
        a->setProperty("Display Text", 0, a->getName());
    }
    b.env->setProperty("mouseOverAlign", 0, "right");
    b.env->wantsMouseMoved();  // hover: the small crosshair at the right end
    b.lfo->attachClients();    // active: the highlight graphic
    EXPECT_TRUE(b.golden("assigner_plates.png"));

    // The display text, in the text colour, inside the vertically offset bounds.
    TextContext text;
    text.setSurfaceSize(200, 120);
    b.env->draw(&text);
    ASSERT_EQ(text.drawn.size(), 1u);
    EXPECT_EQ(text.drawn[0].text, "Env plate");
    EXPECT_FLOAT_EQ(text.drawn[0].rect.y, 30 + b.env->getFontVOffset());

    b.env->mouseExited();
    EXPECT_FALSE(b.env->isHovered());
    b.press(20, 15);
    b.drag(120, 80);
    EXPECT_TRUE(b.golden("assigner_beam.png"));
    b.release(120, 80);
}

// The MIDI learn pane over two knobs, a control link and a layer selector:
// learn commands written to "MidiC", pass-through clicks, revisions, the
// overlay panes and the masked cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "ObjectLibrary/OX_MIDIAssign.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OX_View/Controls/value/OX_View_ControlLink.h"
#include "OX_View/Controls/value/OX_View_Knob.h"
#include "OX_View/Controls/value/OX_View_LayerSelector.h"
#include "OX_View/Controls/containers/OX_View_MidiLearnPane.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "TestEnv.h"

using viewtest::Quiet;

namespace {

// Records the learn commands ({value, command}) written to "MidiC".
class LearnInterface : public controltest::ControlInterface {
public:
    // The id returned for "MidiC" is kept because view_setParameter compares against it to tell
    // learn commands from ordinary parameter writes.
    LearnInterface() { midiC = addParameter(0, "MidiC", "MIDI Learn Cmd", 4, 0, 8, 0); }
    // Writes to midiC are read as two consecutive int32 values, so a caller must pass a pair, not
    // a single number. They are logged in order and return early, which keeps them from the base
    // class; other ids are forwarded, so value() still reflects clicks that reach a control.
    void view_setParameter(int32_t id, const void* value) override {
        if (id == midiC) {
            const auto* record = static_cast<const int32_t*>(value);
            commands.emplace_back(record[0], record[1]);
            return;
        }
        ControlInterface::view_setParameter(id, value);
    }
    int32_t midiC;
    std::vector<std::pair<int32_t, int32_t>> commands;
};

using LearnCommand = std::pair<int32_t, int32_t>;

// The pane is added last and spans the whole 300 x 160 root, so presses sent through the bench
// meet it before the knobs, link and selector beneath. The maker and product names given here must
// match those used later to build the assignment file path.
struct LearnBench {
    LearnBench() : b(300, 160) {
        OX_ProcessDescription d{};
        OX_STD::Strcpy32(d.makerName, "TableMaker");
        OX_STD::Strcpy32(d.productName, "LearnPane");
        b.vm.setProcessDescription(&d);
        k1 = b.add<OX_View_Knob>(OX_Rect{20, 20, 40, 40}, "K1");
        k2 = b.add<OX_View_Knob>(OX_Rect{80, 20, 40, 40}, "K2");
        b.bind(k1, 0, b.vi.level);
        b.bind(k2, 0, b.vi.spare[0]);
        link = b.add<OX_View_ControlLink>(OX_Rect{140, 26, 28, 28}, "Link");
        link->setProperty("linkedControl1", 1, "K1");
        link->setProperty("linkedControl2", 1, "K2");
        selector = b.add<OX_View_LayerSelector>(OX_Rect{20, 100, 200, 20}, "Layers");
        b.bind(selector, 0, b.vi.fromTwo);
        pane = b.add<OX_View_MidiLearnPane>(OX_Rect{0, 0, 300, 160}, "Learn");
        b.vm.requestTimerChainRebuild();
        // Drops whatever set-up wrote, so that tests can compare the complete command list and not
        // just its tail.
        b.vi.commands.clear();
    }
    std::vector<LearnCommand>& commands() { return b.vi.commands; }

    // Declared before the bench, so it is constructed first and outlives the bench's teardown.
    Quiet quiet;
    controltest::BenchOf<LearnInterface> b;
    OX_View_Knob *k1 = nullptr, *k2 = nullptr;
    OX_View_ControlLink* link = nullptr;
    OX_View_LayerSelector* selector = nullptr;
    OX_View_MidiLearnPane* pane = nullptr;
};

}  // namespace

TEST(MidiLearnPane, ClicksSetAndEndTheLearnTarget) {
    LearnBench t;
    t.b.press(40, 40);
    t.b.release(40, 40);
    EXPECT_EQ(t.commands(), (std::vector<LearnCommand>{{t.b.vi.level, 1}}));
    EXPECT_EQ(t.b.vm.getMidiLearnCount(), 1);
    // (250, 140) is right of the selector, which ends at x 220, and below the knobs and link, so
    // no control lies there. Such a click writes {-1, 1} and takes the learn count from 1 back to
    // 0.
    t.b.press(250, 140);
    t.b.release(250, 140);
    EXPECT_EQ(t.commands().back(), (LearnCommand{-1, 1}));
    EXPECT_EQ(t.b.vm.getMidiLearnCount(), 0);

    // A link learns both of its controls' parameters; its double click
    // removes both assignments, then ends learning.
    t.commands().clear();
    // (150, 40) is inside the link's 140..168 x 26..54. The first linked parameter is sent with
    // command 1 and the second with command 3, in the order of linkedControl1 and linkedControl2.
    t.b.press(150, 40);
    t.b.release(150, 40);
    EXPECT_EQ(t.commands(), (std::vector<LearnCommand>{{t.b.vi.level, 1}, {t.b.vi.spare[0], 3}}));
    t.commands().clear();
    const vec2 onLink{150, 40};
    t.pane->doubleClick(&onLink, 0);
    EXPECT_EQ(t.commands(), (std::vector<LearnCommand>{{t.b.vi.level, 0}, {t.b.vi.spare[0], 0}, {-1, 1}}));
}

TEST(MidiLearnPane, LayerSelectorsMarkedThroughTakeTheClick) {
    LearnBench t;
    t.b.vi.values[static_cast<size_t>(t.b.vi.fromTwo)] = 2;
    // Unmarked: the click ends learning and the selector keeps its layer.
    t.b.press(190, 110);
    t.b.release(190, 110);
    EXPECT_EQ(t.commands(), (std::vector<LearnCommand>{{-1, 1}}));
    EXPECT_EQ(t.b.value(t.b.vi.fromTwo), 2.0f);
    t.selector->setProperty("throughMidiLearn", 0, "yes");
    t.commands().clear();
    // The same point as before, inside the selector's 20..220 x 100..120. Only the property
    // differs, so the move from 2 to 5 and the empty command list both come from it.
    t.b.press(190, 110);
    t.b.release(190, 110);
    EXPECT_TRUE(t.commands().empty());
    EXPECT_EQ(t.b.value(t.b.vi.fromTwo), 5.0f);
}

TEST(MidiLearnPane, ShowingHidesOverlaysAndANewRevisionReloadsAndStopsLearning) {
    LearnBench t;
    // Hidden first, so that the later setShown(true) is a real change from hidden to shown, made
    // after the browser pane exists.
    t.pane->setShown(false, OX_ViewControl::kAllLayers, false);
    auto* browser = t.b.add<OX_View_Pane>(OX_Rect{0, 0, 10, 10}, "PresetBrowserOVL");
    t.pane->setShown(true, OX_ViewControl::kAllLayers, false);
    EXPECT_FALSE(browser->isShown(true));
    // Showing collected the controls under the pane and cleared the target.
    EXPECT_EQ(t.commands().back(), (LearnCommand{-1, 1}));
    const std::vector<OX_ViewControl*>& under = t.pane->getControls();
    EXPECT_NE(std::find(under.begin(), under.end(), t.k1), under.end());

    const auto path = MidiAssignMap::getFilePath("TableMaker", "LearnPane", "LearnPane");
    ASSERT_TRUE(path);
    velorin::test::writeFile(path->string(), "1:10=Osc1:Level, normal, 0, Continuous7bit, No\n");
    // Pressing K1 starts learning, which gives the revision message something to stop. The command
    // from this press is cleared next, leaving only what the message writes.
    t.b.press(40, 40);
    t.commands().clear();
    t.pane->receiveCom("MIDI_ASSIGN_MAP_CHANGED", "4711");
    EXPECT_EQ(t.pane->getLastRevision(), 4711);
    EXPECT_EQ(t.b.vm.getPreferencesView()->getMidiAssignMap()->getNumberOfMIDIassigns(), 1);
    EXPECT_EQ(t.commands(), (std::vector<LearnCommand>{{-1, 1}}));
    // The same revision again changes nothing.
    t.pane->receiveCom("MIDI_ASSIGN_MAP_CHANGED", "4711");
    // Another reload would have appended a second {-1, 1}, so a size of 1 shows the repeat was
    // ignored.
    EXPECT_EQ(t.commands().size(), 1u);

    // A deleted control leaves the pane's list.
    t.k2->destroyControl();
    // Pointers are only compared here; k2 must not be dereferenced after destroyControl.
    for (OX_ViewControl* c : t.pane->getControls()) EXPECT_NE(c, static_cast<OX_ViewControl*>(t.k2));
    t.pane->setShown(false, OX_ViewControl::kAllLayers, false);
    EXPECT_TRUE(browser->isShown(true));
}

TEST(MidiLearnPane, CoverHasASoftWindowOverThePassThroughSelector) {
    LearnBench t;
    t.selector->setProperty("throughMidiLearn", 0, "yes");
    auto* cover = new OX_Colour(&t.b.vm, "LearnCover", 0x182430ff);
    auto* face = new OX_Colour(&t.b.vm, "LearnFace", 0xd0a040ff);
    for (OX_Colour* c : {cover, face}) t.b.vm.addColour(c);
    t.selector->setColour(face, 0);
    t.pane->setColourByName(cover, "Background");
    t.pane->setProperty("clickThroughAlpha", 0, "0.2");
    t.pane->setShown(false, OX_ViewControl::kAllLayers, false);
    t.pane->setShown(true, OX_ViewControl::kAllLayers, false);
    t.b.root->setColour(t.b.vm.findColour("grey20"), 0);
    // The first paint registers the pane as an overlay; overlays paint on top.
    t.b.vm.drawRegion(t.b.root->getRect());
    EXPECT_TRUE(t.b.golden("midi_learn_cover.png"));
}

// The CLAP editor over the instance's editor parameter core: the host's
// automation moves the open editor's knob (and the value readout beside it)
// at the view timer's tick, and an edit reaches the engine only through the
// ring at the host's flush.
#include <gtest/gtest.h>

#include <string>

#include "ClapTestKit.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_CLAP/OX_CLAP_View_Interface.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/object/OX_Types.h"
#include "platform/x11/view/OX_X11ViewMan.h"

namespace {

using clap_test::Rig;

// The instance's clock stands still: however slowly a loaded machine runs
// the ticks, the host never counts as having stopped sending blocks, so an
// edit waits for the host's block rather than being taken on the main
// thread after a second.
double stillClock() { return 100.0; }

struct KnobEditor {
    Rig rig{claphost::HostOptions{}, [](OX_CLAP_Plugin& plugin) { plugin.setClock(&stillClock); }};
    const velorin_test_editor_t* editor = nullptr;
    const clap_plugin_t* p = nullptr;
    int32_t tune = -1;
    clap_id id = CLAP_INVALID_ID;
    KnobEditor() {
        clap_test::installKnobScript();
        editor = rig.ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
        p = rig.host->plugin();
        tune = rig.engine().findParameterIndex("Osc1", "Tune");
        id = static_cast<clap_id>(rig.engine().getParamInfo(tune, false)->automationIndex);
    }
    // The headless editor's view timer starts its ticks a moment after the open.
    bool open() {
        if (!editor || !editor->open(p, 2.0, nullptr, nullptr)) return false;
        for (int i = 0; i < 10; ++i) tick();
        return true;
    }
    void tick() { editor->advance(p, 0.1); }
    OX_ViewControl* knob(int32_t* port) {
        auto bound = rig.plugin->getEditorBridge()->getConnectedControls(tune, false);
        if (bound.empty()) return nullptr;
        *port = bound.front().second;
        return bound.front().first;
    }
    OX_ViewMan& viewMan() { return *rig.plugin->getEditorViewMan(); }
};

TEST(ClapEditorParams, HostAutomationMovesTheOpenEditorsKnobAndItsReadout) {
    KnobEditor e;
    ASSERT_TRUE(e.open());
    int32_t port = 0;
    OX_ViewControl* knob = e.knob(&port);
    ASSERT_NE(knob, nullptr);
    const ParamInfo* info = e.rig.engine().getParamInfo(e.tune, false);

    // The pointer rests on the knob (surface pixels at scale 2): its value shows beside it.
    e.editor->mouse(e.p, VELORIN_TEST_EDITOR_MOVE, 260, 260, 0, 0);
    e.tick();
    ASSERT_TRUE(e.viewMan().isValueReadoutShown());
    std::string shown = e.viewMan().getValueReadoutText();

    const double start = e.rig.engine().getParameterValue(e.tune, false);
    for (const double value : {static_cast<double>(info->maxValue), (start + info->maxValue) / 2.0}) {
        claphost::EventList automation;
        automation.addParamValue(0, e.id, value);
        e.rig.host->flushParams(automation);
        EXPECT_FLOAT_EQ(e.rig.engine().getParameterValue(e.tune, false), static_cast<float>(value));
        e.tick();
        EXPECT_FLOAT_EQ(knob->getValue(port), static_cast<float>(value)) << "the knob follows the host";
        EXPECT_TRUE(e.viewMan().isValueReadoutShown());
        EXPECT_NE(e.viewMan().getValueReadoutText(), shown) << "the readout follows the knob";
        shown = e.viewMan().getValueReadoutText();
    }

    // The pointer leaves the editor: the readout goes.
    e.viewMan().handleMouseExited();
    EXPECT_FALSE(e.viewMan().isValueReadoutShown());
    EXPECT_TRUE(e.rig.host->violations().empty()) << e.rig.host->violations().front();
}

TEST(ClapEditorParams, AnEditReachesTheEngineThroughTheRingAtTheHostsFlush) {
    KnobEditor e;
    ASSERT_TRUE(e.open());
    const ParamInfo* info = e.rig.engine().getParamInfo(e.tune, false);
    const float before = e.rig.engine().getParameterValue(e.tune, false);
    const float value = before == info->maxValue ? info->minValue : info->maxValue;
    e.rig.plugin->getEditorBridge()->view_setParameter(e.tune, &value);
    e.tick();
    EXPECT_FLOAT_EQ(e.rig.engine().getParameterValue(e.tune, false), before) << "the editor's thread set nothing";
    EXPECT_GT(e.rig.plugin->getEditorParams().getRingSize(), 0u);
    e.rig.host->flushParams(claphost::EventList());
    EXPECT_FLOAT_EQ(e.rig.engine().getParameterValue(e.tune, false), value);
    EXPECT_EQ(e.rig.plugin->getEditorParams().getRingSize(), 0u);
}

// An edit waits for the host's next block; one the host has not taken yet
// when the next edit starts is still what that edit undoes to, however long
// the host keeps it waiting.
TEST(ClapEditorParams, TheNextEditUndoesToTheValueTheHostHasNotTakenYet) {
    KnobEditor e;
    ASSERT_TRUE(e.open());
    int32_t port = 0;
    OX_ViewControl* knob = e.knob(&port);
    ASSERT_NE(knob, nullptr);
    const float start = e.rig.engine().getParameterValue(e.tune, false);
    // A drag upwards on the knob (surface pixels at scale 2).
    const auto drag = [&](double from, double to) {
        e.editor->mouse(e.p, VELORIN_TEST_EDITOR_PRESS, 260, from, 1, 0);
        for (int step = 1; step <= 4; ++step) {
            e.editor->mouse(e.p, VELORIN_TEST_EDITOR_DRAG, 260, from + (to - from) * step / 4, 1, 0);
            e.tick();
        }
        e.editor->mouse(e.p, VELORIN_TEST_EDITOR_RELEASE, 260, to, 1, 0);
        e.tick();
    };
    drag(260, 230);
    const float first = knob->getValue(port);
    ASSERT_NE(first, start);
    // The host takes no block for a while.
    for (int i = 0; i < 40; ++i) e.tick();
    EXPECT_FLOAT_EQ(e.rig.engine().getParameterValue(e.tune, false), start) << "the host has taken the edit";
    // The engine reports the parameter meanwhile (its start-up messages
    // may arrive this late): the knob keeps the edit that waits.
    e.rig.plugin->getEditorParams().noteHostValue(e.tune);
    e.tick();
    EXPECT_FLOAT_EQ(knob->getValue(port), first) << "the knob went back to the engine's older value";
    drag(230, 200);
    // Should the drag leave the knob as it was: what the editor held.
    ASSERT_NE(knob->getValue(port), first)
        << "engine " << e.rig.engine().getParameterValue(e.tune, false) << ", pending edits "
        << e.rig.plugin->getEditorParams().getPendingValueCount() << ", queued for the host "
        << e.rig.plugin->getEditorParams().getRingSize() << ", modal " << e.viewMan().isModal()
        << ", value readout '" << e.viewMan().getValueReadoutText() << "'";
    e.viewMan().undo();
    e.tick();
    EXPECT_FLOAT_EQ(knob->getValue(port), first) << "the undo went back past the first edit";
    e.rig.host->flushParams(claphost::EventList());
    EXPECT_FLOAT_EQ(e.rig.engine().getParameterValue(e.tune, false), first);
}

}  // namespace

// Gestures the product's VST 3 editor opens with its host, counted by the
// test host's component handler through every editing path (the scripted
// session of GestureSession.h, the same the CLAP test host plays): every
// beginEdit is followed by exactly one endEdit, whatever ends the gesture.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "EditorScriptPlayer.h"
#include "GestureSession.h"
#include "OX_PluginCore/editor/OX_EmbeddedEditor.h"
#include "OX_VST3/OX_VST3_ViewInterface.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "ProductDataFolder.h"
#include "Vst3TestKit.h"

namespace {

using namespace vst3test;

}  // namespace

// Resolves the control names of the session to points on the open panel, plays the steps while
// running audio blocks, and reads the ledger only after the view is removed, so a gesture that
// closing the editor ends is counted too.
TEST(Vst3Gestures, EveryEditingPathEndsEachGestureItBeganOnce) {
    // Captured until just before the last printf, so output during the session stays apart from
    // the summary line.
    testing::internal::CaptureStdout();
    velorin::test::ProductDataFolder data(VELORIN_DATA_STAGE);
    OX_EmbeddedEditor::install();
    Rig rig;
    rig.instance->activate(48000.0, 256);
    IPlugView* view = rig.controller().createView("editor");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
    auto* face = dynamic_cast<OX_VST3_ViewInterface*>(view);
    auto* vm = face ? dynamic_cast<OX_X11ViewMan*>(face->getViewMan()) : nullptr;
    ASSERT_NE(vm, nullptr);
    ASSERT_NE(vm->getRootControl(), nullptr) << "the product's panel";
    const std::string steps = velorin::test::resolveSession(
        velorin::test::kGestureSession,
        [&](const std::string& name) -> std::optional<std::pair<double, double>> {
            auto* c = dynamic_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(vm->getRootControl(), name.c_str()));
            if (!c) return std::nullopt;
            const OX_Rect& r = *c->getRect();
            // The middle of the control: x 10 and width 40 give 30.
            return std::pair<double, double>{r.x + r.w / 2, r.y + r.h / 2};
        },
        1.0);
    ASSERT_FALSE(steps.empty()) << "a control of the session is missing from the panel";

    bool closed = false;
    {
        velorin::test::EditorScriptPlayer player(
            *vm,
            [&] {
                // A removed view gets no more timer ticks, but the audio blocks go on as they
                // would in a host.
                if (!closed) vm->timerTick();
                rig.instance->process(256);
            },
            [&] {
                // Set before removed(), so a step run during the removal already sees the editor
                // as closed.
                closed = true;
                view->removed();
            });
        std::string failed;
        EXPECT_TRUE(player.play(steps, &failed)) << failed;
    }
    ASSERT_TRUE(closed);
    velorin_tool::GestureLedger& ledger = rig.instance->handler.gestures;
    ledger.close();
    EXPECT_TRUE(ledger.balanced()) << ledger.summary();
    // A session without gestures would balance as well, so a minimum of pairs is required.
    EXPECT_GE(ledger.pairs(), 10u);
    RecordProperty("gesture_pairs", static_cast<int>(ledger.pairs()));
    // Copied now, because the ledger is part of the instance taken down below.
    const std::string summary = ledger.summary();
    view->release();
    rig.instance->deactivate();
    OX_VST3_ViewInterface::setEditorFactory(nullptr);
    testing::internal::GetCapturedStdout();
    std::printf("VST 3 session: %s\n", summary.c_str());
}

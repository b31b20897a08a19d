// Gestures the product's VST 2 editor opens with its host, counted by the
// harness's host callback through every editing path (the scripted session
// of GestureSession.h, the same the CLAP test host plays): every
// audioMasterBeginEdit is followed by exactly one audioMasterEndEdit,
// whatever ends the gesture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "EditorScriptPlayer.h"
#include "GestureLedger.h"
#include "GestureSession.h"
#include "OX_PluginCore/editor/OX_EmbeddedEditor.h"
#include "OX_VST/common/OX_VST_Editor.h"
#include "OX_VST/common/OX_VST_base.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "ProductDataFolder.h"

namespace {

using namespace vst2;

// The host callback gets no context pointer, so it finds the test's ledger here. While this is
// null the gesture opcodes are dropped.
velorin_tool::GestureLedger* gLedger = nullptr;

// Answers just the version and the product name. The gesture opcodes feed the ledger with the host
// index of the parameter and still answer 0.
intptr_t ledgerHost(AEffect*, int32_t opcode, int32_t index, intptr_t, void* ptr, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (gLedger && opcode == audioMasterBeginEdit) gLedger->begin(static_cast<uint32_t>(index));
    if (gLedger && opcode == audioMasterEndEdit) gLedger->end(static_cast<uint32_t>(index));
    if (gLedger && opcode == audioMasterAutomate) gLedger->value(static_cast<uint32_t>(index));
    if (opcode == audioMasterGetProductString) {
        std::strcpy(static_cast<char*>(ptr), "Velorin Test Host");
        return 1;
    }
    return 0;
}

}  // namespace

TEST(Vst2Gestures, EveryEditingPathEndsEachGestureItBeganOnce) {
    testing::internal::CaptureStdout();
    velorin::test::ProductDataFolder data(VELORIN_DATA_STAGE);
    OX_EmbeddedEditor::install();
    velorin_tool::GestureLedger ledger;
    gLedger = &ledger;
    AEffect* record = OX_VST_pluginMain(&ledgerHost);
    ASSERT_NE(record, nullptr);
    auto dispatch = [&](int32_t opcode, intptr_t value = 0, void* ptr = nullptr) {
        return record->dispatcher(record, opcode, 0, value, ptr, 0.0f);
    };
    auto* effect = static_cast<OX_VST_base*>(record->object);
    ASSERT_EQ(dispatch(effEditOpen), 1);
    auto* vm = dynamic_cast<OX_X11ViewMan*>(effect->getVstEditor()->getViewMan());
    ASSERT_NE(vm, nullptr);
    ASSERT_NE(vm->getRootControl(), nullptr) << "the product's panel";
    // Replaces the control names of the session by points on the panel, so the script keeps
    // working when the layout moves.
    const std::string steps = velorin::test::resolveSession(
        velorin::test::kGestureSession,
        [&](const std::string& name) -> std::optional<std::pair<double, double>> {
            auto* c = dynamic_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(vm->getRootControl(), name.c_str()));
            if (!c) return std::nullopt;
            // The centre of the control: x 10 and width 40 give 30.
            const OX_Rect& r = *c->getRect();
            return std::pair<double, double>{r.x + r.w / 2, r.y + r.h / 2};
        },
        1.0);
    ASSERT_FALSE(steps.empty()) << "a control of the session is missing from the panel";

    // vm belongs to the open editor, so once the session has closed it the idle step must not tick
    // it again.
    bool closed = false;
    {
        velorin::test::EditorScriptPlayer player(
            *vm,
            [&] {
                if (!closed) vm->timerTick();
                dispatch(effEditIdle);
            },
            [&] {
                closed = true;
                dispatch(effEditClose);
            });
        std::string failed;
        EXPECT_TRUE(player.play(steps, &failed)) << failed;
    }
    ASSERT_TRUE(closed);
    // Taken after the session closed the editor, so gestures that the close itself ended are
    // already in the ledger.
    ledger.close();
    EXPECT_TRUE(ledger.balanced()) << ledger.summary();
    // A session without gestures would balance too; ten pairs show that the script really reached
    // the controls.
    EXPECT_GE(ledger.pairs(), 10u);
    RecordProperty("gesture_pairs", static_cast<int>(ledger.pairs()));
    // Copied now because the line is printed after the stdout capture ends; printed earlier, it
    // would be swallowed with the captured output.
    const std::string summary = ledger.summary();
    dispatch(effClose);
    // Cleared after effClose, whose callbacks may still use the ledger, and before the local
    // ledger goes out of scope.
    gLedger = nullptr;
    OX_EditorBridge::setEditorFactory(nullptr);
    testing::internal::GetCapturedStdout();
    std::printf("VST 2 session: %s\n", summary.c_str());
}

// The VST 2 editor over the instance's editor parameter core, with the
// platform editor on a one-knob skin: the host's automation moves the open
// editor's knob at the editor's idle, an edit reaches the engine through
// the ring in the next block while the effect is resumed (at the idle while
// it is suspended), and an edit of a value the host has no parameter for
// makes the effect ask the host to update its display.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OX_VST/common/OX_VST_Editor.h"
#include "OX_PluginCore/editor/OX_EmbeddedEditor.h"
#include "OX_VST/common/OX_VST_base.h"
#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/object/OX_Types.h"
#include "TestEnv.h"
#include "product/Velorin_AudioMan.h"

namespace {

using namespace vst2;

int32_t gUpdateDisplays = 0;

intptr_t countingHost(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterUpdateDisplay) ++gUpdateDisplays;
    if (opcode == audioMasterGetProductString) {
        std::strcpy(static_cast<char*>(ptr), "Velorin Test Host");
        return 1;
    }
    return 0;
}

TEST(Vst2EditorParams, AutomationEditsAndTheStateNotice) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(velorin::test::installKnobScript());
    OX_EmbeddedEditor::install();
    AEffect* record = OX_VST_pluginMain(&countingHost);
    ASSERT_NE(record, nullptr);
    auto dispatch = [&](int32_t opcode, intptr_t value = 0, void* ptr = nullptr) {
        return record->dispatcher(record, opcode, 0, value, ptr, 0.0f);
    };
    auto* effect = static_cast<OX_VST_base*>(record->object);
    auto& engine = static_cast<Velorin_AudioMan&>(*effect->getEngine());
    ASSERT_EQ(dispatch(effEditOpen), 1);
    OX_VST_View_Interface* view = effect->getVstEditor()->getViewInterface();
    ASSERT_NE(view, nullptr);
    const int32_t tune = engine.findParameterIndex("Osc1", "Tune");
    const ParamInfo* info = engine.getParamInfo(tune, false);
    auto bound = view->getConnectedControls(tune, false);
    ASSERT_FALSE(bound.empty());
    OX_ViewControl* knob = bound.front().first;
    const int32_t port = bound.front().second;

    // The host automates the knob: it moves at the editor's idle.
    for (const float normalized : {1.0f, 0.0f}) {
        record->setParameter(record, info->automationIndex, normalized);
        dispatch(effEditIdle);
        const float plain = normalized > 0.5f ? info->maxValue : info->minValue;
        EXPECT_FLOAT_EQ(knob->getValue(port), plain);
    }

    // Resumed: an edit reaches the engine in the next block, not at the idle.
    dispatch(effMainsChanged, 1);
    const float value = info->maxValue;
    view->view_setParameter(tune, &value);
    view->onViewTimer();
    dispatch(effEditIdle);
    EXPECT_FLOAT_EQ(engine.getParameterValue(tune, false), info->minValue);
    std::vector<float> left(64), right(64), inLeft(64), inRight(64);
    float* outputs[] = {left.data(), right.data()};
    float* inputs[] = {inLeft.data(), inRight.data()};
    record->processReplacing(record, inputs, outputs, 64);
    EXPECT_FLOAT_EQ(engine.getParameterValue(tune, false), value);

    // Suspended: the idle takes it in; an unpublished value the patch saves
    // makes the host update its display.
    dispatch(effMainsChanged, 0);
    int32_t hidden = -1;
    for (int32_t i = 0; i < engine.getNumParameters(false) && hidden < 0; ++i) {
        const ParamInfo* p = engine.getParamInfo(i, false);
        if (p && !(p->flags & ParamInfo::kFlagAutomatable) && p->baseKind() == ParamInfo::kContinuous &&
            p->minValue < p->maxValue && OX_EditorParamCore::savedWithPatch(*p) && !OX_EditorParamCore::isImmediate(*p))
            hidden = i;
    }
    ASSERT_GE(hidden, 0);
    const ParamInfo* h = engine.getParamInfo(hidden, false);
    const float changed = engine.getParameterValue(hidden, false) == h->maxValue ? h->minValue : h->maxValue;
    const int32_t displays = gUpdateDisplays;
    view->view_setParameter(hidden, &changed);
    view->onViewTimer();
    EXPECT_FLOAT_EQ(engine.getParameterValue(hidden, false), changed);
    EXPECT_GT(gUpdateDisplays, displays);

    dispatch(effEditClose);
    dispatch(effClose);
    OX_EditorBridge::setEditorFactory(nullptr);
    testing::internal::GetCapturedStdout();
}

}  // namespace

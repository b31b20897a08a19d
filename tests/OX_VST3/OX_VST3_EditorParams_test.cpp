// The VST 3 editor over the instance's editor parameter core, with the
// platform editor on a one-knob skin: the host's automation in a block
// moves the open editor's knob at the view timer's tick, an edit reaches
// the engine through the ring in the next block while the host processes,
// and an edit of a value the host has no parameter for makes the instance
// ask the host to re-read its values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "OX_PluginCore/editor/OX_EmbeddedEditor.h"
#include "OX_VST3/OX_VST3_ViewInterface.h"
#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/object/OX_Types.h"
#include "TestEnv.h"
#include "Vst3TestKit.h"

namespace {

using namespace vst3test;

struct KnobRig : Rig {
    IPlugView* view = nullptr;
    OX_VST3_ViewInterface* face = nullptr;
    int32_t tune = -1;
    KnobRig() {
        EXPECT_TRUE(velorin::test::installKnobScript()) << "the knob skin could not be written";
        OX_EmbeddedEditor::install();
        instance->activate(48000.0, 256);
        instance->process(256);
        view = controller().createView("editor");
        face = dynamic_cast<OX_VST3_ViewInterface*>(view);
        tune = engine().findParameterIndex("Osc1", "Tune");
    }
    ~KnobRig() {
        if (view) {
            view->removed();
            view->release();
        }
        instance->deactivate();
        OX_VST3_ViewInterface::setEditorFactory(nullptr);
    }
    OX_ViewControl* knob(int32_t* port) {
        auto bound = face->getConnectedControls(tune, false);
        if (bound.empty()) return nullptr;
        *port = bound.front().second;
        return bound.front().first;
    }
};

TEST(Vst3EditorParams, AutomationEditsAndTheStateNotice) {
    KnobRig rig;
    ASSERT_NE(rig.face, nullptr);
    ASSERT_EQ(rig.view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
    int32_t port = 0;
    OX_ViewControl* knob = rig.knob(&port);
    ASSERT_NE(knob, nullptr);
    const ParamInfo* info = rig.engine().getParamInfo(rig.tune, false);
    const ParamID id = static_cast<ParamID>(info->automationIndex);

    // The host automates the knob in a block: the knob moves at the tick.
    for (const double normalized : {1.0, 0.0}) {
        ParameterChanges in;
        in.add(id, normalized);
        rig.instance->process(256, &in);
        const float plain = normalized > 0.5 ? info->maxValue : info->minValue;
        EXPECT_FLOAT_EQ(rig.engine().getParameterValue(rig.tune, false), plain);
        rig.face->onViewTimer();
        EXPECT_FLOAT_EQ(knob->getValue(port), plain);
    }

    // An edit: the host hears it at once, the engine takes it in the next block.
    const float value = info->maxValue;
    rig.instance->handler.edits.clear();
    rig.face->view_setParameter(rig.tune, &value);
    rig.face->onViewTimer();
    ASSERT_EQ(rig.instance->handler.edits.size(), 1u);
    EXPECT_EQ(rig.instance->handler.edits[0].kind, 'p');
    EXPECT_FLOAT_EQ(rig.engine().getParameterValue(rig.tune, false), info->minValue) << "not from the editor's thread";
    rig.instance->process(256);
    EXPECT_FLOAT_EQ(rig.engine().getParameterValue(rig.tune, false), value);

    // An unpublished value the patch saves: the host re-reads the values.
    int32_t hidden = -1;
    for (int32_t i = 0; i < rig.engine().getNumParameters(false) && hidden < 0; ++i) {
        const ParamInfo* p = rig.engine().getParamInfo(i, false);
        if (p && !(p->flags & ParamInfo::kFlagAutomatable) && p->baseKind() == ParamInfo::kContinuous &&
            p->minValue < p->maxValue && OX_EditorParamCore::savedWithPatch(*p) && !OX_EditorParamCore::isImmediate(*p))
            hidden = i;
    }
    ASSERT_GE(hidden, 0);
    const ParamInfo* h = rig.engine().getParamInfo(hidden, false);
    const float changed = rig.engine().getParameterValue(hidden, false) == h->maxValue ? h->minValue : h->maxValue;
    rig.idleTick();
    rig.instance->handler.restarts.clear();
    rig.face->view_setParameter(hidden, &changed);
    rig.face->onViewTimer();
    rig.instance->process(256);
    rig.idleTick();
    ASSERT_FALSE(rig.instance->handler.restarts.empty());
    EXPECT_TRUE(rig.instance->handler.restarts.back() & kParamValuesChanged);
}

}  // namespace

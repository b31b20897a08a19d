// The editor's edits into the engine on the main thread, shared by the VST 2
// and VST 3 formats: at once while the host does not process; while it
// processes, only once the block watch found it stopped and never while a
// block runs; before a save, after a processing host's few blocks' time.
#include <gtest/gtest.h>

#include <chrono>

#include "OX_PluginCore/OX_EditorParamCore.h"
#include "OX_PluginCore/OX_HostBlockWatch.h"
#include "OX_PluginCore/OX_IdleEditorDrain.h"
#include "OrvexFrame/object/OX_Types.h"
#include "product/Velorin_AudioMan.h"

namespace {

struct IdleDrainRig {
    Velorin_AudioMan engine{Velorin_AudioMan::kPlugInID};
    OX_EditorParamCore edits;
    OX_HostBlockWatch watch;
    int32_t index = -1;
    float edited = 0.0f;

    IdleDrainRig() {
        engine.engage();
        edits.setEngine(&engine);
        edits.editorOpened();
        edits.editorReady();
        for (int32_t i = 0; i < engine.getNumParameters(false) && index < 0; ++i) {
            const ParamInfo* p = engine.getParamInfo(i, false);
            if (p && p->baseKind() == ParamInfo::kContinuous && p->minValue < p->maxValue &&
                !OX_EditorParamCore::isImmediate(*p) && OX_EditorParamCore::savedWithPatch(*p))
                index = i;
        }
        const ParamInfo* p = engine.getParamInfo(index, false);
        edited = engine.getParameterValue(index, false) == p->maxValue ? p->minValue : p->maxValue;
        // One edit, queued for the audio side as the editor's tick queues it.
        edits.editValue(index, &edited);
        edits.tick();
    }
    ~IdleDrainRig() {
        edits.setEngine(nullptr);
        engine.disengage();
    }
    bool taken() { return engine.getParameterValue(index, false) == edited && !edits.hasQueuedEvents(); }
    // An active instance whose host sent no block for longer than the stall time.
    void hostStopped() {
        watch.restart(0.01);
        watch.checkStalled(true, 100.0);
        watch.checkStalled(true, 100.0 + OX_HostBlockWatch::kStallSeconds + 0.1);
        ASSERT_TRUE(watch.isStalled());
    }
};

}  // namespace

TEST(IdleEditorDrain, TheIdleTickTakesTheEditsOnlyWhenNoBlockCanCome) {
    struct Case {
        const char* what;
        bool processing;
        bool stopped;
        bool inBlock;
        bool taken;
    };
    const Case cases[] = {
        {"the host does not process", false, false, false, true},
        {"the host processes: its next block takes them", true, false, false, false},
        {"the host processes no more without saying so", true, true, false, true},
        {"a late block runs after all", true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IdleDrainRig rig;
        ASSERT_GE(rig.index, 0);
        ASSERT_TRUE(rig.edits.hasQueuedEvents());
        if (c.stopped) rig.hostStopped();
        if (c.inBlock) {
            ASSERT_TRUE(rig.watch.enterBlock());
        }
        OX_IdleEditorDrain::drainWhileIdle(rig.edits, rig.watch, c.processing);
        EXPECT_EQ(rig.taken(), c.taken);
        if (c.inBlock) {
            rig.watch.leaveBlock();
            // The block left: the next tick takes them.
            OX_IdleEditorDrain::drainWhileIdle(rig.edits, rig.watch, c.processing);
            EXPECT_TRUE(rig.taken());
        }
    }
}

TEST(IdleEditorDrain, ASaveHoldsTheLastEditWhetherOrNotTheHostProcesses) {
    const struct {
        const char* what;
        bool processing;
        bool stopped;
    } cases[] = {
        {"the host does not process", false, false},
        {"the host stopped sending blocks", true, true},
        // It waits a few of the host's blocks for one to take them, then
        // takes them itself.
        {"the host sends no block in time", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IdleDrainRig rig;
        ASSERT_GE(rig.index, 0);
        if (c.stopped) rig.hostStopped();
        OX_IdleEditorDrain::takeBeforeSave(rig.edits, rig.watch, c.processing);
        EXPECT_TRUE(rig.taken());
    }
}

// The idle flag of the voice render: with no note the current voice still
// renders, but only its modules with modulation outputs run, and those see
// the idle flag on their entry; a sounding voice's modules never see it.
#include <gtest/gtest.h>

#include <vector>

#include "VoiceTestKit.h"

using voicetest::RigOptions;
using voicetest::VoiceRig;

namespace {

// A voice module with one modulation output that records, per call, the
// voice and whether its entry carried the idle flag.
class IdleProbe : public OX_AudioObject {
public:
    IdleProbe(OX_AudioMan* engine, const char* name) : OX_AudioObject(engine, name) { setLayout(0, 0, 1, 1, 1); }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 0; }
    OX_ProcessFunction getProcessFunction(OX_Globals*) override { return &run; }

    struct Call {
        int32_t voice;
        bool idle;
    };
    std::vector<Call> calls;

private:
    static void run(int32_t*, int32_t*, OX_ModuleEntry* entry, OX_Globals*) {
        auto* self = static_cast<IdleProbe*>(entry->module);
        self->calls.push_back({entry->modulationTag, (entry->state & OX_ModuleEntry::kIdleVoice) != 0});
    }
};

}  // namespace

TEST(VoiceIdle, OnlyModulationModulesRunForTheIdleVoiceAndSeeTheFlag) {
    IdleProbe* probe = nullptr;
    RigOptions options;
    options.firstVoiceModules = [&probe](enginetest::TestEngine& engine, OX_VoiceCircuit* vcc) {
        probe = new IdleProbe(&engine, "Probe: IdleProbe");
        vcc->add(probe);
    };
    VoiceRig rig(options);
    ASSERT_NE(probe, nullptr);
    rig.spans(4);
    // No note: the current voice renders idle, the probe with the flag, the
    // sine (no modulation output) not at all.
    ASSERT_FALSE(probe->calls.empty());
    for (const IdleProbe::Call& c : probe->calls) EXPECT_TRUE(c.idle);
    for (float v : rig.left) EXPECT_EQ(v, 0.0f);

    probe->calls.clear();
    rig.noteOn(64);
    rig.spans(4);
    bool sounded = false;
    for (const IdleProbe::Call& c : probe->calls) {
        EXPECT_FALSE(c.idle) << "voice " << c.voice;
        sounded = true;
    }
    EXPECT_TRUE(sounded);
    EXPECT_GT(rig.left.size(), 0u);

    // Released and faded out: idle again, and the flag comes back.
    rig.noteOff(64);
    rig.spans(200);
    probe->calls.clear();
    rig.spans(2);
    ASSERT_FALSE(probe->calls.empty());
    EXPECT_TRUE(probe->calls.back().idle);
}

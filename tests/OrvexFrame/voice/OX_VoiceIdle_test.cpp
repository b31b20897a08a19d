// The idle flag of the voice render: with no note the current voice still
// renders, but only its modules with modulation outputs run, and those see
// the idle flag on their entry; a sounding voice's modules never see it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "VoiceTestKit.h"

// Reaches the circuit's refresh of a resting voice's globals.
class OX_VoiceCircuitAccess {
public:
    static void refresh(OX_VoiceCircuit* circuit, int32_t voice, const OX_Globals* from) {
        circuit->refreshVoiceContext(voice, from);
    }
    static OX_Globals& context(OX_VoiceCircuit* circuit, int32_t voice) { return circuit->asyncData[voice].context; }
};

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

// A resting voice's modules read the render globals through the voice's own
// copy, which each rest call refreshes: every field the engine may have
// changed since the voice last rendered (transport, usage words, voice
// number, tables) reaches it, while the voice's buffers, lanes, their
// counts and the sources' values the rest carries stay the voice's.
TEST(VoiceIdle, ARestingVoicesGlobalsTakeTheEnginesFieldsAndKeepItsOwn) {
    VoiceRig rig;
    rig.spans(2);
    OX_Globals& context = OX_VoiceCircuitAccess::context(rig.vcc, 0);
    ASSERT_NE(context.channelWorkBuffers, nullptr);
    ASSERT_NE(context.secondOutputBuffers, rig.globals->secondOutputBuffers);
    const OX_Globals before = context;

    // An engine record whose every byte differs from the voice's.
    OX_Globals engine;
    std::memset(&engine, 0xA5, sizeof engine);
    OX_VoiceCircuitAccess::refresh(rig.vcc, 0, &engine);

    struct Range {
        size_t from, to;
        bool fromEngine;
    };
    const size_t hostBuffers = offsetof(OX_Globals, outputs);
    const Range ranges[] = {
        {0, hostBuffers, true},  // rate, transport, swing, bar, loop, chunk counts
        {hostBuffers, offsetof(OX_Globals, channelWorkBuffers), false},
        {offsetof(OX_Globals, channelWorkBuffers), offsetof(OX_Globals, channelPositionTable), false},
        {offsetof(OX_Globals, channelPositionTable), offsetof(OX_Globals, secondOutputBuffers), true},
        {offsetof(OX_Globals, secondOutputBuffers), offsetof(OX_Globals, objectTable), false},
        {offsetof(OX_Globals, objectTable), offsetof(OX_Globals, numSecondOutputs), true},
        {offsetof(OX_Globals, numSecondOutputs), offsetof(OX_Globals, numChannels), false},
        {offsetof(OX_Globals, numChannels), offsetof(OX_Globals, secondOutputValues), true},
        {offsetof(OX_Globals, secondOutputValues), offsetof(OX_Globals, modUsageMask), false},
        {offsetof(OX_Globals, modUsageMask), offsetof(OX_Globals, numChannelWorkBuffers), true},
        {offsetof(OX_Globals, numChannelWorkBuffers), offsetof(OX_Globals, validTempo), false},
        {offsetof(OX_Globals, validTempo), offsetof(OX_Globals, validQuartersPerBar) + sizeof(float), true},
    };
    const auto* now = reinterpret_cast<const unsigned char*>(&context);
    const auto* was = reinterpret_cast<const unsigned char*>(&before);
    for (const Range& r : ranges)
        for (size_t at = r.from; at < r.to; ++at) {
            if (r.fromEngine)
                EXPECT_EQ(now[at], 0xA5) << "byte " << at << " not taken from the engine";
            else
                EXPECT_EQ(now[at], was[at]) << "byte " << at << " of the voice's own changed";
        }
    context = before;
}

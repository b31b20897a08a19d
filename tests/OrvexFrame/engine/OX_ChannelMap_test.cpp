// The channel maps of the chunked render for every host layout: stereo,
// mono (one buffer, the same buffer twice, none at all) and multichannel
// with even and odd input counts; and a multichannel engine rendering
// through them.
#include <gtest/gtest.h>

#include <vector>

#include "RenderTestKit.h"

using rendertest::RenderRig;

namespace {

struct Layout {
    const char* name;
    int32_t inputs;
    int32_t outputs;
    bool sharedOutput;  // the first two outputs are one buffer
    // Expected:
    int32_t monoOutput;
    int32_t monoInput;
    int32_t multichannelInput;
    int32_t evenSurroundInput;
    float positionCount;
};

struct Maps {
    const OX_BlockRenderState& state;
    std::vector<int32_t> in() const { return {state.inputMap, state.inputMap + 16}; }
    std::vector<int32_t> out() const { return {state.outputMap, state.outputMap + 16}; }
    std::vector<int32_t> through() const { return {state.passThrough, state.passThrough + 16}; }
    std::vector<float> positions() const { return {state.channelPositions, state.channelPositions + 16}; }
};

}  // namespace

TEST(ChannelMap, EveryHostLayout) {
    const Layout layouts[] = {
        {"stereo", 2, 2, false, 0, 0, 0, 0, 3.0f},
        {"stereo out, mono in", 1, 2, false, 0, 1, 0, 0, 3.0f},
        {"mono", 1, 1, false, 1, 1, 0, 0, 7.0f},
        {"one buffer twice", 2, 2, true, 1, 0, 0, 0, 7.0f},
        {"no output", 0, 0, false, 1, 0, 0, 0, 7.0f},
        {"quad", 4, 4, false, 0, 0, 1, 1, 0.0f},
        {"five", 5, 5, false, 0, 0, 1, 0, 1.0f},
        {"six", 6, 6, false, 0, 0, 1, 1, 0.0f},
        {"seven in, eight out", 7, 8, false, 0, 0, 1, 0, 1.0f},
    };
    for (const Layout& l : layouts) {
        RenderRig rig;
        std::vector<std::vector<float>> in(16, std::vector<float>(64)), out(16, std::vector<float>(64));
        float* inputs[16] = {};
        float* outputs[16] = {};
        for (int32_t c = 0; c < l.inputs; ++c) inputs[c] = in[static_cast<size_t>(c)].data();
        for (int32_t c = 0; c < l.outputs; ++c) outputs[c] = out[static_cast<size_t>(c)].data();
        if (l.sharedOutput) outputs[1] = outputs[0];
        rig.engine->handleMultichannelSettings(inputs, outputs);
        const Maps maps{rig.engine->getBlockRenderState()};
        OX_Globals* g = rig.globals;
        SCOPED_TRACE(l.name);
        EXPECT_EQ(g->monoOutput, l.monoOutput);
        EXPECT_EQ(g->monoInput, l.monoInput);
        EXPECT_EQ(g->multichannelInput, l.multichannelInput);
        EXPECT_EQ(g->evenSurroundInput, l.evenSurroundInput);
        EXPECT_EQ(maps.state.channelPositionCount, l.positionCount);
        EXPECT_EQ(g->channelPositionTable, maps.state.channelPositions);

        std::vector<int32_t> wantIn(16, -1), wantOut(16, -1), wantThrough(16, 0);
        if (l.outputs >= 3) {
            for (int32_t c = 0; c < l.inputs; ++c) wantIn[static_cast<size_t>(c)] = c;
            for (int32_t c = 0; c < l.outputs; ++c) wantOut[static_cast<size_t>(c)] = c;
            std::vector<float> pos = {-1, 1, 0, 0, -2, 2, -3, 3, -4, 4, -5, 5, -6, 6, -7, 7};
            if (l.inputs % 2 != 0) pos = {-1, 1, 0, -2, 2, -3, 3, -4, 4, -5, 5, -6, 6, -7, 7, 0};  // the last kept
            EXPECT_EQ(maps.positions(), pos);
        } else if (l.monoOutput) {
            for (int32_t c = 0; c < l.inputs; ++c) wantIn[static_cast<size_t>(c)] = 0;
            for (int32_t c = 0; c < l.outputs; ++c) wantOut[static_cast<size_t>(c)] = 0;
            EXPECT_EQ(maps.positions(), std::vector<float>(16, 0.0f));
        } else {
            for (int32_t c = 0; c < l.inputs; ++c) wantIn[static_cast<size_t>(c)] = c;
            wantOut[0] = 0;
            wantOut[1] = 1;
            for (size_t c = 2; c < 16; ++c) wantThrough[c] = 1;
            EXPECT_EQ(maps.positions()[0], -1.0f);
            EXPECT_EQ(maps.positions()[1], 1.0f);
        }
        EXPECT_EQ(maps.in(), wantIn);
        EXPECT_EQ(maps.out(), wantOut);
        EXPECT_EQ(maps.through(), wantThrough);
    }
}

TEST(ChannelMap, AMultichannelEngineRendersThroughTheMaps) {
    // A four-channel engine on a quad host: engine channels 0 and 1 carry
    // the tone module's output, 2 and 3 their input (nothing runs on them).
    RenderRig rig([](rendertest::EngagedEngine& e) { e.getProcessDescription()->maxChannelsPerBus = 4; });
    std::vector<std::vector<float>> in(4, std::vector<float>(128)), out(4, std::vector<float>(128, 7.0f));
    for (size_t c = 0; c < 4; ++c)
        for (size_t i = 0; i < 128; ++i) in[c][i] = 0.01f * static_cast<float>(c + 1);
    for (int32_t c = 0; c < 16; ++c) rig.globals->inputs[c] = rig.globals->outputs[c] = nullptr;
    for (size_t c = 0; c < 4; ++c) {
        rig.globals->inputs[c] = in[c].data();
        rig.globals->outputs[c] = out[c].data();
    }
    rig.tone->dc = 0.5f;
    for (int block = 0; block < 3; ++block) {
        rig.globals->blockLength = 128;
        rig.engine->render();
    }
    EXPECT_EQ(rig.globals->multichannelInput, 1);
    EXPECT_EQ(rig.globals->evenSurroundInput, 1);
    // Past the ramp: channel 0 is the lowpassed input plus 0.5; channels 2
    // and 3 are the engine's unprocessed slots (the input passes as it is).
    EXPECT_NEAR(out[0][127], 0.5f + 0.01f, 1e-5f);
    EXPECT_NEAR(out[1][127], 0.5f + 0.02f, 1e-5f);
    EXPECT_NEAR(out[2][127], 0.03f, 1e-6f);
    EXPECT_NEAR(out[3][127], 0.04f, 1e-6f);
    // With the base latency buffer the four channels go through the chunk
    // loop's carries: an impulse comes out 16 later on its own channel.
    rig.engine->setPreferenceValue(1, 1);
    for (size_t c = 0; c < 4; ++c) std::fill(in[c].begin(), in[c].end(), 0.0f);
    in[3][10] = 1.0f;
    rig.globals->blockLength = 100;
    rig.engine->render();
    for (size_t i = 0; i < 100; ++i) EXPECT_EQ(out[3][i], i == 26 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(rig.engine->getPendingOutputCount() + rig.engine->getPendingInputCount(), 16);
}

// The module conventions: buffer addressing, modulation lanes and activity
// words, the unwritten marker, table builders, labels, and the named
// parameter adjustments of the product engine.
#include "ObjectLibrary/OX_ModuleKit.h"

#include <gtest/gtest.h>

#include <vector>

#include "../OrvexFrame/engine/EngineTestKit.h"
#include "product/Velorin_ParameterAdjustments.h"

namespace {

// A zeroed globals record with a few channels and sources.
struct Buffers {
    // Four channels of 64 samples, each channel being four chunks of 16. Channel 2, chunk 3
    // therefore starts at 2 * 64 + 3 * 16 = 176.
    std::vector<float> audio = std::vector<float>(64 * 4, 0.0f);
    // Six sources with a lane of 16 values each, so a chunk holds 4 values here against 16 in the
    // audio. Source 5, chunk 1 starts at 5 * 16 + 4 = 84.
    std::vector<float> modulation = std::vector<float>(16 * 6, 0.0f);
    // The words start at 1 so that a cleared one shows up.
    std::vector<int32_t> activity = std::vector<int32_t>(6, 1);
    OX_Globals globals{};
    Buffers() {
        // The record borrows the vectors' storage, so they must not be resized, and a copied
        // Buffers would still point into the one it was copied from.
        globals.channelWorkBuffers = audio.data();
        globals.secondOutputBuffers = modulation.data();
        globals.secondOutputValues = activity.data();
        globals.numSecondOutputs = 6;
    }
};

}  // namespace

TEST(ModuleConventions, BuffersAreAddressedByChannelSourceAndChunk) {
    Buffers b;
    EXPECT_EQ(OX_ModuleKit::audioChunk(&b.globals, 2, 3) - b.audio.data(), 2 * 64 + 3 * 16);
    EXPECT_EQ(OX_ModuleKit::modulationChunk(&b.globals, 5, 1) - b.modulation.data(), 5 * 16 + 4);
    EXPECT_EQ(&OX_ModuleKit::activityWord(&b.globals, 4), &b.activity[4]);
}

TEST(ModuleConventions, SilentSourceWritesZerosAndClearsItsActivity) {
    Buffers b;
    OX_ModuleKit::markUnwritten(&b.globals, 3, 0, 4);
    EXPECT_TRUE(OX_ModuleKit::isUnwritten(&b.globals, 3, 0, 4));
    OX_ModuleKit::writeSilentModulation(&b.globals, 3, 1, 2);  // chunks 1 and 2 only
    const float* lane = OX_ModuleKit::modulationChunk(&b.globals, 3, 0);
    // Chunks 1 and 2 cover values 4 to 11. The rest still hold -5.0f, the value left by
    // markUnwritten.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(lane[i], (i >= 4 && i < 12) ? 0.0f : -5.0f) << i;
    EXPECT_EQ(b.activity[3], 0);
    EXPECT_FALSE(OX_ModuleKit::isUnwritten(&b.globals, 3, 1, 2));
    // A range counts as unwritten even when only some of its chunks are: 1 and 2 now hold zeros.
    EXPECT_TRUE(OX_ModuleKit::isUnwritten(&b.globals, 3, 0, 4));  // chunk 3 was left alone
    EXPECT_EQ(b.activity[2], 1);
    // Sources and ranges outside the buffers are refused.
    OX_ModuleKit::writeSilentModulation(&b.globals, 6, 0, 4);
    // Source 0 exists, so the refusal has to come from the range: 2 + 3 = 5 runs past the four
    // chunks. A refused call must leave the activity word at 1.
    OX_ModuleKit::writeSilentModulation(&b.globals, 0, 2, 3);
    EXPECT_EQ(b.activity[0], 1);
}

TEST(ModuleConventions, ChunkRangesAndPassThrough) {
    EXPECT_TRUE(OX_ModuleKit::validChunkRange(0, 4));
    EXPECT_TRUE(OX_ModuleKit::validChunkRange(3, 1));
    // An empty range is valid.
    EXPECT_TRUE(OX_ModuleKit::validChunkRange(2, 0));
    EXPECT_FALSE(OX_ModuleKit::validChunkRange(1, 4));
    EXPECT_FALSE(OX_ModuleKit::validChunkRange(-1, 1));

    Buffers b;
    // Fills channels 0 and 1 with index + 1, so a copied sample tells where it came from. Channels
    // 2 and 3 stay zero.
    for (int i = 0; i < 128; ++i) b.audio[size_t(i)] = float(i + 1);
    OX_ModuleEntry entry{};
    entry.inputChannel = 0;
    entry.outputChannel = 2;
    // Two chunks from chunk 1 are samples 16 to 47. The checks look just outside both ends for
    // zeros.
    OX_ModuleKit::passThrough(&b.globals, &entry, 1, 2);
    EXPECT_EQ(b.audio[128 + 15], 0.0f);
    EXPECT_EQ(b.audio[128 + 16], 17.0f);
    // The entry names only channels 0 and 2, yet channel 1 is carried to channel 3 as well: 64 +
    // 47 + 1 = 112.
    EXPECT_EQ(b.audio[192 + 47], 112.0f);
    EXPECT_EQ(b.audio[128 + 48], 0.0f);
}

TEST(ModuleConventions, NonFiniteSamplesAreScreened) {
    std::vector<float> x = {1.0f, NAN, INFINITY, -INFINITY, -2.0f, 1e30f};
    OX_ModuleKit::screenNonFinite(x.data(), int32_t(x.size()));
    // A NaN left in place would fail this comparison, as NaN never equals itself. The large but
    // finite 1e30f must survive.
    EXPECT_EQ(x, (std::vector<float>{1.0f, 0.0f, 0.0f, 0.0f, -2.0f, 1e30f}));
}

TEST(ModuleConventions, TableBuildersSetKindRangeAndFlags) {
    const ParamInfo f = OX_ModuleKit::floatParameter("Drive", "Drive", -12.0f, 24.0f, 0.0f);
    EXPECT_EQ(f.baseKind(), ParamInfo::kContinuous);
    EXPECT_EQ(f.flags, 15u);
    EXPECT_EQ(f.minValue, -12.0f);
    EXPECT_EQ(f.maxValue, 24.0f);
    EXPECT_EQ(f.unitKind, 0);
    const ParamInfo i = OX_ModuleKit::intParameter("Type", "Type", 0, 1, 0, OX_ModuleKit::kProcessMode);
    EXPECT_EQ(i.baseKind(), ParamInfo::kInteger);
    EXPECT_EQ(i.flags, 36u);
    EXPECT_EQ(i.maxValue, 1.0f);
}

TEST(ModuleConventions, LabelsAndNameDigits) {
    EXPECT_EQ(OX_ModuleKit::lastDigitOf("ENV3: Env3"), 3);
    // A name without a digit gives 0.
    EXPECT_EQ(OX_ModuleKit::lastDigitOf("Ramp"), 0);
    OX_String32 label;
    OX_ModuleKit::formatLabel(label, "ADSR %d", OX_ModuleKit::lastDigitOf("ENV3: Env3"));
    EXPECT_STREQ(label, "ADSR 3");
}

TEST(ModuleConventions, MissingNamedParameterLogsAndLaterAdjustmentsStillRun) {
    enginetest::TestEngine engine;
    auto* core = new enginetest::TestParamCore(&engine);
    engine.setParameterCore(core);
    enginetest::TestModule::Options o;
    o.parameters = 3;
    engine.buildMainCircuit(new enginetest::TestModule(&engine, "LFO1: LFO1", o));
    engine.buildMainCircuit(new enginetest::TestModule(&engine, "ENV1: Env1", o));
    engine.layoutObjectTree();
    core->build();

    using Velorin_ParameterAdjustments::NamedParameter;
    const NamedParameter list[] = {
        {"LFO1", "P1", nullptr},
        {"MMap1", "MSrc", "Couldn't find MapSrc object6"},  // a module that does not exist
        {"LFO1", "Nope", nullptr},                          // a parameter that does not exist
        {"ENV1", "P2", nullptr},
    };
    std::vector<int32_t> adjusted;
    // Captures nothing, so results travel through the context pointer, which must be the vector
    // type cast to here.
    auto adjust = [](ParamInfo* info, int32_t position, void* context) {
        info->maxValue = 99.0f;
        static_cast<std::vector<int32_t>*>(context)->push_back(position);
    };
    EXPECT_EQ(Velorin_ParameterAdjustments::apply(&engine, list, 4, adjust, &adjusted), 2);
    // The positions are indexes into the list, not parameter numbers: entries 1 and 2 fail the
    // lookup and are skipped without shifting entry 3.
    EXPECT_EQ(adjusted, (std::vector<int32_t>{0, 3}));
    // Looking the parameter up again shows that the adjustment changed the engine's own record
    // rather than a copy.
    EXPECT_EQ(engine.findParameter("ENV1", "P2")->maxValue, 99.0f);
    EXPECT_EQ(Velorin_ParameterAdjustments::lookupMark(0), '1');
    EXPECT_EQ(Velorin_ParameterAdjustments::lookupMark(8), '9');
    // Digits run out at position 8, then letters follow: position 19 is 10 past 'a', giving 'k'.
    EXPECT_EQ(Velorin_ParameterAdjustments::lookupMark(9), 'a');
    EXPECT_EQ(Velorin_ParameterAdjustments::lookupMark(19), 'k');
}

// The voice render on a base engine with the real voice circuit, the two
// voice mixers and a sine per voice: note timing, the voice's modulation
// sources, fades, expressions and the reports to the host.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

#include "OrvexFrame/engine/OX_ModulationProcessor.h"
#include "VoiceTestKit.h"

using voicetest::RigOptions;
using voicetest::VoiceRig;

namespace {

float peak(const std::vector<float>& samples, size_t from, size_t to) {
    float p = 0.0f;
    for (size_t i = from; i < to && i < samples.size(); ++i) p = std::max(p, std::fabs(samples[i]));
    return p;
}

enum Output { kGate = 0, kVelocity, kPressure, kKeyFollow, kKeyFollow2, kAlternate, kRandom, kStackVoice };

// A range of a span's chunks, for the tests that render them one range at a
// time.
struct ChunkRange {
    int32_t first, count;
};

// Rig options whose first voice holds one module of type M, made with the
// engine; `module` is left pointing at it.
template <class M>
RigOptions withFirstVoiceModule(M*& module) {
    RigOptions options;
    options.firstVoiceModules = [&module](enginetest::TestEngine& engine, OX_VoiceCircuit* vcc) {
        module = new M(&engine);
        vcc->add(module);
    };
    return options;
}

}  // namespace

TEST(VoiceRender, NoteStartsAtTheChunkOfItsOffset) {
    for (int32_t offset : {0, 5, 15, 16, 37, 48, 63}) {
        SCOPED_TRACE(offset);
        VoiceRig rig;
        rig.span();  // the first pass applies the voice settings
        rig.noteOn(64, 100, offset);
        rig.span();
        const int32_t chunk = offset / 16;
        const float* gate = rig.vcc->getVoiceLane(0, rig.source(kGate));
        ASSERT_NE(gate, nullptr);
        for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(gate[i], i < 4 * chunk ? 0.0f : 1.0f) << "value " << i;
        const size_t start = rig.left.size() - 64;
        EXPECT_EQ(peak(rig.left, start, start + 16 * chunk), 0.0f);
        EXPECT_GT(std::fabs(rig.left[start + 16 * chunk + 1]), 0.0f);
        EXPECT_EQ(rig.voice(0).state, voiceData::active);
        EXPECT_EQ(rig.voice(0).playing, 1);
        EXPECT_EQ(rig.globals->currentVoice, 0);
    }
}

TEST(VoiceRender, KeyFollowVelocityAndStackValues) {
    VoiceRig rig;
    rig.span();
    rig.noteOn(64, 127);
    rig.span();
    rig.noteOn(64, 64, 0, 1);  // the same key on channel 1 takes voice 1
    rig.noteOn(76, 100, 0, 2);
    rig.span();
    ASSERT_EQ(rig.voice(1).key, 64);
    ASSERT_EQ(rig.voice(2).key, 76);
    EXPECT_EQ(rig.vcc->getVoiceLane(0, rig.source(kKeyFollow))[15], 0.0f);
    // Voice 1 carries its drift of 0.01 semitones.
    EXPECT_NEAR(rig.vcc->getVoiceLane(1, rig.source(kKeyFollow))[15], 0.00015625f, 2e-7f);
    const float drift2 = OX_VoiceCircuit::kDriftTable[2] / 64.0f;
    EXPECT_NEAR(rig.vcc->getVoiceLane(2, rig.source(kKeyFollow))[15], 0.1875f + drift2, 2e-7f);
    EXPECT_FLOAT_EQ(rig.vcc->getVoiceLane(0, rig.source(kVelocity))[15], 1.0f);
    EXPECT_FLOAT_EQ(rig.vcc->getVoiceLane(1, rig.source(kVelocity))[15], 64.0f / 127.0f);
    EXPECT_EQ(rig.vcc->getVoiceLane(0, rig.source(kStackVoice))[0], 1.0f);
    // The alternate source flips with every new voice.
    EXPECT_EQ(rig.vcc->getVoiceLane(0, rig.source(kAlternate))[0], -rig.vcc->getVoiceLane(1, rig.source(kAlternate))[0]);
    const float random = rig.vcc->getVoiceLane(0, rig.source(kRandom))[0];
    EXPECT_GE(random, -1.0f);
    EXPECT_LT(random, 1.0f);
    // The drift can be switched off.
    rig.setSetting(OX_VoiceCircuit::kDrift, 0);
    rig.noteOff(64, 0, 1);
    rig.spans(40);
    rig.noteOn(65, 100, 0, 1);
    rig.span();
    const int32_t v = rig.vcc->getVoiceData(1)->key == 65 ? 1 : 3;
    EXPECT_EQ(rig.vcc->getVoiceLane(v, rig.source(kKeyFollow))[15], 1.0f / 64.0f);
}

// A voice's own lanes take a new value at every value of a span while the
// running value behind them moves (a fade, a pressure change, a glide of
// either pitch), and keep one value while none moves; each case moves one of
// them alone, so a span filled in after its first value shows.
TEST(VoiceRender, TheVoiceLanesMoveValueByValueWhileTheirValuesMove) {
    struct Case {
        const char* name;
        int32_t lane;
        bool moves;
        std::function<void(VoiceRig&)> play;  // ends with the span that is looked at
    };
    const Case cases[] = {
        {"held note", kGate, false, [](VoiceRig& rig) { rig.noteOn(60), rig.spans(3); }},
        {"note-off fade", kGate, true,
         [](VoiceRig& rig) {
             rig.noteOn(60), rig.spans(2);
             rig.noteOff(60), rig.span();
         }},
        {"key pressure", kPressure, true,
         [](VoiceRig& rig) {
             rig.noteOn(60), rig.spans(2);
             rig.event(OXET_Pressure, 0, 0, 60.0f, 0.8f), rig.span();
         }},
        {"glide of the first pitch", kKeyFollow, true,
         [](VoiceRig& rig) {
             rig.setSetting(OX_VoiceCircuit::kGlide, 25.0f);
             rig.setSetting(OX_VoiceCircuit::kGlide2, -25.0f);  // the second pitch jumps
             rig.noteOn(48), rig.spans(2);
             rig.noteOn(72), rig.span();
         }},
        {"glide of the second pitch", kKeyFollow2, true,
         [](VoiceRig& rig) {
             rig.setSetting(OX_VoiceCircuit::kGlide2, 25.0f);  // the first pitch jumps
             rig.noteOn(48), rig.spans(2);
             rig.noteOn(72), rig.span();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoiceRig rig;
        rig.span();
        c.play(rig);
        // The newest sounding voice.
        int32_t v = -1;
        for (int32_t k = 0; k < 16; ++k)
            if (rig.voice(k).playing && (v < 0 || rig.voice(k).key > rig.voice(v).key)) v = k;
        ASSERT_GE(v, 0);
        const float* lane = rig.vcc->getVoiceLane(v, rig.source(c.lane));
        ASSERT_NE(lane, nullptr);
        for (int32_t i = 1; i < 16; ++i) {
            if (c.moves)
                EXPECT_NE(lane[i], lane[i - 1]) << "value " << i;
            else
                EXPECT_EQ(lane[i], lane[0]) << "value " << i;
        }
    }
}

TEST(VoiceRender, StackSpreadAndOrdinalsWithVoicing3) {
    VoiceRig rig;
    rig.setSetting(OX_VoiceCircuit::kVoices, 7);  // 16 voices
    rig.setSetting(OX_VoiceCircuit::kVoicing, 3);
    rig.span();
    rig.noteOn(60);
    rig.span();
    const float expected[3] = {1.0f, 0.0f, -1.0f};
    for (int32_t v = 0; v < 3; ++v) {
        EXPECT_EQ(rig.voice(v).ordinal, v);
        EXPECT_EQ(rig.voice(v).key, 60);
        EXPECT_EQ(rig.vcc->getVoiceLane(v, rig.source(kStackVoice))[15], expected[v]);
    }
    EXPECT_EQ(rig.voice(3).ordinal, 0);
    EXPECT_EQ(rig.voice(5).ordinal, 2);
}

TEST(VoiceRender, VoiceSettingsReachTheHostOnTheNextPass) {
    VoiceRig rig;
    EXPECT_EQ(rig.countCallbacks(OX_VoiceCircuit::kHostVoiceSettings), 0);
    rig.span();
    EXPECT_EQ(rig.lastCallback(OX_VoiceCircuit::kHostVoiceSettings), (16 << 16) | 8);
    // Changing a setting touches nothing until the render's next pass.
    rig.noteOn(60);
    rig.span();
    rig.setSetting(OX_VoiceCircuit::kVoicing, 2);
    EXPECT_EQ(rig.countCallbacks(OX_VoiceCircuit::kHostVoiceSettings), 1);
    EXPECT_EQ(rig.voice(0).playing, 1);
    rig.span();
    EXPECT_EQ(rig.lastCallback(OX_VoiceCircuit::kHostVoiceSettings), 1048580);
    EXPECT_EQ(rig.vcc->getActiveClusterCount(), 4);
    // The same values again change nothing.
    rig.setSetting(OX_VoiceCircuit::kVoicing, 2);
    rig.span();
    EXPECT_EQ(rig.countCallbacks(OX_VoiceCircuit::kHostVoiceSettings), 2);
}

TEST(VoiceRender, FastReleaseLasts28ChunksAndTheMixerEndsTheVoice) {
    VoiceRig rig;
    rig.span();
    const int32_t keys[8] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (int32_t key : keys) rig.noteOn(key);
    rig.span();
    rig.noteOn(74);
    rig.span();
    // The ninth note took the oldest idle voice and stole the nearest pitch.
    EXPECT_EQ(rig.voice(8).key, 74);
    EXPECT_EQ(rig.voice(7).state, voiceData::fastReleasing);
    EXPECT_EQ(rig.voice(7).playing, 2);
    // The steal's own span was the first of the fade's seven.
    for (int32_t span = 1; span < 6; ++span) {
        rig.span();
        EXPECT_EQ(rig.voice(7).state, voiceData::fastReleasing) << "span " << span;
        EXPECT_GT(rig.voice(7).level, 0.0f);
    }
    rig.span();  // chunks 24 to 27 after the steal
    EXPECT_EQ(rig.voice(7).playing, 0);
    EXPECT_EQ(rig.voice(7).state, voiceData::idle);
    for (int32_t v = 0; v < 7; ++v) EXPECT_EQ(rig.voice(v).playing, 1);
}

TEST(VoiceRender, NoteEndReachesTheHostWhenTheLastVoiceFallsSilent) {
    VoiceRig rig;
    rig.span();
    rig.noteOn(64, 100, 0, 3);
    rig.spans(2);
    rig.noteOff(64, 0, 3);
    rig.span();
    EXPECT_EQ(rig.voice(0).state, voiceData::releasing);
    // The note-off fade runs 111 chunks; the host hears nothing before.
    rig.spans(26);
    EXPECT_EQ(rig.countCallbacks(OX_VoiceCircuit::kHostNoteEnded), 0);
    rig.spans(3);
    EXPECT_EQ(rig.voice(0).playing, 0);
    EXPECT_EQ(rig.countCallbacks(OX_VoiceCircuit::kHostNoteEnded), 1);
    EXPECT_EQ(rig.lastCallback(OX_VoiceCircuit::kHostNoteEnded), 3 * 65536 + 64);
    rig.spans(4);
    EXPECT_EQ(rig.countCallbacks(OX_VoiceCircuit::kHostNoteEnded), 1);
}

namespace {

// The first module of each voice: counts the samples of its chunks in every
// row of the voice's slice that are not +0 (what the voice's last pass left,
// unless its context cleared them), then writes them all.
class VoiceScratchRows : public OX_AudioObject {
public:
    explicit VoiceScratchRows(OX_AudioMan* engine) : OX_AudioObject(engine, "Scr: Scratch") {
        setLayout(0, 0, 0, 0, 0);
    }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 0; }
    OX_ProcessFunction getProcessFunction(OX_Globals*) override { return &run; }
    int64_t calls = 0;
    int64_t dirty = 0;

private:
    static void run(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
        auto* self = static_cast<VoiceScratchRows*>(entry->module);
        ++self->calls;
        for (int32_t r = 0; r < g->numChannelWorkBuffers; ++r)
            for (int32_t i = 16 * *firstChunk; i < 16 * (*firstChunk + *chunkCount); ++i) {
                float& x = g->channelWorkBuffers[64 * r + i];
                if (std::bit_cast<uint32_t>(x) != 0u) ++self->dirty;
                x = 1.0f + static_cast<float>(r);
            }
    }
};

}  // namespace

TEST(VoiceRender, EveryPassFindsItsVoicesRowsCleared) {
    // Whole passes and the shorter ones of small host blocks, each chunk
    // range of a span.
    const ChunkRange ranges[] = {{0, 4}, {0, 2}, {2, 2}, {1, 3}, {0, 1}, {3, 1}, {0, 4}};
    VoiceScratchRows* scratch = nullptr;
    RigOptions options;
    options.withModules = false;  // the scratch module alone writes the rows
    options.firstVoiceModules = [&](enginetest::TestEngine& engine, OX_VoiceCircuit* vcc) {
        scratch = new VoiceScratchRows(&engine);
        vcc->add(scratch);
    };
    VoiceRig rig(options);
    rig.span();
    for (int32_t key : {48, 55, 60, 67}) rig.noteOn(key);
    rig.span();
    for (int32_t round = 0; round < 3; ++round)
        for (const ChunkRange& range : ranges) {
            rig.dispatch();
            rig.renderChunks(range.first, range.count);
        }
    EXPECT_GT(scratch->calls, 4 * 3 * 7);
    EXPECT_EQ(scratch->dirty, 0);
}

namespace {

// A voice module with one modulation output that reads its own lane before
// it writes it, as a module reads a source written later in the run order:
// over its call's values the lane must hold what the voice's last call left
// there. Counts the values that do not, then writes a new value per call.
class CarriedSource : public OX_AudioObject {
public:
    // `grouped`: the voices of a group run through a group procedure.
    explicit CarriedSource(OX_AudioMan* engine, bool grouped = false)
        : OX_AudioObject(engine, grouped ? "Cag: CarriedGroup" : "Car: Carried"), grouped(grouped) {
        setLayout(0, 0, 1, 1, 1);
    }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 0; }
    OX_ProcessFunction getProcessFunction(OX_Globals*) override { return &run; }
    OX_GroupProcessFunction getGroupProcessFunction(OX_ProcessFunction single) override {
        return grouped && single == &run ? &runGroup : nullptr;
    }
    int64_t checked = 0;
    int64_t wrong = 0;
    int32_t groupCalls = 0;

private:
    const bool grouped;
    static void runGroup(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                         OX_Globals* const* globals, int32_t count) {
        static_cast<CarriedSource*>(entries[0]->module)->groupCalls++;
        for (int32_t i = 0; i < count; ++i) run(firstChunk, chunkCount, entries[i], globals[i]);
    }
    struct Record {
        float last;
        int32_t written;  // 0 until a sounding call wrote the lane
        int32_t calls;
    };
    static void run(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
        auto* self = static_cast<CarriedSource*>(entry->module);
        auto* record = static_cast<Record*>(entry->staticRecord);
        float* lane = g->secondOutputBuffers + 16 * self->getFirstModSource();
        const int32_t i0 = 4 * *firstChunk;
        const int32_t iL = 4 * (*firstChunk + *chunkCount) - 1;
        // An idle voice's values are dropped at its next note.
        if (entry->state & OX_ModuleEntry::kIdleVoice) {
            record->written = 0;
            return;
        }
        for (int32_t i = i0; i <= iL && record->written; ++i) {
            ++self->checked;
            if (std::bit_cast<uint32_t>(lane[i]) != std::bit_cast<uint32_t>(record->last)) ++self->wrong;
        }
        record->last = static_cast<float>(100 * entry->modulationTag + ++record->calls);
        record->written = 1;
        for (int32_t i = i0; i <= iL; ++i) lane[i] = record->last;
    }
};

}  // namespace

// The sources after the voice's own carry each voice's last value into every
// render, whole passes and the shorter ones of small host blocks alike, also
// where the voice renders a pass in two parts around an event.
TEST(VoiceRender, ASourceReadBeforeItsModuleWritesHoldsTheVoicesLastValue) {
    const ChunkRange ranges[] = {{0, 4}, {0, 2}, {2, 2}, {1, 3}, {0, 1}, {3, 1}, {0, 3}, {0, 4}};
    CarriedSource* carried = nullptr;
    RigOptions options = withFirstVoiceModule(carried);
    VoiceRig rig(options);
    const int32_t source = carried->getFirstModSource();
    ASSERT_GE(source, rig.source(kStackVoice) + 1);
    ASSERT_LE(source, 46);
    // The matrix reads the source.
    rig.globals->modUsageMask.words[(source - 1) / 23] |= 1u << ((source - 1) % 23);
    rig.span();
    for (int32_t key : {48, 55, 60, 67}) rig.noteOn(key);
    rig.span();
    for (int32_t round = 0; round < 3; ++round)
        for (const ChunkRange& range : ranges) {
            rig.dispatch();
            rig.renderChunks(range.first, range.count);
        }
    // A note-off inside a span: the voice renders up to it and on from it.
    rig.noteOff(55, 32);
    rig.spans(2);
    EXPECT_GT(carried->checked, 4 * 3 * 4 * 8);
    EXPECT_EQ(carried->wrong, 0);
}

// After each pass the engine's lanes of the voice circuit's sources hold the
// current voice's over the pass's chunks and keep their values elsewhere, for
// every chunk range of a span.
TEST(VoiceRender, TheCurrentVoicesLanesReachTheEngineOverThePassesChunks) {
    const ChunkRange ranges[] = {{0, 1}, {1, 2}, {3, 1}, {0, 2}, {2, 2}, {1, 3}, {0, 3}, {0, 4}};
    CarriedSource* carried = nullptr;
    RigOptions options = withFirstVoiceModule(carried);
    VoiceRig rig(options);
    rig.span();
    for (int32_t key : {48, 55, 60, 67}) rig.noteOn(key, 90);
    rig.span();
    const int32_t from = rig.source(kGate);
    const int32_t to = carried->getFirstModSource() + 1;
    ASSERT_LE(to, rig.globals->numSecondOutputs);
    int32_t checked = 0;
    for (int32_t round = 0; round < 2; ++round)
        for (const ChunkRange& range : ranges) {
            SCOPED_TRACE(testing::Message() << "chunks " << range.first << " + " << range.count);
            // Marks in the engine's lanes: the pass must leave them outside
            // its chunks.
            for (int32_t k = from; k < to; ++k)
                for (int32_t i = 0; i < 16; ++i) rig.globals->secondOutputBuffers[16 * k + i] = -7.0f;
            rig.dispatch();
            rig.renderChunks(range.first, range.count);
            const int32_t cv = rig.globals->currentVoice;
            for (int32_t k = from; k < to; ++k) {
                const float* voice = rig.vcc->getVoiceLane(cv, k);
                ASSERT_NE(voice, nullptr);
                const float* engine = rig.globals->secondOutputBuffers + 16 * k;
                for (int32_t i = 0; i < 16; ++i) {
                    const bool inside = i >= 4 * range.first && i < 4 * (range.first + range.count);
                    EXPECT_EQ(engine[i], inside ? voice[i] : -7.0f) << "source " << k << " value " << i;
                    checked += inside;
                }
            }
        }
    EXPECT_GT(checked, 0);
}

// After each pass the engine's source values are the current voice's at the
// pass's last value: its controllers, its own outputs and its modules'
// outputs, a module run plainly and one through its group procedure, for a
// voice alone and in a group, whatever the chunk range.
TEST(VoiceRender, TheCurrentVoicesSourceValuesReachTheEngine) {
    const ChunkRange ranges[] = {{0, 4}, {0, 1}, {1, 2}, {3, 1}, {2, 2}, {1, 3}};
    CarriedSource* plain = nullptr;
    CarriedSource* grouped = nullptr;
    RigOptions options;
    options.firstVoiceModules = [&](enginetest::TestEngine& engine, OX_VoiceCircuit* vcc) {
        plain = new CarriedSource(&engine);
        grouped = new CarriedSource(&engine, true);
        vcc->add(plain);
        vcc->add(grouped);
    };
    VoiceRig rig(options);
    const int32_t controllers = rig.params()->modWheelSource;
    const int32_t to = std::max(plain->getFirstModSource(), grouped->getFirstModSource()) + 1;
    ASSERT_LE(to, rig.globals->numSecondOutputs);
    ASSERT_GE(controllers, 0);
    ASSERT_LE(controllers + 4, rig.source(kGate));
    rig.span();
    int32_t checked = 0;
    int32_t grouping = 0;
    for (const auto& keys : {std::vector<int32_t>{60}, std::vector<int32_t>{48, 55, 67}}) {
        for (int32_t key : keys) rig.noteOn(key, 90);
        rig.span();
        for (const ChunkRange& range : ranges) {
            SCOPED_TRACE(testing::Message() << keys.size() << " keys more, chunks " << range.first << " + "
                                            << range.count);
            float* values = rig.globals->modSourceValues;
            for (int32_t k = controllers; k < to; ++k) values[k] = -7.0f;
            rig.dispatch();
            const int32_t cv = rig.globals->currentVoice;
            const int32_t groupCalls = grouped->groupCalls;
            rig.renderChunks(range.first, range.count);
            grouping += grouped->groupCalls - groupCalls;
            const int32_t last = 4 * (range.first + range.count) - 1;
            for (int32_t k = controllers; k < to; ++k) {
                if (k >= controllers + 4 && k < rig.source(kGate)) continue;
                const float* lane = rig.vcc->getVoiceLane(cv, k);
                ASSERT_NE(lane, nullptr);
                EXPECT_EQ(std::bit_cast<uint32_t>(values[k]), std::bit_cast<uint32_t>(lane[last])) << "source " << k;
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
    // The group procedure ran the current voice among others.
    EXPECT_GT(grouping, 0);
}

namespace {

// A voice module that reads one lane of the engine's, which no voice source
// writes, over its call's chunks: counts the values that differ from what
// the engine's lane held when the pass began.
class EngineLaneReader : public OX_AudioObject {
public:
    explicit EngineLaneReader(OX_AudioMan* engine) : OX_AudioObject(engine, "Elr: EngineLane") { setLayout(0, 0, 0, 0, 0); }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 0; }
    OX_ProcessFunction getProcessFunction(OX_Globals*) override { return &run; }
    int32_t lane = -1;
    float expected[16] = {};
    int64_t checked = 0;
    int64_t wrong = 0;

private:
    static void run(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
        auto* self = static_cast<EngineLaneReader*>(entry->module);
        if (self->lane < 0 || self->lane >= g->numSecondOutputs) return;
        const float* values = g->secondOutputBuffers + 16 * self->lane;
        for (int32_t i = 4 * *firstChunk; i < 4 * (*firstChunk + *chunkCount); ++i) {
            ++self->checked;
            if (std::bit_cast<uint32_t>(values[i]) != std::bit_cast<uint32_t>(self->expected[i])) ++self->wrong;
        }
    }
};

}  // namespace

// Every voice reads the engine's lanes of the sources it does not make as
// the pass found them, over the pass's chunks, whole passes and the shorter
// ones of small host blocks alike, alone and in a group.
TEST(VoiceRender, AVoiceReadsTheEnginesLanesOverThePassesChunks) {
    const ChunkRange ranges[] = {{0, 4}, {0, 1}, {1, 2}, {3, 1}, {2, 2}, {1, 3}, {0, 3}, {0, 2}};
    EngineLaneReader* reader = nullptr;
    RigOptions options = withFirstVoiceModule(reader);
    VoiceRig rig(options);
    // A lane before the voice's controllers and own outputs (no source of
    // the voice's modules, which would carry the voice's values).
    const int32_t lane = std::min(rig.params()->modWheelSource, rig.source(kGate)) - 1;
    ASSERT_GE(lane, 0);
    reader->lane = lane;
    rig.span();
    float* engineLane = rig.globals->secondOutputBuffers + 16 * lane;
    int32_t round = 0;
    for (const auto& keys : {std::vector<int32_t>{60}, std::vector<int32_t>{48, 55, 67}}) {
        for (int32_t key : keys) rig.noteOn(key);
        rig.span();
        for (const ChunkRange& range : ranges) {
            rig.dispatch();
            ++round;
            for (int32_t i = 0; i < 16; ++i) reader->expected[i] = engineLane[i] = static_cast<float>(100 * round + i);
            const int64_t checked = reader->checked;
            rig.renderChunks(range.first, range.count);
            EXPECT_GE(reader->checked - checked, 4 * range.count * static_cast<int64_t>(keys.size()));
        }
    }
    EXPECT_EQ(reader->wrong, 0);
}

namespace {

// A voice module that reads every lane of its render globals over its
// call's chunks: counts the values that hold a poison mark.
class PoisonReader : public OX_AudioObject {
public:
    static constexpr uint32_t kPoison = 0x7FC0DEADu;
    explicit PoisonReader(OX_AudioMan* engine) : OX_AudioObject(engine, "Prd: PoisonReader") { setLayout(0, 0, 0, 0, 0); }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 0; }
    OX_ProcessFunction getProcessFunction(OX_Globals*) override { return &run; }
    int64_t checked = 0;
    int64_t poisoned = 0;

private:
    static void run(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
        auto* self = static_cast<PoisonReader*>(entry->module);
        for (int32_t k = 0; k < g->numSecondOutputs; ++k)
            for (int32_t i = 4 * *firstChunk; i < 4 * (*firstChunk + *chunkCount); ++i) {
                ++self->checked;
                if (std::bit_cast<uint32_t>(g->secondOutputBuffers[16 * k + i]) == kPoison) ++self->poisoned;
            }
    }
};

}  // namespace

// A render finds every lane of its render globals made anew for the pass
// before its first module runs, whatever its buffers held before: from the
// engine's, or written by the render's start (controllers, the voice's own
// outputs, the carried sources the matrix reads), with and without the
// matrix reading the sources after the voice's own.
TEST(VoiceRender, EveryLaneIsMadeAnewBeforeTheFirstModule) {
    PoisonReader* reader = nullptr;
    CarriedSource* carried = nullptr;
    RigOptions options;
    options.firstVoiceModules = [&](enginetest::TestEngine& engine, OX_VoiceCircuit* vcc) {
        reader = new PoisonReader(&engine);
        carried = new CarriedSource(&engine);
        vcc->add(reader);
        vcc->add(carried);
    };
    VoiceRig rig(options);
    const int32_t source = carried->getFirstModSource();
    ASSERT_LE(source, 46);
    uint32_t& usage = rig.globals->modUsageMask.words[(source - 1) / 23];
    const uint32_t bit = 1u << ((source - 1) % 23);
    rig.span();
    for (int32_t key : {48, 55, 60, 67}) {
        rig.noteOn(key);
        for (const bool read : {false, true}) {
            if (read)
                usage |= bit;
            else
                usage &= ~bit;
            // The poison in every voice's lanes, as a render left them.
            for (int32_t v = 0; v < 16; ++v)
                for (int32_t k = 0; k < rig.globals->numSecondOutputs; ++k)
                    if (const float* lane = rig.vcc->getVoiceLane(v, k))
                        for (int32_t i = 0; i < 16; ++i)
                            std::memcpy(const_cast<float*>(lane) + i, &PoisonReader::kPoison, sizeof(float));
            rig.span();
        }
    }
    EXPECT_GT(reader->checked, 0);
    EXPECT_EQ(reader->poisoned, 0);
}

namespace {

// A voice module with one float parameter and a group procedure: records the
// parameter each voice's call saw, and how many calls went through the group
// procedure.
class GroupedParameter : public OX_AudioObject {
public:
    explicit GroupedParameter(OX_AudioMan* engine) : OX_AudioObject(engine, "Grp: Grouped") { setLayout(0, 0, 0, 0, 0); }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 16; }
    OX_ProcessFunction getProcessFunction(OX_Globals*) override { return &run; }
    OX_GroupProcessFunction getGroupProcessFunction(OX_ProcessFunction single) override {
        return single == &run ? &runGroup : nullptr;
    }
    float* parameter() { return static_cast<float*>(getInstanceState()); }
    float seen[16] = {};
    int32_t groupCalls = 0;

private:
    static void run(int32_t*, int32_t*, OX_ModuleEntry* entry, OX_Globals*) {
        auto* self = static_cast<GroupedParameter*>(entry->module);
        self->seen[entry->modulationTag & 15] = *static_cast<const float*>(entry->parameters);
    }
    static void runGroup(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                         OX_Globals* const* globals, int32_t count) {
        static_cast<GroupedParameter*>(entries[0]->module)->groupCalls++;
        for (int32_t i = 0; i < count; ++i) run(firstChunk, chunkCount, entries[i], globals[i]);
    }
};

}  // namespace

// A matrix slot of the voice circuit on a module's parameter gives each voice
// its own value, so the voices of a group never share the module's group
// procedure on the shared parameters; without the slot they do.
TEST(VoiceRender, AMatrixTargetInAVoiceGroupRunsEachVoiceOnItsOwnValue) {
    GroupedParameter* grouped = nullptr;
    RigOptions options;
    options.controlEntries = 2;
    options.firstVoiceModules = [&](enginetest::TestEngine& engine, OX_VoiceCircuit* vcc) {
        grouped = new GroupedParameter(&engine);
        vcc->add(grouped);
    };
    VoiceRig rig(options);
    OX_Globals* g = rig.globals;
    const int32_t circuit = rig.vcc->getCircuitIndex();
    ASSERT_GE(g->numControlEntries, 2);
    ASSERT_TRUE(circuit >= 0 && circuit < g->numCircuits);
    *grouped->parameter() = 0.25f;
    // The voice's random value, one per note, weighs the slot.
    OX_ControlEntry& slot = g->controlEntryBuffers[1];
    slot = {};
    slot.source = rig.source(kRandom);
    slot.depth = 0.5f;
    slot.target = grouped->parameter();
    slot.scale = 1.0f;
    slot.minimum = -10.0f;
    slot.maximum = 10.0f;
    g->circuitValuesA[circuit] = 1;
    g->circuitEntryValuesA[circuit * g->numControlEntries] = 1;
    rig.span();
    for (int32_t key : {48, 55, 60, 67}) rig.noteOn(key);
    rig.spans(2);
    int32_t sounding = 0;
    for (int32_t v = 0; v < 16; ++v) {
        if (!rig.voice(v).playing) continue;
        ++sounding;
        const float random = rig.vcc->getVoiceLane(v, rig.source(kRandom))[15];
        EXPECT_EQ(grouped->seen[v], 0.25f + 0.5f * random) << "voice " << v;
    }
    EXPECT_EQ(sounding, 4);
    EXPECT_EQ(grouped->groupCalls, 0);
    EXPECT_EQ(*grouped->parameter(), 0.25f);

    // Without the slot the group procedure runs them, on the shared value.
    g->circuitValuesA[circuit] = 0;
    rig.spans(2);
    EXPECT_GT(grouped->groupCalls, 0);
    for (int32_t v = 0; v < 16; ++v) {
        if (rig.voice(v).playing) {
            EXPECT_EQ(grouped->seen[v], 0.25f) << "voice " << v;
        }
    }
}

// A matrix slot of the voice circuit on the circuit's own parameter (its
// glide time) reaches the voice's render through the voice's copy of the
// circuit's parameters: the voice glides as under the setting the slot makes
// of it, while the shared block keeps its value.
TEST(VoiceRender, AMatrixTargetOnTheCircuitsOwnParameterReachesTheVoicesRender) {
    RigOptions options;
    options.controlEntries = 2;
    VoiceRig plain(options), slotted(options);
    plain.setSetting(OX_VoiceCircuit::kGlide, 40.0f);
    slotted.setSetting(OX_VoiceCircuit::kGlide, 25.0f);
    OX_Globals* g = slotted.globals;
    const int32_t circuit = slotted.vcc->getCircuitIndex();
    ASSERT_GE(g->numControlEntries, 2);
    ASSERT_TRUE(circuit >= 0 && circuit < g->numCircuits);
    // The stack position (1 for a single voice per key) raises the glide
    // setting of 25 to 40.
    OX_ControlEntry& slot = g->controlEntryBuffers[1];
    slot = {};
    slot.source = slotted.source(kStackVoice);
    slot.depth = 1.0f;
    slot.target = &slotted.params()->glide;
    slot.scale = 15.0f;
    slot.minimum = 0.0f;
    slot.maximum = 100.0f;
    g->circuitValuesA[circuit] = 1;
    g->circuitEntryValuesA[circuit * g->numControlEntries] = 1;
    int32_t compared = 0;
    for (VoiceRig* rig : {&plain, &slotted}) {
        rig->span();
        rig->noteOn(48), rig->spans(2);
        rig->noteOn(72);
    }
    for (int32_t span = 0; span < 6; ++span) {
        plain.span();
        slotted.span();
        for (int32_t v = 0; v < 16; ++v) {
            if (!plain.voice(v).playing || plain.voice(v).key != 72) continue;
            ASSERT_TRUE(slotted.voice(v).playing);
            const float* want = plain.vcc->getVoiceLane(v, plain.source(kKeyFollow));
            const float* got = slotted.vcc->getVoiceLane(v, slotted.source(kKeyFollow));
            EXPECT_NE(want[0], want[15]);  // gliding
            EXPECT_EQ(std::memcmp(want, got, sizeof(float) * 16), 0) << "span " << span;
            ++compared;
        }
    }
    EXPECT_EQ(compared, 6);
    EXPECT_EQ(slotted.params()->glide, 25.0f);
}

namespace {

// A voice module with a group procedure that leaves its voice's number in
// the fade position of the voice's entry copy.
class FadeMarker : public OX_AudioObject {
public:
    explicit FadeMarker(OX_AudioMan* engine) : OX_AudioObject(engine, "Fdm: FadeMarker") { setLayout(0, 0, 0, 0, 0); }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 0; }
    OX_ProcessFunction getProcessFunction(OX_Globals*) override { return &run; }
    OX_GroupProcessFunction getGroupProcessFunction(OX_ProcessFunction single) override {
        return single == &run ? &runGroup : nullptr;
    }
    int32_t groupCalls = 0;

private:
    static void run(int32_t*, int32_t*, OX_ModuleEntry* entry, OX_Globals*) {
        entry->fadePosition = static_cast<float>(entry->modulationTag);
    }
    static void runGroup(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                         OX_Globals* const* globals, int32_t count) {
        static_cast<FadeMarker*>(entries[0]->module)->groupCalls++;
        for (int32_t i = 0; i < count; ++i) run(firstChunk, chunkCount, entries[i], globals[i]);
    }
};

}  // namespace

// After a pass the circuit's entry of a module holds what the current
// voice's entry copy was left with, whichever voices rendered beside it.
TEST(VoiceRender, TheCurrentVoicesEntryReachesTheCircuitsEntry) {
    FadeMarker* marker = nullptr;
    RigOptions options = withFirstVoiceModule(marker);
    VoiceRig rig(options);
    const OX_CircuitHeader* header = rig.vcc->getHeader();
    ASSERT_NE(header, nullptr);
    const OX_ModuleEntry* shared = nullptr;
    for (int32_t i = 0; i < header->entryCount; ++i)
        if (header->entries[i].module == marker) shared = &header->entries[i];
    ASSERT_NE(shared, nullptr);
    rig.span();
    int32_t checked = 0;
    for (int32_t key : {48, 55, 60, 67}) {
        rig.noteOn(key);
        for (int32_t pass = 0; pass < 2; ++pass) {
            rig.dispatch();
            const int32_t cv = rig.globals->currentVoice;
            rig.render();
            EXPECT_EQ(shared->fadePosition, static_cast<float>(cv)) << "key " << key;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 8);
    EXPECT_GT(marker->groupCalls, 0);
}

namespace {

// Two voice modules without a group procedure, run one after the other: the
// first marks the end of sound on the entry copies of the voices flagged in
// `ends`; the second notes, per voice, whether its copy came with the mark.
class SoundEnder : public OX_AudioObject {
public:
    explicit SoundEnder(OX_AudioMan* engine) : OX_AudioObject(engine, "End: SoundEnder") { setLayout(0, 0, 0, 0, 0); }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 0; }
    OX_ProcessFunction getProcessFunction(OX_Globals*) override { return &run; }
    bool ends[16] = {};

private:
    static void run(int32_t*, int32_t*, OX_ModuleEntry* entry, OX_Globals*) {
        if (static_cast<SoundEnder*>(entry->module)->ends[entry->modulationTag & 15])
            entry->state |= OX_ModuleEntry::kEndOfSound;
    }
};

class EndWatcher : public OX_AudioObject {
public:
    explicit EndWatcher(OX_AudioMan* engine) : OX_AudioObject(engine, "Wat: EndWatcher") { setLayout(0, 0, 0, 0, 0); }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 0; }
    OX_ProcessFunction getProcessFunction(OX_Globals*) override { return &run; }
    int32_t calls[16] = {};
    bool sawEnd[16] = {};

private:
    static void run(int32_t*, int32_t*, OX_ModuleEntry* entry, OX_Globals*) {
        auto* self = static_cast<EndWatcher*>(entry->module);
        const int32_t v = entry->modulationTag & 15;
        ++self->calls[v];
        self->sawEnd[v] = (entry->state & OX_ModuleEntry::kEndOfSound) != 0;
    }
};

}  // namespace

// A module's end of sound reaches the voice's next module and ends the voice,
// for that voice alone, when the voices render side by side through modules
// that each voice calls on its own.
TEST(VoiceRender, AnEndOfSoundCarriesToItsVoicesNextModuleInAGroup) {
    const ChunkRange ranges[] = {{0, 4}, {1, 3}, {3, 1}};
    for (const ChunkRange& range : ranges) {
        SCOPED_TRACE(testing::Message() << "chunks " << range.first << " + " << range.count);
        SoundEnder* ender = nullptr;
        EndWatcher* watcher = nullptr;
        RigOptions options;
        options.withModules = false;  // no mixer ends a voice
        options.firstVoiceModules = [&](enginetest::TestEngine& engine, OX_VoiceCircuit* vcc) {
            ender = new SoundEnder(&engine);
            watcher = new EndWatcher(&engine);
            vcc->add(ender);
            vcc->add(watcher);
        };
        VoiceRig rig(options);
        rig.span();
        for (int32_t key : {48, 55, 60, 67}) rig.noteOn(key);
        rig.span();
        std::vector<int32_t> playing;
        for (int32_t v = 0; v < rig.options.maxVoices; ++v)
            if (rig.voice(v).playing == 1) playing.push_back(v);
        ASSERT_EQ(playing.size(), 4u);
        const int32_t ended = playing[1];
        ender->ends[ended] = true;
        int32_t callsBefore[16];
        std::memcpy(callsBefore, watcher->calls, sizeof callsBefore);
        rig.dispatch();
        rig.renderChunks(range.first, range.count);
        for (int32_t v : playing) {
            EXPECT_EQ(watcher->calls[v], callsBefore[v] + 1) << "voice " << v;
            EXPECT_EQ(watcher->sawEnd[v], v == ended) << "voice " << v;
            EXPECT_EQ(rig.voice(v).playing, v == ended ? 0 : 1) << "voice " << v;
        }
    }
}

TEST(VoiceRender, NoteEndsReachTheHostForKeysAcrossTheWholeRange) {
    // The keys at both edges of groups of eight, two of them sharing a
    // group with a held key, released together while two keys stay held.
    VoiceRig rig;
    rig.span();
    const std::vector<int32_t> released = {0, 7, 62, 63, 120, 127};
    const std::vector<int32_t> held = {8, 64};
    for (int32_t key : released) rig.noteOn(key, 100, 0, 3);
    for (int32_t key : held) rig.noteOn(key, 100, 0, 3);
    rig.spans(2);
    for (int32_t key : released) rig.noteOff(key, 0, 3);
    rig.spans(40);
    auto ends = [&rig] {
        std::vector<int32_t> keys;
        for (const auto& c : rig.callbacks)
            if (c.first == OX_VoiceCircuit::kHostNoteEnded) keys.push_back(c.second - 3 * 65536);
        return keys;
    };
    // Each released key once, in key order, and no held key.
    EXPECT_EQ(ends(), released);
    for (int32_t key : held) rig.noteOff(key, 0, 3);
    rig.spans(40);
    std::vector<int32_t> all = released;
    all.insert(all.end(), held.begin(), held.end());
    EXPECT_EQ(ends(), all);
}

TEST(VoiceRender, VolumeAndPanExpressions) {
    auto render = [](auto setup) {
        VoiceRig rig;
        rig.span();
        setup(rig);
        rig.noteOn(64, 100, 0, 0, 7);
        rig.spans(3);
        return std::make_pair(rig.left, rig.right);
    };
    const auto plain = render([](VoiceRig&) {});
    const auto half = render([](VoiceRig& rig) { rig.event(OXET_NoteExpression_Volume, 0, 0, 64, 0.5f); });
    const auto byNoteId = render([](VoiceRig& rig) { rig.event(OXET_NoteExpression_Volume, 0, 0, 10, 0.5f, 7); });
    const auto otherNoteId = render([](VoiceRig& rig) { rig.event(OXET_NoteExpression_Volume, 0, 0, 64, 0.5f, 8); });
    const auto left = render([](VoiceRig& rig) { rig.event(OXET_NoteExpression_Pan, 0, 0, 64, 0.0f); });
    const auto rightOnly = render([](VoiceRig& rig) { rig.event(OXET_NoteExpression_Pan, 0, 0, 64, 1.0f); });
    ASSERT_GT(peak(plain.first, 64, 256), 0.05f);
    for (size_t i = 64; i < 256; ++i) {
        EXPECT_EQ(half.first[i], 0.5f * plain.first[i]);
        EXPECT_EQ(byNoteId.first[i], 0.5f * plain.first[i]);
        EXPECT_EQ(otherNoteId.first[i], plain.first[i]);
        EXPECT_EQ(left.second[i], 0.0f);
        EXPECT_EQ(rightOnly.first[i], 0.0f);
    }
    // Equal power: the centre carries sqrt(1/2) on each side, a hard pan all.
    EXPECT_NEAR(peak(left.first, 128, 256), std::sqrt(2.0f) * peak(plain.first, 128, 256), 1e-4f);
}

TEST(VoiceRender, TheHostNoteIdReachesTheGateRecord) {
    VoiceRig rig;
    rig.span();
    rig.noteOn(64, 100, 0, 2, 4242);
    rig.noteOn(67, 100, 0, 2);
    rig.span();
    EXPECT_EQ(rig.mix1->getVoiceIdentity(0).noteId, 4242);
    EXPECT_EQ(rig.mix1->getVoiceIdentity(0).key, 64);
    EXPECT_EQ(rig.mix1->getVoiceIdentity(0).channel, 2);
    EXPECT_EQ(rig.mix1->getVoiceIdentity(1).noteId, -1);
    EXPECT_EQ(rig.mix1->getVoiceIdentity(1).key, 67);
}

TEST(VoiceRender, AttackSmoothingFadesInOver64Samples) {
    auto render = [](int32_t smooth) {
        VoiceRig rig;
        rig.mix1->getParameters()->attackSmooth = smooth;
        rig.span();
        rig.noteOn(69);
        rig.spans(3);
        return rig.left;
    };
    const std::vector<float> smooth = render(1);
    const std::vector<float> hard = render(0);
    // Off: full level from the first sample; on: a ramp from nothing.
    EXPECT_NEAR(hard[65], 0.3f * std::sqrt(0.5f) * std::sin(2.0 * M_PI * 440.0 * 2.0 / 48000.0), 1e-5);
    EXPECT_LT(std::fabs(smooth[65]), 0.01f * std::fabs(hard[65]));
    EXPECT_LT(std::fabs(smooth[96]), 0.6f * std::fabs(hard[96]));
    for (size_t i = 128; i < 256; ++i) EXPECT_NEAR(smooth[i], hard[i], 1e-5f);
}

// The voices' rows add into the circuit's sample by sample in the pass's
// voice order (the sounding voices, the current one last), as one voice after
// the other would: five voices of different keys and levels give sums that
// round differently in another order.
TEST(VoiceRender, VoicesAddIntoTheOutputInTheVoiceOrder) {
    VoiceRig rig;
    rig.span();
    const int32_t keys[] = {40, 67, 91, 52, 76};
    for (int32_t i = 0; i < 5; ++i) {
        rig.noteOn(keys[i], 30 + 20 * i);
        rig.span();
    }
    rig.spans(3);
    const int32_t current = rig.globals->currentVoice;
    std::vector<int32_t> order;
    for (int32_t v = 0; v < rig.options.maxVoices; ++v)
        if (rig.voice(v).playing > 0 && v != current) order.push_back(v);
    order.push_back(current);
    ASSERT_EQ(order.size(), 5u);
    int32_t roundsOtherwise = 0;
    for (int32_t r = 0; r < 2; ++r) {
        const std::vector<float>& out = r == 0 ? rig.left : rig.right;
        for (int32_t s = 0; s < 64; ++s) {
            float sum = 0.0f;
            for (int32_t v : order) sum += rig.vcc->getVoiceBuffer(v)[64 * r + s];
            float reversed = 0.0f;
            for (auto v = order.rbegin(); v != order.rend(); ++v) reversed += rig.vcc->getVoiceBuffer(*v)[64 * r + s];
            const float got = out[out.size() - 64 + size_t(s)];
            EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(sum)) << "row " << r << " sample " << s;
            roundsOtherwise += sum != reversed ? 1 : 0;
        }
    }
    EXPECT_GT(roundsOtherwise, 0);
}

TEST(VoiceRender, ImpossiblePassesAreSkippedNotFatal) {
    VoiceRig rig;
    rig.span();
    rig.noteOn(60);
    rig.span();
    // No voice can be the current one: the pass is skipped once and the
    // current voice is put back in range.
    rig.globals->currentVoice = 99;
    rig.span();
    EXPECT_EQ(rig.globals->currentVoice, 0);
    EXPECT_EQ(peak(rig.left, rig.left.size() - 64, rig.left.size()), 0.0f);
    rig.span();
    EXPECT_GT(peak(rig.left, rig.left.size() - 64, rig.left.size()), 0.01f);
    // Spans outside the 64 samples of a pass, or without chunks, are skipped.
    const voiceData before = rig.voice(0);
    for (auto span : {std::make_pair(0, 0), std::make_pair(0, -2), std::make_pair(3, 2), std::make_pair(-1, 1)}) {
        int32_t first = span.first;
        int32_t count = span.second;
        OX_ModuleEntry* entry = rig.root->findEntry(rig.vcc);
        entry->processFunction(&first, &count, entry, rig.globals);
    }
    EXPECT_EQ(std::memcmp(&before, &rig.voice(0), sizeof before), 0);
    // A negative wait counts as an event due now.
    rig.noteOff(60);
    rig.dispatch();
    rig.voice(0).chunksTillNextEvent = -7;
    rig.render();
    EXPECT_EQ(rig.voice(0).state, voiceData::releasing);
    EXPECT_GE(rig.vcc->drainLog(), 3);
}

// A note given to a voice that is still fading out (stolen for another
// note, which it now gives up) waits for the fade and starts in the chunk
// where it ends, also when that chunk lies inside the same span (it used to
// start a span late, after a negative wait).
TEST(VoiceRender, ANoteWaitingForAFadeStartsWhereTheFadeEnds) {
    const struct {
        int32_t stealOffset;  // the steal's sample offset: its 28-chunk fade starts there
        int32_t spansAfter;   // full spans between the steal's span and the new note's
        int32_t noteOffset;   // the new note's sample offset
        int32_t fadeLeft;     // chunks of fade left when the new note's span starts
        int32_t start;        // the chunk where the new note starts, from its span's first
    } cases[] = {
        {48, 6, 0, 3, 3},   // the fade ends inside the span
        {48, 6, 32, 3, 2},  // one chunk of fade left at the note: no wait
        {48, 5, 0, 7, 7},   // in the next span
        {16, 5, 16, 5, 5},
        {0, 5, 0, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "steal at " << c.stealOffset << ", note at " << c.noteOffset << " "
                                        << c.spansAfter + 1 << " spans later");
        RigOptions options;
        options.maxVoices = 4;
        VoiceRig rig(options);
        rig.setSetting(OX_VoiceCircuit::kVoices, 2);  // four voices
        rig.span();
        for (int32_t key : {60, 62, 64, 65}) rig.noteOn(key);
        rig.span();
        rig.noteOn(67, 100, c.stealOffset);  // steals the voice of 65
        rig.span();
        rig.spans(c.spansAfter);
        rig.noteOn(68, 100, c.noteOffset);  // nearest to 67: the fading voice
        rig.dispatch();
        int32_t v = -1;
        for (int32_t z = 0; z < 4; ++z)
            if (rig.voice(z).state == voiceData::scheduleNoteOn) v = z;
        ASSERT_GE(v, 0);
        ASSERT_EQ(rig.voice(v).playing, 2);
        ASSERT_EQ(rig.voice(v).fadeLength, c.fadeLeft);
        rig.render();
        for (int32_t span = 0; span < c.start / 4; ++span) {
            EXPECT_NE(rig.voice(v).chunksTillNextEvent, voiceData::kAfterNoteStart) << "started early";
            rig.span();
        }
        ASSERT_EQ(rig.voice(v).chunksTillNextEvent, voiceData::kAfterNoteStart);
        EXPECT_EQ(rig.voice(v).playing, 1);
        const float* gate = rig.vcc->getVoiceLane(v, rig.source(kGate));
        ASSERT_NE(gate, nullptr);
        const int32_t chunk = c.start % 4;
        for (int32_t i = 4 * chunk; i < 16; ++i) EXPECT_EQ(gate[i], 1.0f) << "value " << i;
        if (chunk > 0) {
            EXPECT_LT(gate[4 * chunk - 1], 1.0f);
        }
        rig.span();
        for (int32_t z = 0; z < 4; ++z) EXPECT_GE(rig.voice(z).chunksTillNextEvent, 0) << z;
    }
}

// Note-ons every 25 samples with releases among them keep every voice's
// wait at zero or above: no event is handled late or out of order.
TEST(VoiceRender, DenseNoteOnsNeverWaitANegativeTime) {
    RigOptions options;
    options.maxVoices = 4;  // few voices: nearly every note steals one
    VoiceRig rig(options);
    rig.setSetting(OX_VoiceCircuit::kVoices, 2);
    rig.span();
    constexpr int32_t kNotes = 10000;
    int64_t time = 0;
    int32_t sent = 0;
    for (int64_t span = 0; sent < kNotes; ++span) {
        for (; sent < kNotes && time < 64 * (span + 1); time += 25, ++sent) {
            const int32_t offset = static_cast<int32_t>(time - 64 * span);
            rig.noteOn(36 + (sent * 7) % 64, 100, offset);
            if (sent % 3 == 0) rig.noteOff(36 + ((sent - 5) * 7 + 640) % 64, offset);
        }
        rig.span();
        for (int32_t v = 0; v < 4; ++v)
            ASSERT_GE(rig.voice(v).chunksTillNextEvent, 0) << "voice " << v << " after span " << span;
    }
    for (float x : rig.left) ASSERT_TRUE(std::isfinite(x));
    EXPECT_GT(peak(rig.left, rig.left.size() - 64, rig.left.size()), 0.01f);
}

// Whether a voice module runs on a modulated copy follows its children too
// (the oscillator block's parameters live in child objects). The render
// remembers that answer between passes; every edit below the module must
// reach the very next pass of the idle voice, as a fresh engine would run it.
TEST(VoiceRender, AnEditBelowAModuleReachesTheNextIdlePass) {
    enginetest::TestModule* parent = nullptr;
    enginetest::TestModule* child = nullptr;
    enginetest::TestModule* spare = nullptr;
    enginetest::AddingProcessor* processor = nullptr;
    RigOptions options;
    options.firstVoiceModules = [&](enginetest::TestEngine& engine, OX_VoiceCircuit* vcc) {
        enginetest::TestModule::Options o;
        o.parameters = 1;
        o.modOutputs = 1;  // an idle voice runs it
        o.channels = 0;
        parent = new enginetest::TestModule(&engine, "Par: Parent", o);
        enginetest::TestModule::Options inner;
        inner.flags = OX_AudioObject::parametersInParent;
        inner.channels = 0;
        child = new enginetest::TestModule(&engine, "Chd: Child", inner);
        spare = new enginetest::TestModule(&engine, "Spr: Spare", inner);
        parent->add(child);
        parent->add(spare);
        vcc->add(parent);
        enginetest::TestModule::Options silent;
        silent.channels = 0;
        processor = new enginetest::AddingProcessor(&engine, parent, 1.5f, silent);
        vcc->add(processor);
    };
    VoiceRig rig(options);
    *static_cast<float*>(parent->getParameterPointer(0)) = 2.0f;

    struct Step {
        const char* edit;
        std::function<void()> apply;
        bool modulated;
    };
    const Step steps[] = {
        {"nothing modulated", [] {}, false},
        {"a child gains a modulation", [&] { child->changeModulationCount(true); }, true},
        {"it leaves the module", [&] { child->unlink(); }, false},
        {"it comes back behind the other child", [&] { spare->appendSibling(child); }, true},
        {"it moves to the front", [&] { child->moveBefore(spare); }, true},
        {"it loses the modulation", [&] { child->changeModulationCount(false); }, false},
        {"the other child gains one", [&] { spare->changeModulationCount(true); }, true},
    };
    for (const Step& step : steps) {
        rig.span();  // the answer before the edit, remembered
        step.apply();
        const int appliedBefore = processor->applied;
        rig.span();
        EXPECT_EQ(parent->seenParameter, step.modulated ? 3.5f : 2.0f) << step.edit;
        EXPECT_EQ(processor->applied - appliedBefore, step.modulated ? 1 : 0) << step.edit;
    }
    EXPECT_EQ(rig.voice(rig.globals->currentVoice).playing, 0);  // idle throughout
}

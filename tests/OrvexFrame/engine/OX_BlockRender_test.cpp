// The block render: whole-chunk blocks without latency, the switch to the
// base latency buffer with its carries, events at their exact sample,
// output identical across block sizes, cleaning, the level ramp, mono and
// in-place hosts, the hard bypass, and the render's own bookkeeping.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "OrvexFrame/engine/OX_DenormalFlushing.h"
#include "OrvexFrame/engine/OX_InterComObject.h"
#include "OrvexFrame/engine/OX_MidiEvent.h"
#include "OrvexFrame/manager/OX_RestPath.h"
#include "OrvexFrame/std/LogCapture.h"
#include "RenderTestKit.h"

using rendertest::kUnwritten;
using rendertest::RenderRig;
using rendertest::testSignal;
using velorin::test::StderrPieces;

namespace {

// The first index at which |x| exceeds `threshold`, or -1.
int64_t firstAbove(const std::vector<float>& x, float threshold) {
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs(x[i]) > threshold) return static_cast<int64_t>(i);
    return -1;
}

// An impulse of 1 at host sample `at`.
std::function<float(int64_t)> impulseAt(int64_t at) {
    return [at](int64_t i) { return i == at ? 1.0f : 0.0f; };
}

bool contains(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

// Uses every work row past the engine's channels as scratch: at each call it
// counts the samples of its span there that are not +0 (what an earlier
// call left, unless the render cleared the rows since), then writes them.
class ScratchRows : public OX_AudioObject {
public:
    ScratchRows(OX_AudioMan* engine, const char* name) : OX_AudioObject(engine, name) {
        setLayout(0, 0, 0, 0, 0);
    }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 4; }
    void process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry*, OX_Globals* g) override {
        ++calls;
        for (int32_t r = 2; r < g->numChannelWorkBuffers; ++r) {
            float* row = g->channelWorkBuffers + 64 * r;
            for (int32_t i = 16 * *firstChunk; i < 16 * (*firstChunk + *chunkCount); ++i) {
                if (std::bit_cast<uint32_t>(row[i]) != 0u) ++dirty;
                row[i] = 1.0f + static_cast<float>(r);
            }
        }
    }
    int32_t calls = 0;
    int64_t dirty = 0;
};

}  // namespace

TEST(BlockRender, EverySubBlockFindsTheRowsPastTheInputCleared) {
    // Whole chunks, the base latency's odd blocks and a sub-block at a time.
    for (int32_t size : {256, 100, 64, 32}) {
        ScratchRows* scratch = nullptr;
        RenderRig rig([&scratch](auto& e) { scratch = e.add(new ScratchRows(&e, "Scratch: Scratch")); });
        rig.input = testSignal;
        ASSERT_GT(rig.globals->numChannelWorkBuffers, 3);
        rig.run(size, 4096);
        EXPECT_GT(scratch->calls, 32) << "blocks of " << size;
        EXPECT_EQ(scratch->dirty, 0) << "blocks of " << size;
    }
}

TEST(BlockRender, BlocksOfWholeChunksRenderWithoutLatency) {
    RenderRig rig;
    rig.input = impulseAt(100);
    const int64_t chunksBefore = rig.globals->chunkCounter;
    rig.block(512);
    EXPECT_EQ(rig.globals->chunkCounter - chunksBefore, 32);
    EXPECT_EQ(rig.tone->calls, 8);  // 8 sub-blocks of 64
    EXPECT_EQ(rig.tone->chunksProcessed, 32);
    EXPECT_EQ(rig.engine->getPendingOutputCount(), 0);
    EXPECT_FALSE(rig.engine->isBaseLatencyOn());
    EXPECT_EQ(rig.engine->getRenderValue(), 0);
    // The impulse leaves the lowpass at the same sample: no added latency.
    EXPECT_EQ(firstAbove(rig.left, 1e-6f), 100);
    EXPECT_EQ(firstAbove(rig.right, 1e-6f), 100);
    EXPECT_EQ(rig.engine->getRenderedSamples(), 512);
}

TEST(BlockRender, AnOddBlockSwitchesToTheBaseLatencyBuffer) {
    RenderRig rig;
    rig.engine->setLatency(0);
    ASSERT_EQ(rig.engine->reportedLatency(), 0);
    const int64_t chunks0 = rig.globals->chunkCounter;
    rig.block(100);
    // 100 samples need 112 rendered (64 + 48): 12 wait in the output carry,
    // 4 input samples in the input carry.
    EXPECT_EQ(rig.globals->chunkCounter - chunks0, 7);
    EXPECT_EQ(rig.engine->getPendingOutputCount(), 12);
    EXPECT_EQ(rig.engine->getPendingInputCount(), 4);
    EXPECT_TRUE(rig.engine->isBaseLatencyOn());
    EXPECT_EQ(rig.engine->getEventTimeOffset(), 23 - 12);
    // The audio thread neither stored the preference nor told the editor.
    EXPECT_TRUE(rig.engine->preferencesSet.empty());
    EXPECT_TRUE(rig.engine->collect().empty());

    // 8 samples with 12 pending: nothing renders, the host gets 8 carried.
    const int64_t chunks1 = rig.globals->chunkCounter;
    rig.block(8);
    EXPECT_EQ(rig.globals->chunkCounter, chunks1);
    EXPECT_EQ(rig.engine->getPendingOutputCount(), 4);
    EXPECT_EQ(rig.engine->getPendingInputCount(), 12);
    for (float v : rig.outL) EXPECT_NE(v, kUnwritten);

    // The idle tick does the rest on the main thread.
    StderrPieces log;
    rig.engine->processIdleTick();
    const std::string text = log.text();
    EXPECT_NE(text.find("resetting base latency pref because num samples = 100"), std::string::npos);
    ASSERT_EQ(rig.engine->preferencesSet.size(), 1u);
    EXPECT_EQ(rig.engine->preferencesSet[0].first, "BaseLatencyBuffer16");
    EXPECT_EQ(rig.engine->preferencesSet[0].second, "YES");
    const std::vector<std::string> messages = rig.engine->collect();
    EXPECT_TRUE(contains(messages, OX_InterCom::COM_LATENCY_EMERGENCY));
    EXPECT_TRUE(contains(messages, "reset"));
    EXPECT_EQ(rig.engine->reportedLatency(), 16);
    // A second tick has nothing more to say; this engine's preference store
    // keeps nothing, so the render stays in base-latency mode.
    rig.engine->processIdleTick();
    EXPECT_EQ(rig.engine->preferencesSet.size(), 1u);
    EXPECT_TRUE(rig.engine->isBaseLatencyOn());

    // Once the preference holds it, the preference decides.
    rig.engine->setPreferenceValue(1, 1);
    rig.engine->processIdleTick();
    EXPECT_EQ(rig.engine->getBlockRenderState().latencyEmergency.load(), 0);
    rig.engine->setPreferenceValue(1, 0);
    EXPECT_FALSE(rig.engine->isBaseLatencyOn());
}

TEST(BlockRender, BaseLatencyDelaysEveryBlockBy16Samples) {
    for (int32_t size : {100, 1, 17, 15, 48, 333}) {
        RenderRig rig;
        rig.input = impulseAt(500);
        rig.engine->setPreferenceValue(1, 1);
        rig.run(size, 1200);
        EXPECT_EQ(firstAbove(rig.left, 1e-6f), 516) << "block size " << size;
        for (float v : rig.left) ASSERT_NE(v, kUnwritten) << "block size " << size;
        EXPECT_EQ(rig.engine->getPendingOutputCount() + rig.engine->getPendingInputCount(), 16);
    }
}

TEST(BlockRender, BlockSizesRenderTheSameSamples) {
    // A note before the first block, the input running throughout.
    auto render = [](int32_t size, bool baseLatency, bool note) {
        RenderRig rig;
        rig.input = testSignal;
        rig.engine->setPreferenceValue(1, baseLatency ? 1 : 0);
        if (note) rig.engine->queueEvent(OXET_Note, 0, 30, 60.0f, 100.0f);
        rig.run(size, 3 * 4096);
        return rig;
    };
    const RenderRig reference = render(64, false, true);
    // Past the first block's level ramp, the chunked sizes agree bit for bit.
    for (int32_t size : {512, 4096}) {
        const RenderRig other = render(size, false, true);
        for (size_t i = 4096; i < 3 * 4096; ++i) {
            ASSERT_EQ(other.left[i], reference.left[i]) << "size " << size << " sample " << i;
            ASSERT_EQ(other.right[i], reference.right[i]) << "size " << size << " sample " << i;
        }
    }
    // Blocks of 100 with the base latency buffer: the same samples, input
    // and note alike, 16 later.
    const RenderRig delayed = render(100, true, true);
    for (size_t i = 4096; i < 3 * 4096 - 16; ++i) {
        ASSERT_EQ(delayed.left[i + 16], reference.left[i]) << "sample " << i;
        ASSERT_EQ(delayed.right[i + 16], reference.right[i]) << "sample " << i;
    }
    // The note's tone is in there: the reference differs from the input alone.
    const RenderRig plain = render(64, false, false);
    EXPECT_NE(plain.left[8000], reference.left[8000]);
    // Blocks of 100 without the preference switch to the buffer at the first
    // block: the input comes out 16 later from then on.
    const RenderRig switched = render(100, false, false);
    EXPECT_TRUE(switched.engine->isBaseLatencyOn());
    for (size_t i = 4096; i < 3 * 4096 - 16; ++i) {
        ASSERT_EQ(switched.left[i + 16], plain.left[i]) << "sample " << i;
        ASSERT_EQ(switched.right[i + 16], plain.right[i]) << "sample " << i;
    }
}

TEST(BlockRender, EventsLandAtTheirSample) {
    RenderRig rig;
    // Queued before the block: host time + 7 without the base latency.
    rig.engine->queueEvent(OXET_Note, 0, 63, 64.0f, 100.0f);  // stamp 70
    rig.engine->queueEvent(OXET_Note, 0, 0, 65.0f, 100.0f);   // stamp 7
    rig.engine->queueEvent(OXET_Note, 0, 600, 66.0f, 100.0f);  // beyond the block
    const int64_t start = rig.globals->chunkCounter;
    rig.block(512);
    ASSERT_EQ(rig.recorder->seen.size(), 2u);
    EXPECT_EQ(rig.recorder->seen[0].field1, 65.0f);
    EXPECT_EQ(rig.recorder->seen[0].offset, 7);
    EXPECT_EQ(rig.recorder->seen[0].chunk, start);
    EXPECT_EQ(rig.recorder->seen[1].field1, 64.0f);
    EXPECT_EQ(rig.recorder->seen[1].offset, 6);  // the second sub-block
    EXPECT_EQ(rig.recorder->seen[1].chunk, start + 4);
    // The event beyond the block waits for the next one: 607 - 512 = 95.
    rig.block(512);
    ASSERT_EQ(rig.recorder->seen.size(), 3u);
    EXPECT_EQ(rig.recorder->seen[2].offset, 95 - 64);
    EXPECT_EQ(rig.recorder->seen[2].chunk, start + 32 + 4);

    // With the preference on and 5 samples pending: host time + 18.
    RenderRig pending;
    pending.engine->setPreferenceValue(1, 1);
    pending.engine->setPendingOutput(5);
    EXPECT_EQ(pending.engine->getEventTimeOffset(), 18);
    pending.engine->queueEvent(OXET_Note, 0, 0, 60.0f, 100.0f);
    pending.block(64);
    ASSERT_EQ(pending.recorder->seen.size(), 1u);
    EXPECT_EQ(pending.recorder->seen[0].offset, 18);
}

TEST(BlockRender, NoBadSampleReachesTheHost) {
    struct Case {
        const char* name;
        float value;
        float level;  // percent
    };
    const Case cases[] = {
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 100.0f},
        {"+inf", std::numeric_limits<float>::infinity(), 100.0f},
        {"-inf", -std::numeric_limits<float>::infinity(), 100.0f},
        {"denormal", 1e-40f, 100.0f},
        {"denormal after the level", 2e-38f, 1.0f},
        {"overflow by the level or the mono sum", FLT_MAX, 200.0f},
    };
    for (bool latency : {false, true}) {
        for (bool mono : {false, true}) {
            for (const Case& c : cases) {
                RenderRig rig;
                rig.monoOut = mono;
                rig.engine->setParameterValue(rig.engine->index("main", "CcOp"), false, c.level);
                rig.tone->injectAt = 1500;  // the level has settled
                rig.tone->injectValue = c.value;
                if (latency) rig.engine->setPreferenceValue(1, 1);
                rig.run(latency ? 100 : 256, 2048);
                for (size_t i = 0; i < rig.left.size(); ++i) {
                    const float v = rig.left[i];
                    ASSERT_TRUE(v == 0.0f || (std::isfinite(v) && std::fabs(v) >= FLT_MIN))
                        << c.name << " latency " << latency << " mono " << mono << " at " << i << ": " << v;
                }
            }
        }
    }
}

TEST(BlockRender, MonoOutputsGetBothChannelsAtHalfLevel) {
    for (bool latency : {false, true}) {
        RenderRig stereo;
        RenderRig mono;
        mono.monoOut = true;
        for (RenderRig* rig : {&stereo, &mono}) {
            rig->tone->dc = 0.5f;
            if (latency) rig->engine->setPreferenceValue(1, 1);
            rig->run(128, 1024);
        }
        // Past the first block's ramp: 0.5 per channel, (0.5 + 0.5) / 2 in mono.
        EXPECT_FLOAT_EQ(stereo.left[1000], 0.5f);
        EXPECT_FLOAT_EQ(stereo.right[1000], 0.5f);
        EXPECT_FLOAT_EQ(mono.left[1000], 0.5f);
        EXPECT_EQ(mono.right[1000], kUnwritten);  // the host gave one buffer
    }
    // Through the base latency buffer a mono host hears L + R at half level:
    // the input is +x left and -x right, so nothing.
    RenderRig mono;
    mono.monoOut = true;
    mono.input = testSignal;
    mono.engine->setPreferenceValue(1, 1);
    mono.run(64, 1024);
    for (size_t i = 200; i < 1024; ++i) ASSERT_EQ(mono.left[i], 0.0f) << i;
    // The chunked render maps a mono host to engine channel 0 at full level.
    RenderRig chunkedMono;
    RenderRig chunkedStereo;
    chunkedMono.monoOut = true;
    for (RenderRig* rig : {&chunkedMono, &chunkedStereo}) {
        rig->input = testSignal;
        rig->run(64, 1024);
    }
    for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(chunkedMono.left[i], chunkedStereo.left[i]) << i;
    EXPECT_EQ(chunkedMono.globals->monoOutput, 1);
}

TEST(BlockRender, TheLevelRampsOverTheFirstBlockAndFollowsTheOutputParameter) {
    RenderRig rig;
    rig.tone->dc = 0.5f;
    rig.block(512);
    for (int32_t i : {0, 100, 511}) EXPECT_NEAR(rig.left[static_cast<size_t>(i)], 0.5f * (i + 1) / 512.0f, 1e-6f);
    EXPECT_FLOAT_EQ(rig.engine->getOutputGain(), 1.0f);
    // "main"/"CcOp" (smoothed by the parameter core) at 50 %: the output
    // glides down to half without a step.
    const int32_t level = rig.engine->index("main", "CcOp");
    ASSERT_GE(level, 0);
    rig.engine->setParameterValue(level, false, 50.0f);
    const size_t from = rig.left.size();
    rig.run(512, 512 * 8);
    for (size_t i = from; i < rig.left.size(); ++i) {
        ASSERT_LE(rig.left[i], rig.left[i - 1]) << i;
        ASSERT_GE(rig.left[i], 0.25f) << i;
        ASSERT_LT(rig.left[i - 1] - rig.left[i], 0.001f) << i;
    }
    EXPECT_FLOAT_EQ(rig.left.back(), 0.25f);
    EXPECT_FLOAT_EQ(rig.engine->getOutputGain(), 0.5f);
    // Blocks of 1 in base-latency mode render 16 at a time: the level still
    // reaches its target and never passes it.
    RenderRig tiny;
    tiny.tone->dc = 0.5f;
    tiny.engine->setPreferenceValue(1, 1);
    tiny.run(1, 200);
    for (float v : tiny.left) ASSERT_LE(v, 0.5f);
    EXPECT_FLOAT_EQ(tiny.left.back(), 0.5f);
}

TEST(BlockRender, InPlaceHostBuffersRenderAsSeparateOnes) {
    for (int32_t size : {64, 100, 7, 512}) {
        RenderRig separate;
        RenderRig shared;
        shared.inPlace = true;
        for (RenderRig* rig : {&separate, &shared}) {
            rig->input = testSignal;
            rig->run(size, 2048);
        }
        ASSERT_EQ(separate.left.size(), shared.left.size());
        for (size_t i = 0; i < separate.left.size(); ++i) {
            ASSERT_EQ(shared.left[i], separate.left[i]) << "size " << size << " sample " << i;
            ASSERT_EQ(shared.right[i], separate.right[i]) << "size " << size << " sample " << i;
        }
    }
}

TEST(BlockRender, AHardBypassWritesSilenceOrTheInput) {
    for (bool instrument : {true, false}) {
        RenderRig rig;
        rig.engine->getProcessDescription()->isInstrument = instrument ? 1 : 0;
        rig.input = testSignal;
        rig.tone->dc = 0.5f;
        rig.block(64);
        rig.engine->queueEvent(OXET_Note, 0, 3, 60.0f, 100.0f);
        rig.engine->setBypass(true);
        rig.block(100);
        for (size_t i = 0; i < 100; ++i) {
            EXPECT_EQ(rig.outL[i], instrument ? 0.0f : rig.inL[i]);
            EXPECT_EQ(rig.outR[i], instrument ? 0.0f : rig.inR[i]);
        }
        EXPECT_TRUE(rig.recorder->seen.empty());  // the block's events are dropped
        EXPECT_FALSE(rig.engine->isBaseLatencyOn());
        rig.engine->setBypass(false);
        rig.block(64);
        EXPECT_TRUE(rig.recorder->seen.empty());
        EXPECT_NE(rig.outL[10], 0.0f);
    }
}

TEST(BlockRender, TheRenderFlushesDenormalsForItsBlockOnly) {
    struct Probe : OX_AudioObject {
        explicit Probe(OX_AudioMan* e) : OX_AudioObject(e, "Probe: Probe") { setLayout(0, 0, 0, 0, 0); }
        int32_t getStaticStateSize() override { return 16; }
        int32_t getInstanceStateSize() override { return 4; }
        void process(int32_t*, int32_t*, OX_ModuleEntry*, OX_Globals*) override { flushing = isDenormalFlushingOn(); }
        bool flushing = false;
    };
    Probe* probe = nullptr;
    RenderRig rig([&probe](rendertest::EngagedEngine& e) { probe = e.add(new Probe(&e)); });
    ASSERT_FALSE(isDenormalFlushingOn());
    rig.block(64);
    EXPECT_TRUE(probe->flushing);
    EXPECT_FALSE(isDenormalFlushingOn());
    const uint32_t saved = enableDenormalFlushing();
    EXPECT_TRUE(isDenormalFlushingOn());
    restoreFloatingPointMode(saved);
    EXPECT_FALSE(isDenormalFlushingOn());
}

TEST(BlockRender, TheRunListIsRebuiltEverySixteenthOfASecond) {
    RenderRig rig([](rendertest::EngagedEngine& e) {
        e.add(new enginetest::RecordingModule(&e, "Sel: Selector", {enginetest::intParam("Pick", "Pick", 0, 3, 0)}));
    });
    EXPECT_EQ(rig.engine->getRefreshCountdown(), 0);
    rig.block(512);
    EXPECT_EQ(rig.engine->getRefreshCountdown(), 48000 >> 4);
    rig.block(512);
    EXPECT_EQ(rig.engine->getRefreshCountdown(), 3000 - 512);
    for (int i = 0; i < 4; ++i) rig.block(512);
    EXPECT_EQ(rig.engine->getRefreshCountdown(), 3000 - 5 * 512);
    rig.block(512);  // below 0: rebuilt
    EXPECT_EQ(rig.engine->getRefreshCountdown(), 3000);
    // A parameter change asks for the rebuild at the next block.
    rig.engine->setParameterValue(rig.engine->index("Sel", "Pick"), false, 2.0f);
    EXPECT_EQ(rig.engine->getRefreshCountdown(), 0);
    rig.block(64);
    EXPECT_EQ(rig.engine->getRefreshCountdown(), 3000);
}

// A resting engine's run list falls due for its refresh as an awake one's,
// and the blocks it falls due in rest on the short path: the countdown, the
// rested blocks and the times the modules are asked come out as the whole
// block loop leaves them. A rebuild that finds a list changed (an entry
// stopped running, behind the engine's counts) has the modules asked again,
// once, and the engine rests on.
TEST(BlockRender, ARestingEngineRebuildsItsRunListOnTheShortPath) {
    struct Books {
        std::vector<int32_t> countdowns;
        std::vector<uint64_t> decisions;
        uint64_t rested = 0;
        uint64_t shortBlocks = 0;
        std::vector<float> left;
    };
    for (const int32_t size : {512, 1000, 64}) {
        SCOPED_TRACE("blocks of " + std::to_string(size));
        auto render = [size](bool shortPath) {
            RenderRig rig;
            rig.tone->mayRest = true;
            OX_RestPath::setShortPathAllowed(shortPath);
            while (rig.position < 4096) rig.block(size);
            OX_RestPath::startCounting();
            Books books;
            const uint64_t restedBefore = rig.engine->getRestedBlocks();
            for (int32_t b = 0; rig.position < 4096 + 20000; ++b) {
                // Halfway, the recorder's entry stops running: the next
                // rebuild drops it from the list.
                if (b == 10) rig.engine->getRootCircuit()->findEntry(rig.recorder)->state &= ~OX_ModuleEntry::kRun;
                rig.block(size);
                books.countdowns.push_back(rig.engine->getRefreshCountdown());
                books.decisions.push_back(rig.engine->getRestDecisions());
            }
            books.rested = rig.engine->getRestedBlocks() - restedBefore;
            books.shortBlocks = OX_RestPath::countedBlocks();
            books.left = rig.left;
            OX_RestPath::setShortPathAllowed(true);
            return books;
        };
        const Books loop = render(false);
        const Books resting = render(true);
        EXPECT_EQ(loop.countdowns, resting.countdowns);
        EXPECT_EQ(loop.decisions, resting.decisions);
        EXPECT_EQ(loop.decisions.back(), loop.decisions.front() + 1);
        EXPECT_EQ(resting.rested, resting.countdowns.size());
        EXPECT_EQ(loop.rested, resting.rested);
        // Every block but the one whose rebuild changed the list.
        EXPECT_EQ(resting.shortBlocks, resting.countdowns.size() - 1);
        EXPECT_EQ(loop.left, resting.left);
    }
}

TEST(BlockRender, TheRenderKeepsItsBooks) {
    enginetest::RecordingModule* listener = nullptr;
    RenderRig rig([&listener](rendertest::EngagedEngine& e) {
        listener = e.add(new enginetest::RecordingModule(&e, "Lst: Listener", {}));
    });
    // An update request becomes engine message 32 at the next block.
    rig.engine->requestUpdate();
    rig.block(64);
    EXPECT_EQ(listener->receivedCount(32), 1);
    rig.block(64);
    EXPECT_EQ(listener->receivedCount(32), 1);
    // Musical time moves by tempo / 60 x samples / rate.
    const double before = rig.globals->currentQuarter;
    rig.block(512);
    EXPECT_NEAR(rig.globals->currentQuarter - before, 120.0 / 60.0 * 512 / 48000.0, 1e-12);
    // MIDI activity decays per block.
    rig.engine->getDisplayValues().midiActivity = 1.0f;
    rig.block(64);
    EXPECT_FLOAT_EQ(rig.engine->getDisplayValues().midiActivity, 0.97f);
    // A block of 0 samples and a host without outputs do no harm.
    const int64_t chunks = rig.globals->chunkCounter;
    rig.block(0);
    EXPECT_EQ(rig.globals->chunkCounter, chunks);
    rig.withOutput = false;
    rig.block(64);
    EXPECT_EQ(rig.globals->chunkCounter, chunks + 4);
    EXPECT_EQ(rig.engine->getRenderedSamples(), 64 * 4 + 512);
}

// A resting engine looks at the input its base-latency carries hold unless
// no host buffer fed them since they were silence: an impulse at the end of
// a block, beyond what the block rendered, waits in the carry, and the next
// block, whose host gives no input, must not rest over it. Whatever rests,
// the output is what the engine gives without resting.
TEST(BlockRender, InputWaitingInTheCarriesKeepsTheEngineAwake) {
    constexpr int32_t kBlock = 40;  // not a multiple of 16: through the carries
    auto render = [](bool rest) {
        RenderRig rig;
        rig.tone->mayRest = true;
        rig.engine->setRestAllowed(rest);
        std::pair<std::vector<float>, uint64_t> out;
        for (int32_t b = 0; b < 20; ++b) rig.block(kBlock);
        const uint64_t restedBeforeInput = rig.engine->getRestedBlocks();
        const int64_t last = rig.position + kBlock - 1;
        rig.input = [last](int64_t i) { return i == last ? 0.5f : 0.0f; };
        rig.block(kBlock);
        rig.input = nullptr;
        for (int32_t b = 0; b < 20; ++b) rig.block(kBlock);
        out.first = rig.left;
        out.second = rest ? restedBeforeInput : 0;
        return out;
    };
    const auto awake = render(false);
    const auto resting = render(true);
    EXPECT_GT(resting.second, 10u);
    ASSERT_EQ(awake.first.size(), resting.first.size());
    EXPECT_EQ(std::memcmp(awake.first.data(), resting.first.data(), sizeof(float) * awake.first.size()), 0);
    EXPECT_NE(*std::max_element(resting.first.begin(), resting.first.end()), 0.0f);
}

// A resting block writes silence over whatever its host left in every
// output sample, for a run of rested sub-blocks at once as for one, and a
// note inside a block wakes the engine there: the sub-blocks before it rest,
// those after it sound. Stereo and mono (the sum of both channels), blocks
// of whole chunks with and without the base latency, and odd ones through
// it; the output is what the engine gives without resting.
//
// The blocks after a whole rest take the short path whatever their length
// (through the carries for odd ones: 33, 100, 1000), and give what the
// whole block loop gives at rest, bit for bit.
//
// The note comes queued before its block, or from the adapter's queue while
// the block renders (as a plug-in host's events come): a small block then
// begins resting with nothing queued and wakes at the delivery.
TEST(BlockRender, RestedSubBlocksWriteSilenceAndAWakeInsideTheBlockSounds) {
    // Hands the note over when the engine asks for the span that holds it.
    struct AdapterQueue final : iOX_ExternalEventQueue {
        OX_AudioMan* engine = nullptr;
        int32_t at = -1;  // the note's sample in the block being rendered
        void deliverEvents(int32_t start, int32_t end) override {
            if (at < start || end == 0 || at >= end) return;
            engine->queueEvent(OXET_Note, 0, at - start, 60.0f, 100.0f);
            at = -1;
        }
    };
    for (const bool adapter : {false, true})
    for (const bool mono : {false, true})
    for (const bool latency : {false, true}) {
        for (const int32_t size : {32, 64, 80, 192, 512, 1024, 100, 200, 33, 1000}) {
            SCOPED_TRACE(std::string(adapter ? "through the adapter's queue, " : "") + (mono ? "mono, " : "stereo, ") +
                         (latency ? "base latency, " : "") + "blocks of " + std::to_string(size));
            struct Rendered {
                std::vector<float> left;
                uint64_t rested = 0;
                uint64_t short_ = 0;
            };
            auto render = [&](bool rest, bool shortPath = true) {
                RenderRig rig;
                AdapterQueue queue;
                queue.engine = rig.engine.get();
                if (adapter) rig.engine->setExternalEventQueue(&queue);
                rig.engine->setPreferenceValue(1, latency ? 1 : 0);
                rig.monoOut = mono;
                rig.tone->mayRest = true;
                rig.engine->setRestAllowed(rest);
                OX_RestPath::setShortPathAllowed(shortPath);
                OX_RestPath::startCounting();
                // Silence long enough to rest, then a note 3 samples past the
                // middle of a block.
                while (rig.position < 4096) rig.block(size);
                if (adapter)
                    queue.at = size / 2 + 3;
                else
                    rig.engine->queueEvent(OXET_Note, 0, size / 2 + 3, 60.0f, 100.0f);
                rig.block(size);
                rig.block(size);
                rig.engine->setExternalEventQueue(nullptr);
                OX_RestPath::setShortPathAllowed(true);
                return Rendered{rig.left, rig.engine->getRestedBlocks(), OX_RestPath::countedBlocks()};
            };
            const Rendered awake = render(false);
            const Rendered loop = render(true, false);
            const Rendered resting = render(true);
            EXPECT_EQ(awake.rested, 0u);
            EXPECT_GT(resting.rested, 2u);
            EXPECT_EQ(loop.short_, 0u);
            EXPECT_GT(resting.short_, 0u);
            EXPECT_EQ(loop.rested, resting.rested);
            ASSERT_EQ(awake.left.size(), resting.left.size());
            ASSERT_EQ(loop.left.size(), resting.left.size());
            EXPECT_EQ(std::count(resting.left.begin(), resting.left.end(), kUnwritten), 0);
            EXPECT_EQ(std::memcmp(awake.left.data(), resting.left.data(), sizeof(float) * awake.left.size()), 0);
            EXPECT_EQ(std::memcmp(loop.left.data(), resting.left.data(), sizeof(float) * loop.left.size()), 0);
            // The note sounds.
            EXPECT_NE(*std::max_element(resting.left.end() - size, resting.left.end()), 0.0f);
        }
    }
}

// Through the base latency a resting block of any length writes +0 into
// every sample of each host output, its last few past the whole chunks
// included: blocks with each of the 15 tails a chunk can leave, rendered in
// one sub-block and in two, all taken by the short path.
TEST(BlockRender, ARestingBlockOfAnyLengthSilencesEveryOutputSample) {
    for (int32_t tail = 1; tail < 16; ++tail) {
        for (const int32_t size : {16 + tail, 64 + tail}) {
            SCOPED_TRACE("blocks of " + std::to_string(size));
            RenderRig rig;
            rig.engine->setPreferenceValue(1, 1);
            rig.tone->mayRest = true;
            rig.engine->setRestAllowed(true);
            OX_RestPath::startCounting();
            rig.run(size, 4096);
            const size_t restingFrom = rig.left.size();
            const uint64_t shortBefore = OX_RestPath::countedBlocks();
            for (int32_t b = 0; b < 40; ++b) rig.block(size);
            EXPECT_EQ(OX_RestPath::countedBlocks() - shortBefore, 40u);
            for (const std::vector<float>* out : {&rig.left, &rig.right}) {
                const auto unsilent = std::find_if(out->begin() + static_cast<std::ptrdiff_t>(restingFrom), out->end(),
                                                   [](float x) { return std::bit_cast<uint32_t>(x) != 0u; });
                EXPECT_EQ(unsilent, out->end()) << "sample " << (unsilent - out->begin()) << " holds " << *unsilent;
            }
        }
    }
}

namespace {

// A module that moves at rest and records its calls: each rest and process
// call's chunks and the render step it came in. Its rest takes runs when
// `runs`; with `wakeAtRest` its rest of that number (counted from 1) wakes
// the engine as a change from another thread would.
class RestRecorder : public OX_AudioObject {
public:
    struct Call {
        bool rested;
        int32_t first, chunks;
        int64_t step;
    };
    RestRecorder(OX_AudioMan* engine, const char* name, bool runs)
        : OX_AudioObject(engine, name), man(engine), runs(runs) {
        setLayout(0, 0, 0, 0, 0);
        calls.reserve(4096);
    }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 4; }
    void process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry*, OX_Globals* g) override {
        calls.push_back({false, *firstChunk, *chunkCount, g->chunkCounter});
    }
    RestKind restKind(OX_ModuleEntry*, OX_Globals*) override { return kMoving; }
    void rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry*, OX_Globals* g) override {
        calls.push_back({true, firstChunk, chunkCount, g->chunkCounter});
        if (++rests == wakeAtRest) man->wakeFromRest();
    }
    bool restTakesRuns(OX_ModuleEntry*) override { return runs; }

    OX_AudioMan* man;
    bool runs;
    int64_t rests = 0, wakeAtRest = -1;
    std::vector<Call> calls;
};

}  // namespace

// A wake seen inside a resting block (a change from another thread) ends the
// block's rest where the sub-blocks' calls one by one see it: the module
// whose rest takes runs rests once for the sub-blocks before the wake, the
// other in each of them, and from the wake on both run, in the same steps
// and with the same chunks as without runs (the short path off); resting
// blocks without a wake give the runner one rest of all their chunks.
// Blocks of 512, 1024 and, through the base latency, 100 (sub-blocks of 4
// chunks and of 3).
TEST(BlockRender, AWakeInsideARestedBlockEndsTheRunWhereTheSubBlocksSeeIt) {
    for (const int32_t size : {512, 1024, 100}) {
        SCOPED_TRACE("blocks of " + std::to_string(size));
        struct Rendered {
            std::vector<RestRecorder::Call> stepper, runner;
            uint64_t shortBlocks = 0;
        };
        auto render = [&](bool shortPath) {
            RestRecorder* stepper = nullptr;
            RestRecorder* runner = nullptr;
            RenderRig rig([&](rendertest::EngagedEngine& e) {
                stepper = e.add(new RestRecorder(&e, "Step: Stepper", false));
                runner = e.add(new RestRecorder(&e, "Run: Runner", true));
            });
            rig.engine->setPreferenceValue(1, size % 16 != 0 ? 1 : 0);
            rig.tone->mayRest = true;
            OX_RestPath::setShortPathAllowed(shortPath);
            OX_RestPath::startCounting();
            rig.run(size, 4096);
            // Three sub-blocks into a later block.
            const int64_t subBlocksSoFar = stepper->rests;
            stepper->wakeAtRest = subBlocksSoFar + 4 * ((size + 63) / 64) + 3;
            rig.run(size, rig.position + 8 * size);
            OX_RestPath::setShortPathAllowed(true);
            return Rendered{stepper->calls, runner->calls, OX_RestPath::countedBlocks()};
        };
        const Rendered calls = render(false);
        const Rendered runs = render(true);
        EXPECT_EQ(calls.shortBlocks, 0u);
        EXPECT_GT(runs.shortBlocks, 4u);
        auto same = [](const RestRecorder::Call& a, const RestRecorder::Call& b) {
            return a.rested == b.rested && a.first == b.first && a.chunks == b.chunks && a.step == b.step;
        };
        // The stepper's calls are the same, one by one.
        ASSERT_EQ(calls.stepper.size(), runs.stepper.size());
        EXPECT_TRUE(std::equal(calls.stepper.begin(), calls.stepper.end(), runs.stepper.begin(), same));
        // The runner's processed calls are the same; between them its rests
        // add up to the chunks of the calls they stand for.
        auto processed = [](const std::vector<RestRecorder::Call>& c) {
            std::vector<RestRecorder::Call> out;
            for (const RestRecorder::Call& x : c)
                if (!x.rested) out.push_back(x);
            return out;
        };
        const std::vector<RestRecorder::Call> awakeCalls = processed(calls.runner);
        const std::vector<RestRecorder::Call> awakeRuns = processed(runs.runner);
        ASSERT_GT(awakeCalls.size(), 0u);
        ASSERT_EQ(awakeCalls.size(), awakeRuns.size());
        EXPECT_TRUE(std::equal(awakeCalls.begin(), awakeCalls.end(), awakeRuns.begin(), same));
        auto restedChunks = [](const std::vector<RestRecorder::Call>& c) {
            std::vector<int64_t> spans{0};
            for (const RestRecorder::Call& x : c) {
                if (x.rested)
                    spans.back() += x.chunks;
                else if (spans.back() != 0)
                    spans.push_back(0);
            }
            return spans;
        };
        EXPECT_EQ(restedChunks(calls.runner), restedChunks(runs.runner));
        int32_t longest = 0;
        for (const RestRecorder::Call& x : runs.runner)
            if (x.rested) longest = std::max(longest, x.chunks);
        EXPECT_EQ(longest, size / 16 + (size % 16 != 0 ? 1 : 0));
    }
}

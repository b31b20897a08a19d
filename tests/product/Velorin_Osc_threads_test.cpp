// Voices of one oscillator block rendering on several threads at once, as
// the voice renderers run them, while other threads query gates, capture
// tuning rows, recalibrate, show the sequencer and build further blocks.
// Each voice renders exactly what it renders alone: nothing one voice writes
// reaches another, and what they share is shared without data races.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "ModuleHarness.h"
#include "product/Velorin_Filter.h"
#include "product/Velorin_Lag.h"
#include "product/Velorin_ModOsc.h"
#include "product/Velorin_Osc.h"
#include "product/Velorin_OscVoice.h"
#include "product/Velorin_Sequencer.h"

namespace {

using producttest::AlignedBytes;

// Voices, and so render threads and static records, per block.
constexpr int32_t kVoices = 4;
// Each lane holds 16 floats. The count has to stay above the highest lane that Block assigns,
// which starts at 32.
constexpr int32_t kLanes = 40;
// One span is four chunks or 64 samples, so 300 spans are 19200 samples, 0.4 seconds at 48 kHz.
constexpr int32_t kSpans = 300;

// One voice's view of the render: its own globals, buffers and entry.
struct VoiceRun {
    AlignedBytes globalsBlock{sizeof(OX_Globals)};
    AlignedBytes channels{sizeof(float) * 64 * 4};
    AlignedBytes modulation{sizeof(float) * 16 * kLanes};
    AlignedBytes activity{sizeof(int32_t) * kLanes};
    OX_ModuleEntry entry{};
    OX_ProcessFunction procedure = nullptr;
    std::vector<float> out;

    OX_Globals* g() { return reinterpret_cast<OX_Globals*>(globalsBlock.data()); }
    // Has to run before render, since procedure is null until then. It also empties out, to which
    // render appends.
    void setUp(Velorin_Osc* osc, int32_t v, OX_ProcessFunction f) {
        OX_Globals* globals = g();
        globals->setSampleRate(48000.0);
        globals->tempo = 120.0;
        globals->channelWorkBuffers = reinterpret_cast<float*>(channels.data());
        globals->numChannelWorkBuffers = 4;
        globals->secondOutputBuffers = reinterpret_cast<float*>(modulation.data());
        globals->secondOutputValues = reinterpret_cast<int32_t*>(activity.data());
        globals->numSecondOutputs = kLanes;
        globals->currentVoice = 0;  // voice 0 feeds the sequencer display
        // The held key of this voice: a different note each.
        float* key = globals->secondOutputBuffers + 16 * 6;
        // Fills lanes 6 and 7; lane 6 is the keySource set in Block. The numerators for voices 0
        // to 3 are -9, -3, 3 and 9, so none falls on a multiple of six.
        for (int32_t i = 0; i < 32; ++i) key[i] = float(v * 6 - 9) / 64.0f;  // no developer-table row
        // The static record belongs to this voice alone, while the parameters and the module are
        // the same objects for all voices.
        entry.staticRecord = osc->voiceRecord(v);
        entry.parameters = osc->getInstanceState();
        entry.module = osc;
        entry.modulationTag = uint8_t(v);
        procedure = f;
        out.clear();
    }
    void render() {
        // Each span is split into chunk 0 and then chunks 1 to 3, so state also has to carry over
        // between calls of unequal length. The counter moves on after both.
        for (int32_t span = 0; span < kSpans; ++span) {
            int32_t first = 0, count = 1;
            procedure(&first, &count, &entry, g());
            first = 1;
            count = 3;
            procedure(&first, &count, &entry, g());
            // Copied before the next span overwrites the buffers: 128 floats are the first two
            // channels of 64 samples.
            out.insert(out.end(), g()->channelWorkBuffers, g()->channelWorkBuffers + 128);
            g()->chunkCounter += 4;
        }
    }
};

struct Block {
    Block() {
        osc = new Velorin_Osc(nullptr, "Cordx: Velorin");
        osc->add(new Velorin_ModOsc(nullptr, "Osc1: Oscillator1", osc, 0));
        osc->add(new Velorin_ModOsc(nullptr, "Osc2: Oscillator2", osc, 1));
        osc->add(new Velorin_Filter<Velorin_OscParams>(nullptr, "Filt1: Filter1", osc, 0, 256));
        osc->add(new Velorin_Lag(nullptr, "Lag1: Lag1", osc, 0));
        // Measured after the children are added, so that the sizes cover the whole tree.
        const int32_t instanceBytes = OX_AudioObject::instanceTreeSize(osc);
        const int32_t stride = OX_AudioObject::staticTreeSize(osc);
        instance = std::make_unique<AlignedBytes>(size_t(instanceBytes));
        records = std::make_unique<AlignedBytes>(size_t(stride) * kVoices);
        uint8_t* i = instance->data();
        uint8_t* s = records->data();
        osc->assignStateMemory(&s, &i, nullptr);
        // The cursors above placed the first record; this spreads it to the other voices, one
        // stride apart.
        osc->replicateStaticState(kVoices, stride);
        // The defaults go in first, because the settings below replace some of them.
        producttest::ModuleHarness::writeDefaults(osc);
        Velorin_OscParams* p = osc->params();
        p->keySource = 6;
        p->vibratoSource = 24;
        p->ownFirstOutput = 32;
        p->cvSource[0] = Velorin_Osc::kLowpass1;
        // Osc2 modulates Osc1, both reset to the catch phase, through filter 1
        // with noise; the sequencer drives a lag and triggers.
        p->fmSource[0] = Velorin_Osc::kOsc1 + 1;
        p->fmDepth[0] = 20.0f;
        p->filterInput[0] = Velorin_Osc::kOsc1;
        p->filterInputB[0] = Velorin_Osc::kPink;
        p->resonance[0] = 70.0f;
        p->cutoff[0] = 90.0f;
        p->lagInput[0] = Velorin_Osc::kSeq4 + 3;
        p->outSource1 = Velorin_Osc::kLowpass1;
        p->outSource2 = Velorin_Osc::kLag1A;
        p->seqTime = 2;
        p->seqDivide = 16.0f;
        // Steps 0, 3, 6 and so on are -40 and the two between them 40, so the lag input keeps
        // jumping.
        for (int32_t k = 0; k < 128; ++k) osc->sequencer().stepValues[k] = (k % 3) ? 40.0f : -40.0f;
        osc->stateReady();
    }
    // The destructor body runs before the members are destroyed, so the module goes while its
    // state memory still exists.
    ~Block() { delete osc; }
    Velorin_Osc* osc = nullptr;
    std::unique_ptr<AlignedBytes> instance, records;
};

}  // namespace

TEST(VelorinOscThreads, VoicesRenderTheSameOnTheirOwnThreadsAsAlone) {
    for (OX_ProcessFunction f : {&Velorin_OscVoice::renderCalibrated, &Velorin_OscVoice::renderUncalibrated}) {
        std::vector<std::vector<float>> alone(kVoices);
        {
            // The reference block renders its voices one after another and is gone before the
            // threaded block is built, so both start from fresh state.
            Block block;
            for (int32_t v = 0; v < kVoices; ++v) {
                VoiceRun run;
                run.setUp(block.osc, v, f);
                run.render();
                alone[size_t(v)] = run.out;
            }
        }
        Block block;
        std::vector<std::unique_ptr<VoiceRun>> runs;
        for (int32_t v = 0; v < kVoices; ++v) {
            runs.push_back(std::make_unique<VoiceRun>());
            runs.back()->setUp(block.osc, v, f);
        }
        std::atomic<bool> done{false};
        std::vector<std::thread> threads;
        // The lambda refers to the element inside runs, so the vector must not grow or shrink
        // until the threads are joined.
        for (auto& run : runs) threads.emplace_back([&run] { run->render(); });
        // Meanwhile: gate queries, captures, recalibration, the sequencer
        // display and new blocks resetting the developer table.
        std::thread other([&] {
            // This thread has its own sequencer, parameters, entry and globals; block.osc is what
            // it shares with the renderers.
            Velorin_Sequencer seq(nullptr, "Seq1: Sequencer1", block.osc, 0);
            Velorin_Sequencer::Parameters own{block.osc};
            OX_ModuleEntry entry{};
            entry.parameters = &own;
            AlignedBytes globals(sizeof(OX_Globals));
            auto* g = reinterpret_cast<OX_Globals*>(globals.data());
            g->sampleRate = 44100.0f;
            int32_t round = 0;
            while (!done.load()) {
                float row = 0.0f;
                block.osc->gate("GateOn V:2|M:8", &row);
                int32_t index = Velorin_Osc::kFilterPreShape;
                float value = 1.0f, context = 0.0f;
                block.osc->parameterChanged(&index, &value, &context);
                // The rate alternates, 96000 on even rounds and 44100 on odd ones, so that each
                // call finds a new rate to calibrate for.
                g->sampleRate = (round & 1) ? 44100.0f : 96000.0f;
                block.osc->getProcessFunction(g);
                g->chunkCounter += 64;
                int32_t first = 0, count = 4;
                Velorin_Sequencer::showSnapshot(&first, &count, &entry, g);
                for (int32_t o = 0; o < 4; ++o) (void)block.osc->catchPhase(o);
                // Built and destroyed at once, on round 0 and every eighth round after it.
                if (round % 8 == 0) Velorin_Osc another(nullptr, "Cordx: Velorin");
                ++round;
            }
        });
        // The renderers are joined first, so the other thread keeps working until the last one
        // ends. Setting done must come before joining it, or its loop would not stop.
        for (auto& t : threads) t.join();
        done.store(true);
        other.join();
        // Compares 300 * 128 = 38400 samples for each voice with no tolerance.
        for (int32_t v = 0; v < kVoices; ++v) EXPECT_EQ(runs[size_t(v)]->out, alone[size_t(v)]) << "voice " << v;
    }
}

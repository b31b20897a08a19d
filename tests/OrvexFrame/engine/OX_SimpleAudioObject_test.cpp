// The effect module base: voice records, the hand-over of resets, gates and
// parameter changes to the voices, and the voice lifecycle.
#include "OrvexFrame/engine/OX_SimpleAudioObject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "EngineTestKit.h"

namespace {

// What the voices of the test module saw, in order.
struct Journal {
    // One list for every voice of a module, so the order of calls across voices shows too. Release
    // and destruction only raise the counters below and leave no line.
    std::vector<std::string> lines;
    int32_t destroyed = 0;
    int32_t released = 0;
};

class RecordingEffect : public OX_SimpleAudioObject {
public:
    class RecordingVoice : public Voice {
    public:
        explicit RecordingVoice(Journal* j) : journal(j) {}
        // Writes to the journal, which therefore has to outlive the effect and its voices.
        ~RecordingVoice() override { ++journal->destroyed; }
        void allocate() override { journal->lines.push_back("allocate"); }
        void release() override { ++journal->released; }
        void initialize(OX_Globals*) override { journal->lines.push_back("initialize"); }
        void process(int32_t first, int32_t count) override {
            journal->lines.push_back("process " + std::to_string(first) + " " + std::to_string(count));
        }
        void reset() override { journal->lines.push_back("reset"); }
        void gate(int32_t state, float v1, float v2) override {
            char text[64];
            std::snprintf(text, sizeof text, "gate %d %.3f %.3f", static_cast<int>(state), double(v1), double(v2));
            journal->lines.push_back(text);
        }
        void parameterChanged(int32_t index) override { journal->lines.push_back("param " + std::to_string(index)); }
        Journal* journal;
        double padding[4] = {};
    };

    // infos gets one entry per parameter, so getParameterInfo can hand out pointers into it and a
    // test can change an entry's flags afterwards.
    RecordingEffect(Journal* j, int32_t parameters) : OX_SimpleAudioObject(nullptr, "Rec: Recorder"), journal(j) {
        setLayout(takesGateEvents, parameters, 2, 0, 0);
        infos.assign(static_cast<size_t>(parameters), ParamInfo("P", "Param", ParamInfo::kContinuous, kConvGeneric,
                                                                 0.0f, 1.0f, 0.0f));
    }
    Voice* createVoice(void* place) override { return new (place) RecordingVoice(journal); }
    int32_t getVoiceSize() override { return sizeof(RecordingVoice); }
    int32_t getInstanceStateSize() override { return 4 * numParameters; }
    const ParamInfo* getParameterInfo(int32_t i) override {
        return i >= 0 && i < numParameters ? &infos[static_cast<size_t>(i)] : nullptr;
    }
    void parameterChangedLocked(int32_t index) override { journal->lines.push_back("hook " + std::to_string(index)); }

    Journal* journal;
    std::vector<ParamInfo> infos;
};

// Lays a module out with `voices` voice copies and prepares it.
struct Fixture {
    // The record stride must be known before the block is allocated, and the records replicated
    // before prepare creates a voice in each. Clearing the lines at the end drops what preparation
    // wrote, so a test sees only its own calls; the counters are kept.
    explicit Fixture(int32_t parameters = 4, int32_t voices = 1) {
        effect = new RecordingEffect(&journal, parameters);
        const int32_t stride = OX_AudioObject::staticTreeSize(effect);
        OX_AudioObject::instanceTreeSize(effect);
        storage = static_cast<uint8_t*>(std::aligned_alloc(16, static_cast<size_t>(stride * voices + 4096)));
        std::memset(storage, 0, static_cast<size_t>(stride * voices + 4096));
        uint8_t* staticCursor = storage;
        uint8_t* instanceCursor = storage + stride * voices;
        effect->assignStateMemory(&staticCursor, &instanceCursor, nullptr);
        if (voices > 1) effect->replicateStaticState(voices, stride);
        effect->prepare();
        journal.lines.clear();
    }
    // The voices live in storage, so the effect is deleted before the block is freed. A test that
    // has deleted it already sets the pointer to null, which makes the delete here do nothing.
    ~Fixture() {
        delete effect;
        std::free(storage);
    }
    // Runs the process function the effect itself hands out, for one voice only: the entry's
    // record selects it. Work waiting for other voices stays queued.
    void render(int32_t voice = 0, int32_t first = 0, int32_t count = 4) {
        OX_ModuleEntry entry{};
        entry.staticRecord = effect->getVoiceHeader(voice);
        entry.module = effect;
        entry.processFunction = effect->getProcessFunction(nullptr);
        entry.processFunction(&first, &count, &entry, nullptr);
    }
    void change(int32_t index) {
        float value = 0.5f, time = 0.0f;
        effect->parameterChanged(&index, &value, &time);
    }
    // The values reach the voice's gate call in this order: type 3, velocity 0.75 and pitch 62.5
    // are logged as gate 3 0.750 62.500.
    void gate(int32_t voice, int32_t type, float velocity, float pitch) {
        effect->receiveGateFields(&voice, &type, &velocity, &pitch, nullptr);
    }

    Journal journal;
    RecordingEffect* effect;
    uint8_t* storage;
};

}  // namespace

TEST(SimpleAudioObject, RecordsAreHeaderPlusVoice) {
    Fixture f(4, 3);
    // The voice starts 4032 bytes into its record, a multiple of 16 (252 * 16), so it is aligned
    // like the header.
    EXPECT_EQ(f.effect->getStaticStateSize(), 4032 + static_cast<int32_t>(sizeof(RecordingEffect::RecordingVoice)));
    EXPECT_EQ(f.effect->getRecordCount(), 3);
    EXPECT_EQ(f.effect->getCreatedVoices(), 3);
    for (int32_t v = 0; v < 3; ++v) {
        auto* header = f.effect->getVoiceHeader(v);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(header) % 16, 0u);
        EXPECT_EQ(header->gateState, -1);
        EXPECT_EQ(header->pendingCount, 0);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(f.effect->getVoice(v)), reinterpret_cast<uint8_t*>(header) + 4032);
        EXPECT_EQ(f.effect->getVoice(v)->owner, f.effect);
    }
    EXPECT_EQ(f.effect->getVoice(3), nullptr);
}

TEST(SimpleAudioObject, PendingWorkReachesTheVoiceInOrder) {
    Fixture f;
    f.change(2);
    f.change(1);
    f.change(2);  // already queued: delivered once
    f.gate(0, 1, 0.25f, 60.0f);
    f.gate(0, 3, 0.75f, 62.5f);  // replaces the undelivered gate
    f.effect->stateReady();
    f.render(0, 1, 3);
    // The order of delivery does not follow the calls: reset comes first although stateReady ran
    // last, then the newest gate, then the parameters in the order they were first queued, and the
    // chunks last.
    const std::vector<std::string> expected = {"reset", "gate 3 0.750 62.500", "param 2", "param 1", "process 1 3"};
    EXPECT_EQ(f.journal.lines, expected);

    f.journal.lines.clear();
    f.render(0, 0, 4);  // nothing pending any more
    EXPECT_EQ(f.journal.lines, std::vector<std::string>{"process 0 4"});
}

TEST(SimpleAudioObject, GatesAndChangesGoToTheirOwnVoice) {
    Fixture f(4, 2);
    f.gate(1, 1, 1.0f, 64.0f);
    f.gate(5, 1, 1.0f, 64.0f);  // no such voice: ignored
    f.change(3);
    // A change goes to every voice, a gate to one: rendering voice 0 takes its own copy of param 3
    // and leaves voice 1's gate and change for voice 1's render.
    f.render(0);
    EXPECT_EQ(f.journal.lines, (std::vector<std::string>{"param 3", "process 0 4"}));
    f.journal.lines.clear();
    f.render(1);
    EXPECT_EQ(f.journal.lines, (std::vector<std::string>{"gate 1 1.000 64.000", "param 3", "process 0 4"}));
}

TEST(SimpleAudioObject, FullQueueMarksEveryParameterChanged) {
    Fixture f(1100, 1);
    // Indices 0 to 1002 are all different, so they take 1003 places; a repeated index would take
    // none.
    for (int32_t i = 0; i < 1003; ++i) f.change(i);
    EXPECT_EQ(f.effect->getVoiceHeader(0)->pendingCount, 1003);
    f.change(1003);  // one more than the queue holds: no trap, everything is re-read
    EXPECT_EQ(f.effect->getVoiceHeader(0)->pendingCount, OX_SimpleAudioObject::kAllParametersChanged);
    // A later change must not turn the mark back into a short queue: the render still reports all
    // 1100 parameters, then one process line, 1101 in all.
    f.change(5);
    f.render();
    ASSERT_EQ(f.journal.lines.size(), 1101u);
    EXPECT_EQ(f.journal.lines.front(), "param 0");
    EXPECT_EQ(f.journal.lines[1099], "param 1099");
    EXPECT_EQ(f.effect->getVoiceHeader(0)->pendingCount, 0);
}

TEST(SimpleAudioObject, ComplexDataHookRunsForFlaggedParameters) {
    Fixture f;
    f.effect->infos[1].flags2 |= 0x1;
    f.change(1);
    f.change(0);
    // The hook runs inside the change call itself, without a render; parameter 0 lacks the flag
    // bit and leaves nothing.
    EXPECT_EQ(f.journal.lines, std::vector<std::string>{"hook 1"});
}

TEST(SimpleAudioObject, PreparingAgainWithOtherRecordsRebuildsTheVoices) {
    Fixture f(4, 2);
    f.effect->prepare();  // same count: nothing happens
    EXPECT_EQ(f.journal.destroyed, 0);
    f.effect->replicateStaticState(1, 0);
    f.effect->prepare();
    EXPECT_EQ(f.journal.released, 2);
    EXPECT_EQ(f.journal.destroyed, 2);
    EXPECT_EQ(f.effect->getCreatedVoices(), 1);
    // The old voices were gone before the new one was made.
    EXPECT_EQ(f.journal.lines, (std::vector<std::string>{"initialize", "allocate"}));
}

TEST(SimpleAudioObject, DestructionReleasesEveryVoice) {
    Fixture f(4, 3);
    delete f.effect;  // while the state block still exists, as the engine does
    f.effect = nullptr;
    EXPECT_EQ(f.journal.released, 3);
    EXPECT_EQ(f.journal.destroyed, 3);
}

TEST(SimpleAudioObject, BadChunkRangesAreNotRendered) {
    Fixture f;
    // Chunks 3 and 4 reach past the four of a full render, and -1 lies before the first; a count
    // of 0 inside the range still reaches the voice.
    f.render(0, 3, 2);
    f.render(0, -1, 1);
    EXPECT_TRUE(f.journal.lines.empty());
    f.render(0, 2, 0);
    EXPECT_EQ(f.journal.lines, std::vector<std::string>{"process 2 0"});
}

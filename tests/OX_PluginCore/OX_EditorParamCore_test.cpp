// The editor's parameter core against a real engine: what reaches the engine
// when (gathered per tick, immediate at once, blocks at once, the set-up's
// values directly), the notice for edits the host cannot see, the host's
// values for an open editor only, and a closing editor that keeps its last
// edit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "OX_PluginCore/OX_EditorParamCore.h"
#include "OrvexFrame/object/OX_Types.h"
#include "product/Velorin_AudioMan.h"

namespace {

struct Rig {
    Velorin_AudioMan engine{Velorin_AudioMan::kPlugInID};
    OX_EditorParamCore core;
    int32_t flushes = 0;
    Rig() {
        engine.engage();
        core.setEngine(&engine);
        core.setFlushRequest([](void* self) { ++static_cast<Rig*>(self)->flushes; }, this);
        core.editorOpened();
        core.editorReady();
    }
    ~Rig() {
        core.setEngine(nullptr);
        engine.disengage();
    }
    // The first parameter that passes `wanted`.
    template <typename F>
    int32_t find(F wanted) {
        for (int32_t i = 0; i < engine.getNumParameters(false); ++i)
            if (const ParamInfo* p = engine.getParamInfo(i, false); p && wanted(*p)) return i;
        return -1;
    }
    int32_t continuous(bool published) {
        return find([published](const ParamInfo& p) {
            return p.baseKind() == ParamInfo::kContinuous && p.minValue < p.maxValue &&
                   ((p.flags & ParamInfo::kFlagAutomatable) != 0) == published &&
                   !OX_EditorParamCore::isImmediate(p) && OX_EditorParamCore::savedWithPatch(p);
        });
    }
    float value(int32_t index) { return engine.getParameterValue(index, false); }
    float other(int32_t index) {
        const ParamInfo* p = engine.getParamInfo(index, false);
        return value(index) == p->maxValue ? p->minValue : p->maxValue;
    }
};

// Records what the audio side handed on.
struct Recorder : OX_EditorParamCore::Sink {
    std::vector<std::string> seen;
    void editorEvent(const OX_EditorParamCore::Event& e, const ParamInfo&) override {
        const char* kind = e.kind == OX_EditorParamCore::Kind::kValue          ? "value"
                           : e.kind == OX_EditorParamCore::Kind::kGestureBegin ? "begin"
                                                                               : "end";
        seen.push_back(std::string(kind) + " " + std::to_string(e.index));
    }
};

TEST(EditorParamCore, NumbersReachTheEngineOnlyThroughTheAudioSide) {
    Rig rig;
    const int32_t knob = rig.continuous(true);
    ASSERT_GE(knob, 0);
    const float before = rig.value(knob);
    const float target = rig.other(knob);
    Recorder sink;

    ASSERT_TRUE(rig.core.gesture(knob, true));
    for (int i = 0; i < 5; ++i) {
        const float v = before + (target - before) * static_cast<float>(i + 1) / 5.0f;
        ASSERT_TRUE(rig.core.editValue(knob, &v));
    }
    ASSERT_TRUE(rig.core.gesture(knob, false));
    EXPECT_EQ(rig.value(knob), before) << "the editor's thread never sets a number";
    EXPECT_EQ(rig.core.shownValue(knob, before), target) << "the editor shows what the user set meanwhile";

    rig.core.drainToEngine(&sink);
    EXPECT_EQ(sink.seen, std::vector<std::string>{"begin " + std::to_string(knob)}) << "the begin goes at once";
    EXPECT_EQ(rig.value(knob), before);
    rig.core.tick();
    rig.core.drainToEngine(&sink);
    const std::vector<std::string> expected = {"begin " + std::to_string(knob), "value " + std::to_string(knob),
                                               "end " + std::to_string(knob)};
    EXPECT_EQ(sink.seen, expected) << "one value per tick, the end behind it";
    EXPECT_FLOAT_EQ(rig.value(knob), target);
    rig.core.tick();
    EXPECT_EQ(rig.core.getPendingValueCount(), 0u);
    EXPECT_FALSE(rig.core.takeUnpublishedEdit()) << "the host sees a published parameter itself";

    // Checks: unknown indexes and gestures on blocks are refused.
    const float any = 1.0f;
    for (int32_t bad : {-1, rig.engine.getNumParameters(false), 1 << 30}) {
        EXPECT_FALSE(rig.core.editValue(bad, &any)) << bad;
        EXPECT_FALSE(rig.core.gesture(bad, true)) << bad;
    }
    const int32_t block = rig.find([](const ParamInfo& p) { return p.baseKind() == ParamInfo::kComplex; });
    ASSERT_GE(block, 0);
    EXPECT_FALSE(rig.core.gesture(block, true));
    EXPECT_EQ(rig.core.getRingSize(), 0u);
}

// An edit and, before the engine took it, one back to the engine's value:
// the editor shows the engine's value, not the first edit's.
TEST(EditorParamCore, AnEditBackToTheEnginesValueIsShownAtOnce) {
    Rig rig;
    const int32_t knob = rig.continuous(true);
    ASSERT_GE(knob, 0);
    const float before = rig.value(knob), target = rig.other(knob);
    ASSERT_TRUE(rig.core.editValue(knob, &target));
    EXPECT_EQ(rig.core.shownValue(knob, before), target);
    ASSERT_TRUE(rig.core.editValue(knob, &before));
    EXPECT_EQ(rig.core.shownValue(knob, before), before);
    rig.core.tick();
    rig.core.drainToEngine(nullptr);
    EXPECT_EQ(rig.value(knob), before);
    EXPECT_EQ(rig.core.shownValue(knob, rig.value(knob)), before);
}

// A host that leaves an edit waiting (it processes no block for a while):
// however many ticks pass, the editor shows the value that will reach the
// engine, not the engine's older one; once the host took it and the engine
// kept its value (it rounds or refuses it), the edit is retired after
// kPendingTicks.
TEST(EditorParamCore, AnEditTheHostLeavesWaitingIsShownUntilTheHostTakesIt) {
    Rig rig;
    const int32_t knob = rig.continuous(true);
    ASSERT_GE(knob, 0);
    const float before = rig.value(knob), target = rig.other(knob);
    ASSERT_TRUE(rig.core.editValue(knob, &target));
    for (int tick = 0; tick < 4 * OX_EditorParamCore::kPendingTicks; ++tick) rig.core.tick();
    EXPECT_GT(rig.core.getRingSize(), 0u);
    EXPECT_EQ(rig.core.shownValue(knob, before), target) << "the waiting edit is shown";

    // Taken by the host, but the engine keeps its value.
    rig.core.drainToEngine(nullptr);
    rig.engine.setParameterValue(knob, false, before);
    for (int tick = 1; tick < OX_EditorParamCore::kPendingTicks; ++tick) rig.core.tick();
    EXPECT_EQ(rig.core.shownValue(knob, before), target);
    rig.core.tick();
    EXPECT_EQ(rig.core.shownValue(knob, before), before) << "retired kPendingTicks after the host took it";
}

TEST(EditorParamCore, EditsTheHostCannotSeeRaiseTheStateNotice) {
    Rig rig;
    // An unpublished number the patch saves: noticed when the engine takes it.
    const int32_t hidden = rig.continuous(false);
    ASSERT_GE(hidden, 0);
    const float v = rig.other(hidden);
    rig.core.editValue(hidden, &v);
    rig.core.tick();
    EXPECT_FALSE(rig.core.takeUnpublishedEdit()) << "nothing changed yet";
    rig.core.drainToEngine(nullptr);
    EXPECT_FLOAT_EQ(rig.value(hidden), v);
    EXPECT_TRUE(rig.core.takeUnpublishedEdit());
    EXPECT_FALSE(rig.core.takeUnpublishedEdit()) << "once per change";
    // The same value again is no change.
    rig.core.editValue(hidden, &v);
    rig.core.tick();
    rig.core.drainToEngine(nullptr);
    EXPECT_FALSE(rig.core.takeUnpublishedEdit());

    // A text block goes in at once; only a different text is a change.
    const int32_t text = rig.find([](const ParamInfo& p) {
        return p.kind == ParamInfo::kKindText && OX_EditorParamCore::savedWithPatch(p) && p.maxValue >= 8;
    });
    ASSERT_GE(text, 0);
    const ParamInfo* info = rig.engine.getParamInfo(text, false);
    std::vector<char> buffer(static_cast<size_t>(info->maxValue), 0);
    std::strcpy(buffer.data(), "Edited");
    ASSERT_TRUE(rig.core.editValue(text, buffer.data()));
    EXPECT_STREQ(static_cast<const char*>(rig.engine.getParameterValueComplex(text)), "Edited");
    EXPECT_TRUE(rig.core.takeUnpublishedEdit());
    ASSERT_TRUE(rig.core.editValue(text, buffer.data()));
    EXPECT_FALSE(rig.core.takeUnpublishedEdit());
}

TEST(EditorParamCore, OpeningAndClosingEditors) {
    Rig rig;
    const int32_t knob = rig.continuous(true);
    // While an editor sets itself up, its values go straight in and nothing
    // waits as pending.
    rig.core.editorClosed();
    rig.core.editorOpened();
    const float setUp = rig.other(knob);
    rig.core.editValue(knob, &setUp);
    EXPECT_FLOAT_EQ(rig.value(knob), setUp);
    EXPECT_EQ(rig.core.getPendingValueCount(), 0u);
    rig.core.editorReady();
    rig.core.tick();
    rig.core.drainToEngine(nullptr);
    EXPECT_FLOAT_EQ(rig.value(knob), setUp);

    // The host's values are announced to an open editor only.
    rig.core.noteHostValue(knob);
    int32_t index = -1;
    ASSERT_TRUE(rig.core.takeHostValue(&index));
    EXPECT_EQ(index, knob);
    EXPECT_FALSE(rig.core.takeHostValue(&index));

    // A closing editor's last, still gathered value is kept.
    const float last = rig.other(knob);
    rig.core.editValue(knob, &last);
    rig.core.gesture(knob, true);
    rig.core.noteHostValue(knob);
    rig.core.editorClosed();
    EXPECT_FALSE(rig.core.takeHostValue(&index)) << "nobody to show it to";
    rig.core.noteHostValue(knob);
    EXPECT_FALSE(rig.core.takeHostValue(&index));
    Recorder sink;
    rig.core.drainToEngine(&sink);
    EXPECT_FLOAT_EQ(rig.value(knob), last);
    EXPECT_EQ(sink.seen.size(), 2u) << "the begin, then the value";
}

TEST(EditorParamCore, AFullRingWaitsInTheBacklogAndLosesNothing) {
    Rig rig;
    std::vector<int32_t> knobs;
    for (int32_t i = 0; i < rig.engine.getNumParameters(false) && knobs.size() < 400; ++i) {
        const ParamInfo* p = rig.engine.getParamInfo(i, false);
        if (p && p->baseKind() == ParamInfo::kContinuous && p->minValue < p->maxValue &&
            !OX_EditorParamCore::isImmediate(*p))
            knobs.push_back(i);
    }
    ASSERT_GT(knobs.size(), OX_EditorParamCore::kRingSlots);
    const int32_t flushes = rig.flushes;
    for (int round = 0; round < 2; ++round) {
        for (int32_t k : knobs) {
            const ParamInfo* p = rig.engine.getParamInfo(k, false);
            const float v = p->minValue + (p->maxValue - p->minValue) * (round == 0 ? 0.25f : 0.75f);
            rig.core.editValue(k, &v);
        }
        rig.core.tick();
    }
    EXPECT_EQ(rig.flushes - flushes, 2) << "one flush request per tick";
    EXPECT_GT(rig.core.getBacklogSize(), 0u);
    for (int pass = 0; pass < 10; ++pass) {
        rig.core.drainToEngine(nullptr);
        rig.core.tick();
    }
    EXPECT_EQ(rig.core.getBacklogSize(), 0u);
    for (int32_t k : knobs) {
        const ParamInfo* p = rig.engine.getParamInfo(k, false);
        EXPECT_FLOAT_EQ(rig.value(k), p->minValue + (p->maxValue - p->minValue) * 0.75f) << k;
    }
}

// A state is about to be saved: what the editor gathered goes into the ring
// now (the format drains it when the host does not process), and the drain
// count tells a format whether its host drained in between.
TEST(EditorParamCore, ASaveTakesWhatTheEditorGathered) {
    Rig rig;
    const int32_t knob = rig.continuous(true);
    ASSERT_GE(knob, 0);
    const float target = rig.other(knob);
    EXPECT_FALSE(rig.core.queueGathered());
    EXPECT_FALSE(rig.core.hasQueuedEvents());
    ASSERT_TRUE(rig.core.editValue(knob, &target));
    EXPECT_FALSE(rig.core.hasQueuedEvents()) << "a value waits for the tick";
    EXPECT_TRUE(rig.core.queueGathered());
    EXPECT_TRUE(rig.core.hasQueuedEvents());
    const uint64_t drains = rig.core.getDrainCount();
    rig.core.drainToEngine(nullptr);
    EXPECT_FLOAT_EQ(rig.value(knob), target);
    EXPECT_EQ(rig.core.getDrainCount(), drains + 1);
    rig.core.drainToEngine(nullptr);
    EXPECT_EQ(rig.core.getDrainCount(), drains + 1) << "an empty drain is not counted";
    rig.core.tick();
    EXPECT_FALSE(rig.core.hasQueuedEvents()) << "nothing is sent twice";
}

// A restore scope marks its own thread and core only.
TEST(EditorParamCore, ARestoreScopeIsItsThreadsAndItsCoresAlone) {
    Rig rig;
    OX_EditorParamCore other;
    EXPECT_FALSE(rig.core.isRestoringOnThisThread());
    {
        const OX_EditorParamCore::RestoreScope restoring(rig.core);
        EXPECT_TRUE(rig.core.isRestoringOnThisThread());
        EXPECT_FALSE(other.isRestoringOnThisThread());
        bool elsewhere = true;
        std::thread([&] { elsewhere = rig.core.isRestoringOnThisThread(); }).join();
        EXPECT_FALSE(elsewhere);
        {
            const OX_EditorParamCore::RestoreScope inner(other);
            EXPECT_TRUE(other.isRestoringOnThisThread());
        }
        EXPECT_TRUE(rig.core.isRestoringOnThisThread()) << "an inner scope gives the outer one back";
    }
    EXPECT_FALSE(rig.core.isRestoringOnThisThread());
}

}  // namespace

// The editor core's rings under real threads: the editor edits and ticks on
// one thread while an audio thread drains into the engine and announces
// host values, and a third thread announces engine changes. Every edit's
// last value arrives, in order per parameter, and the editor hears the
// host's announcements.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "OX_PluginCore/OX_EditorParamCore.h"
#include "OrvexFrame/object/OX_Types.h"
#include "product/Velorin_AudioMan.h"

namespace {

// Counts what the audio side took, per kind.
struct CountingSink : OX_EditorParamCore::Sink {
    int32_t values = 0, begins = 0, ends = 0;
    void editorEvent(const OX_EditorParamCore::Event& e, const ParamInfo&) override {
        if (e.kind == OX_EditorParamCore::Kind::kValue) ++values;
        else if (e.kind == OX_EditorParamCore::Kind::kGestureBegin) ++begins;
        else ++ends;
    }
};

TEST(EditorParamCoreThreads, EditsCrossToTheAudioSideWhileHostValuesComeBack) {
    Velorin_AudioMan engine(Velorin_AudioMan::kPlugInID);
    engine.engage();
    OX_EditorParamCore core;
    core.setEngine(&engine);
    core.editorOpened();
    core.editorReady();

    std::vector<int32_t> knobs;
    for (int32_t i = 0; i < engine.getNumParameters(false) && knobs.size() < 8; ++i) {
        const ParamInfo* p = engine.getParamInfo(i, false);
        if (p && p->baseKind() == ParamInfo::kContinuous && p->minValue < p->maxValue && p->maxValue - p->minValue >= 100 &&
            !OX_EditorParamCore::isImmediate(*p))
            knobs.push_back(i);
    }
    ASSERT_EQ(knobs.size(), 8u);

    std::atomic<bool> stop{false};
    CountingSink sink;
    std::thread audio([&] {
        int32_t block = 0;
        while (!stop.load(std::memory_order_acquire)) {
            core.drainToEngine(&sink);
            core.noteHostValue(knobs[static_cast<size_t>(block++ % 8)]);
            std::this_thread::yield();
        }
        core.drainToEngine(&sink);
    });
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i) {
            core.noteHostValue(knobs[0]);
            core.noteUnpublishedEdit();
        }
    });

    constexpr int kTicks = 300;
    int32_t heard = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
        for (size_t k = 0; k < knobs.size(); ++k) {
            const ParamInfo* p = engine.getParamInfo(knobs[k], false);
            core.gesture(knobs[k], true);
            const float v = p->minValue + static_cast<float>(tick % 100);
            core.editValue(knobs[k], &v);
            core.gesture(knobs[k], false);
            (void)core.shownValue(knobs[k], 0.0f);
        }
        core.tick();
        int32_t index = 0;
        while (core.takeHostValue(&index)) ++heard;
        (void)core.takeUnpublishedEdit();
    }
    // Give the audio side a moment to take what waits, then stop it; what
    // is left the main thread takes, as it does for a host that stopped.
    for (int pass = 0; pass < 1000 && (core.getBacklogSize() > 0 || core.getRingSize() > 0); ++pass) {
        core.tick();
        std::this_thread::yield();
    }
    stop.store(true, std::memory_order_release);
    audio.join();
    worker.join();
    while (core.getBacklogSize() > 0 || core.getRingSize() > 0) {
        core.tick();
        core.drainToEngine(&sink);
    }
    int32_t index = 0;
    while (core.takeHostValue(&index)) ++heard;

    EXPECT_EQ(core.getBacklogSize(), 0u);
    EXPECT_EQ(sink.begins, sink.ends) << "gestures stay paired";
    EXPECT_GT(sink.values, 0);
    EXPECT_GT(heard, 0);
    for (int32_t k : knobs) {
        const ParamInfo* p = engine.getParamInfo(k, false);
        EXPECT_FLOAT_EQ(engine.getParameterValue(k, false), p->minValue + static_cast<float>((kTicks - 1) % 100)) << k;
    }
    core.setEngine(nullptr);
    engine.disengage();
}

}  // namespace

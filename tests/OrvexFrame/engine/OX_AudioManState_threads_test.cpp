// State loads racing the render: a loader thread applies thousands of states
// while a render thread runs blocks and a third thread asks for the state.
// A load never overlaps a block that touches the modules, so no block ever
// sees half a state (and ThreadSanitizer sees no race on the plain values).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "EngagedEngineKit.h"
#include "OrvexFrame/std/LogCapture.h"

using enginetest::EngagedEngine;
using enginetest::floatParam;
using enginetest::ForwardingInterface;
using enginetest::intParam;
using enginetest::RecordingModule;
using velorin::test::StderrFile;

namespace {

constexpr int32_t kValues = 64;

std::vector<ParamInfo> manyValues() {
    std::vector<ParamInfo> params;
    for (int32_t i = 0; i < kValues; ++i) {
        const std::string name = "V" + std::to_string(i);
        params.push_back(floatParam(name.c_str(), name.c_str(), -1e9f, 1e9f, 0));
    }
    return params;
}

// The render's side: reads every value of the module, as a module's process
// function reads its parameter block.
struct RenderThread {
    explicit RenderThread(EngagedEngine& e, const float* v) : engine(e), values(v) {}
    void run() {
        while (!stop.load(std::memory_order_relaxed)) {
            if (engine.beginRenderBlock()) {
                const float first = values[0];
                for (int32_t i = 1; i < kValues; ++i)
                    if (values[i] != first) {
                        torn.fetch_add(1, std::memory_order_relaxed);
                        break;
                    }
                rendered.fetch_add(1, std::memory_order_relaxed);
            } else {
                skipped.fetch_add(1, std::memory_order_relaxed);
            }
            engine.endRenderBlock();
            std::this_thread::yield();
        }
    }
    EngagedEngine& engine;
    const float* values;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> rendered{0};
    std::atomic<int64_t> skipped{0};
    std::atomic<int64_t> torn{0};
};

}  // namespace

TEST(StateLoadThreads, ALoadNeverOverlapsARenderBlock) {
    EngagedEngine engine([](EngagedEngine& e) { e.add(new RecordingModule(&e, "Vals: Values", manyValues())); });
    engine.engage();
    auto* module = dynamic_cast<RecordingModule*>(engine.findObjectByName("Vals"));
    ASSERT_NE(module, nullptr);
    auto* values = static_cast<float*>(module->getParameterPointer(0));

    // A parameter interface whose reader writes the module's values plainly
    // and whose writer reads them into a buffer of its own.
    ForwardingInterface state(&engine, engine.getParameterCore());
    std::string written;
    state.setState = [values](const char* text, int32_t, int32_t) {
        const float v = std::stof(text);
        for (int32_t i = 0; i < kValues; ++i) values[i] = v;
    };
    state.getState = [values, &written](int32_t* size, bool, const char*) {
        written.clear();
        for (int32_t i = 0; i < kValues; ++i) written += std::to_string(values[i]) + ' ';
        *size = static_cast<int32_t>(written.size());
        return written.c_str();
    };
    engine.setParameterInterface(&state);

    StderrFile log;
    RenderThread render(engine, values);
    std::thread renderer(&RenderThread::run, &render);
    std::thread asker([&engine] {
        for (int i = 0; i < 300; ++i) {
            engine.prepareStateInfo(nullptr);
            int32_t length = 0;
            engine.fetchStateInfo(&length);
        }
    });
    constexpr int kLoads = 3000;
    std::thread loader([&engine] {
        for (int k = 1; k <= kLoads; ++k) {
            const std::string text = std::to_string(k);
            engine.setStateInfo(text.c_str(), static_cast<int32_t>(text.size()), 0);
        }
    });
    loader.join();
    asker.join();
    // Let the render see the last state.
    while (render.rendered.load() < 10) std::this_thread::yield();
    const int64_t before = render.rendered.load();
    while (render.rendered.load() < before + 10) std::this_thread::yield();
    render.stop = true;
    renderer.join();

    EXPECT_EQ(render.torn.load(), 0);
    EXPECT_GT(render.rendered.load(), 0);
    EXPECT_EQ(values[kValues - 1], static_cast<float>(kLoads));
    EXPECT_FALSE(engine.isLoadingState());
    EXPECT_EQ(engine.getPresetFadeStage(), 1);
    EXPECT_EQ(log.text().find("ALERT PRESET INTERRUPTS RENDER"), std::string::npos);
    engine.setParameterInterface(engine.getParameterCore());
}

// The same race with the parameter core's own patch reader, once it writes
// and reads the patch text.
TEST(StateLoadThreads, PatchLoadsRacingTheRender) {
    const auto modules = [](EngagedEngine& e) { e.add(new RecordingModule(&e, "Vals: Values", manyValues())); };
    EngagedEngine engine(modules);
    engine.engage();
    int32_t probe = 0;
    engine.getStateInfo(&probe, 0, nullptr);
    if (probe == 0) GTEST_SKIP() << "the parameter core writes no state text yet";

    // Two states in which every value is the same: A all 1, B all 2.
    std::string states[2];
    for (int s = 0; s < 2; ++s) {
        for (int32_t i = 0; i < kValues; ++i)
            engine.setParameterValue(engine.index("Vals", ("V" + std::to_string(i)).c_str()), false,
                                     static_cast<float>(s + 1));
        int32_t length = 0;
        const char* text = engine.getStateInfo(&length, 0, nullptr);
        states[s].assign(text, static_cast<size_t>(length));
    }
    auto* module = dynamic_cast<RecordingModule*>(engine.findObjectByName("Vals"));
    ASSERT_NE(module, nullptr);

    StderrFile log;
    RenderThread render(engine, static_cast<const float*>(module->getParameterPointer(0)));
    std::thread renderer(&RenderThread::run, &render);
    std::thread loader([&] {
        for (int k = 0; k < 2000; ++k)
            engine.setStateInfo(states[k % 2].data(), static_cast<int32_t>(states[k % 2].size()), 0);
    });
    loader.join();
    render.stop = true;
    renderer.join();
    EXPECT_EQ(render.torn.load(), 0);
    EXPECT_EQ(log.text().find("ALERT PRESET INTERRUPTS RENDER"), std::string::npos);
}

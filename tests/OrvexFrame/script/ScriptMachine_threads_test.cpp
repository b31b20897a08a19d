// Patch loads on several threads: machines share no process-wide state, and
// loads that share one set of key words run one after the other.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "FakeParamBinding.h"

using M = OX_MachineCompiler;

namespace {

// fib(0) to fib(7) add up to 33 and rand contributes eight draws on top, so s can match the
// reference only if each fresh machine repeats the same draws, whichever thread it runs on.
const char* const kScript =
    "?int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }"
    " float a[8]; for (int i = 0; i < 8; i++) a[i] = rand(0, 1) + fib(i);"
    " float s = 0; for (int i = 0; i < 8; i++) s += a[i]; Osc1.Vol = s / 100; ?>";

float runOnce(script_test::FakeParamBinding& binding, ParamKeyWords& keywords) {
    M machine(&keywords, OX_Script::kLogErrors);
    machine.compileAndRun(kScript, 1);
    EXPECT_EQ(machine.lastError().code, 0);
    // The sum covers both the machine's own variable and the value that reached the binding, so
    // one float shows damage on either path.
    return machine.floatByName("s") + binding.value("Osc1", "Vol");
}

}  // namespace

TEST(ScriptThreads, MachinesOfDifferentManagersRunTogether) {
    script_test::FakeParamBinding refBinding;
    ParamKeyWords refKeywords(&refBinding);
    const float reference = runOnce(refBinding, refKeywords);

    std::vector<std::thread> threads;
    // Sized before the threads start and indexed by t, so each thread touches only its own counter
    // and no lock is needed. The counters are read after the joins.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, reference, &mismatches] {
            for (int k = 0; k < 25; ++k) {
                script_test::FakeParamBinding binding;
                ParamKeyWords keywords(&binding);
                if (runOnce(binding, keywords) != reference) ++mismatches[static_cast<size_t>(t)];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

TEST(ScriptThreads, LoadsSharingKeyWordsAreSerialised) {
    script_test::FakeParamBinding binding;
    ParamKeyWords keywords(&binding);
    constexpr int kThreads = 3, kLoads = 8, kWrites = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &keywords] {
            for (int k = 0; k < kLoads; ++k) {
                M machine(&keywords, OX_Script::kLogErrors);
                // Every load of thread t writes t + 1 through its own f, so a recorded value tells
                // which thread wrote it.
                std::string text = "?float f(float v) { return v; } for (int i = 0; i < " + std::to_string(kWrites) +
                                   "; i++) Osc1.Tune = f(" + std::to_string(t + 1) + "); ?>";
                machine.compileAndRun(text.c_str(), 1);
                EXPECT_EQ(machine.lastError().code, 0);
                float got = 0.f;
                // Reads while other threads may be loading. The value depends on which load ran
                // last, so it isn't compared.
                keywords.getValue("Osc1.Tune", &got);
            }
        });
    }
    for (auto& th : threads) th.join();
    // Each load's writes form one unbroken run: no load saw another's
    // functions or accessors half-way.
    ASSERT_EQ(binding.writes.size(), static_cast<size_t>(kThreads * kLoads * kWrites));
    // 3 * 8 * 40 = 960 writes are checked in steps of 40. Neighbouring runs may hold the same
    // value when one thread loads twice in a row.
    for (size_t k = 0; k < binding.writes.size(); k += kWrites)
        for (size_t j = k; j < k + kWrites; ++j) ASSERT_EQ(binding.writes[j].value, binding.writes[k].value) << j;
}

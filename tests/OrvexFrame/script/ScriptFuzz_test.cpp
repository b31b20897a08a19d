// Seeded mutations of example scripts: whatever a shared patch file holds,
// every block ends with a result or an error code, within the text and
// without touching memory it does not own (the sanitizers watch).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "FakeParamBinding.h"

using M = OX_MachineCompiler;

namespace {

const char* const kSeeds[] = {
    "?float x = 3 / 2; float y = 3.0 / 2; int i = 7; i = i * 0.5; ?>",
    "?int s = 0; for (int i = 0; i < 10; i++) { if (i == 5) break; s += i; } ?>",
    "?int fact(int n) { if (n < 2) return 1; return n * fact(n - 1); } int r = fact(5); ?>",
    "?float a[3] = {1, 2.5, 3}; float s = a[0] + a[1] * a[2]; a[a[0]] = -s; ?>",
    "?float y; float x = 0; if (x) y = 1; else if (y) y = 2; else { y = !x; } ?>",
    "?for (int i = 0; i <= 4; i++) Filt[i].Cutoff = 0.25 * i; Osc1.Vol = Osc1.Tune.min / 3; ?>",
    "?float t = Osc1.Att[2].Time; int n = Module[2].numParameters + Global.Parameter[5].id; ?>",
    "?float a[3] = {1, 2, 3}; float s = Osc1.sum(0.5, a) + rand(0, 1) * clamp(sin(s), 0.5); ?>",
    "?float x = 1; float y = x++ + ++x - -x; x += 2; y = x << 3 >> 1 == 4 != 0; ?>",
    "?float f(float a, int b) { return a * b + pow(a, 2); } float r = f(1.5, 2) + f(f(1, 1), 3); ?>",
    "?/* J\xC3\xB8rgen */ float x = .5f; // comment\r\n int q = x < 1; const int k = 3; ?>",
};

// Pieces that mutations insert: the language's tokens and some hostile bytes.
const char* const kTokens[] = {
    "(", ")", "{", "}", "[", "]", ";", ",", "=", "+", "-", "*", "/", "<", ">", "!", ".", "?>", "?", "++", "--",
    "+=", "==", "<<", "for", "if", "else", "break", "return", "float", "int", "const", "string", "x", "a[1]",
    "f(", "sin(", "Osc1.Vol", "Filt[9].Cutoff", "Module[", "Global.", "0", "1.5", "99999999", "2147483648",
    "\n", "\r", "\t", "/*", "//", "*/", "\xFF", "\x01", "\"", "'", "%", "$", "_", "@",
    "for(;;)", "{{{{", "((((", "float g(float p)", "int z[4] = {", "return;",
};

std::string mutate(std::mt19937& rng, std::string s) {
    auto pick = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
    // Half the inputs get one small edit, so many still compile and run.
    int edits = rng() % 2 ? 1 : 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 11) {
            case 0:  // insert a token
                s.insert(pick(s.size() + 1), kTokens[pick(std::size(kTokens))]);
                break;
            case 1:  // delete a range
                if (!s.empty()) {
                    size_t at = pick(s.size());
                    s.erase(at, 1 + pick(8));
                }
                break;
            case 2:  // flip a byte
                if (!s.empty()) s[pick(s.size())] = static_cast<char>(rng() & 0xFF);
                break;
            case 3: {  // duplicate a range
                if (s.empty()) break;
                size_t at = pick(s.size());
                std::string piece = s.substr(at, 1 + pick(16));
                s.insert(pick(s.size() + 1), piece);
                break;
            }
            case 4:
            case 5:
            case 6:
            case 7: {  // replace one character by a token character
                if (s.empty()) break;
                const char* t = kTokens[pick(std::size(kTokens))];
                s[pick(s.size())] = t[0];
                break;
            }
            case 8: {  // splice with another seed
                std::string other = kSeeds[pick(std::size(kSeeds))];
                size_t cut = pick(s.size() + 1);
                s = s.substr(0, cut) + other.substr(pick(other.size()));
                break;
            }
            case 9:  // repeat a token many times
                for (int k = 0, n = static_cast<int>(pick(150)); k < n; ++k)
                    s.insert(pick(s.size() + 1), kTokens[pick(std::size(kTokens))]);
                break;
            default:  // swap two characters
                if (s.size() > 1) std::swap(s[pick(s.size())], s[pick(s.size())]);
                break;
        }
    }
    // A zero byte ends the text early: keep it, the reader must cope.
    return s;
}

// VELORIN_FUZZ_SEED and VELORIN_FUZZ_LOADS widen a local run; the suite
// uses a fixed seed.
uint32_t seed() {
    const char* s = std::getenv("VELORIN_FUZZ_SEED");
    return s ? static_cast<uint32_t>(std::strtoul(s, nullptr, 10)) : 0x5C12197u;
}
int loadsToRun() {
    const char* s = std::getenv("VELORIN_FUZZ_LOADS");
    return s ? std::atoi(s) : 2000;
}

struct MuteLog {
    uint8_t saved = OX_STD::logMuted;
    MuteLog() { OX_STD::logMuted = 1; }
    ~MuteLog() { OX_STD::logMuted = saved; }
};

}  // namespace

TEST(ScriptFuzz, SeedsAreValidPrograms) {
    for (const char* seed : kSeeds) {
        script_test::Load load;
        load.block(seed);
        EXPECT_EQ(load.error(), 0) << seed;
        EXPECT_EQ(load.machine->lastRun().reason, M::StopReason::kFinished) << seed;
    }
}

TEST(ScriptFuzz, MutatedScriptsEndWithAResultOrAnErrorCode) {
    MuteLog mute;
    std::mt19937 rng(seed());
    const int kLoads = loadsToRun();
    int blocks = 0, errors = 0, stopped = 0;
    for (int load = 0; load < kLoads; ++load) {
        script_test::FakeParamBinding binding;
        ParamKeyWords keywords(&binding);
        M machine(&keywords, OX_Script::kLogErrors);
        // Several blocks per load, so state carries over between them.
        int blocksInLoad = 1 + static_cast<int>(rng() % 3);
        for (int b = 0; b < blocksInLoad; ++b) {
            std::string text = mutate(rng, kSeeds[rng() % std::size(kSeeds)]);
            int used = machine.compileAndRun(text.c_str(), 1);
            ++blocks;
            ASSERT_GE(used, 0) << text;
            ASSERT_LE(used, static_cast<int>(text.size())) << text;
            int code = machine.lastError().code;
            if (code < 0) {
                ++errors;
                ASSERT_GE(code, M::kErrNestingTooDeep) << text;
            } else {
                ASSERT_NE(machine.lastRun().reason, M::StopReason::kNone) << text;
                if (machine.lastRun().reason != M::StopReason::kFinished) ++stopped;
            }
            ASSERT_LE(machine.codeSize(), M::kCodeSize);
        }
    }
    // The mutations reach both outcomes.
    EXPECT_GT(errors, blocks / 10);
    EXPECT_LT(errors, blocks);
    RecordProperty("blocks", blocks);
    RecordProperty("errors", errors);
    RecordProperty("stopped", stopped);
}

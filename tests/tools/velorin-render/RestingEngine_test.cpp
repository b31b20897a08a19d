// A silent engine rests: once no note sounds and the effects' tails have
// died away it skips the processing of its blocks, whatever the host's block
// size. What follows a rest is what would have followed without it, bit for
// bit, whatever of the patch runs on through the silence (a free or a
// restarting LFO, random draws, a mapper that follows an LFO, a looping
// ramp, an envelope an LFO triggers, the delay's wow, the reverb's wobble,
// voices on worker threads), and a note or a
// controller in the middle of a block wakes the engine there. A voice of
// these patches sounds on for some five seconds after its note; most cases
// bypass the effect grid, so that the engine comes to rest as soon as the
// voice ends (a delay rests once a whole line of silence has passed through
// it, another 2.7 seconds).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AllocationCounter.h"
#include "ObjectLibrary/OX_Lfo.h"
#include "RenderHost.h"
#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/manager/OX_RestPath.h"
#include "TestEnv.h"
#include "product/Corella_Delay.h"
#include "product/OX_SpringReverb.h"
#include "product/Velorin_AudioMan.h"
#include "product/Velorin_Osc.h"
#include "product/Velorin_OscVoice.h"

namespace {

using velorin_render::Phrase;
using velorin_render::Result;
using velorin_render::Settings;

constexpr int32_t kRestRate = 48000;

struct PatchEdit {
    const char* module;
    const char* key;
    const char* value;
};

// The default patch with `edits` ("#cm=module" sections, "key=value" lines).
std::string defaultPatchWith(const std::vector<PatchEdit>& edits) {
    Settings s;
    s.sampleRate = kRestRate;
    std::string text = velorin_render::Session(s).patchText();
    for (const PatchEdit& e : edits) {
        const size_t section = text.find(std::string("#cm=") + e.module + "\n");
        EXPECT_NE(section, std::string::npos) << e.module;
        if (section == std::string::npos) continue;
        const size_t line = text.find(std::string("\n") + e.key + "=", section);
        const size_t next = text.find("\n#cm=", section + 1);
        EXPECT_LT(line, next) << e.module << " " << e.key;
        if (line >= next) continue;
        const size_t end = text.find('\n', line + 1);
        text.replace(line + 1, end - line - 1, std::string(e.key) + "=" + e.value);
    }
    return text;
}

// A short note, a silence in which the engine comes to rest, a mod-wheel
// move and a note inside blocks.
Phrase notesWithSilences(bool effects) {
    Phrase p;
    const double rest = effects ? 9.0 : 6.3;
    p.add(0.0, kRestRate, 0x90, 60, 100);
    p.add(0.05, kRestRate, 0x80, 60, 0);
    p.add(rest + 0.2031, kRestRate, 0xB0, 1, 90);
    p.add(rest + 0.7117, kRestRate, 0x90, 64, 100);
    p.add(rest + 0.7617, kRestRate, 0x80, 64, 0);
    p.seconds = rest + 1.0;
    p.sort();
    return p;
}

struct RestRender {
    Result result;
    uint64_t rested = 0;
    long allocations = 0;
    // What the output meter shows after each block: level and peak in
    // decibels, the held peak and its age (the idle tick tells the editor
    // when it passes the hold time). A rest skips the meter's look at the
    // samples it knows are silent; what it shows must not change.
    std::vector<float> meters;
    // The render step of each LFO's last rising edge after each block: a
    // resting LFO reports its edges as the procedure does (an envelope may
    // follow them), also where a rest's call takes the set-up as the call
    // before left it.
    std::vector<uint64_t> edges;
};

// Records the output meter after every block of `session`'s renders into
// `r` (set `session` once the session exists).
void traceMeters(Settings& s, RestRender& r, const velorin_render::Session* const& session) {
    auto counted = s.afterRender;
    s.afterRender = [&r, &session, counted] {
        if (counted) counted();
        if (!session) return;
        const Velorin_AudioMan& engine = session->getEngine();
        r.meters.insert(r.meters.end(),
                        {engine.getOutputLevelDb(), engine.getOutputPeakDb(), engine.getOutputPeakHold(),
                         engine.getOutputPeakHoldAge()});
        for (const char* name : {"LFO1", "LFO2"})
            if (auto* lfo = dynamic_cast<const OX_Lfo*>(engine.getRootCircuit()->findObjectByShortId(name)))
                r.edges.push_back(lfo->getLastRisingEdge());
    };
}

// The values traced after each block.
constexpr size_t kMeterValues = 4;

// The first block after which the meters differ, -1 when none does.
int64_t firstDifferingMeter(const RestRender& a, const RestRender& b) {
    if (a.meters.size() != b.meters.size()) return 0;
    for (size_t i = 0; i < a.meters.size(); ++i)
        if (std::memcmp(&a.meters[i], &b.meters[i], sizeof(float)) != 0) return int64_t(i / kMeterValues);
    return -1;
}

RestRender renderWithSilences(const std::string& patch, bool rest, int32_t block, bool effects = false) {
    Settings s;
    s.sampleRate = kRestRate;
    s.blockSize = block;
    s.patchText = patch;
    s.rest = rest;
    RestRender r;
    std::unique_ptr<velorin::test::AllocationProbe> probe;
    s.beforeRender = [&] { probe = std::make_unique<velorin::test::AllocationProbe>(); };
    s.afterRender = [&] { r.allocations += probe->count(); };
    const velorin_render::Session* traced = nullptr;
    traceMeters(s, r, traced);
    velorin_render::Session session(s);
    traced = &session;
    EXPECT_TRUE(session.ok()) << session.error();
    const Phrase phrase = notesWithSilences(effects);
    r.meters.reserve(size_t(kMeterValues * (phrase.seconds * kRestRate / block + 2)));
    session.run(phrase, int64_t(phrase.seconds * kRestRate), &r.result);
    r.rested = session.getEngine().getRestedBlocks();
    return r;
}

// The first frame where the renders differ, -1 when none does.
int64_t firstDifferingFrame(const Result& a, const Result& b) {
    if (a.frames() != b.frames()) return 0;
    for (int64_t i = 0; i < a.frames(); ++i)
        if (std::memcmp(&a.left[size_t(i)], &b.left[size_t(i)], sizeof(float)) != 0 ||
            std::memcmp(&a.right[size_t(i)], &b.right[size_t(i)], sizeof(float)) != 0)
            return i;
    return -1;
}

// The effect grid bypassed but in one case; the delay rings out quickly.
std::string restPatch(std::vector<PatchEdit> edits, bool effects) {
    edits.push_back({"Delay1", "FeedB", "10.00"});
    if (!effects) edits.push_back({"FXGrid", "GByp", "1"});
    return defaultPatchWith(edits);
}

}  // namespace

TEST(RestingEngine, WhatFollowsARestIsWhatFollowedWithoutIt) {
    struct Case {
        const char* name;
        bool effects;
        std::vector<PatchEdit> edits;
        int32_t block = 512;
    };
    const std::vector<PatchEdit> modulators = {
        {"LFO1", "Trig", "2"},   {"LFO1", "Sync", "-2"},   {"Filt1", "FMSrc1", "52"}, {"Filt1", "FMDpt1", "30.00"},
        {"Filt1", "FMSrc2", "58"}, {"Filt1", "FMDpt2", "30.00"}, {"LFO2", "Trig", "3"},  {"Osc1", "FMSrc", "53"},
        {"Osc1", "FMDpt", "5.00"}, {"MMap1", "Mode", "1"},   {"MMap1", "MSrc", "20"},   {"Osc2", "FMSrc", "66"},
        {"Osc2", "FMDpt", "5.00"}, {"Ramp1", "Rest", "50.00"}, {"Osc3", "FMSrc", "68"}, {"Osc3", "FMDpt", "5.00"},
        {"ENV3", "Trig", "2"}};
    const std::vector<Case> cases = {
        // The reverb's wobble and the delay's wow run on through the rest.
        {"effects", true, {{"Delay1", "Wow", "80.00"}}},
        // One LFO cycle shared by every voice, free-running, on the cutoff,
        // with its random output; a second LFO starting at random phases on
        // the pitch; a mapper following it on another oscillator's pitch; a
        // ramp looping with no note; an envelope the first LFO triggers.
        {"modulators", false, modulators},
        // The same, and the effects, in blocks that are not whole chunks:
        // through the base latency's carries, each block renders a few
        // chunks more or less than it is long and carries the rest.
        {"modulators in blocks of 33", false, modulators, 33},
        {"effects in blocks of 1000", true, {{"Delay1", "Wow", "80.00"}}, 1000},
        // A control output corded from a lag of sample-and-hold noise that
        // an LFO triggers: the idle voice moves it on through the rest (its
        // oscillators and filters, which it does not read, stay still).
        {"CV cord", false,
         {{"Cordx", "CVSrc1", "24"}, {"Lag1", "Input", "55"}, {"Lag1", "Attack", "6.00"}, {"Lag1", "Release", "6.00"},
          {"Cordx", "SHSrc1", "3"}, {"Cordx", "SHTrg1", "56"}, {"VCA2", "PanSrc", "29"}}},
        // The same control output on the rate of a free-running LFO heard on
        // a pitch: the LFO's phase after the rest holds every value the
        // output took through it, and with it every trigger the
        // sample-and-hold saw among the first LFO's values within a call
        // (the oscillator block reads those at each quarter chunk, not only
        // at a call's last value). Blocks of 100: calls of several chunks.
        {"CV cord on an LFO's rate", false,
         {{"Cordx", "CVSrc1", "24"}, {"Lag1", "Input", "55"}, {"Lag1", "Attack", "6.00"}, {"Lag1", "Release", "6.00"},
          {"Cordx", "SHSrc1", "3"}, {"Cordx", "SHTrg1", "56"}, {"LFO2", "Trig", "2"}, {"LFO2", "FMS1", "29"},
          {"LFO2", "FMD1", "2.00"}, {"Osc1", "FMSrc", "53"}, {"Osc1", "FMDpt", "5.00"}},
         100},
        // LFOs whose rates follow each other's output, free-running through
        // the rest: the first to run reads the other's value as it ended
        // the call before, at a position that call did not end at (blocks
        // of 100 make calls of four chunks and of three in turn).
        {"LFOs on each other's rate", false,
         {{"LFO1", "Trig", "2"}, {"LFO1", "FMS1", "21"}, {"LFO1", "FMD1", "2.00"}, {"LFO2", "Trig", "2"},
          {"LFO2", "FMS1", "17"}, {"LFO2", "FMD1", "2.00"}, {"Filt1", "FMSrc1", "52"}, {"Filt1", "FMDpt1", "30.00"},
          {"Osc1", "FMSrc", "53"}, {"Osc1", "FMDpt", "5.00"}},
         100},
        // The same in blocks of 64: every call ends at the same position,
        // where the other's lane still holds its value from the call before.
        {"LFOs on each other's rate, one call a block", false,
         {{"LFO1", "Trig", "2"}, {"LFO1", "FMS1", "21"}, {"LFO1", "FMD1", "2.00"}, {"LFO2", "Trig", "2"},
          {"LFO2", "FMS1", "17"}, {"LFO2", "FMD1", "2.00"}, {"Filt1", "FMSrc1", "52"}, {"Filt1", "FMDpt1", "30.00"},
          {"Osc1", "FMSrc", "53"}, {"Osc1", "FMDpt", "5.00"}},
         64},
        // Blocks of three spans.
        {"voices on workers", false,
         {{"VCC", "MuCore", "1"}, {"LFO1", "Trig", "2"}, {"Filt1", "FMSrc1", "52"}, {"Filt1", "FMDpt1", "60.00"}},
         192},
    };
    for (const Case& c : cases) {
        const std::string patch = restPatch(c.edits, c.effects);
        const RestRender awake = renderWithSilences(patch, false, c.block, c.effects);
        OX_RestPath::startCounting();
        const RestRender resting = renderWithSilences(patch, true, c.block, c.effects);
        ASSERT_EQ(awake.result.frames(), resting.result.frames()) << c.name;
        EXPECT_EQ(awake.rested, 0u) << c.name;
        EXPECT_GT(resting.rested, 40u) << c.name;  // half a second and more
        // Most of them on the short path, whatever the block's length.
        EXPECT_GT(OX_RestPath::countedBlocks(), resting.rested / 2) << c.name;
        EXPECT_EQ(firstDifferingFrame(awake.result, resting.result), -1) << c.name;
        EXPECT_EQ(firstDifferingMeter(awake, resting), -1) << c.name;
        ASSERT_EQ(awake.edges.size(), resting.edges.size()) << c.name;
        EXPECT_GT(awake.edges.size(), 0u) << c.name;
        EXPECT_TRUE(awake.edges == resting.edges) << c.name;
        EXPECT_EQ(resting.allocations, 0) << c.name;
        const int64_t lastNote = int64_t((c.effects ? 9.7117 : 7.0117) * kRestRate);
        // Heard, above -60 dBFS: the modulators' LFO may have closed the
        // filter at that moment.
        EXPECT_GT(velorin_render::measure(resting.result, lastNote).peak, 0.001f) << c.name;
    }
}

// ---- the factory bank ---------------------------------------------------------------------

namespace {

struct BankPatch {
    std::string name, text;
};

std::vector<BankPatch> factoryBank() {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths{fs::path(VELORIN_FACTORY_DATA) / "Default.vxp"};
    std::vector<fs::path> presets;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(VELORIN_FACTORY_DATA) / "Presets"))
        if (e.path().extension() == ".vxp") presets.push_back(e.path());
    std::sort(presets.begin(), presets.end());
    paths.insert(paths.end(), presets.begin(), presets.end());
    std::vector<BankPatch> bank;
    for (const fs::path& p : paths) {
        std::ifstream in(p.string(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        bank.push_back({p.stem().string(), text.str()});
    }
    return bank;
}

// A short note, then silence until `wake`, a mod-wheel move inside a block
// and a note.
Phrase noteThenWake(double wake) {
    Phrase p;
    p.add(0.0, kRestRate, 0x90, 60, 100);
    p.add(0.05, kRestRate, 0x80, 60, 0);
    p.add(wake + 0.0031, kRestRate, 0xB0, 1, 90);
    p.add(wake + 0.2117, kRestRate, 0x90, 64, 100);
    p.add(wake + 0.2617, kRestRate, 0x80, 64, 0);
    p.seconds = wake + 0.5;
    p.sort();
    return p;
}

// When the engine first rests after the note, in seconds, probed in steps
// of 0.1 s for at most `limit` seconds (-1: not within them), and whether
// its output was exactly silent in the last step probed.
struct Onset {
    double seconds = -1.0;
    bool silent = false;
};
Onset restOnset(const std::string& patch, int32_t block, double limit) {
    Settings s;
    s.sampleRate = kRestRate;
    s.blockSize = block;
    s.patchText = patch;
    velorin_render::Session session(s);
    const Phrase phrase = noteThenWake(limit + 1.0);
    Onset onset;
    for (int32_t step = 1; step <= int32_t(limit * 10); ++step) {
        Result part;
        session.run(phrase, kRestRate / 10, &part);
        onset.silent = velorin_render::measure(part).peak == 0.0f;
        if (session.getEngine().getRestedBlocks() > 0) {
            onset.seconds = step * 0.1;
            break;
        }
    }
    return onset;
}

}  // namespace

// Every patch of the bank, as a host with short, uneven or long blocks plays
// it: once its output is silence the engine rests, and what follows is what
// followed without resting, bit for bit. The engine wakes a fifth of a
// second into the rest, for a controller inside a block and then a note.
// Every patch comes to rest, those with a distortion too (its tube stages
// settle at a constant that, written on, kept the output from silence).
TEST(RestingEngine, TheFactoryBankRestsAtAnyBlockSizeAndWakesAsItWouldHave) {
    // The sanitizer trees play the first three patches of every nine, each
    // at one of the block sizes in turn (a render there takes some twenty
    // times as long); the optimised tree plays every patch at every size.
    constexpr int32_t kBlocks[3] = {32, 100, 512};
    const std::vector<BankPatch> bank = factoryBank();
    for (size_t index = 0; index < bank.size(); ++index) {
        const BankPatch& patch = bank[index];
        for (size_t b = 0; b < 3; ++b) {
            if (velorin::test::kSanitizerTree && (b != index % 3 || index / 3 % 3 != 0)) continue;
            const int32_t block = kBlocks[b];
            SCOPED_TRACE(patch.name + " in blocks of " + std::to_string(block));
            const Onset onset = restOnset(patch.text, block, 20.0);
            if (onset.seconds < 0.0) {
                ADD_FAILURE() << (onset.silent ? "silent and awake" : "never silent");
                continue;
            }
            const Phrase phrase = noteThenWake(onset.seconds + 0.2);
            RestRender r[2];
            for (const bool rest : {false, true}) {
                Settings s;
                s.sampleRate = kRestRate;
                s.blockSize = block;
                s.patchText = patch.text;
                s.rest = rest;
                std::unique_ptr<velorin::test::AllocationProbe> probe;
                s.beforeRender = [&] { probe = std::make_unique<velorin::test::AllocationProbe>(); };
                s.afterRender = [&] { r[rest].allocations += probe->count(); };
                const velorin_render::Session* traced = nullptr;
                traceMeters(s, r[rest], traced);
                velorin_render::Session session(s);
                traced = &session;
                ASSERT_TRUE(session.ok()) << session.error();
                r[rest].meters.reserve(size_t(kMeterValues * (phrase.seconds * kRestRate / block + 2)));
                session.run(phrase, int64_t(phrase.seconds * kRestRate), &r[rest].result);
                r[rest].rested = session.getEngine().getRestedBlocks();
            }
            EXPECT_GT(r[1].rested, 0u);
            EXPECT_EQ(firstDifferingFrame(r[0].result, r[1].result), -1);
            EXPECT_EQ(firstDifferingMeter(r[0], r[1]), -1);
            EXPECT_EQ(r[1].allocations, 0);
            // The wake's note is heard.
            EXPECT_GT(velorin_render::measure(r[1].result, int64_t((phrase.seconds - 0.29) * kRestRate)).peak, 1e-4f);
        }
    }
}

namespace {

// Every voice record's phases and lags in the oscillator block, bit for
// bit. A new note sets its voice's phases afresh, so only the records show
// what the rest's steps left in the voices that stay idle. (The bus is left
// out: its block-rate slots keep whatever lane value a call last read,
// which the next call reads again before anything uses them.)
std::vector<uint32_t> oscillatorRecords(velorin_render::Session& session) {
    std::vector<uint32_t> bits;
    auto* osc = dynamic_cast<Velorin_Osc*>(session.getEngine().getRootCircuit()->findObjectByShortId("Cordx"));
    EXPECT_NE(osc, nullptr);
    if (!osc) return bits;
    for (int32_t v = 0; const Velorin_OscVoice* V = osc->voiceRecord(v); ++v) {
        for (const float x : V->accumulator) bits.push_back(std::bit_cast<uint32_t>(x));
        for (const float x : V->lag) bits.push_back(std::bit_cast<uint32_t>(x));
    }
    return bits;
}

}  // namespace

// Evolving Drift and Pulse Arp keep an idle oscillator voice stepping
// through a rest (a lag of sampled noise, the sequencer), which takes its
// short cuts there: a lag that holds, phases that reach no wrap (their
// phases wrap a few times a second, inside some quarters of a chunk). What
// it leaves for the note after four seconds of rest (phases, noise, lags,
// its control outputs) and in the voices that stay idle is what the voice
// leaves that runs every idle step in full, bit for bit, in short, uneven
// and long blocks.
TEST(RestingEngine, ANoteAfterALongRestFindsTheIdleVoiceAsFullStepsLeaveIt) {
    const std::vector<BankPatch> bank = factoryBank();
    for (const BankPatch& patch : bank) {
        if (patch.name != "Evolving Drift" && patch.name != "Pulse Arp") continue;
        for (const int32_t block : {32, 100, 512}) {
            SCOPED_TRACE(patch.name + " in blocks of " + std::to_string(block));
            const Onset onset = restOnset(patch.text, block, 20.0);
            ASSERT_GT(onset.seconds, 0.0);
            const Phrase phrase = noteThenWake(onset.seconds + 4.0);
            Result out[2];
            std::vector<uint32_t> records[2];
            for (const bool fullSteps : {false, true}) {
                Velorin_OscVoice::setIdleStepsInKernel(fullSteps);
                Settings s;
                s.sampleRate = kRestRate;
                s.blockSize = block;
                s.patchText = patch.text;
                velorin_render::Session session(s);
                ASSERT_TRUE(session.ok()) << session.error();
                session.run(phrase, int64_t(phrase.seconds * kRestRate), &out[fullSteps]);
                if (!fullSteps) {
                    EXPECT_GT(session.getEngine().getRestedBlocks(), 0u);
                }
                records[fullSteps] = oscillatorRecords(session);
            }
            Velorin_OscVoice::setIdleStepsInKernel(false);
            EXPECT_EQ(firstDifferingFrame(out[0], out[1]), -1);
            ASSERT_FALSE(records[0].empty());
            EXPECT_EQ(records[0], records[1]);
            EXPECT_GT(velorin_render::measure(out[0], int64_t((phrase.seconds - 0.29) * kRestRate)).peak, 1e-4f);
        }
    }
}

// ---- when the modules are asked -------------------------------------------------------------

namespace {

// The default patch with the effect grid bypassed, resting in blocks of 32
// (the most blocks a second, each a chance to ask again).
struct RestingSession {
    Settings settings = [] {
        Settings s;
        s.sampleRate = kRestRate;
        s.blockSize = 32;
        s.patchText = restPatch({}, false);
        return s;
    }();
    velorin_render::Session session{settings};
    const Phrase silence = [] {
        Phrase p;
        p.seconds = 3600.0;
        return p;
    }();

    Velorin_AudioMan& engine() { return session.getEngine(); }
    uint64_t decisions() { return engine().getRestDecisions(); }
    void run(double seconds) { session.run(silence, int64_t(seconds * kRestRate)); }
    // Renders until a whole tenth of a second rested (at most ten seconds).
    bool settle() {
        for (int32_t step = 0; step < 100; ++step) {
            const uint64_t before = engine().getRestedBlocks();
            run(0.1);
            if (engine().getRestedBlocks() - before == uint64_t(kRestRate / 10 / 32)) return true;
        }
        return false;
    }
};

}  // namespace

// A resting engine asks its modules whether they can rest once, and again
// only when something their answer depends on changed: however long the
// silence and however short the host's blocks, nothing else asks; each kind
// of change asks again within a few blocks, and the engine rests on
// afterwards.
TEST(RestingEngine, AsksTheModulesAgainOnlyWhenSomethingTheyDependOnChanged) {
    RestingSession rig;
    ASSERT_TRUE(rig.session.ok()) << rig.session.error();
    Velorin_AudioMan& engine = rig.engine();
    OX_Globals* g = rig.session.getGlobals();
    const int32_t lfoRate = engine.findParameterIndex("LFO1", "Rate");
    const int32_t gridBypass = engine.findParameterIndex("FXGrid", "GByp");
    ASSERT_GE(lfoRate, 0);
    ASSERT_GE(gridBypass, 0);
    struct Change {
        const char* name;
        std::function<void()> make;
    };
    float rate = 0.0f;
    const std::vector<Change> changes = {
        {"a parameter set through the engine", [&] { engine.setParameterValue(lfoRate, false, rate += 5.0f); }},
        // A host or an editor that writes to the parameter core directly
        // sends no event.
        {"a parameter the parameter core alone takes",
         [&] { engine.getParameterCore()->setParameterValue(lfoRate, false, rate += 5.0f, g->sampleRate); }},
        {"a module switched (the effect grid's bypass)",
         [&] { engine.setParameterValue(gridBypass, false, engine.getParameterValue(gridBypass, false) != 0.0f ? 0.0f : 1.0f); }},
        {"an event", [&] { engine.queueEvent(OXET_ModWheel, 0, 5, 1.0f, 0.25f); }},
        {"a reset", [&] { engine.reset(); }},
        {"the tempo", [&] { g->tempo += 7.0; }},
        {"the transport", [&] { g->hostPlaying = g->hostPlaying ? 0 : 1; }},
        {"the sample rate", [&] { g->setSampleRate(g->sampleRateD == 48000.0 ? 44100.0 : 48000.0); }},
    };
    ASSERT_TRUE(rig.settle());
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const uint64_t asked = rig.decisions();
        rig.run(1.0);
        EXPECT_EQ(rig.decisions(), asked) << "asked again with nothing changed";
        c.make();
        // An event's own block is processed; the next one asks.
        rig.run(4 * 32.0 / kRestRate);
        EXPECT_GT(rig.decisions(), asked) << "not asked again after the change";
        ASSERT_TRUE(rig.settle());
    }
}

// A parameter changed while the engine rests reaches the modules that move
// on through the rest at their next call, as it reaches them awake: the
// oscillator block's idle voice and the LFO keep their set-ups (and the
// idle voice its rest plan) from one resting call to the next without
// comparing their parameter blocks while the engine's count of changes
// stays and no call of their procedures ran in between. Here, in the
// middle of the rest, set through the engine and through the parameter
// core alone: new times for the lag that a control output follows (the
// output drives the rate of a free-running LFO heard on a pitch after the
// rest), a new symmetry and rate for a free-running LFO heard on a pitch
// after the rest, and a new trigger and source for the sample-and-hold
// that lag follows.
TEST(RestingEngine, AParameterChangedDuringARestReachesTheRestingModules) {
    struct Change {
        const char* module;
        const char* parameter;
        float value;
    };
    struct Case {
        const char* name;
        std::vector<PatchEdit> edits;
        std::vector<Change> changes;
    };
    const Case cases[] = {
        {"the lag's times",
         {{"Cordx", "CVSrc1", "24"}, {"Lag1", "Input", "55"}, {"Lag1", "Attack", "6.00"}, {"Lag1", "Release", "6.00"},
          {"Cordx", "SHSrc1", "3"}, {"Cordx", "SHTrg1", "56"}, {"LFO2", "Trig", "2"}, {"LFO2", "FMS1", "29"},
          {"LFO2", "FMD1", "2.00"}, {"Osc1", "FMSrc", "53"}, {"Osc1", "FMDpt", "5.00"}},
         {{"Lag1", "Attack", 60.0f}, {"Lag1", "Release", 60.0f}}},
        // The same cords, and a new rate and symmetry for LFO1, whose
        // square's edges (the sample-and-hold's trigger) set when the lag
        // takes new targets during the rest.
        {"the LFO's rate and symmetry",
         {{"Cordx", "CVSrc1", "24"}, {"Lag1", "Input", "55"}, {"Lag1", "Attack", "6.00"}, {"Lag1", "Release", "6.00"},
          {"Cordx", "SHSrc1", "3"}, {"Cordx", "SHTrg1", "56"}, {"LFO2", "Trig", "2"}, {"LFO2", "FMS1", "29"},
          {"LFO2", "FMD1", "2.00"}, {"Osc1", "FMSrc", "53"}, {"Osc1", "FMDpt", "5.00"}},
         {{"LFO1", "Sync", 5.0f}, {"LFO1", "Sym", 20.0f}}},
        // The same cords, and the sample-and-hold's trigger and source
        // moved: the idle voice's kept rest plan names the LFO signal whose
        // values trigger it and the noise it takes.
        {"the sample-and-hold's trigger and source",
         {{"Cordx", "CVSrc1", "24"}, {"Lag1", "Input", "55"}, {"Lag1", "Attack", "6.00"}, {"Lag1", "Release", "6.00"},
          {"Cordx", "SHSrc1", "3"}, {"Cordx", "SHTrg1", "56"}, {"LFO2", "Trig", "2"}, {"LFO2", "FMS1", "29"},
          {"LFO2", "FMD1", "2.00"}, {"Osc1", "FMSrc", "53"}, {"Osc1", "FMDpt", "5.00"}},
         {{"Cordx", "SHTrg1", 57.0f}, {"Cordx", "SHSrc1", 2.0f}}},
        // The control output corded only during the rest: the idle voice's
        // rest plan gains a moving module (its kept counts are the new
        // plan's), whose output drives the rate of an LFO heard after it.
        {"the control output corded",
         {{"Lag1", "Input", "55"}, {"Lag1", "Attack", "6.00"}, {"Lag1", "Release", "6.00"}, {"Cordx", "SHSrc1", "3"},
          {"Cordx", "SHTrg1", "56"}, {"LFO2", "Trig", "2"}, {"LFO2", "FMS1", "29"}, {"LFO2", "FMD1", "2.00"},
          {"Osc1", "FMSrc", "53"}, {"Osc1", "FMDpt", "5.00"}},
         {{"Cordx", "CVSrc1", 24.0f}}},
    };
    const Phrase phrase = notesWithSilences(false);
    const int64_t total = int64_t(phrase.seconds * kRestRate);
    const int64_t change = int64_t(5.8 * kRestRate);  // the engine rests from some 1.5 s on
    for (const Case& c : cases)
    for (const bool throughCore : {false, true})
        for (const int32_t block : {32, 100}) {
            SCOPED_TRACE(std::string(c.name) + ", " + (throughCore ? "the parameter core" : "the engine") +
                         ", blocks of " + std::to_string(block));
            const std::string patch = restPatch(c.edits, false);
            Result out[2];
            uint64_t restedBefore[2] = {}, rested[2] = {};
            for (const bool rest : {false, true}) {
                Settings s;
                s.sampleRate = kRestRate;
                s.blockSize = block;
                s.patchText = patch;
                s.rest = rest;
                velorin_render::Session session(s);
                ASSERT_TRUE(session.ok()) << session.error();
                Velorin_AudioMan& engine = session.getEngine();
                Result first, second;
                session.run(phrase, change, &first);
                restedBefore[rest] = engine.getRestedBlocks();
                for (const Change& to : c.changes) {
                    const int32_t index = engine.findParameterIndex(to.module, to.parameter);
                    ASSERT_GE(index, 0) << to.module << " " << to.parameter;
                    if (throughCore)
                        engine.getParameterCore()->setParameterValue(index, false, to.value,
                                                                     session.getGlobals()->sampleRate);
                    else
                        engine.setParameterValue(index, false, to.value);
                }
                session.run(phrase, total - change, &second);
                rested[rest] = engine.getRestedBlocks();
                out[rest] = std::move(first);
                out[rest].left.insert(out[rest].left.end(), second.left.begin(), second.left.end());
                out[rest].right.insert(out[rest].right.end(), second.right.begin(), second.right.end());
            }
            EXPECT_EQ(rested[0], 0u);
            EXPECT_GT(restedBefore[1], 0u) << "not resting when the parameter changed";
            EXPECT_GT(rested[1] - restedBefore[1], 40u) << "not resting after the change";
            EXPECT_EQ(firstDifferingFrame(out[0], out[1]), -1);
        }
}

// A resting block of several sub-blocks with no event rests the effects
// (whose rests take runs) once for all its sub-blocks and the voice circuit
// in each. After every block the delay's wow and owed taps, the reverb's
// wobble, the circuits' call records, the musical clock and the synced
// free-running LFO's edges are what the sub-blocks' calls one by one leave
// (the whole block loop's, with the short path off), and so are the shared
// random sequence and the output, through a note three samples before a
// block's end. Blocks of 100 (sub-blocks of 4 chunks and of 3 in turn
// through the base latency), 512 and 1024.
TEST(RestingEngine, ABlockRestedInRunsLeavesTheModulesAsItsSubBlocksCallsDo) {
    const std::string patch = restPatch({{"Delay1", "Wow", "80.00"}, {"LFO1", "Trig", "2"}}, true);
    for (const int32_t block : {100, 512, 1024}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        struct Rendered {
            Result result;
            std::vector<uint64_t> states;  // words after each block
            uint64_t rested = 0, shortBlocks = 0;
            float draw = 0.0f;
        };
        auto render = [&](bool shortPath) {
            Rendered r;
            Phrase phrase;
            phrase.add(0.0, kRestRate, 0x90, 60, 100);
            phrase.add(0.05, kRestRate, 0x80, 60, 0);
            // Past the delay's and the reverb's rest (some 9 s).
            const int64_t noteFrame = (int64_t(9.6 * kRestRate) / block + 1) * block - 3;
            phrase.add(double(noteFrame) / kRestRate, kRestRate, 0x90, 64, 100);
            phrase.add(double(noteFrame) / kRestRate + 0.05, kRestRate, 0x80, 64, 0);
            phrase.seconds = 10.2;
            phrase.sort();
            Settings s;
            s.sampleRate = kRestRate;
            s.blockSize = block;
            s.patchText = patch;
            velorin_render::Session* session = nullptr;
            s.afterRender = [&] {
                if (!session) return;
                OX_MainLoopCircuit* root = session->getEngine().getRootCircuit();
                OX_AudioObject* const modules[] = {
                    root->findObjectByShortId("Delay1"), root->findObjectByShortId("SpRev1"),
                    root->findObjectByShortId("FXGrid"), root->findObjectByShortId("VCC"),
                    root->findObjectByShortId("LFO1")};
                for (OX_AudioObject* m : modules)
                    if (!m || !m->getStateRecordFor(0)) return;
                auto bits = [&r](float x) { r.states.push_back(std::bit_cast<uint32_t>(x)); };
                auto* delay = static_cast<Corella_Delay::Record*>(modules[0]->getStateRecordFor(0));
                bits(delay->wowPhase);
                for (const float x : delay->owedBase) bits(x);
                bits(delay->owedSwing);
                r.states.push_back(uint64_t(delay->tapsOwed));
                auto* reverb = static_cast<OX_SpringReverb::SpringReverbVoice*>(
                    static_cast<OX_SpringReverb*>(modules[1])->getVoice(0));
                r.states.push_back(uint64_t(reverb->wobbleOwed));
                for (int32_t j = 0; j < 2; ++j) {
                    bits(reverb->tank->lfo[j].phase);
                    bits(reverb->tank->wobble[j].s1);
                    bits(reverb->tank->wobble[j].s2);
                }
                for (OX_AudioObject* circuit : {modules[2], modules[3]}) {
                    const auto* record = static_cast<const OX_CircuitStatic*>(circuit->getStateRecordFor(0));
                    r.states.insert(r.states.end(), {uint64_t(record->firstChunk), uint64_t(record->chunkCount)});
                }
                const OX_Globals* g = session->getGlobals();
                r.states.insert(r.states.end(), {std::bit_cast<uint64_t>(g->currentQuarter),
                                                 std::bit_cast<uint64_t>(g->swingPosition), uint64_t(g->chunkCounter)});
                r.states.push_back(static_cast<const OX_Lfo*>(modules[4])->getLastRisingEdge());
            };
            OX_RestPath::setShortPathAllowed(shortPath);
            OX_RestPath::startCounting();
            velorin_render::Session run(s);
            session = &run;
            EXPECT_TRUE(run.ok()) << run.error();
            run.run(phrase, int64_t(phrase.seconds * kRestRate), &r.result);
            r.rested = run.getEngine().getRestedBlocks();
            r.shortBlocks = OX_RestPath::countedBlocks();
            r.draw = OX_FastMath::quickRandom();
            OX_RestPath::setShortPathAllowed(true);
            return r;
        };
        OX_FastMath::setQuickRandomState(3, 5);
        const Rendered calls = render(false);
        OX_FastMath::setQuickRandomState(3, 5);
        const Rendered runs = render(true);
        EXPECT_EQ(calls.shortBlocks, 0u);
        // A second of rest and more, most of it in runs.
        EXPECT_GT(runs.rested, uint64_t(kRestRate / block));
        EXPECT_GT(runs.shortBlocks, runs.rested / 2);
        EXPECT_EQ(calls.rested, runs.rested);
        ASSERT_EQ(calls.states.size(), runs.states.size());
        const auto differ = std::mismatch(calls.states.begin(), calls.states.end(), runs.states.begin());
        EXPECT_EQ(differ.first, calls.states.end())
            << "first difference at word " << (differ.first - calls.states.begin());
        EXPECT_EQ(std::bit_cast<uint32_t>(calls.draw), std::bit_cast<uint32_t>(runs.draw));
        EXPECT_EQ(firstDifferingFrame(calls.result, runs.result), -1);
        EXPECT_GT(velorin_render::measure(runs.result, int64_t(9.6 * kRestRate)).peak, 0.001f);
    }
}

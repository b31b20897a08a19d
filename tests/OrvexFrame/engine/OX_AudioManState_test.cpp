// State exchange and preset identity: the two-phase state cache, loads with
// their fade fields and refusals, the preset's name and folder, the preset
// adapters, and a state carried from one engine into a fresh one.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngagedEngineKit.h"
#include "OrvexFrame/engine/OX_PresetAdapter.h"
#include "OrvexFrame/std/LogCapture.h"

using enginetest::EngagedEngine;
using enginetest::floatParam;
using enginetest::ForwardingInterface;
using enginetest::intParam;
using enginetest::RecordingModule;
using enginetest::textParam;
using velorin::test::StderrFile;

namespace {

// The tests put a ForwardingInterface between the engine and its parameter core, so each state
// request and each load lands in a recorder that the test can inspect. Saving runs from
// prepareStateInfo, which fills a cache, to fetchStateInfo, which hands it out and resets the
// phase; loading runs through setStateInfo into the recorded reader. The preset tests work on the
// name, folder and adapter slots directly, and the last test sends real state text from one engine
// to another. Expected errors are read back from captured stderr, where this helper counts matches
// that do not overlap.
int stateCountOf(const std::string& text, const std::string& needle) {
    int n = 0;
    // The search resumes behind the whole match, so "aaaa" holds "aa" twice, not three times. The
    // needle must not be empty, because the position would then never advance.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

// An engaged engine whose state requests go to the test's functions.
struct StateRig {
    StateRig() {
        engine.engage();
        forward = std::make_unique<ForwardingInterface>(&engine, engine.getParameterCore());
        // Hands out the rig's own buffer, so a caller that wants to keep the text must copy it
        // before the test changes `state`. A null header is stored as "(none)", since a
        // std::string cannot be built from a null pointer.
        forward->getState = [this](int32_t* size, bool forProject, const char* header) {
            requests.push_back({forProject, header ? header : "(none)"});
            if (size) *size = static_cast<int32_t>(state.size());
            return state.c_str();
        };
        forward->setState = [this](const char* text, int32_t length, int32_t mode) {
            Load load;
            load.text.assign(text, static_cast<size_t>(length));
            // Reads one character past the counted text. That is valid only because setStateInfo
            // passes on a terminated copy; the caller's own array may go on with other characters.
            load.terminated = text[length] == 0;
            load.mode = mode;
            // Loading flag, fade stage and gain are sampled inside the reader because setStateInfo
            // changes them again before it returns.
            load.loading = engine.isLoadingState();
            load.stage = engine.getPresetFadeStage();
            load.gain = engine.getPresetFadeGain();
            // Asks, in the middle of the load, whether a render block would be let at the modules.
            // endRenderBlock follows whatever the answer was.
            load.renderMayRun = engine.beginRenderBlock();
            engine.endRenderBlock();
            loads.push_back(load);
            // Throws only after the load has been recorded, so a failing load still shows up in
            // `loads`.
            if (throwInReader) throw std::runtime_error("reader failed");
        };
        engine.setParameterInterface(forward.get());
    }
    // Members are destroyed in reverse order, so `forward` goes before `engine`. Putting the core
    // back first keeps the engine from holding a pointer to a destroyed interface while it shuts
    // down.
    ~StateRig() { engine.setParameterInterface(engine.getParameterCore()); }

    struct Load {
        std::string text;
        bool terminated;
        int32_t mode;
        bool loading;
        int32_t stage;
        float gain;
        bool renderMayRun;
    };
    EngagedEngine engine;
    std::unique_ptr<ForwardingInterface> forward;
    // Ten characters, which is the length the cache test expects from prepareStateInfo and
    // fetchStateInfo.
    std::string state = "STATE-TEXT";
    std::vector<std::pair<bool, std::string>> requests;
    std::vector<Load> loads;
    bool throwInReader = false;
};

// Carries nothing but the product name given to the inherited constructor. The tests only register
// adapters and look them up, so the overrides do no work.
struct NamedAdapter : OX_PresetAdapter {
    using OX_PresetAdapter::OX_PresetAdapter;
    bool beginModule(const char*) override { return false; }
    const char* translateKey(const char* key) override { return key; }
    void finish() override {}
    bool loadDefaults() override { return false; }
    void prepare() override {}
    void setVersion(int32_t) override {}
};

// Modules with a parameter of each kind a patch stores.
void buildPatchModules(EngagedEngine& e) {
    // Both engines of the round trip run this builder, so a parameter index means the same
    // parameter in each of them.
    e.add(new RecordingModule(&e, "Osc: Oscillator",
                              {floatParam("Tune", "Tune", -24, 24, 0), intParam("Wave", "Wave", 0, 5, 1),
                               floatParam("Level", "Level", 0, 1, 0.8f, 0x6), textParam("Name", "Name", 32)}));
    e.add(new RecordingModule(&e, "Flt: Filter", {floatParam("Cut", "Cutoff", 20, 20000, 1000)}));
}

}  // namespace

TEST(StateExchange, TheTwoPhaseCache) {
    StateRig rig;
    EngagedEngine& engine = rig.engine;
    {
        StderrFile log;
        // Starts at 99 so that the 0 below proves the failed fetch wrote the length.
        int32_t length = 99;
        EXPECT_EQ(engine.fetchStateInfo(&length), nullptr);
        EXPECT_EQ(length, 0);
        const std::string text = log.text();
        // Fetching without a prepare logs two errors, and their order is checked too: first the
        // wrong phase, then the empty cache.
        const size_t phase = text.find("stateInfoCachePhase not 1 during fetch");
        const size_t empty = text.find("stateInfoCache was empty during fetchStateInfo");
        ASSERT_NE(phase, std::string::npos);
        ASSERT_NE(empty, std::string::npos);
        EXPECT_LT(phase, empty);
    }
    EXPECT_EQ(engine.prepareStateInfo("#pgm=Init"), 10);
    // prepareStateInfo asks the interface for a project state and passes the header on; the direct
    // getStateInfo call further down, with 0, asks for a state that is not for a project.
    EXPECT_EQ(rig.requests.back(), (std::pair<bool, std::string>{true, "#pgm=Init"}));
    EXPECT_EQ(engine.cachePhase(), 1);
    rig.state = "CHANGED";  // the cache holds its own copy
    int32_t length = 0;
    const char* cached = engine.fetchStateInfo(&length);
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(length, 10);
    EXPECT_STREQ(cached, "STATE-TEXT");
    // Fetching ends the cycle: the phase goes from 1 back to 0, ready for the next prepare.
    EXPECT_EQ(engine.cachePhase(), 0);

    StderrFile log;
    engine.prepareStateInfo(nullptr);
    // The first prepare finds phase 0 and stays quiet, the second finds phase 1 and logs, hence
    // one message. The cache can still be fetched afterwards.
    engine.prepareStateInfo(nullptr);
    EXPECT_EQ(stateCountOf(log.text(), "stateInfoCachePhase not 0 during prepare"), 1);
    EXPECT_STREQ(engine.fetchStateInfo(&length), "CHANGED");
    EXPECT_EQ(length, 7);

    int32_t direct = 0;
    EXPECT_STREQ(engine.getStateInfo(&direct, 0, nullptr), "CHANGED");
    EXPECT_EQ(rig.requests.back(), (std::pair<bool, std::string>{false, "(none)"}));

    // An empty state leaves nothing to fetch.
    rig.state.clear();
    EXPECT_EQ(engine.prepareStateInfo(nullptr), 0);
    EXPECT_EQ(engine.fetchStateInfo(&length), nullptr);

    // Without a parameter interface a state request throws.
    enginetest::TestEngine bare;
    // A plain try block instead of EXPECT_THROW, because the message text is compared as well.
    try {
        bare.getStateInfo(&length, 0, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ParameterInterface was NULL. Cannot get state info.");
    }
}

TEST(StateExchange, ALoadGetsATerminatedCopyAndFadesIn) {
    StateRig rig;
    EngagedEngine& engine = rig.engine;
    // Neither a load nor its end leaves gain 1 and stage 4 behind, so the values seen in the
    // reader and afterwards must come from setStateInfo.
    engine.setPresetFade(1.0f, 4);
    const char data[6] = {'a', 'b', 'c', 'd', 'e', 'f'};  // not terminated
    // Only three of the six characters are passed. Without a copy the reader would find 'd' at
    // index 3 instead of the terminator.
    engine.setStateInfo(data, 3, 2);
    ASSERT_EQ(rig.loads.size(), 1u);
    const StateRig::Load& load = rig.loads[0];
    EXPECT_EQ(load.text, "abc");
    EXPECT_TRUE(load.terminated);
    EXPECT_EQ(load.mode, 2);
    EXPECT_TRUE(load.loading);
    EXPECT_EQ(load.stage, 0);
    EXPECT_EQ(load.gain, 0.0f);
    EXPECT_FALSE(load.renderMayRun) << "a render block leaves the modules alone during a load";
    EXPECT_FALSE(engine.isLoadingState());
    // Stage 1 with the gain still at 0 is the start of the fade-in, and render blocks are admitted
    // again.
    EXPECT_EQ(engine.getPresetFadeStage(), 1);
    EXPECT_EQ(engine.getPresetFadeGain(), 0.0f);
    EXPECT_TRUE(engine.beginRenderBlock());
    engine.endRenderBlock();

    // An empty text with a valid pointer is a load like any other; only a null pointer or a length
    // out of range is refused.
    engine.setStateInfo("", 0, 0);
    EXPECT_EQ(rig.loads.back().text, "");

    StderrFile log;
    engine.setStateInfo(nullptr, 4, 0);
    engine.setStateInfo("abc", -1, 0);
    // The claimed length goes far beyond the four bytes of "abc", so the refusal has to come
    // before anything is copied.
    engine.setStateInfo("abc", OX_AudioMan::kMaxStateBytes + 1, 0);
    EXPECT_EQ(stateCountOf(log.text(), "ERROR: OX_AudioMan::setStateInfo refused a state"), 3);
    EXPECT_EQ(rig.loads.size(), 2u);

    // A reader that fails still ends the load.
    rig.throwInReader = true;
    // The exception reaches the caller, yet the loading flag is cleared and the fade is armed.
    // Otherwise render blocks would stay shut out of the modules.
    EXPECT_THROW(engine.setStateInfo("x", 1, 0), std::runtime_error);
    EXPECT_FALSE(engine.isLoadingState());
    EXPECT_EQ(engine.getPresetFadeStage(), 1);
}

TEST(StateExchange, TheDefaultPatchTakesTheStatePath) {
    StateRig rig;
    rig.engine.loadDefaultPatch();
    ASSERT_EQ(rig.loads.size(), 1u);
    EXPECT_EQ(rig.loads[0].text, "STATE-TEXT");
    EXPECT_EQ(rig.loads[0].mode, 1);
    rig.state.clear();
    rig.engine.loadDefaultPatch();
    EXPECT_EQ(rig.loads.size(), 1u) << "an empty state is not loaded";
}

TEST(PresetIdentity, FileNamesNeverOverrunTheBuffer) {
    EngagedEngine engine;
    engine.engage();
    struct Case {
        const char* stored;
        int32_t size;
        const char* shown;
    };
    // Sizes include the terminator: "Strings" in 4 bytes leaves "Str", and size 1 leaves room for
    // the terminator alone. The fallback name is cut in the same way, so an empty name in 4 bytes
    // gives "ini". ".txt" is not a preset extension and stays, while ".ab" is kept as a name and
    // ".a" is not.
    const Case cases[] = {
        {"Bass 1.vxp", 64, "Bass 1"}, {".vxp", 64, "initialize"},   {"", 64, "initialize"},
        {"..x", 64, "initialize"},    {".ab", 64, ".ab"},            {".a", 64, "initialize"},
        {"Strings", 4, "Str"},        {"Strings.fxp", 8, "Strings"}, {"", 4, "ini"},
        {"Lead.nksfx", 64, "Lead"},   {"Pad.txt", 64, "Pad.txt"},    {"Keys", 1, ""},
    };
    for (const Case& c : cases) {
        engine.setPresetNameText(c.stored);
        char out[80];
        std::memset(out, '#', sizeof out);
        engine.getPresetFileName(out, c.size);
        EXPECT_STREQ(out, c.shown) << c.stored << " in " << c.size;
        // The buffer is larger than the largest size in the table, so a write past the given size
        // would replace one of the '#' marks.
        for (size_t i = static_cast<size_t>(c.size); i < sizeof out; ++i) ASSERT_EQ(out[i], '#') << c.stored;
    }
    engine.setPresetNameText("Bass 1.vxp");
    // getPresetName returns the stored text with its extension, which getPresetFileName would
    // drop. setPresetFileName already removes the extension when it stores, as "Pad" shows below.
    EXPECT_EQ(engine.getPresetName(), "Bass 1.vxp");
    engine.setPresetNameText("..");
    EXPECT_EQ(engine.getPresetName(), "initialize");
    engine.setPresetFileName("Pad.aupreset");
    EXPECT_EQ(engine.getPresetName(), "Pad");

    const char folder[] = "/presets/bank";
    // The size counts the terminator: 13 characters and one zero make 14 bytes.
    engine.setParameterValueComplex(engine.index("PCore", "PFold"), folder, sizeof folder);
    char out[16];
    std::memset(out, '#', sizeof out);
    // The returned pointer gives the whole folder, while the buffer of 8 gets seven characters and
    // a terminator.
    EXPECT_STREQ(engine.getPresetFolder(out, 8), "/presets/bank");
    EXPECT_STREQ(out, "/preset");
    EXPECT_EQ(out[8], '#');

    // An engine without "PCore" leaves the buffer alone.
    EngagedEngine bare;
    std::memset(out, '#', sizeof out);
    bare.getPresetFileName(out, sizeof out);
    EXPECT_EQ(bare.getPresetFolder(out, sizeof out), nullptr);
    EXPECT_EQ(out[0], '#');
    // The fallback "initialize" does not appear here; without the core module the name is empty.
    EXPECT_EQ(bare.getPresetName(), "");
}

TEST(PresetIdentity, Adapters) {
    EngagedEngine engine;
    std::vector<std::unique_ptr<NamedAdapter>> adapters;
    StderrFile log;
    // One adapter more than the 16 slots. The last is reported and dropped, and the earlier ones
    // keep their places.
    for (int i = 0; i < 17; ++i) {
        // The engine is given raw pointers, so each adapter lives in its own allocation and keeps
        // its address when the vector grows.
        adapters.push_back(std::make_unique<NamedAdapter>(("Product " + std::to_string(i)).c_str()));
        engine.addPresetAdapter(adapters.back().get());
    }
    engine.addPresetAdapter(nullptr);
    engine.importStateInfo("x", 1);
    const std::string text = log.text();
    EXPECT_EQ(stateCountOf(text, "all 16 slots are used; \"Product 16\" is not kept"), 1);
    EXPECT_EQ(stateCountOf(text, "Call to deprecated method OX_AudioMan::importStateInfo()"), 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(engine.findPresetAdapter(("Product " + std::to_string(i)).c_str()), adapters[static_cast<size_t>(i)].get());
    EXPECT_EQ(engine.findPresetAdapter("Product 16"), nullptr);
    EXPECT_EQ(engine.findStateListener("Product 3"), adapters[3].get());
    // Names are matched with their case.
    EXPECT_EQ(engine.findPresetAdapter("product 3"), nullptr);
    EXPECT_EQ(engine.findPresetAdapter(nullptr), nullptr);
}

// Waits for the patch text writer and reader of the parameter core.
TEST(StateExchange, ASavedStateLoadsIntoAFreshEngine) {
    EngagedEngine source(buildPatchModules);
    source.engage();
    int32_t probe = 0;
    source.getStateInfo(&probe, 0, nullptr);
    if (probe == 0) GTEST_SKIP() << "the parameter core writes no state text yet";

    // The values differ from the defaults 0, 1, 0.8 and 1000 of buildPatchModules, so a match in
    // the fresh engine cannot come from a load that did nothing.
    source.setParameterValue(source.index("Osc", "Tune"), false, -7.5f);
    source.setParameterValue(source.index("Osc", "Wave"), false, 4.0f);
    source.setParameterValue(source.index("Osc", "Level"), false, 0.25f);
    source.setParameterValue(source.index("Flt", "Cut"), false, 440.0f);
    // Eight characters and the terminator.
    source.setParameterValueComplex(source.index("Osc", "Name"), "saw lead", 9);
    source.setPresetFileName("Saved.vxp");
    int32_t length = 0;
    const char* text = source.getStateInfo(&length, 1, nullptr);
    ASSERT_GT(length, 0);
    const std::string state(text, static_cast<size_t>(length));

    EngagedEngine fresh(buildPatchModules);
    fresh.engage();
    fresh.setStateInfo(state.data(), length, 0);
    // The loop uses one index for both engines, so it must not start if their parameter counts
    // differ.
    ASSERT_EQ(fresh.getNumParameters(false), source.getNumParameters(false));
    for (int32_t i = 0; i < source.getNumParameters(false); ++i) {
        const ParamInfo* info = source.getParamInfo(i, false);
        if (info->baseKind() == ParamInfo::kMeter) continue;
        if (info->baseKind() == ParamInfo::kComplex) {
            const auto* a = static_cast<const char*>(source.getParameterValueComplex(i));
            const auto* b = static_cast<const char*>(fresh.getParameterValueComplex(i));
            // Each engine has its own storage for complex values, so text is compared by content,
            // not by pointer. Complex values that are not text are passed over.
            if (a && b && info->isText()) {
                EXPECT_STREQ(a, b) << info->longName;
            }
            continue;
        }
        // Compared without a tolerance, so the state text must bring back exactly the same float.
        EXPECT_EQ(fresh.getParameterValue(i, false), source.getParameterValue(i, false)) << info->longName;
    }
    EXPECT_EQ(fresh.getPresetName(), "Saved");
}

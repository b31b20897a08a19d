#include "product/Velorin_AudioMan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../OrvexFrame/std/LogCapture.h"
#include "OrvexFrame/engine/GridStructure.h"
#include "OrvexFrame/engine/OX_GridCircuit.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/engine/OX_MidiEvent.h"
#include "OrvexFrame/params/OX_ParameterProcessor.h"
#include "PatchRecords.h"
#include "product/Velorin_DefaultPatch.h"

namespace {

// The object tree, one line per object, indented two blanks per level.
void listTree(OX_AudioObject* object, int32_t depth, std::string& out) {
    for (; object; object = object->getNextObject()) {
        out += std::string(static_cast<size_t>(2 * depth), ' ') + object->getName() + "\n";
        listTree(object->getFirstChildObject(), depth + 1, out);
    }
}

std::string treeOf(OX_AudioMan& engine) {
    std::string out;
    listTree(engine.getRootCircuit(), 0, out);
    return out;
}

int32_t countOf(const std::string& text, const std::string& what) {
    int32_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A product engine engaged with its log captured.
struct Engaged {
    Engaged() {
        velorin::test::StderrFile log;
        engine = std::make_unique<Velorin_AudioMan>(Velorin_AudioMan::kPlugInID);
        engine->engage();
        engageLog = log.text();
    }
    ~Engaged() { engine->disengage(); }
    std::unique_ptr<Velorin_AudioMan> engine;
    std::string engageLog;
};

const char* const kProductTree =
    "main: Main Output\n"
    "  PCore: Core\n"
    "    iCom\n"
    "  PMod1: ParaMod 1\n  PMod2: ParaMod 2\n  PMod3: ParaMod 3\n  PMod4: ParaMod 4\n"
    "  PMod5: ParaMod 5\n  PMod6: ParaMod 6\n  PMod7: ParaMod 7\n  PMod8: ParaMod 8\n"
    "  PMod9: ParaMod 9\n  PMod10: ParaMod 10\n  PMod11: ParaMod 11\n  PMod12: ParaMod 12\n"
    "  PMod13: ParaMod 13\n  PMod14: ParaMod 14\n  PMod15: ParaMod 15\n  PMod16: ParaMod 16\n"
    "  RPNs: RPNs\n"
    "  MPE: MPE\n"
    "  VCC: VoiceCircuit\n"
    "    ModX: ModX\n"
    "    ENV1: Env1\n    ENV2: Env2\n    ENV3: Env3\n    ENV4: Env4\n"
    "    LFO1: LFO1\n    LFO2: LFO2\n"
    "    Ramp1: Ramp1\n    Ramp2: Ramp2\n"
    "    MMap1: MMap1\n    MMap2: MMap2\n"
    "    Cordx: Velorin\n"
    "      Osc1: Oscillator1\n      Osc2: Oscillator2\n      Osc3: Oscillator3\n      Osc4: Oscillator4\n"
    "      Multi1: Multiple1\n      Multi2: Multiple2\n      Multi3: Multiple3\n      Multi4: Multiple4\n"
    "      Filt1: Filter1\n      Filt2: Filter2\n      Filt3: Filter3\n      Filt4: Filter4\n"
    "      Lag1: Lag1\n      Lag2: Lag2\n"
    "    VCA1: VoiceMix1\n    VCA2: VoiceMix2\n"
    "  Seq1: Sequencer1\n"
    "  Scope1: Scope1\n"
    "  FXGrid: FXGrid\n"
    "    SpRev1: Spring Reverb\n    Dist1: Distortion\n    Phase1: Phaser\n    Delay1: Delay\n";

TEST(VelorinAudioMan, EngagesWithTheProductTreeAndWiresEverySource) {
    Engaged e;
    EXPECT_EQ(treeOf(*e.engine), kProductTree);
    EXPECT_EQ(countOf(e.engageLog, "Couldn't find"), 0) << e.engageLog;
    EXPECT_EQ(countOf(e.engageLog, "ERROR"), 0) << e.engageLog;
    EXPECT_STREQ(e.engine->getProcessDescription()->productName, "Velorin");
    EXPECT_STREQ(e.engine->getProcessDescription()->productTitle, "Velorin 1.1.3");

    // Fixed selectors of the oscillator block are pinned to their sources.
    Velorin_AudioMan& engine = *e.engine;
    const struct {
        const char* selector;
        const char* source;
    } pinned[] = {{"StkSrc", "StackVoice"}, {"AltSrc", "Alternate"}, {"RandSrc", "Random"}, {"MM1Src", "MMap1"},
                  {"MM2Src", "MMap2"},      {"Rp1Src", "Ramp1"},     {"Rp2Src", "Ramp2"}};
    for (const auto& p : pinned) {
        SCOPED_TRACE(p.selector);
        const ParamInfo* info = engine.findParameter("Cordx", p.selector);
        ASSERT_NE(info, nullptr);
        const float source = static_cast<float>(engine.findModSource(p.source));
        EXPECT_GT(source, 0.0f);
        EXPECT_EQ(info->minValue, source);
        EXPECT_EQ(info->maxValue, source);
        EXPECT_EQ(info->defaultValue, source);
    }
    // Selectors of engine sources end at the oscillator block's last output.
    const float lastSource = static_cast<float>(engine.findModSource("CV2"));
    for (const auto& [module, name] : std::vector<std::pair<const char*, const char*>>{
             {"LFO1", "DMS1"}, {"LFO2", "FMS1"}, {"MMap2", "MSrc"}, {"ENV3", "RMSrc"}, {"ENV4", "LMSrc"}})
        EXPECT_EQ(engine.findParameter(module, name)->maxValue, lastSource) << module << " " << name;
    EXPECT_EQ(engine.findParameter("LFO1", "DMD1")->defaultValue, 0.0f);
    EXPECT_STREQ(engine.findParameter("VCA2", "PanDpt")->longName, "Pan/Mod");
}

TEST(VelorinAudioMan, AnotherPluginIdBuildsNothingOfTheProduct) {
    velorin::test::StderrFile log;
    Velorin_AudioMan engine(('T' << 24) | ('e' << 16) | ('s' << 8) | 't');
    engine.engage();
    engine.loadDefaultPatch();
    log.text();
    EXPECT_EQ(treeOf(engine), "main: Main Output\n  PCore: Core\n    iCom\n");
    EXPECT_STREQ(engine.getProcessDescription()->productName, "OX_Plugin");
    EXPECT_EQ(engine.getEffectGrid(), nullptr);
    engine.setParameterModulation(0, 0, 0, -1, 0, 0.5f);  // no modulators: nothing happens
    engine.disengage();
}

// The grid is arranged before the engagement loads the default patch, and
// nothing after the load changes what the patch set: a new engine runs the
// reverb and the delay the default patch switches on.
TEST(VelorinAudioMan, EffectGridHoldsTheFourEffectsAsTheDefaultPatchSetsThem) {
    Engaged e;
    OX_GridCircuit* grid = e.engine->getEffectGrid();
    ASSERT_NE(grid, nullptr);
    const struct {
        const char* name;
        bool on;
    } rows[] = {{"Dist1", false}, {"SpRev1", true}, {"Delay1", true}, {"Phase1", false}};
    const GridStructure arrangement = grid->getStructure();
    for (int32_t row = 0; row < 4; ++row) {
        SCOPED_TRACE(rows[row].name);
        const GridCell& cell = arrangement.at(row, 0);
        EXPECT_TRUE(cell.hasName(rows[row].name));
        EXPECT_EQ((cell.flags & GridStructure::kOn) != 0, rows[row].on);
        for (int32_t column = 1; column < GridStructure::kMaxLanes; ++column)
            EXPECT_TRUE(arrangement.at(row, column).isEmpty());
    }
    // The default patch loaded again changes nothing but the name (the
    // engagement's is the initial patch's).
    int32_t length = 0;
    const char* text = e.engine->getStateInfo(&length, 0, nullptr);
    const std::string engaged(text ? text : "", static_cast<size_t>(length));
    e.engine->loadDefaultPatch();
    text = e.engine->getStateInfo(&length, 0, nullptr);
    EXPECT_TRUE(velorin::test::withoutPresetName(std::string(text ? text : "", static_cast<size_t>(length))) ==
                velorin::test::withoutPresetName(engaged));
}

TEST(VelorinAudioMan, HostModulationRotatesOverSixteenModulators) {
    Engaged e;
    Velorin_AudioMan& engine = *e.engine;
    const char* const modules[] = {"Osc1", "Osc2", "Osc3", "Osc4"};
    const char* const names[] = {"Vol", "Tune", "Fine", "PDVal", "PMDpt"};
    std::vector<int32_t> targets;
    for (const char* module : modules)
        for (const char* name : names) targets.push_back(engine.findParameterIndex(module, name));
    ASSERT_GE(targets.size(), 17u);
    for (int32_t t : targets) ASSERT_GE(t, 0);

    auto servedBy = [&](int32_t parameter) {
        for (int32_t n = 0; n < Velorin_AudioMan::kParaMods; ++n)
            if (engine.getParaMod(n)->getServedParameter() == parameter) return n;
        return -1;
    };
    auto dirty = [&]() { return engine.getBlockRenderState().controlEntriesDirty.load() != 0; };

    // Sixteen parameters, one 16-sample chunk apart, take the modulators in order.
    for (int32_t k = 0; k < 16; ++k) engine.setParameterModulation(targets[size_t(k)], 0, 0, -1, 16 * k, 0.25f);
    for (int32_t k = 0; k < 16; ++k) EXPECT_EQ(servedBy(targets[size_t(k)]), k);
    EXPECT_TRUE(dirty());

    // A parameter already served stays with its modulator and changes nothing.
    engine.updateControlEntries();
    ASSERT_FALSE(dirty());
    engine.setParameterModulation(targets[5], 0, 0, -1, 16 * 15, 0.5f);
    EXPECT_EQ(servedBy(targets[5]), 5);
    EXPECT_FALSE(dirty());

    // The seventeenth takes the modulator used longest ago (the first).
    engine.setParameterModulation(targets[16], 0, 0, -1, 16 * 16, 0.25f);
    EXPECT_EQ(servedBy(targets[16]), 0);
    EXPECT_EQ(servedBy(targets[0]), -1);
    EXPECT_TRUE(dirty());
    EXPECT_EQ(engine.getParaMod(Velorin_AudioMan::kParaMods), nullptr) << "never more than sixteen";

    // A modulator whose amounts went back to zero is free at the next time
    // step, and the next new parameter takes it before the oldest.
    engine.setParameterModulation(targets[3], 0, 0, -1, 16 * 17, 0.0f);
    engine.setParameterModulation(targets[0], 0, 0, -1, 16 * 18, 0.25f);
    EXPECT_EQ(servedBy(targets[3]), -1);
    EXPECT_EQ(servedBy(targets[0]), 3);
}

TEST(VelorinAudioMan, DefaultPatchLoadsThroughTheStateWithoutComplaint) {
    Engaged e;
    ASSERT_GT(Velorin_DefaultPatch::length(), 0);
    EXPECT_EQ(std::string(Velorin_DefaultPatch::text(), 11), "#OX=Velorin");
    velorin::test::StderrFile log;
    e.engine->loadDefaultPatch();
    const std::string text = log.text();
    for (const char* complaint : {"ERROR", "ALERT", "Couldn't", "WARNING"})
        EXPECT_EQ(countOf(text, complaint), 0) << complaint << "\n" << text;
    Velorin_AudioMan& engine = *e.engine;
    EXPECT_EQ(engine.getParameterValue(engine.findParameterIndex("VCC", "Voices"), false), 7.0f);
    EXPECT_EQ(engine.getParameterValue(engine.findParameterIndex("Osc2", "Fine"), false), 6.0f);
    // What the engine writes back holds the patch's values.
    int32_t size = 0;
    const char* state = engine.getStateInfo(&size, 0, nullptr);
    ASSERT_NE(state, nullptr);
    const std::string written(state, static_cast<size_t>(size));
    EXPECT_NE(written.find("#cm=Osc2\nTMode=0\nTune=0.00\nFineTy=0\nFine=6.00\n"), std::string::npos);
}

// The render keeps what its MIDI helpers have to say until the idle tick
// writes it to the log.
TEST(VelorinAudioMan, IdleTickWritesTheRenderLogs) {
    Engaged e;
    Velorin_AudioMan& engine = *e.engine;
    OX_Globals* g = engine.getGlobals();
    ASSERT_NE(g, nullptr);
    g->setSampleRate(48000.0);
    std::vector<float> left(256), right(256);
    auto block = [&] {
        for (int32_t c = 0; c < 16; ++c) g->inputs[c] = g->outputs[c] = nullptr;
        g->outputs[0] = left.data();
        g->outputs[1] = right.data();
        g->blockLength = 256;
        engine.render();
    };
    block();
    engine.processIdleTick();

    velorin::test::StderrFile log;
    // Registered parameter number 0 (the pitch bend range) on channel 1.
    engine.queueEvent(OXET_Controller, 0, 0, 101.0f, 0.0f);
    block();
    const std::string duringRender = log.text();
    EXPECT_EQ(countOf(duringRender, "RPN_MSB 0"), 0) << "the render logs nothing";

    velorin::test::StderrFile tick;
    engine.processIdleTick();
    EXPECT_EQ(countOf(tick.text(), "RPN_MSB 0"), 1);
}

}  // namespace

namespace {

// The meta offsets of "PCore" change range when the editor binds a target:
// the records change at the next block, not while the audio thread may clamp
// with them, and the idle tick after it asks the host to re-read them.
TEST(VelorinAudioMan, ParameterRangesChangeBetweenBlocksAndTheHostRescans) {
    // The product's core has no XY pads; a core with four pads of eight
    // assignments each has the meta offsets "MLst"/"MRst".
    velorin::test::StderrFile quiet;
    Velorin_AudioMan engine(Velorin_AudioMan::kPlugInID);
    engine.setCoreLayout(8, 8);
    engine.engage();
    OX_Globals* g = engine.getGlobals();
    ASSERT_NE(g, nullptr);
    g->setSampleRate(48000.0);
    std::vector<int32_t> codes;
    engine.setHostCallback([](int32_t code, int32_t, void* context) { static_cast<std::vector<int32_t>*>(context)->push_back(code); },
                           &codes);
    std::vector<float> left(256), right(256);
    auto block = [&] {
        for (int32_t c = 0; c < 16; ++c) g->inputs[c] = g->outputs[c] = nullptr;
        g->outputs[0] = left.data();
        g->outputs[1] = right.data();
        g->blockLength = 256;
        engine.render();
    };
    const ParamInfo* upper = engine.findParameter("PCore", "ML34");
    ASSERT_NE(upper, nullptr);
    ASSERT_EQ(upper->maxValue, 100.0f);
    ASSERT_TRUE(engine.requestParameterRange(upper->ParamID, -1, 1, 0));
    EXPECT_EQ(upper->maxValue, 100.0f) << "not before the next block";
    EXPECT_EQ(engine.getWaitingRangeChanges(), 1);
    block();
    EXPECT_EQ(upper->minValue, -1.0f);
    EXPECT_EQ(upper->maxValue, 1.0f);
    EXPECT_EQ(upper->defaultValue, 0.0f);
    EXPECT_EQ(engine.getWaitingRangeChanges(), 0);
    codes.clear();
    engine.processIdleTick();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), OX_HostCode::kParameterInfoChanged), 1);
    codes.clear();
    engine.processIdleTick();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), OX_HostCode::kParameterInfoChanged), 0);
    // Refused: unknown records, inverted or non-finite ranges.
    velorin::test::StderrFile log;
    EXPECT_FALSE(engine.requestParameterRange(-1, 0, 1, 0));
    EXPECT_FALSE(engine.requestParameterRange(upper->ParamID, 1, -1, 0));
    EXPECT_FALSE(engine.requestParameterRange(upper->ParamID, 0, NAN, 0));
    // The step block of the mod mapper is the editor's 512-byte layout.
    const ParamInfo* steps = engine.findParameter("MMap1", "Stps");
    ASSERT_NE(steps, nullptr);
    EXPECT_EQ(steps->kind, 0x0904);
    EXPECT_EQ(steps->maxValue, 512.0f);
    const ParamInfo* count = engine.findParameter("MMap1", "Num");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->maxValue, 17.0f) << "the step count comes as an index";
    const ParamInfo* running = engine.findParameter("MMap1", "Run");
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->baseKind(), ParamInfo::kMeter);
    engine.disengage();
}

}  // namespace

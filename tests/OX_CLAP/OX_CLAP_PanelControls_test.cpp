// Every control on the product's panel does something: each parameter the
// panel binds, moved from a patch in which every module is heard, changes
// the rendered sound, except the few listed below with the reason why they
// cannot (a display, the editor's own settings, or a sound they change only
// beyond a short render).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "TestEnv.h"
#include "ClapTestKit.h"
#include "ProductEditor.h"
#include "OX_View/Controls/value/OX_View_ModClient.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/engine/OX_GridCircuit.h"

namespace panel_controls_test {
namespace {

using clap_test::MachineFolder;
using clap_test::Rig;

// The effect grid's rows: distortion, reverb, delay, phaser.
constexpr int32_t kDelayRow = 2;
constexpr int32_t kPhaserRow = 3;
// The render: eight blocks of this many frames at 48 kHz.
constexpr uint32_t kBlock = 256;
// Renders after a parameter is put back within which the sound must be the
// patch's again (the longest parameter ramp takes fewer).
constexpr int32_t kSettleRenders = 16;

// Bound parameters that change no short render, and why. Everything else
// the panel binds must change the sound.
const std::map<std::string, std::string>& notHeard() {
    static const std::map<std::string, std::string> list = {
        {"PCore:GScale", "the editor's size"},
        {"PCore:MidiL", "the editor's MIDI learn mode"},
        {"PCore:MidiT", "the editor's MIDI controller type"},
        {"PCore:PagesOn", "the editor's page display"},
        {"MMap1:Run", "the step row's meter (a display)"},
        {"MMap2:Run", "the step row's meter (a display)"},
        {"VCC:Voices", "the number of voices: heard only when more notes sound than the voices allow"},
        {"VCC:Prior", "which held note a mono voice follows: the walk plays in poly mode"},
        {"Scope1:upd", "the scope's update rate (a display)"},
        {"Ramp1:Rest", "the rest after the ramp's fall lies beyond the render"},
        {"Ramp2:Rest", "the rest after the ramp's fall lies beyond the render"},
    };
    return list;
}

// Parameters the panel binds, by module and name, with the names of their
// values (the source names of a socket).
struct Bound {
    std::string key;
    bool socket = false;
};

std::vector<Bound> boundParameters() {
    std::vector<Bound> found;
    std::set<std::string> seen;
    clap_test::ProductEditor ed;
    EXPECT_TRUE(ed.opened);
    if (!ed.opened) return found;
    OX_View_Interface* vi = ed.vm()->getViewInterface();
    forEachViewControl(ed.vm()->getRootControl(), [&](OX_ViewControl* c) {
        for (int32_t port = 0; port < c->getNumPorts(); ++port) {
            const OX_parameter* p = c->getParamInfo(port);
            if (!p || p->baseKind() == ParamInfo::kComplex) continue;
            const OX_ModuleTableEntry* m = vi->getModuleInfo(p->moduleId);
            const std::string key = std::string(m ? m->shortId : "") + ":" + p->shortName;
            if (seen.insert(key).second) found.push_back({key, dynamic_cast<OX_View_WireIn*>(c) != nullptr});
        }
    });
    return found;
}

// One activated instance that renders a short phrase from a reset: two
// overlapping notes, a bend up and down, the notes released.
struct Renderer {
    Rig rig;
    // A fast tempo brings what runs in beats (delays, synced LFOs, ramps,
    // the sequencer) into a short render; the song stands at its start.
    Renderer() {
        clap_test::activate(rig);
        transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
        transport.tempo = 1200.0;
        rig.host->setTransport(&transport);
    }
    clap_event_transport_t transport{};
    Velorin_AudioMan& engine() { return rig.engine(); }

    int32_t index(const std::string& key) {
        const size_t colon = key.find(':');
        return engine().findParameterIndex(key.substr(0, colon).c_str(), key.substr(colon + 1).c_str());
    }
    // The value of a selector whose name is `name`, or -1.
    int32_t valueNamed(int32_t i, const char* name) {
        const ParamInfo* p = engine().getParamInfo(i, false);
        for (int32_t v = static_cast<int32_t>(p->minValue); v <= static_cast<int32_t>(p->maxValue); ++v)
            if (std::strcmp(engine().getValueTextFor(i, OX_ParamValue::fromFloat(float(v)), 0).value, name) == 0)
                return v;
        return -1;
    }
    void set(const std::string& key, float value) {
        const int32_t i = index(key);
        ASSERT_GE(i, 0) << key;
        rig.host->runOnAudioThread([&] { engine().setParameterValue(i, false, value); });
    }
    void set(const std::string& key, const char* source) {
        const int32_t i = index(key);
        ASSERT_GE(i, 0) << key;
        const int32_t v = valueNamed(i, source);
        ASSERT_GE(v, 0) << key << " names no " << source;
        set(key, static_cast<float>(v));
    }

    std::vector<float> render() {
        rig.host->runOnAudioThread([&] { rig.host->plugin()->reset(rig.host->plugin()); });
        std::vector<float> out;
        claphost::EventList events[8];
        events[0].addNote(CLAP_EVENT_NOTE_ON, 0, 0, 48, 0.6);
        events[2].addNote(CLAP_EVENT_NOTE_ON, 0, 0, 55, 0.9);
        events[3].addMidi(0, 0xE0, 0, 0x7f);  // bend up
        events[4].addMidi(0, 0xE0, 0, 0x00);  // and down
        events[6].addNote(CLAP_EVENT_NOTE_OFF, 0, 0, 48, 0.0);
        events[6].addNote(CLAP_EVENT_NOTE_OFF, 0, 0, 55, 0.0);
        for (const claphost::EventList& e : events) {
            rig.host->process(kBlock, e);
            for (uint32_t c = 0; c < 2; ++c) out.insert(out.end(), rig.host->output(c), rig.host->output(c) + kBlock);
        }
        return out;
    }
};

// A patch in which every module is heard (and nothing random, so that two
// renders are alike): the four outputs take the four
// multiples, which sum the oscillators, the filters, the lags and the
// utilities; every modulation input takes a source and every depth is
// turned up; the four effects run.

// The distortion and the reverb run, and the one of the delay and the
// phaser that is asked for (-1: neither).
void runEffects(Renderer& r, int32_t keptRow) {
    OX_GridCircuit* grid = r.engine().getEffectGrid();
    ASSERT_NE(grid, nullptr);
    r.rig.host->runOnAudioThread([grid, keptRow] {
        for (int32_t row = 0; row < 4; ++row) grid->setCellOn(row, 0, row < kDelayRow || row == keptRow);
    });
}

void hearEverything(Renderer& r) {
    const char* const bus[][2] = {
        {"Cordx:OutSrc1", "Multiple1"}, {"Cordx:Out1B", "Multiple2"}, {"Cordx:OutSrc2", "Multiple3"},
        {"Cordx:Out2B", "Multiple4"}, {"Cordx:CVSrc1", "Lag1A"}, {"Cordx:CVSrc2", "Seq4"},
        {"Cordx:InvSrc1", "Osc3"}, {"Cordx:InvSrc2", "ADSR1"}, {"Cordx:RecSrc1", "Osc4"},
        {"Cordx:RecSrc2", "LFO2 Tri"}, {"Cordx:SHSrc1", "Osc2"}, {"Cordx:SHTrg1", "LFO1 Sqr"},
        {"Cordx:Qtz1S", "Osc1"},
        {"Multi1:In1A", "Osc1"}, {"Multi1:In1B", "Osc2"}, {"Multi1:In2A", "Osc3"}, {"Multi1:In2B", "Osc4"},
        {"Multi2:In1A", "Lowpass1"}, {"Multi2:In1B", "Highpass2"}, {"Multi2:InRM", "Inverter1"},
        {"Multi2:In2A", "Filter3 LP"}, {"Multi2:In2B", "Filter4 LP"},
        {"Multi3:In1A", "Lag1A"}, {"Multi3:In1B", "Lag1B"}, {"Multi3:InRM", "Rectifier1"},
        {"Multi3:In2A", "Lag2A"}, {"Multi3:In2B", "Lag2B"},
        {"Multi4:In1A", "BP1"}, {"Multi4:In1B", "LP12_2"}, {"Multi4:InRM", "S&H1"},
        {"Multi4:In2A", "Quantiser1"}, {"Multi4:In2B", "Inverter2"},
        {"Filt1:FMSrc", "Osc1"}, {"Filt1:FBSrc", "Osc2"}, {"Filt1:FMSrc1", "Osc3"}, {"Filt1:FMSrc2", "ADSR2"},
        {"Filt1:ResSrc", "LFO1 Tri"},
        {"Filt2:FMSrc", "Osc2"}, {"Filt2:FBSrc", "Osc4"}, {"Filt2:FMSrc1", "Osc1"}, {"Filt2:FMSrc2", "Ramp1"},
        {"Filt2:ResSrc", "LFO2 Tri"},
        {"Filt3:FMSrc", "Osc3"}, {"Filt3:FBSrc", "Osc1"}, {"Filt4:FMSrc", "Osc4"}, {"Filt4:FBSrc", "Osc2"},
        {"Lag1:Input", "Osc1"}, {"Lag1:Input2", "Osc2"}, {"Lag2:Input", "Seq4"}, {"Lag2:Input2", "Map2"},
        {"Osc1:PMSrc", "Osc2"}, {"Osc1:FMSrc", "Rectifier2"}, {"Osc1:PDSrc", "Seq8"}, {"Osc1:FSrc", "LFO1 Tri"},
        {"Osc1:VMSc", "ADSR3"},
        {"Osc2:PMSrc", "Osc1"}, {"Osc2:FMSrc", "Ramp2"}, {"Osc2:PDSrc", "Map1"}, {"Osc2:FSrc", "Seq12"},
        {"Osc2:VMSc", "ADSR4"},
        {"Osc3:PMSrc", "Lag2A"}, {"Osc3:FMSrc", "LFO2 Sqr"}, {"Osc3:PDSrc", "Highpass1"}, {"Osc3:FSrc", "Key2"},
        {"Osc3:VMSc", "Velocity"},
        {"Osc4:PMSrc", "Seq16"}, {"Osc4:FMSrc", "LP6_1"}, {"Osc4:PDSrc", "Gate"}, {"Osc4:FSrc", "Key1"},
        {"Osc4:VMSc", "LP18_1"},
    };
    for (const auto& [key, source] : bus) r.set(key, source);
    const char* const modulation[][2] = {
        {"Filt3:FMSrc1", "LFO1 Sine"}, {"Filt3:FMSrc2", "CV1"}, {"Filt4:FMSrc1", "CV1"},
        {"Filt4:FMSrc2", "CV2"},
        {"VCA1:VCA", "Env1"}, {"VCA1:PanSrc", "LFO1 Sine"}, {"VCA2:VCA", "Env2"}, {"VCA2:PanSrc", "LFO2 Sine"},
        {"LFO1:FMS1", "Env1"}, {"LFO1:DMS1", "Env2"}, {"LFO2:FMS1", "Env3"}, {"LFO2:DMS1", "Env4"},
        {"MMap1:MSrc", "LFO1 Tri"}, {"MMap2:MSrc", "LFO2 Tri"}, {"Seq1:SnMS", "LFO2 Tri"},
    };
    for (const auto& [key, source] : modulation) r.set(key, source);
    for (int n = 1; n <= 4; ++n) {
        const std::string env = "ENV" + std::to_string(n) + ":";
        r.set(env + "RMSrc", "LFO1 Tri");
        r.set(env + "LMSrc", "LFO2 Tri");
        for (const char* depth : {"RMod", "LMod"}) r.set(env + depth, 30);
        // Short stages: the render reaches the sustain, which rises or falls.
        r.set(env + "Dec", 10);
        r.set(env + "Sus", 60);
        r.set(env + "FR", n % 2 ? 40.0f : -40.0f);
        const std::string osc = "Osc" + std::to_string(n) + ":";
        for (const char* depth : {"PMDpt", "FMDpt", "FDpt"}) r.set(osc + depth, 20);
        for (const char* depth : {"PDDpt", "PDVal", "VMDpt"}) r.set(osc + depth, 30);
        r.set(osc + "FType", 1);
        r.set(osc + "FVal", 0.5f);
        r.set(osc + "Vol", 80);
        const std::string filter = "Filt" + std::to_string(n) + ":";
        for (const char* depth : {"FMDpt1", "FMDpt2"}) r.set(filter + depth, 20);
        r.set(filter + "Res", 40);
        r.set(filter + "KeyFol", 50);
        r.set(filter + "Cutoff", 50);  // half closed: what moves the cutoff is heard
        if (n <= 2) r.set(filter + "ResDpt", 30);
        const std::string multi = "Multi" + std::to_string(n) + ":";
        for (const char* gain : {"Gain12", "Gain34"}) r.set(multi + gain, 60);
    }
    for (const char* lfo : {"LFO1:", "LFO2:"}) {
        r.set(std::string(lfo) + "FMD1", 30);
        r.set(std::string(lfo) + "DMD1", 70);
    }
    r.set("Cordx:VtoD", 30);
    r.set("Cordx:Qtz1", 10);
    r.set("Cordx:Map3", 1);
    r.set("Seq1:SnMD", 3);
    r.set("Seq1:Div", 8);
    // Steps of every value, so that each row and snapshot is heard.
    for (int snapshot = 1; snapshot <= 8; ++snapshot)
        for (int step = 1; step <= 16; ++step)
            r.set("Seq1:V" + std::to_string(snapshot) + "_" + std::to_string(step),
                  static_cast<float>((snapshot * 37 + step * 23) % 160 - 80));
    for (const char* map : {"MMap1:Mode", "MMap2:Mode"}) r.set(map, 1);
    const std::pair<const char*, float> delay[] = {{"Delay1:LDel", 1},  {"Delay1:CDel", 1.5f}, {"Delay1:RDel", 2},
                                                   {"Delay1:SVol", 50}, {"Delay1:CVol", 50},   {"Delay1:FeedB", 50},
                                                   {"Delay1:HP", 20},   {"Delay1:LP", 80},     {"Delay1:Wow", 30}};
    for (const auto& [key, value] : delay) r.set(key, value);
    // The phaser's sweep starts from the song's position at each reset.
    r.set("Phase1:Sync", 1);
    r.set("VCA1:PanDpt", 30);
    r.set("VCA2:PanDpt", 30);
    // A short glide (its range and timing are heard), the distortion's tilt
    // (its centre).
    r.set("VCC:Porta", 20);
    r.set("Dist1:PreTilt", 6);
}

TEST(ClapPanelControls, EveryBoundParameterChangesTheSound) {
    // A walk of renders that asks what is heard, not how memory is used:
    // the optimised tree runs it in a fraction of the sanitizer trees' time.
    if (velorin::test::kSanitizerTree) GTEST_SKIP() << "the optimised tree walks the panel";
    MachineFolder machine;
    const std::vector<Bound> bound = boundParameters();
    ASSERT_GT(bound.size(), 400u);
    // The phaser's synced sweep starts from the song's position at each
    // reset, and the engine's clock moves on from render to render here: the
    // instance that walks the others runs without the delay and the phaser,
    // and each of their own parameters is heard in an instance of its own,
    // against one more that leaves it as it is.
    Renderer r;
    hearEverything(r);
    runEffects(r, -1);
    r.render();  // the first render after engaging differs by its start
    const std::vector<float> heard = r.render();
    ASSERT_EQ(r.render(), heard) << "two renders of one patch differ: nothing can be told apart";

    // Moves a parameter, renders, puts it back and renders until the sound
    // is the patch's again (a smoothed value glides back over several
    // renders): whether the sound changed. Each parameter is judged from the
    // patch's own sound, so no glide of the one before it is taken for its
    // own and the verdict does not depend on the panel's order.
    std::vector<std::string> notReturning;
    const auto heardMoving = [&](const Bound& b) {
        const int32_t i = r.index(b.key);
        const ParamInfo* p = r.engine().getParamInfo(i, false);
        const float was = r.engine().getParameterValue(i, false);
        float moved = was == p->maxValue ? p->minValue : p->maxValue;
        // The bend ranges' last value hands the bend to MPE: a range of its own.
        if (b.key == "VCC:PB" || b.key == "VCC:PBD") moved = 12;
        // A socket of the bus takes an oscillator, one of the modulation
        // list lets go of its source.
        if (b.socket) {
            const int32_t osc = r.valueNamed(i, "Osc1"), other = r.valueNamed(i, "Osc2");
            moved = osc < 0 ? (was == p->minValue ? p->maxValue : p->minValue) : float(was == float(osc) ? other : osc);
        }
        // The morph steps through whole snapshots modulo eight.
        if (b.key == "Seq1:SnMo") moved = was + 3.5f;
        r.set(b.key, moved);
        const bool changed = r.render() != heard;
        r.set(b.key, was);
        int32_t renders = 0;
        while (r.render() != heard)
            if (++renders == kSettleRenders) {
                notReturning.push_back(b.key);
                break;
            }
        return changed;
    };

    const auto alone = [&](int32_t row, const std::string& key) {
        Renderer fresh;
        hearEverything(fresh);
        runEffects(fresh, -1);
        fresh.render();
        runEffects(fresh, row);
        if (!key.empty()) {
            const int32_t i = fresh.index(key);
            const ParamInfo* p = fresh.engine().getParamInfo(i, false);
            const float was = fresh.engine().getParameterValue(i, false);
            fresh.set(key, was == p->maxValue ? p->minValue : p->maxValue);
        }
        return fresh.render();
    };
    const std::map<std::string, int32_t> rowOf = {{"Delay1:", kDelayRow}, {"Phase1:", kPhaserRow}};
    std::map<int32_t, std::vector<float>> withEffect;
    for (const auto& [module, row] : rowOf) {
        withEffect[row] = alone(row, "");
        EXPECT_NE(withEffect[row], heard) << module << " is not heard";
    }

    std::vector<std::string> silent;
    for (const Bound& b : bound) {
        const auto effect = rowOf.find(b.key.substr(0, b.key.find(':') + 1));
        if (effect != rowOf.end()) {
            if (alone(effect->second, b.key) == withEffect[effect->second]) silent.push_back(b.key);
            continue;
        }
        ASSERT_GE(r.index(b.key), 0) << b.key;
        if (!heardMoving(b)) silent.push_back(b.key);
    }

    // A step value is heard when the sequencer reaches its step within the
    // render: most are.
    int32_t silentSteps = 0;
    for (const std::string& key : silent) {
        if (key.rfind("Seq1:V", 0) == 0) {
            ++silentSteps;
            continue;
        }
        const auto it = notHeard().find(key);
        EXPECT_TRUE(it != notHeard().end()) << key << " changes nothing that is heard";
    }
    EXPECT_LT(silentSteps, 64) << "of the sequencer's 128 step values";

    // What the panel leaves out changes nothing in this walk either: the
    // patch keeps these parameters, the engine does not read them.
    std::set<std::string> onPanel;
    for (const Bound& b : bound) onPanel.insert(b.key);
    for (const char* key : {"Cordx:FiltSat", "Cordx:FiltPr", "Cordx:FTTmp", "ENV1:Lag", "ENV2:Lag", "ENV3:Lag",
                            "ENV4:Lag"}) {
        EXPECT_EQ(onPanel.count(key), 0u) << key << " has a control";
        ASSERT_GE(r.index(key), 0) << key;
        EXPECT_FALSE(heardMoving(Bound{key})) << key << " is heard: give it a control";
    }
    for (const auto& [key, why] : notHeard())
        EXPECT_TRUE(std::find(silent.begin(), silent.end(), key) != silent.end())
            << key << " is heard now: take it off the list (" << why << ")";
    for (const std::string& key : notReturning)
        ADD_FAILURE() << key << " put back does not bring the patch's sound back within " << kSettleRenders
                      << " renders";
}

}  // namespace
}  // namespace panel_controls_test

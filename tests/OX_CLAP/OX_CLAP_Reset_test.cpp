// The host's reset (a transport jump): the instance plays afterwards what an
// instance that never played anything plays, whatever it played before and
// however long it ran: no echo of the delay, no sweep of the phaser or wow of
// the delay carried on, no random value, noise, phase or note that an earlier
// phrase left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "OrvexFrame/engine/OX_GridCircuit.h"

namespace {

using clap_test::Rig;

constexpr uint32_t kBlock = 256;
constexpr double kTempo = 1200.0;  // brings the delay's echoes into a short render
constexpr double kBeatsPerBlock = kBlock / 48000.0 * kTempo / 60.0;

// One activated instance with a patch whose sound depends on everything a
// module keeps between blocks: the four effects run, an LFO's random wave
// bends an oscillator, another oscillator plays the second mod mapper's
// table, pink noise and a resonant filter ring, and the effects' tails
// outlast the phrase. The host plays and moves the song on block by block.
struct Instance {
    Rig rig;
    clap_event_transport_t transport{};

    Instance() {
        clap_test::activate(rig);
        transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
        transport.tempo = kTempo;
        const char* const sources[][2] = {
            {"Cordx:OutSrc1", "Osc1"},      {"Cordx:Out1B", "Osc2"},    {"Cordx:OutSrc2", "Lowpass1"},
            {"Cordx:Out2B", "Pink"},        {"Osc1:FMSrc", "LFO1 Rnd"}, {"Filt1:FMSrc", "Osc3"},
            {"Filt1:FMSrc1", "LFO2 Rnd"},
        };
        for (const auto& [key, source] : sources) set(key, valueNamed(key, source));
        const std::pair<const char*, float> values[] = {
            {"Osc1:FMDpt", 40},   {"Cordx:Map2", 1},    {"Filt1:FMDpt1", 30},  {"Filt1:Res", 60},
            {"Filt1:Cutoff", 80}, {"Delay1:LDel", 1},   {"Delay1:CDel", 1.5f}, {"Delay1:RDel", 2},
            {"Delay1:SVol", 60},  {"Delay1:CVol", 60},  {"Delay1:FeedB", 60},  {"Delay1:Wow", 40},
        };
        for (const auto& [key, value] : values) set(key, value);
        OX_GridCircuit* grid = engine().getEffectGrid();
        rig.host->runOnAudioThread([grid] {
            for (int32_t row = 0; row < 4; ++row) grid->setCellOn(row, 0, true);
        });
        // Past the fade-in that follows the patch's load.
        silence(16);
    }
    Velorin_AudioMan& engine() { return rig.engine(); }

    int32_t index(const std::string& key) {
        const size_t colon = key.find(':');
        return engine().findParameterIndex(key.substr(0, colon).c_str(), key.substr(colon + 1).c_str());
    }
    float valueNamed(const std::string& key, const char* name) {
        const int32_t i = index(key);
        const ParamInfo* p = i >= 0 ? engine().getParamInfo(i, false) : nullptr;
        for (int32_t v = p ? static_cast<int32_t>(p->minValue) : 0; p && v <= static_cast<int32_t>(p->maxValue); ++v)
            if (std::strcmp(engine().getValueTextFor(i, OX_ParamValue::fromFloat(float(v)), 0).value, name) == 0)
                return static_cast<float>(v);
        ADD_FAILURE() << key << " names no " << name;
        return 0.0f;
    }
    void set(const std::string& key, float value) {
        const int32_t i = index(key);
        ASSERT_GE(i, 0) << key;
        rig.host->runOnAudioThread([&] { engine().setParameterValue(i, false, value); });
    }

    // One block at the song's position, which then moves on.
    void block(const claphost::EventList& events) {
        rig.host->setTransport(&transport);
        rig.host->process(kBlock, events);
        transport.song_pos_beats += static_cast<clap_beattime>(kBeatsPerBlock * CLAP_BEATTIME_FACTOR);
    }
    void silence(int blocks) {
        const claphost::EventList none;
        for (int b = 0; b < blocks; ++b) block(none);
    }
    // The host jumps to the song's start and resets the instance.
    void jumpAndReset() {
        transport.song_pos_beats = 0;
        rig.host->runOnAudioThread([&] { rig.host->plugin()->reset(rig.host->plugin()); });
    }
    // Two overlapping notes and their release, after `quiet` silent blocks;
    // both channels of every block.
    std::vector<float> phrase(int quiet = 0) {
        std::vector<float> out;
        claphost::EventList events[10];
        events[quiet].addNote(CLAP_EVENT_NOTE_ON, 0, 0, 48, 0.6);
        events[quiet + 1].addNote(CLAP_EVENT_NOTE_ON, 0, 0, 55, 0.9);
        events[quiet + 4].addNote(CLAP_EVENT_NOTE_OFF, 0, 0, 48, 0.0);
        events[quiet + 4].addNote(CLAP_EVENT_NOTE_OFF, 0, 0, 55, 0.0);
        for (const claphost::EventList& e : events) {
            block(e);
            for (uint32_t c = 0; c < 2; ++c) out.insert(out.end(), rig.host->output(c), rig.host->output(c) + kBlock);
        }
        return out;
    }
};

TEST(ClapReset, AResetInstancePlaysAsOneThatHasOnlyHeldSilence) {
    Instance played, quiet;
    // Right after the reset, and after a pause in which the instance runs
    // its idle voice.
    for (const int pause : {0, 2}) {
        // A phrase against silence, and a different time since the start:
        // what runs freely (the delay's wow, the phaser's sweep) has moved
        // on further in one of them.
        const std::vector<float> before = played.phrase();
        ASSERT_NE(before, std::vector<float>(before.size(), 0.0f)) << "the patch is not heard";
        quiet.silence(13);
        played.jumpAndReset();
        quiet.jumpAndReset();
        const std::vector<float> again = played.phrase(pause);
        const std::vector<float> fresh = quiet.phrase(pause);
        size_t at = 0;
        while (at < fresh.size() && again[at] == fresh[at]) ++at;
        EXPECT_EQ(at, fresh.size()) << "after a pause of " << pause << " blocks the reset instance differs in block "
                                    << at / (2 * kBlock) << ", channel " << at % (2 * kBlock) / kBlock << ", frame "
                                    << at % kBlock;
    }
}

}  // namespace

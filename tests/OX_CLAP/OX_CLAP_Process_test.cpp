// The process call: transport into the render globals, the host's events at
// their sample times through the event queue, and what the engine reports
// back as output events.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ClapTestKit.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/params/OX_ParaMan.h"

namespace {

using clap_test::Rig;

// Records what the engine dispatches to its modules (inserted right after
// the engine in its event chain); fixed storage, as on the audio thread.
struct Recorder : OX_MidiEventChain {
    struct Seen {
        int32_t type, channel, offset, block;
        float field1, field2;
    };
    Seen seen[256];
    int32_t count = 0;
    int32_t block = 0;
    bool receiveEvent(OX_MidiEvent* e, int32_t offset) override {
        if (count < 256 && e->type != OXET_ParameterChange)
            seen[count++] = {e->type, e->id, offset, block, e->field1, e->field2};
        return false;
    }
};

struct ProcessRig : Rig {
    Recorder recorder;
    claphost::EventList events;
    explicit ProcessRig(uint32_t frames = 256) {
        // Events wait the engine's fixed 7 samples (no base latency buffer).
        engine().setPreferenceValue(1, 0);
        recorder.setNextMidiMember(engine().getNextMidiMember());
        engine().setNextMidiMember(&recorder);
        host->activate(48000, 1, frames);
        host->setBuffers(2, 0, frames);
    }
    ~ProcessRig() { engine().setNextMidiMember(recorder.getNextMidiMember()); }
    clap_process_status process(uint32_t frames) {
        const clap_process_status s = host->process(frames, events);
        ++recorder.block;
        events.clear();
        return s;
    }
    int32_t notes(float key) const {
        int32_t n = 0;
        for (int32_t i = 0; i < recorder.count; ++i)
            n += recorder.seen[i].type == OXET_Note && recorder.seen[i].field1 == key;
        return n;
    }
    const Recorder::Seen* find(float key) const {
        for (int32_t i = 0; i < recorder.count; ++i)
            if (recorder.seen[i].type == OXET_Note && recorder.seen[i].field1 == key) return &recorder.seen[i];
        return nullptr;
    }
};

TEST(ClapProcess, WithoutTransportTheTempoIs110AndTheBarFourQuarters) {
    ProcessRig rig;
    OX_Globals* g = rig.engine().getGlobals();
    g->tempo = 0.0;
    g->quartersPerBar = 0.0f;
    ASSERT_EQ(rig.process(256), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(g->tempo, 110.0);
    EXPECT_EQ(g->quartersPerBar, 4.0f);

    struct Case {
        uint32_t flags;
        double tempo;
        uint16_t num, denom;
        double expectTempo;
        float expectBar;
    } cases[] = {
        {CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_TIME_SIGNATURE, 96.0, 3, 4, 96.0, 3.0f},
        {CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_TIME_SIGNATURE, 140.0, 6, 8, 140.0, 3.0f},
        {0, 96.0, 3, 4, 110.0, 4.0f},  // values the host does not vouch for
        {CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_TIME_SIGNATURE, 0.0, 7, 0, 110.0, 4.0f},
        // Only finite tempos above zero count, the smallest and largest too.
        {CLAP_TRANSPORT_HAS_TEMPO, -0.0, 0, 0, 110.0, 4.0f},
        {CLAP_TRANSPORT_HAS_TEMPO, -96.0, 0, 0, 110.0, 4.0f},
        {CLAP_TRANSPORT_HAS_TEMPO, std::numeric_limits<double>::infinity(), 0, 0, 110.0, 4.0f},
        {CLAP_TRANSPORT_HAS_TEMPO, -std::numeric_limits<double>::infinity(), 0, 0, 110.0, 4.0f},
        {CLAP_TRANSPORT_HAS_TEMPO, std::numeric_limits<double>::quiet_NaN(), 0, 0, 110.0, 4.0f},
        {CLAP_TRANSPORT_HAS_TEMPO, -std::numeric_limits<double>::quiet_NaN(), 0, 0, 110.0, 4.0f},
        {CLAP_TRANSPORT_HAS_TEMPO, std::numeric_limits<double>::denorm_min(), 0, 0,
         std::numeric_limits<double>::denorm_min(), 4.0f},
        {CLAP_TRANSPORT_HAS_TEMPO, std::numeric_limits<double>::max(), 0, 0, std::numeric_limits<double>::max(), 4.0f},
        {CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_TIME_SIGNATURE, 120.0, 65535, 3, 120.0, 87380.0f},
    };
    for (const Case& c : cases) {
        clap_event_transport_t t{};
        t.header = {sizeof t, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        t.flags = c.flags;
        t.tempo = c.tempo;
        t.tsig_num = c.num;
        t.tsig_denom = c.denom;
        rig.host->setTransport(&t);
        rig.process(256);
        EXPECT_EQ(g->tempo, c.expectTempo) << c.flags << " " << c.tempo;
        EXPECT_EQ(g->quartersPerBar, c.expectBar) << c.num << "/" << c.denom;
    }

    // The loop flag follows the host's in both directions.
    clap_event_transport_t loop{};
    loop.header = {sizeof loop, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    loop.flags = CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_LOOP_ACTIVE;
    loop.loop_start_beats = 4 * CLAP_BEATTIME_FACTOR;
    loop.loop_end_beats = 8 * CLAP_BEATTIME_FACTOR;
    rig.host->setTransport(&loop);
    rig.process(256);
    EXPECT_EQ(g->loopActive, 1);
    EXPECT_EQ(g->loopStartQuarter, 4.0);
    EXPECT_EQ(g->loopEndQuarter, 8.0);
    loop.flags = CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    rig.host->setTransport(&loop);
    rig.process(256);
    EXPECT_EQ(g->loopActive, 0);
}

TEST(ClapProcess, NoteVelocitiesAndMidiReleases) {
    ProcessRig rig;
    rig.events.addNote(CLAP_EVENT_NOTE_ON, 0, 0, 60, 0.0);
    rig.events.addNote(CLAP_EVENT_NOTE_ON, 1, 0, 62, 1.0);
    rig.events.addNote(CLAP_EVENT_NOTE_ON, 2, 0, 64, 0.5);
    rig.events.addMidi(3, 0x91, 67, 100);
    rig.events.addMidi(4, 0x91, 69, 0);  // a note-on of velocity 0 releases
    rig.events.addNote(CLAP_EVENT_NOTE_OFF, 5, 0, 62, 0.7);
    rig.process(256);
    struct {
        float key, velocity;
        int32_t channel;
    } expected[] = {{60, 1.0f, 0}, {62, 127.0f, 0}, {64, 63.5f, 0}, {67, 100.0f, 1}, {69, 0.0f, 1}};
    for (const auto& e : expected) {
        const Recorder::Seen* s = rig.find(e.key);
        ASSERT_NE(s, nullptr) << e.key;
        EXPECT_EQ(s->field2, e.velocity) << e.key;
        EXPECT_EQ(s->channel, e.channel) << e.key;
    }
    EXPECT_EQ(rig.notes(62), 2) << "on, then off";
    // Every note and MIDI event the host sent comes back unchanged, in order.
    const uint16_t sent[] = {CLAP_EVENT_NOTE_ON, CLAP_EVENT_NOTE_ON, CLAP_EVENT_NOTE_ON,
                             CLAP_EVENT_MIDI,    CLAP_EVENT_MIDI,    CLAP_EVENT_NOTE_OFF};
    uint32_t copies = 0;
    for (uint32_t i = 0; i < rig.host->outputEvents().size(); ++i) {
        const clap_event_header_t* e = rig.host->outputEvents().get(i);
        if (e->type == CLAP_EVENT_NOTE_END) continue;
        ASSERT_LT(copies, 6u);
        EXPECT_EQ(e->type, sent[copies]);
        EXPECT_EQ(e->time, copies);
        ++copies;
    }
    EXPECT_EQ(copies, 6u);
}

TEST(ClapProcess, EventsReachTheEngineAtTheirSampleTimes) {
    ProcessRig rig;
    ASSERT_EQ(rig.engine().getEventTimeOffset(), 7);
    rig.events.addNote(CLAP_EVENT_NOTE_ON, 10, 0, 60, 0.8);
    rig.process(256);
    const Recorder::Seen* s = rig.find(60);
    ASSERT_NE(s, nullptr);
    // Host time 10 plus the offset 7 is engine sample 17: the chunk of
    // samples 16 .. 31, at time 1 within it.
    EXPECT_EQ(s->offset, 17);
    EXPECT_EQ(s->offset / 16 * 16, 16);
    EXPECT_EQ(s->offset % 16, 1);

    // The last 7 frames of a block fall after its render: they are taken in
    // that block and play at the start of the next.
    rig.events.addNote(CLAP_EVENT_NOTE_ON, 252, 0, 72, 0.8);
    rig.process(256);
    EXPECT_EQ(rig.notes(72), 0);
    rig.process(256);
    const Recorder::Seen* late = rig.find(72);
    ASSERT_NE(late, nullptr) << "an event in the last frames is not lost";
    EXPECT_EQ(late->block, 2);
    EXPECT_EQ(late->offset, 252 + 7 - 256);
}

TEST(ClapProcess, OutOfOrderEventsAreLoggedAndStillDelivered) {
    ProcessRig rig;
    rig.events.addNote(CLAP_EVENT_NOTE_ON, 100, 0, 60, 0.8);
    rig.events.addNote(CLAP_EVENT_NOTE_ON, 20, 0, 64, 0.8);
    // The host's timer may write the deferred log while the block runs.
    testing::internal::CaptureStderr();
    rig.process(256);
    rig.plugin->drainDeferredLog();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("OX_CLAP_Plugin::OX_CLAP_EventQueue: out of order event 1 - 20"), std::string::npos) << log;
    EXPECT_EQ(rig.notes(60), 1);
    EXPECT_EQ(rig.notes(64), 1);
}

TEST(ClapProcess, EndedVoicesBecomeNoteEndEventsAtTheLastFrame) {
    ProcessRig rig;
    for (int16_t key : {48, 52, 55}) rig.events.addNote(CLAP_EVENT_NOTE_ON, 0, 0, key, 0.9);
    rig.process(256);
    for (int i = 0; i < 8; ++i) rig.process(256);
    for (int16_t key : {48, 52, 55}) rig.events.addNote(CLAP_EVENT_NOTE_OFF, 0, 0, key, 0.0);
    int ended = 0;
    for (int block = 0; block < 2000 && ended < 3; ++block) {
        rig.process(256);
        for (uint32_t i = 0; i < rig.host->outputEvents().size(); ++i) {
            const auto* e = reinterpret_cast<const clap_event_note_t*>(rig.host->outputEvents().get(i));
            if (e->header.type != CLAP_EVENT_NOTE_END) continue;
            EXPECT_EQ(e->header.time, 255u);
            EXPECT_EQ(e->channel, 0);
            EXPECT_TRUE(e->key == 48 || e->key == 52 || e->key == 55) << e->key;
            EXPECT_EQ(e->note_id, -1);
            ++ended;
        }
    }
    EXPECT_EQ(ended, 3);
}

// The host hears of automatable meters only, so the polls read no other:
// a resting patch's free-running modulator moves its meters block after
// block and the host hears nothing, until the meters are automatable; then
// their moves reach it as values.
TEST(ClapProcess, OnlyAutomatableMetersReachTheHost) {
    ProcessRig rig;
    auto meterValues = [&rig](int blocks) {
        int n = 0;
        for (int block = 0; block < blocks; ++block) {
            rig.process(256);
            for (uint32_t i = 0; i < rig.host->outputEvents().size(); ++i)
                n += rig.host->outputEvents().get(i)->type == CLAP_EVENT_PARAM_VALUE;
        }
        return n;
    };
    EXPECT_EQ(meterValues(200), 0);

    auto* core = dynamic_cast<OX_ParaMan*>(rig.engine().getParameterCore());
    ASSERT_NE(core, nullptr);
    for (int32_t m = 0; m < core->getNumMeters(); ++m)
        rig.engine().getParamInfo(core->getMeterList()[m], false)->flags |= ParamInfo::kFlagAutomatable;
    core->collectMeters();
    EXPECT_EQ(core->getNumPolledMeters(), core->getNumMeters());
    EXPECT_GT(meterValues(200), 0) << "the modulator's meter reaches the host";
}

TEST(ClapProcess, BuffersTheHostGives) {
    ProcessRig rig;
    // Zero frames: nothing renders, parameter values still apply.
    const ParamInfo* info = rig.engine().findParameter("Filt1", "Cutoff");
    rig.events.addParamValue(0, static_cast<clap_id>(info->automationIndex), 60.0);
    EXPECT_EQ(rig.process(0), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(rig.engine().getParameterValue(info->ParamID, false), 60.0f);

    // A mono host buffer against the stereo configuration: one channel used.
    rig.host->setBuffers(1, 0, 256);
    std::fill(rig.host->output(0), rig.host->output(0) + 256, 7.0f);
    EXPECT_EQ(rig.process(256), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(rig.engine().getGlobals()->outputs[1], nullptr);
    EXPECT_NE(rig.host->output(0)[0], 7.0f);

    // Buffers the host no longer gives leave no pointer behind, whatever the
    // blocks before set (the instrument's configuration takes no input).
    for (const uint32_t outputs : {2u, 1u, 2u}) {
        rig.host->setBuffers(outputs, 2, 256);
        EXPECT_EQ(rig.process(256), CLAP_PROCESS_CONTINUE);
        const OX_Globals* g = rig.engine().getGlobals();
        for (uint32_t c = 0; c < 16; ++c) {
            EXPECT_EQ(g->outputs[c], c < outputs ? rig.host->output(c) : nullptr) << outputs << " " << c;
            EXPECT_EQ(g->inputs[c], nullptr) << c;
            EXPECT_EQ(g->sideChain[c], nullptr) << c;
        }
    }

    // Channels announced without 32-bit data: what exists is silenced and
    // the block fails.
    std::vector<double> left(64, 5.0), right(64, 5.0);
    double* wide[2] = {left.data(), right.data()};
    clap_audio_buffer_t output{nullptr, wide, 2, 0, 0};
    clap_process_t p{};
    p.frames_count = 64;
    p.audio_outputs = &output;
    p.audio_outputs_count = 1;
    p.in_events = rig.events.input();
    p.out_events = nullptr;
    clap_process_status status = CLAP_PROCESS_CONTINUE;
    rig.host->runOnAudioThread([&] { status = rig.host->plugin()->process(rig.host->plugin(), &p); });
    EXPECT_EQ(status, CLAP_PROCESS_ERROR);
    EXPECT_EQ(left, std::vector<double>(64, 0.0));
    EXPECT_EQ(right, std::vector<double>(64, 0.0));
}

}  // namespace

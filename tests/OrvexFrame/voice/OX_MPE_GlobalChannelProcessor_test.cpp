// The MPE link: member-channel bend, pressure and Control A become per-note
// events, member-channel controllers are swallowed, global-channel controls
// are copied to the fifteen member channels, and a switch of "Status" resets
// the member channels on the render thread only.
#include "OrvexFrame/voice/OX_MPE_GlobalChannelProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../engine/EngineTestKit.h"
#include "ChainRecorder.h"
#include "OrvexFrame/std/LogCapture.h"

using voicetest::chainEvent;
using voicetest::ChainRecorder;
using voicetest::controllerEvent;

namespace {

// Replaces requestUpdate with a counter, which lets a test tell a switch that was carried out from
// one that was ignored or is still waiting.
class CountingMpe : public OX_MPE_GlobalChannelProcessor {
public:
    using OX_MPE_GlobalChannelProcessor::OX_MPE_GlobalChannelProcessor;
    void requestUpdate() override { ++updates; }
    int32_t updates = 0;
};

// An MPE link with its parameter storage and a recorder as the next link. Without an engine a
// switch takes effect inside setStatus; with one it waits for the render. The members are built in
// declaration order, so mpe has to stay ahead of records, whose initialiser lays out storage for
// it.
struct Fixture {
    explicit Fixture(OX_AudioMan* engine = nullptr) : mpe(engine, "MPE: MPE"), records(voicetest::layOut(&mpe)) {
        mpe.setNextMidiMember(&recorder);
    }
    // Does what a host change does in two steps: it stores the integer in the parameter's own
    // memory, then reports the change as a float.
    void setStatus(int32_t value) {
        *static_cast<int32_t*>(mpe.getParameterPointer(0)) = value;
        int32_t index = 0;
        float v = static_cast<float>(value);
        float context = 44100.0f;
        mpe.parameterChanged(&index, &v, &context);
    }
    // Clears the recorder first, so the records show the effect of this one event. The event is
    // taken by value, which leaves a caller's table untouched, and true means that the link
    // consumed it.
    bool send(OX_MidiEvent e) {
        recorder.clear();
        return mpe.processEvent(&e, 3);
    }
    std::vector<int32_t> channelsOf(int32_t type) const {
        std::vector<int32_t> out;
        for (const OX_MidiEvent& e : recorder.ofType(type)) out.push_back(e.channel);
        return out;
    }

    CountingMpe mpe;
    std::unique_ptr<uint8_t, voicetest::FreeDeleter> records;
    ChainRecorder recorder;
};

// The order expected for a copied global control: members 1 to 15 first, then channel 0, because
// the original goes on only after its copies.
std::vector<int32_t> allChannels() {
    std::vector<int32_t> out;
    for (int32_t c = 1; c <= 15; ++c) out.push_back(c);
    out.push_back(0);
    return out;
}

}  // namespace

TEST(MpeGlobalChannel, StatusOffPassesEverythingUnchanged) {
    Fixture f;
    const std::vector<OX_MidiEvent> events = {
        chainEvent(OXET_PitchBend, 3, 1.0),       chainEvent(OXET_Pressure, 3, 0.5),
        controllerEvent(3, 74, 64),                chainEvent(OXET_Sustain, 0, 127.0),
        chainEvent(OXET_ControlA, 4, 0.25),        chainEvent(OXET_Note, 3, 100.0, 60),
    };
    for (const OX_MidiEvent& e : events) {
        EXPECT_FALSE(f.send(e));
        ASSERT_EQ(f.recorder.events.size(), 1u);
        EXPECT_EQ(f.recorder.events[0].type, e.type);
        EXPECT_EQ(f.recorder.events[0].channel, e.channel);
        // Compared exactly, since an event that merely passes through must not be recalculated.
        EXPECT_EQ(f.recorder.events[0].preciseValue, e.preciseValue);
    }
    EXPECT_FALSE(f.mpe.isConverting());
}

TEST(MpeGlobalChannel, MemberChannelEventsBecomePerNoteEvents) {
    Fixture f;
    f.setStatus(1);
    EXPECT_TRUE(f.mpe.isConverting());

    // +1 with the default 48 semitones: 48 / 64 in key-follow units.
    EXPECT_TRUE(f.send(chainEvent(OXET_PitchBend, 3, 1.0)));
    ASSERT_EQ(f.recorder.events.size(), 1u);
    // A reference into the recorder's vector, which the next send clears; it must not be read
    // after that.
    const OX_MidiEvent& bend = f.recorder.events[0];
    EXPECT_EQ(bend.type, OXET_NotePitchBend);
    EXPECT_EQ(bend.channel, 3);
    // -1 for note and id addresses every note of the channel, which is how one member bend reaches
    // all of its voices.
    EXPECT_EQ(bend.note, -1);
    EXPECT_EQ(bend.noteId, -1);
    EXPECT_DOUBLE_EQ(bend.preciseValue, 0.75);
    // Nobody took it: it went on as fields too, never as a channel bend.
    ASSERT_EQ(f.recorder.fields.size(), 1u);
    EXPECT_EQ(f.recorder.fields[0].type, OXET_NotePitchBend);

    struct Case {
        OX_MidiEvent in;
        int32_t outType;  // -1: swallowed
    };
    // Pressure becomes per-note with or without a key, and the key is dropped on the way: the
    // output's note is -1 in both rows. Control A is converted, but Control B, the mod wheel,
    // sustain and plain controllers are swallowed, so send returns true and nothing is recorded.
    const std::vector<Case> cases = {
        {chainEvent(OXET_Pressure, 7, 0.4), OXET_NotePressure},
        {chainEvent(OXET_Pressure, 7, 0.4, 64), OXET_NotePressure},
        {chainEvent(OXET_ControlA, 15, 0.9), OXET_NoteControlA},
        {controllerEvent(3, 74, 64), -1},
        {chainEvent(OXET_ModWheel, 3, 0.5), -1},
        {chainEvent(OXET_Sustain, 3, 127.0), -1},
        {chainEvent(OXET_ControlB, 3, 0.5), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.type);
        EXPECT_TRUE(f.send(c.in));
        if (c.outType < 0) {
            EXPECT_TRUE(f.recorder.events.empty());
            continue;
        }
        ASSERT_EQ(f.recorder.events.size(), 1u);
        EXPECT_EQ(f.recorder.events[0].type, c.outType);
        EXPECT_EQ(f.recorder.events[0].channel, c.in.channel);
        EXPECT_EQ(f.recorder.events[0].note, -1);
        EXPECT_DOUBLE_EQ(f.recorder.events[0].preciseValue, c.in.preciseValue);
    }

    // Notes pass, on member and global channels alike.
    EXPECT_FALSE(f.send(chainEvent(OXET_Note, 3, 100.0, 60)));
    EXPECT_EQ(f.channelsOf(OXET_Note), std::vector<int32_t>{3});
}

TEST(MpeGlobalChannel, GlobalControlsReachEveryChannel) {
    Fixture f;
    f.setStatus(1);
    for (int32_t type : {OXET_Sustain, OXET_PitchBend, OXET_ModWheel, OXET_AllNotesOff, OXET_ControlA, OXET_ControlB}) {
        SCOPED_TRACE(type);
        // False, because the original is not consumed: it continues down the chain behind its
        // fifteen copies.
        EXPECT_FALSE(f.send(chainEvent(type, 0, 1.0)));
        // Fifteen copies in ascending order, then the event itself.
        EXPECT_EQ(f.channelsOf(type), allChannels());
        for (const OX_MidiEvent& e : f.recorder.events) EXPECT_EQ(e.id, e.channel);
    }
    EXPECT_FALSE(f.send(controllerEvent(0, 7, 100)));
    EXPECT_EQ(f.channelsOf(OXET_Controller), allChannels());
    // Index 4 is the copy for channel 5. It shows that the controller number is copied along with
    // the value.
    EXPECT_EQ(f.recorder.events[4].controller, 7);

    // Channel pressure is copied, poly pressure is not.
    f.send(chainEvent(OXET_Pressure, 0, 0.5));
    EXPECT_EQ(f.channelsOf(OXET_Pressure), allChannels());
    f.send(chainEvent(OXET_Pressure, 0, 0.5, 60));
    EXPECT_EQ(f.channelsOf(OXET_Pressure), std::vector<int32_t>{0});

    // A copy a later link takes does not go on as fields; one it leaves does.
    f.recorder.consume = [](const OX_MidiEvent& e) { return e.channel == 5; };
    f.send(chainEvent(OXET_Sustain, 0, 0.0));
    // Fifteen copies go out and the one for channel 5 is taken, which leaves 14 as fields. The
    // original adds no field entry here, as the link hands it back to its caller by returning
    // false.
    EXPECT_EQ(f.recorder.fields.size(), 14u);
}

TEST(MpeGlobalChannel, MemberBendRangeFollowsRangeEvents) {
    Fixture f;
    // Taken while "Status" is off too.
    OX_MidiEvent range = chainEvent(OXET_PitchBendRange, 2, 24.0);
    range.field1 = 24.0f;
    f.send(range);
    EXPECT_EQ(f.mpe.getMemberBendRange(), 24.0f);
    // The link reads the range but does not keep it to itself; later links see the event too.
    EXPECT_EQ(f.recorder.ofType(OXET_PitchBendRange).size(), 1u);
    // The global channel's range is the voice circuit's business.
    OX_MidiEvent global = chainEvent(OXET_PitchBendRange, 0, 2.0);
    f.send(global);
    EXPECT_EQ(f.mpe.getMemberBendRange(), 24.0f);
    // A range that is not a number is ignored, and the earlier 24 stays in force.
    OX_MidiEvent nan = chainEvent(OXET_PitchBendRange, 2, std::nan(""));
    f.send(nan);
    EXPECT_EQ(f.mpe.getMemberBendRange(), 24.0f);

    f.setStatus(1);
    // The range arrived on channel 2 and the bend comes on channel 1, so one range serves all
    // member channels. The result is -0.5 * 24 / 64 = -0.1875.
    f.send(chainEvent(OXET_PitchBend, 1, -0.5));
    ASSERT_EQ(f.recorder.events.size(), 1u);
    EXPECT_DOUBLE_EQ(f.recorder.events[0].preciseValue, -0.5 * 24.0 / 64.0);

    velorin::test::StderrPieces log;
    f.mpe.drainLog();
    EXPECT_NE(log.text().find("MPE Member Channel Pitchbend set to 24.00 semitones"), std::string::npos);
}

TEST(MpeGlobalChannel, SwitchingStatusResetsTheMemberChannels) {
    Fixture f;
    f.recorder.clear();
    f.setStatus(1);
    EXPECT_EQ(f.mpe.updates, 1);
    // Neutral global controls copied to every member channel, then neutral
    // per-note bend, pressure and Control A on each.
    for (int32_t type : {OXET_Pressure, OXET_ControlA, OXET_PitchBend, OXET_ControlB, OXET_Sustain, OXET_ModWheel}) {
        const std::vector<OX_MidiEvent> copies = f.recorder.ofType(type);
        // Fifteen and not sixteen: the reset writes to the member channels and leaves channel 0
        // alone.
        EXPECT_EQ(copies.size(), 15u) << type;
        for (const OX_MidiEvent& e : copies) EXPECT_EQ(e.preciseValue, 0.0);
    }
    for (int32_t type : {OXET_NotePressure, OXET_NoteControlA, OXET_NotePitchBend}) {
        const std::vector<OX_MidiEvent> notes = f.recorder.ofType(type);
        ASSERT_EQ(notes.size(), 15u) << type;
        for (size_t i = 0; i < notes.size(); ++i) {
            EXPECT_EQ(notes[i].channel, static_cast<int32_t>(i) + 1);
            EXPECT_EQ(notes[i].preciseValue, 0.0);
        }
    }
    // Six controls and three per-note types on fifteen channels each: 90 + 45 = 135 events.
    EXPECT_EQ(f.recorder.events.size(), 135u);

    // The same value again, or one that is neither 0 nor 1, changes nothing.
    f.recorder.clear();
    f.setStatus(1);
    int32_t index = 0;
    float half = 0.5f;
    // Called directly because setStatus takes whole numbers only. The update count below must stay
    // at 1.
    f.mpe.parameterChanged(&index, &half, nullptr);
    EXPECT_TRUE(f.recorder.events.empty());
    EXPECT_EQ(f.mpe.updates, 1);

    // Off again: reset first, then the mode.
    f.setStatus(0);
    EXPECT_EQ(f.recorder.events.size(), 135u);
    EXPECT_FALSE(f.mpe.isConverting());
    EXPECT_EQ(f.mpe.updates, 2);

    // stateReady resets only while converting.
    f.recorder.clear();
    f.mpe.stateReady();
    EXPECT_TRUE(f.recorder.events.empty());
    f.setStatus(1);
    f.recorder.clear();
    f.mpe.stateReady();
    EXPECT_EQ(f.recorder.events.size(), 135u);
}

TEST(MpeGlobalChannel, ASwitchOffTheRenderThreadWaitsForTheRender) {
    enginetest::TestEngine engine;
    Fixture f(&engine);
    // Makes sure that the test really takes the waiting path: on the render thread the switch
    // would be carried out at once.
    ASSERT_FALSE(engine.isRenderThread());
    f.recorder.clear();
    f.setStatus(1);
    f.mpe.stateReady();
    EXPECT_TRUE(f.recorder.events.empty()) << "the chain is entered from the render only";
    EXPECT_FALSE(f.mpe.isConverting());
    EXPECT_EQ(f.mpe.updates, 0);

    // The next process call on the render carries it out, once.
    int32_t first = 0;
    int32_t count = 4;
    f.mpe.process(&first, &count, nullptr, nullptr);
    EXPECT_TRUE(f.mpe.isConverting());
    EXPECT_EQ(f.mpe.updates, 1);
    // The switch is carried out before the waiting stateReady. By then the link is converting, so
    // stateReady resets as well, and 2 * 135 = 270 events arrive.
    EXPECT_EQ(f.recorder.events.size(), 2u * 135u) << "the switch's reset, then stateReady's";
    f.recorder.clear();
    // A second call finds nothing waiting, which shows that a request is used up once it has been
    // carried out.
    f.mpe.process(&first, &count, nullptr, nullptr);
    EXPECT_TRUE(f.recorder.events.empty());

    // Or the next event, before it is handled.
    f.setStatus(0);
    // The parameter already holds 0, but the mode in force is still the old one until the render
    // side picks the change up.
    EXPECT_TRUE(f.mpe.isConverting());
    f.send(chainEvent(OXET_PitchBend, 3, 1.0));
    EXPECT_FALSE(f.mpe.isConverting());
    ASSERT_FALSE(f.recorder.events.empty());
    // The reset events of the switch come first in the recorder, so the bend is looked for at the
    // end.
    EXPECT_EQ(f.recorder.events.back().type, OXET_PitchBend) << "status off: the bend passes";
}

TEST(MpeGlobalChannel, StatusParameter) {
    Fixture f;
    const ParamInfo* info = f.mpe.getParameterInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->shortName, "Status");
    EXPECT_STREQ(info->longName, "Status");
    EXPECT_EQ(info->kind, ParamInfo::kInteger);
    // An integer parameter with a maximum of 1 has just the values 0 and 1, which index the two
    // names checked below.
    EXPECT_EQ(info->maxValue, 1.0f);
    EXPECT_EQ(info->flags, 0x8080u);
    // Index 0 is the sole parameter; asking past it gives null.
    EXPECT_EQ(f.mpe.getParameterInfo(1), nullptr);
    const OX_String32* names = nullptr;
    ASSERT_EQ(f.mpe.getValueNames(0, &names), 2);
    EXPECT_STREQ(names[0], "Off");
    EXPECT_STREQ(names[1], "On");
    // Four bytes hold the single int32_t that setStatus writes. Another stored parameter would
    // change this size.
    EXPECT_EQ(f.mpe.getInstanceStateSize(), 4);
    EXPECT_EQ(f.mpe.getStaticStateSize(), 0);
    EXPECT_TRUE(f.mpe.hasFlag(OX_AudioObject::takesMidiEvents));
}

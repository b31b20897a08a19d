// The RPN link: data entry for RPN 0 becomes a pitch-bend-range event for the
// links after it; other RPNs, the null RPN, NRPNs and channel switches do not.
#include "OrvexFrame/voice/OX_MIDI_RPNs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "ChainRecorder.h"
#include "OrvexFrame/std/LogCapture.h"

using voicetest::ChainRecorder;
using voicetest::controllerEvent;

namespace {

// One controller step as a MIDI device sends it, with the value in 0..127; controllerEvent turns
// it into an event.
struct Cc {
    int32_t channel;
    int32_t controller;
    int32_t value;
};

struct Sent {
    int32_t channel;
    double range;
};

struct RpnCase {
    const char* name;
    std::vector<Cc> controllers;
    std::vector<Sent> ranges;  // the ranges sent, in order
};

// Feeds the controllers one at a time and gathers the range events they cause. The recorder is
// cleared before each step, so its contents belong to that step alone, while the link keeps its
// selection from step to step and from one call of run to the next.
std::vector<Sent> run(OX_MIDI_RPNs& rpns, ChainRecorder& recorder, const std::vector<Cc>& controllers) {
    std::vector<Sent> sent;
    for (const Cc& cc : controllers) {
        recorder.clear();
        OX_MidiEvent e = controllerEvent(cc.channel, cc.controller, cc.value);
        EXPECT_FALSE(rpns.processEvent(&e, 5));
        // The controller itself always goes on, after the range it caused.
        EXPECT_FALSE(recorder.events.empty());
        // The expectation above does not stop the test, and back() on an empty vector is
        // undefined.
        if (recorder.events.empty()) continue;
        EXPECT_EQ(recorder.events.back().type, OXET_Controller);
        for (const OX_MidiEvent& r : recorder.ofType(OXET_PitchBendRange)) {
            EXPECT_EQ(r.id, r.channel);
            // The range travels twice, as a double and as its float copy, and both must agree.
            EXPECT_EQ(r.field1, static_cast<float>(r.preciseValue));
            EXPECT_EQ(r.field2, 0.0f);
            sent.push_back({r.channel, r.preciseValue});
        }
    }
    return sent;
}

}  // namespace

TEST(MidiRpns, DataEntryForRpnZeroSetsThePitchBendRange) {
    // Controllers 101 and 100 select an RPN, 6 sets whole semitones and 38 adds hundredths: 12 and
    // then 50 gives 12.0, then 12 + 50/100 = 12.5. An lsb alone counts from 0, hence 0.5.
    // Selecting 127/127 deselects, so the 7 after it sends nothing. In the switch case the first
    // data entry on channel 2 is dropped, because the selection was made on channel 0; once
    // channel 2 has its own selection, one range follows.
    const std::vector<RpnCase> cases = {
        {"msb then lsb", {{0, 101, 0}, {0, 100, 0}, {0, 6, 12}, {0, 38, 50}}, {{0, 12.0}, {0, 12.5}}},
        {"data entry before any selection", {{0, 6, 12}, {0, 38, 50}}, {}},
        {"only an lsb counts cents", {{0, 101, 0}, {0, 100, 0}, {0, 38, 50}}, {{0, 0.5}}},
        {"another rpn", {{0, 101, 0}, {0, 100, 1}, {0, 6, 2}}, {}},
        {"null rpn selected again", {{0, 101, 0}, {0, 100, 0}, {0, 101, 127}, {0, 100, 127}, {0, 6, 7}}, {}},
        {"nrpn controllers are not followed", {{0, 99, 0}, {0, 98, 0}, {0, 6, 7}}, {}},
        {"a member channel", {{5, 101, 0}, {5, 100, 0}, {5, 6, 24}}, {{5, 24.0}}},
        {"a switch forgets the other channel's selection",
         {{0, 101, 0}, {0, 100, 0}, {2, 6, 3}, {2, 101, 0}, {2, 100, 0}, {2, 6, 3}},
         {{2, 3.0}}},
        {"every data entry sends", {{0, 101, 0}, {0, 100, 0}, {0, 6, 2}, {0, 6, 4}, {0, 38, 1}}, {{0, 2.0}, {0, 4.0}, {0, 4.01}}},
    };
    for (const RpnCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new link for each case, since a selection left over from the previous one would change
        // which data entries count.
        OX_MIDI_RPNs rpns(nullptr, "RPNs: RPNs");
        ChainRecorder recorder;
        rpns.setNextMidiMember(&recorder);
        const std::vector<Sent> sent = run(rpns, recorder, c.controllers);
        // Stops the case on a length mismatch, because the loop indexes both lists together.
        ASSERT_EQ(sent.size(), c.ranges.size());
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].channel, c.ranges[i].channel);
            // Sums such as 4 + 1/100 have no exact binary form, so the ranges are compared with a
            // tiny slack.
            EXPECT_NEAR(sent[i].range, c.ranges[i].range, 1e-12);
        }
    }
}

TEST(MidiRpns, ChannelSwitchWarnsAndForgets) {
    OX_MIDI_RPNs rpns(nullptr, "RPNs: RPNs");
    ChainRecorder recorder;
    rpns.setNextMidiMember(&recorder);
    run(rpns, recorder, {{0, 101, 0}, {0, 100, 0}, {0, 6, 12}});
    // Empties the log of the first sequence, so that the text captured later comes from the
    // channel switch alone.
    rpns.drainLog();
    // One controller on another channel is enough to switch. It sets the msb to 0, while the lsb
    // and both value halves go back to -1, meaning not received.
    run(rpns, recorder, {{2, 101, 0}});
    EXPECT_EQ(rpns.getRpnChannel(), 2);
    EXPECT_EQ(rpns.getRpnMsb(), 0);
    EXPECT_EQ(rpns.getRpnLsb(), -1);
    EXPECT_EQ(rpns.getValueMsb(), -1);
    EXPECT_EQ(rpns.getValueLsb(), -1);

    velorin::test::StderrPieces log;
    rpns.drainLog();
    const std::string text = log.text();
    EXPECT_NE(text.find("Warning: MIDI RPN sequence started on channel 2 but wasn't yet finished on channel 0"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("RPN_MSB 0"), std::string::npos);

    // A switch away from a sequence that never selected an RPN stays quiet.
    OX_MIDI_RPNs quiet(nullptr, "RPNs: RPNs");
    quiet.setNextMidiMember(&recorder);
    run(quiet, recorder, {{3, 101, 0}});
    velorin::test::StderrPieces log2;
    quiet.drainLog();
    EXPECT_EQ(log2.text().find("Warning"), std::string::npos);
}

TEST(MidiRpns, UnconsumedRangeGoesOnAsFieldsAndHostileValuesAreIgnored) {
    OX_MIDI_RPNs rpns(nullptr, "RPNs: RPNs");
    ChainRecorder recorder;
    rpns.setNextMidiMember(&recorder);
    // Only the selection is made here. The link is then driven directly, because run would clear
    // the recorder and not return the field entries.
    run(rpns, recorder, {{0, 101, 0}, {0, 100, 0}});
    recorder.clear();
    OX_MidiEvent e = controllerEvent(0, 6, 12);
    rpns.processEvent(&e, 9);
    ASSERT_EQ(recorder.fields.size(), 1u);
    EXPECT_EQ(recorder.fields[0].type, OXET_PitchBendRange);
    EXPECT_EQ(recorder.fields[0].id, 0);
    // The entry's time is 0 although processEvent was called with 9.
    EXPECT_EQ(recorder.fields[0].time, 0);
    EXPECT_EQ(recorder.fields[0].field1, 12.0f);

    // Taken by a later link: no field entry.
    recorder.clear();
    recorder.consume = [](const OX_MidiEvent& r) { return r.type == OXET_PitchBendRange; };
    rpns.processEvent(&e, 9);
    EXPECT_TRUE(recorder.fields.empty());

    // Values outside 0..1 (or not a number) are no controller values.
    for (double bad : {std::nan(""), 5.0, -1.0, 1e300}) {
        recorder.clear();
        OX_MidiEvent b = voicetest::chainEvent(OXET_Controller, 0, bad, -1, 6);
        rpns.processEvent(&b, 0);
        EXPECT_TRUE(recorder.ofType(OXET_PitchBendRange).empty());
        EXPECT_EQ(rpns.getValueMsb(), 12);
    }
}

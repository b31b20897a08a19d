// The audio side: bus negotiation, processing set-up and the block with
// parameter changes, controller proxies, the program parameter, notes,
// transport, channel pointers and the values the engine reports back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "ObjectLibrary/OX_MIDIAssign.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_MidiEvent.h"
#include "OrvexFrame/params/OX_ParaMan.h"
#include "Vst3TestKit.h"

namespace {

using namespace vst3test;

// Records what the engine dispatches to its modules (inserted right after
// the engine in its event chain); fixed storage, as on the audio thread.
struct Recorder : OX_MidiEventChain {
    struct Seen {
        int32_t type, channel;
        float field1, field2;
    };
    // Fixed storage, so recording never allocates. Once 256 events are held, further ones are
    // dropped silently.
    Seen seen[256];
    int32_t count = 0;
    // Parameter changes are left out so that they don't use up the slots. The event's id lands in
    // channel. Returning false is what the recorder answers for each event, recorded or not.
    bool receiveEvent(OX_MidiEvent* e, int32_t) override {
        if (count < 256 && e->type != OXET_ParameterChange) seen[count++] = {e->type, e->id, e->field1, e->field2};
        return false;
    }
    // Gives the first event of that type since count was last reset, or null. The pointer leads
    // into seen, so the next run() may overwrite what it shows.
    const Seen* find(int32_t type) const {
        for (int32_t i = 0; i < count; ++i)
            if (seen[i].type == type) return &seen[i];
        return nullptr;
    }
};

// Puts the recorder directly behind the engine in its event chain for the life of the rig, and
// starts processing at 48 kHz with blocks of 256 samples.
struct ProcessRig : Rig {
    Recorder recorder;
    explicit ProcessRig(const char* host = "Velorin Test Host") : Rig(host) {
        // The recorder must take over the engine's old successor before the engine is pointed at
        // the recorder. In the other order it would become its own successor and the rest of the
        // chain would be lost.
        recorder.setNextMidiMember(engine().getNextMidiMember());
        engine().setNextMidiMember(&recorder);
        instance->activate(48000.0, 256);
        // The first block sets the engine's controllers to their start values.
        instance->process(256);
    }
    // Unlinks the recorder. A destructor's body runs before members and base are destroyed, so the
    // engine and the recorder both still exist here.
    ~ProcessRig() { engine().setNextMidiMember(recorder.getNextMidiMember()); }
    // Processes blocks until the engine has dispatched what was queued.
    void run(ParameterChanges* in = nullptr, EventList* events = nullptr, ProcessContext* context = nullptr,
             ParameterChanges* out = nullptr) {
        // Starting again at zero means find() sees events of this run and none from an earlier
        // one.
        recorder.count = 0;
        // The input, context and output lists go to the first block alone. The second block is
        // empty and gives the engine the chance to dispatch what the first one left queued.
        instance->process(256, in, events, context, out);
        instance->process(256);
    }
};

TEST(Vst3Process, BusArrangementsTheEngineCanServe) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    IAudioProcessor* p = rig.instance->processor;
    // An arrangement is a bit mask with one bit per speaker, so 255 asks for eight speakers and 0
    // for none.
    SpeakerArrangement stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono, eight = 255, empty = 0;
    SpeakerArrangement in = SpeakerArr::kStereo;
    // A refused layout gives kResultFalse, while a count of one with a null array is a malformed
    // call and gives kInvalidArgument.
    struct Case {
        SpeakerArrangement* ins;
        int32 numIns;
        SpeakerArrangement* outs;
        int32 numOuts;
        tresult expected;
    } cases[] = {
        {nullptr, 0, &stereo, 1, kResultOk},
        {&in, 1, &stereo, 1, kResultFalse},  // the product has no input bus
        {nullptr, 0, &eight, 1, kResultFalse},  // more speakers than a bus carries
        {nullptr, 0, &mono, 1, kResultFalse},   // fewer than the engine needs
        {nullptr, 0, &empty, 1, kResultFalse},
        {nullptr, 1, &stereo, 1, kInvalidArgument},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p->setBusArrangements(c.ins, c.numIns, c.outs, c.numOuts), c.expected) << c.numIns << " " << c.outs;
    // Comes after the refused proposals on purpose: none of them may have changed the stereo bus.
    // The value starts at 0 so that a call that wrote nothing would show.
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(p->getBusArrangement(kOutput, 0, arrangement), kResultOk);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);
    EXPECT_EQ(p->getBusArrangement(kInput, 0, arrangement), kResultFalse);
    // 7 is neither the input nor the output direction.
    EXPECT_EQ(p->getBusArrangement(7, 0, arrangement), kResultFalse);
    EXPECT_EQ(p->canProcessSampleSize(kSample64), kResultFalse);
    EXPECT_EQ(p->canProcessSampleSize(kSample32), kResultTrue);
}

TEST(Vst3Process, SetUpTakesTheRateAndTheRenderMode) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    // Only the sample size is unusual here, so the refusal must come from the 64-bit samples, in
    // line with canProcessSampleSize.
    ProcessSetup wide{kRealtime, kSample64, 512, 44100.0};
    EXPECT_EQ(rig.instance->processor->setupProcessing(wide), kResultFalse);
    // The rate differs from the 48000 used elsewhere, so the integer rate and its reciprocal must
    // both have been taken from this set-up.
    ProcessSetup offline{kOffline, kSample32, 512, 96000.0};
    ASSERT_EQ(rig.instance->processor->setupProcessing(offline), kResultOk);
    EXPECT_EQ(rig.engine().getRenderMode(), 1);
    EXPECT_EQ(rig.engine().getGlobals()->sampleRateInt, 96000);
    EXPECT_FLOAT_EQ(rig.engine().getGlobals()->samplePeriod, 1.0f / 96000.0f);
    // Going back to realtime shows that render mode 1 does not stick after an offline pass.
    ProcessSetup live{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(rig.instance->processor->setupProcessing(live), kResultOk);
    EXPECT_EQ(rig.engine().getRenderMode(), 0);
}

TEST(Vst3Process, NotesAreClampedToTheEnginesChannelsAndKeys) {
    ProcessRig rig;
    ASSERT_TRUE(rig.initialized);
    // Velocity is scaled by 127, so 0.5 gives 63.5. Tuning is in hundredths of a key, so 40 on key
    // 64 gives 64.4. A velocity or tuning that is not a number counts as 0. Note channels outside
    // the range fall to 0 and are not clamped to the nearest one, while keys are: 140 becomes 127
    // and -5 becomes 0.
    struct Case {
        int16 channel, pitch;
        float velocity, tuning;
        int32_t expectChannel;
        float expectKey, expectVelocity;
    } cases[] = {
        {20, 60, 1.0f, 0.0f, 0, 60.0f, 127.0f},   // a channel beyond 16 plays on 0
        {3, 140, 0.5f, 0.0f, 3, 127.0f, 63.5f},   // a key beyond 127 is 127
        {-2, -5, 1.0f, 0.0f, 0, 0.0f, 127.0f},
        {1, 64, 1.0f, 40.0f, 1, 64.4f, 127.0f},   // tuning in cents
        {1, 64, NAN, NAN, 1, 64.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EventList events;
        events.noteOn(0, c.channel, c.pitch, c.velocity, c.tuning);
        rig.run(nullptr, &events);
        const Recorder::Seen* note = rig.recorder.find(OXET_Note);
        ASSERT_NE(note, nullptr) << c.channel << " " << c.pitch;
        EXPECT_EQ(note->channel, c.expectChannel);
        EXPECT_NEAR(note->field1, c.expectKey, 1e-4);
        EXPECT_FLOAT_EQ(note->field2, c.expectVelocity);
        // The note-off repeats the host's raw channel and pitch. It reaches the modules as the
        // same event type as a note-on, told apart by a velocity of 0.
        EventList off;
        off.noteOff(0, c.channel, c.pitch);
        rig.run(nullptr, &off);
        ASSERT_NE(rig.recorder.find(OXET_Note), nullptr);
        EXPECT_EQ(rig.recorder.find(OXET_Note)->field2, 0.0f);
    }
    // Pressure treats its channel differently from notes: 99 is clamped to 15 and does not fall to
    // 0. The value is passed on as 0.25, without the factor of 127 that velocity gets.
    EventList pressure;
    pressure.polyPressure(0, 99, 60, 0.25f);
    rig.run(nullptr, &pressure);
    const Recorder::Seen* p = rig.recorder.find(OXET_Pressure);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->channel, 15);
    EXPECT_EQ(p->field1, 60.0f);
    EXPECT_FLOAT_EQ(p->field2, 0.25f);
}

TEST(Vst3Process, ControllerProxiesBecomeMidi) {
    ProcessRig rig;
    ASSERT_TRUE(rig.initialized);
    ParameterChanges in;
    // Proxy ids are 200000 + controller * 16 + channel index. Pitch bend is controller 129, and
    // 129 * 16 = 2064. The middle of the host's range, 0.5, must arrive as a bend of 0.
    in.add(202064, 0.5);  // pitch bend, channel index 0
    rig.run(&in);
    const Recorder::Seen* bend = rig.recorder.find(OXET_PitchBend);
    ASSERT_NE(bend, nullptr);
    EXPECT_EQ(bend->channel, 0);
    EXPECT_FLOAT_EQ(bend->field2, 0.0f);

    in.clear();
    // Channel pressure is controller 128, and 128 * 16 = 2048. It shares the event type with key
    // pressure, so field1 holds -1 where key pressure carries the key.
    in.add(200000 + 2048 + 4, 0.75);  // channel pressure, channel index 4
    rig.run(&in);
    const Recorder::Seen* pressure = rig.recorder.find(OXET_Pressure);
    ASSERT_NE(pressure, nullptr);
    EXPECT_EQ(pressure->channel, 4);
    EXPECT_EQ(pressure->field1, -1.0f);
    EXPECT_FLOAT_EQ(pressure->field2, 0.75f);
    // The controller side keeps 7-bit steps: 0.75 * 127 = 95.25 is stored as 95 and reads back as
    // 95/127, although the event above carried the unrounded 0.75.
    EXPECT_DOUBLE_EQ(rig.controller().getParamNormalized(200000 + 2048 + 4), 95.0 / 127.0);

    // Controllers 1..31 may rename parameters (pages): the titles are re-read.
    rig.instance->handler.restarts.clear();
    in.clear();
    in.add(200000 + 16 * 7 + 2, 0.5);  // CC 7, channel index 2: no title change
    rig.run(&in);
    // Id 200114 is 200000 + 7 * 16 + 2. The half step 0.5 * 127 = 63.5 rounds up to 64.
    EXPECT_DOUBLE_EQ(rig.controller().getParamNormalized(200114), 64.0 / 127.0);
    // Restart flags wait in the processor until the idle tick sends them, so looking at the
    // handler before this would prove nothing.
    rig.idleTick();
    // Other restart flags are tolerated, as the titles bit alone is at issue. The empty check has
    // to come first because back() on an empty vector is undefined.
    EXPECT_TRUE(rig.instance->handler.restarts.empty() ||
                !(rig.instance->handler.restarts.back() & kParamTitlesChanged));
    in.clear();
    in.add(200000 + 16 * 0 + 5, 1.0);  // CC 0 (bank select), channel index 5
    rig.run(&in);
    rig.idleTick();
    ASSERT_FALSE(rig.instance->handler.restarts.empty());
    EXPECT_TRUE(rig.instance->handler.restarts.back() & kParamTitlesChanged);
}

TEST(Vst3Process, TheProgramParameterTheBypassAndUnknownIds) {
    ProcessRig rig;
    ASSERT_TRUE(rig.initialized);
    ParameterChanges in;
    // 400001 is the program parameter; the value 0.5 selects program 64.
    in.add(400001, 0.5);
    rig.run(&in);
    EXPECT_EQ(rig.processor->getCurrentProgram(), 64);
    // Both flags are still held by the processor at this point, since no idle tick has come since
    // the block. The mask ignores any others.
    EXPECT_EQ(rig.processor->getRestartFlags() & (kParamValuesChanged | kParamTitlesChanged),
              kParamValuesChanged | kParamTitlesChanged);
    rig.idleTick();
    rig.instance->handler.restarts.clear();
    // The first change's restart was flushed and cleared just before, so anything in the list now
    // could come only from this repeat.
    rig.run(&in);  // the same program again changes nothing
    rig.idleTick();
    EXPECT_TRUE(rig.instance->handler.restarts.empty());

    in.clear();
    // 400000 is the bypass, switched both ways so that a flag that only ever turns on would be
    // caught.
    in.add(400000, 1.0);
    rig.run(&in);
    EXPECT_TRUE(rig.engine().getBypass());
    in.clear();
    in.add(400000, 0.0);
    rig.run(&in);
    EXPECT_FALSE(rig.engine().getBypass());

    // Ids that name nothing are skipped; the block goes on.
    in.clear();
    // The ids lie below the proxies (199999 is one short of their base 200000), between the
    // proxies and the bypass, and just past the program parameter.
    in.add(150000, 0.5);
    in.add(199999, 0.5);
    in.add(300000, 0.5);
    in.add(400002, 0.5);
    // The note shares the block with the four unknown ids. Its arrival shows that skipping them
    // did not end the block early.
    EventList events;
    events.noteOn(0, 0, 61, 1.0f);
    rig.run(&in, &events);
    EXPECT_NE(rig.recorder.find(OXET_Note), nullptr);

    // With a host named Cubase the same change to the program parameter is ignored, and the
    // program stays at 0.
    ProcessRig cubase("Cubase");
    in.clear();
    in.add(400001, 0.5);
    cubase.run(&in);
    EXPECT_EQ(cubase.processor->getCurrentProgram(), 0);
}

TEST(Vst3Process, TransportWithAndWithoutContext) {
    ProcessRig rig;
    ASSERT_TRUE(rig.initialized);
    OX_Globals* g = rig.engine().getGlobals();
    // Cleared by hand so that the 120 below must have been written by the block without a context
    // and is not left over from an earlier one.
    g->tempo = 0.0;
    rig.instance->process(256);
    EXPECT_EQ(g->tempo, 120.0);
    EXPECT_EQ(g->quartersPerBar, 4.0f);
    EXPECT_EQ(g->blockLength, 256);
    // A bar in quarters is numerator * 4 / denominator, so 6/8 gives 3. A zero denominator or a
    // negative numerator falls back to 4 quarters, and a tempo of zero or not a number falls back
    // to 120. Tempo and bar fall back separately.
    struct Case {
        double tempo;
        int32 numerator, denominator;
        double expectTempo;
        float expectBar;
    } cases[] = {{96.0, 3, 4, 96.0, 3.0f}, {140.0, 6, 8, 140.0, 3.0f}, {0.0, 7, 0, 120.0, 4.0f},
                 {NAN, -1, 4, 120.0, 4.0f}};
    for (const Case& c : cases) {
        ProcessContext context{};
        // The state carries the playing flag and none of the validity flags, yet the tempo and the
        // signature are expected to be taken.
        context.state = ProcessContext::kPlaying;
        context.tempo = c.tempo;
        context.timeSigNumerator = c.numerator;
        context.timeSigDenominator = c.denominator;
        context.projectTimeMusic = 8.0;
        context.barPositionMusic = 8.0;
        rig.instance->process(256, nullptr, nullptr, &context);
        EXPECT_EQ(g->tempo, c.expectTempo) << c.tempo;
        EXPECT_EQ(g->quartersPerBar, c.expectBar) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(g->barStartQuarter, 8.0);
    }
}

TEST(Vst3Process, EmptyBlocksAndMonoOutputs) {
    ProcessRig rig;
    ASSERT_TRUE(rig.initialized);
    Velorin_AudioMan& engine = rig.engine();
    OX_Globals* g = engine.getGlobals();

    // A block of no samples leaves the buffers alone and renders nothing.
    rig.instance->left.assign(256, 0.5f);
    const int64_t rendered = engine.getRenderedSamples();
    rig.instance->process(0);
    EXPECT_EQ(engine.getRenderedSamples(), rendered);
    EXPECT_EQ(rig.instance->left[0], 0.5f);

    // One channel: its buffer serves both engine outputs.
    std::vector<float> buffer(256, 0.0f);
    // The bus has a single channel while the engine writes at least two outputs, so both must
    // point at this one buffer and the third must be null.
    float* channels[1] = {buffer.data()};
    AudioBusBuffers output{};
    output.numChannels = 1;
    output.channelBuffers32 = channels;
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.numSamples = 256;
    data.numOutputs = 1;
    data.outputs = &output;
    ASSERT_EQ(rig.instance->processor->process(data), kResultOk);
    EXPECT_EQ(g->outputs[0], buffer.data());
    EXPECT_EQ(g->outputs[1], buffer.data());
    EXPECT_EQ(g->outputs[2], nullptr);

    // Without an output nothing renders.
    const int64_t before = engine.getRenderedSamples();
    // The outputs pointer stays set; the count of zero alone must stop the rendering.
    data.numOutputs = 0;
    ASSERT_EQ(rig.instance->processor->process(data), kResultOk);
    EXPECT_EQ(engine.getRenderedSamples(), before);
    // The engine must not go on holding the previous block's buffer, which belongs to the host and
    // here ends with the test.
    EXPECT_EQ(g->outputs[0], nullptr);
}

TEST(Vst3Process, EngineChangesComeBackInTheSameBlockWithoutAllocating) {
    ProcessRig rig;
    ASSERT_TRUE(rig.initialized);
    Velorin_AudioMan& engine = rig.engine();
    // A controller assigned to a published parameter: the engine sets it and
    // reports it while the block runs.
    int32_t published = -1;
    // Takes the first continuous published parameter with a real range. With equal limits the move
    // from minimum to maximum would not be visible. The loop ends as soon as published is set.
    for (int32_t i = 0; i < engine.getNumParameters(true) && published < 0; ++i) {
        const ParamInfo* p = engine.getParamInfo(i, true);
        if (p && p->baseKind() == ParamInfo::kContinuous && p->minValue < p->maxValue) published = i;
    }
    ASSERT_GE(published, 0);
    const ParamInfo* target = engine.getParamInfo(published, true);
    // Starting from the minimum makes the later maximum the controller's doing.
    engine.setParameterValue(published, true, target->minValue);
    MidiAssignMap map;
    MidiAssignEntry row{};
    row.controller = 20;
    // The row names its target by ParamID, whereas the host's lists below use the published index.
    row.parameter = target->ParamID;
    row.mode = 1;  // normal
    row.type = 2;  // 7-bit continuous
    {
        // Changes to the map are made under its mutex. The inner scope releases it before the
        // engine is given the map.
        std::lock_guard<std::mutex> lock(map.getMutex());
        map.addAssignment(row);
    }
    engine.useMidiAssignMap(&map);

    ParameterChanges in, out;
    EventList events;
    ProcessContext context{};
    context.state = ProcessContext::kPlaying;
    context.tempo = 128.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    // The host's lists are made before the blocks, as a host makes them.
    out.add(static_cast<ParamID>(published), 0.0);
    // Room is reserved up front so that adding points inside the measured block does not make the
    // test's own lists grow and count as allocations.
    out.queues.front()->points.reserve(16);
    // CC 20 on channel index 0, the controller of the assignment above.
    in.add(200000 + 20 * 16, 0.0);
    in.queues.front()->points.reserve(4);
    events.events.reserve(8);
    // A first pass with every list in use, so that work done on first use falls outside the
    // measurement.
    rig.instance->process(256, &in, &events, &context, &out);

    // Drops the points but keeps the queues, as the front queue is used again right below and a
    // new one would have to be allocated.
    out.clearPoints();
    in.clearPoints();
    int32 index = 0;
    in.queues.front()->addPoint(10, 1.0, index);
    events.noteOn(0, 0, 60, 1.0f);
    // Counting starts here, after all lists are filled; creating the probe any earlier would
    // charge the test's preparation to the block.
    velorin::test::AllocationProbe probe;
    rig.instance->process(256, &in, &events, &context, &out);
    // Read before the assertions, so that anything they do cannot add to the count.
    const long allocations = probe.count();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(probe.locks(), 0);
    // The controller at 1.0 takes the parameter to its maximum, and the host must see the
    // normalized 1.0 in this same block. An empty output queue afterwards means that nothing was
    // put off to a later block.
    EXPECT_FLOAT_EQ(engine.getParameterValue(published, true), target->maxValue);
    EXPECT_DOUBLE_EQ(out.last(static_cast<ParamID>(published)), 1.0);
    EXPECT_EQ(rig.processor->getOutputQueueCount(), 0);

    // The note sounds.
    events.events.clear();
    // Without clearing both lists, the note-on and the controller move would be sent again in each
    // of the eight blocks.
    in.clearPoints();
    float peak = 0.0f;
    for (int block = 0; block < 8; ++block) {
        rig.instance->process(256, &in, &events, &context, &out);
        for (float s : rig.instance->left) peak = std::max(peak, std::fabs(s));
    }
    EXPECT_GT(peak, 0.0f);
    // The map is declared after the rig and so is destroyed before it. The engine must let go of
    // it first, or it would be left with a dangling pointer.
    engine.useMidiAssignMap(nullptr);
}

}  // namespace

namespace {

// The largest magnitude in either channel of the latest block. It reads 256 samples, the block
// length these tests use, so both buffers must hold at least that many.
float blockPeak(const Rig& rig) {
    float peak = 0.0f;
    for (size_t i = 0; i < 256; ++i)
        peak = std::max({peak, std::fabs(rig.instance->left[i]), std::fabs(rig.instance->right[i])});
    return peak;
}

// A clock that stands still until a test moves it. The value is shared by the whole file, so a
// test that uses it sets it first.
double gSteadyNow = 100.0;
double steadyNow() { return gSteadyNow; }

// A learned controller is the player's hand on the parameter: the host
// hears it in the block's output changes and, from the main thread, as an
// edit (begin, perform, end) that it records like a knob's; moves between
// two ticks give one edit with the latest value.
TEST(Vst3Process, ALearnedControllersMovesReachTheHostAsEdits) {
    ProcessRig rig;
    ASSERT_TRUE(rig.initialized);
    const int32_t index = rig.engine().findParameterIndex("Filt1", "Cutoff");
    const ParamInfo* info = rig.engine().getParamInfo(index, false);
    // The host's lists and edits know the parameter by its automation index, the engine's calls by
    // its own index; the two must not be mixed up.
    const ParamID id = static_cast<ParamID>(info->automationIndex);
    // No controller is named here: the next one to move, CC 21 below, becomes the assigned one.
    rig.engine().setMidiLearnTarget(index);
    rig.idleTick();
    // Edits collected during set-up would upset the counts that follow.
    rig.instance->handler.edits.clear();
    const auto controller = [&](double value) {
        ParameterChanges in, out;
        in.add(200000 + 21 * 16, value);  // CC 21, channel index 0
        rig.run(&in, nullptr, nullptr, &out);
        // Accepts any normalized value. The exact one is compared further down, in the edit that
        // the idle tick sends.
        EXPECT_GE(out.last(id), 0.0) << "the block's output changes carry it";
    };
    controller(0.5);
    rig.idleTick();
    // The expected value is read back from the engine, because a controller moves in 7-bit steps
    // and 0.5 need not come through exactly.
    const double engineValue = rig.controller().plainParamToNormalized(id, rig.engine().getParameterValue(index, false));
    ASSERT_EQ(rig.instance->handler.edits.size(), 3u);
    EXPECT_EQ(rig.instance->handler.edits[0].kind, 'b');
    EXPECT_EQ(rig.instance->handler.edits[1].kind, 'p');
    EXPECT_EQ(rig.instance->handler.edits[1].id, id);
    EXPECT_DOUBLE_EQ(rig.instance->handler.edits[1].value, engineValue);
    EXPECT_EQ(rig.instance->handler.edits[2].kind, 'e');
    rig.instance->handler.edits.clear();
    // Two moves with no tick between them must merge into one begin, perform, end. The perform
    // carries the engine's value after the 0.2 move.
    controller(0.8);
    controller(0.2);
    rig.idleTick();
    ASSERT_EQ(rig.instance->handler.edits.size(), 3u);
    EXPECT_DOUBLE_EQ(rig.instance->handler.edits[1].value,
                     rig.controller().plainParamToNormalized(id, rig.engine().getParameterValue(index, false)));
    rig.instance->handler.edits.clear();
    rig.idleTick();
    EXPECT_TRUE(rig.instance->handler.edits.empty()) << "nothing moved since";
}

// The host hears of automatable meters only, so the polls read no other: a
// resting patch's free-running modulator moves its meters block after block
// and the host's output changes stay empty, until the meters are automatable;
// then their moves reach it.
TEST(Vst3Process, OnlyAutomatableMetersReachTheHost) {
    ProcessRig rig;
    ASSERT_TRUE(rig.initialized);
    auto* core = dynamic_cast<OX_ParaMan*>(rig.engine().getParameterCore());
    ASSERT_NE(core, nullptr);
    ASSERT_GT(core->getNumMeters(), 0);
    // Adds up the output points of a number of blocks. Each block gets a fresh list, so no point
    // is counted twice.
    const auto reported = [&rig](int blocks) {
        size_t n = 0;
        for (int block = 0; block < blocks; ++block) {
            ParameterChanges out;
            rig.instance->process(256, nullptr, nullptr, nullptr, &out);
            for (const auto& q : out.queues) n += q->points.size();
        }
        return n;
    };
    EXPECT_EQ(core->getNumPolledMeters(), 0);
    // 200 blocks of 256 samples at 48 kHz are a little over a second, long enough for the
    // modulator to move, as the same span proves at the end.
    EXPECT_EQ(reported(200), 0u);

    for (int32_t m = 0; m < core->getNumMeters(); ++m)
        rig.engine().getParamInfo(core->getMeterList()[m], false)->flags |= ParamInfo::kFlagAutomatable;
    // Setting the flags is not enough by itself: the list of polled meters has to be collected
    // again from them.
    core->collectMeters();
    EXPECT_EQ(core->getNumPolledMeters(), core->getNumMeters());
    EXPECT_GT(reported(200), 0u) << "the modulator's meter reaches the host";
}

// A host that stops calling process without leaving processing: an edit
// made then is in the state saved at once, and the idle tick takes the next
// one once no block has come for a while.
TEST(Vst3Process, AnEditMadeWhileNoBlockComesReachesTheEngineAndTheState) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    gSteadyNow = 100.0;
    // Installed before activation, so that the blocks below are timed by the test's clock and not
    // by the real one.
    rig.processor->setSteadyClock(&steadyNow);
    rig.instance->activate(48000.0, 256);
    for (int b = 0; b < 4; ++b) rig.instance->process(256);
    const int32_t cutoff = rig.engine().findParameterIndex("Filt1", "Cutoff");
    // Pushes a value into the editor's queue, where it waits for a block, a save or an idle tick
    // to carry it to the engine.
    const auto edit = [&](float value) {
        rig.processor->getEditorParams().push(
            {static_cast<uint32_t>(cutoff), value, true, 0, OX_EditorParamCore::Kind::kValue});
    };
    edit(94.0f);
    // Neither a block nor a tick comes between the edit and the save, so saving itself must take
    // in what is queued.
    const std::string state = rig.instance->saveState();
    EXPECT_EQ(rig.engine().getParameterValue(cutoff, false), 94.0f);
    // A second instance loads the state, which shows that the saved bytes carry the value and not
    // just the first engine.
    Rig reopened;
    MemoryStream stream(state);
    ASSERT_EQ(reopened.instance->loadState(stream), kResultOk);
    EXPECT_EQ(reopened.engine().getParameterValue(cutoff, false), 94.0f);

    edit(40.0f);
    rig.idleTick();
    gSteadyNow += 0.5;
    rig.idleTick();
    EXPECT_EQ(rig.engine().getParameterValue(cutoff, false), 94.0f) << "the host's next block may yet take it";
    // The clock is now 1.5 past the last block. At 0.5 the tick had to hold back, so the waiting
    // time lies somewhere between the two.
    gSteadyNow += 1.0;
    rig.idleTick();
    EXPECT_EQ(rig.engine().getParameterValue(cutoff, false), 40.0f);
    EXPECT_EQ(rig.instance->process(256), kResultOk) << "the host comes back";
    EXPECT_EQ(rig.engine().getParameterValue(cutoff, false), 40.0f);
}

// A held chord whose note-offs fell in a gap ends when the host resumes: a
// gap in the continuous time, or a playing song position that ran on.
TEST(Vst3Process, AChordWhoseNoteOffsFellInAGapIsSilentAfterIt) {
    // A gap of 96000 samples is two seconds at 48 kHz. The case without a gap is the control: it
    // shows that the chord would otherwise still be sounding.
    struct Case {
        const char* what;
        bool continuousTime;
        int64 gap;  // samples
    };
    for (const Case& c : {Case{"no gap", true, 0}, Case{"the continuous time runs on", true, 96000},
                          Case{"the song position runs on", false, 96000}}) {
        SCOPED_TRACE(c.what);
        Rig rig;
        ASSERT_TRUE(rig.initialized);
        rig.instance->activate(48000.0, 256);
        ProcessContext context{};
        // The continuous time is declared valid in its own cases alone. In the song position case
        // the gap can't be read from it, although the number still advances.
        context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid |
                        (c.continuousTime ? static_cast<uint32>(ProcessContext::kContTimeValid) : 0u);
        context.sampleRate = 48000.0;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        // Both clocks move on after the block, by exactly its length, so that consecutive blocks
        // join without a gap. In the continuous cases the song position stands still, which leaves
        // the continuous time as the one sign of a gap.
        const auto block = [&](EventList* events) {
            rig.instance->process(256, nullptr, events, &context);
            context.continousTimeSamples += 256;
            context.projectTimeSamples += c.continuousTime ? 0 : 256;
        };
        EventList chord;
        for (int16 key : {48, 55, 64}) chord.noteOn(0, 0, key, 0.9f);
        block(&chord);
        float before = 0.0f;
        for (int b = 0; b < 20; ++b) {
            block(nullptr);
            before = std::max(before, blockPeak(rig));
        }
        // Guards against an empty success: silence after the gap means nothing unless the chord
        // was heard before it.
        ASSERT_GT(before, 1e-3f);
        context.continousTimeSamples += c.gap;
        if (!c.continuousTime) context.projectTimeSamples += c.gap;
        float after = 0.0f;
        // The peak covers all four blocks, including the first after the gap, so even a short tail
        // above 1e-6 would fail.
        for (int b = 0; b < 4; ++b) {
            block(nullptr);
            after = std::max(after, blockPeak(rig));
        }
        if (c.gap == 0)
            EXPECT_GT(after, 1e-3f) << "the chord goes on";
        else
            EXPECT_LT(after, 1e-6f) << "the chord ended with the gap";
    }
}

}  // namespace

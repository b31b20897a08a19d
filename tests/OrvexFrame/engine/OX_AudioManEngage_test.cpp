// Engagement: the plain engine of the editor, an engine with a product
// definition and modules, the parameter-name check, the idle timer on the
// engaging thread's run loop, and the multichannel buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngagedEngineKit.h"
#include "OrvexFrame/dsp/OX_AudioBuffer.h"
#include "OrvexFrame/engine/OX_StopWatch.h"
#include "OrvexFrame/std/LogCapture.h"
#include "platform/runloop/RunLoop.h"

using enginetest::EngagedEngine;
using enginetest::floatParam;
using enginetest::intParam;
using enginetest::RecordingModule;
using velorin::test::StderrFile;

namespace {

// Takes the address modulo 16, so 0x1010 passes and 0x1018 leaves 8 and fails. A null pointer
// passes too, since 0 % 16 is 0.
bool aligned16(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

// Counts matches that do not overlap, because each search resumes behind the last hit: "aa" is
// found twice in "aaaa". The needle must not be empty, or the search would stay at the same
// position forever.
int countOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

}  // namespace

TEST(Engage, APlainEngine) {
    OX_ObjectHost host(256);
    OX_AudioMan engine(&host, 2, 0);
    // Before engage() the engine is in state 0 and has no shared block; the checks after the call
    // show that engage() brings in both.
    EXPECT_EQ(engine.getEngageState(), 0);
    EXPECT_EQ(engine.getGlobals(), nullptr);
    // The capture starts before engage() so that the log lines of the engagement land in it.
    StderrFile log;
    engine.engage();
    EXPECT_NE(log.text().find("void OX_AudioMan::createModules()"), std::string::npos);

    EXPECT_EQ(engine.getEngageState(), 2);
    OX_Globals* g = engine.getGlobals();
    ASSERT_NE(g, nullptr);
    // The three objects are the ones the tree checks below name: "main", "PCore" and "iCom".
    EXPECT_EQ(g->numObjects, 3);
    EXPECT_EQ(engine.getNumModules(), 3);
    EXPECT_EQ(g->numModSources, 5);
    EXPECT_EQ(g->numSecondOutputs, 5);
    EXPECT_EQ(g->tempo, 120.0);
    EXPECT_EQ(g->quartersPerBar, 4.0f);
    EXPECT_EQ(g->renderOption, 2);
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(g->outputs[c], nullptr);
        EXPECT_EQ(g->inputs[c], nullptr);
        EXPECT_EQ(g->sideChain[c], nullptr);
    }
    EXPECT_EQ(engine.getProcessDescription()->isInstrument, 0);
    EXPECT_EQ(engine.getProcessDescription()->hasModSources, 0);
    // Two calls must give the same pointer, so callers can hold on to the description instead of
    // asking for it again.
    EXPECT_EQ(engine.getProcessDescription(), engine.getProcessDescription());

    // Every area of the shared block starts on a 16-byte boundary.
    for (const void* area : {static_cast<const void*>(g), static_cast<const void*>(g->secondOutputBuffers),
                             static_cast<const void*>(g->channelWorkBuffers), static_cast<const void*>(g->busBuffers),
                             static_cast<const void*>(g->circuitObjectIds),
                             static_cast<const void*>(g->secondOutputValues), static_cast<const void*>(g->objectTable)})
        EXPECT_TRUE(aligned16(area));

    // The tree: main circuit, parameter core, "iCom" below the core.
    EXPECT_STREQ(engine.getModuleTableEntry(0)->shortId, "main");
    EXPECT_STREQ(engine.getModuleTableEntry(1)->shortId, "PCore");
    EXPECT_STREQ(engine.getModuleTableEntry(2)->shortId, "iCom");
    // This has to be an ASSERT, because the next line calls through the pointer.
    ASSERT_NE(engine.getInterCom(), nullptr);
    EXPECT_EQ(engine.getInterCom()->getParentObject(), engine.getParameterCore());
    EXPECT_EQ(engine.getParameterInterface(), engine.getParameterCore());
    EXPECT_NE(dynamic_cast<OX_ParaMan*>(engine.getParameterCore()), nullptr);
    ASSERT_NE(engine.getStopWatch(), nullptr);
    EXPECT_STREQ(engine.getStopWatch()->getName(), "watch: watch");
    EXPECT_GT(engine.getNumParameters(false), 0);

    // The second call checks that disengaging twice is harmless and leaves the engine shutting
    // down.
    engine.disengage();
    engine.disengage();
    EXPECT_TRUE(engine.isShuttingDown());

    // Engaged once only.
    StderrFile again;
    // Disengaging does not bring back state 0: the refusal names state 2. The shared block must
    // still be the one from the first engagement, hence the comparison with g.
    engine.engage();
    EXPECT_NE(again.text().find("ERROR: OX_AudioMan::engage called on an engine in state 2"), std::string::npos);
    EXPECT_EQ(engine.getGlobals(), g);
}

TEST(Engage, DefinitionModulesAndValueNames) {
    // The braces zero every field that is not set below.
    OX_PluginDefinition definition{};
    definition.kind = 0;
    definition.plugInID = 0x45474e31;  // "EGN1"
    definition.productName = "EngageProduct";
    definition.numOutputBuses = 1;
    definition.maxChannelsPerBus = 2;
    definition.minChannelsPerBus = 2;
    // The definition has to be registered before the engine engages under the same product name
    // and plug-in ID.
    ASSERT_TRUE(OX_PluginRegistry::registerPluginDefinition(definition));

    RecordingModule* module = nullptr;
    EngagedEngine engine([&](EngagedEngine& e) {
        // The new module is handed over to the engine and never deleted here. The captured pointer
        // is kept only to compare it with the engine's table at the end.
        module = e.add(new RecordingModule(&e, "Mod: Module",
                                           {intParam("Named", "Named", 0, 2, 0), intParam("Plain", "Plain", 0, 2, 0),
                                            floatParam("Level", "Level", 0, 1, 0.5f)}));
        // Only parameter 0 gets names, one for each value in its range 0 to 2. "Plain" has the
        // same range without names and serves as the counterpart.
        module->setValueNames(0, {"Off", "Half", "Full"});
    });
    engine.setProductName("EngageProduct");
    engine.setPlugInID(definition.plugInID);
    engine.engage();

    EXPECT_EQ(engine.getProcessDescription()->isInstrument, 1);
    EXPECT_EQ(engine.getProcessDescription()->hasModSources, 1);
    // The three objects of a plain engine plus the one module added above.
    EXPECT_EQ(engine.getGlobals()->numObjects, 4);
    const int32_t named = engine.index("Mod", "Named");
    const int32_t plain = engine.index("Mod", "Plain");
    // The index is used for lookups below, so a failed search has to end the test here.
    ASSERT_GE(named, 0);
    // Published integers with value names show their names.
    EXPECT_EQ(engine.getParamInfo(named, false)->unitKind, kConvCustom);
    EXPECT_EQ(engine.getParamInfo(plain, false)->unitKind, kConvGeneric);
    EXPECT_STREQ(engine.getValueText(named, 0).value, "Off");
    // The name "Mod: Module" has two parts, and both are searched for: "Module" finds the object,
    // "Mod" finds its table index.
    EXPECT_STREQ(engine.findObjectByName("Module")->getName(), "Mod: Module");
    EXPECT_EQ(engine.getModuleObject(engine.findModuleIndex("Mod")), module);
}

TEST(Engage, TheParameterNameCheck) {
    // Duplicate names, a module under a module and value addresses outside
    // the circuit's state are logged; nothing stops the engagement.
    struct Stray : RecordingModule {
        using RecordingModule::RecordingModule;
        // Sends two value addresses outside the circuit's state: "Low" (0) to the start of the
        // shared block, which is reported as below it, and "High" (1) to the static state, which
        // is reported as beyond it. While there is no shared block yet, index 0 falls back to the
        // base class.
        void* getParameterPointer(int32_t i) override {
            if (i == 0 && getEngine()->getGlobals()) return getEngine()->getGlobals();
            if (i == 1) return getStaticState();
            return RecordingModule::getParameterPointer(i);
        }
    };
    StderrFile log;
    EngagedEngine engine([](EngagedEngine& e) {
        // Both parameters carry the short name "A" and the long name "Same". The pair must give
        // one line for each kind of name, not one line per parameter.
        auto* twin = e.add(new RecordingModule(&e, "Twin: Twin", {floatParam("A", "Same", 0, 1, 0),
                                                                   floatParam("A", "Same", 0, 1, 0)}));
        // The inner module has no parameters of its own; it is there only for its place below
        // another module.
        twin->add(new RecordingModule(&e, "Inner: Inner", {}));
        e.add(new Stray(&e, "Stray: Stray", {floatParam("Low", "Low", 0, 1, 0, 0x8),
                                             floatParam("High", "High", 0, 1, 0, 0x8)}));
    });
    engine.engage();
    // One copy of the log is taken, so all the counts below look at the same text.
    const std::string text = log.text();
    EXPECT_EQ(countOf(text, "ERROR! parameter name Same in module Twin: Twin is not unique"), 1);
    EXPECT_EQ(countOf(text, "ERROR! parameter short name A in module Twin: Twin is not unique"), 1);
    EXPECT_EQ(countOf(text, "ALERT! Object Inner: Inner has parameter struct in main: Main Output but isn't a "
                            "OX_TYPE_AudioProxy"),
              1);
    EXPECT_EQ(countOf(text, "ALERT! Parameter Stray:Low points below Param Struct"), 1);
    EXPECT_EQ(countOf(text, "ALERT! Parameter Stray:High points beyond Param Struct"), 1);
    EXPECT_EQ(countOf(text, "not a circuit and has no parent"), 0);
    EXPECT_EQ(countOf(text, "iCom"), 0) << "the messaging object keeps its parameters in its parent";
    // State 2 shows that the engagement ran to its end in spite of the errors logged above.
    EXPECT_EQ(engine.getEngageState(), 2);
}

TEST(Engage, TheIdleTimerRunsOnTheEngagingThreadsLoop) {
    int ticks = 0;
    // A lambda without captures converts to a plain function pointer, so the counter has to travel
    // through the context argument.
    auto counter = [](void* context) { ++*static_cast<int*>(context); };
    {
        EngagedEngine engine;
        engine.setHostCallback2(counter, &ticks);
        engine.engage();
        // The first tick is due at once.
        platform::runloop::RunLoop::current()->runOnce();
        EXPECT_EQ(ticks, 1);
        EXPECT_EQ(engine.countHost(11), 1);
        engine.disengage();
        engine.disengage();
        // The loop keeps running after the engine was disengaged. A timer that was still installed
        // would push the count above 1.
        platform::runloop::RunLoop::current()->runFor(0.12);
        EXPECT_EQ(ticks, 1);
    }
    {
        // An engine deleted without disengaging leaves no timer behind.
        auto* engine = new EngagedEngine;
        // The counter is shared with the block above and already stands at 1, so the final check
        // for 1 means that this engine never ticked.
        engine->setHostCallback2(counter, &ticks);
        engine->engage();
        // The engine goes away before the loop runs, while its first tick is already due. A timer
        // left behind would fire in the next call and reach into a deleted engine.
        delete engine;
        platform::runloop::RunLoop::current()->runFor(0.12);
        EXPECT_EQ(ticks, 1);
    }
}

TEST(AudioBuffer, RowsAreAlignedAndApart) {
    // Five floats take 20 bytes, which is no multiple of 16. Rows packed end to end would fail the
    // alignment check, so the sizes force padding between them.
    OX_AudioBuffer buffer(5, 3, 44100);
    ASSERT_NE(buffer.getChannels(), nullptr);
    EXPECT_EQ(buffer.getNumFrames(), 5);
    EXPECT_EQ(buffer.getNumChannels(), 3);
    EXPECT_EQ(buffer.getSampleRate(), 44100);
    const auto* table = reinterpret_cast<const uint8_t*>(buffer.getChannels());
    // The end of the table of three row pointers. Samples that began before it would overwrite the
    // pointers.
    const uint8_t* tableEnd = table + 3 * sizeof(float*);
    for (int32_t c = 0; c < 3; ++c) {
        float* row = buffer.getChannel(c);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(aligned16(row));
        EXPECT_GE(reinterpret_cast<const uint8_t*>(row), tableEnd);
        if (c > 0) {
            // The pointers count in floats, so a distance of at least 5 means that the previous
            // row's frames end before this row begins.
            EXPECT_GE(row, buffer.getChannel(c - 1) + 5);
        }
        // Zeros are checked before this row is written but after the earlier rows were filled, so
        // an overlap would show up as a value other than zero.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(row[i], 0.0f);
        // Each sample gets a value of its own: channel 2, frame 1 holds 2 * 10 + 1 = 21, which is
        // looked up again after the move.
        for (int i = 0; i < 5; ++i) row[i] = static_cast<float>(c * 10 + i);
    }
    EXPECT_EQ(buffer.getChannel(3), nullptr);
    EXPECT_EQ(buffer.getChannel(-1), nullptr);
    // Reads the last frame of each row once all rows are written. The values must still be 4, 14
    // and 24.
    for (int32_t c = 0; c < 3; ++c) EXPECT_EQ(buffer.getChannel(c)[4], static_cast<float>(c * 10 + 4));

    OX_AudioBuffer other(7, 1, 48000);
    // The target already holds a 7 by 1 buffer, so the move has to replace its size, rate and
    // samples. The source must end up empty, with no table and zero counts.
    other = std::move(buffer);
    EXPECT_EQ(other.getNumFrames(), 5);
    EXPECT_EQ(other.getNumChannels(), 3);
    EXPECT_EQ(other.getSampleRate(), 44100);
    EXPECT_EQ(other.getChannel(2)[1], 21.0f);
    EXPECT_EQ(buffer.getChannels(), nullptr);
    EXPECT_EQ(buffer.getNumChannels(), 0);
    EXPECT_EQ(buffer.getNumFrames(), 0);

    const OX_AudioBuffer empty(0, 0, 44100);
    EXPECT_EQ(empty.getChannels(), nullptr);
    StderrFile log;
    // A negative frame count gives a buffer without channels and an error in the log, whereas the
    // 0 by 0 buffer above is a valid empty one.
    const OX_AudioBuffer refused(-1, 2, 44100);
    EXPECT_EQ(refused.getChannels(), nullptr);
    EXPECT_NE(log.text().find("ERROR: OX_AudioBuffer"), std::string::npos);
}

// The idle tick pumped by hand: latency reports by the report mask, the
// render watchdog, the meter-hold message, the engine's own messages and
// intercom subjects, and the parameter name maps.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <string>
#include <vector>

#include "EngagedEngineKit.h"
#include "OrvexFrame/engine/OX_StopWatch.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/std/LogCapture.h"

using enginetest::EngagedEngine;
using enginetest::floatParam;
using enginetest::RecordingModule;
using velorin::test::StderrFile;

namespace {

// Counts matches that do not overlap; the needle must not be empty, or the search would never
// advance.
int idleCountOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

struct IdleRig {
    // Runs after both members are initialised, so the engine exists by the time it is engaged. The
    // module is then looked up by the short part of its name, and the cast gives null if the
    // object is of another type.
    IdleRig() {
        engine.engage();
        module = dynamic_cast<RecordingModule*>(engine.findObjectByName("Rec"));
    }
    RecordingModule* module = nullptr;
    EngagedEngine engine{[](EngagedEngine& e) {
        e.add(new RecordingModule(&e, "Rec: Recorder", {floatParam("Cut", "Cutoff", 0, 1, 0),
                                                       floatParam("Res", "Resonance Amount", 0, 1, 0)}));
    }};
};

}  // namespace

TEST(IdleTick, LatencyReportsFollowTheMask) {
    enum Op { Set, Tick, Ticks19, Reset, Transport, BaseLatencyOn };
    struct Case {
        const char* name;
        int32_t mask;
        // The number next to an operation is read only by Set; the other operations ignore it.
        std::vector<std::pair<Op, int32_t>> steps;
        std::vector<int32_t> reports;  // code 3 values, in order
        int32_t ticks;
    };
    // In "every tick", setting 100 again brings no second report, so four ticks give 100 and 90.
    // In "once per second", tick 1 reports 100, the next 19 stay silent and tick 21 reports 90.
    // With mask 24, a new value waits for a reset or a transport change. The base latency case
    // adds 16 to the 100 that was set.
    const Case cases[] = {
        {"every tick", 1, {{Set, 100}, {Tick, 0}, {Tick, 0}, {Set, 100}, {Tick, 0}, {Set, 90}, {Tick, 0}}, {100, 90}, 4},
        {"reset and transport only", 24,
         {{Set, 100}, {Tick, 0}, {Reset, 0}, {Tick, 0}, {Set, 50}, {Tick, 0}, {Transport, 0}, {Tick, 0}},
         {100, 50},
         4},
        {"once per second", 2, {{Set, 100}, {Tick, 0}, {Set, 90}, {Ticks19, 0}, {Tick, 0}}, {100, 90}, 21},
        {"never", 0, {{Set, 100}, {Reset, 0}, {Transport, 0}, {Tick, 0}, {Tick, 0}}, {}, 2},
        {"base latency", 1, {{BaseLatencyOn, 0}, {Set, 100}, {Tick, 0}}, {116}, 1},
    };
    for (const Case& c : cases) {
        // Each case gets a new engine, so no reported value or tick count carries over from the
        // case before.
        EngagedEngine engine;
        engine.engage();
        engine.setReportMask(c.mask);
        for (const auto& [op, value] : c.steps) {
            switch (op) {
                case Set: engine.setLatency(value); break;
                case Tick: engine.processIdleTick(); break;
                case Ticks19:
                    for (int i = 0; i < 19; ++i) engine.processIdleTick();
                    // After these 19 ticks there must still be only the report from the first
                    // tick, although the latency has changed to 90 since.
                    EXPECT_EQ(engine.hostValues(3).size(), 1u) << c.name;
                    break;
                case Reset: engine.reset(); break;
                case Transport: engine.flagTransportChanged(); break;
                case BaseLatencyOn: engine.setPreferenceValue(1, 1); break;
            }
        }
        EXPECT_EQ(engine.hostValues(3), c.reports) << c.name;
        // Host code 11 arrives once per tick, whatever the mask says about latency.
        EXPECT_EQ(engine.countHost(11), c.ticks) << c.name;
    }
}

TEST(IdleTick, TreeLatencyIdleCallbackAndMeterHold) {
    IdleRig rig;
    EngagedEngine& engine = rig.engine;
    int idles = 0;
    engine.setHostCallback2([](void* n) { ++*static_cast<int*>(n); }, &idles);
    // The latency is set on the module, not on the engine. The first tick reports before it
    // gathers the tree's latency, so the 32 goes out with the second.
    rig.module->setLatency(32);
    engine.processIdleTick();
    EXPECT_TRUE(engine.hostValues(3).empty()) << "the change is found after this tick's report";
    engine.processIdleTick();
    EXPECT_EQ(engine.hostValues(3), std::vector<int32_t>{32});
    EXPECT_EQ(engine.getLatency(), 32);
    EXPECT_EQ(idles, 2);
    EXPECT_EQ(engine.countHost(11), 2);

    engine.setOutputPeakHoldAge(400.0f);
    // Two ticks follow a single change of the hold age, and the module must get message 7 only
    // once.
    engine.processIdleTick();
    engine.processIdleTick();
    EXPECT_EQ(rig.module->receivedCount(7), 1);
}

TEST(IdleTick, TheRenderWatchdogAlertsOncePerProcess) {
    EngagedEngine first;
    EngagedEngine second;
    first.engage();
    second.engage();
    StderrFile log;
    // Both engines share one log, and each ticks twice with an overdue render. A single alert in
    // total shows that neither a further tick nor a second engine repeats it.
    for (EngagedEngine* engine : {&first, &second}) {
        engine->processIdleTick();  // not running: nothing
        // Puts the start of a render into the past instead of waiting for it. No end is measured,
        // so the next tick finds a render that is still running and over the 2 second limit.
        engine->getStopWatch()->measureAt(OX_StopWatch::kStart, 0, 48000.0, OX_StopWatch::now() - 3000000000ull);
        engine->processIdleTick();
        engine->processIdleTick();
    }
    EXPECT_EQ(idleCountOf(log.text(), "ALERT: Render longer than 2 sec. Crash?"), 1);
}

TEST(EngineMessages, RenderModeAndNumberedMessages) {
    IdleRig rig;
    EngagedEngine& engine = rig.engine;
    StderrFile log;
    engine.setRenderMode(1);
    // Setting the same mode again must change nothing: the module gets message 111 once and the
    // log has one line.
    engine.setRenderMode(1);
    EXPECT_EQ(engine.getRenderMode(), 1);
    EXPECT_EQ(rig.module->receivedCount(111), 1);
    EXPECT_EQ(idleCountOf(log.text(), "OX_Message_RenderModeChanged! 1"), 1);

    // Message 192 from a module is passed on to the host as code 8.
    rig.module->send(0, 192, 0, nullptr);
    EXPECT_EQ(engine.countHost(8), 1);

    OX_Globals* g = engine.getGlobals();
    // Both values differ from what message 83 leaves behind. With swing sync on, the origin takes
    // the current quarter, 7.5, and the position goes from 3.0 to 0; with sync off, the origin
    // stays at 0.
    g->currentQuarter = 7.5;
    g->swingPosition = 3.0;
    g->swingSync = 0;
    rig.module->send(0, 83, 0, nullptr);
    EXPECT_EQ(g->swingOrigin, 0.0) << "no swing sync";
    g->swingSync = 1;
    rig.module->send(0, 83, 0, nullptr);
    EXPECT_EQ(g->swingOrigin, 7.5);
    EXPECT_EQ(g->swingPosition, 0.0);

    int data = 0;
    rig.module->send(0, 33, 0, &data);
    // Message 66 carries the same pointer as 33, yet the engine must record null for it.
    rig.module->send(0, 66, 0, &data);
    EXPECT_EQ(engine.objectData, (std::vector<void*>{&data, nullptr}));
    // A writable array, because the message takes a plain void pointer and a string literal would
    // not convert to one.
    char text[] = "state";
    rig.module->send(0, 198, 0, text);
    EXPECT_EQ(engine.initStates, std::vector<std::string>{"state"});
}

TEST(EngineMessages, InterComSubjectsForTheEngine) {
    IdleRig rig;
    EngagedEngine& engine = rig.engine;
    using Pair = std::pair<std::string, std::string>;

    // The text names the receiver, the subject and the value in turn. The value is split at its
    // first colon only, so "On:really" stays whole.
    engine.sendToEngine("\\@AudioMan\\#COM_SET_AUDIO_PREF\\+Base Latency:On:really");
    EXPECT_EQ(engine.preferencesSet, (std::vector<Pair>{{"Base Latency", "On:really"}}));
    StderrFile log;
    engine.sendToEngine("\\@AudioMan\\#COM_SET_AUDIO_PREF\\+NoColon");
    EXPECT_NE(log.text().find("error: OX_PreferencesAudio::decodeIntercomMessage no delimiter ':' found"),
              std::string::npos);
    // The message without a colon is logged and sets nothing, so the entry from above is still the
    // only one.
    EXPECT_EQ(engine.preferencesSet.size(), 1u);

    engine.sendToEngine("\\@AudioMan\\#PRESET_CHANGED_VIA_GUI\\+");
    EXPECT_EQ(rig.module->receivedCount(91), 1);

    engine.sendToEngine("\\@AudioMan\\#SET_PLUGIN_INIT_STATE\\+#pgm=init");
    // The text goes both to the engine and to its modules, so both lists must hold it.
    EXPECT_EQ(engine.initStates, std::vector<std::string>{"#pgm=init"});
    EXPECT_EQ(rig.module->initStates, std::vector<std::string>{"#pgm=init"});

    engine.sendToEngine("\\@AudioMan\\#UNKNOWN_SUBJECT\\+x");
    // A subject the engine does not know produces no answer.
    EXPECT_TRUE(engine.collect().empty());

    // Without the product's data folders the editor is warned.
    engine.sendToEngine("\\@AudioMan\\#COM_VIEW_INITIALIZED\\+");
    // The warning depends on the folders being absent, so this check has to come before the loop
    // that creates them. Collecting also empties the list; the last check relies on that.
    EXPECT_EQ(engine.collect(),
              std::vector<std::string>{
                  "\\@ViewMan\\#COM_WARNING_DIALOG\\+Plugin data could not be found. Did the Installation go wrong?"});
    const OX_ProcessDescription* d = engine.getProcessDescription();
    // The names come from the engine's own description, so the folders made below belong to the
    // product it looks for.
    const OX_ProductInfo product = makeProductInfo(d->productTitle, d->makerName, d->productName, d->componentName);
    for (int kind : {OX_FolderKind::ProductData, OX_FolderKind::MakerSupport}) {
        const auto folder =
            SFindDirectoryForProduct(kind, OX_FolderDomain::Local, &product, OX_FolderCreate::CreateMissing);
        ASSERT_TRUE(folder.has_value());
        ASSERT_TRUE(boost::filesystem::is_directory(*folder));
    }
    engine.sendToEngine("\\@AudioMan\\#COM_VIEW_INITIALIZED\\+");
    EXPECT_TRUE(engine.collect().empty());
}

TEST(EngineMessages, NameMaps) {
    EngagedEngine engine([](EngagedEngine& e) {
        auto* filter = e.add(new RecordingModule(
            &e, "Flt: Filter", {floatParam("Cut", "Cutoff", 0, 1, 0), floatParam("Res", "Resonance Amount", 0, 1, 0)}));
        filter->nameList = {"Cutoff", "Resonance"};
        filter->nameMap = {{"Drive", "Drv"}};
        // A second module with the same long name, "Filter". Its name list is left out of the
        // module map in favour of the first one's, but its "Mix" entry still joins the parameter
        // map.
        auto* twin = e.add(new RecordingModule(&e, "Flt2: Filter", {}));
        twin->nameList = {"ignored"};
        twin->nameMap = {{"Mix", "Mx"}};
    });
    engine.engage();

    const auto modules = engine.buildModuleNameMap();
    ASSERT_EQ(modules.count("Filter"), 1u);
    EXPECT_EQ(modules.at("Filter"), (std::vector<std::string>{"Cutoff", "Resonance"}));
    EXPECT_EQ(modules.count("Main Output"), 1u);

    StderrFile log;
    // The lookups cover four ways out: "Drive" is found in the module's name map, "Cut" gives the
    // parameter's long name, "Res" keeps its short name because "Resonance Amount" is too long,
    // and an unknown module returns the name it was asked for. The last two also write to the log.
    EXPECT_EQ(engine.getParamStr8("Filter", "Drive"), "Drv");
    EXPECT_EQ(engine.getParamStr8("Filter", "Cut"), "Cutoff");
    EXPECT_EQ(engine.getParamStr8("Filter", "Res"), "Res");
    EXPECT_EQ(engine.getParamStr8("Nothing", "Cut"), "Cut");
    const std::string text = log.text();
    EXPECT_EQ(idleCountOf(text, "WARNING: OX_AudioMan::getParamStr8 -> orig param name too long Resonance Amount"), 1);
    EXPECT_EQ(idleCountOf(text, "ERROR: OX_AudioMan::getParamStr8 -> module not found for long name Nothing"), 1);

    const auto names = engine.takeParameterNameMap(engine.buildParameterNameMap());
    using Key = std::pair<std::string, std::string>;
    // Only the modules' name map entries are in here, one from each "Filter". Keys pair the
    // module's long name with the parameter name, so "Cut" and "Res" do not appear.
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(names.at(Key("Filter", "Drive")), "Drv");
    EXPECT_EQ(names.at(Key("Filter", "Mix")), "Mx");
    EXPECT_TRUE(engine.getParameterGroups().empty());
    EXPECT_TRUE(engine.getParameterList().empty());
}

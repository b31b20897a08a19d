// The CLAP editor bridge against a real instance in the recording host:
// edits become events of the instance's output stream (gathered per tick,
// immediate ones at once, nothing dropped when the host never flushes),
// pending values, resizing, presets, state and inter-component messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "OX_CLAP/OX_CLAP_View_Interface.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"

// Named, not anonymous: the test program is built in unity batches.
namespace clap_view_interface_test {

namespace {

using clap_test::Rig;

// One instance with its editor bridge and a headless view manager.
struct Editor {
    // Declared first, so it is destroyed last: the bridge is built on rig.plugin and the view
    // manager on the bridge, and both are gone before the rig's own destructor runs.
    Rig rig;
    std::unique_ptr<OX_CLAP_View_Interface> bridge;
    std::unique_ptr<OX_ViewMan> vm;
    explicit Editor(claphost::HostOptions options = {}) : rig(std::move(options)) {
        bridge = std::make_unique<OX_CLAP_View_Interface>(rig.plugin);
        vm = std::make_unique<OX_ViewMan>(bridge.get());
    }
    ~Editor() {
        // beforeDelete() runs while view manager and bridge both still exist. The view manager
        // then goes first, because it was given a raw pointer to the bridge.
        vm->beforeDelete();
        vm.reset();
        bridge.reset();
    }
    int32_t index(const char* module, const char* name) { return rig.engine().findParameterIndex(module, name); }
    int32_t byShortName(const char* name) { return rig.engine().findParameterByShortName(name)->ParamID; }
    // The host knows a parameter by its automationIndex, while the bridge and the engine calls
    // here take the engine's own index. Expected event texts must use this id.
    clap_id id(int32_t index) { return static_cast<clap_id>(rig.engine().getParamInfo(index, false)->automationIndex); }
    void set(int32_t index, float value) { bridge->view_setParameter(index, &value); }
    // The float is copied out of its cell at once, because cells are reused after 1000 calls of
    // getParameterValue().
    float shown(int32_t index) { return *static_cast<const float*>(bridge->getParameterValue(index)); }
    // One flush of the host: the events the instance sends it, as text.
    std::vector<std::string> flush() {
        // The input list is empty, so the flush changes nothing from the host's side and only
        // carries what the instance has queued.
        claphost::EventList none;
        rig.host->flushParams(none);
        std::vector<std::string> events;
        const claphost::OutputEvents& out = rig.host->outputEvents();
        for (uint32_t i = 0; i < out.size(); ++i) {
            const clap_event_header_t* e = out.get(i);
            // Only value and gesture events are turned into text; other event types are skipped
            // and do not show up in the comparisons.
            if (e->type == CLAP_EVENT_PARAM_VALUE) {
                const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
                char text[64];
                std::snprintf(text, sizeof text, "value %u %g", v->param_id, v->value);
                events.emplace_back(text);
            } else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) {
                const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(e);
                events.push_back((e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin " : "end ") +
                                 std::to_string(g->param_id));
            }
        }
        return events;
    }
};

// Must use the same format as Editor::flush(), since the tests compare text. %g keeps six
// significant digits, so both sides are rounded alike: id 7 with 50.0 gives "value 7 50".
std::string valueEvent(clap_id id, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "value %u %g", id, value);
    return text;
}

TEST(ClapViewInterface, InitialisationCopiesTheEngineTables) {
    Editor e;
    OX_CLAP_View_Interface& b = *e.bridge;
    EXPECT_TRUE(b.getIsInitialized());
    Velorin_AudioMan& engine = e.rig.engine();
    ASSERT_EQ(b.getNumParameters(), engine.getNumParameters(false));
    ASSERT_EQ(b.getNumModules(), engine.getNumModules());
    for (int32_t m = 0; m < b.getNumModules(); ++m) {
        const OX_ModuleTableEntry* entry = b.getModuleInfo(m);
        ASSERT_NE(entry, nullptr);
        // Compares the text, so the bridge may hold a copy of the table rather than the engine's
        // own pointers.
        EXPECT_STREQ(entry->shortId, engine.getModuleTableEntry(m)->shortId);
        EXPECT_TRUE(static_cast<uint32_t>(entry->inheritedId) & 0x100u) << "every module starts active";
    }
    // Every automatable index maps back to its parameter, complex ones to none.
    const int32_t automatable = engine.getNumParameters(true);
    for (int32_t a = 0; a < automatable; ++a) {
        const ParamInfo* info = b.getParamInfo(a, true);
        if (!info) continue;
        EXPECT_EQ(info->automationIndex, a);
        EXPECT_NE(info->baseKind(), ParamInfo::kComplex);
    }
    // An index past the last automatable one yields null rather than a neighbouring entry.
    EXPECT_EQ(b.getParamInfo(automatable + 5, true), nullptr);
    EXPECT_GT(b.getNumModSources(), 1) << "the modulation sources are listed";
    EXPECT_EQ(b.findParameter("PCore", "PFile")->ParamID, engine.findParameterIndex("PCore", "PFile"));
    EXPECT_TRUE(e.rig.host->violations().empty());
}

TEST(ClapViewInterface, AKnobDragSendsItsLastValueOncePerTick) {
    Editor e;
    const int32_t cutoff = e.index("Filt1", "Cutoff");
    const clap_id id = e.id(cutoff);
    // Drains whatever construction queued, so the exact event lists and the flush count below
    // cover this drag only.
    e.flush();
    const int32_t flushesBefore = e.rig.host->requestFlush.load();
    e.bridge->setParameterGesture(cutoff, true);
    // No tick runs between the 50 edits, so they are gathered into one pending value, and only the
    // last, 50, is sent.
    for (int i = 1; i <= 50; ++i) e.set(cutoff, static_cast<float>(i));
    e.bridge->setParameterGesture(cutoff, false);
    // The cell is filled from the pending value here: the engine sees the edit only once a tick
    // has queued it and a flush has carried it over.
    EXPECT_EQ(e.shown(cutoff), 50.0f) << "the user's value shows while the engine has not taken it";
    EXPECT_EQ(e.flush(), std::vector<std::string>{"begin " + std::to_string(id)}) << "the begin goes at once";

    // The tick releases the gathered value and then the held-back end. Had the end gone out at
    // once like the begin, the host would see the value arrive outside its gesture.
    e.bridge->onViewTimer();
    EXPECT_EQ(e.flush(), (std::vector<std::string>{valueEvent(id, 50), "end " + std::to_string(id)}));
    // The same flush that reports the value to the host also hands it to the engine.
    EXPECT_FLOAT_EQ(e.rig.engine().getParameterValue(cutoff, false), 50.0f);
    EXPECT_EQ(e.rig.host->requestFlush.load() - flushesBefore, 2) << "one for the begin, one for the tick";
    // A second tick is needed: only now does the bridge find the engine's value equal to the
    // pending one and drop the entry.
    e.bridge->onViewTimer();
    EXPECT_EQ(e.bridge->getPendingValueCount(), 0u) << "the engine took the value over";
    EXPECT_TRUE(e.flush().empty());

    // A value equal to the engine's records nothing pending.
    e.set(cutoff, 50.0f);
    EXPECT_EQ(e.bridge->getPendingValueCount(), 0u);
    EXPECT_TRUE(e.rig.host->violations().empty()) << e.rig.host->violations().front();
}

TEST(ClapViewInterface, ImmediateParametersGoOneEventPerChange) {
    Editor e;
    const int32_t note = e.byShortName("RNote");
    const int32_t velocity = e.byShortName("RVel");
    const ParamInfo* info = e.bridge->getParamInfo(note, false);
    ASSERT_TRUE(info->isImmediate());
    e.flush();
    // Taken after the flush, so the difference below counts the three edits alone.
    const int32_t flushes = e.rig.host->requestFlush.load();
    e.set(note, 60);
    e.set(velocity, 100);
    // The second change of the same parameter must not replace the first, as it would for a
    // gathered one. Three edits without a tick therefore make three flush requests, not two or
    // none.
    e.set(note, 62);
    EXPECT_EQ(e.rig.host->requestFlush.load() - flushes, 3) << "each change is queued and flushed at once";
    claphost::EventList none;
    e.rig.host->flushParams(none);
    // Not automatable: no host events, but each change reached the engine in order.
    EXPECT_EQ(e.rig.engine().getParameterValue(note, false), 62.0f);
    EXPECT_EQ(e.rig.engine().getParameterValue(velocity, false), 100.0f);
    EXPECT_EQ(e.bridge->getBacklogSize(), 0u);
}

TEST(ClapViewInterface, AHostThatNeverFlushesLosesNothing) {
    Editor e;
    // More parameters than the ring holds, each changed between ticks.
    std::vector<int32_t> targets;
    const int32_t n = e.bridge->getNumParameters();
    for (int32_t i = 0; i < n && targets.size() < 300; ++i) {
        const ParamInfo* p = e.bridge->getParamInfo(i, false);
        // Each condition serves a later check: automatable parameters produce host events,
        // continuous ones keep fractional values unrounded, non-immediate ones wait for the tick,
        // and a real range makes the two rounds' values differ.
        if (!(p->flags & ParamInfo::kFlagAutomatable) || p->baseKind() != ParamInfo::kContinuous ||
            p->isImmediate() || !(p->maxValue > p->minValue))
            continue;
        targets.push_back(i);
    }
    // Two ticks of them outgrow the ring (255 events).
    ASSERT_GT(targets.size(), 128u);
    // Round 0 sets a quarter of the range and round 1 three quarters: for a range of 0 to 100 that
    // is 25, then 75. The value found at the end thus tells which round it came from.
    auto valueFor = [&](int32_t index, int round) {
        const ParamInfo* p = e.bridge->getParamInfo(index, false);
        return p->minValue + (p->maxValue - p->minValue) * (round == 0 ? 0.25f : 0.75f);
    };
    // Nothing is flushed between the rounds, so the second tick meets a ring still filled by the
    // first and the surplus has to wait in the backlog.
    for (int round = 0; round < 2; ++round) {
        for (int32_t index : targets) e.set(index, valueFor(index, round));
        e.bridge->setParameterGesture(targets[0], true);
        e.bridge->setParameterGesture(targets[0], false);
        e.bridge->onViewTimer();
    }
    EXPECT_GT(e.bridge->getBacklogSize(), 0u);
    // The host flushes at last: every parameter arrives with its last value.
    std::vector<std::string> all;
    // Each flush empties the ring and the following tick refills it from the backlog. The first
    // pass runs regardless, and the limit of ten turns a backlog that does not drain into a failed
    // check below instead of an endless loop.
    for (int pass = 0; pass < 10 && (pass == 0 || e.bridge->getBacklogSize() > 0); ++pass) {
        for (const std::string& event : e.flush()) all.push_back(event);
        e.bridge->onViewTimer();
    }
    // The loop ends right after a tick, which may have moved the last of the backlog into the
    // ring, so one more flush collects it.
    for (const std::string& event : e.flush()) all.push_back(event);
    EXPECT_EQ(e.bridge->getBacklogSize(), 0u);
    for (int32_t index : targets) {
        // Only the round 1 value is required. It must appear among the host's events, and the
        // engine must hold it as well.
        const std::string last = valueEvent(e.id(index), valueFor(index, 1));
        EXPECT_NE(std::find(all.begin(), all.end(), last), all.end()) << index;
        EXPECT_FLOAT_EQ(e.rig.engine().getParameterValue(index, false), valueFor(index, 1));
    }
    const std::string begin = "begin " + std::to_string(e.id(targets[0]));
    const std::string end = "end " + std::to_string(e.id(targets[0]));
    EXPECT_EQ(std::count(all.begin(), all.end(), begin), std::count(all.begin(), all.end(), end))
        << "gestures stay paired";
    EXPECT_FALSE(e.rig.host->logContains("Parameter changes via GUI will be dropped"));
}

TEST(ClapViewInterface, APendingValueTheEngineRoundsAwayIsRetired) {
    Editor e;
    int32_t octave = -1;
    for (int32_t i = 0; i < e.bridge->getNumParameters() && octave < 0; ++i) {
        const ParamInfo* p = e.bridge->getParamInfo(i, false);
        // Any integer parameter outside the immediate ones will do, as long as its range spans at
        // least two steps.
        if ((p->flags & ParamInfo::kFlagAutomatable) && p->kind == ParamInfo::kInteger && p->maxValue - p->minValue >= 2 &&
            !p->isImmediate())
            octave = i;
    }
    ASSERT_GE(octave, 0);
    const float engineValue = e.rig.engine().getParameterValue(octave, false);
    e.set(octave, engineValue + 0.2f);  // the engine rounds it back
    e.bridge->onViewTimer();
    e.flush();
    // The engine has already taken the edit and rounded it, say 0.2 back to 0. The two values
    // differ, so the pending one is still shown.
    EXPECT_EQ(e.shown(octave), engineValue + 0.2f);
    // The engine's value will not come to equal the pending one, so age has to retire it.
    // Otherwise the editor would go on showing a value the engine does not hold.
    for (int tick = 0; tick < OX_CLAP_View_Interface::kPendingTicks; ++tick) e.bridge->onViewTimer();
    EXPECT_EQ(e.bridge->getPendingValueCount(), 0u);
    EXPECT_EQ(e.shown(octave), engineValue);
}

TEST(ClapViewInterface, ValueCellsStayValidFor999FurtherCalls) {
    Editor e;
    const int32_t cutoff = e.index("Filt1", "Cutoff");
    const float* first = static_cast<const float*>(e.bridge->getParameterValue(cutoff));
    const float expected = *first;
    // The first cell plus 999 more make the 1000 that must be distinct.
    std::vector<const void*> cells{first};
    for (int i = 0; i < 999; ++i) cells.push_back(e.bridge->getParameterValue(cutoff));
    EXPECT_EQ(*first, expected);
    // std::unique only finds equal neighbours, so the addresses are sorted first; it returns end()
    // only if there was no duplicate.
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(std::unique(cells.begin(), cells.end()), cells.end()) << "1000 distinct cells";
    EXPECT_EQ(e.bridge->getParameterValue(cutoff), first) << "the 1001st call reuses the first cell";
}

TEST(ClapViewInterface, ResizeAsksTheHostFirst) {
    for (bool accept : {true, false}) {
        claphost::HostOptions options;
        options.acceptResize = accept;
        Editor e(options);
        // Counts message 76, which the view manager's object host sends to its objects after an
        // accepted resize, and passes each message on to the base class.
        struct Resized : OX_Object {
            int count = 0;
            intptr_t receive(OX_Object* s, int32_t m, int32_t a, void* d) override {
                if (m == 76) ++count;
                return OX_Object::receive(s, m, a, d);
            }
        } watcher;
        watcher.setHost(e.vm->getObjectHost());
        // Fractional on purpose: the host is asked for whole pixels, cut off rather than rounded
        // (800.7 becomes 800, not 801), while the plugin keeps the exact 800.7 once the host
        // accepts.
        e.bridge->resize(800.7f, 600.2f);
        EXPECT_EQ(e.rig.host->resizeRequests.load(), 1);
        EXPECT_EQ(e.rig.host->requestedWidth, 800u);
        EXPECT_EQ(e.rig.host->requestedHeight, 600u);
        // After a refusal the stored width stays at its initial 0 and the watcher hears nothing.
        EXPECT_EQ(e.rig.plugin->getEditorViewWidth(), accept ? 800.7f : 0.0f);
        EXPECT_EQ(watcher.count, accept ? 1 : 0);
        // Detaches the watcher from the object host while both still exist.
        watcher.setHost(nullptr);
    }
    // Without the host's gui extension the editor resizes itself.
    claphost::HostOptions noGui;
    noGui.offers = claphost::kOfferAll & ~claphost::kOfferGui;
    Editor e(noGui);
    e.bridge->resize(300, 200);
    EXPECT_EQ(e.rig.plugin->getEditorViewHeight(), 200.0f);
}

TEST(ClapViewInterface, PresetFileNamesAndTheNativePresetChunk) {
    struct Case {
        const char* text;
        const char* name;
        const char* extension;
    };
    // The split is at the last dot and the extension keeps that dot, so "a.b.vxp" gives "a.b" and
    // ".vxp". The two-letter ending of "Pad.ab" does not count as an extension and stays in the
    // name.
    for (const Case& c : {Case{"Pad.vxp", "Pad", ".vxp"}, Case{"Pad.ab", "Pad.ab", ""}, Case{"Lead", "Lead", ""},
                          Case{"a.b.vxp", "a.b", ".vxp"}}) {
        const auto [name, extension] = OX_CLAP_View_Interface::splitPresetFileName(c.text);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(extension, c.extension) << c.text;
    }

    Editor e;
    const std::vector<uint8_t> chunk = e.bridge->getNativePresetData(nullptr);
    // Stops the test here if the header is incomplete, since the reads below use fixed offsets
    // without checking the size.
    ASSERT_GT(chunk.size(), OX_CLAP_View_Interface::kNativeHeaderBytes);
    // Reads a 32-bit big-endian number whatever the machine's byte order: bytes 0, 0, 1, 2 give
    // 258.
    auto word = [&](size_t at) {
        return uint32_t(chunk[at]) << 24 | uint32_t(chunk[at + 1]) << 16 | uint32_t(chunk[at + 2]) << 8 | chunk[at + 3];
    };
    const uint32_t n = static_cast<uint32_t>(chunk.size() - OX_CLAP_View_Interface::kNativeHeaderBytes);
    EXPECT_EQ(std::string(chunk.begin(), chunk.begin() + 4), "CcnK");
    // This size leaves out the tag and itself: the state starts at byte 60, and 60 - 8 = 52 header
    // bytes remain to be added to the n bytes of state.
    EXPECT_EQ(word(4), n + 52);
    EXPECT_EQ(std::string(chunk.begin() + 8, chunk.begin() + 12), "FPCh");
    EXPECT_EQ(word(12), 1u);
    EXPECT_EQ(word(16), static_cast<uint32_t>(e.rig.engine().getPlugInID()));
    EXPECT_EQ(word(20), 1u);
    EXPECT_EQ(word(24), static_cast<uint32_t>(e.rig.engine().getNumParameters(true)));
    // The name starts at byte 28 and must end, with its terminator, before the length word at byte
    // 56.
    EXPECT_STREQ(reinterpret_cast<const char*>(chunk.data() + 28), "init") << "no preset list: \"init\"";
    EXPECT_EQ(word(56), n);
    EXPECT_EQ(std::string(chunk.begin() + 60, chunk.begin() + 64), "#OX=") << "the engine's state follows";
}

TEST(ClapViewInterface, StateThroughTheBridgeTellsTheHost) {
    Editor e;
    const std::vector<uint8_t> state = e.bridge->getStateInfo(nullptr);
    ASSERT_FALSE(state.empty());
    const int32_t rescans = e.rig.host->rescanValues.load();
    e.bridge->setStateInfo(state.data(), static_cast<int32_t>(state.size()), nullptr);
    // Loading a state can change any parameter, so the host is asked exactly once to read the
    // values again.
    EXPECT_EQ(e.rig.host->rescanValues.load(), rescans + 1);
    EXPECT_TRUE(e.rig.host->violations().empty());
}

TEST(ClapViewInterface, GesturesNeedTheHostsParamsExtension) {
    claphost::HostOptions options;
    options.offers = claphost::kOfferAll & ~claphost::kOfferParams;
    Editor e(options);
    const int32_t cutoff = e.index("Filt1", "Cutoff");
    e.bridge->setParameterGesture(cutoff, true);
    // Gives a held-back gesture event the chance to go out before the value is set, so its absence
    // below means something.
    e.bridge->onViewTimer();
    e.set(cutoff, 33.0f);
    e.bridge->onViewTimer();
    claphost::EventList none;
    // The flush is started by the host, so it still works although the host does not offer its own
    // params extension to the instance.
    e.rig.host->flushParams(none);
    bool sawGesture = false;
    for (uint32_t i = 0; i < e.rig.host->outputEvents().size(); ++i)
        sawGesture |= e.rig.host->outputEvents().get(i)->type == CLAP_EVENT_PARAM_GESTURE_BEGIN;
    EXPECT_FALSE(sawGesture);
    EXPECT_FLOAT_EQ(e.rig.engine().getParameterValue(cutoff, false), 33.0f) << "values still travel";
}

// A GUI object whose message handling makes the engine queue another message
// for the editor.
class Echo : public OX_ViewControl {
public:
    Echo(OX_ViewMan* vm, Velorin_AudioMan* engine) : OX_ViewControl(vm, OX_Rect{0, 0, 5, 5}), engine(engine) {
        // The name is the address: messageToInterCom("Echo", ...) reaches this control through it.
        setName("Echo");
    }
    const char* getTypeName() override { return "Echo"; }
    void receiveCom(const char* subject, const char* data) override {
        got.push_back(std::string(subject) + "|" + data);
        // Answers the first message only. Answering each one would have every delivery queue
        // another.
        if (got.size() == 1) engine->messageToInterCom("Echo", "again", "2");
    }
    Velorin_AudioMan* engine;
    std::vector<std::string> got;
};

TEST(ClapViewInterface, EngineMessagesReachTheEditorWithoutHoldingTheQueue) {
    Editor e;
    // The echo stands where the bridge looks up named addressees.
    struct Root : OX_ViewControl {
        explicit Root(OX_ViewMan* vm) : OX_ViewControl(vm, OX_Rect{0, 0, 10, 10}) {}
        const char* getTypeName() override { return "Root"; }
    };
    auto* root = new Root(e.vm.get());
    e.vm->addControl(root, nullptr);
    auto* echo = new Echo(e.vm.get(), &e.rig.engine());
    root->addSubControl(echo, OX_ViewControl::kAllLayers, false);
    // Both messages just wait in the engine's queue; the control receives them when
    // receiveInterComMessages() runs.
    e.rig.engine().messageToInterCom("Echo", "first", "1");
    e.rig.engine().messageToInterCom("Echo", "second", "x");
    e.bridge->receiveInterComMessages();
    // Handling "first" queued "again" in the middle of this delivery. It must neither block on the
    // queue nor be delivered in the same call, so exactly two entries are expected.
    EXPECT_EQ(echo->got, (std::vector<std::string>{"first|1", "second|x"})) << "oldest first";
    e.bridge->receiveInterComMessages();
    EXPECT_EQ(echo->got.back(), "again|2") << "queued during delivery, read at the next tick";

    // Editor to engine: the engine delivers at once (an unknown addressee is logged there).
    testing::internal::CaptureStderr();
    e.bridge->sendInterComMessage("Nobody", "hello", "x");
    // Ends the capture before the check, so that a failure message reaches the real stderr.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("addressee not found"), std::string::npos) << log;
}

}  // namespace

}  // namespace clap_view_interface_test

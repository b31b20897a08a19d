// Parameters: the published parameters as the host sees them, value and text
// conversion, flush, automation against the editor's gestures, the engine's
// echo, remote-control pages and preset loading.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "OX_PluginCore/HostParamNameRule.h"
#include "OX_CLAP/OX_CLAP_Remote.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/params/OX_CustomParams.h"
#include "TestEnv.h"

namespace {

using clap_test::Rig;

// Callers use the result without a null check, so these tests need a plug-in that offers the
// params extension.
const clap_plugin_params_t* params(const Rig& rig) { return rig.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS); }

// The published id of a module's parameter.
clap_id idOf(Rig& rig, const char* module, const char* name) {
    const ParamInfo* info = rig.engine().findParameter(module, name);
    EXPECT_NE(info, nullptr) << module << "/" << name;
    // A null check comes first so that an unknown name is reported instead of dereferenced. Both
    // checks are EXPECT because gtest's ASSERT macros return without a value and so can't stand in
    // a function that returns an id.
    EXPECT_TRUE(info && (info->flags & ParamInfo::kFlagAutomatable)) << module << "/" << name;
    // Two numberings are in play: the host side takes this automationIndex, while engine calls and
    // editor events below take the number from findParameterIndex. Don't swap them.
    return info ? static_cast<clap_id>(info->automationIndex) : CLAP_INVALID_ID;
}

double valueOf(const Rig& rig, clap_id id) {
    // NAN equals nothing, itself included, so if get_value fails and leaves v alone, the caller's
    // comparison fails too.
    double v = NAN;
    EXPECT_TRUE(params(rig)->get_value(rig.host->plugin(), id, &v));
    return v;
}

// Calls the flag translation directly on hand-filled descriptions, so no plug-in instance is
// needed and a row can combine bits freely.
TEST(ClapParams, FlagsFollowTheDescription) {
    struct Case {
        int32_t kind;
        // As the rows use them, 0x4 in flags gives automatable and 0x800 read-only. In flags2,
        // 0x20 gives modulatable, and 0xE0, which is 0x20 with 0x40 and 0x80 added, gives the
        // per-key and per-channel flags as well.
        uint32_t flags, flags2;
        // Bypass is recognised from either name and in any letter case: one row has it in the long
        // name as "bYpAsS", another in the short name as "BYPASS".
        const char* longName;
        const char* shortName;
        uint32_t expected;
    } cases[] = {
        {ParamInfo::kInteger, 0, 0, "Mode", "Mode", CLAP_PARAM_IS_STEPPED},
        {ParamInfo::kParamReference, 0, 0, "Source", "Src", CLAP_PARAM_IS_STEPPED},
        {ParamInfo::kContinuous, 0x800, 0, "Level", "Lvl", CLAP_PARAM_IS_READONLY},
        {ParamInfo::kContinuous, 0, 0, "bYpAsS", "Byp", CLAP_PARAM_IS_BYPASS},
        {ParamInfo::kInteger, 0, 0, "Effect off", "BYPASS", CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS},
        {ParamInfo::kContinuous, 0x4, 0, "Cutoff", "Cutoff", CLAP_PARAM_IS_AUTOMATABLE},
        {ParamInfo::kContinuous, 0x4, 0x20, "Cutoff", "Cutoff", CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE},
        {ParamInfo::kContinuous, 0x4, 0xE0, "Cutoff", "Cutoff",
         CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_MODULATABLE | CLAP_PARAM_IS_MODULATABLE_PER_KEY |
             CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL},
        {ParamInfo::kContinuous, 0, 0xE0, "Cutoff", "Cutoff", 0},  // modulation needs automation
    };
    for (const Case& c : cases) {
        // A fresh description for each row, so no field set by one case carries over into the
        // next.
        ParamInfo info;
        info.kind = c.kind;
        info.flags = c.flags;
        info.flags2 = c.flags2;
        std::snprintf(info.longName, sizeof info.longName, "%s", c.longName);
        std::snprintf(info.shortName, sizeof info.shortName, "%s", c.shortName);
        // The whole mask is compared, so a surplus flag fails a row just as a missing one does.
        EXPECT_EQ(OX_CLAP_paramFlags(info), c.expected) << c.longName << " kind " << c.kind;
    }
}

TEST(ClapParams, PublishedParametersWithModuleNames) {
    // Every instance re-reads the stored preferences as it starts, and an
    // editor closing stores its own. The cases below change the choices in
    // memory only, so a preference file an earlier editor of this process
    // left would undo them: start without one.
    for (const char* file : {"com.z-ka.Velorin.Preferences.txt", "com.z-ka.Velorin.UIprefs.txt"})
        std::filesystem::remove(velorin::test::homeRoot() + "/home/.local/share/z-ka/" + file);
    Rig rig;
    const clap_plugin_t* p = rig.host->plugin();
    const uint32_t count = params(rig)->count(p);
    // The true argument asks the engine for the number of published parameters, which is what the
    // host may enumerate.
    ASSERT_EQ(count, static_cast<uint32_t>(rig.engine().getNumParameters(true)));
    ASSERT_GT(count, 0u);
    for (uint32_t i = 0; i < count; ++i) {
        clap_param_info_t info{};
        ASSERT_TRUE(params(rig)->get_info(p, i, &info));
        EXPECT_EQ(info.id, i) << "ids are the published indexes";
        EXPECT_LE(info.min_value, info.max_value) << info.name;
        EXPECT_TRUE(info.flags & CLAP_PARAM_IS_AUTOMATABLE) << info.name;
    }
    clap_param_info_t info{};
    // count is one past the last valid index, the first one that must be refused.
    EXPECT_FALSE(params(rig)->get_info(p, count, &info));

    // The name carries the module whatever the preferences say (a host may
    // show the name alone); the module path follows "ShortModuleName", read
    // at init: each instance below takes what was set before it.
    const clap_id cutoff = idOf(rig, "Filt1", "Cutoff");
    // The table covers the four combinations of the two preferences. The expected module changes
    // with shortNames alone: {"YES", "NO"} still gives "Filter1", and {"NO", "YES"} gives "Filt1".
    const struct {
        const char *prefix, *shortNames, *module;
    } cases[] = {{"NO", "NO", "Filter1"}, {"YES", "NO", "Filter1"}, {"YES", "YES", "Filt1"}, {"NO", "YES", "Filt1"}};
    for (const auto& c : cases) {
        // Set through the first rig's engine but read by the instance built next, which works
        // because instances in this process share the preferences.
        rig.engine().setPreference("PrefixParamNamesWithModule", c.prefix);
        rig.engine().setPreference("ShortModuleName", c.shortNames);
        Rig named;
        ASSERT_TRUE(params(named)->get_info(named.host->plugin(), cutoff, &info));
        EXPECT_STREQ(info.name, "Filt1 | Cutoff") << c.prefix << " " << c.shortNames;
        EXPECT_STREQ(info.module, c.module) << c.prefix << " " << c.shortNames;
    }
}

// One naming rule in every format, over all published parameters: a host
// that shows the name without the module path (an automation menu, a
// generic editor) still tells every parameter apart; the ids are those
// hosts knew.
TEST(ClapParams, NamesKeepTheHostNameRule) {
    Rig rig;
    std::map<int32_t, std::string> names;
    for (uint32_t i = 0; i < params(rig)->count(rig.host->plugin()); ++i) {
        clap_param_info_t info{};
        ASSERT_TRUE(params(rig)->get_info(rig.host->plugin(), i, &info));
        // Keyed by the published id, so the shared check can match each name with the engine's
        // parameter of that number.
        names[static_cast<int32_t>(info.id)] = info.name;
    }
    // CLAP_NAME_SIZE counts the terminating zero, so the longest usable name is one character
    // shorter.
    host_names::checkNames(rig.engine(), names, CLAP_NAME_SIZE - 1);
}

TEST(ClapParams, ValuesAndTextsRoundTrip) {
    Rig rig;
    const clap_plugin_t* p = rig.host->plugin();
    const clap_id cutoff = idOf(rig, "Filt1", "Cutoff");
    char text[64] = "";
    // The text is produced by the plug-in and then parsed by it, so the test holds no expectation
    // about units or number format.
    ASSERT_TRUE(params(rig)->value_to_text(p, cutoff, 75.0, text, sizeof text));
    EXPECT_STRNE(text, "");
    double back = NAN;
    ASSERT_TRUE(params(rig)->text_to_value(p, cutoff, text, &back));
    // The tolerance leaves room for digits that the displayed text doesn't carry.
    EXPECT_NEAR(back, 75.0, 0.01) << text;

    // Cut to the host's buffer, always terminated.
    char small[4] = {'x', 'x', 'x', 'x'};
    // Four bytes hold three characters and the terminator. The array was filled with 'x'
    // beforehand, so a zero in the last place can only come from this call.
    ASSERT_TRUE(params(rig)->value_to_text(p, cutoff, 75.0, small, sizeof small));
    EXPECT_EQ(small[3], '\0');
    EXPECT_EQ(std::string(small), std::string(text).substr(0, 3));

    // The refusals follow: no buffer, a buffer of size zero, an id beyond the published ones, a
    // value that isn't a number, and text that can't be parsed. Each must return false rather than
    // write a result.
    EXPECT_FALSE(params(rig)->value_to_text(p, cutoff, 75.0, nullptr, 8));
    EXPECT_FALSE(params(rig)->value_to_text(p, cutoff, 75.0, text, 0));
    EXPECT_FALSE(params(rig)->value_to_text(p, 999999, 75.0, text, sizeof text));
    EXPECT_FALSE(params(rig)->value_to_text(p, cutoff, NAN, text, sizeof text));
    EXPECT_FALSE(params(rig)->text_to_value(p, cutoff, "not a value at all", &back));
    EXPECT_FALSE(params(rig)->text_to_value(p, 999999, "1", &back));
    EXPECT_FALSE(params(rig)->get_value(p, 999999, &back));

    // Values come back limited to the range.
    rig.engine().setParameterValue(rig.engine().findParameterIndex("Filt1", "Cutoff"), false, 40.0f);
    // 40 is exact as a float, so widening it to double loses nothing and a strict comparison
    // holds.
    EXPECT_DOUBLE_EQ(valueOf(rig, cutoff), 40.0);
}

// The instance is never activated, so no process call can carry the changes: flush alone has to
// take in the host's events and the editor's queue, and send the editor's edit out.
TEST(ClapParams, FlushAppliesHostValuesAndTheEditorsEditsWhileInactive) {
    Rig rig;
    const clap_id cutoff = idOf(rig, "Filt1", "Cutoff");
    const clap_id resonance = idOf(rig, "Filt1", "Res");
    claphost::EventList events;
    events.addParamValue(0, cutoff, 90.0);
    events.addParamValue(0, 999999, 1.0);  // unknown: dropped and reported
    rig.plugin->queueGuiParameterEvent({static_cast<uint32_t>(rig.engine().findParameterIndex("Filt1", "Res")), 33.0f,
                                        true, 0, CLAP_EVENT_PARAM_VALUE});
    EXPECT_EQ(rig.host->requestFlush.load(), 1) << "the editor's edit asks for a flush";
    testing::internal::CaptureStderr();
    rig.host->flushParams(events);
    // The report is written to a deferred log, so it has to be drained while stderr is still being
    // captured, or the search below would miss it.
    rig.plugin->drainDeferredLog();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_DOUBLE_EQ(valueOf(rig, cutoff), 90.0);
    EXPECT_DOUBLE_EQ(valueOf(rig, resonance), 33.0) << "an edit made while inactive is not lost";
    // Exactly one event: the host's own 90.0 for the cutoff isn't sent back to it, and the unknown
    // id produces no output. The fatal check also guards the get(0) that follows.
    ASSERT_EQ(rig.host->outputEvents().size(), 1u) << "the edit goes to the host";
    // The cast works because a CLAP event struct starts with its header; the type is verified
    // next.
    const auto* out = reinterpret_cast<const clap_event_param_value_t*>(rig.host->outputEvents().get(0));
    EXPECT_EQ(out->header.type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_EQ(out->param_id, resonance);
    EXPECT_EQ(out->value, 33.0);
    EXPECT_NE(log.find("host automating unknown parameter"), std::string::npos);
    EXPECT_TRUE(rig.host->logContains("host automating unknown parameter"));
}

// While the editor holds a parameter between gesture begin and end, its values win over host
// automation. The test walks through the hold, a competing host value, the release and then
// unpaired gestures.
TEST(ClapParams, HostAutomationWaitsForTheEditorsGestureToEnd) {
    Rig rig;
    const int32_t index = rig.engine().findParameterIndex("Filt1", "Cutoff");
    const clap_id cutoff = idOf(rig, "Filt1", "Cutoff");
    ASSERT_TRUE(rig.host->activate(48000, 1, 64));
    rig.host->setBuffers(2, 0, 64);
    using Gui = OX_CLAP_Plugin::GuiParameterEvent;
    rig.plugin->queueGuiParameterEvent(Gui{static_cast<uint32_t>(index), 0.0f, false, 0, CLAP_EVENT_PARAM_GESTURE_BEGIN});
    rig.plugin->queueGuiParameterEvent(Gui{static_cast<uint32_t>(index), 20.0f, true, 0, CLAP_EVENT_PARAM_VALUE});
    claphost::EventList host;
    // The host's list is still empty here, so the two output events come from the editor's queue
    // alone.
    rig.host->process(64, host);
    ASSERT_EQ(rig.host->outputEvents().size(), 2u);
    EXPECT_EQ(rig.host->outputEvents().get(0)->type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    // A gesture event has a struct of its own, without a value, and the header's size has to match
    // it because hosts copy events by that size.
    EXPECT_EQ(rig.host->outputEvents().get(0)->size, sizeof(clap_event_param_gesture_t));
    EXPECT_EQ(rig.host->outputEvents().get(1)->type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_DOUBLE_EQ(valueOf(rig, cutoff), 20.0);

    host.addParamValue(5, cutoff, 120.0);
    rig.host->process(64, host);
    EXPECT_DOUBLE_EQ(valueOf(rig, cutoff), 20.0) << "the user's drag wins";

    rig.plugin->queueGuiParameterEvent(Gui{static_cast<uint32_t>(index), 0.0f, false, 0, CLAP_EVENT_PARAM_GESTURE_END});
    rig.host->process(64, host);
    EXPECT_DOUBLE_EQ(valueOf(rig, cutoff), 120.0) << "applied once the gesture ended";

    // Gesture mismatches are logged, nothing else.
    testing::internal::CaptureStderr();
    // An empty list keeps the 120.0 of the steps above out of this block.
    claphost::EventList none;
    // The order makes both messages appear in one block: an end with nothing held gives the first,
    // the next begin starts a hold, and the second begin finds it already held.
    rig.plugin->queueGuiParameterEvent(Gui{static_cast<uint32_t>(index), 0.0f, false, 0, CLAP_EVENT_PARAM_GESTURE_END});
    rig.plugin->queueGuiParameterEvent(Gui{static_cast<uint32_t>(index), 0.0f, false, 0, CLAP_EVENT_PARAM_GESTURE_BEGIN});
    rig.plugin->queueGuiParameterEvent(Gui{static_cast<uint32_t>(index), 0.0f, false, 0, CLAP_EVENT_PARAM_GESTURE_BEGIN});
    rig.host->process(64, none);
    rig.plugin->drainDeferredLog();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("GUI wasn't holding param"), std::string::npos);
    EXPECT_NE(log.find("GUI is already holding param"), std::string::npos);
    // gtest evaluates the streamed part only on failure, so front() isn't called on an empty list.
    EXPECT_TRUE(rig.host->violations().empty()) << rig.host->violations().front();
}

// Kept at namespace scope because the clock is a plain function without captures. The test moves
// time by assigning to it.
double gNow = 100.0;
double testClock() { return gNow; }

TEST(ClapParams, EngineChangesEchoToTheHostAfterStartUp) {
    // Must be set before the rig is built, as init is timed by this clock. With init at 100.0, the
    // change at 101.0 comes 1.0 s later, inside the 1.5 s of silence, and the one at 102.0 comes
    // 2.0 s later, outside it.
    gNow = 100.0;
    Rig rig({}, [](OX_CLAP_Plugin& p) { p.setClock(&testClock); });
    const int32_t index = rig.engine().findParameterIndex("Filt1", "Cutoff");
    const clap_id cutoff = idOf(rig, "Filt1", "Cutoff");
    ASSERT_TRUE(rig.host->activate(48000, 1, 64));
    rig.host->setBuffers(2, 0, 64);
    claphost::EventList none;
    auto echoes = [&] {
        uint32_t n = 0;
        for (uint32_t i = 0; i < rig.host->outputEvents().size(); ++i) {
            const auto* e = reinterpret_cast<const clap_event_param_value_t*>(rig.host->outputEvents().get(i));
            if (e->header.type == CLAP_EVENT_PARAM_VALUE && e->param_id == cutoff) {
                // The engine made this change by itself, so the host may show it but is told not
                // to write it as automation. A learned controller's move, tested below, goes out
                // without this flag.
                EXPECT_EQ(e->header.flags, static_cast<uint32_t>(CLAP_EVENT_DONT_RECORD));
                ++n;
            }
        }
        return n;
    };
    // Cleared by hand so that the check after the first callback shows whether an ordinary
    // parameter change touched it.
    rig.engine().getProcessDescription()->restoredOnLoad = 0;
    gNow = 101.0;
    OX_CLAP_Plugin::audioManHostCallback(OX_CLAP_Plugin::kParameterChanged, index, rig.plugin);
    rig.host->process(64, none);
    EXPECT_EQ(echoes(), 0u) << "within 1.5 s of init the host hears nothing";
    EXPECT_EQ(rig.engine().getProcessDescription()->restoredOnLoad, 0) << "only a state load is a restore";

    gNow = 102.0;
    OX_CLAP_Plugin::audioManHostCallback(OX_CLAP_Plugin::kParameterChanged, index, rig.plugin);
    rig.host->process(64, none);
    // One, not two: the change made during the silent time is not held back and delivered late.
    EXPECT_EQ(echoes(), 1u);
}

// A learned MIDI controller is the player's hand on the parameter: each move
// reaches the host in the same block as the parameter's value, to be
// recorded (no "don't record" flag), inside a gesture of its own; while the
// editor holds the parameter, inside the editor's gesture.
TEST(ClapParams, ALearnedControllersMovesReachTheHostToBeRecorded) {
    Rig rig;
    const int32_t index = rig.engine().findParameterIndex("Filt1", "Cutoff");
    const clap_id cutoff = idOf(rig, "Filt1", "Cutoff");
    clap_test::activate(rig);
    // Learning is armed once, before the first message. The first message has to bind the
    // controller and move the parameter together, since the value 64 already expects the full
    // three events.
    rig.engine().setMidiLearnTarget(index);
    struct Seen {
        uint16_t type;
        uint32_t flags;
        double value;
    };
    const auto controller = [&](uint8_t value) {
        claphost::EventList events;
        // 0xB0 is a MIDI control change on the first channel, here for controller 21, placed 7
        // samples into the block.
        events.addMidi(7, 0xB0, 21, value);
        rig.host->process(256, events);
        std::vector<Seen> seen;
        // Events for other parameters are passed over. The output list holds the latest block's
        // events only, otherwise the count of three would grow with each move.
        for (uint32_t i = 0; i < rig.host->outputEvents().size(); ++i) {
            const clap_event_header_t* e = rig.host->outputEvents().get(i);
            if (e->type == CLAP_EVENT_PARAM_VALUE &&
                reinterpret_cast<const clap_event_param_value_t*>(e)->param_id == cutoff) {
                EXPECT_EQ(e->time, 7u) << "at the controller's time";
                seen.push_back({e->type, e->flags, reinterpret_cast<const clap_event_param_value_t*>(e)->value});
            } else if ((e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                       reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id == cutoff) {
                // A gesture event carries no value, so 0.0 just fills the field.
                seen.push_back({e->type, e->flags, 0.0});
            }
        }
        return seen;
    };
    // Neighbouring values differ, and go both up and down, so each message really moves the
    // parameter.
    for (const uint8_t value : {64, 100, 20}) {
        const std::vector<Seen> seen = controller(value);
        ASSERT_EQ(seen.size(), 3u) << "controller value " << int(value);
        EXPECT_EQ(seen[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
        EXPECT_EQ(seen[1].type, CLAP_EVENT_PARAM_VALUE);
        EXPECT_EQ(seen[1].flags, 0u) << "recorded like a knob move";
        // Compared with what the engine holds after the block rather than a fixed number, so the
        // test doesn't depend on how 0 to 127 maps to the parameter's range.
        EXPECT_EQ(seen[1].value, rig.engine().getParameterValue(index, false));
        EXPECT_EQ(seen[2].type, CLAP_EVENT_PARAM_GESTURE_END);
    }
    EXPECT_DOUBLE_EQ(valueOf(rig, cutoff), rig.engine().getParameterValue(index, false));

    using Gui = OX_CLAP_Plugin::GuiParameterEvent;
    rig.plugin->queueGuiParameterEvent(Gui{static_cast<uint32_t>(index), 0.0f, false, 0, CLAP_EVENT_PARAM_GESTURE_BEGIN});
    // The begin gets a block of its own, so the hold is already in force when the controller's
    // message arrives.
    rig.host->process(256, claphost::EventList());
    const std::vector<Seen> held = controller(90);
    ASSERT_EQ(held.size(), 1u) << "no gesture inside the editor's";
    EXPECT_EQ(held[0].flags, 0u);
    // Ends the editor's hold, so the gesture sent to the host is closed before the rig goes away.
    rig.plugin->queueGuiParameterEvent(Gui{static_cast<uint32_t>(index), 0.0f, false, 0, CLAP_EVENT_PARAM_GESTURE_END});
    rig.host->process(256, claphost::EventList());
}

TEST(ClapParams, RemotePagesListAssignedTargetsAndEmptySlots) {
    // The layout is given the addresses of these descriptions, so they have to outlive it.
    ParamInfo targets[3];
    for (int i = 0; i < 3; ++i) {
        targets[i].flags = ParamInfo::kFlagAutomatable;
        targets[i].automationIndex = 10 + i;
    }
    std::vector<OX_ControllerLayoutPage> layout;
    layout.emplace_back("Synth");
    // The section without parameters comes first on purpose: if it were counted, page 0 would be
    // "Empty" instead of "Filter".
    layout.back().getSections().emplace_back("Empty");
    layout.back().getSections().emplace_back("Filter");
    for (ParamInfo& t : targets) layout.back().getSections().back().getParameters().emplace_back("t", &t);
    ASSERT_EQ(OX_CLAP_remotePageCount(layout), 1u) << "pages without targets are not pages";
    clap_remote_controls_page_t page{};
    ASSERT_TRUE(OX_CLAP_fillRemotePage(layout, 0, &page));
    EXPECT_STREQ(page.section_name, "Synth");
    EXPECT_STREQ(page.page_name, "Filter");
    // The id is the position among counted pages, so "Filter" gets 0 although it is the second
    // section.
    EXPECT_EQ(page.page_id, 0u);
    // A page has eight slots. Three targets fill the first with 10, 11 and 12, and the other five
    // must be marked invalid instead of keeping the zeros from page{}, since 0 is a real parameter
    // id.
    const clap_id expected[8] = {10, 11, 12, CLAP_INVALID_ID, CLAP_INVALID_ID,
                                 CLAP_INVALID_ID, CLAP_INVALID_ID, CLAP_INVALID_ID};
    for (int j = 0; j < 8; ++j) EXPECT_EQ(page.param_ids[j], expected[j]) << j;
    EXPECT_FALSE(OX_CLAP_fillRemotePage(layout, 1, &page));

    Rig rig;
    const auto* remote = rig.ext<clap_plugin_remote_controls_t>(CLAP_EXT_REMOTE_CONTROLS);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->count(rig.host->plugin()), 0u) << "the product defines no pages";
    EXPECT_FALSE(remote->get(rig.host->plugin(), 0, &page));
}

TEST(ClapParams, PresetLoadTakesFilesOnly) {
    Rig source;
    int32_t length = 0;
    source.engine().setParameterValue(source.engine().findParameterIndex("Filt1", "Cutoff"), false, 12.0f);
    const char* text = source.engine().getStateInfo(&length, 0, nullptr);
    const std::string path = velorin::test::makeTempDir("preset") + "/Dark.vxp";
    // Copied by the reported length, so the state doesn't need to end in a zero.
    ASSERT_TRUE(velorin::test::writeFile(path, std::string(text, static_cast<size_t>(length))));

    // A second instance, so the 12.0 read below can only have come through the file.
    Rig rig;
    const auto* load = rig.ext<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);
    ASSERT_NE(load, nullptr);
    // The compatibility id must lead to the very same table, so hosts that ask by either name get
    // the same behaviour.
    EXPECT_EQ(rig.ext<void>(CLAP_EXT_PRESET_LOAD_COMPAT), load);
    ASSERT_TRUE(load->from_location(rig.host->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(), nullptr));
    EXPECT_DOUBLE_EQ(valueOf(rig, idOf(rig, "Filt1", "Cutoff")), 12.0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load->from_location(rig.host->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, "x", "key"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the location kind isn't a file on disk"), std::string::npos);
    // A location of the right kind still fails when no file is there.
    EXPECT_FALSE(load->from_location(rig.host->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                     (path + ".missing").c_str(), nullptr));
}

}  // namespace

// The host state text: the program-name line the writer puts first, the
// reader's header search, the restore window and the refusals; the editor's
// last edits in the saved state whether or not the host processes; a
// restore that tells the host nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "ClapTestKit.h"
#include "StateCuts.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {

using clap_test::MemoryIn;
using clap_test::MemoryOut;
using clap_test::Rig;

std::string save(const Rig& rig) {
    MemoryOut out;
    EXPECT_TRUE(rig.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->save(rig.host->plugin(), &out.stream));
    return out.data;
}

bool load(const Rig& rig, const std::string& text) {
    MemoryIn in;
    in.data = text;
    return rig.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->load(rig.host->plugin(), &in.stream);
}

std::string patchText(Rig& rig) {
    int32_t length = 0;
    const char* text = rig.engine().getStateInfo(&length, 0, nullptr);
    return std::string(text, static_cast<size_t>(length));
}

// A controllable clock for the restore window.
double gStateNow = 100.0;
double stateClock() { return gStateNow; }

TEST(ClapState, ProgramNameLineFollowsTheInitializeRules) {
    Rig rig;
    const struct {
        const char* file;
        const char* written;
    } cases[] = {{"", "initialize"},   {".a", "initialize"}, {"..xy", "initialize"},
                 {".abc", ".abc"},     {"Lead", "Lead"},     {"Warm Pad 2", "Warm Pad 2"}};
    for (const auto& c : cases) {
        rig.engine().setPresetNameText(c.file);
        const std::string state = save(rig);
        EXPECT_EQ(state.substr(0, state.find('\n') + 1), std::string("#pgm=") + c.written + "\n") << c.file;
        EXPECT_TRUE(state.substr(state.find('\n') + 1) == patchText(rig)) << "the patch follows the line unchanged";
    }
}

TEST(ClapState, SaveLoadSaveIsByteIdenticalAcrossInstances) {
    Rig a;
    a.engine().setPresetNameText("Glass Bells");
    const std::string first = save(a);
    Rig b;
    ASSERT_TRUE(load(b, first));
    EXPECT_EQ(b.engine().getPresetName(), "Glass Bells");
    EXPECT_TRUE(save(b) == first) << "the second save differs";
    EXPECT_TRUE(a.host->violations().empty());
    EXPECT_TRUE(b.host->violations().empty());
}

TEST(ClapState, HeaderSearchTakesTheNameAndDropsWhatComesBefore) {
    Rig source;
    source.engine().setPresetNameText("FromPatch");
    const std::string patch = patchText(source);

    Rig rig;
    ASSERT_TRUE(load(rig, "junk#pgm=Lead\n" + patch));
    EXPECT_EQ(rig.engine().getPresetName(), "Lead") << "the name of the line wins over the patch's";

    // "#pgm=" without a line feed is no header: the text loads as a patch.
    ASSERT_TRUE(load(rig, patch + "#pgm=Tail"));
    EXPECT_EQ(rig.engine().getPresetName(), "FromPatch");

    // A "#pgm=" line inside the patch is the patch's own text, not a header.
    ASSERT_TRUE(load(rig, patch + "\n#pgm=Inside\n"));
    EXPECT_EQ(rig.engine().getPresetName(), "FromPatch");

    testing::internal::CaptureStderr();
    ASSERT_TRUE(load(rig, "#pgm=\n" + patch));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("CLAP::parseProgramNameHeader: failure due to start >= end"), std::string::npos);
    EXPECT_EQ(rig.engine().getPresetName(), "FromPatch") << "an empty name leaves the patch's";
}

TEST(ClapState, RefusalsLeaveTheEngineUntouched) {
    Rig rig;
    rig.engine().setPresetNameText("Keep");
    const std::string before = save(rig);
    for (const std::string& tiny : {std::string(), std::string("a"), std::string("\0\0\0\0", 4), std::string("#pgm")})
        EXPECT_FALSE(load(rig, tiny)) << tiny.size();

    MemoryIn failing;
    failing.data = before;
    failing.failAt = 4096;
    EXPECT_FALSE(rig.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->load(rig.host->plugin(), &failing.stream));
    EXPECT_EQ(failing.asked.front(), 4096u) << "the stream is read in blocks of 4096 bytes";
    EXPECT_TRUE(save(rig) == before);

    // A host stream that stops taking bytes fails the save.
    MemoryOut stuck;
    stuck.limit = 0;
    EXPECT_FALSE(rig.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->save(rig.host->plugin(), &stuck.stream));
    // One that takes a byte at a time gets everything.
    MemoryOut slow;
    slow.limit = 1;
    ASSERT_TRUE(rig.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->save(rig.host->plugin(), &slow.stream));
    EXPECT_TRUE(slow.data == before);
}

// Random bytes from a fixed seed.
std::string randomBytes(size_t n, uint32_t seed) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    return bytes;
}

// A state that holds no patch of this product is refused before the engine
// sees it: the load fails, the log says why, and the instance keeps its patch,
// its name and its project flag. A state far larger than any patch is refused
// while it is read.
TEST(ClapState, GarbageForeignAndOversizedStatesAreRefused) {
    Rig source;
    const std::string patch = patchText(source);
    const size_t header = patch.find("#OX=Velorin\n");
    ASSERT_NE(header, std::string::npos);
    std::string foreign = patch, headless = patch;
    foreign.replace(header, 11, "#OX=Other");
    headless.erase(header, 12);

    Rig rig;
    int32_t index = -1;
    for (int32_t i = 0; i < rig.engine().getNumParameters(true) && index < 0; ++i)
        if (const ParamInfo* p = rig.engine().getParamInfo(i, true);
            p && p->baseKind() == ParamInfo::kContinuous && p->minValue < p->maxValue)
            index = i;
    ASSERT_GE(index, 0);
    rig.engine().setParameterValue(index, true, rig.engine().getParamInfo(index, true)->maxValue);  // not the default
    rig.engine().setPresetNameText("Keep");
    const std::string before = save(rig);
    OX_ProcessDescription* description = rig.engine().getProcessDescription();

    const struct {
        const char* what;
        std::string text;
        const char* why;
    } cases[] = {
        {"garbage", "hello world garbage", "holds no patch"},
        {"random bytes", randomBytes(50000, 7), "holds no patch"},
        {"a binary prefix and garbage", std::string("ab\0\x01hello world", 15), "holds no patch"},
        {"a name line only", "#pgm=Lead\nhello\n", "holds no patch"},
        {"a patch without its product line", "#pgm=Lead\n" + headless, "holds no patch"},
        {"another product's patch", "#pgm=Other\n" + foreign, "another product (\"Other\")"},
        {"a product line and nothing recognised", "#pgm=x\n#OX=Velorin\nhello world garbage\n", "nothing in it"},
    };
    for (const auto& c : cases) {
        description->restoredOnLoad = 0;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load(rig, c.text)) << c.what;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("ERROR: CLAP state refused"), std::string::npos) << c.what << ": " << log;
        EXPECT_NE(log.find(c.why), std::string::npos) << c.what << ": " << log;
        EXPECT_TRUE(save(rig) == before) << c.what;
        EXPECT_EQ(description->restoredOnLoad, 0) << c.what;
    }

    MemoryIn huge;
    huge.data = "#pgm=Big\n" + patch + std::string(OX_AudioMan::kMaxHostStateBytes, ' ');
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rig.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->load(rig.host->plugin(), &huge.stream));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("far more than any patch"), std::string::npos) << log;
    EXPECT_LE(huge.at, static_cast<size_t>(OX_AudioMan::kMaxHostStateBytes) + 4096) << "read on after the limit";
    EXPECT_TRUE(save(rig) == before);

    // This product's patch loads; its name keeps printable characters only.
    ASSERT_TRUE(load(rig, "#pgm=\x1b[31mRed\x07 Lead\xc2\x9b\xc3\xa9\n" + patch));
    EXPECT_EQ(rig.engine().getPresetName(), "[31mRed Lead\xc3\xa9");
    EXPECT_FALSE(save(rig) == before);
}

// A state cut short or damaged is refused whole and the instance keeps its
// sound: part of a state loaded while the host is told it failed would leave
// host and instance disagreeing; loaded as a success, the loss would go
// unseen until the project is saved over. Four zero bytes ahead of a whole
// state (the older form) load as in every format.
TEST(ClapState, AStateCutShortOrDamagedIsRefusedAndTheSoundKept) {
    Rig source;
    Velorin_AudioMan& engine = source.engine();
    int32_t index = -1;
    for (int32_t i = 0; i < engine.getNumParameters(true) && index < 0; ++i)
        if (const ParamInfo* p = engine.getParamInfo(i, true);
            p && p->baseKind() == ParamInfo::kContinuous && p->minValue < p->maxValue)
            index = i;
    ASSERT_GE(index, 0);
    engine.setParameterValue(index, true, engine.getParamInfo(index, true)->maxValue);
    engine.setPresetNameText("Whole");
    const std::string whole = save(source);
    const auto cuts = velorin::test::stateCuts(whole);
    ASSERT_FALSE(cuts.empty()) << whole.size() << " bytes";

    Rig rig;
    rig.engine().setPresetNameText("Keep");
    const std::string before = save(rig);
    for (const auto& c : cuts) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(load(rig, c.bytes)) << c.what;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("ERROR: CLAP state refused"), std::string::npos) << c.what << ": " << log;
        EXPECT_TRUE(log.find("cut short") != std::string::npos || log.find("damaged") != std::string::npos)
            << c.what << ": " << log;
        EXPECT_TRUE(save(rig) == before) << c.what;
    }
    ASSERT_TRUE(load(rig, std::string(4, '\0') + whole));
    EXPECT_TRUE(save(rig) == whole);
}

TEST(ClapState, ShortCStringPrefixIsSkipped) {
    Rig source;
    const std::string patch = patchText(source);
    Rig rig;
    rig.engine().setPresetNameText("Before");
    // Four binary bytes ahead of the patch: fewer than five characters
    // precede the first zero byte.
    ASSERT_TRUE(load(rig, std::string("ab\0\x01", 4) + "#pgm=Prefixed\n" + patch));
    EXPECT_EQ(rig.engine().getPresetName(), "Prefixed");
}

TEST(ClapState, RestoreWithinOneAndAHalfSecondsOfInitIsAProjectLoad) {
    Rig source;
    const std::string state = save(source);
    for (const auto& [delay, restored] : {std::pair{1.0, 1}, std::pair{2.0, 0}}) {
        gStateNow = 100.0;
        Rig rig({}, [](OX_CLAP_Plugin& p) { p.setClock(&stateClock); });
        rig.engine().getProcessDescription()->restoredOnLoad = 0;
        gStateNow = 100.0 + delay;
        ASSERT_TRUE(load(rig, state));
        EXPECT_EQ(rig.engine().getProcessDescription()->restoredOnLoad, restored) << delay;
    }
}

// The editor gathers a knob's values and queues them at its tick; a host
// that holds the instance inactive may never flush them. The state saved
// right after the edit holds it, and the host learns of the new value.
TEST(ClapState, AnEditorEditMadeWhileInactiveIsInTheSavedState) {
    Rig rig;
    const int32_t cutoff = rig.engine().findParameterIndex("Filt1", "Cutoff");
    const float edited = rig.engine().getParameterValue(cutoff, false) == 95.0f ? 35.0f : 95.0f;
    ASSERT_TRUE(rig.plugin->getEditorParams().editValue(cutoff, &edited));
    ASSERT_NE(rig.engine().getParameterValue(cutoff, false), edited) << "the editor's thread set nothing yet";
    const int32_t dirtyBefore = rig.host->markDirty.load();

    const std::string state = save(rig);
    Rig reader;
    ASSERT_TRUE(load(reader, state));
    EXPECT_FLOAT_EQ(reader.engine().getParameterValue(cutoff, false), edited) << "the edit was lost";
    EXPECT_FLOAT_EQ(rig.engine().getParameterValue(cutoff, false), edited);
    // The save took a value the host was never told of: it re-reads the
    // values at the next idle tick; what it saved is no change to save again.
    EXPECT_TRUE(rig.host->pumpUntil([&] { return rig.host->rescanValues.load() > 0; }, 20.0));
    EXPECT_EQ(rig.host->markDirty.load(), dirtyBefore);
    EXPECT_TRUE(rig.host->violations().empty()) << rig.host->violations().front();
}

// A host that neither processes nor flushes an inactive instance: after a
// while the instance takes the edit itself, and the host re-reads the values
// and learns that its state changed.
TEST(ClapState, AnInactiveInstanceTakesTheEditorsEditsItsHostNeverFlushes) {
    gStateNow = 100.0;
    Rig rig({}, [](OX_CLAP_Plugin& p) { p.setClock(&stateClock); });
    const int32_t cutoff = rig.engine().findParameterIndex("Filt1", "Cutoff");
    const float edited = rig.engine().getParameterValue(cutoff, false) == 95.0f ? 35.0f : 95.0f;
    OX_EditorParamCore& core = rig.plugin->getEditorParams();
    ASSERT_TRUE(core.editValue(cutoff, &edited));
    core.tick();
    EXPECT_GT(rig.host->requestFlush.load(), 0) << "the host was asked to flush first";
    // The host's clock stands still: its flush may still come.
    rig.host->pump(0.3);
    EXPECT_NE(rig.engine().getParameterValue(cutoff, false), edited);
    gStateNow += OX_CLAP_Plugin::kIdleDrainSeconds;
    EXPECT_TRUE(rig.host->pumpUntil([&] { return rig.engine().getParameterValue(cutoff, false) == edited; }, 20.0));
    EXPECT_TRUE(rig.host->pumpUntil([&] { return rig.host->markDirty.load() > 0; }, 20.0));
    EXPECT_GT(rig.host->rescanValues.load(), 0);
    EXPECT_TRUE(rig.host->violations().empty()) << rig.host->violations().front();
}

// A session the host saved and opens again is unchanged: restoring it (its
// values and its program name) sends the host no rescan, no dirty mark and
// no parameter values, active or not, and leaves the declared defaults as
// they are. The restored patch is there.
TEST(ClapState, ARestoreTellsTheHostNothing) {
    Rig source;
    const int32_t cutoff = source.engine().findParameterIndex("Filt1", "Cutoff");
    const float restored = source.engine().getParameterValue(cutoff, false) == 95.0f ? 35.0f : 95.0f;
    source.engine().setParameterValue(cutoff, false, restored);
    source.engine().setPresetNameText("Glass Bells");
    const std::string state = save(source);
    const auto* params = source.ext<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    const clap_id id = static_cast<clap_id>(source.engine().getParamInfo(cutoff, false)->automationIndex);

    for (const bool active : {false, true}) {
        SCOPED_TRACE(active ? "active" : "inactive");
        gStateNow = 100.0;
        Rig rig({}, [](OX_CLAP_Plugin& p) { p.setClock(&stateClock); });
        clap_param_info_t before{};
        ASSERT_TRUE(params->get_info(rig.host->plugin(), id, &before));
        claphost::EventList none;
        if (active) {
            clap_test::activate(rig);
            rig.host->process(256, none);
        }
        rig.host->pump(0.1);
        const int32_t values = rig.host->rescanValues, texts = rig.host->rescanText, all = rig.host->rescanOther,
                      dirty = rig.host->markDirty;
        // Long after start-up, so the engine's own changes would reach the host.
        gStateNow = 110.0;
        ASSERT_TRUE(load(rig, state));
        uint32_t valueEvents = 0;
        for (int block = 0; block < 4; ++block) {
            if (active) {
                rig.host->process(256, none);
                for (uint32_t i = 0; i < rig.host->outputEvents().size(); ++i)
                    valueEvents += rig.host->outputEvents().get(i)->type == CLAP_EVENT_PARAM_VALUE;
            }
            rig.host->pump(0.1);
        }
        EXPECT_EQ(rig.host->rescanValues.load(), values);
        EXPECT_EQ(rig.host->rescanText.load(), texts);
        EXPECT_EQ(rig.host->rescanOther.load(), all);
        EXPECT_EQ(rig.host->markDirty.load(), dirty);
        EXPECT_EQ(valueEvents, 0u);
        EXPECT_FLOAT_EQ(rig.engine().getParameterValue(cutoff, false), restored);
        EXPECT_EQ(rig.engine().getPresetName(), "Glass Bells");
        clap_param_info_t after{};
        ASSERT_TRUE(params->get_info(rig.host->plugin(), id, &after));
        EXPECT_EQ(after.default_value, before.default_value);
        EXPECT_TRUE(rig.host->violations().empty()) << rig.host->violations().front();
    }
}

}  // namespace

// The state: where the text starts inside the envelopes hosts hand over,
// how setState fails, the round trip through getState, and what the host's
// attributes and the clock tell about project loads.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstring>
#include <random>
#include <string>

#include "StateCuts.h"
#include "TestEnv.h"
#include "TextMutation.h"

#include "OX_VST3/OX_VST3_StateEnvelope.h"
#include "Vst3TestKit.h"

namespace {

using namespace vst3test;

// The braces build the string from four separate chars, so zero bytes stay in and the length is
// always 4. 400 (0x190) becomes 00 00 01 90, highest byte first.
std::string bigEndian(uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// Gives a magic as a writer of the other byte order leaves it: "VstW" turns into "WtsV".
std::string reversed(std::string magic) { return std::string(magic.rbegin(), magic.rend()); }

// A patch-like text of `n` characters.
std::string longText(size_t n, const std::string& head = "#pgm=Lead\n#OX=Velorin\n") {
    // Whole lines are added until the text reaches `n`, then it is cut, so the length is exact but
    // the last line may be broken. For 400, the 22-byte default head plus 38 lines of 10 bytes
    // makes 402, and the cut takes the last two. An `n` below the head's length cuts the head
    // itself.
    std::string t = head;
    while (t.size() < n) t += "key=value\n";
    return t.substr(0, n);
}

// A VST 2 program record around `text` (sizes as the record writes them).
std::string programRecord(const std::string& text, bool reverse = false) {
    // Reversal touches just the two magics that go through this lambda. The size words, the counts
    // and the "Rt5m" id keep their order either way.
    auto magic = [reverse](const char* m) { return reverse ? reversed(m) : std::string(m); };
    // The size word leaves out the magic and itself. The header is seven 4-byte words, a 28-byte
    // name and the text's size, 60 bytes in all, so the word holds text + 60 - 8 = text + 52.
    std::string r = magic("CcnK") + bigEndian(static_cast<uint32_t>(text.size() + 52)) + magic("FPCh") +
                    bigEndian(1) + "Rt5m" + bigEndian(1) + bigEndian(1);
    // The name field has a fixed width of 28 bytes. What "Lead" does not fill stays zero, and the
    // text size after it must stay at offset 56 for the text to begin at 60.
    std::string name(28, '\0');
    std::memcpy(name.data(), "Lead", 4);
    return r + name + bigEndian(static_cast<uint32_t>(text.size())) + text;
}

// The bank form has 128 zero bytes where the program record has its name, so the text begins at 28
// + 128 + 4 = 160 and the size word is text + 152. The second magic, FBCh instead of FPCh, tells
// the two apart.
std::string bankRecord(const std::string& text) {
    std::string r = "CcnK" + bigEndian(static_cast<uint32_t>(text.size() + 152)) + "FBCh" + bigEndian(1) + "Rt5m" +
                    bigEndian(1) + bigEndian(1) + std::string(128, '\0') + bigEndian(static_cast<uint32_t>(text.size()));
    return r + text;
}

// Each expected offset is the sum of the headers ahead of the text. The VstW header is 16 bytes
// (magic, size word, the 8 bytes it announces), so a program record's text begins at 16 + 60 = 76
// and a bank's at 16 + 160 = 176. A marker is expected where the text had to be searched for, and
// null where the headers or the prefix alone gave the offset.
TEST(Vst3StateEnvelope, TheTextIsFoundInsideEveryEnvelope) {
    const std::string text = longText(400);
    // 4 + 35 + 1 = 40 bytes, the offset expected where a marker follows. The first piece is given
    // its length because it has a zero byte inside, at which a plain literal would end.
    const std::string garbage = std::string("\x01\x02\0\x7f", 4) + std::string(35, '\xee') + std::string(1, '\0');
    // `marker` is the text the search is expected to stop at. `offset` and `marker` are not
    // compared when `valid` is false, so the refused cases just fill them with 0 and null.
    struct Case {
        const char* what;
        std::string bytes;
        bool valid;
        size_t offset;
        const char* marker;
    } cases[] = {
        {"plain text", "#pgm=abc\n", true, 0, nullptr},
        {"a long plain text", text, true, 0, nullptr},
        {"VstW and a program record", "VstW" + bigEndian(8) + std::string(8, '\0') + programRecord(text), true, 76,
         nullptr},
        {"reversed magics, size written the other way",
         "WtsV" + std::string("\x08\0\0\0", 4) + std::string(8, '\0') + programRecord(text, true), true, 76, nullptr},
        {"a bank record", bankRecord(text), true, 160, nullptr},
        {"VstW and a bank record", "VstW" + bigEndian(8) + std::string(8, '\0') + bankRecord(text), true, 176,
         nullptr},
        {"a 4-byte prefix", std::string("\x90\x01\0\0", 4) + text, true, 4, nullptr},
        {"binary garbage first", garbage + text, true, 40, "#pgm="},
        {"only a meta block after garbage", garbage + longText(200, "/*@Meta\n"), true, 40, "/*@Meta"},
        {"no marker anywhere", garbage + std::string(200, '\0'), true, 4, nullptr},
        // The record is not skipped; its size word counts as a prefix, and the
        // search finds the text.
        {"a program record whose text is short", programRecord("#pgm=x\n") + std::string(100, '\0'), true, 60,
         "#pgm="},
        {"a VstW header beyond the bytes", "VstW" + bigEndian(5000) + text, false, 0, nullptr},
        {"a cut bank record", bankRecord("").substr(0, 100), false, 0, nullptr},
        {"a cut VstW header", "VstW\x01", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        const OX_VST3_StateStart start = OX_VST3_State::findStart(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(start.valid, c.valid) << c.what;
        if (!c.valid) continue;
        EXPECT_EQ(start.offset, c.offset) << c.what;
        // EXPECT_STREQ tells a null pointer from an empty string, so both sides are turned into ""
        // when null. A case without a marker then fails as soon as findStart names one.
        EXPECT_STREQ(start.marker ? start.marker : "", c.marker ? c.marker : "") << c.what;
    }
}

// The result code tells the stage that failed: a failed seek or rewind gives kInternalError, a
// failed read kResultFalse, and a missing stream or unusable bytes kInvalidArgument. The 8-byte
// case begins with a proper marker and is refused all the same. The stream failures use a 200-byte
// text, so that its length is not what fails them.
TEST(Vst3State, StreamsThatCannotBeReadFail) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    IComponent* c = rig.instance->component;
    EXPECT_EQ(c->setState(nullptr), kInvalidArgument);
    EXPECT_EQ(c->getState(nullptr), kInvalidArgument);
    struct Case {
        const char* what;
        std::string bytes;
        bool seekEndFails, rewindFails, readFails;
        tresult expected;
    } cases[] = {
        {"seek to the end fails", longText(200), true, false, false, kInternalError},
        {"rewind fails", longText(200), false, true, false, kInternalError},
        {"empty", "", false, false, false, kInvalidArgument},
        {"8 bytes", "#pgm=ab\n", false, false, false, kInvalidArgument},
        {"read fails", longText(200), false, false, true, kResultFalse},
        {"a header beyond the bytes", "VstW" + bigEndian(5000) + longText(200), false, false, false,
         kInvalidArgument},
    };
    for (const Case& k : cases) {
        // A new stream for each case, so neither the read position nor a failure switch carries
        // over to the next.
        MemoryStream stream(k.bytes);
        stream.seekEndFails = k.seekEndFails;
        stream.rewindFails = k.rewindFails;
        stream.readFails = k.readFails;
        EXPECT_EQ(c->setState(&stream), k.expected) << k.what;
    }
}

// Save, change, load, compare: the value and the name are changed between saving and loading, so a
// load that does nothing cannot pass. The second round puts the saved text into a VstW header and
// a program record.
TEST(Vst3State, SavedStatesRestoreThePatchAndItsName) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    Velorin_AudioMan& engine = rig.engine();
    // Takes the first continuous parameter with a real range. Were its minimum and maximum equal,
    // setting one and then the other would change nothing and the comparisons below would prove
    // nothing. The loop ends as soon as `index` is set; -1 means none was found.
    int32_t index = -1;
    for (int32_t i = 0; i < engine.getNumParameters(true) && index < 0; ++i) {
        const ParamInfo* p = engine.getParamInfo(i, true);
        if (p && p->baseKind() == ParamInfo::kContinuous && p->minValue < p->maxValue) index = i;
    }
    ASSERT_GE(index, 0);
    const ParamInfo* info = engine.getParamInfo(index, true);
    engine.setParameterValue(index, true, info->maxValue);
    engine.setPresetNameText("Big Lead");

    const std::string saved = rig.instance->saveState();
    // rfind with position 0 can match at the very start alone, so this asks whether the state
    // begins with the name line, without searching the rest.
    ASSERT_EQ(saved.rfind("#pgm=Big Lead\n", 0), 0u) << saved.substr(0, 40);
    // A state of this size holds more than its head lines. The envelope round below needs that
    // too, as a record with a very short text is not skipped as a record.
    ASSERT_GT(saved.size(), 1000u);

    engine.setParameterValue(index, true, info->minValue);
    engine.setPresetNameText("Something Else");
    MemoryStream plain(saved);
    ASSERT_EQ(rig.instance->loadState(plain), kResultOk);
    // Compared exactly, not within a tolerance: the value has to come through the text form
    // unchanged.
    EXPECT_EQ(engine.getParameterValue(index, true), info->maxValue);
    EXPECT_EQ(engine.getPresetName(), "Big Lead");

    // The same patch inside the envelope older hosts saved.
    engine.setParameterValue(index, true, info->minValue);
    // 16 bytes of VstW header and 60 of program record come before the saved text, so loading has
    // to start at byte 76.
    MemoryStream wrapped("VstW" + bigEndian(8) + std::string(8, '\0') + programRecord(saved));
    ASSERT_EQ(rig.instance->loadState(wrapped), kResultOk);
    EXPECT_EQ(engine.getParameterValue(index, true), info->maxValue);
}

// A project the host saved and opens again is unchanged: setting its state
// (values and program name) asks for no restart and performs no edit, also
// at the idle ticks that follow; the restored patch is there.
TEST(Vst3State, ARestoredStateTellsTheHostNothing) {
    // Kept outside the block so that they outlive the source instance, which is gone before the
    // second one is built. What the second shows can then come from the saved text alone.
    std::string saved;
    int32_t cutoff = -1;
    float restored = 0.0f;
    {
        Rig source;
        ASSERT_TRUE(source.initialized);
        cutoff = source.engine().findParameterIndex("Filt1", "Cutoff");
        // Picks whichever of the two values the parameter does not have now: at 95 it takes 35, at
        // anything else 95. The saved state therefore differs from the patch an instance starts
        // with.
        restored = source.engine().getParameterValue(cutoff, false) == 95.0f ? 35.0f : 95.0f;
        source.engine().setParameterValue(cutoff, false, restored);
        source.engine().setPresetNameText("Glass Bells");
        saved = source.instance->saveState();
    }
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    // Lets the instance hand out what start-up left for the host, then empties both records.
    // Otherwise those notices would be counted against the load.
    rig.idleTick();
    rig.instance->handler.restarts.clear();
    rig.instance->handler.edits.clear();
    MemoryStream stream(saved);
    ASSERT_EQ(rig.instance->loadState(stream), kResultOk);
    // A notice may be held back until an idle tick, so an empty record straight after the load
    // would not be enough.
    for (int i = 0; i < 3; ++i) rig.idleTick();
    // The streamed message is evaluated only when the check fails, that is when `restarts` has an
    // entry, so front() is never called on an empty list.
    EXPECT_TRUE(rig.instance->handler.restarts.empty()) << "restart flags " << rig.instance->handler.restarts.front();
    EXPECT_TRUE(rig.instance->handler.edits.empty());
    // `cutoff` was looked up in the other instance; its use here relies on both numbering their
    // parameters alike.
    EXPECT_FLOAT_EQ(rig.engine().getParameterValue(cutoff, false), restored);
    EXPECT_EQ(rig.engine().getPresetName(), "Glass Bells");
}

// The editor's last edit (gathered until its next tick) belongs to the
// state saved now, also while the host does not process.
TEST(Vst3State, AnEditorEditMadeOutsideProcessingIsInTheSavedState) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    // Guards the premise: if the instance were processing, the test would run through another
    // situation than the one it is meant for.
    ASSERT_FALSE(rig.processor->isProcessing());
    const int32_t cutoff = rig.engine().findParameterIndex("Filt1", "Cutoff");
    const float edited = rig.engine().getParameterValue(cutoff, false) == 95.0f ? 35.0f : 95.0f;
    // No idle tick may come between this edit and saveState. A tick would pass the gathered edit
    // on by itself, and the test would no longer show that saving collects it.
    ASSERT_TRUE(rig.processor->getEditorParams().editValue(cutoff, &edited));
    const std::string saved = rig.instance->saveState();
    // The state is read by a second instance, since the first may hold the edited value whatever
    // was saved.
    Rig reader;
    ASSERT_TRUE(reader.initialized);
    MemoryStream stream(saved);
    ASSERT_EQ(reader.instance->loadState(stream), kResultOk);
    EXPECT_FLOAT_EQ(reader.engine().getParameterValue(cutoff, false), edited) << "the edit was lost";
}

// A state that holds no patch of this product, in any envelope, is refused
// before the engine sees it: kInvalidArgument, a log line that says why, and
// the instance keeps its patch and its project flag. So is one far larger
// than any patch, before it is read.
TEST(Vst3State, GarbageForeignAndOversizedStatesAreRefused) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    Velorin_AudioMan& engine = rig.engine();
    int32_t index = -1;
    for (int32_t i = 0; i < engine.getNumParameters(true) && index < 0; ++i)
        if (const ParamInfo* p = engine.getParamInfo(i, true);
            p && p->baseKind() == ParamInfo::kContinuous && p->minValue < p->maxValue)
            index = i;
    ASSERT_GE(index, 0);
    engine.setParameterValue(index, true, engine.getParamInfo(index, true)->maxValue);  // not the default
    engine.setPresetNameText("Keep");
    // The yardstick for "keeps its patch": after each refusal the instance is saved again and must
    // give the same bytes. The value and the name set above are part of it, so a fall back to the
    // defaults would show.
    const std::string before = rig.instance->saveState();
    std::string foreign = before;
    // 11 is the length of "#OX=Velorin". The rest of the patch stays whole, so the product line is
    // what sets this state apart. If the line were absent, find would give npos and replace would
    // throw.
    foreign.replace(foreign.find("#OX=Velorin"), 11, "#OX=Other");
    std::string garbage(5000, '\0');
    uint32_t seed = 3;
    // A linear congruential generator with a fixed seed, so each run has the same bytes. The sum
    // wraps at 32 bits, and the top byte is taken because the low bits of such a generator repeat
    // soon. The first step gives 3 * 1664525 + 1013904223 = 1018897798, whose top byte is 60.
    for (char& c : garbage) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);

    // `why` is a piece of the log line expected for the case, so a state refused for the wrong
    // reason fails too.
    const struct {
        const char* what;
        std::string bytes;
        const char* why;
    } cases[] = {
        {"empty", "", "it is empty"},
        {"garbage text", "hello world garbage", "holds no patch"},
        {"random bytes", garbage, "holds no patch"},
        {"another product's patch", foreign, "another product"},
        {"another product's patch in an envelope", "VstW" + bigEndian(8) + std::string(8, '\0') + programRecord(foreign),
         "another product"},
        {"markers the search finds in garbage", garbage + "#pgm=x\n/*@Meta\n" + std::string(200, 'x'),
         "holds no patch"},
        {"a product line and nothing recognised", "#pgm=x\n#OX=Velorin\nhello world garbage\n", "nothing in it"},
        {"text behind a zero byte", std::string("#pgm=x\n\0", 8) + before, "holds no patch"},
    };
    OX_ProcessDescription* description = engine.getProcessDescription();
    for (const auto& c : cases) {
        // Cleared for each case, so that a 1 afterwards can come from this load alone.
        description->restoredOnLoad = 0;
        MemoryStream stream(c.bytes);
        // The capture is closed right after the load. Googletest allows one stderr capture at a
        // time, so the next case could not open its own while this one is running.
        testing::internal::CaptureStderr();
        EXPECT_EQ(rig.instance->loadState(stream), kInvalidArgument) << c.what;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("ERROR: plugin state refused"), std::string::npos) << c.what << ": " << log;
        EXPECT_NE(log.find(c.why), std::string::npos) << c.what << ": " << log;
        // Compared inside EXPECT_TRUE, so a failure prints the case's name and not two whole
        // patches.
        EXPECT_TRUE(rig.instance->saveState() == before) << c.what;
        EXPECT_EQ(description->restoredOnLoad, 0) << c.what;
    }
    // A whole patch followed by as many spaces as the limit allows bytes, so the total is over the
    // limit by the length of the patch, whatever the limit is. The log line checked below must
    // name the size as the reason.
    const std::string hugeBytes = before + std::string(OX_AudioMan::kMaxHostStateBytes, ' ');
    MemoryStream huge(hugeBytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(rig.instance->loadState(huge), kInvalidArgument);
    const std::string hugeLog = testing::internal::GetCapturedStderr();
    EXPECT_NE(hugeLog.find("refused: " + std::to_string(hugeBytes.size()) + " bytes, far more than any patch"),
              std::string::npos)
        << hugeLog;
    EXPECT_TRUE(rig.instance->saveState() == before);
}

// A state cut short or damaged is refused whole and the instance keeps its
// sound and its name, as in every format; four zero bytes ahead of a whole
// state (the older form) load as in the other formats.
TEST(Vst3State, AStateCutShortOrDamagedIsRefusedAndTheSoundKept) {
    Rig source;
    ASSERT_TRUE(source.initialized);
    Velorin_AudioMan& engine = source.engine();
    int32_t index = -1;
    for (int32_t i = 0; i < engine.getNumParameters(true) && index < 0; ++i)
        if (const ParamInfo* p = engine.getParamInfo(i, true);
            p && p->baseKind() == ParamInfo::kContinuous && p->minValue < p->maxValue)
            index = i;
    ASSERT_GE(index, 0);
    engine.setParameterValue(index, true, engine.getParamInfo(index, true)->maxValue);
    engine.setPresetNameText("Whole");
    const std::string whole = source.instance->saveState();
    const auto cuts = velorin::test::stateCuts(whole);
    // With no cuts the loop below would run zero times and the test would pass without checking
    // anything.
    ASSERT_FALSE(cuts.empty()) << whole.size() << " bytes";

    Rig rig;
    ASSERT_TRUE(rig.initialized);
    // A name other than the source's "Whole", so a refused load that had already taken over the
    // name would show in the comparison with `before`.
    rig.engine().setPresetNameText("Keep");
    const std::string before = rig.instance->saveState();
    for (const auto& c : cuts) {
        MemoryStream stream(c.bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(rig.instance->loadState(stream), kInvalidArgument) << c.what;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("ERROR: plugin state refused"), std::string::npos) << c.what << ": " << log;
        // Either wording will do, as the cuts include both shortened and altered states.
        EXPECT_TRUE(log.find("cut short") != std::string::npos || log.find("damaged") != std::string::npos)
            << c.what << ": " << log;
        EXPECT_TRUE(rig.instance->saveState() == before) << c.what;
    }
    MemoryStream prefixed(std::string(4, '\0') + whole);
    ASSERT_EQ(rig.instance->loadState(prefixed), kResultOk);
    // Saving again gives the source's text byte for byte, so the four zero bytes were skipped and
    // did not become part of the patch.
    EXPECT_TRUE(rig.instance->saveState() == whole);
}

// The host's StateType attribute decides whether a load belongs to a project: "Default" leaves the
// flag at 0, "Project" sets it to 1. The clock is moved far from start-up first, because a load in
// the start-up second counts as a project load without any attribute.
TEST(Vst3State, ProjectLoadsAndPresetFileNames) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    const std::string saved = rig.instance->saveState();
    OX_ProcessDescription* d = rig.engine().getProcessDescription();
    d->restoredOnLoad = 0;

    MemoryStream preset(saved);
    preset.offerAttributes = true;
    preset.attributes.setText("StateType", "Default");
    preset.attributes.setText("FilePathString", "/home/user/presets/My Bass.vstpreset");
    // Half the maximum is far past any start-up time and still leaves room to add to it without
    // overflow. The clock stays in place for the project load below, so there the flag comes from
    // the attribute.
    rig.processor->setEpochClock([]() -> int64_t { return INT64_MAX / 2; });  // long after start-up
    ASSERT_EQ(rig.instance->loadState(preset), kResultOk);
    EXPECT_EQ(d->restoredOnLoad, 0);
    // The name comes from the file path, without its folder and extension, and takes the place of
    // the one inside the state.
    EXPECT_EQ(rig.engine().getPresetName(), "My Bass");

    MemoryStream project(saved);
    project.offerAttributes = true;
    project.attributes.setText("StateType", "Project");
    ASSERT_EQ(rig.instance->loadState(project), kResultOk);
    EXPECT_EQ(d->restoredOnLoad, 1);
}

// The clock stands still at 1000, so no time passes between start-up and the load. It has to be
// set before initialize(), which is why the rig is built without initializing itself. The stream
// is given no attributes, so the time alone marks the load as a project's.
TEST(Vst3State, AStateInTheStartUpSecondBelongsToTheProject) {
    Rig rig("Velorin Test Host", true, false);
    rig.processor->setEpochClock([]() -> int64_t { return 1000; });
    rig.initialize();
    ASSERT_TRUE(rig.initialized);
    MemoryStream state(rig.instance->saveState());
    rig.engine().getProcessDescription()->restoredOnLoad = 0;
    ASSERT_EQ(rig.instance->loadState(state), kResultOk);
    EXPECT_EQ(rig.engine().getProcessDescription()->restoredOnLoad, 1);
}

// Two depths of test: every mutation goes through findStart, and every twentieth, 20 of the 400
// for each file, through a full load, all in one instance, so damage left by one load can surface
// in a later one.
TEST(Vst3State, MutatedStatesNeitherCrashNorReadOutside) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    // The fixed seed makes runs repeatable. One generator serves all files, so the mutations of a
    // file also depend on its place in the directory listing, whose order is not specified.
    std::mt19937 random(5702);
    // Magics, a text marker and odd bytes for the mutator to work with. The length is given
    // because the zero byte inside would otherwise end the string.
    const std::string special = std::string("VstWCcnKFPChFBCh#pgm=\n\0\xff", 25);
    int32_t files = 0;
    for (const auto& entry :
         boost::filesystem::directory_iterator(std::string(VELORIN_FIXTURES) + "/fuzz/vst3_state")) {
        const std::string seed = velorin::test::readFile(entry.path().string());
        ++files;
        for (int32_t i = 0; i < 400; ++i) {
            const std::string bytes = velorin::test::mutateText(seed, random, special, 64);
            const OX_VST3_StateStart start = OX_VST3_State::findStart(bytes.data(), bytes.size());
            if (start.valid) {
                // An offset equal to the size is allowed: it means no text is left, not a read
                // past the end.
                EXPECT_LE(start.offset, bytes.size());
            }
            if (i % 20 != 0) continue;
            MemoryStream stream(bytes);
            const tresult result = rig.instance->loadState(stream);
            // The stream itself does not fail here, so the codes for seek and read errors would be
            // wrong as well.
            EXPECT_TRUE(result == kResultOk || result == kInvalidArgument) << entry.path();
        }
    }
    // Guards against a nearly empty fixture folder, with which the loop would pass after testing
    // little or nothing.
    EXPECT_GE(files, 5);
}

}  // namespace

// The parameter core over a small engine tree of real modules: a modulation
// source owner, a module with smoothed and cyclic floats and source
// selectors, an integer module with value names and hooks, a module with text
// and byte parameters, and a meter.
#include "OrvexFrame/params/OX_ParaMan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "OrvexFrame/std/LogCapture.h"
#include "ParaManRig.h"

using namespace params_test;

// --- the manager's own parameters ----------------------------------------------

TEST(ParaMan, PlainEngineHasTheCoreParametersInOrder) {
    // The rig is not built here, so the descriptions come from the core itself, before any global
    // table exists.
    params_test::Rig rig;
    Core& core = *rig.core;
    const std::vector<std::string> expected = {
        "ModU1",   "ModU2",  "SBase",   "Swing",   "SLite",   "STrig",   "SelMod",  "PForm",  "PComp",
        "PName",   "PFold",  "PFile",   "GFile",   "GScale",  "MetaA",   "MetaD",   "MetaH",  "ChLay",
        "SurrO",   "Levels", "MidiLed", "ChanMet", "Rev",     "LED",     "PAGE",    "MidiL",  "MidiT",
        "MidiC",   "PagesOn", "inVU",   "inPeak",  "outVU",   "outPeak", "MidiA",   "MidiP",  "updCplx",
        "CPU",     "MetaCat", "MetaF",  "MetaCha", "0Instnc", "outDtd",  "DFold",   "API",    "Arch",
        "CtrlA",   "CtrlB",  "MetaB",   "BranchN", "HashSh",  "GScSet",  "ModGrps", "EditorW", "EditorH",
        "ChOC",    "LFE",    "Cen",     "MonoIn"};
    EXPECT_EQ(core.getNumParameters(), 58);
    EXPECT_EQ(shortNames(core), expected);
    // The two usage parameters stand in front of the numbered core parameters, so these run from 2
    // to 57 in a plain engine. Axes, targets and matrix slots push them further back, which is why
    // the tests ask getCoreIndex instead of using fixed numbers.
    EXPECT_EQ(core.getCoreIndex(Core::kCoreSwingBase), 2);
    EXPECT_EQ(core.getCoreIndex(Core::kCoreMonoInput), 57);
    EXPECT_STREQ(core.getShortId(), "PCore");
    EXPECT_TRUE(core.hasFlag(OX_AudioObject::AudioMetaProcess));

    struct Spot {
        Core::CoreParameter p;
        const char* longName;
        int32_t kind;
        float minimum, maximum, defaultValue;
        uint32_t flags;
    };
    // One sample for each sort of description: a plain range, text (0x604), bytes (0x104), a value
    // with equal limits and parameters with flags. Comparing the complete record shows an entry
    // that slipped by one place in the table.
    const Spot spots[] = {
        {Core::kCoreSwingBase, "SwingBase", 0, 0, 23, 4, 0},
        {Core::kCorePatchFile, "PatchFileName", 0x604, 0, 64, 0, 0x8000080},
        {Core::kCoreLevels, "Levels", 0x104, 0, 16, 1, 0x400},
        {Core::kCoreRevision, "Revision", 0, 16518, 16518, 16518, 0},
        {Core::kCoreMidiCommand, "MIDI Learn Cmd", 4, 0, 8, 1, 0x1001180},
        {Core::kCoreMetaCategories, "MetaCatebories", 0x604, 0, 512, 0, 0x100},
        {Core::kCoreEditorWidth, "Editor Width", 0, 0, 99999, 2048, 0x100},
        {Core::kCoreMonoInput, "Mono Input Possibly With Fake Stereo Pointers", 0, 0, 1, 0, 0x1008000},
    };
    for (const Spot& s : spots) {
        const ParamInfo* info = core.getParamInfos(core.getCoreIndex(s.p));
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->longName, s.longName);
        EXPECT_EQ(info->kind, s.kind) << s.longName;
        EXPECT_EQ(info->minValue, s.minimum) << s.longName;
        EXPECT_EQ(info->maxValue, s.maximum) << s.longName;
        EXPECT_EQ(info->defaultValue, s.defaultValue) << s.longName;
        EXPECT_EQ(info->flags, s.flags) << s.longName;
        EXPECT_EQ(info->curvation, 0.5f);
    }
    // An index at the count or below zero yields null, not a neighbouring record.
    EXPECT_EQ(core.getParamInfos(58), nullptr);
    EXPECT_EQ(core.getParamInfos(-1), nullptr);
}

TEST(ParaMan, XYAndMatrixRangesAreLaidOutAndNamed) {
    // The axes come first, then three parameters per target slot, then the usage parameters. Two
    // axes with one slot each add 2 + 2 * 3 = 8, which puts "ModU1" at index 8.
    params_test::Rig xy(2, 1, 0);
    const std::vector<std::string> first = {"X_1", "Y_1", "MT11", "ML11", "MR11", "MT21", "ML21", "MR21", "ModU1"};
    const std::vector<std::string> all = shortNames(*xy.core);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 9), first);
    EXPECT_EQ(xy.core->getNumParameters(), 58 + 2 + 6);
    const char* const longNames[] = {"XY1 TargetX1", "XY1 Right1", "XY1 Left1",
                                     "XY1 TargetY1", "XY1 Up1",    "XY1 Down1"};
    for (int32_t i = 0; i < 6; ++i) EXPECT_STREQ(xy.core->getParamInfos(2 + i)->longName, longNames[i]);
    EXPECT_EQ(xy.core->getParamInfos(0)->kind, ParamInfo::kXYAxis);
    EXPECT_EQ(xy.core->getParamInfos(2)->kind, ParamInfo::kParamReference);
    // "ML" is the amount for the positive half of the axis and starts at 50; "MR" covers the
    // negative half and starts at -50. The long names call them Right and Left on the X axis and
    // Up and Down on the Y axis.
    EXPECT_EQ(xy.core->getParamInfos(3)->defaultValue, 50.0f);
    EXPECT_EQ(xy.core->getParamInfos(4)->defaultValue, -50.0f);

    // Without axes the slot's five parameters start at 2, right behind the usage pair, and move
    // the first core parameter from 2 to 7.
    params_test::Rig matrix(0, 0, 1);
    const ParamInfo* slot = matrix.core->getParamInfos(2);
    const char* const mShort[] = {"MMT1", "MMS1", "MMD1", "MMVS1", "MMVD1"};
    const char* const mLong[] = {"Matrix1 Target", "Matrix1 Source", "Matrix1 Depth", "Matrix1 ViaSrc",
                                 "Matrix1 Via"};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_STREQ(slot[0].shortName, "MMT1");  // records stay put while others are asked
        EXPECT_STREQ(matrix.core->getParamInfos(2 + i)->shortName, mShort[i]);
        EXPECT_STREQ(matrix.core->getParamInfos(2 + i)->longName, mLong[i]);
    }
    // A source selector names the depth parameter that belongs to it, and the via source does the
    // same with its own depth.
    EXPECT_STREQ(matrix.core->getParamInfos(3)->partnerName, "MMD1");
    EXPECT_STREQ(matrix.core->getParamInfos(5)->partnerName, "MMVD1");
    // 0x10 marks a source selector and 0x4 an automatable parameter.
    EXPECT_EQ(matrix.core->getParamInfos(3)->flags, 0x14u);
    EXPECT_EQ(matrix.core->getCoreIndex(Core::kCoreSwingBase), 2 + 5);
}

// Descriptions are per index and stay valid: a second request for another
// parameter does not rewrite the first.
TEST(ParaMan, DescriptionsAreNotSharedScratch) {
    // One axis, one target slot and one matrix slot give axis 0, targets 1 to 3, usage 4 and 5,
    // and the matrix target at 6. All pointers are fetched before the first comparison, so a
    // shared buffer would show the last description three times.
    params_test::Rig rig(1, 1, 1);
    const ParamInfo* target = rig.core->getParamInfos(1);
    const ParamInfo* matrixTarget = rig.core->getParamInfos(6);
    const ParamInfo* file = rig.core->getParamInfos(rig.core->getCoreIndex(Core::kCorePatchFile));
    EXPECT_STREQ(target->shortName, "MT11");
    EXPECT_STREQ(matrixTarget->shortName, "MMT1");
    EXPECT_STREQ(file->shortName, "PFile");
    EXPECT_NE(target, matrixTarget);
}

// Three buses of two channels open the larger ranges; with one bus both settings shrink to the
// single value 0. The host name changes just the layout default, 2 against 0, and that only while
// the extra outputs exist.
TEST(ParaMan, ChannelSettingsFollowHostAndOutputs) {
    struct Case {
        const char* host;
        int32_t outputBuses;
        float layoutMax, layoutDefault, surroundMax, surroundDefault;
    };
    const Case cases[] = {
        {"Live", 3, 8, 2, 2, 1},
        {"Other", 3, 8, 0, 2, 1},
        {"Live", 1, 0, 0, 0, 0},
        {"Other", 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        params_test::Rig rig;
        // Host and buses are set after the core was constructed and before the description is
        // requested, so the limits have to be worked out from the engine's state at that later
        // time.
        rig.engine.setHostName(c.host);
        rig.engine.getProcessDescription()->numOutputBuses = c.outputBuses;  // 2 channels each
        const ParamInfo* layout = rig.core->getParamInfos(rig.core->getCoreIndex(Core::kCoreChannelLayout));
        const ParamInfo* surround = rig.core->getParamInfos(rig.core->getCoreIndex(Core::kCoreSurroundOptions));
        EXPECT_EQ(layout->maxValue, c.layoutMax) << c.host << c.outputBuses;
        EXPECT_EQ(layout->defaultValue, c.layoutDefault) << c.host << c.outputBuses;
        EXPECT_EQ(surround->maxValue, c.surroundMax);
        EXPECT_EQ(surround->defaultValue, c.surroundDefault);
    }
}

// The served name is not a plain cut at the first blank: two "AU" variants are shortened, while
// "AU Special*" passes unchanged.
TEST(ParaMan, PluginInterfaceText) {
    const std::pair<const char*, const char*> cases[] = {
        {"AU MusicDevice", "AU"}, {"AU MIDIEffect", "AU"}, {"VST2", "VST2"},
        {"CLAP", "CLAP"},         {"AAX", "AAX"},          {"AU Special*", "AU Special*"},
    };
    for (const auto& [api, served] : cases) {
        TestEngine engine;
        engine.setPluginAPI(api);
        Core* core = new Core(&engine, 0, 0, 0);
        engine.setParameterCore(core);
        const OX_String32* names = nullptr;
        ASSERT_EQ(core->getValueStrings(core->getCoreIndex(Core::kCorePluginApi), &names), 1);
        EXPECT_STREQ(names[0], served) << api;
    }
}

TEST(ParaMan, CoreValueNames) {
    // Name lists are returned as a count plus a pointer to the first entry. The count is one more
    // than the parameter's maximum, so 24 swing names match the range 0 to 23.
    StandardRig rig;
    Core& core = *rig.core;
    struct Case {
        Core::CoreParameter p;
        int32_t count;
        int32_t entry;
        const char* name;
    };
    const Case cases[] = {
        {Core::kCoreSwingBase, 24, 4, "1/4"},        {Core::kCoreSwingBase, 24, 23, "8/1"},
        {Core::kCorePatchFormat, 3, 2, "vxp extended"}, {Core::kCorePatchCompression, 2, 1, "active only"},
        {Core::kCoreChannelLayout, 8, 7, "stereo-surround"},
        {Core::kCoreSurroundOptions, 3, 2, "dry c + lfe"}, {Core::kCoreMidiLearn, 8, 7, "fineSelected"},
        {Core::kCoreControlA, 120, 2, "CC 2 Breath"},   {Core::kCoreControlB, 120, 11, "CC 11 Expression"},
        {Core::kCoreControlA, 120, 0, "None"},          {Core::kCoreBranchName, 1, 0, "HEAD"},
    };
    for (const Case& c : cases) {
        const OX_String32* names = nullptr;
        EXPECT_EQ(core.getValueStrings(rig.coreIndex(c.p), &names), c.count) << c.p;
        ASSERT_NE(names, nullptr);
        EXPECT_STREQ(names[c.entry], c.name) << c.p;
    }
    const OX_String32* names = nullptr;
    EXPECT_EQ(core.getValueStrings(rig.coreIndex(Core::kCoreCommitHash), &names), 1);
    EXPECT_EQ(std::strlen(names[0]), 10u);
    EXPECT_EQ(core.getValueStrings(rig.coreIndex(Core::kCoreArchitecture), &names), 1);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It expects the tests to run in a Linux build.
    EXPECT_EQ(std::string(names[0]).rfind("Linux", 0), 0u);
    // A parameter with a plain number range has no names and answers 0, as does an index outside
    // the table further down.
    EXPECT_EQ(core.getValueStrings(rig.coreIndex(Core::kCoreEditorWidth), &names), 0);
    EXPECT_EQ(core.getValueStrings(core.getParameterOffset(), &names), 0);  // ModU1

    // After the table build both controller selectors span the list.
    EXPECT_EQ(rig.info(rig.coreIndex(Core::kCoreControlA)).maxValue, 119.0f);
    EXPECT_EQ(rig.info(rig.coreIndex(Core::kCoreControlB)).maxValue, 119.0f);
    // The two selectors start on different controllers, 2 (Breath) and 11 (Expression). The value
    // equals the controller number because the list has "None" at 0.
    EXPECT_EQ(core.getParameterValue(rig.coreIndex(Core::kCoreControlA), false), 2.0f);
    EXPECT_EQ(core.getParameterValue(rig.coreIndex(Core::kCoreControlB), false), 11.0f);

    // Module parameters answer through their module.
    EXPECT_EQ(core.getValueStrings(rig.ints->global(0), &names), 4);
    EXPECT_STREQ(names[3], "High");
    EXPECT_EQ(core.getValueStrings(rig.ints->global(2), &names), 0);
    EXPECT_EQ(core.getValueStrings(-1, &names), 0);
    EXPECT_EQ(core.getValueStrings(core.getParameterCount(false), &names), 0);
}

TEST(ParaMan, ControllerPreferencesChooseTheSelectorDefaults) {
    params_test::Rig rig;
    // The preferences must be there before the build, since the build turns them into the
    // selectors' defaults and first values.
    rig.engine.preferenceChoices = {{"Control A Default", 7}, {"Control B Default", 500}};
    rig.build();
    const int32_t a = rig.coreIndex(Core::kCoreControlA);
    const int32_t b = rig.coreIndex(Core::kCoreControlB);
    EXPECT_EQ(rig.info(a).defaultValue, 7.0f);
    EXPECT_EQ(rig.core->getParameterValue(a, false), 7.0f);
    // A choice past the controller list is held at its end.
    EXPECT_EQ(rig.info(b).defaultValue, 119.0f);
    EXPECT_EQ(rig.core->getParameterValue(b, false), 119.0f);
}

// Each reaction is observed through what the engine recorded, so the lists are cleared first to
// drop what the set-up left in them.
TEST(ParaMan, ChangeReactionsOfCoreParameters) {
    StandardRig rig;
    rig.engine.markEngaged();
    Core& core = *rig.core;

    rig.engine.hostCodes.clear();
    core.setParam(rig.coreIndex(Core::kCoreControlA), true, 7, 0);
    core.setParam(rig.coreIndex(Core::kCoreControlB), true, 9, 0);
    // Each selector change sends code 8 to the host, so two changes give two entries.
    EXPECT_EQ(rig.engine.hostCodes, (std::vector<int32_t>{8, 8}));

    rig.engine.hostCodes.clear();
    core.setParameterValueComplex(rig.coreIndex(Core::kCorePatchFile), "a.vxp", 0);
    EXPECT_EQ(rig.engine.hostCodes, (std::vector<int32_t>{2}));
    // A file name set during a patch load is stored, but the host gets no second code 2.
    core.setLoadingPatch(true);
    core.setParameterValueComplex(rig.coreIndex(Core::kCorePatchFile), "b.vxp", 0);
    core.setLoadingPatch(false);
    EXPECT_EQ(rig.engine.hostCodes, (std::vector<int32_t>{2}));
    EXPECT_STREQ(static_cast<const char*>(core.getParameterAddress(core.getCoreIndex(Core::kCorePatchFile))),
                 "b.vxp");

    const int32_t midiC = rig.coreIndex(Core::kCoreMidiCommand);
    // Pairs are {argument, command} here, while the engine records {command, argument}. Commands
    // 0, 1 and 3 pass their argument on, command 4 replaces it by -1, and commands 2 and 7 lead to
    // no call.
    const std::pair<int32_t, int32_t> commands[] = {{5, 1}, {6, 0}, {7, 3}, {0, 4}, {9, 2}, {9, 7}};
    for (const auto& [argument, command] : commands) {
        const Core::MidiCommand value{argument, command};
        core.setParameterValueComplex(midiC, &value, sizeof value);
    }
    const std::vector<std::pair<int32_t, int32_t>> expected = {{1, 5}, {0, 6}, {3, 7}, {4, -1}};
    EXPECT_EQ(rig.engine.midiCalls, expected);
}

TEST(ParaMan, TextBuffers) {
    params_test::Rig rig;
    Core& core = *rig.core;
    const int32_t minimum[] = {128, 512, 512, 512, 512, 512, 128};
    // The buffers are numbered from 1, so buffer n is compared with entry n - 1.
    for (int32_t n = 1; n <= 7; ++n) EXPECT_EQ(core.getTextBufferCapacity(n), minimum[n - 1]);

    std::strcpy(core.getTextBuffer(1), "kept?");
    // The arguments are the wanted sizes of buffers 1 to 7 in order. Only the first asks for more
    // than it has, so it alone loses its text.
    core.reserveBuffers(1000, 512, 512, 512, 512, 512, 128);
    EXPECT_EQ(core.getTextBufferCapacity(1), 1000);
    EXPECT_STREQ(core.getTextBuffer(1), "");  // a grown buffer starts empty
    std::strcpy(core.getTextBuffer(1), "kept");
    // Requests below the present size are ignored: buffer 1 stays at 1000 with its text, and
    // buffer 2 stays at 512 although 100 is asked for.
    core.reserveBuffers(200, 100, 512, 512, 512, 512, 4000);
    EXPECT_EQ(core.getTextBufferCapacity(1), 1000);
    EXPECT_STREQ(core.getTextBuffer(1), "kept");
    EXPECT_EQ(core.getTextBufferCapacity(2), 512);
    EXPECT_EQ(core.getTextBufferCapacity(7), 128);  // the seventh never grows
    // The meta parameters point at the buffers.
    EXPECT_EQ(core.getParameterAddress(core.getCoreIndex(Core::kCoreMetaA)), core.getTextBuffer(1));
    EXPECT_EQ(core.getParameterAddress(core.getCoreIndex(Core::kCoreMetaBank)), core.getTextBuffer(7));
}

TEST(ParaMan, InitPatchAndConversion) {
    params_test::Rig rig;
    Core& core = *rig.core;
    char* file = static_cast<char*>(core.getParameterAddress(core.getCoreIndex(Core::kCorePatchFile)));
    EXPECT_STREQ(file, "initialize.vxp");
    EXPECT_EQ(core.getLoadedRevision(), 6001);
    std::strcpy(file, "other.vxp");
    core.setLoadedRevision(16000);
    // Both the file name and the loaded revision go back to their starting values; the pointer
    // taken earlier still shows the name, as it is rewritten in place.
    core.setInitPatch();
    EXPECT_STREQ(file, "initialize.vxp");
    EXPECT_EQ(core.getLoadedRevision(), 6001);

    // 0xE9 is é in Windows-1252: two bytes in UTF-8.
    char text[8] = "caf\xE9";
    Core::convertToUtf8InPlace(text, sizeof text, 2);
    EXPECT_STREQ(text, "caf\xC3\xA9");
    // Too long for 6 bytes: characters go from the end until it fits.
    char tight[6] = "\xE9\xE9\xE9\xE9";
    Core::convertToUtf8InPlace(tight, sizeof tight, 2);
    EXPECT_STREQ(tight, "\xC3\xA9\xC3\xA9");
    char copy[4] = "abc";
    // With 0 as the last argument this plain text comes back unchanged.
    Core::convertToUtf8InPlace(copy, sizeof copy, 0);
    EXPECT_STREQ(copy, "abc");
}

// --- the global table -------------------------------------------------------------

TEST(ParaMan, TableBlockSizeFollowsTheFormula) {
    // 100 parameters: the main circuit's 3, the core's 58 and 39 of a module,
    // 7 of them smoothed and 2 meta; 24 module outputs make 29 sources.
    std::vector<ParamInfo> params;
    // Flag 0x2 marks the first seven as smoothed and flag 0x8 the next two as meta parameters; the
    // other thirty carry neither.
    for (int32_t i = 0; i < 39; ++i) {
        char name[8];
        OX_STD::snprintf(name, sizeof name, "P%d", i);
        uint32_t flags = i < 7 ? 0x2 : (i < 9 ? 0x8 : 0);
        params.push_back(floatParam(name, name, 0, 1, 0, flags));
    }
    std::vector<SourceRow> outputs(24, SourceRow{"Out", 0x000A0000});
    params_test::Rig rig;
    rig.add(new TestModule(&rig.engine, "Bulk: Bulk", params, 0, outputs));
    rig.build();

    const int32_t n = rig.core->getParameterCount(false);
    int32_t smoothed = 0;
    int32_t meta = 0;
    for (int32_t j = 0; j < n; ++j) {
        smoothed += rig.info(j).hasFlag(ParamInfo::kFlagSmoothed);
        meta += rig.info(j).isModTarget();
    }
    const int32_t sources = rig.engine.getNumModSources();
    // With the counts checked below this is 400 + 2800 + 200 + 8 + 348 = 3756. The counts are
    // taken from the built table first, so a mismatch tells whether a count or the formula moved.
    EXPECT_EQ(rig.core->getStaticStateSize(), 400 + 28 * n + 20 * smoothed + 4 * meta + 12 * sources);
    EXPECT_EQ(n, 100);
    EXPECT_EQ(smoothed, 10);  // with the core's "Swing" and the main circuit's two
    EXPECT_EQ(meta, 2);
    EXPECT_EQ(sources, 29);
    EXPECT_EQ(rig.core->getStaticStateSize(), 3756);

    // XY cells and axes add 16·A·B + 4·A.
    params_test::Rig xy(2, 3, 0);
    const int32_t plain = params_test::Rig().core->getStaticStateSize();
    EXPECT_EQ(xy.core->getStaticStateSize() - plain, 28 * (2 + 18) + 20 * 2 + 16 * 6 + 4 * 2);
}

TEST(ParaMan, TableFillsOffsetsPointersAndDefaults) {
    StandardRig rig;
    Core& core = *rig.core;
    const int32_t n = core.getParameterCount(false);
    ASSERT_GT(n, 0);
    // A record's own number equals its place in the table, which lets code holding only the record
    // find the index again.
    for (int32_t j = 0; j < n; ++j) EXPECT_EQ(rig.info(j).ParamID, j);

    // Every module knows its first global index; the table records owner and
    // local index.
    EXPECT_EQ(rig.info(rig.smoother->global(1)).moduleId, rig.smoother->getObjectId());
    EXPECT_EQ(rig.info(rig.smoother->global(1)).localIndex, 1);
    EXPECT_STREQ(rig.info(rig.smoother->global(1)).longName, "Phase");
    EXPECT_EQ(rig.info(rig.coreIndex(Core::kCoreMonoInput)).moduleId, core.getObjectId());
    // The table keeps the address of the module's own variable, so a set through the core is seen
    // by the module without a further copy.
    EXPECT_EQ(core.getParameterValuePointer(rig.ints->global(2)), static_cast<void*>(&rig.ints->intAt(2)));

    // Defaults reach the modules' storage and the engine's fields.
    EXPECT_EQ(rig.ints->intAt(0), 1);
    EXPECT_EQ(rig.ints->intAt(2), 10);
    EXPECT_FLOAT_EQ(rig.smoother->floatAt(4), 0.25f);
    // Core parameters write into engine fields as well: the swing base's default 4 arrives in the
    // globals without any set call.
    EXPECT_EQ(rig.engine.getGlobals()->swingGrid, 4);
    EXPECT_EQ(rig.engine.getDisplayValues().editorWidth, 2048);
    EXPECT_EQ(rig.engine.getDisplayValues().editorHeight, 1024);
    // The globals share the table's value array and hold no second copy of it.
    EXPECT_EQ(rig.engine.getGlobals()->parameterValues, core.getTable()->values);
    EXPECT_EQ(core.getParameterValue(rig.coreIndex(Core::kCoreRevision), false), 16518.0f);
    // A reference parameter ranges over the table.
    EXPECT_EQ(rig.info(rig.ints->global(1)).maxValue, static_cast<float>(n - 1));
    EXPECT_EQ(rig.engine.connections, 1);
    // Meters: the usage meters, the core's and the module's.
    EXPECT_EQ(rig.meters, core.getNumMeters());
    // Meters are listed in table order, so the meter of the module added last is the last entry.
    EXPECT_EQ(core.getMeterList()[core.getNumMeters() - 1], rig.meter->global(0));
    EXPECT_EQ(core.getTable()->numMeta, 1);
    EXPECT_EQ(core.getTable()->metaList[0], rig.smoother->global(4));

    // A second build is refused and changes nothing.
    OX_ParameterTable* before = core.getTable();
    velorin::test::StderrPieces log;
    core.buildParameterTable(rig.engine.getGlobals());
    EXPECT_NE(log.text().find("called again"), std::string::npos);
    EXPECT_EQ(core.getTable(), before);
}

TEST(ParaMan, BuildReportsSharedStorageAndUnsmoothableParameters) {
    params_test::Rig rig;
    TestModule* module = rig.add(new TestModule(&rig.engine, "Odd: Odd",
                                                {floatParam("A", "First", 0, 1, 0), floatParam("B", "Second", 0, 1, 0),
                                                 floatParam("C", "NoPtr", 0, 1, 0, 0x2),
                                                 floatParam("D", "Curved", 0, 1, 0).withFlags(0)}));
    // These changes are made before the build, which copies the infos and works out the addresses.
    // Afterwards they would come too late to be reported.
    module->infos[3].curvation = 0.3f;
    module->withoutStorage = {2};
    module->offsets[1] = module->offsets[0];  // two parameters on one value
    // The capture starts before the build, because all three messages are written while the table
    // is made.
    velorin::test::StderrPieces log;
    rig.build();
    const std::string text = log.text();
    char expected[128];
    OX_STD::sprintf(expected, "Parm %d %s same ptr as param %d %s", module->global(1), "Second", module->global(0),
                    "First");
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    OX_STD::sprintf(expected, "ALERT! Can't smooth %d/%s with NULL pointer", module->global(2), "NoPtr");
    EXPECT_NE(text.find(expected), std::string::npos);
    // The flag is taken away along with the message, so later sets no longer treat this parameter
    // as one that can ramp.
    EXPECT_FALSE(rig.info(module->global(2)).hasFlag(ParamInfo::kFlagSmoothed));
    EXPECT_NE(text.find("Parameter 'Curved' from module 'Odd: Odd' has curvation value of"), std::string::npos);
}

TEST(ParaMan, OrderKeysSortUnsignedAndStable) {
    params_test::Rig rig;
    // The keys are listed out of order on purpose, and "Three Again" comes after "Three" with the
    // same key. By local index they are 5, 3, 0, 0x80000000, 0x7FFFFFFF, 3 and, without the
    // automatable flag, 1.
    TestModule* keys = rig.add(new TestModule(
        &rig.engine, "Key: Keys",
        {floatParam("K5", "Five", 0, 1, 0, 0x4).withAutomationOrder(5),
         floatParam("K3", "Three", 0, 1, 0, 0x4).withAutomationOrder(3),
         floatParam("K0", "Zero", 0, 1, 0, 0x4).withAutomationOrder(0),
         floatParam("Kh", "High", 0, 1, 0, 0x4).withAutomationOrder(0x80000000u),
         floatParam("Km", "Max", 0, 1, 0, 0x4).withAutomationOrder(0x7FFFFFFFu),
         floatParam("K3b", "Three Again", 0, 1, 0, 0x4).withAutomationOrder(3),
         floatParam("Hid", "Hidden", 0, 1, 0).withAutomationOrder(1)}));
    TestModule* slotted = rig.add(new TestModule(
        &rig.engine, "Slot: Slotted",
        {floatParam("S0", "Low Key", 0, 1, 0, 0x4).withAutomationOrder(0),
         floatParam("S999", "Key 999", 0, 1, 0, 0x4).withAutomationOrder(999),
         floatParam("S1500", "Key 1500", 0, 1, 0, 0x4).withAutomationOrder(1500)}));
    // Must be set before the build, where the order keys are rewritten. Keys 0 and 999 both become
    // 20, and 1500 is above the limit and stays.
    slotted->setParameterSlotBase(20);
    rig.build();

    // Gives the parameter's position in the published order, or -1 when it is not published.
    auto publicOf = [&](TestModule* m, int32_t i) { return rig.info(m->global(i)).automationIndex; };
    // Key 0 before 3 before 3 (table order) before 5; 0x7FFFFFFF before
    // 0x80000000; the slotted module's keys up to 999 become 20.
    EXPECT_LT(publicOf(keys, 2), publicOf(keys, 1));
    // Equal keys keep their table order, so the second key 3 follows the first directly.
    EXPECT_EQ(publicOf(keys, 5), publicOf(keys, 1) + 1);
    EXPECT_LT(publicOf(keys, 5), publicOf(keys, 0));
    EXPECT_LT(publicOf(keys, 0), publicOf(slotted, 0));
    EXPECT_EQ(publicOf(slotted, 1), publicOf(slotted, 0) + 1);
    EXPECT_LT(publicOf(slotted, 1), publicOf(slotted, 2));
    EXPECT_LT(publicOf(slotted, 2), publicOf(keys, 4));
    // Compared as signed numbers, 0x80000000 would be negative and come first; here it must follow
    // 0x7FFFFFFF.
    EXPECT_EQ(publicOf(keys, 3), publicOf(keys, 4) + 1);
    // Its key 1 would place it near the front, but without flag 0x4 it takes no part in the order.
    EXPECT_EQ(publicOf(keys, 6), -1);
    EXPECT_EQ(rig.info(slotted->global(0)).automationOrder, 20u);
    EXPECT_EQ(rig.info(slotted->global(1)).automationOrder, 20u);
    EXPECT_EQ(rig.info(slotted->global(2)).automationOrder, 1500u);

    // The map and the records agree, and every automatable parameter is in it.
    const int32_t published = rig.core->getParameterCount(true);
    int32_t automatable = 0;
    for (int32_t j = 0; j < rig.core->getParameterCount(false); ++j) automatable += rig.info(j).isAutomatable();
    EXPECT_EQ(published, automatable);
    const int32_t* map = rig.core->getPublicIdMap();
    // The map leads from published position to table index, and the record's automationIndex leads
    // back. Both directions must agree for host automation to reach the right parameter.
    for (int32_t p = 0; p < published; ++p) EXPECT_EQ(rig.info(map[p]).automationIndex, p);
    // The second argument chooses the numbering: true reads the index as a published position,
    // false as a table index.
    EXPECT_EQ(rig.core->getParameterValue(publicOf(keys, 2), true), rig.core->getParameterValue(keys->global(2), false));
}

namespace {
// A replacement order held in two plain lists. Positions past the end answer -1 and null, which
// stand for "no parameter" and "no name".
class PublishedTable : public OX_PublishedParamSource {
public:
    std::vector<int32_t> internal;
    std::vector<std::string> names;
    int32_t getInternalIDFromPublished(int32_t p) override {
        return p < static_cast<int32_t>(internal.size()) ? internal[static_cast<size_t>(p)] : -1;
    }
    const char* getPublishedName(int32_t p) override {
        return p < static_cast<int32_t>(names.size()) ? names[static_cast<size_t>(p)].c_str() : nullptr;
    }
};
}  // namespace

TEST(ParaMan, PublishedTableReplacesOrderAndNames) {
    StandardRig rig;
    Core& core = *rig.core;
    const int32_t published = core.getParameterCount(true);
    ASSERT_GE(published, 3);
    const int32_t* map = core.getPublicIdMap();
    const int32_t a = map[0];
    const int32_t b = map[1];
    const int32_t c = map[2];
    const std::string oldName = rig.info(c).longName;

    PublishedTable table;
    // The first two positions are swapped, so an unchanged map cannot pass the test by accident.
    table.internal = {b, a, -1};  // position 2 left open
    table.names = {"A Published Name Of Thirty Chars", "", "Ignored"};
    velorin::test::StderrPieces log;
    core.applyCustomParamTable(&table);
    EXPECT_NE(log.text().find("published 2 has no parameter"), std::string::npos);

    // The map pointer was fetched before the table was applied and shows the new order, so the map
    // is rewritten in place and earlier holders see the change.
    EXPECT_EQ(map[0], b);
    EXPECT_EQ(map[1], a);
    EXPECT_EQ(map[2], c);  // an open position is not copied into the map
    EXPECT_EQ(rig.info(b).automationIndex, 0);
    EXPECT_EQ(rig.info(a).automationIndex, 1);
    EXPECT_STREQ(rig.info(b).longName, "A Published Name Of Th");  // 22 characters
    // The list offers "Ignored" for position 2, but the name has no parameter to go to and the
    // record keeps its own.
    EXPECT_EQ(rig.info(c).longName, oldName);
}

// --- the modulation sources ------------------------------------------------------

TEST(ParaMan, SourceListAndSelectors) {
    StandardRig rig;
    Core& core = *rig.core;
    OX_Globals* globals = rig.engine.getGlobals();
    const int32_t ms = rig.engine.getNumModSources();
    // Source 0 is the entry "none", so the real sources start at 1 and the owner's four follow
    // those of the main circuit.
    ASSERT_EQ(ms, 1 + 4 + 4);  // none, the main circuit's four, the owner's four
    ASSERT_EQ(core.getNumModSources(), ms);
    const OX_ModSourceName* names = core.getModSourceNames();
    EXPECT_STREQ(names[0].name, "none");
    EXPECT_EQ(names[0].flags, 0x2);
    EXPECT_EQ(globals->modSourceNames, names);

    const int32_t first = rig.sources->getFirstModSource();
    EXPECT_STREQ(names[first].name, "Lfo A");
    EXPECT_STREQ(names[first + 2].name, "Env");
    // First outputs are the running sums of the output counts.
    EXPECT_EQ(globals->sourceOutputCounts[0], 0);
    EXPECT_EQ(globals->sourceFirstOutputs[0], 0);
    // Each source begins where the outputs of the one before end. Source 0 has no outputs, so
    // source 1 also starts at 0.
    for (int32_t s = 1; s < ms; ++s)
        EXPECT_EQ(globals->sourceFirstOutputs[s], globals->sourceFirstOutputs[s - 1] + globals->sourceOutputCounts[s - 1]);
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(globals->sourceOutputCounts[first + k], 1);
    // Filtered sources, in source order.
    ASSERT_EQ(core.getFilteredSourceCount(), 3);
    EXPECT_EQ(globals->numFilteredSources, 3);
    EXPECT_EQ(globals->filteredSources[0], first);
    EXPECT_EQ(globals->filteredSources[2], first + 3);
    EXPECT_STREQ(core.getFilteredSourceNames()[1].name, "Lfo B");
    // Always used: "Env" (flag 0x1), not the other three.
    const int32_t env = first + 2;
    ASSERT_LE(first + 3, 22);
    // In this word bit s belongs to source s. The usage mask further down counts differently and
    // puts source s at bit s - 1.
    EXPECT_NE(globals->alwaysUsedSources[0] & (1u << env), 0u);
    EXPECT_EQ(globals->alwaysUsedSources[0] & ((1u << first) | (1u << (first + 1)) | (1u << (first + 3))), 0u);

    // A selector with maximum 0 offers every source; the filtered selector
    // the filtered list, with the preferred one (F = 1) as default.
    const ParamInfo& src = rig.info(rig.smoother->global(2));
    // The selector was declared with maximum 0, which asks the build to fill in the number of the
    // last source.
    EXPECT_EQ(src.maxValue, static_cast<float>(ms - 1));
    EXPECT_EQ(src.minValue, 0.0f);
    const ParamInfo& filtered = rig.info(rig.smoother->global(3));
    // The value of this selector is a position in the filtered list, so three entries give 0 to 2
    // and the default 1 means the second of them.
    EXPECT_EQ(filtered.maxValue, 2.0f);
    EXPECT_EQ(filtered.defaultValue, 1.0f);
    const OX_String32* list = nullptr;
    EXPECT_EQ(core.getValueStrings(rig.smoother->global(2), &list), ms);
    EXPECT_STREQ(list[first + 1], "Lfo B");
    EXPECT_EQ(core.getValueStrings(rig.smoother->global(3), &list), 3);
    EXPECT_STREQ(list[2], "Wheel");

    // A maximum equal to the source count names no entry beyond the list.
    rig.core->getParamInfoTable()[rig.smoother->global(2)].maxValue = static_cast<float>(ms);
    EXPECT_EQ(core.getValueStrings(rig.smoother->global(2), &list), ms);
}

TEST(ParaMan, SelectorDefaultsFromCategoriesAndFlags) {
    params_test::Rig rig;
    TestModule* owner = rig.add(new TestModule(
        &rig.engine, "Own: Owner", {}, 0,
        {{"Plain", 0}, {"Cat10", 0x000A0000}, {"Dflt", 0x800000}, {"Two", 0x2}, {"Two2", 0x2}}));
    TestModule* user = rig.add(new TestModule(
        &rig.engine, "Use: User",
        {intParam("Cat", "Category", 0, 0, 0, 0x10 | 0x000A0000), intParam("Def", "Default", 0, 0, 0, 0x10 | 0x800000),
         intParam("Set2", "Set Two", 0, 0, 0, 0x10 | 0x000E0000), intParam("Kept", "Kept Max", 0, 3, 0, 0x10)}));
    rig.build();
    const int32_t first = owner->getFirstModSource();
    // Guards the shifts below: with a higher first source, the owner's bits would leave the 32-bit
    // word.
    ASSERT_LE(first + 4, 31);
    // The first source of category 10, the first with flag 0x800000.
    EXPECT_EQ(rig.info(user->global(0)).defaultValue, static_cast<float>(first + 1));
    EXPECT_EQ(rig.info(user->global(1)).defaultValue, static_cast<float>(first + 2));
    // Category 14: the mask holds "none", Two and Two2 (and any other
    // source with flag 0x2), not the owner's other sources.
    const ParamInfo& set2 = rig.info(user->global(2));
    EXPECT_EQ(set2.sourceMaskSet, 1);
    // Five bits for the owner's five sources. With first = 5 they are bits 5 to 9, and bits 8 and
    // 9 must be set.
    const uint32_t ownBits = 0x1Fu << first;
    EXPECT_EQ(set2.sourceMask[0] & ownBits, (1u << (first + 3)) | (1u << (first + 4)));
    EXPECT_NE(set2.sourceMask[0] & 1u, 0u);
    EXPECT_EQ(set2.sourceMask[1], 0u);
    // A maximum other than 0 is the module's own choice and is not replaced by the source count.
    EXPECT_EQ(rig.info(user->global(3)).maxValue, 3.0f);
}

TEST(ParaMan, SourceUsageCountsSelectorsOfEnabledModules) {
    StandardRig rig;
    Core& core = *rig.core;
    OX_Globals* globals = rig.engine.getGlobals();
    core.updateModSourceUsage(false);
    // The words read as floats in [1, 2) whatever the bits.
    EXPECT_EQ(globals->modUsageMask.words[0] & 0xFF800000u, 0x3F800000u);
    EXPECT_EQ(globals->modUsageMask.words[1] & 0xFF800000u, 0x3F800000u);
    EXPECT_EQ(core.getParameterValue(core.getParameterOffset() + core.getUsageIndex(), false),
              globals->modUsageMask.meters[0]);

    // Source 3 is counted twice and source 5 once. Source s sits at bit s - 1, so bits 2 and 4 are
    // set.
    for (int32_t s : {3, 3, 5}) core.changeModSourceUsage(s, true);
    EXPECT_EQ(core.getModSourceUsage(3), 2);
    EXPECT_EQ(core.getModSourceUsage(5), 1);
    EXPECT_EQ(globals->modUsageMask.words[0] & ((1u << 2) | (1u << 4)), (1u << 2) | (1u << 4));
    EXPECT_EQ(globals->modUsageMask.words[0] & 0xFF800000u, 0x3F800000u);
    // The first word carries sources 1 to 23, so 24 is bit 0 of the second word, which ends with
    // source 46.
    core.changeModSourceUsage(24, true);
    EXPECT_EQ(globals->modUsageMask.words[1] & 0x7FFFFF, 1u);
    core.changeModSourceUsage(47, true);  // counted, no bit
    EXPECT_EQ(core.getModSourceUsage(47), 1);
    EXPECT_EQ(globals->modUsageMask.words[1] & 0x7FFFFF, 1u);
    // The count of source 5 drops from 1 to 0, and that clears its bit. Source 3 needs two
    // releases for the same result.
    core.changeModSourceUsage(5, false);
    EXPECT_EQ(globals->modUsageMask.words[0] & (1u << 4), 0u);
    core.changeModSourceUsage(3, false);
    core.changeModSourceUsage(3, false);
    // One release more than there were uses. A count below 0 would swallow the next use and leave
    // the bit off although a selector needs it.
    core.changeModSourceUsage(3, false);  // never below 0
    EXPECT_EQ(core.getModSourceUsage(3), 0);
    EXPECT_EQ(globals->modUsageMask.words[0] & (1u << 2), 0u);
    // An always-used source keeps its bit, also through a recount.
    core.setModSourceAlwaysUsed(10);
    EXPECT_EQ(core.getModSourceUsage(10), Core::kAlwaysUsed);
    // Releasing a use does not lower this special count, so no sequence of selector changes can
    // switch the source off.
    core.changeModSourceUsage(10, false);
    core.updateModSourceUsage(false);
    EXPECT_EQ(core.getModSourceUsage(10), Core::kAlwaysUsed);
    EXPECT_NE(globals->modUsageMask.words[0] & (1u << 9), 0u);
    EXPECT_EQ(core.getModSourceUsage(47), 0);  // a recount clears the counted ones
    // Source 0 is "none" and 65 lies past the counters; neither may be counted or touch a
    // neighbouring counter.
    core.changeModSourceUsage(0, true);
    core.changeModSourceUsage(65, true);  // ignored
    EXPECT_EQ(core.getModSourceUsage(0), 0);
    EXPECT_EQ(core.getModSourceUsage(65), 0);
}

TEST(ParaMan, SelectorChangesRecountTheUsage) {
    params_test::Rig rig;
    rig.add(new TestModule(&rig.engine, "Own: Owner", {}, 0, {{"A", 0}, {"B", 0}}));
    TestModule* user = rig.add(new TestModule(&rig.engine, "Use: User",
                                              {intParam("S1", "Sel One", 0, 0, 0, 0x10),
                                               intParam("S2", "Sel Two", 0, 0, 0, 0x10)},
                                              OX_AudioObject::modulationSourceOnly));
    rig.build();
    params_test::Rig* r = &rig;
    // Both selectors choose source 5, so its count must reach 2 and survive when one of them moves
    // on.
    r->core->setParam(user->global(0), true, 5, 0);
    r->core->setParam(user->global(1), true, 5, 0);
    EXPECT_EQ(r->core->getModSourceUsage(5), 2);
    r->core->setParam(user->global(1), true, 6, 0);
    EXPECT_EQ(r->core->getModSourceUsage(5), 1);
    EXPECT_EQ(r->core->getModSourceUsage(6), 1);
    // Source 6 is at bit 5, since the mask starts with source 1 at bit 0.
    EXPECT_NE(r->engine.getGlobals()->modUsageMask.words[0] & (1u << 5), 0u);
}

// --- lookups ------------------------------------------------------------------------

TEST(ParaMan, ModuleLookup) {
    params_test::Rig rig;
    rig.add(new TestModule(&rig.engine, "Osc1: Oscillator", {intParam("Wave", "Wave Form", 0, 3, 0)}));
    rig.add(new TestModule(&rig.engine, "My_Lfo: Lfo", {}));
    rig.build();
    Core& core = *rig.core;
    const int32_t osc = core.findModuleIndex("Osc1");
    ASSERT_GE(osc, 0);
    EXPECT_STREQ(rig.engine.getModuleTableEntry(osc)->shortId, "Osc1");
    // For the core the index found by name is its object id, so the result can be used directly as
    // a module id.
    EXPECT_EQ(core.findModuleIndex("PCore"), core.getObjectId());
    EXPECT_EQ(core.findModuleIndex("Osc 1"), osc);       // blanks and underscores skipped
    EXPECT_EQ(core.findModuleIndex("Osc1Extra"), osc);   // an entry that is a prefix
    EXPECT_EQ(core.findModuleIndex("MyLfo"), core.findModuleIndex("My_Lfo"));
    EXPECT_EQ(core.findModuleIndex("Nothing"), -1);
    EXPECT_EQ(core.findModuleIndex(nullptr), -1);

    // "Current" and "Selected" are names with a meaning of their own and are not compared with
    // module names. "Selected" follows the core parameter and falls back to the current module
    // while that parameter is 0.
    core.setCurrentModule(7);
    EXPECT_EQ(core.findModuleIndex("Current"), 7);
    EXPECT_EQ(core.findModuleIndex("Selected"), 7);  // "SelMod" 0
    core.setParam(rig.coreIndex(Core::kCoreSelectModule), true, 3, 0);
    EXPECT_EQ(core.findModuleIndex("Selected"), 3);
}

TEST(ParaMan, ParameterLookup) {
    StandardRig rig;
    Core& core = *rig.core;
    const int32_t ints = rig.ints->getObjectId();
    // The second round repeats each lookup after others came between, so an answer carried over
    // from the previous name would be caught.
    for (int32_t round = 0; round < 2; ++round) {
        EXPECT_EQ(core.findParameterIndex(ints, "Mode"), rig.ints->global(0));
        EXPECT_EQ(core.findParameterIndex(ints, "Reference"), rig.ints->global(1));
        EXPECT_EQ(core.findParameterIndex(ints, "Refresh"), rig.ints->global(4));
    }
    EXPECT_EQ(core.findParameterIndex(ints, "Rounding"), rig.ints->global(3));
    EXPECT_EQ(core.findParameterIndex(rig.smoother->getObjectId(), "Filtered_Source"), rig.smoother->global(3));
    // A parameter name counts only within the module asked for, so modules may use the same names.
    EXPECT_EQ(core.findParameterIndex(ints, "Level"), -1);  // another module's
    EXPECT_EQ(core.findParameterIndex(999, "Mode"), -1);
    EXPECT_EQ(core.findParameterIndex(ints, nullptr), -1);
}

// --- setting values --------------------------------------------------------------------

TEST(ParaMan, RampTakesExactlyFiftyChunks) {
    // A set without the immediate flag just stores the target. The chunks then move the value by
    // 1/50 of the distance, 0.02 here, and copy each step to the module's storage.
    StandardRig rig;
    const int32_t level = rig.smoother->global(0);
    // Refers to the module's own variable, so the comparisons below see what the module would use
    // in processing.
    float& live = rig.smoother->floatAt(0);
    ASSERT_EQ(rig.value(level), 0.0f);
    rig.core->setParam(level, false, 1.0f, 44100);
    EXPECT_EQ(rig.value(level), 0.0f);  // nothing moves before the chunk
    EXPECT_EQ(rig.core->getParameterValue(level, false), 1.0f);  // the target
    for (int32_t chunk = 1; chunk <= 49; ++chunk) {
        rig.chunks(1);
        EXPECT_NEAR(rig.value(level), 0.02f * chunk, 1e-5) << chunk;
        EXPECT_EQ(live, rig.value(level));
        EXPECT_LT(rig.value(level), 1.0f);
    }
    rig.chunks(1);
    // Compared exactly: the last chunk lands on the target itself, since adding 0.02 fifty times
    // could miss 1.0 by a rounding error.
    EXPECT_EQ(rig.value(level), 1.0f);
    EXPECT_EQ(live, 1.0f);
    EXPECT_EQ(rig.core->getTable()->activeRampCount, 0);

    // A call covering four chunks moves four steps.
    rig.core->setParam(level, false, 0.0f, 44100);
    rig.chunks(1, 4);
    EXPECT_NEAR(rig.value(level), 1.0f - 4 * 0.02f, 1e-5);
    // Together with the call before, this is 52 chunks for a ramp of 50. The surplus must not
    // carry the value past its target.
    rig.chunks(12, 4);
    EXPECT_EQ(rig.value(level), 0.0f);

    // A new target restarts the 50 chunks from where the ramp is.
    rig.core->setParam(level, false, 1.0f, 44100);
    rig.chunks(25);
    EXPECT_NEAR(rig.value(level), 0.5f, 1e-5);
    // The way back is 0.5 long and again takes 50 chunks, now in steps of 0.01, so about 0.01 is
    // left after 49.
    rig.core->setParam(level, false, 0.0f, 44100);
    rig.chunks(49);
    EXPECT_GT(rig.value(level), 0.0f);
    rig.chunks(1);
    EXPECT_EQ(rig.value(level), 0.0f);
}

TEST(ParaMan, ImmediateSets) {
    // Goes through the conditions that skip the ramp: a state level set for a patch load, the
    // core's immediate switch, the argument of the call and a ramp count of -1. Each is lifted
    // before the next, so one cannot cover for another.
    StandardRig rig;
    const int32_t level = rig.smoother->global(0);
    rig.core->setStateInfoLevel(1);  // inside a patch load
    rig.core->setParam(level, false, 1.0f, 44100);
    EXPECT_EQ(rig.value(level), 1.0f);
    EXPECT_EQ(rig.smoother->floatAt(0), 1.0f);
    rig.core->setStateInfoLevel(-1);

    rig.core->setImmediate(true);
    rig.core->setParam(level, false, 0.5f, 44100);
    EXPECT_EQ(rig.smoother->floatAt(0), 0.5f);
    rig.core->setImmediate(false);

    rig.core->setParam(level, true, 0.25f, 44100);
    EXPECT_EQ(rig.smoother->floatAt(0), 0.25f);

    // A count of -1 makes the sets immediate until the next chunk.
    rig.core->getTable()->activeRampCount = -1;
    rig.core->setParam(level, false, 0.75f, 44100);
    EXPECT_EQ(rig.smoother->floatAt(0), 0.75f);
    rig.chunks(1);
    EXPECT_EQ(rig.core->getTable()->activeRampCount, 0);
    rig.core->setParam(level, false, 0.0f, 44100);
    // Smoothing works again: the new target 0 is known, but the storage waits for the next chunk.
    EXPECT_EQ(rig.smoother->floatAt(0), 0.75f);

    // An immediate set during a ramp lands at once and the ramp ends there.
    rig.chunks(10);
    rig.core->setParam(level, true, 0.5f, 44100);
    EXPECT_EQ(rig.value(level), 0.5f);
    // A ramp that had survived would move the value away from 0.5 in this chunk.
    rig.chunks(1);
    EXPECT_EQ(rig.value(level), 0.5f);
    EXPECT_EQ(rig.core->getTable()->activeRampCount, 0);
}

TEST(ParaMan, CyclicRampTakesTheShortWay) {
    StandardRig rig;
    const int32_t phase = rig.smoother->global(1);
    rig.core->setParam(phase, true, 350.0f, 44100);
    // The direct way is 340 down, while going up through 360 is just 20, so the ramp moves up by
    // 20 / 50 = 0.4 per chunk.
    rig.core->setParam(phase, false, 10.0f, 44100);
    float previous = 350.0f;
    int32_t wraps = 0;
    for (int32_t chunk = 1; chunk <= 50; ++chunk) {
        rig.chunks(1);
        const float v = rig.value(phase);
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 360.0f);
        // The value drops where it wraps from the top of the range to the bottom. That step is
        // counted instead of measured, and it must happen exactly once.
        if (v < previous) ++wraps;
        else EXPECT_NEAR(v - previous, 0.4f, 1e-3) << chunk;
        previous = v;
    }
    EXPECT_EQ(wraps, 1);
    EXPECT_EQ(rig.value(phase), 10.0f);

    // The other way round: 10 to 350 goes down through 0.
    rig.core->setParam(phase, false, 350.0f, 44100);
    rig.chunks(1);
    EXPECT_NEAR(rig.value(phase), 9.6f, 1e-3);
    rig.chunks(49);
    EXPECT_EQ(rig.value(phase), 350.0f);
}

TEST(ParaMan, CyclicRangeNotStartingAtZero) {
    params_test::Rig rig;
    // Flag 0x200 makes the range cyclic. From 170 to -170 the short way is 20 upwards through 180,
    // so the range's width of 360 must be used, not its maximum.
    TestModule* m = rig.add(new TestModule(&rig.engine, "Cyc: Cyclic",
                                           {floatParam("Ang", "Angle", -180, 180, 170, 0x2 | 0x200)}));
    rig.build();
    rig.core->setParam(m->global(0), false, -170.0f, 44100);
    rig.chunks(1);
    EXPECT_NEAR(rig.value(m->global(0)), 170.4f, 1e-3);  // upwards through 180
    rig.chunks(49);
    EXPECT_EQ(rig.value(m->global(0)), -170.0f);
}

TEST(ParaMan, IntegerRoundingAndClamping) {
    StandardRig rig;
    Core& core = *rig.core;
    const int32_t round = rig.ints->global(3);  // -10 .. 10
    // Halves go up, towards the larger number, on both sides of zero: 2.5 gives 3, -0.5 gives 0
    // and -1.5 gives -1. Rounding away from zero would give -2 for the last. Values outside -10 to
    // 10 end at the limit, as 11 does.
    const std::pair<float, int32_t> cases[] = {{2.5f, 3}, {-0.5f, 0}, {2.4999f, 2}, {-1.5f, -1}, {9.6f, 10},
                                               {11.0f, 10}, {-10.4f, -10}};
    for (const auto& [in, out] : cases) {
        core.setParam(round, false, in, 0);
        EXPECT_EQ(rig.value(round), static_cast<float>(out)) << in;
        EXPECT_EQ(rig.ints->intAt(3), out) << in;
        EXPECT_EQ(core.getParameterValue(round, false), static_cast<float>(out));
    }

    const int32_t steps = rig.ints->global(2);  // 0 .. 100
    {
        velorin::test::StderrPieces log;
        core.setParam(steps, false, 120.0f, 0);
        // A value above the maximum is limited silently, while one below the minimum is limited
        // with a log line, as the next block shows.
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(rig.ints->intAt(2), 100);
    }
    {
        velorin::test::StderrPieces log;
        core.setParam(steps, false, -5.0f, 0);
        const std::string text = log.text();
        char expected[128];
        OX_STD::sprintf(expected, "value < pinfo.minValue %s %f < %f", "Steps", -5.0, 0.0);
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        EXPECT_EQ(rig.ints->intAt(2), 0);
    }
    {
        velorin::test::StderrPieces log;
        // This parameter has equal limits, so a set cannot change it. A patch from an older
        // revision shows up only through the message, and the value stays at the running revision.
        core.setParam(rig.coreIndex(Core::kCoreRevision), false, 16000.0f, 0);
        EXPECT_NE(log.text().find("Preset for rev 16000 loaded into rev 16518, Revision"), std::string::npos);
        EXPECT_EQ(core.getParameterValue(rig.coreIndex(Core::kCoreRevision), false), 16518.0f);
    }
}

TEST(ParaMan, RefusedSets) {
    StandardRig rig;
    Core& core = *rig.core;
    const int32_t level = rig.smoother->global(5);
    // Gives the parameter a known value other than its neighbours' 0, so a refused set that still
    // wrote something would be visible.
    core.setParam(level, true, 0.5f, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t index;
        float value;
        const char* log;
    };
    char meterLine[128];
    OX_STD::sprintf(meterLine, "OX_ParaMan::setParam k_meter %d %s\n", rig.meter->global(0), "Level Meter");
    char idLine[64];
    OX_STD::sprintf(idLine, "Can't set Parmeter with ID %d\n", core.getParameterCount(false));
    const Case cases[] = {
        {level, nan, "NaN refused"},
        {rig.meter->global(0), 1.0f, meterLine},
        {core.getParameterCount(false), 1.0f, idLine},
        {-1, 1.0f, "Can't set Parmeter with ID -1\n"},
        {rig.texts->global(0), 1.0f, ""},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a line from an earlier case cannot satisfy a later one.
        velorin::test::StderrPieces log;
        core.setParam(c.index, true, c.value, 0);
        const std::string text = log.text();
        // An empty expectation means silence: setting a text parameter by number is ignored
        // without a message.
        if (c.log[0]) EXPECT_NE(text.find(c.log), std::string::npos) << text;
        else EXPECT_EQ(text, "");
    }
    EXPECT_EQ(rig.smoother->floatAt(5), 0.5f);
    EXPECT_EQ(rig.meter->floatAt(0), 0.0f);
    EXPECT_EQ(rig.texts->textAt(0)[0], 0);
    // NaN on a smoothed parameter leaves its ramp alone as well.
    core.setParam(rig.smoother->global(0), false, nan, 0);
    EXPECT_EQ(core.getParameterValue(rig.smoother->global(0), false), 0.0f);
    EXPECT_EQ(core.getTable()->activeRampCount, 0);
}

TEST(ParaMan, HooksRefreshAndReferenceRewrite) {
    StandardRig rig;
    Core& core = *rig.core;
    rig.ints->hooks.clear();
    core.setParam(rig.ints->global(0), false, 2.0f, 44.1f);  // flag 0x80
    ASSERT_EQ(rig.ints->hooks.size(), 1u);
    EXPECT_EQ(rig.ints->hooks[0].local, 0);
    EXPECT_EQ(rig.ints->hooks[0].value, 2.0f);
    // The last argument of the set reaches the hook unchanged.
    EXPECT_EQ(rig.ints->hooks[0].context, 44.1f);
    core.setParam(rig.ints->global(2), false, 3.0f, 0);  // no hook flag, has storage
    EXPECT_EQ(rig.ints->hooks.size(), 1u);

    // A reference parameter's hook may rewrite the value.
    rig.ints->withoutStorage = {1};
    core.setParameterValuePointer(rig.ints->global(1), nullptr);
    rig.ints->rewrite = [](int32_t local, float value) { return local == 1 ? -1.0f : value; };
    core.setParam(rig.ints->global(1), false, 4.0f, 0);
    // The hook was given 4 but returned -1, and the returned value is what the table keeps. A
    // module can thus refuse a reference it cannot use.
    EXPECT_EQ(rig.value(rig.ints->global(1)), -1.0f);
    EXPECT_EQ(rig.ints->hooks.back().value, 4.0f);

    // Flag 0x20 has the module's process function refreshed: message 16 with
    // its index and instance state goes to every other object.
    rig.texts->refreshes.clear();
    core.setParam(rig.ints->global(4), false, 5.0f, 0);
    ASSERT_EQ(rig.texts->refreshes.size(), 1u);
    EXPECT_EQ(rig.texts->refreshes[0].first, rig.ints->getObjectId());
    EXPECT_EQ(rig.texts->refreshes[0].second, rig.ints->getInstanceState());
    // The sender does not get its own message.
    EXPECT_TRUE(rig.ints->refreshes.empty());
}

// The capacity of 64 includes the terminator, so 63 characters are the most that fit. A length of
// 0 has the text measured; any other length must include the terminator, which is why 63
// characters with length 63 are refused.
TEST(ParaMan, ComplexCapacityRules) {
    StandardRig rig;
    Core& core = *rig.core;
    const int32_t name = rig.texts->global(0);  // text, capacity 64
    const std::string text63(63, 'a');
    const std::string text64(64, 'b');
    struct Case {
        const char* label;
        const char* data;
        int32_t length;
        bool copied;
    };
    const Case cases[] = {
        {"63 with 64", text63.c_str(), 64, true},
        {"63 with 0", text63.c_str(), 0, true},
        {"64 with 0", text64.c_str(), 0, false},
        {"64 with 65", text64.c_str(), 65, false},
        {"63 with 63", text63.c_str(), 63, false},
        {"short with 0", "short", 0, true},
    };
    for (const Case& c : cases) {
        // Fills the storage with a known letter, so a refused text that wrote even its first
        // character is noticed.
        std::memset(rig.texts->textAt(0), 'x', 64);
        velorin::test::StderrPieces log;
        core.setParameterValueComplex(name, c.data, c.length);
        const std::string logged = log.text();
        if (c.copied) {
            EXPECT_STREQ(rig.texts->textAt(0), c.data) << c.label;
            EXPECT_EQ(logged, "") << c.label;
        } else {
            EXPECT_EQ(rig.texts->textAt(0)[0], 'x') << c.label;
            EXPECT_NE(logged.find("ALERT! OX_AudioMan::setParameterValueComplex text too long for Name"),
                      std::string::npos)
                << c.label;
        }
    }
    // A text that is not terminated within the count is read no further.
    std::vector<char> unterminated(64, 'u');
    core.setParameterValueComplex(name, unterminated.data(), 64);
    // The refused text left the result of the last table row, "short", in place.
    EXPECT_STREQ(rig.texts->textAt(0), "short");
    EXPECT_EQ(rig.texts->textAt(0)[63], 0);  // the rest of a shorter text is cleared

    const int32_t blob = rig.texts->global(1);  // bytes, capacity 16
    std::vector<uint8_t> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    uint8_t* stored = reinterpret_cast<uint8_t*>(rig.texts->textAt(1));
    std::memset(stored, 0, 16);
    // Bytes may be shorter than the capacity: ten are copied and the eleventh stays 0. A length of
    // 0 means the full capacity of 16, as the next call shows, so the source must be at least that
    // long.
    core.setParameterValueComplex(blob, bytes.data(), 10);
    EXPECT_EQ(stored[9], 10);
    EXPECT_EQ(stored[10], 0);
    core.setParameterValueComplex(blob, bytes.data(), 0);
    EXPECT_EQ(stored[15], 16);
    std::memset(stored, 0, 16);
    {
        velorin::test::StderrPieces log;
        // One byte too many refuses the whole block; it is not cut down to 16.
        core.setParameterValueComplex(blob, bytes.data(), 17);
        const std::string text = log.text();
        EXPECT_NE(text.find("ALERT! PARAMAN COMPLEX PARAM TOO BIG (17 - 16) - Txt: Texts Blob"), std::string::npos)
            << text;
        EXPECT_EQ(stored[0], 0);
    }

    // Hooked and storage-free texts reach the module's complex hook.
    rig.texts->complexCalls.clear();
    rig.texts->hooks.clear();
    core.setParameterValueComplex(rig.texts->global(2), "hook", 0);
    EXPECT_STREQ(rig.texts->textAt(2), "hook");
    ASSERT_EQ(rig.texts->complexCalls.size(), 1u);
    EXPECT_EQ(rig.texts->complexCalls[0].first, 2);
    // The hooked text calls the complex hook and then counts as a change with the number 0 in the
    // plain hook. The text without storage below reaches the complex hook only, and the plain
    // count stays at 1.
    ASSERT_EQ(rig.texts->hooks.size(), 1u);
    EXPECT_EQ(rig.texts->hooks[0].value, 0.0f);
    core.setParameterValueComplex(rig.texts->global(3), "free", 0);
    ASSERT_EQ(rig.texts->complexCalls.size(), 2u);
    // The module receives five bytes for "free", so the terminator is passed along.
    EXPECT_EQ(rig.texts->complexCalls[1].second, std::string("free", 5));
    EXPECT_EQ(rig.texts->hooks.size(), 1u);

    // Refusals of other kinds and null data.
    velorin::test::StderrPieces log;
    core.setParameterValueComplex(name, nullptr, 4);
    core.setParameterValueComplex(-3, "x", 0);
    core.setParameterValueComplex(rig.ints->global(0), "x", 0);  // not complex: nothing
    const std::string text = log.text();
    EXPECT_NE(text.find("OX_ParaMan::setParameterValueComplex with NULL data"), std::string::npos);
    EXPECT_NE(text.find("WTF? OX_ParaMan::setParameterValueComplex Param -3 is NULL"), std::string::npos);
    EXPECT_EQ(rig.ints->intAt(0), 1);
}

TEST(ParaMan, LockCommand) {
    StandardRig rig;
    Core& core = *rig.core;
    const int32_t g = rig.ints->global(2);
    // The message carries the table index as decimal text.
    const std::string argument = std::to_string(g);
    {
        velorin::test::StderrPieces log;
        core.receiveInterComMessage("lock Parameter", argument.c_str());
        EXPECT_NE(log.text().find("locked Steps"), std::string::npos);
    }
    EXPECT_TRUE(rig.info(g).isLocked());
    core.receiveInterComMessage("unlock Parameter", argument.c_str());
    EXPECT_FALSE(rig.info(g).isLocked());
    // Each of these four is ignored: a negative index, a missing argument, an unknown command and
    // a missing command.
    core.receiveInterComMessage("lock Parameter", "-1");
    core.receiveInterComMessage("lock Parameter", nullptr);
    core.receiveInterComMessage("lock Something", argument.c_str());
    core.receiveInterComMessage(nullptr, argument.c_str());
    EXPECT_FALSE(rig.info(g).isLocked());
    // An index beyond the table is refused with a log line.
    velorin::test::StderrPieces log;
    core.receiveInterComMessage("lock Parameter", "100000");
    EXPECT_NE(log.text().find("no parameter 100000"), std::string::npos);
}

TEST(ParaMan, MetaParametersAndPatchVersion) {
    StandardRig rig;
    Core& core = *rig.core;
    const int32_t meta = rig.smoother->global(4);
    // Writes past the core, so the table still holds 0.25 and the two disagree. The update takes
    // the table as the truth and copies it back.
    rig.smoother->floatAt(4) = 0.9f;  // the module's storage was overwritten
    {
        velorin::test::StderrPieces log;
        core.updateMetaParameters();
        char expected[96];
        OX_STD::sprintf(expected, "Updating %s %f -> %f", "Meta Value", static_cast<double>(0.9f), 0.25);
        EXPECT_NE(log.text().find(expected), std::string::npos);
    }
    EXPECT_EQ(rig.smoother->floatAt(4), 0.25f);
    // The process function does it quietly when asked to.
    rig.smoother->floatAt(4) = 0.7f;
    // Raising this field asks the next chunk for the same correction without a log line; the chunk
    // lowers it again, so one request leads to one update.
    core.getTable()->metaUpdateRequested = 1;
    {
        velorin::test::StderrPieces log;
        rig.chunks(1);
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(rig.smoother->floatAt(4), 0.25f);
    EXPECT_EQ(core.getTable()->metaUpdateRequested, 0);
    (void)meta;

    core.setPatchVersion(0x10103, false);
    EXPECT_EQ(core.getPatchVersion(), 0x10103);
    // The version is held by the core and in the globals, where the packet writer's tests read it.
    // A set must reach both.
    EXPECT_EQ(rig.engine.getGlobals()->productVersion, 0x10103);
    // Message 99 from another object sets it quietly.
    rig.ints->send(0, OX_AudioObject::kMsgPatchVersion, 0x10200, nullptr);
    EXPECT_EQ(core.getPatchVersion(), 0x10200);
}

TEST(ParaMan, ValuesBeforeTheTableAndPublishedReads) {
    params_test::Rig rig;
    Core& core = *rig.core;
    // Before the build, reads must answer with zero or null instead of touching a table that does
    // not exist.
    EXPECT_EQ(core.getParameterValue(0, false), 0.0f);
    EXPECT_EQ(core.getParameterCount(false), 0);
    EXPECT_EQ(core.getParamInfoTable(), nullptr);
    EXPECT_EQ(core.getPublicIdMap(), nullptr);
    EXPECT_EQ(core.getParameterValuePointer(0), nullptr);
    // Value names by local index before the table.
    const OX_String32* names = nullptr;
    EXPECT_EQ(core.getValueStrings(core.getCoreIndex(Core::kCoreSwingBase), &names), 24);
    // The load is stored in the core's own field. The parameter points at that field after the
    // build, so the value set earlier is still there.
    core.setCpuLoad(12.5f);
    EXPECT_EQ(*static_cast<float*>(core.getParameterAddress(core.getCoreIndex(Core::kCoreCpuLoad))), 12.5f);
    rig.build();
    // Published positions outside the map read as 0, at both ends.
    EXPECT_EQ(core.getParameterValue(-1, true), 0.0f);
    EXPECT_EQ(core.getParameterValue(core.getParameterCount(true), true), 0.0f);
    EXPECT_EQ(core.getParameterValue(rig.coreIndex(Core::kCoreCpuLoad), false), 12.5f);
}

TEST(ParaMan, XYOffsetsApplyPerChunk) {
    params_test::Rig rig(2, 1, 0);
    TestModule* target = rig.add(new TestModule(&rig.engine, "Tgt: Target", {floatParam("T", "Target", 0, 100, 30)}));
    rig.build();
    OX_ParameterTable* t = rig.core->getTable();
    const int32_t axisX = rig.core->getParameterOffset();
    // The cells are filled directly: target, down amount, up amount and present offset. With one
    // slot per axis, cell 0 belongs to X and cell 1 to Y, and both aim at the same parameter.
    t->xyCells[0] = OX_XYTargetCell{target->global(0), -50.0f, 40.0f, 0.0f};
    t->xyCells[1] = OX_XYTargetCell{target->global(0), -50.0f, 40.0f, 0.0f};
    rig.core->setParam(axisX, true, 50.0f, 44.1f);
    rig.chunks(1);
    // The axis is at half of its range, so half of the up amount, 20, is added to the parameter's
    // 30.
    EXPECT_FLOAT_EQ(target->floatAt(0), 30.0f + 20.0f);
    EXPECT_FLOAT_EQ(t->xyCells[0].offset, 20.0f);
    // Both axes on one target add up, clamped into its range once.
    rig.core->setParam(axisX, true, 100.0f, 44.1f);
    rig.core->setParam(axisX + 1, true, 100.0f, 44.1f);
    rig.chunks(1);
    // Both axes give 40, so the sum is 30 + 80 = 110, limited to 100. The offsets are added before
    // the limit is applied.
    EXPECT_FLOAT_EQ(target->floatAt(0), 100.0f);
    rig.core->setParam(axisX, true, -100.0f, 44.1f);
    rig.core->setParam(axisX + 1, true, 0.0f, 44.1f);
    rig.chunks(1);
    // The negative half of the axis uses the down amount, so -100 gives the full -50. Then 30 - 50
    // falls below the range and the target stops at 0, while the cell keeps the unlimited offset.
    EXPECT_FLOAT_EQ(t->xyCells[0].offset, -50.0f);
    EXPECT_FLOAT_EQ(target->floatAt(0), 0.0f);
    // The chunk takes the change mark down once the offsets are applied.
    EXPECT_EQ(t->xyChanged, 0);
}

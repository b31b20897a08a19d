// Preset files the engine loads itself and MIDI programs: every preset kind,
// refusals that load nothing and say so, the "MIDI Programs" folder scan with
// its banks, program changes that apply a snapshot, and the program list's
// swap and reclamation.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/std/LogCapture.h"
#include "ProgramTestKit.h"
#include "TestEnv.h"

using programtest::ProgramRig;
using velorin::test::StderrFile;

namespace {

// Three bytes make 24 bits, written as four characters of 6 bits each; a rest of one or two bytes
// is padded with '='. The single byte "M" (0x4D) gives 19 and 16, so "TQ==". An empty string gives
// an empty result.
std::string base64(const std::string& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Written as `i + 2 < size` because `size() - 2` would wrap round to a huge value for strings
    // shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // The casts to uint8_t matter where char is signed: a byte from 0x80 up would otherwise be
        // sign-extended and overwrite the bits of its neighbours.
        const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        // `s` is signed so that the loop can end: it takes 18, 12, 6 and 0 and stops at -6.
        for (int s = 18; s >= 0; s -= 6) out += alphabet[(v >> s) & 63];
    }
    if (i + 1 == bytes.size()) {
        const uint32_t v = uint8_t(bytes[i]) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        // Two bytes fill 16 bits and need three characters; the last of them carries two zero bits
        // at its low end.
        const uint32_t v = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += "=";
    }
    return out;
}

}  // namespace

TEST(PresetLoading, EveryKindLoadsItsStateAndFailuresLoadNothing) {
    ProgramRig rig("PLpl", "PresetLoadKinds");
    const std::string patch = rig.patch(5.0f, 3.0f);
    if (patch.empty()) GTEST_SKIP() << "the parameter core writes no state text yet";
    const std::string dir = velorin::test::makeTempDir("presets");

    // The extension in `name` picks the way a file is read. `reason` is null for the cases that
    // load and is looked at only for those that fail.
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
        const char* reason;  // part of the log line when it fails
    };
    // The 59 and 60 byte files lie on both sides of the FXP header's length: a header with nothing
    // after it is refused like a cut one. The last two entries hold a good patch, so only their
    // extension can be what refuses them.
    const Case cases[] = {
        {"a.vxp", patch, true, nullptr},
        {"b.fxp", ProgramRig::fxp(patch), true, nullptr},
        {"c.aupreset", ProgramRig::aupreset(base64(patch)), true, nullptr},
        {"short.fxp", std::string(59, 'H'), false, "shorter than an FXP header"},
        {"header-only.fxp", std::string(60, 'H'), false, "shorter than an FXP header"},
        {"empty.vxp", "", false, "empty"},
        {"nostate.aupreset", ProgramRig::aupreset(base64(patch), "OTHER"), false, "OX_STATE"},
        {"binary.aupreset", "bplist00\x01\x02", false, "binary property lists"},
        {"broken.aupreset", "<plist><dict><key>OX_STATE</key>", false, "Could not load"},
        {"notbase64.aupreset", ProgramRig::aupreset("@@@@"), false, "base64"},
        {"entity.aupreset",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"x\">]><plist><dict><key>OX_STATE</key>"
         "<data>&e;</data></dict></plist>",
         false, "entity"},
        {"notes.txt", patch, false, "not a preset file"},
        {"x.nksf", patch, false, "NKS"},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        ASSERT_TRUE(velorin::test::writeFile(path, c.bytes));
        // Both parameters go back to values that no preset holds. Otherwise the 5 and 3 left by an
        // earlier case would let a load that did nothing pass.
        rig.engine->setParameterValue(rig.tune, false, -1.0f);
        rig.engine->setParameterValue(rig.wave, false, 0.0f);
        // Made anew for each case, so the text searched below has only this case's lines.
        StderrFile log;
        EXPECT_EQ(rig.engine->loadPreset(path.c_str()), c.loads) << c.name;
        const std::string text = log.text();
        EXPECT_NE(text.find("void OX_AudioMan::loadPreset(" + path + ")"), std::string::npos) << text;
        if (c.loads) {
            EXPECT_FLOAT_EQ(rig.tuneValue(), 5.0f) << c.name;
            EXPECT_FLOAT_EQ(rig.waveValue(), 3.0f) << c.name;
        } else {
            EXPECT_FLOAT_EQ(rig.tuneValue(), -1.0f) << c.name;  // the state stays as it was
            EXPECT_NE(text.find("ERROR: Could not load preset at '" + path + "' - "), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
        }
    }
    StderrFile log;
    // A missing file and a null path both return false without touching the engine's caller; the
    // log is checked for the missing file.
    EXPECT_FALSE(rig.engine->loadPreset((dir + "/missing.vxp").c_str()));
    EXPECT_FALSE(rig.engine->loadPreset(nullptr));
    EXPECT_NE(log.text().find("Could not load preset at '" + dir + "/missing.vxp'"), std::string::npos);
}

TEST(MidiPrograms, FolderScanBanksAndProgramChanges) {
    ProgramRig rig("PLmp", "MidiProgramScan");
    const std::string a = rig.patch(1.0f, 1.0f);
    if (a.empty()) GTEST_SKIP() << "the parameter core writes no state text yet";
    const std::string folder = rig.programsFolder();
    velorin::test::writeFile(folder + "/A.vxp", a);
    velorin::test::writeFile(folder + "/B.fxp", ProgramRig::fxp(rig.patch(2.0f, 2.0f)));
    velorin::test::writeFile(folder + "/notes.txt", "not a preset");
    velorin::test::writeFile(folder + "/Broken.fxp", "too short");
    velorin::test::writeFile(folder + "/Pads/C.vxp", rig.patch(3.0f, 3.0f));
    velorin::test::writeFile(folder + "/.hidden.vxp", a);

    // 7.5 and 4 occur in none of the files, so the checks after the scan notice any preset value
    // that was left behind.
    rig.engine->setParameterValue(rig.tune, false, 7.5f);
    rig.engine->setParameterValue(rig.wave, false, 4.0f);
    const ParamInfo* displayFolder = rig.engine->findParameter("PCore", "DFold");
    ASSERT_NE(displayFolder, nullptr);
    const std::string shown = "Presets/Velorin/Pads";
    // The size is one more than the text's length so that the terminating zero is handed over too.
    rig.engine->setParameterValueComplex(displayFolder->ParamID, shown.c_str(), static_cast<int32_t>(shown.size()) + 1);
    StderrFile log;
    rig.engine->createMidiPrograms();
    const std::string text = log.text();
    // The scan leaves the engine as it found it, the folder the preset
    // browser shows too, and reports the broken file.
    EXPECT_FLOAT_EQ(rig.tuneValue(), 7.5f);
    EXPECT_FLOAT_EQ(rig.waveValue(), 4.0f);
    EXPECT_STREQ(static_cast<const char*>(rig.engine->getParameterValueComplex(displayFolder->ParamID)), shown.c_str());
    EXPECT_NE(text.find("ERROR: Could not load preset at '" + folder + "/Broken.fxp'"), std::string::npos) << text;

    OX_InstanceRecord* record = rig.engine->getInstanceRecord();
    ASSERT_NE(record, nullptr);
    const OX_MidiProgramList* list = record->midiPrograms.load();
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    for (const OX_MidiProgram& p : list->programs) names.push_back(p.name);
    // Names are built as bank, program and file name. Files in the folder itself are bank 0 and
    // the sub-folder is bank 1, where program numbers start at 0 again. The text file, the hidden
    // file and the broken preset get no entry.
    EXPECT_EQ(names, (std::vector<std::string>{"0:0 A", "0:1 B", "1:0 C"}));
    EXPECT_EQ(list->programs[2].bank, 1);
    EXPECT_EQ(list->programs[2].program, 0);
    EXPECT_EQ(list->programs[1].path, folder + "/B.fxp");

    // A program change applies the snapshot; the files are not read again.
    boost::filesystem::remove_all(folder);
    char name[64] = "untouched";
    // The bank select is still 0, so program 1 is B, whose snapshot has 2 for both parameters. The
    // name buffer receives the listed name with its numbers.
    EXPECT_TRUE(rig.engine->setMidiProgram(1, name));
    EXPECT_STREQ(name, "0:1 B");
    EXPECT_FLOAT_EQ(rig.tuneValue(), 2.0f);
    EXPECT_FLOAT_EQ(rig.waveValue(), 2.0f);
    EXPECT_EQ(rig.engine->getPresetFadeStage(), 1);

    // Bank select 1 reaches the sub-folder's programs; missing programs fail.
    rig.engine->processController(0, 0, 1, 0);
    EXPECT_EQ(rig.engine->getMidiBankSelect(), 1);
    // A null name is allowed for callers that do not want it. In bank 1 program 0 is C, so the
    // tune becomes 3.
    EXPECT_TRUE(rig.engine->setMidiProgram(0, nullptr));
    EXPECT_FLOAT_EQ(rig.tuneValue(), 3.0f);
    // Bank 1 has just one program, so program 1 is missing although bank 0 has one. The lookup
    // does not fall back to bank 0, and a failed change leaves both the name buffer and the sound
    // as they were.
    EXPECT_FALSE(rig.engine->setMidiProgram(1, name));
    EXPECT_FALSE(rig.engine->setMidiProgram(5, name));
    EXPECT_STREQ(name, "0:1 B");
    EXPECT_FLOAT_EQ(rig.tuneValue(), 3.0f);
    EXPECT_EQ(rig.engine->getCurrentMidiProgram(), 0) << "a program that is missing selects nothing";
    EXPECT_FALSE(rig.engine->hasPendingMidiProgram()) << "the main thread applies at once";
    // Each change has to give back the count it takes, successful or not: while the count is above
    // 0, replaced program lists are not freed.
    EXPECT_EQ(record->programChangeCount.load(), 0);
    rig.engine->serviceHostTasks();  // the deferred log lines
}

TEST(MidiPrograms, FolderShapesAndListReplacement) {
    ProgramRig rig("PLfs", "MidiProgramShapes");
    const std::string patch = rig.patch(1.0f, 1.0f);
    if (patch.empty()) GTEST_SKIP() << "the parameter core writes no state text yet";
    const std::string folder = rig.programsFolder();
    OX_InstanceRecord* record = rig.engine->getInstanceRecord();
    ASSERT_NE(record, nullptr);
    StderrFile quiet;

    // A lone file gives no programs.
    velorin::test::writeFile(folder + "/Only.vxp", patch);
    rig.engine->createMidiPrograms();
    const OX_MidiProgramList* first = record->midiPrograms.load();
    // The scan still publishes a list, but an empty one, so a program change fails by finding no
    // entry and not by finding no list.
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->programs.empty());
    EXPECT_FALSE(rig.engine->setMidiProgram(0, nullptr));

    // One folder gives its programs as bank 1.
    boost::filesystem::remove(folder + "/Only.vxp");
    velorin::test::writeFile(folder + "/Keys/K.vxp", patch);
    velorin::test::writeFile(folder + "/Keys/L.vxp", rig.patch(2.0f, 2.0f));
    rig.engine->createMidiPrograms();
    const OX_MidiProgramList* second = record->midiPrograms.load();
    ASSERT_EQ(second->programs.size(), 2u);
    // Bank 0 belongs to files lying directly in the folder. It stays reserved when there are none,
    // so the programs of a lone sub-folder start at 1:0.
    EXPECT_STREQ(second->programs[0].name, "1:0 K");
    EXPECT_STREQ(second->programs[1].name, "1:1 L");

    // A program change in flight keeps a replaced list alive; the idle tick
    // frees it once none runs.
    record->programChangeCount.fetch_add(1);
    rig.engine->createMidiPrograms();
    // The old list is kept alive by the count, so the new one cannot have been given its address
    // and comparing the pointers is meaningful.
    EXPECT_NE(record->midiPrograms.load(), second);
    rig.engine->serviceHostTasks();
    {
        std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
        // The one entry is `second`. The empty first list was replaced while no change was running
        // and is no longer waiting here.
        EXPECT_EQ(record->retiredMidiPrograms.size(), 1u);
    }
    record->programChangeCount.fetch_sub(1);
    rig.engine->serviceHostTasks();
    {
        // The retired lists are read under the registry's mutex. The inner scope lets go of it
        // before any further call into the engine.
        std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
        EXPECT_TRUE(record->retiredMidiPrograms.empty());
    }
}

// Patch files as they are stored: a complete commented patch with a lead
// line and a binary section, the older metadata form, script blocks, a
// module preset and the older binary form.
#include <gtest/gtest.h>

#include <string>

#include "PatchRig.h"
#include "TestEnv.h"

using namespace params_test;

namespace {
// An unreadable file fails here, but the test goes on with an empty text: gtest's ASSERT macros
// need a function that returns void.
std::string fixture(const char* name) {
    const std::string bytes = velorin::test::readFile(velorin::test::fixturePath(std::string("patches/") + name));
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}
}  // namespace

TEST(PatchFixtures, CompleteCommentedPatch) {
    PatchRig r;
    const std::string text = fixture("complete.vxp");
    r.load(text, 1);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.25f);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kTune), -3.5f);
    EXPECT_EQ(r.get(r.osc1, kWave), 3);
    // The parameter holds an index into this tree's sources, so the expected one is looked up by
    // name.
    EXPECT_EQ(r.get(r.osc1, kMod), r.sourceIndex("Env2"));
    EXPECT_EQ(r.get(r.osc2, kOct), 1);
    EXPECT_FLOAT_EQ(r.get(r.env2, 0), 3.25f);
    EXPECT_EQ(r.get(r.data, kRef), r.osc1->global(kTune));
    EXPECT_STREQ(r.data->textAt(kName), "fixture");
    std::string blob;
    // 22 bytes in steps of 11, from 0 to 231: a zero byte and bytes above 127 have to survive as
    // well.
    for (int i = 0; i < 22; ++i) blob += static_cast<char>(i * 11);
    EXPECT_EQ(r.bytes(r.data, kBlob), blob);
    EXPECT_STREQ(r.core->getTextBuffer(1), "Ada L\xC3\xA9vy");
    EXPECT_STREQ(r.core->getTextBuffer(2), "A warm pad\rwith two lines");
    EXPECT_STREQ(r.core->getTextBuffer(4), "Pad");
    // Written again (commented form, same lead line) it is the same file.
    r.setCore(Core::kCorePatchFormat, 2);
    const std::string again = r.save("#pgm=Warm Pad");
    // The comparison stops at the first zero byte of the saved state and so covers just the text
    // before it.
    EXPECT_EQ(std::string(again.c_str()), text);
}

TEST(PatchFixtures, OlderFormWithRenamedSources) {
    PatchRig r;
    // Set to 1 first, so the 0 expected below shows that the load changed it.
    r.set(r.osc2, kMod, 1);
    r.load(fixture("older_form.vxp"), 0);
    EXPECT_STREQ(r.core->getTextBuffer(1), "Ren\xC3\xA9 Duval");
    EXPECT_STREQ(r.core->getTextBuffer(7), "Caf\xC3\xA9 Sounds");
    EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.4f);
    EXPECT_EQ(r.get(r.osc1, kMod), r.sourceIndex("Env2")) << "ADSR2 is Env2";
    EXPECT_EQ(r.get(r.osc2, kMod), 0) << "COsc2 is read as OSC2, which this tree has not";
    EXPECT_FLOAT_EQ(r.get(r.env2, 0), 2.5f);
    EXPECT_EQ(r.core->getPatchVersion(), 0x10002) << "a patch with module sections is complete";
}

TEST(PatchFixtures, ScriptBlocks) {
    PatchRig r;
    r.load(fixture("script.vxp"), 0);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.8f);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kTune), 2.0f);
    EXPECT_EQ(r.get(r.osc1, kWave), 2);
    EXPECT_FLOAT_EQ(r.get(r.osc2, kTune), 10.0f);
    EXPECT_EQ(r.get(r.osc2, kOct), -1);
    EXPECT_FLOAT_EQ(r.get(r.env2, 0), 1.25f);
}

TEST(PatchFixtures, ModulePresetAndOlderBinaryForm) {
    PatchRig r;
    // The preset is loaded while Env2 is selected by its object id; the selection goes back to 0
    // before the second load.
    r.setCore(Core::kCoreSelectModule, static_cast<float>(r.env2->getObjectId()));
    r.load(fixture("module_preset_env.vxp"), 2);
    EXPECT_FLOAT_EQ(r.get(r.env2, 0), 6.5f);
    EXPECT_FLOAT_EQ(r.get(r.env2, 1), 0.75f);
    r.setCore(Core::kCoreSelectModule, 0);

    const std::string legacy = fixture("legacy_binary.vxp");
    // The size is passed along because binary records can hold zero bytes, which would end a C
    // string early.
    r.core->setStateInfo(legacy.c_str(), static_cast<int32_t>(legacy.size()), OX_StateLoadMode::Preset);
    EXPECT_STREQ(r.data->textAt(kName), "legacy");
    std::string blob;
    // An ascending run from 100 to 121: turning the record round must not reverse the order of its
    // data bytes.
    for (int i = 100; i < 122; ++i) blob += static_cast<char>(i);
    EXPECT_EQ(r.bytes(r.data, kBlob), blob) << "the record in the other byte order is turned round";
}

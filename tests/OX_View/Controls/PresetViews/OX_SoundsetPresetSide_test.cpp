// The preset code's answers to the sound-set verifier: the real parser,
// meta data reader, plug-in table and module folder names.
#include "OX_View/Controls/PresetViews/OX_SoundsetPresetSide.h"

#include <gtest/gtest.h>

#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "presets/OX_PresetManager.h"

// Registers a plug-in and a module type, takes the verifier's service functions, and checks each
// answer against a small patch text. Module names are copied when the services are made, so
// whatever the verifier must know has to be registered before that call.
TEST(SoundsetPresetSide, VerifyServicesAnswerFromThePresetCode) {
    // A static initialiser runs once per process, so repeating the test does not register the
    // plug-in again.
    static const bool registered = [] {
        OX_PluginDefinition d{};
        d.plugInID = 0x53734678;  // "SsFx"
        d.productName = "SoundsetFx";
        d.kind = 2;
        return OX_PluginRegistry::registerPluginDefinition(d);
    }();
    ASSERT_TRUE(registered);
    OX_PresetManagerImpl::registerModuleType("SsLFO", "Soundset LFO");
    const OX_FileArchive::VerifyServices s = makeVerifyServices();
    // Registered later: the verifier's copy does not see it.
    OX_PresetManagerImpl::registerModuleType("SsEnv", "Soundset Env");

    const std::string patch = "/*@Meta\n\nBank:\n'Pads'\n\nAuthor:\n'Jo'\n\n*/\n#OX=SoundsetFx\n#Vers=1\n#cm=main\nvalue=1\n";
    // The patch names SoundsetFx in its #OX line: expecting that product gives 0, expecting Other
    // gives 1 with the name found.
    const auto own = s.scan("Presets/SoundsetFx/P/a.vxp", patch, "SoundsetFx", "main", false);
    EXPECT_EQ(own.type, 0);
    const auto other = s.scan("Presets/Other/P/a.vxp", patch, "Other", "main", false);
    EXPECT_EQ(other.type, 1);
    EXPECT_EQ(other.found, "SoundsetFx");
    EXPECT_EQ(s.scan("Presets/SoundsetFx/P/a.txt", "text", "SoundsetFx", "main", false).type, 4);
    // The author comes first in the pair, although the patch lists the bank first.
    EXPECT_EQ(s.authorAndBank(patch), std::make_pair(std::string("Jo"), std::string("Pads")));
    EXPECT_EQ(s.productKind("SoundsetFx"), std::optional<int>(2));
    EXPECT_EQ(s.productKind("No Such Product"), std::nullopt);
    EXPECT_EQ(s.moduleShortNames.count("Soundset LFO"), 1u);
    EXPECT_EQ(s.moduleShortNames.at("Soundset LFO"), "SsLFO");
    EXPECT_EQ(s.moduleShortNames.count("Soundset Env"), 0u);
}

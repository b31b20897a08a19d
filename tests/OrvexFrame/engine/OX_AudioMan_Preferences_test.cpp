// The engine's preferences: the preference value table and its actions, the
// shared audio preferences of a plug-in ID, what the first and later
// instances load, the start-up patch, and the MIDI-learn file and bank cache
// the engine writes. Each test uses plug-in IDs and product names of its own:
// instance records and shared preferences live for the whole process.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "EngineTestKit.h"
#include "ObjectLibrary/OX_MIDIAssign.h"
#include "ObjectLibrary/OX_Preferences.h"
#include "ObjectLibrary/OX_PreferencesAudio.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/params/OX_CustomParams.h"
#include "OrvexFrame/std/LogCapture.h"
#include "TestEnv.h"

using enginetest::TestModule;
using enginetest::TestParamCore;

namespace {

// The array bound of 5 counts the terminating zero, so only a literal of exactly four characters
// compiles. The first character lands in the top byte: "EPsh" becomes 0x45507368. "0000" becomes
// 0x30303030, which is not the ID 0 that the constructor below treats as "no ID".
constexpr int32_t fourCC(const char (&code)[5]) {
    return (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
}

// Two overrides record what the engine is told: setLatency notes the call and passes it on, while
// setStateInfo only keeps the text, so a start-up patch shows up in `states` and changes no
// parameter.
class PrefEngine : public enginetest::TestEngine {
public:
    using OX_AudioMan::setPreference;  // not the test kit's table setter
    // A product engine of `name` (maker "z-ka"); the definition of `id` makes
    // it an instrument.
    PrefEngine(int32_t id, const char* name) {
        OX_ProcessDescription* d = getProcessDescription();
        OX_STD::Strcpy32(d->productTitle, name);
        OX_STD::Strcpy32(d->componentName, "Velorin");
        OX_STD::Strcpy32(d->productName, name);
        // With ID 0 neither the definition nor the plug-in ID is set. Tests that need an engine
        // without an instance record rely on this. Two engines may share an ID; the second then
        // registers the same definition again.
        if (id != 0) {
            OX_PluginDefinition definition{};
            definition.kind = 0;
            definition.plugInID = id;
            definition.productName = name;
            definition.makerName = "z-ka";
            OX_PluginRegistry::registerPluginDefinition(definition);
            setPlugInID(id);
        }
    }
    // Lays out a tree of one module "Mod" with parameters P0..P3.
    void buildTree() {
        // The pointer is kept as a member because build() has to be called on the core later, once
        // the module tree has been laid out.
        core = new TestParamCore(this);
        setParameterCore(core);
        TestModule::Options o;
        o.parameters = 4;
        buildMainCircuit(new TestModule(this, "Mod: Module", o));
        layoutObjectTree();
        // Runs last, after the module and its four parameters are in the tree. Tests that load
        // rows such as "Mod:P1" call buildTree() before loadPreferences(), since those names are
        // resolved to parameter indices of this tree.
        core->build();
    }
    // The internal index of Mod's parameter `shortName`.
    int32_t param(const char* shortName) { return findParameter("Mod", shortName)->ParamID; }
    void setLatency(int32_t samples) override {
        // The entry is taken before the base class runs, so its second number is what the
        // preference table held at the moment of the call. An entry {100, 1} therefore shows that
        // 1 was already stored when the latency was given.
        latencyCalls.push_back({samples, getPreferenceValue(1)});
        OX_AudioMan::setLatency(samples);
    }
    void setStateInfo(const char* data, int32_t length, int32_t option) override {
        // The string is built from `length`, not from a terminating zero. The base class is not
        // called, so the state is captured and not applied.
        states.push_back({std::string(data, static_cast<size_t>(length)), option});
    }
    uint8_t controlFlag() { return getProcessDescription()->controlFlag0; }

    TestParamCore* core = nullptr;
    std::vector<std::pair<int32_t, int32_t>> latencyCalls;  // (samples, preference 1 at the call)
    std::vector<std::pair<std::string, int32_t>> states;
};

// The folder is created on the way, so a test can write the file straight after asking for its
// path. The file name comes from OX_Preferences itself, which keeps the test and the engine on the
// same file.
std::string preferenceFile(const OX_ProductInfo& info) {
    return SFindDirectoryForProduct(OX_FolderKind::MakerSupport, OX_FolderDomain::User, &info,
                                    OX_FolderCreate::CreateMissing)
               ->string() +
           "/" + OX_Preferences::fileNameFor(&info, false);
}

// The path is asked from MidiAssignMap and not spelled out here, so a change of its location does
// not leave the tests writing a file that nobody reads.
std::string midiFile(const OX_ProductInfo& info) {
    return MidiAssignMap::getFilePath(info.maker, info.product, info.subProduct)->string();
}

}  // namespace

// The engine has ID 0: the value table belongs to the engine itself and works without shared
// preferences.
TEST(EnginePreferences, ValueTableAndItsActions) {
    PrefEngine engine(0, "EnginePrefValues");
    engine.buildTree();

    // Cleared by hand so that the 1 expected below can only come from setting preference 0 to 1.
    engine.getProcessDescription()->controlFlag0 = 0;
    engine.setPreferenceValue(0, 0);
    EXPECT_EQ(engine.controlFlag(), 0);
    engine.setPreferenceValue(0, 1);
    EXPECT_EQ(engine.controlFlag(), 1);
    engine.setPreferenceValue(4, 2);
    EXPECT_EQ(engine.getGlobals()->renderOption, 2);
    engine.setPreferenceValue(7, 77);
    engine.setPreferenceValue(8, 88);
    EXPECT_EQ(engine.getEngineValue7(), 77);
    EXPECT_EQ(engine.getEngineValue8(), 88);
    // Setting a value runs its action and also keeps it in the table. All four were given non-zero
    // values (1, 2, 77 and 88), so a zero here would mean that one was acted on but not stored.
    for (int32_t n : {0, 4, 7, 8}) EXPECT_NE(engine.getPreferenceValue(n), 0) << n;

    // The base latency is stored before the latency is given again, so the
    // latency it reports includes the new setting.
    engine.setLatency(100);
    // The setLatency(100) above goes through the recording override as well. Dropping its entry
    // leaves just the two calls that changing preference 1 causes, both with the 100 samples given
    // before.
    engine.latencyCalls.clear();
    engine.setPreferenceValue(1, 1);
    engine.setPreferenceValue(1, 0);
    EXPECT_EQ(engine.latencyCalls, (std::vector<std::pair<int32_t, int32_t>>{{100, 1}, {100, 0}}));

    velorin::test::StderrFile capture;
    engine.setPreferenceValue(-1, 5);
    // The expected log line names 64, so the valid indices run from 0 to 63 and this is the first
    // one past the end. Neither bad write is stored: reading the same two indices gives 0, not 5.
    engine.setPreferenceValue(OX_AudioMan::kPreferenceValues, 5);
    EXPECT_NE(capture.text().find("preference 64 is outside the table"), std::string::npos);
    EXPECT_EQ(engine.getPreferenceValue(-1), 0);
    EXPECT_EQ(engine.getPreferenceValue(OX_AudioMan::kPreferenceValues), 0);

    // Setting preference 2 to 1 prints the parameter list on standard output, so gtest's capture
    // is used here and not StderrFile, which catches the log.
    testing::internal::CaptureStdout();
    engine.setPreferenceValue(2, 1);
    const std::string listing = testing::internal::GetCapturedStdout();
    // Each listing line starts with the internal index, so the expected text is built from the
    // index found in the tree and not from a fixed number.
    const std::string first = std::to_string(engine.param("P0"));
    EXPECT_NE(listing.find(first + ": Mod:P0:\"Param 0\"\t\t//Mod: Module->Param 0\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find(std::to_string(engine.param("P3")) + ": Mod:P3:"), std::string::npos);
}

TEST(EnginePreferences, SharedPreferencesFollowThePreferenceFile) {
    const int32_t id = fourCC("EPsh");
    PrefEngine engine(id, "EnginePrefShared");
    const OX_ProductInfo info = engine.getProductInfo();
    EXPECT_STREQ(info.maker, "z-ka");
    EXPECT_STREQ(info.product, "Velorin");
    EXPECT_STREQ(info.subProduct, "EnginePrefShared");
    // The file has to exist before setUpSharedPreferences(), which reads it. It stores choices by
    // name; the checks below show them as numbers: SMOOTH as 2 and NO as 0.
    velorin::test::writeFile(preferenceFile(info),
                             "V_PROPERTY name='Preference' id='0' value='AudioPrefs:SmoothMidiCtrls:SMOOTH'\n"
                             "V_PROPERTY name='Preference' id='0' value='AudioPrefs:BaseLatencyBuffer16:NO'\n");
    engine.setUpSharedPreferences();
    OX_PreferencesAudio* shared = engine.getSharedPreferences();
    ASSERT_NE(shared, nullptr);
    // The shared object hangs on the instance record, and the engine hands out that same pointer,
    // not a copy.
    EXPECT_EQ(engine.getInstanceRecord()->preferences, shared);
    EXPECT_EQ(shared->getPreferenceList().size(), 9);  // an instrument: the control defaults are offered
    EXPECT_EQ(shared->findPreference("SmoothMidiCtrls")->value, 2);

    engine.buildTree();
    // Copies the shared choices into this engine's table and runs their actions: SmoothMidiCtrls
    // goes to index 4 and from there to renderOption, BaseLatencyBuffer16 goes to index 1.
    engine.loadPreferences();
    EXPECT_EQ(engine.getPreferenceValue(4), 2);
    EXPECT_EQ(engine.getPreferenceValue(1), 0);
    EXPECT_EQ(engine.getGlobals()->renderOption, 2);

    // Setting by name changes both sides: the engine's table entry 4 drops from 2 to 0 and the
    // shared preference now has OFF as its choice.
    engine.setPreference("SmoothMidiCtrls", "OFF");
    EXPECT_EQ(engine.getPreferenceValue(4), 0);
    EXPECT_EQ(engine.getPreference("SmoothMidiCtrls")->getName(), "OFF");
    std::string report;
    // The report is the preference name, a colon and the chosen value's name. An unknown
    // preference returns false.
    ASSERT_TRUE(engine.getPreferenceStateReport("Convert Units", &report));
    EXPECT_EQ(report, "Convert Units:off");
    EXPECT_FALSE(engine.getPreferenceStateReport("Nothing", &report));

    velorin::test::StderrFile capture;
    // A known preference with an unknown choice and an unknown preference take different paths
    // with different log lines. Both leave the table as it was, so entry 4 keeps the 0 that OFF
    // gave it.
    engine.setPreference("SmoothMidiCtrls", "LOUD");
    engine.setPreference("Nothing", "YES");
    const std::string log = capture.text();
    EXPECT_NE(log.find("didn't find matching preference value for \"LOUD\""), std::string::npos);
    EXPECT_NE(log.find("setPreference called but didn't find matching preference for \"Nothing\""), std::string::npos);
    EXPECT_EQ(engine.getPreferenceValue(4), 0);
}

// ID 0 gives no instance record, so there is nothing to hang shared preferences on. Calls that
// would use them still have to return: lookups give null, delivery gives false, and setting a
// preference only logs.
TEST(EnginePreferences, EnginesWithoutAnInstanceRecordHaveNoPreferences) {
    PrefEngine engine(0, "EnginePrefNone");
    engine.setUpSharedPreferences();
    EXPECT_EQ(engine.getSharedPreferences(), nullptr);
    EXPECT_EQ(engine.getPreference("Convert Units"), nullptr);
    EXPECT_FALSE(engine.deliverToPreferences("ADD_MIDI_ASSIGN", "", nullptr));
    velorin::test::StderrFile capture;
    engine.setPreference("Convert Units", "off");
    EXPECT_NE(capture.text().find("didn't find matching preference for \"Convert Units\""), std::string::npos);
}

TEST(EnginePreferences, FirstInstanceLoadsSharedDataLaterOnesCopyValues) {
    const int32_t id = fourCC("EPld");
    // Held by pointer so that the first instance can be destroyed at the end while the second one
    // is still alive.
    auto first = std::make_unique<PrefEngine>(id, "EnginePrefLoad");
    const OX_ProductInfo info = first->getProductInfo();
    velorin::test::writeFile(midiFile(info), "// Global MidiCC Map\n\n\n1:20=Mod:P1, normal, 0, Continuous7bit, No\n");
    const std::string startup = SFindDirectoryForProduct(OX_FolderKind::AudioPresets, OX_FolderDomain::Local, &info,
                                                         OX_FolderCreate::CreateMissing)
                                    ->string() +
                                "/default.vxp";
    // The whole text of this file is expected in `states` with option 0, byte for byte, so the
    // loader may not trim or rewrite it.
    velorin::test::writeFile(startup, "#OX=EnginePrefLoad\n!debug=1\n");

    first->setUpSharedPreferences();
    first->buildTree();
    first->loadPreferences();
    OX_PreferencesAudio* shared = first->getSharedPreferences();
    ASSERT_NE(shared, nullptr);
    MidiAssignMap* map = shared->existingMidiAssignMap();
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->getNumberOfMIDIassigns(), 1);
    // The file names the parameter as "Mod:P1" and the loaded row holds its internal index. This
    // is why the tree has to be built before loadPreferences().
    EXPECT_EQ(map->getAssignments()[0].parameter, first->param("P1"));
    CustomParamTable* table = first->getCustomParamTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getCount(), first->getNumParameters(true));
    // This engine class supplies no published table text of its own, and published id 3 then
    // stands for internal index 3.
    EXPECT_EQ(table->getInternalIDFromPublished(3), 3);
    ASSERT_FALSE(first->states.empty());
    EXPECT_EQ(first->states.back(), (std::pair<std::string, int32_t>{"#OX=EnginePrefLoad\n!debug=1\n", 0}));

    // The second instance of the ID reads no shared data again but copies
    // the shared values into its own table.
    velorin::test::writeFile(midiFile(info), "1:20=Mod:P1, normal, 0, Continuous7bit, No\n"
                                             "1:21=Mod:P2, normal, 0, Continuous7bit, No\n");
    // Chosen through the first engine, this changes the shared value to 2. The second engine's own
    // table still reads 0 after its set-up and turns to 2 only when its loadPreferences() copies
    // the shared values.
    first->setPreference("SmoothMidiCtrls", "SMOOTH");
    PrefEngine second(id, "EnginePrefLoad");
    second.setUpSharedPreferences();  // reads the preference file: no file, the choices stay
    second.buildTree();
    EXPECT_EQ(second.getNumInstances(), 2);
    EXPECT_EQ(second.getPreferenceValue(4), 0);
    second.loadPreferences();
    EXPECT_EQ(second.getSharedPreferences(), shared);
    // The file on disk now has two rows. A count still at 1 shows that the second instance took
    // over the loaded map and did not read the file again.
    EXPECT_EQ(map->getNumberOfMIDIassigns(), 1);
    EXPECT_EQ(second.getCustomParamTable(), table);
    EXPECT_EQ(second.getPreferenceValue(4), 2);
    EXPECT_EQ(second.getPreferenceValue(1), 1);

    // Once every instance is gone the next first instance loads again.
    first.reset();
    EXPECT_EQ(second.getNumInstances(), 1);
}

TEST(EnginePreferences, ThePublishedIdsAreTheEnginesCompiledTableWhateverFileLies) {
    // The table the product compiles in swaps P0 and P2 and renames P2; a
    // table file where older versions looked for one (the machine's maker
    // folder) says otherwise and is not read: no file found or missing at
    // run time moves an id a host stores automation by.
    struct CompiledTableEngine : PrefEngine {
        using PrefEngine::PrefEngine;
        // Each line is a published id, the module and parameter, and a quoted published name,
        // where empty quotes give no new name. The view points at a string literal, so it stays
        // valid after the return.
        std::string_view getPublishedParamsText() const override {
            return "# ids\n0:Mod:P2\"Two\"\n1:Mod:P1\"\"\n2:Mod:P0\"\"\n";
        }
    };
    CompiledTableEngine engine(fourCC("EPpt"), "EnginePrefTable");
    const OX_ProductInfo info = engine.getProductInfo();
    const auto maker = SFindDirectoryForProduct(OX_FolderKind::MakerSupport, OX_FolderDomain::Local, &info,
                                                OX_FolderCreate::CreateMissing);
    ASSERT_TRUE(maker);
    // For this engine the name comes out as "com.z-ka.EnginePrefTable.publicparams.txt". Its rows
    // contradict the compiled table on purpose: if it were read, id 0 would lead to P3 and id 1 to
    // P0.
    ASSERT_TRUE(velorin::test::writeFile(
        (*maker / (std::string("com.") + info.maker + "." + info.subProduct + ".publicparams.txt")).string(),
        "0:Mod:P3\"File\"\n1:Mod:P0\"\"\n"));
    engine.setUpSharedPreferences();
    engine.buildTree();
    // The test kit's core publishes every parameter in its own order.
    for (int32_t i = 0; i < engine.getNumParameters(false); ++i) engine.getParamInfo(i, false)->automationIndex = i;
    engine.loadPreferences();
    CustomParamTable* table = engine.getCustomParamTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->getInternalIDFromPublished(0), engine.param("P2"));
    EXPECT_EQ(table->getInternalIDFromPublished(1), engine.param("P1"));
    EXPECT_EQ(table->getInternalIDFromPublished(2), engine.param("P0"));
    // Ids from 3 on are not named in the compiled text. P2 already has id 0 there, so it must not
    // turn up a second time at its own index.
    for (int32_t i = 3; i < table->getCount(); ++i) EXPECT_NE(table->getInternalIDFromPublished(i), engine.param("P2"));
    EXPECT_STREQ(table->getPublishedName(0), "Two");
    for (int32_t i = 0; i < table->getCount(); ++i) EXPECT_STRNE(table->getPublishedName(i), "File") << i;
}

TEST(EnginePreferences, EnginesWithoutAProductLoadAndWriteNothing) {
    enginetest::TestEngine engine;
    engine.setPlugInID(fourCC("EPnp"));
    const OX_ProductInfo info = engine.getProductInfo();
    // PathOnly asks for the path without creating the folder, so the test itself leaves nothing
    // behind that the engine is expected not to write.
    const std::string cache = SFindDirectoryForProduct(OX_FolderKind::ProductData, OX_FolderDomain::User, &info,
                                                       OX_FolderCreate::PathOnly)
                                  ->string() +
                              "/Midi.Bank.Cache.txt";
    // The product's own engines of earlier tests in this program write theirs there.
    boost::filesystem::remove(cache);
    velorin::test::StderrFile capture;
    engine.loadPreferences();
    engine.writeMidiBankCache();
    EXPECT_EQ(capture.text().find("loadPreferences() - "), std::string::npos);
    EXPECT_FALSE(boost::filesystem::exists(cache));
}

TEST(EnginePreferences, BankCacheTextByteForByte) {
    const int32_t id = fourCC("EPbc");
    PrefEngine engine(id, "EnginePrefBanks");
    const OX_ProductInfo info = engine.getProductInfo();
    const std::string folder = SFindDirectoryForProduct(OX_FolderKind::MIDIPrograms, OX_FolderDomain::Local, &info,
                                                        OX_FolderCreate::CreateMissing)
                                   ->string();
    const std::string a = folder + "/Bank A";
    const std::string b = folder + "/Second";
    velorin::test::writeFile(a + "/one.vxp", "x");
    velorin::test::writeFile(a + "/two.vxp", "x");
    // The count for Bank A is expected to be 2: neither this hidden file nor the sub-folder made
    // next is counted.
    velorin::test::writeFile(a + "/.hidden", "x");
    boost::filesystem::create_directories(a + "/sub");
    boost::filesystem::create_directories(b);
    velorin::test::writeFile(folder + "/loose.vxp", "x");
    // Four entries give two banks. The loose file and the missing path are left out and use up no
    // number, so the third entry becomes Bank 1. Its trailing slash must not cost it the name
    // "Second".
    engine.getInstanceRecord()->midiBankFiles = {a, folder + "/loose.vxp", b + "/", folder + "/missing"};

    engine.writeMidiBankCache();
    // The banks are the machine's; the cache that lists them is the user's.
    EXPECT_FALSE(boost::filesystem::exists(folder + "/Midi.Bank.Cache.txt"));
    const std::string user = SFindDirectoryForProduct(OX_FolderKind::ProductData, OX_FolderDomain::User, &info,
                                                      OX_FolderCreate::PathOnly)
                                 ->string();
    EXPECT_EQ(velorin::test::readFile(user + "/Midi.Bank.Cache.txt"),
              "// Cache file that speeds up loading of MIDI Banks\n\n\n"
              "#Banks: up to date\n"
              "Bank 0: Bank A (2)\n"
              "Bank 1: Second (0)\n");
}

TEST(EnginePreferences, MidiLearnFileIsWrittenOnlyFromALoadedMap) {
    // This ID is four '0' characters, not the number 0, so the engine does get shared preferences;
    // only the MIDI-learn file is passed over.
    const int32_t id = fourCC("0000");
    PrefEngine engine(id, "EnginePrefAnon");
    const OX_ProductInfo info = engine.getProductInfo();
    const std::string kept = "1:20=Mod:P1, normal, 0, Continuous7bit, No\n";
    velorin::test::writeFile(midiFile(info), kept);
    engine.setUpSharedPreferences();
    engine.buildTree();
    engine.loadPreferences();  // the anonymous ID reads no MIDI-learn file
    EXPECT_EQ(engine.getSharedPreferences()->existingMidiAssignMap(), nullptr);
    // No map was loaded, so there is nothing to save. Writing an empty map at this point would
    // wipe the user's row, which is why the file is compared with its old text.
    engine.writeMidiBankCache();
    EXPECT_EQ(velorin::test::readFile(midiFile(info)), kept);
}

TEST(EnginePreferences, RemovingAndClearingAssignmentsWritesTheFile) {
    const int32_t id = fourCC("EPrm");
    PrefEngine engine(id, "EnginePrefRemove");
    const OX_ProductInfo info = engine.getProductInfo();
    // P1 has two rows, one normal and one fine, with P2 between them, so the test can tell
    // removing all rows of a parameter from removing just the first.
    velorin::test::writeFile(midiFile(info), "1:20=Mod:P1, normal, 0, Continuous7bit, No\n"
                                             "1:21=Mod:P2, normal, 0, Continuous7bit, No\n"
                                             "1:22=Mod:P1, fine, 0, Continuous7bit, No\n");
    engine.setUpSharedPreferences();
    engine.buildTree();
    engine.loadPreferences();
    MidiAssignMap* map = engine.getSharedPreferences()->existingMidiAssignMap();
    ASSERT_EQ(map->getNumberOfMIDIassigns(), 3);

    // Removes every row of the given parameter from the map and then writes the file. Both P1 rows
    // go, so the count falls from 3 to 1.
    engine.writeMidiAssignFile(engine.param("P1"));
    ASSERT_EQ(map->getNumberOfMIDIassigns(), 1);
    EXPECT_EQ(velorin::test::readFile(midiFile(info)),
              "// Global MidiCC Map\n\n\n1:21=Mod:P2, normal, 0, Continuous7bit, No //Module:Param 2\n");
    // Despite its name this reads no rows back: it empties the map and writes the file with only
    // its header. The map object stays the same, so the pointer taken above remains usable.
    engine.reloadMidiAssignments();
    EXPECT_EQ(map->getNumberOfMIDIassigns(), 0);
    EXPECT_EQ(velorin::test::readFile(midiFile(info)), "// Global MidiCC Map\n\n\n");
}

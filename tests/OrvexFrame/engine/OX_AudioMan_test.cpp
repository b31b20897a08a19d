// Engine construction, identity and the process-wide registry. Instance
// records keep their plug-in ID for the life of the process, so every test
// uses IDs of its own and the whole program stays well below 32 of them.
#include <gtest/gtest.h>

#include <string>

#include "EngineTestKit.h"
#include "OrvexFrame/engine/OX_SystemInfo.h"

using enginetest::TestEngine;

namespace {

// Checks what an engine reports about itself before and after it gets a host name, an API name, a
// plug-in ID or a host callback. A definition is registered first; setPlugInID then takes the bus
// layout from it and joins the instance record of that ID. Engines with the same ID share the
// record, so tests that read its counts end their engines with a scope or reset(). IDs are packed
// with the first character in the top byte, and the array parameter accepts only literals of
// exactly four characters.
constexpr int32_t audioManFourCC(const char (&code)[5]) {
    return (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
}

// Only the ID, the name and the input bus count vary, so a test can tell by the bus count which
// definition an engine took. The packed version 65795 is 0x010103, one byte for each part, and
// reads back as 1.1.3.
OX_PluginDefinition definitionFor(int32_t id, const char* name, int32_t inputs) {
    OX_PluginDefinition d{};
    d.kind = 0;
    d.plugInID = id;
    d.productName = name;
    d.numInputBuses = inputs;
    d.maxChannelsPerBus = 2;
    d.minChannelsPerBus = 2;
    d.numOutputBuses = 1;
    d.version = OX_VersionInfo::fromPacked(65795);
    return d;
}

}  // namespace

TEST(AudioManIdentity, ConstructionDefaults) {
    // The first argument comes back as getNumChannels(). No plug-in ID is set yet, so there is no
    // record, and the instance count has to be 0 without one.
    TestEngine engine(10, 0);
    EXPECT_STREQ(engine.getHostName(), "unknown");
    EXPECT_STREQ(engine.getPluginAPI(), "unknown");
    EXPECT_EQ(engine.getPlugInID(), -1);
    EXPECT_EQ(engine.getNumInstances(), 0);
    EXPECT_EQ(engine.getInstanceRecord(), nullptr);
    const OX_ProcessDescription* d = engine.getProcessDescription();
    EXPECT_STREQ(d->productTitle, "OX_Plugin");
    EXPECT_STREQ(d->makerName, "z-ka");
    EXPECT_STREQ(d->componentName, "OX_PluginComponent");
    EXPECT_EQ(d->numInputBuses, 1);
    EXPECT_EQ(d->numOutputBuses, 1);
    EXPECT_EQ(d->maxChannelsPerBus, 2);
    EXPECT_EQ(d->minChannelsPerBus, 2);
    EXPECT_EQ(d->latency, 16);
    EXPECT_EQ(engine.getLatencyReportMask(), 1);
    EXPECT_TRUE(engine.getModuleParameterGrouping());
    EXPECT_EQ(engine.firstFFTValue(), 1.0f);
    EXPECT_EQ(engine.getNumChannels(), 10);
    EXPECT_EQ(engine.getGlobals(), nullptr);
}

TEST(AudioManIdentity, EngineWithoutHostMakesItsOwn) {
    OX_AudioMan engine(nullptr, 2, 0);
    ASSERT_NE(engine.getHost(), nullptr);
    EXPECT_STREQ(engine.getHost()->getName(), "AudioHost");
    EXPECT_EQ(engine.getHost()->getCapacity(), 256);
    EXPECT_TRUE(engine.getHost()->contains(&engine));
}

TEST(AudioManIdentity, HostNames) {
    struct Case {
        std::string name;
        int32_t mask;
        bool grouping;
    };
    // The match is finer than a prefix test. Cubase and Nuendo 12 get mask 24 (bits 3 and 4), yet
    // Cubasement keeps the default 1; and the exact name Bitwig Studio turns grouping off while
    // Bitwig Studio 5 leaves it on.
    const Case cases[] = {
        {"Bitwig Studio", 1, false}, {"Bitwig Studio 5", 1, true}, {"Cubase", 24, true},
        {"Nuendo 12", 24, true},     {"Cubasement", 1, true},      {"Live", 1, true},
    };
    for (const Case& c : cases) {
        TestEngine engine;
        engine.setHostName(c.name.c_str());
        EXPECT_STREQ(engine.getHostName(), c.name.c_str());
        EXPECT_EQ(engine.getLatencyReportMask(), c.mask) << c.name;
        EXPECT_EQ(engine.getModuleParameterGrouping(), c.grouping) << c.name;
    }
}

TEST(AudioManIdentity, LongNamesAreCutTo127Characters) {
    TestEngine engine;
    const std::string longName(200, 'h');
    engine.setHostName(longName.c_str());
    EXPECT_EQ(std::string(engine.getHostName()), longName.substr(0, 127));
    engine.setPluginAPI(longName.c_str());
    EXPECT_EQ(std::string(engine.getPluginAPI()), longName.substr(0, 127));
    // A shorter name after a long one must replace it whole, with no tail of the old text left
    // behind.
    engine.setPluginAPI("CLAP");
    EXPECT_STREQ(engine.getPluginAPI(), "CLAP");
}

TEST(AudioManRegistry, DefinitionsByIdAndName) {
    const int32_t id = audioManFourCC("TsDf");
    ASSERT_TRUE(OX_PluginRegistry::registerPluginDefinition(definitionFor(id, "DefinedProduct", 0)));
    // A taken ID and the ID 0 are both refused, and the refused entry does not overwrite the
    // first: the lookup below still finds DefinedProduct.
    EXPECT_FALSE(OX_PluginRegistry::registerPluginDefinition(definitionFor(id, "Again", 0)));
    EXPECT_FALSE(OX_PluginRegistry::registerPluginDefinition(definitionFor(0, "Zero", 0)));
    const OX_PluginDefinition* byId = findPluginDefinitionById(id);
    ASSERT_NE(byId, nullptr);
    EXPECT_STREQ(byId->productName, "DefinedProduct");
    EXPECT_EQ(findPluginDefinitionByName("DefinedProduct"), byId);
    EXPECT_EQ(findPluginDefinitionByName("definedproduct"), nullptr);
    EXPECT_EQ(findPluginDefinitionById(audioManFourCC("None")), nullptr);
    EXPECT_STREQ(byId->version.text, "1.1.3");
}

TEST(AudioManRegistry, PlugInIdTakesTheBusLayout) {
    const int32_t id = audioManFourCC("TsBs");
    ASSERT_TRUE(OX_PluginRegistry::registerPluginDefinition(definitionFor(id, "BusProduct", 0)));
    TestEngine engine;
    engine.setPlugInID(id);
    EXPECT_EQ(engine.getPlugInID(), id);
    EXPECT_EQ(engine.getProcessDescription()->numInputBuses, 0);

    // A custom definition of the same ID wins over the table.
    TestEngine custom;
    // The custom definition has to be filled in before setPlugInID, the call that brings the bus
    // layout into the process description.
    custom.getCustomDefinition() = definitionFor(id, "Custom", 3);
    custom.setPlugInID(id);
    EXPECT_EQ(custom.getProcessDescription()->numInputBuses, 3);

    // An ID without a definition keeps the defaults (and still counts).
    TestEngine unknown;
    unknown.setPlugInID(audioManFourCC("TsUn"));
    EXPECT_EQ(unknown.getProcessDescription()->numInputBuses, 1);
    EXPECT_EQ(unknown.getNumInstances(), 1);
}

TEST(AudioManRegistry, TwoEnginesShareOneRecordAndReleaseItOnce) {
    const int32_t id = audioManFourCC("TsSh");
    // Static so that the deleter, a lambda without captures, can reach it; the assignment below
    // starts the count afresh when the test is repeated in one process.
    static int releases = 0;
    releases = 0;
    auto first = std::make_unique<TestEngine>();
    auto second = std::make_unique<TestEngine>();
    first->setPlugInID(id);
    second->setPlugInID(id);
    OX_InstanceRecord* record = first->getInstanceRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(second->getInstanceRecord(), record);
    EXPECT_EQ(record->numInstances, 2);
    // The deleter counts its runs, which shows when the record lets go of the object: not when the
    // first engine goes, but when the last one does.
    record->sharedObject = std::shared_ptr<void>(new int(7), [](void* p) {
        ++releases;
        delete static_cast<int*>(p);
    });
    record->midiBankFiles = {"a.vxp", "b.vxp"};

    first.reset();
    EXPECT_EQ(record->numInstances, 1);
    EXPECT_EQ(releases, 0);
    second.reset();
    EXPECT_EQ(record->numInstances, 0);
    EXPECT_EQ(releases, 1);
    EXPECT_TRUE(record->midiBankFiles.empty());
    EXPECT_EQ(record->plugInID, id);  // the ID stays; a later engine reuses the record

    TestEngine later;
    later.setPlugInID(id);
    EXPECT_EQ(later.getInstanceRecord(), record);
    EXPECT_EQ(record->numInstances, 1);
}

TEST(AudioManRegistry, SetPlugInIdTwiceCountsOnceAndMovesOnANewId) {
    const int32_t a = audioManFourCC("TsI1");
    const int32_t b = audioManFourCC("TsI2");
    static int releases = 0;
    releases = 0;
    {
        TestEngine engine;
        engine.setPlugInID(a);
        engine.setPlugInID(a);
        OX_InstanceRecord* recordA = engine.getInstanceRecord();
        ASSERT_NE(recordA, nullptr);
        EXPECT_EQ(recordA->numInstances, 1);
        recordA->sharedObject = std::shared_ptr<void>(new int(1), [](void* p) {
            ++releases;
            delete static_cast<int*>(p);
        });

        // A new ID also takes the engine out of its old record. It was the only one there, so that
        // count drops to 0 and the shared object is released; getNumInstances() now reads the
        // count for b.
        engine.setPlugInID(b);
        EXPECT_EQ(recordA->numInstances, 0);
        EXPECT_EQ(releases, 1);
        EXPECT_EQ(engine.getNumInstances(), 1);
    }
    TestEngine probe;
    probe.setPlugInID(b);
    EXPECT_EQ(probe.getNumInstances(), 1);  // the destroyed engine left b
}

TEST(AudioManIdentity, RandomInRangeRepeatsItsSequence) {
    TestEngine one;
    TestEngine two;
    // Below the range of the draws, so the first draw counts as a change.
    float previous = -1.0f;
    int changes = 0;
    for (int i = 0; i < 1000; ++i) {
        const float a = one.randomInRange(0.0f, 1.0f);
        // Each engine has a random state of its own with the same start, so the two agree draw for
        // draw as long as both are asked equally often.
        EXPECT_EQ(a, two.randomInRange(0.0f, 1.0f));
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 1.0f);
        if (a != previous) ++changes;
        previous = a;
    }
    EXPECT_GT(changes, 990);
    const float scaled = one.randomInRange(-5.0f, 5.0f);
    EXPECT_GE(scaled, -5.0f);
    EXPECT_LT(scaled, 5.0f);
}

TEST(AudioManIdentity, HostCallbackOnlyWhileEngaged) {
    struct Calls {
        int count = 0;
        int code = -1;
        int value = -1;
    } calls;
    TestEngine engine;
    // The callback has no captures, so the counter reaches it through the context pointer. It is
    // declared before the engine and so outlives it.
    engine.setHostCallback(
        [](int32_t code, int32_t value, void* context) {
            auto* c = static_cast<Calls*>(context);
            ++c->count;
            c->code = code;
            c->value = value;
        },
        &calls);
    // Before setEngaged() the call is dropped, not kept for later: after the second call the count
    // is 1, not 2.
    engine.callHost(1, 5);
    EXPECT_EQ(calls.count, 0);
    engine.setEngaged();
    engine.callHost(1, 5);
    EXPECT_EQ(calls.count, 1);
    EXPECT_EQ(calls.code, 1);
    EXPECT_EQ(calls.value, 5);
}

TEST(AudioManIdentity, MeterGettersStayInRange) {
    TestEngine engine;
    EXPECT_EQ(engine.getInputMeterValue(0), 0.0f);
    EXPECT_EQ(engine.getOutputMeterValue(31), 0.0f);
    EXPECT_EQ(engine.getOutputMeterValue(32), 0.0f);
    EXPECT_EQ(engine.getInputMeterValue(-1), 0.0f);
}

TEST(AudioManIdentity, SystemInformationKeepsItsLineFormats) {
    // Fixes the labels with their quotes and line breaks, not the values, which differ from
    // machine to machine.
    const std::string text = OX_SystemInfo::describeSystem();
    for (const char* label : {"Path: '", "\nLinux: ", "\nCPU Vendor: '", "'\nCPU Type: '", "'\nCPU Architecture: '",
                              "'\nBinary: '", "'\nMachine Model: '", "\nLogical Cores: ", " Physical Cores: ",
                              " Frequency: ", "GHz (Range: ", "Ghz) RAM: "})
        EXPECT_NE(text.find(label), std::string::npos) << label;
    EXPECT_EQ(text.back(), '\n');
    const int32_t level = OX_SystemInfo::instructionSetLevel();
    EXPECT_GE(level, 0);
    EXPECT_LE(level, 10);
    EXPECT_GE(OX_SystemInfo::simdLevel(), 5);
    const int32_t sse3 = OX_SystemInfo::sse3Level();
    EXPECT_TRUE(sse3 == 3 || sse3 == 7);
#if defined(__x86_64__)
    EXPECT_GE(level, 2);  // every x86-64 processor has SSE2
    EXPECT_NE(text.find("Binary: 'x86 64 bit'"), std::string::npos);
#endif
}

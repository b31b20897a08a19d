// The entry and its factories: counted init and deinit, plug-in creation and
// its two refusals, the information and converter factories, preset
// discovery's factory ids.
#include <gtest/gtest.h>

#include <string>

#include "ClapTestKit.h"

namespace {

using clap_test::kBundlePath;
using clap_test::MemoryIn;
using clap_test::MemoryOut;

// Holds one counted init for the length of a test. Without it the plug-in factory would list
// nothing, as the counting test shows once the last deinit has run. The destructor gives the init
// back even when a failed ASSERT returns from the test early.
struct Entry {
    const clap_plugin_entry_t& e = OX_CLAP_Entry::entry();
    Entry() { EXPECT_TRUE(e.init(kBundlePath)); }
    ~Entry() { e.deinit(); }
    // The cast from the entry's untyped pointer is unchecked, so T must be the struct that belongs
    // to `id`. An unknown id stays null.
    template <typename T>
    const T* factory(const char* id) const {
        return static_cast<const T*>(e.get_factory(id));
    }
};

TEST(ClapEntry, InitAndDeinitAreCounted) {
    const clap_plugin_entry_t& e = OX_CLAP_Entry::entry();
    EXPECT_EQ(e.clap_version.major, 1u);
    EXPECT_EQ(e.clap_version.minor, 2u);
    EXPECT_EQ(e.clap_version.revision, 0u);
    // Fetched before the first init and still called after the last deinit: the factory pointer
    // does not depend on the count, only the lists behind it do.
    const auto* plugins = static_cast<const clap_plugin_factory_t*>(e.get_factory(CLAP_PLUGIN_FACTORY_ID));
    ASSERT_NE(plugins, nullptr);
    ASSERT_TRUE(e.init(kBundlePath));
    ASSERT_TRUE(e.init(kBundlePath));
    // Exactly 2 also means that the count stood at 0 before, so nothing else in the process may
    // hold an init when this test runs.
    EXPECT_EQ(OX_CLAP_Entry::initCount(), 2);
    e.deinit();
    EXPECT_GE(plugins->get_plugin_count(plugins), 1u) << "the first deinit keeps the lists";
    e.deinit();
    EXPECT_EQ(OX_CLAP_Entry::initCount(), 0);
    EXPECT_EQ(plugins->get_plugin_count(plugins), 0u) << "the last deinit frees them";
    e.deinit();  // an extra deinit changes nothing
    EXPECT_EQ(OX_CLAP_Entry::initCount(), 0);
}

TEST(ClapEntry, DescriptorAndFactoriesDescribeTheProduct) {
    Entry entry;
    // The product is the first definition (tests may add others after it).
    const auto* plugins = entry.factory<clap_plugin_factory_t>(CLAP_PLUGIN_FACTORY_ID);
    // Tests may add definitions, so `count` is never compared with a fixed number. It also serves
    // below as the first index past the end, which each lookup must refuse.
    const uint32_t count = plugins->get_plugin_count(plugins);
    ASSERT_GE(count, 1u);
    const clap_plugin_descriptor_t* d = plugins->get_plugin_descriptor(plugins, 0);
    EXPECT_STREQ(d->id, "com.z-ka.Velorin");
    EXPECT_STREQ(d->name, "Velorin");
    EXPECT_STREQ(d->vendor, "z-ka");
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_EQ(d->clap_version.minor, 2u);
    EXPECT_EQ(plugins->get_plugin_descriptor(plugins, count), nullptr);

    const auto* vst3 = entry.factory<clap_plugin_factory_as_vst3_t>(CLAP_PLUGIN_FACTORY_INFO_VST3);
    ASSERT_NE(vst3, nullptr);
    EXPECT_STREQ(vst3->vendor, "z-ka");
    EXPECT_EQ(claphost::hex16(*vst3->get_vst3_info(vst3, 0)->componentId), "D39D5B69D6AF42FA123456785274356D");
    EXPECT_EQ(vst3->get_vst3_info(vst3, count), nullptr);

    const auto* auv2 = entry.factory<clap_plugin_factory_as_auv2_t>(CLAP_PLUGIN_FACTORY_INFO_AUV2);
    clap_plugin_info_as_auv2_t info{};
    ASSERT_TRUE(auv2->get_auv2_info(auv2, 0, &info));
    EXPECT_STREQ(info.au_type, "aumu");
    EXPECT_STREQ(info.au_subt, "Rt5m");
    EXPECT_STREQ(auv2->manufacturer_code, "ZKfX");
    EXPECT_FALSE(auv2->get_auv2_info(auv2, count, &info));

    const void* discovery = entry.e.get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID);
    ASSERT_NE(discovery, nullptr);
    // The compatibility id must yield the same pointer, so a host that asks by either id reaches
    // one factory.
    EXPECT_EQ(entry.e.get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT), discovery);
    const auto* providers = static_cast<const clap_preset_discovery_factory_t*>(discovery);
    // One discovery provider for each plug-in, with the product's again at index 0.
    ASSERT_EQ(providers->count(providers), count);
    EXPECT_STREQ(providers->get_descriptor(providers, 0)->id, "com.z-ka.Velorin");
    EXPECT_EQ(entry.e.get_factory("clap.something-else"), nullptr);
}

TEST(ClapEntry, ConvertersCopyTheStateInBlocks) {
    Entry entry;
    const auto* factory =
        entry.factory<clap_plugin_state_converter_factory_t>(CLAP_PLUGIN_STATE_CONVERTER_FACTORY_ID);
    ASSERT_GE(factory->count(factory), 2u) << "two converters per plug-in";
    // The converters are looked up by position: index 0 converts from VST2 and index 1 from VST3,
    // both for the first plug-in.
    const clap_plugin_state_converter_descriptor_t* vst2 = factory->get_descriptor(factory, 0);
    EXPECT_STREQ(vst2->id, "com.z-ka.converter.Velorin.vst2->clap");
    EXPECT_STREQ(vst2->src_plugin_id.abi, "vst2");
    // The bytes 0x52, 0x74, 0x35 and 0x6D make 0x5274356D, which is 1383347565 in decimal. It has
    // to change together with the AUv2 subtype checked above.
    EXPECT_STREQ(vst2->src_plugin_id.id, "1383347565") << "\"Rt5m\" read as a big-endian 32-bit integer";
    EXPECT_STREQ(vst2->dst_plugin_id.abi, "clap");
    EXPECT_STREQ(vst2->dst_plugin_id.id, "com.z-ka.Velorin");
    EXPECT_STREQ(vst2->name, "Velorin Converter");
    EXPECT_STREQ(vst2->description, "Official Converter");
    const clap_plugin_state_converter_descriptor_t* vst3 = factory->get_descriptor(factory, 1);
    EXPECT_STREQ(vst3->id, "com.z-ka.converter.Velorin.vst3->clap");
    EXPECT_STREQ(vst3->src_plugin_id.id, "D39D5B69D6AF42FA123456785274356D");
    EXPECT_EQ(factory->create(factory, "com.z-ka.converter.Velorin.vst4->clap"), nullptr);

    clap_plugin_state_converter_t* c = factory->create(factory, vst2->id);
    ASSERT_NE(c, nullptr);
    MemoryIn source;
    // The bytes run through a 256-byte pattern that shifts by one each time round. A block of
    // 16384 therefore differs from the one before it by 64 in every byte, so a repeated or swapped
    // block would show in the comparison.
    for (int i = 0; i < 40000; ++i) source.data.push_back(static_cast<char>(i * 7 + (i >> 8)));
    MemoryOut target;
    char error[64] = "";
    ASSERT_TRUE(c->convert_state(c, &source.stream, &target.stream, error, sizeof error));
    // 40000 bytes are two full blocks of 16384, 32768 together, and a last one of 7232.
    EXPECT_EQ(target.writes, (std::vector<uint64_t>{16384, 16384, 7232}));
    EXPECT_EQ(target.data, source.data);

    // A target that claims more than it was given, or takes nothing, fails.
    MemoryIn again;
    // A second source with the same bytes, since the first conversion has read `source` to its
    // end.
    again.data = source.data;
    MemoryOut stuck;
    stuck.limit = 0;
    EXPECT_FALSE(c->convert_state(c, &again.stream, &stuck.stream, error, sizeof error));
    EXPECT_STRNE(error, "");
    MemoryIn broken;
    broken.data = "x";
    broken.failAt = 0;
    MemoryOut ignored;
    // The read fails at once, and the caller passes no error buffer: the converter must report
    // failure without writing a message.
    EXPECT_FALSE(c->convert_state(c, &broken.stream, &ignored.stream, nullptr, 0));

    clap_id id = 0;
    double value = 0.0;
    // Parameter ids and values pass through unchanged. The plain value below, -12.0, lies outside
    // 0 to 1, so clamping it like a normalized one would show.
    ASSERT_TRUE(c->convert_normalized_value(c, 17, 0.25, &id, &value));
    EXPECT_EQ(id, 17u);
    EXPECT_EQ(value, 0.25);
    ASSERT_TRUE(c->convert_plain_value(c, 3, -12.0, &id, &value));
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(value, -12.0);
    // The caller owns what create returned, and hands it back while `entry` still holds its init.
    c->destroy(c);
}

TEST(ClapEntry, CreateRefusesForeignUnknownAndIncompatible) {
    Entry entry;
    const auto* plugins = entry.factory<clap_plugin_factory_t>(CLAP_PLUGIN_FACTORY_ID);
    clap_host_t host{};
    host.clap_version = CLAP_VERSION_INIT;
    host.name = "Test Host";
    // A host without extensions: creation has to reach its refusals without any.
    host.get_extension = [](const clap_host_t*, const char*) -> const void* { return nullptr; };

    testing::internal::CaptureStderr();
    // Only the prefix is foreign, the last part is the product's own name, so the whole id has to
    // decide.
    EXPECT_EQ(plugins->create_plugin(plugins, &host, "org.other.Velorin"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a foreign id is not this bundle's to report";

    testing::internal::CaptureStderr();
    // The prefix is the bundle's own this time, so the refusal is reported, with the path that was
    // given to init.
    EXPECT_EQ(plugins->create_plugin(plugins, &host, "com.z-ka.Nope"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(std::string("com.z-ka.Nope not found within ") +
                                                          kBundlePath + "\n"),
              std::string::npos);

    // Changed only now, so that the two refusals above rest on the id alone and the next one, with
    // a valid id, on the version alone.
    host.clap_version = {0, 9, 1};
    testing::internal::CaptureStderr();
    EXPECT_EQ(plugins->create_plugin(plugins, &host, "com.z-ka.Velorin"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "com.z-ka.Velorin is incompatible with Test Host due to incompatible versions: plugin:1.2.0 vs "
                  "host:0.9.1"),
              std::string::npos);
}

TEST(ClapEntry, PerInstanceVst3Queries) {
    // These queries take a plug-in instance rather than a factory, so a live one is needed.
    clap_test::Rig rig;
    const auto* asVst3 = static_cast<const clap_plugin_as_vst3_t*>(OX_CLAP_Entry::getFactory(CLAP_PLUGIN_AS_VST3));
    ASSERT_NE(asVst3, nullptr);
    // Port 0 has 16 channels. Index 1 answers 0 instead of repeating the first port's number.
    EXPECT_EQ(asVst3->getNumMIDIChannels(rig.host->plugin(), 0), 16u);
    EXPECT_EQ(asVst3->getNumMIDIChannels(rig.host->plugin(), 1), 0u);
    EXPECT_EQ(asVst3->supportedNoteExpressions(rig.host->plugin()), 127u);
}

}  // namespace

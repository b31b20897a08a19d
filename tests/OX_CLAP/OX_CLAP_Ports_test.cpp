// Audio and note ports: the configurations (k + 1 channels for configuration
// k), the ports of the current one, the host's requests and the note input.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"

namespace {

using clap_test::Rig;

// Fills the CLAP request by position, so the arguments must keep the struct's field order:
// direction, port index, channel count, port type, port details. The type string and the channel
// map are stored as bare pointers, so both must outlive the request. Without a map the details
// stay null.
clap_audio_port_configuration_request_t request(bool input, uint32_t port, uint32_t channels, const char* type,
                                                const uint8_t* map = nullptr) {
    return {input, port, channels, type, map};
}

TEST(ClapPorts, StereoProductOffersMonoAndStereoAndStartsInStereo) {
    Rig rig;
    const auto* configs = rig.ext<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    const clap_plugin_t* p = rig.host->plugin();
    // A fatal check, since the reads below rely on both configurations existing. The id equals the
    // index, and the channel count is the index plus one.
    ASSERT_EQ(configs->count(p), 2u);
    clap_audio_ports_config_t c{};
    ASSERT_TRUE(configs->get(p, 0, &c));
    EXPECT_STREQ(c.name, "Mono");
    EXPECT_EQ(c.main_output_channel_count, 1u);
    EXPECT_STREQ(c.main_output_port_type, "mono");
    ASSERT_TRUE(configs->get(p, 1, &c));
    EXPECT_EQ(c.id, 1u);
    EXPECT_STREQ(c.name, "Stereo");
    EXPECT_EQ(c.main_output_channel_count, 2u);
    EXPECT_EQ(c.output_port_count, 1u);
    EXPECT_EQ(c.input_port_count, 0u);
    EXPECT_FALSE(c.has_main_input) << "the instrument has no inputs";
    // Index 2 is one past the end for this product and is refused. Index 8 is beyond even the
    // eight layouts of the surround product below, and that refusal must also print a message.
    EXPECT_FALSE(configs->get(p, 2, &c));
    // The capture has to start before the call that prints, and it must be fetched before another
    // capture of stderr can begin.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(configs->get(p, 8, &c));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unknown configuration!"), std::string::npos);

    const auto* ports = rig.ext<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    EXPECT_EQ(ports->count(p, true), 0u);
    ASSERT_EQ(ports->count(p, false), 1u);
    clap_audio_port_info_t info{};
    ASSERT_TRUE(ports->get(p, 0, false, &info));
    EXPECT_STREQ(info.name, "Main Output");
    EXPECT_EQ(info.flags, static_cast<uint32_t>(CLAP_AUDIO_PORT_IS_MAIN));
    // Nothing has been selected yet, so two channels here show that a new instance starts in
    // configuration 1.
    EXPECT_EQ(info.channel_count, 2u);
    EXPECT_STREQ(info.port_type, "stereo");
    // The index is checked against the count of its own direction: input 0 fails because there are
    // no inputs, output 1 because there is one output.
    EXPECT_FALSE(ports->get(p, 0, true, &info));
    EXPECT_FALSE(ports->get(p, 1, false, &info));

    // The port type follows the configuration chosen.
    ASSERT_TRUE(configs->select(p, 0));
    ASSERT_TRUE(ports->get(p, 0, false, &info));
    EXPECT_EQ(info.channel_count, 1u);
    EXPECT_STREQ(info.port_type, "mono");
    // A refused select must leave the earlier choice alone, so the id is still 0 from the mono
    // selection above.
    EXPECT_FALSE(configs->select(p, 5));
    EXPECT_EQ(rig.plugin->getCurrentConfig().id, 0u);

    // Not while active.
    ASSERT_TRUE(rig.host->activate(48000, 1, 256));
    // Configuration 1 is valid and differs from the current one, so only the active state can
    // explain the refusal, and an unchanged id proves that nothing was applied.
    EXPECT_FALSE(configs->select(p, 1));
    EXPECT_EQ(rig.plugin->getCurrentConfig().id, 0u);
    rig.host->deactivate();
    EXPECT_TRUE(rig.host->logContains("it is illegal to call clap_audio_ports.set_config if the plugin is active"));
}

TEST(ClapPorts, ConfigurationRequestsAreCheckedBeforeTheyApply) {
    Rig rig;
    const auto* ports = rig.ext<clap_plugin_configurable_audio_ports_t>(CLAP_EXT_CONFIGURABLE_AUDIO_PORTS);
    const clap_plugin_t* p = rig.host->plugin();
    // The list names two input ports although this product reports none. It is still accepted,
    // because the port indices are within the limits and all three channel counts agree on 2.
    const clap_audio_port_configuration_request_t stereo[] = {
        request(true, 0, 2, "stereo"), request(true, 1, 2, "stereo"), request(false, 0, 2, "stereo")};
    EXPECT_TRUE(ports->can_apply_configuration(p, stereo, 3));
    // With a null port type the channel count alone decides: 1 channel gives configuration 1 - 1 =
    // 0.
    const clap_audio_port_configuration_request_t mono[] = {request(false, 0, 1, nullptr)};
    ASSERT_TRUE(ports->apply_configuration(p, mono, 1)) << "a request without a port type";
    EXPECT_EQ(rig.plugin->getCurrentConfig().id, 0u);
    ASSERT_TRUE(ports->apply_configuration(p, stereo, 3));
    EXPECT_EQ(rig.plugin->getCurrentConfig().id, 1u);
    EXPECT_STREQ(rig.plugin->getCurrentConfig().name, "Stereo");
    // The two calls differ on an empty list: nothing in it conflicts, so the query says yes, but
    // there is no channel count to choose a configuration by, so applying fails.
    EXPECT_TRUE(ports->can_apply_configuration(p, nullptr, 0));
    EXPECT_FALSE(ports->apply_configuration(p, nullptr, 0));

    // Each row breaks one rule. A null log means that no particular message is required. The last
    // two rows mark the index limits: output 0 only, inputs 0 and 1.
    struct Case {
        const char* why;
        std::vector<clap_audio_port_configuration_request_t> requests;
        const char* log;
    } refused[] = {
        {"more channels than the product has", {request(false, 0, 3, "surround")}, nullptr},
        {"channel counts disagree", {request(false, 0, 2, "stereo"), request(true, 0, 1, "mono")}, nullptr},
        {"a second output port", {request(false, 1, 2, "stereo")}, "Received port index 1 as output"},
        {"a third input port", {request(true, 2, 2, "stereo")}, "Received port index 2 as input"},
    };
    for (const Case& c : refused) {
        // One capture spans both calls, so the expected message may come from either of them.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(ports->can_apply_configuration(p, c.requests.data(), static_cast<uint32_t>(c.requests.size())))
            << c.why;
        EXPECT_FALSE(ports->apply_configuration(p, c.requests.data(), static_cast<uint32_t>(c.requests.size())))
            << c.why;
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << c.why;
        }
    }
    EXPECT_EQ(rig.plugin->getCurrentConfig().id, 1u) << "refusals change nothing";

    // Zero-channel requests agree with anything and select nothing.
    const clap_audio_port_configuration_request_t none[] = {request(false, 0, 0, nullptr)};
    // Unlike the empty list above, a list whose only request has zero channels is applied with
    // success, yet the stereo configuration stays.
    EXPECT_TRUE(ports->apply_configuration(p, none, 1));
    EXPECT_EQ(rig.plugin->getCurrentConfig().id, 1u);

    testing::internal::CaptureStderr();
    const clap_audio_port_configuration_request_t ambisonic[] = {request(false, 0, 1, "ambisonic")};
    // The ambisonic type is reported on stderr but does not cause a refusal. Only the query is
    // made, so the current configuration is not touched.
    EXPECT_TRUE(ports->can_apply_configuration(p, ambisonic, 1));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Received ambisonics request"), std::string::npos);
}

TEST(ClapPorts, SurroundMapsFollowTheAcceptedOrder) {
    // A definition with up to eight channels: a surround variant.
    Velorin_AudioMan::registerPluginDefinition();
    OX_PluginDefinition d{};
    // Packs four characters into one 32-bit code, the first in the highest byte: 'S', 'u', 'r',
    // '8' give 0x53757238.
    d.plugInID = ('S' << 24) | ('u' << 16) | ('r' << 8) | '8';
    d.productName = "Surround8";
    d.makerName = "z-ka";
    d.numInputBuses = 2;
    d.numOutputBuses = 1;
    d.maxChannelsPerBus = 8;
    // The definition must be registered before the rig is built, because the rig asks for the
    // plugin by an id that carries the maker and product names set above.
    OX_PluginRegistry::registerPluginDefinition(d);
    Rig rig({}, {}, true, "com.z-ka.Surround8");
    ASSERT_NE(rig.plugin, nullptr);
    const auto* configs = rig.ext<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    const clap_plugin_t* p = rig.host->plugin();
    ASSERT_EQ(configs->count(p), 8u);
    const char* names[] = {"Mono", "Stereo", "LRC", "LRC+LFE", "5.0", "5.1", "6.0", "7.1"};
    // The index drives every expectation: k = 5 must be named "5.1", have 6 channels and be of
    // type "surround". Only the first two have port types of their own.
    for (uint32_t k = 0; k < 8; ++k) {
        clap_audio_ports_config_t c{};
        ASSERT_TRUE(configs->get(p, k, &c));
        EXPECT_STREQ(c.name, names[k]);
        EXPECT_EQ(c.main_input_channel_count, k + 1) << "configuration k has k + 1 channels";
        EXPECT_STREQ(c.main_input_port_type, k == 0 ? "mono" : k == 1 ? "stereo" : "surround");
    }

    const auto* ports = rig.ext<clap_plugin_configurable_audio_ports_t>(CLAP_EXT_CONFIGURABLE_AUDIO_PORTS);
    const uint8_t good[] = {CLAP_SURROUND_FL, CLAP_SURROUND_FR, CLAP_SURROUND_FC,
                            CLAP_SURROUND_LFE, CLAP_SURROUND_BL, CLAP_SURROUND_BR};
    // Holds the same six channels as the accepted map with entries 2 and 3 exchanged, so its
    // refusal shows that the order counts and not just the set. Each map needs one byte per
    // requested channel.
    const uint8_t swapped[] = {CLAP_SURROUND_FL, CLAP_SURROUND_FR, CLAP_SURROUND_LFE,
                               CLAP_SURROUND_FC, CLAP_SURROUND_BL, CLAP_SURROUND_BR};
    const clap_audio_port_configuration_request_t ok[] = {request(false, 0, 6, "surround", good)};
    const clap_audio_port_configuration_request_t bad[] = {request(false, 0, 6, "surround", swapped)};
    const clap_audio_port_configuration_request_t noMap[] = {request(false, 0, 6, "surround", nullptr)};
    EXPECT_TRUE(ports->can_apply_configuration(p, ok, 1));
    EXPECT_FALSE(ports->can_apply_configuration(p, bad, 1));
    EXPECT_FALSE(ports->can_apply_configuration(p, noMap, 1)) << "a surround request must name its channels";
    // Six channels select configuration 5, which the auxiliary input checked below then follows.
    ASSERT_TRUE(ports->apply_configuration(p, ok, 1));
    EXPECT_STREQ(rig.plugin->getCurrentConfig().name, "5.1");

    // Two inputs: the second is the auxiliary with the main input's channels.
    const auto* audio = rig.ext<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    clap_audio_port_info_t info{};
    ASSERT_TRUE(audio->get(p, 1, true, &info));
    EXPECT_STREQ(info.name, "Auxiliary");
    // No flag is set, so the host does not take the second input for the main one.
    EXPECT_EQ(info.flags, 0u);
    EXPECT_EQ(info.channel_count, 6u);
    EXPECT_STREQ(info.port_type, "surround");
}

TEST(ClapPorts, OneNoteInputSpeaksClapAndMidi) {
    Rig rig;
    const auto* notes = rig.ext<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS);
    const clap_plugin_t* p = rig.host->plugin();
    EXPECT_EQ(notes->count(p, true), 1u);
    EXPECT_EQ(notes->count(p, false), 0u);
    clap_note_port_info_t info{};
    ASSERT_TRUE(notes->get(p, 0, true, &info));
    EXPECT_EQ(info.id, 0u);
    // The dialects are bits: CLAP 1, MIDI 2 and MIDI MPE 4 add up to 7, which leaves out MIDI 2.0
    // with its bit 8.
    EXPECT_EQ(info.supported_dialects, 7u);
    EXPECT_EQ(info.preferred_dialect, static_cast<uint32_t>(CLAP_NOTE_DIALECT_CLAP));
    EXPECT_STREQ(info.name, "MIDI Input");
    // Both calls ask for a port outside the counts above: a second input, then a first output.
    EXPECT_FALSE(notes->get(p, 1, true, &info));
    EXPECT_FALSE(notes->get(p, 0, false, &info));
}

}  // namespace

// Audio and note ports: the channel configurations the host may choose
// (k + 1 channels for configuration k), the ports of the current one, the
// host's configuration requests and the one note input.
#include <algorithm>
#include <cstring>

#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "OX_CLAP/OX_CLAP_Streams.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

namespace {

// Configurations are derived from the product definition, and the chosen one is kept in
// currentConfig, which the port queries then read. A host can pick one by ID through
// audioPortsSetConfig, or send per-port requests, which are checked as a group and reduced to a
// single channel count that ends in the same call. One count serves the main input and main output
// alike, so a request for one port sets both sides. Note ports are fixed and depend on none of
// this state.
constexpr uint32_t kMaxConfigurations = 8;
constexpr const char* kConfigurationNames[kMaxConfigurations] = {"Mono", "Stereo", "LRC", "LRC+LFE",
                                                                 "5.0",  "5.1",    "6.0", "7.1"};
// The surround channel order accepted, by position.
constexpr uint8_t kSurroundOrder[kMaxConfigurations] = {CLAP_SURROUND_FL,  CLAP_SURROUND_FR, CLAP_SURROUND_FC,
                                                        CLAP_SURROUND_LFE, CLAP_SURROUND_BL, CLAP_SURROUND_BR,
                                                        CLAP_SURROUND_SL,  CLAP_SURROUND_SR};

// Three or more channels are all reported as surround, and 0 gives null, meaning no type.
const char* portTypeFor(uint32_t channels) {
    if (channels == 0) return nullptr;
    if (channels == 1) return CLAP_PORT_MONO;
    if (channels == 2) return CLAP_PORT_STEREO;
    return CLAP_PORT_SURROUND;
}

}  // namespace

// A negative bus count is treated as zero ports; cast directly to unsigned it would become a huge
// count.
uint32_t OX_CLAP_Plugin::audioPortsCount(bool isInput) {
    if (!definition) return 0;
    const int32_t count = isInput ? definition->numInputBuses : definition->numOutputBuses;
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

bool OX_CLAP_Plugin::audioPortsInfo(uint32_t index, bool isInput, clap_audio_port_info_t* info) {
    if (!engine) return false;
    // Port and channel counts come from the selected configuration, not from the definition, so
    // the answer changes after audioPortsSetConfig.
    const uint32_t ports = isInput ? currentConfig.input_port_count : currentConfig.output_port_count;
    const uint32_t channels =
        isInput ? currentConfig.main_input_channel_count : currentConfig.main_output_channel_count;
    if (index == 0 && ports > 0) {
        info->id = 0;
        OX_CLAP_copyText(info->name, sizeof info->name, isInput ? "Main Input" : "Main Output");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    } else if (index == 1 && isInput && ports >= 2) {
        info->id = 1;
        OX_CLAP_copyText(info->name, sizeof info->name, "Auxiliary");
        info->flags = 0;
    } else {
        return false;
    }
    // The auxiliary input has no count of its own and takes the main input's: under configuration
    // 1 both inputs report 2 channels.
    info->channel_count = channels;
    // The type names the channels the port really carries.
    info->port_type = portTypeFor(channels);
    return true;
}

uint32_t OX_CLAP_Plugin::audioPortsConfigCount() {
    // The sign is tested before the cast to unsigned. A product limit of 2 offers Mono and Stereo;
    // a limit of 12 is cut to 8, the length of the name table.
    if (!definition || definition->maxChannelsPerBus <= 0) return 0;
    return std::min<uint32_t>(static_cast<uint32_t>(definition->maxChannelsPerBus), kMaxConfigurations);
}

bool OX_CLAP_Plugin::audioPortsGetConfig(uint32_t index, clap_audio_ports_config_t* config) {
    if (index >= audioPortsConfigCount()) {
        // Only an index past the name table is logged; one that merely exceeds the product's own
        // limit is refused silently.
        if (index >= kMaxConfigurations) OX_STD::print("Unknown configuration!");
        return false;
    }
    const uint32_t channels = index + 1;
    std::memset(config, 0, sizeof *config);
    config->id = index;
    OX_CLAP_copyText(config->name, sizeof config->name, kConfigurationNames[index]);
    config->input_port_count = audioPortsCount(true);
    config->output_port_count = audioPortsCount(false);
    // A side without ports has no main port (the product has no inputs).
    config->has_main_input = config->input_port_count > 0;
    config->main_input_channel_count = config->has_main_input ? channels : 0;
    config->main_input_port_type = config->has_main_input ? portTypeFor(channels) : nullptr;
    config->has_main_output = config->output_port_count > 0;
    config->main_output_channel_count = config->has_main_output ? channels : 0;
    config->main_output_port_type = config->has_main_output ? portTypeFor(channels) : nullptr;
    return true;
}

bool OX_CLAP_Plugin::audioPortsSetConfig(clap_id id) {
    // Filled as a local copy, so a refused ID leaves currentConfig and the channel counts
    // untouched.
    clap_audio_ports_config_t config{};
    if (!audioPortsGetConfig(id, &config)) return false;
    currentConfig = config;
    mainInputChannels = config.main_input_channel_count;
    mainOutputChannels = config.main_output_channel_count;
    wakeMainThreadService();
    OX_STD::print("OX_CLAP_Plugin::audioPortsSetConfig set to ID %d", static_cast<int32_t>(id));
    return true;
}

// Checks the requests without changing any state. One unacceptable request refuses the whole
// group.
bool OX_CLAP_Plugin::configurableAudioPortsCanApplyConfiguration(const clap_audio_port_configuration_request_t* requests,
                                                                  uint32_t count) {
    if (!engine || !definition) {
        OX_STD::print("OX_CLAP_Plugin::configurableAudioPortsCanApplyConfiguration: AudioMan unavailable!");
        return false;
    }
    const uint32_t maximum = audioPortsConfigCount();
    uint32_t agreed = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const clap_audio_port_configuration_request_t& r = requests[i];
        if (r.channel_count > maximum) return false;
        // All nonzero counts must be equal, since a configuration has one channel count. Requests
        // of 2, 0 and 2 agree on 2, while 2 and 1 are refused.
        if (r.channel_count != 0) {
            if (agreed != 0 && r.channel_count != agreed) return false;
            agreed = r.channel_count;
        }
        const bool ambisonic = r.port_type && std::strcmp(r.port_type, CLAP_PORT_AMBISONIC) == 0;
        if (ambisonic)
            OX_STD::print("OX_CLAP_Plugin::configurableAudioPortsCanApplyConfiguration: Received ambisonics request. "
                          "Not supported but will continue to process.");
        // The accepted indexes match what audioPortsInfo can describe: inputs 0 and 1, output 0.
        if (r.is_input && r.port_index >= 2) {
            OX_STD::print("OX_CLAP_Plugin::configurableAudioPortsCanApplyConfiguration: Received port index %d as "
                          "input. We don't yet support more than two input ports!",
                          static_cast<int32_t>(r.port_index));
            return false;
        }
        if (!r.is_input && r.port_index != 0) {
            OX_STD::print("OX_CLAP_Plugin::configurableAudioPortsCanApplyConfiguration: Received port index %d as "
                          "output. We don't yet support more than one output port!",
                          static_cast<int32_t>(r.port_index));
            return false;
        }
        const bool surround = r.port_type && std::strcmp(r.port_type, CLAP_PORT_SURROUND) == 0;
        if (surround && r.channel_count != 0) {
            // A surround request names its channels; without the map it
            // cannot be checked and is refused.
            const auto* map = static_cast<const uint8_t*>(r.port_details);
            if (!map || r.channel_count > kMaxConfigurations) return false;
            // The map must equal the start of kSurroundOrder, position by position: 4 channels
            // must be FL, FR, FC, LFE, and the same speakers in another order are refused.
            for (uint32_t c = 0; c < r.channel_count; ++c)
                if (map[c] != kSurroundOrder[c]) return false;
        }
    }
    return true;
}

bool OX_CLAP_Plugin::configurableAudioPortsApplyConfiguration(const clap_audio_port_configuration_request_t* requests,
                                                              uint32_t count) {
    // An empty list is refused here, although the check alone would accept it.
    if (count == 0 || !configurableAudioPortsCanApplyConfiguration(requests, count)) return false;
    wakeMainThreadService();
    // The channel count every request agrees on; requests of 0 channels
    // leave their port as it is.
    uint32_t channels = 0;
    // The first nonzero count is enough, because the check has already made the others equal to
    // it.
    for (uint32_t i = 0; i < count && channels == 0; ++i) channels = requests[i].channel_count;
    // With only zero counts nothing changes and the call succeeds. Leaving here also keeps
    // channels - 1 from wrapping around; otherwise 2 channels become ID 1, Stereo.
    if (channels == 0) return true;
    return audioPortsSetConfig(channels - 1);
}

uint32_t OX_CLAP_Plugin::notePortsCount(bool isInput) { return isInput ? 1 : 0; }

bool OX_CLAP_Plugin::notePortsInfo(uint32_t index, bool isInput, clap_note_port_info_t* info) {
    // Accepts exactly the one port that notePortsCount reports.
    if (index != 0 || !isInput) return false;
    info->id = 0;
    info->supported_dialects = CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_MIDI_MPE;
    info->preferred_dialect = CLAP_NOTE_DIALECT_CLAP;
    OX_CLAP_copyText(info->name, sizeof info->name, "MIDI Input");
    return true;
}

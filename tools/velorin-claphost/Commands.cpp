#include "Commands.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ClapHost.h"

namespace claphost {

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kMaxFrames = 8192;
// The longest file the host reads.
constexpr std::streamoff kMaxFileBytes = 64 * 1024 * 1024;

bool readFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxFileBytes) return false;
    out->resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(out->data(), size));
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream outFile(path, std::ios::binary | std::ios::trunc);
    outFile.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(outFile);
}

const char* version(const clap_version_t& v, char* text, size_t size) {
    std::snprintf(text, size, "%u.%u.%u", v.major, v.minor, v.revision);
    return text;
}

// Reads a memory block through the host stream interface.
struct ReadStream {
    const std::string* data;
    size_t at = 0;
    clap_istream_t stream{this, [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                              auto* self = static_cast<ReadStream*>(s->ctx);
                              const size_t n = std::min<size_t>(size, self->data->size() - self->at);
                              std::memcpy(buffer, self->data->data() + self->at, n);
                              self->at += n;
                              return static_cast<int64_t>(n);
                          }};
};

struct WriteStream {
    std::string data;
    clap_ostream_t stream{this, [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
                              auto* self = static_cast<WriteStream*>(s->ctx);
                              self->data.append(static_cast<const char*>(buffer), size);
                              return static_cast<int64_t>(size);
                          }};
};

// The first plug-in of the file, created and initialised.
struct Session {
    Library library;
    std::unique_ptr<Host> host;
    std::string error;

    bool open(const std::string& path) {
        if (!library.load(path, &error)) return false;
        const clap_plugin_factory_t* factory = library.pluginFactory();
        const clap_plugin_descriptor_t* d = factory ? factory->get_plugin_descriptor(factory, 0) : nullptr;
        if (!d) {
            error = path + " offers no plug-in";
            return false;
        }
        host = std::make_unique<Host>(library);
        if (!host->create(d->id) || !host->init()) {
            error = std::string("cannot create and initialise ") + d->id;
            return false;
        }
        return true;
    }

    // Destroys the instance and reports the thread-rule violations.
    int finish(std::ostream& err, int code) {
        if (!host) return code;
        host->destroy();
        const std::vector<std::string> violations = host->violations();
        for (const std::string& v : violations) err << "violation: " << v << "\n";
        host.reset();
        return violations.empty() ? code : 1;
    }
};

bool saveState(Host& host, std::string* out) {
    const auto* state = host.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    WriteStream stream;
    if (!state || !state->save(host.plugin(), &stream.stream)) return false;
    *out = std::move(stream.data);
    return true;
}

bool loadState(Host& host, const std::string& bytes) {
    const auto* state = host.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    ReadStream stream{&bytes};
    return state && state->load(host.plugin(), &stream.stream);
}

std::string programName(const std::string& state) {
    if (state.compare(0, 5, "#pgm=") != 0) return {};
    const size_t end = state.find('\n');
    return state.substr(5, end == std::string::npos ? std::string::npos : end - 5);
}

}  // namespace

int runInfo(const std::string& path, std::ostream& out, std::ostream& err) {
    Session s;
    if (!s.library.load(path, &s.error)) {
        err << s.error << "\n";
        return 1;
    }
    char v[32];
    const clap_plugin_entry_t* entry = s.library.entry();
    out << "entry: CLAP " << version(entry->clap_version, v, sizeof v) << "\n";
    const clap_plugin_factory_t* factory = s.library.pluginFactory();
    const uint32_t count = factory ? factory->get_plugin_count(factory) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, i);
        out << "plugin " << i << ": " << d->id << " \"" << d->name << "\" by " << d->vendor << ", version "
            << d->version << ", CLAP " << version(d->clap_version, v, sizeof v) << "\n";
        out << "  features:";
        for (const char* const* f = d->features; f && *f; ++f) out << " " << *f;
        out << "\n";
    }

    const auto* converters =
        static_cast<const clap_plugin_state_converter_factory_t*>(s.library.factory(CLAP_PLUGIN_STATE_CONVERTER_FACTORY_ID));
    for (uint32_t i = 0; converters && i < converters->count(converters); ++i) {
        const clap_plugin_state_converter_descriptor_t* d = converters->get_descriptor(converters, i);
        out << "converter " << i << ": " << d->id << " from " << d->src_plugin_id.abi << " " << d->src_plugin_id.id
            << " to " << d->dst_plugin_id.abi << " " << d->dst_plugin_id.id << " (\"" << d->name << "\", "
            << d->description << ")\n";
    }
    const auto* vst3 = static_cast<const clap_plugin_factory_as_vst3_t*>(s.library.factory(CLAP_PLUGIN_FACTORY_INFO_VST3));
    for (uint32_t i = 0; vst3 && i < count; ++i)
        if (const clap_plugin_info_as_vst3_t* info = vst3->get_vst3_info(vst3, i))
            out << "vst3 " << i << ": vendor " << (info->vendor ? info->vendor : "") << ", component "
                << (info->componentId ? hex16(*info->componentId) : std::string("none")) << "\n";
    const auto* auv2 = static_cast<const clap_plugin_factory_as_auv2_t*>(s.library.factory(CLAP_PLUGIN_FACTORY_INFO_AUV2));
    for (uint32_t i = 0; auv2 && i < count; ++i) {
        clap_plugin_info_as_auv2_t info{};
        if (auv2->get_auv2_info(auv2, i, &info))
            out << "auv2 " << i << ": type " << info.au_type << ", subtype " << info.au_subt << ", manufacturer "
                << auv2->manufacturer_code << " " << auv2->manufacturer_name << "\n";
    }
    const void* discovery = s.library.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID);
    const void* draft = s.library.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT);
    if (const auto* d = static_cast<const clap_preset_discovery_factory_t*>(discovery)) {
        out << "preset discovery: " << d->count(d) << " provider(s)";
        for (uint32_t i = 0; i < d->count(d); ++i) out << " " << d->get_descriptor(d, i)->id;
        out << "; " << CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT << " answers the same factory: "
            << (draft == discovery ? "yes" : "no") << "\n";
    }

    // A second init must be balanced by a second deinit.
    const bool again = entry->init(path.c_str());
    entry->deinit();
    const uint32_t after = factory ? factory->get_plugin_count(factory) : 0;
    out << "entry init twice, deinit once: " << (again && after == count ? "balanced" : "NOT balanced") << "\n";

    if (count == 0) return 1;
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    s.host = std::make_unique<Host>(s.library);
    if (!s.host->create(d->id) || !s.host->init()) {
        err << "cannot create and initialise " << d->id << "\n";
        return s.finish(err, 1);
    }
    out << "instance extensions:";
    for (const char* id : {CLAP_EXT_STATE, CLAP_EXT_PRESET_LOAD, CLAP_EXT_RENDER, CLAP_EXT_LATENCY, CLAP_EXT_AUDIO_PORTS,
                           CLAP_EXT_AUDIO_PORTS_CONFIG, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS, CLAP_EXT_PARAMS,
                           CLAP_EXT_REMOTE_CONTROLS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_THREAD_POOL, CLAP_EXT_TIMER_SUPPORT,
                           CLAP_EXT_POSIX_FD_SUPPORT, CLAP_EXT_VOICE_INFO, CLAP_EXT_GUI})
        if (s.host->extension<void>(id)) out << " " << id;
    out << "\n";
    if (const auto* ports = s.host->extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS))
        for (bool input : {true, false})
            for (uint32_t i = 0; i < ports->count(s.host->plugin(), input); ++i) {
                clap_audio_port_info_t info{};
                if (ports->get(s.host->plugin(), i, input, &info))
                    out << (input ? "audio input " : "audio output ") << i << ": \"" << info.name << "\", "
                        << info.channel_count << " channel(s), " << (info.port_type ? info.port_type : "no type")
                        << "\n";
            }
    if (const auto* configs = s.host->extension<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG))
        for (uint32_t i = 0; i < configs->count(s.host->plugin()); ++i) {
            clap_audio_ports_config_t c{};
            if (configs->get(s.host->plugin(), i, &c))
                out << "configuration " << c.id << ": \"" << c.name << "\", " << c.main_output_channel_count
                    << " output channel(s)\n";
        }
    if (const auto* notes = s.host->extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS))
        for (uint32_t i = 0; i < notes->count(s.host->plugin(), true); ++i) {
            clap_note_port_info_t info{};
            if (notes->get(s.host->plugin(), i, true, &info))
                out << "note input " << i << ": \"" << info.name << "\", dialects " << info.supported_dialects
                    << ", preferred " << info.preferred_dialect << "\n";
        }
    if (const auto* params = s.host->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS))
        out << "parameters: " << params->count(s.host->plugin()) << "\n";
    if (const auto* latency = s.host->extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY)) {
        s.host->activate(kRate, 1, kMaxFrames);
        out << "latency at " << kRate << " Hz: " << latency->get(s.host->plugin()) << " samples\n";
        s.host->deactivate();
    }
    return s.finish(err, 0);
}

int runStateSave(const std::string& path, const std::string& outputPath, const std::string& inputState,
                 std::ostream& out, std::ostream& err) {
    Session s;
    if (!s.open(path)) {
        err << s.error << "\n";
        return s.finish(err, 1);
    }
    if (!inputState.empty() && !loadState(*s.host, inputState)) {
        err << "the plug-in refused the state to load\n";
        return s.finish(err, 1);
    }
    std::string state;
    if (!saveState(*s.host, &state) || !writeFile(outputPath, state)) {
        err << "cannot save the state to " << outputPath << "\n";
        return s.finish(err, 1);
    }
    out << "saved " << state.size() << " bytes to " << outputPath << ", program \"" << programName(state) << "\"\n";
    return s.finish(err, 0);
}

int runStateLoad(const std::string& path, const std::string& inputPath, const std::string& outputPath,
                 std::ostream& out, std::ostream& err) {
    std::string bytes;
    if (!readFile(inputPath, &bytes)) {
        err << "cannot read " << inputPath << "\n";
        return 1;
    }
    Session s;
    if (!s.open(path)) {
        err << s.error << "\n";
        return s.finish(err, 1);
    }
    if (!loadState(*s.host, bytes)) {
        err << "the plug-in refused the state in " << inputPath << "\n";
        return s.finish(err, 1);
    }
    std::string state;
    if (!saveState(*s.host, &state)) {
        err << "cannot save the state again\n";
        return s.finish(err, 1);
    }
    out << "loaded " << bytes.size() << " bytes, program \"" << programName(state) << "\"\n";
    if (!outputPath.empty()) {
        if (!writeFile(outputPath, state)) {
            err << "cannot write " << outputPath << "\n";
            return s.finish(err, 1);
        }
        out << "saved " << state.size() << " bytes to " << outputPath << "\n";
    }
    return s.finish(err, 0);
}

namespace {

void usage(std::ostream& err) {
    err << "usage: velorin-claphost <command> PLUGIN.clap [arguments]\n"
           "  info PLUGIN                          entry, plug-ins, factories and one instance's ports\n"
           "  state-save PLUGIN OUT [--load FILE]  save an instance's state (after loading FILE)\n"
           "  state-load PLUGIN IN [--out FILE]    load a state, report its program, save it again\n";
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 2) {
        usage(err);
        return 2;
    }
    const std::string& command = args[0];
    const std::string& plugin = args[1];
    // --name value pairs after the positional arguments.
    auto option = [&args](size_t from, const char* name, std::string* value) {
        for (size_t i = from; i + 1 < args.size(); ++i)
            if (args[i] == name) {
                *value = args[i + 1];
                return true;
            }
        return false;
    };
    if (command == "info" && args.size() == 2) return runInfo(plugin, out, err);
    if (command == "state-save" && args.size() >= 3) {
        std::string loadPath, state;
        if (option(3, "--load", &loadPath) && !readFile(loadPath, &state)) {
            err << "cannot read " << loadPath << "\n";
            return 1;
        }
        return runStateSave(plugin, args[2], state, out, err);
    }
    if (command == "state-load" && args.size() >= 3) {
        std::string outPath;
        option(3, "--out", &outPath);
        return runStateLoad(plugin, args[2], outPath, out, err);
    }
    usage(err);
    return 2;
}

}  // namespace claphost

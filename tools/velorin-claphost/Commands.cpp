/*
 * Carries out the commands of the CLAP test host. runCommandLine checks the arguments and any
 * output path, then hands over to one run function, which loads the plug-in, drives it and turns
 * what it saw into text and an exit code. Commands that need an instance hold it in a Session, and
 * once one may exist they leave through Session::finish, which destroys it and turns recorded
 * thread violations into exit code 1. States pass through memory streams as whole byte strings,
 * and the events a plug-in sends are read from the host after each flush or process call. Findings
 * go to `out`, reasons for a failure to `err`.
 */
#include "Commands.h"
#include "RealWindow.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "ClapHost.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OrvexFrame/script/OX_WavFile.h"
#include "PresetIndexer.h"
#include "RenderHost.h"
#include "ToolKit.h"

namespace claphost {

namespace {

// The rate at which state-load settles an instance and info asks for the latency; a render takes
// its rate from its settings.
constexpr double kRate = 48000.0;
// The largest block announced when info activates the instance. The settle run and the render
// announce their own block size.
constexpr uint32_t kMaxFrames = 8192;
// The longest file the host reads.
constexpr std::streamoff kMaxFileBytes = 64 * 1024 * 1024;

// Opens at the end so that tellg gives the size, checks it, then reads the whole file in one call.
// An empty file succeeds with an empty string. After a short read `out` is already resized, so its
// content counts only when the result is true.
bool readFile(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    // tellg answers -1 when it fails; the limit is checked before resize, so an oversized file
    // costs no memory.
    if (size < 0 || size > kMaxFileBytes) return false;
    out->resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(out->data(), size));
}

// Replaces what the file held. When it cannot be opened the stream is already in a failed state,
// write does nothing and the result is false.
bool writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream outFile(path, std::ios::binary | std::ios::trunc);
    outFile.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(outFile);
}

// Returns `text` so that the call can stand inside a chain of << operators. Callers reuse one
// buffer, so a result must be printed before the next call overwrites it.
const char* version(const clap_version_t& v, char* text, size_t size) {
    std::snprintf(text, size, "%u.%u.%u", v.major, v.minor, v.revision);
    return text;
}

// Reads a memory block through the host stream interface.
struct ReadStream {
    // Not owned: the string must outlive the stream.
    const std::string* data;
    // The read position. It stays at or below the size because each read is clipped to what is
    // left, so the subtraction in the callback cannot wrap.
    size_t at = 0;
    // The context is `this`, so a ReadStream must stay where it was built; a copy would still
    // point at the first object. Answers the number of bytes copied, and 0 at the end: 10 bytes
    // read 4 at a time give 4, 4, 2, 0.
    clap_istream_t stream{this, [](const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t {
                              auto* self = static_cast<ReadStream*>(s->ctx);
                              const size_t n = std::min<size_t>(size, self->data->size() - self->at);
                              std::memcpy(buffer, self->data->data() + self->at, n);
                              self->at += n;
                              return static_cast<int64_t>(n);
                          }};
};

// Collects what the plug-in writes through the host stream interface, in the order it comes.
struct WriteStream {
    std::string data;
    // Takes each piece whole, so the plug-in sees no short write. As with ReadStream the context
    // is `this`, and the object must not be copied or moved while in use.
    clap_ostream_t stream{this, [](const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t {
                              auto* self = static_cast<WriteStream*>(s->ctx);
                              self->data.append(static_cast<const char*>(buffer), size);
                              return static_cast<int64_t>(size);
                          }};
};

// The first plug-in of the file, created and initialised.
struct Session {
    // Declared before `host`: members are destroyed in reverse order, so the instance is gone
    // before the library holding its code is unloaded. The Host also keeps a reference to this
    // object.
    Library library;
    std::unique_ptr<Host> host;
    // Why open answered false; open itself prints nothing, its callers do.
    std::string error;

    // Takes the descriptor at index 0. When create or init fails, `host` is already set, so
    // callers go through finish after a false answer too, to take down what was created.
    bool open(const std::string& path) {
        if (!library.load(path, &error)) return false;
        const clap_plugin_factory_t* factory = library.pluginFactory();
        const clap_plugin_descriptor_t* d = factory ? factory->get_plugin_descriptor(factory, 0) : nullptr;
        if (!d) {
            error = path + " offers no plug-in";
            return false;
        }
        host = std::make_unique<Host>(library);
        // The order matters: init needs the instance create made, and the || skips init when
        // create failed.
        if (!host->create(d->id) || !host->init()) {
            error = std::string("cannot create and initialise ") + d->id;
            return false;
        }
        return true;
    }

    // Destroys the instance and reports the thread-rule violations.
    int finish(std::ostream& err, int code) {
        // No instance was made, so there are no violations to collect and the code passes through
        // unchanged.
        if (!host) return code;
        // Destroyed before the violations are read, so that those made while the plug-in shuts
        // down count as well.
        host->destroy();
        // A copy, because the records live in the Host, which is released below.
        const std::vector<std::string> violations = host->violations();
        for (const std::string& v : violations) err << "violation: " << v << "\n";
        host.reset();
        // One violation overrides success: finish(err, 0) answers 1 when a single record is there.
        return violations.empty() ? code : 1;
    }
};

// Saves through the state extension into memory. `out` is written only after the plug-in reported
// success, so a failed save leaves the caller's string as it was. A plug-in without the extension
// counts as a failure.
bool saveState(Host& host, std::string* out) {
    const auto* state = host.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    WriteStream stream;
    if (!state || !state->save(host.plugin(), &stream.stream)) return false;
    *out = std::move(stream.data);
    return true;
}

// Lets the plug-in read `bytes` in place, without a copy. A missing state extension and a refused
// state both answer false; callers report them alike.
bool loadState(Host& host, const std::string& bytes) {
    const auto* state = host.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    ReadStream stream{&bytes};
    return state && state->load(host.plugin(), &stream.stream);
}

// What the plug-in tells the host after a state load, though nobody changed
// anything: marks of a changed state and parameter value events (a host
// records either as the user's edit).
struct AfterLoad {
    int32_t markDirty = 0;
    int32_t valueEvents = 0;
};

// Counts in the output of one call, so it has to run after each flush and each process call to get
// a full sum.
int32_t countValueEvents(const OutputEvents& events) {
    int32_t n = 0;
    for (uint32_t i = 0; i < events.size(); ++i) {
        const clap_event_header_t* e = events.get(i);
        // Event type numbers have a meaning only within their space, so the core space is checked
        // along with the type.
        if (e && e->space_id == CLAP_CORE_EVENT_SPACE_ID && e->type == CLAP_EVENT_PARAM_VALUE) ++n;
    }
    return n;
}

// Loads `bytes` as a host restores a session: into the inactive instance,
// then activates it and runs it for half a second of blocks, serving the
// main loop (timers, callbacks) and flushing the parameters between blocks.
bool loadAndSettle(Host& host, const std::string& bytes, AfterLoad* after) {
    // From the instance's creation on: a session's plug-in is made, then loaded.
    if (!loadState(host, bytes)) return false;
    // Stays empty throughout: a value event that comes back is then the plug-in's own doing and
    // not an answer to something the host sent.
    EventList none;
    // The first flush happens before activation, so it catches values the plug-in queued during
    // the load itself.
    host.flushParams(none);
    after->valueEvents += countValueEvents(host.outputEvents());
    constexpr uint32_t kBlock = 512;
    // Buffers may be set only while the plug-in is inactive, hence before activate: two output
    // channels and no input.
    host.setBuffers(2, 0, kBlock);
    if (!host.activate(kRate, 1, kBlock)) return false;
    // 48000 / 2 / 512 is 46.875, cut to 46 blocks, which makes 23552 frames or about 0.49 seconds.
    for (int block = 0; block < static_cast<int>(kRate / 2 / kBlock); ++block) {
        host.process(kBlock, none);
        after->valueEvents += countValueEvents(host.outputEvents());
        // Timers and main-thread callbacks run here, so a plug-in that reacts to the load later
        // than in the load call is still caught by the flush that follows.
        host.pumpOnce();
        // The plug-in is active now, so this flush goes to the audio thread, unlike the ones
        // before activate and after deactivate.
        host.flushParams(none);
        after->valueEvents += countValueEvents(host.outputEvents());
    }
    // Time for timers that fire after the last block, while the plug-in is still active.
    host.pump(0.2);
    host.stopProcessing();
    host.deactivate();
    // What those late timers queued is fetched by one more flush, on the main thread again since
    // the plug-in is inactive.
    host.flushParams(none);
    after->valueEvents += countValueEvents(host.outputEvents());
    host.pump(0.1);
    // Read last, after the final pump, so that late calls are in it. The counter has run since the
    // Host was made and is not reset by the load.
    after->markDirty = host.markDirty.load();
    return true;
}

// Reads the name from a first line "#pgm=NAME": in "#pgm=Bass\n" the line ends at index 9, so 9 -
// 5 = 4 characters from index 5 give "Bass". Without a line end the rest of the text is the name;
// without the prefix the answer is empty.
std::string programName(const std::string& state) {
    if (state.compare(0, 5, "#pgm=") != 0) return {};
    const size_t end = state.find('\n');
    return state.substr(5, end == std::string::npos ? std::string::npos : end - 5);
}

}  // namespace

// Uses the session's library directly instead of Session::open, so that a file offering no plug-in
// still gets its entry and factories listed before the command fails. The order goes from the file
// to its factories and then to one instance.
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
    // Without a plug-in factory the count is 0, which also empties the VST3 and AUv2 loops below,
    // as they go by the same index.
    const uint32_t count = factory ? factory->get_plugin_count(factory) : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, i);
        out << "plugin " << i << ": " << d->id << " \"" << d->name << "\" by " << d->vendor << ", version "
            << d->version << ", CLAP " << version(d->clap_version, v, sizeof v) << "\n";
        out << "  features:";
        // The feature list ends with a null pointer and has no count of its own; the list itself
        // may be null.
        for (const char* const* f = d->features; f && *f; ++f) out << " " << *f;
        out << "\n";
    }

    const auto* converters =
        static_cast<const clap_plugin_state_converter_factory_t*>(s.library.factory(CLAP_PLUGIN_STATE_CONVERTER_FACTORY_ID));
    // A null factory ends the loop at once, so a file without converters prints nothing here. The
    // VST3 and AUv2 lists work the same way.
    for (uint32_t i = 0; converters && i < converters->count(converters); ++i) {
        const clap_plugin_state_converter_descriptor_t* d = converters->get_descriptor(converters, i);
        out << "converter " << i << ": " << d->id << " from " << d->src_plugin_id.abi << " " << d->src_plugin_id.id
            << " to " << d->dst_plugin_id.abi << " " << d->dst_plugin_id.id << " (\"" << d->name << "\", "
            << d->description << ")\n";
    }
    const auto* vst3 = static_cast<const clap_plugin_factory_as_vst3_t*>(s.library.factory(CLAP_PLUGIN_FACTORY_INFO_VST3));
    // Indexed like the plug-in factory: entry i describes plug-in i. A null answer means no VST3
    // information for that one, and no line is printed.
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
    // Asked for separately under the compat id. The comparison below is one of pointers, so a
    // distinct factory with the same content would print "no".
    const void* draft = s.library.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT);
    if (const auto* d = static_cast<const clap_preset_discovery_factory_t*>(discovery)) {
        out << "preset discovery: " << d->count(d) << " provider(s)";
        for (uint32_t i = 0; i < d->count(d); ++i) out << " " << d->get_descriptor(d, i)->id;
        out << "; " << CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT << " answers the same factory: "
            << (draft == discovery ? "yes" : "no") << "\n";
    }

    // A second init must be balanced by a second deinit.
    const bool again = entry->init(path.c_str());
    // Takes back only the extra init from the line above. The init done by load stays in force and
    // is answered when the library is unloaded.
    entry->deinit();
    // Asks the factory obtained before the extra pair. If one deinit had shut the entry down in
    // spite of two inits, the count would be expected to differ. The outcome is printed but does
    // not change the exit code.
    const uint32_t after = factory ? factory->get_plugin_count(factory) : 0;
    out << "entry init twice, deinit once: " << (again && after == count ? "balanced" : "NOT balanced") << "\n";

    // Must come before the next line, which uses `factory`: with a count of 0 it may be null. No
    // Host exists yet, so there is nothing to finish.
    if (count == 0) return 1;
    const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
    s.host = std::make_unique<Host>(s.library);
    if (!s.host->create(d->id) || !s.host->init()) {
        err << "cannot create and initialise " << d->id << "\n";
        return s.finish(err, 1);
    }
    out << "instance extensions:";
    // Asks for presence alone, hence the `void` type. Ids the plug-in answers with null are left
    // out of the line.
    for (const char* id : {CLAP_EXT_STATE, CLAP_EXT_PRESET_LOAD, CLAP_EXT_RENDER, CLAP_EXT_LATENCY, CLAP_EXT_AUDIO_PORTS,
                           CLAP_EXT_AUDIO_PORTS_CONFIG, CLAP_EXT_CONFIGURABLE_AUDIO_PORTS, CLAP_EXT_PARAMS,
                           CLAP_EXT_REMOTE_CONTROLS, CLAP_EXT_NOTE_PORTS, CLAP_EXT_THREAD_POOL, CLAP_EXT_TIMER_SUPPORT,
                           CLAP_EXT_POSIX_FD_SUPPORT, CLAP_EXT_VOICE_INFO, CLAP_EXT_GUI})
        if (s.host->extension<void>(id)) out << " " << id;
    out << "\n";
    // Inputs are listed before outputs. Each direction has its own count and its own indexes
    // starting at 0.
    if (const auto* ports = s.host->extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS))
        for (bool input : {true, false})
            for (uint32_t i = 0; i < ports->count(s.host->plugin(), input); ++i) {
                clap_audio_port_info_t info{};
                if (ports->get(s.host->plugin(), i, input, &info))
                    out << (input ? "audio input " : "audio output ") << i << ": \"" << info.name << "\", "
                        << info.channel_count << " channel(s), " << (info.port_type ? info.port_type : "no type")
                        << "\n";
            }
    // One line per configuration. The id printed is the plug-in's own and need not equal the
    // index.
    if (const auto* configs = s.host->extension<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG))
        for (uint32_t i = 0; i < configs->count(s.host->plugin()); ++i) {
            clap_audio_ports_config_t c{};
            if (configs->get(s.host->plugin(), i, &c))
                out << "configuration " << c.id << ": \"" << c.name << "\", " << c.main_output_channel_count
                    << " output channel(s)\n";
        }
    // Only input ports are asked for. The dialects print as a raw bit set: 3 stands for CLAP (1)
    // plus MIDI (2).
    if (const auto* notes = s.host->extension<clap_plugin_note_ports_t>(CLAP_EXT_NOTE_PORTS))
        for (uint32_t i = 0; i < notes->count(s.host->plugin(), true); ++i) {
            clap_note_port_info_t info{};
            if (notes->get(s.host->plugin(), i, true, &info))
                out << "note input " << i << ": \"" << info.name << "\", dialects " << info.supported_dialects
                    << ", preferred " << info.preferred_dialect << "\n";
        }
    if (const auto* params = s.host->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS))
        out << "parameters: " << params->count(s.host->plugin()) << "\n";
    // CLAP allows the latency to be asked only while the plug-in is active or being activated,
    // hence the activation around the call. No buffers are set, since nothing is processed.
    if (const auto* latency = s.host->extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY)) {
        s.host->activate(kRate, 1, kMaxFrames);
        out << "latency at " << kRate << " Hz: " << latency->get(s.host->plugin()) << " samples\n";
        s.host->deactivate();
    }
    return s.finish(err, 0);
}

// `inputState` holds the bytes of a state, not a path; empty means that the state of a fresh
// instance is saved. The instance is never activated, so this shows what save gives right after
// init or load.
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
    // The file is opened only after the plug-in has saved, so a refused save leaves an existing
    // file untouched.
    if (!saveState(*s.host, &state) || !writeFile(outputPath, state)) {
        err << "cannot save the state to " << outputPath << "\n";
        return s.finish(err, 1);
    }
    out << "saved " << state.size() << " bytes to " << outputPath << ", program \"" << programName(state) << "\"\n";
    return s.finish(err, 0);
}

// Reads the input before loading the plug-in, so a bad path fails early. The state is then loaded,
// settled through loadAndSettle and saved again, which lets a caller compare the two files.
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
    AfterLoad after;
    if (!loadAndSettle(*s.host, bytes, &after)) {
        err << "the plug-in refused the state in " << inputPath << "\n";
        return s.finish(err, 1);
    }
    std::string state;
    if (!saveState(*s.host, &state)) {
        err << "cannot save the state again\n";
        return s.finish(err, 1);
    }
    // The size is that of the input, while the program name comes from the state saved afterwards:
    // it tells what the instance holds now, not what the file claimed.
    out << "loaded " << bytes.size() << " bytes, program \"" << programName(state) << "\"\n";
    // Reported, not judged: neither count changes the exit code.
    out << "after the load: " << after.markDirty << " mark_dirty, " << after.valueEvents
        << " parameter value event(s)\n";
    if (!outputPath.empty()) {
        if (!writeFile(outputPath, state)) {
            err << "cannot write " << outputPath << "\n";
            return s.finish(err, 1);
        }
        out << "saved " << state.size() << " bytes to " << outputPath << "\n";
    }
    return s.finish(err, 0);
}

// --- render and params ---------------------------------------------------------------------

namespace {

// The size test comes first because the subtraction would wrap for a text shorter than the tail.
// Letter case counts: "A.VXP" does not end with ".vxp".
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The phrase's messages of [from, from + frames) as CLAP events: notes as
// note events, everything else as MIDI.
void phraseEvents(const velorin_render::Phrase& phrase, size_t* next, int64_t from, uint32_t frames,
                  EventList* events) {
    // `*next` is the first message not yet handed out and is carried from call to call, so the
    // phrase must be sorted by frame. With from = 512 and frames = 512, a message at frame 700
    // gets time 188, and one at 1024 waits for the next block.
    while (*next < phrase.events.size() && phrase.events[*next].frame < from + frames) {
        const velorin_render::TimedMidi& m = phrase.events[(*next)++];
        // A message that lies before the block is placed at its first frame; the negative
        // difference would otherwise become a huge unsigned time.
        const uint32_t time = static_cast<uint32_t>(std::max<int64_t>(m.frame - from, 0));
        // The upper half of a status byte is the kind and the lower half the channel: 0x93 is a
        // note-on on channel 3, counted from 0.
        const uint8_t kind = m.bytes[0] & 0xF0;
        const int16_t channel = m.bytes[0] & 0x0F;
        // In MIDI a note-on with velocity 0 means note-off, so it is kept out here and falls to
        // the next branch. Velocities are scaled to 0..1: 127 becomes 1.0.
        if (kind == 0x90 && m.bytes[2] > 0)
            events->addNote(CLAP_EVENT_NOTE_ON, time, channel, m.bytes[1], m.bytes[2] / 127.0);
        else if (kind == 0x80 || kind == 0x90)
            events->addNote(CLAP_EVENT_NOTE_OFF, time, channel, m.bytes[1], m.bytes[2] / 127.0);
        else
            events->addMidi(time, m.bytes[0], m.bytes[1], m.bytes[2]);
    }
}

// A playing transport at `tempo`, 4/4, at sample `position`.
clap_event_transport_t transportAt(int64_t position, int32_t rate, double tempo) {
    // For position 96000 at 48000 Hz and tempo 120: 2 seconds, 4 beats, bar number 1, and a bar
    // that starts at beat 4. Fields not set here stay zero.
    clap_event_transport_t t{};
    // Time 0: the transport applies from the first frame of its block.
    t.header = {sizeof t, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    // The flags tell the plug-in which fields to read; a field filled in below without its flag
    // would be ignored.
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE |
              CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;
    const double seconds = static_cast<double>(position) / rate;
    const double beats = seconds * tempo / 60.0;
    // CLAP carries beats and seconds as fixed-point integers, so the value is multiplied by the
    // factor and rounded to the nearest step.
    t.song_pos_beats = static_cast<clap_beattime>(std::llround(beats * CLAP_BEATTIME_FACTOR));
    t.song_pos_seconds = static_cast<clap_sectime>(std::llround(seconds * CLAP_SECTIME_FACTOR));
    t.tempo = tempo;
    // Cutting the fraction gives the number of whole bars passed, since positions start at 0 and
    // bars are counted from 0.
    t.bar_number = static_cast<int32_t>(beats / 4.0);
    // Widened before the multiplication, so the product is formed in the wide type and not in 32
    // bits.
    t.bar_start = static_cast<clap_beattime>(t.bar_number) * 4 * CLAP_BEATTIME_FACTOR;
    t.tsig_num = 4;
    t.tsig_denom = 4;
    return t;
}

// Joins the names of the set bits in table order: stepped plus automatable gives
// "stepped,automatable". Bits missing from the table are not shown, and "-" stands for no known
// bit, which keeps the column of runParams filled.
std::string flagNames(uint32_t flags) {
    static const std::pair<uint32_t, const char*> kNames[] = {
        {CLAP_PARAM_IS_STEPPED, "stepped"},         {CLAP_PARAM_IS_READONLY, "read-only"},
        {CLAP_PARAM_IS_BYPASS, "bypass"},           {CLAP_PARAM_IS_AUTOMATABLE, "automatable"},
        {CLAP_PARAM_IS_MODULATABLE, "modulatable"}, {CLAP_PARAM_IS_MODULATABLE_PER_KEY, "per-key"},
        {CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL, "per-channel"}};
    std::string text;
    for (const auto& [bit, name] : kNames)
        if (flags & bit) text += (text.empty() ? "" : ",") + std::string(name);
    return text.empty() ? "-" : text;
}

// A level of 0.5 gives about -6.0 dB. Silence answers minus infinity without asking for the
// logarithm of 0.
double decibels(double level) { return level > 0.0 ? 20.0 * std::log10(level) : -INFINITY; }

}  // namespace

// Prepares the phrase before the plug-in loads, then loads the patch, activates, renders block by
// block, measures and writes. `result` may be null; it is filled only at the end, so an early
// failure leaves it untouched.
int runRender(const std::string& path, const RenderSettings& settings, std::ostream& out, std::ostream& err,
              RenderResult* result) {
    // The fallback, replaced when held notes or a MIDI file are asked for. Held notes win if both
    // are set; the command line refuses that combination beforehand.
    velorin_render::Phrase phrase = velorin_render::builtInPhrase(settings.rate);
    if (settings.held > 0) {
        phrase = velorin_render::heldNotesPhrase(settings.rate, settings.held,
                                                 settings.seconds > 0 ? settings.seconds : 10.0);
    } else if (!settings.midi.empty()) {
        std::string error;
        if (!velorin_render::readMidiFile(settings.midi, settings.rate, &phrase, &error)) {
            err << error << "\n";
            return 1;
        }
    }
    // An explicit duration overrides the phrase's: a shorter one drops the events beyond it, a
    // longer one renders on after the last event.
    const double seconds = settings.seconds > 0 ? settings.seconds : phrase.seconds;
    const int64_t total = static_cast<int64_t>(std::llround(seconds * settings.rate));

    Session s;
    if (!s.open(path)) {
        err << s.error << "\n";
        return s.finish(err, 1);
    }
    Host& host = *s.host;
    if (!settings.patch.empty()) {
        bool loaded = false;
        // A .vxp file is loaded by the plug-in itself from its path, through preset load. Anything
        // else is read by the host and handed over as state bytes.
        if (endsWith(settings.patch, ".vxp")) {
            const auto* presets = host.extension<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);
            loaded = presets && presets->from_location(host.plugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                                       settings.patch.c_str(), nullptr);
        } else {
            std::string text;
            loaded = readFile(settings.patch, &text) && loadState(host, text);
        }
        // Loading happens before the render mode is set and before activation, so the plug-in
        // activates with its final sound.
        if (!loaded) {
            err << "the plug-in did not load " << settings.patch << "\n";
            return s.finish(err, 1);
        }
    }
    // A render to a file is a bounce: faster than real time, with no deadline.
    if (const auto* render = host.extension<clap_plugin_render_t>(CLAP_EXT_RENDER))
        render->set(host.plugin(), CLAP_RENDER_OFFLINE);
    const uint32_t block = static_cast<uint32_t>(settings.block);
    // The block size is also the maximum announced here; the loop below never asks for more frames
    // than that.
    if (!host.activate(settings.rate, 1, block)) {
        err << "the plug-in did not activate\n";
        return s.finish(err, 1);
    }
    host.setBuffers(2, 0, block);

    RenderResult r;
    // Reserved up front so that the appends in the loop do not reallocate and copy inside the
    // measured time.
    r.left.reserve(static_cast<size_t>(total));
    r.right.reserve(static_cast<size_t>(total));
    EventList events;
    // Moved on by phraseEvents in both branches of the loop, so each phrase message is taken
    // exactly once.
    size_t next = 0;
    bool failed = false;
    const auto start = std::chrono::steady_clock::now();
    // Without a stall the start is `total`, which the position never reaches inside the loop, so
    // the branch below is never taken.
    const int64_t stallStart =
        settings.stallFor > 0.0 ? static_cast<int64_t>(std::llround(settings.stallAt * settings.rate)) : total;
    const int64_t stallFrames = static_cast<int64_t>(std::llround(settings.stallFor * settings.rate));
    for (int64_t position = 0; position < total;) {
        // Blocks are not cut at the stall's start, so the stall begins at the first block boundary
        // at or after it. For 1 s + 0.5 s at 48000 Hz and block 512 it begins at 48128 instead of
        // 48000 and still ends at 72000, leaving out 23872 frames.
        if (position >= stallStart && stallFrames > 0 && position < stallStart + stallFrames) {
            // Left out: nothing reaches the plug-in, whose track is silent.
            const int64_t left = std::min(stallStart + stallFrames, total) - position;
            // Filled and thrown away: this moves `next` past the messages of the gap. Otherwise
            // they would all arrive bunched at time 0 of the first block after it.
            EventList lost;
            phraseEvents(phrase, &next, position, static_cast<uint32_t>(left), &lost);
            host.leaveOut(static_cast<uint32_t>(left));
            // Waits as long as the left-out audio would last, so the plug-in's timers see a gap of
            // real length. The wait is part of the measured render time.
            host.pump(static_cast<double>(left) / settings.rate);
            // Silence takes the place of the left-out frames, so both channels stay exactly
            // `position` frames long.
            r.left.insert(r.left.end(), static_cast<size_t>(left), 0.0f);
            r.right.insert(r.right.end(), static_cast<size_t>(left), 0.0f);
            position += left;
            continue;
        }
        // The last block may be shorter: 48000 frames in blocks of 512 give 93 full blocks and one
        // of 384.
        const uint32_t n = static_cast<uint32_t>(std::min<int64_t>(block, total - position));
        events.clear();
        // Added before the phrase's messages, so at time 0 the program change comes ahead of the
        // first note. A negative program means none.
        if (position == 0 && settings.program >= 0) events.addMidi(0, 0xC0, static_cast<uint8_t>(settings.program), 0);
        phraseEvents(phrase, &next, position, n, &events);
        // Built anew for each block, because the song position has to move with it.
        const clap_event_transport_t transport = transportAt(position, settings.rate, settings.tempo);
        host.setTransport(&transport);
        // Any status other than CONTINUE counts as a failure, not just an error. Rendering goes
        // on, so the file is still written at full length; the exit code tells.
        if (host.process(n, events) != CLAP_PROCESS_CONTINUE) failed = true;
        // Takes n frames, not the whole buffer: after a short last block the rest of the buffer is
        // not part of this call.
        r.left.insert(r.left.end(), host.output(0), host.output(0) + n);
        r.right.insert(r.right.end(), host.output(1), host.output(1) + n);
        position += n;
    }
    // Covers the loop alone; loading, activation and writing the file do not enter the speed.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    host.deactivate();
    if (failed) err << "a process call failed\n";

    // The measuring function takes the renderer's own result type, so the channels are copied into
    // one. `r` is still needed below.
    velorin_render::Result levels;
    levels.left = r.left;
    levels.right = r.right;
    const velorin_render::Levels l = velorin_render::measure(levels);
    // The file writer takes the channels interleaved: frame i has its left sample at 2i and its
    // right one at 2i + 1.
    std::vector<float> interleaved(2 * r.left.size());
    for (size_t i = 0; i < r.left.size(); ++i) {
        interleaved[2 * i] = r.left[i];
        interleaved[2 * i + 1] = r.right[i];
    }
    // An empty name renders and measures without writing a file.
    if (!settings.out.empty() &&
        !writeAudioWavFile(settings.out.c_str(), interleaved.data(), r.left.size(), 2, settings.rate)) {
        err << "cannot write " << settings.out << "\n";
        return s.finish(err, 1);
    }
    const double duration = static_cast<double>(r.left.size()) / settings.rate;
    char line[256];
    std::snprintf(line, sizeof line, "wrote %s: %.3f s, %d Hz, stereo, block %d, through %s\n",
                  settings.out.empty() ? "nothing" : settings.out.c_str(), duration, settings.rate, settings.block,
                  path.c_str());
    out << line;
    // The note about non-finite samples is added only when there are some; they also fail the
    // command below.
    std::snprintf(line, sizeof line, "peak %.4f (%.1f dBFS), RMS %.4f (%.1f dBFS)%s\n", l.peak, decibels(l.peak), l.rms,
                  decibels(l.rms), l.finite ? "" : ", NOT FINITE");
    out << line;
    // Sound length over wall time: 10 s rendered in 0.5 s print as 20.0x. A wall time of 0 prints
    // 0.0 and is not divided by.
    std::snprintf(line, sizeof line, "speed %.1fx real time (%.3f s to render)\n", wall > 0 ? duration / wall : 0.0,
                  wall);
    out << line;
    // Moved out last, since the lengths of `r` are used up to here.
    if (result) *result = std::move(r);
    return s.finish(err, failed || !l.finite ? 1 : 0);
}

// Lists the parameters as tab-separated lines and checks that each value's text can be read back.
// Texts that fail the check are counted and printed but leave the exit code at 0; missing
// information for an index ends the command with 1.
int runParams(const std::string& path, std::ostream& out, std::ostream& err) {
    Session s;
    if (!s.open(path)) {
        err << s.error << "\n";
        return s.finish(err, 1);
    }
    const auto* params = s.host->extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (!params) {
        err << "the plug-in has no parameters extension\n";
        return s.finish(err, 1);
    }
    const clap_plugin_t* p = s.host->plugin();
    const uint32_t count = params->count(p);
    uint32_t mismatches = 0;
    out << "id\tname\tmodule\tflags\trange\tvalue\ttext\n";
    for (uint32_t i = 0; i < count; ++i) {
        clap_param_info_t info{};
        if (!params->get_info(p, i, &info)) {
            err << "no info for parameter " << i << "\n";
            return s.finish(err, 1);
        }
        double value = 0.0;
        // Both start empty, so a call that writes nothing leaves a valid empty string for the
        // output below.
        char text[256] = "", again[256] = "";
        params->get_value(p, info.id, &value);
        params->value_to_text(p, info.id, value, text, sizeof text);
        char range[96];
        std::snprintf(range, sizeof range, "%g..%g", info.min_value, info.max_value);
        out << info.id << "\t" << info.name << "\t" << info.module << "\t" << flagNames(info.flags) << "\t" << range
            << "\t" << value << "\t" << text << "\n";
        // The text read back must name the same value.
        double parsed = 0.0;
        // Compares texts and not values, because a text usually carries fewer digits than the
        // value. If 0.3333 shows as "0.33", it parses to 0.33 and shows as "0.33" again, which
        // passes. When parsing fails, the second text stays empty in the message.
        if (!params->text_to_value(p, info.id, text, &parsed) ||
            !params->value_to_text(p, info.id, parsed, again, sizeof again) || std::strcmp(text, again) != 0) {
            ++mismatches;
            out << "  text does not round-trip: \"" << text << "\" -> \"" << again << "\"\n";
        }
    }
    out << count << " parameters, " << mismatches << " texts that do not round-trip\n";
    return s.finish(err, 0);
}

namespace {

// Puts ", " between items: "a" and "b" give "a, b", and an empty list gives an empty text.
std::string joined(const std::vector<std::string>& items) {
    std::string all;
    for (const std::string& item : items) all += (all.empty() ? "" : ", ") + item;
    return all;
}

// Names the set bits joined by "+": factory and demo content give "factory+demo". Bits outside the
// table are left out, and "none" stands for no known bit.
std::string locationFlags(uint32_t flags) {
    std::string names;
    const std::pair<uint32_t, const char*> known[] = {{CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "factory"},
                                                      {CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, "user"},
                                                      {CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT, "demo"},
                                                      {CLAP_PRESET_DISCOVERY_IS_FAVORITE, "favorite"}};
    for (const auto& [bit, name] : known)
        if (flags & bit) names += (names.empty() ? "" : "+") + std::string(name);
    return names.empty() ? "none" : names;
}

}  // namespace

// Needs the library but no Host, since preset discovery works through a factory of the file and an
// indexer without any plug-in instance. One bad provider or preset does not end the run: it is
// counted, the rest is still listed, and any failure makes the exit code 1.
int runPresets(const std::string& path, const std::string& folder, std::ostream& out, std::ostream& err) {
    Library library;
    std::string error;
    if (!library.load(path, &error)) {
        err << error << "\n";
        return 1;
    }
    const auto* factory =
        static_cast<const clap_preset_discovery_factory_t*>(library.factory(CLAP_PRESET_DISCOVERY_FACTORY_ID));
    const uint32_t count = factory ? factory->count(factory) : 0;
    if (count == 0) {
        err << path << " offers no preset-discovery provider\n";
        return 1;
    }
    int failures = 0, presets = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const clap_preset_discovery_provider_descriptor_t* d = factory->get_descriptor(factory, i);
        // Skipped without being counted as a failure; the id needed to create the provider is
        // missing.
        if (!d) continue;
        out << "provider " << i << ": " << d->id << " \"" << (d->name ? d->name : "") << "\" by "
            << (d->vendor ? d->vendor : "") << "\n";
        // A fresh indexer for each provider, so the declarations of one do not mix with those of
        // the next. The provider is given a pointer to it and is therefore destroyed before the
        // indexer's scope ends.
        PresetIndexer indexer;
        const clap_preset_discovery_provider_t* provider = factory->create(factory, indexer.indexer(), d->id);
        if (!provider) {
            err << "provider " << d->id << " could not be created\n";
            ++failures;
            continue;
        }
        // A provider makes its declarations to the indexer during init, which is why the lists are
        // printed after it. One that refuses init was still created and has to be destroyed.
        if (!provider->init(provider)) {
            err << "provider " << d->id << " refused init\n";
            provider->destroy(provider);
            ++failures;
            continue;
        }
        for (const PresetIndexer::FileType& t : indexer.fileTypes)
            out << "  file type: ." << t.extension << " \"" << t.name << "\" (" << t.description << ")\n";
        for (const PresetIndexer::Location& l : indexer.locations)
            out << "  location: \"" << l.name << "\" " << locationFlags(l.flags) << " "
                << (l.kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE ? "file " + l.location : std::string("plugin"))
                << "\n";
        // The files come from the folder named on the command line; the locations declared above
        // are listed for information.
        for (const std::string& file : indexer.presetFiles(folder)) {
            const PresetRecord r = indexer.describe(provider, CLAP_PRESET_DISCOVERY_LOCATION_FILE, file);
            // Counted before the answer is looked at, so the total includes files that could not
            // be described.
            ++presets;
            out << "preset " << file << "\n";
            if (!r.answered) {
                ++failures;
                err << file << ": " << (r.errors.empty() ? std::string("not described") : joined(r.errors)) << "\n";
                out << "  not described\n";
                continue;
            }
            out << "  name: " << joined(r.names) << "\n";
            out << "  plugin: " << joined(r.pluginIds) << "\n";
            out << "  features: " << joined(r.features) << "\n";
            out << "  creators: " << joined(r.creators) << "\n";
            if (!r.description.empty()) out << "  description: " << r.description << "\n";
        }
        provider->destroy(provider);
    }
    out << presets << " preset file(s), " << failures << " failure(s)\n";
    return failures == 0 ? 0 : 1;
}

namespace {

// Gives lines such as "begin 12", "value 12 0.5" and "end 12". An empty answer means that the
// event is null or no parameter event, which the caller uses to skip it.
std::string describeParameterEvent(const clap_event_header_t* e) {
    if (!e || e->space_id != CLAP_CORE_EVENT_SPACE_ID) return {};
    char line[96];
    if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) {
        // The cast is valid because each CLAP event struct starts with its header, and the type
        // was checked first.
        const auto* g = reinterpret_cast<const clap_event_param_gesture_t*>(e);
        std::snprintf(line, sizeof line, "%s %u", e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "begin" : "end",
                      g->param_id);
        return line;
    }
    if (e->type == CLAP_EVENT_PARAM_VALUE) {
        const auto* v = reinterpret_cast<const clap_event_param_value_t*>(e);
        std::snprintf(line, sizeof line, "value %u %.6g", v->param_id, v->value);
        return line;
    }
    return {};
}

}  // namespace

// Runs the editor without a window on a virtual clock: opens it, lets it run, plays the script
// step by step, takes the picture, closes it and checks the gesture pairs. Parameter events are
// collected along the way through flushes, as a host would get them. `result` is filled as the run
// goes on, so after a failure it holds what was seen so far.
int runEditor(const std::string& path, const EditorSettings& settings, std::ostream& out, std::ostream& err,
              EditorResult* result) {
    // Stands in when the caller passes no result, so the code below needs no null checks.
    EditorResult local;
    EditorResult& r = result ? *result : local;
    Session s;
    if (!s.open(path)) {
        err << s.error << "\n";
        return s.finish(err, 1);
    }
    const auto* editor = s.host->extension<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
    if (!editor) {
        err << "the plug-in offers no test editor\n";
        return s.finish(err, 1);
    }
    const clap_plugin_t* plugin = s.host->plugin();
    // Turned on before the editor opens. The function pointer may be null, in which case the
    // request fails instead of being ignored.
    if (settings.skinEdit && (!editor->set_skin_editing || !editor->set_skin_editing(plugin, true))) {
        err << "the plug-in cannot turn skin editing on\n";
        return s.finish(err, 1);
    }
    if (!editor->open(plugin, settings.scale, &r.width, &r.height)) {
        err << "the plug-in could not open its editor\n";
        return s.finish(err, 1);
    }
    // The parameter events of one flush, listed and entered in the ledger.
    auto takeParameterEvents = [&] {
        // Sends nothing and takes what the editor queued since the last flush.
        s.host->flushParams(EventList());
        const OutputEvents& events = s.host->outputEvents();
        for (uint32_t i = 0; i < events.size(); ++i) {
            const clap_event_header_t* e = events.get(i);
            const std::string line = describeParameterEvent(e);
            // Also covers a null event, so `e` can be used below without a check.
            if (line.empty()) continue;
            r.parameterEvents.push_back(line);
            // A non-empty line means that the event is a value, a begin or an end, so the last
            // branch needs no test of its own.
            if (e->type == CLAP_EVENT_PARAM_VALUE)
                r.gestures.value(reinterpret_cast<const clap_event_param_value_t*>(e)->param_id);
            else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
                r.gestures.begin(reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id);
            else
                r.gestures.end(reinterpret_cast<const clap_event_param_gesture_t*>(e)->param_id);
        }
    };
    // Flushes when the plug-in asked for one since the last look.
    int32_t flushesSeen = s.host->requestFlush.load();
    // Pumps first, because a flush request may come from a callback that runs there. Several
    // requests since the last look are met by one flush.
    auto serve = [&] {
        s.host->pumpOnce();
        if (s.host->requestFlush.load() == flushesSeen) return;
        // Noted before the flush, so a request raised during the flush still counts as new the
        // next time.
        flushesSeen = s.host->requestFlush.load();
        takeParameterEvents();
    };
    // Advances in view-timer steps so the host's flushes fall between ticks.
    auto advance = [&](double seconds) {
        // One step is a 60th of a second of the editor's clock, not of real time.
        const double step = 1.0 / 60.0;
        // The small bound keeps rounding leftovers from adding an extra step: 0.05 s makes three
        // steps. A remainder gets a shorter one: 0.02 s is a full step plus about 0.0033 s.
        for (double left = seconds; left > 1e-9; left -= step) {
            r.ticks += editor->advance(plugin, std::min(left, step));
            serve();
        }
    };
    // The editor runs before the first scripted step, so the script meets it after its opening
    // phase.
    advance(settings.seconds);

    // May be null: then "close" fails as a step, and neither the final size is asked for nor the
    // editor closed at the end.
    const auto* gui = s.host->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
    bool ok = true, closed = false;
    std::istringstream steps(settings.events);
    // Steps are separated by semicolons, and the first one that fails ends the script.
    for (std::string step; ok && std::getline(steps, step, ';');) {
        std::istringstream words(step);
        std::string verb;
        // An empty step, as after two semicolons in a row, is passed over.
        if (!(words >> verb)) continue;
        double x = 0, y = 0, d = 0;
        // After "close" only time passes.
        if (closed && verb != "advance") {
            err << "velorin-claphost editor: the editor is closed: '" << step << "'\n";
            ok = false;
            // Leaves at once, so the general message at the end of the loop does not report the
            // same step again.
            break;
        }
        if (verb == "grab-lost" || verb == "unmap") {
            // Another window takes the pointer grab, or the editor's window
            // is unmapped: the press under way gets no release.
            ok = editor->pointer_lost != nullptr;
            if (ok) editor->pointer_lost(plugin);
        } else if (verb == "close") {
            // The host closes the editor, whatever it is doing.
            ok = gui != nullptr;
            if (ok) {
                gui->destroy(plugin);
                // Remembered so that the editor is not destroyed a second time at the end and
                // nothing asks it for its size or picture.
                closed = true;
            }
        } else if (verb == "press" || verb == "drag" || verb == "release" || verb == "move" || verb == "rpress" ||
            verb == "rrelease") {
            // True only when both coordinates could be read; a step with a missing or malformed
            // number fails without reaching the editor.
            ok = static_cast<bool>(words >> x >> y);
            // "rpress"/"rrelease" use the right button: the context menus.
            const bool right = verb[0] == 'r' && verb != "release";
            // The right-button verbs share the kinds of the left ones: "rpress" is a press, and
            // "rrelease" falls to the last branch like "release". The button number passed below
            // tells them apart.
            const uint32_t kind = verb == "press" || verb == "rpress" ? VELORIN_TEST_EDITOR_PRESS
                                  : verb == "drag"                    ? VELORIN_TEST_EDITOR_DRAG
                                  : verb == "move"                    ? VELORIN_TEST_EDITOR_MOVE
                                                                      : VELORIN_TEST_EDITOR_RELEASE;
            if (ok) editor->mouse(plugin, kind, x, y, right ? 2 : 1, 0);
        } else if (verb == "wheel") {
            ok = static_cast<bool>(words >> x >> y >> d);
            if (ok) editor->wheel(plugin, x, y, 0.0, d, 0);
        } else if (verb == "key") {
            int32_t code = 0;
            uint32_t modifiers = 0;
            ok = static_cast<bool>(words >> code);
            // An optional modifier set follows: Shift 1, Ctrl 2, Alt 4.
            if (ok && !(words >> modifiers)) modifiers = 0;
            // The set is a sum: Shift and Alt make 5, all three make 7, and anything above is
            // refused.
            ok = ok && modifiers <= 7;
            if (ok) editor->key(plugin, code, modifiers);
        } else if (verb == "advance") {
            ok = static_cast<bool>(words >> d) && d >= 0.0 && d <= 3600.0;
            // After "close" there is no editor clock to advance, so the host's loop is served for
            // that time in real seconds.
            if (ok && closed) s.host->pump(d);
            else if (ok) advance(d);
        } else if (verb == "answer") {
            std::string kind, text;
            ok = static_cast<bool>(words >> kind);
            // Skips the blanks after the kind and takes the rest of the step, spaces included. The
            // text cannot hold a semicolon, since that already split the steps.
            std::getline(words >> std::ws, text);
            // "text" types into the next in-place text field and commits it
            // (Return); "text-cancel" types and then cancels (Escape).
            const uint32_t k = kind == "menu"          ? VELORIN_TEST_EDITOR_MENU
                               : kind == "alert"       ? VELORIN_TEST_EDITOR_ALERT
                               : kind == "file"        ? VELORIN_TEST_EDITOR_FILE
                               : kind == "text"        ? VELORIN_TEST_EDITOR_TEXT
                               : kind == "text-cancel" ? VELORIN_TEST_EDITOR_TEXT_CANCEL
                                                       : VELORIN_TEST_EDITOR_DIALOG;
            // The choice above maps an unknown kind to the dialog, so the kind is checked here
            // before the editor gets the answer.
            ok = ok &&
                 (kind == "menu" || kind == "alert" || kind == "dialog" || kind == "file" || kind == "text" ||
                  kind == "text-cancel") &&
                 editor->answer(plugin, k, text.c_str());
        } else {
            ok = false;
        }
        if (!ok) err << "velorin-claphost editor: cannot play the step '" << step << "'\n";
        // Served after each step, so what a step triggers reaches the host before the next one is
        // played.
        serve();
    }
    // Whatever the last step left waiting reaches the host.
    if (ok && !closed) advance(2.0 / 60.0);
    if (ok && gui && !closed) gui->get_size(plugin, &r.finalWidth, &r.finalHeight);
    // A closed editor cannot be asked for its size. The opening size is repeated instead, which
    // keeps the "size at the end" line from being printed.
    if (ok && closed) r.finalWidth = r.width, r.finalHeight = r.height;
    // Without a request the fields are left alone, and the report prints its request_resize line
    // only when one of them is not zero.
    if (s.host->resizeRequests.load() > 0) {
        r.requestedWidth = s.host->requestedWidth;
        r.requestedHeight = s.host->requestedHeight;
    }
    const bool picture = ok && !settings.out.empty() && !closed;
    if (picture && !editor->write_png(plugin, settings.out.c_str())) {
        err << "cannot write " << settings.out << "\n";
        ok = false;
    }
    // The editor closes as a host closes it, whatever is under way: every
    // gesture it began must have ended once by then.
    if (gui && !closed) gui->destroy(plugin);
    // Flushed after the close, because closing may itself end a gesture; that end has to be in the
    // ledger before the ledger is closed and judged.
    takeParameterEvents();
    r.gestures.close();
    // Fails the run even if all steps played, since a host would be left with a gesture that has
    // no partner.
    if (!r.gestures.balanced()) {
        err << "velorin-claphost editor: unpaired gestures: " << r.gestures.summary() << "\n";
        ok = false;
    }
    if (ok) {
        out << "editor " << r.width << " x " << r.height << " pixels at scale " << settings.scale << ", " << r.ticks
            << " view-timer ticks";
        if (picture) out << ", wrote " << settings.out;
        if (closed) out << ", closed by the script";
        out << "\n";
        if (r.finalWidth != r.width || r.finalHeight != r.height)
            out << "  size at the end " << r.finalWidth << " x " << r.finalHeight << " pixels\n";
        if (r.requestedWidth || r.requestedHeight)
            out << "  request_resize " << r.requestedWidth << " x " << r.requestedHeight << " pixels\n";
        for (const std::string& line : r.parameterEvents) out << "  " << line << "\n";
        out << "  " << r.gestures.summary() << "\n";
    }
    return s.finish(err, ok ? 0 : 1);
}

// The counterpart of runEditor in a real window and in real time: it measures how long the
// plug-in's callbacks hold the main loop. The loop runs once before the script and once after it,
// each time for settings.seconds; the second stretch gives the idle cost. Any stall fails the
// command.
int runWindow(const std::string& path, const WindowSettings& settings, std::ostream& out, std::ostream& err,
              WindowResult* result) {
    WindowResult local;
    WindowResult& r = result ? *result : local;
    Session s;
    if (!s.open(path)) {
        err << s.error << "\n";
        return s.finish(err, 1);
    }
    // Set and reset before the window opens, so callbacks served during the opening count too,
    // while creating the instance does not.
    s.host->setStallThreshold(settings.stallSeconds);
    s.host->resetTimings();
    RealWindow window(*s.host);
    std::string why;
    // Without the editor no window is opened and the same timing runs on the bare plug-in, as a
    // figure to compare with.
    if (settings.editor && !window.open(settings.scale, &why)) {
        err << "velorin-claphost window: " << why << "\n";
        // Closed even though open failed, to release whatever it had set up before the failure.
        window.close();
        return s.finish(err, 1);
    }
    r.width = window.width(), r.height = window.height();
    // CPU time of the whole process: the audio and pool threads are included, so it can grow
    // faster than the wall clock.
    const auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    // A steady clock with an arbitrary zero: only the difference of two readings means anything.
    const auto wall = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    const double wall0 = wall();
    s.host->pump(settings.seconds);
    bool ok = true;
    std::istringstream steps(settings.events);
    for (std::string step; ok && std::getline(steps, step, ';');) {
        std::istringstream words(step);
        std::string verb;
        if (!(words >> verb)) continue;
        int x = 0, y = 0;
        double d = 0;
        if (verb == "move" || verb == "click" || verb == "rclick" || verb == "press" || verb == "release") {
            ok = static_cast<bool>(words >> x >> y);
            // For a press or release the pointer is moved first, because the button call carries
            // no position. A click takes its coordinates itself.
            if (ok && (verb == "move" || verb == "press" || verb == "release")) window.move(x, y);
            if (ok && (verb == "press" || verb == "release")) window.button(1, verb == "press");
            // X numbers the right button 3 and the left one 1, unlike the test editor's 2 for the
            // right button.
            if (ok && (verb == "click" || verb == "rclick")) window.click(x, y, verb == "rclick" ? 3 : 1);
        } else if (verb == "key") {
            std::string name;
            ok = static_cast<bool>(words >> name);
            if (ok) window.key(name);
        } else if (verb == "wait") {
            ok = static_cast<bool>(words >> d) && d >= 0.0 && d <= 3600.0;
            // Waits in real time while timers, descriptors and callbacks are served.
            if (ok) s.host->pump(d);
        } else if (verb == "shot") {
            std::string file;
            ok = static_cast<bool>(words >> file) && window.shot(file);
        } else {
            ok = false;
        }
        if (!ok) err << "velorin-claphost window: cannot play the step '" << step << "'\n";
    }
    // The idle cost: the last stretch, the editor open and left alone.
    const double idle0 = wall(), cpu0 = cpu();
    const double inCallbacks0 = s.host->secondsInCallbacks();
    const uint64_t callbacks0 = s.host->callbacksTimed();
    // Skipped after a failed step. The idle time is then close to zero, and the percentages below
    // guard against dividing by 0.
    if (ok) s.host->pump(settings.seconds);
    r.idleCallbacks = s.host->callbacksTimed() - callbacks0;
    r.idleSeconds = wall() - idle0;
    r.idleCpuSeconds = cpu() - cpu0;
    r.idleSecondsInCallbacks = s.host->secondsInCallbacks() - inCallbacks0;
    r.seconds = wall() - wall0;
    r.callbacks = s.host->callbacksTimed();
    r.secondsInCallbacks = s.host->secondsInCallbacks();
    r.longest = s.host->longestCallback().what;
    r.longestSeconds = s.host->longestCallback().seconds;
    // Turned into text so that the result does not depend on the Host, which finish destroys. A
    // stall of 0.0712 s reads like "on_timer 2 71.2 ms at 1.50 s".
    for (const Host::Stall& stall : s.host->stalls()) {
        char line[128];
        std::snprintf(line, sizeof line, "%s %.1f ms at %.2f s", stall.what.c_str(), stall.seconds * 1000.0, stall.at);
        r.stalls.push_back(line);
    }
    // Closed after all figures are read, so the work of closing is in none of them, and before
    // finish destroys the plug-in.
    window.close();
    char line[256];
    if (settings.editor)
        std::snprintf(line, sizeof line,
                      "editor %u x %u pixels in a real window at scale %g: %llu callbacks in %.2f s, %.1f ms in them\n",
                      r.width, r.height, settings.scale, static_cast<unsigned long long>(r.callbacks), r.seconds,
                      r.secondsInCallbacks * 1000.0);
    else
        std::snprintf(line, sizeof line, "no editor: %llu callbacks in %.2f s, %.1f ms in them\n",
                      static_cast<unsigned long long>(r.callbacks), r.seconds, r.secondsInCallbacks * 1000.0);
    out << line;
    // Shares of the idle wall time: 0.02 s of CPU over 2 s are 1 % of one core.
    std::snprintf(line, sizeof line,
                  "  idle for the last %.2f s: process CPU %.3f %% of a core, %llu callbacks taking %.3f %%\n",
                  r.idleSeconds, r.idleSeconds > 0 ? 100.0 * r.idleCpuSeconds / r.idleSeconds : 0.0,
                  static_cast<unsigned long long>(r.idleCallbacks),
                  r.idleSeconds > 0 ? 100.0 * r.idleSecondsInCallbacks / r.idleSeconds : 0.0);
    out << line;
    std::snprintf(line, sizeof line, "  longest callback: %s, %.1f ms\n", r.longest.empty() ? "none" : r.longest.c_str(),
                  r.longestSeconds * 1000.0);
    out << line;
    for (const std::string& stall : r.stalls) out << "  stall: " << stall << "\n";
    // Each record is a callback longer than the threshold, so one is enough to fail the command
    // although its script played to the end.
    if (!r.stalls.empty()) {
        std::snprintf(line, sizeof line, "velorin-claphost window: %zu callbacks held the loop longer than %.0f ms\n",
                      r.stalls.size(), settings.stallSeconds * 1000.0);
        err << line;
        ok = false;
    }
    return s.finish(err, ok ? 0 : 1);
}

namespace {

// Kept by hand beside the parsing code: a command or option added to runCommandLine needs its line
// here too. The options of render are described where they are declared, in runRenderCommand.
const char* const kUsage =
    "usage: velorin-claphost [--log FILE] [--verbose] <command> PLUGIN.clap [arguments]\n"
    "Loads a .clap file the way a Linux CLAP host does and drives it.\n"
    "\n"
    "commands:\n"
    "  info PLUGIN                          entry, plug-ins, factories and one instance's ports\n"
    "  state-save PLUGIN OUT [--load FILE]  save an instance's state (after loading FILE)\n"
    "  state-load PLUGIN IN [--out FILE]    load a state, run the instance for half a second,\n"
    "                                       report its program and whether it marked itself\n"
    "                                       changed or sent parameter values; save it again\n"
    "  params PLUGIN                        list the parameters and check their texts read back\n"
    "  presets PLUGIN FOLDER                index FOLDER through the plug-in's preset discovery\n"
    "  render PLUGIN [options]              render a phrase to a WAVE file (render --help lists\n"
    "                                       its options)\n"
    "  editor PLUGIN OUT.png [--scale S] [--seconds S] [--events STEPS] [--skin-edit 0|1]\n"
    "                                       open the editor headless, run it S seconds (default\n"
    "                                       0.6) on a virtual clock, play STEPS (\"press X Y;\n"
    "                                       drag X Y;release X Y;move X Y;wheel X Y D;advance S;\n"
    "                                       key CODE [MODS];...\"; MODS Shift 1, Ctrl 2, Alt 4;\n"
    "                                       rpress and rrelease use the right\n"
    "                                       button; grab-lost and unmap end a press without its\n"
    "                                       release; close closes the editor), write its surface\n"
    "                                       and the parameter events it sent, close the editor\n"
    "                                       and count the gesture pairs (an unpaired begin or end\n"
    "                                       fails the run). \"answer KIND TEXT\" answers what opens next:\n"
    "                                       menu TITLE/PATH, alert LABEL, dialog ACTION, file\n"
    "                                       PATH, text TEXT (typed into the next text field and\n"
    "                                       committed), text-cancel TEXT. A menu, alert or\n"
    "                                       dialog left unanswered is drawn into OUT.png as it\n"
    "                                       stood when it opened, until the next press or key; with\n"
    "                                       --skin-edit 1 the skin editor is on (VELORIN_SKIN_EDIT=1\n"
    "                                       in the environment does the same)\n"
    "  window PLUGIN [--scale S] [--seconds S] [--events STEPS] [--stall-ms MS] [--editor 0|1]\n"
    "                                       open the editor in a top-level window on $DISPLAY,\n"
    "                                       run the loop S seconds (default 1) over its timers\n"
    "                                       and descriptors, play STEPS through XTest (\"move X Y;\n"
    "                                       click X Y;rclick X Y;press X Y;release X Y;key NAME;\n"
    "                                       wait S;shot FILE.ppm\", window pixels,\n"
    "                                       X keysym names), run S seconds more and report how\n"
    "                                       long the plug-in's callbacks held the loop; fails when\n"
    "                                       one held it longer than MS milliseconds (default 50);\n"
    "                                       --editor 0: the same without the editor, to compare\n"
    "\n"
    "  --log FILE   the plug-in's log (default: the plug-in's own,\n"
    "               ~/.local/state/velorin/Velorin-velorin-claphost.log)\n"
    "  --verbose    the plug-in's log on standard error instead\n"
    "  --help       show this and exit\n";

// Prints the reason and returns the usage code, so that callers can write `return refuse(...)`.
// Wrong arguments thus end with kExitUsage, while files that cannot be read or written end with
// kExitFailed.
int refuse(std::ostream& err, const std::string& why) {
    err << "velorin-claphost: " << why << " (velorin-claphost --help lists the commands)\n";
    return velorin_tool::kExitUsage;
}

// The render command's options, checked before the plug-in loads.
int runRenderCommand(const std::string& plugin, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err) {
    RenderSettings settings;
    // Parsed into a local of the type the option table takes and copied into the settings once
    // parsing succeeded.
    int32_t rate = settings.rate;
    velorin_tool::Options options("velorin-claphost render", "PLUGIN.clap [options]",
                                  "Renders a phrase through the plug-in, block by block on the host's audio thread,\n"
                                  "to a stereo 32-bit float WAVE file.");
    // Each entry names the option, its placeholder, its help text and the variable to fill; the
    // numeric ones add the name used in messages and the allowed range. The table holds pointers
    // into `settings`, which must therefore live until parse has run.
    options.text("--patch", "FILE", "a state or patch text, or a .vxp preset (loaded through preset load)",
                 &settings.patch);
    options.text("--midi", "FILE", "a standard MIDI file (default: a short built-in phrase)", &settings.midi);
    options.integer("--held", "N", "N notes held instead, with a pitch bend and a mod-wheel sweep (1..64)",
                    "the number of held notes", 1, 64, &settings.held);
    options.integer("--rate", "HZ", "sample rate (8000..384000, default 48000)", "the rate", 8000, 384000, &rate);
    options.integer("--block", "N", "block size (1..8192, default 512)", "the block size", 1, 8192, &settings.block);
    options.number("--seconds", "S", "duration (0.001..3600; default: the phrase's)", "the duration", 0.001, 3600,
                   &settings.seconds);
    options.number("--tempo", "BPM", "the transport's tempo (20..999, default 120)", "the tempo", 20, 999,
                   &settings.tempo);
    options.integer("--program", "N", "a MIDI program change to program N (0..127) at the start", "the program", 0,
                    127, &settings.program);
    options.text("--out", "FILE", "the WAVE file (default velorin-demo.wav)", &settings.out);
    options.number("--stall-at", "S", "when the host stops calling process (default 0)", "the stall's start", 0, 3600,
                   &settings.stallAt);
    options.number("--stall-for", "S",
                   "seconds the host calls no process, without deactivating the plug-in; the phrase's\n"
                   "events of that time are lost and the output is silent (0..600, default 0: none)",
                   "the stall's length", 0, 600, &settings.stallFor);
    std::string message;
    int exitCode = velorin_tool::kExitOk;
    // False stands for a wrong option and for a request for help alike. The exit code tells them
    // apart: help goes to `out` and ends with success, a mistake goes to `err`.
    if (!options.parse(args, &message, &exitCode)) {
        if (exitCode == velorin_tool::kExitOk)
            out << message;
        else
            err << "velorin-claphost render: " << message << "\n";
        return exitCode;
    }
    settings.rate = rate;
    // Refused here because runRender would quietly prefer the held notes and ignore the file.
    if (settings.held > 0 && !settings.midi.empty()) {
        err << "velorin-claphost render: --held and --midi exclude each other\n";
        return velorin_tool::kExitUsage;
    }
    // Checked before the plug-in loads, so a long render is not lost to a bad path at the end. An
    // empty name writes nothing and needs no check.
    if (!settings.out.empty()) {
        const std::string why = velorin_tool::whyNotWritable(settings.out);
        if (!why.empty()) {
            err << "velorin-claphost render: cannot write the output " << settings.out << ": " << why << "\n";
            return velorin_tool::kExitFailed;
        }
    }
    return runRender(plugin, settings, out, err);
}

}  // namespace

// `args` starts with the command, without the program's name. The checks go from general to
// particular: help, a known command, a plug-in argument, then the number of arguments that command
// takes. A command whose number does not fit matches none of the branches and reaches the refusal
// at the end.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) return refuse(err, "no command");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        out << kUsage;
        return velorin_tool::kExitOk;
    }
    // Tested before the plug-in argument, so a misspelt command is reported as such and not as a
    // missing file. A new command must be added here as well as below.
    if (command != "info" && command != "state-save" && command != "state-load" && command != "params" &&
        command != "presets" && command != "render" && command != "editor" && command != "window")
        return refuse(err, "unknown command '" + command + "'");
    // rfind from position 0 can match only at the start, so this asks whether the argument begins
    // with "--", which means that an option stands where the plug-in file belongs.
    if (args.size() < 2 || args[1].rfind("--", 0) == 0) {
        // The options of render can be listed without a plug-in, so the file name is passed empty.
        if (args.size() >= 2 && (args[1] == "--help" || args[1] == "-h") && command == "render")
            return runRenderCommand("", {"--help"}, out, err);
        return refuse(err, command + " needs the plug-in file (PLUGIN.clap)");
    }
    const std::string& plugin = args[1];
    // --name value pairs after the positional arguments.
    auto option = [&args](size_t from, const char* name, std::string* value) {
        // Starts behind the positional arguments and takes the first match. The bound keeps the
        // value at i + 1 inside the list.
        for (size_t i = from; i + 1 < args.size(); ++i)
            if (args[i] == name) {
                *value = args[i + 1];
                return true;
            }
        return false;
    };
    if (command == "info" && args.size() == 2) return runInfo(plugin, out, err);
    // Outputs are checked before the plug-in loads.
    auto unwritable = [&err](const std::string& path) {
        // An empty reason means that the path can be written. The message is printed here, so
        // callers just return.
        const std::string why = velorin_tool::whyNotWritable(path);
        if (!why.empty()) err << "velorin-claphost: cannot write " << path << ": " << why << "\n";
        return !why.empty();
    };
    if (command == "state-save" && args.size() >= 3) {
        if (unwritable(args[2])) return velorin_tool::kExitFailed;
        std::string loadPath, state;
        // The state is read before the plug-in loads. Without --load it stays empty, which
        // runStateSave takes as nothing to load.
        if (option(3, "--load", &loadPath) && !readFile(loadPath, &state)) {
            err << "velorin-claphost: cannot read " << loadPath << "\n";
            return velorin_tool::kExitFailed;
        }
        return runStateSave(plugin, args[2], state, out, err);
    }
    if (command == "state-load" && args.size() >= 3) {
        std::string outPath;
        // Without --out the path stays empty, and runStateLoad reports without saving again.
        if (option(3, "--out", &outPath) && unwritable(outPath)) return velorin_tool::kExitFailed;
        return runStateLoad(plugin, args[2], outPath, out, err);
    }
    // Command, plug-in and picture make three, and each option adds a name and a value, so a valid
    // count is odd: 3, 5, 7. An option without its value makes it even and is refused.
    if (command == "editor" && args.size() >= 3 && args.size() % 2 == 1) {
        EditorSettings settings;
        settings.out = args[2];
        if (unwritable(settings.out)) return velorin_tool::kExitFailed;
        for (size_t i = 3; i + 1 < args.size(); i += 2) {
            const std::string& name = args[i];
            const std::string& value = args[i + 1];
            char* end = nullptr;
            const double number = std::strtod(value.c_str(), &end);
            // A number only if strtod used at least one character and stopped at the end of the
            // text: "1.5" passes, "1.5x" and an empty text do not. A "nan" passes here but fails
            // the range comparisons below.
            const bool numeric = end && end != value.c_str() && *end == 0;
            if (name == "--scale" && numeric && number >= 0.5 && number <= 4.0)
                settings.scale = number;
            else if (name == "--seconds" && numeric && number >= 0.0 && number <= 3600.0)
                settings.seconds = number;
            else if (name == "--events")
                settings.events = value;
            else if (name == "--skin-edit" && (value == "0" || value == "1"))
                settings.skinEdit = value == "1";
            else
                return refuse(err, "editor: bad option " + name + " " + value +
                                       " (--scale 0.5..4, --seconds 0..3600, --events STEPS, --skin-edit 0|1)");
        }
        return runEditor(plugin, settings, out, err);
    }
    // There is no positional output here, so with the name and value pairs a valid count is even:
    // 2, 4, 6.
    if (command == "window" && args.size() % 2 == 0) {
        WindowSettings settings;
        for (size_t i = 2; i + 1 < args.size(); i += 2) {
            const std::string& name = args[i];
            const std::string& value = args[i + 1];
            char* end = nullptr;
            const double number = std::strtod(value.c_str(), &end);
            // The same test as for the editor command: the whole text must have been read as a
            // number.
            const bool numeric = end && end != value.c_str() && *end == 0;
            if (name == "--scale" && numeric && number >= 0.5 && number <= 4.0)
                settings.scale = number;
            else if (name == "--seconds" && numeric && number >= 0.0 && number <= 3600.0)
                settings.seconds = number;
            else if (name == "--events")
                settings.events = value;
            else if (name == "--stall-ms" && numeric && number >= 1.0 && number <= 600000.0)
                settings.stallSeconds = number / 1000.0;
            else if (name == "--editor" && (value == "0" || value == "1"))
                settings.editor = value == "1";
            else
                return refuse(err, "window: bad option " + name + " " + value +
                                       " (--scale 0.5..4, --seconds 0..3600, --events STEPS, --stall-ms 1..600000, --editor 0|1)");
        }
        return runWindow(plugin, settings, out, err);
    }
    if (command == "params" && args.size() == 2) return runParams(plugin, out, err);
    if (command == "presets" && args.size() == 3) return runPresets(plugin, args[2], out, err);
    // Everything behind the plug-in goes to the option table of render, which checks it itself;
    // hence no test of the count here.
    if (command == "render") return runRenderCommand(plugin, std::vector<std::string>(args.begin() + 2, args.end()), out, err);
    return refuse(err, "wrong arguments for " + command);
}

}  // namespace claphost

/*
 * Defines the binary contract between a host and a plug-in: plain records and tables of function
 * pointers, with hardly any code of its own. Control starts at clap_plugin_entry, whose
 * get_factory yields a factory by its string id; the factory creates a clap_plugin bound to a
 * clap_host, and each side then finds the other's optional tables through get_extension. In each
 * block clap_process carries audio buffers, transport and event lists, and every event begins with
 * the same header so that one list can mix types. Field order, field widths and enum values are
 * all part of the contract, so changing one breaks binaries already built against it.
 */
#pragma once
// The subset of the CLAP 1.2 plug-in interface this bundle speaks: the entry,
// the plug-in and host records, streams, the process call with its buffers
// and events, the factories and the extensions the adapter offers or uses.
// Declared here from the interface's published layouts (C structs, C calling
// convention, natural alignment); the static_asserts at the end pin every
// size and the offsets a host and the plug-in must agree on.
//
// Thread rules of the interface, as the comments below repeat per function:
// [main-thread] the host's main thread, [audio-thread] the thread running
// process, [thread-safe] any thread.
#include <cstddef>
#include <cstdint>

extern "C" {

// --- version ---------------------------------------------------------------------

typedef struct clap_version {
    // Three 32-bit numbers, 12 bytes in all. Records that begin with a version and continue with a
    // pointer therefore have 4 bytes of padding, which puts the next field at offset 16.
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

#define CLAP_VERSION_MAJOR 1u
#define CLAP_VERSION_MINOR 2u
#define CLAP_VERSION_REVISION 0u
#define CLAP_VERSION_INIT {CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR, CLAP_VERSION_REVISION}

// Every release from 1.0 on is binary compatible; 0.x releases are not.
static inline bool clap_version_is_compatible(const clap_version_t v) { return v.major >= 1; }

// CLAP_INVALID_ID is 4294967295 and marks "no id", so no parameter, port or page may use it as its
// own. The two sizes count bytes including the terminating null: a name holds at most 255 bytes of
// text. Both arrays sit inside records, so another size would move every field after them.
typedef uint32_t clap_id;
#define CLAP_INVALID_ID UINT32_MAX
#define CLAP_NAME_SIZE 256
#define CLAP_PATH_SIZE 1024

// --- streams ----------------------------------------------------------------------

typedef struct clap_istream {
    // Belongs to whoever made the stream; the reader only passes the stream pointer back. A read
    // may deliver less than was asked without being at the end, so a reader loops: if 100 bytes
    // are wanted and 60 arrive, it asks for the other 40, and stops early only on 0 or a negative
    // result.
    void* ctx;
    // Bytes read (0: end of stream, negative: error). [the caller's thread]
    int64_t (*read)(const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

// The writing counterpart of clap_istream. A short write is no failure: when 4096 of 10000 bytes
// are taken, the caller goes on from buffer + 4096 with the remaining 5904, and gives up only on
// an error.
typedef struct clap_ostream {
    void* ctx;
    // Bytes written (may be fewer than asked), negative on error.
    int64_t (*write)(const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

// --- events -------------------------------------------------------------------------

typedef struct clap_event_header {
    // Must be the size of the full record, not of this header: 40 for a note, 20 for a gesture. It
    // lets a receiver copy an event whose type it does not know.
    uint32_t size;  // of the whole event record
    // Lies below the block's frames_count. Lists are sorted by it, so a plug-in can render up to
    // an event's time, apply the event and go on from there.
    uint32_t time;  // sample offset within the block
    // Has to be compared with CLAP_CORE_EVENT_SPACE_ID before type is read, because the same type
    // number means something else in another space.
    uint16_t space_id;
    // Selects the record the header pointer may be cast to. The cast works because the header is
    // the first member of every event record.
    uint16_t type;
    uint32_t flags;
} clap_event_header_t;

#define CLAP_CORE_EVENT_SPACE_ID 0

// Bits for clap_event_header.flags, which may be combined. A live event comes from someone playing
// or turning a control, not from the sequencer; the second bit asks the host to keep the event out
// of its recording.
enum {
    CLAP_EVENT_IS_LIVE = 1 << 0,
    CLAP_EVENT_DONT_RECORD = 1 << 1,
};

// Values of clap_event_header.type within the core space. The first four share clap_event_note and
// the two gesture types share clap_event_param_gesture; the others each have a record of their
// own. The numbers cross the binary boundary, so none may be shifted.
enum {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// Note on, off, choke and end. -1 in a field means "any" (wildcard).
typedef struct clap_event_note {
    // Has to stay first, since lists hand out header pointers that the receiver casts to this
    // type.
    clap_event_header_t header;
    // Identifies one sounding note, so that two notes on the same key can be told apart. With -1
    // the port, channel and key do the matching: note -1, port 0, channel 0, key 60 addresses
    // every note held on that key there.
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    // 0 to 127, with 60 as middle C. The field ends at offset 26, and 6 bytes of padding bring
    // velocity to 32.
    int16_t key;
    double velocity;  // 0..1
} clap_event_note_t;

// Each expression has its own unit, so a value means nothing without its id. Volume 4 is about +12
// dB, and tuning 0.5 raises the note by a quarter tone.
enum {
    CLAP_NOTE_EXPRESSION_VOLUME = 0,      // 0..4, linear gain
    CLAP_NOTE_EXPRESSION_PAN = 1,         // 0 left .. 1 right
    CLAP_NOTE_EXPRESSION_TUNING = 2,      // semitones
    CLAP_NOTE_EXPRESSION_VIBRATO = 3,     // 0..1
    CLAP_NOTE_EXPRESSION_EXPRESSION = 4,  // 0..1
    CLAP_NOTE_EXPRESSION_BRIGHTNESS = 5,  // 0..1
    CLAP_NOTE_EXPRESSION_PRESSURE = 6,    // 0..1
};
// A fixed 32-bit integer instead of the enum's own type, whose width the compiler may choose. The
// other enums stored in records or passed to functions follow the same pattern.
typedef int32_t clap_note_expression;

// Changes one quality of notes already sounding, chosen by the same wildcard rules as
// clap_event_note. The expression id comes first, so note_id sits at offset 20 here and at 16 in a
// note; the two records cannot be read through one another.
typedef struct clap_event_note_expression {
    clap_event_header_t header;
    clap_note_expression expression_id;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    double value;
} clap_event_note_expression_t;

// Sets a parameter to a new base value. With the note fields at -1 it applies to the whole
// plug-in; otherwise only to the matching notes, which the parameter must allow through its
// per-note, per-key, per-channel or per-port flags.
typedef struct clap_event_param_value {
    clap_event_header_t header;
    clap_id param_id;
    // The pointer the plug-in gave out in clap_param_info, returned so that it can reach its
    // parameter without a search. It may be null, in which case param_id has to be looked up.
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // In the parameter's own range, min_value to max_value, not normalised to 0..1.
    double value;
} clap_event_param_value_t;

// Shifts a parameter without changing its base value. The layout matches clap_event_param_value
// field by field, but the last number means something different, so the type must be checked
// before either is read.
typedef struct clap_event_param_mod {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // An offset in the parameter's own units that replaces the previous offset and does not add to
    // it. A base value of 0.5 with amount 0.25 sounds as 0.75, and amount 0 brings back 0.5.
    double amount;
} clap_event_param_mod_t;

// Sent by the plug-in around the value events of one user action, such as a mouse drag, so that
// the host can record it as a single move. Each begin needs its end, or the host goes on treating
// the control as held.
typedef struct clap_event_param_gesture {
    clap_event_header_t header;
    clap_id param_id;
} clap_event_param_gesture_t;

// The first four bits say which fields of clap_event_transport are valid; the others describe the
// playing state. A host that is playing with a known tempo and beat position sends 1 + 2 + 16 =
// 19; the seconds and time signature fields must then be left unread.
enum {
    CLAP_TRANSPORT_HAS_TEMPO = 1 << 0,
    CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1 << 1,
    CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1 << 2,
    CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1 << 3,
    CLAP_TRANSPORT_IS_PLAYING = 1 << 4,
    CLAP_TRANSPORT_IS_RECORDING = 1 << 5,
    CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1 << 6,
    CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1 << 7,
};

// Fixed-point musical and real time: value x 2^31.
typedef int64_t clap_beattime;
// Signed 64 bits with 31 fraction bits. 1.5 beats are stored as 3221225472, and the whole part
// still reaches about 4 billion in either direction.
typedef int64_t clap_sectime;
// The shift is made in 64 bits because 1 << 31 does not fit a signed int. To keep the fraction,
// divide as double: an integer division turns a stored 1.5 into 1. The int64_t(1) form compiles
// only as C++.
#define CLAP_BEATTIME_FACTOR (int64_t(1) << 31)
#define CLAP_SECTIME_FACTOR (int64_t(1) << 31)

// Used in two places: clap_process.transport gives the state at the start of the block, and the
// same record may appear in the event list when something changes inside the block.
typedef struct clap_event_transport {
    clap_event_header_t header;
    // Takes CLAP_TRANSPORT_ bits and is separate from header.flags, which takes CLAP_EVENT_ bits.
    // Mixing the two still compiles, since both are uint32_t.
    uint32_t flags;
    clap_beattime song_pos_beats;
    clap_sectime song_pos_seconds;
    double tempo;
    // Tempo change per sample, valid until the next transport event. From 120 with an increment of
    // 0.001 the tempo reaches 120.5 after 500 samples.
    double tempo_inc;
    clap_beattime loop_start_beats;
    clap_beattime loop_end_beats;
    clap_sectime loop_start_seconds;
    clap_sectime loop_end_seconds;
    // Song position at which the current bar begins, so song_pos_beats - bar_start is the position
    // within the bar.
    clap_beattime bar_start;
    int32_t bar_number;
    // Beats are counted in quarter notes whatever the denominator is, so a 6/8 bar lasts 6 x 4 / 8
    // = 3 beats.
    uint16_t tsig_num;
    uint16_t tsig_denom;
} clap_event_transport_t;

// One short MIDI 1.0 message, status byte first: 0x90, 60, 100 is a note-on for key 60 on the
// first channel. The data ends at offset 21 and the record is padded to 24.
typedef struct clap_event_midi {
    clap_event_header_t header;
    uint16_t port_index;
    uint8_t data[3];
} clap_event_midi_t;

// Holds a pointer to the message, not its bytes. header.size stays 40 however long the message is,
// and copying the record copies only the pointer, so a receiver that needs the data after the
// process call must copy the bytes too.
typedef struct clap_event_midi_sysex {
    clap_event_header_t header;
    uint16_t port_index;
    const uint8_t* buffer;
    uint32_t size;
} clap_event_midi_sysex_t;

// One MIDI 2.0 packet in up to four 32-bit words. The words need 4-byte alignment, so 2 bytes of
// padding follow port_index and data begins at 20.
typedef struct clap_event_midi2 {
    clap_event_header_t header;
    uint16_t port_index;
    uint32_t data[4];
} clap_event_midi2_t;

// A read-only list owned by the host. The plug-in walks the indices from 0 to size - 1, and the
// pointers it gets are valid only during the call that received the list.
typedef struct clap_input_events {
    void* ctx;
    uint32_t (*size)(const struct clap_input_events* list);
    const clap_event_header_t* (*get)(const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

// The plug-in's way to send events out. As the host takes a copy, an event can be built on the
// stack; events should be pushed in order of their time.
typedef struct clap_output_events {
    void* ctx;
    // The host copies the event; false when it could not take it.
    bool (*try_push)(const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

// --- audio buffers and the process call -------------------------------------------

typedef struct clap_audio_buffer {
    // Indexed as data32[channel][frame]. A buffer uses either this or data64; 64-bit samples may
    // come only to a port that set CLAP_AUDIO_PORT_SUPPORTS_64BITS.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // Bit n says that every sample of channel n equals its first, so 2 means channel 1 is
    // constant. It is only a hint: the channel's samples must still be filled in, and a writer has
    // to clear bits that no longer hold.
    uint64_t constant_mask;
} clap_audio_buffer_t;

// All the data of one block. The record, its buffers and its event lists belong to the host and
// may be used only until process returns.
typedef struct clap_process {
    int64_t steady_time;  // -1 when unknown
    // Between the min_frames_count and max_frames_count given to activate, so scratch buffers
    // sized there are large enough here.
    uint32_t frames_count;
    const clap_event_transport_t* transport;  // null for free-running hosts
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    // Number of ports, not channels; each port's channels are counted in its own
    // clap_audio_buffer. One stereo input gives 1 here and a channel_count of 2.
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

// Tells the host what to do after the block. ERROR means the output must be thrown away, CONTINUE
// asks for the next block, CONTINUE_IF_NOT_QUIET asks for it while the output is still audible,
// TAIL hands that decision to the plug-in's tail length, and SLEEP allows a pause until a new
// event or input arrives.
enum {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};
typedef int32_t clap_process_status;

// --- host, plug-in, descriptor and entry --------------------------------------------

typedef struct clap_host {
    // The host's interface version, at offset 0 so that it can be checked before anything else in
    // the record is relied on.
    clap_version_t clap_version;
    // Private to the host, which finds its own object through it. A plug-in leaves it alone and
    // passes the clap_host pointer as the first argument of every call.
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    // [thread-safe]
    const void* (*get_extension)(const struct clap_host* host, const char* extension_id);
    // [thread-safe] deactivate and activate the plug-in again.
    void (*request_restart)(const struct clap_host* host);
    // [thread-safe] activate and start processing.
    void (*request_process)(const struct clap_host* host);
    // [thread-safe] call on_main_thread soon.
    void (*request_callback)(const struct clap_host* host);
} clap_host_t;

// Static facts about one plug-in that a host can read without creating an instance. The version
// takes 16 bytes with its padding and eight string pointers follow, which puts features at offset
// 80.
typedef struct clap_plugin_descriptor {
    clap_version_t clap_version;
    // Hosts store this id in saved projects and use it to create the plug-in again, so it must
    // stay the same across releases while name may change.
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;  // null-terminated
} clap_plugin_descriptor_t;

// One instance as a table of functions, each taking the table itself as its first argument. The
// calls nest: init comes first and destroy last, activate and deactivate lie between them, and
// start_processing, process and stop_processing happen only while the plug-in is active.
typedef struct clap_plugin {
    const clap_plugin_descriptor_t* desc;
    // Private to the plug-in; its functions recover their C++ object from here, because the table
    // itself is const.
    void* plugin_data;
    // Follows create_plugin. The host's extensions may be queried from here on, not earlier. After
    // false the host may only destroy the instance.
    bool (*init)(const struct clap_plugin* plugin);                  // [main-thread]
    void (*destroy)(const struct clap_plugin* plugin);               // [main-thread]
    // Fixes the sample rate and block limits until deactivate, which makes it the place to
    // allocate buffers, as process must not block.
    bool (*activate)(const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                     uint32_t max_frames_count);                     // [main-thread]
    void (*deactivate)(const struct clap_plugin* plugin);            // [main-thread]
    bool (*start_processing)(const struct clap_plugin* plugin);      // [audio-thread]
    void (*stop_processing)(const struct clap_plugin* plugin);       // [audio-thread]
    // Clears sounding voices, delay lines and similar state but keeps parameter values.
    void (*reset)(const struct clap_plugin* plugin);                 // [audio-thread]
    clap_process_status (*process)(const struct clap_plugin* plugin, const clap_process_t* process);  // [audio-thread]
    // Returns a pointer to one of the clap_plugin_ tables below, or null for an id the plug-in
    // does not support. The caller casts by id alone, so returning the wrong table under an id
    // cannot be detected.
    const void* (*get_extension)(const struct clap_plugin* plugin, const char* id);  // [thread-safe]
    void (*on_main_thread)(const struct clap_plugin* plugin);        // [main-thread]
} clap_plugin_t;

// The single object a plug-in library exports; everything else is reached through it. init has to
// succeed before get_factory is used, and deinit is its counterpart before the library is
// unloaded.
typedef struct clap_plugin_entry {
    clap_version_t clap_version;
    bool (*init)(const char* plugin_path);
    void (*deinit)(void);
    // The result is untyped, so the id string decides what it is cast to. An unknown id gets null,
    // which is how optional factories stay optional.
    const void* (*get_factory)(const char* factory_id);  // [thread-safe]
} clap_plugin_entry_t;

// --- factories ------------------------------------------------------------------------

#define CLAP_PLUGIN_FACTORY_ID "clap.plugin-factory"

// Lists the plug-ins of the library by index, from 0 to get_plugin_count - 1, but creates them by
// id. create_plugin returns null for an id it does not know; the instance it returns still needs
// init and is released through its own destroy.
typedef struct clap_plugin_factory {
    uint32_t (*get_plugin_count)(const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor)(const struct clap_plugin_factory* factory, uint32_t index);
    const clap_plugin_t* (*create_plugin)(const struct clap_plugin_factory* factory, const clap_host_t* host,
                                          const char* plugin_id);  // [main-thread]
} clap_plugin_factory_t;

// A plug-in of any format, named by its format ("clap", "vst2", "vst3", ...)
// and its id in that format.
typedef struct clap_universal_plugin_id {
    // Decides how id is to be read, so both strings must match before two records name the same
    // plug-in.
    const char* abi;
    const char* id;
} clap_universal_plugin_id_t;

#define CLAP_PLUGIN_STATE_CONVERTER_FACTORY_ID "clap.plugin-state-converter-factory/1"

// Names the source and target of a conversion, so a host can pick a converter before creating one.
// The version fills 16 bytes and each plug-in id another 16, which puts the converter's own id at
// 48.
typedef struct clap_plugin_state_converter_descriptor {
    clap_version_t clap_version;
    clap_universal_plugin_id_t src_plugin_id;
    clap_universal_plugin_id_t dst_plugin_id;
    const char* id;
    const char* name;
    const char* vendor;
    const char* version;
    const char* description;
} clap_plugin_state_converter_descriptor_t;

// Turns the saved state and automation of one plug-in into those of another, for instance when a
// project made with one format is opened with a different one. The caller releases it through
// destroy.
typedef struct clap_plugin_state_converter {
    const clap_plugin_state_converter_descriptor_t* desc;
    void* converter_data;
    void (*destroy)(struct clap_plugin_state_converter* converter);
    // Reads the old state from src and writes the new one to dst. On false, error_buffer may hold
    // a message, which must fit error_buffer_size including its null.
    bool (*convert_state)(struct clap_plugin_state_converter* converter, const clap_istream_t* src,
                          const clap_ostream_t* dst, char* error_buffer, size_t error_buffer_size);
    // Maps a parameter id and value together, since both may differ between the plug-ins.
    // Normalised values run from 0 to 1, while convert_plain_value uses the parameter's own range:
    // in a range of -12 to 12, plain 0 is normalised 0.5.
    bool (*convert_normalized_value)(struct clap_plugin_state_converter* converter, clap_id src_param_id,
                                     double src_normalized_value, clap_id* dst_param_id,
                                     double* dst_normalized_value);
    bool (*convert_plain_value)(struct clap_plugin_state_converter* converter, clap_id src_param_id,
                                double src_plain_value, clap_id* dst_param_id, double* dst_plain_value);
} clap_plugin_state_converter_t;

// Follows the pattern of clap_plugin_factory: count, describe by index, create by id.
typedef struct clap_plugin_state_converter_factory {
    uint32_t (*count)(const struct clap_plugin_state_converter_factory* factory);
    const clap_plugin_state_converter_descriptor_t* (*get_descriptor)(
        const struct clap_plugin_state_converter_factory* factory, uint32_t index);
    clap_plugin_state_converter_t* (*create)(const struct clap_plugin_state_converter_factory* factory,
                                             const char* converter_id);
} clap_plugin_state_converter_factory_t;

// Preset discovery: hosts index presets without creating plug-ins.
#define CLAP_PRESET_DISCOVERY_FACTORY_ID "clap.preset-discovery-factory/2"
// The id used while this interface was still a draft. The COMPAT ids further down serve the same
// purpose, so that a host or plug-in that knows only the draft name is still matched.
#define CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT "clap.preset-discovery-factory/draft-2"

// Decides how a location string is read: for FILE it is a path to a file or directory, for PLUGIN
// the presets are inside the plug-in library and the location is null.
enum {
    CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
    CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1,
};
// Bits that describe where presets come from. They appear on locations and soundpacks and can be
// set for a single preset through set_flags.
enum {
    CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
    CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
    CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
    CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
};

// The host's collector for what get_metadata finds in one file. Calls depend on their order:
// begin_preset opens a preset, and the later calls describe that one until the next begin_preset.
typedef struct clap_preset_discovery_metadata_receiver {
    void* receiver_data;
    void (*on_error)(const struct clap_preset_discovery_metadata_receiver* receiver, int32_t os_error,
                     const char* error_message);
    // load_key tells apart several presets in one container file and is handed back later to
    // clap_plugin_preset_load. False means the host wants no more, so the provider should stop.
    bool (*begin_preset)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* name,
                         const char* load_key);
    void (*add_plugin_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                          const clap_universal_plugin_id_t* plugin_id);
    void (*set_soundpack_id)(const struct clap_preset_discovery_metadata_receiver* receiver,
                             const char* soundpack_id);
    void (*set_flags)(const struct clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
    void (*add_creator)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* creator);
    void (*set_description)(const struct clap_preset_discovery_metadata_receiver* receiver,
                            const char* description);
    // Both times are in seconds since the Unix epoch, with 0 for unknown.
    void (*set_timestamps)(const struct clap_preset_discovery_metadata_receiver* receiver,
                           uint64_t creation_time, uint64_t modification_time);
    void (*add_feature)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* feature);
    void (*add_extra_info)(const struct clap_preset_discovery_metadata_receiver* receiver, const char* key,
                           const char* value);
} clap_preset_discovery_metadata_receiver_t;

// Declares which files the host should pass to get_metadata. The extension is written without its
// dot.
typedef struct clap_preset_discovery_filetype {
    const char* name;
    const char* description;
    const char* file_extension;
} clap_preset_discovery_filetype_t;

// A place for the host to search. The two 32-bit fields are each followed by a pointer, so each
// has 4 bytes of padding and kind sits at 16.
typedef struct clap_preset_discovery_location {
    uint32_t flags;
    const char* name;
    uint32_t kind;
    const char* location;
} clap_preset_discovery_location_t;

// Describes a sound library that presets can refer to: set_soundpack_id on the receiver names the
// id declared here.
typedef struct clap_preset_discovery_soundpack {
    uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepage_url;
    const char* vendor;
    const char* image_path;
    uint64_t release_timestamp;
} clap_preset_discovery_soundpack_t;

typedef struct clap_preset_discovery_provider_descriptor {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
} clap_preset_discovery_provider_descriptor_t;

// The plug-in's side of preset discovery. init declares file types, locations and soundpacks to
// the indexer given at creation; the host then scans those places and calls get_metadata for what
// it finds.
typedef struct clap_preset_discovery_provider {
    const clap_preset_discovery_provider_descriptor_t* desc;
    void* provider_data;
    bool (*init)(const struct clap_preset_discovery_provider* provider);
    void (*destroy)(const struct clap_preset_discovery_provider* provider);
    bool (*get_metadata)(const struct clap_preset_discovery_provider* provider, uint32_t location_kind,
                         const char* location, const clap_preset_discovery_metadata_receiver_t* metadata_receiver);
    const void* (*get_extension)(const struct clap_preset_discovery_provider* provider, const char* extension_id);
} clap_preset_discovery_provider_t;

// The host's side of preset discovery. Its declare functions are meant to be called during the
// provider's init.
typedef struct clap_preset_discovery_indexer {
    clap_version_t clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    bool (*declare_filetype)(const struct clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_filetype_t* filetype);
    bool (*declare_location)(const struct clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_location_t* location);
    bool (*declare_soundpack)(const struct clap_preset_discovery_indexer* indexer,
                              const clap_preset_discovery_soundpack_t* soundpack);
    const void* (*get_extension)(const struct clap_preset_discovery_indexer* indexer, const char* extension_id);
} clap_preset_discovery_indexer_t;

// Creates providers by id and binds each to an indexer, much as create_plugin binds an instance to
// its host.
typedef struct clap_preset_discovery_factory {
    uint32_t (*count)(const struct clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor_t* (*get_descriptor)(
        const struct clap_preset_discovery_factory* factory, uint32_t index);
    const clap_preset_discovery_provider_t* (*create)(const struct clap_preset_discovery_factory* factory,
                                                      const clap_preset_discovery_indexer_t* indexer,
                                                      const char* provider_id);
} clap_preset_discovery_factory_t;

// Records read by hosts that present a CLAP plug-in in another format.
#define CLAP_PLUGIN_FACTORY_INFO_VST3 "clap.plugin-factory-info-as-vst3/0"
#define CLAP_PLUGIN_AS_VST3 "clap.plugin-info-as-vst3/0"
#define CLAP_PLUGIN_FACTORY_INFO_AUV2 "clap.plugin-factory-info-as-auv2.draft0"

// Naming the array type lets componentId point to a whole 16-byte array and keeps its length in
// the type. The bytes are raw and have no terminator.
typedef uint8_t clap_array_of_16_bytes[16];

typedef struct clap_plugin_info_as_vst3 {
    const char* vendor;
    const clap_array_of_16_bytes* componentId;
    const char* features;
} clap_plugin_info_as_vst3_t;

// Values for the whole library, with get_vst3_info giving those of a single plug-in by its index
// in the plug-in factory.
typedef struct clap_plugin_factory_as_vst3 {
    const char* vendor;
    const char* vendor_url;
    const char* email_contact;
    const clap_plugin_info_as_vst3_t* (*get_vst3_info)(const struct clap_plugin_factory_as_vst3* factory,
                                                      uint32_t index);
} clap_plugin_factory_as_vst3_t;

// Found through the plug-in's get_extension, unlike the factory record above, because its answers
// depend on the instance.
typedef struct clap_plugin_as_vst3 {
    uint32_t (*getNumMIDIChannels)(const clap_plugin_t* plugin, uint32_t note_port);
    uint32_t (*supportedNoteExpressions)(const clap_plugin_t* plugin);
} clap_plugin_as_vst3_t;

// Each field holds a four-character code and its null. With char arrays only there is no padding,
// so the record is 10 bytes.
typedef struct clap_plugin_info_as_auv2 {
    char au_type[5];
    char au_subt[5];
} clap_plugin_info_as_auv2_t;

typedef struct clap_plugin_factory_as_auv2 {
    const char* manufacturer_code;
    const char* manufacturer_name;
    bool (*get_auv2_info)(const struct clap_plugin_factory_as_auv2* factory, uint32_t index,
                          clap_plugin_info_as_auv2_t* info);
} clap_plugin_factory_as_auv2_t;

// --- extensions -------------------------------------------------------------------------

// log
#define CLAP_EXT_LOG "clap.log"
// Severity rises from DEBUG to FATAL. The last two stand apart from that scale and report a breach
// of the interface by one side or the other.
enum {
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};
typedef int32_t clap_log_severity;
typedef struct clap_host_log {
    void (*log)(const clap_host_t* host, clap_log_severity severity, const char* msg);  // [thread-safe]
} clap_host_log_t;

// thread-check
#define CLAP_EXT_THREAD_CHECK "clap.thread-check"
// Lets a plug-in check at run time that it was called on the thread a function requires. The
// extension is optional, so its table may be null.
typedef struct clap_host_thread_check {
    bool (*is_main_thread)(const clap_host_t* host);   // [thread-safe]
    bool (*is_audio_thread)(const clap_host_t* host);  // [thread-safe]
} clap_host_thread_check_t;

// thread-pool
#define CLAP_EXT_THREAD_POOL "clap.thread-pool"
// exec runs on several threads at once, each with a different task_index, so tasks may share data
// only if they do not write to the same places.
typedef struct clap_plugin_thread_pool {
    void (*exec)(const clap_plugin_t* plugin, uint32_t task_index);  // [thread-pool]
} clap_plugin_thread_pool_t;
typedef struct clap_host_thread_pool {
    // Runs exec for tasks 0 .. num_tasks - 1 and returns when all are done;
    // false when the host could not run them. [audio-thread]
    bool (*request_exec)(const clap_host_t* host, uint32_t num_tasks);
} clap_host_thread_pool_t;

// latency
#define CLAP_EXT_LATENCY "clap.latency"
// The delay in samples, which the host uses to line up tracks: 480 at 48000 Hz is 10 ms.
typedef struct clap_plugin_latency {
    uint32_t (*get)(const clap_plugin_t* plugin);  // [main-thread & active]
} clap_plugin_latency_t;
// The latency may change only while the plug-in is being activated. An active plug-in that needs a
// new value first calls request_restart and reports the change during the activation that follows.
typedef struct clap_host_latency {
    void (*changed)(const clap_host_t* host);  // [main-thread & being-activated]
} clap_host_latency_t;

// timer-support
#define CLAP_EXT_TIMER_SUPPORT "clap.timer-support"
// Receives the id that register_timer wrote, which tells several timers of one plug-in apart.
typedef struct clap_plugin_timer_support {
    void (*on_timer)(const clap_plugin_t* plugin, clap_id timer_id);  // [main-thread]
} clap_plugin_timer_support_t;
typedef struct clap_host_timer_support {
    // The host may choose a longer period than asked for. On success timer_id receives the id
    // needed for unregister_timer; a period of 30 ms gives about 33 calls a second.
    bool (*register_timer)(const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);  // [main-thread]
    bool (*unregister_timer)(const clap_host_t* host, clap_id timer_id);                     // [main-thread]
} clap_host_timer_support_t;

// posix-fd-support
#define CLAP_EXT_POSIX_FD_SUPPORT "clap.posix-fd-support"
// Used both ways: as the events to wait for when registering, and in on_fd as the events that
// occurred, where several bits may be set at once.
enum {
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};
typedef uint32_t clap_posix_fd_flags_t;
typedef struct clap_plugin_posix_fd_support {
    void (*on_fd)(const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);  // [main-thread]
} clap_plugin_posix_fd_support_t;
// Lets the host's event loop watch a descriptor, such as the connection to an X11 server. A
// descriptor should be unregistered before it is closed, because its number can be reused for
// another file.
typedef struct clap_host_posix_fd_support {
    bool (*register_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);  // [main-thread]
    bool (*modify_fd)(const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);    // [main-thread]
    bool (*unregister_fd)(const clap_host_t* host, int fd);                             // [main-thread]
} clap_host_posix_fd_support_t;

// state
#define CLAP_EXT_STATE "clap.state"
// Saves and restores the whole instance through the streams above. Both have to cope with short
// reads and writes, and load must accept what save wrote.
typedef struct clap_plugin_state {
    bool (*save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);  // [main-thread]
    bool (*load)(const clap_plugin_t* plugin, const clap_istream_t* stream);  // [main-thread]
} clap_plugin_state_t;
// For changes the host cannot see by itself. A parameter change reported as an event already
// implies a changed state.
typedef struct clap_host_state {
    void (*mark_dirty)(const clap_host_t* host);  // [main-thread]
} clap_host_state_t;

// params
#define CLAP_EXT_PARAMS "clap.params"
// Bits for clap_param_info.flags. The PER_ variants extend the plain automatable or modulatable
// bit to single notes, keys, channels or ports. A stepped parameter takes whole numbers only, and
// ENUM is used together with it: an automatable list of choices has 1 + 32 + 65536 = 65569.
enum {
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    CLAP_PARAM_IS_MODULATABLE_PER_NOTE_ID = 1 << 11,
    CLAP_PARAM_IS_MODULATABLE_PER_KEY = 1 << 12,
    CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL = 1 << 13,
    CLAP_PARAM_IS_MODULATABLE_PER_PORT = 1 << 14,
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
    CLAP_PARAM_IS_ENUM = 1 << 16,
};
typedef uint32_t clap_param_info_flags;
// Filled by get_info into memory the host provides, so text is copied in and no string has to
// outlive the call. The name starts at 16, module at 16 + 256 = 272 and the values at 272 + 1024 =
// 1296.
typedef struct clap_param_info {
    // Stays with the parameter across versions because automation and saved projects refer to it.
    // The index used in get_info is only a position and may change.
    clap_id id;
    clap_param_info_flags flags;
    // Returned by the host in parameter events. It must stay valid until the plug-in is destroyed
    // or announces CLAP_PARAM_RESCAN_ALL.
    void* cookie;
    char name[CLAP_NAME_SIZE];
    // A path that groups parameters, with slashes between its levels, as in "osc/1".
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
} clap_param_info_t;
// get_info goes by index, while the calls after it take the parameter's id. flush delivers
// parameter events when no block is being processed, so it must never run at the same time as
// process.
typedef struct clap_plugin_params {
    uint32_t (*count)(const clap_plugin_t* plugin);                                            // [main-thread]
    bool (*get_info)(const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);  // [main-thread]
    bool (*get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);       // [main-thread]
    // Writes at most out_buffer_capacity bytes including the null. It gets the value as an
    // argument and must not use the current one, since hosts also ask about values that are not
    // set.
    bool (*value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                          uint32_t out_buffer_capacity);                                        // [main-thread]
    bool (*text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                          double* out_value);                                                   // [main-thread]
    // [active ? audio-thread : main-thread]
    void (*flush)(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
} clap_plugin_params_t;
// Says how much of its cached data the host must read again. VALUES, TEXT and INFO can be
// announced while active; ALL covers added or removed parameters and needs the plug-in to be
// deactivated.
enum {
    CLAP_PARAM_RESCAN_VALUES = 1 << 0,
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    CLAP_PARAM_RESCAN_ALL = 1 << 3,
};
typedef uint32_t clap_param_rescan_flags;
// Tells the host which references to a parameter to drop, for instance before the parameter is
// removed.
enum {
    CLAP_PARAM_CLEAR_ALL = 1 << 0,
    CLAP_PARAM_CLEAR_AUTOMATIONS = 1 << 1,
    CLAP_PARAM_CLEAR_MODULATIONS = 1 << 2,
};
typedef uint32_t clap_param_clear_flags;
// request_flush asks for a later flush or process call, so that a change made in the editor
// reaches the host even while no audio runs.
typedef struct clap_host_params {
    void (*rescan)(const clap_host_t* host, clap_param_rescan_flags flags);                 // [main-thread]
    void (*clear)(const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);  // [main-thread]
    void (*request_flush)(const clap_host_t* host);                                          // [thread-safe, !audio-thread]
} clap_host_params_t;

// audio-ports
#define CLAP_EXT_AUDIO_PORTS "clap.audio-ports"
#define CLAP_PORT_MONO "mono"
#define CLAP_PORT_STEREO "stereo"
// Bits for clap_audio_port_info.flags. The main port has to be at index 0. The last bit asks that
// all ports with it use the same sample size within one block.
enum {
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};
// The name array ends at 260, where flags fits without padding; channel_count ends at 268, so
// port_type moves up to 272.
typedef struct clap_audio_port_info {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    // One of the CLAP_PORT_ strings, or null when unspecified. It is compared by content, not by
    // address, and must agree with channel_count: mono means 1 and stereo 2.
    const char* port_type;
    // Id of the port on the opposite side that may share this port's memory, or CLAP_INVALID_ID
    // for none. With a pair set, process can get equal input and output pointers and must not
    // overwrite input it still needs.
    clap_id in_place_pair;
} clap_audio_port_info_t;
// Inputs and outputs are numbered separately, so index 0 exists once for each value of is_input.
// The layout must not change while the plug-in is active.
typedef struct clap_plugin_audio_ports {
    uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);  // [main-thread]
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);  // [main-thread]
} clap_plugin_audio_ports_t;
typedef struct clap_host_audio_ports {
    bool (*is_rescan_flag_supported)(const clap_host_t* host, uint32_t flag);  // [main-thread]
    void (*rescan)(const clap_host_t* host, uint32_t flags);                   // [main-thread]
} clap_host_audio_ports_t;

// audio-ports-config
#define CLAP_EXT_AUDIO_PORTS_CONFIG "clap.audio-ports-config"
// Describes one complete port layout the user may choose. Each bool before a 32-bit count is
// padded by 3 bytes: has_main_input at 268 is followed by its count at 272.
typedef struct clap_audio_ports_config {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t input_port_count;
    uint32_t output_port_count;
    bool has_main_input;
    uint32_t main_input_channel_count;
    const char* main_input_port_type;
    bool has_main_output;
    uint32_t main_output_channel_count;
    const char* main_output_port_type;
} clap_audio_ports_config_t;
typedef struct clap_plugin_audio_ports_config {
    uint32_t (*count)(const clap_plugin_t* plugin);                                               // [main-thread]
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, clap_audio_ports_config_t* config);  // [main-thread]
    // Replaces the whole port layout, so the host has to read the audio ports again afterwards.
    bool (*select)(const clap_plugin_t* plugin, clap_id config_id);  // [main-thread & !active]
} clap_plugin_audio_ports_config_t;

// configurable-audio-ports
#define CLAP_EXT_CONFIGURABLE_AUDIO_PORTS "clap.configurable-audio-ports/1"
#define CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT "clap.configurable-audio-ports.draft1"
// Asks for a channel count and type on one port. An array of these forms a single wish that is
// granted or refused as a whole.
typedef struct clap_audio_port_configuration_request {
    bool is_input;
    uint32_t port_index;
    uint32_t channel_count;
    const char* port_type;    // null: unspecified
    const void* port_details; // surround: uint8_t channel map of channel_count entries
} clap_audio_port_configuration_request_t;
// can_apply_configuration only answers and must change nothing. apply_configuration takes all
// requests or none: if the second of two fails, the first must not remain applied.
typedef struct clap_plugin_configurable_audio_ports {
    bool (*can_apply_configuration)(const clap_plugin_t* plugin,
                                    const clap_audio_port_configuration_request_t* requests,
                                    uint32_t request_count);  // [main-thread & !active]
    bool (*apply_configuration)(const clap_plugin_t* plugin,
                                const clap_audio_port_configuration_request_t* requests,
                                uint32_t request_count);  // [main-thread & !active]
} clap_plugin_configurable_audio_ports_t;

// surround and ambisonic port types
#define CLAP_PORT_SURROUND "surround"
#define CLAP_PORT_AMBISONIC "ambisonic"
// Speaker positions, stored as one byte per channel in a channel map. A 5.1 layout with side
// speakers reads 0, 1, 2, 3, 9, 10.
enum {
    CLAP_SURROUND_FL = 0,
    CLAP_SURROUND_FR = 1,
    CLAP_SURROUND_FC = 2,
    CLAP_SURROUND_LFE = 3,
    CLAP_SURROUND_BL = 4,
    CLAP_SURROUND_BR = 5,
    CLAP_SURROUND_FLC = 6,
    CLAP_SURROUND_FRC = 7,
    CLAP_SURROUND_BC = 8,
    CLAP_SURROUND_SL = 9,
    CLAP_SURROUND_SR = 10,
};

// note-ports
#define CLAP_EXT_NOTE_PORTS "clap.note-ports"
// Bits, because a port may accept several dialects at once.
enum {
    CLAP_NOTE_DIALECT_CLAP = 1 << 0,
    CLAP_NOTE_DIALECT_MIDI = 1 << 1,
    CLAP_NOTE_DIALECT_MIDI_MPE = 1 << 2,
    CLAP_NOTE_DIALECT_MIDI2 = 1 << 3,
};
// supported_dialects may combine bits, while preferred_dialect is a single bit out of them:
// supported 3 with preferred 1 means notes and MIDI are both accepted and CLAP notes are
// preferred.
typedef struct clap_note_port_info {
    clap_id id;
    uint32_t supported_dialects;
    uint32_t preferred_dialect;
    char name[CLAP_NAME_SIZE];
} clap_note_port_info_t;
typedef struct clap_plugin_note_ports {
    uint32_t (*count)(const clap_plugin_t* plugin, bool is_input);  // [main-thread]
    bool (*get)(const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_note_port_info_t* info);  // [main-thread]
} clap_plugin_note_ports_t;

// render
#define CLAP_EXT_RENDER "clap.render"
// OFFLINE means the host may render faster or slower than real time, so a plug-in can choose a
// costlier algorithm.
enum {
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};
typedef int32_t clap_plugin_render_mode;
typedef struct clap_plugin_render {
    // True rules out offline rendering, as for a plug-in that depends on hardware running in real
    // time.
    bool (*has_hard_realtime_requirement)(const clap_plugin_t* plugin);  // [main-thread]
    bool (*set)(const clap_plugin_t* plugin, clap_plugin_render_mode mode);  // [main-thread]
} clap_plugin_render_t;

// preset-load
#define CLAP_EXT_PRESET_LOAD "clap.preset-load/2"
#define CLAP_EXT_PRESET_LOAD_COMPAT "clap.preset-load.draft/2"
// Takes the same three values preset discovery delivered: location kind, location and load key.
typedef struct clap_plugin_preset_load {
    bool (*from_location)(const clap_plugin_t* plugin, uint32_t location_kind, const char* location,
                          const char* load_key);  // [main-thread]
} clap_plugin_preset_load_t;
// The answer to from_location. Reporting loaded with the same location and key lets the host's
// browser show the current preset.
typedef struct clap_host_preset_load {
    void (*on_error)(const clap_host_t* host, uint32_t location_kind, const char* location, const char* load_key,
                     int32_t os_error, const char* msg);  // [main-thread]
    void (*loaded)(const clap_host_t* host, uint32_t location_kind, const char* location,
                   const char* load_key);  // [main-thread]
} clap_host_preset_load_t;

// remote-controls
#define CLAP_EXT_REMOTE_CONTROLS "clap.remote-controls/2"
#define CLAP_EXT_REMOTE_CONTROLS_COMPAT "clap.remote-controls.draft/2"
// Fixes the number of controls per page and the length of param_ids; another number would change
// the record's size.
#define CLAP_REMOTE_CONTROLS_COUNT 8
// One page of parameters for a hardware controller. Empty slots hold CLAP_INVALID_ID, so a page of
// 5 controls has 3 of them. The ids take 32 bytes from 516, which puts is_for_preset at 548.
typedef struct clap_remote_controls_page {
    char section_name[CLAP_NAME_SIZE];
    clap_id page_id;
    char page_name[CLAP_NAME_SIZE];
    clap_id param_ids[CLAP_REMOTE_CONTROLS_COUNT];
    bool is_for_preset;
} clap_remote_controls_page_t;
typedef struct clap_plugin_remote_controls {
    uint32_t (*count)(const clap_plugin_t* plugin);  // [main-thread]
    bool (*get)(const clap_plugin_t* plugin, uint32_t page_index, clap_remote_controls_page_t* page);  // [main-thread]
} clap_plugin_remote_controls_t;
// changed announces new page contents; suggest_page asks the host to switch to a page, for example
// to follow the section open in the editor.
typedef struct clap_host_remote_controls {
    void (*changed)(const clap_host_t* host);                      // [main-thread]
    void (*suggest_page)(const clap_host_t* host, clap_id page_id);  // [main-thread]
} clap_host_remote_controls_t;

// voice-info
#define CLAP_EXT_VOICE_INFO "clap.voice-info"
enum {
    CLAP_VOICE_INFO_SUPPORTS_OVERLAPPING_NOTES = 1 << 0,
};
// voice_capacity is the number of voices allocated and voice_count the number usable in the
// current patch, so 1 <= voice_count <= voice_capacity. A count of 1 lets the host treat the
// plug-in as monophonic.
typedef struct clap_voice_info {
    uint32_t voice_count;
    uint32_t voice_capacity;
    uint64_t flags;
} clap_voice_info_t;
typedef struct clap_plugin_voice_info {
    bool (*get)(const clap_plugin_t* plugin, clap_voice_info_t* info);  // [main-thread & active]
} clap_plugin_voice_info_t;
typedef struct clap_host_voice_info {
    void (*changed)(const clap_host_t* host);  // [main-thread]
} clap_host_voice_info_t;

// gui
#define CLAP_EXT_GUI "clap.gui"
#define CLAP_WINDOW_API_X11 "x11"
#define CLAP_WINDOW_API_COCOA "cocoa"
// api says which member of the union is set, so it has to be compared before the union is read.
// All members are 8 bytes on LP64, which makes the record 16 bytes.
typedef struct clap_window {
    const char* api;
    union {
        void* cocoa;
        unsigned long x11;
        void* win32;
        void* ptr;
    };
} clap_window_t;
// The ratio counts only when preserve_aspect_ratio is true: 16 and 9 at a width of 1600 give a
// height of 900. Three bools and one byte of padding precede the two integers, 12 bytes in all.
typedef struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;
// For an embedded editor the usual order is is_api_supported, create, set_scale, get_size or
// set_size, set_parent and show, then hide and destroy. A floating window uses set_transient and
// suggest_title in place of set_parent.
typedef struct clap_plugin_gui {
    bool (*is_api_supported)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api)(const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (*create)(const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy)(const clap_plugin_t* plugin);
    bool (*set_scale)(const clap_plugin_t* plugin, double scale);
    bool (*get_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize)(const clap_plugin_t* plugin);
    bool (*get_resize_hints)(const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    // Rounds a wished size to the nearest one the editor can take and changes nothing else;
    // set_size then applies the result.
    bool (*adjust_size)(const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size)(const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool (*set_parent)(const clap_plugin_t* plugin, const clap_window_t* window);
    bool (*set_transient)(const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title)(const clap_plugin_t* plugin, const char* title);
    bool (*show)(const clap_plugin_t* plugin);
    bool (*hide)(const clap_plugin_t* plugin);
} clap_plugin_gui_t;  // every function [main-thread]
// Requests from the editor to the host. A true from request_resize may only mean that the request
// was accepted, with the new size following through set_size.
typedef struct clap_host_gui {
    void (*resize_hints_changed)(const clap_host_t* host);
    bool (*request_resize)(const clap_host_t* host, uint32_t width, uint32_t height);
    bool (*request_show)(const clap_host_t* host);
    bool (*request_hide)(const clap_host_t* host);
    // Reports that a floating window was closed or the connection to it lost. If was_destroyed is
    // true, the host must still call the plug-in's gui destroy to acknowledge it.
    void (*closed)(const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

}  // extern "C"

// --- the layouts both sides must agree on (LP64) ------------------------------------------

static_assert(sizeof(clap_version_t) == 12);
// 12 bytes of version, 4 of padding and three pointers of 8 make 40. These checks stop the build
// when a field is added, removed or resized, or when the target is not LP64.
static_assert(sizeof(clap_plugin_entry_t) == 40 && offsetof(clap_plugin_entry_t, init) == 16);
static_assert(sizeof(clap_plugin_descriptor_t) == 88 && offsetof(clap_plugin_descriptor_t, id) == 16 &&
              offsetof(clap_plugin_descriptor_t, features) == 80);
// Twelve pointers of 8 bytes. process is the tenth member, so it lies at 9 x 8 = 72; the offset
// also catches a swap of functions that would leave the size unchanged.
static_assert(sizeof(clap_plugin_t) == 96 && offsetof(clap_plugin_t, process) == 72 &&
              offsetof(clap_plugin_t, on_main_thread) == 88);
static_assert(sizeof(clap_host_t) == 88 && offsetof(clap_host_t, host_data) == 16 &&
              offsetof(clap_host_t, get_extension) == 56 && offsetof(clap_host_t, request_callback) == 80);
static_assert(sizeof(clap_plugin_factory_t) == 24);
static_assert(sizeof(clap_istream_t) == 16 && sizeof(clap_ostream_t) == 16);

// 4 + 4 + 2 + 2 + 4 = 16 without padding, so the first field after the header of any event is at
// 16 or at the next multiple of its alignment.
static_assert(sizeof(clap_event_header_t) == 16 && offsetof(clap_event_header_t, space_id) == 8 &&
              offsetof(clap_event_header_t, type) == 10 && offsetof(clap_event_header_t, flags) == 12);
static_assert(sizeof(clap_event_note_t) == 40 && offsetof(clap_event_note_t, note_id) == 16 &&
              offsetof(clap_event_note_t, port_index) == 20 && offsetof(clap_event_note_t, channel) == 22 &&
              offsetof(clap_event_note_t, key) == 24 && offsetof(clap_event_note_t, velocity) == 32);
static_assert(sizeof(clap_event_note_expression_t) == 40 &&
              offsetof(clap_event_note_expression_t, note_id) == 20 &&
              offsetof(clap_event_note_expression_t, value) == 32);
// cookie needs 8-byte alignment and moves from 20 to 24; key ends at 42, and value moves up to 48.
static_assert(sizeof(clap_event_param_value_t) == 56 && offsetof(clap_event_param_value_t, param_id) == 16 &&
              offsetof(clap_event_param_value_t, cookie) == 24 && offsetof(clap_event_param_value_t, note_id) == 32 &&
              offsetof(clap_event_param_value_t, key) == 40 && offsetof(clap_event_param_value_t, value) == 48);
static_assert(sizeof(clap_event_param_mod_t) == 56 && offsetof(clap_event_param_mod_t, amount) == 48);
static_assert(sizeof(clap_event_param_gesture_t) == 20);
// Padding occurs once, after the 32-bit flags. Eight 8-byte fields from 24 to 88 and bar_start
// then bring bar_number to 96.
static_assert(sizeof(clap_event_transport_t) == 104 && offsetof(clap_event_transport_t, flags) == 16 &&
              offsetof(clap_event_transport_t, song_pos_beats) == 24 && offsetof(clap_event_transport_t, tempo) == 40 &&
              offsetof(clap_event_transport_t, loop_start_beats) == 56 &&
              offsetof(clap_event_transport_t, bar_start) == 88 && offsetof(clap_event_transport_t, bar_number) == 96 &&
              offsetof(clap_event_transport_t, tsig_num) == 100 && offsetof(clap_event_transport_t, tsig_denom) == 102);
static_assert(sizeof(clap_event_midi_t) == 24 && offsetof(clap_event_midi_t, data) == 18);
static_assert(sizeof(clap_event_midi_sysex_t) == 40 && offsetof(clap_event_midi_sysex_t, buffer) == 24 &&
              offsetof(clap_event_midi_sysex_t, size) == 32);
static_assert(sizeof(clap_event_midi2_t) == 36 && offsetof(clap_event_midi2_t, data) == 20);
static_assert(sizeof(clap_input_events_t) == 24 && sizeof(clap_output_events_t) == 16);

// Two pointers, two 32-bit numbers and the 64-bit mask fill 32 bytes exactly. An array of these
// for several ports therefore steps by 32 on both sides.
static_assert(sizeof(clap_audio_buffer_t) == 32 && offsetof(clap_audio_buffer_t, channel_count) == 16 &&
              offsetof(clap_audio_buffer_t, constant_mask) == 24);
static_assert(sizeof(clap_process_t) == 64 && offsetof(clap_process_t, frames_count) == 8 &&
              offsetof(clap_process_t, transport) == 16 && offsetof(clap_process_t, audio_inputs_count) == 40 &&
              offsetof(clap_process_t, in_events) == 48 && offsetof(clap_process_t, out_events) == 56);

static_assert(sizeof(clap_param_info_t) == 1320 && offsetof(clap_param_info_t, cookie) == 8 &&
              offsetof(clap_param_info_t, name) == 16 && offsetof(clap_param_info_t, module) == 272 &&
              offsetof(clap_param_info_t, min_value) == 1296);
static_assert(sizeof(clap_plugin_params_t) == 48 && sizeof(clap_host_params_t) == 24);
static_assert(sizeof(clap_audio_port_info_t) == 288 && offsetof(clap_audio_port_info_t, flags) == 260 &&
              offsetof(clap_audio_port_info_t, port_type) == 272 && offsetof(clap_audio_port_info_t, in_place_pair) == 280);
static_assert(sizeof(clap_audio_ports_config_t) == 304 &&
              offsetof(clap_audio_ports_config_t, input_port_count) == 260 &&
              offsetof(clap_audio_ports_config_t, has_main_input) == 268 &&
              offsetof(clap_audio_ports_config_t, main_input_channel_count) == 272 &&
              offsetof(clap_audio_ports_config_t, main_input_port_type) == 280 &&
              offsetof(clap_audio_ports_config_t, has_main_output) == 288 &&
              offsetof(clap_audio_ports_config_t, main_output_port_type) == 296);
static_assert(sizeof(clap_audio_port_configuration_request_t) == 32 &&
              offsetof(clap_audio_port_configuration_request_t, port_index) == 4 &&
              offsetof(clap_audio_port_configuration_request_t, port_type) == 16 &&
              offsetof(clap_audio_port_configuration_request_t, port_details) == 24);
static_assert(sizeof(clap_note_port_info_t) == 268 && offsetof(clap_note_port_info_t, name) == 12);
// Two names of 256 bytes and the page id bring param_ids to 516. is_for_preset takes one byte at
// 548, and 3 bytes of padding round the record up to 552.
static_assert(sizeof(clap_remote_controls_page_t) == 552 && offsetof(clap_remote_controls_page_t, page_id) == 256 &&
              offsetof(clap_remote_controls_page_t, page_name) == 260 &&
              offsetof(clap_remote_controls_page_t, param_ids) == 516 &&
              offsetof(clap_remote_controls_page_t, is_for_preset) == 548);
static_assert(sizeof(clap_voice_info_t) == 16);
static_assert(sizeof(clap_window_t) == 16 && sizeof(clap_gui_resize_hints_t) == 12);
// Fifteen functions, written as a multiple of the pointer size. Only the count is checked, so two
// functions changing places would go unnoticed here.
static_assert(sizeof(clap_plugin_gui_t) == 15 * sizeof(void*));
static_assert(sizeof(clap_universal_plugin_id_t) == 16);
static_assert(sizeof(clap_plugin_state_converter_descriptor_t) == 88 &&
              offsetof(clap_plugin_state_converter_descriptor_t, src_plugin_id) == 16 &&
              offsetof(clap_plugin_state_converter_descriptor_t, id) == 48);
static_assert(sizeof(clap_plugin_state_converter_t) == 48);
static_assert(sizeof(clap_preset_discovery_provider_descriptor_t) == 40);
static_assert(sizeof(clap_preset_discovery_location_t) == 32 && offsetof(clap_preset_discovery_location_t, kind) == 16);
static_assert(sizeof(clap_preset_discovery_provider_t) == 48);
// The first record has alignment 1 and needs no padding, so its size is simply 5 + 5.
static_assert(sizeof(clap_plugin_info_as_auv2_t) == 10 && sizeof(clap_plugin_factory_as_vst3_t) == 32);

// The entry, the plug-in factory and the information, state-converter and
// preset-discovery factories.
#include "OX_CLAP/OX_CLAP_Entry.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "OX_CLAP/OX_CLAP_PresetDiscovery.h"
#include "OX_CLAP/OX_CLAP_Streams.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "OrvexFrame/std/OX_STD.h"
#include "presets/OX_PresetManager.h"
#include "OX_PluginCore/OX_PluginProduct.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

namespace {

// Answers a CLAP host's entry calls: init builds lists of plug-in, state-converter and
// preset-provider records from the product definitions, and getFactory hands out static function
// tables that read those lists. The descriptors given to hosts point into the records' strings and
// into the definitions, so they hold only until the last deinit clears the lists. The lists, the
// init count and the bundle path sit in one EntryState, whose mutex is taken by init, deinit and
// the factory functions that read it. The tables can be fetched before init, but their lists are
// empty then.
constexpr char kIdPrefix[] = "com.z-ka.";
// sizeof counts the closing zero, so this is 9. createPlugin compares that many bytes and takes
// the text after them as the product name.
constexpr size_t kIdPrefixBytes = sizeof kIdPrefix - 1;
// The limit leaves out the closing zero; after the 9-byte prefix, 118 bytes remain for the product
// name.
constexpr size_t kMaxIdBytes = 127;
constexpr size_t kConvertBlock = 16384;
// The VST 3 class id of the product's processor: these twelve bytes, then
// the plug-in ID's four characters.
constexpr uint8_t kVst3ClassPrefix[12] = {0xD3, 0x9D, 0x5B, 0x69, 0xD6, 0xAF, 0x42, 0xFA, 0x12, 0x34, 0x56, 0x78};

// One plug-in of the bundle. The records live in a deque, so their
// addresses stay fixed while hosts hold them.
struct PluginRecord {
    const OX_PluginDefinition* definition = nullptr;
    std::string id;
    clap_plugin_descriptor_t descriptor{};
    // The vst3 field below points at this array, so the two have to stay together in one unmoved
    // record.
    clap_array_of_16_bytes componentId{};
    clap_plugin_info_as_vst3_t vst3{};
    clap_plugin_info_as_auv2_t auv2{};
};

// The descriptor points at the strings of the same record, and the converter at its descriptor. A
// copied or moved record would still point into the old one, so records are built in place in the
// deque.
struct ConverterRecord {
    std::string sourceAbi, sourceId, destinationId, id, name;
    clap_plugin_state_converter_descriptor_t descriptor{};
    clap_plugin_state_converter_t converter{};
};

// Only the id text is its own; the descriptor shares the name and vendor texts with the plug-in's
// descriptor.
struct ProviderRecord {
    const OX_PluginDefinition* definition = nullptr;
    std::string id;
    clap_preset_discovery_provider_descriptor_t descriptor{};
};

// The mutex guards all the other members. It is not recursive, so code that runs under it must not
// call a function that locks it again.
struct EntryState {
    std::mutex mutex;
    int initCount = 0;
    std::string pluginPath;
    std::deque<PluginRecord> plugins;
    std::deque<ConverterRecord> converters;
    std::deque<ProviderRecord> providers;
};

EntryState& state() {
    static EntryState* s = new EntryState;  // outlives every static destructor
    return *s;
}

// Writes the code with its highest byte first: 0x41424344 gives "ABCD". The explicit length keeps
// four characters even if one of them is zero.
std::string fourCharacters(int32_t code) {
    const uint32_t c = static_cast<uint32_t>(code);
    const char text[4] = {char(c >> 24), char(c >> 16), char(c >> 8), char(c)};
    return std::string(text, 4);
}

// --- plug-in factory --------------------------------------------------------------------

uint32_t pluginCount(const clap_plugin_factory_t*) {
    std::lock_guard<std::mutex> lock(state().mutex);
    return static_cast<uint32_t>(state().plugins.size());
}

// The pointer is used after the lock is gone, which works because the records keep their addresses
// until deinit clears them. An index past the end gives null.
const clap_plugin_descriptor_t* pluginDescriptor(const clap_plugin_factory_t*, uint32_t index) {
    std::lock_guard<std::mutex> lock(state().mutex);
    return index < state().plugins.size() ? &state().plugins[index].descriptor : nullptr;
}

// Finds the record by the product name after the id prefix. An id with another prefix, a host of
// an incompatible CLAP version or an unknown name gives null; the last two also print a message.
const clap_plugin_t* createPlugin(const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId) {
    if (!host || !pluginId || std::strncmp(pluginId, kIdPrefix, kIdPrefixBytes) != 0) return nullptr;
    EntryState& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!clap_version_is_compatible(host->clap_version)) {
        std::fprintf(stderr,
                     "%s is incompatible with %s due to incompatible versions: plugin:%u.%u.%u vs host:%u.%u.%u\n",
                     pluginId, host->name ? host->name : "", CLAP_VERSION_MAJOR, CLAP_VERSION_MINOR,
                     CLAP_VERSION_REVISION, host->clap_version.major, host->clap_version.minor,
                     host->clap_version.revision);
        return nullptr;
    }
    const char* name = pluginId + kIdPrefixBytes;
    for (size_t i = 0; i < s.plugins.size(); ++i) {
        const PluginRecord& record = s.plugins[i];
        // A definition without a product name is listed under the bare prefix but is skipped here,
        // so it cannot be created.
        if (!record.definition->productName || std::strcmp(record.definition->productName, name) != 0) continue;
        const clap_plugin_descriptor_t* descriptor = &record.descriptor;
        // The constructor runs without the mutex, so a call from it back into a listing function
        // would not block on this thread's own lock. The descriptor pointer stays good, as the
        // records do not move.
        lock.unlock();
        // The record index doubles as the definition index, because buildLists adds one record for
        // each definition in order.
        auto* plugin = new OX_CLAP_Plugin(static_cast<int32_t>(i), descriptor, host);
        return plugin->clapPlugin();
    }
    std::fprintf(stderr, "%s not found within %s\n", pluginId, s.pluginPath.c_str());
    return nullptr;
}

const clap_plugin_factory_t kPluginFactory{&pluginCount, &pluginDescriptor, &createPlugin};

// --- VST 3 and Audio Unit information --------------------------------------------------

const clap_plugin_info_as_vst3_t* vst3Info(const clap_plugin_factory_as_vst3_t*, uint32_t index) {
    std::lock_guard<std::mutex> lock(state().mutex);
    return index < state().plugins.size() ? &state().plugins[index].vst3 : nullptr;
}

// The vendor of the first definition; the maker publishes no web address
// or contact in its definitions.
clap_plugin_factory_as_vst3_t gVst3Factory{"", "", "", &vst3Info};

// Unlike the other lookups this one copies the record into the host's struct, so the host keeps no
// pointer into the list. A null info or an index past the end gives false and leaves the struct
// untouched.
bool auv2Info(const clap_plugin_factory_as_auv2_t*, uint32_t index, clap_plugin_info_as_auv2_t* info) {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (!info || index >= state().plugins.size()) return false;
    const PluginRecord& record = state().plugins[index];
    OX_STD::print("get_auv2_info(%d) -> '%s'/'%s'", static_cast<int32_t>(index), record.auv2.au_type,
                  record.auv2.au_subt);
    *info = record.auv2;
    return true;
}

const clap_plugin_factory_as_auv2_t kAuv2Factory{"ZKfX", "z-ka", &auv2Info};

// The true asks for input ports, so a plug-in that has only note outputs counts as having none.
bool hasNotePorts(const clap_plugin_t* plugin) {
    if (!plugin || !plugin->get_extension) return false;
    const auto* ports = static_cast<const clap_plugin_note_ports_t*>(plugin->get_extension(plugin, CLAP_EXT_NOTE_PORTS));
    return ports && ports->count && ports->count(plugin, true) > 0;
}

// Only the first note port reports the 16 channels; other ports, and plug-ins without note inputs,
// report 0.
uint32_t midiChannels(const clap_plugin_t* plugin, uint32_t notePort) {
    return notePort == 0 && hasNotePorts(plugin) ? 16 : 0;
}

// Volume, pan, tuning, vibrato, expression, brightness and pressure.
uint32_t noteExpressions(const clap_plugin_t* plugin) { return hasNotePorts(plugin) ? 127 : 0; }

const clap_plugin_as_vst3_t kPluginAsVst3{&midiChannels, &noteExpressions};

// --- state converters ------------------------------------------------------------------

void converterDestroy(clap_plugin_state_converter_t*) {}

bool convertState(clap_plugin_state_converter_t*, const clap_istream_t* source, const clap_ostream_t* destination,
                  char* error, size_t errorSize) {
    // The VST 2 and VST 3 versions store the same host state text.
    if (!source || !source->read || !destination) return false;
    // The state passes through unchanged in blocks: with full reads, 40000 bytes go as 16384,
    // 16384 and 7232, and the next read gives 0 and ends the loop with success. An empty state
    // therefore converts to an empty one.
    char block[kConvertBlock];
    for (;;) {
        const int64_t got = source->read(source, block, sizeof block);
        if (got == 0) return true;
        // The count becomes a length for the write below, so a source that claims more than the
        // block holds is refused like a read error.
        if (got < 0 || got > static_cast<int64_t>(sizeof block)) {
            OX_CLAP_copyText(error, errorSize, "reading the source state failed");
            return false;
        }
        // A failure here can leave the destination partly written; false tells the host not to use
        // it.
        if (!OX_CLAP_writeAll(destination, block, static_cast<size_t>(got))) {
            OX_CLAP_copyText(error, errorSize, "writing the converted state failed");
            return false;
        }
    }
}

// Serves both the normalized and the plain conversion, since ids and values are passed on as they
// are. Without both outputs nothing is written.
bool convertValue(clap_plugin_state_converter_t*, clap_id sourceId, double sourceValue, clap_id* id, double* value) {
    if (!id || !value) return false;
    *id = sourceId;
    *value = sourceValue;
    return true;
}

uint32_t converterCount(const clap_plugin_state_converter_factory_t*) {
    std::lock_guard<std::mutex> lock(state().mutex);
    return static_cast<uint32_t>(state().converters.size());
}

const clap_plugin_state_converter_descriptor_t* converterDescriptor(const clap_plugin_state_converter_factory_t*,
                                                                     uint32_t index) {
    std::lock_guard<std::mutex> lock(state().mutex);
    return index < state().converters.size() ? &state().converters[index].descriptor : nullptr;
}

// Hands out the converter inside the record and allocates nothing, so asking twice for one id
// gives the same pointer. This is why converterDestroy is empty; the record goes with the list in
// deinit.
clap_plugin_state_converter_t* createConverter(const clap_plugin_state_converter_factory_t*, const char* id) {
    if (!id) return nullptr;
    std::lock_guard<std::mutex> lock(state().mutex);
    for (ConverterRecord& record : state().converters)
        if (record.id == id) return &record.converter;
    return nullptr;
}

const clap_plugin_state_converter_factory_t kConverterFactory{&converterCount, &converterDescriptor, &createConverter};

// --- preset discovery ------------------------------------------------------------------

uint32_t providerCount(const clap_preset_discovery_factory_t*) {
    std::lock_guard<std::mutex> lock(state().mutex);
    return static_cast<uint32_t>(state().providers.size());
}

const clap_preset_discovery_provider_descriptor_t* providerDescriptor(const clap_preset_discovery_factory_t*,
                                                                       uint32_t index) {
    std::lock_guard<std::mutex> lock(state().mutex);
    return index < state().providers.size() ? &state().providers[index].descriptor : nullptr;
}

const clap_preset_discovery_provider_t* createProvider(const clap_preset_discovery_factory_t*,
                                                       const clap_preset_discovery_indexer_t* indexer,
                                                       const char* providerId) {
    if (!indexer || !providerId) return nullptr;
    std::lock_guard<std::mutex> lock(state().mutex);
    for (const ProviderRecord& record : state().providers)
        if (record.id == providerId) {
            // This constructor runs with the mutex held, in contrast to createPlugin, so it must
            // not call back into a function that takes the lock.
            auto* provider = new OX_CLAP_PresetDiscoveryProvider(&record.descriptor, indexer, record.definition);
            return provider->clapProvider();
        }
    return nullptr;
}

const clap_preset_discovery_factory_t kDiscoveryFactory{&providerCount, &providerDescriptor, &createProvider};

// --- building the lists -------------------------------------------------------------------

void addConverter(EntryState& s, const PluginRecord& plugin, const char* sourceAbi, std::string sourceId) {
    const OX_PluginDefinition& d = *plugin.definition;
    ConverterRecord& c = s.converters.emplace_back();
    c.sourceAbi = sourceAbi;
    c.sourceId = std::move(sourceId);
    c.destinationId = plugin.id;
    // For a product named Foo and the source "vst2" the id is "com.z-ka.converter.Foo.vst2->clap".
    c.id = std::string("com.z-ka.converter.") + d.productName + "." + sourceAbi + "->clap";
    c.name = std::string(d.productName) + " Converter";
    c.descriptor.clap_version = CLAP_VERSION_INIT;
    c.descriptor.src_plugin_id = {c.sourceAbi.c_str(), c.sourceId.c_str()};
    c.descriptor.dst_plugin_id = {"clap", c.destinationId.c_str()};
    c.descriptor.id = c.id.c_str();
    c.descriptor.name = c.name.c_str();
    c.descriptor.vendor = d.makerName ? d.makerName : "";
    c.descriptor.version = d.version.text;
    c.descriptor.description = "Official Converter";
    c.converter.desc = &c.descriptor;
    c.converter.converter_data = nullptr;
    c.converter.destroy = &converterDestroy;
    c.converter.convert_state = &convertState;
    c.converter.convert_normalized_value = &convertValue;
    c.converter.convert_plain_value = &convertValue;
}

// Runs under the lock that init holds. The first pass makes the plug-in records up to the first
// null definition; the second gives each of them two converters and one provider, so three
// plug-ins lead to six converters and three providers.
void buildLists(EntryState& s) {
    for (int32_t i = 0;; ++i) {
        const OX_PluginDefinition* d = OX_CLAP_definitionAt(i);
        if (!d) break;
        PluginRecord& r = s.plugins.emplace_back();
        r.definition = d;
        r.id = (std::string(kIdPrefix) + (d->productName ? d->productName : "")).substr(0, kMaxIdBytes);
        clap_plugin_descriptor_t& desc = r.descriptor;
        desc.clap_version = CLAP_VERSION_INIT;
        // The id was cut to its final length above, so this pointer stays good; changing r.id
        // later would break it.
        desc.id = r.id.c_str();
        desc.name = d->productName ? d->productName : "";
        desc.vendor = d->makerName ? d->makerName : "";
        desc.url = d->productPage ? d->productPage : "";
        desc.manual_url = d->manualLink ? d->manualLink : "";
        desc.support_url = d->supportPage ? d->supportPage : "";
        desc.version = d->version.text;
        desc.description = d->tagLine ? d->tagLine : "";
        desc.features = d->features;

        const uint32_t code = static_cast<uint32_t>(d->plugInID);
        std::memcpy(r.componentId, kVst3ClassPrefix, sizeof kVst3ClassPrefix);
        // Appends the code's bytes from the highest down, in the same order as fourCharacters:
        // 0x41424344 fills places 12 to 15 with 41, 42, 43 and 44.
        for (int b = 0; b < 4; ++b) r.componentId[12 + b] = static_cast<uint8_t>(code >> (24 - 8 * b));
        r.vst3 = {desc.vendor, &r.componentId, nullptr};
        // Five bytes are the four characters and the closing zero.
        std::memcpy(r.auv2.au_type, d->kind == 0 ? "aumu" : "aumf", 5);
        std::memcpy(r.auv2.au_subt, fourCharacters(d->plugInID).c_str(), 5);
    }
    // The VST 3 table is static and has one vendor for the whole bundle, so it can be filled only
    // once the records exist.
    if (!s.plugins.empty()) gVst3Factory.vendor = s.plugins.front().descriptor.vendor;
    for (const PluginRecord& r : s.plugins) {
        // A VST 2 source is named by the plug-in ID in decimal: 0x41424344 becomes "1094861636".
        addConverter(s, r, "vst2", std::to_string(r.definition->plugInID));
        // Sixteen bytes make 32 digits, plus the closing zero. Each snprintf writes two digits and
        // a zero that the next one overwrites; the last zero lands in hex[32].
        char hex[33];
        for (int b = 0; b < 16; ++b) std::snprintf(hex + 2 * b, 3, "%02X", r.componentId[b]);
        addConverter(s, r, "vst3", hex);
        ProviderRecord& p = s.providers.emplace_back();
        p.definition = r.definition;
        p.id = r.id;
        p.descriptor = {CLAP_VERSION_INIT, p.id.c_str(), r.descriptor.name, r.descriptor.vendor};
    }
}

}  // namespace

namespace OX_CLAP_Entry {

// Calls are counted: only the first builds the lists, and the path given by later ones is ignored.
// Each successful call needs its own deinit.
bool init(const char* pluginPath) {
    EntryState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.initCount > 0) {
        ++s.initCount;
        return true;
    }
    // Registration comes before buildLists, which walks the definitions from index 0.
    OX_PluginProduct::registerDefinition();
    s.pluginPath = pluginPath ? pluginPath : "";
    buildLists(s);
    // Without a plug-in the count stays 0, so a later init tries again from the start and a deinit
    // does nothing.
    if (s.plugins.empty()) {
        s.converters.clear();
        s.providers.clear();
        return false;
    }
    s.initCount = 1;
    return true;
}

// Only the call that brings the count to 0 clears the lists: after two inits the first deinit
// returns early. From then on, descriptors handed out earlier are invalid. A call at count 0 is
// ignored.
void deinit() {
    EntryState& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.initCount == 0 || --s.initCount > 0) return;
    s.converters.clear();
    s.plugins.clear();
    s.providers.clear();
    // The static table outlives the records, so it goes back to the empty text it started with.
    gVst3Factory.vendor = "";
    // Every instance is gone: the shared preset databases close (their scan
    // threads end) before the host may unload the bundle.
    OX_PresetManagerImpl::shutdown();
}

// Compares the id by its text and returns a static table, so the pointer does not depend on the
// init count. An unknown id gives null, which tells the host that the factory is not offered.
const void* getFactory(const char* id) {
    if (!id) return nullptr;
    auto is = [id](const char* name) { return std::strcmp(id, name) == 0; };
    if (is(CLAP_PLUGIN_FACTORY_ID)) return &kPluginFactory;
    if (is(CLAP_PLUGIN_STATE_CONVERTER_FACTORY_ID)) return &kConverterFactory;
    if (is(CLAP_PLUGIN_FACTORY_INFO_VST3)) return &gVst3Factory;
    if (is(CLAP_PLUGIN_AS_VST3)) return &kPluginAsVst3;
    if (is(CLAP_PLUGIN_FACTORY_INFO_AUV2)) return &kAuv2Factory;
    // The current and the compatibility id lead to the same table, so hosts that ask by either one
    // find the presets.
    if (is(CLAP_PRESET_DISCOVERY_FACTORY_ID) || is(CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT)) return &kDiscoveryFactory;
    return nullptr;
}

const clap_plugin_entry_t& entry() {
    static const clap_plugin_entry_t record{CLAP_VERSION_INIT, &init, &deinit, &getFactory};
    return record;
}

int initCount() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().initCount;
}

}  // namespace OX_CLAP_Entry

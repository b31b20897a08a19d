/*
 * Collects what a CLAP preset-discovery provider declares and reports, through plain C callbacks
 * that find their C++ object in the data pointer of the struct they are handed. Declarations made
 * through indexer() fill fileTypes and locations. presetFiles then walks a folder for files with a
 * declared extension, so it finds nothing until the provider has declared its types. describe runs
 * get_metadata for one location and returns what the receiver callbacks wrote into a PresetRecord.
 * The strings are copied on arrival, so nothing recorded points into the provider's memory.
 */
#include "PresetIndexer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace claphost {

namespace {

// Maps null to the empty string, because constructing a std::string from a null pointer is
// undefined.
std::string text(const char* s) { return s ? s : ""; }

// Changes ASCII letters alone, whatever the locale, so the bytes of UTF-8 characters pass through
// intact.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The pointer is the local record of describe, so a receiver works only while that get_metadata
// call runs.
PresetRecord* recordOf(const clap_preset_discovery_metadata_receiver_t* r) {
    return static_cast<PresetRecord*>(r->receiver_data);
}

void onError(const clap_preset_discovery_metadata_receiver_t* r, int32_t os, const char* message) {
    PresetRecord* p = recordOf(r);
    p->errors.push_back(text(message));
    p->calls.push_back("error " + std::to_string(os) + " " + text(message));
}

// Answering true lets the provider go on with this preset. A file holding several presets adds one
// name per call, and a load key shows in the call log alone: "begin Bass key 3".
bool beginPreset(const clap_preset_discovery_metadata_receiver_t* r, const char* name, const char* loadKey) {
    PresetRecord* p = recordOf(r);
    p->names.push_back(text(name));
    p->calls.push_back("begin " + text(name) + (loadKey ? " key " + std::string(loadKey) : std::string()));
    return true;
}

void addPluginId(const clap_preset_discovery_metadata_receiver_t* r, const clap_universal_plugin_id_t* id) {
    PresetRecord* p = recordOf(r);
    const std::string both = id ? text(id->abi) + " " + text(id->id) : std::string("(null)");
    p->pluginIds.push_back(both);
    p->calls.push_back("plugin " + both);
}

void setSoundpack(const clap_preset_discovery_metadata_receiver_t* r, const char* id) {
    recordOf(r)->calls.push_back("soundpack " + text(id));
}

void setFlags(const clap_preset_discovery_metadata_receiver_t* r, uint32_t flags) {
    recordOf(r)->calls.push_back("flags " + std::to_string(flags));
}

void addCreator(const clap_preset_discovery_metadata_receiver_t* r, const char* creator) {
    PresetRecord* p = recordOf(r);
    p->creators.push_back(text(creator));
    p->calls.push_back("creator " + text(creator));
}

// A later description replaces the earlier one in the field, while the call log keeps both.
void setDescription(const clap_preset_discovery_metadata_receiver_t* r, const char* description) {
    PresetRecord* p = recordOf(r);
    p->description = text(description);
    p->calls.push_back("description " + p->description);
}

void setTimestamps(const clap_preset_discovery_metadata_receiver_t* r, uint64_t created, uint64_t modified) {
    recordOf(r)->calls.push_back("timestamps " + std::to_string(created) + " " + std::to_string(modified));
}

void addFeature(const clap_preset_discovery_metadata_receiver_t* r, const char* feature) {
    PresetRecord* p = recordOf(r);
    p->features.push_back(text(feature));
    p->calls.push_back("feature " + text(feature));
}

void addExtraInfo(const clap_preset_discovery_metadata_receiver_t* r, const char* key, const char* value) {
    recordOf(r)->calls.push_back("extra " + text(key) + "=" + text(value));
}

PresetIndexer* indexerOf(const clap_preset_discovery_indexer_t* i) { return static_cast<PresetIndexer*>(i->indexer_data); }

// The extension is stored as declared; presetFiles lowers its case when comparing.
bool declareFiletype(const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_filetype_t* f) {
    if (!f) return false;
    indexerOf(i)->fileTypes.push_back({text(f->name), text(f->description), text(f->file_extension)});
    return true;
}

bool declareLocation(const clap_preset_discovery_indexer_t* i, const clap_preset_discovery_location_t* l) {
    if (!l) return false;
    indexerOf(i)->locations.push_back({l->flags, text(l->name), l->kind, text(l->location)});
    return true;
}

bool declareSoundpack(const clap_preset_discovery_indexer_t*, const clap_preset_discovery_soundpack_t*) {
    return true;
}

const void* indexerExtension(const clap_preset_discovery_indexer_t*, const char*) { return nullptr; }

}  // namespace

// The C struct points at this object and at the characters of name_, which is why the class cannot
// be copied and must outlive the provider's use of it.
PresetIndexer::PresetIndexer(std::string name) : name_(std::move(name)) {
    indexer_.clap_version = CLAP_VERSION_INIT;
    indexer_.name = name_.c_str();
    indexer_.vendor = "velorin";
    indexer_.url = "";
    indexer_.version = "1.0";
    indexer_.indexer_data = this;
    indexer_.declare_filetype = &declareFiletype;
    indexer_.declare_location = &declareLocation;
    indexer_.declare_soundpack = &declareSoundpack;
    indexer_.get_extension = &indexerExtension;
}

PresetRecord PresetIndexer::describe(const clap_preset_discovery_provider_t* provider, uint32_t kind,
                                     const std::string& location) const {
    PresetRecord record;
    record.location = location;
    // Filled by position, so the order must match the fields of the CLAP struct.
    const clap_preset_discovery_metadata_receiver_t receiver{
        &record,     &onError,        &beginPreset,   &addPluginId, &setSoundpack, &setFlags,
        &addCreator, &setDescription, &setTimestamps, &addFeature,  &addExtraInfo};
    record.answered = provider->get_metadata(provider, kind, location.c_str(), &receiver);
    return record;
}

std::vector<std::string> PresetIndexer::presetFiles(const std::string& folder) const {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    // A folder that cannot be opened sets ec, and the result is then an empty list rather than an
    // exception.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    // An error while advancing ends the walk, and the files found so far are still returned.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code statError;
        // is_directory follows links, so the second test is what drops links to plain files.
        if (it->is_directory(statError) || it->is_symlink(statError)) continue;
        std::string extension = it->path().extension().string();
        if (extension.empty()) continue;
        // extension() includes the dot: "Lead.VXP" gives ".VXP", then "vxp". A file named just
        // ".vxp" has no extension by the library's rules and was skipped above.
        extension = lower(extension.substr(1));
        const bool wanted = std::any_of(fileTypes.begin(), fileTypes.end(),
                                        [&](const FileType& t) { return lower(t.extension) == extension; });
        if (wanted) files.push_back(it->path().string());
    }
    // Directory order is unspecified; sorting makes reports repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace claphost

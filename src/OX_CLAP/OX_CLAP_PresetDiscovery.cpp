#include "OX_CLAP/OX_CLAP_PresetDiscovery.h"

#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>

#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "presets/OX_ForeignPresets.h"
#include "presets/OX_PresetFileRead.h"
#include "presets/OX_PresetFileType.h"

namespace {

constexpr std::string_view kPresetExtension = ".vxp";

const char* text(const char* s) { return s ? s : ""; }

bool endsWithNoCase(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = s[s.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i]) return false;
    }
    return true;
}

// The most a host is handed of one name or feature, and of a description:
// far beyond what a preset's meta block means to say, and a bound on what a
// file can make an indexer store (a meta text of megabytes).
constexpr size_t kMaxHostNameBytes = 1024;
constexpr size_t kMaxHostTextBytes = 16 * 1024;

// Cuts valid UTF-8 to at most `limit` bytes, at a character's start.
void limitBytes(std::string& text, size_t limit) {
    if (text.size() <= limit) return;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
}

// What the host is handed: valid UTF-8 of printable characters only, and
// bounded. Names and features lose every control, format, separator and
// noncharacter and every byte that is not UTF-8; a text of several lines
// keeps its line feeds.
std::string forHost(std::string text, bool lines = false) {
    if (!lines) {
        stripControlCharacters(text);
        limitBytes(text, kMaxHostNameBytes);
        return text;
    }
    std::string out;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        stripControlCharacters(line);
        out += line;
        if (end == std::string::npos || out.size() >= kMaxHostTextBytes) break;
        out += '\n';
        start = end + 1;
    }
    limitBytes(out, kMaxHostTextBytes);
    return out;
}

// Meta texts as a host wants them: UTF-8, the writer's escapes decoded and
// line breaks (stored as CR) as LF.
std::string decoded(std::string_view raw, int encoding) {
    std::string text = OX_STD::unescapeString(OX_STD::codepageToUtf8(raw.data(), raw.size(), encoding));
    for (char& c : text)
        if (c == '\r') c = '\n';
    return text;
}

void reportUnreadable(const clap_preset_discovery_metadata_receiver_t* receiver, const char* path, int error) {
    std::fprintf(stderr, "Could not open: %s\n", path);
    if (receiver->on_error) {
        const std::string message = forHost(std::string("Could not open: ") + path);
        receiver->on_error(receiver, error, message.c_str());
    }
}

static_assert(OX_CLAP_PresetDiscoveryProvider::kWholeFileBytes == OX_ForeignPresets::kMaxPresetFileBytes,
              "discovery reads what the preset loader accepts");

}  // namespace

// --- provider ------------------------------------------------------------------------

OX_CLAP_PresetDiscoveryProvider::OX_CLAP_PresetDiscoveryProvider(
    const clap_preset_discovery_provider_descriptor_t* descriptor, const clap_preset_discovery_indexer_t* indexer,
    const OX_PluginDefinition* definition)
    : ClapPresetDiscoveryProviderBase(descriptor, indexer), definition(definition) {}

std::string OX_CLAP_PresetDiscoveryProvider::presetName(std::string_view path) {
    const size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (endsWithNoCase(name, kPresetExtension)) name.remove_suffix(kPresetExtension.size());
    return std::string(name);
}

bool OX_CLAP_PresetDiscoveryProvider::init() {
    static const clap_preset_discovery_filetype_t fileType{"z-ka preset", "z-ka preset file", "vxp"};
    declareFiletype(fileType);
    declarePresetFolder(OX_FolderDomain::User, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT, " User Presets");
    declarePresetFolder(OX_FolderDomain::Local, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, " Factory Presets");
    return true;
}

void OX_CLAP_PresetDiscoveryProvider::declarePresetFolder(int domain, uint32_t flags, const char* suffix) {
    if (!definition) return;
    // ExistingOnly: an indexer must not create folders on the user's disk.
    const OX_OptionalPath folder = SFindDirectory(OX_FolderKind::AudioPresets, domain, text(definition->makerName),
                                                  text(definition->productName), "", OX_FolderCreate::ExistingOnly);
    if (!folder) return;
    boost::system::error_code ec;
    if (!boost::filesystem::is_directory(*folder, ec)) return;
    const boost::filesystem::path canonical = boost::filesystem::canonical(*folder, ec);
    if (ec) return;
    const std::string name = std::string(text(definition->productName)) + suffix;
    const std::string path = canonical.string();
    declareLocation({flags, name.c_str(), CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str()});
}

bool OX_CLAP_PresetDiscoveryProvider::getMetadata(uint32_t locationKind, const char* location,
                                                  const clap_preset_discovery_metadata_receiver_t* receiver) {
    if (locationKind != CLAP_PRESET_DISCOVERY_LOCATION_FILE || !location) return false;
    // Only regular files: opening a FIFO left in a preset folder would block
    // the indexer.
    struct stat st {};
    if (::stat(location, &st) != 0 || !S_ISREG(st.st_mode)) {
        reportUnreadable(receiver, location, errno ? errno : EISDIR);
        return false;
    }
    std::string head;
    errno = 0;
    if (!OX_PresetFiles::readHead(location, kMetaHeadBytes, head)) {
        reportUnreadable(receiver, location, errno);
        return false;
    }
    auto productOf = [](const std::string& bytes) {
        return OX_Parser::patchHeaderProduct(std::string_view(bytes).substr(0, bytes.find('\0')));
    };
    std::optional<std::string> product = productOf(head);
    // A meta block larger than the head pushes the patch header beyond it:
    // such a file is read whole, up to the size the preset loader accepts.
    if (!product && head.size() == kMetaHeadBytes && static_cast<uint64_t>(st.st_size) <= kWholeFileBytes) {
        errno = 0;
        if (!OX_PresetFiles::readWhole(location, kWholeFileBytes, head)) {
            reportUnreadable(receiver, location, errno ? errno : EFBIG);
            return false;
        }
        product = productOf(head);
    }

    // Only a patch of this product is a preset; any other file in the folder
    // (garbage, an empty file, another product's patch) is passed over.
    if (!product || product->substr(0, 32) != text(definition ? definition->productName : nullptr)) {
        OX_STD::print("PresetDiscover, %s is not a preset: %s", location,
                      product ? "a patch of another product" : "it holds no patch");
        return true;
    }

    const std::string name = forHost(presetName(location));
    if (!receiver->begin_preset || !receiver->begin_preset(receiver, name.c_str(), nullptr))
        return true;  // the indexer wants nothing more of this file

    OX_CLAP_PresetDiscovery_ParserDelegate delegate(this, receiver, OX_Parser::metaHeaderEncoding(head));
    try {
        OX_Parser::parseMeta(head, delegate);
    } catch (const std::exception& e) {
        OX_STD::print("PresetDiscover, reading the meta block of %s failed: %s", location, e.what());
    }

    if (receiver->add_plugin_id) {
        const clap_universal_plugin_id_t id{"clap", text(descriptor() ? descriptor()->id : nullptr)};
        receiver->add_plugin_id(receiver, &id);
    }
    if (receiver->add_feature)
        receiver->add_feature(receiver, definition && definition->kind == 0 ? "instrument" : "audio-effect");

    const std::string& desc = delegate.getDescription();
    const std::string& use = delegate.getUsage();
    std::string combined;
    if (use.empty()) combined = desc;
    else if (desc.empty()) combined = use;
    else combined = desc + "\n" + use;
    combined = forHost(combined, true);
    if (!combined.empty() && receiver->set_description) receiver->set_description(receiver, combined.c_str());
    return true;
}

// --- parser delegate -----------------------------------------------------------------

void OX_CLAP_PresetDiscovery_ParserDelegate::addFeature(const std::string& feature) const {
    const std::string text = forHost(feature);
    if (!text.empty() && receiver->add_feature) receiver->add_feature(receiver, text.c_str());
}

void OX_CLAP_PresetDiscovery_ParserDelegate::favouritesCount(int number) {
    addFeature(number == 0 ? std::string("junk") : "favorite-" + std::to_string(number));
}

void OX_CLAP_PresetDiscovery_ParserDelegate::tagValue(std::string_view, std::string_view group,
                                                      std::optional<std::string_view>) {
    addFeature(decoded(group, encoding));
}

void OX_CLAP_PresetDiscovery_ParserDelegate::value(std::string_view key, std::string_view group, std::string_view raw,
                                                   std::optional<std::string_view>, int valueEncoding) {
    std::string v = decoded(raw, valueEncoding);
    if (key == "Bank" || key == "Features" || key == "Character" || key == "Categories") {
        addFeature(v);
    } else if (key == "Author") {
        v = forHost(std::move(v));
        if (!v.empty() && receiver->add_creator) receiver->add_creator(receiver, v.c_str());
    } else if (key == "Usage") {
        usage = std::move(v);
    } else if (key == "Description") {
        description = std::move(v);
    } else {
        // Through "%s": keys and values are the file's text and may hold '%'.
        const std::string line = "PresetDiscover, unexpected category: " + std::string(key) +
                                 ", subcategory: " + std::string(group) + ", tag: " + v;
        OX_STD::print("%s", line.c_str());
    }
}

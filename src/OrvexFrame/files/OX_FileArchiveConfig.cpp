/*
 * Parses the "config.json" of an archive or folder and copies the keys it knows into the reader's
 * user data. loadConfig drives the work: it learns the file's size before reading, parses the
 * text, picks a set of keys by the "type" value and passes each key to a typed helper. The helpers
 * log a missing key and store nothing for it, and otherwise check the JSON type before converting.
 * configState_ tells Absent, Damaged and Read apart, independently of the boolean result. A folder
 * probe for the same file and a regex splitter stand beside this path.
 */
#include "OrvexFrame/files/OX_FileArchiveConfig.h"

#include <boost/filesystem/operations.hpp>
#include <nlohmann/json.hpp>

#include <limits>

#include "OrvexFrame/files/OX_FilesLog.h"

namespace OX_FileArchive {

namespace bfs = boost::filesystem;
using json = nlohmann::json;

namespace {

// A root that is not an object counts as missing every key. The helpers depend on this: their
// root[key] on a const json is only defined for a key that exists.
bool missingKey(const json& root, const std::string& key, const Reader& reader) {
    if (root.is_object() && root.contains(key)) return false;
    OX_FilesLog::format("Warning: {} missed key '{}' in config file.", reader.getPath(), key);
    return true;
}

// The size of "config.json" before it is read; nothing when it is absent.
std::optional<uint64_t> configSize(Reader& reader) {
    if (const Entry* e = reader.findEntry(kConfigFile)) return e->size;
    if (auto* dir = dynamic_cast<DIR::Reader*>(&reader)) {
        // With the error_code form a missing file gives no size instead of an exception, and
        // loadConfig takes that as Absent.
        boost::system::error_code ec;
        const auto size = bfs::file_size(bfs::path(dir->rootPath()) / kConfigFile, ec);
        if (!ec) return static_cast<uint64_t>(size);
    }
    return std::nullopt;
}

}  // namespace

bool Reader::loadConfig() {
    const auto size = configSize(*this);
    // Set before anything can fail, so the early returns below already leave the right state: a
    // file that exists but is too large or cannot be read stays Damaged.
    configState_ = size ? ConfigState::Damaged : ConfigState::Absent;
    // Checked before readFile, so an oversized file is not read at all. A file of exactly the
    // limit passes.
    if (size && *size > archiveLimits().configBytes) {
        OX_FilesLog::format("Error: config file of '{}' is larger than {} bytes.", path_, archiveLimits().configBytes);
        return false;
    }
    const auto view = readFile(kConfigFile);
    if (!view) return false;
    // A folder's reader maps a missing file as an empty view.
    const bool present = size || !view->empty();
    try {
        // The last two arguments make syntax errors throw and comments count as syntax errors.
        // Empty input throws too, which is how an absent file in a folder reaches the catch block.
        const json root = json::parse(view->begin(), view->end(), nullptr, true, false);
        // The state becomes Read as soon as the text parses, so an unknown "type" returns false
        // with the state still Read. Only an exception from a later helper takes it back.
        configState_ = ConfigState::Read;
        if (root.is_object() && root.contains("type") && root["type"].is_string()) {
            const std::string type = root["type"].get<std::string>();
            if (type == "zka-soundset") {
                loadSoundsetConfig(root, *this);
                return true;
            }
            if (type == "zka-locale") {
                readConfigString(root, "language", *this);
                readConfigInteger(root, "revision", *this);
                return true;
            }
            return false;
        }
        // Without a usable "type" the file is still read as a sound set and the load succeeds. A
        // root that is not an object also ends here and then logs each key as missing.
        OX_FilesLog::format("Error: config file of '{}' hasn't required key '{}'.", path_, "type");
        loadSoundsetConfig(root, *this);
        return true;
    } catch (const std::exception& e) {
        OX_FilesLog::format("Error: config file malformed - {}", e.what());
        configState_ = present ? ConfigState::Damaged : ConfigState::Absent;
        return false;
    }
}

void loadSoundsetConfig(const json& root, Reader& reader) {
    readConfigString(root, "manufacturer", reader);
    readConfigString(root, "main_product", reader);
    // This is the one helper that throws on a wrong element. The two keys above have been passed
    // to setUserData by then, while those below are not reached.
    readConfigStringList(root, "sub_product", reader);
    readConfigVersion(root, "min_product_version", reader);
    readConfigString(root, "title", reader);
    readConfigString(root, "author", reader);
    readConfigString(root, "copyright", reader);
    readConfigString(root, "description", reader);
    readConfigInteger(root, "revision", reader);
    readConfigString(root, "factory_content", reader);
    readConfigString(root, "install_nks_content", reader);
}

void readConfigString(const json& root, const std::string& key, Reader& reader) {
    if (missingKey(root, key, reader)) return;
    const json& value = root[key];
    if (!value.is_string()) {
        OX_FilesLog::format("Error: config file of {} key '{}' is not of type string.", reader.getPath(), key);
        return;
    }
    reader.setUserData(key, value.get<std::string>());
}

// Packs the parts so that versions compare as plain integers: "2.5.1" becomes 2<<16 | 5<<8 | 1 =
// 132353. Parts left out stay 0, so "3" gives 196608.
void readConfigVersion(const json& root, const std::string& key, Reader& reader) {
    if (missingKey(root, key, reader)) return;
    const json& value = root[key];
    // A version the set asks for but that cannot be read (a number, another
    // form, parts out of range) is one no product has: the set is refused
    // rather than installed into a product it may not fit.
    const auto unreadable = [&](const std::string& why) {
        OX_FilesLog::format("Error: key '{}' of config file '{}' {}: no product version satisfies it.", key,
                            reader.getPath(), why);
        reader.setUserData(key, kUnreadableVersion);
    };
    if (!value.is_string()) return unreadable("is not of type string");
    const std::string text = value.get<std::string>();
    uint32_t numbers[3] = {0, 0, 0};
    // The limits match the field widths of the packed value, 16, 8 and 8 bits, so no part can
    // spill into its neighbour.
    static constexpr uint32_t kLargest[3] = {0xffffu, 0xffu, 0xffu};
    size_t part = 0, digits = 0;
    for (const char c : text) {
        if (c == '.') {
            if (digits == 0 || ++part == 3) return unreadable("is not 'x', 'x.y' or 'x.y.z'");
            digits = 0;
            continue;
        }
        if (c < '0' || c > '9') return unreadable("is not 'x', 'x.y' or 'x.y.z'");
        numbers[part] = numbers[part] * 10 + static_cast<uint32_t>(c - '0');
        // Testing after every digit keeps the value small enough that the next multiplication by
        // ten cannot overflow. The digit count also stops long runs of zeros: "0000001" is refused
        // although its value is 1.
        if (++digits > 6 || numbers[part] > kLargest[part]) return unreadable("has a part out of range");
    }
    // Catches what the loop cannot see: an empty text and a trailing point, as in "1.2.".
    if (digits == 0) return unreadable("is not 'x', 'x.y' or 'x.y.z'");
    reader.setUserData(key, (numbers[0] << 16) | (numbers[1] << 8) | numbers[2]);
}

void readConfigStringList(const json& root, const std::string& key, Reader& reader) {
    if (missingKey(root, key, reader)) return;
    const json& value = root[key];
    if (value.is_string()) {
        reader.setUserData(key, std::vector<std::string>{value.get<std::string>()});
    } else if (value.is_array()) {
        // Filled completely before it is stored, so an element that throws leaves nothing stored
        // for this key.
        std::vector<std::string> list;
        // An element that is not a string throws: the whole file is malformed.
        for (const json& element : value) list.push_back(element.get<std::string>());
        reader.setUserData(key, std::move(list));
    } else {
        OX_FilesLog::format("Warning: wrong type of key '{}' in config file of archive {}.", key, reader.getPath());
    }
}

void readConfigInteger(const json& root, const std::string& key, Reader& reader) {
    if (missingKey(root, key, reader)) return;
    const json& value = root[key];
    // A number beyond 32 bits would be stored cut: it is no revision either.
    const bool fits = value.is_number_unsigned()
                          ? value.get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                          : value.is_number_integer() && value.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                value.get<int64_t>() <= std::numeric_limits<int32_t>::max();
    if (!fits) {
        OX_FilesLog::format("Error: config file of {} key '{}' is not of type integer.", reader.getPath(), key);
        return;
    }
    reader.setUserData(key, static_cast<int32_t>(value.get<int64_t>()));
}

bool hasConfigFile(const std::string& folder) {
    boost::system::error_code ec;
    // The link itself is examined, so a dangling link named "config.json" counts as present, and
    // so does a folder of that name.
    const auto st = bfs::symlink_status(bfs::path(folder) / kConfigFile, ec);
    return !ec && st.type() != bfs::file_not_found && st.type() != bfs::status_error;
}

}  // namespace OX_FileArchive

std::vector<std::string> splitStringByRegex(const std::string& text, const std::regex& separator) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    size_t last = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), separator); it != std::sregex_iterator(); ++it) {
        // Positions count from the start of the text, and `last` is the end of the previous match.
        // "a--b" split by "-" matches at 1 and 2, giving "a", then an empty piece from 2 to 2,
        // then the rest "b".
        const size_t at = static_cast<size_t>(it->position());
        pieces.push_back(text.substr(last, at - last));
        last = at + static_cast<size_t>(it->length());
    }
    if (last < text.size()) pieces.push_back(text.substr(last));
    return pieces;
}

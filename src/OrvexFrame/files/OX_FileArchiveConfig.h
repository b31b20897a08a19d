#pragma once
// The root "config.json" of a sound set or locale pack, as the quiet loader
// reads it into a reader's user data. Keys and the user-data types they are
// stored with:
//   "manufacturer", "main_product", "title", "author", "copyright",
//   "description", "factory_content", "install_nks_content", "language":
//       std::string
//   "sub_product": std::vector<std::string> (a single string is a list of one)
//   "min_product_version": uint32_t, "x.y.z" packed as x<<16 | y<<8 | z
//   "revision": int32_t
// A key that is absent or of the wrong type stores nothing, except a
// "min_product_version" that cannot be read (not such a text, or a part
// beyond 65535.255.255): it stores kUnreadableVersion, which no product
// satisfies. Every finding is a "Warning:"/"Error:" log line, never a
// failure of the reader's load.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_FileArchive.h"

namespace OX_FileArchive {

// The configuration file's entry path.
inline constexpr const char* kConfigFile = "config.json";
// The required version of a set whose "min_product_version" cannot be read.
inline constexpr uint32_t kUnreadableVersion = 0xffffffffu;

// Stores the sound-set keys, in file order of the table above.
void loadSoundsetConfig(const nlohmann::json& root, Reader& reader);

void readConfigString(const nlohmann::json& root, const std::string& key, Reader& reader);
void readConfigVersion(const nlohmann::json& root, const std::string& key, Reader& reader);
void readConfigStringList(const nlohmann::json& root, const std::string& key, Reader& reader);
void readConfigInteger(const nlohmann::json& root, const std::string& key, Reader& reader);

// True when something named "config.json" is in the folder.
bool hasConfigFile(const std::string& folder);

}  // namespace OX_FileArchive

// The pieces of `text` between the matches of `separator`: the piece before
// the first match and those between matches even when empty, the piece after
// the last match only when not empty. "1.2.3" by "[.]" gives 1, 2, 3; ".5"
// gives "" and 5; "1.2." gives 1 and 2; "" gives nothing.
std::vector<std::string> splitStringByRegex(const std::string& text, const std::regex& separator);

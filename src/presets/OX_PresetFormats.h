#pragma once
// Preset file formats and the small path rules shared by the preset code.
// Format numbers (the "format" column of the preset database):
//   1 ".vxp", 2 ".nksf", 3 ".aupreset", 4 ".fxp", 5 ".vstpreset", 6 ".nksfx", 7 ".tfx".
// Extensions compare case-sensitively: "Bass.VXP" is no preset.
#include <cstdint>
#include <string>

enum OX_PresetMetaDataType : int32_t {
    kPresetMetaAuthor = 1,
    kPresetMetaDescription = 2,
    kPresetMetaUsage = 3,
    kPresetMetaName = 4,
    kPresetMetaPath = 5,
    kPresetMetaTag = 6,
    kPresetMetaBank = 7,
};

// ".vxp" ... ".tfx" for 1..7, "" otherwise.
const char* presetFormatExtension(int32_t format);

// The format number of a path's extension, or of a type text (".vxp", "vxp");
// ".nksf" and ".nksfx" give 0 (they are never indexed), as does anything else.
int32_t presetFormatOfPath(const std::string& pathOrType);

// Whether a list of the kind takes the file, by its extension alone (without
// its '.', exact): kinds 0 and 1 "vxp", "aupreset", "fxp", "vstpreset",
// "nksf", "nksfx", "tfx"; kind 2 "vxp"; kind 4 "tun"; other kinds nothing.
bool isPresetFileForKind(int32_t listKind, const std::string& path);

// False for a file name beginning with "._" (resource forks copied by macOS).
bool isNotResourceForkFile(const std::string& path);
bool isPatchFile(const std::string& path);

std::string joinNameAndExtension(const std::string& name, const std::string& extension);

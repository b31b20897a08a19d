/*
 * Maps preset file extensions to format numbers and back, and decides which files a list of a
 * given kind takes. Extensions are lower-cased before they are compared, and the decision rests on
 * the path text alone, without opening the file.
 */
#include "presets/OX_PresetFormats.h"

#include <boost/filesystem/path.hpp>

#include "OrvexFrame/std/OX_StringUtils.h"

namespace {

// Lower-cased: "Pad.VXP" is a preset as "Pad.vxp" is.
std::string formatExtensionOf(const std::string& path) {
    return OX_STD::lowerAscii(boost::filesystem::path(path).extension().string());
}

std::string fileNameOf(const std::string& path) { return boost::filesystem::path(path).filename().string(); }

}  // namespace

const char* presetFormatExtension(int32_t format) {
    // Slot 0 is empty so that the format number is the index itself; a number outside 1 to 7 gives
    // "", not null.
    static const char* const kExtensions[] = {"", ".vxp", ".nksf", ".aupreset", ".fxp", ".vstpreset", ".nksfx", ".tfx"};
    return format >= 1 && format <= 7 ? kExtensions[format] : "";
}

int32_t presetFormatOfPath(const std::string& pathOrType) {
    std::string e = formatExtensionOf(pathOrType);
    // A bare type text has no extension, so the text itself is taken and given its dot: "VXP"
    // becomes "vxp", then ".vxp", and returns 1.
    if (e.empty()) e = OX_STD::lowerAscii(pathOrType);
    if (e.empty() || e.front() != '.') e.insert(e.begin(), '.');
    if (e == ".vxp") return 1;
    if (e == ".aupreset") return 3;
    if (e == ".fxp") return 4;
    if (e == ".vstpreset") return 5;
    if (e == ".tfx") return 7;
    return 0;
}

bool isPresetFileForKind(int32_t listKind, const std::string& path) {
    std::string e = formatExtensionOf(path);
    // Also turns away a lone dot, as in "Bass.", so something is left after the erase.
    if (e.size() < 2) return false;
    e.erase(0, 1);
    switch (listKind) {
        case 0:
        case 1:
            return e == "vxp" || e == "aupreset" || e == "fxp" || e == "vstpreset" || e == "nksf" || e == "nksfx" ||
                   e == "tfx";
        case 2: return e == "vxp";
        case 4: return e == "tun";
        default: return false;
    }
}

bool isNotResourceForkFile(const std::string& path) { return fileNameOf(path).rfind("._", 0) != 0; }

bool isPatchFile(const std::string& path) { return formatExtensionOf(path) == ".vxp" && isNotResourceForkFile(path); }

std::string joinNameAndExtension(const std::string& name, const std::string& extension) { return name + extension; }

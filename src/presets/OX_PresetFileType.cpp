/*
 * Judges what a file is from its extension and, for preset kinds, from the text header it carries.
 * A type scan picks a handler from a table by extension; for presets the handler reads the file,
 * checks that it holds a patch and copies module and product out. The compatibility checks compare
 * the same header with a list's product and module and give a code, which the path and folder
 * checks fold for their callers. Header searches start behind patchBodyStart, so quoted text ahead
 * of the body is not searched.
 */
#include "presets/OX_PresetFileType.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/core.h>

#include <array>
#include <functional>
#include <utility>
#include <vector>

#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_ClipboardTypes.h"
#include "presets/OX_ForeignPresets.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetFileRead.h"
#include "presets/OX_PresetManager.h"
#include "presets/OX_PresetMeta.h"
#include "presets/OX_PresetsLog.h"
#include "presets/OX_ProductCompatibility.h"

namespace fs = boost::filesystem;

namespace OX_Parser {

namespace {

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The last '.' of the file name on, lower-cased ("" without one).
std::string lowerExtension(const fs::path& path) {
    const std::string name = path.filename().string();
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || name == "." || name == ".." ? std::string() : lowerAscii(name.substr(dot));
}

std::optional<std::string> readCapped(const std::string& path) {
    std::string data;
    if (!OX_PresetFiles::readWhole(path, kMaxScannedBytes, data)) return std::nullopt;
    return data;
}

// The one product renamed on reading.
std::string productAlias(const std::string& product) { return product == "Kelvo Marrow" ? "KelvoMarrow" : product; }

OX_Clipboard::Type kindOfModule(const std::string& module) { return OX_Clipboard::typeForPresetRoot(module); }

TypeScanResult fixedType(OX_Clipboard::Type type) { return {type, {}, {}}; }

// The file's bytes when they hold a patch; nothing (logged when the file was
// read but holds none) otherwise.
std::optional<std::string> readPatchFile(const std::string& path) {
    std::optional<std::string> data = readCapped(path);
    if (!data) return std::nullopt;
    if (!presetFileHoldsPatch(lowerExtension(path), *data)) {
        OX_PresetsLog::format("skipping '{}': it holds no patch header.", path);
        return std::nullopt;
    }
    return data;
}

// The product asked for plays no part here; the result carries the one the header names. A header
// without a module leaves type 0, though the product found stays in the result. A main patch is
// reported as ZKaPreset, a module preset as the kind of its module.
TypeScanResult scanPatchFileType(const std::string& path, const std::optional<std::string>&) {
    TypeScanResult r;
    const std::optional<std::string> data = readPatchFile(path);
    if (!data) return r;
    readPatchHeader(*data, r.module, r.product);
    if (r.module.empty()) return r;
    const OX_Clipboard::Type kind = kindOfModule(r.module);
    r.type = kind == OX_Clipboard::Patch ? OX_Clipboard::ZKaPreset : kind;
    return r;
}

// Type 0 is the answer unless the header names the wanted product and a main patch module, and
// typeForPath gives a kind of NativePatch for the path. Module and product stay in the result even
// when one of these tests refuses the file.
TypeScanResult scanEmbeddedPatchType(const std::string& path, const std::optional<std::string>& product) {
    TypeScanResult r;
    const std::optional<std::string> data = readPatchFile(path);
    if (!data) return r;
    readPatchHeader(*data, r.module, r.product);
    if (product && *product != r.product) return r;
    if (kindOfModule(r.module) != OX_Clipboard::Patch) return r;
    const std::optional<OX_Clipboard::Type> type = OX_Clipboard::typeForPath(path);
    if (type && OX_Clipboard::isTypeOf(*type, OX_Clipboard::NativePatch)) r.type = *type;
    return r;
}

TypeScanResult scanAudioUnitPresetType(const std::string& path, const std::optional<std::string>& product) {
    const std::optional<std::string> data = readPatchFile(path);
    if (!data) return {};
    return probeAudioUnitPreset(*data, product);
}

TypeScanResult scanTuningFileType(const std::string&, const std::optional<std::string>&) {
    return {OX_Clipboard::Tuning, {}, "Tuning"};
}

TypeScanResult scanFavouritesFileType(const std::string& path, const std::optional<std::string>& product) {
    const OX_Presets::FavouritesFileInfo info = OX_Presets::readFavouritesFileInfo(path);
    if (info.error || (product && *product != info.subProduct)) return {};
    return {OX_Clipboard::Favourites, info.subProduct, {}};
}

using Handler = std::function<TypeScanResult(const std::string&, const std::optional<std::string>&)>;

struct FileKind {
    std::vector<std::string> extensions;
    Handler handler;
};

Handler fixed(OX_Clipboard::Type type) {
    return [type](const std::string&, const std::optional<std::string>&) { return fixedType(type); };
}

// Built once, on the first call, and only read afterwards. The extensions are lower case with the
// dot because they are compared with what lowerExtension returns; an upper-case entry would never
// match.
const std::vector<FileKind>& fileKindTable() {
    static const std::vector<FileKind> table = {
        {{".vxp"}, scanPatchFileType},
        {{".fxp", ".vstpreset", ".tfx"}, scanEmbeddedPatchType},
        {{".aupreset"}, scanAudioUnitPresetType},
        {{".zka-soundset"}, fixed(OX_Clipboard::Soundset)},
        {{".zip"}, fixed(OX_Clipboard::PackedFolder)},
        {{".tun"}, scanTuningFileType},
        {{".wav"}, fixed(OX_Clipboard::WavAudio)},
        {{".svg"}, fixed(OX_Clipboard::SVGImage)},
        {{".zkm"}, fixed(OX_Clipboard::ZKMScript)},
        {{".zka-fav"}, scanFavouritesFileType},
        {{".mid", ".midi"}, fixed(OX_Clipboard::MIDIFile)},
        {{".json"}, fixed(OX_Clipboard::JSON)},
        {{".xml"}, fixed(OX_Clipboard::XML)},
    };
    return table;
}

// Folds the scan codes for the clipboard commands: an extra file the list accepts (3) becomes a
// plain yes (0), while "not for this list" (4) and "unreadable" (5) both become 3. So 3 means
// acceptance before folding and refusal after it, and a code must be folded exactly once.
int foldCode(int code) {
    switch (code) {
        case 0:
        case 3:
            return 0;
        case 1:
        case 2:
            return code;
        default:
            return 3;
    }
}

}  // namespace

// For "#cm=main\n" and the key "#cm=", start is 4 and end is 8, so the value is "main". On false,
// value keeps what it held before, so it may be used only after a true result.
bool findHeaderValue(std::string_view bytes, std::string_view key, std::string& value) {
    const size_t at = bytes.find(key);
    if (at == std::string_view::npos) return false;
    const size_t start = at + key.size();
    if (start >= bytes.size()) return false;
    const size_t end = bytes.find_first_of("\n\r", start);
    if (end == std::string_view::npos) return false;
    value.assign(bytes.substr(start, end - start));
    return true;
}

void readPatchHeader(std::string_view bytes, std::string& module, std::string& product) {
    // A description in the meta block may quote header keys.
    bytes.remove_prefix(patchBodyStart(bytes));
    std::string value;
    module = findHeaderValue(bytes, "#cm=", value) ? OX_PresetManagerImpl::presetTypeOfModule(value) : std::string();
    const std::optional<std::string> named = patchHeaderProduct(bytes);
    product = named ? productAlias(*named) : std::string();
}

bool readPatchHeaderOfFile(const std::string& path, std::string& module, std::string& product) {
    const std::optional<std::string> data = readCapped(path);
    if (!data) {
        module.clear();
        product.clear();
        return false;
    }
    readPatchHeader(*data, module, product);
    return true;
}

// For "#pgm=Lead\n" followed by the body, feed is 9 and the search for the meta block starts at
// 10. A name line without a line feed takes up the whole text and leaves nothing to search.
size_t patchBodyStart(std::string_view bytes) {
    size_t at = 0;
    if (bytes.substr(0, 5) == "#pgm=") {
        const size_t feed = bytes.find('\n');
        at = feed == std::string_view::npos ? bytes.size() : feed + 1;
    }
    return at + findMetaBlockEnd(bytes.substr(at));
}

// "#OX=" may stand anywhere in the body and is tried first. An empty string and nothing differ:
// "#OX=" followed by blanks and a line end is a patch with an unnamed product, while nothing means
// there is no patch header at all.
std::optional<std::string> patchHeaderProduct(std::string_view bytes) {
    bytes.remove_prefix(patchBodyStart(bytes));
    std::string value;
    bool found = findHeaderValue(bytes, "#OX=", value);
    // The older product line counts only at the start of a line.
    if (!found && bytes.substr(0, 2) == "M=") found = findHeaderValue(bytes, "M=", value);
    // The line end inside the key ties it to a line start, so "CM=" in the middle of a line does
    // not match. A body that opens with the key has no line end in front and is covered by the
    // test above.
    if (!found) found = findHeaderValue(bytes, "\nM=", value) || findHeaderValue(bytes, "\rM=", value);
    if (!found) return std::nullopt;
    // The patch reader leaves the blanks around a value out.
    const size_t first = value.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    // With "  Nesto " first is 2 and the last non-blank is at 6, so 5 characters are kept.
    return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

bool holdsPatchHeader(std::string_view bytes) { return patchHeaderProduct(bytes).has_value(); }

bool presetFileHoldsPatch(const std::string& extension, std::string_view bytes) {
    // A patch file is read as text, up to its first zero byte.
    if (extension == ".vxp") return holdsPatchHeader(bytes.substr(0, bytes.find('\0')));
    if (extension != ".aupreset") return holdsPatchHeader(bytes);
    const std::optional<std::vector<uint8_t>> state = OX_ForeignPresets::auPresetState(
        reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), nullptr);
    return state && holdsPatchHeader(std::string_view(reinterpret_cast<const char*>(state->data()), state->size()));
}

// Reads the number after the first "subtype" key and matches it against plug-in IDs. With a
// product given, only that product's ID passes; without one, the ID is looked up. An unknown name,
// a missing tag or a definition without a product name gives type 0.
TypeScanResult probeAudioUnitPreset(std::string_view bytes, const std::optional<std::string>& product) {
    // 18 is the length of the subtype key tag searched for below, so shorter input cannot hold it.
    if (bytes.size() < 18) return {};
    int32_t expected = 0;
    if (product) {
        const OX_PluginDefinition* definition = findPluginDefinitionByName(product->c_str());
        if (!definition) return {};
        expected = definition->plugInID;
    }
    const size_t key = bytes.find("<key>subtype</key>");
    if (key == std::string_view::npos) return {};
    const size_t tag = bytes.find("<integer>", key);
    if (tag == std::string_view::npos) return {};
    uint64_t number = 0;
    size_t i = tag + 9;
    // Blanks and other characters that are not digits are passed over; a minus sign refuses the
    // text. The limit is tested after each digit, so number fits 32 bits before the next
    // multiplication and the 64-bit sum cannot overflow.
    for (; i < bytes.size() && bytes[i] != '<'; ++i) {
        const char c = bytes[i];
        if (c == '-') return {};
        if (c < '0' || c > '9') continue;
        number = number * 10 + static_cast<uint64_t>(c - '0');
        if (number > 0xFFFFFFFFu) return {};
    }
    if (i >= bytes.size()) return {};
    // Plug-in IDs are four-character codes: the integer is their unsigned value.
    const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(number));
    if (product) {
        if (id != expected) return {};
        return {OX_Clipboard::AudioUnitPreset, *product, "main"};
    }
    const OX_PluginDefinition* definition = id != 0 ? findPluginDefinitionById(id) : nullptr;
    if (!definition || !definition->productName) return {};
    return {OX_Clipboard::AudioUnitPreset, definition->productName, "main"};
}

TypeScanResult determinteTypeFromFile(const std::string& path, const std::optional<std::string>& product) {
    const std::string extension = lowerExtension(path);
    try {
        boost::system::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (ec || !fs::exists(status)) {
            OX_PresetsLog::printf("Error(determinteTypeFromFile): can't find file path:%s", path.c_str());
            return {};
        }
        // Folders are settled before the extension table, so a folder named "Bank.zip" is a Folder
        // and not a packed one.
        if (fs::is_directory(status)) return fixedType(OX_Clipboard::Folder);
        TypeScanResult last;
        for (const FileKind& kind : fileKindTable())
            for (const std::string& e : kind.extensions) {
                if (e != extension) continue;
                last = kind.handler(path, product);
                if (last.type != 0) return last;
            }
        // An unrecognised file can still return the module and product its handler read, so
        // callers must test type rather than the strings.
        last.type = 0;
        return last;
    } catch (const std::exception&) {
        OX_PresetsLog::printf("Error(determinteTypeFromFile): exception while accessing path:%s", path.c_str());
        return {};
    }
}

bool acceptsExtraFile(const std::string& product, const std::string& module, const std::string& extension) {
    const std::string normalised = OX_PresetManagerImpl::presetTypeOfModule(module);
    if (product != "Nesto" || normalised != "main") return false;
    const std::string e = lowerAscii(extension);
    return e == ".wav" || e == ".zkm";
}

// The order of the tests decides the code. A .vxp file is settled by its header: module kind
// first, then product, so a file that differs in both reports the module. Embedded formats count
// only for a main patch list and only with their flag set; otherwise they fall through to code 4.
CompatibilityResult scanBuffer(const std::string& path, std::string_view bytes, const std::string& product,
                               const std::string& module, bool nksFormats, bool pluginFormats) {
    const fs::path p(path);
    std::string extension = lowerExtension(p);
    // A backup copy ("Lead.vxp.bak") is judged by the name it backs up.
    if (extension.rfind(".bak", 0) == 0) extension = lowerExtension(p.stem());
    const std::string normalised = OX_PresetManagerImpl::presetTypeOfModule(module);
    const OX_Clipboard::Type listKind = kindOfModule(normalised);

    if (extension == ".vxp") {
        std::string fileModule, fileProduct;
        readPatchHeader(bytes, fileModule, fileProduct);
        const OX_Clipboard::Type fileKind = kindOfModule(fileModule);
        if (fileKind != kindOfModule(module)) return {2, fileModule};
        if (fileKind == OX_Clipboard::Patch) {
            if (compareProducts(product, fileProduct) != 0) return {1, fileProduct};
            return {0, {}};
        }
        if (compareModulePresets(product, fileProduct, normalised, fileModule) != 0)
            return {2, fmt::format("{}:{}", fileProduct, fileModule)};
        return {0, {}};
    }
    if (listKind == OX_Clipboard::Patch) {
        const bool embedded = (pluginFormats && (extension == ".fxp" || extension == ".vstpreset" ||
                                                 extension == ".tfx")) ||
                              (nksFormats && (extension == ".nksf" || extension == ".nksfx"));
        if (embedded) {
            std::string fileModule, fileProduct;
            readPatchHeader(bytes, fileModule, fileProduct);
            if (compareProducts(product, fileProduct) != 0) return {1, fileProduct};
            return {0, {}};
        }
        if (pluginFormats && extension == ".aupreset") {
            if (probeAudioUnitPreset(bytes, product).type == OX_Clipboard::AudioUnitPreset) return {0, {}};
            return {1, {}};
        }
    }
    if (extension == ".tun") {
        if (normalised == "Tuning") return {0, {}};
        return {2, "Tuning"};
    }
    if (acceptsExtraFile(product, module, extension)) return {3, {}};
    return {4, {}};
}

CompatibilityResult scanFile(const std::string& path, const std::string& product, const std::string& module,
                             bool nksFormats, bool pluginFormats) {
    const std::optional<std::string> data = readCapped(path);
    if (!data || data->empty()) return {5, {}};
    return scanBuffer(path, *data, product, module, nksFormats, pluginFormats);
}

// An item that names a module type is judged by its own entries and the path is not looked at.
// Otherwise the path decides; one that does not exist is no directory, fails to read with code 5
// and comes back as 3.
int checkPathCompatible(const OX_Clipboard::Item* item, const OX_Clipboard::PresetList& list,
                        const std::string& path) {
    if (item) {
        OX_Clipboard::Filter filter;
        filter.types = {OX_Clipboard::ShortModuleType};
        if (item->findEntry(filter)) return item->checkPresetListCompatibility(list);
    }
    const std::string product = list.productName();
    const std::string module = list.moduleTypeName();
    boost::system::error_code ec;
    if (fs::is_directory(path, ec)) return checkFolderCompatible(path, product, module);
    // Plug-in preset formats are considered here, but NKS files are not: with that flag false they
    // end as code 4 and fold to 3.
    return foldCode(scanFile(path, product, module, false, true).code);
}

// Stops at the first file that is neither a fitting preset nor an accepted extra file, and returns
// its folded code. A folder that is empty or holds only skipped entries returns 0.
int checkFolderCompatible(const std::string& folder, const std::string& product, const std::string& module) {
    boost::system::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec), end;
    if (ec) {
        OX_PresetsLog::format("Error: cannot list folder {}: {}", folder, ec.message());
        return 3;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            OX_PresetsLog::format("Error: cannot list folder {}: {}", folder, ec.message());
            return 3;
        }
        const std::string name = it->path().filename().string();
        boost::system::error_code statusError;
        const bool directory = fs::is_directory(it->path(), statusError);
        if (name.empty() || name[0] == '.' || name == "__MACOSX") {
            if (directory) it.disable_recursion_pending();
            continue;
        }
        if (directory) continue;
        const int code = scanFile(it->path().string(), product, module, false, true).code;
        if (code == 0 || code == 3) continue;
        return foldCode(code);
    }
    return 0;
}

}  // namespace OX_Parser

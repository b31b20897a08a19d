#pragma once
// What a file that reaches the preset code (a drop, a paste, a folder event,
// a sound set being checked) is, and whether a preset list may take it,
// answered from its name and its first bytes without loading it.
//
//   determinteTypeFromFile  the clipboard type of a file or folder, with the
//                           product and module its patch header names;
//   scanBuffer / scanFile   a compatibility code for one list (product and
//                           module): 0 takes it, 1 another product, 2 another
//                           module, 3 another file the list accepts, 4 no
//                           file for this list, 5 unreadable;
//   checkPathCompatible,    the same folded to 0..3 for the clipboard's
//   checkFolderCompatible   commands, a folder judged by its files.
//
// Patch headers ("#cm=" module, "#OX=" or the older "\nM=" product) are
// searched after the meta block, so a description that quotes a header key
// never decides. Files are read with a size cap, never mapped. A preset file
// is described as a preset only when it holds a patch header; the others are
// skipped with a log line.
//
// Threads: any; nothing is shared (the tables are built on first use).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace OX_Clipboard {
class Item;
class PresetList;
}  // namespace OX_Clipboard

namespace OX_Parser {

struct TypeScanResult {
    int32_t type = 0;  // an OX_Clipboard::Type; 0 not recognised
    std::string product;
    std::string module;
};

struct CompatibilityResult {
    int code = 4;
    std::string text;
};

// Only this much of a file is read to judge it (patch headers sit at the top
// of the patch text, well inside it).
constexpr size_t kMaxScannedBytes = 64u * 1024u * 1024u;

// The value after the first `key` up to the next LF or CR; false when the key
// is missing, ends the bytes, or no line end follows.
bool findHeaderValue(std::string_view bytes, std::string_view key, std::string& value);

// Module (normalised as the preset types are) and product of a patch text
// or of a file that embeds one, looked for after the meta block.
void readPatchHeader(std::string_view bytes, std::string& module, std::string& product);
// The same for a file; false when it cannot be read.
bool readPatchHeaderOfFile(const std::string& path, std::string& module, std::string& product);

// Where the header lines of a patch text may start: behind an optional
// "#pgm=" name line (host states and the files made of them begin with one)
// and the meta block, whose quoted texts may hold anything.
size_t patchBodyStart(std::string_view bytes);

// Whether the bytes hold a patch: after the meta block, the product line of
// a patch header ("#OX=", or an older "M=" at the start of a line) followed
// by a line end. A file of a preset kind without one is no preset.
bool holdsPatchHeader(std::string_view bytes);
// The product that patch header names, without the blanks around it (the
// patch reader leaves them out); nothing when the bytes hold no patch
// (exactly when holdsPatchHeader is false).
std::optional<std::string> patchHeaderProduct(std::string_view bytes);
// The same for a whole preset file of the kind its extension names (lower
// case, with the dot): ".aupreset" by the state stored in it, the other
// kinds by their bytes, where the patch text lies as it is.
bool presetFileHoldsPatch(const std::string& extension, std::string_view bytes);

// An ".aupreset" text: type 12 with the product (the given one, or the one
// whose plug-in ID is the "subtype" number) and module "main", else type 0.
TypeScanResult probeAudioUnitPreset(std::string_view bytes, const std::optional<std::string>& product);

// The file's kind (see above); type 0 with a log line for a missing path.
TypeScanResult determinteTypeFromFile(const std::string& path, const std::optional<std::string>& product);

// Wave and script files of the products that play them in their main list.
bool acceptsExtraFile(const std::string& product, const std::string& module, const std::string& extension);

CompatibilityResult scanBuffer(const std::string& path, std::string_view bytes, const std::string& product,
                               const std::string& module, bool nksFormats, bool pluginFormats);
CompatibilityResult scanFile(const std::string& path, const std::string& product, const std::string& module,
                             bool nksFormats, bool pluginFormats);

// 0 the list takes the path, 1 another product, 2 another module, 3 not
// usable. An item that names its module type is judged by its texts; a path
// by the list's product and module type ("main" for patches).
int checkPathCompatible(const OX_Clipboard::Item* item, const OX_Clipboard::PresetList& list,
                        const std::string& path);
// A folder's files judged in listing order; hidden entries and "__MACOSX"
// are skipped (their contents too); the first refusal decides.
int checkFolderCompatible(const std::string& folder, const std::string& product, const std::string& module);

}  // namespace OX_Parser

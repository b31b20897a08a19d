#pragma once
// The content types of clipboard entries and their hierarchy: a preset is a
// kind of file, a VST 3 preset a native patch and so a patch and a preset, a
// tuning file a text, the metadata that travels with a dragged preset private
// text. One process-wide table (number, display name, extensions, parent,
// product-specific flag), built during static initialisation and only read
// afterwards, from any thread.
#include <fmt/format.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace OX_Clipboard {

enum Type : int32_t {
    NoType = 0,
    File = 1,
    Folder = 2,
    PackedFolder = 3,
    ZipArchive = 4,
    Preset = 5,
    Patch = 6,
    NativePatch = 7,
    ModulePreset = 8,
    ZKaPreset = 9,
    VST2Preset = 10,
    VST3Preset = 11,
    AudioUnitPreset = 12,
    NKSPreset = 13,
    NKSSynthPreset = 14,
    NKSEffectPreset = 15,
    Tuning = 16,
    MIDIFile = 17,
    Favourites = 18,
    Soundset = 19,
    ZKMScript = 20,
    SVGImage = 21,
    WavAudio = 22,
    Text = 23,
    XML = 24,
    JSON = 25,
    Private = 26,
    Product = 27,
    SubProduct = 28,
    ShortModuleType = 29,
    FolderDBPath = 30,
    ShortModuleName = 31,
};

struct TypeInfo {
    std::string name;
    std::vector<std::string> extensions;  // with their dots, compared byte for byte
    Type parent = NoType;
    int32_t productSpecific = 0;  // items of the type carry the list's product texts
};

// The row of a type; throws std::out_of_range for a type without one (0).
const TypeInfo& typeInfo(Type type);
bool hasTypeInfo(Type type);

// The first type (ascending) listing the path's extension (from the last dot
// of its file name, case-sensitive) that is `base` or below it.
std::optional<Type> typeForPath(const std::string& path, std::optional<Type> base = std::nullopt);

// Whether `type` is `ancestor` or lies below it; throws std::out_of_range for
// a type without a row that differs from `ancestor`.
bool isTypeOf(Type type, Type ancestor);

// The types below `root`, all of them or the leaves only, in the table walk's order.
std::vector<Type> subTypes(Type root, bool all);

// The type of a preset root: "" none, "main" Patch, "Tuning" Tuning, any
// other (a module's) Module Preset.
Type typeForPresetRoot(const std::string& rootName);

}  // namespace OX_Clipboard

// Prints a present optional as its value, an absent one as "[std::nullopt]".
template <class T>
struct fmt::formatter<std::optional<T>> : fmt::formatter<std::string> {
    template <class Context>
    auto format(const std::optional<T>& value, Context& context) const {
        return fmt::formatter<std::string>::format(value ? fmt::format("{}", *value) : "[std::nullopt]", context);
    }
};

/*
 * Classifies clipboard content by looking up types in one fixed table and following each row's
 * parent upwards. Path lookup uses the same ancestry test to narrow its matches, and subTypes
 * walks the links the other way, from parent to children. The parent links must stay free of
 * cycles, or these walks would not end.
 */
#include "clipboard/OX_ClipboardTypes.h"

#include <map>

#include "OrvexFrame/std/OX_StringUtils.h"

namespace OX_Clipboard {

namespace {

// The map sorts rows by type number, whatever their order here. Lookups depend on that: where two
// types share an extension, the lower number is tried first.
const std::map<Type, TypeInfo>& table() {
    static const std::map<Type, TypeInfo> rows = {
        {File, {"File", {}, NoType, 0}},
        {Folder, {"Folder", {}, NoType, 0}},
        {PackedFolder, {"Packed Folder", {".zip"}, ZipArchive, 1}},
        {ZipArchive, {"ZIP Archive", {".zip"}, NoType, 0}},
        {Preset, {"Preset", {}, NoType, 1}},
        {Patch, {"Patch", {}, Preset, 1}},
        {NativePatch, {"Native Patch", {}, Patch, 1}},
        {ModulePreset, {"Module Preset", {".vxp"}, Preset, 1}},
        {ZKaPreset, {"Z-Ka Preset", {".vxp"}, Patch, 1}},
        {VST2Preset, {"VST2 Preset", {".fxp"}, NativePatch, 1}},
        {VST3Preset, {"VST3 Preset", {".vstpreset"}, NativePatch, 1}},
        {AudioUnitPreset, {"Audio Unit Preset", {".aupreset"}, NativePatch, 1}},
        {NKSPreset, {"NKS Preset", {}, NativePatch, 1}},
        {NKSSynthPreset, {"NKS Synth Preset", {".nksf"}, NKSPreset, 1}},
        {NKSEffectPreset, {"NKS Effekt Preset", {".nksfx"}, NKSPreset, 1}},
        {Tuning, {"Tuning", {".tun"}, Text, 0}},
        {MIDIFile, {"MIDI File", {".mid", ".midi"}, NoType, 0}},
        {Favourites, {"Favourites", {".zka-fav"}, JSON, 1}},
        {Soundset, {"Soundset", {".zka-soundset"}, NoType, 1}},
        {ZKMScript, {"ZKM Script", {".zkm"}, Text, 0}},
        {SVGImage, {"SVG Image", {".svg"}, XML, 0}},
        {WavAudio, {"Wav Audio", {".wav"}, NoType, 0}},
        {Text, {"Text", {".txt", ".text"}, NoType, 0}},
        {XML, {"XML", {".xml"}, Text, 0}},
        {JSON, {"JSON", {".json"}, Text, 0}},
        {Private, {"Private", {}, Text, 0}},
        {Product, {"Product", {}, Private, 0}},
        {SubProduct, {"Sub-Product", {}, Private, 0}},
        {ShortModuleType, {"Short-Module-Type", {}, Private, 0}},
        {FolderDBPath, {"FolderDBPath", {}, Private, 0}},
        {ShortModuleName, {"Short-Module-Name", {}, Private, 0}},
    };
    return rows;
}

// Built before main: every later lookup only reads.
[[maybe_unused]] const auto& kTableBuilt = table();

}  // namespace

const TypeInfo& typeInfo(Type type) { return table().at(type); }

bool hasTypeInfo(Type type) { return table().count(type) != 0; }

// "a.vxp" gives ModulePreset (8) before ZKaPreset (9); with base Patch it gives ZKaPreset, as
// ModulePreset lies below Preset but not Patch. Only the file name is searched, so a dot in a
// folder name does not count.
std::optional<Type> typeForPath(const std::string& path, std::optional<Type> base) {
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    const std::string extension = name.substr(dot);
    for (const auto& [type, info] : table())
        for (const std::string& e : info.extensions)
            if (OX_STD::equalsIgnoringAsciiCase(e, extension) && (!base || isTypeOf(type, *base))) return type;
    return std::nullopt;
}

bool isTypeOf(Type type, Type ancestor) {
    if (type == ancestor) return true;
    while (true) {
        type = table().at(type).parent;
        // Tested before the comparison, so NoType is not an ancestor of File although it is its
        // parent value. VST3Preset climbs through NativePatch and Patch to Preset, then stops
        // here.
        if (!hasTypeInfo(type)) return false;
        if (type == ancestor) return true;
    }
}

// The last type pushed is expanded first, and the root is left out. For Preset with `all`, the
// result starts 6, 8, 7, 9; without it, 6 and 7 are missing because they have children.
std::vector<Type> subTypes(Type root, bool all) {
    std::vector<Type> result;
    std::vector<Type> stack{root};
    const auto hasChildren = [](Type t) {
        for (const auto& [type, info] : table())
            if (info.parent == t) return true;
        return false;
    };
    while (!stack.empty()) {
        const Type t = stack.back();
        stack.pop_back();
        // Top-level rows have NoType as parent, so without this a NoType root would list the whole
        // table.
        if (t == NoType) continue;
        for (const auto& [type, info] : table()) {
            if (info.parent != t) continue;
            if (all || !hasChildren(type)) result.push_back(type);
            stack.push_back(type);
        }
    }
    return result;
}

Type typeForPresetRoot(const std::string& rootName) {
    if (rootName.empty()) return NoType;
    if (rootName == "main") return Patch;
    if (rootName == "Tuning") return Tuning;
    return ModulePreset;
}

}  // namespace OX_Clipboard

/*
 * Checks the clipboard's type tree through fixed tables: which type a path's extension gives,
 * which types descend from which, and how preset roots and optionals turn into types and text. The
 * expected lists are compared as vectors, so the order of subtypes is part of what is checked. A
 * type may have more than one parent, which is why some appear in the lists of several ancestors.
 */
#include "clipboard/OX_ClipboardTypes.h"

#include <gtest/gtest.h>

using namespace OX_Clipboard;

TEST(ClipboardTypes, TypeForPath) {
    struct Case {
        const char* path;
        // Narrows the answer to types at or below it; nullopt leaves the extension to decide
        // alone.
        std::optional<Type> base;
        std::optional<Type> expected;
    };
    // The extension vxp shows what the base does: with none it gives ModulePreset, under Patch it
    // gives ZKaPreset, and under NativePatch nothing fits. Only the last extension counts, so
    // x.tar.zip is a zip and fails under Soundset, and the dot in the folder name of dir.d/file is
    // ignored.
    const Case cases[] = {
        {"/a/Piano.zip", std::nullopt, PackedFolder},  {"Piano.zip", ZipArchive, PackedFolder},
        {"x.tar.zip", Soundset, std::nullopt},         {"a.vxp", std::nullopt, ModulePreset},
        {"a.vxp", Patch, ZKaPreset},                   {"a.vxp", ModulePreset, ModulePreset},
        {"a.vxp", Preset, ModulePreset},               {"a.vxp", NativePatch, std::nullopt},
        // Whatever the case of the name, as the desktop's choosers match it.
        {"a.ZIP", std::nullopt, PackedFolder},         {"a.Vxp", std::nullopt, ModulePreset},
        {"Up.ZKA-SOUNDSET", std::nullopt, Soundset},   {"Mixed.Zka-Soundset", Soundset, Soundset},
        {"noextension", std::nullopt, std::nullopt},   {"song.midi", std::nullopt, MIDIFile},
        {"notes.text", std::nullopt, Text},            {"d.json", Text, JSON},
        {"f.zka-fav", JSON, Favourites},               {"dir.d/file", std::nullopt, std::nullopt},
        {"Bass.nksf", NKSPreset, NKSSynthPreset},      {"set.zka-soundset", std::nullopt, Soundset},
    };
    for (const Case& c : cases) EXPECT_EQ(typeForPath(c.path, c.base), c.expected) << c.path;
}

TEST(ClipboardTypes, HierarchyAndSubTypes) {
    // Each row reads type, ancestor, result. A type counts as its own ancestor, even NoType, and
    // the relation runs one way: PackedFolder is a ZipArchive, not the reverse.
    const std::tuple<Type, Type, bool> ancestry[] = {
        {Tuning, Text, true},  {Product, Text, true},          {PackedFolder, ZipArchive, true},
        {ZipArchive, PackedFolder, false}, {NoType, NoType, true}, {NKSSynthPreset, Preset, true},
        {NKSSynthPreset, NoType, false},   {ModulePreset, Patch, false},
    };
    for (const auto& [type, ancestor, expected] : ancestry)
        EXPECT_EQ(isTypeOf(type, ancestor), expected) << type << " " << ancestor;
    // NoType as the ancestor merely yields false, but as the type, against anything but itself, it
    // throws.
    EXPECT_THROW(isTypeOf(NoType, Text), std::out_of_range);

    using V = std::vector<Type>;
    EXPECT_EQ(subTypes(Patch, false), (V{ZKaPreset, VST2Preset, VST3Preset, AudioUnitPreset, NKSSynthPreset, NKSEffectPreset}));
    // With true the descent goes on below the direct children, level by level. NKSSynthPreset sits
    // under both Patch and NKSPreset, yet is listed once.
    EXPECT_EQ(subTypes(Preset, true), (V{Patch, ModulePreset, NativePatch, ZKaPreset, VST2Preset, VST3Preset,
                                         AudioUnitPreset, NKSPreset, NKSSynthPreset, NKSEffectPreset}));
    EXPECT_EQ(subTypes(Text, false),
              (V{Tuning, ZKMScript, Product, SubProduct, ShortModuleType, FolderDBPath, ShortModuleName, Favourites, SVGImage}));
    EXPECT_EQ(subTypes(Private, true), (V{Product, SubProduct, ShortModuleType, FolderDBPath, ShortModuleName}));
    EXPECT_EQ(subTypes(NKSPreset, false), (V{NKSSynthPreset, NKSEffectPreset}));
    EXPECT_TRUE(subTypes(NoType, true).empty());

    EXPECT_EQ(typeForPresetRoot(""), NoType);
    // The root is compared with its case: "main" is the whole patch, while "Main" is taken for a
    // module's name like "Filter".
    EXPECT_EQ(typeForPresetRoot("main"), Patch);
    EXPECT_EQ(typeForPresetRoot("Main"), ModulePreset);
    EXPECT_EQ(typeForPresetRoot("Tuning"), Tuning);
    EXPECT_EQ(typeForPresetRoot("Filter"), ModulePreset);
    EXPECT_EQ(typeInfo(NKSEffectPreset).name, "NKS Effekt Preset");

    EXPECT_EQ(fmt::format("{}", std::optional<std::string>("/tmp/x")), "/tmp/x");
    EXPECT_EQ(fmt::format("'{}'", std::optional<std::string>()), "'[std::nullopt]'");
}

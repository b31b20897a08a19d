// velorin-info: prints the product's identity, where its log goes and the
// product folders it resolves on this machine (looked up without creating
// anything).
#include <cstdio>
#include <string>

#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/files/OX_MacUtils.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

struct Kind {
    int kind;
    const char* name;
};

const Kind kKinds[] = {
    {OX_FolderKind::ProductData, "ProductData"},   {OX_FolderKind::AudioPresets, "AudioPresets"},
    {OX_FolderKind::Modules, "Modules"},           {OX_FolderKind::NKSPresets, "NKSPresets"},
    {OX_FolderKind::MetaAssignment, "MetaAssignment"}, {OX_FolderKind::Tunefiles, "Tunefiles"},
    {OX_FolderKind::CCMaps, "CCMaps"},             {OX_FolderKind::Library, "Library"},
    {OX_FolderKind::MakerSupport, "MakerSupport"}, {OX_FolderKind::VSTPlugins, "VSTPlugins"},
    {OX_FolderKind::AUComponents, "AUComponents"}, {OX_FolderKind::Desktop, "Desktop"},
    {OX_FolderKind::Documentation, "Documentation"}, {OX_FolderKind::Downloads, "Downloads"},
    {OX_FolderKind::PresetDatabase, "PresetDatabase"}, {OX_FolderKind::Wavetables, "Wavetables"},
    {OX_FolderKind::NKSPreviews, "NKSPreviews"},   {OX_FolderKind::UserLibrary, "UserLibrary"},
    {OX_FolderKind::NIServiceCenter, "NIServiceCenter"}, {OX_FolderKind::Backups, "Backups"},
    {OX_FolderKind::Receipts, "Receipts"},         {OX_FolderKind::Themes, "Themes"},
    {OX_FolderKind::Locale, "Locale"},             {OX_FolderKind::MIDIPrograms, "MIDIPrograms"},
    {OX_FolderKind::Samples, "Samples"},
};

std::string show(const OX_OptionalPath& p) { return p ? p->string() : std::string("(none)"); }

}  // namespace

int main() {
    std::printf("Velorin %s\n", VELORIN_VERSION);
    std::printf("a polyphonic modular software synthesizer\n");
    std::printf("system:   %s\n", OX_FilesystemSupport::osVersionString().c_str());
    const std::string language = OX_MacUtils::languageCode();
    std::printf("language: %s\n", language.empty() ? "(none)" : language.c_str());

    const OX_ProductInfo product = makeProductInfo("Velorin " VELORIN_VERSION, "z-ka", "Velorin", "Velorin");
    std::printf("\nproduct folders (user domain | machine domain):\n");
    for (const Kind& k : kKinds) {
        const auto user = SFindDirectoryForProduct(k.kind, OX_FolderDomain::User, &product, OX_FolderCreate::PathOnly);
        const auto machine =
            SFindDirectoryForProduct(k.kind, OX_FolderDomain::Local, &product, OX_FolderCreate::PathOnly);
        std::printf("  %2d %-16s %s | %s\n", k.kind, k.name, show(user).c_str(), show(machine).c_str());
    }
    std::printf("  module presets of Osc1: %s\n",
                show(SFindModuleDirectory(OX_FolderDomain::User, "z-ka", "Velorin", "Velorin", "Osc1",
                                          OX_FolderCreate::PathOnly))
                    .c_str());
    std::printf("  temporary folder:       %s\n", getTempDirectory().c_str());

    std::fflush(stdout);
    OX_STD::print("velorin-info: log started");
    return 0;
}

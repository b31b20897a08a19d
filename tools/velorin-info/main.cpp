// velorin-info: prints the product's identity, where its log goes and the
// product folders it resolves on this machine (looked up without creating
// anything).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ToolKit.h"

#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/files/OX_MacUtils.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/std/OX_Desktop.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// The number is kept beside its text because the listing prints both; the number is also what the
// folder lookup takes.
struct Kind {
    int kind;
    const char* name;
};

// The order here is the order of the listing, and a kind without a row is not printed.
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

// Returns a string by value, so a caller may use c_str() on it only within the same full
// expression, as the fprintf calls below do. An empty optional becomes "(none)".
std::string show(const OX_OptionalPath& p) { return p ? p->string() : std::string("(none)"); }

}  // namespace

int main(int argc, char** argv) {
    std::string logPath;
    bool verbose = false;
    velorin_tool::Options options("velorin-info", "[options]",
                                  "Prints Velorin's identity, where its log goes and the product folders it\n"
                                  "resolves on this machine (nothing is created).");
    options.text("--log", "FILE", "the framework's log (default ~/.local/state/velorin/velorin-info.log)", &logPath);
    options.flag("--verbose", "also show the framework's log on standard error", &verbose);
    int exitCode = velorin_tool::kExitOk;
    // A false return ends the run with whatever code parse left in exitCode, before a log is
    // opened or a folder looked up.
    if (!options.parse(argc, argv, stdout, stderr, &exitCode)) return exitCode;
    // An empty value given to --log is treated like a missing one: the default path is used.
    if (logPath.empty()) logPath = velorin_tool::defaultLogPath("velorin-info");
    velorin_tool::EngineLog log;
    std::string error;
    if (!log.open(logPath, verbose, &error)) {
        std::fprintf(stderr, "velorin-info: %s\n", error.c_str());
        return velorin_tool::kExitFailed;
    }
    // The report goes to the stream the log object hands out, so it is fetched only once open()
    // has succeeded.
    FILE* out = log.out();

    std::fprintf(out, "Velorin %s\n", VELORIN_VERSION);
    std::fprintf(out, "a polyphonic modular software synthesizer\n");
    std::fprintf(out, "system:   %s\n", OX_FilesystemSupport::osVersionString().c_str());
    const std::string language = OX_MacUtils::languageCode();
    std::fprintf(out, "language: %s\n", language.empty() ? "(none)" : language.c_str());
    // The product's log goes to a "Velorin.log" on the desktop, or into a
    // "z-ka-log" entry there, else to standard error (this tool's log file).
    OX_STD::print("velorin-info: log started");
    // An empty desktop path skips both lookups below and leaves standard error as the answer. The
    // error_code form of exists() returns false instead of throwing, so a path that cannot be
    // examined counts as absent and the next choice is tried.
    const std::string desktop = OX_STD::userDesktopFolder();
    std::error_code ec;
    std::string destination = "standard error (for this tool: " + logPath + ")";
    if (!desktop.empty() && std::filesystem::exists(desktop + "/Velorin.log", ec))
        destination = desktop + "/Velorin.log";
    else if (!desktop.empty() && std::filesystem::exists(desktop + "/z-ka-log", ec))
        destination = desktop + "/z-ka-log/Velorin.log";
    std::fprintf(out, "log:      %s\n", destination.c_str());
    // In a host the plug-in keeps a log file of its own (OX_HostedLog.h).
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    // Only absolute paths count; an unset, empty or relative variable falls through to the next
    // choice. With XDG_STATE_HOME=state and HOME=/home/u the result is /home/u/.local/state; with
    // neither usable, the text keeps a literal ~, which is fine because it is only printed.
    const std::string stateFolder = state && *state == '/' ? std::string(state)
                                    : home && *home == '/' ? std::string(home) + "/.local/state"
                                                           : std::string("~/.local/state");
    std::fprintf(out, "plug-in log in a host: %s/velorin/Velorin-<host process>.log (VELORIN_LOG=stderr: standard error)\n",
                 stateFolder.c_str());

    // The first argument is joined by the preprocessor's neighbour, literal concatenation, so
    // VELORIN_VERSION has to be a string literal.
    const OX_ProductInfo product = makeProductInfo("Velorin " VELORIN_VERSION, "z-ka", "Velorin", "Velorin");
    std::fprintf(out, "\nproduct folders (user domain | machine domain):\n");
    for (const Kind& k : kKinds) {
        // Both domains are asked with PathOnly, which keeps the promise in the help text that
        // nothing is created. A new lookup here needs the same argument.
        const auto user = SFindDirectoryForProduct(k.kind, OX_FolderDomain::User, &product, OX_FolderCreate::PathOnly);
        const auto machine =
            SFindDirectoryForProduct(k.kind, OX_FolderDomain::Local, &product, OX_FolderCreate::PathOnly);
        std::fprintf(out, "  %2d %-16s %s | %s\n", k.kind, k.name, show(user).c_str(), show(machine).c_str());
    }
    std::fprintf(out, "  module presets of Osc1: %s\n",
                 show(SFindModuleDirectory(OX_FolderDomain::User, "z-ka", "Velorin", "Velorin", "Osc1",
                                           OX_FolderCreate::PathOnly))
                     .c_str());
    std::fprintf(out, "  temporary folder:       %s\n", getTempDirectory().c_str());
    // Flushed while log, which supplied the stream, still exists; it is destroyed when main
    // returns.
    std::fflush(out);
    return 0;
}

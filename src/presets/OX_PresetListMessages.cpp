/*
 * Builds the texts of the preset lists' message boxes and shows them through the host. Translation
 * comes before filling, so the lookup key stays a constant template whatever path or name goes in.
 * Without a host, texts stay untranslated and no box appears.
 */
#include "presets/OX_PresetListMessages.h"

#include <fmt/args.h>
#include <fmt/format.h>

#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetsLog.h"

namespace MPL_detail {

const char* const kPermissionText = "Sorry, this didn't work.\nPlease check your permissions or contact z-ka support.";

std::string fillTemplate(OX_PresetListHost* host, const std::string& text,
                         const std::vector<std::pair<const char*, std::string>>& values) {
    fmt::dynamic_format_arg_store<fmt::format_context> args;
    for (const auto& [name, value] : values) args.push_back(fmt::arg(name, value));
    const std::string translated = host ? host->translate(text) : text;
    try {
        // The template is only known at run time, so a mismatch throws here: a translation with
        // "{pfad}" finds no argument "path" and lands in the catch below.
        return fmt::vformat(translated, args);
    } catch (const fmt::format_error& e) {
        OX_PresetsLog::format("ERROR: cannot fill '{}': {}", translated, e.what());
        try {
            return fmt::vformat(text, args);
        } catch (const fmt::format_error&) {
            // Last resort: the placeholders stay visible.
            return text;
        }
    }
}

std::string permissionText(OX_PresetListHost* host) {
    return host ? host->translate(kPermissionText) : std::string(kPermissionText);
}

void showError(OX_PresetListHost* host, const char* title, const std::string& text) {
    if (host) host->showMessageBoxWithButtons(host->translate(title), text, {"OK"}, 4);
}

namespace {
const char* const kReadOnlyTitle = "Preset Database is read-only";
// "{path}" must match the argument name given in showReadOnlyDatabase.
const char* const kReadOnlyText =
    "The preset database '{path}' can only be read. Presets can be browsed and loaded, but favourite marks, tags and "
    "searches are not stored. Please fix its permissions, then restart.";
}  // namespace

void showReadOnlyDatabase(OX_PresetListHost* host, const std::string& path) {
    // showError translates only the title, so the text is translated once.
    showError(host, kReadOnlyTitle, fillTemplate(host, kReadOnlyText, {{"path", path}}));
}

}  // namespace MPL_detail

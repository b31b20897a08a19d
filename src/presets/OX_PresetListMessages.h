#pragma once
// The message boxes the preset lists show: texts translated through the
// editor, then filled with their named values.
#include <string>
#include <utility>
#include <vector>

class OX_PresetListHost;

namespace MPL_detail {

extern const char* const kPermissionText;

// A template translated first, then filled with named values ("{filename}");
// a translation that does not fit its values falls back to the original.
std::string fillTemplate(OX_PresetListHost* host, const std::string& text,
                         const std::vector<std::pair<const char*, std::string>>& values);
// The permission failure text, translated.
std::string permissionText(OX_PresetListHost* host);
// An error box (OK, critical): the title translated, the text shown as given.
void showError(OX_PresetListHost* host, const char* title, const std::string& text);
// The box that says the preset database at `path` can only be read.
void showReadOnlyDatabase(OX_PresetListHost* host, const std::string& path);

}  // namespace MPL_detail

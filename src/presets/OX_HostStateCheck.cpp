#include "presets/OX_HostStateCheck.h"

#include <cstring>
#include <optional>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "presets/OX_PresetFileType.h"

namespace OX_HostState {

namespace {

// The patch reader compares at most this much of a product name.
constexpr size_t kProductCharacters = 32;

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool holdsModuleSection(std::string_view text) {
    for (size_t line = 0; line < text.size();) {
        size_t end = text.find_first_of("\r\n", line);
        if (end == std::string_view::npos) end = text.size();
        // The reader leaves blanks out of a line: "  #cm = Osc1" is a section.
        size_t at = line;
        std::string key;
        for (; at < end && key.size() <= 3 && text[at] != '='; ++at)
            if (!blank(text[at])) key += text[at];
        if (key == "#cm" && at < end && text[at] == '=') {
            for (++at; at < end && blank(text[at]); ++at) {
            }
            if (at < end) return true;
        }
        line = end + 1;
    }
    return false;
}

bool holdsReadablePatch(OX_AudioMan& engine, std::string_view state, std::string* why) {
    std::string_view text = state.substr(0, state.find('\0'));
    const std::optional<std::string> product = OX_Parser::patchHeaderProduct(text);
    if (!product) {
        if (why) *why = "it holds no patch (no product line \"#OX=\")";
        return false;
    }
    const std::string name = product->substr(0, kProductCharacters);
    const OX_ProcessDescription* description = engine.getProcessDescription();
    const std::string own = description
                                ? std::string(description->productName, strnlen(description->productName, kProductCharacters))
                                : std::string();
    if (name != own && !engine.findPresetAdapter(name.c_str())) {
        if (why) *why = "it is a patch of another product (\"" + OX_STD::printableName(name) + "\")";
        return false;
    }
    // A patch names its modules in sections; a text without one would load
    // as the default patch.
    text.remove_prefix(OX_Parser::patchBodyStart(text));
    if (!holdsModuleSection(text)) {
        if (why) *why = "nothing in it is recognised (no module section \"#cm=\")";
        return false;
    }
    return true;
}

}  // namespace OX_HostState

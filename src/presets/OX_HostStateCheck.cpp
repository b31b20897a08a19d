#include "presets/OX_HostStateCheck.h"

#include <cstring>
#include <optional>

#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_PatchReport.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "presets/OX_PresetFileType.h"

namespace OX_HostState {

namespace {

// The patch reader compares at most this much of a product name.
constexpr size_t kProductCharacters = 32;

bool blank(char c) { return c == ' ' || c == '\t'; }

// Whether a line of the text gives a record number to a complex parameter
// of its section's module: the record then lives in the binary section.
bool referencesRecords(OX_AudioMan& engine, std::string_view text) {
    OX_ParameterInterface* core = engine.getParameterCore();
    ParamInfo* table = core ? core->getParamInfoTable() : nullptr;
    const int32_t count = table ? engine.getNumParameters(false) : 0;
    int32_t module = -1;
    for (size_t line = 0; line < text.size();) {
        size_t end = text.find_first_of("\r\n", line);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(line, end - line);
        line = end + 1;
        const size_t equals = l.find('=');
        if (equals == std::string_view::npos) continue;
        std::string key;
        for (const char c : l.substr(0, equals))
            if (!blank(c)) key += c;
        std::string_view value = l.substr(equals + 1);
        while (!value.empty() && blank(value.front())) value.remove_prefix(1);
        while (!value.empty() && blank(value.back())) value.remove_suffix(1);
        if (key == "#cm") {
            module = engine.findModuleIndex(std::string(value).c_str());
            continue;
        }
        if (module < 0 || key.empty() || key[0] == '#' || value.empty()) continue;
        if (value.find_first_not_of("0123456789") != std::string_view::npos) continue;
        for (int32_t i = 0; i < count; ++i)
            if (table[i].moduleId == module && table[i].baseKind() == ParamInfo::kComplex &&
                table[i].matchesShortName(key.c_str()))
                return true;
    }
    return false;
}

}  // namespace

size_t olderPrefixBytes(std::string_view state) {
    return state.size() > 4 && state.substr(0, state.find('\0')).size() < 5 ? 4 : 0;
}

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
    // A state cut short, or with a binary section that does not match its
    // check line, is refused whole (see the header).
    const size_t body = OX_Parser::patchBodyStart(state.substr(0, state.find('\0')));
    switch (findPatchSection(state.data(), state.size(), body)) {
        case OX_PatchSection::kWhole: return true;
        case OX_PatchSection::kCutShort:
            if (why) *why = "it was cut short (its binary section's check line is missing)";
            return false;
        case OX_PatchSection::kDamaged:
            if (why) *why = "it is damaged (its binary section does not match its check line)";
            return false;
        case OX_PatchSection::kNone: break;
    }
    if (olderFormRecordBytes(state.data(), state.size(), body) == 0 && name == own && referencesRecords(engine, text)) {
        if (why) *why = "it was cut short (its binary section is missing)";
        return false;
    }
    return true;
}

}  // namespace OX_HostState

/*
 * Extracts descriptive fields from the meta block of a patch text and writes them, with the patch
 * itself as plug-in state, into an NKS_Data. The fields are collected first, then categories,
 * features and characters are turned into types and modes by the mapping, and the results are
 * sorted, made unique and cut down to the known vocabulary. Only after the identity check passes
 * is the data object touched, so a refused preset leaves it unchanged. The text helpers work on
 * their arguments alone and share no state.
 */
#include "nks/NKS_PresetConverter.h"

#include <fmt/format.h>

#include <algorithm>

#include "OrvexFrame/std/OX_StringUtils.h"
#include "presets/tags/NKS_TypeTables.h"
#include "presets/tags/OX_Tags.h"

namespace {

// Categories are split with dropEmpty off, since a part's position tells type from sub-type;
// feature and character lists have no such positions and drop empty entries.
std::vector<std::string> splitTrimmed(const std::string& text, char separator, bool dropEmpty) {
    return OX_STD::trimStrings(OX_STD::splitEscaped(text, separator, '\\', true), true, dropEmpty);
}

// A lone CR, and each CR of a run of them, becomes LF; CR LF and LF CR stay.
void normaliseLineEnds(std::string& text) {
    // Remembers an LF that stood in the input, not one made from a CR. In CR CR the first becomes
    // LF, and without this distinction the second would look like the end of an LF CR pair and
    // stay.
    bool previousWasOriginalLF = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // In CR CR LF the first CR is converted and the second belongs to the pair, giving LF
            // CR LF.
            const bool nextIsLF = i + 1 < text.size() && text[i + 1] == '\n';
            if (!nextIsLF && !previousWasOriginalLF) {
                text[i] = '\n';
                previousWasOriginalLF = false;
                continue;
            }
        }
        previousWasOriginalLF = text[i] == '\n';
    }
}

}  // namespace

void NKS_PresetConverter::replaceAll(std::string& text, const std::string& search, const std::string& replacement) {
    // An empty search text is found at every position, so the loop would insert without end.
    if (search.empty()) return;
    // Continues behind the inserted text, so a replacement that contains the search text is not
    // replaced again: "a" to "aa" ends after one pass.
    for (size_t at = text.find(search); at != std::string::npos; at = text.find(search, at + replacement.size())) {
        text.replace(at, search.size(), replacement);
    }
}

// The three known escapes go first; the loop drops the backslash of whatever escapes are left, and
// would turn "\n" into a plain "n" if it ran before them.
void NKS_PresetConverter::unescape(std::string& text) {
    replaceAll(text, "\\r", "\r");
    replaceAll(text, "\\n", "\n");
    replaceAll(text, "\\t", "\t");
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[++i];
            continue;
        }
        out += text[i];
    }
    text = std::move(out);
}

// Works in three steps: find the marker, find the key behind it, take the quoted text behind the
// key. Bank:'Pads' with the key "Bank:" gives Pads. A failure at any step gives an empty string,
// which callers cannot tell from an empty value.
std::string NKS_PresetConverter::getMetaValue(const char* key, const char* text) {
    if (!key || !text) return {};
    int marker = OX_STD::findString("@meta", text);
    if (marker < 0) marker = OX_STD::findString("@Meta", text);
    if (marker < 0) return {};
    const char* from = text + marker;
    // Searching from the marker keeps key text that stands earlier in the patch from matching.
    const int at = OX_STD::findString(key, from);
    if (at < 0) return {};
    const char* p = from + at + std::char_traits<char>::length(key);
    while (*p && static_cast<signed char>(*p) < '!') ++p;
    // Only blanks and bytes outside ASCII, which are negative as signed char, may stand between
    // key and quote; the loop above has skipped them.
    if (*p != '\'') return {};
    const char* start = ++p;
    // Up to the next quote that no backslash escapes; unterminated gives nothing.
    for (; *p; ++p)
        if (*p == '\'' && (p == start || p[-1] != '\\')) return std::string(start, p);
    return {};
}

std::vector<NKS_StringPair> NKS_PresetConverter::parseCategories(const std::string& text, int kind,
                                                                 const std::string& presetName) {
    std::vector<NKS_StringPair> pairs;
    for (const std::string& entry : splitTrimmed(text, ',', false)) {
        const std::vector<std::string> parts = splitTrimmed(entry, ':', false);
        if (parts.empty()) continue;
        if (kind == 0) {
            // Parts after the second are ignored: "A:B:C" gives the pair A, B.
            pairs.emplace_back(parts[0], parts.size() > 1 ? parts[1] : std::string());
        } else if (kind == 1) {
            // Exactly two different parts: "A:B" passes, while "A", "A:A" and "A:B:C" are skipped
            // with the warning.
            if (parts.size() == 2 && parts[0] != parts[1]) {
                pairs.emplace_back(parts[0], parts[1]);
            } else {
                NKS_log(fmt::format("Warning: NKSFX Export for preset '{}' skips unallowed Category Tag '{}' without "
                                    "Sub-Tag.",
                                    presetName, parts[0]));
            }
        }
    }
    return pairs;
}

bool NKS_PresetConverter::convert(NKS_Data* data, PresetInfo info, const char* text, size_t length,
                                  const std::shared_ptr<const OX_Tags::Description>& description) {
    if (!description) return false;
    // A description without a mapping passes null on, and the other overload answers false.
    return convert(data, std::move(info), description->getNKSMapping(), text, length, description.get());
}

// `info` is taken by value because the preset's bank is appended to its bank chain, which must not
// reach the caller's copy.
bool NKS_PresetConverter::convert(NKS_Data* data, PresetInfo info, const NKS_Mapping* mapping, const char* text,
                                  size_t length, const OX_Tags::Description* description) {
    if (!data) {
        NKS_log("NKS_PresetConverter error, NKS_DATA pointer is NULL)");
        return false;
    }
    if (!mapping || !description) return false;
    const int kind = description->NKSKind;
    const int version = description->NKSVersion;
    // The mapping's predefined types and modes are the starting set; they go through the same
    // sorting and vocabulary filter as those found by tags.
    std::vector<NKS_StringPair> types = mapping->getPreDefinedTypes();
    std::vector<std::string> modes = mapping->getPreDefinedModes();

    // The meta search reads a zero-terminated text; an empty one reads nothing.
    std::string patch(text ? text : "", text ? length : 0);
    // Takes off one final zero if the length counted it. `source` below points into this string,
    // so it must not be modified from here on.
    if (!patch.empty() && patch.back() == '\0') patch.pop_back();
    const char* source = patch.c_str();

    const std::string bank = getMetaValue("Bank:", source);
    // The bank counts towards the limit of three entries checked below: a chain that comes in with
    // three and gains a bank is refused.
    if (!bank.empty()) info.bankChain.push_back(bank);
    const std::string author = getMetaValue("Author:", source);
    std::string comment = getMetaValue("Description:", source);
    NKS_log(NKS_formatString("description %s", comment.c_str()));
    // Unescaping comes after the value was cut out, as getMetaValue needs the backslashes to tell
    // an escaped quote from the closing one.
    unescape(comment);
    std::string usage = getMetaValue("Usage:", source);
    NKS_log(NKS_formatString("usage %s", usage.c_str()));
    unescape(usage);
    // Puts an empty line between description and usage; without a description the usage starts the
    // comment.
    if (!comment.empty()) comment += "\n\n";
    comment += usage;
    // Has to follow unescape, which can itself produce CR characters from "\r".
    normaliseLineEnds(comment);

    std::vector<NKS_StringPair> categories;
    const std::string categoryText = getMetaValue("Categories:", source);
    if (!categoryText.empty()) categories = parseCategories(categoryText, kind, info.name);
    else NKS_log("ALERT! NKS Preset Without Categories");
    const std::string featureText = getMetaValue("Features:", source);
    const std::vector<std::string> features =
        featureText.empty() ? std::vector<std::string>() : splitTrimmed(featureText, ',', true);
    const std::string characterText = getMetaValue("Character:", source);
    const std::vector<std::string> characters =
        characterText.empty() ? std::vector<std::string>() : splitTrimmed(characterText, ',', true);

    for (const NKS_StringPair& category : categories) {
        // Each category is looked up together with the full feature and character lists, so one
        // category can give several types.
        const auto found = mapping->typesForCategory(category, features, characters, *description);
        types.insert(types.end(), found.begin(), found.end());
    }
    // std::unique removes only neighbouring duplicates, hence the sort.
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    // Drops pairs that this kind and version do not know, before the test for an empty list
    // decides on the fallback type.
    types.erase(std::remove_if(types.begin(), types.end(),
                               [&](const NKS_StringPair& t) { return !NKS_isKnownTypePair(t.first, t.second, kind, version); }),
                types.end());

    for (const std::string& feature : features) {
        const auto found = mapping->modesForFeature(feature, {}, characters, *description);
        modes.insert(modes.end(), found.begin(), found.end());
    }
    for (const NKS_StringPair& category : categories) {
        const auto found = mapping->modesForCategory(category, features, characters, *description);
        modes.insert(modes.end(), found.begin(), found.end());
    }
    for (const std::string& character : characters) {
        const auto found = mapping->modesForCharacter(character, {}, characters, *description);
        modes.insert(modes.end(), found.begin(), found.end());
    }
    // A patch that uses aftertouch is offered as such, once, where the
    // vocabulary knows the term.
    if (patch.find("AT = ") != std::string::npos) modes.push_back("Poly Aftertouch");
    // Comes after the aftertouch entry, so that one too is merged with an equal mode and dropped
    // where the vocabulary lacks it.
    std::sort(modes.begin(), modes.end());
    modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
    modes.erase(std::remove_if(modes.begin(), modes.end(),
                               [&](const std::string& m) { return !NKS_isKnownTerm(m, kind, version); }),
                modes.end());

    // Only an instrument falls back on an instrument type.
    if (types.empty() && kind == 0) types.emplace_back("Synth Misc", "");

    // Tested with the bank already appended, and before the first write to `data`.
    const bool identity = !info.name.empty() && !info.vendor.empty() &&
                          (info.deviceType == "INST" || info.deviceType == "FX") && !info.bankChain.empty() &&
                          info.bankChain.size() <= 3 && !info.bankChain[0].empty();
    if (!identity) return false;

    data->setSoundInfoString(&SoundInfoChunkProperty::Name, info.name);
    data->setSoundInfoString(&SoundInfoChunkProperty::Vendor, info.vendor);
    data->setSoundInfoString(&SoundInfoChunkProperty::DeviceType, info.deviceType);
    for (const std::string& entry : info.bankChain) {
        // The chain ends at its first empty entry; the identity check has made sure that entry 0
        // is not empty.
        if (entry.empty()) break;
        data->addBankChainEntry(entry);
    }
    if (!author.empty()) data->setSoundInfoString(&SoundInfoChunkProperty::Author, author);
    if (!comment.empty()) data->setSoundInfoString(&SoundInfoChunkProperty::Comment, comment);
    for (const NKS_StringPair& t : types) {
        if (t.second.empty()) data->addType(t.first);
        else data->addType(t.first, t.second);
    }
    for (const std::string& m : modes) data->addMode(m);
    // The state is the caller's own bytes, including a final zero that `length` counts, not the
    // trimmed copy used for the search. A null text stores zero bytes.
    data->setPluginState(reinterpret_cast<const uint8_t*>(text ? text : ""), text ? length : 0);
    return true;
}

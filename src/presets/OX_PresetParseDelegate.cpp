/*
 * Turns the parser's callbacks for one patch file into author, usage, description, bank and tag
 * IDs on the scan entry. beginKey picks the target through fieldKind, tagValue may narrow a tag
 * category to a sub-group, and value then stores a text or hands the tag to addTag. That order
 * matters: value throws while no key has been begun, and tagValue checks its key against the
 * category beginKey resolved.
 */
#include "presets/OX_PresetParseDelegate.h"

#include <boost/filesystem/path.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "OrvexFrame/std/OX_StringUtils.h"
#include "presets/OX_PresetMetaRewrite.h"
#include "presets/OX_PresetsLog.h"
#include "presets/OX_TagsDatabase.h"

namespace OX_Presets {

void PresetParseDelegate::favouritesCount(int) {
    throw std::runtime_error("favourties can't be defined in presets");
}

void PresetParseDelegate::beginKey(std::string_view key) {
    // The flags are cleared for each key because the IDs keep their old numbers; otherwise a
    // sub-group of the previous key would catch this key's tags.
    categoryFound = false;
    subGroupFound = false;
    if (key == "Author") fieldKind = 1;
    else if (key == "Usage") fieldKind = 2;
    else if (key == "Description") fieldKind = 3;
    else if (key == "Bank") fieldKind = 4;
    else {
        // Set before the lookup, so a value under an unknown category still reaches addTag instead
        // of throwing.
        fieldKind = 5;
        std::tie(categoryID, categoryFound) = OX_Tags::findTagGroupID(db, &description, key, 0, false);
        if (!categoryFound)
            OX_PresetsLog::printf("error: tag-category %s not in definition file!\n", std::string(key).c_str());
    }
}

void PresetParseDelegate::tagValue(std::string_view key, std::string_view group, std::optional<std::string_view>) {
    const auto [keyGroup, found] = OX_Tags::findTagGroupID(db, &description, key, 0, false);
    if (found && keyGroup != categoryID) throw std::runtime_error("error: tag list category set to different category");
    if (!found)
        OX_PresetsLog::printf("error: tag list has not tag-category with name %s requested by %s\n",
                              std::string(key).c_str(), std::string(group).c_str());
    // When the key resolves to nothing, the category from beginKey serves as the parent.
    std::tie(subGroupID, subGroupFound) =
        OX_Tags::findTagGroupID(db, &description, group, found ? keyGroup : categoryID, categoryFound);
}

void PresetParseDelegate::value(std::string_view key, std::string_view group, std::string_view v,
                                std::optional<std::string_view>, int encoding) {
    if (fieldKind >= 1 && fieldKind <= 4) {
        // Decoding comes before unescaping: in some double-byte code pages a character's second
        // byte equals a backslash.
        std::string text = unescapeMetaText(OX_STD::codepageToUtf8(v.data(), v.size(), encoding));
        switch (fieldKind) {
            case 1:
                entry->author = std::move(text);
                // The empty-value folder's display name is stored as empty, so it never becomes an
                // author of its own.
                if (entry->author == "[no Author]") {
                    OX_PresetsLog::printf("[unknown] author name found.");
                    entry->author.clear();
                }
                break;
            case 2: entry->use = std::move(text); break;
            case 3: entry->desc = std::move(text); break;
            default:
                entry->bank = std::move(text);
                if (entry->bank == "[no Bank]") {
                    OX_PresetsLog::printf("[no bank] bank name found.");
                    entry->bank.clear();
                }
                break;
        }
        return;
    }
    if (fieldKind == 5) {
        addTag(key, group, v);
        return;
    }
    throw std::runtime_error("no tag type set");
}

void PresetParseDelegate::addTag(std::string_view key, std::string_view group, std::string_view rawText) {
    // Tag names are written escaped, as the texts are (a quote must not end
    // the value); a name without escapes reads as it stands.
    const std::string name = unescapeMetaText(rawText);
    const std::string_view text = name;
    int64_t target = 0;
    // A tag whose sub-group is unknown is looked up in the category itself; with neither found it
    // is skipped and not counted as dropped.
    if (subGroupFound) target = subGroupID;
    else if (categoryFound) target = categoryID;
    else return;
    auto [tagID, found] = OX_Tags::findTagID(db, text, target);
    if (!found) {
        if (const OX_Tags::Group* g = description.findGroup(target)) {
            if (const OX_Tags::Tag* t = g->findTagByAltName(std::string(text), &std::strcmp)) {
                tagID = t->tagID;
                found = true;
            }
        }
    }
    // Key "A", group "B" and tag "C" give "A:B:C"; without a group, "A:C".
    std::string tagText = std::string(key) + ":";
    if (!group.empty()) tagText += std::string(group) + ":";
    tagText += text;
    if (!found) {
        if (droppedTags) ++(*droppedTags)[tagText];
        return;
    }
    // Two spellings can reach one ID through the alternative names, so IDs are compared, not
    // texts.
    if (std::find(entry->tags.begin(), entry->tags.end(), tagID) != entry->tags.end()) {
        OX_PresetsLog::format("Tag '{}' found twice in meta data of '{}/{}'. Will merge tags in database.", tagText,
                              entry->dbPath, boost::filesystem::path(entry->filePath).filename().string());
        return;
    }
    entry->tags.push_back(tagID);
}

}  // namespace OX_Presets

/*
 * Keeps the NKS mapping in ordered maps and answers lookups from them. Both the add methods and
 * the lookups first pass a copy of the caller's text through NKS_resolveCategory or NKS_resolveTag
 * and use the result as the key, so an entry is found again only if both sides resolve to the same
 * names. A failed resolve ends the call without an error: an addition is dropped and a lookup
 * returns an empty list. Lists keep the order in which entries were added, duplicates included.
 */
#include "presets/tags/NKS_DefaultMapping.h"

#include <algorithm>
#include <cstring>

#include "presets/tags/NKS_TypeTables.h"
#include "presets/tags/OX_Tags.h"

namespace {

// Serves the type maps and the mode maps alike, as the element type of out is taken from the map.
// What out already holds stays in front, which lets typesForCategory join two lists.
template <class Map, class Key>
void appendFound(const Map& map, const Key& key, std::vector<typename Map::mapped_type::value_type>& out) {
    // The lookups are const, so operator[] is not possible here; find also avoids leaving empty
    // lists behind for unknown keys.
    const auto it = map.find(key);
    if (it != map.end()) out.insert(out.end(), it->second.begin(), it->second.end());
}

}  // namespace

// Returns the types valid for every sound of the category first, then either the mono or the poly
// ones, never both. The third list is not used.
std::vector<NKS_StringPair> NKS_DefaultMapping::typesForCategory(const NKS_StringPair& category,
                                                                 const std::vector<std::string>& features,
                                                                 const std::vector<std::string>&,
                                                                 const OX_Tags::Description& description) const {
    std::vector<NKS_StringPair> result;
    NKS_StringPair key = category;
    const OX_Tags::Group* featuresGroup = description.findGroupByName(kFeaturesGroup, &std::strcmp);
    if (!NKS_resolveCategory(key.first, key.second, description)) return result;
    appendFound(categoryTypes, key, result);
    // A changeable copy, because NKS_resolveTag may replace it with the description's own
    // spelling, and that spelling is what is searched for in features.
    std::string mono = "Mono";
    // The caller's features are compared exactly and are not resolved, so they must already use
    // the description's names. If the description has no such tag the search is skipped and the
    // poly types are used.
    if (NKS_resolveTag(mono, featuresGroup) && std::find(features.begin(), features.end(), mono) != features.end()) {
        appendFound(monoCategoryTypes, key, result);
        return result;
    }
    // Poly is the fallback: a category with no mention of "Mono" in its features ends here.
    appendFound(polyCategoryTypes, key, result);
    return result;
}

// The mode depends on the category pair alone; the feature and character lists are there to fit
// the interface.
std::vector<std::string> NKS_DefaultMapping::modesForCategory(const NKS_StringPair& category,
                                                              const std::vector<std::string>&,
                                                              const std::vector<std::string>&,
                                                              const OX_Tags::Description& description) const {
    std::vector<std::string> result;
    NKS_StringPair key = category;
    if (NKS_resolveCategory(key.first, key.second, description)) appendFound(categoryModes, key, result);
    return result;
}

// Looks up one feature per call, so a caller with several features has to join the results itself.
std::vector<std::string> NKS_DefaultMapping::modesForFeature(const std::string& feature,
                                                             const std::vector<std::string>&,
                                                             const std::vector<std::string>&,
                                                             const OX_Tags::Description& description) const {
    std::vector<std::string> result;
    std::string key = feature;
    if (NKS_resolveTag(key, description.findGroupByName(kFeaturesGroup, &std::strcmp)))
        appendFound(featureModes, key, result);
    return result;
}

// Works like modesForFeature, but resolves in the "Character" group and reads a separate map, so
// the same text may be both a feature and a character.
std::vector<std::string> NKS_DefaultMapping::modesForCharacter(const std::string& character,
                                                               const std::vector<std::string>&,
                                                               const std::vector<std::string>&,
                                                               const OX_Tags::Description& description) const {
    std::vector<std::string> result;
    std::string key = character;
    if (NKS_resolveTag(key, description.findGroupByName(kCharacterGroup, &std::strcmp)))
        appendFound(characterModes, key, result);
    return result;
}

void NKS_DefaultMapping::addTypeMapping(int mapType, const std::string& category, const std::string& subCategory,
                                        const std::string& type, const std::string& subType,
                                        const OX_Tags::Description& description) {
    TypeMap* map = mapType == 0 ? &categoryTypes : mapType == 1 ? &monoCategoryTypes : mapType == 2 ? &polyCategoryTypes
                                                                                                   : nullptr;
    // Leaves before the category is resolved, so an unknown map type changes nothing.
    if (!map) return;
    NKS_StringPair key(category, subCategory);
    if (!NKS_resolveCategory(key.first, key.second, description)) return;
    (*map)[key].emplace_back(type, subType);
}

// The group comes from the caller, while modesForFeature finds it by kFeaturesGroup. Both must be
// the same group, or the stored key may never be found.
void NKS_DefaultMapping::addFeatureMode(const std::string& feature, const std::string& mode,
                                        const OX_Tags::Group* group) {
    std::string key = feature;
    // operator[] creates the list with the first mode, and only after the tag resolved, so no
    // entry exists without a mode.
    if (NKS_resolveTag(key, group)) featureModes[key].push_back(mode);
}

// The group passed in should be the one named by kCharacterGroup, as modesForCharacter resolves
// against that one.
void NKS_DefaultMapping::addCharacterMode(const std::string& character, const std::string& mode,
                                          const OX_Tags::Group* group) {
    std::string key = character;
    if (NKS_resolveTag(key, group)) characterModes[key].push_back(mode);
}

// Both parts of the key are resolved together against the whole description, so no group is passed
// in.
void NKS_DefaultMapping::addCategoryMode(const std::string& category, const std::string& subCategory,
                                         const std::string& mode, const OX_Tags::Description& description) {
    NKS_StringPair key(category, subCategory);
    if (NKS_resolveCategory(key.first, key.second, description)) categoryModes[key].push_back(mode);
}

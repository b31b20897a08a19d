/*
 * Declares an interface for translating tags to NKS types and modes, and an implementation that
 * holds everything in memory. The add methods fill the maps and lists, and the const methods read
 * them, so all additions belong before the first lookup. The description is passed into each call
 * that needs it and is not kept, which means additions and lookups must use descriptions with the
 * same names. Results are returned by value and stay valid when the mapping changes.
 */
#pragma once
// The translation between the product's tags and the NKS vocabulary: the NKS
// types of a category (plus mono and poly variants chosen by the "Mono"
// feature), the modes of categories, features and characters, and the
// predefined NKS types and modes. Filled once by the tag description loader
// from the tags database, then only read; no lock. Tag texts are made
// canonical (the description's own names) before every lookup and insertion;
// texts the description does not know add nothing and find nothing.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace OX_Tags {
// Forward declarations are enough, since this header uses both types only through references and
// pointers.
class Description;
struct Group;
}  // namespace OX_Tags

using NKS_StringPair = std::pair<std::string, std::string>;

// Callers can work with this class alone. It holds no data, and every method except the destructor
// is pure virtual.
class NKS_Mapping {
public:
    // Gets the features and characters of the sound as well as the category, so that an
    // implementation may choose types by them. NKS_DefaultMapping uses the features and leaves the
    // characters aside.
    virtual std::vector<NKS_StringPair> typesForCategory(const NKS_StringPair& category,
                                                         const std::vector<std::string>& features,
                                                         const std::vector<std::string>& characters,
                                                         const OX_Tags::Description& description) const = 0;
    virtual std::vector<std::string> modesForCategory(const NKS_StringPair& category,
                                                      const std::vector<std::string>& features,
                                                      const std::vector<std::string>& characters,
                                                      const OX_Tags::Description& description) const = 0;
    // The two unnamed-purpose lists a and b are not read by NKS_DefaultMapping; its answer depends
    // on the feature and the description.
    virtual std::vector<std::string> modesForFeature(const std::string& feature, const std::vector<std::string>& a,
                                                     const std::vector<std::string>& b,
                                                     const OX_Tags::Description& description) const = 0;
    virtual std::vector<std::string> modesForCharacter(const std::string& character,
                                                       const std::vector<std::string>& a,
                                                       const std::vector<std::string>& b,
                                                       const OX_Tags::Description& description) const = 0;
    // Predefined entries belong to no tag, so neither getter takes a description.
    virtual std::vector<NKS_StringPair> getPreDefinedTypes() const = 0;
    virtual std::vector<std::string> getPreDefinedModes() const = 0;
    // Map type 0 category, 1 mono, 2 poly; any other adds nothing.
    virtual void addTypeMapping(int mapType, const std::string& category, const std::string& subCategory,
                                const std::string& type, const std::string& subType,
                                const OX_Tags::Description& description) = 0;
    // Takes the group in which the feature is to be resolved, where the category methods take the
    // whole description.
    virtual void addFeatureMode(const std::string& feature, const std::string& mode, const OX_Tags::Group* group) = 0;
    virtual void addCharacterMode(const std::string& character, const std::string& mode,
                                  const OX_Tags::Group* group) = 0;
    // Several calls with the same category pair add up: NKS_DefaultMapping appends each mode to
    // the list of that pair.
    virtual void addCategoryMode(const std::string& category, const std::string& subCategory,
                                 const std::string& mode, const OX_Tags::Description& description) = 0;
    virtual void addPreDefinedType(const std::string& type, const std::string& subType) = 0;
    virtual void addPreDefinedMode(const std::string& mode) = 0;
    // Virtual so that an implementation can be deleted through a pointer to this class.
    virtual ~NKS_Mapping() = default;
};

// Uses std::map with resolved names as keys, so a lookup takes logarithmic time and a key has one
// list, however many rows added to it.
class NKS_DefaultMapping : public NKS_Mapping {
public:
    // These names are looked up in the description with strcmp as the comparison. A description
    // that names its groups differently would give no feature or character modes, and no mono
    // types.
    static constexpr const char* kFeaturesGroup = "Features";
    static constexpr const char* kCharacterGroup = "Character";

    std::vector<NKS_StringPair> typesForCategory(const NKS_StringPair& category,
                                                 const std::vector<std::string>& features,
                                                 const std::vector<std::string>& characters,
                                                 const OX_Tags::Description& description) const override;
    std::vector<std::string> modesForCategory(const NKS_StringPair& category, const std::vector<std::string>& features,
                                              const std::vector<std::string>& characters,
                                              const OX_Tags::Description& description) const override;
    std::vector<std::string> modesForFeature(const std::string& feature, const std::vector<std::string>& a,
                                             const std::vector<std::string>& b,
                                             const OX_Tags::Description& description) const override;
    std::vector<std::string> modesForCharacter(const std::string& character, const std::vector<std::string>& a,
                                               const std::vector<std::string>& b,
                                               const OX_Tags::Description& description) const override;
    // Returns a copy of the list in the order of addition; it is empty until a type has been
    // added.
    std::vector<NKS_StringPair> getPreDefinedTypes() const override { return predefinedTypes; }
    std::vector<std::string> getPreDefinedModes() const override { return predefinedModes; }
    void addTypeMapping(int mapType, const std::string& category, const std::string& subCategory,
                        const std::string& type, const std::string& subType,
                        const OX_Tags::Description& description) override;
    void addFeatureMode(const std::string& feature, const std::string& mode, const OX_Tags::Group* group) override;
    void addCharacterMode(const std::string& character, const std::string& mode, const OX_Tags::Group* group) override;
    void addCategoryMode(const std::string& category, const std::string& subCategory, const std::string& mode,
                         const OX_Tags::Description& description) override;
    // Stores the pair as given: no resolving takes place, as these are NKS texts and not tags of
    // the product. Repeated pairs are kept.
    void addPreDefinedType(const std::string& type, const std::string& subType) override {
        predefinedTypes.emplace_back(type, subType);
    }
    // Like the predefined types, a mode is appended without a check; parseNKSMappingText compares
    // it with the NKS terms before it reaches the database.
    void addPreDefinedMode(const std::string& mode) override { predefinedModes.push_back(mode); }

private:
    using TypeMap = std::map<NKS_StringPair, std::vector<NKS_StringPair>>;
    using ModeMap = std::map<std::string, std::vector<std::string>>;

    // Filled by map type 0. These types are returned for a category whether or not the sound has
    // the "Mono" feature.
    TypeMap categoryTypes;
    // Filled by map type 1 and read only when "Mono" is among the features; otherwise
    // polyCategoryTypes, map type 2, is read instead.
    TypeMap monoCategoryTypes;
    TypeMap polyCategoryTypes;
    // Keyed by the tag's name alone, without its group. That is why features and characters need a
    // map each.
    ModeMap featureModes;
    ModeMap characterModes;
    // Keyed by category and subcategory together, so modes stored for one subcategory are not
    // found under another.
    std::map<NKS_StringPair, std::vector<std::string>> categoryModes;
    // The two predefined lists are independent of the maps above, and no category, feature or
    // character lookup reads them.
    std::vector<NKS_StringPair> predefinedTypes;
    std::vector<std::string> predefinedModes;
};

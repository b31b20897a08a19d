// The default mapping: canonical keys, mono versus poly types, unknown tags
// and map types that add nothing, duplicates kept.
#include <gtest/gtest.h>

#include <cstring>

#include "presets/tags/NKS_DefaultMapping.h"
#include "presets/tags/OX_Tags.h"

namespace {

// Builds the small tag description against which the tests fill a mapping and then query it. Names
// are resolved both when an entry is added and when it is looked up, so a main name and an
// alternative one reach the same entries. Leaving out the Features group shows what a lookup does
// when a feature cannot be resolved.
OX_Tags::Description description(bool withFeatures) {
    OX_Tags::Description d;
    auto add = [&](int64_t id, const char* name, std::vector<std::string> alt,
                   std::vector<OX_Tags::Tag> tags) {
        auto g = std::make_unique<OX_Tags::Group>();
        g->tagGroupID = id;
        g->name = name;
        g->altNames = std::move(alt);
        g->tags = std::move(tags);
        d.groups.push_back(std::move(g));
    };
    add(0, "Favourites", {}, {{0, "Junk", {}}});
    add(2, "Bass", {"Low"}, {{20000, "Bass", {}}, {20001, "Sub", {}}});
    if (withFeatures) add(4, "Features", {}, {{40000, "Mono", {"Monophonic"}}, {40001, "Poly", {}}});
    add(5, "Character", {}, {{50000, "Dark", {}}});
    return d;
}

using P = NKS_StringPair;

}  // namespace

TEST(NKSDefaultMapping, MonoAndPolyTypes) {
    const OX_Tags::Description d = description(true);
    NKS_DefaultMapping m;
    m.addTypeMapping(0, "Low", "Sub", "Bass", "Synth", d);  // alternative name of the category
    m.addTypeMapping(1, "Bass", "Sub", "Bass", "Line", d);
    m.addTypeMapping(2, "Bass", "Sub", "Bass", "Upright", d);
    // The category and tag are valid here, so the absence of X/Y from the results shows that the
    // map number alone rejects the entry.
    m.addTypeMapping(3, "Bass", "Sub", "X", "Y", d);  // no such map
    m.addTypeMapping(0, "Lead", "Sub", "X", "Y", d);  // no such category
    m.addTypeMapping(0, "Bass", "Sub", "Bass", "Synth", d);  // duplicates are kept
    // Map 0 serves both kinds of sound and comes first as a whole, then map 1 for mono or map 2
    // for poly. The duplicate was added after "Line" and still stands before it.
    EXPECT_EQ(m.typesForCategory(P("Bass", "Sub"), {"Mono"}, {}, d),
              (std::vector<P>{{"Bass", "Synth"}, {"Bass", "Synth"}, {"Bass", "Line"}}));
    EXPECT_EQ(m.typesForCategory(P("Low", "Sub"), {"Poly"}, {}, d),
              (std::vector<P>{{"Bass", "Synth"}, {"Bass", "Synth"}, {"Bass", "Upright"}}));
    EXPECT_TRUE(m.typesForCategory(P("Lead", "Sub"), {"Mono"}, {}, d).empty());
    // Without a Features group the mono test fails: poly types.
    const OX_Tags::Description bare = description(false);
    // The entries were added with the full description and are found with another one, so they do
    // not depend on the description that was used to add them.
    EXPECT_EQ(m.typesForCategory(P("Bass", "Sub"), {"Mono"}, {}, bare),
              (std::vector<P>{{"Bass", "Synth"}, {"Bass", "Synth"}, {"Bass", "Upright"}}));
}

TEST(NKSDefaultMapping, ModesByCanonicalTag) {
    const OX_Tags::Description d = description(true);
    NKS_DefaultMapping m;
    m.addFeatureMode("Monophonic", "Monophonic", d.findGroupByName("Features", &std::strcmp));
    m.addCharacterMode("Dark", "Dark", d.findGroupByName("Character", &std::strcmp));
    m.addCharacterMode("Light", "Bright", d.findGroupByName("Character", &std::strcmp));
    // "Bass" is also a tag inside the group "Bass", so this pair resolves, and the lookup below
    // reaches it through "Low".
    m.addCategoryMode("Bass", "Bass", "Deep", d);
    m.addPreDefinedType("Bass", "");
    m.addPreDefinedMode("Analog");
    EXPECT_EQ(m.modesForFeature("Mono", {}, {}, d), std::vector<std::string>{"Monophonic"});
    EXPECT_EQ(m.modesForCharacter("Dark", {}, {}, d), std::vector<std::string>{"Dark"});
    EXPECT_TRUE(m.modesForCharacter("Light", {}, {}, d).empty());
    EXPECT_EQ(m.modesForCategory(P("Low", "Bass"), {}, {}, d), std::vector<std::string>{"Deep"});
    // The mode is stored, but without a Features group "Mono" resolves to nothing, and the result
    // is empty.
    EXPECT_TRUE(m.modesForFeature("Mono", {}, {}, description(false)).empty());
    EXPECT_EQ(m.getPreDefinedTypes(), (std::vector<P>{{"Bass", ""}}));
    EXPECT_EQ(m.getPreDefinedModes(), std::vector<std::string>{"Analog"});
}

// The NKS vocabulary by kind and version, and the tag resolvers.
#include <gtest/gtest.h>

#include "presets/tags/NKS_TypeTables.h"
#include "presets/tags/OX_Tags.h"

// Checks two exact-text lookups against expected answers for three vocabulary versions, then the
// resolvers that rewrite a caller's strings in place. In the lookups, version arguments 0, 1 and 2
// are compared with the columns v10, v15 and v20. Spelling, letter case and the spaces around a
// slash all count, so "Koto" and "koto" belong to different versions.
TEST(NKSTypeTables, TypePairsByKindAndVersion) {
    struct Case {
        const char* type;
        const char* sub;
        int kind;
        bool v10, v15, v20;
    };
    const Case cases[] = {
        {"Bass", "", 0, true, true, true},
        {"Brass", "", 0, false, true, true},
        {"Piano/Keys", "Clavinet", 0, true, false, false},
        {"Piano / Keys", "Clavinet", 0, false, true, true},
        {"Plucked Strings", "Koto", 0, false, true, true},
        {"Plucked Strings", "koto", 0, true, false, false},
        {"Reed Instruments", "Saxophone", 0, true, true, true},
        {"Specialized", "Resample", 1, false, true, true},
        {"Specialized Resample", "Resample", 1, true, false, false},
        {"Utilities", "Tuner", 1, true, false, false},
        {"Reverb", "Plates", 1, true, false, false},
        {"Reverb", "Plate", 1, false, true, true},
        {"Surround", "", 7, true, true, true},  // any non-zero kind is an effect
        {"Delay", "Tape", 0, false, false, false},
        {"Bass", "", 1, false, false, false},
        {"bass", "", 0, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NKS_isKnownTypePair(c.type, c.sub, c.kind, 0), c.v10) << c.type << "/" << c.sub;
        EXPECT_EQ(NKS_isKnownTypePair(c.type, c.sub, c.kind, 1), c.v15) << c.type << "/" << c.sub;
        EXPECT_EQ(NKS_isKnownTypePair(c.type, c.sub, c.kind, 2), c.v20) << c.type << "/" << c.sub;
        // A version outside 0 to 2 is refused even for a pair that the three versions share, such
        // as "Bass" with an empty sub-type.
        EXPECT_FALSE(NKS_isKnownTypePair(c.type, c.sub, c.kind, 3));
        EXPECT_FALSE(NKS_isKnownTypePair(c.type, c.sub, c.kind, -1));
    }
}

// Terms are kept apart by kind: "Mixbus" is known for kind 1 and unknown for kind 0. An empty term
// is never known, unlike the empty sub-type that is valid beside "Bass" in the type pairs.
TEST(NKSTypeTables, TermsByKindAndVersion) {
    struct Case {
        const char* term;
        int kind;
        bool v10, v15, v20;
    };
    const Case cases[] = {
        {"Poly Aftertouch", 0, false, false, true},
        {"Mono Aftertouch", 0, false, false, true},
        {"Glide/Pitch Mod", 0, true, true, false},
        {"Glide / Pitch Mod", 0, false, false, true},
        {"Slow Attack", 0, true, false, false},
        {"Analog", 0, false, true, true},
        {"Mixbus", 1, true, true, true},
        {"Mixbus", 0, false, false, false},
        {"", 0, false, false, false},
        {"", 1, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NKS_isKnownTerm(c.term, c.kind, 0), c.v10) << c.term;
        EXPECT_EQ(NKS_isKnownTerm(c.term, c.kind, 1), c.v15) << c.term;
        EXPECT_EQ(NKS_isKnownTerm(c.term, c.kind, 2), c.v20) << c.term;
        EXPECT_FALSE(NKS_isKnownTerm(c.term, c.kind, 3)) << c.term;
    }
}

TEST(NKSTypeTables, ResolversReplaceTextsByOwnNames) {
    OX_Tags::Description d;
    auto g = std::make_unique<OX_Tags::Group>();
    g->tagGroupID = 2;
    g->name = "Bass";
    g->altNames = {"Low End"};
    g->tags = {{20000, "Bass", {}}, {20001, "Sub", {"Deep"}}};
    d.groups.push_back(std::move(g));

    std::string tag = "Deep";
    // "Deep" is an alternative name of "Sub", so the call succeeds and overwrites the string with
    // the tag's own name.
    EXPECT_TRUE(NKS_resolveTag(tag, d.groups[0].get()));
    EXPECT_EQ(tag, "Sub");
    tag = "sub";
    // The comparison is case-sensitive, so "sub" does not match "Sub", and a failed lookup leaves
    // the text as it was.
    EXPECT_FALSE(NKS_resolveTag(tag, d.groups[0].get()));
    EXPECT_EQ(tag, "sub");
    // A null group counts as one without a match, so the result of a failed group search can be
    // passed on directly.
    EXPECT_FALSE(NKS_resolveTag(tag, nullptr));

    std::string cat = "Low End", sub = "Deep";
    EXPECT_TRUE(NKS_resolveCategory(cat, sub, d));
    EXPECT_EQ(cat, "Bass");
    EXPECT_EQ(sub, "Sub");
    cat = "Low End";
    sub = "";
    // The category is resolved and written first, then the empty sub-category matches no tag. A
    // false result therefore does not mean that both strings are unchanged; a caller that needs
    // the original texts must keep copies.
    EXPECT_FALSE(NKS_resolveCategory(cat, sub, d));
    EXPECT_EQ(cat, "Bass");  // replaced before the sub-category failed
    cat = "Nope";
    EXPECT_FALSE(NKS_resolveCategory(cat, sub, d));
}

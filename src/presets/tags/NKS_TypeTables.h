#pragma once
// The NKS vocabulary: which (type, sub-type) pairs and which mode terms an
// NKS file may name, by product kind (0 instrument, any other value effect)
// and NKS version (0 = 1.0, 1 = 1.5, 2 = 2.0; any other version knows
// nothing). Texts compare as exact bytes. Also the two resolvers that turn
// tag texts into the tag description's own names.
//
// Threads: the tables are constant after static initialisation; any thread.
#include <string>

namespace OX_Tags {
class Description;
struct Group;
}  // namespace OX_Tags

// True when the pair is a row of the type table for that kind and version;
// an empty sub-type matches only a row without sub-type.
bool NKS_isKnownTypePair(const std::string& type, const std::string& subType, int kind, int version);

// True when the term is in the mode table for that kind and version; an
// empty term is never known.
bool NKS_isKnownTerm(const std::string& term, int kind, int version);

// Finds the tag (exact name, else exact alternative name) in the group and
// replaces the text by the tag's own name. False (text unchanged) when the
// group is null or holds no such tag.
bool NKS_resolveTag(std::string& tag, const OX_Tags::Group* group);

// Finds the category's group (exact name, else alternative name) and the
// sub-category's tag in it, replacing both texts by their own names. False
// when either is missing (the category text may already be replaced).
bool NKS_resolveCategory(std::string& category, std::string& subCategory, const OX_Tags::Description& description);

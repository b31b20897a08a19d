#pragma once
// The tag description: the in-memory model of the tags database (tag groups,
// their tags, three settings and the NKS mapping). Loaded once when the
// preset database opens, then only read, by any thread, without a lock.
//
// Tag IDs are signed 64-bit. Group 0 holds the favourite marks (tag 0
// "Junk", tag n "Favourite n"); the tags of group n start at n * 10000.
// Lookups scan in stored order and return the first match.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class NKS_DefaultMapping;

// Splits at every match of the ECMAScript pattern and trims white space
// from each piece. An empty text gives nothing; empty pieces at the start
// and between matches are kept, a trailing empty piece is not produced.
std::vector<std::string> splitAndTrim(const std::string& text, const std::string& pattern);

namespace OX_Tags {

// C-string comparison returning 0 for equal (strcmp, strcasecmp).
using CompareFn = int (*)(const char*, const char*);

struct Tag {
    int64_t tagID = 0;
    std::string name;
    std::vector<std::string> altNames;

    // The first alternative name, else the name.
    const std::string& getDisplayName() const { return altNames.empty() ? name : altNames.front(); }
};

struct Group {
    int64_t tagGroupID = 0;
    std::string name;
    std::string displayName;
    // 0 plain; 1 pairs of mutually exclusive tags (IDs differing in the
    // lowest bit); 2 a favourites group made without a tag list (like 0).
    int32_t mode = 0;
    std::optional<int64_t> parentID;
    int64_t firstTagID = INT64_MAX;
    int64_t lastTagID = INT64_MIN;
    std::vector<std::string> altNames;
    std::vector<Tag> tags;

    const Tag* findTag(const std::string& name, CompareFn compare) const;
    const Tag* findTagByAltName(const std::string& name, CompareFn compare) const;
    const Tag* findTagByID(int64_t tagID) const;
    // The tag with the name "group:tag" and no alternative names; ID -1 and
    // an empty name when the group has no such tag.
    Tag getTagWithPath(int64_t tagID) const;
    bool hasParent() const { return parentID.has_value(); }
    bool isChildOf(int64_t groupID) const { return parentID && *parentID == groupID; }
    bool containsID(int64_t tagID) const { return tagID >= firstTagID && tagID <= lastTagID; }
    static int64_t oppositeTagID(int64_t tagID) { return (tagID & 1) ? tagID - 1 : tagID + 1; }
};

class Description {
public:
    // 0 the tag's name; 1 qualified by its sub-group; 2 its first alternative name.
    enum NameMode : int { kName = 0, kGroupAndName = 1, kAltName = 2 };

    Description();
    Description(const Description&) = delete;
    Description& operator=(const Description&) = delete;
    Description(Description&& other) noexcept;
    Description& operator=(Description&& other) noexcept;
    virtual ~Description();

    std::vector<std::unique_ptr<Group>> groups;
    std::unique_ptr<NKS_DefaultMapping> nksMapping;
    int32_t NKSKind = 1;     // 0 instrument ("Synth"), 1 effect ("FX")
    int32_t NKSVersion = 0;  // 0 NKS 1.0, 1 NKS 1.5, 2 NKS 2.0
    bool displaysGroups = true;

    const Group* findGroup(int64_t tagGroupID) const;
    const Group* findGroupByName(const std::string& name, CompareFn compare) const;
    const Group* findGroupByAltName(const std::string& name) const;
    const Group* findGroupByNameOrAlt(const std::string& name) const;
    const Group* findGroupOfTag(int64_t tagID) const;
    const Group* findChildGroupOfTag(int64_t tagID) const;
    const Tag* findTag(int64_t tagID) const;
    std::string getTagName(int64_t tagID, NameMode mode) const;
    // The ID of favourite mark `index`; -1 when group 0 has no such tag.
    int64_t getFavouriteTagID(int index) const;
    // The number of favourite marks (tags of group 0).
    int favouriteMarkCount() const;
    std::vector<const Group*> getChildGroups(const Group& group) const;
    bool hasChildGroups(int64_t tagGroupID) const;
    int countEntries(const Group& group) const;
    int maxChildTagIndex(const Group& group) const;
    std::string joinTagNames(const std::vector<long long>& tagIDs) const;
    std::vector<long long> parseTagNames(const std::string& text, const Group& group) const;
    std::vector<long long> findTagsByName(const std::string& text, CompareFn compare) const;
    std::vector<Tag> collectGroupTags(int64_t tagGroupID,
                                      const std::map<int64_t, std::vector<long long>>& selection) const;
    NKS_DefaultMapping* getNKSMapping() const { return nksMapping.get(); }
};

}  // namespace OX_Tags

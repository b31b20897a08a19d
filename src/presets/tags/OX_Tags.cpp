/*
 * Implements the lookups of the tag description: from texts or IDs to tags and groups, and back
 * from IDs to display texts. Group searches its own tag list; Description first finds the group,
 * then asks it, and the parsing and joining methods near the end build on both. The lookups scan
 * linearly and signal a miss by null, -1 or an empty result. The pointers they return point into
 * objects the description owns, so they stay valid only while those groups and their tag vectors
 * are left unchanged.
 */
#include "presets/tags/OX_Tags.h"

#include <algorithm>
#include <cstring>
#include <regex>

#include "presets/tags/NKS_DefaultMapping.h"

std::vector<std::string> splitAndTrim(const std::string& text, const std::string& pattern) {
    std::vector<std::string> pieces;
    if (text.empty()) return pieces;
    auto trimmed = [](const std::string& s) {
        const char* ws = " \t\n\r\f\v";
        const size_t b = s.find_first_not_of(ws);
        if (b == std::string::npos) return std::string();
        return s.substr(b, s.find_last_not_of(ws) - b + 1);
    };
    // A class of one plain character ("[,]", what every caller passes) is
    // split without compiling a regular expression: opening the database
    // splits every tag's names, and the compilation dominated it.
    if (pattern.size() == 3 && pattern[0] == '[' && pattern[2] == ']' && pattern[1] != '^' && pattern[1] != '\\' &&
        pattern[1] != ']') {
        // Here pattern[1] stands for itself, as the test above excludes the characters with a
        // special role in a class. ",a,,b," gives "", "a", "" and "b": each comma closes a piece,
        // and start then equals the length, so nothing follows the last one.
        for (size_t start = 0;;) {
            const size_t at = text.find(pattern[1], start);
            if (at == std::string::npos) {
                // The test comes before trimming, so "a," gives one piece but "a, " gives "a" and
                // an empty one.
                if (start < text.size()) pieces.push_back(trimmed(text.substr(start)));
                return pieces;
            }
            pieces.push_back(trimmed(text.substr(start, at - start)));
            start = at + 1;
        }
    }
    const std::regex re(pattern, std::regex::ECMAScript);
    // Like a token iterator with -1: a trailing empty piece is not produced.
    std::sregex_token_iterator it(text.begin(), text.end(), re, -1), end;
    for (; it != end; ++it) pieces.push_back(trimmed(it->str()));
    return pieces;
}

namespace OX_Tags {

namespace {

bool matches(const std::string& a, const std::string& b, CompareFn compare) {
    return compare(a.c_str(), b.c_str()) == 0;
}

}  // namespace

// Two passes over the group: with a first tag that has the alternative name "Lead" and a second
// tag named "Lead", searching "Lead" returns the second.
const Tag* Group::findTag(const std::string& n, CompareFn compare) const {
    for (const Tag& t : tags)
        if (matches(t.name, n, compare)) return &t;
    return findTagByAltName(n, compare);
}

const Tag* Group::findTagByAltName(const std::string& n, CompareFn compare) const {
    for (const Tag& t : tags)
        for (const std::string& a : t.altNames)
            if (matches(a, n, compare)) return &t;
    return nullptr;
}

const Tag* Group::findTagByID(int64_t tagID) const {
    for (const Tag& t : tags)
        if (t.tagID == tagID) return &t;
    return nullptr;
}

Tag Group::getTagWithPath(int64_t tagID) const {
    const Tag* t = findTagByID(tagID);
    if (!t) return Tag{-1, {}, {}};
    return Tag{t->tagID, name + ":" + t->name, {}};
}

Description::Description() = default;
// Defined here, where NKS_DefaultMapping.h is included: unique_ptr needs the complete type to
// delete the mapping, and the header only declares it.
Description::~Description() = default;
Description::Description(Description&& other) noexcept { *this = std::move(other); }

Description& Description::operator=(Description&& other) noexcept {
    // Without this test a self-move would reach the clear below and destroy the description's own
    // groups.
    if (this == &other) return *this;
    // Pointers to groups survive the move, as the unique_ptr elements change owner while the Group
    // objects stay in place.
    groups = std::move(other.groups);
    nksMapping = std::move(other.nksMapping);
    other.groups.clear();
    NKSKind = other.NKSKind;
    NKSVersion = other.NKSVersion;
    displaysGroups = other.displaysGroups;
    return *this;
}

const Group* Description::findGroup(int64_t tagGroupID) const {
    for (const auto& g : groups)
        if (g->tagGroupID == tagGroupID) return g.get();
    return nullptr;
}

const Group* Description::findGroupByName(const std::string& name, CompareFn compare) const {
    for (const auto& g : groups)
        if (matches(g->name, name, compare)) return g.get();
    return nullptr;
}

const Group* Description::findGroupByAltName(const std::string& name) const {
    for (const auto& g : groups)
        for (const std::string& a : g->altNames)
            if (a == name) return g.get();
    return nullptr;
}

const Group* Description::findGroupByNameOrAlt(const std::string& name) const {
    for (const auto& g : groups)
        if (g->name == name) return g.get();
    return findGroupByAltName(name);
}

const Group* Description::findChildGroupOfTag(int64_t tagID) const {
    for (const auto& g : groups)
        if (g->hasParent() && g->containsID(tagID)) return g.get();
    return nullptr;
}

// Sub-groups are asked first, so an ID inside the ranges of both a sub-group and a top-level group
// belongs to the sub-group. containsID tests just the range from first to last ID; a group comes
// back even when the ID falls in a gap, which is why findTag and getTagName still search the tag
// list and may get null.
const Group* Description::findGroupOfTag(int64_t tagID) const {
    if (const Group* child = findChildGroupOfTag(tagID)) return child;
    for (const auto& g : groups)
        if (!g->hasParent() && g->containsID(tagID)) return g.get();
    return nullptr;
}

const Tag* Description::findTag(int64_t tagID) const {
    const Group* g = findGroupOfTag(tagID);
    return g ? g->findTagByID(tagID) : nullptr;
}

std::string Description::getTagName(int64_t tagID, NameMode mode) const {
    const Group* g = findGroupOfTag(tagID);
    if (!g) return {};
    const Tag* t = g->findTagByID(tagID);
    if (!t) return {};
    if (mode == kAltName) return t->getDisplayName();
    // A tag named like its sub-group is not doubled: "Hall" in group "Hall" gives "Hall", while
    // "Warm" in group "Pad" gives "Pad:Warm".
    if (mode == kGroupAndName && g->hasParent()) return t->name == g->name ? t->name : g->name + ":" + t->name;
    return t->name;
}

int64_t Description::getFavouriteTagID(int index) const {
    if (groups.empty() || index < 0) return -1;
    // Relies on position, not on the ID: the marks are the tags of whichever group is stored
    // first, so group 0 must stay at the front.
    const auto& marks = groups.front()->tags;
    if (static_cast<size_t>(index) >= marks.size()) return -1;
    return marks[static_cast<size_t>(index)].tagID;
}

int Description::favouriteMarkCount() const {
    return groups.empty() ? 0 : static_cast<int>(groups.front()->tags.size());
}

std::vector<const Group*> Description::getChildGroups(const Group& group) const {
    std::vector<const Group*> children;
    for (const auto& g : groups)
        if (g->isChildOf(group.tagGroupID)) children.push_back(g.get());
    return children;
}

bool Description::hasChildGroups(int64_t tagGroupID) const {
    for (const auto& g : groups)
        if (g->isChildOf(tagGroupID)) return true;
    return false;
}

int Description::countEntries(const Group& group) const {
    // Tags take precedence: the children are counted only for a group without tags of its own.
    if (!group.tags.empty()) return static_cast<int>(group.tags.size());
    return static_cast<int>(getChildGroups(group).size());
}

int Description::maxChildTagIndex(const Group& group) const {
    int most = 0;
    for (const Group* child : getChildGroups(group)) most = std::max(most, static_cast<int>(child->tags.size()));
    // An index, not a count: children with 3 and 5 tags give 4. No child, or none with more than
    // one tag, gives 0.
    return most > 1 ? most - 1 : 0;
}

std::string Description::joinTagNames(const std::vector<long long>& tagIDs) const {
    std::string joined;
    for (size_t i = 0; i < tagIDs.size(); ++i) {
        if (i) joined += ", ";
        joined += getTagName(tagIDs[i], kGroupAndName);
    }
    return joined;
}

std::vector<long long> Description::parseTagNames(const std::string& text, const Group& group) const {
    std::vector<long long> ids;
    const bool hasChildren = hasChildGroups(group.tagGroupID);
    for (const std::string& piece : splitAndTrim(text, "[,]")) {
        if (!hasChildren) {
            if (const Tag* t = group.findTag(piece, &std::strcmp)) ids.push_back(t->tagID);
            continue;
        }
        const size_t colon = piece.find(':');
        // A bare name selects the first stored tag of that group; a group without tags adds
        // nothing.
        if (colon == std::string::npos) {
            const Group* g = findGroupByNameOrAlt(piece);
            if (g && !g->tags.empty()) ids.push_back(g->tags.front().tagID);
            continue;
        }
        // Only the first colon separates, so "A:B:C" means tag "B:C" in group "A".
        const Group* g = findGroupByNameOrAlt(piece.substr(0, colon));
        if (!g) continue;
        if (const Tag* t = g->findTag(piece.substr(colon + 1), &std::strcmp)) ids.push_back(t->tagID);
    }
    // unique removes just adjacent repeats, so the sort must come first: 10002, 10001, 10002
    // becomes 10001, 10002.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Accepts "tag", "group:tag" and "Category:group:tag" (or "Cat" in front). A bare tag is searched
// in every group and may add one ID from each, in group order; four or more pieces give an empty
// result.
std::vector<long long> Description::findTagsByName(const std::string& text, CompareFn compare) const {
    std::vector<long long> ids;
    // Split at ':' without trimming; a trailing empty piece is dropped like
    // the regular-expression split does.
    std::vector<std::string> pieces;
    if (!text.empty()) {
        size_t start = 0;
        for (;;) {
            const size_t colon = text.find(':', start);
            if (colon == std::string::npos) {
                if (start < text.size()) pieces.push_back(text.substr(start));
                break;
            }
            pieces.push_back(text.substr(start, colon - start));
            start = colon + 1;
        }
    }
    auto tagInGroup = [&](const Group& g, const std::string& name) {
        const Tag* t = g.findTag(name, compare);
        if (t) ids.push_back(t->tagID);
    };
    if (pieces.size() == 3) {
        if (!matches(pieces[0], "Category", compare) && !matches(pieces[0], "Cat", compare)) return ids;
        pieces.erase(pieces.begin());
    }
    if (pieces.size() == 2) {
        if (const Group* g = findGroupByName(pieces[0], compare)) tagInGroup(*g, pieces[1]);
        return ids;
    }
    if (pieces.size() == 1)
        for (const auto& g : groups) tagInGroup(*g, pieces[0]);
    return ids;
}

std::vector<Tag> Description::collectGroupTags(int64_t tagGroupID,
                                               const std::map<int64_t, std::vector<long long>>& selection) const {
    std::vector<Tag> result;
    const Group* group = findGroup(tagGroupID);
    if (hasChildGroups(tagGroupID)) {
        // Results follow the stored group order, then the order of the IDs in the selection. IDs
        // selected under the parent itself are not read in this branch.
        for (const auto& g : groups) {
            if (!g->isChildOf(tagGroupID)) continue;
            const auto it = selection.find(g->tagGroupID);
            if (it == selection.end()) continue;
            for (long long id : it->second) {
                Tag t = g->getTagWithPath(id);
                if (t.tagID != -1) result.push_back(std::move(t));
            }
        }
        return result;
    }
    const auto it = selection.find(tagGroupID);
    if (!group || it == selection.end()) return result;
    for (long long id : it->second)
        if (const Tag* t = group->findTagByID(id)) result.push_back(*t);
    return result;
}

}  // namespace OX_Tags

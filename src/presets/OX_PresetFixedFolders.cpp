// The fixed folders the preset manager appends to the main list's tree
// below "Local" and "User": searches, banks, favourites and junk, tags,
// authors and duplicate names. Module and tuning lists get none.
#include <cstring>

#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetFavouriteFolders.h"
#include "presets/OX_PresetManager.h"
#include "presets/OX_PresetMetaDataFolders.h"
#include "presets/OX_PresetSearchFolders.h"
#include "presets/OX_PresetTagFolders.h"
#include "presets/OX_PresetsLog.h"
#include "presets/OX_SearchLists.h"
#include "presets/tags/OX_Tags.h"

namespace {

// strcmp makes the group lookups case-sensitive, so "features" would not find "Features".
int compareExactly(const char* a, const char* b) { return std::strcmp(a, b); }

}  // namespace

std::unique_ptr<PresetVirtualFolder> OX_PresetManagerImpl::makeVirtualFolder(const std::string& name) {
    return std::make_unique<PresetVirtualFolder>(name, std::string("BrowserIcon-TagsFolder"));
}

// Mark 0 is left out: appendFixedFolders puts its folder directly under the root. With a mark
// count of 4 this folder gets children for marks 1, 2 and 3.
std::unique_ptr<PresetFavouriteParentFolder> OX_PresetManagerImpl::makeFavouritesFolder(OX_Presets::Database& database) {
    auto favourites = std::make_unique<PresetFavouriteParentFolder>(kFavouritesFolderName);
    favourites->setDraggable(false);
    const int marks = database.getTagsDescription().favouriteMarkCount();
    for (int mark = 1; mark < marks; ++mark) favourites->addChild(std::make_unique<PresetFavouriteFolder>(mark));
    return favourites;
}

// Returns null when no group has that exact name, so callers test the result before using the
// folder. The lookup goes by the group's name, while the folder shows the display name if there is
// one.
std::unique_ptr<PresetVirtualFolder> OX_PresetManagerImpl::makeTagGroupFolder(OX_Presets::Database& database,
                                                                             const std::string& groupName) {
    const OX_Tags::Group* group = database.getTagsDescription().findGroupByName(groupName, compareExactly);
    if (!group) return nullptr;
    auto folder = makeVirtualFolder(group->displayName.empty() ? group->name : group->displayName);
    for (const OX_Tags::Tag& tag : group->tags) folder->addChild(std::make_unique<PresetTagFolder>(tag, false));
    return folder;
}

// Finds the named group, then collects the groups that are its children. Depending on
// displaysGroups, each child group becomes a subfolder or its tags go straight into the one
// folder: two groups with three tags each give two subfolders or six tag folders.
std::unique_ptr<PresetVirtualFolder> OX_PresetManagerImpl::makeTagFolders(OX_Presets::Database& database,
                                                                         const std::string& groupName) {
    const OX_Tags::Description& description = database.getTagsDescription();
    const OX_Tags::Group* categories = description.findGroupByName(groupName, compareExactly);
    if (!categories) {
        // A tags database without it is damaged; the other tag folders still work.
        OX_PresetsLog::format("ERROR: the tags database has no group '{}'", groupName);
        return nullptr;
    }
    auto folder = makeVirtualFolder(groupName);
    for (const auto& group : description.groups) {
        // A nameless group is passed over as well, since makeTagGroupFolder can find a group only
        // by its name.
        if (!group || !group->isChildOf(categories->tagGroupID) || group->name.empty()) continue;
        if (description.displaysGroups) {
            if (auto sub = makeTagGroupFolder(database, group->name)) folder->addChild(std::move(sub));
        } else {
            for (const OX_Tags::Tag& tag : group->tags) folder->addChild(std::make_unique<PresetTagFolder>(tag, true));
        }
    }
    return folder;
}

// Siblings keep the order of these calls, because addChild appends and next() and previous() walk
// the children in that order. A list without a root is left alone.
void OX_PresetManagerImpl::appendFixedFolders(ModulePresetList& list, OX_Presets::Database& database) {
    PresetRootFolder* root = list.getRoot();
    if (!root) return;
    root->addChild(std::make_unique<PresetSearchFolder>(database.getSearchHistory(), PresetSearchFolder::kSearchHistory));
    root->addChild(std::make_unique<PresetSearchFolder>(database.getSavedSearches(), PresetSearchFolder::kSavedSearches));
    if (database.hasCachedFolderTree()) list.handleSearchListChanged(&database);
    root->addChild(std::make_unique<PresetBankParentFolder>("Bank"));
    root->addChild(makeFavouritesFolder(database));
    root->addChild(std::make_unique<PresetFavouriteFolder>(0));

    const OX_Tags::Description& description = database.getTagsDescription();
    // With fewer than two groups the list gets no tags folder at all, not even the one for
    // untagged presets.
    if (description.groups.size() >= 2) {
        auto tags = std::make_unique<TagsParentFolder>();
        tags->setDraggable(false);
        if (auto categories = makeTagFolders(database, "Categories")) {
            categories->setDraggable(false);
            tags->addChild(std::move(categories));
        }
        if (auto features = makeTagGroupFolder(database, "Features")) {
            features->setDraggable(false);
            tags->addChild(std::move(features));
        }
        if (auto character = makeTagGroupFolder(database, "Character")) tags->addChild(std::move(character));
        tags->addChild(std::make_unique<PresetUntaggedFolder>());
        // The subtree is complete before it is attached. Until then no ancestor is a root, and
        // setParent leaves paths and depths alone; this call sets them for the whole subtree in
        // one pass.
        root->addChild(std::move(tags));
    }
    root->addChild(std::make_unique<PresetAuthorParentFolder>("Author"));
    root->addChild(std::make_unique<PresetDoubleNameFolder>());
}

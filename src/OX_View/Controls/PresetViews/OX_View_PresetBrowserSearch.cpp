// The preset browser's searches: the search text and the tag selection
// become stored searches of the database's search history; a selected
// search folder becomes the current search again.
#include <cstring>

#include "OX_View/Controls/displays/OX_View_TextInput.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetBrowser.h"
#include "OX_View/OX_ViewMan.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetSearchFolders.h"
#include "presets/OX_SearchLists.h"
#include "presets/tags/OX_Tags.h"

namespace {

// Goes to the root control when a stored search is adopted, with the tag group's ID as the
// argument.
enum : int32_t { kMsgShowTagGroup = 197 };

}  // namespace

// ---------------------------------------------------------------------------
// Searches

std::optional<std::string> OX_View_PresetBrowser::searchScopeOfDisplayRoot() {
    ModulePresetList* list = getList();
    if (!list) return std::nullopt;
    const std::string& path = list->getDisplayRootPath();
    if (path == "/") return std::nullopt;
    return path + "*";
}

// Stores a new search in the history, makes it the current one and selects the folder that stands
// for it. If there is no list, database, history or item, the previous current search stays in
// place.
void OX_View_PresetBrowser::startNewSearch(const std::string& text, const std::vector<int64_t>& includedTags,
                                           const std::vector<int64_t>& allInGroup,
                                           const std::optional<std::string>& scope) {
    // The list's notification about the search being added must not drop it.
    MPL_detail::DepthScope depth(searchStartDepth);
    ModulePresetList* list = getList();
    OX_Presets::Database* db = list ? list->getDatabase(0) : nullptr;
    if (!db) return;
    const std::shared_ptr<OX_Presets::SearchHistory> history = db->getSearchHistory();
    if (!history) return;
    OX_Presets::SearchList::ItemPtr item = history->addItem(text, includedTags, allInGroup, scope);
    if (!item) return;
    // Set before the folder is selected. If that selection leads back to adoptSelectedSearch, the
    // folder's item equals currentSearch there and the method returns without touching the filter
    // or the text.
    currentSearch = item;
    PresetFolder* root = list->getRoot();
    // The folder is matched by the identity of the shared item, not by its text, so two searches
    // with equal criteria cannot be confused. If no folder holds the item, the selection is set to
    // null.
    PresetFolder* folder = root ? root->findIf([&item](const PresetFolder* f) {
        const auto* s = dynamic_cast<const PresetSearchItemFolder*>(f);
        return s && s->getItem() == item;
    })
                                : nullptr;
    list->setSelectedFolder(folder, true);
}

void OX_View_PresetBrowser::clearCurrentSearch() {
    // While startNewSearch is running this does nothing, so the handlers below may call it freely
    // during the list's notifications.
    if (searchStartDepth > 0) return;
    if (currentSearch) {
        ModulePresetList* list = getList();
        // The history must be tidied before the reset below, because the call needs the ID of the
        // search that is being dropped.
        if (OX_Presets::Database* db = list ? list->getDatabase(0) : nullptr)
            if (const auto history = db->getSearchHistory()) history->removeDuplicatesOf(currentSearch->ID);
    }
    currentSearch.reset();
    if (tagFilter) tagFilter->clearSelection();
    if (searchTextInput) searchTextInput->setText(std::string());
}

// Drops the current search once its ID is gone from the history, for example after the stored
// search was deleted. Changes for another module, or without a module name, are ignored.
void OX_View_PresetBrowser::handleSearchListChanged(const char* moduleName) {
    ModulePresetList* list = getList();
    if (!currentSearch || !list || !moduleName || list->getModuleName() != moduleName) return;
    OX_Presets::Database* db = list->getDatabase(0);
    if (!db) return;
    const auto history = db->getSearchHistory();
    if (history && !history->findItem(currentSearch->ID)) clearCurrentSearch();
}

// Makes the search behind the selected folder the current one. The old search is cleared first, so
// selecting an ordinary folder ends the search and empties the filter and the text.
void OX_View_PresetBrowser::adoptSelectedSearch(const char* moduleName) {
    clearCurrentSearch();
    ModulePresetList* list = getList();
    if (!list || !moduleName || list->getModuleName() != moduleName) return;
    const auto* folder = dynamic_cast<const PresetSearchItemFolder*>(list->getSelectedFolder());
    // The last test can match when searchStartDepth kept the clear above from running: the
    // selected folder then belongs to the search just started.
    if (!folder || !folder->getItem() || folder->getItem() == currentSearch) return;
    const std::shared_ptr<OX_Presets::SearchItem>& item = folder->getItem();
    const OX_Presets::SearchCriteria& c = item->criteria;
    // One group is picked to be shown: the first all-in-group entry if there is one, otherwise the
    // group of the first included tag. Only a group with a parent is announced.
    if (tagFilter && (!c.tagsIncluded.empty() || !c.allInGroup.empty())) {
        if (const OX_Tags::Description* tags = list->getTagDescription()) {
            const OX_Tags::Group* group =
                !c.allInGroup.empty() ? tags->findGroup(c.allInGroup.front()) : tags->findGroupOfTag(c.tagsIncluded.front());
            if (group && group->hasParent() && viewMan && viewMan->getRootControl()) {
                static char kName[] = "Presets";
                viewMan->getRootControl()->send(0, kMsgShowTagGroup, static_cast<int32_t>(group->tagGroupID), kName);
            }
        }
        tagFilter->setSelection(c.tagsIncluded, c.allInGroup);
    }
    currentSearch = item;
    // The adopted search is left as stored: the next change of tags or text starts a new search
    // from it instead of editing it.
    pendingNewSearch = true;
    updateSearchText();
}

void OX_View_PresetBrowser::updateSearchText() {
    if (!searchTextInput || !currentSearch) return;
    ModulePresetList* list = getList();
    const OX_Tags::Description* tags = list ? list->getTagDescription() : nullptr;
    if (!tags) return;
    // In directory mode no tag filter is visible: the text carries the tags.
    searchTextInput->setText(
        OX_Presets::SearchItem::toSearchString(currentSearch->criteria, *tags, searchMode ? 0 : 1));
}

void OX_View_PresetBrowser::tagFilterDelegate_selectionChanged(const std::vector<int64_t>& includedTags,
                                                               const std::vector<int64_t>& allInGroup) {
    ModulePresetList* list = getList();
    // With no current search, a tag selection starts one with an empty text.
    if (!currentSearch) {
        startNewSearch(std::string(), includedTags, allInGroup, searchScopeOfDisplayRoot());
        return;
    }
    if (pendingNewSearch) {
        pendingNewSearch = false;
        // The adopted search lends its text; the tags come from the new selection and the scope
        // from the present display root.
        startNewSearch(currentSearch->criteria.searchString, includedTags, allInGroup, searchScopeOfDisplayRoot());
        return;
    }
    OX_Presets::Database* db = list ? list->getDatabase(0) : nullptr;
    if (!db) return;
    // The current search is edited in place and keeps its ID. The history is told before the list
    // is rebuilt, so the rebuild works from the new criteria.
    currentSearch->criteria.tagsIncluded = includedTags;
    currentSearch->criteria.allInGroup = allInGroup;
    if (const auto history = db->getSearchHistory()) history->updateItem(currentSearch);
    list->rebuildPresetList(true);
}

// Turns the finished text into a search: a new one after an adopted search or when there is none,
// otherwise a change to the current one.
void OX_View_PresetBrowser::textInputEnded(OX_View_TextInput* input, const std::string& text, bool cancelled) {
    if (!input || input != searchTextInput) return;
    std::vector<int64_t> tags, groups;
    // Outside searchMode both lists stay empty here, since the typed text stands for the tags as
    // well.
    if (tagFilter && searchMode) {
        tags = tagFilter->getIncludedTags();
        groups = tagFilter->getAllInGroupGroups();
    }
    if (currentSearch && pendingNewSearch) {
        pendingNewSearch = false;
        startNewSearch(text, tags, groups, searchScopeOfDisplayRoot());
    } else if (currentSearch) {
        ModulePresetList* list = getList();
        OX_Presets::Database* db = list ? list->getDatabase(0) : nullptr;
        if (!db) return;
        if (const auto history = db->getSearchHistory()) history->assignAndUpdate(currentSearch, text, tags, groups);
        list->rebuildPresetList(true);
    } else if (tagFilter) {
        tags = tagFilter->getIncludedTags();
        groups = tagFilter->getAllInGroupGroups();
        if (cancelled && (tags.empty() || groups.empty())) return;
        startNewSearch(text, tags, groups, searchScopeOfDisplayRoot());
    } else {
        if (cancelled) return;
        startNewSearch(text, {}, {}, searchScopeOfDisplayRoot());
    }
    // The text field and the filter are both set again from the stored criteria, so they agree
    // with the search and not with the raw input.
    updateSearchText();
    if (tagFilter && currentSearch)
        tagFilter->setSelection(currentSearch->criteria.tagsIncluded, currentSearch->criteria.allInGroup);
}

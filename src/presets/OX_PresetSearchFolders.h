#pragma once
// The search folders of the main tree: one over the search history, one over
// the saved searches, each with one child per stored search. This is their
// tree model (items, kinds, rebuilding the children when the list changes),
// which the list's handlers rely on to select a search again after the
// search lists changed. Counting and listing the search results, the
// folders' actions and drops build on it.
//
// Threads: the editor's main thread.
#include <memory>

#include "presets/OX_PresetFolder.h"
#include "presets/OX_SearchLists.h"

class PresetSearchFolder : public PresetFolder {
public:
    enum Kind : int { kSavedSearches = 0, kSearchHistory = 1 };

    // Named by the list's title; not draggable; no children until the first rebuild.
    PresetSearchFolder(std::shared_ptr<OX_Presets::SearchList> list, int kind);

    const std::shared_ptr<OX_Presets::SearchList>& getSearchList() const { return list; }
    int getKind() const { return kind; }
    // One item folder per item of the list, in the list's order.
    void rebuildItems();

    void onDatabaseReady() override { rebuildItems(); }
    void onSearchListChanged() override { rebuildItems(); }
    bool hasContent() override { return list && !list->items().empty(); }
    std::string getTypeName() const override { return "Search"; }

private:
    std::shared_ptr<OX_Presets::SearchList> list;
    int kind;
};

class PresetSearchItemFolder : public PresetFolderWithCountInName {
public:
    // Named by the item's ID in decimal digits.
    explicit PresetSearchItemFolder(std::shared_ptr<OX_Presets::SearchItem> item);

    const std::shared_ptr<OX_Presets::SearchItem>& getItem() const { return item; }
    // The search list of the parent search folder, or null.
    OX_Presets::SearchList* getParentList() const;
    bool hasContent() override { return true; }
    std::string getTypeName() const override { return "Search"; }

private:
    std::shared_ptr<OX_Presets::SearchItem> item;
};

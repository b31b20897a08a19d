#pragma once
// The search folders of the main tree: one over the search history, one over
// the saved searches, each with one child per stored search (rebuilt
// whenever the lists change; the list's handlers select a search again
// afterwards). An item folder counts and lists what its search finds below
// the displayed root. A history search is saved by its action "Save Search"
// or by dragging it onto the saved searches; saved searches can be renamed
// and deleted; "Clear" empties the history.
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

    // Only the saved searches take a drop: one history search, which is saved.
    OX_DragDrop::DropStatus checkDrop(OX_DragDrop::Session* session) override;
    std::vector<std::string> handleDrop(OX_DragDrop::Session* session) override;
    void setHidden(bool hide) override;
    OX_Graphic* getIcon(OX_PresetListHost* host, bool load) override;
    // The number of stored searches (not of presets).
    int32_t countPresets() override { return list ? static_cast<int32_t>(list->items().size()) : 0; }
    void onDatabaseReady() override { rebuildItems(); }
    void onSearchListChanged() override { rebuildItems(); }
    bool hasContent() override { return list && !list->items().empty(); }
    // The history offers "Clear"; the saved searches nothing.
    bool addFolderMenuItems(OX_Menu::Menu* menu, vecT<float>* position, unsigned flags) override;
    const std::vector<std::string>& getMenuEntries() const override;
    void performMenuEntry(const std::string& text, const std::vector<std::string>& values) override;
    std::string getTypeName() const override { return "Search"; }
    bool isHidden() const override;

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
    // True below the search history.
    bool isHistoryItem() const;

    OX_Graphic* getIcon(OX_PresetListHost* host, bool load) override;
    // Saved searches only; history items keep their names.
    bool canRename() const override;
    int32_t countPresets() override;
    std::vector<PresetListItem> getPresets() override;
    void updatePathAndDepth() override;
    void onDatabaseReady() override { refreshText(); }
    void onPresetTagChanged() override { refreshText(); }
    void onPresetMetaDataChanged(int) override { refreshText(); }
    void onDisplayRootChanged() override { refreshText(); }
    void onPresetListChanged() override { refreshText(); }
    void onSearchItemChanged() override { refreshText(); }
    bool hasContent() override { return true; }
    void rename(OX_PresetListHost* host, const std::string& newName) override;
    // {"Save Search"} below the history, {"Delete"} below the saved searches.
    bool addFolderMenuItems(OX_Menu::Menu* menu, vecT<float>* position, unsigned flags) override;
    const std::vector<std::string>& getMenuEntries() const override;
    void performMenuEntry(const std::string& text, const std::vector<std::string>& values) override;
    const std::string& getFileName() const override { return getBaseDisplayName(); }
    std::string getTypeName() const override { return "Search"; }
    // The name, else the search written as search text, else "all presets".
    const std::string& getBaseDisplayName() const override;

    // Moves a history search to the saved searches (under the next saved
    // ID, with its name and creation time) and selects it there. The saved
    // search is written first; the history keeps the search when that
    // fails. Nothing for a saved search or without a ready database.
    // This folder is replaced on the way: nothing may use it afterwards.
    void handleSaveSearch();
    // Removes the search from its list; the parent is selected when it has
    // searches left. This folder is replaced on the way.
    void deleteSearch();

private:
    // An unnamed search shows its search text, which follows tag renames;
    // the count becomes pending.
    void refreshText();

    std::shared_ptr<OX_Presets::SearchItem> item;
    std::string text;
};

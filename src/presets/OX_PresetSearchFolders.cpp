#include "presets/OX_PresetSearchFolders.h"

PresetSearchFolder::PresetSearchFolder(std::shared_ptr<OX_Presets::SearchList> searchList, int folderKind)
    : PresetFolder(searchList ? searchList->getTitle() : std::string()), list(std::move(searchList)),
      kind(folderKind) {
    draggable = false;
}

void PresetSearchFolder::rebuildItems() {
    removeAllChildren();
    if (!list) return;
    for (const auto& item : list->items()) addChild(std::make_unique<PresetSearchItemFolder>(item));
}

PresetSearchItemFolder::PresetSearchItemFolder(std::shared_ptr<OX_Presets::SearchItem> searchItem)
    : PresetFolderWithCountInName(searchItem ? std::to_string(searchItem->ID) : std::string()),
      item(std::move(searchItem)) {}

OX_Presets::SearchList* PresetSearchItemFolder::getParentList() const {
    const auto* folder = dynamic_cast<const PresetSearchFolder*>(parent);
    return folder ? folder->getSearchList().get() : nullptr;
}

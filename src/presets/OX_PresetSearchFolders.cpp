/*
 * Shows search lists as folders in the preset tree, where a search can be run, renamed, saved or
 * deleted. A PresetSearchFolder makes one child for each item of its list; the child shares that
 * item and asks its parent whether it is a history entry or a saved search. Counting and listing
 * pass the item's criteria and the preset list's display settings to SearchQuery. Changes go to
 * the search list first and are then announced with notifySearchListChanged(). Item folders may be
 * destroyed on the way, so the code after that works on locals.
 */
#include "presets/OX_PresetSearchFolders.h"

#include "OrvexFrame/files/OX_PlatformConvert.h"
#include "guihost/OX_Menu.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFolderDrops.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetsLog.h"
#include "presets/tags/OX_Tags.h"

using namespace OX_PresetFolderDrops;

namespace {

// The list's editor as the search lists' message boxes.
class HostMessages : public OX_Presets::UserMessages {
public:
    // The host is not owned and may be null; texts then come back untranslated and no box appears.
    explicit HostMessages(OX_PresetListHost* h) : host(h) {}
    std::string translate(const std::string& text) override { return host ? host->translate(text) : text; }
    void showMessageBox(const std::string& title, const std::string& text, int, int style) override {
        if (host) host->showMessageBoxWithButtons(translate(title), text, {"OK"}, style);
    }

private:
    OX_PresetListHost* host;
};

}  // namespace

// ---- Search folders -------------------------------------------------------------------------

PresetSearchFolder::PresetSearchFolder(std::shared_ptr<OX_Presets::SearchList> searchList, int folderKind)
    : PresetFolder(searchList ? searchList->getTitle() : std::string()), list(std::move(searchList)),
      kind(folderKind) {
    draggable = false;
}

// Destroys the old child folders, so pointers to them are invalid afterwards. The new ones share
// the list's items instead of copying them, which is how handleSaveSearch() can recognise a folder
// by its item pointer.
void PresetSearchFolder::rebuildItems() {
    removeAllChildren();
    if (!list) return;
    for (const auto& item : list->items()) addChild(std::make_unique<PresetSearchItemFolder>(item));
}

// The flag lives in the preset list, so without one the call has no effect. Any kind other than
// the history counts as saved searches here.
void PresetSearchFolder::setHidden(bool hide) {
    ModulePresetList* presetList = getPresetList();
    if (!presetList) return;
    if (kind == kSearchHistory)
        presetList->setHideSearchHistoryFolder(hide);
    else
        presetList->setHideSavedSearchesFolder(hide);
}

bool PresetSearchFolder::isHidden() const {
    const ModulePresetList* presetList = getPresetList();
    if (!presetList) return false;
    return kind == kSearchHistory ? presetList->getHideSearchHistoryFolder() : presetList->getHideSavedSearchesFolder();
}

// With load false the answer is null even if the icon is already there. A loaded icon is kept for
// later calls, while a load that gave null is tried again.
OX_Graphic* PresetSearchFolder::getIcon(OX_PresetListHost* host, bool load) {
    if (!load || (kind != kSearchHistory && kind != kSavedSearches)) return nullptr;
    if (!icon) icon = loadIcon(host, load, kind == kSearchHistory ? "BrowserIcon-SearchFolder" : "BrowserIcon-SavedSearch");
    return icon;
}

// The result is a reference, so a folder without a list needs an empty vector that outlives the
// call.
const std::vector<std::string>& PresetSearchFolder::getMenuEntries() const {
    static const std::vector<std::string> kNone;
    return list ? list->getMenuEntries() : kNone;
}

// The action holds this, so the folder must still exist when the entry is chosen. The result
// depends on the entries alone, with or without a menu.
bool PresetSearchFolder::addFolderMenuItems(OX_Menu::Menu* menu, vecT<float>*, unsigned) {
    const std::vector<std::string>& entries = getMenuEntries();
    if (menu)
        for (const std::string& entry : entries)
            menu->addActionNoData(entry, false, [this, entry] { performMenuEntry(entry, {}); });
    return !entries.empty();
}

// The children are rebuilt only if the list reports that the text was its reset entry; other texts
// change nothing.
void PresetSearchFolder::performMenuEntry(const std::string& text, const std::vector<std::string>&) {
    if (list && list->resetIfReservedName(text)) rebuildItems();
}

namespace {

OX_Clipboard::Filter folderFilter() {
    OX_Clipboard::Filter filter;
    filter.types = {OX_Clipboard::Folder};
    return filter;
}

}  // namespace

// Accepts exactly one folder dragged from inside the program, and only a search from the history.
// In the other cases the status goes back as it was constructed. The name in braces in the text is
// the placeholder that argumentName assigns to argument.
OX_DragDrop::DropStatus PresetSearchFolder::checkDrop(OX_DragDrop::Session* session) {
    OX_DragDrop::DropStatus status;
    ModulePresetList* presetList = getPresetList();
    if (kind == kSearchHistory || !presetList || !session) return status;
    const auto entries = session->clipboard().findEntries(folderFilter());
    if (entries.size() != 1) return status;  // one search at a time
    const auto& [item, entry] = entries.front();
    if (!isInternal(*entry)) return status;
    const auto* dragged = dynamic_cast<const PresetSearchItemFolder*>(findDraggedFolder(item, presetList));
    if (!dragged || !dragged->isHistoryItem()) return status;
    status.validItemCount = 1;
    status.chooseOperation(*session, OX_DragDrop::Assign, true);
    OX_PresetListHost* host = presetList->getHost();
    status.text = host ? host->translate("Save Search '{searchType}'") : "Save Search '{searchType}'";
    status.argument = dragged->getFileName();
    status.argumentName = "searchType";
    return status;
}

// Checks less than checkDrop(), but handleSaveSearch() tests for itself that the search comes from
// the history. That call may destroy the dragged folder, so nothing uses it afterwards.
std::vector<std::string> PresetSearchFolder::handleDrop(OX_DragDrop::Session* session) {
    ModulePresetList* presetList = getPresetList();
    if (kind == kSearchHistory || !presetList || !session) return {};
    const auto entries = session->clipboard().findEntries(folderFilter());
    if (entries.empty()) return {};
    if (auto* dragged = dynamic_cast<PresetSearchItemFolder*>(findDraggedFolder(entries.front().first, presetList)))
        dragged->handleSaveSearch();
    return {};
}

// ---- Search item folders ------------------------------------------------------------------------

PresetSearchItemFolder::PresetSearchItemFolder(std::shared_ptr<OX_Presets::SearchItem> searchItem)
    : PresetFolderWithCountInName(searchItem ? std::to_string(searchItem->ID) : std::string()),
      item(std::move(searchItem)), text(item ? item->name : std::string()) {}

// The pointer is not owned; the parent folder's shared pointer keeps the list alive. It is null
// when the parent is no search folder.
OX_Presets::SearchList* PresetSearchItemFolder::getParentList() const {
    const auto* folder = dynamic_cast<const PresetSearchFolder*>(parent);
    return folder ? folder->getSearchList().get() : nullptr;
}

// The item has no mark of its origin, so the parent's kind decides. Without a search folder above
// it, an item is neither history nor saved, and canRename() is false as well.
bool PresetSearchItemFolder::isHistoryItem() const {
    const auto* folder = dynamic_cast<const PresetSearchFolder*>(parent);
    return folder && folder->getKind() == PresetSearchFolder::kSearchHistory;
}

OX_Graphic* PresetSearchItemFolder::getIcon(OX_PresetListHost* host, bool load) {
    return parent ? parent->getIcon(host, load) : nullptr;
}

bool PresetSearchItemFolder::canRename() const {
    const auto* folder = dynamic_cast<const PresetSearchFolder*>(parent);
    return folder && folder->getKind() == PresetSearchFolder::kSavedSearches;
}

// text stays empty for an unnamed search without criteria. The fallback is static because a
// reference is returned.
const std::string& PresetSearchItemFolder::getBaseDisplayName() const {
    static const std::string kAll = "all presets";
    return text.empty() ? kAll : text;
}

// An unnamed search is shown by its criteria, with the tag terms in them, and that needs the tag
// description. While there is none the former text stays. A named search keeps its name.
void PresetSearchItemFolder::refreshText() {
    if (item && item->name.empty()) {
        const ModulePresetList* list = getPresetList();
        const OX_Tags::Description* description = list ? list->getTagDescription() : nullptr;
        if (description) text = OX_Presets::SearchItem::toSearchString(item->criteria, *description, 1);
    }
    markCountPending();
}

void PresetSearchItemFolder::updatePathAndDepth() {
    PresetFolderWithCountInName::updatePathAndDepth();
    // The text can depend on the preset list, which is found through the tree, so it is built
    // again whenever the folder's place changes.
    refreshText();
}

namespace {

// restrictToRootTag is separate from rootTagID because 0 is itself a tag ID and cannot stand for
// no tag.
struct SearchInputs {
    const OX_Tags::Description* description = nullptr;
    int64_t rootTagID = 0;
    bool restrictToRootTag = false;
    std::string displayPath;
    bool showJunk = false;
};

// Read afresh for each query, so a changed root or junk setting takes effect at the next count or
// listing. The description may be null, which the callers test.
SearchInputs searchInputs(const ModulePresetList& list) {
    SearchInputs in;
    in.description = list.getTagDescription();
    if (const PresetFolder* root = list.getDisplayRootFolder())
        if (const std::optional<int64_t> tag = root->getTagID()) {
            in.rootTagID = *tag;
            in.restrictToRootTag = true;
        }
    in.displayPath = list.getDisplayRootPath();
    in.showJunk = list.getShowJunk();
    return in;
}

}  // namespace

// Uses the same inputs as getPresets(), so both apply the same conditions. An exception is logged
// and ends here as 0, and does not reach the folder tree.
int32_t PresetSearchItemFolder::countPresets() {
    ModulePresetList* list = getPresetList();
    OX_Presets::Database* db = list ? list->getDatabase(0) : nullptr;
    if (!db || !item) return 0;
    try {
        const SearchInputs in = searchInputs(*list);
        if (!in.description) return 0;
        return db->countPresets(OX_Presets::SearchQuery::countResults(item->criteria, *in.description, in.rootTagID,
                                                                      in.restrictToRootTag, in.displayPath,
                                                                      in.showJunk));
    } catch (const std::exception& e) {
        OX_PresetsLog::printf("PresetSearch getPresetCount error:%s", e.what());
        return 0;
    }
}

std::vector<PresetListItem> PresetSearchItemFolder::getPresets() {
    ModulePresetList* list = getPresetList();
    OX_Presets::Database* db = list ? list->getDatabase(0) : nullptr;
    if (!db || !item) return {};
    try {
        const SearchInputs in = searchInputs(*list);
        if (!in.description) return {};
        // The statement sorts by name without regard to ASCII case; this comparison supplies the
        // natural order.
        OX_Presets::Database::NameCompare compare = &OX_PlatformConvert::compareNaturally;
        return makePresetListItems(
            db->queryPresets(OX_Presets::SearchQuery::selectResults(item->criteria, *in.description, in.rootTagID,
                                                                    in.restrictToRootTag, in.displayPath, in.showJunk),
                             compare),
            this);
    } catch (const std::exception& e) {
        OX_PresetsLog::printf("PresetSearch getPresets error:%s", e.what());
        return {};
    }
}

void PresetSearchItemFolder::rename(OX_PresetListHost* host, const std::string& newName) {
    ModulePresetList* list = getPresetList();
    OX_Presets::Database* db = list ? list->getDatabase(1) : nullptr;
    OX_Presets::SearchList* searchList = getParentList();
    if (!db || !searchList || !canRename()) return;
    // list is not null here, because db could only come from it. The messages object lives just
    // for the rename.
    HostMessages messages(host ? host : list->getHost());
    searchList->renameItem(&messages, item, newName);
    db->notifySearchListChanged();
}

// performMenuEntry() compares with these same words, so a change here needs one there too.
const std::vector<std::string>& PresetSearchItemFolder::getMenuEntries() const {
    static const std::vector<std::string> kHistory = {"Save Search"};
    static const std::vector<std::string> kSaved = {"Delete"};
    return isHistoryItem() ? kHistory : kSaved;
}

bool PresetSearchItemFolder::addFolderMenuItems(OX_Menu::Menu* menu, vecT<float>*, unsigned) {
    if (menu) {
        // Both lists hold one entry, so front() is enough. The action gets its own copy of the
        // text and also holds this folder.
        const std::string entry = getMenuEntries().front();
        menu->addActionNoData(entry, false, [this, entry] { performMenuEntry(entry, {}); });
    }
    return true;
}

void PresetSearchItemFolder::performMenuEntry(const std::string& entry, const std::vector<std::string>&) {
    if (entry == "Save Search")
        handleSaveSearch();
    else if (entry == "Delete")
        deleteSearch();
}

void PresetSearchItemFolder::handleSaveSearch() {
    ModulePresetList* list = getPresetList();
    OX_Presets::Database* db = list ? list->getDatabase(1) : nullptr;
    // A saved search saved again would be stored twice under two IDs.
    if (!db || !item || !isHistoryItem()) return;
    // Both lists are fetched before anything changes, so a missing one leaves the search where it
    // is.
    const std::shared_ptr<OX_Presets::SavedSearches> saved = db->getSavedSearches();
    const std::shared_ptr<OX_Presets::SearchHistory> history = db->getSearchHistory();
    if (!saved || !history) return;
    // The lists rebuild their folders on the way (this one included): keep
    // what is needed in locals.
    PresetFolder* root = ancestorAtDepth(0);
    const int64_t historyID = item->ID;
    // The saved search is a copy with an ID of its own. If the history entry is 7 and nextID()
    // gives 12, the copy is stored as 12 and 7 is then removed from the history.
    auto keep = std::make_shared<OX_Presets::SearchItem>(*item);
    keep->ID = saved->nextID();
    bool stored = false;
    try {
        stored = saved->insertItem(keep);
    } catch (const std::exception& e) {
        OX_PresetsLog::format("ERROR: saving search {} failed: {}", historyID, e.what());
    }
    // Only a search safely stored leaves the history.
    if (stored) history->removeItem(historyID);
    db->notifySearchListChanged();
    if (!stored || !root) return;
    // The new folder is found by the pointer to the copy, not by ID, since history and saved
    // searches number their items separately. This works while the saved list and its folders
    // share the item they were given.
    PresetFolder* found = root->findIf([&](const PresetFolder* f) {
        const auto* itemFolder = dynamic_cast<const PresetSearchItemFolder*>(f);
        return itemFolder && itemFolder->getItem() == keep;
    });
    if (found) list->setSelectedFolder(found, true);
}

void PresetSearchItemFolder::deleteSearch() {
    ModulePresetList* list = getPresetList();
    OX_Presets::Database* db = list ? list->getDatabase(1) : nullptr;
    // The parent is kept in a local because it gives the list to remove from and is also the
    // folder selected afterwards.
    auto* searchFolder = dynamic_cast<PresetSearchFolder*>(parent);
    if (!db || !item || !searchFolder || !searchFolder->getSearchList()) return;
    searchFolder->getSearchList()->removeItem(item->ID);
    db->notifySearchListChanged();
    // This folder is gone; its parent stays.
    if (searchFolder->childCount() > 0) list->setSelectedFolder(searchFolder, true);
}

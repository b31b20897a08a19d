/*
 * Fills the folders for tags, untagged presets and duplicate names with counts, rows and drop
 * handling. The folders keep almost no state: each reaches the preset list through
 * getPresetList(), which may be null, and reads the show-junk setting, the displayed root and the
 * hide flags there. Counts and rows come from paired query fragments run through
 * OX_PresetQueryFolder, so both methods of a pair must filter alike. A drop takes two steps:
 * checkDrop only fills in a status and changes no tags, then handleDrop collects the paths anew
 * and makes the changes through the list.
 */
#include "presets/OX_PresetTagFolders.h"

#include <climits>

#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFolderDrops.h"
#include "presets/OX_PresetFormats.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetListMessages.h"
#include "presets/OX_PresetQuery.h"
#include "presets/OX_PresetQueryFolder.h"
#include "presets/OX_PresetsLog.h"
#include "presets/tags/OX_Tags.h"

using namespace OX_PresetFolderDrops;

namespace {

// Tags from here up are category tags; "[no Tags]" only counts those of
// the second category group on (the first group's tags are not "tags" there).
constexpr int64_t kFirstCategoryTag = 10000;
// The enclosing query has to name its preset table p. A preset with tag 10005 alone still matches,
// as does one without a row in tagMap; a single tag 20000 excludes it.
const char* const kUntaggedCondition =
    "p.presetID NOT IN (SELECT DISTINCT m.presetID FROM tagMap m WHERE m.tagID > 19999 )";

// Without a list or host the English text is returned unchanged. A placeholder such as {tagName}
// is not filled in here; checkDrop passes its value separately in the status.
std::string translate(const PresetFolder& folder, const std::string& text) {
    ModulePresetList* list = folder.getPresetList();
    OX_PresetListHost* host = list ? list->getHost() : nullptr;
    return host ? host->translate(text) : text;
}

}  // namespace

// ---- Tags ----------------------------------------------------------------------------------

TagsParentFolder::TagsParentFolder() : PresetVirtualFolder("Tags", std::string("BrowserIcon-TagsFolder")) {}

// The flag lives in the list, not in the folder, so a call made while the folder has no list is
// lost, and isHidden() then reports it as visible.
void TagsParentFolder::setHidden(bool hide) {
    if (ModulePresetList* list = getPresetList()) list->setHideTagsFolder(hide);
}

bool TagsParentFolder::isHidden() const {
    const ModulePresetList* list = getPresetList();
    return list && list->getHideTagsFolder();
}

// ---- Tag folders ------------------------------------------------------------------------------

PresetTagFolder::PresetTagFolder(int64_t id, std::string folderName)
    : PresetQueryCountFolder(std::move(folderName)), tagID(id) {}

PresetTagFolder::PresetTagFolder(const OX_Tags::Tag& tag, bool useDisplayName)
    : PresetTagFolder(tag.tagID, useDisplayName ? tag.getDisplayName() : tag.name) {}

// std::make_unique cannot reach the private constructor, hence the plain new.
std::unique_ptr<PresetTagFolder> PresetTagFolder::constructWithTagId(int64_t id, std::string folderName) {
    return std::unique_ptr<PresetTagFolder>(new PresetTagFolder(id, std::move(folderName)));
}

std::string PresetTagFolder::getRemoveLabel() {
    ModulePresetList* list = getPresetList();
    return MPL_detail::fillTemplate(list ? list->getHost() : nullptr, "Remove Tag '{tagName}'", {{"tagName", name}});
}

// A vector of pointers does not convert to a vector of const pointers, so the selection is copied;
// the rows themselves are not.
void PresetTagFolder::removePresets(const std::vector<PresetListItem*>& selection) {
    ModulePresetList* list = getPresetList();
    if (!list) return;
    list->untagPresets(std::vector<const PresetListItem*>(selection.begin(), selection.end()), tagID, 2);
}

OX_Graphic* PresetTagFolder::getIcon(OX_PresetListHost* host, bool load) {
    return loadIcon(host, load, "BrowserIcon-TagsFolder");
}

// Only the returned view is filtered: empty children stay in the folder and can reappear once they
// have content. The pointers remain owned by the children, so they must not be kept across a
// rebuild.
std::vector<PresetFolder*> PresetTagFolder::getChildFolders() const {
    std::vector<PresetFolder*> shown;
    for (const auto& child : children)
        if (child->hasContent()) shown.push_back(child.get());
    return shown;
}

int32_t PresetTagFolder::countPresets() {
    return OX_PresetQueryFolder::count(*this, [&](const ModulePresetList& list, OX_Presets::Database&)
                                                  -> std::optional<OX_Presets::Fragment> { return OX_Presets::Query::countByTag(tagID, list.getShowJunk(), list.getDisplayRootPath()); });
}

std::vector<PresetListItem> PresetTagFolder::getPresets() {
    return OX_PresetQueryFolder::list(*this, [&](const ModulePresetList& list, OX_Presets::Database&)
                                                 -> std::optional<OX_Presets::Fragment> { return OX_Presets::Query::selectByTag(tagID, list.getShowJunk(), list.getDisplayRootPath()); });
}

OX_DragDrop::DropStatus PresetTagFolder::checkDrop(OX_DragDrop::Session* session) {
    OX_DragDrop::DropStatus status;
    ModulePresetList* list = getPresetList();
    if (!list || !session) return status;
    const std::vector<std::string> paths = collectDroppedPresetPaths(session, list, false);
    if (paths.empty()) return status;
    // Counts the dropped presets that carry this tag, which decides between the three answers
    // below. With 5 paths, 5 tagged gives a refusal with an explanation, 2 tagged offers Add for
    // the other 3, and 0 tagged offers Assign or Add for 5.
    const int already = list->countTaggablePresets(paths, tagID);
    const int n = static_cast<int>(paths.size());
    status.argument = getFileName();
    status.argumentName = "tagName";
    if (already == n) {
        status.chooseOperation(*session, 0, true);
        status.text = translate(*this, n == 1 ? "Preset has already Tag {tagName}" : "Presets have already Tag {tagName}");
        return status;
    }
    status.validItemCount += n - already;
    // Assign is offered only if none of the presets has the tag yet; one that has it already
    // limits the whole drop to Add.
    status.chooseOperation(*session, already != 0 ? OX_DragDrop::Add : OX_DragDrop::Assign | OX_DragDrop::Add, true);
    // The text follows the operation that was chosen, not those offered; with neither of the two
    // the status keeps its text unset.
    if (status.operation == OX_DragDrop::Add)
        status.text = translate(*this, "Add Tag {tagName}");
    else if (status.operation == OX_DragDrop::Assign)
        status.text = translate(*this, "Change Tag To {tagName}");
    return status;
}

std::vector<std::string> PresetTagFolder::handleDrop(OX_DragDrop::Session* session) {
    ModulePresetList* list = getPresetList();
    if (!list || !session) return {};
    std::vector<std::string> paths = collectDroppedPresetPaths(session, list, false);
    if (paths.empty()) return paths;
    // Only Assign clears other tags first. For other operations the code goes straight to adding
    // the tag, including for presets that already have it, since the paths are not filtered here.
    const bool change = session->operation() == OX_DragDrop::Assign;
    if (change) {
        const OX_Tags::Description* description = list->getTagDescription();
        const OX_Tags::Group* group = description ? description->findGroupOfTag(tagID) : nullptr;
        // A tag without a known group has no range to clear, so the change then merely adds the
        // tag.
        if (group) {
            int64_t first = group->firstTagID, last = group->lastTagID;
            // For a group with a parent, the tags of its sibling groups are replaced too. If the
            // siblings span 30000 to 30099 and 30100 to 30199, the range becomes 30000 to 30199.
            // This relies on getChildGroups returning them in ascending order of tag ID; without a
            // parent or siblings the group's own range stays.
            if (group->parentID) {
                if (const OX_Tags::Group* parentGroup = description->findGroup(*group->parentID)) {
                    const std::vector<const OX_Tags::Group*> siblings = description->getChildGroups(*parentGroup);
                    if (!siblings.empty()) {
                        first = siblings.front()->firstTagID;
                        last = siblings.back()->lastTagID;
                    }
                }
            }
            // Has to come before tagPresetFiles: the range includes this folder's own tag, so
            // clearing afterwards would take the new tag away again.
            list->retagPresetFiles(paths, first, last, 0);
        }
    }
    list->tagPresetFiles(paths, tagID);
    // The change removed tags in the database only; a preset whose new tag
    // was refused (too many category tags) must not keep the old tags in its
    // file, so every dropped file is written from its row again.
    if (change) list->rewriteMetaOfPatchFiles(paths);
    return paths;
}

// ---- [no Tags] ---------------------------------------------------------------------------------

PresetUntaggedFolder::PresetUntaggedFolder() : PresetQueryCountFolder("[no Tags]") { draggable = false; }

OX_Graphic* PresetUntaggedFolder::getIcon(OX_PresetListHost* host, bool load) {
    return loadIcon(host, load, "BrowserIcon-UntaggedFolder");
}

int32_t PresetUntaggedFolder::countPresets() {
    return OX_PresetQueryFolder::count(*this, [&](const ModulePresetList& list, OX_Presets::Database&)
                                                  -> std::optional<OX_Presets::Fragment> { return OX_Presets::Query::countWhere(std::string(kUntaggedCondition), list.getShowJunk(), list.getDisplayRootPath()); });
}

std::vector<PresetListItem> PresetUntaggedFolder::getPresets() {
    return OX_PresetQueryFolder::list(*this, [&](const ModulePresetList& list, OX_Presets::Database&)
                                                 -> std::optional<OX_Presets::Fragment> { return OX_Presets::Query::selectWhere(std::string(kUntaggedCondition), list.getShowJunk(), list.getDisplayRootPath()); });
}

OX_DragDrop::DropStatus PresetUntaggedFolder::checkDrop(OX_DragDrop::Session* session) {
    OX_DragDrop::DropStatus status;
    ModulePresetList* list = getPresetList();
    if (!list || !session) return status;
    const std::vector<std::string> paths = collectDroppedPresetPaths(session, list, false);
    // A drop without any patch file is refused before the database is asked for.
    if (paths.empty() || list->collectPresetsInPaths(paths, [](const std::string& p) { return isPatchFile(p); }) == 0)
        return status;
    OX_Presets::Database* db = list->getDatabase(0);
    if (!db) return status;
    int tagged = 0;
    // Paths the database does not know are passed over, as are presets without category tags. If 3
    // of 5 dropped files have such tags, the drop counts 3 valid items; with none, the default
    // status is returned.
    for (const std::string& path : paths) {
        const OX_Presets::FoundID found = db->findPresetIDForFile(path);
        if (found.second && db->countCategoryTags(found.first) != 0) ++tagged;
    }
    if (tagged > 0) {
        status.validItemCount += tagged;
        status.chooseOperation(*session, OX_DragDrop::Assign, true);
        status.text = translate(*this, "Remove All Tags");
    }
    return status;
}

std::vector<std::string> PresetUntaggedFolder::handleDrop(OX_DragDrop::Session* session) {
    ModulePresetList* list = getPresetList();
    if (!list || !session) return {};
    std::vector<std::string> paths = collectDroppedPresetPaths(session, list, false);
    // The range starts at 10000, lower than the folder's own condition looks: a preset whose only
    // tag is 10005 is already listed here, yet a drop still removes that tag.
    if (!paths.empty()) list->retagPresetFiles(paths, kFirstCategoryTag, INT64_MAX, 2);
    return paths;
}

// ---- Duplicate Names -----------------------------------------------------------------------------

PresetDoubleNameFolder::PresetDoubleNameFolder() : PresetFolderWithCountInName("Duplicate Names") { draggable = false; }

void PresetDoubleNameFolder::setHidden(bool hide) {
    if (ModulePresetList* list = getPresetList()) list->setHideDuplicateNamesFolder(hide);
}

bool PresetDoubleNameFolder::isHidden() const {
    const ModulePresetList* list = getPresetList();
    return list && list->getHideDuplicateNamesFolder();
}

OX_Graphic* PresetDoubleNameFolder::getIcon(OX_PresetListHost* host, bool load) {
    return loadIcon(host, load, "BrowserIcon-SearchFolder");
}

namespace {

// An empty root and "/" both become nullopt, so the two forms give the same query; another path is
// passed on as it is.
OX_Presets::Query::Folder duplicateFilter(const ModulePresetList& list) {
    const std::string& path = list.getDisplayRootPath();
    if (path.empty() || path == "/") return std::nullopt;
    return path;
}

}  // namespace

// Count and rows share duplicateFilter, which keeps the number in step with the list. The
// show-junk setting is not handed to either query.
int32_t PresetDoubleNameFolder::countPresets() {
    return OX_PresetQueryFolder::count(*this, [&](const ModulePresetList& list, OX_Presets::Database&)
                                                  -> std::optional<OX_Presets::Fragment> { return OX_Presets::Query::countDuplicateNames(duplicateFilter(list)); });
}

std::vector<PresetListItem> PresetDoubleNameFolder::getPresets() {
    return OX_PresetQueryFolder::list(*this, [&](const ModulePresetList& list, OX_Presets::Database&)
                                                 -> std::optional<OX_Presets::Fragment> { return OX_Presets::Query::selectDuplicateNames(duplicateFilter(list)); });
}

// A new place in the tree makes the count pending as well, just as the change handlers of this
// class do.
void PresetDoubleNameFolder::updatePathAndDepth() {
    PresetFolderWithCountInName::updatePathAndDepth();
    markCountPending();
}

// Type 4 is the name change. Other metadata cannot alter which names occur twice, so the count is
// kept and no new query is needed.
void PresetDoubleNameFolder::onPresetMetaDataChanged(int type) {
    if (type == 4) markCountPending();
}

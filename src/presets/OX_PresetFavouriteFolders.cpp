/*
 * Presents presets by favourite mark: one folder per mark, filled by database queries on the
 * mark's tag, and a parent folder above them. For drops, checkDrop only describes what would
 * happen and handleDrop carries it out, so their conditions have to agree. Dropped presets receive
 * the folder's mark, while a dropped favourites file goes through check and import functions
 * shared by both classes, where an absent target mark stands for the parent. For drags,
 * writeToClipboard leaves a promise and exportContents writes the content for the requested mode.
 * Mark 0 is junk and keeps its hidden state in the preset list.
 */
#include "presets/OX_PresetFavouriteFolders.h"

#include <algorithm>
#include <iostream>

#include <fmt/format.h>

#include "presets/OX_FavouriteMarks.h"
#include "guihost/OX_Menu.h"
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
using MPL_detail::fillTemplate;

namespace {

constexpr const char* kFavouritesExtension = ".zka-fav";

// Null when the folder belongs to no list; the text helpers below then work with the untranslated
// text.
OX_PresetListHost* hostOf(const PresetFolder& folder) {
    ModulePresetList* list = folder.getPresetList();
    return list ? list->getHost() : nullptr;
}

std::string translate(OX_PresetListHost* host, const std::string& text) { return host ? host->translate(text) : text; }

// One promised item for a dragged favourites folder: a favourites file
// (mode 1) or a packed folder (mode 2).
void writePromise(PresetFolder& folder, OX_Clipboard::Clipboard* clipboard, OX_Clipboard::Promiser* promiser,
                  int dragMode) {
    ModulePresetList* list = folder.getPresetList();
    if (!clipboard || !list) return;
    OX_Clipboard::Item item;
    // Anything but 1 is treated as a packed folder, so callers must filter the mode first, as both
    // writeToClipboard methods do.
    const bool file = dragMode == 1;
    item.addPointer(promiser, OX_Clipboard::FileFlavour, file ? OX_Clipboard::Favourites : OX_Clipboard::PackedFolder);
    // A folder whose safe name is "Best" is promised as "Best.zka-fav" in mode 1 and "Best.zip" in
    // mode 2.
    item.setUserData(OX_Clipboard::kDropName,
                     safeFileComponent(folder.getFileName()) + (file ? kFavouritesExtension : ".zip"));
    item.addPresetListInfo(*list);
    clipboard->addItem(std::move(item));
}

// A mark folder passes its own mark, the parent passes none. Without a list or database nothing is
// written, and a failed write is only logged, so the caller learns of neither.
void exportFavourites(PresetFolder& folder, const PresetFolder::Path& target, std::optional<int> mark) {
    ModulePresetList* list = folder.getPresetList();
    OX_Presets::Database* db = list ? list->getDatabase(1) : nullptr;
    if (!db) return;
    const OX_ProductInfo product = list->getHost() ? list->getHost()->getProcessDescription() : OX_ProductInfo{};
    if (!db->exportFavourites(target.string(), product.maker, product.product, product.subProduct, mark))
        OX_PresetsLog::format("ERROR: could not write favourites file '{}'", target.string());
}

}  // namespace

// ---- Mark folders ---------------------------------------------------------------------------

PresetFavouriteFolder::PresetFavouriteFolder(int favouriteMark)
    : PresetQueryCountFolder(favouriteMarkName(favouriteMark)), mark(favouriteMark) {}

// Tries the name with ".svg", then ".SVG", then bare, and takes the first graphic the host finds.
// Null means no icon or no host.
OX_Graphic* PresetFavouriteFolder::getMarkIcon(int favouriteMark, OX_PresetListHost* host) {
    if (!host) return nullptr;
    const std::string iconName = favouriteMarkIconName(favouriteMark);
    for (const char* suffix : {".svg", ".SVG", ""})
        if (OX_Graphic* g = host->findGraphic(iconName + suffix)) return g;
    return nullptr;
}

OX_Graphic* PresetFavouriteFolder::getIcon(OX_PresetListHost* host, bool) { return getMarkIcon(mark, host); }

// The junk folder's visibility is a setting of the list, not of this object. For mark 0 the call
// therefore does nothing while no list is attached, and isHidden then answers false.
void PresetFavouriteFolder::setHidden(bool hide) {
    if (mark != 0) {
        PresetFolder::setHidden(hide);
        return;
    }
    if (ModulePresetList* list = getPresetList()) list->setHideJunkFolder(hide);
}

bool PresetFavouriteFolder::isHidden() const {
    if (mark != 0) return PresetFolder::isHidden();
    const ModulePresetList* list = getPresetList();
    return list && list->getHideJunkFolder();
}

// The label is kept because performMenuEntry recognises its entry by comparing text. A folder
// named "Fav 1" gives "Remove All Fav 1 Marks" when untranslated.
std::string PresetFavouriteFolder::getRecycleLabel() {
    recycleLabel = fillTemplate(hostOf(*this), "Remove All {FavouriteType} Marks", {{"FavouriteType", name}});
    return recycleLabel;
}

void PresetFavouriteFolder::addRecycleMenuItem(OX_Menu::Menu* menu, vecT<float>*, unsigned) {
    if (!menu) return;
    // The action captures this folder, so the folder must outlive the menu entry. Without a list
    // the entry is disabled, as removeMarks would have nothing to act on.
    OX_Menu::Action* action = menu->addActionNoData(getRecycleLabel(), true, [this] { removeMarks(); });
    if (action) action->setEnabled(getPresetList() != nullptr);
}

void PresetFavouriteFolder::performMenuEntry(const std::string& text, const std::vector<std::string>&) {
    // Until the label has been built it is empty, and the first test keeps an empty menu text from
    // matching it and removing marks.
    if (!recycleLabel.empty() && text == recycleLabel) removeMarks();
}

void PresetFavouriteFolder::removeMarks() {
    // Removal takes the same route as marking in handleDrop, with -1 in place of a mark.
    if (ModulePresetList* list = getPresetList()) list->addFolderToFavourite(getPresetFilePaths(), -1);
}

// The junk folder shows junk: junk is never left out here. A mark the tag
// description does not know shows nothing.
int32_t PresetFavouriteFolder::countPresets() {
    return OX_PresetQueryFolder::count(*this, [this](const ModulePresetList& list, OX_Presets::Database& db)
                                                  -> std::optional<OX_Presets::Fragment> {
        const int64_t tagID = db.getTagsDescription().getFavouriteTagID(mark);
        // A negative tag ID means the description does not know the mark. Returning no fragment
        // keeps the query from running with an invalid tag.
        if (tagID < 0) return std::nullopt;
        return OX_Presets::Query::countByTag(tagID, true, list.getDisplayRootPath());
    });
}

// Uses the same tag, junk setting and display root as countPresets. Change them together, or the
// number shown will no longer fit the list.
std::vector<PresetListItem> PresetFavouriteFolder::getPresets() {
    return OX_PresetQueryFolder::list(*this, [this](const ModulePresetList& list, OX_Presets::Database& db)
                                                 -> std::optional<OX_Presets::Fragment> {
        const int64_t tagID = db.getTagsDescription().getFavouriteTagID(mark);
        if (tagID < 0) return std::nullopt;
        return OX_Presets::Query::selectByTag(tagID, true, list.getDisplayRootPath());
    });
}

void PresetFavouriteFolder::writeToClipboard(OX_Clipboard::Clipboard* clipboard, OX_Clipboard::Promiser* promiser,
                                             int dragMode) {
    // Modes 1 and 2 only promise a file that is produced later, mode 0 is left to the base class,
    // and any other value puts nothing on the clipboard.
    if (dragMode == 1 || dragMode == 2)
        writePromise(*this, clipboard, promiser, dragMode);
    else if (dragMode == 0)
        PresetFolder::writeToClipboard(clipboard, promiser, dragMode);
}

void PresetFavouriteFolder::exportContents(OX_Clipboard::Item* item, int mode, const Path& target) {
    if (mode == OX_Clipboard::Favourites)
        exportFavourites(*this, target, mark);
    else if (mode == OX_Clipboard::Folder)
        PresetFolder::exportContents(item, mode, target);
}

// A status with no valid items means the drop is refused. A favourites file is looked for first
// and decides the answer alone, even if other entries are in the session.
OX_DragDrop::DropStatus PresetFavouriteFolder::checkDrop(OX_DragDrop::Session* session) {
    OX_DragDrop::DropStatus status;
    ModulePresetList* list = getPresetList();
    if (!list || !session) return status;
    if (OX_Clipboard::Item* favourites = findFavouritesItem(session)) {
        checkFavouritesFileDrop(session, favourites, status, mark, list->getHost());
        return status;
    }
    OX_Clipboard::Filter filter;
    filter.types = dropTypesOfList(list, true);
    const auto entries = session->clipboard().findEntries(filter);
    for (const auto& [item, entry] : entries) {
        if (entry->type == OX_Clipboard::Folder && isInternal(*entry)) {
            PresetFolder* dragged = findDraggedFolder(item, list);
            if (!dragged) continue;
            ++status.validItemCount;
            const auto* source = dynamic_cast<const PresetFavouriteFolder*>(dragged);
            // Merging is offered only for a single dragged folder that belongs to another mark.
            // With several entries, or this folder dropped on itself, the loop goes on and the
            // general marking text is used.
            if (entries.size() == 1 && source && source != this) {
                status.chooseOperation(*session, OX_DragDrop::Assign, true);
                status.text = fillTemplate(list->getHost(), "Merge {favouriteTypeSource} With {favouriteTypeDestination}",
                                           {{"favouriteTypeSource", source->getName()},
                                            {"favouriteTypeDestination", name}});
                return status;
            }
        } else {
            const std::string path = entryPath(*entry);
            if (path.empty()) continue;  // a value that holds no path cannot be marked
            // Counts an entry only if it yields presets, leaving resource fork files out, so one
            // holding nothing else does not make the drop valid.
            if (list->collectDraggedPresets(path, [](const std::string& p) { return isNotResourceForkFile(p); }))
                ++status.validItemCount;
        }
    }
    if (status.validItemCount >= 1) {
        status.chooseOperation(*session, OX_DragDrop::Assign, true);
        // The placeholder stays in the text and is described by argument and argumentName. Its
        // name must be the same in both places.
        status.text = translate(list->getHost(), "Mark As {favouriteType}");
        status.argument = name;
        status.argumentName = "favouriteType";
    }
    return status;
}

// Returns the paths it marked. An import returns an empty list, as it marks through the file and
// not through dropped paths.
std::vector<std::string> PresetFavouriteFolder::handleDrop(OX_DragDrop::Session* session) {
    ModulePresetList* list = getPresetList();
    if (!list || !session) return {};
    if (OX_Clipboard::Item* favourites = findFavouritesItem(session)) {
        // The folder's own count goes along: at 0 there are no old marks to ask about, and the
        // file is merged without a question.
        importFavouritesFile(favourites, mark, list, count, std::nullopt);
        return {};
    }
    std::vector<std::string> paths = collectDroppedPresetPaths(session, list, true);
    list->addFolderToFavourite(paths, mark);
    return paths;
}

// Leaves the status untouched when the file cannot be imported, so the caller's default status
// stands as a refusal.
void PresetFavouriteFolder::checkFavouritesFileDrop(OX_DragDrop::Session* session, OX_Clipboard::Item* item,
                                                    OX_DragDrop::DropStatus& status, std::optional<int> targetMark,
                                                    OX_PresetListHost* host) {
    const auto path = favouritesFileOfItem(item);
    if (path.empty()) return;
    const OX_Presets::FavouritesFileInfo info = OX_Presets::readFavouritesFileInfo(path.string());
    if (info.error || info.marks.empty()) return;
    // Holds a mark only if the file has exactly one: marks {3} give 3, marks {1, 3} give nothing.
    const std::optional<int> only = info.marks.size() == 1 ? std::optional<int>(info.marks.front()) : std::nullopt;
    if (targetMark) {
        // Several marks cannot be put under one target; importFavouritesFile turns the same case
        // down.
        if (!only) return;
        status.validItemCount = 1;
        if (session) status.chooseOperation(*session, OX_DragDrop::Generic, true);
        if (*only == *targetMark) {
            status.text = translate(host, "Import {archive}");
            status.argumentName = "archive";
        } else {
            // The target's name stays a placeholder for the session to fill.
            const std::string text = translate(host, "Import {favouriteTypeFrom} to {favouriteTypeTo}");
            try {
                // The second argument replaces the placeholder with itself, since fmt throws for a
                // named field without a value. From "Fav 2" the result is "Import Fav 2 to
                // {favouriteTypeTo}".
                status.text = fmt::format(fmt::runtime(text), fmt::arg("favouriteTypeFrom", favouriteMarkName(*only)),
                                          fmt::arg("favouriteTypeTo", "{favouriteTypeTo}"));
            } catch (const fmt::format_error& e) {
                // Reached when a translation has broken braces or an unknown field. The text stays
                // empty, but the drop remains valid.
                std::cerr << "err: " << e.what() << "\n";
            }
            status.argumentName = "favouriteTypeTo";
        }
        status.argument = favouriteMarkName(*targetMark);
        return;
    }
    if (only && *only == 0) return;  // Junk alone is no favourites import
    status.validItemCount = 1;
    if (session) status.chooseOperation(*session, OX_DragDrop::Generic, true);
    status.text = translate(host, "Import Favourites");
}

// Reads the file, asks how to treat existing marks and hands the choice to the list. markedCount
// is the number of presets already marked, and marksInUse lets the parent leave out a needless
// button.
void PresetFavouriteFolder::importFavouritesFile(OX_Clipboard::Item* item, std::optional<int> targetMark,
                                                 ModulePresetList* list, int markedCount,
                                                 const std::optional<std::vector<int>>& marksInUse) {
    if (!list) return;
    OX_PresetListHost* host = list->getHost();
    const auto path = favouritesFileOfItem(item);
    const OX_Presets::FavouritesFileInfo info =
        path.empty() ? OX_Presets::FavouritesFileInfo{} : OX_Presets::readFavouritesFileInfo(path.string());
    if (path.empty() || info.error) {
        // Without a host there is nobody to tell, and the import ends silently.
        if (host)
            host->showMessageBoxWithButtons(translate(host, "Import Favourites"),
                                            translate(host, "Can't import Favourites file"), {"OK"}, 0);
        return;
    }
    const std::optional<int> only = info.marks.size() == 1 ? std::optional<int>(info.marks.front()) : std::nullopt;
    if (targetMark && !only) return;  // several marks cannot go into one

    std::string title;
    std::vector<std::string> buttons;
    std::string replaceFav;
    if (targetMark) {
        title = *only == *targetMark
                    ? fillTemplate(host, "Import {favouriteType}", {{"favouriteType", favouriteMarkName(*targetMark)}})
                    : fillTemplate(host, "Import {favouriteTypeFrom} to {favouriteTypeTo}",
                                   {{"favouriteTypeFrom", favouriteMarkName(*only)},
                                    {"favouriteTypeTo", favouriteMarkName(*targetMark)}});
        buttons = {"Replace", "Merge", "Stop"};
    } else if (only) {
        title = fillTemplate(host, "Import {favouriteType}", {{"favouriteType", favouriteMarkName(*only)}});
        replaceFav = fillTemplate(host, "Replace Fav {id}", {{"id", std::to_string(*only)}});
        // If the file's mark is the only one in use, replacing all and replacing that mark come to
        // the same, so one button goes. For a file with mark 2, marks in use {2} give three
        // buttons, {1, 2} give four.
        if (marksInUse && *marksInUse == std::vector<int>{*only})
            buttons = {replaceFav, "Merge", "Stop"};
        else
            buttons = {"Replace All", replaceFav, "Merge", "Stop"};
    } else {
        title = translate(host, "Import all Favourites");
        buttons = {"Replace", "Merge", "Stop"};
    }
    // With no old marks, or no host to ask through, merging is chosen without a box. The answer is
    // compared as text below, so the button strings and the comparisons must change together.
    const std::string chosen =
        markedCount == 0 || !host ? std::string("Merge")
                                  : host->showMessageBoxWithButtons(title, translate(host, "What to do with old Favourites?"),
                                                                    buttons, 2);
    const std::string file = path.string();
    // Source and target marks are passed only for a drop on a mark folder. A file with mark 2
    // dropped on the folder of mark 5 passes 2 and 5; on the parent both stay empty.
    if (chosen == "Merge") {
        list->importFavouritesFile(file, false, targetMark ? only : std::nullopt, targetMark);
    } else if (chosen == "Replace" && targetMark) {
        // Must come before the general replace branch, which also accepts "Replace" but passes no
        // target.
        list->importFavouritesFile(file, true, only, targetMark);
    } else if (chosen == "Replace" || chosen == "Replace All") {
        // Reached only without a target mark. For a file with several marks the source is empty as
        // well.
        list->importFavouritesFile(file, true, only, std::nullopt);
    } else if (!replaceFav.empty() && chosen == replaceFav) {
        // Passes the same mark as source and target. The test for empty keeps an empty answer from
        // matching when this button was not offered.
        list->importFavouritesFile(file, true, only, only);
    }
    // "Stop", or the box closed: nothing.
}

// ---- The parent ---------------------------------------------------------------------------------

PresetFavouriteParentFolder::PresetFavouriteParentFolder(std::string folderName) : PresetFolder(std::move(folderName)) {
    draggable = false;
}

// Both this and isHidden go through the list's setting, so without a list the folder cannot be
// hidden.
void PresetFavouriteParentFolder::setHidden(bool hide) {
    if (ModulePresetList* list = getPresetList()) list->setHideFavouritesFolder(hide);
}

bool PresetFavouriteParentFolder::isHidden() const {
    const ModulePresetList* list = getPresetList();
    return list && list->getHideFavouritesFolder();
}

OX_Graphic* PresetFavouriteParentFolder::getIcon(OX_PresetListHost* host, bool load) {
    return loadIcon(host, load, "BrowserIcon-FavFolder");
}

// Accepts favourites files only, as the parent has no mark of its own to give to dropped presets.
// It can answer without a list, but then the text stays untranslated.
OX_DragDrop::DropStatus PresetFavouriteParentFolder::checkDrop(OX_DragDrop::Session* session) {
    OX_DragDrop::DropStatus status;
    ModulePresetList* list = getPresetList();
    if (OX_Clipboard::Item* favourites = findFavouritesItem(session))
        PresetFavouriteFolder::checkFavouritesFileDrop(session, favourites, status, std::nullopt,
                                                       list ? list->getHost() : nullptr);
    return status;
}

std::vector<std::string> PresetFavouriteParentFolder::handleDrop(OX_DragDrop::Session* session) {
    ModulePresetList* list = getPresetList();
    OX_Clipboard::Item* favourites = findFavouritesItem(session);
    if (!list || !favourites) return {};
    int marked = 0;
    std::vector<int> inUse;
    // Adds up what the mark folders hold. Counts of 4, 0 and 2 for marks 1, 2 and 3 give marked 6
    // and inUse {1, 3}; children of other types are skipped.
    for (PresetFolder* child : getChildFolders()) {
        const auto* folder = dynamic_cast<const PresetFavouriteFolder*>(child);
        if (!folder) continue;
        marked += folder->getCount();
        if (folder->getCount() != 0) inUse.push_back(folder->getMark());
    }
    PresetFavouriteFolder::importFavouritesFile(favourites, std::nullopt, list, marked, inUse);
    return {};
}

void PresetFavouriteParentFolder::writeToClipboard(OX_Clipboard::Clipboard* clipboard, OX_Clipboard::Promiser* promiser,
                                                   int dragMode) {
    // Unlike a mark folder, the parent offers nothing in mode 0.
    if (dragMode == 1 || dragMode == 2) writePromise(*this, clipboard, promiser, dragMode);
}

void PresetFavouriteParentFolder::exportContents(OX_Clipboard::Item*, int mode, const Path& target) {
    // No mark is passed, so the export is not tied to a single one. Other modes write nothing
    // here.
    if (mode == OX_Clipboard::Favourites) exportFavourites(*this, target, std::nullopt);
}

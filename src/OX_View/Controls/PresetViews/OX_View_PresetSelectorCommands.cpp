// The preset selector's commands: the context menu of a row, renaming, the
// skin-edit column menu, Command-C/V, the items of a drag out (one per
// preset, or one promised zip archive) and drops onto the control.
//
// Menu callbacks and dialog handlers may run after the rows were rebuilt or
// the control was deleted: they hold file paths and the control's instance
// id, never row or control pointers.
#include <boost/filesystem.hpp>

#include <fmt/args.h>
#include <fmt/format.h>

#include <set>

#include "OX_View/Controls/PresetViews/OX_View_PresetSelector.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/files/OX_FileArchive.h"
#include "OrvexFrame/files/OX_FileNames.h"
#include "OrvexFrame/files/OX_FileView.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "clipboard/OX_ClipboardTypes.h"
#include "clipboard/OX_CopyPaste.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFileFolder.h"

namespace fs = boost::filesystem;

namespace {

namespace MF = platform::x11::MenuFlag;

// The dialog shown under this id gets the values NameText and NameSize, and handleMenuRename acts
// on its answer only when the action is "Rename".
constexpr const char* kRenameDialog = "OX_View_PresetSelector.rename";
constexpr int32_t kMsgShowSelectedFolder = 118;
constexpr int32_t kMsgSelectModule = 34;
constexpr uint32_t kSelectModuleMask = 4096;
// writeItems puts this on its dragged items, both the single promised archive and the
// one-per-preset items.
constexpr int kDropSourceSelector = 2;

// "{name}" placeholders of a translated text; a text that does not format
// is shown as it is.
std::string fill(const std::string& text, const char* key, const std::string& value) {
    // The text is a translation known only at run time, hence fmt::runtime. With key "index" and
    // value "3", "Mark as Favourite {index}" becomes "Mark as Favourite 3". A translation with a
    // stray brace or an unknown placeholder makes fmt throw, and the raw text is returned instead.
    try {
        return fmt::format(fmt::runtime(text), fmt::arg(key, value));
    } catch (const fmt::format_error&) {
        return text;
    }
}

// Turns stored paths back into rows at the moment of use. A path whose preset is no longer in the
// list is dropped, so the result keeps the order of the paths but may be shorter or empty.
std::vector<const PresetListItem*> rowsOf(const ModulePresetList& list, const std::vector<std::string>& paths) {
    std::vector<const PresetListItem*> rows;
    for (const std::string& path : paths)
        if (const PresetListItem* row = list.findPresetByPath(path)) rows.push_back(row);
    return rows;
}

}  // namespace

// ---------------------------------------------------------------------------
// Context menu

bool OX_View_PresetSelector::optionsMenu(vec2 point, uint32_t modifiers, const PresetListItem* row) {
    ModulePresetList* l = getList();
    if (!l || !viewMan) return false;
    OX_ViewMan* vm = viewMan;
    const int32_t id = getInstanceId();
    // Looks the control up again by its id each time it is called. It gives null once no selector
    // has that id, so each callback tests the result before using it.
    const auto self = [vm, id] { return dynamic_cast<OX_View_PresetSelector*>(vm->findControlByInstanceId(id)); };

    // Set before the repaint so that the row can be found by its path while the menu is open. A
    // click on empty space stores an empty string. The selection observer below and handleMenuItem
    // clear it again.
    menuRowPath = row ? row->getFilePath() : std::string();
    vm->invalidateRect(&bounds);

    OX_Menu::Menu menu(vm);
    menu.setSelectionObserver([self](bool) {
        if (OX_View_PresetSelector* s = self()) {
            s->menuRowPath.clear();
            s->redraw();
        }
    });

    const bool hasDatabase = l->getSharedDatabase() != nullptr;
    const bool idle = l->isDatabaseIdle();
    // Marking needs the list's database, while editing (rename, duplicate, convert, trash) is also
    // open to a list that has none. For a row in an idle list without a database, markFlag is
    // false and editFlag is true. Without a row both are false, which greys out those items.
    const bool markFlag = row && l->getDatabase(1) && idle;
    const bool editFlag = row && (l->getDatabase(1) || !hasDatabase) && idle;
    // Mark 0 is junk, 1 and up are the favourites, and -1 means no mark; a missing row counts as
    // -1 too.
    const int32_t rowMark = row ? row->getFavouriteMark() : -1;
    const auto tr = [vm](const char* text) { return vm->translate(text); };

    // The targets: every marked preset when the row is marked, else the row.
    std::vector<std::string> targets;
    if (row && l->isPresetMarked(row)) {
        // The paths are copied when the menu opens, so a later change of the marks does not change
        // what the menu items act on.
        for (const PresetListItem* r : l->getMarkedPresets()) targets.push_back(r->getFilePath());
    } else if (row) {
        targets.push_back(row->getFilePath());
    }
    // The rows are looked up when the item is chosen, not when the menu is built. Passing -1 as
    // the mark takes the mark away.
    const auto markTargets = [l, targets](int32_t mark) { l->setFavouriteMark(rowsOf(*l, targets), mark); };

    if (hasDatabase) {
        const int count = l->getFavouriteMarkCount();
        // Starts at 1 because mark 0 is junk and has its own item below. A mark count of 4 gives
        // the items for favourites 1, 2 and 3.
        for (int index = 1; index < count; ++index) {
            // The clicked row alone decides between marking and unmarking, and the choice then
            // goes to all targets. If the clicked row has mark 2, the second item reads "Unmark as
            // Favourite 2" and sets -1 on each target, whatever mark the others carry.
            const bool unmark = row && rowMark == index;
            const std::string title =
                fill(tr(unmark ? "Unmark as Favourite {index}" : "Mark as Favourite {index}"), "index",
                     std::to_string(index));
            // There may be fewer icons than marks; an item beyond the last icon is shown without
            // one.
            OX_Graphic* icon = static_cast<size_t>(index) < markIcons.size() ? markIcons[static_cast<size_t>(index)]
                                                                             : nullptr;
            OX_Menu::Action* action = menu.addAction(title, true, icon, [markTargets, unmark, index] {
                markTargets(unmark ? -1 : index);
            });
            action->setEnabled(markFlag);
        }
        menu.addSeparator();
        const bool junk = rowMark == 0;
        OX_Menu::Action* junkAction =
            menu.addAction(tr(junk ? "Unmark as Junk" : "Mark as Junk"), true, markIcons.empty() ? nullptr : markIcons[0],
                           [markTargets, junk] { markTargets(junk ? -1 : 0); });
        junkAction->setEnabled(markFlag);
        menu.addSeparator();
        OX_Menu::Action* showJunk = menu.addAction(tr("Show Junk"), true, nullptr, [l] { l->toggleShowJunk(); });
        showJunk->setCheckable();
        showJunk->setChecked(l->getShowJunk());
        menu.addSeparator();
        PresetFolder* selected = l->getSelectedFolder();
        // The selected folder supplies the wording. An empty label, or no selected folder, means
        // that the menu has no remove item at all.
        const std::string removeLabel = selected ? selected->getRemoveLabel() : std::string();
        if (!removeLabel.empty()) {
            OX_Menu::Action* remove = menu.addAction(removeLabel, true, nullptr, [l, targets] {
                // Asks for the selected folder again when the item is chosen, so the presets are
                // removed from the folder selected at that time, and nothing happens if there is
                // none.
                PresetFolder* folder = l->getSelectedFolder();
                if (!folder) return;
                std::vector<PresetListItem*> rows;
                for (const PresetListItem* r : rowsOf(*l, targets)) rows.push_back(const_cast<PresetListItem*>(r));
                folder->removePresets(rows);
            });
            remove->setEnabled(markFlag);
            menu.addSeparator();
        }
    }

    const size_t markedCount = l->getMarkedPaths().size();
    OX_Menu::Action* selectAll = menu.addAction(tr("Select All"), true, nullptr, [l, self] {
        l->setMarkedPresetsFromList(true);
        if (OX_View_PresetSelector* s = self()) s->redraw();
    });
    // Compares counts only: greyed out once as many presets are marked as the list shows, which
    // includes an empty list with no marks (0 and 0).
    selectAll->setEnabled(markedCount != l->getItems().size());
    OX_Menu::Action* deselect = menu.addAction(tr("Deselect"), true, nullptr, [l, self] {
        l->clearMarkedPresets(true);
        if (OX_View_PresetSelector* s = self()) s->redraw();
    });
    deselect->setEnabled(markedCount > 0);
    menu.addSeparator();

    const std::string rowPath = row ? row->getFilePath() : std::string();
    // Needs both the control and the row to be found again; if either has gone in the meantime,
    // the item does nothing.
    OX_Menu::Action* rename = menu.addAction(tr("Rename..."), true, nullptr, [self, l, rowPath] {
        OX_View_PresetSelector* s = self();
        const PresetListItem* r = l->findPresetByPath(rowPath);
        if (s && r) s->handleMenuRename(r);
    });
    rename->setEnabled(editFlag);
    // Only the wording depends on where the targets are. Both titles run the same duplicatePresets
    // call.
    const bool inside = l->isInsideUserFolder(rowsOf(*l, targets));
    OX_Menu::Action* duplicate = menu.addAction(tr(inside ? "Duplicate" : "Copy to User Folder"), true, nullptr,
                                                [l, targets] { l->duplicatePresets(rowsOf(*l, targets)); });
    duplicate->setEnabled(editFlag);

    std::string revealTarget = rowPath;
    // A click on empty space still has something to reveal when exactly one preset is marked. With
    // none or several marked the target stays empty and the item is greyed out.
    if (revealTarget.empty() && markedCount == 1) revealTarget = l->getMarkedPaths().front();
    OX_Menu::Action* reveal = menu.addAction(tr("Show in File Manager"), true, nullptr, [revealTarget] {
        OX_FilesystemSupport::revealSelecting(revealTarget);
    });
    reveal->setEnabled(!revealTarget.empty());
    OX_Menu::Action* inBrowser = menu.addAlternateAction(reveal, tr("Show in Browser"), [self] {
        if (OX_View_PresetSelector* s = self()) s->showCurrentPresetInBrowser();
    });
    // Offered for a single marked preset, and only while the selected folder is not a
    // PresetFileFolder.
    inBrowser->setEnabled(markedCount == 1 && !dynamic_cast<PresetFileFolder*>(l->getSelectedFolder()));

    OX_View_Interface* vi = viewInterface();
    const ParamInfo* format = vi ? vi->findParameter("PCore", "PForm") : nullptr;
    // Conversion exists for the "Presets" module alone. A non-null format also proves that vi is
    // non-null, since it was found through vi, so the block uses vi without another test.
    if (moduleName == "Presets" && format) {
        const std::string formatText =
            vi->valueToText(format->ParamID, OX_ParamValue::fromInt(vi->getIntSetting()), 0).value;
        bool enabled = editFlag;
        // For the "native" format the clicked row must be a .vxp file. Only that row's extension
        // is tested, not those of the other targets.
        if (formatText == "native") enabled = enabled && row && row->getExtension() == ".vxp";
        OX_Menu::Action* convert = menu.addAction(fill(tr("Convert to {format}"), "format", formatText), true,
                                                  nullptr, [l, targets] { l->convertPresets(rowsOf(*l, targets)); });
        convert->setEnabled(enabled);
    }
    menu.addSeparator();

    // The copy session is opened inside the callback, so opening the menu alone does not start a
    // copy. It writes the stored targets, which is just the clicked row when that row is not
    // marked.
    OX_Menu::Action* copy = menu.addAction(tr("Copy"), true, nullptr, [vm, l, targets] {
        OX::Copy session = vm->beginCopy();
        l->writeToClipboard(targets, session.clipboard());
    });
    copy->setEnabled(!targets.empty() && isListReadyOrWithoutDatabase(*l));
    // The paste is opened now to see whether it fits and kept until the menu is gone.
    OX::Paste check = vm->beginPaste();
    PresetFolder* pasteFolder = l->getSelectedFolder();
    const std::string pasteFolderPath = pasteFolder ? pasteFolder->getDBPath() : std::string();
    const int pasteOperations = l->checkClipboardDrop(pasteFolder, check.clipboard()).operations;
    OX_Menu::Action* paste = menu.addAction(tr("Paste"), true, nullptr, [vm, l, pasteFolderPath] {
        OX::Paste session = vm->beginPaste();
        // The folder chosen when the menu opened, found again by its path.
        if (PresetFolder* folder = l->findFolderByDBPath(pasteFolderPath))
            l->copyFromClipboard(folder, session.clipboard());
    });
    // Either operation bit is enough. If the folder's check allows neither, as with a result of 0,
    // the item is greyed out.
    paste->setEnabled((pasteOperations & (OX_DragDrop::Generic | OX_DragDrop::Copy)) != 0);
    menu.addSeparator();
    OX_Menu::Action* trash = menu.addAction(tr("Move to Trash"), true, nullptr,
                                            [l, targets] { l->trashPresets(rowsOf(*l, targets)); });
    trash->setEnabled(editFlag);

    // The menu and the paste session opened above are locals of this method, so they last until
    // popupMenu has returned. The result is true whether or not an item was chosen; false is
    // returned only at the top, without a list or view manager.
    vm->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

void OX_View_PresetSelector::showCurrentPresetInBrowser() {
    ModulePresetList* l = getList();
    if (!l) return;
    // Gives up without changing anything when no folder is found for the current preset. Otherwise
    // the folder is selected first, because the layout and scroll steps after it must work on that
    // folder's rows.
    PresetFolder* folder = l->findFolderOfListedCurrentPreset();
    if (!folder) return;
    l->setSelectedFolder(folder, true);
    updateRowsPerColumn(*l);
    makeCurrentPresetVisible();
    redraw();
    // Sent last, when the folder is already selected and the list has been scrolled, so the
    // receiver finds the new state. The control passes itself as the data.
    if (viewMan)
        if (OX_ViewControl* root = viewMan->getRootControl()) root->send(0, kMsgShowSelectedFolder, 0, this);
}

void OX_View_PresetSelector::handleMenuRename(const PresetListItem* row) {
    ModulePresetList* l = getList();
    OX_DialogPresenter* dialogs = viewMan ? viewMan->getDialogPresenter() : nullptr;
    if (!l || !row || !dialogs) return;
    // Both are read before the dialog opens, because the row may not exist any more when the
    // answer arrives. The mark state decides at the end whether to scroll to the current preset.
    const bool wasMarked = l->isPresetMarked(row);
    const std::string path = row->getFilePath();
    // The dialog's values are all strings, so the length limit for the name is passed as text.
    const OX_DialogPresenter::Values values = {{"NameText", row->getName()},
                                               {"NameSize", std::to_string(l->getMaxNameLength())}};
    OX_ViewMan* vm = viewMan;
    const int32_t id = getInstanceId();
    dialogs->show(kRenameDialog, values, [vm, id, path, wasMarked](const std::string& action,
                                                                   const OX_DialogPresenter::Values& result) {
        if (action != "Rename") return;
        // Everything is found again step by step: the control by its id, the list through the
        // control, the row by its path. Each step passes a null on to the next, so the one test of
        // r below covers all three.
        auto* s = dynamic_cast<OX_View_PresetSelector*>(vm->findControlByInstanceId(id));
        ModulePresetList* list = s ? s->getList() : nullptr;
        const PresetListItem* r = list ? list->findPresetByPath(path) : nullptr;
        const auto text = result.find("NameText");
        if (!r || text == result.end()) return;
        const std::string& newName = text->second;
        // A blank or unchanged name ends the rename before the list is touched.
        if (OX_STD::isBlank(newName) || newName == r->getName()) return;
        OX_STD::print("%s", fmt::format("renaming preset '{}' to '{}'", r->getDisplayName(), newName).c_str());
        // r is not used after this call, since renaming may rebuild the rows.
        list->renamePreset(r, newName);
        s->redraw();
        if (wasMarked) s->makeCurrentPresetVisible();
    });
}

// ---------------------------------------------------------------------------
// Skin-edit menu

bool OX_View_PresetSelector::performEditMenu(const vec2* point, bool begin) {
    if (!viewMan) return false;
    // With begin set, this call opens the menu, fills it and shows it. Without it, the caller has
    // begun the menu and will show it, so only the items are added. The base class is always
    // called with false, to add its items to the same menu and not start a second one.
    if (begin) {
        beginEditMenu(point);
    }
    viewMan->addMenuItem(0, 0, "-", nullptr, MF::Separator, nullptr);
    // Each item id carries the column count in its upper 16 bits and the item kind in the lower
    // 16. "3 Cols" gets (3 << 16) | 5 = 196613. handleMenuItem takes it apart in the same way, so
    // the two must change together.
    const char* titles[] = {"1 Column", "2 Cols", "3 Cols", "4 Cols"};
    for (int32_t count = 1; count <= 4; ++count)
        viewMan->addMenuItem(0, (count << 16) | kItemKindColumns, titles[count - 1], nullptr,
                             static_cast<int32_t>(count == columns ? (MF::Checkable | MF::Checked) : MF::Checkable),
                             nullptr);
    OX_ViewControl::performEditMenu(point, false);
    if (begin) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_PresetSelector::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    // Comes before the early returns, so the remembered row is let go whatever was chosen.
    if (!menuRowPath.empty()) {
        menuRowPath.clear();
        redraw();
    }
    // Index 0 counts as handled with nothing to do, and is not passed to the base class.
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // The entry's id is read only after this test; items of other menus and calls without an entry
    // go to the base class.
    if (tag != kEditMenuTag || !entry) return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    // The reverse of the packing in performEditMenu: 196613 gives kind 5 and count 3.
    const int32_t kind = entry->id & 0xffff, count = (entry->id >> 16) & 0xffff;
    if (kind == kItemKindColumns && count >= 1 && count <= 4) {
        columns = count;
        // Only the "auto" scroll type lets the column count change the layout; with a fixed type
        // the rows are just redrawn in the new number of columns.
        if (scrollType == kAuto) applyLayoutRule();
        redraw();
        return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    }
    if (kind == kItemKindSelectModule || kind == kItemKindColumns) {
        send(kSelectModuleMask, kMsgSelectModule, 0, nullptr);
        return true;
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}

// ---------------------------------------------------------------------------
// Clipboard keys

void OX_View_PresetSelector::copyMarked() {
    ModulePresetList* l = getList();
    // All conditions are tested before the copy session is opened, so pressing the key with
    // nothing marked does not begin a copy.
    if (!l || !viewMan || l->getMarkedPaths().empty() || !isListReadyOrWithoutDatabase(*l)) return;
    OX::Copy session = viewMan->beginCopy();
    l->writeToClipboard(l->getMarkedPaths(), session.clipboard());
}

void OX_View_PresetSelector::pasteIntoSelectedFolder() {
    ModulePresetList* l = getList();
    if (!l || !viewMan || !isListReadyOrWithoutDatabase(*l)) return;
    OX::Paste session = viewMan->beginPaste();
    // Pastes into the folder selected at this moment, whereas the menu's Paste goes back to the
    // folder that was selected when the menu opened.
    l->copyFromClipboard(l->getSelectedFolder(), session.clipboard());
}

// ---------------------------------------------------------------------------
// Drag out

std::string OX_View_PresetSelector::getDragLabel() { return getList() ? moduleName : std::string(); }

OX_Clipboard::DragPreview OX_View_PresetSelector::getDragPreview(const OX_Clipboard::Item&, float, float) {
    OX_Clipboard::DragPreview preview;
    // Only the font size is set, so that the preview's text matches the rows; the item and the
    // position are not used.
    preview.fontSize = fontSize;
    return preview;
}

std::optional<std::string> OX_View_PresetSelector::packPresets(const std::vector<std::string>& paths,
                                                               const std::string& folder) {
    boost::system::error_code ec;
    // The error code overload reports a missing or unreadable folder as false instead of throwing.
    if (!fs::is_directory(folder, ec)) {
        OX_STD::print("%s", fmt::format("ERROR: could not create zip archive in '{}'.", folder).c_str());
        return std::nullopt;
    }
    // Tries "Presets.zip" first. If that name is taken, the lambda builds the numbered ones, for
    // example "Presets 2.zip" for n = 2.
    const std::optional<fs::path> target = OX_STD::uniquePath(
        folder, fs::path(folder) / "Presets.zip", [](int n) { return fmt::format("{} {}{}", "Presets", n, ".zip"); },
        2);
    if (!target) return std::nullopt;
    std::unique_ptr<OX_FileArchive::Writer> writer = OX_FileArchive::Writer::create(OX_FileArchive::Type::ZIP);
    if (!writer || !writer->open(target->string())) {
        OX_STD::print("%s", fmt::format("ERROR: could not create zip archive at '{}'.", target->string()).c_str());
        return std::nullopt;
    }
    // Files are added without their folders; two presets of one name in
    // different folders are kept apart by numbering ("Bass 2.vxp").
    std::set<std::string> used;
    for (const std::string& path : paths) {
        const fs::path source(path);
        std::string entryName = source.filename().string();
        // Counts up until the name is free within this archive. Three files named Bass.vxp from
        // different folders become "Bass.vxp", "Bass 2.vxp" and "Bass 3.vxp". If a file really
        // called "Bass 2.vxp" was added earlier, the next duplicate goes straight to 3.
        for (int n = 2; used.count(entryName); ++n)
            entryName = fmt::format("{} {}{}", source.stem().string(), n, source.extension().string());
        OX_FileView::FileMap map;
        // A file that cannot be loaded or added is logged and skipped while the rest still go in.
        // Its name is not entered in the used set, so a later file may take it.
        if (!map.load(source) || !writer->addData(entryName, map, false)) {
            OX_STD::print("%s",
                          fmt::format("ERROR: Could not add file '{}' to archive '{}'.", path, target->string()).c_str());
            continue;
        }
        used.insert(entryName);
        // Runs while the file map, which is local to this pass of the loop, still exists.
        writer->flush();
    }
    // The writer is destroyed before the test below, so the test sees what is on disk once the
    // archive is finished.
    writer.reset();
    // An archive that could not be written (or had nothing to hold) is no file.
    if (!OX_STD::pathIsTaken(*target)) {
        OX_STD::print("%s", fmt::format("ERROR: could not create zip archive at '{}'.", target->string()).c_str());
        return std::nullopt;
    }
    return target->string();
}

void OX_View_PresetSelector::writeItems(OX_Clipboard::Clipboard& clipboard) {
    ModulePresetList* l = getList();
    if (!l) return;
    // Both keys must have been held for the archive form; with only one of them, or neither, the
    // drag carries one item per preset.
    if ((dragModifiers & kModShift) && (dragModifiers & kModCommand)) {
        // The paths as they are now: the receiver may ask for the archive
        // long after the marks changed.
        const std::vector<std::string> paths = l->getMarkedPaths();
        OX_Clipboard::Item item;
        // Only a promise is stored here; the archive is built when the receiver asks and names the
        // folder. The callback holds a copy of the paths and calls a static method, so it does not
        // depend on this control.
        item.addPromisedFile(
            [paths](const OX_Clipboard::Item&, const std::string& folder) { return packPresets(paths, folder); },
            OX_Clipboard::PackedFolder);
        item.addPresetListInfo(*l);
        item.setUserData(OX_Clipboard::kDropSource, kDropSourceSelector);
        item.setUserData(OX_Clipboard::kDropName, std::string("Presets.zip"));
        clipboard.addItem(std::move(item));
        return;
    }
    OX_Clipboard::Type type;
    try {
        // Asking for the type may throw for a list. The error is logged and the clipboard gets no
        // items.
        type = l->getClipboardFileType();
    } catch (const std::exception& e) {
        OX_STD::print("writeItems: %s", e.what());
        return;
    }
    for (const PresetListItem* row : l->getMarkedPresets()) {
        std::string path = row->getFilePath();
        OX_Clipboard::Type itemType = type;
        // Only the Patch type is refined by the file's own path; if the path gives no type, the
        // list's type stays.
        if (type == OX_Clipboard::Patch) itemType = OX_Clipboard::typeForPath(path, type).value_or(type);
        vecT<float> position{0, 0};
        if (horizontalLayout && rowsPerColumn > 0 && columns > 0) {
            // Finds the row's place in the column-by-column layout. With 10 rows per column, index
            // 23 is column 2, row 3. With a width of 300, 3 columns, a line height of 16 and a
            // scroll offset of 1, x is bounds.x + 200 + 8 - 100 = bounds.x + 108, and y is
            // bounds.y + 48 + 8 = bounds.y + 56. In the vertical layout the position stays at 0,
            // 0.
            const int32_t index = l->findPresetByFileName(row->getName() + row->getExtension()).second;
            const int32_t column = index / rowsPerColumn, r = index % rowsPerColumn;
            const float width = bounds.w / static_cast<float>(columns);
            position.x = bounds.x + static_cast<float>(column) * width + lineHeight / 2 +
                         std::trunc(-(width * static_cast<float>(scrollOffset)));
            position.y = bounds.y + static_cast<float>(r) * lineHeight + lineHeight / 2;
        }
        if (viewMan) {
            // The position was worked out in view coordinates, while the item carries window
            // coordinates.
            const vec2 window = viewMan->viewToWindowPoint(vec2{position.x, position.y});
            position = vecT<float>{window.x, window.y};
        }
        OX_Clipboard::Item item;
        item.addFileMove(std::move(path), itemType);
        item.addPresetListInfo(*l);
        item.setUserData(OX_Clipboard::kDropSource, kDropSourceSelector);
        item.setUserData(OX_Clipboard::kPathItemPosition, position);
        clipboard.addItem(std::move(item));
    }
}

// ---------------------------------------------------------------------------
// Drops

OX_DragDrop::DropStatus OX_View_PresetSelector::validateDrop(OX_DragDrop::Session& session) {
    const OX_DragDrop::DropStatus refused{0, "Not Allowed", "", "", 0};
    if (viewMan && viewMan->isPresetSystemBusy()) return refused;
    ModulePresetList* l = getList();
    if (!l) return refused;
    // A drag from another view of this editor must come from this module's list
    // (its rows label drags with the module name, its folder tree with the
    // preset type).
    if (OX_Clipboard::Initiator* initiator = session.clipboard().getInitiator()) {
        // Drags without an initiator skip this test and are judged by their files alone.
        const std::string label = initiator->getDragLabel();
        if (label != moduleName && label != l->getPresetType()) return refused;
    }
    OX_Clipboard::Filter accepted;
    accepted.flavour = OX_Clipboard::FileFlavour;
    try {
        accepted.types = l->getAcceptedFileTypes();
    } catch (const std::exception&) {
        return refused;
    }
    // At least one file of an accepted type is enough to go on; the folder judges the drag as a
    // whole further down.
    if (session.clipboard().countItems(accepted) == 0) return refused;
    // A list with a shared database must have its database available, while a list without any may
    // go on.
    if (l->getSharedDatabase() && !l->getDatabase(1)) return refused;
    PresetFolder* folder = l->getSelectedFolder();
    // The cast also gives null when no folder is selected, so this one test covers both a missing
    // folder and one of another kind.
    if (!dynamic_cast<PresetFileFolder*>(folder)) return refused;
    return folder->checkDrop(&session);
}

bool OX_View_PresetSelector::performDrop(OX_DragDrop::Session& session) {
    // The busy state and the folder are tested again, because either can have changed since
    // validateDrop answered.
    if (viewMan && viewMan->isPresetSystemBusy()) return false;
    ModulePresetList* l = getList();
    PresetFolder* folder = l ? l->getSelectedFolder() : nullptr;
    if (!dynamic_cast<PresetFileFolder*>(folder)) return false;
    const std::vector<std::string> files = folder->handleDrop(&session);
    std::vector<std::string> names;
    // The visibility methods compare file names, not paths, so the folder part is cut off.
    for (const std::string& file : files) names.push_back(fs::path(file).filename().string());
    // If one of the new presets is already in view, the scroll position is kept and the rows are
    // only redrawn. Otherwise the list scrolls to the first new one. A drop that yielded no files
    // does neither.
    if (isAnyPresetFileVisible(names)) redraw();
    else if (!names.empty()) makePresetFileVisible(names.front());
    // The drop counts as done when the folder took at least one file.
    return !files.empty();
}

// The folder tree's context menu and its two dialogs (new folder, rename).
// Callbacks hold the view's instance id and folder paths, never pointers:
// the tree may be rebuilt while a dialog is open.
#include <boost/filesystem.hpp>

#include <fmt/args.h>
#include <fmt/format.h>

#include <locale>

#include "OX_View/Controls/PresetViews/OX_View_PresetManager.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/std/OX_STD.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFileFolder.h"

namespace {

// Ids handed to the dialog presenter. Each dialog answers with an action word and a set of values,
// and the callbacks below go on only for their own word ("Create" or "Rename") with a "NameText"
// value present.
constexpr const char* kNewFolderDialog = "OX_View_PresetManager.newFolder";
constexpr const char* kRenameFolderDialog = "OX_View_PresetManager.renameFolder";
// The position in this array is the expansion level that gets stored: entry 0 is "none", entry 5
// "all levels". Reordering changes the meaning of levels already stored, and a new entry also
// needs the clamp and the loop bound in performContextMenu raised.
const char* const kExpansionLevels[] = {"none", "top level only", "one down", "two down", "three down", "all levels"};

// Works on a copy because trimName edits its argument in place. The classic locale keeps the
// result independent of the user's language settings. Both dialogs treat an empty result as no
// name and do nothing.
std::string trimmed(const std::string& text) {
    std::string name = text;
    ModulePresetList::trimName(name, std::locale::classic());
    return name;
}

}  // namespace

// Builds the whole menu anew for each call, with entries enabled from the state at that moment,
// then pops it up. A null folder still gets a menu, with the folder entries disabled or left out.
// Returns false only when there is no view manager.
bool OX_View_PresetManager::performContextMenu(vec2 point, uint32_t modifiers, PresetFolder* folder) {
    if (!viewMan) return false;
    OX_ViewMan* vm = viewMan;
    const int32_t id = getInstanceId();
    // Looks the view up at the time an action runs. The result is null once no control of this
    // type has the id, so each action must test it before use.
    const auto self = [vm, id] { return dynamic_cast<OX_View_PresetManager*>(vm->findControlByInstanceId(id)); };
    ModulePresetList* l = list;
    const auto tr = [vm](const char* text) { return vm->translate(text); };

    OX_Menu::Menu menu(vm);
    // The flag is ignored: for either value the mark on the menu's folder is removed and the tree
    // painted again.
    menu.setSelectionObserver([self](bool) {
        if (OX_View_PresetManager* v = self()) {
            v->menuFolderPath.clear();
            v->redraw();
        }
    });
    vm->invalidateRect(&bounds);
    auto* fileFolder = dynamic_cast<PresetFileFolder*>(folder);
    menuFolderPath = folder ? folder->getDBPath() : std::string();
    // The actions need their own copy of the path, since the selection observer clears the member.
    const std::string folderPath = menuFolderPath;
    const auto again = [l, folderPath]() -> PresetFolder* {
        return l && !folderPath.empty() ? l->findFolderByDBPath(folderPath) : nullptr;
    };

    // Without a list, or with a list whose database is not shared, the entries are available. A
    // shared database must be both present and idle: while it is busy, Refresh, Rename and the
    // other entries tied to this flag are disabled.
    const bool available =
        !l || !l->getSharedDatabase() || (l->getDatabase(1) != nullptr && l->isDatabaseIdle());

    OX_Menu::Action* refresh = menu.addAction(tr("Refresh"), true, nullptr, [l, self] {
        if (l) l->updateFolderList();
        if (OX_View_PresetManager* v = self()) v->redraw();
    });
    refresh->setEnabled(available);
    if (l && l->getConsolidateLibrary()) {
        OX_Menu::Action* consolidate = menu.addAlternateAction(refresh, tr("Consolidate Presets"), [l, again, self] {
            if (PresetFolder* f = again()) l->consolidatePresetsTask({f});
            if (OX_View_PresetManager* v = self()) v->redraw();
        });
        consolidate->setEnabled(folder && available);
    }
    OX_Menu::Action* create = menu.addAction(tr("Create New..."), true, nullptr, [self, again] {
        OX_View_PresetManager* v = self();
        // The cast is repeated on the folder found now, because createFolder needs one with a
        // directory and the tree may have changed since the menu was built.
        if (auto* parent = dynamic_cast<PresetFileFolder*>(again()); v && parent) v->createFolder(parent);
    });
    create->setEnabled(folder && folder->canCreateSubfolder() && available);
    OX_Menu::Action* rename = menu.addAction(tr("Rename..."), true, nullptr, [self, again] {
        OX_View_PresetManager* v = self();
        if (PresetFolder* f = again(); v && f) v->renameFolder(f);
    });
    rename->setEnabled(folder && folder->canRename() && available);
    // Taken as text up front, so neither file manager entry needs the folder later. It is empty
    // for a folder that is not a file folder, and both entries are disabled then.
    const std::string directory = fileFolder ? fileFolder->getDirectory().string() : std::string();
    OX_Menu::Action* open = menu.addAction(tr("Open in File Manager"), true, nullptr,
                                           [directory] { OX_FilesystemSupport::reveal(directory); });
    open->setEnabled(fileFolder && available);
    OX_Menu::Action* show = menu.addAlternateAction(open, tr("Show in File Manager"), [directory] {
        OX_FilesystemSupport::revealSelecting(directory);
    });
    show->setEnabled(fileFolder && available);
    menu.addSeparator();
    if (folder && folder->canMoveToTrash() && l) {
        OX_Menu::Action* recycle = menu.addAction(folder->getRecycleLabel(), true, nullptr, [l, again] {
            if (PresetFolder* f = again()) l->deleteFolder(f);
        });
        recycle->setEnabled(available);
    }
    menu.addSeparator();

    OX_Menu::Menu* levels = menu.addSubMenu(tr("On Open Expand to"), true, nullptr);
    // A stored level above the last entry ticks the last one: 9 becomes 5, "all levels". Without a
    // list, 1 ("top level only") is ticked, though choosing a level then stores nothing.
    const int ticked = l ? std::min(l->getFolderExpansionLevel(), 5) : 1;
    for (int i = 0; i < 6; ++i) {
        OX_Menu::Action* level = levels->addAction(tr(kExpansionLevels[i]), true, nullptr, [l, i] {
            if (l) l->storeFolderExpansionLevel(i);
        });
        level->setCheckable();
        level->setChecked(i == ticked);
    }
    // Only direct children of the root that are not file folders can be hidden here. They are
    // gathered first so that the submenu appears only when it has an entry.
    std::vector<PresetFolder*> virtualTops;
    if (l && l->getRoot())
        for (size_t i = 0; i < l->getRoot()->childCount(); ++i)
            if (PresetFolder* child = l->getRoot()->childAt(i); !dynamic_cast<PresetFileFolder*>(child))
                virtualTops.push_back(child);
    if (!virtualTops.empty()) {
        OX_Menu::Menu* hidden = menu.addSubMenu(tr("Hidden Folders"), true, nullptr);
        for (PresetFolder* child : virtualTops) {
            const std::string path = child->getDBPath();
            OX_Menu::Action* entry = hidden->addAction(child->getName(), true, nullptr, [l, path, self] {
                PresetFolder* f = l->findFolderByDBPath(path);
                if (!f) return;
                // Flips the state the folder has when the entry is chosen, not the one ticked when
                // the menu was built. The list needs no null test here, as these entries exist
                // only if it supplied a root.
                f->setHidden(!f->isHiddenInTree());
                if (OX_View_PresetManager* v = self()) v->redraw();
            });
            entry->setCheckable();
            entry->setChecked(child->isHiddenInTree());
        }
    }
    if (folder && !folder->getMenuEntries().empty()) {
        menu.addSeparator();
        for (const std::string& text : folder->getMenuEntries())
            menu.addAction(text, true, nullptr, [again, text] {
                if (PresetFolder* f = again()) f->performMenuEntry(text, {});
            });
    }

    // Asked for after menuFolderPath is set, so that the paint can mark the row the menu belongs
    // to.
    redraw();
    vm->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

// Only opens the dialog; the folder is made in the callback. The parent is remembered by its
// directory and searched for again from the root, which may itself be gone by then.
void OX_View_PresetManager::createFolder(PresetFileFolder* parent) {
    OX_DialogPresenter* dialogs = viewMan ? viewMan->getDialogPresenter() : nullptr;
    if (!dialogs || !parent || !list) return;
    ModulePresetList* l = list;
    const std::string directory = parent->getDirectory().string();
    dialogs->show(kNewFolderDialog, {{"NameSize", "64"}},
                  [l, directory](const std::string& action, const OX_DialogPresenter::Values& values) {
                      const auto text = values.find("NameText");
                      if (action != "Create" || text == values.end()) return;
                      PresetFolder* target = l->getRoot() ? l->getRoot()->findFSPathInPresets(directory) : nullptr;
                      if (!target) {
                          OX_STD::print("%s",
                                        fmt::format("ERROR: Could not find folder '{}' for create folder.", directory)
                                            .c_str());
                          return;
                      }
                      const std::string name = trimmed(text->second);
                      if (!name.empty()) l->createFolder(target, name);
                  });
}

void OX_View_PresetManager::renameFolder(PresetFolder* folder) {
    OX_DialogPresenter* dialogs = viewMan ? viewMan->getDialogPresenter() : nullptr;
    if (!dialogs || !folder || !list) return;
    // The translation is a format template, so a language can place the folder type where its
    // grammar wants it. With the type "Bank", the untranslated text gives "rename Bank". A
    // malformed template throws before the assignment, and the title stays as the raw translated
    // text.
    std::string title = viewMan->translate("rename {folderType}");
    try {
        title = fmt::format(fmt::runtime(title), fmt::arg("folderType", folder->getTypeName()));
    } catch (const fmt::format_error&) {
    }
    ModulePresetList* l = list;
    // The tree may be rebuilt while the dialog is open: the folder is found
    // again by its database path when the name comes back.
    const std::string path = folder->getDBPath();
    // The field starts with the folder's file name, not the display name used for the Hidden
    // Folders entries.
    dialogs->show(kRenameFolderDialog, {{"TitleText", title}, {"NameText", folder->getFileName()}, {"NameSize", "64"}},
                  [l, path](const std::string& action, const OX_DialogPresenter::Values& values) {
                      const auto text = values.find("NameText");
                      if (action != "Rename" || text == values.end()) return;
                      PresetFolder* target = l->findFolderByDBPath(path);
                      const std::string name = trimmed(text->second);
                      // A folder that is no longer found, or a name that trims to nothing, ends
                      // the rename silently.
                      if (!target || name.empty()) return;
                      // File folders rename their directory through the list;
                      // the other kinds know what a new name means for them.
                      if (dynamic_cast<PresetFileFolder*>(target)) l->renameFolder(target, name);
                      else target->rename(l->getHost(), name);
                  });
}

// The undo history, the flat menu table with the menu tree and the
// presenters, in-place text input, and the root view's creation.
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <cstring>
#include <strings.h>

#include "OX_View/OX_RootView.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_UndoObject.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_ValueLabelList.h"
#include "OrvexFrame/object/OX_Messages.h"

namespace {
// The limit counts top-level groups, not single records: a group of many edits uses one of the 30
// places. commitUndo applies it after each append.
constexpr int32_t kMaxUndoGroups = 30;
constexpr size_t kMenuTitleChars = 63;
// These flags all lie above bit 15, because the low 16 bits of a row's flags hold the number of
// its parent submenu. A new flag must stay clear of both ranges.
constexpr uint32_t kSeparator = 0x80000;
constexpr uint32_t kCopyTitle = 0x100000;
constexpr uint32_t kSubMenuRow = 0x10000;
// A row with this flag is offered to each control in the edit selection, provided the menu's own
// control is selected; see menuSelected.
constexpr uint32_t kWholeSelection = 0x200000;
}  // namespace

// ---------------------------------------------------------------------------
// Undo

void OX_ViewMan::addUndo(OX_UndoObject* record) {
    // The first record becomes the head of the pending group and later ones become its children,
    // until commitUndo closes the group. A head with a child therefore means a group of several
    // records, which undo and redo test for.
    if (!record) return;
    if (pendingUndo)
        pendingUndo->addChild(record);
    else
        pendingUndo = record;
    // Only the new record is prepared here; the ones already pending had their turn when they were
    // added.
    OX_UndoObject::prepareGroup(record, true);
}

namespace {
// Unlinks and deletes `from` and every record after it, one by one, so no
// deletion reaches past the run (a tree node owns its next sibling).
void deleteRun(OX_UndoObject* from) {
    while (from) {
        // The successor has to be read first, since `from` is gone after the delete.
        OX_UndoObject* after = from->nextRecord();
        from->unlink();
        delete from;
        from = after;
    }
}
}  // namespace

// Turns the pending records into one history group. Undo and redo call it first, so an unfinished
// edit is in the history before they look for a group to act on.
void OX_ViewMan::commitUndo() {
    undoGroupOpen = undoGroupHeld = false;
    if (!pendingUndo) return;
    OX_UndoObject* group = pendingUndo;
    // From here the group belongs to this function, which either deletes it or hands it to the
    // history. Records added meanwhile would start a new pending group.
    pendingUndo = nullptr;
    // A group whose capture fails is dropped before the history is touched, so the undone groups
    // stay available for redo.
    if (!OX_UndoObject::captureGroup(group, true)) {
        delete group;
        updateUndoButtons();
        return;
    }
    notePatchEdits(group);
    // A new change drops the undone groups (the redo branch).
    if (OX_UndoObject* firstUndone = OX_UndoObject::findFirstUndone(undoHistory)) {
        // If every group was undone, the run starts at the head of the history, and the pointer
        // must be cleared before deleteRun frees what it points to. Otherwise the done groups
        // before the run stay linked.
        if (firstUndone == undoHistory) undoHistory = nullptr;
        deleteRun(firstUndone);
    }
    if (undoHistory)
        undoHistory->appendSibling(group);
    else
        undoHistory = group;
    int32_t count = 0;
    for (OX_UndoObject* r = undoHistory; r; r = r->nextRecord()) ++count;
    // With 31 groups the test 31 > 30 passes once and the oldest is deleted; the next test, 30 >
    // 30, ends the loop with 30 left. The head moves on before the old one is unlinked, as the
    // link is needed to find the next group.
    while (count-- > kMaxUndoGroups) {
        OX_UndoObject* oldest = undoHistory;
        undoHistory = oldest->nextRecord();
        oldest->unlink();
        delete oldest;
    }
    updateUndoButtons();
}

namespace {
// Every record of a group: its head and all below it.
template <class F>
void forEachRecord(OX_UndoObject* record, F&& f, bool withSiblings) {
    // The head is visited without its siblings, because those are other groups of the history.
    // Below the head siblings are followed, since there they belong to the same group.
    for (OX_UndoObject* r = record; r; r = withSiblings ? r->nextRecord() : nullptr) {
        f(r);
        forEachRecord(r->firstChildRecord(), f, true);
    }
}
}  // namespace

void OX_ViewMan::notePatchEdits(OX_UndoObject* group) {
    // A preset load is one step of its own: the name it shows is the
    // preset's, unedited.
    bool load = false, edit = false;
    // Both flags are gathered over the whole group before the decision, so a state record
    // suppresses the edited mark wherever it stands among the parameter records.
    forEachRecord(group, [&](OX_UndoObject* r) {
        if (dynamic_cast<OX_ViewControl_StateUndo*>(r)) load = true;
        if (auto* p = dynamic_cast<OX_ViewControl_ParameterUndo*>(r))
            if (const ParamInfo* changed = p->changedParameter()) edit = edit || isPatchParameter(changed);
    }, false);
    if (edit && !load) setPatchEdited(true);
}

// Null, meters and a missing view interface all count as not part of the patch. A parameter whose
// module is not found in the table does count as part of it.
bool OX_ViewMan::isPatchParameter(const ParamInfo* parameter) {
    if (!parameter || parameter->baseKind() == ParamInfo::kMeter || !viewInterface) return false;
    // The core module holds the editor's and the host's settings (the GUI's
    // size, learn commands), not the sound.
    const OX_ModuleTableEntry* module = viewInterface->getModuleInfo(parameter->moduleId);
    return !module || std::strncmp(module->shortId, "PCore", sizeof module->shortId) != 0;
}

void OX_ViewMan::setPatchEdited(bool edited) { patchEdited = edited; }

void OX_ViewMan::undo() {
    OX_STD::print("undo!\n");
    // Committing first makes the edit in progress the last done group, so it is the one this call
    // undoes.
    if (undoGroupOpen || pendingUndo) commitUndo();
    if (OX_UndoObject* group = OX_UndoObject::findLastDone(undoHistory)) {
        const bool highlight = editHighlightEnabled;
        // The highlight is switched off while a group of several records is replayed and stays as
        // it is for a single record. The saved value is put back afterwards, so a highlight that
        // was already off remains off.
        if (group->getFirstChild()) editHighlightEnabled = false;
        OX_UndoObject::undoGroup(group);
        editHighlightEnabled = highlight;
    }
    if (hasDirtyRegions) drawRegion(nullptr);
    updateUndoButtons();
}

void OX_ViewMan::redo() {
    OX_STD::print("redo!\n");
    // If the pending group survives its capture, committing it deletes the undone groups, and the
    // search below then finds nothing to redo. If the capture fails, the redo branch is still
    // there.
    if (undoGroupOpen || pendingUndo) commitUndo();
    if (OX_UndoObject* group = OX_UndoObject::findFirstUndone(undoHistory)) {
        const bool highlight = editHighlightEnabled;
        if (group->getFirstChild()) editHighlightEnabled = false;
        OX_UndoObject::redoGroup(group);
        editHighlightEnabled = highlight;
    }
    if (hasDirtyRegions) drawRegion(nullptr);
    updateUndoButtons();
}

void OX_ViewMan::flushUndoHistory() {
    OX_STD::print("flushing Undo History");
    // The pending group is not linked into the history yet, so it needs its own delete. Both
    // pointers are null before the buttons are updated, which makes the update see an empty
    // history.
    delete pendingUndo;
    pendingUndo = nullptr;
    deleteRun(undoHistory);
    undoHistory = nullptr;
    updateUndoButtons();
}

void OX_ViewMan::updateUndoButtons() {
    // The buttons are looked up by name in the control tree, so nothing may be done without a root
    // or while the tree is being torn down.
    if (!rootControl || tearingDownTree || deleting) return;
    struct Button {
        const char* control;
        const char* graphic;
        bool active;
    } const buttons[] = {
        {"UndoButton", "UndoHighlight", OX_UndoObject::findLastDone(undoHistory) != nullptr},
        {"RedoButton", "RedoHighlight", OX_UndoObject::findFirstUndone(undoHistory) != nullptr},
    };
    for (const Button& b : buttons) {
        OX_GuiObject* found = OX_GuiObject::findSiblingByName(rootControl, b.control);
        // The lookup can return any GUI object with that name; the control flag is what justifies
        // the static_cast below.
        if (!found || !(found->getFlags() & OX_ViewControl::kControlMask)) continue;
        auto* button = static_cast<OX_ViewControl*>(found);
        if (b.active) {
            // An active button whose highlight graphic is not found keeps the graphic it has,
            // while an inactive one loses its graphic.
            if (OX_Graphic* g = findGraphic(b.graphic)) button->setGraphic(g, 0);
        } else {
            button->setGraphic(nullptr, 0);
        }
        button->redraw();
    }
}

// ---------------------------------------------------------------------------
// The flat menu table

void OX_ViewMan::beginMenu(void* target, vec2 position, int32_t menuId) {
    // Rows still holding copied titles from an unended menu are freed first.
    if (buildingMenu) endMenu();
    // Starting as if a separator had just been added makes addMenuItem drop a separator at the top
    // of the menu.
    lastEntryWasSeparator = true;
    menuTarget = target;
    menuPosition = position;
    subMenuCount = 0;
    menuItemCount = 0;
    // Row 0 stands for the menu itself and carries menuId, which runNativeMenu later passes on
    // with the choice. Entries start at row 1, so row 0 can also mean that nothing was chosen.
    impl->menuEntries[0] = MenuEntry{"MainMenu", kSubMenuRow, menuId, 0, nullptr, nullptr};
    buildingMenu = true;
}

namespace {
// The row a new entry takes: the count never passes the table's last row.
int32_t takeRow(int32_t& count) {
    // The count is the index of the last used row, as row 0 is the root. Once the table is full,
    // each further entry gets the last row again and overwrites it.
    if (count >= OX_ViewMan::kMaxMenuRows - 1) {
        std::printf("WARNING: more than max MenuItems! (%d)\n", OX_ViewMan::kMaxMenuRows);
        count = OX_ViewMan::kMaxMenuRows - 1;
        return count;
    }
    return ++count;
}

// The buffer is always 64 bytes: up to 63 characters and the terminating zero. A longer title is
// cut and a null one becomes an empty string. The row that stores the copy must have kCopyTitle
// set, or freeTitle will not release it.
const char* copyTitle(const char* title) {
    const size_t n = title ? strnlen(title, kMenuTitleChars) : 0;
    char* copy = new char[kMenuTitleChars + 1];
    if (n) std::memcpy(copy, title, n);
    copy[n] = '\0';
    return copy;
}

// Clearing the flag together with the title makes a second call on the same row harmless.
void freeTitle(OX_ViewMan::MenuEntry& row) {
    if (row.flags & kCopyTitle) delete[] row.title;
    row.title = nullptr;
    row.flags &= ~kCopyTitle;
}
}  // namespace

int32_t OX_ViewMan::addMenuItem(int32_t parent, int32_t id, const char* title, OX_Graphic* icon, int32_t flags,
                                void* userData, int64_t extra) {
    const uint32_t f = static_cast<uint32_t>(flags);
    // A separator directly after another is not added, and the caller gets 0, the root's row,
    // instead of a row of its own.
    if ((f & kSeparator) && lastEntryWasSeparator) return 0;
    lastEntryWasSeparator = (f & kSeparator) != 0;
    const int32_t row = takeRow(menuItemCount);
    MenuEntry& e = impl->menuEntries[static_cast<size_t>(row)];
    freeTitle(e);  // an overwritten last row gives its copy back
    // Without kCopyTitle only the pointer is kept, so the caller's text must stay valid until the
    // menu has ended.
    e.title = (f & kCopyTitle) ? copyTitle(title) : title;
    // The parent is a submenu number as returned by addSubMenu, or 0 for the main menu. For
    // example, a separator (0x80000) in submenu 2 is stored as 0x80002.
    e.flags = (static_cast<uint32_t>(parent) & 0xffffu) | f;
    e.id = id;
    e.extra = extra;
    e.userData = userData;
    e.icon = icon;
    return row;
}

// Returns the submenu's number, not its row, and that number is what its items pass as parent.
// After two plain items the first submenu takes row 3 but returns 1.
int32_t OX_ViewMan::addSubMenu(int32_t parent, const char* title, OX_Graphic* icon, bool copy) {
    const int32_t row = takeRow(menuItemCount);
    if (subMenuCount >= kMaxSubMenus) {
        std::printf("WARNING: more than max SubMenus!\n");
        subMenuCount = kMaxSubMenus;
    } else {
        ++subMenuCount;
    }
    MenuEntry& e = impl->menuEntries[static_cast<size_t>(row)];
    freeTitle(e);
    e.title = copy ? copyTitle(title) : title;
    e.flags = (copy ? (kSubMenuRow | kCopyTitle) : kSubMenuRow) | (static_cast<uint32_t>(parent) & 0xffffu);
    e.id = subMenuCount;
    e.extra = 0;
    e.userData = nullptr;
    e.icon = icon;
    return subMenuCount;
}

void OX_ViewMan::sortMenus() { OX_STD::print("OX_ViewMan::sortMenus() is not yet ready to go (Cocoa menu Index bug)"); }

void OX_ViewMan::showMenu(OX_Menu::Menu* menu, int32_t flags) {
    if (!menu) return;
    int32_t counter = 0;
    // The items go into the table that beginMenu has reset, so beginMenu must run before this. The
    // menu object is then kept in shownMenu, where menuSelected asks it to handle the choice,
    // until endMenu releases it.
    menu->buildItems(this, 0, 37, counter);
    impl->shownMenu = menu->takeOver();
    runNativeMenu(0, flags);
}

void OX_ViewMan::popupMenu(vec2 position, int32_t flags, OX_Menu::Menu* menu) {
    // With no target control, the choice can only be handled by the menu object itself.
    beginMenu(nullptr, position, 0);
    showMenu(menu, flags);
}

int32_t OX_ViewMan::popupItemMenu() { return runNativeMenu(0, 0); }

int32_t OX_ViewMan::runNativeMenu(int32_t positionTag, int32_t) {
    if (!buildingMenu) return 0;
    menuActive = true;
    // The platform layer reads the table as rows of its own.
    std::vector<platform::x11::MenuRow> rows(static_cast<size_t>(menuItemCount) + 1);
    for (int32_t i = 0; i <= menuItemCount; ++i) {
        const MenuEntry& e = impl->menuEntries[static_cast<size_t>(i)];
        rows[static_cast<size_t>(i)] = platform::x11::MenuRow{e.title, e.flags, e.id, e.icon != nullptr};
    }
    const int32_t row = platform::x11::runNativeMenu(rows.data(), menuItemCount + 1, positionTag, menuPosition.x,
                                                       menuPosition.y, menuPresenter);
    // Nothing chosen reports index 0 with the root entry.
    const MenuEntry* entry = &impl->menuEntries[static_cast<size_t>(row)];
    auto* target = static_cast<OX_ViewControl*>(menuTarget);
    // The choice is delivered before endMenu, since `entry` points into the table and endMenu
    // frees the copied titles and the menu object. A dismissed menu, row 0, is delivered too but
    // logs nothing when it is not handled.
    if (!menuSelected(target, menuPosition, impl->menuEntries[0].id, row, entry) && row > 0)
        OX_STD::print("Control doesn't want to handle Menu :-(");
    endMenu();
    return row;
}

bool OX_ViewMan::menuSelected(OX_ViewControl* control, vec2 position, int32_t menuId, int32_t row,
                              const MenuEntry* entry) {
    // A row outside the table is no choice.
    if (row < 0 || row > menuItemCount) {
        row = 0;
        entry = nullptr;
    }
    const int32_t id = row > 0 && entry ? entry->id : 0;
    // A shown menu is asked first and gets id 0 when nothing was chosen. If it declines, the
    // choice goes on to the control; without a control the result is true either way.
    if (impl->shownMenu) {
        const bool handled = impl->shownMenu->handleSelection(id);
        if (!control || handled) return true;
    }
    if (!control) return false;
    void* rowData = const_cast<MenuEntry*>(entry);
    if (entry && (entry->flags & kWholeSelection) && control->isSelected()) {
        // The handler is called on the left of the ||, so every selected control gets the choice
        // even after one has accepted it. If none accepts, the menu's own control is asked once
        // more below.
        bool any = false;
        for (OX_ViewControl* c = editSelection; c; c = c->getNextSelected())
            any = c->handleMenuItem(&position, menuId, row, rowData) || any;
        if (any) return true;
    }
    return control->handleMenuItem(&position, menuId, row, rowData);
}

void OX_ViewMan::endMenu() {
    // Only copied titles are freed; the others belong to their callers. The loop starts at 0 and
    // includes menuItemCount, as that is the index of the last used row.
    for (int32_t i = 0; i <= menuItemCount && i < kMaxMenuRows; ++i) {
        MenuEntry& e = impl->menuEntries[static_cast<size_t>(i)];
        if (e.flags & kCopyTitle) {
            OX_STD::print("OX_ViewMan::endMenu() freeing %s", e.title ? e.title : "");
            freeTitle(e);
            e.flags = 0;
        }
    }
    buildingMenu = false;
    menuActive = false;
    impl->shownMenu.reset();
}

const OX_ViewMan::MenuEntry* OX_ViewMan::getMenuEntry(int32_t row) const {
    // Row 0, the root entry, is a valid row here. The pointer refers to the table itself, so its
    // contents change when the next menu is built.
    return row >= 0 && row <= menuItemCount && row < kMaxMenuRows ? &impl->menuEntries[static_cast<size_t>(row)]
                                                                  : nullptr;
}

void OX_ViewMan::addGraphicsMenu(int32_t parentMenu, int32_t itemId) {
    std::vector<OX_Graphic*> found;
    for (int32_t i = 0; objectHost && i < objectHost->getCount(); ++i) {
        const OX_ObjectHost::Entry e = objectHost->entryAt(i);
        if (e.object == this || !(e.mask & OX_GuiObject::kGraphicFlag)) continue;
        auto* g = dynamic_cast<OX_Graphic*>(e.object);
        if (g && g->getStateBitA()) found.push_back(g);
    }
    // Names are ordered without regard to case, and graphics with equal names keep the order they
    // have in the object host.
    std::stable_sort(found.begin(), found.end(),
                     [](OX_Graphic* a, OX_Graphic* b) { return strcasecmp(a->getName(), b->getName()) < 0; });
    // Index 0 is the parent menu and each higher path index gets a submenu of its own. A graphic
    // with path index 2 goes into submenus[2]; one with index 0 or an index out of range goes
    // straight into the parent menu.
    int32_t submenus[kNumPaths] = {parentMenu};
    for (int32_t k = 1; k < kNumPaths; ++k) submenus[k] = addSubMenu(parentMenu, getPathName(k), nullptr, false);
    for (OX_Graphic* g : found) {
        const int32_t kind = g->getPathIndex();
        const int32_t menu = kind >= 0 && kind < kNumPaths ? submenus[kind] : parentMenu;
        OX_Tree* first = g->getFirstChild();
        // The user data is the graphic's first child if it has one, otherwise the graphic. The
        // extra value is always the graphic itself, so a handler can tell which one was picked.
        addMenuItem(menu, itemId, g->getName(), nullptr, 0, first ? static_cast<void*>(first) : static_cast<void*>(g),
                    reinterpret_cast<int64_t>(g));
    }
}

const OX_ValueLabelList* OX_ViewMan::findValueLabelList(const char* name) {
    return OX_ValueLabelList::find(name, getInstanceRecord()->name);
}

OX_Dialog::Delegate* OX_ViewMan::setDialogDelegate(std::unique_ptr<OX_Dialog::Delegate> delegate) {
    setModal(true);
    // The old delegate goes first, taking its dialog off the editor.
    if (impl->dialogDelegate) invalidateRect(nullptr);
    // A plain move assignment would store the new delegate before destroying the old one. The
    // explicit reset makes the old destructor run while no delegate is set. The pointer returned
    // below stays owned by the view manager.
    impl->dialogDelegate.reset();
    impl->dialogDelegate = std::move(delegate);
    return impl->dialogDelegate.get();
}

void OX_ViewMan::resetDialogDelegate() {
    if (impl->dialogDelegate) invalidateRect(nullptr);
    impl->dialogDelegate.reset();
    setModal(false);
}

OX_Dialog::Delegate* OX_ViewMan::getDialogDelegate() const { return impl->dialogDelegate.get(); }

// ---------------------------------------------------------------------------
// In-place text input

void OX_ViewMan::openTextEditor() {}

// Only the latest target is remembered, while the depth counts the calls; abortTextInput takes one
// off again.
void OX_ViewMan::setTextInputTarget(OX_Object* target, int32_t fieldId, void* userData, int64_t extra) {
    textInputTarget = target;
    textInputFieldId = fieldId;
    textInputUserData = userData;
    textInputExtra = extra;
    ++textInputDepth;
}

void OX_ViewMan::startTextInputInplace(OX_Object* input, int32_t maxSize, char* text, void* userData) {
    // Only one in-place input runs at a time, and a further request is ignored. The mode returns
    // to 0 when the dialog answers or through abortTextInput.
    if (textInputMode != 0) return;
    textInputMode = 1;
    if (!dialogPresenter) return;  // never answered: abortTextInput ends it
    OX_DialogPresenter::Values values;
    values["NameText"] = text ? text : "";
    values["NameSize"] = std::to_string(maxSize);
    // The dialog may outlive a control that asked for it (the control and the
    // text it lent are then gone): a control is found again by its instance
    // id when the answer comes, and an answer for a deleted one is dropped.
    auto* control = dynamic_cast<OX_ViewControl*>(input);
    // Whether the input was a control is decided now, because the pointer may no longer be valid
    // when the answer arrives. For a control that is gone, the handler returns before it touches
    // `text`.
    const bool isControl = control != nullptr;
    const int32_t controlId = isControl ? control->getInstanceId() : -1;
    dialogPresenter->show("OX_View.TextInput", values,
                          [this, input, isControl, controlId, text, maxSize, userData](
                              const std::string& action, const OX_DialogPresenter::Values& answer) {
                              textInputMode = 0;
                              OX_Object* target = isControl ? findControlByInstanceId(controlId) : input;
                              if (isControl && !target) return;
                              // The input hears the end of every edit; one
                              // answered without a text counts as cancelled.
                              const auto it = answer.find("NameText");
                              const bool cancelled = action != "OK" || it == answer.end();
                              // With maxSize 8 and an answer of ten characters, seven are copied
                              // and the zero goes to text[7]. The test for a positive size keeps
                              // maxSize - 1 from turning into a huge size_t. A cancelled edit
                              // leaves the text as it was.
                              if (!cancelled && text && maxSize > 0) {
                                  // At most maxSize - 1 characters and the terminating zero.
                                  const size_t n = std::min(it->second.size(), static_cast<size_t>(maxSize - 1));
                                  std::memcpy(text, it->second.data(), n);
                                  text[n] = '\0';
                              }
                              if (target)
                                  target->receive(this, OX_ViewMessage::kTextInputDone, cancelled ? 1 : 0, userData);
                          });
}

void OX_ViewMan::abortTextInput(bool flag) {
    textInputMode = 0;
    OX_STD::print("OX_ViewMan::abortTextInput()");
    // The target is told before the fields are cleared, because the message carries
    // textInputExtra. This is the target set by setTextInputTarget, not the input given to
    // startTextInputInplace.
    if (textInputTarget)
        textInputTarget->receive(this, OX_ViewMessage::kTextInputDone, flag ? 1 : 0,
                                 reinterpret_cast<void*>(textInputExtra));
    textInputTarget = nullptr;
    textInputFieldId = 0;
    textInputExtra = 0;
    textInputUserData = nullptr;
    eventBusy = false;
    if (textInputDepth > 0) --textInputDepth;
    OX_STD::print("OX_ViewMan::abortTextInput called");
}

// ---------------------------------------------------------------------------
// Root view and edit mode

OX_ViewControl* OX_ViewMan::createRootView() {
    // This destroys the previous edit root, flushes any undo history and stores the new root in
    // editRoot. Pointers into the old tree must not be used afterwards.
    resetRootView();
    return editRoot;
}

// ---------------------------------------------------------------------------
// Scripted presenters

bool OX_ScriptedDialogPresenter::show(const std::string& name, const Values& values, Handler handler) {
    // The name and values are recorded for every dialog, including one that is passed on to the
    // fallback.
    lastName = name;
    shownValues = values;
    if (answers.empty()) {
        // A presenter set as its own fallback would call itself without end, hence the comparison
        // with `this`.
        if (fallback && fallback != this) return fallback->show(name, values, std::move(handler));
        return true;  // shown, never answered
    }
    auto [action, typed] = answers.front();
    // The answer was copied above and leaves the queue before the handler runs, so a dialog opened
    // by the handler gets the next answer.
    answers.pop_front();
    Values result = values;
    // Typed values replace the dialog's own and the rest stay. If only NameText is typed, NameSize
    // reaches the handler unchanged.
    for (const auto& kv : typed) result[kv.first] = kv.second;
    if (handler) handler(action, result);
    return true;
}

// ---------------------------------------------------------------------------
// What the skin editor's menus remember

OX_ViewControl* OX_ViewMan::getTemplateControl() const { return findControlByInstanceId(templateControlId); }

void OX_ViewMan::setTemplateControl(OX_ViewControl* control) {
    // The instance id is kept instead of the pointer, so a control deleted later is simply not
    // found; -1 stands for none.
    templateControlId = control ? control->getInstanceId() : -1;
}

namespace {
// The first object with a matching flag and name wins. An empty name means nothing was remembered
// and gives null.
OX_GuiObject* findHosted(OX_ObjectHost* host, uint32_t mask, const std::string& name) {
    if (!host || name.empty()) return nullptr;
    for (int32_t i = 0; i < host->getCount(); ++i) {
        const OX_ObjectHost::Entry e = host->entryAt(i);
        if (!(e.mask & mask)) continue;
        auto* object = dynamic_cast<OX_GuiObject*>(e.object);
        if (object && name == object->getName()) return object;
    }
    return nullptr;
}
}  // namespace

OX_Graphic* OX_ViewMan::getLastChosenGraphic() const {
    return dynamic_cast<OX_Graphic*>(findHosted(objectHost, OX_GuiObject::kGraphicFlag, lastChosenGraphic));
}

// Only the name is remembered, so no pointer can dangle. In return, a graphic that is renamed or
// leaves the object host is no longer found under it.
void OX_ViewMan::setLastChosenGraphic(OX_Graphic* graphic) { lastChosenGraphic = graphic ? graphic->getName() : ""; }

OX_Colour* OX_ViewMan::getLastChosenColour() const {
    return dynamic_cast<OX_Colour*>(findHosted(objectHost, OX_GuiObject::kColourFlag, lastChosenColour));
}

void OX_ViewMan::setLastChosenColour(OX_Colour* colour) { lastChosenColour = colour ? colour->getName() : ""; }

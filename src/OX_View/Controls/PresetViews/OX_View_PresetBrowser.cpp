// The preset browser composite: its children, columns, modes, menus, the
// revert point and the database indicator. The searches it builds from the
// text and the tag selection live in OX_View_PresetBrowserSearch.cpp.
#include "OX_View/Controls/PresetViews/OX_View_PresetBrowser.h"

#include <cmath>
#include <cstring>

#include "OX_View/Controls/buttons/OX_StateButton.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/Controls/displays/OX_View_TextInput.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetManager.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetSelector.h"
#include "OX_View/OX_LayoutStack.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetFolder.h"
#include "presets/tags/OX_Tags.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"

const char OX_View_PresetBrowser::kTypeName[] = "PresetBrowser";
const char OX_View_PresetBrowser::kListName[] = "Presets";

namespace {

// The order must match the Colour enum in the header: the constructor registers the ten names with
// kNumColours, and getColour is then called with enum values as indices. Moving a name would give
// its colour to another part.
const OX_String32 kColourNames[] = {"Background",          "Border",           "Scan Off:Background",
                                    "Scan Off:Frame",      "Scan Off:Text",    "Scan Off:Progress",
                                    "Scan On :Background", "Scan On :Frame",   "Scan On :Text",
                                    "Scan On :Progress"};
const OX_String32 kGraphicNames[] = {"Background"};

// The message numbers that receive tells apart. They must equal what the senders use, so a value
// cannot be changed here alone.
enum : int32_t {
    kMsgPaneShown = 46,
    kMsgPresetDisplayChanged = 71,
    kMsgPresetListChanged = 72,
    kMsgFoldersChanged = 73,
    kMsgScriptLoaded = 75,
    kMsgRestore = 114,
    kMsgSearchListsChanged = 115,
    kMsgSearchEnded = 116,
    kMsgSelectedFolderChanged = 117,
    kMsgTagInspectorSwitched = 119,
    kMsgDatabaseReady = 121,
    kMsgDatabaseNotReady = 122,
    kMsgRescanNeeded = 123,
    kMsgDirectoryMode = 124,
    kMsgSearchMode = 125,
    kMsgSearchModeKeepSearch = 126,
    kMsgTaggerShown = 196,
};
// A bit in the modifiers of a mouse press, tested with & because other bits may be set alongside
// it.
enum : uint32_t { kContextClick = 2 };

// The commands the DIRECTORY, SEARCH and RESTORE buttons run.
constexpr uint32_t fourCC(const char (&c)[5]) {
    // Packs four characters with the first in the highest byte, so "pbSD" becomes 0x70625344. The
    // cast through uint8_t keeps a character above 127 from sign-extending into the higher bytes.
    // The array reference of size 5 accepts only literals of four characters plus the terminator.
    return (static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(c[3]));
}

// Looks a descendant up by name, beginning at the first child. The dynamic_cast turns a control of
// the right name but the wrong type into null, the same answer as for a missing one, so callers
// need a single check.
template <class T>
T* childOfType(OX_ViewControl* self, const char* name) {
    OX_Tree* first = self->getFirstChild();
    return first ? dynamic_cast<T*>(first->findByName(name)) : nullptr;
}

// The left and top edges count as inside, the right and bottom edges do not, so a point on the
// border between two touching rectangles belongs to just one of them.
bool inside(const OX_Rect& r, const vec2& p) { return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h; }

// The parent of a database path: "/User/Pads" -> "/User" -> "/" -> "".
std::string parentPath(const std::string& path) {
    // The root's parent is the empty string, which is what ends the loop in performPathMenu. A
    // path without a slash, such as "Pads", answers "/", so it reaches the end as well.
    if (path.empty() || path == "/") return std::string();
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

// The text after the last slash: "/User/Pads" gives "Pads". The root is answered as it is, since
// cutting after its slash would leave an empty menu entry.
std::string lastComponent(const std::string& path) {
    if (path == "/") return path;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// No child is looked for here. The child pointers stay null until findChildControls runs, which
// happens on the script-loaded message or when drawing in edit mode.
OX_View_PresetBrowser::OX_View_PresetBrowser(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName("PresetBrowser");
    factory = &OX_View_PresetBrowser::create;
    initControl(0, 0, nullptr, 0, nullptr, kNumColours, kColourNames, 1, kGraphicNames, true);
}

OX_View_PresetBrowser::~OX_View_PresetBrowser() = default;

OX_ViewControl* OX_View_PresetBrowser::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_PresetBrowser(owner, rect);
}

// The base class fills the first n rows and the four own rows follow, so out needs room for n + 4.
// The own rows are given the addresses of this browser's layout fields.
int32_t OX_View_PresetBrowser::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    const int32_t n = OX_ViewControl::getPropertyDescriptors(out);
    const OX_PropertyDescriptor own[] = {
        intRow("columns", &columns, nullptr, 0, 99, 1, 1),
        floatRow("spacing", &spacing, 0, 99, 0, 1),
        floatRow("margin H", &marginH, 0, 99, 0, 1),
        floatRow("margin V", &marginV, 0, 99, 0, 1),
    };
    for (size_t i = 0; i < std::size(own); ++i) out[n + static_cast<int32_t>(i)] = own[i];
    return n + static_cast<int32_t>(std::size(own));
}

// Unwraps the list from the view interface's wrapper object. Null means no interface, no list of
// that name or a wrapper of another type, and callers have to check for it each time.
ModulePresetList* OX_View_PresetBrowser::getList() {
    OX_View_Interface* vi = viewInterface();
    auto* wrapped = vi ? dynamic_cast<OX_ViewModulePresetList*>(vi->getModulePresetList(kListName)) : nullptr;
    return wrapped ? &wrapped->getList() : nullptr;
}

// Tells only that a database object exists, not that it has finished scanning. findChildControls
// uses it for the initial state of the search input; the database messages set that state
// afterwards.
bool OX_View_PresetBrowser::databaseUsable() {
    ModulePresetList* list = getList();
    return list && list->getDatabase(0) != nullptr;
}

// ---------------------------------------------------------------------------
// Children

void OX_View_PresetBrowser::forgetChildren() {
    managerStack = selectorStack = inspectorStack = nullptr;
    managerFrameStack = tagFilterFrameStack = displayRootStack = nullptr;
    directoryButton = searchButton = viewMenuButtonPS = viewMenuButtonPI = nullptr;
    showEmptyFoldersButton = showJunkButton = showTagInspectorButton = nullptr;
    restoreButton = folderUpButton = clearFolderButton = nullptr;
    managerView = nullptr;
    tagFilter = nullptr;
    selectorView = nullptr;
    inspectorView = nullptr;
    restoreLabel = displayPathLabel = nullptr;
    searchTextInput = nullptr;
    databaseIndicator = nullptr;
    columnList.clear();
}

void OX_View_PresetBrowser::forgetChild(OX_Object* gone) {
    // The browser is not one of its own children, so a message naming the browser itself as sender
    // changes nothing here.
    if (!gone || gone == static_cast<OX_Object*>(this)) return;
    // Takes the member by reference so that it can be nulled. Both sides are compared as
    // OX_Object*, because the address of a derived pointer can differ from that of its base.
    const auto drop = [gone](auto*& pointer) {
        if (pointer && static_cast<OX_Object*>(pointer) == gone) pointer = nullptr;
    };
    drop(managerStack);
    drop(selectorStack);
    drop(inspectorStack);
    drop(managerFrameStack);
    drop(tagFilterFrameStack);
    drop(displayRootStack);
    drop(directoryButton);
    drop(searchButton);
    drop(viewMenuButtonPS);
    drop(viewMenuButtonPI);
    drop(managerView);
    drop(tagFilter);
    drop(selectorView);
    drop(inspectorView);
    drop(showEmptyFoldersButton);
    drop(showJunkButton);
    drop(showTagInspectorButton);
    drop(restoreButton);
    drop(restoreLabel);
    drop(folderUpButton);
    drop(clearFolderButton);
    drop(displayPathLabel);
    drop(searchTextInput);
    drop(databaseIndicator);
    // The column entries hold their own copies of the stack pointers. updateColumns and
    // layoutColumns use them without a null check, so an entry must go together with its stack.
    std::erase_if(columnList, [gone](const ColumnEntry& e) { return static_cast<OX_Object*>(e.stack) == gone; });
}

// Can run repeatedly: on the script-loaded message and on each draw in edit mode. Every pointer is
// assigned anew, including back to null when a child has gone, and only then are the found
// children configured and brought in line with the list's state.
void OX_View_PresetBrowser::findChildControls() {
    using OX_Layout::Stack;
    managerStack = childOfType<Stack>(this, "_PresetManagerStack");
    selectorStack = childOfType<Stack>(this, "_PresetSelectorStack");
    inspectorStack = childOfType<Stack>(this, "_PresetInspectorStack");
    managerFrameStack = childOfType<Stack>(this, "_PresetManagerFrameStack");
    tagFilterFrameStack = childOfType<Stack>(this, "_TagFilterFrameStack");
    displayRootStack = childOfType<Stack>(this, "_DisplayRootStack");
    directoryButton = childOfType<OX_View_Button>(this, "_DirectoryButton");
    searchButton = childOfType<OX_View_Button>(this, "_SearchButton");
    viewMenuButtonPS = childOfType<OX_View_Button>(this, "_ViewMenuButtonPS");
    viewMenuButtonPI = childOfType<OX_View_Button>(this, "_ViewMenuButtonPI");
    managerView = childOfType<OX_View_PresetManager>(this, "_PresetManagerView");
    // Any child whose name begins with the filter's name qualifies.
    OX_Tree* first = getFirstChild();
    tagFilter = first ? dynamic_cast<OX_View_TagFilter*>(first->findByNamePrefix("_TagFilterView", 0)) : nullptr;
    selectorView = childOfType<OX_View_PresetSelector>(this, "_PresetSelectorView");
    inspectorView = childOfType<OX_ViewControl>(this, "_PresetInspectorView");
    // The inspector is held as a plain OX_ViewControl, so the cast above cannot tell its type. The
    // type name does, and any other control under that name is dropped.
    if (inspectorView && std::strcmp(inspectorView->getTypeName(), "PresetInspector") != 0) inspectorView = nullptr;
    showEmptyFoldersButton = childOfType<OX_View_Button>(this, "_ShowEmptyFoldersButton");
    showJunkButton = childOfType<OX_View_Button>(this, "_ShowJunkButton");
    showTagInspectorButton = childOfType<OX_View_Button>(this, "_ShowTagInspectorButton");
    restoreButton = childOfType<OX_View_Button>(this, "_RestoreButton");
    restoreLabel = childOfType<OX_View_Label>(this, "_RestoreLabel");
    folderUpButton = childOfType<OX_View_Button>(this, "_FolderUpButton");
    clearFolderButton = childOfType<OX_View_Button>(this, "_ClearFolderButton");
    displayPathLabel = childOfType<OX_View_Label>(this, "_DisplayPathLabel");
    searchTextInput = childOfType<OX_View_TextInput>(this, "_SearchTextInput");
    databaseIndicator = childOfType<OX_StateButton::Control>(this, "_DatabaseUpdateIndicator");

    // Setting these actions changes no mode by itself. The mode flags change in enterDirectoryMode
    // and enterSearchMode, which receive calls.
    if (directoryButton) directoryButton->setAction(fourCC("pbSD"), "DIRECTORY", false);
    if (searchButton) searchButton->setAction(fourCC("pbSS"), "SEARCH", false);
    if (restoreButton) restoreButton->setAction(fourCC("resP"), "RESTORE", false);
    // Both view menu buttons report to the same buttonMouseDown, which builds the same menu
    // whichever was pressed.
    if (viewMenuButtonPS) viewMenuButtonPS->mouseDownDelegate = this;
    if (viewMenuButtonPI) viewMenuButtonPI->mouseDownDelegate = this;
    if (managerView) {
        managerView->setPresetListName(kListName);
        managerView->setDoubleClickSetsRoot(true);
        managerView->setResizeTypeV(OX_Layout::ResizeSetable::kFlexible);
    }
    if (tagFilter) tagFilter->setDelegate(this);
    if (searchTextInput) {
        searchTextInput->editDelegate = this;
        searchTextInput->setMouseInputEnabled(databaseUsable());
    }
    if (databaseIndicator) {
        databaseIndicator->progressDelegate = this;
        databaseIndicator->setNumStates(2);
        // Fills two states of four colours from the enum's consecutive entries. State 1, element 3
        // gives 2 + 4 + 3 = 9, which is kScanOnProgress. The scan colours must therefore stay in
        // this order, all four of the off state before those of the on state.
        for (int32_t state = 0; state < 2; ++state)
            for (int32_t element = 0; element < 4; ++element)
                databaseIndicator->setStateColour(state, element, getColour(kScanOffBackground + state * 4 + element));
    }
    updateTagInspectorButton();
    updateColumns();
    updateShowJunkButton();
    updateDisplayPath();
    updateRestoreLabel();
    // Asked last, when the indicator and the text input are already bound: the handlers of the
    // database messages act on those two pointers and skip them while they are null.
    if (ModulePresetList* list = getList()) list->refreshFromDatabaseState();
}

void OX_View_PresetBrowser::setButtonStored(OX_View_Button* button, bool on) {
    // Index 1 shows the button's maximum (on), 0 its off value.
    if (button) button->applyStoredValue(on ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Columns and the views that follow the list's state

void OX_View_PresetBrowser::updateColumns() {
    // Rebuilt from scratch on each call, so a stack that was forgotten or newly found is reflected
    // without patching old entries.
    columnList.clear();
    ModulePresetList* list = getList();
    // The manager takes one column, a shown inspector one more, and the selector gets the rest.
    // With columns = 6 and the inspector shown the selector spans 6 - 1 - 1 = 4, without it 5.
    // With columns = 1 and the inspector shown, -1 is raised to 0.
    const bool inspectorShown = list && list->isPresetInspectorShown();
    // A "columns" too small for the other columns leaves the selector no
    // room rather than a negative span.
    const int32_t selectorSpan = std::max(0, columns - 1 - (inspectorShown ? 1 : 0));
    if (managerStack) columnList.push_back({1, managerStack});
    if (selectorStack) columnList.push_back({selectorSpan, selectorStack});
    // A hidden inspector stays in the list with span 0 instead of being left out, so that the loop
    // below still reaches its stack and hides it.
    if (inspectorStack) columnList.push_back({inspectorShown ? 1 : 0, inspectorStack});
    // A column out of the layout hides with its contents; one coming back
    // shows them (the mode-dependent ones follow below).
    // (A stack out of the layout answers isShown false: its own flag counts.)
    if (isShown(false))
        for (const ColumnEntry& e : columnList)
            if (e.stack->OX_ViewControl::isShown(false) != (e.span > 0))
                e.stack->setShown(e.span > 0, kAllLayers, false);
    setButtonStored(searchButton, searchMode);
    setButtonStored(directoryButton, directoryMode);
    if (tagFilterFrameStack) tagFilterFrameStack->setShown(searchMode, kAllLayers, false);
    if (managerFrameStack) managerFrameStack->setShown(directoryMode, kAllLayers, false);
    if (selectorView) selectorView->setColumns(selectorSpan);
    updateViewMenuButtons();
    // Only marks the layout as stale. The columns are moved by the next draw, so several calls in
    // a row cost one layout.
    layoutDirty = true;
    redraw();
}

// With only one of the two buttons present neither is touched. With both, exactly one is asked to
// show: PI while the inspector is shown, PS otherwise.
void OX_View_PresetBrowser::updateViewMenuButtons() {
    if (!viewMenuButtonPS || !viewMenuButtonPI) return;
    ModulePresetList* list = getList();
    const bool inspectorShown = list && list->isPresetInspectorShown();
    viewMenuButtonPI->setShown(inspectorShown, kAllLayers, false);
    viewMenuButtonPS->setShown(!inspectorShown, kAllLayers, false);
}

void OX_View_PresetBrowser::updateDisplayPath() {
    ModulePresetList* list = getList();
    // Without a path label the displayed-root row below is not updated either.
    if (!list || !displayPathLabel) return;
    if (displayRootStack) {
        // The row is wanted only when the displayed root is a folder below the list's real root.
        // The cast makes both sides PresetFolder pointers before they are compared.
        const bool narrowed = list->getDisplayRootFolder() != static_cast<PresetFolder*>(list->getRoot());
        // Acts only on a change. This runs on every list and folder message, and invalidating the
        // manager's layout each time would be wasted work.
        if (narrowed != displayRootStack->isShown(false)) {
            displayRootStack->setShown(narrowed, kAllLayers, false);
            if (managerStack) managerStack->invalidateLayoutTree();
            redraw();
        }
    }
    displayPathLabel->setText(list->getDisplayRootPath().c_str());
}

void OX_View_PresetBrowser::updateShowJunkButton() {
    ModulePresetList* list = getList();
    // Inverted on purpose of the stored value: the button is on while junk is hidden and off while
    // getShowJunk is true.
    if (list && showJunkButton) setButtonStored(showJunkButton, !list->getShowJunk());
}

void OX_View_PresetBrowser::updateTagInspectorButton() {
    ModulePresetList* list = getList();
    if (list && showTagInspectorButton) setButtonStored(showTagInspectorButton, list->isTagInspectorShown());
}

void OX_View_PresetBrowser::updateRestoreLabel() {
    ModulePresetList* list = getList();
    // Without a snapshot the label keeps its previous text. The test also guards the dereference
    // of the snapshot.
    if (list && restoreLabel && list->hasStateSnapshot()) restoreLabel->setText(list->getStateSnapshot()->name.c_str());
}

void OX_View_PresetBrowser::enterDirectoryMode() {
    // Both flags are set before updateColumns, which reads them to choose the lit button and the
    // visible frame stack. They are switched as a pair here and in enterSearchMode, so one mode is
    // on at a time. The current search is not cleared here.
    directoryMode = true;
    searchMode = false;
    updateColumns();
    if (managerStack) managerStack->invalidateLayoutTree();
    updateSearchText();
}

void OX_View_PresetBrowser::enterSearchMode() {
    // Only when no search is held does entering the mode start one, with empty text, no tags and
    // the displayed root as its scope. A search left from earlier is kept.
    if (!currentSearch) startNewSearch(std::string(), {}, {}, searchScopeOfDisplayRoot());
    searchMode = true;
    directoryMode = false;
    updateColumns();
    if (managerStack) managerStack->invalidateLayoutTree();
    updateSearchText();
}

// ---------------------------------------------------------------------------
// Database state

void OX_View_PresetBrowser::showDatabaseState(const char* text, int32_t state, bool usable) {
    if (searchTextInput) searchTextInput->setMouseInputEnabled(usable);
    if (databaseIndicator) {
        databaseIndicator->text = text;
        databaseIndicator->setState(state);
        databaseIndicator->redraw();
    }
}

void OX_View_PresetBrowser::showDatabaseReady() { showDatabaseState("ready", 0, true); }

// Kind 2 reads "wait" and any other kind "scan". Both use the indicator's second state and switch
// the search input off.
void OX_View_PresetBrowser::showDatabaseBusy(int32_t kind) { showDatabaseState(kind == 2 ? "wait" : "scan", 1, false); }

void OX_View_PresetBrowser::showDatabaseNeedsRefresh() { showDatabaseState("refresh", 1, false); }

// Serves the indicator as its delegate and timer as a plain helper. Without a list the answer is
// 0, while a list without a database answers 1.
float OX_View_PresetBrowser::progressDelegate_getProgress(OX_ViewControl*) {
    ModulePresetList* list = getList();
    if (!list) return 0.0f;
    OX_Presets::Database* db = list->getDatabase(0);
    return db ? db->getScanProgress() : 1.0f;
}

void OX_View_PresetBrowser::timer() {
    if (!databaseIndicator) return;
    const float p = progressDelegate_getProgress(databaseIndicator);
    // Compares whole pixels, so a slow scan does not redraw on each tick. At a width of 100,
    // progress 0.252 and 0.258 both give 25 and draw nothing new, while 0.265 gives 26 and
    // redraws. The initial -1 makes the first tick redraw.
    const float width = std::floor(p * databaseIndicator->getRect()->w);
    if (width != lastProgressWidth) {
        lastProgressWidth = width;
        databaseIndicator->redraw();
    }
}

// ---------------------------------------------------------------------------
// Revert point

void OX_View_PresetBrowser::updateRevertPoint(bool show) {
    ModulePresetList* list = getList();
    if (!list) return;
    if (show) {
        // The snapshot must be stored first, because updateRestoreLabel reads the name from it.
        list->storeStateSnapshot();
        updateRestoreLabel();
    } else {
        list->clearStateSnapshot();
    }
}

void OX_View_PresetBrowser::setShown(bool show, int32_t mask, bool withSiblings) {
    // Visibility is measured before and after the base call instead of trusting the argument,
    // since a call may leave it as it was.
    const bool before = isShown(false);
    OX_ViewControl::setShown(show, mask, withSiblings);
    const bool now = isShown(false);
    // Showing a subtree shows every child: the mode-dependent ones (frame
    // stacks, view-menu buttons, the displayed-root row) follow the state again.
    if (now) {
        // updateColumns adjusts the column stacks only while the browser is shown, so this also
        // catches up on changes made while it was hidden, such as a switched inspector.
        updateColumns();
        updateDisplayPath();
    }
    // Only a real change touches the revert point. Showing a browser that is already visible would
    // otherwise replace the snapshot with the current state, and the user could no longer return
    // to the earlier one.
    if (before != now) updateRevertPoint(show);
}

// ---------------------------------------------------------------------------
// Messages

intptr_t OX_View_PresetBrowser::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // Only the two search messages that pass it on treat data as a module name. For other messages
    // it may point to something else and must not be read as text.
    const char* moduleName = static_cast<const char*>(data);
    switch (message) {
        case kMsgControlDeleted: forgetChild(sender); break;
        case kMsgPaneShown:
            updateViewMenuButtons();
            updateSearchText();
            break;
        case kMsgPresetDisplayChanged: updateRestoreLabel(); break;
        case kMsgPresetListChanged:
        case kMsgFoldersChanged:
            updateDisplayPath();
            updateShowJunkButton();
            break;
        case kMsgScriptLoaded: findChildControls(); break;
        case kMsgRestore:
            if (ModulePresetList* list = getList()) list->restoreStateSnapshot();
            break;
        case kMsgSearchListsChanged: handleSearchListChanged(moduleName); break;
        case kMsgSearchEnded: clearCurrentSearch(); break;
        case kMsgSelectedFolderChanged: adoptSelectedSearch(moduleName); break;
        case kMsgTagInspectorSwitched: updateTagInspectorButton(); break;
        case kMsgDatabaseReady: showDatabaseReady(); break;
        case kMsgDatabaseNotReady: showDatabaseBusy(argument); break;
        case kMsgRescanNeeded: showDatabaseNeedsRefresh(); break;
        case kMsgDirectoryMode: enterDirectoryMode(); break;
        case kMsgSearchMode: enterSearchMode(); break;
        // The flag is cleared after enterSearchMode, so that it ends false whatever that call did,
        // including starting a search.
        case kMsgSearchModeKeepSearch:
            enterSearchMode();
            pendingNewSearch = false;
            break;
        case kMsgTaggerShown:
            // A nonzero argument switches both list settings on and zero switches both off, so
            // they follow the tagger together.
            if (ModulePresetList* list = getList()) {
                list->setKeepChosenSaveFolder(argument != 0);
                list->setNoGenerationalSave(argument != 0);
            }
            break;
        default: break;
    }
    // Messages handled above still reach the base class, whose answer is returned. A case that
    // returned early would cut it off.
    return OX_ViewControl::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Layout and drawing

void OX_View_PresetBrowser::layoutColumns() {
    // Works on a copy, so the browser's own bounds stay as they were.
    OX_Rect rect = bounds;
    // Whole 16-pixel rows plus the margins (half away from zero).
    rect.h = std::round((rect.h - 2.0f * marginV) / kRowHeight) * kRowHeight + 2.0f * marginV;
    std::vector<std::pair<int32_t, OX_Layout::Base*>> copy;
    copy.reserve(columnList.size());
    for (const ColumnEntry& e : columnList) copy.emplace_back(e.span, e.stack);
    OX_Layout::distributeColumns(OX_Layout::ColumnSettings{spacing, marginH, marginV}, copy, rect);
    layoutDirty = false;
}

void OX_View_PresetBrowser::draw(OX_Context* context) {
    if (layoutDirty || editFlags != 0) {
        // Read before the two calls below, because findChildControls sets the flag through
        // updateColumns and layoutColumns clears it.
        const bool columnsChanged = layoutDirty;
        if (editFlags & kEditMode) findChildControls();
        layoutColumns();
        // Whatever the columns held before they moved is painted over: by
        // this pass when its clip holds the whole browser (everything there
        // is drawn after this, the columns at their new places), else at the
        // next pass (content built in the layout pass may have drawn there).
        // Opening the browser painted it all twice.
        if (columnsChanged && !(context && context->getClipRect().holds(bounds))) redraw();
    }
    // Layout is finished by now, so a draw without a context still places the columns and merely
    // paints nothing.
    if (!context) return;
    if (OX_Graphic* g = getGraphic(0)) g->drawScaled(context, bounds, 1.0f);
    if (OX_Colour* c = getColour(kBackground)) {
        context->setColour(c);
        context->fillRect(bounds);
    }
    if (OX_Colour* c = getColour(kBorder)) {
        context->setColour(c);
        context->strokeRect(bounds, 2.0f);
    }
}

// ---------------------------------------------------------------------------
// Mouse and menus

bool OX_View_PresetBrowser::insideLabel(const vec2& point) {
    return displayPathLabel && inside(*displayPathLabel->getRect(), point);
}

bool OX_View_PresetBrowser::mouseDown(const vec2* point, uint32_t modifiers) {
    // Only presses on the path label matter here. Double clicks arrive by the same route, as
    // doubleClick forwards to this method.
    if (!point || !insideLabel(*point)) return false;
    if (modifiers & kContextClick) return performPathMenu(*point, modifiers) != 0;
    if (ModulePresetList* list = getList()) {
        PresetFolder* root = list->getDisplayRootFolder();
        // A plain click on the path selects the displayed root folder, and is skipped when that
        // folder is selected already.
        if (list->getSelectedFolder() != root) list->setSelectedFolder(root, true);
    }
    return false;
}

int32_t OX_View_PresetBrowser::performPathMenu(const vec2& point, uint32_t modifiers) {
    ModulePresetList* list = getList();
    if (!list || !viewMan) return 0;
    OX_Menu::Menu menu(viewMan);
    // Climbs from the displayed root to the top: "/User/Pads" gives the entries "Pads", "User" and
    // "/", then parentPath answers the empty string and the loop ends.
    for (std::string p = list->getDisplayRootPath(); !p.empty(); p = parentPath(p)) {
        // The path is captured by value because p changes with the next turn of the loop, and each
        // entry has to keep its own.
        menu.addAction(lastComponent(p), true, nullptr, [list, p] { list->setDisplayRootFolderByPath(p, true); });
    }
    viewMan->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    return 0;
}

uint16_t OX_View_PresetBrowser::buttonMouseDown(OX_View_Button*, const vec2& point, uint32_t modifiers) {
    if (!viewMan) return 0;
    OX_ViewMan* vm = viewMan;
    const int32_t id = getInstanceId();
    // The menu actions look the browser up by instance id when they run instead of holding this.
    // If it no longer exists the lookup gives null and the action does nothing.
    const auto self = [vm, id] { return dynamic_cast<OX_View_PresetBrowser*>(vm->findControlByInstanceId(id)); };
    ModulePresetList* list = getList();
    OX_Menu::Menu menu(vm);
    OX_Menu::Action* info = menu.addAction("Show Preset Info", false, nullptr, [self] {
        if (OX_View_PresetBrowser* b = self()) {
            if (ModulePresetList* l = b->getList()) l->togglePresetInspector();
            b->updateColumns();
        }
    });
    info->setCheckable();
    info->setChecked(list && list->isPresetInspectorShown());
    OX_Presets::Database* db = list ? list->getDatabase(0) : nullptr;
    // The tags entry is offered only with at least two tag groups. A non-null db also implies a
    // non-null list, which the direct list calls in this block rely on.
    if (db && db->getTagsDescription().groups.size() >= 2) {
        OX_Menu::Action* tags = menu.addAction("Show Tags In Preset Info", false, nullptr, [self] {
            if (OX_View_PresetBrowser* b = self()) {
                if (ModulePresetList* l = b->getList()) l->toggleTagInspector();
                b->updateColumns();
            }
        });
        tags->setCheckable();
        tags->setChecked(list->isTagInspectorShown());
        // The entry stays visible but disabled while the inspector that would show the tags is
        // hidden.
        tags->setEnabled(list->isPresetInspectorShown());
    }
    vm->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    // The popup answers 0 once its action ran: handled, result 0.
    return 1;
}

bool OX_View_PresetBrowser::performEditMenu(const vec2* point, bool open) {
    // When not asked to open, or without a view manager to show a popup, the base class handles
    // the call alone.
    if (!open || !viewMan) return OX_ViewControl::performEditMenu(point, open);
    beginEditMenu(point);
    // Called with open false, so that opening the popup is left to this method. The "-" entry is
    // added after this call and the popup comes last.
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    return viewMan->popupItemMenu() != 0;
}

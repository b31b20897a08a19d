#pragma once
// OX_View_PresetBrowser ("PresetBrowser"): the composite that turns the
// separately scripted children of the preset browser into one browser. It
// finds them by their fixed "_" names after the script is loaded, binds them
// to the "Presets" list, lays out its three columns (folder manager or tag
// filter, preset list, preset inspector), switches between directory and
// search mode, turns the search text and the tag selection into stored
// searches, offers the path and view menus, keeps a revert point while it is
// shown and shows the state of the preset database.
//
// The browser owns none of its children: each pointer is null when the
// script has no such child or the child has another type, and every step
// checks it. Children announce their deletion (skin editing) and the
// browser forgets them. The list is looked up by name every time.
//
// Threads: [main thread] only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OX_View/Controls/buttons/OX_View_Button.h"
#include "OX_View/Controls/displays/OX_View_Delegates.h"
#include "OX_View/Controls/PresetViews/OX_View_TagFilter.h"
#include "OX_View/OX_Layout.h"
#include "OX_View/OX_ViewControl.h"

class ModulePresetList;
class OX_View_Label;
class OX_View_TextInput;
class OX_View_PresetManager;
class OX_View_PresetSelector;
namespace OX_Layout {
class Stack;
}
namespace OX_StateButton {
class Control;
}
namespace OX_Presets {
struct SearchItem;
}

class OX_View_PresetBrowser : public OX_ViewControl,
                              public OX_TagFilterDelegate,
                              public OX_TextInputDelegate,
                              public OX_View_Button::MouseDownDelegate,
                              public OX_View_ProgressDelegate {
public:
    static const char kTypeName[];
    static const char kListName[];  // "Presets"
    enum Colour : int32_t {
        kBackground = 0,
        kBorder,
        kScanOffBackground,
        kScanOffFrame,
        kScanOffText,
        kScanOffProgress,
        kScanOnBackground,
        kScanOnFrame,
        kScanOnText,
        kScanOnProgress,
        kNumColours
    };
    static constexpr float kRowHeight = 16.0f;

    OX_View_PresetBrowser(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_PresetBrowser() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    // ---- OX_ViewControl ------------------------------------------------------
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void doubleClick(const vec2* point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2*) override {}
    void mouseWheel(int32_t, uint32_t) override {}
    void timer() override;
    void draw(OX_Context* context) override;
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;
    bool performEditMenu(const vec2* point, bool open) override;

    // ---- Delegates the children call -----------------------------------------------
    // The view-menu buttons: bit 0 handled, bits 8.. the popup's answer.
    uint16_t buttonMouseDown(OX_View_Button* button, const vec2& point, uint32_t modifiers) override;
    void tagFilterDelegate_selectionChanged(const std::vector<int64_t>& includedTags,
                                            const std::vector<int64_t>& allInGroup) override;
    void textInputEnded(OX_View_TextInput* input, const std::string& text, bool cancelled) override;
    float progressDelegate_getProgress(OX_ViewControl* control) override;

    // ---- The browser's operations -------------------------------------------------------
    void findChildControls();
    void updateColumns();
    void updateViewMenuButtons();
    void updateDisplayPath();
    void updateShowJunkButton();
    void updateTagInspectorButton();
    void updateRestoreLabel();
    void updateSearchText();
    void enterSearchMode();
    void enterDirectoryMode();
    // The path menu of the displayed root, from it up to "/"; answers 0.
    int32_t performPathMenu(const vec2& point, uint32_t modifiers);
    void startNewSearch(const std::string& text, const std::vector<int64_t>& includedTags,
                        const std::vector<int64_t>& allInGroup, const std::optional<std::string>& scope);
    // Empty for the tree root, else the displayed root's path followed by "*".
    std::optional<std::string> searchScopeOfDisplayRoot();
    void clearCurrentSearch();
    void handleSearchListChanged(const char* moduleName);
    void adoptSelectedSearch(const char* moduleName);
    void showDatabaseReady();
    void showDatabaseBusy(int32_t kind);
    void showDatabaseNeedsRefresh();
    void updateRevertPoint(bool shown);
    // Lays the columns out now (draw does it when needed).
    void layoutColumns();

    // ---- State, for tests ---------------------------------------------------------------
    ModulePresetList* getList();
    struct ColumnEntry {
        int32_t span;
        OX_Layout::Stack* stack;
    };
    const std::vector<ColumnEntry>& getColumnList() const { return columnList; }
    bool isDirectoryMode() const { return directoryMode; }
    bool isSearchMode() const { return searchMode; }
    const std::shared_ptr<OX_Presets::SearchItem>& getCurrentSearch() const { return currentSearch; }
    bool isPendingNewSearch() const { return pendingNewSearch; }
    bool isLayoutDirty() const { return layoutDirty; }
    int32_t getColumns() const { return columns; }
    void setColumns(int32_t n) { columns = n; }
    void setMargins(float spacingValue, float marginHValue, float marginVValue) {
        spacing = spacingValue;
        marginH = marginHValue;
        marginV = marginVValue;
    }
    float getLastProgressWidth() const { return lastProgressWidth; }
    OX_View_TagFilter* getTagFilter() const { return tagFilter; }
    OX_ViewControl* getInspector() const { return inspectorView; }

private:
    bool databaseUsable();
    // The indicator's text and state; the search input works only while usable.
    void showDatabaseState(const char* text, int32_t state, bool usable);
    void setButtonStored(OX_View_Button* button, bool on);
    // A child control announced its deletion: forget every pointer to it.
    void forgetChild(OX_Object* gone);
    void forgetChildren();
    bool insideLabel(const vec2& point);

    // Properties (the layout settings record).
    int32_t columns = 1;
    float spacing = 0;
    float marginH = 0;
    float marginV = 0;

    bool directoryMode = true;
    bool searchMode = false;
    bool layoutDirty = true;
    std::vector<ColumnEntry> columnList;
    std::shared_ptr<OX_Presets::SearchItem> currentSearch;
    bool pendingNewSearch = false;
    int32_t searchStartDepth = 0;
    float lastProgressWidth = -1;

    OX_Layout::Stack* managerStack = nullptr;
    OX_Layout::Stack* selectorStack = nullptr;
    OX_Layout::Stack* inspectorStack = nullptr;
    OX_Layout::Stack* managerFrameStack = nullptr;
    OX_Layout::Stack* tagFilterFrameStack = nullptr;
    OX_Layout::Stack* displayRootStack = nullptr;
    OX_View_Button* directoryButton = nullptr;
    OX_View_Button* searchButton = nullptr;
    OX_View_Button* viewMenuButtonPS = nullptr;
    OX_View_Button* viewMenuButtonPI = nullptr;
    OX_View_PresetManager* managerView = nullptr;
    OX_View_TagFilter* tagFilter = nullptr;
    OX_View_PresetSelector* selectorView = nullptr;
    OX_ViewControl* inspectorView = nullptr;
    OX_View_Button* showEmptyFoldersButton = nullptr;
    OX_View_Button* showJunkButton = nullptr;
    OX_View_Button* showTagInspectorButton = nullptr;
    OX_View_Button* restoreButton = nullptr;
    OX_View_Label* restoreLabel = nullptr;
    OX_View_Button* folderUpButton = nullptr;
    OX_View_Button* clearFolderButton = nullptr;
    OX_View_Label* displayPathLabel = nullptr;
    OX_View_TextInput* searchTextInput = nullptr;
    OX_StateButton::Control* databaseIndicator = nullptr;
};

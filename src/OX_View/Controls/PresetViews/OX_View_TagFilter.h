#pragma once
// OX_View_TagFilter ("TagFilter"): the tag filter pane of the preset browser.
// It shows the tag groups of the main preset list's tag description as
// sections of toggle buttons and keeps the user's tag selection: the included
// tag IDs and the groups wanted as a whole ("all in group"), both ascending.
// Every change the user makes goes at once to the delegate (the browser),
// which turns it into a search; the browser sets or clears the selection
// without being told back.
//
// The content (a stack of section headers holding line flows of state
// buttons) is built from data at run time on the platform drawing context,
// and refreshed in the view manager's layout pass from flags the click
// operations set. Button states are never stored: every refresh derives them
// from the selection.
//
// Threads: [main thread] only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "OX_View/Controls/common/OX_ScrollBar.h"
#include "OX_View/Controls/containers/OX_SectionListControl.h"
#include "OX_View/Controls/displays/OX_View_Delegates.h"

class ModulePresetList;
class OX_View_Header;
namespace OX_Layout {
class LineFlow;
class Stack;
}  // namespace OX_Layout
namespace OX_StateButton {
class Control;
}
namespace OX_Tags {
class Description;
struct Group;
}  // namespace OX_Tags

// How the tag filter reports the user's selection (the preset browser).
class OX_TagFilterDelegate {
public:
    virtual void tagFilterDelegate_selectionChanged(const std::vector<int64_t>& includedTags,
                                                    const std::vector<int64_t>& allInGroupGroups) = 0;

protected:
    ~OX_TagFilterDelegate() = default;
};

class OX_View_TagFilter : public OX_SectionListControl,
                          public OX_View_MouseDelegate,
                          public OX_View_MenuDelegate,
                          public OX_View_KeyDelegate {
public:
    static const char kTypeName[];
    // The name prefix under which the browser finds its filter.
    static constexpr const char* kChildNamePrefix = "_TagFilterView";
    enum : int32_t { kMsgPaneShown = 46, kMsgViewInitialized = 75, kMsgShowTagGroup = 197 };
    // The scroll bar's track width and the wheel step, in pixels.
    static constexpr float kScrollBarWidth = 16.0f;

    // What a generated button stands for (its "Type" user value).
    enum ItemType : int32_t { Tag = 0, Category = 1, SubCategoryTag = 2, SelectedTag = 3, RemoveTag = 4 };
    // The user-value keys of generated buttons.
    static const char kTypeKey[];
    static const char kTagIDKey[];
    static const char kTagGroupIDKey[];
    static const char kSubGroupIDKey[];
    static const char kPairTagIDKey[];

    enum Colour : int32_t {
        kBackground, kFrame, kHeaderBackground, kHeaderText, kHeaderFrame, kHeaderLine, kTagSeparatorLine,
        kTagBackgroundOff, kTagFrameOff, kTagTextOff, kTagBackgroundOn, kTagFrameOn, kTagTextOn,
        kTagBackgroundDelete, kTagFrameDelete, kTagTextDelete, kScrollbarBackground, kScrollbarFrame,
        kScrollbarHandle, kTagBackgroundOffAlt, kCategoryBackgroundOffVS, kCategoryFrameVS, kCategoryTextOn,
        kCategoryBackgroundOnVS, kNumColours
    };
    enum Graphic : int32_t {
        kGraphicBackground, kGraphicTagBackgroundOff, kGraphicTagBackgroundOn, kGraphicTagDelete,
        kGraphicTriangleOpen, kGraphicTriangleClosed, kNumGraphics
    };

    OX_View_TagFilter(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_TagFilter() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    // ---- OX_ViewControl
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return kTypeName; }
    void doubleClick(const vec2* point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;
    // The MIDI-learn panes never collect the filter.
    void collectVisibleControls(std::vector<OX_ViewControl*>&, int32_t) override {}

    // ---- OX_LayoutClient: the update cycle.
    void updateLayout() override { layoutChanged(); }
    void layoutChanged();
    // ---- OX_View_MouseDelegate: only the click acts.
    void mouseDelegate_doubleClick(OX_ViewControl*, const vec2&, uint32_t) override {}
    bool mouseDelegate_mouseDown(OX_ViewControl* control, const vec2& point, uint32_t modifiers) override;
    void mouseDelegate_mouseDrag(OX_ViewControl*, const vec2&) override {}
    void mouseDelegate_mouseUp(OX_ViewControl*, const vec2&) override {}
    void mouseDelegate_mouseWheel(OX_ViewControl*, const vec2&, float, uint32_t) override {}
    // ---- OX_View_MenuDelegate: no context menus on the buttons.
    std::pair<bool, bool> menuDelegate_performMenu(OX_ViewControl*, const vec2&, uint32_t) override {
        return {false, false};
    }
    // ---- OX_View_KeyDelegate: headers open and close, Return clicks a button.
    bool keyDelegate_handleKey(OX_ViewControl* control, int32_t key, uint32_t modifiers) override;
    // ---- OX_EnflateListener
    void enflateStateChanged(OX_View_Header*) override { headerChanged(); }
    void headerChanged();

    // ---- The browser's side
    void setDelegate(OX_TagFilterDelegate* d) { delegate = d; }
    OX_TagFilterDelegate* getDelegate() const { return delegate; }
    // Takes the lists as given; the delegate is not told.
    void setSelection(const std::vector<int64_t>& includedTags, const std::vector<int64_t>& allInGroupGroups);
    // Empties both lists and forgets the current category; the delegate is not told.
    void clearSelection();
    const std::vector<int64_t>& getIncludedTags() const { return includedTags; }
    const std::vector<int64_t>& getAllInGroupGroups() const { return allInGroupGroups; }
    bool hasCategory() const { return hasCurrentCategory; }
    int64_t getCurrentCategory() const { return currentCategory; }

    // ---- Selection rules (the buttons' clicks)
    void toggleTag(OX_StateButton::Control* button);
    void selectCategory(OX_StateButton::Control* button, uint32_t modifiers);
    void toggleSubCategoryTag(OX_StateButton::Control* button);
    void removeSelectedTag(OX_StateButton::Control* button);

    // ---- Content (OX_View_TagFilterContent.cpp)
    // (Re)creates the whole content from the tag description.
    void buildContent();
    // Button states of the tag rows from the selection, then the other rows.
    void updateButtons();
    void updateCategoryButtons();
    void updateSubCategoryButtons();
    void rebuildSubCategories();
    void updateCategoryActiveTagsButtons();
    void updateRowVisibility();
    // The included tags inside the range of the "Categories" child groups.
    std::vector<int64_t> selectedCategoryTags() const;
    // The state a category button shows for the flags 1 whole group, 2 some
    // of its tags, 4 current; always inside the button's five states.
    static int32_t categoryState(int32_t flags);

    OX_Layout::Stack* getContent() const { return content; }
    OX_Layout::LineFlow* getRow(const std::string& rowName) const;
    const OX_Rect& getContentRect() const { return contentRect; }
    OX_ScrollBar& getScrollBar() { return scrollBar; }
    bool isRefreshPending() const { return refreshPending; }
    bool isBuildPending() const { return buildPending; }

private:
    ModulePresetList* presetList();
    const OX_Tags::Description* tagDescription();
    void notify();
    void markForLayout();
    void setGeometry();
    void layoutContent();
    // Lays the content out when asked and moves it to the scroll position.
    void prepareContent(OX_Context* context) override;
    // When the current category has no included tag left, it is wanted whole again.
    void restoreCurrentCategoryIfEmpty(int64_t removedTag);
    bool anyIncludedIn(const OX_Tags::Group& group) const;

    // Content building (OX_View_TagFilterContent.cpp)
    void deleteContent();
    OX_View_Header* makeHeader(const OX_Tags::Group& group);
    // The stack below a categories header that holds its rows.
    OX_Layout::Stack* makeInnerStack(OX_View_Header* header);
    OX_Layout::LineFlow* makeRow(const std::string& rowName, int32_t lineMode);
    OX_ViewControl* makeSeparator();
    void styleButton(OX_StateButton::Control* button, bool categoryLook, bool withKeyDelegate);
    OX_StateButton::Control* makeTagButton(int64_t tagID, const std::string& text, ItemType type);
    OX_StateButton::Control* makeRemoveButton(int64_t tagID);
    void buildGroupedCategories(const OX_Tags::Description& description, const OX_Tags::Group& categories);
    void buildFlatCategories(const OX_Tags::Description& description, const OX_Tags::Group& categories);
    OX_Layout::LineFlow* buildTagSection(const OX_Tags::Group& group, int32_t nameMode);
    static void clearRow(OX_ViewControl* row);
    static void showWithSeparator(OX_ViewControl* row, bool shown);

    std::vector<int64_t> includedTags;
    std::vector<int64_t> allInGroupGroups;
    int64_t currentCategory = 0;
    bool hasCurrentCategory = false;
    OX_TagFilterDelegate* delegate = nullptr;
    OX_Rect contentRect{};
    OX_Rect lastBounds{};
    OX_ScrollBar scrollBar;
    OX_Layout::Stack* content = nullptr;
    // The rows by name: "Categories", "SubCategories", "SelectedCategoryTags",
    // and the sections "Features", "Character", "Favourites".
    std::map<std::string, OX_Layout::LineFlow*> rows;
    bool groupedCategories = false;
    bool refreshPending = true;
    bool subCategoriesPending = true;
    bool buildPending = false;
};

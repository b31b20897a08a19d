#pragma once
// OX_View_PresetInspector ("PresetInspector"): what is known about the
// current preset of the main list "Presets" - name, database folder, bank,
// author, description, usage and its tags in the sections "Categories",
// "Features" and "Character" - as a scrolling column of rows and
// collapsible sections the control builds itself from the database's tag
// description. Context menus on tags and section headers add and remove
// tags of the current preset and start a search from its tags.
//
// The texts come from the engine's meta parameters ("MetaA", "MetaB",
// "MetaD", "MetaH", "MetaCat", "MetaF", "MetaCha"), read by name; the nine
// ports only say when to refresh. After a tag change the inspector sends
// the changed group's tag list back through its port, so engine, database
// and display agree.
//
// The content is built only on the platform drawing context (it measures
// text); elsewhere it waits for the first layout call that has one.
//
// Threads: [main thread] only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/Controls/common/OX_ScrollBar.h"
#include "OX_View/Controls/containers/OX_SectionListControl.h"
#include "OX_View/Controls/displays/OX_View_Delegates.h"

class ModulePresetList;
class OX_View_Header;
class OX_View_Label;
namespace OX_Layout {
class Stack;
}
namespace OX_Menu {
class Menu;
}
namespace OX_Presets {
struct MetaData;
}
namespace OX_Tags {
class Description;
}

class OX_View_PresetInspector : public OX_SectionListControl,
                                public OX_View_MouseDelegate,
                                public OX_View_MenuDelegate {
public:
    // Points between the panel's frame and its content, left and right.
    static constexpr float kContentInset = 6.0f;
    OX_Rect contentArea() const;
    static const char kTypeName[];
    enum Port : int32_t {
        kPortName = 0, kPortPath, kPortAuthor, kPortDescription, kPortUsage,
        kPortCategory, kPortFeatures, kPortCharacter, kPortBank, kNumPorts
    };
    enum Colour : int32_t {
        kBackground = 0, kFrame, kHeaderBackground, kHeaderText, kHeaderFrame, kHeaderLine,
        kTagBackground, kTagFrame, kTagText, kNameBackground, kNameText, kPathBackground, kPathText,
        kAuthorBackground, kAuthorText, kScrollbarBackground, kScrollbarFrame, kScrollbarHandle, kNumColours
    };
    enum Graphic : int32_t { kGraphicBackground = 0, kTriangleOpen, kTriangleClosed, kNumGraphics };
    enum : int32_t {
        kMsgVisibility = 46,
        kMsgPresetDisplay = 71,
        kMsgGuiLoaded = 75,
        kMsgTagInspectorSwitched = 119,
        kMsgPresetList = 127,
        kMsgShowTagGroup = 197,
    };
    static constexpr float kScrollBarWidth = 16;

    OX_View_PresetInspector(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_PresetInspector() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    // ---- OX_ViewControl ------------------------------------------------------
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return kTypeName; }
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void draw(OX_Context* context) override;

    // ---- OX_LayoutClient: before each repaint ---------------------------------
    void updateLayout() override;
    // ---- OX_View_MouseDelegate: the tag buttons take no clicks of their own ---
    void mouseDelegate_doubleClick(OX_ViewControl*, const vec2&, uint32_t) override {}
    bool mouseDelegate_mouseDown(OX_ViewControl*, const vec2&, uint32_t) override { return false; }
    void mouseDelegate_mouseDrag(OX_ViewControl*, const vec2&) override {}
    void mouseDelegate_mouseUp(OX_ViewControl*, const vec2&) override {}
    void mouseDelegate_mouseWheel(OX_ViewControl*, const vec2&, float, uint32_t) override {}
    // ---- OX_View_MenuDelegate: context clicks on tag buttons and group headers --
    std::pair<bool, bool> menuDelegate_performMenu(OX_ViewControl* control, const vec2& point,
                                                   uint32_t modifiers) override;
    // ---- OX_EnflateListener ---------------------------------------------------
    void enflateStateChanged(OX_View_Header* header) override;

    // ---- The inspector's own operations ----------------------------------------
    void handleGuiLoaded();
    // Builds the rows and sections anew (nothing without a database).
    void createSubViews();
    // Shows the current preset, or the marked presets.
    void updateContent();
    void updateCategoriesVisibility();
    OX_Presets::MetaData readMetaDataFromEngine();
    void fillMetaData(const OX_Presets::MetaData& meta);
    // Replaces the tag buttons of a section; `nameMode` as the description's.
    void createButtonsInGroup(OX_View_Header* header, const std::vector<int64_t>& tagIDs,
                              const OX_Tags::Description& tags, int nameMode, int64_t groupID);
    void writeGroupTagsToEngine(int64_t tagID);
    // The tag menu of a section (tagID -1: the header's, without "Remove").
    int32_t menuForTag(vec2 point, uint32_t modifiers, const std::string& tagName, int64_t tagID, int64_t groupID);
    void addGroupItemsToMenu(OX_Menu::Menu& menu, const OX_Tags::Description& tags, const OX_Presets::MetaData* meta,
                             int64_t groupID, bool enabled, bool useAlternativeNames);
    void handleCreateSearchFromTags();
    // Adds (or removes) a tag of the current preset, as the menus do.
    void changeTag(int64_t tagID, bool add);

    // ---- State, for the browser and tests ------------------------------------------
    OX_Layout::Stack* getContent() const;
    OX_View_Label* getNameLabel() const { return nameLabel; }
    OX_View_Label* getPathLabel() const { return pathLabel; }
    OX_View_Label* getAuthorLabel() const { return authorLabel; }
    OX_View_Label* getBankLabel() const { return bankLabel; }
    OX_View_Header* getDescriptionHeader() const { return descriptionHeader; }
    OX_View_Header* getUsageHeader() const { return usageHeader; }
    OX_View_Header* getCategoriesHeader() const { return categoriesHeader; }
    OX_View_Header* getFeaturesHeader() const { return featuresHeader; }
    OX_View_Header* getCharacterHeader() const { return characterHeader; }
    bool getNeedsRebuild() const { return needsRebuild; }
    bool getNeedsUpdate() const { return needsUpdate; }
    int64_t getPendingTagID() const { return pendingTagID; }
    bool isBusy() const { return busy; }
    bool getIsNativePreset() const { return isNativePreset; }
    const OX_Rect& getContentRect() const { return contentRect; }
    OX_ScrollBar& getScrollBar() { return scrollBar; }

private:
    ModulePresetList* mainList() const;
    const OX_Tags::Description* tagDescription() const;
    // The content's key focus goes back to the root before controls go.
    void releaseKeyFocusWithin(OX_ViewControl* start);
    OX_View_Label* addRow(OX_Layout::Stack* stack, const char* rowName, const char* text, int32_t back,
                          int32_t ink);
    void addSpacer(OX_Layout::Stack* stack);
    OX_View_Header* makeHeader(const std::string& title);
    OX_View_Header* addTextSection(OX_Layout::Stack* stack, const char* title);
    void setRowShown(OX_ViewControl* row, bool shown);
    void layoutContent();
    void refreshContentLayout();
    // The text of a "PCore" meta parameter; empty when it is missing.
    std::string engineText(const char* shortName);
    void setWrappedText(OX_View_Header* section, const std::string& text);

    OX_ScrollBar scrollBar;
    OX_Rect contentRect{};
    OX_Rect lastBounds{};
    OX_View_Label* nameLabel = nullptr;
    OX_View_Label* pathLabel = nullptr;
    OX_View_Label* authorLabel = nullptr;
    OX_View_Label* bankLabel = nullptr;
    OX_View_Header* descriptionHeader = nullptr;
    OX_View_Header* usageHeader = nullptr;
    OX_View_Header* categoriesHeader = nullptr;
    OX_View_Header* featuresHeader = nullptr;
    OX_View_Header* characterHeader = nullptr;
    bool needsRebuild = false;
    bool busy = false;
    bool needsUpdate = false;
    int64_t pendingTagID = -1;
    bool lastShown = false;
    bool isNativePreset = true;
    // The "Author" row's own state (the categories follow it).
    bool authorRowShown = true;
};

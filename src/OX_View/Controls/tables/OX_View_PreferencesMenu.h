#pragma once
// OX_View_PreferencesMenu ("PreferencesMenu"): the preferences pane's list of
// the editor's preferences in titled sections, each with its current value in
// a cell that opens a popup of the preference's values.
//
// The script decides which preferences show, where and under which names:
// "AddToGroup" ("<group>-><section>") gathers preference groups into
// sections, "PreferenceDisplayName" ("<name>-><shown>") and
// "ValueDisplayName" ("<name>:<value>-><shown>", name "All" for every
// preference) rename, and the two ignore lists hide groups and names by
// prefix. Groups that no section takes get a section of their own after the
// defined ones. Sections are rebuilt from the preference store each time the
// control is shown.
//
// Threads: GUI thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/Controls/containers/OX_View_OverlayPanes.h"
#include "OX_View/OX_FontControl.h"

struct OX_PreferenceEntry;
struct OX_PreferenceDescriptor;

class OX_View_PreferencesMenu : public OX_FontControl {
public:
    static const char kTypeName[];
    static constexpr float kDefaultWidth = 430;
    static constexpr float kDefaultHeight = 12;
    static constexpr size_t kMaxNameChars = 30;
    // The id of the value popup's items.
    static constexpr int32_t kValueItemId = 0x10005;
    // The message that tells the cords their look changed.
    static constexpr int32_t kWireLookMessage = 0x66;
    static constexpr uint32_t kWireLookMask = 0x800;

    // Colour and graphic slots.
    enum : int32_t {
        kBackground,
        kBorder,
        kText,
        kBackgroundScrollPane,
        kBorderScrollPane,
        kScrollbarBG,
        kScrollbarHandle,
        kHeaderTextColour,
        kHeaderColour,
        kPropertyNameColour,
    };
    enum : int32_t { kScrollUp, kScrollDown, kExpand };

    struct PreferencesMenuGroup {
        virtual ~PreferencesMenuGroup() = default;
        void addEntry(const std::string& group) { entries.push_back(group.substr(0, 31)); }
        std::string name;  // at most 31 characters
        std::vector<std::string> entries;
        std::vector<OX_PreferenceEntry*> preferences;  // not owned
        bool expanded = true;
        OX_Rect toggleRect;  // editor coordinates, as last drawn
    };

    struct ValueCell {
        OX_Rect rect;  // control coordinates
        OX_PreferenceEntry* preference;
    };

    OX_View_PreferencesMenu(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_PreferencesMenu() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void timer() override {}
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;
    // Only "displayTextSize" goes to the other menu.
    void copyStyleTo(OX_ViewControl* other) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    virtual void refresh() { redraw(); }
    virtual bool isGroupIgnored(const char* group) const;
    virtual bool isPreferenceIgnored(const char* name) const;
    virtual void setPreferenceDisplayName(const std::string& preference, const std::string& shown);
    virtual void setValueDisplayName(const std::string& preference, const std::string& value,
                                     const std::string& shown);

    void buildGroups();
    // The shown text of a value: its display name for the preference, else
    // for "All", else the value itself.
    std::string valueText(const OX_PreferenceEntry& preference, const char* value) const;
    // The value cell's text: "-select-" for a value that is none of the names.
    std::string cellText(const OX_PreferenceEntry& preference) const;
    // Opens the value popup of the preference (the table answers through
    // handleMenuItem); false when it cannot be shown.
    bool openValuePopup(OX_PreferenceEntry* preference, vec2 point);

    // Geometry (valid after layout or draw).
    void layout();
    int32_t contentHeight() const;
    int32_t scrollRange() const;
    float getScrollOffset() const { return scrollOffset; }
    void setScrollOffset(float offset) { scrollOffset = offset; }
    const std::vector<std::unique_ptr<PreferencesMenuGroup>>& getSections() const { return sections; }
    const std::vector<ValueCell>& getValueCells() const { return rows; }
    float getGrabOffset() const { return grabOffset; }
    bool isDraggingHandle() const { return dragging; }

    // Where the names of the preset browser's menu preferences come from;
    // the editor that links the preset browser sets it. None by default.
    using PreferenceKeysSource = std::vector<const OX_PreferenceDescriptor*> (*)();
    static void setMenuPreferenceKeysSource(PreferenceKeysSource source);
    static PreferenceKeysSource getMenuPreferenceKeysSource();

private:
    struct DisplayName {
        std::string preference, shown;
    };
    struct ValueName {
        std::string preference, value, shown;
    };
    struct Colours {
        OX_Colour* border = nullptr;
        OX_Colour* cellText = nullptr;
        OX_Colour* cellFill = nullptr;
        OX_Colour* headerText = nullptr;
        OX_Colour* headerFill = nullptr;
        OX_Colour* name = nullptr;
    };

    static void addToList(std::vector<std::string>& list, const std::string& text);
    void resolveColours();
    void drawGroupHeader(OX_Context* context, float x, float y, float width, float height, const std::string& text,
                         int32_t alignment, PreferencesMenuGroup& section);
    void drawValueCell(OX_Context* context, float x, float y, float width, const std::string& text, int32_t alignment);
    void drawScrollbar(OX_Context* context, float x, float y, OX_Colour* colour);
    float handleLengthFor(float areaHeight) const;
    void clampScroll();
    OX_ViewControl* findInfoLabel();

    std::vector<std::unique_ptr<PreferencesMenuGroup>> sections;
    std::vector<std::unique_ptr<PreferencesMenuGroup>> definitions;

    // Settings (script properties); the shared ones are process-wide.
    float headerWidth = 200;
    float headerFontSize = 10;
    int32_t padding = 1;
    int32_t headerTextVOffset = 0;
    int32_t nameTextAlignment = 0;
    int32_t headerTextAlignment = 0;
    int32_t valueTextAlignment = 0;
    float rowHeightFactor = 1.2f;
    float propertyNameOffsetX = 10;
    float valueWidth = 100;
    float propertyNameWidth = 100;
    float scrollbarOffsetX = 0;
    float scrollbarWidth = 15;
    float expandButtonSizeFactor = 1;
    float scrollSpeed = 10;
    uint8_t showExpandButtons = 0;
    float underscoreLength = 0;
    float underscoreOffsetY = 0;
    float underscoreWidth = 2;
    int32_t displayTextAlignment = 0;
    int32_t displayTextVAlignment = 0;
    float displayTextSize = 9;
    static float headerHeight;
    static float gapYRow;
    static float gapXColumn;
    static float rowHeight;

    // Scroll state and the geometry of the last drawing.
    OX_Rect columnRect;
    float visibleHeight = 0;
    float scrollOffset = 0;
    float trackTop = 0, trackHeight = 0;
    float handleY = 0, handleLength = 0;
    float downButtonTop = 0;
    float grabOffset = 0;
    bool dragging = false;
    vec2 clickPoint;
    std::vector<ValueCell> rows;
    Colours colours;

    OX_PreferenceEntry* currentEditPref = nullptr;
    std::vector<DisplayName> preferenceDisplayNames;
    std::vector<ValueName> valueDisplayNames;
    std::vector<std::string> groupIgnoreList;
    std::vector<std::string> preferenceIgnoreList;
    OX_OverlayMemory overlayMemory;
};

#pragma once
// The skin editor's cursor editor: two controls of the panel
// "editCursorViewPane" that find each other by name.
//
// ListView ("CursorsListView", named "editCursorListView"): a scrolling list
// of the cursor names the skin's controls ask for (or, with "Show Defined",
// the cursors the view manager holds), each row with a small picture, the
// name and the hot spot. Selecting a row shows it in the detail view.
//
// DetailView ("CursorsDetailView", named "editCursorDetailView"): a 96-pixel
// preview of one cursor's graphic with its hot spot; the hot spot is dragged
// in the preview or typed into the bound fields, the size is typed, the
// graphic chosen from the view manager's graphics.
//
// Both change the view manager's OX_Cursor objects in place and never own
// them. A graphic of zero width or height counts as no graphic: nothing is
// scaled by it. The value fields the detail view binds hold addresses inside
// it, so it releases them when it goes.
//
// Threads: GUI thread.
#include <cstdint>
#include <string>
#include <vector>

#include "OX_View/OX_ViewControl.h"

class OX_Cursor;
class OX_Graphic;

namespace OX_Edit_Cursors {

class ListView;

// The cursor's graphic when it has one of usable (positive) size, else null.
OX_Graphic* usableGraphic(const OX_Cursor* cursor);

class DetailView : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum Colour : int32_t {
        kBackground = 0,
        kBorder,
        kText,
        kUnset,
        kGraphicsBackground,
        kHotspotInner,
        kHotspotOuter,
    };
    // 'K' binds the four value fields (sent after a GUI script load); 'n'
    // comes from a bound field with the address of the changed int.
    enum : int32_t { kMsgBindFields = 'K', kMsgFieldChanged = 'n' };

    DetailView(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~DetailView() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return kTypeName; }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void draw(OX_Context* context) override;

    // Shows the cursor `cursor` (may be null) under `name`.
    void setCursor(const std::string& name, OX_Cursor* cursor);
    // Gives the shown name a graphic (null: none), defining a cursor when
    // the name has none yet.
    using OX_ViewControl::setGraphic;
    void setGraphic(OX_Graphic* graphic);
    // In cursor coordinates; kept within 1..width and 1..height.
    void setHotspot(vec2 point);
    void setCustomSize(float width, float height);
    bool optionsMenu(const vec2& point, uint32_t modifiers);

    // Preview mapping between cursor and view coordinates.
    vec2 toViewPoint(vec2 point) const;
    vec2 toCursorPoint(vec2 point) const;

    const std::string& getCursorName() const { return cursorName; }
    OX_Cursor* getShownCursor() const { return cursor; }
    vec2 getHotspot() const { return hotspot; }
    int32_t getHotspotX() const { return hotspotX; }
    int32_t getHotspotY() const { return hotspotY; }
    int32_t getCustomWidth() const { return customWidth; }
    int32_t getCustomHeight() const { return customHeight; }
    void bindFields();
    // Lets go of the value fields bound to this view's ints.
    void releaseFields();

    bool showHotspot = true;
    bool scaleProportional = true;
    float previewSize = 96.0f;
    float previewMargin = 4.0f;

private:
    OX_Rect previewRect() const;
    ListView* findList();
    void redrawList();
    void showGraphicInfo();
    void refreshSizeFields();
    void hotspotStep(const vec2& point);
    void updateRelativeHotspot();

    std::string cursorName;
    vec2 hotspot{0, 0};
    OX_Cursor* cursor = nullptr;  // the view manager's, not owned
    ListView* listView = nullptr;  // found by name, not owned
    int32_t hotspotX = 0, hotspotY = 0;
    vec2 relativeHotspot{0, 0};
    int32_t customWidth = 0, customHeight = 0;
    int32_t draggingHotspot = 0;
};

class ListView : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum Colour : int32_t {
        kBackgroundNormal = 0,
        kBackgroundSelected,
        kBorderNormal,
        kBorderSelected,
        kTextNormal,
        kTextSelected,
        kUnsetNormal,
        kUnsetSelected,
        kGfxBkgNormal,
        kGfxBkgSelected,
        kScrollbarBackground,
        kScrollbarKnob,
    };
    // Sent through the tree after a control was created in edit mode.
    enum : int32_t { kMsgControlCreated = 202 };

    ListView(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return kTypeName; }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void draw(OX_Context* context) override;
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;

    void refreshList();
    void selectEntry(const std::string& name);
    // `row` is the hit row's index, or -1 for none.
    bool optionsMenu(const vec2& point, uint32_t modifiers, int32_t row);

    // The row under a view y (may be past the last name), and the first
    // drawn row with its offset above the view's top.
    int32_t rowAt(float y) const;
    int32_t firstRow() const { return rowHeight > 0 ? scrollOffset / rowHeight : 0; }
    int32_t rowOffset() const { return rowHeight > 0 ? scrollOffset % rowHeight : 0; }
    int32_t maxScroll() const;

    const std::vector<std::string>& getNames() const { return names; }
    const std::string& getSelectedName() const { return selectedName; }
    int32_t getScrollOffset() const { return scrollOffset; }
    void setScrollOffset(int32_t offset);
    int32_t getRowHeight() const { return rowHeight; }
    const OX_Rect& getKnobRect() const { return knobRect; }
    bool isShowingDefined() const { return showDefined != 0; }
    void setLargeIcons(bool on);
    void setShowDefined(bool on);
    DetailView* findDetail();

    float fontSize = 11.0f;
    float scrollbarWidth = 16.0f;
    float knobInset = 4.0f;

private:
    void knobStep(const vec2& point);

    int32_t scrollOffset = 0;
    int32_t dragStartScroll = 0;
    int32_t rowHeight = 16;
    bool largeIcons = false;
    std::vector<std::string> names;
    std::string selectedName;
    DetailView* detailView = nullptr;  // found by name, not owned
    int32_t knobDragging = 0;
    OX_Rect knobRect{};
    vec2 dragStartPoint{0, 0};
    int32_t showDefined = 0;
};

}  // namespace OX_Edit_Cursors

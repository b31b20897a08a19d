#pragma once
// OX_RootView ("root"): the root control of an editor's tree and the host of
// the skin edit mode. It stays in edit state for its whole life, draws a
// light background under the skin, opens the edit mode's main menu, keeps
// the strip of the edit mode's panels with the key that toggles each, and
// holds the grid, transform and cloning settings the edit tools read. No
// script line creates it (no type name); the view manager does.
//
// Threads: GUI thread.
#include "OX_View/OX_ViewControl.h"

class OX_RootView : public OX_ViewControl {
public:
    static constexpr int32_t kPanels = 10;
    static constexpr int32_t kCloningModes = 18;
    // Messages the view manager answers: 77 turns a key text into a key
    // press, 78 reports a click that missed the strip.
    enum : int32_t { kMsgKeyText = 77, kMsgStripMissed = 78 };
    // Messages the root view answers: 'A' toggles the grid (key g), 'K'
    // binds the edit panels' value fields to the settings below (after a
    // GUI is loaded and whenever the inspector or transform panel opens).
    enum : int32_t { kMsgToggleGrid = 'A', kMsgBindFields = 'K' };
    static constexpr int32_t kSnapDistance = 8;
    // The panel strip: ten cells along the root's bottom edge.
    static constexpr float kStripHeight = 24.0f;

    OX_RootView(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_RootView() override;

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return nullptr; }
    void listenerValueChanged(int32_t slot, const void* value) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void drawEditOverlay(OX_Context* context) override;
    // The grid over the skin while it is shown.
    void drawOverlays(OX_Context* context) override;
    bool performEditMenu(const vec2* point, bool begin) override;

    // Whether a point lies in the strip's band, and a press there: the
    // cell's key goes to the view manager; false when no cell was hit.
    bool isInStrip(const vec2& point) const;
    bool pressStrip(const vec2& point);

    static const char* panelName(int32_t index);
    static int32_t panelKey(int32_t index);
    static const char* cloningModeName(int32_t index);
    // The 18 cloning-mode names in index order (the clone-mode field's labels).
    static const OX_String32* cloningModeNames();
    // The "Grid Spacing" entries (8px to 32px) in menu order.
    static int32_t gridSpacingCount();
    static int32_t gridSpacingValue(int32_t index);
    static const char* gridSpacingLabel(int32_t index);

    // While the grid is shown: a coordinate less than 8 units past the grid
    // line at or before it (towards zero) gets the offset back onto the line. True when
    // either coordinate snapped; an unsnapped one keeps its offset.
    bool snapToGrid(const vec2& point, vec2& offset) const;
    void setGridShown(bool on) { gridShown = on ? 1 : 0; }
    void setGridSpacing(int32_t spacing) { gridSpacing = spacing > 0 ? spacing : gridSpacing; }
    int32_t getGridSpacing() const { return gridSpacing; }
    bool isGridShown() const { return gridShown != 0; }
    int32_t getCloneArrayCount() const { return cloneArrayCount; }
    // The transform tools' fields (the "xfrm" and "xarr" commands read them).
    void setCloneArrayCount(int32_t count) { cloneArrayCount = count; }
    void setTransform(int32_t x, int32_t y, int32_t widthPercent, int32_t heightPercent) {
        transformX = x;
        transformY = y;
        transformWidth = widthPercent;
        transformHeight = heightPercent;
    }
    int32_t getTransformX() const { return transformX; }
    int32_t getTransformY() const { return transformY; }
    int32_t getTransformWidth() const { return transformWidth; }
    int32_t getTransformHeight() const { return transformHeight; }
    // The value fields still bound to this root view's settings let go of
    // them (the destructor does this; fields bound elsewhere are kept).
    void releaseValueFields();

protected:
    void toggleGrid();
    void bindValueFields();

    int32_t gridSpacing = 20;
    int32_t gridShown = 0;
    int32_t cloneArrayCount = 8;
    int32_t transformX = 0;
    int32_t transformY = 0;
    int32_t transformWidth = 100;
    int32_t transformHeight = 100;
};

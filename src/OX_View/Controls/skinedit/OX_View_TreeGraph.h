#pragma once
// OX_View_TreeGraph ("TreeGraph"): the skin editor's list of the edited
// interface's controls, one level at a time. Each row shows an eye (hidden
// in the editor or not), a type icon, a thumbnail of the control's place in
// its parent, its parameter or label text and name, and "> n" for its
// children. A click on the header goes up a level, on the right square down
// into the row's children; the eye column and the rows take sweeps (hide,
// show, select, deselect) and a row can be dragged before or after another
// row of the same level.
//
// Rows of the edit root's own level are never moved: the edit panels live
// there beside the skin, and the edit mode switches only the root's first
// child. The level and the dragged row are not owned and are forgotten when
// those controls are deleted.
//
// Threads: GUI thread.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_TreeGraph : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum Colour : int32_t { kBackground = 0, kBorder = 1, kText = 2, kCellBack = 3, kCellSelected = 4 };
    enum Mode : int32_t { kModeHide = 0, kModeShow = 1, kModeSelect = 2, kModeDeselect = 3, kModeMove = 4 };
    // Controls whose object flags carry any of these bits list in dark green.
    static constexpr uint32_t kMarkedFlags = 0x1C000u;

    OX_View_TreeGraph(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return kTypeName; }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void draw(OX_Context* context) override;

    // The control listed at `y` within the rows (0 = top of the first row),
    // or null; pulls the scroll back when the list became shorter. `indent`
    // (may be null) receives 0: one level is listed at a time.
    virtual OX_ViewControl* rowItem(float y, int32_t* indent);

    OX_ViewControl* getLevel() const { return level; }
    void setLevel(OX_ViewControl* control);
    int32_t getScroll() const { return scroll; }
    int32_t getMode() const { return mode; }
    OX_ViewControl* getDragged() const { return dragged; }

    int32_t rowHeight = 40;
    int32_t headerHeight = 24;

private:
    void resetDrag();
    // The item's thumbnail: its parent's box (black) with the item in it
    // (white); returns the width taken, 0 when nothing could be drawn.
    float drawThumbnail(OX_Context* context, OX_ViewControl* item, const OX_Rect& inner);
    void drawIcon(OX_Context* context, const char* name, const char* fallback, OX_Rect& inner, const char* missing);
    bool movesAllowed() const;

    int32_t scroll = 0;
    OX_ViewControl* level = nullptr;
    OX_ViewControl* dragged = nullptr;
    float dragY = 0.0f;
    int32_t mode = kModeHide;
};

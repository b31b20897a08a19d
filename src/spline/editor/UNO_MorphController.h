#pragma once
// The controller of the spline editor's morph mode. The source curve (the
// curve being edited) is shown in the upper area, the morph target (the next
// curve) in the lower one, and between them the preview: the morph at the
// current morph position, in an area that travels from the upper to the
// lower one as the position goes from 0 to 1. Lines join the point pairs
// the source's morph logic matched. Points of either curve can be moved;
// the source's points get morph vectors (MorphVector). A drag on the empty
// canvas sets the morph position. Copy and the engine get the preview.
//
// The morph settings (logic, easing) live in the source curve's trailer.
//
// Threads: the GUI thread.
#include <memory>

#include "ObjectLibrary/OX_UnorderedSpline_Morphing.h"
#include "spline/editor/UNO_CurveDrawing.h"
#include "spline/editor/UNO_EditController.h"

class UNO_MorphVector_Tool : public Abstract_UNO_Edit {
public:
    UNO_MorphVector_Tool() : Abstract_UNO_Edit(UNO_ToolClass::MorphVector) {}

    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void setHandle(int32_t index, int32_t side) override;
    // The press sets the vector at the pointer, drags move its end (inside
    // the curve's box); a release on the point itself removes it, and so
    // does a click without a drag.
    void mouseDown(vec2 position) override;
    void mouseDrag(vec2 position) override;
    void mouseUp(vec2 position) override;
    bool click() override;

    int32_t pointIndex = -1;

private:
    UnoSpline::Point* point();
    vec2 clamped(vec2 position) const;
};

// The morph vectors of the view's curve: a line from each point with one to
// its end and a dot there; the hovered end (hover kind 4) gets a ring.
void drawMorphVectors(const UNO_DrawStyle& style, OX_Context* context, const UNO_EditArea& view, int32_t hoverIndex,
                      int32_t hoverKind);

class UNO_Curve_MorphController : public UNO_Curve_BaseController {
public:
    explicit UNO_Curve_MorphController(UNO_SharedTools* shared);

    void setupColours(OX_ViewMan* viewMan, OX_ViewControl* editor) override;
    // The source above, the target below, both at one x scale; morph mode
    // has no grid.
    void setLayout(const OX_Rect& area, UnoSpline::Array* source, UnoSpline::Array* target, float zoomStart,
                   float zoomEnd) override;
    // Above the target area: the source with the whole tool chain; else the
    // target with the point tool only (its points get no morph vectors).
    UNO_EditArea* getViewAt(vec2 position, UNO_ToolSet& chain) override;
    bool getContextMenuCodes(vec2 position, std::vector<int32_t>& codes,
                             std::map<int32_t, std::string>& titles) override;
    bool mouseDown(vec2 position, bool shift, bool control, bool option) override;
    void mouseDrag(vec2 position, float travelX, float travelY) override;
    void draw(OX_Context* context) override;
    bool handleToolCode(int32_t code, int32_t value) override;
    void updateToolCodeStates(std::vector<PaletteItem>& entries) override;
    UnoSpline::Array* getCurrentEditCurve() override { return preview.get(); }
    UnoSpline::Array* getCurrentAudibleCurve() override { return preview.get(); }
    void showSelectedPointValue() override {}

    // The preview at a morph position through the current logic.
    void updateMorphPreview(float position);
    // The match lines; thicker for the pairs of the hovered points.
    void drawMatches(OX_Context* context, int32_t hoveredSource, int32_t hoveredTarget);

    float getMorphPosition() const { return morphPosition; }
    const UNO_EditArea& sourceArea() const { return area1; }
    const UNO_EditArea& targetArea() const { return area2; }
    const UNO_EditArea& previewArea() const { return area3; }
    UnoSpline::UNO_MorphLogic* currentLogic() const { return logic; }
    const UnoSpline::UNO_MorphLogic::morphData& getMorphData() const { return *data; }

    UNO_MorphVector_Tool morphVectorTool;

private:
    // The logic the source's morph type names; an unknown type keeps the
    // logic chosen before.
    void chooseLogic();
    void loadCurves();

    UNO_EditArea area1, area2, area3;
    UNO_DrawStyle style2, style3;
    // The morph data is large (about 48 KB): on the heap.
    std::unique_ptr<UnoSpline::UNO_MorphLogic::morphData> data;
    UnoSpline::MorphLogics logics;
    UnoSpline::UNO_MorphLogic* logic;
    std::unique_ptr<UnoSpline::Array> preview;
    float morphPosition = 0.0f;
    bool initialised = false;
};

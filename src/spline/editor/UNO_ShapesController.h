#pragma once
// The controller of the spline editor's shape mode: one curve area on the
// editor's grid, twelve library shapes to place cell by cell (Shape01 ..
// Shape12), a column move (GridMoveY) and a step line (GridStep). The
// library starts as the built-in shapes; the editor may replace entries with
// shapes of its skin. Flipping the library (ShapeFlipX / ShapeFlipY) changes
// the stored shapes, so a shape chosen later is already flipped.
//
// The first setupColours sets the controller up: tool chains, the library and
// Shape01 as the current tool.
//
// Threads: the GUI thread.
#include <vector>

#include "spline/editor/UNO_CurveDrawing.h"
#include "spline/editor/UNO_EditController.h"
#include "spline/editor/UNO_GridTools.h"

class UNO_Shapes_EditController : public UNO_Curve_BaseController {
public:
    static constexpr int32_t kBuiltInShapes = 12;

    explicit UNO_Shapes_EditController(UNO_SharedTools* shared);

    void setupColours(OX_ViewMan* viewMan, OX_ViewControl* editor) override;
    void setLayout(const OX_Rect& area, UnoSpline::Array* editCurve, UnoSpline::Array* secondCurve, float zoomStart,
                   float zoomEnd) override;
    UNO_EditArea* getViewAt(vec2 position, UNO_ToolSet& chain) override;
    // Copy, Copy as SVG, Paste, a separator, FlipX, FlipY; the curve's
    // selection is cleared first, so they act on the whole curve.
    bool getContextMenuCodes(vec2 position, std::vector<int32_t>& codes,
                             std::map<int32_t, std::string>& titles) override;
    void draw(OX_Context* context) override;
    bool handleToolCode(int32_t code, int32_t value) override;
    void updateToolCodeStates(std::vector<PaletteItem>& entries) override;
    UnoSpline::Array* getCurrentEditCurve() override { return view.curve; }
    UnoSpline::Array* getCurrentAudibleCurve() override { return view.curve; }
    void showSelectedPointValue() override {}

    // The curve text of a built-in shape (index 0 .. 11), null beyond.
    static const char* builtInShapeText(int32_t index);

    // The library; replacing an entry sets the changed flag.
    const std::vector<UnoSpline::Array>& shapes() const { return library; }
    void replaceShape(int32_t index, const UnoSpline::Array& shape);
    // Whether the library changed since the flag was last taken (the editor
    // rebuilds its shape icons then).
    bool takeLibraryChanged();

    const UNO_DrawStyle& getStyle() const { return style; }
    const UNO_Place_A_Shape_Tool& getPlaceTool() const { return placeTool; }
    bool isFlippedX() const { return flipX; }
    bool isFlippedY() const { return flipY; }

protected:
    void setupToolChains() override;

private:
    void selectShape(int32_t index);

    UNO_EditArea view;
    UNO_DrawStyle style;
    UNO_Place_A_Shape_Tool placeTool;
    UNO_Grid_Move_Y_Tool moveYTool;
    UNO_Grid_Step_Tool stepTool;
    std::vector<UnoSpline::Array> library;
    bool initialised = false;
    bool libraryChanged = false;
    bool flipX = false;
    bool flipY = false;
};

/*
 * Runs the mode that places ready-made shapes into the edited curve. The shape texts are parsed
 * once into a library, a shape code points the place tool at one entry, and getViewAt() hands out
 * the tool chain of the current code. Flips and replacements change the library entries themselves
 * and raise a flag that the owner collects with takeLibraryChanged(). setupColours() has to run
 * before a shape can be chosen, and setLayout() before the view can be drawn or hit.
 */
#include "spline/editor/UNO_ShapesController.h"

#include <string>

#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"
#include "spline/UnoSpline_CurveText.h"
#include "spline/io/UnoSpline_CurveRead.h"

namespace {

// The overlay of the covered cells: white at alpha 32.
constexpr uint32_t kOverlayFill = 0xFFFFFF20u;

// The built-in shapes as curve text, every value the bits of its float.
// Shapes 1-8 fall from (0, 1) to (1, 0); 9-12 rise from y 0 to 1 (at x 0.5,
// or 0.25 for shape 12) and end at y 0.
const char* const kShapeTexts[UNO_Shapes_EditController::kBuiltInShapes] = {
    "Curve ID = 1\n"
    "PX XY = '0/3F800000' OV = '3EAAAAAB/3EAAAAAB'\n"
    "PX XY = '3F800000/0' IV = '3F2AAAAB/3F2AAAAB'\n",

    "Curve ID = 1\n"
    "PX XY = '0/3F800000' OV = '3EBA0CFA/80000000'\n"
    "PX XY = '3F800000/0' IV = '3F2F5B66/3F01B208'\n",

    "Curve ID = 1\n"
    "PX XY = '0/3F800000' OV = '3EBA0CFA/0'\n"
    "PX XY = '3F800000/0' IV = '3F22F983/3F800000'\n",

    "Curve ID = 1\n"
    "PX XY = '0/3F800000' OV = '3F000000/3F000000'\n"
    "PX XY = '3F000000/3F800000' IV = '3F000000/3F000000' OV = '3F000000/3F000000'\n"
    "PX XY = '3F000000/0' IV = '3F000000/3F000000' OV = '3F000000/3F000000'\n"
    "PX XY = '3F800000/0' IV = '3F000000/3F000000'\n",

    "Curve ID = 1\n"
    "PX XY = '0/3F800000' OV = '0/0'\n"
    "PX XY = '3F800000/0' IV = '0/3F800000'\n",

    "Curve ID = 1\n"
    "PX XY = '0/3F800000' OV = '0/3F800000'\n"
    "PX XY = '3F800000/0' IV = '3F800000/3F800000'\n",

    "Curve ID = 1\n"
    "PX XY = '0/3F800000' OV = '0/3EFE72D0'\n"
    "PX XY = '3F800000/0' IV = '3F000000/3F800000'\n",

    "Curve ID = 1\n"
    "PX XY = '0/3F800000' OV = '0/3F800000'\n"
    "PX XY = '3F800000/0' IV = '0/3F800000'\n",

    "Curve ID = 1\n"
    "PX XY = '0/0' OV = '3EBA0CFA/0'\n"
    "PX XY = '3F000000/3F800000' IV = '3F22F983/3F800000' OV = '3EBA0CFA/0'\n"
    "PX XY = '3F800000/0' IV = '3F22F983/3F800000'\n",

    "Curve ID = 1\n"
    "PX XY = '0/0' OV = '3F3F86A3/0'\n"
    "PX XY = '3F000000/3F800000' IV = '3F800000/3E8253C8' OV = '0/3F3ED61C'\n"
    "PX XY = '3F800000/0' IV = '3E80F2B8/3F800000'\n",

    "Curve ID = 1\n"
    "PX XY = '0/0' OV = '3E0B0AE4/3EFE66FE'\n"
    "PX XY = '3F000000/3F800000' IV = '3F00CC81/3F5D3D47' OV = '3E0F034C/3EFB05AE'\n"
    "PX XY = '3F800000/0' IV = '3F027D29/3F5C3F2D'\n",

    "Curve ID = 1\n"
    "PX XY = '0/0' OV = '3E80F2BA/3EFE72D0'\n"
    "PX XY = '3E800000/3F800000' IV = '3F00CC81/3F5D3D47' OV = '0/0'\n"
    "PX XY = '3F000000/3F000000' IV = '0/3F800000' OV = '3EAAAAAB/3EAAAAAB'\n"
    "PX XY = '3F400000/3F000000' IV = '3F2AAAAB/3F2AAAAB' OV = '0/0'\n"
    "PX XY = '3F800000/0' IV = '0/3F800000'\n",
};

// Needs Shape01 to Shape12 to be consecutive and in the order of kShapeTexts, as handleToolCode()
// uses code - Shape01 as the library index.
bool isShapeCode(int32_t code) { return code >= ToolCode::Shape01 && code <= ToolCode::Shape12; }

}  // namespace

UNO_Shapes_EditController::UNO_Shapes_EditController(UNO_SharedTools* shared) : UNO_Curve_BaseController(shared) {
    view.zoomStart = view.zoomEnd = -1.0f;
}

// Gives the text as built in, whatever flips or replaceShape() did to the library, and null for an
// index out of range.
const char* UNO_Shapes_EditController::builtInShapeText(int32_t index) {
    return index >= 0 && index < kBuiltInShapes ? kShapeTexts[index] : nullptr;
}

// --- set-up and colours ---

void UNO_Shapes_EditController::setupToolChains() {
    UNO_Curve_BaseController::setupToolChains();
    // The operator[] also creates the chain that getViewAt() later finds. The shape codes share
    // one placeTool; selectShape() decides what it places.
    for (int32_t code = ToolCode::Shape01; code <= ToolCode::Shape12; ++code) toolChains[code].backgroundTool = &placeTool;
    toolChains[ToolCode::GridMoveY].backgroundTool = &moveYTool;
    toolChains[ToolCode::GridStep].backgroundTool = &stepTool;
}

// Can be called again to renew the colours: the style is rebuilt each time, while the tool chains
// and the library are set up by the first call only.
void UNO_Shapes_EditController::setupColours(OX_ViewMan* manager, OX_ViewControl* editor) {
    viewMan = manager;
    const auto colour = [&](const char* slot, const char* fallback) {
        return editorColour(manager, editor, slot, fallback);
    };
    style = UNO_DrawStyle();
    style.lineColour = colour("Line", "green");
    style.selectedLineColour = colour("LineSelect", "orange");
    style.highlightedLineColour = colour("LineHilite", "white");
    style.backgroundColour = colour("Background", "grey60");
    style.lineWidth = settings.lineWidth;
    style.dotColour = colour("Dot", "green");
    style.secondDotColour = style.selectedLineColour;
    style.selectedDotColour = colour("DotSelect", "orange");
    style.handleColour = colour("Knots", "trans white");
    style.gridColour = colour("Grid", "grey");
    // A null result borrows the next colour: the band takes that of the thick lines, and those
    // take that of the grid. With neither set, all three look alike.
    OX_Colour* thick = colour("GridThick", nullptr);
    style.thickGridColour = thick ? thick : style.gridColour;
    OX_Colour* band = colour("GridBand", nullptr);
    style.gridBandColour = band ? band : style.thickGridColour;
    // The grid's numbers have a colour of their own: the thick grid lines'
    // colour is made to stay in the background and left them unreadable.
    OX_Colour* label = colour("GridLabel", nullptr);
    style.gridLabelColour = label ? label : colour("GridThick", "grey20");
    style.regionBackgroundColour = colour("RegionBack", "grey");
    style.regionSelectedColour = colour("RegionSelect", "grey20");
    style.regionLineColour = colour("RegionLine", "black");
    style.loopHandleL = settings.loopHandleL;
    style.loopHandleR = settings.loopHandleR;
    style.dotRadius = settings.dotRadius;
    style.showPoints = style.showSelection = style.showHandles = false;
    copyGridAndLoopMetrics(style);
    // A second pass would append the built-in shapes again and put the selection back to the first
    // one.
    if (initialised) return;

    setupToolChains();
    initialised = true;
    library.reserve(kBuiltInShapes);
    for (const char* text : kShapeTexts) {
        std::string message;
        // Each text adds one entry, whatever the message says, so that library index and shape
        // index stay equal.
        library.push_back(UnoSpline::readCurveText(text, message));
    }
    // Has to follow the filling of the library, since selectShape() refuses an index beyond it. It
    // gives placeTool a shape before the first press.
    handleToolCode(ToolCode::Shape01, 1);
    currentCode = ToolCode::Shape01;
}

// --- layout ---

void UNO_Shapes_EditController::setLayout(const OX_Rect& area, UnoSpline::Array* editCurve, UnoSpline::Array*,
                                          float zoomStart, float zoomEnd) {
    // The curve is only pointed to, and draw() and the context menu accept null here. The second
    // curve is ignored, as this mode has a single view.
    view.area = area;
    view.curve = editCurve;
    view.zoomStart = zoomStart;
    view.zoomEnd = zoomEnd;
    view.regionOffset = settings.regionOffset;
    view.regionSize = settings.regionSize;
    view.regionHandleSpread = settings.regionHandleSpread;
    view.regionHandleWidth = settings.regionHandleWidth;
    placeTool.setGrid(grid);
    moveYTool.setGrid(grid);
    stepTool.setGrid(grid);
}

UNO_EditArea* UNO_Shapes_EditController::getViewAt(vec2, UNO_ToolSet& chain) {
    // A code without a chain gets an empty one; the map stays as it is so the
    // palette does not start showing that code as a tool.
    const auto it = toolChains.find(currentCode);
    chain = it != toolChains.end() ? it->second : UNO_ToolSet();
    return &view;
}

bool UNO_Shapes_EditController::getContextMenuCodes(vec2 p, std::vector<int32_t>& codes,
                                                    std::map<int32_t, std::string>&) {
    // This mode does not draw the selection, so none is left standing when the menu opens.
    if (view.curve)
        for (int32_t i = 0; i < view.curve->pointsInUse(); ++i) deselectPoint(view.curve->points[i]);
    mouseDownPosition = p;
    UNO_ToolSet unused;
    // View, position and hit go into members and so outlast this call. Without a curve the hit is
    // a default one.
    currentView = getViewAt(p, unused);
    contextHit = currentView->curve ? computeMouseParameters(*currentView, p) : MouseParameters();
    for (int32_t code :
         {ToolCode::Copy, ToolCode::CopySVG, ToolCode::Paste, ToolCode::Spacer, ToolCode::FlipX, ToolCode::FlipY})
        codes.push_back(code);
    return true;
}

// --- drawing ---

void UNO_Shapes_EditController::draw(OX_Context* context) {
    if (!context) return;
    if (style.backgroundColour) {
        context->setColour(style.backgroundColour);
        context->fillRect(view.area);
    }
    // The order counts, as later parts cover earlier ones: region, grid, curve, overlay.
    drawLoopRegion(style, context, view);
    if (grid && view.curve) {
        const float width = curveSpan(*view.curve);
        // Eight pixels as a length in curve x: in an area 400 wide that shows 0.25 to 0.75 of a
        // curve of width 1, 8 / 400 * 0.5 * 1 gives 0.01. An area without width gives 0 instead of
        // a division by zero.
        const float pixels8 = view.area.w > 0 ? 8.0f / view.area.w * (view.zoomEnd - view.zoomStart) * width : 0.0f;
        grid->prepare(pixels8, width);
    }
    drawGrid(style, context, view, grid);
    drawCurveStroke(style, context, view, -1, -1);
    OX_Rect overlay;
    // The tool answers in curve units, so two opposite corners are converted and the rectangle is
    // built from them. The low alpha lets the curve drawn before it show through.
    if (currentTool && currentTool->getSelectionRect(&overlay) && view.curve) {
        const vec2 a = toScreen(view, {overlay.x, overlay.y});
        const vec2 b = toScreen(view, {overlay.x + overlay.w, overlay.y + overlay.h});
        OX_Rect r;
        r.fromPoints(a, b);
        context->setColourComponents(kOverlayFill);
        context->fillRect(r);
    }
}

// --- tool codes ---

void UNO_Shapes_EditController::selectShape(int32_t index) {
    // Also catches a call before the library is filled. The tool then keeps the shape it had.
    if (index < 0 || size_t(index) >= library.size()) {
        OX_STD::print("No Shape No %d", index);
        return;
    }
    // Points into the library, so flips and replaceShape(), which write in place, reach the tool
    // without a new selection. The vector must not grow from here on, as that could move its
    // elements and leave this pointer dangling.
    placeTool.shape = &library[size_t(index)];
    std::string text;
    UnoSpline::writeCurveText(text, library[size_t(index)], false, 1);
    OX_STD::print("setting PlaceTool to this\n%s", text.c_str());
}

bool UNO_Shapes_EditController::handleToolCode(int32_t code, int32_t value) {
    UNO_Curve_BaseController::handleToolCode(code, value);
    if (isShapeCode(code)) selectShape(code - ToolCode::Shape01);
    if (code >= ToolCode::kCount) return true;
    const bool on = value > 0;
    if (code == ToolCode::ShapeAutoFlip) placeTool.autoFlip = on;
    if (code == ToolCode::ShapeFlipY) {
        // The same call sets a flip and takes it back, so it may run only when the state changes:
        // two "on" in a row invert once. libraryChanged is raised in either case.
        if (on != flipY)
            for (UnoSpline::Array& shape : library) shape.invertY();
        libraryChanged = true;
        flipY = on;
    }
    if (code == ToolCode::ShapeFlipX) {
        if (on != flipX)
            for (UnoSpline::Array& shape : library) shape.mirrorX();
        libraryChanged = true;
        flipX = on;
    }
    return true;
}

void UNO_Shapes_EditController::updateToolCodeStates(std::vector<PaletteItem>& entries) {
    UNO_Curve_BaseController::updateToolCodeStates(entries);
    // Follows the base class so that these entries override what it set; the others keep its
    // state.
    for (PaletteItem& e : entries) {
        switch (e.id) {
            case ToolCode::GX:
            case ToolCode::GY: e.visible = e.enabled = 1; break;
            case ToolCode::ShapeAutoFlip:
                e.visible = e.enabled = 1;
                e.on = placeTool.autoFlip ? 1 : 0;
                break;
            case ToolCode::ShapeFlipX:
                e.visible = e.enabled = 1;
                e.on = flipX ? 1 : 0;
                break;
            case ToolCode::ShapeFlipY:
                e.visible = e.enabled = 1;
                e.on = flipY ? 1 : 0;
                break;
            default: break;
        }
    }
}

// --- library ---

void UNO_Shapes_EditController::replaceShape(int32_t index, const UnoSpline::Array& shape) {
    if (index < 0 || size_t(index) >= library.size()) return;
    // Stored as given, even while a flip is on; turning that flip off later will invert or mirror
    // this shape along with the rest.
    library[size_t(index)] = shape;
    libraryChanged = true;
}

bool UNO_Shapes_EditController::takeLibraryChanged() {
    // Reading clears the flag, so a change is reported to one caller only, and several changes
    // between two calls count as one.
    const bool changed = libraryChanged;
    libraryChanged = false;
    return changed;
}

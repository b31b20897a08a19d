/*
 * Connects a curve editor's palette, keys and context menu to the curve being edited, and draws
 * it. Two views share one geometry: editView holds the main curve and guideView one of the guides,
 * with guideActive and editingGuide deciding which of them input and drawing go to. setupColours
 * fills the drawing styles and, on its first call, builds the tool chains, which map a palette
 * code to the tools for points, segments and background, and the command tools, which run one
 * operation on a whole curve. setLayout then gives both views their area and zoom. Keys and
 * palette codes change the same mode flags, so the line colour in the style has to be updated with
 * each change of mode.
 */
#include "spline/editor/UNO_CurveEditController.h"

#include <cstring>
#include <map>
#include <string>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "clipboard/OX_CopyPaste.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"
#include "spline/editor/UNO_CurveCommands.h"
#include "spline/editor/UNO_GuideOperations.h"
#include "spline/editor/UNO_SinOMatic.h"

using UnoSpline::PF_SELECTED;

namespace {

// Key codes as the editor delivers them.
constexpr int32_t kKeyDelete = 8;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyLeft = 28;
constexpr int32_t kKeyRight = 29;
// Modifier bits of key events.
constexpr int32_t kShift = 1;
constexpr int32_t kOption = 4;
// The selection rectangle's fill: white at alpha 32.
constexpr uint32_t kSelectionFill = 0xFFFFFF20u;

}  // namespace

UNO_Curve_EditController::UNO_Curve_EditController(UNO_SharedTools* shared) : UNO_Curve_BaseController(shared) {}

// --- colours and styles ---

OX_Colour* UNO_Curve_EditController::colourNamed(const char* name, const char* fallback) {
    // The name is looked up for this editor control first given to setupColours, so viewMan and
    // editorControl must be stored before the first colour is asked for.
    return editorColour(viewMan, editorControl, name, fallback);
}

// An index outside 0 to 2 gives the main curve's colour, so a guideIndex of -1 can be passed
// without a check.
OX_Colour* UNO_Curve_EditController::guideColour(int32_t index) {
    return index >= 0 && index < 3 ? guideColours[index] : curveColour;
}

// Derives the line colour from the mode flags alone; call it after changing editingGuide or
// guideIndex, or the curve keeps the colour of the previous mode.
void UNO_Curve_EditController::setCurveColour() {
    style.lineColour = editingGuide ? guideColour(guideIndex) : curveColour;
}

// Can be called again to refresh the colours: both styles are filled anew from the settings, while
// the tools are built only once. The two pointers are stored first because colourNamed reads them.
void UNO_Curve_EditController::setupColours(OX_ViewMan* manager, OX_ViewControl* editor) {
    viewMan = manager;
    editorControl = editor;
    curveColour = colourNamed("Line", "green");
    guideColours[0] = colourNamed("GuideCurve1", "blue");
    guideColours[1] = colourNamed("GuideCurve2", "yellow");
    guideColours[2] = colourNamed("GuideCurve3", "red");

    style.selectedLineColour = colourNamed("LineSelect", "orange");
    style.highlightedLineColour = colourNamed("LineHilite", "white");
    style.backgroundColour = colourNamed("Background", "grey60");
    style.dotColour = colourNamed("Dot", "green");
    style.secondDotColour = colourNamed("LineSelect", "orange");
    style.selectedDotColour = colourNamed("DotSelect", "orange");
    style.handleColour = colourNamed("Knots", "trans white");
    style.gridColour = colourNamed("Grid", "grey");
    OX_Colour* thick = colourNamed("GridThick", "grey20");
    // A missing thick colour falls back to the normal grid colour, and a missing band colour below
    // falls back to this result, so the order of these lines matters.
    style.thickGridColour = thick ? thick : style.gridColour;
    OX_Colour* band = colourNamed("GridBand", "black");
    style.gridBandColour = band ? band : style.thickGridColour;
    // The grid's numbers have a colour of their own: the thick grid lines'
    // colour is made to stay in the background and left them unreadable.
    OX_Colour* label = colourNamed("GridLabel", nullptr);
    // GridLabel is asked for without a fallback so that a null result shows it is not defined;
    // only then does the label take the thick grid colour.
    style.gridLabelColour = label ? label : colourNamed("GridThick", "grey20");
    style.regionBackgroundColour = colourNamed("RegionBack", "grey");
    style.regionSelectedColour = colourNamed("RegionSelect", "grey20");
    style.regionLineColour = colourNamed("RegionLine", "black");
    style.loopHandleL = settings.loopHandleL;
    style.loopHandleR = settings.loopHandleR;
    style.lineWidth = settings.lineWidth;
    style.dotRadius = settings.dotRadius;
    style.showPoints = style.showSelection = true;
    style.showHandles = showHandles;
    copyGridAndLoopMetrics(style);
    // The line colour comes last and from the current mode, so refreshing the colours while a
    // guide is edited keeps that guide's colour.
    setCurveColour();

    OX_Colour* shadow = colourNamed("LineShadow", "grey");
    OX_Colour* dotShadow = colourNamed("DotShadow", "grey");
    // Starting from a default style leaves the grid, loop band and background colours null and
    // showPoints, showSelection and showHandles false, so the shadow is a plain curve in one
    // colour.
    shadowStyle = UNO_DrawStyle();
    shadowStyle.lineColour = shadowStyle.selectedLineColour = shadowStyle.highlightedLineColour = shadow;
    shadowStyle.dotColour = shadowStyle.secondDotColour = shadowStyle.selectedDotColour = dotShadow;
    shadowStyle.handleColour = dotShadow;
    shadowStyle.lineWidth = settings.lineWidth;
    shadowStyle.dotRadius = settings.dotRadius;

    // Runs once, since a rebuild would discard a segment tool that CurvatureSelect has put into
    // the ArrowTool chain. The chains must exist before the arrow tool is chosen through
    // handleToolCode.
    if (!toolChainsReady) {
        setupToolChains();
        handleToolCode(ToolCode::ArrowTool, 1);
        toolChainsReady = true;
        currentCode = ToolCode::ArrowTool;
    }
}

// --- views ---

void UNO_Curve_EditController::setLayout(const OX_Rect& area, UnoSpline::Array* editCurve, UnoSpline::Array*,
                                         float zoomStart, float zoomEnd) {
    // Both views get the same area, zoom and loop band metrics, so the main curve and the guide
    // are laid out alike and switching between them does not move the picture.
    for (UNO_EditArea* v : {&editView, &guideView}) {
        v->area = area;
        v->zoomStart = zoomStart;
        v->zoomEnd = zoomEnd;
        v->regionOffset = settings.regionOffset;
        v->regionSize = settings.regionSize;
        v->regionHandleSpread = settings.regionHandleSpread;
        v->regionHandleWidth = settings.regionHandleWidth;
    }
    // Only the main curve is set here; the guide view gets its curve from the guides list when a
    // guide is chosen. The second curve argument is ignored.
    editView.curve = editCurve;
}

// The position plays no part: the view follows from the guide mode. The caller's chain is
// overwritten with the tools of the current palette code.
UNO_EditArea* UNO_Curve_EditController::getViewAt(vec2, UNO_ToolSet& chain) {
    const auto it = toolChains.find(currentCode);
    // The chain is copied, so the handle and region tools added below hold for this call and never
    // enter the stored chain. A code without a chain yields an empty set.
    chain = it != toolChains.end() ? it->second : UNO_ToolSet();
    chain.handleTool = showHandles ? &pointHandleTool : nullptr;
    const bool envelope = editView.curve && (editView.curve->options & UnoSpline::OPT_ENVELOPE);
    // The loop region belongs to envelopes only. It is tested on the main curve, even while a
    // guide is being edited.
    chain.regionTool = envelope && sharedTools ? &sharedTools->regionTool : nullptr;
    // Both flags are needed for the guide view; a guide that is merely shown as a shadow leaves
    // input with the main curve.
    return editingGuide && guideActive ? &guideView : &editView;
}

UnoSpline::Array* UNO_Curve_EditController::getCurrentEditCurve() {
    return editingGuide ? guideView.curve : editView.curve;
}

// --- context menu ---

bool UNO_Curve_EditController::getContextMenuCodes(vec2 p, std::vector<int32_t>& codes,
                                                   std::map<int32_t, std::string>& titles) {
    namespace cmd = UNO_CurveCommands;
    // The hit found here outlives the menu: contextHit is kept because the loop point commands
    // read its point index when they run later.
    mouseDownPosition = p;
    UNO_ToolSet unused;
    currentView = getViewAt(p, unused);
    contextHit = currentView && currentView->curve ? computeMouseParameters(*currentView, p) : MouseParameters();
    UnoSpline::Array* curve = editingGuide ? guideView.curve : editView.curve;
    prepareCurve(curve);
    const bool envelope = curve && (curve->options & UnoSpline::OPT_ENVELOPE);
    const bool hasPoints = curve && curve->pointsInUse() > 0;
    const int32_t selected = hasPoints ? cmd::countSelected(*curve) : 0;
    // A code with a null or empty title is still added but gets no entry in titles.
    const auto add = [&](int32_t code, const char* title = nullptr) {
        codes.push_back(code);
        if (title && *title) titles[code] = title;
    };

    // Loop points are offered only if the menu was opened on a point of an envelope, as the
    // commands need that point's index.
    if (contextHit.pointHit && envelope) {
        add(ToolCode::SetLoopStart);
        add(ToolCode::SetLoopEnd);
        add(ToolCode::Spacer);
    }
    // The labels depend on editingGuide because the operation works from the edited curve to the
    // other one, so its direction turns round with the mode.
    if (guideActive) {
        for (int32_t code : {ToolCode::MaxTo, ToolCode::MinTo, ToolCode::ScaleBelow, ToolCode::ScaleAbove,
                             ToolCode::CutAbove, ToolCode::CutBelow, ToolCode::PrintTo, ToolCode::AddFitting})
            add(code, cmd::guideOperationLabel(code, editingGuide));
        add(ToolCode::Spacer);
    }
    // Stays 0 without a view manager, and pasteLabel then decides with that kind. The paste
    // session is confined to the inner block, so it ends before the menu is filled further.
    int32_t pasteKind = 0;
    if (viewMan) {
        OX::Paste session = viewMan->beginPaste();
        pasteKind = cmd::classifyPasteContent(session.clipboard());
    }
    add(ToolCode::Copy, cmd::copyLabel(selected));
    // Offered for no selection or for two or more points, but not for a single selected point.
    if (selected != 1) add(ToolCode::CopySVG, cmd::copySVGLabel(selected));
    // A value goes only into selected points; a curve never into a single one.
    if (const char* paste = cmd::pasteLabel(pasteKind, selected); *paste) add(ToolCode::Paste, paste);
    for (int32_t code : {ToolCode::Spacer, ToolCode::FlipX, ToolCode::FlipY, ToolCode::Beautify, ToolCode::Simplify,
                         ToolCode::SinOMatic, ToolCode::LineUp, ToolCode::DistributeX, ToolCode::CleanUp,
                         ToolCode::Spacer, ToolCode::SelectAll})
        add(code);
    // selected is 0 for a null or empty curve, so these entries appear only when there is
    // something selected to work on.
    if (hasPoints && selected >= 1) {
        for (int32_t code : {ToolCode::SelectSimilar, ToolCode::InvertSelection, ToolCode::Spacer, ToolCode::Delete})
            add(code);
        if (envelope) {
            add(ToolCode::Spacer);
            add(ToolCode::SetLoopToSelection);
        }
    }
    // Export as a wave is offered for curves that are not envelopes, including the case where no
    // curve is set.
    if (!envelope) {
        add(ToolCode::Spacer);
        add(ToolCode::ExportWav);
    }
    return true;
}

// Returns null for a code without a chain. The pointer refers into toolChains and stays valid
// while that entry exists, but a later assignment to the entry changes what it shows.
const UNO_ToolSet* UNO_Curve_EditController::findChain(int32_t code) const {
    const auto it = toolChains.find(code);
    return it == toolChains.end() ? nullptr : &it->second;
}

// The map keeps ownership of the command tool; callers get a plain pointer, or null for an unknown
// code, and must not delete it.
UNO_Function_Tool* UNO_Curve_EditController::findCommand(int32_t code) const {
    const auto it = commandTools.find(code);
    return it == commandTools.end() ? nullptr : it->second.get();
}

// --- drawing ---

void UNO_Curve_EditController::draw(OX_Context* context) {
    // Layers go from back to front: background, loop band, shadow curve, grid, edited curve,
    // points, selection rectangle. Moving a step changes what covers what.
    if (!context) return;
    UNO_EditArea& view = activeView();
    if (style.backgroundColour) {
        context->setColour(style.backgroundColour);
        context->fillRect(view.area);
    }
    drawLoopRegion(style, context, view);
    // The shadow is the curve of the pair that is not being edited: the main curve while a guide
    // is edited, otherwise the guide.
    if (guideActive) drawCurveStroke(shadowStyle, context, editingGuide ? editView : guideView, -1, -1);
    if (grid && view.curve) {
        // Measures how far 8 pixels reach along x in curve units at the current zoom. Taking the
        // difference of two mapped points removes the scroll position, leaving only the scale. The
        // grid must be prepared with this before it is drawn.
        const float pixels8 = toCurve(view, {view.area.x + 8.0f, 0}).x - toCurve(view, {view.area.x, 0}).x;
        grid->prepare(pixels8, curveSpan(*view.curve));
        drawGrid(style, context, view, grid);
    }
    // A segment being dragged takes precedence over one under the pointer, so the highlight stays
    // on the dragged segment wherever the pointer goes.
    if (segmentDrag)
        drawCurveStroke(style, context, view, hit.segmentStart, hit.segmentEnd);
    else if (hoverKind == 5)
        drawCurveStroke(style, context, view, hoverSegmentStart, hoverSegmentEnd);
    else
        drawCurveStroke(style, context, view, -1, -1);
    drawCurvePoints(style, context, view, hoverIndex, hoverKind);
    OX_Rect band;
    // The tool reports its rectangle in curve coordinates, so both corners are mapped to the
    // screen and the rectangle is built again from the mapped points.
    if (currentTool && currentTool->getSelectionRect(&band)) {
        const vec2 a = toScreen(view, {band.x, band.y}), b = toScreen(view, {band.x + band.w, band.y + band.h});
        OX_Rect r;
        r.fromPoints(a, b);
        context->setColourComponents(kSelectionFill);
        context->fillRect(r);
    }
}

// --- guides ---

void UNO_Curve_EditController::chooseAndEditGuide(int32_t index) {
    // A valid index switches to editing that guide at once. An index outside the list leaves the
    // mode, guideIndex and the guide view's curve as they were and sets only the line colour.
    if (index >= 0 && size_t(index) < guides.size()) {
        guideView.curve = guides[size_t(index)];
        guideIndex = index;
        guideActive = editingGuide = true;
        style.lineColour = guideColour(index);
        return;
    }
    style.lineColour = editingGuide ? guideColour(index) : curveColour;
}

// guideIndex and the guide view's curve are kept; the two flags alone take the guide out of
// drawing and input.
void UNO_Curve_EditController::endGuideMode() {
    guideActive = editingGuide = false;
    style.lineColour = curveColour;
}

// --- keys ---

bool UNO_Curve_EditController::handleKeyEvent(int32_t key, int32_t modifiers) {
    // Everything below works on the curve being edited, main or guide. Without one the key is
    // reported as not handled, including the keys that switch guides.
    UnoSpline::Array* c = activeView().curve;
    if (!c) return false;
    // Command shortcuts come before the fixed keys and need an exact match of the modifiers. So
    // Shift+Escape runs SelectAll here, while plain Escape matches no command and goes on to the
    // deselection below. A shortcut key of 0 means none.
    for (const auto& [code, tool] : commandTools) {
        if (tool->shortcutKey == 0 || tool->shortcutKey != key || tool->shortcutModifiers != modifiers) continue;
        // The command gets its points in x order, and they are sorted again afterwards because it
        // may have moved or added some. Coincident points are merged last, on the sorted curve.
        // The tool's curve must be set before runCommand.
        c->sortByX(1);
        tool->curve = c;
        tool->runCommand();
        c->sortByX(1);
        c->mergeCoincidentPoints();
        return true;
    }
    if (key == kKeyEscape) {
        for (int32_t i = 0; i < c->pointsInUse(); ++i) deselectPoint(c->points[i]);
        c->mergeCoincidentPoints();
        return true;
    }
    if (key == '+' || key == '-') {
        // A tenth of the value range, divided by the number of gaps between the horizontal grid
        // lines. With 11 lines the step is 0.1 / 10 = 0.01, and Shift makes it 0.001. Fewer than 2
        // lines have no gap, so the step stays undivided and no division by zero occurs.
        float step = key == '+' ? 0.1f : -0.1f;
        if (grid) {
            const int32_t n = grid->getNumLinesY();
            if (n >= 2) step /= float(n - 1);
        }
        if (modifiers & kShift) step *= 0.1f;
        c->moveSelectedPoints(0, {0.0f, step});
        showSelectedPointValue();
        return true;
    }
    // G switches between the guide and the main curve while both stay visible; lower-case g below
    // steps through the guides. With no guide active, either key starts with guide 0.
    if (key == 'G' || (key == 'g' && (modifiers & kShift))) {
        if (!guideActive) {
            chooseAndEditGuide(0);
        } else if (guideIndex < 0) {
            endGuideMode();
        } else {
            editingGuide = !editingGuide;
            // Taken from the list again, so that an entry replaced since the guide was chosen is
            // picked up.
            if (size_t(guideIndex) < guides.size()) guideView.curve = guides[size_t(guideIndex)];
            setCurveColour();
        }
        return true;
    }
    if (key == 'g') {
        if (!guideActive) {
            chooseAndEditGuide(0);
        } else if (!editingGuide) {
            // Pressing g while the guide is only a shadow ends guide mode; pressing it while a
            // guide is edited moves to the next one.
            endGuideMode();
        } else {
            // Wraps after the third guide: from index 2 it gives (2 + 1) % 3 = 0.
            const int32_t next = (guideIndex + 1) % 3;
            chooseAndEditGuide(next);
            OX_STD::print("Setting Guide %d %d", next, 1);
        }
        return true;
    }
    return false;
}

// Shows a position only if exactly one point is selected. The count covers all points in use but
// the search only the active range, so a lone selected point outside that range shows nothing.
void UNO_Curve_EditController::showSelectedPointValue() {
    const UnoSpline::Array* c = activeView().curve;
    if (!c) return;
    int32_t selected = 0;
    for (int32_t i = 0; i < c->pointsInUse(); ++i) selected += (c->points[i].flags & PF_SELECTED) ? 1 : 0;
    if (selected != 1) return;
    int32_t first = 0, end = 0;
    c->activeRange(first, end);
    for (int32_t i = first; i < end; ++i) {
        if (c->points[i].flags & PF_SELECTED) {
            showPosition(c->points[i].XY);
            return;
        }
    }
}

// --- palette ---

bool UNO_Curve_EditController::handleToolCode(int32_t code, int32_t value) {
    // The base class handles each code first; the cases below add to its work, and the result is
    // always true.
    UNO_Curve_BaseController::handleToolCode(code, value);
    switch (code) {
        case ToolCode::GridSnapXY:
            snapX = snapY = value != 0;
            break;
        // The three snap codes exclude one another: choosing one axis clears the other, and a
        // value of 0 for any of them turns both off.
        case ToolCode::GridSnapX:
            snapX = value != 0;
            snapY = false;
            break;
        case ToolCode::GridSnapY:
            snapX = false;
            snapY = value != 0;
            break;
        case ToolCode::EditGuide:
            // Without an active guide there is nothing to switch to, so the code is ignored.
            // Otherwise it switches the edited curve, as the G key does.
            if (!guideActive) break;
            if (getGuideIndex() < 0) {
                endGuideMode();
            } else if (size_t(guideIndex) < guides.size()) {
                editingGuide = !editingGuide;
                guideView.curve = guides[size_t(guideIndex)];
                guideActive = true;
                setCurveColour();
            }
            break;
        case ToolCode::Guide1:
        case ToolCode::Guide2:
        case ToolCode::Guide3:
            // Switching off any of the three buttons ends guide mode. The guide index is the
            // distance from Guide1, so these codes must stay consecutive.
            if (value == 0)
                endGuideMode();
            else
                chooseAndEditGuide(code - ToolCode::Guide1);
            break;
        case ToolCode::Handles:
            // The flag is kept in two places: showHandles decides in getViewAt whether handles can
            // be grabbed, the style whether they are drawn. They must change together.
            showHandles = value != 0;
            style.showHandles = showHandles;
            break;
        case ToolCode::CurvatureSelect: {
            Abstract_UNO_Edit* const tools[] = {&segmentLTool, &segmentSTool, &segmentLpointyTool, &segmentLsharpTool,
                                                &segmentSsharpTool};
            // Puts another segment tool into the ArrowTool chain, for example value 3 for
            // segmentLsharpTool; values outside 0 to 4 change nothing. It takes effect the next
            // time getViewAt copies the chain.
            if (value >= 0 && value < 5) toolChains[ToolCode::ArrowTool].segmentTool = tools[value];
            break;
        }
        case ToolCode::CloseShapeLeft:
        case ToolCode::CloseShapeRight:
            if (editView.curve) {
                uint32_t& o = editView.curve->options;
                // Both bits are cleared before one is set, so at most one side is closed. Choosing
                // right while left is set leaves only right, and a value of 0 clears both
                // whichever code it came with.
                o &= ~uint32_t(UnoSpline::OPT_CLOSE_SHAPE_LEFT | UnoSpline::OPT_CLOSE_SHAPE_RIGHT);
                if (value != 0)
                    o |= code == ToolCode::CloseShapeLeft ? UnoSpline::OPT_CLOSE_SHAPE_LEFT
                                                          : UnoSpline::OPT_CLOSE_SHAPE_RIGHT;
            }
            break;
        default:
            break;
    }
    return true;
}

void UNO_Curve_EditController::updateToolCodeStates(std::vector<PaletteItem>& entries) {
    // The base class sets its states first, so the entries handled below override them and the
    // others keep what it chose.
    UNO_Curve_BaseController::updateToolCodeStates(entries);
    // Two curves matter here: edit is the main curve, which decides on envelope and shape options,
    // and command is the curve being edited, which may be a guide.
    const UnoSpline::Array* edit = editView.curve;
    const bool envelope = edit && (edit->options & UnoSpline::OPT_ENVELOPE);
    UnoSpline::Array* command = getCurrentEditCurve();
    bool hasUnselected = false;
    // Stays false for a null or empty curve and for one fully selected, which disables the entries
    // that extend or move the selection.
    for (int32_t i = 0; command && i < command->pointsInUse(); ++i)
        hasUnselected = hasUnselected || !(command->points[i].flags & PF_SELECTED);
    const auto set = [](PaletteItem& e, bool visible, bool enabled, bool selected) {
        e.visible = visible;
        e.enabled = enabled;
        e.on = selected;
    };
    for (PaletteItem& e : entries) {
        switch (e.id) {
            // XY is lit only if both axes snap and the single-axis entries only if the other axis
            // does not, so at most one of the three is on.
            case ToolCode::GridSnapXY: set(e, true, true, snapX && snapY); break;
            case ToolCode::GridSnapX: set(e, true, true, snapX && !snapY); break;
            case ToolCode::GridSnapY: set(e, true, true, snapY && !snapX); break;
            case ToolCode::GX:
            case ToolCode::GY: e.visible = e.enabled = 1; break;
            case ToolCode::EditGuide: set(e, true, guideIndex >= 0, guideIndex >= 0 && editingGuide); break;
            case ToolCode::Guide1:
            case ToolCode::Guide2:
            case ToolCode::Guide3: set(e, true, true, guideActive && guideIndex == e.id - ToolCode::Guide1); break;
            case ToolCode::Handles: set(e, true, true, showHandles); break;
            case ToolCode::ExpandSelectionL:
            case ToolCode::ExpandSelectionR:
            case ToolCode::MoveSelectionL:
            case ToolCode::MoveSelectionR: set(e, true, hasUnselected, false); break;
            case ToolCode::CurvatureSelect: set(e, true, true, currentCode == ToolCode::ArrowTool); break;
            case ToolCode::CloseShapeLeft:
            case ToolCode::CloseShapeRight: {
                const bool shown = edit && !envelope;
                const uint32_t bit = e.id == ToolCode::CloseShapeLeft ? UnoSpline::OPT_CLOSE_SHAPE_LEFT
                                                                        : UnoSpline::OPT_CLOSE_SHAPE_RIGHT;
                set(e, shown, shown, edit && (edit->options & bit));
                break;
            }
            case ToolCode::Add1:
            case ToolCode::Add4:
            case ToolCode::Double: set(e, envelope, envelope, false); break;
            // Half also needs a span of at least 2 in the curve being edited: a span of 4 enables
            // it, one of 1.5 does not.
            case ToolCode::Half: set(e, envelope, envelope && command && curveSpan(*command) >= 2.0f, false); break;
            default: break;
        }
    }
}

// --- tool chains and command tools ---

UNO_Function_Tool::Command UNO_Curve_EditController::makeCommand(int32_t code) {
    namespace cmd = UNO_CurveCommands;
    using UnoSpline::Array;
    // The loop point commands use the point the menu was opened on, checked
    // against the curve as it is when the command runs.
    const auto loopPoint = [this](bool start) {
        return [this, start](Array& a) {
            const int32_t h = contextHit.pointIndex;
            // The index may be -1 if no point was hit, or too large if points were removed after
            // the menu opened; either way the command does nothing.
            if (!(a.options & UnoSpline::OPT_ENVELOPE) || h < 0 || h >= a.pointsInUse()) return;
            if (start) a.setLoopStartPoint(h);
            else a.setLoopEndPoint(h);
        };
    };
    const auto setLoopStartCommand = loopPoint(true), setLoopEndCommand = loopPoint(false);
    // The selection moves show the value of a point that is then alone selected.
    const auto moveSelection = [this](int32_t mode) {
        return [this, mode](Array& a) {
            a.modifySelection(mode);
            showSelectedPointValue();
        };
    };
    const auto moveSelectionLeftCommand = moveSelection(0), moveSelectionRightCommand = moveSelection(1);
    // Guide operations are recognised before the switch because they need two curves, whereas the
    // commands below work on the one they are given.
    if (cmd::isGuideOperation(code)) {
        // The target is read when the command runs: guide mode may have
        // changed since the tools were made.
        return [this, code](Array& source) {
            // The target is the other curve of the pair: the main curve while a guide is edited,
            // otherwise the active guide. With no guide active it is null and the operation is
            // skipped.
            Array* target = editingGuide ? editView.curve : guideActive ? guideView.curve : nullptr;
            if (target) cmd::applyGuideOperation(code, source, *target);
        };
    }
    switch (code) {
        case ToolCode::SelectAll: return cmd::selectAllCommand;
        case ToolCode::InvertSelection: return cmd::invertSelectionCommand;
        case ToolCode::Delete: return cmd::deleteCommand;
        case ToolCode::SelectSimilar: return cmd::selectSimilarCommand;
        case ToolCode::ExpandSelectionL: return cmd::expandSelectionLeftCommand;
        case ToolCode::ExpandSelectionR: return cmd::expandSelectionRightCommand;
        case ToolCode::MoveSelectionL: return moveSelectionLeftCommand;
        case ToolCode::MoveSelectionR: return moveSelectionRightCommand;
        case ToolCode::Beautify: return cmd::beautifyCommand;
        case ToolCode::Add1: return cmd::add1Command;
        case ToolCode::Add4: return cmd::add4Command;
        case ToolCode::Double: return cmd::doubleCommand;
        case ToolCode::Half: return cmd::halfCommand;
        case ToolCode::SetLoopStart: return setLoopStartCommand;
        case ToolCode::SetLoopEnd: return setLoopEndCommand;
        case ToolCode::SetLoopToSelection: return cmd::setLoopToSelectionCommand;
        case ToolCode::CleanUp: return cmd::cleanUpCommand;
        case ToolCode::LineUp: return cmd::lineUpCommand;
        case ToolCode::DistributeX: return cmd::distributeXCommand;
        case ToolCode::Simplify: return cmd::simplifyCommand;
        case ToolCode::SinOMatic: return cmd::sinOMaticCommand;
        // Codes not listed here, such as FlipX and FlipY, are left to the base class.
        default: return UNO_Curve_BaseController::makeCommand(code);
    }
}

// Needs sharedTools to be set, as the chains store addresses of tools inside it. The chains own
// none of their tools, which must live as long as the chains.
void UNO_Curve_EditController::setupToolChains() {
    UNO_Curve_BaseController::setupToolChains();
    UNO_Point_Tool* point = &sharedTools->pointTool;
    UNO_SelectionRectangle* rect = &sharedTools->selectionRectangle;
    const auto chain = [this](int32_t code, Abstract_UNO_Edit* p, Abstract_UNO_Edit* s, Abstract_UNO_Edit* b) {
        UNO_ToolSet c;
        c.pointTool = p;
        c.segmentTool = s;
        c.backgroundTool = b;
        // Assigning replaces a chain the base class may have made for the same code, which is why
        // the base call comes first.
        toolChains[code] = c;
    };
    // A null in the middle means that this mode has no tool for segments.
    chain(ToolCode::Select, &sharedTools->p2pSelector, nullptr, rect);
    chain(ToolCode::HSelect, &sharedTools->p2pSelector, nullptr, rect);
    chain(ToolCode::MoveXY, point, nullptr, rect);
    chain(ToolCode::MoveX, point, nullptr, rect);
    chain(ToolCode::MoveY, point, nullptr, rect);
    // Here a press on a segment goes to the cutting tool and one on the background to the adding
    // tool, instead of the selection rectangle used by most chains.
    chain(ToolCode::AddPoints, point, &segmentCutTool, &pointAddTool);
    chain(ToolCode::L, point, &segmentLTool, rect);
    chain(ToolCode::S, point, &segmentSTool, rect);
    chain(ToolCode::Scale, &scaleTool, nullptr, rect);
    chain(ToolCode::Multiply, &multiplyTool, &multiplyTool, rect);
    chain(ToolCode::WarpLinear, &linWarpTool, &linWarpTool, rect);
    chain(ToolCode::WarpExpo, &expLogWarpTool, &expLogWarpTool, rect);
    chain(ToolCode::WarpCubic, &warpTool, &warpTool, rect);
    chain(ToolCode::Rotate, &rotateTool, &rotateTool, rect);
    // Points and background share one tool, so painting goes on whether or not it starts on a
    // point.
    chain(ToolCode::Paint, &paintTool, nullptr, &paintTool);
    chain(ToolCode::PointSplit, &pointSplitTool, nullptr, rect);
    chain(ToolCode::ExpoForm, &expoFormTool, &expoFormTool, rect);
    chain(ToolCode::Lsharp, point, &segmentLsharpTool, rect);
    chain(ToolCode::Lpointy, point, &segmentLpointyTool, rect);
    chain(ToolCode::Ssharp, point, &segmentSsharpTool, rect);
    // The segment tool given here is only the starting choice; CurvatureSelect replaces it in this
    // entry.
    chain(ToolCode::ArrowTool, point, &segmentLTool, rect);
    chain(ToolCode::HandleRotate, &handleRotateTool, &handleRotateTool, rect);

    addCommand(ToolCode::Simplify, 0);
    addCommand(ToolCode::Delete, 1, kKeyDelete, 0);
    addCommand(ToolCode::SelectSimilar, 0);
    // Escape is used twice: with Shift it selects all through this command, without it
    // handleKeyEvent clears the selection.
    addCommand(ToolCode::SelectAll, 0, kKeyEscape, kShift);
    addCommand(ToolCode::InvertSelection, 0);
    // The arrow keys are told apart by modifier alone: Shift expands the selection and Option
    // moves it.
    addCommand(ToolCode::ExpandSelectionL, 0, kKeyLeft, kShift);
    addCommand(ToolCode::ExpandSelectionR, 0, kKeyRight, kShift);
    addCommand(ToolCode::MoveSelectionL, 0, kKeyLeft, kOption);
    addCommand(ToolCode::MoveSelectionR, 0, kKeyRight, kOption);
    addCommand(ToolCode::SinOMatic, 0);
    addCommand(ToolCode::LineUp, 0, 'l', 0);
    addCommand(ToolCode::DistributeX, 0, 'x', 0);
    addCommand(ToolCode::CleanUp, 0);
    // Adds a command for every code from MaxTo to PrintTo, so the order of the codes matters: a
    // code placed between them is registered too. AddFitting is added on its own.
    for (int32_t code = ToolCode::MaxTo; code <= ToolCode::PrintTo; ++code) addCommand(code, 0);
    addCommand(ToolCode::AddFitting, 0);
    addCommand(ToolCode::Beautify, 0);
    // The same kind of range, from Add1 to SetLoopEnd; SetLoopToSelection follows with an argument
    // of its own.
    for (int32_t code = ToolCode::Add1; code <= ToolCode::SetLoopEnd; ++code) addCommand(code, 0);
    addCommand(ToolCode::SetLoopToSelection, 2);
}

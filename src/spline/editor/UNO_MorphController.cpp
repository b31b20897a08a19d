/*
 * Shows a source curve above a target curve, joins their matching points with lines and draws a
 * preview that travels between them. setLayout hands over the curves and places the three areas.
 * Each draw then picks the logic by the source's morph type, loads both curves into the shared
 * morph data, builds the matches and fills the preview. A drag without a tool sets the morph
 * position, which shapes the preview in draw and places it in setLayout. Morph type and eases live
 * in the source curve, where tool codes write them and drawing reads them.
 */
#include "spline/editor/UNO_MorphController.h"

#include <algorithm>
#include <cmath>

#include "OX_View/OX_Cursor.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Match lines: cyan at alpha 128.
constexpr uint32_t kMatchColour = 0x00FFFF80u;
// An eased match line has 3 .. 62 points.
constexpr int32_t kMinMatchSteps = 3, kMaxMatchSteps = 62;

// A null curve is skipped, so callers can pass a side that has no curve.
void deselectAll(UnoSpline::Array* curve) {
    if (!curve) return;
    for (int32_t i = 0; i < curve->pointsInUse(); ++i) deselectPoint(curve->points[i]);
}

}  // namespace

// --- the morph vector tool ---

const char* UNO_MorphVector_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    if (region == kHelpPoint) {
        cursorName = "UnoSplineWave.MorphVector";
        return "Click: Add or delete MorphVector. Right-click & drag: Move point.";
    }
    if (region == kHelpMorphVector) {
        cursorName = "System.PointingHand";
        return "Click: Move MorphVector.";
    }
    // The cursor is set here too, so that one chosen for another region does not linger; null
    // means no help text.
    cursorName = OX_Cursor::defaultCursorName();
    return nullptr;
}

// The handlers reach the point only through this check, so an index that no longer fits the curve
// gives null and the handler leaves the points alone.
UnoSpline::Point* UNO_MorphVector_Tool::point() {
    return validIndex(pointIndex) ? &curve->points[pointIndex] : nullptr;
}

// Keeps the end of a vector within the curve's width and 0..1 in height: at a width of 2, (2.5,
// -0.1) becomes (2, 0). Without a curve the width counts as 0.
vec2 UNO_MorphVector_Tool::clamped(vec2 p) const {
    const float width = curve ? curveSpan(*curve) : 0.0f;
    p.x = std::max(p.x, 0.0f);
    p.y = std::max(p.y, 0.0f);
    p.x = std::min(p.x, width);
    p.y = std::min(p.y, 1.0f);
    return p;
}

// Remembers the point for the mouse handlers that follow; the side is only logged.
void UNO_MorphVector_Tool::setHandle(int32_t index, int32_t side) {
    OX_STD::print("UNO_MorphVector_Tool setHandle %d %d", index, side);
    pointIndex = index;
    // The controller's hit may be older than the curve: only a point that
    // exists gets the mark.
    if (UnoSpline::Point* p = point()) p->flags |= UnoSpline::PF_MORPH_VECTOR;
}

void UNO_MorphVector_Tool::mouseDown(vec2 position) {
    OX_STD::print("UNO_MorphVector_Tool MouseDown");
    if (UnoSpline::Point* p = point()) {
        // setHandle sets this mark as well. Setting it again lets a press bring back a vector that
        // an earlier click or release removed from the same point.
        p->flags |= UnoSpline::PF_MORPH_VECTOR;
        p->MV = clamped(position);
    }
}

void UNO_MorphVector_Tool::mouseDrag(vec2 position) {
    OX_STD::print("UNO_MorphVector_Tool MouseDrag");
    if (UnoSpline::Point* p = point()) p->MV = clamped(position);
}

// A vector released exactly on its own point is removed by clearing its mark. The comparison is
// exact, so the slightest offset keeps the vector.
void UNO_MorphVector_Tool::mouseUp(vec2) {
    UnoSpline::Point* p = point();
    if (p && p->MV.x == p->XY.x && p->MV.y == p->XY.y) p->flags &= uint16_t(~UnoSpline::PF_MORPH_VECTOR);
}

// Removes the vector by its mark alone; MV keeps its old value. The answer is true even when the
// index names no point.
bool UNO_MorphVector_Tool::click() {
    if (UnoSpline::Point* p = point()) p->flags &= uint16_t(~UnoSpline::PF_MORPH_VECTOR);
    return true;
}

void drawMorphVectors(const UNO_DrawStyle& style, OX_Context* context, const UNO_EditArea& view, int32_t hoverIndex,
                      int32_t hoverKind) {
    // Equal zoom bounds leave no visible span to map onto the screen. The negated width test turns
    // away NaN as well as 0 and negative widths.
    if (!context || !view.curve || view.zoomEnd == view.zoomStart || !(view.area.w > 0)) return;
    const UnoSpline::Array& c = *view.curve;
    for (int32_t i = 0; i < c.pointsInUse(); ++i) {
        const UnoSpline::Point& p = c.points[i];
        if (!(p.flags & UnoSpline::PF_MORPH_VECTOR)) continue;
        const vec2 from = UNO_Curve_BaseController::toScreen(view, p.XY);
        const vec2 to = UNO_Curve_BaseController::toScreen(view, p.MV);
        // Line and dot use different colours, so both are set again for each vector. A null colour
        // leaves the context's current one in use.
        if (style.secondDotColour) context->setColour(style.secondDotColour);
        context->drawLine(from, to, 1.0f);
        if (style.selectedDotColour) context->setColour(style.selectedDotColour);
        context->fillCircle(to, style.dotRadius);
        // Hover kind 4 stands for the end of a morph vector, which gets a ring at twice the dot
        // radius.
        if (hoverKind == 4 && i == hoverIndex) context->strokeCircle(to, 2.0f * style.dotRadius, style.dotRadius / 2);
    }
}

// --- the controller ---

UNO_Curve_MorphController::UNO_Curve_MorphController(UNO_SharedTools* shared)
    : UNO_Curve_BaseController(shared),
      data(std::make_unique<UnoSpline::UNO_MorphLogic::morphData>()),
      logics(data.get()),
      logic(logics.get(4)),
      preview(std::make_unique<UnoSpline::Array>()) {
    // Equal bounds mark an area that has not been laid out yet; drawMorphVectors draws nothing for
    // it until setLayout supplies real ones.
    for (UNO_EditArea* v : {&area1, &area2, &area3}) v->zoomStart = v->zoomEnd = -1.0f;
}

void UNO_Curve_MorphController::setupColours(OX_ViewMan* manager, OX_ViewControl* editor) {
    viewMan = manager;
    const auto colour = [&](const char* slot, const char* fallback) {
        return editorColour(manager, editor, slot, fallback);
    };
    // Starts from a fresh style and uses one colour for lines, dots and handles, so nothing of an
    // earlier setup is left over.
    const auto fill = [&](UNO_DrawStyle& s, OX_Colour* line, float width, float radius) {
        s = UNO_DrawStyle();
        s.lineColour = s.selectedLineColour = s.highlightedLineColour = line;
        s.dotColour = s.secondDotColour = s.selectedDotColour = s.handleColour = line;
        s.backgroundColour = colour("Background", "grey60");
        s.gridColour = colour("Grid", "grey");
        s.thickGridColour = colour("GridThick", "grey20");
        s.gridBandColour = colour("GridBand", "black");
        s.lineWidth = width;
        s.dotRadius = radius;
        s.showPoints = s.showSelection = true;
        s.showHandles = false;
    };
    // style2 is for the source and target, style3 for the preview and the morph vectors.
    fill(style2, colour("LineShadow", "grey"), settings.lineWidth, settings.dotRadius);
    fill(style3, colour("Line", "green"), 1.0f, 2.0f);
    // The colours can be set up again at will, while the tool chains below are built once.
    if (initialised) return;

    setupToolChains();
    UNO_Point_Tool* pointTool = sharedTools ? &sharedTools->pointTool : nullptr;
    for (int32_t code : {ToolCode::MoveXY, ToolCode::MoveX, ToolCode::MoveY, ToolCode::MorphVector})
        toolChains[code].pointTool = pointTool;
    toolChains[ToolCode::MorphVector].morphVectorTool = &morphVectorTool;
    handleToolCode(ToolCode::MorphVector, 1);
    initialised = true;
    // getViewAt finds the tool chain by this code, so at the start a press on the source gets the
    // morph vector tool.
    currentCode = ToolCode::MorphVector;
}

void UNO_Curve_MorphController::loadCurves() {
    // The data needs both curves; with one missing it keeps what it held before.
    if (area1.curve && area2.curve) data->setCurves(*area1.curve, *area2.curve);
}

// Takes over the curves, clears their selections and computes the areas. The curves are kept as
// plain pointers, so they must stay alive until another call replaces them.
void UNO_Curve_MorphController::setLayout(const OX_Rect& rect, UnoSpline::Array* source, UnoSpline::Array* target,
                                          float zoomStart, float zoomEnd) {
    area1.curve = source;
    area2.curve = target;
    deselectAll(source);
    deselectAll(target);
    loadCurves();
    // Each logic gets the shared data, not only the current one, so chooseLogic can switch between
    // them without further setup.
    for (int32_t i = 0; i < UnoSpline::MorphLogics::kCount; ++i) logics.get(uint32_t(i))->setMorphData(data.get());

    const float gap = settings.curveSeparation;
    const float ws = source ? curveSpan(*source) : 0.0f, wt = target ? curveSpan(*target) : 0.0f;
    const float wider = std::max(ws, wt);
    // In a rect 400 wide and 210 high with a gap of 10, each area is 105 - 5 = 100 high, and
    // curves with spans 1 and 2 become 200 and 400 wide. If both spans are 0 there is no ratio,
    // and each gets the full width.
    const float h = rect.h / 2 - gap / 2;
    // One x scale for both: the narrower curve gets its share of the width.
    const float w1 = wider > 0 ? ws / wider * rect.w : rect.w;
    const float w2 = wider > 0 ? wt / wider * rect.w : rect.w;
    area1.area = OX_Rect{rect.x, rect.y, w1, h};
    area2.area = OX_Rect{rect.x, rect.y + gap + h, w2, h};

    const float easeOut = source ? source->morphEaseOut : 0.0f, easeIn = source ? source->morphEaseIn : 0.0f;
    // The ease is a cubic Bezier from (0, 0) to (1, 1). Its inner points lie level with the ends,
    // so a larger ease stretches the slow part at that end.
    const vec2 ease[4] = {{0, 0}, {easeOut, 0}, {1 - easeIn, 1}, {1, 1}};
    const float p = morphPosition;
    const float t = solveSegmentT(ease, p, -1.0f, 0.001f, 20);
    const float u = 1 - t;
    // The first two points have y 0 and drop out of the sum. With equal eases, position 0.5 gives
    // t = 0.5 and e = 0.375 + 0.125 = 0.5.
    const float e = 3 * u * t * t + t * t * t;  // the y of the ease curve at t
    area3.curve = preview.get();
    // The preview moves down evenly with the position, while its width follows the eased value
    // from the source's to the target's.
    area3.area = OX_Rect{rect.x, rect.y + (gap + h) * p, w1 + (w2 - w1) * e, h};
    for (UNO_EditArea* v : {&area1, &area2, &area3}) {
        v->zoomStart = zoomStart;
        v->zoomEnd = zoomEnd;
    }
    grid = nullptr;
}

// Splits at the target's top edge, so the gap counts as source, and so does any place above it.
// The result is never null, though its curve may be.
UNO_EditArea* UNO_Curve_MorphController::getViewAt(vec2 position, UNO_ToolSet& chain) {
    const auto it = toolChains.find(currentCode);
    const UNO_ToolSet found = it != toolChains.end() ? it->second : UNO_ToolSet();
    if (position.y < area2.area.y) {
        chain = found;
        return &area1;
    }
    // On the target only the point tool is passed on, so morph vectors are edited on the source
    // alone.
    chain = UNO_ToolSet();
    chain.pointTool = found.pointTool;
    return &area2;
}

bool UNO_Curve_MorphController::getContextMenuCodes(vec2 p, std::vector<int32_t>& codes,
                                                    std::map<int32_t, std::string>&) {
    deselectAll(preview.get());
    mouseDownPosition = p;
    UNO_ToolSet unused;
    currentView = getViewAt(p, unused);
    // An area without a curve has nothing to hit, so the hit is reset to its default.
    contextHit = currentView->curve ? computeMouseParameters(*currentView, p) : MouseParameters();
    codes.push_back(ToolCode::Copy);
    codes.push_back(ToolCode::CopySVG);
    return true;
}

bool UNO_Curve_MorphController::mouseDown(vec2 position, bool shift, bool control, bool option) {
    // Clearing comes before the base class call, so that a selection made there for this press
    // survives.
    deselectAll(area1.curve);
    deselectAll(area2.curve);
    UNO_Curve_BaseController::mouseDown(position, shift, control, option);
    return true;
}

void UNO_Curve_MorphController::mouseDrag(vec2 position, float travelX, float travelY) {
    // A tool in use gets the drag. Otherwise the position is set from the travel, not added to: a
    // travelY of -0.25 gives 0.25, and positive values stay at 0.
    if (currentTool) {
        UNO_Curve_BaseController::mouseDrag(position, travelX, travelY);
        return;
    }
    // Dragging down moves the preview towards the target.
    morphPosition = std::clamp(-travelY, 0.0f, 1.0f);
}

// --- drawing ---

void UNO_Curve_MorphController::chooseLogic() {
    // Only types 0 to 4 select a logic; with a higher one, or without a source, the logic chosen
    // before stays in use.
    if (!area1.curve || area1.curve->morphType > 4) return;
    logic = logics.get(area1.curve->morphType);
}

void UNO_Curve_MorphController::updateMorphPreview(float position) {
    // While the logic is not ready the preview keeps its last shape.
    if (logic && logic->isReady()) logic->morphEased(*preview, position);
}

// Draws one line per match; hs and ht are the hovered source and target points, -1 for none, and
// their lines are thicker. Points are read from the copies in the morph data, whose point counts
// also bound the match indices.
void UNO_Curve_MorphController::drawMatches(OX_Context* context, int32_t hs, int32_t ht) {
    if (!context || !area1.curve || !area2.curve || !logic) return;
    context->setColourComponents(kMatchColour);
    const UnoSpline::Array& s = data->sourceCopy;
    const UnoSpline::Array& t = data->targetCopy;
    const bool straight = area1.curve->morphEaseOut == 0.0f && area1.curve->morphEaseIn == 0.0f;
    const float d = area2.area.y - area1.area.y;
    vec2 path[64];
    const int32_t count = std::clamp(data->matchCount, 0, UnoSpline::UNO_MorphLogic::kMaxMatches);
    for (int32_t m = 0; m < count; ++m) {
        const auto& match = data->matches[m];
        if (match.sourceIndex < 0 || match.sourceIndex >= s.pointsInUse() || match.targetIndex < 0 ||
            match.targetIndex >= t.pointsInUse())
            continue;
        const UnoSpline::Point& a = s.points[match.sourceIndex];
        const UnoSpline::Point& b = t.points[match.targetIndex];
        const float width = (match.sourceIndex == hs || match.targetIndex == ht) ? 3.0f : 1.0f;
        // Without eases, or between points of equal x, two ends are enough for the line.
        if (straight || a.XY.x == b.XY.x) {
            context->drawLine(toScreen(area1, a.XY), toScreen(area2, b.XY), width);
            continue;
        }
        // p2 is the target point as it would stand in the source's area. Along the path, d * u
        // adds the way down to the target's area at an even pace, while v eases the move between
        // the two points.
        const vec2 p1 = toScreen(area1, a.XY), p2 = toScreen(area1, b.XY);
        // Takes one point per two units of sideways distance, so 50 units give 25. The lower bound
        // keeps n - 1 above 0 for the division below, and the upper one keeps path within its 64
        // entries.
        const int32_t n = std::clamp(int32_t(float(int32_t(std::fabs(p2.x - p1.x))) * 0.5f), kMinMatchSteps,
                                     kMaxMatchSteps);
        for (int32_t j = 0; j < n; ++j) {
            const float u = float(j) / float(n - 1);
            const float v = logic->morphProgress(u);
            path[j] = {p1.x + (p2.x - p1.x) * v, p1.y + (p2.y - p1.y) * v + d * u};
        }
        context->strokePath(path, n, false, width);
    }
}

void UNO_Curve_MorphController::draw(OX_Context* context) {
    if (!context) return;
    // The order counts: the logic is chosen first, then the data is loaded, then the matches are
    // built from it. Loading on each draw makes edits show up in the matches and the preview.
    chooseLogic();
    loadCurves();
    if (logic && area1.curve && area2.curve) logic->createMatches();
    if (style2.backgroundColour) {
        context->setColour(style2.backgroundColour);
        context->fillRect(area1.area);
        context->fillRect(area2.area);
    }
    drawCurveStroke(style2, context, area1, 0, 0);
    drawCurveStroke(style2, context, area2, 0, 0);
    // Testing hoverCurve itself keeps a null hover from matching an area without a curve.
    const bool onSource = hoverCurve && hoverCurve == area1.curve;
    const bool onTarget = hoverCurve && hoverCurve == area2.curve;
    // A source point's line also thickens when its vector end is hovered, since both share one
    // index. On the target only the points count.
    drawMatches(context, onSource && (hoverKind == 1 || hoverKind == 4) ? hoverIndex : -1,
                onTarget && hoverKind == 1 ? hoverIndex : -1);
    drawCurvePoints(style2, context, area1, onSource ? hoverIndex : -1, onSource ? hoverKind : 0);
    drawCurvePoints(style2, context, area2, onTarget && hoverKind == 1 ? hoverIndex : -1, onTarget ? hoverKind : 0);
    updateMorphPreview(morphPosition);
    // The marks follow the update because it may write the points anew; they make the preview draw
    // in its selected colours.
    for (int32_t i = 0; i < preview->pointsInUse(); ++i) preview->points[i].flags |= UnoSpline::PF_SELECTED;
    drawCurveStroke(style3, context, area3, -1, -1);
    drawCurvePoints(style3, context, area3, -1, 0);
    // Comes last, so the vectors lie on top of the curves and the preview.
    drawMorphVectors(style3, context, area1, onSource ? hoverIndex : -1, onSource ? hoverKind : 0);
}

// --- tool codes ---

bool UNO_Curve_MorphController::handleToolCode(int32_t code, int32_t value) {
    if (code >= ToolCode::kCount) {
        UNO_Curve_BaseController::handleToolCode(code, value);
        return true;
    }
    // Copy takes the preview in its latest state, not the source or target. If no command is
    // registered for it, the code goes on to the base class.
    if (code == ToolCode::Copy) {
        const auto it = commandTools.find(code);
        if (it != commandTools.end()) {
            it->second->curve = preview.get();
            it->second->runCommand();
            return true;
        }
    }
    UNO_Curve_BaseController::handleToolCode(code, value);
    UnoSpline::Array* source = area1.curve;
    if (!source) return true;
    // A type outside 0..4 is ignored, as chooseLogic has no logic for it.
    if (code == ToolCode::MorphType && value >= 0 && value <= 4) source->morphType = uint32_t(value);
    // Eases arrive in percent and are stored as fractions: 35 becomes 0.35.
    if (code == ToolCode::MorphEaseOut) source->morphEaseOut = float(value) / 100.0f;
    if (code == ToolCode::MorphEaseIn) source->morphEaseIn = float(value) / 100.0f;
    return true;
}

void UNO_Curve_MorphController::updateToolCodeStates(std::vector<PaletteItem>& entries) {
    // The base class goes first, so the settings below override what it put into these entries.
    UNO_Curve_BaseController::updateToolCodeStates(entries);
    const UnoSpline::Array* source = area1.curve;
    for (PaletteItem& e : entries) {
        switch (e.id) {
            case ToolCode::MorphType:
                e.visible = e.enabled = 1;
                if (source) e.value = int32_t(source->morphType);
                break;
            case ToolCode::MorphEaseOut:
                e.visible = e.enabled = 1;
                // Adding 0.5 before the floor rounds to the nearest percent: 0.354 shows as 35 and
                // 0.356 as 36. Plain truncation could drop a whole percent on a float just below
                // it.
                if (source) e.value = int32_t(std::floor(source->morphEaseOut * 100.0f + 0.5f));
                break;
            case ToolCode::MorphEaseIn:
                e.visible = e.enabled = 1;
                if (source) e.value = int32_t(std::floor(source->morphEaseIn * 100.0f + 0.5f));
                break;
            case ToolCode::HarmonicGrid:
            case ToolCode::GX: e.visible = e.enabled = 0; break;
            default: break;
        }
    }
}

#pragma once
// The spline editor hands everything in its curve area to one controller at
// a time. A controller knows which curves are on screen and where, finds
// what lies under the pointer (a point, a handle of a selected point, a
// segment, a morph vector end, the loop region strip or nothing), gives each
// gesture to exactly one tool chosen by the current ToolCode's tool chain
// and by what was hit, keeps the hover state, the status text and the help
// texts, and answers the palette. UNO_Curve_BaseController holds what all
// controllers share; the edit, shapes and morph controllers derive from it.
//
// Screen mapping, with span = largest x minus the first point's x:
//   X = area.x + (x / span - zoomStart) * area.w / (zoomEnd - zoomStart)
//   Y = area.y + (1 - y) * area.h
// A curve of span 0 is mapped as if its span were 1 and nothing on it can
// be hit.
//
// Threads: the GUI thread, from the editor's event handlers and its draw.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/Controls/skinedit/OX_PaletteClient.h"
#include "OrvexFrame/files/OX_Geometry.h"
#include "spline/UnoSpline_Array.h"
#include "spline/editor/UNO_Edit.h"
#include "spline/editor/UNO_FunctionTool.h"
#include "spline/editor/UNO_Grid.h"
#include "spline/editor/UNO_SharedTools.h"
#include "spline/editor/UNO_ToolCode.h"

class OX_Colour;
class OX_Context;
struct UNO_DrawStyle;
class OX_Graphic;
class OX_ViewControl;
class OX_ViewMan;

// One curve on screen.
struct UNO_EditArea {
    OX_Rect area;
    float zoomEnd = 1.0f;
    float zoomStart = 0.0f;
    UnoSpline::Array* curve = nullptr;
    float regionOffset = 0.0f;  // gap between the area's top and the loop strip's bottom
    float regionSize = 0.0f;    // height of the loop strip
    float regionHandleSpread = 0.0f;
    float regionHandleWidth = 0.0f;
};

// What lies under one pointer position.
struct MouseParameters {
    enum Region : int32_t { kNoRegion = 0, kLoopStartHandle = 8, kLoopEndHandle = 9, kInsideLoop = 10 };

    bool pointHit = false;
    bool handleHit = false;
    bool segmentHit = false;
    bool morphVectorHit = false;
    bool valid = false;
    bool regionHit = false;
    int32_t pointIndex = -1;
    int32_t handlePoint = -1;
    int32_t handleSide = 0;     // 2 in-handle, 3 out-handle, 0 none
    int32_t segmentStart = -1;  // indexUnsorted of the segment's left point
    int32_t segmentEnd = -1;
    float segmentT = 0.0f;
    int32_t morphVectorIndex = -1;
    vec2 hitPosition{0, 0};  // screen position of the last point, handle or morph vector found
    int32_t hitRegion = kNoRegion;
};

// The tools one ToolCode uses, by what a press hits; null: no tool.
struct UNO_ToolSet {
    Abstract_UNO_Edit* pointTool = nullptr;
    Abstract_UNO_Edit* segmentTool = nullptr;
    Abstract_UNO_Edit* backgroundTool = nullptr;
    Abstract_UNO_Edit* handleTool = nullptr;
    Abstract_UNO_Edit* morphVectorTool = nullptr;
    Abstract_UNO_Edit* regionTool = nullptr;  // for the help text only
};

// One hover text. Codes: 8 point, 9 segment, 10 handle, 11 morph vector,
// 14 background, 15 loop region.
struct UNO_ToolHelp {
    const char* text;
    int32_t code;
    std::string cursorName;
};

// Appends the tool's help for the region when it has one.
void appendToolHelp(std::vector<UNO_ToolHelp>& list, Abstract_UNO_Edit* tool, int32_t region, int32_t code);

// The tools and grids the editor owns and every controller uses.
struct UNO_SharedTools {
    UNO_Point_Tool pointTool;
    UNO_SelectionRectangle selectionRectangle;
    UNO_P2PSelector p2pSelector;
    UNO_Region_Tool regionTool;
    UNO_Grid_NormalizedAdjustable normalizedGrid;
    UNO_Grid_LogarithmicX harmonicGrid;
};

// Drawing settings the editor writes before every draw from its properties.
struct UNO_ControllerSettings {
    // curveSeparation: the gap between the source and target areas of morph mode.
    float curveSeparation = 10, lineWidth = 0, dotRadius = 0;
    float gridXLabelSize = 0, gridXLabelX = 0, gridXLabelY = 0;
    int32_t gridXLabelAlignment = 0;
    float gridXLineOverflow = 0, gridBandTop = 0, gridBandBottom = 0;
    // The loop band's base metrics: 12 x 12 markers, 6 outside their loop ends.
    float regionSize = 12, regionOffset = 0, regionHandleWidth = 12, regionHandleSpread = 6;
    OX_Graphic* loopHandleL = nullptr;
    OX_Graphic* loopHandleR = nullptr;
};

class Abstract_UNO_EditController {
public:
    virtual ~Abstract_UNO_EditController() = default;

    // The editor's colours come from its control (null: the fallbacks).
    virtual void setupColours(OX_ViewMan* viewMan, OX_ViewControl* editor) = 0;
    virtual void setLayout(const OX_Rect& area, UnoSpline::Array* editCurve, UnoSpline::Array* secondCurve,
                           float zoomStart, float zoomEnd) = 0;
    virtual UNO_EditArea* getViewAt(vec2 position, UNO_ToolSet& chain) = 0;
    virtual bool getContextMenuCodes(vec2 position, std::vector<int32_t>& codes,
                                     std::map<int32_t, std::string>& titles) = 0;
    virtual bool mouseDown(vec2 position, bool shift, bool control, bool option) = 0;
    virtual void mouseDrag(vec2 position, float travelX, float travelY) = 0;
    virtual void mouseUp(vec2 position, bool dragged) = 0;
    virtual bool wantsDoubleClick() = 0;
    virtual void doubleClick(vec2 position) = 0;
    virtual bool mouseMoved(vec2 position, vec2& hoverPoint) = 0;
    virtual bool handleKeyEvent(int32_t key, int32_t modifiers) = 0;
    virtual void draw(OX_Context* context) = 0;
    virtual bool handleToolCode(int32_t code, int32_t value) = 0;
    virtual void updateToolCodeStates(std::vector<PaletteItem>& entries) = 0;
    virtual bool activateToolCode(int32_t code, int32_t value) = 0;
    virtual bool getInfoText(std::string& label, std::string& value) = 0;
    virtual void updateHoverTexts(vec2 position) = 0;
    virtual UnoSpline::Array* getCurrentEditCurve() = 0;
    virtual UnoSpline::Array* getCurrentAudibleCurve() = 0;
    virtual UnoSpline::Array* getCurveAt(vec2 position) = 0;
    virtual int32_t getGuideIndex() = 0;
    virtual int32_t getCurrentToolCode() = 0;
    virtual void setCurrentTool(Abstract_UNO_Edit* tool) = 0;
    virtual Abstract_UNO_Edit* getCurrentTool() = 0;
    virtual void setGrid(Abstract_UNO_Grid* grid) = 0;
    virtual void prepareCurve(UnoSpline::Array* curve) = 0;
    virtual void showSelectedPointValue() = 0;
};

class UNO_Curve_BaseController : public Abstract_UNO_EditController {
public:
    static constexpr float kPointReach = 10.0f;    // px
    static constexpr float kSegmentReach = 6.0f;   // px
    static constexpr float kPressMargin = 20.0f;   // px outside the area a press may still start a tool
    static constexpr float kSnapReach = 5.0f;      // px a grid line captures the pointer from

    explicit UNO_Curve_BaseController(UNO_SharedTools* shared);

    bool getContextMenuCodes(vec2 position, std::vector<int32_t>& codes,
                             std::map<int32_t, std::string>& titles) override;
    bool mouseDown(vec2 position, bool shift, bool control, bool option) override;
    void mouseDrag(vec2 position, float travelX, float travelY) override;
    void mouseUp(vec2 position, bool dragged) override;
    bool wantsDoubleClick() override { return true; }
    void doubleClick(vec2 position) override;
    bool mouseMoved(vec2 position, vec2& hoverPoint) override;
    bool handleKeyEvent(int32_t, int32_t) override { return false; }
    bool handleToolCode(int32_t code, int32_t value) override;
    void updateToolCodeStates(std::vector<PaletteItem>& entries) override;
    bool activateToolCode(int32_t code, int32_t value) override;
    bool getInfoText(std::string& label, std::string& value) override;
    void updateHoverTexts(vec2 position) override;
    UnoSpline::Array* getCurveAt(vec2 position) override;
    int32_t getGuideIndex() override { return -1; }
    int32_t getCurrentToolCode() override { return currentCode; }
    void setCurrentTool(Abstract_UNO_Edit* tool) override { currentTool = tool; }
    Abstract_UNO_Edit* getCurrentTool() override { return currentTool; }
    void setGrid(Abstract_UNO_Grid* g) override { grid = g; }
    void prepareCurve(UnoSpline::Array* curve) override;

    // The mapping between curve and screen positions of a view.
    static vec2 toScreen(const UNO_EditArea& view, vec2 curvePosition);
    static vec2 toCurve(const UNO_EditArea& view, vec2 screenPosition);
    // The hit record of a screen position.
    MouseParameters computeMouseParameters(const UNO_EditArea& view, vec2 p);
    // t at which the cubic's x equals the target: Newton steps from tStart
    // (-1: the chord's guess), kept inside 0..1, at most max(maxSteps, 1).
    static float solveSegmentT(const vec2 c[4], float target, float tStart, float tolerance, int32_t maxSteps,
                               float* derivative = nullptr, int32_t* steps = nullptr);

    const MouseParameters& gestureHit() const { return hit; }
    const std::vector<UNO_ToolHelp>& getHoverTexts() const { return hoverTexts; }
    int32_t getHoverKind() const { return hoverKind; }
    int32_t getHoverIndex() const { return hoverIndex; }

    UNO_ControllerSettings settings;
    bool snapX = true, snapY = true, moveX = true, moveY = true;

protected:
    // The tool's press: current tool, curve, backup, modifiers, the role's
    // target call, then mouseDown at the snapped or raw position.
    template <typename Target>
    void startTool(Abstract_UNO_Edit* tool, UnoSpline::Array* curve, bool shift, bool option, vec2 raw,
                   vec2 snapped, Target target);
    // The pointer's curve position with magnetic grid snapping.
    vec2 snappedPosition(const UNO_EditArea& view, vec2 screen, vec2& raw);
    void clearStatus();
    // Label "Point" and the position as the status value.
    void showPosition(vec2 position);
    // The region tool's move flags from a hit region; false for an unknown one.
    bool setRegionFlags(int32_t hitRegion);
    void hitTestHandles(const UNO_EditArea& view, vec2 p, MouseParameters& m);
    void hitTestSegments(const UNO_EditArea& view, vec2 p, MouseParameters& m);
    void hitTestMorphVectors(const UNO_EditArea& view, vec2 p, MouseParameters& m);
    int32_t hitTestRegion(const UNO_EditArea& view, vec2 p);
    // Prepares a command tool from the context hit; null when it cannot run.
    UNO_Function_Tool* prepareCommand(int32_t code);

    // The colour of the editor's slot `slot` when the slot holds one, else the
    // view manager's colour named `fallback` (null fallback: none).
    static OX_Colour* editorColour(OX_ViewMan* viewMan, OX_ViewControl* editor, const char* slot,
                                   const char* fallback);

    // The grid and loop band metrics of the settings into a drawing style.
    void copyGridAndLoopMetrics(UNO_DrawStyle& style) const;

    // The command tools every controller shares: copy, copy as SVG, paste,
    // horizontal and vertical flip. Controllers extend it with their own.
    virtual void setupToolChains();
    // The command of a ToolCode; a code whose body is not built yet logs
    // that it is not available and changes nothing.
    virtual UNO_Function_Tool::Command makeCommand(int32_t code);
    virtual UNO_Function_Tool::Availability makeAvailability(int32_t code);
    // Registers (or replaces) the command tool of a code.
    void addCommand(int32_t code, int32_t runMode, int32_t key = 0, int32_t modifiers = 0);

    // Hover state.
    UnoSpline::Array* hoverCurve = nullptr;
    int32_t hoverIndex = -1;
    int32_t hoverSegmentStart = -1;
    int32_t hoverSegmentEnd = -1;
    int32_t hoverKind = 0;  // 0 nothing, 1 point, 2/3 handle side, 4 morph vector, 5 segment, 8/9/10 loop region

    std::string statusLabel;  // "Point" or empty; at most 63 characters
    std::string statusValue;
    std::vector<UNO_ToolHelp> hoverTexts;

    UNO_EditArea* currentView = nullptr;
    Abstract_UNO_Edit* currentTool = nullptr;
    Abstract_UNO_Grid* grid = nullptr;

    MouseParameters hit;
    MouseParameters contextHit;
    vec2 mouseDownPosition{0, 0};
    bool segmentDrag = false;

    // The curve as it was at the press, for tools that restore it.
    UnoSpline::Array backupCurve;

    UNO_SharedTools* sharedTools;
    std::map<int32_t, UNO_ToolSet> toolChains;
    std::map<int32_t, std::unique_ptr<UNO_Function_Tool>> commandTools;
    int32_t currentCode = ToolCode::Nothing;
    OX_ViewMan* viewMan = nullptr;

private:
    // The segment test's sorted copy, kept off the stack.
    std::unique_ptr<UnoSpline::Array> segmentCopy_;
};

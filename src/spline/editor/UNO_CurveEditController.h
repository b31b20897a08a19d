#pragma once
// The controller of the spline editor's curve edit mode. On top of the base
// controller it keeps up to three guide curves that can be shown behind the
// edit curve or edited in its place, resolves the editor's colours into the
// two drawing styles, draws the curve view, handles keys and its palette
// options, and owns most editing tools. Its first setupColours fills the tool
// chains and command tools and selects ArrowTool.
//
// Guide mode: no guide (the edit curve is edited), guide shown (drawn in the
// shadow style behind the edit curve), guide edited (tools, keys and commands
// act on the guide; the edit curve is drawn in the shadow style). The
// pre-listen curve is always the edit curve.
//
// Threads: the GUI thread.
#include <vector>

#include "spline/editor/UNO_CurveDrawing.h"
#include "spline/editor/UNO_EditController.h"
#include "spline/editor/UNO_ExpoFormTool.h"
#include "spline/editor/UNO_HandleTools.h"
#include "spline/editor/UNO_PaintTool.h"
#include "spline/editor/UNO_SegmentTools.h"
#include "spline/editor/UNO_TransformTools.h"

class OX_Colour;

class UNO_Curve_EditController : public UNO_Curve_BaseController {
public:
    explicit UNO_Curve_EditController(UNO_SharedTools* shared);

    void setupColours(OX_ViewMan* viewMan, OX_ViewControl* editor) override;
    void setLayout(const OX_Rect& area, UnoSpline::Array* editCurve, UnoSpline::Array* secondCurve, float zoomStart,
                   float zoomEnd) override;
    UNO_EditArea* getViewAt(vec2 position, UNO_ToolSet& chain) override;
    // The codes of the right-click menu in order (Spacer for separators) and
    // the titles that replace their palette labels: loop marks on a pressed
    // envelope point, the guide operations while a guide is chosen, copy and
    // paste by selection and clipboard content, the curve commands, the
    // selection commands while points are selected, and the wavetable
    // export for waveform curves. Always shown.
    bool getContextMenuCodes(vec2 position, std::vector<int32_t>& codes,
                             std::map<int32_t, std::string>& titles) override;
    bool handleKeyEvent(int32_t key, int32_t modifiers) override;
    void draw(OX_Context* context) override;
    bool handleToolCode(int32_t code, int32_t value) override;
    void updateToolCodeStates(std::vector<PaletteItem>& entries) override;
    UnoSpline::Array* getCurrentEditCurve() override;
    UnoSpline::Array* getCurrentAudibleCurve() override { return editView.curve; }
    int32_t getGuideIndex() override { return guideActive ? guideIndex : -1; }
    void showSelectedPointValue() override;

    // The editor's guide curves, refreshed before every draw.
    std::vector<UnoSpline::Array*> guides;

    bool isEditingGuide() const { return editingGuide; }
    bool isGuideActive() const { return guideActive; }
    const UNO_DrawStyle& getStyle() const { return style; }
    const UNO_ToolSet* findChain(int32_t code) const;
    UNO_Function_Tool* findCommand(int32_t code) const;

    // The edit controller's own tools.
    UNO_Paint_Tool paintTool;
    UNO_PointHandle_Tool pointHandleTool;
    UNO_HandleRotate_Tool handleRotateTool;
    UNO_Segment_L_Tool segmentLTool;
    UNO_Segment_Lpointy_Tool segmentLpointyTool;
    UNO_Segment_Lsharp_Tool segmentLsharpTool;
    UNO_Segment_Ssharp_Tool segmentSsharpTool;
    UNO_Segment_S_Tool segmentSTool;
    UNO_Segment_Q_Tool segmentQTool;
    UNO_Segment_Cut_Tool segmentCutTool;
    UNO_PointAdd_Tool pointAddTool;
    UNO_ScaleTool scaleTool;
    UNO_LinWarpTool linWarpTool;
    UNO_WarpTool warpTool;
    UNO_ExpLogWarpTool expLogWarpTool;
    UNO_MultiplyTool multiplyTool;
    UNO_ExpoFormTool expoFormTool;
    UNO_RotateTool rotateTool;
    UNO_PinchTool pinchTool;
    UNO_pointSplitTool pointSplitTool;

protected:
    // The base's five commands, then the edit mode's 22 chains and its commands.
    void setupToolChains() override;
    UNO_Function_Tool::Command makeCommand(int32_t code) override;

private:
    OX_Colour* colourNamed(const char* name, const char* fallback);
    UNO_EditArea& activeView() { return editingGuide ? guideView : editView; }
    OX_Colour* guideColour(int32_t index);
    void setCurveColour();
    void chooseAndEditGuide(int32_t index);
    void endGuideMode();

    bool toolChainsReady = false;
    UNO_EditArea editView;
    UNO_EditArea guideView;
    UNO_DrawStyle style;
    UNO_DrawStyle shadowStyle;
    OX_Colour* curveColour = nullptr;
    OX_Colour* guideColours[3] = {nullptr, nullptr, nullptr};
    OX_ViewControl* editorControl = nullptr;
    bool showHandles = false;
    bool guideActive = false;
    bool editingGuide = false;
    int32_t guideIndex = 0;
};

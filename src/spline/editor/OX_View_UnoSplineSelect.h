#pragma once
// OX_View_UnoSplineSelect ("UnoSplineSelect"): the curve selector strip
// beside the spline editor. Both are bound to one curve module: its
// descriptor (port 0), its "Curve Position" records (port 1), one curve
// parameter at a time for the previews (port 2, rebound by the strip's own
// render cycle) and its "CurveMorph" position (port 3).
//
// The strip shows each present curve as a dot on a select line (positions
// 0..100) above a row of previews. It selects the curve the editor edits,
// moves curves along the axis (others step aside), creates, deletes,
// distributes and reverses curves, and sets CurveMorph from a curve.
//
// Records go to the engine at the press, at the release and after menu
// commands and keys, never during a drag. Previews are fetched one curve per
// render step from the view timer, not in the draw.
//
// Threads: the GUI thread (events, view timer, engine-to-view values).
#include <cstdint>
#include <vector>

#include "OX_View/OX_ViewControl.h"
#include "spline/UnoSpline_Array.h"
#include "spline/editor/UNO_CurveSelectModel.h"

class OX_View_ControlsRegistrar;
namespace OX_Menu {
class Menu;
}

class OX_View_UnoSplineSelect : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum NewCurveKind : int32_t { NewCurve_Morphed = 0, NewCurve_Duplicate = 1, NewCurve_Empty = 2, NewCurve_Paste = 3 };
    enum Port : int32_t { kPortDescriptor = 0, kPortPositions = 1, kPortRenderCurve = 2, kPortCurveMorph = 3 };

    OX_View_UnoSplineSelect(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_UnoSplineSelect() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);
    // Adds the type to the registrar (false when it is there already).
    static bool registerType(OX_View_ControlsRegistrar& registrar);

    const char* getTypeName() override { return kTypeName; }
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    // Swallowed: the wheel does nothing here and is not passed on.
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool wantsMouseMoved() override { return true; }
    void mouseMoved(const vec2* previous, const vec2* current) override;
    void mouseExited() override;
    bool handleKeyEvent(int32_t key, uint32_t modifiers) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    bool acceptsKeyValueControl() override { return true; }
    bool performEditMenu(const vec2* point, bool ownMenu) override;

    // A curve block for a slot's preview (what port 2 delivers for the slot
    // it is bound to); blocks without the curve tag are logged and ignored.
    void receiveCurve(int32_t slot, const void* value);
    void selectCurve(int32_t slot);
    std::vector<int32_t> getSortedCurves() const;
    UnoSpline::Array fetchCurve(int32_t slot);
    // The right-click menu for a point and the slot hit there (or -1).
    void fillContextMenu(OX_Menu::Menu& menu, vec2 point, int32_t hitSlot);
    bool performContextMenu(vec2 point, uint32_t modifiers, int32_t hitSlot);
    void createCurve(NewCurveKind kind, float position);
    void deleteCurve(int32_t slot);
    void distributeEvenly();
    void reverseOrder();
    void layoutPreviews(const OX_Rect& area);

    int32_t slotCount() const { return numSlots; }
    int32_t selectedSlot() const { return selected; }
    UnoSpline::CurvePosition* records() { return positions; }
    const std::vector<std::vector<vec2>>& previewPolylines() const { return polylines; }
    const OX_Rect& previewRect(int32_t slot) const { return previews[slot]; }
    float previewTargetX(int32_t slot) const { return targetX[slot]; }
    float previewTargetWidth(int32_t slot) const { return targetW[slot]; }
    vec2 lineDot(int32_t slot) const { return dots[slot]; }
    int32_t renderSlot() const { return renderIndex; }

    // Layout properties.
    float legendHeight = 10, legendFontSize = 8;
    int32_t legendDivisions = 10;
    float selectLineY = 20, selectLineMarginX = 50, selectLineRadius = 2, selectLineWidth = 2;
    int32_t selectLineStyle = 0;
    float curvePointRadius = 4, connectorsHeight = 20, connectorsLineWidth = 2, previewsHeight = 50;
    float maxPreviewsWidth = 100, minPreviewsWidth = 100, frontPreviewScale = 110;
    float previewMarginX = 8, previewMarginY = 8;

protected:
    // Sends the records (port 1) or a CurveMorph position (port 3) through
    // the control base.
    void sendRecords();
    void setCurveMorph(float position);
    void showStatus(const char* label, float position);
    // Records the port's value for undo unless the pending step holds a
    // record of its parameter already.
    void pushUndoOnce(int32_t port);

private:
    void computeLineGeometry();
    int32_t hitTestPreviews(vec2 p) const;
    int32_t hitTestConnectors(vec2 p) const;
    // Binds port 2 to a slot's curve parameter; false when it is not found.
    bool renderCurve(int32_t slot);
    bool animatePreviews();
    void drawLegend(OX_Context* context, const OX_Rect& legend);
    void drawSelectLine(OX_Context* context);
    void drawPreviews(OX_Context* context);
    void drawPreview(OX_Context* context, int32_t slot);
    void useColour(OX_Context* context, int32_t slot, uint32_t fallback);
    float positionAt(float x) const;
    bool present(int32_t slot) const { return (positions[slot].flags & UnoSpline::CP_PRESENT) != 0; }

    uint8_t descriptor[UNO_CurveSelect::kDescriptorSize];
    UnoSpline::CurvePosition positions[UNO_CurveSelect::kMaxSlots] = {};
    float snapshot[UNO_CurveSelect::kMaxSlots] = {};
    vec2 dots[UNO_CurveSelect::kMaxSlots] = {};
    OX_Rect previews[UNO_CurveSelect::kMaxSlots] = {};
    float targetX[UNO_CurveSelect::kMaxSlots] = {};
    float targetW[UNO_CurveSelect::kMaxSlots] = {};
    int32_t dirty[UNO_CurveSelect::kMaxSlots] = {};
    std::vector<std::vector<vec2>> polylines;
    std::vector<float> legendX;
    int32_t numSlots = 2;
    int32_t selected = -1;
    int32_t front = 0;
    int32_t renderIndex = -1;
    int32_t renderCountdown = 0;
    bool dragFromPreview = false;
    bool frontEnlarged = false;
    vec2 mouseDownPoint{0, 0};
    vec2 leftEnd{0, 0}, rightEnd{0, 0};
    float lineX = 0, lineTop = 0, lineWidth = 0, lineHeight = 0, midY = 0;
};

#pragma once
// OX_View_SegmentEnvelope ("SegmentEnvelope"): the editor of a segment
// envelope, 32 substeps grouped as 8 steps of 4. Every substep marked active
// starts a segment running to the next start inside its step; a segment has
// a shape (ramp, square, triangle), start and end levels, a curve and a
// ratchet. The whole envelope is one 904-byte data block on port 0.
//
// A second envelope view can be linked as the magnifier of a main view: it
// shows the step of the main view's selected segment across its width (the
// neighbouring steps peek in at the margins) and edits the main view's own
// block. Either side going away unbinds the other completely.
//
// Blocks shorter than 904 bytes are refused; the ratchet is read clamped to
// 1..4 (non-finite as 1) so a segment never needs more than 8 pieces.
//
// Threads: [main thread] only.
#include <cstdint>
#include <vector>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/graphics/OX_SplineArray.h"

struct SegmentEnvelopeData {
    static constexpr int32_t kSubsteps = 32;
    int32_t reserved0[2];
    int32_t shape[kSubsteps];   // 0 ramp, 1 square, 2 triangle (others draw as a ramp)
    int32_t active[kSubsteps];  // > 0: a segment starts here
    float curve[kSubsteps];     // -1..1
    float endLevel[kSubsteps];  // 0..1
    float startLevel[kSubsteps];
    float ratchet[kSubsteps];   // 1..4
    float reserved1[kSubsteps];
};
static_assert(sizeof(SegmentEnvelopeData) == 904, "the engine's envelope block is 904 bytes");

class OX_View_SegmentEnvelope : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum Part : int32_t { kNone = 0, kStartHandle = 1, kEndHandle = 2, kShapeTool = 4, kCurveTool = 5,
                          kRatchetTool = 6, kScrub = 7 };
    enum Colour : int32_t { kBackground = 0, kBorder, kSeglineLeft, kSeglineRight, kLine, kLineSelected, kFill,
                            kTool, kToolSelected };
    static constexpr int32_t kShapeMenuKind = 5;
    static constexpr int32_t kMagnifierMenuKind = 16;

    OX_View_SegmentEnvelope(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_SegmentEnvelope() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void setParameterValue(int32_t port, const void* value) override;
    void listenerValueChanged(int32_t slot, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool wantsMouseMoved() override;
    void mouseMoved(const vec2* previous, const vec2* current) override;
    void mouseExited() override;
    bool handleKeyEvent(int32_t key, uint32_t modifiers) override;
    void timer() override {}
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    bool acceptsKeyValueControl() override { return true; }
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool popup) override;
    virtual void showValueStatus(const char* label, float value);

    // Shape of a segment as Bezier pieces in unit coordinates (x across the
    // segment, y = level); at most 32 pieces.
    static std::vector<BezierSegment> buildSegmentShape(int32_t shape, float startLevel, float endLevel, float curve,
                                                        float ratchet);
    // Eight outline points of the bevelled background inside `rect`.
    static std::vector<vec2> hexagonPoints(const OX_Rect& rect, float clipPercent);
    // The ratchet as drawn: 1..4, non-finite values as 1.
    static float usableRatchet(float ratchet);

    // Geometry shared by drawing and hit-testing (absolute coordinates).
    float substepWidth() const;
    OX_Rect segmentRect(int32_t substep, int32_t* length) const;
    OX_Rect toolRect(int32_t substep, int32_t tool) const;
    int32_t hitTest(int32_t substep, vec2 point) const;
    int32_t segmentAt(vec2 point) const;
    int32_t segmentLength(int32_t substep) const;
    bool isSegmentStart(int32_t substep) const;

    // Magnifier link: called on the magnifier.
    void setMagnifyStep(OX_View_SegmentEnvelope* main, int32_t step);
    void moveMagnifier(int32_t substep);
    void setMagnifier(OX_View_SegmentEnvelope* view);
    void applyUsageProfile();
    void refreshShapeListeners();

    SegmentEnvelopeData& envelope() { return *data; }
    const SegmentEnvelopeData& ownEnvelope() const { return ownData; }
    OX_View_SegmentEnvelope* getMagnifier() const { return magnifier; }
    OX_View_SegmentEnvelope* getMainView() const { return mainView; }
    int32_t getMagnifyStep() const { return magnifyStep; }
    int32_t getSelectedSegment() const { return selectedSegment; }
    void setSelectedSegment(int32_t s) { selectedSegment = s; }
    int32_t getHoverSegment() const { return hoverSegment; }
    int32_t getDragPart() const { return dragPart; }
    void setUsageProfile(int32_t profile) { usageProfile = profile; applyUsageProfile(); }
    void setHexagonClip(float percent) { hexagonClip = percent; }

private:
    void unbindMagnifier();
    void unlinkMainView();
    void sendEnvelope();
    void redrawLinked();
    void drawSegment(OX_Context* context, int32_t substep, const std::vector<vec2>& clip);
    void drawTools(OX_Context* context, int32_t substep);
    bool useColour(OX_Context* context, int32_t slot);
    int32_t dragTarget(float x) const;
    int32_t searchSegment(vec2 point, bool xOnly) const;
    void pushUndoOnce();
    const OX_parameter* envelopeParameter() { return getPort(0) ? getPort(0)->parameter : nullptr; }

    SegmentEnvelopeData ownData{};
    SegmentEnvelopeData* data = &ownData;
    bool updatingListeners = false;
    int32_t hoverSegment = -1;
    int32_t selectedSegment = -1;
    int32_t hoverPart = 0;
    int32_t dragPart = 0;
    int32_t pressSegment = -1;
    bool followPointer = false;
    bool invertCurveDrag = false;
    float dragStartValue = 0;
    int32_t pressShape = 0;
    int32_t magnifyStep = -1;
    vec2 pressPoint{0, 0};
    int32_t usageProfile = 2;
    float handleWidth = 20;
    float handleHeight = 10;
    float toolSize = 10;
    bool hoverHighlight = false, levelHandles = true, hoverTools = true, toolColumn = true;
    bool levelDragFollows = true, emptyDragCurve = false, contextMenuShapes = false, wheelRatchet = false,
         contextDragRatchet = false, wheelShape = false;
    OX_View_SegmentEnvelope* magnifier = nullptr;
    OX_View_SegmentEnvelope* mainView = nullptr;
    float magnifyInset = 40;
    float hexagonClip = 0;
};

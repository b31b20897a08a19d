#pragma once
// OX_View_MultiStage ("MultiStage"): shows and edits up to eight multi-stage
// envelopes. Each envelope is one 560-byte data block in the engine (the MSEG
// block below): up to 32 curved segments between up to 33 points and a loop
// region between two of the points. The control keeps a local copy of every
// bound block, draws the current envelope over the shaded other active ones,
// shows the play position read from a "Phase" read-out and sends the whole
// block back after every edit.
//
// Received blocks are checked before use: the segment count is kept in 0..32
// and both loop marks in 0..count, so no later index can leave the point
// array, whatever the engine or a stored patch holds.
//
// Editing (OX_View_MultiStageEdit.cpp): drag-mode icons, loop markers in the
// top band, point move / paint / erase / insert, segment bending, pan and
// zoom, the point menu and the main menu with a process-wide copy buffer.
//
// Threads: [main thread] only. The copy buffer relies on every editor running
// on the one main thread and is not locked.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_Colour;
struct BezierSegment;

// One point of an envelope; the curve fields shape the segment that starts
// here.
struct OX_MSEGPoint {
    float time;    // units, 0..128
    float level;   // 0..1
    float sCurve;  // -1..1
    float bend;    // -1..1
};
static_assert(sizeof(OX_MSEGPoint) == 16);

// The block exchanged whole with the engine (little-endian).
struct OX_MSEGEnvelope {
    uint32_t reserved0;
    int32_t numSegments;
    int32_t loopStart;
    int32_t loopEnd;
    uint32_t snapWord;  // bits 0-2 drag mode, 8-14 unit snap, 16-22 value snap
    uint8_t reserved20[12];
    OX_MSEGPoint points[33];
};
static_assert(sizeof(OX_MSEGEnvelope) == 560);

class OX_View_MultiStage : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kEnvelopes = 8;
    static constexpr int32_t kMaxSegments = 32;
    static constexpr int32_t kBlockBytes = 560;
    static constexpr float kMaxTime = 128.0f;
    static constexpr int32_t kMsgModulatorActivity = 36;
    // Mouse modes.
    enum Mode : int32_t { kIdle = 0, kMovePoint = 1, kPanZoom = 2, kBend = 3, kPaint = 4, kErase = 5,
                          kLoopStart = 6, kLoopEnd = 7 };
    // Menu commands; item ids are (command << 16) | 5.
    enum Command : int32_t { kCopy = 1, kPaste = 2, kHalf = 10, kDouble = 11, kUpsideDown = 12, kUnitSnap = 20,
                             kValueSnap = 21, kQuantise = 22, kUnitSpacing = 23, kEvenSpacing = 24, kPointer = 25,
                             kRemovePoint = 30, kSetLoopStart = 31, kSetLoopEnd = 32 };
    static constexpr int32_t itemId(int32_t command) { return (command << 16) | 5; }

    OX_View_MultiStage(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t, uint32_t) override {}
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void timer() override;
    void draw(OX_Context* context) override;
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;
    virtual void applyDrag(const vec2* point, bool send);

    // Envelope k's ports, and the envelope of an MSEG port (0 for others).
    static int32_t msegPort(int32_t envelope);
    static int32_t phasePort(int32_t envelope);
    static int32_t getMSEGFromPort(int32_t port);
    // The Bezier control points of a segment from p0 to p1 shaped by
    // (sCurve, bend): the thirds moved toward the corners. The mapping to the
    // screen is affine, so this serves data and screen space alike. False
    // when the segment counts as straight.
    static bool segmentControls(vec2 p0, vec2 p1, float sCurve, float bend, vec2* c1, vec2* c2);
    // Empties the process-wide copy buffer.
    static void clearCopyBuffer();

    // Geometry: the plot rectangle and the time/level mapping.
    OX_Rect plotRect() const;
    float timeToX(float t) const;
    float xToTime(float x) const;
    float levelToY(float v) const;
    float yToLevel(float y) const;

    // Edits of the current envelope (no send).
    void insertPoint(float time, float level);
    void removePoint(int32_t index);
    void zoomToFit();

    // Read-outs for tests.
    const OX_MSEGEnvelope& envelope(int32_t k) const { return blocks[k < 0 || k >= kEnvelopes ? 0 : k]; }
    OX_MSEGEnvelope& currentBlock() { return blocks[currentEnvelope]; }
    int32_t getCurrentEnvelope() const { return currentEnvelope; }
    int32_t getDragMode() const { return dragMode; }
    float getUnitSnap() const { return unitSnap; }
    float getValueSnap() const { return valueSnap; }
    int32_t getPointerMode() const { return pointerMode; }
    float getLastPhase() const { return lastPhase; }
    int32_t getMouseMode() const { return mouseMode; }
    int32_t getSelectedPoint() const { return selectedPoint; }
    int32_t getHitSegment() const { return hitSegment; }
    float getViewLength() const { return viewLength; }
    float getViewStart() const { return viewStart; }
    float getZoomLength() const { return zoomLength; }
    float getZoomStart() const { return zoomStart; }
    int32_t isSourceActive(int32_t k) const { return k >= 0 && k < kEnvelopes ? sourceActive[k] : 0; }

private:
    // The segment count of the current envelope, always inside the arrays.
    int32_t segments() const;
    bool msegConnected(int32_t envelope);
    void readSnapWord();
    void writeSnapWord();
    void sendBlock();
    void deriveView();
    int32_t nearestPoint(float x, float y, float* dx, float* dy) const;
    int32_t hitTestSegment(float x, float y);
    bool showPointMenu(const vec2* point);
    bool showMainMenu(const vec2* point);
    void runCommand(int32_t command, const float* value);
    // Drawing helpers; segment j (0..31) of an envelope on the screen.
    BezierSegment screenSegment(const OX_MSEGEnvelope& env, int32_t j) const;
    void drawEnvelope(OX_Context* context, const OX_MSEGEnvelope& env, int32_t n, OX_Colour* colour, bool current);
    void drawIcon(OX_Context* context, int32_t k, float alpha);

    OX_MSEGEnvelope blocks[kEnvelopes] = {};
    int32_t sourceActive[kEnvelopes] = {};
    OX_Rect hitBox{};
    OX_Rect iconRects[3] = {};
    bool iconRecorded[3] = {};
    float alphaIconOff = 100;
    float lineWidth = 1;
    float dotSize = 5;
    int32_t dotShape = 0;
    int32_t layerOffset = 0;
    float viewLength = 16;
    float viewStart = 0;
    float zoomLength = 16;
    float zoomStart = 0;
    float unitSnap = 0;
    float valueSnap = 0;
    int32_t dragMode = 1;
    int32_t pointerMode = 1;
    float lastPhase = -1;
    int32_t currentEnvelope = 0;
    // Editing state.
    int32_t selectedPoint = -1;
    int32_t hitSegment = -1;
    int32_t mouseMode = kIdle;
    float grabDx = 0, grabDy = 0;
    bool snapOff = false;
    bool allSegments = false;
    float curveA = 0, curveB = 0;
    bool didChange = false;
    vec2 downPoint{};
    vec2 lastPoint{};
    vec2 downWindow{};
};

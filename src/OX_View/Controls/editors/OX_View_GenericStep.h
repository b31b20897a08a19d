#pragma once
// OX_View_GenericStep ("GenericStep"): shows and edits a row of up to 128
// step values in -1..1 held by one data-block parameter (the step block: 32-bit
// floats, step 0 first, no header). Besides the steps it shows the play step
// of a read-out parameter, or, in its wave display, a running wave's phase and
// value as a vertical bar with a fading trail.
//
// Editing (OX_View_GenericStepMouse.cpp): freehand drawing, straight lines
// (Option), the modifier-draw tools Erase/Scale/Shift/Warp/Fine (Command),
// range selection (Shift). The context menu (OX_View_GenericStepMenu.cpp)
// copies and pastes whole rows through a process-wide clipboard, fills
// shapes, resynthesises the row from its harmonics and transforms it.
//
// Every edit changes the control's own copy and sends the whole copy.
//
// Threads: [main thread] only. The process-wide state (the tool choice, the
// step clipboard, the GUI random generator) relies on every editor running on
// the one main thread and is not locked.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_GenericStep : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kMaxSteps = 128;
    static constexpr int32_t kMaxBlockBytes = kMaxSteps * 4;
    static constexpr int32_t kStepCounts = 18;
    // The counts an index-mode "NumSteps" value selects.
    static const int32_t stepCountTable[kStepCounts];
    enum Port : int32_t { kSteps = 0, kMeter = 1, kNumSteps = 2, kStepMode = 3, kWaveMode = 4, kWaveVal = 5 };
    enum DragMode : int32_t { kNoDrag = -1, kDraw = 0, kLine = 1, kModifierDraw = 2, kSelect = 3, kDeselect = 4 };
    enum Tool : int32_t { kErase = 0, kScale = 1, kShift = 2, kWarp = 3, kFine = 4 };

    OX_View_GenericStep(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void sendParameterValue(int32_t port, const void* value) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool wantsMouseMoved() override;
    void mouseMoved(const vec2* previous, const vec2* current) override;
    void mouseExited() override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    bool performEditMenu(const vec2* point, bool asPopup) override;

    // Builds the context menu, shows it at the point and answers its result.
    bool performContextMenu(const vec2* point, uint32_t modifiers);

    // The process-wide tool of Command drags (0 Erase .. 4 Fine).
    static int32_t getModifierDrawMode();
    static void setModifierDrawMode(int32_t mode);
    // The source of random phases for "Spectralize" (any uniform
    // non-negative integers); null restores the standard one.
    using RandomSource = int (*)();
    static void setResynthesisRandomSource(RandomSource source);
    // Empties the process-wide step clipboard.
    static void clearStepClipboard();

    // Read-outs for tests.
    float getStep(int32_t i) const { return i >= 0 && i < kMaxSteps ? steps[i] : 0.0f; }
    void setStepLocal(int32_t i, float v) {
        if (i >= 0 && i < kMaxSteps) steps[i] = v;
    }
    int32_t getStepCount() const { return stepCount; }
    bool isStepCountIndex() const { return stepCountIsIndex; }
    int32_t getPlayStep() const { return playStep; }
    int32_t getStepMode() const { return stepMode; }
    int32_t getHoverStep() const { return hoverStep; }
    int32_t getWaveMode() const { return waveMode; }
    bool isSelectionMode() const { return selectionMode; }
    using OX_ViewControl::isSelected;
    bool isSelected(int32_t i) const { return i >= 0 && i < kMaxSteps && selected[i] != 0; }
    void setSelected(int32_t i, bool on) {
        if (i >= 0 && i < kMaxSteps) selected[i] = on ? 1 : 0;
    }
    void setSelectionMode(bool on) { selectionMode = on; }
    // Units per step of the inner rectangle: whole units while a step gets
    // kWholeStepUnits or more, else the exact share of the width.
    float currentStepWidth() const;
    static constexpr float kWholeStepUnits = 3.0f;
    // Steps far enough apart to draw each one's dot.
    bool hasRoomForDots() const;
    OX_Rect getInnerRect() const;

private:
    // Step display or wave display: the steps need a bound block and a
    // wave mode other than 0.
    bool showsSteps() const;
    void showStepStatus(int32_t step);
    int32_t stepAt(float x) const;
    int32_t clampedStepAt(float x) const;
    float valueAt(float y) const;
    void sendSteps();
    void prepareWorkbench();
    void commitWorkbench();
    void warpWorkbench(int32_t j, float v);
    void shiftWorkbench(int32_t j, float v);
    // Menu actions (OX_View_GenericStepMenu.cpp).
    void pushStepUndo();
    void keepUnselected();
    void finishValueAction();
    void applyShape(int32_t shape);
    void resynthesize();
    void normalize(bool unipolar);
    void straighten();
    void chooseStepCount(int32_t index);
    // Drawing (OX_View_GenericStep.cpp).
    void drawDot(OX_Context* context, int32_t i, float x, float y);
    void drawStaircase(OX_Context* context, const OX_Rect& inner, float yc);
    void drawPolyline(OX_Context* context, const OX_Rect& inner, float yc);
    void drawBars(OX_Context* context, const OX_Rect& inner, float yc);
    void drawDots(OX_Context* context, const OX_Rect& inner, float stepWidth);
    void drawWave(OX_Context* context);
    float stepY(const OX_Rect& inner, int32_t i) const;

    OX_Rect innerRect{};
    float steps[kMaxSteps] = {};
    float backupSteps[kMaxSteps] = {};
    int32_t selected[kMaxSteps] = {};
    float workbenchOut[kMaxSteps] = {};
    float workbenchIn[kMaxSteps] = {};
    int32_t workbenchCount = 0;
    bool selectionMode = false;
    bool pendingClick = true;
    int32_t stepCount = 16;
    bool stepCountIsIndex = false;
    int32_t playStep = 0;
    int32_t grabbedStep = -1;
    vec2 pressPoint{};
    int32_t pressStep = 0;
    int32_t lastStep = 0;
    float lastValue = 0.0f;
    int32_t stepMode = 2;
    int32_t dragMode = kDraw;
    int32_t hoverStep = -1;
    int32_t waveMode = 1;
    float wavePhase = 0.0f;
    float waveValue = 0.0f;
    float trailY[8] = {};
    float trailX[8] = {};
    float lineWidth = 1.0f;
    float dotSize = 5.0f;
    int32_t dotShape = 0;
    int32_t waveHoldTicks = 60;
    int32_t waveStillTicks = 0;
    // A Shift or Warp drag logs its workbench lines once per gesture.
    bool workbenchLogged = false;
};

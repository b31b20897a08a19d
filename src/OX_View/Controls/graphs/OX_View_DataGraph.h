#pragma once
// OX_View_DataGraph ("DataGraph"): shows engine data as a graph: up to four
// curves sent as one curve block, an oscilloscope trace of 512 level bytes,
// a live analyser of a transform block, or a cloud of x/y points.
//
// Every block is engine data read while the engine may write it, and its
// header is untrusted: each calculation copies the block once (at most the
// parameter's byte size), checks counts and offsets on that copy, logs the
// first failure of a control and draws nothing new for it.
//
// Files: OX_View_DataGraph.cpp (class, ports, properties, graph mode, timer,
// drawing, offscreen decay), OX_View_DataGraphPaths.cpp (curve, scope and
// point paths, band outlines), OX_View_DataGraphAnalyser.cpp (analyser).
//
// Threads: [main thread] only. The graph mode is one value for the process.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "OX_View/OX_FontControl.h"
#include "clipboard/OX_DragDrop.h"

class OX_Context;
class OX_Graphic;
struct OX_PreferenceDescriptor;

class OX_View_DataGraph : public OX_FontControl, public OX_DragDrop::Receiver {
public:
    static const char kTypeName[];
    enum GraphType : int32_t {
        GraphType_NoGraph = 0,
        GraphType_HorizontalPath = 1,
        GraphType_ScopeMinMax = 2,
        GraphType_AnalyserSpectrum2048 = 3,
        GraphType_PointCloud = 4,
    };
    enum Port : int32_t {
        kPortValue = 0,
        kPortScope = 1,
        kPortDoUpdate = 2,
        kPortSpectrum = 3,
        kPortBlur = 4,
        kPortMeterOn = 5,
        kPortPoints = 6,
        kPortMeterOff = 7,
        kPortScopeSource1 = 8,
        kPortWheel = 12,
        kPortGridYLevel = 13,
        kPortSamplePath = 14,
        kNumPorts = 15,
    };
    enum Colour : int32_t { kBackground = 0, kBorder, kValue, kValue2, kMarks, kGrid, kValue3, kValue4 };
    enum PathKind : int32_t { kDots = 0, kPolylines = 1, kOutlines = 2 };
    static constexpr int32_t kMaxPoints = 32768;
    static constexpr int32_t kMaxCurves = 4;
    static constexpr int32_t kMaxColumns = 1024;
    static constexpr int32_t kLabelSlots = 32;  // labels and the end marker
    static constexpr int32_t kCurveHeaderBytes = 384;
    static constexpr int32_t kScopeBytes = 512;
    static constexpr int32_t kSpectrumBytes = 32840;
    static constexpr int32_t kSpectrumValues = 8192;
    static constexpr int32_t kSpectrumNameOffset = 32776;
    static constexpr float kSeparator = -10000.0f;
    static constexpr float kAbsentCurve = -10000.0f;
    static constexpr int32_t kIdleTicks = 120;
    static constexpr int32_t kPeakHoldCalculations = 200;
    static constexpr float kMiterLimit = 3.0f;

    // The process-wide graph mode: 0 "eco", 1 "fast", 2 "glow", 3 "fire",
    // 4 "wind", 11 "glow" with "Glow Function" 1.
    static int32_t graphMode;
    static const OX_String32 graphModeNames[6];

    OX_View_DataGraph(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_DataGraph() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    const void* getPortValue(int32_t port) override;
    bool wantsMouseMoved() override { return true; }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseMoved(const vec2* previous, const vec2* current) override;
    void mouseExited() override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool canAcceptSourceDrop(int32_t kind, const char* name, void* info) override;
    void applySourceDrop(int32_t kind, const char* name, void* info) override;
    void timer() override;
    void draw(OX_Context* context) override;
    void boundsChanged() override;
    void getPreferenceDescriptors(std::vector<OX_PreferenceDescriptor*>& out) override;
    void notifyPreferenceChanged(const char* name, const char* value) override;
    bool listensToPreference(const char* name) override;

    // Reads "DataGraph"/"Graph Mode" into graphMode; returns the mode.
    int32_t readGraphMode();
    // The shared "Graph Mode" record (one for the process lifetime).
    static OX_PreferenceDescriptor* graphModeDeclaration();

    // ---- Paths (OX_View_DataGraphPaths.cpp, OX_View_DataGraphAnalyser.cpp)
    void calculatePath();
    void calculateHorizontalPath();
    void calculateScopePath();
    void calculatePointCloud();
    void calculateSpectrumPath();
    // A closed band of `lineWidth` around the polyline (left side, then the
    // right side back); fewer than three points give nothing.
    static void strokeOutline(const std::vector<vec2>& in, std::vector<vec2>& out, int32_t offsetFunction,
                              float lineWidth, float depth);
    // The same for a band curve whose even points form one edge and odd
    // points the other; fewer than six points give nothing.
    static void strokeOutlineDecimated(const std::vector<vec2>& in, std::vector<vec2>& out, int32_t offsetFunction,
                                       float lineWidth, float depth);
    // 20 log10(v) by a quadratic fit on the float's exponent and mantissa;
    // -160 below 1e-8.
    static float fastDb(float v);

    // ---- Grids and overlays (OX_View_DataGraphOverlays.cpp)
    void drawGrid(OX_Context* context);
    void drawFrequencyLabel(OX_Context* context, const char* text, const OX_Rect& b, int32_t column, int32_t labelRow);
    void drawCurveScale(OX_Context* context, int32_t curve, float hi, float lo);
    // The curve names, meter line, peak markers and hover box above the
    // curves (named apart from the base's lock overlay, which the tree
    // walk draws on its own).
    void drawGraphOverlays(OX_Context* context);
    void drawHoverCallout(OX_Context* context, const OX_Rect& b);
    // The dB label texts from the top down ("+24" .. "-18" for 48 dB); the
    // ninth level gets none.
    static void dbLabel(char out[16], float level);
    // The analyser's label of a frequency: "999", "1.5k"; empty outside 0..20000.
    static void frequencyLabel(char out[16], float frequency);
    // Where a peak marker of curve `curve` lies; false when it has none
    // (no frequency curve, outside the range, or not a number).
    bool markerPosition(int32_t curve, vec2 marker, vec2* out);
    void snapPeakMarkers();

    // ---- Hover, markers, menus and drops (OX_View_DataGraphInput.cpp)
    vec2 analyseHover(vec2 point, int32_t* curve = nullptr);
    bool performContextMenu(const vec2* point, uint32_t modifiers);
    // The text "Copy Peaks" puts on the clipboard; empty when there are no
    // peaks.
    std::string peaksText();
    void copyPeaksToClipboard();
    void assignScopeSource(int32_t index);
    // Wave files dropped onto the graph go to "Sample Path"; a path longer
    // than the parameter holds is refused (logged), never cut.
    void dragEntered(OX_DragDrop::Session&) override {}
    OX_DragDrop::DropStatus validateDrop(OX_DragDrop::Session& session) override;
    void dragExited(OX_DragDrop::Session& session) override;
    bool performDrop(OX_DragDrop::Session& session) override;
    static constexpr size_t kMaxSamplePathBytes = 510;
    // 2-based logarithm by a quadratic fit on the float's mantissa.
    static float fastLog2(float x);
    float frequencyAt(float x) const;
    float levelAt(int32_t curve, float y) const;

    // ---- Drawing
    void rebuildOffscreen();
    void drawLines(OX_Context* context);
    void drawOutlines(OX_Context* context);
    // Decays the kept image as the current graph mode does: the per-pixel
    // fade (or the wind's shift), then the mode's smear.
    void decayOffscreen();
    void fadeKeptImage();
    bool drawsDirectly() const;
    OX_Context* getOffscreen() const { return offscreenContext; }

    // ---- Properties
    float minDb = -24, rangeDb = 48;
    float minFrequency = 50, maxFrequency = 21000;
    float lineWidthGraph = 1, lineWidthNormal = 1, lineWidthThick = 1;
    int32_t redrawsBeforeStandby = 5;
    int32_t polygonLine = 0;
    int32_t offsetFunction = 0;
    float offsetFunctionDepth = 0;
    float polyXOffset = 0, polyYOffset = 1.2f;
    float averageFactor = 7;
    float xResolution = 0.1f;
    int32_t labelPosition = 0;
    float hexagonClip = 0;
    int32_t glowFunction = 0;
    int32_t screen = 0;
    float pointThreshold = 5;
    float pointRadius = 2.5f;

    // ---- Labels and curve header
    int32_t labelCount = 1;
    float labelFrequency[kLabelSlots] = {};
    int32_t labelColumn[kLabelSlots] = {};
    float axisValues[kMaxCurves] = {};
    char graphCaption[64] = {};
    float curveOffset[kMaxCurves] = {};
    float curveScale[kMaxCurves] = {};
    float curveLength[kMaxCurves] = {};
    char curveNames[kMaxCurves][32] = {};
    int32_t numCurves = 1;
    uint8_t logFrequencyAxis = 0, frequencyAxis = 0;
    int32_t gridYLevel = 1;
    int32_t graphType = GraphType_NoGraph;

    // ---- Redraw control
    int32_t redrawCountdown = 0;
    float lastDoUpdate = 0.111f;
    int32_t redrawsLeft = 0;
    int32_t updateActive = 0;
    int32_t idleCountdown = 0;
    int32_t redrawCount = 0;  // redraws the timer asked for (standby is tested by it)

    float levelTable[256] = {};
    float meterOn = 0, meterOff = 0;
    int32_t meterOnIndex = 0, meterOffIndex = 0;
    float spectrumLevel[kMaxColumns] = {};
    float spectrumPeak[kMaxColumns] = {};
    int32_t spectrumPeakAge[kMaxColumns] = {};
    int32_t productFlag = 0;
    float blurAmount = 100;

    // ---- Paths
    int32_t pathCount[kMaxCurves] = {};
    int32_t pathStart[kMaxCurves] = {};
    float pathMinY[kMaxCurves] = {};
    float pathMaxY[kMaxCurves] = {};
    std::vector<vec2> points;  // kMaxPoints entries
    int32_t pathKind = kPolylines;
    uint8_t needsData = 1;
    char spectrumName[64] = {};
    std::vector<vec2> curvePoints[kMaxCurves];
    std::vector<vec2> peakMarkers[kMaxCurves];
    std::vector<std::array<char, 32>> scopeSourceNames;

    // ---- Hover and markers
    enum HoverMode : int32_t { kHoverPeaks = 0, kHoverClosest = 1 };
    int32_t hoverMode = kHoverPeaks;
    vec2 hoverPoint{-1, -1};
    int32_t hoverCurve = -1;
    int32_t peakEditMode = 0;  // 0 none, 1 marking, 2 erasing
    struct HoverCallout {
        vec2 anchor{-1, -1};
        char hoverFrequencyText[32] = {};
        char hoverMaxText[32] = {};
        char hoverLevelText[32] = {};
        char hoverMaxLevelText[32] = {};
        OX_Rect box;
    } hoverCallout;
    int32_t scopeSourceCursor = 0;

private:
    // One copy of the block bound to `port`: at most the parameter's size and
    // `cap` bytes; false (copy emptied) without a parameter, block or room.
    bool copyBlock(int32_t port, size_t cap, size_t minimum);
    // Logs the first bad block of this control.
    void reportBadBlock(const char* what);
    // Appends a point when the buffer has room; false when it is full.
    bool put(int32_t& index, vec2 p);
    bool putSeparator(int32_t& index) { return put(index, vec2{kSeparator, kSeparator}); }
    // Starts band curve k at `index`: the columns that fit the buffer, or 0
    // (with the separator written) for an absent curve or a full buffer.
    int32_t beginBand(int32_t k, int32_t& index, const float* v, int32_t columns);
    void plainStyle(const float* values, int32_t curves, int32_t n, vec2 origin, float W, float H);
    void envelopeStyle(const float* values, int32_t curves, int32_t n, vec2 origin, float W, float H);
    void minMaxStyle(const float* values, int32_t curves, int32_t n, vec2 origin, float W, float H);
    void stemStyle(const float* values, int32_t curves, int32_t n, vec2 origin, float W, float H);
    void outlineStyle(const uint8_t* block, const float* values, int32_t curves, int32_t n, vec2 origin, float W,
                      float H);
    vec2 pathOrigin() const;
    float readPortValue(int32_t port, bool* ok);
    void readMeter(int32_t port, float& target, bool& force);
    void redrawFromTimer();

    OX_Context* offscreenContext = nullptr;
    OX_Context* alphaMaskContext = nullptr;
    OX_Graphic* alphaMaskGraphic = nullptr;
    std::vector<uint8_t> blockCopy;
    std::vector<vec2> work, outline;
    int32_t pathEnd = 0;  // buffer index after the last sub-path of a calculation
    bool badBlockLogged = false;
    float portValue = 0;
};

#pragma once
// OX_View_GenericEQ_View ("GenericEQ_View"): shows and edits a parametric
// equaliser or formant filter of up to eight bands. The band layout (how
// many bands, which filter kind each band is) comes from the names of the
// "EQ Mode" parameter's values; the static band values (ports 0-24) are
// drawn as band shapes and a summed response, the meter values (ports
// 25-49) as a second response that follows the engine.
//
// Band shapes are morphs between the frames of the skin's animated band
// graphics ("Peaking (SVG-Anim)" ...). Without frames a band is drawn with
// an analytic shape instead. Frames reach the control through a frame
// reader installed by the library that knows the skin's vector graphics;
// without a reader every source is empty and the analytic shapes draw.
//
// Sources: OX_View_GenericEQ_View.cpp (model, layouts, formants),
// OX_View_GenericEQDraw.cpp (drawing), OX_View_GenericEQEdit.cpp (mouse
// and menus), OX_View_GenericEQShapes.cpp (band shapes).
//
// Threads: [main thread] only; the copy buffer is shared by every instance
// of the process and touched only from the GUI thread.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/OX_FontControl.h"
#include "ObjectLibrary/OX_UnorderedSpline_Morphing.h"
#include "spline/UnoSpline_Array.h"

class OX_View_GenericEQ_View : public OX_FontControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kMaxBands = 8;
    enum Port : int32_t {
        kPortFreq = 0,
        kPortGain = 8,
        kPortQ = 16,
        kPortOutputGain = 24,
        kPortFreqM = 25,
        kPortGainM = 33,
        kPortQM = 41,
        kPortOutputGainM = 49,
        kPortMode = 50,
        kPortActions = 51,
        kNumPorts = 52,
    };
    enum Kind : int32_t { kPeak = 0, kBandPass = 1, kLowShelf = 2, kLowPass = 3, kHighShelf = 4, kHighPass = 5 };
    enum Colour : int32_t {
        kBackground = 0,
        kBorder = 1,
        kValue = 2,
        kMeter = 3,
        kHandle1 = 4,
        kHandleOutline = 12,
        kHandleText = 13,
        kFill1 = 14,
        kOutline1 = 22,
        kNeutralLine = 30,
        kGainHandle = 31,
        kNumColours = 32,
    };
    // Graphic slots: 0 the background, 1..4 the band shape sources.
    enum Source : int32_t { kPeaking = 1, kShelving = 2, kBandpassSource = 3, kHighpassSource = 4 };
    static constexpr int32_t kCopyCount = 25;

    class FilterConfiguration {
    public:
        virtual ~FilterConfiguration() = default;
        int32_t id = 0;
        std::vector<int32_t> kinds;
        int32_t bandCount = 0;
        bool bandpassFamily = false;
    };

    // The frames of one band-shape source: a curve per frame in the frame's
    // own coordinates, with the edge and peak level of each.
    struct ShapeStore {
        std::vector<UnoSpline::Array> frames;
        std::vector<float> edgeLevel;
        std::vector<float> peakLevel;
    };

    // Reads one frame of a band-shape graphic into a curve; false when the
    // frame is not a vector shape.
    using FrameReader = bool (*)(OX_Graphic* frame, UnoSpline::Array& out);
    static void setFrameReader(FrameReader reader);
    static FrameReader getFrameReader();

    OX_View_GenericEQ_View(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_GenericEQ_View() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    const void* getPortValue(int32_t port) override;
    void timer() override;
    void mouseWheel(int32_t, uint32_t) override {}
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool performEditMenu(const vec2* point, bool ownMenu) override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;

    // New virtual operations.
    virtual void showBandStatus(int32_t band);
    virtual void addPeakShape(vec2* points, int32_t count, float position, float gain, float q);
    virtual void addLowShelfShape(vec2* points, int32_t count, float position, float gain, float q);
    virtual void addHighShelfShape(vec2* points, int32_t count, float position, float gain, float q);
    virtual void addLowPassShape(vec2* points, int32_t count, float position, float gain, float q);
    virtual void addHighPassShape(vec2* points, int32_t count, float position, float gain, float q);
    virtual void addBandPassShape(vec2* points, int32_t count, float position, float gain, float q);
    virtual void addAnalyticBandShape(vec2* points, int32_t count, int32_t kind, float position, float gain, float q);
    virtual void strokeSummedCurve(OX_Context* context);
    virtual void setEQMode(int32_t mode);
    virtual void fillFormantPresets();

    void buildFilterConfigurations();
    void addFilterConfigurationForName(int32_t id, const char* name);
    void applyFormantPreset(const char* name);

    // Band shapes.
    bool makeSpline(int32_t band, bool meter);
    void loadBandShapes();
    // Steps 2.2-3 of loading for one source: edge points, merge, levels.
    // Frames with fewer than 3 points or without a level difference are
    // dropped with a log line.
    void setSourceFrames(int32_t source, std::vector<UnoSpline::Array> curves);
    // The two frames a Q (0..100) morphs between among `count` frames.
    static void framePair(int32_t count, float q, int32_t* first, int32_t* second, float* fraction);

    // Drawing helpers.
    bool drawBand(OX_Context* context, int32_t band, bool meter);
    void drawBandFallback(OX_Context* context, int32_t band, vec2* buffer, int32_t count, const OX_Rect& area,
                          float leftX, float baselineY);
    void drawHandle(OX_Context* context, int32_t band, float centreOffset);
    void drawGainHandle(OX_Context* context, float centreOffset);

    // The fast base-2 logarithm of the formant conversion (exact at powers of two).
    static float fastLog2(float x);
    // 2^x with the cubic approximation of the fractional part.
    static float fastPow2(float x);
    // The status text of a band: "3.00 dB @ 1.76 kHz" or "... @ 440 Hz".
    static std::string bandStatusText(float freq, float gain);

    // State read by tests and the drawing.
    int32_t getBandCount() const { return bandCount; }
    const int32_t* getBandKinds() const { return bandKinds; }
    bool isBandpassFamily() const { return bandpassFamily; }
    int32_t getCurrentMode() const { return currentMode; }
    int32_t getPendingMode() const { return pendingMode; }
    int32_t getActiveBand() const { return activeBand; }
    bool areConfigurationsBuilt() const { return configurationsBuilt; }
    const std::vector<std::unique_ptr<FilterConfiguration>>& getConfigurations() const { return configurations; }
    float getCell(int32_t port) const;
    int32_t getResolution() const { return static_cast<int32_t>(responsePoints.size()); }
    const std::vector<vec2>& getResponsePoints() const { return responsePoints; }
    const UnoSpline::Array& getWorkCurve() const { return *work; }
    const ShapeStore& getShapeStore(int32_t source) const { return stores[source - 1]; }
    const std::map<std::string, std::vector<float>>& getFormants() const { return formants; }
    float getScaleX() const { return sx; }
    float getScaleY() const { return sy; }
    float left() const { return bounds.x + margin * sx; }
    float centreY() const { return bounds.y + (bounds.h - 1.0f) * 0.5f; }
    float baseline() const { return currentMode > 1 ? bounds.y + bounds.h - 10.0f : centreY(); }
    // Hit boxes of band k and of the output-gain handle.
    OX_Rect bandHitBox(int32_t band) const;
    OX_Rect gainHitBox() const;
    // Whether meter ports are polled (any of ports 25-48 bound).
    bool pollsMeters() const;

    // The alpha of a band outline: full for the active band; for the others
    // alpha x factor / luma, so darker outlines read as strongly, kept in
    // 0..1 (a black outline does not divide by zero).
    static float outlineAlpha(float red, float green, float blue, float alpha, bool active, float factor);

    // The process-wide copy buffer, for tests.
    static void resetCopyBuffer();

private:
    // The value cell of ports 0-49, null for the others.
    float* cell(int32_t port);
    void applyFallbackLayout();
    void updateScale();
    void ensureBuffers();
    void openContextMenu(const vec2& point, uint32_t modifiers);
    void sendValue(int32_t port, float value);
    void resetToDefault(int32_t port);
    int32_t hitBand(const vec2& point) const;
    bool hitGain(const vec2& point) const;
    void setOutlineColour(OX_Context* context, OX_Colour* colour, bool active);

    // Value cells.
    float freq[kMaxBands] = {};
    float gain[kMaxBands] = {};
    float q[kMaxBands] = {};
    float outputGain = 0;
    float freqM[kMaxBands] = {};
    float gainM[kMaxBands] = {};
    float qM[kMaxBands] = {};
    float outputGainM = 0;
    float startFreq[kMaxBands] = {};
    float startGain[kMaxBands] = {};
    float startQ[kMaxBands] = {};

    // Layout.
    int32_t bandKinds[6] = {2, 0, 0, 0, 0, 4};
    int32_t bandCount = 6;
    bool bandpassFamily = false;
    int32_t currentMode = -1;
    int32_t pendingMode = -1;
    bool configurationsBuilt = false;
    std::vector<std::unique_ptr<FilterConfiguration>> configurations;

    // Editing.
    int32_t activeBand = -1;
    bool qDrag = false;
    bool fine = false;
    bool allBands = false;
    vec2 dragStart{0, 0};
    float lastY = 0;

    // Formants.
    std::map<std::string, std::vector<float>> formants;
    bool formantsFilled = false;

    // Drawing.
    float sx = 1, sy = 1;
    float margin = 10;
    float resolution = 301;
    std::vector<vec2> responsePoints;
    std::vector<vec2> workPoints;
    std::vector<vec2> simplified;
    float handleW[kMaxBands] = {10, 10, 10, 10, 10, 10, 10, 10};
    float handleH[kMaxBands] = {10, 10, 10, 10, 10, 10, 10, 10};
    float meterLineWidth = 1.0f;
    float neutralLineWidth = 0.1f;
    float handleSize = 10.0f;
    float bandOutlineWidth = 0.1f;
    float handleInactiveAlpha = 0.5f;
    float bandOutlineAlpha = 0.5f;
    float handleHighlightAlpha = 0.1f;
    uint8_t bandOutlineCompleteEQ = 0;

    // Band shapes.
    ShapeStore stores[4];
    std::unique_ptr<UnoSpline::Array> work;
    std::unique_ptr<UnoSpline::UNO_MorphLogic::morphData> morphData;
    std::unique_ptr<UnoSpline::PointByPoint_Morph> morph;
};

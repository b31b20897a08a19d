#pragma once
// OX_View_SplineEQ ("SplineEQ_View"): the true magnitude response of four
// second-order equaliser bands (low shelf, two peaks, high shelf) on a
// logarithmic frequency axis from 20 Hz to 20 kHz and a decibel axis from
// -12 to +12 dB. Each band's response is filled against the zero line and
// the sum of all bands is drawn on top. Handles drag frequency and gain,
// the wheel over a hovered handle changes Q, a double-click resets a gain,
// and hovering shows the band's frequency.
//
// The responses are sampled at 202 positions per band and smoothed into one
// point per pixel column by the cubic-spline resampler.
//
// Ports: "Freq Band 1".."Freq Band 8", "Gain Band 1".., "Q Band 1"..,
// "Global Gain", "Snapshot Morph", "Morph Gain 1". The view keeps four band
// records: values on the ports of bands 5-8 have no band and are ignored.
//
// Threads: [main thread] only.
#include <cstdint>
#include <vector>

#include "OX_View/Controls/eq/CubicSpline.h"
#include "OX_View/OX_FontControl.h"

class OX_View_SplineEQ : public OX_FontControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kBands = 4;
    static constexpr int32_t kPortBands = 8;
    enum Port : int32_t {
        kPortFreq = 0,
        kPortGain = 8,
        kPortQ = 16,
        kPortGlobalGain = 24,
        kPortSnapshotMorph = 25,
        kPortMorphGain = 26,
        kNumPorts = 27,
    };
    enum Type : int32_t { kPeak = 0, kLowShelf = 2, kHighShelf = 4 };
    enum Colour : int32_t {
        kBackground = 0,
        kZeroLine = 1,
        kMixedCurve = 2,
        kHandle1 = 3,
        kCurve1 = 7,
        kFill1 = 11,
        kHoveredHandle1 = 15,
        kHoveredCurve1 = 19,
        kHoveredFill1 = 23,
        kNumColours = 27,
    };
    static constexpr float kSampleRate = 48000.0f;

    struct Band {
        int32_t type;
        float frequency;  // Hz
        float frequencyValue;
        float gain;  // dB
        float q;
        float qValue;  // 0..100
        int32_t index;
    };

    OX_View_SplineEQ(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    const void* getPortValue(int32_t) override { return nullptr; }
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool wantsMouseMoved() override { return true; }
    void mouseMoved(const vec2* previous, const vec2* current) override;
    void mouseExited() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;

    // One band's response in plot-relative points, one per pixel column;
    // appends the band's handle centre to the handle list.
    virtual void buildBandCurve(const Band& band, std::vector<vecT<float>>& out);

    // Axes (plot-relative x for frequencies, absolute y for gains).
    static float fastLog2(float x);
    float xOfFrequency(float hz) const;
    float frequencyOfX(float x) const;
    float yOfGain(float db) const;
    // Q from a port value 0..100 by the power law through Q 4 at 50.
    float qOfValue(float v) const;
    // The band's magnitude in dB at a frequency (its biquad at 48 kHz).
    float magnitudeDb(const Band& band, float hz) const;

    const Band& band(int32_t k) const { return bands[k]; }
    const OX_Rect& plot() const { return plotRect; }
    float getOffset() const { return offset; }
    int32_t getHovered() const { return hovered; }
    bool isDragging() const { return dragging; }
    const std::vector<vec2>& handles() const { return handleCentres; }
    const std::vector<std::vector<vecT<float>>>& curves() const { return bandCurves; }
    const std::vector<vecT<float>>& mixed() const { return mixedCurve; }

private:
    void updatePlot();
    int32_t handleAt(const vec2& point) const;
    void sendValue(int32_t port, float value) { ParameterValueSet(port, &value); }
    void drawLabel(OX_Context* context, vec2 centre);

    Band bands[kBands];
    float lowestFrequency = 20.0f, highestFrequency = 20000.0f;
    float minDb = -12.0f, maxDb = 12.0f;
    float minQ = 0.1f, maxQ = 12.0f;
    float handleRadius = 8.0f;
    float margin = 8.0f;
    OX_Rect plotRect;
    float offset = 0;
    float snapshotMorph = 0;
    std::vector<vec2> handleCentres;
    std::vector<std::vector<vecT<float>>> bandCurves;
    std::vector<vecT<float>> mixedCurve;
    std::vector<vecT<float>> samples;
    std::vector<vec2> drawPoints;
    int32_t dragged = -1;
    bool dragging = false;
    int32_t hovered = -1;
    bool hovering = false;
};

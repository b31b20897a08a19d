#pragma once
// The six-band view ("EQ6_View") and the four-band view ("EQView") and what
// they share (OX_View_BandEQ). Both show an equaliser as two polylines of 101 points
// built from simple band shapes, not from filter mathematics: the set-point
// curve (the values the user edits) and the meter curve (the engine's
// current, modulated values, polled on every timer tick). Frequencies are
// positions 0..100 across the plot (X = x + 10 + 2v), gains are drawn at two
// pixels per unit. Each band has a handle graphic; an output-gain handle
// sits at the right edge. A context menu copies, pastes and clears the
// set-points through a copy store shared by every view of the same class in
// the process.
//
// Port layout, for B bands: frequencies 0..B-1, gains B..2B-1, widths
// 2B..3B-1, "Output Gain" 3B, the meter twins of all of them from 3B+1, and
// "EQ Mode" last.
//
// Threads: [main thread] only; the copy stores are touched only there.
#include <cstdint>
#include <vector>

#include "OX_View/OX_ViewControl.h"

// The band shapes of both views. Each adds one band to the y of a curve of
// `n` points (y grows downward: subtracting raises the curve); f is the
// band's frequency value, g its gain in pixels (positive = up), q its width
// 0..100. Point indexes are checked: a point outside the curve is skipped
// with "SETPOINT OUT OF BOUNDS" (the clamps keep a 101-point curve inside).
namespace OX_EQBandShapes {
void addPeak(vec2* points, int32_t n, float f, float g, float q);
void addLowShelf(vec2* points, int32_t n, float f, float g, float q);
void addHighShelf(vec2* points, int32_t n, float f, float g, float q);
void addLowPass(vec2* points, int32_t n, float f, float g, float q);
void addHighPass(vec2* points, int32_t n, float f, float g, float q);
void addBandPass(vec2* points, int32_t n, float f, float g, float q);
}  // namespace OX_EQBandShapes

class OX_View_BandEQ : public OX_ViewControl {
public:
    static constexpr int32_t kPoints = 101;
    enum Shape : int32_t { kPeak, kLowShelf, kHighShelf, kLowPass, kHighPass, kBandPass };

    // What a view class declares.
    struct Layout {
        const char* typeName;
        OX_ControlFactory factory;
        int32_t bands;              // 6 or 4
        int32_t curvePortCount;     // ports 0..count-1 raise the set-point curve flag
        float* copyStore;           // process-wide, 3 * bands + 1 floats
        const OX_PortType* ports;   // 6 * bands + 3
        const float* initial;       // the values of ports 0 .. 6 * bands + 1
        const OX_String32* graphicNames;  // background, band handles, gain handle
    };

    OX_View_BandEQ(OX_ViewMan* viewMan, const OX_Rect& bounds, const Layout& layout);

    const void* getPortValue(int32_t port) override;
    void setParameterValue(int32_t port, const void* value) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t, uint32_t) override {}
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void writeControl(FILE* file) override { OX_ViewControl::writeControl(file); }
    void setProperty(const char* name, int32_t id, const char* value) override {
        OX_ViewControl::setProperty(name, id, value);
    }
    bool performEditMenu(const vec2* point, bool ownMenu) override;

    virtual void addPeak(vec2* points, int32_t n, float f, float g, float q);
    virtual void addLowShelf(vec2* points, int32_t n, float f, float g, float q);
    virtual void addHighShelf(vec2* points, int32_t n, float f, float g, float q);
    virtual void addLowPass(vec2* points, int32_t n, float f, float g, float q);
    virtual void addHighPass(vec2* points, int32_t n, float f, float g, float q);
    virtual void addBandPass(vec2* points, int32_t n, float f, float g, float q);

    // The shapes of bands 0.. in an EQ mode (as many as the mode draws).
    virtual std::vector<Shape> bandLayout(int32_t mode) const = 0;

    int32_t portFreq(int32_t band) const { return band; }
    int32_t portGain(int32_t band) const { return layout.bands + band; }
    int32_t portWidth(int32_t band) const { return 2 * layout.bands + band; }
    int32_t portOutputGain() const { return 3 * layout.bands; }
    int32_t meterOffset() const { return 3 * layout.bands + 1; }
    int32_t portMode() const { return 2 * meterOffset(); }

    float value(int32_t port) const { return values[static_cast<size_t>(port)]; }
    int32_t getMode() const { return mode; }
    int32_t getSelection() const { return selection; }
    float X(float v) const { return bounds.x + 10.0f + 2.0f * v; }
    float zeroLine() const { return mode < 2 ? bounds.y + (bounds.h - 1.0f) / 2.0f : bounds.y + bounds.h - 10.0f; }
    // Rectangles of band b's handle and of the output-gain handle (empty
    // without their graphic).
    OX_Rect handleRect(int32_t band);
    OX_Rect gainHandleRect();
    // The curve from a zero line and a set of values (frequency, gain and
    // width per band in port order), as drawn.
    void buildCurve(vec2* points, float zero, const float* bandValues, float gainOffset);

protected:
    // Extra entries of the context menu after "Clear".
    virtual void addModeEntries(OX_Menu::Menu* menu) = 0;
    void sendValue(int32_t port, float v);
    void drawPolyline(OX_Context* context, const vec2* points);

    Layout layout;
    std::vector<float> values;  // ports 0 .. mode port - 1
    int32_t mode = 0;
    int32_t selection = -1;
    bool contextFlag = false;
    float dragY = 0;
    bool curveFlag = false;
    vec2 curve[kPoints] = {};
};

// "EQ6_View": six bands; its context menu ends with "EQ" (EQ mode 0) when
// an "EQ Mode" parameter is bound.
class OX_View_EQ6_View : public OX_View_BandEQ {
public:
    static const char kTypeName[];
    static constexpr int32_t kNumPorts = 39;

    OX_View_EQ6_View(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);
    const char* getTypeName() override { return kTypeName; }
    std::vector<Shape> bandLayout(int32_t mode) const override;
    // The process-wide copy store (19 floats), for tests.
    static float* copyStore();

protected:
    void addModeEntries(OX_Menu::Menu* menu) override;
};

// "EQView": four bands; its context menu also switches the layout: "EQ",
// "Peaks", "Filter LP-BP-BP-HP", "Bandpasses" and, when the "EQ Mode"
// parameter reaches 4, "Panned BPs", the current one ticked.
class OX_View_EQView : public OX_View_BandEQ {
public:
    static const char kTypeName[];
    static constexpr int32_t kNumPorts = 27;

    OX_View_EQView(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);
    const char* getTypeName() override { return kTypeName; }
    std::vector<Shape> bandLayout(int32_t mode) const override;
    // The process-wide copy store (13 floats), for tests.
    static float* copyStore();

protected:
    void addModeEntries(OX_Menu::Menu* menu) override;
};

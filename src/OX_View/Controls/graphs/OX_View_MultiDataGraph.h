#pragma once
// OX_View_MultiDataGraph ("MultiDataGraph"): draws the graphs of one engine
// render-data block (x/y point lists, each with a colour and a style: open
// or closed polyline, filled area, vertical or horizontal bars) on linear or
// logarithmic axes, through offscreen images at the view's scale; in "glow",
// "fire" and "wind" the previous image fades and smears under the new one.
//
// The render data is engine data with offsets and counts in it: it is
// copied once per update (at most the parameter's size), and every offset,
// stride and point count is checked against the copy and a point cap before
// anything is read or allocated; points that are no numbers are dropped.
//
// Threads: [main thread] only; the graph mode is one value for the process.
#include <cstdint>
#include <vector>

#include "OX_View/OX_FontControl.h"

class OX_Context;
class OX_Graphic;
struct OX_PreferenceDescriptor;

class OX_View_MultiDataGraph : public OX_FontControl {
public:
    static const char kTypeName[];
    enum Port : int32_t { kPortRenderData = 0, kPortRenderConfig = 1, kPortDoUpdate = 2, kPortBlur = 3 };
    enum Colour : int32_t { kBackground = 10, kBorder = 11, kMarks = 12, kGrid = 13, kBlurColour = 14 };
    static constexpr int32_t kHeaderBytes = 68;
    static constexpr int32_t kEntryBytes = 36;
    static constexpr int32_t kConfigBytes = 24;
    static constexpr int32_t kMaxPointsPerGraph = 32768;
    static constexpr int32_t kMaxGraphs = 256;
    static constexpr size_t kMaxBlockBytes = 4u << 20;

    struct AxisConfig {
        float yMin = 0, yMax = 1, xMin = 0, xMax = 1;
        int32_t xLog = 0, yLog = 0;
    };
    // One checked graph entry of the copied block.
    struct Graph {
        size_t pointsOffset;  // from the block start
        int32_t numPoints;
        bool active;
        uint32_t colour;
        uint32_t style;
    };

    static int32_t multiGraphMode;
    static const OX_String32 multiGraphModeNames[10];

    OX_View_MultiDataGraph(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_MultiDataGraph() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2*) override {}
    void mouseWheel(int32_t, uint32_t) override {}
    void timer() override;
    void draw(OX_Context* context) override;
    void boundsChanged() override;
    void getPreferenceDescriptors(std::vector<OX_PreferenceDescriptor*>& out) override;
    void notifyPreferenceChanged(const char* name, const char* value) override;
    bool listensToPreference(const char*) override { return true; }

    // Maps graph `g`'s points into control pixels; returns how many it wrote
    // (non-finite points are left out).
    virtual int32_t calculatePoints(const Graph& g, std::vector<vec2>& out);
    virtual void updateGraphs();
    virtual void drawBackground(OX_Context* destination);
    virtual void drawOverlay(OX_Context*) {}
    virtual bool renderGraphs(OX_Context* target);

    // Fades (and in "wind" moves) the composite as the current mode does.
    void fadeComposite();
    AxisConfig axisConfig();
    // The checked entries of the last copied block.
    const std::vector<Graph>& graphs() const { return entries; }
    OX_Context* getComposite() const { return compositeContext; }

    float lineWidthNormal = 1, lineWidthThick = 1;
    int32_t redrawCountdown = 0, redrawInterval = 1, updateCountdown = 0;
    uint32_t lastSerial = 0;
    bool hasSerial = false;
    int32_t graphRenders = 0;  // times graphContext was redrawn (the serial skips it)

private:
    // Copies the render data and checks its entries; false (entries
    // emptied, logged once) when the block is missing or malformed.
    bool readRenderData();
    OX_Context* makeContext(float w, float h);

    OX_Context* compositeContext = nullptr;
    OX_Context* graphContext = nullptr;
    OX_Context* maskContext = nullptr;
    OX_Graphic* maskGraphic = nullptr;
    OX_Context* backgroundContext = nullptr;
    OX_Context* backgroundGraphicContext = nullptr;
    std::vector<uint8_t> renderData;  // the copy of the current block
    std::vector<Graph> entries;
    std::vector<vec2> work;
    bool badBlockLogged = false;
};

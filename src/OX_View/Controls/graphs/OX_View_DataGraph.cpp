/*
 * Polls the connected ports on a timer and turns their data into a graph of polylines, filled
 * outlines or single pixels. timer() decides whether a tick redraws. In eco and fast mode with a
 * value port, draw() computes and strokes the path itself; otherwise rebuildOffscreen() fades a
 * kept image, adds the new trace and draw() copies that image to the view. calculatePath()
 * supplies the points, and pathStart and pathCount mark each curve's range in them. The graph mode
 * is static, so a change made by one graph applies to all of them, while needsData asks the timer
 * to try again after a pass that drew nothing.
 */
#include "OX_View/Controls/graphs/OX_View_DataGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OX_View/graphics/OX_PathClipping.h"
#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OX_View/graphics/OX_ShapeHexaRect.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// One-entry kind lists for the port rows below. Each row repeats the list length in front of the
// pointer, so a second kind here needs the count raised there too.
const int32_t kDataGraphCurveKinds[] = {0x104};
const int32_t kStoredKinds[] = {ParamInfo::kMeter};
const int32_t kComplexKinds[] = {ParamInfo::kComplex};
const int32_t kDataGraphFloatKinds[] = {ParamInfo::kContinuous};
const int32_t kPointKinds[] = {0x704};
const int32_t kDataGraphIntegerKinds[] = {ParamInfo::kInteger};
const int32_t kPathKinds[] = {0x604};
// The first number of each row equals its position, 0 to 14. drawsDirectly() indexes ports by port
// number and connectParameterPort() treats the four ScopeSource rows as one consecutive range, so
// rows can't be reordered freely.
const OX_PortType kDataGraphPorts[] = {
    {0, "DataGraph Value", 1, kDataGraphCurveKinds},   {1, "Oscilloscope", 1, kDataGraphCurveKinds},
    {2, "DoUpdate", 1, kStoredKinds},         {3, "Plain Spectrum", 1, kComplexKinds},
    {4, "Blur", 1, kDataGraphFloatKinds},              {5, "Meter Value (On)", 1, kStoredKinds},
    {6, "Points", 1, kPointKinds},            {7, "Meter Value (Off)", 1, kStoredKinds},
    {8, "ScopeSource1", 1, kDataGraphIntegerKinds},    {9, "ScopeSource2", 1, kDataGraphIntegerKinds},
    {10, "ScopeSource3", 1, kDataGraphIntegerKinds},   {11, "ScopeSource4", 1, kDataGraphIntegerKinds},
    {12, "Wheel", 1, kDataGraphFloatKinds},            {13, "Grid Y Level", 1, kDataGraphIntegerKinds},
    {14, "Sample Path", 1, kPathKinds},
};
// The constructor passes the lengths 8 and 2 of these two tables as literals, so they must change
// together. Graphic 0 is drawn behind the graph and graphic 1 masks the kept image.
const OX_String32 kDataGraphColours[] = {"Background", "Border", "Value", "Value2", "Marks", "Grid", "Value3", "Value4"};
const OX_String32 kDataGraphGraphics[] = {"DataGraphBackground", "DataGraphAlphaMask"};
constexpr uint32_t kEditColour = 0xcc00ccaau;
// Modes 0 to 4 are positions in graphModeNames. Mode 11 has no name of its own: readGraphMode()
// forms it as 10 + glowFunction when "glow" is chosen and glowFunction is 1.
constexpr int32_t kModeEco = 0, kModeFast = 1, kModeGlow = 2, kModeFire = 3, kModeWind = 4, kModeGlowFade = 11;

// True on an exact, case-sensitive match with one of the names.
bool isProduct(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// The whole kept image, byte by byte (premultiplied R, G, B, A).
template <class F>
void forEachPixel(OX_Context* c, F&& f) {
    // The callback receives a reference into the surface, so it edits pixels in place. A surface
    // without pixels is skipped.
    OX_PackedColour* p = c->getPixels();
    if (!p) return;
    // Rows are stepped by the row length, not the width, because the two may differ.
    const int32_t w = c->getWidth(), h = c->getHeight(), row = c->getRowLength();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) f(p[static_cast<ptrdiff_t>(y) * row + x]);
}

// Scales in integers and rounds down, so repeated fading reaches 0: 220 * 1 / 256 is 0. The
// quotient must stay within 0 to 255 or the cast wraps.
uint8_t part(int32_t factor, int32_t value, int32_t divisor) { return static_cast<uint8_t>(factor * value / divisor); }

}  // namespace

const char OX_View_DataGraph::kTypeName[] = "DataGraph";
// Shared by all graphs and starts as glow.
int32_t OX_View_DataGraph::graphMode = 2;
// The position of a name is the mode number that readGraphMode() stores, so the order must match
// the kMode constants.
const OX_String32 OX_View_DataGraph::graphModeNames[6] = {"eco", "fast", "glow", "fire", "wind", ""};

// The point buffer gets its full kMaxPoints size here, and the drawing code checks its ranges
// against that same limit.
OX_View_DataGraph::OX_View_DataGraph(OX_ViewMan* owner, const OX_Rect& rect)
    : OX_FontControl(owner, rect), points(kMaxPoints) {
    makeDefaultName(kTypeName);
    factory = &OX_View_DataGraph::create;
    initControl(0, kNumPorts, kDataGraphPorts, 0, nullptr, 8, kDataGraphColours, 2, kDataGraphGraphics, true);
    // Selects the green-only fading in fadeKeptImage(); the other products fade towards red.
    productFlag = viewMan && isProduct(viewMan->getProductName(), {"Velorin", "Tambrel", "VelorinSE"}) ? 1 : 0;
    pathKind = kPolylines;
    OX_View_DataGraph::boundsChanged();
}

OX_View_DataGraph::~OX_View_DataGraph() {
    delete offscreenContext;
    delete alphaMaskContext;
    // The "Graph Mode" record is shared by every graph and lives as long as
    // the process, so no graph frees it while others hold it.
}

OX_ViewControl* OX_View_DataGraph::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_DataGraph(owner, rect);
}

// Appends 19 rows after those of the base class and returns the total, so the caller's array needs
// room for both. The rows hold pointers to this graph's members and must not be used after it is
// gone.
int32_t OX_View_DataGraph::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    int32_t n = OX_FontControl::getPropertyDescriptors(out);
    out[n++] = floatRow("min dB", &minDb, -100, 10, -24, 1);
    out[n++] = floatRow("range dB", &rangeDb, 6, 120, 48, 1);
    out[n++] = floatRow("Line Width Graph", &lineWidthGraph, 0.5f, 5, 1, 0.1f);
    out[n++] = floatRow("Line Width Normal", &lineWidthNormal, 0.5f, 5, 1, 0.1f);
    out[n++] = floatRow("Line Width Thick", &lineWidthThick, 0.5f, 5, 1, 0.1f);
    out[n++] = intRow("Redraws before Standby", &redrawsBeforeStandby, nullptr, 1, 100, 5, 0.1f);
    out[n++] = intRow("PolygonLine", &polygonLine, nullptr, 0, 5, 0, 1);
    out[n++] = intRow("OffsetFunction", &offsetFunction, nullptr, 0, 5, 0, 1);
    out[n++] = floatRow("OffsetFunctionDepth", &offsetFunctionDepth, 0, 100, 0, 1);
    out[n++] = floatRow("Poly Xoff", &polyXOffset, -10, 10, 0, 0.05f);
    out[n++] = floatRow("Poly Yoff", &polyYOffset, 0.5f, 10, 1, 0.05f);
    out[n++] = floatRow("AverageFactor", &averageFactor, 1, 20, 7, 0.1f);
    out[n++] = floatRow("xResolution", &xResolution, 0.1f, 1, 0.1f, 0.1f);
    out[n++] = intRow("Label Position", &labelPosition, nullptr, 0, 2, 0, 1);
    out[n++] = floatRow("hexagonClip", &hexagonClip, 0, 50, 0, 0.1f);
    out[n++] = intRow("Glow Function", &glowFunction, nullptr, 0, 1, 0, 1);
    out[n++] = intRow("Screen", &screen, nullptr, 0, 1, 0, 1);
    out[n++] = floatRow("Point Threshold", &pointThreshold, 1, 50, 10, 0.1f);
    out[n++] = floatRow("Point Radius", &pointRadius, 1, 10, 2.5f, 0.1f);
    return n;
}

// The connected data port decides the graph type, so the last one connected wins. A null parameter
// disconnects the port.
void OX_View_DataGraph::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    if (!parameter) {
        // The port being disconnected still counts as connected at this point, so it is left out
        // of the test. The type falls back to no graph only when none of the other data ports has
        // a parameter.
        bool anyData = false;
        for (int32_t p : {kPortValue, kPortScope, kPortSpectrum, kPortPoints})
            anyData = anyData || (p != port && getParamInfo(p));
        if (!anyData) graphType = GraphType_NoGraph;
        OX_FontControl::connectParameterPort(port, parameter);
        return;
    }
    if (port == kPortSpectrum) {
        // A spectrum parameter of another size is refused: the base class never sees it, the graph
        // type stays as it was and the first curve is emptied.
        if (parameter->maxValue != static_cast<float>(kSpectrumBytes)) {
            OX_STD::print("OX_View_DataGraph::connectParameterPort %s Param 3 / %s is wrong type", name,
                          parameter->longName);
            pathCount[0] = 0;
            return;
        }
        graphType = GraphType_AnalyserSpectrum2048;
    }
    // The four source ports share one list of names, taken from whichever is connected first while
    // the list is still empty.
    if (port >= kPortScopeSource1 && port < kPortScopeSource1 + 4 && scopeSourceNames.empty())
        if (OX_View_Interface* vi = viewInterface()) scopeSourceNames = vi->createValueNames(parameter);
    if (port == kPortPoints) graphType = GraphType_PointCloud;
    if (port == kPortScope) graphType = GraphType_ScopeMinMax;
    if (port == kPortValue) graphType = GraphType_HorizontalPath;
    OX_FontControl::connectParameterPort(port, parameter);
}

// Hands out the same member for each port; the port number is ignored.
const void* OX_View_DataGraph::getPortValue(int32_t) { return &portValue; }

// ---------------------------------------------------------------------------
// Graph mode

OX_PreferenceDescriptor* OX_View_DataGraph::graphModeDeclaration() {
    // Built once and kept for the process: every graph hands out the same
    // record, and the preference store may hold it after graphs are gone.
    static OX_PreferenceDescriptor record{"DataGraph", "Graph Mode", "glow", 1, 1, graphModeNames, 3, 1, 1};
    return &record;
}

// Hands out the shared record. Its default text is chosen by the first graph that asks and stays
// fixed for the process, while the number of offered modes can still grow later.
void OX_View_DataGraph::getPreferenceDescriptors(std::vector<OX_PreferenceDescriptor*>& out) {
    static bool built = false;
    OX_PreferenceDescriptor* record = graphModeDeclaration();
    if (!built) {
        built = true;
        const bool fastProduct = viewMan && isProduct(viewMan->getProductName(), {"Strion3", "Strionette3"});
        std::snprintf(record->defaultValue, sizeof record->defaultValue, "%s", fastProduct ? "fast" : "glow");
    }
    // "fire" and "wind" only make sense for an oscilloscope: once a scope
    // graph declares the record, it offers all five.
    if (getParamInfo(kPortScope)) record->valueNameCount = 5;
    out.push_back(record);
}

// Rereads the mode whichever preference changed, as the arguments are only logged.
void OX_View_DataGraph::notifyPreferenceChanged(const char* preference, const char* value) {
    OX_STD::print("notifyPreferenceChanged %s %s, %s", name, preference ? preference : "", value ? value : "");
    readGraphMode();
}

bool OX_View_DataGraph::listensToPreference(const char*) { return true; }

// Looks the stored text up in the name list. Missing or unknown text leaves the current mode in
// force.
int32_t OX_View_DataGraph::readGraphMode() {
    const char* text = viewMan ? viewMan->getPreferenceValue("DataGraph", "Graph Mode", 1) : nullptr;
    if (!text) return graphMode;
    for (int32_t i = 0; graphModeNames[i][0]; ++i) {
        if (std::strcmp(graphModeNames[i], text) != 0) continue;
        // Glow splits in two here: with glowFunction 0 it stays mode 2, with 1 it becomes mode 11,
        // which fades by the blur amount and doesn't smear.
        graphMode = (i == kModeGlow && glowFunction != 0) ? 10 + glowFunction : i;
        break;
    }
    return graphMode;
}

// Tells whether the kept image is bypassed. Besides eco or fast mode it takes a parameter on the
// value port, so scope, spectrum and point graphs without one use the offscreen image in these
// modes as well.
bool OX_View_DataGraph::drawsDirectly() const {
    return (graphMode == kModeEco || graphMode == kModeFast) && ports && ports[kPortValue].parameter;
}

// ---------------------------------------------------------------------------
// Timer

void OX_View_DataGraph::boundsChanged() {
    // Makes the next timer tick redraw even when the data has not changed.
    needsData = 1;
    const float h = bounds.h;
    // Maps a byte level to a height measured from the top: level 0 gives h and level 255 about 0.
    // With h = 510 each level is 2 units, so level 100 gives 310.
    levelTable[0] = h;
    for (int32_t k = 1; k < 256; ++k) levelTable[k] = levelTable[k - 1] - h / 255.0f;
    if (offscreenContext && viewMan) {
        const float s = viewMan->getScale();
        offscreenContext->setSurfaceSize(OX_Context::surfaceSide(bounds.w, s), OX_Context::surfaceSide(bounds.h, s));
        offscreenContext->setScale(s);
        // The resized surface needs a new trace before the redraw below copies it. In direct mode
        // draw() computes the path itself.
        if (!drawsDirectly()) rebuildOffscreen();
    }
    redraw();
}

// The success flag is separate from the value because 0 is also a valid reading.
float OX_View_DataGraph::readPortValue(int32_t port, bool* ok) {
    float v = 0;
    *ok = OX_PolledBlock::readFloat(viewInterface(), getParamInfo(port), &v);
    return v;
}

// Scales a meter reading to 0..1 within its parameter's range and requests a redraw only if it
// moved. A range of -60 to 0 with a reading of -15 gives 0.75. A failed read keeps the old target.
void OX_View_DataGraph::readMeter(int32_t port, float& target, bool& force) {
    const OX_parameter* p = getParamInfo(port);
    bool ok = false;
    const float v = readPortValue(port, &ok);
    if (!p || !ok) return;
    float n = 0;
    // Equal limits would divide by zero; such a meter reads 0.
    if (p->minValue != p->maxValue) n = std::clamp((v - p->minValue) / (p->maxValue - p->minValue), 0.0f, 1.0f);
    // Only NaN differs from itself. Stored in target, it would make the comparison below fail from
    // then on and the meter would never update again.
    if (!(n == n)) n = 0;
    if (std::fabs(target - n) > 0.00001f) {
        target = n;
        force = true;
    }
}

// The image must be rebuilt before the redraw that copies it. Resetting the idle countdown here
// postpones the next forced redraw.
void OX_View_DataGraph::redrawFromTimer() {
    if (!drawsDirectly()) rebuildOffscreen();
    redraw();
    ++redrawCount;
    idleCountdown = kIdleTicks;
}

void OX_View_DataGraph::timer() {
    // A hidden graph reads no ports and its countdowns stand still.
    if (!isShown(true)) return;
    bool force = false;
    const int32_t idleBefore = idleCountdown--;
    // Without other redraws, one is forced kIdleTicks ticks after the last.
    if (idleBefore < 2) force = true;
    if (idleBefore >= kIdleTicks + 2) idleCountdown = kIdleTicks;
    bool ok = false;
    if (getParamInfo(kPortBlur)) {
        const float v = readPortValue(kPortBlur, &ok);
        if (ok) blurAmount = v;
    }
    if (getParamInfo(kPortGridYLevel)) {
        const float v = readPortValue(kPortGridYLevel, &ok);
        // Casting a NaN, an infinity or a float beyond the integer range is undefined, so the
        // value is tested and limited first.
        if (ok && std::isfinite(v)) gridYLevel = static_cast<int32_t>(std::clamp(v, -1.0e6f, 1.0e6f));
    }
    readMeter(kPortMeterOn, meterOn, force);
    readMeter(kPortMeterOff, meterOff, force);

    // Eco redraws on every second tick: a count of 2 drops to 1 without drawing, then 1 draws and
    // resets it to 2. The other modes draw on each counted tick.
    const int32_t cadence = graphMode == kModeEco ? 2 : 1;
    bool redrew = false;
    auto countdown = [&] {
        if (redrawCountdown-- <= 1) {
            redrawCountdown = cadence;
            updateActive = 0;
            redrawFromTimer();
            redrew = true;
        }
    };
    if (getParamInfo(kPortDoUpdate)) {
        const float v = readPortValue(kPortDoUpdate, &ok);
        if (ok) {
            // A changed value or missing data buys a fixed number of redraws. Each one also fades
            // the kept image, so redrawsBeforeStandby sets how far a trail decays before the graph
            // rests.
            if (v != lastDoUpdate || needsData) redrawsLeft = graphMode == kModeEco ? 1 : redrawsBeforeStandby;
            lastDoUpdate = v;
        }
        if (redrawsLeft > 0) {
            updateActive = 1;
            --redrawsLeft;
            countdown();
        } else if (updateActive) {
            // Finishes a redraw that is still owed. In eco the single granted redraw may only
            // lower the count from 2 to 1 on its tick; updateActive carries it to the next tick,
            // where it is drawn.
            countdown();
        }
    } else {
        if (redrawCountdown-- < 2 || needsData) {
            redrawCountdown = cadence;
            redrawFromTimer();
            redrew = true;
        }
    }
    if (!redrew) {
        // Keeps new data from waiting longer than two ticks.
        redrawCountdown = std::min(redrawCountdown, 2);
        if (force) redrawFromTimer();
    }
    snapPeakMarkers();
}

// Moves the parameter by one per wheel event, using only the sign of the amount, and keeps it
// within the parameter's range.
void OX_View_DataGraph::mouseWheel(int32_t amount, uint32_t) {
    const OX_parameter* p = getParamInfo(kPortWheel);
    if (!p) return;
    bool ok = false;
    float v = readPortValue(kPortWheel, &ok);
    v += amount > 0 ? 1.0f : -1.0f;
    v = std::clamp(v, p->minValue, p->maxValue);
    ParameterValueSet(kPortWheel, &v);
}

// ---------------------------------------------------------------------------
// Offscreen image

void OX_View_DataGraph::decayOffscreen() {
    OX_Context* c = offscreenContext;
    if (!c) return;
    // Fading comes first, so the smear spreads values that are already dimmed. Eco and fast have
    // just been cleared and the blur-driven glow only fades, so these three modes stop after it.
    fadeKeptImage();
    if (graphMode == kModeEco || graphMode == kModeFast || graphMode == kModeGlowFade) return;
    if (!getParamInfo(kPortScope)) {
        c->smear(0.5f, 0.5f, 0.5f, 0.5f);
    } else if (graphMode == kModeGlow) {
        c->smearRamped(0.2f, 0.2f, 0.8f, 0.8f, 0.2f, 0.2f, 0.1f, 0.1f);
    } else if (graphMode == kModeFire) {
        c->smearRamped(0.1f, 0.1f, 0.2f, 0.2f, 0.2f, 0.2f, 0.8f, 0.8f);
    } else if (graphMode == kModeWind) {
        c->smearRamped(0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f);
    } else {
        c->smear(0.5f, 0.5f, 0.5f, 0.5f);
    }
}

// Dims the previous frames before the new trace is drawn over them. How much remains depends on
// the mode, the product and whether a scope is connected.
void OX_View_DataGraph::fadeKeptImage() {
    OX_Context* c = offscreenContext;
    if (!c) return;
    const bool product = productFlag == 1;
    switch (graphMode) {
        case kModeEco:
        case kModeFast:
            c->clearSurface();
            return;
        case kModeGlowFade: {
            if (blurAmount == 0) {
                c->clearSurface();
                return;
            }
            // Blur is a percentage. At 50, m is 0.5 and k is 191, so a channel value of 200
            // becomes 191 * 200 / 256 = 149.
            const float m = 1.0f - 0.01f * blurAmount;
            // A blur of 100 or more leaves the image undimmed, so traces pile up.
            if (!(m > 0)) return;
            const int32_t k = static_cast<int32_t>((1.0f - m * m) * 255.0f);
            forEachPixel(c, [k](OX_PackedColour& p) {
                p.r = part(k, p.r, 256);
                p.g = part(k, p.g, 256);
                p.b = part(k, p.b, 256);
                p.a = part(k, p.a, 256);
            });
            return;
        }
        default: break;
    }
    // Without a scope, glow, fire and wind share one even fade.
    if (!getParamInfo(kPortScope) || graphMode < kModeGlow || graphMode > kModeWind) {
        c->fadeSurface(0.75f);
        return;
    }
    // The trace fades towards the phosphor colour: the products' own look
    // derives green from coverage; others keep red and lose green faster.
    auto fade = [product](OX_PackedColour& p, int32_t f, int32_t fOther, int32_t gf) {
        // Coverage is read before it is overwritten, because the other channels derive from the
        // old value. With a = 200 in glow mode, the product look gives alpha and green 171, red
        // and blue 85; the other look gives alpha and red 175, blue 21.
        const int32_t a = p.a;
        if (product) {
            p.a = p.g = part(f, a, 256);
            p.r = p.b = part(f, a, 512);
        } else {
            p.a = p.r = part(fOther, a, 256);
            p.g = part(gf, p.g, 256);
            p.b = part(fOther, a, 2048);
        }
    };
    if (graphMode == kModeGlow) {
        forEachPixel(c, [&](OX_PackedColour& p) { fade(p, 220, 225, 160); });
        return;
    }
    if (graphMode == kModeFire) {
        forEachPixel(c, [&](OX_PackedColour& p) { fade(p, 240, 230, 180); });
        return;
    }
    OX_PackedColour* px = c->getPixels();
    const int32_t w = c->getWidth(), h = c->getHeight(), row = c->getRowLength();
    if (!px) return;
    auto at = [&](int32_t x, int32_t y) -> OX_PackedColour& { return px[static_cast<ptrdiff_t>(y) * row + x]; };
    if (w >= 3 && h >= 3) {
        // Each pixel takes its lower-left neighbour two steps away: the
        // trace drifts right and up.
        for (int32_t x = w - 2; x >= 2; --x)
            for (int32_t y = 0; y <= h - 3; ++y) {
                // Columns run from right to left so that the source column, two to the left, still
                // holds the previous frame. Running the other way would drag one column across the
                // whole image.
                OX_PackedColour p = at(x - 2, y + 2);
                const int32_t a = p.a;
                if (product) {
                    p.a = p.g = part(220, a, 256);
                    p.r = p.b = part(220, a, 512);
                } else {
                    p.a = part(230, a, 256);
                    p.r = part(230, p.r, 256);
                    p.g = part(200, p.g, 256);
                    p.b = 0;
                }
                at(x, y) = p;
            }
        // Column 1 has no source two columns to its left and would otherwise keep its old trace.
        for (int32_t y = 0; y <= h - 3; ++y) at(1, y) = OX_PackedColour{};
    }
    if (w > 0 && h > 0) {
        for (int32_t x = 0; x < w; ++x) at(x, h - 1) = OX_PackedColour{};
        for (int32_t y = 0; y < h; ++y) at(0, y) = OX_PackedColour{};
    }
}

// Adds one frame to the kept image: compute the path, dim the old image, draw the new trace, then
// apply the mask. The mask comes last so that it also cuts the new trace.
void OX_View_DataGraph::rebuildOffscreen() {
    for (int32_t k = 0; k < kMaxCurves; ++k) pathCount[k] = pathStart[k] = 0;
    calculatePath();
    bool any = false;
    for (int32_t k = 0; k < kMaxCurves; ++k) any = any || pathCount[k] > 0;
    if (!any) {
        // No curve has points, so the old image stays untouched, not even faded, and the timer
        // tries again.
        needsData = 1;
        return;
    }
    needsData = 0;
    if (!viewMan) return;
    const float s = viewMan->getScale();
    if (!offscreenContext) {
        offscreenContext = viewMan->createContext(OX_Rect{0, 0, bounds.w, bounds.h});
        if (!offscreenContext) return;
        offscreenContext->setScale(s);
        offscreenContext->clearSurface();
    }
    offscreenContext->setClipRectRaw(OX_Rect{0, 0, bounds.w, bounds.h});
    // The mode must be current before decayOffscreen() uses it to choose the fade.
    readGraphMode();
    decayOffscreen();
    offscreenContext->setOrigin(0, 0);
    offscreenContext->setColour(getColour(kValue));
    if (pathKind == kPolylines) {
        drawLines(offscreenContext);
    } else if (pathKind == kOutlines) {
        drawOutlines(offscreenContext);
    } else if (OX_PackedColour* px = offscreenContext->getPixels()) {
        const int32_t w = offscreenContext->getWidth(), h = offscreenContext->getHeight();
        const int32_t row = offscreenContext->getRowLength();
        const int32_t n = std::clamp(pathCount[0], 0, kMaxPoints);
        for (int32_t i = 0; i < n; ++i) {
            const float fx = points[static_cast<size_t>(i)].x * s, fy = points[static_cast<size_t>(i)].y * s;
            // The negated test also rejects NaN, and it has to run before the casts below, which
            // index the surface. At scale 2, the point (10.5, 4) lands on pixel (21, 8).
            if (!(fx >= 0 && fy >= 0 && fx < static_cast<float>(w) && fy < static_cast<float>(h))) continue;
            px[static_cast<ptrdiff_t>(fy) * row + static_cast<ptrdiff_t>(fx)] = OX_PackedColour{100, 255, 100, 255};
        }
    }
    OX_Graphic* mask = getGraphic(1);
    if (!mask) return;
    const int32_t pw = offscreenContext->getWidth(), ph = offscreenContext->getHeight();
    // The mask is drawn again only if its graphic or the surface's pixel size changed. After a
    // failed creation the pointer is null, so the next rebuild tries once more.
    if (alphaMaskGraphic != mask || !alphaMaskContext || alphaMaskContext->getWidth() != pw ||
        alphaMaskContext->getHeight() != ph) {
        delete alphaMaskContext;
        alphaMaskContext = nullptr;
        OX_STD::print("setting up alphaMask");
        alphaMaskContext = viewMan->createContext(OX_Rect{0, 0, bounds.w, bounds.h});
        if (!alphaMaskContext) return;
        alphaMaskContext->clearSurface();
        mask->drawScaled(alphaMaskContext, OX_Rect{0, 0, bounds.w, bounds.h}, 1.0f);
        alphaMaskGraphic = mask;
    }
    offscreenContext->applyMask(alphaMaskContext, false, 1.0f);
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_DataGraph::draw(OX_Context* ctx) {
    // Draws back to front: background, grid, trace, overlays and, in edit mode, the clip hexagon.
    if (!ctx) return;
    OX_Rect r = bounds;
    ctx->setFont(font);
    ctx->setFontSize(fontSize);
    if (OX_Colour* background = getColour(kBackground)) {
        ctx->setColour(background);
        ctx->fillRect(r);
    }
    if (OX_Graphic* g = getGraphic(0)) g->drawScaled(ctx, bounds, 1.0f);
    const bool direct = drawsDirectly();
    OX_Context* target = ctx;
    if (offscreenContext && !direct) {
        // The border then goes into the kept image, whose origin is its own corner, so the
        // rectangle moves to 0, 0.
        target = offscreenContext;
        r.x = r.y = 0;
    }
    if (OX_Colour* border = getColour(kBorder)) {
        target->setColour(border);
        // The half-unit inset keeps a line of width 1 inside the rectangle: a width of 100 is
        // stroked from 0.5 to 99.5.
        target->strokeRect(OX_Rect{r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1}, 1);
    }
    if (direct) calculatePath();
    drawGrid(ctx);
    if (direct) {
        ctx->saveState();
        ctx->setClipRect(bounds);
        if (pathKind == kPolylines)
            drawLines(ctx);
        else if (pathKind == kOutlines)
            drawOutlines(ctx);
        ctx->restoreState();
    } else if (offscreenContext) {
        // The copy is placed in the editor's pixels.
        const float s = ctx->getScale();
        offscreenContext->drawContext(ctx, OX_Rect{bounds.x * s, bounds.y * s, bounds.w * s, bounds.h * s}, 0);
    }
    drawGraphOverlays(ctx);
    if ((getEditFlags() & kEditMode) && hexagonClip > 0) {
        std::vector<vec2> hexagon;
        OX_ShapeHexaRect::buildPath(hexagon, bounds, hexagonClip);
        if (!hexagon.empty()) {
            ctx->setColourComponents(kEditColour);
            ctx->strokePathVector(hexagon, true, 2);
        }
    }
    if (spectrumName[0]) {
        ctx->setColourComponents(kEditColour);
        ctx->setFontSize(20);
        ctx->drawText(spectrumName, bounds, 1, 1);
    }
}

// With a meter and a second colour, the first curve is split into three parts at the meter
// positions; otherwise each curve is stroked in its own colour.
void OX_View_DataGraph::drawLines(OX_Context* c) {
    OX_Colour* value2 = getColour(kValue2);
    if (value2 && getParamInfo(kPortMeterOn)) {
        const int32_t n = std::clamp(pathCount[0], 0, kMaxPoints);
        int32_t s = std::max(meterOffIndex, 0), e = std::max(meterOnIndex, 0);
        if (s > e) s = e;
        if (e >= n) e = n - 1;
        // An empty or reversed span resets both markers, and the whole line is then drawn in the
        // second colour. With no points, e arrives here as -1 and is brought back to 0, so nothing
        // below draws.
        if (s >= e) s = e = meterOffIndex = meterOnIndex = 0;
        const vec2* p = points.data();
        // Neighbouring parts share a point so that no gap shows. With n = 100, s = 20 and e = 60,
        // the strokes cover points 0 to 20, 20 to 59 and 59 to 99.
        if (s > 0) {
            c->setColour(value2);
            c->strokePath(p, s + 1, false, 1);
        }
        if (e > s) {
            c->setColour(getColour(kValue));
            c->strokePath(p + s, e - s, false, lineWidthGraph);
        }
        if (e < n - 2) {
            c->setColour(value2);
            if (e > 0)
                c->strokePath(p + e - 1, n - e + 1, false, 1);
            else
                c->strokePath(p, n, false, lineWidthGraph);
        }
        return;
    }
    static const int32_t kCurveColours[] = {kValue, kValue2, kValue3, kValue4};
    // Stays set unless at least one curve passes the checks below.
    needsData = 1;
    // Runs from the last curve to the first, which puts the first on top.
    for (int32_t curve = std::clamp(numCurves, 0, kMaxCurves); curve >= 1; --curve) {
        const int32_t i = curve - 1;
        OX_Colour* colour = getColour(kCurveColours[i]);
        if (!colour || pathCount[i] < 2) continue;
        // The range must lie inside the point buffer, as the loop below reads it through a raw
        // pointer.
        if (pathStart[i] < 0 || pathStart[i] + pathCount[i] > kMaxPoints) continue;
        needsData = 0;
        c->setColour(colour);
        // The stem style puts several strokes into one sub-path, each ended
        // by a separator.
        const vec2* p = points.data() + pathStart[i];
        // The loop runs one step past the last point so that the final stroke is ended like the
        // others. For A, B, separator, C, D it strokes A-B at k = 2 and C-D at k = 5; a lone point
        // is skipped.
        for (int32_t first = 0, k = 0; k <= pathCount[i]; ++k) {
            if (k < pathCount[i] && !(p[k].x == kSeparator && p[k].y == kSeparator)) continue;
            if (k - first >= 2) c->strokePath(p + first, k - first, false, lineWidthGraph);
            first = k + 1;
        }
    }
}

// Fills each curve as a closed shape. Direct mode also shades the area under the curve and clips
// the outline itself; offscreen mode fills a thinned copy.
void OX_View_DataGraph::drawOutlines(OX_Context* c) {
    static const int32_t kCurveColours[] = {kValue, kValue2, kValue3, kValue4};
    needsData = 1;
    // Paired with the reset at the end of the method, so there must be no early return in between.
    if (screen == 1) c->setBlendMode(3);
    const bool direct = drawsDirectly();
    const OX_Rect rect = bounds;
    for (int32_t curve = std::clamp(numCurves, 0, kMaxCurves); curve >= 1; --curve) {
        const int32_t i = curve - 1;
        OX_Colour* colour = getColour(kCurveColours[i]);
        if (!colour) continue;
        const std::vector<vec2>& cp = curvePoints[i];
        if (direct && cp.size() >= 3) {
            c->setColour(colour);
            // Blur acts as a percentage of the colour's own opacity: 40 leaves 40% of it.
            c->setColourRGBA(colour->getRed(), colour->getGreen(), colour->getBlue(),
                             colour->getAlpha() * blurAmount * 0.01f);
            std::vector<vec2> area(cp);
            if (logFrequencyAxis) {
                // Closes the area 5 units below the bottom edge, outside the clip rectangle set by
                // draw(), so its lower edge stays out of view.
                area.push_back({rect.x + rect.w, rect.y + rect.h + 5});
                area.push_back({rect.x, rect.y + rect.h + 5});
            } else {
                // The offset is a fraction of the height measured from the bottom: 0.5 closes the
                // area along the middle.
                const float b = rect.y + rect.h - rect.h * curveOffset[i];
                area.push_back({rect.x + rect.w, b});
                area.push_back({rect.x, b});
            }
            c->fillPath(area);
        }
        c->setColour(colour);
        if (pathCount[i] >= 2 && pathStart[i] >= 0 && pathStart[i] + pathCount[i] <= kMaxPoints) {
            needsData = 0;
            if (direct) {
                std::vector<vec2> clip;
                if (hexagonClip > 0)
                    OX_ShapeHexaRect::buildPath(clip, rect, hexagonClip);
                else
                    appendRectPath(clip, rect);
                std::vector<vec2> sub;
                for (int32_t k = pathStart[i]; k < pathStart[i] + pathCount[i]; ++k) {
                    const vec2 p = points[static_cast<size_t>(k)];
                    if (p.x == kSeparator && p.y == kSeparator) break;
                    sub.push_back(p);
                }
                // Repeats the first point so that the outline is closed before it is simplified
                // and clipped.
                if (!sub.empty()) sub.push_back(sub.front());
                simplifyPolyline(sub, 0, graphMode == kModeEco ? 0.5f : 0.2f);
                std::vector<vec2> clipped;
                if (clipPathToPolygon(sub, clip, clipped)) c->fillPath(clipped);
            } else {
                // Thinning works in place, so it gets a copy and the shared points stay intact.
                work.assign(points.begin() + pathStart[i], points.begin() + pathStart[i] + pathCount[i]);
                const int32_t kept = optimizePath(work.data(), static_cast<int32_t>(work.size()), 0.3f, 0.005f);
                c->fillPolygon(work.data(), kept, nullptr);
            }
        }
        // Markers appear only when the curve's points are widely spaced. At width 800 and
        // threshold 10, 9 points give 11.1 and show, while 10 points give exactly 10 and don't.
        if (!cp.empty() && rect.w / (8.0f * static_cast<float>(cp.size())) > pointThreshold)
            for (const vec2& p : cp) c->fillCircle(p, pointRadius);
    }
    if (screen == 1) c->setBlendMode(1);
}

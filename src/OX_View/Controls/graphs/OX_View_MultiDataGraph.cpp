/*
 * Plots several point series read from a polled memory block and can leave fading trails behind
 * them. timer() decides when updateGraphs() runs; that reads and checks the block, fades or clears
 * the composite image, lets renderGraphs() add the curves and applies the mask. draw() puts the
 * background, the overlay and then the composite on the screen. The offscreen contexts are made on
 * first need and kept between updates, and the drawing mode is a static shared by all graphs.
 */
#include "OX_View/Controls/graphs/OX_View_MultiDataGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

const int32_t kMultiDataGraphComplexKinds[] = {ParamInfo::kComplex};
const int32_t kMultiDataGraphStoredKinds[] = {ParamInfo::kMeter};
const int32_t kMultiDataGraphFloatKinds[] = {ParamInfo::kContinuous};
const OX_PortType kMultiDataGraphPorts[] = {{0, "RenderData", 1, kMultiDataGraphComplexKinds},
                              {1, "RenderConfig", 1, kMultiDataGraphComplexKinds},
                              {2, "DoUpdate", 1, kMultiDataGraphStoredKinds},
                              {3, "Blur", 1, kMultiDataGraphFloatKinds}};
// A graph entry's colour field indexes this list directly, so the ten graph colours must stay in
// front. The count of 15 given to initControl() has to follow the list's length.
const OX_String32 kMultiDataGraphColours[] = {"Graph Colour 0", "Graph Colour 1", "Graph Colour 2", "Graph Colour 3",
                                "Graph Colour 4", "Graph Colour 5", "Graph Colour 6", "Graph Colour 7",
                                "Graph Colour 8", "Graph Colour 9", "Background",     "Border",
                                "Marks",          "Grid",           "Blur"};
const OX_String32 kMultiDataGraphGraphics[] = {"DataGraphBackground", "DataGraphAlphaMask"};
// These are indexes into multiGraphModeNames, so names and constants must change together. Mode 1,
// "fast", needs no constant: it falls into the branch that clears the composite on each update.
constexpr int32_t kMultiDataGraphModeEco = 0, kMultiDataGraphModeGlow = 2, kMultiDataGraphModeFire = 3, kMultiDataGraphModeWind = 4;
constexpr uint32_t kMultiDataGraphContextClick = 2;

// Copies the value out because offsets come from the sender and may not be aligned for T. The
// caller must have checked that offset plus sizeof(T) lies inside the block.
template <class T>
T readBlockAt(const uint8_t* block, size_t offset) {
    T v;
    std::memcpy(&v, block + offset, sizeof v);
    return v;
}

// A coordinate on one axis, 0 at `lo` and 1 at `hi`.
double axisFraction(double v, float lo, float hi, bool logarithmic) {
    // With lo 10, hi 30 and v 15 this gives 0.25. Equal limits divide by zero, and
    // calculatePoints() drops the infinite or NaN result.
    if (!logarithmic) return (v - lo) / (static_cast<double>(hi) - lo);
    // The logarithm of 0 is minus infinity, so a low limit of 0 is taken as 1e-13, and the same
    // small term keeps v = 0 finite below. With lo 20, hi 20000 and v 200 the result is one third.
    const double low = (lo == 0 || hi == 0) ? 1e-13 : lo;
    const double d = std::log10(static_cast<double>(hi)) - std::log10(low);
    // Equal limits would divide by zero here. The huge factor instead throws values clearly off
    // the limit beyond the 1e6 range that calculatePoints() accepts.
    const double k = d == 0 ? 1e13 : 1 / d;
    return (std::log10(v + 1e-13) - std::log10(low)) * k;
}

}  // namespace

const char OX_View_MultiDataGraph::kTypeName[] = "MultiDataGraph";
// One mode for all graphs in the process: a choice made in one graph's menu changes the others
// too. It starts as "fast".
int32_t OX_View_MultiDataGraph::multiGraphMode = 1;
// The empty names end the search loop in updateGraphs(), which has no other bound, so at least one
// must remain after the last real mode.
const OX_String32 OX_View_MultiDataGraph::multiGraphModeNames[10] = {"eco", "fast", "glow", "fire", "wind",
                                                                      "",    "",     "",     "",     ""};

OX_View_MultiDataGraph::OX_View_MultiDataGraph(OX_ViewMan* owner, const OX_Rect& rect) : OX_FontControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_MultiDataGraph::create;
    initControl(0, 4, kMultiDataGraphPorts, 0, nullptr, 15, kMultiDataGraphColours, 2, kMultiDataGraphGraphics, true);
    // The qualified name states that this class's version runs, as it would from a constructor
    // anyway. No offscreen context has been made yet, so the call comes down to a redraw request.
    OX_View_MultiDataGraph::boundsChanged();
}

// The graph owns its five contexts. Those never needed are still null, which delete accepts.
OX_View_MultiDataGraph::~OX_View_MultiDataGraph() {
    delete compositeContext;
    delete graphContext;
    delete backgroundContext;
    delete backgroundGraphicContext;
    delete maskContext;
    // The "Graph Mode" record lives as long as the process: other graphs and
    // the preference registry keep its pointer.
}

OX_ViewControl* OX_View_MultiDataGraph::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_MultiDataGraph(owner, rect);
}

int32_t OX_View_MultiDataGraph::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // The base class fills the first rows and returns their count, and the two line widths follow.
    // The caller's array needs room for both sets; with 4 base rows these take slots 4 and 5 and
    // the result is 6.
    int32_t n = OX_FontControl::getPropertyDescriptors(out);
    out[n++] = floatRow("Line Width Normal", &lineWidthNormal, 0.5f, 5, 1, 0.1f);
    out[n++] = floatRow("Line Width Thick", &lineWidthThick, 0.5f, 5, 1, 0.1f);
    return n;
}

void OX_View_MultiDataGraph::getPreferenceDescriptors(std::vector<OX_PreferenceDescriptor*>& out) {
    static OX_PreferenceDescriptor record{"MultiDataGraph", "Graph Mode", "glow", 1, 1, multiGraphModeNames, 3, 1, 1};
    // The record is static and so shared by all graphs. It offers three modes until some graph
    // with a RenderData port asks, and from then on all five; the count is not lowered again.
    if (getParamInfo(kPortRenderData)) record.valueNameCount = 5;
    out.push_back(&record);
}

// Only logs. The new mode takes effect when updateGraphs() next looks the preference up.
void OX_View_MultiDataGraph::notifyPreferenceChanged(const char* preference, const char*) {
    OX_STD::print("notifyPreferenceChanged %s, %s", "MultiDataGraph", preference ? preference : "");
}

// The caller owns the result and must cope with null, which comes back when there is no view
// manager or no context could be made. The surface is cleared before its first use.
OX_Context* OX_View_MultiDataGraph::makeContext(float w, float h) {
    if (!viewMan) return nullptr;
    OX_Context* c = viewMan->createContext(OX_Rect{0, 0, w, h});
    if (c) c->clearSurface();
    return c;
}

// ---------------------------------------------------------------------------
// Render data

bool OX_View_MultiDataGraph::readRenderData() {
    entries.clear();
    renderData.clear();
    const OX_parameter* p = getParamInfo(kPortRenderData);
    // Written as a negated comparison so that NaN is refused along with negative sizes.
    if (!p || !(p->maxValue >= 0)) return false;
    // The parameter's maxValue serves as the block's declared size in bytes. It is capped while
    // still a double, so the conversion to size_t stays in range.
    const size_t size = static_cast<size_t>(std::min(static_cast<double>(p->maxValue), static_cast<double>(kMaxBlockBytes)));
    if (size < static_cast<size_t>(kHeaderBytes)) return false;
    renderData.resize(size);
    if (!OX_PolledBlock::read(viewInterface(), p, renderData.data(), size)) {
        renderData.clear();
        return false;
    }
    // Reports a malformed block once rather than on each update. Dropping the entries gathered so
    // far means a block is drawn whole or not at all; updateGraphs() then finds no active graph
    // and clears the composite.
    auto bad = [this](const char* what) {
        if (!badBlockLogged) OX_STD::print("ERROR: MultiDataGraph %s: %s; nothing drawn from it", name, what);
        badBlockLogged = true;
        entries.clear();
        return true;
    };
    const uint8_t* b = renderData.data();
    const uint32_t count = readBlockAt<uint32_t>(b, 8);
    const int64_t first = readBlockAt<int64_t>(b, 16);
    const int64_t stride = readBlockAt<int64_t>(b, 24);
    if (count == 0) return true;
    if (count > static_cast<uint32_t>(kMaxGraphs) || first < 0 || stride < 0 ||
        static_cast<uint64_t>(first) > size) {
        bad("graph entries outside the block");
        return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Entries are found by the sender's own start and stride: first 72 and stride 40 put entry
        // 2 at byte 152.
        const uint64_t at = static_cast<uint64_t>(first) + static_cast<uint64_t>(stride) * i;
        if (at + kEntryBytes > size) {
            bad("graph entry outside the block");
            return true;
        }
        Graph g{};
        const int64_t pointOffset = readBlockAt<int64_t>(b, at + 8);
        const uint32_t n = readBlockAt<uint32_t>(b, at + 20);
        g.active = b[at + 24] != 0;
        g.colour = readBlockAt<uint32_t>(b, at + 28);
        g.style = readBlockAt<uint32_t>(b, at + 32);
        // Point offsets count from the entry itself and may be negative, but not reach before the
        // block's start. An entry at 152 with offset 200 and 10 points of 8 bytes covers bytes 352
        // to 431, so the block must hold at least 432. Later reads in calculatePoints() rely on
        // this check and do none of their own.
        if (n > static_cast<uint32_t>(kMaxPointsPerGraph) || pointOffset < -static_cast<int64_t>(at) ||
            at + pointOffset + 8ull * n > size) {
            bad("graph points outside the block");
            return true;
        }
        g.pointsOffset = static_cast<size_t>(static_cast<int64_t>(at) + pointOffset);
        g.numPoints = static_cast<int32_t>(n);
        entries.push_back(g);
    }
    return true;
}

OX_View_MultiDataGraph::AxisConfig OX_View_MultiDataGraph::axisConfig() {
    AxisConfig c;
    uint8_t record[kConfigBytes];
    auto take = [&c](const uint8_t* r) {
        std::memcpy(&c.yMin, r, 4);
        std::memcpy(&c.yMax, r + 4, 4);
        std::memcpy(&c.xMin, r + 8, 4);
        std::memcpy(&c.xMax, r + 12, 4);
        c.xLog = readBlockAt<int32_t>(r, 16) != 0;
        c.yLog = readBlockAt<int32_t>(r, 20) != 0;
    };
    // A bound RenderConfig port takes precedence, and if it cannot be read the default axes stay
    // in use without a look at the render block. Without that port, the block's own 24-byte record
    // at byte 32 applies when the flag at byte 56 is set.
    if (getParamInfo(kPortRenderConfig)) {
        if (OX_PolledBlock::read(viewInterface(), getParamInfo(kPortRenderConfig), record, sizeof record)) take(record);
    } else if (renderData.size() >= static_cast<size_t>(kHeaderBytes) && renderData[56] != 0) {
        take(renderData.data() + 32);
    }
    return c;
}

// Turns one graph's values into local coordinates and returns how many were kept. Rejected points
// are closed up, so the result may be smaller than numPoints; out must already have room for
// numPoints elements.
int32_t OX_View_MultiDataGraph::calculatePoints(const Graph& g, std::vector<vec2>& out) {
    const AxisConfig c = axisConfig();
    const float w = bounds.w, h = bounds.h;
    const float base = std::trunc(h - 2);
    int32_t n = 0;
    for (int32_t i = 0; i < g.numPoints; ++i) {
        const float vx = readBlockAt<float>(renderData.data(), g.pointsOffset + 8 * static_cast<size_t>(i));
        const float vy = readBlockAt<float>(renderData.data(), g.pointsOffset + 8 * static_cast<size_t>(i) + 4);
        // A margin of 2 is kept on each side. With w 204 and h 104, fractions 0 and 1 land at x 2
        // and 202, and at y 102 and 2, since y grows downwards.
        const double x = axisFraction(vx, c.xMin, c.xMax, c.xLog) * (w - 4) + 2;
        const double y = base - axisFraction(vy, c.yMin, c.yMax, c.yLog) * (h - 4);
        // Points off every number (and axes of no span) reach no context.
        if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e6 || std::fabs(y) > 1e6) continue;
        out[static_cast<size_t>(n++)] = {static_cast<float>(x), static_cast<float>(y)};
    }
    return n;
}

bool OX_View_MultiDataGraph::renderGraphs(OX_Context* target) {
    if (!target || !getParamInfo(kPortRenderData)) return false;
    if (!graphContext) graphContext = makeContext(bounds.w, bounds.h);
    if (!graphContext || renderData.empty()) return false;
    const uint8_t carries = renderData[60];
    const uint32_t serial = readBlockAt<uint32_t>(renderData.data(), 64);
    // A block that carries a serial is drawn once per serial: if the number has not changed, the
    // kept graph image is reused. The sender must therefore change it for new points or axes to
    // show. Without a serial the curves are drawn again on each call.
    if (!(carries && hasSerial && serial == lastSerial)) {
        hasSerial = carries != 0;
        lastSerial = serial;
        graphContext->clearSurface();
        ++graphRenders;
        const float h = bounds.h;
        for (const Graph& g : entries) {
            if (!g.active) continue;
            // Sized before the call because calculatePoints() writes by index and does not grow
            // the vector. The buffer is reused from graph to graph.
            work.resize(static_cast<size_t>(g.numPoints) + 1);
            const int32_t n = calculatePoints(g, work);
            if (n < 1 || g.colour > 10) continue;
            OX_Colour* colour = getColour(static_cast<int32_t>(g.colour));
            if (!colour) continue;
            graphContext->setColour(colour);
            const vec2* p = work.data();
            switch (g.style) {
                case 0: graphContext->strokePath(p, n, false, lineWidthNormal); break;
                case 1: graphContext->strokePath(p, n, true, lineWidthNormal); break;
                case 2:
                    // The fill goes first so that the outline lies on top of it.
                    graphContext->fillPolygon(p, n, nullptr);
                    graphContext->strokePath(p, n, false, lineWidthNormal);
                    break;
                case 3:
                    // Each point gets a vertical bar that starts just below the bottom edge; style
                    // 4 does the same sideways from the left edge.
                    for (int32_t i = 0; i < n; ++i) graphContext->drawLine({p[i].x, h + 2}, p[i], lineWidthNormal);
                    break;
                case 4:
                    for (int32_t i = 0; i < n; ++i) graphContext->drawLine({0, p[i].y}, p[i], lineWidthNormal);
                    break;
                default: break;
            }
        }
    }
    // The target rectangle is in pixels, so the logical size is multiplied by the target's scale:
    // 200 by 100 at scale 2 becomes 400 by 200. A scale of 0 or less counts as 1.
    const float s = target->getScale() > 0 ? target->getScale() : 1.0f;
    graphContext->drawContext(target, OX_Rect{0, 0, bounds.w * s, bounds.h * s}, 0);
    return true;
}

// ---------------------------------------------------------------------------
// Composite

void OX_View_MultiDataGraph::fadeComposite() {
    OX_Context* c = compositeContext;
    if (!c || !c->getPixels()) return;
    // Without a blur colour the factors stay 0, so the old image vanishes and no trail is left.
    float f[4] = {0, 0, 0, 0};
    if (OX_Colour* blur = getColour(kBlurColour)) {
        f[0] = 2 * blur->getRed();
        f[1] = 2 * blur->getGreen();
        f[2] = 2 * blur->getBlue();
        f[3] = blur->getAlpha();
    }
    auto fade = [&f](OX_PackedColour p) {
        const float a = static_cast<float>(p.a) * f[3];
        // Colour is capped at the new alpha, as premultiplied pixels require. With blur red 0.5
        // and alpha 0.5, a pixel of red 200 and alpha 200 gives red 200 and alpha 100, and red is
        // cut to 100.
        auto channel = [a](float v) { return static_cast<uint8_t>(std::clamp(std::min(v, a), 0.0f, 255.0f)); };
        return OX_PackedColour{channel(p.r * f[0]), channel(p.g * f[1]), channel(p.b * f[2]), channel(a)};
    };
    OX_PackedColour* px = c->getPixels();
    const int32_t w = c->getWidth(), h = c->getHeight(), row = c->getRowLength();
    // Rows are stepped by the surface's row length, which need not equal its width.
    auto at = [&](int32_t x, int32_t y) -> OX_PackedColour& { return px[static_cast<ptrdiff_t>(y) * row + x]; };
    // The columns are walked from right to left because each is filled from one further left. The
    // other direction would read pixels that had already been moved and faded in this pass.
    if (multiGraphMode == kMultiDataGraphModeWind) {
        // Each pixel takes its upper-left neighbour two steps away: the
        // trail drifts right and down.
        for (int32_t x = w - 2; x >= 1; --x)
            for (int32_t y = 0; y <= h - 3; ++y)
                at(x, y) = (x - 2 < 0 || y - 2 < 0) ? OX_PackedColour{} : fade(at(x - 2, y - 2));
        // The loop above does not write the bottom row or column 0, so old pixels would linger
        // there. The size tests keep an empty surface from being indexed.
        if (h > 0)
            for (int32_t x = 0; x < w; ++x) at(x, h - 1) = OX_PackedColour{};
        for (int32_t y = 0; y < h && w > 0; ++y) at(0, y) = OX_PackedColour{};
        c->smearRamped(0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f, 0.4f);
        return;
    }
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) at(x, y) = fade(at(x, y));
    // Glow and fire fade each pixel in place and differ only in the smear that follows.
    if (multiGraphMode == kMultiDataGraphModeGlow)
        c->smearRamped(0.2f, 0.2f, 0.8f, 0.8f, 0.2f, 0.2f, 0.1f, 0.1f);
    else
        c->smearRamped(0.1f, 0.1f, 0.2f, 0.2f, 0.2f, 0.2f, 0.8f, 0.8f);
}

void OX_View_MultiDataGraph::updateGraphs() {
    if (!getParamInfo(kPortRenderData)) return;
    // The result is not needed: a failed read or a bad block leaves entries empty, which the test
    // for active graphs catches.
    readRenderData();
    bool active = false;
    for (const Graph& g : entries) active = active || g.active;
    if (!compositeContext) compositeContext = makeContext(bounds.w, bounds.h);
    if (!compositeContext) return;
    // With nothing active the composite is cleared at once, so trails do not fade out but
    // disappear.
    if (!active) {
        compositeContext->clearSurface();
        return;
    }
    compositeContext->setClipRectRaw(OX_Rect{0, 0, bounds.w, bounds.h});
    if (const char* text = viewMan ? viewMan->getPreferenceValue("MultiDataGraph", "Graph Mode", 1) : nullptr) {
        // The stored preference is looked up on each update and overrides the static mode. "glow"
        // gives 2; a text that matches no name leaves the mode as it was.
        for (int32_t i = 0; multiGraphModeNames[i][0]; ++i)
            if (std::strcmp(multiGraphModeNames[i], text) == 0) {
                multiGraphMode = i;
                break;
            }
    }
    // The trail modes keep the previous image, faded, and the new curves go over it. The others
    // start from an empty surface. Either way this must come before renderGraphs().
    if (multiGraphMode >= kMultiDataGraphModeGlow && multiGraphMode <= kMultiDataGraphModeWind)
        fadeComposite();
    else
        compositeContext->clearSurface();
    compositeContext->setOrigin(0, 0);
    renderGraphs(compositeContext);
    OX_Graphic* mask = getGraphic(1);
    if (!mask) return;
    const int32_t pw = compositeContext->getWidth(), ph = compositeContext->getHeight();
    // The drawn mask is kept while the same graphic is set and its own size equals the surface's.
    // A graphic of another size is drawn into a new context on each update.
    if (maskGraphic != mask || !maskContext || static_cast<int32_t>(mask->getWidth()) != pw ||
        static_cast<int32_t>(mask->getHeight()) != ph) {
        delete maskContext;
        maskContext = makeContext(bounds.w, bounds.h);
        if (!maskContext) return;
        mask->drawScaled(maskContext, OX_Rect{0, 0, bounds.w, bounds.h}, 1.0f);
        maskGraphic = mask;
    }
    compositeContext->applyMask(maskContext, false, 1.0f);
}

void OX_View_MultiDataGraph::drawBackground(OX_Context* destination) {
    if (!backgroundContext) backgroundContext = makeContext(bounds.w, bounds.h);
    if (!backgroundContext || !destination) return;
    const OX_Rect local{0, 0, bounds.w, bounds.h};
    backgroundContext->setClipRectRaw(local);
    // Cleared before the fill, so that a translucent background colour does not build up from one
    // draw to the next.
    backgroundContext->clearSurface();
    if (OX_Colour* background = getColour(kBackground)) {
        backgroundContext->setColour(background);
        backgroundContext->fillRect(local);
    }
    if (OX_Graphic* picture = getGraphic(0)) {
        float blur = 0;
        // The port value is scaled to a tenth: 25 gives a blur of 2.5. Without the port the
        // picture stays sharp.
        if (getParamInfo(kPortBlur)) blur = getValue(kPortBlur) * 0.1f;
        if (!backgroundGraphicContext)
            backgroundGraphicContext = makeContext(picture->getWidth(), picture->getHeight());
        if (backgroundGraphicContext) {
            backgroundGraphicContext->setClipRectRaw(local);
            backgroundGraphicContext->clearSurface();
            picture->drawScaled(backgroundGraphicContext, OX_Rect{0, 0, picture->getWidth(), picture->getHeight()}, 1.0f);
            // The blur works on the picture at its own size, before it is stretched to the
            // control's bounds.
            if (blur > 0) backgroundGraphicContext->gaussianBlur(blur);
            const float s = backgroundContext->getScale();
            backgroundGraphicContext->drawContext(backgroundContext, OX_Rect{0, 0, bounds.w * s, bounds.h * s}, 1);
        }
    }
    const float s = destination->getScale() > 0 ? destination->getScale() : 1.0f;
    backgroundContext->drawContext(destination, OX_Rect{bounds.x * s, bounds.y * s, bounds.w * s, bounds.h * s}, 0);
}

void OX_View_MultiDataGraph::draw(OX_Context* ctx) {
    if (!ctx) return;
    ctx->setFont(font);
    ctx->setFontSize(fontSize);
    // A draw may come before the first timer update. Without a RenderData port no composite is
    // made, and the drawing below goes straight to ctx.
    if (!compositeContext) updateGraphs();
    const bool composite = compositeContext != nullptr;
    OX_Colour* background = getColour(kBackground);
    OX_Graphic* picture = getGraphic(0);
    if (background || picture) {
        if (composite) {
            drawBackground(ctx);
        } else {
            if (background) {
                ctx->setColour(background);
                ctx->fillRect(bounds);
            }
            if (picture) picture->drawScaled(ctx, bounds, 1.0f);
        }
    }
    if (OX_Colour* border = getColour(kBorder)) {
        // The border is put into the composite after updateGraphs() has applied the mask, so the
        // mask does not cut this stroke. In the composite the origin is the control's own corner,
        // hence the rectangle at 0, 0.
        OX_Context* target = composite ? compositeContext : ctx;
        const OX_Rect r = composite ? OX_Rect{0, 0, bounds.w, bounds.h} : bounds;
        target->setColour(border);
        // The half-unit inset puts the middle of the one-unit line half a unit inside the edge, so
        // the line stays within the bounds.
        target->strokeRect(OX_Rect{r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1}, 1);
    }
    // Drawn before the composite, so the curves lie over the overlay.
    drawOverlay(ctx);
    if (compositeContext) {
        const float s = ctx->getScale() > 0 ? ctx->getScale() : 1.0f;
        compositeContext->drawContext(ctx, OX_Rect{bounds.x * s, bounds.y * s, bounds.w * s, bounds.h * s}, 0);
    }
}

void OX_View_MultiDataGraph::boundsChanged() {
    const float s = viewMan ? viewMan->getScale() : 1.0f;
    const int32_t pw = OX_Context::surfaceSide(bounds.w, s), ph = OX_Context::surfaceSide(bounds.h, s);
    // Surfaces are resized in place. Contexts not made yet are skipped, as makeContext() will
    // create them from the bounds of that moment.
    for (OX_Context* c : {graphContext, backgroundContext})
        if (c) {
            c->setSurfaceSize(pw, ph);
            c->setScale(s);
        }
    if (backgroundGraphicContext)
        if (OX_Graphic* picture = getGraphic(0))
            backgroundGraphicContext->setSurfaceSize(OX_Context::surfaceSide(picture->getWidth(), s),
                                                     OX_Context::surfaceSide(picture->getHeight(), s));
    if (compositeContext) {
        compositeContext->setSurfaceSize(pw, ph);
        compositeContext->setScale(s);
        hasSerial = false;  // the graph image must be drawn at the new size
        // The composite is filled again right away, since draw() calls updateGraphs() only when
        // there is no composite at all.
        updateGraphs();
    }
    redraw();
}

void OX_View_MultiDataGraph::timer() {
    // The old value is tested, so the count runs through 0 and -1 before it restarts: an interval
    // of 10 gives a plain redraw on each 12th tick. It also runs while the control is hidden.
    const int32_t t = redrawCountdown--;
    if (t < 0) redrawCountdown = redrawInterval;
    if (!isShown(true)) return;
    if (getParamInfo(kPortDoUpdate)) {
        // The value is read but not reset here, so the graphs update on each tick while it stays
        // nonzero.
        if (getValue(kPortDoUpdate) != 0) {
            updateGraphs();
            redraw();
        } else if (t < 0) {
            redraw();
        }
        return;
    }
    const int32_t c = updateCountdown--;
    // Also tests the value before the decrement. A restart at 2 makes eco update on each third
    // tick, and a restart at 1 makes the other modes update on each second.
    if (c < 1) {
        updateCountdown = multiGraphMode == kMultiDataGraphModeEco ? 2 : 1;
        updateGraphs();
        redraw();
    } else if (t < 0) {
        redraw();
    }
}

bool OX_View_MultiDataGraph::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!(modifiers & kMultiDataGraphContextClick) || !point || !viewMan) {
        redraw();
        return false;
    }
    OX_Menu::Menu menu(viewMan);
    // Matches the mode counts in getPreferenceDescriptors(): fire and wind are offered only with a
    // RenderData port.
    const int32_t offered = getParamInfo(kPortRenderData) ? 5 : 3;
    OX_ViewMan* vm = viewMan;
    for (int32_t i = 0; i < offered && multiGraphModeNames[i][0]; ++i) {
        const std::string mode = multiGraphModeNames[i];
        // The action captures copies and not the control itself. It sets the preference as well as
        // the static mode, because updateGraphs() reads the preference again and would otherwise
        // bring back the old mode.
        OX_Menu::Action* action = menu.addSimpleAction(mode, [i, mode, vm] {
            multiGraphMode = i;
            vm->setPreference("MultiDataGraph", "Graph Mode", mode.c_str(), 1, 1, true);
        });
        if (action) action->setChecked(i == multiGraphMode);
    }
    viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

// The multi-stage envelope editor's construction, binding, value traffic,
// view mapping, timer and drawing. Mouse editing and the menus are in
// OX_View_MultiStageEdit.cpp.
#include "OX_View/Controls/editors/OX_View_MultiStage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OX_View/graphics/OX_SplineArray.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

// Keeps local copies of eight envelope blocks and shows one of them, the current envelope, as an
// editable curve with a loop strip, grid, labels and mode icons. Incoming parameter values are
// copied into a block and forced into range, and sendBlock hands the whole current block back.
// Three editor fields mirror the current block's packed snap word, so they are read again after a
// new value or a layer switch. Drawing goes through a time and level mapping that rests on
// viewStart and viewLength, which deriveView must refresh after a zoom change. Playback position
// is not pushed in but polled on the timer.
const char OX_View_MultiStage::kTypeName[] = "MultiStage";

namespace {

const int32_t kMultiStageBlockKinds[] = {1284};
const int32_t kMultiStageMeterKinds[] = {3};
// Port numbers do not run with the envelopes: blocks sit on ports 0-3 and 8-11, phases on 4-7 and
// 12-15. Code that starts from an envelope index goes through the two tables below.
const OX_PortType kMultiStagePorts[] = {
    {0, "MSEG1", 1, kMultiStageBlockKinds},   {1, "MSEG2", 1, kMultiStageBlockKinds},   {2, "MSEG3", 1, kMultiStageBlockKinds},
    {3, "MSEG4", 1, kMultiStageBlockKinds},   {4, "Phase1", 1, kMultiStageMeterKinds},  {5, "Phase2", 1, kMultiStageMeterKinds},
    {6, "Phase3", 1, kMultiStageMeterKinds},  {7, "Phase4", 1, kMultiStageMeterKinds},  {8, "MSEG5", 1, kMultiStageBlockKinds},
    {9, "MSEG6", 1, kMultiStageBlockKinds},   {10, "MSEG7", 1, kMultiStageBlockKinds},  {11, "MSEG8", 1, kMultiStageBlockKinds},
    {12, "Phase5", 1, kMultiStageMeterKinds}, {13, "Phase6", 1, kMultiStageMeterKinds}, {14, "Phase7", 1, kMultiStageMeterKinds},
    {15, "Phase8", 1, kMultiStageMeterKinds},
};
// The enumerators index colours[], so their order must match the names in kMultiStageColours, and
// the constructor's count of 14 must follow both.
enum MultiStageColour : int32_t { kMultiStageBackground, kMultiStageBorder, kMultiStageDot, kMultiStageLine, kMultiStageText, kMultiStageSelectDot, kMultiStageGrid, kMultiStageSelectLoop, kMultiStageLoopRegion,
                        kMultiStageShadeEnv, kMultiStageLoopPoint, kMultiStagePhaseLine, kMultiStageOffLine, kMultiStageFill };
const OX_String32 kMultiStageColours[] = {"Background", "Border",     "Dot",        "Line",     "Text",
                                "SelectDot",  "Grid",       "SelectLoop", "LoopRegion", "ShadeEnv",
                                "LoopPoint",  "PhaseLine",  "OffLine",    "Fill"};
// Slot 0 is the backdrop; drawIcon reaches the drag-mode icons as 1 + k, so these must stay next
// to each other in mode order.
const OX_String32 kMultiStageGraphics[] = {"Background", "EnvDrag0", "EnvDrag1", "EnvDrag2", "MultiEnv"};
const OX_String32 kMultiStageDotShapes[] = {"square", "circle", ""};
// Indexed by envelope, 0 to 7. getMSEGFromPort holds the inverse of this table as arithmetic, so
// change both together.
const int32_t kMsegPorts[] = {0, 1, 2, 3, 8, 9, 10, 11};
const int32_t kPhasePorts[] = {4, 5, 6, 7, 12, 13, 14, 15};

}  // namespace

// Places the two cubic control points on the straight line at one and two thirds, then pulls them
// towards corners of the box spanned by p0 and p1. Only the stronger of sCurve and bend acts, and
// a tie goes to bend. With p0 (0,0), p1 (90,30) and bend 0.5, the points (30,10) and (60,20) move
// halfway to corner (90,0), giving about (60,5) and (75,10). Both outputs are written whatever the
// result.
bool OX_View_MultiStage::segmentControls(vec2 p0, vec2 p1, float sCurve, float bend, vec2* c1, vec2* c2) {
    const float dx = p1.x - p0.x, dy = p1.y - p0.y;
    *c1 = vec2{p0.x + dx * 0.33333f, p0.y + dy * 0.33333f};
    *c2 = vec2{p0.x + dx * 0.66667f, p0.y + dy * 0.66667f};
    // A weight of 0 leaves the point alone and 1 puts it on the corner, so weights up to 1 keep
    // the curve inside the box.
    auto toward = [](vec2& c, vec2 corner, float w) {
        c.x += (corner.x - c.x) * w;
        c.y += (corner.y - c.y) * w;
    };
    const vec2 cornerA{p0.x, p1.y}, cornerB{p1.x, p0.y};
    float deciding;
    if (std::fabs(sCurve) > std::fabs(bend)) {
        const float w = std::fabs(sCurve);
        deciding = w;
        // An S shape needs the two control points pulled to opposite corners; the sign decides
        // which goes where.
        toward(*c1, sCurve >= 0 ? cornerA : cornerB, w);
        toward(*c2, sCurve >= 0 ? cornerB : cornerA, w);
    } else {
        const float w = std::fabs(bend);
        deciding = w;
        // A bend pulls both control points to the same corner, so the curve bows to one side.
        toward(*c1, bend >= 0 ? cornerB : cornerA, w);
        toward(*c2, bend >= 0 ? cornerB : cornerA, w);
    }
    // False means the segment is so nearly straight that a caller may treat it as a line.
    return !(deciding < 0.03f);
}

OX_View_MultiStage::OX_View_MultiStage(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_MultiStage::create;
    initControl(0, 16, kMultiStagePorts, 0, nullptr, 14, kMultiStageColours, 5, kMultiStageGraphics, true);
    // Gives every block a usable shape before any parameter value arrives.
    for (OX_MSEGEnvelope& env : blocks) {
        env.numSegments = 16;
        env.loopStart = 4;
        env.loopEnd = 12;
        env.snapWord = 0;
        // A block with n segments uses n + 1 points, so 16 segments reach point 16; the spare
        // points are filled as well, so none is left unset.
        for (int32_t i = 0; i < 32; ++i) env.points[i] = OX_MSEGPoint{static_cast<float>(i), 0, 0, -0.3f};
    }
}

OX_ViewControl* OX_View_MultiStage::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_MultiStage(owner, rect);
}

// Writes five rows and returns that count, so out must have room for at least five.
int32_t OX_View_MultiStage::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    out[0] = intRow("layerOffset", &layerOffset, nullptr, 0, 28, 0, 1);
    // A percentage: draw divides it by 100 to get the alpha of the unselected icons.
    out[1] = floatRow("alpha icon off", &alphaIconOff, 0, 100, 100, 1);
    out[2] = floatRow("line width", &lineWidth, 1, 10, 1, 0.1f);
    out[3] = floatRow("dot size", &dotSize, 3, 10, 5, 0.1f);
    // The value is an index into the shape names; draw treats 1 as the circle and anything else as
    // the square.
    out[4] = intRow("dot shape", &dotShape, kMultiStageDotShapes, 0, 1, 0, 1);
    return 5;
}

// ---------------------------------------------------------------------------
// Ports and binding

int32_t OX_View_MultiStage::msegPort(int32_t envelope) { return kMsegPorts[std::clamp(envelope, 0, 7)]; }
// Clamping keeps a bad index inside the table: envelope 4 gives port 12, and anything above 7
// gives port 15.
int32_t OX_View_MultiStage::phasePort(int32_t envelope) { return kPhasePorts[std::clamp(envelope, 0, 7)]; }

// Undoes msegPort, so port 9 gives envelope 5. Any other port also returns 0, which looks the same
// as port 0, so the callers here check the port first.
int32_t OX_View_MultiStage::getMSEGFromPort(int32_t port) {
    if (port >= 0 && port <= 3) return port;
    if (port >= 8 && port <= 11) return port - 4;
    OX_STD::print("ALERT! int getMSEGFromPort( int inPort ) got nothing for Port %d", port);
    return 0;
}

bool OX_View_MultiStage::msegConnected(int32_t envelope) {
    const OX_ControlPort* p = getPort(msegPort(envelope));
    return p && p->parameter;
}

// The result is used to index the last point as well as to count segments, so it is clamped on
// each read and not only when a block arrives.
int32_t OX_View_MultiStage::segments() const {
    return std::clamp(blocks[currentEnvelope].numSegments, 0, kMaxSegments);
}

// Unpacks the mode from bits 0-2, the unit snap from bits 8-14 and the value snap from bits 16-22.
// For example 0x100401 gives mode 1, unit snap 4 and value snap 16. Modes above 2 become 2, as
// there are only three icons.
void OX_View_MultiStage::readSnapWord() {
    const uint32_t w = blocks[currentEnvelope].snapWord;
    dragMode = std::min<int32_t>(static_cast<int32_t>(w & 7u), 2);
    unitSnap = static_cast<float>((w >> 8) & 0x7fu);
    valueSnap = static_cast<float>((w >> 16) & 0x7fu);
}

// Packs by adding, so each value must fit its field: the snaps must lie in 0 to 127 to read back
// unchanged. Mode 1 with snaps 4 and 16 gives 1 + 1024 + 1048576, which is 0x100401. Fractions are
// cut off, and bits outside the three fields end up clear.
void OX_View_MultiStage::writeSnapWord() {
    blocks[currentEnvelope].snapWord = static_cast<uint32_t>(dragMode) +
                                       static_cast<uint32_t>(std::trunc(unitSnap)) * 256u +
                                       static_cast<uint32_t>(std::trunc(valueSnap)) * 65536u;
}

// Passes the address of the block itself, not of a single changed field, so an edit must be
// complete in the block before this is called.
void OX_View_MultiStage::sendBlock() {
    ParameterValueSet(msegPort(currentEnvelope), &blocks[currentEnvelope]);
    redraw();
}

void OX_View_MultiStage::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    const bool mseg = (port >= 0 && port <= 3) || (port >= 8 && port <= 11);
    if (parameter && mseg) {
        const int32_t e = getMSEGFromPort(port);
        bool lowerConnected = false;
        // Looks at envelopes 0 to e before the base class handles the connection, so the result
        // describes the ports as they were. The new envelope becomes current only if nothing at or
        // below it was connected, which makes the display settle on the lowest one whatever the
        // order of connection.
        for (int32_t k = 0; k <= e; ++k) lowerConnected = lowerConnected || msegConnected(k);
        if (!lowerConnected) currentEnvelope = e;
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

void OX_View_MultiStage::setParameterValue(int32_t port, const void* value) {
    // Phase ports are turned away here because timer fetches their values itself; the rest of this
    // method would copy the value into a block.
    if (port < 0 || port > 11 || (port >= 4 && port <= 7)) return;
    OX_ViewControl::setParameterValue(port, value);
    const OX_parameter* p = getParamInfo(port);
    if (!value || !p) {
        OX_STD::print("OX_View_MultiStage::setParameterValue ( int inNumPort, void* inValue ) value NULL");
        return;
    }
    OX_MSEGEnvelope& env = blocks[getMSEGFromPort(port)];
    // The value may be this very block, as sent by sendBlock; there is nothing to copy, and memcpy
    // must not be given overlapping memory.
    if (value == &env) return;
    // A larger parameter is copied only up to the block's size.
    const auto size = static_cast<size_t>(std::clamp(p->maxValue, 0.0f, static_cast<float>(kBlockBytes)));
    // For these ports the parameter's maxValue serves as its size in bytes. A smaller parameter
    // leaves the tail of the block as it was.
    std::memcpy(&env, value, size);
    // The counts index the point array: keep them inside it.
    env.numSegments = std::clamp(env.numSegments, 0, kMaxSegments);
    // The order matters: each limit uses the one just fixed, which ends in 0 <= loopStart <=
    // loopEnd <= numSegments. With 8 segments, a loop of 10 to 12 becomes 8 to 8.
    env.loopEnd = std::clamp(env.loopEnd, 0, env.numSegments);
    env.loopStart = std::clamp(env.loopStart, 0, env.loopEnd);
    // The points' numbers feed the view's mapping and its pixel maths: keep
    // them in their ranges (a NaN time made the zoom NaN).
    const auto within = [](float v, float low, float high) { return std::isnan(v) ? low : std::clamp(v, low, high); };
    // Covers the whole array, not only the points in use, so a later rise in numSegments cannot
    // expose an unchecked point.
    for (OX_MSEGPoint& point : env.points) {
        point.time = within(point.time, 0.0f, kMaxTime);
        point.level = within(point.level, 0.0f, 1.0f);
        point.sCurve = within(point.sCurve, -1.0f, 1.0f);
        point.bend = within(point.bend, -1.0f, 1.0f);
    }
    // Reads the current envelope's word, which need not belong to the block that just arrived.
    readSnapWord();
    redraw();
}

// An activity message names its source as text, "MSEG1" to "MSEG8", and carries the new state in
// argument. Only a real change on a connected envelope causes a redraw, and the message goes on to
// the base class either way.
intptr_t OX_View_MultiStage::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgModulatorActivity && data) {
        const char* text = static_cast<const char*>(data);
        for (int32_t k = 0; k < kEnvelopes; ++k) {
            char name[8];
            std::snprintf(name, sizeof name, "MSEG%d", k + 1);
            if (!msegConnected(k) || std::strcmp(text, name) != 0) continue;
            if (sourceActive[k] != argument) {
                sourceActive[k] = argument;
                redraw();
            }
        }
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

void OX_View_MultiStage::setShown(bool shown, int32_t layerMask, bool withSiblings) {
    OX_ViewControl::setShown(shown, layerMask, withSiblings);
    // The lowest set bit of the mask is the layer; 32 stands for no bit set.
    int32_t layer = 32;
    for (int32_t b = 0; b < 32; ++b)
        if (static_cast<uint32_t>(layerMask) & (1u << b)) {
            layer = b;
            break;
        }
    if (!shown || (layerMask & 1)) layer = 0;
    // layerOffset is the layer that shows the first envelope. With offset 2, mask 0x0C has lowest
    // bit 2 and so selects envelope 0. A result out of range, or an envelope without a parameter,
    // leaves the current one in place.
    const int32_t e = layer - layerOffset;
    if (e >= 0 && e < kEnvelopes && msegConnected(e)) {
        currentEnvelope = e;
        // The mode and snap fields still hold the previous envelope's settings until this runs.
        readSnapWord();
    }
}

// ---------------------------------------------------------------------------
// View mapping

OX_Rect OX_View_MultiStage::plotRect() const {
    // Leaves 5 pixels at each side, 12 above for the loop strip and 16 below for the icons. draw
    // repeats these numbers, so they must change together. A very small control gives a negative
    // size, which the inverse mappings check for.
    return OX_Rect{bounds.x + 5, bounds.y + 12, bounds.w - 10, bounds.h - 28};
}

// With the plot at x 5, 800 wide, and a view of 16 units from 0, time 4 lands at 5 + 4 / 16 * 800
// = 205. viewLength must not be zero.
float OX_View_MultiStage::timeToX(float t) const {
    const OX_Rect p = plotRect();
    return p.x + (t - viewStart) / viewLength * p.w;
}

// Inverse of timeToX; the result is not limited to the view or to valid times, so a caller that
// stores it must clamp it.
float OX_View_MultiStage::xToTime(float x) const {
    const OX_Rect p = plotRect();
    return p.w > 0 ? (x - p.x) / p.w * viewLength + viewStart : viewStart;
}

// Screen y grows downwards, so level 0 lies on the bottom edge of the plot and level 1 on the top.
float OX_View_MultiStage::levelToY(float v) const {
    const OX_Rect p = plotRect();
    return p.y + p.h - v * p.h;
}

float OX_View_MultiStage::yToLevel(float y) const {
    const OX_Rect p = plotRect();
    return p.h > 0 ? (p.h - (y - p.y)) / p.h : 0.0f;
}

// Turns the requested zoom into the view actually drawn. With a plot 790 wide and a zoom of 16
// units, a unit would take 49.375 pixels; it is rounded to 49 and the view widens to 790 / 49,
// about 16.12 units. Needs a nonzero zoomLength.
void OX_View_MultiStage::deriveView() {
    const OX_Rect p = plotRect();
    const float w = std::max(p.w, 1.0f);
    const float perUnit = w / zoomLength;
    // A unit is a whole number of pixels; a plot narrower than half a pixel
    // per unit keeps one pixel per unit instead of dividing by zero.
    const float whole = std::max(1.0f, std::trunc(perUnit + 0.5f));
    viewLength = zoomLength * perUnit / whole;
    viewStart = (std::trunc(p.x) - p.x) / w * viewLength + zoomStart;
}

void OX_View_MultiStage::zoomToFit() {
    const OX_MSEGEnvelope& env = blocks[currentEnvelope];
    const float last = env.points[segments()].time;
    // Together with the next line this rounds up: 7.3 first gives 7 and then 8, while 7.6 gives 8
    // at once.
    float units = std::trunc(last + 0.5f);
    if (units < last) units += 1;
    // At least four units stay in view, so a very short envelope is not stretched across the whole
    // plot.
    zoomLength = std::clamp(units, 4.0f, kMaxTime);
    zoomStart = 0;
    deriveView();
    redraw();
}

void OX_View_MultiStage::doubleClick(const vec2*, uint32_t) { zoomToFit(); }

// ---------------------------------------------------------------------------
// Timer

void OX_View_MultiStage::timer() {
    if (!isShown(true) || pointerMode == 0) return;
    const OX_parameter* p = getParamInfo(phasePort(currentEnvelope));
    OX_View_Interface* vi = viewInterface();
    if (!p || !vi) return;
    // The phase parameter's value is read as a single float, in the same time units as the points.
    const void* raw = vi->getParameterValue(p->ParamID);
    if (!raw) return;
    const float value = *static_cast<const float*>(raw);
    // Mode 1 redraws in coarser steps than the other modes, which means fewer redraws.
    const float threshold = pointerMode == 1 ? 0.1f : 0.02f;
    if (std::fabs(value - lastPhase) > threshold) {
        // Updated only when a redraw is due, so small steps add up: in the finer mode, two moves
        // of 0.015 trigger one redraw.
        lastPhase = value;
        redraw();
    }
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_MultiStage::drawIcon(OX_Context* context, int32_t k, float alpha) {
    OX_Graphic* g = graphics[1 + k];
    if (!g) return;
    const float w = g->getWidth(), h = g->getHeight();
    // The icon's own width serves as the spacing, so the icons line up without gaps or overlap
    // only if they are equally wide.
    const OX_Rect r{bounds.x + 10 + static_cast<float>(k) * w, bounds.y + bounds.h - h - 3, w, h};
    g->draw(context, r, 0, 0, 0, 0, alpha);
    // Keeps the place where the icon was really drawn; without a graphic the old entry stays as it
    // was.
    iconRects[k] = r;
    iconRecorded[k] = true;
}

// The curve shape comes from the segment's starting point. Point j + 1 is read too, so j must stay
// below the segment count. The control points are worked out in pixels, after mapping, and are
// valid even for a nearly straight segment, so the result of segmentControls is not needed.
BezierSegment OX_View_MultiStage::screenSegment(const OX_MSEGEnvelope& env, int32_t j) const {
    const OX_MSEGPoint& a = env.points[j];
    const OX_MSEGPoint& b = env.points[j + 1];
    const vec2 p0{timeToX(a.time), levelToY(a.level)}, p1{timeToX(b.time), levelToY(b.level)};
    vec2 c1, c2;
    segmentControls(p0, p1, a.sCurve, a.bend, &c1, &c2);
    return BezierSegment{p0, c1, c2, p1};
}

void OX_View_MultiStage::drawEnvelope(OX_Context* context, const OX_MSEGEnvelope& env, int32_t n, OX_Colour* colour,
                                      bool current) {
    context->setColour(colour);
    for (int32_t j = 0; j < n; ++j) {
        // Each segment is stroked on its own so that the one at hitSegment can have its own
        // colour; the normal colour is put back straight after it.
        std::vector<BezierSegment> one{screenSegment(env, j)};
        const bool hit = current && j == hitSegment && colours[kMultiStageSelectDot];
        if (hit) context->setColour(colours[kMultiStageSelectDot]);
        context->strokeOutline(one, false, lineWidth);
        if (hit) context->setColour(colour);
    }
}

void OX_View_MultiStage::draw(OX_Context* context) {
    // Between drag events the display follows the pointer.
    if (mouseMode != kIdle && viewMan) {
        const vec2 now = viewMan->getLastMousePosition();
        // Adds the pointer's movement in the window since the press to the local press point. A
        // press at window (300,200) and local (40,30), with the pointer now at (310,195), gives
        // (50,25).
        const vec2 at{now.x - downWindow.x + downPoint.x, now.y - downWindow.y + downPoint.y};
        applyDrag(&at, false);
    }
    const OX_Rect b = bounds;
    // Paired with restoreState at the end; an early return in between would leave the clip in
    // force for later drawing.
    context->saveState();
    context->setClipRect(b);
    if (graphics[0]) graphics[0]->drawScaled(context, b, 0);
    const OX_Rect plot = plotRect();
    const OX_MSEGEnvelope& env = blocks[currentEnvelope];
    const int32_t n = segments();

    // The unselected icons go down before the background colour, which is painted over them when
    // it is set.
    for (int32_t k = 0; k < 3; ++k)
        if (k != dragMode) drawIcon(context, k, alphaIconOff / 100.0f);

    if (OX_Colour* bg = colours[kMultiStageBackground]) {
        if (colours[kMultiStageLoopRegion]) {
            OX_Colour* loop = colours[kMultiStageLoopRegion];
            if ((mouseMode == kLoopStart || mouseMode == kLoopEnd) && colours[kMultiStageSelectLoop]) loop = colours[kMultiStageSelectLoop];
            const float right = b.x + b.w;
            const int32_t ls = std::clamp(env.loopStart, 0, n), le = std::clamp(env.loopEnd, 0, n);
            const float xs = timeToX(env.points[ls].time), xe = timeToX(env.points[le].time);
            // An empty loop has no width to fill, so the strip is cleared and a small triangle
            // marks the point. The 8 pixel margin in the test matches the triangle's half width,
            // so it slides out at the edges instead of vanishing.
            if (ls == le) {
                context->setColour(bg);
                context->fillRect(OX_Rect{b.x, b.y, b.w, 12});
                if (b.x - 8 < xs && xs < right + 8) {
                    context->setColour(loop);
                    const vec2 tri[3] = {{xs - 8, b.y + 2}, {xs, b.y + 11}, {xs + 8, b.y + 2}};
                    context->fillPath(std::vector<vec2>(tri, tri + 3));
                }
            } else {
                // The strip is painted in up to three pieces, each cut to the control: on a strip
                // from 0 to 400 with a loop from 100 to 250, background to 100, loop to 250,
                // background to 400.
                if (b.x < xs) {
                    context->setColour(bg);
                    context->fillRect(OX_Rect{b.x, b.y, std::min(xs, right) - b.x, 12});
                }
                if (b.x < xe && xs < right) {
                    const float from = std::max(b.x, xs);
                    context->setColour(loop);
                    // At least two pixels wide, so a very short loop stays visible.
                    context->fillRect(OX_Rect{from, b.y, std::max(2.0f, std::min(right, xe) - from), 12});
                }
                if (xe < right) {
                    const float from = std::max(b.x, xe);
                    context->setColour(bg);
                    context->fillRect(OX_Rect{from, b.y, right - from, 12});
                }
            }
        } else {
            context->setColour(bg);
            context->fillRect(b);
        }
        if (colours[kMultiStageGrid]) {
            context->setColour(colours[kMultiStageGrid]);
            context->drawLine(vec2{b.x + 1.5f, b.y + 11.5f}, vec2{b.x + b.w - 0.5f, b.y + 11.5f}, 0.5f);
        }
        context->setColour(bg);
        context->fillRect(OX_Rect{b.x, b.y + 12, b.w, b.h - 12});
        if (colours[kMultiStageGrid]) {
            context->setColour(colours[kMultiStageGrid]);
            const float y = b.y + b.h - 15.5f;
            context->drawLine(vec2{b.x + 1.5f, y}, vec2{b.x + b.w - 0.5f, y}, 0.5f);
        }
    }

    // A negative phase means there is no position to show.
    if (pointerMode != 0 && colours[kMultiStagePhaseLine] && lastPhase >= 0) {
        // The half pixel centres the one-pixel line on a pixel column, which keeps it sharp.
        const float x = std::trunc(timeToX(lastPhase)) + 0.5f;
        context->setColour(colours[kMultiStagePhaseLine]);
        context->drawLine(vec2{x, plot.y + 1.5f}, vec2{x, plot.y + b.h - 31}, 1);
    }
    if (colours[kMultiStageBorder]) {
        context->setColour(colours[kMultiStageBorder]);
        context->strokeRect(OX_Rect{b.x + 0.5f, b.y + 0.5f, b.w - 1, b.h - 1}, 0.8f);
    }
    // Comes after the background fill so that the selected icon stays on top at full strength.
    if (dragMode >= 0 && dragMode < 3) drawIcon(context, dragMode, 1.0f);

    if (colours[kMultiStageFill] && n > 0) {
        std::vector<BezierSegment> outline;
        for (int32_t j = 0; j < n; ++j) outline.push_back(screenSegment(env, j));
        const OX_MSEGPoint& first = env.points[0];
        const OX_MSEGPoint& last = env.points[n];
        // The area is closed by hand: down from the last point, back along the bottom and up to
        // the first. When all the time is zero there is no area, so no edges are added.
        if (last.time > first.time) {
            const float bottom = plot.y + plot.h;
            auto straight = [&outline](vec2 a, vec2 c) {
                // With each control point on an end point, the cubic is a straight line.
                outline.push_back(BezierSegment{a, a, c, c});
            };
            vec2 at{timeToX(last.time), levelToY(last.level)};
            if (at.y != bottom) {
                straight(at, vec2{at.x, bottom});
                at.y = bottom;
            }
            const vec2 start{timeToX(first.time), levelToY(first.level)};
            straight(at, vec2{start.x, bottom});
            if (start.y != bottom) straight(vec2{start.x, bottom}, start);
        }
        context->setColour(colours[kMultiStageFill]);
        context->fillOutline(outline);
    }

    // Grid and unit labels.
    {
        const int32_t start = static_cast<int32_t>(std::trunc(viewStart));
        const int32_t end = static_cast<int32_t>(std::trunc(viewStart + viewLength));
        int32_t count = end - start, step = 1;
        // Thins the labels to at most about 24. A view of 60 units goes 60, 30, 15, which leaves
        // step 4.
        while (count > 24) {
            count /= 2;
            step *= 2;
        }
        context->setFontSize(9);
        for (int32_t i = start; i <= end; ++i) {
            const float x = timeToX(static_cast<float>(i));
            // step is a power of two, so the mask tests for a multiple of it; with step 4, units
            // 0, 4 and 8 are labelled. The others still get a grid line, but a shorter one that
            // stops below the strip.
            const bool labelled = (i & (step - 1)) == 0;
            const float top = labelled ? plot.y - 12 : plot.y;
            if (colours[kMultiStageGrid]) {
                context->setColour(colours[kMultiStageGrid]);
                context->drawLine(vec2{x + 0.5f, plot.y + plot.h + 0.5f}, vec2{x + 0.5f, top + 0.5f}, 0.5f);
            }
            // A label too close to the right edge is left out because it would be cut off.
            if (labelled && !(x > plot.x + plot.w - 16) && colours[kMultiStageText]) {
                char text[16];
                // Units count from 0 inside but are shown from 1.
                std::snprintf(text, sizeof text, "%d", i + 1);
                context->setColour(colours[kMultiStageText]);
                context->drawText(text, OX_Rect{x + 3.5f, plot.y - 12, 32, 12}, 0, 1);
            }
        }
    }

    if (colours[kMultiStageShadeEnv]) {
        // The other envelopes are drawn before the current one so that its line lies on top. Their
        // counts are clamped here because segments() covers only the current block.
        for (int32_t k = 0; k < kEnvelopes; ++k)
            if (k != currentEnvelope && sourceActive[k] && msegConnected(k))
                drawEnvelope(context, blocks[k], std::clamp(blocks[k].numSegments, 0, kMaxSegments),
                             colours[kMultiStageShadeEnv], false);
    }

    OX_Colour* line = colours[kMultiStageLine];
    if (!sourceActive[currentEnvelope] && colours[kMultiStageOffLine]) line = colours[kMultiStageOffLine];
    if (line) drawEnvelope(context, env, n, line, true);

    // Runs to n inclusive, as the last segment ends in a point of its own. Selection outranks the
    // loop colour, which outranks the plain dot.
    for (int32_t i = 0; i <= n; ++i) {
        OX_Colour* c = colours[kMultiStageDot];
        if (i == selectedPoint && colours[kMultiStageSelectDot])
            c = colours[kMultiStageSelectDot];
        else if ((i == env.loopStart || i == env.loopEnd) && colours[kMultiStageLoopPoint])
            c = colours[kMultiStageLoopPoint];
        if (!c) continue;
        const float x = timeToX(env.points[i].time), y = levelToY(env.points[i].level);
        const OX_Rect square{x - dotSize / 2, y - dotSize / 2, dotSize, dotSize};
        // Tests the dot's whole square and not its centre, so a dot on the edge of the plot is
        // still drawn.
        const bool overlaps = square.x < plot.x + plot.w && square.x + square.w > plot.x &&
                              square.y < plot.y + plot.h && square.y + square.h > plot.y;
        if (!overlaps) continue;
        context->setColour(c);
        if (dotShape == 1)
            context->fillCircle(vec2{x, y}, dotSize / 2);
        else
            context->fillRect(square);
    }
    context->restoreState();
}

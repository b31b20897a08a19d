/*
 * Shows and edits an envelope laid out in 32 columns, where a segment covers one to four columns
 * of a group of four. Edits go through the data pointer, which refers to the view's own block or,
 * in a magnifier, to the block of its main view, so both work on the same numbers. A mouse or
 * wheel edit changes data, sends the block with sendEnvelope and redraws both partners through
 * redrawLinked. The shape listeners act as a display and as an input for the selected segment.
 * applyUsageProfile turns one property into the flags that decide which gestures and handles are
 * active.
 */
#include "OX_View/Controls/editors/OX_View_SegmentEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OX_View/graphics/OX_ShapeHexaRect.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_SegmentEnvelope::kTypeName[] = "SegmentEnvelope";

namespace {

constexpr int32_t kSubsteps = SegmentEnvelopeData::kSubsteps;
constexpr size_t kBlockBytes = sizeof(SegmentEnvelopeData);
constexpr int32_t kMaxPieces = 32;
constexpr uint32_t kSegmentEnvelopeEditColour = 0xCC00CCAAu;
// A vertical drag of this many pixels moves the shape tool one shape on.
constexpr float kShapeDragStep = 20.0f;

const int32_t kEnvelopeKinds[] = {ParamInfo::kComplex};
const OX_PortType kSegmentEnvelopePorts[] = {{0, "Envelope", 1, kEnvelopeKinds}};
const int32_t kShapeKinds[] = {ParamInfo::kContinuous};
// The order matters: the listener index is the shape number stored in the block, as
// refreshShapeListeners and listenerValueChanged use it.
const OX_PortType kSegmentEnvelopeListeners[] = {
    {0, "Saw Shape", 1, kShapeKinds},
    {1, "Square Shape", 1, kShapeKinds},
    {2, "Triangle Shape", 1, kShapeKinds},
};
const OX_String32 kSegmentEnvelopeColours[] = {"Background", "Border", "SeglineLeft", "SeglineRight", "Line",
                                "LineSelected", "Fill", "Tool", "ToolSelected"};
const OX_String32 kSegmentEnvelopeGraphics[] = {"Background"};
// The position in this list is the usageProfile number that applyUsageProfile interprets.
const OX_String32 kUsageNames[] = {"select only", "level+select", "hover tools", "mouse all", "mouse+menu", ""};

bool validSubstep(int32_t s) { return s >= 0 && s < kSubsteps; }
bool insideSegmentRect(const OX_Rect& r, vec2 p) { return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h; }
// Rectangles that share only an edge count as touching.
bool segmentRectsTouch(const OX_Rect& a, const OX_Rect& b) {
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}


}  // namespace

OX_View_SegmentEnvelope::OX_View_SegmentEnvelope(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    // The starting envelope has a segment at every fourth substep. The curve rises by 1/16 per
    // substep from -1, so substep 16 gets 0, and a ratchet of 1 means the shape is played once.
    for (int32_t s = 0; s < kSubsteps; ++s) {
        ownData.active[s] = (s % 4 == 0) ? 1 : 0;
        ownData.curve[s] = -1.0f + static_cast<float>(s) / 16.0f;
        ownData.startLevel[s] = 1.0f;
        ownData.ratchet[s] = 1.0f;
    }
    makeDefaultName(kTypeName);
    factory = &OX_View_SegmentEnvelope::create;
    initControl(0x1700, 1, kSegmentEnvelopePorts, 3, kSegmentEnvelopeListeners, 9, kSegmentEnvelopeColours, 1, kSegmentEnvelopeGraphics, false);
}

OX_View_SegmentEnvelope::~OX_View_SegmentEnvelope() {
    // Neither partner may keep a pointer into this object.
    unbindMagnifier();
    unlinkMainView();
}

OX_ViewControl* OX_View_SegmentEnvelope::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_SegmentEnvelope(owner, rect);
}

// Drops the link when either partner reports its deletion, then lets the base class handle the
// message. Messages from this control itself do not touch the links.
intptr_t OX_View_SegmentEnvelope::receive(OX_Object* sender, int32_t message, int32_t argument, void* payload) {
    if (message == kMsgControlDeleted && sender && sender != static_cast<OX_Object*>(this)) {
        if (sender == static_cast<OX_Object*>(magnifier)) unbindMagnifier();
        if (sender == static_cast<OX_Object*>(mainView)) unlinkMainView();
    }
    return OX_ViewControl::receive(sender, message, argument, payload);
}

int32_t OX_View_SegmentEnvelope::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // The base class fills the first rows, and n continues from its count.
    int32_t n = OX_ViewControl::getPropertyDescriptors(out);
    out[n++] = intRow("usage profile", &usageProfile, kUsageNames, 0, 4, 2, 1);
    out[n++] = floatRow("handle width", &handleWidth, 8, 100, 20, 1);
    out[n++] = floatRow("handle height", &handleHeight, 4, 100, 10, 1);
    out[n++] = floatRow("tool size", &toolSize, 10, 100, 80, 1);
    out[n++] = floatRow("magnify inset", &magnifyInset, 0, 200, 40, 1);
    out[n++] = floatRow("hexagonClip", &hexagonClip, 0, 50, 0, 0.1f);
    return n;
}

// ---------------------------------------------------------------------------
// Magnifier link

void OX_View_SegmentEnvelope::unbindMagnifier() {
    // The pointer is cleared before the old magnifier is told, so unlinkMainView finds no link
    // back to this view and the two calls do not chase each other.
    OX_View_SegmentEnvelope* old = magnifier;
    magnifier = nullptr;
    if (old && old->mainView == this) old->unlinkMainView();
}

// Besides cutting the link this resets the step, the selection and the hover state, even when
// there was no main view.
void OX_View_SegmentEnvelope::unlinkMainView() {
    OX_View_SegmentEnvelope* old = mainView;
    // Back to working alone: its own copy of the block, no step.
    mainView = nullptr;
    if (data != &ownData) {
        // The main view's block is copied first, so the view goes on showing the envelope it last
        // worked on.
        if (old) ownData = old->ownData;
        data = &ownData;
    }
    magnifyStep = -1;
    selectedSegment = -1;
    hoverSegment = -1;
    if (old && old->magnifier == this) old->magnifier = nullptr;
}

// Passing null only unbinds, and passing the present magnifier changes nothing. The new view gives
// up its own magnifier and its main view, so it ends up in just one pair.
void OX_View_SegmentEnvelope::setMagnifier(OX_View_SegmentEnvelope* view) {
    if (view == this) {
        OX_STD::print("OX_View_SegmentEnvelope %s cannot magnify itself", name);
        return;
    }
    if (view == magnifier) return;
    unbindMagnifier();
    if (!view) return;
    // The new magnifier leaves whatever main view it followed before.
    view->unbindMagnifier();
    view->unlinkMainView();
    if (view->magnifier == this) view->unbindMagnifier();
    // Only this side of the link is stored here. The other view receives its main view, and the
    // pointer to the shared block, when setMagnifyStep is called on it.
    magnifier = view;
}

// Runs on the magnifier, with the main view as argument. A different main view is unlinked first,
// which resets the state that is then set anew. An invalid step becomes -1: the link stands but
// nothing is redrawn, and draw later picks substep 0.
void OX_View_SegmentEnvelope::setMagnifyStep(OX_View_SegmentEnvelope* main, int32_t step) {
    OX_STD::print("OX_View_SegmentEnvelope::setMagnifyStep %d", step);
    if (!main || main == this) return;
    if (mainView && mainView != main) unlinkMainView();
    mainView = main;
    magnifyStep = validSubstep(step) ? step : -1;
    selectedSegment = magnifyStep;
    // From here on an edit in the magnifier writes straight into the main view's block.
    data = &main->ownData;
    if (magnifyStep >= 0) {
        ensureVisible();
        redraw();
        refreshShapeListeners();
    }
}

// May be called on either partner. On a magnifier it also moves the main view's selection; on a
// main view it selects the segment and carries the magnifier along if there is one. Both keep the
// same selection, and an invalid substep changes nothing.
void OX_View_SegmentEnvelope::moveMagnifier(int32_t c) {
    if (!validSubstep(c)) return;
    if (mainView) {
        OX_View_SegmentEnvelope* main = mainView;
        main->selectedSegment = c;
        setMagnifyStep(main, c);
        main->redraw();
        redraw();
        main->refreshShapeListeners();
        refreshShapeListeners();
    } else {
        selectedSegment = c;
        if (magnifier) {
            magnifier->setMagnifyStep(this, c);
            magnifier->redraw();
            magnifier->refreshShapeListeners();
        }
        redraw();
        refreshShapeListeners();
    }
}

// ---------------------------------------------------------------------------
// Parameter and listeners

void OX_View_SegmentEnvelope::setParameterValue(int32_t port, const void* value) {
    if (port == 0 && value) {
        // Only a block that holds the whole envelope is read.
        const OX_parameter* p = envelopeParameter();
        if (!p || OX_PolledBlock::fits(p, kBlockBytes)) {
            // In a magnifier, data is the main view's block, so a value arriving here updates both
            // views.
            std::memcpy(data, value, kBlockBytes);
            OX_ViewControl::setParameterValue(0, value);
            redraw();
        } else {
            OX_STD::print("ERROR: OX_View_SegmentEnvelope %s: envelope block shorter than %d bytes", name,
                          static_cast<int32_t>(kBlockBytes));
        }
    }
    // Also runs when the block was refused, so the listeners match the data that is kept.
    refreshShapeListeners();
}

// Sends nothing when the parameter is absent or too small for the envelope. The change then stays
// in data alone.
void OX_View_SegmentEnvelope::sendEnvelope() {
    const OX_parameter* p = envelopeParameter();
    if (!p) return;
    if (!OX_PolledBlock::fits(p, kBlockBytes)) return;
    // The engine copies the parameter's whole size.
    std::vector<char> block = OX_PolledBlock::sizedBuffer(p, data, kBlockBytes, false);
    if (block.size() >= kBlockBytes)
        ParameterValueSet(0, block.data());
    else
        ParameterValueSet(0, data);
}

void OX_View_SegmentEnvelope::redrawLinked() {
    redraw();
    if (mainView) mainView->redraw();
    if (magnifier) magnifier->redraw();
}

// Switches on the listener whose index equals the selected segment's shape and switches off the
// others. With no valid selection shape is -1, which matches none, so they all go off.
void OX_View_SegmentEnvelope::refreshShapeListeners() {
    // Setting a listener's value may call back into listenerValueChanged, which returns at once
    // while this flag is set. Without it the refresh would count as user input.
    updatingListeners = true;
    const int32_t shape = validSubstep(selectedSegment) ? data->shape[selectedSegment] : -1;
    for (int32_t k = 0; k < numListeners && k < 3; ++k) {
        OX_ControlPort* port = listeners ? listeners[k] : nullptr;
        if (!port || !port->owner || !port->type) continue;
        const float on = (shape == k) ? 1.0f : 0.0f;
        port->owner->setParameterValue(port->type->index, &on);
    }
    updatingListeners = false;
}

void OX_View_SegmentEnvelope::listenerValueChanged(int32_t slot, const void* value) {
    if (updatingListeners) return;
    int32_t on = 0;
    // The four bytes are read as an integer that is only compared with zero. That suits a float
    // too, as 1.0f has nonzero bits and 0.0f has none.
    if (value) std::memcpy(&on, value, sizeof on);
    if (on != 0 && slot >= 0 && slot < 3) {
        if (!validSubstep(selectedSegment)) {
            OX_STD::print("OX_View_SegmentEnvelope::listenerValueChanged but selectedSegment is -1");
        } else {
            if (const OX_parameter* p = envelopeParameter(); p && viewMan)
                viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
            data->shape[selectedSegment] = slot;
            sendEnvelope();
            redrawLinked();
        }
    }
    // Makes the three listeners behave like radio buttons: switching off the one for the current
    // shape changes no data, and this call switches it on again.
    refreshShapeListeners();
}

void OX_View_SegmentEnvelope::showValueStatus(const char* label, float value) {
    OX_ViewStatusInfo* info = viewMan ? viewMan->getStatusInfo(0) : nullptr;
    const OX_parameter* p = envelopeParameter();
    // Nothing is shown without a status slot or an envelope parameter.
    if (!info || !p) return;
    OX_View_Interface* vi = viewInterface();
    info->owner = vi ? vi->getModuleInfo(p->moduleId) : nullptr;
    info->setLabel(label);
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    info->setValueTextString(text);
    viewMan->setStatusInfoState(0, 1);
}

// ---------------------------------------------------------------------------
// Usage profiles and geometry

void OX_View_SegmentEnvelope::applyUsageProfile() {
    // Profile 0 offers highlighting only. From 1 up there are level handles. Profiles 1 and 2 let
    // a level drag carry over to the segments it crosses, and 2 adds the tools. In 3 and 4 a drag
    // on empty space bends the curve; 3 puts the ratchet on a control-drag and the shape on the
    // wheel, 4 a shape menu on a control-press and the ratchet on the wheel. draw and
    // wantsMouseMoved call this, so a changed property takes effect there.
    const int32_t p = std::clamp(usageProfile, 0, 4);
    hoverHighlight = p <= 1;
    levelHandles = p >= 1;
    hoverTools = p == 2;
    levelDragFollows = p == 1 || p == 2;
    emptyDragCurve = p >= 3;
    contextMenuShapes = p == 4;
    wheelRatchet = p == 4;
    contextDragRatchet = p == 3;
    wheelShape = p == 3;
}

bool OX_View_SegmentEnvelope::isSegmentStart(int32_t s) const {
    // Substep 0 always starts a segment, whatever the block says.
    return s == 0 || (validSubstep(s) && data->active[s] > 0);
}

// Counts substeps up to the next start, but never past the end of the group of four. If 4 and 6
// are starts and 5 and 7 are not, segment 4 has length 2 and segment 6 has 4 - 2 = 2. An invalid
// substep gives 0.
int32_t OX_View_SegmentEnvelope::segmentLength(int32_t s) const {
    if (!validSubstep(s)) return 0;
    const int32_t r = s % 4;
    if (r < 3 && isSegmentStart(s + 1)) return 1;
    if (r < 2 && isSegmentStart(s + 2)) return 2;
    if (r == 0 && isSegmentStart(s + 3)) return 3;
    return 4 - r;
}

// Normally the width is shared by 32 columns. Magnified, one group of four fills the control
// except for an inset at each side: with width 400 and inset 40 a column is 100 - 20 = 80 wide,
// and 40 + 4 * 80 + 40 = 400. The inset is limited to a quarter of the width.
float OX_View_SegmentEnvelope::substepWidth() const {
    if (magnifyStep < 0) return bounds.w / 32.0f;
    const double q = static_cast<double>(bounds.w) / 4.0;
    return static_cast<float>(q - std::min(q, static_cast<double>(magnifyInset)) / 2.0);
}

OX_Rect OX_View_SegmentEnvelope::segmentRect(int32_t s, int32_t* length) const {
    if (!isSegmentStart(s)) OX_STD::print("!Envelope->segmentActive( inSegment ) %d", s);
    const int32_t n = segmentLength(s);
    if (length) *length = n;
    const float w = substepWidth();
    float x0 = bounds.x;
    if (magnifyStep >= 0) {
        const float m = std::min(bounds.w / 4.0f, magnifyInset);
        // Places substep 0 so that the magnified group begins just after the inset. With columns
        // 80 wide, inset 40 and step 6, the group starts at 4: x0 is bounds.x + 40 - 320, and
        // substep 4 lands at bounds.x + 40.
        x0 = bounds.x + m - static_cast<float>((magnifyStep / 4) * 4) * w;
    }
    return OX_Rect{x0 + static_cast<float>(s) * w, bounds.y, static_cast<float>(n) * w, bounds.h};
}

OX_Rect OX_View_SegmentEnvelope::toolRect(int32_t s, int32_t tool) const {
    const OX_Rect S = segmentRect(s, nullptr);
    const float t = toolSize;
    // Relies on the three tools having consecutive numbers from kShapeTool. Another number prints
    // a message and gives a default rectangle.
    const int32_t i = tool - kShapeTool;
    if (i < 0 || i > 2) {
        OX_STD::print("Tool for what?!?");
        return OX_Rect{};
    }
    // Three tools and four equal gaps fill the height. For height 400 and size 80 the gap is 40.
    const float g = (S.h - 3 * t) / 4;
    if (toolColumn)
        return OX_Rect{S.x + (S.w - t) / 2, S.y + g * static_cast<float>(i + 1) + t * static_cast<float>(i), t, t};
    const float gx = (S.w - 3 * t) / 4;
    const float a = data->startLevel[s], b = data->endLevel[s];
    float y = S.y + g;
    // Moves the row away from high levels. With both levels at or below 0.7 it stays at the top.
    // If one is above 0.7 it goes to the bottom, or to the middle when the other is below 0.3 and
    // the line crosses the whole height.
    if (a > 0.7f || b > 0.7f) y = (a < 0.3f || b < 0.3f) ? S.y + (S.h - t) / 2 : S.y + S.h - t - g;
    return OX_Rect{S.x + gx * static_cast<float>(i + 1) + t * static_cast<float>(i), y, t, t};
}

// Handles are tested before tools and the start handle before the end handle, so the earlier one
// wins where they overlap. Only parts that the current profile shows can be hit.
int32_t OX_View_SegmentEnvelope::hitTest(int32_t s, vec2 p) const {
    if (!validSubstep(s)) return kNone;
    const OX_Rect S = segmentRect(s, nullptr);
    if (!insideSegmentRect(S, p)) return kNone;
    if (levelHandles) {
        auto band = [&](float level) {
            // The band is the drawn handle plus 4 pixels above and below. In a segment 400 high at
            // the top of the control, a level of 0.5 and a handle of 10 give a top of 195 and a
            // band from 191 to 209.
            const float a = S.y + (S.h - handleHeight) * (1 - level) - 4;
            return p.y >= a && p.y <= a + handleHeight + 8;
        };
        if (p.x <= S.x + handleWidth && band(data->startLevel[s])) return kStartHandle;
        if (p.x >= S.x + S.w - handleWidth && band(data->endLevel[s])) return kEndHandle;
    }
    if (hoverTools)
        for (int32_t tool = kShapeTool; tool <= kRatchetTool; ++tool)
            if (insideSegmentRect(toolRect(s, tool), p)) return tool;
    return kNone;
}

int32_t OX_View_SegmentEnvelope::searchSegment(vec2 p, bool xOnly) const {
    // Walks the substep columns; the answer is the last segment start seen.
    const float w = substepWidth();
    float x = segmentRect(0, nullptr).x;
    int32_t candidate = 0;
    for (int32_t s = 0; s < kSubsteps; ++s, x += w) {
        if (isSegmentStart(s)) candidate = s;
        // With xOnly the pointer may leave the control vertically and a drag still finds its
        // segment. The full test includes the right edge, so a point on a shared boundary goes to
        // the column on the left, which is visited first.
        const bool hit = xOnly ? (p.x >= x && p.x < x + w)
                               : (p.x >= x && p.x <= x + w && p.y >= bounds.y && p.y <= bounds.y + bounds.h);
        if (hit) return candidate;
    }
    return -1;
}

int32_t OX_View_SegmentEnvelope::segmentAt(vec2 p) const { return searchSegment(p, false); }

int32_t OX_View_SegmentEnvelope::dragTarget(float px) const { return searchSegment(vec2{px, 0}, true); }

// ---------------------------------------------------------------------------
// Segment shapes

float OX_View_SegmentEnvelope::usableRatchet(float r) {
    // A NaN would pass through clamp unchanged, since comparisons with it are false, so non-finite
    // values become 1 here.
    if (!std::isfinite(r)) return 1.0f;
    return std::clamp(r, 1.0f, 4.0f);
}

// Builds the curve with x from 0 to 1 across the segment and y as a level; drawSegment scales it
// to pixels. S is the start level, E the end level and c the curve amount. Numbers other than 1
// and 2 give the saw. Ratchets above 1 squeeze the shape and repeat it within the same width.
std::vector<BezierSegment> OX_View_SegmentEnvelope::buildSegmentShape(int32_t shape, float S, float E, float c,
                                                                      float ratchet) {
    std::vector<BezierSegment> pieces;
    if (shape == 1) {
        // The share of the width spent at S: half at c = 0, all of it at c = 1, none at c = -1. A
        // part of zero width is left out.
        const float g = c * 0.5f + 0.5f;
        if (g > 0) pieces.push_back({{0, S}, {g / 2, S}, {g / 2, S}, {g, S}});
        if (1 - g > 0) {
            const float mid = g + (1 - g) / 2;
            pieces.push_back({{g, E}, {mid, E}, {mid, E}, {1, E}});
        }
    } else if (shape == 2) {
        // The triangle starts and ends at E and peaks at S in the middle. At c = 0 both branches
        // give straight sides. A positive c flattens the ends and the peak into a rounded wave,
        // and a negative c pulls the sides towards E, which leaves a narrow spike.
        if (c > 0) {
            const float h = c / 2;
            pieces.push_back({{0, E}, {h, E}, {0.5f - h, S}, {0.5f, S}});
            pieces.push_back({{0.5f, S}, {0.5f + h, S}, {1 - h, E}, {1, E}});
        } else {
            const float a = std::fabs(c), h = a / 2, m = S + (E - S) * a;
            pieces.push_back({{0, E}, {h, E}, {0.5f, m}, {0.5f, S}});
            pieces.push_back({{0.5f, S}, {0.5f, m}, {1 - h, E}, {1, E}});
        }
    } else {
        // At c = 0 the control points lie on the straight line from S to E. As c grows they move
        // towards the corner at x = 1, level S, and as it falls towards the corner at x = 0, level
        // E; at 1 or -1 both sit in that corner.
        const float k = c > 0 ? 1.0f : 0.0f, a = std::fabs(c), L = c > 0 ? S : E;
        const float y1 = E + (S - E) * 0.75f, y2 = E + (S - E) * 0.25f;
        pieces.push_back({{0, S}, {0.25f + (k - 0.25f) * a, y1 + (L - y1) * a},
                          {0.75f + (k - 0.75f) * a, y2 + (L - y2) * a}, {1, E}});
    }
    const float r = usableRatchet(ratchet);
    if (r <= 1 || pieces.empty()) return pieces;

    // h is the number of copies, d the width of a flat stretch at E that takes slot holdAt, and e
    // the height of the copy in slot fadeAt. Each whole number of copies is reached in two stages:
    // first a flat gap opens, then a copy rises out of it. At 1.5 the gap is half the width, and
    // just above 1.5 the second copy has nearly no height, so the picture changes without a jump.
    int32_t h = 0, holdAt = 0, fadeAt = 0;
    float d = 0, e = 1;
    if (r <= 1.5f) { h = 1; d = r - 1; holdAt = 1; }
    else if (r <= 2.0f) { h = 2; fadeAt = 1; e = (r - 1.5f) * 2; }
    else if (r <= 2.5f) { h = 2; d = (r - 2) * 2 / 3; holdAt = 1; }
    else if (r <= 3.0f) { h = 3; fadeAt = 1; e = (r - 2.5f) * 2; }
    else if (r <= 3.5f) { h = 3; d = (r - 3) / 2; holdAt = 3; }
    else { h = 4; fadeAt = 3; e = (r - 3.5f) * 2; }

    // The copies share what the flat stretch leaves. At ratchet 2.25, d is 1/6 and scale is 5/12:
    // one copy up to 5/12, flat to 7/12, then the second copy up to 1.
    const float scale = (1 - d) / static_cast<float>(h);
    for (BezierSegment& p : pieces)
        for (vec2* v : {&p.p0, &p.c1, &p.c2, &p.p3}) v->x *= scale;
    // Taken after scaling and before anything is appended, because pieces grows in the loop below.
    const std::vector<BezierSegment> unit = pieces;
    // A flat stretch uses up one slot, so the loop needs one more round to place all copies.
    const int32_t last = (holdAt % 2 == 1) ? h : h - 1;
    for (int32_t j = 1; j <= last; ++j) {
        const float m = pieces.back().p3.x;
        if (j == holdAt) {
            pieces.push_back({{m, E}, {m + d / 3, E}, {m + d - d / 3, E}, {m + d, E}});
            continue;
        }
        for (BezierSegment copy : unit) {
            if (static_cast<int32_t>(pieces.size()) >= kMaxPieces) break;
            for (vec2* v : {&copy.p0, &copy.c1, &copy.c2, &copy.p3}) {
                v->x += m;
                // Shrinks the height towards E: at e = 0 the copy lies flat on E, at 1 it has full
                // height.
                if (j == fadeAt) v->y = E + (v->y - E) * e;
            }
            pieces.push_back(copy);
        }
    }
    return pieces;
}

std::vector<vec2> OX_View_SegmentEnvelope::hexagonPoints(const OX_Rect& R, float clipPercent) {
    // The cut is a percentage of the width and is taken from each end of the top and bottom edges.
    const float e = R.w * clipPercent * 0.01f;
    const vec2 A{R.x + e, R.y}, B{R.x + R.w - e, R.y}, C{R.x + R.w - e, R.y + R.h}, D{R.x + e, R.y + R.h};
    const char* failure = "OX_ShapeHexaRect !vec2RayIntersect";
    const float cy = R.y + R.h / 2;
    // The left tip, where the slope from the upper left corner point meets the horizontal middle
    // line. The right tip is its mirror image.
    const vec2 P = OX_ShapeHexaRect::vec2RayIntersect(A, vec2{-0.49999982f, 0.8660255f}, vec2{R.x, cy}, vec2{1, 0},
                                                      failure);
    const vec2 Q{2 * (R.x + R.w / 2) - P.x, P.y};
    const vec2 down{0, 1};
    auto meet = [&](vec2 from, vec2 to, float x) {
        return OX_ShapeHexaRect::vec2RayIntersect(from, vec2{to.x - from.x, to.y - from.y}, vec2{x, R.y}, down,
                                                  failure);
    };
    // A tip inside the rectangle is the corner itself: cutting the sloped
    // edges at the sides there would cross them into a bow-tie.
    if (P.x >= R.x) return {A, B, Q, Q, C, D, P, P};
    return {A, B, meet(B, Q, R.x + R.w), meet(C, Q, R.x + R.w), C, D, meet(D, P, R.x), meet(A, P, R.x)};
}

// ---------------------------------------------------------------------------
// Drawing

bool OX_View_SegmentEnvelope::useColour(OX_Context* context, int32_t slot) {
    // Returns false and leaves the context's colour unchanged when the slot is empty. Callers use
    // that as a fallback: a missing selected colour keeps the normal one set just before.
    OX_Colour* colour = (colours && slot < numColours) ? colours[slot] : nullptr;
    if (!colour) return false;
    context->setColour(colour);
    return true;
}

void OX_View_SegmentEnvelope::draw(OX_Context* context) {
    if (!context) return;
    // A magnifier may be linked without a step, for example by setProperty. It then takes substep
    // 0 and brings the main view's selection and the listeners into line.
    if (mainView && magnifyStep < 0) {
        OX_STD::print("magnifier opened and drawing without selection");
        OX_View_SegmentEnvelope* main = mainView;
        main->selectedSegment = 0;
        setMagnifyStep(main, 0);
        main->redraw();
        main->refreshShapeListeners();
        refreshShapeListeners();
    }
    context->saveState();
    context->setClipRect(bounds);
    std::vector<vec2> hexagon;
    if (hexagonClip > 0) hexagon = hexagonPoints(bounds, hexagonClip);
    // Must come before the segments are drawn, as they read the flags set here.
    applyUsageProfile();
    if (useColour(context, kBackground)) {
        if (!hexagon.empty())
            context->fillPolygon(hexagon.data(), static_cast<int32_t>(hexagon.size()), nullptr);
        else
            context->fillRect(bounds);
    }
    if (useColour(context, kBorder))
        context->strokeRect(OX_Rect{bounds.x + 0.5f, bounds.y + 0.5f, bounds.w - 1, bounds.h - 1}, 1);
    if (graphics && graphics[0]) graphics[0]->drawScaled(context, bounds, 1);

    std::vector<vec2> clip;
    if (hexagonClip > 0) OX_ShapeHexaRect::buildPath(clip, bounds, hexagonClip);
    if (magnifyStep >= 0) {
        // Draws the chosen segment and, where segments start there, those four substeps to either
        // side, whose edges show in the insets.
        for (int32_t s : {magnifyStep - 4, magnifyStep, magnifyStep + 4})
            if (validSubstep(s) && isSegmentStart(s)) drawSegment(context, s, clip);
    } else {
        for (int32_t s = 0; s < kSubsteps; ++s)
            if (isSegmentStart(s)) drawSegment(context, s, clip);
    }
    if ((getEditFlags() & kEditMode) && !clip.empty()) {
        context->setColourComponents(kSegmentEnvelopeEditColour);
        context->strokePathVector(clip, true, 2);
    }
    context->restoreState();
}

void OX_View_SegmentEnvelope::drawSegment(OX_Context* context, int32_t s, const std::vector<vec2>& clip) {
    const OX_Rect S = segmentRect(s, nullptr);
    // Leaves out segments that lie wholly outside the control, which happens to neighbours in the
    // magnified view.
    if (!segmentRectsTouch(S, bounds)) return;
    if (useColour(context, kSeglineLeft)) context->drawLine({S.x + 0.5f, S.y}, {S.x + 0.5f, S.y + S.h}, 1);
    if (useColour(context, kSeglineRight))
        context->drawLine({S.x + S.w - 0.5f, S.y}, {S.x + S.w - 0.5f, S.y + S.h}, 1);
    useColour(context, kLine);
    const bool highlighted = s == selectedSegment || (s == hoverSegment && hoverHighlight && hoverPart == 0);
    if (highlighted) useColour(context, kLineSelected);

    std::vector<BezierSegment> path =
        buildSegmentShape(data->shape[s], data->startLevel[s], data->endLevel[s], data->curve[s], data->ratchet[s]);
    // Keeps the line one pixel inside: level 1 is drawn at S.y + 1 and level 0 at S.y + S.h - 1.
    const float bottom = S.y + S.h - 1, span = S.h - 2;
    for (BezierSegment& p : path)
        for (vec2* v : {&p.p0, &p.c1, &p.c2, &p.p3}) *v = vec2{S.x + v->x * S.w, bottom - v->y * span};
    // Neighbouring pieces can end and start at different heights, such as the two halves of a
    // square or a repeated saw, so the gaps are joined before the path is clipped.
    closeHolesInSplineArray(path);
    if (!clip.empty()) clipSplineArrayToPolygon(path, clip);
    if (!path.empty()) context->strokeOutline(path, false, 2);

    if (s == hoverSegment) drawTools(context, s);
}

void OX_View_SegmentEnvelope::drawTools(OX_Context* context, int32_t s) {
    // A magnifier offers tools for its chosen segment only, not for the neighbours at its sides.
    if (magnifyStep >= 0 && s != magnifyStep) return;
    if (!isSegmentStart(s)) {
        OX_STD::print("why painting tools for these?!?");
        return;
    }
    const OX_Rect S = segmentRect(s, nullptr);
    auto colourFor = [&](int32_t part) {
        useColour(context, kTool);
        if (hoverPart == part) useColour(context, kToolSelected);
    };
    if (levelHandles) {
        const float hw = handleWidth, hh = handleHeight;
        // T is the top of the handle body, which stays inside the segment at each level from 0 to
        // 1, while Y is the exact height of the level, to which the tip points. For height 400,
        // handle 10 and level 0.5, T is 195 and Y is 200 below the top.
        const float T = S.y + (S.h - hh) * (1 - data->startLevel[s]), Y = S.y + S.h * (1 - data->startLevel[s]);
        const vec2 start[5] = {{S.x, Y}, {S.x + hh, T + hh}, {S.x + hw, T + hh}, {S.x + hw, T}, {S.x + hh, T}};
        colourFor(kStartHandle);
        context->fillPolygon(start, 5, nullptr);
        const float X = S.x + S.w;
        const float T2 = S.y + (S.h - hh) * (1 - data->endLevel[s]), Y2 = S.y + S.h * (1 - data->endLevel[s]);
        const vec2 end[5] = {{X, Y2}, {X - hh, T2 + hh}, {X - hw, T2 + hh}, {X - hw, T2}, {X - hh, T2}};
        colourFor(kEndHandle);
        context->fillPolygon(end, 5, nullptr);
    }
    if (hoverTools)
        for (int32_t tool = kShapeTool; tool <= kRatchetTool; ++tool) {
            colourFor(tool);
            context->fillRect(toolRect(s, tool));
        }
}

// ---------------------------------------------------------------------------
// Mouse

bool OX_View_SegmentEnvelope::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    // Hides the tools and handles while the button is down, since drawSegment shows them for the
    // hovered segment only.
    hoverSegment = -1;
    pressPoint = *point;
    dragPart = kNone;
    const int32_t c = segmentAt(*point);
    // In a magnifier, a press on another segment only moves the magnifier there. Returning false
    // means no edit starts with that press.
    if (c != selectedSegment && mainView) {
        if (validSubstep(c)) moveMagnifier(c);
        return false;
    }
    pressSegment = c;
    dragPart = hitTest(c, *point);
    if (modifiers & kModControl) {
        if (contextDragRatchet) {
            dragPart = kRatchetTool;
        } else if (contextMenuShapes && validSubstep(c) && viewMan) {
            const int32_t shape = data->shape[c];
            viewMan->beginMenu(this, *point, kShapeMenuKind);
            const char* titles[] = {"Saw", "Square", "Triangle"};
            for (int32_t k = 0; k < 3; ++k)
                viewMan->addMenuItem(0, ((k + 1) << 16) | kShapeMenuKind, titles[k], nullptr,
                                     shape == k ? 0x60000 : 0x20000, nullptr);
            // The menu takes the whole press: nothing is dragged after it.
            viewMan->popupItemMenu();
            return false;
        }
    }
    if (dragPart == kNone && emptyDragCurve && !(modifiers & kModControl)) dragPart = kCurveTool;
    followPointer = false;
    // The cases below index the block with c, so a press outside the segments must not reach them
    // with a part set.
    if (!validSubstep(c) && dragPart != kNone) dragPart = kNone;
    const float H = bounds.h;
    switch (dragPart) {
        case kNone:
            // With a magnifier attached, a press on empty space starts scrubbing. The immediate
            // drag call moves the magnifier to the pressed segment without waiting for movement.
            if (!magnifier) return false;
            dragPart = kScrub;
            followPointer = true;
            mouseDrag(point);
            return true;
        case kStartHandle:
            // Start values are stored in pixels, as the value times the height, so mouseDrag can
            // add the pointer's movement and divide by the height again.
            dragStartValue = H * data->startLevel[c];
            followPointer = levelDragFollows;
            break;
        case kEndHandle:
            dragStartValue = H * data->endLevel[c];
            followPointer = levelDragFollows;
            break;
        case kShapeTool:
            pressShape = std::clamp(data->shape[c], 0, 2);
            dragStartValue = kShapeDragStep * static_cast<float>(pressShape) + kShapeDragStep / 2;
            break;
        case kCurveTool:
            dragStartValue = H * data->curve[c];
            // A positive curve pulls the saw towards its start level. In a rising segment that is
            // downwards, so the drag is inverted there and dragging up still lifts the line.
            invertCurveDrag = data->endLevel[c] > data->startLevel[c];
            break;
        case kRatchetTool:
            dragStartValue = H * usableRatchet(data->ratchet[c]);
            break;
        default:
            break;
    }
    hoverSegment = -1;
    redraw();
    if (mainView) mainView->redraw();
    return true;
}

void OX_View_SegmentEnvelope::mouseDrag(const vec2* point) {
    if (!point || dragPart == kNone) return;
    const float H = bounds.h > 0 ? bounds.h : 1;
    const float dy = pressPoint.y - point->y;
    // A following drag edits the segment under the pointer, so one sweep can set the same level on
    // several segments. Other drags stay with the pressed segment.
    const int32_t target = followPointer ? dragTarget(point->x) : pressSegment;
    if (!validSubstep(target)) return;
    // Steps per unit of value: taller controls allow finer steps. At height 300 this is 200, so a
    // level of 0.5 starts as 150 pixels, and 30 pixels up give 180 / 300 = 0.6.
    const float K = H < 200 ? 100.0f : (H < 400 ? 200.0f : 400.0f);
    auto quantise = [&](float g) { return std::floor(g / H * K + 0.5f) / K; };
    const float M = quantise(dragStartValue + dy);
    switch (dragPart) {
        case kStartHandle:
            data->startLevel[target] = std::clamp(M, 0.0f, 1.0f);
            showValueStatus("Max", data->startLevel[target] * 100);
            break;
        case kEndHandle:
            data->endLevel[target] = std::clamp(M, 0.0f, 1.0f);
            showValueStatus("Min", data->endLevel[target] * 100);
            break;
        case kShapeTool: {
            // Without movement the shape stays; every step of vertical
            // movement moves one shape on, within the three shapes.
            const float steps = std::trunc(dy / kShapeDragStep);
            const float value = std::clamp(static_cast<float>(pressShape) + steps, 0.0f, 2.0f);
            data->shape[target] = static_cast<int32_t>(value);
            refreshShapeListeners();
            showValueStatus("Shape", value);
            break;
        }
        case kCurveTool: {
            const float m = invertCurveDrag ? quantise(dragStartValue - dy) : M;
            data->curve[target] = std::clamp(m, -1.0f, 1.0f);
            showValueStatus("Curve", data->curve[target] * 100);
            break;
        }
        case kRatchetTool:
            data->ratchet[target] = std::clamp(M, 1.0f, 4.0f);
            showValueStatus("Ratchet", data->ratchet[target]);
            break;
        case kScrub:
            if (magnifier) {
                selectedSegment = target;
                hoverSegment = -1;
                moveMagnifier(target);
                redraw();
            }
            // Scrubbing changes the selection but no envelope data, so nothing is sent.
            return;
        default:
            return;
    }
    sendEnvelope();
    redrawLinked();
}

void OX_View_SegmentEnvelope::mouseUp(const vec2* point) {
    // Applies the release position before the drag ends. Without a point the drag still ends.
    mouseDrag(point);
    dragPart = kNone;
}

void OX_View_SegmentEnvelope::doubleClick(const vec2* point, uint32_t) {
    if (!point) return;
    const int32_t c = segmentAt(*point);
    if (!validSubstep(c)) return;
    // In a magnifier, a double click on another segment moves there and edits nothing.
    if (mainView && c != selectedSegment) {
        moveMagnifier(c);
        return;
    }
    pushParameterUndo(0);
    // The magnifier straightens the curve; a view without a main view swaps the two levels
    // instead. The undo record above comes first, while the old values are still in place.
    if (mainView)
        data->curve[c] = 0;
    else
        std::swap(data->startLevel[c], data->endLevel[c]);
    sendEnvelope();
    redrawLinked();
}

void OX_View_SegmentEnvelope::pushUndoOnce() {
    const OX_parameter* p = envelopeParameter();
    // A run of wheel or key events adds a single undo record: while the group is held, further
    // calls return here.
    if (!p || !viewMan || viewMan->isUndoGroupHeld()) return;
    viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
    viewMan->setUndoGroupHeld(true);
}

void OX_View_SegmentEnvelope::mouseWheel(int32_t amount, uint32_t modifiers) {
    if (wheelShape || wheelRatchet) pushUndoOnce();
    if (!viewMan) return;
    // The wheel event carries no position, so the last known pointer position decides the segment.
    const int32_t c = segmentAt(viewMan->getLastMousePosition());
    if (!validSubstep(c)) return;
    const int32_t step = amount > 0 ? 1 : -1;
    if (wheelShape) {
        // Wraps round in both directions: 2 plus 1 gives 0, and 0 minus 1 gives 2. Adding 3 is
        // needed because the remainder of a negative number is negative.
        data->shape[c] = ((std::clamp(data->shape[c], 0, 2) + step) % 3 + 3) % 3;
        sendEnvelope();
        redrawLinked();
        showValueStatus("Shape", static_cast<float>(step));
        refreshShapeListeners();
    }
    if (wheelRatchet) {
        const float unit = (modifiers & kModShift) ? 0.01f : 0.1f;
        // The stored value is made usable before the step is added, so a NaN or out-of-range
        // ratchet does not carry over.
        data->ratchet[c] = std::clamp(usableRatchet(data->ratchet[c]) + static_cast<float>(step) * unit, 1.0f, 4.0f);
        sendEnvelope();
        redrawLinked();
        showValueStatus("Ratchet", data->ratchet[c]);
    }
}

bool OX_View_SegmentEnvelope::wantsMouseMoved() {
    applyUsageProfile();
    if (viewMan) {
        const vec2 p = viewMan->getLastMousePosition();
        // Replays the last pointer position, so the hover state is right even if the pointer has
        // not moved since.
        mouseMoved(&p, &p);
    }
    return true;
}

void OX_View_SegmentEnvelope::mouseMoved(const vec2*, const vec2* current) {
    if (!current) return;
    const int32_t s = segmentAt(*current);
    const bool changed = s != hoverSegment;
    hoverSegment = s;
    if (levelHandles || hoverTools) {
        // hitTest accepts an s of -1 and reports no part, so leaving the segments needs no case of
        // its own. The redraw happens only if the segment or the part changed.
        const int32_t part = hitTest(s, *current);
        if (part != hoverPart || changed) {
            hoverPart = part;
            redraw();
        }
    } else if (changed) {
        redraw();
    }
}

void OX_View_SegmentEnvelope::mouseExited() {
    hoverSegment = -1;
    redraw();
}

bool OX_View_SegmentEnvelope::handleKeyEvent(int32_t key, uint32_t modifiers) {
    if (key == 8 || key == 13 || key == 43 || key == 45) {
        // Never clears the envelope: only the undo record of the key gesture.
        pushUndoOnce();
        if (key == 43 || key == 45) redraw();
        return true;
    }
    if ((key == 28 || key == 29) && (modifiers & kModOption)) {
        // In a magnifier the search starts from the main view's selection. With -1 the forward
        // search begins at substep 0 and the backward search finds nothing.
        const int32_t from = mainView ? mainView->selectedSegment : selectedSegment;
        int32_t next = -1;
        if (key == 29) {
            for (int32_t s = std::max(from + 1, 0); s < kSubsteps && next < 0; ++s)
                if (isSegmentStart(s)) next = s;
        } else {
            for (int32_t s = from - 1; s >= 0 && next < 0; --s)
                if (isSegmentStart(s)) next = s;
        }
        if (next < 0) return true;
        // At the first or last segment, or without a linked partner, the selection stays put, but
        // the key still counts as handled.
        if (mainView || magnifier) moveMagnifier(next);
        return true;
    }
    return OX_ViewControl::handleKeyEvent(key, modifiers);
}

// ---------------------------------------------------------------------------
// Menus and script

bool OX_View_SegmentEnvelope::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) {
    const auto* row = static_cast<const OX_ViewMan::MenuEntry*>(entry);
    const int32_t id = row ? row->id : 0;
    if (tag == kShapeMenuKind || (id & 0xffff) == kShapeMenuKind) {
        if (!row || index == 0) return true;
        const int32_t shape = (id >> 16) - 1;
        // pressSegment was stored by mouseDown before the menu opened, so the choice applies to
        // the segment that was pressed, wherever the pointer is now.
        if (shape >= 0 && shape <= 2 && validSubstep(pressSegment)) data->shape[pressSegment] = shape;
        refreshShapeListeners();
        sendEnvelope();
        redrawLinked();
        return true;
    }
    if (tag == kEditMenuTag && row && index != 0 && (id & 0xffff) == kMagnifierMenuKind) {
        // Looked up by instance id: a control deleted since the menu was built is no choice.
        OX_ViewControl* chosen = viewMan ? viewMan->findControlByInstanceId(static_cast<int32_t>(row->extra)) : nullptr;
        auto* view = dynamic_cast<OX_View_SegmentEnvelope*>(chosen);
        if (view) setMagnifier(view);
        return true;
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entry);
}

bool OX_View_SegmentEnvelope::performEditMenu(const vec2* point, bool popup) {
    if (!viewMan) return false;
    if (popup) {
        beginEditMenu(point);
    }
    OX_ViewControl::performEditMenu(point, false);
    // A view that is itself a magnifier gets no submenu, so the menu does not build chains of
    // magnifiers.
    if (!mainView) {
        const int32_t sub = viewMan->addSubMenu(0, "Magnified View", nullptr, false);
        std::vector<OX_ViewControl*> all;
        if (OX_ViewControl* root = viewMan->getRootControl()) root->collectControlsOfType(kTypeName, all);
        int32_t added = 0;
        for (OX_ViewControl* c : all) {
            // The view itself and controls already marked for disposal are no choices.
            if (c == this || (c->getEditFlags() & kEditDispose)) continue;
            viewMan->addMenuItem(sub, (sub << 16) | kMagnifierMenuKind, c->getName(), nullptr,
                                 c == magnifier ? 0x60000 : 0x20000, c, c->getInstanceId());
            ++added;
        }
        OX_STD::print("Palette_MenuMaker visitied %d controls, found %d Palettes", static_cast<int32_t>(all.size()),
                      added);
    }
    if (popup) return viewMan->popupItemMenu() != 0;
    return true;
}

void OX_View_SegmentEnvelope::outputProperties(FILE* file) {
    OX_ViewControl::outputProperties(file);
    // The link is saved by name, and setProperty searches the control tree for that name on
    // loading.
    if (file && magnifier)
        std::fprintf(file, "\nPROPERTY control='%s' name='magnifier' id='%d' value='%s'", name, 0,
                     magnifier->getName());
}

namespace {
// Searches depth first: a control, then its children, then its next sibling, and the first match
// wins. Only the first 32 characters count.
OX_ViewControl* findControlNamed(OX_ViewControl* first, const char* wanted) {
    for (OX_ViewControl* c = first; c; c = c->getNextControl()) {
        if (std::strncmp(c->getName(), wanted, 32) == 0) return c;
        if (OX_ViewControl* found = findControlNamed(c->getFirstChildControl(), wanted)) return found;
    }
    return nullptr;
}
}  // namespace

void OX_View_SegmentEnvelope::setProperty(const char* property, int32_t id, const char* value) {
    if (property && value && std::strcmp(property, "magnifier") == 0 && viewMan) {
        OX_ViewControl* found = findControlNamed(viewMan->getRootControl(), value);
        // The named control must already be in the tree; otherwise the property goes on to the
        // base class.
        if (found) {
            auto* view = dynamic_cast<OX_View_SegmentEnvelope*>(found);
            if (view == this) {
                OX_STD::print("ERROR: OX_View_SegmentEnvelope %s cannot magnify itself", name);
                return;
            }
            // If the named control is of another type, view is null and this removes the present
            // magnifier.
            setMagnifier(view);
            // Completes the link from the other side, so the magnifier shares this block right
            // away. If magnifyStep is -1 here, its draw picks substep 0.
            if (magnifier) magnifier->setMagnifyStep(this, magnifyStep);
            return;
        }
    }
    OX_ViewControl::setProperty(property, id, value);
}

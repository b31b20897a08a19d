/*
 * Draws and edits a set of curves, each with a position on a line and a preview below it. The
 * engine delivers the descriptor, the position records and the curves through ports; edits change
 * the local records and send the whole block back. A timer points one shared port at slot after
 * slot to read the curves, and renderIndex tells which slot an arriving value belongs to. Drawing
 * computes the line geometry and the target places of the previews, the timer moves the previews
 * towards them, and the hit tests read the result.
 */
#include "spline/editor/OX_View_UnoSplineSelect.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "ObjectLibrary/OX_UnorderedSpline_Morphing.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_ControlsRegistrar.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"
#include "clipboard/OX_CopyPaste.h"
#include "spline/UnoSpline_CurveText.h"
#include "spline/io/UnoSpline_Paste.h"

namespace sel = UNO_CurveSelect;
using UnoSpline::CP_PRESENT;
using UnoSpline::CP_SELECTED;

namespace {

const int32_t kUnoSelectDescriptorKinds[] = {4};
const int32_t kUnoSelectPositionKinds[] = {0xA04};
const int32_t kUnoSelectCurveKinds[] = {0x204};
const int32_t kMorphKinds[] = {1};
// initControl in the constructor is given the lengths of the lists below as plain numbers: 4
// ports, 10 colours and 7 graphics. A new row needs its number changed too.
const OX_PortType kUnoSelectPorts[] = {
    {0, "Module Descriptor", 1, kUnoSelectDescriptorKinds},
    {1, "Curve Position", 1, kUnoSelectPositionKinds},
    {2, "RenderCurve", 1, kUnoSelectCurveKinds},
    {3, "CurveMorph", 1, kMorphKinds},
};
const OX_String32 kUnoSelectColourNames[] = {"Background",     "Border",  "Legend",      "SelectLine",  "SelectDot",
                                    "SelectHighlight", "Connector", "PreviewBack", "PreviewLine", "PreviewHighlight"};
const OX_String32 kUnoSelectGraphicNames[] = {"Background",   "Indicator",    "IndicatorHighlight", "CurveBack",
                                     "CurveHighlight", "CurveBackSml", "CurveHighlightSml"};
// Each value is an index into kUnoSelectColourNames, so the two have to be changed together.
enum UnoSelectColour : int32_t {
    kUnoSelectLegend = 2, kUnoSelectSelectLine = 3, kUnoSelectSelectDot = 4, kUnoSelectSelectHighlight = 5, kUnoSelectConnector = 6,
    kUnoSelectPreviewBack = 7, kUnoSelectPreviewLine = 8, kUnoSelectPreviewHighlight = 9
};
// Indices into kUnoSelectGraphicNames.
enum UnoSelectGraphicSlot : int32_t { kUnoSelectBackgroundGraphic = 0, kUnoSelectCurveBack = 3, kUnoSelectCurveHighlight = 4 };

constexpr uint32_t kGrey = 0x888888FFu, kWhite = 0xFFFFFFFFu;
constexpr int32_t kMessagePresetChanged = 71;
// Counted in timer ticks. The countdown is tested before it is lowered, so a value of 5 lets five
// ticks pass and acts on the sixth.
constexpr int32_t kRenderStep = 5, kRenderAfterDirty = 10;
constexpr int32_t kUnoSelectKeyDelete = 8, kKeyReturn = 13, kUnoSelectKeyLeft = 28, kUnoSelectKeyRight = 29, kKeyPlus = 43, kKeyMinus = 45;

float selectDistance(vec2 a, vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

const char OX_View_UnoSplineSelect::kTypeName[] = "UnoSplineSelect";

// Starts with two curves at the ends of the line, the minimum that loading and deleting also keep.
OX_View_UnoSplineSelect::OX_View_UnoSplineSelect(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    // Gives the descriptor a usable content before the engine has sent one, since module and
    // parameter names are built from it.
    sel::initialDescriptor(descriptor);
    makeDefaultName(kTypeName);
    factory = &OX_View_UnoSplineSelect::create;
    initControl(0, 4, kUnoSelectPorts, 0, nullptr, 10, kUnoSelectColourNames, 7, kUnoSelectGraphicNames, true);
    positions[0] = {0.0f, CP_PRESENT};
    positions[1] = {100.0f, CP_PRESENT};
}

OX_View_UnoSplineSelect::~OX_View_UnoSplineSelect() = default;

OX_ViewControl* OX_View_UnoSplineSelect::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_UnoSplineSelect(owner, rect);
}

bool OX_View_UnoSplineSelect::registerType(OX_View_ControlsRegistrar& registrar) {
    return registrar.registerControlType(kTypeName, 400, 100, &OX_View_UnoSplineSelect::create, sizeof(OX_View_UnoSplineSelect));
}

// Each row refers to a member by address, so the control has to outlive the rows. The caller
// provides room for the 17 rows, and their count is returned.
int32_t OX_View_UnoSplineSelect::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    int32_t n = 0;
    out[n++] = floatRow("Legend Height", &legendHeight, 0, 32, 10, 1);
    out[n++] = floatRow("Legend FontSize", &legendFontSize, 6, 14, 8, 1);
    out[n++] = intRow("Legend Divisions", &legendDivisions, nullptr, 1, 10, 10, 1);
    out[n++] = floatRow("SelectLine Y", &selectLineY, 0, 50, 20, 1);
    out[n++] = floatRow("SelectLine Margin X", &selectLineMarginX, 10, 100, 50, 1);
    out[n++] = floatRow("SelectLine Radius", &selectLineRadius, 1, 8, 2, 0.02f);
    out[n++] = floatRow("SelectLine Width", &selectLineWidth, 1, 8, 2, 0.1f);
    // The range 0 to 3 matches the cases of drawSelectLine; a new style needs both places changed.
    out[n++] = intRow("SelectLine Style", &selectLineStyle, nullptr, 0, 3, 0, 1);
    out[n++] = floatRow("Curve Point Radius", &curvePointRadius, 1, 8, 4, 0.1f);
    out[n++] = floatRow("Connectors Height", &connectorsHeight, 0, 50, 20, 1);
    out[n++] = floatRow("Connectors Line Width", &connectorsLineWidth, 0, 4, 2, 0.1f);
    out[n++] = floatRow("Previews Height", &previewsHeight, 0, 100, 50, 1);
    out[n++] = floatRow("Max Previews Width", &maxPreviewsWidth, 50, 200, 100, 1);
    out[n++] = floatRow("Min Previews Width", &minPreviewsWidth, 10, 200, 100, 1);
    out[n++] = floatRow("Front Preview Scale", &frontPreviewScale, 100, 200, 110, 1);
    out[n++] = floatRow("Preview Margin X", &previewMarginX, 0, 10, 8, 1);
    out[n++] = floatRow("Preview Margin Y", &previewMarginY, 0, 10, 8, 1);
    return n;
}

// --- engine traffic ---

intptr_t OX_View_UnoSplineSelect::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessagePresetChanged) {
        // A preset may replace any curve, so each slot is marked for reading again and the next
        // timer tick starts at once. The old previews stay visible until the new curves arrive.
        std::fill(std::begin(dirty), std::end(dirty), 1);
        renderCountdown = 0;
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

void OX_View_UnoSplineSelect::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    if (port == kPortPositions && parameter) {
        // For the positions the parameter's maximum is the size of the block in bytes. A record
        // takes 8, so 80 bytes make 10 slots.
        const float bytes = parameter->maxValue;
        // The range is tested before the conversion, because converting NaN, a negative or a huge
        // float to an integer is undefined. Such sizes give 0 slots.
        int32_t n = bytes > 0 && bytes < 1.0e6f ? int32_t(uint32_t(bytes) / 8) : 0;
        if (n > sel::kMaxSlots) {
            OX_STD::print("OX_View_UnoSplineSelect: %d curve slots, using the first %d", n, sel::kMaxSlots);
            n = sel::kMaxSlots;
        }
        // Set before the base class connects the port, so that a value delivered during that call
        // is copied with the right length.
        numSlots = n;
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

// An index outside the used slots clears the selection. The flags are rewritten for the whole
// array, so at most one slot carries CP_SELECTED afterwards. Nothing is sent; that is up to the
// caller.
void OX_View_UnoSplineSelect::selectCurve(int32_t slot) {
    selected = slot >= 0 && slot < numSlots ? slot : -1;
    for (int32_t i = 0; i < sel::kMaxSlots; ++i) {
        if (i == selected)
            positions[i].flags |= CP_SELECTED;
        else
            positions[i].flags &= ~uint32_t(CP_SELECTED);
    }
}

std::vector<int32_t> OX_View_UnoSplineSelect::getSortedCurves() const {
    return sel::sortedPresent(positions, numSlots);
}

// Takes in values from the engine, sorted by port. The descriptor and the curves are checked by
// their tag, the positions are repaired where needed.
void OX_View_UnoSplineSelect::setParameterValue(int32_t port, const void* value) {
    if (!value) return;
    if (port == kPortDescriptor) {
        // The tag is read by memcpy because the value is untyped and need not be aligned for a
        // uint32_t.
        uint32_t tag;
        std::memcpy(&tag, value, 4);
        if (tag != sel::kDescriptorTag) {
            OX_STD::print("OX_View_UnoSplineSelect::setParameterValue Port %d is not an ModuleDescriptor", 0);
            return;
        }
        std::memcpy(descriptor, value, sizeof descriptor);
        return;
    }
    if (port == kPortPositions) {
        // The value may be this control's own records on their way out.
        std::memmove(positions, value, sizeof(UnoSpline::CurvePosition) * size_t(numSlots));
        // Records come from stored patches: a position that is no number
        // would poison every comparison of the layout and the edits.
        for (int32_t i = 0; i < numSlots; ++i)
            if (!std::isfinite(positions[i].position)) {
                OX_STD::print("OX_View_UnoSplineSelect: slot %d has no valid position, using 0", i);
                positions[i].position = 0.0f;
            }
        // With several selected slots the last one wins: flags on slots 1 and 4 select 4. Without
        // a flag the result is -1.
        int32_t candidate = -1;
        for (int32_t i = 0; i < numSlots; ++i)
            if (positions[i].flags & CP_SELECTED) candidate = i;
        // Layout and morphing need two curves, so a block with fewer gets its first two slots
        // marked as present.
        if (sel::countFlag(positions, numSlots, CP_PRESENT) < 2)
            for (int32_t i = 0; i < std::min(numSlots, 2); ++i) positions[i].flags |= CP_PRESENT;
        if (sel::countFlag(positions, numSlots, CP_SELECTED) > 1)
            OX_STD::print("OX_View_UnoSplineSelect::setParameterValue numSelected > 1");
        if (candidate != selected) {
            selectCurve(candidate);
            OX_STD::print("selectedCurve %d", selected);
        }
        // The curves behind the records may be new as well, so their previews are read again from
        // the next tick on.
        std::fill(std::begin(dirty), std::end(dirty), 1);
        renderCountdown = 0;
        redraw();
        return;
    }
    if (port == kPortRenderCurve) {
        // The value does not say which slot it comes from. renderIndex, set by renderCurve, does.
        receiveCurve(renderIndex, value);
        return;
    }
    // CurveMorph values from the engine are not shown, but the port keeps
    // the value: an undo record of a Return compares against it.
    if (port == kPortCurveMorph) OX_ViewControl::setParameterValue(port, value);
}

// Turns a curve from the engine into the preview line of its slot.
void OX_View_UnoSplineSelect::receiveCurve(int32_t slot, const void* value) {
    if (slot < 0 || slot >= numSlots || !value) return;
    // Cleared before the tag is checked, so a value that is no curve does not keep its slot dirty
    // for good.
    dirty[slot] = 0;
    uint32_t tag;
    std::memcpy(&tag, value, 4);
    if (tag != UnoSpline::Array::kTag) {
        OX_STD::print("OX_View_UnoSplineSelect::setParameterValue Port %d is not a curve", kPortRenderCurve);
        return;
    }
    // Works on a copy, since sanitizing and clearing the selection flags must not change the
    // engine's block.
    auto curve = std::make_unique<UnoSpline::Array>();
    std::memcpy(curve.get(), value, sizeof(UnoSpline::Array));
    UnoSpline::sanitize(*curve);
    for (int32_t i = 0; i < curve->pointsInUse(); ++i)
        curve->points[i].flags &= uint16_t(~(UnoSpline::PF_SELECTED | UnoSpline::PF_SEGMENT_SELECTED));
    std::vector<vec2> line = sel::buildPreviewPolyline(*curve);
    // Until the list is full, the timer asks for the slot whose index equals its size. With three
    // lines stored it asks for slot 3, and the appended line lands at index 3.
    if (size_t(slot) < polylines.size())
        polylines[size_t(slot)] = std::move(line);
    else
        polylines.push_back(std::move(line));
    redraw();
}

// Reads a slot's curve directly, past the render port. Without interface, parameter or value the
// caller gets a default-constructed curve, not an error.
UnoSpline::Array OX_View_UnoSplineSelect::fetchCurve(int32_t slot) {
    UnoSpline::Array curve;
    OX_View_Interface* vi = viewInterface();
    if (!vi) return curve;
    const std::string module = sel::moduleName(descriptor);
    const std::string name = sel::curveParameterName(descriptor, slot);
    const ParamInfo* p = vi->findParameter(module.c_str(), name.c_str());
    if (!p) return curve;
    if (const void* value = vi->getParameterValue(p->ParamID)) {
        std::memcpy(&curve, value, sizeof curve);
        UnoSpline::sanitize(curve);
    }
    return curve;
}

// Asks for a slot's curve by connecting the render port to that slot's parameter. The value comes
// in through setParameterValue and ends up in receiveCurve.
bool OX_View_UnoSplineSelect::renderCurve(int32_t slot) {
    OX_View_Interface* vi = viewInterface();
    if (!vi) return false;
    const std::string module = sel::moduleName(descriptor);
    const std::string name = sel::curveParameterName(descriptor, slot);
    const ParamInfo* p = vi->findParameter(module.c_str(), name.c_str());
    if (!p) return false;
    // Set before the connection, as the value may arrive during that call. It is the sole note of
    // the slot, so the value has to arrive before another slot is asked for.
    renderIndex = slot;
    OX_ViewControl::connectParameterPort(kPortRenderCurve, p);
    return true;
}

// Moves the previews on each tick and reads curves at longer intervals, counted by
// renderCountdown.
void OX_View_UnoSplineSelect::timer() {
    const bool moved = animatePreviews();
    if (renderCountdown-- <= 0) {
        renderCountdown = kRenderStep;
        const int32_t have = int32_t(polylines.size());
        // The first round fills the preview list in slot order, one curve per interval. Dirty
        // slots are looked at after that.
        if (have < numSlots) {
            renderCurve(have);
        } else {
            bool anyDirty = false;
            // The dirty slots are read in one pass, followed by a longer pause than usual.
            for (int32_t s = 0; s < numSlots; ++s) {
                if (!dirty[s]) continue;
                anyDirty = true;
                renderCurve(s);
                renderCountdown = kRenderAfterDirty;
            }
            // When nothing is dirty the selected curve is still read again, so changes made to it
            // in an editor show up in its preview.
            if (!anyDirty && selected >= 0) renderCurve(selected);
        }
    }
    if (moved) redraw();
}

// Sends a copy, so a value coming back through setParameterValue during the call can write
// `positions` without altering the block being sent.
void OX_View_UnoSplineSelect::sendRecords() {
    UnoSpline::CurvePosition out[sel::kMaxSlots];
    std::memcpy(out, positions, sizeof out);
    ParameterValueSet(kPortPositions, out);
}

void OX_View_UnoSplineSelect::setCurveMorph(float position) { ParameterValueSet(kPortCurveMorph, &position); }

void OX_View_UnoSplineSelect::showStatus(const char* label, float position) {
    OX_ViewMan* vm = getViewMan();
    if (!vm) return;
    OX_ViewStatusInfo* info = vm->getStatusInfo(0);
    if (!info) return;
    info->setLabel(label);
    char text[64];
    std::snprintf(text, sizeof text, "%f", double(position));
    info->setValueTextString(text);
    vm->setStatusInfoState(0, 1);
}

// Has to be called before the change, since the record is to hold the old value.
void OX_View_UnoSplineSelect::pushUndoOnce(int32_t port) {
    OX_ViewMan* vm = getViewMan();
    const OX_ControlPort* p = getPort(port);
    if (!vm || !p || !p->parameter) return;
    // Keys without a click between them are one step. Each parameter gets
    // one record in it, taken before its first change, so that a Return
    // after a Delete is undone together with it.
    const int32_t id = p->parameter->ParamID;
    // Records of other kinds fail the cast and do not match.
    const auto holds = [id](OX_UndoObject* record) {
        const auto* u = dynamic_cast<const OX_ViewControl_ParameterUndo*>(record);
        return u && u->getParameterId() == id;
    };
    // The pending step may itself be the record looked for, or be a group that has it among its
    // children.
    if (OX_UndoObject* group = vm->getPendingUndo()) {
        if (holds(group)) return;
        for (OX_UndoObject* r = group->firstChildRecord(); r; r = r->nextRecord())
            if (holds(r)) return;
    }
    pushParameterUndo(port);
}

// --- geometry and hit tests ---

void OX_View_UnoSplineSelect::computeLineGeometry() {
    // Derives the line, its ends and the dots from the control's rectangle and the properties.
    // Drawing and menu call it before they use them.
    const OX_Rect& r = *getRect();
    lineTop = r.y + legendHeight;
    lineX = r.x + selectLineMarginX;
    lineWidth = r.w - 2 * selectLineMarginX;
    lineHeight = selectLineY;
    midY = lineTop + lineHeight / 2;
    leftEnd = {lineX, midY};
    rightEnd = {lineX + lineWidth, midY};
    // Positions are percentages of the line. With the line starting at x 50 and 400 wide, position
    // 25 lies at x 150. Unused slots get a dot as well; the readers skip those that are not
    // present.
    for (int32_t i = 0; i < sel::kMaxSlots; ++i) dots[i] = {lineX + positions[i].position * lineWidth / 100, midY};
}

// The reverse of the dot formula, held to 0 to 100 and rounded down to a whole number. On a line
// from 50 to 450, x 151 gives 25.25 and so 25. A line without width gives 0.
float OX_View_UnoSplineSelect::positionAt(float x) const {
    const float span = rightEnd.x - leftEnd.x;
    const float f = span > 0 ? std::clamp((x - leftEnd.x) / span, 0.0f, 1.0f) : 0.0f;
    return std::floor(f * 100.0f);
}

// Picks the preview whose centre is nearest, so overlapping previews are told apart by distance.
// Returns -1 when none is close enough.
int32_t OX_View_UnoSplineSelect::hitTestPreviews(vec2 p) const {
    float best = std::numeric_limits<float>::max(), threshold = 2 * curvePointRadius;
    int32_t slot = -1;
    for (int32_t i = 0; i < numSlots; ++i) {
        if (!present(i)) continue;
        const OX_Rect& q = previews[i];
        const float d = selectDistance(p, vec2{q.x + q.w / 2, q.y + q.h / 2});
        if (d < best) {
            best = d;
            slot = i;
        }
        // Outside the previews the centre has to be closer than twice the point radius, 8 pixels
        // for a radius of 4. Inside one the limit becomes its own distance plus 1, which the
        // nearest centre is sure to meet.
        if (p.x >= q.x && p.x <= q.x + q.w && p.y >= q.y && p.y <= q.y + q.h) threshold = d + 1;
    }
    return best < threshold ? slot : -1;
}

// Same search as for the previews, but by the distance to the segment from the dot to the
// preview's centre. This makes the dots and the connecting lines clickable.
int32_t OX_View_UnoSplineSelect::hitTestConnectors(vec2 p) const {
    float best = std::numeric_limits<float>::max(), threshold = 2 * curvePointRadius;
    int32_t slot = -1;
    for (int32_t i = 0; i < numSlots; ++i) {
        if (!present(i)) continue;
        const OX_Rect& q = previews[i];
        const float d = pathDistanceToSegment(p, dots[i], vec2{q.x + q.w / 2, q.y + q.h / 2});
        if (d < best) {
            best = d;
            slot = i;
        }
        if (p.x >= q.x && p.x <= q.x + q.w && p.y >= q.y && p.y <= q.y + q.h) threshold = d + 1;
    }
    return best < threshold ? slot : -1;
}

// --- mouse ---

bool OX_View_UnoSplineSelect::mouseDown(const vec2* point, uint32_t modifiers) {
    const vec2 p = *point;
    // mouseDrag starts from these positions at each move.
    for (int32_t i = 0; i < sel::kMaxSlots; ++i) snapshot[i] = positions[i].position;
    int32_t hit = hitTestPreviews(p);
    // Decides what a following drag does: from a preview it changes the selection, from a dot or
    // connector it moves the curve.
    dragFromPreview = hit >= 0;
    if (hit < 0) hit = hitTestConnectors(p);
    frontEnlarged = dragFromPreview;
    // The menu opens before the selection is touched, and it gets the hit slot even if that is -1.
    if (modifiers & kModControl) return performContextMenu(p, modifiers, hit);
    if (hit >= 0) {
        selectCurve(hit);
        // The selection is a flag in the records, so choosing a curve means sending them.
        sendRecords();
        OX_STD::print("selectedCurve %d", hit);
        front = hit;
        showStatus("Curve", positions[hit].position);
    }
    mouseDownPoint = p;
    return true;
}

// Changes the local records only; mouseUp sends them when the drag ends.
void OX_View_UnoSplineSelect::mouseDrag(const vec2* point) {
    const vec2 p = *point;
    if (dragFromPreview) {
        const int32_t hit = hitTestPreviews(p);
        if (hit >= 0) {
            frontEnlarged = true;
            selectCurve(hit);
            OX_STD::print("selectedCurve %d", hit);
            showStatus("Curve", positions[hit].position);
        }
        // Between the previews the hit is -1, which leaves none in front while the selection
        // stays.
        front = hit;
        return;
    }
    frontEnlarged = false;
    if (selected < 0) return;
    // Starting again from the snapshot lets curves that were pushed aside return when the pointer
    // moves back.
    for (int32_t i = 0; i < sel::kMaxSlots; ++i) positions[i].position = snapshot[i];
    // Without sideways movement the old position stays. A plain click would otherwise round 30.5
    // down to 30.
    if (p.x != mouseDownPoint.x) {
        const float at = positionAt(p.x);
        positions[selected].position = at;
        // Neighbours are pushed against the direction of the drag, so the moving curve passes
        // them. Dragging right to 40 sends a curve at 40.5 to 39; dragging left would send it to
        // 41.
        const float offset = p.x < mouseDownPoint.x ? 1.0f : -1.0f;
        for (int32_t i = 0; i < numSlots; ++i)
            if (i != selected && present(i) && std::fabs(positions[i].position - at) < 1.0f)
                sel::pushAside(positions, numSlots, i, at + offset, offset);
        showStatus("Curve", positions[selected].position);
    }
    redraw();
}

// Sends the result of a drag, moved positions as well as a changed selection, as one block.
void OX_View_UnoSplineSelect::mouseUp(const vec2*) {
    front = selected;
    frontEnlarged = false;
    sendRecords();
    redraw();
}

void OX_View_UnoSplineSelect::mouseWheel(int32_t, uint32_t) {}

void OX_View_UnoSplineSelect::doubleClick(const vec2* point, uint32_t) {
    // Renewed as in mouseDown, so a drag that follows starts from the current positions.
    for (int32_t i = 0; i < sel::kMaxSlots; ++i) snapshot[i] = positions[i].position;
    const int32_t hit = hitTestPreviews(*point);
    if (hit < 0) return;
    const float position = positions[hit].position;
    OX_STD::print("Now set CurveMorph Parameter to %f", double(position));
    // Moves the morph to the position of the curve that was hit; the records stay as they are.
    setCurveMorph(position);
    showStatus("CurveMorph", position);
}

// Brings the preview under the pointer to the front and enlarges it, without selecting it. Off the
// previews the view goes back as if the pointer had left.
void OX_View_UnoSplineSelect::mouseMoved(const vec2*, const vec2* current) {
    const int32_t hit = hitTestPreviews(*current);
    if (hit >= 0) {
        front = hit;
        frontEnlarged = true;
        redraw();
        showStatus("Curve", positions[hit].position);
        return;
    }
    mouseExited();
}

void OX_View_UnoSplineSelect::mouseExited() {
    // Tested first, because mouseMoved also ends here for each move that is not over a preview.
    if (front != selected || frontEnlarged) {
        front = selected;
        frontEnlarged = false;
        redraw();
    }
}

// --- keys ---

bool OX_View_UnoSplineSelect::handleKeyEvent(int32_t key, uint32_t modifiers) {
    // The range is just a first filter. Keys inside it without a case of their own leave the
    // switch and go on to the editor below.
    if (selected >= 0 && key >= kUnoSelectKeyDelete && key <= kKeyMinus) {
        const std::vector<int32_t> order = getSortedCurves();
        const auto at = std::find(order.begin(), order.end(), selected);
        switch (key) {
            case kUnoSelectKeyDelete:
                // deleteCurve keeps at least two curves, so with fewer than three there is nothing
                // to record. The key still counts as handled.
                if (order.size() >= 3) {
                    pushUndoOnce(kPortPositions);
                    deleteCurve(selected);
                    // Deleting cleared the selection. The leftmost remaining curve takes over, so
                    // that the next key has a curve to act on.
                    if (selected < 0) {
                        const std::vector<int32_t> left = getSortedCurves();
                        if (!left.empty()) {
                            selectCurve(left.front());
                            OX_STD::print("selectedCurve %d", selected);
                        }
                    }
                }
                return true;
            case kKeyReturn:
                // The record comes first, while the parameter still has its old value.
                pushUndoOnce(kPortCurveMorph);
                setCurveMorph(positions[selected].position);
                showStatus("CurveMorph", positions[selected].position);
                return true;
            case kUnoSelectKeyLeft:
            case kUnoSelectKeyRight: {
                // Without the Option key, or with a selected slot that is not present, the arrow
                // is left to the base class.
                if (!(modifiers & kModOption) || at == order.end()) break;
                const bool left = key == kUnoSelectKeyLeft;
                // The selection stops at the first and last curve and does not wrap around. This
                // also keeps the iterators below inside the list.
                if (left ? at == order.begin() : at + 1 == order.end()) break;
                const int32_t next = left ? *(at - 1) : *(at + 1);
                selectCurve(next);
                sendRecords();
                OX_STD::print("selectedCurve %d", next);
                showStatus("Curve", positions[next].position);
                return true;
            }
            case kKeyPlus:
            case kKeyMinus: {
                // Shift makes the step a hundred times finer.
                const float step = (modifiers & kModShift) ? 0.01f : 1.0f;
                pushUndoOnce(kPortPositions);
                // Each curve moves at most once per key; one send for all.
                sel::nudge(positions, numSlots, selected, key == kKeyPlus ? step : -step);
                sendRecords();
                showStatus("Curve", positions[selected].position);
                redraw();
                return true;
            }
            default: break;
        }
        // Arrow keys that were not used here go to the base class instead of the editor.
        if (key == kUnoSelectKeyLeft || key == kUnoSelectKeyRight) return OX_ViewControl::handleKeyEvent(key, modifiers);
    }
    // Every other key goes to the editor bound to the same descriptor.
    OX_View_Interface* vi = viewInterface();
    // The descriptor's parameter is what ties this control to its editor, so without it there is
    // no one to pass the key to.
    const OX_parameter* p = ports ? ports[kPortDescriptor].parameter : nullptr;
    if (!vi || !p) return false;
    for (const auto& [control, port] : vi->getConnectedControls(p->ParamID, false)) {
        (void)port;
        // The first other control under the same parent gets the key. Leaving out this control
        // avoids an endless call of itself.
        if (control && control != this && control->getParentControl() == getParentControl())
            return control->handleKeyEvent(key, modifiers);
    }
    return false;
}

// --- edit mode menu ---

bool OX_View_UnoSplineSelect::performEditMenu(const vec2* point, bool ownMenu) {
    OX_ViewMan* vm = getViewMan();
    // Without a menu of its own the control just lets the base class do its part.
    if (!ownMenu || !vm) {
        OX_ViewControl::performEditMenu(point, false);
        return true;
    }
    // The menu has to be begun before the base class is called, and is shown after that.
    beginEditMenu(point);
    OX_ViewControl::performEditMenu(point, false);
    return vm->popupItemMenu() != 0;
}

bool OX_View_UnoSplineSelect::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) {
    if (index == 0) return true;
    if (tag == kEditMenuTag) {
        redraw();
        return true;
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entry);
}

// --- context menu and curve edits ---

void OX_View_UnoSplineSelect::fillContextMenu(OX_Menu::Menu& menu, vec2 point, int32_t hit) {
    // The tests below need midY and the dots, and the positions may have changed since the last
    // drawing.
    computeLineGeometry();
    const int32_t presentCount = sel::countFlag(positions, numSlots, CP_PRESENT);
    // On a dot the entries for adding are left out, since the new curve would land on the one
    // already there.
    const bool awayFromDot = hit < 0 || selectDistance(point, dots[hit]) > curvePointRadius;
    if (awayFromDot && point.y - midY < 2 * curvePointRadius && presentCount < numSlots - 1) {
        // Taken when the menu is built and copied into the actions, so the new curve appears where
        // the menu was opened.
        const float t = positionAt(point.x);
        menu.addSimpleAction("Add Empty Curve", [this, t] { createCurve(NewCurve_Empty, t); });
        menu.addSimpleAction("Add Morphed Curve", [this, t] { createCurve(NewCurve_Morphed, t); });
        menu.addSimpleAction("Duplicate Selected", [this, t] { createCurve(NewCurve_Duplicate, t); });
        menu.addSimpleAction("Paste From Clipboard", [this, t] { createCurve(NewCurve_Paste, t); });
        menu.addSeparator();
    }
    // Offered from three curves on, so that two remain.
    if (hit >= 0 && presentCount >= 3)
        menu.addSimpleAction("Delete Curve", [this, hit] { deleteCurve(hit); })->setEnabled(true);
    menu.addSimpleAction("Distribute Evenly", [this] { distributeEvenly(); });
    menu.addSimpleAction("Reverse Order", [this] { reverseOrder(); });
}

bool OX_View_UnoSplineSelect::performContextMenu(vec2 point, uint32_t modifiers, int32_t hit) {
    OX_ViewMan* vm = getViewMan();
    if (!vm) return false;
    OX_Menu::Menu menu(vm, 0);
    fillContextMenu(menu, point, hit);
    vm->popupMenu(point, int32_t(modifiers), &menu);
    return true;
}

// Takes away the present flag and nothing else: curve and position stay in the slot, which
// createCurve may then use again. With two curves left the flag is kept.
void OX_View_UnoSplineSelect::deleteCurve(int32_t slot) {
    if (slot < 0 || slot >= numSlots) return;
    if (sel::countFlag(positions, numSlots, CP_PRESENT) > 2) positions[slot].flags &= ~uint32_t(CP_PRESENT);
    if (slot == selected) {
        selectCurve(-1);
        OX_STD::print("selectedCurve %d", selected);
    }
    sendRecords();
    redraw();
}

void OX_View_UnoSplineSelect::distributeEvenly() {
    if (getSortedCurves().size() < 2) return;
    sel::distributeEvenly(positions, numSlots);
    sendRecords();
    redraw();
}

void OX_View_UnoSplineSelect::reverseOrder() {
    sel::reverseOrder(positions, numSlots);
    sendRecords();
    redraw();
}

// Builds the curve first and looks for a slot afterwards. The records change at the very end, so
// an early return leaves the set as it was.
void OX_View_UnoSplineSelect::createCurve(NewCurveKind kind, float t) {
    const int32_t curveKind = sel::curveKind(descriptor);
    auto B = std::make_unique<UnoSpline::Array>();
    // The starting point for each kind: without a selection to duplicate, or a manager to paste
    // through, this default curve is what gets stored.
    sel::makeDefaultCurve(*B, curveKind);
    switch (kind) {
        case NewCurve_Empty: break;
        case NewCurve_Duplicate:
            if (selected >= 0) *B = fetchCurve(selected);
            break;
        case NewCurve_Paste:
            if (OX_ViewMan* vm = getViewMan()) {
                OX::Paste paste = vm->beginPaste();
                UnoSpline::pasteFromClipboard(paste.clipboard(), *B, nullptr);
            }
            break;
        case NewCurve_Morphed: {
            // Search for the nearest neighbours of t. With curves at 0, 30 and 70 and t at 50, L
            // is the one at 30 and R the one at 70. A curve exactly at t counts for neither side.
            int32_t L = -1, R = -1;
            for (int32_t i = 0; i < numSlots; ++i) {
                if (!present(i)) continue;
                const float p = positions[i].position;
                if (p < t && (L < 0 || p >= positions[L].position)) L = i;
                if (p > t && (R < 0 || p <= positions[R].position)) R = i;
            }
            if (L >= 0 && R < 0) {
                // There are curves to the left of t but none to the right, so there is nothing to
                // morph with and the left neighbour is copied.
                OX_STD::print("left of all other curves");
                *B = fetchCurve(L);
            } else if (L < 0) {
                OX_STD::print("right of all other curves");
                // With no curve on either side the new curve stays the default
                // one rather than an empty block.
                if (R >= 0) *B = fetchCurve(R);
            } else {
                OX_STD::print("between %d and %d", L, R);
                // Declared before `logics`, which keeps a pointer to it, so it is destroyed after
                // it.
                auto data = std::make_unique<UnoSpline::UNO_MorphLogic::morphData>();
                UnoSpline::MorphLogics logics(data.get());
                const UnoSpline::Array S = fetchCurve(L), T = fetchCurve(R);
                data->setCurves(S, T);
                // The left curve's morph type decides how the pair is morphed.
                UnoSpline::UNO_MorphLogic* logic = logics.get(S.morphType);
                // An unknown morph type creates nothing (logged by the lookup).
                if (!logic) return;
                // The steps build on each other: the curves are set, the logic gets the data, the
                // matches are made from it, and the morph uses the matches.
                logic->setMorphData(data.get());
                logic->createMatches();
                const float span = positions[R].position - positions[L].position;
                // Turns t into a fraction of the gap: between 30 and 70, a t of 40 gives 0.25.
                const float f = span > 0 ? (t - positions[L].position) / span : 0.0f;
                logic->morph(*B, f);
                logic->morphLoopX(f, B->loopStartX, B->loopEndX);
                // A morph without points would leave an empty curve, so the default takes its
                // place.
                if (B->pointsInUse() == 0) sel::makeDefaultCurve(*B, curveKind);
                UnoSpline::logCurveAsCode(*B, "Morphed");
            }
            break;
        }
    }
    // A fetched or pasted curve may bring the wrong option along, so the module's kind has the
    // last word.
    if (curveKind == 1)
        B->options |= UnoSpline::OPT_ENVELOPE;
    else
        B->options &= ~uint32_t(UnoSpline::OPT_ENVELOPE);
    B->mergeCoincidentPoints();

    // Takes the lowest free slot. If there is none, the new curve is dropped.
    int32_t slot = -1;
    for (int32_t i = 0; i < numSlots && slot < 0; ++i)
        if (!present(i)) slot = i;
    if (slot < 0) return;
    if (OX_View_Interface* vi = viewInterface()) {
        const std::string module = sel::moduleName(descriptor);
        const std::string name = sel::curveParameterName(descriptor, slot);
        if (const ParamInfo* p = vi->findParameter(module.c_str(), name.c_str())) {
            OX_STD::print("Storing curve %s with so many points: %d", name.c_str(), B->pointsInUse());
            // The curve is stored before its slot is marked as present and the records go out, so
            // it is in place when the engine learns of the slot.
            vi->view_setParameter(p->ParamID, B.get());
        }
    }
    positions[slot].flags |= CP_PRESENT;
    positions[slot].position = t;
    selectCurve(slot);
    sendRecords();
    OX_STD::print("selectedCurve %d", slot);
    redraw();
}

// --- layout and drawing ---

void OX_View_UnoSplineSelect::layoutPreviews(const OX_Rect& area) {
    // Sets where the previews should go and leaves the moving to animatePreviews. Height and
    // vertical place apply at once.
    const std::vector<int32_t> order = getSortedCurves();
    std::vector<float> dotX;
    // The slots come sorted by position, so these x values run from left to right as well.
    for (int32_t s : order) dotX.push_back(dots[s].x);
    const OX_Rect& b = *getRect();
    float width = 0;
    std::vector<float> xs;
    // Fewer than two previews: nothing to share the row among.
    if (!sel::layoutPreviewTargets(dotX, area.x, area.w, b.x, b.w, minPreviewsWidth, maxPreviewsWidth, width, xs))
        return;
    for (size_t k = 0; k < order.size(); ++k) {
        const int32_t s = order[k];
        targetX[s] = xs[k];
        targetW[s] = width;
        OX_Rect& q = previews[s];
        q.y = area.y;
        q.h = area.h;
        // A preview that has just appeared has width 0 and starts at the minimum. With limits of
        // 60 and 100, a width of 0 becomes 60 and one of 130 becomes 100.
        q.w = q.w <= minPreviewsWidth ? minPreviewsWidth : std::min(q.w, maxPreviewsWidth);
        q.x = std::clamp(q.x, area.x, area.x + area.w);
    }
}

// Returns whether a preview moved, so that the timer redraws only while something changes.
bool OX_View_UnoSplineSelect::animatePreviews() {
    bool moved = false;
    const auto step = [&moved](float& value, float target) {
        if (value == target) return;
        moved = true;
        // Halves the distance on each tick and jumps to the target when less than half a pixel is
        // left. From 0 to 10 this takes six ticks: 5, 7.5, 8.75, 9.375, 9.6875, 10. Without the
        // jump the equality test above might go on failing.
        value = std::fabs(target - value) < 0.5f ? target : value + (target - value) / 2;
    };
    for (int32_t s = 0; s < numSlots; ++s) {
        if (!present(s)) continue;
        step(previews[s].x, targetX[s]);
        step(previews[s].w, targetW[s]);
    }
    return moved;
}

// Selects the skin's colour for the slot, or the fallback where the skin has none.
void OX_View_UnoSplineSelect::useColour(OX_Context* context, int32_t slot, uint32_t fallback) {
    if (OX_Colour* c = getColour(slot))
        context->setColour(c);
    else
        context->setColourComponents(fallback);
}

void OX_View_UnoSplineSelect::drawLegend(OX_Context* context, const OX_Rect& legend) {
    // At least one division, because the marks are computed by dividing by it.
    const int32_t D = std::max(legendDivisions, 1);
    // Both ends get a mark, so ten divisions need eleven places.
    legendX.assign(size_t(D) + 1, 0.0f);
    useColour(context, kUnoSelectLegend, kGrey);
    context->setFontSize(legendFontSize);
    for (int32_t k = 0; k <= D; ++k) {
        const float p = float(k) * 100.0f / float(D);
        legendX[size_t(k)] = lineX + p * lineWidth / 100;
        char text[32];
        // Whole numbers are shown without decimals. With three divisions the second mark is not
        // whole and reads 33.333332.
        if (p == std::floor(p + 0.5f))
            std::snprintf(text, sizeof text, "%d", int32_t(p));
        else
            std::snprintf(text, sizeof text, "%f", double(p));
        // The box is 100 wide and starts 50 to the left, which centres the text on its mark.
        context->drawText(text, OX_Rect{legendX[size_t(k)] - 50, legend.y, 100, legend.h}, 1, 0);
    }
}

void OX_View_UnoSplineSelect::drawSelectLine(OX_Context* context) {
    const float R = selectLineRadius, W = selectLineWidth;
    const int32_t D = std::max(legendDivisions, 1);
    useColour(context, kUnoSelectSelectLine, kGrey);
    const auto dotsAlong = [&] {
        // One dot for each whole position, 101 with both ends.
        for (int32_t i = 0; i <= 100; ++i) context->fillCircle({lineX + float(i) * lineWidth / 100, midY}, R);
    };
    switch (selectLineStyle) {
        case 0: context->drawLine(leftEnd, rightEnd, W); break;
        case 1: dotsAlong(); break;
        case 2:
            for (int32_t k = 0; k <= D; ++k) {
                const float p = float(k) * 100.0f / float(D);
                const float x = lineX + p * lineWidth / 100;
                // The marks at 0, 50 and 100 are longer. With a radius of 2 they reach from 6 to
                // 16 pixels off the line, the others from 6 to 12.
                const float f = (p == 0 || p == 50 || p == 100) ? 8.0f : 6.0f;
                context->drawLine({x, midY - f * R}, {x, midY - 3 * R}, W);
                context->drawLine({x, midY + f * R}, {x, midY + 3 * R}, W);
            }
            dotsAlong();
            break;
        case 3: {
            // Holds the position of the next mark and moves on once i has passed it. With four
            // divisions the rings come at 0, 25, 50, 75 and 100.
            float m = 0;
            for (int32_t i = 0; i <= 100; ++i) {
                if (m < float(i)) m += 100.0f / float(D);
                const vec2 at{lineX + float(i) * lineWidth / 100, midY};
                if (i == int32_t(m))
                    context->strokeCircle(at, 1.5f * R, W);
                else
                    context->fillCircle(at, R);
            }
            break;
        }
        default: break;
    }
    // The curve dots come last, so they lie on top of the line in each style.
    for (int32_t s = 0; s < numSlots; ++s) {
        if (!present(s)) continue;
        useColour(context, s == selected ? kUnoSelectSelectHighlight : kUnoSelectSelectDot, s == selected ? kWhite : kGrey);
        context->fillCircle(dots[s], curvePointRadius);
    }
}

void OX_View_UnoSplineSelect::drawPreview(OX_Context* context, int32_t s) {
    const OX_Rect& b = *getRect();
    OX_Rect q = previews[s];
    if (s == front && frontEnlarged) {
        // The growth is added on both sides. A scale of 110 gives g = 0.1, so a preview at x 50
        // that is 100 wide becomes one at 40 that is 120 wide.
        const float g = frontPreviewScale / 100 - 1;
        q = OX_Rect{q.x - q.w * g, q.y - q.h * g, q.w * (1 + 2 * g), q.h * (1 + 2 * g)};
        // Moves the enlarged preview back inside the control, at the left and then at the right
        // edge.
        if (q.x < b.x) q.x = b.x;
        if (q.x + q.w > b.x + b.w) q.x = b.x + b.w - q.w;
    }
    // The skin's graphic takes the place of the plain filled and framed box. A selected curve
    // without a highlight graphic uses the normal one.
    if (OX_Graphic* back = getGraphic(kUnoSelectCurveBack)) {
        OX_Graphic* highlight = getGraphic(kUnoSelectCurveHighlight);
        if (s == selected)
            (highlight ? highlight : back)->drawScaled(context, q, 0.0f);
        else
            back->drawScaled(context, q, 1.0f);
    } else {
        if (OX_Colour* fill = getColour(kUnoSelectPreviewBack)) {
            context->setColour(fill);
            context->fillRect(q);
        }
        useColour(context, kUnoSelectPreviewLine, kGrey);
        context->strokeRect(OX_Rect{q.x + 1, q.y + 1, q.w - 2, q.h - 2}, 1.0f);
    }
    if (s == selected)
        useColour(context, kUnoSelectPreviewHighlight, kWhite);
    else
        useColour(context, kUnoSelectPreviewLine, kGrey);
    // Until the slot's curve has been read, its number is shown instead.
    if (size_t(s) < polylines.size()) {
        std::vector<vec2> path;
        // The line is stored in units of 0 to 1 and scaled into the box less its margins. In a box
        // at 0 that is 116 wide with a margin of 8, x 0.5 lands at 58. The y is turned over
        // because screen coordinates grow downwards.
        for (const vec2 v : polylines[size_t(s)])
            path.push_back({q.x + previewMarginX + v.x * (q.w - 2 * previewMarginX),
                            q.y + q.h - previewMarginY - v.y * (q.h - 2 * previewMarginY)});
        if (path.size() >= 2) context->strokePath(path.data(), int32_t(path.size()), false, 1.0f);
    } else {
        char text[16];
        std::snprintf(text, sizeof text, "%d", s);
        context->setFontSize(12);
        context->drawText(text, q, 1, 1);
    }
    if (getViewMan() && getViewMan()->isEditMode()) {
        context->setColourComponents(0x00FF0044u);
        context->strokeRect(q, 1.0f);
    }
}

void OX_View_UnoSplineSelect::drawPreviews(OX_Context* context) {
    const std::vector<int32_t> order = getSortedCurves();
    // Previews overlap, so those nearer to the front one have to be drawn later. With slots 0 to 4
    // in order and 2 in front, the sequence is 4, 3, 0, 1, 2. If the front slot is not in the
    // list, the first loop draws the whole row and `drawn` stops the second from repeating it.
    std::vector<bool> drawn(size_t(sel::kMaxSlots), false);
    for (auto it = order.rbegin(); it != order.rend() && *it != front; ++it) {
        drawPreview(context, *it);
        drawn[size_t(*it)] = true;
    }
    for (auto it = order.begin(); it != order.end() && *it != front; ++it)
        if (!drawn[size_t(*it)]) drawPreview(context, *it);
    if (front >= 0 && front < numSlots && present(front)) drawPreview(context, front);
}

void OX_View_UnoSplineSelect::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect& r = *getRect();
    if (OX_Graphic* background = getGraphic(kUnoSelectBackgroundGraphic)) background->drawScaled(context, r, 1.0f);
    // Comes before everything that uses the line or the dots, which includes the legend and the
    // preview layout.
    computeLineGeometry();
    drawLegend(context, OX_Rect{r.x, r.y, r.w, legendHeight});
    // Sets the targets for the timer. The previews below are drawn at the places they have reached
    // so far.
    layoutPreviews(OX_Rect{r.x, lineTop + selectLineY + connectorsHeight, r.w, previewsHeight});
    useColour(context, kUnoSelectConnector, kGrey);
    // Drawn before the line and the previews, so that the connectors run beneath both.
    for (int32_t s = 0; s < numSlots; ++s) {
        if (!present(s)) continue;
        const OX_Rect& q = previews[s];
        context->drawLine(dots[s], {q.x + q.w / 2, q.y + q.h / 2}, connectorsLineWidth);
    }
    drawSelectLine(context);
    // The front curve may have been deleted since it was chosen; the selected one then takes its
    // place.
    if (front >= 0 && front < numSlots && !present(front)) front = selected;
    drawPreviews(context);
    // In edit mode the line is measured out for the person arranging the view: a small dot at each
    // whole position, marks at both ends and the coordinates in text.
    if (getViewMan() && getViewMan()->isEditMode()) {
        context->setColourComponents(0x00FF0088u);
        for (int32_t i = 0; i <= 100; ++i) context->fillCircle({lineX + float(i) * lineWidth / 100, midY}, 1.0f);
        context->setColourComponents(0xFFFF0088u);
        context->drawLine(leftEnd, {leftEnd.x, leftEnd.y + 16}, 1.0f);
        context->drawLine(rightEnd, {rightEnd.x, rightEnd.y + 16}, 1.0f);
        char text[128];
        // The coordinates are given relative to the control's corner, so they do not change when
        // the control is moved.
        std::snprintf(text, sizeof text, "< %d pixels wide from (%f/%f) to (%f/%f) >", int32_t(lineWidth),
                      double(leftEnd.x - r.x), double(leftEnd.y - r.y), double(rightEnd.x - r.x),
                      double(rightEnd.y - r.y));
        OX_Rect box;
        box.fromPoints(leftEnd, {rightEnd.x, rightEnd.y + 16});
        context->setFontSize(8);
        context->drawText(text, box, 1, 1);
    }
}

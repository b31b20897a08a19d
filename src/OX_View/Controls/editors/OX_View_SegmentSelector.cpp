/*
 * Keeps a grid of on/off cells in step with four integer parameters and paints it. A parameter
 * value arrives in setParameterValue, which splits a row's integer into cells; edits by mouse or
 * digit key change the cells first and then go through sendRow, which packs the row back into
 * bits. The timer polls the meter ports and moves the stored brightness, which drawCell reads
 * while the soft fade is on. cellRect supplies the geometry for painting and hit-testing alike,
 * and selectedRow with allRows decides which row a mouse edit lands in.
 */
#include "OX_View/Controls/editors/OX_View_SegmentSelector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_SegmentSelector::kTypeName[] = "SegmentSelector";

namespace {

constexpr int32_t kRows = OX_View_SegmentSelector::kRows;
constexpr int32_t kColumns = OX_View_SegmentSelector::kColumns;

const int32_t kSelectKinds[] = {ParamInfo::kInteger};
const int32_t kSegmentSelectorMeterKinds[] = {ParamInfo::kMeter};
// The index is the contract here: ports 0..3 are used directly as row numbers, and the timer
// reaches a row's meter as kRows + row, so row 2 is port 2 and its meter port 6.
const OX_PortType kSegmentSelectorPorts[] = {
    {0, "Select A", 1, kSelectKinds}, {1, "Select B", 1, kSelectKinds}, {2, "Select C", 1, kSelectKinds},
    {3, "Select D", 1, kSelectKinds}, {4, "Meter A", 1, kSegmentSelectorMeterKinds},   {5, "Meter B", 1, kSegmentSelectorMeterKinds},
    {6, "Meter C", 1, kSegmentSelectorMeterKinds},   {7, "Meter D", 1, kSegmentSelectorMeterKinds},
};
const int32_t kButtonKinds[] = {ParamInfo::kContinuous};
const OX_PortType kSegmentSelectorListeners[] = {
    {0, "Row 1", 1, kButtonKinds}, {1, "Row 2", 1, kButtonKinds},
    {2, "Row 3", 1, kButtonKinds}, {3, "Row 4", 1, kButtonKinds},
};
// The order must match the Colour enum, because drawCell picks a row's colour as kRow1 + row.
const OX_String32 kSegmentSelectorColours[] = {"Background", "Border", "SelectFrame", "Row1", "Row2", "Row3", "Row4"};
const OX_String32 kSegmentSelectorGraphics[] = {"Background", "Row1", "Row2", "Row3", "Row4"};
// A name's position is the value stored in layout: 0 takes the eight-across branch of cellRect, 1
// the interleaved one.
const OX_String32 kLayoutNames[] = {"rows", "2x2", ""};
const OX_String32 kShapeNames[] = {"square", "circle", ""};

bool insideSelectorRect(const OX_Rect& r, vec2 p) { return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h; }
bool sameRect(const OX_Rect& a, const OX_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }
// Rounds halves upwards, so 2.5 gives 3 and -0.5 gives 0; NaN and infinities give 0. The sum is
// done in double because in float the largest value below 0.5 plus 0.5 would already round to 1.
int32_t rounded(float v) { return std::isfinite(v) ? static_cast<int32_t>(std::floor(static_cast<double>(v) + 0.5)) : 0; }

}  // namespace

OX_View_SegmentSelector::OX_View_SegmentSelector(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_SegmentSelector::create;
    // The counts have to equal the lengths of the tables above: 8 ports, 4 listeners, 7 colours
    // and 5 graphics.
    initControl(0x1700, 8, kSegmentSelectorPorts, 4, kSegmentSelectorListeners, 7, kSegmentSelectorColours, 5, kSegmentSelectorGraphics, true);
}

OX_ViewControl* OX_View_SegmentSelector::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_SegmentSelector(owner, rect);
}

int32_t OX_View_SegmentSelector::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // The base class writes its rows first and returns how many there are; the rows below carry on
    // from that index and point straight at the members they edit.
    int32_t n = OX_ViewControl::getPropertyDescriptors(out);
    out[n++] = intRow("layout", &layout, kLayoutNames, 0, 1, 1, 1);
    out[n++] = intRow("handle shape", &handleShape, kShapeNames, 0, 1, 0, 1);
    out[n++] = floatRow("handle width", &handleWidth, 10, 100, 80, 1);
    out[n++] = floatRow("handle height", &handleHeight, 10, 100, 80, 1);
    out[n++] = floatRow("handle x off", &handleOffsetX, -50, 50, 0, 1);
    out[n++] = floatRow("handle y off", &handleOffsetY, -50, 50, 0, 1);
    out[n++] = floatRow("pinch X", &pinchX, -50, 50, 0, 1);
    out[n++] = floatRow("pinch Y", &pinchY, -50, 50, 0, 1);
    out[n++] = floatRow("mouse over inset", &mouseOverInset, -2, 2, 0.5f, 0.1f);
    out[n++] = floatRow("value high", &valueHigh, 0, 1, 0.7f, 0.01f);
    out[n++] = floatRow("value low", &valueLow, 0, 1, 0.1f, 0.01f);
    out[n++] = floatRow("soft fade", &softFade, 0, 0.3f, 0.1f, 0.01f);
    return n;
}

// ---------------------------------------------------------------------------
// Parameters and row buttons

void OX_View_SegmentSelector::setParameterValue(int32_t port, const void* value) {
    // Meter ports fall through to the base call: their values are not stored here but polled by
    // the timer. For a row port, 5.0 switches on cells 0 and 2, and 261 gives the same cells
    // because bit 8 is ignored.
    if (port >= 0 && port < kRows && value) {
        float v = 0;
        std::memcpy(&v, value, sizeof v);
        // Only the low 8 bits are cells.
        const int32_t bits = rounded(v);
        bool changed = false;
        for (int32_t k = 0; k < kColumns; ++k) {
            const int32_t on = (bits >> k) & 1;
            changed = changed || cells[port][k] != on;
            cells[port][k] = on;
        }
        // A repeated value costs no redraw; the base class is still told about it below.
        if (changed) redraw();
    }
    OX_ViewControl::setParameterValue(port, value);
}

void OX_View_SegmentSelector::listenerValueChanged(int32_t row, const void* value) {
    // validateRowSelect writes to the same buttons that report here, so changes that come back
    // while it runs are dropped; otherwise they would be taken for clicks and move the selection.
    if (validating || row < 0 || row >= kRows) return;
    int32_t on = 0;
    if (value) std::memcpy(&on, value, sizeof on);
    if (on != 0) {
        if (row == selectedRow && !allRows) {
            OX_STD::print("switching on the row that's switched on...");
        } else {
            selectedRow = row;
            allRows = false;
        }
    } else if (row == selectedRow) {
        selectedRow = -1;
        allRows = true;
    } else {
        selectedRow = row;
        allRows = false;
    }
    validateRowSelect();
    redraw();
}

void OX_View_SegmentSelector::validateRowSelect() {
    OX_STD::print("validateRowSelect()");
    validating = true;
    for (int32_t k = 0; k < kRows && k < numListeners; ++k) {
        OX_ControlPort* port = listeners ? listeners[k] : nullptr;
        if (!port || !port->owner || !port->type) continue;
        // The linked control gets a float 1 or 0 on its own port index, which need not equal k.
        const float lit = (k == selectedRow || allRows) ? 1.0f : 0.0f;
        port->owner->setParameterValue(port->type->index, &lit);
    }
    validating = false;
}

void OX_View_SegmentSelector::sendRow(int32_t row) {
    if (row < 0 || row >= kRows) return;
    // The reverse of setParameterValue: cells 0 and 2 on give 1 + 4 = 5. The largest value is 255,
    // which a float holds exactly.
    int32_t bits = 0;
    for (int32_t k = 0; k < kColumns; ++k)
        if (cells[row][k] > 0) bits |= 1 << k;
    const float value = static_cast<float>(bits);
    if (getParamInfo(row)) ParameterValueSet(row, &value);
    redraw();
}

// ---------------------------------------------------------------------------
// Geometry

OX_Rect OX_View_SegmentSelector::cellRect(int32_t column, int32_t row, bool withHandle) const {
    OX_Rect R = bounds;
    // The vertical pinch squeezes the whole grid about its middle: pinchY 10 on a height of 200
    // moves the top down by 10 and leaves a height of 180. Hit-testing asks for the plain cells,
    // so the gaps this opens can still be clicked.
    if (withHandle) {
        R.y = R.y + 0.005f * pinchY * R.h;
        R.h = R.h - 0.01f * pinchY * R.h;
    }
    OX_Rect c = R;
    bool left = true;
    if (layout == 0) {
        c.w = R.w / 8;
        c.h = R.h / 4;
        c.x = R.x + static_cast<float>(column) * c.w;
        c.y = R.y + static_cast<float>(row) * c.h;
    } else if (layout == 1) {
        // Rows 0 and 1 share the upper half and rows 2 and 3 the lower, with their cells
        // alternating. Row 3, column 2 sits in slot 2 * 2 + 1 = 5 of 16 in the lower half.
        c.w = R.w / 16;
        c.h = R.h / 2;
        c.x = R.x + static_cast<float>(2 * column + (row % 2)) * c.w;
        c.y = R.y + static_cast<float>(row / 2) * c.h;
        left = row % 2 == 0;
    }
    if (!withHandle) return c;
    // The sign flips for odd rows so that neighbours stay paired. With width 100 and pinchX 10 an
    // even cell covers 5..95 % of its slot and the odd one after it -5..85 % of its own, so the
    // two touch and the gap falls behind the pair.
    const float p = left ? pinchX : -pinchX;
    return OX_Rect{c.x + c.w * ((100 - handleWidth + p) * 0.5f + handleOffsetX) * 0.01f,
                   c.y + c.h * ((100 - handleHeight) * 0.5f + handleOffsetY) * 0.01f,
                   (handleWidth - pinchX) * 0.01f * c.w, handleHeight * 0.01f * c.h};
}

// Edges count as inside, so a point on a shared edge goes to the first cell in row-then-column
// order. Unless all rows are active, the point only chooses the column and the row is the selected
// one, wherever in the grid the pointer is.
bool OX_View_SegmentSelector::hitCell(vec2 point, int32_t* column, int32_t* row) const {
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t k = 0; k < kColumns; ++k)
            if (insideSelectorRect(cellRect(k, r, false), point)) {
                *column = k;
                *row = allRows ? r : selectedRow;
                return *row >= 0 && *row < kRows;
            }
    return false;
}

// ---------------------------------------------------------------------------
// Mouse and keys

bool OX_View_SegmentSelector::mouseDown(const vec2* point, uint32_t) {
    int32_t column = 0, row = 0;
    if (point && hitCell(*point, &column, &row)) {
        // Pressing an empty cell paints cells on for the whole drag, pressing a lit one paints
        // them off. The drag handler then applies the value to the pressed cell at once.
        paintValue = cells[row][column] == 0;
        mouseDrag(point);
    }
    return true;
}

void OX_View_SegmentSelector::mouseDrag(const vec2* point) {
    if (!point) return;
    const vec2 previous = lastPointer;
    mouseMoved(&previous, point);
    int32_t column = 0, row = 0;
    if (!hitCell(*point, &column, &row)) return;
    const int32_t want = paintValue ? 1 : 0;
    // Moving about inside a cell that already has the value sends nothing.
    if (cells[row][column] != want) {
        cells[row][column] = want;
        sendRow(row);
    }
}

bool OX_View_SegmentSelector::wantsMouseMoved() {
    // The hover cell is brought up to date here, so the highlight is right even before the first
    // move event.
    const vec2 p = viewMan ? viewMan->getLastMousePosition() : lastPointer;
    mouseMoved(&lastPointer, &p);
    return true;
}

void OX_View_SegmentSelector::mouseMoved(const vec2*, const vec2* point) {
    if (!point) return;
    int32_t column = -1, row = -1;
    // hitCell can fill in a column and still return false, so both are reset together.
    if (!hitCell(*point, &column, &row)) column = row = -1;
    // No cell is an empty rectangle, so moving between two points outside the grid compares equal
    // and skips the redraw.
    const OX_Rect before = hoverRow >= 0 ? cellRect(hoverColumn, hoverRow, false) : OX_Rect{};
    const OX_Rect after = row >= 0 ? cellRect(column, row, false) : OX_Rect{};
    hoverRow = row;
    hoverColumn = column;
    lastPointer = *point;
    if (!sameRect(before, after)) redraw();
}

void OX_View_SegmentSelector::mouseExited() {
    // The pointer has left: no cell is under it any more.
    const vec2 away{bounds.x - 1000, bounds.y - 1000};
    mouseMoved(&lastPointer, &away);
}

bool OX_View_SegmentSelector::handleKeyEvent(int32_t key, uint32_t modifiers) {
    if (key == 8 || key == 43 || key == 45) {
        if (viewMan && !viewMan->isUndoGroupHeld()) {
            bool pushed = false;
            // The push stands on the left of the || so that it runs for each row; the other way
            // round, the first success would stop the remaining rows from being pushed. The held
            // group keeps further key presses from pushing again.
            for (int32_t p = 0; p < kRows; ++p) pushed = pushParameterUndo(p) || pushed;
            if (pushed) viewMan->setUndoGroupHeld(true);
        }
        if (key != 8) redraw();
        return true;
    }
    if (key >= '1' && key <= '8') {
        // With no single row selected (selectedRow -1) the digits edit row 0.
        if (selectedRow < 0 || selectedRow >= kRows) selectedRow = 0;
        int32_t& c = cells[selectedRow][key - '1'];
        c = c > 0 ? 0 : 1;
        sendRow(selectedRow);
        return OX_ViewControl::handleKeyEvent(key, modifiers);
    }
    if (key >= 'a' && key <= 'd') {
        selectedRow = key - 'a';
        redraw();
        return true;
    }
    return OX_ViewControl::handleKeyEvent(key, modifiers);
}

// ---------------------------------------------------------------------------
// Meters and drawing

void OX_View_SegmentSelector::timer() {
    bool changed = false;
    OX_View_Interface* vi = viewInterface();
    for (int32_t r = 0; r < kRows; ++r) {
        float v = 0;
        // A meter that can't be read keeps its last step. A step outside 0..7 matches no column,
        // so nothing in that row lights up as playing.
        if (!OX_PolledBlock::readFloat(vi, getParamInfo(kRows + r), &v)) continue;
        const int32_t step = rounded(v);
        if (step != meterStep[r]) {
            meterStep[r] = step;
            changed = true;
        }
    }
    if (softFade > 0) {
        for (int32_t r = 0; r < kRows; ++r)
            for (int32_t k = 0; k < kColumns; ++k) {
                const float target = k == meterStep[r] ? 1.0f : (cells[r][k] ? valueHigh : valueLow);
                float& b = brightness[r][k];
                // Brightness jumps up to its target at once but falls by at most softFade per
                // tick. With the initial values, a lit cell the meter has just left goes from 1
                // through 0.9 and 0.8 to 0.7; the max stops it from undershooting.
                const float next = b > target ? std::max(b - softFade, target) : target;
                if (next != b) {
                    b = next;
                    changed = true;
                }
            }
    }
    if (changed) redraw();
}

void OX_View_SegmentSelector::draw(OX_Context* context) {
    if (!context) return;
    if (colours && colours[kBackground]) {
        context->setColour(colours[kBackground]);
        context->fillRect(bounds);
    }
    if (colours && colours[kBorder]) {
        context->setColour(colours[kBorder]);
        context->strokeRect(OX_Rect{bounds.x + 0.5f, bounds.y + 0.5f, bounds.w - 1, bounds.h - 1}, 1);
    }
    if (graphics && graphics[0]) graphics[0]->drawScaled(context, bounds, 1);
    if (viewMan && viewMan->getKeyFocusControl() == this && viewMan->getKeyControlPreference() && selectedRow >= 0 &&
        selectedRow < kRows) {
        const OX_Rect first = cellRect(0, selectedRow, false), last = cellRect(kColumns - 1, selectedRow, false);
        context->setColourRGBA(1, 1, 1, 0.25f);
        context->strokeRect(OX_Rect{first.x, first.y, last.x + last.w - first.x, first.h}, 1);
    }
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t k = 0; k < kColumns; ++k) drawCell(context, k, r);
}

void OX_View_SegmentSelector::drawCell(OX_Context* context, int32_t column, int32_t row) {
    const OX_Rect h = cellRect(column, row, true);
    // The timer leaves brightness alone when softFade is 0, so the level is then worked out
    // directly from the cell and the meter.
    const float v = softFade > 0 ? brightness[row][column]
                                 : (column == meterStep[row] ? 1.0f : (cells[row][column] ? valueHigh : valueLow));
    // Graphic 0 is the background, hence the offset of one. A row with a graphic is finished here
    // and gets neither a colour nor a hover frame.
    if (OX_Graphic* g = graphics ? graphics[1 + row] : nullptr) {
        g->drawScaled(context, h, v);
        return;
    }
    OX_Colour* rowColour = colours ? colours[kRow1 + row] : nullptr;
    if (rowColour && rowColour->isGradient()) {
        context->setColourFromGradient(rowColour, 1 - v, 1);
    } else {
        // For a plain colour the level scales the alpha, so 0 would be invisible; the return also
        // leaves out the hover frame. A gradient still paints at 0, using its far end.
        if (v == 0) return;
        OX_Colour::RGBA c{1, 1, 1, 1};
        if (rowColour) c = rowColour->getRGBA();
        context->setColourRGBA(c.red, c.green, c.blue, c.alpha * v);
    }
    const vec2 centre{h.x + h.w / 2, h.y + h.h / 2};
    const float radius = std::min(h.w, h.h) / 2;
    if (handleShape == 1)
        context->fillCircle(centre, radius);
    else
        context->fillRect(h);
    if (row == hoverRow && column == hoverColumn) {
        OX_Colour* frame = colours && colours[kSelectFrame] ? colours[kSelectFrame] : rowColour;
        if (frame) context->setColour(frame);
        if (handleShape == 1)
            context->strokeCircle(centre, radius + 0.5f, 1);
        else
            context->strokeRect(OX_Rect{h.x - 0.5f, h.y - 0.5f, h.w + 1, h.h + 1}, 1);
    }
}

// The grid's blob, layout and drawing. Mouse handling is in
// OX_View_GridMouse.cpp, menus and attached views in OX_View_GridMenus.cpp.
#include "OX_View/Controls/grid/OX_View_Grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/Controls/grid/OX_GridClients.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

using Coord = GridStructure::ModuleCoord;
using namespace OX_GridModel;

const char OX_View_Grid::kTypeName[] = "Grid";

namespace {

const int32_t kGridKinds[] = {1284};
const OX_PortType kGridPorts[] = {{0, "Grid Structure", 1, kGridKinds}};
// laneColour and drawCell add a lane or group index to kLineCh1, so the four lane colours must
// stay adjacent and in lane order.
const OX_String32 kGridColours[] = {"Background",  "Border",         "Dot",        "Line",          "Text",
                                "Moduleback",  "Moduleborder",   "Moduleshade", "ModuleSelect", "TextSelect",
                                "TextOff",     "ModulebackOff",  "SideChainLine", "LineOff",    "Number",
                                "NumberSelected", "NumberOff",   "Line Ch 1",  "Line Ch 2",     "Line Ch 3",
                                "Line Ch 4"};
// The group graphics are likewise reached as kModuleGroup1 plus a group index from 0 to 3.
const OX_String32 kGridGraphics[] = {"Background",     "Module",          "Module Selected", "Module Off",
                                 "Module Off Selected", "Module Empty", "Module Empty Selected", "Pin Input",
                                 "Pin Output",     "Module Group 1",  "Module Group 2",  "Module Group 3",
                                 "Module Group 4"};
const OX_String32 kGridAlignNames[] = {"left", "center", "right", ""};

// The length is bounded by the array, so a name that fills it without a terminator is still read
// within the cell.
std::string cellName(const GridObject& cell) { return std::string(cell.name, strnlen(cell.name, sizeof cell.name)); }

}  // namespace

OX_View_Grid::OX_View_Grid(OX_ViewMan* owner, const OX_Rect& rect) : OX_FontControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_Grid::create;
    initControl(0, 1, kGridPorts, 0, nullptr, kNumColours, kGridColours, kNumGraphics, kGridGraphics, false);
}

OX_View_Grid::~OX_View_Grid() = default;

OX_ViewControl* OX_View_Grid::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_View_Grid(owner, rect); }

int32_t OX_View_Grid::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // The caller's array must have room for the 17 rows written here. The rows hold pointers to
    // this control's members, so they are of use only while the control lives.
    int32_t n = 0;
    out[n++] = boolRow("Multiselection", &multiselection, false);
    out[n++] = floatRow("ModuleWitdh", &moduleWidth, 0, 999, 0, 1);
    out[n++] = floatRow("ModuleHeight", &moduleHeight, 0, 999, 0, 1);
    out[n++] = floatRow("PinHeight", &pinHeight, 0, 999, 0, 1);
    out[n++] = floatRow("PinWidth", &pinWidth, 0, 999, 0, 1);
    out[n++] = floatRow("PinDistance", &pinDistance, 0, 999, 0, 1);
    out[n++] = floatRow("DistanceH", &distanceH, 0, 999, 0, 1);
    out[n++] = floatRow("DistanceV", &distanceV, 0, 999, 0, 1);
    out[n++] = floatRow("MarginH", &marginH, 0, 999, 0, 1);
    out[n++] = floatRow("MarginV", &marginV, 0, 999, 0, 1);
    out[n++] = floatRow("TextFontSize", &textFontSize, 0, 999, 0, 1);
    out[n++] = intRow("TextAlign", &textAlign, kGridAlignNames, 0, 2, 1, 1);
    out[n++] = floatRow("NumberWidth", &numberWidth, 0, 999, 0, 1);
    out[n++] = floatRow("NumberFontSize", &numberFontSize, 0, 999, 0, 1);
    out[n++] = boolRow("Is Effect", &isEffect, false);
    out[n++] = boolRow("Display Names", &displayNames, false);
    out[n++] = floatRow("Target Frame Size", &targetFrameSize, 0, 10, 1, 0.1f);
    return n;
}

// ---------------------------------------------------------------------------
// The blob

GridObject& OX_View_Grid::cellAt(const Coord& at) {
    const int32_t lane = std::clamp(at.column, 0, GridStructure::kMaxLanes - 1);
    // Terminals are not in the blob. They are built in one shared member that the next terminal
    // lookup overwrites, so copy the cell if another lookup follows; writing through this
    // reference does not change the grid.
    if (at.row == -1 || at.row == rows) {
        terminal = GridObject{};
        // An input terminal has no input and one output. An output terminal has one input on its
        // own lane: for lane 2 the lane bit is 0x400, so drawWires can treat it like a cell.
        terminal.flags = at.row == -1
                             ? (OX_Grid_Active | OX_Grid_NoInput)
                             : (OX_Grid_Active | OX_Grid_NoOutput | OX_Grid_InputSame | (0x100u << lane));
        return terminal;
    }
    // Other addresses are clamped, so an unset or outlying one yields a border cell rather than a
    // read outside the blob.
    return grid.at(std::clamp(at.row, 0, GridStructure::kMaxRows - 1), lane);
}

std::optional<Source> OX_View_Grid::findSource(const Coord& cell, int32_t lane) {
    return OX_GridModel::findSource(grid, lanes, cell, lane, isEffect != 0);
}

void OX_View_Grid::dumpRouting(const GridObject& cell) {
    // One log line, written at once.
    OX_STD::print("%s", routingDescription(cell, &cell).c_str());
}

void OX_View_Grid::setParameterValue(int32_t port, const void* value) {
    if (port != 0) return OX_FontControl::setParameterValue(port, value);
    const OX_parameter* parameter = getParamInfo(0);
    if (!value || !parameter) {
        OX_STD::print("ERROR: OX_View_Grid::setParameterValue ( int inNumPort, void* inValue ) value NULL.");
        return;
    }
    int32_t tag = 0;
    // The tag is checked before anything is copied, so a block of another kind leaves the current
    // grid as it was.
    std::memcpy(&tag, value, sizeof tag);
    if (tag != GridStructure::kTag) {
        OX_STD::print("ERROR: OX_View_Grid::setParameterValue encountered non-Grid parameter structure!");
        return;
    }
    OX_ViewControl::setParameterValue(port, value);
    // The value may be this control's own blob, which is already in place; copying it onto itself
    // would break memcpy's rule against overlap.
    if (value != &grid) {
        // The parameter's maxValue is the block size in bytes, capped at the size of the blob. A
        // shorter block replaces just the front part and leaves the rest as it was.
        const auto size = static_cast<size_t>(std::clamp(static_cast<int32_t>(parameter->maxValue), 0,
                                                         GridStructure::kBytes));
        std::memcpy(&grid, value, size);
        grid.terminateNames();
    }
    // The counts are clamped because they bound the loops over cells here and in the drawing code.
    lanes = std::clamp(grid.GridChannels, 0, GridStructure::kMaxLanes);
    rows = std::clamp(grid.GridRows, 0, GridStructure::kMaxRows);
    // A drag in progress ends here: its origin is an address, and the new blob may hold another
    // module there.
    dragOrigin = Coord{};
    applyVisibility();
    updateClients(currentLane);
    // The index moves on only past an entry that stays. After a deselection the same index is
    // examined again, for the entry that has moved into its place.
    for (size_t i = 0; i < selection.size();) {
        const int32_t cell = findCellByName(grid, selection[i].c_str());
        if (cell >= 0 && (grid.cells[cell].flags & OX_Grid_Hidden)) {
            // The name is passed as a temporary copy, because the call changes the list that owns
            // the original string.
            deselectModule(std::string(selection[i]).c_str());
            continue;
        }
        ++i;
    }
    redraw();
}

// Sends the complete state rather than a difference: each named cell is either put in or taken
// out, and its module flag set to match. The rack and the interface are each optional.
void OX_View_Grid::applyVisibility() {
    OX_GridModuleRack* rack = rackInterface();
    OX_View_Interface* vi = viewInterface();
    for (int32_t i = 0; i < GridStructure::kCells; ++i) {
        const GridObject& cell = grid.cells[i];
        if (!holdsModule(cell)) continue;
        // Index i stands for row i / kMaxLanes and lane i % kMaxLanes. An active module outside
        // the rows and lanes in use is taken out too, though its flags stay unchanged in the blob.
        const bool shown = (cell.flags & OX_Grid_Active) && i / GridStructure::kMaxLanes < rows &&
                           i % GridStructure::kMaxLanes < lanes;
        const std::string name = cellName(cell);
        if (rack) rack->unitCommand(shown ? OX_GridModuleRack::kPutIn : OX_GridModuleRack::kTakeOut, name.c_str());
        if (vi) vi->setModuleFlag(name.c_str(), shown);
    }
}

void OX_View_Grid::writeBack() {
    // The whole blob goes out, not one cell. toggleActive, removeModule and installModule change
    // just the local copy and leave this call to their caller.
    ParameterValueSet(0, &grid);
}

void OX_View_Grid::toggleActive(const Coord& at, bool additive) {
    GridObject& cell = cellAt(at);
    // Racks and the selection know modules by name rather than address, so the name is copied
    // before any call that could change the grid.
    const std::string name = cellName(cell);
    OX_GridModuleRack* rack = rackInterface();
    if (cell.flags & OX_Grid_Active) {
        if (rack) rack->unitCommand(OX_GridModuleRack::kTakeOut, name.c_str());
        cell.flags &= ~OX_Grid_Active;
        deselectModule(name.c_str());
    } else {
        if (rack) rack->unitCommand(OX_GridModuleRack::kPutIn, name.c_str());
        cell.flags |= OX_Grid_Active;
        selectModule(name.c_str(), additive);
    }
}

void OX_View_Grid::removeModule(const Coord& at) {
    GridObject& cell = cellAt(at);
    const std::string name = cellName(cell);
    // The name stays in the cell, so findCellByName can still find the module and installModule
    // can bring it back. Clearing the active bit matters as well: applyVisibility tests that bit
    // and not the hidden one.
    cell.flags = (cell.flags & ~OX_Grid_Active) | OX_Grid_Hidden;
    deselectModule(name.c_str());
    if (groupsView) groupsView->removeModule(name);
}

void OX_View_Grid::installModule(const Coord& target, int32_t fromCell) {
    if (fromCell < 0 || fromCell >= GridStructure::kCells) return;
    // Read before the install, because afterwards this cell holds the target's former content.
    const std::string name = cellName(grid.cells[fromCell]);
    OX_GridModel::installModule(grid, lanes, rows, target, fromCell);
    selectModule(name.c_str(), false);
}

// ---------------------------------------------------------------------------
// Layout

void OX_View_Grid::updateLayout() {
    // A negative width means the sizes have not been worked out yet; once they are set, later
    // calls keep them, as they keep sizes set through the properties.
    if (moduleWidth < 0) {
        const float l = static_cast<float>(std::max(lanes, 1));
        const float r = static_cast<float>(std::max(rows, 1));
        if (lanes > 0 && rows > 0) {
            // Each lane takes a module width plus one gap. With bounds 440 wide, no margin, a gap
            // of 10 and 4 lanes, the width is (440 - 40) / 4 = 100.
            moduleWidth = (bounds.w - 2 * marginH - distanceH * l) / l;
            moduleHeight = (bounds.h - 2 * marginV - distanceV * r) / r;
            pinDistance = moduleWidth * 0.25f;
            marginH = marginV = 4;
        }
        // With no lane or row in use the sizes stay until a blob brings some.
    }
    if (modulationRack)
        for (OX_ViewControl* c = modulationRack->getFirstChildControl(); c; c = c->getNextControl()) {
            const std::string n = c->getName();
            // The part after the last blank is kept, so "Rack Filter1" gives "Filter1"; a name
            // without a blank is used whole.
            const size_t blank = n.rfind(' ');
            viewOrder.push_back(blank == std::string::npos ? n : n.substr(blank + 1));
        }
}

OX_Rect OX_View_Grid::cellRect(const Coord& at) {
    const float x0 = bounds.x, y0 = bounds.y;
    // One column step is the module width plus the horizontal gap, so the gap lies to the right of
    // each cell.
    const float left = static_cast<float>(at.column) * (moduleWidth + distanceH) + marginH + x0;
    // A row step includes pin space above and below the cell. With height 40, pinWidth 5, gap 10
    // and margin 4, row 2 starts at 2 * 60 + 5 + 4 = 129. Terminals lie just outside the bounds:
    // row -1 ends at the top edge and the row after the last starts at the bottom edge, so their
    // pins fall just inside.
    float top;
    if (at.row == -1)
        top = y0 - moduleHeight;
    else if (at.row == rows)
        top = y0 + bounds.h;
    else
        top = static_cast<float>(at.row) * (2 * pinWidth + moduleHeight + distanceV) + pinWidth + marginV + y0;
    return OX_Rect{left, top, moduleWidth, moduleHeight};
}

vec2 OX_View_Grid::pinPosition(const Coord& at, int32_t pin, bool bottom, int32_t pins) {
    const OX_Rect r = cellRect(at);
    const float d = pinDistance;
    // Centres the row of pins on the cell: with a distance of 20, four pins lie at -30, -10, 10
    // and 30 from the middle, and two at -10 and 10.
    const float offset = pins == 2 ? -d / 2 : pins == 3 ? -d : pins == 4 ? -1.5f * d : 0.0f;
    const float x = r.x + r.w / 2 + offset + d * static_cast<float>(pin);
    // The point is the outer end of the pin, pinWidth away from the cell edge, where a cable
    // attaches.
    return vec2{x, bottom ? r.y + r.h + pinWidth : r.y - pinWidth};
}

// ---------------------------------------------------------------------------
// Drawing

OX_Colour* OX_View_Grid::laneColour(int32_t lane) {
    // A lane outside 0..3 falls back to the first lane's colour.
    const int32_t slot = lane >= 1 && lane <= 3 ? kLineCh1 + lane : kLineCh1;
    return getColour(slot);
}

// Paints from back to front: background, terminal pins, cells, cables, switched-off cells again,
// and last the dragged cell. A colour or graphic that is not set skips its layer.
void OX_View_Grid::draw(OX_Context* context) {
    if (!context) return;
    const float x0 = bounds.x, y0 = bounds.y, w0 = bounds.w, h0 = bounds.h;
    // In the drawing code pinWidth is a pin's vertical extent and pinHeight its horizontal one;
    // the rectangles below rely on this.
    const float W = moduleWidth, H = moduleHeight, P = pinWidth, Q = pinHeight;
    if (OX_Colour* c = getColour(kBackground)) {
        context->setColour(c);
        context->fillRect(bounds);
    }
    if (OX_Colour* c = getColour(kBorder)) {
        context->setColour(c);
        context->strokeRect(OX_Rect{x0 + 0.5f, y0 + 0.5f, w0 - 1, h0 - 1}, 1.0f);
    }
    if (OX_Graphic* g = getGraphic(kGraphicBackground)) g->drawScaled(context, bounds, 0.0f);
    // Centres a terminal pin on the middle of its lane's cells, where the cable from or to a
    // terminal ends.
    const auto laneX = [&](int32_t c) { return static_cast<float>(c) * (W + distanceH) + marginH + x0 + W / 2 - Q / 2; };
    if (isEffect)
        if (OX_Graphic* g = getGraphic(kPinInput))
            for (int32_t c = 0; c < lanes; ++c) g->drawScaled(context, OX_Rect{laneX(c), y0, Q, P}, 0.0f);
    if (OX_Graphic* g = getGraphic(kPinOutput))
        for (int32_t c = 0; c < lanes; ++c) g->drawScaled(context, OX_Rect{laneX(c), y0 + h0 - P, Q, P}, 0.0f);

    // Must equal the row step in cellRect, or shifted cells would not land on the neighbouring
    // row.
    const float pitch = 2 * P + H + distanceV;
    // With one lane a drop shifts the cells in between, so the drag previews that shift. With more
    // lanes moveCell swaps two cells and nothing else moves.
    const bool preview = lanes == 1 && dragOrigin.isSet() && hover.isSet();
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < lanes; ++c) {
            const Coord at{r, c};
            OX_Rect rect = cellRect(at);
            if (rect.x > x0 + w0 || rect.y > y0 + h0) continue;
            // The hover frame marks the slot the module would drop into, so it keeps the place
            // from before the preview shift.
            const OX_Rect unshifted = rect;
            if (preview) {
                // Mirrors moveCell: dragging row 3 over row 1 moves rows 1 and 2 down a step;
                // dragging row 1 over row 3 moves rows 2 and 3 up.
                const int32_t o = dragOrigin.row, t = hover.row;
                if (t <= r && r < o) rect.y += pitch;
                if (o < r && r <= t) rect.y -= pitch;
            }
            drawCell(context, rect, at, at == dragOrigin ? kDragOrigin : kInPlace);
            if (at == hover)
                if (OX_Colour* shade = getColour(kModuleshade)) {
                    context->setColour(shade);
                    context->strokeRect(unshifted, targetFrameSize);
                }
        }
    drawWires(context);
    // A cable that passes a switched-off module runs behind it, not across
    // its name: those cells are drawn again over the cables.
    if (!preview)
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < lanes; ++c) {
                const Coord at{r, c};
                // This is the unshifted place, which is why the pass is left out during the
                // preview. The hover frame is drawn again below because the repainted cell covers
                // it.
                const OX_Rect rect = cellRect(at);
                if (rect.x > x0 + w0 || rect.y > y0 + h0 || at == dragOrigin || stateOf(cellAt(at)) != CellState::Off)
                    continue;
                drawCell(context, rect, at, kInPlace);
                if (at == hover)
                    if (OX_Colour* shade = getColour(kModuleshade)) {
                        context->setColour(shade);
                        context->strokeRect(rect, targetFrameSize);
                    }
            }
    if (dragOrigin.isSet()) {
        // The dragged cell is 4 larger each way and starts 2 further left and up, so it stands out
        // by 2 on each side.
        const float w = W + 4, h = H + 4;
        // The inner max keeps the upper limit from falling below x0 when the cell is wider than
        // the control, since clamp needs ordered limits.
        const float left = std::clamp(lastPoint.x - grabOffset.x - 2, x0, std::max(x0, x0 + w0 - w));
        const float top = std::clamp(lastPoint.y - grabOffset.y - 2, y0, std::max(y0, y0 + h0 - h));
        drawCell(context, OX_Rect{left, top, w, h}, dragOrigin, kDragged);
    }
}

namespace {

// A multi-frame graphic draws the frame named after the module; false when
// it has frames but none of that name (the next choice applies).
bool drawCellGraphic(OX_Context* context, OX_Graphic* graphic, const OX_Rect& rect, const std::string& module) {
    if (!graphic) return false;
    // A multi-frame graphic without frames is drawn like a plain one.
    if (auto* multi = dynamic_cast<OX_MultiFrameGraphic*>(graphic); multi && multi->getFrameCount() > 0) {
        OX_Graphic* frame = multi->findFrame(module.c_str());
        if (!frame) return false;
        frame->drawScaled(context, rect, 0.0f);
        return true;
    }
    graphic->drawScaled(context, rect, 0.0f);
    return true;
}

}  // namespace

// The state is taken from the cell's flags, then overridden by the kind: a dragged cell looks
// active and selected, and the place it came from looks empty. Label, group mark and pins follow
// in that order over the body.
void OX_View_Grid::drawCell(OX_Context* context, const OX_Rect& rect, const Coord& at, int32_t kind) {
    GridObject cell = cellAt(at);
    const std::string name = cellName(cell);
    const bool hidden = (cell.flags & OX_Grid_Hidden) != 0;
    CellState state = stateOf(cell);
    bool selected = !hidden && std::find(selection.begin(), selection.end(), name) != selection.end();
    if (kind == kDragged) {
        state = CellState::Active;
        selected = true;
    } else if (kind == kDragOrigin) {
        state = CellState::Empty;
        selected = false;
    }
    // Reports whether the colour was set, so that a fill can be a link in the fallback chains
    // below.
    const auto fill = [&](int32_t colour) {
        if (OX_Colour* c = getColour(colour)) {
            context->setColour(c);
            context->fillRect(rect);
            return true;
        }
        return false;
    };
    const auto frame = [&](int32_t colour) {
        if (OX_Colour* c = getColour(colour)) {
            context->setColour(c);
            context->strokeRect(rect, 1.0f);
        }
    };
    const auto graphic = [&](int32_t slot) { return drawCellGraphic(context, getGraphic(slot), rect, name); };
    switch (state) {
        case CellState::Active:
            if (selected) {
                // Each step is tried only if the one before drew nothing: selected graphic, normal
                // graphic, selection colour, then plain module colour.
                if (!graphic(kModuleSelected) && !graphic(kModule) && !fill(kModuleSelect)) fill(kModuleback);
            } else if (!graphic(kModule)) {
                fill(kModuleback);
                frame(kModuleborder);
            }
            break;
        case CellState::Off:
            if (selected) {
                if (!graphic(kModuleOffSelected) && !graphic(kModuleOff)) {
                    fill(kModulebackOff);
                    frame(kModuleshade);
                }
            } else if (!graphic(kModuleOff)) {
                fill(kModulebackOff);
                frame(kModuleback);
            }
            break;
        case CellState::Empty:
            if (selected) {
                if (!graphic(kModuleEmptySelected)) fill(kBackground);
            } else if (!graphic(kModuleEmpty)) {
                fill(kBackground);
                frame(kModuleborder);
            }
            break;
    }
    if (kind != kDragOrigin && !hidden && holdsModule(cell)) {
        // drawCellLabel works out the state from the flags itself, so a switched-off module being
        // dragged needs the active bit in this copy to get the active text colour.
        GridObject shown = cell;
        if (kind == kDragged) shown.flags |= OX_Grid_Active;
        drawCellLabel(context, OX_Rect{rect.x, rect.y - 1, rect.w, rect.h}, shown, selected);
    }
    // The index is limited to 0..3 because it is added to a slot number for the group graphics
    // and, failing those, the lane colours.
    if (highlightValid && groupsView && highlightedGroup >= 0 && highlightedGroup < 4 && holdsModule(cell) &&
        groupsView->groupContains(highlightedGroup, name)) {
        if (OX_Graphic* g = getGraphic(kModuleGroup1 + highlightedGroup)) {
            g->drawScaled(context, rect, 0.0f);
        } else if (OX_Colour* c = getColour(kLineCh1 + highlightedGroup)) {
            context->setColour(c);
            context->strokeRect(rect, targetFrameSize);
        }
    }
    if (kind != kInPlace || state != CellState::Active) return;
    // An input pin hangs down from its point to the cell's top edge; an output pin reaches up from
    // its point to the bottom edge.
    const auto pin = [&](int32_t slot, vec2 p, bool input) {
        if (OX_Graphic* g = getGraphic(slot))
            g->drawScaled(context, OX_Rect{p.x - pinHeight / 2, input ? p.y : p.y - pinWidth, pinHeight, pinWidth},
                          0.0f);
    };
    // Pins are placed from the cell's own place (a shifted preview keeps them).
    const int32_t inputs = numInputs(cell.flags);
    if (getGraphic(kPinInput)) {
        for (int32_t k = 0; k < inputs; ++k) pin(kPinInput, pinPosition(at, k, false, inputs), true);
        if (cell.flags & OX_Grid_SideChain)
            if (auto source = findSource(at, sideChainLane(cell.flags))) {
                const OX_Rect own = cellRect(at);
                // The side-chain pin sits on the side its source lies on, and on the left for a
                // source in the same column. drawWires uses the same offset, so cable and pin
                // meet.
                const float x = own.x + own.w / 2 + (source->at.column > at.column ? pinDistance : -pinDistance);
                pin(kPinInput, vec2{x, own.y - pinWidth}, true);
            }
    }
    if (getGraphic(kPinOutput)) {
        const int32_t outputs = numOutputs(cell.flags);
        for (int32_t k = 0; k < outputs; ++k) pin(kPinOutput, pinPosition(at, k, true, outputs), false);
    }
}

void OX_View_Grid::drawCellLabel(OX_Context* context, const OX_Rect& rect, const GridObject& cell, bool selected) {
    std::string text = cellName(cell);
    std::string number = "1";
    // Splits a trailing lane digit off the name: "Filter2" gives the text "Filter" and the number
    // "2". A name without a digit from 1 to 4 keeps its text and gets the number 1.
    if (((cell.flags & OX_Grid_LaneSuffix) || numberFontSize > 1) && !text.empty() && text.back() >= '1' &&
        text.back() <= '4') {
        number = text.substr(text.size() - 1);
        text.pop_back();
    }
    // The module's display name, the one its panel is titled with.
    if (OX_View_Interface* vi = displayNames ? viewInterface() : nullptr)
        if (const OX_ModuleTableEntry* m = vi->findModuleInfo(cellName(cell).c_str()); m && m->longName[0])
            text.assign(m->longName, strnlen(m->longName, sizeof m->longName));
    const CellState state = stateOf(cell);
    int32_t colour = kText;
    switch (state) {
        case CellState::Active: colour = selected ? kTextSelect : kText; break;
        case CellState::Off: colour = kTextOff; break;
        case CellState::Empty: colour = selected ? kText : kTextOff; break;
    }
    OX_Colour* textColour = getColour(colour);
    if (!textColour) textColour = getColour(kText);
    context->setFont(font);
    context->setFontSize(textFontSize > 1 ? textFontSize : fontSize);
    if (textColour) {
        context->setColour(textColour);
        // The number's column is kept free on the right: in a cell 100 wide with a number width of
        // 20 and an inset of 2, the text gets 100 - 20 - 4 = 76.
        context->drawText(text.c_str(),
                          OX_Rect{rect.x + textInsetH, rect.y + textInsetV, rect.w - numberWidth - 2 * textInsetH,
                                  rect.h - 2 * textInsetV},
                          textAlign, kAlignMiddle);
    }
    // At a size of 1 or less no number is drawn, even if the lane-suffix flag has taken the digit
    // off the text.
    if (numberFontSize > 1) {
        OX_Colour* n = nullptr;
        switch (state) {
            case CellState::Active: n = getColour(selected ? kNumberSelected : kNumber); break;
            case CellState::Empty: n = selected ? textColour : getColour(kNumberOff); break;
            case CellState::Off: n = textColour; break;
        }
        if (n) {
            context->setColour(n);
            context->setFontSize(numberFontSize);
            context->drawText(number.c_str(), OX_Rect{rect.x + rect.w - numberWidth, rect.y, numberWidth, rect.h},
                              kAlignCenter, kAlignMiddle);
        }
    }
    // Back to the control's size for whatever draws next.
    context->setFontSize(fontSize);
}

std::vector<vec2> OX_View_Grid::curvePoints(vec2 p0, vec2 p1, float b) {
    const float dx = p1.x - p0.x, dy = p1.y - p0.y;
    // One segment for about every two units of straight distance: a distance of 40 gives 20
    // segments and 21 points. Below a distance of 2 the list is empty.
    const auto n = static_cast<int32_t>(std::sqrt(dx * dx + dy * dy) / 2);
    std::vector<vec2> points;
    if (n < 1) return points;
    points.reserve(static_cast<size_t>(n) + 1);
    points.push_back(p0);
    for (int32_t i = 1; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float t2 = t * t, t3 = t2 * t;
        // The x term has zero slope at both ends, so the cable leaves and arrives vertically.
        const float x = p0.x + dx * (3 * t2 - 2 * t3);
        // At t = 1 the terms add up to dy, so the curve ends on p1. The vertical slope is (dy - b)
        // / 2 at both ends; with the source above the input dy is negative, and a larger b gives a
        // steeper start and end.
        const float y = p0.y + t * (dy - b) / 2 + t2 * 3 * (dy + b) / 2 + t3 * (p0.y - p1.y - b);
        points.push_back(vec2{x, y});
    }
    return points;
}

void OX_View_Grid::drawCurve(OX_Context* context, vec2 input, vec2 source, float bend, OX_Colour* colour) {
    if (!colour) return;
    const std::vector<vec2> points = curvePoints(input, source, bend);
    // A single segment needs two points; ends that nearly coincide yield none and draw nothing.
    if (points.size() < 2) return;
    context->setColour(colour);
    for (size_t i = 1; i < points.size(); ++i) context->drawLine(points[i - 1], points[i], 1.0f);
}

void OX_View_Grid::drawWires(OX_Context* context) {
    const float W = moduleWidth, H = moduleHeight, P = pinWidth;
    // Runs one row past the last, so that the output terminals get their cables too. Cables are
    // drawn from the receiving side: each input looks up its source.
    for (int32_t r = 0; r <= rows; ++r)
        for (int32_t c = 0; c < lanes; ++c) {
            const Coord at{r, c};
            // A copy, because the source lookup below may return an input terminal built in the
            // same shared member as this cell.
            const GridObject cell = cellAt(at);
            const bool isTerminal = r == rows;
            if (!isTerminal && stateOf(cell) != CellState::Active) continue;
            const OX_Rect own = cellRect(at);
            const int32_t inputs = numInputs(cell.flags);
            for (int32_t k = 0; k < inputs; ++k) {
                const int32_t lane = inputSourceLane(cell.flags, k);
                // A lane mask with no bit or several bits gives -1: such an input has no cable.
                if (lane < 0) continue;
                const auto source = findSource(at, lane);
                if (!source) continue;
                const GridObject& from = cellAt(source->at);
                const int32_t fromOutputs = numOutputs(from.flags);
                const OX_Rect s = cellRect(source->at);
                // One input fed by one output in the same column is drawn as a straight line from
                // the middle of the source to the middle of the cell; other combinations get a
                // curve between pin positions.
                if (inputs == 1 && fromOutputs == 1 && source->at.column == c) {
                    OX_Colour* colour = laneColour(c);
                    if (!colour) colour = getColour(kLine);
                    if (!colour) continue;
                    context->setColour(colour);
                    context->drawLine(vec2{s.x + W / 2, s.y + H + P}, vec2{own.x + own.w / 2, own.y - P}, 1.0f);
                    continue;
                }
                OX_Colour* colour = getColour(kSideChainLine);
                // Without the side-chain colour, the cable takes the colour of the lane it
                // carries: the output number for a source with several outputs, otherwise the
                // source's column.
                if (!colour) colour = laneColour(fromOutputs > 1 ? source->output : source->at.column);
                if (!colour) colour = getColour(kLine);
                // The further apart the columns, the stronger the bend. With a height of 40, a
                // source directly above gives 80, one further up in the same column 5 * 40 = 200,
                // and one two columns away 9 * 40 = 360.
                const float bend = source->at.column == c && source->at.row == r - 1
                                       ? 2 * H
                                       : (2 * static_cast<float>(std::abs(source->at.column - c)) + 5) * H;
                // The input comes first: curvePoints starts there and bends up towards the source.
                drawCurve(context, pinPosition(at, k, false, inputs),
                          pinPosition(source->at, source->output, true, fromOutputs), bend, colour);
            }
            // Handled apart from the inputs above, so the side-chain cable is drawn whatever the
            // cell's input count is.
            if (cell.flags & OX_Grid_SideChain) {
                const auto source = findSource(at, sideChainLane(cell.flags));
                if (!source) continue;
                const GridObject& from = cellAt(source->at);
                const int32_t fromOutputs = numOutputs(from.flags);
                OX_Colour* colour = getColour(kSideChainLine);
                if (!colour) colour = laneColour(fromOutputs > 1 ? source->output : source->at.column);
                if (!colour) colour = getColour(kLine);
                // The same side and distance that drawCell uses for the side-chain pin; change
                // both together.
                const float x = own.x + own.w / 2 + (source->at.column > c ? pinDistance : -pinDistance);
                drawCurve(context, vec2{x, own.y - P}, pinPosition(source->at, source->output, true, fromOutputs),
                          5 * H, colour);
            }
        }
}

/*
 * Runs an on-screen editor for a set of curves held by an audio engine module. A descriptor
 * arriving on port 0 names the module's parameters, and bindPorts connects the other ports from
 * those names. Incoming values are copied into the editor's own curves and position table; mouse,
 * key and palette input goes to one of three controllers that change those curves, and
 * sendCurvesToEngine writes them back. prepareController has to run before a controller is used,
 * because it hands over layout, settings and curve pointers. While a background job runs, most
 * editing input is refused until timer has taken in its result.
 */
#include "spline/editor/OX_UnorderedSplineEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/Controls/skinedit/OX_View_Palette.h"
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
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OX_View/OX_ViewMenu.h"
#include "skin/OX_View_SVG.h"
#include "spline/UnoSpline_CurveText.h"

namespace sel = UNO_CurveSelect;
using UnoSpline::Array;
using UnoSpline::CP_PRESENT;
using UnoSpline::CP_SELECTED;

namespace {

// Parameters marked to take no undo record of their own (the plain and the
// whole-state undo flags).
constexpr uint32_t kNoParameterUndo = 0x20000000u | 0x40000000u;

// Each list belongs to one row of the port table below, and the 1 in a row is the length of its
// list, so a longer list needs a new number there too.
const int32_t kDescriptorKinds[] = {4};
const int32_t kPositionKinds[] = {0xA04};
const int32_t kCurveKinds[] = {0x204};
const int32_t kSwitchKinds[] = {0};
// The rows are in the order of the SplinePort_ numbers that setParameterValue switches on. The
// constructor passes 9 as the count, so a new row means changing that number and the upper port
// check in setParameterValue.
const OX_PortType kUnoEditorPorts[] = {
    {0, "Module Descriptor", 1, kDescriptorKinds}, {1, "Curve Positions", 1, kPositionKinds},
    {2, "Pre Listen Curve", 1, kCurveKinds},       {3, "Edit Curve", 1, kCurveKinds},
    {4, "Morph Target Curve", 1, kCurveKinds},     {5, "Guide Curve 1", 1, kCurveKinds},
    {6, "Guide Curve 2", 1, kCurveKinds},          {7, "Guide Curve 3", 1, kCurveKinds},
    {8, "Pre Listen Switch", 1, kSwitchKinds},
};
// Order matters: ColourSlot holds positions in this list, counted from 0, so "Knots" is 11 and
// "MorphVectors" 12. A name inserted in front of them shifts both slots, and the count of 26 given
// to initControl has to follow.
const OX_String32 kUnoEditorColourNames[] = {
    "Background", "Border",      "Grid",        "Loop",        "Dot",        "DotSelect",    "DotShadow",
    "Line",       "LineSelect",  "LineHilite",  "LineShadow",  "Knots",      "MorphVectors", "SelectRect",
    "ToolTipText", "ToolTipBG",  "GuideCurve1", "GuideCurve2", "GuideCurve3", "GridThick",   "GridLabel",
    "GridBand",   "RegionBack",  "RegionSelect", "RegionLine", "X_Meter"};
// GraphicSlot indexes this list in the same way: the two loop handles are entries 3 and 4, which
// prepareController passes on to the controllers.
const OX_String32 kUnoEditorGraphicNames[] = {"ShapeEditor BG (tut nix)", "SplineEditor BG (tut nix)",
                                     "MorphEditor BG (tut nix)", "LoopHandle L", "LoopHandle R"};
enum ColourSlot : int32_t { kBorderColour = 1, kKnotsColour = 11, kMorphVectorsColour = 12 };
enum GraphicSlot : int32_t { kBackgroundGraphic = 0, kLoopHandleL = 3, kLoopHandleR = 4 };

// Descriptor fields the editor reads beyond what the selector model names.
constexpr size_t kCurveCountOffset = 8;
// These are byte offsets into the raw descriptor block. Text fields are 8 bytes wide, so the
// module name at 12 ends where the parameter name at 20 begins.
constexpr size_t kSwitchModuleOffset = 12, kSwitchParameterOffset = 20;
constexpr size_t kPositionsParameterOffset = 68, kPreListenParameterOffset = 76;
// Three guide names follow one another from here, at 148, 156 and 164; the last one ends at 172,
// where the grid limits start.
constexpr size_t kGuideModuleOffset = 140, kGuideParameterOffset = 148;
constexpr size_t kGridXMinimumOffset = 172, kGridXMaximumOffset = 176, kGridXDivisionOffset = 180;
constexpr size_t kNameFieldSize = 8;

constexpr int32_t kUnoEditorKeyEscape = 27;
// timer reloads its countdown with this value. Counting 10 down to 1 takes ten ticks without a
// check, and the next tick finds 0 and checks again.
constexpr int32_t kShapeCheckInterval = 10;
// The edit-mode menu's module items: kind 5, argument 1.
constexpr int32_t kAssignModuleItem = 65541;
constexpr int32_t kMenuSeparator = 0x80000, kMenuCopyTitle = 0x100000;
constexpr float kHoverAnchorReach = 20.0f;

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. A function-local static also avoids depending on the order in which source files
// initialise their globals.
const std::vector<std::string>& cursorNameList() {
    static const std::vector<std::string> names = {
        "UnoSplineWave.Arrow",          "UnoSplineWave.ArrowSelect", "UnoSplineWave.ArrowHSelect",
        "UnoSplineWave.Curve_L",        "UnoSplineWave.Curve_Lpointy", "UnoSplineWave.Curve_Lsharp",
        "UnoSplineWave.Curve_S",        "UnoSplineWave.Curve_Ssharp", "UnoSplineWave.Shape",
        "UnoSplineWave.GridStep",       "UnoSplineWave.GridMoveY",   "UnoSplineWave.AddPoints",
        "UnoSplineWave.SplitPoints",    "UnoSplineWave.Paint",       "UnoSplineWave.Scale",
        "UnoSplineWave.Multiply",       "UnoSplineWave.WarpLinear",  "UnoSplineWave.WarpExpo",
        "UnoSplineWave.WarpCubic",      "UnoSplineWave.Rotate",      "UnoSplineWave.HandleRotate",
        "UnoSplineWave.CutSegment",     "UnoSplineWave.ExpoForm",    "UnoSplineWave.MorphVector",
        "UnoSplineWave.MoveRegionLeft", "UnoSplineWave.MoveRegionRight"};
    return names;
}

// Assigning a fresh Array first puts the fields not set here back to their defaults. indexUnsorted
// records the place in the given list, so a later sort by x does not lose the original order. The
// list has to fit into the points array.
void setPoints(Array& curve, std::initializer_list<vec2> points) {
    curve = Array();
    int32_t i = 0;
    for (vec2 p : points) {
        curve.points[i].XY = p;
        curve.points[i].indexUnsorted = int16_t(i);
        ++i;
    }
    curve.numPoints = i;
}

// Copies the bytes instead of casting the pointer, so the offset needs no particular alignment.
// The block must have four bytes left from the offset on.
int32_t readInt(const uint8_t* block, size_t offset) {
    int32_t v;
    std::memcpy(&v, block + offset, 4);
    return v;
}

// Looks at the first four bytes only. setParameterValue relies on this check before it copies a
// whole Array from an untyped pointer, so it must come before that copy.
bool hasCurveTag(const void* value) {
    uint32_t tag;
    std::memcpy(&tag, value, 4);
    return tag == Array::kTag;
}

}  // namespace

const char OX_UnorderedSplineEditor::kTypeName[] = "UnoSplineWave";

// The order of the steps matters. Curves, table and currentController are set before initControl,
// and the palette exists before the two grid codes run, because handleToolCode ends in
// syncPalette, which prepares the current controller and walks the palette entries.
OX_UnorderedSplineEditor::OX_UnorderedSplineEditor(OX_ViewMan* owner, const OX_Rect& rect)
    : OX_ViewControl(owner, rect), editController(&shared), shapesController(&shared), morphController(&shared) {
    sel::initialDescriptor(descriptor);
    // A plain falling ramp: two points share x = 0, at heights 0 and 1, which makes a vertical
    // step, and the line then runs down to 0 at x = 1.
    setPoints(editCurve, {{0, 0}, {0, 1}, {1, 0}});
    setPoints(morphTarget, {{0, 0}, {0.13f, 0.26f}, {0.33f, 0.67f}, {0.5f, 1}, {0.64f, 0.73f}, {0.83f, 0.35f}, {1, 0}});
    morphTarget.sortByX(1);
    // The guides start as copies of the edit curve, so they hold a usable curve even when no guide
    // parameter is ever connected.
    for (Array& g : guideCurves) g = editCurve;
    // Two present entries at opposite ends give curve 0 a successor, curve 1, before the engine
    // has delivered a table.
    positions[0] = {0.0f, CP_PRESENT};
    positions[1] = {1.0f, CP_PRESENT};
    // Must be set before anything below calls prepareController, which uses this pointer without a
    // null test.
    currentController = &editController;
    for (Abstract_UNO_EditController* c :
         {static_cast<Abstract_UNO_EditController*>(&editController),
          static_cast<Abstract_UNO_EditController*>(&shapesController),
          static_cast<Abstract_UNO_EditController*>(&morphController)})
        c->setGrid(&shared.normalizedGrid);
    cursorName = "System.Arrow";
    makeDefaultName("SplineWave");
    factory = &OX_UnorderedSplineEditor::create;
    initControl(0, 9, kUnoEditorPorts, 0, nullptr, 26, kUnoEditorColourNames, 5, kUnoEditorGraphicNames, true);
    setupPalette();
    // Going through handleToolCode sets both grids and the palette entries together, so the shown
    // numbers match the 16 by 4 grid from the start.
    handleToolCode(ToolCode::GX, 16);
    handleToolCode(ToolCode::GY, 4);
}

// The controllers and tools are members and go in reverse order of
// declaration; the base then disconnects every port.
OX_UnorderedSplineEditor::~OX_UnorderedSplineEditor() = default;

// The matching factory function for registerType and the factory member. The object is created
// with new and not kept here, so the caller takes it over.
OX_ViewControl* OX_UnorderedSplineEditor::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_UnorderedSplineEditor(owner, rect);
}

bool OX_UnorderedSplineEditor::registerType(OX_View_ControlsRegistrar& registrar) {
    return registrar.registerControlType(kTypeName, 256, 64, &OX_UnorderedSplineEditor::create, sizeof(OX_UnorderedSplineEditor));
}

const std::vector<std::string>& OX_UnorderedSplineEditor::getCursorNames() const { return cursorNameList(); }

// Writes 19 rows and returns that number; out needs room for them. The rows point straight at the
// members, and prepareController copies most of those into the controllers before each use, so a
// changed property takes effect without a handler of its own.
int32_t OX_UnorderedSplineEditor::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    int32_t n = 0;
    out[n++] = floatRow("Left Inset", &leftInset, 0, 50, 10, 1);
    out[n++] = floatRow("Top Inset", &topInset, 0, 50, 10, 1);
    out[n++] = floatRow("Right Inset", &rightInset, 0, 50, 10, 1);
    out[n++] = floatRow("Bottom Inset", &bottomInset, 0, 50, 10, 1);
    out[n++] = floatRow("Curve Separation", &curveSeparation, 0, 50, 10, 1);
    out[n++] = floatRow("Line Width", &lineWidth, 1, 5, 2, 0.1f);
    out[n++] = floatRow("Dot Radius", &dotRadius, 2, 6, 3, 0.1f);
    out[n++] = floatRow("Grid X Label Size", &gridXLabelSize, 6, 12, 8, 1);
    out[n++] = floatRow("Grid X Label X", &gridXLabelX, -50, 50, 4, 1);
    out[n++] = floatRow("Grid X Label Y", &gridXLabelY, -25, 1000, 90, 1);
    out[n++] = intRow("Grid X Label Alignment", &gridXLabelAlignment, nullptr, 0, 1, 0, 1);
    out[n++] = floatRow("Grid X Line Overflow", &gridXLineOverflow, -25, 25, 0, 1);
    out[n++] = floatRow("Grid Band Top", &gridBandTop, 0, 25, 0, 0.1f);
    out[n++] = floatRow("Grid Band Bottom", &gridBandBottom, 0, 25, 0, 0.1f);
    // Starts at 12 although its default is 0, so the writer keeps any other value.
    out[n++] = floatRow("Region Size", &regionSize, 0, 25, 0, 0.1f);
    out[n++] = floatRow("Region Offset", &regionOffset, 0, 5, 0, 0.1f);
    out[n++] = floatRow("Region Handle Width", &regionHandleWidth, 0, 24, 12, 0.1f);
    out[n++] = floatRow("Region Handle Spread", &regionHandleSpread, 0, 12, 6, 0.1f);
    // Drag distance that counts as a full step of 1.0 in mouseDrag; a larger value makes dragging
    // finer.
    out[n++] = floatRow("Mouse Travel", &mouseTravel, 50, 500, 200, 10);
    return n;
}

// --- descriptor ---

std::string OX_UnorderedSplineEditor::descriptorField(size_t offset) const {
    // A name that fills its 8 bytes has no terminating zero, so the length is capped with strnlen.
    // Shorter names stop at their first zero, and an empty field gives an empty string, which
    // bindPort turns down.
    const char* field = reinterpret_cast<const char*>(descriptor + offset);
    return std::string(field, strnlen(field, kNameFieldSize));
}

int32_t OX_UnorderedSplineEditor::descriptorCurveCount() const {
    // The count comes from outside, so a negative one becomes 0 and a large one kMaxCurves. With
    // 0, bindPorts returns at once, since no edit index is below it.
    return std::clamp(readInt(descriptor, kCurveCountOffset), 0, kMaxCurves);
}

int32_t OX_UnorderedSplineEditor::descriptorCurveKind() const { return sel::curveKind(descriptor); }

// --- engine traffic ---

void OX_UnorderedSplineEditor::setCurvesInUse(const OX_parameter* parameter) {
    // The parameter's maximum is taken as the size of the table in bytes, at 8 bytes an entry: a
    // maximum of 64 gives 8 curves, and 70 also gives 8 because the division rounds down. Zero,
    // negative, NaN or values from a million up give 0 curves.
    const float bytes = parameter->maxValue;
    int32_t n = bytes > 0 && bytes < 1.0e6f ? int32_t(uint32_t(bytes) / 8) : 0;
    if (n > kMaxCurves) {
        OX_STD::print("OX_UnorderedSplineEditor: %d curve positions, using the first %d", n, kMaxCurves);
        n = kMaxCurves;
    }
    // This count bounds the copy in setParameterValue and the loops over the table, so it must
    // never exceed the table's length.
    numCurvesInUse = n;
}

// Null parameters still reach the base for these two ports, so they can be disconnected from
// outside although they cannot be connected that way. For the positions port the entry count is
// set before connecting, so that it is already right if a table arrives.
void OX_UnorderedSplineEditor::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    // The edit curve and the morph target follow the selection; bindPorts
    // connects them through the base directly.
    if (parameter && (port == SplinePort_EditCurve || port == SplinePort_MorphTarget)) return;
    if (port == SplinePort_Positions && parameter) setCurvesInUse(parameter);
    OX_ViewControl::connectParameterPort(port, parameter);
}

// Takes a value from the engine into the editor's own copy. Null values and unknown ports are
// dropped. Descriptor, table and pre-listen curve return early without a redraw here; the other
// ports break out of the switch and redraw at the end.
void OX_UnorderedSplineEditor::setParameterValue(int32_t port, const void* value) {
    if (!value || port < 0 || port > SplinePort_PreListenSwitch) return;
    switch (port) {
        case SplinePort_ModuleDescriptor: {
            uint32_t tag;
            std::memcpy(&tag, value, 4);
            // A block without the right tag is refused before the copy, so the previous descriptor
            // and the bindings made from it stay in force.
            if (tag != sel::kDescriptorTag) {
                OX_STD::print("OX_UnorderedSplineEditor::setParameterValue Port %d is not an ModuleDescriptor", 0);
                return;
            }
            std::memcpy(descriptor, value, sizeof descriptor);
            // setGridDivisions clamps the descriptor's number, so an odd value cannot reach the
            // grids. The grid code is on the list that works while a job runs, so a descriptor
            // arriving then is not refused.
            handleToolCode(ToolCode::GX, readInt(descriptor, kGridXDivisionOffset));
            // A GUI script binds port 0 alone; the descriptor names the
            // parameters of the other ports. Bound ones stay as they are.
            if (const OX_ControlPort* own = getPort(SplinePort_ModuleDescriptor); own && own->parameter) bindPorts();
            return;
        }
        case SplinePort_Positions: {
            // The value may be this control's own table on its way out.
            std::memmove(positions, value, sizeof(UnoSpline::CurvePosition) * size_t(numCurvesInUse));
            bool seen = false;
            for (int32_t i = 0; i < numCurvesInUse; ++i) {
                // A NaN would break the ordering that activeCurvesByPosition needs for its sort,
                // since it compares false with everything. Such entries are moved to 0 before
                // anything sorts them.
                if (!std::isfinite(positions[i].position)) positions[i].position = 0.0f;
                if (!(positions[i].flags & CP_SELECTED)) continue;
                // Several marks are only logged here; timer keeps the first one and clears the
                // rest.
                if (seen) OX_STD::print("case SplinePort_Positions: EditSelected != -1");
                seen = true;
            }
            // The selection is not changed here. The flag leaves that to the next timer call, and
            // several tables arriving between two ticks lead to a single update based on the last
            // one.
            positionsChanged = true;
            return;
        }
        case SplinePort_PreListenCurve:
            // The editor only sends on this port. An incoming value is checked for its tag but not
            // stored.
            if (!hasCurveTag(value))
                OX_STD::print("OX_UnorderedSplineEditor::setParameterValue Port %d is not an Unordered Spline", 2);
            return;
        case SplinePort_EditCurve:
        case SplinePort_MorphTarget:
        case SplinePort_Guide1:
        case SplinePort_Guide2:
        case SplinePort_Guide3: {
            if (!hasCurveTag(value)) {
                uint32_t tag;
                std::memcpy(&tag, value, 4);
                if (port == SplinePort_EditCurve)
                    OX_STD::print("OX_UnorderedSplineEditor::setParameterValue Port %d is not an Unordered Spline %X vs %X",
                                  port, tag, Array::kTag);
                else
                    OX_STD::print("OX_UnorderedSplineEditor::setParameterValue Port %d is not an Unordered Spline", port);
                return;
            }
            Array& target = port == SplinePort_EditCurve     ? editCurve
                            : port == SplinePort_MorphTarget ? morphTarget
                                                             : guideCurves[port - SplinePort_Guide1];
            // The value may be the editor's own curve sent back through the port.
            if (&target != value) std::memcpy(&target, value, sizeof(Array));
            // Cleaning works on the editor's copy, after the tag check and before anything draws
            // or edits the curve.
            UnoSpline::sanitize(target);
            // The grid's label style follows the kind of the edit curve, so it is worked out again
            // whenever a new edit curve arrives; morph and guide curves do not affect it.
            if (port == SplinePort_EditCurve)
                shared.normalizedGrid.plainLabels = !(editCurve.options & UnoSpline::OPT_ENVELOPE);
            break;
        }
        case SplinePort_PreListenSwitch: {
            float v;
            std::memcpy(&v, value, 4);
            // Rounds to the nearest whole number before testing: 0.5 becomes 1 and switches
            // listening on, 0.4 becomes 0 and leaves it off. NaN and infinity count as off.
            listen = std::isfinite(v) && std::floor(v + 0.5f) > 0;
            break;
        }
    }
    redraw();
}

void OX_UnorderedSplineEditor::collectCompatibleModules() {
    // A list with entries is kept and not built again; an empty one is searched afresh on each
    // call, so modules that appear later can still be found.
    if (!compatibleModules.empty()) return;
    OX_View_Interface* vi = viewInterface();
    if (!vi) return;
    const int32_t n = vi->getNumParameters();
    for (int32_t i = 0; i < n; ++i) {
        const ParamInfo* p = vi->getParamInfo(i, false);
        // A module qualifies when it has a parameter of base kind 4, the kind port 0 accepts, with
        // the short name "CurveMD". assignModule looks up the same name.
        if (!p || p->baseKind() != 4 || std::strncmp(p->shortName, "CurveMD", sizeof p->shortName) != 0) continue;
        const OX_ModuleTableEntry* entry = vi->getModuleInfo(p->moduleId);
        if (!entry) continue;
        OX_STD::print("CompatibleModule: %.*s", int(sizeof entry->longName), entry->longName);
        // Only the pointer is stored. The entry stays the property of the view interface, and
        // handleMenuItem later compares these pointers with the one in the chosen menu item.
        compatibleModules.push_back(entry);
    }
}

// Connects the chosen module's descriptor to port 0 and then points the other ports at its
// parameters. It returns true even when nothing could be assigned, so the menu choice counts as
// handled.
bool OX_UnorderedSplineEditor::assignModule(const OX_ModuleTableEntry* entry) {
    OX_STD::print("Assigning a compatible Module to SplineEditor");
    OX_View_Interface* vi = viewInterface();
    if (!vi || !entry) return true;
    const std::string module(entry->shortId, strnlen(entry->shortId, sizeof entry->shortId));
    const ParamInfo* p = vi->findParameter(module.c_str(), "CurveMD");
    if (!p) return true;
    OX_ViewControl::connectParameterPort(SplinePort_ModuleDescriptor, p);
    // A new module starts at its first curve. From a higher index, selectEditCurve sees a changed
    // index and does the binding itself; at index 0 it might return early, so bindPorts is called
    // directly.
    if (editCurveIndex > 0)
        selectEditCurve(0, false);
    else
        bindPorts();
    return true;
}

// Returns true when the port ends up on the named parameter, including when it was there already,
// and false when the name is empty or not found. In the false case the port keeps its present
// connection.
bool OX_UnorderedSplineEditor::bindPort(int32_t port, const std::string& module, const std::string& name) {
    OX_View_Interface* vi = viewInterface();
    if (!vi || name.empty()) return false;
    const ParamInfo* p = vi->findParameter(module.c_str(), name.c_str());
    if (!p) return false;
    const OX_ControlPort* current = getPort(port);
    // Skipping an unchanged connection lets bindPorts run as often as needed without connecting
    // the same parameter again.
    if (current && current->parameter == p) return true;
    // The base call below bypasses this class's connectParameterPort, which would have set the
    // entry count, so it is set here first.
    if (port == SplinePort_Positions) setCurvesInUse(p);
    OX_ViewControl::connectParameterPort(port, p);
    return true;
}

void OX_UnorderedSplineEditor::bindPorts() {
    // Parameter names exist only for curves the descriptor counts, so an index outside that range
    // binds nothing at all.
    if (editCurveIndex < 0 || editCurveIndex >= descriptorCurveCount()) return;
    const std::string curves = sel::moduleName(descriptor);
    bindPort(SplinePort_Positions, curves, descriptorField(kPositionsParameterOffset));
    bindPort(SplinePort_EditCurve, curves, sel::curveParameterName(descriptor, editCurveIndex));
    // The morph target is the next curve by position, not by number. With curves 0, 1 and 2 at
    // 0.0, 1.0 and 0.5, editing curve 0 binds curve 2 as the target. The last curve in that order
    // has no successor, and the target port keeps the connection it had.
    const std::vector<int32_t> order = activeCurvesByPosition(positions, numCurvesInUse);
    const auto at = std::find(order.begin(), order.end(), editCurveIndex);
    if (at != order.end() && at + 1 != order.end())
        bindPort(SplinePort_MorphTarget, curves, sel::curveParameterName(descriptor, *(at + 1)));
    bindPort(SplinePort_PreListenCurve, curves, descriptorField(kPreListenParameterOffset));
    const std::string switchModule = descriptorField(kSwitchModuleOffset);
    const std::string switchName = descriptorField(kSwitchParameterOffset);
    if (!bindPort(SplinePort_PreListenSwitch, switchModule, switchName))
        OX_STD::print("ParamInfo == nullptr %s %s", switchModule.c_str(), switchName.c_str());
    const std::string guides = descriptorField(kGuideModuleOffset);
    // Guides are optional: each name is tried on its own, and only a missing first one is logged.
    for (int32_t g = 0; g < 3; ++g) {
        const std::string name = descriptorField(kGuideParameterOffset + size_t(g) * kNameFieldSize);
        if (!bindPort(SplinePort_Guide1 + g, guides, name) && g == 0)
            OX_STD::print("ParamInfo == nullptr %s %s", guides.c_str(), name.c_str());
    }
}

std::vector<int32_t> OX_UnorderedSplineEditor::activeCurvesByPosition(const UnoSpline::CurvePosition* table,
                                                                      int32_t count) {
    // Builds the order that neighbourCurve, selectEditCurve and bindPorts share. Entries without
    // CP_PRESENT are left out, so the result may be empty. The sort is stable, so curves at equal
    // positions keep their index order and stepping through them stays predictable.
    std::vector<int32_t> order;
    for (int32_t i = 0; i < std::min(count, kMaxCurves); ++i)
        if (table[i].flags & CP_PRESENT) order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [table](int32_t a, int32_t b) { return table[a].position < table[b].position; });
    return order;
}

// Makes a curve the edit curve: finds its successor, marks it in the table, binds the ports and,
// if asked, sends the table to the engine. Callers reacting to a table from the engine pass false,
// so that it is not sent back.
void OX_UnorderedSplineEditor::selectEditCurve(int32_t index, bool sendPositions) {
    const std::vector<int32_t> order = activeCurvesByPosition(positions, numCurvesInUse);
    const auto at = std::find(order.begin(), order.end(), index);
    const int32_t successor = at != order.end() && at + 1 != order.end() ? *(at + 1) : -1;
    // The same curve with the same successor needs no new work. The one exception is an edit port
    // still unconnected while the table is bound, which happens when the parameters could not be
    // bound earlier. A changed successor alone goes on, because the morph target must then be
    // bound anew.
    if (index == editCurveIndex && successor == morphTargetIndex) {
        const OX_ControlPort* edit = getPort(SplinePort_EditCurve);
        const OX_ControlPort* table = getPort(SplinePort_Positions);
        if (!(edit && edit->parameter) && table && table->parameter) bindPorts();
        return;
    }
    editCurveIndex = index;
    morphTargetIndex = successor;
    const bool valid = index >= 0 && index < numCurvesInUse;
    if (!valid || !(positions[index].flags & CP_PRESENT)) OX_STD::print("Positions[ editCurveIndex ].state == 0");
    // Only entries of the table are written; an index outside it selects none.
    for (int32_t i = 0; i < numCurvesInUse; ++i) {
        if (i == index)
            positions[i].flags |= CP_SELECTED;
        else
            positions[i].flags &= ~CP_SELECTED;
    }
    // Binding comes after both indexes and the marks are set, because bindPorts reads
    // editCurveIndex and the table, not this method's arguments.
    bindPorts();
    if (sendPositions) {
        // The value sent is a full-length copy, separate from the live table, so the table has to
        // hold at least kMaxCurves entries.
        UnoSpline::CurvePosition out[kMaxCurves];
        std::memcpy(out, positions, sizeof out);
        ParameterValueSet(SplinePort_Positions, out);
    }
    // Morphing needs a second curve. When the new edit curve has no successor, the editor falls
    // back to the edit controller.
    if (morphTargetIndex < 0 && currentController == &morphController) handleToolCode(ToolCode::Edit, 1);
    // The curve stepping entries follow the new edit curve.
    syncPalette();
    redraw();
}

void OX_UnorderedSplineEditor::sendCurvesToEngine() {
    prepareController();
    // Which curve is heard is up to the controller, so it goes to the pre-listen port apart from
    // the stored curves below. A null answer is logged and the remaining curves are still sent.
    if (Array* audible = currentController->getCurrentAudibleCurve())
        ParameterValueSet(SplinePort_PreListenCurve, audible);
    else
        OX_STD::print("currentController->getCurrentAudibleCurve() == nullptr");
    const int32_t kind = descriptorCurveKind();
    struct Named {
        Array* curve;
        const char* name;
    };
    // The descriptor decides between waveform (kind 0) and envelope (kind 1). A curve whose option
    // says otherwise is corrected in place before it is sent; for other kinds the option is left
    // alone.
    for (Named n : {Named{&editCurve, "editCurve"}, Named{&morphTarget, "morphTarget"}}) {
        const bool envelope = (n.curve->options & UnoSpline::OPT_ENVELOPE) != 0;
        if (kind == 0 && envelope) {
            OX_STD::print("%s is envelope but should be waveform", n.name);
            n.curve->options &= ~uint32_t(UnoSpline::OPT_ENVELOPE);
        } else if (kind == 1 && !envelope) {
            OX_STD::print("%s is waveform but should be envelope", n.name);
            n.curve->options |= UnoSpline::OPT_ENVELOPE;
        }
    }
    ParameterValueSet(SplinePort_EditCurve, &editCurve);
    ParameterValueSet(SplinePort_MorphTarget, &morphTarget);
    const int32_t guide = currentController->getGuideIndex();
    // Of the guides, only the one the controller reports is sent; an index outside 0 to 2 means
    // none.
    if (guide >= 0 && guide < 3) ParameterValueSet(SplinePort_Guide1 + guide, &guideCurves[guide]);
}

// Fills the engine's curves one after another from a list. Surplus curves are ignored, and table
// entries beyond the list lose CP_PRESENT. The pointers must not be null and only need to stay
// valid during the call.
void OX_UnorderedSplineEditor::loadCurveSet(const std::vector<const Array*>& curves, bool evenSpacing) {
    const int32_t n = std::min(numCurvesInUse, int32_t(curves.size()));
    for (int32_t i = 0; i < numCurvesInUse; ++i) {
        if (i < n) {
            positions[i].flags |= CP_PRESENT;
            // Even spacing spreads the curves from 0 to 100: five of them land on 0, 25, 50, 75
            // and 100. A single curve gets 0, which also avoids dividing by n - 1 = 0.
            positions[i].position = evenSpacing ? (n > 1 ? float(i) * 100.0f / float(n - 1) : 0.0f)
                                                : float(curves[size_t(i)]->morphPosition);
        } else {
            positions[i].flags &= ~CP_PRESENT;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        // Selecting comes first because it binds the edit port to curve i's parameter; the send
        // below would otherwise go to the curve selected before.
        selectEditCurve(i, true);
        editCurve = *curves[size_t(i)];
        UnoSpline::sanitize(editCurve);
        ParameterValueSet(SplinePort_EditCurve, &editCurve);
    }
    if (n > 0) selectEditCurve(0, true);
}

// Regular tick that does the deferred work: it takes in job results and shows their progress,
// applies a position table flagged by setParameterValue, and refreshes shapes and icons at
// intervals.
void OX_UnorderedSplineEditor::timer() {
    if (jobs.isBusy()) {
        // A job that has ended is joined and its result taken in here.
        jobs.poll();
        // There may be no current job after poll, in which case -1 and an empty text stand for no
        // progress. Comparing with what was last shown limits redraws to ticks where the
        // percentage or the step text has changed.
        const UNO_CurveJobs::Job* job = jobs.current();
        const int32_t percent = job ? OX_DisplayInfo::displayedPercent(job->progress()->getProgress()) : -1;
        const char* step = job ? job->progress()->getText() : "";
        if (percent != shownPercent || shownStep != step) {
            shownPercent = percent;
            shownStep = step;
            redrawProgress();
        }
    }
    if (positionsChanged) {
        // Cleared before the work starts, so a table arriving as a result of the calls below sets
        // it again and is handled on the next tick.
        positionsChanged = false;
        // Without any marked entry, curve 0 becomes the edit curve.
        int32_t first = 0;
        for (int32_t i = 0; i < numCurvesInUse; ++i)
            if (positions[i].flags & CP_SELECTED) {
                first = i;
                break;
            }
        // A table marking more than one curve keeps only the first mark.
        for (int32_t i = 0; i < numCurvesInUse; ++i)
            if (i != first) positions[i].flags &= ~CP_SELECTED;
        // Passes false because the table came in through the port and need not be sent back.
        selectEditCurve(first, false);
        syncPalette();
        redraw();
        sendCurvesToEngine();
    }
    // Icons and shapes follow the curves on the first tick and every
    // eleventh after it, never in the middle of a drag.
    if (shapeCheckCountdown-- <= 0) {
        if (!dragging) refreshShapesAndIcons();
        shapeCheckCountdown = kShapeCheckInterval;
    }
}

// --- palette commands ---

namespace {

// Palette index of a point drag mode and back ("Squish", "Keep Shape",
// "Keep Order", "Env Mode" are drag modes 2, 1, 0, 3).
constexpr int32_t kDragModeOfIndex[] = {2, 1, 0, 3};
// Swapping 0 and 2 is its own inverse, so both tables hold the same numbers: index 0 gives mode 2,
// and mode 2 gives index 0 again. Change one and the other has to follow.
constexpr int32_t kIndexOfDragMode[] = {2, 1, 0, 3};

}  // namespace

// Steps through the present curves in position order. With the order 0, 2, 1, one step on from 0
// is 2, and one step on from 1 is -1 because there is no wrap-around. An index that is not present
// also gives -1.
int32_t OX_UnorderedSplineEditor::neighbourCurve(int32_t index, int32_t step) const {
    const std::vector<int32_t> order = activeCurvesByPosition(positions, numCurvesInUse);
    const auto at = std::find(order.begin(), order.end(), index);
    if (at == order.end()) return -1;
    const ptrdiff_t i = (at - order.begin()) + step;
    return i >= 0 && i < ptrdiff_t(order.size()) ? order[size_t(i)] : -1;
}

// Brings the palette in line with the editor's state: visibility, enabling, on state and shown
// values. It changes the entries but does not redraw them; syncPalette does both.
void OX_UnorderedSplineEditor::updatePaletteEntries() {
    // Which tool entries exist depends on the controller's tool chains,
    // which it builds when first prepared.
    prepareController();
    const bool panel = importToggle;
    const bool analysis = panel && multiFrameImport;
    const bool waveform = !(editCurve.options & UnoSpline::OPT_ENVELOPE);
    for (PaletteItem& e : entries) {
        auto set = [&e](bool visible, bool enabled) {
            e.visible = visible ? 1 : 0;
            e.enabled = enabled ? 1 : 0;
        };
        // An entry with an id outside the tool codes is logged and keeps its state.
        if (e.id < 0 || e.id >= ToolCode::kCount) {
            OX_STD::print("NOT recognized: %X", e.id);
            continue;
        }
        switch (e.id) {
            case ToolCode::Edit:
                set(true, true);
                e.on = currentController == &editController;
                break;
            case ToolCode::Shapes:
                set(true, true);
                e.on = currentController == &shapesController;
                break;
            case ToolCode::Morph:
                set(true, editCurveIndex < descriptorCurveCount() - 1);
                // Reads e.enabled as set on the line above, so the entry cannot show as on while
                // morphing is unavailable.
                e.on = currentController == &morphController && e.enabled;
                break;
            case ToolCode::PreviousCurve: set(true, neighbourCurve(editCurveIndex, -1) >= 0); break;
            case ToolCode::NextCurve: set(true, neighbourCurve(editCurveIndex, 1) >= 0); break;
            case ToolCode::GX:
                e.enabled = !harmonicGrid;
                // The minimum is clamped first and then serves as the lower bound for the maximum.
                // A descriptor with its maximum below its minimum thus gives two equal limits, and
                // std::clamp never gets a lower bound above its upper one.
                e.minValue = std::clamp(readInt(descriptor, kGridXMinimumOffset), kMinGridX, kMaxGridX);
                e.maxValue = std::clamp(readInt(descriptor, kGridXMaximumOffset), e.minValue, kMaxGridX);
                break;
            case ToolCode::GY: break;
            case ToolCode::SqueezeTrimStop: {
                set(currentController == &editController, currentController == &editController);
                const int32_t mode = shared.pointTool.dragMode;
                // The entry holds a menu index, not the drag mode itself; a mode outside 0 to 3
                // leaves the shown value as it was.
                if (mode >= 0 && mode < 4) e.value = kIndexOfDragMode[mode];
                break;
            }
            case ToolCode::Help:
                set(true, true);
                e.on = help;
                break;
            case ToolCode::Listen:
                set(true, true);
                e.on = listen;
                break;
            case ToolCode::ImportToggle:
            case ToolCode::ImportFrameSelector:
            case ToolCode::ImportMetaData:
            case ToolCode::ImportDo: set(panel, panel); break;
            case ToolCode::ImportTolerance:
                set(panel, panel);
                e.value = importSettings.tolerance;
                break;
            case ToolCode::ImportMaxNumPoints:
                set(panel, panel);
                e.value = importSettings.maxPoints;
                break;
            case ToolCode::ImportReticulator:
                set(panel, panel);
                e.value = importSettings.reticulator;
                break;
            case ToolCode::ImportOptimizeEnds:
            case ToolCode::ImportOptimizePhase: {
                set(panel, panel);
                const bool on = e.id == ToolCode::ImportOptimizeEnds ? importSettings.optimizeEnds
                                                                       : importSettings.optimizePhase;
                e.on = on;
                e.value = on;
                break;
            }
            case ToolCode::ImportMaxNumFrames:
            case ToolCode::AnalysisPrecision:
            case ToolCode::Dissimilarity:
                set(analysis, analysis);
                // While the analysis entries are hidden their values are not updated; they are
                // filled in as soon as they show.
                if (analysis)
                    e.value = e.id == ToolCode::ImportMaxNumFrames  ? importSettings.maxFrames
                              : e.id == ToolCode::AnalysisPrecision ? importSettings.precision
                                                                      : importSettings.dissimilarity;
                break;
            case ToolCode::PitchOrAll:
                set(analysis, analysis);
                if (analysis) e.on = uint8_t(e.value = importSettings.pitchOrAll);
                break;
            case ToolCode::HarmonicGrid:
                set(waveform, waveform);
                e.on = harmonicGrid;
                break;
            default:
                set(false, false);
                e.on = 0;
                break;
        }
    }
    // Has to come after the loop: the default case has just hidden the entries the editor does not
    // manage, and the controller now sets the states of its own tools.
    currentController->updateToolCodeStates(entries);
}

void OX_UnorderedSplineEditor::syncPalette() {
    updatePaletteEntries();
    refreshPalette();
}

void OX_UnorderedSplineEditor::setGridDivisions(int32_t code, int32_t value) {
    if (code == ToolCode::GX) {
        // Both grids get the same clamped number, so switching between normal and harmonic grid
        // keeps the division. The palette entry is set to the clamped value too, not to the one
        // asked for.
        const int32_t n = std::clamp(value, kMinGridX, kMaxGridX);
        shared.normalizedGrid.setDivisionsX(n);
        shared.harmonicGrid.setDivisionsX(n);
        if (PaletteItem* e = findPaletteEntry(ToolCode::GX)) e->value = n;
    } else {
        const int32_t n = std::clamp(value, kMinGridY, kMaxGridY);
        shared.normalizedGrid.setDivisionsY(n);
        shared.harmonicGrid.setDivisionsY(n);
        if (PaletteItem* e = findPaletteEntry(ToolCode::GY)) e->value = n;
    }
}

void OX_UnorderedSplineEditor::switchController(Abstract_UNO_EditController* controller) {
    currentController = controller;
    // The new controller has not had colours or layout while another was current, so it is
    // prepared before anything uses it.
    prepareController();
}

namespace {

// Palette entries that leave the curves alone, or (ImportDo) replace the
// running job: they stay usable while a job runs.
bool worksWhileBusy(int32_t code) {
    // A code not listed here is refused during a job, so a new tool is blocked by default until it
    // is added.
    switch (code) {
        case ToolCode::GX:
        case ToolCode::GY:
        case ToolCode::Help:
        case ToolCode::Listen:
        case ToolCode::HarmonicGrid:
        case ToolCode::ImportToggle:
        case ToolCode::ImportTolerance:
        case ToolCode::ImportOptimizeEnds:
        case ToolCode::ImportOptimizePhase:
        case ToolCode::ImportMaxNumPoints:
        case ToolCode::ImportReticulator:
        case ToolCode::ImportMaxNumFrames:
        case ToolCode::AnalysisPrecision:
        case ToolCode::Dissimilarity:
        case ToolCode::PitchOrAll:
        case ToolCode::ImportDo: return true;
        default: return false;
    }
}

}  // namespace

// Central entry for palette, menu and internal commands. The editor handles its own codes and
// passes the rest to the current controller. The result tells whether a redraw was asked for, so
// the import settings return false although they were applied. The palette is synced in both
// cases, except when a running job refuses the code.
bool OX_UnorderedSplineEditor::handleToolCode(int32_t code, int32_t value) {
    if (jobs.isBusy() && !worksWhileBusy(code)) {
        OX_STD::print("Tool %d refused while the curve work runs", code);
        return false;
    }
    bool draw = true;
    switch (code) {
        case ToolCode::Edit: switchController(&editController); break;
        case ToolCode::Shapes: switchController(&shapesController); break;
        case ToolCode::Morph:
            // The last curve has no target to morph to, so the editor first steps back to the
            // previous one, which then has the last curve as its target.
            if (neighbourCurve(editCurveIndex, 1) < 0) {
                const int32_t previous = neighbourCurve(editCurveIndex, -1);
                if (previous >= 0) selectEditCurve(previous, true);
            }
            // Morphing starts only below the descriptor's last index: with four curves, indexes 0
            // to 2 qualify.
            draw = editCurveIndex < descriptorCurveCount() - 1;
            if (draw) {
                UnoSpline::logCurveAsCode(editCurve, "EditCurve");
                UnoSpline::logCurveAsCode(morphTarget, "MorphTarget");
                switchController(&morphController);
            }
            break;
        case ToolCode::PreviousCurve:
        case ToolCode::NextCurve: {
            draw = false;
            const bool next = code == ToolCode::NextCurve;
            const int32_t other = neighbourCurve(editCurveIndex, next ? 1 : -1);
            OX_STD::print(next ? "ToolCode::NextCurve: %d" : "ToolCode::PreviousCurve: %d", other);
            if (other < 0) break;
            if (next && currentController == &morphController) {
                // In morph mode the next curve needs a target of its own.
                const int32_t after = neighbourCurve(other, 1);
                OX_STD::print("ToolCode::NextCurve: NextNext %d", after);
                if (after < 0) break;
            }
            selectEditCurve(other, true);
            break;
        }
        case ToolCode::GX:
        case ToolCode::GY: setGridDivisions(code, value); break;
        case ToolCode::SqueezeTrimStop:
            // The value is the index chosen in the palette, translated to a drag mode by the
            // table; other values leave the mode alone.
            if (value >= 0 && value < 4) shared.pointTool.dragMode = kDragModeOfIndex[value];
            break;
        case ToolCode::Help: help = value != 0; break;
        case ToolCode::Listen: {
            listen = value != 0;
            // The switch parameter is a float, so the state goes out as 1 or 0, which
            // setParameterValue reads back with its rounding test.
            const float v = listen ? 1.0f : 0.0f;
            ParameterValueSet(SplinePort_PreListenSwitch, &v);
            break;
        }
        // This code, PitchOrAll and HarmonicGrid flip their state on each call and ignore the
        // value, so calling them twice restores the old state.
        case ToolCode::ImportToggle: importToggle = !importToggle; draw = false; break;
        case ToolCode::ImportTolerance: importSettings.tolerance = std::clamp(value, 0, 10); draw = false; break;
        case ToolCode::ImportOptimizeEnds: importSettings.optimizeEnds = value != 0; draw = false; break;
        case ToolCode::ImportOptimizePhase: importSettings.optimizePhase = value != 0; draw = false; break;
        case ToolCode::ImportMaxNumPoints: importSettings.maxPoints = value; draw = false; break;
        case ToolCode::ImportReticulator: importSettings.reticulator = value; draw = false; break;
        case ToolCode::ImportMaxNumFrames: importSettings.maxFrames = value; draw = false; break;
        case ToolCode::AnalysisPrecision: importSettings.precision = value; draw = false; break;
        case ToolCode::Dissimilarity: importSettings.dissimilarity = value; draw = false; break;
        case ToolCode::PitchOrAll: importSettings.pitchOrAll = !importSettings.pitchOrAll; draw = false; break;
        case ToolCode::ImportDo: draw = importAgain(); break;
        case ToolCode::HarmonicGrid: {
            harmonicGrid = !harmonicGrid;
            Abstract_UNO_Grid* grid = harmonicGrid ? static_cast<Abstract_UNO_Grid*>(&shared.harmonicGrid)
                                                   : static_cast<Abstract_UNO_Grid*>(&shared.normalizedGrid);
            // Only these two controllers change grids; the morph controller keeps the normalized
            // grid it received in the constructor.
            editController.setGrid(grid);
            shapesController.setGrid(grid);
            break;
        }
        case ToolCode::ExportWav:
            OX_STD::print("ToolCode::ExportWav");
            exportWavetable();
            draw = false;
            break;
        case ToolCode::Simplify:
            // Only the curve editing controller has it; a search of every
            // selected point takes too long for the main thread.
            if (currentController == &editController) {
                draw = false;
                if (value != 0) startSimplify();
                break;
            }
            [[fallthrough]];
        default: {
            if (code < 0 || code >= ToolCode::kCount) {
                draw = false;
                break;
            }
            // The mode is set on the shared rectangle first, and the code still goes on to the
            // controller below.
            if (code == ToolCode::Select || code == ToolCode::HSelect)
                shared.selectionRectangle.selectionMode = code == ToolCode::Select ? 0 : 1;
            prepareController();
            draw = currentController->handleToolCode(code, value);
            // The curves are sent only when the controller accepted the command, so a refused tool
            // causes no engine traffic.
            if (draw) {
                OX_STD::print("Tool %d %s", code, ToolCode::name(code));
                sendCurvesToEngine();
            }
            break;
        }
    }
    if (draw) redraw();
    syncPalette();
    return draw;
}

// Tells whether a command can be used now; fillContextMenu greys out items by it. The codes listed
// are the editor's own and are always usable, while tool codes not listed are put to the current
// controller.
bool OX_UnorderedSplineEditor::activateToolCode(int32_t code, int32_t value) {
    switch (code) {
        case ToolCode::Edit:
        case ToolCode::Shapes:
        case ToolCode::Morph:
        case ToolCode::PreviousCurve:
        case ToolCode::NextCurve:
        case ToolCode::GX:
        case ToolCode::GY:
        case ToolCode::SqueezeTrimStop:
        case ToolCode::Help:
        case ToolCode::Listen:
        case ToolCode::Select:
        case ToolCode::HSelect:
        case ToolCode::HarmonicGrid: return true;
        default: break;
    }
    if (code >= ToolCode::kCount) return true;
    prepareController();
    return currentController->activateToolCode(code, value);
}

// Adds one item per compatible module below the base class's items. The base gets false for show,
// because the menu is popped up here once, after the extra items are in. With show false the items
// are only added and the caller shows the menu.
bool OX_UnorderedSplineEditor::performEditMenu(const vec2* point, bool show) {
    OX_ViewMan* vm = getViewMan();
    if (!vm) return false;
    if (show) beginEditMenu(point);
    OX_ViewControl::performEditMenu(point, false);
    collectCompatibleModules();
    if (!compatibleModules.empty()) {
        vm->addMenuItem(0, 0, "", nullptr, kMenuSeparator, nullptr);
        for (const OX_ModuleTableEntry* m : compatibleModules)
            vm->addMenuItem(0, kAssignModuleItem, m->longName, nullptr, kMenuCopyTitle,
                            const_cast<OX_ModuleTableEntry*>(m));
    }
    if (show) return vm->popupItemMenu() != 0;
    return true;
}

bool OX_UnorderedSplineEditor::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* data) {
    // Index 0 counts as handled without any action.
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(data);
    if (tag == kEditMenuTag && entry && entry->id == kAssignModuleItem) {
        // The item's data is used only if it equals a pointer collected earlier, so a stale or
        // foreign pointer is never followed; without a match the choice is still consumed.
        for (const OX_ModuleTableEntry* m : compatibleModules)
            if (m == entry->userData) return assignModule(m);
        return true;
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, data);
}

// --- input ---

void OX_UnorderedSplineEditor::updateStatus() {
    // Shows the controller's text in the status line. If there is no status object, or the
    // controller has nothing to say, the earlier text stays.
    OX_ViewMan* vm = getViewMan();
    OX_ViewStatusInfo* info = vm ? vm->getStatusInfo(0) : nullptr;
    if (!info) return;
    std::string label, value;
    if (!currentController->getInfoText(label, value)) return;
    info->setLabel(label.substr(0, 31).c_str());
    info->setValueTextString(value.substr(0, 31));
    vm->setStatusInfoState(0, 1);
}

// Builds the menu from codes the controller offers at this point. Labels come from the
// controller's titles, or else from the palette entry's name. Codes without a palette entry, and
// entry types other than the three below, are left out. False means that no menu applies here.
bool OX_UnorderedSplineEditor::fillContextMenu(OX_Menu::Menu& menu, vec2 point) {
    prepareController();
    std::vector<int32_t> codes;
    std::map<int32_t, std::string> titles;
    if (!currentController->getContextMenuCodes(point, codes, titles)) return false;
    for (int32_t code : codes) {
        const PaletteItem* e = findPaletteEntry(code);
        if (!e) continue;
        const auto title = titles.find(code);
        const std::string label = title != titles.end() ? title->second : std::string(e->name);
        if (e->type == PaletteItem::Separator) {
            menu.addSeparator();
        } else if (e->type == PaletteItem::Static) {
            menu.addSimpleAction(label, [] {});
        } else if (e->type == PaletteItem::Momentary) {
            // The action captures the code by value but the editor by pointer, so the editor must
            // outlive the menu.
            OX_Menu::Action* a = menu.addSimpleAction(label, [this, code] { handleToolCode(code, 1); });
            if (a) a->setEnabled(activateToolCode(code, 1));
        }
    }
    return true;
}

// Records the parameter's value for undo, so it must be called before the edit. Parameters flagged
// to take no record of their own are passed over, as is a null one.
void OX_UnorderedSplineEditor::pushValueUndo(const OX_parameter* parameter) {
    OX_ViewMan* vm = getViewMan();
    if (!vm || !parameter || (parameter->flags & kNoParameterUndo)) return;
    vm->pushUndo(new OX_ViewControl_ParameterUndo(vm, "Change Parameter", parameter, this));
}

bool OX_UnorderedSplineEditor::mouseDown(const vec2* point, uint32_t modifiers) {
    // Remembered for the whole gesture: if the job ends while the button is down, mouseDrag and
    // mouseUp still ignore it, since the controller never saw the press.
    pressIgnored = jobs.isBusy();
    if (pressIgnored) {
        const OX_Rect b = cancelButtonRect();
        // The right and lower edges are outside: a button at x = 10 with width 50 reacts from 10
        // up to, but not including, 60.
        if (point->x >= b.x && point->x < b.x + b.w && point->y >= b.y && point->y < b.y + b.h) cancelCurveWork();
        return true;
    }
    // The undo records are taken before the controller gets the press, so they hold the curves as
    // they were before the gesture.
    for (int32_t port : {SplinePort_EditCurve, SplinePort_MorphTarget})
        if (const OX_ControlPort* p = getPort(port)) pushValueUndo(p->parameter);
    prepareController();
    // Stays false until the first mouseDrag, which lets mouseUp tell the controller whether this
    // was a click or a drag.
    dragging = false;
    mouseDownPoint = *point;
    if (modifiers & kModControl) {
        OX_ViewMan* vm = getViewMan();
        OX_Menu::Menu menu(vm, 0);
        // A control-click opens the menu only where the controller offers one; elsewhere it goes
        // on to the controller as an ordinary press with the modifier set.
        if (vm && fillContextMenu(menu, *point)) {
            vm->popupMenu(*point, int32_t(modifiers), &menu);
            return true;
        }
    }
    const bool handled = currentController->mouseDown(*point, modifiers & kModShift, modifiers & kModControl,
                                                      modifiers & kModOption);
    updateStatus();
    redraw();
    return handled;
}

void OX_UnorderedSplineEditor::mouseDrag(const vec2* point) {
    if (pressIgnored) return;
    prepareController();
    dragging = true;
    // The controller gets the distance from the press point as a fraction of the travel, with up
    // as positive. With 200, moving 50 right and 100 up gives 0.25 and 0.5. A travel of zero or
    // less is replaced by 200, so nothing divides by zero.
    const float travel = mouseTravel > 0 ? mouseTravel : 200.0f;
    currentController->mouseDrag(*point, (point->x - mouseDownPoint.x) / travel,
                                 -(point->y - mouseDownPoint.y) / travel);
    updateStatus();
    // Sending on each move lets the engine follow the curve during the drag, not only after it.
    sendCurvesToEngine();
    redraw();
}

void OX_UnorderedSplineEditor::mouseUp(const vec2* point) {
    if (pressIgnored) {
        // The latch ends with the gesture, so the next press is judged afresh.
        pressIgnored = false;
        return;
    }
    prepareController();
    currentController->mouseUp(*point, dragging);
    dragging = false;
    sendCurvesToEngine();
    syncPalette();
    redraw();
}

bool OX_UnorderedSplineEditor::acceptsDoubleClick(const vec2*, uint32_t) { return currentController->wantsDoubleClick(); }

void OX_UnorderedSplineEditor::doubleClick(const vec2* point, uint32_t) {
    if (jobs.isBusy()) return;
    prepareController();
    // Asked again although acceptsDoubleClick has already answered, because the current controller
    // may give a different answer by now.
    if (!currentController->wantsDoubleClick()) {
        OX_STD::print("Doubleclick but Controller does not want it");
        return;
    }
    currentController->doubleClick(*point);
    sendCurvesToEngine();
    redraw();
}

OX_Rect OX_UnorderedSplineEditor::plotRect() const {
    // The cast is needed because getRect is not const; the rectangle is only read. The insets are
    // taken off both sides: a width of 400 with 10 left and 10 right leaves 380, starting 10
    // further right.
    const OX_Rect& r = *const_cast<OX_UnorderedSplineEditor*>(this)->getRect();
    return OX_Rect{r.x + leftInset, r.y + topInset, r.w - leftInset - rightInset, r.h - topInset - bottomInset};
}

// Takes the range as given, without checks, so callers have to keep start below end and both
// within 0 to 1, as mouseWheel does.
void OX_UnorderedSplineEditor::setZoomRange(float start, float end) {
    zoomStart = start;
    zoomEnd = end;
    redraw();
}

// Zooms around a fixed point. From 0 to 1 with the anchor in the middle, a positive step takes
// 0.125 off each end and gives 0.125 to 0.875. A negative step then adds 0.1875 on each side,
// which the limits cut back to 0 to 1.
void OX_UnorderedSplineEditor::mouseWheel(int32_t amount, uint32_t) {
    if (amount == 0) return;
    const OX_Rect plot = plotRect();
    OX_ViewMan* vm = getViewMan();
    const vec2 mouse = vm ? vm->getLastMousePosition() : hoverPoint;
    // The last hover point is preferred while the mouse is near it, so the zoom centres on that
    // spot and not on the pointer's exact place.
    const vec2 anchor =
        std::hypot(hoverPoint.x - mouse.x, hoverPoint.y - mouse.y) < kHoverAnchorReach ? hoverPoint : mouse;
    // The anchor as a fraction of the plot width; an empty plot uses the middle and avoids
    // dividing by zero.
    float f = plot.w > 0 ? (anchor.x - plot.x) / plot.w : 0.5f;
    // Close to an edge the fraction snaps to it, so that end of the range stays exactly where it
    // is. This also catches anchors outside the plot.
    if (f < 0.01f) f = 0.0f;
    if (f > 0.99f) f = 1.0f;
    const float r = zoomEnd - zoomStart;
    float start = zoomStart, end = zoomEnd;
    if (amount > 0) {
        end -= 0.25f * (1 - f) * r;
        start += 0.25f * f * r;
    } else {
        end += 0.5f * (1 - f) * r;
        start -= 0.5f * f * r;
    }
    end = std::min(end, 1.0f);
    start = std::max(start, 0.0f);
    // Zooming in never closes the range below the smallest span.
    if (end - start < kMinimumSpan) {
        // The middle is kept at least half a span away from 0 and 1, so widening the range to the
        // smallest span cannot push it past either limit.
        const float mid = std::clamp((start + end) / 2, kMinimumSpan / 2, 1 - kMinimumSpan / 2);
        start = mid - kMinimumSpan / 2;
        end = mid + kMinimumSpan / 2;
    }
    setZoomRange(start, end);
    // The slider shows the new range; it does not call back its asker.
    setRange(start, end);
}

void OX_UnorderedSplineEditor::mouseMoved(const vec2*, const vec2* current) {
    prepareController();
    bool changed = currentController->mouseMoved(*current, hoverPoint);
    updateStatus();
    currentController->updateHoverTexts(*current);
    // Hover texts belong to the base controller class, not to the abstract one, so a controller of
    // another type simply shows none.
    const UNO_Curve_BaseController* base = dynamic_cast<UNO_Curve_BaseController*>(currentController);
    std::vector<std::string> texts;
    std::string firstCursor;
    if (base)
        for (const UNO_ToolHelp& h : base->getHoverTexts()) {
            // The help box grows with each text, so the list is cut at a fixed number of lines.
            if (int32_t(texts.size()) == kMaxHoverTexts) break;
            if (texts.empty()) firstCursor = h.cursorName;
            texts.emplace_back(h.text ? h.text : "");
        }
    if (texts != hoverTexts) {
        changed = true;
        // The cursor changes only when the first text does; changes further down the list leave
        // the pointer as it is.
        if (!texts.empty() && (hoverTexts.empty() || hoverTexts.front() != texts.front())) cursorName = firstCursor;
        hoverTexts = std::move(texts);
    }
    if (OX_ViewMan* vm = getViewMan()) {
        if (hoverTexts.empty())
            vm->setCursor(nullptr);
        else
            vm->setCursorByName(cursorName);
    }
    if (changed) {
        // Remembers where the texts last changed, not each mouse position, so the help box in draw
        // does not jump sides while the pointer moves within the same texts.
        hoverChangePoint = *current;
        redraw();
    }
}

void OX_UnorderedSplineEditor::mouseExited() {
    if (OX_ViewMan* vm = getViewMan()) vm->setCursor(nullptr);
    // draw leaves the help box out when the list is empty, so clearing it is enough to remove the
    // box.
    hoverTexts.clear();
    redraw();
}

// Returns true for keys that were used. During a job only Escape is; otherwise the two selection
// keys go to the palette and the rest to the controller, whose refusal is passed on.
bool OX_UnorderedSplineEditor::handleKeyEvent(int32_t key, uint32_t modifiers) {
    if (jobs.isBusy()) {
        // Escape cancels the work; no other key edits the curves meanwhile.
        if (key != kUnoEditorKeyEscape) return false;
        cancelCurveWork();
        return true;
    }
    // The selection keys choose the selection rectangle's entry in the
    // palette as a click would, which brings it to the front of its stack.
    if (key == 'h' || key == 'm') {
        if (!palette) return false;
        palette->chooseStackMember(findPaletteEntry(key == 'h' ? ToolCode::HSelect : ToolCode::Select), false);
        return true;
    }
    OX_ViewMan* vm = getViewMan();
    // The first key of a series records the edit and guide curves and opens the group. Later keys
    // find it open and add no records, so the series shares one set of starting values.
    if (vm && !vm->isUndoGroupOpen()) {
        for (int32_t port : {SplinePort_EditCurve, SplinePort_Guide1, SplinePort_Guide2, SplinePort_Guide3})
            if (const OX_ControlPort* p = getPort(port)) pushValueUndo(p->parameter);
        vm->setUndoGroupOpen(true);
    }
    prepareController();
    if (!currentController->handleKeyEvent(key, int32_t(modifiers))) return false;
    sendCurvesToEngine();
    syncPalette();
    redraw();
    updateStatus();
    return true;
}

// --- drawing ---

void OX_UnorderedSplineEditor::prepareController() {
    // Properties are copied to all three controllers, but colours and layout go only to the
    // current one. Input handlers and draw call this first, so a changed inset, zoom, graphic or
    // rectangle is picked up without separate notifications.
    for (auto* c : {static_cast<UNO_Curve_BaseController*>(&editController),
                    static_cast<UNO_Curve_BaseController*>(&shapesController),
                    static_cast<UNO_Curve_BaseController*>(&morphController)}) {
        UNO_ControllerSettings& s = c->settings;
        s.curveSeparation = curveSeparation;
        s.lineWidth = lineWidth;
        s.dotRadius = dotRadius;
        s.gridXLabelSize = gridXLabelSize;
        s.gridXLabelX = gridXLabelX;
        s.gridXLabelY = gridXLabelY;
        s.gridXLabelAlignment = gridXLabelAlignment;
        s.gridXLineOverflow = gridXLineOverflow;
        s.gridBandTop = gridBandTop;
        s.gridBandBottom = gridBandBottom;
        s.regionSize = regionSize;
        s.regionOffset = regionOffset;
        s.regionHandleWidth = regionHandleWidth;
        s.regionHandleSpread = regionHandleSpread;
        s.loopHandleL = getGraphic(kLoopHandleL);
        s.loopHandleR = getGraphic(kLoopHandleR);
    }
    currentController->setupColours(getViewMan(), this);
    // Guides and curves are passed as pointers to the editor's own members, so controllers edit
    // them in place and sendCurvesToEngine can send them directly.
    editController.guides = {&guideCurves[0], &guideCurves[1], &guideCurves[2]};
    currentController->setLayout(plotRect(), &editCurve, &morphTarget, zoomStart, zoomEnd);
}

void OX_UnorderedSplineEditor::draw(OX_Context* context) {
    const OX_Rect& bounds = *getRect();
    if (OX_Graphic* g = getGraphic(kBackgroundGraphic)) g->drawScaled(context, bounds, 1.0f);
    if (OX_Colour* c = getColour(kBorderColour)) {
        context->setColour(c);
        context->fillRect(bounds);
    }
    prepareController();
    context->saveState();
    // Keeps the controller's drawing two units inside the frame. The saved state is restored
    // before the help box, which may therefore use the full width.
    context->setClipRect(OX_Rect{bounds.x + 2, bounds.y + 2, bounds.w - 4, bounds.h - 4});
    currentController->draw(context);
    drawProgress(context);
    context->restoreState();
    if (!help || hoverTexts.empty() || jobs.isBusy()) return;
    // Each text takes a line of 20, so three texts make a box 60 high.
    const float h = 20.0f * float(hoverTexts.size());
    // The box goes to the half away from the pointer so it does not cover the spot it describes:
    // in a control 200 high, a hover at 150 puts it at the top, one at 50 at the bottom.
    const bool atTop = hoverChangePoint.y > bounds.y + bounds.h / 2;
    const OX_Rect box{bounds.x, atTop ? bounds.y : bounds.y + bounds.h - h, bounds.w, h};
    // The box borrows two colours from the control's list for fill and text; when one is not
    // available, a fixed value takes its place so the text still appears.
    if (OX_Colour* c = getColour(kMorphVectorsColour))
        context->setColour(c);
    else
        context->setColourComponents(0x00000040u);
    context->fillRect(box);
    context->setFontSize(12);
    if (OX_Colour* c = getColour(kKnotsColour))
        context->setColour(c);
    else
        context->setColourComponents(0xFFFFFFFFu);
    for (size_t i = 0; i < hoverTexts.size(); ++i)
        context->drawText(hoverTexts[i].c_str(), OX_Rect{box.x + 4, box.y + 20.0f * float(i), box.w - 8, 20}, 0, 1);
}

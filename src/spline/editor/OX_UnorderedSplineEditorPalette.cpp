// The spline editor's tool palette: the entry list it offers a palette
// control, the icons of the guide and shape entries, and the skin's shape
// graphics that replace the built-in shapes.
#include <cstdio>
#include <cstring>

#include "OX_View/Controls/skinedit/OX_View_Palette.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/std/OX_STD.h"
#include "skin/OX_View_SVG.h"
#include "spline/UnoSpline_CurveText.h"
#include "spline/UnoSpline_SVG.h"
#include "spline/editor/OX_UnorderedSplineEditor.h"
#include "spline/io/UnoSpline_SVGRead.h"
#include "OrvexFrame/object/OX_Messages.h"

namespace {

using UnoSpline::Array;

// Option names of the choice entries; each list ends with an empty name.
const PaletteItem::Name kReticulatorNames[] = {"Match", "Smooth", "Linear", ""};
const PaletteItem::Name kPrecisionNames[] = {"Low", "Medium", "High", "Extreme", ""};
const PaletteItem::Name kDissimilarityNames[] = {"Total", "Blockwise", "Sequential", "Recursive", "MiddlePoint", ""};
const PaletteItem::Name kDragModeNames[] = {"Squish", "Keep Shape", "Keep Order", "Env Mode", ""};
const PaletteItem::Name kCurvatureNames[] = {"L", "S", "Lpointy", "Lsharp", "Ssharp", ""};
const PaletteItem::Name kMorphTypeNames[] = {"Crossfade", "Point By Point", "Closest X", "Closest X & Y",
                                             "Peaks & Valleys", ""};

// An entry's group number is its index in this list, so inserting or moving a name shifts the
// entries below it to other groups: 3 is "GridConstraints", 11 is "Transition".
const char* const kGroupNames[] = {"Global",    "Import", "Main",      "GridConstraints", "Guides",
                                   "Shapes",    "Options", "Tools",    "Actions",         "Copy",
                                   "Selection", "Transition", "Properties"};

// Colour slots of the icons (indices into the editor's colour names).
constexpr int32_t kLineColour = 7, kGuideColour1 = 16;

// Entries with a label and range of their own.
struct LabelledEntry {
    int32_t code;
    const char* label;
    // setupPalette fills these by position. In {GX, "Grid X", 7, 3, 4, 32, 16} the kind is 7, the
    // group 3, the range 4 to 32 and the starting value 16.
    int32_t kind, group, minimum, maximum, value;
};

// Runs of entries of one kind and group, in palette order.
struct EntryRun {
    std::vector<int32_t> codes;
    int32_t kind, group;
};

// Written as a negated equality so that NaN counts as different, even from itself, while 0 and -0
// count as equal.
bool differ(float a, float b) { return !(a == b); }

bool differ(const UnoSpline::Float2& a, const UnoSpline::Float2& b) { return differ(a.x, b.x) || differ(a.y, b.y); }

}  // namespace

// The reference points into `entries` and may dangle after the next push_back. The helpers in
// setupPalette finish with it before they add another entry.
PaletteItem& OX_UnorderedSplineEditor::addToolEntry(int32_t code, int32_t kind, int32_t group) {
    PaletteItem e;
    e.id = code;
    e.group = group;
    // The name that belongs to the code is the default; entries with a label of their own
    // overwrite it afterwards.
    e.setName(ToolCode::name(code));
    e.type = kind;
    e.hoverPhase = 1.0f;
    entries.push_back(e);
    return entries.back();
}

// Gives the first entry with this code, or null. The pointer holds until an entry is added.
PaletteItem* OX_UnorderedSplineEditor::findPaletteEntry(int32_t code) {
    for (PaletteItem& e : entries)
        if (e.id == code) return &e;
    return nullptr;
}

// Appends without clearing, so a second call would double the groups and entries. The order of the
// calls is the order of the entries in the list.
void OX_UnorderedSplineEditor::setupPalette() {
    for (const char* name : kGroupNames) groupNames.emplace_back(name);
    const auto labelled = [this](const LabelledEntry& l) {
        PaletteItem& e = addToolEntry(l.code, l.kind, l.group);
        e.setName(l.label);
        e.minValue = l.minimum;
        e.maxValue = l.maximum;
        e.value = l.value;
    };
    const auto options = [this](int32_t code, int32_t group, const PaletteItem::Name* names) {
        PaletteItem& e = addToolEntry(code, PaletteItem::Choice, group);
        e.valueNames = names;
        // The value is an index into the names, so its maximum is one less than their count: three
        // names give 0 to 2.
        e.maxValue = e.countValueNames() - 1;
    };
    const auto run = [this](const EntryRun& r) {
        for (int32_t code : r.codes) addToolEntry(code, r.kind, r.group);
    };
    // Marks a run of adjacent entries as one stack, `shown` in front.
    const auto stack = [this](int32_t first, int32_t count, int32_t shown) {
        // The entries must already have been added, next to each other, because start[k] simply
        // walks on from the first. With an unknown first code the loop does not run.
        PaletteItem* start = findPaletteEntry(first);
        for (int32_t k = 0; start && k < count; ++k) {
            PaletteItem& e = start[k];
            e.stackStart = k == 0;
            e.stacked = k != 0;
            e.stackShown = e.id == shown;
        }
    };
    using namespace ToolCode;
    run({{Listen, Help}, 3, 0});
    labelled({Spacer, "----", 8, 0, 0, 0, 0});

    labelled({ImportToggle, "[close]", 3, 1, 0, 0, 0});
    labelled({ImportTolerance, "Tolerance", 7, 1, 0, 10, 0});
    labelled({ImportMaxNumPoints, "Max Points", 7, 1, 8, 100, 0});
    run({{ImportOptimizeEnds, ImportOptimizePhase}, 3, 1});
    labelled({ImportMaxNumFrames, "Max Frames", 7, 1, 2, 16, 0});
    options(ImportReticulator, 1, kReticulatorNames);
    options(AnalysisPrecision, 1, kPrecisionNames);
    options(Dissimilarity, 1, kDissimilarityNames);
    run({{PitchOrAll, ImportDo}, 3, 1});

    run({{Shapes, Edit, Morph, PreviousCurve, NextCurve}, 4, 2});
    // The harmonic grid is offered for waveforms, and an editor starts as one.
    if (descriptorCurveKind() == 0) addToolEntry(HarmonicGrid, 3, 3);
    labelled({GX, "Grid X", 7, 3, 4, 32, 16});
    labelled({GY, "Grid Y", 7, 3, 2, 24, 4});
    run({{GridSnapXY, GridSnapX, GridSnapY}, 3, 3});
    stack(GridSnapXY, 3, GridSnapXY);
    options(SqueezeTrimStop, 3, kDragModeNames);

    run({{EditGuide, Guide1, Guide2, Guide3}, 4, 4});
    run({{ShapeFlipX, ShapeFlipY, ShapeAutoFlip}, 3, 3});
    std::vector<int32_t> shapes;
    // Relies on the shape codes being consecutive. refreshShapesAndIcons does the same when it
    // finds an entry by Shape01 + i.
    for (int32_t code = Shape01; code <= Shape12; ++code) shapes.push_back(code);
    shapes.push_back(GridMoveY);
    shapes.push_back(GridStep);
    run({shapes, 4, 5});

    options(CurvatureSelect, 6, kCurvatureNames);
    run({{MoveXY, MoveX, MoveY}, 4, 6});
    stack(MoveXY, 3, MoveXY);
    run({{MorphVector}, 4, 6});
    run({{Select, HSelect}, 4, 6});
    // Here the second entry of the stack is the one in front, while the other stacks show their
    // first.
    stack(Select, 2, HSelect);
    run({{Handles}, 3, 6});

    run({{ArrowTool, AddPoints, PointSplit, Paint}, 4, 7});
    run({{Copy, CopySVG, Paste}, 6, 9});
    run({{Scale, Multiply, WarpLinear, WarpExpo, WarpCubic}, 4, 7});
    stack(WarpLinear, 3, WarpLinear);
    run({{Rotate, ExpoForm, Pinch, HandleRotate}, 4, 7});
    run({{FlipX, FlipY, SinOMatic, Simplify, Beautify, LineUp, DistributeX, CleanUp, ForceGrid, ExportWav, Add1, Add4,
          Double, Half},
         6, 8});
    run({{CloseShapeLeft, CloseShapeRight}, 3, 12});
    run({{Delete}, 6, 8});
    run({{SelectSimilar, SelectAll, InvertSelection, ExpandSelectionL, ExpandSelectionR, MoveSelectionL,
          MoveSelectionR},
         6, 10});
    run({{CurveToGuide, GuideToCurve}, 2, 8});
    run({{MaxTo, MinTo, ScaleBelow, ScaleAbove, CutAbove, CutBelow, PrintTo, AddFitting, SetLoopStart, SetLoopEnd,
          SetLoopToSelection},
         6, 8});
    options(MorphType, 11, kMorphTypeNames);
    labelled({MorphEaseOut, "Ease Out", 7, 11, 0, 100, 0});
    labelled({MorphEaseIn, "Ease In", 7, 11, 0, 100, 0});
    run({{Nothing}, 4, 0});
}

// Compares the points, the morph settings and, when the first curve is an envelope, the loop.
// Point flags are left out, so a changed selection alone makes no difference.
// refreshShapesAndIcons uses this to find guides that need a new icon, finishSimplify to find a
// target that has changed.
bool OX_UnorderedSplineEditor::curvesDiffer(const Array& first, const Array& second) {
    const int32_t n = first.pointsInUse();
    // With equal counts the loop below can index both curves by the same i.
    if (n != second.pointsInUse()) return true;
    for (int32_t i = 0; i < n; ++i) {
        const UnoSpline::Point& a = first.points[i];
        const UnoSpline::Point& b = second.points[i];
        if (differ(a.XY, b.XY) || differ(a.IV, b.IV) || differ(a.OV, b.OV) || differ(a.MV, b.MV)) return true;
    }
    if (first.morphType != second.morphType || differ(first.morphEaseOut, second.morphEaseOut) ||
        differ(first.morphEaseIn, second.morphEaseIn))
        return true;
    return (first.options & UnoSpline::OPT_ENVELOPE) &&
           (differ(first.loopStartX, second.loopStartX) || differ(first.loopEndX, second.loopEndX));
}

// Draws the curve as SVG text and gives it to the palette entry with this code. An icon made here
// earlier is reloaded in place, otherwise a new one is created. Without such an entry nothing
// changes.
void OX_UnorderedSplineEditor::makeIcon(const Array& curve, int32_t code, int32_t colourIndex) {
    Array copy = curve;
    // The selection belongs to editing and is cleared in the copy, leaving the caller's curve as
    // it is.
    for (int32_t i = 0; i < copy.pointsInUse(); ++i)
        copy.points[i].flags &= ~(UnoSpline::PF_SELECTED | UnoSpline::PF_SEGMENT_SELECTED);
    copy.fitToRect(OX_Rect{0, 0, 1, 1});
    std::string svg;
    UnoSpline::toSVG(svg, copy, false, false, 20, 2);
    PaletteItem* entry = findPaletteEntry(code);
    if (!entry) return;
    OX_STD::print("making Icon for %s", entry->name);
    OX_View_SVG* icon = nullptr;
    // An icon is reloaded only if this editor owns it. One that came from elsewhere stays
    // untouched and the entry gets a new icon instead.
    for (const std::unique_ptr<OX_View_SVG>& own : icons)
        if (own.get() == entry->icon) icon = own.get();
    if (icon) {
        icon->reloadFromText(svg);
    } else {
        // `icons` owns the graphic and the entry holds a plain pointer. The pointer survives
        // growth of the vector because the graphic itself does not move.
        icons.push_back(std::make_unique<OX_View_SVG>(svg));
        icon = icons.back().get();
        entry->icon = icon;
        const int32_t flex = icon->findParameter("flexRatio");
        if (flex >= 0) icon->editParameter(flex, 1.0f);
    }
    // The stroke of every layer takes the editor's colour.
    OX_Colour* colour = getColour(colourIndex);
    // The stroke colours sit at the even indices: layers 0, 1 and 2 use 0, 2 and 4.
    for (size_t k = 0; k < icon->getLayers().size(); ++k) icon->setColour(int32_t(2 * k), colour);
    // After a reload the entry's pointer is the same as before, so the change is announced by
    // message.
    icon->send(2048, OX_ViewMessage::kGraphicChanged, 0, icon);
}

// Brings guides and shape icons up to date, and syncs the palette once at the end if at least one
// icon was made.
void OX_UnorderedSplineEditor::refreshShapesAndIcons() {
    bool changed = false;
    for (int32_t g = 0; g < 3; ++g) {
        // The snapshot is the guide as last drawn and sent. Guides equal to it cost no new icon
        // and no parameter change.
        if (!curvesDiffer(guideSnapshots[g], guideCurves[g])) continue;
        makeIcon(guideCurves[g], ToolCode::Guide1 + g, kGuideColour1 + g);
        guideSnapshots[g] = guideCurves[g];
        ParameterValueSet(SplinePort_Guide1 + g, &guideCurves[g]);
        changed = true;
    }
    // The shape library is read when the shapes controller is first set up.
    if (shapesController.shapes().empty()) shapesController.setupColours(getViewMan(), this);
    // Read once before the loop, so a changed library renews the icon of each shape that has an
    // entry and not just the first.
    const bool libraryChanged = shapesController.takeLibraryChanged();
    const std::vector<Array>& shapes = shapesController.shapes();
    OX_ViewMan* vm = getViewMan();
    for (int32_t i = 0; i < int32_t(shapes.size()); ++i) {
        if (reloadShapeGraphics && vm) {
            char name[40];
            // File names count from 1 while the shapes count from 0, so shape 0 is looked up as
            // Curve_Shape1.svg.
            std::snprintf(name, sizeof name, "Curve_Shape%d.svg", i + 1);
            // The cast gives null for a missing graphic and for one that is not an SVG; the
            // built-in shape then stays.
            if (auto* svg = dynamic_cast<OX_View_SVG*>(vm->findGraphic(name))) {
                OX_STD::print("internal Shape %d overwritten by %s", i + 1, name);
                Array shape = UnoSpline::fromSVGShape(*svg);
                UnoSpline::logCurveAsCode(shape, "Before Fit");
                shape.fitToRect(OX_Rect{0, 0, 1, 1});
                UnoSpline::logCurveAsCode(shape, "After Fit");
                // Has to come before makeIcon below, which reads the shape through the reference
                // `shapes`.
                shapesController.replaceShape(i, shape);
            }
        }
        PaletteItem* entry = findPaletteEntry(ToolCode::Shape01 + i);
        if (entry && (!entry->icon || libraryChanged)) {
            makeIcon(shapes[size_t(i)], ToolCode::Shape01 + i, kLineColour);
            changed = true;
        }
    }
    // While the library is empty no shape could be replaced, so the request stays set for the next
    // call.
    if (!shapes.empty()) reloadShapeGraphics = false;
    shapesController.takeLibraryChanged();
    if (changed) syncPalette();
}

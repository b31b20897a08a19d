// The shape lab control: state, layout, shape selection and creation, mouse
// and wheel editing, listeners, messages and the colour-view binding. Its
// drawing and menus are in OX_View_ShapeViewDraw.cpp and
// OX_View_ShapeViewMenus.cpp.
#include "skin/OX_View_ShapeView.h"

#include <strings.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Shape.h"
#include "OX_View/graphics/OX_ShapeHexaRect.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"
#include "skin/OX_RoundRect.h"
#include "skin/OX_ShapeCirc.h"
#include "skin/OX_ShapeStar.h"
#include "skin/OX_StrokeTestShapes.h"

const char OX_View_ShapeView::kTypeName[] = "ShapeEditView";

namespace {

const int32_t kValueKinds[] = {ParamInfo::kContinuous, ParamInfo::kXYAxis};
const int32_t kStepKinds[] = {ParamInfo::kInteger};
// The leading numbers are the slots that listenerValueChanged switches on, and the entry count is
// passed to initControl. All three have to change together.
const OX_PortType kShapeViewListeners[] = {
    {0, "Value", 2, kValueKinds},        {1, "Preview Width", 2, kValueKinds}, {2, "Preview Height", 2, kValueKinds},
    {3, "Prev Graphic", 1, kStepKinds}, {4, "Next Graphic", 1, kStepKinds},
};
const OX_String32 kShapeViewColours[] = {"Background"};
const OX_String32 kShapeViewGraphics[] = {"Background"};

constexpr float kTolerances[OX_View_ShapeView::kToleranceCount] = {0.0f, 0.0625f, 0.125f, 0.25f, 0.5f};

// Half away from zero, to a whole number of pixels.
float roundedPixels(double v) { return std::isfinite(v) ? static_cast<float>(std::round(v)) : 0.0f; }

// Ignores case. Names that differ in case alone compare equal, and the stable sort then leaves
// them in the order they were found.
bool nameBefore(OX_Shape* a, OX_Shape* b) { return strcasecmp(a->getName(), b->getName()) < 0; }

}  // namespace

OX_View_ShapeView::OX_View_ShapeView(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName("ShapeView");
    factory = &OX_View_ShapeView::create;
    // Comes before boundsChanged, which lays out the previews and strips and creates the offscreen
    // context for the first time.
    initControl(0, 0, nullptr, 5, kShapeViewListeners, 1, kShapeViewColours, 1, kShapeViewGraphics, false);
    boundsChanged();
}

OX_View_ShapeView::~OX_View_ShapeView() {
    delete offscreen;
    offscreen = nullptr;
    // Colour views report edits back to the lab that bound them: a slot of
    // -1 from this sender tells them to forget it before it goes. While the
    // view manager deletes its whole tree the views go too, and the tree is
    // half destroyed: no walk then.
    OX_ViewControl* top =
        viewMan && !viewMan->isTearingDownTree() && !viewMan->isDeleting() ? viewMan->getRootControl() : nullptr;
    // The loop does not run when top is null. The names must be built just as in
    // updateColourViews, or a bound view would not be found and told to let go.
    for (int32_t i = 0; top && i < kColourViews; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "*i*Col_Co%d", i + 1);
        if (OX_GuiObject* view = OX_GuiObject::findSiblingByName(top, name)) view->receive(this, kMsgBindColourView, -1, nullptr);
    }
}

OX_ViewControl* OX_View_ShapeView::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_ShapeView(owner, rect);
}

uint64_t OX_View_ShapeView::monotonicNanos() {
    // The monotonic clock does not jump when the system time is set, so differences between two
    // calls can serve as durations.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

float OX_View_ShapeView::toleranceFor(int32_t index) {
    // An index out of range takes the nearest end: -3 gives 0 and 9 gives 0.5.
    return kTolerances[std::clamp(index, 0, kToleranceCount - 1)];
}

// ---------------------------------------------------------------------------
// Look-ups

OX_Graphic* OX_View_ShapeView::graphicById(int32_t id) const {
    // Walks the host's objects on each call. The lab keeps ids instead of pointers, so it has no
    // pointer left over when a graphic goes; callers must be ready for null.
    if (id < 0 || !viewMan) return nullptr;
    OX_ObjectHost* host = viewMan->getObjectHost();
    const int32_t n = host ? host->getCount() : 0;
    for (int32_t i = 0; i < n; ++i) {
        const OX_ObjectHost::Entry e = host->entryAt(i);
        // The mask rules out other objects before the costlier cast.
        if (!(e.mask & OX_GuiObject::kGraphicFlag)) continue;
        auto* g = dynamic_cast<OX_Graphic*>(e.object);
        if (g && g->getInstanceId() == id) return g;
    }
    return nullptr;
}

// Null both when the id is not found and when the graphic is not a shape.
OX_Shape* OX_View_ShapeView::getShape() const { return dynamic_cast<OX_Shape*>(graphicById(shapeId)); }

OX_Graphic* OX_View_ShapeView::getBackground() const { return graphicById(backgroundId); }

int32_t OX_View_ShapeView::cellIndex(const OX_Rect& s, int32_t n, vec2 p) {
    if (n <= 0) return -1;
    // All four edges belong to the strip. The negated form also puts a NaN coordinate outside.
    if (!(p.x >= s.x && p.x <= s.x + s.w && p.y >= s.y && p.y <= s.y + s.h)) return -1;
    // Scales the position to cells: in a strip 100 wide with 4 cells, x = 60 gives 2.4 and so cell
    // 2. A strip without width gives cell 0 instead of a division by zero.
    const double at = s.w > 0 ? static_cast<double>(p.x - s.x) * n / static_cast<double>(s.w) : 0.0;
    if (!std::isfinite(at) || at < 0) return 0;
    // The right edge itself computes to n, one past the end, and is counted in the last cell.
    return at >= n ? n - 1 : static_cast<int32_t>(at);
}

// ---------------------------------------------------------------------------
// Layout

void OX_View_ShapeView::boundsChanged() {
    const float x = bounds.x, y = bounds.y, w = bounds.w, h = bounds.h;
    // A view too small for a square gets none rather than a negative one.
    const float s = std::max(0.0f, std::min(std::floor(w / 3) - 4, h - 40));
    leftPreview = {x, y, s, s};
    // Step from one preview to the next. At width 400 it is floor(271 / 2) = 135, so the squares
    // start at 0, 135 and 270 and the last ends at 399.
    const float r = std::floor((w - s) * 0.5f);
    centrePreview = {x + r, y, s, s};
    rightPreview = {x + 2 * r, y, s, s};
    // The colour strip takes 40 percent of the height below the previews, rounded down, and the
    // parameter strip the rest. At height 200, 71 are left: 28 for colours and 43 for parameters.
    const float t = static_cast<float>(std::floor(static_cast<double>(h - s) * 0.4));
    parameterStrip = {x, y + s, w, h - s - t};
    colourStrip = {x, y + s + (h - s - t), w, t};
    if (offscreen) {
        // The surface holds the view at the interface scale, as made.
        const float scale = viewMan ? viewMan->getScale() : 1.0f;
        offscreen->setSurfaceSize(OX_Context::surfaceSide(w, scale), OX_Context::surfaceSide(h, scale));
        offscreen->setScale(scale);
    } else if (viewMan) {
        offscreen = viewMan->createContext(bounds);
    }
}

// ---------------------------------------------------------------------------
// Selection and creation

void OX_View_ShapeView::takeShape(OX_Shape* shape) {
    // Changes just the lab's own record of the shape. The parameter count is stored here for the
    // mouse handlers, while the colour count is asked of the shape each time.
    shapeId = shape ? shape->getInstanceId() : -1;
    parameterCount = shape ? shape->parameterCount() : 0;
    setLabelText(shape ? shape->getName() : "shape lab");
}

void OX_View_ShapeView::selectShape(OX_Shape* shape) {
    // Must come first: updateColourViews finds the shape through the id stored here. A null shape
    // clears the selection and unbinds the colour views.
    takeShape(shape);
    updateColourViews();
    redraw();
    if (viewMan) viewMan->setLastChosenGraphic(shape);
}

int32_t OX_View_ShapeView::collectShapes(OX_Shape** out, int32_t capacity, bool descending) const {
    int32_t n = 0;
    // Stops at the capacity before sorting, so in a longer list the shapes left out are the last
    // ones found, not the last by name.
    for (OX_Tree* t = viewMan ? viewMan->getFirstGraphic() : nullptr; t && n < capacity; t = t->getNext()) {
        auto* g = dynamic_cast<OX_Graphic*>(t);
        if (!g || !g->getStateBitA() || !g->isStateBitBClear() || g->getGraphicKind() != OX_Graphic::kKindShape)
            continue;
        if (auto* s = dynamic_cast<OX_Shape*>(g)) out[n++] = s;
    }
    std::stable_sort(out, out + n, nameBefore);
    if (descending) std::reverse(out, out + n);
    return n;
}

void OX_View_ShapeView::stepShape(bool next) {
    OX_STD::print(next ? "NEXT Graphic" : "PREVIOUS Graphic");
    constexpr int32_t kMaxShapes = 4096;
    // Filled anew on each call; the pointers in it are not to be used after the function returns.
    // Being static, it keeps 4096 pointers off the stack.
    static OX_Shape* list[kMaxShapes];  // GUI thread only
    // Going back is the same forward step through the reversed list. With A, B, C and B current,
    // next gives C; previous walks C, B, A and gives A.
    const int32_t n = collectShapes(list, kMaxShapes, !next);
    if (n == 0) {
        selectShape(nullptr);
        return;
    }
    OX_Shape* current = getShape();
    // The fallback is also the wrap-around: the loop below stops before the last entry, so a
    // current shape at the end leads to the first. The same holds when the current shape is not in
    // the list.
    OX_Shape* candidate = list[0];
    if (n > 1) {
        if (current == list[0]) {
            candidate = list[1];
        } else {
            for (int32_t i = 1; i < n - 1; ++i)
                if (list[i] == current) candidate = list[i + 1];
        }
    }
    selectShape(candidate);
}

void OX_View_ShapeView::selectNextShape() { stepShape(true); }

void OX_View_ShapeView::selectPreviousShape() { stepShape(false); }

void OX_View_ShapeView::createShape(int32_t kind) {
    if (!viewMan) return;
    const int32_t index = viewMan->getCurrentThemeIndex();
    OX_Shape* shape = nullptr;
    switch (kind) {
        case 1: shape = new OX_ShapeCirc(viewMan, index); break;
        case 2: shape = new OX_ShapeRotateTri(viewMan, index); break;
        case 3: shape = new OX_RoundRect(viewMan, index); break;
        case 4: shape = new OX_CellShape(viewMan, index); break;
        case 5: shape = new OX_CaptionRect(viewMan, index); break;
        case 6: shape = new OX_ShapeStar(viewMan, index); break;
        case 7: shape = new OX_ShapeTickRing(viewMan, index); break;
        case 8: shape = new OX_ShapeHexaRect(viewMan, index); break;
        case 9: shape = new OX_MiterTest(viewMan, index); break;
        case 10: shape = new OX_RingTest(viewMan, index); break;
        // An unknown kind leaves before anything is created or the selection changes.
        default: return;
    }
    shape->setPathIndex(1);
    shape->setStateBits(true, false, false);
    viewMan->addGraphic(shape);
    // Stores the id and parameter count of the new shape, which makes it the one being edited.
    takeShape(shape);
    redraw();
}

// ---------------------------------------------------------------------------
// Colours

void OX_View_ShapeView::updateColourViews() {
    OX_ViewControl* top = viewMan ? viewMan->getRootControl() : nullptr;
    if (!top) return;
    OX_Shape* shape = getShape();
    const int32_t used = shape ? shape->colourCount() : 0;
    // Visits every view, not just the ones the shape needs. For a shape with 3 colours the first
    // three views get a colour and the others null, which replaces what an earlier shape had bound
    // there.
    for (int32_t i = 0; i < kColourViews; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "*i*Col_Co%d", i + 1);
        OX_GuiObject* view = OX_GuiObject::findSiblingByName(top, name);
        if (!view) {
            OX_STD::print("no colour view %s", name);
            continue;
        }
        OX_Colour* colour = nullptr;
        if (shape && i < used) {
            OX_STD::print("setting colour for shape c #%d", i);
            colour = shape->getColour(i);
        }
        view->receive(this, kMsgBindColourView, i, colour);
    }
}

void OX_View_ShapeView::applyColourChange(OX_Colour* colour, int32_t slot) {
    OX_Shape* shape = getShape();
    if (!shape) return;
    if (slot >= 0 && slot < shape->colourCount()) {
        shape->setColour(slot, colour);
        // Announces the change so that whoever shows this shape can redraw; receive answers the
        // same message in this lab.
        shape->send(OX_Graphic::kGraphicChangedMask, OX_Graphic::kMsgGraphicChanged, 0, shape);
    }
    // Runs even when the slot was out of range, so the views again show the shape's real colours.
    updateColourViews();
    if (viewMan) viewMan->setLastChosenColour(colour);
}

// ---------------------------------------------------------------------------
// Messages and listeners

intptr_t OX_View_ShapeView::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    OX_Shape* shape = getShape();
    switch (message) {
        case kMsgGraphicChanged:
            // Other graphics send this message too; only a change to the edited shape needs a
            // redraw here.
            if (shape && data == static_cast<void*>(static_cast<OX_Graphic*>(shape))) redraw();
            break;
        case kMsgAddColourItems:
            if (auto* colour = dynamic_cast<OX_Colour*>(sender); shape && colour && data && viewMan) {
                const int32_t parent = *static_cast<int32_t*>(data);
                // data points to the id of the first parent menu, and slot i adds its item under
                // parent + i. The item id carries the slot in its upper 16 bits: slot 2 gives
                // 0x20000 plus the kind.
                for (int32_t i = 0; i < shape->colourCount(); ++i)
                    viewMan->addMenuItem(parent + i, (i << 16) + kKindSlotColour, colour->getName(), nullptr, 0,
                                         colour);
            }
            break;
        case kMsgAddShapeItem:
            if (auto* g = dynamic_cast<OX_Graphic*>(sender);
                g && data && viewMan && g->getGraphicKind() == OX_Graphic::kKindShape)
                viewMan->addMenuItem(*static_cast<int32_t*>(data), kKindSelectShape, g->getName(), nullptr, 0, g);
            break;
        case kMsgApplyColour:
            // The slot is checked against the shape's own count, and a bad one changes nothing on
            // the shape. Either way the message goes on to the base handler below.
            if (argument >= 0 && shape && argument < shape->colourCount()) {
                shape->setColour(argument, static_cast<OX_Colour*>(data));
                shape->send(OX_Graphic::kGraphicChangedMask, OX_Graphic::kMsgGraphicChanged, 0, shape);
            }
            // The control base would put the colour into the lab's own slot
            // of that index (its background): the colour was for the shape.
            return OX_GuiObject::receive(sender, message, argument, data);
        default: break;
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

void OX_View_ShapeView::setPreviewSize(int32_t listener, float v) {
    OX_Shape* shape = getShape();
    if (!shape) return;
    const double side = listener == 1 ? centrePreview.w : centrePreview.h;
    // Maps 0..1 to 20..100 percent of the preview side: with a side of 200, 0.5 gives 0.5 * 160 +
    // 40 = 120. A value that is not finite ends as size 0.
    const float size = roundedPixels(static_cast<double>(v) * (0.8 * side) + 0.2 * side);
    if (listener == 1)
        shape->setWidth(size);
    else
        shape->setHeight(size);
}

void OX_View_ShapeView::listenerValueChanged(int32_t slot, const void* data) {
    float v = 0;
    uint32_t bits = 0;
    if (data) {
        // The same four bytes are read both as a float and as an integer, since the slot decides
        // which one is meant. Without data both stay 0.
        std::memcpy(&v, data, sizeof v);
        std::memcpy(&bits, data, sizeof bits);
    }
    switch (slot) {
        case 0: value = v; break;
        case 1:
            // Kept even when no shape is selected, where setPreviewSize does nothing.
            previewWidth = v;
            setPreviewSize(1, v);
            break;
        case 2:
            previewHeight = v;
            setPreviewSize(2, v);
            break;
        case 3:
            // Any value other than zero steps once; a return to zero must not step again.
            if (bits != 0) selectPreviousShape();
            break;
        case 4:
            if (bits != 0) selectNextShape();
            break;
        default: break;
    }
    redraw();
}

// ---------------------------------------------------------------------------
// Mouse and wheel

bool OX_View_ShapeView::mouseDown(const vec2* point, uint32_t) {
    if (!point) return false;
    OX_Shape* shape = getShape();
    if (!shape) {
        activeParameter = -1;
        showShapeLabMenu(*point);
        return false;
    }
    // Tested before the colour strip. The two strips share an edge, and a point exactly on it
    // belongs to the parameters.
    const int32_t p = cellIndex(parameterStrip, parameterCount, *point);
    if (p >= 0) {
        activeParameter = p;
        lastPoint = *point;
        // A delta of 0 lets the shape show the parameter, as OX_View_SVG does in the status
        // record, without moving it.
        shape->editParameter(p, 0.0f);
        // Only a press on a parameter returns true, as only it starts a drag; the menu cases
        // return false.
        return true;
    }
    activeParameter = -1;
    const int32_t c = cellIndex(colourStrip, shape->colourCount(), *point);
    if (c >= 0) {
        lastPoint = *point;
        runColourMenu(*point, c);
    } else {
        showShapeLabMenu(*point);
    }
    return false;
}

void OX_View_ShapeView::mouseDrag(const vec2* point) {
    if (!point || activeParameter < 0) return;
    // Screen y grows downward, so dragging up gives a positive delta. Moving from y = 100 to y =
    // 90 gives 10, which OX_View_SVG turns into +0.10.
    const float d = lastPoint.y - point->y;
    if (d != 0) {
        if (OX_Shape* shape = getShape()) {
            shape->editParameter(activeParameter, d);
            redraw();
        }
    }
    // Moved along each time, so every call passes on just the distance since the previous one.
    lastPoint = *point;
}

// Applies the distance covered since the last drag call, so the value matches the point of
// release.
void OX_View_ShapeView::mouseUp(const vec2* point) { mouseDrag(point); }

void OX_View_ShapeView::mouseWheel(int32_t amount, uint32_t) {
    // The wheel call brings no position, so the last known mouse position picks the parameter.
    const vec2 at = viewMan ? viewMan->getLastMousePosition() : vec2{0, 0};
    OX_Shape* shape = getShape();
    const int32_t p = shape ? cellIndex(parameterStrip, parameterCount, at) : -1;
    if (p < 0) {
        // Away from the parameter strip the wheel also ends any active parameter, so a later drag
        // call changes nothing.
        activeParameter = -1;
        return;
    }
    activeParameter = p;
    lastPoint = at;
    // p is at least 0 only when a shape was found, so shape is not null here.
    shape->editParameter(p, static_cast<float>(amount));
    redraw();
}

void OX_View_ShapeView::mouseMoved(const vec2*, const vec2* current) {
    OX_Shape* shape = getShape();
    int32_t hover = -1;
    if (shape && current) {
        hover = cellIndex(colourStrip, shape->colourCount(), *current);
        if (hover >= 0) lastPoint = *current;
    }
    // Redraws when the hovered cell changes, not on every mouse move within it.
    if (hover != hoverColour) {
        hoverColour = hover;
        redraw();
    }
}

void OX_View_ShapeView::mouseExited() {
    // With nothing highlighted there is nothing to clear, which saves a redraw.
    if (hoverColour < 0) return;
    hoverColour = -1;
    redraw();
}

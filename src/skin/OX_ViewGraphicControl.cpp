// The graphic control: drawing through its own surface, the two property
// strips, mouse and wheel editing of the selected stack elements. Menus,
// commands and script properties are in OX_ViewGraphicControlMenus.cpp.
#include "skin/OX_ViewGraphicControl.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/Controls/skinedit/OX_View_NodeView.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"
#include "skin/OX_View_StackGraphic.h"

// Shows one graphic stack and turns presses, drags and wheel steps into changes of its selected
// elements. Drawing renders the background and the stack into an owned surface, copies that to the
// target and then puts the two property strips on top. mouseDown() picks a drag mode and a cell,
// and mouseDrag() applies the movement since the last point accordingly. Strip cells are
// descriptors that point at live values, so editing a cell writes the value itself. The stack is
// held by instance id and looked up on use, so callers must cope with null.
const char OX_ViewGraphicControl::kTypeName[] = "GraphicControl";

namespace {

const OX_String32 kGraphicControlColours[] = {"Background"};
const OX_String32 kGraphicControlGraphics[] = {"GraphicControlBackground", "EditImage"};

// Visits a node, then its children, then its next siblings, so starting at a root also covers the
// root's siblings. A null node does nothing. Each node must really be a stack element, as the cast
// is unchecked, and `f` must not free the node, since its children and sibling are read
// afterwards.
template <class F>
void forEachPreOrder(OX_Tree* node, F&& f) {
    for (; node; node = node->getNext()) {
        f(static_cast<OX_View_StackElement*>(node));
        forEachPreOrder(node->getFirstChild(), f);
    }
}

OX_PropertyDescriptor floatDescriptor(const char* name, float* v, float min, float max, float def, float step) {
    OX_PropertyDescriptor d{};
    d.type = OX_PropertyDescriptor::kFloat;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    d.value = v;
    d.min = min;
    d.max = max;
    d.defaultValue = def;
    d.step = step;
    return d;
}

// A value that is not finite becomes `min`, because converting NaN or infinity to an integer is
// undefined. The range must be ordered and fit in 32 bits.
int32_t clampInt(float v, float min, float max) {
    if (!std::isfinite(v)) return static_cast<int32_t>(min);
    return static_cast<int32_t>(std::clamp(v, min, max));
}

// A drag of dy pixels (upwards raises) or a wheel amount a.
void editDescriptor(const OX_PropertyDescriptor& d, float amount) {
    if (!d.value) return;
    switch (d.type) {
        case OX_PropertyDescriptor::kBoolean: *static_cast<uint8_t*>(d.value) = amount > 0 ? 1 : 0; break;
        case OX_PropertyDescriptor::kInteger: {
            int32_t& v = *static_cast<int32_t*>(d.value);
            // The change is cut towards zero before it is added: an amount of 3 with a step of 0.5
            // moves the integer by 1, and an amount of 1 leaves it alone.
            const float moved = static_cast<float>(v) + std::trunc(amount * d.step);
            v = clampInt(moved, std::trunc(d.min), std::trunc(d.max));
            break;
        }
        case OX_PropertyDescriptor::kFloat: {
            float& v = *static_cast<float*>(d.value);
            const float moved = v + amount * d.step;
            // A result that is not finite is dropped and the old value stays; clamp would let NaN
            // through into the element.
            if (std::isfinite(moved)) v = std::clamp(moved, d.min, d.max);
            break;
        }
        default: break;
    }
}

}  // namespace

OX_ViewGraphicControl::OX_ViewGraphicControl(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_ViewGraphicControl::create;
    initControl(0, 0, nullptr, 0, nullptr, 1, kGraphicControlColours, 2, kGraphicControlGraphics, false);
}

OX_ViewGraphicControl::~OX_ViewGraphicControl() {
    delete surface;
    surface = nullptr;
    // Elements tell their controller of changes: none may keep this one.
    OX_ObjectHost* host = viewMan ? viewMan->getObjectHost() : nullptr;
    // setStack() leaves the elements of an earlier stack pointing here, so every stack of the host
    // is searched, not just the edited one.
    for (int32_t i = 0; host && i < host->getCount(); ++i) {
        auto* stack = dynamic_cast<OX_View_StackGraphic*>(host->entryAt(i).object);
        if (!stack) continue;
        forEachPreOrder(stack->getRoot(), [this](OX_View_StackElement* e) {
            if (e->controller == this) e->setController(nullptr);
        });
    }
}

OX_ViewControl* OX_ViewGraphicControl::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_ViewGraphicControl(owner, rect);
}

uint64_t OX_ViewGraphicControl::monotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000ull + static_cast<uint64_t>(now.tv_nsec) / 1000u;
}

// ---------------------------------------------------------------------------
// The edited stack and its selection

OX_View_StackGraphic* OX_ViewGraphicControl::getStack() const {
    // Comparing ids instead of keeping a pointer means that a stack no longer in the host is
    // simply not found. An id of -1 stands for no stack and skips the search.
    OX_ObjectHost* host = viewMan && stackId >= 0 ? viewMan->getObjectHost() : nullptr;
    for (int32_t i = 0; host && i < host->getCount(); ++i) {
        auto* stack = dynamic_cast<OX_View_StackGraphic*>(host->entryAt(i).object);
        if (stack && stack->getInstanceId() == stackId) return stack;
    }
    return nullptr;
}

// Null only forgets the current stack. Otherwise the stack takes this control's bounds, its
// elements report changes here, and an attached node view is given the new root. The stack's root
// must be set before the call, as both of the last steps start from it.
void OX_ViewGraphicControl::setStack(OX_View_StackGraphic* stack) {
    stackId = stack ? stack->getInstanceId() : -1;
    elementsStale = true;
    if (!stack) return;
    stack->setBounds(bounds);
    forEachPreOrder(stack->getRoot(), [this](OX_View_StackElement* e) { e->setController(this); });
    if (OX_View_NodeView* view = getClientNodeView()) {
        view->setRoot(stack->getRoot());
        view->redraw();
    }
}

OX_View_NodeView* OX_ViewGraphicControl::getClientNodeView() const {
    if (!viewMan || clientNodeViewId < 0) return nullptr;
    return dynamic_cast<OX_View_NodeView*>(viewMan->findControlByInstanceId(clientNodeViewId));
}

OX_View_StackElement* OX_ViewGraphicControl::selectedElement() const {
    OX_View_StackGraphic* stack = getStack();
    return stack ? stack->getSelectedElement() : nullptr;
}

void OX_ViewGraphicControl::refreshElementDescriptors() {
    OX_View_StackElement* element = selectedElement();
    // The table is kept while the same element is selected and nothing has marked it stale. The
    // remembered pointer is only compared, not followed, so it does no harm if that element is
    // gone.
    if (!elementsStale && element == elementsFilledFor) return;
    elementsStale = false;
    elementsFilledFor = element;
    elementCount = element ? std::clamp(element->getPropertyDescriptors(elementDescriptors), 0,
                                        iView_PropertyInterface::kMaxDescriptors)
                           : 0;
}

int32_t OX_ViewGraphicControl::getElementDescriptorCount() {
    refreshElementDescriptors();
    return elementCount;
}

void OX_ViewGraphicControl::StackHasChanged() {
    OX_STD::print("OX_ViewGraphicControl::StackHasChanged()");
    elementsStale = true;
    redraw();
}

void OX_ViewGraphicControl::refreshControlProperties() {
    // The bounds are rebuilt on each call as the union of the selected images' rectangles;
    // selected elements that are no images are passed over. `first` copies the first rectangle
    // instead of uniting it with the empty start value at the origin.
    selectionBounds = OX_Rect{0, 0, 0, 0};
    bool first = true;
    OX_View_StackGraphic* stack = getStack();
    forEachPreOrder(stack ? stack->getRoot() : nullptr, [&](OX_View_StackElement* e) {
        if (!e->selected || !e->isImage()) return;
        if (first)
            selectionBounds = e->bounds;
        else
            selectionBounds.unite(e->bounds);
        first = false;
    });
    controlDescriptors[0] = floatDescriptor("x", &selectionBounds.x, -1000, 2000, 0, 1);
    controlDescriptors[1] = floatDescriptor("y", &selectionBounds.y, -1000, 2000, 0, 1);
    controlDescriptors[2] = floatDescriptor("w", &selectionBounds.w, 8, 2000, 100, 1);
    controlDescriptors[3] = floatDescriptor("h", &selectionBounds.h, 8, 2000, 100, 1);
    controlDescriptors[4] = floatDescriptor("value", &value, 0, 100, 0, 1);
}

void OX_ViewGraphicControl::moveSelection(float dx, float dy) {
    OX_View_StackGraphic* stack = getStack();
    forEachPreOrder(stack ? stack->getRoot() : nullptr, [&](OX_View_StackElement* e) {
        if (e->selected) e->moveBy(dx, dy);
    });
}

void OX_ViewGraphicControl::resizeSelection(float dw, float dh, bool centred) {
    OX_View_StackGraphic* stack = getStack();
    OX_Tree* root = stack ? stack->getRoot() : nullptr;
    // The first pass finds the smallest selected width and height, the second applies one common
    // change, so the smallest element limits how far the whole selection can shrink.
    float minW = 1000, minH = 1000;
    forEachPreOrder(root, [&](OX_View_StackElement* e) {
        if (!e->selected) return;
        minW = std::min(minW, e->bounds.w);
        minH = std::min(minH, e->bounds.h);
    });
    // No selected element shrinks below the floor this way.
    if (dw < 0 && minW + dw < kSmallestSide) dw = kSmallestSide - minW;
    // Width and height are limited apart: with a smallest size of 100 by 15 and a change of -20
    // both ways, the width still loses 20 but the height only 5.
    if (dh < 0 && minH + dh < kSmallestSide) dh = kSmallestSide - minH;
    forEachPreOrder(root, [&](OX_View_StackElement* e) {
        if (!e->selected) return;
        e->resizeBy(dw, dh);
        // Moving back by half the growth keeps the centre in place: 10 wider means 5 to the left.
        // This has to use the limited dw and dh, not the requested ones.
        if (centred) e->moveBy(-dw / 2, -dh / 2);
    });
}

// ---------------------------------------------------------------------------
// Drawing

OX_Rect OX_ViewGraphicControl::localRect() const { return OX_Rect{0, 0, bounds.w, bounds.h}; }

void OX_ViewGraphicControl::boundsChanged() {
    if (surface) surface->setSurfaceSize(static_cast<int32_t>(bounds.w), static_cast<int32_t>(bounds.h));
    redraw();
    if (OX_View_StackGraphic* stack = getStack()) stack->setBounds(bounds);
}

void OX_ViewGraphicControl::draw(OX_Context* context) {
    // `clock` is the member function pointer set by setClock(), not the C library's clock(), so a
    // caller can supply its own time source.
    const uint64_t start = clock();
    const OX_Rect r0 = localRect();
    if (!surface && viewMan) surface = viewMan->createContext(r0);
    if (!surface || !context) return;
    surface->setBlendMode(1);
    surface->clearSurface();
    if (numColours > 0 && colours[0]) {
        surface->setColour(colours[0]);
        surface->fillRect(r0);
    }
    if (numGraphics > 0 && graphics[0]) graphics[0]->drawScaled(surface, r0, 1.0f);
    // The surface starts at the control's corner, so the stack goes to its
    // own frame there.
    if (OX_View_StackGraphic* stack = getStack()) stack->drawStack(surface, r0, value / 100.0f);
    surface->drawContext(context, bounds, context->getBlendMode());
    drawControlStrip(context);
    drawElementStrip(context);
    OX_STD::print("GraphicControl::draw took %d Microseconds\n", static_cast<int32_t>(clock() - start));
}

void OX_ViewGraphicControl::cellValueText(const OX_PropertyDescriptor& d, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    const size_t room = static_cast<size_t>(size);
    if (!d.value) {
        std::snprintf(buffer, room, "n/a");
        return;
    }
    switch (d.type) {
        case OX_PropertyDescriptor::kFloat:
            std::snprintf(buffer, room, "%f", static_cast<double>(*static_cast<const float*>(d.value)));
            break;
        case OX_PropertyDescriptor::kInteger: {
            const int32_t v = *static_cast<const int32_t*>(d.value);
            // The names end with an empty entry; a value past them shows as a number.
            int32_t named = -1;
            // With the names "A", "B" and an empty end entry, 1 gives "B" and 5 gives "5". A
            // negative value skips the search.
            for (int32_t i = 0; d.enumNames && v >= 0 && d.enumNames[i][0]; ++i)
                if (i == v) named = i;
            if (named >= 0)
                std::snprintf(buffer, room, "%s", static_cast<const char*>(d.enumNames[named]));
            else
                std::snprintf(buffer, room, "%d", v);
            break;
        }
        case OX_PropertyDescriptor::kString: {
            const size_t capacity = d.max > 0 ? static_cast<size_t>(d.max) : 0;
            const char* text = static_cast<const char*>(d.value);
            // For strings `max` holds the buffer's capacity; limiting the length to it keeps the
            // read inside a buffer that has no terminator.
            std::snprintf(buffer, room, "%.*s", static_cast<int>(strnlen(text, capacity)), text);
            break;
        }
        case OX_PropertyDescriptor::kBoolean:
            std::snprintf(buffer, room, "%s", *static_cast<const uint8_t*>(d.value) ? "On" : "Off");
            break;
        default: std::snprintf(buffer, room, "n/a"); break;
    }
}

namespace {

// Shares the width equally: 500 pixels and five cells give 100 each, so cell 2 starts 200 in. The
// name takes the upper 20 pixels and the value the lower 20, together kStripHeight. stripCell()
// repeats the same division to find the cell under the mouse, so the two must change together.
void drawCells(OX_Context* context, const OX_Rect& bounds, float top, const OX_PropertyDescriptor* d, int32_t n) {
    if (n <= 0) return;
    context->setFontSize(10);
    const float w = bounds.w / static_cast<float>(n);
    for (int32_t i = 0; i < n; ++i) {
        const OX_Rect cell{bounds.x + static_cast<float>(i) * w, top, w, 20};
        char text[64];
        OX_ViewGraphicControl::cellValueText(d[i], text, sizeof text);
        context->setColourComponents(0xffffffc0u);
        context->drawText(d[i].name, cell, 1, 1);
        context->drawText(text, OX_Rect{cell.x, cell.y + 20, cell.w, cell.h}, 1, 1);
    }
}

}  // namespace

void OX_ViewGraphicControl::drawControlStrip(OX_Context* context) {
    refreshControlProperties();
    drawCells(context, bounds, bounds.y, controlDescriptors, kControlCells);
}

void OX_ViewGraphicControl::drawElementStrip(OX_Context* context) {
    if (!selectedElement()) return;
    refreshElementDescriptors();
    drawCells(context, bounds, bounds.y + bounds.h - kStripHeight, elementDescriptors, elementCount);
}

// ---------------------------------------------------------------------------
// Mouse and wheel

int32_t OX_ViewGraphicControl::stripCell(vec2 p, int32_t n, float top) const {
    if (n <= 0 || !(p.y >= top && p.y <= top + kStripHeight)) return -1;
    const float w = bounds.w / static_cast<float>(n);
    for (int32_t i = 0; i < n; ++i) {
        const float left = bounds.x + static_cast<float>(i) * w;
        // Both edges count, so a point on a shared edge goes to the left cell: with cells 100
        // wide, an offset of 100 is cell 0.
        if (p.x >= left && p.x <= left + w) return i;
    }
    return -1;
}

// The order of the tests sets the priority: menu, top strip, bottom strip, then the stack itself.
// On a control too low for both strips the top one wins where they overlap. Each path that starts
// a drag stores the point, as mouseDrag() measures from it.
bool OX_ViewGraphicControl::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    if (modifiers & kModControl) return showContextMenu(*point);
    controlPropertyIndex = -1;
    const int32_t top = stripCell(*point, kControlCells, bounds.y);
    if (top >= 0) {
        OX_STD::print("DragProperty %d", top);
        dragMode = kDragControl;
        controlPropertyIndex = top;
        lastPoint = *point;
        return true;
    }
    elementPropertyIndex = -1;
    if (selectedElement()) {
        refreshElementDescriptors();
        const int32_t cell = stripCell(*point, elementCount, bounds.y + bounds.h - kStripHeight);
        if (cell >= 0) {
            dragMode = kDragElement;
            elementPropertyIndex = cell;
            lastPoint = *point;
            return true;
        }
    }
    redraw();
    lastPoint = *point;
    if (!(modifiers & kModOption))
        dragMode = kDragMove;
    else
        dragMode = (modifiers & kModShift) ? kDragUniform : kDragResize;
    return true;
}

void OX_ViewGraphicControl::mouseDrag(const vec2* point) {
    if (!point) return;
    const float dx = point->x - lastPoint.x, dy = point->y - lastPoint.y;
    lastPoint = *point;
    switch (dragMode) {
        case kDragElement:
            if (elementPropertyIndex < 0) return;
            refreshElementDescriptors();
            // The index is checked again because the table may have been refilled with fewer
            // entries since the press.
            if (elementPropertyIndex < elementCount) editDescriptor(elementDescriptors[elementPropertyIndex], -dy);
            break;
        case kDragMove: moveSelection(dx, dy); break;
        case kDragResize: resizeSelection(dx, -dy, true); break;
        // Both sides change by the same number of pixels, not in proportion: 10 pixels up asks for
        // 110 by 60 from 100 by 50.
        case kDragUniform: resizeSelection(-dy, -dy, true); break;
        case kDragControl:
            switch (controlPropertyIndex) {
                case 0: moveSelection(-dy, 0); break;
                // Here dy is not negated, so the elements follow the pointer and an upward drag
                // lowers y; the other cells rise on an upward drag.
                case 1: moveSelection(0, dy); break;
                case 2: resizeSelection(-dy, 0, false); break;
                case 3: resizeSelection(0, -dy, false); break;
                case 4:
                    refreshControlProperties();
                    editDescriptor(controlDescriptors[4], -dy);
                    break;
                default: return;
            }
            break;
        default: return;
    }
    redraw();
}

void OX_ViewGraphicControl::mouseWheel(int32_t amount, uint32_t) {
    // The wheel event carries no position, so the last mouse position chooses the cell.
    const vec2 at = viewMan ? viewMan->getLastMousePosition() : vec2{0, 0};
    const float a = static_cast<float>(amount);
    const int32_t top = stripCell(at, kControlCells, bounds.y);
    if (top >= 0) {
        // Only "value" keeps such a change: the bounds come from the selection.
        refreshControlProperties();
        editDescriptor(controlDescriptors[top], a);
        redraw();
        return;
    }
    if (!selectedElement()) return;
    refreshElementDescriptors();
    const int32_t cell = stripCell(at, elementCount, bounds.y + bounds.h - kStripHeight);
    if (cell < 0) return;
    editDescriptor(elementDescriptors[cell], a);
    redraw();
}

intptr_t OX_ViewGraphicControl::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgGraphicChanged) redraw();
    return OX_ViewControl::receive(sender, message, argument, data);
}

/*
 * Implements a container control whose children are spread over numbered layers, one of them
 * current, and which can collapse, be moved, pop up as an overlay or paint through a cached
 * buffer. A layer change asked for by code, a parameter or the meter poll ends in selectLayer(),
 * which switches the children by layer bit and tells listeners. Painting enters at drawTree(): a
 * pane with a nonzero Z layer registers with the view manager and waits for drawTopLayer(), others
 * paint at once, live or through drawThroughOffscreen(). What mouseDown() decides governs
 * mouseDrag() and mouseUp(). setProperty() reads back the lines that writeControl() writes.
 */
#include "OX_View/Controls/containers/OX_View_Pane.h"

#include <cmath>
#include <cstring>

#include "OX_View/Controls/containers/OX_ContainerKit.h"
#include "OX_View/Controls/displays/OX_ViewLight.h"
#include "OX_View/Controls/displays/OX_ViewPrimitive.h"
#include "OX_View/Controls/containers/OX_View_Surface.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OX_View/graphics/OX_Shape.h"
#include "OrvexFrame/object/OX_SharedTables.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_Scan.h"

namespace {

const int32_t kLayerKinds[] = {0, 3};
const OX_PortType kPanePorts[] = {{0, "LayerMem", 2, kLayerKinds}};
// The enum below indexes this list, so the order must stay in step with it; the constructor passes
// the count 4 by hand.
const OX_String32 kPaneColours[] = {"Background", "Border", "BackHighlight", "Tint"};
const OX_String32 kPaneGraphics[] = {"PaneBackground"};
enum : int32_t { kPaneBackground = 0, kPaneBorder = 1, kPaneBackHighlight = 2 };
constexpr const char* kRoundedFrame = "defaultRoundRect";


// One drag at a time, shared by every pane.
struct DragRecord {
    // Pointer position and pane bounds at the moment of the press. mouseDrag() works from these
    // rather than from the last position, so rounding does not add up over a long drag.
    vec2 press;
    OX_Rect rect;
} gDrag;

// Shared edges count as inside, so a rectangle equal to outer passes.
bool inside(const OX_Rect& outer, const OX_Rect& r) {
    return r.x >= outer.x && r.y >= outer.y && r.x + r.w <= outer.x + outer.w && r.y + r.h <= outer.y + outer.h;
}

// Rectangles that merely share an edge count as touching: one ending at x = 10 touches one
// starting at x = 10.
bool touches(const OX_Rect& a, const OX_Rect& b) {
    return a.x + a.w >= b.x && b.x + b.w >= a.x && a.y + a.h >= b.y && b.y + b.h >= a.y;
}

}  // namespace

OX_View_Pane::OX_View_Pane(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName("Pane");
    factory = &OX_View_Pane::create;
    container = true;
    paneContainer = true;
    OX_ContainerKit::numberNames(layerNames, kMaxLayers, "Layer %d");
    numItems = 1;
    currentItem = 0;
    initControl(0, 1, kPanePorts, 0, nullptr, 4, kPaneColours, 1, kPaneGraphics, false);
}

// The pane owns its offscreen buffer; deleting is harmless if none was ever made, since the
// pointer is then null.
OX_View_Pane::~OX_View_Pane() {
    delete offscreen;
    offscreen = nullptr;
}

OX_ViewControl* OX_View_Pane::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_View_Pane(owner, rect); }

// The factory pointer set by the constructor still names plain create(), so the collapsible state
// has to be applied separately, here and again in clone().
OX_ViewControl* OX_View_Pane::createCollapsible(OX_ViewMan* owner, const OX_Rect& rect) {
    auto* pane = new OX_View_Pane(owner, rect);
    pane->setCollapsible();
    return pane;
}

// Rounded panes share one graphic, found by name; the first pane that needs it builds and
// registers it. Without an owner, or if no rounded shape can be made, the caller still gets a
// usable plain pane.
OX_ViewControl* OX_View_Pane::createRounded(OX_ViewMan* owner, const OX_Rect& rect) {
    auto* pane = new OX_View_Pane(owner, rect);
    if (!owner) return pane;
    OX_Graphic* frame = owner->findGraphic(kRoundedFrame);
    if (!frame) {
        frame = OX_ViewMan::createGraphicOfType("rounded rect", owner, 0);
        auto* shape = dynamic_cast<OX_Shape*>(frame);
        // Covers both a null result and a graphic of another type; deleting null does nothing.
        if (!shape) {
            delete frame;
            OX_STD::print("WARNING: no rounded rect shape known; %s draws as a plain pane", pane->getName());
            return pane;
        }
        shape->setName(kRoundedFrame);
        const char* colourNames[] = {"defaultBackground", "defaultBorder"};
        for (int32_t i = 0; i < 2; ++i) {
            // findColour(null) answers the whole list: only named lookups here.
            OX_Colour* colour = owner->findColour(colourNames[i]);
            // A missing default colour leaves that slot as the shape had it; slot 0 is the
            // background, slot 1 the border.
            if (!colour) continue;
            shape->setColour(i, colour);
            shape->send(OX_ViewMan::kGuiMask, OX_Graphic::kMsgGraphicChanged, 0, nullptr);
        }
        owner->addGraphic(shape);
    }
    pane->setGraphic(frame, 0);
    return pane;
}

const char* OX_View_Pane::getTypeName() { return collapsible ? "CollPane" : "Pane"; }

// The timer bit set here is kept by connectParameterPort() as long as the pane is collapsible,
// whatever parameter is bound.
void OX_View_Pane::setCollapsible() {
    collapsible = true;
    messageMask |= kTakesTimer;
}

// Layer 0 uses the base control's graphic slot and the higher layers use layerGraphics[]. Code
// that reads or writes a layer's graphic has to respect this split.
OX_Graphic* OX_View_Pane::layerGraphic(int32_t layer) const {
    if (layer == 0) return numGraphics > 0 ? graphics[0] : nullptr;
    return layer > 0 && layer < kMaxLayers ? layerGraphics[layer] : nullptr;
}

// A layer without a graphic of its own borrows that of layer 0, so one graphic can serve the whole
// pane.
OX_Graphic* OX_View_Pane::currentGraphic() const {
    OX_Graphic* g = layerGraphic(currentItem);
    return g ? g : layerGraphic(0);
}

// ---------------------------------------------------------------------------
// Layers

const char* OX_View_Pane::getItemName(int32_t index) {
    // The limit is kMaxLayers, not numItems, so the names of layers not yet in use can be read
    // too.
    return index >= 0 && index < kMaxLayers ? layerNames[index] : nullptr;
}

void OX_View_Pane::setItemName(int32_t index, const char* text) {
    if (index < 0 || index >= kMaxLayers || !text) return;
    OX_STD::Strcpy32(layerNames[index], text);
    // Renaming the current layer selects it again, because the name itself has an effect: "-"
    // collapses a collapsible pane.
    if (index == currentItem) selectItem(index);
}

void OX_View_Pane::addItem() {
    if (numItems >= kMaxLayers) {
        OX_STD::print("ERROR: pane %s has %d layers already", name, kMaxLayers);
        return;
    }
    ++numItems;
    // The new layer becomes current, so children then added with mask -1 land on it.
    selectItem(numItems - 1);
}

// Selects a layer as a user's choice: a bound parameter is told first, then the pane follows
// through setParameterValue(). A meter parameter is not written, since the pane only follows it,
// in timer().
void OX_View_Pane::selectItem(int32_t index) {
    const float value = static_cast<float>(index);
    const OX_parameter* p = numPorts > 0 ? ports[0].parameter : nullptr;
    if (p && p->baseKind() != ParamInfo::kMeter) {
        if (OX_View_Interface* vi = viewInterface()) vi->view_setParameter(p->ParamID, &value);
    }
    setParameterValue(0, &value);
}

// A null value counts as 0. The cast cuts the fraction off, so 1.9 selects layer 1, whereas
// timer() rounds and would select layer 2.
void OX_View_Pane::setParameterValue(int32_t port, const void* value) {
    const float v = value ? *static_cast<const float*>(value) : 0.0f;
    OX_ViewControl::setParameterValue(port, value);
    if (port == 0) selectLayer(static_cast<int32_t>(v));
}

void OX_View_Pane::selectLayer(int32_t layer) {
    // An index outside the existing layers falls back to layer 0, which is there from construction
    // on.
    if (layer < 0 || layer >= numItems) layer = 0;
    if (collapsible) {
        OX_ViewControl* p = getParentControl();
        // A layer named "-" is the collapsed state of a collapsible pane; draw() then paints
        // nothing.
        const bool collapse = std::strcmp(layerNames[layer], "-") == 0;
        if (p) {
            OX_Rect& pr = *p->getRect();
            const float paneBottom = bounds.y + bounds.h;
            // The parent shrinks or grows by the pane's height, and the test against the pane's
            // bottom edge keeps repeated calls from doing so twice. With the parent at y 0, height
            // 200, and the pane at y 150, height 50, collapsing gives 200 > 195 and a height of
            // 150; a second collapse finds 150 > 195 false. Expanding finds 150 < 195 and restores
            // 200.
            if (collapse && pr.y + pr.h > paneBottom - 5) {
                // The repaint is requested while the parent has its larger height, here before
                // shrinking and below after growing, so the strip that changes is included.
                p->redraw();
                pr.h -= bounds.h;
            } else if (!collapse && pr.y + pr.h < paneBottom - 5) {
                pr.h += bounds.h;
                p->redraw();
            }
        }
        collapsed = collapse;
    }
    if (OX_ViewControl* child = getFirstChildControl()) {
        if (layer != currentItem) {
            // Hide the old layer first, then show the new one. A child on both layers, say mask 3
            // when going from layer 0 to 1, is hidden and then shown; in the other order it would
            // end up hidden.
            child->setShown(false, 1 << currentItem, true);
            currentItem = static_cast<uint8_t>(layer);
            // Passing the pane's own shown state keeps the children of a hidden pane hidden while
            // its layer changes.
            child->setShown(shown, 1 << currentItem, true);
        }
    } else {
        currentItem = static_cast<uint8_t>(layer);
    }
    // Sent even if the layer is the same as before, so listeners must cope with repeats.
    send(OX_ViewMan::kGuiMask, kMsgItemSelected, layer, nullptr);
    redraw();
}

void OX_View_Pane::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    OX_ViewControl::connectParameterPort(port, parameter);
    if (port != 0 || !parameter) return;
    // Meter parameters are polled by timer(); for the others the timer bit is dropped unless the
    // pane is collapsible.
    meterBound = parameter->baseKind() == ParamInfo::kMeter;
    if (collapsible || meterBound)
        messageMask |= kTakesTimer;
    else
        messageMask &= ~kTakesTimer;
}

void OX_View_Pane::timer() {
    if (!meterBound) return;
    const float value = getValue(0);
    // Rounds to the nearest layer, so 1.6 gives 2 and 1.4 gives 1.
    const int32_t layer = static_cast<int32_t>(std::floor(value + 0.5f));
    // Without this test each tick would send a selection message and repaint. The raw polled
    // number is compared, so an out-of-range value selects layer 0 once and then rests;
    // polledValid lets the first poll through.
    if (polledValid && layer == lastPolledLayer) return;
    lastPolledLayer = layer;
    polledValid = true;
    selectLayer(layer);
}

// Applies to the current layer, so select the layer before setting its graphic. The pane takes a
// reference to the graphic with acquire().
void OX_View_Pane::setGraphic(OX_Graphic* graphic, int32_t) {
    if (currentItem == 0 && numGraphics > 0)
        graphics[0] = graphic;
    else
        layerGraphics[currentItem] = graphic;
    if (graphic) graphic->acquire();
    redraw();
}

// ---------------------------------------------------------------------------
// Children, visibility, hit tests

void OX_View_Pane::addSubControl(OX_ViewControl* child, int32_t mask, bool relativeBounds) {
    if (!child) return;
    // Mask -1 stands for "the layer that is current now", not for all layers.
    if (mask == -1) mask = 1 << currentItem;
    OX_ViewControl::addSubControl(child, mask, relativeBounds);
    // A child whose layers are not on view, or whose pane is hidden, starts hidden; otherwise it
    // would show until the next layer change.
    if (!(shown && (mask & (1 << currentItem)))) child->setShown(false, kAllLayers, false);
}

void OX_View_Pane::setShown(bool show, int32_t mask, bool withSiblings) {
    // A walk along the siblings, such as a parent's layer change, hides a hideOnInit pane even
    // when it shows the rest. To open one, call with withSiblings false, as setShownByButton()
    // does. The walk goes on with the original show value.
    if (hideOnInit && withSiblings) {
        setShown(false, mask, false);
        if (OX_ViewControl* n = getNextControl()) n->setShown(show, mask, true);
        return;
    }
    // Worked out before shown changes, so that only a real change from hidden to shown is reported
    // below.
    const bool opened = show && !shown && (layerMask & mask);
    if (layerMask & mask) {
        if (!show && shown) redraw();
        shown = show;
        editFlags &= ~kEditSelected;
    }
    if (OX_ViewControl* child = getFirstChildControl()) {
        // First each layer but the current one is hidden, then the current one follows the pane's
        // state, so a child on several layers ends up right. With currentItem 2 the first mask is
        // all bits except bit 2.
        child->setShown(false, ~(1 << currentItem), true);
        child->setShown(shown, 1 << currentItem, true);
    }
    if (withSiblings) {
        if (OX_ViewControl* n = getNextControl()) n->setShown(show, mask, true);
    }
    redraw();
    // Told once its children are shown: a table inside that hides other
    // panes as it opens has done so by then.
    if (opened && viewMan && isOverlayPane()) viewMan->overlayPaneShown(this);
}

bool OX_View_Pane::isOverlayPane() {
    // A skin may lift its overlays above the cords (a Z layer); the view
    // manager's own covers (the MIDI learn cover, the modal blocker, the
    // skin editor's panels) lie higher still and are not overlays.
    if (!hideOnInit || getHitPriority() >= kFirstManagerLayer || isInEditMode() || !viewMan) return false;
    // The skin's tree lies below the edit root; the skin editor's panels
    // lie beside it.
    OX_ViewControl* skinRoot = viewMan->getEditRoot();
    // Without an edit root there is no tree to check against, so the earlier tests alone decide.
    if (!skinRoot) return true;
    for (OX_ViewControl* p = getParentControl(); p; p = p->getParentControl())
        if (p == skinRoot) return true;
    return false;
}

// Sits in the top right corner, measured in the same coordinates as bounds. Hit test and drawing
// both use it, so what is seen is what can be clicked.
OX_Rect OX_View_Pane::closeBoxRect() const {
    return OX_Rect{bounds.x + bounds.w - kCloseBoxInset - kCloseBoxSize, bounds.y + kCloseBoxInset, kCloseBoxSize,
                   kCloseBoxSize};
}

// The left and top edges belong to the box, the right and bottom ones do not.
bool OX_View_Pane::inCloseBox(const vec2* point) {
    if (!point || !shown || !offersCloseBox()) return false;
    const OX_Rect r = closeBoxRect();
    return point->x >= r.x && point->x < r.x + r.w && point->y >= r.y && point->y < r.y + r.h;
}

// A square in the pane's border colour with a cross in a colour that stands
// out from the pane's background (light on dark, dark on light).
void OX_View_Pane::drawCloseBox(OX_Context* context) {
    if (!context || !offersCloseBox() || !isShown(true)) return;
    const OX_Rect r = closeBoxRect();
    float lum = 0.0f;
    // Brightness of the background, with green weighing most. A grey of 0.2 in each channel gives
    // 0.2, below 0.5, hence a light cross of 0.88; without a background colour the value stays 0
    // and the cross is light too.
    if (OX_Colour* back = getColour(kPaneBackground))
        lum = 0.2126f * back->red + 0.7152f * back->green + 0.0722f * back->blue;
    const float ink = lum < 0.5f ? 0.88f : 0.12f;
    // The box gets its own fill because it is drawn over the children, which would otherwise show
    // behind the cross.
    if (OX_Colour* back = getColour(kPaneBackground)) {
        context->setColour(back);
        context->fillRect(r);
    }
    if (OX_Colour* border = getColour(kPaneBorder)) {
        context->setColour(border);
        // The half-unit shift puts the one-unit line wholly inside the box.
        context->strokeRect(OX_Rect{r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1}, 1.0f);
    }
    context->setColourRGBA(ink, ink, ink, 1.0f);
    const float m = 5.0f;
    context->drawLine(vec2{r.x + m, r.y + m}, vec2{r.x + r.w - m, r.y + r.h - m}, 1.5f);
    context->drawLine(vec2{r.x + r.w - m, r.y + m}, vec2{r.x + m, r.y + r.h - m}, 1.5f);
}

// Opens or closes the pane alone, leaving its siblings out, which also gets past the hideOnInit
// rule in setShown(). The remembered flag keeps a pane opened this way up when preferences are
// reloaded, unless the editor is in edit mode.
void OX_View_Pane::setShownByButton(bool show, int32_t mask) {
    shownByButton = show;
    setShown(show, mask, false);
    send(OX_ViewMan::kGuiMask, kMsgItemSelected, currentItem, nullptr);
}

void OX_View_Pane::childChanged(OX_ViewControl* child, int32_t what, void* data) {
    // Brings the child's layer to the front. The pane then reports itself to its parent, so
    // enclosing panes can do the same for it and the whole chain becomes visible.
    if (child) receive(child, kMsgEnsureVisible, 0, nullptr);
    if (OX_ViewControl* p = getParentControl()) p->childChanged(this, what, data);
}

OX_ViewControl* OX_View_Pane::getControlInPoint(const vec2* point, bool relative, OX_ViewControl* best) {
    // The close box lies over the children.
    if (!relative && inCloseBox(point) && isShown(true)) return this;
    OX_ViewControl* hit = OX_ViewControl::getControlInPoint(point, relative, best);
    // A click-through pane gives up hits on itself but not on its children. In edit mode it stays
    // hittable so that it can be selected.
    if (hit == this && clickThrough && !isInEditMode()) return nullptr;
    return hit;
}

OX_ViewControl* OX_View_Pane::hitSelf(const vec2* point, bool relative, OX_ViewControl* best) {
    OX_ViewControl* hit = OX_ViewControl::hitSelf(point, relative, best);
    if (hit == this && clickThrough && !isInEditMode()) return nullptr;
    return hit;
}

intptr_t OX_View_Pane::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    handlePaneMessage(sender, message, argument, data);
    // The mask has to be tested before the casts below: the sender may be any OX_Object, and a
    // static_cast would not notice a wrong type.
    const bool fromControl = sender && (sender->messageMask & kControlMask);
    if (message == kMsgEnsureVisible && fromControl && static_cast<OX_ViewControl*>(sender)->getParentControl() == this) {
        auto* child = static_cast<OX_ViewControl*>(sender);
        const int32_t mask = child->getLayerMask();
        if (!(mask & (1 << currentItem))) {
            // Takes the child's lowest existing layer: mask 6 (layers 1 and 2) gives 1. If no
            // existing layer matches, layer 0 is used.
            int32_t target = 0;
            for (int32_t i = 0; i < numItems; ++i)
                if (mask & (1 << i)) {
                    target = i;
                    break;
                }
            // Climbs from the control that has the mouse to the direct child of this pane that
            // holds it, or to null if it lies elsewhere. The layer changes only if that child is
            // on the target layer too, so a control is not hidden in the middle of a drag.
            OX_ViewControl* handling = viewMan ? viewMan->getMouseControl() : nullptr;
            while (handling && handling->getParentControl() != this) handling = handling->getParentControl();
            if (!handling || (handling->getLayerMask() & (1 << target)))
                selectItem(target);
            else
                OX_STD::print("Can not switch layer because current control would become invisible");
        }
    } else if (message == kMsgPreferencesReloaded) {
        // Pop-up panes close again on a reload, except those opened by a button outside edit mode.
        if (hideOnInit && !(shownByButton && !isInEditMode())) setShown(false, kAllLayers, false);
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Mouse

void OX_View_Pane::doubleClick(const vec2*, uint32_t) {
    // In edit mode a double click renames the pane in place.
    if (isInEditMode() && viewMan) viewMan->setTextInputTarget(this, 32, name, 0);
}

// The order of the cases matters: close box, menu, page link, moving, rack order, and at last the
// parent. The page link does not end the press, so a pane that names a page can still be moved or
// pass the press on.
bool OX_View_Pane::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    if (!(modifiers & kModControl) && inCloseBox(point)) {
        redraw();
        setShownByButton(false, kAllLayers);
        return false;
    }
    if (modifiers & kModControl) return disableStandardMenu ? false : showStandardMenu(*point, modifiers);
    if (layerNames[currentItem][0] == '#') {
        int32_t page = 0;
        // A current layer named "#page3" opens page 3. The name is rebuilt from the number, so
        // text after it is dropped; page 0 or a name without a number opens nothing.
        if (OX_STD::SScanf(layerNames[currentItem], "#page%d", &page) == 1 && page != 0 && viewMan) {
            char pageName[32];
            std::snprintf(pageName, sizeof pageName, "#page%d", page);
            viewMan->showPage(pageName);
        }
    }
    if (movable) {
        gDrag.press = *point;
        gDrag.rect = bounds;
        // Siblings are drawn in list order, so the last place puts the dragged pane above the
        // others.
        moveToLast();
        redraw();
        return true;
    }
    if (rackMember) {
        // The top and bottom 7 units of a rack member move it one visible place up or down; hidden
        // siblings are skipped. For a pane at y 100, height 40, a press at 105 gives 5 < 7 and
        // moves it up, one at 135 gives -5 > -7 and moves it down. Presses in between go to the
        // parent.
        if (point->y - bounds.y < 7) {
            for (OX_Tree* t = previous; t; t = t->getPrevious())
                if (static_cast<OX_ViewControl*>(t)->isShown(true)) {
                    moveBefore(t);
                    break;
                }
            return false;
        }
        if (point->y - bounds.y - bounds.h > -7) {
            for (OX_Tree* t = next; t; t = t->getNext())
                if (static_cast<OX_ViewControl*>(t)->isShown(true)) {
                    moveAfter(t);
                    break;
                }
            return false;
        }
    }
    // Remembers whether the parent took the press; drags and the release are forwarded to it only
    // in that case, so the parent sees a complete gesture.
    if (OX_ViewControl* p = getParentControl()) clickThroughPressed = p->mouseDown(point, modifiers);
    return clickThroughPressed;
}

void OX_View_Pane::mouseDrag(const vec2* point) {
    if (!point) return;
    if (movable) {
        // The distance moved is rounded to whole units: from 10.2 to 14.9 is 4.7, so the pane
        // moves by 5 from where it started.
        float x = std::floor(point->x - gDrag.press.x + 0.5f) + gDrag.rect.x;
        float y = std::floor(point->y - gDrag.press.y + 0.5f) + gDrag.rect.y;
        if (OX_ViewControl* p = getParentControl()) {
            const OX_Rect& pr = *p->getRect();
            // Keeps the pane within its parent. The right and bottom limits come last and win: a
            // pane 120 wide in a parent 100 wide at x 0 ends at x -20.
            if (x < pr.x) x = pr.x;
            if (y < pr.y) y = pr.y;
            if (x + gDrag.rect.w > pr.x + pr.w) x = pr.x + pr.w - gDrag.rect.w;
            if (y + gDrag.rect.h > pr.y + pr.h) y = pr.y + pr.h - gDrag.rect.h;
        }
        // setPosition() is given the distance from the present bounds, not the new position.
        setPosition(false, false, x - bounds.x, y - bounds.y);
    }
    if (clickThroughPressed)
        if (OX_ViewControl* p = getParentControl()) p->mouseDrag(point);
}

void OX_View_Pane::mouseUp(const vec2* point) {
    if (clickThroughPressed)
        if (OX_ViewControl* p = getParentControl()) p->mouseUp(point);
    // Cleared after forwarding, so a later drag without an accepted press does not reach the
    // parent.
    clickThroughPressed = false;
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_Pane::draw(OX_Context* context) {
    if (collapsed || !context) return;
    OX_Rect r = bounds;
    // The inset is taken from both sides, hence twice from width and height.
    if (inset > 0) r = OX_Rect{r.x + inset, r.y + inset, r.w - 2 * inset, r.h - 2 * inset};
    OX_Graphic* graphic = currentGraphic();
    OX_Colour* background = getColour(kPaneBackground);
    OX_Colour* border = getColour(kPaneBorder);
    OX_Colour* backHighlight = getColour(kPaneBackHighlight);
    const bool highlighted = highlight < kHighlightOff;
    // With radius 0 the highlight is a fill that replaces the background colour and lies beneath
    // any graphic. With a larger radius it is a frame drawn last, on top of everything else.
    if (backHighlight && highlighted && radius == 0) {
        context->setColour(backHighlight);
        context->fillRect(r);
    } else if (!graphic && background) {
        context->setColour(background);
        context->fillRect(r);
    }
    if (graphic) graphic->draw(context, r, 0, 0, 1.0f, 0.0f, 1.0f);
    // A graphic replaces the plain border as well as the background fill.
    if (!graphic && border) {
        context->setColour(border);
        context->strokeRect(OX_Rect{r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1}, 0.8f);
    }
    if (backHighlight && highlighted && radius > 0) {
        context->setColour(backHighlight);
        context->strokeRect(OX_Rect{r.x + 1, r.y + 1, r.w - 2, r.h - 2}, 2.0f);
    }
}

void OX_View_Pane::drawEditOverlay(OX_Context* context) {
    OX_ViewControl::drawEditOverlay(context);
    if (context && isInEditMode()) OX_ContainerKit::drawLayerCaption(context, bounds, name, currentItem);
}

// True means that nothing below the pane can show through within rect. A graphic, if there is one,
// decides alone; without graphic or background colour the answer is false. Panes on Z layer 0 do
// not claim to cover anything.
bool OX_View_Pane::coversRect(const OX_Rect& rect) {
    if (hitPriority == 0 || !shown || !inside(bounds, rect)) return false;
    if (OX_Graphic* g = currentGraphic()) return !g->hasTransparency();
    if (OX_Colour* c = getColour(kPaneBackground)) return !c->isTranslucent(false);
    return false;
}

bool OX_View_Pane::coversRectOpaquely(const OX_Rect* rect) { return rect && coversRect(*rect); }

void OX_View_Pane::drawTopLayer(OX_Context* context, const OX_Rect& dirty) {
    // Lets drawTree() past its Z layer test for this one call. It must be cleared afterwards, or
    // the ordinary pass would paint the pane as well.
    drawingTopLayer = true;
    if (!isInEditMode()) {
        drawTree(context, dirty, true, true, false);
    } else {
        drawTree(context, bounds, true, true, true);
        if (OX_ViewControl* child = getFirstChildControl()) child->drawTree(context, dirty, true, true, true);
    }
    drawingTopLayer = false;
}

void OX_View_Pane::drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                            bool withSiblings) {
    if (!context) return;
    const int32_t zLayer = hitPriority;
    // Registration is brought up to date here, during painting, because hitPriority can change
    // without a method call: getPropertyDescriptors() hands out its address.
    if (viewMan && zLayer != registeredZLayer) {
        if (zLayer < 1) {
            viewMan->removeOverlay(this);
            viewMan->invalidateRect(&bounds);
        } else {
            viewMan->addOverlay(this, true, false);
            // This pass leaves the pane to the overlay pass, whose overlays
            // were gathered before the pane joined them: a pane raised while
            // shown (an edit panel opened by its key) must be painted again,
            // or it stays unseen until something else repaints its area.
            if (isShown(true)) viewMan->invalidateRect(&bounds);
        }
        registeredZLayer = static_cast<uint8_t>(zLayer < 0 ? 0 : (zLayer > 127 ? 127 : zLayer));
    }
    // A pane with a nonzero Z layer skips the ordinary pass and paints when drawTopLayer() calls;
    // its siblings are still visited below.
    if (zLayer == 0 || drawingTopLayer) {
        const int32_t savedBlend = context->getBlendMode();
        // Mode 0 keeps whatever mode the context has. The saved mode is put back at the end, which
        // also undoes mode changes made by Surface children.
        if (blendMode >= 1 && blendMode <= 12) context->setBlendMode(blendMode);
        if (!offscreen && useOffscreen) {
            addOffScreenContext();
            offscreenValid = false;
        }
        if (!offscreen || isInEditMode()) {
            // In edit mode children paint live, so the buffer goes stale and has to be rebuilt
            // once edit mode ends.
            offscreenValid = false;
            OX_ViewControl::drawTree(context, dirty, drawSelf, drawOverlay, false);
        } else if (touches(bounds, dirty) && isShown(true)) {
            drawThroughOffscreen(context, drawSelf, drawOverlay);
        }
        // Comes after the children, and outside the buffer, so the box stays on top and is not
        // cached.
        if (drawSelf && touches(closeBoxRect(), dirty)) drawCloseBox(context);
        context->setBlendMode(savedBlend);
    }
    if (withSiblings)
        if (OX_ViewControl* n = getNextControl()) n->drawTree(context, dirty, drawSelf, drawOverlay, true);
}

// The offscreen pass. The buffer gets the target's lights, then the pane's
// own lights and primitives (children with the light class flag), all
// before any child draws, so every primitive shades with every light and
// casts shadows on the others. Children draw into the buffer up to the flush
// point (after the last light or primitive child, else after the last
// child); the buffer then goes into the target and later children draw
// live. Surface children change the target on the way (below). While the
// buffer is valid from an earlier pass, what lies before the flush point is
// not drawn again.
void OX_View_Pane::drawThroughOffscreen(OX_Context* target, bool drawSelf, bool drawOverlay) {
    OX_Context* const buffer = offscreen;
    // The buffer has the target's pixel density: at an interface scale of
    // 1.5 a cached pane is drawn with 1.5 pixels per unit like everything
    // else, not at 1 and stretched. A new density or size starts it afresh.
    const float s = target->getScale();
    const int32_t w = OX_Context::surfaceSide(bounds.w, s), h = OX_Context::surfaceSide(bounds.h, s);
    // At scale 1.5 a pane at x 20, 100 units wide, lies at 30 and is 150 wide in target pixels.
    // The origin is the negated pane position, so children draw into the buffer with their usual
    // coordinates.
    if (buffer->getScale() != s || buffer->getWidth() != w || buffer->getHeight() != h) {
        buffer->setScale(s);
        buffer->setSurfaceSize(w, h);
        buffer->setOrigin(-bounds.x, -bounds.y);
        offscreenValid = false;
    }
    // Transfers between buffers and the target are given in target pixels.
    const OX_Rect device{bounds.x * s, bounds.y * s, bounds.w * s, bounds.h * s};
    buffer->clearOverlays();
    buffer->clearObservers();
    for (int32_t i = 0; i < target->getOverlayCount(); ++i) buffer->addOverlay(target->getOverlay(i));
    // Counts the flagged children still to come; the loop below counts down by the same flag, so
    // zero marks the last one. The flag counts even if neither cast below succeeds.
    int32_t remaining = 0;
    for (OX_ViewControl* c = getFirstChildControl(); c; c = c->getNextControl()) {
        if (!(c->getFlags() & kClassLight)) continue;
        ++remaining;
        if (auto* light = dynamic_cast<OX_ViewLight*>(c)) {
            OX_STD::print("%s adds Light %s", name, c->getName());
            buffer->addOverlay(light);
        } else if (auto* primitive = dynamic_cast<OX_ViewPrimitive*>(c)) {
            OX_STD::print("%s adds Primitive %s", name, c->getName());
            buffer->addObserver(primitive);
        }
    }
    // Read once, so that the whole pass follows a single decision about what to skip.
    const bool validAtStart = offscreenValid;
    // With filtersOnBackground off, the pane's own background goes straight to the target in each
    // pass and the buffer holds the children alone. With it on, the background is part of the
    // buffer, is cached with it, and the children's blending acts on it.
    if (!filtersOnBackground) {
        if (drawSelf) draw(target);
        if (!validAtStart) buffer->clearSurface();
    } else if (!validAtStart) {
        buffer->clearSurface();
        if (drawSelf) draw(buffer);
    }
    if (!validAtStart) buffer->setBlendMode(1);

    // Null means "already in the buffer, do not draw". It becomes the target once the buffer has
    // been flushed.
    OX_Context* next = validAtStart ? nullptr : buffer;  // T: where the next child draws
    OX_Context* compositing = next;                       // C
    OX_View_Surface* pending = nullptr;                   // P: a private buffer still to blend
    bool flushed = false;
    auto flush = [&] {
        buffer->drawContext(target, device, 1);
        flushed = true;
    };
    // Lays a Surface's private buffer onto what lies beneath it, using the Surface's blend mode,
    // then restores the mode for later drawing.
    auto blendPending = [&] {
        OX_Context* d = compositing ? compositing : target;
        const int32_t saved = d->getBlendMode();
        d->setBlendMode(pending->getSurfaceBlendMode());
        pending->getOffScreenContext()->drawContext(d, device, 0);
        d->setBlendMode(saved);
        if (pending->keepsCache()) pending->setCached(true);
    };
    for (OX_ViewControl* c = getFirstChildControl(); c; c = c->getNextControl()) {
        auto* surface = (c->getFlags() & kClassSurface) ? dynamic_cast<OX_View_Surface*>(c) : nullptr;
        // A new Surface ends the previous one's layer, so that layer is blended before anything
        // else is drawn. Each branch below then sets pending anew, which keeps it from being
        // blended twice.
        if (pending && surface && pending->getOffScreenContext()) blendPending();
        if (!surface) {
            // Children get the pane's full bounds rather than the dirty area, because the buffer
            // may be reused later and must be complete.
            if (next) c->drawTree(next, bounds, drawSelf, drawOverlay, false);
        } else {
            int32_t mode = surface->getCompositing();
            if (mode == OX_View_Surface::kOffscreenBuffer && !surface->getOffScreenContext()) {
                surface->addOffScreenContext();
                // If no private buffer can be had, the Surface falls back to changing the blend
                // mode in place.
                if (!surface->getOffScreenContext()) {
                    surface->noteMissingBuffer();
                    mode = OX_View_Surface::kSwitchBlendMode;
                }
            }
            if (mode == OX_View_Surface::kLiveDrawing) {
                // What lies beneath must reach the target before the Surface draws live on it;
                // from here on later children draw live too.
                if (!flushed) flush();
                target->setBlendMode(surface->getSurfaceBlendMode());
                compositing = next = target;
                pending = nullptr;
                c->drawTree(target, bounds, drawSelf, drawOverlay, false);
            } else if (mode == OX_View_Surface::kOffscreenBuffer) {
                OX_Context* own = surface->getOffScreenContext();
                pending = surface;
                // The private buffer can be reused only while the pane's buffer is valid as well.
                // It already holds the children after this Surface, so they are skipped until the
                // next Surface.
                if (surface->keepsCache() && surface->isCached() && validAtStart) {
                    next = nullptr;
                } else {
                    own->setScale(buffer->getScale());
                    // Same scale, size and origin as the pane's buffer, so both can be transferred
                    // with the same device rectangle.
                    if (own->getWidth() != buffer->getWidth() || own->getHeight() != buffer->getHeight())
                        own->setSurfaceSize(buffer->getWidth(), buffer->getHeight());
                    own->setOrigin(-bounds.x, -bounds.y);
                    own->clearSurface();
                    own->setBlendMode(1);
                    // Primitives inside the layer shade with the pane's lights.
                    own->clearOverlays();
                    own->clearObservers();
                    for (int32_t i = 0; i < buffer->getOverlayCount(); ++i) own->addOverlay(buffer->getOverlay(i));
                    for (int32_t i = 0; i < buffer->getObserverCount(); ++i)
                        own->addObserver(buffer->getObserver(i));
                    next = own;
                    c->drawTree(next, bounds, drawSelf, drawOverlay, false);
                }
            } else {
                // Later children go back to the shared destination and blend there with this
                // Surface's mode.
                if (compositing) compositing->setBlendMode(surface->getSurfaceBlendMode());
                next = compositing;
                pending = nullptr;
                if (next) c->drawTree(next, bounds, drawSelf, drawOverlay, false);
            }
        }
        // After the last light or primitive the buffer is complete and the rest can draw live.
        // While a private layer is open (next differs from compositing) the flush waits, as that
        // layer is not yet blended in.
        if ((c->getFlags() & kClassLight) && --remaining == 0 && next == compositing && !flushed) {
            flush();
            compositing = next = target;
        }
    }
    // No further Surface came to close the last layer. It has to be blended before the final
    // flush, or the buffer would reach the target without it.
    if (pending && pending->getOffScreenContext()) blendPending();
    if (!flushed) flush();
    // Without keepOffscreenCached the buffer is not marked valid here, so the next pass draws the
    // children again.
    if (keepOffscreenCached) offscreenValid = true;
    if (drawOverlay) drawOverlays(target);
}

void OX_View_Pane::addOffScreenContext() {
    OX_STD::print("%s adding OffscreenContext", name);
    if (offscreen) {
        OX_STD::print("ALERT! - There's a context already");
        delete offscreen;
    }
    offscreen = new OX_SoftwareContext();
    // Sizes and places the new buffer. boundsChanged() calls back here only while there is no
    // buffer, so the two cannot loop.
    boundsChanged();
}

void OX_View_Pane::boundsChanged() {
    if (!useOffscreen) return;
    if (!offscreen) {
        addOffScreenContext();
        return;
    }
    const float s = offscreen->getScale();
    const int32_t w = OX_Context::surfaceSide(bounds.w, s), h = OX_Context::surfaceSide(bounds.h, s);
    if (offscreen->getWidth() != w || offscreen->getHeight() != h) offscreen->setSurfaceSize(w, h);
    offscreen->setOrigin(-bounds.x, -bounds.y);
}

// ---------------------------------------------------------------------------
// Script

OX_ViewControl* OX_View_Pane::clone(uint32_t flags, OX_ViewControl* parentControl, float dx, float dy) {
    // Names and layers are rebuilt by hand on top of the base copy. Each addItem() selects its
    // layer, so a copy with several layers ends on the last one rather than on the source's
    // current layer.
    auto* copy = dynamic_cast<OX_View_Pane*>(OX_ViewControl::clone(flags, parentControl, dx, dy));
    if (!copy) return copy;
    copy->setItemName(0, layerNames[0]);
    for (int32_t i = 1; i < numItems; ++i) {
        copy->addItem();
        copy->setItemName(i, layerNames[i]);
    }
    copy->rackMember = rackMember;
    // Comes after the layers are built: selecting a layer named "-" on a pane already collapsible
    // would resize the copy's parent.
    if (collapsible) copy->setCollapsible();
    return copy;
}

void OX_View_Pane::writeControl(FILE* file) {
    OX_ViewControl::writeControl(file);
    if (!file || !getTypeName()) return;
    // Names are written for each layer in use, which is also how the layer count is kept: reading
    // id 2 back raises it to at least 3. Graphics start at 1, since layer 0 has its graphic in the
    // base control.
    for (int32_t i = 0; i < numItems; ++i)
        std::fprintf(file, "\nPROPERTY control='%s' name='layer' id='%d' value='%s'", name, i, layerNames[i]);
    for (int32_t i = 1; i < numItems; ++i)
        if (layerGraphics[i])
            std::fprintf(file, "\nPROPERTY control='%s' name='graphics' id='%d' value='%s'", name, i,
                         layerGraphics[i]->getName());
    const struct {
        uint8_t on;
        const char* key;
    } flags[] = {{movable, "movable"},
                 {hideOnInit, "hideOnInit"},
                 {rackMember, "RackMember"},
                 {clickThrough, "clickThrough"},
                 {disableStandardMenu, "disableStandardMenu"}};
    // A flag that is off leaves no line; setProperty() accordingly reacts to "YES" alone for these
    // keys.
    for (const auto& f : flags)
        if (f.on) std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='YES'", name, f.key);
}

void OX_View_Pane::setProperty(const char* property, int32_t id, const char* value) {
    if (!property || !value) return;
    // Graphics of layers 1 and up are handled here and not passed to the base class; id 0 goes on
    // to it. "none" clears the layer's own graphic, so layer 0's shows instead.
    if (std::strcmp(property, "graphics") == 0 && id >= 1) {
        if (id >= kMaxLayers) {
            OX_STD::print("ERROR: pane %s has no layer %d; the graphic line is ignored", name, id);
            return;
        }
        OX_Graphic* graphic = std::strcmp(value, "none") == 0 || !viewMan ? nullptr : viewMan->findGraphic(value);
        layerGraphics[id] = graphic;
        if (graphic) graphic->acquire();
        return;
    }
    OX_ViewControl::setProperty(property, id, value);
    const bool yes = std::strcmp(value, "YES") == 0;
    if (std::strcmp(property, "layer") == 0) {
        if (id < 0 || id >= kMaxLayers) {
            OX_STD::print("ERROR: pane %s has no layer %d; at most %d layers", name, id, kMaxLayers);
            return;
        }
        if (strnlen(value, 32) > 31) OX_STD::print("layer name '%s' of %s is cut to 31 characters", value, name);
        OX_STD::Strcpy32(layerNames[id], value);
        // A higher id also brings the layers below it into use: id 5 on a pane with two layers
        // makes six, and those between keep the names they had.
        if (id >= numItems) numItems = static_cast<uint8_t>(id + 1);
        if (collapsible && id == currentItem) selectLayer(id);
        const OX_parameter* p = numPorts > 0 ? ports[0].parameter : nullptr;
        if (p && p->baseKind() != ParamInfo::kMeter) {
            if (const void* current = getPortValue(0)) {
                // The parameter may have asked for this layer before its line was read. With value
                // 3 and only one layer, selectLayer() fell back to 0; once layer 3 exists the same
                // value is applied again and now takes effect.
                if (static_cast<int32_t>(*static_cast<const float*>(current)) == id) setParameterValue(0, current);
            }
        }
    } else if (std::strcmp(property, "movable") == 0 && yes) {
        movable = 1;
    } else if (std::strcmp(property, "hideOnInit") == 0 && yes) {
        hideOnInit = 1;
    } else if (std::strcmp(property, "RackMember") == 0 && yes) {
        rackMember = 1;
    } else if (std::strcmp(property, "OScache") == 0 && std::strcmp(value, "NO") == 0) {
        // This key and "FxOnback" can only switch their setting off; other values leave it
        // unchanged.
        keepOffscreenCached = 0;
    } else if (std::strcmp(property, "FxOnback") == 0 && std::strcmp(value, "NO") == 0) {
        filtersOnBackground = 0;
    } else if (std::strcmp(property, "clickThrough") == 0 && yes) {
        clickThrough = 1;
    } else if (std::strcmp(property, "disableStandardMenu") == 0 && yes) {
        disableStandardMenu = 1;
    }
}

int32_t OX_View_Pane::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    // Fills ten entries without checking the room, so out must hold at least that many. The value
    // pointers lead straight into this pane: they hold good while it lives, and writing through
    // them runs no setter.
    int32_t n = 0;
    auto add = [&](int32_t type, const char* propertyName, void* value, float min, float max, float def, float step,
                   const OX_String32* names = nullptr) {
        OX_PropertyDescriptor& d = out[n++];
        d = OX_PropertyDescriptor{};
        d.type = type;
        // Copies at most one character less than the field holds; the entry was reset just before,
        // so a long name still ends in a zero.
        std::strncpy(d.name, propertyName, sizeof d.name - 1);
        d.value = value;
        d.min = min;
        d.max = max;
        d.defaultValue = def;
        d.step = step;
        d.enumNames = names;
    };
    // The upper limit matches the range 1 to 12 that drawTree() accepts, with 0 for leaving the
    // mode alone; change both together.
    add(OX_PropertyDescriptor::kInteger, "BlendMode", &blendMode, 0, 12, 0, 1, blendModeNames);
    add(OX_PropertyDescriptor::kFloat, "Inset", &inset, 0, 10, 0, 1);
    add(OX_PropertyDescriptor::kFloat, "Radius", &radius, 0, 30, 0, 0.1f);
    add(OX_PropertyDescriptor::kBoolean, "useOffscreen", &useOffscreen, 0, 1, 0, 1);
    add(OX_PropertyDescriptor::kBoolean, "keepOffscreenCached", &keepOffscreenCached, 0, 1, 1, 1);
    add(OX_PropertyDescriptor::kBoolean, "filtersOnBackground", &filtersOnBackground, 0, 1, 1, 1);
    add(OX_PropertyDescriptor::kBoolean, "isAboveOverlays", &isAboveOverlays, 0, 1, 1, 1);
    add(OX_PropertyDescriptor::kInteger, "Z Layer", &hitPriority, 0, 127, 0, 1);
    add(OX_PropertyDescriptor::kBoolean, "clickThrough", &clickThrough, 0, 1, 0, 1);
    add(OX_PropertyDescriptor::kBoolean, "disableStandardMenu", &disableStandardMenu, 0, 1, 0, 1);
    return n;
}

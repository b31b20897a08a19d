/*
 * Composes a picture from a tree of layers: a folder clears its own off-screen surface, its
 * children paint into it from bottom to top, and the result is blended into the surface of the
 * folder above. Folders get their surfaces in setBounds, so that has to run before drawStack,
 * which lets the root paint and then copies its surface into the caller's context. The same tree
 * is written as numbered property lines and rebuilt by setProperty, which remembers the element
 * under construction between calls; the lines of one element must therefore follow its creation
 * line directly. The two filter graphics at the end change in place what the context already
 * holds.
 */
#include "skin/OX_View_StackGraphic.h"

#include <cstring>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Shape.h"
#include "OrvexFrame/std/OX_Scan.h"

namespace {

// Shared by the elements of all stacks and used for default names only; the ids in the script come
// from the pre-order walk in endWriteGraphic.
int32_t gElementCounter = 1;

// Nesting of stack drawing on this thread (a stack showing a stack).
thread_local int32_t tDrawDepth = 0;

// Pre-order: the node, its subtree, then its following siblings.
template <class F>
void forEachStackElement(OX_Tree* node, F&& f) {
    // Siblings are looped and only children recurse, so call depth follows nesting, not layer
    // count. The node's links are read after `f` returns, so `f` must not unlink or delete it. A
    // null node is an empty walk, which lets callers pass the root of an empty stack.
    for (; node; node = node->getNext()) {
        f(static_cast<OX_View_StackElement*>(node));
        forEachStackElement(node->getFirstChild(), f);
    }
}

// Draws a folder surface into `target` at `rect` (drawing units): the
// surface holds scale x rect pixels, the transfer works in target pixels.
void drawSurface(OX_Context* surface, OX_Context* target, const OX_Rect& rect, int32_t mode) {
    if (!surface || !target) return;
    // With a target scale of 2, a rect of {10, 20, 100, 50} becomes {20, 40, 200, 100} target
    // pixels.
    const float s = target->getScale();
    surface->drawContext(target, OX_Rect{rect.x * s, rect.y * s, rect.w * s, rect.h * s}, mode);
}

}  // namespace

// ---- OX_View_StackElement -------------------------------------------------------

OX_View_StackElement::OX_View_StackElement() {
    std::snprintf(name, sizeof name, "Element %d", gElementCounter++);
}

OX_View_StackElement::~OX_View_StackElement() = default;

// The records point straight at the element's fields, so they are valid only as long as the
// element lives. `out` needs room for three here; the image appends its graphic's records behind
// them.
int32_t OX_View_StackElement::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    int32_t n = 0;
    OX_Shape::describeFloat(out[n++], "Opacity", &opacity, 0, 100, 100, 1);
    // The float helper fills in label and range with a null value, because the field is an
    // integer; type and address are set afterwards, and `n` moves on only once the record is
    // complete. The Name record below is built the same way.
    OX_Shape::describeFloat(out[n], "Blendmode", nullptr, 1, 12, 1, 1);
    out[n].type = OX_PropertyDescriptor::kInteger;
    out[n].enumNames = blendModeNames;
    out[n++].value = &blendMode;
    OX_Shape::describeFloat(out[n], "Name", nullptr, 0, kNameBytes, kNameBytes, 1);
    out[n].type = OX_PropertyDescriptor::kString;
    out[n++].value = name;
    return n;
}

// Unless nested selection is allowed, no selected element may lie above or below another. Siblings
// are left alone, so several can be selected side by side. The calls with false skip this clearing
// branch, so they do not climb the tree again.
void OX_View_StackElement::setSelected(bool value) {
    if (value && !allowsNestedSelection()) {
        for (OX_Tree* up = parent; up; up = up->getParent()) {
            auto* element = static_cast<OX_View_StackElement*>(up);
            if (element->selected) element->setSelected(false);
        }
        // Starting at the first child covers the whole subtree, since deselectTree also takes the
        // following siblings. Calling it on this element instead would deselect its own siblings
        // too.
        if (firstChild) static_cast<OX_View_StackElement*>(firstChild)->deselectTree();
    }
    selected = value;
    notifyChanged();
}

void OX_View_StackElement::deselectTree() {
    for (OX_Tree* node = this; node; node = node->getNext()) {
        auto* element = static_cast<OX_View_StackElement*>(node);
        // Elements that are not selected are skipped, so the controller hears only of real
        // changes.
        if (element->selected) element->setSelected(false);
        if (OX_Tree* child = element->getFirstChild()) static_cast<OX_View_StackElement*>(child)->deselectTree();
    }
}

void OX_View_StackElement::setHidden(bool value) {
    hidden = value;
    notifyChanged();
}

void OX_View_StackElement::notifyChanged() {
    // A fresh element has no controller, so changes made before setController go unreported.
    if (controller) controller->StackHasChanged();
}

void OX_View_StackElement::setName(const char* text) {
    // Null gives an empty name, and longer text is cut to fit with its terminator. No notification
    // is sent.
    std::snprintf(name, sizeof name, "%s", text ? text : "");
}

void OX_View_StackElement::moveBy(float dx, float dy) {
    bounds.x += dx;
    bounds.y += dy;
    notifyChanged();
}

void OX_View_StackElement::resizeBy(float dw, float dh) {
    bounds.w += dw;
    bounds.h += dh;
    // The negated test also catches NaN, which a plain `< 1` would let through. A width of 5
    // resized by -10 becomes -5 and is then set to 1.
    if (!(bounds.w >= 1.0f)) bounds.w = 1.0f;
    if (!(bounds.h >= 1.0f)) bounds.h = 1.0f;
    notifyChanged();
}

void OX_View_StackElement::paintFollowing(OX_Context* target, float value) {
    // The chain is walked here from its far end, so a long layer list does
    // not recurse once per layer.
    OX_Tree* last = next;
    if (!last) return;
    while (last->getNext()) last = last->getNext();
    // paintSelf is used rather than paint, which would paint the followers of each sibling again.
    // For a chain A, B, C, painting A draws C, then B here, and paint adds A last, on top.
    for (OX_Tree* node = last; node != this; node = node->getPrevious())
        static_cast<OX_View_StackElement*>(node)->paintSelf(target, value);
}

void OX_View_StackElement::paint(OX_Context* target, float value) {
    paintFollowing(target, value);
    paintSelf(target, value);
}

void OX_View_StackElement::paintSelf(OX_Context*, float) {}

// The creation line must come first, because setProperty builds the element on it and applies the
// following lines with the same id to it. An image with id 2 in "Stack 1" showing "Logo" starts
// with GR_PROPERTY graphic='Stack 1' name='Image' id='2' value='Logo'. The root has no parent and
// so no Parent line.
void OX_View_StackElement::writeElementLines(FILE* file, OX_Graphic* graphic, int32_t id, const char* kind,
                                             const char* shownName) {
    const char* stackName = graphic->getName();
    std::fprintf(file, "\n%s %s='%s' name='%s' id='%d' value='%s'", "GR_PROPERTY", "graphic", stackName, kind, id,
                 shownName);
    if (parent)
        std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='Parent' id='%d' value='%s'", stackName, id,
                     parent->getName());
    // Two decimals are kept, so a position of 10.126 comes back as 10.13.
    std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='Bounds' id='%d' value='%.2f %.2f %.2f %.2f'", stackName, id,
                 static_cast<double>(bounds.x), static_cast<double>(bounds.y), static_cast<double>(bounds.w),
                 static_cast<double>(bounds.h));
    OX_View_Property::writeProperties(file, this, "GR_PROPERTY", "graphic", stackName, id);
}

// ---- OX_View_StackImage ---------------------------------------------------------

int32_t OX_View_StackImage::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    int32_t n = OX_View_StackElement::getPropertyDescriptors(out);
    if (!graphic) return n;
    OX_PropertyDescriptor records[kMaxDescriptors];
    int32_t more = graphic->getPropertyDescriptors(records);
    // The graphic fills a full-sized array of its own, because `out` has only the slots left over
    // by the element's records. What does not fit in kMaxDescriptors altogether is dropped from
    // the end.
    if (more > kMaxDescriptors - n) more = kMaxDescriptors - n;
    for (int32_t i = 0; i < more; ++i) out[n++] = records[i];
    return n;
}

void OX_View_StackImage::paintSelf(OX_Context* target, float value) {
    if (hidden || !graphic || !target) return;
    // The blend mode is state of the target, so it is set before each draw instead of relying on
    // what the layer below left. The opacity runs from 0 to 100 and is passed on as a fraction: 50
    // becomes 0.5.
    target->setBlendMode(blendMode);
    graphic->draw(target, bounds, 0, 0, value, 0.0f, opacity / 100.0f);
}

void OX_View_StackImage::writeProperties(FILE* file, OX_Graphic* stack, int32_t id) {
    if (!file || !stack) return;
    // The value is the graphic's name, since setProperty uses it to look the graphic up again.
    // Only an image without a graphic writes its own name.
    writeElementLines(file, stack, id, "Image", graphic ? graphic->getName() : name);
}

void OX_View_StackImage::setGraphic(OX_Graphic* value, const OX_Rect* fitInto) {
    graphic = value;
    // Null detaches the graphic but leaves bounds and name as they were.
    if (!graphic) return;
    if (fitInto) {
        bounds.w = graphic->getWidth();
        bounds.h = graphic->getHeight();
        // A 40 x 20 graphic in a 100 x 100 rect lands at x 30, y 40. The position of `fitInto` is
        // not added, because layers are placed relative to the stack's origin.
        bounds.x = fitInto->w / 2.0f - bounds.w / 2.0f;
        bounds.y = fitInto->h / 2.0f - bounds.h / 2.0f;
    }
    setName(graphic->getName());
}

// ---- OX_View_StackFolder --------------------------------------------------------

OX_View_StackFolder::~OX_View_StackFolder() { delete surface; }

// A folder always covers the whole stack, so moving it means moving its contents. Nested folders
// pass the offset on to their own children, and the images at the end notify for themselves.
void OX_View_StackFolder::moveBy(float dx, float dy) {
    for (OX_Tree* child = firstChild; child; child = child->getNext())
        static_cast<OX_View_StackElement*>(child)->moveBy(dx, dy);
}

// Each child gets the full change, not a share of it: images 50 and 80 wide resized by 10 become
// 60 and 90, and their positions stay.
void OX_View_StackFolder::resizeBy(float dw, float dh) {
    for (OX_Tree* child = firstChild; child; child = child->getNext())
        static_cast<OX_View_StackElement*>(child)->resizeBy(dw, dh);
}

void OX_View_StackFolder::paintSelf(OX_Context* target, float value) {
    if (hidden || !surface) return;
    // The surface is kept between draws, so without this the layers of the last draw would show
    // through.
    surface->clearSurface();
    if (parent) {
        OX_Shape::drawLog("OX_View_StackFolder %s red %d %d", name, surface->getWidth(), surface->getHeight());
        const vec2 origin = surface->getOrigin();
        OX_Shape::drawLog("paintScreen originX %f %f", static_cast<double>(origin.x), static_cast<double>(origin.y));
    }
    if (firstChild) static_cast<OX_View_StackElement*>(firstChild)->paint(surface, value);
    // The root is painted without a target: its finished surface stays here for drawStack to copy.
    // Its own opacity and blend mode are therefore not applied.
    if (!target) return;
    OX_Shape::drawLog("OX_View_StackFolder %s paints", name);
    OX_Shape::drawLogRect("bounds", bounds);
    // The finished surface is faded, not the single layers, so overlapping children fade as one
    // picture. Fading in place is fine because the next paint clears the surface first.
    if (opacity != 100.0f) surface->fadeSurface(opacity / 100.0f);
    drawSurface(surface, target, bounds, blendMode);
}

void OX_View_StackFolder::prepare(OX_ViewMan* viewMan, const OX_Rect& rect) {
    const float s = viewMan ? viewMan->getScale() : 1.0f;
    // The surface is made once and reused by later calls; without a view manager it is a software
    // context at scale 1.
    if (!surface) surface = viewMan ? viewMan->createContext(rect) : new OX_SoftwareContext;
    // Always scale x rect, whatever size the surface was made with.
    surface->setSurfaceSize(OX_Context::surfaceSide(rect.w, s), OX_Context::surfaceSide(rect.h, s));
    surface->setScale(s);
    surface->clearSurface();
    // The position of `rect` is dropped: layers use the stack's own coordinates, and drawStack
    // applies the place on screen when it copies the root's surface.
    bounds = OX_Rect{0, 0, rect.w, rect.h};
}

void OX_View_StackFolder::writeProperties(FILE* file, OX_Graphic* stack, int32_t id) {
    if (!file || !stack) return;
    writeElementLines(file, stack, id, "Folder", name);
}

// ---- OX_View_StackGraphic -------------------------------------------------------

OX_View_StackGraphic::OX_View_StackGraphic(OX_ViewMan* vm, int32_t theme) : OX_Graphic(vm, theme) {
    char text[32] = "Stack 1";
    // The loop tests the current name and then writes the next candidate, so with "Stack 1" and
    // "Stack 2" taken it ends at "Stack 3". Without a view manager the name stays "Stack 1". Names
    // have to differ because graphics are looked up by name.
    for (int32_t n = 2; vm && vm->findGraphic(text); ++n) std::snprintf(text, sizeof text, "Stack %d", n);
    OX_GuiObject::setName(text);
    kind = kKindStack;
    setPathIndex(8);
}

OX_View_StackGraphic::~OX_View_StackGraphic() { delete root; }

void OX_View_StackGraphic::setRoot(OX_View_StackElement* element) {
    // Setting the same root again must do nothing, or the tree would be deleted and then kept. For
    // the same reason `element` must not be a part of the old tree.
    if (element == root) return;
    delete root;
    root = element;
    // It may point into the tree just deleted; property lines are refused until a new creation
    // line arrives.
    creating = nullptr;
}

void OX_View_StackGraphic::draw(OX_Context* context, OX_Rect rect, int32_t, int32_t, float value, float, float) {
    drawStack(context, rect, value);
}

void OX_View_StackGraphic::drawStack(OX_Context* context, const OX_Rect& rect, float value) {
    if (!root) {
        OX_STD::print("trying to paint an empty paintWorkbench");
        return;
    }
    // Only a folder has a surface to copy from, so a stack whose root is an image draws nothing.
    // The surface is also null until setBounds has run.
    auto* folder = dynamic_cast<OX_View_StackFolder*>(root);
    if (!context || !folder || !folder->getSurface()) return;
    // Images refuse stacks that show their own, but a tree built otherwise
    // must still not recurse without end.
    if (tDrawDepth >= kMaxDrawDepth) {
        OX_STD::print("OX_View_StackGraphic %s: stacks nest deeper than %d, not drawn", name, kMaxDrawDepth);
        return;
    }
    // An image that shows a stack comes back into drawStack through draw, so the counter rises
    // once per nested stack. Depths 0 to 7 are drawn and the ninth level is refused.
    ++tDrawDepth;
    root->paint(nullptr, value);
    --tDrawDepth;
    drawSurface(folder->getSurface(), context, OX_Rect{rect.x, rect.y, rect.w, rect.h}, 0);
}

void OX_View_StackGraphic::setBounds(const OX_Rect& rect) {
    frame = OX_Rect{0, 0, rect.w, rect.h};
    // A folder added later has no surface and paints nothing until setBounds runs again.
    forEachStackElement(root, [&](OX_View_StackElement* e) { e->prepare(viewMan, rect); });
}

// Counts instead of stopping at the first hit, because siblings may be selected together and then
// no single element is meant.
OX_View_StackElement* OX_View_StackGraphic::getSelectedElement() {
    OX_View_StackElement* found = nullptr;
    int32_t count = 0;
    forEachStackElement(root, [&](OX_View_StackElement* e) {
        if (e->selected) {
            found = e;
            ++count;
        }
    });
    return count == 1 ? found : nullptr;
}

// The tree takes ownership of the element. With layers A, B under the root and B selected,
// inserting X gives A, X, B, so X paints directly over B. The first element of an empty stack
// becomes the root.
void OX_View_StackGraphic::insertElement(OX_View_StackElement* element) {
    if (!element) return;
    if (!root) {
        root = element;
        return;
    }
    OX_View_StackElement* target = getSelectedElement();
    // The root has no place beside it: an element inserted while the root
    // is selected becomes its top layer.
    if (target == root) target = static_cast<OX_View_StackElement*>(root->getFirstChild());
    if (!target) target = static_cast<OX_View_StackElement*>(root->getFirstChild());
    // An element cannot be placed before itself; unlinking it first would take the reference point
    // out of the tree.
    if (element == target) return;
    // It may already hang elsewhere in the tree, so this call also serves to move a layer.
    element->unlink();
    if (target)
        element->moveBefore(target);
    else
        root->addChild(element);
}

void OX_View_StackGraphic::setNumFrames() { OX_STD::print("OX_View_StackGraphic::setNumFrames()"); }

void OX_View_StackGraphic::bake() { OX_STD::print("OX_View_StackGraphic::bake()"); }

bool OX_View_StackGraphic::shows(const OX_View_StackGraphic* stack, int32_t depth) const {
    if (depth > kMaxDrawDepth) return true;  // deeper than drawing goes: treat as a loop
    bool found = false;
    forEachStackElement(root, [&](OX_View_StackElement* e) {
        // The walk cannot be stopped from inside, so once a match is found the remaining elements
        // are skipped here. The isImage test is what makes the static_cast below valid.
        if (found || !e->isImage()) return;
        auto* shown = dynamic_cast<OX_View_StackGraphic*>(static_cast<OX_View_StackImage*>(e)->getGraphic());
        // If S1 shows S2 and S2 shows S3, asking S1 for S3 meets S2 first, and S2 then answers
        // true at depth 1. The depth limit ends the search when the stacks form a loop that does
        // not contain `stack`.
        if (shown && (shown == stack || shown->shows(stack, depth + 1))) found = true;
    });
    return found;
}

bool OX_View_StackGraphic::canShow(OX_Graphic* graphic) {
    if (graphic == this) return false;
    auto* stack = dynamic_cast<OX_View_StackGraphic*>(graphic);
    // Null and graphics that are not stacks pass. If A shows B, B refuses A here, because A
    // already shows B.
    return !stack || !stack->shows(this);
}

void OX_View_StackGraphic::endWriteGraphic(FILE* file) {
    if (!file) return;
    int32_t id = 0;
    // Ids start at 1, as 0 marks the graphic's own lines. Pre-order writes a folder before its
    // children, so the name in a Parent line belongs to an element already read.
    forEachStackElement(root, [&](OX_View_StackElement* e) { e->writeProperties(file, this, ++id); });
}

void OX_View_StackGraphic::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_Graphic::setProperty(propertyName, id, value);
    if (id == 0 || !propertyName || !value) return;
    const bool folderLine = std::strcmp(propertyName, "Folder") == 0;
    // A creation line repeated with the id just created makes no second element; it falls through
    // to the property handling below.
    if (id != lastCreateID && (folderLine || std::strcmp(propertyName, "Image") == 0)) {
        if (creating && !creatingHasParent && creating->createID != 1 && creating != root) {
            // Kept: it stays under the root, where it was put when made.
            OX_STD::print("ALERT! Stack Element %s has no Parent", creating->name);
        }
        OX_View_StackElement* element;
        if (folderLine) {
            element = new OX_View_StackFolder;
            element->setName(value);
        } else {
            auto* image = new OX_View_StackImage;
            OX_Graphic* shown = viewMan ? viewMan->findGraphic(value) : nullptr;
            if (shown && !canShow(shown)) {
                OX_STD::print("ALERT! Stack %s can't show %s: it would show itself", name, value);
                shown = nullptr;
            }
            // An unknown or refused graphic still leaves an image in the tree, so the lines that
            // follow find their element. No fit is asked for, because the size comes from the
            // Bounds line.
            if (shown) image->setGraphic(shown, nullptr);
            element = image;
        }
        element->createID = id;
        lastCreateID = id;
        creating = element;
        creatingHasParent = false;
        // Until its Parent line comes the element hangs under the root, so it
        // is owned and painted even when that line is missing.
        if (!root)
            root = element;
        else
            root->addChild(element);
        return;
    }
    if (!creating) {
        OX_STD::print("ALERT, starting properties without object created");
        return;
    }
    // Lines are accepted only for the element made last; a line with another id is reported and
    // dropped.
    if (creating->createID != id) {
        OX_STD::print("creating->createID %d != inID %d", creating->createID, id);
        return;
    }
    if (std::strcmp(propertyName, "Parent") == 0) {
        if (creating == root) {
            OX_STD::print("ALERT! Stack Element %s Parent %s without Stack", creating->name, value);
            return;
        }
        // Search the tree without the element itself (it hangs at its end).
        creating->unlink();
        // Unlinking first keeps the element from being found as its own parent when both have the
        // same name.
        OX_Tree* found = root->findByName(value);
        if (found) {
            // The child goes to the end of the parent's list, so reading in file order restores
            // the layer order, top layer first.
            found->addChild(creating);
            creatingHasParent = true;
            return;
        }
        forEachStackElement(root, [](OX_View_StackElement* e) { OX_STD::print("%s", e->name); });
        OX_STD::print("ALERT! Stack Element %s Parent %s without Stack", creating->name, value);
        // Hung back under the root, since after the unlink nothing else would own it.
        root->addChild(creating);
        return;
    }
    if (std::strcmp(propertyName, "Bounds") == 0) {
        OX_Rect& b = creating->bounds;
        OX_STD::SScanf(value, "%f %f %f %f", &b.x, &b.y, &b.w, &b.h);
        b.print(value);
        return;
    }
    OX_View_Property::Property_string(creating, propertyName, value);
}

// ---- Filter stages ----------------------------------------------------------------

OX_View_StackBlur::OX_View_StackBlur(OX_ViewMan* vm, int32_t theme) : OX_Graphic(vm, theme) {
    OX_GuiObject::setName("Blur");
}

int32_t OX_View_StackBlur::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    // The base class's records come first and the filter's own are appended behind them.
    int32_t n = OX_Graphic::getPropertyDescriptors(out);
    OX_Shape::describeFloat(out[n++], "Blur", &amount, 0, 100, 0, 1);
    return n;
}

void OX_View_StackBlur::draw(OX_Context* context, OX_Rect, int32_t, int32_t, float, float, float) {
    if (!context) return;
    const float strength = amount / 100.0f;
    // The context is the surface of the folder that holds the filter's image, so only layers
    // painted before it are blurred; those above stay sharp. An amount of 40 gives a strength of
    // 0.4.
    context->smear(strength, strength, strength, strength);
}

OX_View_StackHSV::OX_View_StackHSV(OX_ViewMan* vm, int32_t theme) : OX_Graphic(vm, theme) {
    OX_GuiObject::setName("HSV");
}

int32_t OX_View_StackHSV::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    int32_t n = OX_Graphic::getPropertyDescriptors(out);
    OX_Shape::describeFloat(out[n++], "Hue", &hue, -180, 180, 0, 1);
    OX_Shape::describeFloat(out[n++], "Saturation", &saturation, -100, 100, 0, 1);
    OX_Shape::describeFloat(out[n++], "Value", &value, -100, 100, 0, 1);
    return n;
}

void OX_View_StackHSV::draw(OX_Context* context, OX_Rect, int32_t, int32_t, float, float, float) {
    // The hue is passed in the units of its -180 to 180 range, the other two as fractions: a
    // saturation of -50 becomes -0.5. `value` is the member here, because the float parameter of
    // that name in the header is left unnamed.
    if (context) context->shiftHsv(hue, saturation / 100.0f, value / 100.0f);
}

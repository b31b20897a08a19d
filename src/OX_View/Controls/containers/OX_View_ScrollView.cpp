/*
 * Shows its first child through a window and scrolls it by moving it against the position of an
 * embedded scroll bar. Mouse, wheel and animation change the bar first; applyPosition then turns
 * the bar's position into a child position measured from contentOrigin. Size news travels the
 * other way: the child's bounds message leads to contentChanged, which gives the bar its new
 * length. setUp has to run before any scrolling, since it fixes contentOrigin.
 */
#include "OX_View/Controls/containers/OX_View_ScrollView.h"

#include <string_view>

#include "OX_View/OX_Animation.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"

const char OX_View_ScrollView::kTypeName[] = "ScrollView";

namespace {

// These index kScrollViewColours through getColour, so both lists have to keep the same order.
enum { kContentBackground, kContentFrame, kScrollBackground, kScrollFrame, kScrollHandle };
const OX_String32 kScrollViewColours[] = {"Content Background", "Content Frame", "Scroll Background", "Scroll Frame",
                                "Scroll Handle"};
const OX_String32 kScrollViewGraphics[] = {"Content Background"};

}  // namespace

OX_View_ScrollView::OX_View_ScrollView(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_ScrollView::create;
    // As a container the base neither looks up default graphics for it nor
    // draws its children where the view itself is not being redrawn.
    container = true;
    initControl(0, 0, nullptr, 0, nullptr, 5, kScrollViewColours, 1, kScrollViewGraphics, true);
    scrollBar.init(OX_ScrollBar::kVertical, OX_ScrollBar::kIfRequired, OX_ScrollBar::kNextToView,
                   OX_ScrollBar::kRounded);
}

OX_View_ScrollView::~OX_View_ScrollView() = default;

OX_ViewControl* OX_View_ScrollView::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_ScrollView(owner, rect);
}

int32_t OX_View_ScrollView::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // The rows point at the live fields, and receive later recognises an edited field by the same
    // address. The caller's array needs room for six rows.
    out[0] = intRow("Scroll Direction", &scrollBar.orientation, OX_ScrollBar::kOrientationNames, 0, 1, 0, 1);
    out[1] = floatRow("Scroll Size", &scrollSize, 0, 99, 16, 1);
    out[2] = intRow("Scroll Visible", &scrollBar.visibility, OX_ScrollBar::kVisibilityNames, 0, 2, 1, 1);
    out[3] = intRow("Scroll Position", &scrollBar.placement, OX_ScrollBar::kPlacementNames, 0, 1, 0, 1);
    out[4] = intRow("Scroll Handle Style", &scrollBar.handleStyle, OX_ScrollBar::kHandleStyleNames, 0, 1, 1, 1);
    out[5] = boolRow("Hide on Init", &hideOnInit, false);
    return 6;
}

// ---------------------------------------------------------------------------
// Layout

float OX_View_ScrollView::childLength() {
    OX_ViewControl* child = getFirstChildControl();
    if (!child) return 0.0f;
    const OX_Rect& r = *child->getRect();
    return scrollBar.orientation == OX_ScrollBar::kVertical ? r.h : r.w;
}

OX_Rect OX_View_ScrollView::getContentRect() const {
    OX_Rect r = bounds;
    // Beside the content the bar takes its strip off the far edge: a vertical view 200 wide with a
    // scrollSize of 16 leaves 184 for the child. As an overlay it takes nothing.
    if (scrollBar.placement == OX_ScrollBar::kNextToView)
        (scrollBar.orientation == OX_ScrollBar::kVertical ? r.w : r.h) -= scrollSize;
    return r;
}

void OX_View_ScrollView::layout(int32_t mode) {
    const bool vertical = scrollBar.orientation == OX_ScrollBar::kVertical;
    contentRect = getContentRect();
    OX_Rect bar = bounds;
    if (vertical) {
        bar.x = bounds.x + bounds.w - scrollSize;
        bar.w = scrollSize;
    } else {
        bar.y = bounds.y + bounds.h - scrollSize;
        bar.h = scrollSize;
    }
    scrollBar.setGeometry(contentRect, bar, 1.0f);
    OX_ViewControl* child = getFirstChildControl();
    // Only a sole child is fitted; with a second control beside it the sizes are left alone. Mode
    // 0 just hands the geometry to the bar.
    if (mode != 0 && child && !child->getNextControl()) {
        OX_Rect& r = *child->getRect();
        // After a change of axis the old offset belongs to the wrong direction, so the child also
        // goes back to the window's corner.
        if (mode == 2) {
            const vec2 to{contentRect.x, contentRect.y};
            child->moveTo(&to, false);
            r.w = contentRect.w;
            r.h = contentRect.h;
        } else if (vertical) {
            r.w = contentRect.w;
        } else {
            r.h = contentRect.h;
        }
        child->boundsChanged();
    }
    redraw();
}

void OX_View_ScrollView::setUp() {
    // Set before the child gets the direction message, because a rack may answer with a new size,
    // and contentChanged then places it from this origin.
    contentOrigin = vec2{bounds.x, bounds.y};
    scrollBar.setContentSize(scrollBar.orientation == OX_ScrollBar::kVertical ? bounds.h : bounds.w);
    layout(0);
    if (OX_ViewControl* child = getFirstChildControl()) {
        const vec2 to{bounds.x, bounds.y};
        child->moveTo(&to, false);
        child->receive(this, kMsgScrollDirection, scrollBar.orientation, nullptr);
    }
    if (hideOnInit && viewMan && !viewMan->isEditMode()) setShown(false, kAllLayers, false);
}

void OX_View_ScrollView::contentChanged() {
    scrollBar.setContentSize(childLength());
    applyPosition();
    // Content that has shrunk to fit leaves nothing to scroll, so a leftover offset would keep the
    // child shifted; the position returns to zero and the child is moved once more.
    if (!scrollBar.isScrollable() && scrollBar.getPosition() != 0.0f) {
        scrollBar.setPositionSnapped(0.0f);
        applyPosition();
    }
}

void OX_View_ScrollView::applyPosition() {
    if (OX_ViewControl* child = getFirstChildControl()) {
        const OX_Rect& r = *child->getRect();
        const float p = scrollBar.getPosition();
        if (scrollBar.orientation == OX_ScrollBar::kVertical) {
            // Scrolling forward moves the child back: with the origin at 100 and a position of 30
            // its y becomes 70. The cross coordinate is kept, and an unchanged place causes no
            // move.
            const vec2 to{r.x, contentOrigin.y - p};
            if (to.y != r.y) child->moveTo(&to, false);
        } else {
            const vec2 to{contentOrigin.x - p, r.y};
            if (to.x != r.x) child->moveTo(&to, false);
        }
    }
    redraw();
}

void OX_View_ScrollView::propertyChanged(const char* propertyName) {
    OX_ViewControl::propertyChanged(propertyName);
    if (propertyName && std::string_view(propertyName) == "Scroll Size") layout(1);
}

intptr_t OX_View_ScrollView::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    const intptr_t result = OX_ViewControl::receive(sender, message, argument, data);
    switch (message) {
        case kMsgViewInitialized: setUp(); break;
        // The null test is needed because in a view without children a null sender would otherwise
        // compare equal to the missing child.
        case kMsgBoundsChanged:
            // Only the content's own size counts.
            if (sender && sender == static_cast<OX_Object*>(getFirstChildControl())) contentChanged();
            break;
        case kMsgPropertyEdited:
            if (data == &scrollBar.placement) {
                layout(1);
            } else if (data == &scrollBar.orientation) {
                layout(2);
                if (OX_ViewControl* child = getFirstChildControl())
                    child->receive(this, kMsgScrollDirection, scrollBar.orientation, nullptr);
            }
            break;
        default: break;
    }
    return result;
}

// ---------------------------------------------------------------------------
// Mouse, wheel, timer

bool OX_View_ScrollView::mouseDown(const vec2* point, uint32_t) {
    if (!point) return false;
    // Two separate answers: the bar's return value says whether the child has to be moved, grabbed
    // whether the press was taken, and only the latter goes back to the caller.
    bool grabbed = false;
    if (scrollBar.mouseDown(*point, &grabbed)) applyPosition();
    return grabbed;
}

void OX_View_ScrollView::mouseDrag(const vec2* point) {
    if (point && scrollBar.isPressed() && scrollBar.dragThumb(*point)) applyPosition();
}

void OX_View_ScrollView::mouseUp(const vec2* point) {
    if (point && scrollBar.isPressed() && scrollBar.mouseUp(*point)) applyPosition();
}

void OX_View_ScrollView::mouseWheel(int32_t amount, uint32_t) {
    if (scrollBar.scrollBy(amount)) applyPosition();
}

void OX_View_ScrollView::timer() {
    if (scrollBar.updateActivityVisibility()) redraw();
}

void OX_View_ScrollView::createScrollAnimator(float target) {
    if (!viewMan) return;
    // Start and target are copied into the callback, so each step is a plain blend between them:
    // from 40 to 240, a p of 0.5 gives 140. The step also calls applyPosition, since a new bar
    // position alone leaves the child where it is.
    const float start = scrollBar.getPosition();
    viewMan->getAnimations().add(OX::Animation::Animation(
        this,
        [start, target](OX_ViewControl* c, float p) {
            auto* view = static_cast<OX_View_ScrollView*>(c);
            view->scrollBar.setPositionSnapped(start + (target - start) * p);
            view->applyPosition();
        },
        OX::Animation::easeOutCubic, nullptr));
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_ScrollView::draw(OX_Context* context) {
    OX_ViewControl* child = getFirstChildControl();
    if (!context || !child || !child->isShown(true)) return;
    context->saveState();
    if (OX_Graphic* g = numGraphics > 0 ? graphics[0] : nullptr) g->drawScaled(context, contentRect, 1.0f);
    if (OX_Colour* c = getColour(kContentBackground)) {
        context->setColour(c);
        context->fillRect(contentRect);
    }
    if (OX_Colour* c = getColour(kContentFrame)) {
        context->setColour(c);
        context->strokeRect(contentRect, 0.8f);
    }
    // An overlay bar has to wait for drawOverlays, which runs after the child; drawn here, it
    // would be painted over.
    if (scrollBar.placement == OX_ScrollBar::kNextToView)
        scrollBar.draw(context, getColour(kScrollBackground), getColour(kScrollFrame), getColour(kScrollHandle));
    context->restoreState();
}

void OX_View_ScrollView::drawOverlays(OX_Context* context) {
    // Not the base overlays: a scroll view has no ports to lock or learn.
    if (!context || scrollBar.placement != OX_ScrollBar::kOverlay) return;
    context->saveState();
    scrollBar.draw(context, getColour(kScrollBackground), getColour(kScrollFrame), getColour(kScrollHandle));
    context->restoreState();
}

void OX_View_ScrollView::drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                                  bool withSiblings) {
    if (context && isShown(true)) {
        OX_ViewControl* child = getFirstChildControl();
        // The strict comparisons treat rectangles that merely share an edge as apart: bounds
        // ending at x 100 are not touched by a dirty area starting there. In edit mode the child
        // is still walked then, but the view's own parts are not drawn.
        const bool touched = bounds.x < dirty.x + dirty.w && dirty.x < bounds.x + bounds.w &&
                             bounds.y < dirty.y + dirty.h && dirty.y < bounds.y + bounds.h;
        if (touched || isInEditMode()) {
            context->setFont(nullptr);
            if (touched && drawSelf) {
                context->saveState();
                draw(context);
                context->restoreState();
            }
            if (touched && drawOverlay) drawEditOverlay(context);
            if (child) {
                context->saveState();
                // Scrolling moves the child past the view's edges; the clip keeps those parts from
                // being painted over the neighbours.
                context->setClipRect(bounds);
                child->drawTree(context, dirty, drawSelf, drawOverlay, true);
                context->restoreState();
            }
            context->setFont(nullptr);
            if (touched && drawOverlay) drawOverlays(context);
        }
    }
    // Outside the visibility test, so a hidden view does not stop the controls after it from
    // drawing.
    if (withSiblings)
        if (OX_ViewControl* n = getNextControl()) n->drawTree(context, dirty, drawSelf, drawOverlay, true);
}

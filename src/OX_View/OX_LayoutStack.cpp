// The vertical case is written once over an axis description; the
// horizontal case swaps x and y, w and h, the margins and the H and V
// members of the resize policy.
#include "OX_View/OX_LayoutStack.h"

#include <cmath>

#include "OX_View/OX_PropertyRows.h"

namespace OX_Layout {

namespace {
// Indexed by orientation, so the order must follow kVertical and kHorizontal.
const OX_String32 kOrientationNames[] = {"vertical", "horizontal", ""};

// Maps "along the stack" and "across it" to the fields of a rectangle, the margins and the policy.
// The overloads on a non-const rectangle return references, and place() and distribute() assign
// through them.
struct Axis {
    bool vertical;
    float& pos(OX_Rect& r) const { return vertical ? r.y : r.x; }
    float& size(OX_Rect& r) const { return vertical ? r.h : r.w; }
    float& crossPos(OX_Rect& r) const { return vertical ? r.x : r.y; }
    float& crossSize(OX_Rect& r) const { return vertical ? r.w : r.h; }
    float pos(const OX_Rect& r) const { return vertical ? r.y : r.x; }
    float size(const OX_Rect& r) const { return vertical ? r.h : r.w; }
    float crossPos(const OX_Rect& r) const { return vertical ? r.x : r.y; }
    float crossSize(const OX_Rect& r) const { return vertical ? r.w : r.h; }
    float margin(const Stack::Settings& s) const { return vertical ? s.marginV : s.marginH; }
    float crossMargin(const Stack::Settings& s) const { return vertical ? s.marginH : s.marginV; }
    // A control without a policy counts as fixed. weight() has no such null test, so call it only
    // after flexible() returned true.
    bool flexible(ResizePolicy* p) const {
        return p && (vertical ? p->getResizeTypeV() : p->getResizeTypeH()) == ResizeSetable::kFlexible;
    }
    bool crossFlexible(ResizePolicy* p) const {
        return p && (vertical ? p->getResizeTypeH() : p->getResizeTypeV()) == ResizeSetable::kFlexible;
    }
    float weight(ResizePolicy* p) const { return vertical ? p->getWeightV() : p->getWeightH(); }
};

// Sets positions along the stack and, across it, either stretches or aligns each shown child;
// sizes along the stack are only read. With a rectangle at y 10, margin 5, spacing 4 and heights
// 20 and 30, the children land at 15 and 39 and the result is 69 + 5 = 74. With no shown child the
// result is just the margin and not a coordinate, so callers check the shown count first.
float place(const Axis& axis, OX_ViewControl* first, const OX_Rect& rect, const Stack::Settings& s) {
    const float left = axis.crossPos(rect) + axis.crossMargin(s);
    const float inner = axis.crossSize(rect) - 2.0f * axis.crossMargin(s);
    float at = axis.pos(rect) + axis.margin(s);
    float end = 0;
    for (OX_ViewControl* c = first; c; c = nextControlOf(c)) {
        if (!c->isShown(true)) continue;
        OX_Rect& r = *c->getRect();
        // Kept before the first write, because the parts of a plain control are shifted by the
        // difference between old and new place.
        const vec2 was{r.x, r.y};
        axis.pos(r) = at;
        if (axis.crossFlexible(resizePolicyOf(c))) {
            axis.crossPos(r) = left;
            axis.crossSize(r) = inner;
        } else if (s.align == Spacer::kAlignMin) {
            axis.crossPos(r) = left;
        } else if (s.align == Spacer::kAlignMax) {
            axis.crossPos(r) = left + inner - axis.crossSize(r);
        } else {
            axis.crossPos(r) = left + std::round((inner - axis.crossSize(r)) * 0.5f);
        }
        // Taken before the spacing is added, so no gap follows the last child in the returned end.
        end = at + axis.size(r);
        // A nested container lays itself out at its new place in this redraw;
        // the parts of a plain control (a button's caption) move with it.
        if (auto* nested = dynamic_cast<Base*>(c))
            nested->invalidateLayoutTree();
        else if (OX_ViewControl* part = c->getFirstChildControl(); part && (r.x != was.x || r.y != was.y))
            part->setPosition(true, false, r.x - was.x, r.y - was.y);
        at += axis.size(r) + s.spacing;
    }
    return end + axis.margin(s);
}

// Sizes the flexible children along the stack, then calls place(). The first pass sums the fixed
// sizes and the weights, the second hands out the room. The old sizes of flexible children are not
// read, so each run shares the room afresh. `shown` must be the number of shown children from
// `first`, as it sets how many gaps are subtracted.
float distribute(const Axis& axis, OX_ViewControl* first, int32_t shown, const OX_Rect& rect,
                 const Stack::Settings& s) {
    // For example, size 200 with three shown children, spacing 5 and margin 10 leaves 200 - (10 +
    // 20) = 170.
    const float available = axis.size(rect) - (static_cast<float>(shown - 1) * s.spacing + 2.0f * axis.margin(s));
    float fixedSum = 0, weightSum = 0, largest = 0;
    int32_t flexibleCount = 0;
    OX_ViewControl* largestChild = nullptr;
    for (OX_ViewControl* c = first; c; c = nextControlOf(c)) {
        if (!c->isShown(true)) continue;
        ResizePolicy* p = resizePolicyOf(c);
        if (axis.flexible(p)) {
            const float w = axis.weight(p);
            ++flexibleCount;
            weightSum += w;
            // With >= the last of several equal weights wins and later receives the rounding rest.
            // A negative weight is never chosen, so largestChild can stay null.
            if (w >= largest) {
                largest = w;
                largestChild = c;
            }
        } else {
            fixedSum += axis.size(*c->getRect());
        }
    }
    if (flexibleCount > 0) {
        // Weights set by code outside 1..1000 may sum to 0 (or to nothing
        // finite): the flexible children then share the room equally.
        const bool equalShares = !(weightSum != 0.0f) || !std::isfinite(weightSum);
        // Makes unit the plain quotient of room and count: 90 for four children gives 22.5 each,
        // floored to 22, and the rest of 2 goes to the last one.
        if (equalShares) weightSum = 100.0f * static_cast<float>(flexibleCount);
        float remaining = available - fixedSum;
        // The room per 100 of weight. With 120 left and weights 100 and 200, unit is 40 and the
        // sizes become 40 and 80.
        const float unit = remaining / (weightSum / 100.0f);
        OX_ViewControl* last = nullptr;
        for (OX_ViewControl* c = first; c; c = nextControlOf(c)) {
            if (!c->isShown(true)) continue;
            ResizePolicy* p = resizePolicyOf(c);
            if (!axis.flexible(p)) continue;
            const float w = equalShares ? 100.0f : axis.weight(p);
            const float size = std::floor(w / 100.0f * unit);
            axis.size(*c->getRect()) = size;
            remaining -= size;
            last = c;
        }
        // Flooring leaves a few units over, which one child takes so that the row ends at the
        // margin: 100 shared by three equal weights gives 33, 33 and 34. With equal shares the
        // weights mean nothing, so the last flexible child takes the rest instead of the heaviest.
        OX_ViewControl* takesRest = equalShares || !largestChild ? last : largestChild;
        if (takesRest) axis.size(*takesRest->getRect()) += std::round(remaining);
    }
    return place(axis, first, rect, s);
}

}  // namespace

const char Stack::kTypeName[] = "Layout-Stack";

Stack::Stack(OX_ViewMan* owner, const OX_Rect& rect) : Base(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &Stack::create;
    initControl(0, 0, nullptr, 0, nullptr, 2, kContainerColours, 1, kContainerGraphics, false);
}

Stack::~Stack() = default;

OX_ViewControl* Stack::create(OX_ViewMan* owner, const OX_Rect& rect) { return new Stack(owner, rect); }

int32_t Stack::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // The alignment's default is its constructed value (center), so a stack
    // saved with align min reads back as min.
    const OX_PropertyDescriptor own[] = {
        intRow("orientation", &orientation, kOrientationNames, 0, 1, 0, 1),
        intRow("align (non orientation)", &settings.align, kAlignNames, 0, 2, 1, 1),
        floatRow("spacing", &settings.spacing, 0, 99, 0, 1),
        floatRow("margin H", &settings.marginH, 0, 99, 0, 1),
        floatRow("margin V", &settings.marginV, 0, 99, 0, 1),
    };
    // The 5 must equal the number of rows in own; with the resize rows the result is 9.
    return appendResizeProperties(out, 0, own, 5);
}

void Stack::draw(OX_Context* context) { drawBackgroundAndBorder(context); }

// Without shown children the bounds stay as they are, even with sizeToContent. Past that test the
// count is at least 1, which distribute() needs for its gap count.
void Stack::arrange(OX_Context*, const OX_Rect&) {
    const int32_t shown = countVisibleChildren();
    if (shown == 0) return;
    OX_ViewControl* first = firstControlOf(this);
    if (orientation == kVertical) {
        const float end = distributeVertical(first, shown, bounds, settings);
        // Changed only after placing, because distribute() reads the same bounds by reference.
        // Subtracting the start turns the end coordinate into an extent that includes both
        // margins.
        if (sizeToContent) bounds.h = end - bounds.y;
    } else {
        const float end = distributeHorizontal(first, shown, bounds, settings);
        if (sizeToContent) bounds.w = end - bounds.x;
    }
}

// Sizes along the stack stay, but children that stretch across it take the new inner width or
// height. Nested containers are marked by place() and arrange themselves when drawn, instead of
// being repositioned here.
void Stack::reposition() {
    if (countVisibleChildren() == 0) return;
    if (orientation == kVertical)
        placeVertical(firstControlOf(this), bounds, settings);
    else
        placeHorizontal(firstControlOf(this), bounds, settings);
}

// These four statics are the entry points for code outside this file, since Axis is local to it;
// Axis{true} selects the vertical reading.
float Stack::distributeVertical(OX_ViewControl* first, int32_t shown, const OX_Rect& rect, const Settings& s) {
    return distribute(Axis{true}, first, shown, rect, s);
}

float Stack::distributeHorizontal(OX_ViewControl* first, int32_t shown, const OX_Rect& rect, const Settings& s) {
    return distribute(Axis{false}, first, shown, rect, s);
}

float Stack::placeVertical(OX_ViewControl* first, const OX_Rect& rect, const Settings& s) {
    return place(Axis{true}, first, rect, s);
}

float Stack::placeHorizontal(OX_ViewControl* first, const OX_Rect& rect, const Settings& s) {
    return place(Axis{false}, first, rect, s);
}

}  // namespace OX_Layout

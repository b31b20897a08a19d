// The container base, the resize policy, the spacer and the column
// distribution (see OX_Layout.h).
#include "OX_View/OX_Layout.h"

#include <algorithm>
#include <cmath>

#include "OX_View/OX_LayoutInPaint.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"

namespace OX_Layout {

// The empty last entry is required: writeProperties() counts the names up to it. A name's position
// is the stored value, so reordering the entries changes what saved numbers mean.
const OX_String32 kAlignNames[4] = {"min", "center", "max", ""};
const OX_String32 kResizeTypeNames[3] = {"Fixed", "Flexible", ""};
// Has no empty end entry, so users need the count. The order matches drawBackgroundAndBorder(),
// where colour 0 fills and colour 1 outlines.
const OX_String32 kContainerColours[2] = {"Background", "Border"};
const OX_String32 kContainerGraphics[1] = {"Background"};

namespace {
constexpr int32_t kCmdCreateControl = 1;
// pushEditUndo kinds that change the container's place or membership.
constexpr int32_t kUndoResize = 0, kUndoMove = 1, kUndoDelete = 4;

const OX_String32 kSpacerColours[] = {"Background", "Line"};
}  // namespace

// ---------------------------------------------------------------------------
// Resize policy

int32_t ResizeSetable::getResizeProperties(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // The rows point into this object, so they may be used only while it lives.
    out[0] = intRow("Resize Type H", &resizeTypeH, kResizeTypeNames, 0, 1, 0, 1);
    out[1] = intRow("Resize Type V", &resizeTypeV, kResizeTypeNames, 0, 1, 0, 1);
    out[2] = floatRow("Weight H", &weightH, 1, 1000, 100, 1);
    out[3] = floatRow("Weight V", &weightV, 1, 1000, 100, 1);
    return kNumResizeProperties;
}

int32_t ResizeSetable::appendResizeProperties(OX_PropertyDescriptor* out, int32_t start,
                                              const OX_PropertyDescriptor* own, int32_t ownCount) {
    // Puts the class's own rows first and the resize rows behind them, and returns the index after
    // the last. For a spacer, start 0 and two own rows fill 0 and 1, and the resize rows follow
    // from 2. The caller's array needs room for both groups.
    for (int32_t i = 0; i < ownCount; ++i) out[start + i] = own[i];
    return start + ownCount + getResizeProperties(out + start + ownCount);
}

// Gives null for a control without a resize policy, and for a null control, so callers must check
// the result.
ResizePolicy* resizePolicyOf(OX_ViewControl* control) { return dynamic_cast<ResizePolicy*>(control); }

// ---------------------------------------------------------------------------
// Child walks

OX_ViewControl* nextControlOf(OX_Tree* node) {
    // A sibling that is no control gives null just as the end of the list does, so walks built on
    // this function stop there.
    return node ? dynamic_cast<OX_ViewControl*>(node->getNext()) : nullptr;
}

OX_ViewControl* firstControlOf(OX_ViewControl* parent) {
    return parent ? dynamic_cast<OX_ViewControl*>(parent->getFirstChild()) : nullptr;
}

// ---------------------------------------------------------------------------
// Container base

Base::Base(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    // The container flag also keeps initControl from looking up default graphics.
    container = true;
}

Base::~Base() = default;

void Base::addChild(OX_Tree* node) {
    // Marks this container and the nested ones already in it. The new node isn't linked yet, so
    // its own flag isn't touched.
    invalidateLayoutTree();
    OX_ViewControl::addChild(node);
}

bool Base::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) {
    if (tag == kEditMenuTag && index != 0 && entry) {
        const auto* row = static_cast<const OX_ViewMan::MenuEntry*>(entry);
        // The low 16 bits hold the command and the upper ones its argument, hence the mask.
        // Marking before the base class acts is enough, because the flag is read only at the next
        // draw.
        if ((row->id & 0xffff) == kCmdCreateControl) invalidateLayoutTree();
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entry);
}

void Base::drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay, bool withSiblings) {
    // Only edit mode lays out on every redraw: the other edit flags (locks,
    // hidden, selection) say nothing about the children having moved.
    if (context && isShown(true) && (needsLayout || (editFlags & kEditMode))) {
        // What the layout moves is drawn by this paint after it: inside the
        // paint's area the moves need no second paint (opening the preset
        // browser painted most of it twice). In edit mode controls may have
        // been drawn already, and every move is marked; so is every move in
        // an offscreen buffer, whose area need not be the paint's.
        OX_Rect area{};
        if (!(editFlags & kEditMode) && !isInEditMode() && viewMan && context == viewMan->getContext()) {
            const OX_Rect clip = context->getClipRect();
            // Intersects the dirty area with the clip. Dirty 0, 0, 100 x 50 and clip 60, 20, 100 x
            // 100 give corners 60, 20 and 100, 50, so the area is 60, 20, 40 x 30. Without an
            // overlap the area keeps width 0.
            const float x0 = std::max(dirty.x, clip.x), y0 = std::max(dirty.y, clip.y);
            const float x1 = std::min(dirty.x + dirty.w, clip.x + clip.w);
            const float y1 = std::min(dirty.y + dirty.h, clip.y + clip.h);
            if (x1 > x0 && y1 > y0) area = OX_Rect{x0, y0, x1 - x0, y1 - y0};
        }
        // Must live until layout() has returned, since it covers the moves made there. A null view
        // manager stands for the cases in which no area was worked out.
        const OX_LayoutInPaint::Scope scope(area.w > 0 ? viewMan : nullptr, area);
        layout(context, dirty);
    }
    // Drawing comes after the layout so that the children appear at their new places. A hidden
    // container skips the layout but keeps needsLayout, and catches up when it is next shown.
    OX_ViewControl::drawTree(context, dirty, drawSelf, drawOverlay, withSiblings);
}

// Keeps the layout's decision apart from the control's own hidden state: both must allow showing,
// and a layout that brings a column back doesn't reveal a control hidden for another reason.
bool Base::isShown(bool respectHidden) { return layoutVisible && OX_ViewControl::isShown(respectHidden); }

void Base::pushEditUndo(const char* undoName, int32_t kind, bool withChildren, bool withSiblings) {
    if (kind == kUndoResize || kind == kUndoMove || kind == kUndoDelete) invalidateLayoutTree();
    OX_ViewControl::pushEditUndo(undoName, kind, withChildren, withSiblings);
}

bool Base::layout(OX_Context* context, const OX_Rect& clip) {
    // Goes from the inside out: nested layouters finish before this container arranges its
    // children. They run whether or not their own flag is set.
    for (OX_ViewControl* c = firstControlOf(this); c; c = nextControlOf(c))
        if (auto* nested = dynamic_cast<ILayouter*>(c)) nested->layout(context, clip);
    arrange(context, clip);
    // Cleared last, so a mark set on this container while arrange() runs is dropped too and
    // doesn't cause another layout at the next draw.
    needsLayout = false;
    return true;
}

std::vector<OX_ViewControl*> Base::collectChildren() {
    std::vector<OX_ViewControl*> out;
    // Includes hidden children, in sibling order. The copy lets a caller go on iterating even if
    // the child list changes meanwhile; the pointers remain unowned.
    for (OX_ViewControl* c = firstControlOf(this); c; c = nextControlOf(c)) out.push_back(c);
    return out;
}

void Base::invalidateLayoutTree() {
    needsLayout = true;
    // Marks downwards only: the parent isn't told, and a container that sits inside a plain
    // control isn't reached.
    for (OX_ViewControl* c = firstControlOf(this); c; c = nextControlOf(c))
        if (auto* nested = dynamic_cast<Base*>(c)) nested->invalidateLayoutTree();
}

int32_t Base::countVisibleChildren() {
    int32_t n = 0;
    // The virtual isShown() also takes in layoutVisible, so a nested container that the layout has
    // hidden isn't counted.
    for (OX_ViewControl* c = firstControlOf(this); c; c = nextControlOf(c))
        if (c->isShown(true)) ++n;
    return n;
}

OX_ViewControl* Base::hitSelf(const vec2* point, bool relative, OX_ViewControl* best) {
    OX_ViewControl* hit = OX_ViewControl::hitSelf(point, relative, best);
    // Outside edit mode the container's own area can't be hit, while hits on its children pass
    // through. In edit mode it can be picked like other controls.
    return hit == this && !isInEditMode() ? nullptr : hit;
}

void Base::drawBackgroundAndBorder(OX_Context* context) {
    if (!context) return;
    // Drawn from back to front: graphic, fill colour, outline. An opaque fill therefore covers the
    // graphic, and a missing part is simply skipped.
    if (OX_Graphic* g = getGraphic(0)) g->drawScaled(context, bounds, 1.0f);
    if (OX_Colour* c = getColour(0)) {
        context->setColour(c);
        context->fillRect(bounds);
    }
    if (OX_Colour* c = getColour(1)) {
        context->setColour(c);
        context->strokeRect(bounds, 2.0f);
    }
}

// ---------------------------------------------------------------------------
// Spacer

const char Spacer::kTypeName[] = "Layout-Spacer";

Spacer::Spacer(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    // Stores the function that creates another control of this type, so code holding only a
    // control pointer can make a new spacer.
    factory = &Spacer::create;
    initControl(0, 0, nullptr, 0, nullptr, 2, kSpacerColours, 0, nullptr, false);
    // A spacer starts without background, whatever "defaultBackground" says.
    colours[0] = nullptr;
}

Spacer::~Spacer() = default;

OX_ViewControl* Spacer::create(OX_ViewMan* owner, const OX_Rect& rect) { return new Spacer(owner, rect); }

int32_t Spacer::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    // The array may be local, because its rows are copied to the output and their value pointers
    // lead to the spacer's fields, not into the array.
    const OX_PropertyDescriptor own[] = {
        OX_PropertyRows::floatRow("Line Size", &lineSize, 0, 999, 1, 1),
        OX_PropertyRows::intRow("Line Align", &lineAlign, kAlignNames, 0, 2, 1, 1),
    };
    return appendResizeProperties(out, 0, own, 2);
}

void Spacer::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect& r = bounds;
    if (OX_Colour* background = getColour(0)) {
        context->setColour(background);
        context->fillRect(r);
    }
    OX_Colour* line = getColour(1);
    if (!line) return;
    context->setColour(line);
    const float half = lineSize * 0.5f;
    // The shape picks the direction: wider than high gives a horizontal line, while a square or a
    // tall spacer gives a vertical one.
    if (r.w > r.h) {
        // Half the line size keeps a line at the edge inside the bounds. With y 10, height 20 and
        // line size 4, the line's middle lies at 12 for min, 20 for center and 28 for max.
        const float y = lineAlign == kAlignMin ? r.y + half : lineAlign == kAlignMax ? r.y + r.h - half : r.y + r.h * 0.5f;
        context->drawLine(vec2{r.x, y}, vec2{r.x + r.w, y}, lineSize);
    } else {
        const float x = lineAlign == kAlignMin ? r.x + half : lineAlign == kAlignMax ? r.x + r.w - half : r.x + r.w * 0.5f;
        context->drawLine(vec2{x, r.y}, vec2{x, r.y + r.h}, lineSize);
    }
}

OX_ViewControl* Spacer::hitSelf(const vec2* point, bool relative, OX_ViewControl* best) {
    OX_ViewControl* hit = OX_ViewControl::hitSelf(point, relative, best);
    // Same rule as for containers: a spacer can be picked in edit mode only.
    return hit == this && !isInEditMode() ? nullptr : hit;
}

// ---------------------------------------------------------------------------
// Column distribution

void distributeColumns(const ColumnSettings& s, const std::vector<std::pair<int32_t, Base*>>& columns,
                       const OX_Rect& rect) {
    int32_t total = 0;
    for (const auto& column : columns) total += column.first;
    // Avoids a division by zero. If every span is 0 the function leaves here, so the columns keep
    // their earlier visibility and place.
    if (columns.empty() || total == 0) return;
    // Width of one span unit after margins and gaps. With width 340, margin 10, spacing 10 and
    // spans 1 and 2, total is 3 and the unit is (340 - (20 + 20)) / 3 = 100.
    const float unit =
        (rect.w - (static_cast<float>(total - 1) * s.spacing + 2.0f * s.marginH)) / static_cast<float>(total);
    float x = rect.x + s.marginH;
    for (const auto& [span, column] : columns) {
        if (!column) continue;
        if (span == 0) {
            // Span 0 hides the column. It adds nothing to total and doesn't move x, so no gap is
            // left for it; its old rectangle stays as it was.
            column->setLayoutVisible(false);
            continue;
        }
        column->setLayoutVisible(true);
        // The column's size is about to change, so its contents need a new layout. It runs when
        // the column is next drawn, even if the column was laid out earlier in the same pass.
        column->invalidateLayoutTree();
        const float spanF = static_cast<float>(span);
        // A wide column also takes the gaps it spans: with unit 100 and spacing 10, span 1 gives
        // 100 and span 2 gives 210. From x 10 the second column starts at 120 and ends at 330,
        // just at the right margin. Rounding down leaves any fraction unused at the right instead
        // of running over the margin.
        const float width = std::floor((spanF - 1.0f) * s.spacing + spanF * unit);
        OX_Rect* r = column->getRect();
        r->x = x;
        r->y = rect.y + s.marginV;
        r->w = width;
        r->h = rect.h - 2.0f * s.marginV;
        x += width + s.spacing;
    }
}

}  // namespace OX_Layout

/*
 * Breaks a list of child controls into lines of equal height and sets the container's own height
 * to the lines used. arrange() walks the siblings line by line: placeLine() or placePairLine()
 * first measures how many fit, then places them with lineStart() and itemTop() and hands back the
 * child that opens the next line. reposition() measures nothing; it shifts the present arrangement
 * as a block, so it relies on an earlier arrange(). Child rectangles are written in place through
 * getRect().
 */
#include "OX_View/OX_LayoutLineFlow.h"

#include <cmath>

#include "OX_View/OX_PropertyRows.h"

namespace OX_Layout {

namespace {
// Indexed by lineFlowMode, so the order must follow kModeNone and kModePairs.
const OX_String32 kModeNames[] = {"none", "pairs", ""};
}  // namespace

const char LineFlow::kTypeName[] = "Layout-LineFlow";

LineFlow::LineFlow(OX_ViewMan* owner, const OX_Rect& rect) : Base(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &LineFlow::create;
    initControl(0, 0, nullptr, 0, nullptr, 2, kContainerColours, 1, kContainerGraphics, false);
}

LineFlow::~LineFlow() = default;

OX_ViewControl* LineFlow::create(OX_ViewMan* owner, const OX_Rect& rect) { return new LineFlow(owner, rect); }

int32_t LineFlow::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // The alignments' defaults are their constructed values (center), so a
    // line flow saved with either set to min reads back as min.
    const OX_PropertyDescriptor own[] = {
        floatRow("line height", &lineHeight, 0, 999, 16, 1),
        intRow("align line", &alignLine, kAlignNames, 0, 2, 1, 1),
        intRow("align item (V)", &alignItem, kAlignNames, 0, 2, 1, 1),
        floatRow("item spacing", &itemSpacing, 0, 99, 0, 1),
        floatRow("margin H", &marginH, 0, 99, 0, 1),
        floatRow("margin V", &marginV, 0, 99, 0, 1),
        intRow("line flow mode", &lineFlowMode, kModeNames, 0, 1, 0, 1),
    };
    // The 7 must equal the number of rows in own. With the four resize rows the call returns 11,
    // and out needs room for that many.
    return appendResizeProperties(out, 0, own, 7);
}

void LineFlow::draw(OX_Context* context) { drawBackgroundAndBorder(context); }

// With nothing shown, or a width below 1 or not a number, the height collapses to 0 and the
// children stay where they are. Otherwise each pass consumes one line: three lines of height 16
// give bounds.h = 48.
void LineFlow::arrange(OX_Context*, const OX_Rect&) {
    if (countVisibleChildren() == 0 || !(bounds.w >= 1.0f)) {
        bounds.h = 0;
        return;
    }
    float y = bounds.y;
    OX_ViewControl* c = firstControlOf(this);
    while (c) {
        c = lineFlowMode == kModePairs ? placePairLine(c, y) : placeLine(c, y);
        y += lineHeight;
    }
    bounds.h = y - bounds.y;
}

// The used width includes the spacing between items but none after the last. Centering rounds to
// whole units: a width of 200 with 151 used gives 24.5, so the line starts 25 to the right of
// bounds.x.
float LineFlow::lineStart(float used) const {
    if (alignLine == Spacer::kAlignMin) return bounds.x;
    if (alignLine == Spacer::kAlignMax) return bounds.x + bounds.w - used;
    return bounds.x + std::round((bounds.w - used) * 0.5f);
}

float LineFlow::itemTop(float y, float height) const {
    if (alignItem == Spacer::kAlignMin) return y;
    if (alignItem == Spacer::kAlignMax) return y + lineHeight - height;
    return y + std::round((lineHeight - height) * 0.5f);
}

// Two passes over the same children, because the aligned start depends on the total width. With
// width 100, spacing 4 and children of 40, 30 and 30, the sums run 40, 74, 108; the third child
// opens the next line and, centered, the first two start at 13 and 57.
OX_ViewControl* LineFlow::placeLine(OX_ViewControl* first, float y) {
    // Measure: the line ends before the first shown child that does not fit.
    // A child wider than the whole line still takes a line of its own, so
    // the arrangement always makes progress.
    float used = 0;
    int32_t taken = 0;
    OX_ViewControl* next = nullptr;
    for (OX_ViewControl* c = first; c; c = nextControlOf(c)) {
        if (!c->isShown(true)) continue;
        const float w = c->getRect()->w;
        const float candidate = taken == 0 ? w : used + itemSpacing + w;
        if (candidate > bounds.w && taken > 0) {
            next = c;
            break;
        }
        used = candidate;
        ++taken;
        if (candidate > bounds.w) {
            next = nextControlOf(c);
            break;
        }
    }
    float x = lineStart(used);
    for (OX_ViewControl* c = first; c && c != next; c = nextControlOf(c)) {
        if (!c->isShown(true)) continue;
        OX_Rect* r = c->getRect();
        r->x = x;
        r->y = itemTop(y, r->h);
        x += r->w + itemSpacing;
        // The nested container's children still sit at their old places; marking it makes it
        // arrange them inside its new bounds when it is drawn.
        if (auto* nested = dynamic_cast<Base*>(c)) nested->invalidateLayoutTree();
    }
    return next;
}

OX_ViewControl* LineFlow::placePairLine(OX_ViewControl* first, float y) {
    // Measure by pairs (a child and its next sibling). A pair whose first
    // child is hidden is skipped, by the measuring and the placing alike; an
    // unpaired last child is left where it is.
    float used = 0;
    int32_t taken = 0;
    OX_ViewControl* next = nullptr;
    OX_ViewControl* end = nullptr;  // first child not placed on this line
    for (OX_ViewControl* c = first; c;) {
        OX_ViewControl* partner = nextControlOf(c);
        if (!partner) {
            // next stays null here, which ends the loop in arrange(); returning the unpaired child
            // would bring it back as first forever.
            end = c;
            break;
        }
        OX_ViewControl* after = nextControlOf(partner);
        if (c->isShown(true)) {
            // Only the first child's visibility is tested; the partner's width counts even when it
            // is hidden.
            const float w = c->getRect()->w + partner->getRect()->w;
            const float candidate = taken == 0 ? w : used + itemSpacing + w;
            if (candidate > bounds.w && taken > 0) {
                next = end = c;
                break;
            }
            used = candidate;
            ++taken;
            if (candidate > bounds.w) {
                next = end = after;
                break;
            }
        }
        c = after;
    }
    float x = lineStart(used);
    for (OX_ViewControl* c = first; c && c != end;) {
        OX_ViewControl* partner = nextControlOf(c);
        if (!partner) break;
        if (c->isShown(true)) {
            OX_Rect* a = c->getRect();
            OX_Rect* b = partner->getRect();
            a->x = x;
            a->y = itemTop(y, a->h);
            b->x = x + a->w;
            b->y = itemTop(y, b->h);
            x += a->w + b->w + itemSpacing;
        }
        c = nextControlOf(partner);
    }
    return next;
}

void LineFlow::reposition() {
    OX_ViewControl* first = firstControlOf(this);
    if (!first) return;
    // Both offsets are taken before the loop, since it moves the first child too.
    const float dx = bounds.x + marginH - first->getRect()->x;
    const float dy = bounds.y + marginV - first->getRect()->y;
    for (OX_ViewControl* c = first; c; c = nextControlOf(c)) {
        c->getRect()->x += dx;
        c->getRect()->y += dy;
        // Must follow the move above, because the nested layouter works from its own new bounds.
        if (auto* nested = dynamic_cast<ILayouter*>(c)) nested->reposition();
    }
}

}  // namespace OX_Layout

// Dirty regions, overlays and painting. Controls report changed rectangles;
// at most eight regions are kept, merged by a simple area rule, and each
// paint pass draws the control tree and then the overlays into each region.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/OX_LayoutInPaint.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/graphics/OX_Context.h"

namespace {

float area(const OX_Rect& r) { return r.w * r.h; }
// A slot with less than one square unit of area counts as free. invalidateFrom drops rectangles
// under one unit wide or high before storing them, so a stored region can't be taken for a free
// slot.
bool isEmptyRegion(const OX_Rect& r) { return r.w * r.h < 1.0f; }

OX_Rect unionOf(const OX_Rect& a, const OX_Rect& b) {
    OX_Rect u = a;
    u.unite(b);
    return u;
}

bool overlaps(const OX_Rect& a, const OX_Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Rectangles that don't meet give a zero width or height instead of a negative one, so callers can
// simply test the size.
OX_Rect intersect(const OX_Rect& a, const OX_Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return OX_Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The innermost layout-in-paint scope of this thread (paints run on the
// main thread; an invalidation from any other is never dropped).
thread_local const OX_ViewMan* gPaintingViewMan = nullptr;
thread_local OX_Rect gPaintedArea{};

}  // namespace

// The enclosing scope's values are kept in the object itself, so scopes nest: the destructor puts
// them back and an outer paint goes on absorbing its own area. Scopes must therefore end in
// reverse order, on the thread that began them.
OX_LayoutInPaint::Scope::Scope(const OX_ViewMan* viewMan, const OX_Rect& area)
    : savedViewMan(gPaintingViewMan), savedArea(gPaintedArea) {
    gPaintingViewMan = viewMan;
    gPaintedArea = area;
}

OX_LayoutInPaint::Scope::~Scope() {
    gPaintingViewMan = savedViewMan;
    gPaintedArea = savedArea;
}

// Outside a scope the thread's view manager is null, so nothing is absorbed. Inside one, a
// rectangle is dropped if it belongs to the view manager being painted and lies within the painted
// area.
bool OX_LayoutInPaint::absorbs(const OX_ViewMan* viewMan, const OX_Rect& rect) {
    return viewMan && viewMan == gPaintingViewMan && gPaintedArea.w > 0 && gPaintedArea.h > 0 &&
           gPaintedArea.holds(rect);
}

// ---------------------------------------------------------------------------
// Invalidation

void OX_ViewMan::invalidateRect(const OX_Rect* rect) {
    // A null rectangle stands for the whole root, so without a root there is nothing to
    // invalidate.
    if (!rect && !rootControl) return;
    invalidateFrom(rect ? *rect : *rootControl->getRect());
}

// Fits rect into the slots by comparing areas: a is the new rectangle, b a kept region, c their
// union. A merge empties the region's slot and starts over with the larger union, which may now
// meet regions checked earlier. Each restart empties an occupied slot, so the loop ends.
void OX_ViewMan::invalidateFrom(OX_Rect rect) {
    if (!dirtyRegions[0]) return;  // torn down
    if (OX_LayoutInPaint::absorbs(this, rect)) return;
    // "Invalidate again from step 1" is this loop.
    for (;;) {
        if (rootControl) rect = intersect(rect, *rootControl->getRect());
        if (rect.w < 1.0f || rect.h < 1.0f) return;
        if (!hasDirtyRegions) {
            *dirtyRegions[0] = rect;
            hasDirtyRegions = true;
            return;
        }
        const float a = area(rect);
        int32_t freeSlot = -1, best = -1;
        float bestGrowth = 0;
        bool restart = false;
        for (int32_t i = 0; i < kDirtyRegions; ++i) {
            OX_Rect& region = *dirtyRegions[i];
            if (isEmptyRegion(region)) {
                if (freeSlot < 0) freeSlot = i;
                continue;
            }
            const float b = area(region);
            const OX_Rect u = unionOf(region, rect);
            const float c = area(u);
            if (c == b) return;  // inside a region already
            // Region 0,0,10,10 and rect 5,0,10,10 have a union of 15 by 10: 150 is below 100 + 100
            // even with an allowance of zero, so they merge.
            if (c == a || c < a + b + kMergeAllowance) {
                // The region lies inside the new rectangle, or both are close:
                // take the union in its place and start over.
                region = OX_Rect{};
                rect = u;
                restart = true;
                break;
            }
            if (best < 0 || c - b < bestGrowth) {
                best = i;
                bestGrowth = c - b;
            }
        }
        if (restart) continue;
        if (best >= 0 && bestGrowth <= a) {
            rect = unionOf(*dirtyRegions[best], rect);
            *dirtyRegions[best] = OX_Rect{};
            continue;
        }
        // The rectangle stays apart from the kept regions and takes the first free slot. With none
        // free, the region that grows least takes it in, and the space between them gets painted
        // too.
        if (freeSlot >= 0)
            *dirtyRegions[freeSlot] = rect;
        else if (best >= 0)
            dirtyRegions[best]->unite(rect);
        return;
    }
}

// A dry run of invalidateFrom: true if that call would return without touching a slot. It repeats
// the same tests in the same order, so a change to the merge rule must be made in both places.
bool OX_ViewMan::invalidationChangesNothing(const OX_Rect& given) const {
    if (!dirtyRegions[0] || OX_LayoutInPaint::absorbs(this, given)) return true;
    // invalidateFrom's first pass, up to its first decision.
    const OX_Rect rect = rootControl ? intersect(given, *rootControl->getRect()) : given;
    if (rect.w < 1.0f || rect.h < 1.0f) return true;
    if (!hasDirtyRegions) return false;
    const float a = area(rect);
    for (int32_t i = 0; i < kDirtyRegions; ++i) {
        const OX_Rect& region = *dirtyRegions[i];
        if (isEmptyRegion(region)) continue;
        const float b = area(region);
        const float c = area(unionOf(region, rect));
        if (c == b) return true;
        if (c == a || c < a + b + kMergeAllowance) return false;
    }
    return false;
}

// A bad index or a torn down slot gives a reference to a shared empty rectangle, so the caller
// needs no null test.
const OX_Rect& OX_ViewMan::getDirtyRegion(int32_t index) const {
    static const OX_Rect none{};
    if (index < 0 || index >= kDirtyRegions || !dirtyRegions[index]) return none;
    return *dirtyRegions[index];
}

// ---------------------------------------------------------------------------
// Painting

void OX_ViewMan::drawRegion(const OX_Rect* rect) {
    OX_Context* context = getContext();
    if (!context) return;
    if (firstDraw) OX_STD::print("time since ViewMan started %f", secondsSince(impl->created));
    const char* antialias = getPreferenceValue("AllViews", "Text Antialiasing", 0);
    // A missing preference counts as YES; a stored value other than YES turns antialiasing off.
    context->setTextAntialias(!antialias || std::strcmp(antialias, "YES") == 0);
    context->beginDraw(nullptr);
    if (rect) {
        paintRect(context, *rect);
    } else if (dirtyRegions[0]) {
        int32_t index = regionCursor;
        for (int32_t k = 0; k < kDirtyRegions; ++k) {
            OX_Rect& region = *dirtyRegions[index];
            // The slot is copied and emptied before painting, so a region invalidated by the
            // drawing itself is not wiped out afterwards.
            const OX_Rect taken = region;
            region = OX_Rect{};
            index = (index + 1) % kDirtyRegions;
            if (!isEmptyRegion(taken)) paintRect(context, taken);
        }
        regionCursor = index;
    }
    context->endDraw(nullptr);
    if (firstDraw) {
        OX_STD::print("first draw time since ViewMan started %f", secondsSince(impl->created));
        firstDraw = false;
    }
}

void OX_ViewMan::drawControl() {
    if (rootControl) drawRegion(rootControl->getRect());
}

// Clips to exactly the given part. Growing it by a margin, as paintRect does for whole rectangles,
// would draw into the excluded rectangle.
void OX_ViewMan::paintPart(OX_Context* context, const OX_Rect& part) {
    if (part.w <= 0 || part.h <= 0) return;
    context->saveState();
    context->setClipRect(part);
    if (rootControl) rootControl->drawTree(context, part, true, true, true);
    OX_ViewControl* hits[kMaxOverlays];
    int32_t count = 0;
    collectIntersectingOverlays(part, hits, count);
    for (int32_t i = 0; i < count; ++i) hits[i]->drawTopLayer(context, part);
    drawValueReadout(context, part);
    context->restoreState();
}

void OX_ViewMan::paintRect(OX_Context* context, const OX_Rect& rect) {
    if (excludedRect.w > 0 && overlaps(excludedRect, rect)) {
        // Around the excluded rectangle, never into it: above, below, left, right.
        const float top = std::max(rect.y, excludedRect.y);
        const float bottom = std::min(rect.y + rect.h, excludedRect.y + excludedRect.h);
        // Rect 0,0,100,100 around excluded 20,30,40,50 gives 0,0,100,30 above, 0,80,100,20 below,
        // 0,30,20,50 left and 60,30,40,50 right. Where the excluded rectangle reaches past an
        // edge, that side's size turns negative, intersect makes it zero and paintPart skips it.
        paintPart(context, intersect(OX_Rect{rect.x, rect.y, rect.w, excludedRect.y - rect.y}, rect));
        paintPart(context, intersect(OX_Rect{rect.x, excludedRect.y + excludedRect.h, rect.w,
                                             rect.y + rect.h - (excludedRect.y + excludedRect.h)},
                                     rect));
        paintPart(context, intersect(OX_Rect{rect.x, top, excludedRect.x - rect.x, bottom - top}, rect));
        paintPart(context, intersect(OX_Rect{excludedRect.x + excludedRect.w, top,
                                             rect.x + rect.w - (excludedRect.x + excludedRect.w), bottom - top},
                                     rect));
        return;
    }
    // Whole device pixels, one pixel of margin, within the root.
    const float s = interfaceScale > 0 ? interfaceScale : 1.0f;
    // At scale 1.5, x 10 and width 20 cover device pixels 15 to 45; the margin makes that 14 to
    // 46, or about 9.33 to 30.67 in view units.
    float left = std::max(0.0f, std::floor(rect.x * s) - 1.0f);
    float topEdge = std::max(0.0f, std::floor(rect.y * s) - 1.0f);
    float right = std::ceil((rect.x + rect.w) * s) + 1.0f;
    float bottomEdge = std::ceil((rect.y + rect.h) * s) + 1.0f;
    if (rootControl) {
        const OX_Rect& root = *rootControl->getRect();
        right = std::min(right, (root.x + root.w) * s);
        bottomEdge = std::min(bottomEdge, (root.y + root.h) * s);
    }
    const OX_Rect grown{left / s, topEdge / s, (right - left) / s, (bottomEdge - topEdge) / s};
    if (grown.w <= 0 || grown.h <= 0) return;

    context->saveState();
    context->setClipRect(grown);
    OX_ViewControl* hits[kMaxOverlays];
    int32_t count = 0;
    collectIntersectingOverlays(grown, hits, count);
    bool covered = false;
    // One overlay covering the whole clip area makes drawing the control tree needless. The
    // overlays are still drawn in list order, so later ones end up on top, and the value readout
    // comes last.
    for (int32_t i = 0; i < count && !covered; ++i) covered = hits[i]->coversRect(grown);
    if (!covered && rootControl) rootControl->drawTree(context, grown, true, true, true);
    for (int32_t i = 0; i < count; ++i) hits[i]->drawTopLayer(context, grown);
    drawValueReadout(context, grown);
    context->restoreState();
}

// ---------------------------------------------------------------------------
// Overlays

void OX_ViewMan::collectIntersectingOverlays(const OX_Rect& rect, OX_ViewControl** out, int32_t& count) {
    count = 0;
    if (!overlays || overlayLockCount > 0) return;
    for (int32_t i = 0; i < kMaxOverlays && overlays[i]; ++i) {
        OX_ViewControl* overlay = overlays[i];
        OX_Rect r{};
        overlay->getOverlayRect(&r);
        if (overlaps(r, rect) || (overlay->getEditFlags() & OX_ViewControl::kEditMode)) out[count++] = overlay;
    }
}

bool OX_ViewMan::overlaysWantRedraw(const OX_Rect& rect) {
    OX_ViewControl* hits[kMaxOverlays];
    int32_t count = 0;
    collectIntersectingOverlays(rect, hits, count);
    for (int32_t i = 0; i < count; ++i)
        if (hits[i]->coversRect(rect)) return true;
    return false;
}

bool OX_ViewMan::isCoveredByOverlay(const OX_Rect* rect) {
    if (!rect || !overlays || !overlays[0]) return false;
    OX_ViewControl* hits[kMaxOverlays];
    int32_t count = 0;
    collectIntersectingOverlays(*rect, hits, count);
    for (int32_t i = 0; i < count; ++i)
        if (hits[i]->coversRectOpaquely(rect)) return true;
    return false;
}

void OX_ViewMan::setFrozenRect(const OX_Rect* rect) { frozenRect = rect ? *rect : OX_Rect{}; }

// Null resets the width to zero, which switches off the splitting in paintRect.
void OX_ViewMan::setExcludedRect(const OX_Rect* rect) { excludedRect = rect ? *rect : OX_Rect{}; }

void OX_ViewMan::addOverlay(OX_ViewControl* control, bool insert, bool flag) {
    if (!control) return;
    if (!overlays) {
        overlays = new OX_ViewControl*[kMaxOverlays]();
        overlayAux = new void*[kMaxOverlays]();
    }
    // Taking the control out first keeps it from being listed twice; adding it again moves it to
    // the place its current priority asks for.
    removeOverlay(control);
    bool inserted = false;
    if (insert) {
        int32_t at = -1;
        for (int32_t i = 0; i < kMaxOverlays; ++i) {
            // The control goes behind entries of equal priority: adding a 3 to 1, 3, 3, 5 puts it
            // at index 3, before the 5.
            if (!overlays[i] || overlays[i]->getHitPriority() > control->getHitPriority()) {
                at = i;
                break;
            }
        }
        if (at < 0) return;  // 128 entries of lower or equal priority: nothing changes
        for (int32_t i = kMaxOverlays - 1; i > at; --i) overlays[i] = overlays[i - 1];
        overlays[at] = control;
        inserted = true;
    }
    control->overlayListChanged(overlays, overlayAux, inserted, flag);
}

// Closes the gap and clears the last slot, because the scans stop at the first null. The control
// itself is not deleted.
bool OX_ViewMan::removeOverlay(OX_ViewControl* control) {
    const int32_t at = findOverlay(control);
    if (at < 0) return false;
    for (int32_t i = at; i < kMaxOverlays - 1; ++i) overlays[i] = overlays[i + 1];
    overlays[kMaxOverlays - 1] = nullptr;
    return true;
}

int32_t OX_ViewMan::findOverlay(OX_ViewControl* control) {
    if (!overlays || !control) return -1;
    for (int32_t i = 0; i < kMaxOverlays && overlays[i]; ++i)
        if (overlays[i] == control) return i;
    return -1;
}

OX_ViewControl* OX_ViewMan::getOverlay(int32_t index) const {
    if (!overlays || index < 0 || index >= kMaxOverlays) return nullptr;
    return overlays[index];
}

// Locks nest. The root is repainted when the count leaves or reaches zero: two locks and two
// unlocks paint at the first and the last call. A surplus unlock stays at zero and paints nothing.
void OX_ViewMan::lockOverlays(bool lock) {
    const int32_t before = overlayLockCount;
    overlayLockCount = lock ? overlayLockCount + 1 : std::max(0, overlayLockCount - 1);
    if ((before == 0) != (overlayLockCount == 0)) drawControl();
}

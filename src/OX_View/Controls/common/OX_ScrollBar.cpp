/*
 * Models scrolling along one axis: the owner supplies geometry and content length, and presses,
 * drags and wheel steps become a clamped position. The thumb rectangle is derived from that
 * position and rebuilt lazily, with layoutDirty marking it stale. Paging, drag scaling and the
 * scroll limit all use the usable length, which is the visible length less 3 units. A drag depends
 * on the press point and position stored by mouseDown, and activity display depends on the owner's
 * timer calls.
 */
#include "OX_View/Controls/common/OX_ScrollBar.h"

#include <algorithm>
#include <cmath>

#include "OX_View/Controls/common/OX_CapsuleRect.h"
#include "OX_View/graphics/OX_Context.h"

// Each list is indexed by the matching enum value, so the order of entries has to follow the
// enums.
const OX_String32 OX_ScrollBar::kOrientationNames[3] = {"Vertical", "Horizonal", ""};
const OX_String32 OX_ScrollBar::kVisibilityNames[4] = {"Always", "IfRequired", "OnScroll", ""};
const OX_String32 OX_ScrollBar::kPlacementNames[3] = {"NextToView", "Overlay", ""};
const OX_String32 OX_ScrollBar::kHandleStyleNames[3] = {"Square", "Rounded", ""};

void OX_ScrollBar::init(int32_t orient, int32_t visible, int32_t place, int32_t style) {
    // The clock is set aside because assigning a fresh object would clear it; everything else,
    // position and geometry included, returns to its defaults.
    ClockFunction clock = std::move(now);
    *this = OX_ScrollBar{};
    now = std::move(clock);
    orientation = orient;
    visibility = visible;
    placement = place;
    handleStyle = style;
}

void OX_ScrollBar::setGeometry(const OX_Rect& visible, const OX_Rect& bar, float stepSize) {
    step = stepSize;
    barRect = bar;
    visibleRect = visible;
    // The track is inset 2.5 units on each side, so a bar 15 wide gets a track 10 wide.
    trackRect = OX_Rect{bar.x + 2.5f, bar.y + 2.5f, bar.w - 5.0f, bar.h - 5.0f};
    layoutDirty = true;
}

// ---------------------------------------------------------------------------
// Derived quantities

bool OX_ScrollBar::isScrollable() const {
    // Without a positive step or a usable length there is nothing to page or
    // scale by.
    if (step <= 0.0f || visibleLength() <= 3.0f || contentLength <= 0.0f) return false;
    // Adding the 3 units back compares the full visible length with the content: 103 visible
    // against 102 of content is not scrollable.
    return (usableLength() + 3.0f) / contentLength < 1.0f;
}

// With 103 visible and 500 of content the usable length is 100, so the last position is 400.
// Shorter content gives 0 rather than a negative limit.
float OX_ScrollBar::maxPosition() const { return std::max(0.0f, contentLength - usableLength()); }

float OX_ScrollBar::snap(float value) const {
    if (step <= 0.0f) return value;
    return std::round(value / step) * step;  // halves away from zero
}

// Callers snap first and clamp second, so an end that is no multiple of the step stays reachable:
// with step 10 and a limit of 405, 405 snaps to 410 and is clamped back to 405.
float OX_ScrollBar::clamp(float value) const {
    if (value < 0.0f) return 0.0f;
    const float m = maxPosition();
    return value > m ? m : value;
}

bool OX_ScrollBar::hiddenIfNotRequired() const {
    return visibility == kIfRequired && !(contentLength > usableLength());
}

void OX_ScrollBar::moveVisibleOrigin() { (vertical() ? visibleRect.y : visibleRect.x) = position; }

void OX_ScrollBar::layoutThumb() {
    thumbRect = OX_Rect{trackRect.x + 0.5f, trackRect.y + 0.5f, trackRect.w - 1.0f, trackRect.h - 1.0f};
    const float length = usableLength();
    // Thumb length and offset share one scale. With a usable length of 100 and 400 of content, k
    // is 0.25: the thumb is 25 long and position 100 moves it by 25. The cap at 1 keeps short
    // content from stretching it past the usable length.
    const float k = contentLength > 0.0f ? std::min(1.0f, length / contentLength) : 1.0f;
    if (vertical()) {
        thumbRect.y += position * k;
        thumbRect.h = k * length;
    } else {
        thumbRect.x += position * k;
        thumbRect.w = k * length;
    }
    layoutDirty = false;
}

const OX_Rect& OX_ScrollBar::getThumbRect() {
    if (layoutDirty) layoutThumb();
    return thumbRect;
}

// ---------------------------------------------------------------------------
// Position and content

void OX_ScrollBar::setPositionSnapped(float value) {
    if (value == position) return;
    position = clamp(snap(value));
    layoutDirty = true;
    moveVisibleOrigin();
}

void OX_ScrollBar::setContentSize(float length) {
    if (length == contentLength) return;
    contentLength = length;
    layoutDirty = true;
    // The content's end meets the track's far end, never before the start.
    const float track = vertical() ? trackRect.h : trackRect.w;
    // Shrinking content pulls the position back: with a track of 95 at position 300, a new length
    // of 350 leaves only 50, so the position becomes 255.
    if (!(length - position > track)) position = std::max(0.0f, length - track);
}

// ---------------------------------------------------------------------------
// Mouse and wheel

bool OX_ScrollBar::hitTestThumb(const vec2& p) {
    // Rebuilt before the test so the press is judged against the thumb's current place, not the
    // one before the last change.
    if (layoutDirty) layoutThumb();
    if (hiddenIfNotRequired()) return false;
    const OX_Rect& t = thumbRect;
    return p.x >= t.x && p.x <= t.x + t.w && p.y >= t.y && p.y <= t.y + t.h;
}

// Grabbing the thumb only records the drag's starting values and returns false, since nothing has
// moved yet; thumbGrabbed, which may be null, reports the grab. A press elsewhere in the track
// pages.
bool OX_ScrollBar::mouseDown(const vec2& p, bool* thumbGrabbed) {
    bool grabbed = false;
    bool changed = false;
    if (isScrollable()) {
        if (hitTestThumb(p)) {
            grabbed = true;
            pressPoint = p;
            pressPointSet = true;
            positionAtPress = position;
            pressed = true;
        } else {
            const OX_Rect& t = trackRect;
            const bool inTrack = p.x >= t.x && p.x <= t.x + t.w && p.y >= t.y && p.y <= t.y + t.h;
            if (inTrack) {
                if (layoutDirty) layoutThumb();
                const float thumbStart = vertical() ? thumbRect.y : thumbRect.x;
                const float at = vertical() ? p.y : p.x;
                const float page = usableLength();
                // Pages one usable length towards the pointer: from position 50 with a usable
                // length of 100, a press beyond the thumb aims for 150, before snapping and
                // clamping.
                const float target = thumbStart > at ? position - page : position + page;
                if (target != position) {
                    position = clamp(snap(target));
                    layoutDirty = true;
                    moveVisibleOrigin();
                }
                changed = true;
            }
        }
    }
    if (thumbGrabbed) *thumbGrabbed = grabbed;
    return changed;
}

// Expects an earlier mouseDown on the thumb, whose stored point and position it reads without
// checking pressed.
bool OX_ScrollBar::dragThumb(const vec2& p) {
    layoutDirty = true;
    const float delta = vertical() ? p.y - pressPoint.y : p.x - pressPoint.x;
    const float length = usableLength();
    if (delta == 0.0f || length <= 0.0f) return false;
    // Measured from the press rather than the previous drag event, so snapping errors do not add
    // up. With 400 of content, 100 usable and step 25, dragging 10 units from position 0 gives 40,
    // which snaps to 50.
    const float next = clamp(snap(contentLength / length * delta + positionAtPress));
    if (next == position) return false;
    position = next;
    layoutThumb();
    return true;
}

bool OX_ScrollBar::mouseUp(const vec2& p) {
    // The release point counts as a last drag, applied before the press state is cleared.
    const bool changed = dragThumb(p);
    pressed = false;
    pressPointSet = false;
    return changed;
}

bool OX_ScrollBar::scrollBy(int32_t steps) {
    if (hiddenIfNotRequired() || !isScrollable()) return false;
    // Moves by whole steps without snapping: at position 40 with step 10, 3 steps lead to 10 and
    // -2 steps to 60.
    position = clamp(position - static_cast<float>(steps) * step);
    layoutThumb();
    // Stamped even when clamping held the position at an end, so wheeling there still counts as
    // activity.
    lastWheelScroll = now ? now() : std::chrono::steady_clock::now();
    return true;
}

bool OX_ScrollBar::updateActivityVisibility() {
    const TimePoint t = now ? now() : std::chrono::steady_clock::now();
    // Whole milliseconds, truncated towards zero.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(t - lastWheelScroll).count();
    // Because of the truncation, 300.9 ms still counts as 300 and keeps the bar active.
    const bool within = static_cast<int64_t>(holdTimeMs) >= elapsed;
    if (within == active) return false;
    active = within;
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void OX_ScrollBar::draw(OX_Context* context, OX_Colour* track, OX_Colour* frame, OX_Colour* thumb) {
    // The thumb colour is required for drawing at all, while track and frame colours may be null
    // and are then skipped.
    if (!context || !thumb || hiddenIfNotRequired()) return;
    if (layoutDirty) layoutThumb();
    context->saveState();
    context->setClipRect(barRect);
    if (track) {
        context->setColour(track);
        context->fillRect(trackRect);
    }
    if (frame) {
        context->setColour(frame);
        context->strokeRect(trackRect, 1.0f);
    }
    const bool scrollable = isScrollable();
    // In the on-scroll mode a wheel step shows the thumb only once updateActivityVisibility has
    // next run, because that call alone sets active.
    const bool showThumb = visibility == kAlways || (visibility == kIfRequired && scrollable) ||
                           (visibility == kOnScroll && active && scrollable);
    if (showThumb) fillCapsuleRect(context, thumb, thumbRect, handleStyle == kRounded, orientation == kHorizontal);
    context->restoreState();
}

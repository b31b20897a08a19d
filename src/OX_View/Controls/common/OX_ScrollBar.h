#pragma once
// OX_ScrollBar: the one-axis scroll model that scrolling controls embed by
// value. It keeps the position along one axis, lays out a track and a thumb
// inside the bar rectangle its owner gives it, turns thumb drags, track
// clicks and wheel steps into new positions, remembers recent wheel activity
// for bars shown only while scrolling, and draws itself. It never moves
// content: every operation that changes the position says so, and the owner
// moves its content and redraws.
//
// A bar whose step is not positive or whose visible length is 3 or less has
// no usable length: it is treated as not scrollable rather than dividing by
// zero.
//
// Threads: GUI thread only.
#include <chrono>
#include <cstdint>
#include <functional>

#include "OrvexFrame/files/OX_Geometry.h"
#include "OrvexFrame/std/OX_STD.h"

class OX_Colour;
class OX_Context;

class OX_ScrollBar {
public:
    enum : int32_t { kVertical = 0, kHorizontal = 1 };
    enum : int32_t { kAlways = 0, kIfRequired = 1, kOnScroll = 2 };
    enum : int32_t { kNextToView = 0, kOverlay = 1 };
    enum : int32_t { kSquare = 0, kRounded = 1 };
    // The option names the owners offer as property values (each list ends
    // with an empty entry).
    static const OX_String32 kOrientationNames[3];
    static const OX_String32 kVisibilityNames[4];
    static const OX_String32 kPlacementNames[3];
    static const OX_String32 kHandleStyleNames[3];
    static constexpr int32_t kActivityHoldMs = 300;

    using TimePoint = std::chrono::steady_clock::time_point;
    using ClockFunction = std::function<TimePoint()>;

    void init(int32_t orientation, int32_t visibility, int32_t placement, int32_t handleStyle);
    // The step must be positive; owners call this before any position change.
    void setGeometry(const OX_Rect& visible, const OX_Rect& bar, float step);
    void setPositionSnapped(float value);
    float getPosition() const { return position; }
    void setContentSize(float length);
    float getContentSize() const { return contentLength; }
    bool hitTestThumb(const vec2& point);
    bool mouseDown(const vec2& point, bool* thumbGrabbed);
    bool dragThumb(const vec2& point);
    bool mouseUp(const vec2& point);
    bool isPressed() const { return pressed; }
    bool isScrollable() const;
    // One wheel event; positive steps scroll towards the start.
    bool scrollBy(int32_t steps);
    // From the owner's timer, once per tick: the bar is active while at most
    // the hold time (inclusive) has passed since the last wheel step. True
    // exactly when the active state changed, so the owner redraws.
    bool updateActivityVisibility();
    bool isActive() const { return active; }
    void draw(OX_Context* context, OX_Colour* track, OX_Colour* frame, OX_Colour* thumb);

    // The wheel activity reads this clock (the steady clock unless set).
    void setClock(ClockFunction clock) { now = std::move(clock); }

    const OX_Rect& getThumbRect();
    const OX_Rect& getTrackRect() const { return trackRect; }
    const OX_Rect& getBarRect() const { return barRect; }
    const OX_Rect& getVisibleRect() const { return visibleRect; }

    int32_t orientation = kVertical;
    int32_t visibility = kAlways;
    int32_t placement = kNextToView;
    int32_t handleStyle = kSquare;

private:
    bool vertical() const { return orientation == kVertical; }
    float visibleLength() const { return vertical() ? visibleRect.h : visibleRect.w; }
    float usableLength() const { return visibleLength() - 3.0f; }
    float maxPosition() const;
    float snap(float value) const;
    float clamp(float value) const;
    // Content no longer than the usable length, in visibility "IfRequired".
    bool hiddenIfNotRequired() const;
    void layoutThumb();
    void moveVisibleOrigin();

    float position = 0.0f;
    float step = 0.0f;
    float contentLength = 0.0f;
    OX_Rect barRect{};
    OX_Rect visibleRect{};
    OX_Rect trackRect{};
    OX_Rect thumbRect{};
    vec2 pressPoint{};
    bool pressPointSet = false;
    float positionAtPress = 0.0f;
    bool pressed = false;
    bool layoutDirty = false;
    bool active = false;
    int32_t holdTimeMs = kActivityHoldMs;
    // The clock's zero until the first wheel step.
    TimePoint lastWheelScroll{};
    ClockFunction now;
};

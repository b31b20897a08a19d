#pragma once
// Short timed animations of controls: a target control, an animation
// function that applies a progress 0..1 to it, an easing function and an
// optional completion callback. Each view manager owns one Manager, which its
// timer tick advances once per tick; the completion callback of an animation
// runs in the tick after the one that drew its final state.
//
// The manager reads time through a clock function (the steady clock unless a
// test injects its own), one reading per tick.
//
// Threads: GUI thread only.
#include <chrono>
#include <functional>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"

class OX_ViewControl;

namespace OX::Animation {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;
class Manager;

using AnimationFunction = std::function<void(OX_ViewControl*, float)>;
using EasingFunction = std::function<float(float)>;
using CompletionCallback = std::function<void(OX_ViewControl*, Manager*)>;

// A move-only handle owning one animation record.
class Animation {
public:
    static constexpr float kDurationMs = 200.0f;

    Animation(OX_ViewControl* target, AnimationFunction animate, EasingFunction ease, CompletionCallback done);
    Animation(Animation&&) noexcept = default;
    Animation& operator=(Animation&&) noexcept = default;
    Animation(const Animation&) = delete;
    Animation& operator=(const Animation&) = delete;

    OX_ViewControl* getTarget() const { return target; }

private:
    friend class Manager;
    OX_ViewControl* target;
    AnimationFunction animate;
    EasingFunction ease;
    CompletionCallback done;
    TimePoint start{};
    float duration = kDurationMs;
};

class Manager {
public:
    Manager();
    // Applies progress 0 (not eased), starts the clock, takes ownership.
    void add(Animation animation);
    // One step of every active animation; runs the completion callbacks of
    // the animations that finished in the previous tick first.
    void tick();
    // Progress 1 (not eased) for every active animation, or those of `target`.
    void skipToEnd();
    void skipToEnd(OX_ViewControl* target);
    // Drops every animation of `target` from both lists without calling
    // anything: its control is going away (message 39).
    void cancel(OX_ViewControl* target);

    void setClock(std::function<TimePoint()> clock);
    size_t activeCount() const { return active.size(); }
    size_t finishedCount() const { return finished.size(); }

private:
    std::vector<Animation> active;
    std::vector<Animation> finished;
    std::function<TimePoint()> now;
};

// The four standard animation functions.
struct AnimFunc {
    static AnimationFunction createTranslateTo(vec2 from, vec2 to);
    static AnimationFunction createTranslateToRelative(vec2 from, vec2 to);
    static AnimationFunction createSizeHorizontal(float from, float to);
    static AnimationFunction createSizeVertical(float from, float to);
};

// 1 - (1 - x)^3 in single precision.
float easeOutCubic(float x);

}  // namespace OX::Animation

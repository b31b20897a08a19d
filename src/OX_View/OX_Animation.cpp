/*
 * Runs timed animations from a list that tick walks, turning elapsed time into a progress value,
 * easing it and handing it to each animation's function. A record starts in active through add,
 * moves to finished when its progress reaches 1, and is released in the next tick after its
 * completion callback. The factory functions at the end build the usual movers and resizers.
 */
#include "OX_View/OX_Animation.h"

#include <algorithm>

#include "OX_View/OX_ViewControl.h"

namespace OX::Animation {

Animation::Animation(OX_ViewControl* aTarget, AnimationFunction animateFunction, EasingFunction easing,
                     CompletionCallback completion)
    : target(aTarget), animate(std::move(animateFunction)), ease(std::move(easing)), done(std::move(completion)) {}

Manager::Manager() : now([] { return Clock::now(); }) {}

void Manager::setClock(std::function<TimePoint()> clock) {
    // An empty clock restores the steady one, so now can always be called; calling an empty
    // std::function would throw.
    now = clock ? std::move(clock) : std::function<TimePoint()>([] { return Clock::now(); });
}

void Manager::add(Animation animation) {
    if (animation.animate) animation.animate(animation.target, 0.0f);
    // Read after the first animate call, so the time that call takes does not shorten the
    // animation.
    animation.start = now();
    active.push_back(std::move(animation));
}

void Manager::tick() {
    const TimePoint t = now();
    // Callbacks may add animations: walk by index over a list they do not touch.
    std::vector<Animation> ended = std::move(finished);
    finished.clear();
    for (Animation& a : ended)
        if (a.done) a.done(a.target, this);
    while (!ended.empty()) ended.pop_back();

    for (size_t i = 0; i < active.size();) {
        Animation& a = active[i];
        const int64_t elapsedMs =
            std::chrono::duration_cast<std::chrono::nanoseconds>(t - a.start).count() / 1000000;
        // Whole milliseconds over 200: 50 ms gives 0.25, which easeOutCubic turns into about
        // 0.578. The value is negative when a completion callback above added the animation, since
        // its start is then later than t; the clamp makes that 0.
        float progress = static_cast<float>(elapsedMs) / a.duration;
        if (progress >= 1.0f) progress = 1.0f;
        if (progress < 0.0f) progress = 0.0f;
        const float eased = a.ease ? a.ease(progress) : progress;
        if (a.animate) a.animate(a.target, eased);
        // The exact comparison works because the clamp assigns 1.0f itself. After the erase the
        // next record sits at i, so i must not advance.
        if (progress == 1.0f) {
            finished.push_back(std::move(active[i]));
            active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

void Manager::skipToEnd() {
    for (Animation& a : active)
        if (a.animate) a.animate(a.target, 1.0f);
}

void Manager::skipToEnd(OX_ViewControl* target) {
    for (Animation& a : active)
        if (a.target == target && a.animate) a.animate(a.target, 1.0f);
}

void Manager::cancel(OX_ViewControl* target) {
    auto gone = [target](const Animation& a) { return a.target == target; };
    active.erase(std::remove_if(active.begin(), active.end(), gone), active.end());
    // Finished records matter too: their completion callback is still due and would receive the
    // target pointer.
    finished.erase(std::remove_if(finished.begin(), finished.end(), gone), finished.end());
}

AnimationFunction AnimFunc::createTranslateTo(vec2 from, vec2 to) {
    return [from, to](OX_ViewControl* c, float p) {
        if (!c) return;
        const vec2 point{from.x + (to.x - from.x) * p, from.y + (to.y - from.y) * p};
        c->moveTo(&point, false);
    };
}

AnimationFunction AnimFunc::createTranslateToRelative(vec2 from, vec2 to) {
    return [from, to](OX_ViewControl* c, float p) {
        if (!c || !c->getParentControl()) return;
        // The parent's origin is read at each step, so the path follows a parent that moves
        // meanwhile.
        const OX_Rect& origin = *c->getParentControl()->getRect();
        const vec2 point{origin.x + from.x + (to.x - from.x) * p, origin.y + from.y + (to.y - from.y) * p};
        c->moveTo(&point, false);
    };
}

AnimationFunction AnimFunc::createSizeHorizontal(float from, float to) {
    return [from, to](OX_ViewControl* c, float p) {
        if (!c || !c->getParentControl()) return;
        // The width is written straight into the control's rectangle, so the parent has to be told
        // by message; without a parent nothing is changed.
        c->getRect()->w = from + (to - from) * p;
        c->getParentControl()->receive(c, OX_ViewControl::kMsgBoundsChanged, 0, nullptr);
    };
}

AnimationFunction AnimFunc::createSizeVertical(float from, float to) {
    return [from, to](OX_ViewControl* c, float p) {
        if (!c || !c->getParentControl()) return;
        c->getRect()->h = from + (to - from) * p;
        c->getParentControl()->receive(c, OX_ViewControl::kMsgBoundsChanged, 0, nullptr);
    };
}

float easeOutCubic(float x) {
    const float r = 1.0f - x;
    return 1.0f - r * r * r;
}

}  // namespace OX::Animation

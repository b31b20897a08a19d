// The scroll bar model: what is scrollable, track paging, thumb drags,
// content changes, wheel activity on an injected clock, and what it draws.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/common/OX_ScrollBar.h"
#include "OX_View/graphics/OX_Colour.h"

using namespace controltest;

namespace {

// A vertical bar beside a window 103 high (usable length L = 100): the bar
// at x 100..116, its track 102.5..113.5 x 2.5..100.5.
OX_ScrollBar makeBar(float content, int32_t visibility = OX_ScrollBar::kAlways, float visible = 103.0f,
                     float step = 1.0f) {
    OX_ScrollBar bar;
    bar.init(OX_ScrollBar::kVertical, visibility, OX_ScrollBar::kNextToView, OX_ScrollBar::kSquare);
    bar.setGeometry(OX_Rect{0, 0, 100, visible}, OX_Rect{100, 0, 16, visible}, step);
    bar.setContentSize(content);
    return bar;
}

}  // namespace

TEST(ScrollBar, NothingToScrollChangesNothing) {
    const struct {
        const char* what;
        float content, visible, step;
    } cases[] = {
        {"no content", 0, 103, 1},     {"content as long as the window", 103, 103, 1},
        {"zero step", 1000, 103, 0},   {"negative step", 1000, 103, -1},
        {"window of 3", 1000, 3, 1},   {"window of 1", 1000, 1, 1},
    };
    for (const auto& c : cases) {
        OX_ScrollBar bar = makeBar(c.content, OX_ScrollBar::kAlways, c.visible, c.step);
        EXPECT_FALSE(bar.isScrollable()) << c.what;
        bool grabbed = true;
        EXPECT_FALSE(bar.mouseDown(vec2{108, 5}, &grabbed)) << c.what;
        EXPECT_FALSE(grabbed) << c.what;
        EXPECT_FALSE(bar.isPressed()) << c.what;
        EXPECT_FALSE(bar.scrollBy(-5)) << c.what;
        EXPECT_EQ(bar.getPosition(), 0.0f) << c.what;
        const OX_Rect& thumb = bar.getThumbRect();
        EXPECT_TRUE(std::isfinite(thumb.y) && std::isfinite(thumb.h)) << c.what;
    }
}

TEST(ScrollBar, TrackClicksPageByTheUsableLength) {
    OX_ScrollBar bar = makeBar(1000);
    ASSERT_TRUE(bar.isScrollable());
    // The thumb is 10 long (100 x 100 / 1000) at the top: a click below it
    // pages forward, then one above it pages back.
    bool grabbed = true;
    EXPECT_TRUE(bar.mouseDown(vec2{108, 50}, &grabbed));
    EXPECT_FALSE(grabbed);
    EXPECT_EQ(bar.getPosition(), 100.0f);
    EXPECT_EQ(bar.getVisibleRect().y, 100.0f);
    EXPECT_TRUE(bar.mouseDown(vec2{108, 5}, &grabbed));
    EXPECT_EQ(bar.getPosition(), 0.0f);
    // Pages forward stop at the largest position, 1000 - 100.
    for (int i = 0; i < 12; ++i) bar.mouseDown(vec2{108, 99}, &grabbed);
    EXPECT_EQ(bar.getPosition(), 900.0f);
    // The thumb now covers the bottom: a click there grabs it, nothing moves.
    EXPECT_FALSE(bar.mouseDown(vec2{108, 99}, &grabbed));
    EXPECT_TRUE(grabbed);
    EXPECT_EQ(bar.getPosition(), 900.0f);
    bar.mouseUp(vec2{108, 99});
    // Outside the track, nothing.
    EXPECT_FALSE(bar.mouseDown(vec2{101, 50}, &grabbed));
    EXPECT_EQ(bar.getPosition(), 900.0f);
}

TEST(ScrollBar, ThumbDragFollowsThePointerFromThePress) {
    OX_ScrollBar bar = makeBar(1000);
    bool grabbed = false;
    EXPECT_FALSE(bar.mouseDown(vec2{108, 8}, &grabbed)) << "grabbing does not move";
    EXPECT_TRUE(grabbed);
    EXPECT_TRUE(bar.isPressed());
    EXPECT_FALSE(bar.dragThumb(vec2{108, 8}));
    EXPECT_TRUE(bar.dragThumb(vec2{108, 18}));  // d 10 -> 10 x 1000 / 100
    EXPECT_EQ(bar.getPosition(), 100.0f);
    EXPECT_FLOAT_EQ(bar.getThumbRect().y, 3.0f + 10.0f);
    EXPECT_TRUE(bar.dragThumb(vec2{108, 300}));
    EXPECT_EQ(bar.getPosition(), 900.0f) << "clamped";
    // Back from the clamp: measured from the press, not from the clamp.
    EXPECT_TRUE(bar.dragThumb(vec2{108, 13}));
    EXPECT_EQ(bar.getPosition(), 50.0f);
    EXPECT_FALSE(bar.dragThumb(vec2{300, 13})) << "across the axis nothing moves";
    // Snapping to the step of 1: d 0.26 -> 2.6 -> 3.
    EXPECT_TRUE(bar.mouseUp(vec2{108, 8.26f}));
    EXPECT_EQ(bar.getPosition(), 3.0f);
    EXPECT_FALSE(bar.isPressed());
}

TEST(ScrollBar, ContentChangesPullThePositionBack) {
    OX_ScrollBar bar = makeBar(1000);
    bar.setPositionSnapped(900);
    bar.setContentSize(1000);
    EXPECT_EQ(bar.getPosition(), 900.0f);
    // The content's end meets the track's far end (the track is 98 long).
    bar.setContentSize(500);
    EXPECT_EQ(bar.getPosition(), 402.0f);
    bar.setContentSize(50);
    EXPECT_EQ(bar.getPosition(), 0.0f);
    // Snapped positions are clamped to 0..M.
    bar.setContentSize(1000);
    bar.setPositionSnapped(-20);
    EXPECT_EQ(bar.getPosition(), 0.0f);
    bar.setPositionSnapped(1234.4f);
    EXPECT_EQ(bar.getPosition(), 900.0f);
}

TEST(ScrollBar, OnScrollActivityFollowsTheWheelOnTheInjectedClock) {
    OX_ScrollBar bar = makeBar(1000, OX_ScrollBar::kOnScroll);
    // A steady clock long past its zero, as after any real start-up.
    OX_ScrollBar::TimePoint now{std::chrono::seconds(10)};
    bar.setClock([&now] { return now; });
    EXPECT_FALSE(bar.updateActivityVisibility()) << "never scrolled: hidden";
    EXPECT_FALSE(bar.isActive());
    // A step at the start is clamped but still counts.
    EXPECT_TRUE(bar.scrollBy(1));
    EXPECT_EQ(bar.getPosition(), 0.0f);
    // Ticks every 100 ms after the wheel: shown at once, kept through exactly
    // 300 ms, hidden on the first tick past it, and each change told once.
    const struct {
        int ms;
        bool changed, active;
    } ticks[] = {{0, true, true},     {100, false, true}, {200, false, true},
                 {300, false, true},  {301, true, false}, {400, false, false}};
    const OX_ScrollBar::TimePoint wheel = now;
    for (const auto& t : ticks) {
        now = wheel + std::chrono::milliseconds(t.ms);
        EXPECT_EQ(bar.updateActivityVisibility(), t.changed) << t.ms << " ms";
        EXPECT_EQ(bar.isActive(), t.active) << t.ms << " ms";
    }
    // Repeated steps renew the stamp: 250 ms after the first and 200 ms
    // after the second the bar is still shown.
    EXPECT_TRUE(bar.scrollBy(-1));
    EXPECT_TRUE(bar.updateActivityVisibility());
    now += std::chrono::milliseconds(250);
    EXPECT_TRUE(bar.scrollBy(-1));
    now += std::chrono::milliseconds(200);
    EXPECT_FALSE(bar.updateActivityVisibility());
    EXPECT_TRUE(bar.isActive());
    // Negative steps scroll towards the end, without snapping.
    EXPECT_TRUE(bar.scrollBy(-4));
    EXPECT_EQ(bar.getPosition(), 6.0f);
}

TEST(ScrollBar, Drawing) {
    Bench b(140, 120);
    OX_Colour* track = b.vm.findColour("blue");
    OX_Colour* thumb = b.vm.findColour("red");
    ASSERT_TRUE(track && thumb);
    auto px = [&b](int x, int y) { return b.vm.context.getPixels()[y * b.vm.context.getRowLength() + x]; };
    auto draw = [&](OX_ScrollBar& bar, OX_Colour* trackColour, OX_Colour* thumbColour) {
        b.vm.context.clearSurface();
        bar.draw(&b.vm.context, trackColour, nullptr, thumbColour);
    };

    // Without a thumb colour the whole bar is hidden.
    OX_ScrollBar bar = makeBar(200);
    draw(bar, track, nullptr);
    EXPECT_EQ(px(108, 70).a, 0);

    // A rounded thumb of half the track (k = 0.5, 50 long from y 3) ends
    // its lower cap 4 units above the thumb rectangle's bottom edge.
    bar.handleStyle = OX_ScrollBar::kRounded;
    draw(bar, nullptr, thumb);
    EXPECT_GT(px(108, 46).r, 200);
    EXPECT_EQ(px(108, 51).a, 0);
    EXPECT_EQ(px(104, 3).a, 0) << "the upper cap is round";

    // "IfRequired" with content between L and the window: track, no thumb.
    OX_ScrollBar between = makeBar(102, OX_ScrollBar::kIfRequired);
    draw(between, track, thumb);
    EXPECT_GT(px(108, 50).b, 200);
    EXPECT_LT(px(108, 50).r, 50);
    bool grabbed = true;
    EXPECT_FALSE(between.mouseDown(vec2{108, 50}, &grabbed));
    EXPECT_FALSE(grabbed);
    // ... and with content not longer than L, nothing at all.
    OX_ScrollBar shorter = makeBar(100, OX_ScrollBar::kIfRequired);
    draw(shorter, track, thumb);
    EXPECT_EQ(px(108, 50).a, 0);

    // "Always" draws the thumb even with nothing to scroll, L long.
    OX_ScrollBar always = makeBar(50);
    draw(always, nullptr, thumb);
    EXPECT_GT(px(108, 100).r, 200);
    EXPECT_FLOAT_EQ(always.getThumbRect().h, 100.0f);

    // "OnScroll" shows the thumb only while active.
    OX_ScrollBar onScroll = makeBar(1000, OX_ScrollBar::kOnScroll);
    onScroll.setClock([] { return OX_ScrollBar::TimePoint{}; });
    draw(onScroll, nullptr, thumb);
    EXPECT_EQ(px(108, 6).a, 0);
    onScroll.scrollBy(0);
    onScroll.updateActivityVisibility();
    draw(onScroll, nullptr, thumb);
    EXPECT_GT(px(108, 6).r, 200);
}

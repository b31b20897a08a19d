// The scroll view: set-up, paging, thumb drags and the wheel moving its
// child, the content following the child's size, the "OnScroll" bar on the
// view timer, the scroll animation, property changes, hiding on init, and
// how it draws.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/containers/OX_View_ScrollView.h"
#include "OX_View/OX_Animation.h"
#include "OX_View/PropertyRoundTrip.h"

using namespace controltest;

namespace {

// A scroll view at (10, 10), 100 x 103 (L = 100 with the bar beside the
// content), holding one 1000-high child. The view clock and the bar's
// clock move only when the test says so.
struct ScrollBench : Bench {
    explicit ScrollBench(float childHeight = 1000, bool withChild = true) : Bench(200, 200) {
        vm.getAnimations().setClock([this] { return now; });
        view = add<OX_View_ScrollView>(OX_Rect{10, 10, 100, 103}, "Scroller");
        view->getScrollBar().setClock([this] { return now; });
        view->setColour(vm.findColour("red"), 4);
        if (withChild) {
            child = new viewtest::TestControl(&vm, OX_Rect{30, 40, 50, childHeight});
            child->setName("Content");
            view->addSubControl(child, OX_ViewControl::kAllLayers, false);
            child->setEditMode(false);
            child->setShown(true, OX_ViewControl::kAllLayers, false);
            child->setColour(vm.findColour("green"), 0);
        }
    }
    void initialize() { root->send(0, OX_View_ScrollView::kMsgViewInitialized, 0, nullptr); }
    // The child tells its parent its new height.
    void resizeChild(float h) {
        child->getRect()->h = h;
        view->receive(child, OX_ViewControl::kMsgBoundsChanged, 0, nullptr);
    }
    void advance(int ms) {
        now += std::chrono::milliseconds(ms);
        tick();
    }
    float childY() { return child->getRect()->y; }

    OX::Animation::TimePoint now{};
    OX_View_ScrollView* view = nullptr;
    viewtest::TestControl* child = nullptr;
};

}  // namespace

TEST(ScrollView, SetUpPlacesTheChildAndTellsItTheAxis) {
    Quiet quiet;
    ScrollBench b;
    b.initialize();
    EXPECT_FLOAT_EQ(b.child->getRect()->x, 10.0f);
    EXPECT_FLOAT_EQ(b.childY(), 10.0f);
    // The window keeps the bar's width free; the bar lies along the right.
    const OX_Rect content = b.view->getContentRect();
    EXPECT_FLOAT_EQ(content.w, 84.0f);
    EXPECT_FLOAT_EQ(b.view->getScrollBar().getBarRect().x, 94.0f);
    // Until the child reports its size the content is the view's own.
    EXPECT_FALSE(b.view->getScrollBar().isScrollable());
    b.resizeChild(1000);
    EXPECT_TRUE(b.view->getScrollBar().isScrollable());
}

TEST(ScrollView, PagingDraggingAndTheWheelMoveTheChild) {
    Quiet quiet;
    ScrollBench b;
    b.initialize();
    b.resizeChild(1000);
    // A click into the track below the thumb moves by exactly L = 100.
    b.press(102, 80);
    b.release(102, 80);
    EXPECT_FLOAT_EQ(b.childY(), 10.0f - 100.0f);
    b.press(102, 15);
    b.release(102, 15);
    EXPECT_FLOAT_EQ(b.childY(), 10.0f);
    // The thumb (y 13.5 .. 23.5) dragged by 7 moves 7 x 1000 / 100 from the
    // position at the press.
    b.press(102, 16);
    b.drag(102, 23);
    EXPECT_FLOAT_EQ(b.childY(), 10.0f - 70.0f);
    b.drag(102, 500);
    EXPECT_FLOAT_EQ(b.childY(), 10.0f - 900.0f) << "clamped at the end";
    b.release(102, 18);
    EXPECT_FLOAT_EQ(b.childY(), 10.0f - 20.0f);
    // The wheel scrolls one unit per step, positive towards the start.
    b.view->mouseWheel(-5, 0);
    EXPECT_FLOAT_EQ(b.childY(), 10.0f - 25.0f);
    b.view->mouseWheel(100, 0);
    EXPECT_FLOAT_EQ(b.childY(), 10.0f);
}

TEST(ScrollView, ContentFollowsTheChildsSize) {
    Quiet quiet;
    ScrollBench b;
    b.initialize();
    b.resizeChild(1000);
    b.view->getScrollBar().setPositionSnapped(900);
    b.view->mouseWheel(0, 0);
    EXPECT_FLOAT_EQ(b.childY(), 10.0f - 900.0f);
    // Shrinking pulls the position back to the content's end ...
    b.resizeChild(500);
    EXPECT_FLOAT_EQ(b.view->getScrollBar().getPosition(), 500.0f - 98.0f);
    EXPECT_FLOAT_EQ(b.childY(), 10.0f - 402.0f);
    // ... and once nothing scrolls, back to the origin.
    b.resizeChild(60);
    EXPECT_FLOAT_EQ(b.view->getScrollBar().getPosition(), 0.0f);
    EXPECT_FLOAT_EQ(b.childY(), 10.0f);
    // A size message from any other control changes nothing.
    auto* other = b.add<viewtest::TestControl>(OX_Rect{150, 10, 20, 2000});
    b.view->receive(other, OX_ViewControl::kMsgBoundsChanged, 0, nullptr);
    EXPECT_FLOAT_EQ(b.view->getScrollBar().getContentSize(), 60.0f);
}

TEST(ScrollView, OnScrollThumbAndTheScrollAnimationRunOnTheViewTimer) {
    Quiet quiet;
    ScrollBench b;
    b.view->getScrollBar().visibility = OX_ScrollBar::kOnScroll;
    b.initialize();
    b.resizeChild(1000);
    b.view->mouseWheel(-1, 0);
    b.advance(0);
    EXPECT_TRUE(b.view->getScrollBar().isActive());
    b.advance(300);
    EXPECT_TRUE(b.view->getScrollBar().isActive());
    b.advance(1);
    EXPECT_FALSE(b.view->getScrollBar().isActive()) << "hidden on the first tick after 300 ms";

    // The animation eases out over 200 ms and lands on the target.
    b.view->createScrollAnimator(401);
    b.advance(100);
    const float halfway = b.view->getScrollBar().getPosition();
    EXPECT_GT(halfway, 1.0f + 400.0f * 0.5f) << "eased out: more than half way at half time";
    EXPECT_LT(halfway, 401.0f);
    b.advance(100);
    EXPECT_FLOAT_EQ(b.view->getScrollBar().getPosition(), 401.0f);
    EXPECT_FLOAT_EQ(b.childY(), 10.0f - 401.0f);
}

TEST(ScrollView, PropertyChangesLayOutTheChild) {
    Quiet quiet;
    ScrollBench b;
    b.initialize();
    // The size: only the child's extent across the axis follows.
    b.view->scrollSize = 30;
    b.view->propertyChanged("Scroll Size");
    EXPECT_FLOAT_EQ(b.child->getRect()->w, 70.0f);
    EXPECT_FLOAT_EQ(b.child->getRect()->h, 1000.0f);
    // The placement (edited through the property editor's message).
    b.view->getScrollBar().placement = OX_ScrollBar::kOverlay;
    b.view->receive(nullptr, OX_View_ScrollView::kMsgPropertyEdited, 0, &b.view->getScrollBar().placement);
    EXPECT_FLOAT_EQ(b.child->getRect()->w, 100.0f);
    // The direction: the child takes the whole window.
    b.view->getScrollBar().orientation = OX_ScrollBar::kHorizontal;
    b.view->receive(nullptr, OX_View_ScrollView::kMsgPropertyEdited, 0, &b.view->getScrollBar().orientation);
    const OX_Rect r = *b.child->getRect();
    EXPECT_FLOAT_EQ(r.x, 10.0f);
    EXPECT_FLOAT_EQ(r.y, 10.0f);
    EXPECT_FLOAT_EQ(r.w, 100.0f);
    EXPECT_FLOAT_EQ(r.h, 103.0f);
}

TEST(ScrollView, HideOnInitOnlyOutsideSkinEditing) {
    Quiet quiet;
    for (bool editing : {false, true}) {
        ScrollBench b;
        b.view->hideOnInit = 1;
        if (editing) b.vm.setEditModeFlag(true);
        b.initialize();
        EXPECT_EQ(b.view->isShown(false), editing);
    }
}

TEST(ScrollView, WithoutAChildNothingDrawsOrScrolls) {
    Quiet quiet;
    ScrollBench b(0, false);
    b.initialize();
    b.view->mouseWheel(-5, 0);
    b.press(102, 80);
    b.release(102, 80);
    b.view->createScrollAnimator(50);
    b.advance(300);
    b.vm.context.clearSurface();
    b.vm.drawRegion(b.root->getRect());
    EXPECT_EQ(b.vm.context.getPixels()[50 * b.vm.context.getRowLength() + 104].a, 0);
}

TEST(ScrollView, DrawsTheContentClippedWithTheBarBeside) {
    // A 400-high green content with a blue band, scrolled by 100: the band
    // shows near the top, the content ends at the window's bottom, and the
    // rounded red thumb (a quarter of the track) sits a quarter down.
    Quiet quiet;
    ScrollBench b(400);
    auto* band = viewtest::addChildControl(b.child, OX_Rect{30, 160, 50, 40});
    band->setShown(true, OX_ViewControl::kAllLayers, false);
    band->setColour(b.vm.findColour("blue"), 0);
    b.view->setColour(b.vm.findColour("grey40"), 2);
    b.initialize();
    b.resizeChild(400);
    b.view->mouseWheel(-100, 0);
    EXPECT_FLOAT_EQ(band->getRect()->y, 30.0f);
    EXPECT_TRUE(b.golden("scroll_view.png"));
}

TEST(ScrollView, PropertiesSurviveTheScript) {
    Quiet quiet;
    ScrollBench b;
    OX_ScrollBar& bar = b.view->getScrollBar();
    bar.orientation = OX_ScrollBar::kHorizontal;
    bar.visibility = OX_ScrollBar::kOnScroll;
    bar.placement = OX_ScrollBar::kOverlay;
    bar.handleStyle = OX_ScrollBar::kSquare;
    b.view->scrollSize = 9;
    b.view->hideOnInit = 1;
    auto* copy = b.add<OX_View_ScrollView>(OX_Rect{120, 10, 50, 50});
    const auto [first, second] = viewtest::roundTrip(*b.view, *copy);
    EXPECT_EQ(first, second);
    EXPECT_NE(first.find("value='Horizonal'"), std::string::npos) << first;
    EXPECT_NE(first.find("value='OnScroll'"), std::string::npos) << first;
    EXPECT_EQ(copy->getScrollBar().placement, OX_ScrollBar::kOverlay);
    EXPECT_EQ(copy->scrollSize, 9.0f);
    EXPECT_EQ(copy->hideOnInit, 1);
    // The registry makes one by its type name, at its default size.
    std::unique_ptr<OX_ViewControl> made(b.vm.createControl("ScrollView", nullptr));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getTypeName(), "ScrollView");
}

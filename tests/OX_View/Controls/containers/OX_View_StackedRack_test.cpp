// The stacked rack: item keys, setting items with their slides on the view
// clock, interrupted layouts, the rack's own length, deletions.
#include <gtest/gtest.h>

#include <chrono>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/containers/OX_View_ScrollView.h"
#include "OX_View/Controls/containers/OX_View_StackedRack.h"
#include "OX_View/OX_Animation.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_stacked_rack_test {

using namespace controltest;
using controltest::Quiet;
using Hint = OX_View_StackedRack::AnimHint;

namespace {

std::string key(const char* name) {
    const auto k = OX_View_StackedRack::itemKey(name, std::strlen(name));
    return std::string(k.first, k.second);
}

// A stacked rack at (20, 10) inside a 300 x 12 holder, with three children
// "Panel Osc 1" (50 high), "Panel Osc 2" (60) and "Panel Filter" (40). The
// animation clock moves only when the test says so.
struct StackBench : Bench {
    StackBench() : Bench(400, 400) {
        vm.getAnimations().setClock([this] { return now; });
        holder = add<viewtest::TestControl>(OX_Rect{20, 10, 300, 12});
        rack = new OX_View_StackedRack(&vm, OX_Rect{20, 10, 300, 200});
        holder->addSubControl(rack, OX_ViewControl::kAllLayers, false);
        rack->setEditMode(false);
        const struct {
            const char* name;
            float h;
        } children[] = {{"Panel Osc 1", 50}, {"Panel Osc 2", 60}, {"Panel Filter", 40}};
        for (const auto& c : children) {
            auto* child = new viewtest::TestControl(&vm, OX_Rect{20, 10, 100, c.h});
            child->setName(c.name);
            rack->addSubControl(child, OX_ViewControl::kAllLayers, false);
            child->setEditMode(false);
            kids.push_back(child);
        }
        rack->setShown(true, OX_ViewControl::kAllLayers, false);
    }
    void advance(int ms) {
        now += std::chrono::milliseconds(ms);
        vm.getAnimations().tick();
    }
    vec2 rel(int i) {
        const OX_Rect& r = *kids[static_cast<size_t>(i)]->getRect();
        return {r.x - rack->getRect()->x, r.y - rack->getRect()->y};
    }
    OX::Animation::TimePoint now{};
    viewtest::TestControl* holder = nullptr;
    OX_View_StackedRack* rack = nullptr;
    std::vector<viewtest::TestControl*> kids;
};

}  // namespace

TEST(StackedRack, ItemKeys) {
    const struct {
        const char* name;
        const char* key;
    } cases[] = {{"Panel Osc 1", "Osc 1"}, {"Osc 1", "Osc"}, {"Panel Filter", "Filter"},
                 {"Filter", "Filter"},     {"X ", ""},        {"A B C D", "C D"}};
    for (const auto& c : cases) EXPECT_EQ(key(c.name), c.key) << c.name;
}

TEST(StackedRack, NoItemsAndItemsInPlace) {
    Quiet quiet;
    StackBench b;
    // Nothing chosen yet: every child hidden, the length is the two margins.
    for (auto* k : b.kids) EXPECT_FALSE(k->isShown(false));
    EXPECT_FLOAT_EQ(b.rack->getRect()->h, 16.0f);

    b.rack->setItems({"Osc 1", "Filter"}, Hint::Default);
    EXPECT_TRUE(b.kids[0]->isShown(false));
    EXPECT_FALSE(b.kids[1]->isShown(false));
    b.advance(100);
    EXPECT_LT(b.rel(2).y, 66.0f) << "still sliding";
    b.advance(100);
    EXPECT_EQ(b.rel(0).x, 8.0f);
    EXPECT_EQ(b.rel(0).y, 8.0f);
    EXPECT_EQ(b.rel(2).y, 66.0f);
    EXPECT_FLOAT_EQ(b.rack->getRect()->h, 8 + 50 + 8 + 40 + 8.0f);
    b.advance(10);
    EXPECT_EQ(b.vm.getAnimations().activeCount(), 0u);

    // The same names again: nothing moves.
    b.rack->setItems({"Osc 1", "Filter"}, Hint::Default);
    EXPECT_EQ(b.vm.getAnimations().activeCount(), 0u);
    // A name without a child is skipped and logged.
    Quiet::take();
    b.rack->setItems({"Osc 1", "Nope", "Filter"}, Hint::Default);
    EXPECT_NE(Quiet::take().find("ERROR: OX_View_StackedRack::findItem('Nope') failed."), std::string::npos);

    // A hidden item takes no room.
    b.kids[0]->setShown(false, OX_ViewControl::kAllLayers, false);
    b.rack->layoutRack(b.rack->getItems(), nullptr, Hint::Immediate, {}, {});
    EXPECT_EQ(b.rel(2).y, 8.0f);
    EXPECT_FLOAT_EQ(b.rack->getRect()->h, 8 + 40 + 8.0f);
}

TEST(StackedRack, InterruptedLayoutsSettleWhereTheLastOneSays) {
    Quiet quiet;
    StackBench b;
    b.rack->setItems({"Osc 1", "Osc 2"}, Hint::Immediate);
    EXPECT_EQ(b.rel(1).y, 66.0f);
    // Swap, and swap back before the slide ends: nothing is pulled back
    // to the middle of the first slide.
    b.rack->setItems({"Osc 2", "Osc 1"}, Hint::Default);
    b.advance(50);
    b.rack->setItems({"Osc 1", "Osc 2"}, Hint::Default);
    b.advance(50);
    b.advance(200);
    EXPECT_EQ(b.rel(0).y, 8.0f);
    EXPECT_EQ(b.rel(1).y, 66.0f);

    // Osc 2 slides out to the right; it comes back before the slide ends
    // and stays shown after the old completion time.
    b.rack->setItems({"Osc 1"}, Hint::SlideRight);
    b.advance(100);
    EXPECT_TRUE(b.kids[1]->isShown(false));
    b.rack->setItems({"Osc 1", "Osc 2"}, Hint::Default);
    for (int i = 0; i < 4; ++i) b.advance(100);
    EXPECT_TRUE(b.kids[1]->isShown(false));
    EXPECT_EQ(b.rel(1).y, 66.0f);
    // A finished slide-out hides the item.
    b.rack->setItems({"Osc 1"}, Hint::SlideLeft);
    for (int i = 0; i < 4; ++i) b.advance(100);
    EXPECT_FALSE(b.kids[1]->isShown(false));
    EXPECT_EQ(b.rel(1).x, 8.0f - 300.0f);
}

TEST(StackedRack, DirectionAndDeletion) {
    Quiet quiet;
    StackBench b;
    b.rack->setItems({"Osc 1", "Osc 2"}, Hint::Immediate);
    b.rack->receive(nullptr, OX_View_StackedRack::kMsgScrollDirection, 1, nullptr);
    b.advance(300);
    EXPECT_EQ(b.rack->getDirection(), OX_View_StackedRack::kHorizontal);
    EXPECT_EQ(b.rel(1).x, 8.0f + 100 + 8);
    EXPECT_EQ(b.rel(1).y, 8.0f);
    // A deleted child leaves the items.
    b.kids[0]->destroyControl();
    EXPECT_EQ(b.rack->getItems().size(), 1u);
    b.rack->checkLayout();
    b.rack->layoutRack(b.rack->getItems(), nullptr, Hint::Immediate, {}, {});
    EXPECT_EQ(b.rel(1).x, 8.0f);
}

TEST(StackedRack, InsideAScrollViewTakesItsWindowAndScrollsANewItemIntoSight) {
    Quiet quiet;
    // Outside a scroll view the set-up message changes nothing.
    {
        StackBench b;
        const OX_Rect before = *b.rack->getRect();
        b.root->send(0, OX_View_StackedRack::kMsgViewInitialized, 0, nullptr);
        EXPECT_EQ(b.rack->getRect()->w, before.w);
        EXPECT_EQ(b.rack->getRect()->y, before.y);
    }
    // A window of 200 x 100 at (20, 10) with the bar beside it (184 wide).
    Bench b(400, 400);
    OX::Animation::TimePoint now{};
    b.vm.getAnimations().setClock([&now] { return now; });
    auto* view = b.add<OX_View_ScrollView>(OX_Rect{20, 10, 200, 100}, "Scroller");
    auto* rack = new OX_View_StackedRack(&b.vm, OX_Rect{40, 60, 300, 200});
    view->addSubControl(rack, OX_ViewControl::kAllLayers, false);
    rack->setEditMode(false);
    std::vector<viewtest::TestControl*> kids;
    const struct {
        const char* name;
        float h;
    } panels[] = {{"Panel Osc 1", 50}, {"Panel Osc 2", 60}, {"Panel Filter", 40}};
    for (const auto& p : panels) {
        auto* child = new viewtest::TestControl(&b.vm, OX_Rect{40, 60, 100, p.h});
        child->setName(p.name);
        rack->addSubControl(child, OX_ViewControl::kAllLayers, false);
        child->setEditMode(false);
        kids.push_back(child);
    }
    rack->setShown(true, OX_ViewControl::kAllLayers, false);
    b.root->send(0, OX_View_StackedRack::kMsgViewInitialized, 0, nullptr);
    const OX_Rect window = *rack->getRect();
    EXPECT_EQ(window.x, 20.0f);
    EXPECT_EQ(window.y, 10.0f);
    EXPECT_EQ(window.w, 184.0f);
    EXPECT_EQ(window.h, 100.0f);

    // Two panels fill 134 units: the window scrolls, nothing moved yet.
    rack->setItems({"Osc 1", "Osc 2"}, Hint::Immediate);
    EXPECT_EQ(rack->getRect()->h, 134.0f);
    EXPECT_EQ(view->getScrollBar().getContentSize(), 134.0f);
    EXPECT_EQ(view->getScrollBar().getPosition(), 0.0f);
    // Adding the filter below the window's bottom scrolls it into sight
    // while the rack grows.
    rack->setItems({"Osc 1", "Osc 2", "Filter"}, Hint::Default);
    for (int i = 0; i < 5; ++i) {
        now += std::chrono::milliseconds(50);
        b.tick();
    }
    EXPECT_EQ(rack->getRect()->h, 182.0f);
    const OX_Rect& filter = *kids[2]->getRect();
    EXPECT_GT(view->getScrollBar().getPosition(), 0.0f);
    EXPECT_GE(filter.y, 10.0f);
    EXPECT_LE(filter.y + filter.h, 110.0f) << "the new panel lies inside the window";
    // Taking a panel back out shrinks the rack; no new panel, no scrolling.
    const float position = view->getScrollBar().getPosition();
    rack->setItems({"Osc 1", "Filter"}, Hint::Default);
    now += std::chrono::milliseconds(250);
    b.tick();
    b.tick();
    EXPECT_LE(view->getScrollBar().getPosition(), position);
}

}  // namespace view_stacked_rack_test

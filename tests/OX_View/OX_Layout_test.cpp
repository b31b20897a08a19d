// Layout containers: when layout runs, invalidation, the stack's sharing of
// room, the line flow's lines, the spacer, the column distribution, hit
// tests and the containers' properties in the GUI script.
#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "OX_View/OX_LayoutLineFlow.h"
#include "OX_View/OX_LayoutStack.h"
#include "OX_View/OX_ViewMenu.h"
#include "PropertyRoundTrip.h"
#include "ViewTestKit.h"

// Named, not anonymous: the test program is built in unity batches.
namespace layout_test {

using namespace viewtest;
using OX_Layout::LineFlow;
using OX_Layout::Spacer;
using OX_Layout::Stack;

namespace {

// Captures stderr from construction to destruction and drops the text. Googletest allows one
// stderr capture at a time and aborts on a second, so two of these must not be alive together; a
// test that owns an Editor already has one.
struct Quiet {
    Quiet() { ::testing::internal::CaptureStderr(); }
    ~Quiet() { ::testing::internal::GetCapturedStderr(); }
};

// A stack that counts its arrangements.
class CountingStack : public Stack {
public:
    using Stack::Stack;
    // Counts the call and then forwards it, so the children are still placed as in a plain Stack
    // and the tests can tell a skipped layout from a repeated one.
    void arrange(OX_Context* context, const OX_Rect& clip) override {
        ++arranged;
        Stack::arrange(context, clip);
    }
    int32_t arranged = 0;
};

// A plain control that carries a resize policy, as labels and headers do.
class SizedControl : public TestControl, public OX_Layout::ResizeSetable {
public:
    SizedControl(OX_ViewMan* vm, const OX_Rect& r) : TestControl(vm, r) {}
};

// A 200 x 200 view manager with a root control, built anew for each test or case so that no layout
// flag or dirty region carries over.
struct Editor {
    // Must stay the first member: members are built in order and destroyed in reverse, so output
    // from the making and the teardown of vm is captured too. root comes last because makeRoot
    // needs a finished vm.
    Quiet quiet;
    TestViewMan vm{nullptr, 200, 200};
    TestControl* root = makeRoot(vm, 200, 200);

    // Builds a control of type T, attaches it to the parent and then gives it the parent's edit
    // mode, so a control added to a tree that is being edited does not stay outside that mode.
    template <class T>
    T* add(OX_ViewControl* parent, OX_Rect r) {
        auto* c = new T(&vm, r);
        parent->addSubControl(c, OX_ViewControl::kAllLayers, false);
        c->setEditMode(parent->isInEditMode());
        return c;
    }
    // With typeV 0 the child keeps its height h in a vertical stack and weightV plays no part;
    // with typeV 1 the stack replaces h by a share of the free room in proportion to weightV.
    SizedControl* child(OX_ViewControl* parent, float w, float h, int32_t typeV = 0, float weightV = 100) {
        auto* c = add<SizedControl>(parent, OX_Rect{0, 0, w, h});
        c->setResizeTypeV(typeV);
        c->setWeightV(weightV);
        return c;
    }
};

// Returns a copy, so a rectangle kept from before a draw still holds the old place after the
// layout has moved the control.
OX_Rect rectOf(OX_ViewControl* c) { return *c->getRect(); }

}  // namespace

TEST(OX_Layout, LayoutRunsAtFirstDrawThenOnlyAfterInvalidationOutsideEditMode) {
    Editor e;
    auto* stack = e.add<CountingStack>(e.root, OX_Rect{0, 0, 100, 100});
    e.child(stack, 10, 10);
    e.vm.drawControl();
    EXPECT_EQ(stack->arranged, 1);
    EXPECT_FALSE(stack->getNeedsLayout());
    e.vm.drawControl();
    EXPECT_EQ(stack->arranged, 1) << "a clean container does not lay out again";
    // Lock and selection bits alone do not make every redraw lay out.
    stack->setEditFlags(stack->getEditFlags() | OX_ViewControl::kEditLocked);
    e.vm.drawControl();
    EXPECT_EQ(stack->arranged, 1);
    stack->invalidateLayoutTree();
    e.vm.drawControl();
    EXPECT_EQ(stack->arranged, 2);
    e.root->setEditMode(true);
    // Nothing is invalidated between these two draws, yet each one arranges: the count goes from 2
    // to 4.
    e.vm.drawControl();
    e.vm.drawControl();
    EXPECT_EQ(stack->arranged, 4) << "edit mode lays out at every redraw";
}

TEST(OX_Layout, InvalidationReachesDirectlyNestedContainersOnly) {
    Editor e;
    auto* outer = e.add<Stack>(e.root, OX_Rect{0, 0, 100, 100});
    auto* nested = e.add<Stack>(outer, OX_Rect{0, 0, 50, 50});
    auto* plain = e.add<TestControl>(outer, OX_Rect{0, 0, 50, 50});
    // The chain is outer, plain, hidden: the control between the two containers is not a container
    // itself, and that is where the invalidation has to stop.
    auto* hidden = e.add<LineFlow>(plain, OX_Rect{0, 0, 20, 20});
    e.vm.drawControl();
    // Laid out by hand so that its flag is clear whatever the draw did with it; otherwise the last
    // expectation on it could not tell an untouched flag from one that was set.
    hidden->layout(&e.vm.context, *e.root->getRect());
    ASSERT_FALSE(outer->getNeedsLayout());
    ASSERT_FALSE(nested->getNeedsLayout());
    ASSERT_FALSE(hidden->getNeedsLayout());
    outer->invalidateLayoutTree();
    EXPECT_TRUE(outer->getNeedsLayout());
    EXPECT_TRUE(nested->getNeedsLayout());
    EXPECT_FALSE(hidden->getNeedsLayout()) << "a container inside a plain control is not descended into";
    // Adding a child invalidates.
    e.vm.drawControl();
    e.add<TestControl>(nested, OX_Rect{0, 0, 5, 5});
    EXPECT_TRUE(nested->getNeedsLayout());
    // collectChildren: exactly the direct children, in order.
    EXPECT_EQ(outer->collectChildren(), (std::vector<OX_ViewControl*>{nested, plain}));
}

// Each case builds a stack at y 20 and compares the heights and tops of its children after one
// draw. Fixed heights and the spacing come off first, and the flexible children divide what is
// left.
TEST(OX_Layout, StackSharesTheRoomByWeight) {
    struct Case {
        const char* what;
        float height, spacing;
        std::vector<std::pair<int32_t, float>> children;  // (resize type V, height or weight)
        std::vector<float> heights, tops;
    };
    // First case: 200 less two spacings of 10 and the fixed 40 leaves 140, which weights 100 and
    // 300 split into 35 and 105; the tops are 0, 40 + 10 = 50 and 50 + 35 + 10 = 95. Second case:
    // half of 101 is 50.5, so the first child gets 50 and the last 51, and no gap is left at the
    // end. Last case: 90 - 30 = 60, and since the weights sum to 0 and cannot be divided by, each
    // flexible child gets 30.
    const Case cases[] = {
        {"fixed 40, flexible 100 and 300", 200, 10, {{0, 40}, {1, 100}, {1, 300}}, {40, 35, 105}, {0, 50, 95}},
        {"equal weights: the remainder goes to the last", 101, 0, {{1, 100}, {1, 100}}, {50, 51}, {0, 50}},
        {"weights summing to 0 share equally", 100, 0, {{1, 0}, {1, 0}}, {50, 50}, {0, 50}},
        {"opposite weights summing to 0 share equally", 90, 0, {{1, 5}, {1, -5}, {0, 30}}, {30, 30, 30}, {0, 30, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e;
        auto* stack = e.add<Stack>(e.root, OX_Rect{10, 20, 80, c.height});
        stack->settings.spacing = c.spacing;
        std::vector<SizedControl*> kids;
        // The second value is a weight for type 1 and a height for type 0. The height 7 given to
        // flexible children is in no expected result, so a child that the stack failed to resize
        // would show up.
        for (auto [type, value] : c.children)
            kids.push_back(type == 1 ? e.child(stack, 20, 7, 1, value) : e.child(stack, 20, value));
        e.vm.drawControl();
        for (size_t i = 0; i < kids.size(); ++i) {
            EXPECT_EQ(rectOf(kids[i]).h, c.heights[i]) << i;
            // Rectangles are in the editor's coordinates, not relative to the parent, so the
            // stack's own y of 20 is added to each expected top.
            EXPECT_EQ(rectOf(kids[i]).y, 20 + c.tops[i]) << i;
        }
        EXPECT_EQ(rectOf(stack).h, c.height) << "without sizeToContent the stack keeps its size";
    }
}

TEST(OX_Layout, StackAcrossTheOrientationHiddenChildrenAndSizeToContent) {
    Editor e;
    auto* stack = e.add<Stack>(e.root, OX_Rect{10, 20, 80, 100});
    stack->settings.spacing = 5;
    // No horizontal resize type is set here, so the child keeps its width of 20 and the stack's
    // alignment decides its x; the default alignment centres it.
    SizedControl* centred = e.child(stack, 20, 10);
    SizedControl* hidden = e.child(stack, 20, 10);
    SizedControl* stretched = e.child(stack, 20, 10);
    stretched->setResizeTypeH(1);
    hidden->setShown(false, OX_ViewControl::kAllLayers, false);
    // Taken before the first draw: a hidden child must come out of the layout with its y
    // untouched, neither placed nor reset.
    const OX_Rect hiddenBefore = rectOf(hidden);
    e.vm.drawControl();
    EXPECT_EQ(stack->countVisibleChildren(), 2);
    EXPECT_EQ(rectOf(centred).x, 40.0f);  // 10 + r((80 - 20) / 2)
    EXPECT_EQ(rectOf(stretched).x, 10.0f);
    EXPECT_EQ(rectOf(stretched).w, 80.0f);
    // 20 for the stack's top, 10 for the first child and one spacing of 5. Had the hidden child
    // counted, this would be 50.
    EXPECT_EQ(rectOf(stretched).y, 35.0f) << "the hidden child takes no room and no spacing";
    EXPECT_EQ(rectOf(hidden).y, hiddenBefore.y);

    stack->settings.align = Spacer::kAlignMax;
    stack->settings.marginV = 5;
    stack->setSizeToContent(true);
    // The settings are plain fields and writing them marks nothing, so without this call the next
    // draw would find a clean stack and keep the old arrangement.
    stack->invalidateLayoutTree();
    e.vm.drawControl();
    // Aligned to the far edge: 10 + 80 - 20.
    EXPECT_EQ(rectOf(centred).x, 70.0f);
    EXPECT_EQ(rectOf(stretched).y + rectOf(stretched).h, 20 + 5 + 10 + 5 + 10.0f);
    // The first child starts at 20 + 5 = 25 and ends at 35, the second runs from 40 to 50. That is
    // 30 below the stack's top, and the lower margin of 5 makes 35, replacing the height of 100.
    EXPECT_EQ(rectOf(stack).h, 35.0f) << "the content ends 30 below the top, plus the margin";

    // Horizontal: the same with the axes exchanged.
    auto* row = e.add<Stack>(e.root, OX_Rect{0, 150, 100, 30});
    row->orientation = Stack::kHorizontal;
    SizedControl* a = e.child(row, 40, 10);
    SizedControl* b = e.child(row, 10, 10);
    b->setResizeTypeH(1);
    e.vm.drawControl();
    // Along the row a keeps its 40 and b, the one flexible child, gets the remaining 100 - 40 =
    // 60. Across the row a is centred: 150 + (30 - 10) / 2 = 160.
    EXPECT_EQ(rectOf(a).x, 0.0f);
    EXPECT_EQ(rectOf(b).x, 40.0f);
    EXPECT_EQ(rectOf(b).w, 60.0f);
    EXPECT_EQ(rectOf(a).y, 160.0f);
}

TEST(OX_Layout, NestedStackPlacedByItsParentLaysOutInTheSameRedraw) {
    Editor e;
    auto* outer = e.add<Stack>(e.root, OX_Rect{0, 0, 100, 100});
    e.child(outer, 100, 30);
    // Starts at y 0, but the outer stack moves it below the first child, which is 30 high. The
    // leaf has to follow within the one draw, so an arrangement made at the old place is not
    // enough.
    auto* inner = e.add<Stack>(outer, OX_Rect{0, 0, 100, 40});
    SizedControl* leaf = e.child(inner, 10, 10);
    e.vm.drawControl();
    EXPECT_EQ(rectOf(inner).y, 30.0f);
    EXPECT_EQ(rectOf(leaf).y, 30.0f) << "the inner stack ran again at its new place";
    EXPECT_FALSE(inner->getNeedsLayout());
}

// A layout that runs inside a paint moves children that the same paint then
// draws: inside the painted area the moves mark nothing for the next paint
// (the preset browser's first paint marked most of itself again). Outside
// it, or in edit mode, they are marked as before.
TEST(OX_Layout, MovesInsideThePaintedAreaAreNotPaintedAgain) {
    // Counts the dirty regions that cover at least one pixel. The view manager has a fixed number
    // of region slots, so empty ones have to be passed over.
    const auto marked = [](OX_ViewMan& vm) {
        int n = 0;
        for (int32_t i = 0; i < OX_ViewMan::kDirtyRegions; ++i) {
            const OX_Rect& r = vm.getDirtyRegion(i);
            if (r.w * r.h >= 1.0f) ++n;
        }
        return n;
    };
    Editor e;
    auto* stack = e.add<Stack>(e.root, OX_Rect{0, 0, 100, 100});
    SizedControl* leaf = e.child(stack, 10, 10);
    // A control with a part (a button's caption): the part moves with it
    // and marks where it was and where it goes.
    auto* part = e.add<TestControl>(leaf, OX_Rect{0, 60, 10, 10});
    // Writes the rectangle directly, which moves neither the part nor marks anything. The part was
    // therefore created at y 60 as well, so the two start together and the layout carries both up
    // to 0.
    leaf->getRect()->y = 60;
    e.vm.invalidateRect(nullptr);
    e.vm.drawRegion(nullptr);  // the whole editor, the layout inside it
    ASSERT_EQ(rectOf(part).y, 0.0f) << "the layout moved the child and its part";
    EXPECT_EQ(marked(e.vm), 0);

    // A paint of a corner away from the stack: the moves are marked.
    leaf->getRect()->y = 60;
    // Both are set back by hand to repeat the same move. The direct writes do not ask for a
    // layout, hence the invalidation that follows.
    part->getRect()->y = 60;
    stack->invalidateLayoutTree();
    // Covers 150 to 200 both ways and the stack 0 to 100, so the two do not touch. The layout
    // still runs in this paint, and since the moved children are not drawn by it, their old and
    // new places must stay marked.
    const OX_Rect corner{150, 150, 50, 50};
    e.vm.drawRegion(&corner);
    ASSERT_EQ(rectOf(part).y, 0.0f);
    EXPECT_GT(marked(e.vm), 0);
    // Paints everything to use up the marks of the last step, so that the edit mode step does not
    // count them again.
    e.vm.drawRegion(nullptr);
    ASSERT_EQ(marked(e.vm), 0);

    // Edit mode: every move is marked, the paint's area or not.
    e.root->setEditMode(true);
    e.vm.drawRegion(nullptr);
    // No invalidation is needed this time, because edit mode lays out at every redraw.
    leaf->getRect()->y = 60;
    part->getRect()->y = 60;
    e.vm.drawControl();
    ASSERT_EQ(rectOf(part).y, 0.0f);
    EXPECT_GT(marked(e.vm), 0);
}

// Follows one flow through its alignments, an oversized child and an empty state. Lines are 16
// high by default, and a child that would run past the flow's width of 70 opens the next line.
TEST(OX_Layout, LineFlowFillsLines) {
    Editor e;
    auto* flow = e.add<LineFlow>(e.root, OX_Rect{10, 10, 70, 100});
    flow->itemSpacing = 5;
    TestControl* kids[4];
    for (auto*& k : kids) k = e.add<TestControl>(flow, OX_Rect{0, 0, 30, 10});
    kids[1]->setShown(false, OX_ViewControl::kAllLayers, false);
    e.vm.drawControl();
    // Kids 0 and 2 use 30 + 5 + 30 = 65 of 70, and half of the 5 left over rounds up to 3: x is 10
    // + 3 = 13, and the next one starts at 13 + 30 + 5 = 48. Kid 3 would need 100 in all, so it
    // wraps and is centred alone with 20 on each side.
    EXPECT_EQ(rectOf(kids[0]).x, 13.0f);  // used 65: r(2.5) = 3
    EXPECT_EQ(rectOf(kids[2]).x, 48.0f) << "the hidden child takes no room and no spacing";
    EXPECT_EQ(rectOf(kids[3]).x, 30.0f);  // alone on the second line: 10 + 20
    EXPECT_EQ(rectOf(kids[0]).y, 13.0f);  // 10 high in a 16 line, centred
    EXPECT_EQ(rectOf(kids[3]).y, 29.0f);
    EXPECT_EQ(rectOf(flow).h, 32.0f);

    flow->alignItem = Spacer::kAlignMax;
    flow->alignLine = Spacer::kAlignMin;
    flow->invalidateLayoutTree();
    e.vm.drawControl();
    // An item aligned to max rests on the bottom of its line: 10 + 16 - 10. A line aligned to min
    // starts at the flow's left edge.
    EXPECT_EQ(rectOf(kids[0]).y, 16.0f);
    EXPECT_EQ(rectOf(kids[0]).x, 10.0f);

    // A child wider than the line takes a line of its own; the flow ends.
    kids[2]->getRect()->w = 500;
    flow->invalidateLayoutTree();
    e.vm.drawControl();
    // Three lines of 16: kid 0, then the child of width 500, then kid 3. The item offset of 6 is
    // 16 - 10, as the items still rest on the bottom of their lines.
    EXPECT_EQ(rectOf(flow).h, 48.0f);
    EXPECT_EQ(rectOf(kids[2]).y, 26.0f + 6.0f);
    EXPECT_EQ(rectOf(kids[3]).y, 42.0f + 6.0f);

    // Nothing shown, or no width: height 0.
    for (TestControl* k : kids) k->setShown(false, OX_ViewControl::kAllLayers, false);
    flow->invalidateLayoutTree();
    e.vm.drawControl();
    EXPECT_EQ(rectOf(flow).h, 0.0f);
}

TEST(OX_Layout, LineFlowPairsAndReposition) {
    Editor e;
    auto* flow = e.add<LineFlow>(e.root, OX_Rect{0, 0, 100, 100});
    flow->lineFlowMode = LineFlow::kModePairs;
    flow->alignLine = Spacer::kAlignMin;
    TestControl* kids[5];
    // Created at 150, 150, outside the flow, so a child that the flow does not place can be
    // recognised by its unchanged position.
    for (auto*& k : kids) k = e.add<TestControl>(flow, OX_Rect{150, 150, 30, 10});
    e.vm.drawControl();
    EXPECT_EQ(rectOf(kids[0]).x, 0.0f);
    EXPECT_EQ(rectOf(kids[1]).x, 30.0f) << "no spacing inside a pair";
    // A pair is 60 wide and two of them exceed the width of 100, so the second pair wraps to the
    // line at y 16, where an item 10 high is centred 3 lower.
    EXPECT_EQ(rectOf(kids[2]).y, 19.0f) << "the second pair does not fit beside the first";
    EXPECT_EQ(rectOf(kids[4]).x, 150.0f) << "an unpaired last child is left where it is";
    EXPECT_EQ(rectOf(flow).h, 32.0f);

    flow->marginH = 4;
    flow->marginV = 6;
    flow->getRect()->x = 20;
    // Moves the children as a block without a new line flow and without a draw. The first one goes
    // exactly to the flow's corner plus the margins, so its centring offset of 3 is lost: it moves
    // from 0, 3 to 24, 6. The same shift of 24, 3 takes kid 2 from 0, 19 to 24, 22.
    flow->reposition();
    EXPECT_EQ(rectOf(kids[0]).x, 24.0f);
    EXPECT_EQ(rectOf(kids[0]).y, 6.0f + 0.0f);
    EXPECT_EQ(rectOf(kids[2]).x, 24.0f) << "the others keep their places relative to the first";
    EXPECT_EQ(rectOf(kids[2]).y, 6.0f + 16.0f);
}

// Places containers side by side by span. A span of 0 takes its container out of the layout, and a
// wider span also covers the spacings between the units it joins.
TEST(OX_Layout, DistributeColumns) {
    Editor e;
    OX_Layout::Stack* a = e.add<Stack>(e.root, OX_Rect{});
    OX_Layout::Stack* b = e.add<Stack>(e.root, OX_Rect{});
    OX_Layout::Stack* gone = e.add<Stack>(e.root, OX_Rect{});
    // Each entry is a span and its container. With spans 1 and 2 there are three units and two
    // spacings, one of which falls inside b.
    const std::vector<std::pair<int32_t, OX_Layout::Base*>> columns{{1, a}, {2, b}, {0, gone}};
    struct Case {
        float width, wa, wb;
    };
    // For 320, one unit is (320 - 20) / 3 = 100, so a gets 100 and b gets 2 x 100 + 10 = 210. For
    // 310 the unit is 96.67: a is cut to 96 and b, from 203.33, to 203. The cut is made after
    // multiplying by the span, and the columns then end one short of the full width.
    for (const Case& c : {Case{320, 100, 210}, Case{310, 96, 203}}) {
        OX_Layout::distributeColumns(OX_Layout::ColumnSettings{10, 0, 0}, columns, OX_Rect{5, 7, c.width, 50});
        EXPECT_EQ(rectOf(a).w, c.wa);
        EXPECT_EQ(rectOf(b).w, c.wb);
        EXPECT_EQ(rectOf(a).x, 5.0f);
        EXPECT_EQ(rectOf(b).x, 5.0f + c.wa + 10);
        EXPECT_EQ(rectOf(b).y, 7.0f);
        EXPECT_EQ(rectOf(b).h, 50.0f);
    }
    EXPECT_FALSE(gone->isLayoutVisible());
    EXPECT_FALSE(gone->isShown(false)) << "a container out of layout is not shown";
    // The settings are the spacing, the horizontal and the vertical margin. The vertical one
    // counts at the top and at the bottom: 50 - 2 x 4 = 42.
    OX_Layout::distributeColumns(OX_Layout::ColumnSettings{2, 3, 4}, columns, OX_Rect{0, 0, 100, 50});
    EXPECT_EQ(rectOf(a).x, 3.0f);
    EXPECT_EQ(rectOf(a).y, 4.0f);
    EXPECT_EQ(rectOf(a).h, 42.0f);
    // An empty list or spans summing to 0 change nothing.
    OX_Layout::distributeColumns(OX_Layout::ColumnSettings{}, {{0, a}}, OX_Rect{0, 0, 1, 1});
    // Next to other columns a span of 0 hid its container, as with gone. Here the spans sum to 0,
    // so the call must do nothing at all, and a stays in the layout.
    EXPECT_TRUE(a->isLayoutVisible());
}

TEST(OX_Layout, ContainersAndSpacersAreTransparentToTheMouseOutsideEditMode) {
    Editor e;
    auto* stack = e.add<Stack>(e.root, OX_Rect{0, 0, 100, 100});
    auto* spacer = e.add<Spacer>(stack, OX_Rect{0, 0, 100, 10});
    SizedControl* kid = e.child(stack, 20, 20);
    e.vm.drawControl();
    // Has to come after the draw, since the point on the child is taken from the place the stack
    // gave it. The first point lies in the stack below its children, the last one on the spacer at
    // the top.
    const vec2 empty{90, 90}, onKid{rectOf(kid).x + 5, rectOf(kid).y + 5}, onSpacer{2, 2};
    EXPECT_EQ(e.root->getControlInPoint(&onKid, false, nullptr), kid);
    EXPECT_EQ(e.root->getControlInPoint(&empty, false, nullptr), e.root);
    EXPECT_EQ(e.root->getControlInPoint(&onSpacer, false, nullptr), e.root);
    // The same two points now hit the stack and the spacer themselves, so that both can be picked
    // while editing.
    e.root->setEditMode(true);
    EXPECT_EQ(e.root->getControlInPoint(&empty, false, nullptr), stack);
    EXPECT_EQ(e.root->getControlInPoint(&onSpacer, false, nullptr), spacer);
}

TEST(OX_Layout, SpacerDrawsItsLine) {
    Editor e;
    e.vm.addColour(new OX_Colour(&e.vm, "line", 0xe8b04aff));
    e.vm.addColour(new OX_Colour(&e.vm, "back", 0x30343cff));
    e.vm.addColour(new OX_Colour(&e.vm, "page", 0x1c1f24ff));
    e.root->setColour(e.vm.findColour("page"), 0);
    struct Case {
        OX_Rect r;
        int32_t align;
        float size;
    };
    // Three wide and three tall rectangles, each set going through all three alignments, one of
    // them with a thicker line.
    const Case cases[] = {
        {{10, 10, 100, 10}, Spacer::kAlignMax, 2},  {{10, 30, 100, 10}, Spacer::kAlignMin, 2},
        {{10, 50, 100, 10}, Spacer::kAlignCenter, 4}, {{130, 10, 10, 100}, Spacer::kAlignMin, 2},
        {{150, 10, 10, 100}, Spacer::kAlignCenter, 2}, {{170, 10, 10, 100}, Spacer::kAlignMax, 2},
    };
    Spacer* first = nullptr;
    for (const Case& c : cases) {
        auto* s = e.add<Spacer>(e.root, c.r);
        s->setLineAlign(c.align);
        s->setLineSize(c.size);
        // Colour 1 is the line and colour 0 the background, which is left unset here so that the
        // page shows through around the line.
        s->setColour(e.vm.findColour("line"), 1);
        if (!first) first = s;
    }
    EXPECT_EQ(first->getColour(0), nullptr) << "a spacer starts without background";
    auto* withBack = e.add<Spacer>(e.root, OX_Rect{10, 80, 100, 30});
    withBack->setColour(e.vm.findColour("back"), 0);
    withBack->setColour(e.vm.findColour("line"), 1);
    e.vm.drawControl();
    // 100 x 10 with "Line Align" max and size 2: the line covers rows y + 8
    // and y + 9 (centred on y + 9).
    auto at = [&](int x, int y) { return e.vm.context.getPixels()[y * e.vm.context.getRowLength() + x]; };
    EXPECT_EQ(at(50, 18).r, 0xe8);
    EXPECT_EQ(at(50, 19).r, 0xe8);
    // The rows just above and below the line must show the page's red value 0x1c. Row 20 is also
    // the first one below the spacer, which covers rows 10 to 19.
    EXPECT_EQ(at(50, 17).r, 0x1c);
    EXPECT_EQ(at(50, 20).r, 0x1c);
    EXPECT_TRUE(velorin::test::matchesGolden(
        velorin::test::SurfaceView{reinterpret_cast<const uint8_t*>(e.vm.context.getPixels()),
                                   e.vm.context.getWidth(), e.vm.context.getHeight(), e.vm.context.getRowLength()},
        "view/layout_spacers.png"));
}

TEST(OX_Layout, EditStepsAndCreatingAControlInvalidate) {
    Editor e;
    auto* stack = e.add<Stack>(e.root, OX_Rect{0, 0, 100, 100});
    struct Case {
        int32_t kind;
        bool invalidates;
    };
    for (const Case& c : {Case{0, true}, Case{1, true}, Case{4, true}, Case{2, false}}) {
        // Clears the flag left by the previous case, so that each kind is judged on its own step.
        e.vm.drawControl();
        ASSERT_FALSE(stack->getNeedsLayout());
        stack->pushEditUndo("step", c.kind, false, false);
        EXPECT_EQ(stack->getNeedsLayout(), c.invalidates) << c.kind;
    }
    e.vm.drawControl();
    OX_ViewMan::MenuEntry create{};
    create.id = 1;  // "create control"
    const vec2 at{1, 1};
    stack->handleMenuItem(&at, 2147483647, 3, &create);
    EXPECT_TRUE(stack->getNeedsLayout());
    e.vm.drawControl();
    // The counterpart to the step above: another menu entry, handled in the same way, must leave
    // the clean stack clean.
    OX_ViewMan::MenuEntry other{};
    other.id = 5;
    stack->handleMenuItem(&at, 2147483647, 3, &other);
    EXPECT_FALSE(stack->getNeedsLayout());
}

TEST(OX_Layout, ContainersDrawBackgroundAndBorder) {
    Editor e;
    e.vm.addColour(new OX_Colour(&e.vm, "page", 0x1c1f24ff));
    e.vm.addColour(new OX_Colour(&e.vm, "panel", 0x2b303aff));
    e.vm.addColour(new OX_Colour(&e.vm, "edge", 0x59627aff));
    e.vm.addColour(new OX_Colour(&e.vm, "item", 0xe8b04aff));
    e.vm.addColour(new OX_Colour(&e.vm, "item2", 0x4a9fe8ff));
    e.root->setColour(e.vm.findColour("page"), 0);
    auto* stack = e.add<Stack>(e.root, OX_Rect{10, 10, 80, 180});
    stack->settings.spacing = 6;
    stack->settings.marginH = 6;
    stack->settings.marginV = 6;
    stack->setColour(e.vm.findColour("panel"), 0);
    stack->setColour(e.vm.findColour("edge"), 1);
    for (int i = 0; i < 3; ++i) {
        // One child of each sort: the first keeps its size, the second is flexible in height, the
        // third is stretched across the stack.
        SizedControl* c = e.child(stack, 40, 24, i == 1 ? 1 : 0, 100);
        c->setResizeTypeH(i == 2 ? 1 : 0);
        c->setColour(e.vm.findColour(i == 1 ? "item2" : "item"), 0);
    }
    auto* flow = e.add<LineFlow>(e.root, OX_Rect{100, 10, 90, 100});
    flow->itemSpacing = 4;
    flow->lineHeight = 20;
    flow->setColour(e.vm.findColour("panel"), 0);
    flow->setColour(e.vm.findColour("edge"), 1);
    for (int i = 0; i < 5; ++i) {
        // The widths run 18, 24, 30, 18, 24. The first three take 80 of 90 with their spacings and
        // a fourth would make 102, so the last two wrap; two lines of 20 give the height of 40.
        auto* c = e.add<TestControl>(flow, OX_Rect{0, 0, 18.0f + 6.0f * static_cast<float>(i % 3), 14});
        c->setColour(e.vm.findColour(i % 2 ? "item2" : "item"), 0);
    }
    e.vm.drawControl();
    EXPECT_EQ(rectOf(flow).h, 40.0f) << "three items on the first line, two on the second";
    EXPECT_TRUE(velorin::test::matchesGolden(
        velorin::test::SurfaceView{reinterpret_cast<const uint8_t*>(e.vm.context.getPixels()),
                                   e.vm.context.getWidth(), e.vm.context.getHeight(), e.vm.context.getRowLength()},
        "view/layout_containers.png"));
}

TEST(OX_Layout, PropertiesSurviveTheScript) {
    Editor e;
    {
        auto* flow = e.add<LineFlow>(e.root, OX_Rect{});
        auto* copy = e.add<LineFlow>(e.root, OX_Rect{});
        // Constructed values are not written.
        EXPECT_EQ(propertyLines(*flow), "");
        flow->alignLine = Spacer::kAlignMin;
        flow->alignItem = Spacer::kAlignMax;
        flow->lineHeight = 20;
        flow->lineFlowMode = LineFlow::kModePairs;
        flow->itemSpacing = 3;
        flow->marginH = 1.5f;
        flow->marginV = 2;
        flow->setResizeTypeH(1);
        flow->setWeightV(250);
        const auto [first, second] = roundTrip(*flow, *copy);
        EXPECT_EQ(first, second);
        // Equal texts alone would also result if a property were left out on both sides, so one
        // written line and one field of the copy are checked directly. The alignment is written as
        // a word, not as a number.
        EXPECT_NE(first.find("name='align line' id='0' value='min'"), std::string::npos) << first;
        EXPECT_EQ(copy->alignLine, Spacer::kAlignMin);
    }
    {
        auto* stack = e.add<Stack>(e.root, OX_Rect{});
        auto* copy = e.add<Stack>(e.root, OX_Rect{});
        EXPECT_EQ(propertyLines(*stack), "");
        stack->settings.align = Spacer::kAlignMin;
        stack->orientation = Stack::kHorizontal;
        stack->settings.spacing = 4;
        stack->settings.marginH = 2;
        stack->settings.marginV = 3;
        stack->setResizeTypeV(1);
        stack->setWeightH(7);
        const auto [first, second] = roundTrip(*stack, *copy);
        EXPECT_EQ(first, second);
        EXPECT_EQ(copy->settings.align, Spacer::kAlignMin);
        OX_PropertyDescriptor rows[OX_ViewControl::kMaxDescriptors];
        // The array is given room for kMaxDescriptors rows; the return value says how many were
        // filled, and rows from there on must not be read. The name at index 5 pins the order:
        // five rows come before the resize policy.
        EXPECT_EQ(stack->getPropertyDescriptors(rows), 9);
        EXPECT_STREQ(rows[5].name, "Resize Type H");
    }
    {
        auto* spacer = e.add<Spacer>(e.root, OX_Rect{});
        auto* copy = e.add<Spacer>(e.root, OX_Rect{});
        spacer->setLineAlign(Spacer::kAlignMin);
        spacer->setLineSize(3);
        spacer->setResizeTypeH(1);
        const auto [first, second] = roundTrip(*spacer, *copy);
        EXPECT_EQ(first, second);
        EXPECT_EQ(copy->getLineAlign(), Spacer::kAlignMin);
        OX_PropertyDescriptor rows[OX_ViewControl::kMaxDescriptors];
        EXPECT_EQ(spacer->getPropertyDescriptors(rows), 6);
    }
}

TEST(OX_Layout, RegisteredTypes) {
    // This test has no Editor, so it captures stderr itself, again declared before the view
    // manager.
    Quiet quiet;
    TestViewMan vm;
    vm.registerControls();
    struct Row {
        const char* name;
        float w, h;
        const char* typeName;
    };
    // The sizes are the defaults a registered type reports, and the last column is the type name
    // that a control made from it returns.
    for (const Row& row : {Row{"Layout-LineFlow", 100, 100, "Layout-LineFlow"}, Row{"Layout-Stack", 100, 100, "Layout-Stack"},
                           Row{"Layout-Spacer", 10, 10, "Layout-Spacer"}}) {
        SCOPED_TRACE(row.name);
        OX_ControlTypeInfo* type = OX_View_ControlsRegistrar::instance()->findControlType(row.name);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->defaultWidth, row.w);
        EXPECT_EQ(type->defaultHeight, row.h);
        OX_ViewControl* made = vm.createControl(row.name, nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->getTypeName(), row.typeName);
        // A search that may match at position 0 and nowhere else, which makes it a prefix test:
        // the control's name starts with the type's name and may go on after it.
        EXPECT_EQ(std::string(made->getName()).rfind(row.name, 0), 0u);
        // The control was not added to any tree, so the loop deletes it itself, while the view
        // manager it belongs to is still alive.
        delete made;
    }
}

}  // namespace layout_test

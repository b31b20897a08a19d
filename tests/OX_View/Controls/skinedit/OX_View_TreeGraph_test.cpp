// The skin editor's control list: rows of one level, eye and selection
// sweeps, moving a row before or after another, and how a row looks.
#include "OX_View/Controls/skinedit/OX_View_TreeGraph.h"

#include <cmath>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"

using controltest::Bench;
using controltest::Quiet;
using viewtest::TestControl;

namespace {

// A named graphic of a fixed size drawn as a filled box.
class TreeIconGraphic : public OX_Graphic {
public:
    TreeIconGraphic(OX_ViewMan* vm, const char* graphicName, float size, uint32_t rgba) : OX_Graphic(vm, 0), colour(rgba) {
        setName(graphicName);
        width = height = size;
    }
    void draw(OX_Context* c, OX_Rect r, int32_t, int32_t, float, float, float) override {
        c->setColourComponents(colour);
        c->fillRect(OX_Rect{r.x + 2, r.y + 2, r.w - 4, r.h - 4});
    }
    uint32_t colour;
};

// A list 300 x 225 (a header, five rows and the bottom line) beside a panel
// of five controls.
struct TreeBench : Bench {
    TreeBench() : Bench(460, 230) {
        tree = add<OX_View_TreeGraph>(OX_Rect{0, 0, 300, 225}, "Tree");
        // An edit panel: never selected itself, so a click on it keeps the selection.
        tree->setStateBits(true, true, false);
        panel = add<TestControl>(OX_Rect{320, 20, 120, 100}, "Panel");
        for (int i = 0; i < 5; ++i) {
            auto* c = viewtest::addChildControl(static_cast<TestControl*>(panel),
                                                OX_Rect{330.0f + 20.0f * static_cast<float>(i), 30, 16, 40});
            c->setName(("Row" + std::to_string(i)).c_str());
            c->setShown(true, OX_ViewControl::kAllLayers, false);
            rows.push_back(c);
        }
        tree->setLevel(panel);
    }
    // The centre of row `i` at `x` (the eye column is x < 40).
    vec2 at(int i, float x = 150) const { return vec2{x, 24.0f + 40.0f * static_cast<float>(i) + 20.0f}; }
    std::vector<std::string> order() const {
        std::vector<std::string> names;
        for (OX_ViewControl* c = panel->getFirstChildControl(); c; c = c->getNextControl()) names.emplace_back(c->getName());
        return names;
    }
    static bool hidden(OX_ViewControl* c) { return (c->getEditFlags() & OX_ViewControl::kEditHidden) != 0; }
    static bool selected(OX_ViewControl* c) { return (c->getEditFlags() & OX_ViewControl::kEditSelected) != 0; }

    OX_View_TreeGraph* tree = nullptr;
    OX_ViewControl* panel = nullptr;
    std::vector<OX_ViewControl*> rows;
};

// Keeps the frames and texts a drawing asks for.
class RowRecorder : public OX_SoftwareContext {
public:
    void strokeRect(const OX_Rect& r, float) override { frames.push_back(r); }
    void fillRect(const OX_Rect& r) override { frames.push_back(r); }
    void drawText(const char* text, const OX_Rect& r, int32_t, int32_t) override {
        frames.push_back(r);
        if (text && std::string(text) == "Row0") nameAt = r.x;
    }
    std::vector<OX_Rect> frames;
    float nameAt = -1;  // left edge of the first row's name, -1 when not drawn
};

bool finite(const OX_Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.w) && std::isfinite(r.h);
}

}  // namespace

TEST(TreeGraph, RowsOfTheLevelAndTheScrollStaysWithinTheList) {
    TreeBench b;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(b.tree->rowItem(40.0f * static_cast<float>(i) + 1, nullptr), b.rows[i]);
    EXPECT_EQ(b.tree->rowItem(200, nullptr), nullptr);  // no sixth row fits
    // A hidden control is not listed.
    b.rows[1]->setShown(false, OX_ViewControl::kAllLayers, false);
    EXPECT_EQ(b.tree->rowItem(41, nullptr), b.rows[2]);
    // Four shown rows in room for five: the wheel never scrolls.
    b.tree->mouseWheel(-3, 0);
    EXPECT_EQ(b.tree->getScroll(), 0);
    EXPECT_EQ(b.tree->rowItem(0, nullptr), b.rows[0]);
}

TEST(TreeGraph, EyeSweepsHideOrShowEveryRowPassed) {
    Quiet quiet;
    for (bool startHidden : {false, true}) {
        TreeBench b;
        if (startHidden)
            for (OX_ViewControl* c : b.rows) c->setEditFlags(c->getEditFlags() | OX_ViewControl::kEditHidden);
        b.press(b.at(0, 10).x, b.at(0, 10).y);
        for (int i = 1; i < 5; ++i) b.drag(b.at(i, 10).x, b.at(i, 10).y);
        b.release(b.at(4, 10).x, b.at(4, 10).y);
        for (OX_ViewControl* c : b.rows) EXPECT_EQ(TreeBench::hidden(c), !startHidden) << c->getName();
    }
}

TEST(TreeGraph, SelectionSweepsAndShiftDeselects) {
    Quiet quiet;
    TreeBench b;
    b.press(b.at(0).x, b.at(0).y, 1);  // Shift: added to the selection, a select sweep
    b.drag(b.at(1).x, b.at(1).y);
    b.drag(b.at(2).x, b.at(2).y);
    b.release(b.at(2).x, b.at(2).y);
    const bool firstThree[] = {true, true, true, false, false};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(TreeBench::selected(b.rows[i]), firstThree[i]) << i;

    b.press(b.at(1).x, b.at(1).y, 1);  // Shift on a selected row: a deselect sweep
    EXPECT_EQ(b.tree->getMode(), OX_View_TreeGraph::kModeDeselect);
    b.drag(b.at(2).x, b.at(2).y);
    b.drag(b.at(3).x, b.at(3).y);  // not selected: stays so
    b.release(b.at(3).x, b.at(3).y);
    const bool firstOnly[] = {true, false, false, false, false};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(TreeBench::selected(b.rows[i]), firstOnly[i]) << i;

    // A plain click selects that row alone.
    b.press(b.at(4).x, b.at(4).y);
    b.release(b.at(4).x, b.at(4).y);
    const bool lastOnly[] = {false, false, false, false, true};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(TreeBench::selected(b.rows[i]), lastOnly[i]) << i;
}

TEST(TreeGraph, DropsMoveBeforeOrAfterAndNeverOnItself) {
    Quiet quiet;
    struct Case {
        int from;
        float dropY;  // within the rows
        std::vector<std::string> order;
    } const cases[] = {
        {0, 2 * 40 + 30, {"Row1", "Row2", "Row0", "Row3", "Row4"}},  // lower half of Row2: after it
        {0, 2 * 40 + 10, {"Row1", "Row0", "Row2", "Row3", "Row4"}},  // upper half: before it
        {4, 0 * 40 + 5, {"Row4", "Row0", "Row1", "Row2", "Row3"}},
        {2, 2 * 40 + 35, {"Row0", "Row1", "Row2", "Row3", "Row4"}},  // on itself: nowhere
    };
    for (const Case& c : cases) {
        TreeBench b;
        b.press(b.at(c.from).x, b.at(c.from).y);
        EXPECT_EQ(b.tree->getDragged(), b.rows[c.from]);
        b.drag(150, 24 + c.dropY);
        b.release(150, 24 + c.dropY);
        EXPECT_EQ(b.order(), c.order) << c.from << " to " << c.dropY;
        EXPECT_EQ(b.tree->getDragged(), nullptr);
    }
}

TEST(TreeGraph, LevelsAndTheEditRootKeepsItsOrder) {
    Quiet quiet;
    TreeBench b;
    // The right square of a row with children descends; the header goes back up.
    auto* inner = viewtest::addChildControl(static_cast<TestControl*>(b.rows[3]), OX_Rect{332, 32, 4, 4});
    inner->setShown(true, OX_ViewControl::kAllLayers, false);
    b.press(b.at(3, 290).x, b.at(3, 290).y);
    EXPECT_EQ(b.tree->getLevel(), b.rows[3]);
    EXPECT_EQ(b.tree->rowItem(1, nullptr), inner);
    b.press(100, 10);
    EXPECT_EQ(b.tree->getLevel(), b.panel);

    // At the edit root's own level nothing moves (the edit panels live there),
    // and the header leads nowhere above it.
    b.vm.setEditRoot(b.panel);
    b.press(b.at(0).x, b.at(0).y);
    b.drag(150, 24 + 2 * 40 + 30);
    b.release(150, 24 + 2 * 40 + 30);
    EXPECT_EQ(b.order(), (std::vector<std::string>{"Row0", "Row1", "Row2", "Row3", "Row4"}));
    b.press(100, 10);
    EXPECT_EQ(b.tree->getLevel(), b.panel);
    b.vm.setEditRoot(nullptr);

    // A deleted level or dragged row is forgotten.
    b.press(b.at(1).x, b.at(1).y);
    ASSERT_EQ(b.tree->getDragged(), b.rows[1]);
    b.rows[1]->destroyControl();
    EXPECT_EQ(b.tree->getDragged(), nullptr);
    b.release(b.at(1).x, b.at(1).y);
    b.panel->destroyControl();
    EXPECT_EQ(b.tree->getLevel(), nullptr);
}

TEST(TreeGraph, Drawing) {
    Quiet quiet;
    TreeBench b;
    const struct {
        const char* name;
        uint32_t rgba;
    } colours[] = {{"tree back", 0xd8dce2ffu}, {"tree border", 0x8090a0ffu}, {"tree text", 0x202020ffu},
                   {"tree cell", 0xeef0f4ffu}, {"tree selected", 0xa8c8f0ffu}};
    for (int i = 0; i < 5; ++i) {
        b.vm.addColour(new OX_Colour(&b.vm, colours[i].name, colours[i].rgba));
        b.tree->setColour(b.vm.findColour(colours[i].name), i);
    }
    b.vm.addGraphic(new TreeIconGraphic(&b.vm, "eye", 20, 0x3060c0ffu));
    b.vm.addGraphic(new TreeIconGraphic(&b.vm, "empty", 20, 0xc0c0c0ffu));
    b.vm.addGraphic(new TreeIconGraphic(&b.vm, "GUI_ItemIcon", 20, 0x909090ffu));
    b.vm.addGraphic(new TreeIconGraphic(&b.vm, "GUI_ItemIconTestControl", 20, 0xe08030ffu));
    b.rows[1]->setEditFlags(b.rows[1]->getEditFlags() | OX_ViewControl::kEditHidden);
    b.rows[2]->setEditFlags(b.rows[2]->getEditFlags() | OX_ViewControl::kEditSelected);
    b.rows[3]->messageMask |= 0x4000u;  // listed in dark green
    b.bind(b.rows[4], 0, b.vi.level);   // the parameter's name over the control's
    viewtest::addChildControl(static_cast<TestControl*>(b.rows[0]), OX_Rect{332, 32, 4, 4});
    EXPECT_TRUE(b.golden("tree_graph.png"));
}

TEST(TreeGraph, RowsWhoseThumbnailHasNoAreaAreDrawnWithoutIt) {
    Quiet quiet;
    // The panel and its first row both without width, height or either: the
    // thumbnail has nothing to scale to, the row still shows its name.
    const struct Case {
        const char* what;
        OX_Rect panel, row;
    } cases[] = {
        {"no size at all", {320, 20, 0, 0}, {320, 20, 0, 0}},
        {"a line across", {320, 20, 50, 0}, {330, 20, 10, 0}},
        {"a line down", {320, 20, 0, 60}, {320, 30, 0, 20}},
        {"at the origin", {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TreeBench b;
        *b.panel->getRect() = c.panel;
        *b.rows[0]->getRect() = c.row;
        RowRecorder plain, sized;
        b.tree->draw(&plain);
        for (const OX_Rect& r : plain.frames) EXPECT_TRUE(finite(r)) << c.what;
        // The name is drawn, left of where it goes beside a thumbnail.
        *b.panel->getRect() = OX_Rect{320, 20, 120, 100};
        *b.rows[0]->getRect() = OX_Rect{330, 30, 16, 40};
        b.tree->draw(&sized);
        EXPECT_GT(plain.nameAt, 0.0f) << c.what;
        EXPECT_LT(plain.nameAt, sized.nameAt) << c.what;
    }
}

/*
 * Drives a scrolling list view of a node tree with simulated mouse input, then checks the tree and
 * the view's public state. Each test builds its own bench, which joins a small tree of fake nodes,
 * the view showing it and a presenter that answers dialogs from a script. Presses, drags and
 * releases go in at bench coordinates, the view calls the nodes' overrides, and the tests read the
 * plain fields those overrides set. The last test renders the view to a picture instead.
 */
#include "OX_View/Controls/skinedit/OX_View_NodeView.h"

#include <memory>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/OX_DialogTestKit.h"
#include "OX_View/OX_ViewNode.h"
#include "OX_View/graphics/OX_Colour.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_node_view_test {

using controltest::Bench;
using dialogtest::Log;

namespace {

// A node of a small tree: folders own their children through OX_Tree.
class FakeNode : public OX_ViewNode {
public:
    FakeNode(const char* nodeName, bool folder) : folder(folder) { OX_STD::Strcpy32(label, nodeName); }
    const char* getName() override { return label; }
    int32_t getPropertyDescriptors(OX_PropertyDescriptor*) override { return 0; }
    bool isSelected() override { return selected; }
    void setSelected(bool on) override { selected = on; }
    // Clears this node, its later siblings and their descendants, but not earlier siblings. Called
    // on the root, which has no siblings, it therefore clears the whole tree.
    void deselectTree() override {
        for (OX_Tree* t = this; t; t = t->getNext()) {
            auto* n = static_cast<FakeNode*>(t);
            n->selected = false;
            if (auto* c = static_cast<FakeNode*>(t->getFirstChild())) c->deselectTree();
        }
    }
    bool isHidden() override { return hidden; }
    void setHidden(bool on) override {
        hidden = on;
        notifyChanged();
    }
    OX_Rect* getBounds() override { return &bounds; }
    void refresh() override { ++touches; }
    bool isFolder() override { return folder; }
    // A leaf reports open even if its flag is set, and setCollapsed leaves a leaf's flag alone.
    bool isCollapsed() override { return folder && collapsed; }
    void setCollapsed(bool on) override {
        if (folder) collapsed = on;
    }
    void notifyChanged() override { ++changes; }
    // Folders accept a new name and leaves refuse it, which gives the rename test one node of each
    // kind.
    bool isRenamable() override { return folder; }
    void setName(const char* text) override { OX_STD::Strcpy32(label, text); }
    void moveBy(float, float) override {}
    void resizeBy(float, float) override {}
    void paint(OX_Context*, float) override {}
    void setController(iView_StackController*) override {}
    void writeProperties(FILE*, OX_Graphic*, int32_t) override {}

    // The new node belongs to the tree; the returned pointer is for further nesting or for checks
    // and must not be deleted.
    FakeNode* add(const char* childName, bool childFolder = false) {
        auto* n = new FakeNode(childName, childFolder);
        addChild(n);
        return n;
    }

    char label[32] = {};
    bool folder = false, collapsed = false, selected = false, hidden = false;
    int32_t touches = 0, changes = 0;
    OX_Rect bounds{0, 0, 10, 10};
};

// Root: A, Folder F (x, y), B, empty folder E.
struct Tree {
    Tree() {
        a = root.add("A");
        f = root.add("F", true);
        x = f->add("x");
        y = f->add("y");
        b = root.add("B");
        e = root.add("E", true);
    }
    FakeNode root{"Root", true};
    FakeNode *a, *f, *x, *y, *b, *e;
};

// A small square graphic: filled, or only its frame.
class Square : public OX_Graphic {
public:
    Square(OX_ViewMan* vm, const char* graphicName, uint32_t rgba, float side, bool filled)
        : OX_Graphic(vm, 0), colour(rgba), filled(filled) {
        setName(graphicName);
        width = height = side;
    }
    void draw(OX_Context* context, OX_Rect rect, int32_t, int32_t, float, float, float) override {
        context->setColourComponents(colour);
        // The frame is inset by half a pixel: for a 16-pixel square the outline runs from 0.5 to
        // 15.5, so a one-pixel line centred on it stays inside the rect.
        if (filled)
            context->fillRect(rect);
        else
            context->strokeRect(OX_Rect{rect.x + 0.5f, rect.y + 0.5f, rect.w - 1, rect.h - 1}, 1.0f);
    }
    uint32_t colour;
    bool filled;
};

std::vector<std::string> childNames(OX_Tree* parent) {
    std::vector<std::string> out;
    for (OX_Tree* t = parent->getFirstChild(); t; t = t->getNext()) out.push_back(t->getName());
    return out;
}

// The view sits 10 pixels in from the bench's edges, with a 24-pixel header above rows 40 pixels
// high. The default height leaves 240 - 24 = 216 pixels, room for five whole rows; a height of 300
// leaves 276, room for six.
struct NodeBench : Bench {
    explicit NodeBench(float viewHeight = 240) : Bench(260, viewHeight + 20) {
        vm.setDialogPresenter(&dialogs);
        view = add<OX_View_NodeView>(OX_Rect{10, 10, 240, viewHeight}, "Nodes");
        view->setRoot(&tree.root);
    }
    // The centre of row i, at x pixels from the view's left.
    vec2 row(int32_t i, float x = 120) { return {10 + x, 10 + 24 + 40.0f * static_cast<float>(i) + 20}; }
    void click(vec2 p, uint32_t modifiers = 0) {
        press(p.x, p.y, modifiers);
        release(p.x, p.y);
    }
    OX_ScriptedDialogPresenter dialogs;
    Tree tree;
    OX_View_NodeView* view = nullptr;
};

}  // namespace

TEST(NodeView, ListsRowsInPreOrderWithinTenLevels) {
    NodeBench b;
    EXPECT_EQ(b.view->visibleRows(), 5);
    // An index of -1 matches no row, so the whole list is counted. The root itself is not a row.
    EXPECT_EQ(b.view->countRows(&b.tree.root, 0, -1, nullptr, nullptr), 6);
    OX_ViewNode* found = nullptr;
    int32_t depth = -1;
    // Index 3 passes A, F and x and stops at y, whose depth is 1 because it lies inside F.
    b.view->countRows(&b.tree.root, 0, 3, &found, &depth);
    EXPECT_EQ(found, b.tree.y);
    EXPECT_EQ(depth, 1);
    b.tree.f->collapsed = true;
    EXPECT_EQ(b.view->countRows(&b.tree.root, 0, -1, nullptr, nullptr), 4);

    // Twelve nested folders: ten levels of rows.
    FakeNode deep("deep", true);
    FakeNode* at = &deep;
    for (int i = 0; i < 12; ++i) at = at->add("level", true);
    // The outer folder is not a row, so without the limit the count would be 12.
    EXPECT_EQ(b.view->countRows(&deep, 0, -1, nullptr, nullptr), OX_View_NodeView::kMaxDepth);
}

TEST(NodeView, ScrollingStaysWithinTheList) {
    NodeBench b;
    FakeNode small("small", true);
    small.add("1");
    small.add("2");
    small.add("3");
    b.view->setRoot(&small);
    b.view->firstRow = 2;
    // Looking up a row also corrects the scroll position: three rows fit into the view, so the 2
    // set by hand falls back to 0. This call has to come before the check of firstRow.
    EXPECT_EQ(b.view->rowNode(0, nullptr), small.getFirstChild());
    EXPECT_EQ(b.view->firstRow, 0);
    Log log;
    // The argument is a pixel offset from the top of the rows, not an index. 121 / 40 gives row 3,
    // one past the last row of three.
    EXPECT_EQ(b.view->rowNode(40 * 3 + 1, nullptr), nullptr);
    EXPECT_TRUE(log.has("nthObject > numNodes 3 - 3"));
    b.view->mouseWheel(1, 0);
    EXPECT_EQ(b.view->firstRow, 0);
    b.view->setRoot(&b.tree.root);
    b.view->mouseWheel(-5, 0);
    EXPECT_EQ(b.view->firstRow, 1);  // six rows, five shown
}

TEST(NodeView, EyesPaintVisibilityAndClicksSelect) {
    NodeBench b;
    // An eye sweep from a shown node hides every row passed.
    b.press(b.row(0, 10).x, b.row(0, 10).y);
    // The sweep ends on row 3, so B on row 4 keeps its state.
    for (int i = 1; i < 4; ++i) b.drag(b.row(i, 10).x, b.row(i, 10).y);
    b.release(b.row(3, 10).x, b.row(3, 10).y);
    for (FakeNode* n : {b.tree.a, b.tree.f, b.tree.x, b.tree.y}) EXPECT_TRUE(n->hidden) << n->label;
    EXPECT_FALSE(b.tree.b->hidden);
    EXPECT_GT(b.tree.root.touches, 0);
    // A plain click replaces the selection; shift-click on a selected row
    // starts deselect painting.
    b.tree.b->selected = true;
    b.click(b.row(0));
    EXPECT_TRUE(b.tree.a->selected);
    EXPECT_FALSE(b.tree.b->selected);
    // Modifier 1 is shift: x joins the selection and A stays selected, which the next press
    // depends on.
    b.click(b.row(2), 1);
    EXPECT_TRUE(b.tree.x->selected);
    b.press(b.row(0).x, b.row(0).y, 1);
    // Read while the button is still down, since the mode belongs to the running gesture.
    EXPECT_EQ(b.view->paintMode, OX_View_NodeView::k_TreeViewPaintMode_Deselect);
    b.drag(b.row(2).x, b.row(2).y);
    b.release(b.row(2).x, b.row(2).y);
    EXPECT_FALSE(b.tree.a->selected);
    EXPECT_FALSE(b.tree.x->selected);
    // The triangle zone opens and closes a folder.
    b.click(b.row(1, 45));
    EXPECT_TRUE(b.tree.f->collapsed);
}

TEST(NodeView, DropsGoBeforeIntoOrAfterAndNeverIntoTheDraggedTree) {
    // The row counts in the tree as it stands before the drop; the three lists are the expected
    // children of the root, F and E afterwards.
    struct Case {
        const char* dragged;
        int32_t row;
        float within;  // pixels into the row
        std::vector<std::string> top, inF, inE;
    } cases[] = {
        {"B", 0, 10, {"B", "A", "F", "E"}, {"x", "y"}, {}},      // upper half: before A
        {"B", 1, 30, {"A", "F", "E"}, {"B", "x", "y"}, {}},      // lower half of a folder: its first child
        {"A", 5, 30, {"F", "B", "E"}, {"x", "y"}, {"A"}},        // lower half of an empty folder: its child
        {"A", 4, 30, {"F", "B", "A", "E"}, {"x", "y"}, {}},      // lower half of a plain row: after it
        {"F", 2, 30, {"A", "F", "B", "E"}, {"x", "y"}, {}},      // into its own child: refused
    };
    for (const Case& k : cases) {
        // A drop reorders the tree, so each case starts from a fresh one.
        NodeBench b(300);  // all six rows in view
        FakeNode* dragged = nullptr;
        for (FakeNode* n : {b.tree.a, b.tree.f, b.tree.b})
            if (std::strcmp(n->label, k.dragged) == 0) dragged = n;
        int32_t from = dragged == b.tree.a ? 0 : dragged == b.tree.f ? 1 : 4;
        b.press(b.row(from).x, b.row(from).y);
        // For A dropped on row 4 at 30 pixels, y is 10 + 24 + 160 + 30 = 224, in the lower half of
        // B.
        const vec2 to{b.row(k.row).x, 10 + 24 + 40.0f * static_cast<float>(k.row) + k.within};
        b.drag(to.x, to.y);
        Log log;
        b.release(to.x, to.y);
        EXPECT_EQ(childNames(&b.tree.root), k.top) << k.dragged << " row " << k.row;
        EXPECT_EQ(childNames(b.tree.f), k.inF) << k.dragged << " row " << k.row;
        EXPECT_EQ(childNames(b.tree.e), k.inE) << k.dragged << " row " << k.row;
        if (k.dragged[0] == 'F') {
            EXPECT_TRUE(log.has("Collision: on same!"));
        }
    }
}

TEST(NodeView, DescendsAndClimbsBackNoHigherThanTheClientsNode) {
    NodeBench b;
    b.click(b.row(1, 235));  // the descend zone of F
    EXPECT_EQ(b.view->getRoot(), b.tree.f);
    b.click(vec2{15, 15});  // "up"
    EXPECT_EQ(b.view->getRoot(), &b.tree.root);
    // The view already shows the node given to setRoot, so a second "up" changes nothing.
    b.click(vec2{15, 15});
    EXPECT_EQ(b.view->getRoot(), &b.tree.root);
    // A click on a leaf's descend zone selects it instead.
    b.click(b.row(0, 235));
    EXPECT_EQ(b.view->getRoot(), &b.tree.root);
    EXPECT_TRUE(b.tree.a->selected);
    // The header clears the selection.
    b.click(vec2{150, 20});
    EXPECT_FALSE(b.tree.a->selected);
}

TEST(NodeView, RenamesThroughTheTextEntry) {
    NodeBench b;
    // The answer must be queued before the double click, because the result is checked as soon as
    // that call returns.
    b.dialogs.answer("OK", {{"NameText", std::string(50, 'n')}});
    const vec2 folder = b.row(1);
    b.view->doubleClick(&folder, 0);
    EXPECT_EQ(b.dialogs.lastDialog(), "OX_View.TextInput");
    EXPECT_EQ(b.dialogs.lastValues().at("NameText"), "F");
    // The label has 32 bytes, so 31 of the 50 characters fit beside the terminator.
    EXPECT_EQ(std::string(b.tree.f->label), std::string(31, 'n'));
    EXPECT_FALSE(b.view->renaming);
    // A node that takes no new name opens nothing.
    const vec2 leaf = b.row(0);
    // An answer is ready here too, so a dialog opened by mistake would show up as a changed label.
    b.dialogs.answer("OK", {{"NameText", "zzz"}});
    b.view->doubleClick(&leaf, 0);
    EXPECT_STREQ(b.tree.a->label, "A");
}

TEST(NodeView, DrawsRowsWithEyesTrianglesAndCounts) {
    NodeBench b;
    const std::pair<const char*, uint32_t> colours[] = {{"BackGround", 0x1e2228ff},
                                                        {"Border", 0x3c4450ff},
                                                        {"Text", 0xe0e4eaff},
                                                        {"Cell back", 0x2a3038ff},
                                                        {"Cell selected", 0x3d6fb0ff}};
    for (const auto& [n, rgba] : colours) {
        // The colour's own name carries a prefix, while the view's slot is addressed by the plain
        // name.
        auto* colour = new OX_Colour(&b.vm, (std::string("nv ") + n).c_str(), rgba);
        b.vm.addColour(colour);
        b.view->setColourByName(colour, n);
    }
    // The eyes and the default icon, as the skin's graphics folder has them.
    b.vm.addGraphic(new Square(&b.vm, "eye", 0xe0e4eaff, 16, true));
    b.vm.addGraphic(new Square(&b.vm, "empty", 0x8890a0ff, 16, false));
    b.vm.addGraphic(new Square(&b.vm, "GUI_ItemIcon", 0xd08a3aff, 24, true));
    // One selected and one hidden row put both cell backgrounds and both eye graphics into a
    // single picture.
    b.tree.x->selected = true;
    b.tree.b->hidden = true;
    EXPECT_TRUE(b.golden("node_view.png"));
}

}  // namespace view_node_view_test

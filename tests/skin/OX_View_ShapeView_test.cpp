/*
 * Exercises the shape editing view on a test bench that feeds it mouse input, menu choices,
 * listener values and messages. A probe shape records the edits and slot colours it is given, and
 * a listening control records the broadcasts and colour bindings, so the tests see what the view
 * sends as well as what it shows. A menu choice is set up first and taken by the press that opens
 * the menu. Layout, selection, editing, colour binding, menus, rendering options and measuring are
 * covered, ending with two stored pictures.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Shape.h"
#include "OrvexFrame/std/LogCapture.h"
#include "skin/OX_ShapeStar.h"
#include "skin/OX_SkinControls.h"
#include "skin/OX_View_ShapeView.h"

namespace {

using controltest::BenchOf;

// A shape with two float parameters and a chosen number of colour slots;
// it records edits and the slot colours each draw saw, and fills its bounds
// with slot 0.
class ProbeShape : public OX_Shape {
public:
    // Most tests keep the default of two slots; others pass 1 or 3 where the number of colour
    // cells or slot menus matters.
    ProbeShape(OX_ViewMan* vm, const char* shapeName, int32_t slots = 2) : OX_Shape(vm, 0), slots(slots) {
        setName(shapeName);
    }
    const char* getTypeName() override { return "probe"; }
    int32_t colourCount() override { return slots; }
    // The descriptors point at the live members, so an edit made through the base class changes
    // size and angle directly and a test can read the result from the shape.
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override {
        describeFloat(out[0], "size", &size, 0, 100, 10, 1);
        describeFloat(out[1], "angle", &angle, 0, 360, 0, 1);
        return 2;
    }
    // The raw delta is noted before the base class applies it, so the list shows what the view
    // sent even if the stored value is limited to its range.
    void editParameter(int32_t index, float delta) override {
        edits.emplace_back(index, delta);
        OX_Shape::editParameter(index, delta);
    }
    // Slots are read at draw time, not when they are set, which is how a test can see colours put
    // in place for the length of one draw.
    void drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour*, float, float,
                   float) override {
        std::vector<OX_Colour*> seen;
        for (int32_t i = 0; i < slots; ++i) seen.push_back(getColour(i));
        drawn.push_back(seen);
        // A colour passed in wins over slot 0. With neither, nothing is painted; the benchmark
        // test uses this to get an empty render.
        if (OX_Colour* fill = colour0 ? colour0 : getColour(0)) {
            context->setColour(fill);
            context->fillRect(bounds);
        }
    }
    int32_t slots;
    float size = 10, angle = 0;
    std::vector<std::pair<int32_t, float>> edits;
    std::vector<std::vector<OX_Colour*>> drawn;
};

// A control that records the messages 55 and 108 it receives.
class Listener : public viewtest::TestControl {
public:
    using TestControl::TestControl;
    // Messages are passed on after being recorded, so the control still behaves normally. For 55
    // the data is the changed object; for 108 the argument is the slot and the data its colour.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == 55) changes.push_back(data);
        if (message == 108) bound.push_back({sender, argument, data});
        return TestControl::receive(sender, message, argument, data);
    }
    struct Bind {
        OX_Object* sender;
        int32_t slot;
        void* colour;
    };
    std::vector<void*> changes;
    std::vector<Bind> bound;
};

// Puts one view on a bench 40 larger each way, with a margin of 20. Coordinates in these tests are
// therefore bench coordinates: the default view covers x 20 to 320 and y 20 to 220.
struct Lab {
    explicit Lab(float w = 300, float h = 200) : b(w + 40, h + 40) {
        lab = b.add<OX_View_ShapeView>(OX_Rect{20, 20, w, h}, "lab");
        lab->createNameLabel(0x1700);  // as the script reader gives it
    }
    ProbeShape* shape(const char* name, int32_t slots = 2) {
        auto* s = new ProbeShape(&b.vm, name, slots);
        b.vm.addGraphic(s);
        return s;
    }
    OX_Colour* colour(const char* name, uint32_t rgba) {
        auto* c = new OX_Colour(&b.vm, name, rgba);
        b.vm.addColour(c);
        return c;
    }
    // Slots 0 to 2 take a float, as sent here, while the stepping slots 3 and 4 take an integer,
    // as sent by step(). The value travels as an untyped pointer, so using the wrong helper would
    // make the receiver misread the bytes.
    void listen(int32_t slot, float v) { lab->listenerValueChanged(slot, &v); }
    void step(int32_t slot) {
        const int32_t one = 1;
        lab->listenerValueChanged(slot, &one);
    }
    std::string menu() { return b.menus.lastMenuText(); }

    BenchOf<> b;
    OX_View_ShapeView* lab = nullptr;
};

// Compares exactly, without tolerance, because the expected rectangles have whole-number
// coordinates.
bool same(const OX_Rect& a, const OX_Rect& e) { return a.x == e.x && a.y == e.y && a.w == e.w && a.h == e.h; }

}  // namespace

TEST(OX_View_ShapeView, LayoutOfPreviewsAndStrips) {
    struct Case {
        float w, h;
        OX_Rect left, centre, right, parameters, colours;
    };
    // The three bands fill the height: 96 + 63 + 41 = 200, 60 + 24 + 16 = 100, and 0 + 18 + 12 =
    // 30. Previews are squares at the left, centre and right; with a side of 96 in a width of 300,
    // the centre one starts at 20 + (300 - 96) / 2 = 122 and the right one at 20 + 300 - 96 = 224.
    const Case cases[] = {
        {300, 200, {20, 20, 96, 96}, {122, 20, 96, 96}, {224, 20, 96, 96}, {20, 116, 300, 63}, {20, 179, 300, 41}},
        {300, 100, {20, 20, 60, 60}, {140, 20, 60, 60}, {260, 20, 60, 60}, {20, 80, 300, 24}, {20, 104, 300, 16}},
        // Too small for a square: the side stays 0 instead of going negative.
        {10, 30, {20, 20, 0, 0}, {25, 20, 0, 0}, {30, 20, 0, 0}, {20, 20, 10, 18}, {20, 38, 10, 12}},
    };
    for (const Case& c : cases) {
        Lab t(c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_TRUE(same(t.lab->getLeftPreview(), c.left));
        EXPECT_TRUE(same(t.lab->getCentrePreview(), c.centre));
        EXPECT_TRUE(same(t.lab->getRightPreview(), c.right));
        EXPECT_TRUE(same(t.lab->getParameterStrip(), c.parameters));
        EXPECT_TRUE(same(t.lab->getColourStrip(), c.colours));
        ASSERT_NE(t.lab->getOffscreen(), nullptr);
        // The offscreen surface is as wide as the whole view, not just one preview.
        EXPECT_EQ(t.lab->getOffscreen()->getWidth(), static_cast<int32_t>(c.w));
    }
    EXPECT_STREQ(Lab().lab->getTypeName(), "ShapeEditView");
}

TEST(OX_View_ShapeView, PreviewSizeListenersSizeTheShape) {
    Lab t;
    ProbeShape* s = t.shape("s");
    t.lab->selectShape(s);
    // The preview side is 96 here. A listener value from 0 to 1 maps to 20 to 100 percent of it,
    // so 19.2 is the smallest size and 76.8 the span above it. Slot 1 sets the width and slot 2
    // the height.
    t.listen(1, 0.5f);  // 0.5 x 76.8 + 19.2 = 57.6
    EXPECT_EQ(s->getWidth(), 58);
    t.listen(2, 0.0f);
    EXPECT_EQ(s->getHeight(), 19);  // 20 % of 96, rounded
    t.listen(2, 1.0f);
    EXPECT_EQ(s->getHeight(), 96);
}

TEST(OX_View_ShapeView, StepsThroughShapesByNameAndWraps) {
    Lab t;
    ProbeShape* sb = t.shape("b");
    ProbeShape* sA = t.shape("A");
    ProbeShape* sc = t.shape("c");
    // This name sorts ahead of the others, so if the shape were listed it would be the first one
    // reached.
    ProbeShape* hidden = t.shape("0 hidden");
    hidden->setStateBits(true, true, false);  // left out of the script: not a user's shape
    auto name = [&] {
        OX_Shape* s = t.lab->getShape();
        return std::string(s ? s->getName() : "-");
    };
    std::vector<std::string> seen;
    // Four steps over three shapes: with nothing selected, stepping forward starts at the first
    // name, and the fourth step wraps back to it.
    for (int i = 0; i < 4; ++i) {
        t.step(4);
        seen.push_back(name());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "b", "c", "A"}));
    // The selection is cleared so that stepping back also starts from nothing; it begins at the
    // last name and wraps after the first.
    t.lab->selectShape(nullptr);
    seen.clear();
    for (int i = 0; i < 4; ++i) {
        t.step(3);
        seen.push_back(name());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"c", "b", "A", "c"}));
    // From a shape outside the list, the first by name; a zero value does nothing.
    t.lab->selectShape(hidden);
    t.step(4);
    EXPECT_EQ(name(), "A");
    const int32_t zero = 0;
    t.lab->listenerValueChanged(4, &zero);
    EXPECT_EQ(name(), "A");
    // A step does more than change the shape: the label and the manager's last chosen graphic
    // follow it.
    EXPECT_STREQ(t.lab->getLabelText(), "A");
    EXPECT_STREQ(t.b.vm.getLastChosenGraphic()->getName(), "A");
    (void)sb, (void)sA, (void)sc;
}

TEST(OX_View_ShapeView, StepWithoutShapesSelectsNone) {
    Lab t;
    // With an empty list there is nothing to wrap around to, so the selection stays null and the
    // label shows its default text.
    t.step(4);
    EXPECT_EQ(t.lab->getShape(), nullptr);
    EXPECT_STREQ(t.lab->getLabelText(), "shape lab");
}

TEST(OX_View_ShapeView, DragAndWheelEditParameters) {
    Lab t;
    ProbeShape* s = t.shape("s");
    t.lab->selectShape(s);
    // The strip has two cells, 150 wide, from y 116 to 179.
    t.b.press(200, 150);
    // The cell comes from the horizontal position: (200 - 20) / 150 = 1.2, so parameter 1.
    EXPECT_EQ(t.lab->getActiveParameter(), 1);
    t.b.drag(200, 145);  // five pixels up in one step
    t.b.drag(230, 145);  // horizontal: nothing
    t.b.release(230, 147);
    // The press itself counts as an edit by 0. Upward movement is positive, so going from 150 to
    // 145 gives 5, and releasing at 147 gives -2 against the last position. The sideways drag adds
    // no entry.
    EXPECT_EQ(s->edits, (std::vector<std::pair<int32_t, float>>{{1, 0.0f}, {1, 5.0f}, {1, -2.0f}}));
    // The angle starts at 0 and moves one unit per pixel: 5 - 2 = 3.
    EXPECT_FLOAT_EQ(s->angle, 3.0f);
    s->edits.clear();
    // The wheel acts on the cell under the pointer without a press; x 40 lies in the first cell,
    // so parameter 0 is edited.
    t.b.wheel(40, 150, 3);
    ASSERT_EQ(s->edits.size(), 1u);
    EXPECT_EQ(s->edits[0].first, 0);
    EXPECT_FLOAT_EQ(s->edits[0].second, 3.0f);
    // Outside the strip the wheel edits nothing.
    t.b.wheel(40, 40, 3);
    EXPECT_EQ(s->edits.size(), 1u);
    EXPECT_EQ(t.lab->getActiveParameter(), -1);
}

TEST(OX_View_ShapeView, PressOnStripWithoutParametersOpensLabMenu) {
    Lab t;
    auto* star = new OX_ShapeStar(&t.b.vm, 0);
    t.b.vm.addGraphic(star);
    t.lab->selectShape(star);
    auto* empty = new ProbeShape(&t.b.vm, "empty", 1);
    t.b.vm.addGraphic(empty);
    empty->size = 0;
    // Neither shape is selected when the press comes, so the strip has no parameters to drag.
    t.lab->selectShape(nullptr);
    // The count is taken first because what matters is that this one press opens exactly one menu.
    const int32_t before = t.b.menus.shownCount();
    // The same point starts a parameter drag when a shape with two parameters is selected.
    t.b.press(200, 150);  // no shape: the lab menu
    EXPECT_EQ(t.b.menus.shownCount(), before + 1);
    EXPECT_NE(t.menu().find("Create new"), std::string::npos);
}

TEST(OX_View_ShapeView, ColourViewsAreBoundToTheShapesSlots) {
    Lab t;
    std::vector<Listener*> views;
    // View names count from 1 while slots count from 0. Number 3 is left out on purpose, so from
    // there on the vector index is two less than the number in the name: Co16 is views[14].
    for (int i = 1; i <= 16; ++i) {
        if (i == 3) continue;
        auto* v = new Listener(&t.b.vm, OX_Rect{0, 0, 4, 4});
        v->setName(("*i*Col_Co" + std::to_string(i)).c_str());
        t.b.root->addSubControl(v, OX_ViewControl::kAllLayers, false);
        views.push_back(v);
    }
    OX_Colour* red = t.colour("red2", 0xff0000ffu);
    ProbeShape* s = t.shape("s", 2);
    s->setColour(0, red);
    std::string log;
    {
        // The capture covers the selection alone, and its text is read before the capture ends.
        velorin::test::StderrFile capture;
        t.lab->selectShape(s);
        log = capture.text();
    }
    EXPECT_NE(log.find("no colour view *i*Col_Co3"), std::string::npos);
    EXPECT_NE(log.find("setting colour for shape c #0"), std::string::npos);
    // One selection binds each view once. Views past the shape's two slots are told their slot
    // number too, as the check on slot 15 shows.
    ASSERT_EQ(views[0]->bound.size(), 1u);
    EXPECT_EQ(views[0]->bound[0].sender, t.lab);
    EXPECT_EQ(views[0]->bound[0].colour, red);
    EXPECT_EQ(views[1]->bound[0].slot, 1);
    EXPECT_EQ(views[1]->bound[0].colour, nullptr);  // an empty slot
    ASSERT_EQ(views[14]->bound.size(), 1u);          // "*i*Col_Co16"
    EXPECT_EQ(views[14]->bound[0].slot, 15);

    // A colour view reports an edit (109): the shape's slot changes and every
    // user of the shape hears of it; the lab's own background slot does not.
    OX_Colour* green = t.colour("green2", 0x00ff00ffu);
    // Cleared so that the list below holds just what the edit causes.
    views[0]->changes.clear();
    t.lab->receive(views[1], 109, 1, green);
    EXPECT_EQ(s->getColour(1), green);
    EXPECT_EQ(t.lab->getColour(0), nullptr);
    // Messages carry plain void pointers, so the expected value is converted through OX_Graphic
    // first; a pointer taken from another base could hold a different address for the same object.
    EXPECT_EQ(views[0]->changes, (std::vector<void*>{static_cast<OX_Graphic*>(s)}));
    // The shape has slots 0 and 1, so both 2 and -1 fall outside and must leave its colours
    // untouched.
    t.lab->receive(views[1], 109, 2, green);  // beyond the shape's slots
    t.lab->receive(views[1], 109, -1, green);
    EXPECT_EQ(s->getColour(0), red);

    // A lab that goes away tells its colour views to forget it.
    for (Listener* v : views) v->bound.clear();
    // The lab is taken out of its parent before being deleted by hand. From here on t.lab must not
    // be used.
    t.lab->unlink();
    delete t.lab;
    ASSERT_EQ(views[0]->bound.size(), 1u);
    // A slot of -1 is the message that ends a binding.
    EXPECT_EQ(views[0]->bound[0].slot, -1);
}

TEST(OX_View_ShapeView, DeletedShapeIsDroppedNotUsed) {
    Lab t;
    t.shape("kept");
    // The deleted shape stands between two others in creation order, so its removal has neighbours
    // on both sides.
    ProbeShape* s = t.shape("gone");
    t.shape("tail");
    t.lab->selectShape(s);
    s->unlink();
    delete s;
    EXPECT_EQ(t.lab->getShape(), nullptr);
    OX_SoftwareContext window;
    window.setSurfaceSize(340, 240);
    t.lab->draw(&window);  // "no shape selected", no stale pointer
    // A colour edit that arrives after the shape is gone must be ignored, as there are no slots
    // left to change.
    t.lab->receive(nullptr, 109, 0, nullptr);
    // With no shape left, the press on the parameter strip falls through to the lab menu, just as
    // if none had ever been selected.
    t.b.press(200, 150);
    EXPECT_NE(t.menu().find("Create new"), std::string::npos);
}

TEST(OX_View_ShapeView, LabMenuListsSlotsColoursPathsAndOptions) {
    Lab t;
    auto* own = t.colour("skinBlue", 0x0000ffffu);
    // Two names that differ in where "default" stands: the one starting with it belongs in the
    // Default group, while the one merely containing it stays outside.
    t.colour("defaultBorder", 0x101010ffu);
    t.colour("mydefault", 0x202020ffu);
    ProbeShape* s = t.shape("s", 3);
    s->setPathIndex(1);
    s->setColour(2, own);
    t.lab->selectShape(s);
    t.b.press(200, 60);  // on a preview: the lab menu
    const std::string m = t.menu();
    for (const char* slot : {"\nColour 0\n", "\nColour 1\n", "\nColour 2\n"})
        EXPECT_NE(m.find(slot), std::string::npos) << slot << m;
    // The slot menus: "None", then the groups; skin colours in the slot menu.
    const size_t slot2 = m.find("\nColour 2\n");
    // Cuts out the text of one slot's menu, from its title to the separator after the Default
    // group, so entries of the other slot menus cannot satisfy the checks. The second argument of
    // substr is a length, hence the subtraction.
    const std::string inSlot2 = m.substr(slot2, m.find("\n-\n", m.find("Default", slot2)) - slot2);
    EXPECT_NE(inSlot2.find("  None\n  -\n  Standard\n"), std::string::npos) << inSlot2;
    EXPECT_NE(inSlot2.find("  Default\n"), std::string::npos);
    EXPECT_NE(inSlot2.find("    defaultBorder"), std::string::npos);
    // Indentation shows the depth: two spaces for an entry directly in the slot menu, four for one
    // inside a group.
    EXPECT_NE(inSlot2.find("  mydefault"), std::string::npos);
    EXPECT_EQ(inSlot2.find("    mydefault"), std::string::npos);
    // The mark shows the colour currently held by slot 2, which was set before the shape was
    // selected.
    EXPECT_NE(inSlot2.find("  skinBlue [x]"), std::string::npos);
    // Nothing offered that does nothing.
    EXPECT_EQ(m.find("Duplicate"), std::string::npos);
    EXPECT_EQ(m.find("Rename"), std::string::npos);
    // The three toggles and the tolerance choice (index 2 to start).
    EXPECT_NE(m.find("Prefer native drawing\nSupersize\nBenchmark\nOptimize Tolerance\n"), std::string::npos);
    EXPECT_NE(m.find("1/8th pixel [x]"), std::string::npos);

    // Choosing a colour of a slot menu puts it into that slot.
    t.b.menus.choose("Colour 1/Default/defaultBorder");
    t.b.press(200, 60);
    EXPECT_STREQ(s->getColour(1)->getName(), "defaultBorder");
    EXPECT_STREQ(t.b.vm.getLastChosenColour()->getName(), "defaultBorder");
    // Closing without a choice changes nothing.
    t.b.menus.dismiss();
    t.b.press(200, 60);
    EXPECT_EQ(t.lab->getShape(), s);
}

TEST(OX_View_ShapeView, LabMenuWithoutShapeOffersCreationAndShapes) {
    Lab t;
    ProbeShape* s = t.shape("pick me");
    s->setPathIndex(1);
    const char* path1 = OX_ViewMan::getPathName(1);
    // Shapes are grouped by their path, so the entry is reached through the name of path 1, set on
    // the shape above.
    t.b.menus.choose(std::string(path1) + "/pick me");
    t.b.press(200, 60);
    EXPECT_EQ(t.lab->getShape(), s);
    t.lab->selectShape(nullptr);
    t.b.press(200, 60);
    // No shape uses a path from 2 upwards, so the loop below finds submenus that exist without any
    // content.
    const std::string m = t.menu();
    EXPECT_EQ(m.find("Colour 0"), std::string::npos);
    // Every path has its submenu, used or not; the last chosen shape leads.
    for (int32_t p = 2; p < OX_ViewMan::getNumPaths(); ++p)
        EXPECT_NE(m.find(OX_ViewMan::getPathName(p)), std::string::npos);
    // Selecting null also clears the manager's last chosen graphic.
    EXPECT_EQ(t.b.vm.getLastChosenGraphic(), nullptr);

    t.b.menus.choose("Create new/Star Shape");
    t.b.press(200, 60);
    // The cast gives null both when nothing was selected and when the new shape is of another
    // type.
    auto* star = dynamic_cast<OX_ShapeStar*>(t.lab->getShape());
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->getPathIndex(), 1);
    EXPECT_TRUE(star->getStateBitA());
    EXPECT_TRUE(star->isStateBitBClear());
    EXPECT_STREQ(t.lab->getLabelText(), star->getName());
    // Being selected does not prove that the manager knows the shape, so its list of graphics is
    // walked as well.
    bool listed = false;
    for (OX_Tree* g = t.b.vm.getFirstGraphic(); g; g = g->getNext()) listed = listed || g == star;
    EXPECT_TRUE(listed);
}

TEST(OX_View_ShapeView, RendererOptionsFromTheMenu) {
    Lab t;
    ProbeShape* s = t.shape("s");
    t.lab->selectShape(s);
    // The entry's own name, 1/4th pixel, contains a slash; only the first slash in this string
    // separates the submenu from the entry.
    t.b.menus.choose("Optimize Tolerance/1/4th pixel");
    t.b.press(200, 60);
    EXPECT_EQ(t.lab->getToleranceIndex(), 3);
    OX_SoftwareContext window;
    window.setSurfaceSize(340, 240);
    // The view is drawn between the choice and the check, so the offscreen context is looked at
    // after a render with the new setting.
    t.lab->draw(&window);
    EXPECT_FLOAT_EQ(t.lab->getOffscreen()->getSimplifyTolerance(), 0.25f);

    // "Supersize" doubles the pane and halves it again.
    const OX_Rect before = *t.b.root->getBounds();
    t.b.menus.choose("Supersize");
    t.b.press(200, 60);
    EXPECT_TRUE(t.lab->isSupersize());
    EXPECT_EQ(t.b.root->getBounds()->w, before.w * 2);
    t.b.menus.choose("Supersize");
    // The pane is twice as large now, so the point pressed before, (200, 60), has moved to (400,
    // 120).
    t.b.press(400, 120);
    EXPECT_FALSE(t.lab->isSupersize());
    EXPECT_TRUE(same(*t.b.root->getBounds(), before));

    // A background square comes from the graphics of equal sides.
    auto* square = t.shape("square");
    // Equal sides are what put a graphic in the Background Squares list, hence 40 by 40.
    square->setWidth(40);
    square->setHeight(40);
    t.b.menus.choose("Background Squares/square");
    t.b.press(200, 60);
    EXPECT_EQ(t.lab->getBackground(), square);
    t.b.menus.choose("Background Squares/None");
    t.b.press(200, 60);
    EXPECT_EQ(t.lab->getBackground(), nullptr);
}

TEST(OX_View_ShapeView, BenchmarkMeasuresTheCentreRender) {
    Lab t;
    ProbeShape* s = t.shape("s", 1);
    // An opaque fill makes the pixels inside the centre rectangle count as covered.
    s->setColour(0, t.colour("opaque", 0xffffffffu));
    t.lab->selectShape(s);
    // Static, so that the lambda below can use it without a capture. The start value is assigned
    // separately and so is set again each time the test runs.
    static uint64_t now;
    now = 1000000;
    // Each reading is 7000 later than the one before. One reading on either side of the render
    // therefore gives 7000, reported as 7 microseconds, so the clock counts in nanoseconds.
    t.lab->setClock([] { return now += 7000; });
    t.b.menus.choose("Benchmark");
    t.b.press(200, 60);
    ASSERT_TRUE(t.lab->isBenchmark());
    OX_SoftwareContext window;
    window.setSurfaceSize(340, 240);
    t.listen(1, 0.5f);
    t.listen(2, 0.5f);
    t.lab->draw(&window);
    // Centre square 96: inset by round(0.4 x 96 x 0.5) = 19 on each side.
    EXPECT_TRUE(same(t.lab->getCentreRect(), OX_Rect{141, 39, 58, 58}));
    EXPECT_EQ(t.lab->getStatistics().covered, 58 * 58);
    EXPECT_EQ(t.lab->getStatistics().micros, 7u);
    // The tolerance is reported with the measurement; 0.125 is the starting choice of one eighth
    // of a pixel.
    EXPECT_FLOAT_EQ(t.lab->getStatistics().tolerance, 0.125f);

    // A preview larger than the square reaches past the surface: the count
    // stays within it.
    t.listen(1, 4.0f);
    t.listen(2, 4.0f);
    t.lab->draw(&window);
    EXPECT_LE(t.lab->getStatistics().covered, 300 * 200);
    EXPECT_GT(t.lab->getStatistics().covered, 0);

    // Nothing covered: a count of 0 and no division.
    s->setColour(0, nullptr);
    t.listen(1, 1.0f);
    t.lab->draw(&window);
    EXPECT_EQ(t.lab->getStatistics().covered, 0);
}

TEST(OX_View_ShapeView, HoverHighlightDrawsOverridesWithoutBroadcasting) {
    Lab t;
    auto* watcher = new Listener(&t.b.vm, OX_Rect{0, 0, 4, 4});
    t.b.root->addSubControl(watcher, OX_ViewControl::kAllLayers, false);
    OX_Colour* red = t.colour("r", 0xff0000ffu);
    ProbeShape* s = t.shape("s", 2);
    s->setColour(0, red);
    t.lab->selectShape(s);
    // Hover slot 1 (empty, no colour of its own): slot 0 invisible, slot 1
    // trans white, for the draw only.
    const vec2 over{250, 200};
    t.b.vm.handleMouseMoved(&over);  // enters the lab
    // The first move enters the view; the second, at the same point, is a move within it.
    t.b.vm.handleMouseMoved(&over);
    EXPECT_EQ(t.lab->getHoverColour(), 1);
    // Both records are emptied so that they hold only what the next draw does.
    s->drawn.clear();
    watcher->changes.clear();
    OX_SoftwareContext window;
    window.setSurfaceSize(340, 240);
    t.lab->draw(&window);
    ASSERT_FALSE(s->drawn.empty());
    // The first index is the draw and the second the slot: the colour that is not hovered is
    // hidden and the hovered one stands out.
    EXPECT_STREQ(s->drawn[0][0]->getName(), "invisible");
    EXPECT_STREQ(s->drawn[0][1]->getName(), "trans white");
    // After the draw the slots hold their real colours again, and the empty watcher list shows
    // that swapping them sent no change message. A broadcast would make users of the shape redraw
    // for a mere highlight.
    EXPECT_EQ(s->getColour(0), red);
    EXPECT_EQ(s->getColour(1), nullptr);
    EXPECT_TRUE(watcher->changes.empty());

    // With the pointer resting on the cell, the view settles: no redraw loop.
    t.b.tick(10);
    const int32_t settled = t.lab->getDrawCount();
    t.b.tick(20);
    EXPECT_EQ(t.lab->getDrawCount(), settled);
    t.lab->mouseExited();
    EXPECT_EQ(t.lab->getHoverColour(), -1);
}

TEST(OX_View_ShapeView, MenuMessagesAndEditMenu) {
    Lab t;
    OX_Colour* blue = t.colour("blueish", 0x3030ffffu);
    ProbeShape* s = t.shape("s", 2);
    // 58: a colour offers itself to every slot's submenu; 59: a shape offers
    // itself for selection.
    t.b.vm.beginMenu(t.lab, vec2{0, 0}, 0);
    // The colour message receives a pointer to the first submenu and counts on the next slot's
    // submenu following it, so the two are added one after the other.
    int32_t parent = t.b.vm.addSubMenu(0, "first", nullptr, false);
    t.b.vm.addSubMenu(0, "second", nullptr, false);
    const int32_t before = t.b.vm.getMenuItemCount();
    t.lab->receive(blue, 58, 0, &parent);  // no shape selected: nothing
    EXPECT_EQ(t.b.vm.getMenuItemCount(), before);
    t.lab->selectShape(s);
    t.lab->receive(blue, 58, 0, &parent);
    ASSERT_EQ(t.b.vm.getMenuItemCount(), before + 2);
    // The two new entries are found at before + 1 and before + 2, one for each slot. The id holds
    // the slot in its upper 16 bits and 18 in the lower ones, so slot 1 gives 65536 + 18 = 65554.
    EXPECT_EQ(t.b.vm.getMenuEntry(before + 1)->id, 18);
    EXPECT_EQ(t.b.vm.getMenuEntry(before + 2)->id, (1 << 16) + 18);
    // The colour itself travels with the entry as user data.
    EXPECT_EQ(t.b.vm.getMenuEntry(before + 2)->userData, blue);
    t.lab->receive(s, 59, 0, &parent);
    EXPECT_EQ(t.b.vm.getMenuEntry(before + 3)->id, 17);
    t.b.vm.endMenu();

    // The edit menu starts with the control's name.
    t.b.menus.dismiss();
    const vec2 at{100, 100};
    t.lab->performEditMenu(&at, true);
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the control's name.
    EXPECT_EQ(t.b.menus.lastMenuText().rfind("lab\n", 0), 0u) << t.b.menus.lastMenuText();

    // Native drawing without a context draws nothing and says so.
    t.b.menus.choose("Prefer native drawing");
    t.b.press(200, 60);
    // Native mode has to be on before the null draw, because the message checked below belongs to
    // that way of drawing.
    ASSERT_TRUE(t.lab->isPreferNativeDrawing());
    std::string log;
    {
        velorin::test::StderrFile capture;
        t.lab->draw(nullptr);
        log = capture.text();
    }
    EXPECT_NE(log.find("Woops, inContext == NULL"), std::string::npos);
}

TEST(OX_View_ShapeView, DescriptorValueTexts) {
    float f = 1.5f;
    int32_t i = -7;
    char text[8] = "abcdefg";  // fills its capacity without an end
    uint8_t yes = 1;
    struct Case {
        OX_PropertyDescriptor d;
        int32_t size;
        const char* expected;
    };
    // The sixth value of a string case, 7, bounds how much text is read, and the size passed
    // separately bounds what is written: a size of 4 leaves three letters and the terminator. A
    // type number the function does not know leaves the output as it was.
    const Case cases[] = {
        {{OX_PropertyDescriptor::kFloat, "f", nullptr, &f, 0, 1, 0, 1}, 31, "1.500000"},
        {{OX_PropertyDescriptor::kInteger, "i", nullptr, &i, 0, 1, 0, 1}, 31, "-7"},
        {{OX_PropertyDescriptor::kString, "s", nullptr, text, 0, 7, 0, 1}, 31, "abcdefg"},
        {{OX_PropertyDescriptor::kString, "s", nullptr, text, 0, 7, 0, 1}, 4, "abc"},
        {{OX_PropertyDescriptor::kBoolean, "b", nullptr, &yes, 0, 1, 0, 1}, 31, "Yes"},
        {{7, "x", nullptr, &f, 0, 1, 0, 1}, 31, "untouched"},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so that an untouched buffer can be told from one set to an empty
        // text.
        char out[32] = "untouched";
        OX_View_ShapeView::descriptorValueText(c.d, out, c.size);
        EXPECT_STREQ(out, c.expected);
    }
}

TEST(OX_View_ShapeView, RegisteredAsScriptType) {
    // The type name must be registered before createControl can find it.
    registerSkinControlClasses();
    Lab t;
    OX_Rect r{0, 0, 300, 100};
    // The control is not added to the bench, so the smart pointer is what deletes it.
    std::unique_ptr<OX_ViewControl> c(t.b.vm.createControl("ShapeEditView", &r));
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->getTypeName(), "ShapeEditView");
    // A control made without a name gets a generated one; only its beginning is compared.
    EXPECT_EQ(std::string(c->getName()).rfind("ShapeView ", 0), 0u);
}

TEST(OX_View_ShapeView, Goldens) {
    Lab t;
    t.b.root->setColour(t.colour("slate", 0x303848ffu), 0);
    // The empty view is compared first, before any shape exists, and a failure here ends the test.
    ASSERT_TRUE(t.b.golden("shapelab_empty.png"));
    auto* star = new OX_ShapeStar(&t.b.vm, 0);
    t.b.vm.addGraphic(star);
    star->setColour(0, t.colour("starFill", 0xf0b030ffu));
    star->setColour(1, t.colour("starLine", 0xffffffffu));
    // The star's settings are in place before it is selected, so the view never shows it with
    // default values.
    star->outlineWidth = 2;
    star->cornerRadius = 10;
    star->edgeBow = 60;
    t.lab->selectShape(star);
    t.listen(0, 0.5f);
    // The star is sized to 0.7 x 76.8 + 19.2 = 72.96, so 73 of the preview's 96 units each way.
    t.listen(1, 0.7f);
    t.listen(2, 0.7f);
    EXPECT_TRUE(t.b.golden("shapelab_star.png"));
}

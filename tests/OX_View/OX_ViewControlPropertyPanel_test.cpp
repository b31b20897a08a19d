// The skin editor's inspector panel: rows bound to the inspected control's
// colour slots, graphic slots, ports, name and properties; rows cloned when
// the script has too few, hidden when not needed; sections sized to rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InitTestKit.h"
#include "OX_View/OX_PropertyPanelRow.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_control_property_panel_test {

using namespace viewtest;
using viewtest::Quiet;

namespace {

struct Binding {
    std::string what;
    const OX_ViewControl* control;
    int32_t index;
};

// A row that records its bindings.
class RecordingRow : public TestControl, public OX_InspectorRow {
public:
    RecordingRow(OX_ViewMan* vm, const OX_Rect& rect) : TestControl(vm, rect) { factory = &RecordingRow::create; }
    static OX_ViewControl* create(OX_ViewMan* vm, const OX_Rect& rect) { return new RecordingRow(vm, rect); }
    void bindColourSlot(OX_ViewControl* c, int32_t slot) override { bound = {"colour", c, slot}; }
    void bindGraphicSlot(OX_ViewControl* c, int32_t slot) override { bound = {"graphic", c, slot}; }
    void bindPort(OX_ViewControl* c, int32_t port) override { bound = {"port", c, port}; }
    void bindName(OX_ViewControl* c, char* name, int32_t maxLength, const char* label) override {
        bound = {std::string("name ") + label + " " + name, c, maxLength};
    }
    void bindProperty(OX_ViewControl* c, const OX_PropertyDescriptor& d) override {
        bound = {std::string("property ") + d.name, c, 0};
    }
    Binding bound{"", nullptr, -1};
};

// A section's content; its current item names it collapsed ("-").
class Content : public TestControl {
public:
    using TestControl::TestControl;
    const char* getItemName(int32_t) override { return collapsed ? "-" : "open"; }
    bool collapsed = false;
};

const OX_String32 kFiveColours[] = {"A", "B", "C", "D", "E"};

// A control with five colour slots and no ports, graphics or listeners.
class FiveColours : public OX_ViewControl {
public:
    FiveColours(OX_ViewMan* vm, const OX_Rect& rect) : OX_ViewControl(vm, rect) {
        initControl(0, 0, nullptr, 0, nullptr, 5, kFiveColours, 0, nullptr, false);
    }
    const char* getTypeName() override { return "FiveColours"; }
};

// A control with no slots at all.
class Bare : public OX_ViewControl {
public:
    Bare(OX_ViewMan* vm, const OX_Rect& rect) : OX_ViewControl(vm, rect) {
        initControl(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Bare"; }
};

template <class T>
T* addNamed(OX_ViewControl* parent, const char* name, OX_Rect rect) {
    auto* c = new T(parent->getViewMan(), rect);
    c->setName(name);
    parent->addSubControl(c, OX_ViewControl::kAllLayers, false);
    c->setEditMode(false);
    c->setShown(true, OX_ViewControl::kAllLayers, false);
    return c;
}

RecordingRow* row(OX_ViewMan& vm, const std::string& name) {
    return dynamic_cast<RecordingRow*>(OX_GuiObject::findSiblingByName(vm.getRootControl(), name.c_str()));
}

// The panel: four sections with row 0 each (colours also with swatch 1),
// and ten property rows.
struct Panel {
    TestControl* colourHeader;
    Content* colourContent;
    TestControl* controlHeader;
    Content* controlContent;
};

Panel makePanel(TestControl* root) {
    Panel p{};
    p.colourHeader = addNamed<TestControl>(root, "*i*ColoursRider", OX_Rect{200, 0, 100, 20});
    p.colourContent = addNamed<Content>(root, "*i*CtrlColours", OX_Rect{200, 30, 100, 20});
    addNamed<RecordingRow>(p.colourContent, "*i*CtrlColour0", OX_Rect{200, 30, 100, 20});
    addNamed<TestControl>(p.colourContent, "*i*Ctrl_Co1", OX_Rect{290, 30, 10, 20});
    addNamed<TestControl>(root, "*i*GraphicsRider", OX_Rect{300, 0, 100, 20});
    auto* graphics = addNamed<Content>(root, "*i*CtrlGraphics", OX_Rect{300, 20, 100, 20});
    addNamed<RecordingRow>(graphics, "*i*CtrlGraphic0", OX_Rect{300, 20, 100, 20});
    addNamed<TestControl>(root, "*i*ParamsRider", OX_Rect{400, 0, 100, 20});
    auto* params = addNamed<Content>(root, "*i*CtrlParams", OX_Rect{400, 20, 100, 20});
    addNamed<RecordingRow>(params, "*i*CtrlParam0", OX_Rect{400, 20, 100, 20});
    p.controlHeader = addNamed<TestControl>(root, "*i*CtrlRider", OX_Rect{500, 0, 100, 20});
    p.controlContent = addNamed<Content>(root, "*i*CtrlProps", OX_Rect{500, 20, 100, 220});
    addNamed<RecordingRow>(p.controlContent, "*i*CtrlName", OX_Rect{500, 20, 100, 20});
    for (int j = 0; j < 10; ++j)
        addNamed<RecordingRow>(p.controlContent, ("*i*CtrlProperty" + std::to_string(j)).c_str(),
                               OX_Rect{500, 40.0f + 20.0f * j, 100, 20});
    return p;
}

}  // namespace

TEST(OX_ViewControlInspector, RowsFollowTheSlotsOfTheInspectedControl) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm, 700, 600);
    Panel panel = makePanel(root);

    // Without colour slots, colour row 0 is shown bound to none: one row.
    auto* bare = addNamed<Bare>(root, "Bare", OX_Rect{0, 0, 50, 50});
    bare->buildColourRider();
    RecordingRow* first = row(vm, "*i*CtrlColour0");
    EXPECT_EQ(first->bound.what, "colour");
    EXPECT_EQ(first->bound.control, nullptr);
    EXPECT_EQ(first->getLayerMask(), 1);
    EXPECT_EQ(panel.colourContent->getRect()->h, 20.0f);
    EXPECT_EQ(panel.colourHeader->getRect()->h, 40.0f);
    // The content sits right below its header.
    EXPECT_EQ(panel.colourContent->getRect()->y, 20.0f);
    EXPECT_EQ(row(vm, "*i*CtrlParam0")->bound.control, nullptr);

    // Five slots and one scripted row: rows 1..4 are clones 20 pixels apart.
    auto* five = addNamed<FiveColours>(root, "Five", OX_Rect{0, 60, 50, 50});
    five->buildColourRider();
    for (int i = 0; i < 5; ++i) {
        RecordingRow* r = row(vm, "*i*CtrlColour" + std::to_string(i));
        ASSERT_NE(r, nullptr) << i;
        EXPECT_EQ(r->bound.control, five) << i;
        EXPECT_EQ(r->bound.index, i);
        EXPECT_EQ(r->getRect()->y, first->getRect()->y + 20.0f * i) << i;
        ASSERT_NE(OX_GuiObject::findSiblingByName(root, ("*i*Ctrl_Co" + std::to_string(i + 1)).c_str()), nullptr);
    }
    EXPECT_EQ(row(vm, "*i*CtrlColour5"), nullptr);
    EXPECT_EQ(panel.colourContent->getRect()->h, 100.0f);
    EXPECT_EQ(panel.colourHeader->getRect()->h, 120.0f);

    // Back to the bare control: the extra rows stay, hidden and unbound.
    bare->buildColourRider();
    EXPECT_EQ(row(vm, "*i*CtrlColour3")->getLayerMask(), 4);
    EXPECT_EQ(row(vm, "*i*CtrlColour3")->bound.control, nullptr);

    // A collapsed section keeps a 20-pixel header.
    panel.colourContent->collapsed = true;
    five->buildColourRider();
    EXPECT_EQ(panel.colourHeader->getRect()->h, 20.0f);
}

TEST(OX_ViewControlInspector, TheControlSectionShowsTheNameAndEachProperty) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm, 700, 600);
    Panel panel = makePanel(root);
    // TestControl has three properties: Gain, Flip, Caption.
    TestControl* c = addChildControl(root, OX_Rect{0, 0, 50, 50});
    c->setName("Cutoff");
    c->buildColourRider();
    EXPECT_EQ(row(vm, "*i*CtrlName")->bound.what, "name Control Cutoff");
    EXPECT_EQ(row(vm, "*i*CtrlName")->bound.index, 32);
    EXPECT_EQ(row(vm, "*i*CtrlProperty0")->bound.what, "property Gain");
    EXPECT_EQ(row(vm, "*i*CtrlProperty2")->bound.what, "property Caption");
    EXPECT_EQ(row(vm, "*i*CtrlProperty2")->getLayerMask(), 1);
    for (int j = 3; j < 10; ++j) EXPECT_EQ(row(vm, "*i*CtrlProperty" + std::to_string(j))->getLayerMask(), 4) << j;
    EXPECT_EQ(panel.controlContent->getRect()->h, 80.0f);
    EXPECT_EQ(panel.controlHeader->getRect()->h, 100.0f);

    // With too few property rows the name row is cloned further down.
    row(vm, "*i*CtrlProperty2")->destroyControl();
    Quiet::take();
    c->buildColourRider();
    EXPECT_NE(Quiet::take().find("creating clone for props!"), std::string::npos);
    RecordingRow* clone = row(vm, "*i*CtrlProperty2");
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getRect()->y, row(vm, "*i*CtrlName")->getRect()->y + 60.0f);
    EXPECT_EQ(clone->bound.what, "property Caption");
}

}  // namespace view_control_property_panel_test

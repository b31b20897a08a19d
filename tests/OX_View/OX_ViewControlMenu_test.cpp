// The skin editor's context menu of a control: what it lists for the
// control's ports, colours and layers, and what its commands do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InitTestKit.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_control_menu_test {

using namespace viewtest;
using viewtest::Quiet;

namespace {

const int32_t kFloat[] = {1};
// initControl gets the port count separately, so a control uses that many rows from the front of
// this table. A test must not ask for more than ten.
const OX_PortType kTenPorts[] = {
    {0, "P0", 1, kFloat}, {1, "P1", 1, kFloat}, {2, "P2", 1, kFloat}, {3, "P3", 1, kFloat}, {4, "P4", 1, kFloat},
    {5, "P5", 1, kFloat}, {6, "P6", 1, kFloat}, {7, "P7", 1, kFloat}, {8, "P8", 1, kFloat}, {9, "P9", 1, kFloat},
};
const OX_String32 kOneColour[] = {"Fill"};

// A control with `ports` float ports and `colours` (0 or 1) colour slots.
class MenuControl : public OX_ViewControl {
public:
    MenuControl(OX_ViewMan* vm, const OX_Rect& rect, int32_t ports, int32_t colours) : OX_ViewControl(vm, rect) {
        initControl(0, ports, kTenPorts, 0, nullptr, colours, kOneColour, 0, nullptr, false);
    }
    const char* getTypeName() override { return "MenuControl"; }
};

struct MenuBench {
    explicit MenuBench(int32_t modules, bool moreParameters = false) {
        // PCore and Osc1 come with the test bridge.
        for (int32_t m = 2; m < modules; ++m) vi.addModule(("M" + std::to_string(m)).c_str(), ("Mod " + std::to_string(m)).c_str());
        cutoff = vi.addParameter(1, "Cut", "Cutoff", 1, 0, 1, 0.5f);
        if (moreParameters) {
            vi.addParameter(1, "Res", "Resonance", 1, 0, 1, 0.2f);
            vi.addParameter(0, "Vol", "Volume", 1, 0, 1, 0.7f);  // another module
        }
        // The modules and parameters must be in place before this line, because the bridge builds
        // its module tables when the view manager is made.
        vm = std::make_unique<TestViewMan>(&vi);
        vm->setMenuPresenter(&presenter);
        root = makeRoot(*vm, 300, 200);
        vm->setEditRoot(root);
    }
    MenuControl* add(int32_t ports, int32_t colours) {
        // Every control gets the same 40 x 40 rectangle. The template test depends on that size
        // when it grows one control and later undoes the copied size on the other.
        auto* c = new MenuControl(vm.get(), OX_Rect{10, 10, 40, 40}, ports, colours);
        c->setName("Knob1");
        root->addSubControl(c, OX_ViewControl::kAllLayers, false);
        c->setShown(true, OX_ViewControl::kAllLayers, false);
        return c;
    }
    // Shows the control's menu; chooses `path` when given.
    std::string menu(OX_ViewControl* c, const std::string& path = "") {
        // The choice is set up before the menu opens, because performEditMenu shows the menu and
        // runs the command in one call. The text returned is the menu as it stood before the
        // command took effect, so a test calls menu() again to see a changed tick.
        presenter.choose(path);
        c->performEditMenu(nullptr, true);
        return presenter.lastMenuText();
    }
    // Declared before vm, so it is destroyed after the view manager that was given its address.
    TestViewInterface vi;
    int32_t cutoff = -1;
    std::unique_ptr<TestViewMan> vm;
    OX_ScriptedMenuPresenter presenter;
    TestControl* root = nullptr;
};

// Gives one row for each bit of the 32-bit layer mask. The ticks are fixed, so the text only fits
// a control that is on all layers, as add() leaves it.
std::string layerMaskRows() {
    std::string rows;
    for (int i = 1; i <= 32; ++i) rows += "  Layer " + std::to_string(i) + " [x]\n";
    return rows;
}

}  // namespace

TEST(OX_ViewControlMenu, TheMinimalEditMenu) {
    Quiet quiet;
    MenuBench b(2);
    MenuControl* c = b.add(0, 0);
    // Outside the skin-edit mode: the name only.
    EXPECT_EQ(b.menu(c), "Knob1\n");
    b.vm->setEditModeFlag(true);
    EXPECT_EQ(b.menu(c), "Knob1\nLayerMask\n" + layerMaskRows() +
                             "  -\n  all layers\n-\nmark as template\n-\nbring to front\nsend to back\nlocked\n"
                             "Rename Control\n");
    // Choosing the name entry is not handled by the control.
    Quiet::take();
    b.menu(c, "Knob1");
    // The captured output was emptied just before the menu ran, so an earlier message cannot
    // satisfy this search.
    EXPECT_NE(Quiet::take().find("Control doesn't want to handle Menu :-("), std::string::npos);
    // The menu tells whether an item was chosen.
    b.presenter.choose("locked");
    // Calls performEditMenu directly, since the menu() helper returns the text and drops the
    // result tested here.
    EXPECT_TRUE(c->performEditMenu(nullptr, true));
    b.presenter.dismiss();
    EXPECT_FALSE(c->performEditMenu(nullptr, true));
}

TEST(OX_ViewControlMenu, LayerMaskLockOrderAndTemplates) {
    Quiet quiet;
    MenuBench b(2);
    b.vm->setEditModeFlag(true);
    MenuControl* c = b.add(0, 0);
    MenuControl* other = b.add(0, 0);
    other->setName("Other");

    // With layer 1 as the only bit set, toggling that layer would leave the mask at 0. The command
    // is expected to keep the mask at 1 instead.
    c->setLayerMask(1);
    b.menu(c, "LayerMask/Layer 1");
    EXPECT_EQ(c->getLayerMask(), 1);  // never empty
    b.menu(c, "LayerMask/Layer 2");
    // Layer n is bit n - 1, so toggling layer 2 adds 2 to the mask and 1 becomes 3.
    EXPECT_EQ(c->getLayerMask(), 3);
    b.menu(c, "LayerMask/all layers");
    // All 32 bits set, read as a signed number, are -1.
    EXPECT_EQ(c->getLayerMask(), -1);

    b.menu(c, "locked");
    EXPECT_NE(c->getEditFlags() & OX_ViewControl::kEditLocked, 0u);
    EXPECT_NE(b.presenter.lastMenuText().find("locked\n"), std::string::npos);
    EXPECT_NE(b.menu(c).find("locked [x]"), std::string::npos);

    // "send to back" then "bring to front" restores drawing on top.
    ASSERT_EQ(other->getNextControl(), nullptr);
    // The child list runs from back to front. Sent back, the control is the first child; brought
    // to front again, it has no next sibling.
    b.menu(other, "send to back");
    EXPECT_EQ(b.root->getFirstChildControl(), other);
    b.menu(other, "bring to front");
    EXPECT_EQ(other->getNextControl(), nullptr);

    // A template sizes the control (one undo step).
    other->moveAndResizeBy(false, 0, 0, 20, 10);  // 60 x 50
    // The mark has to be set before c's menu is built, because the "size from" row is named after
    // the marked control.
    b.menu(other, "mark as template");
    EXPECT_NE(b.menu(c).find("size from Other"), std::string::npos);
    b.menu(c, "size from Other");
    EXPECT_EQ(c->getRect()->w, 60.0f);
    EXPECT_EQ(c->getRect()->h, 50.0f);
    // One undo has to bring the old size back, so the template command may not record width and
    // height as separate steps.
    b.vm->undo();
    EXPECT_EQ(c->getRect()->w, 40.0f);
    // A deleted template is never offered.
    other->destroyControl();
    EXPECT_EQ(b.menu(c).find("size from"), std::string::npos);
}

TEST(OX_ViewControlMenu, ParametersShortAndLongForm) {
    Quiet quiet;
    {
        // Together with the eleven-module case this brackets the switch between the forms: 100
        // pairs still give the short form and 110 give the long one.
        MenuBench b(10);  // 10 ports x 10 modules: the short form
        b.vm->setEditModeFlag(true);
        MenuControl* c = b.add(10, 0);
        const std::string text = b.menu(c);
        EXPECT_NE(text.find("Parameters\n  P0\n    Oscillator 1\n      Cutoff\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("Select Module"), std::string::npos);
        // The path goes through port, module and parameter. Port 3 is used rather than port 0, so
        // a command that ignored the port would be noticed.
        b.menu(c, "Parameters/P3/Oscillator 1/Cutoff");
        ASSERT_NE(c->getParamInfo(3), nullptr);
        EXPECT_EQ(c->getParamInfo(3)->ParamID, b.cutoff);
        EXPECT_NE(b.menu(c).find("    Oscillator 1\n      Cutoff [x]"), std::string::npos);
    }
    {
        MenuBench b(11);  // 110 pairs: the long form, one module at a time
        b.vm->setEditModeFlag(true);
        MenuControl* c = b.add(10, 0);
        // Eleven modules have the indexes 0 to 10, so 11 is the first value past the end.
        c->setParameterMenuModule(11);  // out of range: module 0
        std::string text = b.menu(c);
        EXPECT_NE(text.find("Parameters\n  Module: Core\n  P0\n"), std::string::npos) << text;
        EXPECT_NE(text.find("  Select Module\n    Core [x]\n    Oscillator 1\n"), std::string::npos);
        // This only switches the module that is listed and binds nothing. In the next menu the
        // parameters stand directly under each port, without a module level.
        b.menu(c, "Parameters/Select Module/Oscillator 1");
        text = b.menu(c);
        EXPECT_NE(text.find("Module: Oscillator 1\n  P0\n    Cutoff\n"), std::string::npos) << text;
        // The menu choice above moved the selection to module 1, and this puts it back to module
        // 0.
        c->setParameterMenuModule(0);
    }
}

TEST(OX_ViewControlMenu, ColoursAreGroupedByName) {
    Quiet quiet;
    MenuBench b(2);
    b.vm->setEditModeFlag(true);
    // wire and red have the same colour value, so only their names and state bits can place them
    // in different groups. mine fits neither group and is listed directly under the slot.
    auto* wire = new OX_Colour(b.vm.get(), "WireC3", 0xff0000ffu);
    auto* red = new OX_Colour(b.vm.get(), "red", 0xff0000ffu);
    auto* mine = new OX_Colour(b.vm.get(), "myPanel", 0x202020ffu);
    red->setStateBits(true, true, false);  // built in
    b.vm->addColour(wire);
    b.vm->addColour(red);
    b.vm->addColour(mine);
    MenuControl* c = b.add(0, 1);
    const std::string text = b.menu(c);
    EXPECT_NE(text.find("Colours\n  Fill\n    None\n    -\n    Standard\n      red\n    Default\n      WireC3\n"
                        "    myPanel\n"),
              std::string::npos)
        << text;
    b.menu(c, "Colours/Fill/Default/WireC3");
    EXPECT_EQ(c->getColour(0), wire);
    // The last colour chosen is offered first.
    EXPECT_NE(b.menu(c).find("    None\n    -\n    WireC3\n    -\n"), std::string::npos);
    // Choosing None empties the slot, so getColour returns null rather than a default colour.
    b.menu(c, "Colours/Fill/None");
    EXPECT_EQ(c->getColour(0), nullptr);
    (void)mine;
}

TEST(OX_ViewControlMenu, ParameterMenuCommands) {
    Quiet quiet;
    MenuBench b(2);
    MenuControl* c = b.add(1, 0);
    c->connectParameterPort(0, b.vi.getParamInfo(b.cutoff, false));
    OX_ViewMan::MenuEntry entry{};
    // The id packs several fields into one number: 30 in the low bits and 1 from bit 16 up,
    // together 0x1001E. The parameter itself travels in userData. The value starts at 0.5, so
    // reading 1.0 afterwards proves that the command ran despite the false result.
    entry.id = 30 | (1 << 16);
    entry.userData = b.vi.param(b.cutoff);
    const vec2 at{};
    EXPECT_FALSE(c->handleMenuItem(&at, 0, 1, &entry));  // sets, then reports false
    EXPECT_FLOAT_EQ(b.vi.values[b.cutoff], 1.0f);
    // Here the field from bit 24 up holds port 5, while the control has one port. The handler must
    // log the error and return false.
    entry.id = 29 | (0 << 16) | (5 << 24);
    // Empties the captured output, so the search below sees only what the next call writes.
    Quiet::take();
    EXPECT_FALSE(c->handleMenuItem(&at, 0, 1, &entry));
    EXPECT_NE(Quiet::take().find("AssignMeta Parameter Port exceeded"), std::string::npos);
    entry.id = 7;
    EXPECT_FALSE(c->handleMenuItem(&at, 12345, 1, &entry));  // an unknown tag
    EXPECT_TRUE(c->handleMenuItem(&at, 0, 0, &entry));       // nothing chosen
    std::vector<OX_ViewControl*> found;
    // The search goes by the string from getTypeName. The root has another type and must not
    // appear in the result.
    b.root->collectControlsOfType("MenuControl", found);
    EXPECT_EQ(found, (std::vector<OX_ViewControl*>{c}));
}

TEST(OX_ViewControlMenu, TheContextMenuOfAControlWithPortsAndAColourMatchesItsText) {
    Quiet quiet;
    MenuBench b(3);
    b.vm->setEditModeFlag(true);
    b.vm->addColour(new OX_Colour(b.vm.get(), "WireC3", 0xff0000ffu));
    MenuControl* c = b.add(2, 1);
    c->connectParameterPort(0, b.vi.getParamInfo(b.cutoff, false));
    const std::string text = b.menu(c);
    // The whole text is compared, so a changed label, tick or row order shows up here.
    const std::string golden = velorin::test::readFile(velorin::test::fixturePath("view/menus/edit_menu_ports.txt"));
    EXPECT_EQ(text, golden);
    // The check above does not end the test on failure, so this line is reached and saves the
    // actual text for comparison with the fixture.
    if (text != golden) velorin::test::writeFile(velorin::test::homeRoot() + "/edit_menu_ports.txt", text);
}

TEST(OX_ViewControlMenu, TheModuleEntryFillsTheContainerWithDefaultControls) {
    Quiet quiet;
    // The extra parameters are Resonance in module 1 and Volume in module 0. Volume must not get a
    // control when module 1 is chosen.
    MenuBench b(2, true);
    b.vm->setEditModeFlag(true);
    OX_ControlTypeInfo knob;
    OX_STD::Strcpy32(knob.name, "Knob");
    knob.defaultWidth = 30;
    knob.defaultHeight = 30;
    // The single float port is what the module command binds. Each instance holds the same
    // creating function as the registered type.
    struct Knob : MenuControl {
        Knob(OX_ViewMan* v, const OX_Rect& r) : MenuControl(v, r, 1, 0) { factory = &create; }
        static OX_ViewControl* create(OX_ViewMan* v, const OX_Rect& r) { return new Knob(v, r); }
    };
    knob.factory = &Knob::create;
    b.vm->getRegistrar()->registerControlType(knob);
    b.root->setEditMode(true);
    EXPECT_NE(b.menu(b.root).find("  module\n    Core\n    Oscillator 1\n"), std::string::npos);
    b.menu(b.root, "create control/module/Oscillator 1");
    std::vector<std::string> bound;
    // Walks the siblings in creation order. A control whose port 0 stayed unbound adds "-", so it
    // fails the comparison instead of being passed over.
    for (OX_ViewControl* c = b.root->getFirstChildControl(); c; c = c->getNextControl())
        bound.push_back(c->getParamInfo(0) ? c->getParamInfo(0)->longName : "-");
    EXPECT_EQ(bound, (std::vector<std::string>{"Cutoff", "Resonance"}));
    OX_ViewControl* second = b.root->getFirstChildControl()->getNextControl();
    EXPECT_EQ(second->getRect()->x, 54.0f);  // 12 + 30 + 12
    EXPECT_TRUE(second->isShown(false));
}

}  // namespace view_control_menu_test

// The normal-mode context menu pieces of a control (MIDI learn, lock, wheel
// raster, meta assignment) in both forms, and modulation-source drops.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>
#include <string>

#include "InitTestKit.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMenu.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_control_param_menu_test {

using namespace viewtest;
using viewtest::Quiet;

namespace {

// Kinds 0, 1 and 3 are accepted on each port, so the same control can hold the float parameters,
// the meter of kind 3, and the meter again once the drop test turns it into kind 0.
const int32_t kAnyKind[] = {0, 1, 3};
const OX_PortType kThreePorts[] = {{0, "A", 3, kAnyKind}, {1, "B", 3, kAnyKind}, {2, "C", 3, kAnyKind}};

class ParamControl : public OX_ViewControl {
public:
    ParamControl(OX_ViewMan* vm, const OX_Rect& rect) : OX_ViewControl(vm, rect) {
        initControl(0, 3, kThreePorts, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "ParamControl"; }
};

// A bridge with meta parameters: names, target slots, and the assignments asked for.
class MetaInterface : public TestViewInterface {
public:
    // Starts the name iteration over and returns the count. It must be called before each pass,
    // because nextMetaParameterName continues from the shared position `next`.
    int32_t resetMetaIterator() override {
        next = 0;
        return static_cast<int32_t>(metaNames.size());
    }
    int32_t getNumMetaTargets() override { return slots; }
    // Each call moves one name on; past the end it returns an empty string instead of reading
    // outside the vector. The pointer belongs to metaNames and is valid only while that vector is
    // unchanged.
    const char* nextMetaParameterName() override {
        return next < metaNames.size() ? metaNames[next++].c_str() : "";
    }
    // A slot without an entry in `targets` reads as -1, which means it holds no parameter.
    int32_t getMetaTarget(int32_t meta, int32_t slot) override {
        for (const auto& t : targets)
            if (t[0] == meta && t[1] == slot) return t[2];
        return -1;
    }
    // Only records the request and leaves `targets` alone. Choosing an entry therefore does not
    // change the ticks in the next menu.
    void describeMetaAssignment(int32_t meta, int32_t target, int32_t slot) override {
        assigned.push_back({meta, target, slot});
    }
    std::vector<std::string> metaNames;
    size_t next = 0;
    int32_t slots = 2;
    std::vector<std::array<int32_t, 3>> targets;   // meta, slot, parameter id
    std::vector<std::array<int32_t, 3>> assigned;  // meta, parameter id, slot
};

// Parameters added before the view manager is made: the bridge builds its
// module tables then.
struct Bench {
    Bench() {
        // The short name and module matter here: MIDI learn commands are sent through the
        // parameter "MidiC" of the module "PCore", which is module 0.
        midiC = vi.addParameter(0, "MidiC", "MIDI Learn Cmd", 4, 0, 8, 0);
        cutoff = vi.addParameter(1, "Cut", "Cutoff", 1, 0, 1, 0.5f);
        reso = vi.addParameter(1, "Res", "Resonance", 1, 0, 1, 0.5f);
        // Without a range this parameter is left out of the learn lists, yet it can still be
        // locked.
        fixed = vi.addParameter(1, "Fix", "Fixed", 1, 1, 1, 1);  // minimum = maximum
        meter = vi.addParameter(1, "Lvl", "Level", 3, 0, 1, 0);
        vm = std::make_unique<TestViewMan>(&vi);
        vm->setMenuPresenter(&presenter);
        root = makeRoot(*vm, 300, 200);
        control = new ParamControl(vm.get(), OX_Rect{10, 10, 40, 40});
        control->setName("Filter");
        root->addSubControl(control, OX_ViewControl::kAllLayers, false);
    }
    // Sets all three ports on each call. A negative id connects null, so no binding from an
    // earlier call stays behind.
    void bind(int32_t a, int32_t b, int32_t c) {
        const int32_t ids[] = {a, b, c};
        for (int32_t port = 0; port < 3; ++port)
            control->connectParameterPort(port, ids[port] >= 0 ? vi.getParamInfo(ids[port], false) : nullptr);
    }
    // The native form, shown; chooses `path` when given.
    std::string native(const std::string& path = "") {
        presenter.choose(path);
        // beginMenu must come first, because the null argument to fillMenuInfo makes it add its
        // rows to the menu opened here. The "Filter" row added in between is why the native texts
        // start with that line and the tree texts do not.
        vm->beginMenu(control, vec2{}, 0);
        vm->addMenuItem(0, 0, "Filter", nullptr, 0, nullptr);
        control->fillMenuInfo(0);
        vm->popupItemMenu();
        return presenter.lastMenuText();
    }
    // The tree form fills a menu object of its own, which has to live until popupMenu returns. No
    // title row is added.
    std::string tree(const std::string& path = "") {
        presenter.choose(path);
        OX_Menu::Menu menu(vm.get());
        control->fillMenuInfo(&menu);
        vm->popupMenu(vec2{}, 0, &menu);
        return presenter.lastMenuText();
    }
    MetaInterface vi;
    int32_t midiC, cutoff, reso, fixed, meter;
    std::unique_ptr<TestViewMan> vm;
    OX_ScriptedMenuPresenter presenter;
    TestControl* root = nullptr;
    ParamControl* control = nullptr;
};

}  // namespace

TEST(OX_ViewControlParamMenu, MidiLearnLockAndWheelEntries) {
    Quiet quiet;
    Bench b;
    // Only Resonance is locked, but one locked port is enough for the entry to read "Locked [x]"
    // for the whole control.
    b.vi.param(b.reso)->flags |= ParamInfo::kFlagLocked;
    b.bind(b.cutoff, b.reso, b.fixed);
    const std::string both =
        "Locked [x]\n-\nMidiLearn\n  Cutoff\n  Resonance\nMidiUnLearn\n  Cutoff\n  Resonance\n-\n"
        "MouseWheel is rastered\n";
    EXPECT_EQ(b.native(), "Filter\n" + both);
    EXPECT_EQ(b.tree(), both);

    // One learnable parameter, nothing lockable: no separators.
    b.vi.param(b.fixed)->flags |= 0x8000;
    // With Cutoff as the only learnable parameter, the learn entries become plain commands instead
    // of submenus.
    b.bind(b.cutoff, -1, b.meter);
    b.vi.param(b.cutoff)->flags |= 0x8000;  // not lockable
    EXPECT_EQ(b.native(), "Filter\nMidiLearn\nMidiUnLearn\nMouseWheel is rastered\n");
    // Clears just this bit so that Cutoff can be locked again; the other flags stay as they are.
    b.vi.param(b.cutoff)->flags &= ~0x8000u;

    // Choosing: learn through "PCore"/"MidiC", the lock toggles every port.
    b.bind(b.cutoff, b.reso, -1);
    b.native("MidiLearn/Resonance");
    EXPECT_TRUE(b.vm->isMidiLearnSelected(b.reso));
    // With Resonance locked and Cutoff not, the command unlocks both rather than flipping each
    // one. Flipping would have left Cutoff locked.
    b.native("Locked");
    EXPECT_EQ(b.vi.param(b.reso)->flags & ParamInfo::kFlagLocked, 0u);
    EXPECT_EQ(b.vi.param(b.cutoff)->flags & ParamInfo::kFlagLocked, 0u);
    EXPECT_NE(b.native().find("Lock\n"), std::string::npos);
    // With nothing locked the entry reads "Lock" and sets the flag. Cutoff stays locked from here
    // on, which is why the pane checks at the end expect "Locked [x]".
    b.tree("Lock");
    EXPECT_NE(b.vi.param(b.cutoff)->flags & ParamInfo::kFlagLocked, 0u);

    // The wheel raster: only the exact text "YES" is on.
    b.vm->setPreference("All", "MouseWheel Raster", "YES ", 0, 0, false);
    EXPECT_NE(b.native().find("MouseWheel is rastered\n"), std::string::npos);
    // The stored "YES " with its trailing space counted as off, so choosing the entry turns the
    // raster on and stores the exact "YES". It stays on for the rest of the test, and the later
    // texts show the tick.
    b.native("MouseWheel is rastered");
    EXPECT_STREQ(b.vm->getPreferenceValue("All", "MouseWheel Raster", 0), "YES");
    EXPECT_NE(b.tree().find("MouseWheel is rastered [x]"), std::string::npos);

    // Nothing learnable: only the lock entry.
    b.bind(b.meter, b.fixed, -1);
    b.vi.param(b.fixed)->flags &= ~0x8000u;
    EXPECT_EQ(b.native(), "Filter\nLock\n");

    // A MIDI learn pane closed behind its button leaves the learn entries in
    // the menu; only while it is open do clicks choose the target instead.
    OX_ViewControl* pane = OX_View_Pane::create(b.vm.get(), OX_Rect{0, 0, 300, 200});
    pane->setName("MidiLearnPane");
    b.root->addSubControl(pane, OX_ViewControl::kAllLayers, false);
    // The pane exists but is hidden, so the learn entries must still be offered.
    pane->setShown(false, OX_ViewControl::kAllLayers, false);
    b.bind(b.cutoff, -1, -1);
    const std::string learnable = "Locked [x]\n-\nMidiLearn\nMidiUnLearn\n-\nMouseWheel is rastered [x]\n";
    EXPECT_EQ(b.native(), "Filter\n" + learnable);
    EXPECT_EQ(b.tree(), learnable);
    // Opening the pane removes the learn and wheel entries along with their separators; the lock
    // entry remains.
    pane->setShown(true, OX_ViewControl::kAllLayers, false);
    EXPECT_EQ(b.native(), "Filter\nLocked [x]\n");
    EXPECT_EQ(b.tree(), "Locked [x]\n");
}

TEST(OX_ViewControlParamMenu, SourceDrops) {
    Quiet quiet;
    Bench b;
    // Turns the meter into a source selector with the range 0 to 20, so that source 5 is a valid
    // value for it. The flags are assigned, not added, which drops whatever was set before.
    ParamInfo* selector = b.vi.param(b.meter);
    selector->kind = 0;
    selector->flags = ParamInfo::kFlagModSource;
    selector->minValue = 0;
    selector->maxValue = 20;
    ParamInfo* target = b.vi.param(b.cutoff);
    target->flags |= ParamInfo::kFlagModTarget;
    target->sourceMaskSet = 1;
    target->sourceMask[0] = 1u << 3;  // source 3 only
    b.bind(b.meter, b.cutoff, -1);

    const int32_t five = 5;
    // Source 5 is accepted because it lies within the selector's range. The source mask of Cutoff
    // allows only source 3 and plays no part in this question.
    EXPECT_TRUE(b.control->canAcceptSourceDrop(0, nullptr, const_cast<int32_t*>(&five)));
    EXPECT_FALSE(b.control->canAcceptSourceDrop(1, nullptr, const_cast<int32_t*>(&five)));  // wrong kind
    EXPECT_FALSE(b.control->canAcceptSourceDrop(0, "nothing", nullptr));                   // unresolved
    // An unresolved source: the first modulation target whatever it accepts.
    EXPECT_EQ(b.control->findModTargetForDrop(1, "nothing", nullptr), target);
    EXPECT_EQ(b.control->findModTargetForDrop(0, "nothing", nullptr), nullptr);
    // Stricter than findModTargetForDrop, which returns Cutoff for the same arguments: a drop
    // whose source cannot be resolved is refused.
    EXPECT_FALSE(b.control->canAcceptModTargetDrop(1, "nothing", nullptr));
}

namespace {
// The graphics menu takes a plain function pointer, which cannot capture local variables, so the
// callback leaves its result in these two globals.
int32_t gGraphicChoices = 0;
OX_Graphic* gChosenGraphic = nullptr;
void rememberGraphic(OX_ViewControl*, OX_Graphic* g) {
    ++gGraphicChoices;
    gChosenGraphic = g;
}
}  // namespace

TEST(OX_ViewControlParamMenu, PanesFormattersAndGraphicsChoosers) {
    Quiet quiet;
    Bench b;
    auto* layered = new OX_View_Pane(b.vm.get(), OX_Rect{100, 0, 50, 50});
    layered->setName("Layered");
    b.root->addSubControl(layered, OX_ViewControl::kAllLayers, false);
    layered->addItem();
    layered->addItem();
    auto* single = new OX_View_Pane(b.vm.get(), OX_Rect{160, 0, 50, 50});
    single->setName("Single");
    b.root->addSubControl(single, OX_ViewControl::kAllLayers, false);
    // The attach menu depends on the number of items, so the test stops here if the two panes do
    // not lie on either side of two.
    ASSERT_GE(layered->getNumItems(), 2);
    ASSERT_LT(single->getNumItems(), 2);

    // The menu gets the address of this pointer, reads it to place the tick and writes the chosen
    // pane into it. It is declared outside `show` so that the choice survives from one menu to the
    // next.
    OX_View_Pane* attached = nullptr;
    auto show = [&](std::function<void(OX_Menu::Menu&)> fill, const std::string& path) {
        b.presenter.choose(path);
        OX_Menu::Menu menu(b.vm.get());
        fill(menu);
        b.vm->popupMenu(vec2{}, 0, &menu);
        return b.presenter.lastMenuText();
    };
    const auto attachMenu = [&](OX_Menu::Menu& m) { OX_View_Pane::addAttachMenu(b.control, &m, &attached); };
    // The text shows the menu before the choice is applied, so the tick appears only in the second
    // call.
    const std::string panes = show(attachMenu, "Attach Pane/Layered");
    EXPECT_EQ(panes, "Attach Pane\n  Layered\n");  // a single-layer pane is not offered
    EXPECT_EQ(attached, layered);
    EXPECT_NE(show(attachMenu, "").find("Layered [x]"), std::string::npos);

    // Graphics: only those of an image folder, by folder, sorted.
    auto* zeta = new TestGraphic(b.vm.get(), "zeta");
    // Added after "zeta" but expected before it, which shows that the rows are sorted by name and
    // not by order of adding.
    auto* alpha = new TestGraphic(b.vm.get(), "Alpha");
    auto* loose = new TestGraphic(b.vm.get(), "loose");
    // Path index 2 puts both graphics in the folder listed as "Controls". loose gets no index and
    // must not appear.
    zeta->setPathIndex(2);
    alpha->setPathIndex(2);
    b.vm->addGraphic(zeta);
    b.vm->addGraphic(alpha);
    b.vm->addGraphic(loose);
    // alpha is passed as the current graphic and so carries the tick, while the choice goes to
    // zeta. The callback must run exactly once for it.
    const std::string graphics = show(
        [&](OX_Menu::Menu& m) { b.control->addGraphicsMenu(&m, &rememberGraphic, alpha, true); }, "Controls/zeta");
    EXPECT_NE(graphics.find("none\n"), std::string::npos);
    EXPECT_NE(graphics.find("Controls\n  Alpha [x]\n  zeta\n"), std::string::npos) << graphics;
    EXPECT_EQ(graphics.find("loose"), std::string::npos);
    EXPECT_EQ(gGraphicChoices, 1);
    EXPECT_EQ(gChosenGraphic, zeta);
    // Choosing "none" also calls the callback, with a null graphic.
    show([&](OX_Menu::Menu& m) { b.control->addGraphicsMenu(&m, &rememberGraphic, alpha, true); }, "none");
    EXPECT_EQ(gChosenGraphic, nullptr);

    // Rack search and translation.
    EXPECT_EQ(b.control->findRackChild(), nullptr);
    // Text without a translation comes back unchanged.
    EXPECT_EQ(b.control->translateText("Lock"), "Lock");
}

TEST(OX_ViewControlParamMenu, MetaAssignmentInBothForms) {
    Quiet quiet;
    Bench b;
    b.vi.param(b.cutoff)->flags |= ParamInfo::kFlagModTarget;
    b.vi.param(b.fixed)->flags |= ParamInfo::kFlagModTarget;
    b.bind(b.cutoff, b.reso, b.fixed);  // the middle one is no modulation target
    // No title row is added here, unlike in Bench::native, so the first row of the menu is already
    // the first "assign to" submenu.
    auto nativeMeta = [&b](const std::string& choice) {
        b.presenter.choose(choice);
        b.vm->beginMenu(b.control, vec2{}, 0);
        b.control->addMetaAssignItems(0);
        b.vm->popupItemMenu();
        return b.presenter.lastMenuText();
    };
    auto treeMeta = [&b](const std::string& choice) {
        b.presenter.choose(choice);
        OX_Menu::Menu menu(b.vm.get());
        b.control->addMetaAssignMenu(&menu);
        b.vm->popupMenu(vec2{}, 0, &menu);
        return b.presenter.lastMenuText();
    };
    // Without meta parameters nothing is offered.
    EXPECT_EQ(nativeMeta(""), "");
    EXPECT_EQ(treeMeta(""), "");

    b.vi.metaNames = {"Meta One", "Meta Two"};
    // The order here is meta, slot, parameter, while `assigned` keeps meta, parameter, slot. Slot
    // 1 is used rather than slot 0, so the tick appears only if the menu looks beyond the first
    // slot.
    b.vi.targets = {{1, 1, b.cutoff}};  // Meta Two, slot 1, holds the cutoff
    // Ports 0 and 2 each get a submenu with the same title, and port 1 is skipped. The tick
    // belongs to port 0, which holds Cutoff.
    const std::string expected = "assign to\n  Meta One\n  Meta Two [x]\nassign to\n  Meta One\n  Meta Two\n";
    // Rows: 1 submenu, 2-3 metas of port 0, 4 submenu, 5-6 metas of port 2.
    EXPECT_EQ(nativeMeta("#5"), expected);
    // Both submenus share a title, so a path reaches the first one, that of Cutoff. The native
    // call above needed the row number "#5" to reach Meta One of the second.
    EXPECT_EQ(treeMeta("assign to/Meta Two"), expected);
    using A = std::array<int32_t, 3>;
    // Each choice reports the index of the meta parameter, the id of the parameter and slot -1, so
    // the menu itself does not name a slot.
    EXPECT_EQ(b.vi.assigned, (std::vector<A>{A{0, b.fixed, -1}, A{1, b.cutoff, -1}}));
}

TEST(OX_ViewControlParamMenu, FormatterChoicesListTheRegisteredConverters) {
    Quiet quiet;
    Bench b;
    // The converters listed below come from this call, which the bench does not make on its own.
    b.vm->registerControls();
    b.bind(b.cutoff, -1, -1);
    auto show = [&b](int32_t port) {
        b.vm->beginMenu(b.control, vec2{}, 0);
        // The result is 1 for port 9 as well, although the control has only ports 0 to 2.
        EXPECT_EQ(b.control->addValueStringChoices(port, "Format", 77), 1);
        b.vm->popupItemMenu();
        return b.presenter.lastMenuText();
    };
    std::string text = show(0);
    // Searching backwards from position 0 is a test for the beginning of the text, so converters
    // listed after "ratio" do not disturb it.
    EXPECT_EQ(text.rfind("Format\n  None [x]\n  generic\n  ratio\n", 0), 0u) << text;
    const OX_ViewMan::MenuEntry* none = nullptr;
    // Builds the same menu again without showing it, so that its entries can be inspected. They
    // are read while it is open, and endMenu closes it in place of popupItemMenu.
    b.vm->beginMenu(b.control, vec2{}, 0);
    b.control->addValueStringChoices(0, "Format", 77);
    // Row 1 is the "Format" submenu itself, so "None" is row 2 and the first converter is row 3.
    none = b.vm->getMenuEntry(2);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->id, 77);
    const OX_ViewMan::MenuEntry* generic = b.vm->getMenuEntry(3);
    // Only "None" carries the id 77 passed in. A converter row has an id of its own and brings the
    // converter in userData.
    EXPECT_EQ(generic->id, 0x10010);
    EXPECT_EQ(generic->userData, b.vm->findValueToString("generic"));
    b.vm->endMenu();

    // The tick follows the formatter stored in the port, so setting it directly moves the tick
    // away from "None".
    b.control->getPort(0)->valueToString = b.vm->findValueToString("percent");
    text = show(0);
    EXPECT_NE(text.find("  None\n"), std::string::npos);
    EXPECT_NE(text.find("  percent [x]\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("generic [x]"), std::string::npos);
    // A port that does not exist has no converter.
    EXPECT_NE(show(9).find("None [x]"), std::string::npos);
}

TEST(OX_ViewControlParamMenu, TheValueToStringMenuSetsPortZerosFormatter) {
    Quiet quiet;
    Bench b;
    b.vm->registerControls();
    b.bind(b.cutoff, -1, -1);
    auto show = [&b](const std::string& choice) {
        b.presenter.choose(choice);
        OX_Menu::Menu menu(b.vm.get());
        b.control->addValueToStringEditMenu(&menu);
        b.vm->popupMenu(vec2{}, 0, &menu);
        return b.presenter.lastMenuText();
    };
    // Port 0 without a formatter gets "generic".
    ASSERT_EQ(b.control->getPort(0)->valueToString, nullptr);
    // The tick on "generic" is what the menu shows for a port with no formatter yet. The choice of
    // "dbval" takes effect after this text was made and is checked on the next line.
    EXPECT_EQ(show("Value To String/dbval").rfind("Value To String\n  generic [x]\n  ratio\n", 0), 0u);
    EXPECT_EQ(b.control->getPort(0)->valueToString, b.vm->findValueToString("dbval"));
    EXPECT_NE(show("").find("  dbval [x]\n"), std::string::npos);

    // A control without ports offers nothing.
    struct Bare : OX_ViewControl {
        Bare(OX_ViewMan* vm) : OX_ViewControl(vm, OX_Rect{0, 0, 5, 5}) {
            initControl(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
        }
        const char* getTypeName() override { return "Bare"; }
    };
    auto* bare = new Bare(b.vm.get());
    b.root->addSubControl(bare, OX_ViewControl::kAllLayers, false);
    OX_Menu::Menu menu(b.vm.get());
    bare->addValueToStringEditMenu(&menu);
    // The item count is read from the menu directly; nothing has to be shown for this check.
    EXPECT_EQ(menu.getNumItems(), 0);
}

}  // namespace view_control_param_menu_test

// The product panel's sockets as a player meets them: what each socket looks
// like and takes, every drop of a cord from an output onto an input, the
// lit sockets during a drag, hovering, clicks that change nothing and the
// cord's menu.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "TestEnv.h"
#include "ClapTestKit.h"
#include "ProductEditor.h"
#include "OX_View/Controls/value/OX_View_ModClient.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OX_View/OX_View_Interface.h"

namespace sockets_test {
namespace {

using clap_test::kCtrl;
using clap_test::kTick;
using clap_test::MachineFolder;
using Editor = clap_test::ProductEditor;

std::vector<OX_View_WireIn*> inputs(const Editor& ed) {
    std::vector<OX_View_WireIn*> found;
    forEachViewControl(ed.vm()->getRootControl(), [&](OX_ViewControl* c) {
        if (auto* in = dynamic_cast<OX_View_WireIn*>(c)) found.push_back(in);
    });
    return found;
}

std::vector<OX_View_WireOut*> outputs(const Editor& ed) {
    std::vector<OX_View_WireOut*> found;
    forEachViewControl(ed.vm()->getRootControl(), [&](OX_ViewControl* c) {
        if (auto* out = dynamic_cast<OX_View_WireOut*>(c)) found.push_back(out);
    });
    return found;
}

// The source value names an output socket stands for, read from the skin:
// its name after "Wire@" and the names of its "Also" property.
std::set<std::string> namesOf(OX_View_WireOut* out) {
    std::set<std::string> names{std::string(out->getName()).substr(5)};
    OX_PropertyDescriptor d[8];
    const int32_t n = out->getPropertyDescriptors(d);
    for (int32_t i = 0; i < n; ++i) {
        if (std::strcmp(d[i].name, "Also") != 0) continue;
        std::string also = static_cast<const char*>(d[i].value);
        for (size_t at = 0; at <= also.size();) {
            const size_t bar = std::min(also.find('|', at), also.size());
            if (bar > at) names.insert(also.substr(at, bar - at));
            at = bar + 1;
        }
    }
    return names;
}

// The value of the input's selector whose name the output stands for, or -1.
int32_t expectedIndex(OX_View_WireIn* in, const std::set<std::string>& names) {
    const auto& list = in->getSourceNames();
    for (size_t j = 0; j < list.size(); ++j)
        if (names.count(list[j].data())) return in->getParamMinimum() + static_cast<int32_t>(j);
    return -1;
}

bool listNames(OX_View_WireIn* in, const char* name) {
    for (const auto& n : in->getSourceNames())
        if (std::strcmp(n.data(), name) == 0) return true;
    return false;
}

std::string graphicName(OX_ViewControl* c) { return c->getGraphic(0) ? c->getGraphic(0)->getName() : ""; }

// Every output dropped on every input: the input connects exactly when its
// source list names the output; a refused drop leaves the selector as it
// was and the readout beside the input says why. Each socket looks like
// what it carries: an input of the signal bus (its list names the
// oscillators) or of the modulation sources, an output like the kinds of
// input that take it.
TEST(ClapSockets, EveryDropConnectsExactlyWhenTheInputsListNamesTheOutput) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    const std::vector<OX_View_WireIn*> ins = inputs(ed);
    const std::vector<OX_View_WireOut*> outs = outputs(ed);
    ASSERT_GE(ins.size(), 90u);
    ASSERT_GE(outs.size(), 75u);
    OX_View_Interface* vi = ed.vm()->getViewInterface();

    std::map<OX_View_WireOut*, std::set<std::string>> kinds;
    for (OX_View_WireIn* in : ins) {
        const bool bus = listNames(in, "Osc1");
        EXPECT_EQ(graphicName(in), bus ? "SocketInBus" : "SocketInMod") << in->getName();
        for (OX_View_WireOut* out : outs)
            if (expectedIndex(in, namesOf(out)) >= 0) kinds[out].insert(bus ? "Bus" : "Mod");
    }
    for (OX_View_WireOut* out : outs) {
        const std::set<std::string>& k = kinds[out];
        ASSERT_FALSE(k.empty()) << out->getName() << " feeds no input";
        EXPECT_EQ(graphicName(out), k.size() == 2 ? "SocketOutBoth" : "SocketOut" + *k.begin()) << out->getName();
    }

    // The selectors as the sockets set them (the engine takes them at the
    // host's next block). An input keeps its last cord until all outputs
    // were dropped on it, then goes back to its patch.
    int32_t connected = 0, refused = 0;
    ed.flush();
    // The sanitizer trees drag a third of the pairs (every output onto every
    // input is dragged in the optimised tree).
    const size_t stride = velorin::test::kSanitizerTree ? 3 : 1;
    size_t pair = 0;
    for (OX_View_WireIn* in : ins) {
        const int32_t id = in->getParamInfo(0)->ParamID;
        const float original = in->getValue(0);
        ASSERT_EQ(original, vi->getParameterValue(id, false)) << in->getName();
        for (OX_View_WireOut* out : outs) {
            if (pair++ % stride != 0) continue;
            const int32_t expected = expectedIndex(in, namesOf(out));
            const float before = in->getValue(0);
            const auto [x0, y0] = ed.centre(out->getName());
            const auto [x1, y1] = ed.centre(in->getName());
            ed.mouse(VELORIN_TEST_EDITOR_PRESS, x0, y0);
            ed.mouse(VELORIN_TEST_EDITOR_DRAG, x1, y1);
            ed.mouse(VELORIN_TEST_EDITOR_RELEASE, x1, y1);
            const float now = in->getValue(0);
            if (expected >= 0) {
                ++connected;
                EXPECT_EQ(now, static_cast<float>(expected)) << out->getName() << " -> " << in->getName();
                if (expected != 0) {
                    EXPECT_EQ(in->getSource(), out) << out->getName() << " -> " << in->getName();
                }
            } else {
                ++refused;
                EXPECT_EQ(now, before) << out->getName() << " -> " << in->getName() << " changed the selector";
                EXPECT_EQ(ed.vm()->getValueReadoutControl(), in) << out->getName() << " -> " << in->getName();
                const std::string said = ed.vm()->getValueReadoutText();
                EXPECT_NE(said.find(OX_Wires::socketName(out)), std::string::npos) << said;
                EXPECT_NE(said.find(" takes "), std::string::npos) << said;
            }
        }
        ed.vm()->hideValueReadout();
        vi->view_setParameter(id, &original);
        ed.advance(0.05);  // the editor's next tick sends the value
        ed.flush();
        EXPECT_EQ(vi->getParameterValue(id, false), original) << in->getName() << " was left changed";
    }
    // Both happen often: the lists differ.
    EXPECT_GT(connected, 1000 / int32_t(stride));
    EXPECT_GT(refused, 1000 / int32_t(stride));
}

// While a cord is dragged, the inputs that take it are lit and the others
// greyed; the cord's end snaps into an input that takes it, and over one
// that cannot, the readout says why before the release.
TEST(ClapSockets, DuringADragOnlyTheInputsThatTakeTheCordLightUp) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    auto* sine = dynamic_cast<OX_View_WireOut*>(ed.control("Wire@LFO1 Sine"));
    OX_View_WireIn* takes = ed.input("Filt3FMSrc1");  // a modulation input
    OX_View_WireIn* refuses = ed.input("Osc2FMSrc");  // a bus input
    ASSERT_TRUE(sine && takes && refuses);
    EXPECT_EQ(OX_Wires::dragLookOf(takes), OX_Wires::DragLook::kNone);

    const auto [x0, y0] = ed.centre("Wire@LFO1 Sine");
    ed.mouse(VELORIN_TEST_EDITOR_PRESS, x0, y0);
    EXPECT_EQ(OX_Wires::dragLookOf(takes), OX_Wires::DragLook::kTakes);
    EXPECT_EQ(OX_Wires::dragLookOf(refuses), OX_Wires::DragLook::kRefuses);
    const auto [rx, ry] = ed.centre("Osc2FMSrc");
    ed.mouse(VELORIN_TEST_EDITOR_DRAG, rx + 3, ry + 2);
    EXPECT_EQ(OX_Wires::caught, nullptr);
    EXPECT_EQ(ed.vm()->getValueReadoutControl(), refuses);
    const auto [tx, ty] = ed.centre("Filt3FMSrc1");
    const auto pathTo = [&](double x, double y) {
        ed.mouse(VELORIN_TEST_EDITOR_DRAG, x, y);
        OX_Rect path{};
        sine->getBoundsCopy(&path);
        return path;
    };
    const OX_Rect one = pathTo(tx + 3, ty + 2);
    EXPECT_EQ(OX_Wires::caught, takes);
    EXPECT_EQ(OX_Wires::dragLookOf(takes), OX_Wires::DragLook::kCaught);
    EXPECT_FALSE(ed.vm()->isValueReadoutShown()) << "the refusal stays over an input that takes the cord";
    // Anywhere on the socket, the cord ends at its centre.
    const OX_Rect other = pathTo(tx - 3, ty - 2);
    EXPECT_TRUE(one.x == other.x && one.y == other.y && one.w == other.w && one.h == other.h)
        << "the cord's end follows the pointer instead of snapping in";
    ed.mouse(VELORIN_TEST_EDITOR_RELEASE, tx - 3, ty - 2);
    EXPECT_EQ(takes->getSource(), sine);
    EXPECT_EQ(OX_Wires::dragLookOf(refuses), OX_Wires::DragLook::kNone) << "the sockets stay lit after the drop";
}

// Resting on a socket names it as the panel does; an input says what feeds
// it, an output how many cords leave it. The header and the readout show
// it, not the name of the control the pointer was on before.
TEST(ClapSockets, HoveringASocketNamesItAndWhatFeedsIt) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    // A patched input of the bus: Osc1 into Filter 2's FM 1.
    ed.drag("Wire@Osc1", "Filt2FMSrc1");
    ed.drag("Wire@LFO2 Sine", "Filt4FMSrc2");
    const struct {
        const char* socket;
        const char* title;
        const char* label;
        const char* text;
    } cases[] = {
        {"Filt2FMSrc1", "FILTER 2", "FM1 IN", "from OSCILLATOR 1 / OUT"},
        {"Filt4FMSrc2", "FILTER 4", "FM2 IN", "from LFO 2 / SINE"},
        {"ENV3LMSrc", "ENVELOPE 3", "LVL IN", "not patched"},
        {"Wire@LFO2 Sine", "LFO 2", "SINE", "1 cord"},
        {"Wire@Pink", "UTILITIES", "PINK", "no cords"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.socket);
        ed.hover("Osc1Tune");
        ed.hover(c.socket);
        const OX_ViewStatusInfo* status = ed.vm()->getStatusInfo(0);
        EXPECT_EQ(status->title, c.title);
        EXPECT_EQ(status->label, c.label);
        EXPECT_EQ(status->text, c.text);
        EXPECT_EQ(ed.vm()->getValueReadoutControl(), ed.control(c.socket));
        EXPECT_EQ(ed.vm()->getValueReadoutText(), c.text);
    }
}

// Presses on sockets that change no cord send the host nothing (no value,
// no gesture), leave no undo step and do not mark the patch changed.
TEST(ClapSockets, AClickOnAPatchedInputSendsTheHostNothing) {
    MachineFolder machine;
    Editor ed(1.0, clap_test::activate);
    ASSERT_TRUE(ed.opened);
    OX_View_WireIn* patched = ed.input("Filt1FMSrc");
    OX_View_WireOut* source = patched->getSource();
    ASSERT_NE(source, nullptr) << "the default patch feeds Filter 1";
    ed.flush();
    ed.advance(0.5);
    const int32_t dirty = ed.rig->host->markDirty.load();
    const size_t undo = ed.undoSteps();
    const float value = ed.value(ed.parameter("Filt1", "FMSrc"));
    for (const char* socket : {"Filt1FMSrc", "Filt1FMSrc1", source->getName()}) {
        SCOPED_TRACE(socket);
        ed.click(socket);
        ed.advance(0.5);  // apart, so no two clicks make a double click
        ed.rig->host->flushParams(claphost::EventList());
        const claphost::OutputEvents& out = ed.rig->host->outputEvents();
        for (uint32_t i = 0; i < out.size(); ++i)
            ADD_FAILURE() << "the host heard event type " << out.get(i)->type;
    }
    ed.rig->host->pumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(ed.rig->host->markDirty.load(), dirty) << "the host was told the state changed";
    EXPECT_EQ(ed.undoSteps(), undo);
    EXPECT_FALSE(ed.vm()->isPatchEdited());
    EXPECT_EQ(ed.value(ed.parameter("Filt1", "FMSrc")), value);
    EXPECT_EQ(patched->getSource(), source);
}

// A right click on a cord's body opens its input's menu; "disconnect"
// removes the cord in one undo step. The socket's own menu offers it too.
TEST(ClapSockets, ACordsBodyAndItsSocketOfferDisconnect) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    ed.drag("Wire@Osc3", "Filt4FMSrc");
    OX_View_WireIn* in = ed.input("Filt4FMSrc");
    ASSERT_EQ(in->getSource(), ed.control("Wire@Osc3"));
    ed.flush();  // the host's next block: the engine has the cord
    ed.advance(0.5);
    int32_t count = 0;
    const vec2* path = in->getCordPath(&count);
    ASSERT_GT(count, 8);
    // A point on the cord's middle, away from any socket.
    const vec2 mid = path[count / 2];
    ASSERT_TRUE(ed.hook->answer(ed.p, VELORIN_TEST_EDITOR_MENU, "disconnect"));
    ed.mouse(VELORIN_TEST_EDITOR_PRESS, mid.x * ed.scale, mid.y * ed.scale, 2, kCtrl);
    ed.mouse(VELORIN_TEST_EDITOR_RELEASE, mid.x * ed.scale, mid.y * ed.scale, 2, kCtrl);
    ed.advance(2 * kTick);
    EXPECT_EQ(in->getSource(), nullptr) << "the cord's menu did not disconnect it";
    ed.undo();
    EXPECT_EQ(in->getSource(), ed.control("Wire@Osc3"));

    ed.advance(0.5);
    ASSERT_TRUE(ed.hook->answer(ed.p, VELORIN_TEST_EDITOR_MENU, "disconnect"));
    ed.click("Filt4FMSrc", 2);
    EXPECT_EQ(in->getSource(), nullptr) << "the socket's menu did not disconnect it";
}

// The VCAs' list has no "none": its first entry, "Gate", is a source like
// the others. A Gate cord is drawn, from a drop and from a stored value
// alike. A VCA's cord cannot come off, since that would connect another
// source: dragged off, double-clicked or asked from its menu, it stays,
// the readout says why, and the menu offers no "disconnect" but says so.
// It can be moved to another output.
TEST(ClapSockets, AVcaCordIsDrawnAndStaysWhenTakenOff) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    OX_View_WireIn* vca = ed.input("VCA1VCA");
    ASSERT_NE(vca, nullptr);
    const int32_t selector = ed.parameter("VCA1", "VCA");
    ASSERT_STREQ(vca->getSourceNames()[0].data(), "Gate");
    OX_ViewControl* gate = ed.control("Wire@Gate");
    OX_ViewControl* env1 = ed.control("Wire@ADSR1");
    ASSERT_TRUE(gate && env1);
    ASSERT_EQ(vca->getSource(), env1) << "the default patch's VCA follows ENV1";

    ed.drag("Wire@Gate", "VCA1VCA");
    ed.flush();
    EXPECT_EQ(ed.value(selector), 0.0f);
    EXPECT_EQ(vca->getSource(), gate) << "a Gate cord is not drawn";
    int32_t points = 0;
    vca->getCordPath(&points);
    EXPECT_GT(points, 1);

    // Dragged off, double-clicked: the Gate cord stays, no undo step, and
    // the readout says why. ENVELOPE 1 is never connected in its place.
    const size_t steps = ed.undoSteps();
    const auto [x, y] = ed.centre("VCA1VCA");
    ed.drag({x, y}, {x + 60, y + 90});
    ed.flush();
    EXPECT_EQ(ed.value(selector), 0.0f);
    EXPECT_EQ(vca->getSource(), gate);
    EXPECT_EQ(ed.vm()->getValueReadoutControl(), vca);
    EXPECT_NE(ed.vm()->getValueReadoutText().find("always takes a source"), std::string::npos)
        << ed.vm()->getValueReadoutText();
    ed.advance(0.5);
    ed.click("VCA1VCA");
    ed.click("VCA1VCA");
    ed.flush();
    EXPECT_EQ(ed.value(selector), 0.0f);
    EXPECT_EQ(vca->getSource(), gate);
    EXPECT_EQ(ed.undoSteps(), steps);

    // The menu has no "disconnect", and says why.
    ed.advance(0.5);
    ed.click("VCA1VCA", 2);
    auto* menus = dynamic_cast<platform::x11::ScriptedMenuPresenter*>(ed.vm()->getMenuPresenter());
    ASSERT_NE(menus, nullptr);
    const std::string menu = menus->lastMenuText();
    EXPECT_EQ(menu.find("disconnect"), std::string::npos) << menu;
    EXPECT_NE(menu.find("always takes a source"), std::string::npos) << menu;
    ed.flush();
    EXPECT_EQ(ed.value(selector), 0.0f);

    // A stored Gate, as a patch brings it, is drawn too.
    std::string patch = velorin::test::readFile(velorin::test::dataPath("Default.vxp"));
    const std::string stored = "#cm=VCA1\nVol=6.00\nVCA=1\n";
    ASSERT_NE(patch.find(stored), std::string::npos);
    // As the preset list loads one.
    const auto load = [&](const std::string& text) {
        ed.vm()->getViewInterface()->setStateInfo(text.data(), static_cast<int32_t>(text.size()), "Presets");
        ed.vm()->requestFullRefresh();
        ed.advance(0.2);
    };
    load(patch);
    ASSERT_EQ(vca->getSource(), env1);
    patch.replace(patch.find(stored), stored.size(), "#cm=VCA1\nVol=6.00\nVCA=0\n");
    load(patch);
    EXPECT_EQ(ed.value(selector), 0.0f);
    EXPECT_EQ(vca->getSource(), gate);

    // Moved to another output it goes, one undo step.
    ed.advance(0.5);
    const size_t before = ed.undoSteps();
    ed.drag("Wire@ADSR2", "VCA1VCA");
    ed.flush();
    EXPECT_EQ(ed.value(selector), 2.0f);
    EXPECT_EQ(vca->getSource(), ed.control("Wire@ADSR2"));
    EXPECT_EQ(ed.undoSteps(), before + 1);
}

}  // namespace
}  // namespace sockets_test

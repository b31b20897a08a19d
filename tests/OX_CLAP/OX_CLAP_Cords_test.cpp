// Patch cords and stepped controls of the product skin, driven through the
// plug-in's test hook as a user drives them: cords drawn, removed, undone
// and redone; their colours kept with the patch; value menus, rotary
// switches and state buttons setting their parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ClapTestKit.h"
#include "ProductEditor.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_View/Controls/value/OX_View_ModClient.h"
#include "OX_View/Controls/grid/OX_View_Wires.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_KeyValueList.h"
#include "TestEnv.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/cairo/PngCodec.h"

namespace cords_test {
namespace {

using clap_test::MachineFolder;
using clap_test::Rig;
using clap_test::activate;
using clap_test::heldNote;

using Editor = clap_test::ProductEditor;
using clap_test::kCtrl;
using clap_test::kShift;
using clap_test::kTick;

// The colour the wire boss keeps for the socket's cord in the patch, or -1.
int storedColour(const OX_View_WireIn* socket) {
    const OX_View_WireIn* boss = socket->getBoss();
    const char* text = boss ? boss->getColourMapText() : nullptr;
    if (!text) return -1;
    OX_KeyValueList map(OX_View_WireIn::kMaxColourEntries);
    map.fromString(text);
    return map.contains(socket->getCordId()) ? std::stoi(map.get(socket->getCordId())) : -1;
}

// Each gesture that changes cords is one undo step, and the host hears of
// each undo and redo. (The engine takes the editor's values at the host's
// next flush: values are read after it.)
TEST(ClapCords, DrawingRemovingAndReroutingACordEachUndoAndRedoInOneStep) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    const int32_t filter2 = ed.parameter("Filt2", "FMSrc"), filter3 = ed.parameter("Filt3", "FMSrc");
    OX_View_WireIn* socket2 = ed.input("Filt2FMSrc");
    OX_View_WireIn* socket3 = ed.input("Filt3FMSrc");
    auto* osc1 = dynamic_cast<OX_View_WireOut*>(ed.control("Wire@Osc1"));
    ASSERT_TRUE(filter2 >= 0 && filter3 >= 0 && socket2 && socket3 && osc1);
    ASSERT_EQ(ed.value(filter2), 0.0f);
    ASSERT_EQ(ed.value(filter3), 0.0f);
    ed.flush();

    const auto [sx, sy] = ed.centre("Filt2FMSrc");
    const std::function<void()> draw = [&] { ed.drag("Wire@Osc1", "Filt2FMSrc"); };
    const std::function<void()> dragOff = [&, sx = sx, sy = sy] { ed.drag({sx, sy}, {sx + 40, sy - 30}); };
    // A press at the spot of the last one within 0.4 s is a double click,
    // which removes the cord: the pointer rests first.
    const std::function<void()> reroute = [&] {
        ed.advance(0.5);
        ed.drag("Filt2FMSrc", "Filt3FMSrc");
    };
    const std::function<void()> undo = [&] { ed.undo(); };
    const std::function<void()> redo = [&] { ed.redo(); };
    struct Step {
        const char* what;
        const std::function<void()>& act;
        bool filter2FromOsc1, filter3FromOsc1;
    };
    const Step steps[] = {
        {"drawn", draw, true, false},
        {"drawing undone", undo, false, false},
        {"drawing redone", redo, true, false},
        {"dragged off", dragOff, false, false},
        {"removal undone", undo, true, false},
        {"removal redone", redo, false, false},
        {"removal undone again", undo, true, false},
        {"end moved to Filter 3", reroute, false, true},
        {"move undone", undo, true, false},
        {"move redone", redo, false, true},
    };
    bool was2 = false, was3 = false;
    int drawnColour = -1;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // The patch keeps the cord's colour with it, through every step.
        if (drawnColour < 0) drawnColour = socket2->getColourIndex();
        const std::map<clap_id, double> heard = ed.flush();
        const struct {
            int32_t index;
            OX_View_WireIn* socket;
            bool connected, was;
        } ends[] = {{filter2, socket2, step.filter2FromOsc1, was2}, {filter3, socket3, step.filter3FromOsc1, was3}};
        for (const auto& end : ends) {
            const double v = end.connected ? 8.0 : 0.0;
            const auto it = heard.find(ed.hostId(end.index));
            if (end.connected != end.was) {
                EXPECT_TRUE(it != heard.end() && it->second == v) << end.socket->getName() << ": the host heard no " << v;
            }
            EXPECT_EQ(ed.value(end.index), v) << end.socket->getName();
            EXPECT_EQ(end.socket->getSource(), end.connected ? osc1 : nullptr) << end.socket->getName();
            EXPECT_EQ(ed.vm()->findOverlay(end.socket) >= 0, end.connected) << end.socket->getName() << " drawn";
            EXPECT_EQ(storedColour(end.socket), end.connected ? drawnColour : -1) << end.socket->getName();
            if (end.connected) {
                EXPECT_EQ(end.socket->getColourIndex(), drawnColour) << end.socket->getName();
            }
        }
        was2 = step.filter2FromOsc1;
        was3 = step.filter3FromOsc1;
    }
}

// Name, selector value and colour of every connected input socket.
std::vector<std::string> cordList(const Editor& ed) {
    std::vector<std::string> cords;
    forEachViewControl(ed.vm()->getRootControl(), [&](OX_ViewControl* c) {
        auto* in = dynamic_cast<OX_View_WireIn*>(c);
        if (!in || !in->getSource()) return;
        cords.push_back(std::string(in->getName()) + " " + std::to_string(in->getValueIndex()) + " colour " +
                        std::to_string(in->getColourIndex()));
    });
    return cords;
}

platform::cairo::RGBAImage picture(const Editor& ed) {
    const std::string png = velorin::test::makeTempDir("cords-png") + "/editor.png";
    platform::cairo::RGBAImage image;
    EXPECT_TRUE(ed.hook->write_png(ed.p, png.c_str()));
    EXPECT_TRUE(platform::cairo::readPngFile(png, image));
    return image;
}

// The controls drawn above the others, bottom first.
std::vector<std::string> layerOrder(const Editor& ed) {
    std::vector<std::string> names;
    for (int32_t i = 0; OX_ViewControl* c = ed.vm()->getOverlay(i); ++i) names.emplace_back(c->getName());
    return names;
}

// The pixels of two editors' pictures that differ, outside the parts that
// show something else than the patch: the header (the preset's name and its
// edit mark) and the scope (the sound). Both are painted whole first: a
// partly repainted cord may differ in the smoothing of a few edge pixels,
// and a cord picture made by the worker may differ from one drawn in place
// by a level or two, so a pixel differs when a channel differs by more than
// a few levels.
constexpr int32_t kSmoothingLevels = 6;

int64_t differingPixels(Editor& a, Editor& b) {
    for (Editor* e : {&a, &b}) {
        const OX_Rect all = *e->vm()->getRootControl()->getRect();
        e->vm()->invalidateRect(&all);
        e->advance(2 * kTick);
    }
    const platform::cairo::RGBAImage x = picture(a), y = picture(b);
    if (x.width != y.width || x.height != y.height) return -1;
    std::vector<OX_Rect> skipped;
    for (const char* name : {"Header", "Scope"})
        if (OX_ViewControl* c = a.control(name)) skipped.push_back(*c->getRect());
    int64_t count = 0;
    for (int32_t row = 0; row < x.height; ++row)
        for (int32_t column = 0; column < x.width; ++column) {
            const float px = float(column) / float(a.scale), py = float(row) / float(a.scale);
            bool skip = false;
            for (const OX_Rect& r : skipped) skip = skip || (px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h);
            const size_t at = (size_t(row) * x.width + column) * 4;
            if (skip) continue;
            int32_t most = 0;
            for (size_t k = 0; k < 4; ++k) most = std::max(most, std::abs(int32_t(x.pixels[at + k]) - int32_t(y.pixels[at + k])));
            if (most > kSmoothingLevels) ++count;
        }
    return count;
}

// Cord colours belong to the patch: a patch that keeps none opens the same
// way each time with cords of several colours; a drawn cord's colour is
// stored in the patch and comes back with the state, pixel for pixel.
TEST(ClapCords, ColoursComeBackWithTheState) {
    MachineFolder machine;
    Editor ed, twin;
    ASSERT_TRUE(ed.opened && twin.opened);
    const std::vector<std::string> opened = cordList(ed);
    ASSERT_GE(opened.size(), 5u);
    std::set<int32_t> colours;
    forEachViewControl(ed.vm()->getRootControl(), [&](OX_ViewControl* c) {
        auto* in = dynamic_cast<OX_View_WireIn*>(c);
        if (in && in->getSource()) colours.insert(in->getColourIndex());
    });
    EXPECT_GE(colours.size(), 3u) << "the default patch's cords are nearly all one colour";
    EXPECT_EQ(cordList(twin), opened) << "two openings of one patch differ";
    EXPECT_EQ(differingPixels(ed, twin), 0);

    ed.drag("Wire@Osc1", "Filt2FMSrc");
    const int drawn = ed.input("Filt2FMSrc")->getColourIndex();
    EXPECT_EQ(storedColour(ed.input("Filt2FMSrc")), drawn);
    ed.flush();
    const std::vector<std::string> patched = cordList(ed);
    clap_test::MemoryOut saved;
    ASSERT_TRUE(ed.rig->ext<clap_plugin_state_t>(CLAP_EXT_STATE)->save(ed.p, &saved.stream));
    Editor loaded(1.0, [&](Rig& rig) {
        clap_test::MemoryIn in;
        in.data = saved.data;
        ASSERT_TRUE(rig.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->load(rig.host->plugin(), &in.stream));
    });
    ASSERT_TRUE(loaded.opened);
    EXPECT_EQ(cordList(loaded), patched);
    EXPECT_EQ(loaded.input("Filt2FMSrc")->getColourIndex(), drawn);
    EXPECT_EQ(differingPixels(ed, loaded), 0);
    // Crossing cords lie on each other in the same order.
    EXPECT_EQ(layerOrder(ed), layerOrder(loaded));
}

// The skin editor saves the script: a socket's cord colour slot is written
// as the script gave it, not with the colour of the cord drawn now.
TEST(ClapCords, TheSkinWriterLeavesTheCordColoursToThePatch) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    ed.drag("Wire@Osc1", "Filt2FMSrc");
    OX_View_WireIn* in = ed.input("Filt2FMSrc");
    OX_ViewControl* out = ed.control("Wire@Osc1");
    ASSERT_TRUE(in->getColour(3) && out->getColour(2)) << "the cord shows no colour";
    const auto written = [](OX_ViewControl* c) {
        char* text = nullptr;
        size_t size = 0;
        FILE* f = open_memstream(&text, &size);
        c->writeControl(f);
        std::fclose(f);
        std::string s(text, size);
        std::free(text);
        return s;
    };
    const std::string inLines = written(in), outLines = written(out);
    EXPECT_NE(inLines.find("PROPERTY control='Filt2FMSrc' name='colours' id='3' value='none'"), std::string::npos)
        << inLines;
    EXPECT_NE(outLines.find("PROPERTY control='Wire@Osc1' name='colours' id='2' value='none'"), std::string::npos)
        << outLines;
    EXPECT_EQ(inLines.find("WireC"), std::string::npos);
    EXPECT_EQ(outLines.find("WireC"), std::string::npos);
    EXPECT_NE(in->getColour(3), nullptr) << "writing took the cord's colour away";
}

// The bytes of a rectangle of a picture (view points at the editor's scale).
std::vector<uint8_t> crop(const platform::cairo::RGBAImage& image, const OX_Rect& r, double scale) {
    std::vector<uint8_t> out;
    for (int32_t y = int32_t(r.y * scale); y < int32_t((r.y + r.h) * scale) && y < image.height; ++y)
        for (int32_t x = int32_t(r.x * scale); x < int32_t((r.x + r.w) * scale) && x < image.width; ++x)
            out.insert(out.end(), &image.pixels[(size_t(y) * image.width + x) * 4],
                       &image.pixels[(size_t(y) * image.width + x) * 4] + 4);
    return out;
}

// The pixels of two crops that differ by more than smoothing does (the
// close box's edges, repainted in part, may move by a few levels).
int64_t differingCropPixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return -1;
    int64_t count = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        int32_t most = 0;
        for (size_t k = 0; k < 4; ++k) most = std::max(most, std::abs(int32_t(a[i + k]) - int32_t(b[i + k])));
        if (most > kSmoothingLevels) ++count;
    }
    return count;
}

// Cords run above the module panels but under a pane that floats over
// them: a cord patched while the preset browser is open does not show
// through it, and shows once the browser closes.
TEST(ClapCords, AnOverlayPaneHidesTheCordsUnderIt) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    OX_ViewControl* browser = ed.control("PresetBrowserOVL");
    ASSERT_NE(browser, nullptr);
    browser->setShown(true, OX_ViewControl::kAllLayers, false);
    ed.advance(2 * kTick);
    const OX_Rect covered = *browser->getRect();
    // The browser fills its lists from the preset database's worker: its
    // picture is taken once it has stopped changing. The wait reads the
    // editor's surface in place; a picture through a PNG each round made
    // the wait most of the test's time.
    const auto surfaceNow = [&] {
        const OX_X11EditorView* view = ed.rig->plugin->getEditorView();
        platform::cairo::RGBAImage image;
        image.width = view->getSurfaceWidth();
        image.height = view->getSurfaceHeight();
        image.pixels.assign(view->getSurfacePixels(), view->getSurfacePixels() + size_t(image.width) * image.height * 4);
        return crop(image, covered, ed.scale);
    };
    std::vector<uint8_t> still = surfaceNow();
    for (int same = 0, round = 0; same < 5 && round < 400; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ed.advance(kTick);
        std::vector<uint8_t> now = surfaceNow();
        same = now == still ? same + 1 : 0;
        still = std::move(now);
    }
    const std::vector<uint8_t> open = crop(picture(ed), covered, ed.scale);

    // Osc1 patched into Filter 2 (as an undo or a menu does): the cord runs
    // under the browser.
    const float osc1 = 8.0f;
    ed.vm()->getViewInterface()->view_setParameter(ed.parameter("Filt2", "FMSrc"), &osc1);
    ed.advance(2 * kTick);
    ASSERT_EQ(ed.input("Filt2FMSrc")->getSource(), ed.control("Wire@Osc1"));
    EXPECT_EQ(differingCropPixels(crop(picture(ed), covered, ed.scale), open), 0) << "the cord shows through the preset browser";

    browser->setShown(false, OX_ViewControl::kAllLayers, false);
    ed.advance(2 * kTick);
    const OX_Rect path = [&] {
        OX_Rect r{};
        ed.input("Filt2FMSrc")->getBoundsCopy(&r);
        return r;
    }();
    Editor plain;
    ASSERT_TRUE(plain.opened);
    EXPECT_FALSE(crop(picture(ed), path, ed.scale) == crop(picture(plain), path, plain.scale))
        << "the cord is not drawn once the browser is closed";
}

// Each kind of stepped control sets its parameter and the host hears of it:
// a value menu (answered from the script), a rotary switch dragged up, a
// state button clicked. Parameters the host does not see mark its state
// changed instead.
TEST(ClapSteps, EachSteppedControlSetsItsParameterAndTheHostHearsOfIt) {
    MachineFolder machine;
    Editor ed(1.0, activate);
    ASSERT_TRUE(ed.opened);
    EXPECT_EQ(ed.rig->host->markDirty.load(), 0) << "opening the editor changed the state";
    struct Case {
        const char* control;
        const char* module;
        const char* parameter;
        const char* menuAnswer;  // a value menu's item; null: no menu
        double dragUp;           // pixels a press is dragged up; 0: a click
        float before, after;
    } const cases[] = {
        {"Osc1FMRes", "Osc1", "FMRes", "5 Semi", 0, 2, 1},
        {"Osc1PDWv1", "Osc1", "PDWv1", "Square", 0, 0, 1},
        {"Seq1Mul1", "Seq1", "Mul1", nullptr, 25, 1, 3},  // 12 points a step
        {"ENV1Snappy", "ENV1", "Snappy", nullptr, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        const int32_t index = ed.parameter(c.module, c.parameter);
        ASSERT_GE(index, 0);
        ASSERT_NE(ed.control(c.control), nullptr);
        EXPECT_EQ(ed.value(index), c.before);
        const ParamInfo* info = ed.rig->engine().getParamInfo(index, false);
        const bool published = (info->flags & ParamInfo::kFlagAutomatable) != 0;
        ed.flush();
        const int32_t dirtyBefore = ed.rig->host->markDirty.load();
        if (c.menuAnswer) {
            ASSERT_TRUE(ed.hook->answer(ed.p, VELORIN_TEST_EDITOR_MENU, c.menuAnswer));
        }
        if (c.dragUp > 0) {
            const auto [x, y] = ed.centre(c.control);
            ed.drag({x, y}, {x, y - c.dragUp});
        } else {
            ed.click(c.control);
        }
        const std::map<clap_id, double> heard = ed.flush();
        EXPECT_EQ(ed.value(index), c.after);
        if (published) {
            const auto it = heard.find(ed.hostId(index));
            EXPECT_TRUE(it != heard.end() && it->second == c.after) << "the host did not hear " << c.after;
        } else {
            // The host hears of it at the engine's next idle tick.
            ed.rig->host->pumpUntil([&] { return ed.rig->host->markDirty.load() > dirtyBefore; }, 2.0);
            EXPECT_GT(ed.rig->host->markDirty.load(), dirtyBefore) << "the host was not told the state changed";
        }
    }
}

TEST(ClapSteps, AnOscillatorWaveChosenFromItsMenuChangesTheSound) {
    MachineFolder machine;
    Editor plain(1.0, activate), edited(1.0, activate);
    ASSERT_TRUE(plain.opened && edited.opened);
    ASSERT_TRUE(edited.hook->answer(edited.p, VELORIN_TEST_EDITOR_MENU, "Square"));
    edited.click("Osc1PDWv1");
    edited.flush();
    ASSERT_EQ(edited.value(edited.parameter("Osc1", "PDWv1")), 1.0f);
    const std::vector<float> a = heldNote(*plain.rig, 20), b = heldNote(*edited.rig, 20);
    double difference = 0.0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) difference = std::max(difference, std::fabs(double(a[i]) - b[i]));
    EXPECT_GT(difference, 1e-3) << "the square wave sounds like the saw";
}

}  // namespace
}  // namespace cords_test

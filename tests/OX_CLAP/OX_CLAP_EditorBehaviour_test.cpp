// The product's editor as a user meets it, opened through the plug-in's test
// hook on the staged product data: its overlays (one open at a time, closed
// by Escape, a press outside or the close box), a knob's menu that learns a
// MIDI controller for the knob's parameter, the value shown at a knob while
// the pointer rests on it, and the preset name marked while the patch
// differs from the preset. Controls are found by what they are and what they
// bind, not by where the skin puts them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_View/Controls/buttons/OX_View_Button.h"
#include "OX_View/Controls/displays/OX_View_InfoDisplay.h"
#include "OX_View/Controls/value/OX_View_Knob.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_Types.h"
#include "platform/x11/view/OX_X11ViewMan.h"

namespace {

using clap_test::MachineFolder;
using clap_test::Rig;

constexpr double kTick = 1.0 / 60.0;
constexpr int32_t kEscape = -8;

struct ProductEditor {
    ProductEditor() {
        rig = std::make_unique<Rig>();
        if (!rig->plugin) return;
        editor = rig->ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
        p = rig->host->plugin();
        opened = editor && editor->open(p, 1.0, &width, &height);
        if (opened) advance(0.4);
    }

    void advance(double seconds) {
        for (double left = seconds; left > 1e-9; left -= kTick) {
            editor->advance(p, std::min(left, kTick));
            rig->host->pumpOnce();
        }
    }
    OX_X11ViewMan* vm() const { return rig->plugin->getEditorViewMan(); }
    OX_ViewControl* control(const char* name) const {
        return dynamic_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(vm()->getRootControl(), name));
    }
    // Every control of the editor, depth first.
    std::vector<OX_ViewControl*> controls() const {
        std::vector<OX_ViewControl*> all;
        std::function<void(OX_ViewControl*)> walk = [&](OX_ViewControl* c) {
            for (; c; c = c->getNextControl()) {
                all.push_back(c);
                walk(c->getFirstChildControl());
            }
        };
        walk(vm()->getRootControl());
        return all;
    }
    // The button that opens a pane.
    OX_View_Button* opener(const OX_ViewControl* pane) const {
        for (OX_ViewControl* c : controls())
            if (auto* b = dynamic_cast<OX_View_Button*>(c); b && b->getClientPane() == pane) return b;
        return nullptr;
    }
    void click(double x, double y, uint32_t button = 1) {
        editor->mouse(p, VELORIN_TEST_EDITOR_PRESS, x, y, button, 0);
        editor->mouse(p, VELORIN_TEST_EDITOR_RELEASE, x, y, button, 0);
        advance(2 * kTick);
    }
    void click(const OX_ViewControl* c, uint32_t button = 1) {
        const OX_Rect& r = *const_cast<OX_ViewControl*>(c)->getRect();
        click(r.x + r.w / 2, r.y + r.h / 2, button);
    }
    void key(int32_t code) {
        editor->key(p, code, 0);
        advance(2 * kTick);
    }

    std::unique_ptr<Rig> rig;
    const velorin_test_editor_t* editor = nullptr;
    const clap_plugin_t* p = nullptr;
    bool opened = false;
    uint32_t width = 0, height = 0;
};

}  // namespace

TEST(ClapEditorOverlays, OneIsOpenAtATimeAndEscapeAPressOutsideOrTheCloseBoxClosesEach) {
    // With a third overlay, the curve editor's, beside the product's two.
    clap_test::CurvesMachineFolder machine;
    ProductEditor ed;
    ASSERT_TRUE(ed.opened);
    std::vector<OX_ViewControl*> overlays;
    for (const char* name : {"MidiOVL", "PresetBrowserOVL", "SplineEditorOVL"}) {
        OX_ViewControl* pane = ed.control(name);
        ASSERT_NE(pane, nullptr) << name;
        ASSERT_NE(ed.opener(pane), nullptr) << name << " has a button";
        EXPECT_FALSE(pane->isShown(true)) << name << " starts hidden";
        overlays.push_back(pane);
    }
    const auto shown = [&](size_t i) { return overlays[i]->isShown(true); };
    const auto open = [&](size_t i) { ed.click(ed.opener(overlays[i])); };

    // MIDI then presets, presets then curves: the one opened last is open.
    for (size_t i = 0; i < overlays.size(); ++i) {
        open(i);
        for (size_t k = 0; k < overlays.size(); ++k)
            EXPECT_EQ(shown(k), k == i) << overlays[k]->getName() << " after opening " << overlays[i]->getName();
    }

    // A point outside every overlay, on no button.
    const double outsideX = ed.width / 2.0, outsideY = ed.height - 4.0;
    const struct {
        const char* way;
        std::function<void(OX_ViewControl*)> close;
    } ways[] = {
        {"Escape", [&](OX_ViewControl*) { ed.key(kEscape); }},
        {"a press outside", [&](OX_ViewControl*) { ed.click(outsideX, outsideY); }},
        {"the close box",
         [&](OX_ViewControl* pane) {
             const OX_Rect box = static_cast<OX_View_Pane*>(pane)->closeBoxRect();
             ed.click(box.x + box.w / 2, box.y + box.h / 2);
         }},
    };
    for (const auto& w : ways)
        for (size_t i = 0; i < overlays.size(); ++i) {
            SCOPED_TRACE(std::string(w.way) + " on " + overlays[i]->getName());
            if (!shown(i)) open(i);
            ASSERT_TRUE(shown(i));
            w.close(overlays[i]);
            EXPECT_FALSE(shown(i));
            EXPECT_FALSE(ed.opener(overlays[i])->isOn()) << "its button shows it closed";
        }
}

TEST(ClapEditorMenus, AKnobsMenuLearnsAndUnlearnsAMidiControllerForItsParameter) {
    MachineFolder machine;
    ProductEditor ed;
    ASSERT_TRUE(ed.opened);
    OX_View_Knob* knob = nullptr;
    for (OX_ViewControl* c : ed.controls()) {
        auto* k = dynamic_cast<OX_View_Knob*>(c);
        const OX_parameter* p = k ? k->getParamInfo(0) : nullptr;
        if (p && (p->flags & ParamInfo::kFlagAutomatable) && k->isShown(true)) {
            knob = k;
            break;
        }
    }
    ASSERT_NE(knob, nullptr) << "the skin has a knob on an automatable parameter";
    const int32_t parameter = knob->getParamInfo(0)->ParamID;
    EXPECT_EQ(ed.rig->engine().getMidiLearnTargetCount(), 0);
    ASSERT_TRUE(ed.editor->answer(ed.p, VELORIN_TEST_EDITOR_MENU, "MIDI Learn"));
    ed.click(knob, 2);
    ASSERT_EQ(ed.rig->engine().getMidiLearnTargetCount(), 1) << "the menu offered MIDI Learn and it armed the engine";

    // The next controller is learned; the ones after move the parameter.
    ASSERT_TRUE(ed.rig->host->activate(48000, 1, 64));
    ed.rig->host->setBuffers(2, 0, 64);
    const auto controller = [&](uint8_t value) {
        claphost::EventList events;
        events.addMidi(0, 0xB0, 21, value);
        ed.rig->host->process(64, events);
        ed.rig->host->process(64, claphost::EventList());
        ed.advance(4 * kTick);
    };
    controller(64);
    controller(127);
    const ParamInfo* info = ed.rig->engine().getParamInfo(parameter, false);
    ASSERT_NE(info, nullptr);
    EXPECT_FLOAT_EQ(ed.rig->engine().getParameterValue(parameter, false), info->maxValue);
    controller(0);
    EXPECT_FLOAT_EQ(ed.rig->engine().getParameterValue(parameter, false), info->minValue);

    // "MIDI Unlearn" lets go of the controller again.
    ASSERT_TRUE(ed.editor->answer(ed.p, VELORIN_TEST_EDITOR_MENU, "MIDI Unlearn"));
    ed.click(knob, 2);
    controller(127);
    EXPECT_FLOAT_EQ(ed.rig->engine().getParameterValue(parameter, false), info->minValue);
}

namespace {

// The first shown knob on an automatable parameter of the sound.
OX_View_Knob* firstKnob(const ProductEditor& ed) {
    for (OX_ViewControl* c : ed.controls()) {
        auto* k = dynamic_cast<OX_View_Knob*>(c);
        const OX_parameter* p = k ? k->getParamInfo(0) : nullptr;
        if (p && (p->flags & ParamInfo::kFlagAutomatable) && k->isShown(true)) return k;
    }
    return nullptr;
}

OX_View_InfoDisplay* infoDisplay(const ProductEditor& ed) {
    for (OX_ViewControl* c : ed.controls())
        if (auto* d = dynamic_cast<OX_View_InfoDisplay*>(c)) return d;
    return nullptr;
}

}  // namespace

// The value of the knob under the pointer is drawn beside it as the engine
// writes it (with its unit where the parameter has one), and follows a drag.
TEST(ClapEditorValues, TheKnobUnderThePointerShowsItsValueBesideIt) {
    MachineFolder machine;
    ProductEditor ed;
    ASSERT_TRUE(ed.opened);
    OX_View_Knob* knob = firstKnob(ed);
    ASSERT_NE(knob, nullptr);
    const OX_Rect r = *knob->getRect();
    const double x = r.x + r.w / 2, y = r.y + r.h / 2;
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_MOVE, x, y, 0, 0);
    ed.advance(2 * kTick);
    ASSERT_TRUE(ed.vm()->isValueReadoutShown());
    const int32_t id = knob->getParamInfo(0)->ParamID;
    const auto engineText = [&] {
        return OX_ViewControl::formatValueString(ed.vm()->getViewInterface()->getParameterValueText(id, 0));
    };
    EXPECT_EQ(ed.vm()->getValueReadoutText(), engineText());
    const OX_Rect box = ed.vm()->getValueReadoutRect();
    EXPECT_TRUE(box.y >= r.y + r.h || box.y + box.h <= r.y) << "beside the knob, not over it";
    EXPECT_LE(box.x + box.w, static_cast<float>(ed.width));

    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_PRESS, x, y, 1, 0);
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_DRAG, x, y - 30, 1, 0);
    ed.advance(2 * kTick);
    EXPECT_EQ(ed.vm()->getValueReadoutText(), engineText()) << "it follows the drag";
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_RELEASE, x, y - 30, 1, 0);
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_MOVE, 2, ed.height - 2.0, 0, 0);
    ed.advance(2 * kTick);
    EXPECT_FALSE(ed.vm()->isValueReadoutShown()) << "gone with the pointer";
}

// The preset name is marked while the patch differs from the loaded preset.
TEST(ClapEditorValues, ThePresetNameIsMarkedAfterAnEditUntilAPresetLoads) {
    clap_test::FactoryMachine machine;
    ProductEditor ed;
    ASSERT_TRUE(ed.opened);
    OX_View_InfoDisplay* display = infoDisplay(ed);
    ASSERT_NE(display, nullptr);
    // The name shown follows work on other threads (the preset list's scan,
    // the engine taking the state), which on a loaded machine can take longer
    // in real time than half a second of the editor's clock: wait, within a
    // bound, for the name to change.
    const auto nextPreset = [&] {
        const std::string before = display->getInfoText();
        ed.vm()->executeCommand(0x6E657072, nullptr);  // the header's "next preset"
        ed.advance(0.5);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (display->getInfoText() == before && std::chrono::steady_clock::now() < deadline) ed.advance(kTick);
    };
    nextPreset();
    const std::string name = display->getInfoText();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(display->shownInfoText(), name);

    OX_View_Knob* knob = firstKnob(ed);
    ASSERT_NE(knob, nullptr);
    const OX_Rect r = *knob->getRect();
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_PRESS, r.x + r.w / 2, r.y + r.h / 2, 1, 0);
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_DRAG, r.x + r.w / 2, r.y + r.h / 2 - 20, 1, 0);
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_RELEASE, r.x + r.w / 2, r.y + r.h / 2 - 20, 1, 0);
    ed.advance(4 * kTick);
    EXPECT_EQ(display->shownInfoText(), name + " *");

    nextPreset();
    EXPECT_NE(display->getInfoText(), name);
    EXPECT_EQ(display->shownInfoText(), display->getInfoText()) << "a loaded preset is unedited";
}

// What a press, a key or a stroke does in the editor, through the plug-in's
// test hook: a press outside an open overlay only closes it (the control
// under it is left alone), Escape and an overlay end MIDI learn mode, which
// says in one line what to do; a right-press tells the host nothing, Ctrl+Y
// redoes, a number typed after a click sets the control, and a fast stroke
// over a step row sets every step it crosses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_View/Controls/buttons/OX_View_Button.h"
#include "OX_View/Controls/containers/OX_View_MidiLearnPane.h"
#include "OX_View/Controls/value/OX_View_Knob.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OrvexFrame/object/OX_Types.h"
#include "TestEnv.h"
#include "guihost/NativeMenu.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/OX_X11ViewMan.h"

// Named, not anonymous: the test program is built in unity batches.
namespace clap_editor_input {


using clap_test::MachineFolder;
using clap_test::Rig;

constexpr double kTick = 1.0 / 60.0;
constexpr int32_t kEscape = -8, kReturn = -7;
constexpr uint32_t kCtrl = 2, kShift = 1;

// An instance with its headless editor open at scale 1.
struct Editor {
    Editor() {
        rig = std::make_unique<Rig>();
        if (!rig->plugin) return;
        editor = rig->ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
        p = rig->host->plugin();
        opened = editor && editor->open(p, 1.0, nullptr, nullptr);
        if (opened) advance(0.4);
    }
    // The parameter events of the ticks since the last call, one line each.
    std::vector<std::string> advance(double seconds) {
        for (double left = seconds; left > 1e-9; left -= kTick) {
            editor->advance(p, std::min(left, kTick));
            rig->host->pumpOnce();
            rig->host->flushParams(claphost::EventList());
            const claphost::OutputEvents& out = rig->host->outputEvents();
            for (uint32_t k = 0; k < out.size(); ++k) {
                const clap_event_header_t* e = out.get(k);
                if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN) sent.push_back("begin");
                if (e->type == CLAP_EVENT_PARAM_GESTURE_END) sent.push_back("end");
                if (e->type == CLAP_EVENT_PARAM_VALUE) sent.push_back("value");
            }
        }
        std::vector<std::string> taken;
        taken.swap(sent);
        return taken;
    }
    OX_X11ViewMan* vm() const { return rig->plugin->getEditorViewMan(); }
    OX_View_Interface* vi() const { return vm()->getViewInterface(); }
    OX_ViewControl* control(const char* name) const {
        return dynamic_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(vm()->getRootControl(), name));
    }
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
    OX_View_Button* opener(const OX_ViewControl* pane) const {
        for (OX_ViewControl* c : controls())
            if (auto* b = dynamic_cast<OX_View_Button*>(c); b && b->getClientPane() == pane) return b;
        return nullptr;
    }
    // The control whose first port is bound to that parameter.
    OX_ViewControl* boundTo(const char* module, const char* name) const {
        const ParamInfo* info = vi()->findParameter(module, name);
        if (!info) return nullptr;
        for (const auto& [c, port] : vi()->getConnectedControls(info->ParamID, false))
            if (port == 0) return c;
        return nullptr;
    }
    float engineValue(const char* module, const char* name) const {
        const ParamInfo* info = vi()->findParameter(module, name);
        return info ? rig->engine().getParameterValue(info->ParamID, false) : -1e9f;
    }
    void press(double x, double y, uint32_t button = 1) { editor->mouse(p, VELORIN_TEST_EDITOR_PRESS, x, y, button, 0); }
    void release(double x, double y, uint32_t button = 1) {
        editor->mouse(p, VELORIN_TEST_EDITOR_RELEASE, x, y, button, 0);
    }
    void click(double x, double y, uint32_t button = 1) {
        press(x, y, button);
        release(x, y, button);
        advance(2 * kTick);
    }
    void click(const OX_ViewControl* c, uint32_t button = 1) {
        const OX_Rect& r = *const_cast<OX_ViewControl*>(c)->getRect();
        click(r.x + r.w / 2, r.y + r.h / 2, button);
    }
    void key(int32_t code, uint32_t modifiers = 0) {
        editor->key(p, code, modifiers);
        advance(2 * kTick);
    }
    int32_t menusShown() const {
        auto* menus = dynamic_cast<platform::x11::ScriptedMenuPresenter*>(vm()->getMenuPresenter());
        return menus ? menus->shownCount() : -1;
    }

    std::unique_ptr<Rig> rig;
    const velorin_test_editor_t* editor = nullptr;
    const clap_plugin_t* p = nullptr;
    bool opened = false;
    std::vector<std::string> sent;
};


// With the preset browser open, a press on DRIFT, on a value menu or on the
// GUI SIZE knob closes the browser and nothing else; without an overlay the
// same press works the control.
TEST(ClapEditorOverlays, APressOutsideAnOpenOverlayOnlyClosesIt) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    OX_ViewControl* browser = ed.control("PresetBrowserOVL");
    ASSERT_NE(browser, nullptr);
    OX_View_Button* presets = ed.opener(browser);
    ASSERT_NE(presets, nullptr);
    OX_ViewControl* drift = ed.boundTo("VCC", "Drft");
    OX_ViewControl* transpose = ed.boundTo("VCC", "Trsp");
    OX_ViewControl* guiSize = ed.boundTo("PCore", "GScale");
    ASSERT_NE(drift, nullptr);
    ASSERT_NE(transpose, nullptr);
    ASSERT_NE(guiSize, nullptr);

    const float driftBefore = ed.engineValue("VCC", "Drft");
    const int32_t menusBefore = ed.menusShown();
    const float scaleBefore = ed.vm()->getScale();
    for (OX_ViewControl* target : {drift, transpose, guiSize}) {
        SCOPED_TRACE(target->getName());
        ed.click(presets);
        ASSERT_TRUE(browser->isShown(true));
        ed.click(target);
        EXPECT_FALSE(browser->isShown(true)) << "the press closed the browser";
        EXPECT_FALSE(presets->isOn());
    }
    EXPECT_EQ(ed.engineValue("VCC", "Drft"), driftBefore) << "DRIFT was not switched";
    EXPECT_EQ(ed.menusShown(), menusBefore) << "the value menu did not open";
    EXPECT_EQ(ed.vm()->getScale(), scaleBefore);

    // Without an overlay the same presses work the controls.
    ed.click(drift);
    EXPECT_NE(ed.engineValue("VCC", "Drft"), driftBefore);
    ed.click(transpose);
    EXPECT_EQ(ed.menusShown(), menusBefore + 1);
}

// Learn mode says what to do; Escape ends it; an overlay opened over it ends
// it as well, and the overlay lies above everything.
TEST(ClapEditorLearn, EscapeAndAnOverlayEndLearnModeWhichShowsOneLineOfInstruction) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    auto* learn = dynamic_cast<OX_View_MidiLearnPane*>(ed.control("MidiLearnPane"));
    ASSERT_NE(learn, nullptr);
    OX_View_Button* learnButton = ed.opener(learn);
    ASSERT_NE(learnButton, nullptr);
    OX_ViewControl* browser = ed.control("PresetBrowserOVL");
    ASSERT_NE(browser, nullptr);

    ed.click(learnButton);
    ASSERT_TRUE(learn->isShown(true));
    ed.advance(0.1);
    // The line is drawn in the pane's border colour along its top.
    OX_Colour* ink = learn->getColour(1);
    ASSERT_NE(ink, nullptr);
    const OX_Rect strip = learn->instructionRect();
    const OX_X11EditorView* view = ed.rig->plugin->getEditorView();
    const uint8_t* pixels = view->getSurfacePixels();
    int inked = 0;
    for (int y = static_cast<int>(strip.y); y < static_cast<int>(strip.y + strip.h); ++y)
        for (int x = static_cast<int>(strip.x); x < static_cast<int>(strip.x + strip.w); ++x) {
            const uint8_t* px = pixels + (static_cast<size_t>(y) * view->getSurfaceWidth() + x) * 4;
            const bool near = std::abs(px[0] - ink->getRed() * 255) < 40 && std::abs(px[1] - ink->getGreen() * 255) < 40 &&
                              std::abs(px[2] - ink->getBlue() * 255) < 40;
            inked += near;
        }
    EXPECT_GT(inked, 200) << "the line of instruction is drawn";

    ed.key(kEscape);
    EXPECT_FALSE(learn->isShown(true)) << "Escape ends learn mode";
    EXPECT_FALSE(learnButton->isOn());

    // A learn target chosen, then PRESETS: learning ends, the browser opens.
    ed.click(learnButton);
    ASSERT_TRUE(learn->isShown(true));
    OX_View_Knob* knob = nullptr;
    for (OX_ViewControl* c : ed.controls())
        if (auto* k = dynamic_cast<OX_View_Knob*>(c); k && k->isShown(true) && k->isMidiLearnable()) {
            knob = k;
            break;
        }
    ASSERT_NE(knob, nullptr);
    ed.click(knob);
    EXPECT_EQ(ed.rig->engine().getMidiLearnTargetCount(), 1);
    ed.click(ed.opener(browser));
    EXPECT_TRUE(browser->isShown(true));
    EXPECT_FALSE(learn->isShown(true)) << "opening an overlay ends learn mode";
    EXPECT_FALSE(learnButton->isOn());
    EXPECT_EQ(ed.rig->engine().getMidiLearnTargetCount(), 0) << "no target is left armed";
}


// A right-press on the knob of the one-knob skin (centre 130, 130) sends the
// host nothing; a drag sends its gesture; Ctrl+Z and Ctrl+Y undo and redo it.
struct KnobEditor : Editor {
    KnobEditor() : Editor() {}
    static bool install() { return velorin::test::installKnobScript(); }
    float tune() const { return engineValue("Osc1", "Tune"); }
};


TEST(ClapEditorKeys, ARightPressSendsNothingCtrlYRedoesAndATypedNumberSetsTheKnob) {
    ASSERT_TRUE(KnobEditor::install());
    KnobEditor ed;
    ASSERT_TRUE(ed.opened);
    ed.advance(0.2);
    const float start = ed.tune();

    // A menu left unanswered: the right-press changes nothing and says nothing.
    ed.press(130, 130, 2);
    ed.release(130, 130, 2);
    EXPECT_EQ(ed.advance(4 * kTick), std::vector<std::string>{}) << "no empty gesture";

    // A drag: one gesture; Ctrl+Z takes it back, Ctrl+Y brings it again,
    // as Ctrl+Shift+Z does.
    ed.press(130, 130);
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_DRAG, 130, 100, 1, 0);
    ed.release(130, 100);
    const std::vector<std::string> dragged = ed.advance(4 * kTick);
    ASSERT_FALSE(dragged.empty());
    EXPECT_EQ(dragged.front(), "begin");
    EXPECT_EQ(dragged.back(), "end");
    const float turned = ed.tune();
    ASSERT_NE(turned, start);
    ed.key('z', kCtrl);
    EXPECT_EQ(ed.tune(), start);
    ed.key('y', kCtrl);
    EXPECT_EQ(ed.tune(), turned) << "Ctrl+Y redoes";
    ed.key('z', kCtrl);
    ed.key('z', kCtrl | kShift);
    EXPECT_EQ(ed.tune(), turned) << "Ctrl+Shift+Z still redoes";

    // A click on the knob, then "3", "." and "5" and Return: the value typed.
    const ParamInfo* info = ed.vi()->findParameter("Osc1", "Tune");
    ASSERT_NE(info, nullptr);
    ASSERT_LE(info->minValue, 3.5f);
    ASSERT_GE(info->maxValue, 3.5f);
    ed.click(130, 130);
    for (const int32_t k : {'3', '.', '5'}) ed.key(k);
    EXPECT_NE(ed.tune(), 3.5f) << "typing alone sets nothing";
    ed.key(kReturn);
    EXPECT_FLOAT_EQ(ed.tune(), 3.5f);
}

// Sixteen faders bound to the sequencer's first snapshot, 10 points apart: a
// stroke whose pointer samples land on faders 1, 6 and 12 sets the faders
// between them too, on the line the pointer drew.
TEST(ClapEditorStrokes, AFastStrokeOverAStepRowSetsEveryStepItCrosses) {
    std::string script =
        "CONTROL type='Pane' name='Main' bounds='0.00 0.00 400.00 300.00' parent='root' layerMask='ffffffff'\n"
        "CONTROL type='FaderBox16' name='Row' bounds='20.00 50.00 162.00 100.00' parent='Main' "
        "layerMask='ffffffff'\n";
    for (int i = 1; i <= 16; ++i)
        script += "PARAMETER control='Row' port='Value " + std::to_string(i) +
                  "' module='Seq1' parameter='V1_" + std::to_string(i) + "'\n";
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    ASSERT_NE(dirs, nullptr);
    const std::string machine = std::string(dirs).substr(0, std::string(dirs).find(':'));
    ASSERT_TRUE(velorin::test::writeFile(machine + "/z-ka/Velorin/Scripts/Velorin.txt", script));
    Editor ed;
    ASSERT_TRUE(ed.opened);
    const auto step = [&](int i) { return ed.engineValue("Seq1", ("V1_" + std::to_string(i)).c_str()); };
    const ParamInfo* first = ed.vi()->findParameter("Seq1", "V1_1");
    ASSERT_NE(first, nullptr);
    // Fader i's middle lies at 21.5 + (i - 0.5) * 10; heights from the top
    // (min) at y 51 + 98 down to the bottom.
    const float beyond = step(13);
    const auto x = [](int i) { return 21.5 + (i - 0.5) * 10.0; };
    const double top = 60, bottom = 140;
    ed.press(x(1), bottom);
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_DRAG, x(6), top, 1, 0);
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_DRAG, x(12), bottom, 1, 0);
    ed.release(x(12), bottom);
    ed.advance(4 * kTick);
    const auto fraction = [&](int i) { return (step(i) - first->minValue) / (first->maxValue - first->minValue); };
    for (int i = 1; i <= 12; ++i) {
        SCOPED_TRACE(i);
        const double y = i <= 6 ? bottom + (top - bottom) * (i - 1) / 5.0 : top + (bottom - top) * (i - 6) / 6.0;
        const double expected = 1.0 - (y - 51.0) / 98.0;
        EXPECT_NEAR(fraction(i), expected, 0.02);
    }
    EXPECT_EQ(step(13), beyond) << "beyond the stroke nothing changed";
}

// A left press on a value menu tells the host of a gesture only around a
// value chosen from it: a menu closed without a choice sends nothing.
TEST(ClapEditorValueMenus, TellTheHostOnlyOfAChosenValue) {
    MachineFolder machine;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    OX_ViewControl* trigger = ed.boundTo("ENV1", "Trig");
    ASSERT_NE(trigger, nullptr);
    auto* menus = dynamic_cast<platform::x11::ScriptedMenuPresenter*>(ed.vm()->getMenuPresenter());
    ASSERT_NE(menus, nullptr);
    ed.advance(0.2);
    const float before = ed.engineValue("ENV1", "Trig");
    const int32_t shown = ed.menusShown();

    const OX_Rect& r = *trigger->getRect();
    const double x = r.x + r.w / 2, y = r.y + r.h / 2;
    ed.press(x, y);
    ed.release(x, y);
    EXPECT_EQ(ed.menusShown(), shown + 1);
    EXPECT_EQ(ed.advance(4 * kTick), std::vector<std::string>{}) << "no empty gesture";
    EXPECT_EQ(ed.engineValue("ENV1", "Trig"), before);

    ed.advance(0.5);  // not a double click
    menus->choose("Loop");
    ed.press(x, y);
    ed.release(x, y);
    EXPECT_EQ(ed.menusShown(), shown + 2);
    EXPECT_EQ(ed.advance(4 * kTick), (std::vector<std::string>{"begin", "value", "end"}));
    EXPECT_NE(ed.engineValue("ENV1", "Trig"), before);
}

}  // namespace clap_editor_input

// The state button: states and their bounds, the caption width, clipped
// drawing with progress and icon mode, delegates (given and found in the
// parent), keys and the hint text for the info display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OX_View/Controls/displays/LevelTestKit.h"
#include "OX_View/Controls/buttons/OX_StateButton.h"

using namespace controltest;
using namespace leveltest;
using OX_StateButton::Control;
using OX_StateButton::State;

namespace {

// One control plays the parent and all four delegate roles, so a test can let the button find it
// through the parent chain or assign it by hand. Most callbacks append to one shared log, which
// lets a test compare their order across the interfaces; the wheel and progress callbacks leave no
// entry.
struct Owner : viewtest::TestControl, OX_View_MenuDelegate, OX_View_MouseDelegate, OX_View_ProgressDelegate,
               OX_View_KeyDelegate {
    Owner(OX_ViewMan* vm, const OX_Rect& r) : viewtest::TestControl(vm, r) {}
    // The first value tells the button whether the menu took the click. With menuHandles false,
    // the button goes on to offer the same click to the mouse delegate.
    std::pair<bool, bool> menuDelegate_performMenu(OX_ViewControl*, const vec2&, uint32_t) override {
        calls.push_back("menu");
        return {menuHandles, true};
    }
    void mouseDelegate_doubleClick(OX_ViewControl*, const vec2&, uint32_t) override { calls.push_back("double"); }
    bool mouseDelegate_mouseDown(OX_ViewControl*, const vec2&, uint32_t) override {
        calls.push_back("down");
        return true;
    }
    void mouseDelegate_mouseDrag(OX_ViewControl*, const vec2&) override { calls.push_back("drag"); }
    void mouseDelegate_mouseUp(OX_ViewControl*, const vec2&) override { calls.push_back("up"); }
    void mouseDelegate_mouseWheel(OX_ViewControl*, const vec2&, float, uint32_t) override {}
    float progressDelegate_getProgress(OX_ViewControl*) override { return progress; }
    bool keyDelegate_handleKey(OX_ViewControl*, int32_t key, uint32_t) override {
        calls.push_back("key " + std::to_string(key));
        return true;
    }
    std::vector<std::string> calls;
    bool menuHandles = true;
    float progress = 0.25f;
};

// Catches the hint messages the button sends.
struct HintListener : viewtest::TestControl {
    using viewtest::TestControl::TestControl;
    // A null pointer is logged as "<clear>", so withdrawing a hint can be told apart from sending
    // an empty one. The base class still gets the message afterwards.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == Control::kMsgStatusText)
            hints.push_back(data ? static_cast<OX_StringProvider*>(data)->getString() : std::string("<clear>"));
        return viewtest::TestControl::receive(sender, message, argument, data);
    }
    std::vector<std::string> hints;
};

}  // namespace

TEST(StateButton, StatesAndTheirBounds) {
    Bench b;
    auto* s = b.add<Control>({10, 10, 40, 12});
    EXPECT_EQ(s->getNumStates(), 1);
    s->setNumStates(3);
    s->setStateColour(2, State::kBackground, b.vm.findColour("red"));
    s->setState(2);
    EXPECT_EQ(s->getState(), 2);
    // Growing the list must keep the existing records: state 2 still has its red background when a
    // fourth state is added.
    s->setNumStates(4);
    EXPECT_EQ(s->getStateRecord(2)->colours[State::kBackground], b.vm.findColour("red"));
    // Two states leave only indexes 0 and 1, so the selected state 2 no longer exists and the
    // selection drops back to 0.
    s->setNumStates(2);
    EXPECT_EQ(s->getState(), 0) << "the shown state went away";
    // Out-of-range indexes change nothing.
    s->setState(5);
    s->setState(-1);
    EXPECT_EQ(s->getState(), 0);
    // With two states, state 7 is out of range, as are colour slot 4 and graphic slot 1 of the
    // valid state 0. These calls have no expectation of their own; they pass by returning
    // normally.
    s->setStateColour(7, 0, b.vm.findColour("red"));
    s->setStateColour(0, 4, b.vm.findColour("red"));
    s->setStateGraphic(0, 1, nullptr);
    s->setNumStates(0);
    RectContext ctx;
    ctx.setSurfaceSize(200, 120);
    s->text = "x";
    s->draw(&ctx);  // no state: only the caption
    EXPECT_TRUE(ctx.filled.empty());
}

// The width is the caption plus a margin on both sides: 18 + 2 * 3 = 24. Icon mode adds a square
// as wide as the button is high, 12, giving 36. An empty caption leaves 12 + 6 = 18. The height
// stays as it was.
TEST(StateButton, FitWidthToText) {
    Bench b;
    auto* s = b.add<Control>({10, 10, 40, 12});
    TextContext ctx;
    s->text = "abc";  // 18 wide
    s->marginX = 3;
    EXPECT_FLOAT_EQ(s->fitWidthToText(&ctx), 24);
    s->iconMode = 1;
    EXPECT_FLOAT_EQ(s->fitWidthToText(&ctx), 36);
    s->text.clear();
    EXPECT_FLOAT_EQ(s->fitWidthToText(&ctx), 18);
    EXPECT_FLOAT_EQ(s->getRect()->h, 12);
}

TEST(StateButton, ClippedDrawingAndProgress) {
    Bench b;
    auto* owner = b.add<Owner>({0, 0, 200, 120});
    // Built by hand instead of through the bench, because the button has to sit below owner.
    auto* s = new Control(&b.vm, OX_Rect{10, 10, 100, 12});
    owner->addSubControl(s, OX_ViewControl::kAllLayers, false);
    s->setStateColour(0, State::kBackground, b.vm.findColour("grey"));
    s->setStateColour(0, State::kProgress, b.vm.findColour("green"));
    s->progressDelegate = owner;
    struct Case {
        float progress;
        OX_Rect clip;
        std::vector<OX_Rect> fills;
    } cases[] = {
        // Clipped to x >= 50: background and bar in the visible 60 only.
        {0.25f, {50, 0, 200, 120}, {{65, 10, 45, 12}, {50, 10, 15, 12}}},
        {0.0f, {0, 0, 200, 120}, {{10, 10, 100, 12}, {10, 10, 0, 12}}},
        {1.0f, {0, 0, 200, 120}, {{10, 10, 100, 12}}},
        {0.5f, {120, 0, 50, 120}, {}},  // not touching: nothing
    };
    for (const Case& c : cases) {
        owner->progress = c.progress;
        RectContext ctx;
        ctx.setSurfaceSize(200, 120);
        ctx.setClipRect(c.clip);
        s->draw(&ctx);
        // Stops the test on a wrong count, since the loop below indexes both lists together.
        ASSERT_EQ(ctx.filled.size(), c.fills.size()) << c.progress;
        for (size_t i = 0; i < c.fills.size(); ++i) {
            EXPECT_FLOAT_EQ(ctx.filled[i].x, c.fills[i].x) << c.progress << " fill " << i;
            EXPECT_FLOAT_EQ(ctx.filled[i].w, c.fills[i].w) << c.progress << " fill " << i;
        }
    }
}

TEST(StateButton, CaptionAndIcon) {
    Bench b;
    auto* s = b.add<Control>({10, 10, 60, 20});
    s->text = "On";
    s->marginX = 2;
    TextContext ctx;
    ctx.setSurfaceSize(200, 120);
    s->draw(&ctx);
    ASSERT_EQ(ctx.drawn.size(), 1u);
    EXPECT_FLOAT_EQ(ctx.drawn[0].rect.x, 12);
    // Icon mode with a graphic: the icon square, then the caption after it.
    auto* icon = box(b, "icon", 16, 16, 0xff0000ff);
    s->iconMode = 1;
    s->setStateGraphic(0, 0, icon);
    // Drops the caption of the first drawing, so that drawn[0] below belongs to the icon mode
    // drawing.
    ctx.drawn.clear();
    s->draw(&ctx);
    ASSERT_EQ(icon->drawn.size(), 1u);
    EXPECT_FLOAT_EQ(icon->drawn[0].rect.x, 12);
    EXPECT_FLOAT_EQ(icon->drawn[0].rect.w, 16);
    EXPECT_FLOAT_EQ(ctx.drawn[0].rect.x, 10 + 20 + 2);
}

TEST(StateButton, DelegatesFromTheParentAndKeys) {
    Bench b;
    auto* owner = b.add<Owner>({0, 0, 200, 120});
    auto* s = new Control(&b.vm, OX_Rect{10, 10, 40, 12});
    owner->addSubControl(s, OX_ViewControl::kAllLayers, false);
    const vec2 at{20, 15};
    EXPECT_FALSE(s->mouseDown(&at, 0)) << "no delegates: clicks are ignored";
    EXPECT_FALSE(s->handleKeyEvent('a', 0));
    // This message makes the button look for its delegates in the parent; until it arrives the
    // pointers are unset and clicks are refused.
    b.root->send(0, Control::kMsgViewInitialized, 0, nullptr);
    EXPECT_EQ(s->menuDelegate, owner);
    EXPECT_EQ(s->mouseDelegate, owner);
    EXPECT_EQ(s->progressDelegate, owner);
    EXPECT_EQ(s->keyDelegate, nullptr) << "only an owner sets the key delegate";
    // The menu delegate is asked first and handles the click, so the log gains "menu" but no
    // "down".
    EXPECT_TRUE(s->mouseDown(&at, 2));
    owner->menuHandles = false;
    EXPECT_TRUE(s->mouseDown(&at, 2));  // falls through to the mouse delegate
    s->doubleClick(&at, 0);
    s->mouseDrag(&at);
    s->mouseUp(&at);
    s->keyDelegate = owner;
    EXPECT_TRUE(s->acceptsKeyValueControl());
    EXPECT_TRUE(s->handleKeyEvent('a', 0));
    // The second click logs both "menu" and "down", because the menu declined it. The key is
    // logged by its code, 97 for 'a'.
    EXPECT_EQ(owner->calls, (std::vector<std::string>{"menu", "menu", "down", "double", "drag", "up", "key 97"}));
}

TEST(StateButton, HintText) {
    Bench b;
    auto* listener = b.add<HintListener>({150, 100, 10, 10});
    auto* s = b.add<Control>({10, 10, 40, 12});
    EXPECT_TRUE(s->wantsMouseMoved());
    s->mouseExited();
    EXPECT_TRUE(listener->hints.empty()) << "without a hint nothing is sent";
    s->setUserData(Control::kHintKey, std::string("Loads the next preset"));
    EXPECT_EQ(s->getString(), "Loads the next preset");
    // Three mouse calls follow, yet exactly two messages are expected: the hint once, then its
    // withdrawal.
    s->wantsMouseMoved();
    const vec2 at{20, 15};
    s->mouseDown(&at, 0);
    s->mouseExited();
    EXPECT_EQ(listener->hints, (std::vector<std::string>{"Loads the next preset", "<clear>"}));
}

TEST(StateButton, Golden) {
    Bench b(200, 40);
    b.root->setColour(b.vm.findColour("grey40"), 0);
    auto* owner = b.add<Owner>({0, 0, 200, 40});
    const char* backgrounds[] = {"grey20", "orange", "grey60"};
    for (int32_t i = 0; i < 3; ++i) {
        // The buttons start at x = 8, 70 and 132, which leaves gaps of 6 between their widths of
        // 56.
        auto* s = new Control(&b.vm, OX_Rect{8.0f + 62.0f * static_cast<float>(i), 8, 56, 16});
        owner->addSubControl(s, OX_ViewControl::kAllLayers, false);
        s->setEditMode(false);
        s->setStateColour(0, State::kBackground, b.vm.findColour(backgrounds[i]));
        s->setStateColour(0, State::kFrame, b.vm.findColour("greyC0"));
        s->setStateColour(0, State::kCaption, b.vm.findColour(i == 1 ? "black" : "white"));
        s->text = i == 0 ? "Off" : i == 1 ? "On" : "Update";
        if (i == 2) {
            s->setStateColour(0, State::kProgress, b.vm.findColour("green"));
            s->progressDelegate = owner;
        }
    }
    // Setting this after the loop is enough, because the button asks its delegate while drawing.
    // The third button's bar covers 0.4 * 56 = 22.4 of its width.
    owner->progress = 0.4f;
    EXPECT_TRUE(b.golden("state_buttons.png"));
}

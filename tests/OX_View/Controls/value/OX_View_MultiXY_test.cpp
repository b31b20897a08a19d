// The multi XY pad: handle states and hit testing, coarse and fine drags
// with their status text, double-click defaults, wheel focus, axes without
// a range or room, the context menu with engine-supplied command blocks
// (including malformed ones) and the command word it writes, and drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_MultiXY.h"
#include "guihost/OX_Menu.h"
#include "OX_View/graphics/OX_Shape.h"
#include "OX_View/OX_ViewStatusInfo.h"

using namespace controltest;
using OX_Commands::Command;

namespace {

// Each test builds a fresh pad over a fake engine, stores parameter values straight into it, sends
// mouse or wheel input and checks what the pad wrote back. PadInterface adds the parameters the
// pad's ports are bound to, and PadBench places the pad and does the binding. The stored values
// carry no notification, yet tests change them after binding and expect the pad to follow, so it
// has to read them when asked. The raw byte blocks stand beside the plain values: menu blocks go
// in through putEntry, and the chosen command comes back out of its own block.
class PadInterface : public ControlInterface {
public:
    PadInterface() {
        focus = addParameter(1, "Foc", "Focused", ParamInfo::kInteger, 0, 7, 0);
        for (int i = 0; i < 8; ++i) {
            const std::string n = std::to_string(i + 1);
            x[i] = addParameter(1, ("X" + n).c_str(), ("X " + n).c_str(), ParamInfo::kContinuous, 0, 100, 0);
            y[i] = addParameter(1, ("Y" + n).c_str(), ("Y " + n).c_str(), ParamInfo::kContinuous, 0, 100, 0);
            // State 1 is the normal state and the default, 0 is disabled.
            state[i] = addParameter(1, ("S" + n).c_str(), ("State " + n).c_str(), ParamInfo::kInteger, 0, 1, 1);
        }
        // The fractional defaults matter to the double-click test, which expects whole numbers:
        // 0.4 has to become 0 and -0.6 has to become -1.
        wideX = addParameter(1, "WX", "Wide X", ParamInfo::kContinuous, -50, 50, 0.4f);
        wideY = addParameter(1, "WY", "Wide Y", ParamInfo::kContinuous, -50, 50, -0.6f);
        // Minimum and maximum are equal, so turning a value into a position would divide by a
        // range of 0.
        flat = addParameter(1, "Flat", "Flat", ParamInfo::kContinuous, 5, 5, 5);
        // For a complex parameter the upper limit is its size in bytes, so it must agree with the
        // length of the block assigned below. 160 bytes hold five menu entries of 32.
        menu = addParameter(1, "Menu", "Menu", ParamInfo::kComplex, 0, 160, 0);
        blocks[menu].assign(160, 0);
        command = addParameter(1, "Cmd", "Command", ParamInfo::kComplex, 0, 4, 0);
        blocks[command].assign(4, 0);
        // Twice the 4 bytes of a command word, to provoke the size complaint of callCommand.
        command8 = addParameter(1, "Cmd8", "Command 8", ParamInfo::kComplex, 0, 8, 0);
        blocks[command8].assign(8, 0);
        emptyMenu = addParameter(1, "NoMenu", "No Menu", ParamInfo::kComplex, 0, 64, 0);
    }
    // The engine publishes no value for "No Menu".
    using ControlInterface::getParameterValue;
    // An override hides other base overloads of the same name, hence the using-declaration above.
    // The id is compared at each call, so the other parameters keep their normal values.
    const void* getParameterValue(int32_t id) override {
        return id == emptyMenu ? nullptr : ControlInterface::getParameterValue(id);
    }
    // An entry is 32 bytes: 4 for the command, 28 for the title. A title of 28 characters or more
    // fills its field without a terminating zero. The index must stay within 0 to 4, as nothing
    // here checks it against the 160 byte block.
    void putEntry(int i, Command c, const char* title) {
        uint8_t* at = blocks[menu].data() + 32 * i;
        c.write(at);
        std::memset(at + 4, 0, 28);
        std::memcpy(at + 4, title, std::min<size_t>(std::strlen(title), 28));
    }
    int32_t focus, x[8], y[8], state[8], wideX, wideY, flat, menu, command, command8, emptyMenu;
};

// The pad at (10, 10), 128 x 128, radius 10: a value of v on 0..100 sits at
// 10 + 1.08 v from the left (X) or from the bottom (Y).
struct PadBench : BenchOf<PadInterface> {
    PadBench() : BenchOf<PadInterface>(148, 148) { pad = add<OX_View_MultiXY>(OX_Rect{10, 10, 128, 128}, "Pad"); }
    // Without withState the state port stays unbound. Such a handle can still be grabbed but gets
    // no "Enable" entry in the menu.
    void handle(int i, float x, float y, bool withState = false) {
        vi.values[static_cast<size_t>(vi.x[i])] = x;
        vi.values[static_cast<size_t>(vi.y[i])] = y;
        bind(pad, OX_View_MultiXY::xPort(i), vi.x[i]);
        bind(pad, OX_View_MultiXY::yPort(i), vi.y[i]);
        if (withState) bind(pad, OX_View_MultiXY::statePort(i), vi.state[i]);
    }
    // Gives window coordinates, while getHandleCentre answers relative to the pad, 10 less on both
    // axes. The 20 is the pad's origin plus the handle radius, and Y is flipped because values
    // grow upwards: (50, 50) gives (74, 74), (20, 20) gives (41.6, 106.4).
    vec2 at(float x, float y) { return {20 + 1.08f * x, 138 - 10 - 1.08f * y}; }
    void set(int32_t id, float v) { vi.values[static_cast<size_t>(id)] = v; }
    OX_View_MultiXY* pad;
};

}  // namespace

TEST(MultiXY, PressesGrabWithinOnePointFourRadii) {
    Quiet quiet;
    const struct {
        float distance;
        bool grabbed;
    } rows[] = {{0, true}, {10, true}, {12, true}, {15, false}};
    // A new bench for each row keeps a drag from one distance out of the next. With radius 10 the
    // limit is 14, so 12 lies outside the disc but still grabs, and 15 does not.
    for (const auto& row : rows) {
        PadBench b;
        b.handle(0, 20, 20);
        b.handle(1, 80, 80);
        const vec2 c = b.at(20, 20);
        const vec2 p{c.x + row.distance, c.y};
        b.pad->mouseDown(&p, 0);
        EXPECT_EQ(b.pad->isDragging(), row.grabbed) << row.distance;
        b.pad->mouseUp(&p);
    }
}

TEST(MultiXY, OverlappingHandlesGiveTheFocusedOneThenTheLowerNumber) {
    Quiet quiet;
    PadBench b;
    for (int i = 0; i < 3; ++i) b.handle(i, 50, 50);
    const vec2 c = b.at(50, 50);
    EXPECT_EQ(b.pad->findHandleAt(c), 0);
    b.bind(b.pad, OX_View_MultiXY::kPortFocus, b.vi.focus);
    b.set(b.vi.focus, 2);
    EXPECT_EQ(b.pad->findHandleAt(c), 2);
    // Drawing runs the opposite way to hit testing: the unfocused handles from the highest number
    // down, then the focused one on top. The five unbound handles are not listed.
    EXPECT_EQ(b.pad->getDrawOrder(), (std::vector<int32_t>{1, 0, 2}));
}

TEST(MultiXY, FineDragsMoveHundredthsAndShowTheStatus) {
    Quiet quiet;
    PadBench b;
    b.bind(b.pad, OX_View_MultiXY::xPort(0), b.vi.wideX);
    b.bind(b.pad, OX_View_MultiXY::yPort(0), b.vi.wideY);
    b.set(b.vi.wideX, 0);
    b.set(b.vi.wideY, 0);
    // Value 0 is the middle of -50 to 50, so both axes put the handle at the pad's centre.
    const vec2 c{74, 74};
    // Modifier 1 makes the drag fine: 0.01 per pixel, whatever the size of the pad.
    b.pad->mouseDown(&c, 1);
    const vec2 step{75, 73};
    b.pad->mouseDrag(&step);
    EXPECT_FLOAT_EQ(b.value(b.vi.wideX), 0.01f);
    EXPECT_FLOAT_EQ(b.value(b.vi.wideY), 0.01f);
    const vec2 far{74 - 550, 74 - 1200};
    // No drag is sent to this point, so the release itself has to apply the last movement: 550
    // pixels left is -5.5, 1200 up is +12.
    b.pad->mouseUp(&far);
    EXPECT_FLOAT_EQ(b.value(b.vi.wideX), -5.5f);
    EXPECT_FLOAT_EQ(b.value(b.vi.wideY), 12);
    OX_ViewStatusInfo* info = b.vm.getStatusInfo(0);
    EXPECT_EQ(info->getLabel(), "X/Y1");
    // The text has a sign, at least two digits before the point and one after it.
    EXPECT_EQ(info->getText(), "-05.5/+12.0");
}

TEST(MultiXY, CoarseDragsKeepTheGripAndClampToTheRange) {
    Quiet quiet;
    PadBench b;
    b.handle(0, 50, 50);
    const vec2 grip{76, 72};  // 2 right of and 2 above the centre
    b.press(grip.x, grip.y);
    // 54 pixels at 1.08 per unit are 50 units, which takes X from 50 exactly to its maximum.
    b.drag(grip.x + 54, grip.y);
    EXPECT_FLOAT_EQ(b.value(b.vi.x[0]), 100);
    b.drag(900, 900);
    b.release(900, 900);
    EXPECT_FLOAT_EQ(b.value(b.vi.x[0]), 100);
    EXPECT_FLOAT_EQ(b.value(b.vi.y[0]), 0);
    // Three digits are not cut, and zero is shown with a plus sign.
    EXPECT_EQ(b.vm.getStatusInfo(0)->getText(), "+100.0/+00.0");
}

TEST(MultiXY, DoubleClickRestoresWholeNumberDefaults) {
    Quiet quiet;
    PadBench b;
    b.bind(b.pad, OX_View_MultiXY::xPort(0), b.vi.wideX);
    b.bind(b.pad, OX_View_MultiXY::yPort(0), b.vi.wideY);
    b.set(b.vi.wideX, 20);
    b.set(b.vi.wideY, 20);
    const vec2 c = b.pad->getHandleCentre(0);
    // The centre is relative to the pad, so the pad's origin of 10 is added to get the window
    // position.
    b.doubleClick(10 + c.x, 10 + c.y);
    EXPECT_FLOAT_EQ(b.value(b.vi.wideX), 0);
    // Cutting off the fraction would give 0 here instead of -1.
    EXPECT_FLOAT_EQ(b.value(b.vi.wideY), -1);
}

TEST(MultiXY, AxesWithoutRangeOrRoomCentreAndIgnoreDrags) {
    Quiet quiet;
    {
        PadBench b;
        b.bind(b.pad, OX_View_MultiXY::xPort(0), b.vi.flat);
        b.bind(b.pad, OX_View_MultiXY::yPort(0), b.vi.y[0]);
        b.set(b.vi.y[0], 50);
        const vec2 c = b.pad->getHandleCentre(0);
        EXPECT_FLOAT_EQ(c.x, 64);
        EXPECT_FLOAT_EQ(c.y, 64);
        b.press(74, 74);
        b.drag(100, 20);
        b.release(100, 20);
        EXPECT_FLOAT_EQ(b.value(b.vi.flat), 5);
        // 54 pixels up are 50 units, so Y goes from 50 to about 100 although X has no range to
        // move in.
        EXPECT_GT(b.value(b.vi.y[0]), 90) << "the other axis still follows";
    }
    {
        PadBench b;
        // 60 off both sides of 128 leaves 8, less than the 20 a handle of radius 10 takes up. The
        // stored 30 and 70 then have no effect on the position.
        b.pad->setProperty("Border Offset", 0, "60");
        b.handle(0, 30, 70);
        const vec2 c = b.pad->getHandleCentre(0);
        EXPECT_FLOAT_EQ(c.x, 64);
        EXPECT_FLOAT_EQ(c.y, 64);
        b.press(74, 74);
        b.drag(0, 0);
        b.release(0, 0);
        EXPECT_FLOAT_EQ(b.value(b.vi.x[0]), 30);
        EXPECT_FLOAT_EQ(b.value(b.vi.y[0]), 70);
    }
}

TEST(MultiXY, WheelMovesTheFocusToTheNextNormalHandle) {
    Quiet quiet;
    // The step wraps at both ends, and an amount of 0 counts as a step down. From 2 the disabled 3
    // is passed over. A focus of 9, beyond the parameter's range, wraps as well: 9 + 1 = 10, less
    // 8 is 2.
    const struct {
        float from;
        int32_t amount;
        float to;
    } rows[] = {{7, 1, 0}, {0, -1, 7}, {0, 0, 7}, {2, 1, 4}, {9, 1, 2}};
    for (const auto& row : rows) {
        PadBench b;
        b.pad->setProperty("Allow Disable", 0, "YES");
        for (int i = 0; i < 8; ++i) b.handle(i, 10.0f * i, 50, true);
        b.set(b.vi.state[3], 0);  // disabled: skipped
        b.bind(b.pad, OX_View_MultiXY::kPortFocus, b.vi.focus);
        b.set(b.vi.focus, row.from);
        b.pad->mouseWheel(row.amount, 0);
        EXPECT_FLOAT_EQ(b.value(b.vi.focus), row.to) << row.from << " by " << row.amount;
    }
}

TEST(MultiXY, CommandBlocksBuildNestedMenus) {
    Quiet quiet;
    PadBench b;
    b.handle(0, 50, 50);
    b.bind(b.pad, OX_View_MultiXY::menuPort(), b.vi.menu);
    b.bind(b.pad, OX_View_MultiXY::commandPort(), b.vi.command);
    // Flag 0x08 opens a submenu under this entry. The low three bits count the levels to close
    // after an entry, so the 0x01 on C ends A's submenu, and 0x80 marks the end of the list.
    b.vi.putEntry(0, Command{0, 0x08, 0}, "A");
    b.vi.putEntry(1, Command{1, 0x00, 0}, "B");
    b.vi.putEntry(2, Command{2, 0x01, 0}, "C");
    b.vi.putEntry(3, Command{3, 0x00, 258}, "D");
    b.vi.putEntry(4, Command{5, 0x80, 0}, "ignored after the end");
    // The choice has to be set up first, because the menu opens and is answered within the press.
    b.menus.choose("D");
    b.press(74, 74, 2);
    // A holds B and C; D follows at the top; nothing after the end mark.
    EXPECT_EQ(b.menus.lastMenuText(), "A\n  B\n  C\nD\n");
    // The bytes are command number, flags, then the value with its low byte first: 258 is 0x0102,
    // stored as 2, 1.
    EXPECT_EQ(b.vi.blocks[b.vi.command], (std::vector<uint8_t>{3, 0, 2, 1}));
}

TEST(MultiXY, MalformedCommandBlocksStayInsideTheirEntries) {
    Quiet quiet;
    PadBench b;
    b.handle(0, 50, 50);
    b.bind(b.pad, OX_View_MultiXY::menuPort(), b.vi.menu);
    b.bind(b.pad, OX_View_MultiXY::commandPort(), b.vi.command);
    // A title filling all 28 bytes, closes beyond what is open, a separator
    // that closes, and no end mark: every entry is read within the block.
    auto& block = b.vi.blocks[b.vi.menu];
    std::fill(block.begin(), block.end(), 'x');
    // Writing the commands last replaces only the first 4 bytes of each entry, so the titles stay
    // 28 x's with no zero between them and the next entry.
    for (int i = 0; i < 5; ++i) Command{static_cast<uint8_t>(i), static_cast<uint8_t>(i == 2 ? 0x27 : 0x07), 0}.write(block.data() + 32 * i);
    b.press(74, 74, 2);
    // At most 27 characters of a title are shown, even when all 28 bytes are filled.
    EXPECT_NE(b.menus.lastMenuText().find(std::string(27, 'x')), std::string::npos);
    EXPECT_EQ(b.menus.lastMenuText().find(std::string(28, 'x')), std::string::npos);
    // A block parameter the engine gives no value for: no entries.
    b.bind(b.pad, OX_View_MultiXY::menuPort(), b.vi.emptyMenu);
    OX_Menu::Menu menu(&b.vm, 0);
    b.pad->addMenuItemsFromPort(&menu, OX_View_MultiXY::menuPort(), OX_View_MultiXY::commandPort());
    EXPECT_EQ(menu.getNumItems(), 0);
}

TEST(MultiXY, CommandsToAMisfitParameterAreLoggedAndNotSent) {
    PadBench b;
    // The count is taken before both calls, so the final comparison covers the unbound port as
    // well as the wrong size.
    const int sets = b.vi.engineSets;
    ::testing::internal::CaptureStderr();
    // The command port is not bound yet, which gives the first message. Binding it to the 8 byte
    // parameter gives the second.
    b.pad->callCommand(OX_View_MultiXY::commandPort(), Command{3, 0, 258}, "C");
    b.bind(b.pad, OX_View_MultiXY::commandPort(), b.vi.command8);
    b.pad->callCommand(OX_View_MultiXY::commandPort(), Command{3, 0, 258}, "C");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ERROR:[callCommand] Control 'Pad' called for Command 3:258:'C', but port not set."),
              std::string::npos);
    EXPECT_NE(log.find("ERROR:[callCommand] Control 'Pad' called for Command 3:258:'C', size of complex parameter "
                       "is 8, expected 4."),
              std::string::npos);
    EXPECT_EQ(b.vi.engineSets, sets);
}

TEST(MultiXY, EnableEntriesSwitchHandleStates) {
    Quiet quiet;
    PadBench b;
    b.pad->setProperty("Allow Disable", 0, "YES");
    // The handles sit 10.8 pixels apart in a row, and index 4, shown as XY5, gets no state port.
    for (int i = 0; i < 6; ++i) b.handle(i, 10.0f * i, 50, i != 4);
    b.set(b.vi.state[2], 0);
    b.menus.choose("Enable XY3");
    // This point is the centre of XY6 (20 + 1.08 * 50 = 74), yet the menu offers the entries of
    // other handles too.
    b.press(74, 74, 2);
    const std::string text = b.menus.lastMenuText();
    // XY4 is already enabled, so an entry appears for a handle in either state.
    EXPECT_NE(text.find("Enable XY4"), std::string::npos);
    EXPECT_EQ(text.find("Enable XY5"), std::string::npos) << "handle 5 has no State parameter";
    EXPECT_FLOAT_EQ(b.value(b.vi.state[2]), 1);
    EXPECT_EQ(b.pad->getHandleState(2), OX_View_MultiXY::kNormal);
}

namespace {
// A vector shape that records the frame value it is drawn at.
class FakeShape : public OX_Shape {
public:
    // Only the pointer to the type name is kept, so the text must outlive the shape. The string
    // literals used here do.
    FakeShape(OX_ViewMan* vm, const char* type) : OX_Shape(vm, 0), typeName(type) {}
    const char* getTypeName() override { return typeName; }
    int32_t colourCount() override { return 1; }
    void drawShape(OX_Context*, const OX_Rect&, OX_Colour*, OX_Colour*, float value, float, float) override {
        values.push_back(value);
    }
    const char* typeName;
    std::vector<float> values;
};
}  // namespace

TEST(MultiXY, HandleGraphicsShowTheStateExceptCircleShapes) {
    Quiet quiet;
    PadBench b;
    b.pad->setProperty("Allow Disable", 0, "YES");
    auto* circle = new FakeShape(&b.vm, "circ");
    auto* other = new FakeShape(&b.vm, "rect");
    b.vm.addGraphic(circle);
    b.vm.addGraphic(other);
    b.handle(0, 20, 20, true);
    b.handle(1, 80, 80, true);
    b.set(b.vi.state[1], 0);
    // Graphic 0 is the background and handle n, counted from 0, uses graphic n + 1. So the circle
    // goes to the first handle and the other shape to the second.
    b.pad->setGraphic(circle, 2);
    b.pad->setGraphic(other, 3);
    b.vm.drawRegion(b.root->getRect());
    ASSERT_FALSE(circle->values.empty());
    ASSERT_FALSE(other->values.empty());
    // back() looks at the latest drawing only, so the number of times a shape was drawn does not
    // matter.
    EXPECT_FLOAT_EQ(circle->values.back(), 1.0f) << "a circle shape is always drawn whole";
    EXPECT_FLOAT_EQ(other->values.back(), 0.0f) << "disabled: the first frame";
    b.set(b.vi.state[1], 1);
    b.vm.drawRegion(b.root->getRect());
    // The normal state is drawn at 0.5, not at the last frame.
    EXPECT_FLOAT_EQ(other->values.back(), 0.5f);
}

TEST(MultiXY, DrawsBackgroundAndHandlesInOrder) {
    Quiet quiet;
    PadBench b;
    b.root->setColour(b.vm.findColour("grey20"), 0);
    auto* face = new DiscGraphic(&b.vm, "PadFace", 0x2c3038ffu);
    b.vm.addGraphic(face);
    b.pad->setGraphic(face, 0);
    auto* third = new DiscGraphic(&b.vm, "Third", 0x40c0e0ffu);
    b.vm.addGraphic(third);
    b.pad->setGraphic(third, 4);  // "XY 3 Handle"
    b.handle(0, 20, 30);
    b.handle(1, 70, 80);
    b.handle(2, 50, 50);
    // The centres differ by 4 * 1.08 = 4.32 pixels on each axis, so the two handles overlap and a
    // wrong drawing order would change the picture.
    b.handle(3, 54, 54);  // under handle 3 (lower numbers lie above)
    EXPECT_TRUE(b.golden("multi_xy.png"));
}

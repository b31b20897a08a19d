// The D-pad over a 2 x 4 mode table: group moves left and right with and
// without wrapping, up and down at the edges, malformed tables and cursors
// from the engine, the value names split into label and code, the wheel
// through the allowed values, menu choices, the script form and the drawing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_DPad.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OrvexFrame/object/OX_ValueLabelList.h"

using namespace controltest;
using OX_View_DPad::Control;

namespace {

// Copies the numbers to the start of the block as raw 4-byte integers and leaves later bytes as
// they were. The caller must pass a block with at least four bytes per number.
void putInts(std::vector<uint8_t>& block, std::initializer_list<int32_t> ints) {
    size_t at = 0;
    for (int32_t v : ints) {
        std::memcpy(block.data() + at, &v, sizeof v);
        at += sizeof v;
    }
}

class PadInterface : public ControlInterface {
public:
    PadInterface() {
        // 40 bytes hold exactly ten integers: the row count 2, the column count 4 and eight cells.
        // Row 0 is 1, -1, 2, 3 and row 1 is 2, -2, 3, 4. A cell stands for the mode one below its
        // absolute value, and a negative cell belongs to the group whose home is the positive cell
        // with the same number.
        matrix = addParameter(1, "Mtx", "Matrix", ParamInfo::kComplex, 0, 40, 0);
        blocks[matrix].assign(40, 0);
        putInts(blocks[matrix], {2, 4, 1, -1, 2, 3, 2, -2, 3, 4});
        coord = addParameter(1, "Crd", "Coord", ParamInfo::kComplex, 0, 8, 0);
        blocks[coord].assign(8, 0);
        mode = addParameter(1, "Mode", "Pad Mode", ParamInfo::kInteger, 0, 3, 0);
        names[mode] = {"CODE_long_label", "B_second", "plain", "D_four_word_name"};
        allowed = addParameter(1, "Alw", "Allowed", ParamInfo::kInteger, 0, 5, 0);
        // The mask lets through only the values 0, 3 and 5 of the range 0 to 5.
        param(allowed)->sourceMaskSet = 1;
        param(allowed)->sourceMask[0] = (1u << 0) | (1u << 3) | (1u << 5);
        // Four bytes are one integer, too few for the two that open a table or make up a cursor.
        tiny = addParameter(1, "Tiny", "Tiny Block", ParamInfo::kComplex, 0, 4, 0);
        blocks[tiny].assign(4, 0);
        // One mode named by a label list of its own, one by the modulation list.
        listed = addParameter(1, "Wave", "Wave", ParamInfo::kInteger, 0, 2, 0);
        param(listed)->flags2 |= 0x4u;
        // The unit text carries the name of the label list, which has to match the name a test
        // registers.
        std::snprintf(param(listed)->unitText, sizeof param(listed)->unitText, "%s", "PadWaves");
        source = addParameter(1, "ModSrc", "Mod Source", ParamInfo::kInteger, 0, 6, 0);
        param(source)->flags |= 0x10u;
    }
    int32_t matrix, coord, mode, allowed, tiny, listed, source;
};

// A 64 x 64 pad at (20, 20) with 16 x 16 arrows: up (24, 0), down (24, 48),
// left (0, 24), right (48, 24) and the value area between them.
struct PadBench : BenchOf<PadInterface> {
    PadBench() : BenchOf<PadInterface>(104, 104) {
        pad = add<Control>(OX_Rect{20, 20, 64, 64});
        const uint32_t colours[] = {0x3070c0ffu, 0x30a060ffu, 0xc06030ffu, 0xa040a0ffu};
        for (int i = 0; i < 4; ++i) {
            arrows[i] = new DiscGraphic(&vm, ("Arrow" + std::to_string(i)).c_str(), colours[i]);
            arrows[i]->setWidth(16);
            arrows[i]->setHeight(16);
            vm.addGraphic(arrows[i]);
            // Relies on the four arrow slots following each other from kUpGraphic on.
            pad->setGraphic(arrows[i], Control::kUpGraphic + i);
        }
        // The regions come from the sizes of the arrows, so they are laid out only after all four
        // graphics are set.
        pad->layoutRegions();
        // Index 0 is the mode the pad sets, index 1 the cursor block and index 2 the table.
        bind(pad, 0, vi.mode);
        bind(pad, 1, vi.coord);
        bind(pad, 2, vi.matrix);
    }
    // Writes the block and then hands it to the pad, so that the interface and the pad agree on
    // the cursor before a press.
    void cursor(int32_t row, int32_t column) {
        putInts(vi.blocks[vi.coord], {row, column});
        pad->setParameterValue(1, vi.blocks[vi.coord].data());
    }
    // Index 0 gives the row and 1 the column, as the interface holds them, independent of the
    // pad's own copy.
    int32_t engineCoord(int i) {
        int32_t v = 0;
        std::memcpy(&v, vi.blocks[vi.coord].data() + 4 * i, 4);
        return v;
    }
    // Regions are relative to the pad, hence the 20 added for its origin. The up arrow at (24, 0)
    // is hit in its middle, at (52, 28).
    void hit(OX_View_DPad::Region r) {
        const OX_Rect rect = pad->region(r);
        press(20 + rect.x + rect.w / 2, 20 + rect.y + rect.h / 2);
        release(20 + rect.x + rect.w / 2, 20 + rect.y + rect.h / 2);
    }
    Control* pad;
    DiscGraphic* arrows[4];
};

}  // namespace

TEST(DPad, LeftAndRightMoveToTheHomeOfTheNextGroup) {
    Quiet quiet;
    const struct {
        bool wrap;
        int32_t column;
        OX_View_DPad::Region press;
        int32_t toColumn;  // -1: nothing moves
        float mode;
    } rows[] = {
        {false, 2, OX_View_DPad::kLeft, 0, 0},   // reaches -1 at column 1, its home is column 0
        {false, 0, OX_View_DPad::kLeft, -1, 0},  // the row's end
        {true, 0, OX_View_DPad::kLeft, 3, 2},    // wraps to the last column
        {false, 0, OX_View_DPad::kRight, 2, 1},  // passes over the group's own -1
        {false, 3, OX_View_DPad::kRight, -1, 0},
        {true, 3, OX_View_DPad::kRight, 0, 0},
    };
    // Each round builds a new bench, so the mode starts at 0 and no cursor is left over from the
    // row before.
    for (const auto& row : rows) {
        PadBench b;
        b.pad->setProperty("Wrap Table", 0, row.wrap ? "YES" : "NO");
        ASSERT_EQ(b.pad->isWrapTable(), row.wrap);
        b.cursor(0, row.column);
        // Counted after the cursor is placed, so only what the press sends can change it.
        const int sets = b.vi.engineSets;
        b.hit(row.press);
        // A move that is refused must leave the cursor alone and also send nothing, not even the
        // old position again.
        if (row.toColumn < 0) {
            EXPECT_EQ(b.pad->getCursorColumn(), row.column);
            EXPECT_EQ(b.vi.engineSets, sets) << "nothing is sent";
            continue;
        }
        EXPECT_EQ(b.pad->getCursorColumn(), row.toColumn) << row.column;
        EXPECT_EQ(b.engineCoord(0), 0);
        EXPECT_EQ(b.engineCoord(1), row.toColumn);
        // The mode follows from the cell reached: column 2 holds 2 and gives mode 1, column 3
        // holds 3 and gives mode 2.
        EXPECT_FLOAT_EQ(b.value(b.vi.mode), row.mode);
        EXPECT_EQ(b.pad->getPressedRegion(), 0) << "the release lets go";
    }
}

TEST(DPad, UpAndDownStopOrWrapAtTheEdges) {
    Quiet quiet;
    const struct {
        bool wrap;
        int32_t row;
        OX_View_DPad::Region press;
        int32_t toRow;
        float mode;
    } rows[] = {
        {false, 0, OX_View_DPad::kUp, 0, 0},   {true, 0, OX_View_DPad::kUp, 1, 1},
        {false, 0, OX_View_DPad::kDown, 1, 1}, {false, 1, OX_View_DPad::kDown, 1, 0},
        {true, 1, OX_View_DPad::kDown, 0, 0},
    };
    for (const auto& row : rows) {
        PadBench b;
        b.pad->setProperty("Wrap Table", 0, row.wrap ? "YES" : "NO");
        // Column 1 holds the negative cells. A vertical move stays in that column and does not
        // jump to the group's home, and -2 in row 1 still gives mode 1.
        b.cursor(row.row, 1);
        b.hit(row.press);
        EXPECT_EQ(b.pad->getCursorRow(), row.toRow);
        EXPECT_EQ(b.pad->getCursorColumn(), 1);
        // In the row that starts at the bottom edge without wrapping, the cell under the cursor is
        // -2, yet the mode stays at its initial 0 because nothing was sent.
        EXPECT_FLOAT_EQ(b.value(b.vi.mode), row.mode);
    }
}

TEST(DPad, MalformedTablesAndCursorsMoveNothing) {
    // The overflowing case multiplies to 2 to the power of 32, which is 0 in 32 bits and would
    // pass a size check made on the wrapped product. The million cells of the case before it are
    // simply more than the eight that fit in 40 bytes.
    const struct {
        const char* what;
        std::vector<int32_t> ints;
        int32_t row, column;
    } rows[] = {
        {"no rows", {0, 4, 1, 1, 1, 1}, 0, 0},
        {"negative columns", {2, -4, 1, 2, 3, 4}, 0, 0},
        {"more cells than the block holds", {1000, 1000, 1, 2, 3, 4}, 0, 0},
        {"overflowing cell count", {0x10000, 0x10000, 1, 2, 3, 4}, 0, 0},
        {"cursor below the table", {2, 4, 1, -1, 2, 3, 2, -2, 3, 4}, 5, 0},
        {"cursor left of the table", {2, 4, 1, -1, 2, 3, 2, -2, 3, 4}, 0, -1},
        {"a zero cell", {1, 4, 0, 2, 2, 0}, 0, 1},
    };
    for (const auto& row : rows) {
        PadBench b;
        // Clears the default table first, because the shorter rows would otherwise leave its last
        // cells behind them.
        std::fill(b.vi.blocks[b.vi.matrix].begin(), b.vi.blocks[b.vi.matrix].end(), 0);
        std::memcpy(b.vi.blocks[b.vi.matrix].data(), row.ints.data(), 4 * row.ints.size());
        b.cursor(row.row, row.column);
        const int sets = b.vi.engineSets;
        ::testing::internal::CaptureStderr();
        // All four arrows are pressed in one round; a single one that moved would show in the
        // cursor or in the count of sets.
        for (auto r : {OX_View_DPad::kUp, OX_View_DPad::kDown, OX_View_DPad::kLeft, OX_View_DPad::kRight}) b.hit(r);
        // Ends the capture in every round, since gtest allows only one capture of stderr at a
        // time.
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(b.pad->getCursorRow(), row.row) << row.what;
        EXPECT_EQ(b.pad->getCursorColumn(), row.column) << row.what;
        EXPECT_EQ(b.vi.engineSets, sets) << row.what;
        // Here the cursor is on a valid cell, but going left meets a 0 in column 0 and going right
        // passes the equal cell in column 2 and meets the 0 in column 3.
        if (std::strcmp(row.what, "a zero cell") == 0) {
            EXPECT_NE(log.find("table not valid!"), std::string::npos);
        }
    }
    // A table block too short for its header, and a cursor block too short
    // for a row and a column, are not read.
    PadBench b;
    // Both indexes now point to the four-byte block, so the cursor read and the table read are
    // each refused for their length.
    b.bind(b.pad, 2, b.vi.tiny);
    b.bind(b.pad, 1, b.vi.tiny);
    b.pad->setParameterValue(1, b.vi.blocks[b.vi.tiny].data());
    EXPECT_FALSE(b.pad->hasCursor());
    b.hit(OX_View_DPad::kLeft);
    EXPECT_FLOAT_EQ(b.value(b.vi.mode), 0);
}

TEST(DPad, ValueNamesSplitIntoLabelAndCode) {
    Quiet quiet;
    PadBench b;
    const auto& e = b.pad->getEntries();
    ASSERT_EQ(e.size(), 4u);
    const struct {
        const char* label;
        const char* code;
    } expected[] = {{"long label", "CODE"}, {"second", "B"}, {"plain", "plain"}, {"four word name", "D"}};
    // The name is cut at its first underscore: the part before it is the code, and the rest
    // becomes the label with its other underscores as spaces. A name without an underscore serves
    // as both.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(e[i].label, expected[i].label);
        EXPECT_EQ(e[i].code, expected[i].code);
    }
    // The status line shows the label and the code.
    float v = 3;
    b.pad->setParameterValue(0, &v);
    EXPECT_TRUE(b.pad->wantsMouseMoved());
    EXPECT_EQ(b.vm.getStatusInfo(0)->getText(), "four word name D");
}

TEST(DPad, LabelListsNameTheModesAndTakeDrops) {
    Quiet quiet;
    // Registered before the bench is built and bound, so that the lists can be found when the pad
    // looks for its names.
    OX_ValueLabelList::registerList("", "PadWaves", {{0, "Sine"}, {1, "Saw"}, {2, "Square"}});
    OX_ValueLabelList::registerList("", "ModulationMenu", {{0, "none"}, {1, "Env1"}, {2, "LFO1"}});
    PadBench b;
    b.bind(b.pad, 0, b.vi.listed);
    // With a label list in use the pad keeps no split entries of its own; the names come from the
    // list.
    EXPECT_TRUE(b.pad->getEntries().empty());
    ASSERT_NE(b.pad->getValueList(), nullptr);
    EXPECT_EQ(b.pad->getDragMode(), 2);
    EXPECT_TRUE(b.pad->canAcceptSourceDrop(0, "Square", nullptr));
    // The dropped name is looked up in the list and its number becomes the value: "Saw" is 1.
    b.pad->applySourceDrop(0, "Saw", nullptr);
    EXPECT_FLOAT_EQ(b.value(b.vi.listed), 1);
    EXPECT_TRUE(b.pad->wantsMouseMoved());
    EXPECT_EQ(b.vm.getStatusInfo(0)->getText(), "Saw");
    b.pad->mouseWheel(1, 0);
    EXPECT_FLOAT_EQ(b.value(b.vi.listed), 2);

    // Binding again replaces the list too: this parameter has no list name of its own and gets the
    // modulation list.
    b.bind(b.pad, 0, b.vi.source);
    ASSERT_NE(b.pad->getValueList(), nullptr);
    EXPECT_EQ(b.pad->getValueList()->getName(), "ModulationMenu");
    EXPECT_TRUE(b.pad->getEntries().empty());
}

TEST(DPad, WheelStepsOnlyOntoAllowedValues) {
    Quiet quiet;
    const struct {
        float from;
        int32_t amount;
        float to;
    } rows[] = {{0, 1, 3}, {3, 1, 5}, {5, 1, 5}, {3, -1, 0}, {0, -1, 0}};
    for (const auto& row : rows) {
        PadBench b;
        b.bind(b.pad, 0, b.vi.allowed);
        b.vi.values[static_cast<size_t>(b.vi.allowed)] = row.from;
        // The starting value goes to the interface and to the pad, so the step is counted from the
        // same number whichever of them it reads.
        b.pad->setParameterValue(0, &row.from);
        b.wheel(52, 52, static_cast<float>(row.amount));
        EXPECT_FLOAT_EQ(b.value(b.vi.allowed), row.to) << row.from << " by " << row.amount;
    }
}

TEST(DPad, MenuChoicesSetTheModeOrRefuseBlocks) {
    PadBench b;
    OX_ViewMan::MenuEntry choice;
    // The upper 16 bits carry the chosen value, 2 here, which the pad sets as its mode.
    choice.id = (2 << 16) | 27;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(b.pad->handleMenuItem(nullptr, 0, 1, &choice));
    EXPECT_FLOAT_EQ(b.value(b.vi.mode), 2);
    // An item carrying a data block is refused with its log line.
    choice.userData = b.vi.param(b.vi.matrix);
    const int sets = b.vi.engineSets;
    // The id is the same as before and only the data block is new, so the block alone causes the
    // refusal.
    b.pad->handleMenuItem(nullptr, 0, 1, &choice);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("ALERT! InfoDisplay sets value for unknown parameter"), std::string::npos);
    EXPECT_EQ(b.vi.engineSets, sets);
    // Edit menu toggles.
    OX_ViewMan::MenuEntry toggle;
    toggle.id = (2 << 16) | 5;
    b.pad->handleMenuItem(nullptr, 0x7fffffff, 1, &toggle);
    EXPECT_TRUE(b.pad->isInvisibleDefault());
    // The same option as a checkable action of the edit menu.
    OX_Menu::Menu menu(&b.vm, 0);
    b.pad->addEditMenuItems(&menu, nullptr, 0);
    // Has to come before popupMenu, which shows the menu and carries out the prepared choice.
    b.menus.choose("iterate");
    b.vm.popupMenu(vec2{30, 30}, 0, &menu);
    EXPECT_TRUE(b.pad->isIterate());
}

TEST(DPad, ScriptPropertiesAndTheirOldNames) {
    Quiet quiet;
    PadBench b;
    b.pad->setName("Pad");
    // The text given is "no", yet the option is expected on below and is written back as "yes";
    // the value does not decide here.
    b.pad->setProperty("iterate", 1, "no");
    b.pad->setProperty("invisibleDefault", 1, "yes");
    b.pad->setProperty("forceDrag", 1, "yes");
    // The older names for size and alignment have to end up in the same fields that getFontSize
    // and getFontAlignment read.
    b.pad->setProperty("displayTextSize", 0, "14.5");
    b.pad->setProperty("displayTextAlignment", 0, "2");
    EXPECT_TRUE(b.pad->isIterate());
    EXPECT_EQ(b.pad->getDragMode(), 1);
    EXPECT_FLOAT_EQ(b.pad->getFontSize(), 14.5f);
    EXPECT_EQ(b.pad->getFontAlignment(), 2);
    const std::string text = b.writePanel();
    EXPECT_NE(text.find("PROPERTY control='Pad' name='iterate' id='1' value='yes'"), std::string::npos);
    EXPECT_NE(text.find("PROPERTY control='Pad' name='invisibleDefault' id='1' value='yes'"), std::string::npos);
}

TEST(DPad, InvisibleAtTheDefaultMode) {
    Quiet quiet;
    PadBench b;
    b.pad->setProperty("invisibleDefault", 1, "yes");
    // Each drawing of an arrow adds a position, so the size of this list counts how often the up
    // arrow was drawn.
    const size_t before = b.arrows[0]->positions.size();
    b.vm.drawRegion(b.root->getRect());
    EXPECT_EQ(b.arrows[0]->positions.size(), before) << "mode 0 is the default";
    float v = 1;
    b.pad->setParameterValue(0, &v);
    b.vm.drawRegion(b.root->getRect());
    // Exactly one more: the arrow returns as soon as the pad holds a mode other than the default,
    // and is drawn once per pass.
    EXPECT_EQ(b.arrows[0]->positions.size(), before + 1);
}

TEST(DPad, DrawsArrowsAndTexts) {
    Quiet quiet;
    PadBench b;
    b.root->setColour(b.vm.findColour("grey20"), 0);
    b.pad->setColour(b.vm.findColour("white"), 0);
    b.pad->setProperty("FontSize", 0, "10");
    auto* face = new DiscGraphic(&b.vm, "PadFace", 0x383c44ffu);
    face->setWidth(64);
    face->setHeight(64);
    b.vm.addGraphic(face);
    b.pad->setGraphic(face, Control::kBackground);
    // Laid out again after the background came in, so the regions in the picture belong to the
    // final set of graphics.
    b.pad->layoutRegions();
    float v = 1;
    // Mode 1 is named "B_second", so the picture shows a name whose label and code differ.
    b.vi.values[static_cast<size_t>(b.vi.mode)] = v;
    b.pad->setParameterValue(0, &v);
    EXPECT_TRUE(b.golden("dpad.png"));
}

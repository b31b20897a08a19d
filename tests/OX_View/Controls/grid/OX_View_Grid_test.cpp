// The module grid control: taking blobs, layout, drawing, mouse handling,
// selection, the selector and drops, menus and attached views.
#include <gtest/gtest.h>

#include <cstring>

#include "OX_View/Controls/grid/GridTestKit.h"
#include "OX_View/Controls/buttons/OX_StateButton.h"
#include "OX_View/Controls/containers/OX_View_Rack.h"
#include "OX_View/OX_Animation.h"

using namespace gridtest;
using namespace OX_GridModel;
using viewtest::Quiet;

namespace {

// Cells 40 x 20 with 5-pixel pins, lanes 50 apart, rows 40 apart: the
// centre of cell (r, c) is (35 + 50c, 30 + 40r).
struct GridFixture : GridBench {
    // A cell centre follows from these values: x = 10 (control) + 5 (margin) + 40 / 2 = 35, and
    // the next lane is 40 + 10 = 50 further. Changing a size here means changing at() too, or the
    // clicks will miss their cells.
    GridFixture() : GridBench(200, 280) {
        g = add<OX_View_Grid>(OX_Rect{10, 10, 180, 260}, "Grid");
        for (auto [n, v] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"ModuleWitdh", "40"}, {"ModuleHeight", "20"}, {"DistanceH", "10"}, {"DistanceV", "10"},
                 {"PinWidth", "5"}, {"PinHeight", "4"}, {"PinDistance", "10"}, {"MarginH", "5"}, {"MarginV", "5"},
                 {"Multiselection", "YES"}})
            g->setProperty(n, 0, v);
        // Port 0 carries the grid blob. The binding is needed before any blob is sent, since an
        // unbound grid refuses even a good one.
        bind(g, 0, vi.grid);
    }
    vec2 at(int r, int c) { return vec2{35.0f + 50.0f * c, 30.0f + 40.0f * r}; }
    void clickCell(int r, int c, uint32_t modifiers = 0) { click(at(r, c).x, at(r, c).y, modifiers); }
    // Runs the whole gesture through the view manager with a single drag step, so the target is
    // reached without passing over other cells on the way.
    void dragCell(int r0, int c0, int r1, int c1) {
        press(at(r0, c0).x, at(r0, c0).y);
        drag(at(r1, c1).x, at(r1, c1).y);
        release(at(r1, c1).x, at(r1, c1).y);
    }
    // Reads the control's own copy of the grid. engineGrid() reads the engine's copy, and tests
    // compare both to tell a local edit from one that was sent.
    std::string name(int r, int c) { return std::string(g->getGrid().at(r, c).name); }

    OX_View_Grid* g = nullptr;
};

// Osc1, Osc2 and Filt1 are visible and active. Env1 and Dly1 are present but hidden, so they can
// be installed, and (2, 0) and (3, 0) have no name at all. Many tests below rely on these
// positions.
GridStructure threeModules() {
    return makeGrid(2, 4,
                    {{0, 0, "Osc1", plain(0)},
                     {0, 1, "Osc2", plain(1)},
                     {1, 0, "Filt1", plain(0)},
                     {2, 1, "Env1", OX_Grid_Hidden | plain(1)},
                     {3, 1, "Dly1", OX_Grid_Hidden | plain(1)}});
}

}  // namespace

// ---------------------------------------------------------------------------
// Taking blobs

TEST(Grid, TakingABlobSetsRackUnitsAndModuleFlagsByTheUsedArea) {
    GridFixture b;
    auto* rack = b.add<FakeRack>(OX_Rect{0, 0, 10, 10}, "Units");
    b.g->setProperty("clientRack", 1, "Units");
    // Attaching a rack makes the grid update it at once, so the record is emptied to leave only
    // the commands caused by the blob.
    rack->commands.clear();
    GridStructure grid = makeGrid(3, 3,
                                  {{0, 0, "Osc1", plain(0)},
                                   {2, 1, "Filt1", OX_Grid_Generator | plain(1)},
                                   {3, 0, "Osc2", plain(0)},     // below the rows in use
                                   {1, 3, "Env1", plain(3)},     // beyond the lanes in use
                                   {1, 1, "LFO1", 0}});          // switched off
    b.sendGrid(grid);
    // The commands come in cell order, row by row across all four lanes: (0,0), (1,1), (1,3),
    // (2,1), (3,0). Env1 and Osc2 carry the Active flag but lie outside the 3 by 3 area in use, so
    // they get 0 like the switched-off LFO1. Unnamed cells give no command.
    EXPECT_EQ(rack->commands, (std::vector<std::string>{"1 Osc1", "0 LFO1", "0 Env1", "1 Filt1", "0 Osc2"}));
    EXPECT_EQ(b.vi.moduleFlags, (std::map<std::string, bool>{
                                    {"Osc1", true}, {"Filt1", true}, {"Osc2", false}, {"Env1", false}, {"LFO1", false}}));
    EXPECT_EQ(b.g->getLanes(), 3);
    EXPECT_EQ(b.g->getRows(), 3);
    EXPECT_EQ(b.g->getGrid().at(2, 1).flags & OX_Grid_Generator, OX_Grid_Generator) << "bits are carried";
}

// The product's own rack takes the grid's unit commands.
class RecordingRack : public OX_View_Rack {
public:
    using OX_View_Rack::OX_View_Rack;
    using OX_View_Rack::unitCommand;
    // This overload takes the unit first, while the grid's rack interface takes the command first.
    // The entry is written command first, so expectations read as they do for FakeRack, and the
    // call is then passed on so that the real rack still does its work. The using declaration
    // above keeps the other overloads visible, which this one would otherwise hide.
    void unitCommand(const char* unit, int32_t op) override {
        commands.push_back(std::to_string(op) + " " + unit);
        OX_View_Rack::unitCommand(unit, op);
    }
    std::vector<std::string> commands;
};

TEST(Grid, DrivesTheRealRack) {
    GridFixture b;
    auto* rack = b.add<RecordingRack>(OX_Rect{0, 0, 10, 10}, "Units");
    b.g->setProperty("clientRack", 1, "Units");
    rack->commands.clear();
    // LFO1 sits in lane 1 of a grid with one lane in use, so the rack has to be told to switch it
    // off rather than hear nothing about it.
    b.sendGrid(makeGrid(1, 2, {{0, 0, "Osc1", plain(0)}, {1, 0, "Osc2", plain(0)}, {1, 1, "LFO1", 0}}));
    EXPECT_EQ(rack->commands, (std::vector<std::string>{"1 Osc1", "1 Osc2", "0 LFO1"}));
}

TEST(Grid, RefusedBlobsChangeNothing) {
    GridFixture b;
    b.sendGrid(threeModules());
    // This has to be a copy, because the comparison below reads the control's live grid again
    // after the refused calls.
    const GridStructure before = b.g->getGrid();
    GridStructure wrong = makeGrid(1, 1, {{0, 0, "LFO2", plain(0)}});
    // Only the tag is spoiled; counts and cells stay valid, so the tag check alone has to turn the
    // blob down.
    wrong.tag = 0x12345678;
    Quiet quiet;
    b.g->setParameterValue(0, &wrong);
    EXPECT_NE(Quiet::take().find("encountered non-Grid parameter structure!"), std::string::npos);
    b.g->setParameterValue(0, nullptr);
    EXPECT_NE(Quiet::take().find("value NULL."), std::string::npos);
    EXPECT_EQ(std::memcmp(&before, &b.g->getGrid(), sizeof before), 0);
    EXPECT_EQ(b.g->getLanes(), 2);
    // Unbound, even a good blob is refused before its tag is read.
    auto* unbound = b.add<OX_View_Grid>(OX_Rect{0, 0, 10, 10});
    unbound->setParameterValue(0, &before);
    EXPECT_NE(Quiet::take().find("value NULL."), std::string::npos);
    EXPECT_EQ(unbound->getGrid().tag, 0);
    // Counts beyond the grid are clamped.
    GridStructure huge = threeModules();
    huge.GridChannels = 9;
    huge.GridRows = -3;
    b.sendGrid(huge);
    // The 9 is cut to the four lanes a grid can hold and the -3 is raised to 0, so loops over
    // lanes and rows stay inside the cell array.
    EXPECT_EQ(b.g->getLanes(), 4);
    EXPECT_EQ(b.g->getRows(), 0);
}

TEST(Grid, SelectedModulesThatBecomeHiddenAreDeselected) {
    GridFixture b;
    b.sendGrid(threeModules());
    // The listener joins the grid's host when it is built, so it has to exist before the first
    // selection or the opening messages would be missed.
    SelectionListener heard(b.g);
    b.g->selectModule("Osc1", false);
    b.g->selectModule("Filt1", true);
    GridStructure next = threeModules();
    // Filt1 keeps its Active flag, so Hidden alone is enough to drop it from the selection. The
    // removal is broadcast as well, which keeps listeners in step with getSelection(), and Osc1
    // stays selected without a second message.
    next.at(1, 0).flags |= OX_Grid_Hidden;
    b.sendGrid(next);
    EXPECT_EQ(b.g->getSelection(), (std::vector<std::string>{"Osc1"}));
    EXPECT_EQ(heard.heard, (std::vector<std::string>{"+Osc1", "+Filt1", "-Filt1"}));
}

// ---------------------------------------------------------------------------
// Layout and drawing

TEST(Grid, AutomaticSizeFollowsTheControlAndTheCounts) {
    GridBench b;
    auto* g = b.add<OX_View_Grid>(OX_Rect{0, 0, 200, 100});
    // Sizes that were not set by a property are worked out when this message arrives, so it has to
    // be sent before they are read.
    b.root->send(0, OX_View_Grid::kMsgViewInitialized, 0, nullptr);
    EXPECT_FLOAT_EQ(g->moduleWidth, 42.0f);
    EXPECT_FLOAT_EQ(g->moduleHeight, 0.25f);
    // The automatic pin distance is a quarter of the module width: 42 / 4 = 10.5, which leaves
    // room for four pins across a cell.
    EXPECT_FLOAT_EQ(g->pinDistance, 10.5f);
    EXPECT_FLOAT_EQ(g->marginH, 4.0f);
    EXPECT_FLOAT_EQ(g->marginV, 4.0f);
    // Fixed sizes stay; pins follow the pin distance.
    EXPECT_FLOAT_EQ(g->pinPosition({0, 0}, 3, false, 4).x, 4 + 21 - 1.5f * 10.5f + 3 * 10.5f);
}

TEST(Grid, NothingInUseKeepsSizesAndIgnoresPresses) {
    GridFixture b;
    auto* empty = b.add<OX_View_Grid>(OX_Rect{0, 0, 100, 50});
    b.bind(empty, 0, b.vi.grid);
    b.sendGrid(makeGrid(0, 0, {}));
    b.root->send(0, OX_View_Grid::kMsgViewInitialized, 0, nullptr);
    // With no lanes or rows there is nothing to divide the space by, so the width stays at -1, its
    // unset value.
    EXPECT_FLOAT_EQ(empty->moduleWidth, -1.0f);
    const vec2 p{20, 20};
    EXPECT_FALSE(empty->mouseDown(&p, 0));
    // The release and the double click come without an accepted press, so neither may act on a
    // drag origin or a cell left over from before.
    empty->mouseUp(&p);
    empty->doubleClick(&p, 0);
    // sendGrid writes the engine's copy directly and is not counted; the count rises only when a
    // control sends the blob, so 0 means that none of the presses edited anything.
    EXPECT_EQ(b.vi.blobSends[b.vi.grid], 0);
    EXPECT_FALSE(empty->getDragOrigin().isSet());
}

TEST(Grid, CordsAreCatmullRomSegmentsOfHalfTheirLength) {
    // The length is sqrt(40 * 40 + 80 * 80) = 89.4, and half of that cut to a whole number gives
    // 44 segments. Both ends are included, hence 45 points.
    const auto points = OX_View_Grid::curvePoints({10, 100}, {50, 20}, 40);
    ASSERT_EQ(points.size(), 45u);  // |P0P1| = 89.4: 44 segments
    EXPECT_FLOAT_EQ(points.front().x, 10);
    EXPECT_NEAR(points.back().x, 50, 1e-4);
    EXPECT_NEAR(points.back().y, 20, 1e-4);
    // Halfway: x in the middle, y = P0.y + (dy - b)/4 + 3(dy + b)/8 + (-dy - b)/8.
    EXPECT_NEAR(points[22].x, 30, 1e-4);
    // With dy = -80 and b = 40 the terms are 100 - 30 - 15 + 5 = 60, which is also the height
    // midway between the end points. Index 22 is the middle of the 44 segments.
    EXPECT_NEAR(points[22].y, 100 + (-80 - 40) / 4.0f + 3 * (-80 + 40) / 8.0f + (80 - 40) / 8.0f, 1e-3);
    EXPECT_TRUE(OX_View_Grid::curvePoints({0, 0}, {1, 1}, 5).empty()) << "under 2 pixels nothing is drawn";
}

TEST(Grid, DrawsCellsPinsAndCordsOfAnEffectGrid) {
    GridBench b(260, 260);
    // The root gets a plain background so that the picture does not depend on what lies behind the
    // grid.
    b.root->setColour(b.vm.findColour("grey20"), 0);
    auto* g = b.add<OX_View_Grid>(OX_Rect{5, 5, 250, 250}, "Fx");
    b.bind(g, 0, b.vi.grid);
    const std::pair<const char*, uint32_t> colours[] = {
        {"Background", 0x1c2026ffu}, {"Border", 0x505866ffu},    {"Moduleback", 0x3a4658ffu},
        {"Moduleborder", 0x8090a8ffu}, {"ModuleSelect", 0x4f6f9fffu}, {"ModulebackOff", 0x262a30ffu},
        {"Moduleshade", 0x606870ffu}, {"Line Ch 1", 0xf0a040ffu},  {"Line Ch 2", 0x60c0f0ffu},
        {"Text", 0xe0e0e0ffu}};
    // Each colour is registered with the view manager under a "grid " name and then put into the
    // slot of the control, whose name has no prefix.
    for (auto [slot, rgba] : colours) g->setColourByName(b.colour((std::string("grid ") + slot).c_str(), rgba), slot);
    auto* pinIn = new viewtest::TestGraphic(&b.vm, "pin in", 0, 0xd0d0d0ffu);
    auto* pinOut = new viewtest::TestGraphic(&b.vm, "pin out", 0, 0x90e090ffu);
    b.vm.addGraphic(pinIn);
    b.vm.addGraphic(pinOut);
    g->setGraphicByName(pinIn, "Pin Input");
    g->setGraphicByName(pinOut, "Pin Output");
    for (auto [n, v] : std::initializer_list<std::pair<const char*, const char*>>{
             {"ModuleWitdh", "80"}, {"ModuleHeight", "36"}, {"DistanceH", "40"}, {"DistanceV", "30"},
             {"PinWidth", "8"}, {"PinHeight", "10"}, {"PinDistance", "20"}, {"MarginH", "20"}, {"MarginV", "16"},
             {"Is Effect", "YES"}})
        g->setProperty(n, 0, v);
    // Lane 0: a two-input mixer (A from lane 0, B from lane 1) under a
    // delay; lane 1: a filter with a side chain from lane 0, an off cell.
    b.sendGrid(makeGrid(2, 3,
                        {{0, 0, "Dly1", plain(0)},
                         {1, 0, "Mix", OX_Grid_Active | OX_Grid_TwoInputs | 0x100u | 0x8000u},
                         {0, 1, "Filt1", plain(1) | OX_Grid_SideChain | 0x4000u},
                         {2, 1, "Env1", OX_Grid_InputSame | 0x200u}}));
    // By the connection rule, Mix reads Dly1 above it and Filt1 in the lane to its right, and
    // Filt1's side chain finds Dly1 in its own row because lane 0 lies to the left. The first row
    // has nothing above it, so an effect grid joins it to the lane inputs. Selecting Mix adds the
    // selected look to the picture.
    g->selectModule("Mix", false);
    EXPECT_TRUE(b.golden("grid_effect_2x3.png"));
}

// ---------------------------------------------------------------------------
// Mouse

TEST(Grid, DragInsertsInOneLaneAndSwapsInTwoSendingOnceAndUndoRestores) {
    GridFixture b;
    GridStructure one = makeGrid(1, 6, {});
    const char* names[] = {"Osc1", "Osc2", "Filt1", "Filt2", "Env1", "LFO1"};
    for (int r = 0; r < 6; ++r) {
        one.at(r, 0).setName(names[r]);
        one.at(r, 0).flags = plain(0);
    }
    b.sendGrid(one);
    b.dragCell(2, 0, 5, 0);
    // Takes the grid as an argument so that the same check runs on the engine's copy and on the
    // control's own.
    auto column = [&](const GridStructure& grid) {
        std::string out;
        for (int r = 0; r < 6; ++r) out += std::string(grid.at(r, 0).name) + " ";
        return out;
    };
    EXPECT_EQ(column(b.engineGrid()), "Osc1 Osc2 Filt2 Env1 LFO1 Filt1 ");
    // The press, the drag and the release together make one send. A send for each step would show
    // up here as a higher count.
    EXPECT_EQ(b.vi.blobSends[b.vi.grid], 1);
    // Undo has to reach both sides: the engine's copy is checked first and then the control's,
    // since restoring only one would leave them apart.
    b.vm.undo();
    EXPECT_EQ(column(b.engineGrid()), "Osc1 Osc2 Filt1 Filt2 Env1 LFO1 ");
    EXPECT_EQ(column(b.g->getGrid()), "Osc1 Osc2 Filt1 Filt2 Env1 LFO1 ");

    b.sendGrid(threeModules());
    // The undo went through the engine and was counted too, so the later checks compare with this
    // starting value and not with a fixed number.
    const int32_t sends = b.vi.blobSends[b.vi.grid];
    b.dragCell(1, 0, 0, 1);
    EXPECT_EQ(b.name(0, 1), "Filt1");
    EXPECT_EQ(b.name(1, 0), "Osc2");
    EXPECT_EQ(mainInputLane(b.g->getGrid().at(0, 1).flags), 1) << "InputSame follows the new lane";
    EXPECT_EQ(mainInputLane(b.g->getGrid().at(1, 0).flags), 0) << "and so does the swapped partner";
    // A click without a move still sends the blob once.
    b.clickCell(0, 0);
    // One send belongs to the drag and one to the plain click, which leaves the cells as they were
    // and still passes the blob on.
    EXPECT_EQ(b.vi.blobSends[b.vi.grid], sends + 2);
}

TEST(Grid, ClickTogglesSwitchOnlyWithoutADetour) {
    GridFixture b;
    GridStructure grid = threeModules();
    grid.at(1, 0).flags |= OX_Grid_ClickToggles;
    b.sendGrid(grid);
    b.clickCell(1, 0);
    EXPECT_FALSE(b.g->getGrid().at(1, 0).flags & OX_Grid_Active);
    // The pointer leaves the cell and comes back, so press and release are on the same cell
    // although it was no click. The grid has to remember the detour; comparing the two end points
    // alone would toggle the module.
    b.press(b.at(1, 0).x, b.at(1, 0).y);
    b.drag(b.at(0, 0).x, b.at(0, 0).y);
    b.drag(b.at(1, 0).x, b.at(1, 0).y);
    b.release(b.at(1, 0).x, b.at(1, 0).y);
    EXPECT_FALSE(b.g->getGrid().at(1, 0).flags & OX_Grid_Active);
    EXPECT_EQ(b.name(1, 0), "Filt1") << "nothing moved";
    // Double-click switches it back (rows split the whole height); the
    // bottom edge addresses the last row.
    const vec2 p{20, 10 + 65 * 1.5f};
    // Double clicks divide the height of 260 evenly by 4 rows, 65 each, so 97.5 below the top
    // falls in row 1. The drawn centre of that cell, at(1, 0), is only 60 below the top and would
    // count as row 0.
    b.g->doubleClick(&p, 0);
    EXPECT_TRUE(b.engineGrid().at(1, 0).flags & OX_Grid_Active);
    // 270 is exactly the bottom edge: 260 / 65 gives row 4, one past the end, and has to be held
    // at 3.
    EXPECT_EQ(b.g->hitTestDoubleClick(vec2{15, 270}).row, 3);
}

// A grid of one lane (the effect order): a secondary press on a cell opens
// the cell's menu ("active" among its actions) and switches nothing itself,
// even on a cell that a click switches; "active" switches it.
TEST(Grid, ASecondaryPressInOneLaneOpensTheCellsMenuAndTogglesNothing) {
    GridFixture b;
    GridStructure grid = makeGrid(1, 4,
                                  {{0, 0, "Dist1", OX_Grid_ClickToggles | plain(0)},
                                   {1, 0, "Dly1", OX_Grid_ClickToggles | OX_Grid_Active | plain(0)}});
    b.sendGrid(grid);
    for (int32_t row : {0, 1}) {
        SCOPED_TRACE(row);
        const bool before = b.g->getGrid().at(row, 0).flags & OX_Grid_Active;
        // Modifier 2 marks the secondary press. No choice has been scripted yet, so the menu opens
        // and closes with nothing picked, and an unchanged Active flag shows that the press itself
        // does not switch.
        b.press(b.at(row, 0).x, b.at(row, 0).y, 2);
        b.release(b.at(row, 0).x, b.at(row, 0).y);
        const std::string menu = b.menus.lastMenuText();
        EXPECT_NE(menu.find("active"), std::string::npos) << menu;
        EXPECT_EQ(static_cast<bool>(b.g->getGrid().at(row, 0).flags & OX_Grid_Active), before) << "switched";
        EXPECT_EQ(static_cast<bool>(b.engineGrid().at(row, 0).flags & OX_Grid_Active), before);
        // The choice has to be set before the press, because the presenter answers as soon as the
        // menu opens. It is used up by that one menu, so the next row starts without a choice
        // again.
        b.menus.choose("active");
        b.press(b.at(row, 0).x, b.at(row, 0).y, 2);
        b.release(b.at(row, 0).x, b.at(row, 0).y);
        EXPECT_NE(static_cast<bool>(b.engineGrid().at(row, 0).flags & OX_Grid_Active), before) << "not switched";
    }
}

TEST(Grid, ShiftAndCommandClicksSendSelectionPairs) {
    GridFixture b;
    // Env1 has an input setting but no Active flag, which makes it the cell that a command click
    // has to pass over.
    b.sendGrid(makeGrid(2, 3,
                        {{0, 0, "Osc1", plain(0)},
                         {0, 1, "Osc2", plain(1)},
                         {1, 0, "Filt1", plain(0)},
                         {1, 1, "Filt2", plain(1)},
                         {2, 1, "Env1", OX_Grid_InputSame}}));
    SelectionListener heard(b.g);
    b.clickCell(0, 0);
    b.clickCell(1, 1, 1);  // shift: the rectangle from the anchor, row by row
    b.clickCell(0, 1, 8);  // command: off again
    b.clickCell(2, 1, 8);  // an off module is not selected
    // The shift click covers (0,0) to (1,1) but announces only the three modules that were not
    // selected yet; Osc1 is not sent twice. The last click adds no entry since Env1 is off.
    EXPECT_EQ(heard.heard, (std::vector<std::string>{"+Osc1", "+Osc2", "+Filt1", "+Filt2", "-Osc2"}));
    EXPECT_EQ(b.g->getSelection(), (std::vector<std::string>{"Osc1", "Filt1", "Filt2"}));
    // A plain click replaces the selection.
    heard.heard.clear();
    b.clickCell(1, 0);
    // The old selection is cleared completely before the new one is made, so Filt1 is sent off and
    // on again although it stays selected. Listeners must not take a minus as final.
    EXPECT_EQ(heard.heard, (std::vector<std::string>{"-Osc1", "-Filt1", "-Filt2", "+Filt1"}));

    // Without Multiselection: shift changes nothing, command replaces.
    b.g->setProperty("Multiselection", 0, "NO");
    heard.heard.clear();
    // Osc2 is not selected at this point, so a shift click that still worked would be heard here.
    b.clickCell(0, 1, 1);
    EXPECT_TRUE(heard.heard.empty());
    b.clickCell(0, 1, 8);
    EXPECT_EQ(heard.heard, (std::vector<std::string>{"-Filt1", "+Osc2"}));
}

// ---------------------------------------------------------------------------
// The module selector and drops

namespace {

struct SelectorFixture : GridFixture {
    // The selector fills its holder exactly, so it rests at x = 200 and starts its slide at 280.
    // Animations read the fixture's own clock, which moves only in advance(), so positions during
    // a slide do not depend on the speed of the machine. The section text has to be in place
    // before buildContent() makes the items from it.
    SelectorFixture() {
        holder = add<viewtest::TestControl>(OX_Rect{200, 0, 80, 200}, "Holder");
        selector = new OX_View_ModuleSelector(&vm, OX_Rect{200, 0, 80, 200});
        selector->setName("Selector");
        holder->addSubControl(selector, OX_ViewControl::kAllLayers, false);
        bind(selector, 0, vi.grid);
        bind(selector, 1, vi.sections);
        g->setProperty("clientModuleSelector", 1, "Selector");
        vm.getAnimations().setClock([this] { return now; });
        sendGrid(threeModules());
        vi.texts[vi.sections] = "Osc,Filter";
        vi.extern_setParameter(vi.sections, vi.getParameterValue(vi.sections), 0);
        selector->buildContent();
        selector->updateItemStates();
    }
    // Moving the clock alone changes nothing on screen; the tick makes running animations take up
    // the new time.
    void advance(int ms) {
        now += std::chrono::milliseconds(ms);
        vm.getAnimations().tick();
    }
    viewtest::TestControl* holder = nullptr;
    OX_View_ModuleSelector* selector = nullptr;
    OX::Animation::TimePoint now{};
};

}  // namespace

TEST(Grid, AnEmptyCellSlidesTheSelectorInAndAnItemClickInstalls) {
    SelectorFixture b;
    ASSERT_EQ(b.selector->getDelegate(), b.g);
    b.clickCell(2, 0);
    EXPECT_EQ(b.g->getInstallTarget(), (GridStructure::ModuleCoord{2, 0}));
    EXPECT_EQ(b.selector->getMode(), OX_View_ModuleSelector::kInstall);
    // No time has passed yet, so this is the first frame: 200 plus the holder's width of 80.
    EXPECT_FLOAT_EQ(b.selector->getRect()->x, 280);  // starts right of the holder
    b.advance(100);
    EXPECT_GT(b.selector->getRect()->x, 200);
    EXPECT_LT(b.selector->getRect()->x, 240);  // eased out: past half way at half time
    b.advance(200);
    EXPECT_FLOAT_EQ(b.selector->getRect()->x, 200);
    // Another empty cell only moves the target.
    b.clickCell(3, 0);
    EXPECT_EQ(b.g->getInstallTarget(), (GridStructure::ModuleCoord{3, 0}));
    // No new slide may start while the selector is already in place, or it would jump out and come
    // in again at each change of target.
    EXPECT_EQ(b.vm.getAnimations().activeCount(), 0u);

    // The available Env1 item installs into the target and the selector hides.
    OX_StateButton::Control* env = b.selector->findItem("Env1");
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->getState(), OX_View_ModuleSelector::kItemAvailable);
    // A point just inside the item is used, taken from its present place, because layout decides
    // where it lies.
    const vec2 p{env->getRect()->x + 1, env->getRect()->y + 1};
    EXPECT_TRUE(b.selector->mouseDelegate_mouseDown(env, p, 0));
    b.selector->mouseDelegate_mouseUp(env, p);
    EXPECT_EQ(b.name(3, 0), "Env1");
    // Env1 was hidden in threeModules(), so installing it has to clear Hidden as well as set
    // Active. The engine's copy is read to show that the result was sent.
    EXPECT_EQ(b.engineGrid().at(3, 0).flags & (OX_Grid_Active | OX_Grid_Hidden), OX_Grid_Active);
    EXPECT_EQ(b.name(2, 1), "") << "the empty target went to Env1's old cell";
    EXPECT_EQ(b.g->getSelection(), (std::vector<std::string>{"Env1"}));
    EXPECT_FALSE(b.g->getInstallTarget().isSet());
    // 300 ms is more than the slide takes, and a further tick is given before the hidden state is
    // checked. The holder is hidden too, not just the selector inside it.
    b.advance(300);
    b.advance(1);
    EXPECT_EQ(b.selector->getMode(), OX_View_ModuleSelector::kHidden);
    EXPECT_FALSE(b.holder->isShown(false));
    // Modules in the grid ignore presses.
    OX_StateButton::Control* osc = b.selector->findItem("Osc1");
    // The layout is brought up to date before the state is read. Osc1 is already in use, so its
    // press is refused and it cannot be installed a second time.
    b.selector->updateLayout();
    EXPECT_EQ(osc->getState(), OX_View_ModuleSelector::kItemInGrid);
    EXPECT_FALSE(b.selector->mouseDelegate_mouseDown(osc, p, 0));
}

TEST(Grid, ASecondPressOnTheTargetClosesTheSelectorAndControlOpensTheInstallMenu) {
    SelectorFixture b;
    // Dly1 comes first in the cells, Env1 first by module id.
    GridStructure grid = threeModules();
    std::swap(grid.at(2, 1), grid.at(3, 1));
    b.sendGrid(grid);
    // The first click opens the selector for (2, 0) and the second finds that cell already the
    // target, which closes it again. The target is cleared at once, before the slide out has
    // ended.
    b.clickCell(2, 0);
    b.clickCell(2, 0);
    EXPECT_FALSE(b.g->getInstallTarget().isSet());
    b.advance(300);
    b.advance(1);
    EXPECT_EQ(b.selector->getMode(), OX_View_ModuleSelector::kHidden);
    // A right click opens the install menu even with a selector, ordered by id.
    b.menus.choose("Dly1");
    b.clickCell(2, 0, 2);
    // The list follows module ids, and Env1 was added to the engine before Dly1. A menu built in
    // cell order would put Dly1 first, as it now sits in row 2 above Env1.
    EXPECT_NE(b.menus.lastMenuText().find("Env1\nDly1\n"), std::string::npos) << b.menus.lastMenuText();
    EXPECT_EQ(b.name(2, 0), "Dly1");
    EXPECT_EQ(b.name(2, 1), "") << "the clicked cell's content went to Dly1's place";
}

TEST(Grid, DraggingAnItemOntoAnActiveCellSwapsItIn) {
    SelectorFixture b;
    b.selector->setMode(OX_View_ModuleSelector::kDrag);
    OX_StateButton::Control* env = b.selector->findItem("Env1");
    // The press tells the selector which item is meant, so it has to come before the drag is asked
    // for and before the clipboard items are collected.
    ASSERT_TRUE(b.selector->mouseDelegate_mouseDown(env, vec2{0, 0}, 0));
    EXPECT_TRUE(b.selector->dragRequested());
    OX_DragDrop::SessionCore core;
    core.clipboard.setInitiator(b.selector);
    // The items come from the initiator, so the selector has to be set as such first. It supplies
    // the module under two types, one for the name and one for the module type.
    core.takeInitiatorItems();
    ASSERT_EQ(core.clipboard.getText(OX_Clipboard::ShortModuleName), std::optional<std::string>("Env1"));
    EXPECT_EQ(core.clipboard.getText(OX_Clipboard::ShortModuleType), std::optional<std::string>("Env1"));
    EXPECT_EQ(b.selector->getDragLabel(), "Env1");
    OX_DragDrop::Session session(&core);
    core.setLocation(b.at(1, 0));
    b.vm.dragUpdated(session);
    EXPECT_EQ(core.displayText(), "Replace Module Filt1 with Env1");
    core.setLocation(b.at(3, 1));
    b.vm.dragUpdated(session);
    // The cell at (3, 1) holds Dly1, but hidden, so it counts as free and the text says install
    // and not replace.
    EXPECT_EQ(core.displayText(), "Install Module Env1");
    core.setLocation(b.at(1, 0));
    b.vm.dragUpdated(session);
    // The pointer was moved back to (1, 0) just before, since the drop acts on the session's
    // present location.
    EXPECT_TRUE(b.vm.performDrop(session));
    EXPECT_EQ(b.name(1, 0), "Env1");
    EXPECT_TRUE(b.engineGrid().at(1, 0).flags & OX_Grid_Active);
    EXPECT_EQ(b.name(2, 1), "Filt1");
    // Filt1 takes over Env1's old cell and is switched off and hidden there. installModule on its
    // own leaves the flags of the displaced module as they are, so this is a further step of the
    // drop.
    EXPECT_EQ(b.engineGrid().at(2, 1).flags & (OX_Grid_Active | OX_Grid_Hidden), OX_Grid_Hidden);
    // An unknown module is refused.
    OX_DragDrop::SessionCore other;
    OX_Clipboard::Item item;
    item.addCString("Nope", OX_Clipboard::ShortModuleName);
    other.clipboard.addItem(std::move(item));
    OX_DragDrop::Session unknown(&other);
    other.setLocation(b.at(0, 0));
    // The item has the right type, but its name matches no module of the engine, so the drop has
    // to report failure.
    EXPECT_FALSE(b.g->performDrop(unknown));
}

// ---------------------------------------------------------------------------
// Menus and attached views

TEST(Grid, ChannelMenusListTheLanesInUseAndSame) {
    GridFixture b;
    b.sendGrid(threeModules());
    b.menus.choose("Input 2");
    b.clickCell(1, 0, 2);
    // Two lanes are in use, so there are two input entries and not four. The text shows the state
    // before the choice was applied, which is why "same" is still marked although "Input 2" gets
    // picked.
    EXPECT_EQ(b.menus.lastMenuText().find("Input 1\nInput 2\nsame [x]\n-\nactive [x]\n-\nremove\n"), 0u)
        << b.menus.lastMenuText();
    EXPECT_EQ(b.engineGrid().at(1, 0).flags & (OX_Grid_InputLaneMask | OX_Grid_InputSame), 0x200u);
    b.menus.choose("same");
    b.clickCell(1, 0, 2);
    EXPECT_EQ(b.menus.lastMenuText().find("Input 1\nInput 2 [x]\nsame\n"), 0u) << b.menus.lastMenuText();
    // Going back to "same" writes the cell's own lane again, 0x100 for lane 0, along with the
    // flag.
    EXPECT_EQ(b.engineGrid().at(1, 0).flags & (OX_Grid_InputLaneMask | OX_Grid_InputSame), OX_Grid_InputSame | 0x100u);
    // Two-input cells get A and B menus; "remove" hides the module.
    GridStructure two = threeModules();
    two.at(1, 0).flags = OX_Grid_Active | OX_Grid_TwoInputs | 0x100u | 0x8000u;
    b.sendGrid(two);
    b.menus.choose("remove");
    b.clickCell(1, 0, 2);
    EXPECT_EQ(b.menus.lastMenuText().find("InputA 1 [x]\nInputA 2\nsame\n-\nInputB 1\nInputB 2 [x]\nsame\n-\n"), 0u)
        << b.menus.lastMenuText();
    // Removing clears Active and sets Hidden while the name stays in the cell, so the module can
    // be installed again later.
    EXPECT_EQ(b.engineGrid().at(1, 0).flags & (OX_Grid_Active | OX_Grid_Hidden), OX_Grid_Hidden);
}

TEST(Grid, RemoveTakesTheModuleOutOfEveryGroup) {
    GridFixture b;
    auto* groups = b.add<OX_View_Groups::Control>(OX_Rect{0, 0, 100, 20}, "Groups");
    b.bind(groups, 0, b.vi.groups);
    // Setting this property also makes the grid the delegate of the groups view, and that link is
    // needed for the highlight calls further down.
    b.g->setProperty("clientGroups", 1, "Groups");
    EXPECT_EQ(groups->getDelegate(), b.g);
    groups->editGroups()[1].elements = {"Filt1", "Osc1"};
    b.sendGrid(threeModules());
    b.g->removeModule({1, 0});
    // Filt1 was listed in the group as well as placed in the grid, so both have to change
    // together; otherwise the group would go on naming a module that was taken out.
    EXPECT_EQ(groups->getGroups()[1].elements, (std::vector<std::string>{"Osc1"}));
    // Highlighting a group selects its modules.
    b.g->groupsDelegate_highlightGroup(1);
    EXPECT_EQ(b.g->getSelection(), (std::vector<std::string>{"Osc1"}));
    EXPECT_EQ(b.g->groupsDelegate_getHighlightedGroup(), std::make_pair(1, true));
    // Showing another preset ends the highlight and the selection together, as both refer to the
    // modules of the grid before.
    b.root->send(0, OX_View_Grid::kMsgPresetDisplay, 0, nullptr);
    EXPECT_TRUE(b.g->getSelection().empty());
    EXPECT_FALSE(b.g->groupsDelegate_getHighlightedGroup().second);
}

TEST(Grid, StackedRacksFollowShowModesAndModulatorOrder) {
    GridFixture b;
    auto* modules = b.add<FakeStackedRack>(OX_Rect{0, 0, 10, 10}, "Panels");
    auto* mods = b.add<FakeStackedRack>(OX_Rect{0, 0, 10, 10}, "Mods");
    // The children give the view order. Two of them have a word before the module name and one has
    // not, and both forms have to lead to the bare module name.
    for (const char* child : {"Panel LFO2", "Panel Env1", "LFO1"}) {
        auto* c = new viewtest::TestControl(&b.vm, OX_Rect{});
        c->setName(child);
        mods->addSubControl(c, OX_ViewControl::kAllLayers, false);
    }
    b.g->setProperty("clientRack", 1, "Panels");
    b.g->setProperty("clientModRack", 1, "Mods");
    // The order is read from the rack's children when this message arrives, so they have to be
    // added before it is sent.
    b.root->send(0, OX_View_Grid::kMsgViewInitialized, 0, nullptr);
    EXPECT_EQ(b.g->getViewOrder(), (std::vector<std::string>{"LFO2", "Env1", "LFO1"}));
    b.sendGrid(threeModules());
    EXPECT_EQ(modules->items, (std::vector<std::string>{"Osc1", "Osc2", "Filt1"}));
    b.g->modulatorOrder = 0;
    b.g->updateClients(-1);
    // Order 0 follows the walk through the source selectors: Osc1 leads to LFO1, which leads to
    // LFO2, and Filt1 then adds Env1. LFO2 points back to LFO1, so the walk has to pass over
    // modules it has already seen or it would not end.
    EXPECT_EQ(mods->items, (std::vector<std::string>{"LFO1", "LFO2", "Env1"}));
    b.g->modulatorOrder = 1;
    b.g->updateClients(-1);
    EXPECT_EQ(mods->items, (std::vector<std::string>{"Env1", "LFO1", "LFO2"}));
    b.g->modulatorOrder = 2;
    b.g->updateClients(-1);
    // Order 2 uses the sequence of the rack's children read above and ignores the order in which
    // the walk found the modulators.
    EXPECT_EQ(mods->items, (std::vector<std::string>{"LFO2", "Env1", "LFO1"}));
    // Lane mode: hints by direction; VCA1 filtered by the lane digit.
    b.g->showMode = 1;
    modules->hints.clear();
    b.g->updateClients(0);
    b.g->updateClients(1);
    b.g->updateClients(0);
    // The first lane shown has no direction and gives 0, going from lane 0 to lane 1 gives 2, and
    // going back gives 1.
    EXPECT_EQ(modules->hints, (std::vector<int32_t>{0, 2, 1}));
    EXPECT_EQ(modules->items, (std::vector<std::string>{"Osc1", "Filt1"}));
    b.g->updateClients(1);
    EXPECT_EQ(modules->items, (std::vector<std::string>{"Osc2"}));
    // The walk reaches LFO2 through VCA1 and LFO1 through LFO2. Env1 is missing because only Filt1
    // uses it, and Filt1 is in the other lane.
    EXPECT_EQ(mods->items, (std::vector<std::string>{"LFO2", "LFO1"})) << "VCA1's Mod2 ends in lane digit 2";
    // Selection mode with nothing selected shows nothing.
    b.g->showMode = 2;
    // A null name empties the selection. The empty lists then have to be sent on, or the racks
    // would keep the panels of the last lane.
    b.g->selectModule(nullptr, false);
    b.g->updateClients(0);
    EXPECT_TRUE(modules->items.empty());
    EXPECT_TRUE(mods->items.empty());
}

TEST(Grid, ClientPropertiesWriteBackAndDeletedClientsAreForgotten) {
    GridFixture b;
    auto* rack = b.add<FakeRack>(OX_Rect{0, 0, 10, 10}, "Units");
    auto* groups = b.add<OX_View_Groups::Control>(OX_Rect{0, 0, 100, 20}, "Groups");
    auto* pane = b.add<viewtest::TestControl>(OX_Rect{0, 0, 10, 10}, "Side");
    b.sendGrid(threeModules());
    const int32_t sends = b.vi.blobSends[b.vi.grid];
    b.g->setProperty("clientRack", 1, "Units");
    b.g->setProperty("clientPane", 1, "Side");
    b.g->setProperty("clientGroups", 1, "Groups");
    // The rack and the pane cause one send each, while attaching the groups view causes none.
    EXPECT_EQ(b.vi.blobSends[b.vi.grid], sends + 2) << "a new rack and pane follow the grid";
    Quiet quiet;
    b.g->setProperty("clientModuleSelector", 1, "Nowhere");
    EXPECT_NE(Quiet::take().find("WOOOPS... Grid wants module selector Nowhere, but it doesn't exist..."),
              std::string::npos);
    const std::string script = b.writePanelOf(b.g);
    EXPECT_NE(script.find("\nPROPERTY control='Grid' name='clientRack' id='1' value='Units'"), std::string::npos);
    EXPECT_NE(script.find("\nPROPERTY control='Grid' name='clientPane' id='1' value='Side'"), std::string::npos);
    EXPECT_NE(script.find("\nPROPERTY control='Grid' name='clientGroups' id='1' value='Groups'"), std::string::npos);
    // The name was not found, so nothing was attached and the property is left out of the script;
    // written out, it would bring the same warning at the next load.
    EXPECT_EQ(script.find("clientModuleSelector"), std::string::npos);
    // The closing quote is left out of the search text on purpose, so decimals after the 40 do not
    // matter.
    EXPECT_NE(script.find("name='ModuleWitdh' id='0' value='40"), std::string::npos) << script;
    // The grid keeps plain pointers to its clients, so each of them has to be forgotten when it is
    // destroyed. The draw and the click below would otherwise reach a deleted control.
    rack->destroyControl();
    groups->destroyControl();
    pane->destroyControl();
    EXPECT_EQ(b.g->getModuleRack(), nullptr);
    EXPECT_EQ(b.g->getGroupsView(), nullptr);
    EXPECT_EQ(b.g->getPane(), nullptr);
    // Drawing with a group highlighted and no groups view is safe.
    b.g->groupsDelegate_highlightGroup(0);
    b.vm.drawRegion(b.root->getRect());
    b.clickCell(1, 0);
    EXPECT_EQ(b.g->getSelection(), (std::vector<std::string>{"Filt1"}));
}

TEST(Grid, LabelsCutTheLaneDigitAndShowLaneNumbers) {
    GridFixture b;
    controltest::TextContext text;
    b.g->setColourByName(b.colour("label text", 0xffffffffu), "Text");
    b.g->setColourByName(b.colour("label number", 0xff8800ffu), "Number");
    const OX_Rect r{0, 0, 60, 20};
    GridObject cell{};
    cell.setName("Filt2");
    cell.flags = OX_Grid_Active | OX_Grid_LaneSuffix;
    // With LaneSuffix set, the last digit of the name is the lane and is left out, so "Filt2" is
    // drawn as "Filt".
    b.g->drawCellLabel(&text, r, cell, false);
    cell.setName("VCA");
    cell.flags = OX_Grid_Active;
    b.g->drawCellLabel(&text, r, cell, false);
    b.g->setProperty("NumberFontSize", 0, "8");
    b.g->setProperty("NumberWidth", 0, "12");
    b.g->drawCellLabel(&text, r, cell, false);
    cell.setName("Osc3");
    b.g->drawCellLabel(&text, r, cell, false);
    std::vector<std::string> drawn;
    for (const auto& d : text.drawn) drawn.push_back(d.text);
    // Once the number font and width are set, each label gives two texts. The digit is split from
    // "Osc3" even without the LaneSuffix flag, and "VCA", which has no digit, is numbered 1.
    EXPECT_EQ(drawn, (std::vector<std::string>{"Filt", "VCA", "VCA", "1", "Osc", "3"}));
    // The name box leaves the number box and the insets out.
    EXPECT_FLOAT_EQ(text.drawn[4].rect.w, 60 - 12 - 4);
    // The number box is 12 wide and lies at the right end of the 60-wide cell, so it starts at 60
    // - 12 = 48.
    EXPECT_FLOAT_EQ(text.drawn[5].rect.x, 48);
}

TEST(Grid, EditMenuAttachesWithoutMakingTheGridADelegate) {
    GridFixture b;
    auto* selector = b.add<OX_View_ModuleSelector>(OX_Rect{0, 0, 50, 50}, "Picker");
    b.g->setEditMode(true);
    const vec2 p = b.at(0, 0);
    b.menus.choose("Attach Module Selector/Picker");
    // The slash in the scripted choice leads through the submenu to the entry. Attaching a
    // selector this way only sets the grid's link, whereas setting the clientModuleSelector
    // property also makes the grid its delegate, as SelectorFixture needs.
    b.g->performEditMenu(&p, true);
    EXPECT_EQ(b.g->getModuleSelector(), selector);
    EXPECT_EQ(selector->getDelegate(), nullptr);
    // The menu is opened a second time with no choice scripted, only to see that the attached
    // selector is now marked.
    b.g->performEditMenu(&p, true);
    EXPECT_NE(b.menus.lastMenuText().find("Attach Module Selector\n  Picker [x]\n"), std::string::npos)
        << b.menus.lastMenuText();
}

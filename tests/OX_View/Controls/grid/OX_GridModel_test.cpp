// The editor's reading of the grid blob: derived inputs and outputs, the
// connection rule, the channel choices, installs and moves.
#include <gtest/gtest.h>

#include <optional>

#include "OX_View/Controls/grid/GridTestKit.h"
#include "OX_View/Controls/grid/OX_GridModel.h"

using namespace OX_GridModel;
using gridtest::makeGrid;
using gridtest::plain;

// The size has to match exactly because blobs cross between engine and editor as raw bytes: the
// test kit copies sizeof(GridStructure) bytes straight in and out of the engine's buffer, so a
// changed field or different padding would shift what follows it.
static_assert(sizeof(GridStructure) == 780, "the editor reads the engine's 780-byte blob");

TEST(GridModel, DerivedInputsOutputsAndLanes) {
    // Main input lanes sit at 0x100 << lane and side-chain lanes at 0x4000 << lane, so 0x400 and
    // 0x10000 both mean lane 2. The output field holds the count minus one, so 3 gives four
    // outputs. A lane of -1 means that no single lane bit is set.
    struct Case {
        uint32_t flags;
        int32_t inputs, outputs, mainLane, sideLane;
    } cases[] = {
        {0, 1, 1, -1, -1},
        {OX_Grid_NoInput | OX_Grid_TwoInputs | OX_Grid_FourInputs, 0, 1, -1, -1},  // NoInput wins
        {OX_Grid_TwoInputs | OX_Grid_FourInputs, 2, 1, -1, -1},                     // two over four
        {OX_Grid_FourInputs | (3u << OX_Grid_NumOutputsBit), 4, 4, -1, -1},
        {OX_Grid_NoOutput | (3u << OX_Grid_NumOutputsBit), 1, 0, -1, -1},
        {0x400u | 0x10000u, 1, 1, 2, 2},
        {0x300u | 0xC000u, 1, 1, -1, -1},  // several bits: no lane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(numInputs(c.flags), c.inputs);
        EXPECT_EQ(numOutputs(c.flags), c.outputs);
        EXPECT_EQ(mainInputLane(c.flags), c.mainLane);
        EXPECT_EQ(sideChainLane(c.flags), c.sideLane);
    }
    // Four-input cells read lane k and follow their own lane on every input.
    const uint32_t four = OX_Grid_FourInputs;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(inputSourceLane(four, k), k);
        EXPECT_TRUE(inputFollowsOwnLane(four, k));
    }
    // Two inputs win over four here as well, so once both bits are set the inputs stop following
    // the cell's own lane.
    EXPECT_FALSE(inputFollowsOwnLane(four | OX_Grid_TwoInputs, 0));
    // The second input of a two-input cell takes its lane from the side-chain bits: 0x8000 is
    // 0x4000 << 1, hence lane 1, while 0x100 keeps the first input on lane 0.
    EXPECT_EQ(inputSourceLane(OX_Grid_TwoInputs | 0x100u | 0x8000u, 1), 1);
}

TEST(GridModel, FindSourceFollowsTheConnectionRule) {
    const uint32_t two = OX_Grid_Active | (1u << OX_Grid_NumOutputsBit);
    const uint32_t four = OX_Grid_Active | (3u << OX_Grid_NumOutputsBit);
    // makeGrid takes lanes before rows, while a cell is written row first. Row 3 is empty in lanes
    // 1 and 2, so searches there have to climb to reach Dly1 in row 2.
    const GridStructure g = makeGrid(3, 4,
                                     {
                                         {0, 0, "Osc1", plain(0)},
                                         {0, 1, "Osc2", plain(1)},
                                         {0, 2, "Env1", two},
                                         {1, 0, "Filt1", plain(0)},
                                         {1, 1, "Filt2", OX_Grid_Active | OX_Grid_Hidden | plain(1)},
                                         {2, 1, "Dly1", four},
                                         {3, 0, "LFO1", plain(0)},
                                     });
    struct Case {
        int32_t row, lane, sourceLane;
        bool effect;
        // An empty value means no source at all. Row -1 stands for the input of the lane itself,
        // above the first row of cells, and so is a valid result.
        std::optional<std::pair<int32_t, int32_t>> at;  // row, lane
        int32_t output;
    } cases[] = {
        // Own lane skips the own row: Filt1 reads Osc1 above.
        {1, 0, 0, false, std::make_pair(0, 0), 0},
        // From a lane to the left, the same row counts: row 1 lane 2 reading lane 0 finds Filt1.
        {1, 2, 0, false, std::make_pair(1, 0), 0},
        // The hidden Filt2 and the two-output Env1 are passed over.
        {2, 1, 1, false, std::make_pair(0, 1), 0},
        {1, 2, 2, false, std::nullopt, 0},
        // The four-output Dly1 feeds any lane, with output = lane.
        {3, 0, 2, false, std::make_pair(2, 1), 2},
        {3, 2, 1, false, std::make_pair(2, 1), 1},
        {3, 2, 0, false, std::make_pair(3, 0), 0},
        // Nothing found: an effect grid reads the lane input, a normal grid nothing.
        {1, 2, 2, true, std::make_pair(-1, 2), 0},
        {0, 0, 0, true, std::make_pair(-1, 0), 0},
        {0, 0, 0, false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.lane << " from " << c.sourceLane << " fx " << c.effect);
        // Trace for row 3, lane 2 reading lane 1: the source lane lies to the left, so row 3 is
        // tried first and found empty, then row 2 gives Dly1 at (2, 1). Its four outputs map to
        // lanes, so the output is 1.
        const auto s = findSource(g, 3, {c.row, c.lane}, c.sourceLane, c.effect);
        ASSERT_EQ(s.has_value(), c.at.has_value());
        // The assertion above has already matched presence with absence, so an empty result is
        // finished here and the fields below are read only when there is a source.
        if (!s) continue;
        EXPECT_EQ(s->at.row, c.at->first);
        EXPECT_EQ(s->at.column, c.at->second);
        EXPECT_EQ(s->output, c.output);
    }
}

TEST(GridModel, ChannelChoicesSetLaneBitsAndSameFlags) {
    GridObject cell{};
    cell.flags = OX_Grid_InputSame | 0x100u | OX_Grid_SideChainSame | 0x4000u | OX_Grid_Generator;
    // Choosing a lane replaces the old lane bit and drops the Same flag: 0x100 goes and 0x100 << 2
    // = 0x400 takes its place.
    chooseMainInputLane(cell, 2);
    EXPECT_EQ(cell.flags & (OX_Grid_InputLaneMask | OX_Grid_InputSame), 0x400u);
    chooseSideChainLane(cell, 3);
    EXPECT_EQ(cell.flags & (OX_Grid_SideChainLaneMask | OX_Grid_SideChainSame), 0x20000u);
    // Choosing Same also stores the concrete lane, here 0x200 for lane 1, so the lane can still be
    // read from the bits alone.
    chooseMainInputSame(cell, 1);
    EXPECT_EQ(cell.flags & (OX_Grid_InputLaneMask | OX_Grid_InputSame), OX_Grid_InputSame | 0x200u);
    chooseSideChainSame(cell, 0);
    EXPECT_EQ(cell.flags & (OX_Grid_SideChainLaneMask | OX_Grid_SideChainSame), OX_Grid_SideChainSame | 0x4000u);
    EXPECT_TRUE(cell.flags & OX_Grid_Generator) << "unknown bits are carried";
}

TEST(GridModel, InstallSwapsTheTargetIntoTheModulesOldCell) {
    GridStructure g = makeGrid(2, 3,
                               {
                                   {0, 1, "Filt1", plain(1)},
                                   {5, 3, "Osc2", OX_Grid_Hidden | OX_Grid_SideChain | 0x800u},
                               });
    // The last argument is the flat index of the module's present cell, row * 4 + lane. The stride
    // stays 4 however few lanes are in use, so 5 * 4 + 3 = 23 is row 5, lane 3, outside the 2 by 3
    // area in use.
    const Coord at = installModule(g, 2, 3, {0, 1}, 5 * 4 + 3);
    EXPECT_EQ(at, (Coord{0, 1}));
    EXPECT_TRUE(g.at(0, 1).hasName("Osc2"));
    // Installing sets Active, clears Hidden and moves the main input from lane 3 (0x800) to the
    // target's lane 1 (0x200). The SideChain flag comes along unchanged.
    EXPECT_EQ(g.at(0, 1).flags, OX_Grid_Active | OX_Grid_SideChain | 0x200u);
    EXPECT_TRUE(g.at(5, 3).hasName("Filt1"));
    EXPECT_EQ(g.at(5, 3).flags, plain(1)) << "the occupant keeps its flags";
    // A target outside the used area is clamped into it.
    EXPECT_EQ(installModule(g, 2, 3, {9, 7}, 5 * 4 + 3), (Coord{2, 1}));
}

TEST(GridModel, MovesInsertInOneLaneAndSwapInSeveral) {
    auto names = [](const GridStructure& g, int lane) {
        std::string out;
        for (int r = 0; r < 6; ++r) out += std::string(g.at(r, lane).name) + ",";
        return out;
    };
    GridStructure one = makeGrid(1, 6, {{0, 0, "A", 0}, {1, 0, "B", 0}, {2, 0, "C", 0}, {3, 0, "D", 0},
                                        {4, 0, "E", 0}, {5, 0, "F", 0}});
    // With one lane the cell is taken out and inserted at the target row, so D, E and F each move
    // up by one. The move back shifts them down again and restores the first order.
    moveCell(one, 1, {2, 0}, {5, 0});
    EXPECT_EQ(names(one, 0), "A,B,D,E,F,C,");
    moveCell(one, 1, {5, 0}, {2, 0});
    EXPECT_EQ(names(one, 0), "A,B,C,D,E,F,");

    // Two lanes: a swap; both cells keep a main input that follows their lane.
    GridStructure two = makeGrid(2, 6, {{2, 0, "A", plain(0)}, {5, 1, "B", plain(1)}});
    moveCell(two, 2, {2, 0}, {5, 1});
    EXPECT_TRUE(two.at(5, 1).hasName("A"));
    // The lane bit is rewritten from 0x100 to 0x200 because plain() sets InputSame; a swap that
    // moved the flags untouched would leave A reading lane 0.
    EXPECT_EQ(mainInputLane(two.at(5, 1).flags), 1);
    EXPECT_TRUE(two.at(2, 0).hasName("B"));
    EXPECT_EQ(mainInputLane(two.at(2, 0).flags), 0);
    // A cell with a fixed input lane keeps it.
    GridStructure fixed = makeGrid(2, 2, {{0, 0, "A", OX_Grid_Active | 0x100u}});
    moveCell(fixed, 2, {0, 0}, {1, 1});
    EXPECT_EQ(mainInputLane(fixed.at(1, 1).flags), 0);
}

TEST(GridModel, RoutingDescriptionNamesInputsAndFlagBits) {
    GridObject cell{};
    cell.setName("Filt1");
    cell.flags = OX_Grid_Active | OX_Grid_MultiChannelIn | OX_Grid_InputSame | 0x200u | OX_Grid_SideChain | 0x10000u |
                 (1u << OX_Grid_NumOutputsBit) | 0x400000u;
    // Lanes are printed counting from zero: 0x200 reads as input lane 1 and 0x10000 as side-chain
    // lane 2. The output field of 1 gives two outputs.
    const std::string text = routingDescription(cell, nullptr);
    EXPECT_EQ(text.find("'Filt1' (0x0): Inputs: 1 Outputs: 2 Sidechain: true\n"), 0u) << text;
    EXPECT_NE(text.find("input #0 -> 1 (Same)\nside chain -> 2\n"), std::string::npos) << text;
    // Each set bit is listed by its decimal value, with a name after the colon for some of them.
    // 512 and 65536 are the two lane bits, and 16777216 is bit 24, the highest one listed.
    EXPECT_NE(text.find("1:OX_Grid_Active 64:OX_Grid_MultiChannelIn 512: 4096: 8192: 65536: 16777216: "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("4194304"), std::string::npos) << "bit 22 is not among the 25";
}

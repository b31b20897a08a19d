// The grid circuit: modules placed four per row as they are added, the
// arrangement applied through "Grid" (byte order, duplicates, unknown names,
// unplaced modules, the used region, off requests, lanes and side chains),
// the product's rearrangement by setCell and clearCells, the bypass, the
// value's round trip, the script methods, and hostile structures.
#include "OrvexFrame/engine/OX_GridCircuit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "GridTestKit.h"
#include "OrvexFrame/params/OX_ParaMan.h"
#include "OrvexFrame/script/OX_MachineCompiler.h"
#include "OrvexFrame/script/ParamKeyWords.h"
#include "OrvexFrame/std/LogCapture.h"

using gridtest::cellNames;
using gridtest::LoggingEffect;
using gridtest::GridRun;

namespace {

using Rig = gridtest::GridRig<OX_ParaMan>;
enum Effect { kSpRev = 0, kDist = 1, kPhase = 2, kDelay = 3 };

// Sets the "Grid" value as patches and the editor do.
void setGrid(Rig& rig, const GridStructure& value, int32_t length = GridStructure::kBytes) {
    // gridParameter(0) is the parameter core's index of "Grid", not the grid's local one, so the
    // value takes the core's route down to the circuit.
    rig.core->setParameterValueComplex(rig.gridParameter(0), &value, length);
}

// Builds the value as a machine of the other byte order would have written it. Each 32-bit field
// is reversed, so one channel becomes 0x01000000, while the cell names are byte strings and stay
// as they are. The tag is set to kSwappedTag, which is what tells the reader to swap.
GridStructure swappedCopy(const GridStructure& s) {
    GridStructure out = s;
    out.tag = GridStructure::kSwappedTag;
    out.GridChannels = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(s.GridChannels)));
    out.GridRows = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(s.GridRows)));
    // For example, flags 0x00081109 become 0x09110800.
    for (GridCell& cell : out.cells) cell.flags = __builtin_bswap32(cell.flags);
    return out;
}

// Keeps the run order, so a comparison with a name list checks the sequence as well as the set of
// modules.
std::vector<std::string> names(const std::vector<GridRun>& runs) {
    std::vector<std::string> out;
    for (const GridRun& r : runs) out.push_back(r.module);
    return out;
}

using Names = std::vector<std::string>;

}  // namespace

// The four modules stand side by side in row 0 although the used region is one column by four
// rows: placing by add does not look at the region, applying a value does.
TEST(GridCircuit, ModulesArePlacedFourPerRowAsTheyAreAdded) {
    Rig rig;
    // Two views of the same cells: the first has the off requests worked in, the second still
    // holds the flags as add left them.
    const GridStructure mine = rig.grid->getStructure();
    const GridStructure added = rig.grid->getCurrentStructure();
    EXPECT_EQ(cellNames(mine, 1), (Names{"SpRev1 Dist1 Phase1 Delay1"}));
    EXPECT_EQ(mine.tag, GridStructure::kTag);
    EXPECT_EQ(mine.GridChannels, 1);
    EXPECT_EQ(mine.GridRows, 4);
    // Off requests honoured, no GridB bit, input lane = column; only the first on.
    const uint32_t expectedMine[4] = {0x81109, 0x8120A, 0x8140A, 0x8180A};
    // The input lane is one bit, 0x100 shifted left by the column: 0x100, 0x200, 0x400, 0x800.
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(mine.cells[k].flags, expectedMine[k]) << k;
        // The views differ in the two lowest bits of the first cell: 0x81109 there is 0x8110A
        // here. The other three already have 0x2 set and 0x1 clear, so the expression leaves them
        // unchanged.
        EXPECT_EQ(added.cells[k].flags, (expectedMine[k] & ~0x1u) | 0x2u) << k;
        // Adding a module takes the switchable flag from it; from then on the grid's cells decide
        // whether it runs.
        EXPECT_FALSE(rig.effects[static_cast<size_t>(k)]->hasFlag(OX_AudioObject::switchable));
    }
    EXPECT_EQ(rig.grid->getDefaultStructure().cells[0].flags, 0x81109u);

    // The parameters: the circuit's (none), then Grid, GByp, GStore, M1..M4.
    EXPECT_EQ(rig.grid->getExtraParameterCount(), 7);
    // Seven is the three grid parameters plus one state meter for each of the four modules.
    // Because the total equals the extra count, the circuit contributes none of its own and "Grid"
    // has local index 0.
    EXPECT_EQ(rig.grid->getNumParameters(), 7);
    const ParamInfo* table = rig.core->getParamInfoTable();
    const ParamInfo& grid = table[rig.gridParameter(0)];
    EXPECT_STREQ(grid.shortName, "Grid");
    EXPECT_STREQ(grid.longName, "Grid Structure");
    EXPECT_EQ(grid.kind, 1284);
    EXPECT_EQ(grid.maxValue, 780.0f);
    EXPECT_EQ(grid.flags, 0x80000c0u);
    const ParamInfo& bypass = table[rig.gridParameter(1)];
    EXPECT_STREQ(bypass.shortName, "GByp");
    EXPECT_EQ(bypass.flags, 0x1008000u);
    const OX_String32* valueNames = nullptr;
    // getValueNames takes a local index, so the grid's offset is subtracted from the table index.
    ASSERT_EQ(rig.grid->getValueNames(rig.gridParameter(1) - rig.grid->getParameterOffset(), &valueNames), 2);
    EXPECT_STREQ(valueNames[1], "Bypass");
    const ParamInfo& store = table[rig.gridParameter(2)];
    EXPECT_STREQ(store.shortName, "GStore");
    EXPECT_EQ(store.maxValue, 4096.0f);
    EXPECT_EQ(store.flags2, 0x3e44u);
    // Meters follow the three grid parameters, so module k, counted from 1, sits at
    // gridParameter(2 + k); 6 is the meter of module 4.
    const ParamInfo& meter = table[rig.gridParameter(6)];
    EXPECT_STREQ(meter.shortName, "M4");
    EXPECT_STREQ(meter.longName, "Module 4 State");
    EXPECT_EQ(meter.baseKind(), ParamInfo::kMeter);
    EXPECT_EQ(meter.flags2, 0x2166u);
    // Four modules give 232 + 336 = 568 bytes before rounding. The last 8 bytes are added after
    // the rounding, so they do not take part in it.
    EXPECT_EQ(rig.grid->getInstanceStateSize(), OX_CircuitObject::roundUp16(232 + 84 * 4) + 8);
    EXPECT_EQ(rig.grid->getStaticStateSize(), 28);
}

// Each case builds a fresh grid and looks at its second module, so every expected value carries
// 0x200, the lane bit of column 1.
TEST(GridCircuit, AddTranslatesTheModulesGridModes) {
    struct Case {
        uint32_t flags;
        int32_t inputMode;
        int32_t outputMode;
        uint32_t expected;  // flags of the second cell, without off-request handling
    };
    // The cases change one thing at a time: an effect with both modes 0 gains 0x6000, input mode 2
    // gives 0x204000 in its place, and modes 4 and 4 give 0x800000 with 0x3000000. With both grid
    // flags set, 0x8 gives way to 0x4.
    const Case cases[] = {
        {0, 0, 0, 0x100A | 0x200},
        {OX_AudioObject::AudioEffect, 0, 0, 0x100A | 0x200 | 0x6000},
        {OX_AudioObject::AudioEffect, 2, 0, 0x100A | 0x200 | 0x204000},
        {OX_AudioObject::AudioEffect, 4, 4, 0x100A | 0x200 | 0x800000 | 0x3000000},
        {OX_AudioObject::AudioEffectGridA | OX_AudioObject::AudioEffectGridB, 0, 0, 0x1002 | 0x200 | 0x4},
        {0, 4, 4, 0x100A | 0x200},  // modes count for effects only
    };
    for (const Case& c : cases) {
        // The trace prints the expected flags in decimal, which is enough to tell which case
        // failed, except that the first and the last case share a value.
        SCOPED_TRACE(c.expected);
        OX_GridCircuit grid(nullptr, "Grid: Grid", 2, 0, 2, 2);
        grid.add(new LoggingEffect(nullptr, "A1: A", nullptr));  // the grid owns its modules
        grid.add(new LoggingEffect(nullptr, "B1: B", nullptr, c.flags, c.inputMode, c.outputMode));
        // No arrangement is applied in this test, so both views must still show the flags exactly
        // as add wrote them.
        EXPECT_EQ(grid.getStructure().cells[1].flags, c.expected);
        EXPECT_EQ(grid.getCurrentStructure().cells[1].flags, c.expected);
    }
}

// Two reasons to refuse a module: its layout does not suit the grid, or the grid is full. In both
// cases add returns without taking ownership, which leaves the deletion to the caller.
TEST(GridCircuit, RefusesModulesItCannotHold) {
    OX_GridCircuit grid(nullptr, "Grid: Grid", 2, 0, 4, 16);
    class Wide : public LoggingEffect {
    public:
        // Apart from its name, the 9 in this layout is all that sets the module apart from the
        // effects the grid accepts below.
        Wide() : LoggingEffect(nullptr, "Wide: Wide", nullptr) { setLayout(0, 0, 9, 0, 0); }
    };
    auto* wide = new Wide;
    grid.add(wide);
    EXPECT_EQ(grid.getEntryCount(), 0);
    // The module was refused and is still the test's to delete. Had the grid kept it, this would
    // free it twice.
    delete wide;
    // Four columns by sixteen rows give 64 cells, and this loop fills each of them: E0 to E3 in
    // row 0, E60 to E63 in row 15.
    for (int32_t k = 0; k < 64; ++k) {
        const std::string name = "E" + std::to_string(k) + ": Effect";
        grid.add(new LoggingEffect(nullptr, name.c_str(), nullptr));
    }
    // The capture has to exist before add is called, since the refusal is logged during that call.
    velorin::test::StderrPieces log;
    auto* extra = new LoggingEffect(nullptr, "E64: Effect", nullptr);
    grid.add(extra);
    EXPECT_NE(log.text().find("holds at most 64 modules, E64: Effect is refused"), std::string::npos);
    EXPECT_EQ(grid.getEntryCount(), 64);
    // The refused module gets no state meter: the count stays at the three grid parameters plus
    // 64.
    EXPECT_EQ(grid.getExtraParameterCount(), 3 + 64);
    EXPECT_TRUE(extra->hasFlag(OX_AudioObject::switchable)) << "a refused module is left as it was";
    delete extra;
    EXPECT_EQ(cellNames(grid.getStructure(), 16).back(), "E60 E61 E62 E63");
}

// The steps build on each other: each block starts from the arrangement the previous one left, so
// the order of the blocks matters.
TEST(GridCircuit, ClearAndSetCellRearrangeTheProductsGrid) {
    Rig rig;
    // Clearing does not empty the grid. Every module keeps a cell, switched off, in the order of
    // adding and within the single used column.
    rig.grid->clearCells();
    EXPECT_EQ(cellNames(rig.grid->getStructure()),
              (Names{"SpRev1 . . .", "Dist1 . . .", "Phase1 . . .", "Delay1 . . ."}));
    EXPECT_TRUE(rig.ranModules().empty());
    // The arguments are column, row, engine module index, input lane, side-chain lane and state.
    // Read as exchanges, the first call swaps Dist1 and SpRev1 and the third swaps Delay1 and
    // Phase1; the second and fourth find their module already in place.
    rig.grid->setCell(0, 0, rig.indexOf(kDist), 0, 0, 0);
    rig.grid->setCell(0, 1, rig.indexOf(kSpRev), 0, 0, 0);
    rig.grid->setCell(0, 2, rig.indexOf(kDelay), 0, 0, 0);
    rig.grid->setCell(0, 3, rig.indexOf(kPhase), 0, 0, 0);
    const GridStructure s = rig.grid->getStructure();
    EXPECT_EQ(cellNames(s), (Names{"Dist1 . . .", "SpRev1 . . .", "Delay1 . . .", "Phase1 . . ."}));
    // State 0 moves a module without switching it on, and input lane 0 is stored as the lane bit
    // kInputLane0, not as a zero field.
    for (int32_t r = 0; r < 4; ++r) {
        EXPECT_EQ(s.at(r, 0).flags & GridStructure::kOn, 0u) << r;
        EXPECT_EQ(s.at(r, 0).flags & GridStructure::kInputLaneMask, GridStructure::kInputLane0) << r;
    }
    EXPECT_TRUE(rig.ranModules().empty());

    // Switched on by the script method's state 1: runs, reset first.
    const int32_t resets = rig.effects[kSpRev]->resets;
    rig.grid->setCell(0, 1, rig.indexOf(kSpRev), 0, 0, 1);
    const std::vector<GridRun> runs = rig.render();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].module, "SpRev1");
    EXPECT_EQ(runs[0].input, 0);
    EXPECT_EQ(runs[0].output, 0);
    // One reset for the change from off to on. The count was taken before the switch, so resets
    // from building the rig do not matter.
    EXPECT_EQ(rig.effects[kSpRev]->resets, resets + 1);
    EXPECT_EQ(rig.grid->getModuleState(kSpRev), 1.0f);
    EXPECT_EQ(rig.grid->getModuleState(kDist), 0.0f);
    EXPECT_EQ(rig.ranModules(), Names{"SpRev1"});
    EXPECT_EQ(rig.effects[kSpRev]->resets, resets + 1) << "a module that stays on is not reset again";

    // All four on: row-major order, each adding one to lane 0.
    for (int32_t r = 0; r < 4; ++r) rig.grid->setCellOn(r, 0, true);
    // The order is that of the rows in the rearranged grid, not the order in which the modules
    // were added.
    EXPECT_EQ(names(rig.render(0.5f)), (Names{"Dist1", "SpRev1", "Delay1", "Phase1"}));
    // The input of 0.5 plus one from each of the four modules makes 4.5.
    EXPECT_EQ(rig.globals->channelWorkBuffers[0], 4.5f);
    // Channels lie 64 samples apart, so this is the last sample of the second channel: the whole
    // stereo lane is processed, not just its start.
    EXPECT_EQ(rig.globals->channelWorkBuffers[64 + 63], 4.5f);

    // Targets outside the used region switch the module off where it is.
    const struct {
        int32_t column, row, inputLane, sideChainLane;
    } invalid[] = {{1, 0, 0, 0}, {0, 4, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 2}, {-1, 0, 0, 0}};
    // The used region is one column by four rows with one lane. The entries break, in turn, the
    // column, the row above and below its range, the input lane, the side-chain lane and the
    // column below zero.
    for (const auto& t : invalid) {
        // The module is switched on again for each case, otherwise the check for off would already
        // hold from the case before.
        rig.grid->setCellOn(0, 0, true);
        rig.grid->setCell(t.column, t.row, rig.indexOf(kDist), t.inputLane, t.sideChainLane, 1);
        EXPECT_EQ(cellNames(rig.grid->getStructure())[0], "Dist1 . . .");
        EXPECT_EQ(rig.grid->getStructure().at(0, 0).flags & GridStructure::kOn, 0u);
    }
    // An unknown module index changes nothing.
    const GridStructure before = rig.grid->getStructure();
    rig.grid->setCell(0, 0, 9999, 0, 0, 1);
    const GridStructure after = rig.grid->getStructure();
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

// Two lanes of two channels each: column 0 writes channel 0 onward, column 1 writes channel 2
// onward. A cell's input lane may differ from its column, which is how a signal crosses from one
// lane to the other.
TEST(GridCircuit, LanesChooseChannelsAndSideChains) {
    gridtest::GridRig<OX_ParaMan> rig({"SpRev1: Spring Reverb", "Dist1: Distortion", "Phase1: Phaser"}, 2, 2);
    GridStructure s = rig.grid->getStructure();
    // reset empties the cells and sets the used region, so the names and flags below are the whole
    // arrangement.
    s.reset(2, 2);
    s.at(0, 0).setName("SpRev1");
    s.at(0, 0).flags = GridStructure::kOn | GridStructure::kInputLane0;
    s.at(0, 1).setName("Dist1");
    s.at(0, 1).flags = GridStructure::kOn | GridStructure::kInputLane0;           // lane 0 into lane 1
    s.at(1, 1).setName("Phase1");
    // The shift by 3 asks for lane 3, while two columns provide lanes 0 and 1.
    s.at(1, 1).flags = GridStructure::kOn | (GridStructure::kInputLane0 << 3);  // beyond the lanes in use
    setGrid(rig, s);
    const std::vector<GridRun> runs = rig.render(0.0f);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].module, "SpRev1");
    EXPECT_EQ(runs[1].module, "Dist1");
    EXPECT_EQ(runs[1].input, 0);
    EXPECT_EQ(runs[1].output, 2);
    EXPECT_EQ(runs[2].module, "Phase1");
    EXPECT_EQ(runs[2].input, 2) << "an input beyond the last lane in use reads its own lane";
    EXPECT_EQ(runs[2].output, 2);
    EXPECT_EQ(rig.globals->channelWorkBuffers[0], 1.0f);
    // SpRev1 raises lane 0 from 0 to 1, Dist1 reads that 1 and writes 2 into lane 1, and Phase1
    // reads its own lane and makes it 3.
    EXPECT_EQ(rig.globals->channelWorkBuffers[64 * 2], 3.0f);

    // Two lane bits are no lane: lane 0.
    s.at(1, 1).flags = GridStructure::kOn | 0x300;
    setGrid(rig, s);
    // The stored flags are corrected too, so a value read back names one lane and gives the same
    // result when applied again.
    EXPECT_EQ(rig.grid->getStructure().at(1, 1).flags & GridStructure::kInputLaneMask, GridStructure::kInputLane0);
    EXPECT_EQ(rig.render()[2].input, 0);
}

// Side chains are checked on a rig of its own, because the two effects need different side-chain
// modes: the first has input mode 0, the second input mode 2.
TEST(GridCircuit, SideChainLanesReachTheModule) {
    OX_GridCircuit* grid = nullptr;
    // Declared before the engine so that it is destroyed after it; the modules are given its
    // address.
    std::vector<GridRun> runs;
    enginetest::TestEngine engine(8, 0);
    auto* core = new enginetest::TestParamCore(&engine);
    engine.setParameterCore(core);
    grid = new OX_GridCircuit(&engine, "FXGrid: FXGrid", 2, 0, 2, 2);
    engine.buildMainCircuit(grid);
    auto* lane = new LoggingEffect(&engine, "Side1: Side", &runs, OX_AudioObject::AudioEffect, 0, 0);
    auto* mode2 = new LoggingEffect(&engine, "Side2: Side", &runs, OX_AudioObject::AudioEffect, 2, 0);
    grid->add(lane);
    grid->add(mode2);
    engine.layoutObjectTree();
    core->build();
    GridStructure s = grid->getStructure();
    // Side-chain lane 1 starts at channel 2, the number expected in the module below.
    s.at(0, 0).flags = GridStructure::kOn | GridStructure::kInputLane0 | (GridStructure::kSideChainLane0 << 1);
    s.at(0, 1).flags = GridStructure::kOn | GridStructure::kInputLane0 | 0xC000;  // two lanes: lane 0
    // The grid's own parameters come after those of the circuit, so total minus extra is the local
    // index of "Grid".
    int32_t local = grid->getNumParameters() - grid->getExtraParameterCount();
    grid->setParameterComplex(&local, &s, sizeof s);
    // No chunk is rendered here, so the test takes the arrangement itself; the modules are told
    // their side-chain channel in that step.
    grid->takePendingArrangement();
    EXPECT_EQ(lane->sideChain, 2);
    EXPECT_EQ(mode2->sideChain, 0);
    const GridStructure applied = grid->getStructure();
    // The flags written above carry neither of these two bits. Applying the value sets them again
    // from each module's own input mode, so a value cannot give a module a mode it does not have.
    EXPECT_EQ(applied.at(0, 0).flags & (GridStructure::kSideChainFromLane | GridStructure::kSideChainMode2),
              GridStructure::kSideChainFromLane);
    EXPECT_EQ(applied.at(0, 1).flags & (GridStructure::kSideChainFromLane | GridStructure::kSideChainMode2),
              GridStructure::kSideChainMode2);
    EXPECT_EQ(applied.at(0, 1).flags & GridStructure::kSideChainLaneMask, GridStructure::kSideChainLane0);
}

// The same arrangement goes in once in native order and once swapped, and the results must match
// byte for byte. Swapping twice or not at all would spoil the region sizes and the flags.
TEST(GridCircuit, AByteSwappedStructureIsReadOnce) {
    Rig rig;
    GridStructure s = rig.grid->getStructure();
    s.at(0, 0).flags |= GridStructure::kOn;
    // Column 1 lies beyond the one used column, so Dist1 is moved in and must not run, although
    // its cell asks for it.
    s.at(0, 1).flags |= GridStructure::kOn;  // outside the used region: moved in, off
    Rig reference;
    setGrid(reference, s);
    setGrid(rig, swappedCopy(s));
    const GridStructure got = rig.grid->getStructure();
    const GridStructure want = reference.grid->getStructure();
    EXPECT_EQ(got.tag, GridStructure::kTag);
    EXPECT_EQ(got.GridChannels, 1);
    EXPECT_EQ(got.GridRows, 4);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
    EXPECT_EQ(rig.ranModules(), Names{"SpRev1"});

    // Written at the pointer and announced as a change (the other writers'
    // way): the same, swapped once.
    Rig pointerRig;
    // The circuit's own calls take local indices, unlike the setter of the parameter core.
    int32_t local = pointerRig.gridParameter(0) - pointerRig.grid->getParameterOffset();
    const GridStructure swapped = swappedCopy(s);
    // Writing through the pointer passes by the setter, so the swap has to happen in
    // parameterChanged.
    std::memcpy(pointerRig.grid->getParameterPointer(local), &swapped, sizeof swapped);
    float value = 0.0f;
    pointerRig.grid->parameterChanged(&local, &value, nullptr);
    const GridStructure viaPointer = pointerRig.grid->getStructure();
    EXPECT_EQ(std::memcmp(&viaPointer, &want, sizeof want), 0);
    // The buffer itself must be back in native order with the native tag; if it kept the swapped
    // tag, the next reading would swap it once more.
    EXPECT_EQ(std::memcmp(pointerRig.grid->getParameterPointer(local), &want, sizeof want), 0);
}

// The first cell that names a module wins. The second Dist1 and the unknown name leave free cells,
// and SpRev1, Phase1 and Delay1 fill rows 1 to 3 in the order of adding.
TEST(GridCircuit, DuplicatesAndUnknownNamesAreRemoved) {
    Rig rig;
    GridStructure s = rig.grid->getStructure();
    s.reset(1, 4);
    s.at(0, 0).setName("Dist1");
    s.at(0, 0).flags = GridStructure::kOn | GridStructure::kInputLane0;
    s.at(1, 0).setName("Dist1");
    s.at(1, 0).flags = GridStructure::kOn | GridStructure::kInputLane0;
    s.at(2, 0).setName("Nope1");
    s.at(2, 0).flags = GridStructure::kOn | GridStructure::kInputLane0;
    velorin::test::StderrPieces log;
    setGrid(rig, s);
    EXPECT_NE(log.text().find("ALERT! OX_GridCircuit::setShortNamesToCurrent() can not find Nope1"), std::string::npos);
    // The modules the value does not name fill the free cells of the used region, off.
    EXPECT_EQ(cellNames(rig.grid->getStructure()),
              (Names{"Dist1 . . .", "SpRev1 . . .", "Phase1 . . .", "Delay1 . . ."}));
    // The two removed cells were on, but their state does not pass to the modules that take their
    // places.
    EXPECT_EQ(rig.ranModules(), Names{"Dist1"});
}

// What counts is the state after the whole value is applied: a module that was on at some point in
// between must neither run nor report itself as on.
TEST(GridCircuit, CellsThatEndUpOffDoNotRun) {
    Rig rig;
    GridStructure s = rig.grid->getStructure();
    s.reset(1, 4);
    // On with an off request: the request wins in this very apply.
    s.at(0, 0).setName("SpRev1");
    s.at(0, 0).flags = GridStructure::kOn | GridStructure::kOffRequest | GridStructure::kInputLane0;
    // On outside the used region: switched off with a warning and moved in.
    s.at(2, 3).setName("Dist1");
    s.at(2, 3).flags = GridStructure::kOn | GridStructure::kInputLane0;
    s.at(1, 0).setName("Phase1");
    s.at(1, 0).flags = GridStructure::kOn | GridStructure::kInputLane0;
    velorin::test::StderrPieces log;
    setGrid(rig, s);
    EXPECT_NE(log.text().find("Dist1 was active outside the used region"), std::string::npos);
    const GridStructure got = rig.grid->getStructure();
    // Unnamed modules are placed first, then the stray cell moves in.
    EXPECT_EQ(cellNames(got), (Names{"SpRev1 . . .", "Phase1 . . .", "Delay1 . . .", "Dist1 . . ."}));
    // The off request is used up: both bits are clear afterwards, so it cannot switch the module
    // off again when the value is next applied.
    EXPECT_EQ(got.at(0, 0).flags & (GridStructure::kOn | GridStructure::kOffRequest), 0u);
    EXPECT_EQ(got.at(3, 0).flags & GridStructure::kOn, 0u);
    EXPECT_EQ(rig.ranModules(), Names{"Phase1"});
    EXPECT_EQ(rig.grid->getModuleState(kDist), 0.0f);
    EXPECT_EQ(rig.grid->getModuleState(kPhase), 1.0f);
}

// The bypass leaves the cells alone: which modules are on is kept, so clearing it brings back the
// arrangement as it then stands.
TEST(GridCircuit, BypassStopsEveryModuleAtTheNextChunk) {
    Rig rig;
    for (int32_t r = 0; r < 4; ++r) rig.grid->setCellOn(r, 0, true);
    EXPECT_EQ(rig.ranModules().size(), 4u);
    rig.engine.setParameterValue(rig.gridParameter(1), false, 1.0f);
    EXPECT_TRUE(rig.render(0.25f).empty());
    EXPECT_EQ(rig.globals->channelWorkBuffers[5], 0.25f) << "the grid's channels keep what was in them";
    // A rearrangement while bypassed is still taken.
    rig.grid->setCellOn(1, 0, false);
    // The render must take the waiting arrangement even though it runs no module, otherwise the
    // change would still be pending when the bypass ends.
    rig.render();
    EXPECT_FALSE(rig.grid->hasPendingArrangement());
    rig.engine.setParameterValue(rig.gridParameter(1), false, 0.0f);
    // Four modules were on and one was switched off during the bypass.
    EXPECT_EQ(rig.ranModules().size(), 3u);
}

// The stored value must already be in its final form: applying it to a new grid gives the same
// arrangement, the same running modules and the same bytes again.
TEST(GridCircuit, TheValueRoundTripsThroughTheParameter) {
    Rig rig;
    rig.grid->clearCells();
    rig.grid->setCell(0, 0, rig.indexOf(kDelay), 0, 0, 1);
    // After the first call Dist1 is in row 1; this one moves it to row 2, so it runs after Delay1
    // in row 0.
    rig.grid->setCell(0, 2, rig.indexOf(kDist), 0, 0, 1);
    const auto* stored = static_cast<const uint8_t*>(rig.engine.getParameterValueComplex(rig.gridParameter(0)));
    ASSERT_NE(stored, nullptr);
    // The pointer leads into the engine's own storage, so the bytes are copied out before they
    // serve as the patch.
    const std::vector<uint8_t> value(stored, stored + GridStructure::kBytes);

    // What a patch keeps, read into a fresh engine.
    Rig other;
    other.core->setParameterValueComplex(other.gridParameter(0), value.data(), static_cast<int32_t>(value.size()));
    const GridStructure a = rig.grid->getStructure();
    const GridStructure b = other.grid->getStructure();
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    EXPECT_EQ(rig.ranModules(), other.ranModules());
    EXPECT_EQ(other.ranModules(), (Names{"Delay1", "Dist1"}));
    EXPECT_EQ(std::memcmp(other.engine.getParameterValueComplex(other.gridParameter(0)), value.data(), value.size()), 0);

    // A patch without "Grid": the default arrangement with cell (0, 0) off.
    const int32_t local = other.gridParameter(0) - other.grid->getParameterOffset();
    // A true result means the parameter was given its starting value here; "Grid" and "GStore"
    // answer true, the plain "GByp" below answers false.
    EXPECT_TRUE(other.grid->initComplexParameter(local));
    EXPECT_EQ(cellNames(other.grid->getStructure()),
              (Names{"SpRev1 . . .", "Dist1 . . .", "Phase1 . . .", "Delay1 . . ."}));
    // The first cell is the one that is on in the default arrangement, so with it off nothing
    // runs.
    EXPECT_TRUE(other.ranModules().empty());
    // Without "GStore": the store is cleared.
    auto* store = static_cast<uint8_t*>(other.grid->getParameterPointer(local + 2));
    // A pattern without zero bytes, so that each byte the clearing misses shows up in the loop
    // below.
    std::memset(store, 0x5A, OX_GridCircuit::kGroupStoreBytes);
    EXPECT_TRUE(other.grid->initComplexParameter(local + 2));
    for (int32_t i = 0; i < OX_GridCircuit::kGroupStoreBytes; ++i) ASSERT_EQ(store[i], 0) << i;
    EXPECT_FALSE(other.grid->initComplexParameter(local + 1));
}

// Filt1 and Filt2 stand next to each other and stay unmarked, while Osc1 and Mix1 have no such
// partner and carry the mark.
TEST(GridCircuit, AnUnpairedFirstModuleIsMarked) {
    gridtest::GridRig<OX_ParaMan> rig({"Osc1: Osc 1", "Filt1: Filter 1", "Filt2: Filter 2", "Mix1: Mix"}, 4, 1);
    rig.grid->applyStructure();
    const GridStructure s = rig.grid->getStructure();
    EXPECT_EQ(cellNames(s, 1), (Names{"Osc1 Filt1 Filt2 Mix1"}));
    EXPECT_NE(s.at(0, 0).flags & GridStructure::kUnpaired, 0u);
    EXPECT_EQ(s.at(0, 1).flags & GridStructure::kUnpaired, 0u);
    EXPECT_EQ(s.at(0, 2).flags & GridStructure::kUnpaired, 0u);
    EXPECT_NE(s.at(0, 3).flags & GridStructure::kUnpaired, 0u);
    rig.grid->setCellOn(0, 1, true);
    // Switching another cell on applies the structure again, and the mark has to survive that or
    // be set anew.
    EXPECT_NE(rig.grid->getStructure().at(0, 0).flags & GridStructure::kUnpaired, 0u) << "after every apply";
}

// --- script methods -------------------------------------------------------------------

namespace {

// The script binding of the engine's modules, as far as methods need it.
class EngineBinding : public OX_ParamBinding {
public:
    // The engine is held by plain pointer and not owned, so it must outlive the binding.
    explicit EngineBinding(OX_AudioMan* engine) : engine(engine) {}
    int getNumModules() override { return engine->getNumModules(); }
    int findModuleIndex(const char* name) override { return engine->findModuleIndex(name); }
    const char* getModuleName(int module) override {
        const OX_ModuleTableEntry* entry = engine->getModuleTableEntry(module);
        // An unknown index yields an empty string, so callers can compare the name without
        // checking for null.
        return entry ? entry->shortId : "";
    }
    bool isModuleEnabled(int) override { return true; }
    // Module indices double as object ids in this binding; createObjectMethod passes the same
    // number on to getScriptMethod.
    int getModuleObjectId(int module) override { return module; }
    int getModuleParameterOffset(int) override { return 0; }
    // With no parameters reported, a name such as FXGrid.clear can resolve to nothing but an
    // object method.
    int countModuleParameters(int) override { return 0; }
    int getNumParameters() override { return 0; }
    int findParameterIndex(int, const char*) override { return -1; }
    bool getParamDesc(int, OX_ScriptParamDesc&) override { return false; }
    float getParameterValue(int) override { return 0.0f; }
    void setParameterValue(int, float) override {}
    OX_AudioObjectMethod* createObjectMethod(int module, const char* name, int) override {
        OX_AudioObject* object = engine->getModuleObject(module);
        OX_String32 parts[1] = {};
        OX_STD::Strcpy32(parts[0], name);
        OXM_ObjectAccessor* accessor = object ? object->getScriptMethod(parts, 1, module) : nullptr;
        auto* method = dynamic_cast<OX_AudioObjectMethod*>(accessor);
        // getScriptMethod hands over ownership. An accessor of another type is of no use to the
        // caller and is deleted here; a method is passed on with its ownership.
        if (!method) delete accessor;
        return method;
    }

    OX_AudioMan* engine;
};

}  // namespace

TEST(GridCircuit, ScriptMethodsSetCellAndClear) {
    Rig rig;
    OX_String32 parts[2] = {"setCell", "x"};
    // The count decides, not the array: with zero parts the answer is null even though the first
    // entry names a real method.
    std::unique_ptr<OXM_ObjectAccessor> none(rig.grid->getScriptMethod(parts, 0, 0));
    EXPECT_EQ(none, nullptr);
    OX_String32 other[1] = {"explode"};
    EXPECT_EQ(std::unique_ptr<OXM_ObjectAccessor>(rig.grid->getScriptMethod(other, 1, 0)), nullptr);

    // The second part, "x", is ignored; the first one alone selects the method.
    std::unique_ptr<OXM_ObjectAccessor> accessor(rig.grid->getScriptMethod(parts, 2, rig.grid->getObjectId()));
    auto* setCell = dynamic_cast<GridSetCell*>(accessor.get());
    ASSERT_NE(setCell, nullptr);
    // Six letters for five arguments: the first stands for the result. That fits clear, which
    // takes no arguments and has a single letter.
    EXPECT_STREQ(setCell->signature, "IIIIII");
    EXPECT_EQ(setCell->moduleCount, 1);
    OX_String32 clearName[1] = {"clear"};
    std::unique_ptr<OXM_ObjectAccessor> clearAccessor(rig.grid->getScriptMethod(clearName, 1, 0));
    auto* clear = dynamic_cast<GridClearCells*>(clearAccessor.get());
    ASSERT_NE(clear, nullptr);
    EXPECT_STREQ(clear->signature, "I");

    EXPECT_EQ(clear->getInt(nullptr), 1);
    EXPECT_TRUE(rig.ranModules().empty());
    // Column, row, module index, input lane and side-chain lane. There is no state argument,
    // unlike the grid's own setCell.
    const int32_t args[5] = {0, 2, rig.indexOf(kPhase), 0, 0};
    for (int32_t i = 0; i < 5; ++i) setCell->args[i].i = args[i];
    EXPECT_EQ(setCell->getInt(nullptr), 1);
    EXPECT_EQ(cellNames(rig.grid->getStructure())[2], "Phase1 . . .");
    EXPECT_EQ(rig.ranModules(), Names{"Phase1"}) << "the method switches the module on";
    EXPECT_EQ(setCell->getFloat(nullptr), 0.0f);
    // Had the float call cleared the grid, Phase1 would no longer run in the check that follows.
    EXPECT_EQ(clear->getFloat(nullptr), 0.0f);
    EXPECT_EQ(rig.ranModules(), Names{"Phase1"}) << "float calls do nothing";
}

// The whole path from script text to render: the compiler finds FXGrid through the keywords and
// the binding, and the compiled calls reach the grid's two methods.
TEST(GridCircuit, APatchScriptRearrangesTheGrid) {
    Rig rig;
    EngineBinding binding(&rig.engine);
    ParamKeyWords keywords(&binding);
    OX_MachineCompiler machine(&keywords, OX_Script::kLogErrors);
    // After the clear, SpRev1 moves from row 0 to row 3 and Delay1 from row 3 to row 0; Dist1 and
    // Phase1 keep rows 1 and 2, still off.
    const std::string script = "?int a = FXGrid.clear(); int b = FXGrid.setCell(0, 3, " +
                               std::to_string(rig.indexOf(kSpRev)) + ", 0, 0); int c = FXGrid.setCell(0, 0, " +
                               std::to_string(rig.indexOf(kDelay)) + ", 0, 0); ?>";
    machine.compileAndRun(script.c_str(), 1);
    ASSERT_EQ(machine.lastError().code, 0);
    EXPECT_EQ(machine.intByName("b"), 1);
    EXPECT_EQ(cellNames(rig.grid->getStructure()),
              (Names{"Delay1 . . .", "Dist1 . . .", "Phase1 . . .", "SpRev1 . . ."}));
    // Row order again: Delay1 runs first although the script placed SpRev1 before it.
    EXPECT_EQ(rig.ranModules(), (Names{"Delay1", "SpRev1"}));
}

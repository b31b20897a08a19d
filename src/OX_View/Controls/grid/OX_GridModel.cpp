/*
 * Decodes a cell's 32-bit flag word into input and output counts and source lanes, finds the cell
 * that feeds an input, and edits cells in a blob the caller owns. Nothing is kept between calls:
 * the blob and the flag words are the sole state. The source search rests on the cell state and
 * output count decoded here, and the text description prints the same decoding. The edits keep
 * each lane mask they write one-hot, because the decoding reads any other mask as no lane.
 */
#include "OX_View/Controls/grid/OX_GridModel.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <fmt/format.h>

namespace OX_GridModel {

// The tests run in order of precedence: no input beats two inputs, which beats four; a word with
// none of these bits has one input.
int32_t numInputs(uint32_t flags) {
    if (flags & OX_Grid_NoInput) return 0;
    if (flags & OX_Grid_TwoInputs) return 2;
    if (flags & OX_Grid_FourInputs) return 4;
    return 1;
}

int32_t numOutputs(uint32_t flags) {
    if (flags & OX_Grid_NoOutput) return 0;
    // The field holds the count minus one, so 0x3000000 gives 3 + 1 = 4 outputs and a clear field
    // gives 1.
    return static_cast<int32_t>((flags >> OX_Grid_NumOutputsBit) & 3u) + 1;
}

int32_t laneOfMask(uint32_t mask) {
    switch (mask) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        case 8: return 3;
        default: return -1;
    }
}

// The shift brings the mask 0xF00 down to bits 0..3: lane bits 0x400 become 4, which is lane 2.
int32_t mainInputLane(uint32_t flags) { return laneOfMask((flags & OX_Grid_InputLaneMask) >> 8); }
int32_t sideChainLane(uint32_t flags) { return laneOfMask((flags & OX_Grid_SideChainLaneMask) >> 14); }

int32_t inputSourceLane(uint32_t flags, int32_t input) {
    if (flags & OX_Grid_FourInputs) return input;
    if (input == 1) return sideChainLane(flags);
    return mainInputLane(flags);
}

namespace {
// True exactly when numInputs would answer 4, so a word that also carries a stronger bit is not
// treated as following its own lanes.
bool fourInputsOnly(uint32_t flags) {
    return (flags & OX_Grid_FourInputs) && !(flags & (OX_Grid_TwoInputs | OX_Grid_NoInput));
}
}  // namespace

bool inputFollowsOwnLane(uint32_t flags, int32_t input) {
    if (fourInputsOnly(flags)) return true;
    if (input == 0) return (flags & OX_Grid_InputSame) != 0;
    if (input == 1) return (flags & OX_Grid_SideChainSame) != 0;
    return false;
}

// Read as signed, so an empty name and a first byte of 0x80 or above both mean that the cell holds
// no module.
bool holdsModule(const GridObject& cell) { return static_cast<signed char>(cell.name[0]) > 0; }

CellState stateOf(const GridObject& cell) {
    // Hidden wins over active: a hidden cell counts as empty even if its active bit is set.
    if (!holdsModule(cell) || (cell.flags & OX_Grid_Hidden)) return CellState::Empty;
    return (cell.flags & OX_Grid_Active) ? CellState::Active : CellState::Off;
}

std::optional<Source> findSource(const GridStructure& grid, int32_t lanes, Coord cell, int32_t lane,
                                 bool effectGrid) {
    lanes = std::clamp(lanes, 0, GridStructure::kMaxLanes);
    // A four-output cell serves any lane through the output of that number; a one-output cell
    // serves just its own column. Cells with two or three outputs never match.
    const auto qualifies = [&](int32_t r, int32_t c) -> std::optional<Source> {
        if (r < 0 || r >= GridStructure::kMaxRows) return std::nullopt;
        const GridObject& candidate = grid.at(r, c);
        if (stateOf(candidate) != CellState::Active) return std::nullopt;
        const int32_t outputs = numOutputs(candidate.flags);
        if (outputs == 4 && lane >= 0) return Source{{r, c}, lane};
        if (outputs == 1 && c == lane) return Source{{r, c}, 0};
        return std::nullopt;
    };
    // A lane left of the cell may be fed from the cell's own row, so the search starts there, just
    // left of the cell. For a cell at row 2, column 3, lane 1 starts at row 2, column 2, while
    // lane 3 starts in row 1.
    int32_t row = cell.row;
    int32_t lastLane = lanes - 1;
    if (lane >= cell.column) {
        row = cell.row - 1;
    } else {
        lastLane = std::min(cell.column - 1, lanes - 1);
    }
    row = std::min(row, GridStructure::kMaxRows - 1);
    // Only the first row can be cut short; the loop step sets lastLane back to the full width for
    // the rows above.
    for (; row >= 0; --row, lastLane = lanes - 1)
        for (int32_t c = lastLane; c >= 0; --c)
            if (auto s = qualifies(row, c)) return s;
    if (effectGrid && lane >= 0 && lane < GridStructure::kMaxLanes) return Source{{-1, lane}, 0};
    return std::nullopt;
}

void chooseMainInputLane(GridObject& cell, int32_t lane) {
    // The old lane bits go first: two set bits would make laneOfMask answer -1 and leave the input
    // without a source. Lane 2 sets 0x400.
    cell.flags &= ~(OX_Grid_InputLaneMask | OX_Grid_InputSame);
    cell.flags |= 0x100u << lane;
}

void chooseMainInputSame(GridObject& cell, int32_t ownLane) {
    cell.flags &= ~OX_Grid_InputLaneMask;
    // The lane is stored next to the flag because mainInputLane reads the lane bits alone; the
    // flag lets applyInputSame rewrite them after a move.
    cell.flags |= OX_Grid_InputSame | (0x100u << ownLane);
}

void chooseSideChainLane(GridObject& cell, int32_t lane) {
    cell.flags &= ~(OX_Grid_SideChainLaneMask | OX_Grid_SideChainSame);
    cell.flags |= 0x4000u << lane;
}

void chooseSideChainSame(GridObject& cell, int32_t ownLane) {
    cell.flags &= ~OX_Grid_SideChainLaneMask;
    cell.flags |= OX_Grid_SideChainSame | (0x4000u << ownLane);
}

void applyInputSame(GridObject& cell, int32_t lane) {
    // The range check also protects the flags: 0x100 shifted by 4 would land on 0x1000, the
    // InputSame bit itself.
    if (!(cell.flags & OX_Grid_InputSame) || lane < 0 || lane >= GridStructure::kMaxLanes) return;
    cell.flags = (cell.flags & ~OX_Grid_InputLaneMask) | (0x100u << lane);
}

Coord installModule(GridStructure& grid, int32_t lanes, int32_t rows, Coord target, int32_t from) {
    rows = std::clamp(rows, 1, GridStructure::kMaxRows);
    lanes = std::clamp(lanes, 1, GridStructure::kMaxLanes);
    target.row = std::clamp(target.row, 0, rows - 1);
    target.column = std::clamp(target.column, 0, lanes - 1);
    if (from < 0 || from >= GridStructure::kCells) return target;
    // Copied before the swap, which overwrites the source cell. This order also works when source
    // and target are the same cell.
    GridObject module = grid.cells[from];
    module.flags = (module.flags & ~(OX_Grid_Active | OX_Grid_Hidden | OX_Grid_InputLaneMask)) | OX_Grid_Active |
                   (0x100u << target.column);
    GridObject& destination = grid.at(target.row, target.column);
    grid.cells[from] = destination;
    destination = module;
    return target;
}

void moveCell(GridStructure& grid, int32_t lanes, Coord origin, Coord release) {
    if (!origin.isSet() || !release.isSet()) return;
    if (origin.row >= GridStructure::kMaxRows || release.row >= GridStructure::kMaxRows ||
        origin.column >= GridStructure::kMaxLanes || release.column >= GridStructure::kMaxLanes)
        return;
    if (lanes >= 2) {
        std::swap(grid.at(origin.row, origin.column), grid.at(release.row, release.column));
        // Both cells changed place: each keeps a main input on its own lane.
        applyInputSame(grid.at(origin.row, origin.column), origin.column);
    } else {
        // Kept aside because the first step of either loop overwrites the origin. Moving row 1 to
        // row 3 puts row 2 into 1, row 3 into 2, then this copy into 3.
        const GridObject taken = grid.at(origin.row, 0);
        if (origin.row < release.row)
            for (int32_t r = origin.row; r < release.row; ++r) grid.at(r, 0) = grid.at(r + 1, 0);
        else
            for (int32_t r = origin.row; r > release.row; --r) grid.at(r, 0) = grid.at(r - 1, 0);
        grid.at(release.row, 0) = taken;
        // The single-lane move works in column 0, so the lane update below must address that
        // column too.
        release.column = 0;
    }
    applyInputSame(grid.at(release.row, release.column), release.column);
}

std::string routingDescription(const GridObject& cell, const void* address) {
    static constexpr const char* kNames[] = {"OX_Grid_Active",  "OX_Grid_Hidden",   "OX_Grid_Generator",
                                             "OX_Grid_Add",     "OX_Grid_NoInput",  "OX_Grid_NoOutput",
                                             "OX_Grid_MultiChannelIn"};
    const uint32_t flags = cell.flags;
    const int32_t inputs = numInputs(flags);
    std::string text = fmt::format("'{}' ({}): Inputs: {} Outputs: {} Sidechain: {}\n",
                                   std::string(cell.name, strnlen(cell.name, sizeof cell.name)), address, inputs,
                                   numOutputs(flags), (flags & OX_Grid_SideChain) != 0);
    for (int32_t k = 0; k < inputs; ++k)
        text += fmt::format("input #{} -> {}{}\n", k, inputSourceLane(flags, k),
                            inputFollowsOwnLane(flags, k) ? " (Same)" : "");
    if (flags & OX_Grid_SideChain)
        text += fmt::format("side chain -> {}{}\n", sideChainLane(flags),
                            fourInputsOnly(flags) || (flags & OX_Grid_SideChainSame) ? " (Same)" : "");
    text += fmt::format("Flags[{}]: ", flags);
    // Bits 0..21, then 23, 24 and 25.
    for (int32_t bit = 0; bit <= 25; ++bit) {
        if (bit == 22) continue;
        const uint32_t value = 1u << bit;
        if (!(flags & value)) continue;
        text += fmt::format("{}:{} ", value, bit < 7 ? kNames[bit] : "");
    }
    return text;
}

int32_t findCellByName(const GridStructure& grid, const char* name) {
    if (!name || !*name) return -1;
    // Hidden cells are searched as well, since holdsModule looks at the name alone. With duplicate
    // names the lowest index wins.
    for (int32_t i = 0; i < GridStructure::kCells; ++i)
        if (holdsModule(grid.cells[i]) && grid.cells[i].hasName(name)) return i;
    return -1;
}

}  // namespace OX_GridModel

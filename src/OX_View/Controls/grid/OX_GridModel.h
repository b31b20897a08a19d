#pragma once
// The editor's reading of the module grid blob (GridStructure, defined once
// by the engine): what the cell flags mean for drawing and routing, where
// each input of a cell takes its signal from, and the edits the grid control
// applies to its copy of the blob before it writes the whole blob back.
//
// Everything here is pure: no control, no view manager, no engine. The grid
// control (OX_View_Grid) adds racks, selection and the write-back around it.
//
// The editor names some flag bits differently from the engine's grid circuit
// (bit 0x2 hides a module from the patch; bit 0x1000 keeps the main input on
// the cell's own lane): both read the same 32-bit word.
//
// Threads: [main thread] (plain functions over a caller-owned blob).
#include <cstdint>
#include <optional>
#include <string>

#include "OrvexFrame/engine/GridStructure.h"

using GridObject = GridCell;

enum OX_GridFlag : uint32_t {
    OX_Grid_Active = 0x1,
    OX_Grid_Hidden = 0x2,
    OX_Grid_Generator = 0x4,
    OX_Grid_Add = 0x8,
    OX_Grid_NoInput = 0x10,
    OX_Grid_NoOutput = 0x20,
    OX_Grid_MultiChannelIn = 0x40,
    OX_Grid_InputLaneMask = 0xF00,
    OX_Grid_InputSame = 0x1000,
    OX_Grid_SideChain = 0x2000,
    OX_Grid_SideChainLaneMask = 0x3C000,
    OX_Grid_SideChainSame = 0x40000,
    OX_Grid_ClickToggles = 0x80000,
    OX_Grid_LaneSuffix = 0x100000,
    OX_Grid_TwoInputs = 0x200000,
    OX_Grid_FourInputs = 0x800000,
};
// Position of the two-bit "outputs minus one" field.
constexpr int32_t OX_Grid_NumOutputsBit = 24;

namespace OX_GridModel {

using Coord = GridStructure::ModuleCoord;

enum class CellState { Empty, Active, Off };

// A cell feeding an input: its address (row -1 for a lane-input terminal)
// and which of its outputs is used.
struct Source {
    Coord at;
    int32_t output = 0;
};

int32_t numInputs(uint32_t flags);
int32_t numOutputs(uint32_t flags);
// The lane of a one-hot four-bit mask; -1 for no bit or several bits.
int32_t laneOfMask(uint32_t mask);
int32_t mainInputLane(uint32_t flags);
int32_t sideChainLane(uint32_t flags);
// The lane input k reads from (four-input cells read lane k; input 1 of a
// two-input cell reads the side-chain lane).
int32_t inputSourceLane(uint32_t flags, int32_t input);
// Whether input k follows the cell's own lane (input 1 stands for the
// side-chain input as well as for input B).
bool inputFollowsOwnLane(uint32_t flags, int32_t input);

bool holdsModule(const GridObject& cell);
CellState stateOf(const GridObject& cell);

// The cell feeding an input of the cell at (row, column) from `lane`,
// searching upward through rows 0.. with `lanes` lanes in use; `cellAt`
// gives cells of the blob. In an effect grid an input without a source
// reads the lane-input terminal of its lane.
std::optional<Source> findSource(const GridStructure& grid, int32_t lanes, Coord cell, int32_t lane, bool effectGrid);

// Channel choices.
void chooseMainInputLane(GridObject& cell, int32_t lane);
void chooseMainInputSame(GridObject& cell, int32_t ownLane);
void chooseSideChainLane(GridObject& cell, int32_t lane);
void chooseSideChainSame(GridObject& cell, int32_t ownLane);
// A cell that keeps its main input on its own lane takes `lane` as that lane.
void applyInputSame(GridObject& cell, int32_t lane);

// Installs the module of cell `from` (an index 0..63) into `target`, clamped
// to the used area: the target takes the module, switched on and fed from
// its own lane; `from` takes the target's former content unchanged. Returns
// the address the module now has.
Coord installModule(GridStructure& grid, int32_t lanes, int32_t rows, Coord target, int32_t from);

// Moves the cell at `origin` to `release`: with two or more lanes the cells
// swap; with fewer, the cells between move one row toward the origin. The
// cell now at `release`, and with a swap the one now at `origin`, keep a main
// input that follows their own lane.
void moveCell(GridStructure& grid, int32_t lanes, Coord origin, Coord release);

// The routing description of a cell, one text; `address` identifies the cell.
std::string routingDescription(const GridObject& cell, const void* address);

// The first cell index 0..63 holding `name`, or -1.
int32_t findCellByName(const GridStructure& grid, const char* name);

}  // namespace OX_GridModel

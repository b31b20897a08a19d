// Reads every input as the "Grid" value of a grid circuit with four modules,
// as patches and the editor deliver it, and hands the result to the render
// side. Seeds: tests/fixtures/fuzz/gridstructure.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "OrvexFrame/engine/GridStructure.h"
#include "OrvexFrame/engine/OX_GridCircuit.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Feeds inputs to one long-lived grid circuit along two paths: a plain GridStructure::read whose
// result is range-checked, and the parameter path, where the bytes are announced through
// setParameterComplex and parameterChanged before takePendingArrangement runs. The four Effect
// modules just supply a name, a layout and 16 bytes of static state. The rig outlives each call,
// so state left by one input is there for the next.
class Effect : public OX_AudioObject {
public:
    explicit Effect(const char* name) : OX_AudioObject(nullptr, name) { setLayout(perChannelInstances, 0, 2, 0, 0); }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 0; }
};

// The product's grid, laid out once outside any engine.
struct Rig {
    Rig() : grid(nullptr, "FXGrid: FXGrid", 2, 0, 1, 4) {
        grid.enableCellOffRequests();
        for (const char* name : {"SpRev1: Spring Reverb", "Dist1: Distortion", "Phase1: Phaser", "Delay1: Delay"})
            grid.add(new Effect(name));
        // Measured after the modules are added, since both sizes cover the whole tree.
        const int32_t staticBytes = OX_AudioObject::staticTreeSize(&grid);
        const int32_t instanceBytes = OX_AudioObject::instanceTreeSize(&grid);
        const size_t total = static_cast<size_t>(OX_AudioObject::roundUp16(staticBytes) + instanceBytes + 64);
        // aligned_alloc wants a multiple of the alignment: a total of 100 becomes 112.
        block = static_cast<uint8_t*>(std::aligned_alloc(16, (total + 15) & ~static_cast<size_t>(15)));
        std::memset(block, 0, total);
        uint8_t* staticCursor = block;
        uint8_t* instanceCursor = block + OX_AudioObject::roundUp16(staticBytes);
        grid.assignStateMemory(&staticCursor, &instanceCursor, nullptr);
        local = grid.getNumParameters() - grid.getExtraParameterCount();
    }
    OX_GridCircuit grid;
    uint8_t* block = nullptr;
    int32_t local = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    static Rig* rig = new Rig;
    const int32_t length = static_cast<int32_t>(std::min<size_t>(size, INT_MAX));
    GridStructure read;
    if (GridStructure::read(data, length, &read)) {
        if (read.GridRows < 0 || read.GridRows > 16 || read.GridChannels < 0 || read.GridChannels > 4) __builtin_trap();
        // A zero at index 7 limits a name to seven characters.
        for (const GridCell& cell : read.cells)
            if (cell.name[7] != 0) __builtin_trap();
    }
    // Written where the parameter core writes it, then applied.
    if (size >= GridStructure::kBytes)
        std::memcpy(rig->grid.getParameterPointer(rig->local), data, GridStructure::kBytes);
    // Shorter input skips the copy above but is still announced with its own length, over the
    // bytes already stored.
    rig->grid.setParameterComplex(&rig->local, data, length);
    float value = 0.0f;
    rig->grid.parameterChanged(&rig->local, &value, nullptr);
    rig->grid.takePendingArrangement();
    const GridStructure s = rig->grid.getStructure();
    // The input may describe up to 16 rows and 4 channels, yet the grid must keep its own 4 and 1.
    if (s.GridRows != 4 || s.GridChannels != 1) __builtin_trap();
    OX_CircuitHeader* header = rig->grid.getHeader();
    if (!header || header->runCount < 0 || header->runCount > header->entryCount) __builtin_trap();
    return 0;
}

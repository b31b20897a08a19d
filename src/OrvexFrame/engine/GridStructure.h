#pragma once
// GridStructure: the arrangement of a grid circuit's modules, 780 bytes,
// stored in patches as the value of the grid's "Grid" parameter in the byte
// order of the machine that wrote it. 16 rows by 4 lanes of 12-byte cells,
// row-major; a cell names a module by its short id and carries its flags.
//
// Values come from patches and the editor, so they are read as hostile
// input: GridStructure::read refuses what is too short or has counts outside
// the grid, turns a value of the other byte order round once and ends every
// cell name inside its 8 bytes.
#include <cstdint>

struct GridCell {
    static constexpr int32_t kNameBytes = 8;
    static constexpr int32_t kMaxNameLength = kNameBytes - 1;

    char name[kNameBytes];  // a short id, zero-terminated; empty when name[0] is 0
    uint32_t flags;

    bool isEmpty() const { return name[0] == 0; }
    void clear();
    // Copies at most 7 characters of `text` and zero-fills the rest.
    void setName(const char* text);
    // Whether the cell names `text` (compared within the 8 bytes).
    bool hasName(const char* text) const;
};
static_assert(sizeof(GridCell) == 12, "a grid cell is 12 bytes");

struct GridStructure {
    // Revision log of the stored value:
    //   1 - 780 bytes: tag, lanes in use, rows in use, 64 cells (the only one).
    static constexpr int32_t kTag = 0x47524944;         // as read in the writer's byte order
    static constexpr int32_t kSwappedTag = 0x44495247;  // written in the other byte order
    static constexpr int32_t kMaxRows = 16;
    static constexpr int32_t kMaxLanes = 4;
    static constexpr int32_t kCells = kMaxRows * kMaxLanes;
    static constexpr int32_t kBytes = 780;

    // Cell flags.
    enum : uint32_t {
        kOn = 0x1,                    // the module runs
        kOffRequest = 0x2,            // switched off by the next apply (when honoured)
        kGridA = 0x4,                 // the module's flag word has AudioEffectGridA
        kNotGridB = 0x8,              // the module's flag word lacks AudioEffectGridB
        kInputLaneMask = 0xF00,       // one bit per input lane
        kInputLane0 = 0x100,
        kAdded = 0x1000,              // set for every module at add
        kSideChainFromLane = 0x2000,  // side-chain input taken from a lane
        kSideChainLaneMask = 0x3C000,
        kSideChainLane0 = 0x4000,
        kOffRequestsHonoured = 0x80000,
        kUnpaired = 0x100000,         // a "...1" name without its "...2"
        kSideChainMode2 = 0x200000,
        kInputMode4 = 0x800000,
        kOutputMode4 = 0x3000000,
        kPlacedClearBits = 0x70000000,  // cleared when a module is placed by an apply
    };

    // A cell address as the editor's grid uses it; rows -1 and GridRows name
    // the lane-input and lane-output terminals, which are not stored.
    struct ModuleCoord {
        int32_t row = -1;
        int32_t column = -1;
        bool isSet() const { return row >= 0 && column >= 0; }
        bool operator==(const ModuleCoord&) const = default;
    };

    int32_t tag;
    int32_t GridChannels;  // lanes in use, 0..4
    int32_t GridRows;      // rows in use, 0..16
    GridCell cells[kCells];

    // An empty arrangement of `lanes` and `rows` in use, in this machine's order.
    void reset(int32_t lanes, int32_t rows);
    GridCell& at(int32_t row, int32_t column) { return cells[row * kMaxLanes + column]; }
    const GridCell& at(int32_t row, int32_t column) const { return cells[row * kMaxLanes + column]; }
    bool inUsedRegion(int32_t cell) const {
        return cell / kMaxLanes < GridRows && cell % kMaxLanes < GridChannels;
    }

    // Whether the value was written in the other byte order.
    bool isSwapped() const { return tag == kSwappedTag; }
    // Reverses the bytes of the counts and of every cell's flags and sets the
    // tag to this machine's order.
    void swapByteOrder();
    // Ends every cell name inside its 8 bytes.
    void terminateNames();
    // Whether both counts lie inside the grid; logs the one that does not.
    bool hasValidCounts() const;

    // Reads a value of `length` bytes from a patch or the editor into `out`:
    // turned into this machine's byte order, names terminated. A null or short
    // value, or counts outside the grid, are refused with a logged error and
    // leave `out` untouched.
    static bool read(const void* data, int32_t length, GridStructure* out);
};
static_assert(sizeof(GridStructure) == GridStructure::kBytes, "a grid structure is 780 bytes");

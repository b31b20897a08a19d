/*
 * Fills, compares and loads the cells of a grid arrangement. Loading works on a local copy that is
 * put into this machine's byte order, gets its names terminated and has its counts checked, and
 * only then replaces the caller's value.
 */
#include "OrvexFrame/engine/GridStructure.h"

#include <cstring>

#include "OrvexFrame/std/OX_STD.h"

namespace {

uint32_t swapped(uint32_t value) { return __builtin_bswap32(value); }

int32_t swapped(int32_t value) { return static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(value))); }

}  // namespace

void GridCell::clear() {
    std::memset(name, 0, sizeof name);
    flags = 0;
}

void GridCell::setName(const char* text) {
    // Clearing comes first, so a null text leaves an empty name and text must not point into this
    // cell's own name.
    std::memset(name, 0, sizeof name);
    if (!text) return;
    for (int32_t i = 0; i < kMaxNameLength && text[i]; ++i) name[i] = text[i];
}

bool GridCell::hasName(const char* text) const {
    if (!text) return false;
    // The eighth stored byte is 0 after setName, so a text of eight or more characters does not
    // match even the cell it was set from.
    return std::strncmp(name, text, sizeof name) == 0;
}

void GridStructure::reset(int32_t lanes, int32_t rows) {
    tag = kTag;
    GridChannels = lanes;
    GridRows = rows;
    for (GridCell& cell : cells) cell.clear();
}

void GridStructure::swapByteOrder() {
    // The tag is assigned, not reversed, so a second call would turn the counts back while the tag
    // still claims native order.
    tag = kTag;
    GridChannels = swapped(GridChannels);
    GridRows = swapped(GridRows);
    for (GridCell& cell : cells) cell.flags = swapped(cell.flags);
}

void GridStructure::terminateNames() {
    for (GridCell& cell : cells) cell.name[GridCell::kNameBytes - 1] = 0;
}

bool GridStructure::hasValidCounts() const {
    if (GridRows > kMaxRows) {
        OX_STD::print("wtf myStructure.GridRows > 16!\n");
        return false;
    }
    if (GridChannels > kMaxLanes) {
        OX_STD::print("wtf myStructure.GridChannels > 4!\n");
        return false;
    }
    if (GridRows < 0 || GridChannels < 0) {
        OX_STD::print("ERROR: a grid structure with %d rows and %d lanes in use is refused", GridRows, GridChannels);
        return false;
    }
    return true;
}

bool GridStructure::read(const void* data, int32_t length, GridStructure* out) {
    if (!out) return false;
    if (!data || length < kBytes) {
        OX_STD::print("ERROR: a grid structure of %d bytes is refused, it needs %d", data ? length : 0, kBytes);
        return false;
    }
    GridStructure value;
    std::memcpy(&value, data, sizeof value);
    // Must precede the count check: a foreign count of 4 reads as 0x04000000 and would be refused.
    if (value.isSwapped()) value.swapByteOrder();
    value.tag = kTag;
    value.terminateNames();
    if (!value.hasValidCounts()) return false;
    *out = value;
    return true;
}

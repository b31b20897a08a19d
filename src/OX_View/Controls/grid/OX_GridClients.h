#pragma once
// What the module grid asks of the racks it drives: a rack shows one unit
// per module and takes unit commands by the module's short name; a stacked
// rack shows the panels of a list of names. The rack controls implement
// these interfaces; the grid finds them by name and type and never owns them.
//
// Threads: [main thread] only.
#include <cstdint>
#include <string>
#include <vector>

class OX_GridModuleRack {
public:
    enum : int32_t { kTakeOut = 0, kPutIn = 1, kSelect = 2 };
    virtual void unitCommand(int32_t command, const char* unitName) = 0;

protected:
    ~OX_GridModuleRack() = default;
};

class OX_GridStackedRack {
public:
    // Animation hints: 0 default, 1 slide right, 2 slide left, 3 slide down,
    // 4 slide up, 5 immediate.
    virtual void setItems(const std::vector<std::string>& names, int32_t animHint) = 0;
    virtual void checkLayout() = 0;

protected:
    ~OX_GridStackedRack() = default;
};

#pragma once
// OX_ModMatrixSlots: the engine's modulation matrix as the editor's tables
// see it: one slot per "PCore" matrix row n = 1, 2, ... with the indexes of
// its target ("MMT<n>"), source ("MMS<n>"), depth ("MMD<n>"), via source
// ("MMVS<n>") and via depth ("MMVD<n>") parameters. The rows end at the
// first n without a source parameter; a missing other parameter is -1.
//
// Threads: [main thread]; the list is taken once and not updated.
#include <cstdint>
#include <vector>

class OX_View_Interface;

class OX_ModMatrixSlots {
public:
    struct Slot {
        int32_t target = -1;
        int32_t source = -1;
        int32_t depth = -1;
        int32_t viaSource = -1;
        int32_t viaDepth = -1;
    };

    explicit OX_ModMatrixSlots(OX_View_Interface* provider);

    const std::vector<Slot>& getSlots() const { return slots; }
    int32_t size() const { return static_cast<int32_t>(slots.size()); }

private:
    std::vector<Slot> slots;
};

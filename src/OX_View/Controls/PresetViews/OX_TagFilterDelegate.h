#pragma once
// The callback through which the tag filter reports every change of the
// user's tag selection to its owner (the preset browser), which turns the
// selection into a search.
//
// Threads: [main thread].
#include <cstdint>
#include <vector>

class OX_TagFilterDelegate {
public:
    // Both lists ascending: the included tag IDs and the groups of which any
    // tag qualifies.
    virtual void tagFilterDelegate_selectionChanged(const std::vector<int64_t>& includedTags,
                                                    const std::vector<int64_t>& allInGroup) = 0;

protected:
    ~OX_TagFilterDelegate() = default;
};

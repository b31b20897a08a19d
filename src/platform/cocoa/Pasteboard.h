#pragma once
// The system's general pasteboard, kept in memory: the platform's copy and
// paste sessions write and read it. It stands in for the desktop clipboard
// until the editor talks to one; every write is recorded, so tests see what
// a copy published. Items are copied in and out whole (promised entries
// included: within one process their liveness guards still hold).
//
// Threads: the main thread only.
#include <cstdint>
#include <vector>

#include "clipboard/OX_Clipboard.h"

namespace platform::cocoa {

class Pasteboard {
public:
    // The one general pasteboard of the process.
    static Pasteboard& general();

    // Advances with every clear (as the system's does).
    uint64_t changeCount() const { return changeCount_; }
    void clearContents();
    // Writes copies of the items after a clear; false when there is nothing
    // to write (the pasteboard then stays cleared).
    bool writeObjects(const std::vector<OX_Clipboard::Item>& items);
    std::vector<OX_Clipboard::Item> readObjects() const { return items_; }

    // Every write, in order.
    const std::vector<std::vector<OX_Clipboard::Item>>& publications() const { return publications_; }
    // Empties the pasteboard and forgets the publications; the count goes on.
    void resetRecord();

private:
    uint64_t changeCount_ = 0;
    std::vector<OX_Clipboard::Item> items_;
    std::vector<std::vector<OX_Clipboard::Item>> publications_;
};

}  // namespace platform::cocoa

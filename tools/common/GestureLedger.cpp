/*
 * Keeps the open ids as map keys that begin adds, end removes and value looks up; close turns
 * leftovers into faults, while summary only reads.
 */
#include "GestureLedger.h"

namespace velorin_tool {

void GestureLedger::begin(uint32_t id) {
    // A repeated begin leaves the first gesture open, so one later end still completes a pair.
    if (open.count(id)) {
        faultList.push_back("begin " + std::to_string(id) + " while its gesture is open");
        return;
    }
    open[id] = true;
}

void GestureLedger::end(uint32_t id) {
    if (!open.erase(id)) {
        faultList.push_back("end " + std::to_string(id) + " without a begin");
        return;
    }
    ++pairCount;
}

void GestureLedger::value(uint32_t id) {
    if (!open.count(id)) ++outsideCount;
}

void GestureLedger::close() {
    // The map is ordered, so these faults come in ascending id.
    for (const auto& entry : open) faultList.push_back("begin " + std::to_string(entry.first) + " never ended");
    open.clear();
}

std::string GestureLedger::summary() const {
    std::string text = std::to_string(pairCount) + (pairCount == 1 ? " gesture pair" : " gesture pairs");
    if (!open.empty()) text += ", " + std::to_string(open.size()) + " open";
    for (const std::string& fault : faultList) text += "; " + fault;
    return text;
}

}  // namespace velorin_tool

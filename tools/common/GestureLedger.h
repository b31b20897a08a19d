#pragma once
// The gesture ledger of a test host: every begin and end of a parameter
// gesture the plug-in announces, in order, checked as a host recording
// touch automation relies on them. A begin while that parameter's gesture
// is open, or an end without one, is a fault; so is a gesture still open
// when the ledger is closed (the editor has gone). The formats' test hosts
// (the CLAP host's editor command, the VST 3 and VST 2 harnesses) keep one
// each and fail on any fault.
//
// Threads: the host's main thread (the caller serialises).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velorin_tool {

class GestureLedger {
public:
    void begin(uint32_t id);
    void end(uint32_t id);
    // A value the plug-in sent; one outside an open gesture is counted.
    void value(uint32_t id);
    // Every gesture still open becomes a fault ("never ended").
    void close();

    // Completed begin/end pairs.
    uint32_t pairs() const { return pairCount; }
    uint32_t valuesOutside() const { return outsideCount; }
    const std::vector<std::string>& faults() const { return faultList; }
    bool balanced() const { return faultList.empty() && open.empty(); }
    // One line: "N gesture pairs" and the faults, if any.
    std::string summary() const;

private:
    std::map<uint32_t, bool> open;
    std::vector<std::string> faultList;
    uint32_t pairCount = 0, outsideCount = 0;
};

}  // namespace velorin_tool

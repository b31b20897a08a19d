/*
 * Builds a test bench whose parameter interface is filled with everything an equaliser view can be
 * attached to. The constructor registers the parameters and keeps the returned ids in public
 * members, which tests pass to bind and use as indexes into the interface's values. Values going
 * the other way pass through the send override, which logs them before handing them to the base
 * class.
 */
#pragma once
// The parameters the EQ views bind: band frequencies, gains and widths,
// their meter twins, output gains, EQ modes named by layout and an action
// list; every value sent to the engine is recorded in order.
#include <utility>
#include <vector>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/OX_ViewStatusInfo.h"

namespace eqtest {

class EqInterface : public controltest::ControlInterface {
public:
    EqInterface() {
        // Array indexes start at 0 but the names at 1: b = 0 registers EF1, EG1, EQ1, MF1 and MG1.
        for (int32_t b = 0; b < 8; ++b) {
            const std::string n = std::to_string(b + 1);
            freq[b] = addParameter(1, ("EF" + n).c_str(), "EQ Freq", ParamInfo::kContinuous, 0, 100, 0);
            gain[b] = addParameter(1, ("EG" + n).c_str(), "EQ Gain", ParamInfo::kContinuous, -24, 24, 0);
            q[b] = addParameter(1, ("EQ" + n).c_str(), "EQ Q", ParamInfo::kContinuous, 0, 100, 0);
            freqM[b] = addParameter(1, ("MF" + n).c_str(), "EQ Freq M", ParamInfo::kMeter, 0, 100, 0);
            gainM[b] = addParameter(1, ("MG" + n).c_str(), "EQ Gain M", ParamInfo::kMeter, -24, 24, 0);
        }
        outGain = addParameter(1, "EOut", "Output Gain", ParamInfo::kContinuous, -36, 36, 0);
        outGainM = addParameter(1, "MOut", "Output Gain M", ParamInfo::kMeter, -36, 36, 0);
        mode = addParameter(1, "Mode", "EQ Mode", ParamInfo::kInteger, 0, 2, 0);
        names[mode] = {"4 Peaks", "LS-P-P-P-P-HS", "LP-BP-BP-HP"};
        oddMode = addParameter(1, "Mode4", "EQ Mode 4", ParamInfo::kInteger, 0, 3, 1);
        names[oddMode] = {"4 Peaks", "LS-P-P-P-P-HS", "LP-BP-BP-HP", "Sideways"};
        // A range that does not start at 0.
        fromOne = addParameter(1, "Mode1", "EQ Mode 1", ParamInfo::kInteger, 1, 2, 1);
        // Two names cover the values 1 and 2, so value and list index differ by one.
        names[fromOne] = {"4 Peaks", "LP-BP-BP-HP"};
        actions = addParameter(1, "Act", "EQ Actions", ParamInfo::kInteger, 0, 3, 0);
        // The dash takes index 2, which keeps "C" at value 3, the top of the range.
        names[actions] = {"A", "B", "-", "C"};
        // These two differ in their upper limit, 3 or 4, for menus that depend on the range.
        modeMax3 = addParameter(1, "M3", "EQ Mode 3", ParamInfo::kInteger, 0, 3, 0);
        modeMax4 = addParameter(1, "M4", "EQ Mode 4b", ParamInfo::kInteger, 0, 4, 0);
        for (int32_t b = 0; b < 8; ++b) param(gain[b])->defaultValue = 0;
        param(outGain)->defaultValue = 0;
    }

    int32_t freq[8] = {}, gain[8] = {}, q[8] = {}, freqM[8] = {}, gainM[8] = {};
    int32_t outGain = 0, outGainM = 0, mode = 0, oddMode = 0, fromOne = 0, actions = 0, modeMax3 = 0, modeMax4 = 0;
    std::vector<std::pair<int32_t, float>> sent;

protected:
    void sendToEngine(int32_t id, const void* value) override {
        // The value is read as a float even for integer parameters; a null value is not logged but
        // still forwarded.
        if (value) sent.emplace_back(id, *static_cast<const float*>(value));
        ControlInterface::sendToEngine(id, value);
    }
};

using Bench = controltest::BenchOf<EqInterface>;

}  // namespace eqtest

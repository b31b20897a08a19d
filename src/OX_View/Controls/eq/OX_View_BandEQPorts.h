#pragma once
// The port table of the shape EQ views, built once per class: frequency,
// gain and width ports per band, "Output Gain", the meter twins (" M") of
// all of them, then "EQ Mode".
#include <cstdio>
#include <string>
#include <vector>

#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/object/OX_Types.h"

namespace OX_BandEQPorts {

inline const int32_t kFloatKind[] = {ParamInfo::kContinuous};
inline const int32_t kMeterKind[] = {ParamInfo::kMeter};
inline const int32_t kIntegerKind[] = {ParamInfo::kInteger};

struct Table {
    std::vector<OX_PortType> types;
    Table(int32_t bands, const char* const* bandNames, const char* const* widthNames) {
        std::vector<std::string> names;
        for (int32_t b = 0; b < bands; ++b) names.push_back(std::string("Freq ") + bandNames[b]);
        for (int32_t b = 0; b < bands; ++b) names.push_back(std::string("Gain ") + bandNames[b]);
        for (int32_t b = 0; b < bands; ++b) names.push_back(widthNames[b]);
        names.push_back("Output Gain");
        const size_t setPoints = names.size();
        for (size_t i = 0; i < setPoints; ++i) names.push_back(names[i] + " M");
        names.push_back("EQ Mode");
        for (size_t i = 0; i < names.size(); ++i) {
            OX_PortType t{};
            t.index = static_cast<int32_t>(i);
            std::snprintf(t.name, sizeof t.name, "%s", names[i].c_str());
            t.numKinds = 1;
            t.kinds = i < setPoints ? kFloatKind : (i + 1 < names.size() ? kMeterKind : kIntegerKind);
            types.push_back(t);
        }
    }
};

}  // namespace OX_BandEQPorts

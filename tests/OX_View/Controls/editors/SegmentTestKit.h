#pragma once
// A control whose one port records the last float written into it: stands in
// for the buttons the segment controls drive through their listener slots.
#include <cstring>

#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/object/OX_Types.h"

namespace controltest {

class Recorder : public OX_ViewControl {
public:
    Recorder(OX_ViewMan* vm, const OX_Rect& r) : OX_ViewControl(vm, r) {
        static const int32_t kinds[] = {ParamInfo::kContinuous};
        static const OX_PortType ports[] = {{0, "Value", 1, kinds}};
        initControl(0, 1, ports, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Recorder"; }
    void setParameterValue(int32_t port, const void* value) override {
        if (port == 0 && value) std::memcpy(&last, value, sizeof last);
    }
    float last = -1;
};

}  // namespace controltest

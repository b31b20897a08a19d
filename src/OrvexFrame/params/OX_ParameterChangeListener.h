#pragma once
// Receives parameter changes the parameter core reports outside the host's
// own channels (meter polling). A plug-in adapter stores its listener in the
// core with OX_ParaMan::setMeterListener.
#include <cstdint>

class OX_ParameterChangeListener {
public:
    virtual ~OX_ParameterChangeListener() = default;
    // [audio thread; for meters] A parameter (global index) has a new value.
    virtual void parameterChanged(int32_t index, float value) = 0;
};

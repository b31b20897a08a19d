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
    // The parameter flags (ParamInfo::flags) of the meters the listener
    // hears of: a meter with none of them is not polled for it (0: every
    // meter). Read when the listener is set and when the meters are
    // collected. An adapter that passes only automatable meters on to its
    // host spares the render the reads of all the others.
    virtual uint32_t heardMeterFlags() const { return 0; }
};

// The patch text writer and reader of the parameter core.
#include "OrvexFrame/params/OX_ParaMan.h"

#include "OrvexFrame/std/OX_STD.h"

// Until the patch text is written here, a state request answers an empty text
// and a load changes nothing.
const char* OX_ParaMan::getStateInfo(int32_t* size, bool, const char*) {
    if (size) *size = 0;
    OX_STD::print("ERROR: patch text writer not available");
    return "";
}

void OX_ParaMan::setStateInfo(const char*, int32_t, int32_t) {
    OX_STD::print("ERROR: patch text reader not available");
}

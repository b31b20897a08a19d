// Import, Export and Interpolate are declared, parsed and dispatched by the
// runner; their bodies come with the wave file reader and writer and the
// frame interpolation. Until then each reports that it is not available:
// Import stops the run (its frames cannot be made), Export and Interpolate
// change nothing and the run goes on.
#include "OrvexFrame/script/OX_WavLoader.h"
#include "OrvexFrame/std/OX_STD.h"

int32_t OX_WavLoader::importFrames() {
    OX_STD::print("ERROR: Import is not available in this build");
    return kImportUnavailable;
}

int32_t OX_WavLoader::exportFrames() {
    OX_STD::print("ERROR: Export is not available in this build");
    return kOk;
}

void OX_WavLoader::interpolateFrames() { OX_STD::print("ERROR: Interpolate is not available in this build"); }

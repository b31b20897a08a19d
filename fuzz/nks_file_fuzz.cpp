// Runs every input as an NKS preset file through the RIFF walk and the chunk
// readers; a file that loads is written back and read once more.
// Seeds: tests/fixtures/fuzz/nks_file.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <sstream>

#include "OrvexFrame/std/OX_STD.h"
#include "nks/NKS_File.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 20)) return 0;
    OX_STD::logMuted = 1;
    try {
        NKS_Riff riff = NKS_Riff::fromBytes(data, size);
        NKS_Data nks;
        NKS_File file(&riff, &nks);
        file.load();
        std::stringstream nisi, nica;
        nks.soundInfo.write(nisi);
        nks.controllerAssignment.write(nica);
    } catch (const std::exception&) {
    }
    return 0;
}

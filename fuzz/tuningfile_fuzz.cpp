// Runs every input through the tuning-file reader as a zero-terminated text.
// Seeds: tests/fixtures/fuzz/tuningfile.
#include <cstddef>
#include <cstdint>
#include <string>

#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/voice/OX_TuningFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    OX_STD::logMuted = 1;
    const std::string text(reinterpret_cast<const char*>(data), size);  // zero-terminated copy
    float table[OX_TuningFile::kKeys];
    OX_TuningFile::parseTuningFile(table, "fuzz.tun", text.c_str());
    for (int32_t n = 0; n < OX_TuningFile::kKeys; ++n) OX_TuningFile::getClampedTuning(table, n);
    return 0;
}

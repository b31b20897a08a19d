// Runs every input through the readers of the host preset formats (".fxp",
// ".vstpreset", ".tfx", ".aupreset"): a state they find must lie inside the
// input, and every byte of it is touched so a span past the end is caught.
// Seeds: tests/fixtures/fuzz/foreignpresets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "presets/OX_ForeignPresets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace OX_ForeignPresets;
    std::string error;
    unsigned sum = 0;
    for (const auto& span : {fxpState(data, size, &error), vstPresetState(data, size, &error),
                             tfxState(data, size, 0x5A6B3442, "fuzz", &error)}) {
        if (!span) continue;
        if (span->offset > size || span->size > size - span->offset) std::abort();
        for (size_t i = 0; i < span->size; ++i) sum += data[span->offset + i];
    }
    if (const auto state = auPresetState(data, size, &error))
        for (uint8_t b : *state) sum += b;
    return sum == 0xFFFFFFFFu ? 1 : 0;
}

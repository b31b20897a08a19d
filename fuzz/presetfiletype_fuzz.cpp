// Runs every input through the patch-header reader, the Audio Unit probe and
// the compatibility judgement under each file name the lists meet.
// Seeds: tests/fixtures/fuzz/presetfiletype.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "presets/OX_PresetFileType.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string module, product;
    OX_Parser::readPatchHeader(bytes, module, product);
    size_t sum = module.size() + product.size();
    sum += OX_Parser::probeAudioUnitPreset(bytes, std::nullopt).product.size();
    for (const char* name : {"a.vxp", "a.vxp.bak", "a.fxp", "a.tfx", "a.nksf", "a.aupreset", "a.tun", "a.wav"})
        for (const char* list : {"main", "Filter 2", "Tuning"})
            sum += OX_Parser::scanBuffer(name, bytes, "Velorin", list, true, true).text.size();
    return sum == size_t(-1) ? 1 : 0;
}

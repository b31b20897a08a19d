// libFuzzer target: the bytes a VST 2 host hands to the effect's chunk set,
// as program and as bank chunk; the call must answer 1 (loaded) or 0
// (refused, the program name untouched), and the program name stay a
// bounded text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OX_VST/common/OX_VST_base.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

intptr_t host(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

OX_VST_base* instance() {
    static OX_VST_base* effect = createEffectInstance(&host);
    return effect;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_VST_base* effect = instance();
    if (!effect || size > (1u << 20)) return 0;
    // A private copy with no slack after it, so reads past the end show.
    std::vector<char> bytes(data, data + size);
    const bool bank = size > 0 && (data[0] & 1);
    const std::string before = effect->getStoredProgramName();
    const int32_t answer = effect->setChunk(bytes.empty() ? nullptr : bytes.data(), static_cast<int32_t>(size), !bank);
    if (answer != 1 && (answer != 0 || before != effect->getStoredProgramName())) std::abort();
    if (strnlen(effect->getStoredProgramName(), OX_VST_base::kProgramNameBytes) >= OX_VST_base::kProgramNameBytes)
        std::abort();
    return 0;
}

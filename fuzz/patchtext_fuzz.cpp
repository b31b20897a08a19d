// libFuzzer target: the patch reader and the binary section codec. An input
// that starts with a byte below 0x10 takes its load mode from it (and
// whether the core has a selected module, and the preset-load flag); any
// other input is a whole patch text loaded as a preset, so plain patch files
// are seeds as they are. The input is also decoded as a binary section of
// the size its first two bytes announce. Every load must leave the parameter
// core at rest.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OrvexFrame/params/OX_ChunkCodec.h"
#include "PatchRig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    static params_test::PatchRig* rig = new params_test::PatchRig();
    if (size == 0) return 0;

    const bool selector = data[0] < 0x10;
    const uint8_t options = selector ? data[0] : 0;
    const uint8_t* text = selector ? data + 1 : data;
    const size_t length = selector ? size - 1 : size;
    rig->setCore(OX_ParaMan::kCoreSelectModule, (options & 4) ? static_cast<float>(rig->env2->getObjectId()) : 0.0f);
    rig->core->setPresetLoadFlag((options & 8) != 0);
    std::vector<char> terminated(text, text + length);
    terminated.push_back(0);
    rig->core->setStateInfo(terminated.data(), static_cast<int32_t>(length), static_cast<OX_StateLoadMode>(options % 3));
    if (rig->core->getStateInfoLevel() != -1 || rig->core->isLoadInProgress()) __builtin_trap();

    if (size >= 3) {
        const int32_t count = data[0] | (data[1] & 0x3F) << 8;
        std::vector<uint8_t> out(static_cast<size_t>(count) + 1, 0xA5);
        OX_ChunkCodec::decode(out.data(), reinterpret_cast<const char*>(data + 2), static_cast<int32_t>(size - 2), count);
        if (out[static_cast<size_t>(count)] != 0xA5) __builtin_trap();
    }
    return 0;
}

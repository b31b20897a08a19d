// libFuzzer target: the patch reader and the binary section codec. The first
// byte picks the load mode (and whether the core has a selected module); the
// whole input is also decoded as a binary section of the size its next two
// bytes announce. Every load must leave the parameter core at rest.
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

    const auto mode = static_cast<OX_StateLoadMode>(data[0] % 3);
    rig->setCore(OX_ParaMan::kCoreSelectModule, (data[0] & 4) ? static_cast<float>(rig->env2->getObjectId()) : 0.0f);
    rig->core->setPresetLoadFlag((data[0] & 8) != 0);
    std::vector<char> text(data + 1, data + size);
    text.push_back(0);
    rig->core->setStateInfo(text.data(), static_cast<int32_t>(size - 1), mode);
    if (rig->core->getStateInfoLevel() != -1 || rig->core->isLoadInProgress()) __builtin_trap();

    if (size >= 3) {
        const int32_t count = data[1] | (data[2] & 0x3F) << 8;
        std::vector<uint8_t> out(static_cast<size_t>(count) + 1, 0xA5);
        OX_ChunkCodec::decode(out.data(), reinterpret_cast<const char*>(data + 3), static_cast<int32_t>(size - 3), count);
        if (out[static_cast<size_t>(count)] != 0xA5) __builtin_trap();
    }
    return 0;
}

// libFuzzer target: the input is a patch text's script part. Every "<?"
// starts a block that goes to one machine, as the patch reader does; each
// block must end with a result or an error code inside the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FakeParamBinding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    std::string text(reinterpret_cast<const char*>(data), size);
    script_test::FakeParamBinding binding;
    ParamKeyWords keywords(&binding);
    OX_MachineCompiler machine(&keywords, OX_Script::kLogErrors);
    size_t p = 0;
    int line = 1;
    while (p < text.size()) {
        size_t start = text.find("<?", p);
        if (start == std::string::npos) break;
        const char* block = text.c_str() + start + 1;
        int length = static_cast<int>(std::strlen(block));
        int used = machine.compileAndRun(block, line);
        if (used < 0 || used > length) __builtin_trap();
        if (machine.lastError().code == 0 && machine.lastRun().reason == OX_MachineCompiler::StopReason::kNone)
            __builtin_trap();
        if (machine.codeSize() > OX_MachineCompiler::kCodeSize) __builtin_trap();
        line = machine.getLine();
        p = start + 1 + static_cast<size_t>(used > 0 ? used : 1);
    }
    return 0;
}

// Reads every input as the stored form of the module groups bar, as a patch
// or the host delivers it. Seeds: tests/fixtures/fuzz/modulegroups.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "OX_View/Controls/grid/OX_View_Groups.h"
#include "OrvexFrame/std/OX_STD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    if (size > INT_MAX) return 0;
    std::string error;
    const auto groups = OX_View_Groups::Control::decodeStoredForm(data, static_cast<int32_t>(size), &error);
    if (groups && !error.empty()) __builtin_trap();
    return 0;
}

// Runs every input as a cord layout text of a patch: as a WireSequence
// (the stackings it names) and as a WireColorMap (a key-value text).
// Seeds: tests/fixtures/fuzz/wire_layout.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "OX_View/Controls/grid/OX_View_Wires.h"
#include "OrvexFrame/object/OX_KeyValueList.h"
#include "OrvexFrame/std/OX_STD.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<OX_Wires::Stacking> stackings;
    if (OX_Wires::parseWireSequence(text, stackings) && size > 0 && stackings.size() > size) __builtin_trap();
    OX_KeyValueList colours(128);
    colours.fromString(text);
    if (colours.size() > 128) __builtin_trap();
    return 0;
}

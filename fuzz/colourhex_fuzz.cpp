// Reads every input as colour text pasted from the clipboard into the colour
// editor: the hexadecimal reader must leave the colour either as it was or
// with channels in 0..1, and what it reads must be written back the same.
// Seeds: tests/fixtures/fuzz/colourhex.
#include <cstddef>
#include <cstdint>
#include <string>

#include "OX_View/graphics/OX_Colour.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    OX_Colour colour;
    colour.setRGBAHex(0x01020304u);
    colour.setFromHexString(text.c_str());
    for (float channel : {colour.red, colour.green, colour.blue, colour.alpha})
        if (!(channel >= 0.0f && channel <= 1.0f)) __builtin_trap();
    OX_Colour again;
    again.setFromHexString(colour.toHexString().c_str());
    if (again.toHexString() != colour.toHexString()) __builtin_trap();
    return 0;
}

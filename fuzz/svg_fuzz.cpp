// Runs every input through the SVG graphic's text constructor (the reader
// and the layer building) and draws the result once. Seeds:
// tests/fixtures/fuzz/svg.
#include <cstddef>
#include <cstdint>
#include <string>

#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"
#include "skin/OX_View_SVG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    OX_STD::logMuted = 1;
    OX_View_SVG svg(std::string(reinterpret_cast<const char*>(data), size));
    OX_SoftwareContext surface;
    surface.setSurfaceSize(64, 64);
    svg.draw(&surface, OX_Rect{0, 0, 64, 64}, 0, 0, 0.5f, 0.0f, 1.0f);
    return 0;
}

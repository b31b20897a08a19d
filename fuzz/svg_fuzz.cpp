// Runs every input through the SVG reader. Seeds: tests/fixtures/fuzz/svg.
#include <cstddef>
#include <cstdint>

#include "OrvexFrame/std/OX_STD.h"
#include "skin/OX_SvgDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    OX_STD::logMuted = 1;
    OX_Svg::Image image;
    if (OX_Svg::parseSvg(reinterpret_cast<const char*>(data), size, image)) {
        for (const OX_Svg::Shape& shape : image.shapes)
            for (const OX_Svg::Path& path : shape.paths)
                if (path.points.empty() || (path.points.size() - 1) % 3 != 0) __builtin_trap();
    }
    return 0;
}

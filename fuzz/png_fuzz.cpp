// Runs every input through the PNG reader and, when it decodes, through the
// straight/premultiplied conversions. Seeds: tests/fixtures/fuzz/png.
#include <cstddef>
#include <cstdint>

#include "platform/cairo/PngCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    platform::cairo::RGBAImage image;
    if (platform::cairo::decodePng(data, size, image, nullptr)) {
        const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
        if (image.pixels.size() != pixels * 4) __builtin_trap();
        platform::cairo::premultiplyPixels(image.pixels.data(), pixels);
        platform::cairo::unpremultiplyPixels(image.pixels.data(), pixels);
    }
    return 0;
}

#pragma once
// PNG images as straight (not premultiplied) R,G,B,A bytes, rows contiguous,
// over libpng. The reader takes every PNG colour type and depth and converts
// it to 8-bit RGBA; it treats its input as hostile: bounded in size, errors
// reported, never a crash.
//
// Threads: any thread; no shared state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::cairo {

struct RGBAImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes, straight R,G,B,A
};

// Larger images are refused.
constexpr int32_t kMaxPngDimension = 16384;
constexpr uint64_t kMaxPngPixels = 64ull * 1024 * 1024;

// Decodes a PNG file's bytes. On failure returns false, leaves `out` empty
// and says why in `error` (when given).
bool decodePng(const uint8_t* data, size_t size, RGBAImage& out, std::string* error = nullptr);
bool readPngFile(const std::string& path, RGBAImage& out, std::string* error = nullptr);

// Encodes the image; false for an empty or inconsistent image.
bool encodePng(const RGBAImage& image, std::vector<uint8_t>& out);
// Writes the file under a temporary name and moves it into place.
bool writePngFile(const std::string& path, const RGBAImage& image);

// Conversions between straight and premultiplied R,G,B,A pixels, in place.
// Premultiplying rounds to nearest; unpremultiplying rounds to nearest and
// clamps, so premultiplied data survives a round trip unchanged.
void premultiplyPixels(uint8_t* rgba, size_t pixelCount);
void unpremultiplyPixels(uint8_t* rgba, size_t pixelCount);

}  // namespace platform::cairo

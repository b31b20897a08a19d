/*
 * Moves images between PNG bytes and RGBAImage through libpng's simplified png_image calls, and
 * converts pixels between straight and premultiplied alpha in place. The file functions only add
 * disk access: readPngFile hands the loaded bytes to decodePng, and writePngFile encodes wholly in
 * memory before it opens a file. Failure is reported as false, and the reading side can also pass
 * back a text.
 */
#include "platform/cairo/PngCodec.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace platform::cairo {

namespace {

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

}  // namespace

bool decodePng(const uint8_t* data, size_t size, RGBAImage& out, std::string* error) {
    out = RGBAImage{};
    if (!data || size < 8) {
        setError(error, "not a PNG file");
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng checks this field before it does anything else, and expects the rest of the record to
    // be zero at the first call.
    image.version = PNG_IMAGE_VERSION;
    // The simplified reader catches libpng's errors itself and answers 0.
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        setError(error, image.message);
        png_image_free(&image);
        return false;
    }
    // Tested from the header alone, before any pixel memory is allocated. 8192 x 8192 equals
    // kMaxPngPixels and passes; 16384 x 16384 passes both side limits but fails the product, which
    // is taken in 64 bits so that it cannot wrap.
    if (image.width == 0 || image.height == 0 || image.width > static_cast<png_uint_32>(kMaxPngDimension) ||
        image.height > static_cast<png_uint_32>(kMaxPngDimension) ||
        static_cast<uint64_t>(image.width) * image.height > kMaxPngPixels) {
        setError(error, "image size out of range: " + std::to_string(image.width) + " x " +
                            std::to_string(image.height));
        png_image_free(&image);
        return false;
    }
    // Must be set before PNG_IMAGE_SIZE, which depends on it: at 4 bytes per pixel a 3 x 2 image
    // needs 24 bytes.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        setError(error, image.message);
        png_image_free(&image);
        return false;
    }
    out.width = static_cast<int32_t>(image.width);
    out.height = static_cast<int32_t>(image.height);
    out.pixels = std::move(pixels);
    png_image_free(&image);
    return true;
}

bool readPngFile(const std::string& path, RGBAImage& out, std::string* error) {
    out = RGBAImage{};
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        setError(error, "cannot open " + path);
        return false;
    }
    // A PNG of the largest accepted size stays far below this.
    constexpr std::streamoff kMaxFileBytes = 512ll * 1024 * 1024;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || size > kMaxFileBytes) {
        setError(error, "file too large: " + path);
        return false;
    }
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    // An empty file skips the read and reaches decodePng with size 0, which answers "not a PNG
    // file".
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        setError(error, "cannot read " + path);
        return false;
    }
    return decodePng(bytes.data(), bytes.size(), out, error);
}

bool encodePng(const RGBAImage& img, std::vector<uint8_t>& out) {
    out.clear();
    if (img.width <= 0 || img.height <= 0 ||
        img.pixels.size() != static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 4)
        return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(img.width);
    image.height = static_cast<png_uint_32>(img.height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only computes the size needed; the second call then writes into
    // memory of that size.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, img.pixels.data(), 0, nullptr)) return false;
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, img.pixels.data(), 0, nullptr)) {
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}

bool writePngFile(const std::string& path, const RGBAImage& image) {
    std::vector<uint8_t> bytes;
    if (!encodePng(image, bytes)) return false;
    // Kept beside the target so that the rename stays within one file system.
    const std::string temporary = path + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return false;
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    // The block above has closed the stream by now, so the rename moves a file that is no longer
    // being written.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

void premultiplyPixels(uint8_t* p, size_t count) {
    for (size_t i = 0; i < count; ++i, p += 4) {
        const uint32_t a = p[3];
        // Adding 127 before the division rounds to nearest: 200 at alpha 128 gives (25600 + 127) /
        // 255 = 100.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
    }
}

void unpremultiplyPixels(uint8_t* p, size_t count) {
    for (size_t i = 0; i < count; ++i, p += 4) {
        const uint32_t a = p[3];
        for (int c = 0; c < 3; ++c) {
            // At alpha 0 the colour is lost and the division impossible, so the pixel becomes
            // zero.
            if (a == 0) {
                p[c] = 0;
                continue;
            }
            // Half the divisor rounds to nearest: 100 at alpha 128 gives (25500 + 64) / 128 = 199.
            // A colour above its alpha would exceed a byte: 200 at alpha 100 gives 510, clamped to
            // 255.
            const uint32_t v = (p[c] * 255u + a / 2) / a;
            p[c] = static_cast<uint8_t>(v > 255 ? 255 : v);
        }
    }
}

}  // namespace platform::cairo

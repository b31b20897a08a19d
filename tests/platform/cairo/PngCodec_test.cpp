/*
 * Checks that the PNG functions return the pixels they were given and turn down input they cannot
 * use. A generated RGBA image is encoded and decoded, once in memory and once through a temporary
 * file, and compared byte for byte. The refusal cases include an encoded file that is cut short,
 * damaged or given a new header; the local checksum function keeps that header valid, so that only
 * its size is left to refuse.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "TestEnv.h"
#include "platform/cairo/PngCodec.h"

namespace {

platform::cairo::RGBAImage sampleImage(int w, int h) {
    platform::cairo::RGBAImage image;
    image.width = w;
    image.height = h;
    image.pixels.resize(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The casts wrap modulo 256, so at x = 16 red is 0 again. Alpha falls by 8 per column,
            // from 255 at x = 0 to 7 at x = 31, so images up to 32 wide have no fully transparent
            // pixel.
            uint8_t* p = &image.pixels[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 16);
            p[1] = static_cast<uint8_t>(y * 16);
            p[2] = static_cast<uint8_t>(x ^ y);
            p[3] = static_cast<uint8_t>(255 - x * 8);
        }
    return image;
}

// The PNG chunk checksum.
uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // One bit per step: 0u - (crc & 1u) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

}  // namespace

TEST(PngCodec, EncodesAndDecodesStraightRGBA) {
    const platform::cairo::RGBAImage image = sampleImage(13, 7);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::cairo::encodePng(image, bytes));
    platform::cairo::RGBAImage back;
    std::string error;
    ASSERT_TRUE(platform::cairo::decodePng(bytes.data(), bytes.size(), back, &error)) << error;
    EXPECT_EQ(back.width, 13);
    EXPECT_EQ(back.height, 7);
    EXPECT_EQ(back.pixels, image.pixels);

    const std::string path = velorin::test::makeTempDir("png") + "/a.png";
    ASSERT_TRUE(platform::cairo::writePngFile(path, image));
    ASSERT_TRUE(platform::cairo::readPngFile(path, back, &error)) << error;
    EXPECT_EQ(back.pixels, image.pixels);

    platform::cairo::RGBAImage empty;
    EXPECT_FALSE(platform::cairo::encodePng(empty, bytes));
    platform::cairo::RGBAImage inconsistent = image;
    inconsistent.pixels.pop_back();
    EXPECT_FALSE(platform::cairo::encodePng(inconsistent, bytes));
    EXPECT_FALSE(platform::cairo::readPngFile(path + ".missing", back, &error));
    // back still held the image read above, so this shows that a failed read clears its output.
    EXPECT_TRUE(back.pixels.empty());
}

TEST(PngCodec, PremultipliedPixelsSurviveTheStraightRoundTrip) {
    std::vector<uint8_t> all;
    // Pairs each alpha with each c from 0 to a. No channel exceeds alpha, as premultiplied data
    // requires: a = 200, c = 50 gives 50, 150, 25, 200.
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c <= a; ++c) all.insert(all.end(), {uint8_t(c), uint8_t(a - c), uint8_t(c / 2), uint8_t(a)});
    std::vector<uint8_t> work = all;
    platform::cairo::unpremultiplyPixels(work.data(), work.size() / 4);
    platform::cairo::premultiplyPixels(work.data(), work.size() / 4);
    EXPECT_EQ(work, all);
}

TEST(PngCodec, HostileInputIsRefused) {
    std::string error;
    platform::cairo::RGBAImage out;
    const uint8_t garbage[] = "not a png file at all";
    EXPECT_FALSE(platform::cairo::decodePng(garbage, sizeof garbage, out, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(platform::cairo::decodePng(nullptr, 0, out, &error));

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(platform::cairo::encodePng(sampleImage(32, 32), bytes));
    // Every truncation before the image data ends fails cleanly (a file that
    // lacks only its 12-byte end chunk still holds the whole image).
    for (size_t n = 0; n + 12 < bytes.size(); n += 7) {
        EXPECT_FALSE(platform::cairo::decodePng(bytes.data(), n, out, nullptr)) << n;
        EXPECT_TRUE(out.pixels.empty());
    }
    // Random corruption never crashes; whatever decodes has a consistent size.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> mutated = bytes;
        for (int k = 0; k < 4; ++k) mutated[random() % mutated.size()] = static_cast<uint8_t>(random());
        if (platform::cairo::decodePng(mutated.data(), mutated.size(), out, nullptr)) {
            EXPECT_EQ(out.pixels.size(), static_cast<size_t>(out.width) * out.height * 4);
        }
    }
    // A header claiming a huge image (with a correct checksum) is refused
    // before any pixel memory is taken.
    std::vector<uint8_t> huge = bytes;
    const uint8_t size[8] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};  // 65536 x 65536
    // The width starts at byte 16, after the 8-byte signature, the 4-byte chunk length and the
    // 4-byte type; the height follows at 20.
    std::copy(size, size + 8, huge.begin() + 16);
    const uint32_t crc = crc32(&huge[12], 17);  // chunk type and data
    // The checksum is stored high byte first at 29, right after the 17 bytes from 12 to 28 that it
    // covers.
    for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    EXPECT_FALSE(platform::cairo::decodePng(huge.data(), huge.size(), out, &error));
    EXPECT_NE(error.find("out of range"), std::string::npos) << error;
}

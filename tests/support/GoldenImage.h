#pragma once
// Drawing tests compare surfaces with golden PNGs in tests/fixtures.
//
// A surface is premultiplied R,G,B,A bytes; the golden PNG holds straight
// R,G,B,A and is premultiplied before the comparison, so the comparison is
// exact on what the renderer wrote (a straight/premultiplied round trip of
// premultiplied data changes nothing). On a mismatch the actual image and a
// difference image (per pixel the largest channel difference, scaled up, in
// red over grey) are written to <build>/golden-failures/ for inspection.
//
// With VELORIN_UPDATE_GOLDEN=1 in the environment a missing or different
// golden is written into the source tree instead of failing; look at every
// such PNG before committing it.
//
// Run by CTest, a comparison fails unless its test carries the label
// "golden" (every program that links velorin_testgolden does), so that
// scripts/regen, which runs the tests labelled golden, sees every golden.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace velorin::test {

struct SurfaceView {
    const uint8_t* pixels;  // premultiplied R,G,B,A
    int32_t width;
    int32_t height;
    int32_t rowLength;  // pixels per row
};

// `fixture` is relative to tests/fixtures; `tolerance` is the largest
// accepted difference per channel.
::testing::AssertionResult matchesGolden(const SurfaceView& surface, const std::string& fixture, int tolerance = 2);

// Writes the surface as a straight PNG (for inspection).
bool writeSurfacePng(const SurfaceView& surface, const std::string& path);

}  // namespace velorin::test

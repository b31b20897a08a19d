/*
 * Compares a rendered surface with a stored PNG and answers a gtest result, or rewrites the PNG
 * when updating is switched on. matchesGolden checks the test's label, then whether the golden can
 * be read, then its size, then its pixels. Each of the last three stages either replaces the
 * golden or leaves the actual image in the failure folder and fails. Pixels are compared
 * premultiplied: the golden is converted after reading, and straightCopy converts the other way
 * before a surface is written.
 */
#include "GoldenImage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "TestEnv.h"
#include "platform/cairo/OX_CairoContext.h"
#include "platform/cairo/PngCodec.h"

namespace velorin::test {

namespace {

// Drawing tests see the labels an editor shows: every context with a pixel
// buffer draws text through the editor's own text engine and fonts.
[[maybe_unused]] const bool kTextEngineInstalled = (OX_CairoContext::installFontLoader(), true);

// The result is tightly packed whatever the surface's row length, and the surface itself stays
// unchanged because the conversion runs on the copy.
platform::cairo::RGBAImage straightCopy(const SurfaceView& s) {
    platform::cairo::RGBAImage image;
    image.width = s.width;
    image.height = s.height;
    image.pixels.resize(static_cast<size_t>(s.width) * s.height * 4);
    // Rows are copied one at a time because rowLength may exceed width. With width 3 and rowLength
    // 4, row 1 is read from byte 16 and lands at byte 12.
    for (int32_t y = 0; y < s.height; ++y)
        std::memcpy(&image.pixels[static_cast<size_t>(y) * s.width * 4],
                    s.pixels + static_cast<size_t>(y) * s.rowLength * 4, static_cast<size_t>(s.width) * 4);
    platform::cairo::unpremultiplyPixels(image.pixels.data(), static_cast<size_t>(s.width) * s.height);
    return image;
}

// An existing folder makes mkdir fail, which is fine, so its result is ignored. Only the last
// level is created; the parent has to exist.
std::string failureFolder() {
    const std::string folder = std::string(VELORIN_GOLDEN_FAILURES);
    ::mkdir(folder.c_str(), 0755);
    return folder;
}

// Turns a fixture path into a single file name, so no subfolders are needed: "editor/knob.png"
// becomes "editor_knob", to which the caller adds its own ending.
std::string flatName(std::string fixture) {
    std::replace(fixture.begin(), fixture.end(), '/', '_');
    if (fixture.size() > 4 && fixture.compare(fixture.size() - 4, 4, ".png") == 0) fixture.resize(fixture.size() - 4);
    return fixture;
}

bool updating() {
    const char* v = std::getenv("VELORIN_UPDATE_GOLDEN");
    // Only the exact value "1" switches updating on; "0", "true" or an empty value still compare.
    return v && std::strcmp(v, "1") == 0;
}

// CTest gives every test its labels in VELORIN_TEST_LABELS (comma-separated,
// cmake/VelorinTargets.cmake); a program run by hand has none.
bool runWithoutGoldenLabel() {
    const char* v = std::getenv("VELORIN_TEST_LABELS");
    if (!v) return false;
    // The added commas make the search match whole labels only: "golden-slow" becomes
    // ",golden-slow," and does not count as golden. A variable that is set but empty counts as
    // having no label.
    const std::string labels = std::string(",") + v + ",";
    return labels.find(",golden,") == std::string::npos;
}

}  // namespace

bool writeSurfacePng(const SurfaceView& surface, const std::string& path) {
    const size_t slash = path.rfind('/');
    // Creates just the folder that directly holds the file. A failure here is not checked, as it
    // shows in the result of the write.
    if (slash != std::string::npos) ::mkdir(path.substr(0, slash).c_str(), 0755);
    return platform::cairo::writePngFile(path, straightCopy(surface));
}

namespace {

// A golden that could not be written (a read-only tree, a missing folder)
// fails: scripts/regen would otherwise report a picture as regenerated that
// still holds the old one.
::testing::AssertionResult updateGolden(const SurfaceView& s, const std::string& goldenPath, const char* what) {
    if (!writeSurfacePng(s, goldenPath))
        return ::testing::AssertionFailure() << "could not write golden " << goldenPath;
    return ::testing::AssertionSuccess() << what << goldenPath;
}

}  // namespace

::testing::AssertionResult matchesGolden(const SurfaceView& s, const std::string& fixture, int tolerance) {
    // scripts/regen rewrites goldens through the tests labelled "golden": a
    // comparison in a test without the label would pass there unseen.
    if (runWithoutGoldenLabel())
        return ::testing::AssertionFailure() << "compares golden " << fixture
                                             << " but its test is not labelled golden: link velorin_testgolden"
                                                " (velorin_test DEPS) or label it";
    const std::string goldenPath = fixturePath(fixture);
    platform::cairo::RGBAImage golden;
    std::string error;
    const bool haveGolden = platform::cairo::readPngFile(goldenPath, golden, &error);
    // Whatever makes readPngFile answer false counts as a missing golden. This comes before
    // failureFolder() is called, so writing a new golden does not create that folder.
    if (!haveGolden && updating()) return updateGolden(s, goldenPath, "wrote new golden ");
    const std::string actualPath = failureFolder() + "/" + flatName(fixture) + ".actual.png";
    if (!haveGolden) {
        writeSurfacePng(s, actualPath);
        return ::testing::AssertionFailure() << "no golden " << goldenPath << " (" << error << "); actual written to "
                                             << actualPath;
    }
    // The sizes must agree before the loop below, which indexes the golden's pixels with the
    // surface's width and height.
    if (golden.width != s.width || golden.height != s.height) {
        if (updating()) return updateGolden(s, goldenPath, "resized golden ");
        writeSurfacePng(s, actualPath);
        return ::testing::AssertionFailure() << "size " << s.width << "x" << s.height << " differs from golden "
                                             << golden.width << "x" << golden.height << "; actual written to "
                                             << actualPath;
    }
    platform::cairo::premultiplyPixels(golden.pixels.data(), static_cast<size_t>(golden.width) * golden.height);
    platform::cairo::RGBAImage difference;
    difference.width = s.width;
    difference.height = s.height;
    difference.pixels.assign(static_cast<size_t>(s.width) * s.height * 4, 0);
    int worst = 0;
    long differing = 0;
    int firstX = -1, firstY = -1;
    for (int32_t y = 0; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) {
            // The surface steps by rowLength, while the golden and the difference image are packed
            // and step by width.
            const uint8_t* a = s.pixels + (static_cast<size_t>(y) * s.rowLength + x) * 4;
            const uint8_t* g = &golden.pixels[(static_cast<size_t>(y) * s.width + x) * 4];
            int d = 0;
            // A pixel's difference is its largest channel difference, alpha included, not the sum
            // over the channels.
            for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a[c]) - int(g[c])));
            uint8_t* out = &difference.pixels[(static_cast<size_t>(y) * s.width + x) * 4];
            // With tolerance 2, a difference of 3 gives red 76, and from 48 upwards red stays at
            // 255. The base of 64 keeps even the smallest failure visible against the grey of 40.
            out[0] = static_cast<uint8_t>(d > tolerance ? std::min(255, 64 + d * 4) : 40);
            out[1] = out[2] = d > tolerance ? 0 : 40;
            out[3] = 255;
            if (d > tolerance) {
                // Tested before the count goes up, so this keeps the first failing pixel in row
                // order.
                if (differing == 0) {
                    firstX = x;
                    firstY = y;
                }
                ++differing;
            }
            worst = std::max(worst, d);
        }
    }
    // Success is decided before updating() is asked, so a golden that matches within the tolerance
    // is not rewritten and an update touches only pictures that really changed.
    if (differing == 0) return ::testing::AssertionSuccess();
    if (updating()) return updateGolden(s, goldenPath, "updated golden ");
    const std::string differencePath = failureFolder() + "/" + flatName(fixture) + ".difference.png";
    writeSurfacePng(s, actualPath);
    // Needs no conversion from premultiplied, since every pixel of it has alpha 255.
    platform::cairo::writePngFile(differencePath, difference);
    return ::testing::AssertionFailure() << differing << " pixels differ from " << goldenPath << " by more than "
                                         << tolerance << " (worst " << worst << ", first at " << firstX << ","
                                         << firstY << "); actual: " << actualPath << ", difference: "
                                         << differencePath;
}

}  // namespace velorin::test

/*
 * Checks the platform helpers on Linux: finding the running binary and its bundle, reading the
 * language from the environment, and converting geometry, file URLs and texts. The tests are
 * independent of each other; the language test changes process-wide variables and puts them back.
 */
#include "OrvexFrame/files/OX_MacUtils.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <cstdlib>

#include "OrvexFrame/files/OX_PlatformConvert.h"

TEST(MacUtils, BinaryAndBundlePaths) {
    const std::string binary = OX_MacUtils::binaryPath();
    ASSERT_FALSE(binary.empty());
    // Compares the files rather than the path texts, since /proc/self/exe is a link.
    EXPECT_TRUE(boost::filesystem::equivalent(binary, "/proc/self/exe"));  // linked into this test program
    EXPECT_EQ(OX_MacUtils::bundlePath(), OX_MacUtils::bundlePathOf(binary));
    EXPECT_EQ(OX_MacUtils::bundlePathOf("/p/Velorin.vst3/Contents/x86_64-linux/Velorin.so"), "/p/Velorin.vst3");
    EXPECT_EQ(OX_MacUtils::bundlePathOf("/p/Velorin.vst3/Contents/MacOS/Velorin"), "/p/Velorin.vst3");
    EXPECT_EQ(OX_MacUtils::bundlePathOf(""), "");
}

TEST(MacUtils, LanguageCodeFollowsTheMessageLocale) {
    const char* saved[3] = {std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")};
    // Copies the values, because setenv may invalidate the pointers from getenv; those are later
    // used only to tell set from unset.
    const std::string keep[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "", saved[2] ? saved[2] : ""};
    unsetenv("LC_ALL");
    setenv("LC_MESSAGES", "de_DE.UTF-8", 1);
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(OX_MacUtils::languageCode(), "de");
    // LC_ALL outranks the other two, and 'C' names no language, so the result is empty although
    // LC_MESSAGES still says German.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(OX_MacUtils::languageCode(), "");
    const char* names[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 3; ++i) {
        if (saved[i]) setenv(names[i], keep[i].c_str(), 1);
        else unsetenv(names[i]);
    }
}

TEST(Cocoa, GeometryRoundTrips) {
    // Widening float to double is exact, so even 3.0e-7f must come back unchanged.
    const OX_Rect r{1.5f, -2.25f, 100.125f, 3.0e-7f};
    const auto cg = OX_PlatformConvert::rectToCGRect(r);
    EXPECT_DOUBLE_EQ(cg.origin.x, 1.5);
    EXPECT_DOUBLE_EQ(cg.size.width, 100.125);
    const OX_Rect back = OX_PlatformConvert::rectFromCGRect(cg);
    EXPECT_EQ(back.x, r.x);
    EXPECT_EQ(back.y, r.y);
    EXPECT_EQ(back.w, r.w);
    EXPECT_EQ(back.h, r.h);
    const auto p = OX_PlatformConvert::pointToCGPoint(vecT<float>{0.1f, 7.0f});
    EXPECT_DOUBLE_EQ(p.x, static_cast<double>(0.1f));
    EXPECT_DOUBLE_EQ(p.y, 7.0);
}

TEST(Cocoa, UrlsAndTexts) {
    const auto url = OX_PlatformConvert::urlFromPath("/Users/a/My Presets", true);
    // The directory flag adds the final slash, which stays when converting back.
    EXPECT_EQ(url.absoluteString, "file:///Users/a/My%20Presets/");
    EXPECT_EQ(OX_PlatformConvert::pathFromURL(url), "/Users/a/My Presets/");
    // A literal percent sign must be escaped, or '%c' would be read as the start of an escape.
    EXPECT_EQ(OX_PlatformConvert::urlFromPath("/a/b%c.vxp", false).absoluteString, "file:///a/b%25c.vxp");
    EXPECT_EQ(OX_PlatformConvert::pathFromURL(OX_PlatformConvert::urlFromPath("/a/b%c.vxp", false)), "/a/b%c.vxp");
    // A URL that is not a file URL has no path.
    EXPECT_EQ(OX_PlatformConvert::pathFromURL({"http"}), "");

    EXPECT_EQ(OX_PlatformConvert::stringFromNSString(nullptr), "");
    EXPECT_EQ(OX_PlatformConvert::stringFromNSString("\xc3\xa9"), "e\xcc\x81");  // é -> e + combining acute
    EXPECT_EQ(OX_PlatformConvert::stringFromNSString("plain"), "plain");
    // One invalid UTF-8 byte empties the whole text; the valid part is not kept.
    EXPECT_EQ(OX_PlatformConvert::stringFromNSString("bad \xff"), "");
}

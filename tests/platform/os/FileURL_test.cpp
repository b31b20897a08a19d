/*
 * Checks the conversion between paths and file URLs in both directions, and the attributes read
 * from a folder on disk.
 */
#include "platform/os/FileURL.h"

#include <gtest/gtest.h>

#include "platform/os/FileAttributes.h"
#include "TestEnv.h"

using namespace platform::os;

TEST(FileURL, EncodesAndDecodesPaths) {
    // The two bytes of the accented letter are escaped one by one.
    EXPECT_EQ(percentEncodePath("/a b/c%d/\xc3\xa9~_.-"), "/a%20b/c%25d/%C3%A9~_.-");
    EXPECT_EQ(percentDecode("/a%20b/%C3%a9"), "/a b/\xc3\xa9");
    // A percent sign without two hex digits after it is kept as it is.
    EXPECT_EQ(percentDecode("100%"), "100%");
    EXPECT_EQ(percentDecode("%zz%2"), "%zz%2");
    EXPECT_EQ(fileURLFromPath("/x/y", false).absoluteString, "file:///x/y");
    EXPECT_EQ(fileURLFromPath("/x/y/", true).absoluteString, "file:///x/y/");
    const std::string dir = velorin::test::makeTempDir("url");
    EXPECT_EQ(fileURLFromPath(dir).absoluteString, "file://" + percentEncodePath(dir) + "/");
}

TEST(FileURL, PathsComeOnlyFromLocalFileURLs) {
    struct Case {
        const char* url;
        std::optional<std::string> path;
    };
    // Only an empty host or localhost counts as local. A trailing slash is dropped except for the
    // root, and an escaped zero byte is refused, since it would end a C string early.
    const Case cases[] = {
        {"file:///a%20b/c", "/a b/c"},
        {"FILE:///x/", "/x"},
        {"file://localhost/x", "/x"},
        {"file:///", "/"},
        {"file://server/x", std::nullopt},
        {"http://host/x", std::nullopt},
        {"file://", std::nullopt},
        {"file:///a%00b", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(pathFromURL(c.url), c.path) << c.url;
}

TEST(FileAttributes, ReportsModeAndNames) {
    const std::string dir = velorin::test::makeTempDir("attr");
    ::chmod(dir.c_str(), 0755);
    auto a = fileAttributes(dir);
    ASSERT_TRUE(a);
    // 493 is octal 755, the mode set above.
    EXPECT_EQ(a->posixPermissions, 493);
    EXPECT_FALSE(a->owner.empty());
    EXPECT_FALSE(fileAttributes(dir + "/missing"));
}
